// Energy pack commands answered by the emulated firmware.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/emu_ctrl_features/FeatureRun.h"

namespace {

using feat::json;

// Seeds the pack that the tests below compare against number by number, so a changed value here
// also has to change in their expectations. statusConditions 2052 is 2048 + 4, the two bits that
// errorMask and warningMask select. Bit 128 is clear, which lets the learn test see it appear.
void battery(json& c)
{
    // The assignment replaces the fixture's whole energyPack section. "detailed" gives no pack
    // type, so the type and subtype expected in the detailed record can only come from "status".
    c["energyPack"] = json::parse(R"({
      "status": {"packType": 2, "packSubType": 1, "learnCapabilities": 3, "voltage": 4100,
                 "temperature": -2, "statusConditions": 2052, "errorMask": 2048, "warningMask": 4},
      "detailed": {"chargerStatus": 2, "chargePercent": 80, "currentMa": -150},
      "detailedUnpopulated": ["remainingTimeAlarm"],
      "vpd": {"manufacturer": "ACMEPACK", "serialNumber": 1234, "manufactureDate": 10305, "chemistry": "LION"},
      "properties": {"bbuMode": 3, "autoLearnMode": 0, "learnDelayHours": 5, "nextLearnTimeMs": 946080000000}
    })");
}

// One record for each copy the facade fills in a single call: p[0] holds values, while p[1] and
// p[2] hold flags for the same fields.
struct Records {
    KV8_EPACK_PROPERTIES p[3];
};

// Returns the facade's code and one row of four fields per copy, in the order of Records::p. The
// raw records stay in r for callers that patch or inspect single bytes.
json readProps(uint32_t id, Records& r)
{
    // Callers pass an uninitialised Records, so it is cleared here; otherwise stack leftovers
    // could pass for an answer.
    std::memset(&r, 0, sizeof r);
    // The facade takes the address of a pointer for each copy, hence an array of pointer variables
    // rather than plain casts in the call.
    uint8_t* b[3] = {reinterpret_cast<uint8_t*>(&r.p[0]), reinterpret_cast<uint8_t*>(&r.p[1]),
                     reinterpret_cast<uint8_t*>(&r.p[2])};
    uint32_t rc = VantorumFacade::getInstance()->getEnergyPackProperties(id, &b[0], &b[1], &b[2]);
    json out = {{"rc", rc}};
    for (const auto& p : r.p)
        out["copies"].push_back({p.bbuMode, p.autoLearnMode, p.learnDelayHours, p.nextLearnTimeMs});
    return out;
}

TEST(EmuEnergyPack, ReadsStatusVpdAndProperties)
{
    auto run = feat::run(battery, [](uint32_t id, json& out) {
        VantorumFacade* f = VantorumFacade::getInstance();
        KV8_EPACK_STATUS st{};
        KV8_EPACK_DETAILED_STATUS d[2] = {};
        uint8_t* s = reinterpret_cast<uint8_t*>(&st);
        uint8_t* dv = reinterpret_cast<uint8_t*>(&d[0]);
        uint8_t* dm = reinterpret_cast<uint8_t*>(&d[1]);
        out["status"] = f->getEnergyPackStatus(id, &s, &dv, &dm);
        // The cast reads the temperature as a signed 16-bit number, so the seeded -2 is reported
        // as -2.
        out["st"] = {st.header.info, st.packType, st.learnCapabilities, st.voltage, static_cast<int16_t>(st.temperature),
                     st.statusConditions, st.errorMask, st.warningMask};
        out["detailed"] = {d[0].packType, d[0].packSubType, d[0].chargerStatus, d[0].chargePercent, d[0].currentMa};
        out["detailedMask"] = {d[1].chargePercent, d[1].currentMa, d[1].remainingTimeAlarm};

        KV8_EPACK_VPD v[2] = {};
        uint8_t* vv = reinterpret_cast<uint8_t*>(&v[0]);
        uint8_t* vm = reinterpret_cast<uint8_t*>(&v[1]);
        out["vpd"] = f->getEnergyPackVPDInfo(id, &vv, &vm);
        // Explicit lengths are passed because "ACMEPACK" and "LION" are compared as exactly 8 and
        // 4 characters, without looking for a terminator.
        out["vpdValues"] = {std::string(v[0].battery.manufacturer, 8), v[0].battery.serialNumber,
                            v[0].battery.manufactureDate, std::string(v[0].battery.chemistry, 4)};
        // Byte 9 lies beyond the 8-character name, so this checks that the mask covers the field
        // and not just the text in it.
        out["vpdMask"] = {v[1].battery.manufacturer[0], v[1].battery.manufacturer[9], v[1].battery.serialNumber};
        Records r;
        out["props"] = readProps(id, r);
    });
    const json& r = run.results;
    EXPECT_EQ(r["status"], 0);
    EXPECT_EQ(r["st"], json::parse("[57,2,3,4100,-2,2052,2048,4]"));
    // The detailed record repeats type and subtype; its mask leaves out what
    // the state says is not populated.
    EXPECT_EQ(r["detailed"], json::parse("[2,1,2,80,-150]"));
    EXPECT_EQ(r["detailedMask"], json::parse("[1,1,0]"));
    EXPECT_EQ(r["vpd"], 0);
    EXPECT_EQ(r["vpdValues"], json::parse(R"(["ACMEPACK",1234,10305,"LION"])"));
    EXPECT_EQ(r["vpdMask"], json::parse("[1,1,1]"));
    // Current, populated, modifiable: BBU mode and the last learn time are
    // the firmware's.
    EXPECT_EQ(r["props"]["copies"], json::parse("[[3,0,5,946080000000],[1,1,1,1],[0,1,1,1]]"));
}

// Each case runs on its own fixture copy: read the properties, change one byte, send the record,
// read again. A refused change must leave the seeded value, such as 3 for bbuMode.
TEST(EmuEnergyPack, PropertyChangesAndLearnCycle)
{
    struct Case {
        const char* name;
        size_t offset;
        uint8_t value;
        int fw;
        // On a refusal this is the byte position of the rejected field in the record: 10 for
        // bbuMode, 11 for autoLearnMode.
        uint32_t ext0;
        int after;  // the field on the next read
    };
    const std::vector<Case> cases = {
        {"auto learn mode", offsetof(KV8_EPACK_PROPERTIES, autoLearnMode), 1, 0, 0, 1},
        {"learn delay", offsetof(KV8_EPACK_PROPERTIES, learnDelayHours), 9, 0, 0, 9},
        {"bbu mode is read-only", offsetof(KV8_EPACK_PROPERTIES, bbuMode), 4, 0x0A, 10, 3},
        {"auto learn mode above 2", offsetof(KV8_EPACK_PROPERTIES, autoLearnMode), 3, 0x0A, 11, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto run = feat::run(battery, [&](uint32_t id, json& out) {
            Records r;
            readProps(id, r);
            // Starting from the current values keeps the other fields unchanged, so the answer
            // depends on the patched byte alone.
            KV8_EPACK_PROPERTIES sent = r.p[0];
            reinterpret_cast<uint8_t*>(&sent)[k.offset] = k.value;
            out["set"] = feat::toJson(feat::send(id, KV8_DCMD_EPACK_PROP_SET, [&](FacadeCmd& c) { c.record(&sent, sizeof sent); }));
            Records again;
            readProps(id, again);
            out["after"] = reinterpret_cast<uint8_t*>(&again.p[0])[k.offset];
        });
        EXPECT_EQ(run.results["set"]["fw"], k.fw);
        EXPECT_EQ(run.results["set"]["ext0"], k.ext0);
        EXPECT_EQ(run.results["after"], k.after);
    }

    // Both starts share one run because the running cycle is part of that emulator's state; a
    // fresh run would accept the second start.
    auto run = feat::run(battery, [](uint32_t id, json& out) {
        KV8_DCMD_MBOX mbox{};
        out["first"] = VantorumFacade::getInstance()->startEPackLearn(id, mbox);
        out["second"] = feat::toJson(feat::send(id, KV8_DCMD_EPACK_LEARN_START, [&](FacadeCmd& c) {
            // The reference is read here, after the first start, so it is current when the second
            // command goes out and the refusal is about the running cycle.
            c.frame.mbox.w[0] = feat::ctrlRef(id);
        }));
    });
    EXPECT_EQ(run.results["first"], 0);
    // A learn cycle shows in the conditions; a second one is refused while it runs.
    EXPECT_EQ(feat::ctrl(run.state)["energyPack"]["status"]["statusConditions"], 2052 | 128);
    EXPECT_EQ(run.results["second"]["fw"], 2);
    EXPECT_EQ(run.results["second"]["ext0"], 26);
}

// The pack is present but cannot start a learn cycle in the first run, and is gone altogether in
// the second.
TEST(EmuEnergyPack, RefusedWithoutPackOrManualLearn)
{
    auto run = feat::run(
        [](json& c) {
            battery(c);
            // Going from 3 to 2 clears the lowest capability bit and leaves the other set; that
            // alone turns the start into status 0x0D.
            c["energyPack"]["status"]["learnCapabilities"] = 2;
        },
        [](uint32_t id, json& out) {
            KV8_DCMD_MBOX mbox{};
            out["learn"] = VantorumFacade::getInstance()->startEPackLearn(id, mbox);
        });
    EXPECT_NE(run.results["learn"], 0);
    // Comparing the whole list also proves that the command was issued once, with no retry after
    // the refusal.
    EXPECT_EQ(feat::fwStatuses(run, "0x07030000"), std::vector<int>{0x0D});

    auto none = feat::run([](json& c) { c.erase("energyPack"); }, [](uint32_t id, json& out) {
        KV8_EPACK_STATUS st{};
        KV8_EPACK_DETAILED_STATUS d[2] = {};
        uint8_t* s = reinterpret_cast<uint8_t*>(&st);
        uint8_t* dv = reinterpret_cast<uint8_t*>(&d[0]);
        uint8_t* dm = reinterpret_cast<uint8_t*>(&d[1]);
        out["status"] = VantorumFacade::getInstance()->getEnergyPackStatus(id, &s, &dv, &dm);
    });
    EXPECT_NE(none.results["status"], 0);
    EXPECT_EQ(feat::fwStatuses(none, "0x07010000"), std::vector<int>{8});
}

}  // namespace
