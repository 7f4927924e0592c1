// Controller-function list (firmware command 0x06010000): an array record
// with a VT8_API_HEADER array header and one 96-byte KV8_CTRL_FUNC_INFO
// entry per PCI function of the controller. A second array of the same
// layout, the populated mask, comes back beside it: a field counts only
// where the same field of the mask entry at the same position is nonzero
// (for the flags, the same bit); a mask entry whose function-id byte is 0
// marks the whole entry as not valid.
// Little-endian; bytes not named here are reserved.
#pragma once

#include <cstddef>
#include <cstdint>

#include "storagelib/abi/Vt8LibTypes.h"

constexpr uint32_t KV8_DCMD_CTRL_FUNC_LIST_GET = 0x06010000;

// Function types (functionType): 2 is an NVMe function, any other value an
// MPI function.
constexpr uint8_t KV8_CTRL_FUNC_TYPE_MPI = 1;
constexpr uint8_t KV8_CTRL_FUNC_TYPE_NVME = 2;

// Bits of `flags`.
constexpr uint8_t KV8_CTRL_FUNC_CURRENT = 0x01;      // the function this request came through
constexpr uint8_t KV8_CTRL_FUNC_SUPERVISOR = 0x02;
constexpr uint8_t KV8_CTRL_FUNC_ENABLED = 0x04;
constexpr uint8_t KV8_CTRL_FUNC_IO_CAPABLE = 0x08;
constexpr uint8_t KV8_CTRL_FUNC_AU_ASSIGN = 0x10;    // drives/volumes may be assigned to it

constexpr size_t KV8_CTRL_FUNC_NAME_BYTES = 32;
constexpr size_t KV8_CTRL_FUNC_SERIAL_BYTES = 32;

#pragma pack(push, 1)

struct KV8_CTRL_FUNC_INFO {
    uint8_t reserved0[8];
    uint8_t functionId;            // 8; with the three bytes after it the 32-bit function reference
    uint8_t reserved9;
    uint16_t seqNum;               // 10
    uint16_t pciSegment;           // 12
    uint8_t pciBus;                // 14
    uint8_t pciDeviceFunction;     // 15: bits 0-4 device, bits 5-7 function
    uint8_t reserved16[3];
    uint8_t functionType;          // 19
    uint8_t reserved20[4];
    uint8_t flags;                 // 24
    uint8_t reserved25[3];
    uint16_t maxQueues;            // 28
    uint16_t maxMsixVectors;       // 30
    char name[KV8_CTRL_FUNC_NAME_BYTES];            // 32, zero-terminated
    char serialNumber[KV8_CTRL_FUNC_SERIAL_BYTES];  // 64, zero-padded, not necessarily terminated
};

struct KV8_CTRL_FUNC_LIST {
    VT8_API_HEADER_ARRAY header;   // availableNumberOfElements = the function count
    KV8_CTRL_FUNC_INFO function[1];
};

#pragma pack(pop)

constexpr size_t KV8_CTRL_FUNC_INFO_BYTES = 96;

static_assert(sizeof(KV8_CTRL_FUNC_INFO) == KV8_CTRL_FUNC_INFO_BYTES, "function entry");
static_assert(offsetof(KV8_CTRL_FUNC_INFO, functionId) == 8, "functionId");
static_assert(offsetof(KV8_CTRL_FUNC_INFO, seqNum) == 10, "seqNum");
static_assert(offsetof(KV8_CTRL_FUNC_INFO, pciSegment) == 12, "pciSegment");
static_assert(offsetof(KV8_CTRL_FUNC_INFO, pciBus) == 14, "pciBus");
static_assert(offsetof(KV8_CTRL_FUNC_INFO, pciDeviceFunction) == 15, "pciDeviceFunction");
static_assert(offsetof(KV8_CTRL_FUNC_INFO, functionType) == 19, "functionType");
static_assert(offsetof(KV8_CTRL_FUNC_INFO, flags) == 24, "flags");
static_assert(offsetof(KV8_CTRL_FUNC_INFO, maxQueues) == 28, "maxQueues");
static_assert(offsetof(KV8_CTRL_FUNC_INFO, maxMsixVectors) == 30, "maxMsixVectors");
static_assert(offsetof(KV8_CTRL_FUNC_INFO, name) == 32, "name");
static_assert(offsetof(KV8_CTRL_FUNC_INFO, serialNumber) == 64, "serialNumber");
static_assert(offsetof(KV8_CTRL_FUNC_LIST, function) == 8, "first entry");
