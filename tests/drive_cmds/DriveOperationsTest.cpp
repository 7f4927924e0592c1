// Background drive operations through their whole life: started, shown
// with progress, suspended, resumed and stopped, each step proved by the
// next show; and the refusals of stop, suspend and resume.
#include "tests/drive_cmds/DriveTestSupport.h"

#include <gtest/gtest.h>

namespace {

using drivetest::Rig;
using drivetest::details;
using nlohmann::json;

// Sends one show and returns its first row. A response without rows gives a null json, so a
// caller's check on a field fails instead of reading past an empty array. The show is not neutral:
// a running operation can move on with each read, so adding or removing a call here changes the
// percentage that later calls see.
json progressRow(const Rig& rig, const std::string& drive, const std::string& view)
{
    json doc = rig.doc("/c0/" + drive + " show " + view);
    const json& data = doc["Response Data"];
    return data.is_array() && !data.empty() ? data[0] : json();
}

// Runs one command, checks its exit code and hands back the description for the caller to compare.
// The check is an EXPECT, so a wrong code is reported with the command and the whole document, and
// the test goes on. A missing description throws, because a null json does not convert to a
// string.
std::string description(const Rig& rig, const std::string& line, int expectedRc = 0)
{
    int rc = -1;
    json doc = rig.doc(line, &rc);
    EXPECT_EQ(rc, expectedRc) << line << "\n" << doc.dump();
    return doc["Command Status"]["Description"];
}

// Drive 54 sits in slot 14, the target of the replace started below. The field is erased inside
// the loaded state, so this must run before a rig is built from it.
json stateWithPlainDrive54()
{
    json state = e2e::fixture("drives.json");
    for (json& d : drivetest::firstController(state)["drives"])
        if (d["id"] == 54)
            d.erase("stateModifier");
    return state;
}

TEST(DriveOperationLife, RebuildStartedSuspendedResumedAndStopped)
{
    Rig rig("drives.json");
    // The drive is taken offline before the rebuild starts, and this is the state it must be back
    // in once the rebuild is stopped.
    EXPECT_EQ(description(rig, "/c0/e252/s0 set offline"), "Set PD Offline Succeeded.");
    EXPECT_EQ(description(rig, "/c0/e252/s0 start rebuild"), "Start PD Rebuild Succeeded.");
    json row = progressRow(rig, "e252/s0", "rebuild");
    EXPECT_EQ(row["Status"], "In Progress");
    EXPECT_EQ(row["Progress%"], 0);
    // A row carries the value from before the read moves it: the first show gave 0, this one gives
    // 10.
    EXPECT_EQ(progressRow(rig, "e252/s0", "rebuild")["Progress%"], 10);

    EXPECT_EQ(description(rig, "/c0/e252/s0 suspend rebuild"), "Suspend PD Rebuild Operation Succeeded.");
    // The position at which the rebuild was suspended is read here and compared with a second
    // read, so no fixed number is needed.
    row = progressRow(rig, "e252/s0", "rebuild");
    EXPECT_EQ(row["Status"], "Suspended");
    // A suspended rebuild does not move.
    EXPECT_EQ(progressRow(rig, "e252/s0", "rebuild")["Progress%"], row["Progress%"]);
    // Suspending it again is refused by the firmware.
    EXPECT_EQ(description(rig, "/c0/e252/s0 suspend current", 28), "Suspend PD Current Operation Failed.");

    EXPECT_EQ(description(rig, "/c0/e252/s0 resume current"), "Resume PD Current Operation Succeeded.");
    EXPECT_EQ(progressRow(rig, "e252/s0", "rebuild")["Status"], "In Progress");
    // The rebuild already runs again, so a second resume is refused, with its own exit code and
    // not the 255 of a refused request.
    EXPECT_EQ(description(rig, "/c0/e252/s0 resume rebuild", 29), "Resume PD Rebuild Operation Failed.");

    EXPECT_EQ(description(rig, "/c0/e252/s0 stop rebuild"), "Stop PD Rebuild Succeeded.");
    EXPECT_EQ(progressRow(rig, "e252/s0", "rebuild")["Status"], "Not in progress");
    // Stopping does not finish the rebuild: the drive stays offline, while one that reaches 100 %
    // brings its drive online.
    EXPECT_EQ(rig.drive(40)["state"], "Offln");
    // Nothing left to stop.
    EXPECT_EQ(description(rig, "/c0/e252/s0 stop rebuild", 27), "Stop PD Rebuild Failed.");
}

TEST(DriveOperationLife, CopybackClearAndEraseAreControlledToo)
{
    Rig rig(stateWithPlainDrive54());
    // The command names the source, slot 0, but the operation belongs to the target, so every
    // later show, suspend, resume and stop addresses slot 14.
    EXPECT_EQ(description(rig, "/c0/e252/s0 start replacedrive target=252:14"), "Start Replace PD Succeeded.");
    EXPECT_EQ(progressRow(rig, "e252/s14", "replacedrive")["Status"], "In Progress");
    EXPECT_EQ(description(rig, "/c0/e252/s14 suspend replacedrive"), "Suspend Replace PD Operation Succeeded.");
    EXPECT_EQ(progressRow(rig, "e252/s14", "replacedrive")["Status"], "Suspended");
    EXPECT_EQ(description(rig, "/c0/e252/s14 resume replacedrive"), "Resume Replace PD Operation Succeeded.");
    EXPECT_EQ(description(rig, "/c0/e252/s14 stop replacedrive"), "Stop Replace PD Succeeded.");
    EXPECT_EQ(progressRow(rig, "e252/s14", "replacedrive")["Status"], "Not in progress");

    EXPECT_EQ(description(rig, "/c0/e252/s2 start clear"), "Start PD Clear Succeeded.");
    EXPECT_EQ(progressRow(rig, "e252/s2", "clear")["Status"], "In Progress");
    EXPECT_EQ(description(rig, "/c0/e252/s2 stop clear"), "Stop PD Clear Succeeded.");
    // A stop removes the operation from the drive's record altogether; it does not leave a stopped
    // one behind.
    EXPECT_FALSE(rig.drive(42).contains("operation"));

    EXPECT_EQ(description(rig, "/c0/e252/s9 start erase type=normal force"), "Start PD Erase Succeeded.");
    EXPECT_EQ(progressRow(rig, "e252/s9", "erase")["Status"], "In Progress");
    // A view answers only for its own kind of operation: the running erase does not show up as a
    // rebuild.
    EXPECT_EQ(progressRow(rig, "e252/s9", "rebuild")["Status"], "Not in progress");
    EXPECT_EQ(description(rig, "/c0/e252/s9 stop erase"), "Stop PD Erase Succeeded.");
    EXPECT_EQ(progressRow(rig, "e252/s9", "erase")["Status"], "Not in progress");

    EXPECT_EQ(description(rig, "/c0/e252/s0,1 start locate"), "Start PD Locate Succeeded.");
    EXPECT_EQ(description(rig, "/c0/e252/s0 stop locate"), "Stop PD Locate Succeeded.");
    // Locate was started on both drives and stopped on one, so drive 41 must still have it. A
    // missing flag counts as off.
    EXPECT_FALSE(rig.drive(40).value("locate", false));
    EXPECT_TRUE(rig.drive(41).value("locate", false));
}

TEST(DriveOperationLife, StopSelfTestByInterface)
{
    Rig rig("drives.json");
    int rc = -1;
    json doc = rig.doc("/c0/e252/s0,2,3 stop smartselftest", &rc);
    // One refused drive is enough to fail the whole command, although the other two rows report
    // success.
    EXPECT_EQ(rc, 255);
    json rows = details(doc);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]["Status"], "Success");
    EXPECT_EQ(rows[1]["Status"], "Success");
    EXPECT_EQ(rows[2]["ErrMsg"], "Stop Smart Selftest operation on PD not supported");
    EXPECT_EQ(rows[2]["ErrType"], "CLI");
    // Only an NVMe drive: no operation name, so no description of one.
    doc = rig.doc("/c0/e252/s3 stop smartselftest", &rc);
    EXPECT_EQ(doc["Command Status"]["Description"], "None");
}

TEST(DriveOperationLife, ControllerSupportIsCheckedFirst)
{
    json state = e2e::fixture("drives.json");
    json& info = drivetest::firstController(state)["staticInfo"];
    info["supportOperationSuspendResume"] = false;
    // The dot is part of one flat key; operator[] does not follow it as a path.
    info["pdOperations.supportSecureErase"] = false;
    Rig rig(state);
    EXPECT_EQ(description(rig, "/c0/e252/s15 suspend rebuild", 255), "Suspend of background operations is not Supported.");
    EXPECT_EQ(description(rig, "/c0/e252/s15 resume rebuild", 255), "Resume of background operations is not Supported.");
    // No erase has been started on this drive, yet the answer names the controller's support,
    // which shows that it is checked before the drive's operation.
    EXPECT_EQ(description(rig, "/c0/e252/s2 stop erase", 255), "Controller does not support PD Secure Erase.");
    // Drive 55 has a rebuild in the fixture, so the refused suspend had something to act on and
    // must have left it running.
    EXPECT_EQ(rig.drive(55)["operation"]["suspended"], false);
}

TEST(DriveOperationLife, SuspendAndResumeAreForRaidControllersOnly)
{
    Rig rig("hba.json");
    for (const char* line : {"/c0/e200/s0 suspend rebuild", "/c0/e200/s0 resume current"}) {
        // Reset for each command, so that the code of the first cannot stand in for the second.
        int rc = -1;
        json doc = rig.doc(line, &rc);
        EXPECT_EQ(rc, 255) << line;
        EXPECT_EQ(doc["Command Status"]["Description"], "Un-supported command.") << line;
    }
}

}  // namespace
