// Configuration and virtual-drive information, configuration changes and
// virtual-drive operations, and foreign configurations.
//
// The configuration lives in the controller's `driveGroups`,
// `virtualDrives` and `spares` sections (a foreign configuration in
// `foreign`); every read builds the firmware records from them, every change
// edits them through State::update. A drive group of s spans is s arrays of
// equal drive count, numbered in file order.
#include "emulator/EmuConfigState.h"
#include "emulator/EmuDcmd.h"
#include "emulator/EmuDriveData.h"

#include "storagelib/abi/Kv8Structs.h"

#include <algorithm>
#include <functional>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

namespace vt8emu {

namespace {

constexpr uint16_t kNone = 0xFFFF;
constexpr uint16_t kDcmdGeneric = 0x02;
constexpr uint16_t kDcmdInvalidSeqNum = 0x09;

// Reasons of the generic status (first extended word).
constexpr uint32_t kLockedForeignConfig = 0x04;
constexpr uint32_t kNoForeignConfig = 0x05;
constexpr uint32_t kPdWrongState = 0x09;
constexpr uint32_t kPdTooSmall = 0x0A;
constexpr uint32_t kPdBlockSizeMismatch = 0x0E;
constexpr uint32_t kPdNotSecurityCapable = 0x0B;
constexpr uint32_t kWrongRaidLevel = 0x13;
constexpr uint32_t kVdWrongState = 0x14;
constexpr uint32_t kOpInProgress = 0x1A;
constexpr uint32_t kNoOpInProgress = 0x1B;
constexpr uint32_t kOpSuspended = 0x1C;
constexpr uint32_t kOpNotSuspended = 0x1D;
constexpr uint32_t kNoFreeSpace = 0x29;
constexpr uint32_t kMaxLdsConfigured = 0x2D;
constexpr uint32_t kForeignNotImportable = 0x30;

// Invalid parameter at a field of data buffer k, or of mailbox parameter L.
void rejectBuffer(DcmdContext& ctx, size_t k, uint32_t offset, uint32_t length)
{
    ctx.rejectInvalidBuffer(k, offset, length);
}
void rejectMbox(DcmdContext& ctx, uint32_t param, uint32_t length) { ctx.rejectInvalidMailbox(param, 0, length); }

std::string str(const json& o, const char* key, const char* def) { return getString(o, key, def, "config"); }
uint64_t num(const json& o, const char* key, uint64_t def) { return getU64(o, key, def, "config"); }

json& section(json& obj, const char* name)
{
    if (!obj.contains(name) || !obj[name].is_array()) obj[name] = json::array();
    return obj[name];
}

// ---------------------------------------------------------------------------
// The configuration as the firmware records describe it
// ---------------------------------------------------------------------------
struct Drive {
    const json* j = nullptr;
    uint16_t id = kNone, seq = 0, encl = kNone, slot = 0;
    uint32_t sectorSize = 512;
    uint64_t blocks = 0;
    std::string state;
    bool sed = false;
    bool foreign = false;       // carries another controller's configuration
    bool locked = false;        // by a key this controller does not hold

    // Free to join a configuration or become a spare.
    bool unconfiguredGood() const { return state == "UGood" && !foreign; }
    // A member whose place the firmware reports empty.
    bool missing() const { return state == "Missing"; }
};

struct Array {
    uint16_t ref = 0, seq = 1;
    uint64_t dg = 0;
    std::vector<uint16_t> drives;
    uint32_t blockSize = 512;
    uint64_t capacity = 0;       // smallest drive, in array blocks
    uint64_t size = 0;           // blocks the array offers on each drive
};

struct Vd {
    const json* j = nullptr;
    uint16_t id = 0, seq = 1;
    uint64_t dg = 0;
    uint64_t raidLevel = 0;
    std::vector<size_t> arrays;  // indexes into Config::arrays
    uint16_t drivesPerSpan = 0;
    uint8_t prl = 0;
    uint64_t startBlock = 0, numBlocks = 0;
};

struct Config {
    std::vector<Drive> drives;
    std::vector<Array> arrays;
    std::vector<Vd> vds;
    const json* spares = nullptr;
    // The eleven arrays of a configuration read (see `recordsOf`), made on
    // first use and dropped with the configuration.
    mutable std::vector<std::pair<uint16_t, Bytes>> records;
    mutable bool recordsMade = false;

    // The first drive of an id, found through `driveAt` (made with `drives`
    // by buildConfig, which alone fills them).
    std::unordered_map<uint16_t, size_t> driveAt;
    const Drive* drive(uint64_t id) const
    {
        if (id > 0xFFFF) return nullptr;
        auto it = driveAt.find(static_cast<uint16_t>(id));
        return it == driveAt.end() ? nullptr : &drives[it->second];
    }
    const Vd* vd(uint64_t id) const
    {
        for (const Vd& v : vds)
            if (v.id == id) return &v;
        return nullptr;
    }
    std::vector<size_t> arraysOf(uint64_t dg) const
    {
        std::vector<size_t> out;
        for (size_t i = 0; i < arrays.size(); ++i)
            if (arrays[i].dg == dg) out.push_back(i);
        return out;
    }
};

uint8_t prlOf(uint64_t raidLevel, uint16_t drivesPerSpan)
{
    switch (raidLevel) {
    case 1: case 10: return drivesPerSpan > 2 ? 17 : 1;
    case 5: case 50: return 5;
    case 6: case 60: return 6;
    default: return 0;
    }
}

uint64_t dataDrives(uint8_t prl, uint64_t d)
{
    switch (prl) {
    case 1: case 17: return d / 2;
    case 5: return d > 1 ? d - 1 : 1;
    case 6: return d > 2 ? d - 2 : 1;
    default: return d;
    }
}

uint8_t stripCode(uint64_t kib)
{
    uint8_t code = 0;
    for (uint64_t blocks = kib * 2; blocks > 1; blocks >>= 1) ++code;
    return code;
}

Config buildConfig(const json& ctrl, const json& from)
{
    Config cfg;
    for (const json& d : arrayMember(ctrl, "drives")) {
        Drive x;
        x.j = &d;
        x.id = static_cast<uint16_t>(num(d, "id", kNone));
        x.seq = static_cast<uint16_t>(num(d, "seqNum", 1));
        x.encl = static_cast<uint16_t>(num(d, "enclosure", kNone));
        x.slot = static_cast<uint16_t>(num(d, "slot", 0));
        x.sectorSize = static_cast<uint32_t>(num(d, "sectorSize", 512));
        x.blocks = num(d, "blocks", 0);
        x.state = getBool(d, "unusable", false, "config") ? "Unusbl" : str(d, "state", "UGood");
        x.sed = getBool(d, "sed", false, "config");
        x.foreign = getBool(d, "foreign", false, "config");
        x.locked = driveLocked(ctrl, d, "config");
        cfg.driveAt.emplace(x.id, cfg.drives.size());
        cfg.drives.push_back(std::move(x));
    }
    uint16_t ref = 0;
    // The last group of an id is the one a virtual drive takes its level from.
    std::map<uint64_t, const json*> groupOf;
    for (const json& g : arrayMember(from, "driveGroups")) {
        std::vector<uint16_t> members;
        for (const json& m : arrayMember(g, "drives")) members.push_back(static_cast<uint16_t>(toU64(m, "drives")));
        uint64_t spans = std::max<uint64_t>(1, num(g, "spans", 1));
        size_t per = members.size() / spans;
        for (uint64_t s = 0; s < spans; ++s) {
            Array a;
            a.ref = ref++;
            a.seq = static_cast<uint16_t>(num(g, "seqNum", 1));
            a.dg = num(g, "id", 0);
            a.drives.assign(members.begin() + static_cast<long>(s * per),
                            s + 1 == spans ? members.end() : members.begin() + static_cast<long>((s + 1) * per));
            const Drive* first = nullptr;
            for (uint16_t id : a.drives)
                if (!first) first = cfg.drive(id);
            a.blockSize = static_cast<uint32_t>(num(g, "blockSize", first ? first->sectorSize : 512));
            a.capacity = UINT64_MAX;
            for (uint16_t id : a.drives) {
                const Drive* d = cfg.drive(id);
                if (d) a.capacity = std::min<uint64_t>(a.capacity, d->blocks * d->sectorSize / a.blockSize);
            }
            if (a.capacity == UINT64_MAX) a.capacity = 0;
            a.size = num(g, "arraySizeBlocks", a.capacity);
            cfg.arrays.push_back(a);
        }
        groupOf[num(g, "id", 0)] = &g;
    }
    std::map<uint64_t, uint64_t> used;   // next free block per drive group
    for (const json& v : arrayMember(from, "virtualDrives")) {
        Vd x;
        x.j = &v;
        x.id = static_cast<uint16_t>(num(v, "id", 0));
        x.seq = static_cast<uint16_t>(num(v, "seqNum", 1));
        x.dg = num(v, "driveGroup", 0);
        x.arrays = cfg.arraysOf(x.dg);
        auto group = groupOf.find(x.dg);
        const json* g = group == groupOf.end() ? nullptr : group->second;
        x.raidLevel = num(v, "raidLevel", g ? num(*g, "raidLevel", 0) : 0);
        x.drivesPerSpan = x.arrays.empty() ? 0 : static_cast<uint16_t>(cfg.arrays[x.arrays[0]].drives.size());
        x.prl = static_cast<uint8_t>(num(v, "prl", prlOf(x.raidLevel, x.drivesPerSpan)));
        uint32_t bs = x.arrays.empty() ? 512 : cfg.arrays[x.arrays[0]].blockSize;
        if (hasMember(v, "blocksPerDrive")) {
            x.numBlocks = num(v, "blocksPerDrive", 0);
        } else {
            // Whole drive blocks holding the size (512-byte units) on each span.
            uint64_t spans = std::max<size_t>(1, x.arrays.size());
            uint64_t bytes = num(v, "sizeBlocks", 0) * 512 / spans;
            uint64_t perDrive = bytes / std::max<uint64_t>(1, dataDrives(x.prl, x.drivesPerSpan));
            x.numBlocks = (perDrive + bs - 1) / bs;
        }
        x.startBlock = hasMember(v, "startBlock") ? num(v, "startBlock", 0) : used[x.dg];
        used[x.dg] = std::max(used[x.dg], x.startBlock + x.numBlocks);
        cfg.vds.push_back(x);
    }
    cfg.spares = &arrayMember(from, "spares");
    return cfg;
}

// The configuration of a controller's own sections, built once per state
// generation; a caller keeps its copy alive while it uses it.
std::shared_ptr<const Config> cachedConfig(const json& ctrl)
{
    static std::map<const json*, std::shared_ptr<const Config>> cache;
    static uint64_t generation = ~uint64_t(0);
    if (generation != State::instance().generation()) {
        cache.clear();
        generation = State::instance().generation();
    }
    std::shared_ptr<const Config>& slot = cache[&ctrl];
    if (!slot)
        slot = std::make_shared<const Config>(buildConfig(ctrl, ctrl));
    return slot;
}

const json& foreignOf(const json& ctrl)
{
    static const json empty = json::object();
    auto it = ctrl.find("foreign");
    return (it != ctrl.end() && it->is_object()) ? *it : empty;
}

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------
template <typename T>
void append(Bytes& out, const T& rec)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&rec);
    out.insert(out.end(), p, p + sizeof rec);
}

template <typename T>
void header(T& rec)
{
    putSingleHeader(reinterpret_cast<uint8_t*>(&rec), sizeof rec);
}

uint8_t cachePolicyOf(const json& v)
{
    std::string w = str(v, "writePolicy", "WT"), r = str(v, "readPolicy", "NoRA");
    uint8_t b = 0;
    if (w == "WB") b |= 0x01;
    if (w == "AWB") b |= 0x03;
    if (r == "RA") b |= 0x04;
    return b;
}

// Drive cache policy: 0 unchanged (the drive's default), 1 enabled, 2 disabled.
uint8_t diskCacheOf(const json& v)
{
    std::string c = str(v, "diskCache", "default");
    return c == "enabled" ? 1 : c == "disabled" ? 2 : 0;
}
const char* diskCacheText(uint8_t code) { return code == 1 ? "enabled" : code == 2 ? "disabled" : "default"; }

uint8_t stateCode(const std::string& s)
{
    if (s == "OfLn") return 0;
    if (s == "Pdgd") return 1;
    if (s == "Dgrd") return 2;
    return 3;
}

KV8_CFG_LD ldEntry(const Vd& v)
{
    KV8_CFG_LD e{};
    header(e);
    e.targetId = v.id;
    e.seqNum = v.seq;
    uint64_t bs = num(*v.j, "blockSize", 512);
    e.blockSize = static_cast<uint16_t>(bs);
    e.sizeInBlocks = num(*v.j, "sizeBlocks", 0) * 512 / (bs ? bs : 512);
    return e;
}

KV8_CFG_LD_PROP ldProps(const Vd& v)
{
    KV8_CFG_LD_PROP p{};
    header(p);
    p.targetId = v.id;
    p.seqNum = v.seq;
    std::string name = str(*v.j, "name", "");
    std::memcpy(p.name, name.data(), std::min<size_t>(name.size(), sizeof p.name - 1));
    p.cachePolicy = cachePolicyOf(*v.j);
    p.diskCachePolicy = diskCacheOf(*v.j);
    p.powerSavePolicy = static_cast<uint8_t>(num(*v.j, "powerSavePolicy", 0));
    p.noAutoBgi = getBool(*v.j, "noAutoBgi", false, "config") ? 1 : 0;
    p.flags = static_cast<uint16_t>(num(*v.j, "propertyFlags", 0));
    return p;
}

// Populated (every field) or modifiable (every field but the reference).
KV8_CFG_LD_PROP ldPropsMask(bool modifiable)
{
    KV8_CFG_LD_PROP m{};
    header(m);
    m.targetId = modifiable ? 0 : 1;
    m.seqNum = modifiable ? 0 : 1;
    std::memset(m.name, 1, sizeof m.name);
    m.cachePolicy = 0x07;
    m.diskCachePolicy = 1;
    m.powerSavePolicy = 1;
    m.noAutoBgi = 1;
    m.flags = 0x07FB;
    return m;
}

KV8_CFG_LD_PARAM ldParams(const Vd& v)
{
    KV8_CFG_LD_PARAM p{};
    header(p);
    p.targetId = v.id;
    p.seqNum = v.seq;
    p.prl = v.prl;
    p.rlq = (v.prl == 5 || v.prl == 6) ? 3 : 0;
    p.stripSize = stripCode(num(*v.j, "stripSizeKiB", 64));
    p.startBlock = v.startBlock;
    p.numBlocks = v.numBlocks;
    p.numDrivesPerSpan = v.drivesPerSpan;
    p.spanDepth = static_cast<uint8_t>(v.arrays.size());
    p.state = stateCode(str(*v.j, "state", "Optl"));
    p.secured = getBool(*v.j, "secured", false, "config") ? 1 : 0;
    p.currentCachePolicy = cachePolicyOf(*v.j);
    p.currentPowerSavePolicy = static_cast<uint8_t>(num(*v.j, "powerSavePolicy", 0));
    std::string access = str(*v.j, "access", "RW");
    p.accessPolicy = access == "RO" ? 1 : access == "Blocked" ? 2 : 0;
    // Initialisation state: 0 none, 1 fast, 2 full.
    p.flags = static_cast<uint8_t>(num(*v.j, "initState", 0) & 3);
    if (getBool(*v.j, "consistent", true, "config")) p.flags |= 0x04;
    if (getBool(*v.j, "preservedCache", false, "config")) p.flags |= 0x10;
    if (getBool(*v.j, "badBlocks", false, "config")) p.flags |= 0x20;
    // Bit 6: the LD is not ready for the host's requests; bit 7: its
    // bad-block-management threshold was reached.
    if (getBool(*v.j, "notReadyForOs", false, "config")) p.flags |= 0x40;
    if (getBool(*v.j, "bbmThresholdReached", false, "config")) p.flags |= 0x80;
    p.luNsCount = 1;
    p.accessStatus = static_cast<uint16_t>(num(*v.j, "accessStatus", 0));
    // Current unmap, write-same unmap and cache-bypass settings follow the
    // LD's properties; the data format for I/O is the LD's "dataFormat".
    uint16_t props = static_cast<uint16_t>(num(*v.j, "propertyFlags", 0));
    p.currentFlags = static_cast<uint8_t>(((props & 0x01) << 2) | ((props & 0x02) << 2) | (((props >> 3) & 0x0F) << 4));
    p.currentFlags2 = static_cast<uint8_t>(((props >> 7) & 0x0F) | ((num(*v.j, "dataFormat", 0) & 0x03) << 4));
    p.mappedFunctionId = static_cast<uint8_t>(num(*v.j, "mappedFunction", 255));
    return p;
}

// The eleven configuration arrays of a read (index 0 = buffer 2).
std::vector<std::pair<uint16_t, Bytes>> configArrays(const Config& cfg)
{
    std::vector<std::pair<uint16_t, Bytes>> out(11);
    uint16_t counts[11] = {};
    for (const Array& a : cfg.arrays) {
        KV8_CFG_ARRAY r{};
        r.arrayRef = a.ref;
        r.seqNum = a.seq;
        r.state = 3;
        r.blockSize = static_cast<uint16_t>(a.blockSize);
        r.sizeInBlocks = a.size;
        append(out[0].second, r);
        ++counts[0];
        for (uint16_t id : a.drives) {
            KV8_CFG_PD_MAP m{};
            m.arrayRef = a.ref;
            m.arraySeqNum = a.seq;
            // A missing member's row is empty.
            const Drive* d = cfg.drive(id);
            if (d && d->missing()) d = nullptr;
            m.deviceId = d ? d->id : kNone;
            m.seqNum = d ? d->seq : 0;
            m.enclosureId = d ? d->encl : kNone;
            m.slot = d ? d->slot : kNone;
            m.fwState = 0;
            append(out[1].second, m);
            ++counts[1];
        }
    }
    for (const Vd& v : cfg.vds) {
        append(out[2].second, ldEntry(v));
        append(out[3].second, ldProps(v));
        append(out[4].second, ldParams(v));
        counts[2]++, counts[3]++, counts[4]++;
        for (size_t ai : v.arrays) {
            KV8_CFG_SPAN s{};
            s.arrayRef = cfg.arrays[ai].ref;
            s.arraySeqNum = cfg.arrays[ai].seq;
            s.targetId = v.id;
            append(out[5].second, s);
            ++counts[5];
        }
    }
    for (const json& sp : *cfg.spares) {
        KV8_CFG_SPARE r{};
        header(r);
        const Drive* d = cfg.drive(num(sp, "drive", kNone));
        r.deviceId = d ? d->id : kNone;
        r.seqNum = d ? d->seq : 0;
        bool dedicated = str(sp, "type", "global") == "dedicated";
        r.flags = (dedicated ? KV8_SPARE_DEDICATED : 0) |
                  (getBool(sp, "enclosureAffinity", false, "config") ? KV8_SPARE_ENCL_AFFINITY : 0);
        append(out[6].second, r);
        ++counts[6];
        if (!dedicated) continue;
        for (const json& g : arrayMember(sp, "driveGroups"))
            for (size_t ai : cfg.arraysOf(toU64(g, "driveGroups"))) {
                KV8_CFG_SPARE_MAP m{};
                m.deviceId = r.deviceId;
                m.seqNum = r.seqNum;
                m.arrayRef = cfg.arrays[ai].ref;
                m.arraySeqNum = cfg.arrays[ai].seq;
                append(out[7].second, m);
                ++counts[7];
            }
    }
    for (size_t i = 0; i < 11; ++i) out[i].first = counts[i];
    return out;
}

const uint16_t kCfgElementSizes[11] = {32, 16, 24, 40, 64, 8, 16, 8, 24, 24, 12};

// ---------------------------------------------------------------------------
// Reads
// ---------------------------------------------------------------------------

// 0x04010000 / 0x04090200: the eleven configuration arrays (buffers 2-12);
// a foreign read also fills the non-importable drive bitmap (buffer 13).
const std::vector<std::pair<uint16_t, Bytes>>& recordsOf(const Config& cfg)
{
    if (!cfg.recordsMade) {
        cfg.records = configArrays(cfg);
        cfg.recordsMade = true;
    }
    return cfg.records;
}

void fillConfig(DcmdContext& ctx, bool foreign)
{
    const json& c = ctx.ctrl();
    // The controller's own configuration is the one every read asks for: it
    // comes from the per-generation cache.
    std::shared_ptr<const Config> held =
        foreign ? std::make_shared<const Config>(buildConfig(c, foreignOf(c))) : cachedConfig(c);
    const auto& arrays = recordsOf(*held);
    for (size_t i = 0; i < 11; ++i)
        ctx.fillArray(i + 2, arrays[i].first, kCfgElementSizes[i], arrays[i].second);
    if (!foreign) return;
    DcmdBuffer* b = ctx.in(13);
    if (!b || b->length < 12) return;
    // Header-like head: filled status, total size, then the bit count and the
    // bitmap of drives that cannot be imported.
    std::memset(b->data, 0, b->length);
    // A firmware that could not classify the drives leaves the bitmap unfilled.
    if (!getBool(foreignOf(c), "bitmapFilled", true, "config")) return;
    b->data[0] = 0x39;
    put32(b->data + 4, b->length);
    uint32_t bits = (b->length - 12) * 8;
    // "bitmapValidBits" claims another bit count than the buffer holds.
    put16(b->data + 8, static_cast<uint16_t>(num(foreignOf(c), "bitmapValidBits", std::min<uint32_t>(bits, 0xFFFF))));
    for (const json& x : arrayMember(foreignOf(c), "nonImportable")) {
        uint64_t id = toU64(x, "nonImportable");
        if (id < bits) b->data[12 + id / 8] |= static_cast<uint8_t>(1u << (id % 8));
    }
    b->transferred = b->length;
}

void cfgGet(DcmdContext& ctx) { fillConfig(ctx, false); }
void foreignCfgGet(DcmdContext& ctx) { fillConfig(ctx, true); }

// Finds an LD by target id; refuses the command when there is none or when a
// sequence number was given and differs.
const Vd* findVd(DcmdContext& ctx, const Config& cfg, uint16_t id, int seq)
{
    const Vd* v = cfg.vd(id);
    if (!v) {
        ctx.reject(kDcmdDeviceNotFound, id);
        return nullptr;
    }
    if (seq >= 0 && v->seq != seq) {
        ctx.reject(kDcmdInvalidSeqNum, id);
        return nullptr;
    }
    return v;
}

// 0x03020000: LD entry, properties, parameters, span list, PD AU
// references, LD VPD (buffers 2-7).
void ldInfoGet(DcmdContext& ctx)
{
    const json& c = ctx.ctrl();
    std::shared_ptr<const Config> held = cachedConfig(c);
    const Config& cfg = *held;
    const Vd* v = findVd(ctx, cfg, ctx.mb16(0), -1);
    if (!v) return;
    auto rec = [](const auto& r) { Bytes b; append(b, r); return b; };
    ctx.fill(2, rec(ldEntry(*v)));
    ctx.fill(3, rec(ldProps(*v)));
    ctx.fill(4, rec(ldParams(*v)));
    Bytes spans, refs;
    size_t refCount = 0;
    for (size_t ai : v->arrays) {
        KV8_CFG_SPAN s{};
        s.arrayRef = cfg.arrays[ai].ref;
        s.arraySeqNum = cfg.arrays[ai].seq;
        s.targetId = v->id;
        append(spans, s);
        for (uint16_t id : cfg.arrays[ai].drives) {
            // The virtual drive lies on the first logical unit of each
            // drive (its first namespace on an NVMe drive); a missing member
            // keeps its place with no device id.
            KV8_PD_AU_REF ref{};
            const Drive* d = cfg.drive(id);
            if (d && !d->missing() && d->j)
                ref = unitReference(*d->j, ctx.where + ".drives", id, 0);
            else
                ref.persistentId = kNone;
            append(refs, ref);
            ++refCount;
        }
    }
    ctx.fillArray(5, v->arrays.size(), sizeof(KV8_CFG_SPAN), spans);
    ctx.fillArray(6, refCount, KV8_PD_AU_REF_SIZE, refs);
    // VPD data: 24 bytes: the LD's NAA id in data bytes 8-23, over whose
    // middle the big-endian creation time (seconds since 1970) lies at data
    // byte 16 when the LD has one.
    Bytes vpd(32, 0);
    uint64_t naaHigh = 0x6000000000000000ull | (num(c, "sasAddress", 0x500062B2012A4C00ull) & 0x0FFFFFFFFFFFFFFFull);
    for (int i = 0; i < 8; ++i) {
        vpd[16 + i] = static_cast<uint8_t>(naaHigh >> (56 - 8 * i));
        vpd[24 + i] = static_cast<uint8_t>(static_cast<uint64_t>(v->id) >> (56 - 8 * i));
    }
    if (v->j->contains("createdTime")) {
        uint64_t t = num(*v->j, "createdTime", 0);
        vpd[24] = static_cast<uint8_t>(t >> 24);
        vpd[25] = static_cast<uint8_t>(t >> 16);
        vpd[26] = static_cast<uint8_t>(t >> 8);
        vpd[27] = static_cast<uint8_t>(t);
    }
    putSingleHeader(vpd.data(), static_cast<uint32_t>(vpd.size() - 8));
    ctx.fill(7, vpd);
}

// 0x03030000: current LD properties, populated and modifiable masks.
void ldPropertiesGet(DcmdContext& ctx)
{
    const json& c = ctx.ctrl();
    std::shared_ptr<const Config> held = cachedConfig(c);
    const Config& cfg = *held;
    const Vd* v = findVd(ctx, cfg, ctx.mb16(0), -1);
    if (!v) return;
    Bytes cur, pop, mod;
    append(cur, ldProps(*v));
    append(pop, ldPropsMask(false));
    append(mod, ldPropsMask(true));
    ctx.fill(2, cur);
    ctx.fill(3, pop);
    ctx.fill(4, mod);
}

uint8_t operationCode(const std::string& type)
{
    if (type == "cc") return 1;
    if (type == "bgi") return 2;
    if (type == "init") return 3;
    if (type == "oce") return 4;
    if (type == "erase") return 5;
    return 0;
}

// An operation the firmware starts: at 0, an eighth further at every
// progress read, a minute of elapsed time per read.
json startedOperation(const char* type, const json& extra = json::object())
{
    json op = {{"type", type}, {"progress", 0}, {"elapsedSeconds", 0}, {"stepPerRead", 0x2000}, {"secondsPerRead", 60}};
    for (auto it = extra.begin(); it != extra.end(); ++it) op[it.key()] = it.value();
    return op;
}

// Background initialisation starts by itself on a redundant LD that is not
// consistent, unless the LD's properties turn it off.
void startAutoBgi(json& vd, uint8_t prl)
{
    if (prl == 0 || getBool(vd, "noAutoBgi", false, "config") || getBool(vd, "consistent", true, "config")) return;
    json& ops = section(vd, "operations");
    if (ops.empty()) ops.push_back(startedOperation("bgi"));
}

// Operations the emulated firmware started run in fixed steps: each
// progress read advances every one that is not suspended by its
// `stepPerRead` (and `secondsPerRead` of elapsed time); one that has reached
// 0xFFFF was shown completed and is gone at the next read. Operations a
// state file lists without a step stand still.
void changeController(DcmdContext& ctx, const std::function<void(json&)>& change);
json* findIn(json& list, const char* key, uint64_t value);
void dropEmptyGroups(json& c);

void advanceOperations(DcmdContext& ctx, const Vd& vd)
{
    // The LD's own entry (ids are unique in a state that was read); one
    // without an id of its own, which the LD read as 0, has no operation
    // that moves.
    const uint64_t id = vd.id;
    bool moving = false;
    if (num(*vd.j, "id", UINT64_MAX) == id)
        for (const json& op : arrayMember(*vd.j, "operations"))
            moving = moving || num(op, "stepPerRead", 0) != 0;
    if (!moving) return;
    changeController(ctx, [&](json& cc) {
        json* vj = findIn(section(cc, "virtualDrives"), "id", id);
        if (!vj) return;
        json kept = json::array();
        bool erased = false;
        json grown;
        for (json op : arrayMember(*vj, "operations")) {
            uint64_t step = num(op, "stepPerRead", 0);
            uint64_t progress = num(op, "progress", 0);
            if (step == 0 || getBool(op, "suspended", false, "config")) {
                kept.push_back(op);
                continue;
            }
            if (progress >= 0xFFFF) {
                // Finished: a full initialisation leaves the LD initialised,
                // and it, a background initialisation or a consistency
                // check leave it consistent.
                const std::string type = str(op, "type", "");
                if (type == "init") (*vj)["initState"] = 2;
                if (type == "init" || type == "bgi" || type == "cc") (*vj)["consistent"] = true;
                if (str(op, "type", "") == "erase" && getBool(op, "deleteAfterErase", false, "config")) erased = true;
                if (str(op, "type", "") == "oce" && op.contains("target")) grown = op["target"];
                continue;
            }
            op["progress"] = std::min<uint64_t>(progress + step, 0xFFFF);
            op["elapsedSeconds"] = num(op, "elapsedSeconds", 0) + num(op, "secondsPerRead", 60);
            kept.push_back(op);
        }
        (*vj)["operations"] = kept;
        // An expansion that is over leaves the LD larger; the other LDs of
        // its drive group keep their place.
        if (grown.is_object()) {
            Config now = buildConfig(cc, cc);
            const Vd* self = now.vd(id);
            std::map<uint64_t, uint64_t> starts;
            uint32_t bs = 512;
            uint64_t spans = 1;
            if (self) {
                for (const Vd& o : now.vds)
                    if (o.dg == self->dg) starts[o.id] = o.startBlock;
                if (!self->arrays.empty()) bs = now.arrays[self->arrays[0]].blockSize;
                spans = std::max<size_t>(1, self->arrays.size());
            }
            for (json& o : section(cc, "virtualDrives")) {
                auto it = starts.find(num(o, "id", UINT64_MAX));
                if (it != starts.end()) o["startBlock"] = it->second;
            }
            json* me = findIn(section(cc, "virtualDrives"), "id", id);
            if (me && self) {
                uint64_t perDrive = num(grown, "blocksPerDrive", self->numBlocks);
                uint64_t drives = num(grown, "drivesPerSpan", self->drivesPerSpan);
                (*me)["blocksPerDrive"] = perDrive;
                (*me)["sizeBlocks"] = perDrive * dataDrives(self->prl, drives) * spans * bs / 512;
            }
            vj = findIn(section(cc, "virtualDrives"), "id", id);
        }
        // An erase asked to delete the LD does so when it is over.
        if (erased) {
            json& list = section(cc, "virtualDrives");
            for (size_t i = 0; i < list.size(); ++i)
                if (num(list[i], "id", UINT64_MAX) == id) {
                    list.erase(list.begin() + static_cast<long>(i));
                    break;
                }
            dropEmptyGroups(cc);
        }
    });
}

// 0x03080100: the operations running on an LD.
void ldProgressGet(DcmdContext& ctx)
{
    const json& c = ctx.ctrl();
    std::shared_ptr<const Config> held = cachedConfig(c);
    const Config& cfg = *held;
    const Vd* v = findVd(ctx, cfg, ctx.mb16(0), -1);
    if (!v) return;
    Bytes elements;
    size_t n = 0;
    for (const json& op : arrayMember(*v->j, "operations")) {
        KV8_LD_PROGRESS e{};
        e.ldRef = v->id | (uint32_t(v->seq) << 16);
        e.operation = operationCode(str(op, "type", ""));
        uint64_t progress = std::min<uint64_t>(num(op, "progress", 0), 0xFFFF);
        uint64_t elapsed = num(op, "elapsedSeconds", 0) & 0xFFFFFFFFu;
        e.status = 0x3 | (getBool(op, "suspended", false, "config") ? 0x4 : 0) | (progress << 16) | (elapsed << 32);
        append(elements, e);
        ++n;
    }
    ctx.fillArray(2, n, sizeof(KV8_LD_PROGRESS), elements);
    advanceOperations(ctx, *v);
}

// 0x030B0100: an LD may always be deleted; its capacity may grow while it
// is optimal and nothing runs on it.
void ldAllowedOpsGet(DcmdContext& ctx)
{
    const json& c = ctx.ctrl();
    std::shared_ptr<const Config> held = cachedConfig(c);
    const Config& cfg = *held;
    const Vd* v = findVd(ctx, cfg, ctx.mb16(0), -1);
    if (!v) return;
    KV8_LD_ALLOWED_OPS r{};
    header(r);
    r.ops13 = 0x02;
    if (str(*v->j, "state", "Optl") == "Optl" && arrayMember(*v->j, "operations").empty()) r.ops14 = 0x01;
    Bytes b;
    append(b, r);
    ctx.fill(2, b);
}

// 0x03070200: capacity expansion state (nothing beyond the header is
// modelled) and its drive array.
void ldOceInfoGet(DcmdContext& ctx)
{
    const json& c = ctx.ctrl();
    std::shared_ptr<const Config> held = cachedConfig(c);
    const Config& cfg = *held;
    if (!findVd(ctx, cfg, ctx.mb16(0), -1)) return;
    const Vd* v = findVd(ctx, cfg, ctx.mb16(0), -1);
    Bytes r(KV8_LD_OCE_RECORD_SIZE, 0);
    putSingleHeader(r.data(), KV8_LD_OCE_RECORD_SIZE);
    // While an expansion runs: byte 12 is 1 and the array lists the drives
    // of the LD's arrays (0xFFFF for a missing one).
    bool running = false;
    for (const json& op : arrayMember(*v->j, "operations"))
        running = running || str(op, "type", "") == "oce";
    Bytes drives;
    size_t count = 0;
    if (running) {
        r[12] = 1;
        for (size_t ai : v->arrays)
            for (uint16_t id : cfg.arrays[ai].drives) {
                const Drive* d = cfg.drive(id);
                bool missing = !d || d->state == "Missing";
                uint8_t e[4] = {};
                put16(e, missing ? kNone : id);
                put16(e + 2, d ? d->seq : 0);
                drives.insert(drives.end(), e, e + 4);
                ++count;
            }
    }
    ctx.fill(2, r);
    ctx.fillArray(3, count, 4, drives);
}

// Bad-block log record: header, LD reference, the corrected entries
// (`correctedBlocks`) at 16 and the uncorrected ones (`badBlockCount`, one
// when only `badBlocks` is set) at 24.
Bytes bbmLog(const Vd& v)
{
    Bytes r(KV8_LD_BBM_LOG_SIZE, 0);
    putSingleHeader(r.data(), KV8_LD_BBM_LOG_SIZE);
    put32(r.data() + 8, v.id | (uint32_t(v.seq) << 16));
    put64(r.data() + 16, num(*v.j, "correctedBlocks", 0));
    put64(r.data() + 24, num(*v.j, "badBlockCount", getBool(*v.j, "badBlocks", false, "config") ? 1 : 0));
    return r;
}

void ldBbmLogGet(DcmdContext& ctx)
{
    const json& c = ctx.ctrl();
    std::shared_ptr<const Config> held = cachedConfig(c);
    const Config& cfg = *held;
    const Vd* v = findVd(ctx, cfg, ctx.mb16(0), -1);
    if (v) ctx.fill(2, bbmLog(*v));
}

void ldBbmLogAllGet(DcmdContext& ctx)
{
    const json& c = ctx.ctrl();
    std::shared_ptr<const Config> held = cachedConfig(c);
    const Config& cfg = *held;
    Bytes all;
    for (const Vd& v : cfg.vds) {
        Bytes r = bbmLog(v);
        all.insert(all.end(), r.begin(), r.end());
    }
    ctx.fillArray(2, cfg.vds.size(), KV8_LD_BBM_LOG_SIZE, all);
}

// 0x03100100: erase types 0 (simple), 1 (normal) and 2 (thorough); the
// patterns apply to the last two.
void ldEraseInfoGet(DcmdContext& ctx)
{
    const json& c = ctx.ctrl();
    std::shared_ptr<const Config> held = cachedConfig(c);
    const Config& cfg = *held;
    const Vd* v = findVd(ctx, cfg, ctx.mb16(0), -1);
    if (!v) return;
    Bytes el;
    for (uint8_t type = 0; type <= 2; ++type) {
        KV8_LD_ERASE_INFO e{};
        e.ldRef = v->id | (uint32_t(v->seq) << 16);
        e.eraseType = type;
        e.patternASupported = e.patternBSupported = type > 0 ? 1 : 0;
        append(el, e);
    }
    ctx.fillArray(2, 3, sizeof(KV8_LD_ERASE_INFO), el);
}

// 0x04060000: spans for a new LD of s[1] drives. RAID 10 pairs the drives,
// RAID 00 gives each drive a span, both within the span limit; other levels
// have one span.
void spanListGet(DcmdContext& ctx)
{
    uint32_t kind = ctx.mb8(0);
    uint32_t drives = ctx.mb16(1);
    uint64_t maxSpans = num(ctx.ctrl().value("staticInfo", json::object()), "maxSpansPerLd", 8);
    uint32_t spans = 1;
    if (kind == 1 || kind == 2) {
        uint32_t per = kind == 1 ? 2 : 1;
        if (drives < 2 * per || drives % per) {
            rejectMbox(ctx, 1, 2);
            return;
        }
        spans = 0;
        // The most spans within the limit that divide the drives evenly.
        for (uint32_t s = static_cast<uint32_t>(std::min<uint64_t>(maxSpans, drives / per)); s >= 2; --s)
            if (drives % s == 0 && (drives / s) % per == 0) {
                spans = s;
                break;
            }
        if (!spans) {
            rejectMbox(ctx, 1, 2);
            return;
        }
    } else if (kind != 0) {
        rejectMbox(ctx, 0, 1);
        return;
    }
    KV8_LD_SPAN_LAYOUT r{};
    header(r);
    r.spanCount = static_cast<uint16_t>(spans);
    Bytes b;
    append(b, r);
    ctx.fill(2, b);
}

// 0x04090100: unlocked and locked foreign drives (device id, sequence number).
void foreignScan(DcmdContext& ctx)
{
    const json& c = ctx.ctrl();
    const json& f = foreignOf(c);
    Config cfg = buildConfig(c, f);
    std::set<uint64_t> locked;
    for (const json& x : arrayMember(f, "lockedDrives")) locked.insert(toU64(x, "lockedDrives"));
    std::set<uint64_t> all(locked);
    for (const Array& a : cfg.arrays) all.insert(a.drives.begin(), a.drives.end());
    for (const json& sp : *cfg.spares) all.insert(num(sp, "drive", kNone));
    all.erase(kNone);   // an empty place of a foreign drive group
    Bytes unl, lck;
    size_t nu = 0, nl = 0;
    for (uint64_t id : all) {
        KV8_CFG_LD_REF e{};
        const Drive* d = cfg.drive(id);
        e.targetId = static_cast<uint16_t>(id);
        e.seqNum = d ? d->seq : 0;
        if (locked.count(id)) append(lck, e), ++nl;
        else append(unl, e), ++nu;
    }
    ctx.fillArray(2, nu, sizeof(KV8_CFG_LD_REF), unl);
    ctx.fillArray(3, nl, sizeof(KV8_CFG_LD_REF), lck);
}

// ---------------------------------------------------------------------------
// Changes
// ---------------------------------------------------------------------------
uint32_t ctrlRefOf(DcmdContext& ctx)
{
    RecordPair st = buildStaticInfo(ctx.ctrl(), ctx.where);
    return get32(st.record.data() + 8);
}

json* findIn(json& list, const char* key, uint64_t value)
{
    for (json& e : list)
        if (num(e, key, UINT64_MAX) == value) return &e;
    return nullptr;
}

void setDriveState(json& c, uint64_t id, const char* state, int64_t dg)
{
    json* d = findIn(section(c, "drives"), "id", id);
    if (!d) return;
    (*d)["state"] = state;
    if (dg >= 0) (*d)["driveGroup"] = dg;
    else d->erase("driveGroup");
}

// The drive no longer carries a foreign configuration.
void dropForeignFlag(json& c, uint64_t id)
{
    json* d = findIn(section(c, "drives"), "id", id);
    if (d && d->contains("foreign")) (*d)["foreign"] = false;
}

// The firmware applies a virtual drive's drive cache policy to the drives of
// its drive group whenever it takes the policy (a creation, a properties
// set): enabled (1) turns each member's write cache on, disabled (2) off;
// default (0) leaves the drives as they are. A drive whose write cache
// cannot be changed keeps it. Drives that several virtual drives share end
// with the policy of the latest set.
void applyDiskCache(json& c, uint64_t dg, uint8_t policy)
{
    if (policy != 1 && policy != 2) return;
    const json* g = findIn(section(c, "driveGroups"), "id", dg);
    if (!g) return;
    for (const json& m : arrayMember(*g, "drives")) {
        json* d = findIn(section(c, "drives"), "id", toU64(m, "drives"));
        if (!d) continue;   // a missing member (0xFFFF)
        json& cache = (*d)["writeCache"];
        if (!cache.is_object()) cache = json::object();
        if (!getBool(cache, "changeable", true, "drives[].writeCache")) continue;
        cache["current"] = policy == 1;
    }
}

// Removes a drive group whose last LD went: its drives become unconfigured
// and dedicated spares forget it.
void dropEmptyGroups(json& c)
{
    std::set<uint64_t> inUse;
    for (const json& v : section(c, "virtualDrives")) inUse.insert(num(v, "driveGroup", 0));
    json& groups = section(c, "driveGroups");
    for (size_t i = groups.size(); i-- > 0;) {
        uint64_t id = num(groups[i], "id", 0);
        if (inUse.count(id)) continue;
        for (const json& m : arrayMember(groups[i], "drives")) setDriveState(c, toU64(m, "drives"), "UGood", -1);
        groups.erase(groups.begin() + static_cast<long>(i));
        json& spares = section(c, "spares");
        for (size_t k = spares.size(); k-- > 0;) {
            if (str(spares[k], "type", "global") != "dedicated") continue;
            json kept = json::array();
            for (const json& g : arrayMember(spares[k], "driveGroups"))
                if (toU64(g, "driveGroups") != id) kept.push_back(g);
            spares[k]["driveGroups"] = kept;
            if (kept.empty()) {
                setDriveState(c, num(spares[k], "drive", kNone), "UGood", -1);
                spares.erase(spares.begin() + static_cast<long>(k));
            }
        }
    }
}

uint64_t lowestFree(const std::set<uint64_t>& used)
{
    uint64_t id = 0;
    while (used.count(id)) ++id;
    return id;
}

// Every change of the configuration leaves the drive groups and virtual
// drives in the states their members give them.
void changeController(DcmdContext& ctx, const std::function<void(json&)>& change)
{
    size_t index = ctx.index;
    std::string where = ctx.where;
    State::instance().update([&](json& root) {
        json& c = root["controllers"][index];
        change(c);
        settleConfiguration(c, where);
        return true;
    });
}

// Reads a request array (header type 2, whole elements within the buffer).
struct ReqArray {
    const uint8_t* el = nullptr;
    uint16_t count = 0;
    uint16_t size = 0;
};
bool readReqArray(DcmdContext& ctx, size_t k, uint16_t minSize, ReqArray& out)
{
    DcmdBuffer* b = ctx.out(k);
    if (!b || b->length < 8) {
        rejectBuffer(ctx, k, 0, 8);
        return false;
    }
    out.count = get16(b->data + 2);
    out.size = get16(b->data + 6);
    if (out.size < minSize) {
        rejectBuffer(ctx, k, 6, 2);
        return false;
    }
    if (get16(b->data + 4) != out.count || 8u + uint64_t(out.count) * out.size > b->length) {
        rejectBuffer(ctx, k, 2, 2);
        return false;
    }
    out.el = b->data + 8;
    return true;
}

template <typename T>
T elementAt(const ReqArray& a, size_t i)
{
    T r;
    std::memcpy(&r, a.el + i * a.size, sizeof r);
    return r;
}

// Drives of one new drive group must be of one kind: the refusal gives the
// mix the first drive and the first that does not go with it make.
template <typename Arrays>
bool refuseMixedDrives(DcmdContext& ctx, const Arrays& arrays, const std::vector<size_t>& used)
{
    const bool hddSsd = hddSsdMixAllowed(ctx.ctrl(), ctx.where);
    const Drive* first = nullptr;
    for (size_t ai : used)
        for (const Drive* d : arrays[ai].drives) {
            if (!first) {
                first = d;
                continue;
            }
            DriveMix mix = driveMix(*first->j, *d->j, hddSsd);
            if (mix == kMixAllowed) continue;
            ctx.reject(kDcmdPdMixNotAllowed, kMixNamesNoDrive, mix);
            return true;
        }
    return false;
}

// A drive joins a configuration or becomes a spare only when it is
// unconfigured good, carries no foreign configuration and is not locked by
// a key this controller does not hold.
bool refuseUnconfigurable(DcmdContext& ctx, const Drive& d)
{
    if (d.locked)
        ctx.reject(kDcmdGeneric, kReasonPdSedState, d.id);
    else if (!d.unconfiguredGood())
        ctx.reject(kDcmdGeneric, kPdWrongState, d.id);
    else
        return false;
    return true;
}

// Securing a virtual drive needs a security key in force (without one the
// firmware answers "key not present") and members that can encrypt (else
// the generic status, reason 0x0B, with the first member that cannot).
bool refuseSecuring(DcmdContext& ctx, const Config& cfg, const std::vector<uint16_t>& members)
{
    if (!securityKeyInForce(ctx.ctrl(), ctx.where)) {
        ctx.reject(kDcmdSecurityKeyAbsent);
        return true;
    }
    for (uint16_t pd : members) {
        const Drive* d = cfg.drive(pd);
        if (d && d->sed) continue;
        ctx.reject(kDcmdGeneric, kPdNotSecurityCapable, pd);
        return true;
    }
    return false;
}

// A new drive group of the request's arrays: its members online in it; the
// arrays keep the per-drive size the request gave them.
void addCreatedGroup(json& cc, uint64_t dg, size_t spans, const std::vector<uint16_t>& members,
                     const KV8_CFG_LD_PARAM& param, uint64_t arraySizeBlocks)
{
    for (uint16_t pd : members) setDriveState(cc, pd, "Onln", static_cast<int64_t>(dg));
    json g = {{"id", dg}, {"spans", spans}, {"drives", members}, {"state", "Optl"},
              {"stripSizeKiB", (1u << param.stripSize) / 2}, {"arraySizeBlocks", arraySizeBlocks}};
    g["raidLevel"] = param.prl == 17 ? 1 : param.prl;
    section(cc, "driveGroups").push_back(g);
}

// A new LD of target id `id` on the `spans` arrays of drive group `dg`, from
// the records of a creation.
void addCreatedLd(json& cc, uint64_t id, uint64_t dg, size_t spans, const KV8_CFG_LD& ld,
                  const KV8_CFG_LD_PROP& prop, const KV8_CFG_LD_PARAM& param)
{
    const uint8_t prl = param.prl;
    uint64_t level = prl == 17 ? 1 : prl;
    if (spans > 1) level = prl == 0 ? 0 : level * 10;
    char name[17] = {};
    std::memcpy(name, prop.name, 16);
    const uint8_t cp = prop.cachePolicy;
    // A full initialisation runs; a fast one is over at once. Until one of
    // them (or a background initialisation, or a consistency check) has run,
    // the LD is not consistent.
    const uint8_t init = param.flags & 3;
    json v = {{"id", id},
              {"seqNum", 1},
              {"driveGroup", dg},
              {"raidLevel", level},
              {"prl", prl},
              {"name", std::string(name)},
              {"blockSize", ld.blockSize},
              {"sizeBlocks", ld.sizeInBlocks * ld.blockSize / 512},
              {"startBlock", param.startBlock},
              {"blocksPerDrive", param.numBlocks},
              {"stripSizeKiB", (1u << param.stripSize) / 2},
              {"state", "Optl"},
              {"access", "RW"},
              {"readPolicy", (cp & 0x04) ? "RA" : "NoRA"},
              {"writePolicy", (cp & 0x02) ? "AWB" : (cp & 0x01) ? "WB" : "WT"},
              {"diskCache", diskCacheText(prop.diskCachePolicy)},
              {"powerSavePolicy", prop.powerSavePolicy},
              {"noAutoBgi", prop.noAutoBgi != 0},
              {"propertyFlags", prop.flags},
              {"initState", init == 2 ? 0 : init},
              {"consistent", false},
              {"secured", param.secured != 0},
              {"exposed", true},
              {"createdTime", static_cast<uint64_t>(std::time(nullptr))}};
    if (init == 2)
        section(v, "operations").push_back(startedOperation("init"));
    else
        startAutoBgi(v, prl);
    section(cc, "virtualDrives").push_back(v);
}

// 0x04020000: new LDs on new arrays (unconfigured drives) or one new LD in
// the free space of an existing drive group; the created LDs' references go
// back in buffer 8.
void cfgAdd(DcmdContext& ctx)
{
    ReqArray arr, map, lds, props, params, spans;
    if (!readReqArray(ctx, 2, 32, arr) || !readReqArray(ctx, 3, 16, map) || !readReqArray(ctx, 4, 24, lds) ||
        !readReqArray(ctx, 5, 40, props) || !readReqArray(ctx, 6, 64, params) || !readReqArray(ctx, 7, 8, spans))
        return;
    if (arr.count == 0) return rejectBuffer(ctx, 2, 2, 2);
    if (lds.count == 0) return rejectBuffer(ctx, 4, 2, 2);
    if (props.count != lds.count) return rejectBuffer(ctx, 5, 2, 2);
    if (params.count != lds.count) return rejectBuffer(ctx, 6, 2, 2);

    json& c = ctx.ctrl();
    std::shared_ptr<const Config> held = cachedConfig(c);
    const Config& cfg = *held;
    uint64_t maxLds = num(c.value("staticInfo", json::object()), "maxLds", 240);
    if (cfg.vds.size() + lds.count > maxLds) return ctx.reject(kDcmdGeneric, kMaxLdsConfigured);

    // Arrays: all new (sequence number 0, numbered by position) or all
    // existing ones of one drive group.
    struct NewArray {
        KV8_CFG_ARRAY rec;
        std::vector<const Drive*> drives;
        int64_t existing = -1;     // index into cfg.arrays
        int64_t group = -1;        // drive group made for it in this request
    };
    std::vector<NewArray> na(arr.count);
    bool anyNew = false, anyOld = false;
    for (size_t i = 0; i < arr.count; ++i) {
        na[i].rec = elementAt<KV8_CFG_ARRAY>(arr, i);
        if (na[i].rec.seqNum == 0) {
            if (na[i].rec.arrayRef != i) return rejectBuffer(ctx, 2, 8, 2);
            anyNew = true;
            continue;
        }
        anyOld = true;
        for (size_t k = 0; k < cfg.arrays.size(); ++k)
            if (cfg.arrays[k].ref == na[i].rec.arrayRef) na[i].existing = static_cast<int64_t>(k);
        if (na[i].existing < 0) return rejectBuffer(ctx, 2, 8, 2);
        if (cfg.arrays[na[i].existing].seq != na[i].rec.seqNum) return ctx.reject(kDcmdInvalidSeqNum, na[i].rec.arrayRef);
    }
    if (anyNew && anyOld) return rejectBuffer(ctx, 2, 10, 2);

    std::set<uint16_t> seen;
    for (size_t i = 0; i < map.count; ++i) {
        KV8_CFG_PD_MAP m = elementAt<KV8_CFG_PD_MAP>(map, i);
        size_t a = 0;
        while (a < na.size() && !(na[a].rec.arrayRef == m.arrayRef && na[a].rec.seqNum == m.arraySeqNum)) ++a;
        if (a == na.size()) return rejectBuffer(ctx, 3, 0, 4);
        const Drive* d = cfg.drive(m.deviceId);
        if (!d) return ctx.reject(kDcmdDeviceNotFound, m.deviceId);
        if (d->seq != m.seqNum) return ctx.reject(kDcmdInvalidSeqNum, m.deviceId);
        if (!seen.insert(m.deviceId).second) return rejectBuffer(ctx, 3, 4, 4);
        na[a].drives.push_back(d);
    }
    for (NewArray& a : na) {
        if (a.existing >= 0) {
            // The drives of an existing array are its own.
            const Array& old = cfg.arrays[a.existing];
            std::vector<uint16_t> ids;
            for (const Drive* d : a.drives) ids.push_back(d->id);
            if (ids != old.drives) return rejectBuffer(ctx, 3, 4, 4);
            continue;
        }
        if (a.drives.empty()) return rejectBuffer(ctx, 2, 8, 2);
        for (const Drive* d : a.drives) {
            if (refuseUnconfigurable(ctx, *d)) return;
            if (d->sectorSize != a.rec.blockSize) return ctx.reject(kDcmdGeneric, kPdBlockSizeMismatch, d->id);
            // Never past the smallest drive.
            if (a.rec.sizeInBlocks == 0 || a.rec.sizeInBlocks > d->blocks) return rejectBuffer(ctx, 2, 16, 8);
        }
    }

    // LDs: their spans name the arrays, by position in the request.
    struct NewLd {
        KV8_CFG_LD ld;
        KV8_CFG_LD_PROP prop;
        KV8_CFG_LD_PARAM param;
        std::vector<size_t> arrays;
    };
    std::vector<NewLd> nl(lds.count);
    for (size_t i = 0; i < lds.count; ++i) {
        nl[i].ld = elementAt<KV8_CFG_LD>(lds, i);
        nl[i].prop = elementAt<KV8_CFG_LD_PROP>(props, i);
        nl[i].param = elementAt<KV8_CFG_LD_PARAM>(params, i);
        if (nl[i].ld.targetId != i) return rejectBuffer(ctx, 4, 8, 2);
        if (nl[i].ld.blockSize != 512 && nl[i].ld.blockSize != 4096) return rejectBuffer(ctx, 4, 14, 2);
        if (nl[i].ld.sizeInBlocks == 0) return rejectBuffer(ctx, 4, 16, 8);
    }
    for (size_t i = 0; i < spans.count; ++i) {
        KV8_CFG_SPAN s = elementAt<KV8_CFG_SPAN>(spans, i);
        if (s.targetId >= nl.size()) return rejectBuffer(ctx, 7, 4, 2);
        size_t a = 0;
        while (a < na.size() && !(na[a].rec.arrayRef == s.arrayRef && na[a].rec.seqNum == s.arraySeqNum)) ++a;
        if (a == na.size()) return rejectBuffer(ctx, 7, 0, 4);
        nl[s.targetId].arrays.push_back(a);
    }
    for (NewLd& l : nl) {
        const KV8_CFG_LD_PARAM& p = l.param;
        if (l.arrays.empty() || p.spanDepth != l.arrays.size()) return rejectBuffer(ctx, 6, 34, 1);
        size_t per = na[l.arrays[0]].existing >= 0 ? cfg.arrays[na[l.arrays[0]].existing].drives.size()
                                                   : na[l.arrays[0]].drives.size();
        bool ok = (p.prl == 0 && per >= 1) || (p.prl == 1 && per == 2) || (p.prl == 17 && per >= 3) ||
                  ((p.prl == 5 || p.prl == 6) && per >= 3);
        if (p.prl != 0 && p.prl != 1 && p.prl != 17 && p.prl != 5 && p.prl != 6) return rejectBuffer(ctx, 6, 12, 1);
        if (!ok) return ctx.reject(kDcmdGeneric, kWrongRaidLevel);
        if (p.stripSize < 3 || p.stripSize > 11) return rejectBuffer(ctx, 6, 15, 1);
        if (p.numBlocks == 0) return rejectBuffer(ctx, 6, 24, 8);
        if (p.secured) {
            std::vector<uint16_t> members;
            for (size_t ai : l.arrays) {
                if (na[ai].existing >= 0) {
                    const std::vector<uint16_t>& own = cfg.arrays[na[ai].existing].drives;
                    members.insert(members.end(), own.begin(), own.end());
                } else {
                    for (const Drive* d : na[ai].drives) members.push_back(d->id);
                }
            }
            if (refuseSecuring(ctx, cfg, members)) return;
        }
        if (na[l.arrays[0]].existing < 0) {
            if (refuseMixedDrives(ctx, na, l.arrays)) return;
            // Span rules of a new drive group: within the span limit, every
            // span as wide as the first, none wider than an array may be.
            const json& st = c.value("staticInfo", json::object());
            if (l.arrays.size() > num(st, "maxSpansPerLd", 8)) return rejectBuffer(ctx, 6, 34, 1);
            for (size_t ai : l.arrays)
                if (na[ai].drives.size() != per) return rejectBuffer(ctx, 6, 32, 2);
            if (per > num(st, "maxPdsPerArray", 32)) return rejectBuffer(ctx, 3, 4, 4);
        }
        for (size_t ai : l.arrays) {
            const NewArray& a = na[ai];
            uint64_t limit = a.existing >= 0 ? cfg.arrays[a.existing].size : a.rec.sizeInBlocks;
            // The LD must fit the array on every drive...
            if (p.startBlock + p.numBlocks > limit || p.startBlock + p.numBlocks < p.startBlock)
                return rejectBuffer(ctx, 6, 24, 8);
            if (a.existing < 0) continue;
            // ...and, in free space, stay clear of the LDs already there.
            for (const Vd& v : cfg.vds)
                if (v.dg == cfg.arrays[a.existing].dg && p.startBlock < v.startBlock + v.numBlocks &&
                    v.startBlock < p.startBlock + p.numBlocks)
                    return rejectBuffer(ctx, 6, 16, 8);
        }
        if (na[l.arrays[0]].existing >= 0) {
            // All arrays of the drive group, none other.
            uint64_t dg = cfg.arrays[na[l.arrays[0]].existing].dg;
            if (cfg.arraysOf(dg).size() != l.arrays.size()) return rejectBuffer(ctx, 7, 0, 4);
            for (size_t ai : l.arrays)
                if (cfg.arrays[na[ai].existing].dg != dg) return rejectBuffer(ctx, 7, 0, 4);
        }
    }

    // Apply: target ids are the lowest free ones. The persistent-id cool-off
    // is not modelled, so the reuse flag (mailbox byte 0) changes nothing.
    std::vector<KV8_CFG_LD_REF> created;
    changeController(ctx, [&](json& cc) {
        std::set<uint64_t> ids, groups;
        for (const json& v : section(cc, "virtualDrives")) ids.insert(num(v, "id", 0));
        for (const json& g : section(cc, "driveGroups")) groups.insert(num(g, "id", 0));
        for (size_t li = 0; li < nl.size(); ++li) {
            NewLd& l = nl[li];
            uint64_t dg;
            if (na[l.arrays[0]].existing >= 0) {
                dg = cfg.arrays[na[l.arrays[0]].existing].dg;
            } else if (na[l.arrays[0]].group >= 0) {
                dg = static_cast<uint64_t>(na[l.arrays[0]].group);
            } else {
                dg = lowestFree(groups);
                groups.insert(dg);
                std::vector<uint16_t> members;
                for (size_t ai : l.arrays) {
                    na[ai].group = static_cast<int64_t>(dg);
                    for (const Drive* d : na[ai].drives) members.push_back(d->id);
                }
                addCreatedGroup(cc, dg, l.arrays.size(), members, l.param, na[l.arrays[0]].rec.sizeInBlocks);
            }
            uint64_t id = lowestFree(ids);
            ids.insert(id);
            addCreatedLd(cc, id, dg, l.arrays.size(), l.ld, l.prop, l.param);
            applyDiskCache(cc, dg, l.prop.diskCachePolicy);
            created.push_back({static_cast<uint16_t>(id), 1});
        }
    });
    Bytes refs;
    for (const KV8_CFG_LD_REF& r : created) append(refs, r);
    ctx.fillArray(8, created.size(), sizeof(KV8_CFG_LD_REF), refs);
}

// 0x03090000: deletes one LD (w[0] its reference; b[4] discards its
// preserved cache).
void ldDelete(DcmdContext& ctx)
{
    const json& c = ctx.ctrl();
    std::shared_ptr<const Config> held = cachedConfig(c);
    const Config& cfg = *held;
    const Vd* v = findVd(ctx, cfg, ctx.mb16(0), ctx.mb16(1));
    if (!v) return;
    // Cache held for the LD must be discarded explicitly.
    if (getBool(*v->j, "preservedCache", false, "config") && ctx.mb8(4) != 1)
        return ctx.reject(kDcmdGeneric, kVdWrongState, v->id);
    uint64_t id = v->id;
    changeController(ctx, [&](json& cc) {
        json& list = section(cc, "virtualDrives");
        for (size_t i = 0; i < list.size(); ++i)
            if (num(list[i], "id", UINT64_MAX) == id) {
                list.erase(list.begin() + static_cast<long>(i));
                break;
            }
        dropEmptyGroups(cc);
    });
}

bool checkCtrlRef(DcmdContext& ctx)
{
    if (ctx.mb32(0) == ctrlRefOf(ctx)) return true;
    rejectMbox(ctx, 0, 4);
    return false;
}

// 0x04030000: removes every LD, drive group and hot spare (w[0] the
// controller reference; b[4] force). Without force an LD with a running
// operation or with preserved cache holds the configuration.
void cfgClear(DcmdContext& ctx)
{
    if (!checkCtrlRef(ctx)) return;
    if (ctx.mb8(4) == 0)
        for (const json& v : arrayMember(ctx.ctrl(), "virtualDrives")) {
            uint64_t id = num(v, "id", 0);
            if (!arrayMember(v, "operations").empty()) return ctx.reject(kDcmdGeneric, kOpInProgress, id);
            if (getBool(v, "preservedCache", false, "config")) return ctx.reject(kDcmdGeneric, kVdWrongState, id);
        }
    changeController(ctx, [&](json& cc) {
        for (const json& g : section(cc, "driveGroups"))
            for (const json& m : arrayMember(g, "drives")) setDriveState(cc, toU64(m, "drives"), "UGood", -1);
        for (const json& s : section(cc, "spares")) setDriveState(cc, num(s, "drive", kNone), "UGood", -1);
        cc["driveGroups"] = json::array();
        cc["virtualDrives"] = json::array();
        cc["spares"] = json::array();
    });
}

// 0x04040000: a global spare, or a spare dedicated to the arrays of the map.
void spareAdd(DcmdContext& ctx)
{
    DcmdBuffer* b = ctx.out(2);
    if (!b || b->length < sizeof(KV8_CFG_SPARE)) return rejectBuffer(ctx, 2, 0, 16);
    KV8_CFG_SPARE r;
    std::memcpy(&r, b->data, sizeof r);
    const json& c = ctx.ctrl();
    std::shared_ptr<const Config> held = cachedConfig(c);
    const Config& cfg = *held;
    const Drive* d = cfg.drive(r.deviceId);
    if (!d) return ctx.reject(kDcmdDeviceNotFound, r.deviceId);
    if (d->seq != r.seqNum) return ctx.reject(kDcmdInvalidSeqNum, r.deviceId);
    if (refuseUnconfigurable(ctx, *d)) return;
    bool dedicated = r.flags & KV8_SPARE_DEDICATED;
    json groups = json::array();
    if (dedicated) {
        ReqArray m;
        if (!ctx.out(3)) return rejectBuffer(ctx, 2, 12, 1);
        if (!readReqArray(ctx, 3, 8, m)) return;
        if (m.count == 0) return rejectBuffer(ctx, 3, 2, 2);
        const bool hddSsd = hddSsdMixAllowed(c, ctx.where);
        std::set<uint64_t> dgs;
        for (size_t i = 0; i < m.count; ++i) {
            KV8_CFG_SPARE_MAP row = elementAt<KV8_CFG_SPARE_MAP>(m, i);
            const Array* a = nullptr;
            for (const Array& x : cfg.arrays)
                if (x.ref == row.arrayRef) a = &x;
            if (!a) return rejectBuffer(ctx, 3, 8 + 4, 2);
            if (a->seq != row.arraySeqNum) return ctx.reject(kDcmdInvalidSeqNum, row.arrayRef);
            // The spare is to take a member's place: holding what the array
            // keeps on each of its drives, of its kind and its block size.
            if (d->blocks * d->sectorSize < a->size * a->blockSize)
                return ctx.reject(kDcmdGeneric, kPdTooSmall, d->id);
            for (uint16_t member : a->drives)
                if (const Drive* m = cfg.drive(member)) {
                    const DriveMix mix = driveMix(*d->j, *m->j, hddSsd);
                    if (mix != kMixAllowed) return ctx.reject(kDcmdPdMixNotAllowed, kMixNamesNoDrive, mix);
                }
            if (d->sectorSize != a->blockSize) return ctx.reject(kDcmdGeneric, kPdBlockSizeMismatch, d->id);
            if (dgs.insert(a->dg).second) groups.push_back(a->dg);
        }
    }
    uint64_t id = d->id;
    bool affinity = r.flags & KV8_SPARE_ENCL_AFFINITY;
    changeController(ctx, [&](json& cc) {
        json s = {{"drive", id}, {"type", dedicated ? "dedicated" : "global"}};
        if (dedicated) s["driveGroups"] = groups;
        if (affinity) s["enclosureAffinity"] = true;
        section(cc, "spares").push_back(s);
        json* dj = findIn(section(cc, "drives"), "id", id);
        if (dj) (*dj)["state"] = dedicated ? "DHS" : "GHS";
    });
}

// 0x04050000: the drive of w[0] stops being a hot spare.
void spareRemove(DcmdContext& ctx)
{
    const json& c = ctx.ctrl();
    std::shared_ptr<const Config> held = cachedConfig(c);
    const Config& cfg = *held;
    const Drive* d = cfg.drive(ctx.mb16(0));
    if (!d) return ctx.reject(kDcmdDeviceNotFound, ctx.mb16(0));
    if (d->seq != ctx.mb16(1)) return ctx.reject(kDcmdInvalidSeqNum, d->id);
    bool spare = false;
    for (const json& s : *cfg.spares)
        if (num(s, "drive", kNone) == d->id) spare = true;
    if (!spare) return ctx.reject(kDcmdGeneric, kPdWrongState, d->id);
    uint64_t id = d->id;
    changeController(ctx, [&](json& cc) {
        json& spares = section(cc, "spares");
        for (size_t i = 0; i < spares.size(); ++i)
            if (num(spares[i], "drive", kNone) == id) {
                spares.erase(spares.begin() + static_cast<long>(i));
                break;
            }
        setDriveState(cc, id, "UGood", -1);
    });
}

// 0x04090000: a new per-drive size for an array, between the space its LDs
// use and its smallest drive.
void arrayResize(DcmdContext& ctx)
{
    DcmdBuffer* b = ctx.out(2);
    if (!b || b->length < sizeof(KV8_CFG_ARRAY)) return rejectBuffer(ctx, 2, 0, 32);
    KV8_CFG_ARRAY r;
    std::memcpy(&r, b->data, sizeof r);
    const json& c = ctx.ctrl();
    std::shared_ptr<const Config> held = cachedConfig(c);
    const Config& cfg = *held;
    const Array* a = nullptr;
    for (const Array& x : cfg.arrays)
        if (x.ref == ctx.mb16(0)) a = &x;
    if (!a) return ctx.reject(kDcmdDeviceNotFound, ctx.mb16(0));
    if (a->seq != ctx.mb16(1)) return ctx.reject(kDcmdInvalidSeqNum, a->ref);
    uint64_t used = 0;
    for (const Vd& v : cfg.vds)
        if (v.dg == a->dg) used = std::max(used, v.startBlock + v.numBlocks);
    if (r.sizeInBlocks < used || r.sizeInBlocks > a->capacity) return rejectBuffer(ctx, 2, 16, 8);
    uint64_t dg = a->dg, size = r.sizeInBlocks;
    changeController(ctx, [&](json& cc) {
        json* g = findIn(section(cc, "driveGroups"), "id", dg);
        if (g) (*g)["arraySizeBlocks"] = size;
    });
}

// 0x03040000: the LD properties the host may change.
void ldPropertiesSet(DcmdContext& ctx)
{
    DcmdBuffer* b = ctx.out(2);
    if (!b || b->length < sizeof(KV8_CFG_LD_PROP)) return rejectBuffer(ctx, 2, 0, 40);
    KV8_CFG_LD_PROP p;
    std::memcpy(&p, b->data, sizeof p);
    const json& c = ctx.ctrl();
    std::shared_ptr<const Config> held = cachedConfig(c);
    const Config& cfg = *held;
    const Vd* v = findVd(ctx, cfg, p.targetId, p.seqNum);
    if (!v) return;
    if (p.cachePolicy & ~0x07) return rejectBuffer(ctx, 2, 28, 1);
    if (p.diskCachePolicy > 2) return rejectBuffer(ctx, 2, 29, 1);
    uint64_t id = v->id, dg = v->dg;
    uint8_t prl = v->prl;
    char name[17] = {};
    std::memcpy(name, p.name, 16);
    changeController(ctx, [&](json& cc) {
        json* vj = findIn(section(cc, "virtualDrives"), "id", id);
        if (!vj) return;
        // Background initialisation turned on starts it where it is due.
        if (getBool(*vj, "noAutoBgi", false, "config") && p.noAutoBgi == 0) {
            (*vj)["noAutoBgi"] = false;
            startAutoBgi(*vj, prl);
        }
        (*vj)["name"] = std::string(name);
        (*vj)["readPolicy"] = (p.cachePolicy & 0x04) ? "RA" : "NoRA";
        (*vj)["writePolicy"] = (p.cachePolicy & 0x02) ? "AWB" : (p.cachePolicy & 0x01) ? "WB" : "WT";
        (*vj)["diskCache"] = diskCacheText(p.diskCachePolicy);
        (*vj)["powerSavePolicy"] = p.powerSavePolicy;
        (*vj)["noAutoBgi"] = p.noAutoBgi != 0;
        (*vj)["propertyFlags"] = p.flags;
        applyDiskCache(cc, dg, p.diskCachePolicy);
    });
    b->transferred = sizeof p;
}

// Background operations of an LD: `operations` [{type, progress,
// elapsedSeconds, suspended}].
json* opOf(json& vd, const std::string& type)
{
    for (json& op : section(vd, "operations"))
        if (str(op, "type", "") == type) return &op;
    return nullptr;
}

const char* selectorType(uint8_t sel) { return sel == 1 ? "cc" : sel == 2 ? "bgi" : sel == 3 ? "init" : ""; }

// The class 3 operations of issueVirtualDiskOperation: start, stop, suspend
// and resume of CC, BGI and initialisation, locate, secure.
void ldOperation(DcmdContext& ctx)
{
    const json& c = ctx.ctrl();
    std::shared_ptr<const Config> held = cachedConfig(c);
    const Config& cfg = *held;
    bool locate = ctx.opcode == KV8_DCMD_LD_LOCATE_START || ctx.opcode == KV8_DCMD_LD_LOCATE_STOP;
    const Vd* v = findVd(ctx, cfg, ctx.mb16(0), locate ? -1 : ctx.mb16(1));
    if (!v) return;
    uint64_t id = v->id;
    uint8_t sel = ctx.mb8(4);
    json vd = *v->j;
    const std::string state = str(vd, "state", "Optl");
    auto running = [&](const std::string& t) { return opOf(vd, t) != nullptr; };
    auto anyRunning = [&] { return !arrayMember(vd, "operations").empty(); };
    bool changed = true;

    switch (ctx.opcode) {
    case KV8_DCMD_LD_CC_START:
        // Only a redundant, optimal, idle LD can be checked.
        if (v->prl == 0) return ctx.reject(kDcmdGeneric, kWrongRaidLevel, id);
        if (state != "Optl") return ctx.reject(kDcmdGeneric, kVdWrongState, id);
        if (anyRunning()) return ctx.reject(kDcmdGeneric, kOpInProgress, id);
        section(vd, "operations").push_back(startedOperation("cc"));
        break;
    case KV8_DCMD_LD_INIT_START: {
        // An initialisation takes the place of a background one.
        json kept = json::array();
        for (const json& op : arrayMember(vd, "operations"))
            if (str(op, "type", "") != "bgi") kept.push_back(op);
        if (!kept.empty()) return ctx.reject(kDcmdGeneric, kOpInProgress, id);
        vd["operations"] = kept;
        // A full initialisation runs and leaves the LD initialised only when
        // it ends (stopped, none); a fast one is over at once, and the
        // background one follows.
        vd["consistent"] = false;
        if (sel == 1) {
            section(vd, "operations").push_back(startedOperation("init"));
            vd["initState"] = 0;
        } else {
            vd["initState"] = 1;
            startAutoBgi(vd, v->prl);
        }
        break;
    }
    case KV8_DCMD_LD_CC_STOP:
    case KV8_DCMD_LD_BGI_STOP:
    case KV8_DCMD_LD_INIT_STOP: {
        const char* t = ctx.opcode == KV8_DCMD_LD_CC_STOP ? "cc" : ctx.opcode == KV8_DCMD_LD_BGI_STOP ? "bgi" : "init";
        if (!running(t)) return ctx.reject(kDcmdGeneric, kNoOpInProgress, id);
        json kept = json::array();
        for (const json& op : arrayMember(vd, "operations"))
            if (str(op, "type", "") != t) kept.push_back(op);
        vd["operations"] = kept;
        break;
    }
    case KV8_DCMD_LD_OPS_SUSPEND:
    case KV8_DCMD_LD_OPS_RESUME: {
        bool suspend = ctx.opcode == KV8_DCMD_LD_OPS_SUSPEND;
        if (sel > 3) return rejectMbox(ctx, 1, 1);
        json* op = nullptr;
        if (sel == 0) {
            json& ops = section(vd, "operations");
            if (!ops.empty()) op = &ops[0];
        } else {
            op = opOf(vd, selectorType(sel));
        }
        if (!op) return ctx.reject(kDcmdGeneric, kNoOpInProgress, id);
        bool is = getBool(*op, "suspended", false, "config");
        if (suspend && is) return ctx.reject(kDcmdGeneric, kOpSuspended, id);
        if (!suspend && !is) return ctx.reject(kDcmdGeneric, kOpNotSuspended, id);
        (*op)["suspended"] = suspend;
        break;
    }
    case KV8_DCMD_LD_LOCATE_START:
    case KV8_DCMD_LD_LOCATE_STOP:
        vd["locate"] = ctx.opcode == KV8_DCMD_LD_LOCATE_START;
        break;
    case KV8_DCMD_LD_SECURE: {
        std::vector<uint16_t> members;
        for (size_t ai : v->arrays)
            members.insert(members.end(), cfg.arrays[ai].drives.begin(), cfg.arrays[ai].drives.end());
        if (refuseSecuring(ctx, cfg, members)) return;
        vd["secured"] = true;
        break;
    }
    default:
        changed = false;
    }
    if (!changed) return;
    changeController(ctx, [&](json& cc) {
        json* vj = findIn(section(cc, "virtualDrives"), "id", id);
        if (vj) *vj = vd;
    });
}

// 0x03070100: capacity expansion into free space (option 0) or onto added
// unconfigured drives (option 1, single-span drive groups); it then runs.
void ldOceStart(DcmdContext& ctx)
{
    DcmdBuffer* b = ctx.out(2);
    if (!b || b->length < sizeof(KV8_LD_OCE_PARAMS)) return rejectBuffer(ctx, 2, 0, 16);
    KV8_LD_OCE_PARAMS p;
    std::memcpy(&p, b->data, sizeof p);
    const json& c = ctx.ctrl();
    std::shared_ptr<const Config> held = cachedConfig(c);
    const Config& cfg = *held;
    const Vd* v = findVd(ctx, cfg, p.ldRef & 0xFFFF, p.ldRef >> 16);
    if (!v) return;
    // Only an optimal, idle LD grows (as the allowed operations say).
    if (!arrayMember(*v->j, "operations").empty()) return ctx.reject(kDcmdGeneric, kOpInProgress, v->id);
    if (str(*v->j, "state", "Optl") != "Optl") return ctx.reject(kDcmdGeneric, kVdWrongState, v->id);
    if (p.option > 1) return rejectBuffer(ctx, 2, 12, 1);
    // Percentage 0 asks for all of the free space.
    if (p.option == 0 && p.percentage > 100) return rejectBuffer(ctx, 2, 13, 1);
    std::vector<uint16_t> added;
    if (p.option == 1) {
        ReqArray list;
        if (!readReqArray(ctx, 3, 4, list)) return;
        if (list.count == 0) return rejectBuffer(ctx, 3, 2, 2);
        if (v->arrays.size() != 1) return ctx.reject(kDcmdGeneric, kWrongRaidLevel, v->id);
        for (size_t i = 0; i < list.count; ++i) {
            KV8_CFG_LD_REF r = elementAt<KV8_CFG_LD_REF>(list, i);
            const Drive* d = cfg.drive(r.targetId);
            if (!d) return ctx.reject(kDcmdDeviceNotFound, r.targetId);
            if (d->seq != r.seqNum) return ctx.reject(kDcmdInvalidSeqNum, d->id);
            if (refuseUnconfigurable(ctx, *d)) return;
            // An added drive is of the group's kind.
            const Drive* member = nullptr;
            for (uint16_t m : cfg.arrays[v->arrays[0]].drives)
                if (!member) member = cfg.drive(m);
            DriveMix mix = member ? driveMix(*member->j, *d->j, hddSsdMixAllowed(c, ctx.where)) : kMixAllowed;
            if (mix != kMixAllowed) return ctx.reject(kDcmdPdMixNotAllowed, kMixNamesNoDrive, mix);
            added.push_back(d->id);
        }
    }
    uint64_t id = v->id, dg = v->dg;
    // What the LD is when the expansion is over: into the free space after
    // it on each drive (the percentage of it, all of it for 0), or over the
    // added drives at the same blocks per drive.
    json target = json::object();
    if (p.option == 0) {
        const Array& a = cfg.arrays[v->arrays.at(0)];
        uint64_t end = a.size;
        for (const Vd& o : cfg.vds)
            if (o.dg == v->dg && o.id != v->id && o.startBlock >= v->startBlock + v->numBlocks)
                end = std::min(end, o.startBlock);
        uint64_t room = end > v->startBlock + v->numBlocks ? end - v->startBlock - v->numBlocks : 0;
        uint64_t pct = p.percentage == 0 ? 100 : p.percentage;
        // An expansion that would not grow the LD is refused: nothing free
        // follows it, or the share asked for is less than one block.
        if (room * pct / 100 == 0) return ctx.reject(kDcmdGeneric, kNoFreeSpace, v->id);
        target["blocksPerDrive"] = v->numBlocks + room * pct / 100;
        target["drivesPerSpan"] = v->drivesPerSpan;
    } else {
        target["blocksPerDrive"] = v->numBlocks;
        target["drivesPerSpan"] = v->drivesPerSpan + added.size();
    }
    changeController(ctx, [&](json& cc) {
        json* vj = findIn(section(cc, "virtualDrives"), "id", id);
        if (vj) section(*vj, "operations").push_back(startedOperation("oce", {{"target", target}}));
        json* g = findIn(section(cc, "driveGroups"), "id", dg);
        for (uint16_t pd : added) {
            if (g) section(*g, "drives").push_back(pd);
            setDriveState(cc, pd, "Onln", static_cast<int64_t>(dg));
        }
    });
}

// LD references of buffer 2, for the commands that take a list of LDs.
void clearPinnedCache(DcmdContext& ctx)
{
    ReqArray list;
    if (!readReqArray(ctx, 2, 4, list)) return;
    const json& c = ctx.ctrl();
    std::shared_ptr<const Config> held = cachedConfig(c);
    const Config& cfg = *held;
    std::vector<uint64_t> ids, missing;
    std::set<uint64_t> kept;
    for (const json& id : arrayMember(c, "missingPreservedCache")) kept.insert(toU64(id, "missingPreservedCache"));
    for (size_t i = 0; i < list.count; ++i) {
        KV8_CFG_LD_REF r = elementAt<KV8_CFG_LD_REF>(list, i);
        // The cache of an LD gone missing is named by its target id alone.
        if (kept.count(r.targetId) && !cfg.vd(r.targetId)) {
            missing.push_back(r.targetId);
            continue;
        }
        const Vd* v = findVd(ctx, cfg, r.targetId, r.seqNum);
        if (!v) return;
        if (!getBool(*v->j, "preservedCache", false, "config")) return ctx.reject(kDcmdGeneric, kVdWrongState, v->id);
        ids.push_back(v->id);
    }
    changeController(ctx, [&](json& cc) {
        for (uint64_t id : ids) {
            json* vj = findIn(section(cc, "virtualDrives"), "id", id);
            if (vj) (*vj)["preservedCache"] = false;
        }
        if (!missing.empty()) {
            json left = json::array();
            for (const json& id : arrayMember(cc, "missingPreservedCache"))
                if (std::find(missing.begin(), missing.end(), toU64(id, "missingPreservedCache")) == missing.end())
                    left.push_back(id);
            cc["missingPreservedCache"] = left;
        }
    });
}

// 0x030E0100: empties the LD's bad-block table.
void clearBbmt(DcmdContext& ctx)
{
    const json& c = ctx.ctrl();
    std::shared_ptr<const Config> held = cachedConfig(c);
    const Config& cfg = *held;
    const Vd* v = findVd(ctx, cfg, ctx.mb16(0), ctx.mb16(1));
    if (!v) return;
    uint64_t id = v->id;
    changeController(ctx, [&](json& cc) {
        json* vj = findIn(section(cc, "virtualDrives"), "id", id);
        if (!vj) return;
        (*vj)["badBlocks"] = false;
        vj->erase("badBlockCount");
        vj->erase("correctedBlocks");
    });
}

// 0x03100200 / 0x03100300: LD secure erase runs as an operation.
void ldEraseStart(DcmdContext& ctx)
{
    DcmdBuffer* b = ctx.out(2);
    if (!b || b->length < sizeof(KV8_LD_ERASE_PARAMS)) return rejectBuffer(ctx, 2, 0, 24);
    KV8_LD_ERASE_PARAMS p;
    std::memcpy(&p, b->data, sizeof p);
    const json& c = ctx.ctrl();
    std::shared_ptr<const Config> held = cachedConfig(c);
    const Config& cfg = *held;
    const Vd* v = findVd(ctx, cfg, p.targetId, p.seqNum);
    if (!v) return;
    if (p.eraseType > 2) return rejectBuffer(ctx, 2, 12, 1);
    if (!arrayMember(*v->j, "operations").empty()) return ctx.reject(kDcmdGeneric, kOpInProgress, v->id);
    uint64_t id = v->id;
    changeController(ctx, [&](json& cc) {
        json* vj = findIn(section(cc, "virtualDrives"), "id", id);
        if (vj)
            section(*vj, "operations")
                .push_back(startedOperation("erase", {{"eraseType", p.eraseType},
                                                      {"deleteAfterErase", p.deleteAfterErase != 0},
                                                      {"patternA", p.patternA}, {"patternB", p.patternB}}));
    });
}

void ldEraseAbort(DcmdContext& ctx)
{
    const json& c = ctx.ctrl();
    std::shared_ptr<const Config> held = cachedConfig(c);
    const Config& cfg = *held;
    const Vd* v = findVd(ctx, cfg, ctx.mb16(0), ctx.mb16(1));
    if (!v) return;
    json vd = *v->j;
    if (!opOf(vd, "erase")) return ctx.reject(kDcmdGeneric, kNoOpInProgress, v->id);
    uint64_t id = v->id;
    changeController(ctx, [&](json& cc) {
        json* vj = findIn(section(cc, "virtualDrives"), "id", id);
        if (!vj) return;
        json kept = json::array();
        for (const json& op : arrayMember(*vj, "operations"))
            if (str(op, "type", "") != "erase") kept.push_back(op);
        (*vj)["operations"] = kept;
    });
}

// 0x04090300: adopts every foreign drive group whose drives are all
// unlocked and importable; target ids and drive-group ids in use are
// replaced by free ones.
void foreignImport(DcmdContext& ctx)
{
    if (!checkCtrlRef(ctx)) return;
    const json& c = ctx.ctrl();
    if (!c.contains("foreign")) return ctx.reject(kDcmdGeneric, kNoForeignConfig);
    const json& f = foreignOf(c);
    std::set<uint64_t> blocked;
    for (const char* key : {"lockedDrives", "nonImportable"})
        for (const json& x : arrayMember(f, key)) blocked.insert(toU64(x, key));
    std::vector<uint64_t> groups;
    for (const json& g : arrayMember(f, "driveGroups")) {
        bool ok = true;
        for (const json& m : arrayMember(g, "drives"))
            if (blocked.count(toU64(m, "drives"))) ok = false;
        if (ok) groups.push_back(num(g, "id", 0));
    }
    if (groups.empty() && arrayMember(f, "spares").empty()) return ctx.reject(kDcmdGeneric, kForeignNotImportable);
    changeController(ctx, [&](json& cc) {
        json& fj = cc["foreign"];
        std::set<uint64_t> ids, dgs;
        for (const json& v : section(cc, "virtualDrives")) ids.insert(num(v, "id", 0));
        for (const json& g : section(cc, "driveGroups")) dgs.insert(num(g, "id", 0));
        std::map<uint64_t, uint64_t> newDg;
        json keptGroups = json::array(), keptVds = json::array();
        for (json g : section(fj, "driveGroups")) {
            uint64_t old = num(g, "id", 0);
            if (std::find(groups.begin(), groups.end(), old) == groups.end()) {
                keptGroups.push_back(g);
                continue;
            }
            uint64_t id = dgs.count(old) ? lowestFree(dgs) : old;
            dgs.insert(id);
            newDg[old] = id;
            g["id"] = id;
            for (const json& m : arrayMember(g, "drives")) {
                setDriveState(cc, toU64(m, "drives"), "Onln", static_cast<int64_t>(id));
                dropForeignFlag(cc, toU64(m, "drives"));
            }
            section(cc, "driveGroups").push_back(g);
        }
        for (json v : section(fj, "virtualDrives")) {
            auto it = newDg.find(num(v, "driveGroup", 0));
            if (it == newDg.end()) {
                keptVds.push_back(v);
                continue;
            }
            uint64_t id = num(v, "id", 0);
            if (ids.count(id)) id = lowestFree(ids);
            ids.insert(id);
            v["id"] = id;
            v["driveGroup"] = it->second;
            section(cc, "virtualDrives").push_back(v);
        }
        for (json s : section(fj, "spares")) {
            uint64_t pd = num(s, "drive", kNone);
            if (blocked.count(pd)) continue;
            json dgList = json::array();
            for (const json& g : arrayMember(s, "driveGroups")) {
                auto it = newDg.find(toU64(g, "driveGroups"));
                if (it != newDg.end()) dgList.push_back(it->second);
            }
            bool dedicated = str(s, "type", "global") == "dedicated";
            if (dedicated && dgList.empty()) continue;
            if (dedicated) s["driveGroups"] = dgList;
            section(cc, "spares").push_back(s);
            json* dj = findIn(section(cc, "drives"), "id", pd);
            if (dj) (*dj)["state"] = dedicated ? "DHS" : "GHS";
            dropForeignFlag(cc, pd);
        }
        // Locked drives keep their configuration until unlocked or cleared.
        if (keptGroups.empty() && arrayMember(fj, "lockedDrives").empty()) {
            cc.erase("foreign");
        } else {
            fj["driveGroups"] = keptGroups;
            fj["virtualDrives"] = keptVds;
            fj["spares"] = json::array();
        }
    });
}

// 0x04090400: forgets the foreign configurations of every drive it can
// write. A locked drive cannot be written: it keeps its configuration (and
// its drive group stays foreign, the places of the other drives empty) until
// it is unlocked or erased. With nothing but locked drives the clear is
// refused: a locked foreign configuration is present.
void foreignClear(DcmdContext& ctx)
{
    if (!checkCtrlRef(ctx)) return;
    const json& c = ctx.ctrl();
    if (!c.contains("foreign")) return ctx.reject(kDcmdGeneric, kNoForeignConfig);
    const json& f = foreignOf(c);
    std::set<uint64_t> locked;
    for (const json& x : arrayMember(f, "lockedDrives")) locked.insert(toU64(x, "lockedDrives"));
    bool writable = false;
    for (const json& g : arrayMember(f, "driveGroups"))
        for (const json& m : arrayMember(g, "drives"))
            writable = writable || (toU64(m, "drives") != kNone && !locked.count(toU64(m, "drives")));
    for (const json& sp : arrayMember(f, "spares")) writable = writable || !locked.count(num(sp, "drive", kNone));
    if (!writable && !locked.empty()) return ctx.reject(kDcmdGeneric, kLockedForeignConfig);
    changeController(ctx, [&](json& cc) {
        json& fj = cc["foreign"];
        std::set<uint64_t> keptGroups;
        json groups = json::array(), vds = json::array(), spares = json::array();
        for (json g : section(fj, "driveGroups")) {
            bool keeps = false;
            for (json& m : section(g, "drives")) {
                const uint64_t id = toU64(m, "drives");
                if (locked.count(id)) {
                    keeps = true;
                } else if (id != kNone) {
                    dropForeignFlag(cc, id);
                    m = kNone;
                }
            }
            if (!keeps) continue;
            keptGroups.insert(num(g, "id", 0));
            groups.push_back(g);
        }
        for (const json& v : section(fj, "virtualDrives"))
            if (keptGroups.count(num(v, "driveGroup", 0))) vds.push_back(v);
        for (const json& sp : section(fj, "spares")) {
            if (locked.count(num(sp, "drive", kNone)))
                spares.push_back(sp);
            else
                dropForeignFlag(cc, num(sp, "drive", kNone));
        }
        if (locked.empty()) {
            cc.erase("foreign");
            return;
        }
        fj["driveGroups"] = groups;
        fj["virtualDrives"] = vds;
        fj["spares"] = spares;
    });
}

}  // namespace

bool configurableDrive(const json& ctrl, const json& drive, const std::string& where)
{
    const std::string state = getString(drive, "state", "UGood", where + ".drives");
    return (state == "UGood" || state == "unconfiguredGood") && !getBool(drive, "unusable", false, where + ".drives") &&
           !getBool(drive, "foreign", false, where + ".drives") && !driveLocked(ctrl, drive, where);
}

bool addSingleDriveRaid0(json& cc, uint64_t driveId, bool writeBack, bool secured, const std::string& where)
{
    json* d = findIn(section(cc, "drives"), "id", driveId);
    if (!d || !configurableDrive(cc, *d, where)) return false;
    std::set<uint64_t> ids, groups;
    for (const json& v : section(cc, "virtualDrives")) ids.insert(num(v, "id", 0));
    for (const json& g : section(cc, "driveGroups")) groups.insert(num(g, "id", 0));
    if (ids.size() >= num(cc.value("staticInfo", json::object()), "maxLds", 240)) return false;
    // The controller's default policies for the drive's type.
    const uint8_t type = str(*d, "interface", "") == "NVMe" ? 2 : str(*d, "media", "") == "SSD" ? 1 : 0;
    PropertyCopies props = buildProperties(cc, where);
    const uint8_t* current = props.current.data();
    const uint8_t strip = static_cast<uint8_t>(kv8Value(current, kv8cp::ldDefaultStripSize(type)));
    // The whole drive, in whole MiB.
    const uint32_t sector = static_cast<uint32_t>(num(*d, "sectorSize", 512));
    const uint64_t perMiB = std::max<uint64_t>(1, (1024 * 1024) / sector);
    const uint64_t blocks = num(*d, "blocks", 0) / perMiB * perMiB;
    if (blocks == 0) return false;
    KV8_CFG_LD ld{};
    ld.blockSize = static_cast<uint16_t>(sector);
    ld.sizeInBlocks = blocks;
    KV8_CFG_LD_PROP prop{};
    prop.cachePolicy = static_cast<uint8_t>(kv8Value(current, kv8cp::ldDefaultCacheFlags(type)) | (writeBack ? 1 : 0));
    prop.diskCachePolicy = static_cast<uint8_t>(kv8Value(current, kv8cp::ldDefaultDiskCache(type)));
    KV8_CFG_LD_PARAM param{};
    param.prl = 0;
    param.stripSize = strip >= 3 && strip <= 11 ? strip : 7;
    param.numBlocks = blocks;
    param.numDrivesPerSpan = 1;
    param.spanDepth = 1;
    param.secured = secured ? 1 : 0;
    const uint64_t dg = lowestFree(groups);
    addCreatedGroup(cc, dg, 1, {static_cast<uint16_t>(driveId)}, param, blocks);
    addCreatedLd(cc, lowestFree(ids), dg, 1, ld, prop, param);
    settleConfiguration(cc, where);
    return true;
}

void addConfigDcmds(DcmdTable& t)
{
    // Information
    t[KV8_DCMD_CFG_GET] = cfgGet;
    t[KV8_DCMD_FOREIGN_CFG_GET] = foreignCfgGet;
    t[KV8_DCMD_LD_INFO_GET] = ldInfoGet;
    t[KV8_DCMD_LD_PROPERTIES_GET] = ldPropertiesGet;
    t[KV8_DCMD_LD_PROGRESS_GET] = ldProgressGet;
    t[KV8_DCMD_LD_ALLOWED_OPS_GET] = ldAllowedOpsGet;
    t[KV8_DCMD_LD_OCE_INFO_GET] = ldOceInfoGet;
    t[KV8_DCMD_CFG_SPAN_LIST_GET] = spanListGet;
    t[KV8_DCMD_LD_BBM_LOG_GET] = ldBbmLogGet;
    t[KV8_DCMD_LD_BBM_LOG_ALL_GET] = ldBbmLogAllGet;
    // Changes and operations
    t[KV8_DCMD_CFG_ADD] = cfgAdd;
    t[KV8_DCMD_LD_DELETE] = ldDelete;
    t[KV8_DCMD_CFG_CLEAR] = cfgClear;
    t[KV8_DCMD_CFG_SPARE_ADD] = spareAdd;
    t[KV8_DCMD_CFG_SPARE_REMOVE] = spareRemove;
    t[KV8_DCMD_ARRAY_RESIZE] = arrayResize;
    t[KV8_DCMD_LD_OCE_START] = ldOceStart;
    t[KV8_DCMD_LD_PROPERTIES_SET] = ldPropertiesSet;
    for (uint32_t op : {KV8_DCMD_LD_CC_START, KV8_DCMD_LD_CC_STOP, KV8_DCMD_LD_BGI_STOP, KV8_DCMD_LD_INIT_START,
                        KV8_DCMD_LD_INIT_STOP, KV8_DCMD_LD_LOCATE_START, KV8_DCMD_LD_LOCATE_STOP, KV8_DCMD_LD_SECURE,
                        KV8_DCMD_LD_OPS_SUSPEND, KV8_DCMD_LD_OPS_RESUME})
        t[op] = ldOperation;
    t[KV8_DCMD_LD_PINNED_CACHE_CLEAR] = clearPinnedCache;
    t[KV8_DCMD_LD_BBMT_CLEAR] = clearBbmt;
    t[KV8_DCMD_LD_ERASE_INFO_GET] = ldEraseInfoGet;
    t[KV8_DCMD_LD_ERASE_START] = ldEraseStart;
    t[KV8_DCMD_LD_ERASE_ABORT] = ldEraseAbort;
    // Foreign configurations
    t[KV8_DCMD_FOREIGN_SCAN] = foreignScan;
    t[KV8_DCMD_FOREIGN_IMPORT] = foreignImport;
    t[KV8_DCMD_FOREIGN_CLEAR] = foreignClear;
}

}  // namespace vt8emu
