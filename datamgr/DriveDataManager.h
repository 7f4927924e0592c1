// Per-controller drive and enclosure knowledge on the command side: the
// drive order, the drive list of the controller summary, drive selection
// (/cx/ex/sx), per-drive status rows, drive status views, the enclosure
// inventory (read once per run) with its multipath rules, the enclosure
// tables and detail, and the SCSI requests sent to enclosure SES devices.
// The drives themselves are the configuration data manager's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "base/containers/ArrayList.h"
#include "output/CLIHelper.h"
#include "output/json/Json.h"

class Controller;
class CpController;
class CmdObject;
class KeyValueFinder;
class PhysicalDevice;
class DiskGroup;

// One enclosure as its users receive it. A counter of 255 is not available.
struct CLI_ENCL_INFO {
    uint16_t enclPersistentId = 0;
    uint16_t sesPersistentId = 0;
    uint16_t numSlots = 0;
    uint8_t numPowerSupplies = 0;
    uint8_t numFans = 0;
    uint8_t numTempSensors = 0;
    uint8_t numAlarms = 0;
    uint8_t numSims = 0;
    uint8_t fault = 0;
    uint8_t type = 0;
    uint8_t position = 0;
    uint8_t subtype = 0;
    uint16_t numDrives = 0;
    uint8_t attribute = 0;
    uint8_t state = 0;
};

// Standard INQUIRY data split into texts (non-printable bytes blanked,
// trailing blanks kept).
struct InquiryText {
    std::string vendor;     // bytes 8-15
    std::string product;    // bytes 16-31
    std::string revision;   // bytes 32-35
    std::string extra;      // bytes 36-55
};

template <typename> class ManagerTable;

class DriveDataManager : public CLIHelper {
    template <typename> friend class ManagerTable;
    friend class ExpanderChip;
public:
    // Sizes of the SCSI data an enclosure's SES device is asked for.
    static constexpr uint32_t kInquiryBytes = 248;
    static constexpr uint32_t kEnclConfigRecordBytes = 1028;
    static constexpr uint32_t kEnclConfigPageOffset = 20;
    static constexpr uint32_t kEnclConfigAllocation = 1008;

    // The controller's manager, made on first request; never null.
    static DriveDataManager* getInstance(Controller* controller);
    // Drops every manager (tests; a run keeps them to its end).
    static void freeAll();

    Controller* getController() const { return m_controller; }
    uint32_t getCtrlId() const { return m_ctrlId; }
    uint8_t getPersonality() const { return static_cast<uint8_t>(m_personality); }
    uint8_t getOemId() const { return m_oemId; }

    // ---- drive order and lists ----
    // Comparator over ArrayList<PhysicalDevice*> elements: enclosure id, then
    // slot; a drive whose ids cannot be read sorts first.
    static int pdSortFunc(const void* first, const void* second);
    int readBasicDriveInfo(json::Object& data);
    int getUncfgPdList(ArrayList<PhysicalDevice*>** list);

    // ---- drive selection and status rows ----
    int extractDriveList(CpController* cpController, CmdObject* command, ArrayList<PhysicalDevice*>* drives,
                         json::Array* statusRows, uint8_t needConfig);
    void buildDrvManagerCmdStatus(uint16_t enclId, uint16_t slot, uint16_t deviceId, const char* message,
                                  const std::string& errorType, int code);
    int GivenPdsValid(KeyValueFinder* options);
    int getDgFromPds(ArrayList<ArrayList<PhysicalDevice*>*>* spans, DiskGroup** group, uint8_t allowUnequalSpans,
                     std::string& errorText);
    int getEnclSlotIDs(uint16_t persistentId, uint16_t* enclId, uint16_t* slot);

    // ---- drive status views ----
    int getMissingDrvTable(json::Object& data);
    int readDriveProgInfo(json::Object& data);
    int getSparePDLUNInfo(uint16_t arrayRef, json::Array* rows);
    int getUnusableDriveList(uint8_t** reply);
    int getPDExposedToHostList();
    int isPDExposedToHost(uint16_t persistentId, uint8_t* exposed);
    int startDPM(ArrayList<PhysicalDevice*>* drives, uint32_t value0, uint32_t value1);
    int showDriveFromBitMap(const int* persistentIds, uint32_t count, json::Array* rows);

    // ---- enclosure inventory and multipath ----
    int GetEnclosureInfo();
    int getAllEnclosureList(ArrayList<CLI_ENCL_INFO*>* list);
    bool isEnclosureInMultipath(uint16_t enclId);
    // *ids: a new array (delete[]) of the group's other ids, only when the
    // enclosure is in a group of more than one id.
    int getEnclPartnerPersistentIds(uint16_t enclId, uint8_t* count, uint16_t** ids);
    // *indexes points into the cached receptacle map.
    int getEnclReceptacleIndex(uint16_t enclId, uint8_t* count, const uint8_t** indexes);
    int getEnclPidBasedOnReceptacleIndex(uint8_t receptacleIndex, ArrayList<unsigned short>* ids);
    int getEnclPrimDevID(uint16_t enclId, uint16_t* primEnclId);
    int checkEnclPartnerPersistentIdTable(uint16_t enclId, bool* isDisplayable, std::string* partnerText);
    int getEnclosureCount(uint16_t* count);
    int getEnclBoxNumber(uint16_t enclId, int* boxNumber);
    static void reverseByteOrder(const uint8_t* source, uint8_t* destination, size_t length);

    // ---- enclosure tables ----
    int readBasicEnclInfo(json::Object& section);
    int getEnclArrData(CLI_ENCL_INFO* record, json::Array& table, std::string partnerText);
    int getEnclSlotMapIDs(uint16_t enclId, CLI_ENCL_INFO* record, json::Array& rows);
    int getEnclReceptacleInfo(uint16_t enclId, json::Array& rows);
    std::string getEnclLegend() const;
    static std::string getConnectorTypeName(uint8_t code);
    static void buildPhyErrorCounterTable(uint16_t enclId, int32_t phy, uint32_t invalidDwords,
                                          uint32_t disparityErrors, uint32_t syncLosses, uint32_t resetProblems,
                                          json::Object& row);
    int getFaultyEnclosureStatus(uint16_t sesPersistentId, uint16_t* slots, uint16_t* powerSupplies, uint16_t* fans,
                                 uint16_t* tempSensors, uint16_t* alarms, uint16_t* sims);

    // ---- enclosure detail and SCSI requests to SES devices ----
    int getEnclObjData(CLI_ENCL_INFO* record, json::Object& out);
    // *paths: the drive information path array, the caller's (delete[]).
    int getEnclPDInfo(uint16_t deviceId, uint8_t** paths);
    // *page: the unit serial number page (delete[]), *pageBytes its size.
    int getEnclosureSerialNum(uint16_t sesPersistentId, uint8_t** page, uint32_t* pageBytes);
    int setEnclosureTime(uint16_t sesPersistentId);
    // The SET TIMESTAMP CDB and parameter list for a time in seconds.
    static void buildSetTimestamp(int64_t secondsSinceEpoch, uint8_t cdb[12], uint8_t parameters[12]);
    static char* trim(char* text);
    static char* trimRight(char* text);
    static char* trimLeft(char* text);

    // ---- SES device requests of the diagnostics used here ----
    int getEnclNumDrives(uint16_t enclId) const;
    // record: kEnclConfigRecordBytes bytes; the page from kEnclConfigPageOffset,
    // the enclosure descriptor list length at 4, the page bytes held at 8.
    int issueEnclConfig(uint16_t sesPersistentId, uint8_t* record);
    int getEnclInquiryData(uint8_t* inquiry, uint16_t sesPersistentId);
    static int parseInquiryData(const uint8_t* inquiry, InquiryText& out);

    // ---- SES enclosure status ----
    // The status record: a 132-byte head (its size at 0, one element count
    // per SES element type 1-25 at byte 5 + type) and one 8-byte slot per
    // element in the order of the counts (the element's 4 status bytes, then
    // its 32-bit status code).
    static constexpr size_t kEnclStatusHead = 132;
    static constexpr size_t kEnclStatusSlot = 8;
    static constexpr size_t kEnclStatusRecordBytes = 2048;
    // RECEIVE DIAGNOSTIC RESULTS of one page; the allocation length is copied
    // to dest on success.
    int GetEnclosurePages(uint16_t deviceId, uint8_t pageCode, uint16_t allocation, uint8_t* dest);
    // The element tables of an enclosure's SES device into out. The record
    // (at least kEnclStatusRecordBytes, zeroed) grows to hold every element
    // the configuration page lists. 0 or the status of the failed page read.
    int getEnclStatus(uint16_t sesPersistentId, std::vector<uint8_t>& record, json::Object& out);
    // The byte offset of an element in the status page (0: none) from the
    // configuration record of issueEnclConfig.
    static uint16_t SESEnclGetElemOffset(const uint8_t* config, uint8_t type, uint8_t index);
    // Copies the status elements of the page (statusBytes of it held) into
    // the record's slots; an element whose offset is unknown or past the
    // page ends its type.
    static int FillEnclStatus(const uint8_t* config, std::vector<uint8_t>& record, const uint8_t* statusPage,
                              size_t statusBytes);
    static void populateEnclElementStatus(uint32_t code, json::Object& row);
    static int PrintEnclStatusEx(const std::vector<uint8_t>& record, json::Object& out);

    // ---- the text command interface of an enclosure processor ----
    // Runs a command ("ubminfo", "phyinfo ubm") and writes its printable
    // answer to out; 0, or -1 when the command or an answer chunk failed.
    int processUbmInfoCommand(uint16_t sesPersistentId, std::ostream& out, const char* command, size_t length);
    // READ BUFFER of the answer buffer at a 24-bit offset.
    int readCurrentBuffer(uint16_t sesPersistentId, uint32_t offset, uint32_t length, uint8_t* out);

    // The cached inventory (null until read).
    const uint8_t* enclList() const { return m_enclList; }
    const uint8_t* enclSlotMap() const { return m_enclSlotMap; }

    ~DriveDataManager() override;

private:
    explicit DriveDataManager(Controller* controller);
    DriveDataManager(const DriveDataManager&) = delete;
    DriveDataManager& operator=(const DriveDataManager&) = delete;

    void refreshIdentity();
    void freeInventory();
    // Members of E's multipath group in primary order (empty when E is not
    // in multipath or no receptacle names one of them).
    void selectPrimary(uint16_t enclId, ArrayList<unsigned short>& result);
    // One SCSI request to a device: CDB, data (direction 1 to the device,
    // 2 from it); the status unchanged.
    uint32_t scsiRequest(uint16_t deviceId, const uint8_t* cdb, uint8_t cdbLength, void* data, uint32_t length,
                         uint32_t direction, uint16_t timeout);

    json::Array* m_drvCmdStatus = nullptr;

    uint8_t* m_enclList = nullptr;
    uint8_t* m_enclSlotMap = nullptr;
    uint8_t* m_enclPartnerList = nullptr;
    uint8_t* m_enclReceptacleMap = nullptr;
    uint8_t* m_enclOEMInfoArray = nullptr;

    ArrayList<unsigned short>* pdExposedToHostDevices = nullptr;

    Controller* m_controller;
    uint32_t m_ctrlId = 0;
    uint32_t m_personality = 0;
    uint8_t m_oemId = 0;
};
