// Library records of the device services: the operating-system device names
// of library command 1/0x103 and the boot device of 1/0x104. Shared by the
// library, its callers and the tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "storagelib/abi/Vt8LibTypes.h"

#pragma pack(push, 1)

// 1/0x103: one element of the device-name list. Every element of a list has
// the size the array header gives; the name is followed by a NUL.
struct VT8_OS_DEVICE_NAME_T {
    uint16_t persistentId;             // drive device id or logical-drive target id
    uint8_t reserved[2];
    uint32_t bus;
    uint32_t targetId;
    uint8_t reserved2[4];
    uint8_t lun[8];                    // the device's REPORT LUNS entry as it came
    uint16_t nameLength;
    char name[1];                      // nameLength characters, then a NUL
};

constexpr size_t VT8_OS_DEVICE_NAME_HEAD = 26;   // bytes before the name
constexpr uint16_t VT8_ALL_DEVICES = 0xFFFF;     // persistent id: every device

// 1/0x104: the request (databuf[0]).
struct VT8_BOOT_DEVICE_INPUT_T {
    VT8_API_HEADER_SINGLE header;      // type 1, 24
    uint16_t persistentId;
    uint8_t reserved[2];
    uint32_t namespaceId;              // single-LUN requests to NVMe drives
    uint8_t lun[8];                    // single-LUN requests to other drives
};

// 1/0x104: one element of the reply (databuf[1]).
struct VT8_BOOT_DEVICE_INFO_T {
    uint16_t persistentId;
    uint8_t bootIndicator;             // VT8_BOOT_*
    uint8_t reserved;
    uint32_t namespaceId;              // NVMe drives, else 0
    uint8_t lun[8];                    // all ones for NVMe drives
};

constexpr uint8_t VT8_BOOT_NO_PARTITION_TABLE = 0;
constexpr uint8_t VT8_BOOT_PARTITION_TABLE = 1;
constexpr uint8_t VT8_BOOT_UNKNOWN = 15;
// smallParams[0] of 1/0x104: every LUN of the device.
constexpr uint8_t VT8_BOOT_ALL_LUNS = 1;

#pragma pack(pop)

static_assert(offsetof(VT8_OS_DEVICE_NAME_T, bus) == 4, "os device name");
static_assert(offsetof(VT8_OS_DEVICE_NAME_T, targetId) == 8, "os device name");
static_assert(offsetof(VT8_OS_DEVICE_NAME_T, lun) == 16, "os device name");
static_assert(offsetof(VT8_OS_DEVICE_NAME_T, nameLength) == 24, "os device name");
static_assert(offsetof(VT8_OS_DEVICE_NAME_T, name) == VT8_OS_DEVICE_NAME_HEAD, "os device name");
static_assert(sizeof(VT8_BOOT_DEVICE_INPUT_T) == 24, "boot device input");
static_assert(offsetof(VT8_BOOT_DEVICE_INPUT_T, persistentId) == 8, "boot device input");
static_assert(offsetof(VT8_BOOT_DEVICE_INPUT_T, namespaceId) == 12, "boot device input");
static_assert(offsetof(VT8_BOOT_DEVICE_INPUT_T, lun) == 16, "boot device input");
static_assert(sizeof(VT8_BOOT_DEVICE_INFO_T) == 16, "boot device info");
static_assert(offsetof(VT8_BOOT_DEVICE_INFO_T, bootIndicator) == 2, "boot device info");
static_assert(offsetof(VT8_BOOT_DEVICE_INFO_T, namespaceId) == 4, "boot device info");
static_assert(offsetof(VT8_BOOT_DEVICE_INFO_T, lun) == 8, "boot device info");
