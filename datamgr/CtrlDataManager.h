// Per-controller data manager: one instance per controller object, kept in
// a process-wide registry. It reads the controller information and the
// controller property records once through the facade, keeps them with
// their populated masks, answers capability questions from them, changes
// the property record through setters and one commit, and renders the
// controller summary sections.
#pragma once

#include <cstdint>
#include <string>

#include "frontend/containers/ArrayList.h"
#include "output/CLIHelper.h"
#include "output/json/Json.h"
#include "storagelib/abi/Kv8CtrlRecords.h"

class Controller;
class CtrlDataManager;

// Services of feature groups that live outside this class's core (health
// evaluation, personality, component versions). Until a group registers
// its function, the sections leave the rows that need it out.
struct CtrlFeatureServices {
    // Health code (0 critical, 1 needs attention, 2 optimal) and reasons.
    uint32_t (*getControllerStatus)(CtrlDataManager* manager, uint8_t* health, ArrayList<std::string>* reasons) = nullptr;
    // Current personality: its id and name (at most 32 characters).
    uint32_t (*getCurrentPersonality)(CtrlDataManager* manager, uint8_t* id, std::string* name) = nullptr;
};

class CtrlDataManager : public CLIHelper {
public:
    // The controller's data manager, made on first use (never null).
    static CtrlDataManager* getInstance(Controller* controller);
    // Drops every instance (end of run, tests).
    static void freeAll();

    Controller* getController() const { return m_controller; }
    uint32_t getCtrlId() const { return m_ctrlId; }

    // Reads the page header, then the page (action, page type, page number,
    // page address). On 0 *page points to a new buffer with the page data,
    // which the caller frees with delete[], and *pageBytes (when given) is
    // its size; otherwise *page is left as it was. A header with page length
    // 0 gives 0xFFFFFFFF and no page.
    uint32_t getManufacturingPage(uint8_t pageNumber, uint8_t action, uint8_t pageType, uint8_t** page,
                                  uint32_t pageAddress, uint32_t* pageBytes = nullptr);

    // ---- cached records ----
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
    const uint8_t* receptacleInfo() const { return m_kvCtrlReceptacleInfo_; }
    const uint8_t* ctrlProperties() const { return m_ctrlProperties; }
    const uint8_t* populatedCtrlProperties() const { return m_populatedCtrlProperties; }
    const uint8_t* modifiableCtrlProperties() const { return m_modifiableCtrlProperties; }
    const uint8_t* defaultCtrlProperties() const { return m_defaultCtrlProperties; }

    // ---- core getters ----
    uint32_t isOCMMemoryPresent(bool* present);
    uint32_t isSRL03Supported(bool* supported);
    uint32_t isDiscardcacheSupported(bool* supported);
    uint32_t getCtrlRef(uint32_t* ctrlRef);
    uint32_t getVdCount(uint16_t* count);
    // A new list of the RAID level codes supported; the caller deletes it.
    uint32_t getSupportedRaidLevels(ArrayList<unsigned char>** levels);

    // ---- summary sections ----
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

    // ---- feature services not built here ----
    static void setFeatureServices(const CtrlFeatureServices& services);
    uint32_t getControllerStatus(uint8_t* health, ArrayList<std::string>* reasons);
    uint32_t getCurrentPersonality(uint8_t* id, std::string* name);

    // ---- property transaction ----
    void beginCtrlPropUpdate();
    // Sends the whole current property record in one command when a setter
    // changed it since the last commit; 0 without a change.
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
    void freeCtrlInfo();
    void freeCtrlProp();

    Controller* m_controller;
    uint32_t m_ctrlId = 0;
    uint8_t m_ctrlPropertiesChanged = 0;

    uint8_t* m_kvStaticCtrlInfo_ = nullptr;
    uint8_t* m_kvDynamicCtrlInfo_ = nullptr;
    uint8_t* m_kvCtrlReceptacleInfo_ = nullptr;
    uint8_t* m_kvCtrlInfoExtra_ = nullptr;
    uint8_t* m_kvPopulatedStaticCtrlInfo_ = nullptr;
    uint8_t* m_kvPopulatedDynamicCtrlInfo_ = nullptr;

    uint8_t* m_ctrlProperties = nullptr;
    uint8_t* m_populatedCtrlProperties = nullptr;
    uint8_t* m_modifiableCtrlProperties = nullptr;
    uint8_t* m_defaultCtrlProperties = nullptr;

    uint8_t* m_pciInfo = nullptr;
};
