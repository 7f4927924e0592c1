// Controllers the dispatcher refuses: blocking working states, firmware the
// program is not compatible with, and controllers whose initial queries the
// firmware refused.
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using e2e::statusBlock;
using e2e::statusObject;

const char* const kEditions[] = {"marnexa2", "tovrise2"};
const char kIncompatible[] = "CLI and Firmware are not compatible. Use the compatible versions to proceed.";
const char kDeviceNotFound[] = "The requested operation cannot be completed because the device is not found.";

// Checks that a run printed exactly one refusal of controller 0, in text,
// and exited with the refusal's status: a state's refusal has no code of
// its own (255), a failed discovery read gives its own.
void expectRefusedInText(const vttest::RunResult& r, const std::string& text, int exitCode = 255)
{
    EXPECT_EQ(r.out, statusBlock("Failure", text, "0"));
    EXPECT_EQ(r.exitCode, exitCode);
}

// The same in JSON: one document holding one refusal.
void expectRefusedInJson(const vttest::RunResult& r, const std::string& text, int exitCode = 255)
{
    std::vector<nlohmann::json> s = e2e::commandStatuses(e2e::parseDocument(r.out));
    ASSERT_EQ(s.size(), 1u) << r.out;
    EXPECT_EQ(s[0], statusObject("Failure", text, 0));
    EXPECT_EQ(r.exitCode, exitCode);
}

// The firmware's "device is not found", the status the failed discovery
// reads below are answered with.
constexpr int kDeviceNotFoundStatus = 8;

TEST(BlockingStates, EachStatePrintsItsMessageInBothEditions)
{
    // The fixtures hold one controller (OEM id 1) whose driver reports
    // adapter state 2, 3, 4 and 5: working states 1, 3, 6 and 5. A state
    // other than 0 is numbered whatever the OEM id, so the OEM edition
    // reports it too. Download and event commands still reach a controller
    // in state 1, but not one in a blocking state or while one is busy.
    const struct {
        const char* fixture;
        const char* text;
        bool exemptCommandsRun;
    } cases[] = {
        {"states/fault.json", "Controller 0 is in unknown fault state. Please flash the firmware.", true},
        {"states/reset.json", "Controller 0 is in reset state.", false},
        {"states/not-recoverable.json", "Controller 0 is in fault state and is unrecoverable.", false},
        {"states/unknown.json", "At least one controller is busy. Try after sometime.", false},
    };
    for (const auto& c : cases) {
        e2e::System sys(e2e::fixture(c.fixture));
        for (const char* edition : kEditions) {
            SCOPED_TRACE(std::string(c.fixture) + " " + edition);
            expectRefusedInText(sys.run(edition, {"/c0", "show"}), c.text);
            expectRefusedInJson(sys.run(edition, {"/c0", "show", "j"}), c.text);
            expectRefusedInJson(sys.run(edition, {"/call", "show", "j"}), c.text);

            for (const std::vector<std::string>& exempt :
                 {std::vector<std::string>{"/c0", "download", "file=fw.rom"},
                  std::vector<std::string>{"/c0", "show", "events"}}) {
                SCOPED_TRACE(exempt[1] + " " + exempt[2]);
                vttest::RunResult r = sys.run(edition, exempt);
                if (c.exemptCommandsRun)
                    EXPECT_EQ(r.out.find(c.text), std::string::npos) << r.out;
                else
                    expectRefusedInText(r, c.text);
            }
        }
    }
}

TEST(BlockingStates, ARefusedControllerDoesNotTakeTheExemptionOfTheNext)
{
    // Bus 0x18 in reset, bus 0x86 in the non-blocking fault state: a
    // download is refused on the first and still reaches the second. The
    // first answers no query, so its OEM id is unknown and the numbers
    // after it are not certain: it is named by its PCI address and state,
    // the second carries no number.
    nlohmann::json state = e2e::fixture("two-raid.json");
    state["controllers"][1]["adapterState"] = 3;
    state["controllers"][0]["adapterState"] = 2;
    e2e::System sys(state);
    vttest::RunResult r = sys.run("marnexa2", {"/call", "download", "file=fw.rom", "j"});
    std::vector<nlohmann::json> s = e2e::commandStatuses(e2e::parseDocument(r.out));
    ASSERT_GE(s.size(), 2u) << r.out;
    EXPECT_EQ(s[0]["Controller"], "-");
    EXPECT_EQ(s[0]["Description"], "Controller at PCI address 18:00:0 is in reset state.");
    EXPECT_FALSE(s[1]["Controller"].is_number()) << s[1];
    EXPECT_EQ(s[1]["Description"], "Source file not found. Name fw.rom") << s[1];
    EXPECT_EQ(s[1]["Description"].get<std::string>().find("fault state"), std::string::npos) << s[1];
    EXPECT_EQ(r.exitCode, 255);
}

TEST(BlockingStates, OneBusyControllerBlocksEveryControllerAddressedByNumber)
{
    // /c1 (bus 0x86) is busy. Addressed by number every controller of the
    // command is refused with the busy text, exempt commands included;
    // addressed by SAS address none is refused for its working state.
    const std::string busy = "At least one controller is busy. Try after sometime.";
    nlohmann::json state = e2e::fixture("two-raid.json");
    state["controllers"][0]["adapterState"] = 5;
    e2e::System sys(state);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"/call", "show"}, std::vector<std::string>{"/c0,1", "download", "file=fw.rom"}}) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        vttest::RunResult r = sys.run("marnexa2", args);
        EXPECT_EQ(r.out, statusBlock("Failure", busy, "0") + statusBlock("Failure", busy, "1"));
        EXPECT_EQ(r.exitCode, 255);
    }
    vttest::RunResult r = sys.run("marnexa2", {"/sas0x500062B2012C1100", "show"});
    EXPECT_EQ(r.out.find(busy), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Controller = 0X500062B2012C1100\n"), std::string::npos) << r.out;
    // By SAS address the ready one is shown; the busy one is refused with
    // its state, named by the address read from it.
    r = sys.run("marnexa2", {"/sasall", "show"});
    EXPECT_EQ(r.out.rfind(statusBlock("Failure", busy, "0X500062B2012A4C00"), 0), 0u) << r.out;
    EXPECT_NE(r.out.find(statusBlock("Success", "None", "0X500062B2012C1100")), std::string::npos) << r.out;
    EXPECT_EQ(r.exitCode, 255);
}

// A lone busy controller, as the fixture holds it or as the driver reports
// it once at start-up: every command that lists or counts controllers
// fails with its state (255: no read explains the refusal). By SAS address
// it is named by the address read from it, never "0X0", and no drive's
// command is blamed.
TEST(BlockingStates, EveryCommandThatListsControllersFailsWhileALoneControllerIsBusy)
{
    const std::string busy = "At least one controller is busy. Try after sometime.";
    const nlohmann::json states[] = {
        e2e::fixture("states/unknown.json"),
        e2e::withFaults(e2e::fixture("raid.json"),
                        nlohmann::json::array({{{"driverCommand", 1}, {"adapterState", 5}, {"once", true}}})),
    };
    const std::vector<std::vector<std::string>> commands = {
        {"show"}, {"show", "ctrlcount"}, {"/call", "show"}, {"/sasall", "show"}, {"get", "otc"}};
    for (const nlohmann::json& state : states) {
        for (const std::vector<std::string>& words : commands) {
            SCOPED_TRACE(state["controllers"][0].value("faults", nlohmann::json()).dump() + " " + words[0]);
            e2e::System sys(state);
            std::vector<std::string> args = words;
            args.push_back("j");
            vttest::RunResult r = sys.run("marnexa2", args);
            EXPECT_EQ(r.exitCode, 255) << r.out;
            std::vector<nlohmann::json> s = e2e::commandStatuses(e2e::parseDocument(r.out));
            ASSERT_FALSE(s.empty()) << r.out;
            EXPECT_EQ(s.back()["Status"], "Failure") << r.out;
            const std::string description = s.back()["Description"];
            EXPECT_NE(description.find(busy), std::string::npos) << r.out;
            if (words[0] == "/sasall") {
                EXPECT_EQ(s.size(), 1u) << r.out;
                EXPECT_EQ(s[0]["Controller"], "0X500062B2012A4C00") << r.out;
            }
            EXPECT_EQ(r.out.find("\"0X0\""), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("SCSI command has failed"), std::string::npos) << r.out;
        }
    }
}

TEST(BlockingStates, AddressedBySasAddressAControllerWhoseAddressWasNotReadIsNamedByItsPciAddress)
{
    // Manufacturing page 5 cannot be read from a controller in reset: no
    // address stands for it ("-", never "0X0"), and its state text names
    // it by its PCI address.
    e2e::System sys(e2e::fixture("states/reset.json"));
    vttest::RunResult r = sys.run("marnexa2", {"/sasall", "show"});
    EXPECT_EQ(r.out, statusBlock("Failure", "Controller at PCI address 3b:00:0 is in reset state.", "-"));
    EXPECT_EQ(r.exitCode, 255);

    // A ready controller that faults while its address is read: its view
    // runs under "-" and names the read that failed.
    e2e::System faulted(e2e::withFaults(
        e2e::fixture("raid.json"),
        nlohmann::json::array({{{"mpiFunction", "0x10"}, {"adapterState", 2}, {"once", true}}})));
    r = faulted.run("marnexa2", {"/sasall", "show"});
    EXPECT_EQ(r.out.rfind(statusBlock("Failure",
                                      "Could not read configuration page 5 of type 1: The requested operation "
                                      "cannot be performed because the controller firmware is in a fault state.",
                                      "-"),
                          0),
              0u)
        << r.out;
    EXPECT_EQ(r.out.find("0X0"), std::string::npos) << r.out;
    EXPECT_NE(r.exitCode, 0);
}

TEST(FirmwareCompatibility, AnErrorBitRefusesTheControllerAWarningDoesNot)
{
    // Query type 1 lists the compatibility errors, type 2 the warnings.
    const struct {
        const char* type;
        std::vector<int> bits;
        bool refused;
    } cases[] = {
        {"1", {3}, true},
        {"1", {31}, true},
        {"2", {2}, false},
        {"2", {0, 1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("query type ") + c.type + " bit " + std::to_string(c.bits[0]));
        nlohmann::json state = e2e::fixture("raid.json");
        state["controllers"][0]["queryLists"] = {{c.type, c.bits}};
        e2e::System sys(state);
        vttest::RunResult text = sys.run("marnexa2", {"/c0", "show"});
        vttest::RunResult json = sys.run("marnexa2", {"/c0", "show", "j"});
        vttest::RunResult all = sys.run("marnexa2", {"/call", "show", "j"});
        if (c.refused) {
            expectRefusedInText(text, kIncompatible);
            expectRefusedInJson(json, kIncompatible);
            expectRefusedInJson(all, kIncompatible);
        } else {
            EXPECT_EQ(text.out.find(kIncompatible), std::string::npos) << text.out;
            EXPECT_EQ(all.out.find(kIncompatible), std::string::npos) << all.out;
        }
    }
}

TEST(FirmwareCompatibility, ARefusalOfAControllerInSafeModeSaysSo)
{
    nlohmann::json state = e2e::fixture("raid.json");
    state["controllers"][0]["queryLists"] = {{"1", {3}}};
    state["controllers"][0]["dynamicInfo"]["safeModeBoot"] = true;
    e2e::System sys(state);
    const std::string text = "At least one controller is in safe mode;only limited operations are supported."
                             "To exit safe mode,Correct the problem and reboot your computer. " +
                             std::string(kIncompatible);
    expectRefusedInText(sys.run("marnexa2", {"/c0", "show"}), text);
    expectRefusedInJson(sys.run("marnexa2", {"/call", "show", "j"}), text);
}

TEST(InitialisationFailure, ARefusedInformationQueryIsReportedWithItsDecodedError)
{
    // The firmware refuses the controller-information query with status 8.
    // The controller's OEM id is then unknown: it may be another edition's,
    // so in both editions no number is certain and none is acted on, even
    // by a command exempt from the state checks; the all-controllers walk
    // reports it with the decoded error.
    nlohmann::json state = e2e::fixture("raid.json");
    state["controllers"][0]["faults"] = nlohmann::json::array({{{"dcmd", "0x01010000"}, {"fwStatus", 8}}});
    e2e::System sys(state);
    const std::string notSelected = e2e::numbersUncertain(0);
    for (const char* edition : kEditions) {
        SCOPED_TRACE(edition);
        expectRefusedInText(sys.run(edition, {"/c0", "show"}), notSelected);
        expectRefusedInJson(sys.run(edition, {"/c0", "show", "j"}), notSelected);
        expectRefusedInText(sys.run(edition, {"/c0", "download", "file=fw.rom"}), notSelected);

        vttest::RunResult r = sys.run(edition, {"/call", "show"});
        EXPECT_EQ(r.out, statusBlock("Failure", std::string("Controller at PCI address 3b:00:0: ") + kDeviceNotFound,
                                     "-"));
        EXPECT_EQ(r.exitCode, kDeviceNotFoundStatus);
    }
}

TEST(InitialisationFailure, AFailedQueryOfACompatibilityListIsReportedWithItsDecodedError)
{
    nlohmann::json state = e2e::fixture("raid.json");
    state["controllers"][0]["faults"] = nlohmann::json::array({{{"dcmd", "0x00010000"}, {"fwStatus", 8}}});
    e2e::System sys(state);
    expectRefusedInText(sys.run("marnexa2", {"/c0", "show"}), kDeviceNotFound, kDeviceNotFoundStatus);
    expectRefusedInJson(sys.run("marnexa2", {"/call", "show", "j"}), kDeviceNotFound, kDeviceNotFoundStatus);
}

// Two functions of one multi-function controller, both with serial number
// S: one answers the information query and announces multi-function
// support, the other's information query is refused (status 8) and its
// serial number comes only from the controller-function list.
nlohmann::json multiFunctionSystem(bool failingFunctionFirst)
{
    const std::string serial = "SK0MF000042";
    nlohmann::json state = e2e::fixture("two-raid.json");
    // The file's second controller sits on bus 0x18 and comes first in PCI
    // order.
    nlohmann::json& first = state["controllers"][1];
    nlohmann::json& second = state["controllers"][0];
    nlohmann::json& healthy = failingFunctionFirst ? second : first;
    nlohmann::json& failing = failingFunctionFirst ? first : second;
    uint64_t healthyBus = healthy["pci"]["bus"].get<uint64_t>();

    healthy["identity"]["serial"] = serial;
    healthy["staticInfo"]["supportMultiFunction"] = true;
    failing["identity"]["serial"] = "";
    failing["faults"] = nlohmann::json::array({{{"dcmd", "0x01010000"}, {"fwStatus", 8}}});
    failing["functions"] = nlohmann::json::array({
        {{"pci", {{"bus", healthyBus}}}, {"supervisor", true}, {"serial", serial}},
        {{"type", "nvme"}, {"supervisor", false}, {"serial", serial}},
    });
    return state;
}

TEST(InitialisationFailure, AFunctionOfAMultiFunctionControllerTakesTheOemIdOfItsSupervisor)
{
    // The healthy function comes first: the failing one takes its OEM id
    // (1), so the default edition keeps it and reports its failure, and the
    // OEM edition drops both.
    e2e::System sys(multiFunctionSystem(false));
    vttest::RunResult r = sys.run("marnexa2", {"/call", "show", "j"});
    std::vector<nlohmann::json> s = e2e::commandStatuses(e2e::parseDocument(r.out));
    ASSERT_EQ(s.size(), 2u) << r.out;
    EXPECT_EQ(s[0], statusObject("Failure", kDeviceNotFound, 1));
    EXPECT_TRUE(e2e::isController(s[1]["Controller"], 0)) << s[1];
    EXPECT_EQ(r.exitCode, kDeviceNotFoundStatus);

    r = sys.run("marnexa2", {"/call", "show"});
    EXPECT_EQ(r.out.substr(0, statusBlock("Failure", kDeviceNotFound, "1").size()),
              statusBlock("Failure", kDeviceNotFound, "1"));

    r = sys.run("tovrise2", {"/call", "show"});
    EXPECT_EQ(r.out, statusBlock("Success", "No Controller found"));
    EXPECT_EQ(r.exitCode, 0);
}

TEST(InitialisationFailure, AFailingFunctionListedFirstTakesTheOemIdOfItsSupervisorToo)
{
    // The failing function comes first: it has no OEM id of its own to give
    // the healthy one, and takes the healthy one's (1). The default edition
    // keeps both under their numbers and reports the failure; the OEM
    // edition drops both.
    e2e::System sys(multiFunctionSystem(true));
    vttest::RunResult r = sys.run("marnexa2", {"/call", "show", "j"});
    std::vector<nlohmann::json> s = e2e::commandStatuses(e2e::parseDocument(r.out));
    ASSERT_EQ(s.size(), 2u) << r.out;
    EXPECT_EQ(s[0], statusObject("Failure", kDeviceNotFound, 0));
    EXPECT_TRUE(e2e::isController(s[1]["Controller"], 1)) << s[1];
    EXPECT_EQ(s[1]["Status"], "Success");
    EXPECT_EQ(r.exitCode, kDeviceNotFoundStatus);

    expectRefusedInText(sys.run("marnexa2", {"/c0", "show"}), kDeviceNotFound, kDeviceNotFoundStatus);
    r = sys.run("marnexa2", {"/c1", "show", "j"});
    s = e2e::commandStatuses(e2e::parseDocument(r.out));
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0]["Status"], "Success");
    EXPECT_EQ(r.exitCode, 0);

    r = sys.run("tovrise2", {"/call", "show"});
    EXPECT_EQ(r.out, statusBlock("Success", "No Controller found"));
    EXPECT_EQ(r.exitCode, 0);
}

}  // namespace
