// The foreign-configuration views and the free-space view under a failed
// read of a drive's information or of its logical units: every foreign
// drive keeps its row in its table (placed and numbered as the drive list
// gave it, "Unknown" for what was not read), every foreign group and the
// topology keep their rows, a size made from a drive whose block size is
// unknown reads "Unknown", and the view fails. A free-space total that may
// lack a group's extents reads "Unknown".
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nlohmann::json;

struct ForeignShown {
    int exitCode = -1;
    json data;     // "Response Data"
    json status;   // "Command Status"
};

ForeignShown showForeign(const json& faults, const std::string& edition, std::vector<std::string> args,
           const char* fixtureName = "foreign.json")
{
    json state = e2e::fixture(fixtureName);
    state["controllers"][0]["faults"] = faults;
    if (edition == "tovrise2")
        for (json& controller : state["controllers"])
            controller["identity"]["oemId"] = 2;
    e2e::System sys(state);
    args.push_back("j");
    const vttest::RunResult r = sys.run(edition, args);
    ForeignShown s;
    s.exitCode = r.exitCode;
    const json doc = e2e::parseDocument(r.out);
    if (doc.contains("Controllers") && !doc["Controllers"].empty()) {
        s.data = doc["Controllers"][0].value("Response Data", json::object());
        s.status = doc["Controllers"][0].value("Command Status", json());
    }
    return s;
}

std::vector<json> column(const json& rows, const char* name)
{
    std::vector<json> values;
    for (const json& row : rows)
        values.push_back(row.value(name, json()));
    return values;
}

const json kAllInfo = json::array({{{"dcmd", "0x02010000"}, {"errno", "EIO"}}});
const json kAllUnits = json::array({{{"dcmd", "0x02020000"}, {"fwStatus", 3}}});

struct ForeignCase {
    const char* name;
    const char* edition;
    bool all;          // show all (with the topology)
    json faults;
    bool infoUnread;   // the drives' information itself could not be read
};

class ForeignReadFault : public ::testing::TestWithParam<ForeignCase> {};

TEST_P(ForeignReadFault, EveryRowStaysAndWhatWasNotReadIsUnknown)
{
    const ForeignCase& c = GetParam();
    std::vector<std::string> args = {"/c0/fall", "show"};
    if (c.all)
        args.push_back("all");
    const ForeignShown clean = showForeign(json::array(), c.edition, args);
    ASSERT_EQ(clean.exitCode, 0);
    const ForeignShown s = showForeign(c.faults, c.edition, args);

    EXPECT_NE(s.exitCode, 0);
    EXPECT_EQ(s.status.value("Status", ""), "Failure");

    // The foreign groups: both rows, their sizes unknown (a member drive's
    // block size is).
    const json& groups = s.data["Foreign Configuration"];
    ASSERT_EQ(groups.size(), clean.data["Foreign Configuration"].size());
    for (const json& group : groups) {
        EXPECT_EQ(group["Size"], "Unknown");
        EXPECT_EQ(group["State"], "Frgn");
    }
    EXPECT_EQ(s.data[c.all ? "Total Foreign Drive Groups" : "Total foreign drive groups"], 2);

    // The drive tables: the same drives in the same order, counted.
    for (const char* table : {"Importable Drives", "Non Importable Drives"}) {
        SCOPED_TRACE(table);
        ASSERT_TRUE(s.data.contains(table));
        EXPECT_EQ(column(s.data[table], "PID"), column(clean.data[table], "PID"));
        EXPECT_EQ(column(s.data[table], "EID:Slt"), column(clean.data[table], "EID:Slt"));
        for (const json& row : s.data[table]) {
            EXPECT_EQ(row["Size"], "Unknown");
            EXPECT_EQ(row["DG"], c.infoUnread ? json("Unknown") : json("F"));
        }
    }
    EXPECT_EQ(s.data["Total Importable Foreign PDs"], 3);
    EXPECT_EQ(s.data["Total Non Importable Foreign PDs"], 2);
    // The locked drives: locked, their key id not known.
    for (const json& row : s.data["Non Importable Drives"]) {
        EXPECT_EQ(row["Locked"], "Yes");
        EXPECT_EQ(row["KeyId"], "Unknown");
    }

    if (c.all) {
        // The topology: every row, the foreign hot spare last, placed.
        const json& topology = s.data["Foreign Topology"];
        ASSERT_EQ(topology.size(), clean.data["Foreign Topology"].size());
        EXPECT_EQ(column(topology, "PID"), column(clean.data["Foreign Topology"], "PID"));
        EXPECT_EQ(topology.back()["EID:Slot"], "252:14");
        EXPECT_EQ(topology.back()["State"], "Frgn");
        EXPECT_EQ(topology.back()["Size"], "Unknown");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ForeignReadFault,
    ::testing::Values(ForeignCase{"ShowAllInfo", "marnexa2", true, kAllInfo, true},
                      ForeignCase{"ShowInfo", "marnexa2", false, kAllInfo, true},
                      ForeignCase{"ShowAllUnits", "marnexa2", true, kAllUnits, false},
                      ForeignCase{"ShowUnitsOem", "tovrise2", false, kAllUnits, false}),
    [](const ::testing::TestParamInfo<ForeignCase>& info) { return std::string(info.param.name); });

// The drive-group size of the foreign configuration is unknown as soon as
// one member's units cannot be read; the other group keeps its size.
TEST(ForeignReadFault, OneDriveUnitsUnreadLeavesOnlyItsGroupUnsized)
{
    const ForeignShown clean = showForeign(json::array(), "marnexa2", {"/c0/fall", "show", "all"});
    // The fourth unit read is the first member of the first foreign group.
    const ForeignShown s = showForeign(json::array({{{"dcmd", "0x02020000"}, {"errno", "EIO"}, {"once", true}, {"skip", 3}}}),
                         "marnexa2", {"/c0/fall", "show", "all"});
    EXPECT_NE(s.exitCode, 0);
    EXPECT_EQ(s.status.value("Status", ""), "Failure");
    ASSERT_EQ(s.data["Foreign Configuration"].size(), 2u);
    EXPECT_EQ(s.data["Foreign Configuration"][0]["Size"], "Unknown");
    EXPECT_EQ(s.data["Foreign Configuration"][1]["Size"], clean.data["Foreign Configuration"][1]["Size"]);
    EXPECT_EQ(s.data["Foreign Topology"].size(), clean.data["Foreign Topology"].size());
    EXPECT_EQ(s.data["Importable Drives"].size(), 3u);
}

// A drive group whose extents cannot be listed (a member's block size is
// unknown) adds no free-space row: the total, and the indexes after it, are
// not known, the view fails. The other group's row stays as it was.
TEST(FreeSpaceReadFault, TotalIsUnknownWhenAGroupsExtentsCannotBeListed)
{
    ForeignShown clean = showForeign(json::array(), "marnexa2", {"/c0", "show", "freespace"}, "raid.json");
    ASSERT_EQ(clean.exitCode, 0);
    clean.data = clean.data["Response Data"];
    ASSERT_EQ(clean.data["Total Slot Count"], 2);
    struct Case {
        int skip;      // unit reads let through before the one that fails
        size_t kept;   // the clean row that stays
        json id;       // its index
    } cases[] = {
        {0, 1, "Unknown"},   // the first group's drive: the second group's row follows a gap
        {2, 0, 1},           // the second group's drive: the first group's row keeps its index
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skip);
        ForeignShown s = showForeign(json::array({{{"dcmd", "0x02020000"}, {"errno", "EIO"}, {"once", true}, {"skip", c.skip}}}),
                       "marnexa2", {"/c0", "show", "freespace"}, "raid.json");
        s.data = s.data["Response Data"];
        EXPECT_NE(s.exitCode, 0);
        EXPECT_EQ(s.status.value("Status", ""), "Failure");
        EXPECT_EQ(s.data["Total Slot Count"], "Unknown");
        ASSERT_EQ(s.data["Free Space Details"].size(), 1u);
        json expected = clean.data["Free Space Details"][c.kept];
        expected["ID"] = c.id;
        EXPECT_EQ(s.data["Free Space Details"][0], expected);
    }
}

// When no group's extents can be listed (every drive's units fail), the view
// never says there is no free space: the total is Unknown, no table is
// shown, and the view fails with the read's status.
TEST(FreeSpaceReadFault, NoGroupListedIsNeverNoFreeSpace)
{
    for (const json& fault : {json{{"dcmd", "0x02020000"}, {"fwStatus", 7}},
                              json{{"dcmd", "0x02020000"}, {"errno", "EIO"}}}) {
        SCOPED_TRACE(fault.dump());
        ForeignShown s = showForeign(json::array({fault}), "marnexa2", {"/c0", "show", "freespace"}, "raid.json");
        EXPECT_EQ(s.exitCode, fault.contains("fwStatus") ? 7 : 5);
        EXPECT_EQ(s.status.value("Status", ""), "Failure");
        EXPECT_EQ(s.status.value("Description", "").find("No FreeSpace found"), std::string::npos)
            << s.status.dump();
        const json data = s.data.value("Response Data", json::object());
        EXPECT_EQ(data.value("Total Slot Count", json()), "Unknown") << data.dump();
        EXPECT_FALSE(data.contains("Free Space Details"));
    }
}

}  // namespace
