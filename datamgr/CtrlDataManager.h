// Per-controller data manager: one instance per controller object, kept in
// a process-wide registry. It reads the controller information and the
// controller property records once through the facade, keeps them with
// their populated masks, answers capability questions from them, changes
// the property record through setters and one commit, and renders the
// controller summary sections.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "base/containers/ArrayList.h"
#include "storagelib/abi/Answer.h"
#include "controller/ControllerHold.h"
#include "output/ResultReporter.h"
#include "output/json/Json.h"
#include "storagelib/abi/Kv8CtrlRecords.h"
#include "storagelib/abi/Vt8LibTypes.h"

class CmdObject;
class Controller;
class CtrlDataManager;
class FileHandle;
class KeyValueFinder;
class WholeFile;

class CtrlDataManager : public ResultReporter {
public:
    // The controller's data manager, made on first use (never null).
    static CtrlDataManager* getInstance(Controller* controller);
    // Drops every instance (end of run, tests).
    static void freeAll();
    // Moves whenever a manager is made or freed, or drops, re-reads or
    // changes its controller information or property records: what was
    // derived from those records under another value is stale.
    static uint64_t recordsGeneration() { return s_recordsGeneration; }

    Controller* getController() const { return m_controller; }
    uint32_t getCtrlId() const { return m_ctrlId; }

    // Reads the page header, then the page (action, page type, page number,
    // page address). On 0 *page points to a new buffer with the page data,
    // which the caller frees with delete[], and *pageBytes (when given) is
    // its size; otherwise *page is left as it was. A header with page length
    // 0 gives 0xFFFFFFFF and no page.
    uint32_t getManufacturingPage(uint8_t pageNumber, uint8_t action, uint8_t pageType, uint8_t** page,
                                  uint32_t pageAddress, uint32_t* pageBytes = nullptr);
    // Whether the last getManufacturingPage found that the controller has no
    // such page: a header with page length 0, or the answer of a controller
    // that does not have that page or page type. That is no failed read:
    // what the page would give is absent, as on a controller without it.
    bool lastPageAbsent() const { return m_pageAbsent; }

    // The controller's SAS address from manufacturing page 5 (current
    // values). 0 with *address set, or the read's status (0xFFFFFFFF when the
    // page is too short to hold the address) with *address untouched.
    uint32_t getSasAddress(uint64_t* address);

    // ---- cached records ----
    // (in CtrlDataManagerBasics.cpp, CtrlDataManager.cpp)
    // The host information record (KV8_HOST_INFO_SIZE bytes), read once: 0
    // with *host pointing at it, or the read's status with *host untouched.
    uint32_t getHostInfo(const uint8_t** host);
    // Loads the controller information once (again when force is set).
    uint32_t getKvCtrlInfo(bool force);
    // Loads the four controller property records once.
    uint32_t getKvCtrlProp();

    // The cached records (null until loaded). Readers must not change them;
    // property setters below are the only writers of the current copy.
    const KV8_CTRL_STATIC_INFO* staticInfo() const { return reinterpret_cast<const KV8_CTRL_STATIC_INFO*>(m_kvStaticCtrlInfo_); }
    const uint8_t* staticInfoBytes() const { return m_kvStaticCtrlInfo_; }
    const uint8_t* staticInfoMask() const { return m_kvPopulatedStaticCtrlInfo_; }
    const KV8_CTRL_DYNAMIC_INFO* dynamicInfo() const { return reinterpret_cast<const KV8_CTRL_DYNAMIC_INFO*>(m_kvDynamicCtrlInfo_); }
    const uint8_t* dynamicInfoBytes() const { return m_kvDynamicCtrlInfo_; }
    const uint8_t* dynamicInfoMask() const { return m_kvPopulatedDynamicCtrlInfo_; }
    const fw::HeldAnswer& receptacleInfo() const { return m_kvCtrlReceptacleInfo_; }
    const uint8_t* ctrlProperties() const { return m_ctrlProperties; }
    const uint8_t* populatedCtrlProperties() const { return m_populatedCtrlProperties; }
    const uint8_t* modifiableCtrlProperties() const { return m_modifiableCtrlProperties; }
    const uint8_t* defaultCtrlProperties() const { return m_defaultCtrlProperties; }

    // ---- core getters ----
    // (in CtrlDataManager.cpp)
    uint32_t isOCMMemoryPresent(bool* present);
    uint32_t isSRL03Supported(bool* supported);
    uint32_t isDiscardcacheSupported(bool* supported);
    uint32_t getCtrlRef(uint32_t* ctrlRef);
    uint32_t getVdCount(uint16_t* count);
    // A new list of the RAID level codes supported; the caller deletes it.
    uint32_t getSupportedRaidLevels(ArrayList<unsigned char>** levels);

    // ---- summary sections ----
    // (in CtrlDataManager.cpp)
    uint32_t readCtrlBus(json::Object& hostInterface, json::Object& deviceInterface);
    uint32_t getVersion(json::Object& version);
    uint32_t getPCIInformation(json::Array& rows);
    uint32_t readPCIInformation();
    uint32_t getSecureBootDetails(json::Object& out, bool detailed);
    uint32_t getShowStatus(json::Object& out);
    uint32_t getShowSupportedCtrlOps(json::Object& out);
    uint32_t getShowSupportedPdOps(json::Object& out);
    uint32_t getShowSupportedVdOps(json::Object& out);
    uint32_t getShowHwCfg(json::Object& out);
    uint32_t getShowMaxSupportedConfig(json::Object& out);
    uint32_t getShowProperties(json::Object& out);
    // Adds "Policy" and "Current" with the given texts.
    static void addPolicyRow(json::Object& out, const std::string& policy, const std::string& current);
    // "%.2d%.2d.%.2d%.2d.%.2d-%.4d" of a 64-bit version value.
    static std::string formatVersion(uint64_t version);

    // ---- health ----
    // (in CtrlDataManagerHealth.cpp)
    // What a rating could not look at because a read it needed failed: the
    // level stands only when it is critical (nothing rates worse) or nothing
    // was missed; the sentences are all there only when nothing was missed.
    struct HealthGaps {
        bool critical = false;    // a check that can make the level critical
        bool attention = false;   // a check that can make it need attention
        bool levelKnown(uint8_t health) const { return health == 0 || (!critical && !attention); }
        bool reasonsComplete(uint8_t health) const { return !critical && (health == 0 || !attention); }
    };
    // Rates the controller (2 optimal, 1 needs attention, 0 critical) and
    // appends one sentence per reason to the caller's list. Fails only when
    // the controller information or properties cannot be read; both outputs
    // are then untouched. gaps, when given, tells the checks it could not
    // make.
    uint32_t getControllerStatus(uint8_t* health, ArrayList<std::string>* reasons, HealthGaps* gaps = nullptr);
    // Whether a virtual drive (objType 2) or drive (3) holds a boot device:
    // bootState 1 yes, 0 no, 2 not exposed to the host or cannot tell; true
    // unless bootState is 0.
    bool isOSDriveOrLD(uint16_t persistentId, uint8_t& bootState, uint8_t objType);
    // The status of the read that left the last such check unable to tell
    // (the device-read status for a device's own failed answer; 0 when it
    // read what it needed, or when the library failed it with a code of its
    // own: the check then refuses in its own words).
    int bootCheckStatus() const { return m_bootCheckStatus; }
    // The feature-compatibility query lists; each flag false when its list
    // could not be read or flags something.
    uint32_t isFWCompatible(bool& listRead, bool& noError, bool& noWarning);

    // ---- summary row ----
    // (in CtrlDataManagerSummary.cpp)
    // Fills the "System Overview" row of a ready controller.
    uint32_t getCtrlSummary(json::Object& row);
    uint32_t getPdCount(uint16_t* count);

    // ---- personality (the list is read once per run) ----
    // (in CtrlDataManagerPersonality.cpp)
    uint32_t getPersonality();
    // Adds "Personality Information" and "Available Personality Information"
    // to the shared response data.
    uint32_t getCtrlPersonalityInfo();
    // The personality marked current / requested: its id and its name
    // appended to *name (non-printable characters as blanks); id 255 and
    // name "Unknown" when none is marked.
    uint32_t getCurrentPersonality(uint8_t* id, std::string* name);
    uint32_t getRequestedPersonality(uint8_t* id, std::string* name);
    // The name of the personality with that id (compared on its full
    // value), unchanged; "Unknown" when the list has none.
    uint32_t getPersonalityName(uint16_t id, std::string* name);
    uint32_t isPersonalityChangeSupportedWithoutForce(uint8_t id, bool& withForce, bool& withoutForce,
                                                      std::string* name);
    uint32_t setPersonality(uint16_t id, uint8_t force);
    uint32_t isRAIDPersonalitySupported(bool& supported);

    // ---- energy pack (each record group read once per run) ----
    // (in CtrlDataManagerEnergyPack.cpp)
    uint32_t getEPackStatus();
    uint32_t getEPackProperties();
    static std::string getEPackStatusText(uint32_t conditions);
    // "Energy Pack Info": an array of one status object.
    uint32_t getEnergyPackStatusInfo(json::Object& out);
    // "Energy Pack Info": a status object, for detailed subtype 3 only.
    uint32_t getEPackDetailedStatus(json::Object& out);
    // "Status", "Capabilities" and "Properties" objects.
    uint32_t getEPackPropInfo(json::Object& out);
    uint32_t getSupercapDetailedStatus(json::Object& out);
    uint32_t getBatteryDetailedStatus(json::Object& out);
    // The cached records (null until loaded).
    const uint8_t* ePackStatus() const { return m_ePackStatus; }
    const uint8_t* ePackDetailedStatus() const { return m_ePackDetailed; }
    const uint8_t* ePackDetailedMask() const { return m_ePackDetailedMask; }
    const uint8_t* ePackProperties() const { return m_ePackProperties; }
    const uint8_t* ePackPropertiesPopulated() const { return m_ePackPropertiesPopulated; }
    const uint8_t* ePackPropertiesModifiable() const { return m_ePackPropertiesModifiable; }

    // ---- energy-pack vital product data (read once per run) ----
    // (in CtrlDataManagerEnergyPack.cpp)
    uint32_t getEPackVpd();
    // Empties out, then fills it with the rows of the pack's VPD layout.
    uint32_t getEPackVPDInfo(json::Object& out);
    uint32_t getSupercapVPDInfo(json::Object& out);
    uint32_t getBatteryVPDInfo(json::Object& out);

    // ---- energy-pack operations ----
    // (in CtrlDataManagerEnergyPack.cpp, CtrlDataManagerKeys.cpp)
    // Outputs are written only when the records load.
    uint32_t isManuaEPackLearnSupported(bool& supported);
    uint32_t getEnergyPackType(uint8_t& type);
    uint32_t startEnergyPackLearn();
    // Changes the cached auto-learn mode of a battery (pack type 2) and
    // marks the properties for setEPackProperties; other types: no change.
    // From the change (or beginEPackUpdate, before the record is read) to
    // the commit the controller is held (ControllerHold), and the record is
    // one read under the hold (again, when it was read before the hold). A
    // hold that cannot be taken fails both, with nothing read or changed.
    uint32_t beginEPackUpdate();
    uint32_t setEPackAutoLearnMode(uint8_t mode, uint8_t packType);
    uint32_t getEPackAutoLearnMode(uint8_t& mode, bool& populated, bool& modifiable);
    // Sends the current property record when a setter changed it; 0 without
    // a change, -1 when the records were never loaded. Ends the hold.
    uint32_t setEPackProperties();
    // Clears the controller's escrow key.
    uint32_t clearEscrowKey();

    // ---- snapdumps ----
    // (in CtrlDataManagerSnapdump.cpp)
    // The three property records, loaded once (again after a failed load).
    uint32_t getSnapdumpProp();
    // Appends the "Save Count across power cycle" row when it is populated.
    uint32_t readSnapdumpProp(json::Array& rows);
    // Capability bits of the current property record; the flag is written
    // only when the records load.
    uint32_t isFWTriggeredSnapdumpSupported(bool& supported);
    uint32_t isOndemandSnapdumpSupported(bool& supported);
    uint32_t isClearAllSnapdumpSupported(bool& supported);
    uint32_t isEnhanceDebugSnapdumpSupported(bool& supported);
    uint32_t isFuncSpecificSnapdumpSupported(bool& supported);
    uint32_t isExtTTYSnapdumpSupported(bool& supported);
    // One listing row per stored snapdump (the list is read on every call);
    // count is the number stored.
    uint32_t getSnapdumpInfo(json::Array& rows, int& count);
    // Copies every stored snapdump into its file (prefix: a folder text
    // ending in a separator, or null for the working directory), one status
    // row each; the last failing fetch's status, or 0.
    uint32_t getAllSnapdumps(json::Array& rows, const char* prefix);
    // Copies one snapdump into its file, 32 KiB at a time; on failure fills
    // message and errorType (which a success leaves as they were).
    uint32_t getSnapdumpData(uint8_t id, uint32_t size, uint64_t timeStamp, std::string& message,
                             std::string& errorType, const char* prefix);
    // The file's name as getSnapdumpData writes it; empty when it would not
    // fit the name's limit of 79 characters.
    std::string snapdumpFileName(uint8_t id, uint64_t timeStamp, uint64_t sasAddress, const char* prefix) const;
    // The size of a file (0 with size, or -1 when it cannot be opened or
    // measured; size untouched then).
    static int getFileSize(const std::string& path, uint32_t& size);
    uint32_t getSnapdumpById(int id, json::Array& rows);
    // The command's options name the functions (PF) and the extended
    // terminal log.
    uint32_t getOndemandSnapdump(json::Array& rows, KeyValueFinder& options);
    uint32_t getEnhancedOndemandSnapdump(const std::string& debugFile, json::Array& rows);
    uint32_t setEnhancedSnapdump(uint32_t faultCode, const std::string& debugFile, json::Array& rows);
    uint32_t clearAllSnapdump();
    uint32_t clearEnhancedSnapdump();
    uint32_t getSnapdumpPowerCycleCount(uint8_t& count, bool& populated, bool& modifiable);
    // The property record is read again and sent with the controller held
    // (a hold that cannot be taken fails it, with nothing read or sent).
    uint32_t setSnapdumpProperties(uint8_t count);
    // Largest debug file the enhanced snapdump commands send: its record
    // travels with a 16-bit length.
    static constexpr uint32_t kMaxDebugFileSize = 0xFFFF - 8;

    // ---- host diagnostic buffers and triggers ----
    // (in CtrlDataManagerDiagBuffers.cpp)
    // Reads a configuration page by type and number: header, then page. On 0
    // *page is a new buffer (delete[]) of *pageBytes bytes, or null with 0
    // bytes when the header reports a length of 0.
    uint32_t GetConfigPageByPagenum(uint8_t pageNumber, uint8_t action, uint8_t pageType, uint8_t** page,
                                    uint16_t* pageBytes, uint32_t pageAddress);
    uint32_t issueDiagBufferRegister(uint8_t bufferType);
    // Whether the driver allocated a buffer of the type; false too when the
    // buffer list could not be read, with that status in *readStatus (when
    // given; 0 otherwise).
    bool isDiagBufferAllocated(uint8_t bufferType, uint32_t* readStatus = nullptr);
    // The size in KiB of the first listed buffer of the type (0 when none is
    // listed); the list query's status.
    uint32_t getDiagBufferSizeKiB(uint8_t bufferType, uint32_t& sizeKiB);
    // The "Diagnostic Buffer Query Status" rows into responseData, or
    // "Diagnostic Buffers are not present." as the message.
    uint32_t getDiagBufferQuery(json::Object& responseData, std::string& message);
    uint32_t setDiagBufferManage(uint8_t bufferType, uint8_t action, std::string& message);
    // Reads length bytes of the buffer from offset into bytes; length must
    // be a whole number of 4-byte words no larger than kMaxDiagBufferRead.
    uint32_t readDiagBuffer(uint8_t bufferType, uint32_t offset, uint32_t length, std::vector<uint8_t>& bytes,
                            std::string& message);
    // The same, written into the file the user named (created or
    // truncated).
    uint32_t getDiagBufferRead(uint8_t bufferType, uint32_t offset, uint32_t length, const std::string& file,
                               std::string& message);
    static constexpr uint32_t kMaxDiagBufferRead = 64u * 1024 * 1024;
    // region: 1 current, 2 default, 3 NVSRAM.
    uint32_t issueDiagBufferRefresh(uint8_t region);
    // Appends the whole buffer to the file, 4096 bytes at a time.
    uint32_t issueDiagBufferUpload(uint8_t bufferType, const std::string& file, std::string& message);
    // The triggers of driver page 2 the options name, into the shared
    // response data.
    uint32_t getDiagTriggerElementInfo(KeyValueFinder& options, std::string& message);
    // The trigger page is read and written back with the controller held:
    // a hold that cannot be taken fails them (-1, its words in message),
    // with nothing read or sent.
    uint32_t deleteDiagTriggerElements(KeyValueFinder& options, std::string& message);
    uint32_t addDiagTriggerElement(KeyValueFinder& options, std::string& message);

    // ---- self-diagnostic ----
    // (in CtrlDataManagerSelfDiag.cpp)
    // Runs it for duration seconds; on success appends one row per test to
    // rows (when given and the controller reports its tests).
    uint32_t startDiag(uint32_t duration, json::Array* rows);

    // ---- controller functions (the list is read once per run) ----
    // (in CtrlDataManagerFunctions.cpp, CtrlDataManagerFunctionMaps.cpp)
    uint32_t getKvCtrlFuncInfo();
    uint32_t getCtrlFunctionCount(uint16_t& count);
    // The id at a position of the list; id unchanged past its end.
    uint32_t getCtrlFunctionIDByIndex(uint8_t index, uint8_t& id);
    bool isCtrlFunctionEnabled(uint8_t id);
    static bool isCtrlFunctionRequested(KeyValueFinder& options, uint8_t id);
    // "Multi Function Information" in the response data (every valid
    // function for id 255, else the functions the options name); a failure
    // row per named function that is missing. -1 when there is one.
    int getCtrlFunctionInfo(KeyValueFinder& options, uint8_t id, json::Array& failures);
    // Fills the caller's three 56-byte property records (current,
    // populated, modifiable) of one function.
    uint32_t getCtrlFunctionProperty(uint8_t id, uint8_t* current, uint8_t* populated, uint8_t* modifiable);
    // A function's properties go back whole, as the caller read and changed
    // them: from beginCtrlFunctionUpdate to endCtrlFunctionUpdate the
    // controller is held (ControllerHold), so that a record read and sent
    // back between the two carries every other program's commit. 0, or the
    // status of a hold that could not be taken (then nothing may be sent).
    uint32_t beginCtrlFunctionUpdate();
    uint32_t setCtrlFunctionProperty(uint8_t* properties);
    void endCtrlFunctionUpdate();
    // The drive and virtual-drive maps of the named (or all) functions into
    // the response data; mapRows counts the map rows shown.
    int getCtrlFunctionMapInfo(KeyValueFinder& options, json::Array& failures, int& mapRows);
    // Adds the virtual drives or drives the options name to a function's map
    // (or removes them with TOKEN_DELETE); summary names the accepted ones.
    int setCtrlFunctionMapInfo(uint8_t id, KeyValueFinder& options, std::string& summary);
    uint32_t getCtrlFunctionProfileInfo();
    uint32_t setCtrlFunctionProfileInfo(KeyValueFinder& options);
    static void formCtrlFunctionObject(json::Object& row, const uint8_t* entry, const uint8_t* mask);

    // ---- platform security (read on every call) ----
    // (in CtrlDataManagerPlatformSecurity.cpp)
    uint32_t getPlatformSecurityInfo(json::Object& target, bool withDetails);
    int getPSecSlotStaus(json::Array& rows, uint8_t slotGroup, uint8_t slot, std::string& description);
    static void getPSecBaseAlgoNames(uint32_t mask, std::string& names);
    static void getPSecHashAlgoNames(uint32_t mask, std::string& names);
    static void getPSecMeasAlgoNames(uint8_t mask, std::string& names);
    // Slot operations: 0, the failed command's status, or -1 with message.
    int exportPlatfrmSecCSR(uint8_t slotGroup, uint8_t slot, const std::string& subject, const std::string& file,
                            std::string& message);
    int importPlatfrmSecCSR(uint8_t slotGroup, uint8_t slot, const std::string& file, std::string& message);
    int invalidatePlatfrmSecSlot(uint8_t slotGroup, uint8_t slot, std::string& message);
    int getPlatformSecSlotCSR(uint8_t slotGroup, uint8_t slot, const std::string& file, std::string& message);
    // The driver's trace dump into a file; no command offers it (the
    // library refuses the request).
    int getRTTDump(const char* prefix);
    static const char* getRTTStatusMessage(uint32_t status);

    // ---- property transaction ----
    // (in CtrlDataManager.cpp)
    // The record goes back whole: from the first change (or from here) to
    // the commit the controller is held (ControllerHold), and the record
    // the setters change is one read under the hold, so that another
    // program's commit in between is not undone. Returns the status of
    // holding the controller (nothing read when it cannot be held), then of
    // loading the record.
    uint32_t beginCtrlPropUpdate();
    // Sends the whole current property record in one command when a setter
    // changed it since the last commit (0 without a change), and ends the
    // hold.
    uint32_t endCtrlPropUpdate();
    bool isCtrlPropertiesChanged() const { return m_ctrlPropertiesChanged != 0; }
    uint32_t getDeviceReportingOrder(bool& value, bool& populated, bool& modifiable);
    uint32_t setDeviceReportingOrder(uint8_t value);
    uint32_t getFirstDevicePersistentId(uint16_t& value, bool& populated, bool& modifiable);
    uint32_t setFirstDevicePersistentId(uint32_t value);
    uint32_t getRebuildOperatingMode(uint8_t& value, bool& populated, bool& modifiable);
    uint32_t setRebuildOperatingMode(uint8_t value);
    uint32_t getDisableSpinDnHSState(int& state);
    uint32_t isHostSecurityOnAdvHostPDEnabled(bool& enabled, bool& populated);
    // Generic property field access (value, populated, modifiable) and setter.
    uint32_t getCtrlPropField(Kv8Field field, uint64_t& value, bool& populated, bool& modifiable);
    uint32_t setCtrlPropField(Kv8Field field, uint64_t value);
    // Forced re-read of the controller information, then the safe-mode bit.
    uint32_t getUpdatedSafeModeStatus(bool& safeMode);
    // Uncached reads into the caller's buffers (336, 216, 336, 216 bytes /
    // three 136-byte records).
    uint32_t getCtrlInfo(uint8_t* staticInfo, uint8_t* dynamicInfo, uint8_t* staticMask, uint8_t* dynamicMask);
    uint32_t getCtrlProp(uint8_t* current, uint8_t* populated, uint8_t* modifiable);


    // ---- property accessors: (value, populated, modifiable) and setters ----
    // (in CtrlDataManagerAccessors.cpp)
#define VT_CTRL_PROP_ACCESSORS(getter, setter, GetT, SetT) \
    uint32_t getter(GetT* value, uint8_t* populated, uint8_t* modifiable); \
    uint32_t setter(const SetT* value);
    VT_CTRL_PROP_ACCESSORS(getAutoRebuildState, setAutoRebuildState, uint8_t, uint8_t)
    VT_CTRL_PROP_ACCESSORS(getEnergyPackWarningState, setEnergyPackWarningState, uint8_t, uint8_t)
    VT_CTRL_PROP_ACCESSORS(getExposeEnclDevices, setExposeEnclDevices, uint8_t, uint8_t)
    VT_CTRL_PROP_ACCESSORS(getMaintainPdFailHistory, setMaintainPdFailHistory, uint8_t, uint8_t)
    VT_CTRL_PROP_ACCESSORS(getMaintainJbodFailHistory, setMaintainJbodFailHistory, uint8_t, uint8_t)
    VT_CTRL_PROP_ACCESSORS(getAbortCCOnError, setAbortCCOnError, uint8_t, uint8_t)
    VT_CTRL_PROP_ACCESSORS(getCopyBackState, setCopyBackState, uint32_t, uint32_t)
    VT_CTRL_PROP_ACCESSORS(getSMARTCopyBackState, setSMARTCopyBackState, uint32_t, uint32_t)
    VT_CTRL_PROP_ACCESSORS(getSSDSMARTCopyBackState, setSSDSMARTCopyBackState, uint32_t, uint32_t)
    VT_CTRL_PROP_ACCESSORS(getPrCorrectUncfgdAreas, setPrCorrectUncfgdAreas, uint32_t, uint32_t)
    VT_CTRL_PROP_ACCESSORS(getAutoOnlineCtrlResetState, setAutoOnlineCtrlResetState, uint32_t, uint32_t)
    VT_CTRL_PROP_ACCESSORS(getAllOnlineCtrlResetState, setAllOnlineCtrlResetState, uint32_t, uint32_t)
    VT_CTRL_PROP_ACCESSORS(getBootWithPreservedCacheState, setBootWithPreservedCacheState, uint8_t, uint8_t)
    VT_CTRL_PROP_ACCESSORS(getDriveWCEforRebuild, setDriveWCEforRebuild, uint32_t, uint8_t)
    VT_CTRL_PROP_ACCESSORS(getUseGlobalSparesForEmergency, setUseGlobalSparesForEmergency, uint8_t, uint8_t)
    VT_CTRL_PROP_ACCESSORS(getUseUnconfGoodForEmergency, setUseUnconfGoodForEmergency, uint8_t, uint8_t)
    VT_CTRL_PROP_ACCESSORS(getUseEmergencySparesForSMARTer, setUseEmergencySparesForSMARTer, uint8_t, uint8_t)
    VT_CTRL_PROP_ACCESSORS(getFailRAIDPdOnSmartError, setFailRAIDPdOnSmartError, uint8_t, uint8_t)
    VT_CTRL_PROP_ACCESSORS(getFailJBODPdOnSmartError, setFailJBODPdOnSmartError, uint8_t, uint8_t)
    VT_CTRL_PROP_ACCESSORS(getAdvHostPdSesMgmt, setAdvHostPdSesMgmt, uint8_t, uint8_t)
    VT_CTRL_PROP_ACCESSORS(getSesMultiPathConfig, setSesMultiPathConfig, uint8_t, uint8_t)
    VT_CTRL_PROP_ACCESSORS(getBaseEnclLevel, setBaseEnclLevel, uint8_t, uint8_t)
    VT_CTRL_PROP_ACCESSORS(getSmartPollOnRAIDDrive, setSmartPollOnRAIDDrive, uint8_t, uint8_t)
    VT_CTRL_PROP_ACCESSORS(getSmartPollOnJBODDrive, setSmartPollOnJBODDrive, uint8_t, uint8_t)
    VT_CTRL_PROP_ACCESSORS(getPdTempPoll, setPdTempPoll, uint32_t, uint8_t)
    VT_CTRL_PROP_ACCESSORS(getOrvantinOnAdvHostPD, setOrvantinOnAdvHostPD, uint32_t, uint8_t)
    VT_CTRL_PROP_ACCESSORS(getHostSecurityOnAdvHostPD, setHostSecurityOnAdvHostPD, uint32_t, uint8_t)
    VT_CTRL_PROP_ACCESSORS(getDataLossWarningState, setDataLossWarningState, uint8_t, uint8_t)
    VT_CTRL_PROP_ACCESSORS(getOrvantinOnUnconfiguredPD, setOrvantinOnUnconfiguredPD, uint32_t, uint8_t)
    VT_CTRL_PROP_ACCESSORS(getPdTempPollOnRAIDDrive, setPdTempPollOnRAIDDrive, uint32_t, uint8_t)
    VT_CTRL_PROP_ACCESSORS(getPdTempPollOnJBODDrive, setPdTempPollOnJBODDrive, uint32_t, uint8_t)
    VT_CTRL_PROP_ACCESSORS(getSmartPollIntervalExternal, setSmartPollIntervalExternal, uint16_t, uint16_t)
    VT_CTRL_PROP_ACCESSORS(getSmartPollIntervalInternal, setSmartPollIntervalInternal, uint16_t, uint16_t)
    VT_CTRL_PROP_ACCESSORS(getRebuildRate, setRebuildRate, uint8_t, uint8_t)
    VT_CTRL_PROP_ACCESSORS(getPatrolReadRate, setPatrolReadRate, uint8_t, uint8_t)
    VT_CTRL_PROP_ACCESSORS(getBGIRate, setBGIRate, uint8_t, uint8_t)
    VT_CTRL_PROP_ACCESSORS(getCCRate, setCCRate, uint8_t, uint8_t)
    VT_CTRL_PROP_ACCESSORS(getOCERate, setOCERate, uint8_t, uint8_t)
    VT_CTRL_PROP_ACCESSORS(getCoercionMode, setCoercionMode, uint8_t, uint8_t)
    VT_CTRL_PROP_ACCESSORS(getECCBucketLeakRate, setECCBucketLeakRate, uint16_t, uint16_t)
    VT_CTRL_PROP_ACCESSORS(getECCBucketSize, setECCBucketSize, uint8_t, uint8_t)
    VT_CTRL_PROP_ACCESSORS(getSpinupDriveCount, setSpinupDriveCount, uint8_t, uint8_t)
    VT_CTRL_PROP_ACCESSORS(getSpinupDelay, setSpinupDelay, uint8_t, uint8_t)
    VT_CTRL_PROP_ACCESSORS(getPDDgdDetectionType, setPDDgdDetectionType, uint8_t, uint8_t)
    VT_CTRL_PROP_ACCESSORS(getPDDgdCorrectiveAction, setPDDgdCorrectiveAction, uint8_t, uint8_t)
    VT_CTRL_PROP_ACCESSORS(getPDDgdErrorThreshold, setPDDgdErrorThreshold, uint8_t, uint8_t)
    VT_CTRL_PROP_ACCESSORS(getBootMode, setBootMode, uint8_t, uint8_t)
    VT_CTRL_PROP_ACCESSORS(getCacheOffloadEncryptionType, setCacheOffloadEncryptionType, uint8_t, uint8_t)
    VT_CTRL_PROP_ACCESSORS(getPcieRefClkOverride, setPcieRefClkOverride, uint8_t, uint8_t)
    VT_CTRL_PROP_ACCESSORS(getpciePERSTOverride, setPciePERSTOverride, uint8_t, uint8_t)
#undef VT_CTRL_PROP_ACCESSORS
    // The patrol-read SSD flag's getter belongs to the patrol-read group.
    uint32_t setSSDPatrolReadState(const uint8_t* value);
    // Each modifiable copyback bit takes (value != 0); the flags tell which
    // bits were written (replace drive, HDD SMART, SSD SMART).
    uint32_t setAllCopyback(const uint32_t* value, uint8_t* replaceSet, uint8_t* hddSet, uint8_t* ssdSet);
    // Appends the name (printable characters only) when it is populated.
    uint32_t getName(std::string* name, uint8_t* populated, uint8_t* modifiable);
    uint32_t setName(const char* name);

    // ---- power save and controller clock ----
    // (in CtrlDataManagerPowerSave.cpp, CtrlDataManagerVpd.cpp)
    // A power-save request of the set command; -1 (0 for the type) means
    // not given. type: 1 unconfigured good drives, 2 hot spares, 3 both.
    struct PowerSaveRequest {
        int32_t ds_on = -1;
        int32_t type = 0;
        int32_t spinDownTime = -1;
        int32_t spinUpEncDrvCnt = -1;
        int32_t spinUpEncDelay = -1;
    };
    uint32_t getEnableSpinDnUnconfState(int* state);
    uint32_t getSpinDownTime(uint16_t* value);
    uint32_t getSpinUpEnclDrvCnt(uint8_t* value);
    uint32_t getSpinUpEnclDelay(uint8_t* value);
    uint32_t setEnableSpinDownUnconfState(int value);
    uint32_t setSpinDownHSState(int value);
    uint32_t setSpinDownTime(uint16_t value);
    uint32_t setSpinUpEnclDrvCnt(uint8_t value);
    uint32_t setSpinUpEnclDelay(uint8_t value);
    // The power-save view: one row per setting into the value or failure
    // rows; fails only when the records cannot be read.
    int processShowPSCmd(json::Array& values, json::Array& failures);
    // Checks and writes each requested setting into the cached property
    // record (committed by endCtrlPropUpdate); one row per setting.
    int processSetPSCmd(const PowerSaveRequest& request, json::Array& successes, json::Array& failures);
    // Sets the controller clock at once from a broken-down local time.
    int setIOCTimestamp(const struct tm* localTime);
    uint32_t getSSDPatrolReadState(uint8_t* value, uint8_t* populated, uint8_t* modifiable);
    // The vital product data of manufacturing page 1 as name/value members;
    // -1 with the message when it is not programmed or the controller has no
    // such page, else the read status.
    int getVpdInfo(json::Object& out, std::string& message);

    // ---- capability flags: out-parameter written only when populated ----
    // (in CtrlDataManagerAccessors.cpp)
#define VT_CTRL_CAP_FLAG(name) uint32_t name(uint8_t* supported);
    VT_CTRL_CAP_FLAG(isEnclosureAffinitySupported)
    VT_CTRL_CAP_FLAG(isSelfDiagCheckSupported)
    VT_CTRL_CAP_FLAG(isLDSSDWriteCacheChangeSupported)
    VT_CTRL_CAP_FLAG(isSuspendResumeBGOpsSupported)
    VT_CTRL_CAP_FLAG(isCCScheduleSupported)
    VT_CTRL_CAP_FLAG(isArrayResizeSupported)
    VT_CTRL_CAP_FLAG(isLimitedDedicatedHSPSupported)
    VT_CTRL_CAP_FLAG(isNVCacheEraseSupported)
    VT_CTRL_CAP_FLAG(isNVCacheRekeySupported)
    VT_CTRL_CAP_FLAG(isAutoCfgExecuteOnceSupported)
    VT_CTRL_CAP_FLAG(isDriveSIDOwnershipSupported)
    VT_CTRL_CAP_FLAG(isBBMSupported)
    VT_CTRL_CAP_FLAG(isForceOnlineSupported)
    VT_CTRL_CAP_FLAG(isMakeOfflineSupported)
    VT_CTRL_CAP_FLAG(isMakeFailedSupported)
    VT_CTRL_CAP_FLAG(isSpinDownUnconfiguredSupported)
    VT_CTRL_CAP_FLAG(isSpinDownHSSupported)
    VT_CTRL_CAP_FLAG(isManualPDPowerStateSupported)
    VT_CTRL_CAP_FLAG(isMarkMissingSupported)
    VT_CTRL_CAP_FLAG(isReplaceMissingSupported)
    VT_CTRL_CAP_FLAG(isPrepareForRemovalSupported)
    VT_CTRL_CAP_FLAG(isNVMeReconfigureSupported)
#undef VT_CTRL_CAP_FLAG
    // True also when the controller information cannot be read: the caller
    // then reads the governed property and reports that read's status.
    bool isDegradedMediaSupported();
    bool isSesMultipathConfigSupported();
    uint32_t getMaxAllowedPD(uint16_t* value);
    uint32_t getMaxHostPDs(uint16_t* value);
    uint32_t getMaxAdvHostPDs(uint16_t* value);

    // ---- capability questions: output written only when populated ----
    // (in CtrlDataManagerAccessors.cpp)
#define VT_CTRL_SUPPORT(name) uint32_t name(bool& supported);
    VT_CTRL_SUPPORT(isNonPrintableKeyIdSupported)
    VT_CTRL_SUPPORT(isNonPrintableLockKeySupported)
    VT_CTRL_SUPPORT(isNonPrintableSecretKeySupported)
    VT_CTRL_SUPPORT(isEnergyPackPresent)
    VT_CTRL_SUPPORT(isExpanderPresent)
    VT_CTRL_SUPPORT(isForeignImportSupported)
    VT_CTRL_SUPPORT(isForeignClearSupported)
    VT_CTRL_SUPPORT(isPersistentIdReuseSupported)
    VT_CTRL_SUPPORT(isDriveReprovisionWithPSIDSupported)
    VT_CTRL_SUPPORT(isLKMSupported)
    VT_CTRL_SUPPORT(isEKMSupported)
    VT_CTRL_SUPPORT(isLKMToEKMSupported)
    VT_CTRL_SUPPORT(isEKMToLKMSupported)
    VT_CTRL_SUPPORT(isShieldStateSupported)
    VT_CTRL_SUPPORT(isEmergencySparesSupported)
    VT_CTRL_SUPPORT(isSPDMSupported)
    VT_CTRL_SUPPORT(isPatrolReadSupported)
    VT_CTRL_SUPPORT(isFactoryDefaultsSetSupported)
    VT_CTRL_SUPPORT(isPersonalityGetSupported)
    VT_CTRL_SUPPORT(isNVCacheInfoGetSupported)
    VT_CTRL_SUPPORT(isSnapdumpSupported)
    VT_CTRL_SUPPORT(isEnergyPackSupported)
    VT_CTRL_SUPPORT(isSASConfigSupported)
    VT_CTRL_SUPPORT(isSASLinkSpeedSetSupported)
    VT_CTRL_SUPPORT(isPCIeConfigSupported)
    VT_CTRL_SUPPORT(isPCIeLinkSpeedSetSupported)
    VT_CTRL_SUPPORT(isSASLinkSpeedMixSupported)
    VT_CTRL_SUPPORT(isPCIeLinkSpeedMixSupported)
    VT_CTRL_SUPPORT(isNVMeRecoverySupported)
    VT_CTRL_SUPPORT(isDPMSupported)
    VT_CTRL_SUPPORT(isDebugStateInfoSupported)
    VT_CTRL_SUPPORT(isKekHmacInfoSupported)
    VT_CTRL_SUPPORT(isFunctionProfileMgmtSupported)
    VT_CTRL_SUPPORT(isLdReadPolicyChangeSupported)
    VT_CTRL_SUPPORT(isLdWritePolicyChangeSupported)
    VT_CTRL_SUPPORT(isLdDiscCachePolicyChangeSupported)
    VT_CTRL_SUPPORT(isOCESupported)
    VT_CTRL_SUPPORT(isVDEraseSupported)
    VT_CTRL_SUPPORT(isT10PowerStateSupported)
    VT_CTRL_SUPPORT(isDriveTemperatureSupported)
    VT_CTRL_SUPPORT(isWCESupported)
    VT_CTRL_SUPPORT(isDriveEraseSupported)
    VT_CTRL_SUPPORT(isSSDWearGaugeSupported)
    VT_CTRL_SUPPORT(allowSSDHDDMixInLD)
#undef VT_CTRL_SUPPORT
    uint32_t doesCtrlSupportUnmap(bool& unmap, bool& wsUnmap);
    uint32_t getMaxKeyIdLength(uint16_t& value);
    uint32_t getMaxLockKeyLength(uint16_t& value);     // security key
    uint32_t getMaxSecretKeyLength(uint16_t& value);   // pass phrase
    uint32_t getMaxDataTransferSize(uint32_t& value);
    uint32_t getMaxParallelFwDwlndDrives(uint8_t& value);
    uint32_t getMaxReplicateIOPDs(uint8_t& value);
    uint32_t getMaxReplicateIODataLength(uint16_t& value);
    uint32_t getSupportedSizeBaseUnits(uint8_t& baseUnits);
    uint32_t getCtrlSASAddress(uint64_t& sasAddress);
    uint32_t isPreservedCachePresent(bool& present);
    bool isParallelPdFwDownloadSupported();
    bool isParallelScsiIoDcmdSupported();
    bool isMultiFunctionSupported();
    bool isFIPSComplianceDescriptorSupported();
    bool isCtrlSupportsHDD();
    uint32_t isOCESupportedWithDriveAddition(bool& supported);
    uint32_t isOCESupportedWithVDExpansion(bool& supported);
    // Looks the receptacle up by index; found is only ever set to true.
    uint32_t getReceptacleInfo(uint8_t index, bool& found, std::string& name, uint8_t& location,
                               uint8_t& connectorType, uint8_t& connectorId);

    // ---- virtual-drive geometry limits and feature flags ----
    // (in CtrlDataManagerLimits.cpp, NewVdOnUnconfiguredDrives.cpp)
    uint32_t getMaxAllowedVd(uint16_t* value);
    uint32_t getMaxPersistentId(uint16_t* value);
    uint32_t getMaxLdPerArray(uint8_t* value);
    static int isSpannedRaidLevel(uint8_t raidLevel);
    uint32_t getMinimumDrives(uint8_t* value, uint8_t raidLevel);
    uint32_t getMinPdPerSpan(uint8_t* value, uint8_t raidLevel);
    uint32_t isRaid1ESupported(uint8_t* value);
    uint32_t getMaxPdPerSpan(uint8_t* value, uint8_t raidLevel);
    uint32_t getMaxSpanCount(uint8_t* value, uint8_t raidLevel);
    uint32_t getMinSpanCount(uint8_t* value, uint8_t raidLevel);
    uint32_t isUnmapVDSupported(uint8_t* value);
    uint32_t isWSUnmapVDSupported(uint8_t* value);
    uint32_t isCbsupported(uint8_t* value);

    // ---- default policies of new virtual drives, per drive type ----
    // (in CtrlDataManagerVdDefaults.cpp, CtrlDataManagerLimits.cpp)
    // Drive type 0 rotating, 1 SAS/SATA solid state, 2 NVMe. The copying
    // getters write the output only when the default is populated (-1 when
    // it is not); another drive type writes nothing and answers 0. The two
    // policy getters always deliver a policy after a successful load.
    uint32_t getDefaultStripSize(uint8_t driveType, uint8_t* value);
    uint32_t getDefaultPDCache(uint8_t driveType, uint8_t* value);
    uint32_t getDefaultWriteCachePol(uint8_t driveType, uint8_t* value);
    uint32_t getDefaultReadCachePol(uint8_t driveType, uint8_t* value);
    uint32_t getDefaultCacheBypassSize(uint8_t driveType, uint8_t* value);
    uint32_t getDefaultCacheBypassMode(uint8_t driveType, uint8_t* value);
    // Whether the controller creates virtual drives of a RAID level code
    // (0, 1, 5, 6, 32, 33, 34, 36).
    uint32_t isSupportedRAIDLevel(uint8_t raidLevel, uint8_t* found);
    uint32_t isSecurityEnabled(uint8_t* value);
    bool isVdEmulatedDriveInfoSupported();

    // ---- capabilities section and time helpers ----
    // (in CtrlDataManagerLimits.cpp, CtrlDataManagerBasics.cpp, EventRendering.cpp, ModelCtrlLink.cpp)
    uint32_t getShowCapabilities(json::Object& out);
    static struct tm* getLocalTime(const time_t* t);
    static int isLeapYear(int year);
    struct DateRecord {
        uint16_t year;
        uint8_t month, day, hour, minute, second;
    };
    static void secondsSince2000ToDate(uint32_t seconds, DateRecord* out);
    static int64_t getDstOffset();
    static int64_t getDstOffset32();


    // ---- configuration pages and controller clock ----
    // (in CtrlDataManager.cpp)
    uint32_t getManufacturingPageLength(uint8_t pageNumber, uint8_t pageType, uint16_t* pageLength,
                                        uint32_t pageAddress);
    // On 0 *page is a new buffer of pageLength x 4 bytes (16-bit length).
    uint32_t readMfgPageData(uint8_t pageNumber, uint8_t action, uint8_t pageType, uint16_t pageLength,
                             uint8_t** page, uint32_t pageAddress);
    // Writes the caller's page (header rebuilt from number, length, type).
    uint32_t writeMfgConfigPageData(uint8_t pageNumber, uint8_t action, uint8_t pageType, uint16_t pageLength,
                                    const uint8_t* page);
    // The controller clock in milliseconds; written only on success.
    uint32_t getIOCTimestamp(uint64_t* timestamp);

    // ---- component versions (read again on every call) ----
    // (in CtrlDataManager.cpp)
    uint32_t getComponentVersionInfo();
    fw::Answer flashComponentList() const { return m_flashComponentList; }
    const VT8_DRIVER_VERSION_T* driverVersion() const { return reinterpret_cast<const VT8_DRIVER_VERSION_T*>(m_driverVersion); }
    const VT8_LIB_VERSION_T* libraryVersion() const { return reinterpret_cast<const VT8_LIB_VERSION_T*>(m_libVersion); }

    // ---- basics sections ----
    // (in CtrlDataManagerBasics.cpp)
    int getBasics(json::Object& out);
    int readBasicCtrlInfo(json::Object& out);

    // ---- controller lock keys (key material is wiped after each request) ----
    // (in CtrlDataManagerKeys.cpp)
    uint32_t getlockKeyBinding(uint8_t* binding);
    int unlockController(const std::string& securityKey);
    int rekeyLock(const std::string& existingKey, const std::string& passphrase, const std::string& newKey,
                  const std::string& keyId, bool useEkm);
    int createLockKey(const std::string& securityKey, const std::string& passphrase, const std::string& keyId,
                      bool useEkm);
    int destroyLockKey();
    // keyId is left as it was when the reply carries no key id.
    int getKeyId(std::string& keyId);
    // Texts longer than a key field holds (KV8_KEY_TEXT_MAX) are refused with
    // -1 before anything is sent.
    // *unlocked: the drives the firmware unlocked, a bitmap as it arrived
    // (read within its buffer, fw::BitmapView::within).
    int unlockForeignDrives(const std::string& passphrase, const std::string& keyId, ArrayList<unsigned int>* drives,
                            fw::HeldAnswer* unlocked);

    // ---- key management, KEK/HMAC and debug details (read on every call) ----
    // (in CtrlDataManagerKeyInfo.cpp)
    // Rows added to out; each returns 0 or the status of the read that
    // failed. The EKM rows stay (Capability, and Configured after a failed
    // host-information read) when a later read fails.
    uint32_t getSecureEKMSDetails(json::Object& out);
    uint32_t getKekHmacDetails(json::Object& out);
    uint32_t getDebugPortStateDetails(json::Object& out);
    // Asks the firmware to rekey the KEK and the HMAC salt; nothing is sent
    // when the controller information cannot be read.
    uint32_t setHmacRekey();
    // The text of the debug authorization methods (bits 0 to 5).
    static std::string debugAuthMethodText(uint16_t methods);

    // ---- component images ----
    // (in CtrlDataManagerKeys.cpp, CtrlDataManagerFirmware.cpp)
    // The image status word is the controller's answer to the download; on
    // a failure after the controller took some of the image's components
    // (they wait for activation) it is its answer to the last of them, and
    // stays untouched when it took none. Then `taken` (when given) lists
    // the signatures of the components it took, in the order sent, and
    // `failedSignature` the one whose request failed (0 when unknown), and
    // `fmcLeftOut` whether the FMC was left out as the running one's.
    int downloadComponentImage(uint8_t action, const uint8_t* image, uint32_t imageSize, uint8_t flag,
                               uint64_t* imageStatus, std::vector<uint32_t>* taken = nullptr,
                               uint32_t* failedSignature = nullptr, bool* fmcLeftOut = nullptr);
    int activateComponentImage(uint8_t action, uint64_t* imageStatus);
    int isDownloadInProgress(uint8_t* inProgress);
    int isActivationRequired(uint8_t* required);
    // Six rows {"Prop", "Description"} of the activation status, appended on
    // success.
    int getActivationStatus(json::Array& rows);
    int deleteOfflineActivation();
    // Uploads one flash component (type 1-8, location: the two low bits) and
    // writes it to the open file, which the caller then commits; -1 when the
    // image read back is not as long as its header says or the file write
    // fails.
    int getComponentImage(uint8_t type, uint8_t location, WholeFile& file);
    // The library's description of a firmware image in memory (no controller
    // is addressed): its component list and its package details, as they
    // arrived; left alone on failure.
    uint32_t readComponentPackage(const uint8_t* image, uint32_t length, fw::HeldAnswer* components,
                                  fw::HeldAnswer* versions);
    // Reads the flash component versions again; on success list is the new
    // version list as it arrived (held by this manager until the next read).
    uint32_t getControllerFlashInfo(fw::Answer* list);

    // ---- restart and NVCache ----
    // (in CtrlDataManagerFirmware.cpp)
    uint32_t issueCtrlRestart();
    // Three rows {"Property", "Value"} of the NVCache after the erase.
    int startFlashErase(json::Array& rows);
    int setFlashRekey();

    // ---- auto-configuration ----
    // (in CtrlDataManagerAutoConfig.cpp)
    // Adds "Auto-config Information" to the shared response data.
    int getAutoConfigInfo();
    // Whether the firmware lets the user set the option; false too when its
    // records could not be read, with that status in *readStatus (when
    // given; 0 otherwise).
    bool isUsrAutoCfgSupp(const uint32_t* option, bool isPrimary, bool isImmediate, bool& notModifiable,
                          uint32_t* readStatus = nullptr);
    // setting: a 24-byte auto-configuration record carrying the new option;
    // *driveMap (immediate only) and *resultMap (the drives configured, as
    // they arrived) have mapBytes bytes, driveMapBytes(maximum persistent
    // id) when 0. The record is read and sent with the controller held (a
    // hold that cannot be taken fails it, with nothing read or sent).
    int setAutoConfigInfo(bool isDefaults, bool isImmediate, bool isSecondary, const uint8_t* setting,
                          uint8_t** driveMap, fw::HeldAnswer* resultMap, uint32_t mapBytes = 0);
    // "UGood", "SecureR0", the JBOD term ... of an option value.
    static std::string autoConfigOptionText(uint32_t option);

    // ---- drive power states and the auto-configuration drive list ----
    // (in CtrlDataManagerPowerStates.cpp)
    // Bytes of a drive bitmap for ids 0 to maxPersistentId: the 4-byte header
    // and enough words to hold the bit of the largest id.
    static uint32_t driveMapBytes(uint16_t maxPersistentId);
    // *bitmap: the firmware's bitmap (the caller frees it with delete[]),
    // null on failure.
    // The query lists as they arrived (every word a count claims arrived).
    int getManualPowerStatePdList(uint32_t powerStateType, fw::HeldAnswer* bitmap);
    int getAutoConfigDriveList(uint32_t option, fw::HeldAnswer* bitmap);
    // driveMap: the caller's bitmap of mapBytes bytes (driveMapBytes(maximum
    // persistent id) when 0); *resultMap: a new zeroed map of that size
    // (delete[]), also when the command fails.
    int setPdPowerState(uint32_t powerStateType, uint8_t** driveMap, fw::HeldAnswer* resultMap, uint32_t mapBytes = 0);

    // ---- drive performance monitoring (read from the firmware on every call) ----
    // (in CtrlDataManagerDpm.cpp)
    int stopDPM();
    int deleteDPM();
    // "DPM State" and the "Ongoing/Completed/Pending/Failed Drives" lists.
    int getDPMStaus(json::Object& out);
    // The property rows.
    int getDPMProperties(json::Object& out);
    // Changes the valid and modifiable values and sends the whole record,
    // read and sent with the controller held (a hold that cannot be taken
    // fails it, with nothing read or sent).
    int setDPMProperties(uint16_t duration, uint8_t durationValid, uint16_t raFactor, uint8_t raFactorValid);
    int getShowDpmHISTData(uint16_t persistentId, json::Array& rows);
    int getShowDpmLCTData(uint16_t persistentId, json::Array& rows);
    int getShowDpmRAData(const char* eidSlt, uint16_t persistentId, json::Object& out);
    int getShowDpmEXTData(const char* eidSlt, uint16_t persistentId, json::Object& out);

    // ---- SAS PHYs and PCIe lanes (the two lists are read once per run) ----
    // (in CtrlDataManagerPhys.cpp)
    // The PHYs a command addresses: all of them when it carries no PHY
    // option or its first one names all PHYs, else each PHY option in order.
    struct PhySelection {
        bool all = true;
        std::vector<uint16_t> phys;
    };
    static PhySelection selectPhys(const KeyValueFinder& options);
    uint32_t getSASPhyInformation();
    uint32_t getPCIeLaneInformation();
    // The cached lists (null until loaded): library arrays of
    // KV8_SAS_PHY_CONNECTION / KV8_PCIE_LANE_CONNECTION entries.
    const fw::HeldAnswer& sasPhyConnections() const { return m_sasPhyConnections; }
    const fw::HeldAnswer& pcieLaneConnections() const { return m_pcieLaneConnections; }
    // One row per addressed PHY or lane into rows, a failure row for each
    // addressed number the list does not hold; the status of a failed load
    // (no rows), else 0.
    int readSASPhyInfo(const KeyValueFinder& options, json::Array& rows, json::Array& failures);
    int readPCIeLaneInfo(const KeyValueFinder& options, json::Array& rows, json::Array& failures);
    // linkNum 255: no "LinkNum" member, or "-" when linkColumn is set (the
    // table's other rows show links).
    void formSASPhyObject(const uint8_t* entry, json::Object& row, uint8_t linkNum, bool linkColumn = false);
    void formPCIeLaneObject(const uint8_t* entry, json::Object& row);
    // The first entry of that PHY (lane, link); false when the list cannot
    // be loaded or holds none.
    bool isSASPhyValid(uint16_t phy, const uint8_t** entry);
    bool isPCIeLaneValid(uint16_t phy, const uint8_t** entry);
    bool isPCIeLinkNumValid(uint16_t link, const uint8_t** entry);
    // The link of a lane, or -1.
    int getPCIeLinkNumForPhy(uint16_t phy);
    // The lanes of a link in list order / the distinct links in order of
    // first appearance, appended; the load status.
    uint32_t getValidPhys(uint8_t link, std::vector<uint16_t>& phys);
    uint32_t createPCIeLinknumberList(std::vector<uint8_t>& links);
    // Speed words ("12.0", "22.5", "16.0" ...) to codes (255: none), codes
    // to texts ("12.0Gb/s", "16.0GT/s", "Unknown", "-").
    static uint8_t getSASPhyLinkspeedVal(const std::string& text);
    static uint8_t getPCIePhyLanespeedVal(const std::string& text);
    static std::string getSASPhyLinkspeedStr(uint8_t code);
    static std::string getPCIePhyLanespeedStr(uint8_t code);
    // Error counters of SAS PHY Page 1 per PHY and PCIe Link Page 0 per link
    // (or per addressed lane), read afresh on every call.
    int readSASPhyerrorcounters(const KeyValueFinder& options, json::Array& rows, json::Array& failures);
    int readPCIePhyerrorcounters(const KeyValueFinder& options, json::Array& rows, json::Array& failures);
    static void formSASPhyerrcounterObject(uint8_t phy, const uint8_t* page, json::Object& row);
    static void formPCIePhyerrcounterObject(uint8_t link, const uint8_t* page, json::Object& row);
    // One link's speed code (DCMD 0x09020000); the facade's status.
    uint32_t setPCIeLinkSpeed(uint8_t link, uint8_t code);

    // ---- PHY settings ----
    // (in CtrlDataManagerPhySettings.cpp)
    // Each fills result rows and failure rows of the addressed PHYs and
    // returns 0, -1 or the status of the step that failed.
    int setSASPhyState(const KeyValueFinder& options, json::Array* rows, json::Array* failureRows);
    int setPCIePhyState(const KeyValueFinder& options, json::Array* rows, json::Array* failureRows);
    int setSASPhyLinkSpeed(const KeyValueFinder& options, json::Array* rows, json::Array* failureRows);
    int setPCIePhyLaneSpeed(const KeyValueFinder& options, json::Array* rows, json::Array* failureRows);
    // One PHY's minimum and maximum link rate codes (DCMD 0x08020000).
    uint32_t setSASPhyLinkSpeed(uint8_t phy, uint8_t minCode, uint8_t maxCode);
    // The links all of whose lanes are requested, and the requested PHYs
    // outside them (doesPhyFormLinkGroup); the PHYs of those links in lane
    // order, and the requested PHYs outside them (doesPhyFormPortNumGroup).
    // Both return the status of the lane list's read when it fails: nothing
    // can then be told about the links.
    int doesPhyFormLinkGroup(const std::vector<uint16_t>& requested, std::vector<uint8_t>& masterLinkList,
                             std::vector<uint16_t>& notAddedPhys);
    int doesPhyFormPortNumGroup(const std::vector<uint16_t>& requested, std::vector<uint16_t>& masterPhyList,
                                std::vector<uint16_t>& partialPhyList);
    // The display text and code of a speed word: "%sGb/s" (SAS) or "%sGT/s"
    // (PCIe) of the word as typed, and the code of its key (255: invalid).
    static void speedWord(const std::string& word, bool sas, std::string& display, uint8_t& code);

    // ---- properties against their defaults ----
    // (in CtrlDataManager.cpp, CtrlDataManagerFirmware.cpp)
    int getDefaultCtrlProps(json::Object& responseData);
    // Asks the firmware to restore its factory defaults; the cached records
    // keep the values read before.
    uint32_t setFactoryDefaults();

    // ---- NV cache ----
    // (in CtrlDataManagerFirmware.cpp)
    // Reads the NV cache information (never cached) and adds
    // "NVCache Flash Capacity(MiB)", "Bad Block Capacity(MiB)" and
    // "Allowable bad blocks consumed(%)" to out; nothing on failure.
    uint32_t getBadBlockCount(json::Object& out);

    // ---- patrol-read and consistency-check schedules ----
    // (in CtrlDataManagerBasics.cpp, CtrlDataManagerSchedules.cpp)
    // Getters load their schedule once and write their outputs only when the
    // current, populated and modifiable records are all present; setters
    // change the cached current record and mark it changed; one commit per
    // command sends it with the excluded-VD map. The schedule goes back
    // whole: from its first change (or beginScheduleUpdate) to the commit
    // the controller is held (ControllerHold), and the record and map the
    // setters change are read under the hold (again, when they were read
    // before it).
    int getPrProperties();
    int getShowNextSchdTask(json::Object& out);
    // text: the caller's zeroed buffer of textSize bytes.
    int getPatrolReadSchedStartTime(char* text, size_t textSize, uint8_t* populated, uint8_t* modifiable,
                                    uint8_t* msAfterBoot);
    const uint8_t* prProperties() const { return m_prProperties; }
    // Loads the consistency-check schedule records once (they share the
    // drive maps with the patrol-read records).
    uint32_t getCcScProperties();
    fw::Answer excludedLdMap() const { return m_excludedLdMap.answer(); }

    uint32_t isEnhancedSchedulingSupported(uint8_t* supported);
    // A frequency field: value and unit with their populated and modifiable flags.
    struct ScheduleFrequency {
        uint32_t value = 0;
        uint8_t unit = 0;
        uint8_t valuePopulated = 0, valueModifiable = 0, unitPopulated = 0, unitModifiable = 0;
    };
    uint32_t getPrMode(uint8_t* mode, uint8_t* populated, uint8_t* modifiable);
    uint32_t getPrMaxPD(uint16_t* count, uint8_t* populated, uint8_t* modifiable);
    uint32_t getSSDPrStatus(uint8_t* options, uint8_t* populated, uint8_t* modifiable);
    // defaultValue: the default record's execution frequency, when present.
    uint32_t getPrExecDelay(ScheduleFrequency& out, uint16_t* defaultValue);
    uint32_t getPRClearFreq(ScheduleFrequency& out);
    uint32_t getPRMaxFreq(ScheduleFrequency& out);
    uint32_t getPRSupportedUnits(uint8_t* units, uint8_t* populated);
    uint32_t getCCSupportedUnits(uint8_t* units, uint8_t* populated);
    uint32_t getCcSchedMode(uint8_t* mode, uint8_t* populated, uint8_t* modifiable);
    uint32_t getCCMaxVD(uint16_t* value, uint8_t* populated, uint8_t* modifiable);
    uint32_t getCcSchedExecDelay(ScheduleFrequency& out, uint32_t* defaultValue);
    uint32_t getCcClearFrequency(ScheduleFrequency& out);
    uint32_t getCcMaxFrequency(ScheduleFrequency& out);
    // As getPatrolReadSchedStartTime, for the consistency check.
    int getCcSchedStartTime(char* text, size_t textSize, uint8_t* populated, uint8_t* modifiable,
                            uint8_t* afterBoot);
    // Id lists of the shared maps (ascending; appended to ids).
    uint32_t getPRSchedExcludedLdList(ArrayList<unsigned short>& ids);
    uint32_t getPRCurrentPDList(ArrayList<unsigned short>& ids);
    uint32_t getPRLastPDList(ArrayList<unsigned short>& ids);
    uint32_t getCcSchedExcludedLdList(ArrayList<unsigned short>& ids);
    uint32_t getCCCurrentPDList(ArrayList<unsigned short>& ids);
    uint32_t getCCLastPDList(ArrayList<unsigned short>& ids);

    int setPRFactoryDefaults();
    int setCcScFactoryDefaults();
    // Holds the controller for a change of one schedule (patrol read or
    // consistency check) before it is read; the setters take the hold
    // themselves when nothing took it before. 0, or the status of a hold
    // that could not be taken (then every setter of the schedule fails the
    // same way, with nothing read or sent).
    uint32_t beginScheduleUpdate(bool patrolRead);
    // Each sends its schedule when a setter changed it, and ends the hold.
    int setPrProperties();
    int setCcScProperties();
    // Whether a setter changed the cached schedule, so that its commit
    // sends it (a commit of an unchanged schedule sends nothing).
    bool isPrPropertiesChanged() const { return m_prPropertiesChanged != 0; }
    bool isCcPropertiesChanged() const { return m_ccPropertiesChanged != 0; }
    int setPrMode(uint8_t mode);
    // ids excluded in addition to those already excluded; none: all cleared.
    // An id the map has no bit for is refused (-1, *refusedId) and nothing
    // is written.
    int setPRSchedExcludedLdList(ArrayList<unsigned short>& ids, int* refusedId = nullptr);
    // -1 with the message (error type "CLI") for a unit the firmware does not
    // accept or a value above 65535.
    int setPrExecDelay(uint64_t value, uint8_t unit, std::string& message);
    int setCcScExecDelay(uint64_t value, uint8_t unit, std::string& message);
    int setPrStartTime(const struct tm* localTime);
    int setCcScStartTime(const struct tm* localTime);
    int setMaxConcurrentPD(uint16_t count);
    int setSSDPrStatus(uint8_t options);
    // mode 0xFF leaves the mode; ids as setPRSchedExcludedLdList, null: none.
    int setCcSchedMode(uint8_t mode, ArrayList<unsigned short>* ids, int* refusedId = nullptr);
    uint32_t setCCMaxVD(int value);

    // Status records, read once per command line (the patrol-read controls
    // drop the patrol-read one).
    uint32_t getPrStatus(uint8_t* record24);
    uint32_t getPrState(uint8_t* state);
    uint32_t getPrNumIteration(uint32_t* count);
    // Written only while the patrol read is active.
    uint32_t getPrNumPdComplete(uint16_t* count);
    uint32_t getCcScStatus();
    uint32_t getCCScheduledState(uint8_t* state);
    uint32_t getCCScheduledNumIteration(uint32_t* count);
    uint32_t getCCScheduledNumLdDone(uint16_t* count);
    uint32_t startPr();
    uint32_t stopPr();
    uint32_t Pause();
    uint32_t Resume();

    // ---- persistent event log ----
    // (in CtrlDataManagerEvents.cpp, EventRendering.cpp)
    // The six sequence numbers as String members of out.
    int getEventSeqInfo(json::Object& out);
    int clearEventLog();
    // The sequence number a selector names: 1, 65, 66 boot; 2 shutdown;
    // 4 clear; 6 newest; 9 last acknowledged; any other the oldest.
    int getSpecificEventSeqInfo(uint16_t selector, uint64_t* seqNumber);
    int getEventCount(uint32_t start, uint16_t locale, uint8_t eventClass, uint64_t* count);
    // The events from start on of the class (0 all), on the console or
    // appended to the file; -1 with the error text for a file problem.
    int getEventDetail(uint64_t start, uint16_t locale, uint8_t eventClass, const std::string& fileName,
                       std::string& error);
    // The latest numEvents events of the class (0 all); -1 with the error
    // text for a file that could not be written.
    int getLatestEvents(int eventClass, int numEvents, const std::string& fileName, std::string& error);
    // Consistency-check inconsistencies since the last boot of the virtual
    // drives the command's options name.
    int getCCInconsistentEvents(CmdObject* cmd, uint8_t eventClass, uint16_t locale, const std::string& fileName,
                                std::string& error);
    // Acknowledges the boot events up to userSeqNum; the error text may be
    // a notice on success (a reboot is needed).
    int ackEvent(uint32_t userSeqNum, std::string& error);
    // One event as text: on the console (always 0), or appended to a file
    // (-1 when a write failed).
    int logEventDetail(const _VT8_EVENT_INFO& info, const uint8_t* description, size_t descriptionBytes,
                       const uint8_t* detail, size_t detailBytes);
    int logEventDetailToFile(const _VT8_EVENT_INFO& info, const uint8_t* description, size_t descriptionBytes,
                             const uint8_t* detail, size_t detailBytes, FileHandle* file);

    ~CtrlDataManager() override;

    // Flags of the other property transactions (patrol read, consistency
    // check, energy pack); their setters and commits set and clear them.
    uint8_t m_prPropertiesChanged = 0;
    uint8_t m_ccPropertiesChanged = 0;
    uint8_t m_ePackPropertiesChanged = 0;

private:
    explicit CtrlDataManager(Controller* controller);
    CtrlDataManager(const CtrlDataManager&) = delete;
    CtrlDataManager& operator=(const CtrlDataManager&) = delete;

    void refreshCtrlId();
    uint32_t minimumDrives(uint8_t* value, uint8_t raidLevel, bool perSpan);
    void freeCtrlInfo();
    void freeCtrlProp();
    // The property record for a setter: the controller held, the record
    // read under the hold (read again when it was read before the hold).
    // A hold that cannot be taken fails it, with nothing read.
    uint32_t ctrlPropForChange();

    static uint64_t s_recordsGeneration;

    Controller* m_controller;
    uint32_t m_ctrlId = 0;
    uint8_t m_ctrlPropertiesChanged = 0;
    ControllerHold m_ctrlPropHold;

    std::vector<uint8_t> m_hostInfo;   // empty until read
    bool m_pageAbsent = false;         // see lastPageAbsent
    int m_bootCheckStatus = 0;         // see bootCheckStatus
    uint8_t* m_kvStaticCtrlInfo_ = nullptr;
    uint8_t* m_kvDynamicCtrlInfo_ = nullptr;
    fw::HeldAnswer m_kvCtrlReceptacleInfo_;
    uint8_t* m_kvCtrlInfoExtra_ = nullptr;
    uint8_t* m_kvPopulatedStaticCtrlInfo_ = nullptr;
    uint8_t* m_kvPopulatedDynamicCtrlInfo_ = nullptr;

    uint8_t* m_ctrlProperties = nullptr;
    uint8_t* m_populatedCtrlProperties = nullptr;
    uint8_t* m_modifiableCtrlProperties = nullptr;
    uint8_t* m_defaultCtrlProperties = nullptr;

    uint8_t* m_pciInfo = nullptr;

    fw::HeldAnswer m_flashComponentList;
    uint8_t* m_driverVersion = nullptr;
    uint8_t* m_libVersion = nullptr;

    // Patrol-read and consistency-check schedule records (current, populated,
    // modifiable, defaults). The three drive maps are shared: whichever of
    // the two loads ran last filled them.
    uint8_t* m_prProperties = nullptr;
    uint8_t* m_prPopulated = nullptr;
    uint8_t* m_prModifiable = nullptr;
    uint8_t* m_prDefaults = nullptr;
    uint8_t* m_ccProperties = nullptr;
    uint8_t* m_populatedCCProperties = nullptr;
    uint8_t* m_modifiableCCProperties = nullptr;
    uint8_t* m_defaultCCProperties = nullptr;
    // The maps as they arrived in the buffers the facade sized (each holds
    // every word its count claims), or an empty map of 8 zero bytes.
    fw::HeldAnswer m_excludedLdMap;
    fw::HeldAnswer m_currentPdMap;
    fw::HeldAnswer m_lastPdMap;
    // Whose maps the three shared ones are (0 none, 1 patrol read, 2
    // consistency check), and the excluded-VD map of the other schedule
    // when the last load replaced it: each commit sends its own schedule's.
    uint8_t m_scheduleMapsOwner = 0;
    uint8_t m_stashedExcludedOwner = 0;
    fw::HeldAnswer m_stashedExcludedLdMap;
    // The holds of a change of either schedule (patrol read, consistency
    // check), of the energy-pack properties and of a function's properties.
    ControllerHold m_prHold;
    ControllerHold m_ccHold;
    ControllerHold m_ePackHold;
    ControllerHold m_funcPropHold;

    // Energy pack: status, detailed values and mask; properties current,
    // populated, modifiable.
    uint8_t* m_ePackStatus = nullptr;
    uint8_t* m_ePackDetailed = nullptr;
    uint8_t* m_ePackDetailedMask = nullptr;
    uint8_t* m_ePackProperties = nullptr;
    uint8_t* m_ePackPropertiesPopulated = nullptr;
    uint8_t* m_ePackPropertiesModifiable = nullptr;
    // The personality list.
    fw::HeldAnswer m_personalityInfo;
    // Snapdump properties: current, populated, modifiable (16 bytes each).
    uint8_t* m_snapdumpProperties = nullptr;
    uint8_t* m_snapdumpPopulated = nullptr;
    uint8_t* m_snapdumpModifiable = nullptr;
    // Energy-pack VPD values and populated mask (88 bytes each).
    uint8_t* m_ePackVpd = nullptr;
    uint8_t* m_ePackVpdMask = nullptr;
    // The controller-function list and its populated mask.
    fw::HeldAnswer m_ctrlFuncInfo;
    fw::HeldAnswer m_populatedCtrlFuncInfo;

    void freeSnapdumpProperties();
    // Reads the diagnostic triggers of driver page 2 (current values); the
    // page's element count is clamped to the room the page has.
    uint32_t readTriggerPage(std::unique_ptr<uint8_t[]>& page, uint16_t& pageBytes, std::string& message);
    // The SAS PHY and PCIe lane connection lists.
    fw::HeldAnswer m_sasPhyConnections;
    fw::HeldAnswer m_pcieLaneConnections;

    void freeEPackStatus();
    void freeEPackProperties();
    void freeComponentVersions();
    void freePrProperties();
    uint32_t loadScheduleProperties(bool patrolRead);

    // One of the two schedules as its setters and getters see it.
    struct Schedule {
        bool patrolRead = true;
        uint8_t* current = nullptr;
        uint8_t* populated = nullptr;
        uint8_t* modifiable = nullptr;
        uint8_t* defaults = nullptr;
        uint8_t* changed = nullptr;
    };
    Schedule schedule(bool patrolRead);
    uint32_t loadSchedule(bool patrolRead, Schedule& out);
    // The schedule for a setter: the controller held, the schedule read
    // under the hold (read again when it was read before the hold). A hold
    // that cannot be taken fails it, with nothing read.
    uint32_t scheduleForChange(bool patrolRead, Schedule& out);
    bool enhancedScheduling();
    int restoreScheduleDefaults(bool patrolRead);
    int commitSchedule(bool patrolRead);
    int excludeIds(fw::HeldAnswer* map, ArrayList<unsigned short>& ids, int* refusedId);
    // The excluded-VD map of one schedule (null when it has none).
    fw::HeldAnswer* scheduleExcludedMap(bool patrolRead);
    int setExecDelay(bool patrolRead, uint64_t value, uint8_t unit, std::string& message);
    uint32_t getField(bool patrolRead, int which, uint64_t* value, uint8_t* populated, uint8_t* modifiable);
    uint32_t getFrequency(bool patrolRead, int valueField, ScheduleFrequency& out);
    uint32_t getSupportedUnits(bool patrolRead, uint8_t* units, uint8_t* populated);
    uint32_t mapList(bool patrolRead, int which, ArrayList<unsigned short>& ids);
    uint32_t loadStatus(bool patrolRead);
    uint32_t patrolReadControl(uint32_t opcode, bool suspendResume);
    uint32_t readEventSeqInfo(VT8_EVENT_SEQ_NUM* seq);
    int renderEvent(const void* batchEvent, FileHandle* file);
    // The status records of the two schedules (24 bytes each).
    uint8_t* m_prStatus = nullptr;
    uint8_t* m_ccStatus = nullptr;
};

// Makes the controller data manager answer the object model's controller
// questions (model/ModelLinks.h); done by the first getInstance.
void registerModelCtrlLink();
