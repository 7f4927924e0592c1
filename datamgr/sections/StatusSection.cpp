// The controller status section: health, counters, pending actions, key
// state, NVMe reconfiguration types and the personality.
#include "datamgr/sections/CtrlSections.h"

#include "output/DebugLog.h"

namespace ctrlsections {

namespace si = kv8si;
namespace di = kv8di;

// Builds the controller status section from the masked static and dynamic records, together with
// the health, reasons and personality that the caller has already worked out. renderStatus writes
// the health rows first, then counters and flags, then the key, NVMe and personality rows, using
// the text functions for coded values. A row's presence depends on its guard: some are written
// whatever the mask says, some are left out when unmarked, and some get a substitute text.
const char* securityTypeText(unsigned type)
{
    switch (type) {
    case 0: return "None";
    case 1: return "LKM";
    case 2: return "LKM(Passphrase enabled)";
    case 3: return "EKM";
    default: return "Unknown";
    }
}

std::string keyProviderText(unsigned v)
{
    // Only a value of exactly 0 reads "None"; a non-zero value without either low bit, such as 4,
    // returns empty text. A value of 3 gives "OOB,In-band", with no space after the comma.
    if (v == 0)
        return "None";
    std::string t;
    if (v & 1)
        t = "OOB";
    if (v & 2)
        t += t.empty() ? "In-band" : ",In-band";
    return t;
}

// Each of the low four bits selects the text at the same index, so 5 (bits 0 and 2) joins the
// first and third texts. Higher bits are ignored, and a value with only those returns an empty
// string. The first text contains a comma itself, so the result cannot be split back on ", ".
std::string reconfigureTypesText(unsigned types)
{
    static const char* const kTexts[] = {
        "Full list of NVMe configuration, All existing name-spaces will be deleted first.",
        "Change the format option only for existing name-spaces",
        "Add to existing NVMe configuration",
        "Delete selective name-spaces",
    };
    std::string out;
    for (unsigned bit = 0; bit < 4; ++bit) {
        if (!(types & (1u << bit)))
            continue;
        if (!out.empty())
            out += ", ";
        out += kTexts[bit];
    }
    return out;
}

void renderStatus(const CtrlInfoRecords& info, const StatusInputs& in, json::Object& out)
{
    const Kv8MaskedView st = info.st();
    const Kv8MaskedView dyn = info.dyn();

    // Without a valid health result, neither the status row nor the reason row is written.
    if (in.healthValid) {
        debugLog(3, "CtrlDataManager::getShowStatus - ctrlStatusReason count:%d", static_cast<int>(in.reasons.size()));
        std::string joined;
        for (size_t i = 0; i < in.reasons.size(); ++i) {
            if (i)
                joined += ", ";
            joined += in.reasons[i];
        }
        // A rating that missed a check it needed is unknown, and so are its
        // reasons when one may be missing; reasons it did find still say that
        // there are some.
        const std::string reasonText = in.reasonsComplete ? joined : std::string("Unknown");
        // healthCode is not looked at when the level is unknown, and the reason row then appears
        // only if at least one reason was found.
        if (!in.levelKnown) {
            out["Controller Status"] = json::String("Unknown");
            if (!in.reasons.empty())
                out["Status Reason"] = json::String(reasonText);
        } else {
            // Codes 0 and 1 write a reason row even when the list is empty, code 2 writes none,
            // and any other code leaves out the status row as well.
            switch (in.healthCode) {
            case 0:
                out["Controller Status"] = json::String("Critical");
                out["Status Reason"] = json::String(reasonText);
                break;
            case 1:
                out["Controller Status"] = json::String("Need Attention");
                out["Status Reason"] = json::String(reasonText);
                break;
            case 2:
                out["Controller Status"] = json::String("Optimal");
                break;
            default:
                break;
            }
        }
    }

    // Both helpers read the dynamic record without testing its mask, so a row that should vanish
    // when unmarked needs a populated() test around the call.
    auto number = [&](const std::string& name, Kv8Field f) { out[name] = json::Number(static_cast<long>(dyn.value(f))); };
    auto flag = [&](const char* name, Kv8Field f) { out[name] = json::String(yesNo(dyn.value(f) != 0)); };
    const char* vd = termVd();

    number(label("%s Count", vd), di::vdCount);
    number(label("%s Degraded Count", vd), di::vdDegradedCount);
    number(label("%s Offline Count", vd), di::vdOfflineCount);
    number("PD Count", di::pdCount);
    number("PD Drive Count", di::pdDriveCount);
    // Unlike the counts around it, this one is left out when the controller did not mark it.
    if (dyn.populated(di::pdCriticalPredictiveFailureCount))
        number("Critical Predictive Failure PD Drive Count", di::pdCriticalPredictiveFailureCount);
    number("Failed PD Drive Count", di::pdFailedCount);
    number("Memory Correctable Errors", di::memCorrectableErrorCount);
    number("Memory Uncorrectable Errors", di::memUnCorrectableErrorCount);
    number("ECC Bucket Count", di::eccBucketCount);
    flag("Preserved Cache Present", di::preservedCachePresent);
    flag("System Reboot Required", di::systemRebootRequired);
    flag("System Shutdown Required", di::systemShutdownRequired);
    flag("Controller Reset Required", di::ctrlResetRequired);
    flag("Security Key Assigned", di::securityKeyAssigned);
    out["Security Type"] = json::String(securityTypeText(static_cast<unsigned>(dyn.value(di::securityType))));
    flag("Failed to get Security key on bootup", di::securityKeyFailedOnBoot);
    flag("Bios was not detected during boot", di::biosNotDetected);
    // This row and the next are always present. Empty text means the field was not marked, while
    // "None" means it was marked with the value 0.
    out["Boot Time Secret Key Provider"] = json::String(
        st.populated(si::bootTimeKeyProvider) ? keyProviderText(static_cast<unsigned>(st.value(si::bootTimeKeyProvider)))
                                              : std::string());
    out["EKM Key Provider"] = json::String(
        st.populated(si::ekmKeyProvider) ? keyProviderText(static_cast<unsigned>(st.value(si::ekmKeyProvider)))
                                         : std::string());
    flag("Controller must be rebooted to complete security operation", di::securityOpRebootRequired);
    flag("Controller has booted into safe mode", di::safeModeBoot);
    flag("Personality Change Pending", di::personalityChangePending);
    flag("Security Key Rekey Pending", di::lockKeyRekeyPending);
    if (dyn.populated(di::escrowKeyCount))
        number("Escrow Key Count", di::escrowKeyCount);
    // The validity bit decides whether the row exists at all. In the type code 1 means "None" and
    // 2 names the cipher, so 0 reads "Unknown".
    if (st.flag(si::cacheOffloadEncryptionValid)) {
        const uint64_t type = st.value(si::cacheOffloadEncryptType);
        out["CacheOffload Encrypt Types"] = json::String(type == 1 ? "None" : type == 2 ? "AES XTS 256" : "Unknown");
    }
    const unsigned reconfigure = static_cast<unsigned>(st.value(si::nvmeReconfigureTypes));
    // An unmarked field and a marked 0 both lead to the "not supported" text, so the row is always
    // there.
    if (st.populated(si::nvmeReconfigureTypes) && reconfigure != 0)
        out["Reconfigure types"] = json::String(reconfigureTypesText(reconfigure));
    else
        out["Reconfigure types"] = json::String("NVMe reconfigure is not supported");
    out["Controller Personality"] = json::String(in.personalityValid ? in.personalityName : std::string("Unknown"));
    // The static record says whether profiles are supported and the dynamic one whether a change
    // is pending; the second is shown only if the first is set.
    if (st.flag(si::profilesSupported))
        flag("Profile Change Pending", di::profileChangePending);
    // The bit states that assignment is unsupported while the row asks about support, so a set bit
    // reads "No".
    if (dyn.populated(di::functionDeviceAssignmentUnsupported))
        out["Support Controller Function Device assignment"] =
            json::String(dyn.value(di::functionDeviceAssignmentUnsupported) ? "No" : "Yes");
}

}  // namespace ctrlsections
