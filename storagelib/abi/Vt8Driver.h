// Byte layouts the storage library exchanges with the Linux drivers: the
// SG_IO version-4 request used on the bsg control nodes, the driver's bsg
// packets (driver command and MPI pass-through with its buffer-entry list),
// the legacy control node's packets, the NVMe admin pass-through and the MPI
// tunnel it carries, the adapter information record and the other driver
// command payloads. Shared by the library and the emulated driver.
#pragma once

#include <cstddef>
#include <cstdint>

// ioctl request codes
constexpr unsigned long VT8_IOCTL_SG_IO = 0x2285;
constexpr unsigned long VT8_IOCTL_SG_GET_VERSION_NUM = 0x2282;
constexpr unsigned long VT8_IOCTL_SCSI_GET_IDLUN = 0x5382;
constexpr unsigned long VT8_IOCTL_LEGACY_DRV_CMD = 0xC0204201;
constexpr unsigned long VT8_IOCTL_LEGACY_MPI_CMD = 0xC0204202;
constexpr unsigned long VT8_IOCTL_NVME_ADMIN_CMD = 0xC0484E41;

// Device node names.
constexpr const char* VT8_BSG_NODE_FORMAT = "/dev/bsg/mpi3kvctl%d";
constexpr const char* VT8_NVME_NODE_FORMAT = "/dev/nvme%d";
constexpr const char* VT8_LEGACY_NODE = "/dev/mpi3kvctl";
constexpr const char* VT8_ADP_STATE_FORMAT = "/sys/class/scsi_host/host%u/adp_state";
constexpr const char* VT8_DRIVER_PROC_NAME = "mpi3kv";
constexpr unsigned VT8_MAX_DRIVER_NODES = 1024;

// bsg packet kinds (byte 0 of the bsg packet)
constexpr uint8_t VT8_BSG_DRV_CMD = 1;
constexpr uint8_t VT8_BSG_MPI_CMD = 2;

// Driver-command opcodes.
constexpr uint8_t VT8_DRV_CMD_ADAPTER_INFO = 1;
constexpr uint8_t VT8_DRV_CMD_DIAG_RESET = 2;
constexpr uint8_t VT8_DRV_CMD_TARGET_LIST = 4;
constexpr uint8_t VT8_DRV_CMD_CHANGE_COUNT = 5;
constexpr uint8_t VT8_DRV_CMD_LOG_DATA_ENABLE = 6;
constexpr uint8_t VT8_DRV_CMD_PEL_ENABLE = 7;
constexpr uint8_t VT8_DRV_CMD_LOG_DATA = 8;
constexpr uint8_t VT8_DRV_CMD_QUERY_HDB = 9;
constexpr uint8_t VT8_DRV_CMD_REGISTER_HDB = 10;
constexpr uint8_t VT8_DRV_CMD_UPLOAD_HDB = 11;
constexpr uint8_t VT8_DRV_CMD_REFRESH_HDB = 12;

// Direction of a driver command's data.
constexpr uint8_t VT8_DRV_DIR_OUT = 1;
constexpr uint8_t VT8_DRV_DIR_IN = 2;
constexpr uint8_t VT8_DRV_DIR_BOTH = 3;

// Buffer types of the buffer-entry list.
constexpr uint8_t VT8_BUF_TYPE_NONE = 0;
constexpr uint8_t VT8_BUF_TYPE_RAID_MGMT_CMD = 1;
constexpr uint8_t VT8_BUF_TYPE_RAID_MGMT_RESPONSE = 2;
constexpr uint8_t VT8_BUF_TYPE_DATA_IN = 3;
constexpr uint8_t VT8_BUF_TYPE_DATA_OUT = 4;
constexpr uint8_t VT8_BUF_TYPE_MPI_REPLY_OR_STATUS = 5;
constexpr uint8_t VT8_BUF_TYPE_ERROR_RESPONSE = 6;
constexpr uint8_t VT8_BUF_TYPE_MPI_REQUEST_TUNNEL = 0x20;  // NVMe tunnel only
constexpr uint8_t VT8_BUF_TYPE_MPI_REQUEST = 0xFE;  // bsg packet only

// The driver's adapter states (adp_state).
constexpr uint8_t VT8_DRV_ADP_OPERATIONAL0 = 0;
constexpr uint8_t VT8_DRV_ADP_OPERATIONAL = 1;
constexpr uint8_t VT8_DRV_ADP_FAULT = 2;
constexpr uint8_t VT8_DRV_ADP_RESET = 3;
constexpr uint8_t VT8_DRV_ADP_NOT_RECOVERABLE = 4;

// NVMe tunnel vendor opcodes and tag.
constexpr uint8_t VT8_NVME_OPC_MPI_SEND = 0xC1;
constexpr uint8_t VT8_NVME_OPC_MPI_RECEIVE = 0xC2;
constexpr char VT8_NVME_TUNNEL_TAG[8] = {'K', 'V', '_', 'A', 'p', 'p', 's', '\0'};

// Tri-mode PCI device ids in NVMe mode; and those without print strings.
constexpr uint32_t VT8_PCI_DEV_TRIMODE_NVME_B4 = 0xB4;
constexpr uint32_t VT8_PCI_DEV_TRIMODE_NVME_B6 = 0xB6;

#pragma pack(push, 1)

// SG_IO version-4 request (the kernel's layout).
struct Vt8SgIoV4 {
    int32_t guard;                 // 'Q'
    uint32_t protocol;             // 0
    uint32_t subprotocol;          // 2
    uint32_t request_len;
    uint64_t request;
    uint64_t request_tag;
    uint32_t request_attr;
    uint32_t request_priority;
    uint32_t request_extra;
    uint32_t max_response_len;
    uint64_t response;
    uint32_t dout_iovec_count;
    uint32_t dout_xfer_len;
    uint32_t din_iovec_count;
    uint32_t din_xfer_len;
    uint64_t dout_xferp;
    uint64_t din_xferp;
    uint32_t timeout;              // ms
    uint32_t flags;
    uint64_t usr_ptr;
    uint32_t spare_in;
    uint32_t driver_status;
    uint32_t transport_status;
    uint32_t device_status;
    uint32_t retry_delay;
    uint32_t info;
    uint32_t duration;
    uint32_t response_len;
    int32_t din_resid;
    int32_t dout_resid;
    uint64_t generated_tag;
    uint32_t spare_out;
    uint32_t padding;
};

// SG_IO version-3 header (interface id 'S'), as used on /dev/sdX.
struct Vt8SgIoHdrV3 {
    int32_t interface_id;          // 'S'
    int32_t dxfer_direction;       // -3 from the device
    uint8_t cmd_len;
    uint8_t mx_sb_len;
    uint16_t iovec_count;
    uint32_t dxfer_len;
    uint64_t dxferp;
    uint64_t cmdp;
    uint64_t sbp;
    uint32_t timeout;
    uint32_t flags;
    int32_t pack_id;
    uint32_t pad;
    uint64_t usr_ptr;
    uint8_t status;
    uint8_t masked_status;
    uint8_t msg_status;
    uint8_t sb_len_wr;
    uint16_t host_status;
    uint16_t driver_status;
    int32_t resid;
    uint32_t duration;
    uint32_t info;
    uint8_t tailPad[4];
};

// bsg driver-command packet.
struct Vt8BsgDrvCmd {
    uint8_t kind;                  // VT8_BSG_DRV_CMD
    uint8_t reserved[7];
    uint8_t nodeNumber;            // N of /dev/bsg/mpi3kvctlN
    uint8_t opcode;
    uint8_t reserved2[22];
};

// One entry of the bsg MPI packet's list: type and length only.
struct Vt8BsgBufEntry {
    uint8_t bufType;
    uint8_t reserved[3];
    uint32_t bufLength;
};

// bsg MPI packet: 40 + 8 n bytes for n caller entries (the list holds n + 1
// entries, the last one the request message; 8 zero bytes follow).
struct Vt8BsgMpiCmd {
    uint8_t kind;                  // VT8_BSG_MPI_CMD
    uint8_t reserved[7];
    uint8_t nodeNumber;
    uint8_t reserved2;
    uint16_t timeout;              // seconds
    uint8_t reserved3[4];
    uint8_t numEntries;            // n + 1
    uint8_t reserved4[7];
    Vt8BsgBufEntry entries[1];
};

constexpr size_t vt8BsgMpiCmdSize(size_t callerEntries) { return 40 + 8 * callerEntries; }

// The library's buffer-entry list (also the legacy node's list format).
struct Vt8BufEntry {
    uint8_t bufType;
    uint8_t reserved[3];
    uint32_t bufLength;
    uint64_t buffer;               // address
};

struct Vt8BufEntryList {
    uint8_t numOfEntries;
    uint8_t reserved[7];
    Vt8BufEntry bufEntry[1];
};

constexpr size_t vt8BufEntryListSize(size_t n) { return 8 + 16 * n; }

// Legacy driver-command packet (ioctl 0xC0204201).
struct Vt8LegacyDrvCmd {
    uint8_t ctrlIndex;             // low byte of osCtrlIndex
    uint8_t opcode;
    uint8_t reserved[6];
    uint64_t dataInAddr;
    uint64_t dataOutAddr;
    uint32_t dataInLength;
    uint32_t dataOutLength;
};

// Legacy MPI packet (ioctl 0xC0204202).
struct Vt8LegacyMpiCmd {
    uint8_t ctrlIndex;
    uint8_t reserved;
    uint16_t timeout;
    uint8_t reserved2[2];
    uint16_t msgWords;
    uint64_t mpiMsgBuf;
    uint64_t bufEntryList;         // a Vt8BufEntryList
    uint32_t bufEntryListSize;
    uint8_t reserved3[4];
};

// NVMe admin pass-through (ioctl 0xC0484E41).
struct Vt8NvmeAdminCmd {
    uint8_t opcode;
    uint8_t flags;
    uint16_t rsvd1;
    uint32_t nsid;
    uint32_t cdw2;
    uint32_t cdw3;
    uint64_t metadata;
    uint64_t addr;
    uint32_t metadata_len;
    uint32_t data_len;
    uint32_t cdw10;
    uint32_t cdw11;
    uint32_t cdw12;
    uint32_t cdw13;
    uint32_t cdw14;                // "KV_A"
    uint32_t cdw15;                // "pps\0"
    uint32_t timeout_ms;
    uint32_t result;
};

// NVMe tunnel buffer: element list, then the payload from 16 + 8 n.
struct Vt8TunnelElement {
    uint8_t bufType;
    uint8_t reserved[3];
    uint32_t bufferLength;
};

struct Vt8TunnelHeader {
    uint8_t numOfBuffers;
    uint8_t reserved[7];
    Vt8TunnelElement element[1];
};

// Adapter information (driver command 1).
struct Vt8AdapterInfo {
    uint32_t AdapterType;
    uint32_t reserved;
    uint32_t PciDeviceId;
    uint32_t PciDeviceHwRev;
    uint32_t PciSubSystemId;
    uint32_t PciSubSystemVendorId;
    uint8_t devFn;                 // bits 0-4 device, bits 5-7 function
    uint8_t BusNumber;
    uint8_t reserved2[2];
    uint32_t PciSegmentId;
    uint32_t IOCTLVersion;
    uint8_t adp_state;
    uint8_t reserved3[11];
    uint8_t driverInfo[44];        // offsets 48..91, not read
    char driverName[20];
    char driverVersion[32];
    char releaseDate[20];
    uint8_t reserved4[4];
};

// Driver's target list (driver command 4).
struct Vt8TargetEntry {
    uint16_t devHandle;
    uint16_t persistentId;
    uint32_t targetId;
    uint8_t bus;
    uint8_t reserved[3];
};

struct Vt8TargetList {
    uint16_t deviceCount;
    uint8_t reserved[6];
    Vt8TargetEntry entry[1];
};

constexpr unsigned VT8_MAX_TARGETS = 2048;
constexpr size_t VT8_TARGET_LIST_BYTES = 8 + 12 * VT8_MAX_TARGETS;   // 24584

// Host diagnostic buffer status (driver command 9, 56 bytes).
struct Vt8HdbEntry {
    uint8_t buf_type;
    uint8_t status;
    uint8_t trigger_type;
    uint8_t reserved;
    uint16_t size;
    uint8_t reserved2[2];
    uint64_t trigger_data;
    uint8_t reserved3[8];
};

struct Vt8HdbStatus {
    uint8_t num_hdb_types;
    uint8_t reserved[7];
    Vt8HdbEntry entry[2];
};

// Upload payload (driver command 11, data out).
struct Vt8HdbUpload {
    uint8_t bufType;
    uint8_t reserved[3];
    uint32_t startOffset;
    uint32_t length;
};

// PEL enable payload (driver command 7).
struct Vt8PelEnable {
    uint16_t localeMask;
    uint8_t eventClass;
    uint8_t reserved;
};

// One entry of the events the driver holds for a controller (driver command
// 8; driver command 6 answers their number): a valid flag, then the first
// 104 bytes of a persistent-event-log entry (its 32-byte head and up to 72
// bytes of data).
struct Vt8LogDataEntry {
    uint8_t valid;                     // 1 = an event
    uint8_t reserved[3];
    uint8_t event[104];
};

#pragma pack(pop)

static_assert(sizeof(Vt8SgIoV4) == 160, "sg_io_v4");
static_assert(offsetof(Vt8SgIoV4, request_len) == 12, "sg_io_v4");
static_assert(offsetof(Vt8SgIoV4, request) == 16, "sg_io_v4");
static_assert(offsetof(Vt8SgIoV4, max_response_len) == 44, "sg_io_v4");
static_assert(offsetof(Vt8SgIoV4, response) == 48, "sg_io_v4");
static_assert(offsetof(Vt8SgIoV4, dout_xfer_len) == 60, "sg_io_v4");
static_assert(offsetof(Vt8SgIoV4, din_xfer_len) == 68, "sg_io_v4");
static_assert(offsetof(Vt8SgIoV4, dout_xferp) == 72, "sg_io_v4");
static_assert(offsetof(Vt8SgIoV4, din_xferp) == 80, "sg_io_v4");
static_assert(offsetof(Vt8SgIoV4, timeout) == 88, "sg_io_v4");
static_assert(offsetof(Vt8SgIoV4, driver_status) == 108, "sg_io_v4");

static_assert(sizeof(Vt8SgIoHdrV3) == 88, "sg_io_hdr");
static_assert(offsetof(Vt8SgIoHdrV3, dxfer_len) == 12, "sg_io_hdr");
static_assert(offsetof(Vt8SgIoHdrV3, dxferp) == 16, "sg_io_hdr");
static_assert(offsetof(Vt8SgIoHdrV3, cmdp) == 24, "sg_io_hdr");
static_assert(offsetof(Vt8SgIoHdrV3, timeout) == 40, "sg_io_hdr");
static_assert(offsetof(Vt8SgIoHdrV3, status) == 64, "sg_io_hdr");
static_assert(offsetof(Vt8SgIoHdrV3, driver_status) == 70, "sg_io_hdr");

static_assert(sizeof(Vt8BsgDrvCmd) == 32, "bsg driver command");
static_assert(offsetof(Vt8BsgDrvCmd, nodeNumber) == 8, "bsg driver command");
static_assert(offsetof(Vt8BsgDrvCmd, opcode) == 9, "bsg driver command");
static_assert(sizeof(Vt8BsgBufEntry) == 8, "bsg entry");
static_assert(offsetof(Vt8BsgMpiCmd, nodeNumber) == 8, "bsg mpi");
static_assert(offsetof(Vt8BsgMpiCmd, timeout) == 10, "bsg mpi");
static_assert(offsetof(Vt8BsgMpiCmd, numEntries) == 16, "bsg mpi");
static_assert(offsetof(Vt8BsgMpiCmd, entries) == 24, "bsg mpi");

static_assert(sizeof(Vt8LogDataEntry) == 108, "log data entry");
static_assert(sizeof(Vt8BufEntry) == 16, "buffer entry");
static_assert(offsetof(Vt8BufEntry, bufLength) == 4, "buffer entry");
static_assert(offsetof(Vt8BufEntry, buffer) == 8, "buffer entry");
static_assert(offsetof(Vt8BufEntryList, bufEntry) == 8, "buffer entry list");

static_assert(sizeof(Vt8LegacyDrvCmd) == 32, "legacy driver command");
static_assert(offsetof(Vt8LegacyDrvCmd, dataInAddr) == 8, "legacy driver command");
static_assert(offsetof(Vt8LegacyDrvCmd, dataOutAddr) == 16, "legacy driver command");
static_assert(offsetof(Vt8LegacyDrvCmd, dataInLength) == 24, "legacy driver command");
static_assert(offsetof(Vt8LegacyDrvCmd, dataOutLength) == 28, "legacy driver command");
static_assert(sizeof(Vt8LegacyMpiCmd) == 32, "legacy mpi");
static_assert(offsetof(Vt8LegacyMpiCmd, timeout) == 2, "legacy mpi");
static_assert(offsetof(Vt8LegacyMpiCmd, msgWords) == 6, "legacy mpi");
static_assert(offsetof(Vt8LegacyMpiCmd, mpiMsgBuf) == 8, "legacy mpi");
static_assert(offsetof(Vt8LegacyMpiCmd, bufEntryList) == 16, "legacy mpi");
static_assert(offsetof(Vt8LegacyMpiCmd, bufEntryListSize) == 24, "legacy mpi");

static_assert(sizeof(Vt8NvmeAdminCmd) == 72, "nvme admin");
static_assert(offsetof(Vt8NvmeAdminCmd, addr) == 24, "nvme admin");
static_assert(offsetof(Vt8NvmeAdminCmd, data_len) == 36, "nvme admin");
static_assert(offsetof(Vt8NvmeAdminCmd, cdw10) == 40, "nvme admin");
static_assert(offsetof(Vt8NvmeAdminCmd, cdw12) == 48, "nvme admin");
static_assert(offsetof(Vt8NvmeAdminCmd, cdw14) == 56, "nvme admin");
static_assert(offsetof(Vt8NvmeAdminCmd, result) == 68, "nvme admin");
static_assert(sizeof(Vt8TunnelElement) == 8, "tunnel element");
static_assert(offsetof(Vt8TunnelHeader, element) == 8, "tunnel");

static_assert(sizeof(Vt8AdapterInfo) == 168, "adapter info");
static_assert(offsetof(Vt8AdapterInfo, PciDeviceId) == 8, "adapter info");
static_assert(offsetof(Vt8AdapterInfo, PciSubSystemVendorId) == 20, "adapter info");
static_assert(offsetof(Vt8AdapterInfo, devFn) == 24, "adapter info");
static_assert(offsetof(Vt8AdapterInfo, BusNumber) == 25, "adapter info");
static_assert(offsetof(Vt8AdapterInfo, PciSegmentId) == 28, "adapter info");
static_assert(offsetof(Vt8AdapterInfo, IOCTLVersion) == 32, "adapter info");
static_assert(offsetof(Vt8AdapterInfo, adp_state) == 36, "adapter info");
static_assert(offsetof(Vt8AdapterInfo, driverName) == 92, "adapter info");
static_assert(offsetof(Vt8AdapterInfo, driverVersion) == 112, "adapter info");
static_assert(offsetof(Vt8AdapterInfo, releaseDate) == 144, "adapter info");

static_assert(sizeof(Vt8TargetEntry) == 12, "target entry");
static_assert(offsetof(Vt8TargetEntry, targetId) == 4, "target entry");
static_assert(offsetof(Vt8TargetEntry, bus) == 8, "target entry");
static_assert(offsetof(Vt8TargetList, entry) == 8, "target list");

static_assert(sizeof(Vt8HdbEntry) == 24, "hdb entry");
static_assert(offsetof(Vt8HdbEntry, size) == 4, "hdb entry");
static_assert(offsetof(Vt8HdbEntry, trigger_data) == 8, "hdb entry");
static_assert(sizeof(Vt8HdbStatus) == 56, "hdb status");
static_assert(sizeof(Vt8HdbUpload) == 12, "hdb upload");
static_assert(sizeof(Vt8PelEnable) == 4, "pel enable");
