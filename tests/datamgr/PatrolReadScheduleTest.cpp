// Patrol-read schedule rows from patrol-read property record fixtures.
#include <gtest/gtest.h>

#include "tests/datamgr/SectionFixtures.h"

using namespace dmtest;

namespace {

// Packs a schedule into two 40-byte buffers, one of values and one of per-byte populated marks,
// and checks the rows that renderNextSchdTask makes of them. The constructor fixes the offsets,
// render() runs the section code into a fresh object, and the tests compare the whole row list, so
// an extra row fails as surely as a missing one.
struct PrRecord {
    uint8_t current[40] = {};
    uint8_t populated[40] = {};

    PrRecord(uint8_t opMode, uint8_t unit, uint16_t freq, uint64_t nextExec)
    {
        current[12] = opMode;
        current[25] = unit;
        // Low byte first, so 168 is stored as A8 00 in bytes 26 and 27.
        current[26] = static_cast<uint8_t>(freq);
        current[27] = static_cast<uint8_t>(freq >> 8);
        std::memcpy(current + 16, &nextExec, sizeof(nextExec));
        // Multi-byte fields are marked at their first byte only; bytes 27 and 17 to 23 stay
        // unmarked, and the rows are still expected.
        populated[12] = populated[25] = populated[26] = populated[16] = 1;
    }
    Rows render() const
    {
        json::Object out;
        ctrlsections::renderNextSchdTask(current, populated, out);
        return rowsOf(out);
    }
};

}  // namespace

TEST(PatrolReadSchedule, FrequencyAndNextStart)
{
    struct Case {
        uint8_t opMode, unit;
        uint16_t freq;
        uint64_t nextExec;
        Rows expected;
    };
    // Unit 1 reads as Continuous only with frequency 0; with 3 it gives no row, and neither does
    // unit 16. A next start of 0 adds no row either.
    const Case cases[] = {
        {1, 1, 0, 0, {{"Patrol Read Execution Frequency", "S:Continuous"}}},
        {0, 4, 7, 0, {{"Patrol Read Execution Frequency(days)", "S:7"}}},
        {0, 2, 168, 0, {{"Patrol Read Execution Frequency(hours)", "S:168"}}},
        {0, 8, 1, 0, {{"Patrol Read Execution Frequency(weeks)", "S:1"}}},
        {1, 1, 3, 0, {}},
        {0, 16, 3, 0, {}},
        {0, 16, 3, 5000, {{"Next Patrol Read Start time(Milliseconds after boot)", "S:0x1388"}}},
        // Wall-clock start: minutes and seconds always show as 00 (TZ=UTC).
        {0, 16, 3, 1700000000123ull,
         {{"Next Patrol Read Start time(LocalTime yyyy/mm/dd hh:mm:sec)", "S:2023/11/14 22:00:00"}}},
    };
    for (const Case& c : cases) {
        PrRecord r(c.opMode, c.unit, c.freq, c.nextExec);
        EXPECT_EQ(r.render(), c.expected) << int(c.unit) << "/" << c.freq << "/" << c.nextExec;
    }

    // Frequency and start hold values that give rows above, so only the cleared marks can keep the
    // result empty.
    PrRecord unmarked(1, 1, 0, 5000);
    unmarked.populated[25] = 0;
    unmarked.populated[16] = 0;
    EXPECT_TRUE(unmarked.render().empty());
}
