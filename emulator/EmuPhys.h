// The controller's SAS PHYs and PCIe lanes as the emulated firmware keeps
// them ("sasPhys", "pcieLanes", "pcieLinks"): their connection-list entries
// and the configuration pages built from them (SAS and PCIe IO Unit Pages,
// SAS PHY Page 1, PCIe Link Page 0), and the current PHY flags a host
// writes.
#pragma once

#include "emulator/EmuRecords.h"
#include "emulator/EmuState.h"
#include "storagelib/abi/Kv8Structs.h"

#include <cstdint>
#include <string>

namespace vt8emu {

// A member that must fit in one byte / 16 bits (fatal otherwise).
uint8_t byteOf(const json& o, const char* key, uint64_t def, const std::string& where);
uint16_t wordOf(const json& o, const char* key, uint64_t def, const std::string& where);

// The controller's "sasPhys" or "pcieLanes" (empty without it), checked.
const json& phyArray(const json& ctrl, const char* key, const std::string& where);

// Entry i of the lists as the firmware reports it. A disabled PHY has no
// link: no negotiated rate and no attached device.
KV8_SAS_PHY_CONNECTION sasPhyOf(const json& p, size_t i, const std::string& where);
KV8_PCIE_LANE_CONNECTION laneOf(const json& p, size_t i, const std::string& where);

// The PHY pages: true with the page (header included) when the request
// names one of them.
// A zeroed page of size bytes (rounded up to whole words) whose header gives
// its type, number and length.
Bytes pageOf(uint8_t type, uint8_t number, size_t size);

bool buildPhyPage(size_t ctrl, uint8_t type, uint8_t number, uint32_t address, uint8_t action, Bytes& page);

// A host's write of the current SAS or PCIe IO Unit Page 1: the disable
// flag of each listed PHY becomes its state (the persistent values stay).
// False when the page is no such page.
bool writePhyPage(size_t ctrl, uint8_t type, uint8_t number, uint32_t address, const Bytes& page);

}  // namespace vt8emu
