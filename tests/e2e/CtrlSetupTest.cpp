// Controller set-up from the command line: factory defaults and the
// comparison that proves them, the personality, auto-configuration (in
// both editions, applied once to drives) and the controller VPD, each
// change followed by the show that proves it.
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// Outcome of one run in either format. The raw output is kept in text for both; status and data
// come from the first controller's answer in a JSON run and stay null in a text run.
struct SetupResult {
    int exitCode = -1;
    std::string text;
    json status;
    json data;
};

// One run on /c0 with JSON output ("j" appended) or text output.
SetupResult run(const e2e::System& sys, std::vector<std::string> args, bool asJson = true, const std::string& log = "",
           const std::string& edition = "marnexa2")
{
    // "/c0" is a word of its own, so a drive is reached through a second path word: {"/e252/s10",
    // "show"} runs as "/c0 /e252/s10 show j".
    args.insert(args.begin(), "/c0");
    if (asJson)
        args.push_back("j");
    std::map<std::string, std::string> env;
    // An empty path means that no log is wanted; the variable is then left out instead of being
    // set to an empty string.
    if (!log.empty())
        env["VT8_EMULATOR_LOG"] = log;
    vttest::RunResult r = sys.run(edition, args, env);
    SetupResult out;
    out.exitCode = r.exitCode;
    out.text = r.out;
    if (asJson) {
        json doc = e2e::parseDocument(r.out);
        out.status = doc["Controllers"][0]["Command Status"];
        // Absent "Response Data" becomes an empty object, which is why tests compare data with
        // json::object() to say that no table was given.
        out.data = doc["Controllers"][0].value("Response Data", json::object());
    }
    return out;
}

// Loads the setup state and lets the caller edit its first controller before a System is built
// from it. Case tables pass nullptr where nothing is to be changed, which makes an empty
// std::function.
json setupFixture(const std::function<void(json&)>& change = nullptr)
{
    json state = e2e::fixture("setup.json");
    // Needed because calling an empty std::function throws std::bad_function_call.
    if (change)
        change(state["controllers"][0]);
    return state;
}

// Requests of one opcode in a request log.
int sent(const std::string& log, const char* opcode)
{
    // Counts over the whole log, so runs that share one add up: a list read by a show and another
    // by the set after it give 2.
    int n = 0;
    for (const json& line : e2e::requestLog(log))
        if (line.value("kind", "") == "dcmd" && line.value("opcode", "") == opcode)
            ++n;
    return n;
}

// Complete failure row as the set-up commands print it, keyed "Prop". Type CLI with code 255 marks
// a refusal by the program, DCMD a status that came from the firmware.
json failureRow(const char* prop, const std::string& type, int code, const std::string& message)
{
    return {{"Prop", prop}, {"Status", "Failed"}, {"ErrType", type}, {"ErrCd", code}, {"ErrMsg", message}};
}

// Returns a ready "faults" list with a single entry, to be assigned to a controller as it is.
json fault(const char* dcmd, int fwStatus, int ext = -1)
{
    json f = {{"dcmd", dcmd}, {"fwStatus", fwStatus}};
    // A negative value means that no extended status is given and leaves the key out. The values 3
    // and 34 below lead to two different notices under the same firmware status.
    if (ext >= 0)
        f["extStatus"] = ext;
    return json::array({f});
}

// ---------------------------------------------------------------- factory defaults

TEST(CtrlSetup, FactoryDefaultsBringThePropertiesBack)
{
    // The fixture starts with three properties away from their defaults, so the comparison has
    // something to list before any command changes the controller.
    e2e::System sys(setupFixture());
    // The raw string needs its delimiter J: the text contains a closing parenthesis followed by a
    // quote, as in "Rebuild Rate(%)", which would end a plain raw string.
    const json differing = json::parse(R"J([
        {"Ctrl Prop": "Rebuild Rate(%)", "Current Value": "60", "Default Value": "30"},
        {"Ctrl Prop": "Patrol Read Rate(%)", "Current Value": "20", "Default Value": "30"},
        {"Ctrl Prop": "Maintain Drive Fail History-JBOD", "Current Value": "Yes", "Default Value": "No"}])J");
    SetupResult before = run(sys, {"compare", "factory", "defaults"});
    // Finding differences is a normal result of the comparison, so it exits with 0 and adds no
    // detailed rows.
    EXPECT_EQ(before.exitCode, 0);
    EXPECT_EQ(before.status["Description"], "Compare Factory defaults");
    EXPECT_FALSE(before.status.contains("Detailed Status"));
    // The whole of data is compared, so a second table or a fourth differing property fails as
    // well.
    EXPECT_EQ(before.data, json({{"Controller properties", differing}}));
    SetupResult text = run(sys, {"compare", "factory", "defaults"}, false);
    // The blanks belong to the check: they hold the column widths, including the padding after the
    // last column.
    EXPECT_NE(text.text.find("Ctrl Prop                        Current Value Default Value \n"), std::string::npos)
        << text.text;
    EXPECT_NE(text.text.find("Rebuild Rate(%)                  60            30            \n"), std::string::npos);

    SetupResult set = run(sys, {"set", "factory", "defaults"});
    EXPECT_EQ(set.exitCode, 0);
    EXPECT_EQ(set.status["Status"], "Success");
    EXPECT_EQ(set.status["Description"], "Set Factory Defaults Successful.");
    EXPECT_FALSE(set.status.contains("Detailed Status"));

    // Every property at its default: no table at all.
    SetupResult after = run(sys, {"compare", "factory", "defaults"});
    EXPECT_EQ(after.exitCode, 0);
    EXPECT_EQ(after.data, json::object());
}

// Every emulated controller has factory defaults: a changed property shows
// beside its default and comes back to it, on a controller left as shipped,
// on one whose administrator changed a setting before (degraded.json:
// automatic rebuilds off), in the other edition, and on a state that names
// no defaults (the properties it held before its first change are its
// defaults).
TEST(CtrlSetup, EveryControllerHasFactoryDefaultsThatComeBack)
{
    // The comparison table gives its values as strings, "55" and "30", while the show further down
    // gives the rate as the number 30.
    const json rebuildRate = {{"Ctrl Prop", "Rebuild Rate(%)"}, {"Current Value", "55"}, {"Default Value", "30"}};
    const json autoRebuild = {{"Ctrl Prop", "Auto Rebuild"}, {"Current Value", "No"}, {"Default Value", "Yes"}};
    json undated = e2e::fixture("raid.json");
    undated["controllers"][0]["properties"].erase("defaults");
    const struct {
        const char* what;
        json state;
        const char* edition;
        // Rows the comparison lists before the test changes anything; of these states only
        // degraded.json has one.
        json changedBefore;
    } cases[] = {
        {"raid.json", e2e::fixture("raid.json"), "marnexa2", json::array()},
        {"degraded.json", e2e::fixture("degraded.json"), "marnexa2", json::array({autoRebuild})},
        {"raid-oem.json", e2e::fixture("raid-oem.json"), "tovrise2", json::array()},
        {"no defaults named", undated, "marnexa2", json::array()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        e2e::System sys(c.state);
        // Binds the System and the edition of the case. The empty log path is there to reach the
        // edition, which is the last parameter of run().
        const auto go = [&](std::vector<std::string> args) { return run(sys, args, true, "", c.edition); };
        const json before = go({"compare", "factory", "defaults"}).data;
        // Without a difference the expected data is an empty object and not a table without rows.
        EXPECT_EQ(before, c.changedBefore.empty() ? json::object() : json({{"Controller properties", c.changedBefore}}));
        // Asserted because the comparisons that follow rest on this change having been made.
        ASSERT_EQ(go({"set", "rebuildrate=55"}).exitCode, 0);
        json changed = c.changedBefore;
        // Rows are compared in order, and the rebuild rate is listed ahead of automatic rebuild.
        // For degraded.json the table is therefore 55 against 30, then "No" against "Yes".
        changed.insert(changed.begin(), rebuildRate);
        EXPECT_EQ(go({"compare", "factory", "defaults"}).data, json({{"Controller properties", changed}}));

        SetupResult set = go({"set", "factory", "defaults"});
        EXPECT_EQ(set.exitCode, 0);
        EXPECT_EQ(set.status["Description"], "Set Factory Defaults Successful.");
        EXPECT_EQ(go({"show", "rebuildrate"}).data["Controller Properties"][0]["Value"], 30);
        // Covers the difference that was there at the start too: on degraded.json the restore also
        // has to bring automatic rebuild back.
        EXPECT_EQ(go({"compare", "factory", "defaults"}).data, json::object());
    }
}

TEST(CtrlSetup, FactoryDefaultsOutcomes)
{
    // Describes a restore by its exit code, its description and at most one detailed row, which is
    // either a failure or a notice beside a success.
    struct Case {
        const char* what;
        // Edits the controller before the run: a capability switched off, a completion note, or a
        // fault on 0x01050000, the restore request.
        std::function<void(json&)> change;
        int exitCode;
        const char* description;
        json row;            // the one "Detailed Status" row (null: none)
        const char* notice;  // a success row's notice begins with this
        int restores;        // restore requests sent
    } cases[] = {
        {"not supported", [](json& c) { c["staticInfo"]["supportFactoryDefaultsSet"] = false; }, 255, "None",
         failureRow("Factory Defaults", "CLI", 255, "Controller does not support setting of factory defaults."),
         nullptr, 0},
        {"reboot note", [](json& c) { c["completionNotes"] = {{"factoryDefaults", "reboot"}}; }, 0,
         "Please reboot the system for the changes to take effect. Set Factory Defaults Successful.", nullptr,
         nullptr, 1},
        {"answered with a reset notice", [](json& c) { c["faults"] = fault("0x01050000", 3, 3); }, 0, "None",
         nullptr, "A Controller reset is required", 1},
        {"answered with a halt notice", [](json& c) { c["faults"] = fault("0x01050000", 3, 34); }, 0, "None",
         nullptr, "The Controller firmware is halted", 1},
        {"refused", [](json& c) { c["faults"] = fault("0x01050000", 4); }, 4,
         "The requested operation cannot be completed because of a firmware error 0 and sub error code 0",
         failureRow("Factory Defaults", "DCMD", 4,
                    "The requested operation cannot be completed because of a firmware error 0 and sub error code 0"),
         nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        e2e::System sys(setupFixture(c.change));
        const std::string log = sys.dir().file("requests.log");
        SetupResult r = run(sys, {"set", "factory", "defaults"}, true, log);
        EXPECT_EQ(r.exitCode, c.exitCode);
        // Firmware status 3 with an extended status of 3 or 34 counts as success with a notice, so
        // those cases exit with 0; status 4 is a failure and becomes the exit code.
        EXPECT_EQ(r.status["Status"], c.exitCode == 0 ? "Success" : "Failure");
        EXPECT_EQ(r.status["Description"], c.description);
        // The last branch matters as much as the others: it catches a stray detailed row on a
        // plain success such as the reboot note, whose text stands in the description.
        if (!c.row.is_null()) {
            EXPECT_EQ(r.status["Detailed Status"], json::array({c.row}));
        } else if (c.notice) {
            ASSERT_EQ(r.status["Detailed Status"].size(), 1u);
            const json& row = r.status["Detailed Status"][0];
            EXPECT_EQ(row["Prop"], "Factory Defaults");
            // Searching backwards from position 0 can match at the very beginning alone, which
            // makes this a prefix test. The rest of the notice is left open.
            EXPECT_EQ(row["Description"].get<std::string>().rfind(c.notice, 0), 0u) << row;
            // Two fields mean that the row has neither a "Status" nor error fields, which is how a
            // notice differs from a failure.
            EXPECT_EQ(row.size(), 2u);
        } else {
            EXPECT_FALSE(r.status.contains("Detailed Status"));
        }
        // Zero for the unsupported controller shows that the program refuses before anything is
        // sent. In the other cases one request goes out, also when the firmware refuses it.
        EXPECT_EQ(sent(log, "0x01050000"), c.restores);
    }
}

// The comparison depends on reading the property record. When the firmware answers that read with
// 4, the command has to exit with 4 and give no table, because an empty result with exit code 0
// would mean that all properties are at their defaults.
TEST(CtrlSetup, CompareReportsAFailedRead)
{
    e2e::System sys(setupFixture([](json& c) { c["faults"] = fault("0x01020100", 4); }));
    SetupResult r = run(sys, {"compare", "factory", "defaults"});
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(r.status["Status"], "Failure");
    // The description still names the operation; the cause of the failure is in the detailed row.
    EXPECT_EQ(r.status["Description"], "Compare Factory defaults");
    ASSERT_EQ(r.status["Detailed Status"].size(), 1u);
    const json& row = r.status["Detailed Status"][0];
    // The row is keyed "Ctrl_Oper", so failureRow() does not fit it and the fields are checked one
    // by one.
    EXPECT_EQ(row["Ctrl_Oper"], "Compare Controller Properties");
    EXPECT_EQ(row["ErrType"], "DCMD");
    EXPECT_EQ(row["ErrCd"], 4);
    EXPECT_EQ(r.data, json::object());
}

// ---------------------------------------------------------------- personality

json personalityRow(int id, const char* name, bool current, bool requested, bool mutableNow, bool withForce)
{
    // The program prints these flags as words, and the rows are compared with JSON strings, not
    // booleans.
    auto yn = [](bool b) { return b ? "Yes" : "No"; };
    return {{"ID", id}, {"Name", name}, {"IsCurrent", yn(current)}, {"IsRequested", yn(requested)},
            {"IsMutable", yn(mutableNow)}, {"IsMutableWithForce", yn(withForce)}};
}

// The steps build on each other on one System: JBOD is requested, HBA replaces it, and asking for
// RAID, which is running, withdraws the request. None of them takes effect here, since the
// controller is not reset.
TEST(CtrlSetup, PersonalityShownRequestedAndShownAgain)
{
    e2e::System sys(setupFixture());
    const std::string log = sys.dir().file("requests.log");
    // The log goes to just the two runs whose list reads are counted; the later shows run without
    // it and leave the count alone.
    SetupResult shown = run(sys, {"show", "personality"}, true, log);
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_EQ(shown.data["Personality Information"],
              json::parse(R"J([{"Prop": "Controller Personality", "Description": "RAID"}])J"));
    // The rows come in the controller's order, 2, 1, 3, and not sorted by id. HBA can be changed
    // to with force only, which is why the plain id=1 further down is refused.
    EXPECT_EQ(shown.data["Available Personality Information"],
              json::array({personalityRow(2, "RAID", true, false, true, false),
                           personalityRow(1, "HBA", false, false, false, true),
                           personalityRow(3, "JBOD", false, false, true, false)}));
    EXPECT_EQ(sent(log, "0x010A0100"), 1);

    // The firmware takes the request and says a reset is needed.
    SetupResult set = run(sys, {"set", "personality", "id=3"}, true, log);
    EXPECT_EQ(set.exitCode, 0);
    EXPECT_EQ(set.status["Status"], "Success");
    EXPECT_EQ(set.status["Description"].get<std::string>().rfind("Please reset the Controller", 0), 0u)
        << set.status;
    EXPECT_EQ(set.data["Controller Properties"],
              json::parse(R"J([{"Prop": "Personality", "Description": "3 (JBOD)"}])J"));
    EXPECT_EQ(sent(log, "0x010A0100"), 2);   // one list read for the name

    shown = run(sys, {"show", "personality"});
    // The second row is there while a request is pending; the running personality keeps the first
    // one.
    EXPECT_EQ(shown.data["Personality Information"][1],
              json::parse(R"J({"Prop": "Requested Personality", "Description": "JBOD"})J"));
    EXPECT_EQ(shown.data["Available Personality Information"][2], personalityRow(3, "JBOD", false, true, true, false));

    // HBA only with force; asking for the running one withdraws the request.
    SetupResult noForce = run(sys, {"set", "personality", "id=1"});
    // The status of the refusal, 0x11, is both the exit code and the "ErrCd" of the row.
    EXPECT_EQ(noForce.exitCode, 0x11);
    EXPECT_EQ(noForce.status["Detailed Status"][0]["Prop"], "Personality");
    EXPECT_EQ(noForce.status["Detailed Status"][0]["ErrCd"], 0x11);
    EXPECT_EQ(run(sys, {"set", "personality", "id=1", "force"}).exitCode, 0);
    // The newer request has taken the place of the pending one for JBOD.
    EXPECT_EQ(run(sys, {"show", "personality"}).data["Personality Information"][1]["Description"], "HBA");
    SetupResult back = run(sys, {"set", "personality", "id=2"});
    EXPECT_EQ(back.exitCode, 0);
    EXPECT_EQ(back.data["Controller Properties"][0]["Description"], "2 (RAID)");
    // One row again: naming the running personality leaves no request pending.
    EXPECT_EQ(run(sys, {"show", "personality"}).data["Personality Information"].size(), 1u);
}

// The personality asked for runs from the controller reset on: the list,
// the controller's own view and what it offers (an HBA makes no virtual
// drive) follow, and the way back restores the RAID controller.
TEST(CtrlSetup, PersonalityTakesEffectAtTheReset)
{
    struct Case {
        const char* fixture;
        // HBA needs "force" and JBOD does not, as the "IsMutable" column of their rows says.
        std::vector<std::string> set;
        const char* name;
        // After the reset "IsCurrent" has moved to the new personality and "IsRequested" is "No"
        // throughout. The two fixtures differ in what they offer: fresh.json lists two
        // personalities, setup.json three.
        json rowsAfter;
    };
    const Case cases[] = {
        {"fresh.json", {"set", "personality", "id=1", "force"}, "HBA",
         json::array({personalityRow(2, "RAID", false, false, true, false),
                      personalityRow(1, "HBA", true, false, false, true)})},
        {"setup.json", {"set", "personality", "id=3"}, "JBOD",
         json::array({personalityRow(2, "RAID", false, false, true, false),
                      personalityRow(1, "HBA", false, false, false, true),
                      personalityRow(3, "JBOD", true, false, true, false)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        e2e::System sys(e2e::fixture(c.fixture));
        ASSERT_EQ(run(sys, c.set).exitCode, 0);
        // A pending personality is not a running one: until the reset the controller reports the
        // change as pending and itself still as RAID.
        EXPECT_EQ(run(sys, {"show", "all"}).data["Status"]["Personality Change Pending"], "Yes");
        EXPECT_EQ(run(sys, {"show"}).data["Controller Personality"], "RAID");

        SetupResult reset = run(sys, {"reset"});
        EXPECT_EQ(reset.exitCode, 0);
        EXPECT_EQ(reset.status["Description"], "Controller Reset successful.");
        SetupResult shown = run(sys, {"show", "personality"});
        EXPECT_EQ(shown.data["Personality Information"],
                  json::array({{{"Prop", "Controller Personality"}, {"Description", c.name}}}));
        EXPECT_EQ(shown.data["Available Personality Information"], c.rowsAfter);
        SetupResult all = run(sys, {"show", "all"});
        EXPECT_EQ(all.data["Status"]["Personality Change Pending"], "No");
        EXPECT_EQ(all.data["Status"]["Controller Personality"], c.name);
        EXPECT_EQ(run(sys, {"show"}).data["Controller Personality"], c.name);
        // The same add command is given again after the way back to RAID and then succeeds, so the
        // refusal here is due to the personality and not to the drive or the wording.
        SetupResult add = run(sys, {"add", "vd", "r0", "drives=252:13"});
        EXPECT_EQ(add.exitCode, 255);
        EXPECT_EQ(add.status["Description"], "Un-supported command.");

        // No "force" is needed for the way back, since RAID is listed as mutable in both cases.
        ASSERT_EQ(run(sys, {"set", "personality", "id=2"}).exitCode, 0);
        ASSERT_EQ(run(sys, {"reset"}).exitCode, 0);
        EXPECT_EQ(run(sys, {"show"}).data["Controller Personality"], "RAID");
        EXPECT_EQ(run(sys, {"add", "vd", "r0", "drives=252:13"}).exitCode, 0);
        vttest::RunResult vds = sys.run("marnexa2", {"/c0/vall", "show", "j"});
        EXPECT_EQ(vds.exitCode, 0) << vds.out;
        EXPECT_NE(vds.out.find("\"DG/VD\""), std::string::npos) << vds.out;
    }
}

TEST(CtrlSetup, PersonalityRefusals)
{
    struct Case {
        const char* what;
        std::function<void(json&)> change;
        std::vector<std::string> args;
        int exitCode;
        // Null where the texts are not pinned; the check is then limited to the type DCMD.
        json row;
        int requests;   // change requests sent
    } cases[] = {
        {"id past 16 bits", nullptr, {"set", "personality", "id=65536"}, 255,
         failureRow("Personality", "CLI", 255, "Invalid parameter"), 0},
        // 263 is not 7 (nor any listed id): the firmware gets the whole value.
        {"id past 8 bits", nullptr, {"set", "personality", "id=263"}, 10, nullptr, 1},
        {"not offered", [](json& c) { c["staticInfo"]["supportPersonality"] = false; }, {"show", "personality"}, 255,
         failureRow("Personality", "CLI", 255, "Controller personality not supported."), 0},
        {"list unreadable", [](json& c) { c["faults"] = fault("0x010A0100", 4); }, {"show", "personality"}, 4,
         nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        e2e::System sys(setupFixture(c.change));
        const std::string log = sys.dir().file("requests.log");
        SetupResult r = run(sys, c.args, true, log);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.status["Status"], "Failure");
        ASSERT_EQ(r.status["Detailed Status"].size(), 1u) << r.status;
        if (!c.row.is_null())
            EXPECT_EQ(r.status["Detailed Status"][0], c.row);
        else
            EXPECT_EQ(r.status["Detailed Status"][0]["ErrType"], "DCMD");
        // 65536 is one past the largest 16-bit value and is refused before a request is made. 263
        // is 256 + 7 and fits in 16 bits, so it goes out once; cut to 8 bits it would have asked
        // for 7.
        EXPECT_EQ(sent(log, "0x010A0200"), c.requests);
    }
    // Checks the name of the failed row, which the table leaves open for the unreadable list.
    e2e::System sys(setupFixture([](json& c) { c["faults"] = fault("0x010A0100", 4); }));
    EXPECT_EQ(run(sys, {"show", "personality"}).status["Detailed Status"][0]["Prop"], "Personality Details");
}

// The change is made and only the list read for its name fails: the change
// has its "Success" row, the read its failed row, and the command exits
// with the read's status; the show proves the request was taken.
TEST(CtrlSetup, PersonalityChangedWhoseNameCannotBeRead)
{
    // Plays the same scene for each kind of failure that failureKinds() supplies; a kind brings
    // the fault itself and the code and type to expect from it.
    for (const e2e::FailureKind& k : e2e::failureKinds()) {
        SCOPED_TRACE(k.name);
        // A copy, because the opcode and "once" are added to it while the kind is still needed for
        // its expected values.
        json f = k.fault;
        f["dcmd"] = "0x010A0100";
        // The set's lookup of the name uses the fault up, so the show at the end can read the list
        // again.
        f["once"] = true;
        e2e::System sys(setupFixture([&](json& c) { c["faults"] = json::array({f}); }));
        SetupResult r = run(sys, {"set", "personality", "id=3"});
        EXPECT_EQ(r.exitCode, k.code);
        EXPECT_EQ(r.status["Status"], "Failure");
        // With the command failing as a whole, the change that was made is reported in the
        // detailed rows and not in the usual table.
        EXPECT_FALSE(r.data.contains("Controller Properties"));
        const json& rows = r.status["Detailed Status"];
        // The order of the rows follows the order of the work: first the change, then the read
        // that failed. The size is asserted because both are indexed below.
        ASSERT_EQ(rows.size(), 2u) << r.status;
        EXPECT_EQ(rows[0], json::parse(R"J({"Prop": "Personality", "Status": "Success", "ErrType": "-",
                                            "ErrCd": "-", "ErrMsg": "A Controller reset is required"})J"));
        EXPECT_EQ(rows[1]["Prop"], "Personality Details");
        EXPECT_EQ(rows[1]["Status"], "Failed");
        EXPECT_EQ(rows[1]["ErrType"], k.type);
        EXPECT_EQ(rows[1]["ErrCd"], k.code);
        EXPECT_EQ(run(sys, {"show", "personality"}).data["Personality Information"][1],
                  json::parse(R"J({"Prop": "Requested Personality", "Description": "JBOD"})J"));
    }
}

// ---------------------------------------------------------------- auto-configuration

json autoCfgRows(const std::string& primary, const std::string& secondary, const std::string& jbod)
{
    auto row = [](const char* name, const std::string& value) {
        return json{{"Auto-config property", name}, {"Value", value}};
    };
    // The first two rows follow the current settings. The three lists of supported values are the
    // same in both editions except for the word for pass-through drives.
    return json::array({row("Primary Auto-configure behavior", primary),
                        row("Secondary Auto-configure behavior", secondary),
                        row("Supported Primary Auto-configure behavior", "UGood, " + jbod + ", R0, R0WB, SecureR0"),
                        row("Supported Secondary Auto-configure behavior", "None, UGood, " + jbod),
                        row("Supported Immediate Auto-configure behavior", "UGood, " + jbod + ", R0")});
}

// Searched for as one string, so the order of the terms and the line break are part of the
// expectation.
const char kLegend[] =
    "UGood-Unconfigured Good|R0-Single Drive Raid0|SecureR0-Secure Single Drive Raid0\n"
    "R0WB-Single Drive Raid0 WriteBack|SecureR0WB-Secure Single Drive Raid0 WriteBack\n";

TEST(CtrlSetup, AutoConfigSetAndShownInBothEditions)
{
    // The edition decides both what is typed and what is printed: jbodWord goes into the option,
    // jbod is expected in the rows, and oem selects the fixture.
    struct Edition {
        const char* program;
        int oem;
        const char* jbodWord;
        const char* jbod;
    } editions[] = {{"marnexa2", 1, "jbod", "JBOD"}, {"tovrise2", 2, "nonraid", "NonRAID"}};
    for (const Edition& e : editions) {
        SCOPED_TRACE(e.program);
        json state = e2e::fixture(e.oem == 1 ? "setup.json" : "raid-oem.json");
        // The OEM state takes over the auto-configuration of setup.json, so both editions start
        // from "UGood" and "None" and one function can give the rows for either.
        if (e.oem != 1) {
            const json setup = e2e::fixture("setup.json")["controllers"][0];
            state["controllers"][0]["autoConfig"] = setup["autoConfig"];
        }
        e2e::System sys(state);
        auto go = [&](std::vector<std::string> args, bool asJson = true) {
            return run(sys, std::move(args), asJson, "", e.program);
        };
        SetupResult shown = go({"show", "autoconfig"});
        EXPECT_EQ(shown.exitCode, 0);
        // The legend is for the text listing only.
        EXPECT_EQ(shown.data, json({{"Auto-config Information", autoCfgRows("UGood", "None", e.jbod)}}));
        EXPECT_NE(go({"show", "autoconfig"}, false).text.find(kLegend), std::string::npos);

        SetupResult primary = go({"set", "autoconfig", "primary", std::string("option=") + e.jbodWord});
        EXPECT_EQ(primary.exitCode, 0) << primary.status;
        EXPECT_EQ(primary.data["Set Auto-configure behavior"],
                  json::array({{{"Operation", std::string("Primary-") + e.jbod}, {"Result", "Success"}}}));
        SetupResult secondary = go({"set", "autoconfig", "secondary", "option=ugood"});
        EXPECT_EQ(secondary.data["Set Auto-configure behavior"],
                  json::array({{{"Operation", "Secondary-UGood"}, {"Result", "Success"}}}));
        // Shows both settings at once, so a change of the secondary behaviour that disturbed the
        // primary one would be noticed.
        EXPECT_EQ(go({"show", "autoconfig"}).data["Auto-config Information"], autoCfgRows(e.jbod, "UGood", e.jbod));

        // One command undoes both changes made above, as the show after it confirms.
        SetupResult factory = go({"set", "autoconfig", "factory"});
        EXPECT_EQ(factory.data["Set Auto-configure behavior"],
                  json::array({{{"Operation", "Factory Defaults"}, {"Result", "Success"}}}));
        EXPECT_EQ(go({"show", "autoconfig"}).data["Auto-config Information"], autoCfgRows("UGood", "None", e.jbod));
    }
}

// The state of a drive as the drive show gives it.
std::string driveState(const e2e::System& sys, int slot)
{
    // Searches all tables of the drive's answer instead of naming one, for the row whose "EID:Slt"
    // matches; slot 10 is looked for as "252:10". The enclosure is fixed at 252.
    SetupResult r = run(sys, {"/e252/s" + std::to_string(slot), "show"});
    for (auto& [key, table] : r.data.items())
        if (table.is_array())
            for (const json& row : table)
                if (row.value("EID:Slt", "") == "252:" + std::to_string(slot))
                    return row.value("State", "");
    // A drive that is not found gives an empty string, which equals none of the states the tests
    // expect.
    return "";
}

TEST(CtrlSetup, AutoConfigImmediateOnNamedAndAllDrives)
{
    {
        // The enclosing braces give each scenario a System of its own and end its trace before the
        // next one begins.
        SCOPED_TRACE("named drives, one missing");
        e2e::System sys(setupFixture());
        // The fixture has no drive 252:40. The two others are configured all the same, and the
        // missing one alone turns the exit code into 255.
        SetupResult r = run(sys, {"set", "autoconfig", "immediate", "option=jbod", "drives=252:10,252:11,252:40"});
        EXPECT_EQ(r.exitCode, 255);
        EXPECT_EQ(r.status["Description"], "Autoconfig operation failed on at least one of the drives.");
        // "Failed PDs" stays "-" here, because a drive that cannot be found is reported in the
        // detailed table and not in this list.
        EXPECT_EQ(r.data["Set Auto-configure behavior"], json::parse(R"J([
            {"Operation": "Auto-configure behavior", "Value": "Immediate-JBOD"},
            {"Operation": "Configured PDs", "Value": "252:10, 252:11"},
            {"Operation": "Failed PDs", "Value": "-"}])J"));
        // Beside the missing drive, each drive that was configured.
        EXPECT_EQ(r.data["Detailed Status"], json::parse(R"J([
            {"Prop": "Operation", "EID:Slt": "/c0/e252/s40", "Status": "Failed", "ErrType": "CLI", "ErrCd": 255,
             "ErrMsg": "Failed to access PD"},
            {"Prop": "Operation", "EID:Slt": "/c0/e252/s10", "Status": "Success", "ErrType": "-", "ErrCd": "-",
             "ErrMsg": "-"},
            {"Prop": "Operation", "EID:Slt": "/c0/e252/s11", "Status": "Success", "ErrType": "-", "ErrCd": "-",
             "ErrMsg": "-"}])J"));
        EXPECT_EQ(driveState(sys, 10), "JBOD");
        EXPECT_EQ(driveState(sys, 11), "JBOD");
        // Slot 12 was not named and must stay unconfigured.
        EXPECT_EQ(driveState(sys, 12), "UConf");
    }
    {
        SCOPED_TRACE("all drives");
        e2e::System sys(setupFixture());
        SetupResult r = run(sys, {"set", "autoconfig", "immediate", "option=jbod", "drives=all"});
        EXPECT_EQ(r.exitCode, 0) << r.status;
        // Element 1 is the list of configured drives. "all" takes the drives that are free to use:
        // slot 0 is already configured, is missing from the list and does not make the command
        // fail.
        EXPECT_EQ(r.data["Set Auto-configure behavior"][1],
                  json::parse(R"J({"Operation": "Configured PDs", "Value": "252:6, 252:7, 252:10, 252:11, 252:12, 252:13"})J"));
        for (int slot : {6, 7, 10, 11, 12, 13})
            EXPECT_EQ(driveState(sys, slot), "JBOD") << slot;
        EXPECT_EQ(driveState(sys, 0), "Conf");
    }
    {
        // A drive whose persistent id is past the controller's maximum
        // still gets its bit: the map is sized for the largest id.
        SCOPED_TRACE("id past the reported maximum");
        // Gives the last drive of the fixture the id 700 against a reported maximum of 15. That is
        // the drive in slot 13, the one the command names.
        e2e::System sys(setupFixture([](json& c) {
            c["staticInfo"]["maxPersistentId"] = 15;
            c["drives"].back()["id"] = 700;
        }));
        SetupResult r = run(sys, {"set", "autoconfig", "immediate", "option=jbod", "drives=252:13"});
        EXPECT_EQ(r.exitCode, 0) << r.status << r.data;
        EXPECT_EQ(r.data["Set Auto-configure behavior"][1]["Value"], "252:13");
        EXPECT_EQ(driveState(sys, 13), "JBOD");
    }
}

// Every behaviour the controller lists is one its set takes: the immediate
// RAID 0 makes each named drive a RAID 0 virtual drive of its own, which
// the virtual-drive list then shows.
TEST(CtrlSetup, AutoConfigImmediateRaid0MakesAVirtualDriveOfEachDrive)
{
    e2e::System sys(setupFixture());
    SetupResult r = run(sys, {"set", "autoconfig", "immediate", "option=r0", "drives=252:10,252:11"});
    EXPECT_EQ(r.exitCode, 0) << r.status;
    EXPECT_EQ(r.status["Status"], "Success");
    // With no drive failed there is no "Failed PDs" row, unlike in the run above that names a
    // missing drive.
    EXPECT_EQ(r.data["Set Auto-configure behavior"], json::parse(R"J([
        {"Operation": "Auto-configure behavior", "Value": "Immediate-R0"},
        {"Operation": "Configured PDs", "Value": "252:10, 252:11"}])J"));
    EXPECT_EQ(driveState(sys, 10), "Conf");
    EXPECT_EQ(driveState(sys, 11), "Conf");
    EXPECT_EQ(driveState(sys, 12), "UConf");
    const json vds = run(sys, {"/vall", "show"}).data["Virtual Drives"];
    // Three virtual drives come from the fixture and two from the command, so the new ones are at
    // index 3 and 4.
    ASSERT_EQ(vds.size(), 5u) << vds;
    for (size_t k : {3, 4}) {
        // The new virtual drives have the numbers 3 and 4 in drive groups 2 and 3; for k = 3 the
        // text is "2/3".
        EXPECT_EQ(vds[k]["DG/VD"], std::to_string(k - 1) + "/" + std::to_string(k));
        EXPECT_EQ(vds[k]["TYPE"], "RAID0");
        EXPECT_EQ(vds[k]["State"], "Optl");
        EXPECT_EQ(vds[k]["Size"], "7.277 TiB");
    }

    // A controller whose secondary behaviour cannot be changed lists none.
    e2e::System limited(e2e::fixture("raid-limited.json"));
    // Just the names are collected, because the point is which rows are present and not what they
    // say.
    const json rows = run(limited, {"show", "autoconfig"}).data["Auto-config Information"];
    std::vector<std::string> names;
    for (const json& row : rows)
        names.push_back(row["Auto-config property"]);
    // The row for the supported secondary behaviours is the one left out; the other four keep
    // their order.
    EXPECT_EQ(names, std::vector<std::string>({"Primary Auto-configure behavior", "Secondary Auto-configure behavior",
                                               "Supported Primary Auto-configure behavior",
                                               "Supported Immediate Auto-configure behavior"}));
}

// A named drive whose record cannot be read fails the command with that
// read's failure before the controller is asked anything: no drive is
// configured, the readable one neither.
TEST(CtrlSetup, AutoConfigImmediateWithADriveThatCannotBeRead)
{
    for (const e2e::FailureKind& kind : e2e::failureKinds()) {
        SCOPED_TRACE(kind.name);
        json f = kind.fault;
        f["dcmd"] = "0x02010000";
        // Ties the test to the number of drive records the program reads beforehand. If that
        // number changes, the fault falls on another record and the skip has to change with it.
        f["skip"] = 8;   // the ninth drive record read: 252:11's, when the named drives are looked up
        f["once"] = true;
        e2e::System sys(setupFixture([&](json& c) { c["faults"] = json::array({f}); }));
        // The bare 11 takes the enclosure of the drive before it, as the failed row's
        // "/c0/e252/s11" shows.
        SetupResult r = run(sys, {"set", "autoconfig", "immediate", "option=jbod", "drives=252:10,11"});
        EXPECT_EQ(r.exitCode, kind.code);
        const json& rows = r.data["Detailed Status"];
        // One row in all: the readable drive has none, since it was neither configured nor
        // refused.
        ASSERT_EQ(rows.size(), 1u) << r.data;
        EXPECT_EQ(rows[0]["EID:Slt"], "/c0/e252/s11");
        EXPECT_EQ(rows[0]["Status"], "Failed");
        EXPECT_EQ(rows[0]["ErrType"], kind.type);
        EXPECT_EQ(rows[0]["ErrCd"], kind.code);
        // These shows read drive records as well and succeed because the fault was good for a
        // single failure.
        EXPECT_EQ(driveState(sys, 10), "UConf");
        EXPECT_EQ(driveState(sys, 11), "UConf");
    }
}

TEST(CtrlSetup, AutoConfigRefusals)
{
    struct Case {
        const char* what;
        std::function<void(json&)> change;
        std::vector<std::string> args;
        int exitCode;
        const char* description;   // null: a failure row instead
        // Zero where the program stops by itself, and 1 where the firmware was asked, even if it
        // then refused.
        int sets;                  // set or immediate requests sent
    } cases[] = {
        {"immediate not offered", [](json& c) { c["staticInfo"]["supportImmediateAutoConfig"] = false; },
         {"set", "autoconfig", "immediate", "option=jbod", "drives=252:10"}, 255,
         "Set Auto-config Immediate is not supported.", 0},
        {"option not settable", nullptr, {"set", "autoconfig", "secondary", "option=r0"}, 255,
         "Set Auto-config is not supported.", 0},
        // The named drive is not there: the firmware gets an empty map.
        {"named drive missing", nullptr, {"set", "autoconfig", "immediate", "option=jbod", "drives=252:40"}, 255,
         "Autoconfig operation failed on at least one of the drives.", 1},
        // A configured drive: the firmware refuses, and the drive is failed
        // with the refusal's status, which the command exits with.
        {"firmware refuses the drive", nullptr, {"set", "autoconfig", "immediate", "option=jbod", "drives=252:0"},
         10, nullptr, 1},
        {"settings unreadable", [](json& c) { c["faults"] = fault("0x04080100", 4); }, {"show", "autoconfig"}, 4,
         nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        e2e::System sys(setupFixture(c.change));
        const std::string log = sys.dir().file("requests.log");
        SetupResult r = run(sys, c.args, true, log);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.status["Status"], "Failure");
        // Cases without a description have failed with a status from the firmware, so the origin
        // of the code is checked instead of the wording.
        if (c.description) {
            EXPECT_EQ(r.status["Description"], c.description);
        } else {
            ASSERT_EQ(r.status["Detailed Status"].size(), 1u) << r.status;
            EXPECT_EQ(r.status["Detailed Status"][0]["ErrType"], "DCMD");
        }
        // The two opcodes are the set and the immediate request. A case uses one or the other, so
        // their sum serves all of them.
        EXPECT_EQ(sent(log, "0x04080200") + sent(log, "0x04080300"), c.sets);
    }
}

// The settings read before a change fails: the command says that it could
// not read them (never that the option is not supported), exits with the
// read's status, sends no change, and the settings stay as they were.
TEST(CtrlSetup, AutoConfigChangeWhoseSettingsCannotBeRead)
{
    // The part common to all faults here: one read of the settings fails and later ones succeed.
    const json once = {{"dcmd", "0x04080100"}, {"once", true}};
    // What sets the failures apart. An errno is reported as IOCTL with its value in the
    // description, while firmware status 3 has no words, so the sentence ends without a cause.
    struct Failure {
        json answer;
        int exitCode;
        const char* description;
        const char* type;
    } failures[] = {
        {json{{"errno", "EIO"}}, 5, "Could not read the auto-configuration settings: The error returned is 0x5.", "IOCTL"},
        {json{{"fwStatus", 3}}, 3, "Could not read the auto-configuration settings.", "DCMD"},
    };
    // Both permanent settings and both ways of naming drives are tried, because each of these
    // forms has to read the settings before it may send a change.
    const std::vector<std::vector<std::string>> forms = {
        {"set", "autoconfig", "primary", "option=jbod"},
        {"set", "autoconfig", "secondary", "option=ugood"},
        {"set", "autoconfig", "immediate", "option=jbod", "drives=252:10,11"},
        {"set", "autoconfig", "immediate", "option=jbod", "drives=all"},
    };
    // Taken from a System without a fault. The lambda is called on the spot, which lets before be
    // const and ends that System at once.
    const json before = [] {
        e2e::System sys(setupFixture());
        return run(sys, {"show", "autoconfig"}).data;
    }();
    for (const Failure& f : failures)
        for (const std::vector<std::string>& args : forms) {
            // Failure and command form together identify a run of this double loop; PrintToString
            // writes the vector of words out.
            SCOPED_TRACE(f.answer.dump() + " " + ::testing::PrintToString(args));
            json faulted = once;
            // update() adds the keys of the answer to the common part, giving for the first
            // failure a fault with "dcmd", "once" and "errno".
            faulted.update(f.answer);
            e2e::System sys(setupFixture([&](json& c) { c["faults"] = json::array({faulted}); }));
            const std::string log = sys.dir().file("requests.log");
            SetupResult r = run(sys, args, true, log);
            EXPECT_EQ(r.exitCode, f.exitCode);
            EXPECT_EQ(r.status["Status"], "Failure");
            EXPECT_EQ(r.status["Description"], f.description);
            ASSERT_EQ(r.status["Detailed Status"].size(), 1u) << r.status;
            EXPECT_EQ(r.status["Detailed Status"][0]["Prop"], "Auto-configure Behavior Info");
            EXPECT_EQ(r.status["Detailed Status"][0]["ErrType"], f.type);
            EXPECT_EQ(sent(log, "0x04080200") + sent(log, "0x04080300"), 0);
            // This read succeeds because the set has used up the fault, so equal data means that
            // the settings were left as they were.
            EXPECT_EQ(run(sys, {"show", "autoconfig"}).data, before);
            EXPECT_EQ(driveState(sys, 10), "UConf");
        }
}

// ---------------------------------------------------------------- VPD

// Manufacturing page 1 given whole: the 16 bytes before the VPD area, then
// the area (padded to its 512 bytes unless short).
json vpdPage(const std::vector<uint8_t>& area, bool pad = true)
{
    // Sixteen zero bytes fill the place ahead of the area, so the first byte of the area lands at
    // offset 16.
    std::vector<uint8_t> page(16, 0);
    page.insert(page.end(), area.begin(), area.end());
    // resize() appends zeros: an area of two bytes ends up in a page of 528, and the unused rest
    // reads as zero.
    if (pad)
        page.resize(16 + 512, 0);
    static const char* hex = "0123456789abcdef";
    std::string text;
    for (uint8_t b : page) {
        // The high half of the byte comes first: 0x5A becomes "5a".
        text += hex[b >> 4];
        text += hex[b & 15];
    }
    return json::array({{{"type", 1}, {"number", 1}, {"address", 0}, {"hex", text}}});
}

std::vector<uint8_t> bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A large VPD resource: the tag, the length in two bytes with the low one first, then the data.
// "Board 16i" has 9 bytes, so under tag 0x82 it starts with 82 09 00.
std::vector<uint8_t> resource(uint8_t tag, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> out = {tag, static_cast<uint8_t>(data.size()), static_cast<uint8_t>(data.size() >> 8)};
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Two letters, one length byte and the value, which can therefore have at most 255 bytes. "PN"
// with the value "X1" becomes the five bytes 'P', 'N', 2, 'X', '1'.
std::vector<uint8_t> keyword(const char* k, const std::vector<uint8_t>& value)
{
    std::vector<uint8_t> out = {static_cast<uint8_t>(k[0]), static_cast<uint8_t>(k[1]),
                                static_cast<uint8_t>(value.size())};
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

// Lets an area be written in the order in which it is read. The left operand is a copy, so id and
// readOnly stay unchanged and can be used in several cases.
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(CtrlSetup, VpdOfManufacturingPageOne)
{
    // The text of this resource is what the view shows as "Product Name".
    const auto id = resource(0x82, bytes("Board 16i"));
    // Keywords sit one after another in the 0x90 resource. RV holds binary data and not text, and
    // the view is expected to show its first byte as "0x5a".
    const auto readOnly = resource(0x90, keyword("PN", bytes("03-50123-00002")) + keyword("SN", bytes("SK1\0junk")) +
                                             keyword("RV", {0x5A, 0, 0}));
    // The expected "VPD Data" of the malformed case: 512 bytes as two hex digits and a blank each,
    // 1536 characters including the last blank.
    std::string dump;
    {
        // Has to be the same area as the malformed case builds below: 12 bytes of name, 8 of
        // keywords and the 3 that end it, 23 in all.
        const auto area = id + resource(0x90, keyword("PN", bytes("X1"))) + std::vector<uint8_t>{0x10, 0, 0};
        // Room for two digits, the blank and the terminating zero.
        char pair[4];
        for (size_t i = 0; i < 512; ++i) {
            // Beyond the 23 bytes the dump continues with zeros, as vpdPage() pads the page.
            std::snprintf(pair, sizeof pair, "%02x ", i < area.size() ? area[i] : 0);
            dump += pair;
        }
    }
    // The cases go from a well-formed area to an unprogrammed one. A later keyword replaces an
    // earlier one of the same name, so PN becomes "05" once a read-write resource gives it again.
    // The keyword EC claims 40 bytes while its resource has one left, and its value is cut to "Z".
    struct Case {
        const char* what;
        json pages;   // null: the fixture's own VPD
        json vpd;     // "VPD Information" (null: failure)
        int exitCode;
    } cases[] = {
        {"with a checksum", vpdPage(id + readOnly + std::vector<uint8_t>{0x78}),
         {{"Product Name", "Board 16i"}, {"PN", "03-50123-00002"}, {"SN", "SK1"}, {"RV", "0x5a"}}, 0},
        {"read-write resource after the read-only one",
         vpdPage(id + readOnly + resource(0x91, keyword("RW", bytes("spare")) + keyword("PN", bytes("05"))) +
                 std::vector<uint8_t>{0x78}),
         {{"Product Name", "Board 16i"}, {"PN", "05"}, {"SN", "SK1"}, {"RV", "0x5a"}, {"RW", "spare"}}, 0},
        {"malformed: a small resource", vpdPage(id + resource(0x90, keyword("PN", bytes("X1"))) +
                                                std::vector<uint8_t>{0x10, 0, 0}),
         {{"Product Name", "Board 16i"}, {"PN", "X1"}, {"VPD Data", dump}}, 0},
        // A keyword longer than its resource is cut at the resource's end.
        {"keyword past its resource", vpdPage(id + resource(0x90, keyword("SN", bytes("AB")) + std::vector<uint8_t>{'E', 'C', 40, 'Z'}) +
                                              std::vector<uint8_t>{0x78}),
         {{"Product Name", "Board 16i"}, {"SN", "AB"}, {"EC", "Z"}}, 0},
        {"not programmed", vpdPage({0xFF, 0xFF}), nullptr, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Assigning replaces the whole list of pages, so the controller has just the page built
        // for the case.
        e2e::System sys(setupFixture([&](json& ctrl) { ctrl["configPages"] = c.pages; }));
        SetupResult r = run(sys, {"show", "vpd"});
        EXPECT_EQ(r.exitCode, c.exitCode);
        // An area that is not programmed gives a message and no table, so there is nothing further
        // to compare in this case.
        if (c.vpd.is_null()) {
            EXPECT_EQ(r.status["Detailed Status"][0]["ErrMsg"], "VPD information is not programmed on this controller.");
            continue;
        }
        // The whole object is compared: a raw dump that appeared for a well-formed area would fail
        // the case just like a missing keyword.
        EXPECT_EQ(r.data["VPD Information"], c.vpd);
    }
    // A page that cannot be read is a different failure from one that is not programmed. Here the
    // fault is tied to a configuration page and carries an IOC status, not a firmware status.
    e2e::System sys(setupFixture([](json& c) { c["faults"] = json::array({{{"configPage", "0x0101"}, {"iocStatus", "0x0022"}}}); }));
    SetupResult failed = run(sys, {"show", "vpd"});
    EXPECT_NE(failed.exitCode, 0);
    EXPECT_EQ(failed.status["Detailed Status"][0]["Ctrl_Prop"], "VPD Information");
}

// ---------------------------------------------------------------- performance monitoring

// Firmware answers that do not hold together: bits past the maps' count,
// fewer data elements or IO counts than slots or bins, no time units.
TEST(CtrlSetup, DpmAnswersBeyondTheirCounts)
{
    struct Case {
        const char* what;
        // Edits the controller's "dpm" part alone. Drives are keyed by persistent id there: "10"
        // is the drive in 252:0.
        std::function<void(json&)> change;
        std::vector<std::string> args;
        // The results are cut to what the answer really holds. With 11 valid bits, numbers 0 to 10
        // count, so drive 10 is still listed; with two IO counts, bins 0 and 1 are shown and no
        // others.
        json info;   // "DPM Info" (null: none)
    } cases[] = {
        {"bits past the valid count", [](json& d) { d["validBits"] = 11; }, {"get", "dpm", "status"},
         json::parse(R"J({"DPM State": "Stopped", "Completed Drives": [{"EID:Slt": "252:0", "PID": 10}]})J")},
        {"fewer IO counts than bins", [](json& d) { d["drives"]["10"]["ioCountElements"] = 2; },
         {"/e252/s0", "show", "dpm", "type=hist"},
         json::parse(R"J({"252:0": [{"Bin": 0, "Response Time": "0 ms", "IO Count": 180422},
                                    {"Bin": 1, "Response Time": "1 ms", "IO Count": 2210}]})J")},
        {"no data elements", [](json& d) { d["drives"]["10"]["dataElements"] = 0; },
         {"/e252/s0", "show", "dpm", "type=lct"}, nullptr},
        {"no time units", [](json& d) { d["properties"] = {{"tUnits", 0}}; }, {"/e252/s0", "show", "dpm", "type=lct"},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        e2e::System sys(setupFixture([&](json& ctrl) { c.change(ctrl["dpm"]); }));
        SetupResult r = run(sys, c.args);
        // An inconsistent answer is not an error to the command: it shows what can be used, or no
        // table at all, and still succeeds.
        EXPECT_EQ(r.exitCode, 0) << r.text;
        EXPECT_EQ(r.status["Status"], "Success");
        // Yields null when the table is absent, which is what the cases without data elements or
        // time units expect.
        EXPECT_EQ(r.data.value("DPM Info", json()), c.info);
    }
    // The same long-time command shown whole when the answer holds together.
    e2e::System sys(setupFixture());
    // The counterpart to those two cases: on the unchanged fixture the same command has rows, so
    // their missing table is due to the altered answer and not to a drive without data.
    SetupResult whole = run(sys, {"/e252/s0", "show", "dpm", "type=lct"});
    EXPECT_EQ(whole.data["DPM Info"]["252:0"][0]["Response Time(us)"], "250000") << whole.data;
}

}  // namespace
