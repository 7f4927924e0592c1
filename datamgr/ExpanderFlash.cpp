// The chip's firmware health log and its flash table: the Tarvel view reads
// the table out of region 0xE0, the Ryx view out of flash memory behind the
// boot-loader header. Every table walk stays inside the bytes read.
#include <ostream>
#include <vector>

#include "datamgr/ExpanderChip.h"
#include "datamgr/ExpanderText.h"
#include "output/DebugLog.h"
#include "output/os/System.h"
#include "storagelib/abi/Answer.h"

using expander::le16;
using expander::le32;
using expander::put;

namespace {

// Turns the health log and the flash table of a chip into report text. Both table views fetch the
// table into memory, check its length against the entry count in byte 2, and only then print one
// row per entry. Each row costs a further device read, which tells whether the region is blank. On
// the Ryx path processEnclShowFtblCommand hands the vector filled by the upload to the printer, so
// the printer never sees a table whose fetch failed.
constexpr uint8_t kHealthLog = 0xEA;
constexpr uint8_t kFlashTableRegion = 0xE0;
constexpr uint32_t kFlashBase = 0x10000000;
// The boot-loader header and region 0xE0 alike end with the offset of the
// flash table (bytes 80-83).
constexpr uint32_t kTableOffsetAt = 80;
constexpr uint32_t kBootHeaderBytes = kTableOffsetAt + 4;
// An entry holds the region id in byte 0, the chip and select bits in byte 1, the size in bytes
// 4-7 and the offset in bytes 8-11. Entries start 4 bytes into the table.
constexpr uint32_t kEntryBytes = 12;
constexpr int kFlashTablePauseSeconds = 10;

}  // namespace

const char* ExpanderChip::regionNameText(uint8_t regionId)
{
    static const char* const names[] = {"Bootloader", "Firmware Copy 1", "Firmware Copy 2", "Manufacturing",
                                        "Config 1",   "Config 2",        "Log 1",           "Log 2",
                                        "OEM 1",      "OEM 2",           "Core Dump"};
    // The table is indexed by id, so the order of the names matters: id 10 is "Core Dump", and 11
    // and up give "Unknown".
    return regionId < sizeof names / sizeof *names ? names[regionId] : "Unknown";
}

int ExpanderChip::processEnclFirmwareHealthLogs(std::ostream& out)
{
    uint32_t size = 0;
    std::vector<uint8_t> region;
    // An empty log region is a log without lines.
    bool read = getRegionSize(&size, kHealthLog) == 0;
    if (read) {
        region.assign(size, 0);
        read = readChunked(kHealthLog, region.data(), size, 0x40000) == 0;
    }
    if (!read) {
        put(out, "Error reading the health logs of the device.\n");
        return -1;
    }
    out.write(reinterpret_cast<const char*>(region.data()), static_cast<std::streamsize>(region.size()));
    out << '\n';
    return 0;
}

// Returns 0 for data, 3 for a blank region and -1 for a failed read; the table prints these as
// Yes, No and a dash.
int ExpanderChip::tarvelSGRegionHasData(uint8_t regionId)
{
    std::vector<uint8_t> region;
    // The subtraction wraps in 8 bits, so table id 3 is read as region 0x83.
    if (ryxiGetRegion(static_cast<uint8_t>(regionId - 128), region) != 0)
        return -1;
    // Only the first four bytes decide, and a region shorter than that counts as data.
    if (region.size() >= 4 && region[0] == 0xFF && region[1] == 0xFF && region[2] == 0xFF && region[3] == 0xFF)
        return 3;
    return 0;
}

int ExpanderChip::tarvelSGShowFlashTable(std::ostream& out)
{
    System::getInstance()->sleep(kFlashTablePauseSeconds);
    std::vector<uint8_t> region;
    int status = ryxiGetRegion(kFlashTableRegion, region);
    // The region arrived whole (a short chunk fails its read); the table
    // and all its entries are read inside it.
    const fw::DeviceAnswerView bytes(fw::Answer(region.data(), status == 0 ? region.size() : 0), kBootHeaderBytes);
    const uint8_t* table = nullptr;
    uint32_t count = 0;
    if (status != 0) {
        debugLog(3, "DriveDataManager::tarvelSGGetFlashTable ryxiGetRegion failed with retCode %d.", status);
    } else {
        uint32_t offset = bytes.le32(kTableOffsetAt);
        // An offset of all ones is what erased flash reads as. The 4 bytes at the offset must lie
        // inside the region before the count is taken from them.
        if (bytes.fits() && offset != 0xFFFFFFFF && bytes.holds(offset, 4)) {
            count = bytes.u8(offset + 2);
            // The count comes from the device, so the full length is checked too: 11 entries need
            // 4 + 12 * 11 = 136 bytes from the offset on.
            if (bytes.holds(offset, 4 + size_t(kEntryBytes) * count))
                table = bytes.bytes() + offset;
        }
        if (!table)
            debugLog(3, "DriveDataManager::tarvelSGGetFlashTable Invalid offset.");
    }
    if (!table) {
        put(out, "Invalid or SBR/Bootloader regions are not available. Unable to get flash table\n");
        return -1;
    }
    int ecc = tarveliPowerOnSenseIsECCEnabled();
    put(out, "Flash Table Information:\n");
    put(out, "Boot flash ECC Enabled : %s\n", ecc == 1 ? "Yes" : "No");
    put(out, "Flash Table Version : 0x%04X\n", le16(table));
    put(out, "Total Flash Entries : %d\n\n", count);
    put(out, "%-7s %-20s%-5s %-11s %-11s %-7s %-5s %-4s\n", "Index", "Region", "Id", "Offset", "Size", "Data?",
        "Chip", "Sel");
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = table + 4 + kEntryBytes * i;
        // A failed read here costs only this row's Data column; the report goes on and still
        // returns 0.
        int data = tarvelSGRegionHasData(e[0]);
        put(out, "%-7d ", i);
        put(out, "%-20s", regionNameText(e[0]));
        put(out, "0x%02X  ", e[0]);
        put(out, "0x%07X   ", le32(e + 8));
        put(out, "0x%07X   ", le32(e + 4));
        put(out, "%-8s", data == 0 ? "Yes" : data == 3 ? "No" : "-");
        // Bit 0 of byte 1 picks the chip and bits 1-3 the select number: 0x05 prints XMEM and 2.
        put(out, "%-6s", (e[1] & 1) ? "XMEM" : "SPI");
        put(out, "%-4d\n", (e[1] >> 1) & 7);
    }
    return 0;
}

int ExpanderChip::ryxiUploadBootloaderFlashTable(std::ostream& out, std::vector<uint8_t>& table)
{
    uint8_t header[kBootHeaderBytes] = {};
    if (quorvaneScsiMemoryRead(kFlashBase, header, sizeof header) != 0) {
        put(out, "Unable to read the flash firmware header.\n");
        return -1;
    }
    if (le32(header + 4) != 0xC0EABAA0 || le32(header + 8) != 0xC0BAEAA0 || le32(header + 12) != 0xC0BAA0EA) {
        put(out, "There is no valid firmware on the flash.\n");
        return -1;
    }
    // The stored offset is relative to the flash base: 0x1000 gives address 0x10001000.
    uint32_t address = kFlashBase + le32(header + kTableOffsetAt);
    uint8_t head[4] = {};
    if (quorvaneScsiMemoryRead(address, head, sizeof head) != 0) {
        put(out, "Unable to read the flash table offset header.\n");
        return -1;
    }
    // The head is read first only to learn the length. The count is one byte, so the table takes
    // at most 255 * 12 + 4 = 3064 bytes.
    uint32_t length = head[2] * kEntryBytes + 4;
    table.assign(length, 0);
    if (quorvaneScsiMemoryRead(address, table.data(), length) != 0) {
        // Without this the caller would be left with a table of zeros that looks like a valid
        // empty one.
        table.clear();
        put(out, "Unable to read the complete flash table.\n");
        return -1;
    }
    return 0;
}

// Returns 1 when the first 64 bytes of the region are all 0xFF, so 1 means blank and the printer
// shows "No" for it.
int ExpanderChip::ryxRegionHasData(uint32_t regionOffset)
{
    uint8_t head[64] = {};
    if (quorvaneScsiMemoryRead(kFlashBase + regionOffset, head, sizeof head) != 0)
        return 0;
    for (uint8_t b : head)
        if (b != 0xFF)
            return 0;
    return 1;
}

int ExpanderChip::ryxPrintFlashTable(const std::vector<uint8_t>& table, std::ostream& out)
{
    if (table.size() < 4)
        return -1;
    uint32_t count = table[2];
    // The count is taken from the second read of the table, not from the one that sized the
    // vector, so it is checked again before the walk.
    if (table.size() < 4 + uint64_t(kEntryBytes) * count)
        return -1;
    put(out, "Flash Table Information: \n");
    put(out, "Flash Table Version : 0x%04X\n", le16(table.data()));
    put(out, "Total Flash Entries : %d\n\n", count);
    put(out, "%-7s %-20s %-5s %-11s %-11s %-7s\n", "Index", "Region", "Id", "Offset", "Size", "Data");
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = table.data() + 4 + kEntryBytes * i;
        put(out, "%-7d ", i);
        put(out, "%-20s ", regionNameText(e[0]));
        put(out, "0x%02X  ", e[0]);
        put(out, "0x%07X   ", le32(e + 8));
        put(out, "0x%07X   ", le32(e + 4));
        put(out, "%s\n", ryxRegionHasData(le32(e + 8)) == 1 ? "No" : "Yes");
    }
    return 0;
}

int ExpanderChip::processEnclShowFtblCommand(std::ostream& out)
{
    std::vector<uint8_t> table;
    if (ryxiUploadBootloaderFlashTable(out, table) != 0)
        return -1;
    return ryxPrintFlashTable(table, out);
}
