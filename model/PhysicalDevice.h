// The drive element: stands for one physical drive in a controller's
// configuration. It owns its drive data object (through RaidElement), knows
// the array the drive belongs to and, for a hot spare, its Spare element, and
// forwards every drive data operation unchanged.
#pragma once

#include "model/DriveData.h"

// A forward declaration is enough because only a pointer is kept here; the source file, which
// calls into the spare, includes its header.
class Spare;

// The forwarders use pdDataPtr_ without a null test, so an element needs a data object for its
// whole life. create() refuses to build one without it; code that calls the constructor directly
// has to see to it itself.
class PhysicalDevice : public RaidElement {
public:
    // Hands the same pointer to the base and to the typed member. Array and spare start as null
    // and are linked later through the setters.
    PhysicalDevice(DriveData* data, Controller* controller);
    ~PhysicalDevice() override {}

    // Factory creator of type 1: null unless data is a DriveData.
    static RaidElement* create(RaidElementData* data, Controller* controller);

    // The data object's text, then the spare element's text when the drive
    // is a hot spare, else a single newline.
    std::string toString() override;

    // Only stores the pointer and returns 0; the array itself is not told, so the caller keeps
    // both sides in step. Null removes the link.
    int setArray(Array* array) { arrayPtr_ = array; return 0; }
    // Returns 0 even when no array is linked, so test the pointer and not the status.
    int getArray(Array** array) { *array = arrayPtr_; return 0; }
    // This link alone decides whether toString and getSpareInfo treat the drive as a hot spare;
    // null makes it an ordinary drive for both.
    int setSpare(Spare* spare) { sparePtr_ = spare; return 0; }
    Spare* getSpare() const { return sparePtr_; }
    // The object stays owned by the element, so the pointer must not be deleted or kept beyond the
    // element's life.
    DriveData* getPdData() const { return pdDataPtr_; }
    // Adds the spare's rows when the drive is a hot spare; 0 and nothing otherwise.
    int getSpareInfo(json::Object& rows);

    // ---- forwarded drive data operations ----
    int getKvPdInfo(bool getAUInfo, bool getAUInquiryBuffers, bool forceRefresh) { return pdDataPtr_->getKvPdInfo(getAUInfo, getAUInquiryBuffers, forceRefresh); }
    // Returning a void expression is legal C++ and lets this call and the next keep the form of
    // the others; neither reports a status.
    void setForeignMapIndex(int16_t index) { return pdDataPtr_->setForeignMapIndex(index); }
    void setForeignMapFlag() { return pdDataPtr_->setForeignMapFlag(); }
    int refreshPdInfo() { return pdDataPtr_->refreshPdInfo(); }
    int PdInfo(json::Object& row) { return pdDataPtr_->PdInfo(row); }
    int isMissing(bool* missing) { return pdDataPtr_->isMissing(missing); }
    int getAlwaysZero(uint32_t* value) { return pdDataPtr_->getAlwaysZero(value); }
    int getSlotNumber(uint16_t* slot) { return pdDataPtr_->getSlotNumber(slot); }
    int getProgress(fw::Answer* progress) { return pdDataPtr_->getProgress(progress); }
    int getEnclDeviceId(uint16_t* enclId) { return pdDataPtr_->getEnclDeviceId(enclId); }
    // getVDLunInfo accepts status 8 from this call as well as 0, and presets the id to 0xFFFF
    // before asking.
    int getDeviceId(uint16_t* deviceId) { return pdDataPtr_->getDeviceId(deviceId); }
    int getDeviceRef(uint32_t* ref) { return pdDataPtr_->getDeviceRef(ref); }
    int getCoercedSize(uint64_t* blocks) { return pdDataPtr_->getCoercedSize(blocks); }
    int getBlockSize(uint16_t* bytes) { return pdDataPtr_->getBlockSize(bytes); }
    int getEmulatedBlockSize(uint16_t* exponent) { return pdDataPtr_->getEmulatedBlockSize(exponent); }
    int isForeign(bool* foreign) { return pdDataPtr_->isForeign(foreign); }
    // No buffer size is passed, so the caller must provide room for the longest text the data
    // object writes.
    int getVendorId(char* text) { return pdDataPtr_->getVendorId(text); }
    int PdInfoDetail(json::Object& document, const char* controllerName) { return pdDataPtr_->PdInfoDetail(document, controllerName); }
    // Both spare questions go to the data object and do not look at sparePtr_, so their answer
    // does not depend on setSpare having been called. They return the answer itself, with no
    // status for a failed read.
    bool isGlobalSpare() { return pdDataPtr_->isGlobalSpare(); }
    bool isDedicatedSpare() { return pdDataPtr_->isDedicatedSpare(); }
    int getRecordingTechnology(uint8_t* code) { return pdDataPtr_->getRecordingTechnology(code); }
    int isConfigurable(bool* configurable, bool* inVirtualDrive) { return pdDataPtr_->isConfigurable(configurable, inVirtualDrive); }
    int getSequenceNumber(uint16_t* seqNum) { return pdDataPtr_->getSequenceNumber(seqNum); }
    int isPiCapable(bool* capable) { return pdDataPtr_->isPiCapable(capable); }
    int getInterfaceType(uint8_t* type) { return pdDataPtr_->getInterfaceType(type); }
    int getMediaType(uint8_t* type) { return pdDataPtr_->getMediaType(type); }
    int getForeignMapIndex(int16_t* index) { return pdDataPtr_->getForeignMapIndex(index); }
    int getDynFlag28Bit0(bool* flag) { return pdDataPtr_->getDynFlag28Bit0(flag); }
    int areAllLunsFlagged(bool* flagged) { return pdDataPtr_->areAllLunsFlagged(flagged); }
    // getVDLunInfo reads this state first and passes it to getSpecificLunInfo; a drive whose state
    // cannot be read gets no row.
    int getFwState(uint16_t* state) { return pdDataPtr_->getFwState(state); }
    int startRebuild() { return pdDataPtr_->startRebuild(); }
    int abortRebuild() { return pdDataPtr_->abortRebuild(); }
    int startClear() { return pdDataPtr_->startClear(); }
    int startLocate(uint16_t parameter) { return pdDataPtr_->startLocate(parameter); }
    int stopLocate() { return pdDataPtr_->stopLocate(); }
    int getScsiInquiryData(uint8_t** data) { return pdDataPtr_->getScsiInquiryData(data); }
    int abortClear() { return pdDataPtr_->abortClear(); }
    // The destination is given as an element, not as a device id, and is handed on untested, null
    // included.
    int startCopyBack(PhysicalDevice* destination) { return pdDataPtr_->startCopyBack(destination); }
    int abortCopyBack() { return pdDataPtr_->abortCopyBack(); }
    int getPdRef(uint32_t* ref) { return pdDataPtr_->getPdRef(ref); }
    int getPDSecuredState(uint16_t* state) { return pdDataPtr_->getPDSecuredState(state); }
    int getDedicatedDGList(Controller* controller, ArrayList<unsigned char>* dgList) { return pdDataPtr_->getDedicatedDGList(controller, dgList); }
    // The double pointer goes through as it is, so how the request is allocated and released is
    // settled by DriveData and not at this level.
    int startSecureErase(KV8_PD_ERASE_PARAMS** request) { return pdDataPtr_->startSecureErase(request); }
    int getDriveSecureEraseInfo(fw::HeldAnswer* info) { return pdDataPtr_->getDriveSecureEraseInfo(info); }
    int setJBODSecure() { return pdDataPtr_->setJBODSecure(); }
    // The pointer is passed on without a test, so a null reaches the data object as null and not
    // as an empty string.
    int pdReprovision(const std::string* psid) { return pdDataPtr_->pdReprovision(psid); }
    int isReprovisionAllowed(bool* allowed) { return pdDataPtr_->isReprovisionAllowed(allowed); }
    int isForeignImportAllowed(bool* allowed) { return pdDataPtr_->isForeignImportAllowed(allowed); }
    int isPdFwDownloadNotAllowed(bool* notAllowed) { return pdDataPtr_->isPdFwDownloadNotAllowed(notAllowed); }
    int getDrvErrCounters(uint8_t** counters) { return pdDataPtr_->getDrvErrCounters(counters); }
    // Like the other calls here that take a bare buffer, this one has no length to check. The
    // caller must size the buffer for what the data object writes.
    int getDriveSmartInfo(uint8_t* buffer) { return pdDataPtr_->getDriveSmartInfo(buffer); }
    int isSupported(bool* supported) { return pdDataPtr_->isSupported(supported); }
    int resetDrvErrCounters() { return pdDataPtr_->resetDrvErrCounters(); }
    int prepareForRemoval() { return pdDataPtr_->prepareForRemoval(); }
    int undoPrepareForRemoval() { return pdDataPtr_->undoPrepareForRemoval(); }
    int markMissing() { return pdDataPtr_->markMissing(); }
    int isISECapable(bool* capable) { return pdDataPtr_->isISECapable(capable); }
    // The reference is taken by value, so the caller's list cannot be altered through it. Status 0
    // may come with an empty row, which getVDLunInfo tests for before adding it.
    int getSpecificLunInfo(KV8_PD_AU_REF ref, uint16_t fwState, json::Object& row) { return pdDataPtr_->getSpecificLunInfo(ref, fwState, row); }
    int getAllLunInfo(json::Array& rows) { return pdDataPtr_->getAllLunInfo(rows); }
    // getVDLunInfo asks this of the member drives before building rows, and uses the flag only
    // when the status is 0.
    int isMultiLun(bool* multiLun) { return pdDataPtr_->isMultiLun(multiLun); }
    int getShortLUNStatus(std::string& text, uint8_t* code) { return pdDataPtr_->getShortLUNStatus(text, code); }
    std::string getLegend() { return pdDataPtr_->getLegend(); }
    int PdProgInfo(json::Object& row) { return pdDataPtr_->PdProgInfo(row); }
    int getDynByte30(uint8_t* value) { return pdDataPtr_->getDynByte30(value); }
    int getDynByte31(uint8_t* value) { return pdDataPtr_->getDynByte31(value); }
    int startDriveRecovery() { return pdDataPtr_->startDriveRecovery(); }
    int stopDriveRecovery() { return pdDataPtr_->stopDriveRecovery(); }
    int isDriveRecoverRequired(bool* required) { return pdDataPtr_->isDriveRecoverRequired(required); }
    FirmwareDriveId* getPdId() { return pdDataPtr_->getPdId(); }
    int isDrivePartofVD(bool* inVd) { return pdDataPtr_->isDrivePartofVD(inVd); }
    int isEKMDrive(bool* ekm) { return pdDataPtr_->isEKMDrive(ekm); }
    int isDrvfwManaged(bool* managed) { return pdDataPtr_->isDrvfwManaged(managed); }
    int isSecuredByEKM(bool* secured) { return pdDataPtr_->isSecuredByEKM(secured); }
    // Returns the text itself instead of a status; the state and the support flag are supplied by
    // the caller, not read by this call.
    std::string getDriveState(uint16_t fwState, bool isSupported, bool* isHostDrive) { return pdDataPtr_->getDriveState(fwState, isSupported, isHostDrive); }
    int getMultiportDriveId(std::string& ids) { return pdDataPtr_->getMultiportDriveId(ids); }
    int getDriveFormatCorruptStatus(bool* corrupt) { return pdDataPtr_->getDriveFormatCorruptStatus(corrupt); }
    int getKeyId(std::string& keyId, fw::Answer* list) { return pdDataPtr_->getKeyId(keyId, list); }
    // Leaves sparePtr_ as it is. The element's link to a Spare changes only through setSpare, so
    // getSpare() does not follow from this call alone.
    int makeSpare(ArrayList<Array*>* dedicatedArrays, bool enclAffinity) { return pdDataPtr_->makeSpare(dedicatedArrays, enclAffinity); }
    int getATASmartReadValues(uint8_t* buffer) { return pdDataPtr_->getATASmartReadValues(buffer); }
    int getSmartDataInfo(uint8_t* buffer, uint8_t page) { return pdDataPtr_->getSmartDataInfo(buffer, page); }
    int getnvmeSmartStateInfo(uint8_t* buffer) { return pdDataPtr_->getnvmeSmartStateInfo(buffer); }
    int startstopSmartSelftest(uint8_t action) { return pdDataPtr_->startstopSmartSelftest(action); }
    int getSmartTemperature(uint8_t* buffer) { return pdDataPtr_->getSmartTemperature(buffer); }
    int getSmartAccumulatePower(uint8_t* buffer) { return pdDataPtr_->getSmartAccumulatePower(buffer); }
    int getSmartStartStopCycleCounterLog(uint8_t* buffer) { return pdDataPtr_->getSmartStartStopCycleCounterLog(buffer); }
    int getSmartSelfTestLogInfo(uint8_t* buffer, uint8_t selector) { return pdDataPtr_->getSmartSelfTestLogInfo(buffer, selector); }
    // Allocation and length have the same type, so swapping them compiles without a word; keep the
    // order as declared.
    int getSmartErrorCounterLog(uint8_t* buffer, uint8_t page, uint16_t allocation, uint16_t length) { return pdDataPtr_->getSmartErrorCounterLog(buffer, page, allocation, length); }
    int getSmartReturnStatus(bool* exceeded) { return pdDataPtr_->getSmartReturnStatus(exceeded); }
    int setSmartState(uint8_t* buffer, uint8_t enable) { return pdDataPtr_->setSmartState(buffer, enable); }
    int getSmartParamsCompliance(uint8_t* buffer) { return pdDataPtr_->getSmartParamsCompliance(buffer); }
    int getSmartFormFactor(uint8_t* buffer) { return pdDataPtr_->getSmartFormFactor(buffer); }
    int getSmartTransportProtocol(uint8_t* buffer) { return pdDataPtr_->getSmartTransportProtocol(buffer); }
    int getPDPowerOnHours(uint64_t* hours, std::string& message, bool ignoreSelfTest) { return pdDataPtr_->getPDPowerOnHours(hours, message, ignoreSelfTest); }
    int getUnusableDriveDetails(json::Object& row) { return pdDataPtr_->getUnusableDriveDetails(row); }
    int suspendRebuild() { return pdDataPtr_->suspendRebuild(); }
    int resumeRebuild() { return pdDataPtr_->resumeRebuild(); }
    int resumeCopyback() { return pdDataPtr_->resumeCopyback(); }
    int suspendCopyback() { return pdDataPtr_->suspendCopyback(); }
    int resumeCurrent() { return pdDataPtr_->resumeCurrent(); }
    int suspendCurrent() { return pdDataPtr_->suspendCurrent(); }
    // As with makeSpare, the element's own spare link is not cleared here.
    int removeHotSpare() { return pdDataPtr_->removeHotSpare(); }
    int setDriveState(uint8_t newState, uint8_t newLuStatus, bool force) { return pdDataPtr_->setDriveState(newState, newLuStatus, force); }
    // The array is named by its reference number and not by an Array element, and arrayPtr_ is not
    // updated by this call.
    int replaceMissingDrive(uint32_t arrayRef, uint8_t row) { return pdDataPtr_->replaceMissingDrive(arrayRef, row); }
    int stopSecureErase() { return pdDataPtr_->stopSecureErase(); }
    // The three arrays share one type, so the compiler does not catch a wrong order: summary,
    // formats, options.
    int showDriveReconfigInfo(uint8_t mode, json::Array& summary, json::Array& formats, json::Array& options) { return pdDataPtr_->showDriveReconfigInfo(mode, summary, formats, options); }
    int startDriveReconfig(uint8_t* block) { return pdDataPtr_->startDriveReconfig(block); }
    int stopDriveReconfig() { return pdDataPtr_->stopDriveReconfig(); }
    int setUGoodSecure(uint8_t optCrypto) { return pdDataPtr_->setUGoodSecure(optCrypto); }

private:
    // Points to the same object the base holds and is set only in the constructor. It spares each
    // forwarder a cast and must not be deleted here, since the base owns the object.
    DriveData* pdDataPtr_;   // the base's data object, typed
    // Null until setArray is called, which is why readers of getArray have to expect null.
    Array* arrayPtr_;     // not owned
    // Null for a drive that is not linked to a spare; toString and getSpareInfo test it before
    // use.
    Spare* sparePtr_;     // not owned
};
