// Controller-level firmware management commands: controller information,
// properties, query lists and command time-outs.
#include "emulator/EmuDcmd.h"

#include "storagelib/abi/Vt8LibTypes.h"

#include <cstring>
#include <map>

namespace vt8emu {

namespace {

constexpr uint32_t kCtrlInfoGet = 0x01010000;
constexpr uint32_t kCtrlPropertiesGet = 0x01020100;
constexpr uint32_t kCtrlPropertiesSet = 0x01020200;
constexpr uint32_t kQueryList = 0x00010000;
constexpr uint32_t kCmdTimeoutsGet = 0x0C010000;

// Refusal of a command reserved to the supervisor function.
constexpr uint16_t kCtrlUnsupported = 0x0D;
constexpr uint32_t kExtSupervisorOnly = 0x34;

constexpr size_t kOemBlockSize = KV8_CTRL_INFO_EXTRA_BYTES;
constexpr size_t kReceptacleElementSize = 24;
constexpr size_t kTimeoutElementSize = sizeof(VT8_DCMD_TIMEOUT_ELEMENT_T);

// The controller's static record, which does not move while the state does
// not: kept per controller for one state generation (the information read
// is two calls, and every query list needs the range of drive ids). A copy
// goes out, so that a change of the state while it is used drops nothing
// from under the caller.
RecordPair staticInfoOf(DcmdContext& ctx)
{
    static KeptPerController<RecordPair> kept;
    return kept.get(ctx.index, [&] { return buildStaticInfo(ctx.ctrl(), ctx.where); });
}

// 0x01010000: static information, dynamic information, receptacle array,
// OEM block, static populated mask, dynamic populated mask (buffers 2-7).
// Callers may send fewer buffers (a fresh controller reference needs only
// the static information).
void ctrlInfoGet(DcmdContext& ctx)
{
    // A PCI function of a multi-function controller other than its
    // supervisor may not read the controller information.
    if (getBool(ctx.ctrl(), "nonSupervisorFunction", false, ctx.where)) {
        ctx.reject(kCtrlUnsupported, kExtSupervisorOnly);
        return;
    }
    const RecordPair st = staticInfoOf(ctx);
    RecordPair dyn = buildDynamicInfo(ctx.ctrl(), ctx.where);
    ctx.fill(2, st.record);
    ctx.fill(3, dyn.record);
    // The controller's receptacles (connectors): {index, name (16 bytes),
    // location, connector type, connector id, map id} per element.
    Bytes receptacles;
    size_t receptacleCount = 0;
    auto rs = ctx.ctrl().find("receptacles");
    if (rs != ctx.ctrl().end()) {
        for (size_t i = 0; i < rs->size(); ++i) {
            const json& r = (*rs)[i];
            std::string w = ctx.where + ".receptacles[" + std::to_string(i) + "]";
            Bytes e(kReceptacleElementSize, 0);
            e[0] = static_cast<uint8_t>(getU64(r, "index", i, w));
            std::string name = getString(r, "name", "", w);
            std::memcpy(e.data() + 1, name.data(), std::min<size_t>(name.size(), 16));
            e[17] = static_cast<uint8_t>(getU64(r, "location", 1, w));
            e[18] = static_cast<uint8_t>(getU64(r, "type", 0, w));
            e[19] = static_cast<uint8_t>(getU64(r, "connectorId", i, w));
            e[20] = static_cast<uint8_t>(getU64(r, "mapId", i, w));
            receptacles.insert(receptacles.end(), e.begin(), e.end());
            ++receptacleCount;
        }
    }
    ctx.fillArray(4, receptacleCount, kReceptacleElementSize, receptacles);
    Bytes oem(kOemBlockSize, 0);
    putSingleHeader(oem.data(), kOemBlockSize);
    ctx.fill(5, oem);
    ctx.fill(6, st.mask);
    ctx.fill(7, dyn.mask);
}

// 0x01020100: current, populated, modifiable and default property records.
void ctrlPropertiesGet(DcmdContext& ctx)
{
    PropertyCopies p = buildProperties(ctx.ctrl(), ctx.where);
    ctx.fill(2, p.current);
    ctx.fill(3, p.populated);
    ctx.fill(4, p.modifiable);
    ctx.fill(5, p.defaults);
}

// 0x01020200: the whole property record as the host changed it.
void ctrlPropertiesSet(DcmdContext& ctx)
{
    DcmdBuffer* b = ctx.out(2);
    if (!b || b->length < kPropertiesSize) {
        // Invalid parameter: offset 0 of the record, its length.
        ctx.rejectInvalidBuffer(2, 0, static_cast<uint32_t>(kPropertiesSize));
        return;
    }
    auto* h = reinterpret_cast<const VT8_API_HEADER_SINGLE*>(b->data);
    if (vt8HeaderType(h->info) != VT8_HEADER_TYPE_SINGLE || h->availableSizeInBytes < kPropertiesSize) {
        ctx.rejectInvalidBuffer(2, 0, static_cast<uint32_t>(kPropertiesSize));
        return;
    }
    // Fields the firmware does not let the host change must keep their value.
    PropertyCopies now = buildProperties(ctx.ctrl(), ctx.where);
    for (size_t i = 8; i < kPropertiesSize; ++i) {
        uint8_t fixed = static_cast<uint8_t>(~now.modifiable[i] & now.populated[i]);
        if ((b->data[i] ^ now.current[i]) & fixed) {
            ctx.rejectInvalidBuffer(2, static_cast<uint32_t>(i), 1);
            return;
        }
    }
    Bytes record(b->data, b->data + kPropertiesSize);
    size_t index = ctx.index;
    State::instance().update([&](json& root) { return storeProperties(root["controllers"][index], record.data(), record.size()); });
    b->transferred = static_cast<uint32_t>(kPropertiesSize);
}

// Persistent ids of the entries of a state section that satisfy `pick`.
template <typename Pick>
std::vector<uint32_t> idsOf(const json& ctrl, const char* section, const char* idKey, const std::string& where, Pick pick)
{
    std::vector<uint32_t> ids;
    auto it = ctrl.find(section);
    if (it == ctrl.end()) return ids;
    for (size_t i = 0; i < it->size(); ++i) {
        const json& e = (*it)[i];
        std::string w = where + "." + section + "[" + std::to_string(i) + "]";
        if (!e.is_object()) fatal(w + " must be an object");
        if (pick(e, w)) ids.push_back(static_cast<uint32_t>(getU64(e, idKey, i, w)));
    }
    return ids;
}

bool stateIs(const json& e, const std::string& w, std::initializer_list<const char*> states)
{
    std::string s = getString(e, "state", "", w);
    for (const char* x : states)
        if (s == x) return true;
    return false;
}

// 0x00010000: a bitmap answering a query type (mailbox byte 0) with a
// query value (mailbox word 1).
void queryList(DcmdContext& ctx)
{
    uint8_t type = ctx.mb8(0);
    json& c = ctx.ctrl();
    const RecordPair st = staticInfoOf(ctx);
    uint32_t driveBits = static_cast<uint32_t>(kv8Value(st.record.data(), kv8si::maxPersistentId)) + 1;
    uint32_t vdBits = 256;
    std::vector<uint32_t> bits;
    uint32_t validBits = 0;

    auto it = c.find("queryLists");
    std::string key = std::to_string(type);
    if (it != c.end() && it->contains(key)) {
        const json& list = (*it)[key];
        std::string w = ctx.where + ".queryLists." + key;
        if (!list.is_array()) fatal(w + " must be an array of bit numbers");
        for (const json& b : list) bits.push_back(static_cast<uint32_t>(toU64(b, w)));
        validBits = (type >= 64) ? vdBits : (type >= 16 ? driveBits : 32);
        ctx.fillBitmap(2, validBits, bits);
        return;
    }

    auto any = [](const json&, const std::string&) { return true; };
    switch (type) {
    case 0:   // the query types this firmware answers
        bits = {0, 1, 2, 16, 17, 18, 23, 25, 27, 64, 66, 67};
        validBits = 128;
        break;
    case 1:   // feature compatibility errors
    case 2:   // feature compatibility warnings
        validBits = 32;
        break;
    case 16:
        bits = idsOf(c, "drives", "id", ctx.where, any);
        validBits = driveBits;
        break;
    case 17:
        bits = idsOf(c, "drives", "id", ctx.where, [](const json& e, const std::string& w) {
            return getBool(e, "unusable", false, w) || stateIs(e, w, {"Unusbl"});
        });
        validBits = driveBits;
        break;
    case 18:   // drives the host sees
    case 23:   // devices the host sees (their OS names are looked up)
        bits = idsOf(c, "drives", "id", ctx.where, [](const json& e, const std::string& w) {
            return stateIs(e, w, {"JBOD", "AdvJBOD", "exposed"});
        });
        validBits = driveBits;
        break;
    case 25:   // drives auto-configuration may take
        bits = idsOf(c, "drives", "id", ctx.where,
                     [&](const json& e, const std::string&) { return configurableDrive(c, e, ctx.where); });
        validBits = driveBits;
        break;
    case 27:
        bits = idsOf(c, "drives", "id", ctx.where, [](const json& e, const std::string& w) {
            return getBool(e, "powerStateSettable", !stateIs(e, w, {"Onln", "online"}), w);
        });
        validBits = driveBits;
        break;
    case 64:
        bits = idsOf(c, "virtualDrives", "id", ctx.where, any);
        validBits = vdBits;
        break;
    case 66:
        bits = idsOf(c, "virtualDrives", "id", ctx.where, [](const json& e, const std::string& w) {
            return getBool(e, "exposed", true, w);
        });
        validBits = vdBits;
        break;
    case 67:
        // Value 0: LDs gone missing whose cache the controller keeps
        // (`missingPreservedCache`, target ids); 1: present LDs with pinned
        // cache.
        if (ctx.mb32(1) == 0) {
            auto missing = c.find("missingPreservedCache");
            if (missing != c.end() && missing->is_array())
                for (const json& id : *missing)
                    bits.push_back(static_cast<uint32_t>(toU64(id, ctx.where + ".missingPreservedCache")));
        } else {
            bits = idsOf(c, "virtualDrives", "id", ctx.where, [](const json& e, const std::string& w) {
                return getBool(e, "preservedCache", false, w);
            });
        }
        validBits = vdBits;
        break;
    default:
        ctx.reject(kDcmdUnsupportedQueryType, type);
        return;
    }
    ctx.fillBitmap(2, validBits, bits);
}

// 0x0C010000: the time-out values, the bitmap of those the firmware
// supplies, and the per-opcode array.
void cmdTimeoutsGet(DcmdContext& ctx)
{
    json& c = ctx.ctrl();
    auto it = c.find("timeouts");
    if (it == c.end()) {
        ctx.reject(kDcmdUnknownCommand, ctx.opcode);
        return;
    }
    const json& t = *it;
    std::string w = ctx.where + ".timeouts";
    VT8_CMD_TIMEOUT_T value{};
    VT8_CMD_TIMEOUT_T bitmap{};
    struct Slot {
        const char* key;
        uint16_t VT8_CMD_TIMEOUT_T::*field;
    };
    const Slot slots[] = {{"function", &VT8_CMD_TIMEOUT_T::mpi3FUNCTimeout},
                          {"taskMgmt", &VT8_CMD_TIMEOUT_T::mpi3TaskMgmtTimeout},
                          {"scsiIo", &VT8_CMD_TIMEOUT_T::mpi3SCSIIOTimeout},
                          {"smp", &VT8_CMD_TIMEOUT_T::mpi3SMPTimeout},
                          {"mgmt", &VT8_CMD_TIMEOUT_T::mpi3MgmtTimeout},
                          {"nvme", &VT8_CMD_TIMEOUT_T::mpi3NVMeTimeout}};
    for (const Slot& s : slots) {
        if (!t.contains(s.key)) continue;
        value.*s.field = static_cast<uint16_t>(getU64(t, s.key, 0, w));
        bitmap.*s.field = 1;
    }
    Bytes v(sizeof value), b(sizeof bitmap);
    std::memcpy(v.data(), &value, sizeof value);
    std::memcpy(b.data(), &bitmap, sizeof bitmap);
    putSingleHeader(v.data(), sizeof value);
    putSingleHeader(b.data(), sizeof bitmap);
    ctx.fill(2, v);
    ctx.fill(3, b);

    Bytes elements;
    size_t count = 0;
    if (t.contains("dcmd")) {
        const json& list = t["dcmd"];
        if (!list.is_array()) fatal(w + ".dcmd must be an array");
        for (size_t i = 0; i < list.size(); ++i) {
            std::string we = w + ".dcmd[" + std::to_string(i) + "]";
            if (!list[i].is_object()) fatal(we + " must be an object");
            VT8_DCMD_TIMEOUT_ELEMENT_T e{};
            e.opcode = static_cast<uint32_t>(getU64(list[i], "opcode", 0, we));
            e.timeout = static_cast<uint16_t>(getU64(list[i], "seconds", 0, we));
            const uint8_t* p = reinterpret_cast<const uint8_t*>(&e);
            elements.insert(elements.end(), p, p + sizeof e);
            ++count;
        }
    }
    ctx.fillArray(4, count, kTimeoutElementSize, elements);
}

}  // namespace

void addControllerDcmds(DcmdTable& table)
{
    table[kCtrlInfoGet] = ctrlInfoGet;
    table[kCtrlPropertiesGet] = ctrlPropertiesGet;
    table[kCtrlPropertiesSet] = ctrlPropertiesSet;
    table[kQueryList] = queryList;
    table[kCmdTimeoutsGet] = cmdTimeoutsGet;
}

}  // namespace vt8emu
