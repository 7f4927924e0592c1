// Discovery seen from outside: controller numbering, the request sequence
// the emulated firmware receives, and the editions' OEM filter.
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

using e2e::statusBlock;
using e2e::statusObject;

// SAS addresses of two-raid.json: the file's first controller (bus 0x86) and
// its second (bus 0x18).
const char kSasBus86[] = "0X500062B2012A4C00";
const char kSasBus18[] = "0X500062B2012C1100";

TEST(Discovery, ControllersAreNumberedInPciOrder)
{
    // The file lists bus 0x86 first; put that controller in reset so that the
    // number it got shows in its refusal.
    nlohmann::json state = e2e::fixture("two-raid.json");
    state["controllers"][0]["adapterState"] = 3;
    e2e::System sys(state);

    vttest::RunResult r = sys.run("marnexa2", {"/c1", "show"});
    EXPECT_EQ(r.out, statusBlock("Failure", "Controller 1 is in reset state.", "1"));
    EXPECT_EQ(r.exitCode, 255);

    r = sys.run("marnexa2", {"/c0", "show", "j"});
    std::vector<nlohmann::json> s = e2e::commandStatuses(e2e::parseDocument(r.out));
    ASSERT_EQ(s.size(), 1u);
    EXPECT_TRUE(e2e::isController(s[0]["Controller"], 0)) << s[0];
    EXPECT_NE(s[0]["Description"], "Controller 0 is in reset state.");

    // All controllers: the refusal comes first, then controller 0's own
    // document, all in one JSON document.
    r = sys.run("marnexa2", {"/call", "show", "j"});
    s = e2e::commandStatuses(e2e::parseDocument(r.out));
    ASSERT_EQ(s.size(), 2u) << r.out;
    EXPECT_EQ(s[0], statusObject("Failure", "Controller 1 is in reset state.", 1));
    EXPECT_TRUE(e2e::isController(s[1]["Controller"], 0)) << s[1];
    EXPECT_EQ(r.exitCode, 255);
}

// One request of the log, as "<file index> <what>".
std::string step(const nlohmann::json& request)
{
    std::string who = std::to_string(request.value("controller", -1)) + " ";
    std::string kind = request.value("kind", "");
    if (kind == "driver")
        return who + "driver " + std::to_string(request.value("opcode", -1));
    if (kind == "mpi") {
        if (request.contains("page"))
            return who + "page " + std::to_string(request["page"].value("number", -1));
        return who + "mpi " + request.value("function", "");
    }
    std::string opcode = request.value("opcode", "");
    if (opcode == "0x00010000")
        return who + "query " + std::to_string(std::stoi(request.value("mbox", "00").substr(0, 2), nullptr, 16));
    // The full controller-information query (with the dynamic information
    // and masks) is the explorer's; the library itself asks only the static
    // information.
    if (opcode == "0x01010000")
        return who + (request["buffers"].size() > 5 ? "information" : "static information");
    return who + "dcmd " + opcode;
}

TEST(Discovery, RequestLogShowsTheDiscoverySequence)
{
    e2e::System sys(e2e::fixture("two-raid.json"));
    const std::string log = sys.dir().file("requests.log");
    sys.run("marnexa2", {"/c0", "show"}, {{"VT8_EMULATOR_LOG", log}});

    std::vector<std::string> steps;
    for (const nlohmann::json& request : e2e::requestLog(log))
        steps.push_back(step(request));
    ASSERT_FALSE(steps.empty());

    // The library opens every node: adapter information, then IOC facts.
    auto position = [&](const std::string& what) {
        for (size_t i = 0; i < steps.size(); ++i)
            if (steps[i] == what)
                return static_cast<long>(i);
        return -1L;
    };
    for (const char* node : {"0 ", "1 "}) {
        SCOPED_TRACE(node);
        long info = position(std::string(node) + "driver 1");
        long facts = position(std::string(node) + "mpi 0x01");
        ASSERT_GE(info, 0);
        EXPECT_GT(facts, info);
    }

    // Then the explorer queries each controller in PCI order (bus 0x18, the
    // file's second controller, first): information and the three
    // compatibility lists; the dispatcher's first request is the SAS address
    // (manufacturing page 5) of /c0.
    long first = position("1 information");
    ASSERT_GE(first, 0);
    EXPECT_GT(first, position("0 mpi 0x01"));
    EXPECT_GT(first, position("1 mpi 0x01"));
    std::vector<std::string> explorer;
    for (size_t i = static_cast<size_t>(first); i < steps.size(); ++i) {
        if (steps[i].find("information") != std::string::npos || steps[i].find("query") != std::string::npos ||
            steps[i].find("page") != std::string::npos)
            explorer.push_back(steps[i]);
        if (steps[i].find("page") != std::string::npos)
            break;
    }
    const std::vector<std::string> expected = {"1 information", "1 query 0", "1 query 1", "1 query 2",
                                               "0 information", "0 query 0", "0 query 1", "0 query 2",
                                               "1 page 5"};
    EXPECT_EQ(explorer, expected);
}

TEST(Discovery, ARefusedOemIdDisappearsInOneEditionOnly)
{
    // The controller on bus 0x18 (first in PCI order) carries the OEM
    // edition's id 2, the other one the default edition's id 1.
    nlohmann::json state = e2e::fixture("two-raid.json");
    state["controllers"][1]["identity"]["oemId"] = 2;
    e2e::System sys(state);

    const struct {
        const char* edition;
        const char* served;
        const char* refused;
    } cases[] = {
        {"marnexa2", kSasBus86, kSasBus18},
        {"tovrise2", kSasBus18, kSasBus86},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edition);
        // The other controller is gone; the one left is numbered 0.
        vttest::RunResult r = sys.run(c.edition, {"/call", "show", "j"});
        std::vector<nlohmann::json> s = e2e::commandStatuses(e2e::parseDocument(r.out));
        ASSERT_EQ(s.size(), 1u) << r.out;
        EXPECT_TRUE(e2e::isController(s[0]["Controller"], 0)) << s[0];

        r = sys.run(c.edition, {"/c1", "show"});
        EXPECT_EQ(r.out, statusBlock("Failure", "Controller 1 not found", "1"));
        EXPECT_EQ(r.exitCode, 255);

        std::string refused = c.refused;
        r = sys.run(c.edition, {"/sas" + refused, "show"});
        EXPECT_EQ(r.out, statusBlock("Failure", "Controller " + refused + " not found", refused));
        EXPECT_EQ(r.exitCode, 255);

        std::string served = c.served;
        r = sys.run(c.edition, {"/sas" + served, "show", "j"});
        s = e2e::commandStatuses(e2e::parseDocument(r.out));
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0]["Controller"], served);
        EXPECT_NE(s[0]["Description"], "Controller " + served + " not found");
    }
}

// The first line of the output that starts with a label, or "" when none.
std::string lineOf(const std::string& out, const std::string& label)
{
    size_t at = out.find("\n" + label);
    if (at == std::string::npos)
        return "";
    at += 1;
    return out.substr(at, out.find('\n', at) - at);
}

// raid.json with a copy of its controller at another PCI domain, listed
// first in the file: two lanes where the controller has eight, its own bsg
// node, SCSI host and SAS address.
nlohmann::json withControllerInDomain(uint64_t domain)
{
    nlohmann::json state = e2e::fixture("raid.json");
    nlohmann::json copy = state["controllers"][0];
    copy["pci"]["segment"] = domain;
    copy["pci"]["linkWidth"] = 2;
    copy["bsgNode"] = 1;
    copy["scsiHost"] = 5;
    copy["identity"]["sasAddress"] = "0x500062B2012A4D00";
    state["controllers"] = nlohmann::json::array({copy, state["controllers"][0]});
    return state;
}

TEST(Discovery, AControllerIsMatchedToItsPciDeviceByTheWholeDomain)
{
    // Domain 0 is the fixture's controller; the others cut to eight bits
    // are 0xFF, 0x00 and 0x00 again.
    for (uint64_t domain : {0xFFull, 0x100ull, 0x10000ull}) {
        SCOPED_TRACE(domain);
        e2e::System sys(withControllerInDomain(domain));
        // PCI order puts domain 0 first.
        const struct {
            const char* controller;
            const char* sasAddress;
            const char* width;
        } expected[] = {
            {"/c0", "SAS Address = 0x500062b2012a4c00", "PCIe Link Width = X8 Lane(s)"},
            {"/c1", "SAS Address = 0x500062b2012a4d00", "PCIe Link Width = X2 Lane(s)"},
        };
        for (const auto& e : expected) {
            SCOPED_TRACE(e.controller);
            vttest::RunResult r = sys.run("marnexa2", {e.controller, "show", "all"});
            EXPECT_EQ(lineOf(r.out, "Status = "), "Status = Success");
            EXPECT_EQ(lineOf(r.out, "SAS Address = "), e.sasAddress);
            EXPECT_EQ(lineOf(r.out, "PCIe Link Width = "), e.width);
            EXPECT_EQ(r.exitCode, 0);
        }
    }
}

// A controller whose PCI configuration cannot be read shows no link width
// at all: the read fails as a short configuration does.
TEST(Discovery, AnUnreadPciConfigurationIsAFailedRead)
{
    const struct {
        const char* name;
        nlohmann::json node;
    } cases[] = {
        {"missing", {{"missing", true}}},
        {"a folder", {{"entries", nlohmann::json::array()}}},
        {"short", {{"content", "abc"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::json state = e2e::fixture("raid.json");
        state["sysfs"] = {{"bus/pci/devices/0000:3b:00.0/config", c.node}};
        e2e::System sys(state);
        vttest::RunResult r = sys.run("marnexa2", {"/c0", "show", "all"});
        EXPECT_EQ(lineOf(r.out, "Status = "), "Status = Failure");
        EXPECT_EQ(lineOf(r.out, "Description = "),
                  "Description = Could not read the PCI information: The error returned is 0x10020003.");
        EXPECT_EQ(r.out.find("PCIe Link Width"), std::string::npos) << r.out;
        EXPECT_EQ(r.exitCode, 3);
    }
}

// The adapter state is read from the controller's own SCSI host folder,
// whatever its number: cut to eight bits, host 256 would be host 0 and
// 0x10000 host 0 again.
TEST(Discovery, TheAdapterStateIsReadFromTheHostFolderOfTheWholeNumber)
{
    for (uint64_t host : {0ull, 255ull, 256ull, 300ull, 0x10000ull}) {
        SCOPED_TRACE(host);
        nlohmann::json state = e2e::fixture("raid.json");
        state["controllers"][0]["scsiHost"] = host;
        state["controllers"][0]["faults"].push_back(
            {{"dcmd", "0x01010000"}, {"errno", "EAGAIN"}, {"adapterState", 2}});
        e2e::System sys(state);
        vttest::RunResult r = sys.run("marnexa2", {"show"});
        EXPECT_EQ(lineOf(r.out, "Description = "),
                  "Description = Controller at PCI address 3b:00:0: The requested operation cannot be performed "
                  "because the controller firmware is in a fault state.");
        EXPECT_EQ(r.exitCode, 49);
    }
}

// An adapter state that reads as nothing, or as no digit, is a state that
// could not be read, as a missing one is: never an operational controller
// (state 0) whose refused request is sent again.
TEST(Discovery, AnUnreadAdapterStateIsAFailedReadNotAnOperationalController)
{
    // The controller-information requests a refused `show` sent, its exit
    // and its description, with the host folder's adp_state planted.
    const auto refusedShow = [](const nlohmann::json& node) {
        nlohmann::json state = e2e::fixture("raid.json");
        state["controllers"][0]["faults"].push_back(
            {{"dcmd", "0x01010000"}, {"errno", "EAGAIN"}, {"adapterState", 0}});
        state["sysfs"] = {{"class/scsi_host/host4/adp_state", node}};
        e2e::System sys(state);
        const std::string log = sys.dir().file("requests.log");
        vttest::RunResult r = sys.run("marnexa2", {"show"}, {{"VT8_EMULATOR_LOG", log}});
        int sent = 0;
        for (const nlohmann::json& request : e2e::requestLog(log))
            sent += request.value("opcode", nlohmann::json()) == "0x01010000";
        return std::make_tuple(sent, r.exitCode, lineOf(r.out, "Description = "));
    };
    const auto missing = refusedShow({{"missing", true}});
    for (const char* text : {"", "\n", "x\n", " 0\n"}) {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_EQ(refusedShow({{"content", text}}), missing);
    }
    // A state read as operational is what a request is sent again for.
    EXPECT_GT(std::get<0>(refusedShow({{"content", "0\n"}})), std::get<0>(missing));
}

}  // namespace
