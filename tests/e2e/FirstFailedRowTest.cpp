// A command that acts on several objects prints one row for each, and the
// rows decide the exit: a Failure exits with the code of its first failed
// row (the first object that failed, as printed), whatever failed after
// it, for every command alike. Each run is followed by the show that proves
// what was done.
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// One change over three objects, the firmware command it sends for each,
// and what the show after it gives for each object.
struct OverThree {
    const char* fixture;
    std::vector<std::string> command;
    const char* opcode;
    std::vector<std::string> show;   // empty: the change is not shown
    std::function<std::vector<std::string>(const json& data)> shown;
    std::vector<std::string> before, after;
};

std::vector<std::string> driveStates(const json& data)
{
    std::vector<std::string> states;
    for (const json& row : data["Drive Information"])
        states.push_back(row["State"]);
    return states;
}

std::vector<std::string> currentCaches(const json& data)
{
    std::vector<std::string> caches;
    for (const json& row : data["Virtual Drives"])
        caches.push_back(row["CurrentCache"]);
    return caches;
}

const std::vector<OverThree>& overThree()
{
    static const std::vector<OverThree> kForms = {
        {"fresh.json", {"/c0/e252/s0-2", "set", "jbod"}, "0x02030100", {"/c0/e252/s0-2", "show"}, driveStates,
         {"UConf", "UConf", "UConf"}, {"UConf", "JBOD", "UConf"}},
        {"fresh.json", {"/c0/e252/s0-2", "add", "hotspare"}, "0x04040000", {"/c0/e252/s0-2", "show"}, driveStates,
         {"UConf", "UConf", "UConf"}, {"UConf", "GHS", "UConf"}},
        {"raid.json", {"/c0/e252/s0-2", "start", "locate"}, "0x02070100", {}, nullptr, {}, {}},
        {"raid.json", {"/c0/v0-2", "set", "wrcache=awb"}, "0x03040000", {"/c0/v0-2", "show"}, currentCaches,
         {"R,WB", "NR,WT", "R,WB"}, {"R,WB", "NR,AWB", "R,WB"}},
    };
    return kForms;
}

}  // namespace

// The first and the third object fail with two different firmware statuses
// (3 and 12, in one order and the other): the exit is the first's.
TEST(FirstFailedRow, AChangeOverSeveralObjectsExitsWithItsFirstFailedRowsCode)
{
    for (const OverThree& f : overThree())
        for (const auto& statuses : {std::vector<int>{3, 12}, std::vector<int>{12, 3}}) {
            SCOPED_TRACE(std::string(f.fixture) + " " + f.command[0] + " " + f.command[1] + " " + f.command[2] +
                         ", first " + std::to_string(statuses[0]));
            const json faults = json::array({{{"dcmd", f.opcode}, {"fwStatus", statuses[0]}, {"once", true}},
                                             {{"dcmd", f.opcode}, {"fwStatus", statuses[1]}, {"once", true},
                                              {"skip", 1}}});
            e2e::System sys(e2e::withFaults(e2e::fixture(f.fixture), faults));
            std::vector<std::string> args = f.command;
            args.push_back("j");
            const vttest::RunResult r = sys.run("marnexa2", args);
            EXPECT_EQ(r.exitCode, statuses[0]) << r.out;
            const json status = e2e::parseDocument(r.out)["Controllers"][0]["Command Status"];
            EXPECT_EQ(status["Status"], "Failure");
            const json& rows = status["Detailed Status"];
            ASSERT_EQ(rows.size(), 3u) << r.out;
            EXPECT_EQ(rows[0]["Status"], "Failed");
            EXPECT_EQ(rows[0]["ErrCd"], statuses[0]);
            EXPECT_EQ(rows[1]["Status"], "Success");
            EXPECT_EQ(rows[2]["Status"], "Failed");
            EXPECT_EQ(rows[2]["ErrCd"], statuses[1]);
            if (f.show.empty())
                continue;
            std::vector<std::string> show = f.show;
            show.push_back("j");
            const vttest::RunResult shown = sys.run("marnexa2", show);
            ASSERT_EQ(shown.exitCode, 0) << shown.out;
            EXPECT_EQ(f.shown(e2e::parseDocument(shown.out)["Controllers"][0]["Response Data"]), f.after);
        }
}

// A refusal of the program's own carries no code: the first row with one
// decides (a host drive holding an operating system, refused without
// "force", then a host drive the firmware refuses).
TEST(FirstFailedRow, ARefusalRowGivesWayToTheFirstRowWithACode)
{
    json state = e2e::fixture("drives.json");
    for (json& d : state["controllers"][0]["drives"])
        if (d["id"] == 47)
            d["bootSector"] = "mbr";
    const json faults = json::array({{{"dcmd", "0x02030100"}, {"fwStatus", 12}, {"once", true}}});
    e2e::System sys(e2e::withFaults(state, faults));
    const vttest::RunResult r = sys.run("marnexa2", {"/c0/e252/s7,11", "set", "uconf", "j"});
    const json status = e2e::parseDocument(r.out)["Controllers"][0]["Command Status"];
    ASSERT_EQ(status["Detailed Status"].size(), 2u) << r.out;
    EXPECT_EQ(status["Detailed Status"][0]["ErrType"], "CLI") << r.out;
    EXPECT_EQ(status["Detailed Status"][1]["ErrCd"], 12) << r.out;
    EXPECT_EQ(r.exitCode, 12) << r.out;
    // Neither drive changed (the second is being sanitized, as before).
    const vttest::RunResult shown = sys.run("marnexa2", {"/c0/e252/s7,11", "show", "j"});
    EXPECT_EQ(driveStates(e2e::parseDocument(shown.out)["Controllers"][0]["Response Data"]),
              (std::vector<std::string>{"JBOD", "JBODSntz"}));
}

// The firmware's notice on a virtual drive's commit (a reboot is needed)
// tells of a change that was made: its row reads Success with the notice,
// and the command succeeds, as the show after it proves.
TEST(FirstFailedRow, ANoticeOnAVirtualDrivesCommitIsAChangeMade)
{
    const json faults = json::array(
        {{{"dcmd", "0x03040000"}, {"fwStatus", 2}, {"extStatus", 2}, {"carriedOut", true}, {"once", true}}});
    e2e::System sys(e2e::withFaults(e2e::fixture("raid.json"), faults));
    const vttest::RunResult r = sys.run("marnexa2", {"/c0/v0,1", "set", "wrcache=awb", "j"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    const json status = e2e::parseDocument(r.out)["Controllers"][0]["Command Status"];
    EXPECT_EQ(status["Status"], "Success");
    ASSERT_EQ(status["Detailed Status"].size(), 2u) << r.out;
    EXPECT_EQ(status["Detailed Status"][0]["Status"], "Success");
    EXPECT_EQ(status["Detailed Status"][0]["ErrMsg"], "Reboot the system");
    const vttest::RunResult shown = sys.run("marnexa2", {"/c0/v0,1", "show", "j"});
    EXPECT_EQ(currentCaches(e2e::parseDocument(shown.out)["Controllers"][0]["Response Data"]),
              (std::vector<std::string>{"R,AWB", "NR,AWB"}));
}

namespace {

// The state of a run without its faults (what the emulator keeps of them).
json stateWithoutFaults(json state)
{
    for (json& controller : state["controllers"])
        controller.erase("faults");
    return state;
}

// The values of a view's one-property table, one per controller document.
std::vector<int> propertyValues(const json& doc)
{
    std::vector<int> values;
    for (const json& controller : doc["Controllers"])
        values.push_back(controller["Response Data"]["Controller Properties"][0]["Value"]);
    return values;
}

}  // namespace

// A row that gives no status an answer gave comes before a row that does:
// the latter decides the exit. A refusal of the program's own (ErrType CLI)
// carries none, whichever command printed it, and neither does a notice on
// a change that was made (its row reads Success, with the notice's code):
// the firmware's status of the failed row after it is the exit, not the
// refusal's command code (1) nor the notice's (2). Across the documents of
// several controllers alike.
TEST(FirstFailedRow, TheFirstRowWithAStatusDecidesOverARefusalOrANoticeBeforeIt)
{
    const json notice = {{"dcmd", "0x03040000"}, {"fwStatus", 2}, {"extStatus", 2}, {"carriedOut", true},
                         {"once", true}};
    const auto caches = [](const json& doc) { return currentCaches(doc["Controllers"][0]["Response Data"]); };
    const struct {
        const char* what;
        const char* fixture;
        std::vector<std::string> before;   // a command run first, without faults
        json faults;
        std::vector<std::string> args;
        // Where something was done: the view that shows it, and what it
        // shows; elsewhere the state stays as it was.
        std::vector<std::string> view;
        std::function<json(const json& doc)> shown;
        json expected;
    } cases[] = {
        {"a controller's property refused, the commit failed", "raid.json", {},
         json::array({{{"dcmd", "0x01020200"}, {"fwStatus", 3}}}), {"/c0", "set", "rebuildrate=101", "ccrate=40"},
         {}, nullptr, nullptr},
        {"a virtual drive refused, the next one's commit failed", "raid.json", {},
         json::array({{{"dcmd", "0x03040000"}, {"fwStatus", 3}}}), {"/c0/v9,0", "set", "wrcache=wt"}, {}, nullptr,
         nullptr},
        {"a drive group refused, the next one's security failed", "raid.json",
         {"/c0", "set", "security", "securitykey=Abcdefgh#1234"},
         json::array({{{"dcmd", "0x030C0000"}, {"fwStatus", 3}}}), {"/c0/d9,0", "set", "security=on"}, {}, nullptr,
         nullptr},
        // The controller without the fault takes the property it does not
        // refuse; the one with it fails its commit.
        {"one controller refused, the other's commit failed", "two-raid.json", {},
         json::array({{{"dcmd", "0x01020200"}, {"fwStatus", 3}}}), {"/call", "set", "rebuildrate=0", "ccrate=40"},
         {"/call", "show", "ccrate", "j"}, propertyValues, json::array({40, 30})},
        {"a notice on a change made, then a commit failed", "raid.json", {},
         json::array({notice, {{"dcmd", "0x03040000"}, {"fwStatus", 3}, {"once", true}}}),
         {"/c0/v0,1", "set", "wrcache=awb"}, {"/c0/v0,1", "show", "j"}, caches, json::array({"R,AWB", "NR,WT"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        e2e::System sys(e2e::fixture(c.fixture));
        if (!c.before.empty()) {
            ASSERT_EQ(sys.run("marnexa2", c.before).exitCode, 0);
        }
        json state = json::parse(sys.dir().read("state.json"));
        const json before = state;
        state["controllers"][0]["faults"] = c.faults;
        sys.dir().write("state.json", state.dump());
        std::vector<std::string> args = c.args;
        args.push_back("j");
        const vttest::RunResult r = sys.run("marnexa2", args);
        EXPECT_EQ(r.exitCode, 3) << r.out;
        const std::vector<json> statuses = e2e::commandStatuses(e2e::parseDocument(r.out));
        ASSERT_FALSE(statuses.empty()) << r.out;
        EXPECT_EQ(statuses.back()["Status"], "Failure") << r.out;
        EXPECT_NE(r.out.find("\"ErrCd\" : 3"), std::string::npos) << r.out;
        if (c.view.empty()) {
            EXPECT_EQ(stateWithoutFaults(json::parse(sys.dir().read("state.json"))), stateWithoutFaults(before));
            continue;
        }
        const vttest::RunResult shown = sys.run("marnexa2", c.view);
        EXPECT_EQ(json(c.shown(e2e::parseDocument(shown.out))), c.expected) << shown.out;
    }
}
