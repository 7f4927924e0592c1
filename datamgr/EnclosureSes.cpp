// The SES status of an enclosure: its configuration and status diagnostic
// pages read from the enclosure's SES device, the status elements copied
// into the status record, and the element tables built from the record.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "datamgr/DriveDataManager.h"
#include "datamgr/sections/FeatureRows.h"
#include "model/ReplyArray.h"
#include "output/DebugLog.h"
#include "storagelib/abi/Answer.h"
#include "storagelib/abi/ScsiDevice.h"
#include "storagelib/abi/Vt8LibTypes.h"

namespace {

constexpr uint8_t kPageConfiguration = 0x01;
constexpr uint8_t kPageStatus = 0x02;
constexpr uint32_t kStatusPageMinimum = 2048;
// Element types the record counts (1 to 25).
constexpr uint8_t kLastCountedType = 25;
constexpr uint8_t kTypeKeyPad = 13;
constexpr size_t kSizeAt = 0;

// SES element types.
enum : uint8_t {
    kPowerSupply = 0x02,
    kCooling = 0x03,
    kTemperature = 0x04,
    kDoor = 0x05,
    kAlarm = 0x06,
    kSesElectronics = 0x07,
    kSccElectronics = 0x08,
    kEnclosure = 0x0E,
    kVoltage = 0x12,
    kSasConnector = 0x19,
};

// The record's count byte of an element type (the key pad is counted with
// the device slots).
size_t countByte(uint8_t type) { return type == kTypeKeyPad ? 6 : 5u + type; }

// The first slot of a type: the slots of every type counted before it.
size_t firstSlot(const std::vector<uint8_t>& record, uint8_t type)
{
    size_t slot = 0;
    for (size_t k = 6; k < 5u + type; ++k)
        slot += record[k];
    return slot;
}

uint8_t* slotAt(std::vector<uint8_t>& record, size_t slot)
{
    return record.data() + DriveDataManager::kEnclStatusHead + DriveDataManager::kEnclStatusSlot * slot;
}

const uint8_t* slotAt(const std::vector<uint8_t>& record, size_t slot)
{
    return record.data() + DriveDataManager::kEnclStatusHead + DriveDataManager::kEnclStatusSlot * slot;
}

// The configuration page inside the configuration record, the bytes of it
// held, and where its type descriptor headers start.
struct ConfigPage {
    const uint8_t* page;
    uint32_t held;
    uint32_t headersAt;
    uint32_t headers;

    explicit ConfigPage(const uint8_t* record)
        : page(record + DriveDataManager::kEnclConfigPageOffset),
          held(std::min(fw::u32(record, 8), DriveDataManager::kEnclConfigAllocation)),
          headersAt(8 + fw::u32(record, 4)),
          headers(held > 10 ? page[10] : 0)
    {
    }

    // Header k, or null past the bytes held.
    const uint8_t* header(uint32_t k) const
    {
        uint64_t at = uint64_t(headersAt) + 4ull * k;
        return at + 4 <= held ? page + at : nullptr;
    }
};

const char* statusText(uint32_t code)
{
    static const char* const kTexts[] = {"Unsupported", "OK",          "Critical",      "Non Critical",     "Unrecoverable",
                                         "Missing",     "Unknown",     "Not Available", "No access allowed"};
    return code < sizeof kTexts / sizeof kTexts[0] ? kTexts[code] : "Unknown";
}

// The text of the last set bit, in the order given, or null.
struct StateBit {
    size_t byte;
    unsigned bit;
    const char* text;
};

template <size_t N>
const char* lastSetState(const uint8_t* element, const StateBit (&bits)[N])
{
    const char* text = nullptr;
    for (const StateBit& b : bits)
        if (element[b.byte] & (1u << b.bit))
            text = b.text;
    return text;
}

const StateBit kVoltageStates[] = {{1, 1, "Crit Over"}, {1, 0, "Crit Under"}, {1, 3, "Warn Over"}, {1, 2, "Warn Under"}};
const StateBit kSupplyStates[] = {{3, 0, "DC Failed"},       {3, 1, "AC Failed"},        {3, 4, "Device is Off"},
                                  {3, 3, "Over Temperature Failed"}, {2, 1, "DC Over Current"},
                                  {2, 2, "DC Under Voltage"}, {2, 3, "DC Over Voltage"}};

const char* fanSpeedText(const uint8_t* element)
{
    switch (element[3] & 0x07) {
    case 1: return "Low Speed";
    case 4: return "Medium Speed";
    case 7: return "High Speed";
    default: return nullptr;
    }
}

// One element table: its member name, element type, index key and the
// members between the index and "Status" (or after it, for the voltage).
struct Table {
    const char* member;
    uint8_t type;
    const char* indexKey;
};

const Table kTables[] = {
    {"Voltage Sensor Info", kVoltage, "Voltage Sensor"},
    {"Power Supply Info", kPowerSupply, "Power Supply"},
    {"Fan Info", kCooling, "Fan"},
    {"Temperature Sensor Info", kTemperature, "Temperature Sensor"},
    {"Chassis Info", kEnclosure, "Chassis"},
    {"Door Lock Info", kDoor, "Door Lock"},
    {"Alarm Info", kAlarm, "Alarm "},
    {"SES Ctrl Elec Info", kSesElectronics, "SES Ctrl Elec"},
    {"SCC Ctrl Elec Info", kSccElectronics, "SCC Ctrl Elec"},
};

// The optional text member of a table ("State", "Fan Speed"): every row of
// a table carries it when one row does, "-" where the element sets nothing.
const char* optionalText(uint8_t type, const uint8_t* element, const char** key)
{
    switch (type) {
    case kVoltage: *key = "State"; return lastSetState(element, kVoltageStates);
    case kPowerSupply: *key = "State"; return lastSetState(element, kSupplyStates);
    case kCooling: *key = "Fan Speed"; return fanSpeedText(element);
    default: *key = nullptr; return nullptr;
    }
}

// RECEIVE DIAGNOSTIC RESULTS of a page (PCV set for any page but 0).
void pageCdb(uint8_t pageCode, uint16_t allocation, uint8_t cdb[6])
{
    cdb[0] = SCSI_OP_RECEIVE_DIAGNOSTIC;
    cdb[1] = static_cast<uint8_t>(pageCode != 0 ? 1 : 0);
    cdb[2] = pageCode;
    cdb[3] = static_cast<uint8_t>(allocation >> 8);
    cdb[4] = static_cast<uint8_t>(allocation & 0xFF);
    cdb[5] = 0x00;
}

}  // namespace

void DriveDataManager::refuseEnclosurePage(uint16_t deviceId, uint8_t pageCode, uint16_t allocation,
                                           const std::string& reason)
{
    uint8_t cdb[6];
    pageCdb(pageCode, allocation, cdb);
    debugLog(3, "DriveDataManager::refuseEnclosurePage page 0x%x of device %u: %s", pageCode, deviceId,
             reason.c_str());
    refuseSesAnswer(deviceId, cdb, sizeof cdb, reason);
}

// The transport fails a page that claims more than arrived within its
// allocation: every byte of the page that the allocation holds is there.
int DriveDataManager::GetEnclosurePages(uint16_t deviceId, uint8_t pageCode, uint16_t allocation, uint8_t* dest)
{
    uint8_t cdb[6];
    pageCdb(pageCode, allocation, cdb);
    std::vector<uint8_t> data(allocation);
    uint32_t status =
        sesRequest(deviceId, cdb, sizeof cdb, data.data(), allocation, VT8_DATA_FLAG_OUT_OF_LIB, 0);
    if (status == 0)
        std::memcpy(dest, data.data(), allocation);
    return static_cast<int>(status);
}

uint16_t DriveDataManager::SESEnclGetElemOffset(const uint8_t* config, uint8_t type, uint8_t index)
{
    ConfigPage c(config);
    if (c.held == 0 || c.page[0] != kPageConfiguration)
        return 0;
    uint32_t before = 0, possible = 0;
    for (uint32_t k = 0; k < c.headers; ++k) {
        const uint8_t* h = c.header(k);
        if (!h)
            return 0;
        if (h[0] == type && h[2] == 0) {
            uint32_t word = index + possible + before + 3;
            return word * 4 > 0xFFFF ? 0 : static_cast<uint16_t>(word * 4);
        }
        possible += h[1];
        ++before;
    }
    return 0;
}

int DriveDataManager::FillEnclStatus(const uint8_t* config, std::vector<uint8_t>& record, const uint8_t* statusPage,
                                     size_t statusBytes, size_t* unread)
{
    static const uint8_t kOrder[] = {kPowerSupply, kCooling, kTemperature, kVoltage, kEnclosure,
                                     kDoor,        kAlarm,   kSesElectronics, kSccElectronics, kSasConnector};
    for (uint8_t type : kOrder) {
        const size_t first = firstSlot(record, type);
        const uint8_t count = record[countByte(type)];
        for (uint8_t i = 0; i < count; ++i) {
            uint16_t offset = SESEnclGetElemOffset(config, type, i);
            if (offset == 0) {
                // The element's row stays, with no status.
                debugLog(3, "DriveDataManager::FillEnclStatus - no status element for type 0x%x element %u", type, i);
                break;
            }
            size_t slot = first + i;
            if (DriveDataManager::kEnclStatusHead + kEnclStatusSlot * (slot + 1) > record.size())
                break;
            uint8_t* s = slotAt(record, slot);
            if (size_t(offset) + 4 > statusBytes) {
                // Its row stays, its status not read.
                debugLog(3, "DriveDataManager::FillEnclStatus - type 0x%x element %u past the page", type, i);
                std::memset(s, 0, 4);
                fw::put32(s, 4, kElementNotRead);
                if (unread)
                    ++*unread;
                continue;
            }
            std::memcpy(s, statusPage + offset, 4);
            fw::put32(s, 4, statusPage[offset] & 0x0Fu);
        }
    }
    return 0;
}

void DriveDataManager::populateEnclElementStatus(uint32_t code, json::Object& row)
{
    row["Status"] = json::String(statusText(code));
}

int DriveDataManager::PrintEnclStatusEx(const std::vector<uint8_t>& record, json::Object& out)
{
    for (const Table& t : kTables) {
        const size_t first = firstSlot(record, t.type);
        const uint8_t count = record[countByte(t.type)];
        if (count == 0)
            continue;
        bool optional = false;
        const char* key = nullptr;
        for (uint8_t i = 0; i < count && !optional; ++i)
            optional = optionalText(t.type, slotAt(record, first + i), &key) != nullptr;
        json::Array rows;
        for (uint8_t i = 0; i < count; ++i) {
            const uint8_t* e = slotAt(record, first + i);
            const bool read = fw::u32(e, 4) != kElementNotRead;
            json::Object row;
            row[t.indexKey] = json::Number(i);
            const char* text = read ? optionalText(t.type, e, &key) : nullptr;
            if (optional)
                row[key] = json::String(text ? text : read ? "-" : "Unknown");
            // A temperature of 0 is reserved: no reading (also an element
            // the page did not hold), not -20 degrees.
            if (t.type == kTemperature) {
                if (!read)
                    row["Temperature(C)"] = json::String("Unknown");
                else if (e[2] == 0)
                    row["Temperature(C)"] = json::String("-");
                else
                    row["Temperature(C)"] = featurerows::signedNumber(static_cast<int>(e[2]) - 20);
            }
            populateEnclElementStatus(fw::u32(e, 4), row);
            if (t.type == kVoltage) {
                int16_t tens = static_cast<int16_t>((e[2] << 8) | e[3]);
                char mv[16];
                std::snprintf(mv, sizeof mv, "%d", tens * 10);
                row["Voltage (mV)"] = json::String(read ? mv : "Unknown");
            }
            rows.pushBack(row);
        }
        out[t.member] = rows;
    }
    return 0;
}

int DriveDataManager::getEnclStatus(uint16_t sesPersistentId, std::vector<uint8_t>& record, json::Object& out)
{
    debugLog(3, "DriveDataManager::getEnclStatus Entering");
    std::vector<uint8_t> config(kEnclConfigRecordBytes, 0);
    int status = issueEnclConfig(sesPersistentId, config.data());
    if (status != 0)
        return status;
    if (record.size() < kEnclStatusHead)
        record.assign(kEnclStatusRecordBytes, 0);
    // One count per element type; a later header of a type replaces an
    // earlier count.
    ConfigPage c(config.data());
    for (uint32_t k = 0; k < c.headers; ++k) {
        const uint8_t* h = c.header(k);
        if (!h)
            break;
        if (h[0] == 0 || h[0] > kLastCountedType)
            continue;
        record[countByte(h[0])] = h[1];
    }
    size_t elements = 0;
    for (size_t k = 6; k <= 5u + kLastCountedType; ++k)
        elements += record[k];
    fw::put32(record.data(), kSizeAt, static_cast<uint32_t>(28 + 8 * elements));
    // The record holds a slot for every element, however many the page lists.
    if (record.size() < kEnclStatusHead + kEnclStatusSlot * elements)
        record.resize(kEnclStatusHead + kEnclStatusSlot * elements, 0);
    const uint32_t allocation = std::max<uint32_t>(kStatusPageMinimum, 28 + 8 * static_cast<uint32_t>(elements));
    std::vector<uint8_t> page(allocation, 0);
    debugLog(3, "DriveDataManager::getEnclStatus - Getting enclosure status page - SES_DPO_STS_DP");
    status = GetEnclosurePages(sesPersistentId, kPageStatus, static_cast<uint16_t>(allocation), page.data());
    if (status != 0)
        return status;
    // The page holds 4 + its page length bytes, at most what was asked; an
    // element past them is not read, and the page is a failed read.
    const size_t held = fw::pageHeld(page.data(), allocation);
    size_t unread = 0;
    status = FillEnclStatus(config.data(), record, page.data(), held, &unread);
    if (unread != 0) {
        char reason[128];
        std::snprintf(reason, sizeof reason, "the page holds %zu bytes, short of %zu of its elements", held, unread);
        refuseEnclosurePage(sesPersistentId, kPageStatus, static_cast<uint16_t>(allocation), reason);
    }
    PrintEnclStatusEx(record, out);
    debugLog(3, "DriveDataManager::getEnclStatus Exiting retCode:%d", status);
    return status;
}
