// A member marked missing: its place in the drive group stays, reported
// empty by the configuration read, while the drive itself leaves the group;
// a drive put in the place fills it again.
#include <gtest/gtest.h>

#include "facade/VantorumFacade.h"
#include "tests/emu_config/ConfigSupport.h"

using namespace cfgtest;

namespace {

constexpr uint16_t kNoDevice = 0xFFFF;

uint32_t driveRef(uint16_t id) { return id | (1u << 16); }

uint32_t markMissing(uint32_t ctrl, uint16_t id)
{
    KV8_DCMD_MBOX m = mbox();
    m.w[0] = driveRef(id);
    return kv()->issueDriveOperation(ctrl, KV8_DCMD_PD_MARK_MISSING, nullptr, m);
}

// The drive information of a device id, plain (selector 0): the status.
uint32_t driveInfoStatus(uint32_t ctrl, uint16_t id)
{
    uint8_t st[56] = {}, dyn[64] = {}, stm[56] = {}, dym[64] = {};
    uint8_t *pst = st, *pdyn = dyn, *pstm = stm, *pdym = dym;
    fw::HeldAnswer paths;
    KV8_DCMD_MBOX m = mbox();
    m.s[0] = id;
    return VantorumFacade::getInstance()->getDriveInfo(ctrl, &pst, nullptr, &pdyn, nullptr, m, &paths, &pstm, &pdym,
                                                       nullptr);
}

// raid.json with drive 13 (the RAID 5 group's smallest, row 3) offline.
void offlineSmallest(njson& state)
{
    for (njson& d : state["controllers"][0]["drives"])
        if (d["id"] == 13)
            d["state"] = "Offln";
}

TEST(EmuMissingMember, ThePlaceStaysEmptyAndTheDriveLeaves)
{
    auto run = dmtest::runWithEmulator("raid.json", offlineSmallest, [](CtrlDataManager* m, njson& r) {
        const uint32_t ctrl = m->getCtrlId();
        r["mark"] = markMissing(ctrl, 13);
        r["cfg"] = readConfig(ctrl);
        // The empty place is no drive; the drive is still there.
        r["placeInfo"] = driveInfoStatus(ctrl, kNoDevice);
        r["driveInfo"] = driveInfoStatus(ctrl, 13);
        // Marked once, it is no longer a member to mark.
        r["again"] = markMissing(ctrl, 13);
    });
    EXPECT_EQ(run.results["mark"], 0);
    const njson& cfg = run.results["cfg"];
    ASSERT_EQ(cfg["status"], 0);
    EXPECT_EQ(cfg["map"], njson({{0, 10, 252, 0}, {0, 11, 252, 1}, {0, 12, 252, 2}, {0, kNoDevice, kNoDevice, kNoDevice},
                                 {1, 14, 252, 4}, {1, 15, 252, 5}}));
    // The array is as large as before, though its smallest drive is gone.
    EXPECT_EQ(cfg["arrays"][0], njson({{"ref", 0}, {"seq", 1}, {"blockSize", 512}, {"size", 7814037168ull}}));
    EXPECT_EQ(cfg["lds"][0]["state"], 2);   // degraded
    EXPECT_EQ(cfg["lds"][1]["state"], 2);
    EXPECT_EQ(cfg["lds"][2]["state"], 3);
    EXPECT_EQ(run.results["placeInfo"], 7u);   // invalid device id
    EXPECT_EQ(run.results["driveInfo"], 0u);
    EXPECT_EQ(run.results["again"], 9u);       // wrong state

    const njson group = entryOf(run.state, "driveGroups", "id", 0);
    EXPECT_EQ(group["drives"], njson({10, 11, 12, kNoDevice}));
    EXPECT_EQ(group["arraySizeBlocks"], 7814037168ull);
    EXPECT_EQ(group["state"], "Dgrd");
    const njson drive = entryOf(run.state, "drives", "id", 13);
    EXPECT_EQ(drive["state"], "UGood");
    EXPECT_FALSE(drive.contains("driveGroup"));
}

TEST(EmuMissingMember, AFailedMemberLeavesBadAndASecondLossTakesTheGroupOffline)
{
    // Besides, drive 14 of the RAID 1 group was pulled out: its place is
    // empty too.
    auto run = dmtest::runWithEmulator(
        "raid.json",
        [](njson& state) {
            njson& drives = state["controllers"][0]["drives"];
            for (njson& d : drives)
                if (d["id"] == 10 || d["id"] == 11)
                    d["state"] = d["id"] == 10 ? "Failed" : "Offln";
            for (size_t i = 0; i < drives.size(); ++i)
                if (drives[i]["id"] == 14)
                    drives.erase(i);
        },
        [](CtrlDataManager* m, njson& r) {
            const uint32_t ctrl = m->getCtrlId();
            r["first"] = markMissing(ctrl, 10);
            r["second"] = markMissing(ctrl, 11);
            r["cfg"] = readConfig(ctrl);
        });
    EXPECT_EQ(run.results["first"], 0);
    EXPECT_EQ(run.results["second"], 0);
    const njson& cfg = run.results["cfg"];
    EXPECT_EQ(cfg["map"][0], njson({0, kNoDevice, kNoDevice, kNoDevice}));
    EXPECT_EQ(cfg["map"][1], njson({0, kNoDevice, kNoDevice, kNoDevice}));
    // The first present drive gave the array its block size before.
    EXPECT_EQ(cfg["arrays"][0]["blockSize"], 512);
    EXPECT_EQ(cfg["map"][4], njson({1, kNoDevice, kNoDevice, kNoDevice}));
    EXPECT_EQ(cfg["lds"][0]["state"], 0);   // offline
    EXPECT_EQ(cfg["lds"][2]["state"], 2);   // degraded
    EXPECT_EQ(entryOf(run.state, "drives", "id", 10)["state"], "UBad");
    EXPECT_EQ(entryOf(run.state, "drives", "id", 11)["state"], "UGood");
    EXPECT_EQ(entryOf(run.state, "driveGroups", "id", 0)["drives"], njson({kNoDevice, kNoDevice, 12, 13}));
}

TEST(EmuMissingMember, ADrivePutInThePlaceFillsItAgain)
{
    // The drive marked missing goes back into its own place, offline until
    // rebuilt.
    auto run = dmtest::runWithEmulator("raid.json", offlineSmallest, [](CtrlDataManager* m, njson& r) {
        const uint32_t ctrl = m->getCtrlId();
        r["mark"] = markMissing(ctrl, 13);
        KV8_DCMD_MBOX replace = mbox();
        replace.w[0] = driveRef(13);
        replace.w[1] = 0 | (1u << 16);   // array 0, sequence number 1
        replace.b[8] = 3;
        r["replace"] = kv()->issueReplaceMissingDrive(ctrl, replace);
        r["cfg"] = readConfig(ctrl);
    });
    EXPECT_EQ(run.results["mark"], 0);
    EXPECT_EQ(run.results["replace"], 0);
    EXPECT_EQ(run.results["cfg"]["map"][3], njson({0, 13, 252, 3}));
    EXPECT_EQ(entryOf(run.state, "driveGroups", "id", 0)["drives"], njson({10, 11, 12, 13}));
    const njson drive = entryOf(run.state, "drives", "id", 13);
    EXPECT_EQ(drive["state"], "Offln");
    EXPECT_EQ(drive["driveGroup"], 0);
}

}  // namespace
