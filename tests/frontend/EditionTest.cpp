/*
 * Checks which OEM ids a record lets through and which names the program gives itself. Records
 * built in memory by makeRecord() go to acceptsOemIn(), while the last test asks the functions
 * that take no record and so depend on the one the test program runs with.
 */
#include "base/Edition.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

namespace {

// Takes at most 24 ids, the size of the list, and does not check this. Unused entries stay blanks
// (32), which would read as ids, so a shorter list needs its end mark.
OemListRecord makeRecord(std::uint8_t mode, std::initializer_list<int> ids, bool terminated = true)
{
    OemListRecord record;
    std::memset(&record, ' ', sizeof record);
    std::memset(record.head, 'a', sizeof record.head);
    std::memset(record.tail, 'a', sizeof record.tail);
    record.mode = mode;
    int n = 0;
    for (int id : ids)
        record.ids[n++] = static_cast<std::uint8_t>(id);
    if (terminated && n < 24)
        record.ids[n] = OEM_LIST_END;
    record.end = 0;
    return record;
}

struct AcceptCase {
    std::uint8_t mode;
    std::initializer_list<int> ids;
    int oemId;
    bool accepted;
};

TEST(Edition, AcceptanceFollowsModeAndList)
{
    // Modes 2 and 7 accept listed ids only, mode 3 accepts all but those, and mode 1 ignores the
    // list.
    const AcceptCase cases[] = {
        {2, {2}, 1, false}, {2, {2}, 2, true},   {2, {2}, 0, false},  {2, {2}, 255, false},
        {3, {2}, 2, false}, {3, {2}, 1, true},   {3, {2}, 255, true}, {1, {}, 77, true},
        {2, {}, 2, false},  {3, {}, 2, true},    {7, {5}, 5, true},   {7, {5}, 6, false},
        // 255 ends the list, so it can never be listed.
        {2, {255, 255}, 255, false},
    };
    for (const AcceptCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " id " << c.oemId);
        EXPECT_EQ(acceptsOemIn(makeRecord(c.mode, c.ids), static_cast<std::uint8_t>(c.oemId)), c.accepted);
    }
}

// With 24 ids there is no room for an end mark, so the length alone must stop the search.
TEST(Edition, AFullListIsReadToItsEndAndNoFurther)
{
    OemListRecord record = makeRecord(2, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                          22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33},
                                      false);
    EXPECT_TRUE(acceptsOemIn(record, 33));
    // The byte after the list is the tail marker ('a' = 97): never an id.
    EXPECT_FALSE(acceptsOemIn(record, 'a'));
}

TEST(Edition, TestProgramRunsWithTheOemRecord)
{
    EXPECT_FALSE(acceptsOem(1));
    EXPECT_TRUE(acceptsOem(2));
    EXPECT_FALSE(isThirdEdition());
    EXPECT_STREQ(programName(1), "TovRise2");
    EXPECT_STREQ(programName(0), "tovrise2");
    EXPECT_STREQ(programName(2), "tovrise2");
}

}  // namespace
