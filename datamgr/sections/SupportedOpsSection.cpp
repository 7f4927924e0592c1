// The three supported-operations sections (controller, drive, virtual drive)
// from the operation bits of the controller's static information.
#include "datamgr/sections/CtrlSections.h"

namespace ctrlsections {

namespace si = kv8si;
namespace ao = kv8si::adapterOperations;
namespace ld = kv8si::ldOperations;
namespace pd = kv8si::pdOperations;

namespace {

// Fills the supported-operation rows for the controller, its drives and its virtual drives, with
// one render function and one output object for each. Each render function takes the static view
// from info.st() and passes tables of labels and fields to shared helpers. The helpers differ in
// how they treat an unmarked field: flagRows writes "No", while populatedFlagRow and
// keyManagementRow write nothing. Fields that hold a code of several values are decoded by a
// table, a switch or a chain of tests, since a plain Yes or No would lose the detail.
void setText(json::Object& out, const std::string& name, const char* text)
{
    out[name] = json::String(text);
}

// A Yes/No row: "Yes" only when mask bit and record bit are both set.
void flagRow(json::Object& out, const std::string& name, const Kv8MaskedView& st, Kv8Field f)
{
    // An unmarked bit and a marked 0 give the same "No", so a reader cannot tell an unsupported
    // operation from an unreported one. Use populatedFlagRow where that difference matters.
    setText(out, name, yesNo(st.flag(f)));
}

// A run of Yes/No rows.
void flagRows(json::Object& out, const Kv8MaskedView& st, std::initializer_list<FieldRow> rows)
{
    // Rows are written in table order, and r.text() fills the term slots of a label just before
    // its row is written.
    for (const FieldRow& r : rows)
        flagRow(out, r.text(), st, r.field);
}

// A row present only when its mask bit is set.
void populatedFlagRow(json::Object& out, const char* name, const Kv8MaskedView& st, Kv8Field f)
{
    // The mask has just been tested, so the plain value is enough here: a marked 0 writes "No",
    // and an unmarked field writes nothing.
    if (st.populated(f))
        setText(out, name, yesNo(st.value(f) != 0));
}

void keyManagementRow(json::Object& out, const char* name, const Kv8MaskedView& st, Kv8Field f)
{
    if (!st.populated(f))
        return;
    // Indexed by a two-bit code in which bit 0 stands for in-band and bit 1 for out-of-band, so 3
    // names both. keyProviderText() in the status section uses the opposite order, with bit 0 for
    // "OOB", so the two decoders cannot be merged.
    static const char* const kTexts[4] = {
        "No",
        "Yes, Supported only using in-band command",
        "Yes, Supported only using out-of-band command",
        "Yes, Supported using both in-band and out-of-band command",
    };
    // The mask with 3 keeps the index inside the four texts; a value of 5 would read as 1.
    setText(out, name, kTexts[st.value(f) & 3]);
}

}  // namespace

void renderSupportedCtrlOps(const CtrlInfoRecords& info, json::Object& out)
{
    const Kv8MaskedView st = info.st();

    flagRows(out, st, {
        {"Support Enclosure Affinity", ao::supportEnclosureAffinity},
        {"Support Foreign Config Import", ao::supportForeignCfgImport},
        {"Support Foreign Config Clear", ao::supportForeignCfgClear},
        {"Support Self Diagnostic Check", ao::supportSelfDiagCheck},
        {"Support Diag Retention Test", ao::supportDiagRetentionTest},
        {"Support Cache Offload Info", ao::supportCacheOffloadInfo},
        {"FW and Event Time in GMT", si::fwEventTimeInGmt},
        {"Support Abort CC on Error", ao::supportAbortCcOnError},
        {"Support Multipath", ao::supportMultipath},
        {"Support Security", ao::supportSecurity},
        {"Support Security Suggest", ao::supportSecuritySuggest},
        {"Support Portable Security Key", ao::supportPortableSecurityKey},
        {"Support Security Key Per %s", ao::supportSecurityKeyPerPd, termPd},
        {"Support Persistent Id Reuse", ao::supportPersistentIdReuse},
    });
    // LKM and EKM carry a code and not a single bit, which is why they interrupt the table. They
    // also follow the other rule for unmarked fields: the row is missing, where the table would
    // say "No".
    keyManagementRow(out, "Support LKM", st, ao::supportLkm);
    keyManagementRow(out, "Support EKM", st, ao::supportEkm);
    // The cache offload encryption row reads the same validity bit that lets renderStatus() show
    // the encryption types, so for the same record "Yes" here goes with a types row there.
    flagRows(out, st, {
        {"Support LKM to EKM", ao::supportLkmToEkm},
        {"Support EKM to LKM", ao::supportEkmToLkm},
        {"Support Ldbbm", ao::supportLdbbm},
        {"Support Shield State", ao::supportShieldState},
        {"Support SSD Ld Disk Cache Change", ao::supportSsdLdDiskCacheChange},
        {"Support Operation Suspend Resume", ao::supportOperationSuspendResume},
        {"Support Emergency Spares", ao::supportEmergencySpares},
        {"Support Device Mgmt PEL", ao::supportDeviceMgmtPel},
        {"Support CC Schedule", ao::supportCcSchedule},
        {"Support PatrolRead", ao::supportPatrolRead},
        {"Support SSD PatrolRead", ao::supportSsdPatrolRead},
        {"Support Resize Array", ao::supportResizeArray},
        {"Support Drive Performance Monitoring", ao::supportDpm},
        {"Support Emulated Drives", ao::supportEmulatedDrives},
        {"Support Limited Dedicated HotSpares", ao::supportLimitedDedicatedHsps},
        {"Support Factory Defaults set", ao::supportFactoryDefaultsSet},
        {"Support Personality", ao::supportPersonality},
        {"Support NVCache Info Get", ao::supportNvCacheInfoGet},
        {"Support NVCache Erase", ao::supportNvCacheErase},
        {"Support Cache Offload Encryption", si::cacheOffloadEncryptionValid},
        {"Support CacheBypass Modes", ao::supportCacheBypassModes},
        {"Support Purge Cache During %s Delete", ao::supportPurgeCacheOnLdDelete, termVd},
        {"Support BoardLogic Update", ao::supportBoardLogicUpdate},
        {"Support Ibuttonless", ao::supportIbuttonless},
    });
    // This row is only ever "Yes". A clear or unmarked bit leaves it out, so moving it into a
    // table would add a "No" row.
    if (st.flag(ao::supportDualFwUpdate))
        setText(out, "Support Dual FW Update", "Yes");
    // The row for multiple security keys reads ao::supportSecurityKeyPerPd, as does the per-drive
    // key row in the first table. The two labels therefore carry the same answer.
    flagRows(out, st, {
        {"Support Host Info", ao::supportHostInfo},
        {"Support Sorv-elle Health Info", ao::supportBackupHealthInfo},
        {"Support PCIe Devices", ao::supportPcieDevices},
        {"Support Extended MPB VPD pages", ao::supportExtendedMpbVpdPages},
        {"Support Snapdump", ao::supportSnapdump},
        {"Support Energy Pack", ao::supportEnergyPack},
        {"Support Energy Pack VPD", ao::supportEnergyPackVpd},
        {"Support Multiple Security keys(One Per %s)", ao::supportSecurityKeyPerPd, termPd},
        {"Support Platform Security", ao::supportPlatformSecurity},
        {"Support SESCtrl In Multipath Config", ao::supportSesCtrlInMultipath},
        {"Support R6 Individual %s Suspend/Resume", ao::supportR6PdSuspendResume, termPd},
        {"Support SAS Config", ao::supportSasConfig},
    });

    // A three-way code, so it needs the mask test and a switch. An unmarked code writes no row,
    // while a marked 0 writes an explicit "No".
    if (st.populated(ao::supportSasLinkSpeedLimit)) {
        switch (st.value(ao::supportSasLinkSpeedLimit)) {
        case 0: setText(out, "Support limiting of SAS Link speed", "No"); break;
        case 1:
            setText(out, "Support limiting of SAS Link speed",
                    "Yes, Supports only max link speed limit control of a SAS Phy");
            break;
        case 2:
            setText(out, "Support limiting of SAS Link speed",
                    "Yes, Supports both max and min link speed limit control of a SAS phy");
            break;
        // A marked code of 3 or more gets no row, since there is no text that would describe it.
        default: break;
        }
    }
    // Shown when the per-PHY bit is marked and the record offers any limit,
    // whether or not the limit code itself is marked.
    if (st.populated(ao::supportSasLinkSpeedPerPhy) && st.value(ao::supportSasLinkSpeedLimit) != 0)
        setText(out, "Support limiting of SAS Link speed per Phy", yesNo(st.value(ao::supportSasLinkSpeedPerPhy) != 0));

    flagRow(out, "Support PCIe Config", st, ao::supportPcieConfig);
    // Kept in a variable because it decides two rows: the general row is always written, and the
    // per-link row only when the limit is supported. With the limit unsupported, a set per-link
    // bit is not shown.
    const bool pcieLimit = st.flag(ao::supportPcieLinkSpeedLimit);
    setText(out, "Support limiting of PCIe Link Speed", yesNo(pcieLimit));
    if (pcieLimit)
        flagRow(out, "Support limiting of PCIe Link Speed per Link", st, ao::supportPcieLinkSpeedPerLink);
    // Back to plain flags, where unmarked reads "No". The three rows on non-printable characters
    // take their fields from si and not from ao; both kinds are read through the same view, so
    // they can share a table.
    flagRows(out, st, {
        {"Support PCIe Config Lane Mapping", ao::supportPcieLaneMapping},
        {"Support Immediate Auto-configure", ao::supportImmediateAutoConfig},
        {"Support NVMe Recover", ao::supportNvmeRecover},
        {"Support PCIe Clock mode", ao::supportPcieClockMode},
        {"Support Enhanced Scheduling", ao::supportEnhancedScheduling},
        {"Support Parallel Drive FW Download", ao::supportParallelPdFwDownload},
        {"Support Replicate IO", ao::supportReplicateIo},
        {"Support Drive Makers Authority", ao::supportDriveMakersAuthority},
        {"Support Drive FW download management", ao::supportDriveFwDownloadMgmt},
        {"Support Escrow Clear", ao::supportEscrowClear},
        {"Support non-printable characters for keyid", si::supportNonPrintableKeyId},
        {"Support non-printable characters for securityKey", si::supportNonPrintableLockKey},
        {"Support non-printable characters for Passphrase", si::supportNonPrintableSecretKey},
        {"Support Reprovision With PSID", ao::supportReprovisionWithPsid},
        {"Support SID Ownership", ao::supportSidOwnership},
    });
    // From here on the rows vanish when unmarked. A missing row means that the bit was not
    // reported, and "No" means that it was reported as clear.
    populatedFlagRow(out, "Support Multi Function", st, ao::supportMultiFunction);
    // The same field guards the pending profile change row in renderStatus(), which asks for the
    // bit to be set, not merely marked.
    populatedFlagRow(out, "Support Function Profile management", st, si::profilesSupported);
    populatedFlagRow(out, "Support KEK and HMAC salt management", st, ao::supportKekHmacSaltMgmt);
    populatedFlagRow(out, "Support Current Debug State settings", st, ao::supportDebugStateSettings);
}

// Follows the same scheme as the controller operations but draws on the drive operation fields.
// The power state change is the one field here that holds a code, so it stands outside the tables.
void renderSupportedPdOps(const CtrlInfoRecords& info, json::Object& out)
{
    const Kv8MaskedView st = info.st();

    flagRows(out, st, {
        {"Support Force Online", pd::supportForceOnline},
        {"Support Make Offline", pd::supportMakeOffline},
        {"Support Make Failed", pd::supportMakeFailed},
        {"Support SpinDown Unconfigured", pd::supportSpinDownUnconfigured},
        {"Support SpinDown %s", pd::supportSpinDownHotSpare, termHotSpare},
        {"Support SpinDown Configured", pd::supportSpinDownConfigured},
        {"Support T10 Power State", pd::supportT10PowerState},
        {"Support Temperature Monitoring", pd::supportTemperatureMonitoring},
        {"Support WCE", pd::supportWce},
        {"Support Degraded Media Detection", pd::supportDegradedMediaDetection},
        {"Support %s Secure Erase", pd::supportSecureErase, termPd},
        {"Support SSD Wear Gauge", pd::supportSsdWearGauge},
        {"Support Mark Missing", pd::supportMarkMissing},
        {"Support Replace Missing", pd::supportReplaceMissing},
        {"Support Prepare For Removal", pd::supportPrepareForRemoval},
    });
    // The codes build on each other: 1 allows spin-up, and 2 allows spin-up and spin-down. An
    // unmarked field, or a marked code of 3 or more, leaves the row out, so its absence does not
    // mean "No".
    if (st.populated(pd::supportPowerStateChange)) {
        switch (st.value(pd::supportPowerStateChange)) {
        case 0: setText(out, "Support Drive Power State Change", "No"); break;
        case 1: setText(out, "Support Drive Power State Change", "Yes, Supports only Spin-Up"); break;
        case 2: setText(out, "Support Drive Power State Change", "Yes, Supports Spin-Up and Spin-Down"); break;
        default: break;
        }
    }
    // This row and the next are plain flags again and are always written, with "No" for an
    // unmarked bit.
    flagRow(out, "Support NVMe Reconfigure", st, pd::supportNvmeReconfigure);
    flagRow(out, "Support Drive FIPS Compliance Descriptor", st, pd::supportPdFIPSComplianceDescriptor);
}

// Writes the virtual drive rows in three steps: the policy changes, the expansion code, and the
// remaining flags with one row for each RAID group. Every row of this section is always present,
// whatever the mask says.
void renderSupportedVdOps(const CtrlInfoRecords& info, json::Object& out)
{
    const Kv8MaskedView st = info.st();
    // Only the expansion texts below use this pointer. The table rows pass the function termVd
    // itself, which FieldRow::text() calls when it builds the label.
    const char* vdTerm = termVd();

    flagRows(out, st, {
        {"Support Changing Read Policy", ld::supportReadPolicyChange},
        {"Support Changing Write Policy", ld::supportWritePolicyChange},
        {"Support Changing Disk Cache Policy", ld::supportDiskCachePolicyChange},
    });

    // A code of 0 reads "No" even unmarked; a marked 1 or 2 names the mode;
    // anything else (code 3, or an unmarked non-zero code) stays empty.
    std::string oce;
    // Read before any mask test because the chain below needs the code even when it is unmarked:
    // an unmarked 0 still reads "No", while an unmarked 1 leaves the text empty.
    const unsigned oceCode = static_cast<unsigned>(st.value(ld::supportOce));
    if (st.populated(ld::supportOce) && oceCode == 1)
        oce = label("Yes, with %s Expansion only", vdTerm);
    else if (st.populated(ld::supportOce) && oceCode == 2)
        oce = label("Yes, with %s Expansion and addition of Drives only", vdTerm);
    else if (oceCode == 0)
        oce = "No";
    // Written in every case, so empty text is how a code without a description shows up. Readers
    // must not take it for "No".
    out["Support Online Capacity Expansion"] = json::String(oce);

    // Each RAID group has its own bit for Unmap and another for Writesame Unmap. One can read
    // "Yes" while its counterpart reads "No", so neither set can be derived from the other.
    flagRows(out, st, {
        {"Support LDBBM", ld::supportLdbbm},
        {"Support Secure Erase", ld::supportSecureErase},
        {"Support Unmap for single drive RAID 0 %ss", ld::supportUnmapSingleDriveRaid0, termVd},
        {"Support Unmap for RAID 0 %ss", ld::supportUnmapRaid0, termVd},
        {"Support Unmap for RAID 1/10 %ss", ld::supportUnmapRaid1, termVd},
        {"Support Unmap for RAID 5/50/6/60 %ss", ld::supportUnmapRaid5, termVd},
        {"Support Writesame Unmap for single drive RAID 0 %ss", ld::supportWsUnmapSingleDriveRaid0, termVd},
        {"Support Writesame Unmap for RAID 0 %ss", ld::supportWsUnmapRaid0, termVd},
        {"Support Writesame Unmap for RAID 1/10 %ss", ld::supportWsUnmapRaid1, termVd},
        {"Support Writesame Unmap for RAID 5/50/6/60 %ss", ld::supportWsUnmapRaid5, termVd},
        {"Support T10 Atomicity", ld::supportT10Atomicity},
    });
}

}  // namespace ctrlsections
