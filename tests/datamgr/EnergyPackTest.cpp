// The energy-pack group: status rows and condition texts from records, and
// the status, detailed status and property rows of an emulated pack, each
// record group read once.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "datamgr/CtrlDataManager.h"
#include "datamgr/sections/FeatureRows.h"
#include "tests/datamgr/EmulatorRun.h"

using namespace dmtest;
using njson = nlohmann::json;
namespace ep = featurerows::epack;

namespace {

// One input record with the rows it must give. The numbers go into the record through kv8Store, so
// a case can hold raw values no real pack would report.
struct StatusCase {
    const char* name;
    uint64_t type, subType, voltage, temperature, conditions, errors, warnings;
    // An array of [label, value] pairs, so the comparison covers the order of the rows as well as
    // their contents.
    njson rows;
};

}  // namespace

// Checks the renderer on hand-built records, without an emulated controller, so the raw field
// values are fully under the test's control.
TEST(EnergyPackRows, StatusObjectFromTheStatusRecord)
{
    // The numbers after each name are type, subtype, voltage, temperature, conditions, error mask
    // and warning mask. The status comes from the conditions ANDed with each mask. In the third
    // case condition 0x4 is in both masks and the error wins; in the last, 0x10 meets neither 0x1
    // nor 0x2 and the pack stays Optimal.
    const StatusCase cases[] = {
        {"battery, all readings", 2, 1, 3900, 25, 0, 0, 0,
         njson::parse(R"J([["Type","Battery"],["SubType","NelvarA"],["Voltage(mV)",3900],["Temperature(C)",25],
                         ["Status","Optimal"]])J")},
        // 255 means "not available" for voltage and temperature; values
        // outside the tables give no row; a sub-zero temperature stays signed.
        {"unknown kinds, no voltage, below zero", 7, 9, 255, 0xFFFE, 0x4, 0, 0x4,
         njson::parse(R"J([["Temperature(C)",-2],["Status","Need attention"]])J")},
        {"0xFFFF volts, no temperature, error wins", 0, 2, 0xFFFF, 255, 0x4, 0x4, 0x4,
         njson::parse(R"J([["Type","Unknown"],["SubType","NelvarB"],["Voltage(mV)",65535],["Status","Critical"]])J")},
        {"conditions neither mask covers", 1, 0, 5000, 30, 0x10, 0x1, 0x2,
         njson::parse(R"J([["Type","Supercap"],["SubType","None"],["Voltage(mV)",5000],["Temperature(C)",30],
                         ["Status","Optimal"]])J")},
    };
    for (const StatusCase& c : cases) {
        // Zeroed anew for each case, so bytes the case doesn't store are 0 and nothing carries
        // over from the previous one.
        uint8_t status[KV8_EPACK_STATUS_SIZE] = {};
        kv8Store(status, ep::packType, c.type);
        kv8Store(status, ep::packSubType, c.subType);
        kv8Store(status, ep::voltage, c.voltage);
        // The raw 16-bit pattern is stored: 0xFFFE must come back as 65534 - 65536 = -2.
        kv8Store(status, ep::temperature, c.temperature);
        kv8Store(status, ep::conditions, c.conditions);
        kv8Store(status, ep::errorMask, c.errors);
        kv8Store(status, ep::warningMask, c.warnings);
        json::Object row;
        featurerows::renderEPackStatus(status, row);
        EXPECT_EQ(printed(row), c.rows) << c.name;
    }
}

// The texts follow bit order and are joined by a comma without a space. Bits 2 and 11 together
// give "Voltage Low,Replace Pack", and no known bit at all gives "Optimal".
TEST(EnergyPackRows, ConditionTexts)
{
    EXPECT_EQ(CtrlDataManager::getEPackStatusText(0), "Optimal");
    EXPECT_EQ(CtrlDataManager::getEPackStatusText((1u << 2) | (1u << 11)), "Voltage Low,Replace Pack");
    EXPECT_EQ(CtrlDataManager::getEPackStatusText(1u << 0), "Cannot support cache offload.");
    EXPECT_EQ(CtrlDataManager::getEPackStatusText(1u << 18), "Cable to energy-pack should be replaced");
    // Bits above 18 have no text.
    EXPECT_EQ(CtrlDataManager::getEPackStatusText(0xFFF80000u), "Optimal");
}

namespace {

// A battery with warnings (bits 2 and 11), a partly populated detailed
// status, and learn times on both sides of the 1970 threshold.
void battery(njson& state)
{
    // 2052 is 4 + 2048, bits 2 and 11. The next learn time is 10950 days in milliseconds, 30 years
    // of 365 days; with seven leap days in between, that is 1999/12/25. The last learn time is one
    // millisecond less and must fall on the other side of the threshold.
    state["controllers"][0]["energyPack"] = njson::parse(R"J({
        "status": {"packType": 2, "packSubType": 3, "learnCapabilities": 2, "voltage": 4010, "temperature": 31,
                   "statusConditions": 2052, "errorMask": 0, "warningMask": 2052},
        "detailed": {"chargerStatus": 2, "chargePercent": 87, "remainingCapacity": 900, "fullCapacity": 1000,
                     "currentMa": -120},
        "detailedUnpopulated": ["timeToFullMinutes", "chargeCycleCount", "marginOfErrorPercent",
                                "remainingCapacityAlarm", "remainingTimeAlarm"],
        "properties": {"bbuMode": 4, "autoLearnMode": 1, "learnDelayHours": 12, "executionFrequency": 600,
                       "nextLearnTimeMs": 946080000000, "lastLearnTimeMs": 946079999999}
    })J");
}

// Counts the requests of one opcode, which is how the tests tell a cached record from one read
// again.
size_t count(const EmuRun& run, const std::string& opcode) { return countDcmd(run, opcode); }

}  // namespace

// Two passes run on one manager, so the second must be answered from the records the first one
// read.
TEST(EnergyPackEmulated, BatteryRowsReadOncePerRun)
{
    EmuRun run = runWithEmulator("raid.json", battery, [](CtrlDataManager* m, njson& out) {
        // Statuses are appended and so kept for both passes, while the rows are overwritten: the
        // rows compared below are those of the second, cached pass.
        for (int pass = 0; pass < 2; ++pass) {
            // New row objects in each pass, since the getters add to the object they are given.
            json::Object status, detailed, props;
            out["status"].push_back(m->getEnergyPackStatusInfo(status));
            out["detailed"].push_back(m->getEPackDetailedStatus(detailed));
            out["props"].push_back(m->getEPackPropInfo(props));
            out["statusRows"] = printed(status);
            out["detailedRows"] = printed(detailed);
            out["propRows"] = printed(props);
        }
    });
    const njson& r = run.results;
    EXPECT_EQ(r["status"], njson({0, 0}));
    EXPECT_EQ(r["props"], njson({0, 0}));
    // 0x07010000 carries the status record and 0x07040100 the properties. Two passes over three
    // getters still send one request of each.
    EXPECT_EQ(count(run, "0x07010000"), 1u);
    EXPECT_EQ(count(run, "0x07040100"), 1u);

    // The value of "Energy Pack Info" is a list holding one object here, hence one more bracket
    // level than in the detailed rows below.
    EXPECT_EQ(r["statusRows"], njson::parse(R"J([["Energy Pack Info",[[["Type","Battery"],
        ["Voltage(mV)",4010],["Temperature(C)",31],["Status","Need attention"]]]]])J"))
        << "a subtype outside the table gives no SubType row";
    // Warnings only: the detailed status says Optimal (it looks at errors).
    EXPECT_EQ(r["detailedRows"], njson::parse(R"J([["Energy Pack Info",[["Status","Optimal"]]]])J"));
    // The reason names the warning bits because no error bit is set. Capabilities value 2 turns on
    // the scheduled learn alone, and the fields listed as unpopulated in the state give no row.
    EXPECT_EQ(r["propRows"], njson::parse(R"J([
        ["Status",[["Reason","Voltage Low,Replace Pack"],["Charger Status","Charging"],["Charge(%)",87],
                   ["Remaining Capacity(mAh)",900],["Full Capacity(mAh)",1000],["Current(mA)",-120]]],
        ["Capabilities",[["Manual Learn","Unsupported"],["Schedule Learn","Yes"]]],
        ["Properties",[["BBU Mode",4],["Auto Learn Mode","Disabled"],["Learn Delay(Hours)",12],
                       ["Execution Frequency(Seconds)",600],
                       ["Next Learn Time(LocalTime yyyy/mm/dd hh:mm:sec)","1999/12/25 00:00:00"],
                       ["Last Learn Time(Milliseconds after boot)","0xdc46c327ff"]]]])J"));
}

// Covers the branches the battery doesn't reach: another pack type, an error condition and a
// detailed subtype without rows.
TEST(EnergyPackEmulated, SupercapAndErrorsAndDetailedSubtypes)
{
    EmuRun run = runWithEmulator(
        "raid.json",
        [](njson& state) {
            // 2048 is bit 11, set in both masks. Capabilities value 1 is the mirror of the
            // battery's 2: manual learn yes, scheduled learn unsupported.
            state["controllers"][0]["energyPack"] = njson::parse(R"J({
                "status": {"packType": 1, "packSubType": 1, "learnCapabilities": 1, "voltage": 9000,
                           "temperature": 40, "statusConditions": 2048, "errorMask": 2048, "warningMask": 2048},
                "detailed": {"packSubType": 1}})J");
        },
        [](CtrlDataManager* m, njson& out) {
            json::Object props, detailed;
            out["props"] = m->getEPackPropInfo(props);
            out["propRows"] = printed(props);
            out["detailed"] = m->getEPackDetailedStatus(detailed);
            out["detailedRows"] = printed(detailed);
        });
    // A supercap: the error reason, capabilities, never "Properties".
    EXPECT_EQ(run.results["propRows"], njson::parse(R"J([["Status",[["Reason","Replace Pack"]]],
        ["Capabilities",[["Manual Learn","Yes"],["Schedule Learn","Unsupported"]]]])J"));
    // Detailed subtype 1: nothing.
    EXPECT_EQ(run.results["detailed"], 0);
    // Success with no rows: the subtype is no error, it just has nothing to show.
    EXPECT_EQ(run.results["detailedRows"], njson::array());
}

// The detailed status looks at the error mask, so the same getter that said Optimal for a battery
// with warnings must name conditions here.
TEST(EnergyPackEmulated, DetailedStatusOfSubtypeThreeNamesTheErrors)
{
    EmuRun run = runWithEmulator(
        "raid.json",
        [](njson& state) {
            // 6 is bits 1 and 2, both in the error mask, which gives "Missing,Voltage Low" in bit
            // order.
            state["controllers"][0]["energyPack"] = njson::parse(R"J({
                "status": {"packType": 2, "statusConditions": 6, "errorMask": 6, "warningMask": 0},
                "detailed": {"packSubType": 3}})J");
        },
        [](CtrlDataManager* m, njson& out) {
            json::Object detailed;
            m->getEPackDetailedStatus(detailed);
            out["rows"] = printed(detailed);
        });
    EXPECT_EQ(run.results["rows"], njson::parse(R"J([["Energy Pack Info",[["Status","Missing,Voltage Low"]]]])J"));
}

// A failed read must leave the cache empty, or the next call would show rows from a record that
// never arrived.
TEST(EnergyPackEmulated, FailedReadsAreNotCachedAndAddNothing)
{
    EmuRun run = runWithEmulator(
        "raid.json",
        [](njson& state) {
            battery(state);
            // Each fault is used up by one request, so the first read of either record fails and
            // the next one succeeds.
            state["controllers"][0]["faults"] =
                njson::array({{{"dcmd", "0x07040100"}, {"fwStatus", 3}, {"once", true}},
                             {{"dcmd", "0x07010000"}, {"fwStatus", 8}, {"once", true}}});
        },
        [](CtrlDataManager* m, njson& out) {
            json::Object a, b, c;
            // The order matters: this call uses up the fault of the status record, so the property
            // calls after it can read that record.
            out["statusFails"] = m->getEnergyPackStatusInfo(a);
            out["propsFail"] = m->getEPackPropInfo(b);
            // Sums both objects, so a row left behind by either failed call shows up.
            out["failedRows"] = a.size() + b.size();
            out["again"] = m->getEPackPropInfo(c);
            out["againRows"] = c.size();
        });
    EXPECT_EQ(run.results["statusFails"], 8);
    EXPECT_EQ(run.results["propsFail"], 3);
    EXPECT_EQ(run.results["failedRows"], 0);
    EXPECT_EQ(run.results["again"], 0);
    // The three groups are Status, Capabilities and Properties, as in the battery test.
    EXPECT_EQ(run.results["againRows"], 3);
    // One failed and one good read of each record. A third would mean the good one was not kept.
    EXPECT_EQ(count(run, "0x07010000"), 2u);
    EXPECT_EQ(count(run, "0x07040100"), 2u);
}
