// Per-controller manager of virtual drives: the virtual-drive list and
// progress sections of the controller summary, counts, lookup and on-demand
// creation of VirtualDisk objects, deletion, the LD-id, preserved-cache and
// exposed-to-host bitmaps, operating-system disk names, bad-block logs and
// the drives of an ongoing capacity expansion. The VirtualDisk objects of
// the configuration belong to the configuration data manager.
#pragma once

#include <cstdint>
#include <string>

#include "base/containers/ArrayList.h"
#include "output/json/Json.h"
#include "storagelib/abi/Answer.h"

class Controller;
class KeyValueFinder;
class RaidElementId;
class FirmwareVdId;
class VirtualDisk;

template <typename> class ManagerTable;

class VolumeDataManager {
    template <typename> friend class ManagerTable;
public:
    // The controller's manager, made on first use; never null.
    static VolumeDataManager* getInstance(Controller* controller);
    // Drops every manager (tests; a run keeps them to its end).
    static void freeAll();

    Controller* getController() const { return m_controller; }
    uint32_t getCtrlId() const { return m_ctrlId; }

    int readBasicVolumeInfo(json::Object& data);
    int readVolumeProgressInfo(json::Object& data);
    int getVDCount(uint32_t* count);
    int getNonOptVdCount(uint16_t* count);
    VirtualDisk* findVd(RaidElementId* id);
    // *vd: the cached VirtualDisk, or a new one the caller owns.
    int getVd(FirmwareVdId* id, VirtualDisk** vd);
    int deleteVd(uint16_t persistentId, uint8_t discardCache);
    bool isVdTargetIdValid(uint16_t targetId, uint8_t unused);
    // *bitmap: the query reply, the caller's (delete[]).
    // The query lists as they arrived (every word a count claims arrived).
    int getLDIDBitmap(fw::HeldAnswer* bitmap);
    int getPreservedCacheVDBitmap(fw::HeldAnswer* bitmap, uint8_t value);
    int clearPreservedCacheData(uint16_t targetId, uint16_t seqNum);
    // Sorts by target id.
    static void sortVdList(ArrayList<VirtualDisk*>* list);
    static int vdSortFunc(const void* first, const void* second);
    int getOSDriveNameDetails();
    // name: a text buffer of nameSize bytes; the name is copied with its
    // terminator, cut to fit.
    int getOSDriveName(int persistentId, char* name, size_t nameSize, uint32_t* nameSpace);
    int getLunOSDriveName(int persistentId, char* name, size_t nameSize, uint32_t* nameSpace, uint64_t lun);
    // Whether the names read are all the names there are: false when a read
    // of the lookup failed, so that a device it did not name may have one.
    bool isOSDriveNameListComplete() const;
    int getLDExposedToHostList();
    int isExposedToHost(uint16_t persistentId, bool* exposed);
    int getLdBBMLog(uint16_t targetId, json::Array& rows);
    int getLdBBMLogAll(json::Array& rows);
    int displayOCEInformation(uint16_t targetId, json::Object& data);
    int getKvLdList(fw::HeldAnswer* bitmap);
    bool areVdsInConfig(KeyValueFinder* options);

    ~VolumeDataManager();

private:
    explicit VolumeDataManager(Controller* controller);
    VolumeDataManager(const VolumeDataManager&) = delete;
    VolumeDataManager& operator=(const VolumeDataManager&) = delete;

    void refreshCtrlId();
    // The first OS name element that matches, or null.
    const uint8_t* findOSName(int persistentId, const uint64_t* lun) const;
    fw::ReplyArrayView osNames() const;

    fw::HeldAnswer m_osDeviceNames;
    ArrayList<unsigned short>* m_exposedToHost = nullptr;
    Controller* m_controller;
    uint32_t m_ctrlId = 0;
};
