// Several administrators' commands on one controller at once: in each round
// a few processes start together on one emulated controller, and after the
// round the state must load, hold every change that was reported done, and
// be a configuration a controller can have (no drive in two drive groups, a
// hot spare neither twice nor in a group).
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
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

// ---- two programs changing one record ----
//
// Each pair of set forms sends back the same firmware record, read first,
// with a different field changed. While the emulator's state lock is held,
// both programs read the record and then wait at their first change (or,
// held off by the other, before they read): a commit of the record as it
// was read before the other's commit would undo that one. Every run that
// reports success must find its change kept.

// Whether a run's change is there: in the state file (the controller's
// part of it), or as a show on the system tells.
using Kept = std::function<bool(const json& ctrl, const e2e::System& sys)>;

struct Change {
    Args args;
    Kept kept;
};

struct RecordPair {
    const char* name;
    const char* fixture;
    std::vector<Args> setup;   // run one after the other first
    Change first, second;
};

const json& scheduleOf(const json& ctrl, const char* which)
{
    static const json none = json::object();
    auto s = ctrl.find("schedules");
    if (s == ctrl.end() || !s->contains(which))
        return none;
    return (*s)[which];
}

// A field of a schedule equal to a value.
Kept scheduleField(const char* which, const char* field, const json& value)
{
    return [=](const json& ctrl, const e2e::System&) { return scheduleOf(ctrl, which).value(field, json()) == value; };
}

Kept startsAt(const char* which, int year, int month, int day, int hour)
{
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    return scheduleField(which, "nextExec", static_cast<uint64_t>(timegm(&t)) * 1000);
}

Kept everyHours(const char* which, int hours)
{
    return [=](const json& ctrl, const e2e::System&) {
        const json& s = scheduleOf(ctrl, which);
        return s.value("execFreq", json()) == hours && s.value("execFreqUnit", json()) == 2;
    };
}

Kept excludes(const char* which, int vd)
{
    return [=](const json& ctrl, const e2e::System&) {
        const json excluded = scheduleOf(ctrl, which).value("excludedLds", json::array());
        return std::find(excluded.begin(), excluded.end(), json(vd)) != excluded.end();
    };
}

Kept property(const char* name, const json& value)
{
    return [=](const json& ctrl, const e2e::System&) {
        return ctrl["properties"]["current"].value(name, json()) == value;
    };
}

// A field of the element with this id in one of the controller's lists
// ("functions", "virtualDrives").
Kept elementField(const char* section, int id, const char* field, const json& value)
{
    return [=](const json& ctrl, const e2e::System&) {
        for (const json& e : list(ctrl, section))
            if (e.value("id", -1) == id)
                return e.value(field, json()) == value;
        return false;
    };
}

Kept member(const char* section, const char* sub, const char* field, const json& value)
{
    return [=](const json& ctrl, const e2e::System&) {
        const json* at = &ctrl;
        for (const char* key : {section, sub}) {
            if (!key)
                continue;
            if (!at->contains(key))
                return false;
            at = &(*at)[key];
        }
        return at->value(field, json()) == value;
    };
}

// The PHYs of a list ("sasPhys", "pcieLanes") are disabled.
Kept physOff(std::vector<int> phys, const char* section = "sasPhys")
{
    return [=](const json& ctrl, const e2e::System&) {
        for (int phy : phys) {
            bool off = false;
            for (const json& p : list(ctrl, section))
                off = off || (p.value("phy", -1) == phy && p.value("disabled", false));
            if (!off)
                return false;
        }
        return true;
    };
}

// A diagnostic trigger of a kind ("Diagnostic Event Trigger Info") is set.
Kept triggerSet(const char* kind)
{
    return [=](const json&, const e2e::System& sys) {
        const vttest::RunResult r = sys.run("marnexa2", {"/c0", "trigger", "get", "type=all", "j"});
        const json doc = json::parse(r.out, nullptr, false);
        return !doc.is_discarded() && doc["Controllers"][0]["Response Data"].contains(kind);
    };
}

// The global trigger's mask as the trigger listing shows it ("0x0": none).
Kept globalTrigger(const char* mask)
{
    return [=](const json&, const e2e::System& sys) {
        const vttest::RunResult r = sys.run("marnexa2", {"/c0", "trigger", "get", "type=global", "j"});
        const json doc = json::parse(r.out, nullptr, false);
        return !doc.is_discarded() &&
               doc["Controllers"][0]["Response Data"].value("Diagnostic Global Trigger Info", json()) == mask;
    };
}

// raid.json: VDs 0-2, SAS PHYs 0-3 and 4-7 two wide ports, PCIe lanes 0-3
// and 4-7 two links; setup.json: DPM and auto configuration;
// functions.json: function 1 ("tenant-a") may change its name, IO
// capability and state; maintenance.json: no trigger.
const RecordPair kRecordPairs[] = {
    {"CcMaxVdAndExcludeVd", "raid.json", {},
     {{"/c0", "set", "cc", "maxvd=2"}, scheduleField("consistencyCheck", "maxConcurrent", 2)},
     {{"/c0", "set", "cc", "excludevd=1"}, excludes("consistencyCheck", 1)}},
    {"CcOffAndMaxVd", "raid.json", {},
     {{"/c0", "set", "cc=off"}, scheduleField("consistencyCheck", "opMode", 0)},
     {{"/c0", "set", "cc", "maxvd=2"}, scheduleField("consistencyCheck", "maxConcurrent", 2)}},
    {"CcStartTimeAndFrequency", "raid.json", {},
     {{"/c0", "set", "cc", "starttime=2027/01/02", "03"}, startsAt("consistencyCheck", 2027, 1, 2, 3)},
     {{"/c0", "set", "cc", "execfrequency", "hours=12"}, everyHours("consistencyCheck", 12)}},
    {"CcOffAndExcludeVd", "raid.json", {},
     {{"/c0", "set", "cc=off"}, scheduleField("consistencyCheck", "opMode", 0)},
     {{"/c0", "set", "cc", "excludevd=2"}, excludes("consistencyCheck", 2)}},
    {"PrStartTimeAndFrequency", "raid.json", {},
     {{"/c0", "set", "pr", "starttime=2027/01/02", "03"}, startsAt("patrolRead", 2027, 1, 2, 3)},
     {{"/c0", "set", "pr", "execfrequency", "hours=12"}, everyHours("patrolRead", 12)}},
    {"PrMaxConcurrentAndExcludeVd", "raid.json", {},
     {{"/c0", "set", "pr", "maxconcurrentpd=2"}, scheduleField("patrolRead", "maxConcurrent", 2)},
     {{"/c0", "set", "pr", "excludevd=1"}, excludes("patrolRead", 1)}},
    {"PrOffAndMaxConcurrent", "raid.json", {},
     {{"/c0", "set", "pr=off"}, scheduleField("patrolRead", "opMode", 0)},
     {{"/c0", "set", "pr", "maxconcurrentpd=3"}, scheduleField("patrolRead", "maxConcurrent", 3)}},
    {"FunctionNameAndIoCapable", "functions.json", {},
     {{"/c0/pf1", "set", "name=alpha"}, elementField("functions", 1, "name", "alpha")},
     {{"/c0/pf1", "set", "iocapable=off"}, elementField("functions", 1, "ioCapable", false)}},
    {"FunctionStateAndName", "functions.json", {},
     {{"/c0/pf1", "set", "state=off"}, elementField("functions", 1, "enabled", false)},
     {{"/c0/pf1", "set", "name=beta"}, elementField("functions", 1, "name", "beta")}},
    {"CtrlProperties", "raid.json", {},
     {{"/c0", "set", "rebuildrate=41"}, property("rebuildRate", 41)},
     {{"/c0", "set", "ccrate=42"}, property("ccRate", 42)}},
    {"PowerSave", "raid.json", {},
     {{"/c0", "set", "ps", "spindowntime=45"}, property("spinDownTime", 45)},
     {{"/c0", "set", "ps=off", "type=ug"}, property("spinDownUnconfigured", false)}},
    {"VdProperties", "raid.json", {},
     {{"/c0/v0", "set", "name=x"}, elementField("virtualDrives", 0, "name", "x")},
     {{"/c0/v0", "set", "wrcache=wt"}, elementField("virtualDrives", 0, "writePolicy", "WT")}},
    {"Dpm", "setup.json", {},
     {{"/c0", "set", "dpm", "duration=30"}, member("dpm", "properties", "duration", 30)},
     {{"/c0", "set", "dpm", "rafactor=5"}, member("dpm", "properties", "raFactor", 5)}},
    {"AutoConfig", "setup.json", {},
     {{"/c0", "set", "autoconfig", "primary", "option=r0"}, member("autoConfig", nullptr, "primary", 4)},
     {{"/c0", "set", "autoconfig", "secondary", "option=jbod"}, member("autoConfig", nullptr, "secondary", 2)}},
    {"Triggers", "maintenance.json", {},
     {{"/c0", "trigger", "set", "event", "EventValue=0x12"}, triggerSet("Diagnostic Event Trigger Info")},
     {{"/c0", "trigger", "set", "scsi", "sensekey=0x3", "asc=0x11", "ascq=0x0"},
      triggerSet("Diagnostic SCSI Trigger Info")}},
    {"TriggerDeleteAndSet", "maintenance.json",
     {{"/c0", "trigger", "set", "global=0x1"}, {"/c0", "trigger", "set", "event", "EventValue=0x12"}},
     {{"/c0", "trigger", "delete", "type=global"}, globalTrigger("0x0")},
     {{"/c0", "trigger", "set", "scsi", "sensekey=0x3", "asc=0x11", "ascq=0x0"},
      triggerSet("Diagnostic SCSI Trigger Info")}},
    {"PhyState", "raid.json", {},
     {{"/c0/p0-3", "set", "state=off"}, physOff({0, 1, 2, 3})},
     {{"/c0/p4-7", "set", "state=off"}, physOff({4, 5, 6, 7})}},
    {"PcieLaneState", "raid.json", {},
     {{"/c0/p0-3", "set", "state=off", "phytype=pcie"}, physOff({0, 1, 2, 3}, "pcieLanes")},
     {{"/c0/p4-7", "set", "state=off", "phytype=pcie"}, physOff({4, 5, 6, 7}, "pcieLanes")}},
};

// How many processes wait for a lock on one of the lock files (*.lock) of
// an emulated system: the emulator's state lock beside the state file, or
// the program's controller hold in the folder of its locks.
int lockWaitersIn(const vttest::TempDir& dir)
{
    std::set<unsigned long> inodes;
    for (const std::string& sub : {std::string(), std::string("state.json.vt8ctl")}) {
        if (!sub.empty() && !dir.exists(sub))
            continue;   // no hold taken yet
        for (const std::string& name : dir.names(sub)) {
            struct stat st {};
            const std::string path = dir.file(sub.empty() ? name : sub + "/" + name);
            if (name.size() > 5 && name.compare(name.size() - 5, 5, ".lock") == 0 &&
                ::stat(path.c_str(), &st) == 0)
                inodes.insert(static_cast<unsigned long>(st.st_ino));
        }
    }
    // A waiter's line: "<n>: -> FLOCK ADVISORY WRITE <pid> <maj>:<min>:<inode> ...".
    std::istringstream locks(vttest::readFile("/proc/locks"));
    int waiters = 0;
    for (std::string line; std::getline(locks, line);) {
        std::istringstream words(line);
        std::string n, arrow, kind, mode, access, pid, where;
        if (!(words >> n >> arrow >> kind >> mode >> access >> pid >> where) || arrow != "->")
            continue;
        const size_t colon = where.rfind(':');
        waiters += inodes.count(std::stoul(where.substr(colon + 1))) != 0;
    }
    return waiters;
}

// One round of a pair on its own copy of the fixture.
struct PairRound {
    const RecordPair* pair;
    std::unique_ptr<e2e::System> sys;
    int lock = -1;
    vttest::RunResult runs[2];
};

// A run that failed says so; one that succeeded kept its change.
void expectTruthful(const PairRound& r, const std::string& where)
{
    const Change* changes[] = {&r.pair->first, &r.pair->second};
    const json ctrl = controllerOf(*r.sys);
    int done = 0;
    for (int i = 0; i < 2; ++i) {
        const vttest::RunResult& run = r.runs[i];
        const std::string what = where + ", run " + std::to_string(i + 1) + " (exit " +
                                 std::to_string(run.exitCode) + ")\n" + run.out;
        EXPECT_EQ(run.err, "") << what;
        if (run.exitCode == 0) {
            ++done;
            EXPECT_TRUE(changes[i]->kept(ctrl, *r.sys)) << what << "\nreported done but lost:\n" << ctrl.dump(1);
        } else {
            EXPECT_NE(run.out.find("Status = Failure"), std::string::npos) << what;
        }
    }
    EXPECT_GT(done, 0) << where << ": neither change was made";
}

TEST(RecordHold, TwoProgramsChangingOneRecordKeepBothChanges)
{
    constexpr int kRounds = 2;
    for (int round = 1; round <= kRounds && !HasFailure(); ++round) {
        std::vector<PairRound> rounds(std::size(kRecordPairs));
        for (size_t i = 0; i < rounds.size(); ++i) {
            PairRound& r = rounds[i];
            r.pair = &kRecordPairs[i];
            r.sys = std::make_unique<e2e::System>(e2e::fixture(r.pair->fixture));
            for (const Args& step : r.pair->setup)
                ASSERT_EQ(r.sys->run("marnexa2", step).exitCode, 0) << r.pair->name;
            // The first run makes the emulator's lock file; holding it makes
            // both programs wait at their first change.
            ASSERT_EQ(r.sys->run("marnexa2", {"show", "ctrlcount"}).exitCode, 0) << r.pair->name;
            r.lock = ::open(r.sys->dir().file("state.json.lock").c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(r.lock, 0) << r.pair->name;
            ASSERT_EQ(::flock(r.lock, LOCK_EX), 0) << r.pair->name;
        }
        std::vector<std::thread> threads;
        for (PairRound& r : rounds)
            for (int i = 0; i < 2; ++i)
                threads.emplace_back([&r, i] {
                    r.runs[i] = r.sys->run("marnexa2", i == 0 ? r.pair->first.args : r.pair->second.args);
                });
        // Both programs of each pair have read the record and wait: at their
        // first change, or for the hold of the controller. A run that never
        // waits (one that fails early) ends the waiting after a while.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        auto allWait = [&] {
            for (const PairRound& r : rounds)
                if (lockWaitersIn(r.sys->dir()) < 2)
                    return false;
            return true;
        };
        while (!allWait() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (PairRound& r : rounds)
            ::close(r.lock);
        for (std::thread& t : threads)
            t.join();
        for (const PairRound& r : rounds) {
            const std::string where = std::string(r.pair->name) + ", round " + std::to_string(round);
            expectTruthful(r, where);
        }
    }
}

}  // namespace
