// The state listing of an enclosure's chip (show.txt): expander state,
// firmware version, SAS address, product, secure state (Tarvel), network
// addresses, manufacturing data, temperature and the host's clock. Every
// line has its "Not Available" form; a failed request never ends the
// listing. Page fields are read only where the page holds them.
#include <cstring>
#include <ctime>
#include <ostream>
#include <string>
#include <vector>

#include "datamgr/DriveDataManager.h"
#include "datamgr/ExpanderChip.h"
#include "datamgr/ExpanderText.h"
#include "output/DebugLog.h"
#include "storagelib/abi/Answer.h"
#include "storagelib/abi/ScsiDevice.h"

using expander::le32;
using expander::put;

namespace {

constexpr uint32_t kRyxDeviceId = 0xC380002C;
constexpr uint32_t kRyxSasHigh = 0xC0000048;
constexpr uint32_t kRyxSasLow = 0xC000004C;
constexpr uint8_t kNetworkBuffer = 0xC5;
// 65532 is the largest multiple of four that a 16-bit length can hold.
constexpr uint16_t kSesPageBytes = 0xFFFC;
const char kNotAvailable[] = "Not Available";

// The product names of the supported chips by component id and revision.
std::string productName(uint32_t id, uint32_t revision)
{
    static const char* const ryxSteps[] = {"A0", "A1", "B0", "B1"};
    static const char* const tarvelSteps[] = {"A0", "B0"};
    char name[64] = "";
    // The id tests answer 0 for a match, and the revision bound keeps the index inside the step
    // table. An unknown id or step leaves the name empty, which the caller takes as "print no
    // product line".
    if (ExpanderChip::isRyxComponentId(id) == 0 && revision < 4)
        std::snprintf(name, sizeof name, "Ryx %X %s", id, ryxSteps[revision]);
    else if (ExpanderChip::isTarvelComponentId(id) == 0 && revision < 2)
        std::snprintf(name, sizeof name, "Tarvel %X %s", id, tarvelSteps[revision]);
    return name;
}

bool isSpaceChar(char c)
{
    // The fixed list does not depend on the locale and takes bytes above 0x7F, which std::isspace
    // would need cast to unsigned char.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string trimText(std::string text)
{
    // For text that is all blanks, first reaches the end, the second loop does not run and the
    // result is empty, so line() prints it as Not Available.
    size_t first = 0;
    while (first < text.size() && isSpaceChar(text[first]))
        ++first;
    size_t last = text.size();
    while (last > first && isSpaceChar(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

// Bytes [from, to) of a page as text, ending at the first NUL.
std::string pageText(const std::vector<uint8_t>& page, size_t from, size_t to)
{
    std::string text;
    // The page size bounds the loop as well, so a caller may pass an end beyond a short page.
    for (size_t i = from; i < to && i < page.size() && page[i] != 0; ++i)
        text += static_cast<char>(page[i]);
    return text;
}

void line(std::ostream& out, const char* label, const std::string& value)
{
    // An empty value stands for a missing one: callers pass "" after a failed read and need no
    // branch of their own.
    put(out, "%-25s : %s\n", label, value.empty() ? kNotAvailable : value.c_str());
}

}  // namespace

void ExpanderChip::ryxShowExpanderState(std::ostream& out)
{
    std::vector<uint8_t> page(2048);
    // Bit 0 of byte 1 is the unrecoverable condition bit of the SES enclosure status page. The
    // critical and non-critical bits beside it do not change the state printed here.
    if (m_manager.GetEnclosurePages(m_target.sesPersistentId, 0x02, 2048, page.data()) != 0)
        line(out, "Expander State", kNotAvailable);
    else
        line(out, "Expander State", (page[1] & 1) ? "FAULTY" : "OK");
}

int ExpanderChip::dwxGetFirmwareRegionVersion(uint8_t bufferId, uint32_t* version)
{
    // READ BUFFER (10) in vendor mode; bytes 6 to 8 hold the allocation length, 0x000100, which
    // must match the 256 bytes of head. The 40 passed below is where the version field ends, 36 +
    // 4.
    uint8_t cdb[10] = {0x3C, 0x01, bufferId, 0, 0, 0, 0, 0x01, 0x00, 0};
    uint8_t head[256] = {};
    // The version stands in the region's header at byte 36.
    int status = scsiIn(cdb, sizeof cdb, head, sizeof head, 40);
    if (status == 0)
        *version = le32(head + 36);
    return status;
}

void ExpanderChip::ryxPrintFirmwareVersion(std::ostream& out)
{
    uint32_t version = 0;
    int status = -1;
    // The regions are tried in this order until one gives a usable version. 0 and 0xFFFFFFFF count
    // as no version, so a region that reads well but holds either of them passes the search on to
    // the next.
    for (uint8_t region : {uint8_t(0xE1), uint8_t(0x00), uint8_t(0xE2), uint8_t(0x80)}) {
        version = 0;
        status = dwxGetFirmwareRegionVersion(region, &version);
        if (status == 0 && version != 0 && version != 0xFFFFFFFF)
            break;
    }
    // The loop can also end without a hit, leaving the last region's result, so the same test is
    // repeated. A version of 0x0A010203 prints in decimal, byte by byte, as 10.01.02.03.
    if (status != 0 || version == 0 || version == 0xFFFFFFFF)
        line(out, "Firmware Version", kNotAvailable);
    else
        put(out, "%-25s : %02d.%02d.%02d.%02d\n", "Firmware Version", version >> 24, (version >> 16) & 0xFF,
            (version >> 8) & 0xFF, version & 0xFF);

    uint32_t id = 0, revision = 0;
    bool product = false;
    // Both branches print the address and fill id, revision and product for the shared product
    // line below. A Tarvel is asked through SMP, the other chips through reads of their memory.
    if (m_isTarvel) {
        uint64_t sas = 0;
        if (getExpSasAddress(&sas) == 0)
            put(out, "%-25s : %08x:%08x\n", "SAS Address", static_cast<uint32_t>(sas >> 32),
                static_cast<uint32_t>(sas));
        else
            line(out, "SAS Address", kNotAvailable);
        uint8_t rev = 0;
        product = getExpComponentIDonSMPInterface(&id, &rev) == 0;
        revision = rev;
    } else {
        // The address stands in two registers; both reads must succeed, or half an address would
        // be printed.
        uint8_t high[4] = {}, low[4] = {};
        if (quorvaneScsiMemoryRead(kRyxSasHigh, high, 4) == 0 && quorvaneScsiMemoryRead(kRyxSasLow, low, 4) == 0)
            put(out, "%-25s : %08x:%08x\n", "SAS Address", le32(high), le32(low));
        else
            line(out, "SAS Address", kNotAvailable);
        uint32_t word = 0;
        product = getComponentId(&word, kRyxDeviceId) == 0;
        // The component id is the upper half of the dword and the revision is bits 8 to 15:
        // 0x12340200 gives id 0x1234 and revision 2, the step "B0" in productName.
        id = word >> 16;
        revision = (word >> 8) & 0xFF;
        debugLog(3, "Ryx ComponentID = %x, revision = %d.", id, revision);
    }
    // Three outcomes: a failed read prints Not Available, a known chip prints its name, and a chip
    // that answered but is not in the tables gets no line.
    if (!product)
        line(out, "Product Id", kNotAvailable);
    else if (!productName(id, revision).empty())
        line(out, "Product Id", productName(id, revision));
    if (m_isTarvel)
        tarvelSGPrintSecureFwInfo(out);
}

void ExpanderChip::tarvelSGPrintSecureFwInfo(std::ostream& out)
{
    uint64_t sas = 0;
    // The address serves as a probe here and its value is not used: if it cannot be read, the
    // Secure Status line is left out altogether.
    if (getExpSasAddress(&sas) != 0)
        return;
    // The header, the state word and the CRC: one dword asked.
    uint8_t response[12] = {};
    const uint8_t request[4] = {SMP_FRAME_REQUEST, SMP_VENDOR_SECURE_STATE, smpAllocatedDwords(sizeof response), 0x00};
    int status = smp(request, sizeof request, response, sizeof response);
    // A failed function result comes with no state: the state reads
    // Unknown (the transport notes the expander's failed answer, which
    // fails the view; the chip family that is asked has the function).
    if (status == 0 && response[2] != 0)
        status = -1;
    uint32_t words[2];
    // Word 0 is the SMP response header and word 1 the state, whose bytes are reversed before it
    // is compared.
    std::memcpy(words, response, sizeof words);
    words[0] = swapDwordBytes(words[0]);
    words[1] = swapDwordBytes(words[1]);
    put(out, "%-25s : ", "Secure Status");
    static const char* const states[] = {"Unsecured\n", "Configurable Secure\n", "Hard Secure\n"};
    // The status has to be tested first: the buffer starts zeroed, so a request that brought
    // nothing back would otherwise read as state 0, Unsecured.
    if (status != 0) {
        out << "Unknown\n";
    } else if (words[1] <= 2) {
        out << states[words[1]];
    } else {
        // A state out of range is tried in the other byte order: 0x01000000 turns into 1 and
        // prints Configurable Secure. Zero needs no case here, as it is the same in both orders.
        uint32_t again = swapDwordBytes(words[1]);
        out << (again == 1 ? "Configurable Secure\n" : again == 2 ? "Hard Secure\n" : "Unknown\n");
    }
}

void ExpanderChip::ryxiAssignMacAddress(std::ostream& out)
{
    std::vector<uint8_t> page;
    // The address is bytes 4 to 9, so the page must hold at least ten bytes.
    if (ryxiGetConfigPage(0xFE05, 0, page) != 0 || page.size() <= 9) {
        line(out, "MAC Address", kNotAvailable);
        return;
    }
    put(out, "%-25s : %02X", "MAC Address", page[4]);
    for (int i = 5; i <= 9; ++i)
        put(out, "-%02X", page[i]);
    out << '\n';
}

void ExpanderChip::ryxiAssignIPAddress(std::ostream& out)
{
    // The label goes out first, so every path below has to finish the line with a value and a
    // newline.
    put(out, "%-25s : ", "IP Address");
    std::vector<uint8_t> page;
    if (ryxiGetConfigPage(0xFF27, 0, page) != 0 || page.size() < 8) {
        put(out, "%s\n", kNotAvailable);
        return;
    }
    uint8_t mode = page.size() > 28 ? page[28] : 0;
    // A nonzero byte 28 makes the network buffer the first source of the address; a page too short
    // to hold that byte counts as zero. The 12 passed to scsiIn is the end of the address at bytes
    // 8 to 11. If the read fails, control falls through to the address in the page.
    if (mode != 0) {
        uint8_t cdb[10] = {0x3C, 0x01, kNetworkBuffer, 0, 0, 0, 0, 0, 56, 0};
        uint8_t current[56] = {};
        if (scsiIn(cdb, sizeof cdb, current, sizeof current, 12) == 0) {
            put(out, "%u.%u.%u.%u\n", current[8], current[9], current[10], current[11]);
            return;
        }
    }
    put(out, "%d.%d.%d.%d\n", page[4], page[5], page[6], page[7]);
}

void ExpanderChip::ryxiAssignMfgRevision(std::ostream& out)
{
    std::vector<uint8_t> page;
    // One check covers the three fields, which end at byte 32; if it fails, the empty strings make
    // line() print Not Available for each.
    bool ids = ryxiGetConfigPage(0xFF01, 0, page) == 0 && page.size() > 35;
    line(out, "Mfg. Vendor Id", ids ? trimText(pageText(page, 4, 12)) : "");
    line(out, "Mfg. Product Id", ids ? trimText(pageText(page, 12, 28)) : "");
    line(out, "Mfg. Revision Level", ids ? trimText(pageText(page, 28, 32)) : "");

    // On failure the five labels are still printed, so the listing keeps the same lines whatever
    // the page gives.
    if (ryxiGetConfigPage(0xFF0F, 0, page) != 0 || page.size() < 48) {
        for (const char* label : {"Mfg. Associated FW Rev", "Mfg. Revision", "Product Name", "Platform Name",
                                  "Time Stamp"})
            line(out, label, kNotAvailable);
        return;
    }
    put(out, "%-25s : %02d:%02d:%02d:%02d\n", "Mfg. Associated FW Rev", page[8], page[9], page[10], page[11]);
    put(out, "%-25s : %02d:%02d:%02d:%02d\n", "Mfg. Revision", page[12], page[13], page[14], page[15]);
    line(out, "Product Name", trimText(pageText(page, 20, 40)));
    size_t start = 40;
    while (start < page.size() && page[start] == ' ')
        ++start;
    line(out, "Platform Name", trimText(pageText(page, start, page.size())));
    // The stamp is packed: year in bits 0 to 7, month in 8 to 11, day in 12 to 16, hour in 17 to
    // 21, minute in 22 to 27. 0x0B5AF618 prints as 06/15/24  13:45.
    uint32_t stamp = le32(page.data() + 16);
    put(out, "%-25s : %02d/%02d/%02d  %02d:%02d\n", "Time Stamp", (stamp >> 8) & 0x0F, (stamp >> 12) & 0x1F,
        stamp & 0xFF, (stamp >> 17) & 0x1F, (stamp >> 22) & 0x3F);
}

void ExpanderChip::ryxPrintPlatformSerial(std::ostream& out)
{
    std::vector<uint8_t> page;
    // The serial runs from byte 8 to the first NUL or the page's end, so nine bytes are the least
    // that can hold one.
    bool read = ryxiGetConfigPage(0xFE02, 0, page) == 0 && page.size() >= 9;
    line(out, "Platform Serial", read ? trimText(pageText(page, 8, page.size())) : "");
}

void ExpanderChip::ryxPrintMfgDetails(std::ostream& out)
{
    // The network lines are left out only when a chip other than Tarvel answers with bit 6 of its
    // component word set. A failed read keeps them, and they then show their own Not Available if
    // need be.
    bool network = true;
    if (!m_isTarvel) {
        uint32_t word = 0;
        if (getComponentId(&word, kRyxDeviceId) == 0 && (word & 0x40))
            network = false;
    }
    if (network) {
        ryxiAssignMacAddress(out);
        ryxiAssignIPAddress(out);
    }
    ryxiAssignMfgRevision(out);
    ryxPrintPlatformSerial(out);
}

int ExpanderChip::ryxGetTemperatureValueFromSESInCelsius(int32_t* degrees)
{
    // The element index of the first temperature sensor, from the type
    // descriptor headers of the first enclosure descriptor.
    std::vector<uint8_t> config(kSesPageBytes);
    if (m_manager.GetEnclosurePages(m_target.sesPersistentId, 0x01, kSesPageBytes, config.data()) != 0)
        return -1;
    const size_t held = fw::pageHeld(config.data(), kSesPageBytes);
    // Byte 11 is the length of what follows the first twelve bytes, and byte 10 the number of
    // four-byte type headers after that. With a length of 36 the headers start at byte 48.
    size_t at = 12 + size_t(config[11]);
    // The headers the page lists lie within it, or it cannot be read.
    if (held < 12 || at + 4 * size_t(config[10]) > held) {
        m_manager.refuseEnclosurePage(m_target.sesPersistentId, 0x01, kSesPageBytes,
                                      "the page holds " + std::to_string(held) +
                                          " bytes, short of its type descriptor headers");
        return -1;
    }
    uint32_t index = 0, count = 0;
    bool found = false;
    for (uint32_t k = 0; k < config[10]; ++k, at += 4) {
        if (config[at] == 0x04) {
            count = config[at + 1];
            found = true;
            break;
        }
        // In the status page each type has one overall element ahead of its individual ones, hence
        // the extra 1. Types with 24 and 2 elements before the sensors take 25 + 3 = 28 places.
        index += config[at + 1] + 1u;
    }
    if (!found)
        return -1;
    // Steps over the overall element of the temperature type itself, from place 28 to 29 in that
    // example.
    index += 1;
    std::vector<uint8_t> status(kSesPageBytes);
    if (m_manager.GetEnclosurePages(m_target.sesPersistentId, 0x02, kSesPageBytes, status.data()) != 0)
        return -1;
    const size_t statusHeld = fw::pageHeld(status.data(), kSesPageBytes);
    for (uint32_t k = 0; k < count; ++k) {
        // Status elements are four bytes each after an eight-byte header, so element 29 starts at
        // byte 124.
        size_t word = 8 + 4 * size_t(index + k);
        if (word + 4 > statusHeld) {
            m_manager.refuseEnclosurePage(m_target.sesPersistentId, 0x02, kSesPageBytes,
                                          "the page holds " + std::to_string(statusHeld) +
                                              " bytes, short of its temperature sensors");
            return -1;
        }
        debugLog(3, "Descriptor %d of %d has DWORD %X", k, count, le32(status.data() + word));
        // A raw value of 0 means no reading, so the search moves on to the next sensor; the first
        // one with a reading decides the result.
        if (status[word + 2] != 0) {
            // SES stores the temperature with an offset of 20: raw 65 is 45 degrees. Raw 10 would
            // be -10 and is raised to 0, which ryxAddTemperatureDetails prints as Not Available.
            int32_t value = int32_t(status[word + 2]) - 20;
            *degrees = value > 0 ? value : 0;
            return 0;
        }
    }
    return -1;
}

void ExpanderChip::ryxAddTemperatureDetails(std::ostream& out)
{
    put(out, "%-25s : ", "Temperature *C/*F");
    int32_t celsius = 0;
    if (ryxGetTemperatureValueFromSESInCelsius(&celsius) != 0 || celsius <= 0 || celsius > 254) {
        out << "Not Available\n";
        return;
    }
    // Fahrenheit is worked out in whole tenths to avoid floating point: 23 degrees gives 23 * 18 +
    // 320 = 734, printed as 73.4.
    int32_t tenths = celsius * 18 + 320;
    put(out, "%d.%d *C / %d.%d *F\n", celsius, 0, tenths / 10, tenths % 10);
}

// The order of the calls is the order of the listing. Each step prints its own form of a failure
// and returns nothing, so the command itself returns 0.
int ExpanderChip::processEnclShowCommand(std::ostream& out)
{
    out << '\n';
    ryxShowExpanderState(out);
    ryxPrintFirmwareVersion(out);
    ryxPrintMfgDetails(out);
    ryxAddTemperatureDetails(out);
    std::time_t now = std::time(nullptr);
    std::tm local;
    // localtime_r fills the caller's own tm and returns null on failure; local is uninitialised
    // until then, so it is read only in this branch.
    if (now != std::time_t(-1) && localtime_r(&now, &local))
        put(out, "%-25s : %02d/%02d/%02d %02d:%02d:%02d\n", "System Time", local.tm_mon + 1, local.tm_mday,
            local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    else
        put(out, "%-25s : Not Available\n", "System Time");
    return 0;
}
