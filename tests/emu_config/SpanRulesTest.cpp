// The span rules the emulated firmware applies to a new drive group: at most
// maxSpansPerLd spans, all as wide as the first, none wider than
// maxPdsPerArray. A refused request changes nothing.
#include <gtest/gtest.h>

#include "tests/emu_config/ConfigSupport.h"

using namespace cfgtest;

namespace {

constexpr int kSpanInvalidParameter = 0x0A;

// Builds an empty list: an 8-byte header with the record count at bytes 2 and 4 and the record
// size at byte 6, then n zeroed records. For example, records(2, 32) is 8 + 64 = 72 bytes long.
std::vector<uint8_t> records(uint16_t n, uint16_t size)
{
    std::vector<uint8_t> b(8 + size_t(n) * size, 0);
    b[0] = 2;
    std::memcpy(b.data() + 2, &n, 2);
    std::memcpy(b.data() + 4, &n, 2);
    std::memcpy(b.data() + 6, &size, 2);
    return b;
}

// The slot is worked out from sizeof rec, not from the size in the header, so T must be exactly as
// large as the size given to records(), and i must stay below its n.
template <typename T>
void putRecord(std::vector<uint8_t>& b, size_t i, const T& rec)
{
    std::memcpy(b.data() + 8 + i * sizeof rec, &rec, sizeof rec);
}

// One RAID 0 LD over new arrays, spans[i] the device ids of array i (the
// fresh fixture's 512-byte disks are ids 40-47).
int createSpanned(uint32_t ctrlId, const std::vector<std::vector<uint16_t>>& spans)
{
    // The drives are totalled first because the map is a single list across all arrays and needs
    // its full size before any row is written; row then runs on from one array to the next.
    uint16_t arrays = static_cast<uint16_t>(spans.size()), drives = 0;
    for (const auto& s : spans)
        drives = static_cast<uint16_t>(drives + s.size());
    auto a = records(arrays, 32), map = records(drives, 16), lds = records(1, 24), props = records(1, 40),
         params = records(1, 64), sp = records(arrays, 8);
    size_t row = 0;
    for (uint16_t i = 0; i < arrays; ++i) {
        KV8_CFG_ARRAY r{};
        r.arrayRef = i;
        r.state = 3;
        r.blockSize = 512;
        r.sizeInBlocks = 1048576;
        putRecord(a, i, r);
        for (uint16_t id : spans[i]) {
            KV8_CFG_PD_MAP m{};
            m.arrayRef = i;
            m.deviceId = id;
            m.seqNum = 1;
            putRecord(map, row++, m);
        }
        KV8_CFG_SPAN s{};
        s.arrayRef = i;
        putRecord(sp, i, s);
    }
    KV8_CFG_LD ld{};
    ld.header.info = 1;
    ld.header.availableSizeInBytes = 24;
    ld.blockSize = 4096;
    // Each drive gives 1048576 blocks of 512 bytes, but the LD counts 4096-byte blocks, hence the
    // division by 8: four drives make 524288 blocks.
    ld.sizeInBlocks = uint64_t(1048576) * drives / 8;
    putRecord(lds, 0, ld);
    KV8_CFG_LD_PROP p{};
    p.header.info = 1;
    p.header.availableSizeInBytes = 40;
    putRecord(props, 0, p);
    KV8_CFG_LD_PARAM q{};
    q.header.info = 1;
    q.header.availableSizeInBytes = 64;
    q.stripSize = 7;
    q.numBlocks = 1048576;
    // The width is taken from the first span alone, so spans must not be empty. For {40, 41}, {42,
    // 43, 44} the request claims 2 drives per span while the map lists three for array 1.
    q.numDrivesPerSpan = static_cast<uint16_t>(spans[0].size());
    q.spanDepth = static_cast<uint8_t>(arrays);
    q.state = 3;
    putRecord(params, 0, q);
    fw::HeldAnswer result;
    uint32_t status = kv()->createVirtualDisk(ctrlId, a.data(), map.data(), lds.data(), props.data(), params.data(),
                                              sp.data(), &result, mbox());
    return static_cast<int>(status);
}

TEST(EmuSpanRules, NewDriveGroupSpansAreCheckedAgainstTheLimits)
{
    // A case with an edit lowers one limit to 2 in the fixture before the run, so three disks are
    // enough to exceed it.
    struct Case {
        const char* name;
        std::vector<std::vector<uint16_t>> spans;
        int status;
        void (*edit)(njson&);
    } cases[] = {
        {"two equal spans", {{40, 41}, {42, 43}}, 0, nullptr},
        {"spans of different widths", {{40, 41}, {42, 43, 44}}, kSpanInvalidParameter, nullptr},
        {"more spans than allowed", {{40}, {41}, {42}}, kSpanInvalidParameter,
         [](njson& s) { s["controllers"][0]["staticInfo"]["maxSpansPerLd"] = 2; }},
        {"a span wider than an array may be", {{40, 41, 42}}, kSpanInvalidParameter,
         [](njson& s) { s["controllers"][0]["staticInfo"]["maxPdsPerArray"] = 2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = dmtest::runWithEmulator(
            "fresh.json", [&](njson& s) { if (c.edit) c.edit(s); },
            [&](CtrlDataManager* m, njson& r) { r["status"] = createSpanned(m->getCtrlId(), c.spans); });
        EXPECT_EQ(run.results["status"], c.status);
        // A refusal must also leave no virtual drive behind, not just return the right status.
        EXPECT_EQ(run.state["controllers"][0]["virtualDrives"].size(), c.status == 0 ? 1u : 0u);
    }
}

}  // namespace
