// The configuration pages a host reads with the "get next" page address,
// one element after the other: SAS expanders (pages 0, 1 per PHY, 2, 250),
// SAS ports, PCIe switches (0, 1 per port, 2, 250), PCIe links, enclosures
// and devices (pages 1 and 250; Device Page 0 is EmuDevices').
#pragma once

#include "emulator/EmuRecords.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vt8emu {

// The page, or false when there is none at that address (the walk's end
// included). Pages planted in "configPages" with a "handle" are the walk's
// elements for their type and number; otherwise the elements come from the
// controller's "expanders", "sasPhys", "pcieLanes", enclosures and drives.
bool buildWalkPage(size_t ctrl, uint8_t type, uint8_t number, uint32_t address, uint8_t action, Bytes& page);

// A page planted whole in "configPages": its "hex" with a consistent header,
// or with "empty" a header that gives the page length 0.
Bytes plantedPage(const json& entry, uint8_t type, uint8_t number, const std::string& where);

// Whether a "configPages" entry is a walk element (it has a "handle").
bool isWalkEntry(const json& entry);

}  // namespace vt8emu
