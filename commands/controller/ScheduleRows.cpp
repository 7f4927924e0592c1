/*
 * Turns schedule results into JSON rows and display text, and checks or translates the values a
 * user types. The functions keep no state: each works from its arguments alone, and the row
 * fillers write into an object the caller owns. Unit codes tie several of them together, since the
 * code got from an option key is also the one that names a unit in a row.
 */
#include "commands/controller/ScheduleRows.h"

#include <cstdio>

#include "cmdline/TokenIds.h"

namespace schedule {

void fillRow(const RowStyle& style, int status, const std::string& name, const std::string& text, json::Object& row,
             const std::string& errorType)
{
    row[style.key] = json::String(name);
    // A zero status ends the row here, so errorType is ignored on success; on failure the same
    // text argument becomes "ErrMsg" instead of "Value".
    if (status == 0) {
        row["Value"] = json::String(text);
        return;
    }
    if (style.failureHasValue)
        row["Value"] = json::String("-");
    row["Status"] = json::String("Failed");
    row["ErrType"] = json::String(errorType.empty() ? std::string("-") : errorType);
    row["ErrCd"] = json::Number(status, 1);
    row["ErrMsg"] = json::String(text);
}

void fillNumberRow(const RowStyle& style, const std::string& name, long value, json::Object& row)
{
    row[style.key] = json::String(name);
    row["Value"] = json::Number(value);
}

std::string unitsText(uint8_t units)
{
    std::string text;
    const std::pair<uint8_t, const char*> names[] = {{2, "Hours"}, {4, "Days"}, {8, "Weeks"}};
    for (const auto& n : names) {
        // Bits other than 2, 4 and 8 are ignored: 6 gives "Hours, Days", while 1 gives "None".
        if (!(units & n.first))
            continue;
        if (!text.empty())
            text += ", ";
        text += n.second;
    }
    return text.empty() ? "None" : text;
}

const char* unitName(uint8_t unit)
{
    switch (unit) {
    case 2: return "hours";
    case 4: return "days";
    case 8: return "weeks";
    default: return nullptr;
    }
}

std::string idListText(ArrayList<unsigned short>& ids)
{
    std::string text;
    for (int i = 0; i < ids.getCount(); ++i) {
        if (i)
            text += ",";
        text += std::to_string(ids.getAt(i));
    }
    return text.empty() ? "None" : text;
}

bool validStartTime(long long year, long long month, long long day, long long hour)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year <= 1999 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23)
        return false;
    // February is settled here, so its 28 in the table is never read. The year 2000 passes with
    // day 29 because it divides by 400.
    if (month == 2)
        return day < 29 || (day == 29 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0));
    // The month was checked above, which keeps this index between 0 and 11.
    return day <= days[month - 1];
}

std::string startTimeText(long long year, long long month, long long day, long long hour)
{
    char text[64];
    std::snprintf(text, sizeof text, "%04lld/%02lld/%02lld %02lld:00:00", year, month, day, hour);
    return text;
}

uint8_t unitOfKey(unsigned short key)
{
    switch (key) {
    case TOKEN_HOURS: return 2;
    case TOKEN_DAYS: return 4;
    case TOKEN_WEEKS: return 8;
    default: return 0;
    }
}

}  // namespace schedule
