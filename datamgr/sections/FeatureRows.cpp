/*
 * Turns raw energy-pack records (status, detailed status, properties and VPD) into JSON rows, and
 * also supplies personality rows and health words. Where a populated mask is given, a field whose
 * mask is zero leaves its row out; the status record has no mask and marks a missing voltage or
 * temperature with 255. Time stamps pass one cut-off that decides between local time and
 * milliseconds after boot, and that choice changes the column name. alignTimeColumns therefore
 * works on finished rows, when the keys in use are known.
 */
#include "datamgr/sections/FeatureRows.h"

#include <ctime>

#include "datamgr/CtrlDataManager.h"
#include "datamgr/sections/CtrlSections.h"
#include "output/ResultReporter.h"
#include "output/ResultCatalogue.h"

namespace featurerows {

namespace {

using ctrlsections::format;

// Values that the status record reports as "not available".
constexpr uint64_t kNotAvailable = 255;
constexpr unsigned kConditionTexts = 19;
constexpr int kFirstConditionMessage = 0x1030;
// From 1999-12-25 00:00:00 UTC on, a time stamp counts from 1970.
constexpr uint64_t kEpochTimeFloorMs = 946079999999ull;

uint64_t field(const uint8_t* record, Kv8Field f) { return kv8Value(record, f); }

// An unlisted type gives null, which makes the caller drop the row instead of showing an empty
// one.
const char* packTypeText(uint64_t type)
{
    switch (type) {
    case 0: return "Unknown";
    case 1: return "Supercap";
    case 2: return "Battery";
    default: return nullptr;
    }
}

const char* packSubTypeText(uint64_t subType)
{
    switch (subType) {
    case 0: return "None";
    case 1: return "NelvarA";
    case 2: return "NelvarB";
    default: return nullptr;
    }
}

// Unlike the pack type texts, an unlisted mode gives an empty text, so the row stays, with an
// empty value.
const char* autoLearnModeText(uint64_t mode)
{
    switch (mode) {
    case 0: return "Auto";
    case 1: return "Disabled";
    case 2: return "Warning";
    default: return "";
    }
}

const char* chargerStatusText(uint64_t status)
{
    switch (status & 0xFF) {
    case 0: return "Off";
    case 1: return "Complete";
    case 2: return "Charging";
    default: return "";
    }
}

}  // namespace

// Carries a negative number through the unsigned type: -5 wraps to 2^64 - 5 and the signed format
// turns it back. Callers narrow a two-byte reading to int16_t first; without that, 0xFFFB would
// arrive as 65531.
json::UnsignedNumber signedNumber(long long value)
{
    // Format 2 prints the value as a signed 64-bit number in both writers.
    return json::UnsignedNumber(static_cast<unsigned long long>(value), 2);
}

// The record brings its own classification: its two masks say which condition bits count as errors
// and which as warnings. Errors are tested first, so conditions 0x05 with error mask 0x04 and
// warning mask 0x01 give Error. A condition in neither mask leaves the state Optimal.
EPackState ePackState(const uint8_t* status)
{
    const uint64_t conditions = field(status, epack::conditions);
    if ((conditions & field(status, epack::errorMask)) != 0)
        return EPackState::Error;
    if ((conditions & field(status, epack::warningMask)) != 0)
        return EPackState::Warning;
    return EPackState::Optimal;
}

// Joins the messages of the set bits with commas, lowest bit first: 0x05 gives messages 0x1030 and
// 0x1032. Bits from 19 up add no text.
std::string ePackStatusText(uint32_t conditions)
{
    std::string text;
    for (unsigned bit = 0; bit < kConditionTexts; ++bit) {
        if ((conditions & (1u << bit)) == 0)
            continue;
        if (!text.empty())
            text += ",";
        text += ResultCatalogue::getInstance()->getMessage(kFirstConditionMessage + static_cast<int>(bit));
    }
    return text.empty() ? "Optimal" : text;
}

// Each row has its own rule here: type and subtype need a known code, voltage and temperature a
// reading other than 255, and the status row is written in any case.
void renderEPackStatus(const uint8_t* status, json::Object& row)
{
    if (const char* type = packTypeText(field(status, epack::packType)))
        row["Type"] = json::String(type);
    if (const char* subType = packSubTypeText(field(status, epack::packSubType)))
        row["SubType"] = json::String(subType);
    const uint64_t voltage = field(status, epack::voltage);
    if (voltage != kNotAvailable)
        row["Voltage(mV)"] = json::Number(static_cast<long>(voltage));
    // The test for 255 runs on the value as stored, before the narrowing; a stored 0xFFF6 then
    // shows as -10.
    const uint64_t temperature = field(status, epack::temperature);
    if (temperature != kNotAvailable)
        row["Temperature(C)"] = signedNumber(static_cast<int16_t>(temperature));
    const EPackState state = ePackState(status);
    row["Status"] = json::String(state == EPackState::Error     ? "Critical"
                                 : state == EPackState::Warning ? "Need attention"
                                                                : "Optimal");
}

void renderBatteryDetails(const uint8_t* detailed, const uint8_t* detailedMask, json::Object& row)
{
    const Kv8MaskedView view(detailed, detailedMask);
    constexpr Kv8Field charger = kv8Num(offsetof(KV8_EPACK_DETAILED_STATUS, chargerStatus), 2);
    if (view.populated(charger))
        row["Charger Status"] = json::String(chargerStatusText(view.value(charger)));
    struct NumberRow {
        const char* name;
        Kv8Field field;
    };
    // The rows' order, not the record's.
    static const NumberRow kRows[] = {
        {"Charge(%)", kv8Num(offsetof(KV8_EPACK_DETAILED_STATUS, chargePercent), 1)},
        {"Expected Margin of Error(%)", kv8Num(offsetof(KV8_EPACK_DETAILED_STATUS, marginOfErrorPercent), 2)},
        {"Remaining Capacity(mAh)", kv8Num(offsetof(KV8_EPACK_DETAILED_STATUS, remainingCapacity), 2)},
        {"Full Capacity(mAh)", kv8Num(offsetof(KV8_EPACK_DETAILED_STATUS, fullCapacity), 2)},
        {"Estimated time to full capacity(Minutes)", kv8Num(offsetof(KV8_EPACK_DETAILED_STATUS, timeToFullMinutes), 2)},
        {"Charge Cycle Count", kv8Num(offsetof(KV8_EPACK_DETAILED_STATUS, chargeCycleCount), 2)},
        {"Remaining Time Alarm(Minutes)", kv8Num(offsetof(KV8_EPACK_DETAILED_STATUS, remainingTimeAlarm), 2)},
        {"Remaining Capacity Alarm(mAh)", kv8Num(offsetof(KV8_EPACK_DETAILED_STATUS, remainingCapacityAlarm), 2)},
    };
    for (const NumberRow& r : kRows)
        if (view.populated(r.field))
            row[r.name] = json::Number(static_cast<long>(view.value(r.field)));
    // The current is signed: a discharging pack reads below zero.
    constexpr Kv8Field current = kv8Num(offsetof(KV8_EPACK_DETAILED_STATUS, currentMa), 2);
    if (view.populated(current))
        row["Current(mA)"] = signedNumber(static_cast<int16_t>(view.value(current)));
}

// A zero flag is shown as Unsupported rather than No, and both rows are written whatever the flags
// hold.
void renderEPackCapabilities(const uint8_t* status, json::Object& out)
{
    out["Manual Learn"] = json::String(field(status, epack::manualLearn) ? "Yes" : "Unsupported");
    out["Schedule Learn"] = json::String(field(status, epack::scheduledLearn) ? "Yes" : "Unsupported");
}

// Returns null for a stamp that counts from boot, so callers must test the result. Dividing by
// 1000 drops the milliseconds.
const struct tm* millisecondLocalTime(uint64_t ms)
{
    if (ms <= kEpochTimeFloorMs)
        return nullptr;
    const time_t seconds = static_cast<time_t>(ms / 1000);
    return CtrlDataManager::getLocalTime(&seconds);
}

// Sets bootRelative in either case; the caller needs it to choose the column name. A boot-relative
// stamp is shown as hexadecimal milliseconds, so one day, 86400000, reads 0x5265c00. A later stamp
// whose conversion gives null reads Unknown and still counts as not boot-relative.
std::string millisecondTimeText(uint64_t ms, bool& bootRelative)
{
    bootRelative = ms <= kEpochTimeFloorMs;
    if (bootRelative)
        return format("0x%llx", static_cast<unsigned long long>(ms));
    const struct tm* tm = millisecondLocalTime(ms);
    return tm ? format("%04d/%02d/%02d %02d:%02d:%02d", tm->tm_year + 1900, tm->tm_mon + 1, tm->tm_mday, tm->tm_hour,
                       tm->tm_min, tm->tm_sec)
              : std::string("Unknown");
}

void addMillisecondTime(json::Object& out, const std::string& prefix, uint64_t ms)
{
    bool bootRelative = false;
    // Must run before the key is built, since this call sets the flag that picks the suffix.
    const std::string text = millisecondTimeText(ms, bootRelative);
    out[prefix + (bootRelative ? "(Milliseconds after boot)" : "(LocalTime yyyy/mm/dd hh:mm:sec)")] =
        json::String(text);
}

// Gives rows with mixed time columns a common set. When both keys occur among the rows, a row with
// either key gets both, the wall-clock column first, with a dash for the one it lacks. If just one
// of the keys occurs, nothing is changed.
void alignTimeColumns(json::Array& rows, const std::string& wallKey, const std::string& bootKey)
{
    bool wall = false, boot = false;
    for (json::UnknownElement& element : rows) {
        const json::Object& row = element;
        wall = wall || row.find(wallKey) != row.end();
        boot = boot || row.find(bootKey) != row.end();
    }
    if (!wall || !boot)
        return;
    for (json::UnknownElement& element : rows) {
        json::Object& row = element;
        json::Object aligned;
        for (const json::Object::Member& m : row) {
            if (m.name != wallKey && m.name != bootKey) {
                aligned[m.name] = m.element;
                continue;
            }
            for (const std::string& key : {wallKey, bootKey}) {
                auto found = row.find(key);
                aligned[key] = found != row.end() ? found->element : json::UnknownElement(json::String("-"));
            }
        }
        // Replaced after the inner loop has ended, because that loop iterates over row itself.
        row = aligned;
    }
}

// Rows follow the mask alone, so a populated field of value 0 is still shown. The key of each
// learn time depends on its stamp, so the two can end up with different suffixes.
void renderEPackProperties(const uint8_t* current, const uint8_t* populated, json::Object& out)
{
    const Kv8MaskedView view(current, populated);
    if (view.populated(epack::bbuMode))
        out["BBU Mode"] = json::Number(static_cast<long>(view.value(epack::bbuMode)));
    if (view.populated(epack::autoLearnMode))
        out["Auto Learn Mode"] = json::String(autoLearnModeText(view.value(epack::autoLearnMode)));
    if (view.populated(epack::learnDelay))
        out["Learn Delay(Hours)"] = json::Number(static_cast<long>(view.value(epack::learnDelay)));
    if (view.populated(epack::executionFrequency))
        out["Execution Frequency(Seconds)"] = json::Number(static_cast<long>(view.value(epack::executionFrequency)));
    if (view.populated(epack::nextLearnTime))
        addMillisecondTime(out, "Next Learn Time", view.value(epack::nextLearnTime));
    if (view.populated(epack::lastLearnTime))
        addMillisecondTime(out, "Last Learn Time", view.value(epack::lastLearnTime));
}

// Unpacks a 16-bit date: day in bits 0 to 4, month in bits 5 to 8, year code in bits 9 to 15.
// Codes below 80 count from 2000, 80 to 99 from 1900, and higher ones give year 0000. 0x2F2F
// splits into code 23, month 9 and day 15 and reads 2023/09/15.
std::string vpdDateText(uint16_t date)
{
    const int day = date & 0x1F;
    const int month = (date >> 5) & 0x0F;
    const int code = date >> 9;
    const int year = code < 80 ? 2000 + code : code < 100 ? 1900 + code : 0;
    return format("%04d/%02d/%02d", year, month, day);
}

namespace {

// A field of a VPD record and the rule its mask follows.
enum class VpdKind { Number, Signed, Text, Version, SerialBE, Date, PackAssembly, Hex, YesNo, ManufacturingData };
struct VpdRow {
    const char* name;
    uint16_t offset;
    uint8_t width;
    VpdKind kind;
};

bool anyByte(const uint8_t* p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (p[i] != 0)
            return true;
    return false;
}

// Decides from the mask, not from the value. Character fields count as populated if any of their
// mask bytes is set, while a date depends on the low five bits of its first mask byte.
bool vpdPopulated(const uint8_t* mask, const VpdRow& r)
{
    switch (r.kind) {
    case VpdKind::Date: return (mask[r.offset] & 0x1F) != 0;
    // The length byte and the data bytes after it.
    case VpdKind::ManufacturingData: return anyByte(mask + r.offset, 8);
    case VpdKind::Text:
    case VpdKind::Version:
    case VpdKind::SerialBE:
    case VpdKind::PackAssembly: return anyByte(mask + r.offset, r.width);
    default: return kv8Value(mask, kv8Num(r.offset, r.width)) != 0;
    }
}

// The row's value; false when the row is left out (manufacturing data of
// length 0).
bool vpdValue(const uint8_t* vpd, const VpdRow& r, json::UnknownElement& value)
{
    const uint8_t* p = vpd + r.offset;
    // Character fields are wider than any number.
    const uint64_t number = r.width <= 8 ? kv8Value(vpd, kv8Num(r.offset, r.width)) : 0;
    switch (r.kind) {
    case VpdKind::Number: value = json::Number(static_cast<long>(number)); return true;
    case VpdKind::Signed: value = signedNumber(static_cast<int16_t>(number)); return true;
    case VpdKind::Text: {
        std::string text;
        ResultReporter::handleUT8CharArray(p, r.width, text, ResultReporter::CHARS_PRINTABLE);
        value = json::String(text);
        return true;
    }
    // A non-zero version is two characters shown as they stand: the bytes '0' and '3' give 0x03.
    case VpdKind::Version:
        value = json::String(number != 0 ? format("0x%c%c", p[0], p[1]) : std::string("0x0"));
        return true;
    // Stored high byte first, so the bytes are combined by hand: 0x01 0x2C gives 300, shown as
    // 00300.
    case VpdKind::SerialBE: value = json::String(format("%05d", (p[0] << 8) | p[1])); return true;
    case VpdKind::Date: value = json::String(vpdDateText(static_cast<uint16_t>(number))); return true;
    case VpdKind::PackAssembly: {
        // The field may fill its width without a terminator, so the scan stops at whichever comes
        // first.
        size_t n = 0;
        while (n < r.width && p[n] != 0)
            ++n;
        value = json::String(std::string(reinterpret_cast<const char*>(p), n));
        return true;
    }
    case VpdKind::Hex: value = json::String(format("%0X", static_cast<unsigned>(number))); return true;
    case VpdKind::YesNo: value = json::String(number != 0 ? "Yes" : "No"); return true;
    case VpdKind::ManufacturingData: {
        // Its length, then at most seven data bytes, shown in hexadecimal.
        const unsigned length = p[0] < 7 ? p[0] : 7;
        if (p[0] == 0)
            return false;
        std::string text;
        for (unsigned i = 0; i < length; ++i)
            text += format(i ? " %02X" : "%02X", p[1 + i]);
        value = json::String(text);
        return true;
    }
    }
    return false;
}

// The mask is asked first, so an unpopulated field is not formatted. The table's order is the row
// order, and taking the array by reference lets the compiler supply its length.
template <size_t N>
void renderVpd(const uint8_t* vpd, const uint8_t* mask, const VpdRow (&rows)[N], json::Object& out)
{
    for (const VpdRow& r : rows) {
        json::UnknownElement value;
        if (vpdPopulated(mask, r) && vpdValue(vpd, r, value))
            out[r.name] = value;
    }
}

// Expands to the offset and width initialisers of a VpdRow, both taken from the record's
// declaration, so a row follows a change in the layout.
#define VPD_AT(S, field) static_cast<uint16_t>(offsetof(S, field)), static_cast<uint8_t>(sizeof(S::field))

}  // namespace

void renderSupercapVpd(const uint8_t* vpd, const uint8_t* mask, json::Object& out)
{
    using C = KV8_EPACK_VPD_SUPERCAP;
    // The serial number is read high byte first here, while the battery table reads its own as a
    // plain number; a kind cannot be carried over to the other table just because the row names
    // match.
    static const VpdRow kRows[] = {
        {"Manufacturer", VPD_AT(C, manufacturer), VpdKind::Text},
        {"Date of Manufacture(yyyy/mm/dd)", VPD_AT(C, manufactureDate), VpdKind::Date},
        {"PCB Version number", VPD_AT(C, pcbVersion), VpdKind::Version},
        {"Pack Version number", VPD_AT(C, packVersion), VpdKind::Version},
        {"Serial Number", VPD_AT(C, serialNumberBE), VpdKind::SerialBE},
        {"PCB Assembly number", VPD_AT(C, pcbAssembly), VpdKind::Text},
        {"Pack Assembly number", VPD_AT(C, packAssembly), VpdKind::PackAssembly},
        {"Cap Assembler number", VPD_AT(C, capAssembler), VpdKind::Version},
        {"Device Chemistry", VPD_AT(C, chemistry), VpdKind::Text},
        {"Design Capacity(mF)", VPD_AT(C, designCapacity), VpdKind::Number},
        {"Design Voltage(mV)", VPD_AT(C, designVoltage), VpdKind::Number},
        {"Critical Temperature(C)", VPD_AT(C, criticalTemperature), VpdKind::Signed},
        {"Max Temperature(C)", VPD_AT(C, maxTemperature), VpdKind::Signed},
        {"Device Name", VPD_AT(C, deviceName), VpdKind::Text},
        {"Module Version", VPD_AT(C, moduleVersion), VpdKind::Text},
    };
    renderVpd(vpd, mask, kRows, out);
}

void renderBatteryVpd(const uint8_t* vpd, const uint8_t* mask, json::Object& out)
{
    using B = KV8_EPACK_VPD_BATTERY;
    // Manufacturing Data names just the length member, so the width in its row does not cover the
    // data. Its kind makes the mask test and the formatting reach on to the bytes after the
    // length, which must follow it directly in the record: 02 AB 0C gives "AB 0C".
    static const VpdRow kRows[] = {
        {"Manufacturer", VPD_AT(B, manufacturer), VpdKind::Text},
        {"Date of Manufacture", VPD_AT(B, manufactureDate), VpdKind::Date},
        {"Device Chemistry", VPD_AT(B, chemistry), VpdKind::Text},
        {"Design Capacity(mF)", VPD_AT(B, designCapacity), VpdKind::Number},
        {"Design Voltage(mV)", VPD_AT(B, designVoltage), VpdKind::Number},
        {"Specification Info", VPD_AT(B, specInfo), VpdKind::Number},
        {"Serial Number", VPD_AT(B, serialNumber), VpdKind::Number},
        {"Pack Stat Configuration", VPD_AT(B, packStatConfiguration), VpdKind::Hex},
        {"Device Name", VPD_AT(B, deviceName), VpdKind::Text},
        {"Manufacturing Data", VPD_AT(B, manufacturingDataLength), VpdKind::ManufacturingData},
        {"Transparent Learns", VPD_AT(B, transparentLearns), VpdKind::YesNo},
        {"Module Version", VPD_AT(B, moduleVersion), VpdKind::Text},
        {"App Data", VPD_AT(B, appData), VpdKind::Number},
    };
    renderVpd(vpd, mask, kRows, out);
}

#undef VPD_AT

// The same six keys are written on each call, so rows of several personalities share their
// columns.
void formPersonalityObject(uint8_t id, const std::string& name, bool isCurrent, bool isRequested, bool isMutable,
                           bool isMutableWithForce, json::Object& row)
{
    row["ID"] = json::Number(id);
    row["Name"] = json::String(name);
    row["IsCurrent"] = json::String(isCurrent ? "Yes" : "No");
    row["IsRequested"] = json::String(isRequested ? "Yes" : "No");
    row["IsMutable"] = json::String(isMutable ? "Yes" : "No");
    row["IsMutableWithForce"] = json::String(isMutableWithForce ? "Yes" : "No");
}

// The scale rises with health, 0 being the worst. A code above 2, such as 255, reads Unknown.
const char* healthText(uint8_t level)
{
    switch (level) {
    case 2: return "Optimal";
    case 1: return "Need Attention";
    case 0: return "Critical";
    default: return "Unknown";
    }
}

}  // namespace featurerows
