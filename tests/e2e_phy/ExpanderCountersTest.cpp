// The phy error counters of enclosure expanders end to end on
// expander.json: a Tarvel enclosure (20) on a 4-phy wide port, a Ryx
// enclosure (21) cascaded below it and a Virtual SES enclosure (252); the
// failures of one enclosure beside the others, each page and SMP frame
// asked once per command line, and each SMP frame's allocated response
// length within its buffer.
#include "tests/e2e_vd/VdSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using vdtest::Controller;
using vdtest::column;
using vdtest::json;

json expanderWith(const std::function<void(json& ctrl)>& edit = nullptr)
{
    json state = e2e::fixture("expander.json");
    if (edit)
        edit(state["controllers"][0]);
    return state;
}

json row(int eid, int phy, long a, long b, long c, long d)
{
    return {{"EID", eid}, {"PNO", phy}, {"InDwdCnt", a}, {"RnDiErCnt", b}, {"LsDwSyCnt", c}, {"PRstPrbCnt", d}};
}

TEST(ExpanderPhyCounters, EallShowsBothExpandersInOneTableAndRefusesTheVirtualSes)
{
    Controller c(expanderWith());
    vdtest::Run r = c.run("/c0/eall show phyerrorcounters");
    // The Virtual SES enclosure fails alone; the command does not exit 0.
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(r.status["Status"], "Failure");
    EXPECT_EQ(r.rows(), json({{{"EID", 252}, {"Status", "Failed"}, {"ErrType", "CLI"}, {"ErrCd", 255},
                               {"ErrMsg", "Unsupported Enclosure type"}}}));
    const json rows = r.response()["PhyErrorCounters Information"];
    // 28 phys of the Tarvel expander (the wide port's one record), then 40
    // of the Ryx expander reached through it.
    ASSERT_EQ(rows.size(), 68u) << r.out;
    EXPECT_EQ(rows[0], row(20, 0, 1, 0, 256, 0));
    EXPECT_EQ(rows[2], row(20, 2, 5, 3, 1, 0));
    EXPECT_EQ(rows[23], row(20, 23, 0, 0, 2, 1));
    EXPECT_EQ(rows[27], row(20, 27, 0, 0, 0, 0));
    EXPECT_EQ(rows[28 + 1], row(21, 1, 7, 7, 0, 0));
    EXPECT_EQ(rows[28 + 35], row(21, 35, 0, 0, 0, 3));
    EXPECT_EQ(column(rows, "PNO")[67], 39);
}

TEST(ExpanderPhyCounters, TextTableAndLegendOfTheCascadedEnclosure)
{
    Controller c(expanderWith());
    vdtest::Run r = c.run("/c0/e21 show phyerrorcounters", false);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("Status = Success\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("PhyErrorCounters Information :\n============================\n\n"
                         "------------------------------------------------\n"
                         "EID PNO InDwdCnt RnDiErCnt LsDwSyCnt PRstPrbCnt \n"
                         "------------------------------------------------\n"
                         " 21   0        0         0         0          0 \n"
                         " 21   1        7         7         0          0 \n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\nEID=Enclosure Persistent ID | PNO=Phy Number | InDwdCnt=Invalid Dword count\n"
                         "RnDiErCnt=Running Disparity Error Count | LsDwSyCnt=Loss of Dword system count\n"
                         "PRstPrbCnt=Phy reset problem count\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("\n 20 "), std::string::npos) << "only the asked enclosure";
}

TEST(ExpanderPhyCounters, OneEnclosureFailsBesideTheOthers)
{
    struct Case {
        const char* name;
        std::function<void(json&)> edit;
        const char* words;
        json failed;   // the one "Detailed Status" row
        size_t counterRows;
    };
    const Case cases[] = {
        {"expander missing from its enclosure", [](json& c) { c["enclosures"][1].erase("expander"); },
         "/c0/e21,20 show phyerrorcounters",
         {{"EID", 21}, {"Status", "Failed"}, {"ErrType", "CLI"}, {"ErrCd", 255},
          {"ErrMsg", "Expander not found in the topology"}},
         28},
        {"no expander behind the controller",
         [](json& c) {
             c["enclosures"][0].erase("expander");
             c["enclosures"][1].erase("expander");
         },
         "/c0/e20 show phyerrorcounters",
         {{"EID", 20}, {"Status", "Failed"}, {"ErrType", "CLI"}, {"ErrCd", 255},
          {"ErrMsg", "Expander not found in the topology"}},
         0},
        {"unknown enclosure id", nullptr, "/c0/e99,21 show phyerrorcounters",
         {{"EID", 99}, {"Status", "Failed"}, {"ErrType", "CLI"}, {"ErrCd", 255}, {"ErrMsg", "Enclosure not found"}},
         40},
        {"every REPORT PHY ERROR LOG fails",
         [](json& c) {
             c["faults"].push_back({{"mpiFunction", "0x22"}, {"smpFunction", "0x11"}, {"iocStatus", "0x0045"}});
         },
         "/c0/e20 show phyerrorcounters",
         {{"EID", 20}, {"Status", "Failed"}, {"ErrType", "IOC"}, {"ErrCd", 69},
          {"ErrMsg", "IOC Status: The SCSI device transferred less data than the amount specified in the "
                     "DataLength field in the request message"}},
         0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Controller c(expanderWith(k.edit));
        vdtest::Run r = c.run(k.words);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_EQ(r.status["Status"], "Failure");
        EXPECT_EQ(r.rows(), json::array({k.failed})) << r.out;
        const json data = r.doc.value("Response Data", json::object());
        EXPECT_EQ(data.value("PhyErrorCounters Information", json::array()).size(), k.counterRows);
    }
}

TEST(ExpanderPhyCounters, AZonedExpanderIsAskedThroughItsSasPorts)
{
    e2e::System sys(expanderWith([](json& c) { c["enclosures"][0]["expander"]["zoning"] = true; }));
    const std::string log = sys.dir().file("requests.log");
    vttest::RunResult r =
        sys.run("marnexa2", {"/c0/e20", "show", "phyerrorcounters", "j"}, {{"VT8_EMULATOR_LOG", log}});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const json rows = e2e::parseDocument(r.out)["Controllers"][0]["Response Data"]["PhyErrorCounters Information"];
    ASSERT_EQ(rows.size(), 28u);
    EXPECT_EQ(rows[2], row(20, 2, 5, 3, 1, 0));
    // Each through the SAS port number the phy list gives the wide port.
    int asked = 0;
    for (const json& line : e2e::requestLog(log))
        if (line.value("smpFunction", -1) == 0x11) {
            EXPECT_EQ(line["port"], 0);
            ++asked;
        }
    EXPECT_EQ(asked, 28);
}

TEST(ExpanderPhyCounters, AFailedTopologyReadEndsTheCommand)
{
    // Device Page 0 (type 0x12) refused: no expander can be found at all.
    Controller c(expanderWith([](json& c) {
        c["faults"].push_back({{"configPage", "0x1200"}, {"iocStatus", "0x0020"}});
    }));
    vdtest::Run r = c.run("/c0/eall show phyerrorcounters");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(r.status["Status"], "Failure");
    EXPECT_EQ(r.status["Description"], "IOC Status: The configuration action is not supported");
    EXPECT_FALSE(r.doc.value("Response Data", json::object()).contains("PhyErrorCounters Information")) << r.out;
}

// A device page that names the walk's own start (handle 0xFFFF, never a
// device) as its device ends the walk of Device Page 0, which would
// otherwise begin again without end: the view fails and shows no counters,
// and the page is read once.
TEST(ExpanderPhyCounters, ADevicePageNamingTheWalksStartEndsTheWalk)
{
    std::string page(128, '0');
    page.replace(16, 4, "ffff");  // DevHandle, byte 8
    e2e::System sys(expanderWith([&](json& c) {
        c["configPages"].push_back({{"type", 0x12}, {"number", 0}, {"handle", 0x10}, {"hex", page}});
    }));
    const std::string log = sys.dir().file("requests.log");
    vttest::RunResult r =
        sys.run("marnexa2", {"/c0/eall", "show", "phyerrorcounters", "j"}, {{"VT8_EMULATOR_LOG", log}});
    ASSERT_NE(r.exitCode, 0) << r.out;
    const json controller = e2e::parseDocument(r.out)["Controllers"][0];
    EXPECT_EQ(controller["Command Status"]["Status"], "Failure") << r.out;
    EXPECT_FALSE(controller.value("Response Data", json::object()).contains("PhyErrorCounters Information")) << r.out;
    int devicePages = 0;
    for (const json& line : e2e::requestLog(log))
        if (line.contains("page") && line["page"]["type"] == 0x12 && line["page"]["number"] == 0)
            ++devicePages;
    EXPECT_EQ(devicePages, 1);
}

// A configuration page that the topology walk reads about what the
// controller's phys lead to (device page 0, the SAS IO unit page, the
// expander's page 0 and its phy pages, the PCIe IO unit page), answered
// "page not supported" or "page type not supported" once, is a failed read:
// the enclosure list names enclosure 20 and its expander, so the view fails
// with the IOC's status, shows no counters, and never says that the
// expander is not in the topology. Device page 0 answering "no further
// page" at the walk's first step ends the walk before the devices that the
// SAS IO unit page names: the same failed read.
TEST(ExpanderPhyCounters, APageAboutTheListedExpanderAnsweredNotHereIsAFailedRead)
{
    struct Page {
        int type, number;
    };
    const Page pages[] = {{0x12, 0}, {0x20, 0}, {0x21, 0}, {0x21, 1}, {0x30, 0}};
    struct Answer {
        const char* ioc;
        int exitCode;
        const char* text;
    };
    const Answer answers[] = {{"0x0021", 0x21, "IOC Status: The configuration page type is not supported"},
                              {"0x0022", 0x22, "IOC Status: The configuration page is not supported"}};
    for (const Answer& a : answers)
        for (const Page& p : pages) {
            SCOPED_TRACE(std::string(a.ioc) + " on page " + std::to_string(p.type) + "/" + std::to_string(p.number));
            const json state = expanderWith([&](json& ctrl) {
                ctrl["faults"].push_back({{"mpiFunction", "0x10"}, {"pageType", p.type}, {"pageNumber", p.number},
                                          {"iocStatus", a.ioc}, {"once", true}});
            });
            vdtest::Run r = Controller(state).run("/c0/e20 show phyerrorcounters");
            EXPECT_EQ(r.exitCode, a.exitCode) << r.out;
            EXPECT_EQ(r.status["Status"], "Failure");
            EXPECT_EQ(r.status["Description"], a.text);
            EXPECT_EQ(r.rows(), json::array()) << r.out;
            EXPECT_FALSE(r.response().contains("PhyErrorCounters Information")) << r.out;

            vdtest::Run text = Controller(state).run("/c0/e20 show phyerrorcounters", false);
            EXPECT_EQ(text.exitCode, a.exitCode);
            EXPECT_NE(text.out.find(std::string("Status = Failure\nDescription = ") + a.text + "\n"),
                      std::string::npos)
                << text.out;
            EXPECT_EQ(text.out.find("not found"), std::string::npos) << text.out;
        }
}

// The position, among the requests of configuration page type/number in a
// clean run's request log, of the first one at this page address.
int pagePosition(const json& state, const std::string& words, int type, int number, unsigned address)
{
    e2e::System sys(state);
    const std::string log = sys.dir().file("requests.log");
    std::vector<std::string> args = vdtest::split(words);
    args.push_back("j");
    if (sys.run("marnexa2", args, {{"VT8_EMULATOR_LOG", log}}).exitCode != 0)
        return -1;
    int seen = 0;
    for (const json& line : e2e::requestLog(log)) {
        if (!line.contains("page") || line["page"].value("type", -1) != type ||
            line["page"].value("number", -1) != number)
            continue;
        if (line["page"].value("address", 0u) == address)
            return seen;
        ++seen;
    }
    return -1;
}

// Below the cascaded Ryx expander (handle 0x201, reached through phys 16-19
// of the Tarvel expander) a read that fails is a failed read of the walk as
// it is at the first level: a phy page of the Ryx expander (the one the
// Tarvel phy faces, read first, or a later one) answered "invalid page",
// "invalid page type" or failed by the driver, or the device walk ended
// ("no further page") before a drive that a Ryx phy names. Both enclosures'
// views fail with that read's status and show no counters; neither says
// that an expander is not in the topology.
TEST(ExpanderPhyCounters, AFailedReadBelowTheCascadedExpanderFailsTheWalk)
{
    constexpr unsigned kRyx = 0x201;
    constexpr unsigned kPhyForm = 0x10000000;
    // Drive 37 (enclosure 21, slot 3, on a Ryx phy) with the highest handle,
    // as firmware numbers a device it found after the expanders: the device
    // walk reaches it last.
    const auto lastHandleBelowRyx = [](json& c) { c["drives"][7]["devHandle"] = "0x0300"; };
    const json plain = expanderWith();
    const json reordered = expanderWith(lastHandleBelowRyx);
    const int facingPhy = pagePosition(plain, "/c0/e21 show phyerrorcounters", 0x21, 1, kPhyForm | 35u << 16 | kRyx);
    const int laterPhy = pagePosition(plain, "/c0/e21 show phyerrorcounters", 0x21, 1, kPhyForm | 6u << 16 | kRyx);
    const int afterRyx = pagePosition(reordered, "/c0/e21 show phyerrorcounters", 0x12, 0, kRyx);
    ASSERT_GT(facingPhy, 0);
    ASSERT_GT(laterPhy, facingPhy);
    ASSERT_GT(afterRyx, 0);

    const char* const kType = "IOC Status: The configuration page type is not supported";
    const char* const kPage = "IOC Status: The configuration page is not supported";
    const char* const kDriver = "The error returned is 0x5 ";
    struct Case {
        const char* name;
        const json* state;
        json fault;
        int exitCode;
        const char* description;
    };
    const auto phyPage = [](int skip, json answer) {
        json f = {{"mpiFunction", "0x10"}, {"pageType", 0x21}, {"pageNumber", 1}, {"once", true}, {"skip", skip}};
        f.update(answer);
        return f;
    };
    const Case cases[] = {
        {"facing phy, invalid page type", &plain, phyPage(facingPhy, {{"iocStatus", "0x0021"}}), 0x21, kType},
        {"facing phy, driver", &plain, phyPage(facingPhy, {{"errno", "EIO"}}), 5, kDriver},
        {"later phy, invalid page", &plain, phyPage(laterPhy, {{"iocStatus", "0x0022"}}), 0x22, kPage},
        {"later phy, invalid page type", &plain, phyPage(laterPhy, {{"iocStatus", "0x0021"}}), 0x21, kType},
        {"later phy, driver", &plain, phyPage(laterPhy, {{"errno", "EIO"}}), 5, kDriver},
        {"device walk ends before a drive below", &reordered,
         {{"configPage", "0x1200"}, {"iocStatus", "0x0022"}, {"once", true}, {"skip", afterRyx}}, 0x22, kPage},
        {"device walk's read of a drive below fails", &reordered,
         {{"configPage", "0x1200"}, {"errno", "EIO"}, {"once", true}, {"skip", afterRyx}}, 5, kDriver},
    };
    for (const Case& k : cases) {
        json state = *k.state;
        state["controllers"][0]["faults"] = json::array({k.fault});
        for (const char* words : {"/c0/e21 show phyerrorcounters", "/c0/e20 show phyerrorcounters"}) {
            SCOPED_TRACE(std::string(k.name) + ": " + words);
            const vdtest::Run r = Controller(state).run(words);
            EXPECT_EQ(r.exitCode, k.exitCode) << r.out;
            EXPECT_EQ(r.status["Status"], "Failure");
            EXPECT_EQ(r.status["Description"], k.description);
            EXPECT_EQ(r.rows(), json::array()) << r.out;
            EXPECT_FALSE(r.response().contains("PhyErrorCounters Information")) << r.out;
        }
        const vdtest::Run text = Controller(state).run("/c0/e21 show phyerrorcounters", false);
        EXPECT_EQ(text.exitCode, k.exitCode) << k.name;
        EXPECT_NE(text.out.find(std::string("Status = Failure\nDescription = ") + k.description),
                  std::string::npos)
            << k.name << "\n" << text.out;
        EXPECT_EQ(text.out.find("not found"), std::string::npos) << k.name << "\n" << text.out;
    }
    // The moved handle alone changes nothing the view shows.
    const vdtest::Run clean = Controller(reordered).run("/c0/e21 show phyerrorcounters");
    EXPECT_EQ(clean.exitCode, 0) << clean.out;
    EXPECT_EQ(clean.response()["PhyErrorCounters Information"].size(), 40u);
}

TEST(ExpanderPhyCounters, EachPageAndSmpFrameOncePerCommandLine)
{
    e2e::System sys(expanderWith());
    const std::string log = sys.dir().file("requests.log");
    vttest::RunResult r =
        sys.run("marnexa2", {"/c0/eall", "show", "phyerrorcounters", "j"}, {{"VT8_EMULATOR_LOG", log}});
    ASSERT_NE(r.out.find("\"PhyErrorCounters Information\""), std::string::npos) << r.out;
    std::map<std::string, int> seen;
    int smp = 0;
    for (const json& line : e2e::requestLog(log)) {
        if (line.contains("page"))
            ++seen["page " + line["page"].dump()];
        if (line.value("kind", "") == "smp") {
            ++smp;
            ++seen["smp " + line["sasAddress"].get<std::string>() + " " + line["smpFrame"].get<std::string>()];
        }
    }
    for (const auto& [request, count] : seen)
        EXPECT_EQ(count, 1) << request;
    // Two REPORT GENERALs (one per expander) and one REPORT PHY ERROR LOG per phy.
    EXPECT_EQ(smp, 2 + 28 + 40);
}

// An expander's own failed function result (SMP FUNCTION FAILED, or
// "unknown function" for a function it must serve) is a failed read of the
// expander: the view keeps every row it read, reads Failure naming the
// function, the expander and the result, and exits with the device-read
// status. expander68.json: the 68-phy expander of enclosure 40; the fault
// on the other expander of the system leaves this view alone.
TEST(ExpanderPhyCounters, AnExpandersOwnFailedFunctionFailsTheView)
{
    constexpr const char* kOwn = "0x500605B000EF68FF";
    Controller clean(e2e::fixture("expander68.json"));
    const vdtest::Run before = clean.run("/c0/e40 show phyerrorcounters");
    ASSERT_EQ(before.exitCode, 0) << before.out;
    const json all = before.response()["PhyErrorCounters Information"];
    ASSERT_EQ(all.size(), 68u);
    json withoutPhy3 = all;
    withoutPhy3.erase(3);

    struct Case {
        const char* name;
        json fault;
        int exitCode;
        std::string description;
        json rows;
    };
    const std::string told = std::string("Could not read SMP function 0x11 (REPORT PHY ERROR LOG) of expander ") + kOwn;
    const std::vector<Case> cases = {
        {"one phy's log failed", {{"expander", kOwn}, {"smpFunction", "0x11"}, {"smpResult", "0x02"}, {"once", true},
                                   {"skip", 3}},
         53, told + ": SMP Function Result 0x02.", withoutPhy3},
        {"every log an unknown function", {{"expander", kOwn}, {"smpFunction", "0x11"}, {"smpResult", "0x01"}}, 53,
         told + ": SMP Function Result 0x01.", json()},
        {"another expander's failure", {{"expander", "0x500605B000EF28FF"}, {"smpFunction", "0x11"}, {"smpResult", "0x02"}},
         0, "None", all},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        json state = e2e::fixture("expander68.json");
        state["controllers"][0]["faults"] = json::array({k.fault});
        Controller c(state);
        const vdtest::Run r = c.run("/c0/e40 show phyerrorcounters");
        EXPECT_EQ(r.exitCode, k.exitCode) << r.out;
        EXPECT_EQ(r.status["Status"], k.exitCode == 0 ? "Success" : "Failure");
        EXPECT_EQ(r.status["Description"], k.description);
        const json data = r.response();
        EXPECT_EQ(data.is_object() ? data.value("PhyErrorCounters Information", json()) : json(), k.rows) << r.out;
    }

    // The text form: the status block names the read, the rows read stay.
    json state = e2e::fixture("expander68.json");
    state["controllers"][0]["faults"] = json::array(
        {{{"expander", kOwn}, {"smpFunction", "0x11"}, {"smpResult", "0x02"}, {"once", true}, {"skip", 3}}});
    Controller c(state);
    const vdtest::Run text = c.run("/c0/e40 show phyerrorcounters", false);
    EXPECT_EQ(text.exitCode, 53);
    EXPECT_NE(text.out.find("Status = Failure\nDescription = " + told + ": SMP Function Result 0x02.\n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("\n 40   2        0         0         0          0 \n 40   4 "), std::string::npos)
        << text.out;
}

TEST(ExpanderSmpFrames, EveryFrameAsksForAtMostItsResponseBuffer)
{
    // An expander may answer as many dwords as the ALLOCATED RESPONSE
    // LENGTH (byte 2) allows, after its 4-byte header and followed by the
    // CRC: no frame may allow more than its response buffer holds. A zero
    // allocation asks for the SAS-1.1 response, known here for the one
    // function that uses it (REPORT PHY ERROR LOG: 28 bytes). The counters
    // and the log collection on both expander systems.
    const std::map<int, size_t> sas11Bytes = {{0x11, 28}};
    std::set<int> functions;
    for (const char* fixture : {"expander.json", "expander68.json"}) {
        e2e::System sys(e2e::fixture(fixture));
        const std::string log = sys.dir().file("requests.log");
        for (const std::vector<std::string>& words :
             {std::vector<std::string>{"/c0/eall", "show", "phyerrorcounters", "j"}, {"get", "otc"}})
            sys.run("marnexa2", words, {{"VT8_EMULATOR_LOG", log}});
        for (const json& q : e2e::requestLog(log)) {
            if (q.value("kind", "") != "smp" || !q.contains("smpFrame"))
                continue;
            const std::string frame = q["smpFrame"];
            ASSERT_GE(frame.size(), 8u) << q.dump();
            const int function = std::stoi(frame.substr(2, 2), nullptr, 16);
            const size_t allocated = std::stoul(frame.substr(4, 2), nullptr, 16);
            const size_t buffer = q.value("dataLength", size_t(0));
            functions.insert(function);
            EXPECT_FALSE(q.contains("iocStatus")) << fixture << ": " << q.dump();
            if (allocated != 0) {
                EXPECT_LE(4 + 4 * allocated + 4, buffer) << fixture << ": " << q.dump();
            } else {
                ASSERT_EQ(sas11Bytes.count(function), 1u) << fixture << ": " << q.dump();
                EXPECT_LE(sas11Bytes.at(function) + 4, buffer) << fixture << ": " << q.dump();
            }
        }
    }
    // REPORT GENERAL and MANUFACTURER INFORMATION, DISCOVER, REPORT PHY
    // ERROR LOG, REPORT EXPANDER ROUTE TABLE LIST and the vendor's EDFB and
    // secure state requests were all sent.
    EXPECT_EQ(functions, (std::set<int>{0x00, 0x01, 0x10, 0x11, 0x22, 0x43, 0x44}));
}

}  // namespace
