// Driver node discovery: opening the bsg, NVMe and legacy control nodes and
// making one controller record for every node that answers as a controller.
#include <fcntl.h>

#include <bitset>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "storagelib/Vt8Devices.h"
#include "storagelib/platform/Vt8Platform.h"

namespace {

// Opens a fixed node for reading and writing after the platform layer has mapped its path. A path
// that cannot be mapped is reported as ENOENT, so callers can read errno after any negative result
// and treat it like a missing node.
int openFixed(const char* path)
{
    const Vt8Platform& os = vt8Platform();
    char mapped[512];
    // The result may point into mapped, so it is used only while this frame lives.
    const char* where = os.fixedPath(path, mapped, sizeof mapped);
    if (where == nullptr) {
        errno = ENOENT;
        return -1;
    }
    return os.open(where, O_RDWR);
}

// The nodes a node directory lists of one kind ("<prefix><number>"), read
// once before its nodes are tried: a node it does not list is not there, and
// is not opened (the open would fail with ENOENT; a run without controllers
// would otherwise try a thousand nodes twice). A directory that does not
// exist lists nothing; one that cannot be read leaves every node to be tried.
struct NodeListing {
    // Stays false when the directory could not be read; the empty set of numbers then means
    // unknown, not absent.
    bool read = false;
    // One bit more than the node limit, because nodeNumber accepts the limit itself and the NVMe
    // loop can reach it when no bsg node was opened.
    std::bitset<VT8_MAX_DRIVER_NODES + 1> numbers;   // the numbers of the listed nodes

    bool mayHold(int number) const
    {
        // A negative number turns into a huge index through the cast and fails the size check, so
        // the bitset is not read out of range.
        return !read || (static_cast<size_t>(number) < numbers.size() && numbers[static_cast<size_t>(number)]);
    }
};

// The number a node name gives after the prefix, written as the node
// format writes it (decimal, no sign, no leading zero), or -1.
int nodeNumber(const char* name, const char* prefix)
{
    const size_t length = std::strlen(prefix);
    if (std::strncmp(name, prefix, length) != 0)
        return -1;
    const char* digits = name + length;
    // Requires at least one digit and refuses a leading zero: "nvme0" passes, while "nvme" and
    // "nvme01" do not, since the node format would never produce them.
    if (*digits < '0' || *digits > '9' || (digits[0] == '0' && digits[1] != '\0'))
        return -1;
    long number = 0;
    for (const char* d = digits; *d != '\0'; ++d) {
        // Trailing text disqualifies the name, which keeps NVMe namespaces out: "nvme0n1" stops at
        // the 'n' and gives -1.
        if (*d < '0' || *d > '9')
            return -1;
        number = number * 10 + (*d - '0');
        // Checked after each digit, so a long run of digits can neither overflow number nor yield
        // an index beyond the bitset of NodeListing.
        if (number > static_cast<long>(VT8_MAX_DRIVER_NODES))
            return -1;
    }
    return static_cast<int>(number);
}

// The listing of the directory of a node format ("/dev/nvme%d": the nodes
// "nvme<number>" of /dev).
NodeListing listFixed(const char* format)
{
    // The format must hold a slash and, after it, a "%d"; neither search result is checked.
    // "/dev/nvme%d" splits into the directory "/dev" and the prefix "nvme".
    const char* base = std::strrchr(format, '/') + 1;
    const std::string dir(format, static_cast<size_t>(base - 1 - format));
    const std::string prefix(base, static_cast<size_t>(std::strstr(base, "%d") - base));
    NodeListing listing;
    const Vt8Platform& os = vt8Platform();
    char mapped[512];
    const char* where = os.fixedPath(dir.c_str(), mapped, sizeof mapped);
    if (where == nullptr)
        return listing;
    errno = 0;
    void* d = os.opendir(where);
    if (d == nullptr) {
        // A directory that does not exist is a complete, empty listing, so no node is tried. Any
        // other error leaves read false, and mayHold then lets every number through. errno is
        // cleared before the call so that an older ENOENT cannot be mistaken for this one.
        listing.read = errno == ENOENT;
        return listing;
    }
    while (const char* name = os.readdir(d)) {
        const int number = nodeNumber(name, prefix.c_str());
        if (number >= 0)
            listing.numbers.set(static_cast<size_t>(number));
    }
    os.closedir(d);
    listing.read = true;
    return listing;
}

// The PCI device id of /dev/nvmeK as sysfs reports it, or 0 when unknown.
uint32_t nvmePciDeviceId(int k)
{
    char mount[256];
    if (vt_get_sysfs_mnt_path(mount, sizeof mount) != 0)
        return 0;
    char path[320];
    std::snprintf(path, sizeof path, "%s/class/nvme/nvme%d/device/device", mount, k);
    // Zero-filled and read with one byte held back, so the text is terminated whatever length
    // arrives.
    char text[32] = {0};
    ssize_t count = 0;
    if (vt_read_attribute(path, text, sizeof text - 1, &count) != 0 || count <= 0)
        return 0;
    // Base 16 accepts the "0x" prefix of sysfs and stops at the newline: "0x00a5\n" gives 0xA5.
    return static_cast<uint32_t>(std::strtoul(text, nullptr, 16));
}

// discoverCtrlOnOS applies this test twice: to the sysfs id before any command is sent, and to the
// id that getNVMeAdapterInfo delivers.
bool isTriModeNvmeId(uint32_t id) { return id == VT8_PCI_DEV_TRIMODE_NVME_B4 || id == VT8_PCI_DEV_TRIMODE_NVME_B6; }

void takePciLocation(VT8_CTRL_T* ctrl, const Vt8AdapterInfo& info)
{
    ctrl->adpState = info.adp_state;
    ctrl->pciBus = info.BusNumber;
    // devFn is read here with the device in its low five bits and the function above them: 0x23
    // gives device 3, function 1.
    ctrl->pciDevice = info.devFn & 0x1F;
    ctrl->pciFunction = static_cast<uint8_t>(info.devFn >> 5);
    ctrl->pciSegment = info.PciSegmentId;
}

}  // namespace

// Fills gVT8Nodes with open handles, bsg nodes first, then NVMe nodes, and the legacy node only
// when no bsg node opened. Returns 0 once a bsg or the legacy node is open. With NVMe nodes alone
// it returns VT8_STATUS_LEGACY_OPEN_FAILED, yet their handles and nvmeOpen stay set for
// discoverCtrlOnOS.
uint32_t init_ioctl_handler(uint32_t* errnoOut)
{
    // The loops below append at the counts and only raise them, so the tables have to be reset
    // first.
    resetDriverNodes();
    char path[64];
    int lastErr = 0;
    // A node is named only when it is tried.
    const NodeListing bsgNodes = listFixed(VT8_BSG_NODE_FORMAT);
    for (int n = 0; n < static_cast<int>(VT8_MAX_DRIVER_NODES); ++n) {
        // Set beforehand so that a node skipped by the listing is logged with the same error as a
        // failed open.
        errno = ENOENT;
        int fd = -1;
        if (bsgNodes.mayHold(n)) {
            std::snprintf(path, sizeof path, VT8_BSG_NODE_FORMAT, n);
            fd = openFixed(path);
        }
        if (fd < 0) {
            lastErr = errno;
            vt8DebugLog(VT8_DBG_ERROR, "%s: Couldn't open /dev/bsg/mpi3kvctl%d! errno: %d", __func__, n, lastErr);
            continue;
        }
        // The handle is stored under the node number, while the list of node numbers is packed.
        // With nodes 0 and 2 present, handles sit at 0 and 2, and ghBsgDeviceNode holds 0, 2 at
        // positions 0 and 1.
        gVT8Nodes.ghBsgKelvDev[n] = fd;
        gVT8Nodes.ghBsgDeviceNode[gVT8Nodes.bsgCount++] = n;
        gVT8Nodes.bsgOpen = 1;
        ++gVT8Nodes.gTotalCtrlCount;
    }
    if (!gVT8Nodes.bsgOpen)
        vt8DebugLog(VT8_DBG_ERROR, "%s: Couldn't open /dev/bsg/mpi3kvctl ! errno: %d", __func__, lastErr);

    // The node tables hold 1024 nodes in all.
    int last = static_cast<int>(VT8_MAX_DRIVER_NODES - gVT8Nodes.gTotalCtrlCount);
    const NodeListing devNodes = listFixed(VT8_NVME_NODE_FORMAT);
    // last is inclusive: with 3 bsg nodes and a limit of 1024, k runs from 0 to 1021. The second
    // condition is what keeps the total within the tables.
    for (int k = 0; k <= last && gVT8Nodes.gTotalCtrlCount < VT8_MAX_DRIVER_NODES; ++k) {
        errno = ENOENT;
        int fd = -1;
        if (devNodes.mayHold(k)) {
            std::snprintf(path, sizeof path, VT8_NVME_NODE_FORMAT, k);
            fd = openFixed(path);
        }
        if (fd < 0) {
            int err = errno;
            vt8DebugLog(VT8_DBG_ERROR, "%s: Couldn't open /dev/nvme%d! errno: %d", __func__, k, err);
            if (errnoOut)
                *errnoOut = static_cast<uint32_t>(err);
            continue;
        }
        // NVMe handles are placed by controller position, behind the bsg controllers, but their
        // node numbers start at 0. With 2 bsg nodes the first NVMe handle goes to ghNVMeDev[2] and
        // its number to ghNVMeDeviceNode[0]; discoverCtrlOnOS subtracts bsgCount to get back.
        uint32_t c = gVT8Nodes.bsgCount + gVT8Nodes.nvmeCount;
        gVT8Nodes.ghNVMeDev[c] = fd;
        gVT8Nodes.ghNVMeDeviceNode[gVT8Nodes.nvmeCount++] = k;
        gVT8Nodes.nvmeOpen = 1;
        ++gVT8Nodes.gTotalCtrlCount;
    }
    if (gVT8Nodes.bsgOpen)
        return 0;
    int fd = openFixed(VT8_LEGACY_NODE);
    if (fd >= 0) {
        gVT8Nodes.ghKelvDev = fd;
        gVT8Nodes.legacyOpen = 1;
        return 0;
    }
    int err = errno;
    vt8DebugLog(VT8_DBG_ERROR, "%s: Couldn't open /dev/mpi3kvctl! errno: %d", __func__, err);
    if (errnoOut)
        *errnoOut = static_cast<uint32_t>(err);
    return VT8_STATUS_LEGACY_OPEN_FAILED;
}

// Drops the result of init_ioctl_handler and returns 0 in every case, so finding no driver node
// does not stop the caller here.
uint32_t initializeOSResources(VT8_CMD_RSP_T* rsp)
{
    uint32_t err = 0;
    init_ioctl_handler(&err);
    if (rsp != nullptr)
        rsp->comStatus = err;
    return 0;
}

// Closes every open handle and marks its slot -1, so a repeated call closes nothing twice. The
// counts and node numbers are left alone.
void closeDriverHandles()
{
    const Vt8Platform& os = vt8Platform();
    if (gVT8Nodes.ghKelvDev >= 0) {
        os.close(gVT8Nodes.ghKelvDev);
        gVT8Nodes.ghKelvDev = -1;
    }
    // Scans the whole table and not just the counted part, because bsg handles lie at their node
    // numbers and may have gaps between them.
    for (unsigned i = 0; i < VT8_MAX_DRIVER_NODES; ++i) {
        if (gVT8Nodes.ghBsgKelvDev[i] >= 0) {
            os.close(gVT8Nodes.ghBsgKelvDev[i]);
            gVT8Nodes.ghBsgKelvDev[i] = -1;
        }
        if (gVT8Nodes.ghNVMeDev[i] >= 0) {
            os.close(gVT8Nodes.ghNVMeDev[i]);
            gVT8Nodes.ghNVMeDev[i] = -1;
        }
    }
    gVT8Nodes.bsgOpen = 0;
    gVT8Nodes.legacyOpen = 0;
    gVT8Nodes.nvmeOpen = 0;
}

// Takes one position out of the NVMe handle table and moves the later handles down, so that a
// handle's position keeps matching the controller id. ghNVMeDeviceNode and the counts are not
// shifted, because discoverCtrlOnOS goes on indexing them by the original node position.
void removeNVMeHandle(uint32_t position)
{
    if (position >= VT8_MAX_DRIVER_NODES)
        return;
    for (uint32_t i = position; i + 1 < VT8_MAX_DRIVER_NODES; ++i)
        gVT8Nodes.ghNVMeDev[i] = gVT8Nodes.ghNVMeDev[i + 1];
    gVT8Nodes.ghNVMeDev[VT8_MAX_DRIVER_NODES - 1] = -1;
}

// Copies only the listed fields into the caller's buffer, which must be able to hold a
// Vt8AdapterInfo; its other bytes stay as they were. The copy is made even when the query fails,
// so the return code has to be checked before the fields are used.
uint32_t getCtrlAdapterInfo(uint32_t ctrlId, void* buffer168)
{
    Vt8AdapterInfo info;
    std::memset(&info, 0, sizeof info);
    uint32_t rc = getAdapterInfo(ctrlId, &info);
    auto* out = static_cast<Vt8AdapterInfo*>(buffer168);
    out->AdapterType = info.AdapterType;
    out->PciDeviceId = info.PciDeviceId;
    out->PciDeviceHwRev = info.PciDeviceHwRev;
    out->PciSubSystemId = info.PciSubSystemId;
    out->PciSubSystemVendorId = info.PciSubSystemVendorId;
    out->devFn = info.devFn;
    out->BusNumber = info.BusNumber;
    out->PciSegmentId = info.PciSegmentId;
    out->IOCTLVersion = info.IOCTLVersion;
    out->adp_state = info.adp_state;
    return rc;
}

// Builds adapter information for an NVMe-managed controller from its firmware's static controller
// information. Only some fields of the Vt8AdapterInfo are written, so the caller must zero the
// buffer first, as discoverCtrlOnOS does.
uint32_t getNVMeAdapterInfo(uint32_t ctrlId, void* buffer40)
{
    auto* info = static_cast<uint8_t*>(std::calloc(1, KV8_CTRL_STATIC_INFO_BYTES));
    if (info == nullptr) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: [pStaticCtrlInfo] memory allocation failed", __func__);
        return VT8_STATUS_NO_MEMORY;
    }
    auto* rsp = static_cast<VT8_CMD_RSP_T*>(std::calloc(1, sizeof(VT8_CMD_RSP_T)));
    if (rsp == nullptr) {
        std::free(info);
        return VT8_STATUS_NO_MEMORY;
    }
    uint8_t* out = static_cast<uint8_t*>(buffer40);
    uint32_t rc = getStaticControllerInfo(ctrlId, info, rsp);
    uint32_t one = 1;
    if (rc == 0) {
        // The ids are 16-bit little-endian: bytes 0xA5, 0x00 give 0x00A5. They are widened to 32
        // bits to fill the four-byte fields copied below.
        uint32_t dev = info[14] | (info[15] << 8);
        uint32_t subVendor = info[16] | (info[17] << 8);
        uint32_t subId = info[18] | (info[19] << 8);
        std::memcpy(out + offsetof(Vt8AdapterInfo, AdapterType), &one, 4);
        std::memcpy(out + offsetof(Vt8AdapterInfo, PciDeviceId), &dev, 4);
        std::memcpy(out + offsetof(Vt8AdapterInfo, PciSubSystemVendorId), &subVendor, 4);
        std::memcpy(out + offsetof(Vt8AdapterInfo, PciSubSystemId), &subId, 4);
        out[offsetof(Vt8AdapterInfo, BusNumber)] = info[22];
        out[offsetof(Vt8AdapterInfo, devFn)] = info[23];
        // A state below 2 lets discoverCtrlOnOS continue to the controller facts.
        out[offsetof(Vt8AdapterInfo, adp_state)] = 1;
    } else {
        const VT8_DCMD_STAT_T& d = rsp->fwStatus.extStatus.dcmdStat;
        // Only the low 16 bits of either extended status word count, so 0x00010034 matches as
        // well. Any other failure is returned unchanged.
        bool supervisorOnly = d.fwStatus == 0x0D && ((d.fwExtStatus[0] & 0xFFFF) == 0x34 ||
                                                      (d.fwExtStatus[1] & 0xFFFF) == 0x34);
        if (supervisorOnly) {
            // A function other than the supervisor: its location comes from
            // the controller's function list.
            uint32_t b6 = VT8_PCI_DEV_TRIMODE_NVME_B6;
            // Without static information the device id is filled in as the B6 constant, which also
            // lets the record pass the second id check in discoverCtrlOnOS. A failed location
            // lookup is only logged, and the result still becomes 0.
            std::memcpy(out + offsetof(Vt8AdapterInfo, AdapterType), &one, 4);
            std::memcpy(out + offsetof(Vt8AdapterInfo, PciDeviceId), &b6, 4);
            uint32_t bdf = getNVMeBDFForNSPF(ctrlId, out);
            if (bdf != 0)
                vt8DebugLog(VT8_DBG_ERROR, "%s: getNVMeBDFForNSPF failed 0x%x", __func__, bdf);
            rc = 0;
        }
    }
    std::free(rsp);
    std::free(info);
    return rc;
}

// Turns the nodes opened by init_ioctl_handler, which must have run before, into controller
// records. Each position is first tried through the MPI driver, then as an NVMe device, and is
// dropped if neither fits. It returns 0 even when no controller was kept; only a failed allocation
// is an error.
uint32_t discoverCtrlOnOS()
{
    auto* facts = static_cast<uint8_t*>(std::calloc(1, sizeof(Mpi3IOCFactsData)));
    if (facts == nullptr) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: [pIOCFactsData] Memory Alloc failed", __func__);
        return VT8_STATUS_NO_MEMORY;
    }
    auto* rsp = static_cast<VT8_CMD_RSP_T*>(std::calloc(1, sizeof(VT8_CMD_RSP_T)));
    if (rsp == nullptr) {
        std::free(facts);
        return VT8_STATUS_NO_MEMORY;
    }
    for (uint32_t c = 0; c < gVT8Nodes.gTotalCtrlCount; ++c) {
        // Once there are as many records as nodes the remaining positions are skipped, so a
        // repeated run with every node recorded adds nothing.
        if (gVT8System.m_ctrlEntryCount >= gVT8Nodes.gTotalCtrlCount)
            continue;
        VT8_CTRL_T record;
        initCtrlRecord(&record);
        // osCtrlIndex keeps the node position, whereas m_id follows the number of records. They
        // part after a removal: if position 1 was dropped, position 2 gets id 1.
        record.osCtrlIndex = c;
        record.m_id = getCtrlCount();
        if (addSystemCtrl(&record) != 0)
            continue;
        VT8_CTRL_T* ctrl = nullptr;
        getSystemCtrl(record.m_id, &ctrl);
        if (ctrl == nullptr)
            continue;

        bool mpiDriver = false;
        if (gVT8Nodes.bsgOpen || gVT8Nodes.legacyOpen) {
            Vt8AdapterInfo info;
            // Cleared so that an AdapterType of 1 can only come from the query; that value is
            // accepted below even when the query returns an error.
            std::memset(&info, 0, sizeof info);
            uint32_t err = 0;
            uint32_t rc = getAdapterInfo(ctrl->m_id, &info, &err);
            if (rc == 0 || info.AdapterType == 1) {
                takePciLocation(ctrl, info);
                ctrl->driverType = VT8_DRIVER_TYPE_MPI;
                ctrl->m_deviceID = info.PciDeviceId;
                mpiDriver = true;
            } else if (c < gVT8Nodes.bsgCount) {
                // A node of the MPI driver that does not answer is a failed
                // controller, not an absent one: it keeps its record, so that
                // every later node keeps its own, and its place is unknown.
                vt8DebugLog(VT8_DBG_ERROR, "%s: adapter information of node %u failed, retVal=0x%x, errno=%u",
                            __func__, c, rc, err);
                ctrl->driverType = VT8_DRIVER_TYPE_MPI;
                markCtrlUnreadable(ctrl, rc, err);
                continue;
            } else {
                vt8DebugLog(VT8_DBG_DETAIL, "%s: Controller id %d is not a MPI driver managed controller", __func__,
                            static_cast<int>(ctrl->m_id));
            }
        }
        if (!mpiDriver) {
            // With no NVMe node open there is no other way to reach this controller.
            if (!gVT8Nodes.nvmeOpen) {
                removeSystemCtrl(ctrl->m_id);
                continue;
            }
            // Vendor admin commands go only to the family's tri-mode ids.
            int j = static_cast<int>(c) - static_cast<int>(gVT8Nodes.bsgCount);
            // Uses the position c and not the id, since the node numbers do not move on a removal.
            // With 2 bsg nodes, c = 3 looks up the second NVMe node.
            uint32_t sysfsId = (j >= 0 && j < static_cast<int>(gVT8Nodes.nvmeCount))
                                   ? nvmePciDeviceId(gVT8Nodes.ghNVMeDeviceNode[j])
                                   : 0;
            // Copied out so that the removals below do not depend on ctrl, whose record goes away.
            uint32_t id = ctrl->m_id;
            if (!isTriModeNvmeId(sysfsId)) {
                removeNVMeHandle(id);
                removeSystemCtrl(id);
                continue;
            }
            ctrl->driverType = VT8_DRIVER_TYPE_NVME;
            Vt8AdapterInfo info;
            std::memset(&info, 0, sizeof info);
            uint32_t rc = getNVMeAdapterInfo(id, &info);
            // The id from getNVMeAdapterInfo must be a tri-mode one too; the sysfs match alone
            // does not keep the record.
            if (!((rc == 0 || info.AdapterType == 1) && isTriModeNvmeId(info.PciDeviceId))) {
                removeNVMeHandle(id);
                removeSystemCtrl(id);
                continue;
            }
            takePciLocation(ctrl, info);
        }

        uint8_t state = ctrl->adpState;
        // From state 2 upwards the record is kept with its state, but no command is sent: timeouts
        // and controller facts are left out.
        if (state >= 2) {
            applyDriverAdapterState(ctrl, state);
            continue;
        }
        applyDriverAdapterState(ctrl, state);
        updateCommandResponseTimeouts(ctrl);
        // Both buffers serve every controller in turn and are cleared so that nothing of the
        // previous one is read.
        std::memset(facts, 0, sizeof(Mpi3IOCFactsData));
        std::memset(rsp, 0, sizeof *rsp);
        // Three specific failures are turned into the matching adapter state. Any other failure
        // leaves the state applied above, and the record stays either way, without frame sizes or
        // personality from the facts.
        uint32_t rc = getIOCFacts(ctrl->m_id, facts, 0, rsp);
        if (rc == VT8_STATUS_CTRL_FW_FAULT) {
            applyDriverAdapterState(ctrl, VT8_DRV_ADP_FAULT);
        } else if (rc == VT8_STATUS_CTRL_RESET_IN_PROGRESS) {
            applyDriverAdapterState(ctrl, VT8_DRV_ADP_RESET);
        } else if (rc == VT8_STATUS_CTRL_NOT_RECOVERABLE) {
            applyDriverAdapterState(ctrl, VT8_DRV_ADP_NOT_RECOVERABLE);
        } else if (rc == 0) {
            Mpi3IOCFactsData f;
            std::memcpy(&f, facts, sizeof f);
            applyIOCExceptions(ctrl, f.IOCExceptions);
            ctrl->replyFrameSize = f.ReplyFrameSize;
            ctrl->iocRequestFrameSize = f.IOCRequestFrameSize;
            // The bits are masked but not shifted, so personality must be compared with constants
            // in the same bit position.
            ctrl->personality = f.Flags & MPI3_IOCFACTS_FLAGS_PERSONALITY_MASK;
        }
    }
    std::free(rsp);
    std::free(facts);
    return 0;
}
