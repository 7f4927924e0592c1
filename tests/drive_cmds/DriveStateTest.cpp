// "/cx/ex/sx set <state>": the state changes the firmware allows and
// refuses, the force rules, the OS-drive guard, JBOD security and the
// drives' own SMART switch; each change is proved by a later show or by the
// emulated drive's state.
#include "tests/drive_cmds/DriveTestSupport.h"

#include <gtest/gtest.h>

namespace {

using drivetest::Rig;
using drivetest::details;
using nlohmann::json;

// "State" and "Status" of one drive's row in "/cx/ex/sx show".
std::pair<std::string, std::string> shown(const Rig& rig, const std::string& drive)
{
    // The copy must stay non-const: operator[] then inserts null for a missing key, so a document
    // without the drive table gives a row count of 0 and takes the "?" way out below.
    json doc = rig.doc("/c0/" + drive + " show");
    const json& rows = doc["Response Data"]["Drive Information"];
    // Question marks match no expected pair, so a drive that is absent or listed twice fails the
    // caller's comparison instead of reading a row that may not exist.
    if (rows.size() != 1)
        return {"?", "?"};
    return {rows[0]["State"], rows[0]["Status"]};
}

// One Rig serves the whole table, so each command starts from what the rows above it left behind
// and the order of the rows matters: slot 0 must have failed before the refusal without force can
// be shown.
TEST(DriveStateCmd, StepsThroughTheStatesAMemberMayTake)
{
    // Without automatic rebuilds no spare takes the failed drive's place.
    json state = e2e::fixture("drives.json");
    drivetest::firstController(state)["properties"]["current"]["autoRebuild"] = false;
    Rig rig(state);
    // The last two fields are what a show must report after the command. For a refused command
    // they repeat the drive's previous values, which proves that the refusal changed nothing.
    const struct {
        const char* line;
        int exitCode;
        const char* description;
        const char* state;
        const char* status;
    } steps[] = {
        {"/c0/e252/s0 set offline", 0, "Set PD Offline Succeeded.", "Conf", "Offline"},
        {"/c0/e252/s0 set online", 0, "Set PD Online Succeeded.", "Conf", "Online"},
        {"/c0/e252/s0 set failed", 0, "Set PD Failed Succeeded.", "Conf", "Failed"},
        // From failed the firmware wants force.
        {"/c0/e252/s0 set online", 9, "Set PD Online Failed.", "Conf", "Failed"},
        {"/c0/e252/s0 set online force", 0, "Set PD Online Succeeded.", "Conf", "Online"},
        // A member cannot leave its group this way.
        {"/c0/e252/s0 set uconf", 9, "Set PD Unconfigured Failed.", "Conf", "Online"},
        {"/c0/e252/s0 set good", 9, "Set PD Good Failed.", "Conf", "Online"},
        {"/c0/e252/s2 set jbod", 0, "Set PD JBOD Succeeded.", "JBOD", "Online"},
        {"/c0/e252/s2 set uconf", 0, "Set PD Unconfigured Succeeded.", "UConf", "Good"},
        {"/c0/e252/s2 set bad", 0, "Set PD Bad Succeeded.", "UConf", "Bad"},
        {"/c0/e252/s2 set good", 0, "Set PD Good Succeeded.", "UConf", "Good"},
    };
    for (const auto& s : steps) {
        int rc = -1;
        json doc = rig.doc(s.line, &rc);
        EXPECT_EQ(rc, s.exitCode) << s.line;
        EXPECT_EQ(doc["Command Status"]["Description"], s.description) << s.line;
        // Cuts the drive's path out of the line: in "/c0/e252/s0 set offline" the first blank is
        // at 11, so 11 - 4 = 7 characters from position 4 give "e252/s0". The 4 is the length of
        // "/c0/".
        const std::string drive = std::string(s.line).substr(4, std::string(s.line).find(' ') - 4);
        EXPECT_EQ(shown(rig, drive), std::make_pair(std::string(s.state), std::string(s.status))) << s.line;
    }
    // A refused change names the firmware's reason in the drive's row.
    json doc = rig.doc("/c0/e252/s0 set uconf");
    // Slot 0 left the loop online in its group, so the repeated request is refused again. The size
    // is asserted first because the lines below index row 0.
    ASSERT_EQ(details(doc).size(), 1u);
    EXPECT_EQ(details(doc)[0]["ErrType"], "DCMD");
    EXPECT_EQ(details(doc)[0]["ErrMsg"], "The requested operation is not possible because the PD is in the wrong state.");
}

// A partly wrong drive list is not all or nothing: the exit status reports the missing drive while
// the drive that exists still changes state.
TEST(DriveStateCmd, MissingDrivesFailTheCommandButTheOthersAreChanged)
{
    Rig rig("drives.json");
    int rc = -1;
    // The 40 here is a slot number, not the drive with id 40. In this fixture the ids these tests
    // use are the slot plus 40, so slot 2 is drive 42.
    json doc = rig.doc("/c0/e252/s2,40 set jbod", &rc);
    EXPECT_EQ(rc, 255);
    json rows = details(doc);
    ASSERT_EQ(rows.size(), 2u);
    // The missing drive's row comes first although its slot was listed last.
    EXPECT_EQ(rows[0]["ErrMsg"], "Drive not found");
    EXPECT_EQ(rows[1]["EID:Slt"], "252:2");
    EXPECT_EQ(rows[1]["Status"], "Success");
    EXPECT_EQ(rig.drive(42)["state"], "JBOD");

    // Here no drive matches at all, so the message is expected in the command's own description.
    doc = rig.doc("/c0/e9/s1 set good", &rc);
    EXPECT_EQ(rc, 255);
    EXPECT_EQ(doc["Command Status"]["Description"], "No PD found.");
}

TEST(DriveStateCmd, UnsupportedForceOnlineAndOfflineStopBeforeAnyChange)
{
    json state = e2e::fixture("drives.json");
    // A reference into the state, so the three switches set through it reach the Rig built
    // afterwards.
    json& info = drivetest::firstController(state)["staticInfo"];
    info["supportForceOnline"] = false;
    info["supportMakeOffline"] = false;
    info["supportMarkMissing"] = false;
    Rig rig(state);
    const struct {
        const char* line;
        const char* description;
    } cases[] = {
        {"/c0/e252/s0,1 set online force", "Controller does not support forcing a PD online."},
        {"/c0/e252/s0,1 set offline", "Controller does not support setting a PD offline."},
        {"/c0/e252/s0 set missing", "Marking a PD as missing is not supported"},
    };
    for (const auto& c : cases) {
        int rc = -1;
        json doc = rig.doc(c.line, &rc);
        EXPECT_EQ(rc, 255) << c.line;
        EXPECT_EQ(doc["Command Status"]["Description"], c.description) << c.line;
    }
    // One look after the loop covers all three cases, since each names slot 0 (drive 40) and none
    // may move it from its starting state.
    EXPECT_EQ(rig.drive(40)["state"], "Onln");
    // Without force the online request is still sent.
    int rc = -1;
    rig.doc("/c0/e252/s0 set online", &rc);
    EXPECT_EQ(rc, 0);
}

// Without force the refusal must leave the drive a JBOD drive; with force the same request goes
// through. A fresh Rig for each kind of JBOD keeps the forced change of one pass out of the next.
TEST(DriveStateCmd, AJbodHoldingAnOperatingSystemNeedsForce)
{
    // A host drive and an advanced host drive alike.
    for (const char* jbod : {"JBOD", "AdvJBOD"}) {
        SCOPED_TRACE(jbod);
        json state = e2e::fixture("drives.json");
        // Iterating by reference is what makes the edits land in the state; a copy of each drive
        // would leave the fixture as it was.
        for (json& d : drivetest::firstController(state)["drives"])
            if (d["id"] == 47) {
                d["bootSector"] = "mbr";
                d["state"] = jbod;
            }
        Rig rig(state);
        for (const char* verb : {"uconf", "bad"}) {
            int rc = -1;
            json doc = rig.doc(std::string("/c0/e252/s7 set ") + verb, &rc);
            EXPECT_EQ(rc, 255) << verb;
            ASSERT_EQ(details(doc).size(), 1u) << doc.dump();
            EXPECT_EQ(details(doc)[0]["ErrMsg"], "Its a JBOD PD with OS/FS! Use 'force' option to confirm.");
            // "CLI" sets this refusal apart from those the firmware gives, whose rows say "DCMD"
            // as in the first test.
            EXPECT_EQ(details(doc)[0]["ErrType"], "CLI");
            // Checked after each verb, so the second one is known to start from the same JBOD
            // state as the first.
            EXPECT_EQ(rig.drive(47)["state"], jbod);
        }
        int rc = -1;
        rig.doc("/c0/e252/s7 set uconf force", &rc);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(shown(rig, "e252/s7"), std::make_pair(std::string("UConf"), std::string("Good")));
    }
}

TEST(DriveStateCmd, JbodSecurityNeedsASecurityCapableDrive)
{
    json state = e2e::fixture("drives.json");
    // Drive 53 starts without the "secured" entry, so finding it true later can only come from the
    // command.
    for (json& d : drivetest::firstController(state)["drives"])
        if (d["id"] == 53)
            d.erase("secured");
    Rig rig(state);
    int rc = -1;
    // Drive 53 is self-encrypting, drive 42 is not.
    json doc = rig.doc("/c0/e252/s13 set jbod security=on cryptoerase", &rc);
    EXPECT_EQ(rc, 0) << doc.dump();
    EXPECT_EQ(doc["Command Status"]["Description"], "Set Security On PD Succeeded.");
    EXPECT_EQ(rig.drive(53)["state"], "JBOD");
    EXPECT_EQ(rig.drive(53)["secured"], true);

    doc = rig.doc("/c0/e252/s2 set jbod security=on", &rc);
    EXPECT_EQ(rc, 11);
    // The description names the security step, not the JBOD change, because that step is the one
    // refused.
    EXPECT_EQ(doc["Command Status"]["Description"], "Set Security On PD Failed.");
    // The state change is not sent after a refused secure request.
    EXPECT_EQ(rig.drive(42)["state"], "UGood");
}

TEST(DriveStateCmd, SmartSwitchByInterface)
{
    Rig rig("drives.json");
    int rc = -1;
    // SAS (40) and SATA (42): switched off and on again on the drive itself.
    for (const char* value : {"off", "on"}) {
        json doc = rig.doc(std::string("/c0/e252/s0,2 set smartstate=") + value, &rc);
        EXPECT_EQ(rc, 0) << doc.dump();
        EXPECT_EQ(doc["Command Status"]["Description"], "Set Drive Smart State on PD Succeeded.");
        // Off has to come before on: a drive without a "smartEnabled" entry counts as enabled, so
        // only an explicit false passes the first round, and the second then proves a real change
        // back.
        const bool on = std::string(value) == "on";
        EXPECT_EQ(rig.drive(40).value("smartEnabled", true), on) << value;
        EXPECT_EQ(rig.drive(42).value("smartEnabled", true), on) << value;
    }
    // Asking again for the state the drive has writes nothing and succeeds.
    json doc = rig.doc("/c0/e252/s0 set smartstate=on", &rc);
    EXPECT_EQ(rc, 0);

    // NVMe has no such switch.
    doc = rig.doc("/c0/e252/s3 set smartstate=off", &rc);
    EXPECT_EQ(rc, 255);
    ASSERT_EQ(details(doc).size(), 1u);
    EXPECT_EQ(details(doc)[0]["ErrMsg"], "Set Smart State operation on PD not supported");
}

// A drive whose state cannot be read is left alone: the command fails under
// the operation's name (never "None"), the drive's row names the read and
// the exit is that read's status.
TEST(DriveStateCmd, ADriveWhoseStateCannotBeReadFailsUnderTheOperationsName)
{
    // Each fault answers one request only ("once"), so the state read of the command meets it and
    // the later show reads normally. The expected exit follows the fault: fwStatus 7 gives 7, and
    // EIO gives its errno value 5.
    const struct {
        const char* line;
        json fault;
        int exitCode;
        const char* description;
        const char* rowType;
    } cases[] = {
        {"/c0/e252/s2 set jbod", {{"dcmd", "0x02020000"}, {"fwStatus", 7}, {"once", true}}, 7,
         "Set PD JBOD Failed.", "DCMD"},
        {"/c0/e252/s2 set jbod", {{"dcmd", "0x02020000"}, {"errno", "EIO"}, {"once", true}}, 5,
         "Set PD JBOD Failed.", "IOCTL"},
        {"/c0/e252/s2 set bad", {{"dcmd", "0x02020000"}, {"fwStatus", 3}, {"once", true}}, 3,
         "Set PD Bad Failed.", "DCMD"},
        {"/c0/e252/s0 set smartstate=off", {{"dcmd", "0x02020000"}, {"fwStatus", 7}, {"once", true}}, 7,
         "Set Drive Smart State on PD Failed.", "DCMD"},
    };
    for (const auto& c : cases) {
        // The inner parentheses make a std::string first; c.line + " " alone would try to add two
        // character pointers and not compile.
        SCOPED_TRACE(c.line + (" " + c.fault.dump()));
        json state = e2e::fixture("drives.json");
        drivetest::firstController(state)["faults"] = json::array({c.fault});
        Rig rig(state);
        int rc = -1;
        const json doc = rig.doc(c.line, &rc);
        EXPECT_EQ(rc, c.exitCode);
        EXPECT_EQ(doc["Command Status"]["Description"], c.description);
        ASSERT_EQ(details(doc).size(), 1u) << doc.dump();
        EXPECT_EQ(details(doc)[0]["ErrType"], c.rowType);
        const std::string drive = std::string(c.line).substr(4, std::string(c.line).find(' ') - 4);
        // The expected pair is the drive's starting one: slot 0 is an online group member, slot 2
        // an unconfigured good drive.
        EXPECT_EQ(shown(rig, drive), std::make_pair(std::string(drive == "e252/s0" ? "Conf" : "UConf"),
                                                    std::string(drive == "e252/s0" ? "Online" : "Good")));
    }
}

TEST(DriveStateCmd, ASasSmartPageThatCannotBeReadIsNotWritten)
{
    json state = e2e::fixture("drives.json");
    // This fault has no "once", so a repeated read of the page on drive 40 would fail as well.
    drivetest::firstController(state)["faults"] = json::array(
        {{{"device", 40}, {"scsiOpcode", 0x1A}, {"sense", {{"key", 5}, {"asc", 0x24}, {"ascq", 0}}}}});
    Rig rig(state);
    const std::string log = rig.system().dir().file("requests.log");
    // Run through system() because Rig::doc cannot pass an environment variable, which the request
    // log needs. The "J" and the step into the first controller are therefore done by hand.
    vttest::RunResult r = rig.system().run("marnexa2", {"/c0/e252/s0", "set", "smartstate=off", "J"},
                                           {{"VT8_EMULATOR_LOG", log}});
    EXPECT_NE(r.exitCode, 0);
    json doc = e2e::parseDocument(r.out)["Controllers"][0];
    // The opcode is the first two hex digits of the CDB. Log entries without a CDB yield an empty
    // string, which passes the comparison.
    for (const json& line : e2e::requestLog(log))
        EXPECT_NE(line.value("cdb", "").substr(0, 2), "15") << "MODE SELECT sent: " << line.dump();
    ASSERT_EQ(details(doc).size(), 1u);
    EXPECT_EQ(details(doc)[0]["Status"], "Failed");
    EXPECT_EQ(rig.drive(40).value("smartEnabled", true), true);
}

TEST(DriveStateCmd, TheOemEditionNamesItsPassThroughDrives)
{
    Rig rig("raid-oem.json");
    int rc = -1;
    // The third argument replaces the default edition, since the verb and the "NonRAID" wording
    // are tested on this one.
    json doc = rig.doc("/c0/e252/s6 set nonraid", &rc, "tovrise2");
    EXPECT_EQ(rc, 0) << doc.dump();
    EXPECT_EQ(doc["Command Status"]["Description"], "Set PD NonRAID Succeeded.");
}

}  // namespace
