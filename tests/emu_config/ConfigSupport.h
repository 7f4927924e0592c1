// Shared helpers of the configuration tests: each case runs facade calls in
// a child bound to a copy of an emulator fixture (dmtest::runWithEmulator)
// and hands back what it read as JSON.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "storagelib/abi/Kv8Structs.h"
#include "facade/VantorumFacadeKV.h"
#include "tests/datamgr/EmulatorRun.h"

namespace cfgtest {

using njson = nlohmann::json;

inline VantorumFacadeKV* kv() { return VantorumFacadeKV::getInstance(); }

inline uint16_t count(const uint8_t* array) { uint16_t n; std::memcpy(&n, array + 2, 2); return n; }

template <typename T>
T element(const uint8_t* array, size_t i)
{
    uint16_t size;
    std::memcpy(&size, array + 6, 2);
    T out;
    std::memcpy(&out, array + 8 + i * size, sizeof out);
    return out;
}

inline KV8_DCMD_MBOX mbox() { KV8_DCMD_MBOX m; std::memset(&m, 0, sizeof m); return m; }
inline KV8_DCMD_MBOX ldRef(uint16_t id, uint16_t seq, uint8_t selector = 0)
{
    KV8_DCMD_MBOX m = mbox();
    m.s[0] = id;
    m.s[1] = seq;
    m.b[4] = selector;
    return m;
}

// The live configuration as the facade reads it: the counts of the eleven
// arrays and the LDs' main fields.
inline njson readConfig(uint32_t ctrlId, bool foreign = false)
{
    uint8_t* b[11] = {};
    std::vector<uint8_t> bitmap(20, 0);
    uint32_t length = 20;
    std::memcpy(bitmap.data() + 4, &length, 4);
    uint8_t* bitmapPtr = bitmap.data();
    uint32_t status = kv()->getConfigInfo(ctrlId, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7],
                                          &b[8], &b[9], &b[10], &bitmapPtr, foreign ? 1 : 0);
    njson out = {{"status", status}};
    if (status != 0)
        return out;
    njson counts = njson::array();
    for (uint8_t* a : b)
        counts.push_back(count(a));
    out["counts"] = counts;
    out["header"] = b[0][0];
    njson lds = njson::array();
    for (size_t i = 0; i < count(b[2]); ++i) {
        auto e = element<KV8_CFG_LD>(b[2], i);
        auto p = element<KV8_CFG_LD_PROP>(b[3], i);
        auto q = element<KV8_CFG_LD_PARAM>(b[4], i);
        lds.push_back({{"id", e.targetId}, {"seq", e.seqNum}, {"blockSize", e.blockSize}, {"size", e.sizeInBlocks},
                       {"name", std::string(p.name)}, {"cache", p.cachePolicy}, {"prl", q.prl}, {"rlq", q.rlq},
                       {"strip", q.stripSize}, {"perSpan", q.numDrivesPerSpan}, {"depth", q.spanDepth},
                       {"state", q.state}, {"start", q.startBlock}, {"blocks", q.numBlocks}});
    }
    out["lds"] = lds;
    njson arrays = njson::array();
    for (size_t i = 0; i < count(b[0]); ++i) {
        auto a = element<KV8_CFG_ARRAY>(b[0], i);
        arrays.push_back({{"ref", a.arrayRef}, {"seq", a.seqNum}, {"blockSize", a.blockSize}, {"size", a.sizeInBlocks}});
    }
    out["arrays"] = arrays;
    njson rows = njson::array();
    for (size_t i = 0; i < count(b[1]); ++i) {
        auto m = element<KV8_CFG_PD_MAP>(b[1], i);
        rows.push_back({m.arrayRef, m.deviceId, m.enclosureId, m.slot});
    }
    out["map"] = rows;
    njson spans = njson::array();
    for (size_t i = 0; i < count(b[5]); ++i) {
        auto s = element<KV8_CFG_SPAN>(b[5], i);
        spans.push_back({s.arrayRef, s.targetId});
    }
    out["spans"] = spans;
    njson spares = njson::array();
    for (size_t i = 0; i < count(b[6]); ++i) {
        auto s = element<KV8_CFG_SPARE>(b[6], i);
        spares.push_back({s.deviceId, s.flags});
    }
    out["spares"] = spares;
    njson spareMap = njson::array();
    for (size_t i = 0; i < count(b[7]); ++i) {
        auto s = element<KV8_CFG_SPARE_MAP>(b[7], i);
        spareMap.push_back({s.deviceId, s.arrayRef});
    }
    out["spareMap"] = spareMap;
    if (foreign)
        out["bitmap"] = std::vector<uint8_t>(bitmap.begin(), bitmap.end());
    for (uint8_t* a : b)
        delete[] a;
    return out;
}

// The state file's entry of a section with the given key value, or null.
inline njson entryOf(const njson& state, const char* section, const char* key, uint64_t value)
{
    for (const njson& e : state["controllers"][0].value(section, njson::array()))
        if (e.value(key, UINT64_MAX) == value)
            return e;
    return nullptr;
}

// Two unconfigured 512-byte drives (20, 21) of 1,000,000 blocks, and a
// third (22) of 900,000.
inline void addBlankDrives(njson& state)
{
    njson& drives = state["controllers"][0]["drives"];
    const uint64_t blocks[3] = {1000000, 1000000, 900000};
    for (int i = 0; i < 3; ++i)
        drives.push_back({{"id", 20 + i}, {"seqNum", 1}, {"enclosure", 252}, {"slot", 10 + i}, {"interface", "SAS"},
                          {"media", "HDD"}, {"sectorSize", 512}, {"blocks", blocks[i]}, {"state", "UGood"}});
}

}  // namespace cfgtest
