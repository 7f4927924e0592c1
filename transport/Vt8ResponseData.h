// Decoding of a library command's outcome: the parser chosen by the status
// range collects the sentences, the error type and the code; the result stays
// in one process-wide record until the next library command.
#pragma once

#include <cstdint>
#include <list>
#include <string>

struct LibCmdParam;

// Which layer gave a failure's code. The same number means different things
// from different layers (4 is EINTR from the driver, an internal error from
// the IOC, a firmware error from the firmware), so a meaning is tested only
// together with the origin it belongs to.
enum class StatusOrigin : uint8_t {
    None,               // no failure
    Driver,             // the driver or the ioctl: an errno
    Library,            // the storage library's own status
    Ioc,                // the controller's IOC status (a configuration page's included)
    Firmware,           // a firmware management command's own status
    FirmwareExtended,   // the firmware's extended status, through its reason table
    Device,             // a SCSI, NVMe, event-log or image-download status
};

struct Vt8ResponseData {
    LibCmdParam* packet = nullptr;        // valid only while it is decoded
    uint32_t dcmd_stat_ext_error = 0;
    int32_t errorCode = 0;
    StatusOrigin origin = StatusOrigin::None;
    std::string message;
    std::string errorType;
    std::string reasonCodeDesc;           // kept until clearReasonCodeDesc
};

// Sentences of one decoding, in order.
typedef std::list<std::string> SentenceList;

class ResponseHandler {
public:
    // Decodes the packet's response area; the command's code (0 success, -1
    // for a null packet).
    static int32_t checkVt8Response(LibCmdParam* packet);
    static void clearVt8ResponseData();
    static void clearReasonCodeDesc();
    // Copies message (catalogue tokens replaced), error type and code of the
    // last failed command into the caller's record; nothing after a success.
    static void getVt8ResponseData(Vt8ResponseData& out);
    static void getScsiFailReasonCodeDesc(Vt8ResponseData& out);
    // Zeroes the reply buffers of a DCMD that the firmware left unfilled.
    static void handleKV8BufferStatus(LibCmdParam* packet);
    static std::string getSCSIStatusMsg(uint16_t scsiStatus);
    static std::string getIOCLogStatusText(uint16_t iocStatus);

    // The process-wide record (null before the first decoding).
    static Vt8ResponseData* record();
    // The last command succeeded but the program could not read its answer:
    // it becomes the last failure, with the code, origin, type and words
    // given, as a decoded failure would.
    static void noteUnreadAnswer(int32_t code, StatusOrigin origin, const std::string& errorType,
                                 const std::string& message);

    // Whether a firmware management command that the firmware carried out
    // came back without the data it reads: the library marks the data
    // buffers whose records did not arrive pending and fails the command.
    static bool answeredWithoutData(const LibCmdParam* packet);
};

class ResponseParser {
public:
    virtual int GetErrorStrings(Vt8ResponseData* data, SentenceList* list) = 0;
    static ResponseParser* CreateInstance(Vt8ResponseData* data);
    virtual ~ResponseParser() {}
};

class CommFailureStatusParser : public ResponseParser {
public:
    int GetErrorStrings(Vt8ResponseData* data, SentenceList* list) override;
    int HandleErrorOSLinux(const struct CodeText* table, Vt8ResponseData* data, SentenceList* list);
};

class Vt8InternalStatusParser : public ResponseParser {
public:
    int GetErrorStrings(Vt8ResponseData* data, SentenceList* list) override;
};

class FirmwareFailuresParser : public ResponseParser {
public:
    typedef int (FirmwareFailuresParser::*Handler)(Vt8ResponseData*, SentenceList*);

    int GetErrorStrings(Vt8ResponseData* data, SentenceList* list) override;

    // RAID-management command replies.
    int DcmdStatusParser(Vt8ResponseData* data, SentenceList* list);
    int GetFunctionHandle(Vt8ResponseData* data, SentenceList* list, Handler* handler);
    int HandleStatRaidStatusExt(Vt8ResponseData* data, SentenceList* list);
    int HandleStatOkWithInfo(Vt8ResponseData* data, SentenceList* list);
    int HandleAnswerWithoutData(Vt8ResponseData* data, SentenceList* list);
    int HandleStatGeneric(Vt8ResponseData* data, SentenceList* list);
    int HandleStatHwError(Vt8ResponseData* data, SentenceList* list);
    int HandleStatFwError(Vt8ResponseData* data, SentenceList* list);
    int HandleInsufficientMemory(Vt8ResponseData* data, SentenceList* list);
    int HandleUnknownCmd(Vt8ResponseData* data, SentenceList* list);
    int HandleStatInvalidId(Vt8ResponseData* data, SentenceList* list);
    int HandleStatDeviceNotFound(Vt8ResponseData* data, SentenceList* list);
    int HandleStatInvalidSeqNum(Vt8ResponseData* data, SentenceList* list);
    int HandleStatInvalidParameter(Vt8ResponseData* data, SentenceList* list);
    int HandleStatPdUnsupportedCmd(Vt8ResponseData* data, SentenceList* list);
    int HandleStatLdUnsupportedCmd(Vt8ResponseData* data, SentenceList* list);
    int HandleStatCtrlUnsupportedCmd(Vt8ResponseData* data, SentenceList* list);
    int HandleStatDgUnsupportedCmd(Vt8ResponseData* data, SentenceList* list);
    int HandleStatFwInitNotComplete(Vt8ResponseData* data, SentenceList* list);
    int HandleStatMaxLimitExceeded(Vt8ResponseData* data, SentenceList* list);
    int HandleStatPdMixNotAllowed(Vt8ResponseData* data, SentenceList* list);
    int HandleStatForeignConfigIncomplete(Vt8ResponseData* data, SentenceList* list);
    int HandleStatLockKeyAlreadyPresent(Vt8ResponseData* data, SentenceList* list);
    int HandleStatLockKeyNotPresent(Vt8ResponseData* data, SentenceList* list);
    int HandleStatInvalidLockKey(Vt8ResponseData* data, SentenceList* list);
    int HandleStatInvalidSecretKey(Vt8ResponseData* data, SentenceList* list);
    int HandleStatPsecExportError(Vt8ResponseData* data, SentenceList* list);
    int HandleStatPsecImportError(Vt8ResponseData* data, SentenceList* list);
    int HandleStatPsecInvldCertError(Vt8ResponseData* data, SentenceList* list);
    int HandleStatPsecSlotSealedError(Vt8ResponseData* data, SentenceList* list);
    int GetOperationDescription(Vt8ResponseData* data, SentenceList* list);
    int GetLimitTypeDescription(Vt8ResponseData* data, SentenceList* list);
    int GetPdMixTypeDescription(Vt8ResponseData* data, SentenceList* list);
    int GetReasonCodeDescription(Vt8ResponseData* data, SentenceList* list);
    int GetScsiFailReasonCodeDesc(Vt8ResponseData* data);

    // Other status kinds.
    int IgnoreStatusParser(Vt8ResponseData* data, SentenceList* list);
    int NoTaskStatusParser(Vt8ResponseData* data, SentenceList* list);
    int HandleIOCStatus(Vt8ResponseData* data, SentenceList* list);
    int HandleIOCInfo(Vt8ResponseData* data, SentenceList* list);
    int ConfigPageInfoParser(Vt8ResponseData* data, SentenceList* list);
    int ScsiStatusParser(Vt8ResponseData* data, SentenceList* list);
    int setSCSIStatusErrorMsg(uint16_t scsiStatus, uint16_t scsiState, SentenceList* list);
    int NvmeStatusParser(Vt8ResponseData* data, SentenceList* list);
    int PelStatusParser(Vt8ResponseData* data, SentenceList* list);
    int DownloadCIStatusParser(Vt8ResponseData* data, SentenceList* list);

    class Controller* getController(uint32_t ctrlId);

private:
    // Looks a drive up by persistent id, then restores the record for the
    // packet under decoding. True when found.
    bool lookupDrive(Vt8ResponseData* data, SentenceList* list, uint16_t persistentId,
                     uint16_t* enclosureId, uint16_t* slot);
    // A refused key: the extended reason with the retry counts, or the
    // status's own sentence when there is no reason.
    int keyRefused(Vt8ResponseData* data, SentenceList* list, const char* sentence);
    // A command the controller or drive group does not support: the extended
    // reason or the given sentence, then the operation type when there is one.
    int unsupportedOn(Vt8ResponseData* data, SentenceList* list, const std::string& sentence);
};
