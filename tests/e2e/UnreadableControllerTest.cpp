// A controller the driver lists but that cannot be read: it never moves
// another controller's number, nothing acts by number while its place is
// unknown, and every command that lists or counts controllers shows it with
// its failure and fails.
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nlohmann::json;

// two-raid.json: controllers[0] is on bus 0x86 (number 1, three virtual
// drives), controllers[1] on bus 0x18 (number 0, one virtual drive).
const char kSasBus86[] = "0X500062B2012A4C00";
const char kSasBus18[] = "0X500062B2012C1100";
const char kSerialBus86[] = "SK04512345";

// The driver lists both controllers but cannot give the adapter information
// of the one on bus 0x18: its place among the numbers is unknown.
json twoRaidWithUnplaced(bool once)
{
    json state = e2e::fixture("two-raid.json");
    json fault = {{"driverCommand", 1}, {"errno", "EIO"}};
    if (once)
        fault["once"] = true;
    state["controllers"][1]["faults"] = json::array({fault});
    return state;
}

// raid.json whose controller information the firmware refuses (hardware
// error): its PCI location is known, its OEM id is not, so it may be
// another edition's controller and its place among the numbers is unknown.
json raidWithUnreadableInformation()
{
    json state = e2e::fixture("raid.json");
    state["controllers"][0]["faults"] = json::array({{{"dcmd", "0x01010000"}, {"fwStatus", 3}}});
    return state;
}

const char kUnplaced[] = "Controller at unknown PCI location: The error returned is 0x5 ";
const char kHardwareError[] = "Controller at PCI address 3b:00:0: ";

using e2e::numbersUncertain;

json document(const vttest::RunResult& r) { return json::parse(e2e::onlyDocument(r).dump()); }

// Whether any request of the log changed the firmware's state (a fault the
// emulator took is not a command's action).
bool anyCommandChangedState(const std::string& log)
{
    for (const json& request : e2e::requestLog(log))
        if (request.value("changed", false) && !request.contains("fault"))
            return true;
    return false;
}

size_t virtualDrivesOf(const e2e::System& sys, int fileIndex)
{
    return json::parse(sys.dir().read("state.json"))["controllers"][fileIndex]["virtualDrives"].size();
}

TEST(UnreadableController, DeleteConfigByNumberIsRefusedAndTouchesNoController)
{
    // The reproducer: the fault answers once, at discovery.
    e2e::System sys(twoRaidWithUnplaced(true));
    const std::string log = sys.dir().file("requests.log");
    vttest::RunResult r =
        sys.run("marnexa2", {"/c0", "delete", "config", "force", "j"}, {{"VT8_EMULATOR_LOG", log}});
    std::vector<json> s = e2e::commandStatuses(e2e::parseDocument(r.out));
    ASSERT_EQ(s.size(), 1u) << r.out;
    EXPECT_EQ(s[0], e2e::statusObject("Failure", numbersUncertain(0), 0));
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_FALSE(anyCommandChangedState(log));

    // Both controllers answer again: each keeps its configuration.
    EXPECT_EQ(virtualDrivesOf(sys, 0), 3u);
    EXPECT_EQ(virtualDrivesOf(sys, 1), 1u);
    json rows = document(sys.run("marnexa2", {"show", "j"}))["Response Data"]["System Overview"];
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1]["SerialNumber"], kSerialBus86);
    EXPECT_EQ(rows[1]["VD(s)"], 3);
    EXPECT_EQ(rows[0]["VD(s)"], 1);
}

TEST(UnreadableController, EveryNumberIsRefusedWhileAPlaceIsUnknownButSasAddressesWork)
{
    e2e::System sys(twoRaidWithUnplaced(false));
    const struct {
        std::vector<std::string> args;
        std::vector<int> numbers;
    } byNumber[] = {
        {{"/c0", "show"}, {0}},
        {{"/c1", "show"}, {1}},
        {{"/c1/v0", "delete", "force"}, {1}},
        {{"/c0,1", "show"}, {0, 1}},
        {{"/c5", "show"}, {5}},
    };
    for (const auto& c : byNumber) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        std::vector<std::string> args = c.args;
        args.push_back("j");
        vttest::RunResult r = sys.run("marnexa2", args);
        std::vector<json> s = e2e::commandStatuses(e2e::parseDocument(r.out));
        ASSERT_EQ(s.size(), c.numbers.size()) << r.out;
        for (size_t i = 0; i < s.size(); ++i)
            EXPECT_EQ(s[i], e2e::statusObject("Failure", numbersUncertain(c.numbers[i]), c.numbers[i]));
        EXPECT_EQ(r.exitCode, 255);
    }
    EXPECT_EQ(virtualDrivesOf(sys, 0), 3u);

    // The readable controller is still reached by its SAS address; the
    // unreadable one has none that could name it.
    vttest::RunResult r = sys.run("marnexa2", {std::string("/sas") + kSasBus86, "show", "j"});
    std::vector<json> s = e2e::commandStatuses(e2e::parseDocument(r.out));
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0]["Controller"], kSasBus86);
    EXPECT_EQ(s[0]["Status"], "Success");
    EXPECT_EQ(r.exitCode, 0);
    r = sys.run("marnexa2", {std::string("/sas") + kSasBus18, "show"});
    EXPECT_EQ(r.out, e2e::statusBlock("Failure", std::string("Controller ") + kSasBus18 + " not found", kSasBus18));
    EXPECT_EQ(r.exitCode, 255);
}

TEST(UnreadableController, AllControllersAreNamedBySasAddressAndTheUnreadableOneFails)
{
    e2e::System sys(twoRaidWithUnplaced(false));
    for (const char* all : {"/call", "/sasall"}) {
        SCOPED_TRACE(all);
        vttest::RunResult r = sys.run("marnexa2", {all, "show", "j"});
        std::vector<json> s = e2e::commandStatuses(e2e::parseDocument(r.out));
        ASSERT_EQ(s.size(), 2u) << r.out;
        EXPECT_EQ(s[0], e2e::statusObject("Failure", kUnplaced, "-"));
        EXPECT_EQ(s[1]["Controller"], kSasBus86);
        EXPECT_EQ(s[1]["Status"], "Success");
        EXPECT_EQ(r.exitCode, 5);   // the driver's failure of its discovery read
    }

    // An action on all controllers acts on every readable one, under its
    // SAS address, and fails for the other.
    vttest::RunResult r = sys.run("marnexa2", {"/call", "delete", "config", "force", "j"});
    std::vector<json> s = e2e::commandStatuses(e2e::parseDocument(r.out));
    ASSERT_EQ(s.size(), 2u) << r.out;
    EXPECT_EQ(s[0], e2e::statusObject("Failure", kUnplaced, "-"));
    EXPECT_EQ(s[1]["Controller"], kSasBus86);
    EXPECT_EQ(s[1]["Status"], "Success");
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_EQ(virtualDrivesOf(sys, 0), 0u);
    EXPECT_EQ(virtualDrivesOf(sys, 1), 1u);
}

TEST(UnreadableController, ACountedControllerThatCannotBeReadFailsTheCount)
{
    const struct {
        const char* name;
        json state;
        const char* edition;
        int count;
        std::string description;
        int exitCode;
    } cases[] = {
        // The unreadable controller may be another edition's: it is counted
        // as the summary counts it, and named.
        {"place unknown", twoRaidWithUnplaced(false), "marnexa2", 2, kUnplaced, 5},
        {"information unreadable", raidWithUnreadableInformation(), "marnexa2", 1, "", 3},
        // Its OEM id is unknown, not another edition's.
        {"information unreadable, OEM edition", raidWithUnreadableInformation(), "tovrise2", 1, "", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::System sys(c.state);
        vttest::RunResult r = sys.run(c.edition, {"show", "ctrlcount", "j"});
        json doc = document(r);
        EXPECT_EQ(doc["Response Data"]["Controller Count"], c.count);
        EXPECT_EQ(doc["Command Status"]["Status"], "Failure");
        const std::string description = doc["Command Status"]["Description"];
        if (c.description.empty())
            EXPECT_EQ(description.rfind(kHardwareError, 0), 0u) << description;
        else
            EXPECT_EQ(description, c.description);
        EXPECT_EQ(r.exitCode, c.exitCode);
    }
}

TEST(UnreadableController, SummaryShowsTheUnreadableControllerBesideTheOthers)
{
    {
        // Place unknown: no row shows a number.
        e2e::System sys(twoRaidWithUnplaced(false));
        vttest::RunResult r = sys.run("marnexa2", {"show", "j"});
        json doc = document(r);
        const json& data = doc["Response Data"];
        EXPECT_EQ(data["Number of Controllers"], 2);
        ASSERT_EQ(data["System Overview"].size(), 2u);
        const json& readable = data["System Overview"][0];
        EXPECT_EQ(readable["Ctrl"], "-");
        EXPECT_EQ(readable["SASAddress"], kSasBus86);
        EXPECT_EQ(readable["VD(s)"], 3);
        EXPECT_EQ(data["System Overview"][1],
                  json::parse(R"J({"Ctrl": "-", "ProductName": "Unknown", "SASAddress": "-", "Personality": "-",
                      "Status": "Critical", "PD(s)": "-", "VD(s)": "-", "VNOpt": "-", "EPack": "-",
                      "SerialNumber": "-"})J"));
        EXPECT_EQ(doc["Command Status"]["Status"], "Failure");
        EXPECT_EQ(doc["Command Status"]["Description"], kUnplaced);
        EXPECT_EQ(r.exitCode, 5);
        // "show all" is the same command.
        EXPECT_EQ(sys.run("marnexa2", {"show", "all", "j"}).out, r.out);
    }
    {
        // Information unreadable: the controller keeps its row, without a
        // number, and is no function of a multi-function controller.
        e2e::System sys(raidWithUnreadableInformation());
        vttest::RunResult r = sys.run("marnexa2", {"show", "j"});
        json doc = document(r);
        const json& data = doc["Response Data"];
        EXPECT_EQ(data["Number of Controllers"], 1);
        ASSERT_EQ(data["System Overview"].size(), 1u);
        EXPECT_EQ(data["System Overview"][0]["Ctrl"], "-");
        EXPECT_EQ(data["System Overview"][0]["Status"], "Critical");
        EXPECT_FALSE(data.contains("Multi Function IO Controllers"));
        EXPECT_EQ(doc["Command Status"]["Status"], "Failure");
        const std::string description = doc["Command Status"]["Description"];
        EXPECT_EQ(description.rfind(kHardwareError, 0), 0u) << description;
        EXPECT_EQ(r.exitCode, 3);
    }
}

TEST(UnreadableController, AllControllersShowTheUnreadableOneInsteadOfNoController)
{
    // The reproducer: "No Controller found" with exit 0 before.
    e2e::System sys(raidWithUnreadableInformation());
    for (const char* edition : {"marnexa2", "tovrise2"}) {
        SCOPED_TRACE(edition);
        vttest::RunResult r = sys.run(edition, {"/call", "show", "j"});
        std::vector<json> s = e2e::commandStatuses(e2e::parseDocument(r.out));
        ASSERT_EQ(s.size(), 1u) << r.out;
        EXPECT_EQ(s[0]["Controller"], "-") << s[0];
        EXPECT_EQ(s[0]["Status"], "Failure");
        const std::string description = s[0]["Description"];
        EXPECT_EQ(description.rfind(kHardwareError, 0), 0u) << description;
        EXPECT_NE(r.exitCode, 0);
    }
    // The same text the summary gives.
    const std::string summary = document(sys.run("marnexa2", {"show", "j"}))["Command Status"]["Description"];
    const std::string callShow =
        e2e::commandStatuses(e2e::parseDocument(sys.run("marnexa2", {"/call", "show", "j"}).out))[0]["Description"];
    EXPECT_EQ(summary, callShow);

    // A system without any controller still finds none, successfully.
    e2e::System none(e2e::fixture("none.json"));
    vttest::RunResult r = none.run("marnexa2", {"/call", "show"});
    EXPECT_EQ(r.out, e2e::statusBlock("Success", "No Controller found"));
    EXPECT_EQ(r.exitCode, 0);
}

TEST(UnreadableController, SupportBundleNamesTheUnreadableControllerAndFails)
{
    {
        e2e::System sys(raidWithUnreadableInformation());
        vttest::RunResult r = sys.run("marnexa2", {"get", "otc"});
        const std::string callShow =
            e2e::commandStatuses(e2e::parseDocument(sys.run("marnexa2", {"/call", "show", "j"}).out))[0]["Description"];
        const std::string failure = callShow;
        EXPECT_NE(r.out.find("\n" + failure + "\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Status = Failure\nDescription = OTC " + failure + "\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_FALSE(sys.dir().exists("cli_logs/0-HBA"));
    }
    {
        // The readable controller is collected and named by its SAS address,
        // its folder too (no number is certain); the other is named with its
        // failure.
        e2e::System sys(twoRaidWithUnplaced(false));
        vttest::RunResult r = sys.run("marnexa2", {"get", "otc"});
        EXPECT_NE(r.out.find(std::string("\n") + kUnplaced + "\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(e2e::statusBlock("Failure", std::string("OTC ") + kUnplaced)), std::string::npos)
            << r.out;
        EXPECT_EQ(r.exitCode, 5);
        const std::string show = sys.dir().read(std::string("cli_logs/") + kSasBus86 + "-HBA/show_all.txt");
        EXPECT_EQ(show.rfind(e2e::statusBlock("Success", "None", kSasBus86), 0), 0u) << show.substr(0, 300);
        EXPECT_FALSE(sys.dir().exists("cli_logs/0-HBA"));
        EXPECT_FALSE(sys.dir().exists("cli_logs/1-HBA"));
    }
}


// One controller whose controller information cannot be read, HBA or RAID,
// standing or once at the second request (the library's scan answers, the
// program's own read does not): every listing shows it with its failure and
// fails, never reporting that there is no controller. Its OEM id is unknown,
// so it may be another edition's: it is counted out, and the count fails.
TEST(UnreadableController, AnUnreadableHbaIsListedCountedAndFailedAsARaidControllerIs)
{
    const struct {
        const char* name;
        json fault;
        int code;
        const char* reason;
    } faults[] = {
        {"driver error", {{"dcmd", "0x01010000"}, {"errno", "EIO"}}, 5, "The error returned is 0x5 "},
        {"firmware status 3", {{"dcmd", "0x01010000"}, {"fwStatus", 3}}, 3, "Unknown error."},
        {"firmware status 0Ch", {{"dcmd", "0x01010000"}, {"fwStatus", "0x0C"}}, 12,
         "The requested command is not supported for the Virtual Drive. "},
        {"driver error at the second request",
         {{"dcmd", "0x01010000"}, {"errno", "EIO"}, {"once", true}, {"skip", 1}}, 5, "The error returned is 0x5 "},
        {"firmware status 0Ch at the second request",
         {{"dcmd", "0x01010000"}, {"fwStatus", "0x0C"}, {"once", true}, {"skip", 1}}, 12,
         "The requested command is not supported for the Virtual Drive. "},
    };
    const struct {
        const char* fixture;
        const char* where;
    } systems[] = {
        {"hba.json", "Controller at PCI address 5e:00:0: "},
        {"raid.json", "Controller at PCI address 3b:00:0: "},
    };
    for (const auto& f : faults) {
        for (const auto& system : systems) {
            for (const char* edition : {"marnexa2", "tovrise2"}) {
                SCOPED_TRACE(std::string(system.fixture) + ", " + edition + ", " + f.name);
                json state = e2e::fixture(system.fixture);
                if (std::string(edition) == "tovrise2")
                    for (json& c : state["controllers"])
                        c["identity"]["oemId"] = 2;
                state["controllers"][0]["faults"] = json::array({f.fault});
                // Each run on a fresh copy: a one-shot fault is spent by
                // the run that meets it.
                const auto run = [&](const std::vector<std::string>& args) {
                    e2e::System sys(state);
                    return sys.run(edition, args);
                };
                const std::string failure = std::string(system.where) + f.reason;

                // show: a row for the controller, without a number.
                vttest::RunResult r = run({"show", "j"});
                json doc = document(r);
                EXPECT_EQ(doc["Response Data"]["Number of Controllers"], 1);
                const json& rows = doc["Response Data"]["System Overview"];
                ASSERT_EQ(rows.size(), 1u) << r.out;
                EXPECT_EQ(rows[0]["Ctrl"], "-");
                EXPECT_EQ(rows[0]["ProductName"], "Unknown");
                EXPECT_EQ(rows[0]["Status"], "Critical");
                EXPECT_EQ(doc["Command Status"]["Status"], "Failure");
                EXPECT_EQ(doc["Command Status"]["Description"], failure);
                EXPECT_EQ(r.exitCode, f.code);
                r = run({"show"});
                EXPECT_NE(r.out.find("Status = Failure\nDescription = " + failure + "\n\nNumber of Controllers = 1\n"),
                          std::string::npos)
                    << r.out;
                EXPECT_NE(r.out.find("\n-    Unknown     -          -           Critical -     -     -     -     -"),
                          std::string::npos)
                    << r.out;
                EXPECT_EQ(r.exitCode, f.code);

                // show ctrlcount: counted as the summary counts it, and named
                // with its failure; whether it is this edition's is unknown,
                // so the count fails.
                r = run({"show", "ctrlcount", "j"});
                doc = document(r);
                EXPECT_EQ(doc["Response Data"]["Controller Count"], 1);
                EXPECT_EQ(doc["Command Status"]["Status"], "Failure");
                EXPECT_EQ(doc["Command Status"]["Status Code"], f.code);
                EXPECT_EQ(doc["Command Status"]["Description"], failure);
                EXPECT_EQ(r.exitCode, f.code);
                r = run({"show", "ctrlcount"});
                EXPECT_NE(r.out.find("Status = Failure\nDescription = " + failure + "\n"), std::string::npos) << r.out;
                EXPECT_EQ(r.exitCode, f.code);

                // /call show: the controller, with its failure.
                r = run({"/call", "show", "j"});
                std::vector<json> s = e2e::commandStatuses(e2e::parseDocument(r.out));
                ASSERT_EQ(s.size(), 1u) << r.out;
                EXPECT_EQ(s[0], e2e::statusObject("Failure", failure, "-"));
                EXPECT_EQ(r.exitCode, f.code);
                r = run({"/call", "show"});
                EXPECT_NE(r.out.find("Controller = -\nStatus = Failure\nDescription = " + failure + "\n"),
                          std::string::npos)
                    << r.out;
                EXPECT_EQ(r.exitCode, f.code);

                // Nothing says there is no controller.
                const std::vector<std::vector<std::string>> forms = {
                    {"show"}, {"show", "ctrlcount"}, {"/call", "show"}};
                for (const auto& form : forms) {
                    const std::string out = run(form).out;
                    EXPECT_EQ(out.find("Number of Controllers = 0"), std::string::npos) << form[0];
                    EXPECT_EQ(out.find("not found"), std::string::npos) << form[0];
                    EXPECT_EQ(out.find("No Controller found"), std::string::npos) << form[0];
                    EXPECT_EQ(out.find("Status = Success"), std::string::npos) << form[0];
                }
            }
        }
    }
}

TEST(UnreadableController, SupportBundleOfAnUnreadableHbaNamesItAndFails)
{
    // The controller information answers the library's scan, then fails.
    for (const char* edition : {"marnexa2", "tovrise2"}) {
        SCOPED_TRACE(edition);
        json state = e2e::fixture("hba-luns.json");
        if (std::string(edition) == "tovrise2")
            for (json& c : state["controllers"])
                c["identity"]["oemId"] = 2;
        state["controllers"][0]["faults"] = json::array(
            {{{"dcmd", "0x01010000"}, {"fwStatus", "0x0C"}, {"once", true}, {"skip", 1}}});
        e2e::System sys(state);
        const std::string folder = sys.dir().file("x");
        vttest::RunResult r = sys.run(edition, {"get", "otc", "folder=" + folder});
        const std::string failure =
            "Controller at PCI address 5e:00:0: The requested command is not supported for the Virtual Drive. ";
        EXPECT_NE(r.out.find("\n" + failure + "\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Status = Failure\nDescription = OTC " + failure + "\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.exitCode, 12);
        // The driver's logs are collected; no folder claims a number for
        // the controller.
        EXPECT_TRUE(sys.dir().exists("x/driver_logs.txt"));
        EXPECT_FALSE(sys.dir().exists("x/0-HBA"));
    }
}

}  // namespace
