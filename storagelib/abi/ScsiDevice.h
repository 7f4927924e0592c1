// What drives, expanders and disks answer on the wire: SCSI command
// descriptor blocks and their data (INQUIRY and VPD pages, READ CAPACITY,
// REPORT LUNS, sense data, mode and log pages), the ATA data carried by
// ATA PASS-THROUGH, NVMe admin commands with their identify and health
// data, SMP frames, TCG Level 0 discovery, and the MBR / GPT structures of
// a disk's first blocks.
//
// These are the industry's own formats (SPC, SBC, SAT, ACS, NVMe, SAS, TCG,
// UEFI), written down here once for the storage library and the emulated
// devices. Multi-byte SCSI, SMP and TCG fields are big-endian and kept as
// byte arrays (read them with the helpers below); ATA, NVMe, MBR and GPT
// fields are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Big-endian helpers
// ---------------------------------------------------------------------------
inline uint16_t scsiBe16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t scsiBe32(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
inline uint64_t scsiBe64(const uint8_t* p)
{
    return (static_cast<uint64_t>(scsiBe32(p)) << 32) | scsiBe32(p + 4);
}
inline void scsiPutBe16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void scsiPutBe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
inline void scsiPutBe64(uint8_t* p, uint64_t v)
{
    scsiPutBe32(p, static_cast<uint32_t>(v >> 32));
    scsiPutBe32(p + 4, static_cast<uint32_t>(v));
}

// ---------------------------------------------------------------------------
// SCSI operation codes, statuses, sense keys
// ---------------------------------------------------------------------------
constexpr uint8_t SCSI_OP_TEST_UNIT_READY = 0x00;
constexpr uint8_t SCSI_OP_REQUEST_SENSE = 0x03;
constexpr uint8_t SCSI_OP_INQUIRY = 0x12;
constexpr uint8_t SCSI_OP_MODE_SELECT6 = 0x15;
constexpr uint8_t SCSI_OP_MODE_SENSE6 = 0x1A;
constexpr uint8_t SCSI_OP_START_STOP_UNIT = 0x1B;
constexpr uint8_t SCSI_OP_RECEIVE_DIAGNOSTIC = 0x1C;
constexpr uint8_t SCSI_OP_SEND_DIAGNOSTIC = 0x1D;
constexpr uint8_t SCSI_OP_READ_CAPACITY10 = 0x25;
constexpr uint8_t SCSI_OP_READ10 = 0x28;
constexpr uint8_t SCSI_OP_WRITE10 = 0x2A;
constexpr uint8_t SCSI_OP_WRITE_BUFFER = 0x3B;
constexpr uint8_t SCSI_OP_READ_BUFFER = 0x3C;
constexpr uint8_t SCSI_OP_LOG_SENSE = 0x4D;
constexpr uint8_t SCSI_OP_MODE_SELECT10 = 0x55;
constexpr uint8_t SCSI_OP_MODE_SENSE10 = 0x5A;
constexpr uint8_t SCSI_OP_ATA_PASSTHROUGH16 = 0x85;
constexpr uint8_t SCSI_OP_READ16 = 0x88;
constexpr uint8_t SCSI_OP_SERVICE_ACTION_IN16 = 0x9E;
constexpr uint8_t SCSI_OP_REPORT_LUNS = 0xA0;
constexpr uint8_t SCSI_OP_SECURITY_PROTOCOL_IN = 0xA2;

constexpr uint8_t SCSI_SAI_READ_CAPACITY16 = 0x10;   // service action of 0x9E

constexpr uint8_t SCSI_STATUS_GOOD = 0x00;
constexpr uint8_t SCSI_STATUS_CHECK_CONDITION = 0x02;
constexpr uint8_t SCSI_STATUS_BUSY = 0x08;

constexpr uint8_t SCSI_SENSE_NO_SENSE = 0x0;
constexpr uint8_t SCSI_SENSE_RECOVERED_ERROR = 0x1;
constexpr uint8_t SCSI_SENSE_NOT_READY = 0x2;
constexpr uint8_t SCSI_SENSE_MEDIUM_ERROR = 0x3;
constexpr uint8_t SCSI_SENSE_HARDWARE_ERROR = 0x4;
constexpr uint8_t SCSI_SENSE_ILLEGAL_REQUEST = 0x5;
constexpr uint8_t SCSI_SENSE_UNIT_ATTENTION = 0x6;
constexpr uint8_t SCSI_SENSE_DATA_PROTECT = 0x7;
constexpr uint8_t SCSI_SENSE_ABORTED_COMMAND = 0xB;

// Additional sense codes the library and the emulated devices use.
constexpr uint8_t SCSI_ASC_INVALID_OPCODE = 0x20;
constexpr uint8_t SCSI_ASC_LBA_OUT_OF_RANGE = 0x21;
constexpr uint8_t SCSI_ASC_INVALID_FIELD_IN_CDB = 0x24;
constexpr uint8_t SCSI_ASC_LUN_NOT_SUPPORTED = 0x25;
constexpr uint8_t SCSI_ASC_INVALID_FIELD_IN_PARAMETERS = 0x26;
constexpr uint8_t SCSI_ASC_PARAMETER_LIST_LENGTH = 0x1A;

// Sense data response codes (byte 0, low 7 bits).
constexpr uint8_t SCSI_SENSE_FIXED_CURRENT = 0x70;
constexpr uint8_t SCSI_SENSE_FIXED_DEFERRED = 0x71;
constexpr uint8_t SCSI_SENSE_DESC_CURRENT = 0x72;
constexpr uint8_t SCSI_SENSE_DESC_DEFERRED = 0x73;

// VPD pages.
constexpr uint8_t SCSI_VPD_SUPPORTED_PAGES = 0x00;
constexpr uint8_t SCSI_VPD_UNIT_SERIAL = 0x80;
constexpr uint8_t SCSI_VPD_DEVICE_ID = 0x83;
constexpr uint8_t SCSI_VPD_ATA_INFORMATION = 0x89;
constexpr uint8_t SCSI_VPD_BLOCK_CHARACTERISTICS = 0xB1;

// Mode pages.
constexpr uint8_t SCSI_MODE_PAGE_CACHING = 0x08;
constexpr uint8_t SCSI_MODE_PAGE_CONTROL = 0x0A;
constexpr uint8_t SCSI_MODE_PAGE_INFO_EXCEPTIONS = 0x1C;
constexpr uint8_t SCSI_MODE_PAGE_POWER_CONDITION = 0x1A;
constexpr uint8_t SCSI_MODE_PAGE_ALL = 0x3F;
// Page control of MODE SENSE (already in bits 7-6).
constexpr uint8_t SCSI_PC_CURRENT = 0x00;
constexpr uint8_t SCSI_PC_CHANGEABLE = 0x40;
constexpr uint8_t SCSI_PC_DEFAULT = 0x80;
constexpr uint8_t SCSI_PC_SAVED = 0xC0;

// Log pages.
constexpr uint8_t SCSI_LOG_SUPPORTED_PAGES = 0x00;
constexpr uint8_t SCSI_LOG_WRITE_ERRORS = 0x02;
constexpr uint8_t SCSI_LOG_READ_ERRORS = 0x03;
constexpr uint8_t SCSI_LOG_VERIFY_ERRORS = 0x05;
constexpr uint8_t SCSI_LOG_NON_MEDIUM_ERRORS = 0x06;
constexpr uint8_t SCSI_LOG_TEMPERATURE = 0x0D;
constexpr uint8_t SCSI_LOG_START_STOP = 0x0E;
constexpr uint8_t SCSI_LOG_SELF_TEST = 0x10;
constexpr uint8_t SCSI_LOG_SOLID_STATE = 0x11;
constexpr uint8_t SCSI_LOG_BACKGROUND_SCAN = 0x15;
constexpr uint8_t SCSI_LOG_PROTOCOL_PORT = 0x18;
constexpr uint8_t SCSI_LOG_INFO_EXCEPTIONS = 0x2F;

#pragma pack(push, 1)

// ---------------------------------------------------------------------------
// Sense data
// ---------------------------------------------------------------------------
struct ScsiFixedSense {             // response code 0x70 / 0x71
    uint8_t responseCode;           // bit 7 valid
    uint8_t obsolete;
    uint8_t senseKey;               // low 4 bits
    uint8_t information[4];
    uint8_t additionalLength;       // 10
    uint8_t commandSpecific[4];
    uint8_t asc;
    uint8_t ascq;
    uint8_t fruCode;
    uint8_t senseKeySpecific[3];
};

struct ScsiDescriptorSense {        // response code 0x72 / 0x73
    uint8_t responseCode;
    uint8_t senseKey;               // low 4 bits
    uint8_t asc;
    uint8_t ascq;
    uint8_t reserved[3];
    uint8_t additionalLength;       // descriptors that follow
};

// ---------------------------------------------------------------------------
// INQUIRY
// ---------------------------------------------------------------------------
struct ScsiInquiryCdb {             // 6 bytes
    uint8_t opcode;                 // 0x12
    uint8_t evpd;                   // bit 0
    uint8_t pageCode;
    uint8_t allocationLength[2];
    uint8_t control;
};

struct ScsiStandardInquiry {        // 36 bytes (more may follow)
    uint8_t peripheral;             // bits 5-7 qualifier, 0-4 device type
    uint8_t rmb;
    uint8_t version;
    uint8_t responseFormat;
    uint8_t additionalLength;       // bytes after byte 4
    uint8_t flags[3];
    char vendor[8];
    char product[16];
    char revision[4];
};

constexpr uint8_t SCSI_TYPE_DISK = 0x00;
constexpr uint8_t SCSI_TYPE_ENCLOSURE = 0x0D;

struct ScsiVpdHeader {              // every VPD page starts with it
    uint8_t peripheral;
    uint8_t pageCode;
    uint8_t pageLength[2];          // bytes after the header
};

// One designation descriptor of the device identification page (0x83).
struct ScsiDesignatorHeader {
    uint8_t protocolCodeSet;        // bits 4-7 protocol identifier, 0-3 code set
    uint8_t piv;                    // bit 7 PIV, bits 4-5 association, 0-3 type
    uint8_t reserved;
    uint8_t length;                 // designator bytes that follow
};

constexpr uint8_t SCSI_CODESET_BINARY = 1;
constexpr uint8_t SCSI_CODESET_ASCII = 2;
constexpr uint8_t SCSI_DESIGNATOR_T10 = 1;
constexpr uint8_t SCSI_DESIGNATOR_NAA = 3;
constexpr uint8_t SCSI_PROTOCOL_SAS = 6;

struct ScsiBlockCharacteristicsVpd {   // page 0xB1, 64 bytes
    ScsiVpdHeader header;              // page length 0x3C
    uint8_t mediumRotationRate[2];     // 1 non-rotating
    uint8_t productType;
    uint8_t formFactor;
    uint8_t reserved[56];
};

// ---------------------------------------------------------------------------
// READ CAPACITY, REPORT LUNS, READ
// ---------------------------------------------------------------------------
struct ScsiReadCapacity16Data {     // 32 bytes
    uint8_t lastLba[8];
    uint8_t blockLength[4];
    uint8_t protection;             // bits 1-3 P_TYPE, bit 0 PROT_EN
    uint8_t exponent;               // bits 4-7 P_I_EXPONENT, 0-3 logical per physical exponent
    uint8_t lowestAlignedLba[2];
    uint8_t reserved[16];
};

struct ScsiReadCapacity10Data {     // 8 bytes
    uint8_t lastLba[4];
    uint8_t blockLength[4];
};

struct ScsiReportLunsHeader {       // then 8-byte LUN entries
    uint8_t lunListLength[4];       // bytes of entries
    uint8_t reserved[4];
};

// ---------------------------------------------------------------------------
// Mode pages
// ---------------------------------------------------------------------------
struct ScsiModeHeader6 {            // 4 bytes
    uint8_t modeDataLength;         // bytes after this one
    uint8_t mediumType;
    uint8_t deviceSpecific;
    uint8_t blockDescriptorLength;
};

struct ScsiModeHeader10 {           // 8 bytes
    uint8_t modeDataLength[2];
    uint8_t mediumType;
    uint8_t deviceSpecific;
    uint8_t longLba;
    uint8_t reserved;
    uint8_t blockDescriptorLength[2];
};

struct ScsiCachingModePage {        // page 0x08, 20 bytes
    uint8_t pageCode;               // bit 7 PS
    uint8_t pageLength;             // 0x12
    uint8_t flags;                  // bit 2 WCE, bit 0 RCD
    uint8_t retention;
    uint8_t rest[16];
};

constexpr uint8_t SCSI_CACHING_WCE = 0x04;

struct ScsiPowerConditionModePage { // page 0x1A, 40 bytes
    uint8_t pageCode;
    uint8_t pageLength;             // 0x26
    uint8_t pmBgPrecedence;
    uint8_t flags;                  // bit 0 STANDBY_Z, bits 1-3 IDLE_A/B/C
    uint8_t timers[36];
};

// ---------------------------------------------------------------------------
// Log pages
// ---------------------------------------------------------------------------
struct ScsiLogPageHeader {          // 4 bytes
    uint8_t pageCode;               // bits 0-5 page, bit 6 SPF
    uint8_t subpageCode;
    uint8_t pageLength[2];
};

struct ScsiLogParameterHeader {     // 4 bytes, then length bytes
    uint8_t parameterCode[2];
    uint8_t control;
    uint8_t length;
};

// ---------------------------------------------------------------------------
// TCG Level 0 discovery (SECURITY PROTOCOL IN, protocol 1, ComID 1)
// ---------------------------------------------------------------------------
struct TcgLevel0Header {            // 48 bytes
    uint8_t length[4];              // bytes after this field
    uint8_t version[4];
    uint8_t reserved[8];
    uint8_t vendor[32];
};

struct TcgFeatureHeader {           // 4 bytes, then length bytes
    uint8_t featureCode[2];
    uint8_t version;                // bits 4-7
    uint8_t length;
};

constexpr uint16_t TCG_FEATURE_TPER = 0x0001;
constexpr uint16_t TCG_FEATURE_LOCKING = 0x0002;
constexpr uint16_t TCG_FEATURE_ENTERPRISE = 0x0100;
constexpr uint16_t TCG_FEATURE_OPAL2 = 0x0203;
constexpr uint16_t TCG_FEATURE_RUBY = 0x0304;
constexpr uint8_t TCG_LOCKING_SUPPORTED = 0x01;
// Byte of the discovery data holding the Locking feature's flags when the
// TPer feature (16 bytes) comes first: 48 + 16 + 4.
constexpr size_t TCG_LEVEL0_LOCKING_FLAGS = 68;

// ---------------------------------------------------------------------------
// ATA (ATA PASS-THROUGH(16), SAT)
// ---------------------------------------------------------------------------
struct ScsiAtaPassthrough16Cdb {    // 16 bytes
    uint8_t opcode;                 // 0x85
    uint8_t protocol;               // bits 1-4 protocol, bit 0 extend
    uint8_t flags;                  // T_DIR, BYTE_BLOCK, T_LENGTH
    uint8_t features[2];            // 15:8, 7:0
    uint8_t count[2];
    uint8_t lbaLow[2];
    uint8_t lbaMid[2];
    uint8_t lbaHigh[2];
    uint8_t device;
    uint8_t command;
    uint8_t control;
};

constexpr uint8_t ATA_CMD_IDENTIFY_DEVICE = 0xEC;
constexpr uint8_t ATA_CMD_SMART = 0xB0;
constexpr uint8_t ATA_CMD_READ_LOG_EXT = 0x2F;
constexpr uint8_t ATA_SMART_READ_DATA = 0xD0;
constexpr uint8_t ATA_SMART_READ_THRESHOLDS = 0xD1;
constexpr uint8_t ATA_SMART_READ_LOG = 0xD5;
constexpr uint8_t ATA_SMART_LBA_MID = 0x4F;
constexpr uint8_t ATA_SMART_LBA_HIGH = 0xC2;

// IDENTIFY DEVICE data: 256 little-endian words. Texts are ASCII with the
// two bytes of each word swapped.
struct AtaIdentifyDevice {          // 512 bytes
    uint16_t general;               // word 0
    uint16_t words1to9[9];
    char serial[20];                // words 10-19
    uint16_t words20to22[3];
    char firmware[8];               // words 23-26
    char model[40];                 // words 27-46
    uint16_t words47to59[13];
    uint16_t lba28Sectors[2];       // words 60-61
    uint16_t words62to81[20];
    uint16_t commandSets[6];        // words 82-87
    uint16_t words88to99[12];
    uint16_t lba48Sectors[4];       // words 100-103
    uint16_t words104to105[2];
    uint16_t sectorSizes;           // word 106
    uint16_t words107to116[10];
    uint16_t logicalSectorSize[2];  // words 117-118 (in words)
    uint16_t words119to216[98];
    uint16_t rotationRate;          // word 217 (1 non-rotating)
    uint16_t words218to254[37];
    uint16_t integrity;             // word 255
};

// One attribute of SMART READ DATA.
struct AtaSmartAttribute {          // 12 bytes
    uint8_t id;
    uint16_t flags;
    uint8_t current;
    uint8_t worst;
    uint8_t raw[6];
    uint8_t reserved;
};

struct AtaSmartData {               // 512 bytes
    uint16_t revision;
    AtaSmartAttribute attribute[30];
    uint8_t rest[149];
    uint8_t checksum;               // byte 511
};

struct AtaSmartThreshold {          // 12 bytes
    uint8_t id;
    uint8_t threshold;
    uint8_t reserved[10];
};

struct AtaSmartThresholds {         // 512 bytes
    uint16_t revision;
    AtaSmartThreshold threshold[30];
    uint8_t rest[149];
    uint8_t checksum;
};

// ---------------------------------------------------------------------------
// NVMe admin commands and data
// ---------------------------------------------------------------------------
struct NvmeCommand {                // 64 bytes
    uint8_t opcode;
    uint8_t flags;
    uint16_t commandId;
    uint32_t nsid;
    uint32_t cdw2;
    uint32_t cdw3;
    uint64_t metadata;
    uint64_t prp1;
    uint64_t prp2;
    uint32_t cdw10;
    uint32_t cdw11;
    uint32_t cdw12;
    uint32_t cdw13;
    uint32_t cdw14;
    uint32_t cdw15;
};

struct NvmeCompletion {             // 16 bytes
    uint32_t result;
    uint32_t reserved;
    uint16_t sqHead;
    uint16_t sqId;
    uint16_t commandId;
    uint16_t status;                // bit 0 phase, bits 1-15 status field
};

// The status field of a completion (type and code); 0 success.
inline uint16_t nvmeStatusField(const NvmeCompletion& c) { return static_cast<uint16_t>(c.status >> 1); }

constexpr uint8_t NVME_ADMIN_GET_LOG_PAGE = 0x02;
constexpr uint8_t NVME_ADMIN_IDENTIFY = 0x06;
constexpr uint8_t NVME_CNS_NAMESPACE = 0x00;
constexpr uint8_t NVME_CNS_CONTROLLER = 0x01;
constexpr uint8_t NVME_CNS_ACTIVE_NAMESPACES = 0x02;
constexpr uint8_t NVME_LOG_SMART_HEALTH = 0x02;
constexpr uint16_t NVME_SC_INVALID_OPCODE = 0x0001;
constexpr uint16_t NVME_SC_INVALID_FIELD = 0x0002;
constexpr uint16_t NVME_SC_INVALID_NAMESPACE = 0x000B;
constexpr size_t NVME_IDENTIFY_SIZE = 4096;

struct NvmeIdentifyController {     // 4096 bytes
    uint16_t vid;
    uint16_t ssvid;
    char serial[20];
    char model[40];
    char firmware[8];
    uint8_t rab;
    uint8_t ieee[3];
    uint8_t cmic;
    uint8_t mdts;
    uint16_t cntlid;
    uint32_t version;
    uint8_t bytes84to515[432];
    uint32_t nn;                    // number of namespaces (byte 516)
    uint8_t rest[3576];
};

struct NvmeLbaFormat {              // 4 bytes
    uint16_t metadataSize;
    uint8_t lbaDataSizeShift;       // 2^n bytes
    uint8_t relativePerformance;
};

struct NvmeIdentifyNamespace {      // 4096 bytes
    uint64_t nsze;
    uint64_t ncap;
    uint64_t nuse;
    uint8_t nsfeat;
    uint8_t nlbaf;                  // formats - 1
    uint8_t flbas;                  // bits 0-3 format in use
    uint8_t bytes27to127[101];
    NvmeLbaFormat lbaf[16];         // byte 128
    uint8_t rest[3904];
};

struct NvmeSmartHealthLog {         // 512 bytes
    uint8_t criticalWarning;
    uint16_t compositeTemperature;  // kelvin
    uint8_t availableSpare;
    uint8_t availableSpareThreshold;
    uint8_t percentageUsed;
    uint8_t bytes6to31[26];
    uint8_t dataUnitsRead[16];      // byte 32
    uint8_t dataUnitsWritten[16];
    uint8_t hostReads[16];
    uint8_t hostWrites[16];
    uint8_t controllerBusyTime[16];
    uint8_t powerCycles[16];        // byte 112
    uint8_t powerOnHours[16];       // byte 128
    uint8_t unsafeShutdowns[16];
    uint8_t mediaErrors[16];        // byte 160
    uint8_t errorLogEntries[16];
    uint8_t rest[320];
};

// ---------------------------------------------------------------------------
// SMP frames
// ---------------------------------------------------------------------------
constexpr uint8_t SMP_FRAME_REQUEST = 0x40;
constexpr uint8_t SMP_FRAME_RESPONSE = 0x41;
constexpr uint8_t SMP_REPORT_GENERAL = 0x00;
constexpr uint8_t SMP_REPORT_MANUFACTURER = 0x01;
constexpr uint8_t SMP_DISCOVER = 0x10;
constexpr uint8_t SMP_REPORT_PHY_ERROR_LOG = 0x11;
constexpr uint8_t SMP_REPORT_ROUTE_TABLE_LIST = 0x22;
constexpr uint8_t SMP_RESULT_ACCEPTED = 0x00;
constexpr uint8_t SMP_RESULT_UNKNOWN_FUNCTION = 0x01;
constexpr uint8_t SMP_RESULT_PHY_DOES_NOT_EXIST = 0x10;
// SMP functions from this code on are vendor specific: their responses need
// not carry the expander change count at bytes 4-5.
constexpr uint8_t SMP_FIRST_VENDOR_FUNCTION = 0x40;
// The vendor functions of the Tarvel chip: the EDFB state of the phys and
// the secure state.
constexpr uint8_t SMP_VENDOR_EDFB = 0x43;
constexpr uint8_t SMP_VENDOR_SECURE_STATE = 0x44;
// REPORT GENERAL byte 10.
constexpr uint8_t SMP_GENERAL_EXTERNALLY_CONFIGURABLE_ROUTE_TABLE = 0x01;
constexpr uint8_t SMP_GENERAL_CONFIGURING = 0x02;   // a self-configuring expander is configuring
constexpr uint8_t SMP_GENERAL_CONFIGURES_OTHERS = 0x04;
// NEGOTIATED LOGICAL LINK RATE (DISCOVER byte 13, bits 0-3): an enabled phy
// without a link, and a disabled phy.
constexpr uint8_t SMP_RATE_UNKNOWN = 0x00;
constexpr uint8_t SMP_RATE_PHY_DISABLED = 0x01;

struct SmpRequestHeader {           // 4 bytes, then function bytes
    uint8_t frameType;              // 0x40
    uint8_t function;
    uint8_t allocatedResponseLength;
    uint8_t requestLength;
};

struct SmpResponseHeader {          // 4 bytes
    uint8_t frameType;              // 0x41
    uint8_t function;
    uint8_t result;
    uint8_t responseLength;         // dwords after the header, without the CRC
};

// Every SMP frame ends in a 4-byte CRC; the response frame reaches the
// response buffer with its CRC.
constexpr size_t SMP_CRC_BYTES = 4;

// The ALLOCATED RESPONSE LENGTH (request byte 2) a response buffer of
// `bytes` (at least 12: the header, a dword and the CRC) takes: the dwords
// after the 4-byte header that fit before the CRC. The expander cuts a
// longer response there (its RESPONSE LENGTH still counts the whole
// response); 0 asks for the response in its SAS-1.1 length.
constexpr uint8_t smpAllocatedDwords(size_t bytes)
{
    const size_t dwords = (bytes - sizeof(SmpResponseHeader) - SMP_CRC_BYTES) / 4;
    return static_cast<uint8_t>(dwords > 0xFF ? 0xFF : dwords);
}

struct SmpReportGeneralResponse {   // 64 bytes
    SmpResponseHeader header;
    uint8_t changeCount[2];
    uint8_t routeIndexes[2];
    uint8_t longResponse;
    uint8_t numberOfPhys;
    uint8_t flags;                  // byte 10: SMP_GENERAL_* bits
    uint8_t reserved11;
    uint8_t enclosureLogicalId[8];
    uint8_t reserved20[16];
    uint8_t zoning;                 // byte 36
    uint8_t reserved37;
    uint8_t routedSasAddresses[2];
    uint8_t reserved40[24];
};

struct SmpReportManufacturerResponse {   // 60 bytes
    SmpResponseHeader header;
    uint8_t changeCount[2];
    uint8_t reserved6[2];
    uint8_t sas11Format;
    uint8_t reserved9[3];
    char vendor[8];                 // byte 12
    char product[16];               // byte 20
    char revision[4];               // byte 36
    char componentVendor[8];        // byte 40
    uint8_t componentId[2];         // byte 48
    uint8_t componentRevision;      // byte 50
    uint8_t reserved51;
    uint8_t vendorSpecific[8];      // byte 52
};

// REPORT EXPANDER ROUTE TABLE LIST: the request (28 bytes before the CRC),
// the response head (32 bytes) and its descriptors, one per routed SAS
// address from the starting routed SAS address index. A descriptor's phy bit
// map covers 48 phys from the starting phy identifier (bit 0 of its last
// byte); an expander with more phys is asked again from the next one.
constexpr unsigned SMP_ROUTE_PHYS_PER_MAP = 48;
constexpr uint8_t SMP_ROUTE_DESCRIPTOR_DWORDS = 4;

struct SmpRouteTableListRequest {   // 28 bytes
    SmpRequestHeader header;        // request length 6
    uint8_t reserved4[4];
    uint8_t maxDescriptors[2];      // byte 8
    uint8_t startIndex[2];          // byte 10: starting routed SAS address index
    uint8_t reserved12[7];
    uint8_t startPhy;               // byte 19: starting phy identifier
    uint8_t reserved20[8];
};

struct SmpRouteTableListResponse {  // 32 bytes, then the descriptors
    SmpResponseHeader header;
    uint8_t changeCount[2];         // expander change count
    uint8_t routeTableChangeCount[2];
    uint8_t flags;                  // byte 8
    uint8_t reserved9;
    uint8_t descriptorLength;       // byte 10: dwords per descriptor
    uint8_t descriptorCount;        // byte 11
    uint8_t firstIndex[2];          // byte 12: routed SAS address index of the first
    uint8_t lastIndex[2];           // byte 14: and of the last descriptor
    uint8_t reserved16[3];
    uint8_t startPhy;               // byte 19: the phy of bit 0 of every phy bit map
    uint8_t reserved20[12];
};

struct SmpRouteDescriptor {         // 16 bytes
    uint8_t routedSasAddress[8];
    uint8_t phyBitMap[6];           // byte 13 bit 0: the starting phy; byte 8 bit 7: 47 after it
    uint8_t zoneGroupValid;         // bit 7
    uint8_t zoneGroup;
};

// ---------------------------------------------------------------------------
// Partition tables (block 0 and the GPT header in block 1)
// ---------------------------------------------------------------------------
struct MbrPartitionEntry {          // 16 bytes
    uint8_t status;
    uint8_t chsFirst[3];
    uint8_t type;                   // 0xEE GPT protective
    uint8_t chsLast[3];
    uint32_t firstLba;
    uint32_t sectors;
};

struct MbrBlock {                   // 512 bytes
    uint8_t bootCode[446];
    MbrPartitionEntry partition[4];
    uint8_t signature[2];           // 0x55 0xAA
};

constexpr uint8_t MBR_TYPE_GPT_PROTECTIVE = 0xEE;

struct GptHeader {                  // 92 bytes
    char signature[8];              // "EFI PART"
    uint32_t revision;
    uint32_t headerSize;
    uint32_t headerCrc;
    uint32_t reserved;
    uint64_t currentLba;
    uint64_t backupLba;
    uint64_t firstUsableLba;
    uint64_t lastUsableLba;
    uint8_t diskGuid[16];
    uint64_t partitionEntryLba;     // byte 72
    uint32_t numberOfEntries;       // byte 80
    uint32_t entrySize;
    uint32_t entryArrayCrc;
};

struct GptEntry {                   // 128 bytes
    uint8_t typeGuid[16];
    uint8_t uniqueGuid[16];
    uint64_t firstLba;
    uint64_t lastLba;
    uint64_t attributes;
    uint16_t name[36];
};

#pragma pack(pop)

static_assert(sizeof(ScsiFixedSense) == 18, "fixed sense");
static_assert(offsetof(ScsiFixedSense, asc) == 12, "fixed sense");
static_assert(sizeof(ScsiDescriptorSense) == 8, "descriptor sense");
static_assert(sizeof(ScsiInquiryCdb) == 6, "inquiry cdb");
static_assert(sizeof(ScsiStandardInquiry) == 36, "inquiry");
static_assert(offsetof(ScsiStandardInquiry, vendor) == 8, "inquiry");
static_assert(offsetof(ScsiStandardInquiry, product) == 16, "inquiry");
static_assert(offsetof(ScsiStandardInquiry, revision) == 32, "inquiry");
static_assert(sizeof(ScsiVpdHeader) == 4, "vpd");
static_assert(sizeof(ScsiDesignatorHeader) == 4, "designator");
static_assert(sizeof(ScsiBlockCharacteristicsVpd) == 64, "vpd b1");
static_assert(offsetof(ScsiBlockCharacteristicsVpd, mediumRotationRate) == 4, "vpd b1");
static_assert(sizeof(ScsiReadCapacity16Data) == 32, "read capacity 16");
static_assert(offsetof(ScsiReadCapacity16Data, blockLength) == 8, "read capacity 16");
static_assert(offsetof(ScsiReadCapacity16Data, protection) == 12, "read capacity 16");
static_assert(offsetof(ScsiReadCapacity16Data, exponent) == 13, "read capacity 16");
static_assert(sizeof(ScsiReadCapacity10Data) == 8, "read capacity 10");
static_assert(sizeof(SmpRouteTableListRequest) == 28, "route table list request");
static_assert(offsetof(SmpRouteTableListRequest, startPhy) == 19, "route table list request");
static_assert(sizeof(SmpRouteTableListResponse) == 32, "route table list response");
static_assert(offsetof(SmpRouteTableListResponse, descriptorLength) == 10, "route table list response");
static_assert(offsetof(SmpRouteTableListResponse, startPhy) == 19, "route table list response");
static_assert(sizeof(SmpRouteDescriptor) == 4 * SMP_ROUTE_DESCRIPTOR_DWORDS, "route descriptor");
static_assert(sizeof(ScsiReportLunsHeader) == 8, "report luns");
static_assert(sizeof(ScsiModeHeader6) == 4, "mode header 6");
static_assert(sizeof(ScsiModeHeader10) == 8, "mode header 10");
static_assert(sizeof(ScsiCachingModePage) == 20, "caching page");
static_assert(sizeof(ScsiPowerConditionModePage) == 40, "power condition page");
static_assert(sizeof(ScsiLogPageHeader) == 4, "log page");
static_assert(sizeof(ScsiLogParameterHeader) == 4, "log parameter");
static_assert(sizeof(TcgLevel0Header) == 48, "tcg level 0");
static_assert(sizeof(TcgFeatureHeader) == 4, "tcg feature");
static_assert(sizeof(ScsiAtaPassthrough16Cdb) == 16, "ata pt 16");
static_assert(offsetof(ScsiAtaPassthrough16Cdb, command) == 14, "ata pt 16");
static_assert(sizeof(AtaIdentifyDevice) == 512, "identify device");
static_assert(offsetof(AtaIdentifyDevice, serial) == 20, "identify device");
static_assert(offsetof(AtaIdentifyDevice, firmware) == 46, "identify device");
static_assert(offsetof(AtaIdentifyDevice, model) == 54, "identify device");
static_assert(offsetof(AtaIdentifyDevice, lba28Sectors) == 120, "identify device");
static_assert(offsetof(AtaIdentifyDevice, commandSets) == 164, "identify device");
static_assert(offsetof(AtaIdentifyDevice, lba48Sectors) == 200, "identify device");
static_assert(offsetof(AtaIdentifyDevice, sectorSizes) == 212, "identify device");
static_assert(offsetof(AtaIdentifyDevice, logicalSectorSize) == 234, "identify device");
static_assert(offsetof(AtaIdentifyDevice, rotationRate) == 434, "identify device");
static_assert(sizeof(AtaSmartAttribute) == 12, "smart attribute");
static_assert(sizeof(AtaSmartData) == 512, "smart data");
static_assert(sizeof(AtaSmartThresholds) == 512, "smart thresholds");
static_assert(sizeof(NvmeCommand) == 64, "nvme command");
static_assert(offsetof(NvmeCommand, cdw10) == 40, "nvme command");
static_assert(sizeof(NvmeCompletion) == 16, "nvme completion");
static_assert(sizeof(NvmeIdentifyController) == 4096, "identify controller");
static_assert(offsetof(NvmeIdentifyController, serial) == 4, "identify controller");
static_assert(offsetof(NvmeIdentifyController, model) == 24, "identify controller");
static_assert(offsetof(NvmeIdentifyController, firmware) == 64, "identify controller");
static_assert(offsetof(NvmeIdentifyController, nn) == 516, "identify controller");
static_assert(sizeof(NvmeIdentifyNamespace) == 4096, "identify namespace");
static_assert(offsetof(NvmeIdentifyNamespace, nlbaf) == 25, "identify namespace");
static_assert(offsetof(NvmeIdentifyNamespace, lbaf) == 128, "identify namespace");
static_assert(sizeof(NvmeSmartHealthLog) == 512, "smart health log");
static_assert(offsetof(NvmeSmartHealthLog, powerCycles) == 112, "smart health log");
static_assert(offsetof(NvmeSmartHealthLog, powerOnHours) == 128, "smart health log");
static_assert(offsetof(NvmeSmartHealthLog, mediaErrors) == 160, "smart health log");
static_assert(sizeof(SmpReportGeneralResponse) == 64, "report general");
static_assert(offsetof(SmpReportGeneralResponse, numberOfPhys) == 9, "report general");
static_assert(offsetof(SmpReportGeneralResponse, enclosureLogicalId) == 12, "report general");
static_assert(offsetof(SmpReportGeneralResponse, zoning) == 36, "report general");
static_assert(sizeof(SmpReportManufacturerResponse) == 60, "report manufacturer");
static_assert(offsetof(SmpReportManufacturerResponse, vendor) == 12, "report manufacturer");
static_assert(offsetof(SmpReportManufacturerResponse, componentId) == 48, "report manufacturer");
static_assert(sizeof(MbrPartitionEntry) == 16, "mbr entry");
static_assert(sizeof(MbrBlock) == 512, "mbr");
static_assert(offsetof(MbrBlock, partition) == 446, "mbr");
static_assert(offsetof(MbrBlock, signature) == 510, "mbr");
static_assert(sizeof(GptHeader) == 92, "gpt header");
static_assert(offsetof(GptHeader, partitionEntryLba) == 72, "gpt header");
static_assert(offsetof(GptHeader, numberOfEntries) == 80, "gpt header");
static_assert(sizeof(GptEntry) == 128, "gpt entry");
