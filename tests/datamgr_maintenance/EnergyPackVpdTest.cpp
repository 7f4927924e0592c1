// The energy pack's VPD rows from the two record layouts, the VPD read, and
// the detailed-status view of controllers of OEM id 3 (no edition accepts
// such a controller, so the view is run here, below the command line).
#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>

#include "commands/maintenance/EnergyPackView.h"
#include "datamgr/CtrlDataManager.h"
#include "datamgr/sections/FeatureRows.h"
#include "storagelib/abi/Kv8Structs.h"
#include "tests/datamgr/EmulatorRun.h"

namespace {

using njson = nlohmann::json;

template <typename Record>
struct Vpd {
    uint8_t value[KV8_EPACK_VPD_SIZE] = {};
    uint8_t mask[KV8_EPACK_VPD_SIZE] = {};
    Record& record() { return *reinterpret_cast<Record*>(value); }
    // Marks bytes [offset, offset + n) populated.
    void mark(size_t offset, size_t n) { std::memset(mask + offset, 1, n); }
};

njson supercapRows(Vpd<KV8_EPACK_VPD_SUPERCAP>& v)
{
    json::Object out;
    featurerows::renderSupercapVpd(v.value, v.mask, out);
    return dmtest::printed(out);
}

njson batteryRows(Vpd<KV8_EPACK_VPD_BATTERY>& v)
{
    json::Object out;
    featurerows::renderBatteryVpd(v.value, v.mask, out);
    return dmtest::printed(out);
}

TEST(EnergyPackVpd, DatesOfManufacture)
{
    EXPECT_EQ(featurerows::vpdDateText(0x1A2F), "2013/01/15");
    EXPECT_EQ(featurerows::vpdDateText((80 << 9) | (2 << 5) | 3), "1980/02/03");
    EXPECT_EQ(featurerows::vpdDateText((110 << 9) | (12 << 5) | 31), "0000/12/31");

    // The date counts only when the day bits of its mask are set.
    Vpd<KV8_EPACK_VPD_BATTERY> v;
    v.record().manufactureDate = 0x1A2F;
    v.mask[offsetof(KV8_EPACK_VPD_BATTERY, manufactureDate) + 1] = 0xFF;
    EXPECT_EQ(batteryRows(v), njson::array());
    v.mask[offsetof(KV8_EPACK_VPD_BATTERY, manufactureDate)] = 0x01;
    EXPECT_EQ(batteryRows(v), njson::parse(R"J([["Date of Manufacture","2013/01/15"]])J"));
}

TEST(EnergyPackVpd, SupercapFields)
{
    using C = KV8_EPACK_VPD_SUPERCAP;
    Vpd<C> v;
    std::memcpy(v.record().pcbVersion, "A1", 2);
    v.mark(offsetof(C, pcbVersion), 2);
    v.mark(offsetof(C, packVersion), 2);               // populated, value 0
    v.record().serialNumberBE[0] = 0x00;
    v.record().serialNumberBE[1] = 0x2A;
    v.mark(offsetof(C, serialNumberBE), 2);
    std::memcpy(v.record().manufacturer, "PEL\tTRIX--X", 11);   // no zero byte: cut at 11
    v.mark(offsetof(C, manufacturer), 1);
    std::memcpy(v.record().packAssembly, "03-4\x01", 5);       // shown as the bytes are
    v.mark(offsetof(C, packAssembly), 11);
    v.record().criticalTemperature = -20;
    v.mark(offsetof(C, criticalTemperature), 2);
    v.record().designVoltage = 9600;                     // not populated: no row
    EXPECT_EQ(supercapRows(v), njson::parse(R"J([["Manufacturer","PEL TRIX--X"],["PCB Version number","0xA1"],
        ["Pack Version number","0x0"],["Serial Number","00042"],["Pack Assembly number","03-4\u0001"],
        ["Critical Temperature(C)",-20]])J"));
    v.record().serialNumberBE[0] = 0x30;
    v.record().serialNumberBE[1] = 0x39;
    EXPECT_EQ(supercapRows(v)[3], njson::parse(R"J(["Serial Number","12345"])J"));
}

TEST(EnergyPackVpd, BatteryFields)
{
    using B = KV8_EPACK_VPD_BATTERY;
    Vpd<B> v;
    v.record().packStatConfiguration = 0x00AB;
    v.mark(offsetof(B, packStatConfiguration), 2);
    v.record().transparentLearns = 0;
    v.mark(offsetof(B, transparentLearns), 1);
    v.record().manufacturingDataLength = 0;              // length 0: no row
    v.mark(offsetof(B, manufacturingDataLength), 8);
    EXPECT_EQ(batteryRows(v), njson::parse(R"J([["Pack Stat Configuration","AB"],["Transparent Learns","No"]])J"));
    // A length past the seven data bytes shows those seven only.
    v.record().manufacturingDataLength = 200;
    for (uint8_t i = 0; i < 7; ++i)
        v.record().manufacturingData[i] = static_cast<uint8_t>(0xF0 + i);
    v.record().transparentLearns = 1;
    v.mask[offsetof(B, packStatConfiguration)] = 0;
    v.mask[offsetof(B, packStatConfiguration) + 1] = 0;
    EXPECT_EQ(batteryRows(v), njson::parse(R"J([["Manufacturing Data","F0 F1 F2 F3 F4 F5 F6"],
                                                ["Transparent Learns","Yes"]])J"));
}

TEST(EnergyPackVpd, AFailedReadIsTriedAgain)
{
    dmtest::EmuRun run = dmtest::runWithEmulator(
        "maintenance.json",
        [](njson& s) { s["controllers"][0]["faults"] = {{{"dcmd", "0x07020000"}, {"fwStatus", 8}, {"once", true}}}; },
        [](CtrlDataManager* m, njson& out) {
            json::Object rows;
            rows["stale"] = json::String("x");
            out["first"] = m->getEPackVPDInfo(rows);
            out["firstRows"] = rows.size();
            out["second"] = m->getEPackVPDInfo(rows);
            out["secondRows"] = rows.size();
            out["third"] = m->getEPackVPDInfo(rows);
        });
    EXPECT_EQ(run.results["first"], 8);
    EXPECT_EQ(run.results["firstRows"], 0);
    EXPECT_EQ(run.results["second"], 0);
    EXPECT_EQ(run.results["secondRows"], 13);
    EXPECT_EQ(run.results["third"], 0);
    EXPECT_EQ(dmtest::countDcmd(run, "0x07020000"), 2u);
}

// The shared result the view fills.
struct Result : ResultReporter {
    njson response() { return dmtest::printed(*m_responseObject); }
    njson details() { return dmtest::printed(*m_detailedRows); }
};

TEST(EnergyPackVpd, OemIdThreeShowsTheDetailedStatusOnly)
{
    const auto subType3 = [](njson& s) {
        njson& ep = s["controllers"][0]["energyPack"];
        ep["detailed"]["packSubType"] = 3;
        // Voltage low (a warning only) and replace pack (an error).
        ep["status"]["statusConditions"] = (1 << 2) | (1 << 11);
    };
    dmtest::EmuRun run = dmtest::runWithEmulator("maintenance.json", subType3, [](CtrlDataManager* m, njson& out) {
        Result result;
        result.resetForCommand();
        EnergyPackView view;
        out["rc"] = view.run(m, 3, true);
        out["response"] = result.response();
        out["details"] = result.details();
    });
    EXPECT_EQ(run.results["rc"], 0);
    EXPECT_EQ(run.results["response"], njson::parse(R"J([["Energy Pack Info",[["Status","Replace Pack"]]]])J"));
    EXPECT_EQ(run.results["details"], njson::array());
    // Neither the properties nor the VPD are read, "all" or not.
    EXPECT_EQ(dmtest::countDcmd(run, "0x07040100") + dmtest::countDcmd(run, "0x07020000"), 0u);

    // Another detailed subtype shows nothing; a failed read is a row.
    dmtest::EmuRun other = dmtest::runWithEmulator(
        "maintenance.json",
        [](njson& s) { s["controllers"][0]["faults"] = {{{"dcmd", "0x07010000"}, {"fwStatus", 8}, {"once", true}}}; },
        [](CtrlDataManager* m, njson& out) {
            Result result;
            result.resetForCommand();
            EnergyPackView view;
            out["failed"] = view.run(m, 3, false);
            out["failedDetails"] = result.details();
            result.resetForCommand();
            out["rc"] = view.run(m, 3, false);
            out["response"] = result.response();
        });
    EXPECT_EQ(other.results["failed"], 8);
    EXPECT_EQ(other.results["failedDetails"][0][0], njson::parse(R"J(["Prop","Energy-Pack Status"])J"));
    EXPECT_EQ(other.results["rc"], 0);
    EXPECT_EQ(other.results["response"], njson::array());
}

}  // namespace

// The escrow-key clear (for the security-key command) goes out with the
// controller reference the firmware checks; a controller without escrow
// keys refuses it.
TEST(CtrlEscrowKey, ClearCarriesTheReferenceAndReportsTheRefusal)
{
    dmtest::EmuRun run = dmtest::runWithEmulator(
        "maintenance.json", [](njson& s) { s["controllers"][0]["dynamicInfo"]["escrowKeyCount"] = 2; },
        [](CtrlDataManager* m, njson& out) {
            out["first"] = m->clearEscrowKey();
            out["second"] = m->clearEscrowKey();
        });
    EXPECT_EQ(run.results["first"], 0);
    EXPECT_EQ(run.results["second"], 0x95);
    EXPECT_EQ(dmtest::countDcmd(run, "0x01090700"), 2u);
    EXPECT_EQ(run.state["controllers"][0]["dynamicInfo"]["escrowKeyCount"], 0);
}
