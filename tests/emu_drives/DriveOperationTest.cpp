// Drive operations change the emulated drives; refused ones change nothing
// and come back with the firmware's status.
#include <gtest/gtest.h>

#include <cstring>

#include "storagelib/abi/Kv8Structs.h"
#include "facade/VantorumFacadeKV.h"
#include "tests/emu_drives/DriveRun.h"

using drvtest::mbox;
using drvtest::ref;
using drvtest::u16;
using nlohmann::json;

namespace {

VantorumFacadeKV* kv() { return VantorumFacadeKV::getInstance(); }

struct OpCase {
    const char* name;
    uint32_t opcode;
    unsigned pid;        // drive the mailbox names
    // Accepted rows that send it use 1, which matches the drive; the stale row sends 2 and expects
    // status 9. The locate row leaves 0 because its request carries only the drive id.
    unsigned seq;        // sequence number sent
    // Copyback puts its source here: ref(10) is 0x0001000A, drive 10 with sequence number 1, while
    // pid names the destination, on which the operation is then recorded.
    uint32_t word1;      // w[1]
    uint32_t code;       // expected status (0 success)
    // A refused row can still name a field, which proves that the drive was left as it was. Must
    // be null when pid has no entry in the state file, as looking that drive up fails the test.
    const char* field;   // drive field afterwards (null: none checked)
    // A JSON null demands that the key is missing altogether, which is how a drive with no
    // operation looks; a nested brace list of string-first pairs becomes a JSON object.
    json value;          // its value (null: absent)
};

// Codes: firmware refusals of the generic kind come back as their
// extended reason (9 wrong state, 11 not security capable, 27 no operation).
// Drives of raid.json: 10-13 online in group 0, 16/17 UGood NVMe, 18 GHS,
// 19 JBOD. The edits below make 11 offline, 20 an unconfigured SED drive,
// 21 unusable and 22 an unconfigured hard disk one block smaller than the
// smallest of group 0.
const OpCase kOps[] = {
    {"rebuild an offline member", KV8_DCMD_PD_REBUILD_START, 11, 1, 0, 0, "state", "Rbld"},
    {"rebuild an online member", KV8_DCMD_PD_REBUILD_START, 10, 1, 0, 9, "state", "Onln"},
    {"abort a rebuild that is not running", KV8_DCMD_PD_REBUILD_ABORT, 11, 1, 0, 27, "operation", nullptr},
    {"clear an unconfigured drive", KV8_DCMD_PD_CLEAR_START, 16, 1, 0, 0, "operation",
     {{"type", "clear"}, {"progress", 0}, {"elapsedSeconds", 0}, {"suspended", false}}},
    {"clear a configured drive", KV8_DCMD_PD_CLEAR_START, 10, 1, 0, 9, "operation", nullptr},
    {"stale sequence number", KV8_DCMD_PD_CLEAR_START, 16, 2, 0, 9, "operation", nullptr},
    {"unknown drive", KV8_DCMD_PD_CLEAR_START, 77, 1, 0, 7, nullptr, nullptr},
    {"locate", KV8_DCMD_PD_LOCATE_START, 10, 0, 0, 0, "locate", true},
    {"mark an offline member missing", KV8_DCMD_PD_MARK_MISSING, 11, 1, 0, 0, "state", "UGood"},
    {"mark an online member missing", KV8_DCMD_PD_MARK_MISSING, 10, 1, 0, 9, "state", "Onln"},
    {"prepare an unconfigured drive for removal", KV8_DCMD_PD_PREPARE_REMOVAL, 16, 1, 0, 0, "preparedForRemoval", true},
    {"undo a removal never prepared", KV8_DCMD_PD_UNDO_PREPARE_REMOVAL, 16, 1, 0, 9, nullptr, nullptr},
    {"secure an unconfigured SED drive", KV8_DCMD_PD_UGOOD_SECURE, 20, 1, 0, 0, "secured", true},
    {"secure a drive without SED", KV8_DCMD_PD_UGOOD_SECURE, 16, 1, 0, 11, "secured", nullptr},
    {"secure a JBOD drive without SED", KV8_DCMD_PD_JBOD_SECURE, 19, 1, 0, 11, "secured", nullptr},
    {"recover an unusable drive", KV8_DCMD_PD_RECOVERY_START, 21, 1, 0, 0, "operation",
     {{"type", "recovery"}, {"progress", 0}, {"elapsedSeconds", 0}, {"suspended", false}}},
    {"recover a good drive", KV8_DCMD_PD_RECOVERY_START, 16, 1, 0, 9, "operation", nullptr},
    {"copyback from an online member to a spare", KV8_DCMD_PD_COPYBACK_START, 18, 1, ref(10), 0, "operation",
     {{"type", "copyback"}, {"progress", 0}, {"elapsedSeconds", 0}, {"suspended", false}, {"partner", 10}}},
    // The destination takes the source's place: of the group's kind, and
    // holding what the array keeps on each drive.
    {"copyback to an NVMe drive", KV8_DCMD_PD_COPYBACK_START, 16, 1, ref(10), 16, "operation", nullptr},
    {"copyback to a drive too small", KV8_DCMD_PD_COPYBACK_START, 22, 1, ref(10), 10, "operation", nullptr},
};

// Turns raid.json into the starting point the tables assume. Drives 20 to 22 exist only after this
// edit, so a test that names them must pass this function to run.
void editDrives(json& s)
{
    auto& drives = s["controllers"][0]["drives"];
    for (auto& d : drives)
        if (d["id"] == 11)
            d["state"] = "Offln";
    // Drives to copy are picked by position in the array, not by id, so reordering the fixture
    // changes what the copies are. Appending at the end keeps positions 6 and 9 valid for the
    // later copies.
    json sed = drives[6];
    sed["id"] = 20;
    sed["slot"] = 10;
    sed["sed"] = true;
    drives.push_back(sed);
    json unusable = drives[6];
    unusable["id"] = 21;
    unusable["slot"] = 11;
    unusable["state"] = "Unusbl";
    drives.push_back(unusable);
    json small = drives[9];
    small["id"] = 22;
    small["slot"] = 12;
    small["state"] = "UGood";
    // One block less is enough for a refusal: as a copyback destination, drive 22 is answered with
    // status 10. This relies on the drive at position 9 being no larger than the smallest member
    // of the group.
    small["blocks"] = small["blocks"].get<uint64_t>() - 1;
    drives.push_back(small);
}

TEST(DriveOperation, EachOperationChangesOnlyWhatItMay)
{
    for (const OpCase& c : kOps) {
        SCOPED_TRACE(c.name);
        // Editing and running inside the loop gives each case its own state, so drive 16 can be
        // cleared in one row and still be idle in the next.
        drvtest::Run r = drvtest::run("raid.json", editDrives, [&](uint32_t ctrl, json& out) {
            KV8_DCMD_MBOX m = mbox();
            // Locate takes the bare drive id in s[0]; the other operations take a reference that
            // also holds the sequence number, e.g. ref(16, 2) is 0x00020010.
            if (c.opcode == KV8_DCMD_PD_LOCATE_START) {
                m.s[0] = static_cast<uint16_t>(c.pid);
            } else {
                m.w[0] = ref(static_cast<uint16_t>(c.pid), static_cast<uint16_t>(c.seq));
                m.w[1] = c.word1;
            }
            out["code"] = kv()->issueDriveOperation(ctrl, c.opcode, nullptr, m);
        });
        EXPECT_EQ(r.results["code"], c.code);
        if (!c.field)
            continue;
        const json& d = drvtest::drive(r.state, c.pid);
        // With a value expected, d.value falls back to null when the key is missing, so the
        // comparison fails with a readable message instead of throwing.
        if (c.value.is_null())
            EXPECT_FALSE(d.contains(c.field)) << d.dump();
        else
            EXPECT_EQ(d.value(c.field, json()), c.value);
    }
}

// Checks the decoded text behind statuses that the table test compares only as numbers. One run
// serves for all three calls because a refusal leaves the drives alone.
TEST(DriveOperation, RefusalsCarryTheFirmwareReason)
{
    drvtest::Run r = drvtest::run("raid.json", editDrives, [](uint32_t ctrl, json& out) {
        KV8_DCMD_MBOX m = mbox();
        m.w[0] = ref(10);
        // The call is an argument of lastResponse, so it finishes before the response data is
        // read; reading later would pick up a following command's answer.
        out["wrongState"] = drvtest::lastResponse(kv()->issueDriveOperation(ctrl, KV8_DCMD_PD_CLEAR_START, nullptr, m));
        m.w[0] = ref(16);
        out["notSed"] = drvtest::lastResponse(kv()->issueDriveOperation(ctrl, KV8_DCMD_PD_UGOOD_SECURE, nullptr, m));
        // Drive 11 is offline but no rebuild was started, so there is nothing to suspend; b[4] is
        // still 0 and asks for no particular kind.
        m.w[0] = ref(11);
        out["noOp"] = drvtest::lastResponse(kv()->suspendResumePdOps(ctrl, KV8_DCMD_PD_OPS_SUSPEND, m));
    });
    EXPECT_NE(r.results["wrongState"]["message"].get<std::string>().find("wrong state"), std::string::npos)
        << r.results["wrongState"];
    EXPECT_NE(r.results["notSed"]["message"].get<std::string>().find("not security capable"), std::string::npos)
        << r.results["notSed"];
    EXPECT_NE(r.results["noOp"]["message"].get<std::string>().find("no operation is in progress"), std::string::npos)
        << r.results["noOp"];
}

// state and lu go together as s[2] and s[3] of the mailbox: with state 2, lu 7 leads to Offln, 8
// to Failed and 9 to Onln; with state 1, 4 leads to UBad and 9 to UGood.
struct StateCase {
    const char* name;
    unsigned pid;
    uint16_t state, lu;
    uint8_t force;
    uint32_t code;
    const char* after;
};

// Crossing between member and unconfigured is refused with 9, in both directions, and leaves the
// drive's state as it was. State 3 is refused with 10 instead.
const StateCase kStates[] = {
    {"online member offline", 10, 2, 7, 0, 0, "Offln"},
    {"offline member online", 11, 2, 9, 0, 0, "Onln"},
    {"online member failed", 10, 2, 8, 0, 0, "Failed"},
    {"unconfigured to JBOD", 16, 4, 0, 0, 0, "JBOD"},
    {"JBOD to unconfigured", 19, 1, 9, 0, 0, "UGood"},
    {"unconfigured bad", 16, 1, 4, 0, 0, "UBad"},
    {"member to unconfigured", 10, 1, 0, 0, 9, "Onln"},
    {"unconfigured to configured", 16, 2, 9, 0, 9, "UGood"},
    {"hot spare is not a state to set", 16, 3, 0, 0, 10, "UGood"},
};

TEST(DriveState, TransitionsAndTheirRefusals)
{
    for (const StateCase& c : kStates) {
        SCOPED_TRACE(c.name);
        drvtest::Run r = drvtest::run("raid.json", editDrives, [&](uint32_t ctrl, json& out) {
            KV8_DCMD_MBOX m = mbox();
            m.w[0] = ref(static_cast<uint16_t>(c.pid));
            m.s[2] = c.state;
            m.s[3] = c.lu;
            m.b[8] = c.force;
            out["set"] = drvtest::lastResponse(kv()->setDriveState(ctrl, m));
            // A following read reports the new state.
            uint8_t dyn[64] = {};
            uint8_t* pdyn = dyn;
            fw::HeldAnswer paths;
            KV8_DCMD_MBOX q = mbox();
            q.s[0] = static_cast<uint16_t>(c.pid);
            VantorumFacade::getInstance()->getDriveInfo(ctrl, nullptr, nullptr, &pdyn, nullptr, q, &paths, nullptr,
                                                        nullptr, nullptr);
            out["fwState"] = u16(dyn, 24);
        });
        EXPECT_EQ(r.results["set"]["code"], c.code) << r.results["set"];
        EXPECT_EQ(drvtest::drive(r.state, c.pid)["state"], c.after);
        // The firmware number is coarser than the state name: members give 2 whether online,
        // offline or failed, JBOD gives 4, and UGood and UBad both give 1. The name check above
        // tells those apart. A refused change from member to unconfigured keeps Onln, so 2 is
        // expected, not the requested 1.
        const uint16_t base = std::string(c.after) == "Onln" || std::string(c.after) == "Offln" ||
                                      std::string(c.after) == "Failed"
                                  ? 2
                                  : std::string(c.after) == "JBOD" ? 4 : 1;
        EXPECT_EQ(r.results["fwState"], base);
    }
}

// Answers read a drive's members once per state and keep them: a change
// made by a request must show in the next answer of the same process, a
// member it adds included (drive 16 starts without "state": unconfigured).
TEST(DriveState, AnswersOfOneProcessFollowItsChanges)
{
    // The state is erased after editDrives has made its copies, so the copies keep theirs and the
    // change of drive 16 to JBOD has to add the key.
    auto edit = [](json& s) {
        editDrives(s);
        for (auto& d : s["controllers"][0]["drives"])
            if (d["id"] == 16) d.erase("state");
    };
    drvtest::Run r = drvtest::run("raid.json", edit, [](uint32_t ctrl, json& out) {
        auto read = [&](uint16_t pid) {
            uint8_t st[56] = {}, ddf[16] = {}, dyn[64] = {};
            uint8_t *pst = st, *pddf = ddf, *pdyn = dyn;
            fw::HeldAnswer paths;
            KV8_DCMD_MBOX q = mbox();
            q.s[0] = pid;
            VantorumFacade::getInstance()->getDriveInfo(ctrl, &pst, &pddf, &pdyn, nullptr, q, &paths, nullptr,
                                                        nullptr, nullptr);
            return json{u16(dyn, 24), ddf[12], u16(st, 10)};   // firmware state, DDF bits, sequence number
        };
        auto set = [&](uint16_t pid, uint16_t state, uint16_t lu) {
            KV8_DCMD_MBOX m = mbox();
            m.w[0] = ref(pid);
            m.s[2] = state;
            m.s[3] = lu;
            return kv()->setDriveState(ctrl, m);
        };
        // This first read is needed: it makes the process hold the drives' old members, so the
        // second read would show stale values if a change did not replace them.
        for (uint16_t pid : {16, 19}) out["before"].push_back(read(pid));
        out["codes"] = {set(16, 4, 0), set(19, 1, 9)};
        for (uint16_t pid : {16, 19}) out["after"].push_back(read(pid));
    });
    EXPECT_EQ(r.results["codes"], json({0, 0}));
    // 16: unconfigured to JBOD; 19: JBOD to unconfigured.
    EXPECT_EQ(r.results["before"], json({{1, 0x00, 1}, {4, 0x00, 1}}));
    // The sequence number stays 1 after a state change, so a reference built earlier still
    // matches.
    EXPECT_EQ(r.results["after"], json({{4, 0x00, 1}, {1, 0x00, 1}}));
}

TEST(DriveState, InvalidStateNamesTheMailboxField)
{
    drvtest::Run r = drvtest::run("raid.json", nullptr, [](uint32_t ctrl, json& out) {
        KV8_DCMD_MBOX m = mbox();
        m.w[0] = ref(16);
        m.s[2] = 3;
        out["set"] = drvtest::lastResponse(kv()->setDriveState(ctrl, m));
    });
    EXPECT_EQ(r.results["set"]["code"], 10);
    EXPECT_NE(r.results["set"]["message"].get<std::string>().find("state hot spare"), std::string::npos)
        << r.results["set"];
}

// Walks one rebuild through its life with a single mailbox. The order matters, as steps rely on
// the state left by earlier ones: the progress, for example, must be read between suspend and
// resume.
TEST(DriveOperation, SuspendResumeAndProgress)
{
    drvtest::Run r = drvtest::run("raid.json", editDrives, [](uint32_t ctrl, json& out) {
        KV8_DCMD_MBOX m = mbox();
        m.w[0] = ref(11);
        out["start"] = kv()->issueDriveOperation(ctrl, KV8_DCMD_PD_REBUILD_START, nullptr, m);
        m.b[4] = 2;   // copyback: not what runs
        out["wrongKind"] = kv()->suspendResumePdOps(ctrl, KV8_DCMD_PD_OPS_SUSPEND, m);
        m.b[4] = 1;
        out["suspend"] = kv()->suspendResumePdOps(ctrl, KV8_DCMD_PD_OPS_SUSPEND, m);
        out["again"] = kv()->suspendResumePdOps(ctrl, KV8_DCMD_PD_OPS_SUSPEND, m);
        fw::HeldAnswer held;
        VantorumFacade::getInstance()->getDriveProgress(ctrl, 11, &held);
        const uint8_t* p = held.bytes();
        out["progress"] = {p[8 + 24], p[8 + 36]};
        // Kind 0 matches whatever runs: it resumes the rebuild that was suspended as kind 1.
        m.b[4] = 0;
        out["resume"] = kv()->suspendResumePdOps(ctrl, KV8_DCMD_PD_OPS_RESUME, m);
        out["resumeAgain"] = kv()->suspendResumePdOps(ctrl, KV8_DCMD_PD_OPS_RESUME, m);
        // Nothing is suspended by now, yet the answer is 10 and not 29, so an unknown kind is
        // refused before the operation's condition counts.
        m.b[4] = 3;
        out["badKind"] = kv()->suspendResumePdOps(ctrl, KV8_DCMD_PD_OPS_RESUME, m);
        m.b[4] = 0;
        out["abort"] = kv()->issueDriveOperation(ctrl, KV8_DCMD_PD_REBUILD_ABORT, nullptr, m);
    });
    const json& o = r.results;
    EXPECT_EQ(o["start"], 0);
    EXPECT_EQ(o["wrongKind"], 27);   // no such operation running
    EXPECT_EQ(o["suspend"], 0);
    EXPECT_EQ(o["again"], 28);       // already suspended
    EXPECT_EQ(o["progress"], json({1, 0x07}));   // rebuild, suspended
    EXPECT_EQ(o["resume"], 0);
    EXPECT_EQ(o["resumeAgain"], 29); // not suspended
    EXPECT_EQ(o["badKind"], 10);
    EXPECT_EQ(o["abort"], 0);
    const json& d = drvtest::drive(r.state, 11);
    EXPECT_FALSE(d.contains("operation"));
    // Aborting returns the drive to offline, where it stood before the rebuild.
    EXPECT_EQ(d["state"], "Offln");
}

TEST(DriveOperation, ReplaceMissingMemberTakesItsRow)
{
    // Drive group 0: SAS and SATA hard disks. Drive 19 (a SATA hard disk,
    // here unconfigured) fits; drive 16, an NVMe SSD, is of another kind.
    drvtest::Run r = drvtest::run(
        "raid.json",
        [](json& s) {
            // Drive 12 is marked missing while the group still lists it, which opens row 2 of 10,
            // 11, 12, 13.
            for (auto& d : s["controllers"][0]["drives"]) {
                if (d["id"] == 12)
                    d["state"] = "Missing";
                if (d["id"] == 19)
                    d["state"] = "UGood";
            }
        },
        [](uint32_t ctrl, json& out) {
            KV8_DCMD_MBOX m = mbox();
            m.w[0] = ref(19);
            m.w[1] = 0 | (1u << 16);   // array 0 (drive group 0), sequence number 1
            m.b[8] = 1;     // row of drive 11: not missing
            out["notMissing"] = kv()->issueReplaceMissingDrive(ctrl, m);
            // Group 0 has rows 0 to 3; a row past the end gives 10, unlike a row that exists but
            // is occupied, which gives 9.
            m.b[8] = 9;
            out["noRow"] = kv()->issueReplaceMissingDrive(ctrl, m);
            m.b[8] = 2;
            m.w[0] = ref(16);
            out["otherKind"] = kv()->issueReplaceMissingDrive(ctrl, m);
            // The valid request comes last because it fills the row; run earlier, it would leave
            // no missing row for the refusal of the other kind.
            m.w[0] = ref(19);
            out["replace"] = kv()->issueReplaceMissingDrive(ctrl, m);
        });
    EXPECT_EQ(r.results["notMissing"], 9);
    EXPECT_EQ(r.results["noRow"], 10);
    EXPECT_EQ(r.results["otherKind"], 16);
    EXPECT_EQ(r.results["replace"], 0);
    const json& c = r.state["controllers"][0];
    EXPECT_EQ(c["driveGroups"][0]["drives"], json({10, 11, 19, 13}));
    // The new member starts offline, the state from which the operation table starts a rebuild.
    EXPECT_EQ(drvtest::drive(r.state, 19)["state"], "Offln");
    EXPECT_EQ(drvtest::drive(r.state, 19)["driveGroup"], 0);
    EXPECT_EQ(drvtest::drive(r.state, 16)["state"], "UGood");
    EXPECT_EQ(drvtest::drive(r.state, 12)["state"], "UBad");
}

TEST(DriveOperation, PowerStateBitmapNamesTheDrivesChanged)
{
    drvtest::Run r = drvtest::run("raid.json", nullptr, [](uint32_t ctrl, json& out) {
        // Drives 10 (online: not settable), 16 and 19, and 40 (no such drive).
        uint8_t input[12] = {};
        input[0] = 64;
        // Each id sets one bit after the first 4 bytes: 10 gives 0x04 in byte 5, 16 and 19
        // together give 0x09 in byte 6, and 40 gives 0x01 in byte 9.
        for (unsigned bit : {10u, 16u, 19u, 40u})
            input[4 + bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
        fw::HeldAnswer result;
        // Succeeds even though two of the four drives cannot be changed; the result bitmap tells
        // which ones were.
        out["code"] = VantorumFacade::getInstance()->setDrivePowerState(ctrl, 1, input, &result, 12);
        std::vector<unsigned> set;
        fw::BitmapView(result, 12).forEach([&set](uint32_t bit) { set.push_back(bit); });
        out["result"] = set;
    });
    EXPECT_EQ(r.results["code"], 0);
    EXPECT_EQ(r.results["result"], json({16, 19}));
    EXPECT_EQ(drvtest::drive(r.state, 16)["powerState"], "PowerSave");
    EXPECT_EQ(drvtest::drive(r.state, 10)["powerState"], "On");
}

TEST(DriveEraseServed, InformationStartAndAbort)
{
    drvtest::Run r = drvtest::run("raid.json", editDrives, [](uint32_t ctrl, json& out) {
        fw::HeldAnswer held;
        out["infoCode"] = kv()->getDriveSecureEraseInfo(ctrl, 20, &held);
        if (const uint8_t* info = held.bytes()) {
            std::vector<unsigned> types;
            // The count sits at byte 2 and entries of 24 bytes start at byte 8, with the type 12
            // bytes in: bytes 20, 44, 68 and 92 for four entries.
            for (unsigned k = 0; k < u16(info, 2); ++k)
                types.push_back(info[8 + 24 * k + 12]);
            out["types"] = types;
        }
        KV8_PD_ERASE_PARAMS p;
        std::memset(&p, 0, sizeof p);
        p.ref = ref(16);
        p.eraseType = 32;   // cryptographic: drive 16 is not a SED
        out["crypto"] = drvtest::lastResponse(kv()->startDriveSecureErase(ctrl, reinterpret_cast<uint8_t*>(&p)));
        p.eraseType = 1;
        out["start"] = kv()->startDriveSecureErase(ctrl, reinterpret_cast<uint8_t*>(&p));
        fw::HeldAnswer progress;
        VantorumFacade::getInstance()->getDriveProgress(ctrl, 16, &progress);
        // Same byte as in the rebuild test: there 1 stands for a rebuild, here 5 for an erase.
        out["op"] = progress.bytes()[8 + 24];
        KV8_DCMD_MBOX m = mbox();
        m.w[0] = ref(16);
        out["abort"] = kv()->abortDriveSecureErase(ctrl, m);
        // The first abort already ended the erase, so the repeat finds no operation and gets 27.
        out["abortAgain"] = kv()->abortDriveSecureErase(ctrl, m);
    });
    const json& o = r.results;
    EXPECT_EQ(o["infoCode"], 0);
    EXPECT_EQ(o["types"], json({0, 1, 2, 32}));
    EXPECT_EQ(o["crypto"]["code"], 10);
    EXPECT_EQ(o["start"], 0);
    EXPECT_EQ(o["op"], 5);
    EXPECT_EQ(o["abort"], 0);
    EXPECT_EQ(o["abortAgain"], 27);
    EXPECT_FALSE(drvtest::drive(r.state, 16).contains("operation"));
}

TEST(DriveReconfiguration, OfferedByNvmeDrivesOnly)
{
    drvtest::Run r = drvtest::run("raid.json", nullptr, [](uint32_t ctrl, json& out) {
        for (unsigned pid : {16u, 10u}) {
            uint8_t summary[32], second[32];
            fw::HeldAnswer entries, formats;
            KV8_DCMD_MBOX m = mbox();
            m.w[0] = ref(static_cast<uint16_t>(pid));
            uint32_t code = VantorumFacade::getInstance()->getReconfigurInfo(ctrl, summary, &entries, &formats,
                                                                            second, m);
            // 0xFFFF marks an answer that was not delivered, which sets it apart from one with no
            // entries; drive 16 must give the latter, a count of 0.
            out["info" + std::to_string(pid)] = {code, summary[0], entries ? u16(entries.bytes(), 2) : 0xFFFF};
        }
        uint8_t params[32] = {};
        params[0] = 1;
        params[4] = 32;
        KV8_DCMD_MBOX m = mbox();
        m.w[0] = ref(16);
        m.b[4] = 1;
        out["start"] = VantorumFacade::getInstance()->issueDriveReconfigure(ctrl, params, m);
        // Stopping goes through the general drive operation call, with the mailbox of the start,
        // and comes after it so that there is a reconfiguration to stop.
        out["stop"] = kv()->issueDriveOperation(ctrl, KV8_DCMD_PD_RECONFIG_STOP, nullptr, m);
    });
    EXPECT_EQ(r.results["info16"], json({0, 0x39, 0}));
    EXPECT_EQ(r.results["info10"][0], 13);   // the drive type is wrong
    EXPECT_EQ(r.results["start"], 0);
    EXPECT_EQ(r.results["stop"], 0);
}

}  // namespace
