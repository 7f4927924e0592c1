// Per-controller cache of the drives and the RAID configuration, read once
// per command: the drive list (PhysicalDevice objects), and for a controller
// with the RAID personality the drive groups, arrays, virtual drives and
// global spares built from one configuration read, with the raw buffers of
// that read. freeList destroys every instance after each parsed command.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/containers/ArrayList.h"
#include "facade/VantorumFacadeKV.h"
#include "output/json/Json.h"

class Controller;
class PhysicalDevice;
class DiskGroup;
class Array;
class VirtualDisk;
class Spare;
class Span;
class RaidElement;
class FirmwareDriveId;
class FirmwareVdId;
class FirmwareArrayId;
class DiskGroupId;
class EnclSlotId;
class KeyValueFinder;
struct ConfigIndex;
class NewVd;
class NewVdOnUnconfiguredDrives;
class NewVdInFreeSpace;
struct R0EachPolicies;
struct CfgRequest;

template <typename> class ManagerTable;

class ConfigDataManager {
    template <typename> friend class ManagerTable;
public:
    static constexpr uint8_t kRaidPersonality = 2;

    // The controller's instance, created on first use (never null for a
    // controller; null only for a null controller).
    static ConfigDataManager* getInstance(Controller* controller);
    // Moves whenever a manager is made or freed or any of its drive or
    // configuration lists is replaced, dropped or grown: what was derived
    // from the layout of those lists under another value is stale.
    static uint64_t layoutGeneration() { return s_layoutGeneration; }
    // Destroys every instance and the drives, drive groups, arrays and
    // virtual drives it owns.
    static void freeList();
    // Destroys the controller's configuration, drive and volume managers
    // and what they own; the next use reads the controller afresh.
    static void release(Controller* controller);

    Controller* getController() const { return m_controller; }
    uint32_t getCtrlId() const { return m_ctrlId; }
    uint8_t getPersonality() const { return static_cast<uint8_t>(m_personality); }

    // Refreshes the cache. Everything: (false, false, true, false, false);
    // drives: (false, true, ...); configuration: (true, false, ...); the
    // force flags read again after a change.
    uint32_t updateConfig(Controller* controller, bool needConfig, bool needDrives, bool needAll,
                          bool forceUpdateDrives, bool forceUpdateConfig);

    // ---- lists (owned here; callers never delete them) ----
    ArrayList<PhysicalDevice*>* getPdList() const { return m_pdList; }
    ArrayList<DiskGroup*>* getDgList() const { return m_dgList; }
    ArrayList<Array*>* getArrayList() const { return m_arrayList; }
    ArrayList<VirtualDisk*>* getVdList() const { return m_vdList; }
    ArrayList<Spare*>* getSpareList() const { return m_spareList; }
    void setPdList(ArrayList<PhysicalDevice*>* list) { setList(m_pdList, list); }
    void setDgList(ArrayList<DiskGroup*>* list) { setList(m_dgList, list); }
    void setArrayList(ArrayList<Array*>* list) { setList(m_arrayList, list); }
    void setVdList(ArrayList<VirtualDisk*>* list) { setList(m_vdList, list); }
    void setSpareList(ArrayList<Spare*>* list) { setList(m_spareList, list); }

    // ---- lists of the last configuration read ----
    // A list of the last configuration read (empty before one), walked with
    // the record its readers need.
    fw::ReplyArrayView configList(ConfigLists::Index i) const { return m_config.view(i); }
    // Whether a configuration read was kept.
    bool hasConfigLists() const { return static_cast<bool>(m_config[ConfigLists::Arrays]); }
    uint8_t* getForeignDriveBitmap() const { return m_foreignDriveBitmap; }
    uint32_t getForeignDriveBitmapBytes() const { return m_foreignDriveBitmapBytes; }
    void setForeignDriveBitmap(uint8_t* b, uint32_t bytes)
    {
        if (m_foreignDriveBitmap && m_foreignDriveBitmap != b)
            m_retiredBitmaps.push_back(m_foreignDriveBitmap);
        m_foreignDriveBitmap = b;
        m_foreignDriveBitmapBytes = bytes;
    }

    bool getisConfigAlreadyUpdated() const { return m_isConfigUpdated != 0; }
    bool getisDriveAlreadyUpdated() const { return m_isDriveUpdated != 0; }
    void setisConfigAlreadyUpdated(uint8_t v) { m_isConfigUpdated = v; }
    void setisDriveAlreadyUpdated(uint8_t v) { m_isDriveUpdated = v; }
    // The last read of the configuration failed: what it gives is unknown.
    bool configurationUnread() const { return m_configUnread != 0; }

    // ---- object model from the configuration ----
    // Keeps the lists of one configuration read (taken from *lists) and
    // builds the object model from them; a list that is no list its
    // readers may walk is a failed read of the configuration
    // (VT8_STATUS_DATA_BUF_LENGTH), and nothing is built.
    int saveConfig(Controller* controller, ConfigLists* lists, uint8_t* foreignBitmap, uint32_t foreignBitmapBytes,
                   uint8_t foreign);
    PhysicalDevice* createPd(FirmwareDriveId* id);
    int createVd(FirmwareVdId* id, VirtualDisk** vd, uint8_t* ldEntry, uint8_t* ldProps, uint8_t* ldParams);
    Spare* createSpare(uint8_t* spareRecord);
    Array* createArray(FirmwareArrayId* id, uint8_t* arrayRecord);
    Span* createSpan(uint8_t* spanRecord);
    DiskGroup* createDg(DiskGroupId* id);
    int assignPdToArray(uint16_t arrayRef, Array* array, uint8_t foreign);
    static Array* findArray(ArrayList<Array*>* list, uint16_t arrayRef);
    PhysicalDevice* getPd(uint16_t deviceId, uint16_t enclId, uint16_t slot);
    PhysicalDevice* getPd(EnclSlotId* location);
    PhysicalDevice* searchPd(uint16_t deviceId, uint16_t enclId);
    PhysicalDevice* searchPd(EnclSlotId* location);
    int getPdListInLD(ArrayList<PhysicalDevice*>* out, uint16_t targetId);
    int createVDList(bool force);

    // ---- drive-group view, filters, configuration clear ----
    int getDGInfo(json::Object& document);
    bool isDgInGivenDgList(uint8_t dgNumber, KeyValueFinder* options);
    bool isVdInGivenDgList(VirtualDisk* vd, KeyValueFinder* options);
    bool isPdInGivenDgList(PhysicalDevice* pd, KeyValueFinder* options);
    int clearConfiguration(bool force);

    // ---- foreign configurations ----
    // Which foreign drives the controller sees. *unlocked, *locked: the
    // caller's, handed out for status 0 and for the firmware's
    // "locked foreign configuration present" (4, its reason for this scan),
    // which *partial tells; any other status, the same number from the
    // driver or the IOC included, is the scan's failure.
    uint32_t scanForeignCfg(fw::HeldAnswer* unlocked, fw::HeldAnswer* locked, bool* partial);
    // A scan list's elements (KV8_CFG_LD_REF).
    static fw::ReplyArrayView scanList(const fw::HeldAnswer& scan);
    int getForeignConfig();
    int importForeignConfig();
    int clearForeignConfig();
    // The foreign drives that can and cannot be imported, and their rows. A
    // drive whose import test or row could not be read is left out, as the
    // classification has it; *incomplete (when given) then tells that the
    // list may lack drives.
    int getImportableDrives(const fw::ReplyArrayView& unlocked, ArrayList<PhysicalDevice*>* out, json::Array& rows,
                            bool* incomplete = nullptr);
    int getNonImportableDrives(const fw::ReplyArrayView& unlocked, const fw::ReplyArrayView& locked,
                               ArrayList<PhysicalDevice*>* out, json::Array& rows, bool* incomplete = nullptr);
    static int isNonImportableDriveAdded(ArrayList<PhysicalDevice*>* list, uint16_t deviceId);
    // Device ids the foreign bitmap marks as not importable, ascending.
    void nonImportableIds(ArrayList<unsigned short>& ids) const;

    // ---- shared with virtual-drive creation ----
    void initLists(bool deleteDrives, bool deleteConfig);
    // 0 when the given drive lists are the spans of the drive group, else a
    // catalogue code (8223, 8226, 8227, 8230); -1 without drive lists.
    int verfyDgAndPdsForCfgCreation(ArrayList<ArrayList<PhysicalDevice*>*>* spans, DiskGroup* group);
    // 0 when two arrays have the same free extents, else 8230.
    static int compArraysForMatchingFreeSlots(Array* first, Array* second);

    // ---- virtual-drive creation ----
    // Commits one prepared virtual drive (new drive group, or free space of
    // an existing one) and stores its id in the record; 2316 when the
    // controller reports success but names no created virtual drive.
    int commitConfig(NewVdOnUnconfiguredDrives* vd);
    int commitConfig(NewVdInFreeSpace* vd);
    // One RAID 0 virtual drive per drive of the record's first span, in one
    // request; *result: the returned list (createdList).
    int commitR0EachConfig(NewVdOnUnconfiguredDrives* vd, const R0EachPolicies& policies, fw::HeldAnswer* result);
    // The virtual drives a creation made (KV8_CFG_LD_REF: target id, then
    // sequence number), in the order of the request.
    static fw::ReplyArrayView createdList(const fw::HeldAnswer& result);
    int fillConfigStructsForFreshPds(NewVdOnUnconfiguredDrives* vd, CfgRequest& request);
    int fillConfigStructsForFreeSpaceOnDrives(NewVdInFreeSpace* vd, CfgRequest& request);
    int getCachePolicyByte(NewVd* vd, uint8_t* policy);
    // A block count aligned up to the strip.
    static uint64_t getStripeAlignedSize(uint16_t blockSize, uint8_t stripExp, uint64_t size);
    int getAvailableTargetId(uint8_t* targetId);
    bool isTargetIdAlreadyUsed(uint8_t targetId, uint8_t unused);
    int configAllowedOnDg(DiskGroup* group, bool* allowed);
    int configAllowed(bool* allowed, bool* piMissing);

    ~ConfigDataManager();

private:
    explicit ConfigDataManager(Controller* controller);
    ConfigDataManager(const ConfigDataManager&) = delete;
    ConfigDataManager& operator=(const ConfigDataManager&) = delete;

    void refreshIdentity();
    // A list of a new configuration read kept in place of the one before,
    // which stays until the instance goes: objects made from it may still
    // point into it.
    void keepList(ConfigLists::Index i, fw::HeldAnswer&& list);
    // Element k of a kept list, as the object model holds it (records it
    // keeps and may change); k below configList(i).count().
    uint8_t* element(ConfigLists::Index i, size_t k);
    // The kept configuration lists indexed by the ids they name each other
    // by; made on first use after a list is kept.
    const ConfigIndex& configIndex();
    // The drives of the drive list with that device id, with their places in
    // it, in list order (the list is indexed again when it changed).
    const std::vector<std::pair<unsigned short, PhysicalDevice*>>& drivesWithId(uint16_t deviceId);
    void indexDrives();
    // Elements this instance made for its lists; each is deleted once by
    // freeList, also after a forced refresh replaced the list holding it.
    void adopt(RaidElement* element);
    // Stores a new list; the one it replaces is deleted with the instance
    // (a caller may still hold it during the command).
    template <typename T>
    void retireList(ArrayList<T>*& slot, ArrayList<T>* replacement);
    uint32_t readDriveList();
    uint32_t readDriveListByQuery(ArrayList<PhysicalDevice*>*& list);
    void deleteNewLists(ArrayList<Spare*>* spares, ArrayList<DiskGroup*>* dgs, ArrayList<VirtualDisk*>* vds,
                        ArrayList<Array*>* arrays);

    static uint64_t s_layoutGeneration;
    // A list replaced from outside: the layout generation moves.
    template <typename T>
    static void setList(ArrayList<T>*& slot, ArrayList<T>* list)
    {
        slot = list;
        ++s_layoutGeneration;
    }

    Controller* m_controller;
    ArrayList<PhysicalDevice*>* m_pdList = nullptr;
    ArrayList<DiskGroup*>* m_dgList = nullptr;
    ArrayList<Array*>* m_arrayList = nullptr;
    ArrayList<VirtualDisk*>* m_vdList = nullptr;
    ArrayList<Spare*>* m_spareList = nullptr;
    ConfigLists m_config;
    std::unique_ptr<ConfigIndex> m_index;
    // The drive list as drivesWithId last indexed it.
    struct DriveIndex {
        const ArrayList<PhysicalDevice*>* list = nullptr;
        unsigned short count = 0;
        std::unordered_map<uint16_t, std::vector<std::pair<unsigned short, PhysicalDevice*>>> byId;
    } m_driveIndex;
    uint8_t* m_foreignDriveBitmap = nullptr;
    uint32_t m_foreignDriveBitmapBytes = 0;
    uint8_t m_isConfigUpdated = 0;
    uint8_t m_isDriveUpdated = 0;
    uint8_t m_inRefresh = 0;
    uint8_t m_configUnread = 0;
    uint32_t m_ctrlId = 0;
    uint32_t m_personality = 0;
    std::vector<RaidElement*> m_owned;
    std::vector<fw::HeldAnswer> m_retired;
    std::vector<uint8_t*> m_retiredBitmaps;
    std::vector<std::function<void()>> m_retiredLists;
};

// Makes the data managers answer the object model's configuration questions
// (model/ModelLinks.h, model/FirmwareVdData.h); done by the first getInstance.
void registerModelConfigLink();
