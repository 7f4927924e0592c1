// A run over every controller tells each controller's failure in its own
// block: a controller's turn sends requests only to that controller, what
// its working-state check could not read is told by its own block, and the
// run exits as its failing controller does.
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// Two systems whose /c1 answers nothing (adapter state 2, the firmware in
// fault) beside a healthy /c0: two-raid.json (its first controller is /c1)
// and raid.json's controller with hba.json's HBA on the higher bus.
json twoRaidWithFaultedC1()
{
    json state = e2e::fixture("two-raid.json");
    state["controllers"][0]["adapterState"] = 2;
    return state;
}

json raidAndFaultedHba()
{
    json state = e2e::fixture("raid.json");
    json hba = e2e::fixture("hba.json")["controllers"][0];
    hba["bsgNode"] = 1;
    hba["scsiHost"] = 5;
    hba["adapterState"] = 2;
    state["controllers"].push_back(hba);
    return state;
}

struct Block {
    std::string status, description;
    bool operator==(const Block& o) const { return status == o.status && description == o.description; }
};

void PrintTo(const Block& b, std::ostream* os) { *os << b.status << ": " << b.description; }

// The text status blocks of a run by controller number.
std::map<int, Block> blocks(const std::string& out)
{
    std::map<int, Block> found;
    static const std::regex block("Controller = ([0-9]+)\nStatus = ([A-Za-z]+)\nDescription = ([^\n]*)\n");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), block); it != std::sregex_iterator(); ++it)
        found[std::stoi((*it)[1])] = {(*it)[2], (*it)[3]};
    return found;
}

struct LoggedRun {
    vttest::RunResult result;
    std::map<int, std::vector<std::string>> requests;   // by the emulator's controller index
};

// One run on a fresh copy of the state, with the requests each controller
// received (kind, opcode or function, page, PEL action, mailbox).
LoggedRun runLogged(const json& state, const std::vector<std::string>& args)
{
    e2e::System sys(state);
    const std::string log = sys.dir().file("requests.log");
    LoggedRun r;
    r.result = sys.run("marnexa2", args, {{"VT8_EMULATOR_LOG", log}});
    for (const json& q : e2e::requestLog(log)) {
        json what = {q.value("kind", ""), q.contains("opcode") ? q["opcode"] : q.value("function", json()),
                     q.value("page", json()), q.value("action", json()), q.value("mbox", json())};
        r.requests[q["controller"].get<int>()].push_back(what.dump());
    }
    return r;
}

std::vector<std::string> with(const char* selection, std::vector<std::string> form)
{
    form.insert(form.begin(), selection);
    return form;
}

std::string words(const std::vector<std::string>& args)
{
    std::string text;
    for (const std::string& a : args)
        text += (text.empty() ? "" : " ") + a;
    return text;
}

// The event forms (exempt from the working-state checks: the faulted
// controller runs them too) and a view that refuses it: /c0's block, the
// requests each controller receives and the exit are those of each
// controller run alone. /c0 reads Success where it does alone.
TEST(ControllerTurn, AFaultedControllerLeavesTheOthersBlockAndRequestsAlone)
{
    const struct {
        const char* name;
        json state;
        int c0Index;   // the emulator's index of /c0
    } systems[] = {{"two-raid", twoRaidWithFaultedC1(), 1}, {"raid+hba", raidAndFaultedHba(), 0}};
    const std::vector<std::vector<std::string>> forms = {
        {"show", "events"},
        {"show", "events", "type=sincereboot"},
        {"show", "events", "type=latest=2"},
        {"show", "events", "type=ccincon", "vd=0"},
        {"show", "events", "file=events.txt"},
        {"delete", "events"},
        {"ack", "events", "seqnum=1001"},
        {"show", "eventseqinfo"},
        {"show"},
    };
    for (const auto& system : systems) {
        for (const auto& form : forms) {
            const std::vector<std::string> all = with("/call", form);
            SCOPED_TRACE(std::string(system.name) + ": " + words(all));
            const LoggedRun both = runLogged(system.state, all);
            const LoggedRun c0 = runLogged(system.state, with("/c0", form));
            const LoggedRun c1 = runLogged(system.state, with("/c1", form));
            const std::map<int, Block> shown = blocks(both.result.out);
            ASSERT_EQ(shown.size(), 2u) << both.result.out;
            EXPECT_EQ(shown.at(0), blocks(c0.result.out).at(0)) << shown.at(0).description;
            EXPECT_EQ(shown.at(1), blocks(c1.result.out).at(1)) << shown.at(1).description;
            EXPECT_EQ(shown.at(1).status, "Failure");
            if (form.front() != "ack") {
                EXPECT_EQ(c0.result.exitCode, 0) << c0.result.out;
                EXPECT_EQ(shown.at(0).status, "Success");
                EXPECT_EQ(both.result.exitCode, c1.result.exitCode);
            }
            EXPECT_NE(c1.result.exitCode, 0);
            // Each controller receives in the run over both exactly what it
            // receives when it is selected alone: no request of one
            // controller's turn goes to the other.
            // (A view that refuses the faulted controller asks it for its
            // address, for the text of the refusal.)
            ASSERT_EQ(both.requests.size(), 2u);
            EXPECT_EQ(both.requests.at(system.c0Index), c0.requests.at(system.c0Index));
            if (form.back() != "eventseqinfo" && form.back() != "show") {
                EXPECT_EQ(both.requests.at(1 - system.c0Index), c1.requests.at(1 - system.c0Index));
            }
        }
    }
}

// A read of a healthy controller's working-state check that fails (its
// SAS address) is told by that controller's block, never by the block of
// the controller that runs first.
TEST(ControllerTurn, AFailedReadOfTheStateCheckIsToldByItsOwnBlock)
{
    json state = e2e::fixture("two-raid.json");
    state["controllers"][0]["faults"] = json::array({{{"configPage", "0x0105"}, {"errno", "EIO"}}});
    for (const std::vector<std::string>& form :
         {std::vector<std::string>{"show"}, {"show", "all"}, {"show", "events"}, {"show", "events", "type=latest=2"}}) {
        const std::vector<std::string> all = with("/call", form);
        SCOPED_TRACE(words(all));
        const vttest::RunResult r = e2e::System(state).run("marnexa2", all);
        const std::map<int, Block> shown = blocks(r.out);
        ASSERT_EQ(shown.size(), 2u) << r.out;
        EXPECT_EQ(shown.at(0), (Block{"Success", "None"}));
        EXPECT_EQ(shown.at(1), (Block{"Failure", "Could not read configuration page 5 of type 1: The error returned is 0x5."}));
        EXPECT_EQ(r.exitCode, 5);
    }
}

size_t count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// A controller that discovery meets in a state that takes no request (its
// request refused for that state, or the driver reporting it) is not asked
// for its event texts; when it answers at its turn, its events print with
// no descriptions, and its own block says why, with that state's status.
TEST(ControllerTurn, AStateMetAtDiscoveryLeavesTheEventTextsUnreadAndSaysSo)
{
    const std::string notRecoverable =
        "Could not read the event log: The requested operation cannot be performed because the controller is not "
        "recoverable (only a part of it could be read).";
    const std::string fault =
        "Could not read the event log: The requested operation cannot be performed because the controller firmware "
        "is in a fault state (only a part of it could be read).";
    const struct {
        json fault;
        std::string description;
        int exitCode;
    } cases[] = {
        {{{"dcmd", "0x01010000"}, {"adapterState", 4}, {"once", true}}, notRecoverable, 47},
        {{{"dcmd", "0x0C010000"}, {"adapterState", 4}, {"once", true}, {"skip", 1}}, notRecoverable, 47},
        {{{"mpiFunction", "0x01"}, {"adapterState", 2}, {"once", true}}, fault, 49},
        {{{"driverCommand", 1}, {"adapterState", 2}}, fault, 49},
    };
    const std::string clean = e2e::System(e2e::fixture("two-raid.json")).run("marnexa2", {"/call", "show", "events"}).out;
    ASSERT_NE(clean.find("Event Description: Firmware version 8.12.1.0\n"), std::string::npos) << clean;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault.dump());
        json state = e2e::fixture("two-raid.json");
        state["controllers"][0]["faults"] = json::array({c.fault});
        const vttest::RunResult r = e2e::System(state).run("marnexa2", {"/call", "show", "events"});
        const std::map<int, Block> shown = blocks(r.out);
        ASSERT_EQ(shown.size(), 2u) << r.out;
        EXPECT_EQ(shown.at(0), (Block{"Success", "None"}));
        EXPECT_EQ(shown.at(1), (Block{"Failure", c.description}));
        EXPECT_EQ(r.exitCode, c.exitCode);
        // The events that were read still print, each without its text.
        EXPECT_EQ(count(r.out, "Sequence Number: "), count(clean, "Sequence Number: "));
        EXPECT_EQ(count(r.out, "Event Description: Unknown\n"), count(clean, "Sequence Number: "));
    }
}

}  // namespace
