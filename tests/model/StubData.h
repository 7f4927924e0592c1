// Drive and virtual-drive data objects whose every operation fails (-1,
// false, empty), for tests that override the few operations they need.
#pragma once

#include "model/DriveData.h"
#include "model/VdData.h"

// Gives every operation an answer so that a test class can be created after overriding just what
// it needs; FakePd replaces seven. Each method is marked override, so a changed signature in
// DriveData stops the build here instead of leaving a stub that is no longer called. Unless noted,
// a failing method writes none of its outputs.
class StubPdData : public DriveData {
public:
    // Hands both arguments to DriveData and uses neither itself. FakePd passes a null controller
    // and a newly created FirmwareDriveId.
    StubPdData(Controller* controller, RaidElementId* id) : DriveData(controller, id) {}
    std::string toString() override { return std::string(); }
    int getKvPdInfo(bool, bool, bool) override { return -1; }
    // With no status to return, this call and the next are silently ignored. Setting an index does
    // not make getForeignMapIndex succeed: it still returns -1.
    void setForeignMapIndex(int16_t) override {  }
    void setForeignMapFlag() override {  }
    int refreshPdInfo() override { return -1; }
    // The row gets no cells, so a caller that ignores the status carries on with whatever the row
    // held before.
    int PdInfo(json::Object&) override { return -1; }
    // The flag stays unwritten, so -1 means "not known" and must not be taken as "present". FakePd
    // replaces this with an answer and a separate status.
    int isMissing(bool*) override { return -1; }
    int getAlwaysZero(uint32_t*) override { return -1; }
    int getSlotNumber(uint16_t*) override { return -1; }
    // Without an override, a drive's background task cannot be read at all, which differs from a
    // drive that has nothing running. FakePd separates the two cases with progressStatus and pdOp.
    int getProgress(fw::Answer*) override { return -1; }
    int getEnclDeviceId(uint16_t*) override { return -1; }
    int getDeviceId(uint16_t*) override { return -1; }
    int getDeviceRef(uint32_t*) override { return -1; }
    int getCoercedSize(uint64_t*) override { return -1; }
    int getBlockSize(uint16_t*) override { return -1; }
    int getEmulatedBlockSize(uint16_t*) override { return -1; }
    int isForeign(bool*) override { return -1; }
    int getVendorId(char*) override { return -1; }
    int PdInfoDetail(json::Object&, const char*) override { return -1; }
    // A bool return has no room for an error, so here failure looks the same as a plain "no". A
    // test about spares has to override this and isDedicatedSpare.
    bool isGlobalSpare() override { return false; }
    bool isDedicatedSpare() override { return false; }
    int getRecordingTechnology(uint8_t*) override { return -1; }
    int isConfigurable(bool*, bool*) override { return -1; }
    int getSequenceNumber(uint16_t*) override { return -1; }
    int isPiCapable(bool*) override { return -1; }
    int getInterfaceType(uint8_t*) override { return -1; }
    int getMediaType(uint8_t*) override { return -1; }
    int getForeignMapIndex(int16_t*) override { return -1; }
    int getDynFlag28Bit0(bool*) override { return -1; }
    int areAllLunsFlagged(bool*) override { return -1; }
    int getFwState(uint16_t*) override { return -1; }
    // The start, stop, suspend and resume operations keep no state. They fail alike in whatever
    // order they are called, and a failed start leaves nothing that has to be aborted.
    int startRebuild() override { return -1; }
    int abortRebuild() override { return -1; }
    int startClear() override { return -1; }
    int startLocate(uint16_t) override { return -1; }
    int stopLocate() override { return -1; }
    // The caller's pointer is not set, so there is no buffer to read or release after this call. A
    // caller that tests the pointer must have set it to nullptr beforehand.
    int getScsiInquiryData(uint8_t**) override { return -1; }
    int abortClear() override { return -1; }
    int startCopyBack(PhysicalDevice*) override { return -1; }
    int abortCopyBack() override { return -1; }
    int getPdRef(uint32_t*) override { return -1; }
    int getPDSecuredState(uint16_t*) override { return -1; }
    // Nothing is appended to the list. The -1 is what tells this failure from a drive that is
    // dedicated to no group, where an empty list would be a valid result.
    int getDedicatedDGList(Controller*, ArrayList<unsigned char>*) override { return -1; }
    int startSecureErase(KV8_PD_ERASE_PARAMS**) override { return -1; }
    int getDriveSecureEraseInfo(fw::HeldAnswer*) override { return -1; }
    int setJBODSecure() override { return -1; }
    int pdReprovision(const std::string*) override { return -1; }
    int isReprovisionAllowed(bool*) override { return -1; }
    int isForeignImportAllowed(bool*) override { return -1; }
    int isPdFwDownloadNotAllowed(bool*) override { return -1; }
    int getDrvErrCounters(uint8_t**) override { return -1; }
    int getDriveSmartInfo(uint8_t*) override { return -1; }
    int isSupported(bool*) override { return -1; }
    int resetDrvErrCounters() override { return -1; }
    int prepareForRemoval() override { return -1; }
    int undoPrepareForRemoval() override { return -1; }
    int markMissing() override { return -1; }
    int isISECapable(bool*) override { return -1; }
    int getSpecificLunInfo(KV8_PD_AU_REF, uint16_t, json::Object&) override { return -1; }
    int getAllLunInfo(json::Array&) override { return -1; }
    int isMultiLun(bool*) override { return -1; }
    int getShortLUNStatus(std::string&, uint8_t*) override { return -1; }
    std::string getLegend() override { return std::string(); }
    int PdProgInfo(json::Object&) override { return -1; }
    int getDynByte30(uint8_t*) override { return -1; }
    int getDynByte31(uint8_t*) override { return -1; }
    int startDriveRecovery() override { return -1; }
    int stopDriveRecovery() override { return -1; }
    int isDriveRecoverRequired(bool*) override { return -1; }
    // Returns nullptr even though the constructor was given an id. FakePd does not override it, so
    // code run against a fake drive must cope with null here or the test class must supply the id.
    FirmwareDriveId* getPdId() override { return nullptr; }
    int isDrivePartofVD(bool*) override { return -1; }
    int isEKMDrive(bool*) override { return -1; }
    int isDrvfwManaged(bool*) override { return -1; }
    int isSecuredByEKM(bool*) override { return -1; }
    // Yields an empty text and leaves the bool output alone. FakePd's state field has no effect on
    // this method.
    std::string getDriveState(uint16_t, bool, bool*) override { return std::string(); }
    // The string keeps its earlier content, so a string reused across several drives would still
    // show the previous drive's id.
    int getMultiportDriveId(std::string&) override { return -1; }
    int getDriveFormatCorruptStatus(bool*) override { return -1; }
    int getKeyId(std::string&, fw::Answer*) override { return -1; }
    // The arrays in the list are neither read nor changed, and the list stays with the caller.
    int makeSpare(ArrayList<Array*>*, bool) override { return -1; }
    int getATASmartReadValues(uint8_t*) override { return -1; }
    int getSmartDataInfo(uint8_t*, uint8_t) override { return -1; }
    int getnvmeSmartStateInfo(uint8_t*) override { return -1; }
    int startstopSmartSelftest(uint8_t) override { return -1; }
    int getSmartTemperature(uint8_t*) override { return -1; }
    int getSmartAccumulatePower(uint8_t*) override { return -1; }
    int getSmartStartStopCycleCounterLog(uint8_t*) override { return -1; }
    int getSmartSelfTestLogInfo(uint8_t*, uint8_t) override { return -1; }
    int getSmartErrorCounterLog(uint8_t*, uint8_t, uint16_t, uint16_t) override { return -1; }
    int getSmartReturnStatus(bool*) override { return -1; }
    int setSmartState(uint8_t*, uint8_t) override { return -1; }
    int getSmartParamsCompliance(uint8_t*) override { return -1; }
    int getSmartFormFactor(uint8_t*) override { return -1; }
    int getSmartTransportProtocol(uint8_t*) override { return -1; }
    int getPDPowerOnHours(uint64_t*, std::string&, bool) override { return -1; }
    int getUnusableDriveDetails(json::Object&) override { return -1; }
    int suspendRebuild() override { return -1; }
    int resumeRebuild() override { return -1; }
    int resumeCopyback() override { return -1; }
    int suspendCopyback() override { return -1; }
    int resumeCurrent() override { return -1; }
    int suspendCurrent() override { return -1; }
    int removeHotSpare() override { return -1; }
    int setDriveState(uint8_t, uint8_t, bool) override { return -1; }
    int replaceMissingDrive(uint32_t, uint8_t) override { return -1; }
    int stopSecureErase() override { return -1; }
    // None of the three arrays receives a row, so a caller may pass arrays that already hold some
    // and find them as they were.
    int showDriveReconfigInfo(uint8_t, json::Array&, json::Array&, json::Array&) override { return -1; }
    int startDriveReconfig(uint8_t*) override { return -1; }
    int stopDriveReconfig() override { return -1; }
    int setUGoodSecure(uint8_t) override { return -1; }
};

// The same scheme for virtual drives. FakeVd replaces the RAID geometry, state, extent, security,
// disk cache, progress and span queries as well as addSpan. Everything else, such as getName or
// getStripSize, goes on failing for a FakeVd too.
class StubVdData : public VdData {
public:
    StubVdData(Controller* controller, RaidElementId* id) : VdData(controller, id) {}
    std::string toString() override { return std::string(); }
    int getVdInfo(json::Object&) override { return -1; }
    int getForeignVdInfo(json::Object&) override { return -1; }
    int getVdDetldInfo(json::Object&, const char*) override { return -1; }
    std::string getLegend(int) override { return std::string(); }
    int getName(const char**, bool*, bool*) override { return -1; }
    // FakeVd overrides getDiskCachePolicy and not this method, so its cachePolicy field never
    // shows up here.
    int getCachePolicy(uint8_t*, bool*, bool*) override { return -1; }
    int getDiskCachePolicy(uint8_t*, bool*, bool*) override { return -1; }
    int getCurrentWritePolicy(uint8_t*) override { return -1; }
    int getPrimaryRaidLevel(uint8_t*) override { return -1; }
    int getRaidLevelQualifier(uint8_t*) override { return -1; }
    int getSecondaryRaidLevel(uint8_t*) override { return -1; }
    int getStripSize(uint8_t*) override { return -1; }
    int getNumDrivesPerSpan(uint8_t*) override { return -1; }
    int getSpanDepth(uint8_t*) override { return -1; }
    int getState(uint8_t*) override { return -1; }
    int isConsistent(bool*) override { return -1; }
    int getNoBgi(uint8_t*, bool*, bool*) override { return -1; }
    int getProgress(uint8_t**) override { return -1; }
    int getSize(uint64_t*) override { return -1; }
    int getDataAndParitySize(uint64_t*, uint64_t*) override { return -1; }
    // FakeVd returns the same -1 while it has no list, so a virtual drive without spans looks just
    // like this stub.
    int getSpanList(ArrayList<Span*>**) override { return -1; }
    int getUnmap(uint8_t*, bool*, bool*) override { return -1; }
    int getWSUnmap(uint8_t*, bool*, bool*) override { return -1; }
    int getStartBlock(uint64_t*) override { return -1; }
    // Fails for a FakeVd as well: its extent can be read only through getStartBlock and getSize.
    int getNumOfBlocks(uint64_t*, uint16_t) override { return -1; }
    int isSecured(bool*) override { return -1; }
    int hasBadBlocks(bool*) override { return -1; }
    // The setters store nothing, so a later getUnmap still fails instead of returning the value
    // just set.
    int setUnmap(bool) override { return -1; }
    int setWSUnmap(bool) override { return -1; }
    int setName(const char*) override { return -1; }
    int setCachePolicy(uint8_t) override { return -1; }
    int setDiskCachePolicy(uint8_t) override { return -1; }
    int setCurrentCachePolicy(uint8_t) override { return -1; }
    int setNoBgi(uint8_t) override { return -1; }
    // Fails without opening anything, so no endUpdate is owed. The setters do not depend on it and
    // give -1 with or without this call.
    int beginUpdate() override { return -1; }
    int startCC() override { return -1; }
    int abortCC() override { return -1; }
    int abortBgi() override { return -1; }
    int startLocate() override { return -1; }
    int abortLocate() override { return -1; }
    int startFastInit() override { return -1; }
    int startFullInit() override { return -1; }
    int abortInit() override { return -1; }
    // The span is neither stored nor deleted, so it remains the caller's to release.
    int addSpan(Span*) override { return -1; }
    int isVdValidToStartOCE(bool*) override { return -1; }
    int isVdValidToDelete(bool*) override { return -1; }
    int setForeign() override { return -1; }
    int secureVd() override { return -1; }
    int getPowerSavePolicy(uint8_t*, bool*, bool*) override { return -1; }
    int setPowerSavePolicy(uint8_t) override { return -1; }
    int suspendCC() override { return -1; }
    int resumeCC() override { return -1; }
    int suspendCurrent() override { return -1; }
    int resumeCurrent() override { return -1; }
    int suspendBgi() override { return -1; }
    int resumeBgi() override { return -1; }
    int suspendInit() override { return -1; }
    int resumeInit() override { return -1; }
    int getAccessPolicy(uint8_t*) override { return -1; }
    int getLdParamWord42(uint8_t*) override { return -1; }
    int getLdParamByte37(uint8_t*) override { return -1; }
    // The status and the answer are separate: -1 does not mean that nothing is in progress. FakeVd
    // leaves this and the similar queries failing, so its running flag cannot be seen through
    // them.
    int isInitInProgress(bool*) override { return -1; }
    int isCCInProgress(bool*) override { return -1; }
    int isBgiInProgress(bool*) override { return -1; }
    int isEraseInProgress(bool*) override { return -1; }
    int isOceInProgress(bool*) override { return -1; }
    int getBlockSizeOfVd(uint16_t*) override { return -1; }
    int isVdEmulated(uint16_t*) override { return -1; }
    int getVdCreatedDateTime(std::string&) override { return -1; }
    int getCbSize(uint8_t*, bool*, bool*) override { return -1; }
    int getCbMode(uint8_t*, bool*, bool*) override { return -1; }
    int setCbbypass(uint8_t, uint8_t) override { return -1; }
    int getUpdatedCurrentWritePolicy(uint8_t*) override { return -1; }
    int getVDLunInfo(json::Array&) override { return -1; }
    int getVdProgInfo(json::Object&) override { return -1; }
    int getSecureEraseInfo(fw::HeldAnswer*) override { return -1; }
    int clearVdBadBlock() override { return -1; }
    int endUpdate() override { return -1; }
    // The drive list is not touched and stays with the caller, and no expansion is recorded for
    // isOceInProgress to report.
    int startOCE(uint8_t, uint8_t, ArrayList<PhysicalDevice*>*, uint8_t) override { return -1; }
    int startSecureErase(uint8_t, uint8_t, uint8_t, uint8_t) override { return -1; }
    int stopSecureErase() override { return -1; }
};
