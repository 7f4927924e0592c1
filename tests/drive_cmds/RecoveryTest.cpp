// "/cx show unusabledriveinfo" and "/cx/ex/sx start|stop recovery": the
// unusable drives with their recovery state, recovery started and stopped
// (proved by the next show), and the refusals.
#include "tests/drive_cmds/DriveTestSupport.h"

#include <gtest/gtest.h>

namespace {

using drivetest::Rig;
using drivetest::details;
using nlohmann::json;

// Drive 48 is the one unusable drive of the fixture, and the tests move it through start and stop
// while reading its state back with this helper, which runs the show command anew on each call and
// so reports the controller's state, not the reply of the last command. It takes the first record,
// so it suits states with a single unusable drive. The record is returned by value because the
// document it comes from ends with the call. A missing record comes back as null, which fails the
// caller's comparison.
json unusableRecord(const Rig& rig)
{
    json doc = rig.doc("/c0 show unusabledriveinfo");
    return doc["Response Data"]["Unusable Drives"]["Drive Information"][0];
}

TEST(DriveRecovery, ShowStartAndStop)
{
    Rig rig("drives.json");   // drive 48 (252:8) is unusable and recoverable
    int rc = -1;
    json doc = rig.doc("/c0 show unusabledriveinfo", &rc);
    EXPECT_EQ(rc, 0);
    // This show reports success with the description "None", unlike start and stop, which have
    // their own success texts.
    EXPECT_EQ(doc["Command Status"]["Description"], "None");
    EXPECT_EQ(doc["Response Data"]["Unusable Drives"]["Drive Information"],
              json::parse(R"([{"EID:Slt":"252:8","PID":48,"Recoverable":"Yes","Recovery in Progress":"No",
                               "Error Details":"Too many namespaces"}])"));
    vttest::RunResult t = rig.text("/c0 show unusabledriveinfo");
    EXPECT_NE(t.out.find("/c0/e252/s8 :"), std::string::npos) << t.out;

    // Without force nothing starts.
    doc = rig.doc("/c0/e252/s8 start recovery", &rc);
    EXPECT_EQ(rc, 255);
    EXPECT_EQ(doc["Command Status"]["Description"],
              "If you have any existing data on the PD, the data will be lost. Use 'force' option to confirm.");
    // The refusal text alone would not prove that nothing was sent; the fresh show does.
    EXPECT_EQ(unusableRecord(rig)["Recovery in Progress"], "No");

    doc = rig.doc("/c0/e252/s8 start recovery force", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(doc["Command Status"]["Description"], "Start PD Recovery Succeeded.");
    EXPECT_EQ(unusableRecord(rig)["Recovery in Progress"], "Yes");

    doc = rig.doc("/c0/e252/s8 stop recovery", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(doc["Command Status"]["Description"], "Stop PD Recovery Succeeded.");
    EXPECT_EQ(unusableRecord(rig)["Recovery in Progress"], "No");
}

TEST(DriveRecovery, DrivesThatNeedNoRecoveryAndDrivesThatAreNotThere)
{
    Rig rig("drives.json");
    int rc = -1;
    // One line mixes three outcomes: slot 0 needs no recovery, slot 8 can be recovered and slot 77
    // is empty. The command fails as a whole, yet slot 8 is started.
    json doc = rig.doc("/c0/e252/s0,8,77 start recovery force", &rc);
    EXPECT_EQ(rc, 255);
    json rows = details(doc);
    ASSERT_EQ(rows.size(), 3u) << doc.dump();
    // The drive that is not there is named too.
    EXPECT_EQ(rows[0]["EID:Slt"], "252:77");
    EXPECT_EQ(rows[0]["ErrMsg"], "Drive not found");
    EXPECT_EQ(rows[1]["ErrMsg"], "Recovery is not supported for the requested PD");
    EXPECT_EQ(rows[2]["Status"], "Success");

    // The first drive needs none, the second lacks force: its row stays.
    rig.doc("/c0/e252/s8 stop recovery", &rc);
    doc = rig.doc("/c0/e252/s0,8 start recovery", &rc);
    EXPECT_EQ(rc, 255);
    // Slot 8 gets no row of its own for the missing force, so only the row of slot 0 is counted.
    ASSERT_EQ(details(doc).size(), 1u);
    EXPECT_EQ(details(doc)[0]["EID:Slt"], "252:0");
}

TEST(DriveRecovery, ControllersWithoutUnusableDrivesOrRecovery)
{
    json state = e2e::fixture("drives.json");
    for (json& d : drivetest::firstController(state)["drives"])
        if (d["id"] == 48)
            d["state"] = "UGood";
    // With drive 48 changed to UGood the list of unusable drives is empty.
    Rig rig(state);
    // Slot 99 does not exist, yet the start exits with 0: the empty list is noticed before the
    // named drives are looked up. When an unusable drive exists, an absent slot is an error, as
    // with slot 77 above.
    for (const char* line : {"/c0 show unusabledriveinfo", "/c0/e252/s99 start recovery force"}) {
        int rc = -1;
        json doc = rig.doc(line, &rc);
        EXPECT_EQ(rc, 0) << line;
        EXPECT_EQ(doc["Command Status"]["Description"], "No Unusable PDs found") << line;
    }

    json other = e2e::fixture("drives.json");
    drivetest::firstController(other)["staticInfo"]["supportNvmeRecover"] = false;
    Rig noRecovery(other);
    int rc = -1;
    // Drive 48 is still unusable here and force is given, so the controller's lack of support is
    // the one reason left for the refusal.
    json doc = noRecovery.doc("/c0/e252/s8 start recovery force", &rc);
    EXPECT_EQ(rc, 255);
    EXPECT_EQ(doc["Command Status"]["Description"], "PD Recovery feature is not supported.");
    // The show is not subject to it.
    doc = noRecovery.doc("/c0 show unusabledriveinfo", &rc);
    EXPECT_EQ(rc, 0);
}

}  // namespace
