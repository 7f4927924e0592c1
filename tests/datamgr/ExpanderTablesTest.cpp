// The expander tables of the drive data manager on expander.json: the phy
// tables (EDFB, direct-attached devices, link rates) and the route table
// the log collection writes, and the bounds of the expander map.
#include <gtest/gtest.h>

#include <sstream>

#include "datamgr/DriveDataManager.h"
#include "tests/datamgr/ConfigTestSupport.h"

using namespace dmtest;
using njson = nlohmann::json;

namespace {

// The tables of one enclosure after the topology walk.
EmuRun tables(uint16_t enclosure, const std::function<void(njson&)>& edit = nullptr)
{
    return runWithManagers(
        "expander.json", [&](njson& s) { if (edit) edit(s["controllers"][0]); },
        [enclosure](Managers& m, njson& out) {
            out["walk"] = m.drives->formExpanderTopology();
            const char* names[] = {"edfb", "direct", "speed"};
            for (int t = 0; t < 3; ++t) {
                std::ostringstream text;
                out[names[t]]["status"] =
                    m.drives->getExpanderPhyInformation(enclosure, t == 0, t == 1, t == 2, text);
                out[names[t]]["text"] = text.str();
            }
            std::ostringstream routes;
            out["routes"]["status"] = m.drives->getExpanderRouteInformation(enclosure, routes);
            out["routes"]["text"] = routes.str();
        });
}

bool has(const njson& text, const std::string& part) { return text.get<std::string>().find(part) != std::string::npos; }

TEST(ExpanderTables, PhyTablesOfTheTarvelExpander)
{
    EmuRun run = tables(20);
    ASSERT_EQ(run.results["walk"], 0);
    const njson& edfb = run.results["edfb"];
    EXPECT_EQ(edfb["status"], 0);
    EXPECT_TRUE(has(edfb["text"], "\n=================================\n    E            S               \n"));
    EXPECT_TRUE(has(edfb["text"], "ID  E B Rate     N Count    Count\n=================================\n"
                                  "00  Y N 12.0     Y 00      00      \n"
                                  "01  Y N 12.0     Y 00      00      \n"
                                  "02  Y Y 6.0      Y 00      00      \n"
                                  "03  Y N -        Y 00      00      \n"))
        << edfb["text"];
    // The SES device's virtual phy.
    EXPECT_TRUE(has(edfb["text"], "27* Y - 12.0     - -        -        \n")) << edfb["text"];

    const njson& direct = run.results["direct"];
    EXPECT_TRUE(has(direct["text"], "    G    E  D         E                                          T L \n"
                                    "=====================================================================\n"
                                    "00  01   D  12.0  UZ  Y  5000c500f0000078  00  End   0 0 0 0 0 1 0 0 \n"))
        << direct["text"];
    EXPECT_TRUE(has(direct["text"], "03  01   D  -     UZ  Y  0000000000000000  00  None  0 0 0 0 0 0 0 0 \n"));
    // The phy of the wide port to the cascaded expander, and the one facing
    // the controller (its initiator bits).
    EXPECT_TRUE(has(direct["text"], "16  01   T  12.0  UZ  Y  500605b000cd34ff  35  Exp   0 0 0 1 0 0 0 0 \n"))
        << direct["text"];
    EXPECT_TRUE(has(direct["text"], "23  01   S  12.0  UZ  Y  500062b2012f0000  00  End   1 1 1 0 0 0 0 0 \n"))
        << direct["text"];

    const njson& speed = run.results["speed"];
    EXPECT_TRUE(has(speed["text"], "PHY Rate     Min      Max      Min      Max      \n"
                                   "=================================================\n"
                                   "00  12.0     1.5      12.0     1.5      12.0     \n"))
        << speed["text"];
}

TEST(ExpanderTables, RouteTableRowsAndPhyMaps)
{
    EmuRun run = tables(20, [](njson& c) {
        c["enclosures"][0]["expander"]["routes"].push_back({{"sasAddress", "0x5000C500F0000099"}, {"phys", {8, 0, 7}}});
        c["enclosures"][0]["expander"]["routes"].push_back({{"sasAddress", "0x5000C500F000009A"}});
    });
    EXPECT_EQ(run.results["routes"]["status"], 0);
    EXPECT_EQ(run.results["routes"]["text"],
              "\nIndex  WWID               PhyMap         \n"
              "0000   500605B000CD34FF   16 17 18 19 \n"
              "0001   500605B000CD34FE   16 17 18 19 \n"
              "0002   5000C500F0000099   0 7 8 \n"
              "0003   5000C500F000009A   None\n");
    // The cascaded expander routes nothing.
    EXPECT_EQ(tables(21).results["routes"]["text"], "\nThere are no route table entries.\n");
}

TEST(ExpanderTables, RoutePhysPastTheFirst48ComeFromFurtherRequests)
{
    // expander68.json: the 68-phy expander of enclosure 40 routes the JBOD
    // cascaded on its phys 48-51. A phy bit map covers 48 phys: the table is
    // asked again from phy 48, and the maps of the same descriptors joined.
    // With more routes than one answer holds (62), each further index range
    // is asked for both ranges of phys again.
    auto routes = [](size_t extra) {
        return runWithManagers(
            "expander68.json",
            [extra](njson& s) {
                njson& list = s["controllers"][0]["enclosures"][0]["expander"]["routes"];
                for (size_t i = 0; i < extra; ++i)
                    list.push_back({{"sasAddress", 0x5000C500F6810000ull + i}, {"phys", {0, 47, 48, 49 + i % 19}}});
            },
            [](Managers& m, njson& out) {
                out["walk"] = m.drives->formExpanderTopology();
                std::ostringstream text;
                out["status"] = m.drives->getExpanderRouteInformation(40, text);
                out["text"] = text.str();
            });
    };
    EmuRun few = routes(1);
    ASSERT_EQ(few.results["walk"], 0);
    EXPECT_EQ(few.results["status"], 0);
    EXPECT_EQ(few.results["text"],
              "\nIndex  WWID               PhyMap         \n"
              "0000   500605B000EF28FF   48 49 50 51 \n"
              "0001   500605B000EF28FE   48 49 50 51 \n"
              "0002   5000C500F68000D4   48 49 50 51 \n"
              "0003   5000C500F68000D8   48 49 50 51 \n"
              "0004   5000C500F6810000   0 47 48 49 \n");

    // 4 + 66 routes: indexes 0 and 62, each from phy 0 and from phy 48
    // (byte 19 of the request; bytes 10-11 the starting index).
    EmuRun many = routes(66);
    EXPECT_EQ(many.results["status"], 0);
    std::vector<std::string> asked;
    for (const njson& q : many.requests)
        if (q.value("smpFunction", -1) == 0x22)
            asked.push_back(q["smpFrame"].get<std::string>().substr(20, 4) + "/" +
                            q["smpFrame"].get<std::string>().substr(38, 2));
    EXPECT_EQ(asked, (std::vector<std::string>{"0000/00", "0000/30", "003e/00", "003e/30"}));
    const std::string text = many.results["text"];
    EXPECT_NE(text.find("\n0061   5000C500F6810039   0 47 48 49 \n0062   5000C500F681003A   0 47 48 50 \n"),
              std::string::npos) << text;
    EXPECT_NE(text.find("\n0069   5000C500F6810041   0 47 48 57 \n"), std::string::npos) << text;
    EXPECT_EQ(text.find("\n0070 "), std::string::npos) << text;
}

TEST(ExpanderTables, NoExpanderAndFailedRequests)
{
    // The Virtual SES enclosure has no expander.
    EmuRun none = tables(252);
    EXPECT_EQ(none.results["edfb"]["status"], -1);
    EXPECT_EQ(none.results["edfb"]["text"], "Expander not found in the topology. It is not SAS type.\n");
    EXPECT_EQ(none.results["routes"]["text"], "\nERROR: Unable to get the Expander SAS Address\n");
    // The vendor EDFB request refused: nothing written. The first DISCOVER
    // refused (each of the library's three attempts): one "Unavailable"
    // line, the other phys shown.
    EmuRun refused = tables(20, [](njson& c) {
        c["faults"].push_back({{"mpiFunction", "0x22"}, {"smpFunction", "0x43"}, {"iocStatus", "0x0045"}});
        for (int attempt = 0; attempt < 3; ++attempt)
            c["faults"].push_back(
                {{"mpiFunction", "0x22"}, {"smpFunction", "0x10"}, {"iocStatus", "0x0045"}, {"once", true}});
        c["enclosures"][0]["expander"]["phys"].push_back({{"phy", 5}, {"linkRate", 1}});
    });
    EXPECT_EQ(refused.results["edfb"]["status"], -1);
    EXPECT_EQ(refused.results["edfb"]["text"], "");
    const njson& direct = refused.results["direct"]["text"];
    EXPECT_TRUE(has(direct, "=\n00 ------------ Unavailable - SMP Function Result 0x00\n01  01   D  12.0  ")) << direct;
    // A disabled phy (rate code 1) says "N" in the enable column and its
    // rate code as a number.
    EXPECT_TRUE(has(direct, "\n05  01   D  1     UZ  N  5000c500f0000084  00  End ")) << direct;
}

TEST(ExpanderTables, TheMapHoldsAtMost128Expanders)
{
    // A root expander with 126 children and 6 grandchildren: 133 in all.
    EmuRun run = runWithManagers(
        "expander.json",
        [](njson& s) {
            njson& c = s["controllers"][0];
            c["drives"] = njson::array();
            c["sasPhys"] = njson::array();
            c["enclosures"] = njson::array();
            auto add = [&](int i, int phys, const njson& uplink) {
                c["enclosures"].push_back({{"id", 100 + i}, {"devHandle", 0x100 + i}, {"slots", 0}, {"type", 2},
                                           {"sasAddress", 0x5006000000000000ull + 0x100 * i},
                                           {"expander", {{"sasAddress", 0x50060000000000FFull + 0x100 * i},
                                                         {"devHandle", 0x400 + i}, {"numPhys", phys},
                                                         {"uplink", uplink}}}});
            };
            add(0, 128, {{"controllerPhys", {0}}});
            for (int i = 1; i <= 126; ++i) add(i, 8, {{"enclosure", 100}, {"phys", {i - 1}}});
            for (int g = 0; g < 6; ++g) add(127 + g, 8, {{"enclosure", 101}, {"phys", {g}}});
        },
        [](Managers& m, njson& out) {
            out["walk"] = m.drives->formExpanderTopology();
            out["map"] = m.drives->expanderMap().size();
            out["list"] = m.drives->expanderList().size();
            njson::array_t found;
            for (uint16_t id : {100, 226, 227, 232}) found.push_back(m.drives->findEnclosureExpander(id) != nullptr);
            out["found"] = found;
        });
    EXPECT_EQ(run.results["walk"], 0);
    EXPECT_EQ(run.results["map"], 128);
    EXPECT_EQ(run.results["list"], 128);
    // Breadth first: the root, its 126 children, then the first grandchild.
    EXPECT_EQ(run.results["found"], njson({true, true, true, false}));
}

}  // namespace
