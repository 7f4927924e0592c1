// The configuration, virtual-drive and foreign-configuration views under a
// firmware answer whose array header claims elements that did not arrive
// (a count, an element size): the view never walks past what arrived, never
// shows rows made of what was not sent, and fails with the read named; the
// failed row decodes the status as the library's own. A claim that a
// second read clears leaves the view as the clean run prints it.
#include "tests/e2e_vd/VdSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vdtest::Controller;
using vdtest::json;

json claimed(const std::string& fixture, const json& fault)
{
    return vdtest::fixtureWith(fixture, [&](json& ctrl) { ctrl["faults"] = json::array({fault}); });
}

json fault(const char* dcmd, int count, int element, bool once = false)
{
    json f = {{"dcmd", dcmd}, {"arrayCount", count}};
    if (element != 0)
        f["arrayElement"] = element;
    if (once)
        f["once"] = true;
    return f;
}

// The status block of a run with the two clock lines of "/c0 show" left out.
std::string withoutClocks(const std::string& out)
{
    std::string kept;
    for (size_t at = 0; at < out.size();) {
        size_t end = out.find('\n', at);
        end = end == std::string::npos ? out.size() : end + 1;
        const std::string line = out.substr(at, end - at);
        if (line.find("Time(LocalTime") == std::string::npos)
            kept += line;
        at = end;
    }
    return kept;
}

struct ClaimCase {
    const char* name;
    const char* fixture;
    json fault;
    const char* words;
    const char* description;   // the whole Description, or its start when it ends in ": "
    const char* rowErrType;    // the first Detailed Status row's (null: no row asserted)
};

void PrintTo(const ClaimCase& c, std::ostream* os) { *os << c.name; }

class ListClaims : public ::testing::TestWithParam<ClaimCase> {};

TEST_P(ListClaims, TheViewFailsNamingTheReadAndItsRowDecodesTheStatus)
{
    const ClaimCase& c = GetParam();
    Controller ctrl(claimed(c.fixture, c.fault));
    const vdtest::Run r = ctrl.run(c.words);
    EXPECT_EQ(r.exitCode, 9) << r.out;
    EXPECT_EQ(r.status["Status"], "Failure");
    const std::string description = r.status.value("Description", "");
    const std::string expected = c.description;
    if (expected.size() > 2 && expected.compare(expected.size() - 2, 2, ": ") == 0)
        EXPECT_EQ(description.rfind(expected, 0), 0u) << description;
    else
        EXPECT_EQ(description, expected);
    if (c.rowErrType) {
        // The row of the read found wherever the view puts its failed rows.
        json row = r.rows().empty() ? json() : r.rows()[0];
        const json response = r.response();
        if (row.is_null())
            for (const auto& item : response.items())
                if (item.key().find("Status") != std::string::npos && item.value().is_array() &&
                    !item.value().empty())
                    row = item.value()[0];
        ASSERT_TRUE(row.is_object()) << r.out;
        EXPECT_EQ(row["ErrType"], c.rowErrType) << r.out;
        EXPECT_EQ(row["ErrCd"], 0x10000009);
        // The row names the read as the description does.
        EXPECT_EQ(row["ErrMsg"].get<std::string>().rfind("Could not read ", 0), 0u) << row;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Reads, ListClaims,
    ::testing::Values(
        // The erase types are read from what arrived, never "Simple, Simple".
        ClaimCase{"EraseInfo", "raid.json", fault("0x03100100", 2, 4096), "/c0/v0 show all",
                  "Could not read the virtual drive's erase information (0x03100100): its answer claims 3 elements "
                  "of 4096 bytes, but 56 bytes arrived.",
                  nullptr},
        ClaimCase{"EraseInfoElement", "raid.json", fault("0x03100100", 2, 15), "/c0/v0 show all",
                  "Could not read the virtual drive's erase information (0x03100100): its answer's elements of 15 "
                  "bytes are smaller than a record.",
                  nullptr},
        ClaimCase{"LdInfoSpans", "raid.json", fault("0x03020000", 2, 4096), "/c0/v0 show all",
                  "Could not read the virtual drive information (0x03020000): its answer claims 1 element of 4096 "
                  "bytes, but 16 bytes arrived.",
                  "Library"},
        // An LD progress list that places no operation of the two it claims.
        ClaimCase{"LdProgress", "raid.json", fault("0x03080100", 2, 4096), "/c0 show",
                  "Could not read the virtual drive's operation progress (0x03080100): its answer claims 2 "
                  "elements but placed 0.",
                  nullptr},
        ClaimCase{"ConfigurationCount", "raid.json", fault("0x04010000", 65535, 0), "/c0/vall show",
                  "Failed to retrieve configuration.", "Library"},
        ClaimCase{"ConfigurationElement", "raid.json", fault("0x04010000", 2, 1), "/c0/vall show all",
                  "Failed to retrieve configuration.", "Library"},
        ClaimCase{"BadBlockTables", "raid.json", fault("0x030E0300", 2, 4096), "/c0/vall show bbmt",
                  "Could not read the bad block tables (0x030E0300): its answer claims 3 elements of 4096 bytes, but "
                  "104 bytes arrived.",
                  "Library"},
        ClaimCase{"ForeignScan", "foreign.json", fault("0x04090100", 2, 4096), "/c0/fall show",
                  "Operation on foreign configuration failed", "Library"},
        ClaimCase{"ForeignScanElement", "foreign.json", fault("0x04090100", 2, 3), "/c0/fall show",
                  "Operation on foreign configuration failed", "Library"},
        ClaimCase{"ForeignScanPreview", "foreign.json", fault("0x04090100", 65535, 65535), "/c0/fall import preview",
                  "Operation on foreign configuration failed", "Library"},
        ClaimCase{"ForeignConfiguration", "foreign.json", fault("0x04090200", 2, 4096), "/c0/fall show all",
                  "Operation on foreign configuration failed", "Library"}),
    [](const ::testing::TestParamInfo<ClaimCase>& i) { return std::string(i.param.name); });

// A claim the second read of the two-call rule clears: the view is the clean
// one, as is its exit.
TEST(ListClaimsOnce, AClaimTheSecondReadClearsLeavesTheCleanView)
{
    const Controller clean(vdtest::raidWith());
    const vdtest::Run expected = clean.run("/c0 show", false);
    ASSERT_EQ(expected.exitCode, 0) << expected.out;
    for (const char* dcmd : {"0x03080100", "0x04010000"}) {
        SCOPED_TRACE(dcmd);
        const Controller ctrl(claimed("raid.json", fault(dcmd, 200, 0, true)));
        const vdtest::Run r = ctrl.run("/c0 show", false);
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_EQ(withoutClocks(r.out), withoutClocks(expected.out));
    }
}

// The failed read of a list outside this area decodes its status the same
// way: a profile chain that does not fit what arrived.
TEST(ListClaimsRow, AFailedReadsRowTellsTheLibrarysStatus)
{
    const Controller ctrl(vdtest::fixtureWith("functions.json", [](json& c) { c["functionProfiles"][0]["size"] = 63; }));
    const vdtest::Run r = ctrl.run("/c0 show functionprofile");
    EXPECT_EQ(r.exitCode, 9) << r.out;
    ASSERT_EQ(r.rows().size(), 1u) << r.out;
    EXPECT_EQ(r.rows()[0],
              json({{"Prop", "Function Profile Info"}, {"Status", "Failed"}, {"ErrType", "Library"},
                    {"ErrCd", 0x10000009},
                    {"ErrMsg", "Could not read the controller function profiles (0x06040100): a profile of its answer "
                               "reaches past what arrived."}}));
}

}  // namespace
