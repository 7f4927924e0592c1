// The configuration cache: instances, the refresh of drives and
// configuration, and the building of the object model from the buffers of
// one configuration read.
#include "datamgr/ConfigDataManager.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "controller/Controller.h"
#include "controller/ControllerId.h"
#include "datamgr/ConfigIndex.h"
#include "datamgr/DriveDataManager.h"
#include "datamgr/ManagerTable.h"
#include "datamgr/VolumeDataManager.h"
#include "facade/VantorumFacade.h"
#include "model/Array.h"
#include "model/DiskGroup.h"
#include "model/ReplyArray.h"
#include "model/PhysicalDevice.h"
#include "model/Spare.h"
#include "model/FirmwareVdData.h"
#include "model/VirtualDisk.h"
#include "output/DebugLog.h"

namespace {

// A drive that a drive list names (a slot map row, a bit of the drive-list
// query): it is there, whatever a later read of its records answers.
FirmwareDriveId* listedDrive(uint16_t encl, uint16_t slot, uint16_t device)
{
    // Both enclosure arguments get the same value here, while getPd passes 0xFFFF as the fourth
    // one for a drive it makes itself.
    FirmwareDriveId* id = new FirmwareDriveId(encl, slot, device, encl);
    id->setNamedByList();
    return id;
}

// A drive that the configuration names by its device id (a member of an
// array, a spare) is there too; the empty place of a missing member (device
// id 0xFFFF) names none.
PhysicalDevice* namedByConfiguration(PhysicalDevice* pd)
{
    // A null drive passes straight through, so callers can wrap a getPd call in this one and test
    // the result once.
    FirmwareDriveId* id = pd ? pd->getPdId() : nullptr;
    if (id && id->getPersistentId() != kNoId16)
        id->setNamedByList();
    return pd;
}

}  // namespace

// ---- instances ------------------------------------------------------------

uint64_t ConfigDataManager::s_layoutGeneration = 0;

// The counter is shared by the managers of all controllers: a change to the lists of one
// controller moves it for the others too.
ConfigDataManager::ConfigDataManager(Controller* controller) : m_controller(controller) { ++s_layoutGeneration; }

// Elements are deleted through m_owned, where adopt() put them, and not through the lists, because
// one element can stand in several places at once, such as a drive in the drive list and in its
// array.
ConfigDataManager::~ConfigDataManager()
{
    ++s_layoutGeneration;
    for (RaidElement* e : m_owned)
        delete e;
    delete m_pdList;
    delete m_dgList;
    delete m_arrayList;
    delete m_vdList;
    delete m_spareList;
    delete[] m_foreignDriveBitmap;
    // Retired bitmaps and lists were set aside instead of freed when they were replaced; their
    // life ends here, with the manager.
    for (uint8_t* b : m_retiredBitmaps)
        delete[] b;
    // Each entry is a closure made by retireList that deletes one list of its own element type,
    // which lets a single container hold lists of different types.
    for (auto& release : m_retiredLists)
        release();
}

// Copies the controller's id and the low byte of its personality. Both are zeroed first, so a
// controller whose identifier is not a TriModeCtrlId ends with zeros and not with the values of an
// earlier call.
void ConfigDataManager::refreshIdentity()
{
    m_ctrlId = 0;
    m_personality = 0;
    TriModeCtrlId* id = m_controller ? dynamic_cast<TriModeCtrlId*>(m_controller->getControllerId()) : nullptr;
    if (id) {
        m_ctrlId = id->getCtrlId();
        m_personality = id->getPersonality() & 0xFFu;
    }
}

// The creators are registered once, ahead of the first lookup, because the create methods below
// get their elements from the factory. The identity is read again at each lookup, so m_ctrlId and
// m_personality follow the controller. A null controller gives null.
ConfigDataManager* ConfigDataManager::getInstance(Controller* controller)
{
    static bool initialised = false;
    if (!initialised) {
        registerRaidElementCreators();
        registerModelConfigLink();
        initialised = true;
    }
    if (!controller)
        return nullptr;
    ConfigDataManager* found = ManagerTable<ConfigDataManager>::get().forController(controller);
    found->refreshIdentity();
    return found;
}

void ConfigDataManager::freeList() { ManagerTable<ConfigDataManager>::get().freeAll(); }

// The configuration, drive and volume managers of a controller go together, since this class works
// with the other two: it reads drives through one and sorts virtual drives with the other.
void ConfigDataManager::release(Controller* controller)
{
    ManagerTable<ConfigDataManager>::get().freeFor(controller);
    ManagerTable<DriveDataManager>::get().freeFor(controller);
    ManagerTable<VolumeDataManager>::get().freeFor(controller);
}

// Takes over a raw answer of the library. The replaced answer moves to m_retired and is not freed,
// because element() hands out raw pointers into it and model objects were given such pointers. The
// index is dropped because its positions describe the old records.
void ConfigDataManager::keepList(ConfigLists::Index i, fw::HeldAnswer&& list)
{
    if (m_config[i])
        m_retired.push_back(std::move(m_config[i]));
    m_config[i] = std::move(list);
    m_index.reset();
}

// Builds the lookup tables on first use after keepList dropped them. A reference to the result
// must not be held across a keepList call.
const ConfigIndex& ConfigDataManager::configIndex()
{
    if (!m_index) {
        using L = ConfigLists;
        // The number beside each list is the byte offset of the 16-bit key in a record: a span has
        // its target id at 4 (its array reference is at 0), while drive-map and spare-map rows
        // begin with their key. The order must match the members of ConfigIndex.
        m_index.reset(new ConfigIndex{KeyedPositions(configList(L::LdProps), 8),
                                      KeyedPositions(configList(L::LdParams), 8),
                                      KeyedPositions(configList(L::Spans), 4),
                                      KeyedPositions(configList(L::Arrays), 8),
                                      KeyedPositions(configList(L::DriveMap), 0),
                                      KeyedPositions(configList(L::SpareMap), 0)});
    }
    return *m_index;
}

// Maps a device id to the drives that carry it, with their places in the list. One id can have
// several drives: the empty places of missing members all share 0xFFFF. The list pointer and count
// are noted so that drivesWithId can tell whether the map still fits.
void ConfigDataManager::indexDrives()
{
    m_driveIndex.byId.clear();
    m_driveIndex.list = m_pdList;
    m_driveIndex.count = m_pdList ? m_pdList->getCount() : 0;
    for (unsigned short i = 0; i < m_driveIndex.count; ++i) {
        PhysicalDevice* pd = m_pdList->get(i);
        FirmwareDriveId* id = pd ? pd->getPdId() : nullptr;
        if (id)
            m_driveIndex.byId[id->getPersistentId()].push_back({i, pd});
    }
}

// Returns the drives with a device id, rebuilding the map when the list was replaced, changed its
// length or was reordered. If drive 17 was indexed at place 3 and a sort moved it to place 7,
// get(3) gives another drive and the map is rebuilt. An id that is not found needs no such test,
// as reordering adds no drive.
const std::vector<std::pair<unsigned short, PhysicalDevice*>>& ConfigDataManager::drivesWithId(uint16_t deviceId)
{
    // Static because the method returns a reference, which must outlive the call when no drive is
    // found.
    static const std::vector<std::pair<unsigned short, PhysicalDevice*>> kNone;
    const unsigned short count = m_pdList ? m_pdList->getCount() : 0;
    bool fresh = m_driveIndex.list == m_pdList && m_driveIndex.count == count;
    auto found = fresh ? m_driveIndex.byId.find(deviceId) : m_driveIndex.byId.end();
    // A list sorted in place keeps its drives but not their places: the
    // places of the drives found tell.
    if (fresh && found != m_driveIndex.byId.end())
        for (const auto& entry : found->second)
            fresh = fresh && m_pdList->get(entry.first) == entry.second;
    if (!fresh) {
        indexDrives();
        found = m_driveIndex.byId.find(deviceId);
    }
    return found == m_driveIndex.byId.end() ? kNone : found->second;
}

// The view gives read-only records, but the model setters take writable pointers, so the record's
// offset from the start of the list is applied to the writable buffer. The pointer stays valid
// after the list is replaced, because keepList retires the old buffer.
uint8_t* ConfigDataManager::element(ConfigLists::Index i, size_t k)
{
    fw::HeldAnswer& list = m_config[i];
    return list.buffer() + (configList(i).at(k) - list.bytes());
}

// Hands the element to the manager until its destructor runs. Call it once per element: a second
// entry would be deleted a second time. Null is ignored.
void ConfigDataManager::adopt(RaidElement* element)
{
    if (element)
        m_owned.push_back(element);
}

// Puts a new list in the slot and keeps the old one alive until the destructor, so a caller still
// walking the old list is not left with freed memory. Passing the list that is already in the slot
// retires nothing.
template <typename T>
void ConfigDataManager::retireList(ArrayList<T>*& slot, ArrayList<T>* replacement)
{
    ++s_layoutGeneration;
    if (slot && slot != replacement) {
        ArrayList<T>* old = slot;
        m_retiredLists.push_back([old] { delete old; });
    }
    slot = replacement;
}

// Frees the lists at once, unlike retireList, so a list pointer taken earlier must not be used
// after a forced refresh. The elements themselves stay alive in m_owned.
void ConfigDataManager::initLists(bool deleteDrives, bool deleteConfig)
{
    ++s_layoutGeneration;
    if (deleteDrives) {
        delete m_pdList;
        m_pdList = nullptr;
    }
    if (deleteConfig) {
        delete m_dgList;
        delete m_arrayList;
        delete m_vdList;
        delete m_spareList;
        m_dgList = nullptr;
        m_arrayList = nullptr;
        m_vdList = nullptr;
        m_spareList = nullptr;
    }
}

// ---- refresh --------------------------------------------------------------

uint32_t ConfigDataManager::updateConfig(Controller* controller, bool needConfig, bool needDrives, bool needAll,
                                         bool forceUpdateDrives, bool forceUpdateConfig)
{
    // A call made on another controller's manager is passed to the right one, so the flags and
    // lists used below belong to the controller that was asked for.
    ConfigDataManager* self = getInstance(controller);
    if (!self)
        return 0xFFFFFFFFu;
    if (self != this)
        return self->updateConfig(controller, needConfig, needDrives, needAll, forceUpdateDrives, forceUpdateConfig);
    debugLog(3, "ConfigDataManager::updateConfig Entering");
    // Decoding a failed read may look drives up again; that lookup must not
    // start another read of the same cache (it would recurse without end).
    if (m_inRefresh)
        return 0xFFFFFFFFu;
    // Clears the flag on every way out, including the early returns for failed reads; a flag left
    // set would make all later refreshes of this manager fail.
    struct RefreshMark {
        uint8_t& flag;
        explicit RefreshMark(uint8_t& f) : flag(f) { flag = 1; }
        ~RefreshMark() { flag = 0; }
    } mark(m_inRefresh);

    // The wishes are gathered first and then cut down by what is already read. With needDrives
    // alone and the drives already read, both wishes end false and the call returns 0 without a
    // read.
    bool wantDrives = needDrives || needAll || forceUpdateDrives;
    // Only a controller with the RAID personality has its configuration read here; for others the
    // wish is dropped, and that alone is no failure.
    bool wantConfig = (needConfig || needAll || forceUpdateConfig) && getPersonality() == kRaidPersonality;
    // A part already read in this command is not read again unless forced;
    // a part that is needed and not yet read is read now (a configuration
    // read that failed earlier is tried again, never taken as empty).
    if (!forceUpdateDrives && m_isDriveUpdated)
        wantDrives = false;
    if (!forceUpdateConfig && m_isConfigUpdated)
        wantConfig = false;
    if (!wantDrives && !wantConfig)
        return 0;

    // The old lists and flags go before the read starts. If the read then fails, the flag stays 0
    // and the next call that needs this part reads it again.
    if (forceUpdateDrives || forceUpdateConfig) {
        initLists(forceUpdateDrives, forceUpdateConfig);
        if (forceUpdateDrives)
            m_isDriveUpdated = 0;
        if (forceUpdateConfig)
            m_isConfigUpdated = 0;
    }
    uint32_t status = 0;
    // Drives come before the configuration because saveConfig looks up array members and spares in
    // the drive list. Without that list, getPd would make a new drive for each device id it does
    // not find.
    if (wantDrives) {
        status = readDriveList();
        if (status != 0) {
            debugLog(3, "ConfigDataManager::updateConfig Exiting retCode:%d", static_cast<int>(status));
            return status;
        }
    }
    if (wantConfig) {
        VantorumFacadeKV* facade = VantorumFacadeKV::getInstance();
        if (!facade)
            return 0xFFFFFFFFu;
        ConfigLists lists;
        status = facade->getConfigInfo(m_ctrlId, &lists, nullptr, 0);
        // Records the outcome of the library read alone; a failure of saveConfig below does not
        // set it.
        m_configUnread = status != 0;
        // A -1 from saveConfig becomes 0xFFFFFFFF through the cast, the same value this method
        // returns for its own failures.
        if (status == 0)
            status = static_cast<uint32_t>(saveConfig(controller, &lists, nullptr, 0, 0));
    }
    debugLog(3, "ConfigDataManager::updateConfig Exiting retCode:%d", static_cast<int>(status));
    return status;
}

// Builds the drive list from the enclosure slot map when that can be used, and otherwise from a
// drive-list query. The stored list is replaced only after the whole new one is built, so a failed
// read does not leave a partly filled list.
uint32_t ConfigDataManager::readDriveList()
{
    DriveDataManager* drives = DriveDataManager::getInstance(m_controller);
    // The enclosure inventory is the drive data manager's, read once per run.
    uint32_t status = static_cast<uint32_t>(drives->GetEnclosureInfo());
    if (status != 0)
        return status;

    // One enclosure that meets this condition is enough to send the whole read to the query, so
    // the loop stops at the first.
    bool faulty = false;
    const fw::ReplyArrayView encls(drives->enclList(), sizeof(KV8_ENCL_INFO));
    for (size_t i = 0; i < encls.count() && !faulty; ++i) {
        const uint8_t* e = encls.at(i);
        faulty = e[33] == 2 || (e[33] == 0 && e[23] != 0);
    }
    ArrayList<PhysicalDevice*>* list = nullptr;
    // The slot map is used only when no enclosure was marked above and the header status of its
    // answer is 7.
    if (faulty || fw::headerStatus(drives->enclSlotMap().answer().bytes()) != 7) {
        status = readDriveListByQuery(list);
        if (status != 0)
            return status;
    } else {
        const fw::ReplyArrayView rows(drives->enclSlotMap(), sizeof(KV8_ENCL_SLOT));
        list = new ArrayList<PhysicalDevice*>(static_cast<unsigned short>(rows.count() ? rows.count() : 4));
        for (size_t i = 0; i < rows.count(); ++i) {
            // A row holds enclosure, slot and device id as 16-bit values at offsets 0, 2 and 4. A
            // row of 2, 5, 17 makes drive 17 in slot 5 of enclosure 2; a row with device id 0xFFFF
            // makes none.
            const uint8_t* r = rows.at(i);
            uint16_t encl = fw::u16(r, 0), slot = fw::u16(r, 2), device = fw::u16(r, 4);
            if (device == 0xFFFF)
                continue;
            PhysicalDevice* pd = createPd(listedDrive(encl, slot, device));
            if (!pd) {
                // Only the list is deleted: the drives already in it were adopted and belong to
                // the manager.
                delete list;
                return 0xFFFFFFFFu;
            }
            adopt(pd);
            list->add(pd);
        }
    }
    // A controller without drives is read once too: its list is stored empty.
    m_isDriveUpdated = 1;
    retireList(m_pdList, list);
    return 0;
}

// Asks for the device ids first and then reads each drive for its place. On failure the list
// handed back is null; on success the caller takes it over.
uint32_t ConfigDataManager::readDriveListByQuery(ArrayList<PhysicalDevice*>*& list)
{
    VantorumFacade* facade = VantorumFacade::getInstance();
    if (!facade)
        return 0xFFFFFFFFu;
    KV8_QUERY_BLOCK query;
    std::memset(&query, 0, sizeof query);
    query.b[0] = KV8_QUERY_TYPE_DRIVE_LIST;
    uint8_t* reply = nullptr;
    uint32_t status = facade->getQueryList(m_ctrlId, &reply, query);
    if (status != 0)
        return status;
    if (!reply)
        return 0xFFFFFFFFu;
    std::vector<uint16_t> ids;
    // The bitmap starts at byte 4 of the reply, and the number of a set bit is a device id: bit 17
    // gives device 17. The ids are copied out so that the reply can be freed before the drives are
    // read.
    fw::forEachBit(reply, 4, fw::u16(reply, 0), fw::queryReplyBytes(reply),
                   [&](uint32_t id) { ids.push_back(static_cast<uint16_t>(id)); });
    delete[] reply;

    list = new ArrayList<PhysicalDevice*>(static_cast<unsigned short>(ids.empty() ? 4 : ids.size()));
    for (uint16_t device : ids) {
        KV8_DCMD_MBOX mbox;
        std::memset(&mbox, 0, sizeof mbox);
        // The device id in the first 16-bit word of the mailbox tells the library which drive to
        // read.
        mbox.s[0] = device;
        std::unique_ptr<uint8_t[]> stat(new uint8_t[KV8_PD_STATIC_INFO_SIZE]());
        uint8_t* staticInfo = stat.get();
        fw::HeldAnswer paths;
        // 0xFFFF stands for an unknown place. It stays when the read below fails, and searchPd
        // then accepts the drive for any enclosure.
        uint16_t encl = 0xFFFF, slot = 0xFFFF;
        if (facade->getDriveInfo(m_ctrlId, &staticInfo, nullptr, nullptr, nullptr, mbox, &paths, nullptr, nullptr,
                                 nullptr) != 0) {
            // A drive whose information cannot be read is there (the list
            // names it, so no answer about it means "no such drive"): it is
            // kept with the id the list gave it and no place; what it could
            // not read is unknown where it is shown.
        } else {
            if (!paths) {
                debugLog(1, "ConfigDataManager::updateConfig - pdStaticInfo OR pdPathInfoArray is NULL");
                continue;
            }
            const fw::ReplyArrayView entries(paths, sizeof(KV8_PD_PATH_INFO));
            for (size_t i = 0; i < entries.count(); ++i) {
                const uint8_t* p = entries.at(i);
                // The first path entry wins that has bit 0 of byte 10 set, the value 1 in bits 1
                // and 2, and a real enclosure id at offset 14. Byte 10 = 0x03 passes, as 0x03 >> 1
                // is 1; 0x05 does not, as 0x05 >> 1 is 2.
                if ((p[10] & 0x01) && ((p[10] >> 1) & 0x03) == 1 && fw::u16(p, 14) != 0xFFFF) {
                    encl = fw::u16(p, 14);
                    break;
                }
            }
            // The slot comes from the static information and not from the path entry, so a drive
            // can have a slot while its enclosure stays 0xFFFF.
            slot = fw::u16(staticInfo, 20);
        }
        PhysicalDevice* pd = createPd(listedDrive(encl, slot, device));
        if (!pd) {
            delete list;
            // Cleared because the caller holds this pointer by reference and would otherwise be
            // left with a deleted list.
            list = nullptr;
            return 0xFFFFFFFFu;
        }
        adopt(pd);
        list->add(pd);
    }
    return 0;
}

// ---- object model -----------------------------------------------------------

int ConfigDataManager::createVd(FirmwareVdId* id, VirtualDisk** vd, uint8_t* ldEntry, uint8_t* ldProps, uint8_t* ldParams)
{
    // The three records are set together or not at all; if one is missing, the element is made
    // from its id alone.
    FirmwareVdData* data = new FirmwareVdData(m_controller, id);
    if (ldEntry && ldProps && ldParams) {
        data->setLdConfig(ldEntry);
        data->setLdProps(ldProps);
        data->setLdParams(ldParams);
    }
    // The data object is deleted here only when the factory makes no element. The method returns 0
    // in that case too, so callers must test the pointer they get back and not the return value.
    RaidElement* e = RaidElementFactory::getInstance()->create(RAID_ELEMENT_VD, data, m_controller);
    if (!e) {
        delete data;
        *vd = nullptr;
        return 0;
    }
    *vd = static_cast<VirtualDisk*>(e);
    return 0;
}

Spare* ConfigDataManager::createSpare(uint8_t* spareRecord)
{
    // The id is null here: the drive of a spare is found by saveConfig from the record's device id
    // and joined to it afterwards.
    FirmwareSpareData* data = new FirmwareSpareData(m_controller, nullptr);
    data->setSpareInfo(spareRecord);
    RaidElement* e = RaidElementFactory::getInstance()->create(RAID_ELEMENT_SPARE, data, m_controller);
    if (!e)
        delete data;
    return static_cast<Spare*>(e);
}

// The record may be null: saveConfig passes null when a span names an array that the array list
// does not hold.
Array* ConfigDataManager::createArray(FirmwareArrayId* id, uint8_t* arrayRecord)
{
    FirmwareArrayData* data = new FirmwareArrayData(m_controller, id);
    data->setArrayInfo(arrayRecord);
    RaidElement* e = RaidElementFactory::getInstance()->create(RAID_ELEMENT_ARRAY, data, m_controller);
    if (!e)
        delete data;
    return static_cast<Array*>(e);
}

Span* ConfigDataManager::createSpan(uint8_t* spanRecord)
{
    FirmwareSpanData* data = new FirmwareSpanData(m_controller, nullptr);
    data->setSpanInfo(spanRecord);
    RaidElement* e = RaidElementFactory::getInstance()->create(RAID_ELEMENT_SPAN, data, m_controller);
    if (!e)
        delete data;
    return static_cast<Span*>(e);
}

// A drive group has no record of its own in the configuration. It is made from a number alone, and
// saveConfig derives its arrays from the spans.
DiskGroup* ConfigDataManager::createDg(DiskGroupId* id)
{
    DgData* data = new DgData(m_controller, id);
    RaidElement* e = RaidElementFactory::getInstance()->create(RAID_ELEMENT_DG, data, m_controller);
    if (!e)
        delete data;
    return static_cast<DiskGroup*>(e);
}

// Returns the first array with this reference, or null for a null list or no match. Elements whose
// id is of another type are passed over.
Array* ConfigDataManager::findArray(ArrayList<Array*>* list, uint16_t arrayRef)
{
    if (!list)
        return nullptr;
    for (unsigned short i = 0; i < list->getCount(); ++i) {
        FirmwareArrayId* id = dynamic_cast<FirmwareArrayId*>(list->get(i)->getId());
        if (id && id->getArrayRef() == arrayRef)
            return list->get(i);
    }
    return nullptr;
}

// Deletes the lists of an unfinished build but not their elements, which are already adopted and
// live until the manager is destroyed. The spare list may be null.
void ConfigDataManager::deleteNewLists(ArrayList<Spare*>* spares, ArrayList<DiskGroup*>* dgs,
                                       ArrayList<VirtualDisk*>* vds, ArrayList<Array*>* arrays)
{
    delete spares;
    delete dgs;
    delete vds;
    delete arrays;
}

// Turns the raw lists of one read into linked model objects. The new object lists are swapped in
// only at the end, so a failure on the way leaves the earlier ones in their slots. The raw lists
// are taken over from the caller, who must not use them afterwards.
int ConfigDataManager::saveConfig(Controller* controller, ConfigLists* lists, uint8_t* foreignBitmap,
                                  uint32_t foreignBitmapBytes, uint8_t foreign)
{
    ConfigDataManager* self = getInstance(controller);
    if (!self)
        return -1;
    if (self != this)
        return self->saveConfig(controller, lists, foreignBitmap, foreignBitmapBytes, foreign);
    debugLog(3, "ConfigDataManager::saveConfig Entering");
    // All lists are checked before the first one is moved, so a misfit leaves the kept answers
    // untouched.
    for (unsigned i = 0; i < ConfigLists::kCount; ++i) {
        const ConfigLists::Index list = static_cast<ConfigLists::Index>(i);
        if (!lists->view(list).fits()) {
            // The facade holds every list of a read to this; one that does
            // not fit is a failed read of the configuration.
            debugLog(3, "ConfigDataManager::saveConfig - list %u: %s", i,
                     fw::unfitWords(lists->view(list).shape()).c_str());
            return VT8_STATUS_DATA_BUF_LENGTH;
        }
    }
    for (unsigned i = 0; i < ConfigLists::kCount; ++i)
        keepList(static_cast<ConfigLists::Index>(i), std::move(lists->list[i]));
    if (foreign)
        setForeignDriveBitmap(foreignBitmap, foreignBitmapBytes);

    using L = ConfigLists;
    // The views and the index must be taken after the keepList calls above: they look into the
    // kept buffers, and each keepList drops the index.
    const fw::ReplyArrayView ldView = configList(L::Lds), arrayView = configList(L::Arrays),
                             spanView = configList(L::Spans), spareView = configList(L::Spares),
                             spareMapView = configList(L::SpareMap);
    const ConfigIndex& index = configIndex();

    auto* newDgs = new ArrayList<DiskGroup*>(4);
    // Each span may name an array of its own.
    auto* newArrays = new ArrayList<Array*>(
        static_cast<unsigned short>(std::max<size_t>({arrayView.count(), spanView.count(), 4})));
    auto* newVds = new ArrayList<VirtualDisk*>(static_cast<unsigned short>(std::max<size_t>(ldView.count(), 4)));
    // The foreign configuration's spares are its own: none when it has none
    // (a spare list kept from the controller's own configuration would
    // pass its spares for foreign ones).
    ArrayList<Spare*>* newSpares = spareView.count() || foreign ? new ArrayList<Spare*>(4) : nullptr;
    // The arrays made so far, by reference.
    std::unordered_map<uint16_t, Array*> madeArrays;
    auto madeArray = [&madeArrays](uint16_t ref) {
        auto it = madeArrays.find(ref);
        return it == madeArrays.end() ? nullptr : it->second;
    };

    // Virtual drives: an LD is built only when both of its own records exist.
    for (size_t i = 0; i < ldView.count(); ++i) {
        // The target id at offset 8 links an LD entry to its properties and parameters; an entry
        // with 0xFFFF is skipped.
        uint16_t target = fw::u16(ldView.at(i), 8);
        if (target == 0xFFFF)
            continue;
        const size_t propsAt = index.propsByTarget.first(target), paramsAt = index.paramsByTarget.first(target);
        if (propsAt == KeyedPositions::kNone || paramsAt == KeyedPositions::kNone)
            continue;
        uint8_t* props = element(L::LdProps, propsAt);
        uint8_t* params = element(L::LdParams, paramsAt);
        VirtualDisk* vd = nullptr;
        createVd(new FirmwareVdId(static_cast<uint16_t>(i), target, fw::u16(ldView.at(i), 10)), &vd,
                 element(L::Lds, i), props, params);
        if (vd) {
            adopt(vd);
            newVds->add(vd);
        }
    }
    // Sorting must come before the next loop, because drive groups get their numbers in the order
    // in which the virtual drives are walked.
    VolumeDataManager::sortVdList(newVds);

    // Arrays, drive groups and spans, drive groups numbered in the order of
    // the lowest target id found on them.
    uint8_t dgNumber = 0;
    // Example: the first virtual drive spans arrays 0 and 1, the second array 1, the third array
    // 2. The first makes group 0 with arrays 0 and 1; the second finds array 1 already made and
    // adds no group; the third makes group 1 with array 2.
    for (unsigned short v = 0; v < newVds->getCount(); ++v) {
        VirtualDisk* vd = newVds->get(v);
        uint16_t target = static_cast<VdId*>(vd->getId())->getTargetId();
        DiskGroup* current = nullptr;
        // Carries a failure out of the callback below, whose return value goes to forEach and not
        // to this method.
        bool made = true;
        // The lists of the spans and arrays made here take them all at once.
        const auto spans = static_cast<unsigned short>(std::min<size_t>(index.spansByTarget.count(target), 0xFFFF));
        index.spansByTarget.forEach(target, [&](size_t s) {
            uint16_t ref = fw::u16(spanView.at(s), 0);
            Array* array = madeArray(ref);
            if (!array) {
                const size_t at = index.arraysByRef.first(ref);
                uint8_t* record = at == KeyedPositions::kNone ? nullptr : element(L::Arrays, at);
                array = createArray(new FirmwareArrayId(ref), record);
                if (!array)
                    return made = false;
                adopt(array);
                newArrays->add(array);
                // Noted at once so that a later span naming the same array, from this or another
                // virtual drive, joins it and does not make a second one.
                madeArrays.emplace(ref, array);
                // Runs only when the array is made, so its drives are added once however many
                // spans name it.
                assignPdToArray(ref, array, foreign);
                if (!current) {
                    current = createDg(new DiskGroupId(dgNumber++));
                    if (!current)
                        return made = false;
                    adopt(current);
                    newDgs->add(current);
                }
                current->addArray(array);
                ArrayList<Array*>* groupArrays = nullptr;
                if (current->getArrayList(&groupArrays) == 0 && groupArrays)
                    groupArrays->reserve(spans);
                array->setDiskGroup(current);
            }
            // Outside the block above on purpose: an array made for an earlier virtual drive must
            // also learn of this one.
            array->addVd(vd);
            Span* span = createSpan(element(L::Spans, s));
            if (span) {
                span->setArray(array);
                vd->addSpan(span);
                ArrayList<Span*>* vdSpans = nullptr;
                if (vd->getSpanList(&vdSpans) == 0 && vdSpans)
                    vdSpans->reserve(spans);
            }
            return true;
        });
        if (!made) {
            deleteNewLists(newSpares, newDgs, newVds, newArrays);
            return -1;
        }
    }

    // Spares: global ones in the spare list, dedicated ones on their arrays.
    for (size_t i = 0; i < spareView.count(); ++i) {
        uint8_t* record = element(L::Spares, i);
        uint16_t device = fw::u16(record, 8);
        Spare* spare = createSpare(record);
        // getPd makes a drive that the list lacks, so null here means that the spare or the drive
        // could not be created, and the whole build is given up.
        PhysicalDevice* pd = spare ? namedByConfiguration(getPd(device, 0xFFFF, 0xFFFF)) : nullptr;
        if (!pd) {
            // The spare is not yet adopted at this point and has to be deleted by hand. After
            // adopt() below it belongs to the manager, and the later failure path must leave it
            // alone.
            delete spare;
            deleteNewLists(newSpares, newDgs, newVds, newArrays);
            return -1;
        }
        adopt(spare);
        pd->setSpare(spare);
        spare->setPd(pd);
        // Bit 0 of byte 12 marks a dedicated spare: 0x01 and 0x03 are dedicated, 0x02 is global.
        if (record[12] & 0x01) {
            bool named = true;
            // Each spare-map row of this drive names one array at offset 4. An array that no span
            // brought into being above is unknown here, and that fails the whole build.
            index.spareRowsByDrive.forEach(device, [&](size_t m) {
                Array* array = madeArray(fw::u16(spareMapView.at(m), 4));
                if (!array)
                    return named = false;
                array->addSpare(spare);
                spare->addDedicatedArray(array);
                return true;
            });
            if (!named) {
                deleteNewLists(newSpares, newDgs, newVds, newArrays);
                return -1;
            }
        } else {
            // The list exists here: this loop runs only when there are spare records, and then
            // newSpares was created above.
            newSpares->add(spare);
        }
    }

    // Every virtual drive of the foreign configuration is foreign, whether or
    // not its drives can tell: it is never read by its id on this
    // controller, where that id is free or another virtual drive's.
    for (unsigned short v = 0; v < newVds->getCount(); ++v) {
        bool isForeign = false;
        // The virtual drive is asked only when the configuration as a whole is not foreign, and
        // its answer counts only when the call returns 0.
        if (foreign || (newVds->get(v)->isVdForeign(&isForeign) == 0 && isForeign))
            newVds->get(v)->setForeign();
    }

    // From here nothing can fail: the flag and the new lists change together, and the replaced
    // lists are retired for callers that still hold them.
    m_isConfigUpdated = 1;
    retireList(m_dgList, newDgs);
    retireList(m_arrayList, newArrays);
    retireList(m_vdList, newVds);
    if (newSpares)
        retireList(m_spareList, newSpares);
    debugLog(3, "ConfigDataManager::saveConfig Exiting retCode:0");
    return 0;
}

// Joins the drives of the drive map to one array, in both directions. An array without a record of
// its own gets no drives, and that is not an error.
int ConfigDataManager::assignPdToArray(uint16_t arrayRef, Array* array, uint8_t foreign)
{
    const ConfigIndex& index = configIndex();
    if (index.arraysByRef.first(arrayRef) == KeyedPositions::kNone)
        return 0;
    const fw::ReplyArrayView rows = configList(ConfigLists::DriveMap);
    index.driveRowsByRef.forEach(arrayRef, [&](size_t i) {
        const uint8_t* row = rows.at(i);
        uint16_t device = fw::u16(row, 4), encl = fw::u16(row, 8);
        PhysicalDevice* pd;
        if (device == 0xFFFF && encl != 0xFFFF)
            pd = getPd(0xFFFF, encl, fw::u16(row, 10));
        else if (device != 0xFFFF && encl != 0xFFFF)
            pd = namedByConfiguration(getPd(device, encl, 0xFFFF));
        else
            pd = namedByConfiguration(getPd(device, 0xFFFF, 0xFFFF));
        // Returning true goes on to the next row: a drive that cannot be made is left out without
        // failing the array.
        if (!pd)
            return true;
        if (foreign) {
            // The cast keeps the sign of the 16-bit field at offset 12, so 0xFFFF is stored as -1.
            pd->setForeignMapIndex(static_cast<int16_t>(fw::u16(row, 12)));
            if (fw::u16(row, 6) == 0)
                pd->setForeignMapFlag();
        }
        array->addPd(pd);
        pd->setArray(array);
        return true;
    });
    return 0;
}

// Finds a drive by device id or makes one and adds it to the drive list. Device id 0xFFFF is never
// searched for, so each missing member gets an object of its own and two empty places are not
// taken for one drive.
PhysicalDevice* ConfigDataManager::getPd(uint16_t deviceId, uint16_t enclId, uint16_t slot)
{
    if (deviceId != 0xFFFF)
        if (PhysicalDevice* found = searchPd(deviceId, enclId))
            return found;
    PhysicalDevice* pd = createPd(new FirmwareDriveId(enclId, slot, deviceId, 0xFFFF));
    if (!pd)
        return nullptr;
    adopt(pd);
    if (!m_pdList)
        m_pdList = new ArrayList<PhysicalDevice*>(4);
    // Must be tested before the drive is added, since the add changes the count that is compared.
    const bool indexed = m_driveIndex.list == m_pdList && m_driveIndex.count == m_pdList->getCount();
    m_pdList->add(pd);
    ++s_layoutGeneration;
    // The index of the list stays whole with the drive added at its end.
    if (indexed) {
        // The old count is the place of the new drive: with 12 drives it lands at place 12 and the
        // count becomes 13. The push may move the entries, so a result of drivesWithId must not be
        // held across a call to getPd.
        m_driveIndex.byId[deviceId].push_back({m_driveIndex.count, pd});
        m_driveIndex.count = m_pdList->getCount();
    }
    return pd;
}

// Searches the cached list and starts no read. Enclosure 0xFFFF matches any: drive 17 in enclosure
// 3 is found by (17, 0xFFFF) and (17, 3) but not by (17, 2).
PhysicalDevice* ConfigDataManager::searchPd(uint16_t deviceId, uint16_t enclId)
{
    if (!m_pdList)
        return nullptr;
    // A drive the list names without a place (a drive-list query whose read
    // of the drive failed) is the drive of that id in any enclosure: the
    // configuration that places it never adds it a second time.
    for (const auto& entry : drivesWithId(deviceId)) {
        FirmwareDriveId* id = entry.second->getPdId();
        if (id && id->getPersistentId() == deviceId &&
            (enclId == 0xFFFF || id->getEnclId() == enclId || id->getEnclId() == 0xFFFF))
            return entry.second;
    }
    return nullptr;
}

PhysicalDevice* ConfigDataManager::searchPd(EnclSlotId* location)
{
    // Reads the drives first if this command has not done so. During a refresh updateConfig
    // refuses, so a lookup made while a failed read is being decoded gets null.
    if (!location || updateConfig(m_controller, false, true, false, false, false) != 0 || !m_pdList)
        return nullptr;
    for (unsigned short i = 0; i < m_pdList->getCount(); ++i) {
        FirmwareDriveId* id = m_pdList->get(i)->getPdId();
        // Enclosure and slot must both match; the device id plays no part in this search.
        if (id && id->getEnclId() == location->getEnclId() && id->getSlotNumber() == location->getSlotId())
            return m_pdList->get(i);
    }
    return nullptr;
}

// Unlike getPd by device id, this one only looks up and never makes a drive.
PhysicalDevice* ConfigDataManager::getPd(EnclSlotId* location)
{
    return searchPd(location);
}

// Follows the raw records and not the model objects: target id to spans, span to array reference,
// reference to drive-map rows, row to drive. Found drives are appended and the list is not cleared
// first. It starts no read and returns -1 when the configuration or drive list is absent.
int ConfigDataManager::getPdListInLD(ArrayList<PhysicalDevice*>* out, uint16_t targetId)
{
    if (!out || !hasConfigLists() || !m_pdList)
        return -1;
    // Spans are those naming the LD and drives those of the PD map rows
    // naming the span's array.
    const fw::ReplyArrayView spans = configList(ConfigLists::Spans), rows = configList(ConfigLists::DriveMap);
    const ConfigIndex& index = configIndex();
    index.spansByTarget.forEach(targetId, [&](size_t s) {
        const uint16_t ref = fw::u16(spans.at(s), 0);
        // Each array record of that reference lists the drive-map rows again.
        index.arraysByRef.forEach(ref, [&](size_t) {
            index.driveRowsByRef.forEach(ref, [&](size_t r) {
                const uint16_t device = fw::u16(rows.at(r), 4);
                for (const auto& entry : drivesWithId(device)) {
                    PhysicalDevice* pd = entry.second;
                    FirmwareDriveId* id = pd->getPdId();
                    if (!id || id->getPersistentId() != device)
                        continue;
                    // A drive whose information cannot be read is the
                    // drive the list names.
                    uint16_t read = 0xFFFF;
                    // A drive that can report its device id must agree with the row; if it cannot,
                    // the id from the list is trusted. The break takes one drive per row even when
                    // several share the id.
                    if (pd->getDeviceId(&read) != 0 || read == device) {
                        out->add(pd);
                        break;
                    }
                }
                return true;
            });
            return true;
        });
        return true;
    });
    return 0;
}

// Builds the virtual drives alone, without arrays, groups or spans. m_isConfigUpdated stays as it
// is, so a later updateConfig that needs the whole configuration still reads it. An existing list
// is reused unless forced.
int ConfigDataManager::createVDList(bool force)
{
    if (m_vdList && !force)
        return 0;
    if (getPersonality() != kRaidPersonality)
        return 0;
    VantorumFacadeKV* facade = VantorumFacadeKV::getInstance();
    if (!facade)
        return -1;
    fw::HeldAnswer lds, props, params;
    uint32_t status = facade->getVDConfigInfo(m_ctrlId, &lds, &props, &params, 0);
    if (status != 0 || !lds || !props || !params)
        return static_cast<int>(status);
    using L = ConfigLists;
    keepList(L::Lds, std::move(lds));
    keepList(L::LdProps, std::move(props));
    keepList(L::LdParams, std::move(params));
    const fw::ReplyArrayView ldView = configList(L::Lds);
    // Taken after the three keepList calls, because each of them drops the index and this one must
    // describe the new records.
    const ConfigIndex& index = configIndex();
    auto* list = new ArrayList<VirtualDisk*>(static_cast<unsigned short>(std::max<size_t>(ldView.count(), 4)));
    for (size_t i = 0; i < ldView.count(); ++i) {
        uint16_t target = fw::u16(ldView.at(i), 8);
        if (target == 0xFFFF)
            continue;
        const size_t propsAt = index.propsByTarget.first(target), paramsAt = index.paramsByTarget.first(target);
        if (propsAt == KeyedPositions::kNone || paramsAt == KeyedPositions::kNone)
            continue;
        uint8_t* p = element(L::LdProps, propsAt);
        uint8_t* q = element(L::LdParams, paramsAt);
        VirtualDisk* vd = nullptr;
        // As in saveConfig, the id carries the entry's position in the LD list, the target id and
        // the 16-bit value at offset 10. Skipped entries still count, so the position matches the
        // raw list and not the new one.
        createVd(new FirmwareVdId(static_cast<uint16_t>(i), target, fw::u16(ldView.at(i), 10)), &vd,
                 element(L::Lds, i), p, q);
        if (vd) {
            adopt(vd);
            list->add(vd);
        }
    }
    VolumeDataManager::sortVdList(list);
    // The old list is retired and not deleted, since callers may still hold it.
    retireList(m_vdList, list);
    return 0;
}
