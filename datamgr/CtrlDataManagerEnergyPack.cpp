// Energy pack: the status and the learn-cycle properties, each read once
// per run, and the rows made of them.
#include "datamgr/CtrlDataManager.h"

#include <cstring>

#include "datamgr/sections/FeatureRows.h"
#include "facade/VantorumFacade.h"
#include "output/DebugLog.h"

namespace fr = featurerows;
namespace ep = featurerows::epack;

namespace {

// Takes the pointer by reference so that the member itself becomes null. The getters use null to
// tell that nothing is cached, and a repeated call is harmless because delete[] accepts null. It
// matches the new[] used for these buffers.
void release(uint8_t*& record)
{
    delete[] record;
    record = nullptr;
}

// Values of the pack type field in the status record. They choose which details, properties and
// product data are rendered.
constexpr uint8_t kSupercap = 1;
constexpr uint8_t kBattery = 2;
constexpr uint64_t kDetailedSubTypeShown = 3;

}  // namespace

// The three buffers are dropped together, because getEPackStatus() accepts the cache only when all
// of them are present.
void CtrlDataManager::freeEPackStatus()
{
    release(m_ePackStatus);
    release(m_ePackDetailed);
    release(m_ePackDetailedMask);
}

// This also discards a learn mode that was stored in the record but not yet sent by
// setEPackProperties().
void CtrlDataManager::freeEPackProperties()
{
    release(m_ePackProperties);
    release(m_ePackPropertiesPopulated);
    release(m_ePackPropertiesModifiable);
}

// Reads the status, the detailed status and its mask on the first successful call and keeps them
// in the members. Later calls return 0 without asking the controller, so the other methods here
// call it freely before they touch the buffers.
uint32_t CtrlDataManager::getEPackStatus()
{
    debugLog(3, "CtrlDataManager::getEPackStatus Entering");
    if (m_ePackStatus && m_ePackDetailed && m_ePackDetailedMask)
        return 0;
    // Clears a partly filled set first; the allocations below would otherwise overwrite a pointer
    // that is still owned.
    freeEPackStatus();
    m_ePackStatus = new uint8_t[KV8_EPACK_STATUS_SIZE]();
    m_ePackDetailed = new uint8_t[KV8_EPACK_DETAILED_STATUS_SIZE]();
    m_ePackDetailedMask = new uint8_t[KV8_EPACK_DETAILED_STATUS_SIZE]();
    const uint32_t status = VantorumFacade::getInstance()->getEnergyPackStatus(m_ctrlId, &m_ePackStatus,
                                                                              &m_ePackDetailed, &m_ePackDetailedMask);
    // A failed read must not stay cached: the buffers are already allocated, so the next call
    // would return 0 and hand out their contents as a valid status.
    if (status != 0)
        freeEPackStatus();
    debugLog(3, "CtrlDataManager::getEPackStatus Exiting retCode:%d", static_cast<int>(status));
    return status;
}

// Works like getEPackStatus() for the property record and its populated and modifiable companions.
// The cached record is also the one that is edited and sent back, so it may hold a change the
// controller has not received yet.
uint32_t CtrlDataManager::getEPackProperties()
{
    debugLog(3, "CtrlDataManager::getEPackProperties Entering");
    if (m_ePackProperties && m_ePackPropertiesPopulated && m_ePackPropertiesModifiable)
        return 0;
    freeEPackProperties();
    m_ePackProperties = new uint8_t[KV8_EPACK_PROPERTIES_SIZE]();
    m_ePackPropertiesPopulated = new uint8_t[KV8_EPACK_PROPERTIES_SIZE]();
    m_ePackPropertiesModifiable = new uint8_t[KV8_EPACK_PROPERTIES_SIZE]();
    const uint32_t status = VantorumFacade::getInstance()->getEnergyPackProperties(
        m_ctrlId, &m_ePackProperties, &m_ePackPropertiesPopulated, &m_ePackPropertiesModifiable);
    if (status != 0)
        freeEPackProperties();
    debugLog(3, "CtrlDataManager::getEPackProperties Exiting retCode:%d", static_cast<int>(status));
    return status;
}

std::string CtrlDataManager::getEPackStatusText(uint32_t conditions)
{
    return fr::ePackStatusText(conditions);
}

uint32_t CtrlDataManager::getEnergyPackStatusInfo(json::Object& out)
{
    debugLog(3, "CtrlDataManager::getEnergyPackStatusInfo Entering");
    const uint32_t status = getEPackStatus();
    if (status != 0)
        return status;
    json::Object row;
    fr::renderEPackStatus(m_ePackStatus, row);
    json::Array rows;
    rows.pushBack(row);
    out["Energy Pack Info"] = rows;
    debugLog(3, "CtrlDataManager::getEnergyPackStatusInfo Exiting retCode:0");
    return 0;
}

uint32_t CtrlDataManager::getEPackDetailedStatus(json::Object& out)
{
    debugLog(3, "CtrlDataManager::getEPackDetailedStatus Entering");
    const uint32_t status = getEPackStatus();
    if (status != 0)
        return status;
    const Kv8MaskedView detailed(m_ePackDetailed, m_ePackDetailedMask);
    // A subtype that is not marked as populated counts as 0, which does not match the value tested
    // below, so no row is made.
    const uint64_t subType = detailed.populated(ep::detailedSubType) ? detailed.value(ep::detailedSubType) : 0;
    if (subType == kDetailedSubTypeShown) {
        // Keeps just the conditions that the pack's own mask classes as errors: conditions 0x05
        // with mask 0x04 leave 0x04. When nothing remains the status reads "Optimal", even if
        // other condition bits are set.
        const uint32_t errors =
            static_cast<uint32_t>(kv8Value(m_ePackStatus, ep::conditions) & kv8Value(m_ePackStatus, ep::errorMask));
        json::Object row;
        row["Status"] = json::String(errors != 0 ? fr::ePackStatusText(errors) : std::string("Optimal"));
        out["Energy Pack Info"] = row;
    }
    debugLog(3, "CtrlDataManager::getEPackDetailedStatus Exiting retCode:0");
    return 0;
}

// Adds no rows for this pack type; it just makes sure that the status is cached and passes on the
// result of that read.
uint32_t CtrlDataManager::getSupercapDetailedStatus(json::Object&)
{
    return getEPackStatus();
}

uint32_t CtrlDataManager::getBatteryDetailedStatus(json::Object& out)
{
    debugLog(3, "CtrlDataManager::getBatteryDetailedStatus Entering");
    const uint32_t status = getEPackStatus();
    if (status != 0)
        return status;
    if (m_ePackDetailed && m_ePackDetailedMask)
        fr::renderBatteryDetails(m_ePackDetailed, m_ePackDetailedMask, out);
    return 0;
}

// Builds up to three sections: status, capabilities and properties. Both records are read before
// anything is written, so a failure leaves out as the caller passed it.
uint32_t CtrlDataManager::getEPackPropInfo(json::Object& out)
{
    debugLog(3, "CtrlDataManager::getEPackPropInfo Entering");
    uint32_t status = getEPackStatus();
    if (status == 0)
        status = getEPackProperties();
    if (status != 0)
        return status;

    json::Object statusObject;
    const uint64_t conditions = kv8Value(m_ePackStatus, ep::conditions);
    // The reason lists the conditions selected by the mask that belongs to the state, so warning
    // bits do not appear among errors or the other way round. In any other state there is no
    // "Reason".
    const fr::EPackState state = fr::ePackState(m_ePackStatus);
    if (state == fr::EPackState::Error)
        statusObject["Reason"] = json::String(
            fr::ePackStatusText(static_cast<uint32_t>(conditions & kv8Value(m_ePackStatus, ep::errorMask))));
    else if (state == fr::EPackState::Warning)
        statusObject["Reason"] = json::String(
            fr::ePackStatusText(static_cast<uint32_t>(conditions & kv8Value(m_ePackStatus, ep::warningMask))));
    const uint64_t packType = kv8Value(m_ePackStatus, ep::packType);
    // The status was read at the top, so these calls work from the cache and their results are not
    // checked. A pack of another type adds no details.
    if (packType == kSupercap)
        getSupercapDetailedStatus(statusObject);
    else if (packType == kBattery)
        getBatteryDetailedStatus(statusObject);

    json::Object capabilities;
    fr::renderEPackCapabilities(m_ePackStatus, capabilities);

    json::Object properties;
    // Properties are rendered for a battery only; for other packs the section stays empty and is
    // left out below.
    if (packType == kBattery)
        fr::renderEPackProperties(m_ePackProperties, m_ePackPropertiesPopulated, properties);

    if (!statusObject.empty())
        out["Status"] = statusObject;
    if (!capabilities.empty())
        out["Capabilities"] = capabilities;
    if (!properties.empty())
        out["Properties"] = properties;
    debugLog(3, "CtrlDataManager::getEPackPropInfo Exiting retCode:0");
    return 0;
}

// ---- vital product data ----

uint32_t CtrlDataManager::getEPackVpd()
{
    debugLog(3, "CtrlDataManager::getEPackVpd Entering");
    // The product data is cached apart from the status and the properties, and it counts as
    // present only when both the data and its mask are held.
    if (m_ePackVpd && m_ePackVpdMask)
        return 0;
    release(m_ePackVpd);
    release(m_ePackVpdMask);
    m_ePackVpd = new uint8_t[KV8_EPACK_VPD_SIZE]();
    m_ePackVpdMask = new uint8_t[KV8_EPACK_VPD_SIZE]();
    const uint32_t status =
        VantorumFacade::getInstance()->getEnergyPackVPDInfo(m_ctrlId, &m_ePackVpd, &m_ePackVpdMask);
    // Dropped for the same reason as a failed status read: the zeroed buffers would otherwise pass
    // for data on the next call.
    if (status != 0) {
        release(m_ePackVpd);
        release(m_ePackVpdMask);
    }
    debugLog(3, "CtrlDataManager::getEPackVpd Exiting retCode:%d", static_cast<int>(status));
    return status;
}

// Reads the status first because the pack type in it selects the layout of the product data. If
// that read fails, out keeps its contents; if the product data cannot be read, out has already
// been cleared.
uint32_t CtrlDataManager::getEPackVPDInfo(json::Object& out)
{
    debugLog(3, "CtrlDataManager::getEPackVPDInfo Entering");
    uint32_t status = getEPackStatus();
    if (status != 0)
        return status;
    out.clear();
    status = getEPackVpd();
    if (status != 0)
        return status;
    const uint64_t packType = kv8Value(m_ePackStatus, ep::packType);
    if (packType == kSupercap)
        getSupercapVPDInfo(out);
    else if (packType == kBattery)
        getBatteryVPDInfo(out);
    return 0;
}

// Can be called directly as well as through getEPackVPDInfo(), so it makes sure of the record
// itself. In the second case the record is already cached and nothing is read again.
uint32_t CtrlDataManager::getSupercapVPDInfo(json::Object& out)
{
    const uint32_t status = getEPackVpd();
    if (status == 0)
        fr::renderSupercapVpd(m_ePackVpd, m_ePackVpdMask, out);
    return status;
}

uint32_t CtrlDataManager::getBatteryVPDInfo(json::Object& out)
{
    const uint32_t status = getEPackVpd();
    if (status == 0)
        fr::renderBatteryVpd(m_ePackVpd, m_ePackVpdMask, out);
    return status;
}

// ---- operations ----

uint32_t CtrlDataManager::isManuaEPackLearnSupported(bool& supported)
{
    const uint32_t status = getEPackStatus();
    // The result is written only after a successful read; on failure the caller's variable keeps
    // its old value.
    if (status == 0)
        supported = kv8Value(m_ePackStatus, ep::manualLearn) != 0;
    return status;
}

uint32_t CtrlDataManager::getEnergyPackType(uint8_t& type)
{
    const uint32_t status = getEPackStatus();
    if (status == 0)
        type = static_cast<uint8_t>(kv8Value(m_ePackStatus, ep::packType));
    return status;
}

uint32_t CtrlDataManager::startEnergyPackLearn()
{
    debugLog(3, "CtrlDataManager::startEnergyPackLearn Entering");
    KV8_DCMD_MBOX mbox;
    std::memset(&mbox, 0, sizeof mbox);
    // The request carries the controller reference from the static information when that is held;
    // otherwise the word stays 0.
    if (staticInfoBytes())
        mbox.w[0] = static_cast<uint32_t>(kv8Value(staticInfoBytes(), kv8si::ctrlRef));
    const uint32_t status = VantorumFacade::getInstance()->startEPackLearn(m_ctrlId, mbox);
    debugLog(3, "CtrlDataManager::startEnergyPackLearn Exiting retCode:%d", static_cast<int>(status));
    return status;
}

// Takes the controller hold for a change of the properties. The hold outlives this call, so a
// successful call has to be followed by setEPackProperties(), which releases it.
uint32_t CtrlDataManager::beginEPackUpdate()
{
    // The property record goes back whole: it is read under the hold that
    // setEPackProperties ends (again, when it was read before the hold).
    bool reread = false;
    if (const uint32_t held = m_ePackHold.takeForChange(m_controller, m_ePackPropertiesChanged != 0, reread))
        return held;
    // Dropping the cached record forces the next getEPackProperties() to read it again, this time
    // under the hold.
    if (reread)
        freeEPackProperties();
    return 0;
}

// Stores the mode in the cached record only; nothing reaches the controller until
// setEPackProperties() is called. For a pack that is not a battery the records are read, nothing
// is changed and 0 is returned.
uint32_t CtrlDataManager::setEPackAutoLearnMode(uint8_t mode, uint8_t packType)
{
    uint32_t status = getEPackStatus();
    if (status == 0 && packType == kBattery)
        status = beginEPackUpdate();
    if (status != 0)
        return status;
    // Must come after beginEPackUpdate(), which may have dropped the record. Read earlier, it
    // could be missing or out of date when the mode is stored.
    status = getEPackProperties();
    if (status != 0)
        return status;
    if (packType == kBattery) {
        kv8Store(m_ePackProperties, ep::autoLearnMode, mode);
        m_ePackPropertiesChanged = 1;
    }
    return 0;
}

// Reads the same field from the three property records: the value, whether it is filled and
// whether it may be changed. After setEPackAutoLearnMode() it reports the stored mode, even before
// that was sent.
uint32_t CtrlDataManager::getEPackAutoLearnMode(uint8_t& mode, bool& populated, bool& modifiable)
{
    const uint32_t status = getEPackProperties();
    if (status == 0) {
        mode = static_cast<uint8_t>(kv8Value(m_ePackProperties, ep::autoLearnMode));
        populated = kv8Value(m_ePackPropertiesPopulated, ep::autoLearnMode) != 0;
        modifiable = kv8Value(m_ePackPropertiesModifiable, ep::autoLearnMode) != 0;
    }
    return status;
}

uint32_t CtrlDataManager::setEPackProperties()
{
    debugLog(3, "CtrlDataManager::setEPackProperties Entering");
    uint32_t status = 0;
    if (m_ePackPropertiesChanged) {
        // A pending change without a record to send is reported as -1, which the caller sees as
        // 0xFFFFFFFF.
        status = m_ePackProperties
                     ? VantorumFacade::getInstance()->setEnergyPackProperties(m_ctrlId, m_ePackProperties)
                     : static_cast<uint32_t>(-1);
        // The mark is cleared only after a successful write, so a failed one stays pending and the
        // next call tries again.
        if (status == 0)
            m_ePackPropertiesChanged = 0;
        debugLog(3, "CtrlDataManager::setEPackProperties Exiting retCode:%d", static_cast<int>(status));
    }
    // Released on every path, including a failed write and a call with nothing to change, since
    // beginEPackUpdate() may have taken the hold without a change following.
    m_ePackHold.release();
    return status;
}
