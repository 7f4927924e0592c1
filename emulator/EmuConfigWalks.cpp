/*
 * Answers one configuration page read by finding the element its page address names and making
 * that element's page. buildWalkPage turns the address into an Ask and gathers candidates as
 * Elements, from the planted entries of the same type and number or, when there are none, from the
 * controller's description through builtPage. pick puts the candidates in order and chooses one.
 * No position is kept between calls: the host hands back the last key in the next address, and a
 * false return is both "no such page" and the end of a walk.
 */
#include "emulator/EmuConfigWalks.h"

#include "emulator/EmuDevices.h"
#include "emulator/EmuPhys.h"
#include "emulator/EmuState.h"
#include "storagelib/abi/Mpi3.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace vt8emu {

namespace {

using namespace mpi3walk;

// Byte places of the built pages besides the walk's own (mpi3walk).
constexpr size_t kExpanderSasAddress = 16;   // SAS Expander Page 0, 64 bits
// Sizes and byte places count from the start of the page, header included: the header takes the
// first 8 bytes, so place 8 is the first byte of the body.
constexpr size_t kExpanderPage0Size = 64;
constexpr size_t kExpanderPhyIdentifier = 9; // SAS Expander Page 1
constexpr size_t kExpanderPage1Size = 40;
constexpr size_t kExpanderPage2Phys = 8;     // SAS Expander Page 2
constexpr size_t kPortPhys = 9;              // SAS Port Page 0: PHY count, then the attached SAS address
constexpr size_t kPortSasAddress = 16;
constexpr size_t kPortPage0Size = 24;
constexpr size_t kEnclosureLogicalId = 8;    // Enclosure Page 0
constexpr size_t kEnclosureSlots = 20;
constexpr size_t kEnclosurePage0Size = 40;
constexpr size_t kDevicePageSize = 16;       // Device Pages 1 and 250: the handle, then the persistent id
constexpr size_t kDevicePersistentId = 10;

std::string where(size_t ctrl) { return State::instance().path() + ": controllers[" + std::to_string(ctrl) + "]"; }

// The walk keys elements by 8-bit numbers for ports and links, by 16-bit
// handles for the rest.
bool numbered(uint8_t type) { return type == MPI3_CONFIG_PAGETYPE_SAS_PORT || type == MPI3_CONFIG_PAGETYPE_PCIE_LINK; }

bool walked(uint8_t type)
{
    return type == MPI3_CONFIG_PAGETYPE_SAS_EXPANDER || type == MPI3_CONFIG_PAGETYPE_SAS_PORT ||
           type == MPI3_CONFIG_PAGETYPE_PCIE_SWITCH || type == MPI3_CONFIG_PAGETYPE_PCIE_LINK ||
           type == MPI3_CONFIG_PAGETYPE_ENCLOSURE || type == MPI3_CONFIG_PAGETYPE_DEVICE;
}

// What a page address asks for.
struct Ask {
    // Other is the default, so an address that matches no form is refused by buildWalkPage without
    // a separate error path.
    enum Form { Next, Indexed, Handle, Other } form = Other;
    unsigned key = 0;    // handle or number
    unsigned index = 0;  // PHY or port (Indexed)
};

// Splits an address into its form (top four bits) and its operands. Bits that a form does not use
// must be zero, otherwise the ask stays Other. For a handle type, 0x00000012 asks for the element
// after handle 0x12, while 0x00010012 has a stray bit and is refused.
Ask decode(uint8_t type, uint32_t address)
{
    Ask a;
    const uint32_t form = address & 0xF0000000u;
    if (numbered(type)) {
        // Ports and links know only this form, with an 8-bit key: 0x000000FF is taken, 0x00000100
        // is not.
        if (form == 0 && (address & 0x0FFFFF00u) == 0) {
            a.form = Ask::Next;
            a.key = address & 0xFF;
        }
        return a;
    }
    if (form == 0 && (address & 0x0FFF0000u) == 0) {
        a.form = Ask::Next;
        a.key = address & 0xFFFF;
    } else if (form == kFormIndexed && (address & 0x0F000000u) == 0) {
        // The low half is the handle and the next byte the PHY or port: operand bits 0x00030012
        // give key 0x12 and index 3.
        a.form = Ask::Indexed;
        a.key = address & 0xFFFF;
        a.index = (address >> 16) & 0xFF;
    } else if (form == kFormHandle && (address & 0x0FFF0000u) == 0) {
        a.form = Ask::Handle;
        a.key = address & 0xFFFF;
    }
    return a;
}

// One element of a walk: its key, PHY or port (for indexed pages) and how
// to make its page.
struct Element {
    unsigned key = 0;
    unsigned index = 0;
    // Set for planted elements only, where it points into the state's "configPages"; null for
    // built ones.
    const json* planted = nullptr;
    size_t builtAt = 0;   // position in the source list the page is built from
};

// The element the ask names: after key (the first for the walk's start
// value) for Next, exactly key (and index) otherwise.
const Element* pick(std::vector<Element>& all, const Ask& a, uint8_t type)
{
    // Lists may come in any order, but a walk has to climb by key or it would skip elements.
    // Sorting moves the elements, which is why each carries its source position in builtAt. The
    // pointer returned points into this vector, so it holds only while the caller leaves the
    // vector unchanged.
    std::sort(all.begin(), all.end(), [](const Element& x, const Element& y) {
        return x.key != y.key ? x.key < y.key : x.index < y.index;
    });
    const unsigned start = numbered(type) ? kFirstNumber : kFirstHandle;
    for (const Element& e : all) {
        // The last key need not exist any more: with keys 0x10 and 0x12, asking after 0x10 or 0x11
        // gives 0x12, and asking after 0x12 gives null. Elements that share a key count as one
        // step, the lowest index answering.
        if (a.form == Ask::Next && (a.key == start || e.key > a.key))
            return &e;
        if (a.form == Ask::Handle && e.key == a.key)
            return &e;
        if (a.form == Ask::Indexed && e.key == a.key && e.index == a.index)
            return &e;
    }
    return nullptr;
}


// Without a "devHandle" an expander gets 0x0300 plus its position, so the third in the list
// answers as 0x0302.
uint16_t expanderHandle(const json& e, size_t i, const std::string& w)
{
    return static_cast<uint16_t>(getU64(e, "devHandle", 0x0300 + i, w));
}

// The pages built from the controller's own description.
bool builtPage(size_t ctrl, uint8_t type, uint8_t number, uint8_t action, const Ask& a,
               Bytes& page)
{
    const json& c = State::instance().controller(ctrl);
    const std::string w = where(ctrl);
    std::vector<Element> all;
    if (type == MPI3_CONFIG_PAGETYPE_SAS_EXPANDER && number <= 2) {
        const json& list = arrayMember(c, "expanders");
        for (size_t i = 0; i < list.size(); ++i) {
            const std::string wi = w + ".expanders[" + std::to_string(i) + "]";
            const unsigned handle = expanderHandle(list[i], i, wi);
            const unsigned phys = static_cast<unsigned>(getU64(list[i], "phys", 24, wi));
            // Page 1 has one element per PHY, all under the expander's handle, so an expander with
            // 0 PHYs has none. Pages 0 and 2 have one element per expander.
            if (number != 1)
                all.push_back({handle, 0, nullptr, i});
            else
                for (unsigned p = 0; p < phys; ++p)
                    all.push_back({handle, p, nullptr, i});
        }
        // Each page answers one form only: page 0 is walked, page 1 is read by handle and PHY,
        // page 2 by handle.
        const bool fits = number == 0 ? a.form == Ask::Next : number == 1 ? a.form == Ask::Indexed : a.form == Ask::Handle;
        const Element* e = fits ? pick(all, a, type) : nullptr;
        if (!e)
            return false;
        const json& x = list[e->builtAt];
        const std::string wi = w + ".expanders[" + std::to_string(e->builtAt) + "]";
        const unsigned phys = static_cast<unsigned>(getU64(x, "phys", 24, wi));
        if (number == 0) {
            page = pageOf(type, 0, kExpanderPage0Size);
            put64(page.data() + kExpanderSasAddress, getU64(x, "sasAddress", 0, wi));
            put16(page.data() + kExpanderHandle, e->key);
            page[kExpanderPhys] = static_cast<uint8_t>(phys);
        } else if (number == 1) {
            page = pageOf(type, 1, kExpanderPage1Size);
            page[8] = static_cast<uint8_t>(phys);
            page[kExpanderPhyIdentifier] = static_cast<uint8_t>(e->index);
        } else {
            page = pageOf(type, 2, 16);
            page[kExpanderPage2Phys] = static_cast<uint8_t>(phys);
        }
        return true;
    }
    if (type == MPI3_CONFIG_PAGETYPE_SAS_PORT && number == 0 && a.form == Ask::Next) {
        // One port per port number the controller's SAS PHYs carry.
        const json& list = arrayMember(c, "sasPhys");
        // The set lets a port in once, at the first PHY that carries its number; that PHY later
        // supplies the attached address. PHYs without a "portNumber" belong to no port.
        std::set<unsigned> ports;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].contains("portNumber") && ports.insert(static_cast<unsigned>(getU64(list[i], "portNumber", 0, w))).second)
                all.push_back({static_cast<unsigned>(getU64(list[i], "portNumber", 0, w)), 0, nullptr, i});
        const Element* e = pick(all, a, type);
        if (!e)
            return false;
        // The port's width is the number of PHYs that share its number: for port numbers 0, 0, 0,
        // 0, 1 the walk gives port 0 with 4 PHYs, then port 1 with 1.
        unsigned phys = 0;
        for (const json& p : list)
            phys += p.contains("portNumber") && getU64(p, "portNumber", 0, w) == e->key;
        page = pageOf(type, 0, kPortPage0Size);
        page[kPortNumber] = static_cast<uint8_t>(e->key);
        page[kPortPhys] = static_cast<uint8_t>(phys);
        put64(page.data() + kPortSasAddress, getU64(list[e->builtAt], "attachedSasAddress", 0, w));
        return true;
    }
    if (type == MPI3_CONFIG_PAGETYPE_PCIE_LINK && number == 0 && a.form == Ask::Next) {
        // The links the lanes belong to, each answered as asked by number.
        const json& list = arrayMember(c, "pcieLanes");
        // Lanes that share a link collapse into one element. A lane without a "linkNumber" counts
        // towards link 0.
        std::set<unsigned> links;
        for (size_t i = 0; i < list.size(); ++i)
            links.insert(static_cast<unsigned>(getU64(list[i], "linkNumber", 0, w)));
        for (unsigned l : links)
            all.push_back({l, 0, nullptr, 0});
        const Element* e = pick(all, a, type);
        // Only the choice of link is made here; the page itself comes from buildPhyPage under the
        // by-number address, and its failure ends the walk as well.
        return e && buildPhyPage(ctrl, type, 0, mpi3phy::kPcieLinkAddressForm + e->key, action, page);
    }
    if (type == MPI3_CONFIG_PAGETYPE_ENCLOSURE && number == 0 && a.form != Ask::Indexed) {
        // Enclosures are copied so that the chosen one is still at hand after the loop. Its
        // position is taken before the copy is added, which makes builtAt its index here.
        std::vector<Device> enclosures;
        for (const Device& d : targetDevices(ctrl))
            if (d.kind == DeviceKind::Enclosure) {
                all.push_back({d.handle, 0, nullptr, enclosures.size()});
                enclosures.push_back(d);
            }
        const Element* e = pick(all, a, type);
        if (!e)
            return false;
        const Device& d = enclosures[e->builtAt];
        page = pageOf(type, 0, kEnclosurePage0Size);
        put64(page.data() + kEnclosureLogicalId, d.sasAddress);
        put16(page.data() + kEnclosureHandle, d.handle);
        // An enclosure with no description of its own reports 0 slots.
        put16(page.data() + kEnclosureSlots, d.j ? getU64(*d.j, "slots", 0, d.where) : 0);
        return true;
    }
    if (type == MPI3_CONFIG_PAGETYPE_DEVICE && ((number == 1 && a.form == Ask::Handle) ||
                                                (number == kVendorPage && a.form != Ask::Indexed))) {
        // Virtual drives are left out, so a walk passes over their handles and a read by such a
        // handle finds nothing.
        std::vector<Device> devices;
        for (const Device& d : targetDevices(ctrl))
            if (d.kind != DeviceKind::VirtualDrive) {
                all.push_back({d.handle, 0, nullptr, devices.size()});
                devices.push_back(d);
            }
        const Element* e = pick(all, a, type);
        if (!e)
            return false;
        page = pageOf(type, number, kDevicePageSize);
        put16(page.data() + kDeviceHandle, e->key);
        put16(page.data() + kDevicePersistentId, devices[e->builtAt].id);
        return true;
    }
    return false;
}

}  // namespace

// The first 8 bytes of "hex" are placeholders, replaced by the header that pageOf makes, unless
// "raw" is set. A 20-byte "hex" gives a 20-byte page with bytes 8 to 19 copied; a 5-byte one gives
// a bare 8-byte header.
Bytes plantedPage(const json& p, uint8_t type, uint8_t number, const std::string& w)
{
    if (getBool(p, "empty", false, w)) {
        Bytes page = pageOf(type, number, 8);
        reinterpret_cast<Mpi3ConfigPageHeader*>(page.data())->PageLength = 0;
        return page;
    }
    Bytes body = fromHex(getString(p, "hex", "", w), w + ".hex");
    // "raw": the bytes as they stand, header and length included.
    if (getBool(p, "raw", false, w))
        return body;
    Bytes page = pageOf(type, number, body.size() < 8 ? 8 : body.size());
    if (body.size() > 8)
        std::memcpy(page.data() + 8, body.data() + 8, body.size() - 8);
    return page;
}

bool isWalkEntry(const json& entry) { return entry.is_object() && entry.contains("handle"); }

bool buildWalkPage(size_t ctrl, uint8_t type, uint8_t number, uint32_t address, uint8_t action, Bytes& page)
{
    if (!walked(type))
        return false;
    const Ask a = decode(type, address);
    if (a.form == Ask::Other)
        return false;
    // Elements planted for this page win over the built ones.
    const json& c = State::instance().controller(ctrl);
    const std::string w = where(ctrl) + ".configPages";
    const json& pages = arrayMember(c, "configPages");
    std::vector<Element> planted;
    for (size_t i = 0; i < pages.size(); ++i) {
        const json& p = pages[i];
        const std::string wp = w + "[" + std::to_string(i) + "]";
        // Entries without a "handle" are passed over here, as they are not steps of a walk.
        if (!isWalkEntry(p) || getU64(p, "type", 0, wp) != type || getU64(p, "number", 0, wp) != number)
            continue;
        planted.push_back({static_cast<unsigned>(getU64(p, "handle", 0, wp)),
                           static_cast<unsigned>(getU64(p, "index", 0, wp)), &p, i});
    }
    // One planted entry replaces the whole built list for this type and number. The two are not
    // merged, so an ask that no planted element matches fails even if the controller's description
    // has one.
    if (!planted.empty()) {
        const Element* e = pick(planted, a, type);
        if (!e)
            return false;
        page = plantedPage(*e->planted, type, number, w + "[" + std::to_string(e->builtAt) + "]");
        return true;
    }
    return builtPage(ctrl, type, number, action, a, page);
}

}  // namespace vt8emu
