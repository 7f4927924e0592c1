// Controller settings and maintenance (personality, factory defaults, NV
// cache, debug port, host information) and the controller diagnostics; the
// schedules, auto-configuration and controller-function settings live in
// the EmuDcmdCtrlSettings*.cpp files beside this one.
#include "emulator/EmuDcmdCtrlSettings.h"
#include "emulator/EmuMpi.h"

#include <cctype>
#include <map>

namespace vt8emu {
namespace ctrlset {

void rejectCtrl(DcmdContext& ctx, uint8_t operation, uint16_t reason)
{
    ctx.reject(kDcmdCtrlUnsupported, reason, uint32_t(operation) << 16);
}

uint32_t ctrlRef(DcmdContext& ctx)
{
    RecordPair st = buildStaticInfo(ctx.ctrl(), ctx.where);
    return static_cast<uint32_t>(kv8Value(st.record.data(), kv8si::ctrlRef));
}

bool checkRef(DcmdContext& ctx, uint32_t sent)
{
    if (sent == ctrlRef(ctx)) return true;
    ctx.reject(kDcmdInvalidSeqNum, sent >> 16);
    return false;
}

const json& section(const json& obj, const char* key, const std::string& where)
{
    static const json empty = json::object();
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return empty;
    if (!it->is_object()) fatal(where + "." + key + " must be an object");
    return *it;
}

std::vector<uint32_t> idsIn(const json& ctrl, const char* key, const std::string& where)
{
    std::vector<uint32_t> ids;
    auto it = ctrl.find(key);
    if (it == ctrl.end()) return ids;
    if (!it->is_array()) fatal(where + "." + key + " must be an array");
    for (size_t i = 0; i < it->size(); ++i) {
        std::string w = where + "." + key + "[" + std::to_string(i) + "]";
        if (!(*it)[i].is_object()) fatal(w + " must be an object");
        ids.push_back(static_cast<uint32_t>(getU64((*it)[i], "id", i, w)));
    }
    return ids;
}

uint64_t codeOf(const json& obj, const char* key, uint64_t def, const std::vector<std::pair<const char*, uint64_t>>& names,
                const std::string& where)
{
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return def;
    if (it->is_string()) {
        const std::string& s = it->get_ref<const std::string&>();
        for (const auto& n : names)
            if (s == n.first) return n.second;
        if (s.empty() || !(std::isdigit(static_cast<unsigned char>(s[0]))))
            fatal(where + "." + key + ": unknown value \"" + s + "\"");
    }
    return toU64(*it, where + "." + key);
}

bool readBitmap(DcmdContext& ctx, size_t k, std::vector<uint32_t>& bits, uint32_t& validBits)
{
    DcmdBuffer* b = ctx.out(k);
    if (!b || b->length < 4) {
        ctx.rejectInvalidBuffer(k, 0, 4);
        return false;
    }
    validBits = get16(b->data);
    size_t need = 4 + 4 * ((size_t(validBits) + 31) / 32);
    if (b->length < need) {
        ctx.rejectInvalidBuffer(k, 0, 2);
        return false;
    }
    for (uint32_t i = 0; i < validBits; ++i)
        if (b->data[4 + i / 8] & (1u << (i % 8))) bits.push_back(i);
    return true;
}

bool promoteRequested(json& list, const char* choosable, const char* choosableWithForce, const std::string& where,
                      uint64_t& id)
{
    if (!list.is_array()) fatal(where + " must be an array");
    size_t next = list.size();
    for (size_t i = 0; i < list.size(); ++i) {
        if (!list[i].is_object()) fatal(where + "[" + std::to_string(i) + "] must be an object");
        if (getBool(list[i], "requested", false, where)) next = i;
    }
    if (next == list.size()) return false;
    for (size_t i = 0; i < list.size(); ++i) {
        json& e = list[i];
        if (i != next && getBool(e, "current", false, where) && !getBool(e, choosable, false, where) &&
            !getBool(e, choosableWithForce, false, where))
            e[choosable] = true;
        e["current"] = i == next;
        e["requested"] = false;
    }
    id = getU64(list[next], "id", next, where);
    return true;
}

namespace {

// ------------------------------------------------- completion with information

// A request that took effect may still want a restart: the firmware then
// completes it with status 1 and a note as extended status (2 reboot the
// system, 3 reset the controller, 34 the firmware is halted).
// "completionNotes" {"<command>": "reboot" | "reset" | "halt" | "none"}
// chooses the note; fallback is the command's own.
void completeWithNote(DcmdContext& ctx, const char* command, const char* fallback)
{
    std::string note = fallback;
    auto it = ctx.ctrl().find("completionNotes");
    if (it != ctx.ctrl().end()) {
        if (!it->is_object()) fatal(ctx.where + ".completionNotes must be an object");
        note = getString(*it, command, fallback, ctx.where + ".completionNotes");
    }
    static const std::map<std::string, uint32_t> kNotes = {{"none", 0}, {"reboot", 2}, {"reset", 3}, {"halt", 34}};
    auto known = kNotes.find(note);
    if (known == kNotes.end())
        fatal(ctx.where + ".completionNotes." + command + ": one of none, reboot, reset, halt");
    if (known->second != 0)
        ctx.reject(kDcmdCompletedWithInfo, known->second);
}

// ---------------------------------------------------------------- personality

struct Personality {
    uint8_t id;
    std::string name;
    bool current, requested, mutableNow, mutableWithForce;
};

// The personalities: "personalities" or, without it, the RAID and HBA
// personalities with the one IOC Facts reports running.
json personalityList(const json& ctrl, const std::string& where)
{
    auto it = ctrl.find("personalities");
    if (it != ctrl.end()) {
        if (!it->is_array()) fatal(where + ".personalities must be an array");
        return *it;
    }
    uint64_t running = getU64(section(ctrl, "iocFacts", where), "personality", 2, where + ".iocFacts");
    return json::array({{{"id", 2}, {"name", "RAID"}, {"current", running == 2}, {"mutable", running != 2}},
                        {{"id", 1}, {"name", "HBA"}, {"current", running == 1}, {"mutableWithForce", running != 1}}});
}

std::vector<Personality> personalities(const json& ctrl, const std::string& where)
{
    json list = personalityList(ctrl, where);
    std::vector<Personality> out;
    for (size_t i = 0; i < list.size(); ++i) {
        std::string w = where + ".personalities[" + std::to_string(i) + "]";
        const json& p = list[i];
        if (!p.is_object()) fatal(w + " must be an object");
        uint64_t id = getU64(p, "id", i, w);
        if (id > 0xFF) fatal(w + ".id must be below 256");
        out.push_back({static_cast<uint8_t>(id), getString(p, "name", "", w), getBool(p, "current", false, w),
                       getBool(p, "requested", false, w), getBool(p, "mutable", false, w),
                       getBool(p, "mutableWithForce", false, w)});
    }
    return out;
}

// 0x010A0100: the personality list (one 1024-byte issue; as many entries
// as fit).
void personalityGet(DcmdContext& ctx)
{
    Bytes elements;
    std::vector<Personality> list = personalities(ctx.ctrl(), ctx.where);
    for (const Personality& p : list) {
        KV8_PERSONALITY_INFO e{};
        putSingleHeader(reinterpret_cast<uint8_t*>(&e), sizeof e);
        e.flags = uint8_t((p.mutableNow ? 1 : 0) | (p.mutableWithForce ? 2 : 0) | (p.current ? 4 : 0) |
                          (p.requested ? 8 : 0));
        e.personalityId = p.id;
        // The name may fill all 32 bytes.
        std::memcpy(e.personalityName, p.name.data(), p.name.size() < 32 ? p.name.size() : 32);
        append(elements, e);
    }
    ctx.fillArray(2, list.size(), sizeof(KV8_PERSONALITY_INFO), elements);
}

// 0x010A0200: asks for a personality change at the next restart. The
// firmware only records the request; the running personality stays.
void personalitySet(DcmdContext& ctx)
{
    if (!checkRef(ctx, ctx.mb32(0))) return;
    uint16_t id = ctx.mb16(2);
    bool force = ctx.mb8(6) != 0;
    std::vector<Personality> list = personalities(ctx.ctrl(), ctx.where);
    const Personality* target = nullptr;
    for (const Personality& p : list)
        if (p.id == id) target = &p;
    if (!target) {
        ctx.rejectInvalidMailbox(0, 4, 2);
        return;
    }
    if (!target->current && !target->mutableNow) {
        if (!target->mutableWithForce) {
            rejectCtrl(ctx, kOpNone);
            return;
        }
        if (!force) {
            ctx.reject(kDcmdNeedsForce);
            return;
        }
    }
    size_t index = ctx.index;
    std::string where = ctx.where;
    State::instance().update([&](json& root) {
        json& c = root["controllers"][index];
        json list = personalityList(c, where);
        for (size_t i = 0; i < list.size(); ++i) {
            json& p = list[i];
            p["requested"] = getU64(p, "id", i, where) == id && !getBool(p, "current", false, where);
        }
        bool changed = !c.contains("personalities") || c["personalities"] != list;
        c["personalities"] = list;
        return changed;
    });
    // Another personality runs after the next controller reset.
    if (!target->current)
        completeWithNote(ctx, "personality", "reset");
}

// ------------------------------------------------------- defaults, NV cache

// 0x01050000: the controller properties return to their defaults (the
// other settings of the firmware are not modelled).
void factoryDefaults(DcmdContext& ctx)
{
    if (!checkRef(ctx, ctx.mb32(0))) return;
    size_t index = ctx.index;
    State::instance().update([&](json& root) {
        json& c = root["controllers"][index];
        if (!c.contains("properties") || !c["properties"].is_object()) return false;
        json& props = c["properties"];
        json before = props;
        if (props.contains("defaults")) props["current"] = props["defaults"];
        props.erase("record");
        return props != before;
    });
    completeWithNote(ctx, "factoryDefaults", "none");
}

KV8_NVCACHE_INFO nvCacheRecord(DcmdContext& ctx)
{
    const json& nv = section(ctx.ctrl(), "nvCache", ctx.where);
    std::string w = ctx.where + ".nvCache";
    KV8_NVCACHE_INFO r{};
    putSingleHeader(reinterpret_cast<uint8_t*>(&r), sizeof r);
    r.flashCapacity = getU64(nv, "flashCapacity", 16384, w);
    r.badBlockCapacity = getU64(nv, "badBlockCapacity", 0, w);
    uint64_t units = getU64(nv, "capacityUnits", 0, w);
    uint64_t percent = getU64(nv, "badBlocksPercent", 0, w);
    if (units > 0xFF || percent > 100) fatal(w + ": capacityUnits or badBlocksPercent out of range");
    r.capacityUnits = static_cast<uint8_t>(units);
    r.badBlocksPercent = static_cast<uint8_t>(percent);
    return r;
}

// 0x01070000: the NV cache record.
void nvCacheGet(DcmdContext& ctx) { ctx.fill(2, bytesOf(nvCacheRecord(ctx))); }

// 0x01070100: erases the flash: the cache data it held (nvCache.heldMiB)
// is gone; the answer is the NV cache record after it.
void flashErase(DcmdContext& ctx)
{
    if (!checkRef(ctx, ctx.mb32(0))) return;
    const size_t index = ctx.index;
    State::instance().update([&](json& root) {
        json& c = root["controllers"][index];
        auto nv = c.find("nvCache");
        if (nv == c.end() || !nv->is_object() || getU64(*nv, "heldMiB", 0, ctx.where + ".nvCache") == 0)
            return false;
        (*nv)["heldMiB"] = 0;
        return true;
    });
    ctx.fill(2, bytesOf(nvCacheRecord(ctx)));
}

// 0x01070200: rekeys the NV cache: the firmware makes a new key for it
// (nvCache.keyGeneration counts them, 1 the first).
void nvCacheRekey(DcmdContext& ctx)
{
    if (!checkRef(ctx, ctx.mb32(0))) return;
    const size_t index = ctx.index;
    State::instance().update([&](json& root) {
        json& c = root["controllers"][index];
        if (!c.contains("nvCache") || !c["nvCache"].is_object()) c["nvCache"] = json::object();
        json& nv = c["nvCache"];
        nv["keyGeneration"] = getU64(nv, "keyGeneration", 1, ctx.where + ".nvCache") + 1;
        return true;
    });
}

// ------------------------------------------------------ debug port, host

// A 16-byte record: header, then the eight bytes given in hex.
Bytes smallRecord(const json& obj, const char* key, const std::string& where, bool* given = nullptr)
{
    Bytes r(KV8_DEBUG_PORT_RECORD_SIZE, 0);
    putSingleHeader(r.data(), KV8_DEBUG_PORT_RECORD_SIZE);
    std::string hex = getString(obj, key, "", where);
    if (given) *given = !hex.empty();
    Bytes b = fromHex(hex, where + "." + key);
    if (b.size() > 8) fatal(where + "." + key + " holds more than 8 bytes");
    if (!b.empty()) std::memcpy(r.data() + 8, b.data(), b.size());
    return r;
}

// 0x010F0200: debug information and debug-port state, with their populated
// masks. A record given in the state file counts as populated whole unless
// its mask is given too.
void debugPortGet(DcmdContext& ctx)
{
    const json& d = section(ctx.ctrl(), "debugPort", ctx.where);
    std::string w = ctx.where + ".debugPort";
    bool infoGiven = false, stateGiven = false;
    Bytes info = smallRecord(d, "info", w, &infoGiven);
    Bytes state = smallRecord(d, "portState", w, &stateGiven);
    Bytes infoMask = smallRecord(d, "infoMask", w);
    Bytes stateMask = smallRecord(d, "portStateMask", w);
    if (infoGiven && !d.contains("infoMask")) std::memset(infoMask.data() + 8, 0xFF, 8);
    if (stateGiven && !d.contains("portStateMask")) std::memset(stateMask.data() + 8, 0xFF, 8);
    ctx.fill(2, info);
    ctx.fill(3, state);
    ctx.fill(4, infoMask);
    ctx.fill(5, stateMask);
}

// 0x010D0100: host information and the generic host data (its header's
// size tells how much is filled).
void hostInfoGet(DcmdContext& ctx)
{
    // Like the time-outs, a controller offers this only when its state says so.
    if (!ctx.ctrl().contains("hostInfo")) {
        ctx.reject(kDcmdUnknownCommand, ctx.opcode);
        return;
    }
    const json& h = section(ctx.ctrl(), "hostInfo", ctx.where);
    std::string w = ctx.where + ".hostInfo";
    KV8_HOST_INFO r{};
    putSingleHeader(reinterpret_cast<uint8_t*>(&r), sizeof r);
    uint64_t slot = getU64(h, "pciSlot", 0xFFFF, w), group = getU64(h, "slotGroup", 0, w);
    uint64_t form = getU64(h, "slotForm", 0, w);
    if (slot > 0xFFFF || group > 0xFFFF || form > 0xFF) fatal(w + ": pciSlot, slotGroup or slotForm out of range");
    r.pciSlot = static_cast<uint16_t>(slot);
    uint64_t ekm = getU64(h, "ekmStatus", 0, w);
    if (ekm > 0xFF) fatal(w + ".ekmStatus out of range");
    r.ekmStatus = static_cast<uint8_t>(ekm);
    r.slotGroup = static_cast<uint16_t>(group);
    r.slotForm = static_cast<uint8_t>(form);
    ctx.fill(2, bytesOf(r));

    Bytes data = fromHex(getString(h, "genericData", "", w), w + ".genericData");
    if (DcmdBuffer* b = ctx.in(3)) {
        size_t room = b->length > 8 ? b->length - 8 : 0;
        if (data.size() > room) data.resize(room);
        Bytes generic(8 + data.size(), 0);
        putSingleHeader(generic.data(), static_cast<uint32_t>(generic.size()));
        if (!data.empty()) std::memcpy(generic.data() + 8, data.data(), data.size());
        ctx.fill(3, generic);
    }
}

// ------------------------------------------------------------ diagnostics

struct DiagTest {
    uint16_t type;
    std::string name;
    uint8_t status;
    uint32_t passes;
};

// 0x010B0100: runs the self-diagnostics for w[1] seconds (instant here) and
// answers one result and one name per test. Without "diagnostics" the tests
// are one of each kind the firmware knows (DMA, XOR, drive interface, cache
// memory, NVRAM, host link), each named after what it tests, all passing
// once a second.
void adapterDiagStart(DcmdContext& ctx)
{
    if (!checkRef(ctx, ctx.mb32(0))) return;
    uint32_t seconds = ctx.mb32(1);
    if (seconds == 0 || seconds > 120) {
        ctx.rejectInvalidMailbox(1, 0, 4);
        return;
    }
    if (!ctx.out(2) || ctx.out(2)->length < KV8_DIAG_INPUT_SIZE) {
        ctx.rejectInvalidBuffer(2, 0, 0);
        return;
    }
    RecordPair st = buildStaticInfo(ctx.ctrl(), ctx.where);
    if (!kv8Value(st.record.data(), kv8si::adapterOperations::supportSelfDiagCheck)) {
        rejectCtrl(ctx, kOpNone);
        return;
    }
    std::vector<DiagTest> tests;
    auto it = ctx.ctrl().find("diagnostics");
    if (it != ctx.ctrl().end()) {
        if (!it->is_array()) fatal(ctx.where + ".diagnostics must be an array");
        for (size_t i = 0; i < it->size(); ++i) {
            std::string w = ctx.where + ".diagnostics[" + std::to_string(i) + "]";
            const json& t = (*it)[i];
            if (!t.is_object()) fatal(w + " must be an object");
            uint64_t type = getU64(t, "type", i + 1, w), status = getU64(t, "status", 0, w);
            if (type > 0xFFFF || status > 0xFF) fatal(w + ": type or status out of range");
            tests.push_back({static_cast<uint16_t>(type), getString(t, "name", "", w), static_cast<uint8_t>(status),
                             static_cast<uint32_t>(getU64(t, "passCount", seconds, w))});
        }
    } else {
        static const struct {
            uint16_t type;
            const char* name;
        } kTests[] = {{1, "DMA engine"},   {2, "XOR engine"}, {3, "Drive interface"},
                      {4, "Cache memory"}, {5, "NVRAM"},      {6, "Host link"}};
        for (const auto& t : kTests) tests.push_back({t.type, t.name, 0, seconds});
    }
    // The tests ran one after the other from the firmware clock on, each
    // for its share of the time asked for.
    Bytes infos, labels;
    uint64_t clock = firmwareClockMs(ctx.index);
    const uint64_t share = tests.empty() ? 0 : uint64_t(seconds) * 1000 / tests.size();
    for (const DiagTest& t : tests) {
        KV8_DIAG_INFO info{};
        info.diagType = t.type;
        info.diagStatus = t.status;
        info.diagPassCount = t.passes;
        info.startTimeMs = clock;
        clock += share;
        info.completionTimeMs = clock;
        append(infos, info);
        KV8_DIAG_NAME name{};
        putName(name.diagTestName, sizeof name.diagTestName, t.name);
        append(labels, name);
    }
    // The firmware keeps the result of its last run.
    json results = json::array();
    for (const DiagTest& t : tests)
        results.push_back({{"type", t.type}, {"status", t.status}, {"passCount", t.passes}});
    const size_t index = ctx.index;
    const uint64_t started = firmwareClockMs(ctx.index);
    State::instance().update([&](json& root) {
        root["controllers"][index]["lastDiagnostics"] = {
            {"timestampMs", started}, {"seconds", seconds}, {"results", results}};
        return true;
    });
    ctx.fillArray(3, tests.size(), sizeof(KV8_DIAG_INFO), infos);
    ctx.fillArray(4, tests.size(), sizeof(KV8_DIAG_NAME), labels);
}

}  // namespace
}  // namespace ctrlset

void applyRequestsAtRestart(json& ctrl, const std::string& where)
{
    using namespace ctrlset;
    ctrlset::applyRequestedProfile(ctrl, where);
    // A personality request materialised the list; without one nothing waits.
    if (!ctrl.contains("personalities")) return;
    json list = personalityList(ctrl, where);
    uint64_t id = 0;
    if (!promoteRequested(list, "mutable", "mutableWithForce", where + ".personalities", id)) return;
    const bool wasRaid = isRaid(ctrl, where);
    ctrl["personalities"] = list;
    if (!ctrl.contains("iocFacts") || !ctrl["iocFacts"].is_object()) ctrl["iocFacts"] = json::object();
    ctrl["iocFacts"]["personality"] = id;
    // Only the RAID personality offers virtual drives: the host tells the
    // personalities apart by the virtual-drive limit. The RAID limit is kept
    // for the way back.
    const bool raid = isRaid(ctrl, where);
    if (!ctrl.contains("staticInfo") || !ctrl["staticInfo"].is_object()) ctrl["staticInfo"] = json::object();
    json& st = ctrl["staticInfo"];
    if (wasRaid && !raid) {
        if (st.contains("maxLds")) ctrl["raidMaxLds"] = st["maxLds"];
        st["maxLds"] = 0;
    } else if (!wasRaid && raid && ctrl.contains("raidMaxLds")) {
        st["maxLds"] = ctrl["raidMaxLds"];
        ctrl.erase("raidMaxLds");
    }
}

void addCtrlSettingsDcmds(DcmdTable& table)
{
    using namespace ctrlset;
    table[KV8_DCMD_PERSONALITY_GET] = personalityGet;
    table[KV8_DCMD_PERSONALITY_SET] = personalitySet;
    table[KV8_DCMD_FACTORY_DEFAULTS] = factoryDefaults;
    table[KV8_DCMD_NVCACHE_INFO_GET] = nvCacheGet;
    table[KV8_DCMD_FLASH_ERASE] = flashErase;
    table[KV8_DCMD_NVCACHE_REKEY] = nvCacheRekey;
    table[KV8_DCMD_DEBUG_PORT_GET] = debugPortGet;
    table[KV8_DCMD_HOST_INFO_GET] = hostInfoGet;
    table[KV8_DCMD_ADAPTER_DIAG_START] = adapterDiagStart;
    addScheduleDcmds(table);
    addAutoConfigDcmds(table);
    addFunctionSettingDcmds(table);
}

}  // namespace vt8emu
