// "/cx/ex/sx start ..." and "undo prepforrmvl": locate, clear, rebuild,
// replace drive, SMART self-test, prepare for removal, and the erase forms
// with their option checks; each start is proved on the emulated drive.
#include "tests/drive_cmds/DriveTestSupport.h"

#include <gtest/gtest.h>

namespace {

using drivetest::Rig;
using drivetest::details;
using nlohmann::json;

// Returns the fixture state with `change` applied to the drive whose `id` matches. The state is
// taken by value, so the caller's copy stays as it was; to alter several drives, pass the previous
// result as the third argument, or the call starts again from a fresh drives.json. An `id` that
// matches no drive returns the state unchanged without failing the test.
json withDrive(int id, const std::function<void(json&)>& change, json state = e2e::fixture("drives.json"))
{
    for (json& d : drivetest::firstController(state)["drives"])
        if (d["id"] == id)
            change(d);
    return state;
}

// All commands run against one rig, so their order matters: the undo case needs the prepare case
// before it, and the check of drive 40 after the loop relies on the first case.
TEST(DriveStart, LocateClearRebuildAndPrepareReachTheDrives)
{
    Rig rig("drives.json");
    const struct {
        const char* line;
        const char* description;
        // The emulated drive's `id`, not its slot. In the drives.json cases here slot n of
        // enclosure 252 is drive 40 + n, so s4 is 44 and s14 is 54.
        int drive;
        const char* member;
        json expected;
    } cases[] = {
        {"/c0/e252/s0,1 start locate", "Start PD Locate Succeeded.", 41, "locate", true},
        {"/c0/e252/s2 start clear", "Start PD Clear Succeeded.", 42, "operation", "clear"},
        {"/c0/e252/s4 start prepforrmvl", "Prepare For Removal Succeeded.", 44, "preparedForRemoval", true},
        {"/c0/e252/s4 undo prepforrmvl", "Undo Prepare For Removal Succeeded.", 44, "preparedForRemoval", false},
    };
    for (const auto& c : cases) {
        int rc = -1;
        json doc = rig.doc(c.line, &rc);
        EXPECT_EQ(rc, 0) << c.line << doc.dump();
        EXPECT_EQ(doc["Command Status"]["Description"], c.description) << c.line;
        json d = rig.drive(c.drive);
        // An absent member counts as false, so the undo case passes whether the flag is cleared or
        // removed.
        json got = d.contains(c.member) ? d[c.member] : json(false);
        // A running operation is kept as an object; only its `type` is compared, so {"type":
        // "clear", ...} becomes "clear".
        if (got.is_object())
            got = got["type"];
        EXPECT_EQ(got, c.expected) << c.line;
    }
    // The locate case names slots 0 and 1, but the table holds one drive per line and checks 41;
    // this covers the other.
    EXPECT_EQ(rig.drive(40)["locate"], true);

    // A rebuild needs an offline member; the firmware refuses it elsewhere.
    int rc = -1;
    rig.doc("/c0/e252/s0 set offline", &rc);
    ASSERT_EQ(rc, 0);
    // Only slot 0 was set offline. The refusal of slot 2 must not stop slot 0's rebuild: each
    // drive gets its own row, and the command as a whole still exits with 9.
    json doc = rig.doc("/c0/e252/s0,2 start rebuild", &rc);
    EXPECT_EQ(rc, 9);
    json rows = details(doc);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["Status"], "Success");
    EXPECT_EQ(rows[1]["Status"], "Failed");
    EXPECT_EQ(rig.drive(40)["operation"]["type"], "rebuild");
    EXPECT_EQ(rig.drive(40)["state"], "Rbld");
}

// A named drive whose information cannot be read is there: the start says
// that it could not read it (never "No PD found."), keeps the drive's row
// with the failure, exits with the read's status and starts nothing.
TEST(DriveStart, ADriveThatCannotBeReadIsNoMissingDrive)
{
    const struct {
        const char* what;
        json fault;
        int exitCode;
        const char* rowType;
    } cases[] = {
        {"driver error", {{"dcmd", "0x02010000"}, {"errno", "EIO"}, {"once", true}}, 5, "IOCTL"},
        {"firmware status", {{"dcmd", "0x02010000"}, {"fwStatus", 3}, {"once", true}}, 3, "DCMD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        json state = e2e::fixture("drives.json");
        // Faults go into the state before the rig is built from it. A new rig for each case also
        // keeps a locate flag from one case out of the next one's check.
        drivetest::firstController(state)["faults"] = json::array({c.fault});
        Rig rig(state);
        int rc = -1;
        const json doc = rig.doc("/c0/e252/s0 start locate", &rc);
        // The exit code is the failing layer's own status: EIO gives 5 with an "IOCTL" row,
        // firmware status 3 gives 3 with a "DCMD" row.
        EXPECT_EQ(rc, c.exitCode);
        EXPECT_EQ(doc["Command Status"]["Status"], "Failure");
        EXPECT_EQ(doc["Command Status"]["Description"], "Could not read the PD information.");
        ASSERT_EQ(details(doc).size(), 1u) << doc.dump();
        EXPECT_EQ(details(doc)[0]["EID:Slt"], "252:0");
        EXPECT_EQ(details(doc)[0]["ErrType"], c.rowType);
        EXPECT_FALSE(rig.drive(40).value("locate", false));
    }
    // A drive that is not there is still none found.
    Rig rig("drives.json");
    int rc = -1;
    const json doc = rig.doc("/c0/e252/s99 start locate", &rc);
    EXPECT_EQ(rc, 255);
    EXPECT_EQ(doc["Command Status"]["Description"], "No PD found.");
}

// The three commands go from refusal to success on one rig. The successful one comes last, because
// the first refusal is proved by drive 54 having no operation yet.
TEST(DriveStart, ReplaceDriveNeedsOneSourceAndAnExistingTarget)
{
    json state = withDrive(54, [](json& d) { d.erase("stateModifier"); });
    Rig rig(state);
    int rc = -1;
    json doc = rig.doc("/c0/e252/s0,1 start replacedrive target=252:14", &rc);
    EXPECT_EQ(rc, 255);
    EXPECT_EQ(doc["Command Status"]["Description"], "Invalid PD Count");
    EXPECT_FALSE(rig.drive(54).contains("operation"));

    doc = rig.doc("/c0/e252/s0 start replacedrive target=252:99", &rc);
    EXPECT_EQ(rc, 255);
    ASSERT_EQ(details(doc).size(), 1u);
    // The message names the target as a drive path, although the command line gave it as 252:99.
    EXPECT_EQ(details(doc)[0]["ErrMsg"], "Drive /c0/e252/s99 not found");

    doc = rig.doc("/c0/e252/s0 start replacedrive target=252:14", &rc);
    EXPECT_EQ(rc, 0) << doc.dump();
    EXPECT_EQ(doc["Command Status"]["Description"], "Start Replace PD Succeeded.");
    // The copy is recorded on the target, drive 54, with the source, drive 40, as its partner.
    EXPECT_EQ(rig.drive(54)["operation"]["type"], "copyback");
    EXPECT_EQ(rig.drive(54)["operation"]["partner"], 40);
}

TEST(DriveStart, SmartSelfTestByInterfaceAndState)
{
    // 300 minutes differs from the 90 expected for the SAS drive, so the text shows that each
    // duration comes from its own drive.
    json state = withDrive(42, [](json& d) { d["selfTestMinutes"] = 300; });
    // Passing `state` keeps the change to drive 42; without it this call would start from the
    // plain fixture and lose the 300 minutes.
    state = withDrive(41, [](json& d) { d["smartEnabled"] = false; }, state);
    Rig rig(state);
    vttest::RunResult r = rig.text("/c0/e252/s0,2 start smartselftest");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    const std::string sas =
        "Performing Extended Background Selftest on Controller.\n It will take 90 minutes for the test to complete\n\n";
    const std::string sata =
        "Performing Extended Background Selftest on Controller.\n It will take 300 minutes for the test to complete\n\n";
    // Position 0 means that the SAS drive's text opens the output, ahead of the command status.
    EXPECT_EQ(r.out.find(sas), 0u) << r.out;
    EXPECT_NE(r.out.find(sata), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Description = Start PD smart selftest Succeeded."), std::string::npos);

    // JSON output carries no duration text.
    int rc = -1;
    json doc = rig.doc("/c0/e252/s0 start smartselftest", &rc);
    EXPECT_EQ(rc, 0);

    // SMART switched off on the drive, and an NVMe drive.
    doc = rig.doc("/c0/e252/s1,3 start smartselftest", &rc);
    EXPECT_EQ(rc, 255);
    json rows = details(doc);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["ErrMsg"], "SMART is Disabled.Enable SMART and issue the selftest.");
    EXPECT_EQ(rows[1]["ErrMsg"], "Start Smart Selftest operation on PD not supported");
}

TEST(DriveStart, PrepareForRemovalNeedsTheControllersSupport)
{
    json state = e2e::fixture("drives.json");
    // The switch belongs to the controller, so start and undo are both refused for the whole
    // command, with the reason in its description.
    drivetest::firstController(state)["staticInfo"]["supportPrepareForRemoval"] = false;
    Rig rig(state);
    for (const char* line : {"/c0/e252/s4 start prepforrmvl", "/c0/e252/s4 undo prepforrmvl"}) {
        int rc = -1;
        json doc = rig.doc(line, &rc);
        EXPECT_EQ(rc, 255);
        EXPECT_EQ(doc["Command Status"]["Description"], "Prepare for removal on a PD is not supported") << line;
    }
}

TEST(DriveErase, WholeCommandRefusalsTouchNoDrive)
{
    Rig rig("drives.json");
    // The first two lines lack `force` and are stopped for that. The others carry it, so it is the
    // option check that refuses them: 101010101 has nine binary digits, 1012 has a digit that is
    // not binary, and an overwrite count of 32 is one above the 31 accepted in the next test.
    const struct {
        const char* line;
        const char* description;
    } cases[] = {
        {"/c0/e252/s9 start erase type=simple", "If you have any existing data on the PD, the data will be lost. Use 'force' option to confirm."},
        {"/c0/e252/s13 start erase type=reprovision psid=ABC",
         "When you perform a Cryptographic Erase with PSID Revert operation, any data on the drive will be permanently "
         "lost and the PSID will be reset to factory default. Use 'force' option to confirm."},
        {"/c0/e252/s9 start erase type=simple patterna=101010101 force", "Erase pattern exceeds 8 bits"},
        {"/c0/e252/s9 start erase type=simple patternb=1012 force", "Invalid binary pattern"},
        // Values are checked whole: 256 is not taken as 0, nor 257 as 1.
        {"/c0/e252/s9 start erase type=simple aue=2 force", "Invalid AUE value."},
        {"/c0/e252/s9 start erase type=simple aue=256 force", "Invalid AUE value."},
        {"/c0/e252/s9 start erase type=sanitize mode=2 overwritecount=1 force",
         "Options 'overwritecount' and 'invert' are not applicable for this erase type."},
        {"/c0/e252/s9 start erase type=sanitize mode=1 overwritecount=32 force",
         "Invalid value provided for option 'Overwrite count'."},
        {"/c0/e252/s9 start erase type=sanitize mode=1 overwritecount=257 force",
         "Invalid value provided for option 'Overwrite count'."},
        {"/c0/e252/s9 start erase type=sanitize mode=1 invert=257 force", "Invalid value provided for option 'invert'."},
    };
    for (const auto& c : cases) {
        int rc = -1;
        json doc = rig.doc(c.line, &rc);
        EXPECT_EQ(rc, 255) << c.line;
        EXPECT_EQ(doc["Command Status"]["Description"], c.description) << c.line;
    }
    // One check at the end is enough for slot 9, as the cases share the rig and an erase started
    // by one of them would show as an operation here.
    EXPECT_FALSE(rig.drive(49).contains("operation"));
}

TEST(DriveErase, TheRequestCarriesTheDefaultsTheDriveTakes)
{
    // Sanitize with mode=1 is sent as erase type 33, so both drives must list 33 before the rig is
    // built; a type that the drive does not offer is refused.
    json state = withDrive(49, [](json& d) { d["eraseTypes"] = {0, 1, 2, 33}; });
    state = withDrive(42, [](json& d) { d["eraseTypes"] = {0, 1, 2, 33}; }, state);
    Rig rig(state);
    int rc = -1;
    // A pattern A of zero becomes 0xAA; a pattern B left out 0x55.
    rig.doc("/c0/e252/s14 start erase type=Simple patterna=0000 force", &rc);
    EXPECT_EQ(rc, 0);
    json op = rig.drive(54)["operation"];
    // The type was typed as "Simple" and is still accepted as erase type 0; "SANITIZE" below
    // likewise shows that case does not matter.
    EXPECT_EQ(op["type"], "erase");
    EXPECT_EQ(op["eraseType"], 0);
    EXPECT_EQ(op["patternA"], 0xAA);
    EXPECT_EQ(op["patternB"], 0x55);

    // Sanitize overwrite: count 1, invert 0 by default; given values sent.
    rig.doc("/c0/e252/s9 start erase type=sanitize mode=1 force", &rc);
    EXPECT_EQ(rc, 0);
    op = rig.drive(49)["operation"];
    EXPECT_EQ(op["eraseType"], 33);
    EXPECT_EQ(op["overwriteCount"], 1);
    EXPECT_EQ(op["invert"], 0);
    // 31 is the highest overwrite count accepted. All three options are given values other than
    // the defaults checked above, so a dropped option would be noticed.
    rig.doc("/c0/e252/s2 start erase type=SANITIZE mode=1 aue=1 overwritecount=31 invert=1 force", &rc);
    EXPECT_EQ(rc, 0);
    op = rig.drive(42)["operation"];
    EXPECT_EQ(op["overwriteCount"], 31);
    EXPECT_EQ(op["invert"], 1);
    EXPECT_EQ(op["aue"], 1);
}

TEST(DriveErase, PerDriveRefusalsLeaveTheOtherDrivesGoing)
{
    Rig rig("drives.json");
    int rc = -1;
    // Drive 40 is configured (the firmware refuses), 42 offers no sanitize,
    // 53 gets a cryptographic erase.
    json doc = rig.doc("/c0/e252/s0,2,13 start erase type=crypto force", &rc);
    // Rows follow the order of the slots, and the refusals of the first two drives do not keep
    // slot 13 from starting. Its cryptographic erase is recorded as type 32.
    json rows = details(doc);
    ASSERT_EQ(rows.size(), 3u) << doc.dump();
    EXPECT_EQ(rows[0]["EID:Slt"], "252:0");
    EXPECT_EQ(rows[1]["ErrMsg"], "Erase type is not supported");
    EXPECT_EQ(rows[2]["Status"], "Success");
    EXPECT_EQ(rig.drive(53)["operation"]["eraseType"], 32);

    // A bad mode is reported in the drive's row, unlike the option errors above, which refuse the
    // whole command in its description.
    doc = rig.doc("/c0/e252/s2 start erase type=sanitize mode=5 force", &rc);
    EXPECT_EQ(rc, 255);
    EXPECT_EQ(details(doc)[0]["ErrMsg"], "Invalid mode option for PD erase type sanitize");

    // The drive that refused the cryptographic erase accepts this type, and a pattern of a single
    // binary digit is long enough.
    doc = rig.doc("/c0/e252/s2 start erase type=thorough patterna=1 force", &rc);
    EXPECT_EQ(rc, 0);
}

TEST(DriveErase, ReprovisionKeepsThePsidOutOfTheLog)
{
    Rig rig("drives.json");
    // Exactly 32 characters, the longest PSID accepted; the "X" added below makes 33.
    const std::string psid = "K9Q2M7X4T1B8V6N3C5Z0L2P4R7S9W1Y3";
    int rc = -1;
    json doc = rig.doc("/c0/e252/s13 start erase type=reprovision psid=" + psid + " force", &rc);
    EXPECT_EQ(rc, 0) << doc.dump();
    EXPECT_FALSE(rig.drive(53).contains("secured"));
    const std::string log = rig.system().dir().read("marnexa2.log");
    // An empty log would make the search for the PSID pass without proving anything.
    EXPECT_FALSE(log.empty());
    EXPECT_EQ(log.find(psid), std::string::npos);

    // A PSID longer than a drive label's is refused before anything is sent.
    doc = rig.doc("/c0/e252/s13 start erase type=reprovision psid=" + psid + "X force", &rc);
    EXPECT_EQ(rc, 255);
    EXPECT_EQ(doc["Command Status"]["Description"], "Invalid PSID: a PSID has at most 32 characters.");
}

}  // namespace
