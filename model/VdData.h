// The virtual-drive data interface: what the object model reads from,
// changes on and does to one virtual drive. Its implementation is FirmwareVdData;
// VirtualDisk forwards every operation unchanged.
//
// Conventions: a status is 0 on success, otherwise the library or firmware
// status, or -1 for a failure found before anything was sent. A property
// triple gives the value, whether it is populated and whether it can be
// changed. Setters are buffered: nothing reaches the firmware before
// endUpdate, which sends the whole record when something changed.
#pragma once

#include <cstdint>
#include <string>

#include "base/containers/ArrayList.h"
#include "model/RaidElement.h"
#include "output/json/Json.h"
#include "storagelib/abi/Answer.h"

class PhysicalDevice;
class Span;

class VdData : public RaidElementData {
public:
    VdData(Controller* controller, RaidElementId* id) : RaidElementData(controller, id) {}

    virtual int getVdInfo(json::Object& row) = 0;
    virtual int getForeignVdInfo(json::Object& row) = 0;
    virtual int getVdDetldInfo(json::Object& document, const char* controllerName) = 0;
    virtual std::string getLegend(int option) = 0;
    virtual int getName(const char** name, bool* populated, bool* changeable) = 0;
    virtual int getCachePolicy(uint8_t* value, bool* populated, bool* changeable) = 0;
    virtual int getDiskCachePolicy(uint8_t* value, bool* populated, bool* changeable) = 0;
    virtual int getCurrentWritePolicy(uint8_t* value) = 0;
    virtual int getPrimaryRaidLevel(uint8_t* level) = 0;
    virtual int getRaidLevelQualifier(uint8_t* qualifier) = 0;
    virtual int getSecondaryRaidLevel(uint8_t* level) = 0;
    virtual int getStripSize(uint8_t* code) = 0;
    virtual int getNumDrivesPerSpan(uint8_t* drives) = 0;
    virtual int getSpanDepth(uint8_t* spans) = 0;
    virtual int getState(uint8_t* state) = 0;
    virtual int isConsistent(bool* consistent) = 0;
    virtual int getNoBgi(uint8_t* value, bool* populated, bool* changeable) = 0;
    // *progress: the library's progress record.
    virtual int getProgress(uint8_t** progress) = 0;
    virtual int getSize(uint64_t* blocks) = 0;
    virtual int getDataAndParitySize(uint64_t* dataBlocks, uint64_t* parityBlocks) = 0;
    // -1 when the virtual drive has no span list.
    virtual int getSpanList(ArrayList<Span*>** spans) = 0;
    virtual int getUnmap(uint8_t* value, bool* populated, bool* changeable) = 0;
    virtual int getWSUnmap(uint8_t* value, bool* populated, bool* changeable) = 0;
    virtual int getStartBlock(uint64_t* block) = 0;
    virtual int getNumOfBlocks(uint64_t* blocks, uint16_t spanIndex) = 0;
    virtual int isSecured(bool* secured) = 0;
    virtual int hasBadBlocks(bool* bad) = 0;
    virtual int setUnmap(bool value) = 0;
    virtual int setWSUnmap(bool value) = 0;
    virtual int setName(const char* name) = 0;
    virtual int setCachePolicy(uint8_t value) = 0;
    virtual int setDiskCachePolicy(uint8_t value) = 0;
    virtual int setCurrentCachePolicy(uint8_t value) = 0;
    virtual int setNoBgi(uint8_t value) = 0;
    virtual int beginUpdate() = 0;
    virtual int startCC() = 0;
    virtual int abortCC() = 0;
    virtual int abortBgi() = 0;
    virtual int startLocate() = 0;
    virtual int abortLocate() = 0;
    virtual int startFastInit() = 0;
    virtual int startFullInit() = 0;
    virtual int abortInit() = 0;
    virtual int addSpan(Span* span) = 0;
    virtual int isVdValidToStartOCE(bool* valid) = 0;
    virtual int isVdValidToDelete(bool* valid) = 0;
    virtual int setForeign() = 0;
    virtual int secureVd() = 0;
    virtual int getPowerSavePolicy(uint8_t* value, bool* populated, bool* changeable) = 0;
    virtual int setPowerSavePolicy(uint8_t value) = 0;
    virtual int suspendCC() = 0;
    virtual int resumeCC() = 0;
    virtual int suspendCurrent() = 0;
    virtual int resumeCurrent() = 0;
    virtual int suspendBgi() = 0;
    virtual int resumeBgi() = 0;
    virtual int suspendInit() = 0;
    virtual int resumeInit() = 0;
    virtual int getAccessPolicy(uint8_t* policy) = 0;
    virtual int getLdParamWord42(uint8_t* value) = 0;
    virtual int getLdParamByte37(uint8_t* value) = 0;
    virtual int isInitInProgress(bool* running) = 0;
    virtual int isCCInProgress(bool* running) = 0;
    virtual int isBgiInProgress(bool* running) = 0;
    virtual int isEraseInProgress(bool* running) = 0;
    virtual int isOceInProgress(bool* running) = 0;
    virtual int getBlockSizeOfVd(uint16_t* bytes) = 0;
    virtual int isVdEmulated(uint16_t* emulation) = 0;
    // text: "%04d/%02d/%02d %02d:%02d:%02d", "Unknown" or "N/A".
    virtual int getVdCreatedDateTime(std::string& text) = 0;
    virtual int getCbSize(uint8_t* value, bool* populated, bool* changeable) = 0;
    virtual int getCbMode(uint8_t* value, bool* populated, bool* changeable) = 0;
    virtual int setCbbypass(uint8_t size, uint8_t mode) = 0;
    virtual int getUpdatedCurrentWritePolicy(uint8_t* value) = 0;
    // Appends one row per LU/namespace the virtual drive uses on a multi-LU drive.
    virtual int getVDLunInfo(json::Array& rows) = 0;
    virtual int getVdProgInfo(json::Object& row) = 0;
    // *info: the erase-information array, owned by the caller (delete[]).
    virtual int getSecureEraseInfo(fw::HeldAnswer* info) = 0;
    virtual int clearVdBadBlock() = 0;
    virtual int endUpdate() = 0;
    virtual int startOCE(uint8_t reserved, uint8_t option, ArrayList<PhysicalDevice*>* drives,
                         uint8_t percentage) = 0;
    virtual int startSecureErase(uint8_t eraseType, uint8_t option, uint8_t patternA, uint8_t patternB) = 0;
    virtual int stopSecureErase() = 0;
};
