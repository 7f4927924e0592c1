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

// The count a list answer of T elements claims, and its element i (zeros
// past what it holds), read through the bounded view.
template <typename T>
uint16_t count(const fw::HeldAnswer& list)
{
    return fw::ReplyArrayView(list, sizeof(T)).available();
}

template <typename T>
T element(const fw::HeldAnswer& list, size_t i)
{
    const fw::ReplyArrayView view(list, sizeof(T));
    T out{};
    if (i < view.count())
        std::memcpy(&out, view.at(i), sizeof out);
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
    ConfigLists lists;
    std::vector<uint8_t> bitmap(20, 0);
    uint32_t length = 20;
    std::memcpy(bitmap.data() + 4, &length, 4);
    uint8_t* bitmapPtr = bitmap.data();
    uint32_t status = kv()->getConfigInfo(ctrlId, &lists, &bitmapPtr, foreign ? 1 : 0);
    njson out = {{"status", status}};
    if (status != 0)
        return out;
    using L = ConfigLists;
    njson counts = njson::array();
    for (unsigned i = 0; i < L::kCount; ++i)
        counts.push_back(lists.view(static_cast<L::Index>(i)).available());
    out["counts"] = counts;
    out["header"] = lists[L::Arrays].bytes()[0];
    njson lds = njson::array();
    for (size_t i = 0; i < count<KV8_CFG_LD>(lists[L::Lds]); ++i) {
        auto e = element<KV8_CFG_LD>(lists[L::Lds], i);
        auto p = element<KV8_CFG_LD_PROP>(lists[L::LdProps], i);
        auto q = element<KV8_CFG_LD_PARAM>(lists[L::LdParams], i);
        lds.push_back({{"id", e.targetId}, {"seq", e.seqNum}, {"blockSize", e.blockSize}, {"size", e.sizeInBlocks},
                       {"name", std::string(p.name)}, {"cache", p.cachePolicy}, {"prl", q.prl}, {"rlq", q.rlq},
                       {"strip", q.stripSize}, {"perSpan", q.numDrivesPerSpan}, {"depth", q.spanDepth},
                       {"state", q.state}, {"start", q.startBlock}, {"blocks", q.numBlocks}});
    }
    out["lds"] = lds;
    njson arrays = njson::array();
    for (size_t i = 0; i < count<KV8_CFG_ARRAY>(lists[L::Arrays]); ++i) {
        auto a = element<KV8_CFG_ARRAY>(lists[L::Arrays], i);
        arrays.push_back({{"ref", a.arrayRef}, {"seq", a.seqNum}, {"blockSize", a.blockSize}, {"size", a.sizeInBlocks}});
    }
    out["arrays"] = arrays;
    njson rows = njson::array();
    for (size_t i = 0; i < count<KV8_CFG_PD_MAP>(lists[L::DriveMap]); ++i) {
        auto m = element<KV8_CFG_PD_MAP>(lists[L::DriveMap], i);
        rows.push_back({m.arrayRef, m.deviceId, m.enclosureId, m.slot});
    }
    out["map"] = rows;
    njson spans = njson::array();
    for (size_t i = 0; i < count<KV8_CFG_SPAN>(lists[L::Spans]); ++i) {
        auto s = element<KV8_CFG_SPAN>(lists[L::Spans], i);
        spans.push_back({s.arrayRef, s.targetId});
    }
    out["spans"] = spans;
    njson spares = njson::array();
    for (size_t i = 0; i < count<KV8_CFG_SPARE>(lists[L::Spares]); ++i) {
        auto s = element<KV8_CFG_SPARE>(lists[L::Spares], i);
        spares.push_back({s.deviceId, s.flags});
    }
    out["spares"] = spares;
    njson spareMap = njson::array();
    for (size_t i = 0; i < count<KV8_CFG_SPARE_MAP>(lists[L::SpareMap]); ++i) {
        auto s = element<KV8_CFG_SPARE_MAP>(lists[L::SpareMap], i);
        spareMap.push_back({s.deviceId, s.arrayRef});
    }
    out["spareMap"] = spareMap;
    if (foreign)
        out["bitmap"] = std::vector<uint8_t>(bitmap.begin(), bitmap.end());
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
