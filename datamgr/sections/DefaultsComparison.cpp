// Comparison of the current controller properties with their defaults:
// one row per populated property whose current value differs.
#include "datamgr/sections/CtrlSections.h"

#include <cstring>

#include "output/ResultReporter.h"
#include "output/Conversions.h"

namespace ctrlsections {

namespace cp = kv8cp;

namespace {

// One comparison row: "Ctrl Prop", "Current Value", "Default Value".
json::Object comparisonRow(const std::string& name, const std::string& current, const std::string& defaults)
{
    json::Object row;
    row["Ctrl Prop"] = json::String(name);
    row["Current Value"] = json::String(current);
    row["Default Value"] = json::String(defaults);
    return row;
}

// Reads the current, default and populated records with the same field descriptors, so the three
// must share one layout. Rows are appended to the group passed in, in call order; a property that
// is unpopulated or equal to its default adds nothing.
class Comparer {
public:
    Comparer(const DefaultsRecords& r) : r_(r) {}

    bool populated(Kv8Field f) const { return kv8Value(r_.populated, f) != 0; }
    uint64_t cur(Kv8Field f) const { return kv8Value(r_.current, f); }
    uint64_t def(Kv8Field f) const { return kv8Value(r_.defaults, f); }
    // The raw values are compared, not their texts, so two codes that render alike still give a
    // row. An unpopulated field stays out even when its bytes differ from the default.
    bool listed(Kv8Field f) const { return populated(f) && cur(f) != def(f); }

    void number(json::Array& group, const std::string& name, Kv8Field f)
    {
        if (listed(f))
            group.pushBack(comparisonRow(name, format("%d", static_cast<int>(cur(f))),
                                         format("%d", static_cast<int>(def(f)))));
    }
    // inverted serves properties stored as a disable switch but shown as the feature itself: a
    // stored 1 then reads No and a stored 0 reads Yes.
    void flag(json::Array& group, const std::string& name, Kv8Field f, bool inverted = false)
    {
        if (!listed(f))
            return;
        auto text = [&](uint64_t v) { return std::string(yesNo((v != 0) != inverted)); };
        group.pushBack(comparisonRow(name, text(cur(f)), text(def(f))));
    }
    void numbers(json::Array& group, std::initializer_list<FieldRow> rows)
    {
        for (const FieldRow& r : rows)
            number(group, r.text(), r.field);
    }
    void flags(json::Array& group, std::initializer_list<FieldRow> rows)
    {
        // Table rows use the plain Yes/No sense. An inverted property needs its own flag() call,
        // since FieldRow has no place for the inversion.
        for (const FieldRow& r : rows)
            flag(group, r.text(), r.field);
    }
    // texts is called as texts(value, isCurrent) and returns one column's text; the second
    // argument lets the two columns word the same code differently. It runs only for a listed
    // field, once per column.
    template <typename Texts>
    void code(json::Array& group, const std::string& name, Kv8Field f, Texts texts)
    {
        if (listed(f))
            group.pushBack(comparisonRow(name, texts(cur(f), true), texts(def(f), false)));
    }

private:
    // Held by reference, so the records must outlive the comparer.
    const DefaultsRecords& r_;
};

// Guards the table lookup: a code at or past count yields other, so a firmware value beyond the
// known range cannot index past the array. With the three coercion texts, code 2 gives "1 GiB" and
// code 3 the empty text.
std::string pick(const char* const* texts, size_t count, uint64_t code, const char* other)
{
    return code < count ? texts[code] : other;
}

std::string nameText(const uint8_t* record)
{
    std::string out;
    ResultReporter::handleUT8CharArray(record + cp::nameOffset, static_cast<int>(KV8_CTRL_NAME_BYTES), out,
                                  ResultReporter::CHARS_PRINTABLE);
    return out;
}

// Reads five consecutive one-byte fields starting at block, so block 44 covers offsets 44 to 48 of
// the property record. ssd affects just the wording of the drive cache row.
void policyGroup(const DefaultsRecords& r, uint16_t block, bool ssd, json::Array& group)
{
    Comparer cmp(r);
    const Kv8Field strip = kv8Num(block, 1);
    const Kv8Field driveCache = kv8Num(static_cast<uint16_t>(block + 1), 1);
    const Kv8Field cachePolicy = kv8Num(static_cast<uint16_t>(block + 2), 1);
    const Kv8Field bypassSize = kv8Num(static_cast<uint16_t>(block + 3), 1);
    const Kv8Field bypassMode = kv8Num(static_cast<uint16_t>(block + 4), 1);

    cmp.code(group, "Strip Size", strip, [&](uint64_t v, bool) {
        if (v == 0)
            return std::string("512Bytes");
        // Keeps the shift below in range: the largest accepted code, 40, shifts by 39, and a
        // larger one gives an empty text.
        if (v > 40)
            return std::string();
        char text[32] = {};
        // A code v stands for 2^(v-1) KiB: 1 is 1 KiB, 7 is 64 KiB and 9 is 256 KiB. The 1ull
        // matters, because shifts of 32 and more do not fit a 32-bit operand.
        formatSizeKiB(1ull << (v - 1), text, r.sizeBaseUnits);
        return std::string(text);
    });
    // For SSDs code 0 is worded "Disk's Default" as the current value but "Default" in the default
    // column. Code 1 is Enabled, and higher codes read Disabled.
    cmp.code(group, "Drive Write Cache Policy", driveCache, [&](uint64_t v, bool current) {
        if (v == 0)
            return std::string(ssd && current ? "Disk's Default" : "Default");
        return std::string(v == 1 ? "Enabled" : "Disabled");
    });
    // Write and read policy share one byte: bit 0 is write-back, bit 2 is read-ahead. The byte is
    // compared whole, so 0x05 against 0x04 adds both rows, the read row with Read Ahead in each
    // column.
    cmp.code(group, "Write Cache Policy", cachePolicy,
             [](uint64_t v, bool) { return std::string(v & 0x01 ? "WriteBack" : "WriteThrough"); });
    cmp.code(group, "Read Cache Policy", cachePolicy,
             [](uint64_t v, bool) { return std::string(v & 0x04 ? "Read Ahead" : "No Read Ahead"); });
    cmp.code(group, "Cache Bypass IOSize", bypassSize, [](uint64_t v, bool) { return format("%d", static_cast<int>(v)); });
    static const char* const kBypass[] = {"Cachebypass Not Performed For Any IOs",
                                          "Cachebypass Based on Cachebypass size", "Cachebypass All Write IOs"};
    cmp.code(group, "Cache Bypass Mode", bypassMode,
             [](uint64_t v, bool) { return pick(kBypass, 3, v, "None"); });
}

}  // namespace

// Rows collect in five local arrays that are attached at the end, once it is known which of them
// are empty. The order of the calls is the order of the rows, so moving a call moves its row in
// the output.
void renderDefaultsComparison(const DefaultsRecords& r, json::Object& out)
{
    Comparer c(r);
    const char* jbod = termJbod();

    json::Array ctrl;
    c.numbers(ctrl, {
        {"SmartPollInterval-For External %ss only(second(s))", cp::smartPollIntervalExternal, termPd},
        {"SmartPollInterval-For Internal %ss only(second(s))", cp::smartPollIntervalInternal, termPd},
        {"Rebuild Rate(%)", cp::rebuildRate},
        {"Patrol Read Rate(%)", cp::patrolReadRate},
        {"BGI Rate(%)", cp::bgiRate},
        {"Consistency Check Rate(%)", cp::ccRate},
        {"OCE Rate(%)", cp::oceRate},
    });
    // Static storage lets the lambda use the table without capturing it; the other text tables of
    // this function rely on the same.
    static const char* const kCoercion[] = {"32 MiB", "128 MiB", "1 GiB"};
    c.code(ctrl, "Drive Coercion Mode", cp::coercionMode, [](uint64_t v, bool) { return pick(kCoercion, 3, v, ""); });
    c.numbers(ctrl, {
        {"ECC Bucket Size(Entries)", cp::eccBucketSize},
        {"ECC Bucket Leak Rate (minute(s))", cp::eccBucketLeakRate},
        {"SpinDown Time (minute(s))", cp::spinDownTime},
        {"Spinup Drive Count", cp::spinUpDriveCount},
        {"Spinup Delay", cp::spinUpDelay},
        {"Spinup Encl Drive Count", cp::spinUpEnclDriveCount},
        {"Spinup Encl Delay", cp::spinUpEnclDelay},
    });
    c.flags(ctrl, {
        {"Auto Rebuild", cp::autoRebuild},
        {"Energy Pack Warning", cp::energyPackWarning},
        {"Data Loss Warning", cp::dataLossWarning},
        {"Expose Enclosure Devices", cp::exposeEnclDevices},
        {"Maintain Drive Fail History", cp::maintainPdFailHistory},
        {"Maintain Drive Fail History-%s", cp::maintainJbodFailHistory, termJbod},
        {"Abort CC On Error", cp::abortCcOnError},
    });
    // The next two fields store a disable switch while their labels name the feature, hence the
    // inversion: a stored 1 against a default of 0 shows No and Yes.
    c.flag(ctrl, "All Online Controller Reset", cp::disableOcr, true);
    c.flag(ctrl, "Auto Online Controller Reset", cp::disableAutoOcr, true);
    c.flags(ctrl, {
        {"Replace Drive", cp::replaceDrive},
        {"HDD SMARTer Enabled", cp::hddSmarterEnabled},
        {"SSD SMARTer Enabled", cp::ssdSmarterEnabled},
        {"Patrol Read Correct UnConfigured Areas", cp::prCorrectUnconfiguredAreas},
        {"Support SSD Patrol Read", cp::ssdPatrolRead},
        {"SpinDown Unconfigured Drive", cp::spinDownUnconfigured},
        {"SpinDown %s", cp::spinDownHotSpare, termHotSpare},
        {"Boot With Preserved Cache", cp::bootWithPreservedCache},
        {"Emergency UG", cp::emergencyUg},
        {"Emergency GHS", cp::emergencyGhs},
        {"Emergency SMARTer", cp::emergencySmarter},
        {"Fail On Smart Error-RAID %ss", cp::failOnSmarter, termPd},
        {"Fail On Smart Error-%s %ss", cp::failJbodOnSmarter, termJbod, termPd},
        {"%s SES Management", cp::ledManagementJbod, termJbod},
    });
    c.code(ctrl, "SES VPD Association", cp::sesVpdAssociationLun,
           [](uint64_t v, bool) { return std::string(v ? "LUN" : "TargetPort"); });
    c.flags(ctrl, {
        {"SmartPoll-RAID %ss", cp::smartPollRaidPd, termPd},
        {"SmartPoll-%s %ss", cp::smartPollJbod, termJbod, termPd},
        {"%s Temperature Poll", cp::pdTempPoll, termPd},
        {"%s Temperature Poll - RAID", cp::pdTempPollRaid, termPd},
        {"%s Temperature Poll - %s", cp::pdTempPollJbod, termPd, termJbod},
        {"FW Security on %s", cp::orvantineOnJbod, termJbod},
        {"Orvantine On Unconfigured %s", cp::securityOnUnconfigured, termJbod},
        {"Host Managed Security on %s", cp::hostSecurityOnJbod, termJbod},
    });
    c.code(ctrl, "Base Enclosure Level", cp::baseEnclLevelOne, [](uint64_t v, bool current) {
        // The two columns word it differently ("start" / "starts").
        if (current)
            return std::string(v ? "Enclosure level enumeration start with One"
                                 : "Enclosure level enumeration start with Zero");
        return std::string(v ? "Enclosure level enumeration starts with One" : "Enclosure level enumeration starts with Zero");
    });
    c.flag(ctrl, "Drive WCE For Rebuild", cp::driveWceForRebuild);

    // The name is text, so Comparer's numeric test does not fit it. The first mask byte stands for
    // the whole field, and the comparison runs on the bounded texts, so bytes after the terminator
    // cannot cause a row.
    if (r.populated[cp::nameOffset] != 0) {
        const std::string current = boundedText(r.current + cp::nameOffset, KV8_CTRL_NAME_BYTES);
        const std::string defaults = boundedText(r.defaults + cp::nameOffset, KV8_CTRL_NAME_BYTES);
        if (current != defaults)
            ctrl.pushBack(comparisonRow("Name", nameText(r.current), nameText(r.defaults)));
    }
    static const char* const kBoot[] = {"COE", "SMOE"};
    c.code(ctrl, "Boot Mode", cp::bootMode, [](uint64_t v, bool) { return pick(kBoot, 2, v, "Unknown"); });
    c.code(ctrl, "Cache Offload Encryption Type", cp::cacheOffloadEncryptionType,
           [](uint64_t v, bool) { return std::string(v == 1 ? "256-bit" : "None"); });
    c.code(ctrl, "Device Reporting Order", cp::ldReportedFirst, [&](uint64_t v, bool) {
        return v ? label("Logical drives are reported prior to %s devices.", jbod)
                 : label("Logical drives are reported after %s devices", jbod);
    });
    // 0xFFFF means no device and prints as None rather than 65535.
    c.code(ctrl, "First Reporting Device Persistent Id", cp::firstDevicePersistentId,
           [](uint64_t v, bool) { return v == 0xFFFF ? std::string("None") : format("%d", static_cast<int>(v)); });
    static const char* const kRebuildMode[] = {"-", "Rebuild", "Host I/O"};
    c.code(ctrl, "Rebuild Operating Mode Priority", cp::rebuildOperatingMode,
           [](uint64_t v, bool) { return pick(kRebuildMode, 3, v, "-"); });
    static const char* const kRefClock[] = {"Default (No Override)", "Enable", "Disable", "Enabled upon Backplane Failure"};
    // Code 0 reads "Default (No Override)" as the current value but plain "Default" in the default
    // column; codes of 4 and more show a dash.
    c.code(ctrl, "PCIe Reference Clock", cp::pcieRefClockOverride, [](uint64_t v, bool current) {
        if (v == 0 && !current)
            return std::string("Default");
        return pick(kRefClock, 4, v, "-");
    });
    static const char* const kPerst[] = {"Default (No Override)", "Deasserted", "Asserted",
                                         "Deasserted upon Backplane Failure."};
    c.code(ctrl, "PERST", cp::perstOverride, [](uint64_t v, bool) { return pick(kPerst, 4, v, "-"); });

    json::Array events;
    static const char* const kDetection[] = {"Disabled", "Enabled, High latency is OK", "Enabled, High latency is Not OK",
                                             "Enabled, Use NVDATA value"};
    // Masking with 3 limits the index to the table's four entries, so no fallback text is needed;
    // a value of 5 would read as entry 1. The error threshold below works the same way.
    c.code(events, "Drive Detection Type", cp::driveDetectionType,
           [](uint64_t v, bool) { return std::string(kDetection[v & 3]); });
    c.code(events, "Drive Corrective Action", cp::driveCorrectiveAction,
           [](uint64_t v, bool) { return std::string(v ? "Take Corrective Action" : "Only Log Events"); });
    static const char* const kThreshold[] = {"Every 8 Hours", "Every 1 Hours", "Every 15 minutes", "Every 5 minutes"};
    c.code(events, "Drive Error Threshold", cp::driveErrorThreshold,
           [](uint64_t v, bool) { return std::string(kThreshold[v & 3]); });

    json::Array hdd, ssd, nvme;
    // The three policy blocks lie 16 bytes apart and share one field order, which lets a single
    // routine read them.
    policyGroup(r, 44, false, hdd);
    policyGroup(r, 60, true, ssd);
    policyGroup(r, 76, false, nvme);

    if (!ctrl.empty())
        out["Controller properties"] = ctrl;
    if (!events.empty())
        out["Drive Failure event options"] = events;
    if (!hdd.empty())
        out["HDD Policies"] = hdd;
    if (!ssd.empty())
        out["SSD Policies"] = ssd;
    if (!nvme.empty())
        out["NVMe Policies"] = nvme;
}

}  // namespace ctrlsections
