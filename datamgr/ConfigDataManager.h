// Per-controller cache of the drives and the RAID configuration, read once
// per command: the drive list (PhysicalDevice objects), and for a controller
// with the RAID personality the drive groups, arrays, virtual drives and
// global spares built from one configuration read, with the raw buffers of
// that read. freeList destroys every instance after each parsed command.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/containers/ArrayList.h"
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

    // ---- raw buffers of the last configuration read ----
    uint8_t* getArrayBuffer() const { return m_arrayInfo; }
    uint8_t* getArrayPdMap() const { return m_arrayPdMap; }
    uint8_t* getLdBuffer() const { return m_ldList; }
    uint8_t* getLdPropBuffer() const { return m_ldProps; }
    uint8_t* getLdParamBuffer() const { return m_ldParams; }
    uint8_t* getSpanBuffer() const { return m_spanInfo; }
    uint8_t* getSpareBuffer() const { return m_spareInfo; }
    uint8_t* getSpareMapBuffer() const { return m_spareMap; }
    uint8_t* getLdVpdBuffer() const { return m_ldVpd; }
    uint8_t* getPdAuMapBuffer() const { return m_pdAuMap; }
    uint8_t* getForeignDriveBitmap() const { return m_foreignDriveBitmap; }
    uint32_t getForeignDriveBitmapBytes() const { return m_foreignDriveBitmapBytes; }
    void setArrayBuffer(uint8_t* b) { keep(m_arrayInfo, b); }
    void setArrayPdMap(uint8_t* b) { keep(m_arrayPdMap, b); }
    void setLdBuffer(uint8_t* b) { keep(m_ldList, b); }
    void setLdPropBuffer(uint8_t* b) { keep(m_ldProps, b); }
    void setLdParamBuffer(uint8_t* b) { keep(m_ldParams, b); }
    void setSpanBuffer(uint8_t* b) { keep(m_spanInfo, b); }
    void setSpareBuffer(uint8_t* b) { keep(m_spareInfo, b); }
    void setSpareMapBuffer(uint8_t* b) { keep(m_spareMap, b); }
    void setLdVpdBuffer(uint8_t* b) { keep(m_ldVpd, b); }
    void setPdAuMapBuffer(uint8_t* b) { keep(m_pdAuMap, b); }
    void setSpareAuMapBuffer(uint8_t* b) { keep(m_spareAuMap, b); }
    void setForeignDriveBitmap(uint8_t* b, uint32_t bytes)
    {
        keep(m_foreignDriveBitmap, b);
        m_foreignDriveBitmapBytes = bytes;
    }

    bool getisConfigAlreadyUpdated() const { return m_isConfigUpdated != 0; }
    bool getisDriveAlreadyUpdated() const { return m_isDriveUpdated != 0; }
    void setisConfigAlreadyUpdated(uint8_t v) { m_isConfigUpdated = v; }
    void setisDriveAlreadyUpdated(uint8_t v) { m_isDriveUpdated = v; }
    // The last read of the configuration failed: what it gives is unknown.
    bool configurationUnread() const { return m_configUnread != 0; }

    // ---- object model from the configuration ----
    // Buffers in the order: arrays, array PD map, LD list, LD properties, LD
    // parameters, spans, spares, spare map, LD VPD, PD AU map, spare AU map.
    int saveConfig(Controller* controller, uint8_t* arrays, uint8_t* arrayPdMap, uint8_t* lds, uint8_t* ldProps,
                   uint8_t* ldParams, uint8_t* spans, uint8_t* spares, uint8_t* spareMap, uint8_t* ldVpd,
                   uint8_t* pdAuMap, uint8_t* spareAuMap, uint8_t* foreignBitmap, uint32_t foreignBitmapBytes,
                   uint8_t foreign);
    PhysicalDevice* createPd(FirmwareDriveId* id);
    int createVd(FirmwareVdId* id, VirtualDisk** vd, uint8_t* ldEntry, uint8_t* ldProps, uint8_t* ldParams);
    Spare* createSpare(uint8_t* spareRecord);
    Array* createArray(FirmwareArrayId* id, uint8_t* arrayRecord);
    Span* createSpan(uint8_t* spanRecord);
    DiskGroup* createDg(DiskGroupId* id);
    int assignPdToArray(uint8_t* arrays, uint8_t* arrayPdMap, uint16_t arrayRef, Array* array, uint8_t foreign);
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
    // caller's (delete[]), handed out for status 0 and for the firmware's
    // "locked foreign configuration present" (4, its reason for this scan),
    // which *partial tells; any other status, the same number from the
    // driver or the IOC included, is the scan's failure.
    uint32_t scanForeignCfg(uint8_t** unlocked, uint8_t** locked, bool* partial);
    int getForeignConfig();
    int importForeignConfig();
    int clearForeignConfig();
    // The foreign drives that can and cannot be imported, and their rows. A
    // drive whose import test or row could not be read is left out, as the
    // classification has it; *incomplete (when given) then tells that the
    // list may lack drives.
    int getImportableDrives(const uint8_t* unlocked, ArrayList<PhysicalDevice*>* out, json::Array& rows,
                            bool* incomplete = nullptr);
    int getNonImportableDrives(const uint8_t* unlocked, const uint8_t* locked, ArrayList<PhysicalDevice*>* out,
                               json::Array& rows, bool* incomplete = nullptr);
    static int isNonImportableDriveAdded(ArrayList<PhysicalDevice*>* list, uint16_t deviceId);
    // Device ids the foreign bitmap marks as not importable, ascending.
    void nonImportableIds(ArrayList<unsigned short>& ids) const;

    // ---- shared with virtual-drive creation ----
    void initLists(bool deleteDrives, bool deleteConfig);
    static uint16_t numberOfDrivesPerArray(uint16_t arrayRef, const uint8_t* arrayPdMap);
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
    // request; *result: the returned list (delete[]), count at bytes 2-3,
    // the target id of virtual drive k at 8 + 4k.
    int commitR0EachConfig(NewVdOnUnconfiguredDrives* vd, const R0EachPolicies& policies, uint8_t** result);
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
    // A replaced buffer is kept until the instance goes: objects made from
    // it may still point into it.
    void keep(uint8_t*& slot, uint8_t* buffer);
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
    uint8_t* m_arrayInfo = nullptr;
    uint8_t* m_arrayPdMap = nullptr;
    uint8_t* m_ldList = nullptr;
    uint8_t* m_ldProps = nullptr;
    uint8_t* m_ldParams = nullptr;
    uint8_t* m_spanInfo = nullptr;
    uint8_t* m_spareInfo = nullptr;
    uint8_t* m_spareMap = nullptr;
    uint8_t* m_ldVpd = nullptr;
    uint8_t* m_pdAuMap = nullptr;
    uint8_t* m_spareAuMap = nullptr;
    uint8_t* m_foreignDriveBitmap = nullptr;
    uint32_t m_foreignDriveBitmapBytes = 0;
    uint8_t m_isConfigUpdated = 0;
    uint8_t m_isDriveUpdated = 0;
    uint8_t m_inRefresh = 0;
    uint8_t m_configUnread = 0;
    uint32_t m_ctrlId = 0;
    uint32_t m_personality = 0;
    std::vector<RaidElement*> m_owned;
    std::vector<uint8_t*> m_retired;
    std::vector<std::function<void()>> m_retiredLists;
};

// Makes the data managers answer the object model's configuration questions
// (model/ModelLinks.h, model/FirmwareVdData.h); done by the first getInstance.
void registerModelConfigLink();
