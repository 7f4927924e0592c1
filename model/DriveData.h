// The drive data interface: everything the object model reads from and does
// to one physical drive. Its implementation is FirmwareDriveData; PhysicalDevice
// forwards every operation unchanged.
//
// Conventions: a status is 0 on success, otherwise the library or firmware
// status of the failed fetch or command, or -1 for a failure found before
// anything was sent. Outputs are written through the caller's pointers, on
// success only unless the implementation says otherwise; callers preset them.
#pragma once

#include <cstdint>
#include <string>

#include "storagelib/abi/Answer.h"
#include "storagelib/abi/Kv8Structs.h"
#include "base/containers/ArrayList.h"
#include "model/RaidElement.h"
#include "output/json/Json.h"

class Array;
class PhysicalDevice;

class DriveData : public RaidElementData {
public:
    DriveData(Controller* controller, RaidElementId* id) : RaidElementData(controller, id) {}

    // ---- cache ------------------------------------------------------------
    virtual int getKvPdInfo(bool getAUInfo, bool getAUInquiryBuffers, bool forceRefresh) = 0;
    virtual void setForeignMapIndex(int16_t index) = 0;
    virtual void setForeignMapFlag() = 0;
    virtual int refreshPdInfo() = 0;
    virtual int PdInfo(json::Object& row) = 0;
    virtual int isMissing(bool* missing) = 0;
    virtual int getAlwaysZero(uint32_t* value) = 0;
    virtual int getSlotNumber(uint16_t* slot) = 0;
    // *progress: the drive's progress list as it arrived, kept by the class
    // for the whole run.
    virtual int getProgress(fw::Answer* progress) = 0;
    virtual int getEnclDeviceId(uint16_t* enclId) = 0;
    virtual int getDeviceId(uint16_t* deviceId) = 0;
    virtual int getDeviceRef(uint32_t* ref) = 0;
    virtual int getCoercedSize(uint64_t* blocks) = 0;
    virtual int getBlockSize(uint16_t* bytes) = 0;
    virtual int getEmulatedBlockSize(uint16_t* exponent) = 0;
    virtual int isForeign(bool* foreign) = 0;
    // text: at least 9 characters.
    virtual int getVendorId(char* text) = 0;
    virtual int PdInfoDetail(json::Object& document, const char* controllerName) = 0;
    virtual bool isGlobalSpare() = 0;
    virtual bool isDedicatedSpare() = 0;
    // 255 when the drive does not report it; kDeviceReadFailedStatus when
    // its read failed.
    virtual int getRecordingTechnology(uint8_t* code) = 0;
    virtual int isConfigurable(bool* configurable, bool* inVirtualDrive) = 0;
    virtual int getSequenceNumber(uint16_t* seqNum) = 0;
    virtual int isPiCapable(bool* capable) = 0;
    virtual int getInterfaceType(uint8_t* type) = 0;
    virtual int getMediaType(uint8_t* type) = 0;
    virtual int getForeignMapIndex(int16_t* index) = 0;
    virtual int getDynFlag28Bit0(bool* flag) = 0;
    virtual int areAllLunsFlagged(bool* flagged) = 0;
    virtual int getFwState(uint16_t* state) = 0;

    // ---- operations ---------------------------------------------------------
    virtual int startRebuild() = 0;
    virtual int abortRebuild() = 0;
    virtual int startClear() = 0;
    virtual int startLocate(uint16_t parameter) = 0;
    virtual int stopLocate() = 0;
    virtual int getScsiInquiryData(uint8_t** data) = 0;
    virtual int abortClear() = 0;
    virtual int startCopyBack(PhysicalDevice* destination) = 0;
    virtual int abortCopyBack() = 0;
    virtual int getPdRef(uint32_t* ref) = 0;
    virtual int getPDSecuredState(uint16_t* state) = 0;
    virtual int getDedicatedDGList(Controller* controller, ArrayList<unsigned char>* dgList) = 0;
    virtual int startSecureErase(KV8_PD_ERASE_PARAMS** request) = 0;
    // *info: the erase-information list (it fits its records when read).
    virtual int getDriveSecureEraseInfo(fw::HeldAnswer* info) = 0;
    virtual int setJBODSecure() = 0;
    virtual int pdReprovision(const std::string* psid) = 0;
    virtual int isReprovisionAllowed(bool* allowed) = 0;
    virtual int isForeignImportAllowed(bool* allowed) = 0;
    virtual int isPdFwDownloadNotAllowed(bool* notAllowed) = 0;
    // *counters: a 512-byte page owned by the caller (delete[]), on success only.
    virtual int getDrvErrCounters(uint8_t** counters) = 0;
    virtual int getDriveSmartInfo(uint8_t* buffer) = 0;
    virtual int isSupported(bool* supported) = 0;
    virtual int resetDrvErrCounters() = 0;
    virtual int prepareForRemoval() = 0;
    virtual int undoPrepareForRemoval() = 0;
    virtual int markMissing() = 0;
    virtual int isISECapable(bool* capable) = 0;

    // ---- logical units ------------------------------------------------------
    virtual int getSpecificLunInfo(KV8_PD_AU_REF ref, uint16_t fwState, json::Object& row) = 0;
    virtual int getAllLunInfo(json::Array& rows) = 0;
    virtual int isMultiLun(bool* multiLun) = 0;
    virtual int getShortLUNStatus(std::string& text, uint8_t* code) = 0;
    virtual std::string getLegend() = 0;
    virtual int PdProgInfo(json::Object& row) = 0;
    virtual int getDynByte30(uint8_t* value) = 0;
    virtual int getDynByte31(uint8_t* value) = 0;
    virtual int startDriveRecovery() = 0;
    virtual int stopDriveRecovery() = 0;
    virtual int isDriveRecoverRequired(bool* required) = 0;
    virtual FirmwareDriveId* getPdId() = 0;
    virtual int isDrivePartofVD(bool* inVd) = 0;
    virtual int isEKMDrive(bool* ekm) = 0;
    virtual int isDrvfwManaged(bool* managed) = 0;
    virtual int isSecuredByEKM(bool* secured) = 0;
    virtual std::string getDriveState(uint16_t fwState, bool isSupported, bool* isHostDrive) = 0;
    virtual int getMultiportDriveId(std::string& ids) = 0;
    virtual int getDriveFormatCorruptStatus(bool* corrupt) = 0;
    // *list: a key-sharing list kept by the class for the whole run.
    virtual int getKeyId(std::string& keyId, fw::Answer* list) = 0;
    virtual int makeSpare(ArrayList<Array*>* dedicatedArrays, bool enclAffinity) = 0;

    // ---- SMART and log pages (caller's buffers) -------------------------------
    virtual int getATASmartReadValues(uint8_t* buffer) = 0;
    virtual int getSmartDataInfo(uint8_t* buffer, uint8_t page) = 0;
    virtual int getnvmeSmartStateInfo(uint8_t* buffer) = 0;
    virtual int startstopSmartSelftest(uint8_t action) = 0;
    virtual int getSmartTemperature(uint8_t* buffer) = 0;
    virtual int getSmartAccumulatePower(uint8_t* buffer) = 0;
    virtual int getSmartStartStopCycleCounterLog(uint8_t* buffer) = 0;
    virtual int getSmartSelfTestLogInfo(uint8_t* buffer, uint8_t selector) = 0;
    // LOG SENSE of the page byte (page control and code) with a 16-bit
    // allocation length, into a buffer of length bytes.
    virtual int getSmartErrorCounterLog(uint8_t* buffer, uint8_t page, uint16_t allocation, uint16_t length) = 0;
    // SMART RETURN STATUS (SATA): *exceeded tells whether the drive reports
    // a threshold exceeded.
    virtual int getSmartReturnStatus(bool* exceeded) = 0;
    virtual int setSmartState(uint8_t* buffer, uint8_t enable) = 0;
    virtual int getSmartParamsCompliance(uint8_t* buffer) = 0;
    virtual int getSmartFormFactor(uint8_t* buffer) = 0;
    virtual int getSmartTransportProtocol(uint8_t* buffer) = 0;
    virtual int getPDPowerOnHours(uint64_t* hours, std::string& message, bool ignoreSelfTest) = 0;
    virtual int getUnusableDriveDetails(json::Object& row) = 0;

    // ---- more operations ------------------------------------------------------
    virtual int suspendRebuild() = 0;
    virtual int resumeRebuild() = 0;
    virtual int resumeCopyback() = 0;
    virtual int suspendCopyback() = 0;
    virtual int resumeCurrent() = 0;
    virtual int suspendCurrent() = 0;
    virtual int removeHotSpare() = 0;
    virtual int setDriveState(uint8_t newState, uint8_t newLuStatus, bool force) = 0;
    // arrayRef: the array reference in bits 0-15, its sequence number in 16-31.
    virtual int replaceMissingDrive(uint32_t arrayRef, uint8_t row) = 0;
    virtual int stopSecureErase() = 0;
    virtual int showDriveReconfigInfo(uint8_t mode, json::Array& summary, json::Array& formats,
                                      json::Array& options) = 0;
    // block: the caller's 32-byte reconfiguration parameter block.
    virtual int startDriveReconfig(uint8_t* block) = 0;
    virtual int stopDriveReconfig() = 0;
    virtual int setUGoodSecure(uint8_t optCrypto) = 0;
};
