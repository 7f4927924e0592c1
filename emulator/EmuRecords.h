// Firmware records built from the state file: controller static and dynamic
// information with their populated masks, and the controller property
// record in its four copies. A record's fields are named in the state file
// by the firmware's field names; the table in EmuRecords.cpp maps them to
// their place in the record.
#pragma once

#include "emulator/EmuState.h"
#include "storagelib/abi/Kv8CtrlRecords.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vt8emu {

using Bytes = std::vector<uint8_t>;

constexpr size_t kStaticInfoSize = KV8_CTRL_STATIC_INFO_BYTES;
constexpr size_t kDynamicInfoSize = KV8_CTRL_DYNAMIC_INFO_BYTES;
constexpr size_t kPropertiesSize = KV8_CTRL_PROP_BYTES;

struct RecordPair {
    Bytes record;
    Bytes mask;
};

RecordPair buildStaticInfo(const json& ctrl, const std::string& where);
RecordPair buildDynamicInfo(const json& ctrl, const std::string& where);

struct PropertyCopies {
    Bytes current;
    Bytes populated;
    Bytes modifiable;
    Bytes defaults;
};
PropertyCopies buildProperties(const json& ctrl, const std::string& where);

// Stores a property record sent by the host into the controller's state
// (named fields decoded, the whole record kept so that bytes without a name
// travel unchanged). Returns false when nothing changed.
bool storeProperties(json& ctrl, const uint8_t* record, size_t length);

// Whether the controller is a RAID controller (it offers virtual drives).
bool isRaid(const json& ctrl, const std::string& where);

// Checks every controller-level record of one controller (fatal on error).
void checkControllerRecords(const json& ctrl, const std::string& where);

// Little-endian stores.
void put8(uint8_t* p, uint64_t v);
void put16(uint8_t* p, uint64_t v);
void put32(uint8_t* p, uint64_t v);
void put64(uint8_t* p, uint64_t v);
uint16_t get16(const uint8_t* p);
uint32_t get32(const uint8_t* p);
uint64_t get64(const uint8_t* p);

// A single-structure header: type 1, status 7, size.
void putSingleHeader(uint8_t* p, uint32_t size);
// An array header: type 2, status 7.
void putArrayHeader(uint8_t* p, uint16_t available, uint16_t placed, uint16_t elementSize);

std::string toHex(const uint8_t* p, size_t n);
Bytes fromHex(const std::string& text, const std::string& where);

}  // namespace vt8emu
