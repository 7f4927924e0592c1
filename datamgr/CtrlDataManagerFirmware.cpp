// The controller's firmware and flash: activation status and the cancel of
// a pending offline activation, the upload of a flash component into a
// file, the description of a firmware package in memory and the versions
// in flash; the controller restart and the NVCache erase and rekey. None of
// them is cached: every call asks the controller again.
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "datamgr/CtrlDataManager.h"
#include "facade/VantorumFacade.h"
#include "facade/VantorumFacadeKV.h"
#include "output/DebugLog.h"
#include "output/os/WholeFile.h"
#include "storagelib/abi/Kv8Structs.h"

namespace {

// Both actions go through downloadComponentImage with a null image and zero sizes; the action code
// alone tells the status query from the cancel.
constexpr uint8_t kActionGetStatus = 4;
constexpr uint8_t kActionCancelOffline = 5;

// Indexed by the three-bit state in getActivationStatus, so the position of a text is its state
// value and the order must stay. States 4 to 7 have no entry.
const char* const kActivationStates[] = {"No Component Images need activation", "Component Images require activation",
                                         "Online activation is in progress",
                                         "Complete reset is required to activate Component Images"};

// The three NV cache values of a record, capacities scaled to MiB (units u
// above 0 count 2^(u - 1) MiB; the shift is taken modulo 64).
struct NvCacheValue {
    const char* name;
    uint64_t value;
};

// Units 0 leaves the capacities as they came. With units 11 the shift is 10, so a flash capacity
// of 4 becomes 4096 MiB. The percentage is not scaled.
std::array<NvCacheValue, 3> nvCacheValues(const KV8_NVCACHE_INFO& record)
{
    uint64_t flash = record.flashCapacity, bad = record.badBlockCapacity;
    if (record.capacityUnits != 0) {
        // Shifting a 64-bit value by 64 or more is undefined in C++, so the modulo keeps the shift
        // within 0 to 63.
        const unsigned shift = (record.capacityUnits - 1u) % 64u;
        flash <<= shift;
        bad <<= shift;
    }
    // The order here is the row order in startFlashErase, and the names are the keys
    // getBadBlockCount writes, so they must stay distinct.
    return {{{"NVCache Flash Capacity(MiB)", flash},
             {"Bad Block Capacity(MiB)", bad},
             {"Allowable bad blocks consumed(%)", record.badBlocksPercent}}};
}

}  // namespace

// Returns the command's status and leaves rows untouched when it is not 0; otherwise appends one
// Property row per table entry.
int CtrlDataManager::getActivationStatus(json::Array& rows)
{
    debugLog(3, "CtrlDataManager::getActivationStatus Entering");
    uint8_t rsp[VT8_CMD_RSP_SIZE] = {};
    uint32_t status =
        VantorumFacade::getInstance()->downloadComponentImage(m_ctrlId, kActionGetStatus, nullptr, 0, 0, rsp);
    if (status != 0)
        return static_cast<int>(status);
    // The flags byte holds the state in bits 1 to 3, the pending key update in bit 4, offline
    // activation in bit 5 and a running download in bit 7. For example 0x26 gives state 3 and
    // offline activation required, with no key update and no download.
    const uint8_t flags = rsp[24], cacheDirty = rsp[25], pendingCount = rsp[26];
    const unsigned state = (flags >> 1) & 0x07;
    // A byte prints as at most "255%", so 16 characters hold the text and its terminator.
    char dirty[16], pending[16];
    std::snprintf(dirty, sizeof dirty, "%d%%", cacheDirty);
    std::snprintf(pending, sizeof pending, "%d", pendingCount);
    const std::pair<const char*, std::string> table[] = {
        {"Activation Status", state < 4 ? kActivationStates[state] : ""},
        {"Download In Progress", (flags & 0x80) ? "Yes" : "No"},
        {"Cache Dirty", dirty},
        {"Pending Count", pending},
        {"Key Update Pending", (flags & 0x10) ? "Yes, A Complete Reset is required to update the Public Key" : "No"},
        {"Offline Activation Required", (flags & 0x20) ? "Yes" : "No"},
    };
    for (const auto& [prop, text] : table) {
        json::Object row;
        fillPropResultRow(0, prop, text, row, std::string());
        rows.pushBack(row);
    }
    return 0;
}

// The response buffer is there for the call; its content is not read, and the status is the whole
// result.
int CtrlDataManager::deleteOfflineActivation()
{
    debugLog(3, "CtrlDataManager::deleteOfflineActivation Entering");
    uint8_t rsp[VT8_CMD_RSP_SIZE] = {};
    return static_cast<int>(
        VantorumFacade::getInstance()->downloadComponentImage(m_ctrlId, kActionCancelOffline, nullptr, 0, 0, rsp));
}

// Returns the firmware status when the upload fails and -1 when the image or the write is bad. The
// file is not touched until the image has passed its checks.
int CtrlDataManager::getComponentImage(uint8_t type, uint8_t location, WholeFile& file)
{
    debugLog(3, "CtrlDataManager::getComponentImage Entering type:%d location:%d", type, location);
    uint8_t request[VT8_COMPONENT_REQUEST_SIZE] = {};
    request[9] = type;
    // The two low bits of the location go to the top of byte 8: location 2 becomes 0x80, location
    // 3 becomes 0xC0. Higher bits of the location are dropped.
    request[8] = static_cast<uint8_t>((location & 0x03) << 6);
    uint8_t* raw = nullptr;
    uint32_t held = 0;
    uint32_t status = VantorumFacade::getInstance()->uploadComponentImage(m_ctrlId, request, &raw, &held);
    // Takes ownership before the status is looked at, so that a buffer handed back with a failure
    // is released too.
    std::unique_ptr<uint8_t[]> image(raw);
    if (status != 0)
        return static_cast<int>(status);
    // The size field is read out of the header, so a missing or shorter image must be turned away
    // first.
    if (!image || held < VT8_COMPONENT_IMAGE_HEADER_SIZE)
        return -1;
    uint32_t size = 0;
    std::memcpy(&size, image.get() + 24, sizeof size);
    // The image must be as long as its own header says, or the file would
    // hold a truncated component or bytes that are not part of it.
    if (size != held) {
        debugLog(3, "CtrlDataManager::getComponentImage image size 0x%x, read 0x%x", size, held);
        return -1;
    }
    if (!file.write(image.get(), size)) {
        debugLog(3, "CtrlDataManager::getComponentImage write failed: %s", std::strerror(errno));
        return -1;
    }
    return 0;
}

uint32_t CtrlDataManager::readComponentPackage(const uint8_t* image, uint32_t length, fw::HeldAnswer* components,
                                               fw::HeldAnswer* versions)
{
    debugLog(3, "CtrlDataManager::readComponentPackage Entering");
    return VantorumFacade::getInstance()->readFileComponentImageDetails(image, length, components, versions);
}

// Fills the list through getComponentVersionInfo, which reports the status, and then hands out
// m_flashComponentList. On failure *list keeps its old value.
uint32_t CtrlDataManager::getControllerFlashInfo(fw::Answer* list)
{
    uint32_t status = getComponentVersionInfo();
    if (status == 0)
        *list = m_flashComponentList;
    return status;
}

uint32_t CtrlDataManager::issueCtrlRestart()
{
    debugLog(3, "CtrlDataManager::issueCtrlRestart Entering");
    return VantorumFacade::getInstance()->issueCtrlRestart(m_ctrlId);
}

// On a notice the rows are filled and the non-zero status is returned as well, so a caller can get
// both a status and rows.
int CtrlDataManager::startFlashErase(json::Array& rows)
{
    debugLog(3, "CtrlDataManager::startFlashErase Entering");
    // Zeroed beforehand, so fields the command does not fill read as 0, and units of 0 mean no
    // scaling.
    KV8_NVCACHE_INFO record;
    std::memset(&record, 0, sizeof record);
    uint32_t status =
        VantorumFacadeKV::getInstance()->issueFlashEraseOperation(m_ctrlId, reinterpret_cast<uint8_t*>(&record));
    // A notice on the erase itself still returns the erased cache's record.
    if (status != 0 && !VantorumFacade::lastStatusIsNotice(static_cast<int>(status), KV8_DCMD_FLASH_ERASE))
        return static_cast<int>(status);
    for (const NvCacheValue& v : nvCacheValues(record)) {
        json::Object row;
        row["Property"] = json::String(v.name);
        row["Value"] = json::Number(static_cast<long>(v.value), 0);
        rows.pushBack(row);
    }
    return static_cast<int>(status);
}

// Gives the same three values as startFlashErase, but as members of one object instead of rows; on
// failure the object is left as it was.
uint32_t CtrlDataManager::getBadBlockCount(json::Object& out)
{
    debugLog(3, "CtrlDataManager::getBadBlockCount Entering");
    KV8_NVCACHE_INFO record;
    std::memset(&record, 0, sizeof record);
    const uint32_t status = VantorumFacade::getInstance()->getNVCacheInfo(m_ctrlId, reinterpret_cast<uint8_t*>(&record));
    if (status == 0)
        for (const NvCacheValue& v : nvCacheValues(record))
            out[v.name] = json::Number(static_cast<long>(v.value), 0);
    debugLog(3, "CtrlDataManager::getBadBlockCount Exiting retCode:%d", static_cast<int>(status));
    return status;
}

// The controller information must load first; if that fails, its status is returned and the reset
// is not sent.
uint32_t CtrlDataManager::setFactoryDefaults()
{
    debugLog(3, "CtrlDataManager::setFactoryDefaults Entering");
    uint32_t status = getKvCtrlInfo(false);
    if (status == 0)
        status = VantorumFacade::getInstance()->setFactoryDefaultSettings(m_ctrlId);
    debugLog(3, "CtrlDataManager::setFactoryDefaults Exiting retCode:%d", static_cast<int>(status));
    return status;
}

int CtrlDataManager::setFlashRekey()
{
    debugLog(3, "CtrlDataManager::setFlashRekey Entering");
    uint32_t ref = 0;
    uint32_t status = getCtrlRef(&ref);
    if (status != 0)
        return static_cast<int>(status);
    // Apart from word 0, which carries the reference from getCtrlRef, the mailbox goes out as
    // zeros. Without a reference the rekey is not issued.
    KV8_DCMD_MBOX mbox;
    std::memset(&mbox, 0, sizeof mbox);
    mbox.w[0] = ref;
    return static_cast<int>(VantorumFacadeKV::getInstance()->issuePROperation(m_ctrlId, KV8_DCMD_NVCACHE_REKEY, mbox));
}
