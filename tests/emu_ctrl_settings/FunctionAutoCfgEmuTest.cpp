// Controller-function settings and auto-configuration against the emulated
// firmware, from the facade and the data manager.
#include <gtest/gtest.h>

#include "facade/VantorumFacade.h"
#include "tests/emu_ctrl_settings/EmuCtrlSettingsSupport.h"

using namespace ecs;
using dmtest::countDcmd;
using dmtest::EmuRun;
using dmtest::runWithEmulator;

namespace {

VantorumFacade* fa() { return VantorumFacade::getInstance(); }

// Ids of a map or reference array whose elements start with a 16-bit id at
// `at`.
njson idsOf(const uint8_t* array, size_t at)
{
    njson ids = njson::array();
    for (uint16_t i = 0; i < u16(array + 2); ++i) ids.push_back(u16(array + 8 + i * u16(array + 6) + at));
    return ids;
}

njson pdMap(uint32_t ctrlId, uint8_t function)
{
    fw::HeldAnswer map, refs;
    uint32_t status = fa()->getControllerFuncPDMapInfo(ctrlId, function, &map, &refs);
    njson out = {status};
    if (status == 0) {
        out.push_back(idsOf(map.bytes(), 8));
        out.push_back(u16(refs.bytes() + 2));
    }
    return out;
}

}  // namespace

TEST(EmuFunctions, PropertiesMapsAndProfiles)
{
    EmuRun run = runWithEmulator("raid.json", nullptr, [](CtrlDataManager* m, njson& out) {
        uint32_t id = m->getCtrlId();
        uint8_t cur[56] = {}, pop[56] = {}, mod[56] = {};
        uint8_t *c = cur, *p = pop, *md = mod;
        KV8_DCMD_MBOX box = mbox();
        box.s[1] = 9;   // not sent
        out["get"] = fa()->getControllerFuncProperties(id, &c, &p, &md, box);
        auto r = recordAt<KV8_CTRL_FUNC_PROPERTIES>(cur);
        out["record"] = {r.ref, r.status, std::string(r.name), pop[16], mod[16], mod[20]};
        box.s[0] = 7;
        out["unknown"] = fa()->getControllerFuncProperties(id, &c, &p, &md, box);

        // The supervising function may rename itself and give up IO, not switch off.
        std::strcpy(r.name, "Port A");
        r.status = 1;
        KV8_DCMD_MBOX ref = mbox();
        out["rename"] = fa()->setControllerFuncProperties(id, reinterpret_cast<uint8_t*>(&r), ref);
        r.status = 0;
        out["disable"] = fa()->setControllerFuncProperties(id, reinterpret_cast<uint8_t*>(&r), ref);
        ref.w[0] = 0x50000;   // sequence number 5
        out["staleSeq"] = fa()->setControllerFuncProperties(id, reinterpret_cast<uint8_t*>(&r), ref);
        fw::HeldAnswer list, mask;
        fa()->getControllerFunctionInfo(id, &list, &mask);
        out["listName"] = std::string(reinterpret_cast<const char*>(list.bytes() + 8 + offsetof(KV8_CTRL_FUNC_INFO, name)));
        out["listIo"] = (list.bytes()[8 + offsetof(KV8_CTRL_FUNC_INFO, flags)] & KV8_CTRL_FUNC_IO_CAPABLE) != 0;

        out["pdBefore"] = pdMap(id, 0);
        struct {
            uint8_t header[8];
            KV8_PD_AU_REF refs[2];
        } drop{};
        drop.header[2] = drop.header[4] = 2;
        drop.header[6] = 16;
        drop.refs[0].persistentId = 10;
        drop.refs[1].persistentId = 11;
        KV8_DCMD_MBOX remove = mbox();
        remove.w[1] = 1;
        out["remove"] = fa()->setControllerFuncPDMap(id, reinterpret_cast<uint8_t*>(&drop), remove);
        out["pdAfter"] = pdMap(id, 0);
        drop.refs[1].persistentId = 99;
        out["unknownDrive"] = fa()->setControllerFuncPDMap(id, reinterpret_cast<uint8_t*>(&drop), mbox());

        fw::HeldAnswer ldMap, ldRefs;
        out["ld"] = fa()->getControllerFuncLDMapInfo(id, 0, &ldMap, &ldRefs);
        out["ldIds"] = idsOf(ldMap.bytes(), 8);

        fw::HeldAnswer profiles;
        out["profiles"] = fa()->getControllerFuncProfileInfo(id, &profiles);
        auto first = recordAt<KV8_CTRL_FUNC_PROFILE>(profiles.bytes() + 8);
        out["profile"] = {u16(profiles.bytes() + 2), first.header.availableSizeInBytes, first.flags, first.profileId};
        out["select"] = {fa()->setControllerFuncProfileInfo(id, 0, 0), fa()->setControllerFuncProfileInfo(id, 5, 0)};
    });
    const njson& o = run.results;
    EXPECT_EQ(o["get"], 0);
    std::string product = run.state["controllers"][0]["identity"]["product"];
    EXPECT_EQ(o["record"], njson({0, 3, product, 3, 2, 1}));
    EXPECT_EQ(o["unknown"], 0x07);
    EXPECT_EQ(o["rename"], 0);
    EXPECT_EQ(o["disable"], 0x0A);
    EXPECT_EQ(o["staleSeq"], 0x09);
    EXPECT_EQ(o["listName"], "Port A");
    EXPECT_EQ(o["listIo"], false);
    EXPECT_EQ(o["pdBefore"], njson({0, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, 10}));
    EXPECT_EQ(o["remove"], 0);
    EXPECT_EQ(o["pdAfter"], njson({0, {12, 13, 14, 15, 16, 17, 18, 19}, 10}));
    EXPECT_EQ(o["unknownDrive"], 0x08);
    EXPECT_EQ(o["ld"], 0);
    EXPECT_EQ(o["ldIds"], njson({0, 1, 2}));
    EXPECT_EQ(o["profiles"], 0);
    EXPECT_EQ(o["profile"], njson({1, 64, 5, 0}));
    EXPECT_EQ(o["select"], njson({0, 0x0A}));
    const njson& f = run.state["controllers"][0]["functions"][0];
    EXPECT_EQ(f["name"], "Port A");
    EXPECT_EQ(f["pdMap"], njson({12, 13, 14, 15, 16, 17, 18, 19}));
}

namespace {

void withAutoConfig(njson& s) { s["controllers"][0]["autoConfig"] = njson::object(); }

}  // namespace

TEST(EmuAutoConfig, ReadSetDefaultsAndImmediate)
{
    EmuRun run = runWithEmulator("raid.json", withAutoConfig, [](CtrlDataManager* m, njson& out) {
        uint32_t id = m->getCtrlId();
        KV8_AUTO_CFG_INFO cur{}, pop{}, mod{}, fourth{};
        fw::HeldAnswer options, immediate;
        auto read = [&] {
            return fa()->getAutoConfigurationInfo(id, reinterpret_cast<uint8_t*>(&cur), reinterpret_cast<uint8_t*>(&pop),
                                                  reinterpret_cast<uint8_t*>(&mod), &options, &immediate,
                                                  reinterpret_cast<uint8_t*>(&fourth));
        };
        out["read"] = read();
        out["current"] = {cur.primaryAutoCfgOption, cur.secondaryAutoCfgOption, pop.primaryAutoCfgOption,
                          mod.primaryAutoCfgOption, mod.secondaryAutoCfgOption};
        cur.primaryAutoCfgOption = 3;
        out["setJbod"] = fa()->setAutoConfigurationInfo(id, 0, 0, reinterpret_cast<uint8_t*>(&cur), nullptr, nullptr, 0);
        read();
        out["afterSet"] = cur.primaryAutoCfgOption;
        cur.primaryAutoCfgOption = 4;
        out["setR0"] = fa()->setAutoConfigurationInfo(id, 0, 0, reinterpret_cast<uint8_t*>(&cur), nullptr, nullptr, 0);
        out["factory"] = fa()->setAutoConfigurationInfo(id, 2, 0, reinterpret_cast<uint8_t*>(&cur), nullptr, nullptr, 0);
        read();
        out["afterFactory"] = cur.primaryAutoCfgOption;

        // Immediate JBOD for drive 16 (unconfigured good), then drive 10 (online).
        cur.primaryAutoCfgOption = 3;
        std::vector<uint8_t> map(4 * (1024 / 32 + 1), 0), result(map.size(), 0);
        map[0] = 0;
        map[1] = 4;   // 1024 bits
        map[4 + 2] = 0x01;   // drive 16
        uint8_t* res = result.data();
        out["immediate"] = fa()->setAutoConfigurationInfo(id, 0, 1, reinterpret_cast<uint8_t*>(&cur), map.data(), &res,
                                                          static_cast<uint32_t>(map.size()));
        out["resultBit"] = result[4 + 2];
        map[4 + 2] = 0;
        map[4 + 1] = 0x04;   // drive 10
        out["immediateOnline"] = fa()->setAutoConfigurationInfo(id, 0, 1, reinterpret_cast<uint8_t*>(&cur), map.data(),
                                                                &res, static_cast<uint32_t>(map.size()));
    });
    const njson& o = run.results;
    EXPECT_EQ(o["read"], 0);
    EXPECT_EQ(o["current"], njson({1, 0, 1, 3, 1}));
    EXPECT_EQ(o["setJbod"], 0);
    EXPECT_EQ(o["afterSet"], 3);
    EXPECT_EQ(o["setR0"], 0x0A);
    EXPECT_EQ(o["factory"], 0);
    EXPECT_EQ(o["afterFactory"], 1);
    EXPECT_EQ(o["immediate"], 0);
    EXPECT_EQ(o["resultBit"], 1);
    EXPECT_EQ(o["immediateOnline"], 0x0A);
    EXPECT_EQ(run.state["controllers"][0]["drives"][6]["state"], "JBOD");   // drive 16
    EXPECT_EQ(run.state["controllers"][0]["drives"][0]["state"], "Onln");
}

// The data manager's auto-configuration show and set succeed end to end.
TEST(EmuAutoConfig, DataManagerShowsAndSets)
{
    EmuRun run = runWithEmulator("raid.json", withAutoConfig, [](CtrlDataManager* m, njson& out) {
        bool notModifiable = true;
        uint32_t option = 3;
        out["settable"] = m->isUsrAutoCfgSupp(&option, true, false, notModifiable);
        uint8_t setting[24] = {};
        setting[12] = 3;
        uint8_t* result = nullptr;
        out["set"] = m->setAutoConfigInfo(false, false, false, setting, nullptr, &result);
        delete[] result;
        out["show"] = m->getAutoConfigInfo();
    });
    EXPECT_EQ(run.results["settable"], true);
    EXPECT_EQ(run.results["set"], 0);
    EXPECT_EQ(run.results["show"], 0);
    EXPECT_EQ(run.state["controllers"][0]["autoConfig"]["primary"], 3);
    EXPECT_EQ(countDcmd(run, "0x04080200"), 1u);
}
