// Patrol read and consistency check: schedule records, maps, status and the
// patrol-read controls, from the facade and the data manager through the
// real library to the emulated firmware.
#include <gtest/gtest.h>

#include <iterator>

#include "facade/VantorumFacade.h"
#include "tests/emu_ctrl_settings/EmuCtrlSettingsSupport.h"

using namespace ecs;
using dmtest::countDcmd;
using dmtest::EmuRun;
using dmtest::runWithEmulator;

namespace {

// Checks how patrol-read and consistency-check schedules are read, set, refused and controlled on
// an emulated controller. Most tests edit a fixture, make facade or data-manager calls in the
// callback of runWithEmulator, and compare the collected JSON and the final state afterwards. The
// refusal test instead sends raw commands against a state file of its own, so that it can see the
// extended status words. Sets and controls change the state that later reads in the same run
// return, so the order of the calls is part of what is tested.
VantorumFacadeKV* scheduleKv() { return VantorumFacadeKV::getInstance(); }

// One property read, flattened for the checks; owns nothing afterwards.
njson readSchedule(uint32_t ctrlId, bool patrolRead)
{
    uint8_t* rec[4];
    // Raw storage of 40 bytes, the size of one schedule record, for the current, populated,
    // modifiable and default records in that order. It has to be given back with the matching
    // ::operator delete, which the end of the function does after a failed read too.
    for (uint8_t*& r : rec) r = static_cast<uint8_t*>(::operator new(40));
    fw::HeldAnswer maps[3];
    uint32_t status = patrolRead
                          ? scheduleKv()->getPrProperties(ctrlId, &rec[0], &maps[0], &maps[1], &maps[2], &rec[1], &rec[2], &rec[3])
                          : scheduleKv()->getCcProperties(ctrlId, &rec[0], &maps[0], &maps[1], &maps[2], &rec[1], &rec[2], &rec[3]);
    njson out = {{"status", status}};
    // The buffers start uninitialised, so after a failed read nothing but the status is reported.
    if (status == 0) {
        auto cur = recordAt<KV8_PR_CC_PROPERTIES>(rec[0]);
        out["current"] = {cur.opMode, cur.nextExec, cur.execFreqUnit, cur.execFreq, cur.supportedUnits, cur.maxFreq};
        // The masks are checked by byte offset: 12 is the mode, 25 the frequency unit and 34 the
        // maximum frequency, the same offsets that the refusals further down report.
        out["populated"] = {rec[1][12], rec[1][16], rec[1][34]};
        out["modifiable"] = {rec[2][12], rec[2][25], rec[2][34]};
        out["defaultExecFreq"] = recordAt<KV8_PR_CC_PROPERTIES>(rec[3]).execFreq;
        // The order is excluded virtual drives, excluded drives, then the drives of the last run.
        // A map has its bit count in bytes 0 and 1 and its bits from byte 4, so 40 0 0 0 2 becomes
        // [40, [1]]. An answer without bytes gives -1, which keeps it apart from a map of 0 bits.
        for (const fw::HeldAnswer& held : maps) {
            const uint8_t* m = held.bytes();
            njson bits = njson::array();
            if (m)
                for (uint32_t i = 0; i < u16(m); ++i)
                    if (m[4 + i / 8] & (1u << (i % 8))) bits.push_back(i);
            out["maps"].push_back({m ? u16(m) : -1, bits});
        }
    }
    for (uint8_t* r : rec) ::operator delete(r);
    return out;
}

}  // namespace

TEST(EmuSchedules, PatrolReadAndConsistencyCheckRoundTrip)
{
    EmuRun run = runWithEmulator(
        "raid.json",
        [](njson& s) { s["controllers"][0]["schedules"]["patrolRead"]["lastPds"] = {10, 12}; },
        [](CtrlDataManager* m, njson& out) {
            uint32_t id = m->getCtrlId();
            out["pr"] = readSchedule(id, true);
            out["cc"] = readSchedule(id, false);

            // The next start is left at 0, and that is what the reads after the sets return in
            // place of the fixture's time.
            KV8_PR_CC_PROPERTIES props{};
            props.opMode = 0;
            // Bits 1, 2 and 3 offer the units 2, 4 and 8; the units set below, 4 and 2, are among
            // them.
            props.supportedUnits = 0x0E;
            props.execFreqUnit = 4;
            props.execFreq = 7;
            props.maxFreqUnit = 8;
            props.maxFreq = 52;
            // The 40 bits take two 32-bit words, so the map is 4 + 8 = 12 bytes long.
            uint8_t map[12] = {40, 0, 0, 0, 0x02, 0, 0, 0};   // 40 valid bits, virtual drive 1
            out["setPr"] = scheduleKv()->setPrProperties(id, reinterpret_cast<uint8_t*>(&props), map, sizeof map);
            // Mode 2 is valid for the consistency check, while patrol read refuses it.
            props.opMode = 2;
            props.execFreqUnit = 2;
            props.execFreq = 24;
            map[4] = 0x05;   // virtual drives 0 and 2
            out["setCc"] = scheduleKv()->setCcProperties(id, reinterpret_cast<uint8_t*>(&props), map, sizeof map);
            out["prAfter"] = readSchedule(id, true);
            out["ccAfter"] = readSchedule(id, false);
        });
    const njson& o = run.results;
    // From the fixture's short form: auto, weekly (168 hours), next start.
    EXPECT_EQ(o["pr"]["status"], 0);
    EXPECT_EQ(o["pr"]["current"], njson({1, 1797649200000, 2, 168, 0x0E, 52}));
    EXPECT_EQ(o["pr"]["populated"], njson({1, 1, 1}));
    EXPECT_EQ(o["pr"]["modifiable"], njson({1, 1, 0}));   // the maximum frequency is read-only
    EXPECT_EQ(o["pr"]["defaultExecFreq"], 168);
    EXPECT_EQ(o["pr"]["maps"][0], njson({256, njson::array()}));
    EXPECT_EQ(o["pr"]["maps"][2][1], njson({10, 12}));
    EXPECT_EQ(o["cc"]["current"][0], 1);   // sequential
    EXPECT_EQ(o["cc"]["current"][1], 1797735600000);
    EXPECT_EQ(o["cc"]["maps"][1][0], 0);   // no drive maps for the consistency check

    EXPECT_EQ(o["setPr"], 0);
    EXPECT_EQ(o["setCc"], 0);
    EXPECT_EQ(o["prAfter"]["current"], njson({0, 0, 4, 7, 0x0E, 52}));
    EXPECT_EQ(o["prAfter"]["maps"][0][1], njson({1}));
    EXPECT_EQ(o["ccAfter"]["current"], njson({2, 0, 2, 24, 0x0E, 52}));
    EXPECT_EQ(o["ccAfter"]["maps"][0][1], njson({0, 2}));
    // Both property reads issue twice (the maps have bits); each set once.
    EXPECT_EQ(countDcmd(run, "0x01040200"), 4u);
    EXPECT_EQ(countDcmd(run, "0x01040300"), 1u);

    const njson& pr = run.state["controllers"][0]["schedules"]["patrolRead"];
    EXPECT_EQ(pr["execFreqUnit"], 4);
    EXPECT_EQ(pr["excludedLds"], njson({1}));
    EXPECT_FALSE(pr.contains("delayHours"));   // the short form gives way to the fields
    // The drives of the last run are not part of what a set sends, so they survive it.
    EXPECT_EQ(pr["lastPds"], njson({10, 12}));
}

// The data manager's schedule readers succeed against the emulated firmware.
TEST(EmuSchedules, DataManagerReadsTheSchedules)
{
    EmuRun run = runWithEmulator(
        "raid.json", [](njson& s) { s["controllers"][0]["schedules"]["consistencyCheck"]["excludedLds"] = {0, 2}; },
        [](CtrlDataManager* m, njson& out) {
            char text[2048] = {};
            uint8_t populated = 0, modifiable = 0, afterBoot = 0;
            out["start"] = m->getPatrolReadSchedStartTime(text, sizeof text, &populated, &modifiable, &afterBoot);
            out["text"] = text;
            out["flags"] = {populated, modifiable, afterBoot};
            json::Object next;
            out["next"] = m->getShowNextSchdTask(next);
            out["nextRows"] = dmtest::rowsJson(next);
            ArrayList<unsigned short> ids;
            out["excluded"] = m->getCcSchedExcludedLdList(ids);
            for (uint16_t i = 0; i < ids.getCount(); ++i) out["ids"].push_back(ids.get(i));
        });
    const njson& o = run.results;
    EXPECT_EQ(o["start"], 0);
    // The fixture's start, 1797649200000 milliseconds after 1970 began, is this time in UTC.
    EXPECT_EQ(o["text"], "2026/12/19 03:00:00");
    EXPECT_EQ(o["flags"], njson({1, 1, 0}));
    EXPECT_EQ(o["next"], 0);
    EXPECT_FALSE(o["nextRows"].empty());
    EXPECT_EQ(o["excluded"], 0);
    EXPECT_EQ(o["ids"], njson({0, 2}));
}

// Invalid schedule records are refused with the field named; the state stays.
TEST(EmuSchedules, InvalidScheduleRecordsAreRefused)
{
    vttest::TempDir dir;
    // One unedited copy serves all the cases, so the comparison after the loop would show a change
    // made by any of them.
    std::string path = stateCopy(dir, "raid.json", nullptr);
    // Builds a record that is valid but for the arguments a case spoils. These commands are sent
    // raw, so the header with its type and its size of 40 is filled in here.
    auto record = [](uint8_t opMode, uint8_t unit, uint16_t maxFreq) {
        KV8_PR_CC_PROPERTIES p{};
        p.header.info = 1;
        p.header.availableSizeInBytes = 40;
        p.opMode = opMode;
        p.supportedUnits = 0x0E;
        p.execFreqUnit = unit;
        p.execFreq = 1;
        p.maxFreqUnit = 8;
        p.maxFreq = maxFreq;
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&p);
        return std::vector<uint8_t>(b, b + sizeof p);
    };
    // The bit count and the byte length are separate arguments, so a map can claim more bits than
    // it holds: 40 bits need 12 bytes, and one case gives it 8.
    auto bitmap = [](uint16_t bits, std::vector<uint8_t> words, size_t length) {
        std::vector<uint8_t> m(length, 0);
        m[0] = static_cast<uint8_t>(bits);
        m[1] = static_cast<uint8_t>(bits >> 8);
        for (size_t i = 0; i < words.size() && 4 + i < length; ++i) m[4 + i] = words[i];
        return m;
    };
    struct Case {
        const char* what;
        uint32_t opcode;
        std::vector<uint8_t> rec, map;
        uint16_t status;
        uint32_t ext0, ext1;
    };
    // The first extended word is the byte offset of the refused field, and the second packs buffer
    // and length: paramAt(33, 2) is 2 | 66 << 16 = 0x00420002. Location 33 is the record and 34
    // the map. A maximum frequency of 52 is accepted because it equals the current value; 53 would
    // change it.
    const Case cases[] = {
        {"read-only maximum frequency", 0x01040300, record(1, 2, 53), bitmap(0, {}, 8), 0x0A, 34, paramAt(33, 2)},
        {"unit not offered", 0x01040300, record(1, 16, 52), bitmap(0, {}, 8), 0x0A, 25, paramAt(33, 1)},
        {"patrol-read mode 2", 0x01040300, record(2, 2, 52), bitmap(0, {}, 8), 0x0A, 12, paramAt(33, 1)},
        {"excluded drive 9 does not exist", 0x01080300, record(1, 2, 52), bitmap(40, {0, 0x02}, 12), 0x0A, 4,
         paramAt(34, 4)},
        {"map shorter than its bits", 0x01080300, record(1, 2, 52), bitmap(40, {}, 8), 0x0A, 0, paramAt(34, 2)},
    };
    for (const Case& c : cases) {
        Answer a = sendRaw(path, c.opcode, {},
                           {{VT8_BUF_TYPE_DATA_OUT, c.rec}, {VT8_BUF_TYPE_DATA_OUT, c.map}});
        // If no answer came back, fwStatus keeps its initial 0xFFFF and the case fails here.
        EXPECT_EQ(a.fwStatus, c.status) << c.what;
        EXPECT_EQ(a.ext0, c.ext0) << c.what;
        EXPECT_EQ(a.ext1, c.ext1) << c.what;
    }
    // Both files are parsed before they are compared, so the different formatting of the copy does
    // not matter.
    EXPECT_EQ(loadState(path), loadState(vttest::sourcePath("emulator/fixtures/raid.json")));
}

// Start, suspend, resume and stop move the patrol-read state; a control that
// does not fit the state is refused and changes nothing.
TEST(EmuSchedules, PatrolReadControlsFollowTheState)
{
    // The status is the expected answer to the control, and the state is the one expected after
    // it, whether the control was accepted or refused.
    struct Step {
        uint32_t opcode;
        uint8_t b4;
        uint32_t status;
        int state;
    };
    // The steps form one chain, so moving one changes what the next meets. State 0 is stopped, 2
    // running and 3 suspended: a second start in state 2 is refused with 0x0D, and so is a resume
    // before the suspend. The last opcode is not a patrol-read control; it reports 0 and leaves
    // the state at 0.
    const Step steps[] = {
        {KV8_DCMD_PR_STOP, 0, 0x0D, 0},   {KV8_DCMD_PR_START, 0, 0, 2},     {KV8_DCMD_PR_START, 0, 0x0D, 2},
        {KV8_DCMD_PR_RESUME, 1, 0x0D, 2}, {KV8_DCMD_PR_SUSPEND, 1, 0, 3},   {KV8_DCMD_PR_RESUME, 1, 0, 2},
        {KV8_DCMD_PR_STOP, 0, 0, 0},      {KV8_DCMD_NVCACHE_REKEY, 0, 0, 0},
    };
    EmuRun run = runWithEmulator(
        "raid.json", [](njson& s) { s["controllers"][0]["schedules"]["patrolRead"]["status"] = {{"iterations", 12}}; },
        [&](CtrlDataManager* m, njson& out) {
            for (const Step& s : steps) {
                KV8_DCMD_MBOX box = mbox();
                box.b[4] = s.b4;
                uint32_t status = scheduleKv()->issuePROperation(m->getCtrlId(), s.opcode, box);
                uint8_t rec[24] = {};
                uint8_t* p = rec;
                // The status is read back after refused controls too. The buffer is zeroed
                // beforehand, so a read that filled in nothing would show 0 iterations and not the
                // 12 from the fixture.
                scheduleKv()->getPrStatus(m->getCtrlId(), &p);
                auto st = recordAt<KV8_PR_CC_STATUS>(rec);
                out["steps"].push_back({status, st.state, st.iterations});
            }
            uint8_t cc[24] = {};
            uint8_t* p = cc;
            // Braced elements are evaluated in order, so the call fills cc before its bytes are
            // taken.
            out["cc"] = {scheduleKv()->getCcStatus(m->getCtrlId(), &p), cc[0], cc[18]};
        });
    // A shorter list must stop the test here, before the loop indexes it.
    ASSERT_EQ(run.results["steps"].size(), std::size(steps));
    for (size_t i = 0; i < std::size(steps); ++i) {
        EXPECT_EQ(run.results["steps"][i][0], steps[i].status) << i;
        EXPECT_EQ(run.results["steps"][i][1], steps[i].state) << i;
        EXPECT_EQ(run.results["steps"][i][2], 12) << i;
    }
    EXPECT_EQ(run.results["cc"], njson({0, 0x39, 0}));
    EXPECT_EQ(run.state["controllers"][0]["schedules"]["patrolRead"]["status"]["state"], 0);
}

// Each schedule's commit sends its own excluded virtual drives, also after
// the other schedule's load has taken the shared maps in the same run.
TEST(EmuSchedules, EachCommitSendsItsOwnExclusions)
{
    // Both load orders are run, because the schedule loaded last is the one whose exclusions are
    // left in the shared maps.
    for (bool prFirst : {false, true}) {
        SCOPED_TRACE(prFirst ? "patrol read loaded first" : "consistency check loaded first");
        EmuRun run = runWithEmulator(
            "raid.json",
            [](njson& s) {
                njson& sc = s["controllers"][0]["schedules"];
                sc["patrolRead"]["excludedLds"] = {1};
                sc["consistencyCheck"]["excludedLds"] = {0, 2};
            },
            [&](CtrlDataManager* m, njson& out) {
                ArrayList<unsigned short> pr, cc;
                if (prFirst) {
                    m->getPRSchedExcludedLdList(pr);
                    m->getCcSchedExcludedLdList(cc);
                } else {
                    // In this order patrol read loads last, and the consistency check commits
                    // next. A commit that took the shared maps as they stood would send {1} in
                    // place of {0, 2}.
                    m->getCcSchedExcludedLdList(cc);
                    m->getPRSchedExcludedLdList(pr);
                }
                for (uint16_t i = 0; i < pr.getCount(); ++i) out["pr"].push_back(pr.get(i));
                for (uint16_t i = 0; i < cc.getCount(); ++i) out["cc"].push_back(cc.get(i));
                m->setCCMaxVD(3);
                out["ccCommit"] = m->setCcScProperties();
                uint8_t mode = 0, populated = 0, modifiable = 0;
                // The mode is read and set again unchanged, so the commit has a mode to send
                // without altering the schedule.
                m->getPrMode(&mode, &populated, &modifiable);
                m->setPrMode(mode);
                out["prCommit"] = m->setPrProperties();
            });
        const njson& o = run.results;
        EXPECT_EQ(o["pr"], njson({1}));
        EXPECT_EQ(o["cc"], njson({0, 2}));
        EXPECT_EQ(o["ccCommit"], 0);
        EXPECT_EQ(o["prCommit"], 0);
        const njson& sc = run.state["controllers"][0]["schedules"];
        // The stored exclusions are the real proof, as a commit with the other schedule's map
        // could still answer 0.
        EXPECT_EQ(sc["consistencyCheck"]["excludedLds"], njson({0, 2}));
        EXPECT_EQ(sc["patrolRead"]["excludedLds"], njson({1}));
    }
}
