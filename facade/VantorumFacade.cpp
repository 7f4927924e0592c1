// The library command transport: every library command of the command layer
// after start-up passes through issueVantorumCmd.
#include "facade/VantorumFacade.h"
#include "facade/UnfitAnswer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "output/DebugLog.h"
#include "output/FailedReads.h"
#include "output/ResultReporter.h"
#include "transport/ScsiSense.h"
#include "transport/StatusTables.h"
#include "transport/LibraryCall.h"
#include "transport/ReadNames.h"
#include "transport/Vt8ResponseData.h"
#include "base/Memory.h"
#include "storagelib/platform/Vt8Platform.h"

namespace {
constexpr unsigned kScsiRetries = 30;
constexpr uint16_t kScsiCheckCondition = 2;

// What the last library command answered, where the decoding took its code
// from and which firmware command it was; one for the process, whichever
// facade sent the command.
VantorumFacade::CommandOutcome lastCommand;
// The last command's record and, in a view, its request and words: a reader
// may find its answer unfit after it returned (failUnfitAnswer).
struct LastRequest {
    std::string record;
    std::uint64_t key = 0;
    std::string words;
    // A library service's read (no firmware record): its words.
    std::string service;
    // The answer of a firmware command that acts: its words.
    std::string answer;
} lastRequest;

// The opcode of a firmware management command, 0 for any other command.
uint32_t dcmdOpcodeOf(const LibCmdParam* packet)
{
    if (packet->cmdType != VT8_CMD_TYPE_MPI || packet->cmd != VT8_DCMD_PASSTHRU || packet->numDataBufElements == 0)
        return 0;
    const _VT8_DATA_BUF_T* descriptors = reinterpret_cast<const _VT8_DATA_BUF_T*>(
        reinterpret_cast<const uint8_t*>(packet) + VT8_LIB_CMD_PARAM_HEAD);
    if (!descriptors[0].u.address || descriptors[0].length < 12)
        return 0;
    uint32_t opcode;
    std::memcpy(&opcode, reinterpret_cast<const uint8_t*>(descriptors[0].u.address) + 8, sizeof opcode);
    return opcode;
}
// The status of a library answer that left a part unread without saying
// why (no request of its own gave a status): a failure, as the program's
// own failures exit.
constexpr int32_t kPartlyReadStatus = 255;

// What a library command left unread: whether it did, and the status and
// words of the request whose failure left it so.
struct LeftUnread {
    bool any = false;
    int32_t status = kPartlyReadStatus;
    std::string reason = "only a part of it could be read";
};

// The status a pending buffer carries, as the program reads a failure of
// that origin (the errno, the IOC status, the firmware's status, the
// library's status), with its words; the generic status without one.
void readCarriedFailure(const VT8_BUF_UNREAD_T& why, LeftUnread& out)
{
    const CodeText* row = nullptr;
    switch (why.origin) {
    case VT8_BUF_UNREAD_ERRNO:
        out.status = static_cast<int32_t>(why.status);
        row = findCodeText(IoctlErrnoTable, why.status);
        break;
    case VT8_BUF_UNREAD_IOC:
        out.status = static_cast<int32_t>(why.status);
        row = findCodeText(IocStatusTable, why.status);
        break;
    case VT8_BUF_UNREAD_FIRMWARE:
        out.status = static_cast<int32_t>(why.status);
        break;
    case VT8_BUF_UNREAD_PEL:
        out.status = static_cast<int32_t>(why.status);
        row = findCodeText(PelStatusTable, why.status);
        break;
    case VT8_BUF_UNREAD_LIBRARY:
        out.status = static_cast<int32_t>(0x10000000u | why.status);
        row = findCodeText(LibraryStatusTable, 0x10000000u | why.status);
        break;
    default:
        return;
    }
    char text[48];
    std::snprintf(text, sizeof text, "The error returned is 0x%x", static_cast<unsigned>(out.status));
    std::string words = row ? row->text : text;
    // One sentence: the status's own full stop gives way to the remark.
    if (!words.empty() && words.back() == '.')
        words.pop_back();
    out.reason = words + " (only a part of it could be read)";
}

// Whether a library command of the controller's side or of its event log
// succeeded but left a buffer pending: the library answers so for a buffer
// whose read failed (one it has nothing for is left empty), and says with
// what that read failed when a request of its own gave a status (the first
// such buffer's).
LeftUnread libraryLeftUnread(const LibCmdParam* packet)
{
    LeftUnread left;
    if (packet->cmdType != VT8_CMD_TYPE_CTRL && packet->cmdType != VT8_CMD_TYPE_PEL)
        return left;
    const _VT8_DATA_BUF_T* descriptors = reinterpret_cast<const _VT8_DATA_BUF_T*>(
        reinterpret_cast<const uint8_t*>(packet) + VT8_LIB_CMD_PARAM_HEAD);
    for (uint32_t i = 0; i < packet->numDataBufElements && i < VT8_MAX_DATA_BUFS; ++i) {
        if (descriptors[i].flags != VT8_DATA_FLAG_OUT_OF_LIB || !descriptors[i].u.address || !descriptors[i].length)
            continue;
        const VT8_DATA_BUF_RESULT_T& result = packet->cmdRsp.dataBufStatus.dataBuffer[i];
        if ((result.status & 7u) != VT8_BUF_STATUS_PENDING)
            continue;
        left.any = true;
        readCarriedFailure(vt8BufUnread(result), left);
        if (left.status != kPartlyReadStatus)
            break;
    }
    return left;
}

// Whether a device refused a request as illegal (ILLEGAL REQUEST).
bool deviceRefused(const LibCmdParam* packet)
{
    constexpr uint8_t kIllegalRequest = 5;
    const VT8_SCSI_STAT_T& scsi = packet->cmdRsp.fwStatus.extStatus.scsiStat;
    return packet->cmdRsp.VTExtStat == VT8_EXT_STAT_SCSI && scsi.scsiStatus == kScsiCheckCondition &&
           scsi.senseDataLength != 0 && senseCodes(scsi).key == kIllegalRequest;
}

// A view's reads: each failure of the controller's side is noted. A
// drive's own answer is told by the drive records' marks; the own answer of
// a device without records (an enclosure's or an expander's SES device) is
// noted with the device-read status, unless the device refused as illegal
// an optional request (a page, a buffer, a command of another chip family)
// that it has not answered earlier in the command: it does not have what
// was asked (kept aside in case the view fails over it). An answer that a
// reader takes for "not supported here" is no failure.
void noteReadOutcome(const LibCmdParam* packet, int32_t code, StatusOrigin origin, const Vt8ResponseData* decoded)
{
    if (!commandOnlyReads())
        return;
    const std::string* deviceWords = deviceRequestWords();
    const std::string what = deviceWords ? *deviceWords : readName(packet);
    if (code == 0) {
        if (deviceWords)
            noteDeviceRequestAnswered();
        // The library answered, but a part it reads itself may have failed.
        const LeftUnread left = libraryLeftUnread(packet);
        if (left.any)
            noteFailedRead(requestKey(packet), left.status, what, left.reason);
        return;
    }
    const std::string reason = decoded ? decoded->message : std::string();
    if (origin == StatusOrigin::Device) {
        if (!deviceWords)
            return;
        if (deviceRefused(packet) && deviceMayLackRequest())
            noteRefusedDeviceRequest(requestKey(packet), kDeviceReadFailedStatus, what, reason);
        else
            noteFailedRead(requestKey(packet), kDeviceReadFailedStatus, what, reason);
        return;
    }
    if (answersUnsupported(packet, origin, code))
        return;
    // The library's answer for a controller whose driver reports it
    // faulted, resetting or lost: the controller's state refused the read.
    const uint32_t status = static_cast<uint32_t>(code);
    const bool refusedForState = status == VT8_STATUS_CTRL_FW_FAULT || status == VT8_STATUS_CTRL_RESET_IN_PROGRESS ||
                                 status == VT8_STATUS_CTRL_NOT_RECOVERABLE;
    noteFailedRead(requestKey(packet), code, what, reason, refusedForState);
}
}  // namespace

const VantorumFacade::CommandOutcome& VantorumFacade::lastOutcome() { return lastCommand; }

uint32_t failUnfitAnswer(uint32_t status, const std::string& reason)
{
    // Decoded as the library's own answer of that status would be, so that
    // a failed row tells it (as a list that outgrew its buffer does).
    // A whole packet (its one descriptor included), none of it sent.
    const size_t packetSize = vt8LibCmdParamSize(1);
    uint8_t* raw = static_cast<uint8_t*>(::operator new(packetSize));
    std::memset(raw, 0, packetSize);
    reinterpret_cast<LibCmdParam*>(raw)->cmdRsp.VTStatus = status;
    const int32_t code = ResponseHandler::checkVt8Response(reinterpret_cast<LibCmdParam*>(raw));
    const Vt8ResponseData* decoded = ResponseHandler::record();
    ::operator delete(raw);
    // Its words say which answer could not be read and why; a reason that
    // is a sentence of its own is said as it is.
    // A library command's answer is named by its read's words when the
    // firmware has no record for it.
    const std::string& named = !lastRequest.record.empty()   ? lastRequest.record
                               : !lastRequest.answer.empty() ? lastRequest.answer
                                                             : lastRequest.service;
    if (Vt8ResponseData* words = ResponseHandler::record(); words && code != 0 && !named.empty()) {
        if (!reason.empty() && reason.back() == '.')
            words->message = reason;
        else
            words->message = unreadText(named, reason);
    }
    lastCommand.code = status;
    lastCommand.origin = decoded && code != 0 ? decoded->origin : StatusOrigin::None;
    lastCommand.notHere = false;
    lastCommand.failedRecord = named;
    lastCommand.unreadAnswer = reason;
    noteFailedRecord(static_cast<int>(status), named, reason);
    if (commandOnlyReads() && !lastRequest.words.empty())
        noteFailedRead(lastRequest.key, static_cast<int>(status), lastRequest.words, reason);
    return status;
}

uint32_t VantorumFacade::failShortDeviceAnswer(const std::string& reason, const char* errorType)
{
    lastCommand.code = VT8_STATUS_FW_SCSI_IO;
    lastCommand.origin = StatusOrigin::Device;
    lastCommand.notHere = false;
    lastCommand.failedRecord.clear();
    lastCommand.unreadAnswer = reason;
    // A row that tells it carries the device's answer that could not be read.
    ResponseHandler::noteUnreadAnswer(static_cast<int32_t>(VT8_STATUS_FW_SCSI_IO), StatusOrigin::Device, errorType,
                                      reason);
    const std::string* words = deviceRequestWords();
    if (commandOnlyReads() && words)
        noteFailedRead(lastRequest.key, kDeviceReadFailedStatus, *words, reason);
    return VT8_STATUS_FW_SCSI_IO;
}

uint32_t VantorumFacade::failOwnStep(const std::string& words)
{
    constexpr uint32_t kOwnRefusal = static_cast<uint32_t>(-1);
    lastCommand.code = kOwnRefusal;
    lastCommand.origin = StatusOrigin::None;
    lastCommand.opcode = 0;
    lastCommand.notHere = false;
    lastCommand.failedRecord.clear();
    lastCommand.unreadAnswer.clear();
    ResponseHandler::noteUnreadAnswer(static_cast<int32_t>(kOwnRefusal), StatusOrigin::None, "CLI", words);
    return kOwnRefusal;
}

bool VantorumFacade::lastIsOwnStep(int status)
{
    // Only failOwnStep leaves a failure of no origin.
    return status != 0 && lastCommand.code == static_cast<uint32_t>(status) &&
           lastCommand.origin == StatusOrigin::None;
}

bool VantorumFacade::lastStatusIsNotice(int status, uint32_t opcode)
{
    const bool noticeNumber = status == 2 || status == 3 || status == 34;
    return noticeNumber && lastIsExtendedStatus(opcode, static_cast<uint32_t>(status));
}

bool VantorumFacade::lastIsExtendedStatus(uint32_t opcode, uint32_t code)
{
    return code != 0 && lastCommand.opcode == opcode && lastCommand.origin == StatusOrigin::FirmwareExtended &&
           lastCommand.code == code;
}

VantorumFacade* VantorumFacade::getInstance()
{
    static VantorumFacade instance;
    return &instance;
}

VantorumFacadeKV* VantorumFacadeKV::getInstance()
{
    static VantorumFacadeKV instance;
    return &instance;
}

_VT8_DATA_BUF_T VantorumFacade::makeDataBuf(void* buffer, uint32_t length, uint32_t direction,
                                            const uint8_t* extra)
{
    _VT8_DATA_BUF_T desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.u.address = reinterpret_cast<uint64_t>(buffer);
    desc.length = length;
    desc.flags = direction;
    if (extra)
        std::memcpy(desc.reserved, extra, sizeof(desc.reserved));
    return desc;
}

uint32_t VantorumFacade::fireVantorumCommand(LibCmdParam* packet)
{
    debugLog(1, "CLI8 : VantorumFacade::fireVantorumCommand Entering\n");
    uint32_t status = callLibrary(packet);
    debugLog(1, "CLI8 : VantorumFacade::fireVantorumCommand Exiting with retCode:0x%x\n", status);
    return status;
}

bool VantorumFacade::isSCSIRetryNeeded(VT8_CMD_RSP_T rsp)
{
    const VT8_SCSI_STAT_T& scsi = rsp.fwStatus.extStatus.scsiStat;
    debugLog(3,
           "VantorumFacade::isSCSIRetryNeeded - SCSI Opcode:%d SCSIState:%d SCSIStatus:%d "
           "senseDataLength:%d",
           scsi.cdb[0], scsi.scsiState, scsi.scsiStatus, scsi.senseDataLength);
    SenseCodes codes = {0, 0, 0, 0};
    if (scsi.scsiStatus == kScsiCheckCondition && scsi.senseDataLength != 0)
        codes = senseCodes(scsi);
    const uint8_t key = codes.key, asc = codes.asc, ascq = codes.ascq;
    debugLog(4, "VantorumFacade::isSCSIRetryNeeded SenseFormat:0x%x SenseKey:0x%x ASC:0x%x ASCQ:0x%x",
           codes.format, key, asc, ascq);
    if (key == 0x0B && asc == 0x0B && ascq == 0x13)
        return false;
    return key == 6 || key == 0x0B;
}

uint32_t VantorumFacade::issueVantorumCmd(uint32_t ctrlId, uint32_t numDataBufs, uint64_t cmdType,
                                          uint64_t cmd, uint8_t* rsp,
                                          ArrayList<_VT8_DATA_BUF_T>* dataBufs,
                                          uint64_t smallParams, const uint8_t* cmdInput, uint64_t)
{
    debugLog(3, "CLI8 : VantorumFacade::issueVantorumCmd Entering\n");

    const size_t packetSize = vt8LibCmdParamSize(numDataBufs);
    uint8_t* raw = static_cast<uint8_t*>(::operator new(packetSize));
    std::memset(raw, 0, packetSize);
    LibCmdParam* packet = reinterpret_cast<LibCmdParam*>(raw);

    // The packet has room for numDataBufs descriptors; never describe more
    // than it holds or than the list has.
    uint32_t count = dataBufs ? dataBufs->getCount() : 0;
    if (count > numDataBufs)
        count = numDataBufs;

    packet->ctrlId = ctrlId;
    packet->numDataBufElements = count;
    packet->cmd = static_cast<uint16_t>(cmd);
    packet->cmdType = static_cast<uint8_t>(cmdType);
    std::memcpy(packet->smallParams, &smallParams, sizeof(packet->smallParams));
    debugLog(4, "CLI8 : VantorumFacade::issueVantorumCmd - ctrlId:%d numDataBufElements:%d cmdType:0x%x cmd:0x%x",
           ctrlId, count, packet->cmdType, packet->cmd);
    _VT8_DATA_BUF_T* descriptors = reinterpret_cast<_VT8_DATA_BUF_T*>(raw + VT8_LIB_CMD_PARAM_HEAD);
    for (uint32_t i = 0; i < count; ++i)
        descriptors[i] = dataBufs->get(static_cast<unsigned short>(i));
    if (cmdInput)
        std::memcpy(packet->cmdInput, cmdInput, sizeof(packet->cmdInput));

    uint32_t status = fireVantorumCommand(packet);

    // A SCSI command that ends in a unit attention or an aborted command is
    // worth repeating, one second apart.
    if (packet->cmdType == VT8_CMD_TYPE_MPI && packet->cmd == VT8_SCSI_PASSTHRU &&
        packet->cmdRsp.fwStatus.extStatus.scsiStat.scsiStatus == kScsiCheckCondition) {
        for (unsigned repeat = 0; repeat < kScsiRetries; ++repeat) {
            uint16_t scsiStatus = packet->cmdRsp.fwStatus.extStatus.scsiStat.scsiStatus;
            debugLog(3, "CLI8 : VantorumFacade::issueVantorumCmd - retCode:%x scsiStat:0x%x", status,
                   scsiStatus);
            if (scsiStatus != kScsiCheckCondition || !isSCSIRetryNeeded(packet->cmdRsp))
                break;
            std::memset(&packet->cmdRsp, 0, sizeof(packet->cmdRsp));
            vt8Platform().sleepSeconds(1);
            status = fireVantorumCommand(packet);
        }
    }

    // The library answered with a failure but left no status in the
    // response: decode the answer itself, never a silent success.
    if (status != 0 && packet->cmdRsp.VTStatus == 0) {
        debugLog(4, "CLI8 : VantorumFacade::issueVantorumCmd - library returned 0x%x without a response status",
               status);
        packet->cmdRsp.VTStatus = status;
    }

    if (rsp)
        std::memcpy(rsp, &packet->cmdRsp, VT8_CMD_RSP_SIZE);

    // Dump length from the library's element count, kept inside the packet.
    uint32_t dumpLength = (packet->cmdRsp.dataBufStatus.numberOfElements + 165u) * 8u;
    const uint32_t dumpLimit = static_cast<uint32_t>(packetSize - offsetof(LibCmdParam, cmdRsp));
    if (dumpLength > dumpLimit || packet->cmdRsp.dataBufStatus.numberOfElements > 0xFFFF)
        dumpLength = dumpLimit;

    int32_t code = ResponseHandler::checkVt8Response(packet);
    if (code != 0)
        logHexDump(4, &packet->cmdRsp, static_cast<int>(dumpLength));
    const Vt8ResponseData* decoded = ResponseHandler::record();
    const StatusOrigin origin = decoded && code != 0 ? decoded->origin : StatusOrigin::None;

    // A RAID-management command that succeeded but asks for a reboot or a
    // controller reset: success now, a notice in the next status block (not
    // when the records it reads did not arrive: that read failed).
    uint32_t extStatus = 0;
    if (packet->cmdRsp.VTExtStat == VT8_EXT_STAT_RAID_MGMT) {
        const VT8_DCMD_STAT_T& dcmd = packet->cmdRsp.fwStatus.extStatus.dcmdStat;
        extStatus = dcmd.fwExtStatus[0] & 0xFFFF;
        if (dcmd.fwStatus == 1 && (extStatus == 2 || extStatus == 3) &&
            !ResponseHandler::answeredWithoutData(packet)) {
            ResultReporter::setRestartRequired(static_cast<uint8_t>(extStatus));
            code = 0;
        }
    }
    lastCommand.code = static_cast<uint32_t>(code);
    lastCommand.origin = code != 0 ? origin : StatusOrigin::None;
    lastCommand.opcode = dcmdOpcodeOf(packet);
    lastCommand.notHere = code != 0 && answersUnsupported(packet, origin, code);
    lastCommand.failedRecord = code != 0 ? firmwareRecordName(packet) : std::string();
    lastCommand.unreadAnswer =
        code != 0 && decoded && ResponseHandler::answeredWithoutData(packet) ? decoded->message : std::string();
    lastRequest.record = firmwareRecordName(packet);
    lastRequest.answer = firmwareAnswerName(packet);
    lastRequest.service = packet->cmdType == VT8_CMD_TYPE_CTRL ? libraryReadName(packet) : std::string();
    lastRequest.key = commandOnlyReads() ? requestKey(packet) : 0;
    lastRequest.words = commandOnlyReads() ? readName(packet) : std::string();
    noteFailedRecord(code, lastCommand.failedRecord, decoded ? decoded->message : std::string());
    noteReadOutcome(packet, code, origin, decoded);
    // A view's failed read of a named record whose answer could not be read
    // says which record it was wherever its words are shown (the failed
    // read noted above keeps the reason alone).
    if (commandOnlyReads() && !lastCommand.unreadRecordText().empty())
        if (Vt8ResponseData* words = ResponseHandler::record())
            words->message = lastCommand.unreadRecordText();

    if (code == 0 || extStatus == 4) {
        ResponseHandler::handleKV8BufferStatus(packet);
        // The caller's copy learns which buffers were left unfilled.
        if (rsp)
            std::memcpy(rsp, &packet->cmdRsp, VT8_CMD_RSP_SIZE);
    } else if (rsp && lastStatusIsNotice(code, lastCommand.opcode)) {
        // A notice answers a command the firmware carried out: its caller
        // learns what arrived of the answer (a result map) as after a success.
        std::memcpy(rsp, &packet->cmdRsp, VT8_CMD_RSP_SIZE);
    }

    ::operator delete(raw);
    debugLog(3, "CLI8 : VantorumFacade::issueVantorumCmd Exiting with retCode:%x cmdExtStatus =%d\n",
           static_cast<uint32_t>(code), extStatus);
    return static_cast<uint32_t>(code);
}

uint32_t VantorumFacade::failOutgrownList(uint32_t ctrlId, uint8_t cmdType, uint16_t cmd,
                                          ArrayList<_VT8_DATA_BUF_T>* dataBufs)
{
    // The request as it was last sent names the list and tells it apart.
    const uint32_t count = dataBufs ? dataBufs->getCount() : 0;
    const size_t packetSize = vt8LibCmdParamSize(count);
    uint8_t* raw = static_cast<uint8_t*>(::operator new(packetSize));
    std::memset(raw, 0, packetSize);
    LibCmdParam* packet = reinterpret_cast<LibCmdParam*>(raw);
    packet->ctrlId = ctrlId;
    packet->numDataBufElements = count;
    packet->cmd = cmd;
    packet->cmdType = cmdType;
    _VT8_DATA_BUF_T* descriptors = reinterpret_cast<_VT8_DATA_BUF_T*>(raw + VT8_LIB_CMD_PARAM_HEAD);
    for (uint32_t i = 0; i < count; ++i)
        descriptors[i] = dataBufs->get(static_cast<unsigned short>(i));

    // Decoded and noted as the library's own answer of that status would be.
    packet->cmdRsp.VTStatus = VT8_STATUS_DATA_BUF_LENGTH;
    const int32_t code = ResponseHandler::checkVt8Response(packet);
    const Vt8ResponseData* decoded = ResponseHandler::record();
    const StatusOrigin origin = decoded && code != 0 ? decoded->origin : StatusOrigin::None;
    debugLog(3, "VantorumFacade::failOutgrownList - %s outgrew its buffer at every read", readName(packet).c_str());
    lastCommand.code = static_cast<uint32_t>(code);
    lastCommand.origin = origin;
    lastCommand.opcode = dcmdOpcodeOf(packet);
    lastCommand.notHere = false;
    lastCommand.failedRecord = firmwareRecordName(packet);
    lastCommand.unreadAnswer = decoded ? decoded->message : std::string();
    noteFailedRecord(code, lastCommand.failedRecord, lastCommand.unreadAnswer);
    noteReadOutcome(packet, code, origin, decoded);
    ::operator delete(raw);
    return static_cast<uint32_t>(code);
}

uint32_t VantorumFacade::getControllerList(fw::HeldAnswer* list)
{
    debugLog(3, "VantorumFacade::getControllerList - Entering");
    const size_t packetSize = vt8LibCmdParamSize(2);
    LibCmdParam* packet = static_cast<LibCmdParam*>(std::calloc(1, packetSize));
    if (!packet)
        vtOutOfMemory();
    fw::HeldAnswer held;
    held.take(new uint8_t[VT8_TWO_CALL_FIRST_SIZE](), VT8_TWO_CALL_FIRST_SIZE, 0);
    packet->numDataBufElements = 2;
    packet->cmdType = VT8_CMD_TYPE_LIB;
    packet->cmd = VT8_GET_CTRL_LIST;
    packet->ctrlId = 0;
    _VT8_DATA_BUF_T* descriptors =
        reinterpret_cast<_VT8_DATA_BUF_T*>(reinterpret_cast<uint8_t*>(packet) + VT8_LIB_CMD_PARAM_HEAD);
    descriptors[0] = makeDataBuf(held.buffer(), VT8_TWO_CALL_FIRST_SIZE, VT8_DATA_FLAG_OUT_OF_LIB);
    debugLog(4, "VantorumFacade::getControllerList - Issuing VT8_GET_CTRL_LIST...");
    uint32_t status = callLibrary(packet);
    if (status == 0) {
        // The list is read within what the library says arrived.
        held.setArrived(packet->cmdRsp.dataBufStatus.dataBuffer[0].length);
        const fw::ReplyArrayView entries(held, sizeof(VT8_CTRL_LIST_ENTRY_T));
        if (!entries.fits()) {
            lastRequest = LastRequest();
            char words[64];
            std::snprintf(words, sizeof words, "the controller list (0/0x%X)", VT8_GET_CTRL_LIST);
            lastRequest.service = words;
            status = failUnfitAnswer(VT8_STATUS_DATA_BUF_LENGTH, fw::unfitWords(entries.shape()));
        }
    }
    if (status == 0 && list)
        *list = std::move(held);
    std::free(packet);
    debugLog(3, "VantorumFacade::getControllerList - Exiting with retCode:0x%x", status);
    return status;
}
