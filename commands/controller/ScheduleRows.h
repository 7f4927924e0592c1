// What the patrol-read and consistency-check schedule commands share: the
// property rows, the texts of units and id lists, and the check of a start
// time given as year, month, day and hour.
#pragma once

#include <cstdint>
#include <string>

#include "base/containers/ArrayList.h"
#include "output/json/Json.h"

namespace schedule {

// Rows {key: name, "Value": text or number}; failures {key: name,
// ["Value": "-",] "Status": "Failed", "ErrType", "ErrCd", "ErrMsg"}.
struct RowStyle {
    const char* key;           // "PR Property" or "CC Property"
    bool failureHasValue;      // the consistency-check rows carry "Value": "-"
};
void fillRow(const RowStyle& style, int status, const std::string& name, const std::string& text, json::Object& row,
             const std::string& errorType);
void fillNumberRow(const RowStyle& style, const std::string& name, long value, json::Object& row);

// "Hours, Days, Weeks" for the unit bits 2, 4 and 8 that are set; "None".
std::string unitsText(uint8_t units);
// "hours", "days", "weeks" for the unit codes 2, 4, 8; null for any other.
const char* unitName(uint8_t unit);
// The ids joined by "," ("None" when there are none).
std::string idListText(ArrayList<unsigned short>& ids);

// A start time given as four options (year, month, day, hour): the year
// after 1999, a month of the year, a day of that month (February 29 in
// leap years only: 2100 has none) and an hour of the day.
bool validStartTime(long long year, long long month, long long day, long long hour);
// "%04d/%02d/%02d %02d:00:00".
std::string startTimeText(long long year, long long month, long long day, long long hour);

// The unit code of an execution-frequency unit option (TOKEN_HOURS 2,
// TOKEN_DAYS 4, TOKEN_WEEKS 8), 0 for any other key.
uint8_t unitOfKey(unsigned short key);

}  // namespace schedule
