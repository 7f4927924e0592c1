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
#include <utility>
#include <vector>

#include "base/containers/ArrayList.h"
#include "output/ResultReporter.h"
#include "output/json/Json.h"
#include "storagelib/abi/Answer.h"
#include "storagelib/abi/Kv8Structs.h"

class Controller;
class CpController;
class CmdObject;
class KeyValueFinder;
class PhysicalDevice;
class DiskGroup;
class FileHandle;

// One enclosure as its users receive it. A counter of 255 is not available.
struct EnclosureRecord {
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

// One expander as the SAS topology walk finds it: the expander map holds
// every expander reached, the expander list those that serve an enclosure.
struct ExpanderNode {
    uint64_t sasAddr = 0;
    uint64_t tmpEncLogID = 0;          // enclosure logical identifier (REPORT GENERAL)
    uint16_t enclSesPersistentId = 0;  // list: the device that identified the enclosure
    uint16_t enclPersistentId = 0;     // list: the enclosure
    uint16_t numPhys = 0;
    uint16_t ioUnitPortNum = 0;
    uint16_t phyListOffset = 0;        // map: the phy list in the topology chain
    uint8_t zoningEnabled = 0;
};

class DriveDataManager : public ResultReporter {
    template <typename> friend class ManagerTable;
    friend class ExpanderChip;
public:
    // Sizes of the SCSI data an enclosure's SES device is asked for.
    static constexpr uint32_t kInquiryBytes = 248;
    static constexpr uint32_t kInquiryStandardBytes = 36;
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
    // Puts the drives in listing order: enclosure id, then slot, then device
    // id. The enclosure and slot are the drive's own; when they cannot be
    // read, those the drive list gave it, so that a failed read never moves
    // a drive; a drive whose place is known neither way comes first. Each
    // drive's place is taken once, before any two are compared: a read that
    // fails once and then answers cannot give a drive two places in one sort.
    static void sortDrives(ArrayList<PhysicalDevice*>* drives);
    int readBasicDriveInfo(json::Object& data);
    int getUncfgPdList(ArrayList<PhysicalDevice*>** list);

    // ---- drive selection and status rows ----
    // A drive of the list whose information cannot be read is left out with
    // a status row, unless keepUnread (a view: it shows the drive, with what
    // it could not read as unknown, and fails). A drive the list names
    // without a place (the drive-list query could not read it) is placed by
    // its own record; while that cannot be read, a slot that names no other
    // drive may hold it, and its row says so with the read's status, never
    // "Drive not found".
    int extractDriveList(CpController* cpController, CmdObject* command, ArrayList<PhysicalDevice*>* drives,
                         json::Array* statusRows, uint8_t needConfig, bool keepUnread = false);
    void buildDrvManagerCmdStatus(uint16_t enclId, uint16_t slot, uint16_t deviceId, const char* message,
                                  const std::string& errorType, int code);
    // 1 when every drive the options name is one of the controller's; 0
    // otherwise, with *readStatus the failure of a named drive whose
    // information could not be read, or of a listed drive that may be at a
    // named place (0 when none failed), its type and what it says.
    int GivenPdsValid(KeyValueFinder* options, int* readStatus = nullptr, std::string* readType = nullptr,
                      std::string* readText = nullptr);
    int getDgFromPds(ArrayList<ArrayList<PhysicalDevice*>*>* spans, DiskGroup** group, uint8_t allowUnequalSpans,
                     std::string& errorText);
    int getEnclSlotIDs(uint16_t persistentId, uint16_t* enclId, uint16_t* slot);

    // ---- drive status views ----
    int getMissingDrvTable(json::Object& data);
    int readDriveProgInfo(json::Object& data);
    int getSparePDLUNInfo(uint16_t arrayRef, json::Array* rows);
    // The query list as it arrived (every word its count claims arrived).
    int getUnusableDriveList(fw::HeldAnswer* reply);
    int getPDExposedToHostList();
    int isPDExposedToHost(uint16_t persistentId, uint8_t* exposed);
    int startDPM(ArrayList<PhysicalDevice*>* drives, uint32_t value0, uint32_t value1);
    int showDriveFromBitMap(const int* persistentIds, uint32_t count, json::Array* rows);

    // ---- enclosure inventory and multipath ----
    int GetEnclosureInfo();
    int getAllEnclosureList(ArrayList<EnclosureRecord*>* list);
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
    int getEnclArrData(EnclosureRecord* record, json::Array& table, std::string partnerText);
    int getEnclSlotMapIDs(uint16_t enclId, EnclosureRecord* record, json::Array& rows);
    int getEnclReceptacleInfo(uint16_t enclId, json::Array& rows);
    std::string getEnclLegend() const;
    static std::string getConnectorTypeName(uint8_t code);
    static void buildPhyErrorCounterTable(uint16_t enclId, int32_t phy, uint32_t invalidDwords,
                                          uint32_t disparityErrors, uint32_t syncLosses, uint32_t resetProblems,
                                          json::Object& row);
    int getFaultyEnclosureStatus(uint16_t sesPersistentId, uint16_t* slots, uint16_t* powerSupplies, uint16_t* fans,
                                 uint16_t* tempSensors, uint16_t* alarms, uint16_t* sims);

    // ---- enclosure detail and SCSI requests to SES devices ----
    int getEnclObjData(EnclosureRecord* record, json::Object& out);
    // *paths: the SES device's path list from its drive information.
    int getEnclPDInfo(uint16_t deviceId, fw::HeldAnswer* paths);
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
    // The standard INQUIRY data (kInquiryBytes) of an SES device; *held
    // (when given) the bytes of it the device sent, at least the
    // kInquiryStandardBytes that name the device, or the read failed.
    int getEnclInquiryData(uint8_t* inquiry, uint16_t sesPersistentId, size_t* held = nullptr);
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
    // the record's slots; an element whose offset is unknown ends its type.
    // An element past the bytes held is not read: its slot's status code is
    // kElementNotRead, and *unread (when given) counts it.
    static int FillEnclStatus(const uint8_t* config, std::vector<uint8_t>& record, const uint8_t* statusPage,
                              size_t statusBytes, size_t* unread = nullptr);
    // The status code of a slot whose element the status page did not hold:
    // no code an element carries (4 bits), shown "Unknown".
    static constexpr uint32_t kElementNotRead = 0xFFFFFFFFu;
    static void populateEnclElementStatus(uint32_t code, json::Object& row);
    static int PrintEnclStatusEx(const std::vector<uint8_t>& record, json::Object& out);

    // ---- the text command interface of an enclosure processor ----
    // Runs a command ("ubminfo", "phyinfo ubm") and writes its printable
    // answer to out; 0, or -1 when the command or an answer chunk failed.
    int processUbmInfoCommand(uint16_t sesPersistentId, std::ostream& out, const char* command, size_t length);
    // READ BUFFER of the answer buffer at a 24-bit offset.
    int readCurrentBuffer(uint16_t sesPersistentId, uint32_t offset, uint32_t length, uint8_t* out,
                          uint32_t* arrived = nullptr);

    // ---- SAS topology, expander map and SMP requests to expanders ----
    static constexpr size_t kMaxExpanders = 128;
    static constexpr size_t kMaxZonePorts = 4;
    // A REPORT EXPANDER ROUTE TABLE LIST reply: its 32-byte head, 62
    // descriptors and the CRC.
    static constexpr size_t kRouteReplyBytes = 1028;
    // The controller's topology chain, read once per manager; 0 or the
    // library status.
    int readTopology();
    // Walks the topology into the expander map and list; the status of
    // readTopology.
    int formExpanderTopology();
    const std::vector<ExpanderNode>& expanderMap() const { return m_expanderMap; }
    const std::vector<ExpanderNode>& expanderList() const { return m_expanderList; }
    // The expander list record of an enclosure, or null.
    const ExpanderNode* findEnclosureExpander(uint16_t enclPersistentId) const;
    int getExpanderReportGeneralInfo(uint64_t sasAddr, uint8_t reply[80]);
    int isValidEnclosureSESPersistentId(uint16_t persistentId, uint16_t* enclPersistentId, uint64_t enclLogicalId,
                                        uint16_t ioUnitPort);
    int saveEnclosureDriveInformation();
    int canAddExpander(uint64_t sasAddr, uint16_t ioUnitPort) const;
    int isExpanderAdded(uint64_t sasAddr, uint16_t ioUnitPort) const;
    // The SAS port numbers that reach an expander (0xFF empty); 0 or the
    // status of the phy connection request.
    int populatePortNumber(uint64_t sasAddr, uint8_t ports[kMaxZonePorts]);
    // SMP requests (frames as the expander sends them, see ExpanderSmp.cpp).
    int getEnclSmpEDFBResponse(uint64_t sasAddr, uint8_t reply[104]);
    int getEnclSmpDiscoverResponse(uint64_t sasAddr, uint8_t port, uint8_t phy, uint8_t reply[120]);
    int expGetTotalRouteTable(uint64_t sasAddr, uint16_t startIndex, uint8_t startPhy,
                              uint8_t reply[kRouteReplyBytes]);
    int expGetReportGeneralResponse(uint64_t sasAddr, uint8_t reply[72]);
    int readExpanderPhyErrorLog(uint64_t sasAddr, uint8_t port, uint8_t phy, uint8_t reply[32]);
    // Text tables of the log collection and the JSON phy error counters.
    int getExpanderRouteInformation(uint16_t enclPersistentId, std::ostream& out);
    int getExpanderPhyInformation(uint16_t enclPersistentId, uint8_t edfbFlag, uint8_t daFlag, uint8_t speedFlag,
                                  std::ostream& out);
    int getExpanderPhyErrorCounters(json::Array& rows, std::string& message, uint16_t enclPersistentId);

    // ---- drive and enclosure firmware download ----
    // WRITE BUFFER carries offsets and lengths in 24 bits: no image or
    // chunk may be larger than this.
    static constexpr uint32_t kMaxMicrocodeBytes = 0xFFFFFF;
    // The outcome of a mirrored transfer that reached the drives while some
    // of them failed it (their entries say why). The firmware tells it with
    // its status 2 and the status entries filled; the same status without
    // entries refuses the request as a whole, and is returned as it is.
    static constexpr int kSomeDrivesFailed = -2;
    // An image file opened for a download, its size known before anything
    // is sent: one that cannot be opened, is no regular file, is empty or
    // longer than the 24-bit fields carry is refused with its text (null).
    static FileHandle* openImage(const std::string& path, uint32_t* size, std::string& errorText);
    // Prepare (type 0, 0x020F0100) or complete (type 1, 0x020F0200) of the
    // device named by mboxWord (a drive reference; 0xFFFFFFFF with a
    // reference array); mboxByte is the prepare's time-out in seconds.
    int issueDriveFWDownloadCommand(uint8_t type, uint32_t mboxWord, uint8_t mboxByte,
                                    std::vector<uint8_t>* refArray);
    // Transfers to one device (a drive, or an enclosure's SES device). Those
    // that read the image return -1 with errorText filled when it cannot be
    // read, is empty or too large; otherwise the status of the failing
    // request, or 0.
    int issue_Mode5_PDFWDownload(const std::string& file, uint16_t deviceId, std::string& errorText,
                                 uint8_t bufferId);
    // With doPrepare 1 the prepare request for prepareRef goes just before
    // the chunk that finishes the image; `prepared` (when given) tells
    // whether it went through, also when that last chunk then failed.
    int issue_Mode7_PDFWDownload(const std::string& file, uint16_t deviceId, std::string& errorText,
                                 uint32_t prepareRef, uint16_t timeout, uint8_t doPrepare, uint8_t bufferId,
                                 uint32_t chunkSize, bool* prepared = nullptr);
    int issue_ModeE_PDFWDownload(const std::string& file, uint16_t deviceId, std::string& errorText,
                                 uint8_t bufferId, uint32_t chunkSize);
    int issue_ModeF_PDFWDownload(uint16_t deviceId, uint8_t bufferId);
    // Transfers to all drives of a reference array at once. They return 0
    // when every drive took them, kSomeDrivesFailed with the failures in the
    // status entries, -1 for the image file (errorText), or the status of
    // the request as a whole; the status entries are then left as they were
    // and refArray names the drives the failed request was for.
    int issue_Mode5_Parallel_Download(uint8_t flag, const std::string& file, std::vector<uint8_t>& refArray,
                                      std::string& errorText, std::vector<uint8_t>& ioStatus);
    // Chunks of mode 07h or 0Eh; a drive that fails a chunk leaves refArray
    // and gets no later chunk, its master entry keeping the failure.
    int issue_Mode_7_E_Parallel_Download(const std::string& file, uint8_t mode, uint8_t flag,
                                         std::vector<uint8_t>& refArray, std::string& errorText,
                                         std::vector<uint8_t>& master, uint32_t chunkSize);
    static void repopulatePdRefAndStat(std::vector<uint8_t>& refArray, std::vector<uint8_t>& master,
                                       const std::vector<uint8_t>& chunkStat);
    int issue_ModeF_Parallel_Download(uint8_t flag, std::vector<uint8_t>& refArray, std::vector<uint8_t>& ioStatus);
    // The drive reference array (header, then the references) and its
    // references; the per-drive status array made for references (16-byte
    // entries holding the reference) and its entries, walked within the
    // bytes held.
    static std::vector<uint8_t> makePdRefArray(const std::vector<uint32_t>& refs);
    static std::vector<uint32_t> pdRefsOf(const std::vector<uint8_t>& refArray);
    static std::vector<uint8_t> makeIoStatusArray(const std::vector<uint32_t>& refs);
    static std::vector<KV8_PD_IO_STATUS> ioStatusEntries(const std::vector<uint8_t>& array);
    // The drives (device ids) a mirrored request of this run was sent to
    // whose status is absent from what arrived of its answer: each failed
    // it, whatever its entry holds.
    const std::vector<uint16_t>& unreadStatus() const { return m_unreadStatus; }
    bool statusUnread(uint16_t deviceId) const;
    // The cached inventory's lists (empty until read): each fits its
    // record (sizeof KV8_ENCL_INFO, KV8_ENCL_SLOT), or the read failed.
    const fw::HeldAnswer& enclList() const { return m_enclList; }
    const fw::HeldAnswer& enclSlotMap() const { return m_enclSlotMap; }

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
    // 2 from it); the status unchanged; *arrived (when given) the bytes of
    // the data that arrived. A page that gives its own length is read within
    // it: the transport fails one that claims more than arrived.
    uint32_t scsiRequest(uint16_t deviceId, const uint8_t* cdb, uint8_t cdbLength, void* data, uint32_t length,
                         uint32_t direction, uint16_t timeout, uint32_t* arrived = nullptr);
    // One SCSI request to an SES device (an enclosure's or an expander's),
    // as scsiRequest. Such a device keeps no failure marks of its own: its
    // own failed answer fails the view that asked, as the drive records'
    // marks fail a drive's view; its refusal of an optional request (all
    // but the standard INQUIRY) that it has not answered earlier in the
    // command says that it does not have what was asked.
    uint32_t sesRequest(uint16_t deviceId, const uint8_t* cdb, uint8_t cdbLength, void* data, uint32_t length,
                        uint32_t direction, uint16_t timeout, uint32_t* arrived = nullptr);
    // An answer of an SES device that the program cannot take as it came (a
    // size it claims past what can be held): a failed read of that request,
    // with the device-read status, as the device's own failed answer is.
    void refuseSesAnswer(uint16_t deviceId, const uint8_t* cdb, uint8_t cdbLength, const std::string& reason);
    // A diagnostic page (GetEnclosurePages) that holds less than its reader
    // reads: a failed read of that page, as refuseSesAnswer tells one.
    void refuseEnclosurePage(uint16_t deviceId, uint8_t pageCode, uint16_t allocation, const std::string& reason);

    struct PrepareStep {
        uint32_t ref;
        uint16_t timeout;
        bool done = false;   // the prepare went through
    };
    int chunkedDownload(const std::string& file, uint16_t deviceId, std::string& errorText, uint8_t mode,
                        uint8_t bufferId, uint32_t chunkSize, PrepareStep* prepare);
    // One mirrored request: 0, kSomeDrivesFailed, or the status of the
    // request as a whole. When the controller filled entries, ioStatus
    // becomes one entry for each drive sent, as what arrived gives it; a
    // drive without one is noted in unreadStatus() and makes the request
    // one that some drives failed.
    int mirroredRequest(std::vector<uint8_t>& refArray, const std::vector<uint8_t>& request, const uint8_t* data,
                        uint32_t dataLength, uint8_t flag, std::vector<uint8_t>& ioStatus);
    std::vector<uint16_t> m_unreadStatus;
    json::Array* m_drvCmdStatus = nullptr;

    // The enclosure inventory's five lists, read once per run.
    fw::HeldAnswer m_enclList;
    fw::HeldAnswer m_enclSlotMap;
    fw::HeldAnswer m_enclPartnerList;
    fw::HeldAnswer m_enclReceptacleMap;
    fw::HeldAnswer m_enclOEMInfoArray;

    ArrayList<unsigned short>* pdExposedToHostDevices = nullptr;

    // The topology walk.
    void createExpanderNode(size_t recordOffset, uint16_t ioUnitPort);
    // Walks an expander's phy list; a list that is no list is a failed read
    // of the topology naming the expander (its status).
    int lookupExpander(const ExpanderNode& node);
    uint32_t smpRequest(uint64_t sasAddr, uint8_t port, uint8_t* frame, uint32_t frameLength, uint8_t* reply,
                        uint32_t replyLength);
    std::vector<uint8_t> m_topology;   // empty until read
    bool m_topologyRead = false;
    std::vector<ExpanderNode> m_expanderMap;
    std::vector<ExpanderNode> m_expanderList;
    std::vector<std::pair<uint64_t, uint16_t>> m_visitedExpanders;
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> m_enclPdPathInfoArrList;
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> m_reportGeneral;

    Controller* m_controller;
    uint32_t m_ctrlId = 0;
    uint32_t m_personality = 0;
    uint8_t m_oemId = 0;
};
