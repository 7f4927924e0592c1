/*
 * Turns the optional members of a drive's state object into binary drive records, path and unit
 * elements, and reconfiguration records. Many records have a twin of the same layout, whose set
 * bits mark which bits of the record count as filled in. The functions keep no state of their own:
 * the caller passes in records it has prepared, and a member the state leaves out mostly leaves
 * them as they were. Within a record, values and twin bits are written first and the "unfilled"
 * list is applied last, so that it can take back marks set before it.
 */
#include "emulator/EmuDriveData.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace vt8emu {

namespace {

constexpr uint16_t kNone16 = 0xFFFF;

// Only the text before the first space is compared, so "12.0Gb/s x2" gives 4. The match is exact:
// "12Gb/s", an empty text or an unlisted speed gives 0.
uint8_t speedCode(std::string_view text)
{
    static const std::pair<const char*, uint8_t> speeds[] = {
        {"1.5Gb/s", 1},    {"3.0Gb/s", 2},    {"6.0Gb/s", 3},    {"12.0Gb/s", 4},    {"22.5Gb/s", 5},
        {"2.5GT/s", 0x80}, {"5.0GT/s", 0x81}, {"8.0GT/s", 0x82}, {"16.0GT/s", 0x83}, {"32.0GT/s", 0x84}};
    const std::string_view head = text.substr(0, text.find(' '));
    for (const auto& s : speeds)
        if (head == s.first) return s.second;
    return 0;
}

// The twin bit is raised even when `on` is false, which keeps a known "off" apart from a bit
// nobody reported. `bit` must be below 8, as both operands are single bytes.
void setBit(uint8_t& value, uint8_t& twin, unsigned bit, bool on)
{
    value = static_cast<uint8_t>(on ? value | (1u << bit) : value & ~(1u << bit));
    twin = static_cast<uint8_t>(twin | (1u << bit));
}

// Fields a state file may name in "unfilled": the twin bytes they clear.
struct FieldSpan {
    const char* name;
    // Picks the twin to clear: the dynamic record's when true, the static one's when false.
    // Offsets of the two kinds overlap (8 is "persistentId" in one and "reference" in the other),
    // so a wrong flag clears an unrelated field.
    bool dynamic;
    size_t offset, width;
};
// Offsets and widths are bytes within the binary records and must move with their layout; nothing
// here ties them to the struct members. Whole bytes are cleared, so a name also takes along
// whatever bits share its bytes.
const FieldSpan kFields[] = {
    {"persistentId", false, 8, 2},     {"seqNum", false, 10, 2},        {"sedFlags", false, 12, 1},
    {"capabilities", false, 13, 1},    {"deviceType", false, 17, 1},    {"media", false, 18, 1},
    {"sedType", false, 19, 1},         {"slot", false, 20, 2},          {"linkSpeed", false, 22, 1},
    {"interface", false, 24, 1},       {"dataFormats", false, 25, 1},   {"rpm", false, 26, 2},
    {"reference", true, 8, 4},         {"widePort", true, 12, 1},       {"supported", true, 16, 1},
    {"firmwareFlags", true, 17, 1},    {"spareFlags", true, 20, 1},     {"state", true, 24, 2},
    {"powerState", true, 26, 1},       {"ataSecurity", true, 27, 1},    {"securityFlags", true, 28, 1},
    {"linkWidth", true, 30, 2},        {"luCount", true, 33, 1},        {"recovery", true, 34, 1},
    {"temperature", true, 36, 2},      {"shieldCounter", true, 39, 1},  {"shieldDiagnostics", true, 40, 8},
    {"unusableDetails", true, 48, 4},  {"powerOnHours", true, 56, 4},   {"enduranceUsed", true, 60, 1},
};

// Fields of a logical unit a state file may name in the unit's "unfilled".
const FieldSpan kLuFields[] = {
    {"reference", false, 8, 16}, {"errors", false, 28, 16}, {"blockSize", false, 44, 2},
    {"emulation", false, 46, 1}, {"partner", false, 48, 2}, {"security", false, 50, 1},
    {"protection", false, 52, 1}, {"rawSize", false, 56, 8}, {"coercedSize", false, 64, 8},
    {"status", false, 72, 2},    {"usability", false, 74, 1}, {"function", false, 80, 1},
    {"index", false, 81, 1},
};

// Only the marks go; the value in the record itself stays as written.
void clearTwin(uint8_t* twin, size_t offset, size_t width) { std::memset(twin + offset, 0, width); }

// The code is the name's position plus one: "Unusable" is 1, "Good" 3, "Online" 9. Reordering the
// table changes the codes, and a new name needs the loop bound raised too. An unknown name yields
// the fallback.
uint16_t luStatusCode(const std::string& name, uint16_t fallback)
{
    static const char* const kNames[] = {"Unusable", "Missing", "Good",   "Bad",   "Rebuild",
                                         "Replace",  "Offline", "Failed", "Online"};
    for (uint16_t i = 0; i < 9; ++i)
        if (name == kNames[i]) return static_cast<uint16_t>(i + 1);
    return fallback;
}

}  // namespace

// A drive without "sed" returns false before its key management is looked at, so a bad mode is
// fatal only on a self-encrypting drive. With no mode given, the drive manages its own key.
bool driveFwManagesKey(const DriveMembers& m, const std::string& w)
{
    if (!m.flag(drv::sed, false, w)) return false;
    const std::string_view mode = m.view(drv::keyManagement, "drive", w);
    if (mode != "drive" && mode != "external") fatal(w + ".keyManagement: \"drive\" or \"external\"");
    return mode == "drive";
}

// Lays the state's facts over records the caller has already filled, so bits set earlier are
// mostly kept and added to. `certification` needs at least 13 bytes, and `compliance` at least 540
// when the state has "fips", since its last text field starts at 284 and is 256 wide.
void applyDriveFacts(const DriveMembers& m, const std::string& w, KV8_PD_STATIC_INFO& s, KV8_PD_STATIC_INFO& sm,
                     KV8_PD_DYNAMIC_INFO& dy, KV8_PD_DYNAMIC_INFO& dm, Bytes& certification, Bytes& compliance)
{
    const json& d = m.object();
    // Shielded, sanitizing, degraded or formatting drives carry a modifier bit.
    static const std::pair<const char*, uint16_t> kModifiers[] = {
        {"shielded", 0x1000}, {"sanitize", 0x2000}, {"degraded", 0x4000}, {"format", 0x8000}};
    // The modifier is ORed into the state code already in `fwState`, which must therefore be set
    // before this call. One modifier applies at a time, and an unknown one changes nothing.
    const std::string_view modifier = m.view(drv::stateModifier, "", w);
    for (const auto& x : kModifiers)
        if (modifier == x.first) dy.fwState = static_cast<uint16_t>(dy.fwState | x.second);

    // Value and twin are written together, and only when the state names the member; otherwise
    // both keep what the caller put there. The cast keeps the low byte, so 300 would be stored as
    // 44.
    if (m.has(drv::shieldCounter)) {
        dy.shieldCounter = static_cast<uint8_t>(m.u64(drv::shieldCounter, 0, w));
        dm.shieldCounter = 0xFF;
    }
    if (m.has(drv::lastShieldDiagnosticsMs)) {
        dy.lastShieldDiagTime = m.u64(drv::lastShieldDiagnosticsMs, 0, w);
        dm.lastShieldDiagTime = ~uint64_t(0);
    }
    if (m.flag(drv::commissionedSpare, false, w)) dy.spareFlags |= 0x01;
    if (m.flag(drv::emergencySpare, false, w)) dy.spareFlags |= 0x02;
    setBit(dy.ataSecurity, dm.ataSecurity, 0, m.flag(drv::ataSecurity, false, w));
    // The number is the bit position in `securityFlags`. Bits 1 and 2 are the same two that the
    // 0x06 below raises for a drive with external key management, so that case needs neither flag
    // in the state.
    static const std::pair<drv::Key, unsigned> kSecurity[] = {
        {drv::lockForeign, 0},        {drv::ekmAttention, 1},    {drv::securedByEkm, 2},
        {drv::authorityLockedOut, 3}, {drv::makersAuthority, 4}, {drv::firmwareDownloadLocked, 5}};
    for (const auto& f : kSecurity)
        if (m.flag(f.first, false, w)) dy.securityFlags = static_cast<uint8_t>(dy.securityFlags | (1u << f.second));
    // A drive whose key an external key manager holds is an EKM drive,
    // secured by it.
    if (m.flag(drv::sed, false, w) && !driveFwManagesKey(m, w)) dy.securityFlags |= 0x06;
    if (m.flag(drv::formatCorrupt, false, w)) dy.fwFlags |= 0x08;
    // A recovery that runs shows as in progress; an unusable drive the
    // firmware can recover needs recovery.
    const json* operation = m.at(drv::operation);
    const json* details = m.at(drv::unusableDetails);
    const bool recovering = operation && operation->is_object() && operation->value("type", "") == "recovery";
    const bool recoverable = details && details->is_object() &&
                             getBool(*details, "recoverable", false, w + ".unusableDetails") &&
                             d.value("state", "") == "Unusbl";
    // `setBit` would clear the bit when its argument is false, so the value already in the record
    // is fed back in; a reason set by the caller survives when the state says nothing of recovery.
    setBit(dy.unusableReason, dm.unusableReason, 0,
           m.flag(drv::recoveryRequired, false, w) || recoverable || (dy.unusableReason & 1));
    // A running recovery reaches these bytes only if the state also has "unusableDetails". Byte 1
    // is left to the caller.
    if (details) {
        const json& u = *details;
        std::string wu = w + ".unusableDetails";
        setBit(dy.unusableDetails[0], dm.unusableDetails[0], 0, getBool(u, "recoverable", false, wu));
        setBit(dy.unusableDetails[0], dm.unusableDetails[0], 1,
               getBool(u, "recoveryInProgress", false, wu) || recovering);
        dy.unusableDetails[2] = static_cast<uint8_t>(getU64(u, "errorCode", 0, wu));
        dm.unusableDetails[2] = 0xFF;
        // Only the low four bits hold the reason, and the twin marks just those: 18 (0x12) is
        // stored as 2.
        dy.unusableDetails[3] = static_cast<uint8_t>(getU64(u, "reason", 0, wu) & 0x0F);
        dm.unusableDetails[3] = 0x0F;
    }
    if (m.has(drv::powerOnHours)) {
        dy.ssdPowerOnHours = static_cast<uint32_t>(m.u64(drv::powerOnHours, 0, w));
        dm.ssdPowerOnHours = 0xFFFFFFFF;
    }
    if (m.has(drv::enduranceUsed)) {
        dy.ssdEnduranceUsed = static_cast<uint8_t>(m.u64(drv::enduranceUsed, 0, w));
        dm.ssdEnduranceUsed = 0xFF;
    }
    if (m.has(drv::unmapCapable)) {
        s.capFlags = static_cast<uint8_t>(s.capFlags | (m.flag(drv::unmapCapable, false, w) ? 0xC0 : 0));
        sm.capFlags |= 0xC0;
    }
    // A drive counts as certified unless the state says otherwise, so the byte is touched only for
    // an explicit false.
    if (!m.flag(drv::certified, true, w)) certification[12] = 1;
    if (const json* fips = m.at(drv::fips)) {
        const json& f = *fips;
        std::string wf = w + ".fips";
        put16(&compliance[12], 1);
        put32(&compliance[16], 0x220);
        // Standard and level are stored as characters, not numbers: "3" becomes 0x33. Only the
        // first character counts, and an empty string gives 0.
        compliance[20] = static_cast<uint8_t>(getString(f, "standard", "3", wf).c_str()[0]);
        compliance[21] = static_cast<uint8_t>(getString(f, "level", "2", wf).c_str()[0]);
        // Longer texts are cut to the field width. No terminator is written, and bytes behind a
        // shorter text keep what the buffer held, so the caller should pass it zeroed.
        auto text = [&](size_t at, size_t width, const char* key) {
            std::string t = getString(f, key, "", wf);
            std::memcpy(&compliance[at], t.data(), std::min(width, t.size()));
        };
        text(28, 128, "hardware");
        text(156, 128, "firmware");
        text(284, 256, "module");
    }

    // Has to stay behind every step that marks a twin, or a later mark would undo the clearing. A
    // shield counter of 5 that is also listed here ends as value 5 with twin 0. An entry that is
    // no string becomes an empty name and is refused as unknown; the code after `fatal` relies on
    // it not returning.
    if (const json* unfilled = m.at(drv::unfilled)) {
        for (const json& name : *unfilled) {
            std::string n = name.is_string() ? name.get<std::string>() : std::string();
            const FieldSpan* f = std::find_if(std::begin(kFields), std::end(kFields),
                                              [&](const FieldSpan& x) { return n == x.name; });
            if (f == std::end(kFields)) fatal(w + ".unfilled: unknown field \"" + n + "\"");
            clearTwin(f->dynamic ? reinterpret_cast<uint8_t*>(&dm) : reinterpret_cast<uint8_t*>(&sm), f->offset,
                      f->width);
        }
    }
}

// False means there is no list, and then `elements` and `count` are untouched. An empty list is an
// answer of its own: true, with no elements and a count of 0.
bool buildListedPaths(const DriveMembers& m, const std::string& w, Bytes& elements, size_t& count)
{
    const json* paths = m.at(drv::paths);
    if (!paths) return false;
    const json& d = m.object();
    elements.clear();
    count = 0;
    for (const json& p : *paths) {
        std::string wp = w + ".paths[" + std::to_string(count) + "]";
        KV8_PD_PATH_INFO e;
        std::memset(&e, 0, sizeof e);
        // A path without its own address or link speed takes the drive's.
        e.sasAddress = getU64(p, "sasAddress", getU64(d, "sasAddress", 0, w), wp);
        std::string role = getString(p, "role", "primary", wp);
        // A valid primary path gives 0x03 and a valid "other" path 0x05; any other role leaves
        // just the valid bit.
        e.flags = static_cast<uint8_t>((getBool(p, "valid", true, wp) ? 1 : 0) |
                                       (role == "primary" ? 0x02 : role == "other" ? 0x04 : 0));
        e.linkSpeed = speedCode(getString(p, "linkSpeed", getString(d, "linkSpeed", "", w), wp));
        e.receptacle = static_cast<uint8_t>(getU64(p, "receptacle", 0xFF, wp));
        e.linkWidth = static_cast<uint8_t>(getU64(p, "width", 1, wp));
        e.enclPersistentId = static_cast<uint16_t>(getU64(p, "enclosure", kNone16, wp));
        // The struct's bytes are the element format, so its layout must not change; the memset
        // above keeps unset bytes at 0.
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&e);
        elements.insert(elements.end(), b, b + sizeof e);
        ++count;
    }
    return true;
}

KV8_PD_AU_REF unitReference(const json& d, const std::string& w, uint16_t pid, unsigned unit)
{
    KV8_PD_AU_REF ref;
    std::memset(&ref, 0, sizeof ref);
    ref.persistentId = pid;
    // Namespace ids count from 1, so unit 0 of an NVMe drive gets 1, while other interfaces get 0.
    // A unit's own "nsid" below replaces either.
    ref.nsId = getString(d, "interface", "", w) == "NVMe" ? unit + 1 : 0;
    uint64_t lun = unit;
    auto units = d.find("units");
    if (units != d.end() && units->is_array() && unit < units->size()) {
        const json& l = (*units)[unit];
        std::string wl = w + ".units[" + std::to_string(unit) + "]";
        if (l.contains("nsid")) ref.nsId = static_cast<uint32_t>(getU64(l, "nsid", 0, wl));
        lun = getU64(l, "lun", lun, wl);
    }
    // LUN 300 (0x12C) becomes the bytes 0x41 0x2C, the 0x40 marking flat space. Six bits remain in
    // the first byte, so 16383 is the highest number that fits. The other LUN bytes stay 0 from
    // the memset.
    uint8_t* lunBytes = reinterpret_cast<uint8_t*>(&ref.lun);
    // Peripheral addressing below 256, flat space above.
    lunBytes[0] = static_cast<uint8_t>(lun < 256 ? 0 : 0x40 | ((lun >> 8) & 0x3F));
    lunBytes[1] = static_cast<uint8_t>(lun & 0xFF);
    return ref;
}

// A unit the state does not list leaves both records alone. `au.userDataBlockSize` must be set
// beforehand, because the coerced size is worked out from it.
void applyUnitFacts(const json& d, const std::string& w, unsigned unit, KV8_PD_AU_INFO& au, KV8_PD_AU_INFO& twin)
{
    auto units = d.find("units");
    if (units == d.end() || !units->is_array() || unit >= units->size()) return;
    const json& l = (*units)[unit];
    std::string wl = w + ".units[" + std::to_string(unit) + "]";
    // Narrows the number to the type of the target field and leaves the twin alone, so the caller
    // has to have marked the field for it to count as filled.
    auto number = [&](const char* key, auto& field) {
        if (l.contains(key)) field = static_cast<std::remove_reference_t<decltype(field)>>(getU64(l, key, 0, wl));
    };
    number("lastPredictiveFailureSeq", au.lastPfaSeqNum);
    number("mediaErrors", au.mediaErrorCount);
    number("otherErrors", au.otherErrorCount);
    number("predictiveFailures", au.pfaCount);
    number("replacementPartner", au.replacementPartner);
    number("unusableReason", au.usability);
    number("function", au.functionId);
    if (l.contains("blocks")) {
        au.rawSize = getU64(l, "blocks", 0, wl);
        // The coerced size is rounded down to whole MiB: with 512-byte blocks a MiB is 2048
        // blocks, so 5000 blocks become 4096. A block size of 0, or one above 1 MiB, leaves the
        // raw size unrounded and avoids a division by zero.
        const uint64_t perMiB = au.userDataBlockSize ? (1024 * 1024) / au.userDataBlockSize : 1;
        au.coercedSize = perMiB ? au.rawSize / perMiB * perMiB : au.rawSize;
    }
    if (l.contains("status")) au.luStatus = luStatusCode(getString(l, "status", "", wl), au.luStatus);
    for (auto [key, bit] : {std::pair<const char*, unsigned>{"fwManaged", 0}, {"secured", 1}, {"locked", 2}})
        if (l.contains(key)) setBit(au.security, twin.security, bit, getBool(l, key, false, wl));
    // Comes after the security bits so that listing "security" here also clears the marks they
    // just set.
    if (l.contains("unfilled")) {
        for (const json& name : l["unfilled"]) {
            std::string n = name.is_string() ? name.get<std::string>() : std::string();
            const FieldSpan* f = std::find_if(std::begin(kLuFields), std::end(kLuFields),
                                              [&](const FieldSpan& x) { return n == x.name; });
            if (f == std::end(kLuFields)) fatal(wl + ".unfilled: unknown field \"" + n + "\"");
            clearTwin(reinterpret_cast<uint8_t*>(&twin), f->offset, f->width);
        }
    }
}

// The outputs are reset before the state is looked at, so a drive without "reconfiguration" yields
// two records with only their headers, empty lists and zero counts, never leftovers from an
// earlier call.
void buildReconfiguration(const json& d, const std::string& w, Bytes& record, Bytes& twin, Bytes& options,
                          size_t& optionCount, Bytes& formats, size_t& formatCount)
{
    record.assign(32, 0);
    twin.assign(32, 0);
    putSingleHeader(record.data(), 32);
    putSingleHeader(twin.data(), 32);
    options.clear();
    formats.clear();
    optionCount = formatCount = 0;
    if (!hasMember(d, "reconfiguration")) return;
    const json& r = d["reconfiguration"];
    std::string wr = w + ".reconfiguration";
    if (r.contains("totalBlocks")) {
        put64(&record[8], getU64(r, "totalBlocks", 0, wr));
        put64(&twin[8], ~uint64_t(0));
    }
    if (r.contains("remainingBlocks")) {
        put64(&record[16], getU64(r, "remainingBlocks", 0, wr));
        put64(&twin[16], ~uint64_t(0));
    }
    if (r.contains("namespaceManagement")) {
        record[24] = static_cast<uint8_t>(record[24] | (getBool(r, "namespaceManagement", false, wr) ? 1 : 0));
        twin[24] |= 0x01;
    }
    if (r.contains("maxNamespaces")) {
        // Shares byte 24 with the management bit, hence the shift and the OR: 16 namespaces with
        // management give 0x21. Seven bits are left, so values above 127 lose their upper part.
        record[24] = static_cast<uint8_t>(record[24] | (getU64(r, "maxNamespaces", 0, wr) << 1));
        twin[24] |= 0xFE;
    }
    if (r.contains("unformattedRequired")) {
        record[25] = getBool(r, "unformattedRequired", false, wr) ? 1 : 0;
        twin[25] = 0x01;
    }
    // A name sets the bit of its position in `names`: "512" and "4096" together give 5. Unknown
    // names are skipped rather than fatal, unlike those in "unfilled".
    auto bits = [&](const json& list, const std::string& wl, const char* const* names) {
        uint16_t value = 0;
        for (const json& n : list)
            for (unsigned b = 0; b < 4; ++b)
                if (n.is_string() && n.get<std::string>() == names[b]) value = static_cast<uint16_t>(value | (1u << b));
        (void)wl;
        return value;
    };
    // Options and formats use the same bit order but different spellings: "512-PI" in an option's
    // sectors matches nothing, as "512-PI8" does in a format's.
    static const char* const kOptionNames[] = {"512", "512-PI8", "4096", "4096-PI8"};
    static const char* const kFormatNames[] = {"512", "512-PI", "4096", "4096-PI"};
    if (r.contains("options")) {
        for (const json& o : r["options"]) {
            std::string wo = wr + ".options";
            uint8_t e[8] = {};
            put32(e, getU64(o, "nsid", 0, wo));
            put16(e + 4, o.contains("sectors") ? bits(o["sectors"], wo, kOptionNames) : 0);
            put16(e + 6, getU64(o, "metadata", 1, wo));
            options.insert(options.end(), e, e + 8);
            ++optionCount;
        }
    }
    if (r.contains("formats")) {
        for (const json& f : r["formats"]) {
            std::string wf = wr + ".formats";
            // Bytes 4 to 7 and 18 to 23 are not written and stay 0. The sector bits need only the
            // low four, so one byte holds them here where an option uses two.
            uint8_t e[24] = {};
            put32(e, getU64(f, "nsid", 0, wf));
            put64(e + 8, getU64(f, "blocks", 0, wf));
            e[16] = static_cast<uint8_t>(f.contains("sectors") ? bits(f["sectors"], wf, kFormatNames) : 0);
            e[17] = static_cast<uint8_t>(getU64(f, "metadata", 1, wf));
            formats.insert(formats.end(), e, e + 24);
            ++formatCount;
        }
    }
}

}  // namespace vt8emu
