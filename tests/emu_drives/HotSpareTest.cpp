// Hot spares as the emulated firmware keeps them: a dedicated spare must be
// able to take a member's place in the arrays it serves, and a failed member
// is replaced by the spare the firmware picks (the group's own dedicated
// spares first, then the global ones; of the group's kind, the failed drive's
// media class, the array's block size and enough capacity), which rebuilds
// until the group is whole again.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "facade/VantorumFacadeKV.h"
#include "storagelib/abi/Kv8Structs.h"
#include "tests/emu_drives/DriveRun.h"

using drvtest::mbox;
using drvtest::ref;
using json = nlohmann::json;

namespace hstest {

VantorumFacadeKV* kv() { return VantorumFacadeKV::getInstance(); }

json& ctrl(json& s) { return s["controllers"][0]; }

json& driveIn(json& s, unsigned pid)
{
    for (json& d : ctrl(s)["drives"])
        if (d["id"] == pid)
            return d;
    throw std::runtime_error("no drive " + std::to_string(pid));
}

// raid.json (drive group 0: a RAID 5 of SAS and SATA hard disks, array 0,
// 512-byte blocks, 7814037168 blocks on each drive; drive group 1: a RAID 1
// of a SAS and a SATA SSD, array 1; drive 18 a global spare) with three more
// unconfigured drives, each large enough for either array: 20 a SAS SSD, 21
// a SAS hard disk of 4096-byte sectors and 22 a SAS hard disk of 512.
void withSpareDrives(json& s)
{
    json& drives = ctrl(s)["drives"];
    const struct {
        unsigned id, slot;
        const char* media;
        unsigned sector;
        uint64_t blocks;
    } extra[] = {{20, 10, "SSD", 512, 7814037168ULL}, {21, 11, "HDD", 4096, 3906469888ULL},
                 {22, 12, "HDD", 512, 15628053168ULL}};
    for (const auto& e : extra) {
        json d = driveIn(s, 18);
        d["id"] = e.id;
        d["slot"] = e.slot;
        d["media"] = e.media;
        d["sectorSize"] = e.sector;
        d["blocks"] = e.blocks;
        d["state"] = "UGood";
        d["serial"] = "HS" + std::to_string(e.id);
        d["sasAddress"] = "0x5000C500900001" + std::to_string(e.id);
        d["devHandle"] = 0x40 + e.id;
        drives.push_back(d);
    }
}

// createHotSpare for one drive: global, or dedicated to the listed arrays.
uint32_t makeSpare(uint32_t id, uint16_t pd, bool dedicated, const std::vector<uint16_t>& arrays)
{
    KV8_CFG_SPARE s{};
    s.deviceId = pd;
    s.seqNum = 1;
    s.flags = dedicated ? KV8_SPARE_DEDICATED : 0;
    std::vector<uint8_t> rec(16, 0);
    std::memcpy(rec.data(), &s, sizeof s);
    const uint16_t n = static_cast<uint16_t>(arrays.size()), size = 8;
    std::vector<uint8_t> map(8 + size_t(n) * size, 0);
    map[0] = 2;
    std::memcpy(map.data() + 2, &n, 2);
    std::memcpy(map.data() + 4, &n, 2);
    std::memcpy(map.data() + 6, &size, 2);
    for (size_t i = 0; i < arrays.size(); ++i) {
        KV8_CFG_SPARE_MAP row{pd, 1, arrays[i], 1};
        std::memcpy(map.data() + 8 + i * size, &row, sizeof row);
    }
    return kv()->createHotSpare(id, rec.data(), map.data());
}

uint32_t setFailed(uint32_t id, uint16_t pd)
{
    KV8_DCMD_MBOX m = mbox();
    m.w[0] = ref(pd);
    m.s[2] = 2;   // configured
    m.s[3] = 8;   // failed
    return kv()->setDriveState(id, m);
}

const json& groupIn(const json& state, unsigned id)
{
    for (const json& g : state["controllers"][0]["driveGroups"])
        if (g["id"] == id)
            return g;
    static const json none;
    ADD_FAILURE() << "no drive group " << id;
    return none;
}

// A spare dedicated to a drive group must be able to take a member's place
// there; the firmware refuses mixing as it does for every member.
TEST(EmuHotSpare, ADedicatedSpareFitsTheArraysItServes)
{
    const std::string mixing = "Mixing of the PD type is not supported. Add the same type of PD(s) to perform the operation. ";
    const struct {
        const char* what;
        uint16_t pd;
        bool dedicated;
        std::vector<uint16_t> arrays;
        bool hddSsdMix;
        uint32_t code;
        std::string message;   // empty: not looked at
        const char* state;
    } cases[] = {
        {"NVMe for the SSD mirror", 16, true, {1}, false, 16, mixing + "NVMe and non-NVMe mixing", "UGood"},
        {"NVMe for the disk group", 17, true, {0}, false, 16, mixing + "NVMe and non-NVMe mixing", "UGood"},
        {"NVMe for both groups", 16, true, {1, 0}, false, 16, mixing + "NVMe and non-NVMe mixing", "UGood"},
        {"hard disk for the SSD mirror", 22, true, {1}, false, 16, mixing + "HDD and SSD mixing", "UGood"},
        {"hard disk for the SSD mirror, mix allowed", 22, true, {1}, true, 0, "", "DHS"},
        {"4096-byte disk for a 512-byte array", 21, true, {0}, false, 0x0E, "", "UGood"},
        {"SSD for the SSD mirror", 20, true, {1}, false, 0, "", "DHS"},
        {"NVMe as a global spare", 16, false, {}, false, 0, "", "GHS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        drvtest::Run r = drvtest::run(
            "raid.json",
            [&](json& s) {
                withSpareDrives(s);
                ctrl(s)["staticInfo"]["ssdHddMixInLd"] = c.hddSsdMix;
            },
            [&](uint32_t id, json& out) { out["add"] = drvtest::lastResponse(makeSpare(id, c.pd, c.dedicated, c.arrays)); });
        EXPECT_EQ(r.results["add"]["code"], c.code) << r.results["add"];
        if (!c.message.empty()) {
            EXPECT_EQ(r.results["add"]["message"], c.message);
        }
        EXPECT_EQ(drvtest::drive(r.state, c.pd)["state"], c.state);
        EXPECT_EQ(r.state["controllers"][0]["spares"].size(), c.code == 0 ? 2u : 1u);
    }
}

// The failed member's place goes to the spare the firmware picks; none fits:
// the member stays failed and the virtual drives degraded.
TEST(EmuHotSpare, AFailedMemberIsRebuiltOntoTheSpareThatFits)
{
    const auto spare = [](json& s, unsigned pd, const char* type, std::vector<unsigned> groups = {}) {
        json e = {{"drive", pd}, {"type", type}};
        if (!groups.empty())
            e["driveGroups"] = groups;
        ctrl(s)["spares"].push_back(e);
        driveIn(s, pd)["state"] = std::string(type) == "global" ? "GHS" : "DHS";
    };
    const struct {
        const char* what;
        std::function<void(json&)> edit;
        unsigned taker;   // 10: nobody takes the failed member's place
    } cases[] = {
        {"the global spare", nullptr, 18},
        {"the group's own dedicated spare before a global one", [&](json& s) { spare(s, 22, "dedicated", {0}); }, 22},
        {"not a spare dedicated to another group",
         [&](json& s) {
             ctrl(s)["spares"] = json::array();
             spare(s, 20, "dedicated", {1});
         },
         10},
        {"not a spare too small for the array",
         [&](json& s) {
             driveIn(s, 18)["blocks"] = 1000000;
             spare(s, 22, "global");
         },
         22},
        {"not a spare of another media class, where the group could mix",
         [&](json& s) {
             ctrl(s)["staticInfo"]["ssdHddMixInLd"] = true;
             ctrl(s)["spares"] = json::array();
             driveIn(s, 18)["state"] = "UGood";
             spare(s, 20, "global");
         },
         10},
        {"not a spare of another block size",
         [&](json& s) {
             ctrl(s)["spares"] = json::array();
             driveIn(s, 18)["state"] = "UGood";
             spare(s, 21, "global");
         },
         10},
        {"nobody while the controller does not rebuild by itself",
         [&](json& s) { ctrl(s)["properties"]["current"]["autoRebuild"] = false; }, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        drvtest::Run r = drvtest::run(
            "raid.json",
            [&](json& s) {
                withSpareDrives(s);
                if (c.edit)
                    c.edit(s);
            },
            [&](uint32_t id, json& out) { out["fail"] = setFailed(id, 10); });
        EXPECT_EQ(r.results["fail"], 0);
        const json& group = groupIn(r.state, 0);
        EXPECT_EQ(group["drives"][0], c.taker);
        EXPECT_EQ(group["state"], "Dgrd");
        EXPECT_EQ(r.state["controllers"][0]["virtualDrives"][0]["state"], "Dgrd");
        const json& failed = drvtest::drive(r.state, 10);
        if (c.taker == 10) {
            EXPECT_EQ(failed["state"], "Failed");
            continue;
        }
        EXPECT_EQ(failed["state"], "UBad");
        EXPECT_FALSE(failed.contains("driveGroup"));
        const json& taker = drvtest::drive(r.state, c.taker);
        EXPECT_EQ(taker["state"], "Rbld");
        EXPECT_EQ(taker["driveGroup"], 0);
        EXPECT_EQ(taker["operation"]["type"], "rebuild");
        for (const json& s : r.state["controllers"][0]["spares"])
            EXPECT_NE(s["drive"], c.taker);
    }
}

// The rebuild onto the spare runs as the progress reads go by; once over
// the spare is an online member and the group and its virtual drives are
// optimal again. A spare made while a member is failed takes over at once.
TEST(EmuHotSpare, TheRebuildOntoTheSpareRestoresTheGroup)
{
    drvtest::Run r = drvtest::run(
        "raid.json",
        [](json& s) {
            withSpareDrives(s);
            ctrl(s)["spares"] = json::array();
            driveIn(s, 18)["state"] = "UGood";
        },
        [](uint32_t id, json& out) {
            out["fail"] = setFailed(id, 14);   // the SSD mirror: no spare yet
            out["add"] = makeSpare(id, 20, true, {1});
            for (int reads = 0; reads < 20; ++reads) {
                fw::HeldAnswer p;
                VantorumFacade::getInstance()->getDriveProgress(id, 20, &p);
                const fw::Answer progress = p;
                const uint8_t operation = progress.holds(8 + 24, 1) ? progress.bytes()[8 + 24] : 0xFF;
                out["operations"].push_back(operation);
                if (operation == 0)
                    break;
            }
        });
    EXPECT_EQ(r.results["fail"], 0);
    EXPECT_EQ(r.results["add"], 0);
    // Rebuild (1) read by read, then nothing.
    const json& ops = r.results["operations"];
    ASSERT_GT(ops.size(), 2u) << ops;
    EXPECT_EQ(ops[0], 1);
    EXPECT_EQ(ops.back(), 0);
    EXPECT_EQ(groupIn(r.state, 1)["drives"], json({20, 15}));
    EXPECT_EQ(groupIn(r.state, 1)["state"], "Optl");
    EXPECT_EQ(r.state["controllers"][0]["virtualDrives"][2]["state"], "Optl");
    EXPECT_EQ(drvtest::drive(r.state, 20)["state"], "Onln");
    EXPECT_EQ(drvtest::drive(r.state, 14)["state"], "UBad");
    EXPECT_TRUE(r.state["controllers"][0]["spares"].empty());
}

}  // namespace hstest
