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
