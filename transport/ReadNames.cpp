#include "transport/ReadNames.h"

#include <cstdio>
#include <cstring>

#include "storagelib/abi/Kv8Opcodes.h"
#include "storagelib/abi/Mpi3.h"
#include "storagelib/abi/Mpi3Internal.h"
#include "storagelib/abi/Vt8LibTypes.h"

namespace {

struct Named {
    std::uint32_t code;
    const char* words;
};

// The firmware's records, by the command that reads them.
const Named kFirmwareReads[] = {
    {0x00010000, "the query list"},
    {0x01010000, "the controller information"},
    {0x01020100, "the controller properties"},
    {KV8_DCMD_PR_STATUS_GET, "the patrol read status"},
    {KV8_DCMD_PR_PROPERTIES_GET, "the patrol read properties"},
    {KV8_DCMD_PSEC_INFO_GET, "the platform security information"},
    {KV8_DCMD_PSEC_SLOT_READ, "a platform security slot"},
    {KV8_DCMD_NVCACHE_INFO_GET, "the NVCache information"},
    {KV8_DCMD_CC_STATUS_GET, "the consistency check status"},
    {KV8_DCMD_CC_PROPERTIES_GET, "the consistency check properties"},
    {KV8_DCMD_KEY_ID_GET, "the security key id"},
    {KV8_DCMD_PERSONALITY_GET, "the controller personality"},
    {KV8_DCMD_HOST_INFO_GET, "the host information"},
    {KV8_DCMD_SNAPDUMP_PROP_GET, "the snapdump properties"},
    {KV8_DCMD_SNAPDUMP_LIST_GET, "the snapdump list"},
    {KV8_DCMD_SNAPDUMP_DATA_GET, "a snapdump"},
    {KV8_DCMD_DEBUG_PORT_GET, "the debug port information"},
    {KV8_DCMD_KEK_HMAC_INFO_GET, "the KEK information"},
    {KV8_DCMD_PD_INFO, "the drive information"},
    {KV8_DCMD_PD_AU_INFO, "the drive's logical units"},
    {KV8_DCMD_PD_PROGRESS_GET, "the drive's operation progress"},
    {KV8_DCMD_PD_ALLOWED_OPS_GET, "the drive's allowed operations"},
    {KV8_DCMD_PD_KEY_ID_GET, "the drive's security key id"},
    {KV8_DCMD_PD_ERASE_INFO_GET, "the drive's erase information"},
    {KV8_DCMD_PD_RECONFIG_INFO_GET, "the drive's reconfiguration information"},
    {KV8_DCMD_LD_INFO_GET, "the virtual drive information"},
    {KV8_DCMD_LD_PROPERTIES_GET, "the virtual drive properties"},
    {KV8_DCMD_LD_OCE_INFO_GET, "the virtual drive's expansion information"},
    {KV8_DCMD_LD_PROGRESS_GET, "the virtual drive's operation progress"},
    {KV8_DCMD_LD_ALLOWED_OPS_GET, "the virtual drive's allowed operations"},
    {KV8_DCMD_LD_BBM_LOG_GET, "the virtual drive's bad block table"},
    {KV8_DCMD_LD_BBM_LOG_ALL_GET, "the bad block tables"},
    {KV8_DCMD_LD_ERASE_INFO_GET, "the virtual drive's erase information"},
    {KV8_DCMD_CFG_GET, "the configuration"},
    {KV8_DCMD_CFG_SPAN_LIST_GET, "the span list"},
    {KV8_DCMD_AUTO_CFG_GET, "the auto-configuration settings"},
    {KV8_DCMD_FOREIGN_SCAN, "the foreign configuration scan"},
    {KV8_DCMD_FOREIGN_CFG_GET, "the foreign configuration"},
    {KV8_DCMD_ENCL_INFO_GET, "the enclosure information"},
    {0x06010000, "the controller functions"},
    {KV8_DCMD_CTRL_FUNC_PROP_GET, "the controller function properties"},
    {KV8_DCMD_CTRL_FUNC_PD_MAP_GET, "the controller function drive map"},
    {KV8_DCMD_CTRL_FUNC_LD_MAP_GET, "the controller function virtual drive map"},
    {KV8_DCMD_CTRL_FUNC_PROFILE_GET, "the controller function profiles"},
    {KV8_DCMD_EPACK_STATUS_GET, "the energy pack status"},
    {KV8_DCMD_EPACK_VPD_GET, "the energy pack VPD"},
    {KV8_DCMD_EPACK_PROP_GET, "the energy pack properties"},
    {KV8_DCMD_SAS_PHY_LIST_GET, "the SAS PHY list"},
    {KV8_DCMD_PCIE_LANE_LIST_GET, "the PCIe lane list"},
    {KV8_DCMD_DPM_STATUS_GET, "the drive performance monitoring status"},
    {KV8_DCMD_DPM_PROP_GET, "the drive performance monitoring properties"},
    {KV8_DCMD_DPM_DATA_GET, "the drive performance monitoring data"},
};

// The answers of firmware commands that act, by opcode.
const Named kFirmwareAnswers[] = {
    {KV8_DCMD_PD_LOCK_KEY_SET, "the foreign drive unlock's answer"},
    {KV8_DCMD_FLASH_ERASE, "the flash erase's answer"},
    {KV8_DCMD_SNAPDUMP_ONDEMAND, "the on-demand snapdump's answer"},
    {KV8_DCMD_PSEC_CSR_EXPORT, "the signing request export's answer"},
    {KV8_DCMD_PD_MIRROR_IO, "the mirrored drive request's answer"},
};

// The library's own commands, by command number.
const Named kLibraryReads[] = {
    {VT8_GET_CTRL_LIST, "the controller list"},
    {VT8_GET_LIB_PARAMETERS, "the library parameters"},
    {VT8_GET_TOPOLOGY_INFO, "the topology"},
    {VT8_GET_PCI_INFO, "the PCI information"},
    {VT8_GET_OS_DEVICES_NAME, "the operating system's drive names"},
    {VT8_GET_BOOT_DEVICE_INFO, "the boot device"},
    {VT8_UPLOAD_CI, "a component image"},
    {VT8_GET_COMPONENT_INFO, "the component versions"},
    {VT8_READ_CI_DETAILS, "the firmware image's component lists"},
    {VT8_TRACE_DUMP, "the trace buffer"},
    {VT8_GET_IOC_CHANGE_COUNT, "the IOC change count"},
    {VT8_DIAG_BUFFER_QUERY, "the diagnostic buffers"},
    {VT8_DIAG_BUFFER_UPLOAD, "a diagnostic buffer"},
    {VT8_SCSI_PASSTHRU, "a drive's SCSI command"},
    {VT8_SMP_PASSTHRU, "an expander's SMP request"},
    {VT8_NVME_PASSTHRU, "a drive's NVMe command"},
    {VT8_MPI_MESSAGE_PASSTHRU, "an MPI request"},
    {VT8_PEL_GET_SEQUENCE_NUMBER, "the event log's sequence numbers"},
    {VT8_PEL_GET_COUNT, "the event count"},
    {VT8_PEL_GET_LOG, "the event log"},
    {VT8_PEL_GET_PRINT_STRINGS, "the event texts"},
};

// The MPI requests the program sends itself, by function.
const Named kMpiReads[] = {
    {0x01, "the IOC facts"},
    {0x08, "the IO unit control data"},
    {0x80, "the toolbox data"},
    {0x82, "the diagnostic buffer state"},
};

template <std::size_t N>
const char* find(const Named (&table)[N], std::uint32_t code)
{
    for (const Named& n : table)
        if (n.code == code)
            return n.words;
    return nullptr;
}

const _VT8_DATA_BUF_T* descriptors(const LibCmdParam* packet)
{
    return reinterpret_cast<const _VT8_DATA_BUF_T*>(reinterpret_cast<const std::uint8_t*>(packet) +
                                                    VT8_LIB_CMD_PARAM_HEAD);
}

// The first buffer's bytes when it goes to the library and holds at least
// `need` bytes, else null.
const std::uint8_t* firstRequest(const LibCmdParam* packet, std::uint32_t need)
{
    if (packet->numDataBufElements == 0)
        return nullptr;
    const _VT8_DATA_BUF_T& first = descriptors(packet)[0];
    if (!first.u.address || first.length < need || first.flags != VT8_DATA_FLAG_IN_TO_LIB)
        return nullptr;
    return reinterpret_cast<const std::uint8_t*>(first.u.address);
}

void mix(std::uint64_t& hash, const void* bytes, std::size_t n)
{
    const std::uint8_t* p = static_cast<const std::uint8_t*>(bytes);
    for (std::size_t i = 0; i < n; ++i) {
        hash ^= p[i];
        hash *= 0x100000001B3ull;
    }
}

// The firmware command a DCMD pass-through carries, 0 for any other.
std::uint32_t dcmdOpcode(const LibCmdParam* packet)
{
    if (packet->cmdType != VT8_CMD_TYPE_MPI || packet->cmd != VT8_DCMD_PASSTHRU)
        return 0;
    const std::uint8_t* frame = firstRequest(packet, 12);
    std::uint32_t opcode = 0;
    if (frame)
        std::memcpy(&opcode, frame + 8, sizeof opcode);
    return opcode;
}

// What a pass-through carries: a firmware command's opcode, an MPI
// request's function, 0 for any other command.
std::uint32_t carriedCode(const LibCmdParam* packet)
{
    if (packet->cmdType == VT8_CMD_TYPE_MPI && packet->cmd == VT8_MPI_MESSAGE_PASSTHRU) {
        const std::uint8_t* request = firstRequest(packet, 4);
        return request ? request[3] : 0;
    }
    return dcmdOpcode(packet);
}

// Whether a configuration page request asks for the page's header (does
// the controller have this page at all?) rather than its data.
bool asksPageHeader(const LibCmdParam* packet)
{
    if (packet->cmdType != VT8_CMD_TYPE_MPI || packet->cmd != VT8_CONFIG_PAGE_PASSTHRU)
        return false;
    const std::uint8_t* request = firstRequest(packet, sizeof(VT8_CONFIG_PAGE_INFO));
    if (!request)
        return false;
    VT8_CONFIG_PAGE_INFO info;
    std::memcpy(&info, request, sizeof info);
    return info.action == MPI3_CONFIG_ACTION_PAGE_HEADER;
}

}  // namespace

std::string readName(const LibCmdParam* packet)
{
    char text[128];
    if (packet->cmdType == VT8_CMD_TYPE_MPI && packet->cmd == VT8_DCMD_PASSTHRU) {
        const std::uint32_t opcode = dcmdOpcode(packet);
        const char* words = find(kFirmwareReads, opcode);
        std::snprintf(text, sizeof text, "%s (0x%08X)", words ? words : "a firmware record", opcode);
        return text;
    }
    if (packet->cmdType == VT8_CMD_TYPE_MPI && packet->cmd == VT8_CONFIG_PAGE_PASSTHRU) {
        const std::uint8_t* request = firstRequest(packet, sizeof(VT8_CONFIG_PAGE_INFO));
        if (!request)
            return "a configuration page";
        VT8_CONFIG_PAGE_INFO info;
        std::memcpy(&info, request, sizeof info);
        std::snprintf(text, sizeof text, "configuration page %u of type %u", info.pageNumber, info.pageType);
        return text;
    }
    if (packet->cmdType == VT8_CMD_TYPE_MPI && packet->cmd == VT8_MPI_MESSAGE_PASSTHRU) {
        const std::uint8_t* request = firstRequest(packet, 4);
        const char* words = request ? find(kMpiReads, request[3]) : nullptr;
        return words ? words : "the answer to an MPI request";
    }
    const char* words = find(kLibraryReads, packet->cmd);
    if (words)
        return words;
    std::snprintf(text, sizeof text, "library command %u/0x%X", packet->cmdType, packet->cmd);
    return text;
}

const std::vector<NotHereAnswer>& notHereAnswers()
{
    static const std::vector<NotHereAnswer> kAnswers = {
        // A configuration page or page type the controller does not have
        // (the support bundle asks for every page): the answer to the
        // page's header read. Once the header was read the page is there,
        // and the same answer to its data read is a failed read. The
        // topology walk reads its pages inside the library's topology
        // command: there the same answer about what the controller's phys
        // lead to fails that command, a failed read like any other. The
        // page of an object that the controller's lists name
        // (ListedObjectPages) is there too.
        {VT8_CONFIG_PAGE_PASSTHRU, 0, StatusOrigin::Ioc, 0x21, false, true, false},
        {VT8_CONFIG_PAGE_PASSTHRU, 0, StatusOrigin::Ioc, 0x22, false, true, false},
        // A host diagnostic buffer type the controller does not keep (the
        // termlog falls back from the TTY buffer to the fault data log).
        {VT8_MPI_MESSAGE_PASSTHRU, 0x82, StatusOrigin::Ioc, 0x07, false, false, false},
        // A flash component the controller does not hold: the library's
        // component listing leaves it out and answers with the others.
        {VT8_GET_COMPONENT_INFO, MPI3_FUNCTION_CI_UPLOAD, StatusOrigin::Ioc, VT8_CI_UPLOAD_ABSENT_IOC_STATUS, false,
         false, true},
        // A device id that names no drive: a missing member's place (id
        // 0xFFFF), or a device the enclosures list that is no drive (the
        // zeredi view asks for every one, the enclosures themselves too).
        // Only about such an id (UnlistedDeviceReads): about a drive that
        // a list names it is a failed read.
        {VT8_DCMD_PASSTHRU, KV8_DCMD_PD_INFO, StatusOrigin::Firmware, 0x07, true, false, false},
        {VT8_DCMD_PASSTHRU, KV8_DCMD_PD_ALLOWED_OPS_GET, StatusOrigin::Firmware, 0x07, true, false, false},
        {VT8_DCMD_PASSTHRU, KV8_DCMD_PD_AU_INFO, StatusOrigin::Firmware, 0x07, true, false, false},
    };
    return kAnswers;
}

std::string firmwareRecordName(const LibCmdParam* packet)
{
    if (packet->cmdType != VT8_CMD_TYPE_MPI || packet->cmd != VT8_DCMD_PASSTHRU ||
        !find(kFirmwareReads, dcmdOpcode(packet)))
        return std::string();
    return readName(packet);
}

std::string firmwareAnswerName(const LibCmdParam* packet)
{
    if (packet->cmdType != VT8_CMD_TYPE_MPI || packet->cmd != VT8_DCMD_PASSTHRU)
        return std::string();
    const std::uint32_t opcode = dcmdOpcode(packet);
    const char* words = find(kFirmwareAnswers, opcode);
    if (!words)
        return std::string();
    char text[128];
    std::snprintf(text, sizeof text, "%s (0x%08X)", words, opcode);
    return text;
}

std::string libraryReadName(const LibCmdParam* packet)
{
    const char* words = packet->cmdType == VT8_CMD_TYPE_CTRL ? find(kLibraryReads, packet->cmd) : nullptr;
    if (!words)
        return std::string();
    char text[128];
    std::snprintf(text, sizeof text, "%s (%u/0x%X)", words, packet->cmdType, packet->cmd);
    return text;
}

bool answersUnsupported(const LibCmdParam* packet, StatusOrigin origin, std::int32_t code)
{
    const std::uint32_t carried = carriedCode(packet);
    for (const NotHereAnswer& u : notHereAnswers())
        if (!u.byLibrary && u.cmd == packet->cmd && u.carried == carried && u.origin == origin && u.code == code)
            return (!u.unlistedOnly || UnlistedDeviceReads::active()) &&
                   (!u.headerOnly || (asksPageHeader(packet) && !ListedObjectPages::active()));
    return false;
}

namespace {
unsigned unlistedDeviceReads = 0;
}

UnlistedDeviceReads::UnlistedDeviceReads(bool active) : active_(active)
{
    if (active_)
        ++unlistedDeviceReads;
}

UnlistedDeviceReads::~UnlistedDeviceReads()
{
    if (active_)
        --unlistedDeviceReads;
}

bool UnlistedDeviceReads::active() { return unlistedDeviceReads != 0; }

namespace {
unsigned listedObjectPages = 0;
}

ListedObjectPages::ListedObjectPages() { ++listedObjectPages; }

ListedObjectPages::~ListedObjectPages() { --listedObjectPages; }

bool ListedObjectPages::active() { return listedObjectPages != 0; }

std::uint64_t requestKey(const LibCmdParam* packet)
{
    std::uint64_t hash = 0xCBF29CE484222325ull;
    mix(hash, &packet->ctrlId, sizeof packet->ctrlId);
    mix(hash, &packet->cmd, sizeof packet->cmd);
    mix(hash, &packet->cmdType, sizeof packet->cmdType);
    mix(hash, packet->smallParams, sizeof packet->smallParams);
    mix(hash, packet->cmdInput, sizeof packet->cmdInput);
    const _VT8_DATA_BUF_T* buffers = descriptors(packet);
    for (std::uint32_t i = 0; i < packet->numDataBufElements; ++i) {
        const _VT8_DATA_BUF_T& b = buffers[i];
        mix(hash, &b.flags, sizeof b.flags);
        // A buffer from the library is told by its length (the two-call
        // rule's second length included); one to it by what it holds.
        if (b.flags == VT8_DATA_FLAG_IN_TO_LIB && b.u.address)
            mix(hash, reinterpret_cast<const void*>(b.u.address), b.length);
        else
            mix(hash, &b.length, sizeof b.length);
    }
    return hash;
}
