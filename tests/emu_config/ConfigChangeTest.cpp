// Configuration changes, LD operations and foreign configurations answered
// by the emulated firmware: the change is in the saved state file and in
// the next read; invalid requests are refused and change nothing.
#include <gtest/gtest.h>

#include "facade/VantorumFacade.h"
#include "storagelib/abi/Kv8Opcodes.h"
#include "tests/emu_config/ConfigSupport.h"

using namespace cfgtest;

namespace {

// Firmware statuses as the facade returns them.
constexpr int kInvalidParameter = 0x0A;
constexpr int kDeviceNotFound = 0x08;
// Has the same value as kPdWrongState below: one is the firmware status itself, the other the
// reason of a generic refusal. The number 0x09 alone does not tell them apart; the request that
// was refused does.
constexpr int kInvalidSeqNum = 0x09;
// Refusals with the generic status come back as their reason.
constexpr int kPdWrongState = 0x09;
constexpr int kNotSecurityCapable = 0x0B;
constexpr int kWrongRaidLevel = 0x13;
constexpr int kVdWrongState = 0x14;
constexpr int kInProgress = 0x1A;
constexpr int kNoOperation = 0x1B;
constexpr int kSuspended = 0x1C;
constexpr int kNotSuspended = 0x1D;
constexpr int kForeignNotImportable = 0x30;
constexpr int kLockedForeignConfig = 0x04;
constexpr int kSedState = 0x24;

// Builds a request array: an 8-byte header with the element count at bytes 2 and 4 and the element
// size at byte 6, then n zeroed elements. reqArray(2, 16) is 8 + 2 * 16 = 40 bytes. With n = 0
// just the header is left, which is how a spare without drive groups is sent.
std::vector<uint8_t> reqArray(uint16_t n, uint16_t size)
{
    std::vector<uint8_t> b(8 + size_t(n) * size, 0);
    b[0] = 2;
    std::memcpy(b.data() + 2, &n, 2);
    std::memcpy(b.data() + 4, &n, 2);
    std::memcpy(b.data() + 6, &size, 2);
    return b;
}

// Copies a record into slot i of an array made by reqArray. The stride is the size of T, so T must
// be exactly as large as the element size given to reqArray, and i must be below its count;
// nothing here checks either. A 16-byte record with i = 1 lands at byte 24.
template <typename T>
void put(std::vector<uint8_t>& b, size_t i, const T& rec)
{
    std::memcpy(b.data() + 8 + i * sizeof rec, &rec, sizeof rec);
}

// One LD on one array: new drives (arraySeq 0) or an existing array.
struct NewVd {
    // The cases fill this struct by position, so the order of the fields is part of its use:
    // drives, level, array size, LD blocks, start, then the array reference and its sequence
    // number.
    std::vector<uint16_t> drives;
    uint8_t prl = 1;
    // This size, blocks and start count 512-byte blocks on one drive, not the capacity of the
    // whole LD.
    uint64_t arraySize = 0;
    uint64_t blocks = 0;
    uint64_t start = 0;
    uint16_t arrayRef = 0, arraySeq = 0;
    uint8_t reuse = 0;
};

// Sends the six arrays a creation needs, tied together by the same array reference and sequence
// number, and returns the status with the count and first target id of the answer. One LD in one
// span is described; just the drive map grows with the number of drives.
njson create(uint32_t ctrlId, const NewVd& v)
{
    auto arrays = reqArray(1, 32), map = reqArray(uint16_t(v.drives.size()), 16), lds = reqArray(1, 24),
         props = reqArray(1, 40), params = reqArray(1, 64), spans = reqArray(1, 8);
    KV8_CFG_ARRAY a{};
    a.arrayRef = v.arrayRef;
    a.seqNum = v.arraySeq;
    a.state = 3;
    a.blockSize = 512;
    a.sizeInBlocks = v.arraySize;
    put(arrays, 0, a);
    for (size_t i = 0; i < v.drives.size(); ++i) {
        KV8_CFG_PD_MAP m{};
        m.arrayRef = v.arrayRef;
        m.arraySeqNum = v.arraySeq;
        m.deviceId = v.drives[i];
        // The sequence number the accepted requests give for a drive of an unchanged fixture. A
        // test that alters a drive's sequence number first would need another value here.
        m.seqNum = 1;
        put(map, i, m);
    }
    // Number of drives' worth of data: half of a mirror, all but one for RAID 5, all for other
    // levels. It turns the per-drive size into the LD size.
    uint64_t data = v.prl == 1 ? v.drives.size() / 2 : v.prl == 5 ? v.drives.size() - 1 : v.drives.size();
    KV8_CFG_LD ld{};
    ld.header.info = 1;
    ld.header.availableSizeInBytes = 24;
    ld.blockSize = 4096;
    // Eight 512-byte blocks make one 4096-byte block. For a mirror of two drives with 999936
    // blocks the result is 999936 * 1 / 8 = 124992. The division drops a remainder, so 385008 and
    // 385009 give the same LD size, 48126, and differ just in numBlocks below.
    ld.sizeInBlocks = v.blocks * data / 8;
    put(lds, 0, ld);
    KV8_CFG_LD_PROP p{};
    p.header.info = 1;
    p.header.availableSizeInBytes = 40;
    std::strcpy(p.name, "fresh");
    // CreateVirtualDrive expects these two values in the state file as read policy RA, write
    // policy WB and disk cache disabled; change them together.
    p.cachePolicy = 0x05;
    p.diskCachePolicy = 2;
    put(props, 0, p);
    KV8_CFG_LD_PARAM q{};
    q.header.info = 1;
    q.header.availableSizeInBytes = 64;
    q.prl = v.prl;
    // The pairs 5 with 3 and 1 with 0 are also what the configuration read returns for the
    // fixture's own RAID 5 and RAID 1 LDs.
    q.rlq = v.prl == 5 ? 3 : 0;
    q.stripSize = 7;
    q.startBlock = v.start;
    q.numBlocks = v.blocks;
    q.numDrivesPerSpan = uint16_t(v.drives.size());
    q.spanDepth = 1;
    q.state = 3;
    put(params, 0, q);
    KV8_CFG_SPAN s{};
    s.arrayRef = v.arrayRef;
    s.arraySeqNum = v.arraySeq;
    put(spans, 0, s);
    fw::HeldAnswer result;
    KV8_DCMD_MBOX mb = mbox();
    // The mailbox carries the reuse byte; everything else about the LD travels in the arrays.
    mb.b[0] = v.reuse;
    uint32_t status = kv()->createVirtualDisk(ctrlId, arrays.data(), map.data(), lds.data(), props.data(),
                                              params.data(), spans.data(), &result, mb);
    njson out = {{"status", status},
                 {"count", count<KV8_CFG_LD_REF>(result)},
                 {"target", element<KV8_CFG_LD_REF>(result, 0).targetId}};
    return out;
}

struct CreateCase {
    const char* name;
    NewVd vd;
    int status;        // 0, or the refusal
    // Compared just for accepted cases; refused ones carry -1 as a filler.
    int target;        // created target id
};

// New LDs on unconfigured drives and in a drive group's free space; the
// per-drive size must fit the smallest drive and the free extent.
TEST(EmuConfigChange, CreateVirtualDrive)
{
    // The free-space cases work on drive group 1, where LD 2 occupies blocks 0 to 1875000000 of
    // 1875385008 on both drives. A start of 1875000000 plus 385008 blocks ends exactly at the
    // array's end and is accepted; 385009 goes one block over. A start of 0 falls on LD 2. The
    // last case repeats a valid extent with sequence number 7 where 1 is current, so the sequence
    // alone causes the refusal.
    static const CreateCase cases[] = {
        {"raid 1 on two fresh drives", {{20, 21}, 1, 999936, 999936}, 0, 3},
        {"array past the smallest drive", {{20, 22}, 1, 999936, 999936}, kInvalidParameter, -1},
        {"LD past its array", {{20, 21}, 1, 900000, 999936}, kInvalidParameter, -1},
        {"drive already configured", {{10, 20}, 1, 999936, 999936}, kPdWrongState, -1},
        {"unknown drive", {{20, 99}, 1, 999936, 999936}, kDeviceNotFound, -1},
        {"raid 5 on two drives", {{20, 21}, 5, 999936, 999936}, kWrongRaidLevel, -1},
        {"free space after the LD", {{14, 15}, 1, 1875385008, 385008, 1875000000, 1, 1}, 0, 3},
        {"free space past the drives", {{14, 15}, 1, 1875385008, 385009, 1875000000, 1, 1}, kInvalidParameter, -1},
        {"free space over the LD", {{14, 15}, 1, 1875385008, 1000, 0, 1, 1}, kInvalidParameter, -1},
        {"stale array sequence", {{14, 15}, 1, 1875385008, 1000, 1875000000, 1, 7}, kInvalidSeqNum, -1},
    };
    for (const CreateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A separate emulator run for each case starts from the unedited fixture plus the blank
        // drives. That is why both accepted cases get target id 3, the first one free after LDs 0
        // to 2.
        auto run = dmtest::runWithEmulator("raid.json", addBlankDrives, [&](CtrlDataManager* m, njson& r) {
            r["create"] = create(m->getCtrlId(), c.vd);
            r["cfg"] = readConfig(m->getCtrlId());
        });
        const njson& r = run.results;
        EXPECT_EQ(r["create"]["status"], c.status);
        if (c.status != 0) {
            // Index 2 of the counts is the number of LDs. A refusal must leave the fixture's three
            // in the firmware's answer as well as in the saved file.
            EXPECT_EQ(r["cfg"]["counts"][2], 3);
            EXPECT_EQ(run.state["controllers"][0]["virtualDrives"].size(), 3u);
            continue;
        }
        EXPECT_EQ(r["create"]["count"], 1);
        EXPECT_EQ(r["create"]["target"], c.target);
        // The new LD follows the three of the fixture in the read, so it is at index 3.
        const njson& ld = r["cfg"]["lds"][3];
        EXPECT_EQ(ld["id"], c.target);
        EXPECT_EQ(ld["name"], "fresh");
        EXPECT_EQ(ld["blocks"], c.vd.blocks);
        EXPECT_EQ(ld["start"], c.vd.start);
        njson vd = entryOf(run.state, "virtualDrives", "id", uint64_t(c.target));
        // A missing entry ends the whole test here, later cases included, since the checks below
        // would have nothing to look at.
        ASSERT_FALSE(vd.is_null());
        EXPECT_EQ(vd["readPolicy"], "RA");
        EXPECT_EQ(vd["writePolicy"], "WB");
        EXPECT_EQ(vd["diskCache"], "disabled");
        // Holds for both kinds of accepted case: fresh drives must have joined the new group, and
        // 14 and 15 must still belong to the group whose free space was used.
        for (uint16_t pd : c.vd.drives) {
            njson d = entryOf(run.state, "drives", "id", pd);
            EXPECT_EQ(d["state"], "Onln");
            EXPECT_EQ(d["driveGroup"], vd["driveGroup"]);
        }
    }
}

// A created LD may get target id 0: it exists and is reported with it.
TEST(EmuConfigChange, CreatedLdMayHaveTargetIdZero)
{
    auto run = dmtest::runWithEmulator(
        "raid.json",
        [](njson& s) {
            addBlankDrives(s);
            // Removing entry 0 frees target id 0 while LD 1 stays on the same drive group. The two
            // LDs left keep ids 1 and 2, so the new LD takes id 0 and comes at index 2 of the
            // read.
            s["controllers"][0]["virtualDrives"].erase(0);
        },
        [](CtrlDataManager* m, njson& r) {
            r["create"] = create(m->getCtrlId(), {{20, 21}, 1, 999936, 999936});
            r["cfg"] = readConfig(m->getCtrlId());
        });
    // The whole object is compared because a target of 0 could otherwise pass for an answer with
    // no LD in it; the count of 1 settles that.
    EXPECT_EQ(run.results["create"], njson({{"status", 0}, {"count", 1}, {"target", 0}}));
    EXPECT_EQ(run.results["cfg"]["lds"][2]["id"], 0);
    EXPECT_EQ(run.results["cfg"]["lds"][2]["name"], "fresh");
    EXPECT_FALSE(entryOf(run.state, "virtualDrives", "id", 0).is_null());
}

// Deleting an LD: the last LD of a drive group takes the group with it and
// frees its drives; a stale or unknown reference is refused.
TEST(EmuConfigChange, DeleteLd)
{
    struct Case {
        uint16_t id, seq;
        uint8_t discard;
        int status;
        int ldsAfter, groupsAfter;
    };
    // LD 2 is alone on its mirror, so deleting it leaves one group of two. LD 0 shares the RAID 5
    // group with LD 1, so both groups stay after it goes. LD 1 has preserved cache in this setup:
    // its deletion is refused with discard 0 and accepted with discard 1. The refused rows keep 3
    // LDs and 2 groups.
    static const Case cases[] = {
        {2, 1, 0, 0, 2, 1}, {0, 1, 0, 0, 2, 2}, {0, 5, 0, kInvalidSeqNum, 3, 2}, {9, 1, 0, kDeviceNotFound, 3, 2},
        {1, 1, 0, kVdWrongState, 3, 2},   // preserved cache not discarded
        {1, 1, 1, 0, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + "/" + std::to_string(c.seq) + "/" + std::to_string(c.discard));
        auto run = dmtest::runWithEmulator(
            "raid.json", [](njson& s) { s["controllers"][0]["virtualDrives"][1]["preservedCache"] = true; },
            [&](CtrlDataManager* m, njson& r) {
                // The discard flag goes in as the third argument of ldRef, the place that holds
                // the operation selector in LdOperations.
                KV8_DCMD_MBOX mb = ldRef(c.id, c.seq, c.discard);
                r["status"] = kv()->deleteLD(m->getCtrlId(), mb);
                r["cfg"] = readConfig(m->getCtrlId());
            });
        EXPECT_EQ(run.results["status"], c.status);
        EXPECT_EQ(run.results["cfg"]["counts"][2], c.ldsAfter);
        EXPECT_EQ(run.state["controllers"][0]["driveGroups"].size(), size_t(c.groupsAfter));
        // After the group has gone its drives must be usable again: back to UGood, and without a
        // driveGroup member in the state file.
        if (c.id == 2 && c.status == 0) {
            EXPECT_EQ(entryOf(run.state, "drives", "id", 14)["state"], "UGood");
            EXPECT_FALSE(entryOf(run.state, "drives", "id", 15).contains("driveGroup"));
        }
    }
}

// Hot spares: global and dedicated spares are made from unconfigured
// drives, show in the configuration read and go again; a dedicated spare
// goes with the last drive group it serves.
TEST(EmuConfigChange, HotSpares)
{
    // The dedicated spare (21) is an SSD as large as the members of the SSD
    // mirror it serves.
    auto setup = [](njson& s) {
        addBlankDrives(s);
        // Drive 20 keeps the properties addBlankDrives gave it, as it becomes a global spare and
        // is tied to no particular group.
        for (njson& d : s["controllers"][0]["drives"])
            if (d["id"] == 21) {
                d["blocks"] = 15628053168ULL;
                d["media"] = "SSD";
            }
    };
    auto run = dmtest::runWithEmulator("raid.json", setup, [](CtrlDataManager* m, njson& r) {
        uint32_t id = m->getCtrlId();
        // Sends one spare record and a map with one entry for each drive group served. A global
        // spare passes arrays = 0, hence a map with a header and no entries. The map entries name
        // drive group 1, the mirror on drives 14 and 15, so a dedicated spare here can serve just
        // that group.
        auto spare = [&](uint16_t pd, bool dedicated, int arrays) {
            std::vector<uint8_t> rec(16, 0);
            KV8_CFG_SPARE s{};
            s.deviceId = pd;
            s.seqNum = 1;
            s.flags = dedicated ? KV8_SPARE_DEDICATED : 0;
            std::memcpy(rec.data(), &s, sizeof s);
            auto map = reqArray(uint16_t(arrays), 8);
            for (int i = 0; i < arrays; ++i)
                put(map, size_t(i), KV8_CFG_SPARE_MAP{pd, 1, 1, 1});
            return kv()->createHotSpare(id, rec.data(), map.data());
        };
        // The order of these calls matters. Drive 20 must already be a spare for the "twice"
        // request to be refused, and the configuration is read before the removals so that it
        // shows all three spares.
        r["global"] = spare(20, false, 0);
        r["dedicated"] = spare(21, true, 1);
        r["configured"] = spare(10, false, 0);
        r["twice"] = spare(20, false, 0);
        r["cfg"] = readConfig(id);
        // The argument packs the drive id in the low 16 bits and its sequence number in the high
        // 16: drive 18 with sequence 1 is 65536 + 18 = 65554. Drive 18 is the fixture's own global
        // spare.
        r["remove"] = kv()->removeHotSpare(id, 18 | (1u << 16));
        r["removeNotSpare"] = kv()->removeHotSpare(id, 16 | (1u << 16));
        // LD 2 is the last LD of group 1, the group that drive 21 serves, so this one call has to
        // free the dedicated spare too.
        r["deleteGroup"] = kv()->deleteLD(id, ldRef(2, 1));
        r["after"] = readConfig(id);
    });
    const njson& r = run.results;
    EXPECT_EQ(r["global"], 0);
    EXPECT_EQ(r["dedicated"], 0);
    EXPECT_EQ(r["configured"], kPdWrongState);
    EXPECT_EQ(r["twice"], kPdWrongState);
    // The second number is 0 for the global spares and 1 for the dedicated drive 21.
    EXPECT_EQ(r["cfg"]["spares"], njson({{18, 0}, {20, 0}, {21, 1}}));
    EXPECT_EQ(r["cfg"]["spareMap"], njson({{21, 1}}));
    EXPECT_EQ(r["remove"], 0);
    EXPECT_EQ(r["removeNotSpare"], kPdWrongState);
    EXPECT_EQ(r["deleteGroup"], 0);
    // Of the three spares, 18 was removed by request and 21 went with its group. The global spare
    // 20 does not depend on any group and stays.
    EXPECT_EQ(r["after"]["spares"], njson({{20, 0}}));
    EXPECT_EQ(entryOf(run.state, "drives", "id", 20)["state"], "GHS");
    EXPECT_EQ(entryOf(run.state, "drives", "id", 21)["state"], "UGood");
    EXPECT_EQ(entryOf(run.state, "drives", "id", 18)["state"], "UGood");
}

// Background operations of an LD through issueVirtualDiskOperation and the
// progress they leave.
TEST(EmuConfigChange, LdOperations)
{
    struct Step {
        uint32_t opcode;
        uint16_t id, seq;
        uint8_t selector;
        int status;
    };
    // The steps share one emulator, so a row's expected status depends on the rows before it;
    // inserting or moving a row changes the meaning of those that follow. The first nine drive one
    // consistency check on LD 0 through its life, and the progress checks below refer to them by
    // index. Row 4 resumes with selector 0 what was suspended with selector 1, so row 5, which
    // names the operation, finds nothing suspended. The check is suspended once more before it is
    // stopped, which shows that a suspended operation can be stopped.
    static const Step steps[] = {
        {KV8_DCMD_LD_CC_START, 0, 1, 0, 0},
        {KV8_DCMD_LD_CC_START, 0, 1, 0, kInProgress},
        {KV8_DCMD_LD_OPS_SUSPEND, 0, 1, 1, 0},
        {KV8_DCMD_LD_OPS_SUSPEND, 0, 1, 1, kSuspended},
        {KV8_DCMD_LD_OPS_RESUME, 0, 1, 0, 0},      // the current operation
        {KV8_DCMD_LD_OPS_RESUME, 0, 1, 1, kNotSuspended},
        {KV8_DCMD_LD_OPS_SUSPEND, 0, 1, 1, 0},
        {KV8_DCMD_LD_CC_STOP, 0, 1, 0, 0},
        {KV8_DCMD_LD_CC_STOP, 0, 1, 0, kNoOperation},
        {KV8_DCMD_LD_BGI_STOP, 1, 1, 0, kNoOperation},
        {KV8_DCMD_LD_INIT_START, 2, 1, 1, 0},      // full: runs
        {KV8_DCMD_LD_INIT_START, 1, 1, 0, 0},      // fast: done at once
        {KV8_DCMD_LD_LOCATE_START, 1, 0, 0, 0},    // target id only
        {KV8_DCMD_LD_SECURE, 0, 1, 1, kNotSecurityCapable},
        {KV8_DCMD_LD_CC_START, 0, 2, 0, kInvalidSeqNum},
        {KV8_DCMD_LD_CC_START, 5, 1, 0, kDeviceNotFound},
    };
    // With a security key in force, so that securing reaches the drives.
    auto keyed = [](njson& s) { s["controllers"][0]["dynamicInfo"]["securityType"] = 1; };
    auto run = dmtest::runWithEmulator("raid.json", keyed, [](CtrlDataManager* m, njson& r) {
        uint32_t id = m->getCtrlId();
        njson statuses = njson::array();
        njson progress = njson::array();
        // After each step the progress of LD 0 is read as well, whichever LD the step was for, so
        // that progress[i] belongs to steps[i].
        for (const Step& s : steps) {
            KV8_DCMD_MBOX mb = ldRef(s.id, s.seq, s.selector);
            statuses.push_back(kv()->issueVirtualDiskOperation(id, s.opcode, mb));
            fw::HeldAnswer p;
            VantorumFacade::getInstance()->getKVLdProgress(id, 0, &p);
            // No progress record means no operation; a null is stored to keep the indexes in line.
            // Otherwise the pair holds the operation and bit 2 of the status, which is 1 while the
            // operation is suspended: a status with just that bit set is 4, and (4 >> 2) & 1 = 1.
            if (count<KV8_LD_PROGRESS>(p) == 0)
                progress.push_back(nullptr);
            else
                progress.push_back({element<KV8_LD_PROGRESS>(p, 0).operation,
                                    (element<KV8_LD_PROGRESS>(p, 0).status >> 2) & 1});
        }
        r["statuses"] = statuses;
        r["progress0"] = progress;
        // Read once after the last step: the full initialization that step 10 started on LD 2 must
        // still be there.
        fw::HeldAnswer p;
        VantorumFacade::getInstance()->getKVLdProgress(id, 2, &p);
        r["progress2"] = element<KV8_LD_PROGRESS>(p, 0).operation;
    });
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i)
        EXPECT_EQ(run.results["statuses"][i], steps[i].status) << "step " << i;
    // LD 0: CC running, suspended, resumed, suspended, stopped.
    EXPECT_EQ(run.results["progress0"][0], njson({1, 0}));
    // Operation 1 is the consistency check. It stays listed while suspended, with just the second
    // number changing, and disappears when stopped in step 7.
    EXPECT_EQ(run.results["progress0"][2], njson({1, 1}));
    EXPECT_EQ(run.results["progress0"][4], njson({1, 0}));
    EXPECT_TRUE(run.results["progress0"][7].is_null());
    // Operation 3 is the initialization, a different number from the check on LD 0.
    EXPECT_EQ(run.results["progress2"], 3);
    // The locate step passed sequence number 0 and must still have reached LD 1.
    EXPECT_EQ(entryOf(run.state, "virtualDrives", "id", 1)["locate"], true);
    // The fast initialization of LD 1 leaves its result in the state file as soon as the request
    // is answered.
    EXPECT_EQ(entryOf(run.state, "virtualDrives", "id", 1)["initState"], 1);
}

// Properties, array size, bad blocks, pinned cache, secure erase, clear.
TEST(EmuConfigChange, LdPropertiesArraysAndClear)
{
    auto run = dmtest::runWithEmulator(
        "raid.json",
        [](njson& s) {
            // Gives LD 1 bad blocks and preserved cache, so that the clearBBMT and
            // clearPinnedCache requests below have something to clear.
            s["controllers"][0]["virtualDrives"][1]["preservedCache"] = true;
            s["controllers"][0]["virtualDrives"][1]["badBlocks"] = true;
        },
        [](CtrlDataManager* m, njson& r) {
            uint32_t id = m->getCtrlId();
            std::vector<uint8_t> cur(40), pop(40), mod(40);
            uint8_t *c = cur.data(), *p = pop.data(), *o = mod.data();
            // The current record is read first and sent back with two fields changed. Its header,
            // LD reference and sequence number therefore come from the firmware, and the sequence
            // number is valid without the test knowing it.
            kv()->getKVLdProperties(id, &c, &p, &o, ldRef(1, 0));
            auto* props = reinterpret_cast<KV8_CFG_LD_PROP*>(c);
            std::strcpy(props->name, "renamed");
            props->cachePolicy = 0x07;
            r["set"] = kv()->setLDProperties(id, c);
            // The same record with another sequence number must be refused, although its contents
            // were accepted a moment ago.
            props->seqNum = 4;
            r["setStale"] = kv()->setLDProperties(id, c);

            KV8_CFG_ARRAY a{};
            a.arrayRef = 1;
            a.seqNum = 1;
            // LD 2 uses the first 1875000000 blocks of each drive in array 1. This size leaves
            // 100000 blocks above it and is accepted; 1874999999 below is one block too small.
            a.sizeInBlocks = 1875100000;
            // The array reference is sent twice, in the record and in the mailbox. Sequence number
            // 1 still works for the second resize: that one is refused for its size, not as stale.
            r["resize"] = kv()->reSizeArray(id, reinterpret_cast<uint8_t*>(&a), ldRef(1, 1));
            a.sizeInBlocks = 1874999999;   // below what LD 2 uses
            r["resizeSmall"] = kv()->reSizeArray(id, reinterpret_cast<uint8_t*>(&a), ldRef(1, 1));

            r["bbmt"] = kv()->clearLdBBMT(id, ldRef(1, 1));
            auto refs = reqArray(1, 4);
            // Unlike the calls around it, the pinned-cache request takes a list of LDs; here it
            // has the one entry {target 1, sequence 1}.
            put(refs, 0, KV8_CFG_LD_REF{1, 1});
            r["pinned"] = kv()->clearPinnedCache(id, refs.data());

            KV8_LD_ERASE_PARAMS e{};
            e.targetId = 2;
            e.seqNum = 1;
            e.eraseType = 2;
            e.patternA = 0xAA;
            e.patternB = 0x55;
            r["erase"] = kv()->startLDSecureErase(id, reinterpret_cast<uint8_t*>(&e));
            // The first abort ends the erase started above; the second has nothing left to abort
            // and must say so.
            r["eraseAbort"] = kv()->abortLDSecureErase(id, ldRef(2, 1));
            r["eraseAbortAgain"] = kv()->abortLDSecureErase(id, ldRef(2, 1));
            // Has to be read ahead of the clear, as it is the one look at the renamed LD and the
            // resized array.
            r["before"] = readConfig(id);
            r["clear"] = kv()->clearConfiguration(id, mbox());
            r["after"] = readConfig(id);
        });
    const njson& r = run.results;
    EXPECT_EQ(r["set"], 0);
    EXPECT_EQ(r["setStale"], kInvalidSeqNum);
    EXPECT_EQ(r["resize"], 0);
    EXPECT_EQ(r["resizeSmall"], kInvalidParameter);
    EXPECT_EQ(r["bbmt"], 0);
    EXPECT_EQ(r["pinned"], 0);
    EXPECT_EQ(r["erase"], 0);
    EXPECT_EQ(r["eraseAbort"], 0);
    EXPECT_EQ(r["eraseAbortAgain"], kNoOperation);
    EXPECT_EQ(r["before"]["lds"][1]["name"], "renamed");
    EXPECT_EQ(r["before"]["lds"][1]["cache"], 0x07);
    // Shows the size of the accepted resize, so the refused one after it changed nothing.
    EXPECT_EQ(r["before"]["arrays"][1]["size"], 1875100000ull);
    EXPECT_EQ(r["clear"], 0);
    // The spares are counted here too: clearing the configuration also removes the global spare.
    EXPECT_EQ(r["after"]["counts"], njson({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // One drive from each role: a RAID 5 member, a mirror member and the global spare.
    for (uint16_t pd : {10, 14, 18})
        EXPECT_EQ(entryOf(run.state, "drives", "id", pd)["state"], "UGood") << pd;
    EXPECT_TRUE(run.state["controllers"][0]["virtualDrives"].empty());
}

// A foreign configuration: scanned (unlocked and locked drives), read with
// its non-importable bitmap, imported under free ids, then gone.
TEST(EmuConfigChange, ForeignConfiguration)
{
    // Both runs of this test start from this setup. The foreign group and its LD have id 0, which
    // the fixture's own configuration already uses, so an import has to give the LD a new id.
    // Drives 20 and 21 form the foreign mirror, 22 is locked and belongs to no listed group.
    auto addForeign = [](njson& s) {
        addBlankDrives(s);
        for (njson& d : s["controllers"][0]["drives"])
            if (d["id"] >= 20)
                d["foreign"] = true;
        s["controllers"][0]["foreign"] = {
            {"driveGroups", {{{"id", 0}, {"raidLevel", 1}, {"drives", {20, 21}}, {"stripSizeKiB", 64}}}},
            {"virtualDrives", {{{"id", 0}, {"driveGroup", 0}, {"name", "moved"}, {"sizeBlocks", 999936}}}},
            {"lockedDrives", {22}},
            {"nonImportable", {11}}};
    };
    auto run = dmtest::runWithEmulator("raid.json", addForeign, [](CtrlDataManager* m, njson& r) {
        uint32_t id = m->getCtrlId();
        fw::HeldAnswer unlocked, locked;
        r["scan"] = kv()->scanForeignConfig(id, &unlocked, &locked);
        // In the scan's answer the target id field holds a drive id, not an LD.
        r["unlocked"] = {count<KV8_CFG_LD_REF>(unlocked), element<KV8_CFG_LD_REF>(unlocked, 0).targetId,
                         element<KV8_CFG_LD_REF>(unlocked, 1).targetId};
        r["locked"] = {count<KV8_CFG_LD_REF>(locked), element<KV8_CFG_LD_REF>(locked, 0).targetId};
        // With true as second argument readConfig asks for the foreign configuration. This must
        // come before the import, which takes the foreign LD away.
        r["foreign"] = readConfig(id, true);
        r["import"] = kv()->importForeignConfig(id);
        r["cfg"] = readConfig(id);
        // The second scan uses the same two holders, so their first contents had to be copied into
        // the results above.
        r["scanAfter"] = kv()->scanForeignConfig(id, &unlocked, &locked);
        r["after"] = {count<KV8_CFG_LD_REF>(unlocked), count<KV8_CFG_LD_REF>(locked)};

    });
    const njson& r = run.results;
    EXPECT_EQ(r["scan"], 0);
    EXPECT_EQ(r["unlocked"], njson({2, 20, 21}));
    EXPECT_EQ(r["locked"], njson({1, 22}));
    EXPECT_EQ(r["foreign"]["counts"][2], 1);
    EXPECT_EQ(r["foreign"]["lds"][0]["name"], "moved");
    // Filled bitmap: bit count at 8, drive 11 at byte 12 + 1, bit 3.
    EXPECT_EQ(r["foreign"]["bitmap"][0], 0x39);
    EXPECT_EQ(r["foreign"]["bitmap"][8], 64);
    EXPECT_EQ(r["foreign"]["bitmap"][13], 0x08);
    EXPECT_EQ(r["import"], 0);
    // The fixture's three LDs plus the imported one.
    EXPECT_EQ(r["cfg"]["counts"][2], 4);
    EXPECT_EQ(r["cfg"]["lds"][3]["id"], 3);   // 0 was taken
    EXPECT_EQ(r["cfg"]["lds"][3]["name"], "moved");
    EXPECT_EQ(entryOf(run.state, "drives", "id", 20)["state"], "Onln");
    EXPECT_EQ(entryOf(run.state, "drives", "id", 20)["foreign"], false);
    // The locked drive keeps its foreign configuration.
    EXPECT_EQ(r["scanAfter"], 0);
    // No unlocked foreign drive is left, and one locked drive is.
    EXPECT_EQ(r["after"], njson({0, 1}));
    EXPECT_EQ(run.state["controllers"][0]["foreign"]["lockedDrives"], njson({22}));

    // A new run brings the foreign configuration back. The same creation on drives 20 and 21 is
    // tried before and after the clear, so the clear is what makes the difference between its two
    // results.
    auto cleared = dmtest::runWithEmulator("raid.json", addForeign, [](CtrlDataManager* m, njson& r) {
        // Drives that carry a foreign configuration cannot be configured.
        r["createForeign"] = create(m->getCtrlId(), {{20, 21}, 1, 999936, 999936})["status"];
        r["clear"] = kv()->clearForeignConfig(m->getCtrlId());
        r["import"] = kv()->importForeignConfig(m->getCtrlId());
        r["createAfter"] = create(m->getCtrlId(), {{20, 21}, 1, 999936, 999936})["status"];
    });
    EXPECT_EQ(cleared.results["createForeign"], kPdWrongState);
    EXPECT_EQ(cleared.results["createAfter"], 0);
    EXPECT_EQ(cleared.results["clear"], 0);
    // The clear cannot write the locked drive: it keeps its configuration,
    // which nothing can import without its key.
    EXPECT_EQ(cleared.results["import"], kForeignNotImportable);
    EXPECT_EQ(cleared.state["controllers"][0]["foreign"]["lockedDrives"], njson({22}));
    EXPECT_TRUE(cleared.state["controllers"][0]["foreign"]["driveGroups"].empty());
    for (uint16_t pd : {20, 21})
        EXPECT_EQ(entryOf(cleared.state, "drives", "id", pd)["foreign"], false) << pd;
    EXPECT_EQ(entryOf(cleared.state, "drives", "id", 22)["foreign"], true);
    // Three LDs of the fixture and the one created after the clear; the refused creation and
    // import added none.
    EXPECT_EQ(cleared.state["controllers"][0]["virtualDrives"].size(), 4u);
}

// foreign.json: drives 22 and 23 are self-encrypting SSDs of a foreign
// mirror, locked by a key this controller does not hold. Clearing the foreign
// configuration cannot write them: they stay locked and foreign, and neither
// join a virtual drive nor become spares, until a new media key erases them
// (a cryptographic erase, or a revert to the factory state).
TEST(EmuConfigChange, LockedForeignDrivesStayLockedUntilErased)
{
    // One run takes the two drives from locked to usable, and each result depends on the steps
    // before it. Drive 22 is freed by an erase and drive 23 by a revert, with the same creation
    // tried before, between and after.
    auto run = dmtest::runWithEmulator("foreign.json", nullptr, [](CtrlDataManager* m, njson& r) {
        const uint32_t id = m->getCtrlId();
        // Returns {status, unlocked drives, locked drives}. A count of -1 means that no answer
        // came back, as distinct from an answer with an empty list.
        auto scan = [&] {
            fw::HeldAnswer unlocked, locked;
            const uint32_t status = kv()->scanForeignConfig(id, &unlocked, &locked);
            return njson{status, unlocked ? count<KV8_CFG_LD_REF>(unlocked) : -1, locked ? count<KV8_CFG_LD_REF>(locked) : -1};
        };
        // The flags stay 0 and the map has no entries, so this asks for a global spare.
        auto spare = [&](uint16_t pd) {
            std::vector<uint8_t> rec(16, 0);
            KV8_CFG_SPARE sp{};
            sp.deviceId = pd;
            sp.seqNum = 1;
            std::memcpy(rec.data(), &sp, sizeof sp);
            auto map = reqArray(0, 8);
            return kv()->createHotSpare(id, rec.data(), map.data());
        };
        // Erases one drive. The reference packs the drive id and sequence number 1 as in
        // HotSpares: drive 22 gives 65536 + 22 = 65558.
        auto erase = [&](uint16_t pd, uint8_t type) {
            KV8_PD_ERASE_PARAMS p;
            std::memset(&p, 0, sizeof p);
            p.ref = pd | (1u << 16);
            p.eraseType = type;
            return kv()->startDriveSecureErase(id, reinterpret_cast<uint8_t*>(&p));
        };
        r["clear"] = kv()->clearForeignConfig(id);
        r["scan"] = scan();
        // The first clear succeeds because there were unlocked drives to clear. This one finds
        // just locked drives and is refused.
        r["clearAgain"] = kv()->clearForeignConfig(id);
        r["create"] = create(id, {{22, 23}, 1, 1000000, 999936})["status"];
        r["spare"] = spare(22);
        // Type 1, the overwrite, must be refused on a locked drive; type 32, the cryptographic
        // erase, is accepted on the same drive.
        r["overwrite"] = erase(22, 1);
        r["crypto"] = erase(22, 32);
        // Waits for the erase by reading its progress until the operation is no longer 5. The
        // limit of 20 reads keeps an erase that does not finish from hanging the test; the
        // expectations on the next results would then show it.
        for (int reads = 0; reads < 20; ++reads) {
            fw::HeldAnswer p;
            VantorumFacade::getInstance()->getDriveProgress(id, 22, &p);
            const fw::Answer progress = p;
            // The operation is at byte 24 of the first record, after the 8-byte array header, so
            // at byte 32. An answer too short to hold it counts as 0xFF, which ends the loop.
            const uint8_t op = progress.holds(8 + 24, 1) ? progress.bytes()[8 + 24] : 0xFF;
            if (op != 5)
                break;
        }
        r["scanErased"] = scan();
        r["createHalf"] = create(id, {{22, 23}, 1, 1000000, 999936})["status"];
        KV8_DCMD_MBOX mb = mbox();
        // Drive 23 with sequence number 1, packed as for the erase but passed in the mailbox; the
        // request has no data buffer.
        mb.w[0] = 23 | (1u << 16);
        r["revert"] = kv()->issueDriveOperation(id, KV8_DCMD_PD_REPROVISION, nullptr, mb);
        r["createAfter"] = create(id, {{22, 23}, 1, 1000000, 999936})["status"];
    });
    const njson& r = run.results;
    EXPECT_EQ(r["clear"], 0);
    // Status 0, no unlocked drives, and both 22 and 23 still locked.
    EXPECT_EQ(r["scan"], njson({0, 0, 2}));
    EXPECT_EQ(r["clearAgain"], kLockedForeignConfig);
    EXPECT_EQ(r["create"], kSedState);
    EXPECT_EQ(r["spare"], kSedState);
    EXPECT_EQ(r["overwrite"], kSedState);
    EXPECT_EQ(r["crypto"], 0);
    // Erased, 22 has left the foreign mirror (its place there is empty);
    // 23 is still locked and keeps it from being used.
    EXPECT_EQ(r["scanErased"], njson({0, 0, 1}));
    // Both drives must be usable, so the erased 22 does not help while 23 is locked.
    EXPECT_EQ(r["createHalf"], kSedState);
    EXPECT_EQ(r["revert"], 0);
    EXPECT_EQ(r["createAfter"], 0);
    // With the last locked drive gone, the foreign section itself leaves the state file.
    EXPECT_FALSE(run.state["controllers"][0].contains("foreign"));
    // Joining the new mirror is not enough: the lock and the key reference have to be gone from
    // the drives as well.
    for (uint16_t pd : {22, 23}) {
        const njson d = entryOf(run.state, "drives", "id", pd);
        EXPECT_EQ(d["state"], "Onln") << pd;
        EXPECT_EQ(d["foreign"], false) << pd;
        EXPECT_FALSE(d.value("locked", false)) << pd;
        EXPECT_FALSE(d.contains("keyId")) << pd;
    }
    // The unlocked drives of the foreign configuration were cleared.
    for (uint16_t pd : {20, 21, 24})
        EXPECT_EQ(entryOf(run.state, "drives", "id", pd)["foreign"], false) << pd;
}

}  // namespace
