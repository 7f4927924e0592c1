// Opcodes of the firmware management commands the facade sends, the mailbox
// it hands them, the sizes of the records it passes or allocates, and the
// parameter records it fills for a request.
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
    // The three views alias the same 32 bytes: s[k] covers b[2k] and b[2k + 1], and w[k] covers
    // s[2k] and s[2k + 1]. In little-endian order, w[0] = 0x00010002 reads back as s[0] = 2 and
    // s[1] = 1. Filling one view leaves the rest of the mailbox as it was, so start from a zeroed
    // value when only a few bytes are set.
    uint8_t b[32];
    uint16_t s[16];
    uint32_t w[8];
};
// Eight 32-bit words give the 32 bytes. The union travels by value, so a change of size would
// change the calling convention of each method that takes it.
static_assert(sizeof(KV8_DCMD_MBOX) == 32, "mailbox");

// ---------------------------------------------------------------------------
// Opcodes (class in the top byte)
// ---------------------------------------------------------------------------
// Controller: patrol read, factory defaults, platform security, NV cache
constexpr uint32_t KV8_DCMD_PR_SUSPEND = 0x01030100;
// Below the class byte, the second byte groups related commands and the third tells them apart:
// suspend and resume are 01 and 02 of group 0x0103. Start and stop of the patrol read sit in group
// 0x0104 with its status and properties, so the pairs cannot be found by group alone.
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
// A zero third byte does not mean that a group holds a single command: the flash erase and the
// rekey below share group 0x0107 with this one. Compare the whole 32-bit value when dispatching.
constexpr uint32_t KV8_DCMD_NVCACHE_INFO_GET = 0x01070000;
// The reply has the layout of the NV cache information, so a caller needs a buffer of
// KV8_NVCACHE_INFO_SIZE bytes here too.
constexpr uint32_t KV8_DCMD_FLASH_ERASE = 0x01070100;
constexpr uint32_t KV8_DCMD_NVCACHE_REKEY = 0x01070200;
constexpr uint32_t KV8_DCMD_CC_STATUS_GET = 0x01080100;
constexpr uint32_t KV8_DCMD_CC_PROPERTIES_GET = 0x01080200;
constexpr uint32_t KV8_DCMD_CC_PROPERTIES_SET = 0x01080300;
// Controller: keys
constexpr uint32_t KV8_DCMD_LOCK_KEY_CREATE = 0x01090100;
// The one opcode in this list whose lowest byte is not zero. Code that masks off or ignores that
// byte would turn it into 0x01090300, which is not defined here.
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
// Shares group 0x0409 with the foreign-configuration commands that follow, although it works on
// arrays. Only the third byte (00 against 01 to 04) separates them.
constexpr uint32_t KV8_DCMD_ARRAY_RESIZE = 0x04090000;
constexpr uint32_t KV8_DCMD_FOREIGN_SCAN = 0x04090100;
constexpr uint32_t KV8_DCMD_FOREIGN_CFG_GET = 0x04090200;
constexpr uint32_t KV8_DCMD_FOREIGN_IMPORT = 0x04090300;
constexpr uint32_t KV8_DCMD_FOREIGN_CLEAR = 0x04090400;
// The scan's reasons in the firmware's extended status: foreign drives are
// present that it cannot read for their lock (the lists stand as filled),
// and no foreign configuration at all.
constexpr uint32_t KV8_FOREIGN_LOCKED_PRESENT = 4;
// Both reasons are plain numbers, not opcodes and not bit flags. Test them for equality: 5 & 4 is
// non-zero, so a mask test for the locked case would also match this one.
constexpr uint32_t KV8_FOREIGN_NONE = 5;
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
// The class byte jumps from 0x09 to 0x0B, so a table indexed by class must allow for the unused
// entry at 0x0A.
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
// An assertion in Kv8SettingsRecords.h ties this to sizeof(KV8_NVCACHE_INFO): an 8-byte header, 8
// reserved bytes, two 8-byte capacities, and 8 bytes of units, percentage and padding make 40.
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
// Has to equal sizeof(KV8_PD_ERASE_PARAMS). The assertion at the end checks the structure against
// a literal 24 and not against this name, so a change of layout must update both places. The same
// holds for the I/O status, patrol-read and consistency-check properties, key-slot, snapdump
// request, monitoring, auto-configuration and function property sizes.
constexpr uint32_t KV8_PD_ERASE_PARAMS_SIZE = 24;
constexpr uint32_t KV8_PD_RECONFIG_RECORD_SIZE = 32;
// Elements of the reconfiguration lists: one per namespace (its id, the
// formats it may take, its metadata type) and one per supported format.
constexpr uint32_t KV8_PD_RECONFIG_OPTION_SIZE = 8;
constexpr uint32_t KV8_PD_RECONFIG_FORMAT_SIZE = 24;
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
// One size serves both the patrol-read and the consistency-check properties, because both use the
// same structure.
constexpr uint32_t KV8_PR_CC_PROPERTIES_SIZE = 40;
constexpr uint32_t KV8_PR_CC_STATUS_SIZE = 24;
constexpr uint32_t KV8_KEK_HMAC_INFO_SIZE = 16;
// This is 200 * 1024 bytes, or 200 KiB, while no other size in this list exceeds 1024 bytes. Take
// that into account before placing such a buffer on the stack.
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
// A fixed allocation for a chain of profiles. KV8_CTRL_FUNC_PROFILE takes 64 bytes, so at most
// 1024 / 64 = 16 can fit, and fewer once anything precedes them. A walk along the chain must stop
// at the end of the buffer.
constexpr uint32_t KV8_CTRL_FUNC_PROFILE_LIST_SIZE = 1024;
// Stride of a drive reference. The virtual-drive counterpart, KV8_LD_AU_REF, takes only 4 bytes,
// so the two allowed-map arrays cannot be walked with the same step.
constexpr uint32_t KV8_PD_AU_REF_SIZE = 16;
constexpr uint32_t KV8_AUTO_CFG_INFO_SIZE = 24;

#pragma pack(push, 1)

// A key, key id or pass phrase as it travels to and from the controller.
struct KV8_KEY_STRING {
    uint16_t length;                 // bytes of text
    // 510 bytes plus the 2-byte length make a round 512. One byte must stay free for the
    // terminating zero, so the longest usable text is 509 bytes, which is KV8_KEY_TEXT_MAX. A text
    // of 510 bytes would fit the array but leave it unterminated.
    char text[510];                  // zero-terminated by the callers
};

// The longest text a key string holds (with its terminating zero).
constexpr uint16_t KV8_KEY_TEXT_MAX = sizeof(KV8_KEY_STRING::text) - 1;

// The controller's lock key (created, or the new key of a rekey).
struct KV8_CTRL_LOCK_KEY {
    VT8_API_HEADER_SINGLE header;    // type 1, 1568: set by the facade
    uint32_t ctrlRef;
    // Tells which of the three key strings below are meant. A request carrying a key id and a lock
    // key sets 0x01 | 0x02 = 0x03, and one that adds the secret key sets 0x07. Filling a string
    // without setting its bit does not mark it as valid.
    uint8_t validValues;             // bit 0 keyId, bit 1 lockKey, bit 2 secretKey
    uint8_t reserved[3];
    KV8_KEY_STRING keyId;
    uint8_t keyManagementMode;       // 1 key, 2 key and pass phrase, 3 external
    // Together with the mode byte this fills 8 bytes, which puts lockKey at 528 + 8 = 536.
    uint8_t reserved2[7];
    KV8_KEY_STRING lockKey;
    // Moves secretKey from 536 + 512 = 1048 to 1056. Reserved bytes count towards the offsets
    // pinned below, so they cannot be dropped or resized.
    uint8_t reserved3[8];
    KV8_KEY_STRING secretKey;
};

// Masks for validValues in KV8_CTRL_LOCK_KEY, to be combined with OR. KV8_PD_LOCK_KEY has no such
// field.
constexpr uint8_t KV8_LOCK_KEY_VALID_KEY_ID = 0x01;
constexpr uint8_t KV8_LOCK_KEY_VALID_LOCK_KEY = 0x02;
constexpr uint8_t KV8_LOCK_KEY_VALID_SECRET_KEY = 0x04;

// The key in force, sent with a rekey (no library header).
struct KV8_CTRL_EXISTING_KEY {
    uint8_t lockKeyBinding;          // the controller's current key type
    // Places the key string at offset 8, for a total of 8 + 512 = 520 bytes. With no library
    // header, the first byte is the binding itself, so code that stamps a header on a record must
    // not be applied to this one.
    uint8_t reserved[7];
    KV8_KEY_STRING existingKey;
};

// The key that unlocks locked drives.
struct KV8_PD_LOCK_KEY {
    // The key id follows the header directly, with no controller reference and no validity bits
    // between them. The mode is therefore at 520 and the lock key at 528, against 528 and 536 in
    // KV8_CTRL_LOCK_KEY, so one structure cannot stand in for the other.
    VT8_API_HEADER_SINGLE header;    // type 1, 1040: set by the facade
    KV8_KEY_STRING keyId;
    uint8_t keyManagementMode;
    uint8_t reserved[7];
    KV8_KEY_STRING lockKey;
};

// Key slots of the key-encryption and HMAC keys.
struct KV8_KEK_HMAC_INFO {
    // The reserved bytes come first, so the two counters are the last bytes of the 16-byte record,
    // at offsets 14 and 15. There is no library header to fill.
    uint8_t reserved[14];
    uint8_t totalSlots;
    uint8_t usedSlots;
};

// Variable-size bitmap without library header; bit k is bit k % 32 of w[k / 32].
struct KV8_BITMAP {
    // Bounds the bits that may be read. Bits of the last word beyond this count carry no meaning,
    // so check k against it before testing bit k.
    uint16_t numberOfValidBits;
    uint8_t reserved[2];
    // Declared with one element but sized by the bit count: n bits need (n + 31) / 32 words after
    // the 4-byte head. For 40 bits that is 2 words and 12 bytes in all, and bit 35 is bit 3 of
    // w[1]. sizeof(KV8_BITMAP) covers no more than 32 bits, so do not use it to allocate or copy a
    // larger map.
    uint32_t w[1];
};

// Array of 32-bit drive or virtual-drive references.
struct KV8_REF_ARRAY {
    VT8_API_HEADER_ARRAY arrayHeader;
    // The first of a variable number of references. An array of n takes 8 + 4 * n bytes, so three
    // references need 20, whereas sizeof(KV8_REF_ARRAY) is 12 and covers just one.
    uint32_t ref[1];
};

// Element of the per-drive I/O status array of a mirrored SCSI request.
struct KV8_PD_IO_STATUS {
    // Mask with 0xFFFF before comparing with a device id: a value of 0x00030011 names device
    // 0x0011.
    uint32_t ref;                    // low 16 bits: device id
    uint32_t iocLogInfo;
    uint16_t iocStatus;
    uint8_t reserved[2];
    // The SCSI status byte as the drive returned it, separate from the controller's own iocStatus.
    // The three bytes after it are the usual sense triple, which has a meaning when sense data
    // came back, as with a check condition (0x02).
    uint8_t scsiStatus;
    uint8_t senseKey;
    uint8_t asc;
    uint8_t ascq;
};

// Drive secure erase parameters (the facade writes the header only).
struct KV8_PD_ERASE_PARAMS {
    VT8_API_HEADER_SINGLE header;
    // Since the facade fills in just the header, the caller must set this reference and the erase
    // fields after it before the request goes out. Stale values here would choose the wrong drive
    // or erase type.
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
    // Sits at offset 14, directly before the 8-byte time, so that nextExec falls on offset 16
    // without padding.
    uint16_t maxConcurrent;          // drives (PR) or virtual drives (CC) at once
    // One field carries two time bases, told apart by size. 1700000000000 is above the limit and
    // counts from 1970, while 3600000 is below it and means one hour after boot. The limit itself
    // still counts as time since boot. Convert a boot-relative value before comparing it with a
    // wall-clock time.
    int64_t nextExec;                // ms: above 946079999999 since 1970, else since boot
    // A mask over the same bits that execFreqUnit uses: 0x06 accepts hours (2) and days (4). A
    // unit is acceptable when its bit is set here, so test with AND before sending a new schedule.
    uint8_t supportedUnits;          // unit bits the firmware accepts
    uint8_t execFreqUnit;            // 1 base, 2 hours, 4 days, 8 weeks
    // Has a meaning only together with its unit: 7 with unit 4 is seven days, the same interval as
    // 1 with unit 8. Change the two together.
    uint16_t execFreq;
    // Takes the place that supportedUnits has in the group above, so the exec, clear and max
    // groups each span four bytes with the unit in the second and the count in the last two. They
    // start at offsets 24, 28 and 32.
    uint8_t reserved4;
    uint8_t clearFreqUnit;
    uint16_t clearFreq;
    uint8_t reserved5;
    uint8_t maxFreqUnit;
    uint16_t maxFreq;
    uint8_t reserved6[4];
};
// Both names are aliases of one type, so the compiler does not catch a patrol-read record passed
// where a consistency-check record is expected. The caller has to keep them apart, since options
// and maxConcurrent are read differently for each.
typedef KV8_PR_CC_PROPERTIES KV8_PR_PROPERTIES;
typedef KV8_PR_CC_PROPERTIES KV8_CC_PROPERTIES;

// Snapdump data request (the facade writes the header type and size).
struct KV8_SNAPDUMP_DATA_REQUEST {
    VT8_API_HEADER_SINGLE header;
    // Offset and length select one part of the snapdump, and the caller sets them along with the
    // id. Reading 2500 bytes in pieces of 1000 takes offsets 0, 1000 and 2000, the last with a
    // length of 500.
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
    // Six 16-bit fields run from offset 16 to 28, and the four reserved bytes after them complete
    // the 32.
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
    // Holds an option number of the kind listed in KV8_AUTO_CFG_OPTION. Bit 0 of that element's
    // flags marks the options that belong in the secondary field below instead.
    uint32_t primaryAutoCfgOption;
    uint32_t secondaryAutoCfgOption;
    uint8_t reserved[4];
};

// Controller function properties.
struct KV8_CTRL_FUNC_PROPERTIES {
    VT8_API_HEADER_SINGLE header;
    uint32_t ref;
    uint8_t reserved[4];
    // Two independent bits: 3 means enabled and IO capable, 1 means enabled only. Test each bit by
    // itself and do not compare the whole byte.
    uint8_t status;                  // bit 0 enabled, bit 1 IO capable
    uint8_t reserved2[3];
    // Starts at offset 20 and fills 32 bytes. The layout does not promise a terminating zero when
    // all of them are used, so limit reads to sizeof(name).
    char name[32];
    uint8_t reserved3[4];
};

#pragma pack(pop)

static_assert(sizeof(KV8_KEY_STRING) == 512, "key string");
// The sum is 16 bytes up to keyId, 512 for it, 8 for the mode and its padding, 512 for lockKey, 8
// reserved and 512 for secretKey, which makes 1568.
static_assert(sizeof(KV8_CTRL_LOCK_KEY) == 1568, "lock key");
// Offsets are pinned as well as sizes because swapping two fields of equal width, such as keyId
// and lockKey, would leave sizeof unchanged and still break the format.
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
// For the bitmap and the reference array only the start of the variable part is pinned, since
// sizeof says nothing about their real length.
static_assert(offsetof(KV8_BITMAP, w) == 4, "bitmap");
static_assert(offsetof(KV8_REF_ARRAY, ref) == 8, "ref array");
static_assert(sizeof(KV8_PD_IO_STATUS) == 16, "io status");
static_assert(offsetof(KV8_PD_IO_STATUS, iocStatus) == 8, "io status");
static_assert(offsetof(KV8_PD_IO_STATUS, scsiStatus) == 12, "io status");
static_assert(offsetof(KV8_PD_IO_STATUS, ascq) == 15, "io status");
static_assert(sizeof(KV8_PD_ERASE_PARAMS) == 24, "erase params");
static_assert(offsetof(KV8_PD_ERASE_PARAMS, eraseType) == 12, "erase params");
static_assert(offsetof(KV8_PD_ERASE_PARAMS, uninterruptedErase) == 15, "erase params");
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
