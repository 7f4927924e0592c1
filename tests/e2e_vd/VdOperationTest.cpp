// Background operations of virtual drives: start, progress, suspend,
// resume and stop, with the checks made before a start.
#include "tests/e2e_vd/VdSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vdtest::Controller;
using vdtest::json;
using vdtest::raidWith;
using vdtest::vdOf;

// Returns a copy of the first status row, so the result outlives a temporary Run passed in. It
// looks at row 0 only, which suits commands that name a single virtual drive. The show command
// that supplies the Run is itself a progress read, and in these tests such a read can move the
// operation on.
json progressRow(const vdtest::Run& r) { return r.response()["VD Operation Status"][0]; }

// Walks one consistency check through its whole life on a single controller, so each command
// depends on the state left by the one before. Inserting another "show cc" while the check runs
// would shift the later percentages.
TEST(VdOperation, ConsistencyCheckStartedAdvancesSuspendsResumesAndStops)
{
    Controller c(raidWith());
    vdtest::Run start = c.run("/c0/v0 start cc");
    EXPECT_EQ(start.exitCode, 0);
    EXPECT_EQ(start.status["Description"], "Start CC operation success");
    EXPECT_EQ(vdOf(c.state(), 0)["operations"][0]["type"], "cc");

    // The emulated firmware moves an eighth on at every progress read.
    EXPECT_EQ(progressRow(c.run("/c0/v0 show cc"))["Progress%"], 0);
    // The first read reported 0 and moved the operation on afterwards, so the second sees one
    // eighth: 12.5 percent, cut down to 12 rather than rounded.
    json second = progressRow(c.run("/c0/v0 show cc"));
    EXPECT_EQ(second["Progress%"], 12);
    EXPECT_EQ(second["Status"], "In Progress");
    EXPECT_EQ(second["Estimated Time Left"], "6 Minutes");

    vdtest::Run suspend = c.run("/c0/v0 suspend cc");
    EXPECT_EQ(suspend.exitCode, 0);
    EXPECT_EQ(suspend.status["Description"], "Suspend CC Operation Success");
    json held = progressRow(c.run("/c0/v0 show cc"));
    EXPECT_EQ(held["Status"], "Suspended");
    // Reads again while suspended and compares with the held row instead of a fixed number: a read
    // must not advance a suspended operation.
    EXPECT_EQ(progressRow(c.run("/c0/v0 show cc"))["Progress%"], held["Progress%"]);

    // A second suspend is the firmware's to refuse.
    vdtest::Run again = c.run("/c0/v0 suspend cc");
    EXPECT_EQ(again.status["Status"], "Failure");
    // The firmware's own status becomes the exit code here, unlike refusals by the command line
    // checks in the tests below, which carry 255.
    EXPECT_EQ(again.exitCode, 28);   // the refusal's status
    EXPECT_EQ(again.rows()[0]["Operation"], "CC");
    EXPECT_EQ(again.rows()[0]["Status"], "Failed");

    EXPECT_EQ(c.run("/c0/v0 resume cc").status["Description"], "Resume CC Operation Success");
    EXPECT_EQ(progressRow(c.run("/c0/v0 show cc"))["Status"], "In Progress");

    vdtest::Run stop = c.run("/c0/v0 stop cc");
    EXPECT_EQ(stop.exitCode, 0);
    EXPECT_EQ(stop.status["Description"], "Stop CC Operation Success");
    EXPECT_EQ(progressRow(c.run("/c0/v0 show cc"))["Status"], "Not in progress");
    // Stopping removes the entry from the controller's state, so this confirms that the operation
    // is gone and not merely reported as idle.
    EXPECT_TRUE(vdOf(c.state(), 0)["operations"].empty());

    vdtest::Run stopAgain = c.run("/c0/v0 stop cc");
    EXPECT_EQ(stopAgain.status["Status"], "Failure");
    EXPECT_NE(stopAgain.exitCode, 0);
    // DCMD marks an error that came back from a firmware command. Errors found before anything is
    // sent carry the type CLI instead.
    EXPECT_EQ(stopAgain.rows()[0]["ErrType"], "DCMD");
}

// Counts progress reads to reach the end of an operation, first for a full initialisation and then
// for an erase that removes its drive. Completion is reported by exactly one read; the next one
// finds nothing in progress.
TEST(VdOperation, RunsToCompletionAndThenIsGone)
{
    Controller c(raidWith());
    ASSERT_EQ(c.run("/c0/v2 start init full force").exitCode, 0);
    EXPECT_EQ(c.run("/c0/v2 suspend init").status["Description"], "Suspend INIT Operation Success");
    // This read does not use up a step, because the operation is suspended. The count of eight
    // below therefore still starts from 0.
    EXPECT_EQ(progressRow(c.run("/c0/v2 show init"))["Status"], "Suspended");
    EXPECT_EQ(c.run("/c0/v2 resume init").status["Description"], "Resume INIT Operation Success");
    json row;
    // The eight reads give 0, 12, 25, 37, 50, 62, 75 and 87, since each reports the value before
    // moving on. Only the last row is kept.
    for (int i = 0; i < 8; ++i)
        row = progressRow(c.run("/c0/v2 show init"));
    EXPECT_EQ(row["Progress%"], 87);
    row = progressRow(c.run("/c0/v2 show init"));
    EXPECT_EQ(row["Status"], "Completed");
    EXPECT_EQ(row["Progress%"], 100);
    EXPECT_EQ(progressRow(c.run("/c0/v2 show init"))["Status"], "Not in progress");
    // A full initialisation that has finished leaves state 2, whereas the fast one in a later test
    // leaves 1.
    EXPECT_EQ(vdOf(c.state(), 2)["initState"], 2);

    // An erase asked to delete its virtual drive does so once it is over.
    ASSERT_EQ(c.run("/c0/v2 start erase type=simple deletevd force").exitCode, 0);
    // Nine reads reach completion, as with the initialisation above, and the tenth is spare. The
    // output is ignored because the drive may already be gone by then.
    for (int i = 0; i < 10; ++i)
        c.run("/c0/v2 show erase");
    EXPECT_TRUE(vdOf(c.state(), 2).is_null());
    // Virtual drive 2 was the only one in its drive group, so the group goes with it and just the
    // group shared by drives 0 and 1 remains.
    EXPECT_TRUE(c.state()["driveGroups"].size() == 1u);
}

// Seeds two operations already under way instead of starting them, then runs a table of commands
// in order against the same controller. The order matters: each resume needs the suspend before
// it, and the stops come last.
TEST(VdOperation, BackgroundInitialisationAndInitialisationSuspendedResumedAndStopped)
{
    Controller c(raidWith([](json& ctrl) {
        // The inner braces build one object from its key and value pairs, and json::array wraps
        // it, so the drive gets a list holding a single operation.
        ctrl["virtualDrives"][0]["operations"] = json::array({{{"type", "bgi"}, {"progress", 20000}}});
        ctrl["virtualDrives"][1]["operations"] = json::array({{{"type", "init"}, {"progress", 30000}}});
    }));
    struct Step {
        const char* command;
        // The texts are compared exactly, including their uneven wording: resuming "current" says
        // "VD operation" where the other resumes say "Operation". With "current", the message
        // names the word typed and not the operation found, which here is the background
        // initialisation.
        const char* description;
    } steps[] = {
        {"/c0/v0 suspend bgi", "Suspend BGI Operation Success"},
        {"/c0/v0 resume bgi", "Resume BGI Operation Success"},
        {"/c0/v0 suspend current", "Suspend CURRENT Operation Success"},
        {"/c0/v0 resume current", "Resume CURRENT VD operation Success"},
        {"/c0/v0 stop bgi", "Stop BGI Operation Success"},
        {"/c0/v1 stop init", "Stop INIT Operation Success"},
    };
    for (const Step& s : steps) {
        vdtest::Run r = c.run(s.command);
        EXPECT_EQ(r.status["Description"], s.description) << s.command;
        EXPECT_EQ(r.exitCode, 0) << s.command;
    }
    EXPECT_EQ(progressRow(c.run("/c0/v0 show bgi"))["Status"], "Not in progress");
    EXPECT_EQ(progressRow(c.run("/c0/v1 show init"))["Status"], "Not in progress");
}

// Covers the check made before data is destroyed. Without "force", a drive with a boot sector is
// refused, and so is one whose boot sector cannot be read, each with its own message. The refusals
// must leave no trace in the state before the forced run is tried.
TEST(VdOperation, InitialisationAndEraseSpareADriveThatMayHoldASystemUnlessForced)
{
    Controller c(raidWith([](json& ctrl) {
        ctrl["virtualDrives"][2]["bootSector"] = "mbr";
        // A drive that is not exposed cannot have its boot sector read, so it gets the "cannot be
        // read" message. Not knowing counts as a reason to refuse, just like finding a system.
        ctrl["virtualDrives"][1]["exposed"] = false;
    }));
    struct Case {
        const char* command;
        const char* message;
    } cases[] = {
        {"/c0/v2 start init",
         "VD has OS/FS. Use 'force' option to continue, any existing data on the VD will be lost."},
        {"/c0/v1 start init full",
         "Boot partition cannot be read for VD. Use 'force' option to continue, any existing data on the VD will "
         "be lost."},
        {"/c0/v2 start erase type=normal",
         "VD has OS/FS. Use 'force' option to continue, any existing data on the VD will be lost."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.command);
        vdtest::Run r = c.run(k.command);
        EXPECT_EQ(r.status["Status"], "Failure");
        EXPECT_NE(r.exitCode, 0);
        ASSERT_EQ(r.rows().size(), 1u);
        EXPECT_EQ(r.rows()[0]["ErrMsg"], k.message);
        EXPECT_EQ(r.rows()[0]["ErrType"], "CLI");
        EXPECT_EQ(r.rows()[0]["ErrCd"], 255);
    }
    // Null, as opposed to an empty list, shows that no operation was ever recorded for these
    // drives. This has to be checked before the forced command below, which does record them.
    EXPECT_TRUE(vdOf(c.state(), 1)["operations"].is_null());
    EXPECT_TRUE(vdOf(c.state(), 2)["operations"].is_null());

    vdtest::Run forced = c.run("/c0/v1,2 start init full force");
    EXPECT_EQ(forced.exitCode, 0);
    EXPECT_EQ(forced.status["Description"], "Start init operation success");
    EXPECT_EQ(vdOf(c.state(), 2)["operations"][0]["type"], "init");
    // A fast initialisation is over at once.
    EXPECT_EQ(c.run("/c0/v0 start init").exitCode, 0);
    // Drive 0 was not given a boot sector above, so its initialisation goes through without
    // "force". No progress reads are needed before the state becomes 1.
    EXPECT_EQ(vdOf(c.state(), 0)["initState"], 1);
}

// One command names a drive that is refused and one that is accepted. The refusal fails the
// command as a whole but does not hold back the other drive, so a failed status does not mean that
// nothing was started.
TEST(VdOperation, ConsistencyCheckOfAnUninitialisedDriveNeedsForce)
{
    Controller c(raidWith([](json& ctrl) { ctrl["virtualDrives"][0]["consistent"] = false; }));
    vdtest::Run r = c.run("/c0/v0,2 start cc");
    EXPECT_EQ(r.status["Status"], "Failure");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(r.rows(), json::parse(R"([
        {"VD": 0, "Operation": "CC", "Status": "Failed", "ErrType": "CLI", "ErrCd": 255, "ErrMsg": "VD not Initialized."},
        {"VD": 2, "Operation": "CC", "Status": "Success", "ErrType": "-", "ErrCd": "-", "ErrMsg": "-"}])"));
    EXPECT_EQ(c.run("/c0/v0 start cc force").exitCode, 0);
    EXPECT_EQ(vdOf(c.state(), 0)["operations"][0]["type"], "cc");
}

// Separates three outcomes for erase patterns: malformed ones refused for the whole command,
// well-formed ones refused per drive because of the erase type, and accepted ones traced into the
// recorded operation.
TEST(VdOperation, ErasePatternsAndTypes)
{
    Controller c(raidWith());
    struct Case {
        const char* command;
        const char* description;
    } refused[] = {
        {"/c0/v9 start erase type=simple patternA=101010101", "Erase pattern exceeds 8 bits"},
        {"/c0/v9 start erase type=simple patternA=12", "Invalid binary pattern"},
        {"/c0/v0 start erase type=normal patternA=1 patternB=2 force", "Invalid binary pattern"},
    };
    for (const Case& k : refused) {
        SCOPED_TRACE(k.command);
        vdtest::Run r = c.run(k.command);
        EXPECT_EQ(r.status["Description"], k.description);
        EXPECT_EQ(r.exitCode, 255);
    }
    vdtest::Run simple = c.run("/c0/v0 start erase type=simple patternA=1 force");
    // The pattern itself is valid here, so the refusal depends on the erase type and appears in
    // the drive's row instead of the command's description.
    EXPECT_EQ(simple.rows()[0]["ErrMsg"], "Pattern A is not supported for the requested erase type");
    EXPECT_NE(simple.exitCode, 0);

    // An all-zero pattern counts as given and goes out as the default.
    vdtest::Run normal = c.run("/c0/v0 start erase type=Normal patternA=00000000 deletevd force");
    EXPECT_EQ(normal.exitCode, 0);
    EXPECT_EQ(normal.status["Description"], "Start ERASE operation success");
    json op = vdOf(c.state(), 0)["operations"][0];
    EXPECT_EQ(op["type"], "erase");
    EXPECT_EQ(op["eraseType"], 1);
    // The zero pattern that was typed is replaced by 0xAA, and pattern B, which was not given, is
    // filled in as 0x55. The mixed case of "Normal" is accepted too.
    EXPECT_EQ(op["patternA"], 0xAA);
    EXPECT_EQ(op["patternB"], 0x55);
    EXPECT_EQ(op["deleteAfterErase"], true);
    EXPECT_EQ(progressRow(c.run("/c0/v0 show erase"))["Status"], "In Progress");
    EXPECT_EQ(c.run("/c0/v0 stop erase").status["Description"], "Stop ERASE Operation Success");
    EXPECT_TRUE(vdOf(c.state(), 0)["operations"].empty());

    vdtest::Run thorough = c.run("/c0/v1 start erase type=thorough patternA=1100 patternB=11 force");
    EXPECT_EQ(thorough.exitCode, 0);
    EXPECT_EQ(vdOf(c.state(), 1)["operations"][0]["eraseType"], 2);
    // The digits are read as binary: 1100 is 8 + 4 = 12, and 11 is 2 + 1 = 3. Patterns shorter
    // than eight digits are therefore padded with leading zeros.
    EXPECT_EQ(vdOf(c.state(), 1)["operations"][0]["patternA"], 12);
    EXPECT_EQ(vdOf(c.state(), 1)["operations"][0]["patternB"], 3);
}

TEST(VdOperation, EraseNeedsTheCapability)
{
    Controller c(raidWith([](json& ctrl) { ctrl["staticInfo"]["ldOperations.supportSecureErase"] = false; }));
    vdtest::Run r = c.run("/c0/v0 start erase type=simple force");
    EXPECT_EQ(r.status["Description"], "VD Erase is not supported");
    EXPECT_EQ(r.exitCode, 255);
    // With the capability missing, the command is refused as a whole, so there are no rows per
    // drive. "force" makes no difference.
    EXPECT_FALSE(r.status.contains("Detailed Status"));
}

// Locate is a flag on the drive and not an entry in its operations. Stopping it on a list with an
// unknown number still clears it on the known drive, although the command fails.
TEST(VdOperation, LocateOnEveryVirtualDrive)
{
    Controller c(raidWith());
    vdtest::Run start = c.run("/c0/vall start locate");
    EXPECT_EQ(start.status["Description"], "Start LOCATE operation success");
    for (int id : {0, 1, 2})
        EXPECT_EQ(vdOf(c.state(), id)["locate"], true);
    vdtest::Run stop = c.run("/c0/v0,7 stop locate");
    EXPECT_EQ(stop.status["Status"], "Failure");
    EXPECT_EQ(stop.rows(), json::parse(R"([
        {"VD": 0, "Operation": "Locate", "Status": "Success", "ErrType": "-", "ErrCd": "-", "ErrMsg": "-"},
        {"VD": 7, "Operation": "-", "Status": "Failed", "ErrType": "CLI", "ErrCd": 255, "ErrMsg": "Invalid VD number"}])"));
    EXPECT_NE(stop.exitCode, 0);
    EXPECT_EQ(vdOf(c.state(), 0)["locate"], false);
}

// Uses three controllers, one for each level of refusal: a missing capability, no virtual drives
// at all, and a refusal by the firmware itself. The first two end the command with 255 and a
// description; the last yields a row.
TEST(VdOperation, SuspendAndResumeRefusals)
{
    Controller none(raidWith([](json& ctrl) { ctrl["staticInfo"]["supportOperationSuspendResume"] = false; }));
    vdtest::Run s = none.run("/c0/v0 suspend current");
    EXPECT_EQ(s.status["Description"], "Suspend of background operations is not Supported.");
    EXPECT_EQ(s.exitCode, 255);
    // Nothing is being initialised on this controller, but the capability is checked first and
    // decides the answer.
    EXPECT_EQ(none.run("/c0/v0 resume init").status["Description"],
              "Resume of background operations is not Supported.");

    Controller empty(raidWith([](json& ctrl) {
        ctrl["virtualDrives"] = json::array();
        ctrl["driveGroups"] = json::array();
    }));
    vdtest::Run r = empty.run("/c0/vall resume bgi");
    EXPECT_EQ(r.status["Description"], "No VDs have been configured.");
    EXPECT_EQ(r.exitCode, 255);

    // Nothing suspended: the firmware refuses and the row carries it.
    Controller c(raidWith());
    vdtest::Run resume = c.run("/c0/v1 resume current");
    EXPECT_EQ(resume.status["Status"], "Failure");
    // Differs from the 28 given for a second suspend, so the two refusals can be told apart by
    // exit code alone.
    EXPECT_EQ(resume.exitCode, 27);   // the refusal's status
    EXPECT_EQ(resume.rows()[0]["Operation"], "CURRENT");
    EXPECT_EQ(resume.rows()[0]["Status"], "Failed");
}

}  // namespace
