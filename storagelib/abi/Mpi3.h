// MPI 3 messages and firmware structures the storage library builds or reads,
// as far as their layouts are fixed by the library's own interface: the
// reply wrapper, IOC Facts, configuration requests and page header, the
// manufacturing pages, the management pass-through with its RAID-management
// frame and response, the persistent-event-log print strings, IO Unit
// Control and the diagnostic-buffer manage request. Layouts the library
// defines for itself (SCSI IO, SMP, NVMe, component images) are in
// Mpi3Internal.h.
#pragma once

#include <cstddef>
#include <cstdint>

// MPI 3 functions.
constexpr uint8_t MPI3_FUNCTION_IOC_FACTS = 0x01;
constexpr uint8_t MPI3_FUNCTION_IO_UNIT_CONTROL = 0x08;
constexpr uint8_t MPI3_FUNCTION_PERSISTENT_EVENT_LOG = 0x09;
constexpr uint8_t MPI3_FUNCTION_MGMT_PASSTHROUGH = 0x0A;
constexpr uint8_t MPI3_FUNCTION_CONFIG = 0x10;
constexpr uint8_t MPI3_FUNCTION_SCSI_IO = 0x20;
constexpr uint8_t MPI3_FUNCTION_SMP_PASSTHROUGH = 0x22;
constexpr uint8_t MPI3_FUNCTION_NVME_ENCAPSULATED = 0x24;
constexpr uint8_t MPI3_FUNCTION_TOOLBOX = 0x80;
constexpr uint8_t MPI3_FUNCTION_DIAG_BUFFER_MANAGE = 0x82;
constexpr uint8_t MPI3_FUNCTION_DIAG_BUFFER_UPLOAD = 0x83;

// Reply kinds (byte 0 of a reply buffer).
constexpr uint8_t MPI3_REPLY_KIND_STATUS = 1;  // 16-byte status descriptor at +4
constexpr uint8_t MPI3_REPLY_KIND_FRAME = 2;  // full reply frame at +4

// Configuration page actions and types.
constexpr uint8_t MPI3_CONFIG_ACTION_PAGE_HEADER = 0;
constexpr uint8_t MPI3_CONFIG_ACTION_READ_CURRENT = 2;
constexpr uint8_t MPI3_CONFIG_ACTION_WRITE_CURRENT = 3;
constexpr uint8_t MPI3_CONFIG_ACTION_READ_PERSISTENT = 4;

constexpr uint8_t MPI3_CONFIG_PAGETYPE_IO_UNIT = 0x00;
constexpr uint8_t MPI3_CONFIG_PAGETYPE_MANUFACTURING = 0x01;
constexpr uint8_t MPI3_CONFIG_PAGETYPE_IOC = 0x02;
constexpr uint8_t MPI3_CONFIG_PAGETYPE_DRIVER = 0x03;
constexpr uint8_t MPI3_CONFIG_PAGETYPE_ENCLOSURE = 0x11;
constexpr uint8_t MPI3_CONFIG_PAGETYPE_DEVICE = 0x12;
constexpr uint8_t MPI3_CONFIG_PAGETYPE_SAS_IO_UNIT = 0x20;
constexpr uint8_t MPI3_CONFIG_PAGETYPE_SAS_EXPANDER = 0x21;
constexpr uint8_t MPI3_CONFIG_PAGETYPE_SAS_PHY = 0x23;
constexpr uint8_t MPI3_CONFIG_PAGETYPE_PCIE_IO_UNIT = 0x30;
constexpr uint8_t MPI3_CONFIG_PAGETYPE_PCIE_SWITCH = 0x31;
constexpr uint8_t MPI3_CONFIG_PAGETYPE_PCIE_LINK = 0x33;
constexpr uint8_t MPI3_CONFIG_PAGETYPE_SECURITY = 0x04;
constexpr uint8_t MPI3_CONFIG_PAGETYPE_SAS_PORT = 0x24;
constexpr uint8_t MPI3_CONFIG_PAGETYPE_OOB = 0xE0;

// The "get next" walks over the elements a controller reaches. A walk asks
// with the previous element's handle (or number) in the low bits of the
// page address, starting from kFirstHandle (kFirstNumber for ports and
// links), and takes the next one from the reply at these offsets. Address
// forms: kFormIndexed + (index << 16) + handle selects a PHY or port of
// one element, kFormHandle + handle the element itself. Device Page 250
// carries its device handle where Device Page 0 does.
namespace mpi3walk {
constexpr uint32_t kFormIndexed = 0x10000000;
constexpr uint32_t kFormHandle = 0x20000000;
constexpr uint16_t kFirstHandle = 0xFFFF;
constexpr uint8_t kFirstNumber = 0xFF;
constexpr uint8_t kVendorPage = 250;
constexpr size_t kExpanderHandle = 28;     // SAS Expander Page 0 and 250, 16 bits
constexpr size_t kExpanderPhys = 36;       // SAS Expander Page 0, 8 bits
constexpr size_t kPortNumber = 8;          // SAS Port Page 0, 8 bits
constexpr size_t kSwitchHandle = 12;       // PCIe Switch Page 0, 16 bits
constexpr size_t kSwitchPorts = 16;        // PCIe Switch Page 0, 8 bits
constexpr size_t kSwitch250Handle = 28;    // PCIe Switch Page 250, 16 bits
constexpr size_t kLinkNumber = 8;          // PCIe Link Page 0, 8 bits
constexpr size_t kEnclosureHandle = 18;    // Enclosure Page 0, 16 bits
constexpr size_t kDeviceHandle = 8;        // Device Page 0 and 250, 16 bits
}  // namespace mpi3walk

// Byte places in the PHY pages (offsets from the page start, header
// included): Manufacturing Page 0's profile identifier; the PHY entries of
// SAS IO Unit Page 1 and PCIe IO Unit Page 1 (NumPhys, then 12-byte entries
// whose byte 2 holds the PHY flags) and of PCIe IO Unit Page 0 (16-byte
// entries from 0x10, its PHY count at 0x0C); the 32-bit counters of SAS PHY
// Page 1 (from 0x0C) and PCIe Link Page 0 (from 0x10). PCIe Link Page 0 is
// addressed by link number with address form 1.
namespace mpi3phy {
constexpr size_t kProfileIdentifier = 0x9D;
constexpr size_t kUnit1NumPhys = 0x10;
constexpr size_t kUnit1PhyData = 0x14;
constexpr size_t kUnit1PhyEntry = 12;
constexpr size_t kPcieUnit0NumPhys = 0x0C;
constexpr size_t kPcieUnit0PhyData = 0x10;
constexpr size_t kPcieUnit0PhyEntry = 16;
constexpr size_t kPhyFlagsInEntry = 2;
constexpr uint8_t kPhyFlagDisable = 0x08;     // unit page 1
constexpr uint8_t kPhyFlagHostPhy = 0x01;     // PCIe unit page 0
constexpr size_t kSasPhyCounters = 0x0C;      // 4 counters
constexpr size_t kSasPhyCounterCount = 4;
constexpr size_t kPcieLinkCounters = 0x10;    // 9 counters
constexpr size_t kPcieLinkCounterCount = 9;
constexpr uint32_t kPcieLinkAddressForm = 0x10000000;
}  // namespace mpi3phy

constexpr uint16_t MPI3_IOCSTATUS_STATUS_MASK = 0x7FFF;
constexpr uint8_t MPI3_PEL_ACTION_GET_PRINT_STRINGS = 7;

#pragma pack(push, 1)

// Status reply descriptor (reply kind 1).
struct Mpi3StatusReplyDescriptor {
    uint16_t IOCStatus;
    uint8_t reserved[2];
    uint32_t IOCLogInfo;
    uint8_t reserved2[8];
};

// Common head of every reply frame (reply kind 2).
struct Mpi3DefaultReply {
    uint16_t hostTag;
    uint8_t iocUseOnly;
    uint8_t function;
    uint8_t reserved[6];
    uint16_t IOCStatus;
    uint32_t IOCLogInfo;
};

// Reply buffer as the driver fills it: kind byte, 3 bytes, then the body.
struct Mpi3ReplyBuffer {
    uint8_t kind;
    uint8_t reserved[3];
    union {
        Mpi3StatusReplyDescriptor status;
        Mpi3DefaultReply frame;
        uint8_t raw[1];
    } u;
};

// Common head of every request message.
struct Mpi3RequestHeader {
    uint16_t hostTag;
    uint8_t iocUseOnly;
    uint8_t function;
};

// IOC Facts request (32 bytes, 16 sent).
struct Mpi3IOCFactsRequest {
    Mpi3RequestHeader header;
    uint8_t reserved[28];
};

// IOC Facts data (112 bytes). Only the named fields are read by the library.
struct Mpi3IOCFactsData {
    uint8_t reserved0[20];
    uint8_t IOCNumber;
    uint8_t reserved21[7];
    uint16_t IOCRequestFrameSize;    // 32-bit words
    uint16_t ReplyFrameSize;
    uint16_t IOCExceptions;          // bits 8-10 security-key code, bit 13
    uint8_t reserved34[34];
    uint32_t Flags;                  // bits 0-3 personality
    uint8_t reserved72[40];
};

constexpr uint16_t MPI3_IOCFACTS_EXCEPT_SECURITY_KEY_MASK = 0x0700;
constexpr uint16_t MPI3_IOCFACTS_EXCEPT_BIT13 = 0x2000;
constexpr uint32_t MPI3_IOCFACTS_FLAGS_PERSONALITY_MASK = 0xF;
constexpr uint32_t MPI3_IOCFACTS_PERSONALITY_RAID = 2;

// Configuration request (48 bytes, 32 sent; the last 16 bytes are the SGE
// area the driver fills).
struct Mpi3ConfigRequest {
    Mpi3RequestHeader header;
    uint8_t reserved[8];
    uint8_t PageVersion;
    uint8_t PageNumber;
    uint8_t PageType;
    uint8_t Action;
    uint32_t PageAddress;
    uint16_t PageLength;             // 32-bit words
    uint8_t reserved22[10];
    uint8_t sge[16];
};

// Configuration page header. Only PageLength's place is relied upon.
struct Mpi3ConfigPageHeader {
    uint8_t PageVersion;
    uint8_t reserved;
    uint8_t PageNumber;
    uint8_t PageAttribute;
    uint16_t PageLength;             // 32-bit words
    uint8_t PageType;
    uint8_t reserved7;
};

// Manufacturing Page 0 (448 bytes): board identity; serial number text at 112.
struct Mpi3ManPage0 {
    Mpi3ConfigPageHeader header;
    char chipRevision[8];
    char chipName[32];
    char boardName[32];
    char boardAssembly[32];
    char serialNumber[32];
    uint8_t reserved144[16];
    uint8_t boardMfgDay;
    uint8_t boardMfgMonth;
    uint16_t boardMfgYear;
    uint8_t reserved164[4];
    char boardRevision[8];
    uint8_t reserved176[16];
    char productName[256];
};

// Manufacturing Page 2 (56 bytes): the OEM board tracer number.
struct Mpi3ManPage2 {
    Mpi3ConfigPageHeader header;
    uint8_t flags;                   // bit 0: tracer number valid
    uint8_t reserved9[15];
    char oemBoardTracerNumber[32];
};

// Manufacturing Page 5 (16 + 16 per PHY): the controller SAS address at 16,
// repeated as the first field of each PHY entry.
struct Mpi3ManPage5Phy {
    uint64_t sasAddress;
    uint8_t reserved8[8];
};
struct Mpi3ManPage5 {
    Mpi3ConfigPageHeader header;
    uint8_t numPhys;
    uint8_t reserved9[7];
    Mpi3ManPage5Phy phy[1];          // numPhys entries
};

// Manufacturing Page 1 (528 bytes): PCI VPD from 16.
struct Mpi3ManPage1 {
    Mpi3ConfigPageHeader header;
    uint8_t reserved[8];
    uint8_t VPD[512];
};

// Management pass-through request (64 bytes, 32 sent).
struct Mpi3MgmtPassthroughRequest {
    Mpi3RequestHeader header;
    uint8_t reserved[60];
};

// RAID-management command frame (80 bytes, buffer type 1).
struct Mpi3RaidMgmtFrame {
    uint8_t one;                     // 1
    uint8_t frameLength;             // 80
    uint8_t reserved[4];
    uint16_t timeout;                // seconds
    uint8_t five;                    // 5
    uint8_t reserved9[23];
    uint32_t opcode;
    uint8_t mbox[32];
    uint8_t reserved68[12];
};

// RAID-management response (buffer type 2): 28 bytes, then one 32-bit
// transfer length per data buffer (databuf[1] first); 4 n + 24 bytes for a
// command of n buffers.
struct Mpi3RaidMgmtResponse {
    uint8_t reserved[8];
    uint16_t fwStatus;
    uint8_t reserved10[2];
    uint32_t fwExtStatus[2];
    uint8_t reserved20[7];
    uint8_t numDataBuffers;
    uint32_t transferLength[1];
};

constexpr size_t mpi3RaidMgmtResponseSize(size_t numDataBufElements)
{
    return 4 * numDataBufElements + 24;
}
constexpr size_t MPI3_RAID_MGMT_REPLY_SIZE = 20;   // kind + status descriptor

// Persistent event log request (48 bytes; the last 16 are the scatter-gather
// area, which the library leaves zero and the transport does not send).
struct Mpi3PELRequest {
    Mpi3RequestHeader header;
    uint8_t reserved4[3];
    uint8_t MsgFlags;                // acknowledge: safe-mode exit guidance
    uint8_t reserved8[2];
    uint8_t Action;
    uint8_t reserved11;
    uint32_t SequenceNumber;         // get log / get count: first one of interest; acknowledge;
                                     // clear: byte 12 is the clear type
    union {
        uint16_t Locale;             // get log / get count: locale mask of interest
        uint16_t StartingEventCode;  // get print strings
    };
    uint8_t Class;                   // get log / get count: lowest class of interest
    uint8_t reserved19[13];
    uint8_t sge[16];
};

// Persistent event log reply frame (28 bytes).
struct Mpi3PELReply {
    Mpi3DefaultReply header;         // IOCStatus at 10, IOCLogInfo at 12
    uint8_t reserved16[4];
    uint16_t PELogStatus;            // byte 20
    uint8_t reserved22[6];
};

// Actions of the persistent event log request.
constexpr uint8_t MPI3_PEL_ACTION_GET_SEQNUM = 1;
constexpr uint8_t MPI3_PEL_ACTION_CLEAR = 2;
constexpr uint8_t MPI3_PEL_ACTION_GET_LOG = 3;
constexpr uint8_t MPI3_PEL_ACTION_GET_COUNT = 4;
constexpr uint8_t MPI3_PEL_ACTION_WAIT = 5;
constexpr uint8_t MPI3_PEL_ACTION_ABORT = 6;
constexpr uint8_t MPI3_PEL_ACTION_ACKNOWLEDGE = 8;

// The persistent event log's own status in its reply (PELogStatus): 0 the
// action was done; 1 no event at the sequence number asked (a read finds
// none there); 2 the action was aborted; 3 the log is not ready.
constexpr uint16_t MPI3_PEL_STATUS_SUCCESS = 0;
constexpr uint16_t MPI3_PEL_STATUS_NOT_FOUND = 1;
constexpr uint16_t MPI3_PEL_STATUS_ABORTED = 2;
constexpr uint16_t MPI3_PEL_STATUS_NOT_READY = 3;

// Frame lengths the library sends per action (the transport drops the
// 16-byte scatter-gather area of a frame that travels with a data buffer).
constexpr uint32_t MPI3_PEL_FRAME_FULL = 48;
constexpr uint32_t MPI3_PEL_FRAME_CLEAR = 16;
constexpr uint32_t MPI3_PEL_FRAME_ACK = 20;
constexpr uint32_t MPI3_PEL_FRAME_ABORT = 24;
constexpr uint32_t MPI3_PEL_FRAME_WAIT = 32;

// Get sequence numbers: the 24-byte data of the reply.
struct Mpi3PELSeq {
    uint32_t Newest;
    uint32_t Oldest;
    uint32_t Clear;
    uint32_t Shutdown;
    uint32_t Boot;
    uint32_t LastAcknowledged;
};

// One 128-byte log entry. An event whose data (argument data, then
// fixed-format strings) exceeds 96 bytes continues in the following entries,
// 96 bytes each, with ExtensionNumber 1, 2, ...
struct Mpi3PELEntry {
    uint64_t TimeStamp;              // milliseconds
    uint32_t SequenceNumber;
    uint16_t LogCode;
    uint16_t ArgType;
    uint16_t Locale;
    uint8_t Class;
    uint8_t Flags;
    uint8_t ExtensionNumber;
    uint8_t NumberOfExtensions;
    uint8_t ArgDataSize;             // in 4-byte units
    uint8_t FixedFormatStringsSize;  // in 4-byte units
    uint8_t reserved24[8];
    uint8_t Data[96];
};

// Get log: a list of entries.
struct Mpi3PELList {
    uint32_t NumLogs;
    uint8_t reserved4[4];
    Mpi3PELEntry Entry[1];           // NumLogs entries
};

constexpr size_t MPI3_PEL_ENTRY_SIZE = 128;
constexpr size_t MPI3_PEL_ENTRY_DATA = 96;
constexpr size_t MPI3_PEL_LIST_HEAD = 8;
constexpr uint32_t MPI3_PEL_MAX_ENTRIES_PER_READ = 60;
constexpr uint32_t MPI3_PEL_LOG_BUFFER_SIZE = MPI3_PEL_LIST_HEAD + MPI3_PEL_MAX_ENTRIES_PER_READ * MPI3_PEL_ENTRY_SIZE;

// Class and locale values.
constexpr uint8_t MPI3_PEL_CLASS_FAULT = 6;
constexpr uint16_t MPI3_PEL_LOCALE_LD = 0x0001;
constexpr uint16_t MPI3_PEL_LOCALE_BOOT_BLOCKING = 0x0100;
constexpr uint16_t MPI3_PEL_LOCALE_BOOT_NON_BLOCKING = 0x0200;

// Argument types of a print string's argument map.
constexpr uint8_t MPI3_PEL_ARG_APPEND_STRING = 0;
constexpr uint8_t MPI3_PEL_ARG_INTEGER = 1;
constexpr uint8_t MPI3_PEL_ARG_STRING = 2;
constexpr uint8_t MPI3_PEL_ARG_BIT_FIELD = 3;

// Print-string buffer (4096 bytes per request).
struct Mpi3PrintStringArg {
    uint8_t ArgType;
    uint8_t Length;
    uint16_t StartLocation;
};

struct Mpi3PrintStringEntry {
    uint16_t EventCodeKey;
    uint16_t StringLength;
    uint8_t NumArgMap;
    uint8_t reserved[3];
    // NumArgMap Mpi3PrintStringArg items, then StringLength bytes of text
};

struct Mpi3PrintStringBuffer {
    uint32_t numEntries;
    uint32_t more;
    uint8_t reserved[8];
    uint8_t entries[4080];
};

constexpr size_t MPI3_PRINT_STRING_BUFFER_SIZE = 4096;

// IO Unit Control request (64 bytes) as the published MPI 3 interface lays
// it out: the operation at byte 11, then the parameters by width (two
// 64-bit from byte 16, four 32-bit from 32, four 16-bit from 48, eight 8-bit
// from 56). The reply (64 bytes) carries its values where the request
// carries its parameters.
struct Mpi3IOUnitControlRequest {
    Mpi3RequestHeader header;
    uint16_t IOCUseOnly04;
    uint8_t IOCUseOnly06;
    uint8_t MsgFlags;
    uint16_t ChangeCount;
    uint8_t reserved0A;
    uint8_t Operation;
    uint32_t reserved0C;
    uint64_t Param64[2];
    uint32_t Param32[4];
    uint16_t Param16[4];
    uint8_t Param8[8];
};

struct Mpi3IOUnitControlReply {
    Mpi3DefaultReply header;
    uint64_t Value64[2];
    uint32_t Value32[4];
    uint16_t Value16[4];
    uint8_t Value8[8];
};

// IO Unit Control operations and their parameters.
// Lookup mapping: Param8[0] names what Param16[1] holds (a persistent id);
// the reply's Value16[0] is the device handle.
constexpr uint8_t MPI3_IOUNITCTRL_OP_GET_DEVICE_HANDLE = 2;
constexpr uint8_t MPI3_IOUNITCTRL_PARAM8_PERSISTENT_ID = 4;
// The firmware clock in milliseconds since 1970: set from Param64[0]
// (update), read back in the reply's Value64[0] (get).
constexpr uint8_t MPI3_IOUNITCTRL_OP_UPDATE_TIMESTAMP = 4;
constexpr uint8_t MPI3_IOUNITCTRL_OP_GET_TIMESTAMP = 5;

// Diagnostic buffer manage request and reply (16 bytes each).
struct Mpi3DiagBufferManageRequest {
    Mpi3RequestHeader header;
    uint8_t reserved[8];
    uint8_t BufferType;
    uint8_t Action;
    uint8_t reserved14[2];
};

// Component image header: the first 256 bytes of every component image,
// in a firmware file and in flash.
struct Mpi3ComponentImageHeader {
    uint32_t Signature0;             // 0xEB00003E
    uint8_t reserved04[4];
    uint32_t DataSize;               // size of the data format of the component
    uint8_t reserved0C[4];
    uint32_t Signature1;             // component kind, e.g. "APP "
    uint32_t FlashOffset;
    uint32_t FlashSize;              // the whole component, header included
    uint32_t VersionStringOffset;    // from the header start
    uint32_t BuildDateStringOffset;
    uint32_t BuildTimeStringOffset;
    uint32_t VariableListOffset;     // PBLP only
    uint8_t reserved2C[12];
    uint32_t CRC;
    uint32_t Flags;                  // MPI3_CI_FLAGS_*
    uint8_t reserved40[20];
    uint8_t ComponentImageVersion[8];
    uint8_t reserved5C[32];
    uint32_t NextImageHeaderOffset;  // first extended image header, 0 for none
    uint32_t SecurityVersion;
    uint8_t reserved84[124];
};

constexpr uint32_t MPI3_CI_SIGNATURE0 = 0xEB00003E;
constexpr uint32_t MPI3_CI_FLAGS_LISTED_MASK = 0x07;        // copied into component listings
constexpr uint32_t MPI3_CI_FLAGS_SIGNED_NVDATA = 0x08;      // BSP
constexpr uint32_t MPI3_CI_FLAGS_KEY_BASIS_MASK = 0x30;     // FMC: 0 CDI, 1 DI
constexpr unsigned MPI3_CI_FLAGS_KEY_BASIS_SHIFT = 4;

// IOC Page 0 (28 bytes): the PCI identity of the controller.
struct Mpi3IOCPage0 {
    Mpi3ConfigPageHeader header;
    uint8_t reserved08[4];
    uint16_t VendorID;
    uint16_t DeviceID;
    uint8_t RevisionID;
    uint8_t reserved17[3];
    uint32_t ClassCode;
    uint16_t SubsystemVendorID;
    uint16_t SubsystemID;
};

// IO Unit Page 8: secure boot. The key slots follow the fixed part, one
// 80-byte entry each; with slot layout 1 (low three bits of Flags) an entry
// starts with its status byte and holds the key digest from byte 16,
// otherwise the digest starts the entry.
struct Mpi3IOUnitPage8 {
    Mpi3ConfigPageHeader header;
    uint8_t SBMode;                    // bit 0 configurable, 1 hard, 2 debug
    uint8_t SBState;                   // bit 0 enabled, 1 key and 2 SVN update pending
    uint8_t Flags;
    uint8_t reserved0B;
    uint8_t NumSlots;
    uint8_t SlotsAvailable;
    uint8_t CurrentKeyEncryptionAlgo;  // 1-6: RSA key sizes
    uint8_t KeyDigestHashAlgo;         // bits 5-7 family, 0-4 size
    uint8_t CurrentSvn[4];             // least significant part first
    uint32_t reserved14;
    uint8_t CurrentKey[512];
};
constexpr size_t MPI3_IOUNIT8_SLOT_BYTES = 80;
constexpr size_t MPI3_IOUNIT8_SLOT_DIGEST_WITH_STATUS = 16;
constexpr uint8_t MPI3_IOUNIT8_FLAGS_SLOT_STATUS = 0x01;

// IO Unit Page 10 (36 bytes): the PSOC of the board.
struct Mpi3IOUnitPage10 {
    Mpi3ConfigPageHeader header;
    uint8_t Flags;                   // see below
    uint8_t reserved09[7];
    uint8_t PsocFwMinor;
    uint8_t PsocFwMajor;
    uint8_t PsocHwMinor;
    uint8_t PsocHwMajor;
    char PartNumber[16];
};

// The firmware image validation reads a present PSOC from bit 0 of Flags,
// the controller's version section from bit 7; the firmware sets both.
constexpr uint8_t MPI3_IOUNIT10_FLAGS_PSOC_PRESENT = 0x01;
constexpr uint8_t MPI3_IOUNIT10_FLAGS_PSOC_INFO_VALID = 0x80;

// IOC Facts: IOCExceptions bit 0 is the flash copy the controller booted
// from; Flags bit 16 says that the controller requires a signed NVDATA.
constexpr uint16_t MPI3_IOCFACTS_EXCEPT_BOOT_COPY = 0x0001;
constexpr uint32_t MPI3_IOCFACTS_FLAGS_SIGNED_NVDATA_REQUIRED = 0x00010000;

#pragma pack(pop)

static_assert(sizeof(Mpi3StatusReplyDescriptor) == 16, "status descriptor");
static_assert(offsetof(Mpi3StatusReplyDescriptor, IOCLogInfo) == 4, "status descriptor");
static_assert(sizeof(Mpi3DefaultReply) == 16, "default reply");
static_assert(offsetof(Mpi3DefaultReply, function) == 3, "default reply");
static_assert(offsetof(Mpi3DefaultReply, IOCStatus) == 10, "default reply");
static_assert(offsetof(Mpi3DefaultReply, IOCLogInfo) == 12, "default reply");
static_assert(offsetof(Mpi3ReplyBuffer, u) == 4, "reply buffer");

static_assert(sizeof(Mpi3IOCFactsRequest) == 32, "facts request");
static_assert(offsetof(Mpi3IOCFactsRequest, header.function) == 3, "facts request");
static_assert(sizeof(Mpi3IOCFactsData) == 112, "facts data");
static_assert(offsetof(Mpi3IOCFactsData, IOCNumber) == 20, "facts data");
static_assert(offsetof(Mpi3IOCFactsData, IOCRequestFrameSize) == 28, "facts data");
static_assert(offsetof(Mpi3IOCFactsData, ReplyFrameSize) == 30, "facts data");
static_assert(offsetof(Mpi3IOCFactsData, IOCExceptions) == 32, "facts data");
static_assert(offsetof(Mpi3IOCFactsData, Flags) == 68, "facts data");

static_assert(sizeof(Mpi3ConfigRequest) == 48, "config request");
static_assert(offsetof(Mpi3ConfigRequest, PageVersion) == 12, "config request");
static_assert(offsetof(Mpi3ConfigRequest, PageNumber) == 13, "config request");
static_assert(offsetof(Mpi3ConfigRequest, PageType) == 14, "config request");
static_assert(offsetof(Mpi3ConfigRequest, Action) == 15, "config request");
static_assert(offsetof(Mpi3ConfigRequest, PageAddress) == 16, "config request");
static_assert(offsetof(Mpi3ConfigRequest, PageLength) == 20, "config request");
static_assert(offsetof(Mpi3ConfigRequest, sge) == 32, "config request");
static_assert(sizeof(Mpi3ConfigPageHeader) == 8, "page header");
static_assert(offsetof(Mpi3ConfigPageHeader, PageLength) == 4, "page header");
static_assert(sizeof(Mpi3ManPage0) == 448, "man page 0");
static_assert(offsetof(Mpi3ManPage0, serialNumber) == 112, "man page 0");
static_assert(offsetof(Mpi3ManPage0, chipName) == 16, "man page 0");
static_assert(offsetof(Mpi3ManPage0, boardAssembly) == 80, "man page 0");
static_assert(offsetof(Mpi3ManPage0, boardMfgDay) == 160, "man page 0");
static_assert(offsetof(Mpi3ManPage0, boardMfgYear) == 162, "man page 0");
static_assert(offsetof(Mpi3ManPage0, boardRevision) == 168, "man page 0");
static_assert(offsetof(Mpi3ManPage0, productName) == 192, "man page 0");
static_assert(sizeof(Mpi3ManPage2) == 56, "man page 2");
static_assert(offsetof(Mpi3ManPage2, oemBoardTracerNumber) == 24, "man page 2");
static_assert(offsetof(Mpi3ManPage5, phy) == 16, "man page 5");
static_assert(sizeof(Mpi3ManPage5Phy) == 16, "man page 5");
static_assert(sizeof(Mpi3ManPage1) == 528, "man page 1");
static_assert(offsetof(Mpi3ManPage1, VPD) == 16, "man page 1");

static_assert(sizeof(Mpi3MgmtPassthroughRequest) == 64, "mgmt passthrough");
static_assert(sizeof(Mpi3RaidMgmtFrame) == 80, "raid mgmt frame");
static_assert(offsetof(Mpi3RaidMgmtFrame, frameLength) == 1, "raid mgmt frame");
static_assert(offsetof(Mpi3RaidMgmtFrame, timeout) == 6, "raid mgmt frame");
static_assert(offsetof(Mpi3RaidMgmtFrame, five) == 8, "raid mgmt frame");
static_assert(offsetof(Mpi3RaidMgmtFrame, opcode) == 32, "raid mgmt frame");
static_assert(offsetof(Mpi3RaidMgmtFrame, mbox) == 36, "raid mgmt frame");
static_assert(offsetof(Mpi3RaidMgmtResponse, fwStatus) == 8, "raid mgmt response");
static_assert(offsetof(Mpi3RaidMgmtResponse, fwExtStatus) == 12, "raid mgmt response");
static_assert(offsetof(Mpi3RaidMgmtResponse, numDataBuffers) == 27, "raid mgmt response");
static_assert(offsetof(Mpi3RaidMgmtResponse, transferLength) == 28, "raid mgmt response");

static_assert(sizeof(Mpi3PELRequest) == 48, "pel request");
static_assert(offsetof(Mpi3PELRequest, Action) == 10, "pel request");
static_assert(offsetof(Mpi3PELRequest, StartingEventCode) == 16, "pel request");
static_assert(offsetof(Mpi3PELRequest, MsgFlags) == 7, "pel request");
static_assert(offsetof(Mpi3PELRequest, SequenceNumber) == 12, "pel request");
static_assert(offsetof(Mpi3PELRequest, Class) == 18, "pel request");
static_assert(sizeof(Mpi3PELReply) == 28, "pel reply");
static_assert(offsetof(Mpi3PELReply, PELogStatus) == 20, "pel reply");
static_assert(sizeof(Mpi3PELSeq) == 24, "pel sequence numbers");
static_assert(sizeof(Mpi3PELEntry) == 128, "pel entry");
static_assert(offsetof(Mpi3PELEntry, Flags) == 19, "pel entry");
static_assert(offsetof(Mpi3PELEntry, ArgDataSize) == 22, "pel entry");
static_assert(offsetof(Mpi3PELEntry, Data) == 32, "pel entry");
static_assert(offsetof(Mpi3PELList, Entry) == 8, "pel list");
static_assert(sizeof(Mpi3PrintStringEntry) == 8, "print string entry");
static_assert(sizeof(Mpi3PrintStringArg) == 4, "print string arg");
static_assert(sizeof(Mpi3PrintStringBuffer) == 4096, "print string buffer");
static_assert(offsetof(Mpi3PrintStringBuffer, entries) == 16, "print string buffer");

static_assert(sizeof(Mpi3IOUnitControlRequest) == 64, "io unit control");
static_assert(offsetof(Mpi3IOUnitControlRequest, ChangeCount) == 8, "io unit control");
static_assert(offsetof(Mpi3IOUnitControlRequest, Operation) == 11, "io unit control");
static_assert(offsetof(Mpi3IOUnitControlRequest, Param64) == 16, "io unit control");
static_assert(offsetof(Mpi3IOUnitControlRequest, Param32) == 32, "io unit control");
static_assert(offsetof(Mpi3IOUnitControlRequest, Param16) == 48, "io unit control");
static_assert(offsetof(Mpi3IOUnitControlRequest, Param8) == 56, "io unit control");
static_assert(sizeof(Mpi3IOUnitControlReply) == 64, "io unit control reply");
static_assert(offsetof(Mpi3IOUnitControlReply, Value64) == 16, "io unit control reply");
static_assert(offsetof(Mpi3IOUnitControlReply, Value32) == 32, "io unit control reply");
static_assert(offsetof(Mpi3IOUnitControlReply, Value16) == 48, "io unit control reply");
static_assert(offsetof(Mpi3IOUnitControlReply, Value8) == 56, "io unit control reply");

static_assert(sizeof(Mpi3DiagBufferManageRequest) == 16, "diag manage");
static_assert(offsetof(Mpi3DiagBufferManageRequest, BufferType) == 12, "diag manage");
static_assert(offsetof(Mpi3DiagBufferManageRequest, Action) == 13, "diag manage");

static_assert(sizeof(Mpi3ComponentImageHeader) == 256, "image header");
static_assert(offsetof(Mpi3ComponentImageHeader, DataSize) == 0x08, "image header");
static_assert(offsetof(Mpi3ComponentImageHeader, Signature1) == 0x10, "image header");
static_assert(offsetof(Mpi3ComponentImageHeader, FlashSize) == 0x18, "image header");
static_assert(offsetof(Mpi3ComponentImageHeader, VersionStringOffset) == 0x1C, "image header");
static_assert(offsetof(Mpi3ComponentImageHeader, BuildDateStringOffset) == 0x20, "image header");
static_assert(offsetof(Mpi3ComponentImageHeader, BuildTimeStringOffset) == 0x24, "image header");
static_assert(offsetof(Mpi3ComponentImageHeader, VariableListOffset) == 0x28, "image header");
static_assert(offsetof(Mpi3ComponentImageHeader, CRC) == 0x38, "image header");
static_assert(offsetof(Mpi3ComponentImageHeader, Flags) == 0x3C, "image header");
static_assert(offsetof(Mpi3ComponentImageHeader, ComponentImageVersion) == 0x54, "image header");
static_assert(offsetof(Mpi3ComponentImageHeader, NextImageHeaderOffset) == 0x7C, "image header");
static_assert(sizeof(Mpi3IOCPage0) == 28, "ioc page 0");
static_assert(offsetof(Mpi3IOCPage0, VendorID) == 12, "ioc page 0");
static_assert(offsetof(Mpi3IOCPage0, SubsystemVendorID) == 24, "ioc page 0");
static_assert(sizeof(Mpi3IOUnitPage8) == 536, "io unit page 8");
static_assert(offsetof(Mpi3IOUnitPage8, CurrentSvn) == 16, "io unit page 8");
static_assert(sizeof(Mpi3IOUnitPage10) == 36, "io unit page 10");
static_assert(offsetof(Mpi3IOUnitPage10, PartNumber) == 20, "io unit page 10");
static_assert(offsetof(Mpi3ComponentImageHeader, SecurityVersion) == 0x80, "image header");
