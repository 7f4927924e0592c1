// The diagnostics of the chip behind an enclosure, in process against the
// emulated chips: a Tarvel enclosure (ECC on) and a 40-phy Ryx layout-1
// enclosure added to raid.json.
#include <gtest/gtest.h>

#include <sstream>

#include "datamgr/DriveDataManager.h"
#include "datamgr/ExpanderChip.h"
#include "tests/datamgr/ConfigTestSupport.h"

using namespace dmtest;
using njson = nlohmann::json;

namespace {

constexpr uint64_t kTarvelSas = 0x500A0B8000001000ULL;
constexpr uint64_t kRyxSas = 0x500A0B8000002000ULL;

njson tarvelExpander()
{
    return {{"sasAddress", "0x500A0B8000001000"},
            {"numPhys", 28},
            {"chip", {{"componentId", "0x242"}, {"revision", 1}, {"ecc", true}}}};
}

njson ryxExpander()
{
    return {{"sasAddress", "0x500A0B8000002000"},
            {"numPhys", 40},
            {"chip", {{"componentId", "0x238"}, {"revision", 2}, {"ipMode", 1}}},
            {"phys",
             {{{"phy", 0}, {"errors", {1, 2, 3, 4}}, {"edfb", true}},
              {{"phy", 1}, {"edfb", true}},
              {{"phy", 5}, {"enabled", false}},
              {{"phy", 33}, {"edfb", true}},
              {{"phy", 36},
               {"attachedSasAddress", "0x500A0B8000003000"},
               {"attachedPhy", 4},
               {"linkRate", "12.0Gb/s"}}}},
            {"routes",
             {{{"sasAddress", "0x500A0B8000003000"}, {"phys", {36}}},
              {{"sasAddress", "0x5000C50000000AAA"}, {"phys", {0, 1, 37, 38, 39}}}}}};
}

// raid.json with its enclosure 252 on a Tarvel chip and a Ryx enclosure
// 253 holding drives 18 and 19 in slots 0 and 1; edit changes the state
// further.
void chips(njson& s, const std::function<void(njson& tarvel, njson& ryx, njson& ctrl)>& edit)
{
    njson& c = s["controllers"][0];
    c["enclosures"][0]["expander"] = tarvelExpander();
    njson ryx = {{"id", 253},          {"devHandle", "0x0012"}, {"slots", 12},   {"sasAddress", "0x500A0B800000203E"},
                 {"vendor", "KESTAL"}, {"product", "RX40EXP"},  {"revision", "0102"}, {"position", 1},
                 {"expander", ryxExpander()}};
    c["enclosures"].push_back(ryx);
    for (njson& d : c["drives"])
        if (d["id"] == 18 || d["id"] == 19) {
            d["enclosure"] = 253;
            d["slot"] = d["id"].get<int>() - 18;
        }
    if (edit)
        edit(c["enclosures"][0], c["enclosures"][1], c);
}

ExpanderTarget tarvelTarget()
{
    ExpanderTarget t;
    t.enclPersistentId = 252;
    t.sesPersistentId = 252;
    t.enclType = 2;
    t.inExpanderList = true;
    t.sasAddress = kTarvelSas;
    t.numPhys = 28;
    return t;
}

ExpanderTarget ryxTarget()
{
    ExpanderTarget t = tarvelTarget();
    t.enclPersistentId = 253;
    t.sesPersistentId = 253;
    t.sasAddress = kRyxSas;
    t.numPhys = 40;
    return t;
}

using Report = int (ExpanderChip::*)(std::ostream&);

// Runs the reports on the chip after identifying it; results["<i>"] holds
// {status, text} of report i, results["family"] [isTarvel, layout, result].
EmuRun runReports(const ExpanderTarget& target, std::vector<Report> reports,
                  const std::function<void(njson& tarvel, njson& ryx, njson& ctrl)>& edit = nullptr)
{
    return runWithManagers(
        "raid.json", [&](njson& s) { chips(s, edit); },
        [&](Managers& m, njson& out) {
            ExpanderChip chip(*m.drives, target);
            uint8_t isTarvel = 0, layout = 0;
            int supported = chip.isEnclSupported(&isTarvel, &layout);
            out["family"] = {isTarvel, layout, supported};
            for (size_t i = 0; i < reports.size(); ++i) {
                std::ostringstream text;
                int status = (chip.*reports[i])(text);
                out[std::to_string(i)] = {{"status", status}, {"text", text.str()}};
            }
        });
}

TEST(ExpanderChip, Smoke)
{
    EmuRun r = runReports(ryxTarget(), {&ExpanderChip::processFwTrace, &ExpanderChip::processRyxPhyErrorCounters,
                                        &ExpanderChip::processRyxPhyEdfbInfo, &ExpanderChip::processRyxPhyDirectAttachedInfo,
                                        &ExpanderChip::processRyxPhySpeedInfo, &ExpanderChip::processRyxRouteInfo,
                                        &ExpanderChip::processEnclShowFtblCommand, &ExpanderChip::processEnclFirmwareHealthLogs,
                                        &ExpanderChip::processEnclShowCommand, &ExpanderChip::processEnclConfigPages});
    std::cout << r.results["family"] << "\n";
    for (int i = 0; i < 10; ++i)
        std::cout << "=== " << i << " " << r.results[std::to_string(i)]["status"] << "\n" << r.results[std::to_string(i)]["text"].get<std::string>();
    EmuRun t = runReports(tarvelTarget(), {&ExpanderChip::tarvelSGShowFlashTable, &ExpanderChip::processEnclShowCommand});
    std::cout << t.results["family"] << "\n";
    for (int i = 0; i < 2; ++i)
        std::cout << "=== " << i << " " << t.results[std::to_string(i)]["status"] << "\n" << t.results[std::to_string(i)]["text"].get<std::string>();
}

}  // namespace
