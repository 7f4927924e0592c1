// The properties section: the current controller property record, each row
// only when the populated mask marks its field.
#include "datamgr/sections/CtrlSections.h"

#include "output/ResultReporter.h"

namespace ctrlsections {

namespace cp = kv8cp;

namespace {

// Renders the current controller properties as JSON rows. Rows pairs the masked view with the
// output object, and its writers test the populated mask before adding anything, so an unmarked
// field leaves no row instead of a misleading zero. renderProperties builds one Rows over the
// record's view and sends the fields through it, turning codes into texts on the way; the coercion
// mode, the name and the persistent id are tested and written directly. Rows keeps references
// only, so the view and the output object must outlive it.
class Rows {
public:
    Rows(const Kv8MaskedView& view, json::Object& out) : v_(view), out_(out) {}

    bool has(Kv8Field f) const { return v_.populated(f); }
    // Reads the field without asking the mask. Callers must test has() themselves or hand the
    // result to a writer that does.
    uint64_t value(Kv8Field f) const { return v_.value(f); }

    void number(const std::string& name, Kv8Field f)
    {
        if (has(f))
            out_[name] = json::Number(static_cast<long>(value(f)));
    }
    void numbers(std::initializer_list<FieldRow> rows)
    {
        // The "%s" slots of a label are filled here by FieldRow::text(), so the wording is looked
        // up when the row is rendered, not when the table is written.
        for (const FieldRow& r : rows)
            number(r.text(), r.field);
    }
    void yesNoRow(const std::string& name, Kv8Field f)
    {
        if (has(f))
            out_[name] = json::String(yesNo(value(f) != 0));
    }
    void yesNoRows(std::initializer_list<FieldRow> rows)
    {
        for (const FieldRow& r : rows)
            yesNoRow(r.text(), r.field);
    }
    // Bits that switch a feature off read "No" when set.
    void inverted(const std::string& name, Kv8Field f)
    {
        // The mask still decides presence: an unmarked switch-off bit gives no row, not a "Yes".
        if (has(f))
            out_[name] = json::String(yesNo(value(f) == 0));
    }
    void choice(const std::string& name, Kv8Field f, const char* whenSet, const std::string& whenClear)
    {
        if (has(f))
            out_[name] = json::String(value(f) != 0 ? std::string(whenSet) : whenClear);
    }
    // The caller works out the text before the mask is tested here, so the lookup that produces it
    // must cope with whatever an unmarked field reads as.
    void text(const std::string& name, Kv8Field f, const std::string& t)
    {
        if (has(f))
            out_[name] = json::String(t);
    }

private:
    const Kv8MaskedView& v_;
    json::Object& out_;
};

// Guards a table lookup against codes beyond its end: with three texts, codes 0 to 2 select an
// entry and 3 or more return the fallback. The count must match the array, since only a pointer
// arrives here.
const char* pick(const char* const* texts, size_t count, uint64_t code, const char* other)
{
    return code < count ? texts[code] : other;
}

}  // namespace

void renderProperties(const CtrlPropRecords& prop, json::Object& out)
{
    const Kv8MaskedView v = prop.view();
    Rows r(v, out);
    const char* jbod = termJbod();

    r.numbers({
        {"Rebuild Rate(%)", cp::rebuildRate},
        {"Patrol Read Rate(%)", cp::patrolReadRate},
        {"BGI Rate(%)", cp::bgiRate},
        {"Consistency Check Rate(%)", cp::ccRate},
        {"OCE Rate(%)", cp::oceRate},
    });
    if (r.has(cp::coercionMode)) {
        static const char* const kCoercion[] = {"%d (32 MiB)", "%d (128 MiB)", "%d (1 GiB)"};
        const unsigned code = static_cast<unsigned>(r.value(cp::coercionMode));
        // The picked text is itself a format string with one "%d" slot, so code 1 becomes "1 (128
        // MiB)" and code 5 becomes "5 (Unknown)". A new entry must keep exactly that one slot.
        out["Drive Coercion Mode"] = json::String(format(pick(kCoercion, 3, code, "%d (Unknown)"), code));
    }
    r.yesNoRows({
        {"Auto Rebuild", cp::autoRebuild},
        {"Energy Pack Warning", cp::energyPackWarning},
        {"Data Loss Warning", cp::dataLossWarning},
    });
    r.number("Ecc Bucket Size(Entries)", cp::eccBucketSize);
    r.number("ECC Bucket Leak Rate(minute(s))", cp::eccBucketLeakRate);
    r.yesNoRows({
        {"Expose Enclosure Devices", cp::exposeEnclDevices},
        {"Maintain Drive Fail History", cp::maintainPdFailHistory},
        {"Maintain Drive Fail History - %s", cp::maintainJbodFailHistory, termJbod},
    });
    r.inverted("All Online Controller Reset", cp::disableOcr);
    r.inverted("Auto Online Controller Reset", cp::disableAutoOcr);
    r.yesNoRows({
        {"Abort CC on Error", cp::abortCcOnError},
        {"Replace Drive", cp::replaceDrive},
        {"HDD SMARTer Enabled", cp::hddSmarterEnabled},
        {"SSD SMARTer Enabled", cp::ssdSmarterEnabled},
        {"PR Correct UnConfigured Areas", cp::prCorrectUnconfiguredAreas},
        {"Support SSD Patrol Read", cp::ssdPatrolRead},
        {"SpinDown Unconfigured Drive", cp::spinDownUnconfigured},
        {"Boot With Preserved Cache", cp::bootWithPreservedCache},
        {"SpinDown %s", cp::spinDownHotSpare, termHotSpare},
        {"Emergency GHS", cp::emergencyGhs},
        {"Emergency UG", cp::emergencyUg},
        {"Emergency SMARTer", cp::emergencySmarter},
        {"Fail On SMARTer", cp::failOnSmarter},
        {"LED management for %s", cp::ledManagementJbod, termJbod},
    });
    r.choice("SES VPD Association", cp::sesVpdAssociationLun, "LUN", "TargetPort");
    r.choice("Base Enclosure Level", cp::baseEnclLevelOne, "Enclosure level enumeration start with One",
             "Enclosure level enumeration start with Zero");
    // In "%ss" only the "%s" is replaced and the last s stays as the plural, so a term of "PD"
    // would read "PDs".
    r.numbers({
        {"SMART/Temperature PollInterval-For External %ss only(second(s))", cp::smartPollIntervalExternal, termPd},
        {"SMART/Temperature PollInterval-For Internal %ss only(second(s))", cp::smartPollIntervalInternal, termPd},
        {"SpinDown Time(minute(s))", cp::spinDownTime},
        {"Spinup Drive Count", cp::spinUpDriveCount},
        {"Spinup Delay(second(s))", cp::spinUpDelay},
        {"Spinup Encl Drive Count", cp::spinUpEnclDriveCount},
        {"Spinup Enclosure Delay(second(s))", cp::spinUpEnclDelay},
    });

    static const char* const kDetection[] = {"Disabled", "Enabled, High latency is OK",
                                             "Enabled, High latency is Not OK", "Enabled, Use NVDATA value"};
    // The index is computed even when the field is unmarked, so the mask with 3 is what keeps it
    // inside the four texts. Adding or removing a text means changing the mask too.
    r.text("Drive Detection Type", cp::driveDetectionType, kDetection[r.value(cp::driveDetectionType) & 3]);
    r.choice("Drive Corrective Action", cp::driveCorrectiveAction, "Take Corrective Action", "Only Log Events");
    static const char* const kThreshold[] = {"Every 8 Hours", "Every 1 Hours", "Every 15 minutes", "Every 5 minutes"};
    // Four texts and the same mask with 3, for the same reason: the lookup runs before text()
    // checks presence.
    r.text("Drive Error Threshold", cp::driveErrorThreshold, kThreshold[r.value(cp::driveErrorThreshold) & 3]);
    static const char* const kBoot[] = {"COE", "SMOE"};
    r.text("Boot Mode", cp::bootMode, pick(kBoot, 2, r.value(cp::bootMode), "Unknown"));

    // The name counts as filled when any byte of its mask copy is non-zero.
    bool nameFilled = false;
    // The name is a byte array, not a single field, so its mask is read straight from the
    // populated copy at the same offset the name has in the current record.
    for (size_t i = 0; i < KV8_CTRL_NAME_BYTES; ++i)
        if (prop.populated[cp::nameOffset + i] != 0)
            nameFilled = true;
    if (nameFilled) {
        std::string name;
        // The length handed over is the full width of the field, not a measured string length.
        ResultReporter::handleUT8CharArray(prop.current + cp::nameOffset, static_cast<int>(KV8_CTRL_NAME_BYTES), name,
                                      ResultReporter::CHARS_PRINTABLE);
        out["Name"] = json::String(name);
    }

    // Only code 1 reads "256-bit"; every other marked code reads "None".
    r.text("Cache Offload Encryption Type", cp::cacheOffloadEncryptionType,
           r.value(cp::cacheOffloadEncryptionType) == 1 ? "256-bit" : "None");
    // Two-term labels are filled from left to right, so "%s Temperature Poll - %s" takes the drive
    // term first and the JBOD term second. Swapping the functions swaps the words.
    r.yesNoRows({
        {"SmartPoll - RAID %ss", cp::smartPollRaidPd, termPd},
        {"SmartPoll - %s %ss", cp::smartPollJbod, termJbod, termPd},
        {"%s Temperature Poll", cp::pdTempPoll, termPd},
        {"%s Temperature Poll - RAID", cp::pdTempPollRaid, termPd},
        {"%s Temperature Poll - %s", cp::pdTempPollJbod, termPd, termJbod},
        {"Security on %s", cp::orvantineOnJbod, termJbod},
        {"Host Managed Security on %s", cp::hostSecurityOnJbod, termJbod},
        {"ATA Security Commands on %s", cp::ataSecurityOnJbod, termJbod},
    });
    r.text("Device Reporting Order", cp::ldReportedFirst,
           r.value(cp::ldReportedFirst) ? label("Logical drives are reported prior to %s devices.", jbod)
                                        : label("Logical drives are reported after %s devices", jbod));
    if (r.has(cp::firstDevicePersistentId)) {
        const uint64_t id = r.value(cp::firstDevicePersistentId);
        // 0xFFFF stands for no device and is written as text, while any other id is written as a
        // number. Readers of this row must accept both JSON types.
        if (id == 0xFFFF)
            out["First Reporting Device Persistent Id"] = json::String("None");
        else
            out["First Reporting Device Persistent Id"] = json::Number(static_cast<long>(id));
    }
    static const char* const kRebuildMode[] = {"-", "Rebuild", "Host I/O"};
    // Code 0 and codes of 3 or more both show "-", so the row cannot tell them apart.
    r.text("Rebuild Operating Mode Priority", cp::rebuildOperatingMode,
           pick(kRebuildMode, 3, r.value(cp::rebuildOperatingMode), "-"));
    static const char* const kRefClock[] = {"Default (No Override)", "Enable", "Disable",
                                            "Enabled upon Backplane Failure"};
    // Here 0 has a text of its own, and "-" appears only for codes of 4 or more.
    r.text("PCIe Reference Clock", cp::pcieRefClockOverride, pick(kRefClock, 4, r.value(cp::pcieRefClockOverride), "-"));
    static const char* const kPerst[] = {"Default (No Override)", "Deasserted", "Asserted",
                                         "Deasserted upon Backplane Failure."};
    r.text("PERST", cp::perstOverride, pick(kPerst, 4, r.value(cp::perstOverride), "-"));
    r.yesNoRow(label("Security on Unconfigured %s", jbod), cp::securityOnUnconfigured);
}

}  // namespace ctrlsections
