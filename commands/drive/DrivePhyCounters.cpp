// "/cx/ex/sx show phyerrorcounters": the SATA phy event counters log (11h)
// and the SAS protocol-specific port log page (18h) of each drive.
#include "commands/drive/DriveViews.h"

#include "model/PhysicalDevice.h"
#include "output/DebugLog.h"
#include "output/ResultCatalogue.h"

#include <cstdio>
#include <memory>

namespace {

// Reads the link error counters of one drive and puts them into the response data.
// showPhyErrorCounters asks for the drive's interface type, fetches the raw log and hands it to
// showSata or showSas, which walk it by the lengths it carries. Neither walk goes past kLogBytes.
// SATA counters become one object per drive, SAS counters one row per phy. Refusals and read
// errors become rows in view.sink; only a wrong SAS page ends the command.
constexpr uint8_t kSas = 1, kSata = 2;
constexpr size_t kLogBytes = 512;
constexpr int kMsgNoProtocolPage = 0x51A2;

struct CounterName {
    uint16_t id;
    const char* name;
};

// The names become keys of the drive's JSON object, so each has to be distinct. An identifier with
// no entry here is listed by number under Details, except 1, which is left out.
const CounterName kSataPhyEventCounterNames[] = {
    {0x002, "Response for data FIS"},
    {0x003, "Response for device-to-host data FIS"},
    {0x004, "Response for host-to-device data FIS"},
    {0x005, "Response for non-data FIS"},
    {0x006, "Response for device-to-host non-data FIS"},
    {0x007, "Response for host-to-device non-data FIS"},
    {0x008, "Device-to-host non-data FIS retries"},
    {0x009, "Transition from drive PHYRDY to drive PHYRDYn"},
    {0x00A, "Signature device-to-host register FISes due to COMRESET"},
    {0x00B, "CRC errors within host-to-device FIS"},
    {0x00D, "Non CRC errors within host-to-device FIS"},
    {0x00F, "Response for host-to-device data FIS, CRC"},
    {0x010, "Response for host-to-device data FIS, non-CRC"},
    {0x012, "Response for host-to-device non-data FIS, CRC"},
    {0x013, "Response for host-to-device non-data FIS, non-CRC"},
    {0xC00, "PM: host-to-device non-data FIS, R_ERR(p) due to collision"},
    {0xC01, "PM: signature register - device-to-host FISes"},
    {0xC02, "PM: corrupts CRC propagation of device-to-host FISes"},
};

const char* getPhyEventCounterName(uint16_t identifier)
{
    for (const CounterName& c : kSataPhyEventCounterNames)
        if (c.id == (identifier & 0x0FFF))
            return c.name;
    return nullptr;
}

// The first byte is widened before its shift, because a value of 0x80 or more moved up 24 bits
// would not fit a signed int. Bytes 00 00 01 02 give 258.
uint32_t be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

void showSata(DriveView& view, const uint8_t* log)
{
    json::Object drive;
    json::Array details;
    size_t at = 4;
    while (at + 2 <= kLogBytes) {
        // The word is little-endian: bits 0-11 hold the identifier, bits 12-14 the data length in
        // 2-byte units, bit 15 the vendor mark. Bytes 0A 20 give 0x200A, so identifier 0x00A with
        // 4 data bytes, and the walk moves on by 6.
        const uint16_t word = static_cast<uint16_t>(log[at] | (log[at + 1] << 8));
        if (word == 0)
            break;
        const uint16_t id = word & 0x0FFF;
        const size_t length = ((word >> 12) & 0x07) * 2;
        const bool vendor = word & 0x8000;
        if (at + 2 + length > kLogBytes)
            break;
        uint64_t value = 0;
        // Up to 14 data bytes can be coded, but only the first 8 fit the value; the step at the
        // end of the loop still passes over them all.
        for (size_t k = 0; k < length && k < 8; ++k)
            value |= static_cast<uint64_t>(log[at + 2 + k]) << (8 * k);
        // Vendor counters are not looked up by name, since their numbers may equal standard ones
        // with another meaning.
        const char* name = vendor ? nullptr : getPhyEventCounterName(id);
        char text[32];
        if (name != nullptr) {
            std::snprintf(text, sizeof text, "%ld", static_cast<long>(value));
            drive[name] = json::String(text);
        } else if (id != 1) {
            json::Object entry;
            std::snprintf(text, sizeof text, "0x%x", id);
            entry["ID"] = json::String(text);
            entry["Vendor"] = json::Number(vendor ? 1 : 0);
            entry["Data Length"] = json::Number(static_cast<int>(length));
            std::snprintf(text, sizeof text, "%4ld", static_cast<long>(value));
            entry["Value"] = json::String(text);
            details.pushBack(entry);
        }
        at += 2 + length;
    }
    if (!details.empty())
        drive["Details"] = details;
    view.sink.responseData()[view.path] = drive;
}

// False when the page is not the protocol-specific port page.
bool showSas(DriveView& view, const uint8_t* page)
{
    const size_t pageLength = static_cast<size_t>((page[2] << 8) | page[3]);
    debugLog(4, "ShowDriveOpStatus::process - PageLength:%d PageCode:0x%x SubPageCode:%d", static_cast<int>(pageLength),
             page[0], page[1]);
    if (page[0] != 0x18)
        return false;
    json::Array rows;
    json::Object row = view.driveRow;
    // Lengths are added in full width and every step is checked against the
    // page and the buffer, so a drive's odd lengths cannot stall or overrun
    // the walk.
    size_t at = 4;
    size_t remaining = pageLength;
    while (remaining > 0 && at + 8 <= kLogBytes) {
        // Byte 3 leaves out the parameter's own 4-byte header. With one 48-byte phy descriptor it
        // holds 52, so the parameter spans 56 bytes: 8 before the descriptor and 48 in it.
        const size_t parameterBytes = static_cast<size_t>(page[at + 3]) + 4;
        if (parameterBytes > remaining || at + parameterBytes > kLogBytes)
            break;
        row["PortNum"] = json::Number((page[at] << 8) | page[at + 1]);
        const unsigned phys = page[at + 7];
        size_t descriptor = at + 8;
        for (unsigned k = 0; k < phys; ++k) {
            // Both limits are needed: a phy count larger than the parameter can hold would
            // otherwise read the next port's bytes as counters.
            if (descriptor + 48 > kLogBytes || descriptor + 48 > at + parameterBytes)
                break;
            const uint8_t* p = page + descriptor;
            row["PhyNo"] = json::Number(p[1]);
            row["InvalDwdCnt"] = json::UnsignedNumber(be32(p + 32));
            row["RungDispartyErrCnt"] = json::UnsignedNumber(be32(p + 36));
            row["LosOfDwrdSynCnt"] = json::UnsignedNumber(be32(p + 40));
            row["PhyResetPrbCnt"] = json::UnsignedNumber(be32(p + 44));
            rows.pushBack(row);
            descriptor += static_cast<size_t>(p[3]) + 4;
        }
        remaining -= parameterBytes;
        at += parameterBytes;
    }
    if (!rows.empty()) {
        view.sink.responseData()[view.path] = rows;
        view.sink.wantPhyLegend();
    }
    return true;
}

}  // namespace

std::string phyCounterLegend()
{
    return "EID-Enclosure Persistent ID|Slt-Slot No/Drive Bay No|PD-Drive|PID-Persistent ID|PortNum - Port Number\n"
           "PhyNo - Phy Number | InvalDwdCnt - Invalid dword count|RungDispartyErrCnt - Running Disparity error count\n"
           "LosOfDwrdSynCnt - Loss of dword synchronization count | PhyResetPrbCnt - Phy reset problem count\n";
}

// Returns true only when the command has been ended and *rc set. A refused or unreadable drive
// returns false, because its row and the result 255 already report it.
bool showPhyErrorCounters(DriveView& view, int* rc)
{
    uint8_t interfaceType = 0;
    view.drive->getInterfaceType(&interfaceType);
    if (interfaceType != kSas && interfaceType != kSata) {
        view.sink.row(view.where, "Phy error counters is not supported for the device", "CLI", -1);
        view.sink.setResult(255);
        return false;
    }
    uint8_t* raw = nullptr;
    const int status = view.drive->getDrvErrCounters(&raw);
    // Ownership is taken before the status is tested, so the buffer is released on every path, the
    // failed read included. It must come from new[].
    std::unique_ptr<uint8_t[]> log(raw);
    if (status != 0) {
        view.sink.failedRow(view.where, status, "Failed reading drive phy error counters");
        view.sink.setResult(255);
        return false;
    }
    if (!log) {
        view.sink.row(view.where, "ResRepPhy is NULL", "CLI", -1);
        view.sink.setResult(255);
        return false;
    }
    if (interfaceType == kSata) {
        showSata(view, log.get());
        return false;
    }
    if (!showSas(view, log.get())) {
        *rc = view.sink.endCommand(-1, catalogueMessage(kMsgNoProtocolPage));
        return true;
    }
    return false;
}
