// The properties section: the current controller property record, each row
// only when the populated mask marks its field.
#include "datamgr/sections/CtrlSections.h"

#include "output/CLIHelper.h"

namespace ctrlsections {

namespace cp = kv8cp;

namespace {

class Rows {
public:
    Rows(const Kv8MaskedView& view, json::Object& out) : v_(view), out_(out) {}

    bool has(Kv8Field f) const { return v_.populated(f); }
    uint64_t value(Kv8Field f) const { return v_.value(f); }

    void number(const std::string& name, Kv8Field f)
    {
        if (has(f))
            out_[name] = json::Number(static_cast<long>(value(f)));
    }
    void yesNoRow(const std::string& name, Kv8Field f)
    {
        if (has(f))
            out_[name] = json::String(yesNo(value(f) != 0));
    }
    // Bits that switch a feature off read "No" when set.
    void inverted(const std::string& name, Kv8Field f)
    {
        if (has(f))
            out_[name] = json::String(yesNo(value(f) == 0));
    }
    void choice(const std::string& name, Kv8Field f, const char* whenSet, const std::string& whenClear)
    {
        if (has(f))
            out_[name] = json::String(value(f) != 0 ? std::string(whenSet) : whenClear);
    }
    void text(const std::string& name, Kv8Field f, const std::string& t)
    {
        if (has(f))
            out_[name] = json::String(t);
    }

private:
    const Kv8MaskedView& v_;
    json::Object& out_;
};

const char* pick(const char* const* texts, size_t count, uint64_t code, const char* other)
{
    return code < count ? texts[code] : other;
}

}  // namespace

void renderProperties(const CtrlPropRecords& prop, json::Object& out)
{
    const Kv8MaskedView v = prop.view();
    Rows r(v, out);
    const char* pd = termPd();
    const char* jbod = termJbod();

    r.number("Rebuild Rate(%)", cp::rebuildRate);
    r.number("Patrol Read Rate(%)", cp::patrolReadRate);
    r.number("BGI Rate(%)", cp::bgiRate);
    r.number("Consistency Check Rate(%)", cp::ccRate);
    r.number("OCE Rate(%)", cp::oceRate);
    if (r.has(cp::coercionMode)) {
        static const char* const kCoercion[] = {"%d (32 MiB)", "%d (128 MiB)", "%d (1 GiB)"};
        const unsigned code = static_cast<unsigned>(r.value(cp::coercionMode));
        out["Drive Coercion Mode"] = json::String(format(pick(kCoercion, 3, code, "%d (Unknown)"), code));
    }
    r.yesNoRow("Auto Rebuild", cp::autoRebuild);
    r.yesNoRow("Energy Pack Warning", cp::energyPackWarning);
    r.yesNoRow("Data Loss Warning", cp::dataLossWarning);
    r.number("Ecc Bucket Size(Entries)", cp::eccBucketSize);
    r.number("ECC Bucket Leak Rate(minute(s))", cp::eccBucketLeakRate);
    r.yesNoRow("Expose Enclosure Devices", cp::exposeEnclDevices);
    r.yesNoRow("Maintain Drive Fail History", cp::maintainPdFailHistory);
    r.yesNoRow(label("Maintain Drive Fail History - %s", jbod), cp::maintainJbodFailHistory);
    r.inverted("All Online Controller Reset", cp::disableOcr);
    r.inverted("Auto Online Controller Reset", cp::disableAutoOcr);
    r.yesNoRow("Abort CC on Error", cp::abortCcOnError);
    r.yesNoRow("Replace Drive", cp::replaceDrive);
    r.yesNoRow("HDD SMARTer Enabled", cp::hddSmarterEnabled);
    r.yesNoRow("SSD SMARTer Enabled", cp::ssdSmarterEnabled);
    r.yesNoRow("PR Correct UnConfigured Areas", cp::prCorrectUnconfiguredAreas);
    r.yesNoRow("Support SSD Patrol Read", cp::ssdPatrolRead);
    r.yesNoRow("SpinDown Unconfigured Drive", cp::spinDownUnconfigured);
    r.yesNoRow("Boot With Preserved Cache", cp::bootWithPreservedCache);
    r.yesNoRow(label("SpinDown %s", termHotSpare()), cp::spinDownHotSpare);
    r.yesNoRow("Emergency GHS", cp::emergencyGhs);
    r.yesNoRow("Emergency UG", cp::emergencyUg);
    r.yesNoRow("Emergency SMARTer", cp::emergencySmarter);
    r.yesNoRow("Fail On SMARTer", cp::failOnSmarter);
    r.yesNoRow(label("LED management for %s", jbod), cp::ledManagementJbod);
    r.choice("SES VPD Association", cp::sesVpdAssociationLun, "LUN", "TargetPort");
    r.choice("Base Enclosure Level", cp::baseEnclLevelOne, "Enclosure level enumeration start with One",
             "Enclosure level enumeration start with Zero");
    r.number(label("SMART/Temperature PollInterval-For External %ss only(second(s))", pd), cp::smartPollIntervalExternal);
    r.number(label("SMART/Temperature PollInterval-For Internal %ss only(second(s))", pd), cp::smartPollIntervalInternal);
    r.number("SpinDown Time(minute(s))", cp::spinDownTime);
    r.number("Spinup Drive Count", cp::spinUpDriveCount);
    r.number("Spinup Delay(second(s))", cp::spinUpDelay);
    r.number("Spinup Encl Drive Count", cp::spinUpEnclDriveCount);
    r.number("Spinup Enclosure Delay(second(s))", cp::spinUpEnclDelay);

    static const char* const kDetection[] = {"Disabled", "Enabled, High latency is OK",
                                             "Enabled, High latency is Not OK", "Enabled, Use NVDATA value"};
    r.text("Drive Detection Type", cp::driveDetectionType, kDetection[r.value(cp::driveDetectionType) & 3]);
    r.choice("Drive Corrective Action", cp::driveCorrectiveAction, "Take Corrective Action", "Only Log Events");
    static const char* const kThreshold[] = {"Every 8 Hours", "Every 1 Hours", "Every 15 minutes", "Every 5 minutes"};
    r.text("Drive Error Threshold", cp::driveErrorThreshold, kThreshold[r.value(cp::driveErrorThreshold) & 3]);
    static const char* const kBoot[] = {"COE", "SMOE"};
    r.text("Boot Mode", cp::bootMode, pick(kBoot, 2, r.value(cp::bootMode), "Unknown"));

    // The name counts as filled when any byte of its mask copy is non-zero.
    bool nameFilled = false;
    for (size_t i = 0; i < KV8_CTRL_NAME_BYTES; ++i)
        if (prop.populated[cp::nameOffset + i] != 0)
            nameFilled = true;
    if (nameFilled) {
        std::string name;
        CLIHelper::handleUT8CharArray(prop.current + cp::nameOffset, static_cast<int>(KV8_CTRL_NAME_BYTES), name,
                                      CLIHelper::CHARS_PRINTABLE);
        out["Name"] = json::String(name);
    }

    r.text("Cache Offload Encryption Type", cp::cacheOffloadEncryptionType,
           r.value(cp::cacheOffloadEncryptionType) == 1 ? "256-bit" : "None");
    r.yesNoRow(label("SmartPoll - RAID %ss", pd), cp::smartPollRaidPd);
    r.yesNoRow(label("SmartPoll - %s %ss", jbod, pd), cp::smartPollJbod);
    r.yesNoRow(label("%s Temperature Poll", pd), cp::pdTempPoll);
    r.yesNoRow(label("%s Temperature Poll - RAID", pd), cp::pdTempPollRaid);
    r.yesNoRow(label("%s Temperature Poll - %s", pd, jbod), cp::pdTempPollJbod);
    r.yesNoRow(label("Security on %s", jbod), cp::orvantineOnJbod);
    r.yesNoRow(label("Host Managed Security on %s", jbod), cp::hostSecurityOnJbod);
    r.yesNoRow(label("ATA Security Commands on %s", jbod), cp::ataSecurityOnJbod);
    r.text("Device Reporting Order", cp::ldReportedFirst,
           r.value(cp::ldReportedFirst) ? label("Logical drives are reported prior to %s devices.", jbod)
                                        : label("Logical drives are reported after %s devices", jbod));
    if (r.has(cp::firstDevicePersistentId)) {
        const uint64_t id = r.value(cp::firstDevicePersistentId);
        if (id == 0xFFFF)
            out["First Reporting Device Persistent Id"] = json::String("None");
        else
            out["First Reporting Device Persistent Id"] = json::Number(static_cast<long>(id));
    }
    static const char* const kRebuildMode[] = {"-", "Rebuild", "Host I/O"};
    r.text("Rebuild Operating Mode Priority", cp::rebuildOperatingMode,
           pick(kRebuildMode, 3, r.value(cp::rebuildOperatingMode), "-"));
    static const char* const kRefClock[] = {"Default (No Override)", "Enable", "Disable",
                                            "Enabled upon Backplane Failure"};
    r.text("PCIe Reference Clock", cp::pcieRefClockOverride, pick(kRefClock, 4, r.value(cp::pcieRefClockOverride), "-"));
    static const char* const kPerst[] = {"Default (No Override)", "Deasserted", "Asserted",
                                         "Deasserted upon Backplane Failure."};
    r.text("PERST", cp::perstOverride, pick(kPerst, 4, r.value(cp::perstOverride), "-"));
    r.yesNoRow(label("Security on Unconfigured %s", jbod), cp::securityOnUnconfigured);
}

}  // namespace ctrlsections
