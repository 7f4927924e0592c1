// Internal interfaces of the storage library: state records, the debug log,
// the OS primitives and every function one part of the library calls in
// another. Nothing outside storagelib/ (and its tests) includes this.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "storagelib/abi/Kv8CtrlRecords.h"
#include "storagelib/abi/Mpi3.h"
#include "storagelib/abi/Vt8Driver.h"
#include "storagelib/abi/Vt8LibTypes.h"
#include "storagelib/Vt8DeviceText.h"

// ---------------------------------------------------------------------------
// Debug log (vantorum8conf.ini, vantorum8debug.txt)
// ---------------------------------------------------------------------------
constexpr uint32_t VT8_DBG_ENTRY_EXIT = 1;
constexpr uint32_t VT8_DBG_DETAIL = 2;
constexpr uint32_t VT8_DBG_WARN = 4;
constexpr uint32_t VT8_DBG_ERROR = 8;
constexpr uint32_t VT8_DBG_DUMP = 16;

struct Vt8PcieIdNode {
    uint64_t first;
    uint64_t second;
    Vt8PcieIdNode* next;
};

struct Vt8DebugRecord {
    uint8_t configSource;      // 0 not configured; bits 1 values, 2 directory, 4 file name
    uint8_t debugLevel;
    uint8_t append;
    uint8_t fileCount;
    uint32_t level2Mask;
    uint32_t rotateSize;       // KiB
    FILE* handle;
    char directory[256];
    char path[1024];
    char stamp[128];
    Vt8PcieIdNode* pcieIds;
    uint16_t pcieIdCount;
    pthread_mutex_t m_mutex;
    uint8_t mutexCreated;
    uint8_t printStringSwitch;
};

extern Vt8DebugRecord gVT8Debug;

void vt8DebugLog(uint32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The library's log is off in most runs, and its calls come by the tens of
// thousands (a few per request): while it is off, a call costs one test and
// its arguments are not worked out. The function itself applies every other
// rule of the log.
#define vt8DebugLog(...) (gVT8Debug.debugLevel == 0 ? (void)0 : (vt8DebugLog)(__VA_ARGS__))
uint32_t vt8DebugHexDump(uint32_t level, const char* label, const void* data, uint32_t length);
uint32_t initDebugSettings();
uint32_t readDebugConfig();
uint32_t setDebugDirectory(const char* directory, size_t length);
uint32_t setDebugFileName(const char* name, size_t length);
uint8_t getDebugLevel();
uint32_t setDebugLevel(uint8_t level);
uint32_t getDebugLevel2Mask();
uint32_t setDebugLevel2Mask(uint32_t mask);
uint32_t getRotateLogSize();
uint32_t setRotateLogSize(uint32_t size);
uint8_t getDebugAppend();
uint32_t setDebugOverwrite(uint8_t overwrite);
uint8_t getDebugLogFileCount();
uint32_t setDebugLogFileCount(uint8_t count);
const char* getDebugDirectory();
const char* getDebugFile();
uint32_t setDebugFile(const char* name);
void destroyDebugLog();
uint32_t addPcieDeviceID(uint64_t first, uint64_t second);
uint32_t getPcieDeviceID(uint32_t index, Vt8PcieIdNode** out);
// Forgets every setting (tests only).
void resetDebugSettingsForTest();

// ---------------------------------------------------------------------------
// OS primitives and sysfs
// ---------------------------------------------------------------------------
struct VT8_CTRL_T;

uint32_t initMutex(pthread_mutex_t* mutex);
uint32_t acquireMutex(pthread_mutex_t* mutex);
uint32_t releaseMutex(pthread_mutex_t* mutex);
uint32_t destroyMutex(pthread_mutex_t* mutex);
void vt8SleepMs(uint32_t ms);

// ---------------------------------------------------------------------------
// The answers of the command line (Vt8AnswerCache.cpp)
// ---------------------------------------------------------------------------
struct Vt8MpiCommand;

// What a request does: reads what is kept for the command line, reads what
// is not kept (it moves by itself, or one data manager reads it once), may
// change something (every request not known as a read), or changes one
// device's contents without changing which devices are attached (a
// microcode download to a drive: the driver's target list stays kept).
enum class Vt8RequestEffect : uint8_t { Keep, Read, Change, ChangeDevice };
Vt8RequestEffect vt8MpiRequestEffect(const Vt8MpiCommand& cmd);
Vt8RequestEffect vt8DriverRequestEffect(uint8_t opcode);

// Whether the request reads a configuration page asking for every byte of
// its page buffer, the last buffer of its answer: its answer is the first
// bytes of the answer to the same read with a longer buffer. Such a request
// is kept without the page buffer's length and PageLength.
bool vt8ReadsWholePageBuffer(const Vt8MpiCommand& cmd);
// The kept answer to the request (the request's bytes as the driver gets
// them), copied into answer when one of that length is kept, or a longer one
// of a whole-buffer page read.
bool vt8RecallAnswer(uint32_t ctrlId, const std::string& request, uint8_t* answer, size_t length);
// Copies the answer kept for the request into bytes; false when none is kept.
bool vt8KeptBytes(uint32_t ctrlId, const std::string& request, std::vector<uint8_t>& bytes);
// How a kept answer serves later requests: only the same request
// (Exact); also shorter reads of the same page (WholePage: a whole-buffer
// page read); or, like Exact, but outliving a request that changes one
// device (TargetList: the driver's target list).
enum class Vt8KeptAs { Exact, WholePage, TargetList };
void vt8KeepAnswer(uint32_t ctrlId, std::string request, const uint8_t* answer, size_t length,
                   Vt8KeptAs as = Vt8KeptAs::Exact);
// The entries of a driver target list of the given length: as many as its
// count says, the list's length holds and the list can hold at most.
size_t vt8TargetCount(const uint8_t* list, size_t length);
Vt8TargetEntry vt8TargetAt(const uint8_t* list, size_t index);
// The device handle of the first entry of the persistent id in the kept
// target list answering the request: Unknown when no list is kept, Absent
// when the kept list does not name the id.
enum class Vt8KeptTarget { Unknown, Absent, Found };
Vt8KeptTarget vt8KeptTargetHandle(uint32_t ctrlId, const std::string& request, uint16_t persistentId,
                                  uint16_t* handle);
void vt8ForgetAnswers(uint32_t ctrlId);
// Drops the controller's answers but its driver's target list.
void vt8ForgetDeviceAnswers(uint32_t ctrlId);
void vt8ForgetAllAnswers();
uint32_t closeHandle(VT8_CTRL_T* ctrl);
int getOsConfFilePath(char* buffer, size_t size);
// Reads a file the library takes by itself (its ini file) whole into out:
// only a regular file of at most maxBytes. The name is looked at before
// anything is opened, so a FIFO is never opened and a device never read;
// the open itself never waits. Missing also stands for a file that cannot be
// opened; out is empty unless Ok.
enum class Vt8FileRead { Ok, Missing, NotRegular, TooLarge, ReadFailed };
Vt8FileRead vt8ReadRegularFile(const char* path, size_t maxBytes, std::string& out);
uint32_t vt_get_sysfs_mnt_path(char* buffer, size_t size);
uint32_t vt_read_attribute(const char* path, void* buffer, size_t length, ssize_t* count);
uint32_t vt_get_sysfs_link(const char* link, char* target, size_t targetSize);
int vt_is_path_dir(const char* path);
int vt_is_path_file(const char* path);
int vt_is_path_link(const char* path);
uint32_t vt_get_sysfs_bus_path(char* buffer, const char* bus);
uint32_t vt_get_sysfs_class_path(char* buffer, const char* className);
uint32_t vt_get_name_from_path(const char* path, char* name, size_t size);
uint32_t vt_sysfs_get_host_no(uint32_t ctrlId, uint32_t* hostNo);
uint32_t GetBDFfromBusId(uint32_t* bus, uint8_t* device, uint8_t* function, char* busId, uint32_t* segment);
uint32_t vt_sysfs_get_pci_info(uint32_t ctrlId, void* buffer, size_t length);
// Appends src to dst (a buffer of dstSize bytes) without passing its end.
void vt8AppendBounded(char* dst, size_t dstSize, const char* src);

// ---------------------------------------------------------------------------
// System state and controller list
// ---------------------------------------------------------------------------
struct Vt8PrintStringNode {
    uint16_t eventCode;
    uint16_t stringLength;
    uint8_t numArgs;
    Mpi3PrintStringArg* argMap;
    char* text;                // stringLength bytes plus a terminator
    Vt8PrintStringNode* next;
    Vt8PrintStringNode* left;
    Vt8PrintStringNode* right;
};

struct VT8_CTRL_T {
    uint32_t osCtrlIndex;
    pthread_mutex_t m_mutex;
    uint32_t m_id;
    uint32_t portNum;
    uint32_t personality;
    uint32_t m_deviceID;
    uint16_t replyFrameSize;
    uint8_t pciBus;
    uint8_t pciDevice;
    uint8_t pciFunction;
    // The whole PCI domain: domains behind a volume-management device are
    // numbered from 0x10000.
    uint32_t pciSegment;
    uint8_t adpState;
    uint16_t logDataEntryCount;
    pthread_mutex_t pelTableMutex;
    uint8_t pelTableMutexCreated;
    uint16_t iocRequestFrameSize;
    uint8_t driverType;        // 1 MPI driver, 2 NVMe driver
    VT8_ADAPTER_STAT_T adapterStat;
    // The status of the last request the controller's adapter state
    // refused (reset, fault, not recoverable); 0 while none was.
    uint32_t stateStatus;
    uint32_t pciID;
    Vt8PrintStringNode* printStringListNode;
    Vt8PrintStringNode* printStringTree;
    // The last read of the event texts failed: descriptions are missing.
    uint8_t printStringsUnread;
    VT8_BUF_UNREAD_T printStringsWhy;   // and why, when a request failed
    VT8_CMD_TIMEOUT_T defaultCmdTimeout;
    VT8_CMD_TIMEOUT_T cmdTimeout;
    uint32_t dcmdTimeoutArrySize;
    uint8_t* pDcmdCmdTimeoutArry;
    pthread_mutex_t dcmdTimeoutArryMutex;
    pthread_mutex_t aenCtrlMutex;
    VT8_CTRL_T* next;
};

constexpr uint8_t VT8_DRIVER_TYPE_MPI = 1;
constexpr uint8_t VT8_DRIVER_TYPE_NVME = 2;

constexpr uint32_t VT8_INVALID_CTRL_ID = 0xFFFFFFFF;

struct Vt8ExceptionNode;

struct Vt8SystemState {
    pthread_mutex_t m_systemMutex;
    uint32_t m_ctrlCount;
    uint32_t m_ctrlEntryCount;
    uint8_t libInitialized;
    uint8_t m_utilityType;
    uint8_t cmdResponsePollRetryCount;
    uint32_t cmdResponsePollIntervalInMilliSeconds;
    VT8_CTRL_T* m_firstCtrlNode;
    Vt8ExceptionNode* exceptionHdrTree;
};

extern Vt8SystemState gVT8System;

// One event registration (0/1). The flags are read by other threads than
// the one that writes them, so they are atomic.
struct Vt8AenRegistration {
    uint32_t regId;
    uint32_t currentSequenceNum;       // next firmware sequence number to deliver
    std::atomic<uint8_t> workerThreadInProg;
    std::atomic<uint8_t> unregisterFlag;
    uint8_t eventType;                 // 1 library events, 2 controller firmware events
    std::atomic<uint8_t> isDirty;
    std::atomic<uint8_t> haltAEN;
    uint64_t context;
    VT8_AEN_CB_PARAMS cbParams;
    VT8_AEN_CALLBACK ptrFunc;
    uint32_t ctrlId;
    uint32_t evtSeqNum;
    uint16_t evtLocale;
    uint16_t evtClass;
    Vt8AenRegistration* next;
};

struct Vt8AenState {
    pthread_mutex_t regMutex;
    uint32_t regCount;
    uint8_t initialised;               // a registration succeeded: the monitor runs
    uint32_t nextRegId;
    Vt8AenRegistration* head;
};
extern Vt8AenState gVT8Aen;
// Set when the event monitor stops; monitors and workers end on it.
extern std::atomic<uint8_t> gQuitAEN;

void resetSystemState();
uint32_t getSystemCtrl(uint32_t id, VT8_CTRL_T** out);
uint32_t getSystemCtrlWithoutMutex(uint32_t id, VT8_CTRL_T** out);
uint32_t getSystemCtrlByPosition(uint32_t position, VT8_CTRL_T** out);
uint32_t getSystemCtrlByPositionWithoutMutex(uint32_t position, VT8_CTRL_T** out);
uint32_t getSystemCtrlByPortNum(uint8_t port, VT8_CTRL_T** out);
uint32_t system_getCtrlByPciID(uint32_t pciId, VT8_CTRL_T** out);
uint32_t getSystemCtrlIndex(uint32_t id);
int isCtrlIdValid(uint32_t id);
uint32_t addSystemCtrl(const VT8_CTRL_T* record);
uint32_t removeSystemCtrl(uint32_t id);
uint32_t removeSystemCtrlByPos(uint32_t position);
void initCtrlRecord(VT8_CTRL_T* record);
uint32_t getCtrlCount();
uint8_t isLibInitialized();
void setLibInitialized(uint8_t value);
uint32_t initializeMutexes();
uint32_t destroyMutexes();
// Driver adapter state (0..4) to the library's state and condition; a state
// above 4 leaves the record as it is.
void applyDriverAdapterState(VT8_CTRL_T* ctrl, uint8_t driverState);
// IOC Facts IOCExceptions to the ready condition.
void applyIOCExceptions(VT8_CTRL_T* ctrl, uint16_t iocExceptions);
// A controller the driver lists whose adapter information could not be read:
// failed, with the failing status and errno kept, PCI location unknown. It
// stays so for the life of the library (no later read moves it).
void markCtrlUnreadable(VT8_CTRL_T* ctrl, uint32_t status, uint32_t err);
bool isCtrlUnreadable(const VT8_CTRL_T* ctrl);

// ---------------------------------------------------------------------------
// Entry helpers
// ---------------------------------------------------------------------------
uint32_t validateVT8APIHeaderInfo(const void* header);
uint32_t validateVT8ArrayHeaderInfo(const void* header);
// An input buffer's single header, copied into h: INVALID_PARAMETER when the
// buffer is shorter than one or the header is not a single one,
// DATA_BUF_LENGTH when it announces no bytes. The caller names the cause.
uint32_t readInputHeader(const VT8_DATA_BUF_T& buf, VT8_API_HEADER_SINGLE& h);

inline uint8_t* vt8BufPtr(const VT8_DATA_BUF_T& buf)
{
    return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(buf.u.address));
}
inline uint64_t vt8BufAddr(const void* p)
{
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
}

// The firmware carried the command out: it accepted it (0), or did it and
// says more about it (1, "done, with information"). Either way the records
// it answered with are filled and are the caller's to use.
constexpr uint16_t kVt8FwDoneWithInformation = 1;
inline bool vt8FirmwareCarriedOut(uint16_t fwStatus)
{
    return fwStatus == 0 || fwStatus == kVt8FwDoneWithInformation;
}

// A zeroed packet with room for n descriptors, freed with vt8FreePacket.
LibCmdParam* vt8AllocPacket(uint32_t numDataBufs);
void vt8FreePacket(LibCmdParam* plcp);

// ---------------------------------------------------------------------------
// Driver transport
// ---------------------------------------------------------------------------
struct Vt8MpiCommand {
    VT8_CMD_RSP_T* pVt8Rsp;
    uint32_t ctrlId;
    uint16_t msgWords;
    uint16_t timeout;
    Vt8BufEntryList* bufEntryList;
    void* mpiMsg;
    // Set by issueMpiCallToDriver: the bytes at the end of what comes in
    // (the in-buffers in entry order) that the driver reports as not moved
    // (its residual); 0 where the driver tells none.
    uint32_t dinResidual = 0;
};

struct Vt8DriverNodes {
    int ghBsgKelvDev[VT8_MAX_DRIVER_NODES];
    int ghBsgDeviceNode[VT8_MAX_DRIVER_NODES];
    int ghNVMeDev[VT8_MAX_DRIVER_NODES];
    int ghNVMeDeviceNode[VT8_MAX_DRIVER_NODES];
    int ghKelvDev;
    uint32_t gTotalCtrlCount;
    uint32_t bsgCount;
    uint32_t nvmeCount;
    uint8_t bsgOpen;
    uint8_t legacyOpen;
    uint8_t nvmeOpen;
};
extern Vt8DriverNodes gVT8Nodes;

// Attempts of an MPI request and of a driver command on EAGAIN.
constexpr unsigned VT8_MPI_EAGAIN_ATTEMPTS = 10;
constexpr unsigned VT8_DRV_EAGAIN_ATTEMPTS = 4;

void resetDriverNodes();
uint32_t getAdapterInfo(uint32_t ctrlId, void* buffer168, uint32_t* errnoOut = nullptr);
uint32_t sysfs_getAdapterState(uint32_t ctrlId, uint8_t* state);
uint32_t driverPassThru(uint32_t ctrlId, uint8_t opcode, void* dataIn, uint32_t dataInLength, void* dataOut,
                        uint32_t dataOutLength, uint32_t* status, uint32_t* errnoOut, uint8_t direction);
uint32_t issueMpiCallToDriver(Vt8MpiCommand* cmd);
uint32_t issueMpiCallToNVMeDriver(Vt8MpiCommand* cmd);
uint32_t issueNVMeAdminCmd(int fd, Vt8NvmeAdminCmd* cmd, uint16_t* result);
uint32_t sendNVMeVendorAdminCmd(int fd, uint8_t opcode, uint32_t cdw10, uint16_t* value, void* data,
                                uint32_t length);
struct Vt8Target {
    uint16_t devHandle;
    uint16_t persistentId;
};
// Starts a new library command: without a command line open, the answers
// kept during the previous one are dropped (Vt8AnswerCache.cpp).
void vt8BeginLibraryCommand();
uint32_t callDriverforTargetDeviceInfo(uint32_t ctrlId, Vt8Target* target, void* ignored, uint32_t* errnoOut);
uint32_t getDevHandleFromPersistentID(uint32_t ctrlId, Vt8Target* target, uint32_t* status);
uint32_t callDriverforDiagReset(uint32_t ctrlId, uint32_t* errnoOut);
uint32_t getPCIInfoFunc(uint32_t ctrlId, void* buffer, size_t length);
uint32_t getDriverVersion(uint32_t ctrlId, VT8_DRIVER_VERSION_T* record);
// Builds the bsg MPI packet for a request (exposed for tests).
size_t vt8BuildBsgMpiPacket(uint8_t* packet, size_t packetSize, uint8_t nodeNumber, uint16_t timeout,
                            const Vt8BufEntryList* list, uint32_t msgBytes);

// Driver commands without an MPI request (target list, change count, logs,
// host diagnostic buffers).
uint32_t getIOCChangeCountFunc(uint32_t ctrlId, uint16_t* changeCount);
uint32_t registerDiagBuff(uint32_t ctrlId, uint8_t type, uint32_t* errnoOut);
uint32_t refreshDiagBuff(uint32_t ctrlId, uint8_t type, uint32_t* errnoOut);
uint32_t uploadDiagBuff(uint32_t ctrlId, const uint8_t* request, uint8_t* output, uint32_t outputLength,
                        uint32_t* errnoOut);
// placedOut (when given) receives the count of entries placed in result.
uint32_t queryDiagBuff(uint32_t ctrlId, uint8_t* result, uint32_t* errnoOut, uint32_t entries,
                       uint32_t* placedOut = nullptr);
uint32_t enableEventPEL(uint32_t ctrlId, uint32_t ignored, uint8_t eventClass, uint16_t localeMask,
                        uint32_t* errnoOut);
uint32_t enableLogData(uint32_t ctrlId, uint32_t ignored, uint32_t* errnoOut);
uint32_t getLogData(uint32_t ctrlId, void* buffer, uint32_t* errnoOut);

// ---------------------------------------------------------------------------
// Discovery
// ---------------------------------------------------------------------------
uint32_t initializeOSResources(VT8_CMD_RSP_T* rsp);
uint32_t init_ioctl_handler(uint32_t* errnoOut);
void closeDriverHandles();
uint32_t discoverCtrlOnOS();
void removeNVMeHandle(uint32_t position);
uint32_t getCtrlAdapterInfo(uint32_t ctrlId, void* buffer168);
uint32_t getNVMeAdapterInfo(uint32_t ctrlId, void* buffer40);

// ---------------------------------------------------------------------------
// Start-up and shut-down
// ---------------------------------------------------------------------------
uint32_t initLib(LibCmdParam* plcp);
uint32_t getCtrlList(LibCmdParam* plcp);
void exitLib();
uint32_t fillCtrlList(LibCmdParam* plcp, int useDiscoveredState);
struct Vt8BdfEntry {
    uint32_t ctrlID;
    uint8_t bus;
    uint8_t device;
    uint8_t function;
    uint32_t segmentNo;
};
// The two exchange passes of the list sort (exposed for tests).
void SortCtrlListBasedOnSegmentNo(uint32_t count, Vt8BdfEntry* temp, VT8_CTRL_LIST_ENTRY_T* list);
void SortCtrlListBasedOnBDFPasses(uint32_t count, Vt8BdfEntry* temp, VT8_CTRL_LIST_ENTRY_T* list);
uint32_t systemCleanUp();
uint32_t ctrlCleanUp(VT8_CTRL_T* ctrl);

// ---------------------------------------------------------------------------
// Exception tree and print strings
// ---------------------------------------------------------------------------
constexpr unsigned VT8_NO_HEADER_FLAGS = 12;
struct Vt8ExceptionRow {
    uint32_t opcode;
    uint8_t noHeader[VT8_NO_HEADER_FLAGS];
};
struct Vt8ExceptionNode {
    Vt8ExceptionRow row;
    Vt8ExceptionNode* left;
    Vt8ExceptionNode* right;
};
extern const Vt8ExceptionRow kDcmdExceptionList[];
extern const unsigned kDcmdExceptionCount;

Vt8ExceptionNode* convertExceptionListArrayToBST(const Vt8ExceptionRow* rows, int first, int last);
void exceptionHdrTableCleanUp(Vt8ExceptionNode* root);
uint32_t checkForHeader(uint32_t opcode, Vt8ExceptionNode** node);
uint32_t buildEventPrintStringTable(LibCmdParam* plcp);
uint32_t refreshPrintStringsTable(LibCmdParam* request);
uint32_t buildTable(VT8_CTRL_T* ctrl);
// Appends the entries of one print-string buffer to the list; the next start
// code and the "more" word come back. Never reads past the buffer; an entry
// whose code does not follow the last one on the list ends the walk, with
// "more" 0.
uint32_t parsePrintStringBuffer(VT8_CTRL_T* ctrl, const uint8_t* buffer, size_t size, uint32_t* nextCode,
                                uint32_t* more, int* stop);
Vt8PrintStringNode* convertSortedListToBTree(Vt8PrintStringNode** list);
uint32_t findPrintStringNode(VT8_CTRL_T* ctrl, uint16_t code, uint16_t* length, uint8_t* numArgs,
                             Mpi3PrintStringArg** argMap, char** text);
void freePrintStringTree(Vt8PrintStringNode* root);
void freePrintStringList(Vt8PrintStringNode* list);

// ---------------------------------------------------------------------------
// RAID-management, configuration-page, event-log and image requests
// ---------------------------------------------------------------------------
struct VT8_MPI_COMMAND_PARAM_T {
    uint32_t ctrlId;
    uint32_t numDataBufElements;
    uint16_t timeout;
    uint64_t context;
    VT8_CMD_RSP_T* pVt8Rsp;
    VT8_DATA_BUF_T* databuf;   // numDataBufElements descriptors
    // Set by issuePELCmd: the bytes at the end of the reply and data-in
    // buffers the driver reports as not moved (its residual).
    uint32_t dinResidual = 0;
};

uint32_t sendDCMDPassthru(LibCmdParam* plcp);
uint32_t sendDCMD(LibCmdParam* plcp);
uint32_t getDCMDTimeout(VT8_CTRL_T* ctrl, uint16_t* timeout, uint32_t opcode);
uint32_t issueRAIDMgmtPassthruCmd(VT8_MPI_COMMAND_PARAM_T* block);
uint32_t mpiCofigPagePassthru(LibCmdParam* plcp);
uint32_t getConfigurationPage(uint32_t ctrlId, void* request, uint32_t requestLength, void* page,
                              uint32_t pageLength, void* descriptor, uint64_t context, VT8_CMD_RSP_T* rsp);
uint32_t setConfigurationPage(uint32_t ctrlId, void* request, uint32_t requestLength, void* page,
                              uint32_t pageLength, void* descriptor, uint64_t context, VT8_CMD_RSP_T* rsp);
uint32_t issueMpiPassthruCmd(VT8_MPI_COMMAND_PARAM_T* block);
uint32_t issuePELCmd(VT8_MPI_COMMAND_PARAM_T* block, uint32_t* comStatus);
uint32_t sendMpiDownloadCI(uint32_t ctrlId, void* request, uint32_t requestLength, void* reply,
                           uint32_t replyLength, void* segment, uint32_t segmentLength, uint64_t context,
                           uint32_t* comStatus);
uint32_t sendMpiUploadCI(uint32_t ctrlId, void* request, uint32_t requestLength, void* reply,
                         uint32_t replyLength, void* segment, uint32_t segmentLength, uint64_t context,
                         uint32_t* comStatus);
// IOCStatus of a reply buffer (kind byte first), decoded by its kind.
bool vt8ReplyIOCStatus(const uint8_t* replyBuffer, size_t size, uint16_t* iocStatus, uint32_t* iocLogInfo);
// Checks the header of an outgoing DCMD data buffer.
uint32_t vt8CheckOutgoingHeader(const uint8_t* buffer, uint32_t length);
uint32_t mpiMessagePassthru(LibCmdParam* plcp);

// ---------------------------------------------------------------------------
// Configuration pages and IOC Facts
// ---------------------------------------------------------------------------
uint32_t getIOCFacts(uint32_t ctrlId, void* facts112, uint64_t context, VT8_CMD_RSP_T* rsp);
uint32_t getManPage0(uint32_t ctrlId, void* page, uint64_t context, VT8_CMD_RSP_T* rsp);
uint32_t getManPage1(uint32_t ctrlId, void* page, uint64_t context, VT8_CMD_RSP_T* rsp);
uint32_t getIOUnitPage0(uint32_t ctrlId, void* page, VT8_CMD_RSP_T* rsp);
uint32_t getIOUnitPage4(uint32_t ctrlId, void* page, VT8_CMD_RSP_T* rsp);
uint32_t getIOUnitPage10(uint32_t ctrlId, void* page, uint64_t context, VT8_CMD_RSP_T* rsp);
uint32_t getIOCPage0(uint32_t ctrlId, void* page, uint64_t context, VT8_CMD_RSP_T* rsp);
uint32_t getIOCPage2(uint32_t ctrlId, void* page, VT8_CMD_RSP_T* rsp);
uint32_t getSASIOUnitPage0(uint32_t ctrlId, void* page, uint32_t length, uint8_t action, uint64_t context,
                           VT8_CMD_RSP_T* rsp);
uint32_t getPCIeIOUnitPage0(uint32_t ctrlId, void* page, uint32_t length, uint8_t action, uint64_t context,
                            VT8_CMD_RSP_T* rsp);
uint32_t getSASExpanderPage0(uint32_t ctrlId, void* page, uint16_t handle, uint8_t form, uint64_t context,
                             VT8_CMD_RSP_T* rsp);
uint32_t getSASExpanderPage1(uint32_t ctrlId, uint16_t handle, void* page, uint8_t phy, uint64_t context,
                             VT8_CMD_RSP_T* rsp);
uint32_t getPCIeSwitchPage0(uint32_t ctrlId, void* page, uint16_t handle, uint8_t form, uint64_t context,
                            VT8_CMD_RSP_T* rsp);
uint32_t getPCIeSwitchPage1(uint32_t ctrlId, uint16_t handle, void* page, uint8_t port, uint64_t context,
                            VT8_CMD_RSP_T* rsp);
uint32_t getEnclosurePage0(uint32_t ctrlId, void* page, uint16_t handle, uint8_t form, void* descriptor,
                           VT8_CMD_RSP_T* rsp);
uint32_t getDevicePage0(uint32_t ctrlId, void* page, uint16_t handle, uint8_t form, void* descriptor,
                        uint64_t context, VT8_CMD_RSP_T* rsp);
uint32_t sendIOUnitControlReq(uint32_t ctrlId, void* reply, uint32_t replyLength, uint64_t context,
                              uint32_t* comStatus, const void* request64);

// ---------------------------------------------------------------------------
// Time-outs, reset, PCI information
// ---------------------------------------------------------------------------
// The bytes of a command time-out entry its readers reach: the opcode at 8,
// the seconds at 12.
constexpr size_t VT8_TIMEOUT_ENTRY_BYTES = 14;
uint32_t updateCommandResponseTimeouts(VT8_CTRL_T* ctrl);
// Merges the firmware's time-outs into the defaults (pure).
VT8_CMD_TIMEOUT_T mergeCommandTimeouts(const VT8_CMD_TIMEOUT_T& defaults, const VT8_CMD_TIMEOUT_T& value,
                                       const VT8_CMD_TIMEOUT_T& bitmap);
uint32_t getStaticControllerInfo(uint32_t ctrlId, void* staticInfo336, VT8_CMD_RSP_T* response);
// Whether the controller's properties allow a reset; when not, *refusal is
// the status the reset fails with.
bool isCtrlResetAllowed(VT8_CTRL_T* ctrl, uint32_t* refusal);
uint32_t resetAdapter(LibCmdParam* plcp);
uint32_t getPCIInfo(LibCmdParam* plcp);
// Finds the PCI Express capability in a 256-byte configuration image and
// returns the two 32-bit values at its offsets 0x12 and 0x18 (of the header
// itself when there is none).
void vt8PcieCapabilityValues(const uint8_t* config256, uint32_t* at12, uint32_t* at18);

// ---------------------------------------------------------------------------
// Library parameters
// ---------------------------------------------------------------------------
uint32_t getLibParameters(LibCmdParam* plcp);
uint32_t setLibParameters(LibCmdParam* plcp);

// ---------------------------------------------------------------------------
// Controller services
// ---------------------------------------------------------------------------
uint32_t getControllerSerialNumber(uint32_t ctrlId, uint8_t* staticInfo, uint8_t* bitmap, uint64_t context);
// Finds the "SN" / "S2" keyword in a VPD image of vpdLength bytes (pure).
bool vt8FindVpdSerial(const uint8_t* vpd, size_t vpdLength, const uint8_t** serial, size_t* serialLength);
uint32_t getIOCChangeCount(LibCmdParam* plcp);
uint32_t refreshCtrlCache(LibCmdParam* plcp);
uint32_t isDiagBufferTypeSupported(uint32_t ctrlId, uint8_t type);
uint32_t SendDiagBufferRegister(LibCmdParam* plcp);
uint32_t SendDiagBufferQuery(LibCmdParam* plcp);
uint32_t SendDiagBufferRefresh(LibCmdParam* plcp);
uint32_t SendDiagBufferUpload(LibCmdParam* plcp);
uint32_t SendDiagBufferManage(LibCmdParam* plcp);

// Why a request of the library's own failed, as a pending buffer carries
// it: rc the library's answer, com the driver's errno (with
// VT8_STATUS_IOCTL_FAILED), ioc the IOC status of the reply, pelStatus the
// event log's own status in a reply of the event log. Nothing when
// none of them gives a status.
inline VT8_BUF_UNREAD_T vt8UnreadOf(uint32_t rc, uint32_t com, uint16_t ioc, uint16_t pelStatus = 0)
{
    if (rc == VT8_STATUS_IOCTL_FAILED && com != 0)
        return VT8_BUF_UNREAD_T{VT8_BUF_UNREAD_ERRNO, com & 0xFFFFu};
    if ((ioc & 0x7FFF) != 0)
        return VT8_BUF_UNREAD_T{VT8_BUF_UNREAD_IOC, ioc & 0x7FFFu};
    if (pelStatus != 0)
        return VT8_BUF_UNREAD_T{VT8_BUF_UNREAD_PEL, pelStatus};
    if ((rc & 0xFFFF0000u) == 0x10000000u)
        return VT8_BUF_UNREAD_T{VT8_BUF_UNREAD_LIBRARY, rc & 0xFFFFu};
    return VT8_BUF_UNREAD_T{VT8_BUF_UNREAD_NONE, 0};
}

// ---------------------------------------------------------------------------
// Component and version information
// ---------------------------------------------------------------------------
uint32_t getComponentInfo(LibCmdParam* plcp);
uint32_t getLibraryVersion(VT8_LIB_VERSION_T* record);
// *why (when given) tells why the first component that could not be read
// was not: the answer that a pending buffer carries.
uint32_t getFlashComponentVersion(uint32_t ctrlId, uint32_t length, uint8_t* buffer, uint64_t context,
                                  VT8_BUF_UNREAD_T* why = nullptr);
uint32_t SkipPLDMheader(const uint8_t* image, uint32_t* headerSize, uint32_t ignored1, uint32_t ignored2);
uint32_t getComponentImage(uint32_t ctrlId, uint32_t number, uint8_t* header256, char* text1, char* text2,
                           char* text128, uint64_t context);
uint32_t getFirmwarePackageDeatils(uint32_t ctrlId, uint8_t* record, uint64_t context);

// ---------------------------------------------------------------------------
// Persistent event log (services/PelCommands.cpp, services/PelLog.cpp)
// ---------------------------------------------------------------------------
// One request per persistent-event-log action; the reply buffers are 28
// bytes, all of which are asked (the log's own status is at byte 20).
uint32_t pelGetPrintStringsAction(uint32_t ctrlId, uint16_t firstCode, uint8_t* buffer4096, uint8_t* reply28,
                                  uint64_t context, uint32_t* status);
uint32_t pelGetSequenceNumberAction(uint32_t ctrlId, uint8_t* seq24, uint8_t* reply28, uint64_t context,
                                    uint32_t* comStatus);
uint32_t pelGetCountAction(uint32_t ctrlId, const VT8_EVENT_IN* in, uint8_t* count4, uint8_t* reply28,
                           uint64_t context, uint32_t* comStatus);
// *arrived: the bytes of `data` that arrived (the driver's residual taken
// off `length`).
uint32_t pelGetLogAction(uint32_t ctrlId, const VT8_EVENT_IN* in, uint8_t* data, uint32_t length, uint8_t* reply28,
                         uint64_t context, uint32_t* comStatus, uint32_t* arrived);
uint32_t pelClearAction(uint32_t ctrlId, uint8_t* reply28, uint64_t context, uint32_t* comStatus);
uint32_t pelAckAction(uint32_t ctrlId, uint32_t seqNum, uint8_t safeMode, uint8_t* reply28, uint64_t context,
                      uint32_t* comStatus);
uint32_t pelWaitAction(uint32_t ctrlId, const VT8_EVENT_IN* in, uint32_t* comStatus);
uint32_t pelAbortAction(uint32_t ctrlId, uint32_t* comStatus);
// The outcome of one action in the packet's response (VTStatus, VTExtStat,
// IOCStatus, IOCLogInfo, PELogStatus, comStatus).
void pelOutcome(LibCmdParam* plcp, uint32_t actionStatus, const uint8_t* reply28, uint32_t comStatus,
                uint16_t* iocStatus);
// Whether a read's reply says only that the log holds no event at the
// sequence number asked (PEL status 1, nothing else failed): the read
// finds none there. Any other PEL status fails the action.
bool pelNoEventThere(const uint8_t* reply28);
// The descriptions of the events one read of the persistent log answered
// (`bytes` as they arrived), decoded as pelGetLog decodes them.
std::vector<std::string> vt8DecodePelAnswer(VT8_CTRL_T* ctrl, const uint8_t* answer, size_t bytes);
// Any class up to 6 (fault) and any locale mask.
bool isEvtMasksValid(uint16_t locale, uint8_t eventClass);

// The argument values the maps name, read only inside the event's data.
std::vector<Vt8EventArg> vt8ExtractEventArgs(const Mpi3PrintStringArg* maps, unsigned count, const uint8_t* argData,
                                             uint32_t argSize, const uint8_t* fixedFormat, uint32_t fixedSize);
// The description of an event: the print string as it stands without
// arguments, filled with 1 to 12 arguments, else a fixed notice.
std::string vt8EventDescription(const char* format, size_t formatLength, const std::vector<Vt8EventArg>& args);

// ---------------------------------------------------------------------------
// Event notification (services/AenServices.cpp) and the event monitor
// (Vt8Monitor.cpp)
// ---------------------------------------------------------------------------
uint32_t enableAEN(uint32_t ctrlId, uint64_t context);
void notifyEventsHost();
void* eventWorkerThread(void* registration);
uint32_t createAenHandler();
void cleanUpAenHandler();
uint32_t createEventThread(Vt8AenRegistration* registration);
// A library event (codes 0-3) to every library-event registration.
uint32_t logVantorumEvent(uint16_t code, uint32_t ctrlId = 0, uint8_t previousState = 0, uint8_t currentState = 0);

// ---------------------------------------------------------------------------
// Library services of other areas used by the core
// ---------------------------------------------------------------------------
uint32_t getControllerInfo(LibCmdParam* plcp);
uint32_t getPDInfo(LibCmdParam* plcp);
uint32_t getPdAUInfo(LibCmdParam* plcp);
void cleanUpAenRegistration();
uint32_t registerAENs(LibCmdParam* plcp);
uint32_t unRegisterAENs(LibCmdParam* plcp);
uint32_t downloadCI(LibCmdParam* plcp);
uint32_t getTopologyInfo(LibCmdParam* plcp);
uint32_t getOsDevicesName(LibCmdParam* plcp);
uint32_t getBootDeviceInfo(LibCmdParam* plcp);
uint32_t uploadCI(LibCmdParam* plcp);
uint32_t readComponentImageDetails(LibCmdParam* plcp);
uint32_t sendSCSIPassthru(LibCmdParam* plcp);
uint32_t sendSMPPassthru(LibCmdParam* plcp);
uint32_t sendNVMEEncapPassthru(LibCmdParam* plcp);
uint32_t pelGetSequenceNumber(LibCmdParam* plcp);
uint32_t pelGetCount(LibCmdParam* plcp);
uint32_t pelGetLog(LibCmdParam* plcp);
uint32_t pelGetPrintStrings(LibCmdParam* plcp);
uint32_t pelClear(LibCmdParam* plcp);
uint32_t pelAcknowledge(LibCmdParam* plcp);

constexpr uint32_t KV8_DCMD_CTRL_INFO_GET = 0x01010000;
constexpr uint32_t KV8_DCMD_CTRL_PROPERTIES_GET = 0x01020100;
constexpr uint32_t KV8_DCMD_CMD_TIMEOUT_GET = 0x0C010000;
constexpr uint32_t KV8_DCMD_QUERY_LIST = 0x00010000;
constexpr uint32_t KV8_DCMD_PD_INFO_GET = 0x02010000;
constexpr uint32_t KV8_DCMD_PD_AU_INFO_GET = 0x02020000;
