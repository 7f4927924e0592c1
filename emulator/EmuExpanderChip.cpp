// The chip behind an enclosure's SES device as its vendor buffers show it.
//
// `expander`.`chip`.`componentId` picks the family: a Tarvel chip has its
// device id word at 0x4340002C, the ECC sense word at 0x44200000 and its
// flash table in region 0xE0; a Ryx chip has its device id word at
// 0xC380002C, the phy register blocks (layout 1 for ids 0x238-0x23D), the
// phy status blocks, the route table registers and the boot-loader header
// with the flash table in flash memory at 0x10000000. Any other id answers
// zeros. What the chip holds is generated from the enclosure (phys from
// `expander`.`phys`, drives in its slots attached to the phy of the slot,
// routes from `expander`.`routes`); `regions`, `chipPages` and `memory`
// override what is generated, and `chip`.`refuseRegions` /
// `refuseMemory` name what answers with a check condition.
#include "emulator/EmuExpanderChip.h"
#include "emulator/EmuExpanders.h"

#include "storagelib/abi/ScsiDevice.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>

namespace vt8emu {

namespace {

// Values of the low five bits of CDB byte 1. The mode also decides where offset and length lie in
// the CDB: data mode has two 24-bit fields, vendor mode a 32-bit and a 16-bit one.
constexpr uint8_t kModeVendor = 0x01;
constexpr uint8_t kModeData = 0x02;
constexpr uint8_t kModeDescriptor = 0x03;
// These three buffer ids are no regions. runExpanderChip tests them in vendor mode before it looks
// up a region.
constexpr uint8_t kMemoryBuffer = 0xC2;
constexpr uint8_t kNetworkBuffer = 0xC5;
constexpr uint8_t kPageBuffer = 0xE6;
constexpr uint32_t kFlashBase = 0x10000000;
// Relative to kFlashBase. flashWord also reports it in word 20 of the flash header, so a reader
// can follow the pointer to the table.
constexpr uint32_t kFlashTableOffset = 0x1000;
// Routes are read indirectly: the host writes an index here and 0x24 to kRouteControl, then reads
// six words from kRouteWindow.
constexpr uint32_t kRouteIndex = 0xA0000008;
constexpr uint32_t kRouteControl = 0xA000000C;
constexpr uint32_t kRouteWindow = 0xA0000020;

enum class Family { Other, Tarvel, Ryx };

// The defaults describe an enabled phy with nothing attached. chipOf fills in drives first and
// explicit phy settings after them.
struct PhyModel {
    bool enabled = true;
    uint32_t errors[4] = {0, 0, 0, 0};
    uint8_t rate = 0;          // negotiated link rate code, 0 nothing attached
    bool edfb = false;
    // Reported through the masks of page 0xFF15, while edfb shows in two chip registers.
    bool errl = false;
    uint64_t attached = 0;
    uint8_t attachedType = 0;  // 1 end device, 2 expander
    uint8_t attachedPhy = 0;
    uint8_t protocols = 0;     // status word 1 bits 0-3 (SATA, SMP, STP, SSP targets)
    uint8_t route = 0;         // 0 direct, 1 subtractive, 2 table
};

// A view built anew for each request. The pointers borrow from the Device and its JSON, so it must
// not outlive them. phys holds exactly numPhys elements, which the indexing below relies on.
struct Chip {
    const Device* d = nullptr;
    const json* expander = nullptr;
    const json* chip = nullptr;
    std::string where;
    Family family = Family::Other;
    uint32_t componentId = 0;
    uint8_t revision = 0;
    bool ecc = false;
    bool layout1 = false;
    bool noNetwork = false;
    unsigned numPhys = 0;
    uint64_t sas = 0;
    std::vector<PhyModel> phys;
};

bool inList(uint32_t id, std::initializer_list<uint32_t> list)
{
    return std::find(list.begin(), list.end(), id) != list.end();
}

// False means the device has no described chip, and runExpanderChip then leaves the request
// unhandled. The order matters: family decides the default phy count, the count sizes phys, slots
// fill it, and explicit phy entries override the result.
bool chipOf(const Device& d, Chip& c)
{
    if (d.kind != DeviceKind::Enclosure || !d.j) return false;
    auto e = d.j->find("expander");
    if (e == d.j->end() || !e->is_object()) return false;
    auto ch = e->find("chip");
    if (ch == e->end() || !ch->is_object()) return false;
    c.d = &d;
    c.expander = &*e;
    c.chip = &*ch;
    c.where = d.where + ".expander";
    const std::string w = c.where + ".chip";
    c.componentId = static_cast<uint32_t>(getU64(*ch, "componentId", 0, w));
    c.revision = static_cast<uint8_t>(getU64(*ch, "revision", 0, w));
    c.ecc = getBool(*ch, "ecc", false, w);
    c.noNetwork = getBool(*ch, "noNetwork", false, w);
    if (inList(c.componentId, {0x240, 0x242, 0x244, 0x246}))
        c.family = Family::Tarvel;
    else if (inList(c.componentId, {0x230, 0x231, 0x232, 0x233, 0x235, 0x236, 0x238, 0x239, 0x23A, 0x23B, 0x23C,
                                    0x23D}))
        c.family = Family::Ryx;
    c.layout1 = c.family == Family::Ryx && c.componentId >= 0x238;
    c.sas = getU64(*e, "sasAddress", d.sasAddress, c.where);
    // Needs the family already set: 28 phys for Tarvel, 40 otherwise.
    c.numPhys = static_cast<unsigned>(getU64(*e, "numPhys", c.family == Family::Tarvel ? 28 : 40, c.where));
    c.phys.assign(c.numPhys, PhyModel());
    // Drives in the enclosure's slots sit on the phy of their slot.
    const json& ctrl = State::instance().controller(d.ctrl);
    uint64_t enclId = getU64(*d.j, "id", 0xFFFF, d.where);
    if (ctrl.contains("drives"))
        for (const json& drive : ctrl["drives"]) {
            // A drive without an enclosure number counts as 0xFFFF here.
            if (getU64(drive, "enclosure", 0xFFFF, d.where) != enclId) continue;
            uint64_t slot = getU64(drive, "slot", 0xFFFF, d.where);
            // A drive without a slot gets 0xFFFF and is dropped here, as is one in a slot beyond
            // the last phy.
            if (slot >= c.numPhys) continue;
            PhyModel& p = c.phys[slot];
            uint64_t id = getU64(drive, "id", 0, d.where);
            // Without a configured address one is built from both ids: enclosure 2, drive 5 gives
            // 0x5000C50000000205.
            p.attached = getU64(drive, "sasAddress", 0x5000C50000000000ULL | (enclId << 8) | id, d.where);
            p.attachedType = 1;
            // 0x05 sets the SATA and STP target bits, 0x08 the SSP target bit.
            p.protocols = getString(drive, "interface", "SAS", d.where) == "SATA" ? 0x05 : 0x08;
            p.rate = drive.contains("linkSpeed") ? sasRateCode(drive["linkSpeed"], d.where) : 11;
            // Code 0 would mean an empty phy, which contradicts the drive just attached, so 11
            // replaces it.
            if (p.rate == 0) p.rate = 11;
        }
    if (e->contains("phys"))
        for (size_t i = 0; i < (*e)["phys"].size(); ++i) {
            const json& x = (*e)["phys"][i];
            std::string pw = c.where + ".phys[" + std::to_string(i) + "]";
            // The position in the array is the default phy number: the third entry without a
            // number describes phy 2.
            uint64_t n = getU64(x, "phy", i, pw);
            if (n >= c.numPhys) continue;
            PhyModel& p = c.phys[n];
            if (x.contains("errors"))
                for (size_t k = 0; k < 4 && k < x["errors"].size(); ++k)
                    p.errors[k] = static_cast<uint32_t>(toU64(x["errors"][k], pw + ".errors"));
            if (x.contains("linkRate")) p.rate = sasRateCode(x["linkRate"], pw + ".linkRate");
            p.edfb = getBool(x, "edfb", p.edfb, pw);
            // Without a setting of its own, errl follows edfb on even phys only: with edfb set,
            // phy 4 gets errl and phy 5 does not.
            p.errl = getBool(x, "errl", p.edfb && n % 2 == 0, pw);
            p.enabled = getBool(x, "enabled", true, pw);
            // An explicit address replaces the drive found in the slot, including type, protocols
            // and routing. Without it the drive stays attached and just the members given above
            // change.
            if (x.contains("attachedSasAddress")) {
                p.attached = getU64(x, "attachedSasAddress", 0, pw);
                p.attachedType = getString(x, "attachedType", "expander", pw) == "expander" ? 2 : 1;
                p.attachedPhy = static_cast<uint8_t>(getU64(x, "attachedPhy", 0, pw));
                // An expander answers as an SMP target, an end device as an SSP target.
                p.protocols = p.attachedType == 2 ? 0x02 : 0x08;
                // Unless configured, an expander is reached by table routing and an end device
                // directly.
                p.route = static_cast<uint8_t>(getU64(x, "routing", p.attachedType == 2 ? 2 : 0, pw));
                if (p.rate == 0) p.rate = 11;
            }
        }
    return true;
}

// Volatile chip registers written through buffer 0xC2, per enclosure.
std::map<std::tuple<size_t, uint16_t, uint32_t>, uint32_t>& registers()
{
    // Lives for the whole process, because each request builds a new Chip. The controller and
    // device id in the key keep equal addresses on different enclosures apart.
    static std::map<std::tuple<size_t, uint16_t, uint32_t>, uint32_t> r;
    return r;
}

uint32_t reg(const Chip& c, uint32_t address)
{
    auto it = registers().find({c.d->ctrl, c.d->id, address});
    // A register nobody has written reads as 0, so the route window stays shut until the host sets
    // its control word.
    return it == registers().end() ? 0 : it->second;
}

// ---- flash ----

struct FlashEntry {
    uint8_t id;
    uint8_t flags;
    uint32_t size;
    uint32_t offset;
    bool erased;
};

const std::vector<FlashEntry>& flashEntries()
{
    // Offsets count from the start of flash, and the ranges do not overlap. Ids jump from 7 to 10,
    // so look entries up by id and not by position. The header and table that flashWord serves lie
    // inside the range of entry 0.
    static const std::vector<FlashEntry> e = {
        {0, 0x00, 0x00010000, 0x00000000, false}, {1, 0x00, 0x00100000, 0x00020000, false},
        {2, 0x00, 0x00100000, 0x00120000, false}, {3, 0x00, 0x00010000, 0x00220000, false},
        {4, 0x00, 0x00010000, 0x00230000, false}, {5, 0x00, 0x00010000, 0x00240000, true},
        {6, 0x03, 0x00020000, 0x00250000, false}, {7, 0x03, 0x00020000, 0x00270000, true},
        {10, 0x05, 0x00040000, 0x00290000, true},
    };
    return e;
}

Bytes flashTable()
{
    // A 4-byte header and 12 bytes per entry: nine entries make 112 bytes.
    Bytes t(4 + 12 * flashEntries().size(), 0);
    t[0] = 0x02;   // version 2
    t[2] = static_cast<uint8_t>(flashEntries().size());
    for (size_t i = 0; i < flashEntries().size(); ++i) {
        const FlashEntry& f = flashEntries()[i];
        // Bytes 2 and 3 of an entry stay zero; size and offset follow at 4 and 8.
        uint8_t* p = t.data() + 4 + 12 * i;
        p[0] = f.id;
        p[1] = f.flags;
        put32(p + 4, f.size);
        put32(p + 8, f.offset);
    }
    return t;
}

// ---- configuration pages ----

void putText(Bytes& b, size_t at, size_t width, const std::string& text)
{
    // Grows the buffer but never shrinks it, so a field may be placed beyond the current end and
    // the gap reads as zero.
    if (b.size() < at + width) b.resize(at + width, 0);
    putAscii(b.data() + at, width, text);
}

// The data of a page (what follows its 4-byte header), by page id.
bool pageData(const Chip& c, uint16_t id, Bytes& data)
{
    const json& ch = *c.chip;
    const std::string w = c.where + ".chip";
    // An unknown id therefore leaves data empty as well as returning false.
    data.clear();
    switch (id) {
    case 0xFF01:   // report manufacturer: vendor, product, revision
        putText(data, 0, 8, c.d->vendor);
        putText(data, 8, 16, c.d->product);
        putText(data, 24, 4, c.d->revision);
        // The three texts end at byte 28; four zero bytes complete the page.
        data.resize(32, 0);
        return true;
    case 0xFF0F: {   // manufacturing image version
        data.assign(60, 0);
        uint32_t fw = static_cast<uint32_t>(getU64(ch, "firmwareVersion", 0x0401000C, w));
        for (int i = 0; i < 4; ++i) {
            // High byte first: 0x0401000C is stored as 04 01 00 0C. The four bytes after it are
            // fixed at 2, 0, 0, 7.
            data[4 + i] = static_cast<uint8_t>(fw >> (24 - 8 * i));
            data[8 + i] = static_cast<uint8_t>(i == 3 ? 7 : (i == 0 ? 2 : 0));
        }
        put32(data.data() + 12, 0x06CA5317);   // 2023-03-05 05:27
        putText(data, 16, 20, getString(ch, "productName", c.d->product, w));
        std::string platform = "  " + getString(ch, "platformName", "NODE-A", w);
        // At most 23 of the last 24 bytes are used, so a zero byte always ends the text. The two
        // leading spaces count towards the 23.
        std::memcpy(data.data() + 36, platform.data(), std::min<size_t>(platform.size(), 23));
        return true;
    }
    case 0xFE02:   // platform serial
        data.assign(4, 0);
        // The chip's own serial is preferred, then the enclosure's, then a fixed text.
        putText(data, 4, 16, getString(ch, "platformSerial", c.d->serial.empty() ? "PSN0001" : c.d->serial, w));
        return true;
    case 0xFE05: {   // MAC address
        uint64_t mac = getU64(ch, "mac", 0x00A0B8123456ULL, w);
        data.assign(8, 0);
        // High byte first; the last two of the eight bytes stay zero.
        for (int i = 0; i < 6; ++i) data[i] = static_cast<uint8_t>(mac >> (40 - 8 * i));
        return true;
    }
    case 0xFF27: {   // TCP/IP: address, mode at page byte 28
        data.assign(28, 0);
        uint32_t ip = static_cast<uint32_t>(getU64(ch, "ipAddress", 0xC0A8010A, w));
        for (int i = 0; i < 4; ++i) data[i] = static_cast<uint8_t>(ip >> (24 - 8 * i));
        // Data byte 24 becomes page byte 28 once the 4-byte page header is in front.
        data[24] = static_cast<uint8_t>(getU64(ch, "ipMode", 0, w));
        return true;
    }
    case 0xFF15: {   // EDFB: error-log masks in the last four words
        data.assign(28, 0);
        uint32_t low = 0, high = 0;
        // Phy 33 sets bit 1 of the high word. Phys from 64 on have no bit in either mask.
        for (unsigned p = 0; p < c.numPhys && p < 64; ++p)
            if (c.phys[p].errl) (p < 32 ? low : high) |= 1u << (p % 32);
        put32(data.data() + 12, low);    // page words n-4, n-3 (layout 1)
        put32(data.data() + 16, high);
        put32(data.data() + 20, low);    // page words n-2, n-1 (layout 0)
        put32(data.data() + 24, high);
        return true;
    }
    case 0xFF40:   // a vendor page without a name
        data = {0xDE, 0xAD, 0x01, 0x02, 0x03, 0x04};
        return true;
    default: return false;
    }
}

// The pages configRegion includes, in this order. A page added to pageData alone can be read
// through buffer 0xE6 but does not show up in the configuration region.
const uint16_t kRegionPages[] = {0xFF01, 0xFF0F, 0xFE02, 0xFE05, 0xFF27, 0xFF15, 0xFF40};

// Has three outcomes: false means nothing is configured and the caller generates the content; true
// with missing set means the item is declared absent; true otherwise means out holds the
// configured bytes.
bool overrideOf(const json* obj, const char* member, const std::string& key, const std::string& w, Bytes& out,
                bool& missing)
{
    missing = false;
    auto o = obj->find(member);
    if (o == obj->end() || !o->is_object()) return false;
    for (auto it = o->begin(); it != o->end(); ++it) {
        // Compared as numbers, so 0xe0 and 0xE0 name the same item.
        if (toU64(json(it.key()), w) != toU64(json(key), w)) continue;
        if (it->is_null())
            missing = true;
        else
            out = fromHex(it->get<std::string>(), w + "." + member + "." + it.key());
        return true;
    }
    return false;
}

std::string hexKey(uint32_t v)
{
    char t[16];
    // Room for the longest result, 0xFFFFFFFF and its zero byte, is 11 characters.
    std::snprintf(t, sizeof t, "0x%X", v);
    return t;
}

// A chip page as buffer 0xE6 answers it: length and id, then the data.
bool chipPage(const Chip& c, uint16_t id, Bytes& page)
{
    bool missing = false;
    // An override is answered as it stands, so it must include the 4-byte page header itself.
    if (overrideOf(c.expander, "chipPages", hexKey(id), c.where, page, missing)) return !missing;
    Bytes data;
    if (!pageData(c, id, data)) return false;
    page.assign(4, 0);
    page.insert(page.end(), data.begin(), data.end());
    // The length counts the header and goes low byte first: page 0xFF01 with 32 data bytes starts
    // 24 00 01 FF.
    page[0] = static_cast<uint8_t>(page.size());
    page[1] = static_cast<uint8_t>(page.size() >> 8);
    page[2] = static_cast<uint8_t>(id);
    page[3] = static_cast<uint8_t>(id >> 8);
    return true;
}

// A configuration region: its 8-byte header, then the pages.
Bytes configRegion(const Chip& c)
{
    // Reserved now and filled last, because the total length is known only after the pages are in.
    Bytes r(8, 0);
    for (uint16_t id : kRegionPages) {
        Bytes data;
        if (!pageData(c, id, data)) continue;
        // Covers the length field, the id and the data, but not the four bytes in front of them:
        // page 0xFF01 gives 36 and takes up 40 bytes.
        uint16_t l = static_cast<uint16_t>(4 + data.size());
        uint8_t head[8] = {1, 0, 0, 0, static_cast<uint8_t>(l), static_cast<uint8_t>(l >> 8), static_cast<uint8_t>(id),
                           static_cast<uint8_t>(id >> 8)};
        r.insert(r.end(), head, head + 8);
        r.insert(r.end(), data.begin(), data.end());
    }
    while (r.size() % 4) r.push_back(0);
    r[0] = 1;      // valid
    r[1] = 1;      // version
    r[2] = 3;      // manufacturing
    // Pages start right behind the 8-byte header.
    r[3] = 8;      // first page
    // Total length with header and padding, low byte first. The seven pages end at byte 246,
    // padding makes it 248, so these bytes are F8 00.
    r[6] = static_cast<uint8_t>(r.size());
    r[7] = static_cast<uint8_t>(r.size() >> 8);
    return r;
}

// Builds the 84-byte header that the firmware and configuration images share; next tells where the
// following image lies, and 0 is passed when none follows.
Bytes imageHeader(uint8_t type, uint32_t version, uint32_t next)
{
    Bytes h(84, 0);
    h[3] = 0xEA;
    h[5] = type;
    put32(h.data() + 36, version);
    put32(h.data() + 76, next);
    return h;
}

// ---- regions ----

bool halvedId(uint8_t id) { return inList(id, {0xE0, 0xE1, 0xE2, 0x80, 0x81, 0x82, 0x00}); }

Bytes traceRegion()
{
    // One subsystem (id 1) of format strings, then entries.
    const char* strings[] = {"TSTAMP", "Expander firmware started, version %d.%d\n", "Phy %d link up, rate 0x%x\n",
                             "Drive %s in slot %d\n", "Boot complete\n", "Temperature %d C on sensor %d of %d\n"};
    // Two zero bytes precede the zero-terminated strings, and the whole is padded to a multiple of
    // four before its size is recorded.
    Bytes data = {0, 0};
    for (const char* s : strings) data.insert(data.end(), s, s + std::strlen(s) + 1);
    while (data.size() % 4) data.push_back(0);
    Bytes block(16, 0);
    block[0] = 1;
    // Six strings. Entries refer to them by number counted from 1, so statement 3 is the phy link
    // message.
    block[2] = static_cast<uint8_t>(sizeof strings / sizeof *strings);
    put32(block.data() + 4, static_cast<uint32_t>(data.size()));
    block.insert(block.end(), data.begin(), data.end());
    Bytes t(16, 0);
    put32(t.data(), 1);
    // The block size includes the block's own 16-byte header; the entries start directly after the
    // block.
    put32(t.data() + 12, static_cast<uint32_t>(block.size()));
    t.insert(t.end(), block.begin(), block.end());
    auto entry = [&](uint16_t statement, std::vector<uint32_t> args) {
        uint8_t w[4];
        // One word holds the statement in bits 0-15, subsystem 1 from bit 16 and the argument
        // count in the top byte: statement 3 with two arguments is 0x02010003. The arguments
        // follow as one word each.
        put32(w, statement | (1u << 16) | (static_cast<uint32_t>(args.size()) << 24));
        t.insert(t.end(), w, w + 4);
        for (uint32_t a : args) {
            put32(w, a);
            t.insert(t.end(), w, w + 4);
        }
    };
    entry(1, {0, 3723004});
    entry(2, {4, 1});
    entry(1, {1, 45296789});
    entry(3, {3, 0xB});
    entry(4, {0x2000, 5});
    entry(5, {});
    entry(6, {35, 1, 2});
    return t;
}

// Builds the content of a region. Configured content wins over the generated one, and false means
// that this chip has no such region, which the caller turns into a refusal.
bool regionOf(const Chip& c, uint8_t id, Bytes& out)
{
    bool missing = false;
    if (overrideOf(c.expander, "regions", hexKey(id), c.where, out, missing)) return !missing;
    const std::string w = c.where + ".chip";
    uint32_t version = static_cast<uint32_t>(getU64(*c.chip, "firmwareVersion", 0x0401000C, w));
    switch (id) {
    case 0xE7: out = traceRegion(); return true;
    case 0xEA: {
        std::string log = getString(*c.chip, "healthLog",
                                    "Health log\nBoot 1: power on reset\nBoot 2: firmware update\n", w);
        out.assign(log.begin(), log.end());
        return true;
    }
    case 0xE3: out = configRegion(c); return true;
    case 0xE1: {   // firmware image header, then the configuration kept behind it
        // 0x2C counts from the end of the 84-byte header: 84 + 44 = 0x80, which is where the
        // configuration is placed.
        out = imageHeader(0, version, 0x2C);
        out.resize(0x80, 0);
        Bytes r = configRegion(c);
        out.insert(out.end(), r.begin(), r.end());
        return true;
    }
    case 0x00: {   // firmware image, then the concatenated configuration image
        out = imageHeader(0, version, 0x200);
        // Padding to 0x200 puts the second image exactly where the first header's next value
        // points.
        out.resize(0x200, 0);
        Bytes config = imageHeader(1, version, 0);
        Bytes r = configRegion(c);
        // The configuration header records the size of its content at 56 and where that content
        // begins, right behind the 84 bytes, at 60.
        put32(config.data() + 56, static_cast<uint32_t>(r.size()));
        put32(config.data() + 60, 84);
        config.insert(config.end(), r.begin(), r.end());
        out.insert(out.end(), config.begin(), config.end());
        return true;
    }
    case 0xE2: out = imageHeader(0, version, 0); out.resize(0x100, 0); return true;
    case 0xE0:
        // Other families have no such region; a Ryx chip shows the same table through flash
        // memory.
        if (c.family != Family::Tarvel) return false;
        out.assign(0x400, 0);
        // Points at the table, at the same header offset (word 20) that flashWord uses. The
        // 112-byte table fits easily in the 0x400 bytes.
        put32(out.data() + 80, 0x100);
        {
            Bytes t = flashTable();
            std::copy(t.begin(), t.end(), out.begin() + 0x100);
        }
        return true;
    default: break;
    }
    // The id minus 0x80 is the flash entry id, so 0x8A is entry 10. 0x88 and 0x89 fall in the gap
    // of the table and end as missing regions.
    if (id >= 0x80 && id <= 0x8A) {   // region tests of the Tarvel flash table entries
        if (id == 0x80) {
            out = imageHeader(0, version, 0);
            out.resize(0x100, 0);
            return true;
        }
        for (const FlashEntry& f : flashEntries())
            if (f.id == id - 0x80) {
                // A fixed 256 bytes whatever the entry's size, enough to tell erased flash (0xFF)
                // from written flash.
                out.assign(0x100, f.erased ? 0xFF : 0x5A);
                return true;
            }
    }
    return false;
}

bool refused(const Chip& c, const char* member, uint32_t value)
{
    auto it = c.chip->find(member);
    if (it == c.chip->end() || !it->is_array()) return false;
    // Values must match exactly, so a refused stretch of memory needs each of its addresses
    // listed. Without a list nothing is refused.
    for (const json& x : *it)
        if (toU64(x, c.where + ".chip." + member) == value) return true;
    return false;
}

// ---- memory ----

uint32_t flashWord(uint32_t a)
{
    // Header and table are tested before the entries, because entry 0 covers the same offsets and
    // would hide them. What nothing covers reads as erased flash.
    uint32_t off = a - kFlashBase;
    if (off < 84) {
        static const uint32_t header[] = {0x0000A5A5, 0xC0EABAA0, 0xC0BAEAA0, 0xC0BAA0EA};
        if (off / 4 < 4) return header[off / 4];
        if (off / 4 == 20) return kFlashTableOffset;
        return 0;
    }
    Bytes t = flashTable();
    // The bound runs 4 bytes past the table, so the word after it reads as zero instead of entry
    // content; bytes beyond the end stay zero.
    if (off >= kFlashTableOffset && off < kFlashTableOffset + t.size() + 4) {
        uint8_t w[4] = {0, 0, 0, 0};
        for (int i = 0; i < 4; ++i)
            if (off - kFlashTableOffset + i < t.size()) w[i] = t[off - kFlashTableOffset + i];
        return get32(w);
    }
    // The generated word shows where it came from: entry 6 at offset 0x250010 reads 0x3C060010.
    for (const FlashEntry& f : flashEntries())
        if (off >= f.offset && off < f.offset + f.size) return f.erased ? 0xFFFFFFFF : (0x3C000000u | f.id << 16 | (off & 0xFFFF));
    return 0xFFFFFFFF;
}

// The layout-1 group and lane of a phy (rows 0-51).
bool layout1Of(unsigned phy, unsigned& group, unsigned& lane)
{
    // Each row maps a run of phys to consecutive lanes of one group: phy 2 is group 3, lane 6.
    // Group 3 is shared by phys 0-3 and 28-31.
    struct Row { unsigned first, last, group, lane0; };
    static const Row rows[] = {{0, 3, 3, 4},   {4, 11, 0, 0},  {12, 19, 1, 0}, {20, 27, 2, 0},
                               {28, 31, 3, 0}, {32, 39, 4, 0}, {40, 47, 5, 0}, {48, 51, 0, 0}};
    for (const Row& r : rows)
        if (phy >= r.first && phy <= r.last) {
            group = r.group;
            lane = r.lane0 + phy - r.first;
            return true;
        }
    return false;
}

uint32_t phyStatusWord(const Chip& c, unsigned p, unsigned k)
{
    // p must be below numPhys, which ryxWord ensures before calling.
    const PhyModel& m = c.phys[p];
    bool att = m.attachedType != 0;
    switch (k) {
    case 0: return p << 16;
    case 1: {
        uint32_t w = m.protocols;
        // Repeats the target bit eight positions higher: 0x0200 for an expander, 0x0800 for an end
        // device.
        if (att) w |= 0x0E00 & (m.attachedType == 2 ? 0x0200 : 0x0800);   // initiator side of the link
        // A SAS drive at rate code 11 gives 0x100B0808 in total.
        w |= static_cast<uint32_t>(m.rate & 0x0F) << 16;
        w |= static_cast<uint32_t>(m.attachedType & 7) << 28;
        return w;
    }
    // High word first, unlike the route window, which puts the low word first.
    case 2: return static_cast<uint32_t>(c.sas >> 32);
    case 3: return static_cast<uint32_t>(c.sas);
    case 4: return att ? static_cast<uint32_t>(m.attached >> 32) : 0;
    case 5: return att ? static_cast<uint32_t>(m.attached) : 0;
    case 6: return static_cast<uint32_t>(m.attachedPhy) << 24;
    case 8: return (8u << 24) | (11u << 16);
    case 9: return static_cast<uint32_t>(m.route) << 24;
    default: return 0;
    }
}

// Serves both block layouts, which hold the same values at different offsets. The third error
// counter is at 0x38 in layout 0, where counters are adjacent, and at 0xE0 in layout 1, where they
// are 0x10 apart.
uint32_t phyBlockWord(const Chip& c, unsigned p, uint32_t off, bool layout1Block)
{
    const PhyModel& m = c.phys[p];
    if (off == 0x08 && !layout1Block) return 0x003F0000;   // all three rates enabled
    uint32_t enableAt = layout1Block ? 0x60 : 0x18;
    if (off == enableAt) return m.enabled ? 1 : 3;
    uint32_t counters = layout1Block ? 0xC0 : 0x30;
    if (layout1Block && off >= 0xC0 && off <= 0xF0 && off % 0x10 == 0) return m.errors[(off - 0xC0) / 0x10];
    if (!layout1Block && off >= counters && off < counters + 16) return m.errors[(off - counters) / 4];
    return 0;
}

// A chain of address tests in which the first match answers and anything unmatched reads 0. Exact
// registers come before ranges because ranges can cover them: with enough phys, the status block
// of phy 56 starts at 0xC3800000.
uint32_t ryxWord(const Chip& c, uint32_t a)
{
    // Id 0x233, revision 2 and no network read 0x02330240.
    if (a == 0xC380002C) return c.componentId << 16 | static_cast<uint32_t>(c.revision) << 8 | (c.noNetwork ? 0x40 : 0);
    if (a == 0xC3800054 || a == 0xC3800058) {
        uint32_t mask = 0;
        // The first register covers phys 0-31, the second 32-63: phy 35 is bit 3 of the second.
        unsigned first = a == 0xC3800054 ? 0 : 32;
        for (unsigned p = first; p < first + 32 && p < c.numPhys; ++p)
            if (c.phys[p].edfb) mask |= 1u << (p - first);
        return mask;
    }
    if (a == kRouteIndex || a == kRouteControl) return reg(c, a);
    if (a >= kRouteWindow && a < kRouteWindow + 24) {
        uint32_t index = reg(c, kRouteIndex);
        auto routes = c.expander->find("routes");
        // Any other control value, or an index past the last route, reads as zeros; that is how a
        // reader meets the end of the table.
        if (reg(c, kRouteControl) != 0x24 || routes == c.expander->end() || index >= routes->size()) return 0;
        const json& r = (*routes)[index];
        std::string w = c.where + ".routes[" + std::to_string(index) + "]";
        uint64_t sas = getU64(r, "sasAddress", 0, w);
        uint32_t map[2] = {0, 0};
        if (r.contains("phys"))
            for (const json& x : r["phys"]) {
                unsigned p = static_cast<unsigned>(toU64(x, w + ".phys"));
                // Phys below 32 use the first map word. From 32 on, the chip's last three phys
                // take bits 18, 17 and 16 of the second word (37, 38 and 39 on a 40-phy chip), and
                // the rest use their number less 32, so phy 34 is bit 2.
                if (p < 32) map[0] |= 1u << p;
                else if (c.numPhys >= 3 && p >= c.numPhys - 3 && p < c.numPhys) map[1] |= 1u << (18 - (p - (c.numPhys - 3)));
                else if (p < 48) map[1] |= 1u << (p - 32);
            }
        uint32_t window[6] = {static_cast<uint32_t>(sas), static_cast<uint32_t>(sas >> 32), 0x00010000, 0, map[0],
                              map[1]};
        return window[(a - kRouteWindow) / 4];
    }
    if (a >= kFlashBase && a < kFlashBase + 0x01000000) return flashWord(a);
    // The last three phys have no status block in this range: 40 phys give 37 blocks, ending below
    // 0xC2500000. This bound also keeps p inside phys.
    unsigned tails = c.numPhys >= 3 ? c.numPhys - 3 : c.numPhys;
    if (a >= 0xC0000000 && a < 0xC0000000 + tails * 0x100000u) {
        unsigned p = (a - 0xC0000000) >> 20;
        uint32_t off = a & 0xFFFFF;
        // Thirteen words; those phyStatusWord does not define read 0.
        if (off >= 0x40 && off < 0x74) return phyStatusWord(c, p, (off - 0x40) / 4);
        if (off == 0x154) return c.phys[p].attachedType ? (1u << 24) | (p < 8 ? 1 : 2) : 0;
        if (off == 0x1E0) return (p & 0x1FF) | (1u << 12) | (0x10u << 24);
        return 0;
    }
    if (a >= 0xB0000000 && a < 0xB0300000 && (a & 0xFFFFF) == 0x60) return (9u << 28) | (11u << 16);
    for (unsigned p = 0; p < c.numPhys; ++p) {
        // Four phys share each 0x10000 step, 0x400 apart: phy 6 is at 0x50018800.
        uint32_t b0 = 0x50008000 + (p / 4) * 0x10000 + (p % 4) * 0x400;
        // A layout 1 chip answers only offset 0x08 at the old address; everything else moved to
        // the block computed below, which in turn leaves out 0x08.
        if (a >= b0 && a < b0 + 0x100 && (!c.layout1 || a - b0 == 0x08)) return phyBlockWord(c, p, a - b0, false);
        unsigned group, lane;
        if (c.layout1 && layout1Of(p, group, lane)) {
            // Phy 2, group 3 and lane 6, is at 0x50398000.
            uint32_t b1 = 0x50080000 + group * 0x100000 + lane * 0x4000;
            if (a >= b1 && a < b1 + 0x100 && a - b1 != 0x08) return phyBlockWord(c, p, a - b1, true);
        }
    }
    return 0;
}

uint32_t chipWord(const Chip& c, uint32_t a)
{
    auto it = registers().find({c.d->ctrl, c.d->id, a});
    // A written value hides the generated one. The two route registers are passed over here, so
    // that only a Ryx chip reads them back, through ryxWord.
    if (it != registers().end() && a != kRouteIndex && a != kRouteControl) return it->second;
    if (c.family == Family::Tarvel) {
        if (a == 0x4340002C) return c.componentId << 16 | static_cast<uint32_t>(c.revision) << 8;
        if (a == 0x44200000) return c.ecc ? 0x10 : 0;
        return 0;
    }
    if (c.family == Family::Ryx) return ryxWord(c, a);
    // An unknown family shows its id word at both known addresses, so a reader trying either one
    // finds the id; all else reads 0.
    if (a == 0x4340002C || a == 0xC380002C) return c.componentId << 16 | static_cast<uint32_t>(c.revision) << 8;
    return 0;
}

// Generates the range word by word, then lays the configured bytes over it. Configured memory
// therefore wins even over registers the host has written.
Bytes readMemory(const Chip& c, uint32_t address, uint32_t length)
{
    Bytes out(length, 0);
    for (uint32_t i = 0; i < length; i += 4) {
        uint8_t w[4];
        put32(w, chipWord(c, address + i));
        // The last piece may be shorter than a word: length 6 copies 4 bytes, then 2.
        std::memcpy(out.data() + i, w, std::min<uint32_t>(4, length - i));
    }
    auto m = c.expander->find("memory");
    if (m != c.expander->end() && m->is_object())
        for (auto it = m->begin(); it != m->end(); ++it) {
            uint64_t at = toU64(json(it.key()), c.where + ".memory");
            Bytes b = fromHex(it->get<std::string>(), c.where + ".memory." + it.key());
            // Only the overlap is copied: 8 bytes configured at 0x100C put four bytes at the end
            // of a 16-byte read from 0x1000. The sums are 64-bit, so a range near the top of the
            // address space does not wrap.
            for (size_t k = 0; k < b.size(); ++k)
                if (at + k >= address && at + k < uint64_t(address) + length) out[at + k - address] = b[k];
        }
    return out;
}

// Completes the request with a check condition, so callers return true afterwards.
void refuse(ScsiIo& io) { checkCondition(io, SCSI_SENSE_ILLEGAL_REQUEST, SCSI_ASC_INVALID_FIELD_IN_CDB, 0); }

uint32_t be24(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2]; }

}  // namespace

// True means the request was answered, a refusal included; false means it is not for this chip,
// and the caller may try something else.
bool runExpanderChip(const Device& d, ScsiIo& io)
{
    uint8_t op = io.cdb[0];
    // CDB bytes up to 8 are read below, which the length test covers.
    if ((op != SCSI_OP_READ_BUFFER && op != SCSI_OP_WRITE_BUFFER) || io.cdbLength < 10) return false;
    uint8_t mode = io.cdb[1] & 0x1F;
    uint8_t id = io.cdb[2];
    // Must come before the region lookup, which would refuse this id in vendor mode as an unknown
    // region.
    if (mode == kModeVendor && id == 0xC4) return false;   // the text command interface
    Chip c;
    if (!chipOf(d, c)) return false;
    if (op == SCSI_OP_WRITE_BUFFER) {
        // The memory buffer is the only one that accepts writes here.
        if (mode != kModeVendor || id != kMemoryBuffer) return false;
        uint32_t address = scsiBe32(io.cdb + 3);
        uint32_t length = scsiBe16(io.cdb + 7);
        // Registers are kept as whole words, so the length must be a nonzero multiple of four that
        // the data really covers.
        if (length == 0 || length % 4 || !io.out || io.outLength < length || refused(c, "refuseMemory", address)) {
            refuse(io);
            return true;
        }
        for (uint32_t i = 0; i < length; i += 4)
            registers()[{d.ctrl, d.id, address + i}] = get32(io.out + i);
        return true;
    }
    if (mode == kModeVendor && id == kMemoryBuffer) {
        uint32_t address = scsiBe32(io.cdb + 3);
        uint32_t length = scsiBe16(io.cdb + 7);
        // One refused word refuses the whole read, so no partial data is returned.
        for (uint32_t i = 0; i < length; i += 4)
            if (refused(c, "refuseMemory", address + i)) {
                refuse(io);
                return true;
            }
        answer(io, readMemory(c, address, length), length);
        return true;
    }
    if (mode == kModeVendor && id == kPageBuffer) {
        // This buffer has its own CDB layout: page id in bytes 3-4, length in bytes 5-6.
        uint16_t page = static_cast<uint16_t>(io.cdb[3] << 8 | io.cdb[4]);
        uint32_t length = scsiBe16(io.cdb + 5);
        Bytes bytes;
        if (!chipPage(c, page, bytes)) {
            refuse(io);
            return true;
        }
        answer(io, bytes, length);
        return true;
    }
    if (mode == kModeVendor && id == kNetworkBuffer) {
        Bytes b(56, 0);
        // The address in use now, configured apart from the stored ipAddress that page 0xFF27
        // shows.
        uint32_t ip = static_cast<uint32_t>(getU64(*c.chip, "currentIpAddress", 0x0A00002A, c.where + ".chip"));
        for (int i = 0; i < 4; ++i) b[8 + i] = static_cast<uint8_t>(ip >> (24 - 8 * i));
        answer(io, b, be24(io.cdb + 6));
        return true;
    }
    Bytes region;
    if (refused(c, "refuseRegions", id) || !regionOf(c, id, region)) {
        // A region listed as refused and one that does not exist look the same to the host. Other
        // modes are passed back unanswered.
        if (mode == kModeVendor || mode == kModeData || mode == kModeDescriptor) {
            refuse(io);
            return true;
        }
        return false;
    }
    if (mode == kModeDescriptor) {
        uint32_t size = static_cast<uint32_t>(region.size());
        // On an ECC chip region 0xE0 of 0x400 bytes is reported as 0x800, while reads stay bounded
        // by the 0x400 bytes of content.
        if (c.family == Family::Tarvel && c.ecc && halvedId(id)) size *= 2;   // the physical size, ECC included
        // A size planted apart from the content, as a chip whose region
        // directory disagrees with what it holds reports it.
        auto claimed = c.expander->find("regionSizes");
        if (claimed != c.expander->end() && claimed->is_object())
            for (auto it = claimed->begin(); it != claimed->end(); ++it)
                if (toU64(json(it.key()), c.where) == id) size = static_cast<uint32_t>(toU64(*it, c.where));
        Bytes b = {static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 8),
                   static_cast<uint8_t>(size)};
        answer(io, b, be24(io.cdb + 6));
        return true;
    }
    uint32_t offset, length;
    if (mode == kModeData) {
        offset = be24(io.cdb + 3);
        length = be24(io.cdb + 6);
    } else if (mode == kModeVendor) {   // the first bytes of a region, in the memory layout
        offset = scsiBe32(io.cdb + 3);
        length = scsiBe16(io.cdb + 7);
    } else {
        return false;
    }
    // A read past the end is refused, not shortened. The sum is 64-bit, so an offset near
    // 0xFFFFFFFF cannot wrap round to a small value and pass.
    if (uint64_t(offset) + length > region.size()) {
        refuse(io);
        return true;
    }
    answer(io, Bytes(region.begin() + offset, region.begin() + offset + length), length);
    return true;
}

// Checks the shape and ranges of the description and reports the first problem found through
// fatal. The request path above narrows and indexes these values without testing them again, so a
// new member needs its check here too.
void checkExpanderChip(const json& enclosure, const std::string& where)
{
    if (!enclosure.is_object()) return;
    auto e = enclosure.find("expander");
    if (e == enclosure.end()) return;
    const std::string w = where + ".expander";
    if (!e->is_object()) fatal(w + " must be an object");
    if (getU64(*e, "numPhys", 0, w) > 255) fatal(w + ".numPhys must be below 256");
    auto chip = e->find("chip");
    if (chip != e->end()) {
        const std::string cw = w + ".chip";
        if (!chip->is_object()) fatal(cw + " must be an object");
        // The id is shifted into the upper half of a register word and the revision into one byte
        // below it; larger values would not fit.
        if (getU64(*chip, "componentId", 0, cw) > 0xFFFF) fatal(cw + ".componentId must be 16-bit");
        if (getU64(*chip, "revision", 0, cw) > 0xFF) fatal(cw + ".revision must be 8-bit");
        for (const char* list : {"refuseRegions", "refuseMemory"}) {
            auto it = chip->find(list);
            if (it == chip->end()) continue;
            if (!it->is_array()) fatal(cw + "." + list + " must be an array");
            // Called just to have the value parsed; the result is dropped.
            for (const json& x : *it) toU64(x, cw + "." + list);
        }
    }
    auto sizes = e->find("regionSizes");
    if (sizes != e->end()) {
        if (!sizes->is_object()) fatal(w + ".regionSizes must be an object");
        for (auto it = sizes->begin(); it != sizes->end(); ++it) {
            const std::string mw = w + ".regionSizes." + it.key();
            // Keys are parsed as numbers too, since runExpanderChip compares them with the
            // one-byte buffer id.
            if (toU64(json(it.key()), mw) > 0xFF) fatal(mw + ": a region id is 0 to 0xFF");
            if (toU64(*it, mw) > 0xFFFFFFFF) fatal(mw + " must be a 32-bit size");
        }
    }
    for (const char* member : {"regions", "chipPages", "memory"}) {
        auto o = e->find(member);
        if (o == e->end()) continue;
        if (!o->is_object()) fatal(w + "." + member + " must be an object");
        for (auto it = o->begin(); it != o->end(); ++it) {
            std::string mw = w + "." + member + "." + it.key();
            toU64(json(it.key()), mw);
            // A region or page given as null is one the chip does not have.
            if (it->is_null() && std::string(member) != "memory") continue;
            if (!it->is_string()) fatal(mw + " must be a hexadecimal text");
            fromHex(it->get<std::string>(), mw);
        }
    }
}

}  // namespace vt8emu
