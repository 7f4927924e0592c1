// "/cx/ex/sx add hotspare [DGs=...] [enclaffinity]" and "delete hotspare":
// global and dedicated spares made and removed, the checks that stop the
// command before any drive is touched, and the firmware's refusals.
#include "tests/drive_cmds/DriveTestSupport.h"

#include <gtest/gtest.h>

namespace {

using drivetest::Rig;
using drivetest::details;
using nlohmann::json;

// The spare entries of the emulated configuration, by drive id.
std::map<int, json> spares(const Rig& rig)
{
    json state = rig.state();
    std::map<int, json> out;
    for (const json& s : drivetest::firstController(state)["spares"])
        out[s["drive"].get<int>()] = s;
    return out;
}

// The fixture with drive 54 (slot 14) a plain unconfigured drive.
json plainState()
{
    json state = e2e::fixture("drives.json");
    for (json& d : drivetest::firstController(state)["drives"])
        if (d["id"] == 54)
            d.erase("stateModifier");
    return state;
}

std::string shownState(const Rig& rig, const std::string& drive)
{
    json doc = rig.doc("/c0/" + drive + " show");
    return doc["Response Data"]["Drive Information"][0]["State"];
}

TEST(HotSpare, GlobalSparesAreAddedAndRemoved)
{
    Rig rig(plainState());
    int rc = -1;
    json doc = rig.doc("/c0/e252/s2,14 add hotspare", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(doc["Command Status"]["Description"], "Add Hot Spare Succeeded.");
    EXPECT_EQ(shownState(rig, "e252/s2"), "GHS");
    EXPECT_EQ(shownState(rig, "e252/s14"), "GHS");
    EXPECT_EQ(spares(rig)[42]["type"], "global");

    doc = rig.doc("/c0/e252/s2,14 delete hotspare", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(doc["Command Status"]["Description"], "Delete Hot Spare Succeeded.");
    EXPECT_EQ(shownState(rig, "e252/s2"), "UConf");
    EXPECT_EQ(spares(rig).count(42), 0u);
}

TEST(HotSpare, DedicatedSparesServeTheListedDriveGroups)
{
    Rig rig(plainState());
    int rc = -1;
    // A range written backwards lists both groups.
    rig.doc("/c0/e252/s14 add hotspare dgs=1-0", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(shownState(rig, "e252/s14"), "DHS");
    EXPECT_EQ(spares(rig)[54]["driveGroups"], json::array({0, 1}));

    json doc = rig.doc("/c0/e252/s14 delete hotspare", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(shownState(rig, "e252/s14"), "UConf");
}

TEST(HotSpare, ChecksThatStopTheCommandBeforeAnyDrive)
{
    json state = plainState();
    drivetest::firstController(state)["staticInfo"]["supportLimitedDedicatedHsps"] = true;
    drivetest::firstController(state)["staticInfo"]["supportEnclosureAffinity"] = false;
    Rig rig(state);
    const struct {
        const char* line;
        const char* description;
    } cases[] = {
        {"/c0/e252/s14 add hotspare dgs=2", "Drive Group 2 not found."},
        {"/c0/e252/s14 add hotspare dgs=0,1",
         "Hot Spare can be dedicated to one or more arrays, as long as all the VDs mapped to these arrays are same."},
        {"/c0/e252/s14 add hotspare dgs=1 enclaffinity", "Controller does not support enclosure affinity"},
        {"/c0/e252/s14 add hotspare enclaffinity", "Controller does not support enclosure affinity"},
    };
    for (const auto& c : cases) {
        int rc = -1;
        json doc = rig.doc(c.line, &rc);
        EXPECT_EQ(rc, 255) << c.line;
        EXPECT_EQ(doc["Command Status"]["Description"], c.description) << c.line;
    }
    EXPECT_EQ(rig.drive(54)["state"], "UGood");
    // One drive group is fine on a limited controller.
    int rc = -1;
    rig.doc("/c0/e252/s14 add hotspare dgs=1", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(spares(rig)[54]["driveGroups"], json::array({1}));
}

TEST(HotSpare, NoDriveGroupAtAll)
{
    json state = e2e::fixture("drives.json");
    json& c = drivetest::firstController(state);
    c["driveGroups"] = json::array();
    c["virtualDrives"] = json::array();
    c["spares"] = json::array();
    for (json& d : c["drives"])
        if (d.contains("driveGroup")) {
            d.erase("driveGroup");
            d["state"] = "UGood";
        }
    Rig rig(state);
    int rc = -1;
    json doc = rig.doc("/c0/e252/s14 add hotspare dgs=0", &rc);
    EXPECT_EQ(rc, 255);
    EXPECT_EQ(doc["Command Status"]["Description"], "No Drive Group found.");
}

TEST(HotSpare, AFailedConfigurationReadStopsTheCommandBeforeAnyDrive)
{
    // The configuration cannot be read to find the listed drive groups: its
    // status is shown in a "Hotspare" row, the command exits with it, and
    // the drive is left as it was.
    json state = plainState();
    drivetest::firstController(state)["faults"] =
        json::array({{{"dcmd", "0x04010000"}, {"fwStatus", 3}, {"extStatus", "0x35"}, {"once", true}}});
    Rig rig(state);
    int rc = -1;
    json doc = rig.doc("/c0/e252/s14 add hotspare dgs=0", &rc);
    EXPECT_EQ(rc, 3);
    EXPECT_EQ(doc["Command Status"]["Status"], "Failure");
    ASSERT_EQ(details(doc).size(), 1u) << doc;
    EXPECT_EQ(details(doc)[0]["Prop"], "Hotspare");
    EXPECT_EQ(details(doc)[0]["Status"], "Failed");
    EXPECT_EQ(details(doc)[0]["ErrCd"], 3);
    EXPECT_EQ(shownState(rig, "e252/s14"), "UConf");
    EXPECT_EQ(spares(rig).count(54), 0u);
}

TEST(HotSpare, TheFirmwareRefusesSmallAndBusyDrives)
{
    Rig rig("drives.json");
    int rc = -1;
    // An 894 GiB drive cannot stand in for the 7 TiB members of group 0.
    json doc = rig.doc("/c0/e252/s2 add hotspare dgs=0", &rc);
    EXPECT_EQ(rc, 10);
    ASSERT_EQ(details(doc).size(), 1u);
    EXPECT_EQ(details(doc)[0]["ErrMsg"], "The requested operation is not possible because the PD size is small.");
    EXPECT_EQ(rig.drive(42)["state"], "UGood");

    // A configured drive cannot be a spare; a present and an absent drive.
    doc = rig.doc("/c0/e252/s0,14,99 add hotspare", &rc);
    EXPECT_EQ(rc, 9);
    json rows = details(doc);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]["ErrMsg"], "Drive not found");
    EXPECT_EQ(rows[1]["EID:Slt"], "252:0");
    EXPECT_EQ(rows[1]["Status"], "Failed");
    EXPECT_EQ(rows[2]["EID:Slt"], "252:14");
    EXPECT_EQ(rows[2]["Status"], "Success");
    EXPECT_EQ(rig.drive(54)["state"], "GHS");
    EXPECT_EQ(rig.drive(40)["state"], "Onln");

    // Delete of a drive that is no spare: the firmware's answer in its row.
    doc = rig.doc("/c0/e252/s3 delete hotspare", &rc);
    EXPECT_EQ(rc, 9);
    EXPECT_EQ(details(doc)[0]["ErrMsg"], "The requested operation is not possible because the PD is in the wrong state.");
}

}  // namespace
