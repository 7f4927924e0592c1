// Snapdump commands answered by the emulated firmware, through the facade
// and the real library.
#include <gtest/gtest.h>

#include <cstring>

#include "emulator/EmuDcmd.h"
#include "tests/emu_ctrl_features/FeatureRun.h"

namespace {

using feat::json;

// The sizes suit the read tests: 70000 bytes need several pieces, 10 gives a short snapdump to
// read past, and 1 is the smallest read. The gaps between the ids leave 0 free for a new snapdump
// and 2 for a missing one. No capabilities are seeded here.
void threeSnapdumps(json& c)
{
    c["snapdump"] = {{"properties", {{"saveCountAcrossPowerCycle", 3}}},
                     {"snapdumps",
                      {{{"id", 1}, {"timeMs", 500}, {"size", 70000}, {"trigger", 1}},
                       {{"id", 4}, {"timeMs", 1767225600000ull}, {"size", 10}, {"trigger", 2}},
                       {{"id", 7}, {"timeMs", 9}, {"size", 1}, {"trigger", 3}}}}};
}

// Reads a whole snapdump the way the data manager does: 32 KiB pieces until
// the listed size is reached.
json readWhole(uint32_t ctrlId, uint8_t id, uint32_t size)
{
    VantorumFacade* f = VantorumFacade::getInstance();
    // 32768 data bytes plus the 8-byte header in front of them.
    std::vector<uint8_t> data(32776);
    uint8_t* buffer = data.data();
    uint32_t offset = 0, pieces = 0;
    bool pattern = true;
    while (offset < size) {
        KV8_SNAPDUMP_DATA_REQUEST req{};
        req.header.info = 0x38;
        req.pieceOffset = offset;
        // The full piece is requested even near the end; the answer's own length tells how much
        // came back.
        req.pieceLength = 32768;
        req.snapdumpId = id;
        // Cleared before each read, so bytes of the previous piece cannot satisfy the pattern
        // check.
        std::memset(buffer, 0, data.size());
        uint32_t rc = f->getSnapdumpData(ctrlId, reinterpret_cast<uint8_t*>(&req), &buffer);
        if (rc != 0)
            return {{"rc", rc}};
        // The length at byte 4 includes the 8-byte header. For 70000 bytes the pieces are 32768,
        // 32768 and 4464. An accepted answer has to carry data, as the loop moves on by n alone.
        uint32_t n = feat::u32(buffer + 4) - 8;
        for (uint32_t i = 0; i < n; ++i)
            pattern = pattern && buffer[8 + i] == vt8emu::snapdumpByte(id, offset + i);
        offset += n;
        ++pieces;
    }
    return {{"rc", 0}, {"bytes", offset}, {"pieces", pieces}, {"pattern", pattern}};
}

// A reader that asks a piece at a wrong offset must get other bytes: no
// 32 KiB piece of a snapdump equals another piece of it or the same piece
// of another snapdump.
TEST(EmuSnapdump, NoPieceRepeatsAnother)
{
    // Two ids with four pieces each give eight blocks, compared pair by pair. The generator is
    // called directly, with no emulator run.
    std::vector<std::vector<uint8_t>> pieces;
    for (uint8_t id : {1, 2})
        for (uint32_t start : {0u, 32768u, 65536u, 98304u}) {
            std::vector<uint8_t> piece(32768);
            for (uint32_t i = 0; i < piece.size(); ++i)
                piece[i] = vt8emu::snapdumpByte(id, start + i);
            pieces.push_back(piece);
        }
    for (size_t a = 0; a < pieces.size(); ++a)
        for (size_t b = a + 1; b < pieces.size(); ++b)
            EXPECT_NE(pieces[a], pieces[b]) << a << " " << b;
}

// The order of the reads matters here: the assertion on the status list counts the data commands
// by position.
TEST(EmuSnapdump, ReadsPropertiesListAndData)
{
    auto run = feat::run(threeSnapdumps, [](uint32_t id, json& out) {
        VantorumFacade* f = VantorumFacade::getInstance();
        KV8_SNAPDUMP_PROPERTIES p[3] = {};
        uint8_t* r[3] = {reinterpret_cast<uint8_t*>(&p[0]), reinterpret_cast<uint8_t*>(&p[1]),
                         reinterpret_cast<uint8_t*>(&p[2])};
        out["prop"] = f->getSnapdumPropInfo(id, &r[0], &r[1], &r[2]);
        for (int i = 0; i < 3; ++i)
            out["props"].push_back({p[i].saveCountAcrossPowerCycle, p[i].capabilities});

        fw::HeldAnswer list;
        out["list"] = f->getSnapdumpInfo(id, &list);
        const fw::ReplyArrayView entries(list, sizeof(KV8_SNAPDUMP_INFO));
        for (size_t i = 0; i < entries.count(); ++i) {
            KV8_SNAPDUMP_INFO e;
            std::memcpy(&e, entries.at(i), sizeof e);
            out["entries"].push_back({e.snapdumpId, e.timeStampMs, e.sizeInBytes, e.triggerType});
        }
        out["whole"] = readWhole(id, 1, 70000);
        out["small"] = readWhole(id, 7, 1);
        // Id 2 lies between the seeded ids, so its very first piece is refused.
        out["missing"] = readWhole(id, 2, 10);
        out["pastEnd"] = feat::toJson(feat::send(id, KV8_DCMD_SNAPDUMP_DATA_GET, [](FacadeCmd& c) {
            // Static because send issues the command after this lambda has returned, when ordinary
            // locals would be gone.
            static KV8_SNAPDUMP_DATA_REQUEST req{};
            static uint8_t data[40];
            req.header.info = 0x39;
            req.header.availableSizeInBytes = 24;
            // Snapdump 4 holds 10 bytes, at offsets 0 to 9, so 10 is the first offset past its
            // end.
            req.pieceOffset = 10;
            req.pieceLength = 32;
            req.snapdumpId = 4;
            c.to(&req, sizeof req);
            c.from(data, sizeof data);
        }));
    });
    const json& r = run.results;
    EXPECT_EQ(r["prop"], 0);
    // Save count populated and modifiable; every capability, not modifiable.
    EXPECT_EQ(r["props"], json::parse("[[3,63],[1,255],[1,0]]"));
    EXPECT_EQ(r["list"], 0);
    EXPECT_EQ(r["entries"], json::parse("[[1,500,70000,1],[4,1767225600000,10,2],[7,9,1,3]]"));
    // Three entries do not fit the first 32 bytes: the list was asked twice.
    EXPECT_EQ(dmtest::countDcmd(run, "0x010E0300"), 2u);
    EXPECT_EQ(r["whole"], json::parse(R"({"rc":0,"bytes":70000,"pieces":3,"pattern":true})"));
    EXPECT_EQ(r["small"]["pieces"], 1);
    EXPECT_NE(r["missing"]["rc"], 0);
    // The missing one was refused as "snapdump not present"; the piece past
    // the end names the request's pieceOffset.
    std::vector<int> st = feat::fwStatuses(run, "0x010E0400");
    // Three pieces of snapdump 1, one of snapdump 7, the missing one at index 4, and the piece
    // past the end last. Another data read in the body would shift these indexes.
    ASSERT_EQ(st.size(), 6u);
    EXPECT_EQ(st[4], 0x8B);
    EXPECT_EQ(r["pastEnd"]["fw"], 0x0A);
    // pieceOffset is a 4-byte field at byte 8 of the request, which went out as buffer 2.
    EXPECT_EQ(r["pastEnd"]["ext0"], 8);
    EXPECT_EQ(r["pastEnd"]["ext1"], feat::bufferLocation(2, 4));
}

// Runs every change in one child, then checks the saved state. The clear comes after the other
// sets, which shows that it leaves their results alone.
TEST(EmuSnapdump, SetsAndClearsChangeTheSavedState)
{
    auto run = feat::run(threeSnapdumps, [](uint32_t id, json& out) {
        VantorumFacade* f = VantorumFacade::getInstance();
        KV8_SNAPDUMP_PROPERTIES p[3] = {};
        uint8_t* r[3] = {reinterpret_cast<uint8_t*>(&p[0]), reinterpret_cast<uint8_t*>(&p[1]),
                         reinterpret_cast<uint8_t*>(&p[2])};
        f->getSnapdumPropInfo(id, &r[0], &r[1], &r[2]);
        // Based on the values just read, so the save count is the one field that differs.
        KV8_SNAPDUMP_PROPERTIES changed = p[0];
        changed.saveCountAcrossPowerCycle = 5;
        out["set"] = f->setSnapdumpProp(id, reinterpret_cast<uint8_t*>(&changed));
        KV8_SNAPDUMP_PROPERTIES again[3] = {};
        uint8_t* a[3] = {reinterpret_cast<uint8_t*>(&again[0]), reinterpret_cast<uint8_t*>(&again[1]),
                         reinterpret_cast<uint8_t*>(&again[2])};
        f->getSnapdumPropInfo(id, &a[0], &a[1], &a[2]);
        out["reread"] = again[0].saveCountAcrossPowerCycle;
        // The capabilities are the firmware's own.
        KV8_SNAPDUMP_PROPERTIES caps = again[0];
        caps.capabilities = 0x01;
        // Sent raw to see the location of the refusal: the capabilities byte at offset 14 of the
        // record.
        out["caps"] = feat::toJson(feat::send(id, KV8_DCMD_SNAPDUMP_PROP_SET, [&](FacadeCmd& c) {
            c.record(&caps, sizeof caps);
        }));

        // An 8-byte header and 100 data bytes. The length written at byte 4 is the total, 108,
        // while the saved dataSize is 100 because the header is not counted.
        std::vector<uint8_t> record(8 + 100, 0xAB);
        record[0] = 0x38;
        uint32_t len = static_cast<uint32_t>(record.size());
        std::memcpy(record.data() + 4, &len, 4);
        KV8_DCMD_MBOX mbox{};
        // The second mailbox word carries the fault code; 0x1234 is saved as 4660.
        mbox.w[1] = 0x1234;
        out["enhanced"] = f->setEnhancedSnapdumpInfo(id, record.data(), mbox);
        out["clear"] = f->clearSnapdump(id);
        // A set command carrying an old controller reference is stale.
        uint32_t old = feat::ctrlRef(id) + 0x10000;
        // The current reference was raised by 0x10000, which leaves its low 16 bits as they were,
        // and that difference is enough for status 9.
        out["stale"] = feat::toJson(feat::send(id, KV8_DCMD_SNAPDUMP_CLEAR, [&](FacadeCmd& c) {
            c.frame.mbox.w[0] = old;
        }));
    });
    const json& r = run.results;
    EXPECT_EQ(r["set"], 0);
    EXPECT_EQ(r["reread"], 5);
    EXPECT_EQ(r["caps"]["fw"], 0x0A);
    EXPECT_EQ(r["caps"]["ext0"], 14);
    EXPECT_EQ(r["caps"]["ext1"], feat::bufferLocation(2, 1));
    EXPECT_EQ(r["enhanced"], 0);
    EXPECT_EQ(r["clear"], 0);
    EXPECT_EQ(r["stale"]["fw"], 9);
    const json& sd = feat::ctrl(run.state)["snapdump"];
    EXPECT_EQ(sd["properties"]["saveCountAcrossPowerCycle"], 5);
    EXPECT_EQ(sd["enhanced"], json::parse(R"({"faultCode":4660,"dataSize":100})"));
    // The clear empties the list but keeps the properties and the enhanced record saved before it.
    EXPECT_TRUE(sd["snapdumps"].empty());
}

// On-demand requests: the reply names the new snapdump, which the next list
// shows; refusals follow the capabilities and the request.
TEST(EmuSnapdump, OndemandRequests)
{
    struct Case {
        const char* name;
        int caps;
        uint8_t kind;                      // mailbox byte 4
        std::vector<uint32_t> functions;   // none: no function list
        int fw;
        uint32_t ext1;
    };
    // 0x3F sets all six capability bits. 0x3D lacks the bit worth 2 and refuses even a plain
    // request, with a status of its own. 0x1F lacks the bit worth 32 and refuses only kind 2 here,
    // as an invalid mailbox byte 4.
    const std::vector<Case> cases = {
        {"plain", 0x3F, 0, {}, 0, 0},
        {"functions", 0x3F, 0, {0}, 0, 0},
        {"exttty", 0x3F, 2, {}, 0, 0},
        {"not allowed", 0x3D, 0, {}, 0x8C, 0},
        {"exttty unsupported", 0x1F, 2, {}, 0x0A, feat::mailboxLocation(4, 1)},
        {"unknown function", 0x3F, 0, {5}, 0x0A, feat::bufferLocation(4, 4)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto run = feat::run(
            [&](json& c) {
                // Must come first: it replaces the whole snapdump section and would wipe the two
                // settings below.
                threeSnapdumps(c);
                c["snapdump"]["properties"]["capabilities"] = k.caps;
                // This becomes the size of the new snapdump, seen in both the reply and the saved
                // list.
                c["snapdump"]["ondemandSize"] = 4096;
            },
            [&](uint32_t id, json& out) {
                uint32_t ref = feat::ctrlRef(id);
                KV8_SNAPDUMP_INFO reply{};
                // Both lists have an 8-byte header and 4 bytes per function. They are declared
                // outside the build lambda because the command is issued after it returns.
                std::vector<uint8_t> list(8 + 4 * k.functions.size(), 0), results(list.size(), 0);
                uint16_t n = static_cast<uint16_t>(k.functions.size());
                // Header of the function list: the count goes in at bytes 2 and 4, the element
                // size of 4 at byte 6.
                list[0] = 2;
                std::memcpy(&list[2], &n, 2);
                std::memcpy(&list[4], &n, 2);
                list[6] = 4;
                for (size_t i = 0; i < k.functions.size(); ++i)
                    std::memcpy(&list[8 + 4 * i], &k.functions[i], 4);
                feat::Answer a = feat::send(id, KV8_DCMD_SNAPDUMP_ONDEMAND, [&](FacadeCmd& c) {
                    c.frame.mbox.w[0] = ref;
                    c.frame.mbox.b[4] = k.kind;
                    // The order of these calls numbers the buffers: the reply is 2, the empty one
                    // 3, the function list 4 and the results 5. Without the empty one the list
                    // would move to 3, and the refusal would no longer match bufferLocation(4, 4).
                    c.from(&reply, sizeof reply);
                    if (n) {
                        c.empty();
                        c.to(list.data(), static_cast<uint32_t>(list.size()));
                        c.from(results.data(), static_cast<uint32_t>(results.size()));
                    }
                });
                out["answer"] = feat::toJson(a);
                out["reply"] = {reply.header.info, reply.snapdumpId, reply.sizeInBytes, reply.timeStampMs, reply.triggerType};
                out["results"] = feat::bytes(results.data(), results.size());
            });
        const json& r = run.results;
        EXPECT_EQ(r["answer"]["fw"], k.fw);
        EXPECT_EQ(r["answer"]["ext1"], k.ext1);
        const json& saved = feat::ctrl(run.state)["snapdump"]["snapdumps"];
        // A refused request must not leave a new entry behind, so the three seeded ones remain.
        if (k.fw != 0) {
            EXPECT_EQ(saved.size(), 3u);
            continue;
        }
        // Ids 1, 4 and 7 are taken: the new one is 0, taken now, on demand.
        EXPECT_EQ(r["reply"], json::parse("[57,0,4096,1767225600000,2]"));
        ASSERT_EQ(saved.size(), 4u);
        // The new snapdump is appended after the seeded ones rather than sorted by id. Its time is
        // the clock value that feat::run fixes.
        EXPECT_EQ(saved[3], json::parse(R"({"id":0,"size":4096,"timeMs":1767225600000,"trigger":2})"));
        if (!k.functions.empty()) {
            std::vector<uint8_t> res = r["results"];
            EXPECT_EQ(res[0], 0x3A);       // filled array
            // One function was requested, so one result is counted; its entry starts after the
            // 8-byte header.
            EXPECT_EQ(feat::u16(&res[2]), 1);
            EXPECT_EQ(feat::u32(&res[8]), 0u);
        }
    }
}

}  // namespace
