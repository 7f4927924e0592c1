// "/cx spinup drives=...": one power-state command for the listed drives,
// the drives spun up and the ones that were not, absent drives, and the
// drive with the largest persistent id.
#include "tests/drive_cmds/DriveTestSupport.h"

#include <gtest/gtest.h>

namespace {

using drivetest::Rig;
using nlohmann::json;

json poweredDown(std::initializer_list<int> ids, json state = e2e::fixture("drives.json"))
{
    for (json& d : drivetest::firstController(state)["drives"])
        for (int id : ids)
            if (d["id"] == id)
                d["powerState"] = "PowerSave";
    return state;
}

std::string powerColumn(const Rig& rig, const std::string& drive)
{
    json doc = rig.doc("/c0/" + drive + " show");
    return doc["Response Data"]["Drive Information"][0]["Sp"];
}

TEST(SpinUp, ListedDrivesSpinUpAndStayUp)
{
    Rig rig(poweredDown({42, 43, 49}));
    EXPECT_EQ(powerColumn(rig, "e252/s2"), "D");
    int rc = -1;
    // A range written backwards, and a drive listed twice.
    json doc = rig.doc("/c0 spinup drives=252:3-2,9,252:2", &rc);
    EXPECT_EQ(rc, 0) << doc.dump();
    EXPECT_EQ(doc["Command Status"]["Description"], "None");
    EXPECT_EQ(doc["Response Data"]["Spin up Drives"],
              json::parse(R"([{"Operation":"Spin Up Drive","Value":"252:2, 252:3, 252:9"}])"));
    EXPECT_FALSE(doc["Response Data"].contains("Failed Drives"));
    for (const char* d : {"e252/s2", "e252/s3", "e252/s9"})
        EXPECT_EQ(powerColumn(rig, d), "U") << d;
}

TEST(SpinUp, DrivesTheFirmwareLeavesAloneAndAbsentDrives)
{
    Rig rig(poweredDown({42}));
    int rc = -1;
    // Drive 40 is an online member: the firmware does not change it.
    json doc = rig.doc("/c0 spinup drives=252:0,2", &rc);
    EXPECT_EQ(rc, 255);
    EXPECT_EQ(doc["Command Status"]["Description"], "Spinup operation failed on at least one of the PDS.");
    EXPECT_EQ(doc["Response Data"]["Spin up Drives"][0]["Value"], "252:2");
    EXPECT_EQ(doc["Response Data"]["Failed Drives"][0]["Value"], "252:0");

    doc = rig.doc("/c0 spinup drives=252:2,77", &rc);
    EXPECT_EQ(rc, 255);
    const json& rows = doc["Response Data"]["Detailed Status"];
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["EID:Slt"], "/c0/e252/s77");
    EXPECT_EQ(rows[0]["ErrMsg"], "Failed to access PD");
}

TEST(SpinUp, TheDriveWithTheLargestIdFitsTheMap)
{
    // The maximum persistent id is 64: a multiple of 32, and drive 64 exists.
    json state = poweredDown({42});
    json& c = drivetest::firstController(state);
    c["staticInfo"]["maxPersistentId"] = 64;
    for (json& d : c["drives"])
        if (d["id"] == 42)
            d["id"] = 64;
    Rig rig(state);
    int rc = -1;
    json doc = rig.doc("/c0 spinup drives=252:2", &rc);
    EXPECT_EQ(rc, 0) << doc.dump();
    EXPECT_EQ(doc["Response Data"]["Spin up Drives"][0]["Value"], "252:2");
    EXPECT_EQ(rig.drive(64)["powerState"], "On");
}

TEST(SpinUp, NeedsManualPowerStateSupport)
{
    json state = poweredDown({42});
    drivetest::firstController(state)["staticInfo"]["supportPowerStateChange"] = false;
    Rig rig(state);
    int rc = -1;
    json doc = rig.doc("/c0 spinup drives=252:2", &rc);
    EXPECT_EQ(rc, 255);
    EXPECT_EQ(doc["Command Status"]["Description"], "Manual Power state change is not supported.");
    EXPECT_EQ(rig.drive(42)["powerState"], "PowerSave");
}

}  // namespace

namespace {

// A drive whose persistent id lies past the maximum the controller reports
// still gets its bit: the map is sized for the largest id sent.
TEST(SpinUp, ADriveIdPastTheReportedMaximumWidensTheMap)
{
    json state = poweredDown({42});
    json& c = drivetest::firstController(state);
    c["staticInfo"]["maxPersistentId"] = 15;
    for (json& d : c["drives"])
        if (d["id"] == 42)
            d["id"] = 700;
    Rig rig(state);
    int rc = -1;
    json doc = rig.doc("/c0 spinup drives=252:2", &rc);
    EXPECT_EQ(rc, 0) << doc.dump();
    EXPECT_EQ(doc["Response Data"]["Spin up Drives"][0]["Value"], "252:2");
    EXPECT_EQ(rig.drive(700)["powerState"], "On");
}

}  // namespace
