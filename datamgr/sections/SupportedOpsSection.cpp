// The three supported-operations sections (controller, drive, virtual drive)
// from the operation bits of the controller's static information.
#include "datamgr/sections/CtrlSections.h"

namespace ctrlsections {

namespace si = kv8si;
namespace ao = kv8si::adapterOperations;
namespace ld = kv8si::ldOperations;
namespace pd = kv8si::pdOperations;

namespace {

void setText(json::Object& out, const std::string& name, const char* text)
{
    out[name] = json::String(text);
}

// A Yes/No row: "Yes" only when mask bit and record bit are both set.
void flagRow(json::Object& out, const std::string& name, const Kv8MaskedView& st, Kv8Field f)
{
    setText(out, name, yesNo(st.flag(f)));
}

// A row present only when its mask bit is set.
void populatedFlagRow(json::Object& out, const char* name, const Kv8MaskedView& st, Kv8Field f)
{
    if (st.populated(f))
        setText(out, name, yesNo(st.value(f) != 0));
}

void keyManagementRow(json::Object& out, const char* name, const Kv8MaskedView& st, Kv8Field f)
{
    if (!st.populated(f))
        return;
    static const char* const kTexts[4] = {
        "No",
        "Yes, Supported only using in-band command",
        "Yes, Supported only using out-of-band command",
        "Yes, Supported using both in-band and out-of-band command",
    };
    setText(out, name, kTexts[st.value(f) & 3]);
}

}  // namespace

void renderSupportedCtrlOps(const CtrlInfoRecords& info, json::Object& out)
{
    const Kv8MaskedView st = info.st();
    const char* pdTerm = termPd();
    const char* vdTerm = termVd();

    flagRow(out, "Support Enclosure Affinity", st, ao::supportEnclosureAffinity);
    flagRow(out, "Support Foreign Config Import", st, ao::supportForeignCfgImport);
    flagRow(out, "Support Foreign Config Clear", st, ao::supportForeignCfgClear);
    flagRow(out, "Support Self Diagnostic Check", st, ao::supportSelfDiagCheck);
    flagRow(out, "Support Diag Retention Test", st, ao::supportDiagRetentionTest);
    flagRow(out, "Support Cache Offload Info", st, ao::supportCacheOffloadInfo);
    flagRow(out, "FW and Event Time in GMT", st, si::fwEventTimeInGmt);
    flagRow(out, "Support Abort CC on Error", st, ao::supportAbortCcOnError);
    flagRow(out, "Support Multipath", st, ao::supportMultipath);
    flagRow(out, "Support Security", st, ao::supportSecurity);
    flagRow(out, "Support Security Suggest", st, ao::supportSecuritySuggest);
    flagRow(out, "Support Portable Security Key", st, ao::supportPortableSecurityKey);
    flagRow(out, label("Support Security Key Per %s", pdTerm), st, ao::supportSecurityKeyPerPd);
    flagRow(out, "Support Persistent Id Reuse", st, ao::supportPersistentIdReuse);
    keyManagementRow(out, "Support LKM", st, ao::supportLkm);
    keyManagementRow(out, "Support EKM", st, ao::supportEkm);
    flagRow(out, "Support LKM to EKM", st, ao::supportLkmToEkm);
    flagRow(out, "Support EKM to LKM", st, ao::supportEkmToLkm);
    flagRow(out, "Support Ldbbm", st, ao::supportLdbbm);
    flagRow(out, "Support Shield State", st, ao::supportShieldState);
    flagRow(out, "Support SSD Ld Disk Cache Change", st, ao::supportSsdLdDiskCacheChange);
    flagRow(out, "Support Operation Suspend Resume", st, ao::supportOperationSuspendResume);
    flagRow(out, "Support Emergency Spares", st, ao::supportEmergencySpares);
    flagRow(out, "Support Device Mgmt PEL", st, ao::supportDeviceMgmtPel);
    flagRow(out, "Support CC Schedule", st, ao::supportCcSchedule);
    flagRow(out, "Support PatrolRead", st, ao::supportPatrolRead);
    flagRow(out, "Support SSD PatrolRead", st, ao::supportSsdPatrolRead);
    flagRow(out, "Support Resize Array", st, ao::supportResizeArray);
    flagRow(out, "Support Drive Performance Monitoring", st, ao::supportDpm);
    flagRow(out, "Support Emulated Drives", st, ao::supportEmulatedDrives);
    flagRow(out, "Support Limited Dedicated HotSpares", st, ao::supportLimitedDedicatedHsps);
    flagRow(out, "Support Factory Defaults set", st, ao::supportFactoryDefaultsSet);
    flagRow(out, "Support Personality", st, ao::supportPersonality);
    flagRow(out, "Support NVCache Info Get", st, ao::supportNvCacheInfoGet);
    flagRow(out, "Support NVCache Erase", st, ao::supportNvCacheErase);
    flagRow(out, "Support Cache Offload Encryption", st, si::cacheOffloadEncryptionValid);
    flagRow(out, "Support CacheBypass Modes", st, ao::supportCacheBypassModes);
    flagRow(out, label("Support Purge Cache During %s Delete", vdTerm), st, ao::supportPurgeCacheOnLdDelete);
    flagRow(out, "Support BoardLogic Update", st, ao::supportBoardLogicUpdate);
    flagRow(out, "Support Ibuttonless", st, ao::supportIbuttonless);
    if (st.flag(ao::supportDualFwUpdate))
        setText(out, "Support Dual FW Update", "Yes");
    flagRow(out, "Support Host Info", st, ao::supportHostInfo);
    flagRow(out, "Support Sorv-elle Health Info", st, ao::supportBackupHealthInfo);
    flagRow(out, "Support PCIe Devices", st, ao::supportPcieDevices);
    flagRow(out, "Support Extended MPB VPD pages", st, ao::supportExtendedMpbVpdPages);
    flagRow(out, "Support Snapdump", st, ao::supportSnapdump);
    flagRow(out, "Support Energy Pack", st, ao::supportEnergyPack);
    flagRow(out, "Support Energy Pack VPD", st, ao::supportEnergyPackVpd);
    flagRow(out, label("Support Multiple Security keys(One Per %s)", pdTerm), st, ao::supportSecurityKeyPerPd);
    flagRow(out, "Support Platform Security", st, ao::supportPlatformSecurity);
    flagRow(out, "Support SESCtrl In Multipath Config", st, ao::supportSesCtrlInMultipath);
    flagRow(out, label("Support R6 Individual %s Suspend/Resume", pdTerm), st, ao::supportR6PdSuspendResume);
    flagRow(out, "Support SAS Config", st, ao::supportSasConfig);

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
        default: break;
        }
    }
    // Shown when the per-PHY bit is marked and the record offers any limit,
    // whether or not the limit code itself is marked.
    if (st.populated(ao::supportSasLinkSpeedPerPhy) && st.value(ao::supportSasLinkSpeedLimit) != 0)
        setText(out, "Support limiting of SAS Link speed per Phy", yesNo(st.value(ao::supportSasLinkSpeedPerPhy) != 0));

    flagRow(out, "Support PCIe Config", st, ao::supportPcieConfig);
    const bool pcieLimit = st.flag(ao::supportPcieLinkSpeedLimit);
    setText(out, "Support limiting of PCIe Link Speed", yesNo(pcieLimit));
    if (pcieLimit)
        flagRow(out, "Support limiting of PCIe Link Speed per Link", st, ao::supportPcieLinkSpeedPerLink);
    flagRow(out, "Support PCIe Config Lane Mapping", st, ao::supportPcieLaneMapping);
    flagRow(out, "Support Immediate Auto-configure", st, ao::supportImmediateAutoConfig);
    flagRow(out, "Support NVMe Recover", st, ao::supportNvmeRecover);
    flagRow(out, "Support PCIe Clock mode", st, ao::supportPcieClockMode);
    flagRow(out, "Support Enhanced Scheduling", st, ao::supportEnhancedScheduling);
    flagRow(out, "Support Parallel Drive FW Download", st, ao::supportParallelPdFwDownload);
    flagRow(out, "Support Replicate IO", st, ao::supportReplicateIo);
    flagRow(out, "Support Drive Makers Authority", st, ao::supportDriveMakersAuthority);
    flagRow(out, "Support Drive FW download management", st, ao::supportDriveFwDownloadMgmt);
    flagRow(out, "Support Escrow Clear", st, ao::supportEscrowClear);
    flagRow(out, "Support non-printable characters for keyid", st, si::supportNonPrintableKeyId);
    flagRow(out, "Support non-printable characters for securityKey", st, si::supportNonPrintableLockKey);
    flagRow(out, "Support non-printable characters for Passphrase", st, si::supportNonPrintableSecretKey);
    flagRow(out, "Support Reprovision With PSID", st, ao::supportReprovisionWithPsid);
    flagRow(out, "Support SID Ownership", st, ao::supportSidOwnership);
    populatedFlagRow(out, "Support Multi Function", st, ao::supportMultiFunction);
    populatedFlagRow(out, "Support Function Profile management", st, si::profilesSupported);
    populatedFlagRow(out, "Support KEK and HMAC salt management", st, ao::supportKekHmacSaltMgmt);
    populatedFlagRow(out, "Support Current Debug State settings", st, ao::supportDebugStateSettings);
}

void renderSupportedPdOps(const CtrlInfoRecords& info, json::Object& out)
{
    const Kv8MaskedView st = info.st();
    const char* pdTerm = termPd();

    flagRow(out, "Support Force Online", st, pd::supportForceOnline);
    flagRow(out, "Support Make Offline", st, pd::supportMakeOffline);
    flagRow(out, "Support Make Failed", st, pd::supportMakeFailed);
    flagRow(out, "Support SpinDown Unconfigured", st, pd::supportSpinDownUnconfigured);
    flagRow(out, label("Support SpinDown %s", termHotSpare()), st, pd::supportSpinDownHotSpare);
    flagRow(out, "Support SpinDown Configured", st, pd::supportSpinDownConfigured);
    flagRow(out, "Support T10 Power State", st, pd::supportT10PowerState);
    flagRow(out, "Support Temperature Monitoring", st, pd::supportTemperatureMonitoring);
    flagRow(out, "Support WCE", st, pd::supportWce);
    flagRow(out, "Support Degraded Media Detection", st, pd::supportDegradedMediaDetection);
    flagRow(out, label("Support %s Secure Erase", pdTerm), st, pd::supportSecureErase);
    flagRow(out, "Support SSD Wear Gauge", st, pd::supportSsdWearGauge);
    flagRow(out, "Support Mark Missing", st, pd::supportMarkMissing);
    flagRow(out, "Support Replace Missing", st, pd::supportReplaceMissing);
    flagRow(out, "Support Prepare For Removal", st, pd::supportPrepareForRemoval);
    if (st.populated(pd::supportPowerStateChange)) {
        switch (st.value(pd::supportPowerStateChange)) {
        case 0: setText(out, "Support Drive Power State Change", "No"); break;
        case 1: setText(out, "Support Drive Power State Change", "Yes, Supports only Spin-Up"); break;
        case 2: setText(out, "Support Drive Power State Change", "Yes, Supports Spin-Up and Spin-Down"); break;
        default: break;
        }
    }
    flagRow(out, "Support NVMe Reconfigure", st, pd::supportNvmeReconfigure);
    flagRow(out, "Support Drive FIPS Compliance Descriptor", st, pd::supportPdFIPSComplianceDescriptor);
}

void renderSupportedVdOps(const CtrlInfoRecords& info, json::Object& out)
{
    const Kv8MaskedView st = info.st();
    const char* vdTerm = termVd();

    flagRow(out, "Support Changing Read Policy", st, ld::supportReadPolicyChange);
    flagRow(out, "Support Changing Write Policy", st, ld::supportWritePolicyChange);
    flagRow(out, "Support Changing Disk Cache Policy", st, ld::supportDiskCachePolicyChange);

    // A code of 0 reads "No" even unmarked; a marked 1 or 2 names the mode;
    // anything else (code 3, or an unmarked non-zero code) stays empty.
    std::string oce;
    const unsigned oceCode = static_cast<unsigned>(st.value(ld::supportOce));
    if (st.populated(ld::supportOce) && oceCode == 1)
        oce = label("Yes, with %s Expansion only", vdTerm);
    else if (st.populated(ld::supportOce) && oceCode == 2)
        oce = label("Yes, with %s Expansion and addition of Drives only", vdTerm);
    else if (oceCode == 0)
        oce = "No";
    out["Support Online Capacity Expansion"] = json::String(oce);

    flagRow(out, "Support LDBBM", st, ld::supportLdbbm);
    flagRow(out, "Support Secure Erase", st, ld::supportSecureErase);
    flagRow(out, label("Support Unmap for single drive RAID 0 %ss", vdTerm), st, ld::supportUnmapSingleDriveRaid0);
    flagRow(out, label("Support Unmap for RAID 0 %ss", vdTerm), st, ld::supportUnmapRaid0);
    flagRow(out, label("Support Unmap for RAID 1/10 %ss", vdTerm), st, ld::supportUnmapRaid1);
    flagRow(out, label("Support Unmap for RAID 5/50/6/60 %ss", vdTerm), st, ld::supportUnmapRaid5);
    flagRow(out, label("Support Writesame Unmap for single drive RAID 0 %ss", vdTerm), st,
            ld::supportWsUnmapSingleDriveRaid0);
    flagRow(out, label("Support Writesame Unmap for RAID 0 %ss", vdTerm), st, ld::supportWsUnmapRaid0);
    flagRow(out, label("Support Writesame Unmap for RAID 1/10 %ss", vdTerm), st, ld::supportWsUnmapRaid1);
    flagRow(out, label("Support Writesame Unmap for RAID 5/50/6/60 %ss", vdTerm), st, ld::supportWsUnmapRaid5);
    flagRow(out, "Support T10 Atomicity", st, ld::supportT10Atomicity);
}

}  // namespace ctrlsections
