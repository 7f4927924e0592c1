// SAS PHY and PCIe lane commands answered by the emulated firmware.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/emu_ctrl_features/FeatureRun.h"

namespace {

using feat::json;

// 40 SAS PHYs (more than the first 1024 bytes hold) and four lanes in two
// links.
void links(json& c)
{
    // The PHYs start out identical; PHY 2 then gets an attached device and PHY 3 is disabled, so
    // each flag can be checked on its own.
    json phys = json::array();
    for (int i = 0; i < 40; ++i)
        phys.push_back({{"negotiatedLinkSpeed", 4}, {"minLinkSpeed", 1}, {"maxLinkSpeed", 4}});
    phys[2]["portNumber"] = 1;
    phys[2]["attachedSasAddress"] = "0x5000000000000001";
    phys[2]["attachedDeviceInfo"] = 0x81;
    phys[3]["disabled"] = true;
    c["sasPhys"] = phys;
    // Lanes 0 and 1 form link 0, lanes 2 and 3 form link 1. A change to link 1 must therefore
    // reach two lanes, one of them disabled, and leave lane 0 alone. None has a maxLaneSpeed yet,
    // so finding that key later proves a write.
    c["pcieLanes"] = json::parse(R"([
      {"phy": 0, "linkNumber": 0, "negotiatedLaneSpeed": 16, "attachedWwid": 7, "attachedDeviceType": 1},
      {"phy": 1, "linkNumber": 0, "negotiatedLaneSpeed": 16},
      {"phy": 2, "linkNumber": 1, "negotiatedLaneSpeed": 8, "clockMode": 2},
      {"phy": 3, "linkNumber": 1, "disabled": true}])");
}

// Turns each list element into a byte array, because the list exists in the child and only JSON
// gets back to the test, which copies the bytes into the struct again.
template <typename T>
json entries(const fw::HeldAnswer& list)
{
    json out = json::array();
    const fw::ReplyArrayView view(list, sizeof(T));
    for (size_t i = 0; i < view.count(); ++i) {
        T e;
        // Copied rather than cast, so the element's address need not be aligned for T.
        std::memcpy(&e, view.at(i), sizeof e);
        out.push_back(feat::bytes(reinterpret_cast<uint8_t*>(&e), sizeof e));
    }
    return out;
}

// Both lists are read in one run; the assertions then pick the entries whose seeds differ from
// their neighbours.
TEST(EmuPhyLane, ConnectionLists)
{
    auto run = feat::run(links, [](uint32_t id, json& out) {
        VantorumFacade* f = VantorumFacade::getInstance();
        fw::HeldAnswer sas, pcie;
        out["sas"] = f->getSASPhyConnectionsInfo(id, &sas);
        out["sasEntries"] = entries<KV8_SAS_PHY_CONNECTION>(sas);
        out["pcie"] = f->getPCIeLaneConnectionsInfo(id, &pcie);
        out["pcieEntries"] = entries<KV8_PCIE_LANE_CONNECTION>(pcie);
    });
    const json& r = run.results;
    ASSERT_EQ(r["sas"], 0);
    // The full list takes 1288 bytes against the 1024 of the first try.
    EXPECT_EQ(dmtest::countDcmd(run, "0x08010000"), 2u);  // 40 × 32 + 8 needs a second issue
    ASSERT_EQ(r["sasEntries"].size(), 40u);
    std::vector<uint8_t> phy2 = r["sasEntries"][2];
    KV8_SAS_PHY_CONNECTION p;
    std::memcpy(&p, phy2.data(), sizeof p);
    EXPECT_EQ(p.phy, 2);
    EXPECT_EQ(p.flags, KV8_PHY_FLAG_PORT_VALID);
    EXPECT_EQ(p.portNumber, 1);
    EXPECT_EQ(p.attachedSasAddress, 0x5000000000000001ull);
    EXPECT_EQ(p.attachedDeviceInfo, 0x81);
    // 7 is 1 | 2 | 4, the speed codes from the seeded minimum 1 up to the maximum 4.
    EXPECT_EQ(p.supportedLinkSpeeds, 7);
    std::vector<uint8_t> phy3 = r["sasEntries"][3];
    // Reads the flags straight from byte 6 of the raw entry, so this index has to follow the
    // struct's layout.
    EXPECT_EQ(phy3[6], KV8_PHY_FLAG_DISABLED);

    ASSERT_EQ(r["pcie"], 0);
    ASSERT_EQ(r["pcieEntries"].size(), 4u);
    std::vector<uint8_t> lane0 = r["pcieEntries"][0], lane2 = r["pcieEntries"][2];
    KV8_PCIE_LANE_CONNECTION l0, l2;
    std::memcpy(&l0, lane0.data(), sizeof l0);
    std::memcpy(&l2, lane2.data(), sizeof l2);
    EXPECT_EQ(l0.attachedWwid, 7u);
    EXPECT_EQ(l0.attachedDeviceType, 1);
    // The clock mode sits above bit 0. Lane 0 has no clockMode in the seed and still reports 1,
    // while lane 2 reports its seeded 2 as 2 << 1 = 4.
    EXPECT_EQ(l0.flags, 1 << 1);  // common clock
    EXPECT_EQ(l2.linkNumber, 1);
    EXPECT_EQ(l2.flags, 2 << 1);
}

// One speed request element: number, then the speed codes.
std::vector<uint8_t> speedRequest(uint8_t number, uint8_t a, uint8_t b)
{
    // An 8-byte list header followed by one 8-byte element. Bytes 2 and 4 carry the element count
    // and byte 6 the element size, so number, a and b land at offsets 8, 9 and 10, the positions
    // that refusals report in ext0.
    std::vector<uint8_t> r(16, 0);
    r[2] = r[4] = 1;
    r[6] = 8;
    r[8] = number;
    r[9] = a;
    r[10] = b;
    return r;
}

// Applies one speed request per run and checks the saved state, not just the answer: accepted
// requests must change the addressed PHY or link and no neighbour checked here, refused ones
// nothing.
TEST(EmuPhyLane, SpeedChanges)
{
    struct Case {
        const char* name;
        uint32_t opcode;
        // For SAS, number is a PHY and a and b are the minimum and maximum code. For PCIe, number
        // is a link, a is the maximum and b stays 0.
        uint8_t number, a, b;
        int fw;
        uint32_t ext0;
    };
    // PHYs are numbered 0 to 39, so 40 is the first unknown one. With 4 and 1 both codes are valid
    // by themselves, and the blame falls on the maximum at offset 10.
    const std::vector<Case> cases = {
        {"sas phy 2 to 12G", KV8_DCMD_SAS_PHY_SPEED_SET, 2, 1, 2, 0, 0},
        {"sas unknown phy", KV8_DCMD_SAS_PHY_SPEED_SET, 40, 1, 2, 0x0A, 8},
        {"sas code 3", KV8_DCMD_SAS_PHY_SPEED_SET, 2, 3, 4, 0x0A, 9},
        {"sas minimum above maximum", KV8_DCMD_SAS_PHY_SPEED_SET, 2, 4, 1, 0x0A, 10},
        {"pcie link 1 to 8GT", KV8_DCMD_PCIE_LANE_SPEED_SET, 1, 4, 0, 0, 0},
        {"pcie unknown link", KV8_DCMD_PCIE_LANE_SPEED_SET, 5, 4, 0, 0x0A, 8},
        {"pcie code 32", KV8_DCMD_PCIE_LANE_SPEED_SET, 0, 32, 0, 0x0A, 9},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto run = feat::run(links, [&](uint32_t id, json& out) {
            std::vector<uint8_t> req = speedRequest(k.number, k.a, k.b);
            VantorumFacade* f = VantorumFacade::getInstance();
            KV8_DCMD_MBOX mbox{};
            out["rc"] = k.opcode == KV8_DCMD_SAS_PHY_SPEED_SET ? f->setSASPhyLinkspeedControl(id, req.data(), mbox)
                                                               : f->setPCIeLanespeedControl(id, req.data(), mbox);
            // The facade returns just its own code, so a refused request is sent once more as a
            // raw command to see the firmware's status and location. Repeating it is harmless to
            // the state checks because neither attempt may apply.
            if (k.fw)
                out["raw"] = feat::toJson(feat::send(id, k.opcode, [&](FacadeCmd& c) {
                    c.frame.mbox.w[0] = feat::ctrlRef(id);
                    c.to(req.data(), static_cast<uint32_t>(req.size()));
                }));
        });
        const json& r = run.results;
        json& c = feat::ctrl(run.state);
        if (k.fw) {
            EXPECT_NE(r["rc"], 0);
            EXPECT_EQ(r["raw"]["fw"], k.fw);
            EXPECT_EQ(r["raw"]["ext0"], k.ext0);
            // Every refusal in the table points at a single byte of the request list, which
            // travels as buffer 2; ext0 tells which byte.
            EXPECT_EQ(r["raw"]["ext1"], feat::bufferLocation(2, 1));
            // Nothing applied.
            EXPECT_EQ(c["sasPhys"][2]["maxLinkSpeed"], 4);
            EXPECT_FALSE(c["pcieLanes"][0].contains("maxLaneSpeed"));
            continue;
        }
        EXPECT_EQ(r["rc"], 0);
        if (k.opcode == KV8_DCMD_SAS_PHY_SPEED_SET) {
            // The negotiated rate follows the new maximum.
            EXPECT_EQ(c["sasPhys"][2]["maxLinkSpeed"], 2);
            EXPECT_EQ(c["sasPhys"][2]["negotiatedLinkSpeed"], 2);
            // PHY 1 was not addressed and must keep its seeded maximum.
            EXPECT_EQ(c["sasPhys"][1]["maxLinkSpeed"], 4);
        } else {
            // The request names link 1, and both of its lanes take the new maximum.
            EXPECT_EQ(c["pcieLanes"][2]["maxLaneSpeed"], 4);
            EXPECT_EQ(c["pcieLanes"][3]["maxLaneSpeed"], 4);
            // Lane 2 was seeded at 8 and drops to the new limit of 4.
            EXPECT_EQ(c["pcieLanes"][2]["negotiatedLaneSpeed"], 4);
            EXPECT_FALSE(c["pcieLanes"][0].contains("maxLaneSpeed"));
        }
    }
}

}  // namespace
