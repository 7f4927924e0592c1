// The drive data manager's instance table, identity, the SCSI requests it
// sends to enclosure SES devices, and the text trimmer.
#include "datamgr/DriveDataManager.h"
#include "storagelib/abi/Answer.h"
#include "storagelib/abi/ScsiDevice.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "controller/Controller.h"
#include "controller/ControllerId.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/ManagerTable.h"
#include "facade/VantorumFacade.h"
#include "model/ReplyArray.h"
#include "model/FirmwareDriveData.h"
#include "output/DebugLog.h"
#include "output/FailedReads.h"
#include "output/Output.h"
#include "output/ResultReporter.h"


DriveDataManager::DriveDataManager(Controller* controller) : m_controller(controller)
{
    m_drvCmdStatus = outputShared().driveManagerArray;
}

DriveDataManager::~DriveDataManager()
{
    freeInventory();
    delete pdExposedToHostDevices;
}

void DriveDataManager::freeInventory()
{
    for (fw::HeldAnswer* list : {&m_enclList, &m_enclSlotMap, &m_enclPartnerList, &m_enclReceptacleMap,
                                 &m_enclOEMInfoArray})
        list->reset();
}

void DriveDataManager::refreshIdentity()
{
    m_ctrlId = 0;
    m_personality = 0;
    m_oemId = 0;
    TriModeCtrlId* id = m_controller ? dynamic_cast<TriModeCtrlId*>(m_controller->getControllerId()) : nullptr;
    if (id) {
        m_ctrlId = id->getCtrlId();
        m_personality = id->getPersonality() & 0xFFu;
        m_oemId = id->getOemId();
    }
}

DriveDataManager* DriveDataManager::getInstance(Controller* controller)
{
    static bool linked = false;
    if (!linked) {
        linked = true;
        registerModelConfigLink();
    }
    DriveDataManager* found = ManagerTable<DriveDataManager>::get().forController(controller);
    found->refreshIdentity();
    return found;
}

void DriveDataManager::freeAll() { ManagerTable<DriveDataManager>::get().freeAll(); }

uint32_t DriveDataManager::scsiRequest(uint16_t deviceId, const uint8_t* cdb, uint8_t cdbLength, void* data,
                                       uint32_t length, uint32_t direction, uint16_t timeout, uint32_t* arrived)
{
    VantorumFacade* facade = VantorumFacade::getInstance();
    if (!facade)
        return 0xFFFFFFFFu;
    VT8_SCSI_PASSTHRU_T request;
    std::memset(&request, 0, sizeof request);
    request.timeout = timeout;
    request.persistentId = deviceId;
    request.cdbLength = cdbLength;
    std::memcpy(request.cdb, cdb, cdbLength);
    return facade->issueSCSIPassthru(m_ctrlId, &request, facade->makeDataBuf(data, length, direction), nullptr,
                                     arrived);
}

namespace {
// What a request to an SES device reads, in the words that name it when it
// fails.
std::string sesRequestWords(uint16_t deviceId, const uint8_t* cdb)
{
    char text[96];
    const unsigned device = deviceId;
    if (cdb[0] == 0x12 && (cdb[1] & 0x01))
        std::snprintf(text, sizeof text, "VPD page 0x%02X of SES device %u", cdb[2], device);
    else if (cdb[0] == 0x12)
        std::snprintf(text, sizeof text, "the inquiry data of SES device %u", device);
    else if (cdb[0] == 0x1C)
        std::snprintf(text, sizeof text, "diagnostic page 0x%02X of SES device %u", cdb[2], device);
    else if (cdb[0] == 0x3C || cdb[0] == 0x3B)
        std::snprintf(text, sizeof text, "buffer 0x%02X of SES device %u (%s BUFFER)", cdb[2], device,
                      cdb[0] == 0x3C ? "READ" : "WRITE");
    else
        std::snprintf(text, sizeof text, "SCSI command 0x%02X to SES device %u", cdb[0], device);
    return text;
}

// What a request asks of which device: the controller, the device, the
// operation code and the two bytes that say what of it (the EVPD bit and
// the page of an INQUIRY, the page of RECEIVE DIAGNOSTIC RESULTS, the mode
// and buffer of READ BUFFER, a service action).
uint64_t sesRequestAsked(uint32_t ctrlId, uint16_t deviceId, const uint8_t* cdb, uint8_t cdbLength)
{
    uint64_t asked = static_cast<uint64_t>(ctrlId) << 40 | static_cast<uint64_t>(deviceId) << 24;
    asked |= static_cast<uint64_t>(cdb[0]) << 16;
    if (cdbLength > 2)
        asked |= static_cast<uint64_t>(cdb[1]) << 8 | cdb[2];
    return asked;
}

// Every SCSI device answers the standard INQUIRY; anything else asked of an
// SES device may be one it does not have.
bool sesRequestOptional(const uint8_t* cdb) { return !(cdb[0] == 0x12 && (cdb[1] & 0x01) == 0); }
}  // namespace

uint32_t DriveDataManager::sesRequest(uint16_t deviceId, const uint8_t* cdb, uint8_t cdbLength, void* data,
                                      uint32_t length, uint32_t direction, uint16_t timeout, uint32_t* arrived)
{
    const DeviceRequestsNamed named(sesRequestWords(deviceId, cdb), sesRequestAsked(m_ctrlId, deviceId, cdb, cdbLength),
                                    sesRequestOptional(cdb));
    return scsiRequest(deviceId, cdb, cdbLength, data, length, direction, timeout, arrived);
}

void DriveDataManager::refuseSesAnswer(uint16_t deviceId, const uint8_t* cdb, uint8_t cdbLength, const std::string& reason)
{
    noteFailedRead(sesRequestAsked(m_ctrlId, deviceId, cdb, cdbLength), kDeviceReadFailedStatus,
                   sesRequestWords(deviceId, cdb), reason);
}

int DriveDataManager::getEnclInquiryData(uint8_t* inquiry, uint16_t sesPersistentId, size_t* held)
{
    debugLog(3, "DriveDataManager::getEnclInquiryData Entering");
    std::memset(inquiry, 0, kInquiryBytes);
    const uint8_t cdb[6] = {0x12, 0x00, 0x00, 0x00, static_cast<uint8_t>(kInquiryBytes), 0x00};
    uint32_t arrived = 0;
    uint32_t status = sesRequest(sesPersistentId, cdb, sizeof cdb, inquiry, kInquiryBytes,
                                 VT8_DATA_FLAG_OUT_OF_LIB, 10, &arrived);
    // The data is read within its additional length and what arrived; data
    // too short for the vendor, product and revision fields is a failed read
    // of it.
    const fw::DeviceAnswerView data =
        fw::scsiAnswerView(cdb, fw::Answer(inquiry, arrived), kInquiryStandardBytes, kInquiryBytes, sizeof cdb);
    if (status == 0 && !data.fits()) {
        refuseSesAnswer(sesPersistentId, cdb, sizeof cdb,
                        data.unfit() == fw::DeviceUnfit::ClaimShort
                            ? "the inquiry data holds " + std::to_string(data.claimed()) + " bytes, short of the " +
                                  std::to_string(kInquiryStandardBytes) + " that name the device"
                            : fw::deviceUnfitWords(data));
        status = static_cast<uint32_t>(-1);
    }
    if (status == 0 && held)
        *held = data.held();
    debugLog(3, "DriveDataManager::getEnclInquiryData Exiting retCode:%d", static_cast<int>(status));
    return static_cast<int>(status);
}

int DriveDataManager::parseInquiryData(const uint8_t* inquiry, InquiryText& out)
{
    auto text = [&](size_t from, size_t to) {
        std::string s;
        for (size_t i = from; i <= to; ++i)
            s += std::isprint(inquiry[i]) ? static_cast<char>(inquiry[i]) : ' ';
        return s;
    };
    out.vendor = text(8, 15);
    out.product = text(16, 31);
    out.revision = text(32, 35);
    out.extra = text(36, 55);
    return 0;
}

int DriveDataManager::issueEnclConfig(uint16_t sesPersistentId, uint8_t* record)
{
    debugLog(3, "DriveDataManager::issueEnclConfig Entering");
    std::memset(record, 0, kEnclConfigRecordBytes);
    uint8_t* page = record + kEnclConfigPageOffset;
    debugLog(3, "DriveDataManager::issueEnclConfig Getting enclosure page - SES_DPO_CONFIG_DP");
    int status = GetEnclosurePages(sesPersistentId, 0x01, kEnclConfigAllocation, page);
    if (status == 0) {
        // The page holds 4 + its page length bytes, at most what was asked.
        const uint32_t held = static_cast<uint32_t>(fw::pageHeld(page, kEnclConfigAllocation));
        // Enclosure descriptor list: the primary and every secondary
        // subenclosure (page byte 1), each its length byte plus 4; then the
        // primary's type descriptor headers (its byte 2), 4 bytes each. Its
        // readers find every header within the page, or the page is a
        // failed read.
        uint32_t listBytes = 0;
        uint32_t need = 8 + 4;
        const uint32_t subenclosures = 1u + page[1];
        for (uint32_t k = 0; k < subenclosures && need <= held; ++k) {
            listBytes += page[8 + listBytes + 3] + 4u;
            need = 8 + listBytes + (k + 1 < subenclosures ? 4u : 0u);
        }
        if (need <= held)
            need = 8 + listBytes + 4u * page[10];
        if (need > held) {
            char reason[128];
            std::snprintf(reason, sizeof reason,
                          "the page holds %u bytes, and its enclosure descriptors and type headers need %u", held,
                          need);
            refuseEnclosurePage(sesPersistentId, 0x01, kEnclConfigAllocation, reason);
            status = -1;
        } else {
            fw::put32(record, 4, listBytes);
            fw::put32(record, 8, held);
        }
    }
    debugLog(3, "DriveDataManager::issueEnclConfig Exiting retCode:%d", status);
    return status;
}

int DriveDataManager::getEnclNumDrives(uint16_t enclId) const
{
    int n = 0;
    const fw::ReplyArrayView slots(m_enclSlotMap, sizeof(KV8_ENCL_SLOT));
    for (size_t i = 0; i < slots.count(); ++i)
        if (fw::u16(slots.at(i), 0) == enclId && fw::u16(slots.at(i), 4) != 0xFFFF)
            ++n;
    return n;
}

// The drive data class trims the same way.
char* DriveDataManager::trimRight(char* text) { return FirmwareDriveData::rtrim(text); }

char* DriveDataManager::trimLeft(char* text) { return FirmwareDriveData::ltrim(text); }

char* DriveDataManager::trim(char* text) { return FirmwareDriveData::trimString(text); }

void DriveDataManager::reverseByteOrder(const uint8_t* source, uint8_t* destination, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        destination[i] = source[length - 1 - i];
}
