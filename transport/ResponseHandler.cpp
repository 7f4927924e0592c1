// Choice of the parser by status range, the communication-failure parser,
// the library-status parser and the process-wide outcome record.
#include <cstring>

#include "output/DebugLog.h"
#include "output/ResultCatalogue.h"
#include "transport/SentenceFormat.h"
#include "transport/StatusTables.h"
#include "transport/Vt8ResponseData.h"
#include "output/ResultReporter.h"
#include "storagelib/abi/Vt8LibTypes.h"

namespace {
// Created by the first checkVt8Response or noteUnreadAnswer and reused from then on. The parsers
// write straight into it, so a library command decoded in the middle of another decoding
// overwrites what the outer one has stored.
Vt8ResponseData* theRecord = nullptr;

// Lets the result reporting read the last command's outcome.
class ResponseOutcomeProvider : public LastCommandOutcome {
public:
    // The arguments keep the caller's values unless a failure is recorded: getVt8ResponseData
    // leaves out.errorCode at 0 after a success, and that 0 is the signal to return early.
    void getLastFailure(std::string& message, std::string& errorType, int& errorCode) override
    {
        Vt8ResponseData out;
        out.message = message;
        ResponseHandler::getVt8ResponseData(out);
        if (out.errorCode == 0)
            return;
        message = out.message;
        errorType = out.errorType;
        errorCode = out.errorCode;
    }
    void getScsiReasonDescription(std::string& reason) override
    {
        Vt8ResponseData out;
        ResponseHandler::getScsiFailReasonCodeDesc(out);
        if (!out.reasonCodeDesc.empty())
            reason = out.reasonCodeDesc;
    }
};
}  // namespace

Vt8ResponseData* ResponseHandler::record() { return theRecord; }

// Overwrites the outcome of a command that was decoded as a success. The packet is set to null
// because the record may outlive it, and reasonCodeDesc keeps its text.
void ResponseHandler::noteUnreadAnswer(int32_t code, StatusOrigin origin, const std::string& errorType,
                                       const std::string& message)
{
    if (!theRecord)
        theRecord = new Vt8ResponseData();
    theRecord->packet = nullptr;
    theRecord->dcmd_stat_ext_error = 0;
    theRecord->errorCode = code;
    theRecord->origin = origin;
    theRecord->errorType = errorType;
    theRecord->message = message;
}

void ResponseHandler::clearVt8ResponseData()
{
    if (!theRecord)
        return;
    theRecord->message.clear();
    theRecord->errorType.clear();
    theRecord->errorCode = 0;
    theRecord->origin = StatusOrigin::None;
    theRecord->dcmd_stat_ext_error = 0;
    theRecord->packet = nullptr;
}

void ResponseHandler::clearReasonCodeDesc()
{
    if (theRecord)
        theRecord->reasonCodeDesc.clear();
}

// Clears the record, lets the parser chosen by the status fill in code, origin and type, then
// joins the parser's sentences with single spaces into the message. The fix-ups after the loop
// keep code and origin consistent, whatever the parser left in them.
int32_t ResponseHandler::checkVt8Response(LibCmdParam* packet)
{
    debugLog(3, "ResponseHandler::checkVt8Response ENTER");
    SentenceList sentences;
    if (!theRecord) {
        theRecord = new Vt8ResponseData();
        // Static because setLastCommandOutcome is handed its address, which must stay valid after
        // this call returns.
        static ResponseOutcomeProvider provider;
        setLastCommandOutcome(&provider);
    }
    // Done before the null test, so that a null packet returns -1 with an empty record and not
    // with the previous command's failure.
    clearVt8ResponseData();
    if (!packet) {
        debugLog(3, "ResponseHandler::checkVt8Response EXIT as PtrLibCmdParam is NULL with retcode (-1)");
        return -1;
    }
    Vt8ResponseData* data = theRecord;
    data->packet = packet;
    data->errorType = "CLI";
    uint32_t status = packet->cmdRsp.VTStatus;

    ResponseParser* parser = ResponseParser::CreateInstance(data);
    if (parser)
        parser->GetErrorStrings(data, &sentences);

    // A nested decoding (a drive lookup inside a parser) may have replaced
    // the record's contents; this level joins only its own sentences.
    for (const std::string& sentence : sentences) {
        if (data->message.empty())
            data->message = sentence;
        else
            data->message += " " + sentence;
        debugLog(3, "ResponseHandler::checkVt8Response .message string %s", data->message.c_str());
    }
    // Code 0 must go with origin None, and any other code with a real origin, since callers test a
    // code only together with its origin.
    if (data->errorCode == 0) {
        data->origin = StatusOrigin::None;
    } else if (data->origin == StatusOrigin::None) {
        data->origin = StatusOrigin::Library;
    }
    // A non-zero status must not end as a success. With status 0x20000 no parser is chosen, so the
    // code becomes 131072, the origin Library, the message "Unknown error." and the type stays
    // "CLI". A parser that ran but left code 0 gets here too, and its sentences are kept.
    if (status != 0 && data->errorCode == 0) {
        data->errorCode = static_cast<int32_t>(status);
        data->origin = StatusOrigin::Library;
        if (data->message.empty())
            data->message = "Unknown error.";
    }
    delete parser;
    debugLog(3, "ResponseHandler::checkVt8Response EXIT with return code 0x%x",
           static_cast<uint32_t>(data->errorCode));
    return data->errorCode;
}

void ResponseHandler::getVt8ResponseData(Vt8ResponseData& out)
{
    if (!theRecord || theRecord->errorCode == 0)
        return;
    // Tokens are replaced in the copy only; the record keeps the raw message.
    out.message = catalogueSubstitute(theRecord->message);
    out.errorType = theRecord->errorType;
    out.errorCode = theRecord->errorCode;
}

void ResponseHandler::getScsiFailReasonCodeDesc(Vt8ResponseData& out)
{
    if (!theRecord || theRecord->reasonCodeDesc.empty())
        return;
    out.reasonCodeDesc = catalogueSubstitute(theRecord->reasonCodeDesc);
}

bool ResponseHandler::answeredWithoutData(const LibCmdParam* packet)
{
    if (!packet || packet->cmdType != VT8_CMD_TYPE_MPI || packet->cmd != VT8_DCMD_PASSTHRU)
        return false;
    const VT8_CMD_RSP_T& rsp = packet->cmdRsp;
    // Only a command that failed in the library with the RAID management extended status, while
    // its IOC status is 0, can count as carried out without data.
    if (rsp.VTStatus == 0 || rsp.VTExtStat != VT8_EXT_STAT_RAID_MGMT || rsp.fwStatus.IOCStatus != 0)
        return false;
    uint32_t count = packet->numDataBufElements;
    if (count > VT8_MAX_DATA_BUFS)
        count = VT8_MAX_DATA_BUFS;
    // Entries 0 and 1 are not looked at, so a packet with two buffers or fewer gives false. The
    // low three bits of the status word hold the state; the higher bits must be masked off before
    // comparing.
    for (uint32_t i = 2; i < count; ++i)
        if ((rsp.dataBufStatus.dataBuffer[i].status & 7u) == VT8_BUF_STATUS_PENDING)
            return true;
    return false;
}

void ResponseHandler::handleKV8BufferStatus(LibCmdParam* packet)
{
    if (!packet)
        return;
    debugLog(4, "ResponseHandler::handleKV8BufferStatus dataBufElements:%d cmdType:%d cmd:%d",
           packet->numDataBufElements, packet->cmdType, packet->cmd);
    if (packet->cmdType != VT8_CMD_TYPE_MPI || packet->cmd != VT8_DCMD_PASSTHRU)
        return;
    // The buffer descriptors start VT8_LIB_CMD_PARAM_HEAD bytes into the packet and share their
    // index with cmdRsp.dataBufStatus.
    const _VT8_DATA_BUF_T* descriptors = reinterpret_cast<const _VT8_DATA_BUF_T*>(
        reinterpret_cast<const uint8_t*>(packet) + VT8_LIB_CMD_PARAM_HEAD);
    // The opcode takes bytes 8 to 11 of the first buffer, hence the minimum length of 12. It is
    // read for the log only.
    if (packet->numDataBufElements > 0 && descriptors[0].u.address && descriptors[0].length >= 12) {
        uint32_t opcode;
        std::memcpy(&opcode, reinterpret_cast<const uint8_t*>(descriptors[0].u.address) + 8, 4);
        debugLog(4, "ResponseHandler::handleKV8BufferStatus DCMD opcode:0x%x", opcode);
    }
    uint32_t count = packet->numDataBufElements;
    if (count > VT8_MAX_DATA_BUFS)
        count = VT8_MAX_DATA_BUFS;
    for (uint32_t i = 2; i < count; ++i) {
        uint32_t bufStatus = packet->cmdRsp.dataBufStatus.dataBuffer[i].status & 7u;
        if (bufStatus == VT8_BUF_STATUS_FILLED || descriptors[i].flags != VT8_DATA_FLAG_OUT_OF_LIB)
            continue;
        if (!descriptors[i].u.address)
            continue;
        debugLog(4, "ResponseHandler::handleKV8BufferStatus memsettig buffer:%d bufLength:%d", i,
               descriptors[i].length);
        // Clears the descriptor's full length, so the address must really have that many bytes
        // behind it. The status bits stay as they were, so answeredWithoutData gives the same
        // result before and after this call.
        std::memset(reinterpret_cast<void*>(descriptors[i].u.address), 0, descriptors[i].length);
        // Nothing of an answer left unfilled arrived: its readers find it empty.
        packet->cmdRsp.dataBufStatus.dataBuffer[i].length = 0;
    }
}

std::string ResponseHandler::getSCSIStatusMsg(uint16_t scsiStatus)
{
    const CodeText* row = findCodeText(ScsiStatusTable, scsiStatus);
    // The text goes through "%s" so that a percent sign in it is not read as a format.
    if (row)
        return formatSentence("%s", row->text);
    return formatSentence("SCSIStatus:%d ", scsiStatus);
}

std::string ResponseHandler::getIOCLogStatusText(uint16_t iocStatus)
{
    // The top bit is no part of the code in the table: 0x8004 is looked up, and printed if
    // unknown, as 4.
    uint16_t masked = iocStatus & 0x7FFF;
    const CodeText* row = findCodeText(IocStatusTable, masked);
    if (row)
        return formatSentence("%s", row->text);
    return formatSentence("The error returned is %d ", masked);
}

// ---- parser choice ------------------------------------------------------------

ResponseParser* ResponseParser::CreateInstance(Vt8ResponseData* data)
{
    debugLog(4, "ResponseParser::CreateInstance Enter");
    if (!data || !data->packet) {
        debugLog(4, "ResponseParser::CreateInstance Exit with null pointer");
        return nullptr;
    }
    uint32_t status = data->packet->cmdRsp.VTStatus;
    ResponseParser* parser = nullptr;
    // The error types set here are provisional: the communication and library parsers replace them
    // with their own. The caller owns the returned parser and deletes it.
    if (status >= 0x1000 && status <= 0x1FFFF) {
        data->errorType = "IOCTL";
        parser = new CommFailureStatusParser();
    } else if (status >= 0x10000000 && status <= 0x1FFFFFFF) {
        data->errorType = "VT8 Library";
        parser = new Vt8InternalStatusParser();
    } else if (status == 0 || status >= 0x40000000) {
        data->errorType = "Firmware";
        parser = new FirmwareFailuresParser();
    } else {
        // Reached by a status outside the ranges above, such as 0xFFF or 0x20000. The null return
        // makes checkVt8Response use the status itself as the code.
        debugLog(4, "Memory allocation failed for response handler");
    }
    debugLog(4, "ResponseParser::CreateInstance Exit");
    return parser;
}

// ---- driver and ioctl failures ----------------------------------------------

int CommFailureStatusParser::GetErrorStrings(Vt8ResponseData* data, SentenceList* list)
{
    debugLog(4, "CommFailureStatusParser::GetErrorStrings for Linux Enter");
    data->errorType = "Communication";
    data->origin = StatusOrigin::Driver;
    uint32_t status = data->packet->cmdRsp.VTStatus;
    // The status picks the table in which comStatus is looked up; for other statuses comStatus
    // supplies the code but no words.
    if (status == VT8_STATUS_IOCTL_FAILED) {
        data->errorType = "IOCTL";
        HandleErrorOSLinux(IoctlErrnoTable, data, list);
    } else if (status == VT8_STATUS_LEGACY_OPEN_FAILED) {
        data->errorType = "Driver";
        HandleErrorOSLinux(DriverStatusTable, data, list);
    } else {
        list->push_back("Communication failure");
    }
    // The code is comStatus, not VTStatus: a failed ioctl with comStatus 4 is recorded as code 4
    // from the Driver. If comStatus is 0, checkVt8Response falls back to VTStatus and origin
    // Library.
    data->errorCode = static_cast<int32_t>(data->packet->cmdRsp.comStatus);
    return 0;
}

int CommFailureStatusParser::HandleErrorOSLinux(const CodeText* table, Vt8ResponseData* data,
                                                SentenceList* list)
{
    debugLog(4, "CommFailureStatusParser::HandleErrorOSLinux Enter");
    uint32_t e = data->packet->cmdRsp.comStatus;
    const CodeText* row = findCodeText(table, e);
    // The table comes first; the sentence for 12, ENOMEM on Linux, serves only when the table has
    // no row for it. Other unknown values are shown in hex, 200 as 0xc8.
    if (row)
        list->push_back(row->text);
    else if (e == 12)
        list->push_back("The system cannot allocate more virtual memory because its capacity is full.");
    else
        list->push_back(formatSentence("The error returned is 0x%x ", e));
    return 0;
}

// ---- library statuses ----------------------------------------------------------

int Vt8InternalStatusParser::GetErrorStrings(Vt8ResponseData* data, SentenceList* list)
{
    data->errorType = "Library";
    data->origin = StatusOrigin::Library;
    uint32_t status = data->packet->cmdRsp.VTStatus;
    const CodeText* row = findCodeText(LibraryStatusTable, status);
    if (row)
        list->push_back(row->text);
    else
        list->push_back(formatSentence("The error returned is 0x%x ", status));
    // Here the status is itself the code. CreateInstance sends only 0x10000000 to 0x1FFFFFFF this
    // way, so it stays positive as a signed number.
    data->errorCode = static_cast<int32_t>(status);
    return 0;
}
