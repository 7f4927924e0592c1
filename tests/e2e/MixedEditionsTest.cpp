// A server with controllers of both editions, one of which cannot be read:
// whose edition that controller is, and so where it falls among the
// numbers, is unknown. No number then names another controller than in a
// clean run: by-number commands are refused and change nothing, SAS
// addresses still select, and the listings show the unreadable controller
// with its failure and no numbers.
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nlohmann::json;

// mixed-editions.json, in PCI order: bus 0x18 (OEM edition), bus 0x40 and
// bus 0x86 (default edition: /c0 and /c1 in a clean run).
const char kSas18[] = "0X500063B2012A4C00";
const char kSas40[] = "0X500060B2012A4C00";
const char kSas86[] = "0X500061B2012A4C00";

// What makes a controller's discovery fail.
struct DiscoveryFault {
    const char* name;
    json fault;
    const char* reason;  // the decoded failure the listings give
};

const std::vector<DiscoveryFault>& discoveryFaults()
{
    static const std::vector<DiscoveryFault> faults = {
        {"information, driver error", {{"dcmd", "0x01010000"}, {"errno", "EIO"}}, "The error returned is 0x5 "},
        {"information, IOC 0x0004", {{"dcmd", "0x01010000"}, {"iocStatus", "0x0004"}},
         "IOC Status: An internal IOC hardware problem exists or a processing error has occurred"},
        {"information, firmware status 3", {{"dcmd", "0x01010000"}, {"fwStatus", 3}}, nullptr},
        {"adapter information, driver error", {{"driverCommand", 1}, {"errno", "EIO"}},
         "The error returned is 0x5 "},
    };
    return faults;
}

// The fixture with one controller's discovery failing. mirror: the OEM ids
// swapped (bus 0x18 of the default edition, 0x40 and 0x86 of the OEM one),
// so that the OEM edition meets the case the default edition meets.
json mixed(int faulted, const json& fault, bool once, bool mirror = false)
{
    json state = e2e::fixture("mixed-editions.json");
    if (mirror) {
        state["controllers"][0]["identity"]["oemId"] = 1;
        state["controllers"][1]["identity"]["oemId"] = 2;
        state["controllers"][2]["identity"]["oemId"] = 2;
    }
    if (faulted >= 0) {
        json f = fault;
        if (once)
            f["once"] = true;
        state["controllers"][faulted]["faults"] = json::array({f});
    }
    return state;
}

// The controllers of the state file without their faults.
json controllers(const e2e::System& sys)
{
    json list = json::parse(sys.dir().read("state.json"))["controllers"];
    for (json& c : list)
        c.erase("faults");
    return list;
}

using e2e::numbersUncertain;

json editionDocument(const vttest::RunResult& r) { return json::parse(e2e::onlyDocument(r).dump()); }

struct Edition {
    const char* name;
    bool mirror;
};
const Edition kEditions[] = {{"marnexa2", false}, {"tovrise2", true}};

TEST(MixedEditions, ByNumberChangesActOnTheCleanRunsControllerOrAreRefusedAndChangeNothing)
{
    for (const Edition& edition : kEditions) {
        for (const DiscoveryFault& f : discoveryFaults()) {
            for (bool once : {true, false}) {
                SCOPED_TRACE(std::string(edition.name) + ", " + f.name + (once ? ", once" : ", standing"));
                // A one-shot refusal of the controller information fails the
                // library's scan only: the program's own read of it answers,
                // gives its OEM id, and the numbers are those of a clean run.
                const bool refused = !once || f.fault.contains("driverCommand");
                const struct {
                    std::vector<std::string> args;
                    const char* success;
                } forms[] = {
                    {{"/c1", "delete", "config", "force", "j"}, "Configuration cleared."},
                    {{"/c1/v0", "set", "wrcache=wt", "j"}, nullptr},
                };
                for (const auto& form : forms) {
                    SCOPED_TRACE(form.args[0] + " " + form.args[1]);
                    e2e::System sys(mixed(0, f.fault, once, edition.mirror));
                    const json before = controllers(sys);
                    vttest::RunResult r = sys.run(edition.name, form.args);
                    std::vector<json> s = e2e::commandStatuses(e2e::parseDocument(r.out));
                    ASSERT_EQ(s.size(), 1u) << r.out;
                    const json after = controllers(sys);
                    if (refused) {
                        EXPECT_EQ(s[0], e2e::statusObject("Failure", numbersUncertain(1), 1));
                        EXPECT_EQ(r.exitCode, 255);
                        EXPECT_EQ(after, before);
                        continue;
                    }
                    EXPECT_EQ(s[0]["Status"], "Success") << r.out;
                    if (form.success != nullptr) {
                        EXPECT_EQ(s[0]["Description"], form.success);
                    }
                    EXPECT_EQ(r.exitCode, 0);
                    // Bus 0x86, the clean /c1, and no other.
                    EXPECT_EQ(after[0], before[0]);
                    EXPECT_EQ(after[1], before[1]);
                    EXPECT_NE(after[2]["virtualDrives"], before[2]["virtualDrives"]);
                }
            }
        }
    }
}

TEST(MixedEditions, OnceTheControllerAnswersNumbersNameTheCleanRunsControllers)
{
    for (const Edition& edition : kEditions) {
        SCOPED_TRACE(edition.name);
        e2e::System sys(mixed(0, discoveryFaults()[3].fault, true, edition.mirror));
        const json before = controllers(sys);
        EXPECT_EQ(sys.run(edition.name, {"/c1", "delete", "config", "force"}).exitCode, 255);
        // The one-shot fault is spent: /c1 is bus 0x86 again.
        vttest::RunResult r = sys.run(edition.name, {"/c1", "delete", "config", "force", "j"});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        const json after = controllers(sys);
        EXPECT_EQ(after[0], before[0]);
        EXPECT_EQ(after[1], before[1]);
        EXPECT_TRUE(after[2]["virtualDrives"].empty());
        json rows = editionDocument(sys.run(edition.name, {"show", "j"}))["Response Data"]["System Overview"];
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0]["SASAddress"], kSas40);
        EXPECT_EQ(rows[0]["VD(s)"], 3);
        EXPECT_EQ(rows[1]["SASAddress"], kSas86);
        EXPECT_EQ(rows[1]["VD(s)"], 0);
    }
}

TEST(MixedEditions, ASasAddressStillSelectsAServedController)
{
    for (const Edition& edition : kEditions) {
        SCOPED_TRACE(edition.name);
        e2e::System sys(mixed(0, discoveryFaults()[0].fault, false, edition.mirror));
        const json before = controllers(sys);
        vttest::RunResult r =
            sys.run(edition.name, {std::string("/sas") + kSas86 + "/v0", "set", "wrcache=wt", "j"});
        std::vector<json> s = e2e::commandStatuses(e2e::parseDocument(r.out));
        ASSERT_EQ(s.size(), 1u) << r.out;
        EXPECT_EQ(s[0]["Controller"], kSas86);
        EXPECT_EQ(s[0]["Status"], "Success");
        EXPECT_EQ(r.exitCode, 0);
        const json after = controllers(sys);
        EXPECT_EQ(after[0], before[0]);
        EXPECT_EQ(after[1], before[1]);
        EXPECT_EQ(after[2]["virtualDrives"][0]["writePolicy"], "WT");
        // The unreadable controller has no SAS address to be selected by.
        r = sys.run(edition.name, {std::string("/sas") + kSas18, "show"});
        EXPECT_EQ(r.out, e2e::statusBlock("Failure", std::string("Controller ") + kSas18 + " not found", kSas18));
        EXPECT_EQ(r.exitCode, 255);
    }
}

TEST(MixedEditions, ListingsShowTheUnreadableControllerWithItsFailureAndNoNumbers)
{
    for (const Edition& edition : kEditions) {
        for (const DiscoveryFault& f : discoveryFaults()) {
            SCOPED_TRACE(std::string(edition.name) + ", " + f.name);
            e2e::System sys(mixed(0, f.fault, false, edition.mirror));
            const bool placeUnread = f.fault.contains("driverCommand");
            const std::string where =
                placeUnread ? "Controller at unknown PCI location: " : "Controller at PCI address 18:00:0: ";

            // show ctrlcount: every controller the summary lists, and the
            // failure.
            vttest::RunResult r = sys.run(edition.name, {"show", "ctrlcount", "j"});
            json doc = editionDocument(r);
            EXPECT_EQ(doc["Response Data"]["Controller Count"], 3);
            EXPECT_EQ(doc["Command Status"]["Status"], "Failure");
            const std::string failure = doc["Command Status"]["Description"];
            EXPECT_EQ(failure.rfind(where, 0), 0u) << failure;
            if (f.reason != nullptr) {
                EXPECT_EQ(failure, where + f.reason);
            }
            EXPECT_NE(r.exitCode, 0);
            const int failureExit = r.exitCode;

            // show: a row for each controller, none numbered.
            r = sys.run(edition.name, {"show", "j"});
            doc = editionDocument(r);
            const json& rows = doc["Response Data"]["System Overview"];
            ASSERT_EQ(rows.size(), 3u) << r.out;
            for (const json& row : rows)
                EXPECT_EQ(row["Ctrl"], "-");
            EXPECT_EQ(rows[0]["SASAddress"], kSas40);
            EXPECT_EQ(rows[1]["SASAddress"], kSas86);
            EXPECT_EQ(rows[2]["Status"], "Critical");
            EXPECT_EQ(doc["Command Status"]["Description"], failure);
            EXPECT_NE(r.exitCode, 0);

            // /call show: the unreadable controller with its failure, the
            // served ones by SAS address.
            r = sys.run(edition.name, {"/call", "show", "j"});
            std::vector<json> s = e2e::commandStatuses(e2e::parseDocument(r.out));
            ASSERT_EQ(s.size(), 3u) << r.out;
            EXPECT_EQ(s[0], e2e::statusObject("Failure", failure, "-"));
            EXPECT_EQ(s[1]["Controller"], kSas40);
            EXPECT_EQ(s[1]["Status"], "Success");
            EXPECT_EQ(s[2]["Controller"], kSas86);
            EXPECT_EQ(s[2]["Status"], "Success");
            // ... and the status of the failure, as the listings give it.
            EXPECT_EQ(r.exitCode, failureExit);
        }
    }
}

TEST(MixedEditions, TheCountGivesTheFirstFailuresCodeAndNoNumbers)
{
    // Two unreadable controllers, the first refused with firmware status 3,
    // the second with a driver error (5).
    json state = mixed(0, discoveryFaults()[2].fault, false);
    state["controllers"][2]["faults"] = json::array({discoveryFaults()[0].fault});
    e2e::System sys(state);
    vttest::RunResult r = sys.run("marnexa2", {"show", "ctrlcount", "j"});
    json doc = editionDocument(r);
    EXPECT_EQ(doc["Response Data"]["Controller Count"], 3);
    EXPECT_EQ(doc["Command Status"]["Status"], "Failure");
    EXPECT_EQ(doc["Command Status"]["Status Code"], 3);
    const std::string failure = doc["Command Status"]["Description"];
    EXPECT_EQ(failure.rfind("Controller at PCI address 18:00:0: ", 0), 0u) << failure;
    EXPECT_NE(failure.find(" Controller at PCI address 86:00:0: The error returned is 0x5 "), std::string::npos)
        << failure;
    EXPECT_EQ(failure.find("Controller 0"), std::string::npos) << failure;
    EXPECT_EQ(failure.find("Controller 1"), std::string::npos) << failure;
    EXPECT_EQ(r.exitCode, 3);
}

TEST(MixedEditions, SupportBundleFoldersFollowTheNumbersOrCarryNone)
{
    {
        // Clean: folder N holds /cN.
        e2e::System sys(mixed(-1, json(), false));
        vttest::RunResult r = sys.run("marnexa2", {"get", "otc"});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_NE(sys.dir().read("cli_logs/0-HBA/show_all.txt").find("Board Tracer Number = SK04512302\n"),
                  std::string::npos);
        EXPECT_NE(sys.dir().read("cli_logs/1-HBA/show_all.txt").find("Board Tracer Number = SK04512303\n"),
                  std::string::npos);
        EXPECT_FALSE(sys.dir().exists("cli_logs/2-HBA"));
    }
    {
        // The first controller in PCI order unreadable: no number is
        // certain, so the folders are named by SAS address.
        e2e::System sys(mixed(0, discoveryFaults()[3].fault, false));
        vttest::RunResult r = sys.run("marnexa2", {"get", "otc"});
        EXPECT_EQ(r.exitCode, 5) << r.out;
        EXPECT_NE(r.out.find("\nController at unknown PCI location: The error returned is 0x5 \n"),
                  std::string::npos)
            << r.out;
        EXPECT_FALSE(sys.dir().exists("cli_logs/0-HBA"));
        EXPECT_FALSE(sys.dir().exists("cli_logs/1-HBA"));
        for (const char* sas : {kSas40, kSas86}) {
            const std::string show = sys.dir().read(std::string("cli_logs/") + sas + "-HBA/show_all.txt");
            EXPECT_EQ(show.rfind(e2e::statusBlock("Success", "None", sas), 0), 0u) << show.substr(0, 300);
        }
    }
}


TEST(MixedEditions, TheCountFailsWhileAControllerOfUnknownEditionAnswersNoQuery)
{
    // Bus 0x86 in reset or in a fault state answers no query: its OEM id,
    // and so whether an edition should count it, is unknown. Being the last
    // in PCI order it keeps its place (number 1, as its state message names
    // it) and is counted by both editions (the OEM edition's clean count is
    // 1); the count fails while it is present.
    const struct {
        int adapterState;
        const char* state;
    } states[] = {
        {3, "is in reset state."},
        {2, "is in unknown fault state. Please flash the firmware."},
    };
    for (const auto& st : states) {
        for (const Edition& e : kEditions) {
            SCOPED_TRACE(std::string(e.name) + ", adapter state " + std::to_string(st.adapterState));
            json state = mixed(-1, json(), false);
            state["controllers"][2]["adapterState"] = st.adapterState;
            e2e::System sys(state);
            const std::string failure = std::string("Controller 1 ") + st.state;

            vttest::RunResult r = sys.run(e.name, {"show", "ctrlcount", "j"});
            json doc = editionDocument(r);
            EXPECT_EQ(doc["Response Data"]["Controller Count"], 2);
            EXPECT_EQ(doc["Command Status"]["Status"], "Failure");
            EXPECT_EQ(doc["Command Status"]["Description"], failure);
            EXPECT_EQ(r.exitCode, 255);

            r = sys.run(e.name, {"show", "ctrlcount"});
            EXPECT_NE(r.out.find("Status = Failure\nDescription = " + failure + "\n"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("\nController Count = 2\n"), std::string::npos)
                << r.out;
            EXPECT_EQ(r.exitCode, 255);

            // The summary counts and fails alike.
            r = sys.run(e.name, {"show", "j"});
            doc = editionDocument(r);
            EXPECT_EQ(doc["Response Data"]["Number of Controllers"], 2);
            ASSERT_EQ(doc["Response Data"]["System Overview"].size(), 2u);
            EXPECT_EQ(doc["Response Data"]["System Overview"][1]["Status"], "Critical");
            EXPECT_EQ(doc["Command Status"]["Status"], "Failure");
            const std::string summary = doc["Command Status"]["Description"];
            EXPECT_EQ(summary.rfind(failure, 0), 0u) << summary;
            EXPECT_EQ(r.exitCode, 255);
        }
    }
}

}  // namespace
