// "/cx show|set pr", "/cx show|set cc" and "/cx start|stop|suspend|resume
// pr": every option accepted and refused, each followed by the show that
// proves what the controller now holds; the patrol-read controls through a
// whole run; refusals that send nothing.
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using nlohmann::json;

struct ScheduleResult {
    int exitCode = -1;
    json status;
    json data;
};

ScheduleResult runJson(const e2e::System& sys, const std::string& edition, std::vector<std::string> args,
               const std::map<std::string, std::string>& env = {})
{
    args.insert(args.begin(), "/c0");
    args.push_back("j");
    vttest::RunResult r = sys.run(edition, args, env);
    ScheduleResult out;
    out.exitCode = r.exitCode;
    json doc = e2e::parseDocument(r.out);
    if (doc.contains("Controllers") && doc["Controllers"].size() == 1) {
        out.status = doc["Controllers"][0]["Command Status"];
        out.data = doc["Controllers"][0].value("Response Data", json::object());
    }
    return out;
}

// The value of a named row of a property table (null when there is none).
json rowValue(const json& rows, const char* key, const std::string& name)
{
    for (const json& r : rows)
        if (r.value(key, "") == name)
            return r["Value"];
    return nullptr;
}

json failed(const char* key, const std::string& name, const std::string& message, bool withValue)
{
    json r = {{key, name}};
    if (withValue)
        r["Value"] = "-";
    r.update({{"Status", "Failed"}, {"ErrType", "CLI"}, {"ErrCd", 255}, {"ErrMsg", message}});
    return r;
}

using Rows = std::vector<std::pair<std::string, json>>;

struct SetCase {
    const char* what;
    std::vector<std::string> set;   // after "set pr|cc" (or "set pr=off" when it starts "pr=")
    Rows successes;                 // the set's table in order, none when empty
    Rows failures;                  // its "Detailed Status" messages in order, none when empty
    Rows shown;                     // rows of the show afterwards (null: no such row)
};

const char kStart[] = "Next Start time(LocalTime yyyy/mm/dd hh:mm:sec)";
const char kInvalidTime[] = "Invalid Time";

// A set some of whose options failed still sends the others: its commit
// then has a "Success" row (named commit) after their failed rows.
void runSetCases(const char* schedule, const char* key, const char* table, bool failureHasValue,
                 const char* commit, const std::vector<SetCase>& cases)
{
    for (const SetCase& c : cases) {
        SCOPED_TRACE(std::string(schedule) + ": " + c.what);
        e2e::System sys(e2e::fixture("raid.json"));
        std::vector<std::string> args = {"set"};
        if (c.set.front().rfind(std::string(schedule) + "=", 0) != 0)
            args.push_back(schedule);
        args.insert(args.end(), c.set.begin(), c.set.end());
        ScheduleResult r = runJson(sys, "marnexa2", args);
        EXPECT_EQ(r.exitCode, c.failures.empty() ? 0 : 255);
        EXPECT_EQ(r.status["Status"], c.failures.empty() ? "Success" : "Failure");
        if (c.successes.empty()) {
            EXPECT_FALSE(r.data.contains(table));
        } else {
            json rows = json::array(), expected = json::array();
            for (const json& row : r.data[table]) rows.push_back({row[key], row["Value"]});
            for (const auto& e : c.successes) expected.push_back({e.first, e.second});
            EXPECT_EQ(rows, expected);
        }
        json expectedFailures = json::array();
        for (const auto& f : c.failures)
            expectedFailures.push_back(failed(key, f.first, f.second, failureHasValue));
        if (!c.failures.empty() && !c.successes.empty()) {
            json sent = {{key, commit}};
            if (failureHasValue)
                sent["Value"] = "-";
            sent.update({{"Status", "Success"}, {"ErrType", "-"}, {"ErrCd", "-"}, {"ErrMsg", "-"}});
            expectedFailures.push_back(sent);
        }
        EXPECT_EQ(r.status.value("Detailed Status", json::array()), expectedFailures);

        ScheduleResult shown = runJson(sys, "marnexa2", {"show", schedule});
        ASSERT_EQ(shown.exitCode, 0);
        for (const auto& s : c.shown)
            EXPECT_EQ(rowValue(shown.data[table], key, s.first), s.second) << s.first;
    }
}

TEST(Schedules, PatrolReadShowOnTheFixture)
{
    e2e::System sys(e2e::fixture("raid.json"));
    ScheduleResult r = runJson(sys, "marnexa2", {"show", "patrolread"});
    ASSERT_EQ(r.exitCode, 0);
    const Rows expected = {
        {"Mode", "On"},
        {"Supported Units", "Hours, Days, Weeks"},
        {"Execution Frequency(hours)", 168},
        {"Iterations completed", 0},
        {"Max Concurrent PD", "4"},
        {kStart, "2026/12/19 03:00:00"},
        {"Current State", "Stopped"},
        {"PR Cycle completed PDs before the last clear", "None"},
        {"PR Cycle completed PDs since the last clear", "None"},
        {"Excluded VDs", "None"},
    };
    Rows rows;
    for (const json& row : r.data["Patrol Read Properties"]) rows.emplace_back(row["PR Property"], row["Value"]);
    EXPECT_EQ(rows, expected);

    // The text listing of the other edition shows the same table.
    e2e::System oem(e2e::fixture("raid-oem.json"));
    vttest::RunResult text = oem.run("tovrise2", {"/c0", "show", "pr"});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_NE(text.out.find("PR Property"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("Excluded VDs"), std::string::npos) << text.out;
}

TEST(Schedules, PatrolReadSettingsAreCheckedCommittedAndShown)
{
    const Rows none;
    const json null;
    const std::string range = "Valid range for Concurrent PD is from 1 to 240.";
    runSetCases("pr", "PR Property", "Patrol Read Properties", false, "Set Patrol Read", {
        {"a leap day", {"starttime=2024/02/29", "10"}, {{kStart, "2024/02/29 10:00:00"}}, none,
         {{kStart, "2024/02/29 10:00:00"}}},
        {"no leap day in 2023", {"starttime=2023/02/29", "10"}, none, {{kStart, kInvalidTime}},
         {{kStart, "2026/12/19 03:00:00"}}},
        {"no leap day in 2100", {"starttime=2100/02/29", "10"}, none, {{kStart, kInvalidTime}},
         {{kStart, "2026/12/19 03:00:00"}}},
        {"a year before 2000", {"starttime=1999/12/31", "10"}, none, {{kStart, kInvalidTime}},
         {{kStart, "2026/12/19 03:00:00"}}},
        {"April 31", {"starttime=2024/04/31", "10"}, none, {{kStart, kInvalidTime}}, {{kStart, "2026/12/19 03:00:00"}}},
        {"hour 24", {"starttime=2024/01/01", "24"}, none, {{kStart, kInvalidTime}}, {{kStart, "2026/12/19 03:00:00"}}},
        {"concurrent drives at the maximum", {"maxconcurrentpd=240"}, {{"Max Concurrent PD", 240}}, none,
         {{"Max Concurrent PD", "240"}}},
        {"no concurrent drive", {"maxconcurrentpd=0"}, none, {{"Max Concurrent PD", range}},
         {{"Max Concurrent PD", "4"}}},
        {"beyond the maximum, on the full width", {"maxconcurrentpd=65537"}, none, {{"Max Concurrent PD", range}},
         {{"Max Concurrent PD", "4"}}},
        {"days=0 shows the default", {"execfrequency", "days=0"}, {{"Execution Frequency(days)", 168}}, none,
         {{"Execution Frequency(days)", 0}, {"Execution Frequency(hours)", null}}},
        {"a frequency beyond 16 bits", {"execfrequency", "weeks=70000"}, none,
         {{"Execution Frequency(weeks)", "Invalid execution frequency"}}, {{"Execution Frequency(hours)", 168}}},
        {"exclusion added", {"excludevd=2"}, {{"Exclude VDs", "Success"}}, none, {{"Excluded VDs", "2"}}},
        {"an unknown virtual drive", {"excludevd=1,7"}, {{"Exclude VDs", "Success"}},
         {{"Exclude VDs(7)", "Invalid VD number"}}, {{"Excluded VDs", "1"}}},
        {"exclusions cleared", {"excludevd=NONE"}, {{"Exclude VDs(None)", "Success"}}, none, {{"Excluded VDs", "None"}}},
        {"SSDs included", {"includessds=on"}, {{"Include SSD", "On"}}, none, {{"Include SSD", "On"}}},
        {"SSDs left out", {"includessds=off"}, {{"Include SSD", "Off"}}, none, {{"Include SSD", null}}},
        {"patrol read off", {"pr=off"}, {{"Mode", "Off"}}, none, {{"Mode", "Off"}}},
        {"one refusal keeps the others", {"maxconcurrentpd=0", "excludevd=1"}, {{"Exclude VDs", "Success"}},
         {{"Max Concurrent PD", range}}, {{"Excluded VDs", "1"}, {"Max Concurrent PD", "4"}}},
    });
}

// The schedule read for one option fails: that option fails, the others
// are sent, and a "Success" row for the commit stands beside the failure.
TEST(Schedules, SettingsSentBesideAReadThatFailed)
{
    for (const e2e::FailureKind& k : e2e::failureKinds()) {
        SCOPED_TRACE(k.name);
        json state = e2e::fixture("raid.json");
        json f = k.fault;
        f["dcmd"] = "0x01040200";   // the first read, for the mode
        f["once"] = true;
        state["controllers"][0]["faults"] = json::array({f});
        state["controllers"][0]["schedules"]["patrolRead"]["mode"] = "off";
        e2e::System sys(state);
        ScheduleResult r = runJson(sys, "marnexa2", {"set", "pr=on", "starttime=2027/01/02", "03", "execfrequency", "hours=48"});
        EXPECT_EQ(r.exitCode, k.code);   // the failed read's status
        const json& rows = r.status["Detailed Status"];
        ASSERT_EQ(rows.size(), 2u) << r.status;
        EXPECT_EQ(rows[0]["PR Property"], "Mode");
        EXPECT_EQ(rows[0]["Status"], "Failed");
        EXPECT_EQ(rows[0]["ErrType"], k.type);
        EXPECT_EQ(rows[0]["ErrCd"], k.code);
        EXPECT_EQ(rows[1], json::parse(R"J({"PR Property": "Set Patrol Read", "Status": "Success", "ErrType": "-",
                                            "ErrCd": "-", "ErrMsg": "-"})J"));
        EXPECT_EQ(rowValue(r.data["Patrol Read Properties"], "PR Property", "Execution Frequency(hours)"), 48);

        ScheduleResult shown = runJson(sys, "marnexa2", {"show", "pr"});
        ASSERT_EQ(shown.exitCode, 0);
        const json& table = shown.data["Patrol Read Properties"];
        EXPECT_EQ(rowValue(table, "PR Property", "Mode"), "Off");
        EXPECT_EQ(rowValue(table, "PR Property", kStart), "2027/01/02 03:00:00");
        EXPECT_EQ(rowValue(table, "PR Property", "Execution Frequency(hours)"), 48);
    }
}

// The controller's half of "includessds" is its property "Support SSD
// Patrol Read", sent at once, for "on" and for "off" alike; a schedule that
// then cannot be sent fails the command with the firmware's own failure,
// and a row still says that the property was set, as its show proves,
// while the schedule keeps its SSD option.
TEST(Schedules, SsdsIncludedAtOnceStayReportedWhenTheScheduleFails)
{
    struct Word {
        const char* option;
        bool before;           // the controller's property before
        const char* property;  // its show after
        json includeSsd;       // the schedule's row after (none while the property is off)
    } words[] = {
        {"includessds=on", false, "On", "Off"},
        {"includessds=off", true, "Off", nullptr},
    };
    std::vector<e2e::FailureKind> kinds = e2e::failureKinds();
    kinds.push_back({"firmware 3 naming a drive", {{"fwStatus", 3}, {"pdId", 13}}, "DCMD", 3,
                     "Enclosure Persistent Id:252, Slot Number:3"});
    for (const Word& w : words) {
        for (const e2e::FailureKind& k : kinds) {
            // A notice on the commit is no failure: the schedule was set
            // (NoticeStatus covers it).
            if (std::string(k.name) == "notice")
                continue;
            SCOPED_TRACE(std::string(w.option) + ", " + k.name);
            json state = e2e::fixture("raid.json");
            state["controllers"][0]["properties"]["current"]["ssdPatrolRead"] = w.before;
            json f = k.fault;
            f["dcmd"] = "0x01040300";   // the schedule's commit
            f["once"] = true;
            state["controllers"][0]["faults"] = json::array({f});
            e2e::System sys(state);
            ScheduleResult r = runJson(sys, "marnexa2", {"set", "pr", w.option, "excludevd=2"});
            // The commit's own status, never the 255 of a refused option.
            EXPECT_EQ(r.exitCode, k.code);
            const json& rows = r.status["Detailed Status"];
            ASSERT_EQ(rows.size(), 2u) << r.status;
            EXPECT_EQ(rows[0]["PR Property"], "Set Patrol Read");
            EXPECT_EQ(rows[0]["Status"], "Failed");
            EXPECT_EQ(rows[0]["ErrType"], k.type);
            EXPECT_EQ(rows[0]["ErrCd"], k.code);
            if (k.msg) {
                EXPECT_EQ(rows[0]["ErrMsg"], k.msg);
            }
            EXPECT_EQ(rows[1], json::parse(R"J({"PR Property": "Support SSD Patrol Read", "Status": "Success",
                                                "ErrType": "-", "ErrCd": "-", "ErrMsg": "-"})J"));

            ScheduleResult property = runJson(sys, "marnexa2", {"show", "supportssdpatrolread"});
            ASSERT_EQ(property.exitCode, 0);
            EXPECT_EQ(rowValue(property.data["Controller Properties"], "Ctrl_Prop", "Support SSD Patrol Read"),
                      w.property);
            if (std::string(k.name) == "notice")
                continue;   // carried out: the schedule was sent
            ScheduleResult shown = runJson(sys, "marnexa2", {"show", "pr"});
            ASSERT_EQ(shown.exitCode, 0);
            EXPECT_EQ(rowValue(shown.data["Patrol Read Properties"], "PR Property", "Include SSD"), w.includeSsd);
        }
    }
}

// A schedule commit that the firmware refuses with its own status 2 (no
// extended status, so no notice): the text says Failure with the commit's
// failed row, the command exits 2, and the show proves the schedule as it
// was.
TEST(Schedules, ARefusedCommitExitsWithTheRefusalsStatus)
{
    struct Case {
        const char* what;
        std::vector<std::string> set;
        const char* commit;
        const char* show;
        const char* text;  // from the status line on
    } cases[] = {
        {"patrol read", {"set", "pr=on", "starttime=2027/01/02", "03", "execfrequency", "hours=48"}, "0x01040300", "pr",
         "Status = Failure\n"
         "Description = Set Patrol Read failed\n"
         "\n"
         "Detailed Status :\n"
         "===============\n"
         "\n"
         "--------------------------------------------\n"
         "PR Property     Status ErrType ErrCd ErrMsg \n"
         "--------------------------------------------\n"
         "Set Patrol Read Failed DCMD      0x2        \n"
         "--------------------------------------------\n"
         "\n\n\n"},
        {"consistency check", {"set", "cc", "maxvd=2", "excludevd=1"}, "0x01080300", "cc",
         "Status = Failure\n"
         "Description = Set Consistency Check failed\n"
         "\n"
         "Detailed Status :\n"
         "===============\n"
         "\n"
         "--------------------------------------------------------\n"
         "CC Property           Value Status ErrType ErrCd ErrMsg \n"
         "--------------------------------------------------------\n"
         "Set Consistency Check -     Failed DCMD      0x2        \n"
         "--------------------------------------------------------\n"
         "\n\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        e2e::System sys(e2e::withFaults(e2e::fixture("raid.json"),
                                        json::array({{{"dcmd", c.commit}, {"fwStatus", 2}, {"once", true}}})));
        const ScheduleResult before = runJson(sys, "marnexa2", {"show", c.show});
        ASSERT_EQ(before.exitCode, 0);
        std::vector<std::string> args = {"/c0"};
        args.insert(args.end(), c.set.begin(), c.set.end());
        const vttest::RunResult r = sys.run("marnexa2", args);
        EXPECT_EQ(r.exitCode, 2);
        const size_t from = r.out.find("Status = ");
        ASSERT_NE(from, std::string::npos) << r.out;
        EXPECT_EQ(r.out.substr(from), c.text);

        const ScheduleResult after = runJson(sys, "marnexa2", {"show", c.show});
        ASSERT_EQ(after.exitCode, 0);
        EXPECT_EQ(after.data, before.data);
    }
}

TEST(Schedules, ConsistencyCheckSettingsAreCheckedCommittedAndShown)
{
    const Rows none;
    const json null;
    runSetCases("cc", "CC Property", "Consistency Check Properties", true, "Set Consistency Check", {
        {"a leap day", {"starttime=2028/02/29", "10"}, {{kStart, "2028/02/29 10:00:00"}}, none,
         {{"Next Start Time(LocalTime yyyy/mm/dd hh:mm:sec)", "2028/02/29 10:00:00"}}},
        {"no leap day in 2100", {"starttime=2100/02/29", "10"}, none, {{kStart, kInvalidTime}},
         {{"Next Start Time(LocalTime yyyy/mm/dd hh:mm:sec)", "2026/12/20 03:00:00"}}},
        {"month 13", {"starttime=2025/13/01", "00"}, none, {{kStart, kInvalidTime}}, none},
        {"max VDs", {"maxvd=3"}, {{"Max VDs", 3}}, none, {{"Max VDs", 3}}},
        {"max VDs beyond 16 bits", {"maxvd=65537"}, none, {{"Max VDs", "Valid range for Max VDs is from 0 to 65535."}},
         {{"Max VDs", 1}}},
        {"a frequency in days", {"execfrequency", "days=2"}, {{"Execution Frequency(days)", 2}}, none,
         {{"Execution Frequency(days)", 2}, {"Clear Frequency(days)", 8}}},
        {"a frequency beyond 16 bits", {"execfrequency", "days=70000"}, none,
         {{"Execution Frequency(days)", "Invalid execution frequency"}}, {{"Execution Frequency(hours)", 168}}},
        {"one known and one unknown VD", {"excludevd=1,99"}, {{"Excluded VDs", "Success"}},
         {{"Excluded VDs(99)", "Invalid VD number"}}, {{"Excluded VDs", "1"}}},
        {"exclusions cleared", {"excludevd=none"}, {{"Excluded VDs(None)", "Success"}}, none, {{"Excluded VDs", "None"}}},
        {"consistency check off", {"cc=off"}, {{"Mode", "Off"}}, none, {{"Mode", "Off"}}},
    });
}

// Without enhanced scheduling, factory is refused before anything is sent.
TEST(Schedules, FactoryWithoutEnhancedSchedulingSendsNothing)
{
    for (const char* schedule : {"pr", "cc"}) {
        SCOPED_TRACE(schedule);
        e2e::System sys(e2e::fixture("raid.json"));
        const std::string log = sys.dir().file("requests.log");
        vttest::RunResult r = sys.run("marnexa2", {"/c0", "set", schedule, "factory"},
                                      {{"VT8_EMULATOR_LOG", log}});
        EXPECT_EQ(r.exitCode, 255);
        EXPECT_NE(r.out.find("Status = Failure\nDescription = Controller does not support Enhanced Scheduling."),
                  std::string::npos)
            << r.out;
        for (const json& line : e2e::requestLog(log))
            EXPECT_FALSE(line.value("kind", "") == "dcmd" &&
                         (line["opcode"] == "0x01040300" || line["opcode"] == "0x01080300"))
                << line.dump();
    }
}

// A controller without patrol read: one row, no table, and no command sent.
TEST(Schedules, PatrolReadUnsupported)
{
    e2e::System sys(e2e::fixture("hba.json"));
    ScheduleResult r = runJson(sys, "marnexa2", {"set", "pr=on", "starttime=2027/01/01", "10", "execfrequency", "hours=24"});
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.status["Detailed Status"],
              json::array({failed("PR Property", "Patrol Read", "Controller does not support Patrol Read.", false)}));
    EXPECT_FALSE(r.data.contains("Patrol Read Properties"));
    ScheduleResult start = runJson(sys, "marnexa2", {"start", "pr"});
    EXPECT_EQ(start.exitCode, 255);
    EXPECT_EQ(start.status["Description"], "Controller does not support Patrol Read.");
}

// start, suspend, resume and stop, each proved by the show; commands the
// state does not allow are refused by the firmware and shown as such.
TEST(Schedules, PatrolReadRunsThroughItsStates)
{
    e2e::System sys(e2e::fixture("raid.json"));
    auto state = [&] {
        ScheduleResult s = runJson(sys, "marnexa2", {"show", "pr"});
        return rowValue(s.data["Patrol Read Properties"], "PR Property", "Current State");
    };
    auto control = [&](const char* verb, const char* operation, bool accepted) {
        SCOPED_TRACE(std::string(verb) + (accepted ? " accepted" : " refused"));
        ScheduleResult r = runJson(sys, "marnexa2", {verb, "patrolread"});
        if (accepted) {
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_EQ(r.data["Controller Operation"], json::array({{{"Operation", operation}, {"Result", "Success"}}}));
            EXPECT_FALSE(r.status.contains("Detailed Status"));
        } else {
            EXPECT_NE(r.exitCode, 0);
            EXPECT_EQ(r.status["Status"], "Failure");
            ASSERT_EQ(r.status["Detailed Status"].size(), 1u);
            const json& row = r.status["Detailed Status"][0];
            EXPECT_EQ(row["Operation"], operation);
            EXPECT_EQ(row["Result"], "Failed");
            EXPECT_FALSE(row["ErrMsg"].get<std::string>().empty());
        }
    };
    control("suspend", "Suspend Patrol Read", false);
    control("resume", "Resume Patrol Read", false);
    control("stop", "Stop Patrol Read", false);
    EXPECT_EQ(state(), "Stopped");
    control("start", "Start Patrol Read", true);
    // Each status read finds one more drive done.
    EXPECT_EQ(state(), "Active 1");
    control("start", "Start Patrol Read", false);
    control("suspend", "Suspend Patrol Read", true);
    EXPECT_EQ(state(), "Suspended");
    control("suspend", "Suspend Patrol Read", false);
    control("resume", "Resume Patrol Read", true);
    EXPECT_EQ(state().get<std::string>().rfind("Active ", 0), 0u);
    control("stop", "Stop Patrol Read", true);
    EXPECT_EQ(state(), "Stopped");
}

// A full pass ends by itself: the drives done grow with each read until
// every drive is covered, then the iteration count goes up.
TEST(Schedules, PatrolReadPassEnds)
{
    e2e::System sys(e2e::fixture("raid.json"));
    ASSERT_EQ(runJson(sys, "marnexa2", {"start", "pr"}).exitCode, 0);
    json last;
    for (int i = 0; i < 64; ++i) {
        ScheduleResult s = runJson(sys, "marnexa2", {"show", "pr"});
        last = s.data["Patrol Read Properties"];
        if (rowValue(last, "PR Property", "Current State") == "Ready")
            break;
    }
    EXPECT_EQ(rowValue(last, "PR Property", "Current State"), "Ready");
    EXPECT_EQ(rowValue(last, "PR Property", "Iterations completed"), 1);
}

}  // namespace
