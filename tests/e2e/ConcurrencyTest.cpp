// Several administrators' commands on one controller at once: in each round
// a few processes start together on one emulated controller, and after the
// round the state must load, hold every change that was reported done, and
// be a configuration a controller can have (no drive in two drive groups, a
// hot spare neither twice nor in a group).
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;
using Args = std::vector<std::string>;

// Starts every command at once and waits for all of them.
std::vector<vttest::RunResult> runTogether(const e2e::System& sys, const std::vector<Args>& commands)
{
    std::vector<vttest::RunResult> results(commands.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < commands.size(); ++i)
        threads.emplace_back([&, i] { results[i] = sys.run("marnexa2", commands[i]); });
    for (std::thread& t : threads)
        t.join();
    return results;
}

// A section of the controller, or an empty list.
const json& list(const json& ctrl, const char* key)
{
    static const json none = json::array();
    auto it = ctrl.find(key);
    return it != ctrl.end() ? *it : none;
}

json controllerOf(const e2e::System& sys)
{
    return json::parse(sys.dir().read("state.json"))["controllers"][0];
}

// What every configuration must be, whatever the order the commands ran in.
void expectConsistent(const json& ctrl, const std::string& where)
{
    std::map<uint64_t, int> groupsOf;
    for (const json& dg : list(ctrl, "driveGroups"))
        for (const json& d : dg["drives"])
            ++groupsOf[d.get<uint64_t>()];
    for (const auto& [drive, count] : groupsOf)
        EXPECT_EQ(count, 1) << where << ": drive " << drive << " is in " << count << " drive groups";
    std::set<uint64_t> spares;
    for (const json& s : list(ctrl, "spares")) {
        const uint64_t drive = s["drive"].get<uint64_t>();
        EXPECT_TRUE(spares.insert(drive).second) << where << ": drive " << drive << " is a hot spare twice";
        EXPECT_EQ(groupsOf.count(drive), 0u) << where << ": hot spare " << drive << " is in a drive group";
    }
    for (const json& vd : list(ctrl, "virtualDrives")) {
        bool found = false;
        for (const json& dg : list(ctrl, "driveGroups"))
            found = found || dg["id"] == vd["driveGroup"];
        EXPECT_TRUE(found) << where << ": VD " << vd["id"] << " has no drive group";
    }
}

bool inGroup(const json& ctrl, uint64_t drive)
{
    for (const json& dg : list(ctrl, "driveGroups"))
        for (const json& d : dg["drives"])
            if (d.get<uint64_t>() == drive)
                return true;
    return false;
}

bool isSpare(const json& ctrl, uint64_t drive)
{
    for (const json& s : list(ctrl, "spares"))
        if (s["drive"].get<uint64_t>() == drive)
            return true;
    return false;
}

const json* vdOn(const json& ctrl, uint64_t drive)
{
    for (const json& dg : list(ctrl, "driveGroups"))
        for (const json& d : dg["drives"])
            if (d.get<uint64_t>() == drive)
                for (const json& vd : list(ctrl, "virtualDrives"))
                    if (vd["driveGroup"] == dg["id"])
                        return &vd;
    return nullptr;
}

int successes(const std::vector<vttest::RunResult>& runs)
{
    int n = 0;
    for (const vttest::RunResult& r : runs)
        n += r.exitCode == 0;
    return n;
}

struct Race {
    const char* name;
    const char* what;
    std::vector<Args> setup;        // run one after the other first
    std::vector<Args> together;
    // Checks the round's outcome: the controller after it and each run.
    std::function<void(const json& ctrl, const std::vector<vttest::RunResult>& runs)> check;
};

void PrintTo(const Race& race, std::ostream* os) { *os << race.name; }

// fresh.json: drives 40-55 in enclosure 252, slots 0-15, none configured.
const Race kRaces[] = {
    {"HotSpare", "one drive made a hot spare by three commands",
     {},
     {{"/c0/e252/s0", "add", "hotspare"}, {"/c0/e252/s0", "add", "hotspare"}, {"/c0/e252/s0", "add", "hotspare"}},
     [](const json& ctrl, const std::vector<vttest::RunResult>& runs) {
         EXPECT_EQ(successes(runs), 1);
         EXPECT_TRUE(isSpare(ctrl, 40));
     }},
    {"AddVd", "one drive given to three new VDs",
     {},
     {{"/c0", "add", "vd", "r0", "drives=252:1"},
      {"/c0", "add", "vd", "r0", "drives=252:1"},
      {"/c0", "add", "vd", "r0", "drives=252:1"}},
     [](const json& ctrl, const std::vector<vttest::RunResult>& runs) {
         EXPECT_EQ(successes(runs), 1);
         EXPECT_NE(vdOn(ctrl, 41), nullptr);
         EXPECT_EQ(ctrl["virtualDrives"].size(), 1u);
     }},
    {"HotSpareAndAddVd", "one drive made a hot spare and given to a new VD",
     {},
     {{"/c0/e252/s2", "add", "hotspare"}, {"/c0", "add", "vd", "r0", "drives=252:2"}},
     [](const json& ctrl, const std::vector<vttest::RunResult>& runs) {
         EXPECT_EQ(successes(runs), 1);
         EXPECT_EQ(isSpare(ctrl, 42), runs[0].exitCode == 0);
         EXPECT_EQ(inGroup(ctrl, 42), runs[1].exitCode == 0);
     }},
    {"DeleteAndAdd", "a VD deleted by two commands while another is added",
     {{"/c0", "add", "vd", "r0", "drives=252:0"}},
     {{"/c0/v0", "del", "force"}, {"/c0/v0", "del", "force"}, {"/c0", "add", "vd", "r0", "drives=252:3"}},
     [](const json& ctrl, const std::vector<vttest::RunResult>& runs) {
         EXPECT_EQ(runs[2].exitCode, 0);
         EXPECT_EQ(vdOn(ctrl, 40), nullptr) << "the old VD is still there";
         // A delete reported done took one VD away: the old one, or the new
         // one when that command saw it already (it then got the free id 0).
         const int deleted = (runs[0].exitCode == 0) + (runs[1].exitCode == 0);
         EXPECT_EQ(ctrl["virtualDrives"].size() + static_cast<size_t>(deleted), 2u);
         if (deleted == 1) {
             EXPECT_NE(vdOn(ctrl, 43), nullptr) << "the new VD is gone";
         }
     }},
    {"CtrlProperties", "four controller properties set at once",
     {},
     {{"/c0", "set", "rebuildrate=51"}, {"/c0", "set", "bgirate=52"}, {"/c0", "set", "ccrate=53"},
      {"/c0", "set", "prrate=54"}},
     [](const json& ctrl, const std::vector<vttest::RunResult>& runs) {
         EXPECT_EQ(successes(runs), 4);
         const json& p = ctrl["properties"]["current"];
         EXPECT_EQ(p["rebuildRate"], 51);
         EXPECT_EQ(p["bgiRate"], 52);
         EXPECT_EQ(p["ccRate"], 53);
         EXPECT_EQ(p["patrolReadRate"], 54);
     }},
    {"VdProperties", "four properties of one VD set at once",
     {{"/c0", "add", "vd", "r0", "drives=252:0"}},
     {{"/c0/v0", "set", "wrcache=wt"}, {"/c0/v0", "set", "name=x"}, {"/c0/v0", "set", "rdcache=nora"},
      {"/c0/v0", "set", "pdcache=off"}},
     [](const json& ctrl, const std::vector<vttest::RunResult>& runs) {
         EXPECT_EQ(successes(runs), 4);
         const json& vd = ctrl["virtualDrives"][0];
         EXPECT_EQ(vd["writePolicy"], "WT");
         EXPECT_EQ(vd["name"], "x");
         EXPECT_EQ(vd["readPolicy"], "NoRA");
         EXPECT_EQ(vd["diskCache"], "disabled");
     }},
};

class Concurrency : public ::testing::TestWithParam<Race> {};

TEST_P(Concurrency, EveryChangeReportedDoneIsKeptAndTheConfigurationStaysSound)
{
    const Race& race = GetParam();
    constexpr int kRounds = 3;
    for (int round = 0; round < kRounds && !HasFailure(); ++round) {
        const std::string where = std::string(race.what) + ", round " + std::to_string(round + 1);
        e2e::System sys(e2e::fixture("fresh.json"));
        for (const Args& step : race.setup)
            ASSERT_EQ(sys.run("marnexa2", step).exitCode, 0) << where;
        const std::vector<vttest::RunResult> runs = runTogether(sys, race.together);
        for (const vttest::RunResult& r : runs)
            EXPECT_EQ(r.err, "") << where;
        // The state loads: the emulator checks it whole before any answer.
        const vttest::RunResult show = sys.run("marnexa2", {"/c0", "show"});
        ASSERT_EQ(show.exitCode, 0) << where << "\n" << show.err << show.out;
        const json ctrl = controllerOf(sys);
        expectConsistent(ctrl, where);
        race.check(ctrl, runs);
        if (HasFailure())
            for (size_t i = 0; i < runs.size(); ++i)
                ADD_FAILURE() << where << ", run " << i << " exit " << runs[i].exitCode << "\n" << runs[i].out;
    }
}

INSTANTIATE_TEST_SUITE_P(Races, Concurrency, ::testing::ValuesIn(kRaces),
                         [](const ::testing::TestParamInfo<Race>& info) { return std::string(info.param.name); });

}  // namespace
