// The expander model of an emulated controller. Phy n of an expander
// attaches the drive in slot n of its enclosure; the uplink takes the
// highest phys below the SES device's virtual phy (the last one); a child
// expander attaches to the parent phys its uplink names.
#include "emulator/EmuExpanders.h"

#include "storagelib/abi/Mpi3.h"
#include "storagelib/abi/Mpi3Internal.h"
#include "storagelib/abi/Mpi3Topology.h"
#include "storagelib/abi/ScsiDevice.h"

#include <algorithm>
#include <cstring>

namespace vt8emu {

namespace {

// These aliases and sizes feed smpResponse, whose length byte counts 4-byte words, so each
// response size below has to stay a multiple of 4.
constexpr uint8_t kSmpReportRouteTableList = SMP_REPORT_ROUTE_TABLE_LIST;
constexpr uint8_t kSmpVendorEdfb = SMP_VENDOR_EDFB;
constexpr uint8_t kSmpVendorSecureState = SMP_VENDOR_SECURE_STATE;
// The two rate codes are the values sasRateCode returns for "12.0" and "6.0", 11 and 10, so rates
// from the state and rates derived from the device kind mix freely.
constexpr uint8_t kRate12G = 0x0B;
constexpr uint8_t kRate6G = 0x0A;
constexpr size_t kDiscoverBytes = 120;
constexpr size_t kPhyErrorLogBytes = 28;
constexpr size_t kRouteHead = sizeof(SmpRouteTableListResponse);
constexpr size_t kRouteDescriptor = sizeof(SmpRouteDescriptor);
constexpr size_t kEdfbBytes = 104;
constexpr size_t kSecureBytes = 8;


// Keeps the order of the state's list, which matters: entry k of an uplink list is the far end of
// entry k of upPhys.
std::vector<unsigned> phyList(const json& obj, const char* key, const std::string& w)
{
    std::vector<unsigned> out;
    for (const json& v : arrayMember(obj, key)) out.push_back(static_cast<unsigned>(toU64(v, w + "." + key)));
    return out;
}

// Returns an index rather than a yes or no because callers use it to look up the partner phy in a
// parallel list. The first match wins when a phy is listed twice, and -1 means absent.
int position(const std::vector<unsigned>& list, unsigned value)
{
    auto it = std::find(list.begin(), list.end(), value);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// Clears the whole page first, so a field that a builder does not set reads as zero. The length at
// byte 4 is in 32-bit words, so size should be a multiple of 4.
void pageHead(Bytes& page, uint8_t type, uint8_t number, size_t size)
{
    page.assign(size, 0);
    page[2] = number;
    put16(page.data() + 4, size / 4);
    page[6] = type;
}

// The phy entry of the model for one phy, or null.
const json* phyEntry(const ExpanderModel& x, unsigned phy)
{
    // An entry without "phy" counts as 0xFFFF and so matches no real phy. With two entries for one
    // phy the first one is used.
    for (const json& p : arrayMember(*x.x, "phys"))
        if (p.is_object() && getU64(p, "phy", 0xFFFF, x.where) == phy) return &p;
    return nullptr;
}

// The negotiated link rate: the state's, else 1h (phy disabled) for a phy
// the state switches off, 0h (enabled, no link) for one with nothing
// attached, else the rate of what is attached.
uint8_t linkRateOf(size_t ctrl, const ExpanderModel& x, unsigned phy, const PhyLink& link)
{
    const json* p = phyEntry(x, phy);
    // An explicit linkRate is tested first, so it wins even over "enabled": false. The mask keeps
    // the low four bits because buildSasExpanderPage packs the rate into both halves of a byte.
    if (p && p->contains("linkRate"))
        return static_cast<uint8_t>(sasRateCode((*p)["linkRate"], x.where + ".linkRate") & 0x0F);
    if (p && !getBool(*p, "enabled", true, x.where + ".phys")) return SMP_RATE_PHY_DISABLED;
    (void)ctrl;
    if (link.kind == PhyLink::None) return SMP_RATE_UNKNOWN;
    // Only a SATA drive links at 6G here; SAS drives, the SES device, expanders and the controller
    // all get 12G.
    if (link.kind == PhyLink::Drive && link.device->kind == DeviceKind::Sata) return kRate6G;
    return kRate12G;
}

// A controller at the far end gives 0, the same as an empty phy, because the model holds no handle
// for it. link.expander is an index into expanderModels of the same controller.
uint16_t linkHandle(size_t ctrl, const PhyLink& link)
{
    if (link.kind == PhyLink::Drive || link.kind == PhyLink::Ses) return link.device->handle;
    if (link.kind == PhyLink::Expander) return expanderModels(ctrl)[link.expander].handle;
    return 0;
}

// A phy with no sasPhys entry, or an entry without portNumber, is its own port: phy 3 reports port
// 3.
uint8_t portOfControllerPhy(const json& c, unsigned phy, const std::string& w)
{
    for (const json& p : arrayMember(c, "sasPhys"))
        if (p.is_object() && getU64(p, "phy", 0xFFFF, w) == phy)
            return static_cast<uint8_t>(getU64(p, "portNumber", phy, w));
    return static_cast<uint8_t>(phy);
}

// Works in passes: first every expander is read on its own, then parents are resolved, then ports.
// A child may stand before its parent in the enclosure list, so neither later step can run inside
// the first loop.
std::vector<ExpanderModel> build(size_t ctrl)
{
    std::vector<ExpanderModel> out;
    const json& c = State::instance().controller(ctrl);
    const std::string cw = State::instance().path() + ": controllers[" + std::to_string(ctrl) + "]";
    const json& encls = arrayMember(c, "enclosures");
    // Runs parallel to out, not to the enclosure list, since enclosures without an expander are
    // skipped.
    std::vector<uint64_t> parentIds;
    for (size_t i = 0; i < encls.size(); ++i) {
        const json& e = encls[i];
        if (!e.is_object() || !e.contains("expander")) continue;
        ExpanderModel m;
        m.ctrl = ctrl;
        m.enclosure = static_cast<int>(i);
        m.encl = &e;
        m.x = &e["expander"];
        m.where = cw + ".enclosures[" + std::to_string(i) + "].expander";
        m.enclId = static_cast<uint16_t>(getU64(e, "id", 0xFFFF, m.where));
        m.sasAddress = getU64(*m.x, "sasAddress", 0, m.where);
        // The logical id falls back to the enclosure's sasAddress and then to the expander's own,
        // which is why m.sasAddress has to be read before this line.
        m.logicalId = getU64(*m.x, "enclosureLogicalId", getU64(e, "sasAddress", m.sasAddress, m.where), m.where);
        // The default handle follows the enclosure's place in the list: the expander of enclosure
        // 2 gets 0x0202, even if enclosure 1 has no expander.
        m.handle = static_cast<uint16_t>(getU64(*m.x, "devHandle", 0x0200 + i, m.where));
        m.numPhys = static_cast<unsigned>(getU64(*m.x, "numPhys", 24, m.where));
        m.zoning = getBool(*m.x, "zoning", false, m.where);
        // checkExpanders accepts 2 to 128 phys; a count of 0 would wrap around here.
        m.sesPhy = m.numPhys - 1;
        // The conditional produces a temporary object that this reference keeps alive until the
        // end of the loop body. The phy lists are copied out of it, so the model keeps no pointer
        // into it.
        const json& up = m.x->contains("uplink") ? (*m.x)["uplink"] : json::object();
        m.controllerPhys = phyList(up, "controllerPhys", m.where + ".uplink");
        m.parentPhys = phyList(up, "phys", m.where + ".uplink");
        // UINT64_MAX marks an expander whose uplink names no parent enclosure.
        parentIds.push_back(up.contains("enclosure") ? getU64(up, "enclosure", 0, m.where) : UINT64_MAX);
        size_t k = m.controllerPhys.empty() ? m.parentPhys.size() : m.controllerPhys.size();
        // With 24 phys and an uplink of 4, upPhys becomes 19, 20, 21 and 22, just below the SES
        // phy 23. The order is ascending, so lane n of the uplink always pairs with entry n of
        // controllerPhys or parentPhys.
        for (size_t n = 0; n < k && n + 1 < m.numPhys; ++n)
            m.upPhys.push_back(static_cast<unsigned>(m.numPhys - 1 - k + n));
        out.push_back(m);
    }
    // Turns the parent's enclosure id into an index into out. An id that matches no other expander
    // leaves parent as it was, and an expander is never taken as its own parent.
    for (size_t i = 0; i < out.size(); ++i) {
        if (parentIds[i] == UINT64_MAX) continue;
        for (size_t p = 0; p < out.size(); ++p)
            if (p != i && out[p].enclId == parentIds[i]) out[i].parent = static_cast<int>(p);
    }
    // The IO unit port of the root's controller phys, down the chain.
    for (ExpanderModel& m : out) {
        // Climbs to the expander attached to the controller. The hop limit ends the walk when
        // parents form a ring, such as two enclosures that name each other.
        const ExpanderModel* root = &m;
        for (size_t hops = 0; root->parent >= 0 && hops <= out.size(); ++hops) root = &out[root->parent];
        // Each expander in a chain reports the port of the root's first controller phy, as all its
        // traffic enters the controller there.
        if (!root->controllerPhys.empty()) m.ioUnitPort = portOfControllerPhy(c, root->controllerPhys[0], cw);
    }
    return out;
}

// Matches on the enclosure's index in the state, not on its id. Null when the controller has no
// such enclosure device, and the SES phy then shows nothing attached.
const Device* sesDeviceOf(size_t ctrl, const ExpanderModel& x)
{
    for (const Device& d : targetDevices(ctrl))
        if (d.kind == DeviceKind::Enclosure && d.entry == x.enclosure) return &d;
    return nullptr;
}

// The SAS attached device type: 1 for an end device, 2 for an expander, 0 for nothing. DISCOVER
// and expander page 1 share it.
uint8_t attachedType(const PhyLink& link)
{
    switch (link.kind) {
    case PhyLink::Drive:
    case PhyLink::Ses:
    case PhyLink::Controller: return 1;
    case PhyLink::Expander: return 2;
    default: return 0;
    }
}

// Builds the answer from the phy's link and the state's overrides. The caller has already checked
// that phy is below numPhys. The 16-bit change count at the front is not set here; answerModelSmp
// adds it.
Bytes discover(size_t ctrl, const ExpanderModel& x, unsigned phy)
{
    Bytes r = smpResponse(SMP_DISCOVER, SMP_RESULT_ACCEPTED, kDiscoverBytes);
    PhyLink link = expanderPhyLink(ctrl, x, phy);
    const uint8_t rate = linkRateOf(ctrl, x, phy, link);
    r[9] = static_cast<uint8_t>(phy);
    // The device type sits in the upper half of the byte, so an attached expander gives 0x20 and
    // an end device 0x10.
    r[12] = static_cast<uint8_t>(attachedType(link) << 4);
    r[13] = rate;
    if (link.kind == PhyLink::Controller) r[14] = 0x0E;                  // SMP, STP and SSP initiator
    // Target protocol bits: 0x01 is a SATA device, 0x08 an SSP target.
    if (link.kind == PhyLink::Drive) r[15] = link.device->kind == DeviceKind::Sata ? 0x01 : 0x08;
    if (link.kind == PhyLink::Ses) r[15] = 0x08;
    if (link.kind == PhyLink::Expander) r[15] = 0x02;                    // SMP target
    // The expander's own address comes first, the address of the attached device second; SMP
    // carries both big-endian.
    scsiPutBe64(r.data() + 16, x.sasAddress);
    scsiPutBe64(r.data() + 24, linkSasAddress(ctrl, link));
    r[32] = static_cast<uint8_t>(link.remotePhy);
    // Each half of the byte holds a rate code: 8 is 1.5 Gbit/s here, and Bh in the next byte is 12
    // Gbit/s.
    r[40] = 0x88;                                                        // programmed / hardware minimum
    r[41] = 0xBB;                                                        // programmed / hardware maximum
    r[42] = static_cast<uint8_t>(getU64(*x.x, "changeCount", 1, x.where));
    if (phy == x.sesPhy) r[43] = 0x80;                                   // virtual phy
    // The routing attribute: 1 is subtractive, 2 is table and 0 is direct. Only a phy to the
    // controller is subtractive; a link between expanders reports table routing at both ends.
    r[44] = link.kind == PhyLink::Controller ? 1 : link.kind == PhyLink::Expander ? 2 : 0;
    // With zoning on, phys with something attached are in zone group 1 and empty ones in group 0.
    if (x.zoning) {
        r[60] = 0x01;
        r[63] = static_cast<uint8_t>(link.kind == PhyLink::None ? 0 : 1);
    }
    // Byte 13 is the logical and byte 94 the physical link rate. The model has no multiplexing, so
    // the two are equal.
    r[94] = rate;
    return r;
}

// The four 32-bit counters fill bytes 12 to 27, so errors[2] lands at byte 20. A phy without an
// entry, or without errors, reports zeros.
Bytes phyErrorLog(const ExpanderModel& x, unsigned phy)
{
    Bytes r = smpResponse(SMP_REPORT_PHY_ERROR_LOG, SMP_RESULT_ACCEPTED, kPhyErrorLogBytes);
    r[9] = static_cast<uint8_t>(phy);
    if (const json* p = phyEntry(x, phy)) {
        const json& errors = arrayMember(*p, "errors");
        for (size_t i = 0; i < errors.size() && i < 4; ++i)
            scsiPutBe32(r.data() + 12 + 4 * i, static_cast<uint32_t>(toU64(errors[i], x.where + ".phys.errors")));
    }
    return r;
}

// REPORT EXPANDER ROUTE TABLE LIST: up to the asked number of descriptors
// from the starting routed SAS address index, each phy bit map covering the
// 48 phys from the starting phy identifier.
Bytes routeTableList(const ExpanderModel& x, const uint8_t* request, size_t length)
{
    // Copying into a cleared structure lets a short request be read without running past its end.
    // Fields it does not reach count as zero, so a request cut off before maxDescriptors asks for
    // no descriptors.
    SmpRouteTableListRequest q;
    std::memset(&q, 0, sizeof q);
    std::memcpy(&q, request, std::min(length, sizeof q));
    const unsigned startPhy = q.startPhy;
    if (startPhy >= x.numPhys) return smpResponse(kSmpReportRouteTableList, SMP_RESULT_PHY_DOES_NOT_EXIST, 8);
    const json& routes = arrayMember(*x.x, "routes");
    const size_t most = scsiBe16(q.maxDescriptors);
    const size_t start = scsiBe16(q.startIndex);
    // The limit of 0xFF is there because descriptorCount is one byte. With 300 routes, a start of
    // 100 and 500 asked for, n is min(500, 200, 255) = 200. The test on start also keeps the
    // subtraction from wrapping; a start past the end is accepted with no descriptors.
    const size_t n = start < routes.size() ? std::min({most, routes.size() - start, size_t(0xFF)}) : 0;
    Bytes r = smpResponse(kSmpReportRouteTableList, SMP_RESULT_ACCEPTED, kRouteHead + kRouteDescriptor * n);
    auto* head = reinterpret_cast<SmpRouteTableListResponse*>(r.data());
    const uint16_t changes = static_cast<uint16_t>(getU64(*x.x, "changeCount", 1, x.where));
    scsiPutBe16(head->changeCount, changes);
    scsiPutBe16(head->routeTableChangeCount, changes);
    head->descriptorLength = SMP_ROUTE_DESCRIPTOR_DWORDS;
    head->descriptorCount = static_cast<uint8_t>(n);
    // An empty answer leaves both indexes zero; without this test start + n - 1 would wrap for a
    // start of 0.
    if (n) {
        scsiPutBe16(head->firstIndex, static_cast<uint16_t>(start));
        scsiPutBe16(head->lastIndex, static_cast<uint16_t>(start + n - 1));
    }
    head->startPhy = static_cast<uint8_t>(startPhy);
    for (size_t i = 0; i < n; ++i) {
        const json& route = routes[start + i];
        auto* d = reinterpret_cast<SmpRouteDescriptor*>(r.data() + kRouteHead + kRouteDescriptor * i);
        scsiPutBe64(d->routedSasAddress, getU64(route, "sasAddress", 0, x.where + ".routes"));
        for (const json& v : arrayMember(route, "phys")) {
            const uint64_t phy = toU64(v, x.where + ".routes.phys");
            // Phys outside the window that begins at startPhy are left out, so a caller reads the
            // higher phys of a large expander with a second request.
            if (phy >= startPhy && phy - startPhy < SMP_ROUTE_PHYS_PER_MAP) {
                const unsigned bit = static_cast<unsigned>(phy - startPhy);
                // The map is big-endian, with the lowest phys in its last byte. With startPhy 0,
                // phy 10 is bit 2 of byte 4, mask 0x04.
                d->phyBitMap[5 - bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
            }
        }
    }
    return r;
}

// Collects the "edfb" flag of each phy in one 64-bit map, where bit n stands for phy n. Flags on
// phys 0 and 9 give 0x201, sent big-endian at byte 32, so byte 39 is 0x01 and byte 38 is 0x02.
Bytes edfb(const ExpanderModel& x)
{
    Bytes r = smpResponse(kSmpVendorEdfb, SMP_RESULT_ACCEPTED, kEdfbBytes);
    uint64_t map = 0;
    for (const json& p : arrayMember(*x.x, "phys")) {
        uint64_t phy = getU64(p, "phy", 64, x.where);
        // An entry without "phy" defaults to 64 and drops out here. The limit also keeps the shift
        // below the width of the map.
        if (phy < 64 && getBool(p, "edfb", false, x.where)) map |= uint64_t(1) << phy;
    }
    r[5] = static_cast<uint8_t>(getU64(*x.x, "sspFrames", 0, x.where));
    r[6] = static_cast<uint8_t>(getU64(*x.x, "stpFrames", 0, x.where));
    scsiPutBe64(r.data() + 32, map);
    return r;
}

}  // namespace

// The length byte counts 4-byte words after the 4-byte header: 120 bytes give 29, 8 give 1 and a
// bare header gives 0. The size must be at least 4. The rest is zero for the caller to fill.
Bytes smpResponse(uint8_t function, uint8_t result, size_t size)
{
    Bytes r(size, 0);
    r[0] = SMP_FRAME_RESPONSE;
    r[1] = function;
    r[2] = result;
    r[3] = static_cast<uint8_t>((size - 4) / 4);
    return r;
}

// Writes the count straight after the header. An answer that is only a header has no room for it
// and stays as it is, and functions from SMP_FIRST_VENDOR_FUNCTION up are skipped because their
// bytes there have a layout of their own.
void putExpanderChangeCount(Bytes& response, uint16_t count)
{
    if (response.size() >= sizeof(SmpResponseHeader) + 2 && response[1] < SMP_FIRST_VENDOR_FUNCTION)
        scsiPutBe16(response.data() + sizeof(SmpResponseHeader), count);
}

// Builds each controller's list on first use and keeps it until the watch reports a move or the
// controller count changes; then all lists are dropped together. References, pointers and indexes
// into a list must not be held across such a change. ctrl must be below the controller count.
const std::vector<ExpanderModel>& expanderModels(size_t ctrl)
{
    static std::vector<std::vector<ExpanderModel>> lists;
    // A separate flag is needed because an empty list is a valid result for a controller without
    // expanders and would otherwise be rebuilt on each call.
    static std::vector<bool> built;
    static GenerationWatch watch;
    State& s = State::instance();
    if (watch.moved() || lists.size() != s.controllerCount()) {
        lists.assign(s.controllerCount(), {});
        built.assign(s.controllerCount(), false);
    }
    if (!built[ctrl]) {
        lists[ctrl] = build(ctrl);
        built[ctrl] = true;
    }
    return lists[ctrl];
}

// Returns an index into expanderModels(ctrl), or -1 when no expander has the address.
int expanderBySas(size_t ctrl, uint64_t sas)
{
    const auto& all = expanderModels(ctrl);
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].sasAddress == sas) return static_cast<int>(i);
    return -1;
}

// The lookup behind the configuration pages, which name an expander by its device handle. If two
// expanders were given the same handle, the first would answer.
int expanderByHandle(size_t ctrl, uint16_t handle)
{
    const auto& all = expanderModels(ctrl);
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].handle == handle) return static_cast<int>(i);
    return -1;
}

// Decides what a phy attaches to, in a fixed order: SES phy, uplink, child expanders, then drives
// by slot. The first role that claims the phy settles it, so a drive whose slot number falls on an
// uplink phy is not shown there. A phy beyond numPhys gives an empty link.
PhyLink expanderPhyLink(size_t ctrl, const ExpanderModel& x, unsigned phy)
{
    PhyLink link;
    if (phy >= x.numPhys) return link;
    const auto& all = expanderModels(ctrl);
    if (phy == x.sesPhy) {
        if ((link.device = sesDeviceOf(ctrl, x))) link.kind = PhyLink::Ses;
        return link;
    }
    // k is the lane within the uplink, and the same index picks the phy at the other end. An
    // uplink phy with no partner returns an empty link rather than falling through to the drive
    // search.
    if (int k = position(x.upPhys, phy); k >= 0) {
        if (x.parent >= 0 && static_cast<size_t>(k) < x.parentPhys.size()) {
            link.kind = PhyLink::Expander;
            link.expander = x.parent;
            link.remotePhy = x.parentPhys[k];
        } else if (x.parent < 0 && static_cast<size_t>(k) < x.controllerPhys.size()) {
            link.kind = PhyLink::Controller;
            link.remotePhy = x.controllerPhys[k];
        }
        return link;
    }
    for (size_t i = 0; i < all.size(); ++i) {
        const ExpanderModel& child = all[i];
        // Compares addresses, so x must be an element of expanderModels(ctrl) itself; a copy would
        // never be found as a parent.
        if (child.parent < 0 || &all[child.parent] != &x) continue;
        // The reverse of the uplink case. For a 24-phy child whose uplink names parent phys 8 and
        // 9, upPhys is 21 and 22, so parent phy 9 leads to child phy 22.
        if (int k = position(child.parentPhys, phy); k >= 0 && static_cast<size_t>(k) < child.upPhys.size()) {
            link.kind = PhyLink::Expander;
            link.expander = static_cast<int>(i);
            link.remotePhy = child.upPhys[k];
            return link;
        }
    }
    for (const Device& d : targetDevices(ctrl)) {
        if (d.kind == DeviceKind::VirtualDrive || d.kind == DeviceKind::Enclosure || !d.j) continue;
        // The slot number is the phy number, so the drive in slot 5 of this enclosure sits on phy
        // 5.
        if (getU64(*d.j, "enclosure", 0xFFFF, d.where) == x.enclId && getU64(*d.j, "slot", 0xFFFF, d.where) == phy) {
            link.kind = PhyLink::Drive;
            link.device = &d;
            return link;
        }
    }
    return link;
}

// The controller's side of the links. Root expanders are searched first; only a phy that none of
// them claims is looked up as a directly attached drive, through the address in its sasPhys entry.
PhyLink controllerPhyLink(size_t ctrl, unsigned phy)
{
    PhyLink link;
    const auto& all = expanderModels(ctrl);
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].parent >= 0) continue;
        if (int k = position(all[i].controllerPhys, phy); k >= 0 && static_cast<size_t>(k) < all[i].upPhys.size()) {
            link.kind = PhyLink::Expander;
            link.expander = static_cast<int>(i);
            link.remotePhy = all[i].upPhys[k];
            return link;
        }
    }
    const json& c = State::instance().controller(ctrl);
    for (const json& p : arrayMember(c, "sasPhys")) {
        if (!p.is_object() || getU64(p, "phy", 0xFFFF, "sasPhys") != phy || !p.contains("attachedSasAddress")) continue;
        uint64_t sas = getU64(p, "attachedSasAddress", 0, "sasPhys");
        // A zero address never matches; otherwise an unset address would pair with a drive that
        // has none either.
        for (const Device& d : targetDevices(ctrl))
            if ((d.kind == DeviceKind::Sas || d.kind == DeviceKind::Sata) && d.sasAddress == sas && sas != 0) {
                link.kind = PhyLink::Drive;
                link.device = &d;
                return link;
            }
    }
    return link;
}

// For a controller link this is the address from its identity, or 0 when the state has none. The
// device pointer is used without a test, which holds because a Drive or Ses link is only made
// together with its device.
uint64_t linkSasAddress(size_t ctrl, const PhyLink& link)
{
    switch (link.kind) {
    case PhyLink::Drive:
    case PhyLink::Ses: return link.device->sasAddress;
    case PhyLink::Expander: return expanderModels(ctrl)[link.expander].sasAddress;
    case PhyLink::Controller: {
        const json& c = State::instance().controller(ctrl);
        auto id = c.find("identity");
        return id != c.end() ? getU64(*id, "sasAddress", 0, "identity") : 0;
    }
    default: return 0;
    }
}

// The page has one entry per phy up to the highest number named, not one per state entry. With
// sasPhys 0 to 3 and an expander on controller phys 8 to 11 it has 12 entries, and phys 4 to 7
// show no link.
bool buildSasIOUnitPage0(size_t ctrl, Bytes& page)
{
    const json& c = State::instance().controller(ctrl);
    unsigned count = 0;
    for (const json& p : arrayMember(c, "sasPhys"))
        if (p.is_object()) count = std::max<unsigned>(count, static_cast<unsigned>(getU64(p, "phy", 0, "sasPhys")) + 1);
    for (const ExpanderModel& m : expanderModels(ctrl))
        for (unsigned phy : m.controllerPhys) count = std::max(count, phy + 1);
    // NumPhys is a single byte, so the count stops at 255.
    count = std::min(count, 255u);
    // Room for one phy entry is kept even when the count is 0, so the page never ends before
    // PhyData.
    pageHead(page, MPI3_CONFIG_PAGETYPE_SAS_IO_UNIT, 0,
             offsetof(Mpi3SasIOUnitPage0, PhyData) + sizeof(Mpi3SasIOUnit0Phy) * std::max(count, 1u));
    page[offsetof(Mpi3SasIOUnitPage0, NumPhys)] = static_cast<uint8_t>(count);
    const std::string w = "controllers[" + std::to_string(ctrl) + "]";
    for (unsigned i = 0; i < count; ++i) {
        auto* e = reinterpret_cast<Mpi3SasIOUnit0Phy*>(page.data() + offsetof(Mpi3SasIOUnitPage0, PhyData) +
                                                       sizeof(Mpi3SasIOUnit0Phy) * i);
        PhyLink link = controllerPhyLink(ctrl, i);
        // A phy that leads to an expander takes the expander's port, so all lanes of a wide link
        // report the same one whatever their own sasPhys entries say.
        e->IOUnitPort = link.kind == PhyLink::Expander ? expanderModels(ctrl)[link.expander].ioUnitPort
                                                       : portOfControllerPhy(c, i, w);
        e->AttachedDevHandle = linkHandle(ctrl, link);
        // The code goes in both halves of the byte, 0xBB for a 12G link. This applies to any
        // attached device, a SATA drive included.
        e->NegotiatedLinkRate = link.kind == PhyLink::None ? 0 : static_cast<uint8_t>(kRate12G << 4 | kRate12G);
    }
    return true;
}

// The address packs the form into the top four bits, for page 1 a phy number into bits 16 to 23,
// and the handle into the low 16 bits. False means that no expander or phy fits or that the page
// and form do not go together.
bool buildSasExpanderPage(size_t ctrl, uint8_t number, uint32_t address, Bytes& page)
{
    const uint32_t form = address & 0xF0000000u;
    const uint16_t handle = static_cast<uint16_t>(address & 0xFFFF);
    const auto& all = expanderModels(ctrl);
    const ExpanderModel* x = nullptr;
    // The list is not sorted by handle, so the search keeps the smallest handle above the given
    // one. With handles 0x0200 and 0x0202, 0xFFFF starts at 0x0200, then 0x0200 gives 0x0202, and
    // 0x0202 gives false, which ends the walk.
    if (number == 0 && form == 0) {
        // Get next: the expander with the next higher handle.
        for (const ExpanderModel& m : all)
            if ((handle == 0xFFFF || m.handle > handle) && (!x || m.handle < x->handle)) x = &m;
    } else if ((number == 0 && form == MPI3_SAS_EXPAND_PGAD_FORM_HANDLE) ||
               (number == 1 && form == MPI3_SAS_EXPAND_PGAD_FORM_PHY)) {
        int i = expanderByHandle(ctrl, handle);
        if (i >= 0) x = &all[i];
    }
    if (!x) return false;
    if (number == 0) {
        pageHead(page, MPI3_CONFIG_PAGETYPE_SAS_EXPANDER, 0, sizeof(Mpi3SasExpanderPage0));
        auto* p = reinterpret_cast<Mpi3SasExpanderPage0*>(page.data());
        p->IOUnitPort = x->ioUnitPort;
        p->SASAddress = x->sasAddress;
        p->DevHandle = x->handle;
        // A parent handle of 0 stands for an expander attached directly to the controller.
        p->ParentDevHandle = x->parent >= 0 ? all[x->parent].handle : 0;
        p->NumPhys = static_cast<uint8_t>(x->numPhys);
        p->ExpanderRouteIndexes = static_cast<uint16_t>(arrayMember(*x->x, "routes").size());
        return true;
    }
    // With 0x00050201 in the low 28 bits of the address, this is phy 5 of the expander with handle
    // 0x0201.
    unsigned phy = (address >> 16) & 0xFF;
    if (phy >= x->numPhys) return false;
    PhyLink link = expanderPhyLink(ctrl, *x, phy);
    uint8_t rate = linkRateOf(ctrl, *x, phy, link);
    pageHead(page, MPI3_CONFIG_PAGETYPE_SAS_EXPANDER, 1, sizeof(Mpi3SasExpanderPage1));
    auto* p = reinterpret_cast<Mpi3SasExpanderPage1*>(page.data());
    p->IOUnitPort = x->ioUnitPort;
    p->NumPhys = static_cast<uint8_t>(x->numPhys);
    p->Phy = static_cast<uint8_t>(phy);
    // Here one byte holds both limits: Bh, 12 Gbit/s, as the maximum and 8, 1.5 Gbit/s, as the
    // minimum. DISCOVER spreads the same limits over two bytes.
    p->ProgrammedLinkRate = 0xB8;
    p->HwLinkRate = 0xB8;
    p->AttachedDevHandle = linkHandle(ctrl, link);
    p->AttachedDeviceInfo = attachedType(link);
    p->ExpanderDevHandle = x->handle;
    p->NegotiatedLinkRate = static_cast<uint8_t>(rate << 4 | rate);
    p->PhyIdentifier = static_cast<uint8_t>(phy);
    p->AttachedPhyIdentifier = static_cast<uint8_t>(link.remotePhy);
    p->Slot = static_cast<uint16_t>(phy);
    return true;
}

// Presents the expander itself as a SAS device, so a handle that belongs to a drive or enclosure
// returns false and leaves page untouched.
bool fillExpanderDevicePage0(size_t ctrl, uint16_t handle, Bytes& page)
{
    int i = expanderByHandle(ctrl, handle);
    if (i < 0) return false;
    const auto& all = expanderModels(ctrl);
    const ExpanderModel& x = all[i];
    page.assign(sizeof(Mpi3DevicePage0), 0);
    put16(page.data() + 4, sizeof(Mpi3DevicePage0) / 4);
    page[6] = MPI3_CONFIG_PAGETYPE_DEVICE;
    auto* p = reinterpret_cast<Mpi3DevicePage0*>(page.data());
    p->DevHandle = x.handle;
    p->ParentDevHandle = x.parent >= 0 ? all[x.parent].handle : 0;
    // All ones mark the slot and persistent id as not present, since an expander sits in no drive
    // slot.
    p->Slot = 0xFFFF;
    p->PersistentID = 0xFFFF;
    p->IOUnitPort = x.ioUnitPort;
    p->DeviceForm = MPI3_DEVICE_FORM_SAS_SATA;
    p->form.sasSata.SASAddress = x.sasAddress;
    // PhyNum is the first phy on the parent's side of the uplink, while the attached phy below is
    // the first one on the expander's own side. For a 24-phy expander on controller phys 0 to 3
    // these are 0 and 19.
    const std::vector<unsigned>& up = x.parent >= 0 ? x.parentPhys : x.controllerPhys;
    p->form.sasSata.PhyNum = static_cast<uint8_t>(up.empty() ? 0 : up[0]);
    page[MPI3_DEVICE0_SAS_ATTACHED_PHY] = static_cast<uint8_t>(x.upPhys.empty() ? 0 : x.upPhys[0]);
    p->form.sasSata.DeviceInfo = MPI3_SAS_DEVICE_INFO_EXPANDER;
    return true;
}

// Finds the expander and phy a device hangs on. The three outputs are written only when the result
// is true. An enclosure device is placed on the SES phy, a drive on the phy of its slot.
bool deviceBehindExpander(size_t ctrl, const Device& d, uint16_t& parent, uint8_t& phy, uint8_t& port)
{
    for (const ExpanderModel& x : expanderModels(ctrl)) {
        unsigned at = 0;
        if (d.kind == DeviceKind::Enclosure) {
            if (d.entry != x.enclosure) continue;
            at = x.sesPhy;
        } else if (d.j && d.kind != DeviceKind::VirtualDrive &&
                   getU64(*d.j, "enclosure", 0xFFFF, d.where) == x.enclId) {
            at = static_cast<unsigned>(getU64(*d.j, "slot", 0xFFFF, d.where));
            // Asks the link model back, so a drive counts only if that phy really leads to it and
            // not to an uplink, a child expander or another drive in the same slot. The pointers
            // are compared, so d must be the object targetDevices(ctrl) holds, not a copy.
            if (at >= x.numPhys || expanderPhyLink(ctrl, x, at).device != &d) continue;
        } else {
            continue;
        }
        parent = x.handle;
        phy = static_cast<uint8_t>(at);
        port = x.ioUnitPort;
        return true;
    }
    return false;
}

namespace {

// The expander change count: one counter per expander, from the state.
uint16_t changeCountOf(const ExpanderModel& x)
{
    return static_cast<uint16_t>(getU64(*x.x, "changeCount", 1, x.where));
}

// Fills in the answer for one SMP function; bad phys and unknown functions get an answer with an
// error result, not a failed call. The request must hold at least two bytes, as the function code
// is read without a length test.
void answerOf(size_t ctrl, const ExpanderModel& x, const uint8_t* request, size_t length, Bytes& answer)
{
    const uint8_t function = request[1];
    // A request too short to carry a phy counts as phy 0xFF. That is above the 128 phys
    // checkExpanders allows, so it ends as a phy that does not exist.
    const unsigned phy = length > 9 ? request[9] : 0xFF;
    switch (function) {
    case SMP_REPORT_GENERAL: {
        answer = smpResponse(function, SMP_RESULT_ACCEPTED, sizeof(SmpReportGeneralResponse));
        auto* g = reinterpret_cast<SmpReportGeneralResponse*>(answer.data());
        const size_t routes = arrayMember(*x.x, "routes").size();
        // The number of route indexes is at least 1, even with no routes; the real count goes into
        // routedSasAddresses.
        scsiPutBe16(g->routeIndexes, static_cast<uint16_t>(std::max<size_t>(routes, 1)));
        g->longResponse = 0x80;
        g->numberOfPhys = static_cast<uint8_t>(x.numPhys);
        g->flags = SMP_GENERAL_EXTERNALLY_CONFIGURABLE_ROUTE_TABLE | SMP_GENERAL_CONFIGURES_OTHERS;
        scsiPutBe64(g->enclosureLogicalId, x.logicalId);
        g->zoning = x.zoning ? 0x01 : 0x00;
        scsiPutBe16(g->routedSasAddresses, static_cast<uint16_t>(routes));
        return;
    }
    case SMP_REPORT_MANUFACTURER: {
        answer = smpResponse(function, SMP_RESULT_ACCEPTED, sizeof(SmpReportManufacturerResponse));
        auto* m = reinterpret_cast<SmpReportManufacturerResponse*>(answer.data());
        const json& chip = x.x->contains("chip") ? (*x.x)["chip"] : json::object();
        m->sas11Format = 0x01;
        // Each identity string comes from the expander, else from its enclosure, else is empty.
        // The vendor is kept in a variable because it also serves as the component vendor.
        std::string vendor = getString(*x.x, "vendor", getString(*x.encl, "vendor", "", x.where), x.where);
        putAscii(reinterpret_cast<uint8_t*>(m->vendor), 8, vendor);
        putAscii(reinterpret_cast<uint8_t*>(m->product), 16,
                 getString(*x.x, "product", getString(*x.encl, "product", "", x.where), x.where));
        putAscii(reinterpret_cast<uint8_t*>(m->revision), 4,
                 getString(*x.x, "revision", getString(*x.encl, "revision", "", x.where), x.where));
        putAscii(reinterpret_cast<uint8_t*>(m->componentVendor), 8, vendor);
        scsiPutBe16(m->componentId, static_cast<uint16_t>(getU64(chip, "componentId", 0, x.where + ".chip")));
        m->componentRevision = static_cast<uint8_t>(getU64(chip, "revision", 0, x.where + ".chip"));
        return;
    }
    case SMP_DISCOVER:
        answer = phy < x.numPhys ? discover(ctrl, x, phy) : smpResponse(function, SMP_RESULT_PHY_DOES_NOT_EXIST, 8);
        return;
    case SMP_REPORT_PHY_ERROR_LOG:
        answer = phy < x.numPhys ? phyErrorLog(x, phy) : smpResponse(function, SMP_RESULT_PHY_DOES_NOT_EXIST, 8);
        return;
    case kSmpReportRouteTableList: answer = routeTableList(x, request, length); return;
    case kSmpVendorEdfb: answer = edfb(x); return;
    case kSmpVendorSecureState: {
        answer = smpResponse(function, SMP_RESULT_ACCEPTED, kSecureBytes);
        const json& chip = x.x->contains("chip") ? (*x.x)["chip"] : json::object();
        scsiPutBe32(answer.data() + 4, static_cast<uint32_t>(getU64(chip, "secureState", 0, x.where + ".chip")));
        return;
    }
    // The answer is a bare header with length 0, so no change count is added to it.
    default: answer = smpResponse(function, SMP_RESULT_UNKNOWN_FUNCTION, 4); return;
    }
}

}  // namespace

// Returns false only when no expander of the controller has the address; an SMP error still counts
// as answered. The change count goes in last, because answerOf replaces the whole buffer.
bool answerModelSmp(size_t ctrl, uint64_t sas, const uint8_t* request, size_t length, Bytes& answer)
{
    int i = expanderBySas(ctrl, sas);
    if (i < 0) return false;
    const ExpanderModel& x = expanderModels(ctrl)[i];
    answerOf(ctrl, x, request, length, answer);
    putExpanderChangeCount(answer, changeCountOf(x));
    return true;
}

uint8_t sasRateCode(const json& value, const std::string& where)
{
    if (value.is_number()) return static_cast<uint8_t>(toU64(value, where));
    const std::string text = value.is_string() ? value.get<std::string>() : std::string();
    static const std::pair<const char*, uint8_t> texts[] = {
        {"1.5", 8}, {"3.0", 9}, {"6.0", 10}, {"12.0", 11}, {"22.5", 12}};
    for (const auto& t : texts)
        if (text.rfind(t.first, 0) == 0) return t.second;
    return 0;
}

// Uses the same defaults as build, such as 24 phys, so that both judge the same values. Some
// values are read only for the check the conversion makes, and the result is dropped.
void checkExpanders(const json& ctrl, const std::string& where)
{
    const json& encls = arrayMember(ctrl, "enclosures");
    std::vector<uint64_t> ids;
    for (const json& e : encls)
        if (e.is_object()) ids.push_back(getU64(e, "id", 0xFFFF, where));
    for (size_t i = 0; i < encls.size(); ++i) {
        const json& e = encls[i];
        if (!e.is_object() || !e.contains("expander")) continue;
        const std::string w = where + ".enclosures[" + std::to_string(i) + "].expander";
        const json& x = e["expander"];
        if (!x.is_object()) fatal(w + " must be an object");
        if (!x.contains("sasAddress")) fatal(w + ".sasAddress is missing");
        toU64(x["sasAddress"], w + ".sasAddress");
        uint64_t phys = getU64(x, "numPhys", 24, w);
        // Two is the least that works: one uplink phy and the SES phy.
        if (phys < 2 || phys > 128) fatal(w + ".numPhys must be 2 to 128");
        const json& up = x.contains("uplink") ? x["uplink"] : json::object();
        std::vector<unsigned> ctrlPhys = phyList(up, "controllerPhys", w + ".uplink");
        std::vector<unsigned> parentPhys = phyList(up, "phys", w + ".uplink");
        // The two sides are equal when both kinds of uplink are given or when neither is, so
        // exactly one kind passes.
        if (ctrlPhys.empty() == !up.contains("enclosure"))
            fatal(w + ".uplink names either controllerPhys or a parent enclosure with its phys");
        if (up.contains("enclosure")) {
            uint64_t parent = getU64(up, "enclosure", 0, w + ".uplink");
            // Rejects an enclosure that names itself and an id that none of the controller's
            // enclosures has.
            if (parent == getU64(e, "id", 0xFFFF, w) || std::find(ids.begin(), ids.end(), parent) == ids.end())
                fatal(w + ".uplink.enclosure must name another enclosure");
            if (parentPhys.empty()) fatal(w + ".uplink.phys is missing");
        }
        size_t k = ctrlPhys.empty() ? parentPhys.size() : ctrlPhys.size();
        uint64_t slots = getU64(e, "slots", 0, where);
        // The extra 1 is the SES phy. With 24 phys and an uplink of 4, 19 slots fit: drives on
        // phys 0 to 18, the uplink on 19 to 22 and SES on 23. With 20 slots the sum is 25, and
        // drives would run into the uplink.
        if (slots + k + 1 > phys) fatal(w + ": the slots, the uplink and the SES phy need more than numPhys phys");
        for (const json& p : arrayMember(x, "phys")) {
            // The default of 0xFFFF makes an entry without "phy" fail the same range test.
            if (!p.is_object() || getU64(p, "phy", 0xFFFF, w) >= phys) fatal(w + ".phys: each needs a phy below numPhys");
            if (p.contains("errors") && (!p["errors"].is_array() || p["errors"].size() != 4))
                fatal(w + ".phys: errors holds four counts");
            getBool(p, "edfb", false, w);
            if (p.contains("linkRate")) sasRateCode(p["linkRate"], w + ".linkRate");
        }
        // Route phys are held below numPhys, the same bound routeTableList sets for the starting
        // phy of a request.
        for (const json& r : arrayMember(x, "routes")) {
            getU64(r, "sasAddress", 0, w + ".routes");
            for (const json& v : arrayMember(r, "phys"))
                if (toU64(v, w + ".routes.phys") >= phys) fatal(w + ".routes: each phy must be below numPhys");
        }
        getBool(x, "zoning", false, w);
    }
}

}  // namespace vt8emu
