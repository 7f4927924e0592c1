// Internal interfaces of the library's device services: the SCSI, SMP and
// NVMe request builders, the commands the library sends to drives itself,
// the operating-system disk mapping, the readers of firmware facts about one
// device, and the library-served drive and access-unit information.
// Nothing outside storagelib/ (and its tests) includes this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "storagelib/Vt8Internal.h"
#include "storagelib/abi/Answer.h"
#include "storagelib/abi/ScsiDevice.h"
#include "storagelib/abi/Vt8DeviceTypes.h"

// ---------------------------------------------------------------------------
// SCSI, SMP and NVMe requests
// ---------------------------------------------------------------------------
// `internal` is 1 for the library's own device commands: their sense data
// decide the result (the 0xF000000x outcome codes) and may ask for an
// immediate retry (`busy`); 0 for the pass-through command of a caller.
// `arrived`, when given, receives the bytes of the data that arrived (0
// unless the command succeeded): the transfer the controller reports. An
// NVMe reply carries no such count: its data arrived whole, or (an underrun)
// what arrived is not known, and 0 is given.
uint32_t issueSCSIPassthruCmd(VT8_MPI_COMMAND_PARAM_T* block, uint8_t* busy, uint8_t internal, uint8_t passthru,
                              uint32_t* arrived = nullptr);
uint32_t issueSMPPassthruCmd(VT8_MPI_COMMAND_PARAM_T* block);
uint32_t issueNVMEEncapPassthru(VT8_MPI_COMMAND_PARAM_T* block, uint8_t internal, uint32_t* arrived = nullptr);

// Request builders offered to callers of the library (no library command
// uses them).
uint32_t issueDriveSpinUpCmd(uint32_t ctrlId, uint16_t persistentId, uint8_t timeout, VT8_CMD_RSP_T* rsp);
uint32_t issueFireSCSIInquiry(uint32_t ctrlId, uint16_t persistentId, uint16_t allocationLength, void* buffer,
                              VT8_CMD_RSP_T* rsp);
uint32_t getDriverPage0(uint32_t ctrlId, void* page28, uint8_t* ssuTimeout, uint8_t* turRetries,
                        uint8_t* turInterval);
uint32_t getDriverPage1(uint32_t ctrlId, void* page40);

// Sense key, additional sense code and qualifier of a sense buffer of
// `length` valid bytes; false when the response code is neither fixed nor
// descriptor format or the bytes needed are missing.
struct Vt8Sense {
    uint8_t responseCode;
    uint8_t key;
    uint8_t asc;
    uint8_t ascq;
};
bool vt8ParseSense(const uint8_t* sense, size_t length, Vt8Sense* out);

// An outcome code of the library's own SCSI commands (top four bits set).
inline bool vt8IsOutcomeCode(uint32_t status) { return (status & 0xF0000000u) == 0xF0000000u; }

// Whether a device read that returned rc failed: any failure but the
// device's ILLEGAL REQUEST, which says it has no such page or command (the
// field is then absent, not unknown).
bool vt8DeviceReadFailed(uint32_t rc, const VT8_CMD_RSP_T* rsp);

// ---------------------------------------------------------------------------
// The library's own device commands
// ---------------------------------------------------------------------------
// `arrived`, when given, receives the bytes of the answer that arrived (0
// unless the command succeeded); its reader reads them through
// fw::DeviceAnswerView (storagelib/abi/Answer.h). A page that gives its own
// length and claims more than arrived fails the command.
uint32_t fireSCSIInquiry(uint32_t ctrlId, uint16_t persistentId, uint16_t allocationLength, void* buffer,
                         uint8_t pageCode, uint64_t lun, uint64_t context, VT8_CMD_RSP_T* rsp,
                         uint32_t* arrived = nullptr);
uint32_t fireNVMEIdentify(uint32_t ctrlId, uint16_t persistentId, uint16_t dataLength, void* buffer,
                          uint64_t context, VT8_CMD_RSP_T* rsp, uint32_t* arrived = nullptr);
uint32_t fireSATAPassthru(uint32_t ctrlId, uint16_t persistentId, uint16_t transferLength, void* buffer,
                          uint8_t ataCommand, uint64_t lun, uint64_t context, VT8_CMD_RSP_T* rsp,
                          uint32_t* arrived = nullptr);
// READ CAPACITY (16), or (10) where the drive refuses it or the request
// failed without telling why; an answer short of the fields read is the
// drive's failed read (VT8_STATUS_FW_SCSI_IO). When protectionUnknown is given, it is set
// when READ CAPACITY (10) answered for a READ CAPACITY (16) that failed (not
// refused): the protection and the exponent, which only (16) gives, are
// then not known.
uint32_t fireReadCapacity(uint32_t ctrlId, uint16_t persistentId, uint64_t* blocks, uint32_t* blockLength,
                          uint32_t* exponent, uint8_t* protectionType, uint8_t* protectionEnabled, uint64_t lun,
                          uint64_t context, VT8_CMD_RSP_T* rsp, uint8_t* protectionUnknown = nullptr);
uint32_t isSedDrive(uint32_t ctrlId, uint16_t persistentId, void* buffer, uint32_t length, uint64_t context,
                    VT8_CMD_RSP_T* rsp, uint8_t* notSed, uint32_t* arrived = nullptr);
// The count is the list length the device reports / 8 (its header read
// within what arrived); `listHeld`, when given, receives the bytes of the
// list that may be read (header included: within its length, the buffer and
// what arrived). A list whose header did not arrive fails the command.
uint32_t reportLunsScsiCmd(uint32_t ctrlId, uint16_t persistentId, uint32_t allocationLength, void* buffer,
                           uint16_t* lunCount, uint64_t context, VT8_CMD_RSP_T* rsp, uint32_t* listHeld = nullptr);
uint32_t fireTURCmd(uint32_t ctrlId, uint16_t persistentId, uint64_t lun, VT8_CMD_RSP_T* rsp);
uint32_t fireSCSIModeSense(uint32_t ctrlId, uint16_t persistentId, uint8_t pageCode, uint8_t pageControl,
                           uint8_t subpage, void* buffer, uint8_t allocationLength, uint64_t lun, uint64_t context,
                           VT8_CMD_RSP_T* rsp, uint32_t* arrived = nullptr);
uint32_t fireSCSILogSense(uint32_t ctrlId, uint16_t persistentId, VT8_CMD_RSP_T* rsp, void* buffer,
                          uint8_t allocationLength, uint64_t lun, uint64_t context, uint32_t* arrived = nullptr);

// A REPORT LUNS answer in `list` of which reportLunsScsiCmd's `listHeld`
// bytes may be read; the LUN value its entry k stands for (the entry read as
// stored), k < vt8LunEntries(view); and the logical unit number a LUN value
// addresses (peripheral or flat addressing).
fw::DeviceAnswerView vt8LunList(const std::vector<uint8_t>& list, uint32_t listHeld);
size_t vt8LunEntries(const fw::DeviceAnswerView& list);
uint64_t vt8LunValue(const fw::DeviceAnswerView& list, size_t k);
uint32_t vt8LunNumber(uint64_t lunValue);

// ---------------------------------------------------------------------------
// Operating-system disk mapping
// ---------------------------------------------------------------------------
#pragma pack(push, 1)
struct Vt8TargetDevice {
    uint16_t devHandle;
    uint16_t persistentId;           // 0xFFFF: skipped
    uint32_t targetId;
    uint8_t bus;
    uint8_t matched;                 // a host disk carries one of its LUNs
    uint8_t reserved[2];
};
constexpr unsigned VT8_TARGET_MAP_CAPACITY = 2048;
struct Vt8TargetDeviceMap {
    uint16_t count;
    Vt8TargetDevice entry[VT8_TARGET_MAP_CAPACITY];
};

struct Vt8OsDisk {
    uint16_t persistentId;
    uint8_t reserved[2];
    uint32_t bus;
    uint32_t targetId;
    uint8_t reserved2[4];
    uint8_t lun[8];
    uint16_t nameLength;
    uint16_t zero;
    char name[256];                  // no terminator
};
constexpr unsigned VT8_OS_DISK_CAPACITY = 1024;
struct Vt8OsDiskList {
    uint16_t listCount;
    Vt8OsDisk entry[VT8_OS_DISK_CAPACITY];
};
#pragma pack(pop)
static_assert(sizeof(Vt8TargetDevice) == 12, "target device");
static_assert(sizeof(Vt8TargetDeviceMap) == 24578, "target device map");
static_assert(sizeof(Vt8OsDisk) == 284, "os disk");
static_assert(sizeof(Vt8OsDiskList) == 290818, "os disk list");

uint32_t getTargetDeviceInfoList(uint32_t ctrlId, Vt8TargetDeviceMap* map, uint32_t* errnoOut);
// A device whose LUN list cannot be read counts as one without LUNs; a read
// of a device that fails or is refused (REPORT LUNS, VPD 0x83) sets
// `incomplete`, since a unit it left unread may be one of the disks.
uint32_t getOsDiskInformation(uint32_t ctrlId, uint64_t context, Vt8TargetDeviceMap* map, Vt8OsDiskList* list,
                              bool* incomplete);
uint32_t getSCSIInquiryByDevName(const char* path, uint8_t pageCode, uint32_t length, uint8_t* out);
uint32_t getOsDeviceNameFromDeviceNumber(uint32_t number, char* out, size_t outSize);
uint32_t isOSFoundInScsiIoctGetIdLunCall(const char* path, uint32_t targetId);

// ---------------------------------------------------------------------------
// Boot device
// ---------------------------------------------------------------------------
// `failedRead`, when given, receives the response of a block read that
// failed, for the caller to report as that read's own status.
uint32_t getPartitionInfo(uint32_t ctrlId, uint16_t persistentId, uint64_t lun, uint64_t sizeInBlocks,
                          uint16_t blockSize, uint8_t* bootIndicator, uint64_t context,
                          VT8_CMD_RSP_T* failedRead = nullptr);
uint32_t getDeviceLBAData(uint32_t ctrlId, uint16_t persistentId, uint64_t lun, void* buffer, uint64_t firstBlock,
                          uint16_t blockCount, uint32_t transferLength, uint64_t context, VT8_CMD_RSP_T* rsp);
// The boot indicator of a disk's first blocks, read through `readBlocks`
// (first block, block count, buffer of count x block size); pure apart from
// the reads.
struct Vt8BlockReader {
    virtual ~Vt8BlockReader() = default;
    virtual uint32_t read(uint64_t firstBlock, uint16_t count, uint8_t* buffer) = 0;
};
uint32_t vt8BootIndicator(Vt8BlockReader& reader, uint64_t sizeInBlocks, uint16_t blockSize, uint8_t* indicator);

// ---------------------------------------------------------------------------
// Firmware facts about one device
// ---------------------------------------------------------------------------
constexpr unsigned VT8_DEVICE_LIST_CAPACITY = 1024;   // ids the callers hold
constexpr uint32_t VT8_DEVICE_LIST_BITMAP_BYTES = 2048;

uint32_t getVt8DeviceList(uint32_t ctrlId, uint8_t queryType, uint32_t queryParameter, uint16_t* count,
                          uint16_t* ids, uint16_t capacity);
uint32_t getVt8VirtualdriveInfo(uint32_t ctrlId, uint16_t targetId, void* record24, uint64_t context);
uint32_t getLDProgress(uint32_t ctrlId, uint16_t targetId, void* record32, uint64_t context);
// countFailed, when given, is set when the drive had to be asked for its
// units and that read failed: the count then stays as it was.
uint32_t getPdStaticDynamicInfo(uint32_t ctrlId, uint16_t persistentId, uint8_t* staticInfo56, uint8_t* dynamicInfo64,
                                uint8_t* staticBitmap56, uint8_t* dynamicBitmap64, uint8_t* sesFlag,
                                uint16_t* lunCount, uint64_t context, VT8_CMD_RSP_T* rsp,
                                uint8_t* countFailed = nullptr);
uint32_t getNVMeBDFForNSPF(uint32_t ctrlId, uint8_t* adapterRecord);

// ---------------------------------------------------------------------------
// Library-served drive and access-unit information
// ---------------------------------------------------------------------------
// A failure of one of the library's drive commands, as reported at the end
// of the request (extended status 0x35 with a reason code).
struct Vt8ScsiCmdStat {
    uint32_t scsiStatus;             // the outcome code, 0 none
    uint32_t fwStatus;               // 1
    uint16_t cmdExtStatus;           // 0x35
    uint8_t reasonCode;              // 8 to 11
};
constexpr uint16_t VT8_EXT_STATUS_LIB_DRIVE_CMD = 0x35;

void setSCSICmdStat(uint32_t outcome, Vt8ScsiCmdStat* record);
void setBufferStatus(VT8_DATA_BUF_RESULT_T* entry, uint32_t status, uint32_t length);
// Writes a recorded drive-command failure into a response (no change when
// none was recorded).
void vt8ReportScsiCmdStat(const Vt8ScsiCmdStat& record, VT8_CMD_RSP_T* rsp);
// Records a failed device read (whatever its status) for the response; the
// first failure is kept.
void vt8RecordDeviceReadFailure(uint32_t rc, Vt8ScsiCmdStat* record);

// `failedRead`, when given, receives the response of the first device read
// that failed (not one the device refused as illegal).
uint32_t fillLimitedPDAUInfoForNSPF(LibCmdParam* plcp, uint32_t ctrlId, uint16_t persistentId,
                                   VT8_CMD_RSP_T* failedRead = nullptr);

// ---------------------------------------------------------------------------
// Access-unit information
// ---------------------------------------------------------------------------
constexpr size_t VT8_AU_REF_SIZE = 16;
constexpr size_t VT8_AU_INFO_SIZE = 88;
// The bytes of a unit information element its readers reach (the unit type
// at 75).
constexpr size_t VT8_AU_INFO_READ_BYTES = 76;
constexpr size_t VT8_SCSI_DATA_ENTRY_SIZE = 520;   // u32 length, then up to 512 bytes

// Writes an array header (type 2) / a single-structure header (type 1),
// keeping bits 6-7 of byte 0.
void setApiArrayHeader(uint8_t* header, uint8_t status, uint16_t available, uint16_t count, uint16_t elementSize);
void setApiHeader(uint8_t* header, uint8_t status, uint32_t size);

// One logical unit's records, for the per-unit fills.
struct Vt8Unit {
    uint32_t ctrlId;
    uint8_t interfaceType;           // 1 SAS, 2 SATA, 3 NVMe
    uint8_t* ref;                    // 16-byte reference element
    uint8_t* info;                   // 88-byte information record
    uint8_t* populated;              // its populated twin
    uint8_t* contract;               // its contract twin
    Vt8ScsiCmdStat* stat;
    uint64_t context;
};

uint32_t fillAllPDAUInfo(Vt8Unit& u, uint8_t unitIndex);
uint32_t fillPDAUInfoUptoFWSupportedLuns(Vt8Unit& u);
uint32_t fillPDAUInfoForUnusableLuns(Vt8Unit& u, uint8_t unitIndex, uint64_t lun);
uint32_t fillWCE(Vt8Unit& u);
uint32_t fillWCEUnchanged(Vt8Unit& u);
uint32_t fillWCEChangeable(Vt8Unit& u);

// An identification buffer (5, 6 or 7) of the access-unit command.
struct Vt8IdBuffer {
    uint8_t* data;
    uint32_t length;
    uint32_t elementSize;            // from the caller's size array
    VT8_DATA_BUF_RESULT_T* entry;    // its status entry
};
uint32_t fillSCSIInquiry(uint32_t ctrlId, uint8_t interfaceType, const uint8_t* refArray, size_t refArrayBytes,
                         Vt8IdBuffer& out, uint8_t* scsiDataEntries, uint64_t context);
uint32_t fillGenDataByInterfaceType(uint32_t ctrlId, bool ses, uint8_t interfaceType, bool inquiryFilled,
                                    const uint8_t* refArray, size_t refArrayBytes, Vt8IdBuffer& out,
                                    const uint8_t* scsiDataEntries, uint64_t context);
uint32_t fillVPDPage83(uint32_t ctrlId, uint8_t interfaceType, const uint8_t* refArray, size_t refArrayBytes,
                       Vt8IdBuffer& out, uint64_t context);
uint32_t getDriveInterfaceType(uint32_t ctrlId, uint16_t persistentId, VT8_CMD_RSP_T* rsp, uint64_t context,
                               uint8_t* interfaceType);
// The namespace id of an NVMe drive's unit behind a REPORT LUNS entry.
uint32_t vt8NamespaceOfLun(uint64_t lunValue);

// ---------------------------------------------------------------------------
// Contracts read once per library run
// ---------------------------------------------------------------------------
// The firmware's contract for an information type does not change while the
// library runs: the drive-information and access-unit services keep what a
// contract request returned, per controller, opcode and information type,
// until the library is started or stopped again or the controller's cache is
// refreshed. `buffers` are the records the request filled, in order.
bool vt8CachedContract(uint32_t ctrlId, uint32_t opcode, uint8_t infoType, std::vector<std::vector<uint8_t>>* buffers);
void vt8RememberContract(uint32_t ctrlId, uint32_t opcode, uint8_t infoType,
                         const std::vector<std::vector<uint8_t>>& buffers);
void vt8ForgetContracts();

// A drive's information records (static, dynamic and their two populated
// bitmaps) as the firmware last answered them. The drive-information service
// leaves them here and the access-unit service of the same drive takes them
// (once) instead of asking the firmware again. Any other firmware command may
// change what a drive reports, so sending one drops every record kept; so do
// the events that drop the contracts.
struct Vt8DriveRecords {
    std::vector<uint8_t> staticInfo, dynamicInfo, staticBitmap, dynamicBitmap;
};
void vt8KeepDriveRecords(uint32_t ctrlId, uint16_t persistentId, Vt8DriveRecords records);
bool vt8TakeDriveRecords(uint32_t ctrlId, uint16_t persistentId, Vt8DriveRecords* records);
void vt8ForgetDriveRecords();
