// "/cx/vx show", "show all" and the progress forms of virtual drives.
#include "tests/e2e_vd/VdSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vdtest::Controller;
using vdtest::json;
using vdtest::raidWith;

const char kLegend[] =
    "Rec=Recovery|OfLn=OffLine|Pdgd=Partially Degraded|Dgrd=Degraded\n"
    "Optl=Optimal|RO=Read Only|RW=Read Write|CurrentCache-Current Cache Status\n"
    "R=Read Ahead Always|NR=No Read Ahead|WB=WriteBack|\n"
    "AWB=Always WriteBack|WT=WriteThrough|Access-Access Policy\n";

json column(const json& rows, const char* key)
{
    json out = json::array();
    for (const json& r : rows)
        out.push_back(r[key]);
    return out;
}

TEST(VdShow, AllVirtualDrivesInAscendingTargetIdWhateverTheCaseOfTheWord)
{
    // The configuration lists them 2, 0, 1.
    Controller c(raidWith([](json& ctrl) {
        json& v = ctrl["virtualDrives"];
        v = json::array({v[2], v[0], v[1]});
    }));
    for (const char* word : {"vall", "vALL", "VALL"}) {
        SCOPED_TRACE(word);
        vdtest::Run r = c.run(std::string("/c0/") + word + " show");
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.status["Status"], "Success");
        EXPECT_EQ(column(r.response()["Virtual Drives"], "DG/VD"), json({"0/0", "0/1", "1/2"}));
        EXPECT_EQ(r.response()["Virtual Drives"][1],
                  json({{"DG/VD", "0/1"}, {"TYPE", "RAID5"}, {"State", "Optl"}, {"Access", "RW"},
                        {"CurrentCache", "NR,WT"}, {"DefaultCache", "NR,WT"}, {"Size", "953.674 GiB"},
                        {"Name", "logs"}}));
    }
    // Text output carries the legend after the table.
    vdtest::Run text = c.run("/c0/vall show", false);
    EXPECT_NE(text.out.find(kLegend), std::string::npos) << text.out;
    EXPECT_LT(text.out.find("0/1   RAID5"), text.out.find(kLegend));
}

TEST(VdShow, UnknownNumberGetsARowAndFailsTheCommand)
{
    Controller c(raidWith());
    vdtest::Run r = c.run("/c0/v0,5 show");
    EXPECT_EQ(r.status["Status"], "Failure");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(r.rows(), json::parse(R"([
        {"VD": 0, "Status": "Success", "ErrType": "-", "ErrCd": "-", "ErrMsg": "-"},
        {"VD": 5, "Status": "Failed", "ErrType": "CLI", "ErrCd": 255, "ErrMsg": "Invalid VD number"}])"));
    EXPECT_EQ(column(r.response()["Virtual Drives"], "DG/VD"), json({"0/0"}));

    // Only unknown numbers: no table at all.
    vdtest::Run none = c.run("/c0/v7 show");
    EXPECT_NE(none.exitCode, 0);
    EXPECT_FALSE(none.doc.contains("Response Data"));
}

TEST(VdShow, NoVirtualDriveConfigured)
{
    Controller c(raidWith([](json& ctrl) {
        ctrl["virtualDrives"] = json::array();
        ctrl["driveGroups"] = json::array();
    }));
    vdtest::Run all = c.run("/c0/vall show");
    EXPECT_EQ(all.exitCode, 0);
    EXPECT_EQ(all.status["Status"], "Success");
    EXPECT_EQ(all.status["Description"], "No VDs have been configured.");
    EXPECT_FALSE(all.doc.contains("Response Data"));
    vdtest::Run one = c.run("/c0/v0 show all");
    EXPECT_EQ(one.status["Status"], "Failure");
    EXPECT_EQ(one.rows()[0]["ErrMsg"], "Invalid VD number");
}

TEST(VdShow, DetailGoesStraightIntoTextAndIntoAnArrayInJson)
{
    Controller c(raidWith());
    vdtest::Run text = c.run("/c0/v2 show all", false);
    EXPECT_EQ(text.exitCode, 0);
    for (const char* title : {"/c0/v2 :", "PDs for VD 2 :", "VD2 Properties :"})
        EXPECT_NE(text.out.find(title), std::string::npos) << title << "\n" << text.out;
    EXPECT_EQ(text.out.find("Virtual Drives :"), std::string::npos);

    vdtest::Run j = c.run("/c0/v0,2 show all");
    ASSERT_EQ(j.response()["Virtual Drives"].size(), 2u) << j.out;
    EXPECT_EQ(j.response()["Virtual Drives"][1]["VD Info"]["Name"], "boot");
}

TEST(VdShow, ProgressOfTheRequestedOperation)
{
    // Operations listed by the state file stand still between reads.
    Controller c(raidWith([](json& ctrl) {
        ctrl["virtualDrives"][0]["operations"] =
            json::array({{{"type", "cc"}, {"progress", 32768}, {"elapsedSeconds", 600}}});
        ctrl["virtualDrives"][1]["operations"] =
            json::array({{{"type", "init"}, {"progress", 65535}, {"elapsedSeconds", 60}}});
        ctrl["virtualDrives"][2]["operations"] =
            json::array({{{"type", "cc"}, {"progress", 655}, {"elapsedSeconds", 900}, {"suspended", true}}});
    }));
    vdtest::Run cc = c.run("/c0/vall show cc");
    EXPECT_EQ(cc.exitCode, 0);
    EXPECT_EQ(cc.response()["VD Operation Status"], json::parse(R"([
        {"VD": 0, "Operation": "CC", "Progress%": 50, "Status": "In Progress", "Estimated Time Left": "9 Minutes"},
        {"VD": 1, "Operation": "CC", "Progress%": "-", "Status": "Not in progress", "Estimated Time Left": "-"},
        {"VD": 2, "Operation": "CC", "Progress%": 0, "Status": "Suspended",
         "Estimated Time Left": "1 Days 0 Hours 45 Minutes"}])"));
    // "init" matches the firmware's initialisation, not its code 0.
    vdtest::Run init = c.run("/c0/v1,0 show init");
    EXPECT_EQ(init.response()["VD Operation Status"], json::parse(R"([
        {"VD": 1, "Operation": "INIT", "Progress%": 100, "Status": "Completed", "Estimated Time Left": "-"},
        {"VD": 0, "Operation": "INIT", "Progress%": "-", "Status": "Not in progress", "Estimated Time Left": "-"}])"));
}

TEST(VdShow, ExpansionProgressNeedsTheCapability)
{
    Controller c(raidWith([](json& ctrl) { ctrl["staticInfo"]["supportOce"] = 0; }));
    vdtest::Run r = c.run("/c0/v9 show oce");
    EXPECT_EQ(r.status["Description"], "Online Capacity Expansion is not supported.");
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_FALSE(r.status.contains("Detailed Status"));
}

}  // namespace
