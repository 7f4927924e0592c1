// "/cx/fall show [all]|import [preview]|del" on controllers with no, plain,
// only locked and mixed foreign configurations: locked foreign drives
// unlocked by their key (option or token file), each change followed by
// the views that show what the controller now holds.
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

struct Result {
    int exitCode = -1;
    json status;
    json data;
};

Result runJson(const e2e::System& sys, std::vector<std::string> args, const std::string& edition = "marnexa2")
{
    args.push_back("j");
    vttest::RunResult r = sys.run(edition, args);
    Result out;
    out.exitCode = r.exitCode;
    json doc = e2e::parseDocument(r.out);
    if (doc.contains("Controllers") && doc["Controllers"].size() == 1) {
        out.status = doc["Controllers"][0]["Command Status"];
        out.data = doc["Controllers"][0].value("Response Data", json::object());
    }
    return out;
}

const char kKey[] = "Vault#Key-2026";

json& ctrl(json& s) { return s["controllers"][0]; }

json& driveOf(json& s, int id)
{
    for (json& d : ctrl(s)["drives"])
        if (d["id"] == id)
            return d;
    throw std::runtime_error("no drive");
}

// The moved controller's drives: a mirror of disks, a mirror of locked SSDs
// and a hot spare; variants keep only part of it.
json foreign(const std::function<void(json&)>& edit = nullptr)
{
    json s = e2e::fixture("foreign.json");
    if (edit)
        edit(s);
    return s;
}

void onlyLocked(json& s)
{
    for (int id : {20, 21, 24})
        driveOf(s, id)["foreign"] = false;
    json& f = ctrl(s)["foreign"];
    f["driveGroups"].erase(0);
    f["virtualDrives"].erase(0);
    f["spares"] = json::array();
}

void plain(json& s)
{
    for (int id : {22, 23})
        driveOf(s, id)["locked"] = false;
    ctrl(s)["foreign"]["lockedDrives"] = json::array();
}

// The second SSD locked under another key id.
void twoKeyIds(json& s)
{
    json& d = driveOf(s, 23);
    d["keyId"] = "vault-key-8";
    d["lockKey"] = {{"salt", "00112233445566778899aabbccddeeff"},
                    {"sha256", "f5d0c3b1a1e4f2c3b8e0e4b5f2b0a0d2c5c8f0e2a7b1c3d4e5f60718293a4b5c"}};
}

std::vector<std::string> vdNames(const e2e::System& sys)
{
    Result r = runJson(sys, {"/c0/vall", "show"});
    std::vector<std::string> names;
    for (const json& vd : r.data.value("Virtual Drives", json::array()))
        names.push_back(vd["Name"]);
    return names;
}

json row(const std::string& item, const std::string& text) { return json::array({{{"Prop", item}, {"Description", text}}}); }

json failedRow(const std::string& item, int code, const std::string& type, const std::string& text)
{
    return json::array({{{"Prop", item}, {"Status", "Failed"}, {"ErrType", type}, {"ErrCd", code}, {"ErrMsg", text}}});
}

// The foreign view once the faults are gone: the key unlocked the locked
// mirror's drives, so every foreign drive is importable.
void expectEveryForeignDriveImportable(const e2e::System& sys)
{
    json state = json::parse(sys.dir().read("state.json"));
    ctrl(state).erase("faults");
    sys.dir().write("state.json", state.dump());
    Result after = runJson(sys, {"/c0/fall", "show"});
    EXPECT_EQ(after.data["Total Importable Foreign PDs"], 5);
    EXPECT_FALSE(after.data.contains("Total Non Importable Foreign PDs"));
}

TEST(ForeignConfig, ShowListsEveryKindOfForeignConfiguration)
{
    struct Case {
        const char* what;
        json state;
        json groups;          // "Total foreign drive groups", null when absent
        json nonImportable;   // "Total Non Importable Foreign PDs"
        json importable;      // "Total Importable Foreign PDs"
        const char* description;
    } cases[] = {
        {"none", e2e::fixture("raid.json"), nullptr, nullptr, nullptr, "Could not find any foreign Configuration."},
        {"plain", foreign(plain), 2, nullptr, 5, "Operation on foreign configuration Succeeded"},
        {"only locked", foreign(onlyLocked), nullptr, 2, nullptr, "Operation on foreign configuration Succeeded"},
        {"mixed", foreign(), 2, 2, 3, "Operation on foreign configuration Succeeded"},
    };
    for (const Case& c : cases) {
        e2e::System sys(c.state);
        Result r = runJson(sys, {"/c0/fall", "show"});
        EXPECT_EQ(r.exitCode, 0) << c.what;
        EXPECT_EQ(r.status["Status"], "Success") << c.what;
        EXPECT_EQ(r.status["Description"], c.description) << c.what;
        EXPECT_EQ(r.data.value("Total foreign drive groups", json()), c.groups) << c.what;
        EXPECT_EQ(r.data.value("Total Non Importable Foreign PDs", json()), c.nonImportable) << c.what;
        EXPECT_EQ(r.data.value("Total Importable Foreign PDs", json()), c.importable) << c.what;
    }

    // The groups get display numbers from 0; sizes in the controller's units.
    e2e::System sys(foreign());
    Result r = runJson(sys, {"/c0/fall", "show"});
    const json expected = {
        {{"DG", 0}, {"EID:Slot", "-"}, {"PID", "-"}, {"Type", "RAID1"}, {"State", "Frgn"}, {"Status", "-"},
         {"Size", "7.277 TiB"}, {"KeyId", "-"}, {"NumVDs", 1}},
        {{"DG", 1}, {"EID:Slot", "-"}, {"PID", "-"}, {"Type", "RAID1"}, {"State", "Frgn"}, {"Status", "-"},
         {"Size", "1.746 TiB"}, {"KeyId", "-"}, {"NumVDs", 1}}};
    EXPECT_EQ(r.data["Foreign Configuration"], expected);
    std::vector<int> locked;
    for (const json& d : r.data["Non Importable Drives"])
        locked.push_back(d["PID"]);
    EXPECT_EQ(locked, std::vector<int>({22, 23}));

    // With the topology: each group's rows, then the foreign hot spare.
    Result all = runJson(sys, {"/c0/fall", "show", "all"});
    EXPECT_EQ(all.exitCode, 0);
    EXPECT_EQ(all.data["Total Foreign Drive Groups"], 2);
    const json& topology = all.data["Foreign Topology"];
    ASSERT_EQ(topology.size(), 9u);
    EXPECT_EQ(topology[7]["DG"], 1);
    EXPECT_EQ(topology[7]["PID"], 23);
    EXPECT_EQ(topology[8], json({{"DG", "-"}, {"Span", "-"}, {"Row", "-"}, {"EID:Slot", "252:14"}, {"PID", 24},
                                 {"Type", "DRIVE"}, {"State", "Frgn"}, {"Status", "-"}, {"BT", "-"},
                                 {"Size", "7.277 TiB"}, {"PDC", "-"}, {"Secured", "-"}, {"FSpace", "-"}}));
}

TEST(ForeignConfig, ImportWithTheKeyBringsEveryGroupAndPersists)
{
    e2e::System sys(foreign());
    Result r = runJson(sys, {"/c0/fall", "import", std::string("securitykey=") + kKey});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.status["Status"], "Success");
    EXPECT_EQ(r.data["Foreign Import status"], row("Foreign Import", "PD are unlocked. Foreign import successful"));
    EXPECT_EQ(r.data["Total remaining foreign PDs"], 0);
    // Only the display verbs list the unlocked drives.
    EXPECT_FALSE(r.data.contains("Unlocked Drive Information"));

    Result after = runJson(sys, {"/c0/fall", "show"});
    EXPECT_EQ(after.status["Description"], "Could not find any foreign Configuration.");
    EXPECT_EQ(vdNames(sys), std::vector<std::string>({"data0", "logs", "boot", "moved", "vault"}));
    // The moved hot spare is the controller's own now.
    Result spare = runJson(sys, {"/c0/e252/s14", "show"});
    ASSERT_EQ(spare.data["Drive Information"].size(), 1u);
    EXPECT_EQ(spare.data["Drive Information"][0]["State"], "GHS");
}

TEST(ForeignConfig, ImportWithoutTheKeyLeavesTheLockedGroupForeign)
{
    e2e::System sys(foreign());
    Result r = runJson(sys, {"/c0/fall", "import"});
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.status["Status"], "Failure");
    EXPECT_EQ(r.status["Description"], "Operation on foreign configuration failed");
    EXPECT_EQ(r.data["Foreign Import status"], row("Foreign Import", "Foreign import successful"));
    EXPECT_EQ(r.data["Total remaining foreign PDs"], 2);
    EXPECT_EQ(vdNames(sys), std::vector<std::string>({"data0", "logs", "boot", "moved"}));
    Result after = runJson(sys, {"/c0/fall", "show"});
    EXPECT_EQ(after.data["Total Non Importable Foreign PDs"], 2);
    EXPECT_FALSE(after.data.contains("Total Importable Foreign PDs"));

    // Only locked drives and no key: nothing to import.
    Result again = runJson(sys, {"/c0/fall", "import"});
    EXPECT_EQ(again.exitCode, 255);
    EXPECT_EQ(again.data["Foreign Import status"],
              failedRow("Foreign Import", 255, "CLI", "Could not find any foreign Configuration."));
    EXPECT_EQ(again.data["Total remaining foreign PDs"], 2);
}

TEST(ForeignConfig, ClearForgetsTheForeignConfiguration)
{
    e2e::System plainSys(foreign(plain));
    Result r = runJson(plainSys, {"/c0/fall", "del"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.data["Foreign Delete status"], row("Foreign Delete", "Delete foreign configuration successful"));
    EXPECT_EQ(r.data["Total remaining foreign PDs"], 0);
    EXPECT_EQ(runJson(plainSys, {"/c0/fall", "show"}).status["Description"],
              "Could not find any foreign Configuration.");
    EXPECT_EQ(vdNames(plainSys), std::vector<std::string>({"data0", "logs", "boot"}));

    // The locked drives cannot be written: they remain, and so does the
    // command's failure.
    e2e::System sys(foreign());
    Result mixed = runJson(sys, {"/c0/fall", "del"});
    EXPECT_EQ(mixed.exitCode, 255);
    EXPECT_EQ(mixed.status["Description"], "Operation on foreign configuration failed");
    EXPECT_EQ(mixed.data["Foreign Delete status"], row("Foreign Delete", "Delete foreign configuration successful"));
    EXPECT_EQ(mixed.data["Total remaining foreign PDs"], 2);
    Result left = runJson(sys, {"/c0/fall", "show"});
    EXPECT_EQ(left.data["Total Non Importable Foreign PDs"], 2);
    EXPECT_FALSE(left.data.contains("Total Importable Foreign PDs"));
    EXPECT_EQ(vdNames(sys), std::vector<std::string>({"data0", "logs", "boot"}));

    // A controller that cannot clear refuses at once and keeps its drives.
    e2e::System noClear(foreign([](json& s) { ctrl(s)["staticInfo"]["supportForeignCfgClear"] = false; }));
    Result unsupported = runJson(noClear, {"/c0/fall", "del"});
    EXPECT_EQ(unsupported.exitCode, 255);
    EXPECT_EQ(unsupported.status["Description"], "Controller does not support Foreign Configuration Clear.");
    EXPECT_EQ(runJson(noClear, {"/c0/fall", "show"}).data["Total Importable Foreign PDs"], 3);

    // Only locked drives: the clear finds nothing it may touch.
    e2e::System locked(foreign(onlyLocked));
    Result refused = runJson(locked, {"/c0/fall", "delete"});
    EXPECT_EQ(refused.exitCode, 255);
    EXPECT_EQ(refused.data["Foreign Delete status"],
              row("Foreign Delete", "Could not find any foreign Configuration."));
    EXPECT_EQ(refused.data["Total remaining foreign PDs"], 2);
    EXPECT_EQ(runJson(locked, {"/c0/fall", "show"}).data["Total Non Importable Foreign PDs"], 2);

    Result keyed = runJson(locked, {"/c0/fall", "delete", std::string("securitykey=") + kKey});
    EXPECT_EQ(keyed.exitCode, 0);
    EXPECT_EQ(keyed.data["Foreign Delete status"],
              row("Foreign Delete", "PDs are unlocked. Delete foreign configuration successful"));
    EXPECT_EQ(keyed.data["Total remaining foreign PDs"], 0);
    EXPECT_EQ(runJson(locked, {"/c0/fall", "show"}).status["Description"],
              "Could not find any foreign Configuration.");
    EXPECT_EQ(vdNames(locked), std::vector<std::string>({"data0", "logs", "boot"}));
}

// Locked foreign drives outlive the clear: locked, foreign, refused by a new
// virtual drive and by an overwrite, until a new media key erases them.
TEST(ForeignConfig, LockedDrivesStayLockedAfterTheClearUntilErased)
{
    e2e::System sys(foreign());
    ASSERT_EQ(runJson(sys, {"/c0/fall", "del"}).exitCode, 255);
    auto unitProperties = [&](const char* drive) {
        Result r = runJson(sys, {std::string("/c0/") + drive, "show", "all"});
        const json& detail = r.data["Drives List"][0]["Drive Detailed Information"]["LU/NS 0/- Properties"];
        return json({detail["Secured"], detail["Locked"], r.data["Drives List"][0]["Drive Information"]["DG"]});
    };
    EXPECT_EQ(unitProperties("e252/s12"), json({"Yes", "Yes", "F"}));
    EXPECT_EQ(unitProperties("e252/s10"), json({"No", "No", "-"}));   // unlocked and cleared

    const std::string sedState = "The requested operation is not possible because of the current SED state of the PD.";
    Result add = runJson(sys, {"/c0", "add", "vd", "r1", "drives=252:12-13"});
    EXPECT_NE(add.exitCode, 0);
    EXPECT_EQ(add.status["Description"], sedState);
    EXPECT_EQ(vdNames(sys), std::vector<std::string>({"data0", "logs", "boot"}));
    Result overwrite = runJson(sys, {"/c0/e252/s12", "start", "erase", "type=simple", "force"});
    EXPECT_NE(overwrite.exitCode, 0);
    ASSERT_EQ(overwrite.status["Detailed Status"].size(), 1u) << overwrite.status;
    EXPECT_EQ(overwrite.status["Detailed Status"][0]["ErrMsg"], sedState);

    // A cryptographic erase, read until it is over, and a revert.
    ASSERT_EQ(runJson(sys, {"/c0/e252/s12", "start", "erase", "type=crypto", "force"}).exitCode, 0);
    std::string status;
    for (int reads = 0; reads < 20 && status != "Not in progress"; ++reads)
        status = runJson(sys, {"/c0/e252/s12", "show", "erase"}).data[0]["Status"];
    EXPECT_EQ(status, "Not in progress");
    EXPECT_EQ(unitProperties("e252/s12"), json({"No", "No", "-"}));
    EXPECT_EQ(runJson(sys, {"/c0/fall", "show"}).data["Total Non Importable Foreign PDs"], 1);
    ASSERT_EQ(runJson(sys, {"/c0/e252/s13", "start", "erase", "type=reprovision", "force"}).exitCode, 0);
    EXPECT_EQ(runJson(sys, {"/c0/fall", "show"}).status["Description"], "Could not find any foreign Configuration.");

    ASSERT_EQ(runJson(sys, {"/c0", "add", "vd", "r1", "name=reused", "drives=252:12-13"}).exitCode, 0);
    EXPECT_EQ(vdNames(sys), std::vector<std::string>({"data0", "logs", "boot", "reused"}));
}

TEST(ForeignConfig, PreviewShowsWhatAnImportWouldBring)
{
    e2e::System sys(foreign());
    Result r = runJson(sys, {"/c0/fall", "import", "preview"});
    EXPECT_EQ(r.exitCode, 0);
    const json vds = {{{"DG", 0}, {"VD", 0}, {"Size", "3.638 TiB"}, {"Type", "RAID1"}, {"State", "Optl"}},
                      {{"DG", 1}, {"VD", 1}, {"Size", "894.248 GiB"}, {"Type", "RAID1"}, {"State", "Optl"}}};
    EXPECT_EQ(r.data["Foreign VD List"], vds);
    EXPECT_EQ(r.data["Total Foreign Virtual Drives"], 2);
    EXPECT_EQ(r.data["Total remaining foreign PDs"], 5);
    EXPECT_EQ(vdNames(sys), std::vector<std::string>({"data0", "logs", "boot"}));

    e2e::System lockedOnly(foreign(onlyLocked));
    Result none = runJson(lockedOnly, {"/c0/fall", "import", "preview"});
    EXPECT_EQ(none.exitCode, 255);
    EXPECT_EQ(none.data["Foreign Import Preview status"],
              failedRow("Foreign Import Preview", 255, "CLI", "Could not find any foreign Configuration."));
}

// A preview only reads: a read it could not make fails it with that read's
// status and names it, never "Succeeded" over values it could not read. With
// a key it unlocks drives first, and is told as a change.
TEST(ForeignConfig, APreviewWhoseReadFailedFailsAndNamesTheRead)
{
    const struct {
        const char* what;
        json fault;
        int exitCode;
        const char* told;
        json importable;   // "Total Importable Foreign PDs"
    } cases[] = {
        {"a drive's operation progress", {{"dcmd", "0x02060100"}, {"fwStatus", 4}}, 4,
         "Could not read the drive's operation progress (0x02060100): ", 3},
        // Whether a drive may be imported: the count is unknown, and the
        // failure names the read, not the preview in words of its own.
        {"the allowed operations, one byte short", {{"dcmd", "0x020A0100"}, {"transfer", "short"}}, 255,
         "Could not read the drive's allowed operations (0x020A0100): The firmware's answer did not carry the data "
         "asked for.",
         "Unknown"},
        {"the allowed operations of the first drive only", {{"dcmd", "0x020A0100"}, {"fwStatus", 3}, {"once", true}},
         3, "Could not read the drive's allowed operations (0x020A0100).", "Unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        e2e::System sys(e2e::withFaults(foreign(), json::array({c.fault})));
        Result r = runJson(sys, {"/c0/fall", "import", "preview"});
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.status.value("Status", ""), "Failure");
        EXPECT_EQ(r.status.value("Description", "").rfind(c.told, 0), 0u) << r.status.dump();
        EXPECT_EQ(r.data["Total Importable Foreign PDs"], c.importable);
        EXPECT_EQ(r.data["Foreign Preview"].size(), 9u);
        EXPECT_EQ(vdNames(sys), std::vector<std::string>({"data0", "logs", "boot"}));
    }
}

// A preview given the key unlocks the drives first: when a step after the
// unlock fails, the report lists the drives it unlocked beside the
// failure, and the unlock persists. A preview that does not fail lists
// none.
TEST(ForeignConfig, APreviewThatFailsAfterTheUnlockListsTheUnlockedDrives)
{
    const std::string key = std::string("securitykey=") + kKey;
    const struct {
        const char* what;
        json fault;
        int exitCode;
        const char* told;   // the start of the description
        json detailed;      // "Detailed Status", null when there is none
    } cases[] = {
        {"a drive's allowed operations", {{"dcmd", "0x020A0100"}, {"fwStatus", 3}}, 3,
         "Operation on foreign configuration failed", failedRow("Foreign", 3, "DCMD", "Drives Unlocked. ")},
        // The drives after the first one answer: the first failure stands.
        {"the first drive's allowed operations", {{"dcmd", "0x020A0100"}, {"fwStatus", 3}, {"once", true}}, 3,
         "Operation on foreign configuration failed", nullptr},
        {"a drive's inquiry", {{"mpiFunction", "0x20"}, {"errno", "EIO"}, {"once", true}}, 53,
         "Some drive properties might not be available because a SCSI command has failed.", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        e2e::System sys(e2e::withFaults(foreign(), json::array({c.fault})));
        Result r = runJson(sys, {"/c0/fall", "import", "preview", key, "keyid=vault-key-7"});
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.status.value("Status", ""), "Failure");
        EXPECT_EQ(r.status.value("Description", "").rfind(c.told, 0), 0u) << r.status.dump();
        if (c.detailed.is_null() && c.exitCode != 53) {
            // Its row says the drives were unlocked, with the first failure's code.
            ASSERT_EQ(r.status.value("Detailed Status", json()).size(), 1u) << r.status.dump();
            EXPECT_EQ(r.status["Detailed Status"][0]["ErrCd"], 3);
            EXPECT_EQ(r.status["Detailed Status"][0]["ErrMsg"], "Drives Unlocked. ");
        } else {
            EXPECT_EQ(r.status.value("Detailed Status", json()), c.detailed);
        }
        EXPECT_EQ(r.data["Unlocked Drive Information"],
                  json::parse(R"([{"EID:Slot":"252:12","PID":22,"KeyId":"vault-key-7","State":"Unlocked"},
                                  {"EID:Slot":"252:13","PID":23,"KeyId":"vault-key-7","State":"Unlocked"}])"));
        expectEveryForeignDriveImportable(sys);
    }
    e2e::System clean(foreign());
    Result r = runJson(clean, {"/c0/fall", "import", "preview", key, "keyid=vault-key-7"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(r.data.contains("Unlocked Drive Information"));
    EXPECT_EQ(r.data["Total Importable Foreign PDs"], 5);
}

// A foreign virtual drive runs no operation on this controller: its rows
// read no background task, whether its id is free here (a mirror moved
// back from another controller keeps its id 2) or names one of this
// controller's own virtual drives that runs a consistency check
// (foreign.json's ids 0 and 1). Its progress is never asked for.
TEST(ForeignConfig, AForeignVirtualDriveRunsNoOperationHere)
{
    json busy = e2e::fixture("foreign.json");
    for (json& vd : ctrl(busy)["virtualDrives"])
        vd["operations"] = json::array({{{"type", "cc"}, {"progress", 30000}, {"elapsedSeconds", 600}}});
    const struct {
        const char* what;
        json state;
        std::vector<std::string> command;
        const char* table;
        int groups;
    } cases[] = {
        {"moved mirror, preview", e2e::fixture("moved-mirror.json"), {"/c0/fall", "import", "preview"},
         "Foreign Preview", 1},
        {"moved mirror, show all", e2e::fixture("moved-mirror.json"), {"/c0/fall", "show", "all"},
         "Foreign Topology", 1},
        {"own ids busy, preview", busy, {"/c0/fall", "import", "preview"}, "Foreign Preview", 2},
        {"own ids busy, show all", busy, {"/c0/fall", "show", "all"}, "Foreign Topology", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        e2e::System sys(c.state);
        const std::string log = sys.dir().file("requests.log");
        std::vector<std::string> args = c.command;
        args.push_back("j");
        const vttest::RunResult run = sys.run("marnexa2", args, {{"VT8_EMULATOR_LOG", log}});
        EXPECT_EQ(run.exitCode, 0) << run.out;
        const json doc = e2e::parseDocument(run.out)["Controllers"][0];
        EXPECT_EQ(doc["Command Status"]["Description"], "Operation on foreign configuration Succeeded");
        std::set<int> groups;
        for (const json& r : doc["Response Data"][c.table]) {
            if (!r["DG"].is_number())
                continue;   // the foreign hot spare
            groups.insert(r["DG"].get<int>());
            EXPECT_EQ(r["BT"], "N") << r.dump();
        }
        EXPECT_EQ(groups.size(), static_cast<size_t>(c.groups));
        for (const json& q : e2e::requestLog(log))
            EXPECT_NE(q.value("opcode", json()), json("0x03080100")) << q.dump();
    }

    // The moved mirror's preview lists its virtual drive under its own id,
    // and the import brings it so.
    e2e::System sys(e2e::fixture("moved-mirror.json"));
    Result preview = runJson(sys, {"/c0/fall", "import", "preview"});
    EXPECT_EQ(preview.data["Foreign VD List"],
              json::array({{{"DG", 0}, {"VD", 2}, {"Size", "894.069 GiB"}, {"Type", "RAID1"}, {"State", "Optl"}}}));
    EXPECT_EQ(vdNames(sys), std::vector<std::string>({"data0", "logs"}));
    EXPECT_EQ(runJson(sys, {"/c0/fall", "import"}).exitCode, 0);
    EXPECT_EQ(runJson(sys, {"/c0/v2", "show"}).data["Virtual Drives"][0]["Name"], "boot");
}

// A preview whose reads failed keeps what it could read and says "Unknown"
// for the rest: a group whose drives cannot tell that they are foreign is
// still the foreign configuration's (never "nothing to preview"), so is a
// spare of it, a size whose block size is unknown is unknown (never a size
// in the wrong unit), and a drive that could not be classified leaves the
// importable count unknown. The foreign view never takes this controller's
// own hot spare for a foreign one.
TEST(ForeignConfig, APreviewKeepsWhatItReadAroundAFailedRead)
{
    const json driveInfo = {{"dcmd", "0x02010000"}, {"errno", "EIO"}};
    const json driveUnits = {{"dcmd", "0x02020000"}, {"errno", "EIO"}};
    const json allowedOps = {{"dcmd", "0x020A0100"}, {"errno", "EIO"}, {"once", true}};
    const struct {
        const char* what;
        const char* fixture;
        json fault;
        std::vector<std::string> command;
        const char* table;
        std::vector<json> pids;   // the table's PID column
        json vdSize;              // the first foreign virtual drive's size (null: no list)
        json importable;          // "Total Importable Foreign PDs"
    } cases[] = {
        {"drive information", "moved-mirror.json", driveInfo, {"/c0/fall", "import", "preview"}, "Foreign Preview",
         {"-", "-", 14, 15}, "Unknown", 2},
        {"drive information, foreign spare", "foreign.json", driveInfo, {"/c0/fall", "import", "preview"},
         "Foreign Preview", {"-", "-", 20, 21, "-", "-", 22, 23, 24}, "Unknown", 3},
        {"drive units", "moved-mirror.json", driveUnits, {"/c0/fall", "import", "preview"}, "Foreign Preview",
         {"-", "-", 14, 15}, "Unknown", 2},
        {"allowed operations", "moved-mirror.json", allowedOps, {"/c0/fall", "import", "preview"}, "Foreign Preview",
         {"-", "-", 14, 15}, "894.069 GiB", "Unknown"},
        {"drive information, own spare", "moved-mirror.json", driveInfo, {"/c0/fall", "show", "all"},
         "Foreign Topology", {"-", "-", 14, 15}, nullptr, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        e2e::System sys(e2e::withFaults(e2e::fixture(c.fixture), json::array({c.fault})));
        const std::string log = sys.dir().file("requests.log");
        std::vector<std::string> args = c.command;
        args.push_back("j");
        const vttest::RunResult run = sys.run("marnexa2", args, {{"VT8_EMULATOR_LOG", log}});
        Result r;
        r.exitCode = run.exitCode;
        const json doc = e2e::parseDocument(run.out)["Controllers"][0];
        r.status = doc["Command Status"];
        r.data = doc.value("Response Data", json::object());
        // The foreign virtual drives stay foreign when their drives cannot
        // tell it: none is read by its id here.
        for (const json& q : e2e::requestLog(log))
            EXPECT_NE(q.value("opcode", json()), json("0x03080100")) << q.dump();
        EXPECT_EQ(r.exitCode, 5);
        EXPECT_EQ(r.status.value("Status", ""), "Failure");
        EXPECT_EQ(r.status.value("Description", "").rfind("Could not read the drive", 0), 0u) << r.status.dump();
        EXPECT_FALSE(r.data.contains("Foreign Import Preview status")) << r.data.dump();
        std::vector<json> pids;
        for (const json& row : r.data.value(c.table, json::array()))
            pids.push_back(row["PID"]);
        EXPECT_EQ(pids, c.pids);
        EXPECT_EQ(r.data.contains("Foreign VD List") ? r.data["Foreign VD List"][0]["Size"] : json(), c.vdSize);
        EXPECT_EQ(r.data.value("Total Importable Foreign PDs", json()), c.importable);
    }
}

TEST(ForeignConfig, UnlockingShowsTheDrivesAndPersists)
{
    e2e::System sys(foreign());
    Result r = runJson(sys, {"/c0/fall", "show", std::string("securitykey=") + kKey, "keyid=vault-key-7"});
    EXPECT_EQ(r.exitCode, 0);
    const json unlocked = {{{"EID:Slot", "252:12"}, {"PID", 22}, {"KeyId", "vault-key-7"}, {"State", "Unlocked"}},
                           {{"EID:Slot", "252:13"}, {"PID", 23}, {"KeyId", "vault-key-7"}, {"State", "Unlocked"}}};
    EXPECT_EQ(r.data["Unlocked Drive Information"], unlocked);
    EXPECT_EQ(r.data["Total Importable Foreign PDs"], 5);
    Result after = runJson(sys, {"/c0/fall", "show"});
    EXPECT_EQ(after.data["Total Importable Foreign PDs"], 5);
    EXPECT_FALSE(after.data.contains("Total Non Importable Foreign PDs"));
}

TEST(ForeignConfig, KeyRefusalsLeaveTheDrivesLocked)
{
    const std::string key = std::string("securitykey=") + kKey;
    struct Case {
        const char* what;
        json state;
        std::vector<std::string> args;
        int code;
        const char* type;
        std::string message;
    } cases[] = {
        {"wrong key", foreign(), {"securitykey=Wrong#Key-1"}, 131, "DCMD",
         "The requested operation cannot be completed because the Security key is incorrect."},
        {"two key ids, none chosen", foreign(twoKeyIds), {key}, 255, "CLI",
         "Multiple different keyid present. Cannot unlock the PD without 'keyid' option. "},
        {"key id differs in case", foreign(), {key, "keyid=VAULT-KEY-7"}, 255, "CLI",
         "Could not find PD with matching keyid"},
        {"key id over the limit", foreign(), {key, "keyid=" + std::string(256, 'k')}, 255, "CLI",
         "Maximum keyid length is 255."},
        {"key over the limit", foreign(), {"securitykey=" + std::string(33, 'K')}, 255, "CLI",
         "Maximum key length is 32."},
        {"security not enabled", foreign([](json& s) { ctrl(s)["staticInfo"]["supportSecurity"] = false; }), {key},
         255, "CLI", "Security is not enabled on Controller"},
        {"no locked drive", foreign(plain), {key}, 255, "-", "No locked drives present"},
    };
    for (const Case& c : cases) {
        e2e::System sys(c.state);
        std::vector<std::string> args = {"/c0/fall", "show"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = runJson(sys, args);
        EXPECT_EQ(r.exitCode, c.code) << c.what;   // the failed row's code
        EXPECT_EQ(r.data["Unlock drive status"], failedRow("Unlock Drive", c.code, c.type, c.message)) << c.what;
        EXPECT_FALSE(r.data.contains("Unlocked Drive Information")) << c.what;
        json state = json::parse(sys.dir().read("state.json"));
        EXPECT_EQ(driveOf(state, 22).value("locked", false), c.state["controllers"][0]["drives"][12].value("locked", false))
            << c.what;
    }

    // With keyid= only the drives of that key id are sent.
    e2e::System sys(foreign(twoKeyIds));
    Result r = runJson(sys, {"/c0/fall", "show", key, "keyid=vault-key-7"});
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.data["Unlocked Drive Information"].size(), 1u);
    EXPECT_EQ(r.data["Unlocked Drive Information"][0]["PID"], 22);
    EXPECT_EQ(runJson(sys, {"/c0/fall", "show"}).data["Total Non Importable Foreign PDs"], 1);
}

TEST(ForeignConfig, AFailedScanFailsTheVerbAndTheFirmwaresNoneStaysNothingToDo)
{
    const json eio = {{"dcmd", "0x04090100"}, {"errno", "EIO"}};
    const json failed = {{{"Prop", "Foreign"}, {"Status", "Failed"}, {"ErrType", "IOCTL"}, {"ErrCd", 5},
                          {"ErrMsg", "The error returned is 0x5 "}}};
    for (const std::vector<std::string>& verb : std::vector<std::vector<std::string>>{
             {"show"}, {"show", "all"}, {"del"}, {"import"}, {"import", "preview"}}) {
        SCOPED_TRACE(verb[0] + (verb.size() > 1 ? " " + verb[1] : ""));
        e2e::System sys(foreign([&](json& s) { ctrl(s)["faults"] = json::array({eio}); }));
        std::vector<std::string> args = {"/c0/fall"};
        args.insert(args.end(), verb.begin(), verb.end());
        Result r = runJson(sys, args);
        EXPECT_EQ(r.exitCode, 5);
        EXPECT_EQ(r.status["Status"], "Failure");
        EXPECT_EQ(r.status["Detailed Status"], failed) << r.status;
        EXPECT_NE(r.status["Description"], "Could not find any foreign Configuration.");
        // Nothing was imported or cleared.
        EXPECT_EQ(vdNames(sys), std::vector<std::string>({"data0", "logs", "boot"}));
        json state = json::parse(sys.dir().read("state.json"));
        json original = foreign();
        EXPECT_EQ(ctrl(state)["foreign"], ctrl(original)["foreign"]);
    }
    // The firmware saying so in its extended status is no foreign
    // configuration at all.
    e2e::System none(foreign([](json& s) {
        ctrl(s)["faults"] = json::array({{{"dcmd", "0x04090100"}, {"fwStatus", 2}, {"extStatus", "0x05"}}});
    }));
    Result r = runJson(none, {"/c0/fall", "del"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.status["Description"], "Could not find any foreign Configuration.");
}

// Every locked drive the unlock did not open is a row of its own, named by
// its place; the command fails and the drive stays locked.
TEST(ForeignConfig, EachLockedDriveLeftLockedHasItsRow)
{
    const std::string key = std::string("securitykey=") + kKey;
    // The second SSD under the same key id but another key.
    auto otherKey = [](json& s) {
        driveOf(s, 23)["lockKey"] = {{"salt", "00112233445566778899aabbccddeeff"},
                                     {"sha256", "f5d0c3b1a1e4f2c3b8e0e4b5f2b0a0d2c5c8f0e2a7b1c3d4e5f60718293a4b5c"}};
    };
    // The first drive's key management cannot be read (unit information).
    auto unreadable = [](json& s) {
        ctrl(s)["faults"] = json::array({{{"dcmd", "0x02020000"}, {"errno", "EIO"}, {"once", true}}});
    };
    const struct {
        const char* what;
        std::function<void(json&)> edit;
        std::vector<std::string> words;
        json failure;
        int stillLocked;
        int unlocked;
        int exitCode;   // the read's status, which the failed row shows
    } cases[] = {
        {"unchecked, show", unreadable, {"show", key},
         failedRow("Unlock Drive", 5, "IOCTL", "The error returned is 0x5 Enclosure Persistent Id:252, Slot Number:12"),
         22, 23, 5},
        {"unchecked, clear", unreadable, {"del", key},
         failedRow("Unlock Drive", 5, "IOCTL", "The error returned is 0x5 Enclosure Persistent Id:252, Slot Number:12"),
         22, 23, 5},
        {"not opened", otherKey, {"show", key, "keyid=vault-key-7"},
         failedRow("Unlock Drive", 255, "CLI", "Could not set PD lock key Enclosure Persistent Id:252, Slot Number:13"),
         23, 22, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        e2e::System sys(foreign(c.edit));
        std::vector<std::string> args = {"/c0/fall"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        Result r = runJson(sys, args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.status["Status"], "Failure");
        EXPECT_EQ(r.data["Unlock drive status"], c.failure);
        json state = json::parse(sys.dir().read("state.json"));
        EXPECT_TRUE(driveOf(state, c.stillLocked).value("locked", false));
        EXPECT_FALSE(driveOf(state, c.unlocked).value("locked", false));
    }
}

// The unlock is done and stays done whatever fails after it: the failed
// row says so, the command exits the failed step's status, and the drives
// show unlocked afterwards.
TEST(ForeignConfig, AFailureAfterTheUnlockSaysTheDrivesWereUnlocked)
{
    const std::string key = std::string("securitykey=") + kKey;
    const std::vector<std::string> unlockImport = {"/c0/fall", "import", key, "keyid=vault-key-7"};
    const struct {
        const char* what;
        json fault;
        std::vector<std::string> args;
        const char* member;   // the failed row's place: "" for "Detailed Status"
        json failure;
        int exitCode;
    } cases[] = {
        {"rescan after the unlock", {{"dcmd", "0x04090100"}, {"fwStatus", 3}, {"skip", 1}, {"once", true}}, unlockImport,
         "", failedRow("Foreign", 3, "DCMD", "Drives Unlocked. "), 3},
        {"rescan after the unlock, clear", {{"dcmd", "0x04090100"}, {"errno", "EIO"}, {"skip", 1}, {"once", true}},
         {"/c0/fall", "del", key, "keyid=vault-key-7"}, "",
         failedRow("Foreign", 5, "IOCTL", "Drives Unlocked. The error returned is 0x5 "), 5},
        {"controller information before the import",
         {{"dcmd", "0x01010000"}, {"errno", "EIO"}, {"skip", 2}, {"once", true}}, unlockImport, "Foreign Import status",
         failedRow("Foreign Import", 5, "IOCTL", "Drives Unlocked. The error returned is 0x5 "), 5},
        {"the import", {{"dcmd", "0x04090300"}, {"fwStatus", "0x0C"}}, unlockImport, "Foreign Import status",
         failedRow("Foreign Import", 12, "DCMD",
                   "Drives Unlocked. The requested command is not supported for the Virtual Drive. "),
         12},
        {"the preview's read", {{"dcmd", "0x04090200"}, {"fwStatus", 3}},
         {"/c0/fall", "import", "preview", key, "keyid=vault-key-7"}, "Foreign Import Preview Status",
         failedRow("Foreign Import Preview", 3, "DCMD", "Drives Unlocked. "), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        e2e::System sys(foreign([&](json& s) { ctrl(s)["faults"] = json::array({c.fault}); }));
        Result r = runJson(sys, c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.status["Status"], "Failure");
        if (*c.member)
            EXPECT_EQ(r.data[c.member], c.failure);
        else
            EXPECT_EQ(r.status["Detailed Status"], c.failure);
        // Nothing imported or cleared, the locked mirror's drives open.
        expectEveryForeignDriveImportable(sys);
        EXPECT_EQ(vdNames(sys), std::vector<std::string>({"data0", "logs", "boot"}));
    }
}

TEST(ForeignConfig, TokenFileGivesTheKey)
{
    struct Case {
        const char* what;
        std::string file;
        int exitCode;
        const char* description;   // printed at once; null when the unlock ran
    } cases[] = {
        {"key and key id, comment, later line wins",
         "# moved drives\nsecuritykey Wrong#1\nSecurityKey " + std::string(kKey) + "\nKEYID vault-key-7\n", 0,
         nullptr},
        {"key id alone", "KEYID vault-key-7\n", 255, "Invalid options present in the file"},
        {"a key this command does not take", "OLDSECURITYKEY " + std::string(kKey) + "\n", 255, "Invalid input"},
        {"value over 229 characters", "SECURITYKEY " + std::string(230, 'v') + "\n", 255, "Invalid input"},
    };
    for (const Case& c : cases) {
        e2e::System sys(foreign());
        sys.dir().write("keys.txt", c.file);
        Result r = runJson(sys, {"/c0/fall", "show", "file=keys.txt"});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what;
        if (c.description) {
            EXPECT_EQ(r.status["Description"], c.description) << c.what;
            EXPECT_TRUE(r.data.empty()) << c.what;
        } else {
            EXPECT_EQ(r.data["Unlocked Drive Information"].size(), 2u) << c.what;
        }
    }
    e2e::System sys(foreign());
    Result missing = runJson(sys, {"/c0/fall", "import", "file=absent.txt"});
    EXPECT_EQ(missing.exitCode, 255);
    EXPECT_EQ(missing.status["Description"], "Source file not found");
    EXPECT_EQ(vdNames(sys).size(), 3u);
}

// The display reads the foreign configuration once: one scan, and the
// foreign read and the configuration read each as one read of the
// configuration takes on its own (its size, then the records).
TEST(ForeignConfig, ShowReadsEachRecordOnce)
{
    auto count = [](const e2e::System& sys, const std::vector<std::string>& args) {
        const std::string log = sys.dir().file("requests.log");
        std::remove(log.c_str());
        sys.run("marnexa2", args, {{"VT8_EMULATOR_LOG", log}});
        std::map<std::string, int> n;
        for (const json& line : e2e::requestLog(log))
            if (line.value("kind", "") == "dcmd")
                ++n[line.value("opcode", "")];
        return n;
    };
    e2e::System sys(foreign());
    std::map<std::string, int> own = count(sys, {"/c0/vall", "show"});
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"/c0/fall", "show"}, std::vector<std::string>{"/c0/fall", "show", "all"}}) {
        std::map<std::string, int> n = count(sys, args);
        EXPECT_EQ(n["0x04090100"], 1) << args.back();
        EXPECT_EQ(n["0x04010000"], own["0x04010000"]) << args.back();
        EXPECT_EQ(n["0x04090200"], own["0x04010000"]) << args.back();
    }
}


// ---- the foreign section of the controller summary ----

using ordered = nlohmann::ordered_json;

// The summary's members between the controller basics (which end with the
// PCI slot) and the drive groups, in printed order.
std::vector<std::string> foreignSectionKeys(const ordered& data)
{
    std::vector<std::string> names;
    bool after = false;
    for (auto it = data.begin(); it != data.end(); ++it) {
        if (it.key() == "Drive Groups")
            break;
        if (after)
            names.push_back(it.key());
        after = after || it.key() == "PCI Slot Number";
    }
    return names;
}

ordered summary(const e2e::System& sys, int* exitCode)
{
    vttest::RunResult r = sys.run("marnexa2", {"/c0", "show", "j"});
    *exitCode = r.exitCode;
    ordered doc = ordered::parse(r.out, nullptr, false);
    EXPECT_FALSE(doc.is_discarded()) << r.out;
    return doc.is_discarded() ? ordered::object() : doc["Controllers"][0];
}

// The controller's own drive groups, by their first rows: what the summary
// must show whatever the foreign section did with the configuration cache.
std::vector<std::string> ownGroups(const ordered& data)
{
    std::vector<std::string> groups;
    for (const ordered& row : data.value("TOPOLOGY", ordered::array()))
        if (row["Span"] == "-")
            groups.push_back(row["DG"].dump() + " " + row["Type"].get<std::string>() + " " +
                             row["Size"].get<std::string>());
    return groups;
}

const std::vector<std::string> kOwnGroups = {"0 RAID5 10.916 TiB", "1 RAID1 894.253 GiB"};

TEST(ForeignSummary, ShowsTheForeignTablesBetweenTheBasicsAndTheDriveGroups)
{
    const std::vector<std::string> groups = {"Total foreign drive groups", "Foreign Configuration"};
    const std::vector<std::string> locked = {"Total Non Importable Foreign PDs", "Non Importable Drives"};
    const std::vector<std::string> importable = {"Total Importable Foreign PDs", "Importable Drives"};
    auto join = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (const auto& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    struct Case {
        const char* what;
        json state;
        std::vector<std::string> keys;
    } cases[] = {
        {"none", e2e::fixture("raid.json"), {}},
        {"plain", foreign(plain), join({groups, importable})},
        {"only locked", foreign(onlyLocked), locked},
        {"mixed", foreign(), join({groups, locked, importable})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        e2e::System sys(c.state);
        int exitCode = -1;
        ordered doc = summary(sys, &exitCode);
        EXPECT_EQ(exitCode, 0);
        EXPECT_EQ(doc["Command Status"]["Status"], "Success");
        EXPECT_EQ(foreignSectionKeys(doc["Response Data"]), c.keys);
        EXPECT_EQ(ownGroups(doc["Response Data"]), kOwnGroups);
    }

    e2e::System sys(foreign());
    int exitCode = -1;
    const ordered doc = summary(sys, &exitCode);
    const json data = json::parse(doc["Response Data"].dump());
    EXPECT_EQ(data["Total foreign drive groups"], 2);
    EXPECT_EQ(data["Foreign Configuration"],
              json({{{"DG", 0}, {"EID:Slot", "-"}, {"PID", "-"}, {"Type", "RAID1"}, {"State", "Frgn"}, {"Status", "-"},
                     {"Size", "7.277 TiB"}, {"KeyId", "-"}, {"NumVDs", 1}},
                    {{"DG", 1}, {"EID:Slot", "-"}, {"PID", "-"}, {"Type", "RAID1"}, {"State", "Frgn"}, {"Status", "-"},
                     {"Size", "1.746 TiB"}, {"KeyId", "-"}, {"NumVDs", 1}}}));
    EXPECT_EQ(data["Non Importable Drives"][0],
              json({{"EID:Slt", "252:12"}, {"PID", 22}, {"State", "UConf"}, {"Status", "Good"}, {"DG", "F"},
                    {"Size", "1.746 TiB"}, {"Intf", "SAS"}, {"Med", "SSD"}, {"SED_Type", "Opal"}, {"SeSz", "512B"},
                    {"Model", "KS24SSD1T9      "}, {"Sp", "U"}, {"LU/NS Count", 1}, {"Alt-EID", "-"},
                    {"Locked", "Yes"}, {"KeyId", "vault-key-7"}}));
    std::vector<int> ids;
    for (const json& d : data["Importable Drives"])
        ids.push_back(d["PID"]);
    EXPECT_EQ(ids, std::vector<int>({20, 21, 24}));

    // Text: the section as printed, its legend after its group table, and
    // the drive groups' own legend still after theirs.
    const char kForeignText[] =
        "Total foreign drive groups = 2\n"
        "\n"
        "Foreign Configuration :\n"
        "=====================\n"
        "\n"
        "----------------------------------------------------------\n"
        "DG EID:Slot PID Type  State Status      Size KeyId NumVDs \n"
        "----------------------------------------------------------\n"
        " 0 -        -   RAID1 Frgn  -      7.277 TiB -          1 \n"
        " 1 -        -   RAID1 Frgn  -      1.746 TiB -          1 \n"
        "----------------------------------------------------------\n"
        "\n"
        "NumVDs=Number of VD in Drive Group| DG-Drive Group Index|Span-Span Index|Row-Row Index|EID-Enclosure Persistent ID\n"
        "PID-Persistent ID|Slot-Slot Number|Type-Drive Type|Onln-Online|Rbld-Rebuild|Dgrd-Degraded\n"
        "Pdgd-Partially degraded|Offln-Offline|BT-Background Task Active\n"
        "PDC-Drive Write Cache Policy|Frgn-Foreign|Optl-Optimal|FSpace-Free Space Present\n"
        "dflt-Default|Msng-Missing\n"
        "\n"
        "Total Non Importable Foreign PDs = 2\n"
        "\n"
        "Non Importable Drives :\n"
        "=====================\n"
        "\n"
        "------------------------------------------------------------------------------------------------------------------------\n"
        "EID:Slt PID State Status DG      Size Intf Med SED_Type SeSz Model            Sp LU/NS Count Alt-EID Locked KeyId       \n"
        "------------------------------------------------------------------------------------------------------------------------\n"
        "252:12   22 UConf Good   F  1.746 TiB SAS  SSD Opal     512B KS24SSD1T9       U            1 -       Yes    vault-key-7 \n"
        "252:13   23 UConf Good   F  1.746 TiB SAS  SSD Opal     512B KS24SSD1T9       U            1 -       Yes    vault-key-7 \n"
        "------------------------------------------------------------------------------------------------------------------------\n"
        "\n"
        "Total Importable Foreign PDs = 3\n"
        "\n"
        "Importable Drives :\n"
        "=================\n"
        "\n"
        "-----------------------------------------------------------------------------------------------------\n"
        "EID:Slt PID State Status DG      Size Intf Med SED_Type SeSz Model            Sp LU/NS Count Alt-EID \n"
        "-----------------------------------------------------------------------------------------------------\n"
        "252:10   20 UConf Good   F  7.277 TiB SAS  HDD -        512B KS12SAS8T0       U            1 -       \n"
        "252:11   21 UConf Good   F  7.277 TiB SAS  HDD -        512B KS12SAS8T0       U            1 -       \n"
        "252:14   24 UConf Good   F  7.277 TiB SAS  HDD -        512B KS12SAS8T0       U            1 -       \n"
        "-----------------------------------------------------------------------------------------------------\n"
        "\n";
    vttest::RunResult t = sys.run("marnexa2", {"/c0", "show"});
    EXPECT_EQ(t.exitCode, 0);
    const size_t at = t.out.find("Total foreign drive groups = 2\n");
    ASSERT_NE(at, std::string::npos) << t.out;
    EXPECT_EQ(t.out.substr(at, std::strlen(kForeignText)), kForeignText);
    EXPECT_EQ(t.out.compare(at + std::strlen(kForeignText), 17, "Drive Groups = 2\n"), 0) << t.out.substr(at);
    const size_t topology = t.out.find("\nTOPOLOGY :\n");
    ASSERT_NE(topology, std::string::npos);
    EXPECT_NE(t.out.find("\nDG-Drive Group Index|Span-Span Index", topology), std::string::npos);
}

// A failing foreign section: a drive whose import test cannot be run keeps
// its row with an unknown importable total; a failed scan or foreign read
// leaves its part out; either way the
// summary fails with that read's status and names it. The controller's own
// drive groups print either way.
TEST(ForeignSummary, AFailingForeignSectionKeepsTheOwnDriveGroups)
{
    const std::vector<std::string> drives = {"Total Non Importable Foreign PDs", "Non Importable Drives",
                                             "Total Importable Foreign PDs", "Importable Drives"};
    struct Case {
        const char* dcmd;
        int exitCode;
        std::vector<std::string> keys;
        const char* told;   // the read the status block names
    } cases[] = {
        // the importable drives' allowed operations: the drives stay, their
        // importable total is unknown
        {"0x020A0100", 3,
         {"Total foreign drive groups", "Foreign Configuration", "Total Non Importable Foreign PDs",
          "Non Importable Drives", "Total Importable Foreign PDs"},
         "Could not read the drive's allowed operations (0x020A0100)"},
        {"0x04090100", 3, {}, "Could not read the foreign configuration scan (0x04090100)"},
        {"0x04090200", 3, drives, "Could not read the foreign configuration (0x04090200)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dcmd);
        e2e::System sys(foreign([&](json& s) { ctrl(s)["faults"] = json::array({{{"dcmd", c.dcmd}, {"fwStatus", 3}}}); }));
        int exitCode = -1;
        ordered doc = summary(sys, &exitCode);
        EXPECT_EQ(exitCode, c.exitCode);
        EXPECT_EQ(foreignSectionKeys(doc["Response Data"]), c.keys);
        EXPECT_EQ(ownGroups(doc["Response Data"]), kOwnGroups);
        const json rows = json::parse(doc["Command Status"].value("Detailed Status", ordered::array()).dump());
        EXPECT_EQ(doc["Command Status"]["Status"], "Failure");
        EXPECT_NE(doc["Command Status"].value("Description", "").find(c.told), std::string::npos)
            << doc["Command Status"];
        EXPECT_TRUE(rows.empty()) << rows;
    }
}

// With foreign drives, the summary scans once, reads the foreign
// configuration once and the controller's own once (each read its size, then
// the records); without, the scan is all it adds.
TEST(ForeignSummary, ReadsEachConfigurationOnce)
{
    struct Case {
        const char* what;
        json state;
        int foreignReads;
    } cases[] = {{"foreign", foreign(), 2}, {"none", e2e::fixture("raid.json"), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        e2e::System sys(c.state);
        const std::string log = sys.dir().file("requests.log");
        vttest::RunResult r = sys.run("marnexa2", {"/c0", "show", "j"}, {{"VT8_EMULATOR_LOG", log}});
        ASSERT_EQ(r.exitCode, 0);
        std::map<std::string, int> n;
        for (const json& line : e2e::requestLog(log))
            if (line.value("kind", "") == "dcmd")
                ++n[line.value("opcode", "")];
        EXPECT_EQ(n["0x04090100"], 1);
        EXPECT_EQ(n["0x04090200"], c.foreignReads);
        EXPECT_EQ(n["0x04010000"], 2);
    }
}

}  // namespace
