// The firmware's contract for drive information, and a drive's logical
// units (0x02020000) as the firmware reports them: in RAID mode one filled
// record per unit it supports, leaving to the host what its unit contract
// omits; in HBA mode nothing at all ("not supplied"), so the host asks the
// drive. The per-unit identification data are always left to the host.
#include "emulator/EmuConfigState.h"
#include "emulator/EmuDriveInfo.h"

#include "emulator/EmuDevices.h"
#include "emulator/EmuDriveData.h"
#include "storagelib/abi/ScsiDevice.h"

#include <algorithm>
#include <cstring>

namespace vt8emu {

namespace {

// Plays two roles here: as the device id of a request it asks for the contract instead of a drive,
// and in a unit record it fills `replacementPartner`.
constexpr uint16_t kNone16 = 0xFFFF;

// The names "withheld" may hold in "driveContract". They must match the strings `driveContractOf`
// looks up: a name added only here passes the check but has no effect, and one added only there is
// refused at the check.
const char* const kDriveFields[] = {"sed", "sedType", "t10PowerMode", "scsiDevType", "mediaType", "auCount",
                                    "temperature"};
const char* const kUnitFields[] = {"unitState",  "protectionType", "size",       "blockLength",
                                   "exponent",   "wceCurrent",     "wceDefault", "wceChangeable"};

// The result refers into `ctrl` or to one shared empty object, so it stays valid as long as `ctrl`
// does. A missing or non-object section reads as empty, which gives callers their defaults.
const json& objectOf(const json& ctrl, const char* key)
{
    static const json empty = json::object();
    auto it = ctrl.find(key);
    return (it != ctrl.end() && it->is_object()) ? *it : empty;
}

bool listed(const json& section, const char* field)
{
    auto it = section.find("withheld");
    if (it == section.end() || !it->is_array()) return false;
    for (const json& x : *it)
        if (x.is_string() && x.get<std::string>() == field) return true;
    return false;
}

// Without "unitMode" the kind of controller decides. Any value other than "hba" counts as RAID
// mode; `checkDriveContracts` refuses unknown ones.
bool hbaMode(const json& ctrl, const std::string& where)
{
    std::string mode = getString(ctrl, "unitMode", isRaid(ctrl, where) ? "raid" : "hba", where);
    return mode == "hba";
}

// A true flag means the field is withheld, that is, left to the host.
struct UnitContract {
    bool state = false, protection = false, size = false, blockLength = false, exponent = false, wceCurrent = false,
         wceDefault = false, wceChangeable = false;
    bool legacyOnly = false;
};

// Unlike `driveContractOf`, this withholds nothing by default on an HBA; `driveUnitInfo` handles
// HBA mode separately by supplying no unit records.
UnitContract unitContractOf(const json& ctrl, const std::string& where)
{
    const json& s = objectOf(ctrl, "unitContract");
    UnitContract u;
    u.state = listed(s, "unitState");
    u.protection = listed(s, "protectionType");
    u.size = listed(s, "size");
    u.blockLength = listed(s, "blockLength");
    u.exponent = listed(s, "exponent");
    u.wceCurrent = listed(s, "wceCurrent");
    u.wceDefault = listed(s, "wceDefault");
    u.wceChangeable = listed(s, "wceChangeable");
    u.legacyOnly = getString(s, "form", "contract", where + ".unitContract") == "legacy";
    return u;
}

// Copies the raw bytes of the record, padding included, so `T` must be a plain struct with the
// layout the host expects. The unit records are zeroed before they are filled, so bytes nobody
// sets go out as zero.
template <typename T>
Bytes bytesOf(const T& r)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&r);
    return Bytes(p, p + sizeof r);
}

// An array the firmware does not supply: header of type 2 and status 2.
void notSupplied(DcmdContext& ctx, size_t k, uint16_t elementSize)
{
    // A buffer that is absent or too short for the 8-byte header is left untouched. Otherwise only
    // the header is written, with the element size in bytes 6 and 7.
    DcmdBuffer* b = ctx.in(k);
    if (!b || b->length < 8) return;
    std::memset(b->data, 0, 8);
    b->data[0] = vt8HeaderInfo(VT8_HEADER_TYPE_ARRAY, VT8_BUF_STATUS_EMPTY);
    put16(b->data + 6, elementSize);
    b->transferred = 8;
}

// Clears each withheld field in the record and in its mask together, so that a zero is not taken
// for a value the firmware supplied. It must run after everything that fills the record, or a
// later step would bring a withheld field back.
void withholdUnit(const UnitContract& u, KV8_PD_AU_INFO& r, KV8_PD_AU_INFO& m)
{
    if (u.state) r.luStatus = m.luStatus = 0;
    // The protection type (bits 0-2); whether protection is on (bit 3) the
    // firmware always says.
    if (u.protection) {
        // Only the type bits go. With protection type 3 on and both write cache bits set,
        // `piFlags` 0x3A becomes 0x38: the "on" bit 0x08 stays.
        r.piFlags &= static_cast<uint8_t>(~0x07);
        m.piFlags &= static_cast<uint8_t>(~0x07);
    }
    // The coerced size is the firmware's own figure: only the raw size is
    // left to the host.
    if (u.size) r.rawSize = m.rawSize = 0;
    if (u.blockLength) r.userDataBlockSize = m.userDataBlockSize = 0;
    if (u.exponent) r.emulationExponent = m.emulationExponent = 0;
    if (u.wceCurrent) {
        r.piFlags &= static_cast<uint8_t>(~0x10);
        m.piFlags &= static_cast<uint8_t>(~0x10);
    }
    if (u.wceDefault) {
        r.piFlags &= static_cast<uint8_t>(~0x20);
        m.piFlags &= static_cast<uint8_t>(~0x20);
    }
    // Whether the write cache can be changed is bit 0 of `cacheFlags`, not a neighbour of the two
    // write cache bits in `piFlags`.
    if (u.wceChangeable) {
        r.cacheFlags &= static_cast<uint8_t>(~0x01);
        m.cacheFlags &= static_cast<uint8_t>(~0x01);
    }
}

// Every field of a unit record this firmware can fill.
KV8_PD_AU_INFO fullUnitMask()
{
    KV8_PD_AU_INFO m;
    // Zeroing comes first because a zero in the mask means "not filled by the firmware", and
    // because it would wipe the header written next.
    std::memset(&m, 0, sizeof m);
    putSingleHeader(reinterpret_cast<uint8_t*>(&m), sizeof m);
    std::memset(&m.ref, 0xFF, sizeof m.ref);
    m.cacheFlags = 0x01;
    m.lastPfaSeqNum = m.mediaErrorCount = m.otherErrorCount = m.pfaCount = 0xFFFFFFFF;
    m.userDataBlockSize = 0xFFFF;
    m.emulationExponent = 0xFF;
    m.reducedInfoType = 0xFF;
    m.replacementPartner = 0xFFFF;
    // The three bits `driveUnitInfo` can set: key managed by the drive's firmware (0x01), secured
    // (0x02) and locked (0x04).
    m.security = 0x07;
    // Protection type (0x07), protection on (0x08), write cache current (0x10) and default (0x20).
    m.piFlags = 0x3F;
    m.rawSize = m.coercedSize = ~uint64_t(0);
    m.luStatus = 0xFFFF;
    m.usability = 0xFF;
    m.interfaceType = 0xFF;
    m.functionId = 0xFF;
    m.luIndex = 0xFF;
    return m;
}

struct WriteCache {
    bool current = true, defaults = true, changeable = true;
};

// A drive without a "writeCache" object, or with members missing from it, reads as on, on by
// default and changeable.
WriteCache writeCacheOf(const DriveMembers& m, const std::string& w)
{
    WriteCache c;
    const json* it = m.at(drv::writeCache);
    if (!it || !it->is_object()) return c;
    c.current = getBool(*it, "current", true, w);
    c.defaults = getBool(*it, "default", true, w);
    c.changeable = getBool(*it, "changeable", true, w);
    return c;
}

}  // namespace

DriveContract driveContractOf(const json& ctrl, const std::string& where)
{
    const json& s = objectOf(ctrl, "driveContract");
    DriveContract c;
    // An HBA's firmware leaves every one of these to the host.
    bool all = !s.contains("withheld") && !isRaid(ctrl, where);
    // The default for an HBA applies only while "withheld" is absent. An empty list counts as
    // given, so an HBA with "withheld": [] fills all of these fields.
    c.sed = all || listed(s, "sed");
    c.sedType = all || listed(s, "sedType");
    c.t10PowerMode = all || listed(s, "t10PowerMode");
    c.scsiDevType = all || listed(s, "scsiDevType");
    c.mediaType = all || listed(s, "mediaType");
    c.auCount = all || listed(s, "auCount");
    c.temperature = all || listed(s, "temperature");
    c.legacyOnly = getString(s, "form", "contract", where + ".driveContract") == "legacy";
    return c;
}

// `secFlags` and `capFlags` hold other facts too, so only the one bit is cleared there; the other
// fields are zeroed whole. Values and masks change in pairs, and must already be filled.
void withholdDriveFields(const DriveContract& c, KV8_PD_STATIC_INFO& s, KV8_PD_STATIC_INFO& sm,
                         KV8_PD_DYNAMIC_INFO& d, KV8_PD_DYNAMIC_INFO& dm)
{
    if (c.sed) {
        s.secFlags &= static_cast<uint8_t>(~KV8_PD_SEC_SED_CAPABLE);
        sm.secFlags &= static_cast<uint8_t>(~KV8_PD_SEC_SED_CAPABLE);
    }
    if (c.sedType) s.sedType = sm.sedType = 0;
    if (c.t10PowerMode) {
        s.capFlags &= static_cast<uint8_t>(~KV8_PD_CAP_T10_POWER);
        sm.capFlags &= static_cast<uint8_t>(~KV8_PD_CAP_T10_POWER);
    }
    if (c.scsiDevType) s.deviceType = sm.deviceType = 0;
    if (c.mediaType) s.mediaType = sm.mediaType = 0;
    if (c.auCount) d.auCount = dm.auCount = 0;
    if (c.temperature) d.temperature = dm.temperature = 0;
}

void answerDriveContract(DcmdContext& ctx, KV8_PD_STATIC_INFO staticMask, KV8_PD_DYNAMIC_INFO dynamicMask)
{
    DriveContract c = driveContractOf(ctx.ctrl(), ctx.where);
    // A contract has masks but no values, while `withholdDriveFields` clears both. These records
    // stand in for the values and are zeroed because the clearing reads their flag bytes.
    KV8_PD_STATIC_INFO unusedStatic;
    KV8_PD_DYNAMIC_INFO unusedDynamic;
    std::memset(&unusedStatic, 0, sizeof unusedStatic);
    std::memset(&unusedDynamic, 0, sizeof unusedDynamic);
    withholdDriveFields(c, unusedStatic, staticMask, unusedDynamic, dynamicMask);
    // Buffers 2 and 4 carry the older form and are filled in either case; 7 and 8 repeat the same
    // masks as the newer form.
    ctx.fill(2, bytesOf(staticMask));
    ctx.fill(4, bytesOf(dynamicMask));
    if (c.legacyOnly) {
        // Only the older form of the contract: the new one is not supplied.
        Bytes none(8, 0);
        none[0] = vt8HeaderInfo(VT8_HEADER_TYPE_SINGLE, VT8_BUF_STATUS_EMPTY);
        ctx.fill(7, none);
        ctx.fill(8, none);
        return;
    }
    ctx.fill(7, bytesOf(staticMask));
    ctx.fill(8, bytesOf(dynamicMask));
}

void driveUnitInfo(DcmdContext& ctx)
{
    const json& c = ctx.ctrl();
    // The request's mailbox holds the device id in bytes 0 and 1 and the information type in byte
    // 2.
    uint16_t pid = ctx.mb16(0);
    uint8_t selector = ctx.mb8(2);
    // The controller's unit contract and mode, which every drive's answer
    // applies: kept per controller until the state changes.
    static KeptPerController<UnitContract> contracts;
    static KeptPerController<bool> hba;
    const UnitContract uc = contracts.get(ctx.index, [&] { return unitContractOf(c, ctx.where); });
    // With information type 0 the id 0xFFFF is no contract request and goes on to the device
    // lookup like any other id.
    if (pid == kNone16 && selector != 0) {
        // The unit contract of the information type in b[2].
        KV8_PD_AU_INFO mask = fullUnitMask(), unused;
        // Needed because `withholdUnit` reads the flag bytes of the record before clearing bits in
        // them.
        std::memset(&unused, 0, sizeof unused);
        withholdUnit(uc, unused, mask);
        ctx.fillArray(3, 1, sizeof mask, bytesOf(mask));
        if (uc.legacyOnly)
            notSupplied(ctx, 8, sizeof mask);
        else
            ctx.fillArray(8, 1, sizeof mask, bytesOf(mask));
        return;
    }
    const Device* found = deviceById(ctx.index, pid);
    if (!found || found->entry < 0 || !found->j ||
        (found->kind != DeviceKind::Sas && found->kind != DeviceKind::Sata && found->kind != DeviceKind::Nvme)) {
        ctx.reject(kDcmdInvalidId, pid);
        return;
    }
    const Device& dev = *found;   // this answer changes no state: the device list stays
    // Must stay a reference: `driveMembersOf` accepts only objects of the state itself, not a
    // copy.
    const json& d = *dev.j;
    const DriveMembers& drive = driveMembersOf(d);
    const std::string& w = dev.where;

    if (hba.get(ctx.index, [&] { return hbaMode(c, ctx.where); })) {
        notSupplied(ctx, 2, sizeof(KV8_PD_AU_REF));
        notSupplied(ctx, 3, sizeof(KV8_PD_AU_INFO));
        notSupplied(ctx, 8, sizeof(KV8_PD_AU_INFO));
    } else {
        // The smaller count wins: a drive with 4 units and "firmwareLuns" 2 gets 2 records, and
        // "firmwareLuns" 8 still gives 4. Without the member, all of the drive's units are
        // reported.
        unsigned units = std::min<unsigned>(dev.luns, static_cast<unsigned>(drive.u64(drv::firmwareLuns, dev.luns, w)));
        Bytes refs, infos, masks;
        WriteCache wc = writeCacheOf(drive, w);
        // The exponent is the base-2 logarithm of physical over logical sector size: 4096 over 512
        // gives 8, hence 3; equal sizes give 0. A logical size of 0 also gives 0 instead of
        // dividing by zero.
        uint32_t ratio = dev.sectorSize ? dev.physicalSectorSize / dev.sectorSize : 1;
        uint8_t exponent = 0;
        while (ratio > 1) {
            ratio >>= 1;
            ++exponent;
        }
        for (unsigned u = 0; u < units; ++u) {
            const KV8_PD_AU_REF ref = unitReference(d, w, pid, u);
            // Each unit starts from a full mask, since the steps below clear bits in it for this
            // unit alone.
            KV8_PD_AU_INFO r, m = fullUnitMask();
            std::memset(&r, 0, sizeof r);
            putSingleHeader(reinterpret_cast<uint8_t*>(&r), sizeof r);
            r.ref = ref;
            r.cacheFlags = wc.changeable ? 0x01 : 0;
            r.userDataBlockSize = static_cast<uint16_t>(dev.sectorSize);
            r.emulationExponent = exponent;
            r.reducedInfoType = static_cast<uint8_t>(drive.u64(drv::reducedInfoType, 1, w));
            r.replacementPartner = kNone16;
            // A self-encrypting drive's key is managed by its own firmware
            // unless an external key manager holds it. A drive locked by a
            // key this controller does not hold is secured and locked.
            const bool locked = driveLocked(c, d, ctx.where);
            // Locked implies secured, even when the drive does not say "secured": a locked drive
            // that manages its own key gives 0x07.
            r.security = static_cast<uint8_t>((drive.flag(drv::secured, false, w) || locked ? 0x02 : 0) |
                                              (locked ? 0x04 : 0) | (driveFwManagesKey(drive, w) ? 0x01 : 0));
            // The type is stored less one, with 0x08 marking protection as on: type 2 with both
            // write cache bits gives 0x39. Type 0 leaves the low four bits clear.
            r.piFlags = static_cast<uint8_t>(
                (dev.protectionType ? (((dev.protectionType - 1) & 7) | 0x08) : 0) | (wc.current ? 0x10 : 0) |
                (wc.defaults ? 0x20 : 0));
            r.rawSize = dev.blocks;
            // Blocks per MiB, used to round the size down to whole MiB: with 512-byte sectors it
            // is 2048, so 1000000 blocks become 999424. It is 0 for sectors above 1 MiB, which the
            // next line guards against.
            uint64_t perMiB = dev.sectorSize ? (1024 * 1024) / dev.sectorSize : 1;
            r.coercedSize = perMiB ? dev.blocks / perMiB * perMiB : dev.blocks;
            r.luStatus = luStatusOf(drive, w);
            // A status of 0 is marked as not filled. This precedes `applyUnitFacts`, whose facts
            // for the unit, status included, are laid over both record and mask.
            if (r.luStatus == 0) m.luStatus = 0;
            // The kinds were narrowed to three above, so the last case can only be NVMe.
            r.interfaceType = static_cast<uint8_t>(dev.kind == DeviceKind::Sas ? 1 : dev.kind == DeviceKind::Sata ? 2 : 3);
            r.functionId = 0xFF;
            r.luIndex = static_cast<uint8_t>(u);
            applyUnitFacts(d, w, u, r, m);
            withholdUnit(uc, r, m);
            Bytes b = bytesOf(ref);
            refs.insert(refs.end(), b.begin(), b.end());
            b = bytesOf(r);
            infos.insert(infos.end(), b.begin(), b.end());
            b = bytesOf(m);
            masks.insert(masks.end(), b.begin(), b.end());
        }
        // The three arrays run in parallel: element `u` of each belongs to unit `u`.
        ctx.fillArray(2, units, sizeof(KV8_PD_AU_REF), refs);
        ctx.fillArray(3, units, sizeof(KV8_PD_AU_INFO), infos);
        ctx.fillArray(8, units, sizeof(KV8_PD_AU_INFO), masks);
    }
    // Identification data come from the drive itself: the host fills them
    // in slots of the sizes it asked for.
    DcmdBuffer* sizes = ctx.out(4);
    // Buffer 4 holds a 32-bit size for each of the arrays 5 to 7 after an 8-byte header: array 5
    // reads offset 8 and needs 12 bytes, array 7 reads offset 16 and needs 20. A size that is not
    // there counts as 0. This runs in both modes.
    for (size_t k = 5; k <= 7; ++k) {
        uint16_t size = 0;
        if (sizes && sizes->length >= 8 + 4 * (k - 4)) size = static_cast<uint16_t>(get32(sizes->data + 8 + 4 * (k - 5)));
        notSupplied(ctx, k, size);
    }
}

void checkDriveContracts(const json& ctrl, const std::string& where)
{
    auto check = [&](const char* key, const char* const* names, size_t count) {
        auto it = ctrl.find(key);
        if (it == ctrl.end()) return;
        std::string w = where + "." + key;
        if (!it->is_object()) fatal(w + " must be an object");
        std::string form = getString(*it, "form", "contract", w);
        if (form != "contract" && form != "legacy") fatal(w + ".form must be contract or legacy");
        auto withheld = it->find("withheld");
        if (withheld == it->end()) return;
        if (!withheld->is_array()) fatal(w + ".withheld must be an array");
        for (const json& x : *withheld) {
            if (!x.is_string()) fatal(w + ".withheld holds field names");
            // Unknown names stop here because `listed` would simply never match them, and a
            // misspelt field would go on being filled unnoticed.
            if (std::find_if(names, names + count, [&](const char* n) { return x.get<std::string>() == n; }) ==
                names + count)
                fatal(w + ".withheld: unknown field " + x.get<std::string>());
        }
    };
    check("driveContract", kDriveFields, sizeof kDriveFields / sizeof kDriveFields[0]);
    check("unitContract", kUnitFields, sizeof kUnitFields / sizeof kUnitFields[0]);
    // The default here only lets an absent "unitMode" pass the check; `hbaMode` picks the one that
    // takes effect.
    std::string mode = getString(ctrl, "unitMode", "raid", where);
    if (mode != "raid" && mode != "hba") fatal(where + ".unitMode must be raid or hba");
}

}  // namespace vt8emu
