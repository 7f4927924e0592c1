// The controller's row of the system overview: every cell that cannot be
// learned gets its fixed fallback text, so that a partly readable controller
// still yields a complete row.
#include "datamgr/CtrlDataManager.h"

#include <cstring>

#include "controller/Controller.h"
#include "controller/ControllerId.h"
#include "controller/TriModeControllerExplorer.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/VolumeDataManager.h"
#include "datamgr/sections/CtrlSections.h"
#include "datamgr/sections/FeatureRows.h"
#include "output/DebugLog.h"
#include "storagelib/abi/Mpi3.h"

namespace si = kv8si;
namespace fr = featurerows;

namespace {

constexpr uint32_t kFailure = 0xFFFFFFFFu;
constexpr uint8_t kManPage0 = 0;
constexpr uint8_t kActionReadCurrent = 2;
constexpr uint8_t kPageTypeManufacturing = 1;
constexpr size_t kProductNameBytes = sizeof(Mpi3ManPage0::productName);
constexpr size_t kProductNameAt = offsetof(Mpi3ManPage0, productName);

}  // namespace

// Leaves *count as it was when the controller information cannot be loaded, so a caller that
// ignores the status must preset it, as getCtrlSummary does with 0.
uint32_t CtrlDataManager::getPdCount(uint16_t* count)
{
    debugLog(3, "CtrlDataManager::getPdCount Entering");
    const uint32_t status = getKvCtrlInfo(false);
    if (status != 0)
        return status;
    *count = static_cast<uint16_t>(kv8Value(m_kvDynamicCtrlInfo_, kv8di::pdDriveCount));
    return 0;
}

// Loads the controller information first, since cells below read the cached records directly; if
// that fails, the row is left untouched. From then on a failed cell does not stop the ones after
// it. The one later early return is for a missing ConfigDataManager, which ends the row after
// PD(s).
uint32_t CtrlDataManager::getCtrlSummary(json::Object& row)
{
    debugLog(3, "CtrlDataManager::getCtrlSummary Entering");
    uint32_t status = getKvCtrlInfo(false);
    if (status != 0)
        return status;
    const Kv8MaskedView st(m_kvStaticCtrlInfo_, m_kvPopulatedStaticCtrlInfo_);

    ControllerId* id = m_controller ? m_controller->getControllerId() : nullptr;
    row["Ctrl"] = json::Number(id ? id->getDisplayId() : 255);

    // The product name of manufacturing page 0, as far as the page holds it.
    uint8_t* page = nullptr;
    uint32_t pageBytes = 0;
    std::string product = "-";
    // A failed read or a page that ends before the name keeps "-", while a name whose first byte
    // is zero becomes "Unavailable".
    if (getManufacturingPage(kManPage0, kActionReadCurrent, kPageTypeManufacturing, &page, 0, &pageBytes) == 0 && page &&
        pageBytes > kProductNameAt) {
        // The name may fill its field without a closing zero or be cut off by the end of the page:
        // with 5 bytes left after the offset, room is 5 and strnlen looks no further.
        const size_t room = std::min<size_t>(kProductNameBytes, pageBytes - kProductNameAt);
        const char* text = reinterpret_cast<const char*>(page + kProductNameAt);
        product.assign(text, strnlen(text, room));
        if (product.empty())
            product = "Unavailable";
    }
    // The buffer is this method's to free. Doing so outside the branch also covers a page too
    // short for the name, and a null pointer is harmless here.
    delete[] page;
    row["ProductName"] = json::String(product);

    uint64_t sasAddress = 0;
    if (getCtrlSASAddress(sasAddress) == 0 && st.populated(si::sasAddress))
        row["SASAddress"] = json::String(ctrlsections::format("0X%llX", static_cast<unsigned long long>(sasAddress)));
    else
        row["SASAddress"] = json::String("-");

    uint8_t personalityId = 255;
    std::string personality;
    row["Personality"] = json::String(getCurrentPersonality(&personalityId, &personality) == 0 ? personality
                                                                                               : std::string("Unknown"));

    ArrayList<std::string> reasons(4);
    uint8_t health = 255;
    HealthGaps gaps;
    // The level is checked only after the call succeeded, and one that gaps does not report as
    // known is shown as "Unknown".
    const bool rated = getControllerStatus(&health, &reasons, &gaps) == 0 && gaps.levelKnown(health);
    row["Status"] = json::String(rated ? fr::healthText(health) : "Unknown");

    uint16_t pdCount = 0;
    getPdCount(&pdCount);
    row["PD(s)"] = json::Number(pdCount);

    ConfigDataManager* config = ConfigDataManager::getInstance(m_controller);
    if (!config)
        return kFailure;
    // Without virtual-drive support (a maximum of 0 that the firmware marks
    // with exactly 1) there are no counts to show.
    const uint32_t refreshStatus = config->updateConfig(m_controller, false, false, true, false, false);
    // The mask is read with the same field as the value. A maximum of 0 whose mask is also 0
    // therefore does not count as missing support, and the counts are still read.
    const bool noVdSupport = kv8Value(m_kvPopulatedStaticCtrlInfo_, si::maxLds) == 1 &&
                             kv8Value(m_kvStaticCtrlInfo_, si::maxLds) == 0;
    const bool vdCountsRead = refreshStatus == 0 && !noVdSupport;
    if (!vdCountsRead) {
        row["VD(s)"] = json::String("-");
        row["VNOpt"] = json::String("-");
    } else {
        uint16_t vdCount = 0;
        if (getVdCount(&vdCount) == 0)
            row["VD(s)"] = json::Number(vdCount);
        else
            row["VD(s)"] = json::String("-");
        uint16_t nonOptimal = 0;
        VolumeDataManager::getInstance(m_controller)->getNonOptVdCount(&nonOptimal);
        row["VNOpt"] = json::Number(nonOptimal);
    }

    const bool packPresent = st.flag(si::hwPresent::energyPack);
    uint32_t ePackStatus = 0;
    if (!packPresent) {
        row["EPack"] = json::String("Unavailable");
    } else {
        // m_ePackStatus is interpreted only when this call returned 0; the status is kept because
        // it also becomes the method's result.
        ePackStatus = getEPackStatus();
        if (ePackStatus != 0) {
            row["EPack"] = json::String("Unknown");
        } else {
            const fr::EPackState state = fr::ePackState(m_ePackStatus);
            row["EPack"] = json::String(state == fr::EPackState::Error     ? "Critical"
                                        : state == fr::EPackState::Warning ? "Warning"
                                                                           : "Optimal");
        }
    }

    // On other systems the MF key is absent from the row rather than filled with a fallback.
    if (TriModeControllerExplorer::isMultiFunctionSystem())
        row["MF"] = json::String(st.flag(si::adapterOperations::supportMultiFunction) ? "Y" : "N");

    // A zero first byte stands for no serial number.
    if (m_kvStaticCtrlInfo_[si::serialNumberOffset] != 0) {
        std::string serial;
        handleUT8CharArray(m_kvStaticCtrlInfo_ + si::serialNumberOffset, KV8_CTRL_SERIAL_BYTES, serial,
                           CHARS_PRINTABLE);
        row["SerialNumber"] = json::String(serial);
    } else {
        row["SerialNumber"] = json::String("-");
    }

    // With an energy pack its status alone is returned, so a failed configuration refresh shows
    // only in the two "-" cells. Without one the result equals refreshStatus, which is 0 for a
    // controller that merely lacks virtual-drive support.
    if (packPresent)
        status = ePackStatus;
    else
        status = vdCountsRead ? 0 : refreshStatus;
    debugLog(3, "CtrlDataManager::getCtrlSummary Exiting retCode:%d", static_cast<int>(status));
    return status;
}
