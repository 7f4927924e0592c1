// The controller's SAS PHYs and PCIe lanes end to end: the lists with their
// error counters (disabled PHYs, links shared by lanes, unknown numbers,
// the phytype filter), the request log of the detailed view, and the state
// and link-speed settings proved by the show that follows them.
#include "tests/e2e_vd/VdSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <map>
#include <string>

namespace {

using vdtest::Controller;
using vdtest::column;
using vdtest::json;
using vdtest::raidWith;

// raid.json's controller has eight tri-mode lanes: SAS PHYs 0-3 a wide
// port to the expander, lanes 0-3 PCIe link 0, lanes 4-7 link 1 to an NVMe
// drive; PHY 1 and link 1 carry error counts.
json sasRows(const vdtest::Run& r) { return r.response().value("SAS Phy Information", json::array()); }

json row(const json& rows, const char* key, int value)
{
    for (const json& x : rows)
        if (x.value(key, -1) == value)
            return x;
    return json();
}

TEST(PhyShow, AllWithCountersDisabledPhysAndSharedLinks)
{
    Controller c(raidWith([](json& ctrl) {
        ctrl["sasPhys"][5]["disabled"] = true;
        ctrl["sasPhys"][2]["phyResetProblems"] = 0xFFFFFFFFu;
        ctrl["pcieLanes"][0]["disabled"] = true;   // the first lane of link 0
    }));
    // The disabled PHY's counters are a failure row, and the command says so.
    vdtest::Run r = c.run("/c0/pall show all");
    EXPECT_NE(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.status["Status"], "Failure");
    const json data = r.response();

    EXPECT_EQ(column(sasRows(r), "PhyNum"), json({0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(row(sasRows(r), "PhyNum", 5)["State"], "Off");
    EXPECT_EQ(row(sasRows(r), "PhyNum", 0)["NegSpeed"], "22.5Gb/s");

    // Counter rows for the enabled PHYs; the disabled one is a failure row.
    const json counters = data["SAS Phyerrorcounters Information"];
    EXPECT_EQ(column(counters, "PhyNum"), json({0, 1, 2, 3, 4, 6, 7}));
    EXPECT_EQ(row(counters, "PhyNum", 1),
              json({{"PhyNum", 1}, {"InvalDwdCnt", 2}, {"RungDispartyErrCnt", 2}, {"LosOfDwrdSynCnt", 1},
                    {"PhyResetPrbCnt", 0}}));
    EXPECT_EQ(row(counters, "PhyNum", 2)["PhyResetPrbCnt"], 4294967295u);
    ASSERT_EQ(data["SAS Phyerrorcounters Failure Information"].size(), 1u);
    EXPECT_EQ(data["SAS Phyerrorcounters Failure Information"][0]["PhyNum"], 5);
    EXPECT_EQ(data["SAS Phyerrorcounters Failure Information"][0]["ErrMsg"], "SAS Phy is disabled");

    // PCIe counters per link: link 0's first lane is off, so only link 1
    // is read; the failure names that lane.
    const json links = data["PCIe Phyerrorcounters Information"];
    ASSERT_EQ(links.size(), 1u) << links;
    EXPECT_EQ(links[0]["LinkNum"], 1);
    EXPECT_EQ(links[0]["CorrErrMsgCnt"], 3);
    EXPECT_EQ(links[0]["RecovCnt"], 1);
    EXPECT_EQ(links[0]["BadTLPCnt"], 0);
    ASSERT_EQ(data["PCIe Phyerrorcounters Failure Information"].size(), 1u);
    EXPECT_EQ(data["PCIe Phyerrorcounters Failure Information"][0]["PhyNum"], 0);
    EXPECT_EQ(data["PCIe Phyerrorcounters Failure Information"][0]["ErrMsg"], "PCIe Phy is disabled");

    json lanes = data["PCIe Lane Information"];
    EXPECT_EQ(column(lanes, "LinkNum"), json({0, 0, 0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(row(lanes, "PhyNum", 4)["NegSpeed"], "16.0GT/s");
}

TEST(PhyShow, ListedUnknownAndFilteredPhys)
{
    Controller c(raidWith());
    // Two lanes of one link: one counter row each; an unknown number fails
    // in every section and the command with it.
    vdtest::Run r = c.run("/c0/p5,4,99 show all");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(r.status["Status"], "Failure");
    const json data = r.response();
    EXPECT_EQ(column(data["SAS Phy Information"], "PhyNum"), json({5, 4}));
    EXPECT_EQ(column(data["PCIe Phyerrorcounters Information"], "LinkNum"), json({1, 1}));
    for (const char* section : {"SAS Phy Failure Information", "SAS Phyerrorcounters Failure Information"}) {
        ASSERT_EQ(data[section].size(), 1u) << section;
        EXPECT_EQ(data[section][0]["PhyNum"], 99);
        EXPECT_EQ(data[section][0]["ErrMsg"], "SAS Phy number is invalid");
    }
    EXPECT_EQ(data["PCIe Lane Failure Information"][0]["ErrMsg"], "PCIe Phy number is invalid");

    // phytype narrows the view to one kind.
    vdtest::Run pcie = c.run("/c0/pall show phytype=pcie");
    ASSERT_EQ(pcie.exitCode, 0) << pcie.out;
    EXPECT_FALSE(pcie.response().contains("SAS Phy Information"));
    EXPECT_EQ(pcie.response()["PCIe Lane Information"].size(), 8u);
    vdtest::Run sas = c.run("/c0/pall show phytype=sas");
    EXPECT_TRUE(sas.response().contains("SAS Phy Information"));
    EXPECT_FALSE(sas.response().contains("PCIe Lane Information"));

    // The text table, on an HBA whose SAS PHYs have no link number.
    Controller hba(e2e::fixture("hba.json"));
    vdtest::Run text = hba.run("/c0/p0,7 show phytype=sas", false);
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_NE(text.out.find("PhyNum PortNum State NegSpeed MinSpeed MaxSpeed SupportedSpeeds           ConnName "
                            "SASAddress         DevType    \n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("     7       - On    Unknown  6.0Gb/s  22.5Gb/s 6.0Gb/s,12.0Gb/s,22.5Gb/s -        -  "),
              std::string::npos)
        << text.out;
}

TEST(PhyShow, KindWithoutSupportIsPassedOverUnlessAskedFor)
{
    Controller c(raidWith([](json& ctrl) {
        ctrl["staticInfo"]["supportPcieConfig"] = false;
        ctrl["staticInfo"]["supportSasLinkSpeedLimit"] = 0;
    }));
    vdtest::Run both = c.run("/c0/pall show");
    ASSERT_EQ(both.exitCode, 0) << both.out;
    EXPECT_TRUE(both.response().contains("SAS Phy Information"));
    EXPECT_FALSE(both.response().contains("PCIe Lane Information"));

    vdtest::Run pcie = c.run("/c0/pall show phytype=pcie");
    EXPECT_NE(pcie.exitCode, 0);
    ASSERT_EQ(pcie.rows().size(), 1u) << pcie.out;
    EXPECT_EQ(pcie.rows()[0]["Prop"], "PCIe Lane Information");
    EXPECT_EQ(pcie.rows()[0]["ErrMsg"], "Not supported");

    // A link-speed change without its capability is refused; nothing moves.
    vdtest::Run speed = c.run("/c0/p0-3 set saslinkspeed=12");
    EXPECT_NE(speed.exitCode, 0);
    ASSERT_EQ(speed.rows().size(), 1u) << speed.out;
    EXPECT_EQ(speed.rows()[0]["Prop"], "SAS Phy Linkspeed");
    EXPECT_EQ(speed.rows()[0]["ErrMsg"], "Not supported");
    EXPECT_EQ(c.run("/c0/p0 show").response()["SAS Phy Information"][0]["MaxSpeed"], "22.5Gb/s");
}

TEST(PhyShow, ShortCounterPageIsAFailureRowNotZeros)
{
    // SAS PHY Page 1 of PHY 2 ends before its counters.
    Controller c(raidWith([](json& ctrl) {
        ctrl["configPages"] = json::array({{{"type", 0x23}, {"number", 1}, {"address", 2}, {"hex", std::string(32, '0')}}});
    }));
    vdtest::Run r = c.run("/c0/p1-2 show all");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(column(r.response()["SAS Phyerrorcounters Information"], "PhyNum"), json({1}));
    const json failures = r.response()["SAS Phyerrorcounters Failure Information"];
    ASSERT_EQ(failures.size(), 1u) << r.out;
    EXPECT_EQ(failures[0]["PhyNum"], 2);
    EXPECT_EQ(failures[0]["ErrMsg"], "Phy error counter page is too short");
}

// The counter page of a PHY or link that the controller's lists name is
// there: the answer that the controller has no such page, to the page's
// header read as to its data read, is a failed read of that page. The view
// keeps the failure row of that PHY, names the page and exits with the IOC
// status.
TEST(PhyShow, ACounterPageOfAListedPhyOrLinkDeniedIsAFailedReadOfThatPage)
{
    struct Case {
        const char* name;
        int type, number;
        const char* iocStatus;
        int skip;   // 0 the header read, 1 the data read
        const char* failures;
        const char* told;
    };
    const Case cases[] = {
        {"SAS PHY page 1, header", 35, 1, "0x0021", 0, "SAS Phyerrorcounters Failure Information",
         "Could not read configuration page 1 of type 35: IOC Status: The configuration page type is not supported."},
        {"SAS PHY page 1, data", 35, 1, "0x0021", 1, "SAS Phyerrorcounters Failure Information",
         "Could not read configuration page 1 of type 35: IOC Status: The configuration page type is not supported."},
        {"PCIe link page 0, header", 51, 0, "0x0021", 0, "PCIe Phyerrorcounters Failure Information",
         "Could not read configuration page 0 of type 51: IOC Status: The configuration page type is not supported."},
        {"PCIe link page 0, header, invalid page", 51, 0, "0x0022", 0, "PCIe Phyerrorcounters Failure Information",
         "Could not read configuration page 0 of type 51: IOC Status: The configuration page is not supported."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json fault = {{"mpiFunction", "0x10"}, {"pageType", c.type}, {"pageNumber", c.number},
                      {"iocStatus", c.iocStatus}, {"once", true}};
        if (c.skip != 0)
            fault["skip"] = c.skip;
        Controller ctrl(raidWith([&](json& x) { x["faults"] = json::array({fault}); }));
        vdtest::Run r = ctrl.run("/c0/pall show all");
        EXPECT_EQ(r.exitCode, std::stoi(c.iocStatus, nullptr, 16));
        EXPECT_EQ(r.status["Status"], "Failure");
        EXPECT_EQ(r.status["Description"], c.told);
        const json failures = r.response()[c.failures];
        ASSERT_EQ(failures.size(), 1u) << r.out;
        EXPECT_EQ(failures[0]["PhyNum"], 0);
        EXPECT_EQ(failures[0]["ErrType"], "IOC");
    }
}

TEST(PhyShow, DetailedViewReadsEachListOnceAndEachCounterPageOncePerPhyOrLink)
{
    e2e::System sys(raidWith());
    const std::string log = sys.dir().file("requests.log");
    vttest::RunResult r = sys.run("marnexa2", {"/c0/pall", "show", "all", "j"}, {{"VT8_EMULATOR_LOG", log}});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    std::map<std::string, int> dcmds, pages;
    for (const json& line : e2e::requestLog(log)) {
        if (line.value("kind", "") == "dcmd")
            ++dcmds[line["opcode"].get<std::string>()];
        if (line.contains("page") && line["page"]["action"] == 2)
            ++pages[std::to_string(line["page"]["type"].get<int>()) + "/" +
                    std::to_string(line["page"]["address"].get<uint32_t>())];
    }
    EXPECT_EQ(dcmds["0x08010000"], 1);
    EXPECT_EQ(dcmds["0x09010000"], 1);
    for (int phy = 0; phy < 8; ++phy)
        EXPECT_EQ(pages["35/" + std::to_string(phy)], 1) << "SAS PHY Page 1 of PHY " << phy;
    EXPECT_EQ(pages["51/268435456"], 1);
    EXPECT_EQ(pages["51/268435457"], 1);
}

// The "State" of each SAS (or PCIe) row of /c0/pall show.
json states(const Controller& c, const char* section)
{
    return column(c.run("/c0/pall show").response()[section], "State");
}

TEST(PhySet, StateOfWholePortsAndLinksOnlyAndTheShowProvesIt)
{
    Controller c(raidWith());
    // Part of the wide port (PHYs 0-3) is refused and changes nothing.
    vdtest::Run part = c.run("/c0/p0-1 set state=off");
    EXPECT_NE(part.exitCode, 0);
    ASSERT_FALSE(part.rows().empty()) << part.out;
    EXPECT_EQ(part.rows()[0]["ErrMsg"], "SAS Phy number is either invalid or not all phys in a link are provided");
    EXPECT_EQ(states(c, "SAS Phy Information"), json({"On", "On", "On", "On", "On", "On", "On", "On"}));

    // Half of PCIe link 1 likewise.
    vdtest::Run half = c.run("/c0/p4-5 set state=off");
    EXPECT_NE(half.exitCode, 0);
    EXPECT_EQ(column(half.rows(), "ErrMsg")[2],
              "PCIe Phy number is either invalid or not all phys in a link are provided")
        << half.out;

    // The whole port goes off; the show and the state file agree.
    vdtest::Run port = c.run("/c0/p0-3 set state=off");
    ASSERT_EQ(port.exitCode, 0) << port.out;
    EXPECT_EQ(column(port.response()["Change SAS Phy state"], "Status"),
              json({"Success", "Success", "Success", "Success"}));
    EXPECT_EQ(states(c, "SAS Phy Information"), json({"Off", "Off", "Off", "Off", "On", "On", "On", "On"}));
    EXPECT_EQ(states(c, "PCIe Lane Information"), json({"Off", "Off", "Off", "Off", "On", "On", "On", "On"}));

    // All PHYs back on in one page write.
    vdtest::Run all = c.run("/c0/pall set state=on");
    ASSERT_EQ(all.exitCode, 0) << all.out;
    EXPECT_EQ(states(c, "SAS Phy Information"), json({"On", "On", "On", "On", "On", "On", "On", "On"}));

    // A word other than on/off is refused by the command line.
    vdtest::Run word = c.run("/c0/p0-3 set state=maybe", false);
    EXPECT_NE(word.exitCode, 0);
    EXPECT_EQ(states(c, "SAS Phy Information")[0], "On");
}

TEST(PhySet, StateChangeWhoseLinksCannotBeToldFailsAndChangesNothing)
{
    // SAS PHYs 0-3 change a whole PCIe link at a time: without the lane list
    // (or the profile that says so) nothing can be changed.
    struct Case {
        const char* what;
        json fault;
        const char* words;
        json steps;   // the "Prop" of each failure row
    } cases[] = {
        {"lane list, EIO", {{"dcmd", "0x09010000"}, {"errno", "EIO"}, {"once", true}},
         "/c0/p0-3 set state=off phytype=sas", {"Change SAS Phy state"}},
        {"lane list, firmware status", {{"dcmd", "0x09010000"}, {"fwStatus", 4}, {"once", true}},
         "/c0/p0-3 set state=off phytype=sas", {"Change SAS Phy state"}},
        {"lane list, IOC status", {{"dcmd", "0x09010000"}, {"iocStatus", "0x0004"}, {"once", true}},
         "/c0/p0-3 set state=off phytype=sas", {"Change SAS Phy state"}},
        {"lane list, both kinds", {{"dcmd", "0x09010000"}, {"errno", "EIO"}},
         "/c0/p0-3 set state=off", {"Change SAS Phy state", "Change PCIe Phy state"}},
        {"manufacturing page 0", {{"configPage", "0x0100"}, {"iocStatus", "0x0022"}, {"once", true}},
         "/c0/p0-3 set state=off phytype=sas", {"Change SAS Phy state"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Controller c(raidWith([&](json& ctrl) { ctrl["faults"] = json::array({k.fault}); }));
        vdtest::Run r = c.run(k.words);
        EXPECT_NE(r.exitCode, 0) << r.out;
        EXPECT_EQ(r.status["Status"], "Failure");
        // Each step's row, then a row for each PHY it named, none changed.
        json steps = json::array(), phys = json::array();
        for (const json& row : r.rows()) {
            if (row.contains("Prop"))
                steps.push_back(row["Prop"]);
            else
                phys.push_back(row["PhyNum"]);
        }
        EXPECT_EQ(steps, k.steps) << r.out;
        json named = json::array();
        for (size_t i = 0; i < k.steps.size(); ++i)
            for (int phy = 0; phy < 4; ++phy)
                named.push_back(phy);
        EXPECT_EQ(phys, named) << r.out;
        EXPECT_EQ(column(r.rows(), "Status"), json(std::vector<std::string>(k.steps.size() * 5, "Failed")));
        EXPECT_FALSE(r.response().contains("Change SAS Phy state"));
        json state = c.state();
        state["faults"] = json::array();
        Controller after(vdtest::raidWith([&](json& ctrl) { ctrl = state; }));
        EXPECT_EQ(states(after, "SAS Phy Information"), json({"On", "On", "On", "On", "On", "On", "On", "On"}));
    }

    // One kind refuses PHYs with rows of their own, the other fails to read
    // its page: both are reported.
    Controller c(raidWith([](json& ctrl) {
        ctrl["faults"] = json::array({{{"configPage", "0x3001"}, {"iocStatus", "0x0022"}, {"once", true}}});
    }));
    vdtest::Run r = c.run("/c0/p0-1 set state=off");
    EXPECT_NE(r.exitCode, 0) << r.out;
    const json rows = r.rows();
    ASSERT_EQ(rows.size(), 5u) << r.out;
    EXPECT_EQ(rows[0]["ErrMsg"], "SAS Phy number is either invalid or not all phys in a link are provided");
    EXPECT_EQ(rows[1]["PhyNum"], 1);
    EXPECT_EQ(rows[2]["Prop"], "Change PCIe Phy state");
    EXPECT_EQ(column(rows, "Status"), json({"Failed", "Failed", "Failed", "Failed", "Failed"}));
    EXPECT_EQ(rows[3]["PhyNum"], 0);
    EXPECT_EQ(rows[4]["PhyNum"], 1);
    EXPECT_EQ(rows[4]["LinkNum"], "-");
}

TEST(PhySet, KindChangedBesideAFailedReadOfTheOtherIsReportedWithTheReadsStatus)
{
    // A configuration-page read fails after the first kind was changed (or
    // before it, the second kind then changed): the changed PHYs or lanes
    // are reported as changed, the kind that failed has its step row and a
    // row for each PHY it named, the exit status is the read's, and the show
    // proves what persisted.
    struct Case {
        const char* what;
        json fault;
        const char* changedSection;   // response member of the kind changed
        const char* failedStep;
        json sas, pcie;               // the states the show finds after
    } cases[] = {
        {"PCIe read fails after the SAS change", {{"mpiFunction", "0x10"}, {"errno", "EIO"}, {"skip", 13}},
         "Change SAS Phy state", "Change PCIe Phy state", {"Off", "Off", "Off", "Off", "On", "On", "On", "On"},
         {"On", "On", "On", "On", "On", "On", "On", "On"}},
        {"SAS read fails, PCIe changed", {{"mpiFunction", "0x10"}, {"errno", "EIO"}, {"skip", 7}, {"once", true}},
         "Change PCIe Phy state", "Change SAS Phy state", {"On", "On", "On", "On", "On", "On", "On", "On"},
         {"Off", "Off", "Off", "Off", "On", "On", "On", "On"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Controller c(raidWith([&](json& ctrl) { ctrl["faults"] = json::array({k.fault}); }));
        vdtest::Run r = c.run("/c0/p0-3 set state=off");
        EXPECT_EQ(r.exitCode, 5) << r.out;
        EXPECT_EQ(r.status["Status"], "Failure");
        EXPECT_EQ(column(r.response()[k.changedSection], "Status"), json({"Success", "Success", "Success", "Success"}))
            << r.out;
        EXPECT_EQ(column(r.response()[k.changedSection], "PhyNum"), json({0, 1, 2, 3}));
        const json rows = r.rows();
        ASSERT_EQ(rows.size(), 5u) << r.out;
        EXPECT_EQ(rows[0]["Prop"], k.failedStep);
        EXPECT_EQ(rows[0]["ErrCd"], 5);
        for (int phy = 0; phy < 4; ++phy) {
            EXPECT_EQ(rows[phy + 1]["PhyNum"], phy);
            EXPECT_EQ(rows[phy + 1]["Status"], "Failed");
            EXPECT_EQ(rows[phy + 1]["State"], "OFF");
            EXPECT_EQ(rows[phy + 1]["ErrCd"], 5);
        }
        json state = c.state();
        state["faults"] = json::array();
        Controller after(vdtest::raidWith([&](json& ctrl) { ctrl = state; }));
        EXPECT_EQ(states(after, "SAS Phy Information"), k.sas);
        EXPECT_EQ(states(after, "PCIe Lane Information"), k.pcie);
    }

    // The text form of the first case, exactly.
    Controller c(raidWith([](json& ctrl) {
        ctrl["faults"] = json::array({{{"mpiFunction", "0x10"}, {"errno", "EIO"}, {"skip", 13}}});
    }));
    vdtest::Run text = c.run("/c0/p0-3 set state=off", false);
    EXPECT_EQ(text.exitCode, 5);
    const std::string expected =
        "Controller = 0\n"
        "Status = Failure\n"
        "Description = The error returned is 0x5 \n"
        "\n"
        "Detailed Status :\n"
        "===============\n"
        "\n"
        "-------------------------------------------------------------------------------------------\n"
        "Prop                  Status ErrType ErrCd ErrMsg                     PhyNum LinkNum State \n"
        "-------------------------------------------------------------------------------------------\n"
        "Change PCIe Phy state Failed IOCTL     0x5 The error returned is 0x5       - -       -     \n"
        "-                     Failed IOCTL     0x5 The error returned is 0x5       0 -       OFF   \n"
        "-                     Failed IOCTL     0x5 The error returned is 0x5       1 -       OFF   \n"
        "-                     Failed IOCTL     0x5 The error returned is 0x5       2 -       OFF   \n"
        "-                     Failed IOCTL     0x5 The error returned is 0x5       3 -       OFF   \n"
        "-------------------------------------------------------------------------------------------\n"
        "\n"
        "\n"
        "\n"
        "Change SAS Phy state :\n"
        "====================\n"
        "\n"
        "--------------------------------------------------\n"
        "PhyNum PortNum Status  State ErrType ErrCd ErrMsg \n"
        "--------------------------------------------------\n"
        "     0       0 Success OFF   -       -     -      \n"
        "     1       0 Success OFF   -       -     -      \n"
        "     2       0 Success OFF   -       -     -      \n"
        "     3       0 Success OFF   -       -     -      \n"
        "--------------------------------------------------\n";
    EXPECT_NE(text.out.find(expected), std::string::npos) << text.out;
}

TEST(PhySet, LinkSpeedsAndTheirRefusals)
{
    struct Case {
        const char* words;
        bool success;
        const char* phy;      // the PHY whose show proves the outcome
        const char* section;  // its section
        const char* maxSpeed; // its "MaxSpeed" afterwards
    };
    const Case cases[] = {
        {"/c0/p0-3 set saslinkspeed=12", true, "/c0/p2", "SAS Phy Information", "12.0Gb/s"},
        {"/c0/p0 set saslinkspeed=7", false, "/c0/p0", "SAS Phy Information", "22.5Gb/s"},
        {"/c0/pall set saslinkspeed=6", true, "/c0/p7", "SAS Phy Information", "6.0Gb/s"},
        {"/c0/p4-7 set pcielinkspeed=8", true, "/c0/p5", "PCIe Lane Information", "8.0GT/s"},
        {"/c0/p4-5 set pcielinkspeed=8", false, "/c0/p5", "PCIe Lane Information", "32.0GT/s"},
        {"/c0/p4-7 set pcielinkspeed=9", false, "/c0/p5", "PCIe Lane Information", "32.0GT/s"},
        {"/c0/pall set pcielinkspeed=16", true, "/c0/p0", "PCIe Lane Information", "16.0GT/s"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.words);
        Controller c(raidWith());
        vdtest::Run r = c.run(k.words);
        EXPECT_EQ(r.exitCode == 0, k.success) << r.out;
        EXPECT_EQ(r.status["Status"], k.success ? "Success" : "Failure");
        json rows = c.run(std::string(k.phy) + " show").response()[k.section];
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0]["MaxSpeed"], k.maxSpeed);
    }
}

// The processor time the children of this process have used so far.
double childrenSeconds()
{
    struct rusage usage;
    if (::getrusage(RUSAGE_CHILDREN, &usage) != 0)
        return 0;
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The invalid-parameter reply names the offending field by its offset;
// one that names the last bit of a 32-bit offset is named as any other, in
// about the time of one naming an early field: no loop runs as long as the
// number the firmware gives.
TEST(PhySet, AnInvalidParameterAtTheFurthestOffsetIsNamedAtOnce)
{
    auto reply = [](const char* offset) {
        return raidWith([&](json& ctrl) {
            ctrl["faults"] = json::array(
                {{{"dcmd", "0x08020000"}, {"fwStatus", 10}, {"extStatus", offset}, {"extStatus2", "0x00010000"}}});
        });
    };
    const std::string table = "-------------------------------------------------------------\n"
                              "PhyNum Status Speed  ErrType ErrCd ErrMsg                    \n"
                              "-------------------------------------------------------------\n"
                              "     0 Failed 12Gb/s DCMD      0xA Invalid parameter  SeqNum \n"
                              "-------------------------------------------------------------\n";
    double before = childrenSeconds();
    const vdtest::Run early = Controller(reply("0x00000040")).run("/c0/p0 set saslinkspeed=12", false);
    const double earlySeconds = childrenSeconds() - before;
    EXPECT_EQ(early.exitCode, 10) << early.out;
    EXPECT_NE(early.out.find("Status = Failure\nDescription = Invalid parameter  SeqNum\n"), std::string::npos)
        << early.out;

    before = childrenSeconds();
    const vdtest::Run furthest = Controller(reply("0xFFFFFFFF")).run("/c0/p0 set saslinkspeed=12", false);
    const double furthestSeconds = childrenSeconds() - before;
    EXPECT_EQ(furthest.exitCode, 10) << furthest.out;
    EXPECT_NE(furthest.out.find("Status = Failure\nDescription = Invalid parameter  SeqNum\n"), std::string::npos)
        << furthest.out;
    EXPECT_NE(furthest.out.find(table), std::string::npos) << furthest.out;
    EXPECT_LT(furthestSeconds, 2 * earlySeconds + 0.2) << "seconds of processor time, against " << earlySeconds;
}

TEST(PhySet, OnlyTheRebootAndResetNoticesCountAsSuccessWithTheirMessage)
{
    struct Case {
        const char* what;
        json fault;
        bool success;
        const char* message;  // the row's ErrMsg when it succeeds
    };
    const Case cases[] = {
        {"reboot notice", {{"fwStatus", 2}, {"extStatus", 2}}, true, "Reboot the system"},
        {"reset notice", {{"fwStatus", 3}, {"extStatus", "0xFFFF0003"}}, true, "A Controller reset is required"},
        {"refused", {{"fwStatus", 2}}, false, nullptr},
        {"hardware error", {{"fwStatus", 3}}, false, nullptr},
        {"other refusal", {{"fwStatus", 4}}, false, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        json fault = k.fault;
        fault["dcmd"] = "0x09020000";
        Controller c(raidWith([&fault](json& ctrl) { ctrl["faults"] = json::array({fault}); }));
        vdtest::Run r = c.run("/c0/p4-7 set pcielinkspeed=8");
        EXPECT_EQ(r.exitCode == 0, k.success) << r.out;
        EXPECT_EQ(r.status["Status"], k.success ? "Success" : "Failure");
        json rows = r.response()["PCIe Linkspeed"];
        ASSERT_EQ(rows.size(), 1u) << r.out;
        if (k.success) {
            EXPECT_EQ(rows[0]["Status"], "Succeeded");
            EXPECT_EQ(rows[0]["ErrCd"], "-");
            EXPECT_EQ(rows[0]["ErrMsg"], k.message);
        } else {
            EXPECT_EQ(rows[0]["Status"], "Failed");
            EXPECT_EQ(rows[0]["ErrCd"], k.fault["fwStatus"]);
        }
        // The emulated firmware acts on no injected answer: the show keeps
        // the old maximum.
        EXPECT_EQ(c.run("/c0/p4 show").response()["PCIe Lane Information"][0]["MaxSpeed"], "32.0GT/s");
    }
    // The SAS PHY speed follows the same rule.
    Controller c(raidWith([](json& ctrl) {
        ctrl["faults"] = {{{"dcmd", "0x08020000"}, {"fwStatus", 2}, {"once", true}}};
    }));
    vdtest::Run r = c.run("/c0/p0 set saslinkspeed=12");
    EXPECT_EQ(r.exitCode, 2) << r.out;
    EXPECT_EQ(r.status["Status"], "Failure");
    EXPECT_EQ(r.response()["SAS Phy Linkspeed"][0]["Status"], "Failed") << r.out;
    EXPECT_EQ(c.run("/c0/p0 show").response()["SAS Phy Information"][0]["MaxSpeed"], "22.5Gb/s");
}

}  // namespace
