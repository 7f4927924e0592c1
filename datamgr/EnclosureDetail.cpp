// The enclosure detail view and the SCSI requests sent to an enclosure's SES
// device: its paths, its unit serial number and the setting of its clock.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "datamgr/ConfigDataManager.h"
#include "datamgr/CtrlDataManager.h"
#include "datamgr/DriveDataManager.h"
#include "storagelib/abi/Answer.h"
#include "storagelib/abi/ScsiDevice.h"
#include "facade/VantorumFacade.h"
#include "model/ReplyArray.h"
#include "output/DebugLog.h"

namespace {

// The records of the enclosure inventory's lists and of a path.
constexpr size_t kEnclEntryBytes = sizeof(KV8_ENCL_INFO);
constexpr size_t kOemEntryBytes = sizeof(KV8_ENCL_OEM_INFO);
constexpr size_t kPathEntryBytes = sizeof(KV8_PD_PATH_INFO);
// Size of the first read of a page: 4 header bytes and 28 bytes of content. A page that reports
// more is requested a second time.
constexpr uint32_t kSerialFirstBytes = 32;

// Stops at the first zero byte or at length, so a field that fills its whole width needs no
// terminator. Other bytes outside 0x20 to 0x7E become spaces, and padding is not trimmed.
std::string printable(const uint8_t* bytes, size_t length)
{
    std::string s;
    for (size_t i = 0; i < length && bytes[i]; ++i)
        s += (bytes[i] >= 0x20 && bytes[i] < 0x7F) ? static_cast<char>(bytes[i]) : ' ';
    return s;
}

const char* typeText(uint8_t type)
{
    switch (type) {
    case 1: return "Virtual SES";
    case 2: return "SAS Expander";
    case 3: return "Managed PCIe Switch";
    default: return "Unknown";
    }
}

// getEnclObjData leaves the field out for subtype 1, so that value does not show there as
// "Unknown".
const char* subtypeText(uint8_t subtype)
{
    switch (subtype) {
    case 22: return "-";
    case 2: return "Generic SGPIO";
    case 3: return "Generic UBM";
    case 4: return "Generic PCIe4 Switch";
    case 5: return "Generic PCIe5 Switch";
    case 16: return "IOM";
    case 23: return "VUR UBM";
    default: return "Unknown";
    }
}

const char* locationText(uint8_t location)
{
    switch (location) {
    case 1: return "Internal";
    case 2: return "External";
    case 3: return "On-Board";
    default: return "Unknown";
    }
}

}  // namespace

// The device id travels in the first 16-bit word of a cleared mailbox. The result is -1 without a
// facade, else the request's status, and *paths is replaced only when that status is 0.
int DriveDataManager::getEnclPDInfo(uint16_t deviceId, fw::HeldAnswer* paths)
{
    VantorumFacade* facade = VantorumFacade::getInstance();
    if (!facade)
        return -1;
    KV8_DCMD_MBOX mbox;
    std::memset(&mbox, 0, sizeof mbox);
    mbox.s[0] = deviceId;
    fw::HeldAnswer held;
    // The enclosure list names this device as the enclosure's SES device:
    // "the id is not valid" about it is a failed read, never "no such
    // device".
    uint32_t status = facade->getDriveInfo(m_ctrlId, nullptr, nullptr, nullptr, nullptr, mbox, &held, nullptr,
                                           nullptr, nullptr);
    if (status == 0)
        *paths = std::move(held);
    return static_cast<int>(status);
}

// Reads the list of supported pages first and asks for the serial number page 0x80 only if it is
// listed; otherwise the result is -1. On 0 the caller owns *page and must free it with delete[].
// The page includes its 4-byte header, which pageBytes counts too. On failure neither output is
// written.
int DriveDataManager::getEnclosureSerialNum(uint16_t sesPersistentId, uint8_t** page, uint32_t* pageBytes)
{
    debugLog(3, "DriveDataManager::getEnclosureSerialNum Entering");
    // Sends an INQUIRY for one vital product data page. The allocation length goes in high byte
    // first: 300 is 0x012C, sent as 0x01, 0x2C. The buffer is cleared before each request, so
    // nothing from an earlier read can pass for part of the new answer.
    auto inquiry = [&](uint8_t code, std::vector<uint8_t>& buffer, uint32_t allocation) {
        const uint8_t cdb[6] = {0x12, 0x01, code, static_cast<uint8_t>(allocation >> 8),
                                static_cast<uint8_t>(allocation & 0xFF), 0x00};
        std::fill(buffer.begin(), buffer.end(), 0);
        return static_cast<int>(sesRequest(sesPersistentId, cdb, sizeof cdb, buffer.data(),
                                            static_cast<uint32_t>(buffer.size()), VT8_DATA_FLAG_OUT_OF_LIB, 0));
    };
    // Supported pages, read again whole when longer than the first read.
    // A page is read within what it claims and its buffer holds (the
    // transport fails one that claims more than arrived).
    std::vector<uint8_t> pages(kSerialFirstBytes);
    int status = inquiry(0x00, pages, kSerialFirstBytes);
    if (status != 0)
        return status;
    // (A 16-bit allocation length asks for at most 0xFFFF bytes.)
    auto whole = [](const std::vector<uint8_t>& page) {
        // Bytes 2 and 3 hold the length of what follows the 4-byte header. A length of 36 gives
        // 40, more than the first 32 bytes, and so leads to a second read.
        return std::min<size_t>(4u + scsiBe16(page.data() + 2), 0xFFFF);
    };
    if (whole(pages) > pages.size()) {
        pages.assign(whole(pages), 0);
        status = inquiry(0x00, pages, static_cast<uint32_t>(pages.size()));
        if (status != 0)
            return status;
    }
    const size_t listEnd = fw::pageHeld(pages.data(), pages.size());
    bool listed = false;
    // Page codes start after the header, one byte each.
    for (size_t i = 4; i < listEnd && !listed; ++i)
        listed = pages[i] == 0x80;
    if (!listed)
        return -1;

    std::vector<uint8_t> serial(pages.size() > kSerialFirstBytes ? pages.size() : kSerialFirstBytes);
    status = inquiry(0x80, serial, static_cast<uint32_t>(serial.size()));
    // A serial number longer than the first buffer holds is read again whole.
    if (status == 0 && whole(serial) > serial.size()) {
        serial.assign(whole(serial), 0);
        status = inquiry(0x80, serial, static_cast<uint32_t>(serial.size()));
    }
    if (status == 0) {
        const size_t held = fw::pageHeld(serial.data(), serial.size());
        uint8_t* out = new uint8_t[held ? held : 1];
        std::memcpy(out, serial.data(), held);
        *page = out;
        if (pageBytes)
            *pageBytes = static_cast<uint32_t>(held);
    }
    debugLog(3, "DriveDataManager::getEnclosureSerialNum Exiting retCode:%d", status);
    return status;
}

// Fills a SET TIMESTAMP command and its 12-byte parameter list, whose length goes in cdb[9]. The
// time is in milliseconds, six bytes with the highest first, at parameters 4 to 9. One second is
// 1000 ms, or 0x3E8, so parameters[8] is 0x03 and parameters[9] is 0xE8.
void DriveDataManager::buildSetTimestamp(int64_t secondsSinceEpoch, uint8_t cdb[12], uint8_t parameters[12])
{
    std::memset(cdb, 0, 12);
    std::memset(parameters, 0, 12);
    cdb[0] = 0xA4;
    cdb[1] = 0x0F;
    cdb[9] = 12;
    uint64_t ms = static_cast<uint64_t>(secondsSinceEpoch) * 1000u;
    for (int i = 0; i < 6; ++i)
        parameters[4 + i] = static_cast<uint8_t>(ms >> (8 * (5 - i)));
}

int DriveDataManager::setEnclosureTime(uint16_t sesPersistentId)
{
    debugLog(3, "DriveDataManager::setEnclosureTime Entering");
    uint8_t cdb[12], parameters[12];
    buildSetTimestamp(static_cast<int64_t>(std::time(nullptr)), cdb, parameters);
    // Here the buffer is sent to the device, so the direction flag differs from the one the
    // INQUIRY reads use.
    int status = static_cast<int>(sesRequest(sesPersistentId, cdb, sizeof cdb, parameters, sizeof parameters,
                                              VT8_DATA_FLAG_IN_TO_LIB, 0));
    debugLog(3, "DriveDataManager::setEnclosureTime Exiting retCode:%d", status);
    return status;
}

// Collects the properties of one enclosure and adds them to out under a single heading. A null
// record, a failed inventory read or an enclosure id missing from the list ends the call with out
// unchanged. Later reads are optional: when the serial number, paths, inquiry or connectors fail,
// the view is still built and the result is 0.
int DriveDataManager::getEnclObjData(EnclosureRecord* record, json::Object& out)
{
    CtrlDataManager* ctrl = CtrlDataManager::getInstance(m_controller);
    if (!ConfigDataManager::getInstance(m_controller) || !record)
        return -1;
    // Has to come before the two inventory lists are used below; a failure is returned as it is.
    int status = GetEnclosureInfo();
    if (status != 0)
        return status;
    const uint16_t enclId = record->enclPersistentId;
    const uint8_t* entry = nullptr;
    const fw::ReplyArrayView encls(m_enclList, kEnclEntryBytes);
    for (size_t i = 0; i < encls.count() && !entry; ++i)
        if (fw::u16(encls.at(i), 16) == enclId)
            entry = encls.at(i);
    if (!entry)
        return -1;

    json::Object info;
    char text[64];
    std::snprintf(text, sizeof text, "0x%016llX", static_cast<unsigned long long>(fw::u64(entry, 8)));
    info["Logical ID"] = json::String(text);
    info["Type"] = json::String(typeText(entry[20]));
    if (entry[21] != 1)
        info["SubType"] = json::String(subtypeText(entry[21]));
    info["Location"] = json::String(locationText(entry[22]));
    info["Position"] = json::Number(entry[31]);
    const fw::ReplyArrayView oem(m_enclOEMInfoArray, kOemEntryBytes);
    for (size_t i = 0; i < oem.count(); ++i) {
        const uint8_t* e = oem.at(i);
        if (fw::u16(e, 12) != enclId)
            continue;
        // The flags say which fields of the record count. Box, Backplane Id, Bay Id and Chassis Id
        // all take the same number, and the flag bit decides its label: flags 0x03 give Name and
        // Box.
        uint8_t flags = e[8];
        uint16_t number = fw::u16(e, 78);
        if (flags & 0x01)
            info["Name"] = json::String(printable(e + 14, 64));
        if (flags & 0x02)
            info["Box"] = json::Number(number);
        if (flags & 0x10)
            info["Backplane Id"] = json::Number(number);
        if (flags & 0x08)
            info["Bay Id"] = json::Number(number);
        if (flags & 0x04)
            info["Chassis Id"] = json::Number(number);
        // Only the first record for this enclosure is used.
        break;
    }

    const uint16_t ses = record->sesPersistentId;
    fw::HeldAnswer paths;
    // Without an SES device no request is sent, and paths stays empty, so the port and address
    // sections below are left out.
    if (ses != 0xFFFF) {
        uint8_t* page = nullptr;
        uint32_t pageBytes = 0;
        if (getEnclosureSerialNum(ses, &page, &pageBytes) == 0 && page) {
            // The text starts after the 4-byte page header. The test keeps the unsigned
            // subtraction from wrapping on a shorter page; a page of 24 bytes leaves 20 for the
            // text.
            std::string serial = printable(page + 4, pageBytes > 4 ? pageBytes - 4 : 0);
            if (!serial.empty())
                info["Enclosure Serial Number"] = json::String(serial);
        }
        delete[] page;
        // A failed path read is treated like an enclosure without paths.
        if (getEnclPDInfo(ses, &paths) != 0)
            paths.reset();
    }
    const fw::ReplyArrayView pathList(paths, kPathEntryBytes);
    if (m_oemId == 3 && paths) {
        std::string ports;
        for (size_t i = 0; i < pathList.count(); ++i) {
            const uint8_t* p = pathList.at(i);
            // A path counts only with bit 0 of byte 10 set. Byte 12 is the number passed to the
            // receptacle lookup, and 255 is skipped.
            if (!(p[10] & 0x01) || p[12] == 255)
                continue;
            bool found = false;
            std::string name;
            uint8_t location = 0, type = 0, connector = 0;
            if (ctrl->getReceptacleInfo(p[12], found, name, location, type, connector) != 0 || !found)
                continue;
            // Names are joined in path order: "A" and then "B" give "A & B " with a trailing
            // space. A name already in the text is not added again, so several paths through one
            // receptacle show it once.
            if (ports.empty())
                ports = name + " ";
            else if (ports.find(name) == std::string::npos)
                ports += "& " + name + " ";
        }
        if (!ports.empty())
            info["Port Number"] = json::String(ports);
    }

    json::Object properties;
    properties["Information"] = info;
    // An INQUIRY goes only to a real SES device (never to the id 0xFFFF).
    if (ses != 0xFFFF && record->subtype != 23) {
        uint8_t inquiry[kInquiryBytes];
        // Receives the number of bytes that arrived, which limits the hex dump below.
        size_t held = 0;
        if (getEnclInquiryData(inquiry, ses, &held) == 0) {
            InquiryText split;
            parseInquiryData(inquiry, split);
            json::Object data;
            data["Vendor Id"] = json::String(split.vendor);
            data["Product Id"] = json::String(split.product);
            data["Product Revision Level"] = json::String(split.revision);
            std::string hex;
            // The first 128 bytes, as many as the device sent.
            for (size_t i = 0; i < 128 && i < held; ++i) {
                // Room for two hex digits, a space and the terminator.
                char b[4];
                std::snprintf(b, sizeof b, "%02x ", inquiry[i]);
                hex += b;
            }
            data["Hex Data"] = json::String(hex, 1);
            properties["Inquiry Data"] = data;
        } else {
            properties["Inquiry Data"] = json::String("Unknown");   // its read failed
        }
    }
    json::Array addresses;
    for (size_t i = 0; i < pathList.count(); ++i) {
        const uint8_t* p = pathList.at(i);
        // The same bit test as for the ports, but without the check of byte 12, so a path with no
        // receptacle still lists its address.
        if (!(p[10] & 0x01))
            continue;
        std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(fw::u64(p, 0)));
        json::Object address;
        address["SAS address"] = json::String(text);
        addresses.pushBack(address);
    }
    if (!addresses.empty())
        properties["EnclSasAddress"] = addresses;
    json::Array connectors;
    // The section is left out both when the read fails and when there are no connectors.
    if (getEnclReceptacleInfo(enclId, connectors) == 0 && !connectors.empty())
        properties["Connector Information"] = connectors;

    // The buffer last held a path address; its text was already copied into JSON, so it can be
    // reused for the heading.
    std::snprintf(text, sizeof text, "Enclosure /c%u/e%u Properties", static_cast<unsigned>(m_ctrlId),
                  static_cast<unsigned>(enclId));
    out[text] = properties;
    return 0;
}
