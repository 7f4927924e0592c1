// Auto-configuration: the settings with their masks and supported options,
// a new setting, and the immediate form on a set of drives.
#include "emulator/EmuDcmdCtrlSettings.h"

#include <algorithm>

namespace vt8emu {
namespace ctrlset {
namespace {

// Option codes (bit 31 asks for the secure form): 2 and 3 expose the drive
// to the host (as a host drive, or an advanced one), 4 and 5 make it a
// single-drive RAID 0 (5 with write back).
constexpr uint32_t kOptNone = 0, kOptUGood = 1, kOptHost = 2, kOptJbod = 3, kOptR0 = 4, kOptR0WB = 5;
constexpr uint32_t kSecure = 0x80000000u;
// A drive that cannot encrypt, for a secure form: the generic status with
// the reason "not security capable" and the drive.
constexpr uint16_t kDcmdGeneric = 0x02;
constexpr uint32_t kReasonNotSecurityCapable = 0x0B;

struct Option {
    uint32_t value;
    bool secondary;
};

std::vector<Option> optionsOf(const json& a, const char* key, std::vector<Option> def, const std::string& where)
{
    auto it = a.find(key);
    if (it == a.end()) return def;
    if (!it->is_array()) fatal(where + "." + key + " must be an array");
    std::vector<Option> out;
    for (size_t i = 0; i < it->size(); ++i) {
        std::string w = where + "." + key + "[" + std::to_string(i) + "]";
        const json& o = (*it)[i];
        if (!o.is_object()) fatal(w + " must be an object");
        uint64_t v = getU64(o, "option", 0, w);
        if (v > 0xFFFFFFFFu) fatal(w + ".option must fit in 32 bits");
        out.push_back({static_cast<uint32_t>(v), getBool(o, "secondary", false, w)});
    }
    return out;
}

struct AutoCfg {
    uint32_t primary, secondary;
    uint32_t defaultPrimary, defaultSecondary;
    std::vector<Option> supported, immediate;
    uint32_t modifiablePrimary, modifiableSecondary;
};

// Values "autoConfig" leaves out: new drives stay unconfigured good, JBOD
// may be chosen; the immediate form makes JBOD drives.
// The firmware supports as a behaviour only what its modifiable masks let
// the host set (an option with a bit of the mask; "None" while the field can
// be changed at all): the supported list it answers holds no option its set
// would refuse.
AutoCfg autoCfgOf(DcmdContext& ctx)
{
    const json& a = section(ctx.ctrl(), "autoConfig", ctx.where);
    std::string w = ctx.where + ".autoConfig";
    AutoCfg c;
    std::vector<Option> listed =
        optionsOf(a, "supported", {{kOptUGood, false}, {kOptJbod, false}, {kOptNone, true}, {kOptUGood, true}}, w);
    c.immediate = optionsOf(a, "immediate", {{kOptJbod, false}}, w);
    uint32_t primaries = 0, secondaries = 0;
    for (const Option& o : listed) (o.secondary ? secondaries : primaries) |= o.value;
    const json& d = section(a, "defaults", w);
    c.defaultPrimary = static_cast<uint32_t>(getU64(d, "primary", kOptUGood, w + ".defaults"));
    c.defaultSecondary = static_cast<uint32_t>(getU64(d, "secondary", kOptNone, w + ".defaults"));
    c.primary = static_cast<uint32_t>(getU64(a, "primary", c.defaultPrimary, w));
    c.secondary = static_cast<uint32_t>(getU64(a, "secondary", c.defaultSecondary, w));
    c.modifiablePrimary = static_cast<uint32_t>(getU64(a, "modifiablePrimary", primaries, w));
    c.modifiableSecondary = static_cast<uint32_t>(getU64(a, "modifiableSecondary", secondaries, w));
    for (const Option& o : listed) {
        const uint32_t mask = o.secondary ? c.modifiableSecondary : c.modifiablePrimary;
        if (o.value == kOptNone ? mask != 0 : (o.value & mask) != 0) c.supported.push_back(o);
    }
    return c;
}

bool offered(const std::vector<Option>& list, uint32_t value, bool secondary)
{
    return std::any_of(list.begin(), list.end(),
                       [&](const Option& o) { return o.value == value && o.secondary == secondary; });
}

Bytes optionArray(const std::vector<Option>& list)
{
    Bytes out;
    for (const Option& o : list) {
        KV8_AUTO_CFG_OPTION e{};
        e.flags = o.secondary ? 1 : 0;
        e.option = o.value;
        append(out, e);
    }
    return out;
}

// 0x04080100: current settings, populated and modifiable masks, supported
// and immediate options (two-call arrays), and a fourth record that holds
// nothing.
// Like the time-outs, a controller offers auto-configuration only when its
// state has "autoConfig"; otherwise the three commands are unknown.
bool offersAutoCfg(DcmdContext& ctx)
{
    if (ctx.ctrl().contains("autoConfig")) return true;
    ctx.reject(kDcmdUnknownCommand, ctx.opcode);
    return false;
}

void autoCfgGet(DcmdContext& ctx)
{
    if (!offersAutoCfg(ctx)) return;
    AutoCfg c = autoCfgOf(ctx);
    KV8_AUTO_CFG_INFO current{}, populated{}, modifiable{}, fourth{};
    for (KV8_AUTO_CFG_INFO* r : {&current, &populated, &modifiable, &fourth})
        putSingleHeader(reinterpret_cast<uint8_t*>(r), sizeof *r);
    current.ref = ctrlRef(ctx);
    current.primaryAutoCfgOption = c.primary;
    current.secondaryAutoCfgOption = c.secondary;
    populated.ref = 1;
    populated.primaryAutoCfgOption = 1;
    populated.secondaryAutoCfgOption = 1;
    modifiable.primaryAutoCfgOption = c.modifiablePrimary;
    modifiable.secondaryAutoCfgOption = c.modifiableSecondary;
    ctx.fill(2, bytesOf(current));
    ctx.fill(3, bytesOf(populated));
    ctx.fill(4, bytesOf(modifiable));
    ctx.fillArray(5, c.supported.size(), sizeof(KV8_AUTO_CFG_OPTION), optionArray(c.supported));
    ctx.fillArray(6, c.immediate.size(), sizeof(KV8_AUTO_CFG_OPTION), optionArray(c.immediate));
    ctx.fill(7, bytesOf(fourth));
}

// The record sent with a set; false (and refused) when it is not one.
bool sentRecord(DcmdContext& ctx, KV8_AUTO_CFG_INFO& r)
{
    DcmdBuffer* b = ctx.out(2);
    if (!b || b->length < sizeof r || vt8HeaderType(b->data[0]) != VT8_HEADER_TYPE_SINGLE ||
        get32(b->data + 4) < sizeof r) {
        ctx.rejectInvalidBuffer(2, 0, 8);
        return false;
    }
    std::memcpy(&r, b->data, sizeof r);
    return true;
}

// 0x04080200: a new primary and secondary behaviour, or with mailbox byte
// 0 the factory ones.
void autoCfgSet(DcmdContext& ctx)
{
    if (!offersAutoCfg(ctx)) return;
    KV8_AUTO_CFG_INFO r{};
    if (!sentRecord(ctx, r)) return;
    AutoCfg c = autoCfgOf(ctx);
    uint32_t primary = c.defaultPrimary, secondary = c.defaultSecondary;
    if (!ctx.mb8(0)) {
        primary = r.primaryAutoCfgOption;
        secondary = r.secondaryAutoCfgOption;
        if (primary != c.primary && !offered(c.supported, primary, false)) {
            ctx.rejectInvalidBuffer(2, offsetof(KV8_AUTO_CFG_INFO, primaryAutoCfgOption), 4);
            return;
        }
        if (secondary != c.secondary && !offered(c.supported, secondary, true)) {
            ctx.rejectInvalidBuffer(2, offsetof(KV8_AUTO_CFG_INFO, secondaryAutoCfgOption), 4);
            return;
        }
    }
    size_t index = ctx.index;
    State::instance().update([&](json& root) {
        json& a = root["controllers"][index]["autoConfig"];
        if (!a.is_object()) a = json::object();
        json before = a;
        a["primary"] = primary;
        a["secondary"] = secondary;
        return a != before;
    });
}

// 0x04080300: applies the immediate option once to the drives of the
// bitmap; the answer marks the drives configured. Only drives free to be
// configured (unconfigured good, neither foreign nor locked) can be; a
// secure form needs a security key in force and self-encrypting drives. A
// drive the controller has no room for (its most virtual drives) stays
// unconfigured and unmarked.
void autoCfgImmediate(DcmdContext& ctx)
{
    if (!offersAutoCfg(ctx)) return;
    KV8_AUTO_CFG_INFO r{};
    if (!sentRecord(ctx, r)) return;
    AutoCfg c = autoCfgOf(ctx);
    uint32_t option = r.primaryAutoCfgOption;
    if (!offered(c.immediate, option, false)) {
        ctx.rejectInvalidBuffer(2, offsetof(KV8_AUTO_CFG_INFO, primaryAutoCfgOption), 4);
        return;
    }
    const uint32_t plain = option & ~kSecure;
    const bool secure = (option & kSecure) != 0;
    if (plain != kOptUGood && plain != kOptHost && plain != kOptJbod && plain != kOptR0 && plain != kOptR0WB) {
        rejectCtrl(ctx, kOpNone);
        return;
    }
    if (secure && !securityKeyInForce(ctx.ctrl(), ctx.where)) {
        ctx.reject(kDcmdSecurityKeyAbsent);
        return;
    }
    std::vector<uint32_t> wanted;
    uint32_t validBits = 0;
    if (!readBitmap(ctx, 3, wanted, validBits)) return;
    DcmdBuffer* result = ctx.in(4);
    if (!result || result->length < 4 + 4 * ((size_t(validBits) + 31) / 32)) {
        ctx.rejectInvalidBuffer(4, 0, 4);
        return;
    }
    const json& drives = ctx.ctrl().contains("drives") ? ctx.ctrl()["drives"] : json::array();
    std::vector<size_t> positions;
    for (uint32_t id : wanted) {
        size_t at = drives.size();
        for (size_t i = 0; i < drives.size(); ++i)
            if (getU64(drives[i], "id", i, ctx.where) == id) at = i;
        if (at == drives.size() || !configurableDrive(ctx.ctrl(), drives[at], ctx.where)) {
            ctx.rejectInvalidBuffer(3, 4 + 4 * (id / 32), 4);
            return;
        }
        if (secure && !getBool(drives[at], "sed", false, ctx.where + ".drives")) {
            ctx.reject(kDcmdGeneric, kReasonNotSecurityCapable, id);
            return;
        }
        positions.push_back(at);
    }
    std::vector<uint32_t> configured = wanted;
    if (plain != kOptUGood) {
        size_t index = ctx.index;
        std::string where = ctx.where;
        State::instance().update([&](json& root) {
            json& c = root["controllers"][index];
            configured.clear();
            for (size_t k = 0; k < positions.size(); ++k) {
                json& d = c["drives"][positions[k]];
                if (plain == kOptR0 || plain == kOptR0WB) {
                    if (!addSingleDriveRaid0(c, wanted[k], plain == kOptR0WB, secure, where)) continue;
                } else {
                    d["state"] = "JBOD";
                    if (secure) d["secured"] = true;
                }
                configured.push_back(wanted[k]);
            }
            return !configured.empty();
        });
    }
    ctx.fillBitmap(4, validBits, configured);
}

}  // namespace

void addAutoConfigDcmds(DcmdTable& table)
{
    table[KV8_DCMD_AUTO_CFG_GET] = autoCfgGet;
    table[KV8_DCMD_AUTO_CFG_SET] = autoCfgSet;
    table[KV8_DCMD_AUTO_CFG_IMMEDIATE] = autoCfgImmediate;
}

}  // namespace ctrlset
}  // namespace vt8emu
