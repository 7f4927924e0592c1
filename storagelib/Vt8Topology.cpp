// Library command 1/0x101: the controller's topology as a chain of records
// in the caller's buffer. One walk of Device Page 0 learns every device,
// expander and switch; the chain then follows the controller's phys, the
// expanders' phys to any depth and the switches' ports.
#include <cstring>
#include <new>
#include <vector>

#include "storagelib/Vt8Internal.h"
#include "storagelib/abi/Mpi3Internal.h"
#include "storagelib/abi/Mpi3Topology.h"

namespace {

using namespace vt8topo;

// After masking, this IOC status ends the Device Page 0 walk normally; other nonzero statuses fail
// it.
constexpr uint16_t kIocNoMorePages = 0x22;
// Least number of bytes kept of each IO unit page, however short the page says it is.
constexpr size_t kSasUnitHead = 36;
constexpr size_t kPcieUnitHead = 32;
// A 16-byte head and 255 phy entries of 16 bytes: 4096 bytes.
constexpr uint32_t kUnitPageMost = 16 + 16 * 255;
constexpr size_t kPciePortNum = 40;   // Device Page 0, PCIe form
constexpr size_t kSasPhyNum = 48;     // Device Page 0, SAS form
constexpr size_t kMaxChain = 0xFFFF;  // offsets are 16-bit

// Little-endian and byte by byte, so p need not be aligned.
uint16_t rd16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// One device the walk found. Several phys may name the same device; visited records that its
// record is already in the chain, and offset, meaningful only then, is what later phys link to.
struct DeviceNode {
    uint8_t page[64];
    uint16_t offset = 0;
    bool visited = false;
};
struct ExpanderNode {
    uint8_t page[sizeof(Mpi3SasExpanderPage0)];
    uint16_t offset = 0;
    bool visited = false;
};
struct SwitchNode {
    uint8_t page[sizeof(Mpi3PcieSwitchPage0)];
    uint16_t offset = 0;
    bool visited = false;
};

// Result of the walk. The counts feed the size formula in getTopologyInfo and the vectors answer
// lookups by handle. Lookups return pointers into the vectors, so nothing may be added once the
// chain is being written.
struct CtrlTopology {
    uint32_t ctrlId = 0;
    uint64_t context = 0;
    // Borrowed from the command; failed reads leave their details here.
    VT8_CMD_RSP_T* rsp = nullptr;
    uint16_t devicePage0Count = 0, sasExpDevicePage0Count = 0, pcieSwitchDevicePage0Count = 0;
    uint16_t sataSasDeviceCount = 0, sasExpanderDeviceCount = 0, nvmeDeviceCount = 0;
    uint16_t pcieSwitchDeviceCount = 0, virtualDeviceCount = 0;
    uint32_t totalSASExpPhyCount = 0, totalPCIeSwitchPortCount = 0;
    std::vector<uint8_t> sasUnit, pcieUnit;
    std::vector<DeviceNode> devices;
    std::vector<ExpanderNode> expanders;
    std::vector<SwitchNode> switches;
    // How the walk of Device Page 0 ended: the status of the answer that
    // said there was no further device.
    Mpi3StatusReplyDescriptor walkEnd{};
};

// A failed read of Device Page 0 with the status in desc.
uint32_t devicePageFailed(CtrlTopology& t, const Mpi3StatusReplyDescriptor& desc)
{
    t.rsp->VTStatus = VT8_STATUS_FW_CONFIG_PAGE;
    t.rsp->VTExtStat = VT8_EXT_STAT_CONFIG_PAGE;
    t.rsp->fwStatus.mpiFunction = MPI3_FUNCTION_CONFIG;
    // The status goes out unmasked, as the firmware gave it.
    t.rsp->fwStatus.IOCStatus = desc.IOCStatus;
    t.rsp->fwStatus.IOCLogInfo = desc.IOCLogInfo;
    t.rsp->fwStatus.extStatus.cfgStat.pageType = MPI3_CONFIG_PAGETYPE_DEVICE;
    t.rsp->fwStatus.extStatus.cfgStat.pageNumber = 0;
    // The length is in 4-byte units, so the 64-byte page is reported as 16.
    t.rsp->fwStatus.extStatus.cfgStat.pageLength = 64 / 4;
    return VT8_STATUS_FW_CONFIG_PAGE;
}

// A handle that a phy names (an IO unit page, an expander's phy page) is a
// device that is there: when the walk of Device Page 0 did not reach it,
// the answer that ended the walk ("no further page") contradicts what the
// firmware says of its phys, and is a failed read of Device Page 0.
uint32_t namedDeviceUnwalked(CtrlTopology& t, uint16_t handle)
{
    vt8DebugLog(VT8_DBG_ERROR, "%s: device handle 0x%x is named by a phy but the device walk ended before it",
                __func__, handle);
    return devicePageFailed(t, t.walkEnd);
}

// The chain being written: every write stays within the computed size; a
// write past it (a firmware whose answers changed between the count and the
// walk) is dropped and remembered.
struct Chain {
    uint8_t* buf = nullptr;
    // The computed chain size, which can be less than the caller's buffer; bytes beyond it are not
    // written.
    size_t size = 0;
    bool overrun = false;
    // Tests and records at once: with size 64, 8 bytes at 60 would end at 68, so the answer is
    // false and overrun stays set for the final check in getTopologyInfo.
    bool fits(size_t at, size_t n)
    {
        if (at + n <= size) return true;
        overrun = true;
        return false;
    }
    void put8(size_t at, uint8_t v)
    {
        if (fits(at, 1)) buf[at] = v;
    }
    void put16(size_t at, uint16_t v)
    {
        if (fits(at, 2)) {
            buf[at] = static_cast<uint8_t>(v);
            buf[at + 1] = static_cast<uint8_t>(v >> 8);
        }
    }
    void put32(size_t at, uint32_t v)
    {
        // The range is tested as a whole before the first byte, so a value is written completely
        // or not at all.
        if (fits(at, 4))
            for (int i = 0; i < 4; ++i) buf[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    void put64(size_t at, uint64_t v)
    {
        if (fits(at, 8))
            for (int i = 0; i < 8; ++i) buf[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    // Reads past the end give 0 and do not set overrun, which is kept for lost writes.
    uint8_t get8(size_t at) const { return at < size ? buf[at] : 0; }
    uint16_t get16(size_t at) const { return at + 2 <= size ? rd16(buf + at) : 0; }
    void head(size_t at, uint32_t recordSize, uint8_t type)
    {
        put8(at, kHeaderFilled);
        put32(at + kRecSize, recordSize);
        put8(at + kRecType, type);
    }
    // Available and actual count are the same number because room for the full list is reserved at
    // once.
    void listHead(size_t at, uint16_t count)
    {
        put8(at, kListFilled);
        put16(at + kListAvailable, count);
        put16(at + kListCount, count);
        put16(at + kListElementSize, kEntryBytes);
    }
};

uint8_t classifyTopologyDevice(const uint8_t* page)
{
    const auto* p = reinterpret_cast<const Mpi3DevicePage0*>(page);
    // The virtual flag outranks the form, so a virtual device is not taken for a SAS or PCIe one.
    if (p->Flags & MPI3_DEVICE0_FLAGS_VIRTUAL) return kVirtual;
    if (p->DeviceForm == MPI3_DEVICE_FORM_SAS_SATA) {
        const uint16_t info = p->form.sasSata.DeviceInfo;
        switch (info & MPI3_SAS_DEVICE_INFO_TYPE_MASK) {
        case MPI3_SAS_DEVICE_INFO_END_DEVICE:
            // An end device counts only when it is a SATA or SSP target; one without either bit,
            // such as a pure initiator, gets no record.
            return (info & (MPI3_SAS_DEVICE_INFO_STP_SATA_TARGET | MPI3_SAS_DEVICE_INFO_SSP_TARGET)) ? kSasSata
                                                                                                    : kNoDevice;
        case MPI3_SAS_DEVICE_INFO_EXPANDER: return kExpander;
        default: return kNoDevice;
        }
    }
    if (p->DeviceForm == MPI3_DEVICE_FORM_PCIE) {
        switch (p->form.pcie.DeviceInfo & MPI3_SAS_DEVICE_INFO_TYPE_MASK) {
        case MPI3_PCIE_DEVICE_INFO_NVME: return kNvme;
        case MPI3_PCIE_DEVICE_INFO_SWITCH: return kSwitch;
        case MPI3_PCIE_DEVICE_INFO_VIRTUAL: return kVirtual;
        default: return kNoDevice;
        }
    }
    return kNoDevice;
}

// Linear search; null means the walk did not store this handle. The pointer aims into t.devices.
DeviceNode* getDevicePage0ByDevHandle(CtrlTopology& t, uint16_t handle)
{
    for (DeviceNode& n : t.devices)
        if (reinterpret_cast<const Mpi3DevicePage0*>(n.page)->DevHandle == handle) return &n;
    return nullptr;
}

ExpanderNode* getExpanderPage0NodeByDevHandle(CtrlTopology& t, uint16_t handle)
{
    for (ExpanderNode& n : t.expanders)
        if (reinterpret_cast<const Mpi3SasExpanderPage0*>(n.page)->DevHandle == handle) return &n;
    return nullptr;
}

SwitchNode* getSwitchPage0NodeByDevHandle(CtrlTopology& t, uint16_t handle)
{
    for (SwitchNode& n : t.switches)
        if (reinterpret_cast<const Mpi3PcieSwitchPage0*>(n.page)->DevHandle == handle) return &n;
    return nullptr;
}

// For an expander or switch the callers use this number as an index into its own list, to find the
// entry that faces the controller. Forms other than SAS and PCIe give 0.
uint8_t attachedConnectionOf(const DeviceNode& d)
{
    const auto* p = reinterpret_cast<const Mpi3DevicePage0*>(d.page);
    if (p->DeviceForm == MPI3_DEVICE_FORM_SAS_SATA) return d.page[MPI3_DEVICE0_SAS_ATTACHED_PHY];
    if (p->DeviceForm == MPI3_DEVICE_FORM_PCIE) return d.page[kPciePortNum];
    return 0;
}

// Reads a whole IO unit page in one request, in a buffer that holds the
// largest page (255 phys); the kept copy is the page's own length, at least
// its head, so that the head's fields are there.
uint32_t readUnitPage(CtrlTopology& t, bool sas, std::vector<uint8_t>& out)
{
    const size_t head = sas ? kSasUnitHead : kPcieUnitHead;
    // Zero filled, so bytes the firmware does not return read as 0.
    out.assign(kUnitPageMost, 0);
    uint32_t rc = sas ? getSASIOUnitPage0(t.ctrlId, out.data(), kUnitPageMost, 2, t.context, t.rsp)
                      : getPCIeIOUnitPage0(t.ctrlId, out.data(), kUnitPageMost, 2, t.context, t.rsp);
    if (rc != 0) {
        vt8DebugLog(VT8_DBG_ERROR,
                    sas ? "%s: SASIOUnitPage0 read, status=0x%x" : "%s: PCIeIOUnitPage0 read failed, status=0x%x",
                    "initializeCtrlTopology", rc);
        return rc;
    }
    // Bytes 4 and 5 hold the page length in 4-byte units: a value of 100 means 400 bytes.
    const size_t length = size_t(rd16(out.data() + 4)) * 4;
    // Clamped at both ends. A SAS page claiming 20 bytes is kept at 36, and a claim of 0xFFFF
    // units, 262140 bytes, is cut to 4096.
    out.resize(length < head ? head : length > kUnitPageMost ? kUnitPageMost : length);
    return 0;
}

// Asks for the device after the last handle until the firmware reports no more. Expander and
// switch pages are read as their devices turn up, and the two IO unit pages last. Any failed read
// ends the whole collection.
uint32_t initializeCtrlTopology(CtrlTopology& t)
{
    // Asking after 0xFFFF yields the first device.
    uint16_t handle = 0xFFFF;
    for (;;) {
        DeviceNode node;
        std::memset(node.page, 0, sizeof node.page);
        Mpi3StatusReplyDescriptor desc;
        std::memset(&desc, 0, sizeof desc);
        uint32_t rc = getDevicePage0(t.ctrlId, node.page, handle, 0, &desc, t.context, t.rsp);
        if (rc != 0) return rc;
        // The raw status can carry bits besides the code, so the comparison uses the masked value.
        const uint16_t ioc = desc.IOCStatus & MPI3_IOCSTATUS_STATUS_MASK;
        if (ioc == kIocNoMorePages) {
            vt8DebugLog(VT8_DBG_DETAIL, "%s: No more device page 0, pStatusReplyDescriptor->IOCStatus=0x%x ",
                        __func__, desc.IOCStatus);
            // Kept because namedDeviceUnwalked reports this answer when a phy later names a device
            // the walk did not deliver.
            t.walkEnd = desc;
            break;
        }
        if (ioc != 0)
            return devicePageFailed(t, desc);
        const auto* p = reinterpret_cast<const Mpi3DevicePage0*>(node.page);
        // The walk goes up by handle; a firmware that hands back a handle
        // at or below the one asked after, or the walk's own start (0xFFFF,
        // never a device), would never end it.
        if (p->DevHandle == 0xFFFF || (handle != 0xFFFF && p->DevHandle <= handle)) {
            vt8DebugLog(VT8_DBG_WARN, "%s: device handle 0x%x does not follow 0x%x, walk ended", __func__,
                        p->DevHandle, handle);
            break;
        }
        // Tested ahead of the form, in the same order as classifyTopologyDevice.
        if (p->Flags & MPI3_DEVICE0_FLAGS_VIRTUAL) {
            ++t.virtualDeviceCount;
        } else if (p->DeviceForm == MPI3_DEVICE_FORM_SAS_SATA) {
            const uint16_t info = p->form.sasSata.DeviceInfo;
            const uint16_t kind = info & MPI3_SAS_DEVICE_INFO_TYPE_MASK;
            if (kind == MPI3_SAS_DEVICE_INFO_END_DEVICE &&
                (info & (MPI3_SAS_DEVICE_INFO_STP_SATA_TARGET | MPI3_SAS_DEVICE_INFO_SSP_TARGET))) {
                ++t.sataSasDeviceCount;
            } else if (kind == MPI3_SAS_DEVICE_INFO_EXPANDER) {
                ExpanderNode x;
                std::memset(x.page, 0, sizeof x.page);
                rc = getSASExpanderPage0(t.ctrlId, x.page, p->DevHandle, 1, t.context, t.rsp);
                if (rc != 0) return rc;
                t.expanders.push_back(x);
                ++t.sasExpanderDeviceCount;
                ++t.sasExpDevicePage0Count;
                // Each expander's phy list takes one entry per phy, so the total is needed to size
                // the chain.
                t.totalSASExpPhyCount += reinterpret_cast<const Mpi3SasExpanderPage0*>(x.page)->NumPhys;
            }
        } else if (p->DeviceForm == MPI3_DEVICE_FORM_PCIE) {
            const uint16_t kind = p->form.pcie.DeviceInfo & MPI3_SAS_DEVICE_INFO_TYPE_MASK;
            if (kind == MPI3_PCIE_DEVICE_INFO_NVME) {
                ++t.nvmeDeviceCount;
            } else if (kind == MPI3_PCIE_DEVICE_INFO_SWITCH) {
                SwitchNode s;
                std::memset(s.page, 0, sizeof s.page);
                rc = getPCIeSwitchPage0(t.ctrlId, s.page, p->DevHandle, 1, t.context, t.rsp);
                if (rc != 0) return rc;
                t.switches.push_back(s);
                ++t.pcieSwitchDeviceCount;
                ++t.pcieSwitchDevicePage0Count;
                t.totalPCIeSwitchPortCount += reinterpret_cast<const Mpi3PcieSwitchPage0*>(s.page)->NumPorts;
            }
        }
        // Devices that fit none of the counted kinds are stored too; otherwise a phy naming one
        // would be reported as a device the walk missed.
        t.devices.push_back(node);
        ++t.devicePage0Count;
        // p points into the local node, which push_back copied, so it is still valid even if the
        // vector moved its elements.
        handle = p->DevHandle;
    }
    uint32_t rc = readUnitPage(t, true, t.sasUnit);
    // Both pages are required: a failed PCIe read fails the command even on a controller with only
    // SAS devices.
    if (rc == 0) rc = readUnitPage(t, false, t.pcieUnit);
    return rc;
}

// The end-device record of a phy entry, or a link to the one written before.
void endDeviceRecord(Chain& c, DeviceNode& d, uint8_t type, size_t entry, size_t offsetField, uint16_t& next)
{
    if (d.visited) {
        c.put16(entry + offsetField, d.offset);
        return;
    }
    const size_t size = type == kVirtual ? kVirtualRecord : kDeviceRecord;
    // Nothing is marked until the room is certain, so a device whose record did not fit is not
    // linked to later.
    if (!c.fits(next, size)) return;
    d.visited = true;
    d.offset = next;
    c.put16(entry + offsetField, next);
    const auto* p = reinterpret_cast<const Mpi3DevicePage0*>(d.page);
    c.head(next, static_cast<uint32_t>(size), type);
    if (type == kSasSata) {
        c.put16(next + kSasPersistentId, p->PersistentID);
        // Drops the three type bits and keeps the six above them: DeviceInfo 0x0088 gives 0x11.
        c.put8(next + kSasProtocols, static_cast<uint8_t>((p->form.sasSata.DeviceInfo >> 3) & 0x3F));
        c.put64(next + kSasAddress, p->form.sasSata.SASAddress);
    } else if (type == kNvme) {
        c.put8(next + kNvmePort, d.page[kPciePortNum]);
        c.put16(next + kNvmePersistentId, p->PersistentID);
        c.put64(next + kNvmeWwid, p->form.pcie.WWID);
    } else {
        c.put8(next + kVirtualPhy, d.page[kSasPhyNum]);
        c.put16(next + kVirtualPersistentId, p->PersistentID);
        // A virtual device can have either form, and the identifier sits in a different field in
        // each.
        c.put64(next + kVirtualWwid, p->DeviceForm == MPI3_DEVICE_FORM_PCIE ? p->form.pcie.WWID
                                                                            : p->form.sasSata.SASAddress);
    }
    // The cast loses nothing: fits has shown that next + size is within the chain, which is at
    // most 0xFFFF bytes.
    next = static_cast<uint16_t>(next + size);
}

// The expander's record and phy list at next; the list offset, or 0 when
// it does not fit.
size_t expanderRecord(Chain& c, ExpanderNode& x, uint64_t sasAddr, uint16_t& next)
{
    const uint8_t phys = reinterpret_cast<const Mpi3SasExpanderPage0*>(x.page)->NumPhys;
    // Record, list head and one entry per phy are claimed as one block, so an expander is never
    // written without its list.
    const size_t total = kDeviceRecord + kListHead + kEntryBytes * phys;
    if (!c.fits(next, total)) return 0;
    // Set before its phys are walked, so a phy that leads back here, as the one to its parent
    // does, becomes a link and not an endless descent.
    x.visited = true;
    x.offset = next;
    const size_t list = next + kDeviceRecord;
    c.head(next, kDeviceRecord, kExpander);
    c.put16(next + kRecListOffset, static_cast<uint16_t>(list));
    c.put64(next + kSasAddress, sasAddr);
    c.listHead(list, phys);
    // Moves past the whole phy list, which is still to be filled; the records of attached devices
    // then land behind it.
    next = static_cast<uint16_t>(next + total);
    return list;
}

// The expander a phy entry leads to (null when its Expander Page 0 is not
// known): linked when it was walked before, else given its record and phy
// list at next. The offset of the new phy list, 0 otherwise.
size_t linkOrAddExpander(CtrlTopology& t, Chain& c, const DeviceNode& d, size_t entry, uint16_t& next,
                         ExpanderNode** found)
{
    const auto* dp = reinterpret_cast<const Mpi3DevicePage0*>(d.page);
    ExpanderNode* x = getExpanderPage0NodeByDevHandle(t, dp->DevHandle);
    *found = x;
    // Left to the caller, which logs the miss and skips the phy.
    if (!x)
        return 0;
    if (x->visited) {
        c.put16(entry + kPhyAttachedOffset, x->offset);
        return 0;
    }
    // The record is written only once the expander is known to be new, so
    // a link to a walked expander never writes past the chain.
    const size_t list = expanderRecord(c, *x, dp->form.sasSata.SASAddress, next);
    if (list != 0)
        c.put16(entry + kPhyAttachedOffset, x->offset);
    return list;
}

// Fills an expander's phy list with one Expander Page 1 read per phy. The descent is depth first:
// an attached expander's list and everything below it are written before the next phy here. list
// must already have its head, since the number of phys is read back from the chain.
uint32_t populateAndExploreExpPhy(CtrlTopology& t, Chain& c, uint16_t expHandle, size_t list, uint16_t& next,
                                  uint8_t ioUnitPort, unsigned depth)
{
    // Every failure puts next back to this value. Bytes already written stay, but the command then
    // fails as a whole.
    const uint16_t saved = next;
    const uint16_t count = c.get16(list + kListCount);
    for (uint16_t phy = 0; phy < count && phy <= 0xFF; ++phy) {
        const size_t entry = list + kListHead + kEntryBytes * phy;
        c.put8(entry + kPhyIoUnitPort, ioUnitPort);
        Mpi3SasExpanderPage1 page1;
        std::memset(&page1, 0, sizeof page1);
        uint32_t rc = getSASExpanderPage1(t.ctrlId, expHandle, &page1, static_cast<uint8_t>(phy), t.context, t.rsp);
        if (rc != 0) {
            next = saved;
            return rc;
        }
        c.put8(entry + kPhyNumber, static_cast<uint8_t>(phy));
        DeviceNode* d = getDevicePage0ByDevHandle(t, page1.AttachedDevHandle);
        // Handles 0 and 0xFFFF mean that nothing is attached, which is no error; the phy keeps its
        // number and flags and has no attached device.
        if (!d && page1.AttachedDevHandle != 0 && page1.AttachedDevHandle != 0xFFFF) {
            next = saved;
            return namedDeviceUnwalked(t, page1.AttachedDevHandle);
        }
        if (d) {
            c.put8(entry + kPhyAttachedPhy, attachedConnectionOf(*d));
            // The entry facing the controller was marked by getTopologyInfo beforehand.
            // Classifying the attached handle would overwrite that mark.
            if (c.get8(entry + kPhyAttachedType) != kController)
                c.put8(entry + kPhyAttachedType, classifyTopologyDevice(d->page));
        }
        // The upper half of the rate byte is tested: 0x1A gives 1, a disabled phy. The other flag
        // bits are preserved.
        if ((page1.NegotiatedLinkRate >> 4) == 1)
            c.put8(entry + kPhyFlags, static_cast<uint8_t>(c.get8(entry + kPhyFlags) | kPhyDisabled));
        // Read back from the chain, since the type may be the controller mark set in advance and
        // not the class of d. An entry so marked matches no branch below.
        const uint8_t type = c.get8(entry + kPhyAttachedType);
        if (!d) continue;
        if (type == kSasSata || type == kNvme || type == kVirtual) {
            endDeviceRecord(c, *d, type, entry, kPhyAttachedOffset, next);
        } else if (type == kExpander) {
            ExpanderNode* child = nullptr;
            const size_t childList = linkOrAddExpander(t, c, *d, entry, next, &child);
            if (!child) {
                vt8DebugLog(VT8_DBG_WARN,
                            "%s: getExpanderPage0NodeByDevHandle failed, status=0x%x, Skipping this device, Before "
                            "pTopologyBuffer=%p",
                            __func__, 1u, static_cast<void*>(c.buf));
                continue;
            }
            // Zero means the expander was already walked and is now linked, or had no room.
            // Neither may be descended into.
            if (childList == 0)
                continue;
            const auto* cp = reinterpret_cast<const Mpi3SasExpanderPage0*>(child->page);
            Mpi3SasExpanderPage1 back;
            std::memset(&back, 0, sizeof back);
            // Reads the child's side of the link; if that fails, the walk fails before the child
            // is explored.
            rc = getSASExpanderPage1(t.ctrlId, cp->DevHandle, &back, page1.AttachedPhyIdentifier, t.context, t.rsp);
            if (rc != 0) {
                next = saved;
                return rc;
            }
            // The index comes from the firmware, so it is held to the child's phy count before an
            // entry address is made from it.
            if (page1.AttachedPhyIdentifier < cp->NumPhys) {
                const size_t facing = childList + kListHead + kEntryBytes * page1.AttachedPhyIdentifier;
                c.put8(facing + kPhyIoUnitPort, cp->IOUnitPort);
                c.put8(facing + kPhyAttachedType, kExpander);
            }
            // The controller's own call starts at 1, so lists are walked down to level 128. An
            // expander below that has its record and list head, but its entries stay unfilled.
            if (depth >= 128) {
                vt8DebugLog(VT8_DBG_WARN, "%s: expander chain deeper than 128, not followed", __func__);
                continue;
            }
            // A failed read below this expander fails the walk as one at
            // the first level does: the devices it would have reached are
            // named by the firmware and cannot be passed over.
            rc = populateAndExploreExpPhy(t, c, cp->DevHandle, childList, next, cp->IOUnitPort, depth + 1);
            if (rc != 0) {
                vt8DebugLog(VT8_DBG_ERROR, "%s: populateAndExploreExpPhy failed, status=0x%x", __func__, rc);
                next = saved;
                return rc;
            }
        } else if (type == kSwitch) {
            // The entry keeps the switch type but gets no record and no offset.
            vt8DebugLog(VT8_DBG_WARN, "%s: ***** VT8_PCIE_SWITCH_DEVICE ***** Not SUpported *****", __func__);
        }
    }
    return 0;
}

// Switch counterpart of populateAndExploreExpPhy. It does not descend: end devices get records,
// while an expander or switch below is typed, logged and left without one.
uint32_t populateAndExploreSwitchPorts(CtrlTopology& t, Chain& c, uint16_t switchHandle, size_t list, uint16_t& next,
                                       uint8_t ioUnitPort)
{
    const uint16_t saved = next;
    const uint16_t count = c.get16(list + kListCount);
    for (uint16_t port = 0; port < count && port <= 0xFF; ++port) {
        const size_t entry = list + kListHead + kEntryBytes * port;
        c.put8(entry + kPhyIoUnitPort, ioUnitPort);
        Mpi3PcieSwitchPage1 page1;
        std::memset(&page1, 0, sizeof page1);
        uint32_t rc = getPCIeSwitchPage1(t.ctrlId, switchHandle, &page1, static_cast<uint8_t>(port), t.context, t.rsp);
        if (rc != 0) {
            next = saved;
            return rc;
        }
        c.put8(entry + kPhyNumber, static_cast<uint8_t>(port));
        c.put8(entry + 2, 0xFF);
        DeviceNode* d = getDevicePage0ByDevHandle(t, page1.AttachedDevHandle);
        // A port without a known device keeps only what was set above, and the port facing the
        // controller keeps its mark.
        if (!d || c.get8(entry + kPortAttachedType) == kController) continue;
        const uint8_t type = classifyTopologyDevice(d->page);
        c.put8(entry + kPortAttachedType, type);
        if (type == kSasSata || type == kNvme || type == kVirtual)
            endDeviceRecord(c, *d, type, entry, kPortAttachedOffset, next);
        else if (type == kExpander || type == kSwitch)
            vt8DebugLog(VT8_DBG_WARN, "%s: device type %u below a switch not supported", __func__, type);
    }
    return 0;
}

// Null when the entry is not wholly inside the kept page, as the phy count may exceed what the
// page holds. With a 32-byte page and first 16, entry 0 ends at 32 and is returned, while entry 1
// would end at 48 and is not.
const uint8_t* unitEntry(const std::vector<uint8_t>& page, size_t first, size_t i)
{
    const size_t at = first + 16 * i;
    return at + 16 <= page.size() ? page.data() + at : nullptr;
}

}  // namespace

// Checks the buffer, walks the devices, computes the chain size, then writes the header, the
// controller record and what hangs on each controller phy. A buffer of exactly kHeaderBytes is a
// size query and is answered after the walk. The status is both returned and stored in the
// response.
uint32_t getTopologyInfo(LibCmdParam* plcp)
{
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Entry", __func__);
    VT8_CMD_RSP_T& rsp = plcp->cmdRsp;
    auto fail = [&](uint32_t rc) {
        rsp.VTStatus = rc;
        return rc;
    };
    if (plcp->numDataBufElements == 0) return fail(VT8_STATUS_DATA_BUF_COUNT_ZERO);
    uint8_t* buf = vt8BufPtr(plcp->databuf[0]);
    const uint32_t length = plcp->databuf[0].length;
    if (buf == nullptr) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: address is NULL", __func__);
        return fail(VT8_STATUS_NULL_POINTER);
    }
    if (length < kHeaderBytes) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Buffer too short, plcp->databuf[0].length=0x%x, status=0x%x", __func__, length,
                    VT8_STATUS_INVALID_PARAMETER);
        return fail(VT8_STATUS_INVALID_PARAMETER);
    }
    if (plcp->databuf[0].flags != VT8_DATA_FLAG_OUT_OF_LIB) return fail(VT8_STATUS_INVALID_DATA_BUF_FLAG);
    // The chain relies on this: fields not written later, such as the offset of a phy with nothing
    // attached, must read as 0, and the expander and switch walks read types back from the buffer.
    std::memset(buf, 0, length);

    CtrlTopology t;
    t.ctrlId = plcp->ctrlId;
    t.context = plcp->context;
    t.rsp = &rsp;
    uint32_t rc = 0;
    // The vectors grow only in here; the code that writes the chain allocates nothing.
    try {
        rc = initializeCtrlTopology(t);
    } catch (const std::bad_alloc&) {
        rc = VT8_STATUS_NO_MEMORY;
    }
    if (rc != 0) return fail(rc);

    const uint8_t P = t.sasUnit[offsetof(Mpi3SasIOUnitPage0, NumPhys)];
    const uint8_t pciePhys = t.pcieUnit[12];
    // Counted in units of 8 bytes: 4 for the fixed front part and one per controller phy, 4 per
    // virtual device, 4 plus its phys or ports per expander or switch, 3 per end device. Eight
    // phys and one SAS disk give 8 * (8 + 4 + 3) = 120 bytes; an added expander with 12 phys
    // brings it to 248.
    const uint64_t size = 8ull * (P + 4 + 4ull * t.virtualDeviceCount +
                                  (uint64_t(t.totalSASExpPhyCount) + 4 * t.sasExpanderDeviceCount) +
                                  (uint64_t(t.totalPCIeSwitchPortCount) + 4 * t.pcieSwitchDeviceCount) +
                                  3ull * (t.sataSasDeviceCount + t.nvmeDeviceCount));
    // Offsets are 16-bit: a larger chain could not be followed.
    if (size > kMaxChain) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: topology of %llu bytes exceeds the 16-bit offsets", __func__,
                    static_cast<unsigned long long>(size));
        return fail(VT8_STATUS_INVALID_PARAMETER);
    }
    // The length equal to the header is let through as a size query. Otherwise the first byte
    // tells the caller that the buffer was too short, and no part of the chain is written.
    if (length > kHeaderBytes && length < size) {
        buf[0] = kHeaderShort;
        vt8DebugLog(VT8_DBG_ERROR, "%s: Buffer too short, plcp->databuf[0].length=0x%x, status=0x%x", __func__, length,
                    VT8_STATUS_INVALID_PARAMETER);
        return fail(VT8_STATUS_INVALID_PARAMETER);
    }
    Chain c;
    c.buf = buf;
    // For a size query the limit is the header itself, so a stray write could not pass the
    // caller's buffer.
    c.size = length == kHeaderBytes ? kHeaderBytes : static_cast<size_t>(size);
    c.put8(0, kHeaderFilled);
    // The full size goes out even when only the header was asked for, so the caller knows what to
    // allocate for a second call.
    c.put32(kRecSize, static_cast<uint32_t>(size));
    auto done = [&](uint32_t status) {
        rsp.VTStatus = status;
        rsp.dataBufStatus.numberOfElements = plcp->numDataBufElements;
        // Clears every buffer's result first, then reports the first one as filled; only
        // databuf[0] is used. The second limit keeps i within the result array when the element
        // count is larger.
        for (uint32_t i = 0; i < plcp->numDataBufElements && i < VT8_MAX_DATA_BUFS; ++i) vt8SetBufResult(rsp, i, 0, 0);
        vt8SetBufResult(rsp, 0, static_cast<uint32_t>(size < length ? size : length), VT8_BUF_STATUS_FILLED);
        return status;
    };
    if (length == kHeaderBytes) {
        vt8DebugLog(VT8_DBG_DETAIL, "%s: Header requested", __func__);
        return done(0);
    }

    c.head(kControllerRecord, kControllerBytes, kController);
    c.put16(kControllerRecord + kRecListOffset, kControllerPhyList);
    c.listHead(kControllerPhyList, P);
    // Device records start behind the controller's complete phy list, and next moves up from here
    // with each record added.
    uint16_t next = static_cast<uint16_t>(kControllerPhyList + kListHead + kEntryBytes * P);
    for (uint16_t i = 0; i < P; ++i) {
        const size_t entry = kControllerPhyList + kListHead + kEntryBytes * i;
        const uint8_t* sas = unitEntry(t.sasUnit, offsetof(Mpi3SasIOUnitPage0, PhyData), i);
        const uint8_t port = sas ? sas[offsetof(Mpi3SasIOUnit0Phy, IOUnitPort)] : 0;
        c.put8(entry + kPhyIoUnitPort, port);
        c.put8(entry + kPhyNumber, static_cast<uint8_t>(i));
        uint16_t handle = sas ? rd16(sas + offsetof(Mpi3SasIOUnit0Phy, AttachedDevHandle)) : 0;
        // SAS and PCIe share phy numbers: when the SAS page names no device for phy i, the PCIe
        // page is asked about the same i, as long as it has that many phys.
        if ((handle == 0 || handle == 0xFFFF) && i < pciePhys) {
            const uint8_t* pcie = unitEntry(t.pcieUnit, 16, i);
            handle = pcie ? rd16(pcie + offsetof(Mpi3PcieIOUnit0Phy, AttachedDevHandle)) : 0;
        }
        if (handle == 0 || handle == 0xFFFF) continue;
        DeviceNode* d = getDevicePage0ByDevHandle(t, handle);
        // The buffer may already hold part of the chain, but the failing status tells the caller
        // not to use it.
        if (!d) return fail(namedDeviceUnwalked(t, handle));
        const uint8_t connection = attachedConnectionOf(*d);
        const uint8_t type = classifyTopologyDevice(d->page);
        c.put8(entry + kPhyAttachedPhy, connection);
        c.put8(entry + kPhyAttachedType, type);
        const auto* dp = reinterpret_cast<const Mpi3DevicePage0*>(d->page);
        if (type == kSasSata || type == kNvme || type == kVirtual) {
            endDeviceRecord(c, *d, type, entry, kPhyAttachedOffset, next);
        } else if (type == kExpander) {
            ExpanderNode* x = nullptr;
            const size_t list = linkOrAddExpander(t, c, *d, entry, next, &x);
            if (!x) {
                vt8DebugLog(VT8_DBG_WARN, "%s: pExpPage0Node is NULL", __func__);
                continue;
            }
            // Another phy of the same wide link was handled before and the entry is already
            // linked, or there was no room.
            if (list == 0)
                continue;
            const auto* xp = reinterpret_cast<const Mpi3SasExpanderPage0*>(x->page);
            Mpi3SasExpanderPage1 page1;
            std::memset(&page1, 0, sizeof page1);
            // Read from the expander's side: the phy facing the controller names the controller
            // phy it is joined to, which the entry below needs.
            rc = getSASExpanderPage1(t.ctrlId, xp->DevHandle, &page1, connection, t.context, &rsp);
            if (rc != 0) return fail(rc);
            if (connection < xp->NumPhys) {
                const size_t facing = list + kListHead + kEntryBytes * connection;
                c.put8(facing + kPhyIoUnitPort, xp->IOUnitPort);
                c.put8(facing + kPhyNumber, connection);
                c.put8(facing + kPhyAttachedPhy, page1.AttachedPhyIdentifier);
                // Must be set before the walk, which reads this type to know that it should not
                // classify the entry or follow it back.
                c.put8(facing + kPhyAttachedType, kController);
            }
            rc = populateAndExploreExpPhy(t, c, xp->DevHandle, list, next, xp->IOUnitPort, 1);
            if (rc != 0) return fail(rc);
        } else if (type == kSwitch) {
            SwitchNode* s = getSwitchPage0NodeByDevHandle(t, dp->DevHandle);
            if (!s) continue;
            if (s->visited) {
                c.put16(entry + kPhyAttachedOffset, s->offset);
                continue;
            }
            const auto* sp = reinterpret_cast<const Mpi3PcieSwitchPage0*>(s->page);
            const size_t total = kDeviceRecord + kListHead + kEntryBytes * sp->NumPorts;
            // fits has set overrun, so the command ends in the failure after the loop even though
            // this phy is merely skipped.
            if (!c.fits(next, total)) continue;
            s->visited = true;
            s->offset = next;
            c.put16(entry + kPhyAttachedOffset, next);
            const size_t list = next + kDeviceRecord;
            c.head(next, kDeviceRecord, kSwitch);
            c.put16(next + kRecListOffset, static_cast<uint16_t>(list));
            c.put64(next + kSwitchWwid, sp->WWID);
            c.listHead(list, sp->NumPorts);
            if (connection < sp->NumPorts) {
                const size_t facing = list + kListHead + kEntryBytes * connection;
                c.put8(facing + kPhyIoUnitPort, port);
                c.put8(facing + kPhyNumber, connection);
                c.put8(facing + 2, port);
                // Set before the ports are walked, so that the walk leaves this entry's type
                // alone.
                c.put8(facing + kPortAttachedType, kController);
            }
            // Has to precede the walk of the ports, or the first attached device would be written
            // over the switch's own record.
            next = static_cast<uint16_t>(next + total);
            rc = populateAndExploreSwitchPorts(t, c, sp->DevHandle, list, next, sp->IOUnitPort);
            if (rc != 0) return fail(rc);
        }
    }
    // Checked once here, as dropped writes do not stop the loop; a chain with gaps is not reported
    // as filled.
    if (c.overrun) {
        // The firmware's answers changed between the count and the walk.
        vt8DebugLog(VT8_DBG_ERROR, "%s: the topology outgrew its computed size of %llu bytes", __func__,
                    static_cast<unsigned long long>(size));
        return fail(VT8_STATUS_INVALID_PARAMETER);
    }
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Exit, status=0x%x", __func__, 0u);
    return done(0);
}
