// Text helpers shared by the drive data class's rows and documents.
#pragma once

#include <cstdint>
#include <string>

#include "output/json/Json.h"

namespace drvtext {

// Bytes as characters, each non-printable one (outside space..tilde) as a blank.
std::string printable(const uint8_t* data, size_t count);
// Removes trailing blanks (white space), but never the first character.
std::string trimRight(std::string text);
// "1.5Gb/s" ... "32.0GT/s", "Unknown" for another code.
const char* linkSpeedText(uint8_t code);
// formatSizeKiB in the controller's units.
std::string sizeKiB(uint64_t kib, uint8_t units);
// "512B" for 512, else the size formatter's text of bytes / 1024.
std::string sectorSizeText(uint64_t bytes, uint8_t units);
// KiB of a block count: blocks / 2 for 512-byte blocks, else
// blocks x (block size / 1024), in 64-bit unsigned arithmetic.
uint64_t blocksToKiB(uint64_t blocks, uint16_t blockSize);
inline json::String yesNo(bool value) { return json::String(value ? "Yes" : "No"); }
// "EID:Slt" text: the enclosure id (a blank for 0xFFFF), ":" and the slot,
// or ":-" when the slot is not known.
std::string enclSlotText(uint16_t enclId, bool slotKnown, uint16_t slot);
// The LUN of an 8-byte SAM LUN: peripheral and flat-space addressing; -1 otherwise.
int64_t decodeLun(const uint8_t* lun8);

}  // namespace drvtext
