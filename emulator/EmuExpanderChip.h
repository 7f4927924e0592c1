// The vendor buffers of the chip behind an enclosure's SES device: expander
// memory (buffer 0xC2), chip configuration pages (0xE6), the flash regions
// (size descriptors and data, first bytes through the memory layout) and the
// current network settings (0xC5). The chip is the enclosure's
// `expander`.`chip`; an enclosure without one has none of these buffers.
#pragma once

#include "emulator/EmuDevices.h"

namespace vt8emu {

// False when the command is not one of the chip's vendor buffers.
bool runExpanderChip(const Device& d, ScsiIo& io);

// Checks an enclosure's `expander`.`chip` and its overrides (fatal on error).
void checkExpanderChip(const json& enclosure, const std::string& where);

}  // namespace vt8emu
