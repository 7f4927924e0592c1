// The chip's configuration pages as titled hex dumps: the manufacturing
// region (0xE3), or when it is erased the pages kept behind the firmware
// image in region 0xE1, or when those are erased too the configuration
// image concatenated to the firmware in region 0x00. Region headers, page
// headers and image headers come from the device: every walk stays inside
// the bytes read.
#include <ostream>
#include <vector>

#include "datamgr/ExpanderChip.h"
#include "datamgr/ExpanderText.h"
#include "output/DebugLog.h"

using expander::le16;
using expander::le32;
using expander::put;

namespace {

constexpr uint8_t kManufacturingRegion = 0xE3;
constexpr uint8_t kFallbackRegion = 0xE1;
constexpr uint8_t kFirmwareRegion = 0x00;
// Byte 0 bit 0 marks a region in use, byte 1 is the version, byte 2 the type, byte 3 the offset of
// the first page, and bytes 6-7 the little-endian region size.
constexpr uint32_t kRegionHeader = 8;
// One bounds check of 84 bytes covers every header field the walks read: marker at 3, type at 5,
// data length at 56, data offset at 60 and the link to another image at 76.
constexpr uint32_t kImageHeader = 84;
// Differs from both 0 and -1 so that processEnclConfigPages can tell "both copies erased, try the
// configuration image" from a walk that failed.
constexpr int kErasedFallback = 2;

struct PageName {
    uint16_t id;
    const char* name;
};

// Not sorted by id, so the lookup is a linear search. Names are not unique: 0xFF1B and 0xFF2E
// share one, which is why the title of a page prints its id as well.
const PageName kConfigPageNames[] = {
    {0xFE00, "SAS Address Identification Configuration Page"},
    {0xFE01, "Report General Configuration Page"},
    {0xFE02, "VPD Unit Serial Number Configuration Page"},
    {0xFE03, "VPD Additional Descriptors Configuration Page"},
    {0xFE05, "Ethernet MAC Address Configuration Page"},
    {0xFE06, "Virtual Phy Device Name Configuration Page"},
    {0xFF01, "Report Manufacturer Configuration Page"},
    {0xFF03, "Phy Enable and Routing Configuration Page"},
    {0xFF04, "Route Group Configuration Page"},
    {0xFF05, "Phy Connector Information Configuration Page"},
    {0xFF0A, "Spin-up Control Configuration Page"},
    {0xFF0C, "Discovery Vendor-Specific Configuration Page"},
    {0xFF0E, "Health Configuration Page"},
    {0xFF0F, "Manufacturing Image Version Configuration Page"},
    {0xFF11, "Phy Remapping Configuration Page"},
    {0xFF14, "SAS Time-Out Settings Configuration Page"},
    {0xFF15, "End Device Frame Buffering Configuration Page"},
    {0xFF16, "SxP Port Layer Configuration Page"},
    {0xFF17, "ISTWI Multi-Channel Parameters Configuration Page"},
    {0xFF19, "LED and GPIO Mode Configuration Page"},
    {0xFF1A, "LED and SGPIO Common Configuration Page"},
    {0xFF1B, "GPIOs in LED Control Block Configuration Page"},
    {0xFF1C, "SGPIO Registers Configuration Page"},
    {0xFF24, "Second SGPIO Registers Configuration Page"},
    {0xFF30, "Third SGPIO Registers Configuration Page"},
    {0xFF31, "Fourth SGPIO Registers Configuration Page"},
    {0xFF1E, "External Memory Access"},
    {0xFF1F, "SerDes Phy Configuration Page"},
    {0xFF20, "SAS Phy Group Configuration Page"},
    {0xFF21, "SGX SGPIO Configuration Page"},
    {0xFF22, "SGX ISTWI Configuration Page"},
    {0xFF23, "Phy Power Management Settings Page"},
    {0xFF25, "Wide Port Power Settings Page"},
    {0xFF26, "Cable Management Connector Configuration Page"},
    {0xFF27, "TCP/IP Configuration Page"},
    {0xFF28, "Ethernet Miscellaneous Configuration Page"},
    {0xFF29, "Device Slot Group Information Configuration Page"},
    {0xFF2A, "End Device Frame Buffer Performance Settings Page"},
    {0xFF2C, "UBM Configuration Page"},
    {0xFF2D, "GPIO to Phy LED Map Configuration Page"},
    {0xFF2E, "GPIOs in LED Control Block Configuration Page"},
    {0xFF2F, "GPIO MUX Mode Page"},
    {0xFF32, "UBM Flags Configuration Page"},
    {0xAA01, "Command Line Interface Configuration Page"},
    {0xAA02, "Standard Inquiry Data Configuration Page"},
    {0xAA06, "Arbitrary Register Configuration Settings Page"},
    {0xAA07, "Phy-based Zoning Configuration Page"},
    {0xAA09, "SCE Configuration Page"},
    {0xBA00, "Zoning Feature Configuration Page"},
    {0xBA01, "Zoning Default Configuration Page"},
    {0xE000, "SAS Address Identification Unit Specific Configuration Page"},
    {0xE001, "Enclosure Logical Id Unit Specific Configuration Page"},
    {0xE002, "Vital Product Data Unit Serial Number Configuration Page"},
    {0xE004, "Report Manufacturer Configuration Page"},
    {0xE006, "Health Configuration Page"},
    {0xE007, "Manufacturing Image Version Information Page"},
    {0xE008, "ISTWI Multi-Channel Parameters Configuration Page"},
    {0xE009, "LED Configuration Page"},
    {0xE00A, "SGPIO Configuration Page"},
    {0xE00C, "SGX ISTWI Configuration Page"},
    {0xE00D, "GPIO Configuration Page"},
    {0xE00E, "PCIe Switch Configuration Page"},
    {0xE00F, "PCIe Host Synthetic Configuration Page"},
    {0xE010, "CLI (UART) Configuration Page"},
    {0xE011, "Standard Inquiry Data Configuration Page"},
    {0xE012, "Arbitrary Register Settings Configuration Page"},
    {0xE013, "GPIO Pin Configuration Page"},
    {0xE014, "TCP/IP Configuration Page"},
    {0xE015, "Ethernet Miscellaneous Settings Configuration Page"},
    {0xE016, "Ethernet MAC Address Configuration Page"},
    {0xE017, "MCTP Configuration Page"},
    {0xE018, "MCTP ISTWI Configuration Page"},
    {0xE019, "MCTP over PCIe VDM Discovery Configuration Page"},
    {0xE01A, "Backplane ISTWI Info Configuration Page"},
    {0xE01B, "Backplane Connector Configuration Page"},
    {0xE01C, "PLDM Configuration Page"},
    {0xE01D, "PLDM Temperature Sensor Thresholds Configuration Page"},
    {0xE01E, "Non-volatile configuration page"},
    {0xEE04, "SES Enclosure Information configuration page"},
    {0xEE06, "Device and Array Device Configuration Pages"},
    {0xEE07, "SES Connector Element Object Descriptor Configuration Page"},
    {0xEE08, "SES Expander Element Information Configuration Page"},
    {0xEE09, "SES Power Supply Element Object Descriptor Configuration Page"},
    {0xEE0A, "SES Cooling Element"},
    {0xEE0B, "SES Temperature Sensor"},
    {0xEE0C, "SES Drive Detection Configuration Page"},
    {0xEE0E, "SES Enclosure Element"},
    {0xEE0F, "SES Voltage Sensor"},
    {0xEE10, "SES Current Sensor"},
    {0xEE11, "SES UPS Configuration Page"},
    {0xEE13, "SES Device Slot element Configuration Page"},
    {0xEE1F, "SES Nickname Diagnostic Page"},
    {0xEE30, "SCSI RW Buffer ID Config Page"},
    {0x0900, "MPI Manufacturing Page 0 Configuration Page"},
    {0x0901, "MPI Manufacturing Page 1 Configuration Page"},
    {0x000B, "MPI I/O Unit Page 11: Configure Disk Spin-Up"},
    {0x0108, "MPI IOC 8: Configuration Target Mapping"},
    {0x0907, "Manufacturing Page 7: Configure Direct-Attach Connectors"},
    {0x1001, "SAS I/O Unit Page 1 Configuration Page"},
};

// A header of all 0xFF bytes is caught by the type byte, since its size field reads 0xFFFF and not
// 0x00FF. The caller must have made sure that 8 bytes are there.
bool erased(const uint8_t* header)
{
    return le16(header + 6) == 0x00FF || header[2] == 0xFF;
}

// Prints one page under its title. The caller has checked that the 8 header bytes lie inside the
// buffer, and that the body does too unless the length is 0xFFFF, which is turned away here before
// anything is dumped.
void ryxPrintPageData(uint8_t bufferId, const uint8_t* page, std::ostream& out)
{
    uint16_t length = le16(page + 4);
    uint16_t id = le16(page + 6);
    // Blank or erased entries are skipped silently; the walk still steps over them by their
    // length.
    if (id == 0 || id == 0xFFFF || length == 0 || length == 0xFFFF)
        return;
    if (const char* name = ExpanderChip::lookupConfigPageName(id))
        put(out, "\n\n%s (0x%04X) / Buffer Id 0x%02X\n", name, id, bufferId);
    else
        put(out, "\n\nPage Id 0x%04X / Buffer Id 0x%02X\n", id, bufferId);
    // The length counts from byte 4, so the dump begins with the page's own length and id fields.
    // A length of 12 means a 16-byte page of which bytes 4 to 15 are shown.
    ExpanderChip::dumpHexMemory(page + 4, length, 0, out);
}

// The pages of a region from firstPage on; header is the region header in
// use (the region's own, or the one found behind a firmware image).
int ryxIteratePages(const uint8_t* region, const uint8_t* header, uint32_t size, uint8_t bufferId,
                    uint32_t firstPage, std::ostream& out)
{
    // A region not marked in use is an empty result, not an error: nothing is printed and the
    // caller sees success.
    if ((header[0] & 1) == 0)
        return 0;
    uint16_t regionSize = le16(header + 6);
    // The announced size is only compared with the bytes read. The loop below is bounded by size,
    // the length of the buffer, and page offsets count from the start of region even when header
    // lies elsewhere in it.
    if (regionSize > size) {
        debugLog(3, "Invalid region header found. Region size '%d' is not matching with the actual size '%d'",
                 regionSize, size);
        return -1;
    }
    // Kept in 64 bits so that adding a page length near the end of a large region cannot wrap back
    // to the start.
    uint64_t offset = firstPage;
    while (offset < size) {
        // A page header, and the page it announces, must lie inside the region.
        if (offset + 8 > size) {
            debugLog(3, "DriveDataManager::ryxIteratePages page header at %llu passes the region's end",
                     static_cast<unsigned long long>(offset));
            // Fewer than 8 bytes are left, though at least one, so reading the flag byte is still
            // in bounds. A tail without the in-use bit counts as padding and ends the walk
            // normally; with the bit set it is a truncated page.
            return (region[offset] & 1) ? -1 : 0;
        }
        const uint8_t* page = region + offset;
        uint16_t length = le16(page + 4);
        // A length of 0xFFFF is let past because ryxPrintPageData does not dump such a page. The
        // step that follows is then 65539 bytes, which ends the walk in any region no larger than
        // that.
        if ((page[0] & 1) && length != 0xFFFF && offset + 4 + length > size) {
            debugLog(3, "DriveDataManager::ryxIteratePages page at %llu of %u bytes passes the region's end",
                     static_cast<unsigned long long>(offset), length);
            return -1;
        }
        // Pages without the in-use bit are stepped over, not treated as the end, so later pages
        // are still listed.
        if (page[0] & 1)
            ryxPrintPageData(bufferId, page, out);
        // The 4 covers the bytes ahead of the length field. It also guarantees progress: a page of
        // length 0 still moves the walk on by 4 bytes, so the loop terminates.
        offset += 4 + uint64_t(length);
    }
    return 0;
}

// The offset of the first image of the type, or -1. Each image header must
// lie inside the buffer; the walk never revisits an offset.
int64_t concatenatedImageByType(const uint8_t* image, uint32_t size, uint8_t type)
{
    if (size < kImageHeader)
        return -1;
    // In the leading image this field is an offset from the start of the buffer, while in the
    // images that follow it is a distance from the image itself. With 0x1000 here and 0x400 in the
    // image found there, the next candidate is at 0x1400.
    uint32_t first = le32(image + 76);
    if (first == 0 || first == 0xFFFFFFFF)
        return -1;
    uint64_t offset = first;
    while (offset + kImageHeader <= size) {
        const uint8_t* candidate = image + offset;
        uint8_t marker = candidate[3];
        // Both the marker and the type must match; an image with another marker is passed over and
        // its link followed.
        if ((marker == 0xFF || marker == 0x7F || marker == 0xEA) && candidate[5] == type)
            return static_cast<int64_t>(offset);
        uint32_t distance = le32(candidate + 76);
        // Zero would keep the loop on the same image forever, and 0xFFFFFFFF is what an erased
        // field reads as; both end the chain without a match.
        if (distance == 0 || distance == 0xFFFFFFFF || distance > size)
            return -1;
        offset += distance;
    }
    return -1;
}

}  // namespace

// Returns nullptr for an unknown id, which ryxPrintPageData turns into a numeric title. The result
// points to a string literal, so it stays valid and must not be freed.
const char* ExpanderChip::lookupConfigPageName(uint16_t pageId)
{
    for (const PageName& p : kConfigPageNames)
        if (p.id == pageId)
            return p.name;
    return nullptr;
}

// Lengths divisible by 4 are shown as little-endian words with a text column, other lengths as
// single bytes without one. base only shifts the printed addresses; data is read from its start.
void ExpanderChip::dumpHexMemory(const uint8_t* data, uint32_t length, uint32_t base, std::ostream& out)
{
    if (!data || length == 0) {
        debugLog(3, "DriveDataManager::dumpHexMemory Accessing invalid memory.");
        return;
    }
    if (length % 4 == 0) {
        put(out, "%-8s  %s %s %s %s\n", " ", "       0", "       4", "       8", "       C");
        for (uint32_t row = 0; row * 16 < length; ++row) {
            uint32_t start = row * 16;
            // The last row may be short: with 20 bytes the second row starts at 16 and holds one
            // word.
            uint32_t words = (length - start) / 4 < 4 ? (length - start) / 4 : 4;
            put(out, "%08x: ", base + 16 * row);
            for (uint32_t w = 0; w < 4; ++w) {
                // A missing word is filled with nine blanks, the width of a printed one, so that
                // the text column stays aligned.
                if (w < words)
                    put(out, "%08x ", le32(data + start + 4 * w));
                else
                    put(out, "%8s ", " ");
            }
            out << "  ";
            // Text follows memory order while the words are little-endian: the bytes 41 42 43 44
            // print as 44434241 and as "ABCD".
            for (uint32_t i = 0; i < words * 4; ++i) {
                if (i > 0 && i % 4 == 0)
                    out << ' ';
                uint8_t c = data[start + i];
                out << static_cast<char>(c < 32 || c > 126 ? '.' : c);
            }
            out << '\n';
        }
        return;
    }
    put(out, "\n%-8s  %-2s %-2s %-2s %-2s %-2s %-2s %-2s %-2s \n", " ", "0 ", "1 ", "2 ", "3 ", "4 ", "5 ", "6 ",
        "7 ");
    // Eight bytes a row, the last one cut at length: 10 bytes give a row of eight and a row of
    // two.
    for (uint32_t row = 0; row * 8 < length; ++row) {
        put(out, "%08x ", base + 8 * row);
        for (uint32_t i = row * 8; i < length && i < row * 8 + 8; ++i)
            put(out, "%02x ", data[i]);
        out << '\n';
    }
}

// Walks the region given, or the copy in region 0xE1 when the given header is erased. Returns 0
// when the walk succeeded, -1 on failure, and kErasedFallback when the copy's header is erased
// too; nothing has been printed in that last case.
int ExpanderChip::ryxIteratePagesInBuffer(uint8_t bufferId, const uint8_t* region, uint32_t size,
                                          std::ostream& out)
{
    if (size < kRegionHeader) {
        debugLog(3, "DriveDataManager::ryxIteratePagesInBuffer region of %u bytes has no header", size);
        return -1;
    }
    // A local copy, because the erased header is later replaced by the one from the fallback
    // region while region itself is const.
    uint8_t header[kRegionHeader];
    std::copy(region, region + kRegionHeader, header);
    debugLog(3, "FirstPageOffset = %x, RegionSize = %x,  RegionType = %x,  RegionVersion = %x", header[3],
             le16(header + 6), header[2], header[1]);
    // Here the first page offset comes from the header's own byte 3, relative to the start of
    // region.
    if (!erased(header))
        return ryxIteratePages(region, header, size, bufferId, header[3], out) == 0 ? 0 : -1;

    std::vector<uint8_t> fallback;
    uint32_t fallbackSize = 0;
    if (getRegionSize(&fallbackSize, kFallbackRegion) != 0) {
        debugLog(3, "Unable to get the region size for region '%d'", kFallbackRegion);
        return -1;
    }
    fallback.assign(fallbackSize, 0);
    // The size is tested first, so an empty region is refused before any read is sent to the
    // device.
    if (fallbackSize == 0 || ryxReadRegionToBuffer(kFallbackRegion, fallback.data(), fallbackSize) != 0) {
        debugLog(3, "Region upload failed for the region '%d'.", kFallbackRegion);
        return -1;
    }
    // The region header kept behind the first image header, then its pages.
    if (fallbackSize < kImageHeader) {
        debugLog(3, "DriveDataManager::ryxIteratePagesInBuffer region 0x%x holds no image header", kFallbackRegion);
        return -1;
    }
    // The sum is made in 64 bits: an erased field of 0xFFFFFFFF plus 84 would wrap to 83 in 32
    // bits and pass the bounds check below.
    uint64_t t = uint64_t(le32(fallback.data() + 76)) + kImageHeader;
    if (t + kRegionHeader > fallbackSize) {
        debugLog(3, "DriveDataManager::ryxIteratePagesInBuffer region header at %llu passes region 0x%x",
                 static_cast<unsigned long long>(t), kFallbackRegion);
        return -1;
    }
    std::copy(fallback.data() + t, fallback.data() + t + kRegionHeader, header);
    // Erased flash reads as 0xFF throughout: its header would pass for a
    // valid one of 0xFFFF bytes. An erased copy sends the dump on to the
    // configuration image.
    if (erased(header))
        return kErasedFallback;
    // The buffer is the whole fallback region, so the pages are located by t and not by header
    // byte 3. A field of 0x2000 puts the region header at 0x2054 and the first page at 0x205C. The
    // cast loses nothing, as t + 8 was checked against the 32-bit size.
    if (ryxIteratePages(fallback.data(), header, fallbackSize, kFallbackRegion, static_cast<uint32_t>(t + 8), out) !=
        0)
        return -1;
    return 0;
}

// Last source of pages: reads the whole firmware region, finds the image of type 1 chained to it
// and walks that image's data as a region of its own. Failures are written into the report itself,
// and the status of the walk is returned unchanged, kErasedFallback included.
int ExpanderChip::ryxPerformConfigurationPageDump(std::ostream& out)
{
    uint32_t size = 0;
    if (getRegionSize(&size, kFirmwareRegion) != 0) {
        put(out, "Unable to get the region size for region '%x'", kFirmwareRegion);
        return -1;
    }
    std::vector<uint8_t> image(size);
    if (size == 0 || ryxReadRegionToBuffer(kFirmwareRegion, image.data(), size) != 0) {
        put(out, "Region upload failed for the region '%d'\n", kFirmwareRegion);
        return -1;
    }
    int64_t offset = concatenatedImageByType(image.data(), size, 1);
    if (offset < 0) {
        put(out, "Firmware does not have the concatenated configuration image.");
        return -1;
    }
    const uint8_t* header = image.data() + offset;
    // The data offset is relative to the image's header, not to the region: an image at 0x30000
    // with 0x100 in this field has its data at 0x30100.
    uint64_t start = uint64_t(offset) + le32(header + 60);
    uint32_t length = le32(header + 56);
    // The configuration region must lie inside the firmware region.
    if (start > size || length > size - start) {
        // Testing start first keeps size - start from going below zero, and comparing length with
        // the remainder avoids a sum that could overflow.
        put(out, "Firmware does not have the concatenated configuration image.");
        return -1;
    }
    // The walk gets a pointer to the data and its length, so page offsets count from there and its
    // bounds are those of the configuration data, not of the firmware region.
    int status = ryxIteratePagesInBuffer(kFirmwareRegion, image.data() + start, length, out);
    if (status != 0)
        put(out, "Failed to iterate through the config pages.\n");
    return status;
}

// Entry point of the page report. The manufacturing region must be readable even if it is erased,
// since only its header sends the walk on to the other sources; a failed size query or read ends
// the report with -1.
int ExpanderChip::processEnclConfigPages(std::ostream& out)
{
    uint32_t size = 0;
    if (getRegionSize(&size, kManufacturingRegion) != 0) {
        put(out, "Failed to get the region size of the Manufacturing page.\n");
        return -1;
    }
    // Besides an empty region, a size that is not a whole number of 32-bit words is refused before
    // the upload.
    if (size == 0 || size % 4 != 0) {
        put(out, "Invalid region size '%d' retrieved for the region '%d'\n", size, kManufacturingRegion);
        return -1;
    }
    std::vector<uint8_t> region(size);
    if (ryxReadRegionToBuffer(kManufacturingRegion, region.data(), size) != 0) {
        put(out, "Region upload failed for the region '%d'\n", kManufacturingRegion);
        return -1;
    }
    int status = ryxIteratePagesInBuffer(kManufacturingRegion, region.data(), size, out);
    if (status != 0)
        put(out, "Failed to iterate through the config pages.\n");
    // Only the erased result leads to the configuration image; after -1 no other source is tried.
    // The status of the dump replaces the 2, so a successful dump makes the whole report succeed.
    if (status == kErasedFallback)
        status = ryxPerformConfigurationPageDump(out);
    return status;
}
