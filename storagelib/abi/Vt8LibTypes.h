// Byte layouts of everything exchanged with the storage library through its
// entry: the command packet, its response area, data-buffer descriptors, the
// structure header and the library's own records. Shared by the command
// layer, the library and the emulator; each layout is defined here once.
//
// All integers are little-endian. Structures are packed: the offsets are the
// interface, so every one is pinned by a static_assert below.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Status codes (VTStatus)
// ---------------------------------------------------------------------------
constexpr uint32_t VT8_STATUS_SUCCESS = 0x00000000;

// Linux layer
constexpr uint32_t VT8_STATUS_NO_DRIVER_NODE = 0x00000001;
constexpr uint32_t VT8_STATUS_IOCTL_FAILED = 0x00001041;
constexpr uint32_t VT8_STATUS_LEGACY_OPEN_FAILED = 0x00001042;

// Library
constexpr uint32_t VT8_STATUS_LIB_NOT_INITIALIZED = 0x10000002;
constexpr uint32_t VT8_STATUS_INVALID_CTRL_ID = 0x10000003;
constexpr uint32_t VT8_STATUS_INVALID_COMMAND = 0x10000005;
constexpr uint32_t VT8_STATUS_NULL_POINTER = 0x10000006;
constexpr uint32_t VT8_STATUS_NULL_PACKET = 0x10000007;
constexpr uint32_t VT8_STATUS_MUTEX_INIT_FAILED = 0x10000008;
constexpr uint32_t VT8_STATUS_DATA_BUF_LENGTH = 0x10000009;
constexpr uint32_t VT8_STATUS_INVALID_PARAMETER = 0x1000000A;
constexpr uint32_t VT8_STATUS_BUFFER_TOO_SHORT = 0x1000000B;
constexpr uint32_t VT8_STATUS_NO_MEMORY = 0x1000000C;
constexpr uint32_t VT8_STATUS_MAX_REGISTRATIONS = 0x1000000E;
constexpr uint32_t VT8_STATUS_UNKNOWN_REPLY_TYPE = 0x10000010;
constexpr uint32_t VT8_STATUS_LOCK_FAILED = 0x10000011;
constexpr uint32_t VT8_STATUS_DATA_BUF_COUNT_ZERO = 0x10000013;
constexpr uint32_t VT8_STATUS_INVALID_DATA_BUF = 0x10000014;
constexpr uint32_t VT8_STATUS_EVENT_THREAD_FAILED = 0x10000015;
constexpr uint32_t VT8_STATUS_AEN_HANDLER_FAILED = 0x10000016;
constexpr uint32_t VT8_STATUS_AEN_SEQUENCE_FAILED = 0x10000016;
constexpr uint32_t VT8_STATUS_NO_CALLBACK = 0x10000017;
constexpr uint32_t VT8_STATUS_UNSUPPORTED_MPI_MSG = 0x10000019;
constexpr uint32_t VT8_STATUS_DEVICE_NOT_FOUND = 0x1000001A;
constexpr uint32_t VT8_STATUS_AEN_NOT_REGISTERED = 0x1000001E;
constexpr uint32_t VT8_STATUS_AEN_UNREGISTER_FAILED = 0x1000001F;
constexpr uint32_t VT8_STATUS_INVALID_PAGE_FLAG = 0x10000021;
constexpr uint32_t VT8_STATUS_INVALID_DATA_BUF_FLAG = 0x1000002A;
constexpr uint32_t VT8_STATUS_CHANGE_COUNT_FAILED = 0x1000002C;
constexpr uint32_t VT8_STATUS_RESET_UNSUPPORTED = 0x1000002D;
constexpr uint32_t VT8_STATUS_DATA_BUF_COUNT_INVALID = 0x1000002E;
constexpr uint32_t VT8_STATUS_CTRL_NOT_RECOVERABLE = 0x1000002F;
constexpr uint32_t VT8_STATUS_CTRL_RESET_IN_PROGRESS = 0x10000030;
constexpr uint32_t VT8_STATUS_CTRL_FW_FAULT = 0x10000031;
constexpr uint32_t VT8_STATUS_TIMEOUT_REFRESH_FAILED = 0x10000032;
constexpr uint32_t VT8_STATUS_PRINT_STRING_REFRESH_FAILED = 0x10000033;
constexpr uint32_t VT8_STATUS_IOC_FACTS_FAILED = 0x10000034;
constexpr uint32_t VT8_STATUS_INVALID_DIAG_BUFFER_TYPE = 0x1000003E;
constexpr uint32_t VT8_STATUS_AEN_REGISTRATION = 0x1004002C;
constexpr uint32_t VT8_STATUS_AEN_CHILD_FAILED = 0x10020001;

// Firmware rejections (details in VTExtStat and the status union)
constexpr uint32_t VT8_STATUS_FW_IOC_PAGE2 = 0x40000000;
constexpr uint32_t VT8_STATUS_FW_CONFIG_PAGE = 0x40000001;
constexpr uint32_t VT8_STATUS_FW_SCSI_IO = 0x40000002;
constexpr uint32_t VT8_STATUS_FW_NVME_ENCAP = 0x40000003;
constexpr uint32_t VT8_STATUS_FW_RAID_MGMT = 0x40000004;
constexpr uint32_t VT8_STATUS_FW_CI_DOWNLOAD = 0x40000005;
constexpr uint32_t VT8_STATUS_FW_PEL = 0x40000007;
constexpr uint32_t VT8_STATUS_FW_IO_UNIT_CONTROL = 0x40000008;
constexpr uint32_t VT8_STATUS_FW_SMP = 0x40000009;
constexpr uint32_t VT8_STATUS_FW_CI_UPLOAD = 0x4000000A;

// Sense-derived results of the library's own SCSI commands
constexpr uint32_t VT8_STATUS_SENSE_RETRY = 0xF0000001;
constexpr uint32_t VT8_STATUS_SENSE_ABORTED = 0xF0000002;
constexpr uint32_t VT8_STATUS_SENSE_NOT_READY = 0xF0000003;
constexpr uint32_t VT8_STATUS_SENSE_FAILED = 0xF0000004;

constexpr uint32_t VT8_STATUS_NOT_FOR_NVME_DRIVER = 0xFFFFFFFF;

// Which member of the response's status union is valid (VTExtStat).
constexpr uint32_t VT8_EXT_STAT_NONE = 0;
constexpr uint32_t VT8_EXT_STAT_IOC = 1;
constexpr uint32_t VT8_EXT_STAT_CONFIG_PAGE = 2;
constexpr uint32_t VT8_EXT_STAT_RAID_MGMT = 3;
constexpr uint32_t VT8_EXT_STAT_SCSI = 4;
constexpr uint32_t VT8_EXT_STAT_NVME = 5;
constexpr uint32_t VT8_EXT_STAT_PEL = 6;
constexpr uint32_t VT8_EXT_STAT_CI_DOWNLOAD = 7;

// Command types and commands (cmd carries the type in its high byte).
constexpr uint8_t VT8_CMD_TYPE_LIB = 0;
constexpr uint8_t VT8_CMD_TYPE_CTRL = 1;
constexpr uint8_t VT8_CMD_TYPE_MPI = 2;
constexpr uint8_t VT8_CMD_TYPE_PEL = 3;

constexpr uint16_t VT8_INIT_LIB = 0x0000;
constexpr uint16_t VT8_REGISTER_AEN = 0x0001;
constexpr uint16_t VT8_UNREGISTER_AEN = 0x0002;
constexpr uint16_t VT8_GET_CTRL_LIST = 0x0003;
constexpr uint16_t VT8_GET_LIB_PARAMETERS = 0x0004;
constexpr uint16_t VT8_SET_LIB_PARAMETERS = 0x0005;
constexpr uint16_t VT8_EXIT_LIB = 0x0006;

constexpr uint16_t VT8_DOWNLOAD_CI = 0x0100;
constexpr uint16_t VT8_GET_TOPOLOGY_INFO = 0x0101;
constexpr uint16_t VT8_GET_PCI_INFO = 0x0102;
constexpr uint16_t VT8_GET_OS_DEVICES_NAME = 0x0103;
constexpr uint16_t VT8_GET_BOOT_DEVICE_INFO = 0x0104;
constexpr uint16_t VT8_UPLOAD_CI = 0x0105;
constexpr uint16_t VT8_RESET_ADAPTER = 0x0107;
constexpr uint16_t VT8_GET_COMPONENT_INFO = 0x0109;
constexpr uint16_t VT8_TRACE_DUMP = 0x010A;
constexpr uint16_t VT8_READ_CI_DETAILS = 0x010B;
constexpr uint16_t VT8_RESERVED_10C = 0x010C;
constexpr uint16_t VT8_GET_IOC_CHANGE_COUNT = 0x010D;
constexpr uint16_t VT8_REFRESH_CTRL_CACHE = 0x010E;
constexpr uint16_t VT8_DIAG_BUFFER_REGISTER = 0x010F;
constexpr uint16_t VT8_DIAG_BUFFER_QUERY = 0x0110;
constexpr uint16_t VT8_DIAG_BUFFER_REFRESH = 0x0111;
constexpr uint16_t VT8_DIAG_BUFFER_UPLOAD = 0x0112;
constexpr uint16_t VT8_DIAG_BUFFER_MANAGE = 0x0113;

constexpr uint16_t VT8_SCSI_PASSTHRU = 0x0200;
constexpr uint16_t VT8_SMP_PASSTHRU = 0x0201;
constexpr uint16_t VT8_DCMD_PASSTHRU = 0x0202;
constexpr uint16_t VT8_NVME_PASSTHRU = 0x0203;
constexpr uint16_t VT8_CONFIG_PAGE_PASSTHRU = 0x0204;
constexpr uint16_t VT8_MPI_MESSAGE_PASSTHRU = 0x0205;

constexpr uint16_t VT8_PEL_GET_SEQUENCE_NUMBER = 0x0300;
constexpr uint16_t VT8_PEL_GET_COUNT = 0x0301;
constexpr uint16_t VT8_PEL_GET_LOG = 0x0302;
constexpr uint16_t VT8_PEL_GET_PRINT_STRINGS = 0x0303;
constexpr uint16_t VT8_PEL_CLEAR = 0x0304;
constexpr uint16_t VT8_PEL_ACKNOWLEDGE = 0x0305;

// Direction flags of a data buffer, seen from the library.
constexpr uint32_t VT8_DATA_FLAG_IN_TO_LIB = 1;  // the library reads it (request, data out)
constexpr uint32_t VT8_DATA_FLAG_OUT_OF_LIB = 2;  // the library writes it (reply, data in)

// Per-buffer results (low 3 bits of dataBuffer[i].status) and the header
// status bits.
constexpr uint32_t VT8_BUF_STATUS_UNTOUCHED = 0;
constexpr uint32_t VT8_BUF_STATUS_PENDING = 1;
constexpr uint32_t VT8_BUF_STATUS_EMPTY = 2;
constexpr uint32_t VT8_BUF_STATUS_FILLED = 7;

constexpr uint8_t VT8_HEADER_TYPE_SINGLE = 1;
constexpr uint8_t VT8_HEADER_TYPE_ARRAY = 2;
constexpr uint8_t VT8_HEADER_FILLED_SINGLE = 0x39;  // type 1, status 7
constexpr uint8_t VT8_HEADER_FILLED_ARRAY = 0x3A;  // type 2, status 7

constexpr unsigned VT8_MAX_DATA_BUFS = 35;

#pragma pack(push, 1)

// ---------------------------------------------------------------------------
// Structure header
// ---------------------------------------------------------------------------
struct VT8_API_HEADER_SINGLE {
    uint8_t info;                 // bits 0-2 type, bits 3-5 status
    uint8_t reserved[3];
    uint32_t availableSizeInBytes;
};

struct VT8_API_HEADER_ARRAY {
    uint8_t info;
    uint8_t reserved;
    uint16_t availableNumberOfElements;
    uint16_t numberOfArrayElements;
    uint16_t sizeOfEachElementInBytes;
};

union VT8_API_HEADER {
    uint8_t info;
    VT8_API_HEADER_SINGLE single;
    VT8_API_HEADER_ARRAY array;
};

inline uint8_t vt8HeaderType(uint8_t info) { return info & 0x07; }
inline uint8_t vt8HeaderStatus(uint8_t info) { return (info >> 3) & 0x07; }
inline uint8_t vt8HeaderInfo(uint8_t type, uint8_t status)
{
    return static_cast<uint8_t>((type & 0x07) | ((status & 0x07) << 3));
}

// ---------------------------------------------------------------------------
// Data-buffer descriptor
// ---------------------------------------------------------------------------
struct _VT8_DATA_BUF_T {
    union {
        uint64_t address;
    } u;
    uint32_t length;
    uint32_t flags;
    uint8_t reserved[8];   // copied along, never interpreted
};
typedef _VT8_DATA_BUF_T VT8_DATA_BUF_T;

// ---------------------------------------------------------------------------
// Response area
// ---------------------------------------------------------------------------
struct VT8_DCMD_STAT_T {               // VTExtStat 3
    uint32_t fwExtStatus[2];
    uint16_t fwStatus;
};

struct VT8_CONFIG_STAT_T {             // VTExtStat 2
    uint8_t reserved[8];
    uint8_t pageVersion;
    uint8_t pageNumber;
    uint8_t pageType;
    uint8_t action;
    uint8_t reserved2[4];
    uint16_t pageLength;               // 32-bit words
};

struct VT8_SCSI_STAT_T {               // VTExtStat 4
    uint8_t cdb[32];
    uint16_t scsiState;
    uint16_t scsiStatus;
    uint32_t senseDataLength;
    uint8_t senseData[256];
};

struct VT8_NVME_STAT_T {               // VTExtStat 5
    uint8_t encapsulatedNVMeCmd[128];
    uint16_t errorResponseCount;
    uint8_t errorResponseData[16];
};

union VT8_EXT_STATUS_T {
    VT8_DCMD_STAT_T dcmdStat;
    uint16_t PELogStatus;              // VTExtStat 6
    VT8_CONFIG_STAT_T cfgStat;
    VT8_SCSI_STAT_T scsiStat;
    VT8_NVME_STAT_T nvmeStat;
    uint8_t raw[1016];
};

struct VT8_FW_STATUS_T {
    uint8_t mpiFunction;               // application MPI request: the failed request's function
    uint8_t reserved;
    uint16_t IOCStatus;
    uint32_t IOCLogInfo;
    VT8_EXT_STATUS_T extStatus;
};

struct VT8_DATA_BUF_RESULT_T {
    uint32_t length;                   // bytes transferred
    uint32_t status;                   // low 3 bits: VT8_BUF_STATUS_*
};

struct VT8_DATA_BUF_STATUS_T {
    uint32_t numberOfElements;
    VT8_DATA_BUF_RESULT_T dataBuffer[VT8_MAX_DATA_BUFS];
    uint8_t reserved[4];
};

struct VT8_CMD_RSP_T {
    uint32_t VTStatus;
    uint32_t comStatus;
    uint32_t VTExtStat;
    uint32_t reserved;
    VT8_FW_STATUS_T fwStatus;
    VT8_DATA_BUF_STATUS_T dataBufStatus;
};

// Why the library left a buffer pending when a request of its own failed
// (a command it answers from several requests): the failed request's
// status and where it came from, in the buffer's status word above the
// buffer status (bits 3-7 the origin, bits 16-31 the status). A pending
// buffer without them gives no status.
constexpr uint32_t VT8_BUF_UNREAD_NONE = 0;
constexpr uint32_t VT8_BUF_UNREAD_ERRNO = 1;      // the driver's errno
constexpr uint32_t VT8_BUF_UNREAD_IOC = 2;        // the IOC status of the reply
constexpr uint32_t VT8_BUF_UNREAD_FIRMWARE = 3;   // a firmware command's own status
constexpr uint32_t VT8_BUF_UNREAD_LIBRARY = 4;    // a library status (0x1000xxxx), its low 16 bits
constexpr uint32_t VT8_BUF_UNREAD_PEL = 5;        // the event log's own status (PELogStatus) in its reply
constexpr uint32_t VT8_BUF_UNREAD_BITS = 0xFFFF00F8u;

struct VT8_BUF_UNREAD_T {
    uint32_t origin;   // VT8_BUF_UNREAD_*
    uint32_t status;   // 16 bits
};

inline void vt8SetBufResult(VT8_CMD_RSP_T& rsp, unsigned index, uint32_t length, uint32_t status)
{
    if (index >= VT8_MAX_DATA_BUFS)
        return;
    rsp.dataBufStatus.dataBuffer[index].length = length;
    rsp.dataBufStatus.dataBuffer[index].status =
        (rsp.dataBufStatus.dataBuffer[index].status & ~7u & ~VT8_BUF_UNREAD_BITS) | (status & 7u);
}

// A buffer left pending because the request that reads it failed with why.
inline void vt8SetBufUnread(VT8_CMD_RSP_T& rsp, unsigned index, uint32_t length, const VT8_BUF_UNREAD_T& why)
{
    vt8SetBufResult(rsp, index, length, VT8_BUF_STATUS_PENDING);
    if (index >= VT8_MAX_DATA_BUFS || why.origin == VT8_BUF_UNREAD_NONE)
        return;
    rsp.dataBufStatus.dataBuffer[index].status |= ((why.origin & 0x1Fu) << 3) | ((why.status & 0xFFFFu) << 16);
}

inline VT8_BUF_UNREAD_T vt8BufUnread(const VT8_DATA_BUF_RESULT_T& result)
{
    return VT8_BUF_UNREAD_T{(result.status >> 3) & 0x1Fu, result.status >> 16};
}

// ---------------------------------------------------------------------------
// Command packet: 1488 bytes followed by numDataBufElements descriptors.
// ---------------------------------------------------------------------------
struct LibCmdParam {
    uint32_t ctrlId;
    uint32_t numDataBufElements;
    uint16_t cmd;
    uint8_t cmdType;
    uint8_t reserved;
    uint8_t reserved2[4];
    uint64_t baseAddress;
    uint8_t smallParams[8];            // [0] utility / event type, [1] print-string switch
    uint64_t context;
    uint8_t cmdInput[120];
    VT8_CMD_RSP_T cmdRsp;
    _VT8_DATA_BUF_T databuf[1];        // really numDataBufElements entries
};

constexpr size_t VT8_LIB_CMD_PARAM_HEAD = 1488;
constexpr size_t vt8LibCmdParamSize(size_t numDataBufs)
{
    return VT8_LIB_CMD_PARAM_HEAD + 24 * numDataBufs;
}

// ---------------------------------------------------------------------------
// Library records
// ---------------------------------------------------------------------------

// Adapter state as the library reports it (also inside a controller list entry).
struct VT8_ADAPTER_STAT_T {
    uint8_t state;                     // 0 unknown, 1 reset in progress, 2 failed, 3 operational
    uint8_t bootMode;
    uint16_t condition;
    uint32_t reserved;
    uint32_t reasonCode[4];
};

constexpr uint8_t VT8_ADAPTER_STATE_UNKNOWN = 0;
constexpr uint8_t VT8_ADAPTER_STATE_RESET = 1;
constexpr uint8_t VT8_ADAPTER_STATE_FAILED = 2;
constexpr uint8_t VT8_ADAPTER_STATE_OPERATIONAL = 3;
constexpr uint16_t VT8_CONDITION_FW_FAULT = 0;
constexpr uint16_t VT8_CONDITION_NOT_RECOVERABLE = 7;
constexpr uint16_t VT8_CONDITION_READY = 4;
constexpr uint16_t VT8_CONDITION_FACTS_BIT13 = 0x2000;
// With state 2: the driver lists the controller but its adapter information
// could not be read, so its PCI location is unknown. reasonCode[0] holds the
// failing library status and reasonCode[1] the driver's errno.
constexpr uint16_t VT8_CONDITION_UNREADABLE = 0x00FF;

struct VT8_CTRL_LIST_ENTRY_T {
    uint32_t personality;
    uint8_t ctrlId[3];                 // 24-bit controller id
    uint8_t libtype;
    VT8_ADAPTER_STAT_T adapterStat;
};

struct VT8_CTRL_LIST_T {
    VT8_API_HEADER_ARRAY arrayHeader;
    VT8_CTRL_LIST_ENTRY_T ctrlInfo[1]; // numberOfArrayElements entries
};

inline uint32_t vt8ListEntryCtrlId(const VT8_CTRL_LIST_ENTRY_T& e)
{
    return e.ctrlId[0] | (uint32_t(e.ctrlId[1]) << 8) | (uint32_t(e.ctrlId[2]) << 16);
}

// A controller's command time-outs in seconds (also the firmware's layout).
struct VT8_CMD_TIMEOUT_T {
    VT8_API_HEADER_SINGLE header;
    uint16_t mpi3FUNCTimeout;
    uint16_t mpi3TaskMgmtTimeout;
    uint16_t mpi3SCSIIOTimeout;
    uint16_t mpi3SMPTimeout;
    uint16_t mpi3MgmtTimeout;
    uint16_t mpi3NVMeTimeout;
    uint8_t reserved[4];
};

// Element of the firmware's per-opcode time-out array.
struct VT8_DCMD_TIMEOUT_ELEMENT_T {
    uint8_t reserved[8];
    uint32_t opcode;
    uint16_t timeout;
    uint8_t reserved2[2];
};

// 2/0x202: RAID-management (DCMD) command record in databuf[0].
struct VT8_DCMD_PASSTHRU_T {
    VT8_API_HEADER_SINGLE header;
    uint32_t opcode;
    uint16_t timeout;
    uint8_t reserved[2];
    union {
        uint8_t b[32];
        uint16_t s[16];
        uint32_t w[8];
    } mbox;
    uint8_t reserved2[64];
};

// 2/0x204: configuration-page record in databuf[0].
struct VT8_CONFIG_PAGE_INFO {
    VT8_API_HEADER_SINGLE header;
    uint8_t pageVersion;
    uint8_t pageNumber;
    uint8_t pageType;
    uint8_t action;
    uint32_t pageAddress;
    uint16_t pageLength;               // 32-bit words
    uint8_t reserved[6];
};

// 2/0x200: SCSI pass-through record.
struct VT8_SCSI_PASSTHRU_T {
    VT8_API_HEADER_SINGLE header;
    uint8_t lun[8];
    uint16_t timeout;
    uint16_t changeCount;
    uint16_t persistentId;
    uint8_t direction;                 // 0 none, 1 out, 2 in
    uint8_t cdbLength;
    uint8_t cdb[32];
};

// 2/0x201: SMP pass-through record.
struct VT8_SMP_PASSTHRU_T {
    VT8_API_HEADER_SINGLE header;
    uint16_t changeCount;
    uint16_t timeout;
    uint8_t physicalPort;
    uint8_t reserved[3];
    uint64_t SASAddress;
};

// 2/0x203: NVMe pass-through record.
struct VT8_NVME_PASSTHRU_T {
    VT8_API_HEADER_SINGLE header;
    uint16_t changeCount;
    uint16_t persistentId;
    uint16_t timeout;
    uint8_t direction;
    uint8_t reserved;
    uint16_t flags;
    uint8_t reserved2[2];
    uint16_t encapsulatedCmdLength;
    uint8_t reserved3[2];
    uint8_t encapsulatedNVMeCmd[128];
    uint32_t dataLength;               // 0 means 4096
    uint8_t reserved4[4];
};

// 0/4 and 0/5: library parameters.
struct VT8_LIB_PARAMETERS_T {
    VT8_API_HEADER_SINGLE header;
    uint32_t debugLevel2Mask;
    uint8_t debugLevel;
    uint8_t overwrite;
    uint8_t printStringSwitch;
    uint8_t debugLogFileCount;
    uint32_t rotateLogSize;            // KiB
    uint8_t reserved[4];
};

// A text block: header (availableSizeInBytes = 8 + text length), then the text
// without terminator.
struct VT8_GENERIC_DATA_T {
    VT8_API_HEADER_SINGLE header;
    char data[1];
};

// 1/0x102: PCI information.
struct VT8_PCI_INFO_T {
    VT8_API_HEADER_SINGLE header;
    uint32_t bus;
    uint8_t device;
    uint8_t function;
    uint8_t interruptLine;
    uint8_t reserved;
    uint8_t pciHeader[64];
    uint32_t pcieCap12;                // 32 bits at offset 0x12 of the PCI Express capability
    uint32_t pcieCap18;                // 32 bits at offset 0x18
    uint32_t segment;
    uint8_t reserved2[28];
};

// 1/0x109: library version, five NUL-terminated 4-byte texts.
struct VT8_LIB_VERSION_T {
    char text[5][4];
};

// 1/0x109: driver version record.
struct VT8_DRIVER_VERSION_T {
    char driverName[20];
    char driverVersion[32];
    char releaseDate[20];
};

// 1/0x109: one flash component.
struct VT8_FLASH_COMPONENT_T {
    uint32_t signature;
    uint32_t imageSize;
    char name[32];
    uint8_t version[8];
    char text1[32];
    char text2[32];
    char versionText[128];
    uint8_t flags;                     // bits 0-2 from the image header's flags
    uint8_t reserved[3];
    uint32_t securityVersion;
};

constexpr unsigned VT8_MAX_FLASH_COMPONENTS = 7;

struct VT8_FLASH_COMPONENT_INFO_T {
    uint32_t packageValid;             // 1 when the package details were read
    char packageVersion[128];
    uint8_t packageDetails[8];
    VT8_API_HEADER_ARRAY arrayHeader;
    VT8_FLASH_COMPONENT_T component[VT8_MAX_FLASH_COMPONENTS];
};

// 1/0x110: one host diagnostic buffer entry of the query reply.
struct VT8_DIAG_BUFFER_ENTRY_T {
    uint16_t bufferSize;
    uint8_t bufferType;
    uint8_t bufferStatus;
    uint8_t triggerType;
    uint8_t reserved[3];
    uint64_t triggerData;
    uint8_t reserved2[8];
};

struct VT8_DIAG_BUFFER_QUERY_T {
    uint8_t reserved[8];
    VT8_API_HEADER_ARRAY arrayHeader;
    VT8_DIAG_BUFFER_ENTRY_T buffers[1];
};

// ---------------------------------------------------------------------------
// Persistent event log (command type 3) and event registration (0/1, 0/2)
// ---------------------------------------------------------------------------

// Request of 3/0x301 and 3/0x302 (and of the event worker).
struct VT8_EVENT_IN {
    VT8_API_HEADER_SINGLE header;
    uint32_t seqNum;                   // first sequence number of interest
    uint16_t locale;                   // locale mask of interest
    uint8_t eventClass;                // lowest class of interest
    uint8_t reserved;
};

// Output of 3/0x300: newest, oldest, clear, shutdown, boot, last acknowledged.
struct VT8_EVENT_SEQ_NUM {
    VT8_API_HEADER_SINGLE header;
    uint32_t newest;
    uint32_t oldest;
    uint32_t clear;
    uint32_t shutdown;
    uint32_t boot;
    uint32_t lastAcknowledged;
};

// Output of 3/0x301.
struct VT8_EVENT_COUNT {
    VT8_API_HEADER_SINGLE header;
    uint32_t count;
    uint8_t reserved[4];
};

// Request of 3/0x305.
struct VT8_EVENT_ACK {
    VT8_API_HEADER_SINGLE header;
    uint32_t seqNum;
    uint8_t safeModeExit;              // 0 none; 1 no safe-mode exit; 2 an acknowledged event ends safe mode
    uint8_t reserved[3];
};

// One event of 3/0x302.
struct _VT8_EVENT_INFO {
    uint64_t timeStampUTC;             // milliseconds
    uint32_t seqNumber;
    uint16_t eventCode;
    uint16_t eventArgType;
    uint16_t eventLocale;
    uint8_t eventClass;
    uint8_t eventFlags;
    uint8_t sourceFlags;               // bit 0 held by the driver, bit 1 made by the library
    uint8_t reserved[3];
};
typedef _VT8_EVENT_INFO VT8_EVENT_INFO;

constexpr uint8_t VT8_EVENT_NON_PERSISTENT = 0x01;
constexpr uint8_t VT8_EVENT_VT_GENERATED = 0x02;

// 3/0x302 output lists: the info list is an array (type 2) of
// _VT8_EVENT_INFO; the description, detail and fixed-format lists are byte
// lists (type 1) whose availableSizeInBytes counts the used bytes including
// the 8-byte header. Entries: description {u16 length with terminator,
// 2 bytes, text}; detail {8-byte entry header with its whole size at 4,
// argument data}; fixed format {u8 size, 3 bytes, data}.
struct VT8_EVENT_INFO_LIST {
    VT8_API_HEADER_ARRAY header;
    _VT8_EVENT_INFO event[1];          // numberOfArrayElements entries
};
constexpr uint32_t VT8_EVENT_LIST_HEAD = 8;

// 3/0x303 output entries.
struct VT8_EVENT_STRING_ENTRY {
    uint16_t eventCode;
    uint16_t reserved;
    uint16_t length;
    uint16_t reserved2;
    // length bytes of text follow, as the firmware gives them
};
struct VT8_EVENT_ARG_MAP_ENTRY {
    uint16_t eventCode;
    uint8_t numArgs;
    uint8_t reserved;
    // numArgs 4-byte argument maps follow
};

// Event registration (0/1): input, output and the application's buffers.
struct VT8_AEN_REG_INPUT {
    VT8_API_HEADER_SINGLE header;
    uint64_t ptrFunc;                  // the callback
    uint32_t ctrlId;
    uint32_t evtSeqNum;                // replaced by the library
    uint16_t evtLocale;
    uint16_t evtClass;
    uint8_t reserved[4];
};

struct VT8_AEN_REG_OUTPUT {
    VT8_API_HEADER_SINGLE header;
    uint32_t regId;
    uint8_t reserved[4];
};

struct VT8_AEN_BUF_DESC {
    uint64_t address;
    uint32_t length;
    uint8_t reserved[4];
};

struct VT8_AEN_CB_PARAMS {
    VT8_AEN_BUF_DESC evtInfoList;      // a VT8_EVENT_INFO_LIST
    VT8_AEN_BUF_DESC evtDetailList;
    VT8_AEN_BUF_DESC evtDescList;
    VT8_AEN_BUF_DESC evtFixedFormatList;
};

// Passed by value to the application's callback.
struct VT8_AEN_CALLBACK_DETAIL {
    uint32_t size;                     // 24
    uint32_t reserved;
    uint32_t regID;
    uint32_t ctrlID;                   // 0xFFFFFFFF for library events
    uint32_t evtCount;
    uint32_t status;
};
typedef uint32_t (*VT8_AEN_CALLBACK)(VT8_AEN_CALLBACK_DETAIL detail);

constexpr uint8_t VT8_AEN_EVENT_TYPE_LIBRARY = 1;
constexpr uint8_t VT8_AEN_EVENT_TYPE_FIRMWARE = 2;
constexpr uint32_t VT8_AEN_MAX_REGISTRATIONS = 64;

#pragma pack(pop)

// ---------------------------------------------------------------------------
// Layout checks
// ---------------------------------------------------------------------------
static_assert(sizeof(VT8_API_HEADER) == 8, "header");
static_assert(offsetof(VT8_API_HEADER_SINGLE, availableSizeInBytes) == 4, "header");
static_assert(offsetof(VT8_API_HEADER_ARRAY, availableNumberOfElements) == 2, "header");
static_assert(offsetof(VT8_API_HEADER_ARRAY, numberOfArrayElements) == 4, "header");
static_assert(offsetof(VT8_API_HEADER_ARRAY, sizeOfEachElementInBytes) == 6, "header");

static_assert(sizeof(_VT8_DATA_BUF_T) == 24, "descriptor");
static_assert(offsetof(_VT8_DATA_BUF_T, length) == 8, "descriptor");
static_assert(offsetof(_VT8_DATA_BUF_T, flags) == 12, "descriptor");

static_assert(sizeof(VT8_CMD_RSP_T) == 1328, "cmdRsp");
static_assert(offsetof(VT8_CMD_RSP_T, comStatus) == 4, "cmdRsp");
static_assert(offsetof(VT8_CMD_RSP_T, VTExtStat) == 8, "cmdRsp");
static_assert(offsetof(VT8_CMD_RSP_T, fwStatus) == 16, "cmdRsp");
static_assert(offsetof(VT8_CMD_RSP_T, fwStatus.IOCStatus) == 18, "cmdRsp");
static_assert(offsetof(VT8_CMD_RSP_T, fwStatus.IOCLogInfo) == 20, "cmdRsp");
static_assert(offsetof(VT8_CMD_RSP_T, fwStatus.extStatus.dcmdStat.fwExtStatus) == 24, "cmdRsp");
static_assert(offsetof(VT8_CMD_RSP_T, fwStatus.extStatus.dcmdStat.fwStatus) == 32, "cmdRsp");
static_assert(offsetof(VT8_CMD_RSP_T, fwStatus.extStatus.PELogStatus) == 24, "cmdRsp");
static_assert(offsetof(VT8_CMD_RSP_T, fwStatus.extStatus.cfgStat.pageVersion) == 32, "cmdRsp");
static_assert(offsetof(VT8_CMD_RSP_T, fwStatus.extStatus.cfgStat.action) == 35, "cmdRsp");
static_assert(offsetof(VT8_CMD_RSP_T, fwStatus.extStatus.cfgStat.pageLength) == 40, "cmdRsp");
static_assert(offsetof(VT8_CMD_RSP_T, fwStatus.extStatus.scsiStat.cdb) == 24, "cmdRsp");
static_assert(offsetof(VT8_CMD_RSP_T, fwStatus.extStatus.scsiStat.scsiState) == 56, "cmdRsp");
static_assert(offsetof(VT8_CMD_RSP_T, fwStatus.extStatus.scsiStat.scsiStatus) == 58, "cmdRsp");
static_assert(offsetof(VT8_CMD_RSP_T, fwStatus.extStatus.scsiStat.senseDataLength) == 60, "cmdRsp");
static_assert(offsetof(VT8_CMD_RSP_T, fwStatus.extStatus.scsiStat.senseData) == 64, "cmdRsp");
static_assert(offsetof(VT8_CMD_RSP_T, fwStatus.extStatus.nvmeStat.errorResponseCount) == 152, "cmdRsp");
static_assert(offsetof(VT8_CMD_RSP_T, fwStatus.extStatus.nvmeStat.errorResponseData) == 154, "cmdRsp");
static_assert(offsetof(VT8_CMD_RSP_T, dataBufStatus) == 1040, "cmdRsp");
static_assert(offsetof(VT8_CMD_RSP_T, dataBufStatus.dataBuffer) == 1044, "cmdRsp");
static_assert(sizeof(VT8_DATA_BUF_STATUS_T) == 288, "cmdRsp");

static_assert(offsetof(LibCmdParam, numDataBufElements) == 4, "packet");
static_assert(offsetof(LibCmdParam, cmd) == 8, "packet");
static_assert(offsetof(LibCmdParam, cmdType) == 10, "packet");
static_assert(offsetof(LibCmdParam, baseAddress) == 16, "packet");
static_assert(offsetof(LibCmdParam, smallParams) == 24, "packet");
static_assert(offsetof(LibCmdParam, context) == 32, "packet");
static_assert(offsetof(LibCmdParam, cmdInput) == 40, "packet");
static_assert(offsetof(LibCmdParam, cmdRsp) == 160, "packet");
static_assert(offsetof(LibCmdParam, databuf) == VT8_LIB_CMD_PARAM_HEAD, "packet");

static_assert(sizeof(VT8_ADAPTER_STAT_T) == 24, "adapterStat");
static_assert(offsetof(VT8_ADAPTER_STAT_T, condition) == 2, "adapterStat");
static_assert(offsetof(VT8_ADAPTER_STAT_T, reasonCode) == 8, "adapterStat");
static_assert(sizeof(VT8_CTRL_LIST_ENTRY_T) == 32, "list entry");
static_assert(offsetof(VT8_CTRL_LIST_ENTRY_T, ctrlId) == 4, "list entry");
static_assert(offsetof(VT8_CTRL_LIST_ENTRY_T, libtype) == 7, "list entry");
static_assert(offsetof(VT8_CTRL_LIST_ENTRY_T, adapterStat) == 8, "list entry");
static_assert(offsetof(VT8_CTRL_LIST_T, ctrlInfo) == 8, "list");

static_assert(sizeof(VT8_CMD_TIMEOUT_T) == 24, "timeouts");
static_assert(offsetof(VT8_CMD_TIMEOUT_T, mpi3FUNCTimeout) == 8, "timeouts");
static_assert(offsetof(VT8_CMD_TIMEOUT_T, mpi3SCSIIOTimeout) == 12, "timeouts");
static_assert(offsetof(VT8_CMD_TIMEOUT_T, mpi3MgmtTimeout) == 16, "timeouts");
static_assert(offsetof(VT8_CMD_TIMEOUT_T, mpi3NVMeTimeout) == 18, "timeouts");
static_assert(sizeof(VT8_DCMD_TIMEOUT_ELEMENT_T) == 16, "timeout element");
static_assert(offsetof(VT8_DCMD_TIMEOUT_ELEMENT_T, opcode) == 8, "timeout element");
static_assert(offsetof(VT8_DCMD_TIMEOUT_ELEMENT_T, timeout) == 12, "timeout element");

static_assert(sizeof(VT8_DCMD_PASSTHRU_T) == 112, "dcmd record");
static_assert(offsetof(VT8_DCMD_PASSTHRU_T, opcode) == 8, "dcmd record");
static_assert(offsetof(VT8_DCMD_PASSTHRU_T, timeout) == 12, "dcmd record");
static_assert(offsetof(VT8_DCMD_PASSTHRU_T, mbox) == 16, "dcmd record");

static_assert(sizeof(VT8_CONFIG_PAGE_INFO) == 24, "config record");
static_assert(offsetof(VT8_CONFIG_PAGE_INFO, pageVersion) == 8, "config record");
static_assert(offsetof(VT8_CONFIG_PAGE_INFO, action) == 11, "config record");
static_assert(offsetof(VT8_CONFIG_PAGE_INFO, pageAddress) == 12, "config record");
static_assert(offsetof(VT8_CONFIG_PAGE_INFO, pageLength) == 16, "config record");

static_assert(sizeof(VT8_SCSI_PASSTHRU_T) == 56, "scsi record");
static_assert(offsetof(VT8_SCSI_PASSTHRU_T, lun) == 8, "scsi record");
static_assert(offsetof(VT8_SCSI_PASSTHRU_T, timeout) == 16, "scsi record");
static_assert(offsetof(VT8_SCSI_PASSTHRU_T, persistentId) == 20, "scsi record");
static_assert(offsetof(VT8_SCSI_PASSTHRU_T, direction) == 22, "scsi record");
static_assert(offsetof(VT8_SCSI_PASSTHRU_T, cdb) == 24, "scsi record");
static_assert(sizeof(VT8_SMP_PASSTHRU_T) == 24, "smp record");
static_assert(offsetof(VT8_SMP_PASSTHRU_T, physicalPort) == 12, "smp record");
static_assert(offsetof(VT8_SMP_PASSTHRU_T, SASAddress) == 16, "smp record");
static_assert(sizeof(VT8_NVME_PASSTHRU_T) == 160, "nvme record");
static_assert(offsetof(VT8_NVME_PASSTHRU_T, flags) == 16, "nvme record");
static_assert(offsetof(VT8_NVME_PASSTHRU_T, encapsulatedCmdLength) == 20, "nvme record");
static_assert(offsetof(VT8_NVME_PASSTHRU_T, encapsulatedNVMeCmd) == 24, "nvme record");
static_assert(offsetof(VT8_NVME_PASSTHRU_T, dataLength) == 152, "nvme record");

static_assert(sizeof(VT8_LIB_PARAMETERS_T) == 24, "lib parameters");
static_assert(offsetof(VT8_LIB_PARAMETERS_T, debugLevel) == 12, "lib parameters");
static_assert(offsetof(VT8_LIB_PARAMETERS_T, debugLogFileCount) == 15, "lib parameters");
static_assert(offsetof(VT8_LIB_PARAMETERS_T, rotateLogSize) == 16, "lib parameters");
static_assert(offsetof(VT8_GENERIC_DATA_T, data) == 8, "text block");

static_assert(sizeof(VT8_PCI_INFO_T) == 120, "pci info");
static_assert(offsetof(VT8_PCI_INFO_T, bus) == 8, "pci info");
static_assert(offsetof(VT8_PCI_INFO_T, device) == 12, "pci info");
static_assert(offsetof(VT8_PCI_INFO_T, interruptLine) == 14, "pci info");
static_assert(offsetof(VT8_PCI_INFO_T, pciHeader) == 16, "pci info");
static_assert(offsetof(VT8_PCI_INFO_T, pcieCap12) == 80, "pci info");
static_assert(offsetof(VT8_PCI_INFO_T, segment) == 88, "pci info");

static_assert(sizeof(VT8_LIB_VERSION_T) == 20, "lib version");
static_assert(sizeof(VT8_DRIVER_VERSION_T) == 72, "driver version");
static_assert(offsetof(VT8_DRIVER_VERSION_T, driverVersion) == 20, "driver version");
static_assert(offsetof(VT8_DRIVER_VERSION_T, releaseDate) == 52, "driver version");
static_assert(sizeof(VT8_FLASH_COMPONENT_T) == 248, "flash component");
static_assert(offsetof(VT8_FLASH_COMPONENT_T, name) == 8, "flash component");
static_assert(offsetof(VT8_FLASH_COMPONENT_T, version) == 40, "flash component");
static_assert(offsetof(VT8_FLASH_COMPONENT_T, text1) == 48, "flash component");
static_assert(offsetof(VT8_FLASH_COMPONENT_T, text2) == 80, "flash component");
static_assert(offsetof(VT8_FLASH_COMPONENT_T, versionText) == 112, "flash component");
static_assert(offsetof(VT8_FLASH_COMPONENT_T, flags) == 240, "flash component");
static_assert(offsetof(VT8_FLASH_COMPONENT_T, securityVersion) == 244, "flash component");
static_assert(sizeof(VT8_FLASH_COMPONENT_INFO_T) == 1884, "flash info");
static_assert(offsetof(VT8_FLASH_COMPONENT_INFO_T, packageDetails) == 132, "flash info");
static_assert(offsetof(VT8_FLASH_COMPONENT_INFO_T, arrayHeader) == 140, "flash info");
static_assert(offsetof(VT8_FLASH_COMPONENT_INFO_T, component) == 148, "flash info");

static_assert(sizeof(VT8_DIAG_BUFFER_ENTRY_T) == 24, "diag entry");
static_assert(offsetof(VT8_DIAG_BUFFER_ENTRY_T, bufferType) == 2, "diag entry");
static_assert(offsetof(VT8_DIAG_BUFFER_ENTRY_T, bufferStatus) == 3, "diag entry");
static_assert(offsetof(VT8_DIAG_BUFFER_ENTRY_T, triggerData) == 8, "diag entry");
static_assert(offsetof(VT8_DIAG_BUFFER_QUERY_T, arrayHeader) == 8, "diag query");
static_assert(offsetof(VT8_DIAG_BUFFER_QUERY_T, buffers) == 16, "diag query");

static_assert(sizeof(VT8_EVENT_IN) == 16, "event request");
static_assert(offsetof(VT8_EVENT_IN, locale) == 12, "event request");
static_assert(offsetof(VT8_EVENT_IN, eventClass) == 14, "event request");
static_assert(sizeof(VT8_EVENT_SEQ_NUM) == 32, "event sequence numbers");
static_assert(offsetof(VT8_EVENT_SEQ_NUM, boot) == 24, "event sequence numbers");
static_assert(sizeof(VT8_EVENT_COUNT) == 16, "event count");
static_assert(sizeof(VT8_EVENT_ACK) == 16, "event acknowledge");
static_assert(offsetof(VT8_EVENT_ACK, safeModeExit) == 12, "event acknowledge");
static_assert(sizeof(_VT8_EVENT_INFO) == 24, "event info");
static_assert(offsetof(_VT8_EVENT_INFO, seqNumber) == 8, "event info");
static_assert(offsetof(_VT8_EVENT_INFO, eventLocale) == 16, "event info");
static_assert(offsetof(_VT8_EVENT_INFO, eventFlags) == 19, "event info");
static_assert(offsetof(_VT8_EVENT_INFO, sourceFlags) == 20, "event info");
static_assert(offsetof(VT8_EVENT_INFO_LIST, event) == 8, "event info list");
static_assert(sizeof(VT8_EVENT_STRING_ENTRY) == 8, "event string entry");
static_assert(sizeof(VT8_EVENT_ARG_MAP_ENTRY) == 4, "event argument map entry");
static_assert(sizeof(VT8_AEN_REG_INPUT) == 32, "aen input");
static_assert(offsetof(VT8_AEN_REG_INPUT, ptrFunc) == 8, "aen input");
static_assert(offsetof(VT8_AEN_REG_INPUT, ctrlId) == 16, "aen input");
static_assert(offsetof(VT8_AEN_REG_INPUT, evtLocale) == 24, "aen input");
static_assert(sizeof(VT8_AEN_REG_OUTPUT) == 16, "aen output");
static_assert(sizeof(VT8_AEN_CB_PARAMS) == 64, "aen buffers");
static_assert(sizeof(VT8_AEN_CALLBACK_DETAIL) == 24, "aen callback detail");
