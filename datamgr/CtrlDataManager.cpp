/*
 * Keeps one manager per controller and answers queries from records it fetches through the facade
 * and caches. Getters load the information or property records first, then pick out fields or hand
 * the records to section renderers that fill JSON. Dropping or editing those records moves a
 * generation counter the managers share. A property change runs as a transaction: take the hold,
 * edit the cached record, then send it whole and release the hold. Configuration pages are not
 * cached: a read asks for the length first and the data second, and the caller frees the buffer.
 */
#include "datamgr/CtrlDataManager.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "controller/Controller.h"
#include "output/DebugLog.h"
#include "controller/ControllerId.h"
#include "datamgr/CtrlFields.h"
#include "datamgr/sections/CtrlSections.h"
#include "facade/VantorumFacade.h"
#include "storagelib/abi/Mpi3.h"

namespace {

// The registry: 64 slots in order of first request. Controllers beyond
// them still get a manager (kept aside) so that no caller sees null and no
// slot is ever written past the table.
constexpr unsigned kRegistrySlots = 64;

// Slots 0 to count - 1 hold managers. The count stops at 64, so eight bits are enough for it, and
// the 65th manager goes to the overflow list. The pointers are raw: destroying the table deletes
// no manager, that is left to freeAll.
struct Registry {
    CtrlDataManager* slots[kRegistrySlots] = {};
    uint8_t count = 0;
    std::vector<CtrlDataManager*> overflow;
};

// A function-local static is built on the first call, so the table is ready even for code that
// runs while other globals are still being constructed.
Registry& registry()
{
    static Registry table;
    return table;
}

constexpr uint32_t kPageHeaderBytes = 10;
constexpr uint8_t kActionReadHeader = 0;
constexpr uint8_t kActionReadCurrent = 2;
constexpr uint8_t kPageTypeIoUnit = 0;
constexpr uint8_t kDirectionRead = 2;
constexpr uint8_t kDirectionWrite = 1;
// The status for failures found here rather than reported by the facade: no record to send, a page
// too short for its header, a page of length 0. Statuses are 0 on success, so this value cannot be
// taken for one.
constexpr uint32_t kFailure = 0xFFFFFFFFu;

// The trailing parentheses zero the array. Bytes that a reply does not fill therefore read as 0
// instead of leftover heap contents. Release with delete[], as freeRecord does.
uint8_t* newRecord(size_t bytes)
{
    return new uint8_t[bytes]();
}

// Takes the pointer by reference to null it after the delete. The cache checks test these members
// for null, and a second free of the same member then does nothing.
void freeRecord(uint8_t*& record)
{
    delete[] record;
    record = nullptr;
}

// The result-reporting base asks the current controller's safe-mode state.
int safeModeQuery(Controller* controller, uint8_t* safeMode)
{
    bool safe = false;
    // Goes through a forced reload, so asking for the safe-mode state replaces the cached
    // controller information. Record pointers taken from this manager before the call must not be
    // used after it. On failure 1 is returned and *safeMode is left as it was.
    uint32_t status = CtrlDataManager::getInstance(controller)->getUpdatedSafeModeStatus(safe);
    if (status != 0)
        return 1;
    *safeMode = safe ? 1 : 0;
    return 0;
}

}  // namespace

// Shared by the managers of all controllers. It moves when a manager is created or destroyed, when
// information or property records are dropped, and when a property field is edited, so an unequal
// value means that something derived earlier may be stale. The PCI record and the component
// versions do not move it.
uint64_t CtrlDataManager::s_recordsGeneration = 0;

// A new manager can be allocated at the address a deleted one had. Moving the generation here
// keeps the two distinguishable for code that remembers a manager by its pointer.
CtrlDataManager::CtrlDataManager(Controller* controller) : m_controller(controller) { ++s_recordsGeneration; }

// The controller itself is not deleted, since the manager merely refers to it. The free helpers
// null what they release, so the order of these calls does not matter.
CtrlDataManager::~CtrlDataManager()
{
    ++s_recordsGeneration;
    freeCtrlInfo();
    freeCtrlProp();
    freeRecord(m_pciInfo);
    freeComponentVersions();
    freePrProperties();
    freeEPackStatus();
    freeEPackProperties();
    freeSnapdumpProperties();
    freeRecord(m_ePackVpd);
    freeRecord(m_ePackVpdMask);
}

// The id is 0 when there is no controller or when its id object is not a TriModeCtrlId;
// dynamic_cast yields null for both a null pointer and another type. The facade calls below
// address the controller by this number, so getInstance refreshes it on each lookup instead of
// trusting the value from construction.
void CtrlDataManager::refreshCtrlId()
{
    m_ctrlId = 0;
    if (!m_controller)
        return;
    TriModeCtrlId* id = dynamic_cast<TriModeCtrlId*>(m_controller->getControllerId());
    if (id)
        m_ctrlId = id->getCtrlId();
}

// Managers are matched by controller pointer, so a null controller also gets a manager of its own,
// with id 0. The returned pointer stays owned by the registry: callers must not delete it, and it
// dangles after freeAll.
CtrlDataManager* CtrlDataManager::getInstance(Controller* controller)
{
    debugLog(3, "CtrlDataManager getInstance Entering");
    static bool hooked = false;
    // The hooks are installed on the first call, before the lookup, and not again after freeAll.
    // The safe-mode hook itself calls getInstance, so it finds or creates its manager when it
    // runs.
    if (!hooked) {
        setSafeModeQuery(&safeModeQuery);
        registerModelCtrlLink();
        hooked = true;
    }
    Registry& table = registry();
    for (uint8_t i = 0; i < table.count; ++i) {
        CtrlDataManager* m = table.slots[i];
        if (m && m->m_controller == controller) {
            debugLog(4, "CtrlDataManager::getInstance - Returning already configured instance");
            m->refreshCtrlId();
            return m;
        }
    }
    for (CtrlDataManager* m : table.overflow) {
        if (m->m_controller == controller) {
            m->refreshCtrlId();
            return m;
        }
    }
    debugLog(4, "CtrlDataManager::getInstance - Creating new instance and returning");
    CtrlDataManager* m = new CtrlDataManager(controller);
    m->refreshCtrlId();
    // With 63 managers the new one takes slot 63 and the count becomes 64. From then on this test
    // fails and new managers are appended to the overflow list, which the lookup above searches
    // after the slots.
    if (table.count < kRegistrySlots)
        table.slots[table.count++] = m;
    else
        table.overflow.push_back(m);
    return m;
}

// Deletes the managers and empties both lists, so a later getInstance starts again from slot 0
// with empty caches. Pointers that callers kept from before are invalid afterwards.
void CtrlDataManager::freeAll()
{
    Registry& table = registry();
    for (uint8_t i = 0; i < table.count; ++i) {
        delete table.slots[i];
        table.slots[i] = nullptr;
    }
    table.count = 0;
    for (CtrlDataManager* m : table.overflow)
        delete m;
    table.overflow.clear();
}

// ---------------------------------------------------------------------------
// Caches
// ---------------------------------------------------------------------------

void CtrlDataManager::freeCtrlInfo()
{
    // The generation moves even if nothing was cached. A needless step costs a holder one refresh,
    // while a missed one would leave it with pointers into freed records.
    ++s_recordsGeneration;
    freeRecord(m_kvStaticCtrlInfo_);
    freeRecord(m_kvDynamicCtrlInfo_);
    m_kvCtrlReceptacleInfo_.reset();
    freeRecord(m_kvCtrlInfoExtra_);
    freeRecord(m_kvPopulatedStaticCtrlInfo_);
    freeRecord(m_kvPopulatedDynamicCtrlInfo_);
}

void CtrlDataManager::freeCtrlProp()
{
    ++s_recordsGeneration;
    freeRecord(m_ctrlProperties);
    freeRecord(m_populatedCtrlProperties);
    freeRecord(m_modifiableCtrlProperties);
    freeRecord(m_defaultCtrlProperties);
}

// Loads the information records together, or returns 0 at once if they are cached. With force set
// the old records are freed even if the new read then fails, so pointers into them are invalid
// after the call whatever it returns.
uint32_t CtrlDataManager::getKvCtrlInfo(bool force)
{
    debugLog(3, "CtrlDataManager getKvCtrlInfo - Entering");
    // Testing two of the records is enough to know the set is there: they are allocated together
    // below, and freeCtrlInfo drops them together after a failed read.
    if (m_kvStaticCtrlInfo_ && m_kvDynamicCtrlInfo_ && !force) {
        debugLog(3, "CtrlDataManager getKvCtrlInfo - Returning persisted Static and Dynamic controller info");
        return 0;
    }
    // A forced reload replaces everything cached before.
    freeCtrlInfo();
    m_kvStaticCtrlInfo_ = newRecord(KV8_CTRL_STATIC_INFO_BYTES);
    m_kvDynamicCtrlInfo_ = newRecord(KV8_CTRL_DYNAMIC_INFO_BYTES);
    m_kvCtrlInfoExtra_ = newRecord(KV8_CTRL_INFO_EXTRA_BYTES);
    m_kvPopulatedStaticCtrlInfo_ = newRecord(KV8_CTRL_STATIC_INFO_BYTES);
    m_kvPopulatedDynamicCtrlInfo_ = newRecord(KV8_CTRL_DYNAMIC_INFO_BYTES);
    uint32_t status = VantorumFacade::getInstance()->getControllerInfo(
        m_ctrlId, &m_kvStaticCtrlInfo_, &m_kvDynamicCtrlInfo_, &m_kvCtrlReceptacleInfo_, &m_kvCtrlInfoExtra_,
        &m_kvPopulatedStaticCtrlInfo_, &m_kvPopulatedDynamicCtrlInfo_);
    // After a failed read the buffers exist but hold zeros or part of an answer. Left in place,
    // they would pass the check at the top and be served as loaded by the next call.
    if (status != 0)
        freeCtrlInfo();
    debugLog(3, "CtrlDataManager getKvCtrlInfo - Exiting with retCode:%d", static_cast<int>(status));
    return status;
}

uint32_t CtrlDataManager::getKvCtrlProp()
{
    debugLog(3, "CtrlDataManager getKvCtrlProp Entering");
    // If one of the four records is missing, the whole set is read again, so that value,
    // populated, modifiable and default bits come from the same answer. There is no force flag: to
    // get fresh properties, call freeCtrlProp first, as ctrlPropForChange does.
    if (m_ctrlProperties && m_populatedCtrlProperties && m_modifiableCtrlProperties && m_defaultCtrlProperties) {
        debugLog(4, "CtrlDataManager getKvCtrlProp - Returning persisted Controller properties");
        return 0;
    }
    freeCtrlProp();
    m_ctrlProperties = newRecord(KV8_CTRL_PROP_BYTES);
    m_populatedCtrlProperties = newRecord(KV8_CTRL_PROP_BYTES);
    m_modifiableCtrlProperties = newRecord(KV8_CTRL_PROP_BYTES);
    m_defaultCtrlProperties = newRecord(KV8_CTRL_PROP_BYTES);
    uint32_t status = VantorumFacade::getInstance()->getCtrlProperties(
        m_ctrlId, &m_ctrlProperties, &m_populatedCtrlProperties, &m_modifiableCtrlProperties, &m_defaultCtrlProperties);
    // Drops the zeroed buffers for the same reason as in getKvCtrlInfo: their mere presence counts
    // as a loaded set.
    if (status != 0)
        freeCtrlProp();
    debugLog(3, "CtrlDataManager getKvCtrlProp Exiting with retCode:%d", static_cast<int>(status));
    return status;
}

// ---------------------------------------------------------------------------
// Core getters
// ---------------------------------------------------------------------------

uint32_t CtrlDataManager::isOCMMemoryPresent(bool* present)
{
    return ctrlfields::staticNumber(this, kv8si::hwPresent::ocmMemory, *present);
}

uint32_t CtrlDataManager::isDiscardcacheSupported(bool* supported)
{
    debugLog(3, "CtrlDataManager isDiscardcacheSupported Entering");
    const uint32_t status =
        ctrlfields::staticNumber(this, kv8si::adapterOperations::supportPurgeCacheOnLdDelete, *supported);
    if (status == 0)
        debugLog(3, "CtrlDataManager isDiscardcacheSupported Exiting");
    return status;
}

uint32_t CtrlDataManager::isSRL03Supported(bool* supported)
{
    debugLog(3, "CtrlDataManager isSRL03Supported Entering");
    uint32_t status = getKvCtrlInfo(false);
    if (status != 0)
        return status;
    // Reported as unsupported whatever the controller says: the size
    // computations always take the path without it.
    *supported = false;
    return 0;
}

// The output is written only on success, so a caller that ignores the status keeps whatever its
// variable held. The other getters that return early on a failed load behave the same way.
uint32_t CtrlDataManager::getCtrlRef(uint32_t* ctrlRef)
{
    debugLog(3, "CtrlDataManager getCtrlRef Entering");
    uint32_t status = getKvCtrlInfo(false);
    if (status != 0)
        return status;
    *ctrlRef = static_cast<uint32_t>(kv8Value(m_kvStaticCtrlInfo_, kv8si::ctrlRef));
    debugLog(3, "CtrlDataManager getCtrlRef Exiting");
    return 0;
}

// The count is the one from the last load, not the present moment. Virtual drives added or removed
// since then show up after a forced reload or after the cached records were dropped.
uint32_t CtrlDataManager::getVdCount(uint16_t* count)
{
    debugLog(3, "CtrlDataManager getVdCount Entering");
    uint32_t status = getKvCtrlInfo(false);
    if (status != 0)
        return status;
    *count = static_cast<uint16_t>(kv8Value(m_kvDynamicCtrlInfo_, kv8di::vdCount));
    debugLog(3, "CtrlDataManager getVdCount Exiting");
    return 0;
}

// Hands the caller a new list to delete; it may be empty but is not null on success, and *levels
// is untouched on failure. Entries are codes, not level numbers: a controller with RAID 0, 1 and
// 10 gives 0, 1, 32.
uint32_t CtrlDataManager::getSupportedRaidLevels(ArrayList<unsigned char>** levels)
{
    debugLog(3, "CtrlDataManager getSupportedRaidLevels Entering");
    uint32_t status = getKvCtrlInfo(false);
    if (status != 0)
        return status;
    const Kv8MaskedView st(m_kvStaticCtrlInfo_, m_kvPopulatedStaticCtrlInfo_);
    struct Level {
        Kv8Field field;
        unsigned char code;
    };
    // Single levels use their own number as code, while the spanned levels 10, 50 and 60 map to
    // 32, 33 and 34. The list is filled in table order, so the codes come out ascending.
    const Level kLevels[] = {
        {kv8si::raidLevels::raid0, 0},   {kv8si::raidLevels::raid1, 1},   {kv8si::raidLevels::raid5, 5},
        {kv8si::raidLevels::raid6, 6},   {kv8si::raidLevels::raid10, 32}, {kv8si::raidLevels::raid50, 33},
        {kv8si::raidLevels::raid60, 34},
    };
    ArrayList<unsigned char>* list = new ArrayList<unsigned char>(4);
    for (const Level& l : kLevels)
        if (st.flag(l.field))
            list->add(l.code);
    *levels = list;
    debugLog(3, "CtrlDataManager getSupportedRaidLevels Exiting");
    return 0;
}

// ---------------------------------------------------------------------------
// Summary sections
// ---------------------------------------------------------------------------

namespace {

// Call it after getKvCtrlInfo has succeeded: a failed load leaves the record members null. Use the
// result before the next forced reload, which frees the records it was made from.
ctrlsections::CtrlInfoRecords infoRecords(const CtrlDataManager& m)
{
    return {m.staticInfoBytes(), m.staticInfoMask(), m.dynamicInfoBytes(), m.dynamicInfoMask()};
}

// A section rendered from the controller information alone, once it is
// loaded; the load's status otherwise.
uint32_t renderInfoSection(CtrlDataManager& m, void (*render)(const ctrlsections::CtrlInfoRecords&, json::Object&),
                           json::Object& out)
{
    const uint32_t status = m.getKvCtrlInfo(false);
    if (status == 0)
        render(infoRecords(m), out);
    return status;
}

}  // namespace

uint32_t CtrlDataManager::readPCIInformation()
{
    debugLog(3, "CtrlDataManager::readPCIInformation Entering");
    if (m_pciInfo)
        return 0;
    // Kept for the manager's life, also when the read failed.
    m_pciInfo = newRecord(sizeof(VT8_PCI_INFO_T));
    // The facade gets a local copy of the pointer so that a replacement can be noticed. If it
    // comes back changed, the buffer allocated here is freed and the new one kept; if it comes
    // back null, a zeroed record takes its place, so m_pciInfo is not null once this method has
    // run.
    uint8_t* record = m_pciInfo;
    uint32_t status = VantorumFacade::getInstance()->getPCIInfo(m_ctrlId, &record);
    if (record != m_pciInfo) {
        // The facade handed back a record of its own: keep that one.
        delete[] m_pciInfo;
        m_pciInfo = record ? record : newRecord(sizeof(VT8_PCI_INFO_T));
    }
    return status;
}

uint32_t CtrlDataManager::readCtrlBus(json::Object& hostInterface, json::Object& deviceInterface)
{
    uint32_t status = getKvCtrlInfo(false);
    if (status != 0)
        return status;
    const uint32_t pciStatus = readPCIInformation();
    // A failed PCI read does not stop the sections. The host interface is rendered with a null PCI
    // record, the device interface needs none, and the PCI status is returned, so a nonzero result
    // can come with filled objects.
    const VT8_PCI_INFO_T* pci = pciStatus == 0 ? reinterpret_cast<const VT8_PCI_INFO_T*>(m_pciInfo) : nullptr;
    ctrlsections::renderHostInterface(infoRecords(*this), pci, hostInterface);
    ctrlsections::renderDeviceInterface(infoRecords(*this), deviceInterface);
    return pciStatus;
}

uint32_t CtrlDataManager::getPCIInformation(json::Array& rows)
{
    debugLog(3, "CtrlDataManager::getPCIInformation Entering");
    uint32_t status = readPCIInformation();
    if (status != 0)
        return status;
    json::Object row;
    fillPropResultRow(0, "PCI Address", ctrlsections::pciAddressText(*reinterpret_cast<const VT8_PCI_INFO_T*>(m_pciInfo)),
                      row, std::string());
    rows.pushBack(row);
    debugLog(3, "CtrlDataManager::getPCIInformation Exiting retCode:%d", 0);
    return 0;
}

// Gathers versions from several sources, of which most may fail without failing the call. Missing
// components and a missing page 10 just leave their source unset. The result depends on the
// controller information, checked first, and on page 0.
uint32_t CtrlDataManager::getVersion(json::Object& version)
{
    uint32_t status = getKvCtrlInfo(false);
    if (status != 0)
        return status;
    ctrlsections::VersionSources sources;
    if (getComponentVersionInfo() == 0)
        sources.componentList = m_flashComponentList;
    // Taken after getComponentVersionInfo because that call frees and reallocates the driver and
    // library records. Pointers fetched before it would refer to freed memory.
    sources.driver = driverVersion();
    sources.library = libraryVersion();
    uint8_t* page10 = nullptr;
    uint32_t page10Bytes = 0;
    uint32_t page10Status = getManufacturingPage(10, kActionReadCurrent, kPageTypeIoUnit, &page10, 0, &page10Bytes);
    debugLog(3, "CtrlDataManager::getVersion - getManufacturingPage page10:%d", static_cast<int>(page10Status));
    if (page10Status == 0 && page10) {
        sources.page10 = page10;
        sources.page10Bytes = page10Bytes;
    }
    uint8_t* page0 = nullptr;
    uint32_t page0Bytes = 0;
    uint32_t page0Status = getManufacturingPage(0, kActionReadCurrent, kPageTypeIoUnit, &page0, 0, &page0Bytes);
    if (page0Status == 0 && page0) {
        sources.page0 = page0;
        sources.page0Bytes = page0Bytes;
    }
    // Must be asked right after the page 0 read, since getManufacturingPage sets the flag anew on
    // each call and a further page read would overwrite the answer.
    const bool page0Absent = lastPageAbsent();
    ctrlsections::renderVersion(infoRecords(*this), sources, version);
    // The pages are freed once the rendering is done, because the sources merely point into them.
    // Both pointers start as null and stay so after a failed read, and delete[] accepts null.
    delete[] page10;
    delete[] page0;
    // A page the controller does not have leaves its rows out, nothing more.
    return page0Absent ? 0 : page0Status;
}

uint32_t CtrlDataManager::getSecureBootDetails(json::Object& out, bool detailed)
{
    debugLog(3, "CtrlDataManager::getSecureBootDetails Entering");
    uint8_t* page = nullptr;
    uint32_t pageBytes = 0;
    uint32_t status = getManufacturingPage(8, kActionReadCurrent, kPageTypeIoUnit, &page, 0, &pageBytes);
    debugLog(3, "CtrlDataManager::getSecureBootDetails getManufacturingPage - IOUnitPage8 retCode:%d",
           static_cast<int>(status));
    // On failure nothing is rendered and the page status is returned as it is. Unlike in
    // getVersion, an absent page counts as a failure here.
    if (status == 0 && page)
        ctrlsections::renderSecureBoot(page, pageBytes, detailed, out);
    delete[] page;
    debugLog(3, "CtrlDataManager::getSecureBootDetails Exiting retCode:%d", static_cast<int>(status));
    return status;
}

// Two lookups feed the section, and neither keeps it from being rendered. A failed health query
// leaves the health inputs at their defaults; a failed personality query clears personalityValid
// and is also the status returned. A caller can thus get an error together with a filled object.
uint32_t CtrlDataManager::getShowStatus(json::Object& out)
{
    uint32_t status = getKvCtrlInfo(false);
    if (status != 0)
        return status;
    ctrlsections::StatusInputs inputs;
    ArrayList<std::string>* reasons = new ArrayList<std::string>(4);
    uint8_t health = 255;
    HealthGaps gaps;
    uint32_t healthStatus = getControllerStatus(&health, reasons, &gaps);
    debugLog(3, "CtrlDataManager::getShowStatus - getControllerStatus retCode:%d ctrlStatus:%d",
           static_cast<int>(healthStatus), health);
    if (healthStatus == 0) {
        inputs.healthValid = true;
        inputs.healthCode = health;
        inputs.levelKnown = gaps.levelKnown(health);
        inputs.reasonsComplete = gaps.reasonsComplete(health);
        // The reasons are copied into the inputs, because the list is deleted before the section
        // is rendered.
        for (unsigned short i = 0; i < reasons->getCount(); ++i)
            inputs.reasons.push_back(reasons->get(i));
    }
    delete reasons;

    uint8_t personalityId = 255;
    std::string personality;
    const uint32_t personalityStatus = getCurrentPersonality(&personalityId, &personality);
    inputs.personalityValid = personalityStatus == 0;
    inputs.personalityName = personality;
    ctrlsections::renderStatus(infoRecords(*this), inputs, out);
    return personalityStatus;
}

uint32_t CtrlDataManager::getShowSupportedCtrlOps(json::Object& out)
{
    uint32_t status = getKvCtrlInfo(false);
    // The section is rendered from the information alone, yet the properties have to load too: if
    // that read fails, its status is returned and nothing is rendered.
    if (status == 0)
        status = getKvCtrlProp();
    if (status != 0)
        return status;
    ctrlsections::renderSupportedCtrlOps(infoRecords(*this), out);
    return 0;
}

uint32_t CtrlDataManager::getShowSupportedPdOps(json::Object& out)
{
    return renderInfoSection(*this, ctrlsections::renderSupportedPdOps, out);
}

uint32_t CtrlDataManager::getShowSupportedVdOps(json::Object& out)
{
    return renderInfoSection(*this, ctrlsections::renderSupportedVdOps, out);
}

uint32_t CtrlDataManager::getShowHwCfg(json::Object& out)
{
    return renderInfoSection(*this, ctrlsections::renderHwCfg, out);
}

uint32_t CtrlDataManager::getShowMaxSupportedConfig(json::Object& out)
{
    return renderInfoSection(*this, ctrlsections::renderMaxSupportedConfig, out);
}

uint32_t CtrlDataManager::getShowProperties(json::Object& out)
{
    debugLog(3, "CtrlDataManager::getShowProperties Entering");
    uint32_t status = getKvCtrlInfo(false);
    if (status == 0)
        status = getKvCtrlProp();
    if (status != 0)
        return status;
    ctrlsections::renderProperties({m_ctrlProperties, m_populatedCtrlProperties}, out);
    debugLog(3, "CtrlDataManager::getShowProperties Exit");
    return 0;
}

int CtrlDataManager::getDefaultCtrlProps(json::Object& responseData)
{
    debugLog(3, "CtrlDataManager getDefaultCtrlProps Entering");
    uint32_t status = getKvCtrlProp();
    if (status != 0)
        return static_cast<int>(status);
    // One is the value used if getSupportedSizeBaseUnits leaves the variable alone. Its status is
    // not checked, so a failure there does not stop the comparison.
    uint8_t units = 1;
    getSupportedSizeBaseUnits(units);
    ctrlsections::renderDefaultsComparison(
        {m_ctrlProperties, m_populatedCtrlProperties, m_defaultCtrlProperties, units}, responseData);
    return 0;
}

void CtrlDataManager::addPolicyRow(json::Object& out, const std::string& policy, const std::string& current)
{
    out["Policy"] = json::String(policy);
    out["Current"] = json::String(current);
}

std::string CtrlDataManager::formatVersion(uint64_t version)
{
    return ctrlsections::versionValueText(version);
}

// ---------------------------------------------------------------------------
// Property transaction
// ---------------------------------------------------------------------------

uint32_t CtrlDataManager::beginCtrlPropUpdate()
{
    // Taking the hold here is optional, since setCtrlPropField goes through the same
    // ctrlPropForChange. Starting with it lets a caller read the current values under the hold
    // before deciding what to change. Finish with endCtrlPropUpdate, which releases it.
    debugLog(3, "CtrlDataManager beginCtrlPropUpdate Entering");
    return ctrlPropForChange();
}

uint32_t CtrlDataManager::ctrlPropForChange()
{
    // A record read before the hold may predate another program's commit.
    bool reread = false;
    // The hold is told whether edits are already pending, and answers through reread whether the
    // cached record has to be fetched again. The order matters: hold first, then drop the old
    // records, then load. Loading before the hold would leave a gap in which the record could
    // become outdated.
    if (const uint32_t held = m_ctrlPropHold.takeForChange(m_controller, m_ctrlPropertiesChanged != 0, reread))
        return held;
    if (reread)
        freeCtrlProp();
    return getKvCtrlProp();
}

// Sends the edited record if a field was set since the last call, and releases the hold in either
// case. Without edits nothing is sent and 0 is returned.
uint32_t CtrlDataManager::endCtrlPropUpdate()
{
    debugLog(3, "CtrlDataManager endCtrlPropUpdate Entering");
    uint32_t status = 0;
    if (m_ctrlPropertiesChanged) {
        // Cleared before sending, so a failed send is reported once and not repeated by a later
        // call that has no new edits.
        m_ctrlPropertiesChanged = 0;
        if (m_ctrlProperties) {
            // The record goes out whole, as a single structure of its own size.
            VT8_API_HEADER_SINGLE* header = reinterpret_cast<VT8_API_HEADER_SINGLE*>(m_ctrlProperties);
            // Replaces the low three bits, which hold the header type, and keeps the upper five.
            // An info byte of 0xAB becomes 0xA8 before the type is put in.
            header->info = static_cast<uint8_t>((header->info & ~0x07) | VT8_HEADER_TYPE_SINGLE);
            header->availableSizeInBytes = KV8_CTRL_PROP_BYTES;
            status = VantorumFacade::getInstance()->setControllerProperties(m_ctrlId, m_ctrlProperties);
        } else {
            status = kFailure;
        }
        debugLog(3, "CtrlDataManager endCtrlPropUpdate Exiting with retCode:%d", static_cast<int>(status));
    }
    // Reached on success, on failure and with nothing to send, because there is no early return
    // above. Keep it that way, or the hold would outlast the transaction.
    m_ctrlPropHold.release();
    return status;
}

// The three records share one layout, so the same field descriptor reads the value from one and
// its populated and modifiable marks from the others. Edits made by setCtrlPropField show up here
// before they are sent.
uint32_t CtrlDataManager::getCtrlPropField(Kv8Field field, uint64_t& value, bool& populated, bool& modifiable)
{
    uint32_t status = getKvCtrlProp();
    if (status != 0)
        return status;
    value = kv8Value(m_ctrlProperties, field);
    populated = kv8Value(m_populatedCtrlProperties, field) != 0;
    modifiable = kv8Value(m_modifiableCtrlProperties, field) != 0;
    return 0;
}

// Changes the cached record alone; the controller sees nothing until endCtrlPropUpdate. Several
// fields can be set in a row and go out together. The generation moves because cached values now
// differ from what readers saw before.
uint32_t CtrlDataManager::setCtrlPropField(Kv8Field field, uint64_t value)
{
    uint32_t status = ctrlPropForChange();
    if (status != 0)
        return status;
    kv8Store(m_ctrlProperties, field, value);
    m_ctrlPropertiesChanged = 1;
    ++s_recordsGeneration;
    return 0;
}

uint32_t CtrlDataManager::getDeviceReportingOrder(bool& value, bool& populated, bool& modifiable)
{
    debugLog(3, "CtrlDataManager getDeviceReportingOrder Entering");
    const uint32_t status = ctrlfields::propField(this, kv8cp::ldReportedFirst, value, populated, modifiable);
    debugLog(3, "CtrlDataManager getDeviceReportingOrder Exiting with retCode:%d", static_cast<int>(status));
    return status;
}

uint32_t CtrlDataManager::setDeviceReportingOrder(uint8_t value)
{
    debugLog(3, "CtrlDataManager setDeviceReportingOrder Entering");
    // Keeps the lowest bit, so 3 is stored as 1 and 2 as 0.
    return setCtrlPropField(kv8cp::ldReportedFirst, value & 1u);
}

uint32_t CtrlDataManager::getFirstDevicePersistentId(uint16_t& value, bool& populated, bool& modifiable)
{
    debugLog(3, "CtrlDataManager getFirstDevicePersistentId Entering");
    return ctrlfields::propField(this, kv8cp::firstDevicePersistentId, value, populated, modifiable);
}

uint32_t CtrlDataManager::setFirstDevicePersistentId(uint32_t value)
{
    debugLog(3, "CtrlDataManager setFirstDevicePersistentId Entering");
    // Keeps the low 16 bits, matching the 16-bit value the getter returns: 0x12345 is stored as
    // 0x2345.
    return setCtrlPropField(kv8cp::firstDevicePersistentId, value & 0xFFFFu);
}

uint32_t CtrlDataManager::getRebuildOperatingMode(uint8_t& value, bool& populated, bool& modifiable)
{
    debugLog(3, "CtrlDataManager getRebuildOperatingMode Entering");
    return ctrlfields::propField(this, kv8cp::rebuildOperatingMode, value, populated, modifiable);
}

uint32_t CtrlDataManager::setRebuildOperatingMode(uint8_t value)
{
    debugLog(3, "CtrlDataManager setRebuildOperatingMode Entering");
    return setCtrlPropField(kv8cp::rebuildOperatingMode, value);
}

uint32_t CtrlDataManager::getDisableSpinDnHSState(int& state)
{
    debugLog(3, "CtrlDataManager getDisableSpinDnHSState Entering");
    uint32_t status = getKvCtrlProp();
    if (status != 0)
        return status;
    state = kv8Value(m_ctrlProperties, kv8cp::spinDownHotSpare) ? 1 : 0;
    return 0;
}

uint32_t CtrlDataManager::isHostSecurityOnAdvHostPDEnabled(bool& enabled, bool& populated)
{
    debugLog(3, "CtrlDataManager isHostSecurityOnAdvHostPDEnabled Entering");
    uint32_t status = getKvCtrlProp();
    if (status != 0)
        return status;
    enabled = kv8Value(m_ctrlProperties, kv8cp::hostSecurityOnJbod) != 0;
    populated = kv8Value(m_populatedCtrlProperties, kv8cp::hostSecurityOnJbod) != 0;
    return 0;
}

// Forces a reload because the cached flag may date from before a change of mode. This frees the
// cached information records, so do not call it while still using pointers into them.
uint32_t CtrlDataManager::getUpdatedSafeModeStatus(bool& safeMode)
{
    debugLog(3, "CtrlDataManager getUpdatedSafeModeStatus Entering");
    uint32_t status = getKvCtrlInfo(true);
    if (status != 0)
        return status;
    safeMode = kv8Value(m_kvDynamicCtrlInfo_, kv8di::safeModeBoot) != 0;
    return 0;
}

// Reads into the caller's buffers and leaves the cached information records alone, apart from the
// receptacle list. The extra record goes to a scratch buffer, since the facade call takes one but
// this method has no output for it.
uint32_t CtrlDataManager::getCtrlInfo(uint8_t* staticInfo, uint8_t* dynamicInfo, uint8_t* staticMask,
                                      uint8_t* dynamicMask)
{
    debugLog(3, "CtrlDataManager getCtrlInfo Entering");
    uint8_t* work = newRecord(KV8_CTRL_INFO_EXTRA_BYTES);
    // The receptacle list of this reply replaces the cached one.
    m_kvCtrlReceptacleInfo_.reset();
    uint32_t status = VantorumFacade::getInstance()->getControllerInfo(m_ctrlId, &staticInfo, &dynamicInfo,
                                                                       &m_kvCtrlReceptacleInfo_, &work, &staticMask,
                                                                       &dynamicMask);
    delete[] work;
    return status;
}

uint32_t CtrlDataManager::getCtrlProp(uint8_t* current, uint8_t* populated, uint8_t* modifiable)
{
    debugLog(3, "CtrlDataManager getCtrlProp Entering");
    // The facade call also delivers the defaults, which the caller did not ask for, so they land
    // in a scratch buffer. The cached property records are neither used nor changed.
    uint8_t* defaults = newRecord(KV8_CTRL_PROP_BYTES);
    uint32_t status =
        VantorumFacade::getInstance()->getCtrlProperties(m_ctrlId, &current, &populated, &modifiable, &defaults);
    delete[] defaults;
    return status;
}

// ---------------------------------------------------------------------------
// Configuration pages
// ---------------------------------------------------------------------------

uint32_t CtrlDataManager::getManufacturingPageLength(uint8_t pageNumber, uint8_t pageType, uint16_t* pageLength,
                                                     uint32_t pageAddress)
{
    // Reads just the page header to learn how long the page is. The result counts 4-byte units,
    // not bytes: readMfgPageData turns 16 into 64 bytes. On failure *pageLength is set to 0.
    VT8_CONFIG_PAGE_INFO request;
    std::memset(&request, 0, sizeof(request));
    request.pageNumber = pageNumber;
    request.pageType = pageType;
    request.action = kActionReadHeader;
    request.pageAddress = pageAddress;
    uint8_t header[kPageHeaderBytes] = {};
    uint32_t status =
        VantorumFacade::getInstance()->issueMPIConfigPagePassthru(m_ctrlId, &request, header, kPageHeaderBytes, kDirectionRead);
    uint16_t length = 0;
    // The length sits in the two bytes at offset 4, the same place writeMfgConfigPageData puts it.
    // It is copied with memcpy, which needs no alignment of the byte buffer.
    if (status == 0)
        std::memcpy(&length, header + 4, sizeof(length));
    *pageLength = length;
    return status;
}

uint32_t CtrlDataManager::readMfgPageData(uint8_t pageNumber, uint8_t action, uint8_t pageType, uint16_t pageLength,
                                          uint8_t** page, uint32_t pageAddress)
{
    VT8_CONFIG_PAGE_INFO request;
    std::memset(&request, 0, sizeof(request));
    request.pageNumber = pageNumber;
    request.pageType = pageType;
    request.action = action;
    request.pageAddress = pageAddress;
    request.pageLength = pageLength;
    // Pages are at most 65535 bytes: the length in bytes is kept in 16 bits.
    const uint16_t bytes = static_cast<uint16_t>(pageLength * 4u);
    // On success the buffer passes to the caller, who releases it with delete[]; on failure it is
    // freed here and *page stays untouched. A length of 0 still allocates one byte.
    uint8_t* buffer = new uint8_t[bytes ? bytes : 1]();
    uint32_t status =
        VantorumFacade::getInstance()->issueMPIConfigPagePassthru(m_ctrlId, &request, buffer, bytes, kDirectionRead);
    if (status == 0)
        *page = buffer;
    else
        delete[] buffer;
    return status;
}

// Rebuilds the page header from the arguments and ignores the first 8 bytes of the caller's page.
// With a pageLength of 16 the message is 64 bytes, of which 56 are copied from offset 8 on. The
// caller's buffer must therefore cover pageLength * 4 bytes.
uint32_t CtrlDataManager::writeMfgConfigPageData(uint8_t pageNumber, uint8_t action, uint8_t pageType,
                                                 uint16_t pageLength, const uint8_t* page)
{
    debugLog(3, "CtrlDataManager writeMfgConfigPageData Entering");
    const uint16_t bytes = static_cast<uint16_t>(pageLength * 4u);
    if (bytes < 8)
        return kFailure;  // not even a page header
    VT8_CONFIG_PAGE_INFO request;
    std::memset(&request, 0, sizeof(request));
    request.pageNumber = pageNumber;
    request.pageType = pageType;
    request.action = action;
    request.pageLength = pageLength;
    // Starts zeroed, so the header bytes not set below go out as 0 whatever the caller's page
    // holds there.
    std::vector<uint8_t> work(bytes, 0);
    work[2] = pageNumber;
    std::memcpy(&work[4], &pageLength, sizeof(pageLength));
    work[6] = pageType;
    std::memcpy(&work[8], page + 8, bytes - 8u);
    return VantorumFacade::getInstance()->issueMPIConfigPagePassthru(m_ctrlId, &request, work.data(), bytes,
                                                                     kDirectionWrite);
}

// Outputs are written only on success, so callers start with a null page and a byte count of 0 and
// can delete[] the page either way. Besides the status, m_pageAbsent records whether the failure
// meant that the controller lacks the page.
uint32_t CtrlDataManager::getManufacturingPage(uint8_t pageNumber, uint8_t action, uint8_t pageType, uint8_t** page,
                                               uint32_t pageAddress, uint32_t* pageBytes)
{
    debugLog(3, "CtrlDataManager getManufacturingPage - Entering");
    // The header read always uses action 0, whatever the caller asked for.
    uint16_t pageLength = 0;
    m_pageAbsent = false;
    uint32_t status = getManufacturingPageLength(pageNumber, pageType, &pageLength, pageAddress);
    if (status != 0) {
        // The facade keeps just its last outcome, so it has to be read before another facade call
        // is made.
        m_pageAbsent = VantorumFacade::lastOutcome().notHere;
        debugLog(3, "CtrlDataManager getManufacturingPage - Exiting retCode:0x%x", status);
        return status;
    }
    if (pageLength == 0) {
        debugLog(3, "CtrlDataManager getManufacturingPage - page length 0");
        // A header that reads well but gives length 0 also counts as an absent page. The status is
        // still a failure, because there is no data to hand out.
        m_pageAbsent = true;
        return kFailure;
    }
    status = readMfgPageData(pageNumber, action, pageType, pageLength, page, pageAddress);
    m_pageAbsent = status != 0 && VantorumFacade::lastOutcome().notHere;
    if (status == 0 && pageBytes)
        *pageBytes = static_cast<uint16_t>(pageLength * 4u);
    debugLog(3, "CtrlDataManager getManufacturingPage - Exiting retCode:0x%x", status);
    return status;
}

uint32_t CtrlDataManager::getSasAddress(uint64_t* address)
{
    constexpr uint8_t kSasPageNumber = 5;
    constexpr uint8_t kSasPageType = 1;
    constexpr uint8_t kPageActionReadCurrent = 2;
    uint8_t* page = nullptr;
    uint32_t pageBytes = 0;
    uint32_t status = getManufacturingPage(kSasPageNumber, kPageActionReadCurrent, kSasPageType, &page, 0, &pageBytes);
    // The address is taken from the start of the first phy entry, so the page must reach at least
    // 8 bytes past that offset. A shorter page is turned into a failure instead of being read past
    // its end.
    if (status == 0 && (page == nullptr || pageBytes < offsetof(Mpi3ManPage5, phy) + sizeof(uint64_t)))
        status = kFailure;
    if (status == 0)
        std::memcpy(address, page + offsetof(Mpi3ManPage5, phy), sizeof *address);
    delete[] page;
    return status;
}

// The request carries no data buffer, hence the null pointer and size 0; the timestamp comes back
// in the reply itself. It is passed on only if the call succeeded, since the reply starts zeroed
// and 0 would look like a time.
uint32_t CtrlDataManager::getIOCTimestamp(uint64_t* timestamp)
{
    debugLog(3, "CtrlDataManager getIOCTimestamp Entering");
    Mpi3IOUnitControlRequest request{};
    Mpi3IOUnitControlReply reply{};
    request.header.function = MPI3_FUNCTION_IO_UNIT_CONTROL;
    request.Operation = MPI3_IOUNITCTRL_OP_GET_TIMESTAMP;
    uint32_t status = VantorumFacade::getInstance()->issueMPIMessagePassthru(
        m_ctrlId, reinterpret_cast<uint8_t*>(&request), reinterpret_cast<uint8_t*>(&reply),
        MPI3_FUNCTION_IO_UNIT_CONTROL, kDirectionRead, nullptr, 0);
    if (status == 0)
        *timestamp = reply.Value64[0];
    debugLog(3, "CtrlDataManager getIOCTimestamp Exiting with retCode:%d", static_cast<int>(status));
    return status;
}

// ---------------------------------------------------------------------------
// Component versions
// ---------------------------------------------------------------------------

void CtrlDataManager::freeComponentVersions()
{
    m_flashComponentList.reset();
    freeRecord(m_driverVersion);
    freeRecord(m_libVersion);
}

// Unlike the information and property loaders it reads afresh on each call, freeing the previous
// records first. After a failure the list and both version records are gone, so older results are
// not available as a fallback.
uint32_t CtrlDataManager::getComponentVersionInfo()
{
    debugLog(3, "CtrlDataManager getComponentVersionInfo Entering");
    freeComponentVersions();
    m_driverVersion = newRecord(sizeof(VT8_DRIVER_VERSION_T));
    m_libVersion = newRecord(sizeof(VT8_LIB_VERSION_T));
    uint32_t status = VantorumFacade::getInstance()->readFlashComponentVersionInfo(
        m_ctrlId, &m_flashComponentList, &m_driverVersion, &m_libVersion, false);
    if (status != 0)
        freeComponentVersions();
    debugLog(3, "CtrlDataManager getComponentVersionInfo Exiting with retCode:%d", static_cast<int>(status));
    return status;
}
