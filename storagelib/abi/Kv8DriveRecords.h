// Drive and enclosure records of the firmware management commands.
//
// All integers are little-endian; structures are packed and their offsets
// are pinned below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "storagelib/abi/Kv8Opcodes.h"

// ---------------------------------------------------------------------------
// Drive and enclosure records the firmware answers with (the facade passes
// them through; the drive data class and the emulated firmware read and fill
// them). Offsets not named are reserved.
// ---------------------------------------------------------------------------
#pragma pack(push, 1)

// Drive static information (each record comes with a populated twin).
struct KV8_PD_STATIC_INFO {
    VT8_API_HEADER_SINGLE header;
    uint16_t persistentId;           // the drive reference is this u16 and seqNum
    uint16_t seqNum;
    uint8_t secFlags;                // bit 0 SED capable, bit 1 SED supported, bits 2-7 unmap
    uint8_t capFlags;                // bit 3 instant secure erase, bit 4 T10 power mode
    uint8_t reserved[3];
    uint8_t deviceType;              // SCSI device / recording technology code (20 SMR)
    uint8_t mediaType;               // 1 HDD, 2 SSD
    uint8_t sedType;                 // 0 none, 1 Enterprise, 2 Opal, 3 Ruby
    uint16_t slotNumber;             // 0xFFFF: enclosure services device
    uint8_t capableLinkSpeed;
    uint8_t reserved2;
    uint8_t interfaceType;           // 1 SAS, 2 SATA, 3 NVMe
    uint8_t nvmeDataFormats;
    uint16_t mediumRotationRate;     // 1 non-rotating
    uint8_t reserved3[28];
};

constexpr uint8_t KV8_PD_SEC_SED_CAPABLE = 0x01;
constexpr uint8_t KV8_PD_SEC_SED_SUPPORTED = 0x02;
constexpr uint8_t KV8_PD_CAP_ISE = 0x08;
constexpr uint8_t KV8_PD_CAP_T10_POWER = 0x10;

// Drive dynamic information (with a populated twin).
struct KV8_PD_DYNAMIC_INFO {
    VT8_API_HEADER_SINGLE header;
    uint16_t persistentId;
    uint16_t seqNum;
    uint8_t portFlags;               // bit 0 wide port capable
    uint8_t reserved[3];
    uint8_t supportFlags;            // bit 0 supported, bit 1 not configurable
    uint8_t fwFlags;                 // bit 2 ready for firmware update, bit 3 format corrupt
    uint8_t reserved2[2];
    uint8_t spareFlags;              // bit 0 commissioned, bit 1 emergency
    uint8_t reserved3[3];
    uint16_t fwState;                // base state plus modifier bits
    uint8_t powerState;              // 0 up, 1 down, 255 transitioning
    uint8_t ataSecurity;
    uint8_t securityFlags;
    uint8_t reserved4;
    uint8_t capableLinkWidth;
    uint8_t negotiatedLinkWidth;
    uint8_t reducedInfoType;
    uint8_t auCount;
    uint8_t unusableReason;          // bit 0 init failed, bit 1 unsupported
    uint8_t reserved5;
    uint16_t temperature;
    uint8_t reserved6;
    uint8_t shieldCounter;
    uint64_t lastShieldDiagTime;
    uint8_t unusableDetails[8];
    uint32_t ssdPowerOnHours;
    uint8_t ssdEnduranceUsed;
    uint8_t reserved7[3];
};

// Firmware drive states (low bits of fwState).
constexpr uint16_t KV8_PD_STATE_UNCONFIGURED = 1;
constexpr uint16_t KV8_PD_STATE_CONFIGURED = 2;
constexpr uint16_t KV8_PD_STATE_HOT_SPARE = 3;
constexpr uint16_t KV8_PD_STATE_HOST = 4;
constexpr uint16_t KV8_PD_STATE_ADVANCED_HOST = 5;
constexpr uint16_t KV8_PD_STATE_UNUSABLE = 6;

// DDF drive type record.
struct KV8_PD_DDF_TYPE {
    VT8_API_HEADER_SINGLE header;
    uint8_t reserved[4];
    uint8_t pdType;                  // bit 1 in VD, bit 2 global spare, bit 3 spare, bit 4 foreign
    uint8_t reserved2[3];
};

constexpr uint8_t KV8_PD_DDF_IN_LD = 0x02;
constexpr uint8_t KV8_PD_DDF_GLOBAL_SPARE = 0x04;
constexpr uint8_t KV8_PD_DDF_SPARE = 0x08;
constexpr uint8_t KV8_PD_DDF_FOREIGN = 0x10;

// One path of a drive (element of KV8_PD_PATH_INFO_ARRAY).
struct KV8_PD_PATH_INFO {
    uint64_t sasAddress;
    uint8_t reserved[2];
    uint8_t flags;                   // bit 0 valid, bits 1-2 role (1 primary, 2 other)
    uint8_t linkSpeed;
    uint8_t receptacle;              // 0xFF none
    uint8_t linkWidth;
    uint16_t enclPersistentId;       // 0xFFFF none
};

// A drive's logical unit or namespace.
struct KV8_PD_AU_REF {
    uint16_t persistentId;
    uint8_t reserved[2];
    uint32_t nsId;
    uint64_t lun;
};

// Element of the AU information array (with a populated twin array).
struct KV8_PD_AU_INFO {
    uint8_t reserved[8];
    KV8_PD_AU_REF ref;
    uint8_t cacheFlags;              // bit 0 write cache changeable
    uint8_t reserved2[3];
    uint32_t lastPfaSeqNum;
    uint32_t mediaErrorCount;
    uint32_t otherErrorCount;
    uint32_t pfaCount;
    uint16_t userDataBlockSize;
    uint8_t emulationExponent;
    uint8_t reducedInfoType;         // information type (selects the contract)
    uint16_t replacementPartner;     // 0xFFFF none
    uint8_t security;                // bit 0 firmware managed, bit 1 secured, bit 2 locked
    uint8_t reserved4;
    uint8_t piFlags;
    uint8_t reserved5[3];
    uint64_t rawSize;
    uint64_t coercedSize;
    uint16_t luStatus;
    uint8_t usability;
    uint8_t interfaceType;           // 1 SAS, 2 SATA, 3 NVMe
    uint8_t reserved6[4];
    uint8_t functionId;              // 0xFF none
    uint8_t luIndex;
    uint8_t reserved7[6];
};

// Reads the library makes of the drive itself to complete these records.
// In a populated twin the library answers, one reserved byte names the
// reads that failed: their fields are unpopulated and unknown (a failed
// read), not absent. Firmware leaves these bytes 0.
constexpr size_t KV8_PD_STATIC_READ_FAILED = 28;    // twin of KV8_PD_STATIC_INFO
constexpr uint8_t KV8_PD_READ_FAILED_SED = 0x01;        // security protocol discovery
constexpr uint8_t KV8_PD_READ_FAILED_T10_POWER = 0x02;  // power condition mode page
constexpr uint8_t KV8_PD_READ_FAILED_DEVICE_TYPE = 0x04;  // standard INQUIRY
constexpr uint8_t KV8_PD_READ_FAILED_MEDIA = 0x08;      // block device characteristics page
constexpr size_t KV8_PD_DYNAMIC_READ_FAILED = 61;   // twin of KV8_PD_DYNAMIC_INFO
constexpr uint8_t KV8_PD_READ_FAILED_UNIT_COUNT = 0x01;  // REPORT LUNS
constexpr uint8_t KV8_PD_READ_FAILED_TEMPERATURE = 0x02;  // temperature log page
constexpr size_t KV8_PD_AU_READ_FAILED = 76;        // twin of KV8_PD_AU_INFO
constexpr uint8_t KV8_PD_READ_FAILED_CAPACITY = 0x01;  // READ CAPACITY: sizes, block, protection, status
constexpr uint8_t KV8_PD_READ_FAILED_WCE = 0x02;       // caching mode page, current values
// READ CAPACITY (16) failed and READ CAPACITY (10) answered: the size and
// block length are known, the protection and the physical block exponent
// (which only the longer answer gives) are not.
constexpr uint8_t KV8_PD_READ_FAILED_PROTECTION = 0x04;
// REPORT LUNS failed: the drive may have units beyond the ones listed (the
// list then holds LUN 0, which every target answers). Set on unit 0.
constexpr uint8_t KV8_PD_READ_FAILED_UNIT_LIST = 0x08;
constexpr uint8_t KV8_PD_READ_FAILED_WCE_DEFAULT = 0x10;      // caching mode page, default values
constexpr uint8_t KV8_PD_READ_FAILED_WCE_CHANGEABLE = 0x20;   // caching mode page, changeable values

// LU statuses.
constexpr uint16_t KV8_LU_STATUS_UNUSABLE = 1;
constexpr uint16_t KV8_LU_STATUS_MISSING = 2;
constexpr uint16_t KV8_LU_STATUS_GOOD = 3;
constexpr uint16_t KV8_LU_STATUS_BAD = 4;
constexpr uint16_t KV8_LU_STATUS_REBUILD = 5;
constexpr uint16_t KV8_LU_STATUS_REPLACE = 6;
constexpr uint16_t KV8_LU_STATUS_OFFLINE = 7;
constexpr uint16_t KV8_LU_STATUS_FAILED = 8;
constexpr uint16_t KV8_LU_STATUS_ONLINE = 9;

// Progress of one operation (valid bits: 1 progress, 3 progress and time).
struct KV8_PD_PROGRESS_BLOCK {
    uint8_t state;                   // bits 0-1 validity, bit 2 suspended
    uint8_t reserved;
    uint16_t progress;               // 0..65535 for 0..100 %
    uint32_t elapsedSecs;
};

// Element of the drive progress array (one per LU).
struct KV8_PD_PROGRESS {
    uint8_t reserved[8];
    KV8_PD_AU_REF ref;
    uint8_t pdOp;                    // 0 none, 1 rebuild, 2 patrol read, 3 clear, 4 copyback, 5/6 erase, 7 reconfigure
    uint8_t reserved2[3];
    KV8_PD_PROGRESS_BLOCK lu;
    KV8_PD_PROGRESS_BLOCK drive;
    uint8_t reserved3[4];
};

// Operations allowed on a drive now.
struct KV8_PD_ALLOWED_OPS {
    VT8_API_HEADER_SINGLE header;
    uint8_t flags[16];               // flags[7] is byte 15 of the record
};

constexpr uint8_t KV8_PD_ALLOWED_FOREIGN_IMPORT = 0x04;
constexpr uint8_t KV8_PD_ALLOWED_NO_FW_DOWNLOAD = 0x08;
constexpr uint8_t KV8_PD_ALLOWED_REPROVISION = 0x20;

// Enclosure list element.
struct KV8_ENCL_INFO {
    uint8_t reserved[8];
    uint64_t logicalId;
    uint16_t persistentId;
    uint16_t sesPersistentId;        // 0xFFFF none
    uint8_t type;                    // 1 virtual SES, 2 SAS expander, 3 PCIe switch
    uint8_t subtype;
    uint8_t location;                // 1 internal, 2 external, 3 on-board
    uint8_t fault;
    uint16_t slots;                  // 255: not available
    uint8_t powerSupplies;
    uint8_t fans;
    uint8_t temperatureSensors;
    uint8_t alarms;
    uint8_t sims;
    uint8_t position;
    uint8_t attribute;
    uint8_t state;                   // 0 not reported, 1 OK, 2 faulty, 3 attention
    uint8_t reserved2[6];
};

// Enclosure slot map element.
struct KV8_ENCL_SLOT {
    uint16_t enclPersistentId;
    uint16_t slot;
    uint16_t pdPersistentId;         // 0xFFFF empty
    uint8_t status;                  // bits 0-1: 1 good, 2 bad, 3 no access
    uint8_t reserved;
};

// Enclosure partner list element: the enclosure ids that reach one enclosure.
struct KV8_ENCL_PARTNERS {
    uint8_t count;
    uint8_t reserved[5];
    uint16_t ids[5];
};

// Enclosure receptacle map element.
struct KV8_ENCL_RECEPTACLES {
    uint16_t enclPersistentId;
    uint8_t reserved[4];
    uint8_t count;
    uint8_t indexes[9];              // 255 none
};

// Enclosure OEM information element.
struct KV8_ENCL_OEM_INFO {
    uint8_t reserved[8];
    uint8_t flags;                   // bit 0 name valid, 1 box, 2 chassis, 3 bay, 4 backplane
    uint8_t reserved2[3];
    uint16_t enclPersistentId;
    char name[64];
    uint16_t number;
};

#pragma pack(pop)

static_assert(sizeof(KV8_PD_STATIC_INFO) == KV8_PD_STATIC_INFO_SIZE, "drive static info");
static_assert(offsetof(KV8_PD_STATIC_INFO, secFlags) == 12, "drive static info");
static_assert(offsetof(KV8_PD_STATIC_INFO, deviceType) == 17, "drive static info");
static_assert(offsetof(KV8_PD_STATIC_INFO, slotNumber) == 20, "drive static info");
static_assert(offsetof(KV8_PD_STATIC_INFO, interfaceType) == 24, "drive static info");
static_assert(offsetof(KV8_PD_STATIC_INFO, mediumRotationRate) == 26, "drive static info");
static_assert(sizeof(KV8_PD_DYNAMIC_INFO) == KV8_PD_DYNAMIC_INFO_SIZE, "drive dynamic info");
static_assert(offsetof(KV8_PD_DYNAMIC_INFO, supportFlags) == 16, "drive dynamic info");
static_assert(offsetof(KV8_PD_DYNAMIC_INFO, spareFlags) == 20, "drive dynamic info");
static_assert(offsetof(KV8_PD_DYNAMIC_INFO, fwState) == 24, "drive dynamic info");
static_assert(offsetof(KV8_PD_DYNAMIC_INFO, securityFlags) == 28, "drive dynamic info");
static_assert(offsetof(KV8_PD_DYNAMIC_INFO, capableLinkWidth) == 30, "drive dynamic info");
static_assert(offsetof(KV8_PD_DYNAMIC_INFO, auCount) == 33, "drive dynamic info");
static_assert(offsetof(KV8_PD_DYNAMIC_INFO, temperature) == 36, "drive dynamic info");
static_assert(offsetof(KV8_PD_DYNAMIC_INFO, shieldCounter) == 39, "drive dynamic info");
static_assert(offsetof(KV8_PD_DYNAMIC_INFO, unusableDetails) == 48, "drive dynamic info");
static_assert(offsetof(KV8_PD_DYNAMIC_INFO, ssdPowerOnHours) == 56, "drive dynamic info");
static_assert(offsetof(KV8_PD_DYNAMIC_INFO, ssdEnduranceUsed) == 60, "drive dynamic info");
static_assert(sizeof(KV8_PD_DDF_TYPE) == KV8_PD_DDF_TYPE_SIZE, "ddf type");
static_assert(offsetof(KV8_PD_DDF_TYPE, pdType) == 12, "ddf type");
static_assert(sizeof(KV8_PD_PATH_INFO) == 16, "path info");
static_assert(offsetof(KV8_PD_PATH_INFO, flags) == 10, "path info");
static_assert(offsetof(KV8_PD_PATH_INFO, enclPersistentId) == 14, "path info");
static_assert(sizeof(KV8_PD_AU_REF) == KV8_PD_AU_REF_SIZE, "au ref");
static_assert(sizeof(KV8_PD_AU_INFO) == KV8_PD_AU_INFO_ELEMENT_SIZE, "au info");
static_assert(offsetof(KV8_PD_AU_INFO, ref) == 8, "au info");
static_assert(offsetof(KV8_PD_AU_INFO, userDataBlockSize) == 44, "au info");
static_assert(offsetof(KV8_PD_AU_INFO, security) == 50, "au info");
static_assert(offsetof(KV8_PD_AU_INFO, rawSize) == 56, "au info");
static_assert(offsetof(KV8_PD_AU_INFO, luStatus) == 72, "au info");
static_assert(offsetof(KV8_PD_AU_INFO, functionId) == 80, "au info");
static_assert(offsetof(KV8_PD_AU_INFO, reducedInfoType) == 47, "au info");
static_assert(offsetof(KV8_PD_AU_INFO, piFlags) == 52, "au info");
static_assert(offsetof(KV8_PD_AU_INFO, usability) == 74, "au info");
static_assert(offsetof(KV8_PD_AU_INFO, interfaceType) == 75, "au info");
static_assert(offsetof(KV8_PD_AU_INFO, luIndex) == 81, "au info");
static_assert(offsetof(KV8_PD_AU_INFO, reserved6) == KV8_PD_AU_READ_FAILED, "au info");
static_assert(offsetof(KV8_PD_STATIC_INFO, reserved3) == KV8_PD_STATIC_READ_FAILED, "static info");
static_assert(offsetof(KV8_PD_DYNAMIC_INFO, reserved7) == KV8_PD_DYNAMIC_READ_FAILED, "dynamic info");
static_assert(sizeof(KV8_PD_PROGRESS_BLOCK) == 8, "progress block");
static_assert(sizeof(KV8_PD_PROGRESS) == 48, "drive progress");
static_assert(offsetof(KV8_PD_PROGRESS, pdOp) == 24, "drive progress");
static_assert(offsetof(KV8_PD_PROGRESS, lu) == 28, "drive progress");
static_assert(offsetof(KV8_PD_PROGRESS, drive) == 36, "drive progress");
static_assert(sizeof(KV8_PD_ALLOWED_OPS) == KV8_PD_ALLOWED_OPS_SIZE, "allowed ops");
static_assert(sizeof(KV8_ENCL_INFO) == 40, "enclosure");
static_assert(offsetof(KV8_ENCL_INFO, persistentId) == 16, "enclosure");
static_assert(offsetof(KV8_ENCL_INFO, slots) == 24, "enclosure");
static_assert(offsetof(KV8_ENCL_INFO, state) == 33, "enclosure");
static_assert(sizeof(KV8_ENCL_SLOT) == 8, "enclosure slot");
static_assert(offsetof(KV8_ENCL_PARTNERS, ids) == 6, "enclosure partners");
static_assert(offsetof(KV8_ENCL_RECEPTACLES, indexes) == 7, "enclosure receptacles");
static_assert(sizeof(KV8_ENCL_OEM_INFO) == 80, "enclosure oem");
static_assert(offsetof(KV8_ENCL_OEM_INFO, enclPersistentId) == 12, "enclosure oem");
static_assert(offsetof(KV8_ENCL_OEM_INFO, number) == 78, "enclosure oem");
