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

// Drives the function settings and auto-configuration of an emulated controller, then checks both
// the answers and the state left behind. The callback given to runWithEmulator makes the calls and
// stores statuses and decoded fields in a JSON object; the assertions afterwards read that object
// as run.results and the final controller as run.state. The calls within a callback build on one
// another, since a rename, a drive removal or an immediate configuration changes what later calls
// meet. Small helpers turn reply arrays and bitmaps into JSON lists, so that a whole answer can be
// compared at once.
VantorumFacade* fa() { return VantorumFacade::getInstance(); }

// Ids of a map or reference array whose elements start with a 16-bit id at
// `at`.
njson idsOf(const uint8_t* array, size_t at)
{
    // The array header gives the element count at byte 2 and the element size at byte 6, and the
    // elements start at byte 8. An array with a count of 0 gives an empty list, not null.
    njson ids = njson::array();
    // The stride comes from the reply, not from a struct size. With 16-byte elements and `at` 8,
    // the second id is read at 8 + 16 + 8 = 32.
    for (uint16_t i = 0; i < u16(array + 2); ++i) ids.push_back(u16(array + 8 + i * u16(array + 6) + at));
    return ids;
}

// Gives [0, mapped drive ids, reference count] on success and just [status] on failure, so a
// failed read shows up as a mismatch and the answers are not read without data.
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
        // The facade takes the address of a buffer pointer, so the arrays need pointer variables
        // beside them.
        uint8_t *c = cur, *p = pop, *md = mod;
        KV8_DCMD_MBOX box = mbox();
        box.s[1] = 9;   // not sent
        out["get"] = fa()->getControllerFuncProperties(id, &c, &p, &md, box);
        auto r = recordAt<KV8_CTRL_FUNC_PROPERTIES>(cur);
        out["record"] = {r.ref, r.status, std::string(r.name), pop[16], mod[16], mod[20]};
        // The first half-word of the mailbox picks the function; there is no function 7, and the
        // read answers 0x07.
        box.s[0] = 7;
        out["unknown"] = fa()->getControllerFuncProperties(id, &c, &p, &md, box);

        // The supervising function may rename itself and give up IO, not switch off.
        std::strcpy(r.name, "Port A");
        // The rest of the record goes back as it was read. Status 3 becomes 1, which clears bit 1
        // and is accepted; the next set clears bit 0 as well and is refused with 0x0A.
        r.status = 1;
        KV8_DCMD_MBOX ref = mbox();
        out["rename"] = fa()->setControllerFuncProperties(id, reinterpret_cast<uint8_t*>(&r), ref);
        r.status = 0;
        out["disable"] = fa()->setControllerFuncProperties(id, reinterpret_cast<uint8_t*>(&r), ref);
        // The upper half of word 0 is 5 while the function number in the lower half stays 0. The
        // record is the one just refused with 0x0A, so the expected 0x09 also shows that the
        // sequence number is checked ahead of the contents.
        ref.w[0] = 0x50000;   // sequence number 5
        out["staleSeq"] = fa()->setControllerFuncProperties(id, reinterpret_cast<uint8_t*>(&r), ref);
        fw::HeldAnswer list, mask;
        fa()->getControllerFunctionInfo(id, &list, &mask);
        // The 8-byte array header comes first, so 8 plus the member offset lands in the first list
        // entry, which is function 0.
        out["listName"] = std::string(reinterpret_cast<const char*>(list.bytes() + 8 + offsetof(KV8_CTRL_FUNC_INFO, name)));
        out["listIo"] = (list.bytes()[8 + offsetof(KV8_CTRL_FUNC_INFO, flags)] & KV8_CTRL_FUNC_IO_CAPABLE) != 0;

        out["pdBefore"] = pdMap(id, 0);
        struct {
            uint8_t header[8];
            KV8_PD_AU_REF refs[2];
        } drop{};
        // These are the low bytes of little-endian half-words: byte 2 is the number of references,
        // 2, and byte 6 the element size, 16, in the layout that idsOf reads.
        drop.header[2] = drop.header[4] = 2;
        drop.header[6] = 16;
        drop.refs[0].persistentId = 10;
        drop.refs[1].persistentId = 11;
        KV8_DCMD_MBOX remove = mbox();
        // Word 1 set to 1 makes the request a removal; the later call with drive 99 leaves the
        // word at 0.
        remove.w[1] = 1;
        out["remove"] = fa()->setControllerFuncPDMap(id, reinterpret_cast<uint8_t*>(&drop), remove);
        out["pdAfter"] = pdMap(id, 0);
        // Drive 10 exists and stands ahead of the unknown 99 in the list. The final pdMap still
        // starts at 12, so nothing of a refused list is applied.
        drop.refs[1].persistentId = 99;
        out["unknownDrive"] = fa()->setControllerFuncPDMap(id, reinterpret_cast<uint8_t*>(&drop), mbox());

        fw::HeldAnswer ldMap, ldRefs;
        out["ld"] = fa()->getControllerFuncLDMapInfo(id, 0, &ldMap, &ldRefs);
        out["ldIds"] = idsOf(ldMap.bytes(), 8);

        fw::HeldAnswer profiles;
        out["profiles"] = fa()->getControllerFuncProfileInfo(id, &profiles);
        auto first = recordAt<KV8_CTRL_FUNC_PROFILE>(profiles.bytes() + 8);
        out["profile"] = {u16(profiles.bytes() + 2), first.header.availableSizeInBytes, first.flags, first.profileId};
        // One profile is listed, with id 0, so selecting 0 succeeds and selecting 5 is refused.
        out["select"] = {fa()->setControllerFuncProfileInfo(id, 0, 0), fa()->setControllerFuncProfileInfo(id, 5, 0)};
    });
    const njson& o = run.results;
    EXPECT_EQ(o["get"], 0);
    // Until it is renamed, the function carries the product name of the controller, so the
    // expected name is taken from the state and not written out here.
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
    // The map shrinks from ten drives to eight while the reference count stays 10: a removal
    // unmaps the drives but keeps their references.
    EXPECT_EQ(o["pdAfter"], njson({0, {12, 13, 14, 15, 16, 17, 18, 19}, 10}));
    EXPECT_EQ(o["unknownDrive"], 0x08);
    EXPECT_EQ(o["ld"], 0);
    EXPECT_EQ(o["ldIds"], njson({0, 1, 2}));
    EXPECT_EQ(o["profiles"], 0);
    EXPECT_EQ(o["profile"], njson({1, 64, 5, 0}));
    EXPECT_EQ(o["select"], njson({0, 0x0A}));
    // The stored state must agree with the answers: the rename and the removal are in it, and the
    // refused requests left no trace.
    const njson& f = run.state["controllers"][0]["functions"][0];
    EXPECT_EQ(f["name"], "Port A");
    EXPECT_EQ(f["pdMap"], njson({12, 13, 14, 15, 16, 17, 18, 19}));
}

namespace {

// The object is empty, so the options and defaults that the tests see come from the emulator and
// not from the fixture.
void withAutoConfig(njson& s) { s["controllers"][0]["autoConfig"] = njson::object(); }

}  // namespace

TEST(EmuAutoConfig, ReadSetDefaultsAndImmediate)
{
    EmuRun run = runWithEmulator("raid.json", withAutoConfig, [](CtrlDataManager* m, njson& out) {
        uint32_t id = m->getCtrlId();
        KV8_AUTO_CFG_INFO cur{}, pop{}, mod{}, fourth{};
        fw::HeldAnswer options, immediate;
        // Overwrites cur, pop and mod on each call, so an option placed in cur for a set is lost
        // at the next read and has to be assigned again.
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
        // The second argument 2 asks for the factory values. The record still holds option 4,
        // which was refused a line earlier, yet the next read gives 1: the record's option is not
        // what gets stored.
        out["factory"] = fa()->setAutoConfigurationInfo(id, 2, 0, reinterpret_cast<uint8_t*>(&cur), nullptr, nullptr, 0);
        read();
        out["afterFactory"] = cur.primaryAutoCfgOption;

        // Immediate JBOD for drive 16 (unconfigured good), then drive 10 (online).
        cur.primaryAutoCfgOption = 3;
        // A 4-byte header is followed by 1024 bits in 32 words, 4 * 33 = 132 bytes altogether. The
        // bit count is a little-endian half-word, so 4 in byte 1 means 0x0400 = 1024.
        std::vector<uint8_t> map(4 * (1024 / 32 + 1), 0);
        map[0] = 0;
        map[1] = 4;   // 1024 bits
        map[4 + 2] = 0x01;   // drive 16
        fw::HeldAnswer res;
        out["immediate"] = fa()->setAutoConfigurationInfo(id, 0, 1, reinterpret_cast<uint8_t*>(&cur), map.data(), &res,
                                                          static_cast<uint32_t>(map.size()));
        out["resultBit"] = fw::BitmapView(res).test(16) ? 1 : 0;
        // Drive 16 has to leave the map first, or it would be sent again together with drive 10.
        // Drive 10 is bit 10 % 8 = 2 of byte 10 / 8 = 1, hence 0x04.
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
    // Drive 10 was online when the immediate request named it; the refusal leaves it so.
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
        // Byte 12 holds the low byte of the primary option in the raw setting; the 3 placed here
        // is the value expected in the state after the run.
        setting[12] = 3;
        fw::HeldAnswer result;
        out["set"] = m->setAutoConfigInfo(false, false, false, setting, nullptr, &result);
        out["show"] = m->getAutoConfigInfo();
    });
    EXPECT_EQ(run.results["settable"], true);
    EXPECT_EQ(run.results["set"], 0);
    EXPECT_EQ(run.results["show"], 0);
    EXPECT_EQ(run.state["controllers"][0]["autoConfig"]["primary"], 3);
    // The support check, the set and the show together send this command just once.
    EXPECT_EQ(countDcmd(run, "0x04080200"), 1u);
}

namespace {

// The two option lists of an auto-configuration read, as [option, secondary]
// pairs.
njson optionPairs(fw::Answer answer)
{
    njson out = njson::array();
    // The element size handed to the view is that of the option struct; the fields are then picked
    // out by offset.
    const fw::ReplyArrayView list(answer, sizeof(KV8_AUTO_CFG_OPTION));
    for (size_t i = 0; i < list.count(); ++i) {
        const uint8_t* e = list.at(i);
        uint32_t option;
        // Copied and not cast, as the bytes of a reply carry no promise of alignment. Bit 0 of
        // byte 0 marks a secondary option, so a set bit with option 2 becomes [2, true].
        std::memcpy(&option, e + 4, 4);
        out.push_back({option, (e[0] & 1) != 0});
    }
    return out;
}

// The immediate drive map and its result: 1024 bits, the listed drives set.
struct DriveMap {
    std::vector<uint8_t> map;
    fw::HeldAnswer result;
    // Drive ids must be below 1024, as 1023 falls in the last byte, 4 + 127 = 131. Drive 20 sets
    // bit 4 of byte 4 + 2 = 6, the value 0x10. The map can be reused for a second request.
    explicit DriveMap(const std::vector<uint16_t>& drives) : map(4 * (1024 / 32 + 1), 0)
    {
        map[1] = 4;
        for (uint16_t d : drives) map[4 + d / 8] |= static_cast<uint8_t>(1u << (d % 8));
    }
    // Reads the answer's bitmap and not the requested one, so immediate() has to run on this
    // object first.
    njson configured() const
    {
        njson out = njson::array();
        fw::BitmapView(result).forEach([&out](uint32_t d) { out.push_back(d); });
        return out;
    }
};

// The 1 passed as third argument selects the immediate form. The record is zero apart from the
// primary option, and the answer lands in drives.result, which is why drives is taken by
// reference.
uint32_t immediate(uint32_t id, uint32_t option, DriveMap& drives)
{
    KV8_AUTO_CFG_INFO r{};
    r.primaryAutoCfgOption = option;
    return fa()->setAutoConfigurationInfo(id, 0, 1, reinterpret_cast<uint8_t*>(&r), drives.map.data(), &drives.result,
                                          static_cast<uint32_t>(drives.map.size()));
}

}  // namespace

// Whatever a controller lists as a behaviour, its set takes; and every
// behaviour it lists for the immediate form configures a drive. A behaviour
// the modifiable masks do not let the host set is not listed.
TEST(EmuAutoConfig, EveryListedBehaviourIsAccepted)
{
    const struct {
        const char* fixture;
        std::function<void(njson&)> edit;
        njson secondaries;   // the secondary behaviours listed
    } cases[] = {
        {"setup.json", nullptr, njson({0, 1, 2})},
        {"raid.json", withAutoConfig, njson({0, 1})},
        // No secondary behaviour can be set: none is listed.
        {"raid-limited.json", nullptr, njson::array()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        // Filled by the edit callback and used up by the run callback, so it relies on the edit
        // coming first. Declared inside the loop, it starts empty for each fixture.
        std::vector<uint16_t> free;
        EmuRun run = runWithEmulator(
            c.fixture,
            [&](njson& s) {
                // The case's own edit goes first, so that the scan for unconfigured good drives
                // sees the final state.
                if (c.edit) c.edit(s);
                for (const njson& d : s["controllers"][0]["drives"])
                    if (d.value("state", "") == "UGood") free.push_back(d["id"].get<uint16_t>());
            },
            [&](CtrlDataManager* m, njson& out) {
                const uint32_t id = m->getCtrlId();
                KV8_AUTO_CFG_INFO cur{}, pop{}, mod{}, fourth{};
                fw::HeldAnswer options, immediates;
                out["read"] = fa()->getAutoConfigurationInfo(
                    id, reinterpret_cast<uint8_t*>(&cur), reinterpret_cast<uint8_t*>(&pop),
                    reinterpret_cast<uint8_t*>(&mod), &options, &immediates, reinterpret_cast<uint8_t*>(&fourth));
                const njson listed = optionPairs(options);
                const njson now = optionPairs(immediates);
                for (const njson& o : listed) {
                    // Starts from the record as first read, so a set differs from it in one field:
                    // the pair [2, true] changes the secondary option to 2 and leaves the primary
                    // as it was.
                    KV8_AUTO_CFG_INFO r = cur;
                    (o[1].get<bool>() ? r.secondaryAutoCfgOption : r.primaryAutoCfgOption) = o[0].get<uint32_t>();
                    if (o[1].get<bool>()) out["secondaries"].push_back(o[0]);
                    out["sets"].push_back({o, fa()->setAutoConfigurationInfo(id, 0, 0, reinterpret_cast<uint8_t*>(&r),
                                                                             nullptr, nullptr, 0)});
                }
                size_t next = 0;
                for (const njson& o : now) {
                    // Secondary options have no immediate form to try here. Each request takes a
                    // fresh drive because a configured one is no longer free; once the free drives
                    // run out, the remaining options are skipped.
                    if (o[1].get<bool>() || next == free.size()) continue;
                    DriveMap drives({free[next++]});
                    const uint32_t status = immediate(id, o[0].get<uint32_t>(), drives);
                    out["immediates"].push_back({o[0], status, drives.configured().size()});
                }
            });
        const njson& o = run.results;
        EXPECT_EQ(o["read"], 0);
        for (const njson& set : o["sets"])
            EXPECT_EQ(set[1], 0) << set;
        // The key is missing when no secondary option was listed, so an empty array stands in for
        // it. The comparison also fixes the order in which the options are listed.
        EXPECT_EQ(o.value("secondaries", njson::array()), c.secondaries);
        // Without this, a run that tried no immediate option would have nothing to check in the
        // loop below.
        ASSERT_TRUE(o.contains("immediates"));
        for (const njson& im : o["immediates"]) {
            EXPECT_EQ(im[1], 0) << im;
            EXPECT_EQ(im[2], 1) << im;
        }
    }
}

// The immediate RAID 0 forms: each drive a drive group of its own with a
// RAID 0 virtual drive over all of it, with the controller's defaults for
// the drive's type; only drives free to be configured; a secure form needs a
// key in force.
TEST(EmuAutoConfig, ImmediateRaid0MakesASingleDriveVirtualDriveOfEach)
{
    // setup.json: drives 20-23 unconfigured 512-byte SAS disks (hard-disk
    // defaults: strip 2^9 blocks; here read ahead without write back); 23
    // carries a foreign configuration, 21 can encrypt.
    EmuRun run = runWithEmulator(
        "setup.json",
        [](njson& s) {
            for (njson& d : s["controllers"][0]["drives"]) {
                if (d["id"] == 23) d["foreign"] = true;
                if (d["id"] == 21) d["sed"] = true;
            }
            s["controllers"][0]["properties"]["current"]["hddDefaultCacheFlags"] = 4;   // read ahead only
            // Every RAID 0 form offered for the immediate form.
            s["controllers"][0]["autoConfig"]["immediate"] =
                njson::array({{{"option", 4}}, {{"option", 5}}, {{"option", 0x80000004}}});
        },
        [](CtrlDataManager* m, njson& out) {
            const uint32_t id = m->getCtrlId();
            // Each request has a map and an answer of its own, so the drives reported for one
            // cannot come from another.
            DriveMap r0({20}), r0wb({22}), foreign({23}), secure({21});
            // The elements of a braced list are evaluated from left to right, so the request has
            // filled the answer before configured() reads it.
            out["r0"] = {immediate(id, 4, r0), r0.configured()};
            out["r0wb"] = {immediate(id, 5, r0wb), r0wb.configured()};
            out["foreign"] = immediate(id, 4, foreign);
            // The top bit added to option 4 asks for the secure form. Drive 21 can encrypt, so the
            // missing key is what the status 0x82 reports.
            out["secureWithoutKey"] = immediate(id, 0x80000004, secure);
            out["again"] = immediate(id, 4, r0);
        });
    const njson& o = run.results;
    EXPECT_EQ(o["r0"], njson({0, {20}}));
    EXPECT_EQ(o["r0wb"], njson({0, {22}}));
    EXPECT_EQ(o["foreign"], 0x0A);
    EXPECT_EQ(o["secureWithoutKey"], 0x82);
    EXPECT_EQ(o["again"], 0x0A);   // 20 is a member now
    const njson& c = run.state["controllers"][0];
    // Of five requests two succeed, and each adds one virtual drive and one drive group. The new
    // ones therefore sit at the end, at indexes 3 and 4 of the virtual drives and 2 and 3 of the
    // groups.
    ASSERT_EQ(c["virtualDrives"].size(), 5u);
    ASSERT_EQ(c["driveGroups"].size(), 4u);
    // The drive's block count is rounded down to whole MiB, 2048 blocks of 512 bytes: 7630885 *
    // 2048 = 15628052480, which leaves 688 blocks unused.
    const uint64_t wholeMiB = 15628053168ULL / 2048 * 2048;
    for (size_t k : {3, 4}) {
        const njson& vd = c["virtualDrives"][k];
        const njson& group = c["driveGroups"][k - 1];
        SCOPED_TRACE(vd.dump());
        EXPECT_EQ(vd["id"], k);
        EXPECT_EQ(vd["driveGroup"], group["id"]);
        EXPECT_EQ(vd["raidLevel"], 0);
        EXPECT_EQ(vd["blocksPerDrive"], wholeMiB);
        EXPECT_EQ(vd["sizeBlocks"], wholeMiB);
        EXPECT_EQ(vd["stripSizeKiB"], 256);
        EXPECT_EQ(vd["readPolicy"], "RA");
        // Index 3 comes from option 4 on drive 20 and index 4 from option 5 on drive 22. Option 5
        // turns write back on although the controller's default flags do not.
        EXPECT_EQ(vd["writePolicy"], k == 3 ? "WT" : "WB");
        EXPECT_EQ(vd["secured"], false);
        EXPECT_EQ(vd["state"], "Optl");
        EXPECT_EQ(group["drives"], njson({k == 3 ? 20 : 22}));
        EXPECT_EQ(group["raidLevel"], 0);
    }
    // Drives are looked up by id, not by position. The refused ones, 21 and 23, must still be
    // unconfigured good.
    for (const njson& d : c["drives"]) {
        if (d["id"] == 20 || d["id"] == 22) { EXPECT_EQ(d["state"], "Onln"); }
        if (d["id"] == 21 || d["id"] == 23) { EXPECT_EQ(d["state"], "UGood"); }
    }
}
