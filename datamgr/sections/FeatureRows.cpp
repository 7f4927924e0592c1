#include "datamgr/sections/FeatureRows.h"

#include <ctime>

#include "datamgr/CtrlDataManager.h"
#include "datamgr/sections/CtrlSections.h"
#include "output/Resource.h"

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

json::UnsignedNumber signedNumber(long long value)
{
    // Format 2 prints the value as a signed 64-bit number in both writers.
    return json::UnsignedNumber(static_cast<unsigned long long>(value), 2);
}

EPackState ePackState(const uint8_t* status)
{
    const uint64_t conditions = field(status, epack::conditions);
    if ((conditions & field(status, epack::errorMask)) != 0)
        return EPackState::Error;
    if ((conditions & field(status, epack::warningMask)) != 0)
        return EPackState::Warning;
    return EPackState::Optimal;
}

std::string ePackStatusText(uint32_t conditions)
{
    std::string text;
    for (unsigned bit = 0; bit < kConditionTexts; ++bit) {
        if ((conditions & (1u << bit)) == 0)
            continue;
        if (!text.empty())
            text += ",";
        text += Resource::getInstance()->getMessage(kFirstConditionMessage + static_cast<int>(bit));
    }
    return text.empty() ? "Optimal" : text;
}

void renderEPackStatus(const uint8_t* status, json::Object& row)
{
    if (const char* type = packTypeText(field(status, epack::packType)))
        row["Type"] = json::String(type);
    if (const char* subType = packSubTypeText(field(status, epack::packSubType)))
        row["SubType"] = json::String(subType);
    const uint64_t voltage = field(status, epack::voltage);
    if (voltage != kNotAvailable)
        row["Voltage(mV)"] = json::Number(static_cast<long>(voltage));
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

void renderEPackCapabilities(const uint8_t* status, json::Object& out)
{
    out["Manual Learn"] = json::String(field(status, epack::manualLearn) ? "Yes" : "Unsupported");
    out["Schedule Learn"] = json::String(field(status, epack::scheduledLearn) ? "Yes" : "Unsupported");
}

void addMillisecondTime(json::Object& out, const std::string& prefix, uint64_t ms)
{
    if (ms > kEpochTimeFloorMs) {
        const time_t seconds = static_cast<time_t>(ms / 1000);
        const struct tm* tm = CtrlDataManager::getLocalTime(&seconds);
        out[prefix + "(LocalTime yyyy/mm/dd hh:mm:sec)"] =
            json::String(tm ? format("%04d/%02d/%02d %02d:%02d:%02d", tm->tm_year + 1900, tm->tm_mon + 1,
                                     tm->tm_mday, tm->tm_hour, tm->tm_min, tm->tm_sec)
                            : std::string("Unknown"));
    } else {
        out[prefix + "(Milliseconds after boot)"] =
            json::String(format("0x%llx", static_cast<unsigned long long>(ms)));
    }
}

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
