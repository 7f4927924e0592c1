// The firmware-interface implementation of the virtual-drive data interface:
// one object per virtual drive (an LD in firmware terms). It caches the LD's
// firmware records (properties with their populated and modifiable masks,
// parameters, list entry, spans, LU/NS references, VPD), fetches missing ones
// lazily, answers the getters, buffers property changes until one commit,
// starts the LD's operations and renders its rows and detail document.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "controller/ControllerHold.h"
#include "model/VdData.h"
#include "storagelib/abi/Answer.h"

class Array;
class DiskGroup;
class PhysicalDevice;
class FirmwareVdId;

// What the virtual-drive data class needs of the data managers above it;
// registered by them. The defaults answer "not available".
class VdDataLink {
public:
    virtual ~VdDataLink() {}
    // The configuration data manager's span list and array list.
    virtual fw::ReplyArrayView getSpanList(Controller*) { return fw::ReplyArrayView(); }
    virtual ArrayList<Array*>* getArrayList(Controller*) { return nullptr; }
    // Appends the drives of the LD; 0, or -1 without a configuration.
    virtual int getPdListInLD(Controller*, ArrayList<PhysicalDevice*>*, uint16_t /*targetId*/) { return -1; }
    virtual bool isVdEmulatedDriveInfoSupported(Controller*) { return false; }
    // value: preset by the caller, written only when populated.
    virtual uint32_t isCbsupported(Controller*, uint8_t* /*value*/) { return 0xFFFFFFFFu; }
    virtual uint32_t isVDEraseSupported(Controller*, uint8_t* /*value*/) { return 0xFFFFFFFFu; }
    virtual uint32_t getCcSchedMode(Controller*, uint8_t* /*mode*/, bool* /*populated*/, bool* /*modifiable*/)
    {
        return 0xFFFFFFFFu;
    }
    // Whether the host sees the LD, from the list read once per command.
    virtual uint32_t isExposedToHost(Controller*, uint16_t /*targetId*/, bool* /*exposed*/) { return 0xFFFFFFFFu; }
};

void setVdDataLink(VdDataLink* link);
VdDataLink& vdDataLink();

// The answers of one read of an LD's information: its list entry,
// properties and parameters (whole records), its spans (KV8_CFG_SPAN), its
// LU/NS references (KV8_PD_AU_REF) and its VPD record.
struct LdInfoRead {
    fw::HeldAnswer entry, props, params, spans, luRefs, vpd;
    // Reads them for the LD (0, or the read's status: nothing held then).
    uint32_t read(uint32_t ctrlId, uint16_t targetId);
};

class FirmwareVdData : public VdData {
public:
    // Record sizes.
    static constexpr uint32_t kPropsBytes = 40;
    static constexpr uint32_t kParamsBytes = 64;
    static constexpr uint32_t kEntryBytes = 24;

    // A virtual drive that exists in the firmware.
    FirmwareVdData(Controller* controller, FirmwareVdId* id);
    // A virtual drive to be created: its own parameters and properties.
    FirmwareVdData(Controller* controller, FirmwareVdId* id, uint8_t primaryRaidLevel, uint8_t stripSizeCode,
              uint8_t currentCachePolicy, uint8_t cachePolicy, uint8_t secured, uint8_t reserved);
    ~FirmwareVdData() override;

    // Records taken from the configuration (not owned).
    void setLdProps(uint8_t* record) { props_ = record; }
    void setLdParams(uint8_t* record) { params_ = record; }
    void setLdConfig(uint8_t* record) { entry_ = record; }
    // Installs the answers of an LD-information read (owned from here).
    void installLdInfo(LdInfoRead&& read);

    // ---- fetches ----
    int loadLdProperties();
    int loadLdParams() { return 0; }
    int getKvLdInfo();
    // Three new 40-byte records, the caller's (delete[]), on success only.
    int issueGetLDProperties(uint8_t** props, uint8_t** populated, uint8_t** modifiable);
    int getKvLdAllowedOps();
    int startVdOperations(uint32_t opcode, uint8_t selector);

    // ---- rows ----
    int getDgIndex(uint16_t targetId, uint8_t* dgIndex);
    int formatRaidLevel(std::string& text);
    static std::string formatCachePolicy(uint8_t policy);
    // Size column text of blocks of blockSize bytes.
    static std::string formatSize(uint64_t blocks, uint16_t blockSize, uint8_t units);
    static std::string backgroundOperationText(const uint8_t* progressElement);
    static std::string estimatedTimeLeft(uint16_t progress, uint32_t elapsedSeconds);
    // "%d Seconds", "%d Minutes", "%d Hours %d Minutes" or
    // "%d Days %d Hours %d Minutes".
    static std::string timeLeftText(int32_t seconds);
    int getArrayBlockSize(uint16_t* blockSize);
    int getDriveCount(uint8_t* count);
    int isCcScheduled(bool* scheduled);
    // 0 with the unit serial number (none when the VD has no such page), or
    // the failure of its read.
    int getVDSerialNo(std::string& serial);

    // The cached records (null when absent).
    const uint8_t* ldProps() const { return props_; }
    const uint8_t* ldParams() const { return params_; }
    const uint8_t* ldEntry() const { return entry_; }
    // The VPD record's data, as far as its header claims (the read failed
    // where it claims more than arrived); empty without one.
    fw::Answer ldVpdData() const;
    bool isForeign() const { return foreign_; }
    bool isDirty() const { return dirty_; }

    // ---- VdData ----
    std::string toString() override { return std::string(); }
    int getVdInfo(json::Object& row) override;
    int getForeignVdInfo(json::Object& row) override;
    int getVdDetldInfo(json::Object& document, const char* controllerName) override;
    std::string getLegend(int option) override;
    int getName(const char** name, bool* populated, bool* changeable) override;
    int getCachePolicy(uint8_t* value, bool* populated, bool* changeable) override;
    int getDiskCachePolicy(uint8_t* value, bool* populated, bool* changeable) override;
    int getCurrentWritePolicy(uint8_t* value) override;
    int getPrimaryRaidLevel(uint8_t* level) override;
    int getRaidLevelQualifier(uint8_t* qualifier) override;
    int getSecondaryRaidLevel(uint8_t* level) override;
    int getStripSize(uint8_t* code) override;
    int getNumDrivesPerSpan(uint8_t* drives) override;
    int getSpanDepth(uint8_t* spans) override;
    int getState(uint8_t* state) override;
    int isConsistent(bool* consistent) override;
    int getNoBgi(uint8_t* value, bool* populated, bool* changeable) override;
    int getProgress(uint8_t** progress) override;
    int getSize(uint64_t* blocks) override;
    int getDataAndParitySize(uint64_t* dataBlocks, uint64_t* parityBlocks) override;
    int getSpanList(ArrayList<Span*>** spans) override;
    int getUnmap(uint8_t* value, bool* populated, bool* changeable) override;
    int getWSUnmap(uint8_t* value, bool* populated, bool* changeable) override;
    int getStartBlock(uint64_t* block) override;
    int getNumOfBlocks(uint64_t* blocks, uint16_t spanIndex) override;
    int isSecured(bool* secured) override;
    int hasBadBlocks(bool* bad) override;
    int setUnmap(bool value) override;
    int setWSUnmap(bool value) override;
    int setName(const char* name) override;
    int setCachePolicy(uint8_t value) override;
    int setDiskCachePolicy(uint8_t value) override;
    int setCurrentCachePolicy(uint8_t value) override;
    int setNoBgi(uint8_t value) override;
    // The properties record goes back whole: from beginUpdate (or the first
    // setter) to endUpdate the controller is held (ControllerHold), and the
    // record the setters change is one read under the hold. A hold that
    // cannot be taken fails beginUpdate and every setter, with nothing read
    // or changed.
    int beginUpdate() override;
    int startCC() override;
    int abortCC() override;
    int abortBgi() override;
    int startLocate() override;
    int abortLocate() override;
    int startFastInit() override;
    int startFullInit() override;
    int abortInit() override;
    int addSpan(Span* span) override;
    int isVdValidToStartOCE(bool* valid) override;
    int isVdValidToDelete(bool* valid) override;
    int setForeign() override
    {
        foreign_ = true;
        return 0;
    }
    int secureVd() override;
    int getPowerSavePolicy(uint8_t* value, bool* populated, bool* changeable) override;
    int setPowerSavePolicy(uint8_t value) override;
    int suspendCC() override;
    int resumeCC() override;
    int suspendCurrent() override;
    int resumeCurrent() override;
    int suspendBgi() override;
    int resumeBgi() override;
    int suspendInit() override;
    int resumeInit() override;
    int getAccessPolicy(uint8_t* policy) override;
    int getLdParamWord42(uint8_t* value) override;
    int getLdParamByte37(uint8_t* value) override;
    int isInitInProgress(bool* running) override;
    int isCCInProgress(bool* running) override;
    int isBgiInProgress(bool* running) override;
    int isEraseInProgress(bool* running) override;
    int isOceInProgress(bool* running) override;
    int getBlockSizeOfVd(uint16_t* bytes) override;
    int isVdEmulated(uint16_t* emulation) override;
    int getVdCreatedDateTime(std::string& text) override;
    int getCbSize(uint8_t* value, bool* populated, bool* changeable) override;
    int getCbMode(uint8_t* value, bool* populated, bool* changeable) override;
    int setCbbypass(uint8_t size, uint8_t mode) override;
    int getUpdatedCurrentWritePolicy(uint8_t* value) override;
    int getVDLunInfo(json::Array& rows) override;
    int getVdProgInfo(json::Object& row) override;
    int getSecureEraseInfo(fw::HeldAnswer* info) override;
    int clearVdBadBlock() override;
    int endUpdate() override;
    int startOCE(uint8_t reserved, uint8_t option, ArrayList<PhysicalDevice*>* drives, uint8_t percentage) override;
    int startSecureErase(uint8_t eraseType, uint8_t deleteAfterErase, uint8_t patternA, uint8_t patternB) override;
    int stopSecureErase() override;

private:
    FirmwareVdId* vdId() const;
    // Keeps a record this object fetched until the object goes (a caller
    // may still hold a pointer into a replaced one).
    uint8_t* own(uint8_t* record);
    // A flagged getter's common steps: 1 when the value may be written, 0
    // when the getter ends with `status`.
    bool flaggedReady(int& status);
    bool paramsReady(int& status);
    int isOperationInProgress(uint8_t code, bool* running);
    // The walk of the drive groups behind getDgIndex.
    int findDgIndex(uint16_t targetId, uint8_t* dgIndex);
    // Holds the controller for a change of the properties record; a record
    // read before the hold (and not changed yet) is read again: 0, or the
    // status of the hold that could not be taken, or of that read.
    int holdForChange();
    int ldRefMailbox(uint8_t* mbox);

    bool foreign_ = false;
    bool creating_ = false;      // a virtual drive to be created
    bool dirty_ = false;
    bool ldInfoFresh_ = false;   // the LD information was read and nothing changed since
    uint8_t* props_ = nullptr;
    uint8_t* populated_ = nullptr;
    uint8_t* modifiable_ = nullptr;
    uint8_t* params_ = nullptr;
    uint8_t* entry_ = nullptr;
    bool ldInfoHeld_ = false;   // an LD-information read was installed (luRefs_, vpd_)
    fw::Answer luRefs_;
    fw::Answer vpd_;
    uint8_t* allowedOps_ = nullptr;
    ArrayList<Span*>* spanList_ = nullptr;
    fw::HeldAnswer progress_;   // the progress list, read once
    // What getDgIndex found for dgTarget_: its status and index. Owned by
    // this object; kept while the configuration link's layout generation is
    // dgLayout_ (dropped when the drive groups are read again or replaced).
    bool dgHeld_ = false;
    uint16_t dgTarget_ = 0;
    int dgStatus_ = -1;
    uint8_t dgIndex_ = 0;
    uint64_t dgLayout_ = 0;
    std::vector<uint8_t*> owned_;
    std::vector<fw::HeldAnswer> held_;   // answers read whole (entry_ and the others point into them)
    ControllerHold hold_;
};
