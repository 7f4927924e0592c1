// Controller settings, schedule, diagnostic, auto-configuration and
// controller-function records of the firmware management commands.
//
// All integers are little-endian; structures are packed and their offsets
// are pinned below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "storagelib/abi/Kv8Opcodes.h"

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
