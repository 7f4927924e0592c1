// The storage library facade: one method per library command or firmware
// management command (DCMD). Methods describe their buffers as descriptors
// and send them through issueVantorumCmd, which builds the command packet,
// calls the library and decodes the outcome. The facade keeps no state.
#pragma once

#include <cstdint>
#include <string>

#include "base/containers/ArrayList.h"
#include "output/FailedReads.h"
#include "storagelib/abi/Answer.h"
#include "storagelib/abi/Kv8Structs.h"
#include "storagelib/abi/Kv8CtrlRecords.h"
#include "storagelib/abi/Vt8LibTypes.h"
#include "transport/Vt8ResponseData.h"

// Size of the response area every caller of issueVantorumCmd supplies.
constexpr uint32_t VT8_CMD_RSP_SIZE = 1328;
// Size of the DCMD frame.
constexpr uint32_t VT8_DCMD_FRAME_SIZE = 112;
// First size offered for a buffer whose size only the reply tells.
constexpr uint32_t VT8_TWO_CALL_FIRST_SIZE = 1024;

// Firmware record sizes.
constexpr uint32_t VT8_PCI_INFO_SIZE = 120;

// Opcodes of this family.
constexpr uint32_t KV8_DCMD_QUERY_LIST_GET = 0x00010000;
constexpr uint32_t KV8_DCMD_CTRL_INFO_GET = 0x01010000;
constexpr uint32_t KV8_DCMD_CTRL_PROP_GET = 0x01020100;
constexpr uint32_t KV8_DCMD_CTRL_PROP_SET = 0x01020200;
constexpr uint32_t KV8_DCMD_CTRL_FUNC_INFO_GET = 0x06010000;

// Query types of the query-list command.
enum : uint8_t {
    KV8_QUERY_TYPE_QUERY_LIST = 0,
    KV8_QUERY_TYPE_FEATURE_COMPATIBILITY_ERROR = 1,
    KV8_QUERY_TYPE_FEATURE_COMPATIBILITY_WARNING = 2,
    KV8_QUERY_TYPE_DRIVE_LIST = 16,
};

// The 32-byte query block a caller hands to getQueryList.
struct KV8_QUERY_BLOCK {
    uint8_t b[32];
};

class VantorumFacade {
public:
    static VantorumFacade* getInstance();

    // ---- transport ----------------------------------------------------
    // Builds one packet, sends it (repeating retryable SCSI replies), copies
    // cmdRsp into rsp and returns the decoded code (0 success).
    uint32_t issueVantorumCmd(uint32_t ctrlId, uint32_t numDataBufs, uint64_t cmdType, uint64_t cmd,
                              uint8_t* rsp, ArrayList<_VT8_DATA_BUF_T>* dataBufs,
                              uint64_t smallParams, const uint8_t* cmdInput, uint64_t unused);
    uint32_t fireVantorumCommand(LibCmdParam* packet);

    // What the last library command sent through issueVantorumCmd answered:
    // its decoded code (0 success), the layer that gave it, and the firmware
    // command it answered (its opcode; 0 for other commands). A number means
    // something only together with its origin and request: ask before the
    // command sends anything else, as the next library command replaces it.
    struct CommandOutcome {
        uint32_t code = 0;
        StatusOrigin origin = StatusOrigin::None;
        uint32_t opcode = 0;
        // The failure is an answer that a reader takes for "not here" (no
        // such device, a page the controller does not have): no failed read.
        bool notHere = false;
        // A failed read of a firmware record: its name ("the drive's logical
        // units (0x02020000)"); empty for a success or any other command.
        std::string failedRecord;
        // The command was carried out but its answer could not be read (a
        // list that does not fit what arrived or its buffer, records that
        // did not arrive): why, in words; empty otherwise.
        std::string unreadAnswer;
        // "Could not read <the record>: <why>." when the answer of a named
        // record could not be read; empty otherwise.
        std::string unreadRecordText() const
        {
            if (unreadAnswer.empty() || failedRecord.empty())
                return std::string();
            return unreadText(failedRecord, unreadAnswer);
        }
    };
    static const CommandOutcome& lastOutcome();
    // The last command's answer is a device's own (a SCSI command's) that
    // holds less than its reader reads, for the reason given: it fails as
    // the device's failed answer (a view's failed read with the device-read
    // status where the request to the device is named, a drive's told by
    // its reader) and becomes the last command's outcome. Returns the status.
    static uint32_t failShortDeviceAnswer(const std::string& reason, const char* errorType = "SCSI");
    // A step of the program's own failed before the command sent anything,
    // for the reason in words (a sentence that names what failed): it
    // becomes the last command's outcome, the program's own refusal (-1,
    // error type CLI), so that the row and the description that tell the
    // failure carry those words. Returns the status, -1.
    static uint32_t failOwnStep(const std::string& words);
    // Whether the last step, failed with status, was such a step of the
    // program's own.
    static bool lastIsOwnStep(int status);
    // Whether status is a notice that a set command counts as done, given as
    // the answer of that command itself (the firmware command `opcode`):
    // "Reboot the system" (2), "A controller reset is required" (3) or "The
    // controller firmware is halted" (34), taken from the firmware's extended
    // status. The firmware's own status of the same number (2 refused, 3 a
    // hardware error), a driver errno, or a notice on a read before or after
    // the action is no notice.
    static bool lastStatusIsNotice(int status, uint32_t opcode);
    // Whether the last library command was the firmware command `opcode`
    // and its code `code` came from the firmware's extended status (a scan's
    // "locked foreign configuration present", say).
    static bool lastIsExtendedStatus(uint32_t opcode, uint32_t code);
    bool isSCSIRetryNeeded(VT8_CMD_RSP_T rsp);
    _VT8_DATA_BUF_T makeDataBuf(void* buffer, uint32_t length, uint32_t direction,
                                const uint8_t* extra = nullptr);
    // The controller list (a 1024-byte buffer) as it arrived, on success;
    // a list that does not fit what arrived is a failed read of it.
    uint32_t getControllerList(fw::HeldAnswer* list);

    // ---- shared by the DCMD methods -------------------------------------
    bool isBufferLengthEnough(ArrayList<_VT8_DATA_BUF_T>* dataBufs);
    // A list that outgrew its buffer at every read of a two-call command
    // (the command described by type, command and buffers, as last sent):
    // a failed read of that list, told and noted as the transport tells one
    // that the controller failed. Returns the status it failed with.
    uint32_t failOutgrownList(uint32_t ctrlId, uint8_t cmdType, uint16_t cmd,
                              ArrayList<_VT8_DATA_BUF_T>* dataBufs);
    uint32_t getUpdatedCtrlRef(uint32_t ctrlId, uint32_t* ctrlRef);

    // ---- controller information and properties ---------------------------
    uint32_t getControllerInfo(uint32_t ctrlId, uint8_t** staticInfo, uint8_t** dynamicInfo,
                               fw::HeldAnswer* receptacles, uint8_t** oemBlock, uint8_t** staticMask,
                               uint8_t** dynamicMask);
    uint32_t getCtrlProperties(uint32_t ctrlId, uint8_t** current, uint8_t** populated,
                               uint8_t** modifiable, uint8_t** defaults);
    uint32_t setControllerProperties(uint32_t ctrlId, uint8_t* properties);
    // *bitmap: the query's bitmap as it arrived, holding every word its
    // count claims (a read that claims more fails naming the query list);
    // empty after a failure.
    uint32_t getQueryList(uint32_t ctrlId, fw::HeldAnswer* bitmap, KV8_QUERY_BLOCK query);

    // ---- other commands the controller discovery uses ----------------------
    uint32_t getControllerFunctionInfo(uint32_t ctrlId, fw::HeldAnswer* funcList, fw::HeldAnswer* funcMask);
    uint32_t getPCIInfo(uint32_t ctrlId, uint8_t** pciInfo);
    uint32_t issueMPIConfigPagePassthru(uint32_t ctrlId, VT8_CONFIG_PAGE_INFO* request,
                                        uint8_t* page, uint16_t pageLength, uint8_t direction);

    // ---- controller settings and maintenance -------------------------------
    // *list: 1024 bytes from the array new; null after a failure.
    uint32_t getControllerPersonality(uint32_t ctrlId, fw::HeldAnswer* list);
    uint32_t setControllerPersonality(uint32_t ctrlId, KV8_DCMD_MBOX change);
    uint32_t setFactoryDefaultSettings(uint32_t ctrlId);
    uint32_t getNVCacheInfo(uint32_t ctrlId, uint8_t* record);
    uint32_t issueFlashEraseOperation(uint32_t ctrlId, uint8_t* record);
    uint32_t getCtrlDebugPortInformation(uint32_t ctrlId, uint8_t** port1, uint8_t** port2,
                                         uint8_t** port3, uint8_t** port4);
    // *genericData: 1024 bytes from the array new, the caller's whatever the status.
    uint32_t getHostInformation(uint32_t ctrlId, uint8_t** hostInfo, uint8_t** genericData);
    uint32_t issueCtrlRestart(uint32_t ctrlId);
    uint32_t getBootDeviceInfo(uint32_t ctrlId, uint8_t** request, uint8_t** reply);
    // *list: elements of at least VT8_OS_DEVICE_NAME_HEAD bytes, on success only.
    uint32_t getOSDeviceNameList(uint32_t ctrlId, uint16_t deviceId, fw::HeldAnswer* list);

    // ---- component images, topology and trace dump ------------------------
    // rsp: the caller's 1328-byte response area.
    uint32_t downloadComponentImage(uint32_t ctrlId, uint8_t action, const uint8_t* image,
                                    uint32_t imageLength, uint8_t option, uint8_t* rsp);
    // *list: the flash component list (VT8_FLASH_COMPONENT_INFO_T layout, its
    // components a list under the header at byte 140), as it arrived; on
    // success only. libraryOnly: the library version alone (list and driver
    // unused).
    uint32_t readFlashComponentVersionInfo(uint32_t ctrlId, fw::HeldAnswer* list, uint8_t** driver,
                                           uint8_t** library, bool libraryOnly);
    // The image's component list (an array of VT8_FLASH_COMPONENT_T) and its
    // package details (the flash list's layout), as they arrived; on
    // success only.
    uint32_t readFileComponentImageDetails(const uint8_t* image, uint32_t imageLength,
                                           fw::HeldAnswer* components, fw::HeldAnswer* versions);
    // *image: as many bytes as the component's header says (*imageSize when
    // asked), array new, the caller's on success.
    uint32_t uploadComponentImage(uint32_t ctrlId, uint8_t* request, uint8_t** image, uint32_t* imageSize = nullptr);
    uint32_t getTopology(uint32_t ctrlId, uint8_t** topology);
    uint32_t issueRTTDumpRequest(uint32_t ctrlId, uint8_t action, uint8_t** buffer, uint32_t length);

    // ---- pass-through ------------------------------------------------------
    // *response (when given) receives the command's response area: the SCSI
    // status and sense data of a command that ended in a check condition;
    // *arrived (when given) the bytes of the data that arrived. A page that
    // gives its own length (VPD, log, diagnostic, mode page, inquiry data)
    // and claims more than arrived within its buffer fails as the device's
    // answer (failShortDeviceAnswer): a reader of a successful one finds
    // every byte it claims within its buffer.
    uint32_t issueSCSIPassthru(uint32_t ctrlId, VT8_SCSI_PASSTHRU_T* request, _VT8_DATA_BUF_T data,
                               VT8_CMD_RSP_T* response = nullptr, uint32_t* arrived = nullptr);
    // An NVMe command's data arrive whole or not at all (its reply carries
    // no count): data that did not arrive are the device's failed answer
    // (failShortDeviceAnswer).
    uint32_t issueNVMEPassthru(uint32_t ctrlId, VT8_NVME_PASSTHRU_T* request, _VT8_DATA_BUF_T data);
    uint32_t issueMPIMessagePassthru(uint32_t ctrlId, uint8_t* request, uint8_t* reply,
                                     uint16_t mpiFunction, uint8_t direction, uint8_t* data,
                                     uint32_t dataLength);
    // One piece of a host diagnostic buffer; arrived, when given, receives
    // the bytes the driver reports as moved into data (the piece's length
    // less the driver's residual).
    uint32_t issueMPIMessagePassthruDiagBufferUpload(uint32_t ctrlId, uint8_t* request,
                                                     uint8_t* reply, uint8_t* statusReply,
                                                     uint8_t* data, uint32_t dataLength,
                                                     uint32_t* arrived = nullptr);
    uint32_t issueSMPPassthru(uint32_t ctrlId, VT8_SMP_PASSTHRU_T* request, uint8_t* requestFrame,
                              uint32_t requestLength, uint8_t* responseFrame,
                              uint32_t responseLength);

    // ---- diagnostic buffers and persistent event log -------------------------
    uint32_t issueDiagBufferRegister(uint32_t ctrlId, uint8_t bufferType);
    // *list: the host diagnostic buffer list (its entries a list under the
    // header at byte 8), as it arrived; on success only.
    uint32_t getDiagBufferQuery(uint32_t ctrlId, fw::HeldAnswer* list);
    uint32_t issueDiagBufferRefresh(uint32_t ctrlId, uint8_t bufferType);
    uint32_t getDiagBufferRead(uint32_t ctrlId, uint8_t** request, uint8_t** data);
    uint32_t getEventSeqInfo(uint32_t ctrlId, uint8_t* sequence);
    uint32_t getEventCount(uint32_t ctrlId, uint8_t* request, uint8_t* reply);
    // What one read of the event log brought of the lists its readers walk,
    // each held to what arrived of it: the events (a library array, one
    // batch of the events from the start on) and the descriptions and
    // argument details (each within the bytes its header says it used).
    struct EventLogAnswer {
        fw::Answer events;
        fw::Answer descriptions;
        fw::Answer details;
    };
    // One batch of events into the caller's four lists (each offering the
    // space its header names); *answer on success. A list that places
    // events, or claims bytes, past what arrived of it is a failed read of
    // the event log, naming the list.
    uint32_t getEventLog(uint32_t ctrlId, uint8_t* request, uint8_t* events, uint8_t* descriptions,
                         uint8_t* details, uint8_t* fixedData, EventLogAnswer* answer);
    uint32_t clearEventLog(uint32_t ctrlId);
    uint32_t ackEventSeqNum(uint32_t ctrlId, uint8_t* request);

    // ---- drives and enclosures -------------------------------------------------
    // Each list handed over as an answer that knows what arrived; every list
    // fits its readers' records, or the read fails naming it.
    uint32_t getEnclInfo(uint32_t ctrlId, fw::HeldAnswer* enclosures, fw::HeldAnswer* slotMap,
                         fw::HeldAnswer* partners, fw::HeldAnswer* receptacles, KV8_DCMD_MBOX mbox,
                         fw::HeldAnswer* oemInfo);
    uint32_t getDriveInfo(uint32_t ctrlId, uint8_t** staticInfo, uint8_t** ddfType,
                          uint8_t** dynamicInfo, uint8_t** second, KV8_DCMD_MBOX mbox,
                          fw::HeldAnswer* paths, uint8_t** staticMask, uint8_t** dynamicMask,
                          uint8_t** inquiry);
    // The answers are the caller's only after status 0 (they keep what they
    // held otherwise).
    uint32_t getDriveAUInfo(uint32_t ctrlId, fw::HeldAnswer* auRefs, fw::HeldAnswer* auInfo,
                            uint8_t* scsiSizeRequest, fw::HeldAnswer* scsiData, KV8_DCMD_MBOX mbox,
                            fw::HeldAnswer* inquiry, fw::HeldAnswer* vpd, fw::HeldAnswer* auPopulated,
                            uint8_t getAUInfo, uint8_t getAUInquiryBuffers);
    uint32_t getDriveProgress(uint32_t ctrlId, uint16_t deviceId, fw::HeldAnswer* progress);
    // *result: the drives the firmware acted on, a bitmap as it arrived in
    // a buffer of bitmapSize bytes (one whose count claims more than
    // arrived or than that buffer fails as a failed read of it).
    uint32_t setDrivePowerState(uint32_t ctrlId, uint32_t powerStateType, uint8_t* input,
                                fw::HeldAnswer* result, uint32_t bitmapSize);
    uint32_t getReconfigurInfo(uint32_t ctrlId, uint8_t* summary, fw::HeldAnswer* entries,
                               fw::HeldAnswer* formats, uint8_t* second, KV8_DCMD_MBOX mbox);
    uint32_t issueDriveReconfigure(uint32_t ctrlId, uint8_t* params, KV8_DCMD_MBOX mbox);
    uint32_t sendDriveFWDownloadPrepare(uint32_t ctrlId, uint32_t opcode, uint8_t* refArray,
                                        KV8_DCMD_MBOX mbox);
    // ioStatus: the per-drive status list, count × 16 + 8 bytes, with what
    // arrived of it when the request went through or some drives failed it
    // (status 2); a list that is none, or claims more than arrived or than
    // the drives sent, is a failed read of it, nothing of it held.
    uint32_t sendDriveMirrorIO(uint32_t ctrlId, uint8_t* refArray, uint8_t* scsiRequest,
                               fw::HeldAnswer* ioStatus, const uint8_t* image, KV8_DCMD_MBOX mbox,
                               uint32_t imageSize);
    // *progress: KV8_LD_PROGRESS elements, on success only.
    uint32_t getKVLdProgress(uint32_t ctrlId, uint32_t ldId, fw::HeldAnswer* progress);

    // ---- patrol read -------------------------------------------------------------
    // The three maps are handed over as answers that know their buffer and
    // what arrived, each holding every word its count claims (empty when
    // the first answer counted no bits); the records arrived whole, or the
    // read fails naming what did not.
    uint32_t getPrProperties(uint32_t ctrlId, uint8_t** current, fw::HeldAnswer* excludedLdMap,
                             fw::HeldAnswer* currentPdMap, fw::HeldAnswer* lastPdMap, uint8_t** populated,
                             uint8_t** modifiable, uint8_t** defaults);
    uint32_t issuePROperation(uint32_t ctrlId, uint32_t opcode, KV8_DCMD_MBOX mbox);

    // ---- KEK and HMAC keys ---------------------------------------------------------
    uint32_t getCtrlKekHmacKeyInformation(uint32_t ctrlId, uint8_t** info);
    uint32_t setKekHmacRekey(uint32_t ctrlId);

    // ---- snapdump ------------------------------------------------------------------
    uint32_t getSnapdumPropInfo(uint32_t ctrlId, uint8_t** current, uint8_t** populated,
                                uint8_t** modifiable);
    uint32_t getSnapdumpInfo(uint32_t ctrlId, fw::HeldAnswer* list);
    uint32_t getSnapdumpData(uint32_t ctrlId, uint8_t* request, uint8_t** data);
    uint32_t clearSnapdump(uint32_t ctrlId);
    uint32_t setSnapdumpProp(uint32_t ctrlId, uint8_t* properties);
    uint32_t setEnhancedSnapdumpInfo(uint32_t ctrlId, uint8_t* record, KV8_DCMD_MBOX mbox);
    uint32_t getOndemandSnapdumpInfo(uint32_t ctrlId, uint8_t** reply, uint8_t* input,
                                     uint8_t* functions, uint8_t** results, KV8_DCMD_MBOX mbox);
    uint32_t clearEnhancedDebugSnapdump(uint32_t ctrlId, KV8_DCMD_MBOX mbox);

    // ---- energy pack ---------------------------------------------------------------
    uint32_t getEnergyPackStatus(uint32_t ctrlId, uint8_t** status, uint8_t** detailed,
                                 uint8_t** detailedMask);
    uint32_t getEnergyPackVPDInfo(uint32_t ctrlId, uint8_t** vpd, uint8_t** vpdMask);
    uint32_t getEnergyPackProperties(uint32_t ctrlId, uint8_t** current, uint8_t** populated,
                                     uint8_t** modifiable);
    uint32_t startEPackLearn(uint32_t ctrlId, KV8_DCMD_MBOX mbox);
    uint32_t setEnergyPackProperties(uint32_t ctrlId, uint8_t* properties);

    // ---- SAS PHYs and PCIe lanes -----------------------------------------------------
    uint32_t getSASPhyConnectionsInfo(uint32_t ctrlId, fw::HeldAnswer* list);
    uint32_t getPCIeLaneConnectionsInfo(uint32_t ctrlId, fw::HeldAnswer* list);
    uint32_t setSASPhyLinkspeedControl(uint32_t ctrlId, uint8_t* speeds, KV8_DCMD_MBOX mbox);
    uint32_t setPCIeLanespeedControl(uint32_t ctrlId, uint8_t* speeds, KV8_DCMD_MBOX mbox);

    // ---- platform security -------------------------------------------------------------
    uint32_t getSPDMPsecInfo(uint32_t ctrlId, uint8_t* summary, fw::HeldAnswer* slots,
                             fw::HeldAnswer* versions, fw::HeldAnswer* certificates, fw::HeldAnswer* hashes);
    uint32_t readSlotPsecCSR(uint32_t ctrlId, uint8_t** record, KV8_DCMD_MBOX mbox);
    uint32_t exportPsecCSR(uint32_t ctrlId, uint8_t* subject, uint8_t** csr, KV8_DCMD_MBOX mbox);
    uint32_t importPsecCSR(uint32_t ctrlId, uint8_t* chain, KV8_DCMD_MBOX mbox);
    uint32_t invalidatePsecSlot(uint32_t ctrlId, KV8_DCMD_MBOX mbox);

    // ---- drive performance monitoring -------------------------------------------------
    uint32_t stopDPM(uint32_t ctrlId);
    uint32_t deleteDPM(uint32_t ctrlId);
    uint32_t startDPM(uint32_t ctrlId, uint8_t* drives, KV8_DCMD_MBOX mbox);
    uint32_t getDPMStatus(uint32_t ctrlId, uint8_t** status, fw::HeldAnswer* ongoing,
                          fw::HeldAnswer* completed, fw::HeldAnswer* pending, fw::HeldAnswer* failed);
    uint32_t setDPMProperties(uint32_t ctrlId, uint8_t* properties);
    uint32_t getDPMProperties(uint32_t ctrlId, uint8_t** current, uint8_t** populated,
                              uint8_t** modifiable, fw::HeldAnswer* histogram);
    uint32_t getDpmData(uint32_t ctrlId, fw::HeldAnswer* data, fw::HeldAnswer* generic, fw::HeldAnswer* ioCounts,
                        uint8_t** average, KV8_DCMD_MBOX mbox, uint8_t** total);

    // ---- controller functions -------------------------------------------------------------
    uint32_t getControllerFuncProperties(uint32_t ctrlId, uint8_t** current, uint8_t** populated,
                                         uint8_t** modifiable, KV8_DCMD_MBOX mbox);
    uint32_t getControllerFuncLDMapInfo(uint32_t ctrlId, uint8_t ctrlFuncId, fw::HeldAnswer* map,
                                        fw::HeldAnswer* refs);
    uint32_t getControllerFuncPDMapInfo(uint32_t ctrlId, uint8_t ctrlFuncId, fw::HeldAnswer* map,
                                        fw::HeldAnswer* refs);
    uint32_t setControllerFuncProperties(uint32_t ctrlId, uint8_t* properties, KV8_DCMD_MBOX mbox);
    uint32_t setControllerFuncPDMap(uint32_t ctrlId, uint8_t* map, KV8_DCMD_MBOX mbox);
    uint32_t setControllerFuncLDMap(uint32_t ctrlId, uint8_t* map, KV8_DCMD_MBOX mbox);
    uint32_t getControllerFuncProfileInfo(uint32_t ctrlId, fw::HeldAnswer* profiles);
    uint32_t setControllerFuncProfileInfo(uint32_t ctrlId, uint8_t profileId, uint8_t optForce);

    // ---- auto-configuration ------------------------------------------------------------------
    // *options, *immediateOptions: KV8_AUTO_CFG_OPTION elements, on success only.
    uint32_t getAutoConfigurationInfo(uint32_t ctrlId, uint8_t* current, uint8_t* populated,
                                      uint8_t* modifiable, fw::HeldAnswer* options,
                                      fw::HeldAnswer* immediateOptions, uint8_t* fourth);
    // Immediate: *result receives the drives configured, a bitmap as it
    // arrived in a buffer of `length` bytes (one whose count claims more
    // than arrived or than that buffer fails as a failed read of it).
    uint32_t setAutoConfigurationInfo(uint32_t ctrlId, uint8_t isDefaults, uint8_t isImmediate,
                                      uint8_t* record, uint8_t* drives, fw::HeldAnswer* result,
                                      uint32_t length);

protected:
    friend class FacadeCmd;  // the shared DCMD shape uses the frame helpers
    VantorumFacade() {}
    ~VantorumFacade() {}

    // Frame of a DCMD: zeroed, header type 1, size 112, the opcode.
    static void initDcmdFrame(VT8_DCMD_PASSTHRU_T* frame, uint32_t opcode);
    // Descriptors 0 (frame) and 1 (placeholder) of a DCMD.
    void addDcmdFrame(ArrayList<_VT8_DATA_BUF_T>* list, VT8_DCMD_PASSTHRU_T* frame);
    uint32_t issueDcmd(uint32_t ctrlId, ArrayList<_VT8_DATA_BUF_T>* list, uint8_t* rsp);
};

// The derived facade (configuration, virtual drives, keys).
#include "facade/VantorumFacadeKV.h"
