// Controller settings and maintenance and the controller diagnostics,
// through the facade and the real library against the emulated firmware.
#include <gtest/gtest.h>

#include "facade/VantorumFacade.h"
#include "tests/emu_ctrl_settings/EmuCtrlSettingsSupport.h"

using namespace ecs;
using dmtest::countDcmd;
using dmtest::EmuRun;
using dmtest::runWithEmulator;

namespace {

// Exercises controller personality, factory defaults, NV cache, debug port, host information and
// diagnostics commands against emulated firmware. In most tests one callback edits the starting
// state, a second calls the library and stores what came back in a JSON object, and the
// expectations are checked after the run on those results, the final state or the number of
// commands sent. Two tests send raw commands to a state file copy instead, so they control the
// mailbox and record bytes themselves.
VantorumFacadeKV* kv() { return VantorumFacadeKV::getInstance(); }

}  // namespace

TEST(EmuCtrlSettings, ReadsAnswerFromTheStateFile)
{
    EmuRun run = runWithEmulator(
        "raid.json",
        [](njson& s) {
            njson& c = s["controllers"][0];
            // The facade hands these values back unscaled: 4096 with units 2 is still read as
            // 4096. Scaling by the units shows only in the rows that getBadBlockCount adds.
            c["nvCache"] = {{"flashCapacity", 4096}, {"badBlockCapacity", 8}, {"capacityUnits", 2}, {"badBlocksPercent", 3}};
            c["hostInfo"] = {{"pciSlot", 5}, {"slotGroup", 2}, {"slotForm", 1}, {"genericData", "0a0b0c"}};
            c["debugPort"] = {{"info", "0102"}, {"portState", "07"}, {"portStateMask", "01"}};
        },
        [](CtrlDataManager* m, njson& out) {
            uint32_t id = m->getCtrlId();
            fw::HeldAnswer list;
            out["personality"] = kv()->getControllerPersonality(id, &list);
            fw::ReplyArrayView entries(list, sizeof(KV8_PERSONALITY_INFO));
            // Without an answer the list keys stay unset, so the comparisons after the run fail
            // instead of the loop reading a missing reply.
            if (list) {
                out["personalities"] = entries.available();
                for (size_t i = 0; i < entries.count(); ++i) {
                    auto e = recordAt<KV8_PERSONALITY_INFO>(entries.at(i));
                    // The name is a fixed field of 32 bytes. Bounding the string to 32 and then
                    // taking c_str() cuts it at the first zero byte, so the padding does not take
                    // part in the comparison.
                    out["entries"].push_back({e.personalityId, std::string(e.personalityName, 32).c_str(), e.flags});
                }
            }
            uint8_t nv[40] = {}, erased[40] = {};
            out["nv"] = kv()->getNVCacheInfo(id, nv);
            auto r = recordAt<KV8_NVCACHE_INFO>(nv);
            out["nvFields"] = {r.flashCapacity, r.badBlockCapacity, r.capacityUnits, r.badBlocksPercent};
            // The erase fills an NV cache record of its own. It goes to a separate buffer, so the
            // 4096 checked below cannot be left over from the read before it.
            out["erase"] = kv()->issueFlashEraseOperation(id, erased);
            out["erasedCapacity"] = recordAt<KV8_NVCACHE_INFO>(erased).flashCapacity;
            uint8_t p[4][16] = {};
            uint8_t* ports[4] = {p[0], p[1], p[2], p[3]};
            out["debug"] = kv()->getCtrlDebugPortInformation(id, &ports[0], &ports[1], &ports[2], &ports[3]);
            // The payload of each record starts at byte 8. The first two records carry the info
            // and the port state, the last two their masks. The state gives no mask for the info,
            // so bytes 8 and 15 of the third record are 0xFF; the port state has mask 01, so the
            // fourth reads 1, then 0.
            out["debugBytes"] = {p[0][8], p[0][9], p[1][8], p[2][8], p[2][15], p[3][8], p[3][9]};
            uint8_t host[56] = {};
            uint8_t* hostPtr = host;
            uint8_t* generic = nullptr;
            // The host record goes into the caller's buffer, but the generic data comes back in an
            // array the call allocates, which the caller must release with delete[].
            out["host"] = kv()->getHostInformation(id, &hostPtr, &generic);
            auto h = recordAt<KV8_HOST_INFO>(host);
            out["hostFields"] = {h.pciSlot, h.slotGroup, h.slotForm};
            // The 32-bit length at offset 4 counts the header too: 8 bytes plus the 3 of "0a0b0c"
            // give 11. The data then runs from byte 8 (0x0a) to byte 10 (0x0c).
            out["generic"] = {generic[0], recordAt<uint32_t>(generic + 4), generic[8], generic[10]};
            delete[] generic;
        });
    const njson& o = run.results;
    EXPECT_EQ(o["personality"], 0);
    EXPECT_EQ(o["personalities"], 2);
    // The running RAID personality; HBA only with force.
    EXPECT_EQ(o["entries"], njson({{2, "RAID", 4}, {1, "HBA", 2}}));
    EXPECT_EQ(o["nv"], 0);
    EXPECT_EQ(o["nvFields"], njson({4096, 8, 2, 3}));
    EXPECT_EQ(o["erase"], 0);
    EXPECT_EQ(o["erasedCapacity"], 4096);
    EXPECT_EQ(o["debug"], 0);
    // A record given counts as populated unless its mask is given.
    EXPECT_EQ(o["debugBytes"], njson({1, 2, 7, 0xFF, 0xFF, 1, 0}));
    EXPECT_EQ(o["host"], 0);
    EXPECT_EQ(o["hostFields"], njson({5, 2, 1}));
    EXPECT_EQ(o["generic"], njson({0x39, 11, 0x0a, 0x0c}));
}

// Personality change requests and factory defaults: the state file keeps the
// request, a following read shows it; refusals as the firmware gives them.
TEST(EmuCtrlSettings, PersonalityRequestsAndFactoryDefaults)
{
    struct Case {
        uint16_t id;
        uint8_t force;
        uint32_t status;
        int requestedFlags;   // flags of the HBA entry afterwards
    };
    const Case cases[] = {
        {1, 0, 0x11, 2},   // needs force
        {1, 1, 0, 2 | 8},  // requested
        {2, 0, 0, 2},      // the running one: nothing pending
        {9, 0, 0x0A, 2},   // not a personality of this controller
    };
    // Each case has its own run from raid.json. The request accepted in the second case would
    // otherwise still show as flag 8 in the cases after it.
    for (const Case& c : cases) {
        EmuRun run = runWithEmulator("raid.json", nullptr, [&](CtrlDataManager* m, njson& out) {
            KV8_DCMD_MBOX change = mbox();
            change.w[0] = 0xDEAD;   // the facade puts the fresh reference there
            // The id fills bytes 4 and 5 of the mailbox and the force byte follows at 6, so both
            // sit in word 1, behind the controller reference in word 0.
            change.s[2] = c.id;
            change.b[6] = c.force;
            out["set"] = kv()->setControllerPersonality(m->getCtrlId(), change);
            fw::HeldAnswer list;
            kv()->getControllerPersonality(m->getCtrlId(), &list);
            // Entry 1 is HBA, in the order the first test checks. It is read again after the
            // change, so the flags show what the firmware kept, not what was asked.
            out["hbaFlags"] = recordAt<KV8_PERSONALITY_INFO>(fw::ReplyArrayView(list, sizeof(KV8_PERSONALITY_INFO)).at(1)).flags;
        });
        EXPECT_EQ(run.results["set"], c.status) << c.id;
        EXPECT_EQ(run.results["hbaFlags"], c.requestedFlags) << c.id;
        // Asking for the running personality also succeeds but leaves nothing pending, so the
        // state is checked only for the accepted HBA request.
        if (c.status == 0 && c.id == 1) {
            EXPECT_EQ(run.state["controllers"][0]["personalities"][1]["requested"], true);
        }
    }

    EmuRun run = runWithEmulator(
        "raid.json",
        [](njson& s) {
            njson& p = s["controllers"][0]["properties"];
            // The defaults must be copied before the current rate is changed. In the other order
            // both would hold 60 and a restore could not be told from no change.
            p["defaults"] = p["current"];
            p["current"]["rebuildRate"] = 60;
        },
        [](CtrlDataManager* m, njson& out) {
            out["defaults"] = kv()->setFactoryDefaultSettings(m->getCtrlId());
            uint8_t rec[4][136] = {};
            uint8_t* ptrs[4] = {rec[0], rec[1], rec[2], rec[3]};
            kv()->getCtrlProperties(m->getCtrlId(), &ptrs[0], &ptrs[1], &ptrs[2], &ptrs[3]);
            // Byte 28 of the first record is the rebuild rate. Reading it back through the library
            // checks the answer as well as the saved state.
            out["rebuildRate"] = rec[0][28];
        });
    EXPECT_EQ(run.results["defaults"], 0);
    EXPECT_EQ(run.results["rebuildRate"], 30);
    EXPECT_EQ(run.state["controllers"][0]["properties"]["current"]["rebuildRate"], 30);
}

// Set commands check the controller reference they carry; the refusal names
// the stale sequence number. Refused parameters name their place.
TEST(EmuCtrlSettings, StaleReferenceAndInvalidParameters)
{
    vttest::TempDir dir;
    // This controller does not answer the host-information command.
    std::string path = stateCopy(dir, "raid.json", [](njson& s) { s["controllers"][0].erase("hostInfo"); });
    // Every command below is refused, and a refusal must leave the state file as it was; the
    // comparison at the end relies on this copy.
    const njson before = loadState(path);
    const uint32_t ref = 0x10000;   // 0x10000 + bsg node 0
    struct Case {
        const char* what;
        uint32_t opcode;
        std::vector<uint8_t> mbox;
        std::vector<emutest::Entry> data;
        uint16_t status;
        uint32_t ext0, ext1;
    };
    std::vector<uint8_t> zeros(204800, 0);
    // The upper half of a reference is its sequence number: 0x30000 carries 3 where ref carries 1,
    // so the first refusal returns 3 in ext0. The personality and diagnostics cases use the
    // current ref, so that they get as far as the parameter check.
    const Case cases[] = {
        {"stale reference", 0x01050000, mboxWords({0x30000}), {}, 0x09, 3, 0},
        {"unknown personality", 0x010A0200, mboxWords({ref, 7}), {}, 0x0A, 4, paramAt(0, 2)},
        {"diagnostics of 0 s", 0x010B0100, mboxWords({ref, 0}),
         {{VT8_BUF_TYPE_DATA_OUT, zeros}, {VT8_BUF_TYPE_DATA_IN, std::vector<uint8_t>(1024)},
          {VT8_BUF_TYPE_DATA_IN, std::vector<uint8_t>(1024)}},
         0x0A, 0, paramAt(1, 4)},
        {"host information not offered", 0x010D0100, {},
         {{VT8_BUF_TYPE_DATA_IN, std::vector<uint8_t>(56)}, {VT8_BUF_TYPE_DATA_IN, std::vector<uint8_t>(1024)}},
         0x06, 0x010D0100, 0},
    };
    for (const Case& c : cases) {
        // Sent raw because the facade writes a fresh reference into word 0 itself, which would
        // hide the stale one.
        Answer a = sendRaw(path, c.opcode, c.mbox, c.data);
        EXPECT_EQ(a.fwStatus, c.status) << c.what;
        EXPECT_EQ(a.ext0, c.ext0) << c.what;
        EXPECT_EQ(a.ext1, c.ext1) << c.what;
    }
    EXPECT_EQ(loadState(path), before);
}

TEST(EmuCtrlSettings, DiagnosticsRunAndAnswerEveryTest)
{
    // The six built-in tests (one of each type) fit the first arrays; forty
    // need a second issue.
    for (size_t tests : {size_t(0), size_t(40)}) {
        EmuRun run = runWithEmulator(
            "raid.json",
            [&](njson& s) {
                if (!tests) return;
                // Index 3 gets type 4, the name "Test 3" and the only nonzero status, so the
                // fourth record read below shows that types, names and statuses stay aligned.
                for (size_t i = 0; i < tests; ++i)
                    s["controllers"][0]["diagnostics"].push_back(
                        {{"type", i + 1}, {"name", "Test " + std::to_string(i)}, {"status", i == 3 ? 1 : 0}});
            },
            [](CtrlDataManager* m, njson& out) {
                fw::HeldAnswer infoHeld, namesHeld;
                KV8_DCMD_MBOX box = mbox();
                // Word 1 is the duration in seconds; the answer is expected to give the same 20 as
                // its pass count.
                box.w[1] = 20;
                out["status"] = kv()->startAdapterDiag(m->getCtrlId(), &infoHeld, &namesHeld, box);
                const fw::ReplyArrayView info(infoHeld, sizeof(KV8_DIAG_INFO));
                const fw::ReplyArrayView names(namesHeld, sizeof(KV8_DIAG_NAME));
                // Guards the reads of entry 3. On a shorter answer the count stays unset and the
                // expectations fail.
                if (info.count() < 4 || names.count() < 4) return;
                out["count"] = info.count();
                auto fourth = recordAt<KV8_DIAG_INFO>(info.at(3));
                out["fourth"] = {fourth.diagType, fourth.diagStatus, fourth.diagPassCount};
                out["name"] = recordAt<KV8_DIAG_NAME>(names.at(3)).diagTestName;
            });
        const njson& o = run.results;
        EXPECT_EQ(o["status"], 0);
        EXPECT_EQ(o["count"], tests ? 40 : 6);
        EXPECT_EQ(o["fourth"], tests ? njson({4, 1, 20}) : njson({4, 0, 20}));
        EXPECT_EQ(o["name"], tests ? "Test 3" : "Cache memory");
        EXPECT_EQ(countDcmd(run, "0x010B0100"), tests ? 2u : 1u);
    }
}

// A host that writes a controller name whose bytes are not UTF-8 does not end
// the emulator: the name is kept with U+FFFD in their place.
TEST(EmuCtrlSettings, ANameThatIsNotUtf8NeverEndsTheEmulator)
{
    vttest::TempDir dir;
    std::string path = stateCopy(dir, "raid.json", nullptr);
    const std::vector<uint8_t> none(136, 0);
    // Reads the current properties first, so that the record written back differs from the
    // firmware's own only in the name.
    Answer read = sendRaw(path, 0x01020100, {},
                          {{VT8_BUF_TYPE_DATA_IN, none}, {VT8_BUF_TYPE_DATA_IN, none}, {VT8_BUF_TYPE_DATA_IN, none},
                           {VT8_BUF_TYPE_DATA_IN, none}});
    ASSERT_EQ(read.fwStatus, 0);
    ASSERT_EQ(read.buffers.size(), 4u);
    std::vector<uint8_t> record = read.buffers[0];
    ASSERT_EQ(record.size(), 136u);
    // 0xC3 opens a two-byte UTF-8 sequence, but the space after it cannot continue one. Only that
    // byte is replaced, by EF BF BD; the space and the escape sequence are valid UTF-8 and stay.
    const char name[] = "a\xc3 \x1b[2J";
    // Clears the whole field, since the new name is copied without its terminator and the tail of
    // a longer old name would remain.
    std::memset(record.data() + kv8cp::nameOffset, 0, KV8_CTRL_NAME_BYTES);
    std::memcpy(record.data() + kv8cp::nameOffset, name, sizeof name - 1);
    Answer written = sendRaw(path, 0x01020200, {}, {{VT8_BUF_TYPE_DATA_OUT, record}});
    EXPECT_EQ(written.fwStatus, 0);
    EXPECT_EQ(loadState(path)["controllers"][0]["properties"]["current"]["name"], "a\xef\xbf\xbd \x1b[2J");
}

// The NV cache rows of show all: capacities scaled to MiB by the capacity
// units, the consumed share as reported; a failed read adds nothing. Every
// call asks the firmware again.
TEST(EmuCtrlSettings, NvCacheRows)
{
    auto rows = [](uint64_t flash, uint64_t bad, int percent) {
        auto n = [](uint64_t v) { return "N:" + std::to_string(v); };
        return njson::array({njson::array({"NVCache Flash Capacity(MiB)", n(flash)}),
                             njson::array({"Bad Block Capacity(MiB)", n(bad)}),
                             njson::array({"Allowable bad blocks consumed(%)", n(percent)})});
    };
    // Units 0 and 1 leave a capacity as it is and units 3 multiplies it by 4: 1000 becomes 4000
    // and 5 becomes 20. The percentage is not scaled, and members left out of the state read as 0.
    struct Case {
        const char* what;
        njson nvCache;
        njson fault;
        uint32_t status;
        njson rows;   // null: none added
    } cases[] = {
        {"units 0", {{"flashCapacity", 1000}, {"badBlockCapacity", 3}, {"capacityUnits", 0}, {"badBlocksPercent", 7}},
         nullptr, 0, rows(1000, 3, 7)},
        {"units 1", {{"flashCapacity", 1000}, {"capacityUnits", 1}}, nullptr, 0,
         rows(1000, 0, 0)},
        {"units 3", {{"flashCapacity", 1000}, {"badBlockCapacity", 5}, {"capacityUnits", 3}, {"badBlocksPercent", 100}},
         nullptr, 0, rows(4000, 20, 100)},
        {"read refused", {{"flashCapacity", 1000}}, {{{"dcmd", "0x01070000"}, {"fwStatus", 4}}}, 4, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EmuRun run = runWithEmulator(
            "raid.json",
            [&](njson& s) {
                s["controllers"][0]["nvCache"] = c.nvCache;
                if (!c.fault.is_null())
                    s["controllers"][0]["faults"] = c.fault;
            },
            [](CtrlDataManager* m, njson& out) {
                json::Object rows;
                out["status"] = m->getBadBlockCount(rows);
                out["rows"] = dmtest::rowsJson(rows);
                // The second call fills its own object, so its rows cannot mix with those already
                // recorded.
                json::Object again;
                m->getBadBlockCount(again);
            });
        EXPECT_EQ(run.results["status"], c.status);
        if (c.rows.is_null())
            EXPECT_TRUE(run.results["rows"].empty()) << run.results["rows"];
        else
            EXPECT_EQ(run.results["rows"], c.rows);
        // Two calls send exactly two commands, in the refused case too: no answer is cached and a
        // failed read is not retried within a call.
        EXPECT_EQ(countDcmd(run, "0x01070000"), 2u);
    }
}
