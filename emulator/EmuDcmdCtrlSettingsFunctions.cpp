// Controller functions: one function's properties, its drive and virtual-
// drive maps, and the function profiles (the function list itself is in
// EmuDcmdFunctions.cpp and reads the same "functions" entries).
#include "emulator/EmuDcmdCtrlSettings.h"

#include <algorithm>

namespace vt8emu {
namespace ctrlset {
namespace {

// "functions", or the controller's single function when absent.
json functionList(const json& ctrl, const std::string& where)
{
    // The result is a copy, so callers may edit it freely, and a change reaches the state only
    // through updateFunction. Without the key the list holds one empty object, which lets the
    // per-field defaults describe that function: id 0, sequence number 0, supervisor.
    auto it = ctrl.find("functions");
    if (it == ctrl.end()) return json::array({json::object()});
    if (!it->is_array()) fatal(where + ".functions must be an array");
    return *it;
}

// What a lookup keeps of an entry. The position, not the id, is the handle for reading or changing
// the entry again, since an entry without "id" has nothing else to be found by.
struct Function {
    size_t position;
    uint8_t id;
    uint16_t seqNum;
    bool supervisor;
};

// The function with this id; false (and refused as an invalid id) when none.
bool findFunction(DcmdContext& ctx, uint32_t id, Function& out)
{
    // An entry without "id" answers to its place in the list, so three bare entries are functions
    // 0, 1 and 2. The first match wins, and `out` is written only on success, so callers must
    // return on false.
    json list = functionList(ctx.ctrl(), ctx.where);
    for (size_t i = 0; i < list.size(); ++i) {
        std::string w = ctx.where + ".functions[" + std::to_string(i) + "]";
        if (!list[i].is_object()) fatal(w + " must be an object");
        if (getU64(list[i], "id", i, w) != id) continue;
        // Unless the entry says otherwise, the first one in the list is the supervisor;
        // modifiableOf depends on this flag.
        out = {i, static_cast<uint8_t>(id), static_cast<uint16_t>(getU64(list[i], "seqNum", 0, w)),
               getBool(list[i], "supervisor", i == 0, w)};
        return true;
    }
    ctx.reject(kDcmdInvalidId, id);
    return false;
}

// A set command names the function by id and sequence number.
bool findByRef(DcmdContext& ctx, uint32_t ref, Function& out)
{
    // The low half of the reference is the id and the high half the sequence number: 0x00030001
    // means function 1 at sequence 3. This is the layout funcPropertiesGet reports, so a host can
    // send back the reference it read.
    if (!findFunction(ctx, ref & 0xFFFF, out)) return false;
    if ((ref >> 16) != out.seqNum) {
        // The argument has the halves swapped, sequence number low and id high: a refused
        // 0x00030001 is reported as 0x00010003.
        ctx.reject(kDcmdInvalidSeqNum, (ref >> 16) | ((ref & 0xFFFF) << 16));
        return false;
    }
    return true;
}

// Returns by value because the list it indexes is a temporary; a reference would dangle. The
// position must come from findFunction, as no bounds are checked here.
json functionAt(DcmdContext& ctx, size_t position) { return functionList(ctx.ctrl(), ctx.where)[position]; }

// Changes one function's entry under the state lock (the list is written
// out whole the first time, so that the function list shows the change).
void updateFunction(DcmdContext& ctx, size_t position, const std::function<void(json&)>& change)
{
    // The list is read again inside the update, so the edit lands on the state as it is then and
    // not on the caller's earlier copy. `change` gets the single entry at `position`, which must
    // still be in the list.
    size_t index = ctx.index;
    std::string where = ctx.where;
    State::instance().update([&](json& root) {
        json& c = root["controllers"][index];
        json list = functionList(c, where);
        json before = list;
        change(list[position]);
        // A missing "functions" key counts as a change even if the entry ends up equal, because
        // the list is now stored explicitly.
        bool changed = !c.contains("functions") || list != before;
        c["functions"] = list;
        return changed;
    });
}

// Which parts of the record a host may change. The get turns these flags into the modifiable mask
// and the set enforces the same flags, so the mask and the refusals agree.
struct Modifiable {
    bool enabled, ioCapable, name;
};

Modifiable modifiableOf(const json& f, const Function& fn, const std::string& where)
{
    // A static object, so that the reference below has something lasting to bind to when the entry
    // has no "modifiable".
    static const json empty = json::object();
    const json& m = f.contains("modifiable") ? f["modifiable"] : empty;
    if (!m.is_object()) fatal(where + ".modifiable must be an object");
    // The supervising function cannot switch itself off.
    return {getBool(m, "enabled", !fn.supervisor, where), getBool(m, "ioCapable", true, where),
            getBool(m, "name", true, where)};
}

// The controller's product name stands in for a function without a name. The set compares against
// this same result, so a host that sends back the name it was shown is not taken to be renaming
// the function.
std::string functionName(DcmdContext& ctx, const json& f, const std::string& where)
{
    std::string product = getString(section(ctx.ctrl(), "identity", ctx.where), "product", "", ctx.where + ".identity");
    return getString(f, "name", product, where);
}

// 0x06020100: current values, populated and modifiable masks of the
// function named by mailbox half-word 0.
void funcPropertiesGet(DcmdContext& ctx)
{
    Function fn;
    // Reading needs the id alone; the sequence number is checked only by the set commands, through
    // findByRef.
    if (!findFunction(ctx, ctx.mb16(0), fn)) return;
    json f = functionAt(ctx, fn.position);
    std::string w = ctx.where + ".functions[" + std::to_string(fn.position) + "]";
    KV8_CTRL_FUNC_PROPERTIES cur{}, pop{}, mod{};
    for (KV8_CTRL_FUNC_PROPERTIES* r : {&cur, &pop, &mod}) putSingleHeader(reinterpret_cast<uint8_t*>(r), sizeof *r);
    cur.ref = fn.id | (uint32_t(fn.seqNum) << 16);
    // Bit 0 is enabled and bit 1 is I/O capable. Both default to true, so an entry that mentions
    // neither reports 3.
    cur.status = uint8_t((getBool(f, "enabled", true, w) ? 1 : 0) | (getBool(f, "ioCapable", true, w) ? 2 : 0));
    putName(cur.name, sizeof cur.name, functionName(ctx, f, w));
    // In the masks a nonzero value marks a field: 1 for the reference, one bit per flag in the
    // status, and ones throughout the name.
    pop.ref = 1;
    pop.status = 0x03;
    std::memset(pop.name, 1, sizeof pop.name);
    // The reference stays 0 in this mask, as it can't be changed through the record.
    Modifiable m = modifiableOf(f, fn, w);
    mod.status = uint8_t((m.enabled ? 1 : 0) | (m.ioCapable ? 2 : 0));
    if (m.name) std::memset(mod.name, 1, sizeof mod.name);
    ctx.fill(2, bytesOf(cur));
    ctx.fill(3, bytesOf(pop));
    ctx.fill(4, bytesOf(mod));
}

// 0x06020200: the function's record as the host changed it; only the state
// bits and the name the modifiable mask allows may change.
void funcPropertiesSet(DcmdContext& ctx)
{
    Function fn;
    // The mailbox reference alone selects the function; the one inside the record isn't consulted.
    if (!findByRef(ctx, ctx.mb32(0), fn)) return;
    DcmdBuffer* b = ctx.out(2);
    KV8_CTRL_FUNC_PROPERTIES r{};
    // The order of these tests matters: the length is known to cover the record before its header
    // bytes are read. The size the header itself claims must cover the record too.
    if (!b || b->length < sizeof r || vt8HeaderType(b->data[0]) != VT8_HEADER_TYPE_SINGLE ||
        get32(b->data + 4) < sizeof r) {
        ctx.rejectInvalidBuffer(2, 0, 8);
        return;
    }
    std::memcpy(&r, b->data, sizeof r);
    json f = functionAt(ctx, fn.position);
    std::string w = ctx.where + ".functions[" + std::to_string(fn.position) + "]";
    Modifiable m = modifiableOf(f, fn, w);
    bool enabled = r.status & 1, ioCapable = (r.status & 2) != 0;
    // Each bit is compared with the current value under the same defaults as in the get, so an
    // unchanged record passes even where nothing is modifiable. Only a real difference needs the
    // matching permission.
    if ((enabled != getBool(f, "enabled", true, w) && !m.enabled) ||
        (ioCapable != getBool(f, "ioCapable", true, w) && !m.ioCapable)) {
        ctx.rejectInvalidBuffer(2, offsetof(KV8_CTRL_FUNC_PROPERTIES, status), 1);
        return;
    }
    // The name is zero-terminated within its field.
    if (!std::memchr(r.name, 0, sizeof r.name)) {
        ctx.rejectInvalidBuffer(2, offsetof(KV8_CTRL_FUNC_PROPERTIES, name), sizeof r.name);
        return;
    }
    // Building the string stops at the first zero byte, which the check above has found inside the
    // field.
    std::string name(r.name);
    if (name != functionName(ctx, f, w) && !m.name) {
        ctx.rejectInvalidBuffer(2, offsetof(KV8_CTRL_FUNC_PROPERTIES, name), sizeof r.name);
        return;
    }
    // Reached only after the checks have passed, so a refused record changes nothing. The values
    // are stored even when they equal the defaults; from then on the entry has its own name and no
    // longer follows the product name.
    updateFunction(ctx, fn.position, [&](json& e) {
        e["enabled"] = enabled;
        e["ioCapable"] = ioCapable;
        e["name"] = name;
    });
}

// The ids mapped to a function: its "pdMap" / "ldMap", else every drive or
// virtual drive for the first function and none for the others.
std::vector<uint32_t> mapOf(DcmdContext& ctx, const Function& fn, bool drives)
{
    // A missing key and an empty array differ: without the key the first function owns everything,
    // while an empty array maps nothing, even for the first function. "First" means position 0 in
    // the list, not id 0.
    json f = functionAt(ctx, fn.position);
    const char* key = drives ? "pdMap" : "ldMap";
    std::string w = ctx.where + ".functions[" + std::to_string(fn.position) + "]";
    if (!f.contains(key))
        return fn.position == 0 ? idsIn(ctx.ctrl(), drives ? "drives" : "virtualDrives", ctx.where)
                                : std::vector<uint32_t>();
    if (!f[key].is_array()) fatal(w + "." + key + " must be an array of ids");
    std::vector<uint32_t> ids;
    for (const json& v : f[key]) ids.push_back(static_cast<uint32_t>(toU64(v, w + "." + key)));
    return ids;
}

// 0x06030100 / 0x06030300: the function's map entries and the references
// the function may be mapped to (every drive or virtual drive).
void mapGet(DcmdContext& ctx, bool drives)
{
    Function fn;
    if (!findFunction(ctx, ctx.mb16(0), fn)) return;
    std::vector<uint32_t> mapped = mapOf(ctx, fn, drives);
    // This second list doesn't depend on the function: it holds every id the controller has,
    // including those already mapped.
    std::vector<uint32_t> all = idsIn(ctx.ctrl(), drives ? "drives" : "virtualDrives", ctx.where);
    Bytes entries, refs;
    for (uint32_t id : mapped) {
        if (drives) {
            KV8_CTRL_FUNC_PD_MAP e{};
            e.functionId = fn.id;
            e.persistentId = static_cast<uint16_t>(id);
            append(entries, e);
        } else {
            KV8_CTRL_FUNC_LD_MAP e{};
            e.functionId = fn.id;
            e.targetId = static_cast<uint16_t>(id);
            append(entries, e);
        }
    }
    for (uint32_t id : all) {
        if (drives) {
            KV8_PD_AU_REF r{};
            r.persistentId = static_cast<uint16_t>(id);
            append(refs, r);
        } else {
            KV8_LD_AU_REF r{};
            r.targetId = static_cast<uint16_t>(id);
            append(refs, r);
        }
    }
    // Drives and virtual drives use different record types, so the element sizes are chosen by the
    // same flag that chose the records in the loops above.
    size_t entrySize = drives ? sizeof(KV8_CTRL_FUNC_PD_MAP) : sizeof(KV8_CTRL_FUNC_LD_MAP);
    size_t refSize = drives ? sizeof(KV8_PD_AU_REF) : sizeof(KV8_LD_AU_REF);
    ctx.fillArray(2, mapped.size(), entrySize, entries);
    ctx.fillArray(3, all.size(), refSize, refs);
}

// 0x06030200 / 0x06030400: adds (mailbox word 1 = 0) or removes (1) the
// listed drives or virtual drives to or from the function's map.
void mapSet(DcmdContext& ctx, bool drives)
{
    Function fn;
    if (!findByRef(ctx, ctx.mb32(0), fn)) return;
    // Any value but 0 or 1 is refused before the buffer is looked at.
    uint32_t remove = ctx.mb32(1);
    if (remove > 1) {
        ctx.rejectInvalidMailbox(1, 0, 4);
        return;
    }
    DcmdBuffer* b = ctx.out(2);
    // A drive is listed as a whole reference record and a virtual drive as a 4-byte element.
    // Either way the id is read from the element's first two bytes.
    size_t elementSize = drives ? sizeof(KV8_PD_AU_REF) : sizeof(uint32_t);
    if (!b || b->length < 8 || vt8HeaderType(b->data[0]) != VT8_HEADER_TYPE_ARRAY) {
        ctx.rejectInvalidBuffer(2, 0, 8);
        return;
    }
    // The count comes from the host, so the buffer is measured against it before any element is
    // read. Three virtual drives need 8 + 3 * 4 = 20 bytes; with less, the count field is named as
    // the error.
    size_t count = get16(b->data + 2);
    if (b->length < 8 + count * elementSize) {
        ctx.rejectInvalidBuffer(2, 2, 2);
        return;
    }
    // All ids are checked before the map is touched, so one unknown id refuses the command and
    // leaves the map as it was. This holds for removal as well as for adding.
    std::vector<uint32_t> known = idsIn(ctx.ctrl(), drives ? "drives" : "virtualDrives", ctx.where);
    std::vector<uint32_t> listed;
    for (size_t i = 0; i < count; ++i) {
        uint32_t id = get16(b->data + 8 + i * elementSize);
        if (std::find(known.begin(), known.end(), id) == known.end()) {
            ctx.reject(kDcmdDeviceNotFound, id);
            return;
        }
        listed.push_back(id);
    }
    // Starts from the effective map, defaults included. If the first function has no "pdMap" and
    // the drives are 0, 1 and 2, removing 1 stores [0, 2].
    std::vector<uint32_t> mapped = mapOf(ctx, fn, drives);
    for (uint32_t id : listed) {
        // Searched again for each id, so an id listed twice, an addition already mapped or a
        // removal not mapped has no further effect.
        auto at = std::find(mapped.begin(), mapped.end(), id);
        if (remove && at != mapped.end()) mapped.erase(at);
        if (!remove && at == mapped.end()) mapped.push_back(id);
    }
    updateFunction(ctx, fn.position, [&](json& e) { e[drives ? "pdMap" : "ldMap"] = mapped; });
}

void pdMapGet(DcmdContext& ctx) { mapGet(ctx, true); }
void ldMapGet(DcmdContext& ctx) { mapGet(ctx, false); }
void pdMapSet(DcmdContext& ctx) { mapSet(ctx, true); }
void ldMapSet(DcmdContext& ctx) { mapSet(ctx, false); }

// "functionProfiles", or one profile: the running one, a single MPI function.
json profileList(const json& ctrl, const std::string& where)
{
    auto it = ctrl.find("functionProfiles");
    if (it == ctrl.end())
        return json::array({{{"id", 0}, {"current", true}, {"selectable", true}, {"functionType", 1},
                             {"minFunctions", 1}, {"maxFunctions", 1}}});
    if (!it->is_array()) fatal(where + ".functionProfiles must be an array");
    return *it;
}

// One function group of a profile: {"functionType", "minFunctions",
// "maxFunctions", "maxQueues", "startFunctionId"}.
struct ProfileGroup {
    uint8_t type, lo, hi, start;
    uint16_t queues;
};

// The second group of a profile uses the same keys as the first and differs only in the default
// type: 1 for the first, 2 for the second.
ProfileGroup groupOf(const json& g, uint64_t defaultType, const std::string& w)
{
    // Values are read at 64 bits and checked before narrowing, so 256 in a one-byte field stops
    // with an error instead of becoming 0.
    uint64_t type = getU64(g, "functionType", defaultType, w), lo = getU64(g, "minFunctions", 1, w);
    uint64_t hi = getU64(g, "maxFunctions", 1, w), queues = getU64(g, "maxQueues", 0, w);
    uint64_t start = getU64(g, "startFunctionId", 0, w);
    if (type > 0xFF || lo > 0xFF || hi > 0xFF || start > 0xFF || queues > 0xFFFF)
        fatal(w + ": a value does not fit its field");
    return {static_cast<uint8_t>(type), static_cast<uint8_t>(lo), static_cast<uint8_t>(hi),
            static_cast<uint8_t>(start), static_cast<uint16_t>(queues)};
}

// 0x06040100: the profiles, each announcing its own size (64 bytes unless
// "size" says otherwise; a larger size pads the profile with zeros, a
// smaller one only changes what it announces). The answer claims them all
// and places as many whole profiles as the buffer holds.
void profileGet(DcmdContext& ctx)
{
    json list = profileList(ctx.ctrl(), ctx.where);
    const DcmdBuffer* out = ctx.in(2);
    // Without a usable buffer there is still room for the 8-byte array header, so the reply can
    // carry the total count with no profile placed.
    const size_t room = out && out->length > 8 ? out->length : 8;
    size_t placed = 0;
    Bytes reply(8, 0);
    for (size_t i = 0; i < list.size(); ++i) {
        std::string w = ctx.where + ".functionProfiles[" + std::to_string(i) + "]";
        const json& p = list[i];
        if (!p.is_object()) fatal(w + " must be an object");
        KV8_CTRL_FUNC_PROFILE e{};
        putSingleHeader(reinterpret_cast<uint8_t*>(&e), sizeof e);
        uint64_t size = getU64(p, "size", sizeof e, w);
        if (size > 0xFFFFFFFF) fatal(w + ".size must fit 32 bits");
        e.header.availableSizeInBytes = static_cast<uint32_t>(size);
        e.flags = uint8_t((getBool(p, "selectable", false, w) ? 1 : 0) | (getBool(p, "selectableWithForce", false, w) ? 2 : 0) |
                          (getBool(p, "current", false, w) ? 4 : 0) | (getBool(p, "requested", false, w) ? 8 : 0));
        uint64_t id = getU64(p, "id", i, w), dmhi = getU64(p, "dmhi", 0, w);
        if (id > 0xFF || dmhi > 0xFF) fatal(w + ": a value does not fit its field");
        e.profileId = static_cast<uint8_t>(id);
        e.dmhi = static_cast<uint8_t>(dmhi);
        ProfileGroup g = groupOf(p, 1, w);
        e.functionType = g.type;
        e.minFunctions = g.lo;
        e.maxFunctions = g.hi;
        e.maxQueues = g.queues;
        e.startFunctionId = g.start;
        if (p.contains("secondGroup")) {
            ProfileGroup h = groupOf(p["secondGroup"], 2, w + ".secondGroup");
            e.functionType2 = h.type;
            e.minFunctions2 = h.lo;
            e.maxFunctions2 = h.hi;
            e.maxQueues2 = h.queues;
            e.startFunctionId2 = h.start;
        }
        // Remembers where this profile starts, so that one that doesn't fit can be cut off again
        // whole, padding included.
        const size_t before = reply.size();
        append(reply, e);
        // A "size" of 96 on a 64-byte record adds 32 zero bytes. The cap keeps a huge "size" from
        // growing the reply without bound.
        if (size > sizeof e) reply.resize(reply.size() + std::min<uint64_t>(size - sizeof e, KV8_CTRL_FUNC_PROFILE_LIST_SIZE), 0);
        // `placed` falls behind `i` once a profile is dropped, so the later ones are dropped too,
        // even if smaller. The host gets an unbroken run from the start: with room for 136 bytes,
        // two 64-byte profiles fit after the header. The loop still goes on, so the remaining
        // entries are validated.
        if (reply.size() > room || placed < i) {
            reply.resize(before);
            continue;
        }
        ++placed;
    }
    // Filled in last because the number placed is known only now. A total above that number tells
    // the host to ask again with a larger buffer.
    putArrayHeader(reply.data(), static_cast<uint16_t>(list.size()), static_cast<uint16_t>(placed),
                   sizeof(KV8_CTRL_FUNC_PROFILE));
    ctx.fill(2, reply);
}

// 0x06040200: asks for profile b[4] (b[5] forces) at the next restart.
void profileSet(DcmdContext& ctx)
{
    if (!checkRef(ctx, ctx.mb32(0))) return;
    uint8_t id = ctx.mb8(4);
    bool force = ctx.mb8(5) != 0;
    json list = profileList(ctx.ctrl(), ctx.where);
    const json* target = nullptr;
    for (size_t i = 0; i < list.size(); ++i)
        if (getU64(list[i], "id", i, ctx.where) == id) target = &list[i];
    if (!target) {
        ctx.rejectInvalidMailbox(1, 0, 1);
        return;
    }
    // The running profile may be chosen without being selectable; that choice withdraws a pending
    // request, as the update below shows. For the others, "selectable" needs no force,
    // "selectableWithForce" needs the force byte, and a profile with neither is refused even when
    // forced.
    bool current = getBool(*target, "current", false, ctx.where);
    if (!current && !getBool(*target, "selectable", false, ctx.where)) {
        if (!getBool(*target, "selectableWithForce", false, ctx.where)) {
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
        // Every entry's "requested" is rewritten, so at most the chosen id is pending and an
        // earlier request is dropped. If the chosen profile is the current one, all of them become
        // false.
        json fresh = profileList(c, where);
        for (size_t i = 0; i < fresh.size(); ++i)
            fresh[i]["requested"] = getU64(fresh[i], "id", i, where) == id && !getBool(fresh[i], "current", false, where);
        bool changed = !c.contains("functionProfiles") || c["functionProfiles"] != fresh;
        c["functionProfiles"] = fresh;
        return changed;
    });
}

}  // namespace

// Turns a request recorded by profileSet into the stored profile list. It edits the controller it
// is given and takes no state lock itself. Without "functionProfiles" there is nothing to promote,
// since profileSet writes the list out when it records a request.
void applyRequestedProfile(json& ctrl, const std::string& where)
{
    if (!ctrl.contains("functionProfiles")) return;
    json list = profileList(ctrl, where);
    uint64_t id = 0;
    if (promoteRequested(list, "selectable", "selectableWithForce", where + ".functionProfiles", id))
        ctrl["functionProfiles"] = list;
}

void addFunctionSettingDcmds(DcmdTable& table)
{
    table[KV8_DCMD_CTRL_FUNC_PROP_GET] = funcPropertiesGet;
    table[KV8_DCMD_CTRL_FUNC_PROP_SET] = funcPropertiesSet;
    table[KV8_DCMD_CTRL_FUNC_PD_MAP_GET] = pdMapGet;
    table[KV8_DCMD_CTRL_FUNC_PD_MAP_SET] = pdMapSet;
    table[KV8_DCMD_CTRL_FUNC_LD_MAP_GET] = ldMapGet;
    table[KV8_DCMD_CTRL_FUNC_LD_MAP_SET] = ldMapSet;
    table[KV8_DCMD_CTRL_FUNC_PROFILE_GET] = profileGet;
    table[KV8_DCMD_CTRL_FUNC_PROFILE_SET] = profileSet;
}

}  // namespace ctrlset
}  // namespace vt8emu
