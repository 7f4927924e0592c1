/*
 * Turns raw values from drive records into the texts and sizes that table rows show. The functions
 * keep no state and can be called in any order; sectorSizeText builds on sizeKiB, which leaves the
 * wording to formatSizeKiB. Input without a meaning gives a fixed answer, such as "Unknown" or -1,
 * not an error.
 */
#include "model/FirmwareDriveDataText.h"

#include <cctype>

#include "model/ModelLinks.h"
#include "output/Conversions.h"

namespace drvtext {

std::string printable(const uint8_t* data, size_t count)
{
    std::string text;
    text.reserve(count);
    for (size_t i = 0; i < count; ++i)
        text += data[i] >= 0x20 && data[i] <= 0x7E ? static_cast<char>(data[i]) : ' ';
    return text;
}

std::string trimRight(std::string text)
{
    // Stopping at one character means an all-blank text shrinks to a single blank, not to nothing.
    while (text.size() > 1 && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text;
}

const char* linkSpeedText(uint8_t code)
{
    switch (code) {
    case 1: return "1.5Gb/s";
    case 2: return "3.0Gb/s";
    case 3: return "6.0Gb/s";
    case 4: return "12.0Gb/s";
    case 5: return "22.5Gb/s";
    case 0x80: return "2.5GT/s";
    case 0x81: return "5.0GT/s";
    case 0x82: return "8.0GT/s";
    case 0x83: return "16.0GT/s";
    case 0x84: return "32.0GT/s";
    default: return "Unknown";
    }
}

std::string sizeKiB(uint64_t kib, uint8_t units)
{
    if (units == CtrlDataLink::kSizeUnitsUnread)
        return "Unknown";
    char text[64] = "";
    formatSizeKiB(kib, text, units);
    return text;
}

std::string sectorSizeText(uint64_t bytes, uint8_t units)
{
    if (bytes == 512)
        return "512B";
    return sizeKiB(bytes >> 10, units);
}

uint64_t blocksToKiB(uint64_t blocks, uint16_t blockSize)
{
    // A block of 4096 bytes counts as 4 KiB, so 100 blocks give 400.
    return blockSize == 512 ? blocks >> 1 : blocks * static_cast<uint64_t>(blockSize / 1024);
}

std::string enclSlotText(uint16_t enclId, bool slotKnown, uint16_t slot)
{
    std::string text = enclId == 0xFFFF ? std::string(" ") : std::to_string(enclId);
    text += slotKnown ? ":" + std::to_string(slot) : std::string(":-");
    return text;
}

int64_t decodeLun(const uint8_t* lun8)
{
    switch (lun8[0] >> 6) {
    case 0: return lun8[1];
    // The low six bits of byte 0 are the high part: 0x41 0x02 gives 1 * 256 + 2 = 258.
    case 1: return (lun8[0] & 0x3F) * 256 + lun8[1];
    default: return -1;
    }
}

}  // namespace drvtext
