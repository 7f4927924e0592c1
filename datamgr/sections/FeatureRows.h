// Result formatters of the controller feature groups (energy pack,
// personality, summary row): pure functions of the firmware records the data
// manager has loaded. They read nothing themselves and send no command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "output/json/Json.h"
#include "storagelib/abi/Kv8CtrlRecords.h"
#include "storagelib/abi/Kv8Structs.h"

namespace featurerows {

// ---- energy pack ----

// Fields of the energy-pack records, at their places in KV8_EPACK_*.
namespace epack {
constexpr Kv8Field packType = kv8Num(offsetof(KV8_EPACK_STATUS, packType), 1);
constexpr Kv8Field packSubType = kv8Num(offsetof(KV8_EPACK_STATUS, packSubType), 1);
constexpr Kv8Field manualLearn = kv8Bit(offsetof(KV8_EPACK_STATUS, learnCapabilities), 0);
constexpr Kv8Field scheduledLearn = kv8Bit(offsetof(KV8_EPACK_STATUS, learnCapabilities), 1);
constexpr Kv8Field voltage = kv8Num(offsetof(KV8_EPACK_STATUS, voltage), 2);
constexpr Kv8Field temperature = kv8Num(offsetof(KV8_EPACK_STATUS, temperature), 2);
constexpr Kv8Field conditions = kv8Num(offsetof(KV8_EPACK_STATUS, statusConditions), 4);
constexpr Kv8Field errorMask = kv8Num(offsetof(KV8_EPACK_STATUS, errorMask), 4);
constexpr Kv8Field warningMask = kv8Num(offsetof(KV8_EPACK_STATUS, warningMask), 4);
// Detailed status (values and populated mask).
constexpr Kv8Field detailedSubType = kv8Num(offsetof(KV8_EPACK_DETAILED_STATUS, packSubType), 1);
// Properties (current, populated, modifiable).
constexpr Kv8Field bbuMode = kv8Num(offsetof(KV8_EPACK_PROPERTIES, bbuMode), 1);
constexpr Kv8Field autoLearnMode = kv8Num(offsetof(KV8_EPACK_PROPERTIES, autoLearnMode), 1);
constexpr Kv8Field learnDelay = kv8Num(offsetof(KV8_EPACK_PROPERTIES, learnDelayHours), 1);
constexpr Kv8Field executionFrequency = kv8Num(offsetof(KV8_EPACK_PROPERTIES, executionFrequency), 2);
constexpr Kv8Field nextLearnTime = kv8Num(offsetof(KV8_EPACK_PROPERTIES, nextLearnTimeMs), 8);
constexpr Kv8Field lastLearnTime = kv8Num(offsetof(KV8_EPACK_PROPERTIES, lastLearnTimeMs), 8);
}  // namespace epack

// The pack's state from its status record: error when (conditions AND error
// mask) is not zero, else warning when (conditions AND warning mask) is not.
enum class EPackState { Optimal, Warning, Error };
EPackState ePackState(const uint8_t* status);

// The condition texts of bits 0 to 18 (catalogue messages 0x1030 + bit),
// joined by commas without blanks; "Optimal" when none is set.
std::string ePackStatusText(uint32_t conditions);

// The short status object ("Type", "SubType", "Voltage(mV)",
// "Temperature(C)", "Status").
void renderEPackStatus(const uint8_t* status, json::Object& row);

// The battery detailed status rows, each only when its mask field is set.
void renderBatteryDetails(const uint8_t* detailed, const uint8_t* detailedMask, json::Object& row);

// The learn capabilities ("Manual Learn", "Schedule Learn").
void renderEPackCapabilities(const uint8_t* status, json::Object& out);

// The battery properties, each only when populated; learn times in local
// time (or milliseconds after boot).
void renderEPackProperties(const uint8_t* current, const uint8_t* populated, json::Object& out);

// A millisecond firmware time stamp: local time "yyyy/mm/dd hh:mm:ss" when
// it counts from 1970 (above 946079999999), else "0x%llx" after boot. The
// key is prefix + "(LocalTime yyyy/mm/dd hh:mm:sec)" or prefix +
// "(Milliseconds after boot)".
void addMillisecondTime(json::Object& out, const std::string& prefix, uint64_t ms);

// When the rows of one table give a time stamp in both forms (one key for
// a time from 1970, another for one from boot), every row gets both
// columns in that order, "-" in the one it has no value for; a table of one
// form is left as it is.
void alignTimeColumns(json::Array& rows, const std::string& wallKey, const std::string& bootKey);

// The text of such a time stamp: the local time ("Unknown" when it cannot be
// converted) or the "0x%llx" count after boot, which bootRelative tells.
std::string millisecondTimeText(uint64_t ms, bool& bootRelative);
// The broken-down local time of a time stamp that counts from 1970; null
// for one that counts from boot, or when the conversion gives nothing.
const struct tm* millisecondLocalTime(uint64_t ms);

// A signed reading as a number that both writers print with its sign.
json::UnsignedNumber signedNumber(long long value);

// The energy pack's vital product data, supercap (pack type 1) or battery
// (2) layout: each row only when the populated mask marks its field.
void renderSupercapVpd(const uint8_t* vpd, const uint8_t* mask, json::Object& out);
void renderBatteryVpd(const uint8_t* vpd, const uint8_t* mask, json::Object& out);
// "yyyy/mm/dd" of a date word: day in bits 0-4, month 5-8, year code 9-15
// (2000 + y up to 79, 1900 + y up to 99, else 0).
std::string vpdDateText(uint16_t date);

// ---- personality ----

// One entry of the available-personality table.
void formPersonalityObject(uint8_t id, const std::string& name, bool isCurrent, bool isRequested, bool isMutable,
                           bool isMutableWithForce, json::Object& row);

// ---- summary row ----

// "Optimal", "Need Attention", "Critical" of a health level (2, 1, 0).
const char* healthText(uint8_t level);

}  // namespace featurerows
