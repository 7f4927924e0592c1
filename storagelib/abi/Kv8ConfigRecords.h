// RAID configuration records of the firmware management commands.
//
// All integers are little-endian; structures are packed and their offsets
// are pinned below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "storagelib/abi/Kv8Opcodes.h"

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
