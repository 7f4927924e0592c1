// The drive data class of the firmware interface: one object per drive of a
// controller. It fetches the drive's library records once (drive information,
// then on request the logical-unit information and the inquiry buffers),
// keeps them for the run and answers the drive questions from them, field by
// field through their populated twins; operations send one firmware command
// each through the facade and return its status unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/DriveData.h"
#include "storagelib/abi/Answer.h"

class FirmwareDriveData : public DriveData {
public:
    FirmwareDriveData(Controller* controller, FirmwareDriveId* id);
    ~FirmwareDriveData() override;

    std::string toString() override { return std::string(); }
    int getKvPdInfo(bool getAUInfo, bool getAUInquiryBuffers, bool forceRefresh) override;
    void setForeignMapIndex(int16_t index) override;
    void setForeignMapFlag() override;
    int refreshPdInfo() override;
    int PdInfo(json::Object& row) override;
    int isMissing(bool* missing) override;
    int getAlwaysZero(uint32_t* value) override;
    int getSlotNumber(uint16_t* slot) override;
    int getProgress(fw::Answer* progress) override;
    int getEnclDeviceId(uint16_t* enclId) override;
    int getDeviceId(uint16_t* deviceId) override;
    int getDeviceRef(uint32_t* ref) override;
    int getCoercedSize(uint64_t* blocks) override;
    int getBlockSize(uint16_t* bytes) override;
    int getEmulatedBlockSize(uint16_t* exponent) override;
    int isForeign(bool* foreign) override;
    int getVendorId(char* text) override;
    int PdInfoDetail(json::Object& document, const char* controllerName) override;
    bool isGlobalSpare() override;
    bool isDedicatedSpare() override;
    int getRecordingTechnology(uint8_t* code) override;
    int isConfigurable(bool* configurable, bool* inVirtualDrive) override;
    int getSequenceNumber(uint16_t* seqNum) override;
    int isPiCapable(bool* capable) override;
    int getInterfaceType(uint8_t* type) override;
    int getMediaType(uint8_t* type) override;
    int getForeignMapIndex(int16_t* index) override;
    int getDynFlag28Bit0(bool* flag) override;
    int areAllLunsFlagged(bool* flagged) override;
    int getFwState(uint16_t* state) override;
    int startRebuild() override;
    int abortRebuild() override;
    int startClear() override;
    int startLocate(uint16_t parameter) override;
    int stopLocate() override;
    int getScsiInquiryData(uint8_t** data) override;
    int abortClear() override;
    int startCopyBack(PhysicalDevice* destination) override;
    int abortCopyBack() override;
    int getPdRef(uint32_t* ref) override;
    int getPDSecuredState(uint16_t* state) override;
    int getDedicatedDGList(Controller* controller, ArrayList<unsigned char>* dgList) override;
    int startSecureErase(KV8_PD_ERASE_PARAMS** request) override;
    int getDriveSecureEraseInfo(fw::HeldAnswer* info) override;
    int setJBODSecure() override;
    int pdReprovision(const std::string* psid) override;
    int isReprovisionAllowed(bool* allowed) override;
    int isForeignImportAllowed(bool* allowed) override;
    int isPdFwDownloadNotAllowed(bool* notAllowed) override;
    int getDrvErrCounters(uint8_t** counters) override;
    int getDriveSmartInfo(uint8_t* buffer) override;
    int isSupported(bool* supported) override;
    int resetDrvErrCounters() override;
    int prepareForRemoval() override;
    int undoPrepareForRemoval() override;
    int markMissing() override;
    int isISECapable(bool* capable) override;
    int getSpecificLunInfo(KV8_PD_AU_REF ref, uint16_t fwState, json::Object& row) override;
    int getAllLunInfo(json::Array& rows) override;
    int isMultiLun(bool* multiLun) override;
    int getShortLUNStatus(std::string& text, uint8_t* code) override;
    std::string getLegend() override;
    int PdProgInfo(json::Object& row) override;
    int getDynByte30(uint8_t* value) override;
    int getDynByte31(uint8_t* value) override;
    int startDriveRecovery() override;
    int stopDriveRecovery() override;
    int isDriveRecoverRequired(bool* required) override;
    FirmwareDriveId* getPdId() override;
    int isDrivePartofVD(bool* inVd) override;
    int isEKMDrive(bool* ekm) override;
    int isDrvfwManaged(bool* managed) override;
    int isSecuredByEKM(bool* secured) override;
    std::string getDriveState(uint16_t fwState, bool isSupported, bool* isHostDrive) override;
    int getMultiportDriveId(std::string& ids) override;
    int getDriveFormatCorruptStatus(bool* corrupt) override;
    int getKeyId(std::string& keyId, fw::Answer* list) override;
    // Drops the key-sharing lists this run kept, so that the next key id
    // asked is read again (a process that asks for many runs' worth).
    static void forgetKeyIds();
    int makeSpare(ArrayList<Array*>* dedicatedArrays, bool enclAffinity) override;
    int getATASmartReadValues(uint8_t* buffer) override;
    int getSmartDataInfo(uint8_t* buffer, uint8_t page) override;
    int getnvmeSmartStateInfo(uint8_t* buffer) override;
    int startstopSmartSelftest(uint8_t action) override;
    int getSmartTemperature(uint8_t* buffer) override;
    int getSmartAccumulatePower(uint8_t* buffer) override;
    int getSmartStartStopCycleCounterLog(uint8_t* buffer) override;
    int getSmartSelfTestLogInfo(uint8_t* buffer, uint8_t selector) override;
    int getSmartErrorCounterLog(uint8_t* buffer, uint8_t page, uint16_t allocation, uint16_t length) override;
    int getSmartReturnStatus(bool* exceeded) override;
    int setSmartState(uint8_t* buffer, uint8_t enable) override;
    int getSmartParamsCompliance(uint8_t* buffer) override;
    int getSmartFormFactor(uint8_t* buffer) override;
    int getSmartTransportProtocol(uint8_t* buffer) override;
    int getPDPowerOnHours(uint64_t* hours, std::string& message, bool ignoreSelfTest) override;
    int getUnusableDriveDetails(json::Object& row) override;
    int suspendRebuild() override;
    int resumeRebuild() override;
    int resumeCopyback() override;
    int suspendCopyback() override;
    int resumeCurrent() override;
    int suspendCurrent() override;
    int removeHotSpare() override;
    int setDriveState(uint8_t newState, uint8_t newLuStatus, bool force) override;
    int replaceMissingDrive(uint32_t arrayRef, uint8_t row) override;
    int stopSecureErase() override;
    int showDriveReconfigInfo(uint8_t mode, json::Array& summary, json::Array& formats, json::Array& options) override;
    int startDriveReconfig(uint8_t* block) override;
    int stopDriveReconfig() override;
    int setUGoodSecure(uint8_t optCrypto) override;

    // ---- members of the class that are not drive-data operations ----
    // Enclosure ids of the drive's non-primary paths ("-" when none) and the
    // number of valid paths with an enclosure id.
    int getAtlpathDriveId(std::string& ids, uint16_t* count);
    int getMultipathDriveId(std::string& ids);
    // Drive group, span and row of the drive in the configuration: 0 found,
    // -1 not found, or the status of a failing list.
    int getPdConfigInfo(uint8_t* dg, uint8_t* span, uint8_t* row, bool* all);
    int getDriveLunCoercedSizeList(ArrayList<unsigned long long>* sizes);
    int getDriveLunCount(uint16_t* count);
    // Serial (20), model (40) and firmware revision (8) characters of the
    // cached ATA identify data, byte-swapped per word; empty without it.
    std::string getAtaIdentifyStrings();
    bool isDrivePageSupported(uint8_t pageCode);
    int getFirmwareReleaseNumber(std::string& release);
    int getVPDPage80(std::string& serial);
    std::string getLUNStatus(uint16_t lunStatus);
    // Reads the allowed-operations record anew.
    int getKvPdAllowedOps();
    // The allowed operations of the device with that id.
    int readAllowedOps(uint16_t deviceId);
    // The world wide name from the cached VPD page 0x83, as hexadecimal text.
    std::string getWwnText();
    static uint32_t hexTextToValue(const char* text);
    static char* rtrim(char* text);
    static char* ltrim(char* text);
    static char* trimString(char* text);
    // Supporting reads of the power-on hours.
    int requestSenseData(uint16_t deviceId, uint8_t* senseKey, uint8_t* asc, uint8_t* ascq, std::string& message);
    bool isDriveLogPageSupported(uint8_t pageCode);
    int getSASPdPOH(uint8_t* buffer);

    // Longest PSID a reprovisioning takes (the 512-byte block holds its
    // length, the characters and a NUL).
    static constexpr size_t kMaxPsidLength = 509;

protected:
    // Frees the eight drive-information records.
    void releaseDriveInfo();
    // Rebuilds the LU summary from the cached AU information.
    void buildLuSummary();
    void computeCoercedSizeFromLun();
    // Number of LUs walked in the AU information and its twin (low 8 bits of
    // the information array's count, bounded by both arrays).
    size_t luCount() const;
    const uint8_t* auInfoAt(size_t i) const;
    const uint8_t* auTwinAt(size_t i) const;
    bool infoCached() const;
    // Puts the drive's summary row into the detail document (under its
    // place in a text listing) and returns the place.
    std::string putSummary(json::Object& document, const char* controllerName, uint16_t enclId, uint16_t slot,
                           bool textListing);
    bool auCached() const;
    bool inquiryCached() const;
    // Whether anything says this device is a drive: a drive list or the
    // configuration names it, or its units were read. Only about a device
    // with no such evidence is "the id is not valid" read as no drive.
    bool namedAsDrive() const;
    // A SCSI command to the drive through the facade (LUN 0); the data
    // buffer's direction is 0 none, 1 to the drive, 2 from the drive.
    // *response (when given) receives the response area with the sense data.
    int sendScsi(uint16_t deviceId, const uint8_t* cdb, uint8_t cdbLength, uint8_t* data, uint32_t length,
                 uint32_t direction, VT8_CMD_RSP_T* response = nullptr,
                 uint32_t* arrived = nullptr);
    // The SMART pass-through of one operation: chooses nothing and sends
    // nothing for an interface the caller does not serve (-1).
    int smartPassthru(bool load, const uint8_t* sasCdb, uint8_t sasLength, const uint8_t* sataCdb,
                      uint8_t* buffer, uint32_t length, uint32_t direction, VT8_CMD_RSP_T* response = nullptr);
    // One drive operation through the facade: loads the drive information,
    // then the command with the static (or dynamic) drive reference in w[0].
    int driveOperation(uint32_t opcode, bool dynamicRef);
    int suspendResume(uint32_t opcode, uint8_t which);
    // The static / dynamic drive reference (0 without the record).
    uint32_t staticRef() const;
    uint32_t dynamicRef() const;
    // The first element's data of an inquiry array and its length, bounded
    // by the element (0 without one).
    static const uint8_t* elementData(const uint8_t* element, size_t elementSize, uint32_t* length);
    // The lists walked: the paths, the units' references, information and
    // its twin; the bytes of each element of an inquiry list (0 without one).
    fw::ReplyArrayView pathList() const;
    // The first valid primary path that names an enclosure (null: none).
    const uint8_t* primaryEnclosurePath() const;
    fw::ReplyArrayView auRefList() const;
    fw::ReplyArrayView auInfoList() const;
    fw::ReplyArrayView auTwinList() const;
    static size_t inquiryElementSize(const fw::HeldAnswer& list);
    // The device's answer an identification element holds (the SCSI
    // INQUIRY data, the interface's identify data, VPD page 0x83), read as a
    // device's answer is: the bytes its header says it carries (the size it
    // gives counts its own 8 bytes), within the element; nothing when there
    // is no element or its read failed.
    static fw::DeviceAnswerView elementAnswer(const uint8_t* element, size_t elementSize);
    fw::DeviceAnswerView scsiInquiryAnswer() const;
    fw::DeviceAnswerView identifyAnswer() const;
    fw::DeviceAnswerView vpd83Answer() const;
    // Reads of the drive that failed (the fields they fill are unknown, not
    // absent): an identification element the library could not read, a
    // read named in a record's populated twin, a unit whose capacity read
    // failed (any unit when i is past the units).
    bool scsiInquiryFailed() const;
    bool identifyFailed() const;
    bool vpd83Failed() const;
    bool staticReadFailed(uint8_t read) const;
    bool dynamicReadFailed(uint8_t read) const;
    bool unitReadFailed(size_t i, uint8_t read) const;
    // The text of a field whose read failed ("Unknown"); notes the failure
    // for the command's status.
    static std::string failedField();
    // Whether the drive's units are walked: its unit count says it has
    // some, or the count could not be read (every target answers LUN 0).
    bool hasUnits() const;
    // Whether the unit list may lack units because its read failed.
    bool unitListIncomplete() const;
    // Whether the capacity of a unit is unknown; past the units: whether
    // the drive's capacity is (a unit's, or the list is incomplete).
    bool capacityUnknown(size_t unit) const;
    bool modelUnknown(uint8_t interfaceType) const;
    // A drive row's members whose read failed, as failed; rawShown: the
    // row's size is the raw size (else the firmware's coerced size, which
    // takes the block size read from the drive: blockKnown).
    void markFailedRowFields(json::Object& row, uint8_t interfaceType, bool rawShown, bool blockKnown) const;
    // A unit row's status and size when its capacity was not read.
    void markFailedUnitFields(json::Object& row, size_t unit, bool statusShown, bool sizeShown) const;
    // The row of a drive whose information could not be read: its place
    // and id as the drive list gave them, "Unknown" for the rest.
    void unknownDriveRow(json::Object& row);
    // The group of the configuration that holds the drive (found by the id
    // the drive list gave it, so without reading the drive).
    bool configMemberGroup(uint8_t* dg);
    uint32_t identifyLength() const;
    uint32_t scsiInquiryLength() const;
    uint32_t vpd83Length() const;
    // Sections of the detail document.
    void addIdentitySection(json::Object& detail, uint8_t units, uint8_t interfaceType);
    void addCapabilitySection(json::Object& detail, bool reprovisionAllowed, bool reprovisionPsid, uint16_t enclId,
                              uint16_t deviceId, uint8_t interfaceType, bool allowedOpsUnread);
    void addPathSection(json::Object& detail, uint16_t deviceId, uint8_t interfaceType);
    void addLuSection(json::Object& detail, const char* controllerName, uint16_t enclId, uint16_t slot,
                      uint16_t deviceId, uint16_t fwState, uint8_t units);
    std::string sizeText(uint64_t blocks, uint16_t blockSize, uint8_t units) const;

    int16_t foreignMapIndex_ = -1;
    // A foreign configuration read placed the drive in one of its arrays.
    bool placedByForeignRead_ = false;
    uint8_t foreignMapFlag_ = 0;
    FirmwareDriveId* pdId_;                          // the base's identifier

    uint8_t* staticInfo_ = nullptr;          // 56 bytes, with its twin
    uint8_t* staticTwin_ = nullptr;
    uint8_t* kvPdDynamicInfoPtr_ = nullptr;  // 64 bytes, with its twin
    uint8_t* dynamicTwin_ = nullptr;
    uint8_t* kvPdDdfType_ = nullptr;         // 16 bytes
    uint8_t* certification_ = nullptr;       // 16 bytes
    fw::HeldAnswer pathInfo_;                // path-information list (1024 bytes, asked once)
    uint8_t* compliance_ = nullptr;          // 544 bytes

    // The lists below as their reads handed them over: each fits the record
    // its readers walk (the facade fails a read whose list does not).
    fw::HeldAnswer auRefs_;                  // AU reference list
    fw::HeldAnswer auInfo_;                  // AU information list, with its twin
    fw::HeldAnswer auTwin_;
    fw::HeldAnswer scsiInquiry_;             // inquiry lists
    fw::HeldAnswer identify_;
    fw::HeldAnswer vpd83_;
    const uint8_t* scsiInquiryElement_ = nullptr;   // first elements (into the lists)
    const uint8_t* identifyElement_ = nullptr;
    const uint8_t* vpd83Element_ = nullptr;
    // The drive's supported VPD page list (the page codes of page 0x00),
    // read at the first isDrivePageSupported; owned here and dropped with
    // the drive's information record (releaseDriveInfo), through which
    // every re-read of the drive goes. A failed read is not kept.
    std::vector<uint8_t> vpdPages_;
    bool vpdPagesRead_ = false;
    bool vpdPagesFailed_ = false;   // the last read of the list failed

    struct LuSummary {
        uint64_t rawSize = 0;
        uint64_t coercedSize = 0;
        uint16_t blockSize = 0;
        uint16_t emulation = 0;
        bool rawSizeFilled = false;
        bool coercedSizeFilled = false;
        bool blockSizeFilled = false;
        bool emulationFilled = false;
    };
    LuSummary* luSummary_ = nullptr;

    // The last failed read of the drive's records was answered "no such
    // device" about a device nothing names as a drive (a missing member's
    // place, an enclosure's own device): not a drive whose records could not
    // be read.
    bool readNotHere_ = false;
    uint8_t* kvPdAllowedOps_ = nullptr;      // 24 bytes, replaced by every test
    std::vector<uint8_t> progress_;          // the progress list as it arrived, read once
    bool progressRead_ = false;
};
