// Firmware records that the facade itself reads, completes or sizes, and the
// opcodes of the firmware management commands it sends. Records the facade
// only passes through are opaque blocks of the sizes given here.
//
// All integers are little-endian; structures are packed and their offsets
// are pinned below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "storagelib/abi/Vt8LibTypes.h"

// ---------------------------------------------------------------------------
// Mailbox value handed to a facade method by value (same views as the
// frame's mailbox).
// ---------------------------------------------------------------------------
union KV8_DCMD_MBOX {
    uint8_t b[32];
    uint16_t s[16];
    uint32_t w[8];
};
static_assert(sizeof(KV8_DCMD_MBOX) == 32, "mailbox");

// ---------------------------------------------------------------------------
// Opcodes (class in the top byte)
// ---------------------------------------------------------------------------
// Controller: patrol read, factory defaults, platform security, NV cache
constexpr uint32_t KV8_DCMD_PR_SUSPEND = 0x01030100;
constexpr uint32_t KV8_DCMD_PR_RESUME = 0x01030200;
constexpr uint32_t KV8_DCMD_PR_STATUS_GET = 0x01040100;
constexpr uint32_t KV8_DCMD_PR_PROPERTIES_GET = 0x01040200;
constexpr uint32_t KV8_DCMD_PR_PROPERTIES_SET = 0x01040300;
constexpr uint32_t KV8_DCMD_PR_START = 0x01040400;
constexpr uint32_t KV8_DCMD_PR_STOP = 0x01040500;
constexpr uint32_t KV8_DCMD_FACTORY_DEFAULTS = 0x01050000;
constexpr uint32_t KV8_DCMD_PSEC_INFO_GET = 0x01060100;
constexpr uint32_t KV8_DCMD_PSEC_CSR_EXPORT = 0x01060200;
constexpr uint32_t KV8_DCMD_PSEC_CHAIN_IMPORT = 0x01060300;
constexpr uint32_t KV8_DCMD_PSEC_SLOT_READ = 0x01060400;
constexpr uint32_t KV8_DCMD_PSEC_SLOT_INVALIDATE = 0x01060500;
constexpr uint32_t KV8_DCMD_NVCACHE_INFO_GET = 0x01070000;
constexpr uint32_t KV8_DCMD_FLASH_ERASE = 0x01070100;
constexpr uint32_t KV8_DCMD_NVCACHE_REKEY = 0x01070200;
constexpr uint32_t KV8_DCMD_CC_STATUS_GET = 0x01080100;
constexpr uint32_t KV8_DCMD_CC_PROPERTIES_GET = 0x01080200;
constexpr uint32_t KV8_DCMD_CC_PROPERTIES_SET = 0x01080300;
// Controller: keys
constexpr uint32_t KV8_DCMD_LOCK_KEY_CREATE = 0x01090100;
constexpr uint32_t KV8_DCMD_KEY_ID_GET = 0x01090301;
constexpr uint32_t KV8_DCMD_REKEY = 0x01090400;
constexpr uint32_t KV8_DCMD_SECRET_KEY_SET = 0x01090500;
constexpr uint32_t KV8_DCMD_LOCK_KEY_DESTROY = 0x01090600;
constexpr uint32_t KV8_DCMD_ESCROW_KEY_CLEAR = 0x01090700;
// Controller: personality, diagnostics, host, snapdump, debug port, KEK
constexpr uint32_t KV8_DCMD_PERSONALITY_GET = 0x010A0100;
constexpr uint32_t KV8_DCMD_PERSONALITY_SET = 0x010A0200;
constexpr uint32_t KV8_DCMD_ADAPTER_DIAG_START = 0x010B0100;
constexpr uint32_t KV8_DCMD_HOST_INFO_GET = 0x010D0100;
constexpr uint32_t KV8_DCMD_SNAPDUMP_PROP_GET = 0x010E0100;
constexpr uint32_t KV8_DCMD_SNAPDUMP_PROP_SET = 0x010E0200;
constexpr uint32_t KV8_DCMD_SNAPDUMP_LIST_GET = 0x010E0300;
constexpr uint32_t KV8_DCMD_SNAPDUMP_DATA_GET = 0x010E0400;
constexpr uint32_t KV8_DCMD_SNAPDUMP_CLEAR = 0x010E0500;
constexpr uint32_t KV8_DCMD_SNAPDUMP_ONDEMAND = 0x010E0600;
constexpr uint32_t KV8_DCMD_SNAPDUMP_ENHANCED_SET = 0x010E0700;
constexpr uint32_t KV8_DCMD_SNAPDUMP_ENHANCED_CLEAR = 0x010E0800;
constexpr uint32_t KV8_DCMD_DEBUG_PORT_GET = 0x010F0200;
constexpr uint32_t KV8_DCMD_KEK_HMAC_INFO_GET = 0x01100100;
constexpr uint32_t KV8_DCMD_KEK_HMAC_REKEY = 0x01100200;
// Drives
constexpr uint32_t KV8_DCMD_PD_INFO = 0x02010000;
constexpr uint32_t KV8_DCMD_PD_AU_INFO = 0x02020000;
constexpr uint32_t KV8_DCMD_PD_STATE_SET = 0x02030100;
constexpr uint32_t KV8_DCMD_PD_REBUILD_START = 0x02040100;
constexpr uint32_t KV8_DCMD_PD_REBUILD_ABORT = 0x02040200;
constexpr uint32_t KV8_DCMD_PD_CLEAR_START = 0x02050100;
constexpr uint32_t KV8_DCMD_PD_CLEAR_ABORT = 0x02050200;
constexpr uint32_t KV8_DCMD_PD_PROGRESS_GET = 0x02060100;
constexpr uint32_t KV8_DCMD_PD_LOCATE_START = 0x02070100;
constexpr uint32_t KV8_DCMD_PD_LOCATE_STOP = 0x02070200;
constexpr uint32_t KV8_DCMD_PD_MARK_MISSING = 0x02080100;
constexpr uint32_t KV8_DCMD_PD_REPLACE_MISSING = 0x02080200;
constexpr uint32_t KV8_DCMD_PD_PREPARE_REMOVAL = 0x02090100;
constexpr uint32_t KV8_DCMD_PD_UNDO_PREPARE_REMOVAL = 0x02090200;
constexpr uint32_t KV8_DCMD_PD_ALLOWED_OPS_GET = 0x020A0100;
constexpr uint32_t KV8_DCMD_PD_COPYBACK_START = 0x020B0100;
constexpr uint32_t KV8_DCMD_PD_COPYBACK_ABORT = 0x020B0200;
constexpr uint32_t KV8_DCMD_PD_OPS_SUSPEND = 0x020C0100;
constexpr uint32_t KV8_DCMD_PD_OPS_RESUME = 0x020C0200;
constexpr uint32_t KV8_DCMD_PD_KEY_ID_GET = 0x020D0100;
constexpr uint32_t KV8_DCMD_PD_REPROVISION = 0x020D0300;
constexpr uint32_t KV8_DCMD_PD_LOCK_KEY_SET = 0x020D0400;
constexpr uint32_t KV8_DCMD_PD_JBOD_SECURE = 0x020D0500;
constexpr uint32_t KV8_DCMD_PD_UGOOD_SECURE = 0x020D0600;
constexpr uint32_t KV8_DCMD_PD_ERASE_INFO_GET = 0x020E0100;
constexpr uint32_t KV8_DCMD_PD_ERASE_START = 0x020E0200;
constexpr uint32_t KV8_DCMD_PD_ERASE_ABORT = 0x020E0300;
constexpr uint32_t KV8_DCMD_PD_FW_DOWNLOAD_PREPARE = 0x020F0100;
constexpr uint32_t KV8_DCMD_PD_FW_DOWNLOAD_COMPLETE = 0x020F0200;
constexpr uint32_t KV8_DCMD_PD_MIRROR_IO = 0x020F0300;
constexpr uint32_t KV8_DCMD_PD_RECOVERY_START = 0x02110100;
constexpr uint32_t KV8_DCMD_PD_RECOVERY_STOP = 0x02110200;
constexpr uint32_t KV8_DCMD_PD_RECONFIG_INFO_GET = 0x02120100;
constexpr uint32_t KV8_DCMD_PD_RECONFIGURE = 0x02120200;
constexpr uint32_t KV8_DCMD_PD_RECONFIG_STOP = 0x02120300;
constexpr uint32_t KV8_DCMD_PD_POWER_STATE_SET = 0x02130000;
// Virtual drives
constexpr uint32_t KV8_DCMD_LD_INFO_GET = 0x03020000;
constexpr uint32_t KV8_DCMD_LD_PROPERTIES_GET = 0x03030000;
constexpr uint32_t KV8_DCMD_LD_PROPERTIES_SET = 0x03040000;
constexpr uint32_t KV8_DCMD_LD_CC_START = 0x03050100;
constexpr uint32_t KV8_DCMD_LD_CC_STOP = 0x03050200;
constexpr uint32_t KV8_DCMD_LD_BGI_STOP = 0x03050300;
constexpr uint32_t KV8_DCMD_LD_INIT_START = 0x03060100;
constexpr uint32_t KV8_DCMD_LD_INIT_STOP = 0x03060200;
constexpr uint32_t KV8_DCMD_LD_OCE_START = 0x03070100;
constexpr uint32_t KV8_DCMD_LD_OCE_INFO_GET = 0x03070200;
constexpr uint32_t KV8_DCMD_LD_PROGRESS_GET = 0x03080100;
constexpr uint32_t KV8_DCMD_LD_DELETE = 0x03090000;
constexpr uint32_t KV8_DCMD_LD_LOCATE_START = 0x030A0100;
constexpr uint32_t KV8_DCMD_LD_LOCATE_STOP = 0x030A0200;
constexpr uint32_t KV8_DCMD_LD_ALLOWED_OPS_GET = 0x030B0100;
constexpr uint32_t KV8_DCMD_LD_SECURE = 0x030C0000;
constexpr uint32_t KV8_DCMD_LD_PINNED_CACHE_CLEAR = 0x030D0000;
constexpr uint32_t KV8_DCMD_LD_BBMT_CLEAR = 0x030E0100;
constexpr uint32_t KV8_DCMD_LD_BBM_LOG_GET = 0x030E0200;
constexpr uint32_t KV8_DCMD_LD_BBM_LOG_ALL_GET = 0x030E0300;
constexpr uint32_t KV8_DCMD_LD_OPS_SUSPEND = 0x030F0100;
constexpr uint32_t KV8_DCMD_LD_OPS_RESUME = 0x030F0200;
constexpr uint32_t KV8_DCMD_LD_ERASE_INFO_GET = 0x03100100;
constexpr uint32_t KV8_DCMD_LD_ERASE_START = 0x03100200;
constexpr uint32_t KV8_DCMD_LD_ERASE_ABORT = 0x03100300;
// Configuration
constexpr uint32_t KV8_DCMD_CFG_GET = 0x04010000;
constexpr uint32_t KV8_DCMD_CFG_ADD = 0x04020000;
constexpr uint32_t KV8_DCMD_CFG_CLEAR = 0x04030000;
constexpr uint32_t KV8_DCMD_CFG_SPARE_ADD = 0x04040000;
constexpr uint32_t KV8_DCMD_CFG_SPARE_REMOVE = 0x04050000;
constexpr uint32_t KV8_DCMD_CFG_SPAN_LIST_GET = 0x04060000;
constexpr uint32_t KV8_DCMD_AUTO_CFG_GET = 0x04080100;
constexpr uint32_t KV8_DCMD_AUTO_CFG_SET = 0x04080200;
constexpr uint32_t KV8_DCMD_AUTO_CFG_IMMEDIATE = 0x04080300;
constexpr uint32_t KV8_DCMD_ARRAY_RESIZE = 0x04090000;
constexpr uint32_t KV8_DCMD_FOREIGN_SCAN = 0x04090100;
constexpr uint32_t KV8_DCMD_FOREIGN_CFG_GET = 0x04090200;
constexpr uint32_t KV8_DCMD_FOREIGN_IMPORT = 0x04090300;
constexpr uint32_t KV8_DCMD_FOREIGN_CLEAR = 0x04090400;
// Enclosures, controller functions, energy pack, PHYs, lanes, monitoring
constexpr uint32_t KV8_DCMD_ENCL_INFO_GET = 0x05010000;
constexpr uint32_t KV8_DCMD_CTRL_FUNC_PROP_GET = 0x06020100;
constexpr uint32_t KV8_DCMD_CTRL_FUNC_PROP_SET = 0x06020200;
constexpr uint32_t KV8_DCMD_CTRL_FUNC_PD_MAP_GET = 0x06030100;
constexpr uint32_t KV8_DCMD_CTRL_FUNC_PD_MAP_SET = 0x06030200;
constexpr uint32_t KV8_DCMD_CTRL_FUNC_LD_MAP_GET = 0x06030300;
constexpr uint32_t KV8_DCMD_CTRL_FUNC_LD_MAP_SET = 0x06030400;
constexpr uint32_t KV8_DCMD_CTRL_FUNC_PROFILE_GET = 0x06040100;
constexpr uint32_t KV8_DCMD_CTRL_FUNC_PROFILE_SET = 0x06040200;
constexpr uint32_t KV8_DCMD_EPACK_STATUS_GET = 0x07010000;
constexpr uint32_t KV8_DCMD_EPACK_VPD_GET = 0x07020000;
constexpr uint32_t KV8_DCMD_EPACK_LEARN_START = 0x07030000;
constexpr uint32_t KV8_DCMD_EPACK_PROP_GET = 0x07040100;
constexpr uint32_t KV8_DCMD_EPACK_PROP_SET = 0x07040200;
constexpr uint32_t KV8_DCMD_SAS_PHY_LIST_GET = 0x08010000;
constexpr uint32_t KV8_DCMD_SAS_PHY_SPEED_SET = 0x08020000;
constexpr uint32_t KV8_DCMD_PCIE_LANE_LIST_GET = 0x09010000;
constexpr uint32_t KV8_DCMD_PCIE_LANE_SPEED_SET = 0x09020000;
constexpr uint32_t KV8_DCMD_DPM_STATUS_GET = 0x0B010000;
constexpr uint32_t KV8_DCMD_DPM_PROP_GET = 0x0B020000;
constexpr uint32_t KV8_DCMD_DPM_PROP_SET = 0x0B030000;
constexpr uint32_t KV8_DCMD_DPM_DATA_GET = 0x0B040000;
constexpr uint32_t KV8_DCMD_DPM_START = 0x0B050000;
constexpr uint32_t KV8_DCMD_DPM_STOP = 0x0B060000;
constexpr uint32_t KV8_DCMD_DPM_DELETE = 0x0B070000;

// ---------------------------------------------------------------------------
// Record sizes of the records the facade passes or allocates
// ---------------------------------------------------------------------------
constexpr uint32_t KV8_PERSONALITY_LIST_SIZE = 1024;
constexpr uint32_t KV8_NVCACHE_INFO_SIZE = 40;
constexpr uint32_t KV8_DEBUG_PORT_RECORD_SIZE = 16;
constexpr uint32_t KV8_HOST_INFO_SIZE = 56;
constexpr uint32_t KV8_HOST_GENERIC_DATA_SIZE = 1024;
constexpr uint32_t VT8_BOOT_DEVICE_RECORD_SIZE = 24;
constexpr uint32_t VT8_COMPONENT_REQUEST_SIZE = 16;
constexpr uint32_t VT8_COMPONENT_VERSION_HEAD_SIZE = 148;
constexpr uint32_t VT8_COMPONENT_VERSION_SIZE = 248;
constexpr uint32_t VT8_COMPONENT_IMAGE_HEADER_SIZE = 256;
constexpr uint32_t VT8_TOPOLOGY_SIZE_RECORD_SIZE = 8;
constexpr uint32_t VT8_DIAG_BUFFER_REQUEST_SIZE = 16;
constexpr uint32_t VT8_DIAG_BUFFER_READ_REQUEST_SIZE = 24;
constexpr uint32_t VT8_DIAG_BUFFER_LIST_FIRST_SIZE = 40;
constexpr uint32_t VT8_PEL_REQUEST_SIZE = 16;
constexpr uint32_t VT8_PEL_SEQUENCE_RECORD_SIZE = 32;
constexpr uint32_t VT8_EVENT_INFO_SIZE = 24;
constexpr uint32_t KV8_PD_STATIC_INFO_SIZE = 56;
constexpr uint32_t KV8_PD_DDF_TYPE_SIZE = 16;
constexpr uint32_t KV8_PD_DYNAMIC_INFO_SIZE = 64;
constexpr uint32_t KV8_PD_SECOND_RECORD_SIZE = 16;
constexpr uint32_t KV8_PD_PATH_INFO_ARRAY_SIZE = 1024;
constexpr uint32_t KV8_PD_INQUIRY_SIZE = 544;
constexpr uint32_t KV8_PD_AU_INFO_ELEMENT_SIZE = 88;
constexpr uint32_t KV8_PD_ALLOWED_OPS_SIZE = 24;
constexpr uint32_t KV8_PD_ERASE_PARAMS_SIZE = 24;
constexpr uint32_t KV8_PD_RECONFIG_RECORD_SIZE = 32;
constexpr uint32_t KV8_PD_IO_STATUS_SIZE = 16;
constexpr uint32_t KV8_LD_ENTRY_SIZE = 24;
constexpr uint32_t KV8_LD_PROPERTIES_SIZE = 40;
constexpr uint32_t KV8_LD_PARAMETERS_SIZE = 64;
constexpr uint32_t KV8_LD_ALLOWED_OPS_SIZE = 16;
constexpr uint32_t KV8_LD_OCE_RECORD_SIZE = 16;
constexpr uint32_t KV8_LD_OCE_DRIVE_ARRAY_SIZE = 1024;
constexpr uint32_t KV8_LD_BBM_LOG_SIZE = 32;
constexpr uint32_t KV8_LD_SPAN_LAYOUT_SIZE = 16;
constexpr uint32_t KV8_LD_PROGRESS_ELEMENT_SIZE = 8;
constexpr uint32_t KV8_LD_ERASE_PARAMS_SIZE = 24;
constexpr uint32_t KV8_CFG_CREATE_RESULT_SIZE = 1024;
constexpr uint32_t KV8_SPARE_RECORD_SIZE = 16;
constexpr uint32_t KV8_SPARE_MAP_ELEMENT_SIZE = 8;
constexpr uint32_t KV8_ARRAY_RECORD_SIZE = 32;
constexpr uint32_t KV8_PR_CC_PROPERTIES_SIZE = 40;
constexpr uint32_t KV8_PR_CC_STATUS_SIZE = 24;
constexpr uint32_t KV8_KEK_HMAC_INFO_SIZE = 16;
constexpr uint32_t KV8_DIAG_INPUT_SIZE = 204800;
constexpr uint32_t KV8_SNAPDUMP_PROP_SIZE = 16;
constexpr uint32_t KV8_SNAPDUMP_LIST_FIRST_SIZE = 32;
constexpr uint32_t KV8_SNAPDUMP_DATA_REQUEST_SIZE = 24;
constexpr uint32_t KV8_SNAPDUMP_ONDEMAND_REPLY_SIZE = 24;
constexpr uint32_t KV8_EPACK_STATUS_SIZE = 32;
constexpr uint32_t KV8_EPACK_DETAILED_STATUS_SIZE = 40;
constexpr uint32_t KV8_EPACK_VPD_SIZE = 88;
constexpr uint32_t KV8_EPACK_PROPERTIES_SIZE = 40;
constexpr uint32_t KV8_SPEED_CONTROL_ELEMENT_SIZE = 8;
constexpr uint32_t KV8_PSEC_SUMMARY_SIZE = 24;
constexpr uint32_t KV8_PSEC_RESULT_WORD_SIZE = 4;
constexpr uint32_t KV8_DPM_STATUS_SIZE = 16;
constexpr uint32_t KV8_DPM_PROPERTIES_SIZE = 32;
constexpr uint32_t KV8_DPM_RUNNING_AVERAGE_SIZE = 48;
constexpr uint32_t KV8_DPM_TOTAL_SIZE = 64;
constexpr uint32_t KV8_CTRL_FUNC_PROPERTIES_SIZE = 56;
constexpr uint32_t KV8_CTRL_FUNC_PROFILE_LIST_SIZE = 1024;
constexpr uint32_t KV8_PD_AU_REF_SIZE = 16;
constexpr uint32_t KV8_AUTO_CFG_INFO_SIZE = 24;

#pragma pack(push, 1)

// A key, key id or pass phrase as it travels to and from the controller.
struct KV8_KEY_STRING {
    uint16_t length;                 // bytes of text
    char text[510];                  // zero-terminated by the callers
};

// The longest text a key string holds (with its terminating zero).
constexpr uint16_t KV8_KEY_TEXT_MAX = sizeof(KV8_KEY_STRING::text) - 1;

// The controller's lock key (created, or the new key of a rekey).
struct KV8_CTRL_LOCK_KEY {
    VT8_API_HEADER_SINGLE header;    // type 1, 1568: set by the facade
    uint32_t ctrlRef;
    uint8_t validValues;             // bit 0 keyId, bit 1 lockKey, bit 2 secretKey
    uint8_t reserved[3];
    KV8_KEY_STRING keyId;
    uint8_t keyManagementMode;       // 1 key, 2 key and pass phrase, 3 external
    uint8_t reserved2[7];
    KV8_KEY_STRING lockKey;
    uint8_t reserved3[8];
    KV8_KEY_STRING secretKey;
};

constexpr uint8_t KV8_LOCK_KEY_VALID_KEY_ID = 0x01;
constexpr uint8_t KV8_LOCK_KEY_VALID_LOCK_KEY = 0x02;
constexpr uint8_t KV8_LOCK_KEY_VALID_SECRET_KEY = 0x04;

// The key in force, sent with a rekey (no library header).
struct KV8_CTRL_EXISTING_KEY {
    uint8_t lockKeyBinding;          // the controller's current key type
    uint8_t reserved[7];
    KV8_KEY_STRING existingKey;
};

// The key that unlocks locked drives.
struct KV8_PD_LOCK_KEY {
    VT8_API_HEADER_SINGLE header;    // type 1, 1040: set by the facade
    KV8_KEY_STRING keyId;
    uint8_t keyManagementMode;
    uint8_t reserved[7];
    KV8_KEY_STRING lockKey;
};

// Key slots of the key-encryption and HMAC keys.
struct KV8_KEK_HMAC_INFO {
    uint8_t reserved[14];
    uint8_t totalSlots;
    uint8_t usedSlots;
};

// Variable-size bitmap without library header; bit k is bit k % 32 of w[k / 32].
struct KV8_BITMAP {
    uint16_t numberOfValidBits;
    uint8_t reserved[2];
    uint32_t w[1];
};

// Array of 32-bit drive or virtual-drive references.
struct KV8_REF_ARRAY {
    VT8_API_HEADER_ARRAY arrayHeader;
    uint32_t ref[1];
};

// Element of the per-drive I/O status array of a mirrored SCSI request.
struct KV8_PD_IO_STATUS {
    uint32_t ref;                    // low 16 bits: device id
    uint32_t iocLogInfo;
    uint16_t iocStatus;
    uint8_t reserved[2];
    uint8_t scsiStatus;
    uint8_t senseKey;
    uint8_t asc;
    uint8_t ascq;
};

// Drive secure erase parameters (the facade writes the header only).
struct KV8_PD_ERASE_PARAMS {
    VT8_API_HEADER_SINGLE header;
    uint32_t ref;
    uint8_t eraseType;
    uint8_t patternA;
    uint8_t patternB;
    uint8_t uninterruptedErase;
    uint8_t reserved[8];
};

// Patrol read and consistency check properties (same layout for both).
struct KV8_PR_CC_PROPERTIES {
    VT8_API_HEADER_SINGLE header;
    uint32_t ref;
    uint8_t opMode;                  // 0 off; patrol read 1 on
    uint8_t options;                 // patrol read: bit 0 include SSDs
    uint16_t maxConcurrent;          // drives (PR) or virtual drives (CC) at once
    int64_t nextExec;                // ms: above 946079999999 since 1970, else since boot
    uint8_t supportedUnits;          // unit bits the firmware accepts
    uint8_t execFreqUnit;            // 1 base, 2 hours, 4 days, 8 weeks
    uint16_t execFreq;
    uint8_t reserved4;
    uint8_t clearFreqUnit;
    uint16_t clearFreq;
    uint8_t reserved5;
    uint8_t maxFreqUnit;
    uint16_t maxFreq;
    uint8_t reserved6[4];
};
typedef KV8_PR_CC_PROPERTIES KV8_PR_PROPERTIES;
typedef KV8_PR_CC_PROPERTIES KV8_CC_PROPERTIES;

// Snapdump data request (the facade writes the header type and size).
struct KV8_SNAPDUMP_DATA_REQUEST {
    VT8_API_HEADER_SINGLE header;
    uint32_t pieceOffset;
    uint32_t pieceLength;
    uint8_t snapdumpId;
    uint8_t reserved[7];
};

// Drive performance monitoring properties.
struct KV8_DPM_PROPERTIES {
    VT8_API_HEADER_SINGLE header;
    uint32_t tUnits;
    uint32_t commandType;
    uint16_t maxPD;
    uint16_t maxConcurrentPD;
    uint16_t cmdCount;
    uint16_t longCmds;
    uint16_t raFactor;
    uint16_t duration;
    uint8_t reserved[4];
};

// Auto-configuration settings.
struct KV8_AUTO_CFG_INFO {
    VT8_API_HEADER_SINGLE header;
    uint32_t ref;
    uint32_t primaryAutoCfgOption;
    uint32_t secondaryAutoCfgOption;
    uint8_t reserved[4];
};

// Controller function properties.
struct KV8_CTRL_FUNC_PROPERTIES {
    VT8_API_HEADER_SINGLE header;
    uint32_t ref;
    uint8_t reserved[4];
    uint8_t status;                  // bit 0 enabled, bit 1 IO capable
    uint8_t reserved2[3];
    char name[32];
    uint8_t reserved3[4];
};

#pragma pack(pop)

static_assert(sizeof(KV8_KEY_STRING) == 512, "key string");
static_assert(sizeof(KV8_CTRL_LOCK_KEY) == 1568, "lock key");
static_assert(offsetof(KV8_CTRL_LOCK_KEY, ctrlRef) == 8, "lock key");
static_assert(offsetof(KV8_CTRL_LOCK_KEY, validValues) == 12, "lock key");
static_assert(offsetof(KV8_CTRL_LOCK_KEY, keyId) == 16, "lock key");
static_assert(offsetof(KV8_CTRL_LOCK_KEY, keyManagementMode) == 528, "lock key");
static_assert(offsetof(KV8_CTRL_LOCK_KEY, lockKey) == 536, "lock key");
static_assert(offsetof(KV8_CTRL_LOCK_KEY, secretKey) == 1056, "lock key");
static_assert(sizeof(KV8_CTRL_EXISTING_KEY) == 520, "existing key");
static_assert(offsetof(KV8_CTRL_EXISTING_KEY, existingKey) == 8, "existing key");
static_assert(sizeof(KV8_PD_LOCK_KEY) == 1040, "drive lock key");
static_assert(offsetof(KV8_PD_LOCK_KEY, keyManagementMode) == 520, "drive lock key");
static_assert(offsetof(KV8_PD_LOCK_KEY, lockKey) == 528, "drive lock key");
static_assert(sizeof(KV8_KEK_HMAC_INFO) == 16, "kek info");
static_assert(offsetof(KV8_BITMAP, w) == 4, "bitmap");
static_assert(offsetof(KV8_REF_ARRAY, ref) == 8, "ref array");
static_assert(sizeof(KV8_PD_IO_STATUS) == 16, "io status");
static_assert(offsetof(KV8_PD_IO_STATUS, iocStatus) == 8, "io status");
static_assert(offsetof(KV8_PD_IO_STATUS, scsiStatus) == 12, "io status");
static_assert(offsetof(KV8_PD_IO_STATUS, ascq) == 15, "io status");
static_assert(sizeof(KV8_PD_ERASE_PARAMS) == 24, "erase params");
static_assert(offsetof(KV8_PD_ERASE_PARAMS, eraseType) == 12, "erase params");
static_assert(offsetof(KV8_PD_ERASE_PARAMS, uninterruptedErase) == 15, "erase params");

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
static_assert(sizeof(KV8_PR_CC_PROPERTIES) == 40, "pr/cc properties");
static_assert(offsetof(KV8_PR_CC_PROPERTIES, opMode) == 12, "pr/cc properties");
static_assert(offsetof(KV8_PR_CC_PROPERTIES, nextExec) == 16, "pr/cc properties");
static_assert(offsetof(KV8_PR_CC_PROPERTIES, execFreq) == 26, "pr/cc properties");
static_assert(offsetof(KV8_PR_CC_PROPERTIES, clearFreq) == 30, "pr/cc properties");
static_assert(offsetof(KV8_PR_CC_PROPERTIES, maxConcurrent) == 14, "pr/cc properties");
static_assert(offsetof(KV8_PR_CC_PROPERTIES, supportedUnits) == 24, "pr/cc properties");
static_assert(offsetof(KV8_PR_CC_PROPERTIES, clearFreqUnit) == 29, "pr/cc properties");
static_assert(offsetof(KV8_PR_CC_PROPERTIES, maxFreq) == 34, "pr/cc properties");
static_assert(sizeof(KV8_SNAPDUMP_DATA_REQUEST) == 24, "snapdump request");
static_assert(offsetof(KV8_SNAPDUMP_DATA_REQUEST, pieceLength) == 12, "snapdump request");
static_assert(offsetof(KV8_SNAPDUMP_DATA_REQUEST, snapdumpId) == 16, "snapdump request");
static_assert(sizeof(KV8_DPM_PROPERTIES) == 32, "dpm properties");
static_assert(offsetof(KV8_DPM_PROPERTIES, maxPD) == 16, "dpm properties");
static_assert(offsetof(KV8_DPM_PROPERTIES, duration) == 26, "dpm properties");
static_assert(sizeof(KV8_AUTO_CFG_INFO) == 24, "auto cfg");
static_assert(offsetof(KV8_AUTO_CFG_INFO, secondaryAutoCfgOption) == 16, "auto cfg");
static_assert(sizeof(KV8_CTRL_FUNC_PROPERTIES) == 56, "func properties");
static_assert(offsetof(KV8_CTRL_FUNC_PROPERTIES, status) == 16, "func properties");
static_assert(offsetof(KV8_CTRL_FUNC_PROPERTIES, name) == 20, "func properties");

// ---------------------------------------------------------------------------
// RAID configuration records: the elements of a configuration read
// (0x04010000, 0x04090200) and of an add-configuration request (0x04020000),
// and the single virtual-drive records of the LD commands.
// ---------------------------------------------------------------------------
#pragma pack(push, 1)

// One array (a span's drives); no header of its own.
struct KV8_CFG_ARRAY {
    uint8_t reserved[8];
    uint16_t arrayRef;               // index, then sequence number
    uint16_t seqNum;
    uint8_t reserved2;
    uint8_t state;                   // 3 in a request
    uint16_t blockSize;              // drive block size in bytes
    uint64_t sizeInBlocks;           // blocks used on each drive
    uint8_t reserved3[8];
};

// One drive of an array.
struct KV8_CFG_PD_MAP {
    uint16_t arrayRef;
    uint16_t arraySeqNum;
    uint16_t deviceId;               // 0xFFFF: missing drive
    uint16_t seqNum;                 // in a foreign configuration 0 marks the drive
    uint16_t enclosureId;
    uint16_t slot;
    uint16_t fwState;                // drive state; foreign map index in a foreign configuration
    uint8_t reserved[2];
};

// Entry of the LD list.
struct KV8_CFG_LD {
    VT8_API_HEADER_SINGLE header;
    uint16_t targetId;               // 0xFFFF: empty entry
    uint16_t seqNum;
    uint8_t reserved[2];
    uint16_t blockSize;              // logical block size in bytes
    uint64_t sizeInBlocks;
};

// LD properties (current values, populated and modifiable masks alike).
struct KV8_CFG_LD_PROP {
    VT8_API_HEADER_SINGLE header;
    uint16_t targetId;
    uint16_t seqNum;
    char name[16];                   // zero-terminated
    uint8_t cachePolicy;             // bit 0 write back, bit 1 always, bit 2 read ahead
    uint8_t diskCachePolicy;
    uint8_t powerSavePolicy;
    uint8_t noAutoBgi;
    uint8_t reserved[4];
    uint16_t flags;                  // bit 0 unmap, bit 1 write-same unmap, 3-6 bypass size, 7-10 bypass mode
    uint8_t reserved2[2];
};

// LD parameters.
struct KV8_CFG_LD_PARAM {
    VT8_API_HEADER_SINGLE header;
    uint16_t targetId;
    uint16_t seqNum;
    uint8_t prl;                     // 0, 1, 5, 6, 17
    uint8_t rlq;
    uint8_t srl;
    uint8_t stripSize;               // log2 of the strip in 512-byte blocks
    uint64_t startBlock;             // on each drive
    uint64_t numBlocks;              // on each drive
    uint16_t numDrivesPerSpan;
    uint8_t spanDepth;
    uint8_t state;                   // 0 offline, 1 partially degraded, 2 degraded, 3 optimal
    uint8_t secured;
    uint8_t byte37;
    uint8_t reserved;
    uint8_t currentCachePolicy;
    uint8_t currentPowerSavePolicy;
    uint8_t accessPolicy;            // 0 read-write, 1 read-only, 2 blocked
    uint16_t accessStatus;
    uint8_t flags;                   // 0-1 init state, 2 consistent, 3 reconstruction, 4 cache preserved, 5 bad blocks
    uint8_t reserved2[3];
    uint8_t currentFlags;
    uint8_t currentFlags2;
    uint8_t reserved3[2];
    uint8_t luNsCount;
    uint8_t mappedFunctionId;
    uint8_t reserved4[10];
};

// One span of an LD: the array it lies on.
struct KV8_CFG_SPAN {
    uint16_t arrayRef;
    uint16_t arraySeqNum;
    uint16_t targetId;               // 0xFFFF: no LD
    uint8_t reserved[2];
};

// A hot spare (the record of 0x04040000 and an element of the spare list).
struct KV8_CFG_SPARE {
    VT8_API_HEADER_SINGLE header;
    uint16_t deviceId;
    uint16_t seqNum;
    uint8_t flags;                   // bit 0 dedicated, bit 1 enclosure affinity
    uint8_t reserved[3];
};

constexpr uint8_t KV8_SPARE_DEDICATED = 0x01;
constexpr uint8_t KV8_SPARE_ENCL_AFFINITY = 0x02;

// An array a dedicated spare serves.
struct KV8_CFG_SPARE_MAP {
    uint16_t deviceId;
    uint16_t seqNum;
    uint16_t arrayRef;
    uint16_t arraySeqNum;
};

// A created LD (elements of the creation result).
struct KV8_CFG_LD_REF {
    uint16_t targetId;
    uint16_t seqNum;
};

// Span layout proposed for a new spanned LD (0x04060000).
struct KV8_LD_SPAN_LAYOUT {
    VT8_API_HEADER_SINGLE header;
    uint16_t spanCount;
    uint8_t reserved[6];
};

// Operations an LD allows now (0x030B0100).
struct KV8_LD_ALLOWED_OPS {
    VT8_API_HEADER_SINGLE header;
    uint8_t reserved[5];
    uint8_t ops13;                   // bit 1: may be deleted
    uint8_t ops14;                   // bit 0: capacity expansion may start
    uint8_t reserved2;
};

// An operation running on an LD (progress array element).
struct KV8_LD_PROGRESS {
    uint8_t reserved[8];
    uint32_t ldRef;
    uint8_t operation;               // 1 CC, 2 BGI, 3 init, 4 OCE, 5 erase
    uint8_t reserved2[3];
    uint64_t status;                 // bits 0-1 valid, 2 suspended, 16-31 progress, 32-63 elapsed seconds
};

// An LD secure erase type (information array element).
struct KV8_LD_ERASE_INFO {
    uint8_t reserved[8];
    uint32_t ldRef;
    uint8_t eraseType;
    uint8_t patternASupported;
    uint8_t patternBSupported;
    uint8_t reserved2;
};

// Capacity expansion parameters (0x03070100).
struct KV8_LD_OCE_PARAMS {
    VT8_API_HEADER_SINGLE header;
    uint32_t ldRef;
    uint8_t option;                  // 0 into free space, 1 add drives
    uint8_t percentage;
    uint8_t reserved[2];
};

// LD secure erase parameters (0x03100200).
struct KV8_LD_ERASE_PARAMS {
    VT8_API_HEADER_SINGLE header;
    uint16_t targetId;
    uint16_t seqNum;
    uint8_t eraseType;
    uint8_t patternA;
    uint8_t patternB;
    uint8_t reserved;
    uint8_t deleteAfterErase;
    uint8_t reserved2[7];
};

#pragma pack(pop)

static_assert(sizeof(KV8_CFG_ARRAY) == 32, "cfg array");
static_assert(offsetof(KV8_CFG_ARRAY, arrayRef) == 8, "cfg array");
static_assert(offsetof(KV8_CFG_ARRAY, state) == 13, "cfg array");
static_assert(offsetof(KV8_CFG_ARRAY, sizeInBlocks) == 16, "cfg array");
static_assert(sizeof(KV8_CFG_PD_MAP) == 16, "cfg pd map");
static_assert(offsetof(KV8_CFG_PD_MAP, deviceId) == 4, "cfg pd map");
static_assert(offsetof(KV8_CFG_PD_MAP, fwState) == 12, "cfg pd map");
static_assert(sizeof(KV8_CFG_LD) == 24, "cfg ld");
static_assert(offsetof(KV8_CFG_LD, blockSize) == 14, "cfg ld");
static_assert(offsetof(KV8_CFG_LD, sizeInBlocks) == 16, "cfg ld");
static_assert(sizeof(KV8_CFG_LD_PROP) == 40, "cfg ld prop");
static_assert(offsetof(KV8_CFG_LD_PROP, name) == 12, "cfg ld prop");
static_assert(offsetof(KV8_CFG_LD_PROP, cachePolicy) == 28, "cfg ld prop");
static_assert(offsetof(KV8_CFG_LD_PROP, flags) == 36, "cfg ld prop");
static_assert(sizeof(KV8_CFG_LD_PARAM) == 64, "cfg ld param");
static_assert(offsetof(KV8_CFG_LD_PARAM, prl) == 12, "cfg ld param");
static_assert(offsetof(KV8_CFG_LD_PARAM, startBlock) == 16, "cfg ld param");
static_assert(offsetof(KV8_CFG_LD_PARAM, numBlocks) == 24, "cfg ld param");
static_assert(offsetof(KV8_CFG_LD_PARAM, numDrivesPerSpan) == 32, "cfg ld param");
static_assert(offsetof(KV8_CFG_LD_PARAM, state) == 35, "cfg ld param");
static_assert(offsetof(KV8_CFG_LD_PARAM, currentCachePolicy) == 39, "cfg ld param");
static_assert(offsetof(KV8_CFG_LD_PARAM, accessPolicy) == 41, "cfg ld param");
static_assert(offsetof(KV8_CFG_LD_PARAM, flags) == 44, "cfg ld param");
static_assert(offsetof(KV8_CFG_LD_PARAM, currentFlags) == 48, "cfg ld param");
static_assert(offsetof(KV8_CFG_LD_PARAM, luNsCount) == 52, "cfg ld param");
static_assert(sizeof(KV8_CFG_SPAN) == 8, "cfg span");
static_assert(offsetof(KV8_CFG_SPAN, targetId) == 4, "cfg span");
static_assert(sizeof(KV8_CFG_SPARE) == 16, "cfg spare");
static_assert(offsetof(KV8_CFG_SPARE, flags) == 12, "cfg spare");
static_assert(sizeof(KV8_CFG_SPARE_MAP) == 8, "cfg spare map");
static_assert(offsetof(KV8_CFG_SPARE_MAP, arrayRef) == 4, "cfg spare map");
static_assert(sizeof(KV8_CFG_LD_REF) == 4, "cfg ld ref");
static_assert(sizeof(KV8_LD_SPAN_LAYOUT) == 16, "span layout");
static_assert(offsetof(KV8_LD_SPAN_LAYOUT, spanCount) == 8, "span layout");
static_assert(sizeof(KV8_LD_ALLOWED_OPS) == 16, "ld allowed ops");
static_assert(offsetof(KV8_LD_ALLOWED_OPS, ops13) == 13, "ld allowed ops");
static_assert(sizeof(KV8_LD_PROGRESS) == 24, "ld progress");
static_assert(offsetof(KV8_LD_PROGRESS, operation) == 12, "ld progress");
static_assert(offsetof(KV8_LD_PROGRESS, status) == 16, "ld progress");
static_assert(sizeof(KV8_LD_ERASE_INFO) == 16, "ld erase info");
static_assert(offsetof(KV8_LD_ERASE_INFO, eraseType) == 12, "ld erase info");
static_assert(sizeof(KV8_LD_OCE_PARAMS) == 16, "oce params");
static_assert(offsetof(KV8_LD_OCE_PARAMS, option) == 12, "oce params");
static_assert(sizeof(KV8_LD_ERASE_PARAMS) == 24, "ld erase params");
static_assert(offsetof(KV8_LD_ERASE_PARAMS, eraseType) == 12, "ld erase params");
static_assert(offsetof(KV8_LD_ERASE_PARAMS, deleteAfterErase) == 16, "ld erase params");

// ---------------------------------------------------------------------------
// Snapdumps, energy pack, PHYs and lanes, platform security, drive
// performance monitoring: the records the firmware fills for them.
// ---------------------------------------------------------------------------
#pragma pack(push, 1)

// Snapdump properties (current values, populated and modifiable masks).
struct KV8_SNAPDUMP_PROPERTIES {
    VT8_API_HEADER_SINGLE header;
    uint8_t reserved[5];
    uint8_t saveCountAcrossPowerCycle;
    uint8_t capabilities;            // KV8_SNAPDUMP_CAP_* (current record only)
    uint8_t reserved2;
};
constexpr uint8_t KV8_SNAPDUMP_CAP_FW_TRIGGERED = 0x01;
constexpr uint8_t KV8_SNAPDUMP_CAP_ONDEMAND = 0x02;
constexpr uint8_t KV8_SNAPDUMP_CAP_CLEAR_ALL = 0x04;
constexpr uint8_t KV8_SNAPDUMP_CAP_ENHANCED_DEBUG = 0x08;
constexpr uint8_t KV8_SNAPDUMP_CAP_FUNC_SPECIFIC = 0x10;
constexpr uint8_t KV8_SNAPDUMP_CAP_EXT_TTY = 0x20;

// One stored snapdump: an element of the list and the on-demand reply.
struct KV8_SNAPDUMP_INFO {
    VT8_API_HEADER_SINGLE header;
    uint64_t timeStampMs;            // since 1970, or since boot when small
    uint32_t sizeInBytes;
    uint8_t snapdumpId;
    uint8_t triggerType;             // 0 unknown, 1 firmware, 2 on demand, 3 host diagnostics
    uint8_t reserved[2];
};

// Energy pack status (no mask).
struct KV8_EPACK_STATUS {
    VT8_API_HEADER_SINGLE header;
    uint8_t packType;                // 1 supercap, 2 battery
    uint8_t packSubType;
    uint8_t reserved[2];
    uint8_t learnCapabilities;       // bit 0 manual, bit 1 scheduled
    uint8_t reserved2[3];
    uint16_t voltage;                // mV; 255 not available
    uint16_t temperature;            // signed degrees C; 255 not available
    uint32_t statusConditions;       // bit n: condition text 0x1030 + n
    uint32_t errorMask;
    uint32_t warningMask;
};
constexpr uint32_t KV8_EPACK_LEARN_CYCLE_ACTIVE = 1u << 7;

// Energy pack detailed status (values and populated mask).
struct KV8_EPACK_DETAILED_STATUS {
    VT8_API_HEADER_SINGLE header;
    uint8_t packType;
    uint8_t packSubType;
    uint8_t reserved[2];
    uint16_t chargerStatus;          // low byte: 0 off, 1 complete, 2 charging
    uint8_t chargePercent;
    uint8_t reserved2;
    uint16_t remainingCapacity;      // mAh
    uint16_t fullCapacity;           // mAh
    uint8_t reserved3[4];
    uint16_t timeToFullMinutes;
    uint16_t chargeCycleCount;
    uint16_t marginOfErrorPercent;
    uint16_t remainingCapacityAlarm; // mAh
    uint16_t remainingTimeAlarm;     // minutes
    int16_t currentMa;
    uint8_t reserved4[4];
};

// Energy pack learn-cycle properties (current, populated, modifiable).
struct KV8_EPACK_PROPERTIES {
    VT8_API_HEADER_SINGLE header;
    uint8_t reserved[2];
    uint8_t bbuMode;
    uint8_t autoLearnMode;           // 0 auto, 1 disabled, 2 warning
    uint8_t learnDelayHours;
    uint8_t reserved2[9];
    uint16_t executionFrequency;     // seconds
    uint64_t nextLearnTimeMs;
    uint64_t lastLearnTimeMs;
};

// Energy pack vital product data: one layout per pack type.
struct KV8_EPACK_VPD_SUPERCAP {
    VT8_API_HEADER_SINGLE header;
    uint8_t reserved[2];
    char pcbVersion[2];
    char packVersion[2];
    uint8_t serialNumberBE[2];       // big-endian
    uint16_t manufactureDate;        // day bits 0-4, month 5-8, year code 9-15
    uint16_t designCapacity;         // mF
    char manufacturer[11];
    uint8_t reserved2;
    char capAssembler[2];
    char chemistry[5];
    char pcbAssembly[11];
    char packAssembly[11];
    uint8_t reserved3;
    int16_t criticalTemperature;
    int16_t maxTemperature;
    uint16_t designVoltage;          // mV
    char deviceName[8];
    char moduleVersion[8];
    uint8_t reserved4[4];
};
struct KV8_EPACK_VPD_BATTERY {
    VT8_API_HEADER_SINGLE header;
    uint8_t reserved[2];
    uint16_t manufactureDate;
    uint16_t designCapacity;
    uint16_t designVoltage;
    uint16_t specInfo;
    uint16_t serialNumber;
    uint16_t packStatConfiguration;
    char manufacturer[10];
    char deviceName[8];
    char chemistry[5];
    uint8_t manufacturingDataLength;
    uint8_t manufacturingData[7];
    uint8_t transparentLearns;
    char moduleVersion[8];
    uint8_t appData;
    uint8_t reserved2[25];
};
union KV8_EPACK_VPD {
    KV8_EPACK_VPD_SUPERCAP supercap;
    KV8_EPACK_VPD_BATTERY battery;
};

// Element of the SAS PHY connection list.
struct KV8_SAS_PHY_CONNECTION {
    uint8_t phy;
    uint8_t negotiatedLinkSpeed;     // codes: 1 6G, 2 12G, 4 22.5G
    uint8_t minLinkSpeed;
    uint8_t maxLinkSpeed;
    uint8_t receptacleIndex;
    uint8_t reserved;
    uint8_t flags;                   // bit 0 disabled, bit 1 port number valid
    uint8_t reserved2;
    uint64_t attachedSasAddress;
    uint8_t attachedDeviceInfo;      // bits 0-3 type; 4 SATA; 5 SMP, 6 STP, 7 SSP initiator
    uint8_t attachedTargets;         // bit 0 SMP, 1 STP, 2 SSP target
    uint8_t reserved3[6];
    uint16_t supportedLinkSpeeds;    // one bit per speed code
    uint8_t portNumber;
    uint8_t reserved4[5];
};
constexpr uint8_t KV8_PHY_FLAG_DISABLED = 0x01;
constexpr uint8_t KV8_PHY_FLAG_PORT_VALID = 0x02;

// Element of the PCIe lane connection list.
struct KV8_PCIE_LANE_CONNECTION {
    uint8_t phy;
    uint8_t negotiatedLaneSpeed;     // codes: 1 2.5GT, 2 5GT, 4 8GT, 8 16GT, 16 32GT
    uint8_t reserved;
    uint8_t maxLaneSpeed;
    uint8_t receptacleIndex;
    uint8_t reserved2;
    uint8_t flags;                   // bit 0 disabled, bits 1-3 clock mode
    uint8_t reserved3;
    uint64_t attachedWwid;
    uint8_t attachedDeviceType;      // bits 0-3
    uint8_t reserved4[7];
    uint16_t supportedLaneSpeeds;
    uint8_t linkNumber;
    uint8_t reserved5[5];
};

// Element of a SAS PHY or PCIe link speed request.
struct KV8_LINK_SPEED_CONTROL {
    uint8_t number;                  // SAS: PHY; PCIe: link
    uint8_t speed[2];                // SAS: minimum, maximum; PCIe: [0] the lane speed
    uint8_t reserved[5];
};

// Platform security summary.
struct KV8_PSEC_SUMMARY {
    VT8_API_HEADER_SINGLE header;
    uint8_t reserved[4];
    uint8_t operations;              // KV8_PSEC_OP_*: slot operations the firmware offers
    uint8_t reserved1;
    uint8_t slotGroupCount;
    uint8_t slotCount;
    uint32_t maxDataSize;            // largest chain or CSR in bytes
    uint8_t protocol;                // 1 Cerberus, 2 SPDM
    uint8_t authSessionsRequired;
    uint8_t provisioningMode;        // bits 0-1
    uint8_t reserved2;
};
constexpr uint8_t KV8_PSEC_OP_EXPORT = 0x01;      // certificate signing request export
constexpr uint8_t KV8_PSEC_OP_IMPORT = 0x02;      // certificate chain import
constexpr uint8_t KV8_PSEC_OP_READ = 0x04;        // certificate chain read
constexpr uint8_t KV8_PSEC_OP_INVALIDATE = 0x08;  // slot invalidation
// Elements of the four platform security lists.
struct KV8_PSEC_SLOT_STATUS {
    uint8_t flags;                   // bit 0 in use, bit 1 write once
    uint8_t reserved[3];
    uint8_t slotGroup;
    uint8_t slot;
    uint8_t reserved2[2];
};
struct KV8_PSEC_VERSION {
    uint8_t digits[2];               // [0] low nibble 1st, high nibble 2nd; [1] low nibble 3rd
    uint8_t reserved[6];
};
struct KV8_PSEC_CERT_ALGO {
    uint8_t slotGroup;
    uint8_t reserved[3];
    uint32_t baseAsymAlgo;
    uint32_t baseHashAlgo;
    uint8_t reserved2[4];
};
struct KV8_PSEC_MEAS_ALGO {
    uint8_t measurementSpec;         // 1 DMTF
    uint8_t reserved[3];
    uint32_t measurementHashAlgo;
};
constexpr uint8_t KV8_PSEC_SLOT_IN_USE = 0x01;
constexpr uint8_t KV8_PSEC_SLOT_WRITE_ONCE = 0x02;

// Drive performance monitoring records.
struct KV8_DPM_STATUS {
    VT8_API_HEADER_SINGLE header;
    uint8_t state;                   // 0 ready, 1 active, 2 stopped
    uint8_t reserved[7];
};
struct KV8_DPM_HISTOGRAM_BIN {
    uint8_t reserved[8];
    uint8_t unit;                    // 1 ns, 2 us, 3 ms, 4 s
    uint8_t reserved2[3];
    uint32_t value;
};
struct KV8_DPM_DATA {
    uint8_t reserved[16];
    uint64_t startTimeMs;
    uint64_t tStart;
    uint64_t tEnd;
};
struct KV8_GENERIC_DATA {
    uint8_t reserved[8];
    uint8_t data[16];                // CDB or ATA task file
};
struct KV8_DPM_RUNNING_AVERAGE {
    VT8_API_HEADER_SINGLE header;
    uint32_t iops;
    uint32_t xferRateKBs;
    uint32_t totalResponseUs;
    uint32_t queueDepth;
    uint8_t reserved[16];
    uint32_t readResponseUs;
    uint32_t writeResponseUs;
};
struct KV8_DPM_TOTAL {
    VT8_API_HEADER_SINGLE header;
    uint64_t sectorsRead;
    uint64_t sectorsWritten;
    uint64_t sectorsWrittenFua;
    uint64_t readCommands;
    uint64_t writeCommands;
    uint64_t writeCommandsFua;
    uint64_t flushCommands;
};

#pragma pack(pop)

static_assert(sizeof(KV8_SNAPDUMP_PROPERTIES) == KV8_SNAPDUMP_PROP_SIZE, "snapdump properties");
static_assert(offsetof(KV8_SNAPDUMP_PROPERTIES, saveCountAcrossPowerCycle) == 13, "snapdump properties");
static_assert(offsetof(KV8_SNAPDUMP_PROPERTIES, capabilities) == 14, "snapdump properties");
static_assert(sizeof(KV8_SNAPDUMP_INFO) == KV8_SNAPDUMP_ONDEMAND_REPLY_SIZE, "snapdump info");
static_assert(offsetof(KV8_SNAPDUMP_INFO, sizeInBytes) == 16, "snapdump info");
static_assert(offsetof(KV8_SNAPDUMP_INFO, triggerType) == 21, "snapdump info");
static_assert(sizeof(KV8_EPACK_STATUS) == KV8_EPACK_STATUS_SIZE, "epack status");
static_assert(offsetof(KV8_EPACK_STATUS, learnCapabilities) == 12, "epack status");
static_assert(offsetof(KV8_EPACK_STATUS, voltage) == 16, "epack status");
static_assert(offsetof(KV8_EPACK_STATUS, warningMask) == 28, "epack status");
static_assert(sizeof(KV8_EPACK_DETAILED_STATUS) == KV8_EPACK_DETAILED_STATUS_SIZE, "epack detailed");
static_assert(offsetof(KV8_EPACK_DETAILED_STATUS, chargerStatus) == 12, "epack detailed");
static_assert(offsetof(KV8_EPACK_DETAILED_STATUS, remainingCapacity) == 16, "epack detailed");
static_assert(offsetof(KV8_EPACK_DETAILED_STATUS, timeToFullMinutes) == 24, "epack detailed");
static_assert(offsetof(KV8_EPACK_DETAILED_STATUS, currentMa) == 34, "epack detailed");
static_assert(sizeof(KV8_EPACK_PROPERTIES) == KV8_EPACK_PROPERTIES_SIZE, "epack properties");
static_assert(offsetof(KV8_EPACK_PROPERTIES, bbuMode) == 10, "epack properties");
static_assert(offsetof(KV8_EPACK_PROPERTIES, executionFrequency) == 22, "epack properties");
static_assert(offsetof(KV8_EPACK_PROPERTIES, lastLearnTimeMs) == 32, "epack properties");
static_assert(sizeof(KV8_EPACK_VPD_SUPERCAP) == KV8_EPACK_VPD_SIZE, "supercap vpd");
static_assert(offsetof(KV8_EPACK_VPD_SUPERCAP, serialNumberBE) == 14, "supercap vpd");
static_assert(offsetof(KV8_EPACK_VPD_SUPERCAP, manufacturer) == 20, "supercap vpd");
static_assert(offsetof(KV8_EPACK_VPD_SUPERCAP, capAssembler) == 32, "supercap vpd");
static_assert(offsetof(KV8_EPACK_VPD_SUPERCAP, packAssembly) == 50, "supercap vpd");
static_assert(offsetof(KV8_EPACK_VPD_SUPERCAP, criticalTemperature) == 62, "supercap vpd");
static_assert(offsetof(KV8_EPACK_VPD_SUPERCAP, moduleVersion) == 76, "supercap vpd");
static_assert(sizeof(KV8_EPACK_VPD_BATTERY) == KV8_EPACK_VPD_SIZE, "battery vpd");
static_assert(offsetof(KV8_EPACK_VPD_BATTERY, manufacturer) == 22, "battery vpd");
static_assert(offsetof(KV8_EPACK_VPD_BATTERY, manufacturingDataLength) == 45, "battery vpd");
static_assert(offsetof(KV8_EPACK_VPD_BATTERY, transparentLearns) == 53, "battery vpd");
static_assert(offsetof(KV8_EPACK_VPD_BATTERY, appData) == 62, "battery vpd");
static_assert(sizeof(KV8_EPACK_VPD) == KV8_EPACK_VPD_SIZE, "epack vpd");
static_assert(sizeof(KV8_SAS_PHY_CONNECTION) == 32, "sas phy");
static_assert(offsetof(KV8_SAS_PHY_CONNECTION, flags) == 6, "sas phy");
static_assert(offsetof(KV8_SAS_PHY_CONNECTION, attachedSasAddress) == 8, "sas phy");
static_assert(offsetof(KV8_SAS_PHY_CONNECTION, attachedDeviceInfo) == 16, "sas phy");
static_assert(offsetof(KV8_SAS_PHY_CONNECTION, supportedLinkSpeeds) == 24, "sas phy");
static_assert(offsetof(KV8_SAS_PHY_CONNECTION, portNumber) == 26, "sas phy");
static_assert(sizeof(KV8_PCIE_LANE_CONNECTION) == 32, "pcie lane");
static_assert(offsetof(KV8_PCIE_LANE_CONNECTION, maxLaneSpeed) == 3, "pcie lane");
static_assert(offsetof(KV8_PCIE_LANE_CONNECTION, attachedDeviceType) == 16, "pcie lane");
static_assert(offsetof(KV8_PCIE_LANE_CONNECTION, linkNumber) == 26, "pcie lane");
static_assert(sizeof(KV8_LINK_SPEED_CONTROL) == KV8_SPEED_CONTROL_ELEMENT_SIZE, "speed control");
static_assert(sizeof(KV8_PSEC_SUMMARY) == KV8_PSEC_SUMMARY_SIZE, "psec summary");
static_assert(offsetof(KV8_PSEC_SUMMARY, operations) == 12, "psec summary");
static_assert(offsetof(KV8_PSEC_SUMMARY, slotGroupCount) == 14, "psec summary");
static_assert(offsetof(KV8_PSEC_SUMMARY, maxDataSize) == 16, "psec summary");
static_assert(offsetof(KV8_PSEC_SUMMARY, provisioningMode) == 22, "psec summary");
static_assert(sizeof(KV8_PSEC_SLOT_STATUS) == 8, "psec slot");
static_assert(offsetof(KV8_PSEC_SLOT_STATUS, slot) == 5, "psec slot");
static_assert(sizeof(KV8_PSEC_VERSION) == 8, "psec version");
static_assert(sizeof(KV8_PSEC_CERT_ALGO) == 16, "psec cert algo");
static_assert(offsetof(KV8_PSEC_CERT_ALGO, baseHashAlgo) == 8, "psec cert algo");
static_assert(sizeof(KV8_PSEC_MEAS_ALGO) == 8, "psec meas algo");
static_assert(sizeof(KV8_DPM_STATUS) == KV8_DPM_STATUS_SIZE, "dpm status");
static_assert(sizeof(KV8_DPM_HISTOGRAM_BIN) == 16, "dpm bin");
static_assert(offsetof(KV8_DPM_HISTOGRAM_BIN, value) == 12, "dpm bin");
static_assert(sizeof(KV8_DPM_DATA) == 40, "dpm data");
static_assert(offsetof(KV8_DPM_DATA, tEnd) == 32, "dpm data");
static_assert(sizeof(KV8_GENERIC_DATA) == 24, "generic data");
static_assert(sizeof(KV8_DPM_RUNNING_AVERAGE) == KV8_DPM_RUNNING_AVERAGE_SIZE, "dpm average");
static_assert(offsetof(KV8_DPM_RUNNING_AVERAGE, queueDepth) == 20, "dpm average");
static_assert(offsetof(KV8_DPM_RUNNING_AVERAGE, readResponseUs) == 40, "dpm average");
static_assert(sizeof(KV8_DPM_TOTAL) == KV8_DPM_TOTAL_SIZE, "dpm total");
static_assert(offsetof(KV8_DPM_TOTAL, flushCommands) == 56, "dpm total");

// ---------------------------------------------------------------------------
// Controller settings, schedules, diagnostics, auto-configuration and
// controller-function records the firmware answers with (the facade passes
// them through; the data managers and the emulated firmware read and fill
// them). Offsets not named are reserved.
// ---------------------------------------------------------------------------
#pragma pack(push, 1)

// Patrol-read or consistency-check status.
struct KV8_PR_CC_STATUS {
    VT8_API_HEADER_SINGLE header;
    uint8_t reserved[4];
    uint32_t iterations;             // completed patrol-read passes
    uint16_t drivesDone;             // drives done in the current pass
    uint8_t state;                   // 0 stopped, 1 ready, 2 active, 3 suspended, 255 aborted
    uint8_t reserved2[5];
};

// Element of the personality list.
struct KV8_PERSONALITY_INFO {
    VT8_API_HEADER_SINGLE header;
    uint8_t flags;                   // bit 0 mutable, 1 mutable with force, 2 current, 3 requested
    uint8_t reserved[3];
    uint8_t personalityId;           // 2 RAID
    char personalityName[32];
    uint8_t reserved2[3];
};

// NV cache (flash) information; the flash erase answers with the same.
struct KV8_NVCACHE_INFO {
    VT8_API_HEADER_SINGLE header;
    uint8_t reserved[8];
    uint64_t flashCapacity;          // in units of 2^(capacityUnits - 1) MiB
    uint64_t badBlockCapacity;
    uint8_t capacityUnits;           // 0: MiB
    uint8_t badBlocksPercent;
    uint8_t reserved2[6];
};

// Host information.
struct KV8_HOST_INFO {
    VT8_API_HEADER_SINGLE header;
    uint8_t reserved[4];
    uint16_t pciSlot;                // 0xFFFF none, 0 embedded
    uint8_t ekmStatus;               // external key management: bits 1 and 5 boot agent available
    uint8_t reserved2[33];
    uint16_t slotGroup;
    uint8_t slotForm;                // non-zero: the slot shows as "group:slot"
    uint8_t reserved3[5];
};

// Diagnostic test result and name (elements of the two diagnostic arrays).
struct KV8_DIAG_INFO {
    uint16_t diagType;               // 1 DMA, 2 XOR, 3 disk, 4 memory, 5 NVRAM, 6 link
    uint8_t diagStatus;              // 0 success, 1 failure, 2 timed out, 3 unsupported, 4 no resource
    uint8_t reserved;
    uint32_t diagPassCount;
    uint64_t startTimeMs;            // since 1970, or since boot when small
    uint64_t completionTimeMs;
};
struct KV8_DIAG_NAME {
    uint8_t reserved[8];
    char diagTestName[32];
};

// Element of the supported auto-configuration option arrays.
struct KV8_AUTO_CFG_OPTION {
    uint8_t flags;                   // bit 0: an option of the secondary behaviour
    uint8_t reserved[3];
    uint32_t option;
};

// Function-to-virtual-drive and function-to-drive map entries, and the
// virtual-drive reference of the allowed-map array (the drive one is
// KV8_PD_AU_REF).
struct KV8_CTRL_FUNC_LD_MAP {
    uint8_t functionId;
    uint8_t reserved[3];
    uint8_t flags;                   // bit 1: not shown
    uint8_t reserved2[3];
    uint16_t targetId;
    uint8_t reserved3[6];
};
struct KV8_CTRL_FUNC_PD_MAP {
    uint8_t functionId;
    uint8_t reserved[3];
    uint8_t flags;                   // bit 1: not shown
    uint8_t reserved2[3];
    uint16_t persistentId;           // 0xFFFF none
    uint8_t reserved3[14];
};
struct KV8_LD_AU_REF {
    uint16_t targetId;               // 0xFFFF none
    uint16_t seqNum;
};

// One controller-function profile (profiles are chained by their size).
struct KV8_CTRL_FUNC_PROFILE {
    VT8_API_HEADER_SINGLE header;    // availableSizeInBytes: this profile's size
    uint8_t flags;                   // bit 0 selectable, 1 with force, 2 current, 3 requested
    uint8_t reserved[3];
    uint8_t profileId;
    uint8_t dmhi;
    uint8_t functionType;            // first group: 1 MPI, 2 NVMe
    uint8_t minFunctions;
    uint8_t maxFunctions;
    uint8_t reserved2;
    uint16_t maxQueues;
    uint8_t reserved3[2];
    uint8_t startFunctionId;
    uint8_t reserved4[15];
    uint8_t functionType2;           // second group; 0: the profile has none
    uint8_t minFunctions2;
    uint8_t maxFunctions2;
    uint8_t reserved5;
    uint16_t maxQueues2;
    uint8_t reserved6[2];
    uint8_t startFunctionId2;
    uint8_t reserved7[17];
};

#pragma pack(pop)

static_assert(sizeof(KV8_PR_CC_STATUS) == KV8_PR_CC_STATUS_SIZE, "pr/cc status");
static_assert(offsetof(KV8_PR_CC_STATUS, iterations) == 12, "pr/cc status");
static_assert(offsetof(KV8_PR_CC_STATUS, state) == 18, "pr/cc status");
static_assert(sizeof(KV8_PERSONALITY_INFO) == 48, "personality");
static_assert(offsetof(KV8_PERSONALITY_INFO, personalityId) == 12, "personality");
static_assert(offsetof(KV8_PERSONALITY_INFO, personalityName) == 13, "personality");
static_assert(sizeof(KV8_NVCACHE_INFO) == KV8_NVCACHE_INFO_SIZE, "nv cache");
static_assert(offsetof(KV8_NVCACHE_INFO, flashCapacity) == 16, "nv cache");
static_assert(offsetof(KV8_NVCACHE_INFO, capacityUnits) == 32, "nv cache");
static_assert(sizeof(KV8_HOST_INFO) == KV8_HOST_INFO_SIZE, "host info");
static_assert(offsetof(KV8_HOST_INFO, pciSlot) == 12, "host info");
static_assert(offsetof(KV8_HOST_INFO, ekmStatus) == 14, "host info");
static_assert(offsetof(KV8_HOST_INFO, slotGroup) == 48, "host info");
static_assert(offsetof(KV8_HOST_INFO, slotForm) == 50, "host info");
static_assert(sizeof(KV8_DIAG_INFO) == 24, "diag info");
static_assert(offsetof(KV8_DIAG_INFO, completionTimeMs) == 16, "diag info");
static_assert(offsetof(KV8_DIAG_INFO, diagPassCount) == 4, "diag info");
static_assert(sizeof(KV8_DIAG_NAME) == 40, "diag name");
static_assert(offsetof(KV8_DIAG_NAME, diagTestName) == 8, "diag name");
static_assert(sizeof(KV8_AUTO_CFG_OPTION) == 8, "auto cfg option");
static_assert(offsetof(KV8_AUTO_CFG_OPTION, option) == 4, "auto cfg option");
static_assert(sizeof(KV8_CTRL_FUNC_LD_MAP) == 16, "ld map");
static_assert(offsetof(KV8_CTRL_FUNC_LD_MAP, targetId) == 8, "ld map");
static_assert(sizeof(KV8_CTRL_FUNC_PD_MAP) == 24, "pd map");
static_assert(offsetof(KV8_CTRL_FUNC_PD_MAP, persistentId) == 8, "pd map");
static_assert(sizeof(KV8_LD_AU_REF) == 4, "ld au ref");
static_assert(sizeof(KV8_CTRL_FUNC_PROFILE) == 64, "profile");
static_assert(offsetof(KV8_CTRL_FUNC_PROFILE, profileId) == 12, "profile");
static_assert(offsetof(KV8_CTRL_FUNC_PROFILE, maxQueues) == 18, "profile");
static_assert(offsetof(KV8_CTRL_FUNC_PROFILE, startFunctionId) == 22, "profile");
static_assert(offsetof(KV8_CTRL_FUNC_PROFILE, functionType2) == 38, "profile");
static_assert(offsetof(KV8_CTRL_FUNC_PROFILE, maxQueues2) == 42, "profile");
static_assert(offsetof(KV8_CTRL_FUNC_PROFILE, startFunctionId2) == 46, "profile");
