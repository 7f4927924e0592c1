// The controller's "System Overview" row against emulated controllers: each
// cell's value and fallback, and the status that decides whether the row
// is shown.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "datamgr/CtrlDataManager.h"
#include "tests/datamgr/EmulatorRun.h"

using namespace dmtest;
using njson = nlohmann::json;

namespace {

// The result is a reference into the state, so an assignment through it edits the fixture in
// place, and the subscript adds a member that the fixture lacks.
njson& summaryCtrl(njson& state) { return state["controllers"][0]; }

// The row as an object (values as printed) and the status.
struct Row {
    njson cells;
    // Kept beside cells because the object neither preserves the printed order nor shows a name
    // that came twice.
    njson names;
    long long status;
};

// The callback leaves the status and the printed row in the run's results. The row arrives as name
// and value pairs and is split into cells, for lookup by name, and names, for order and
// completeness. A case with nullptr passes on an empty std::function.
Row summary(const char* fixture, const std::function<void(njson&)>& edit)
{
    EmuRun run = runWithEmulator(fixture, edit, [](CtrlDataManager* m, njson& out) {
        json::Object row;
        out["status"] = m->getCtrlSummary(row);
        out["row"] = printed(row);
    });
    Row r;
    // Made an object and an array up front, so an empty row gives {} and [] rather than null.
    r.cells = njson::object();
    r.names = njson::array();
    for (const njson& cell : run.results["row"]) {
        r.cells[cell[0].get<std::string>()] = cell[1];
        r.names.push_back(cell[0]);
    }
    r.status = run.results["status"].get<long long>();
    return r;
}

struct SummaryCase {
    const char* name;
    const char* fixture;
    // A std::function rather than a plain function pointer, since the edit with the 256-character
    // name captures a local.
    std::function<void(njson&)> edit;
    njson cells;   // the cells this case is about
    long long status;
};

// Manufacturing page 0 given whole: header, then the product name at 192.
njson manPage0(const std::string& product)
{
    // Two hex digits stand for a byte, so this is 384 digits for the 192 bytes before the name.
    std::string hex(2 * 192, '0');
    // unsigned char keeps a byte of 0x80 or more from being sign-extended; %02X would then format
    // eight digits, of which the buffer holds the first two.
    for (unsigned char c : product) {
        char b[3];
        std::snprintf(b, sizeof b, "%02X", c);
        hex += b;
    }
    // Zero padding up to 448 bytes. A name may take at most 448 - 192 = 256 characters, which
    // leaves no padding; a longer one would wrap the unsigned subtraction.
    hex += std::string(2 * (448 - 192 - product.size()), '0');
    return njson::array({{{"type", 1}, {"number", 0}, {"hex", hex}}});
}

}  // namespace

TEST(SummaryRow, CellsAndFallbacks)
{
    // Fills the name field to its last byte, so the page holds no terminating zero after it. The
    // edit that uses it keeps a reference, so it must outlive the loop below.
    const std::string long256(256, 'P');
    const SummaryCase cases[] = {
        {"a RAID controller", "raid.json", nullptr,
         // Not numbered by a dispatcher here.
         {{"Ctrl", 255}, {"ProductName", "Vantorum 9680-8i"}, {"SASAddress", "0X500062B2012A4C00"},
          {"Personality", "RAID"}, {"Status", "Optimal"}, {"PD(s)", 10}, {"VD(s)", 3}, {"VNOpt", 0},
          {"EPack", "Optimal"}, {"SerialNumber", "SK04512345"}},
         0},
        {"an HBA: no virtual-drive support, no pack", "hba.json", nullptr,
         {{"Personality", "HBA"}, {"PD(s)", 6}, {"VD(s)", "-"}, {"VNOpt", "-"}, {"EPack", "Unavailable"}}, 0},
        // A maximum of 0 says "no virtual drives" only when the firmware
        // marks it; unmarked, the counts are read and shown.
        {"maximum of virtual drives 0 but not marked", "raid.json",
         [](njson& s) {
             summaryCtrl(s)["staticInfo"]["maxLds"] = 0;
             summaryCtrl(s)["staticInfoUnpopulated"] = {"maxLds"};
         },
         {{"Personality", "RAID"}, {"VD(s)", 3}, {"VNOpt", 0}}, 0},
        {"product name empty, SAS address not populated", "raid.json",
         [](njson& s) {
             summaryCtrl(s)["configPages"] = manPage0("");
             summaryCtrl(s)["staticInfoUnpopulated"] = {"sasAddress"};
         },
         {{"ProductName", "Unavailable"}, {"SASAddress", "-"}}, 0},
        {"product name of 256 characters", "raid.json", [&](njson& s) { summaryCtrl(s)["configPages"] = manPage0(long256); },
         {{"ProductName", long256}}, 0},
        {"no manufacturing page 0", "raid.json",
         [](njson& s) {
             // A refused page read gives "-", distinct from the "Unavailable" of a page that was
             // read but holds no name, and the status stays 0.
             summaryCtrl(s)["faults"] = njson::array({{{"mpiFunction", "0x10"}, {"iocStatus", "0x0022"}}});
         },
         {{"ProductName", "-"}}, 0},
        {"serial with a tab; personality list refused; two not optimal", "raid.json",
         [](njson& s) {
             summaryCtrl(s)["identity"]["serial"] = "SV12\t345";
             // Two of the virtual drives leave the optimal state, hence VNOpt 2 and "Need
             // Attention". Neither that nor the refused command moves the status from 0.
             summaryCtrl(s)["virtualDrives"][0]["state"] = "Dgrd";
             summaryCtrl(s)["virtualDrives"][1]["state"] = "Pdgd";
             summaryCtrl(s)["faults"] = njson::array({{{"dcmd", "0x010A0100"}, {"fwStatus", 3}}});
         },
         {{"SerialNumber", "SV12 345"}, {"Personality", "Unknown"}, {"Status", "Need Attention"}, {"VNOpt", 2}}, 0},
        {"serial number from manufacturing page 0 when page 1 has no VPD", "raid.json",
         [](njson& s) {
             summaryCtrl(s)["identity"]["serial"] = "";
             summaryCtrl(s)["manufacturing"]["boardTracer"] = "BT0042";
             summaryCtrl(s)["manufacturing"]["vpd"] = false;
         },
         {{"SerialNumber", "BT0042"}}, 0},
        {"no serial number anywhere", "raid.json",
         [](njson& s) {
             summaryCtrl(s)["identity"]["serial"] = "";
             summaryCtrl(s)["manufacturing"]["boardTracer"] = "";
             summaryCtrl(s)["manufacturing"]["vpd"] = false;
         },
         {{"SerialNumber", "-"}}, 0},
        {"pack error and warning: critical", "raid.json",
         [](njson& s) { summaryCtrl(s)["energyPack"]["status"]["statusConditions"] = 0x802 | 0x4; },
         {{"EPack", "Critical"}, {"Status", "Critical"}}, 0},
        {"pack warning", "raid.json", [](njson& s) { summaryCtrl(s)["energyPack"]["status"]["statusConditions"] = 0x1000; },
         {{"EPack", "Warning"}, {"Status", "Need Attention"}}, 0},
        {"pack status refused: its status decides", "raid.json",
         [](njson& s) { summaryCtrl(s)["faults"] = njson::array({{{"dcmd", "0x07010000"}, {"fwStatus", 3}}}); },
         {{"EPack", "Unknown"}}, 3},
        {"configuration refused, no pack: the refresh decides", "raid.json",
         [](njson& s) {
             summaryCtrl(s).erase("energyPack");
             // Cleared together with the energyPack member, so there is no pack status to decide
             // the result and the refused configuration command supplies the 3.
             summaryCtrl(s)["staticInfo"]["energyPack"] = false;
             summaryCtrl(s)["faults"] = njson::array({{{"dcmd", "0x04010000"}, {"fwStatus", 3}}});
         },
         {{"VD(s)", "-"}, {"VNOpt", "-"}, {"EPack", "Unavailable"}}, 3},
    };
    for (const SummaryCase& c : cases) {
        // Names the case in each failure message, since all cases share the same expectations.
        SCOPED_TRACE(c.name);
        Row r = summary(c.fixture, c.edit);
        EXPECT_EQ(r.status, c.status);
        // Only the cells a case lists are compared. For a cell missing from the row the subscript
        // inserts null, so it fails as a mismatch instead of throwing.
        for (auto it = c.cells.begin(); it != c.cells.end(); ++it)
            EXPECT_EQ(r.cells[it.key()], it.value()) << it.key();
        // Without a multi-function controller in the system: no "MF" cell.
        EXPECT_EQ(r.names, njson({"Ctrl", "ProductName", "SASAddress", "Personality", "Status", "PD(s)", "VD(s)",
                                  "VNOpt", "EPack", "SerialNumber"}));
    }
}
