// The patrol-read schedule rows from the patrol-read property record.
#include "datamgr/sections/CtrlSections.h"

#include <cstring>
#include <ctime>

namespace ctrlsections {

namespace {

// Turns one raw patrol-read record into a frequency row and a next-start row in the caller's JSON
// object. The populated buffer is a mask laid out like the record and read at the same offsets,
// and a row is written only when the fields behind it are marked. Neither buffer comes with a
// length, so the caller must supply at least 28 bytes of each.
constexpr uint64_t kWallClockThresholdMs = 946079999999ull;

bool marked(const uint8_t* mask, size_t offset, size_t width)
{
    for (size_t i = 0; i < width; ++i)
        if (mask[offset + i])
            return true;
    return false;
}

}  // namespace

void renderNextSchdTask(const uint8_t* current, const uint8_t* populated, json::Object& out,
                        struct tm* (*toLocal)(const time_t*))
{
    const uint8_t opMode = current[12];
    uint64_t nextExec = 0;
    std::memcpy(&nextExec, current + 16, sizeof(nextExec));
    const uint8_t unit = current[25];
    // The low byte comes first: bytes 0xA8 0x00 give 168, and 0x02 0x01 give 258.
    const uint16_t execFreq = static_cast<uint16_t>(current[26] | (current[27] << 8));

    if (marked(populated, 26, 2) && marked(populated, 25, 1) && marked(populated, 12, 1)) {
        if (unit == 1 && opMode == 1 && execFreq == 0) {
            out["Patrol Read Execution Frequency"] = json::String("Continuous");
        } else {
            // Units outside 2, 4 and 8 get no row. That includes unit 1 whenever the mode is not 1
            // or the frequency is not 0.
            const char* row = unit == 2   ? "Patrol Read Execution Frequency(hours)"
                              : unit == 4 ? "Patrol Read Execution Frequency(days)"
                              : unit == 8 ? "Patrol Read Execution Frequency(weeks)"
                                          : nullptr;
            if (row)
                out[row] = json::String(format("%d", execFreq));
        }
    }
    if (marked(populated, 16, 8) && nextExec != 0) {
        // The threshold itself still counts as time since boot. 946080000000 is the first value
        // shown as a date, converted from 946080000 seconds.
        if (nextExec <= kWallClockThresholdMs) {
            out["Next Patrol Read Start time(Milliseconds after boot)"] =
                json::String(format("0x%llx", static_cast<unsigned long long>(nextExec)));
        } else {
            const time_t t = static_cast<time_t>(nextExec / 1000);
            const struct tm* tm = toLocal ? toLocal(&t) : localtime(&t);
            out["Next Patrol Read Start time(LocalTime yyyy/mm/dd hh:mm:sec)"] = json::String(
                tm ? format("%04d/%02d/%02d %02d:00:00", tm->tm_year + 1900, tm->tm_mon + 1, tm->tm_mday, tm->tm_hour)
                   : std::string("Unknown"));
        }
    }
}

}  // namespace ctrlsections
