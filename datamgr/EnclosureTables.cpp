// The enclosure tables: the enclosure section of the controller summary,
// one enclosure row, the slot and connector tables of one enclosure,
// connector names, legends, SES element counting for enclosures whose
// firmware record cannot be relied on, and the PHY error-counter row.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "datamgr/ConfigDataManager.h"
#include "datamgr/CtrlDataManager.h"
#include "datamgr/DriveDataManager.h"
#include "model/ReplyArray.h"
#include "output/DebugLog.h"
#include "output/ResultCatalogue.h"

namespace {

constexpr uint8_t kSubtypeNoCounting = 22;
constexpr uint8_t kSubtypeVendorUbm = 23;
// A count of 255 in a record is shown as a dash, not as a number.
constexpr uint8_t kNotAvailable = 255;

json::UnknownElement countOrDash(uint16_t value, bool available)
{
    if (!available)
        return json::String("-");
    return json::Number(value);
}

void addLegacy(json::Object& object, const std::string& text)
{
    object.insert(json::Object::Member("Legacy Message", json::String(text)));
}

// The same cases for which getEnclArrData prints "Faulty": state 2 whatever the fault byte holds,
// and state 0 only with a nonzero fault. A fault byte beside state 1 or 3 does not count.
bool isFaulty(uint8_t state, uint8_t fault)
{
    return state == 2 || (state == 0 && fault != 0);
}

}  // namespace

// The abbreviations must match the column keys written by the row builders here. The text for OEM
// id 3 speaks of drive bays instead of slots and describes the connector id as a connector and
// port pair.
std::string DriveDataManager::getEnclLegend() const
{
    if (m_oemId == 3)
        return "EID-Enclosure Persistent ID |SID-Drive Bay No |PD-Drive |PID-Physical drive Persistent ID |"
               "PD-Physical drive count\nPS-Power Supply count |TSs-Temperature sensor count |Alms-Alarm count |"
               "SIM-SIM Count |ProdID-Product ID\nConnector-Port|ConnId-ConnectorID/PortId\n";
    return "EID-Enclosure Persistent ID |SID-Slot ID |PID-Physical drive Persistent ID |PD-Physical drive count\n"
           "PS-Power Supply count |TSs-Temperature sensor count |Alms-Alarm count |SIM-SIM Count |"
           "ProdID-Product ID\nConnId-ConnectorID\n";
}

// A code without a name keeps its value in the text: 0x03 becomes "0x3(Unknown)".
std::string DriveDataManager::getConnectorTypeName(uint8_t code)
{
    switch (code) {
    case 0x00: return "No Info";
    case 0x01: return "SFF-8470 4X";
    case 0x02: return "SFF-8088 4X";
    case 0x04: return "SFF-8088 Active";
    case 0x05: return "SFF-8644 4X";
    case 0x06: return "SFF-8644 8X";
    case 0x07: return "SFF-8644 16X";
    case 0x10: return "SFF-8484 4I";
    case 0x11: return "SFF-8087 4I";
    case 0x12: return "SFF-8643 4I";
    case 0x13: return "SFF-8643 8I";
    case 0x14: return "SFF-8643 16I";
    case 0x15: return "SFF-8654 4I";
    case 0x16: return "SFF-8654 8I";
    case 0x17: return "SFF-8612 4I";
    case 0x18: return "SFF-8612 8I";
    case 0x20: return "SFF-8482 BP2I";
    case 0x21: return "SATA-HOST 1I";
    case 0x27: return "SFF-8486 SAS-SATA-2I";
    case 0x70: return "Vendor Specific";
    default: {
        char text[32];
        std::snprintf(text, sizeof text, "0x%x(Unknown)", code);
        return text;
    }
    }
}

// Builds the section in two passes over the inventory: a row for each enclosure that may be shown,
// then the total. The section is left untouched when no row results.
int DriveDataManager::readBasicEnclInfo(json::Object& section)
{
    json::Array table;
    std::unique_ptr<ArrayList<EnclosureRecord*>> list(new ArrayList<EnclosureRecord*>(4));
    int status = getAllEnclosureList(list.get());
    if (status == 0) {
        for (unsigned short i = 0; i < list->getCount(); ++i) {
            EnclosureRecord* record = list->get(i);
            // checkEnclPartnerPersistentIdTable leaves both values alone for an enclosure outside
            // multipath, so these defaults are what such a row shows.
            std::string partners = "-";
            bool displayable = true;
            checkEnclPartnerPersistentIdTable(record->enclPersistentId, &displayable, &partners);
            // A row that cannot be built is left out without stopping the others; the return value
            // is not looked at.
            if (displayable)
                getEnclArrData(record, table, partners);
        }
    }
    // The smart pointer frees the list itself, while the records it points to are freed here. This
    // runs before the status check so that both outcomes pass through it.
    for (unsigned short i = 0; i < list->getCount(); ++i)
        delete list->get(i);
    // An inventory that could not be read simply adds no enclosure section; the summary sees
    // success.
    if (status != 0)
        return 0;
    uint16_t count = 0;
    status = getEnclosureCount(&count);
    if (!table.empty()) {
        // This total comes from the partner list and not from the number of rows, so the two can
        // differ.
        section["Enclosures"] = json::Number(count);
        section["Enclosure List"] = table;
        addLegacy(section, getEnclLegend());
    }
    return status;
}

// Adds one row to the table, or none: -1 means no configuration manager or no record, -2 that the
// enclosure has no entry in the configuration. The counts come either from the firmware record or,
// when that record cannot be used, from the enclosure's own SES configuration page.
int DriveDataManager::getEnclArrData(EnclosureRecord* record, json::Array& table, std::string partnerText)
{
    ConfigDataManager* cfg = ConfigDataManager::getInstance(m_controller);
    if (!cfg || !record)
        return -1;
    const uint16_t enclId = record->enclPersistentId;
    uint16_t drives = static_cast<uint16_t>(getEnclNumDrives(enclId));
    bool multipath = isEnclosureInMultipath(enclId);

    bool ses = false;
    int sesStatus = 0;
    uint16_t slots = 0, ps = 0, fans = 0, sensors = 0, alarms = 0, sims = 0;
    // The record's counts are set aside when the enclosure is faulty or the slot map's header
    // status is not 7. Subtype 22 is exempt and keeps its record counts in either case.
    if (record->subtype != kSubtypeNoCounting &&
        (isFaulty(record->state, record->fault) || fw::headerStatus(m_enclSlotMap.answer().bytes()) != 7)) {
        ses = true;
        sesStatus = getFaultyEnclosureStatus(record->sesPersistentId, &slots, &ps, &fans, &sensors, &alarms, &sims);
    }

    json::Object row;
    row["EID"] = json::Number(enclId);
    switch (record->state) {
    // The fault byte matters only in state 0; the other states have fixed texts.
    case 0: row["State"] = json::String(record->fault ? "Faulty" : "OK"); break;
    case 1: row["State"] = json::String("OK"); break;
    case 2: row["State"] = json::String("Faulty"); break;
    case 3: row["State"] = json::String("Need Attention"); break;
    default: row["State"] = json::String("-"); break;  // a state without a text still has its column
    }
    const char* deviceType = "Unknown";
    if (record->type == 1)
        deviceType = record->subtype == kSubtypeVendorUbm ? "Enclosure" : "Logical Enclosure";
    else if (record->type == 2 || record->type == 3)
        deviceType = "Enclosure";
    row["DeviceType"] = json::String(deviceType);
    // Picks one source for a column. With SES counting, a failed page read turns the counts into
    // dashes; without it, a record byte of 255 does, while 0 is printed as a real count.
    auto counter = [&](uint16_t fromSes, uint8_t fromRecord) {
        if (ses)
            return countOrDash(fromSes, sesStatus == 0);
        return countOrDash(fromRecord, fromRecord != kNotAvailable);
    };
    // Slots do not go through counter, because numSlots is 16 bits wide and the lambda takes a
    // byte: 256 slots would be narrowed to 0.
    if (ses)
        row["Slots"] = countOrDash(slots, sesStatus == 0);
    else
        row["Slots"] = countOrDash(record->numSlots, record->numSlots != kNotAvailable);
    // SES counting yields no drive count, so the column gets a dash. Both branches are wrapped
    // because the conditional needs a single type.
    row["PD"] = ses ? json::UnknownElement(json::String("-")) : json::UnknownElement(json::Number(drives));
    row["Partner-EID"] = json::String(partnerText);
    row["Multipath"] = json::String(multipath ? "Yes" : "No");
    row["PS"] = counter(ps, record->numPowerSupplies);
    row["Fans"] = counter(fans, record->numFans);
    row["TSs"] = counter(sensors, record->numTempSensors);
    row["Alms"] = counter(alarms, record->numAlarms);
    row["SIM"] = counter(sims, record->numSims);

    std::string product = "NA";
    // The order matters: type 0 and subtype 23 take their fixed text before the configuration
    // lookup, so a missing entry there cannot cost them their row.
    if (record->type == 0) {
        product = "NA";
    } else if (record->subtype == kSubtypeVendorUbm) {
        product = "-";
    } else if (!cfg->getPd(enclId, 0xFFFF, 0xFFFF)) {
        std::string message = ResultCatalogue::getInstance()->getMessage(0x1012);
        // The finished part of the row is dropped, as it would only join the table at the end. The
        // failure is reported through the detailed rows instead.
        json::Object failure;
        formEnclStatusObject(enclId, -1, message, failure, "CLI");
        m_detailedRows->pushBack(failure);
        return -2;
    } else if (record->sesPersistentId != 0xFFFF) {
        uint8_t inquiry[kInquiryBytes];
        // A failed inquiry keeps the "NA" set above and does not fail the row, and so does an
        // enclosure without an SES id.
        if (getEnclInquiryData(inquiry, record->sesPersistentId) == 0) {
            InquiryText text;
            parseInquiryData(inquiry, text);
            product = text.product;
        }
    }
    row["ProdID"] = json::String(product);
    table.pushBack(row);
    return 0;
}

// Adds one row per slot of the enclosure, in slot-map order. It reads the cached map without
// loading it, so GetEnclosureInfo must have succeeded first. The record may be null; then the
// state 3 rule is not applied.
int DriveDataManager::getEnclSlotMapIDs(uint16_t enclId, EnclosureRecord* record, json::Array& rows)
{
    const fw::ReplyArrayView slots(m_enclSlotMap, sizeof(KV8_ENCL_SLOT));
    for (size_t i = 0; i < slots.count(); ++i) {
        const uint8_t* e = slots.at(i);
        if (fw::u16(e, 0) != enclId)
            continue;
        uint16_t drive = fw::u16(e, 4);
        uint8_t bits = e[6] & 0x03;
        // The dash remains for an empty slot whose bits are 0, unless the enclosure is in state 3.
        const char* status = "-";
        // The order of these tests decides. State 3 with bits 0 comes first, even for an occupied
        // slot. Next, a drive id is enough for "Good", so "Bad" and "NoAccess" appear only for
        // slots without a drive: bits 2 with no drive gives "Bad".
        if (bits == 0 && record && record->state == 3)
            status = "Faulty";
        else if (bits == 1 || drive != 0xFFFF)
            status = "Good";
        else if (bits == 2)
            status = "Bad";
        else if (bits == 3)
            status = "NoAccess";
        json::Object row;
        row["EID"] = json::Number(enclId);
        row["SID"] = json::Number(fw::u16(e, 2));
        row["SlotStatus"] = json::String(status);
        // Text in both cases, so the column keeps one type whether or not a drive is present.
        row["PID"] = json::String(drive == 0xFFFF ? std::string("-") : std::to_string(drive));
        rows.pushBack(row);
    }
    return 0;
}

// Goes from the enclosure's receptacle indexes to connector rows, asking the controller's manager
// about each index. The result is the status of the last lookup made, or 0 when none was needed.
int DriveDataManager::getEnclReceptacleInfo(uint16_t enclId, json::Array& rows)
{
    int status = GetEnclosureInfo();
    if (status != 0)
        return status;
    CtrlDataManager* ctrl = CtrlDataManager::getInstance(m_controller);
    std::vector<std::pair<std::string, uint8_t>> listed;
    int last = 0;
    // An entry is as long as the indexes it carries, each with its head.
    constexpr size_t kHead = offsetof(KV8_ENCL_RECEPTACLES, indexes);
    const fw::ReplyArrayView map(m_enclReceptacleMap, kHead);
    for (size_t i = 0; i < map.count(); ++i) {
        const uint8_t* e = map.at(i);
        if (fw::u16(e, 0) != enclId)
            continue;
        size_t n = std::min<size_t>(e[6], map.elementSize() - kHead);
        for (size_t j = 0; j < n; ++j) {
            uint8_t index = e[7 + j];
            // An index of 255 names no receptacle and is passed over without a lookup, so it does
            // not affect the returned status.
            if (index == 255)
                continue;
            bool found = false;
            std::string name;
            uint8_t location = 0, type = 0, connector = 0;
            last = static_cast<int>(ctrl->getReceptacleInfo(index, found, name, location, type, connector));
            // A lookup that fails or finds nothing costs only its own row; the walk goes on.
            if (last != 0 || !found)
                continue;
            auto same = [&](const std::pair<std::string, uint8_t>& c) { return c.first == name && c.second == connector; };
            // Several receptacles can belong to one connector. If indexes 0 and 1 both resolve to
            // the same name and connector number, only the first gives a row. Both parts must
            // match for a connector to be taken as already listed.
            if (std::find_if(listed.begin(), listed.end(), same) != listed.end())
                continue;
            listed.emplace_back(name, connector);
            static const char* const kLocations[] = {"Unknown", "Internal", "External", "Virtual"};
            json::Object row;
            row["ConnId"] = json::Number(connector);
            row["Name"] = json::String(name);
            row["Location"] = json::String(location < 4 ? kLocations[location] : "Unknown");
            row["Type"] = json::String(getConnectorTypeName(type));
            rows.pushBack(row);
        }
    }
    return last;
}

// Fills in the row but does not add it to a table; that is left to the caller.
void DriveDataManager::buildPhyErrorCounterTable(uint16_t enclId, int32_t phy, uint32_t invalidDwords,
                                                 uint32_t disparityErrors, uint32_t syncLosses,
                                                 uint32_t resetProblems, json::Object& row)
{
    row["EID"] = json::Number(enclId);
    row["PNO"] = json::Number(phy);
    row["InDwdCnt"] = json::Number(invalidDwords);
    row["RnDiErCnt"] = json::Number(disparityErrors);
    row["LsDwSyCnt"] = json::Number(syncLosses);
    row["PRstPrbCnt"] = json::Number(resetProblems);
}

// Counts elements from the type headers of the SES configuration page. The slot count is added to,
// so the caller must pass it in as 0. On failure no output is written, which is why getEnclArrData
// checks the status before showing any count.
int DriveDataManager::getFaultyEnclosureStatus(uint16_t sesPersistentId, uint16_t* slots, uint16_t* powerSupplies,
                                               uint16_t* fans, uint16_t* tempSensors, uint16_t* alarms,
                                               uint16_t* sims)
{
    std::vector<uint8_t> record(kEnclConfigRecordBytes);
    int status = issueEnclConfig(sesPersistentId, record.data());
    if (status != 0)
        return status;
    const uint8_t* page = record.data() + kEnclConfigPageOffset;
    // Walk only the page bytes held, inside the record.
    uint32_t held = std::min(fw::u32(record.data(), 8), kEnclConfigAllocation);
    // The first header lies 8 bytes plus the record's stored length into the page, the same
    // position the SES status code computes.
    uint32_t at = 8 + fw::u32(record.data(), 4);
    // Byte 10 holds the number of headers, and it can be trusted to exist only when more than 10
    // bytes are held; a shorter page counts as having none.
    uint32_t headers = held > 10 ? page[10] : 0;
    // A header takes 4 bytes and must lie wholly within those held: with 40 held, one at 36 is
    // read and the walk ends at 40, whatever the header count says.
    for (uint32_t k = 0; k < headers && at + 4 <= held; ++k, at += 4) {
        uint16_t n = page[at + 1];
        switch (page[at]) {
        case 0x01:
        // Two element types count as slots and may both occur, so they are summed: 8 of one and 16
        // of the other give 24. For the remaining types a later header replaces the earlier count.
        case 0x17: *slots = static_cast<uint16_t>(*slots + n); break;
        case 0x02: *powerSupplies = n; break;
        case 0x03: *fans = n; break;
        case 0x04: *tempSensors = n; break;
        case 0x06: *alarms = n; break;
        case 0x07: *sims = n; break;
        default: break;
        }
    }
    return 0;
}
