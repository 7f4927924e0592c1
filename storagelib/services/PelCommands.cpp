// The persistent event log commands of the library (command type 3): one
// request builder per MPI 3 persistent-event-log action, and the handlers of
// 3/0x300 (sequence numbers), 3/0x301 (count), 3/0x303 (print strings),
// 3/0x304 (clear) and 3/0x305 (acknowledge). The log read, 3/0x302, is in
// PelLog.cpp.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "storagelib/Vt8Internal.h"

namespace {

// Reply size handed over by each builder that asks for a reply. A caller's reply buffer must hold
// this many bytes. The handlers zero theirs first, so a command that fails without writing a reply
// reads back as all-zero statuses.
constexpr uint32_t kReplyBytes = sizeof(Mpi3PELReply);

// One action: the frame, the reply buffer (replyBytes of it are asked) and
// an optional data-in buffer, of which *arrived (when asked) tells the
// bytes that arrived: the driver's residual is what its end lacks.
uint32_t issueAction(uint32_t ctrlId, const Mpi3PELRequest& frame, uint32_t frameBytes, uint8_t* reply,
                     uint32_t replyBytes, uint8_t* data, uint32_t dataBytes, uint64_t context, uint32_t* comStatus,
                     const char* dumpName, uint32_t* arrived = nullptr)
{
    // Set before the first return, so a caller that asked for the count reads 0 after a failed
    // allocation or a failed command.
    if (arrived)
        *arrived = 0;
    // The frame is copied to the heap at the size of the whole request structure, although only
    // frameBytes of it are described to the driver. frameBytes must therefore not exceed
    // sizeof(Mpi3PELRequest), because the hex dump reads that many bytes from the copy too.
    auto* req = static_cast<uint8_t*>(std::calloc(1, sizeof(Mpi3PELRequest)));
    if (req == nullptr) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: [%s] memory allocation failed", __func__, dumpName ? dumpName : "pelReq");
        return VT8_STATUS_NO_MEMORY;
    }
    std::memcpy(req, &frame, sizeof frame);
    if (dumpName)
        vt8DebugHexDump(VT8_DBG_DUMP, dumpName, req, frameBytes);
    // Each slot has a fixed role: 0 the request, 1 the reply, 2 the data. The count is the highest
    // slot in use plus one, so a wait passes 1 element, a clear 2 and a log read 3. Zeroing keeps
    // an unused slot without address or length.
    VT8_DATA_BUF_T bufs[3];
    std::memset(bufs, 0, sizeof bufs);
    uint32_t count = 1;
    bufs[0].u.address = vt8BufAddr(req);
    bufs[0].length = frameBytes;
    bufs[0].flags = VT8_DATA_FLAG_IN_TO_LIB;
    if (reply != nullptr) {
        bufs[1].u.address = vt8BufAddr(reply);
        bufs[1].length = replyBytes;
        bufs[1].flags = VT8_DATA_FLAG_OUT_OF_LIB;
        count = 2;
    }
    if (data != nullptr) {
        bufs[2].u.address = vt8BufAddr(data);
        bufs[2].length = dataBytes;
        bufs[2].flags = VT8_DATA_FLAG_OUT_OF_LIB;
        count = 3;
    }
    VT8_MPI_COMMAND_PARAM_T block;
    block.ctrlId = ctrlId;
    block.numDataBufElements = count;
    block.timeout = 0;
    block.context = context;
    // No response structure goes down with the block. The outcome comes back through the return
    // code, the reply bytes and the com status, from which the handlers build their own response.
    block.pVt8Rsp = nullptr;
    block.databuf = bufs;
    uint32_t com = 0;
    uint32_t rc = issuePELCmd(&block, &com);
    if (comStatus)
        *comStatus = com;
    // The residual is clamped to the buffer size so that the subtraction cannot wrap. With 4096
    // bytes asked, a residual of 96 gives 4000 arrived, and a residual of 5000 gives 0 instead of
    // a huge number.
    if (arrived && rc == 0 && data != nullptr)
        *arrived = dataBytes - std::min(block.dinResidual, dataBytes);
    // Freed only after issuePELCmd has returned, since the block points at this copy and at the
    // bufs array on this stack frame. Neither may be needed once the call is over.
    std::free(req);
    return rc;
}

Mpi3PELRequest frameOf(uint8_t action)
{
    // The zeroed frame is what lets each builder set only the fields its action uses; the rest go
    // to the firmware as 0.
    Mpi3PELRequest r;
    std::memset(&r, 0, sizeof r);
    r.header.function = MPI3_FUNCTION_PERSISTENT_EVENT_LOG;
    r.Action = action;
    return r;
}

// ---- handler helpers ----

// Before the first action: status words 0, the rest of the response area
// cleared, the used buffers pending.
void prepareResponse(LibCmdParam* plcp, unsigned usedBuffers)
{
    // Called before the buffer count is checked, so the loop is bounded by the caller's count as
    // well. With 2 buffers used but only 1 given, just buffer 0 is marked pending. Clearing here
    // also matters to pelOutcome, which sets VTExtStat only when there is something to report.
    VT8_CMD_RSP_T& rsp = plcp->cmdRsp;
    std::memset(&rsp, 0, sizeof rsp);
    rsp.dataBufStatus.numberOfElements = plcp->numDataBufElements;
    for (unsigned i = 0; i < usedBuffers && i < plcp->numDataBufElements; ++i)
        vt8SetBufResult(rsp, i, 0, VT8_BUF_STATUS_PENDING);
}

// Keeps the returned code and the response's VTStatus equal for errors found before or outside
// pelOutcome. The other response fields stay as they are.
uint32_t fail(LibCmdParam* plcp, uint32_t rc)
{
    plcp->cmdRsp.VTStatus = rc;
    return rc;
}

// Address and length must both be set: a null pointer with a length, or a pointer with length 0,
// counts as missing.
bool present(const VT8_DATA_BUF_T& b) { return vt8BufPtr(b) != nullptr && b.length != 0; }

// An input structure of at least 16 bytes (VT8_EVENT_IN, VT8_EVENT_ACK).
uint32_t checkInput(const char* who, const VT8_DATA_BUF_T& b)
{
    // The checks run from the header outwards: the header must be readable, then the buffer must
    // hold the fixed 16 bytes, then it must cover the size the structure claims, and last the
    // direction flag must fit. The first failure decides the status returned.
    VT8_API_HEADER_SINGLE h;
    if (uint32_t rc = readInputHeader(b, h)) {
        if (rc == VT8_STATUS_DATA_BUF_LENGTH)
            vt8DebugLog(VT8_DBG_ERROR, "%s: Insufficient length [availableSizeInBytes] [%u]", who, h.availableSizeInBytes);
        return rc;
    }
    // The handlers copy the whole input structure out of the buffer after this check, so the
    // minimum is what keeps that copy inside the caller's memory.
    if (b.length < 16) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Insufficient length [eventInSize:actualSize] [%u:%lu]", who, b.length, 16ul);
        return VT8_STATUS_DATA_BUF_LENGTH;
    }
    // The buffer may be longer than the structure says, but not shorter. Length 32 with a stated
    // size of 16 passes here; length 16 with a stated size of 20 is refused, and as an invalid
    // parameter, not as a length error.
    if (b.length < h.availableSizeInBytes) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Incorrect length [eventInSize:availableSizeInBytes] [%u:%u]", who, b.length,
                    h.availableSizeInBytes);
        return VT8_STATUS_INVALID_PARAMETER;
    }
    if (b.flags != VT8_DATA_FLAG_IN_TO_LIB) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: buffer[0] data flag is invalid", who);
        return VT8_STATUS_INVALID_DATA_BUF_FLAG;
    }
    return 0;
}

// A buffer larger than the minimum is accepted. The index and sizeName serve the log text only and
// do not affect the result.
uint32_t checkOutput(const char* who, const VT8_DATA_BUF_T& b, unsigned index, uint32_t minimum, const char* sizeName)
{
    if (b.length < minimum) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Insufficient length [%s:actualSize] [%u:%lu]", who, sizeName, b.length,
                    static_cast<unsigned long>(minimum));
        return VT8_STATUS_DATA_BUF_LENGTH;
    }
    if (b.flags != VT8_DATA_FLAG_OUT_OF_LIB) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: buffer[%u] data flag is invalid", who, index);
        return VT8_STATUS_INVALID_DATA_BUF_FLAG;
    }
    return 0;
}

// Indexes databuf without looking at the count, so the caller must know that index is below
// numDataBufElements. prepareBuffers compares the count first for this reason.
uint32_t checkPresent(const char* who, LibCmdParam* plcp, unsigned index)
{
    const VT8_DATA_BUF_T& b = plcp->databuf[index];
    if (!present(b)) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: databuf[%u] address 0x%llx", who, index,
                    static_cast<unsigned long long>(b.u.address));
        vt8DebugLog(VT8_DBG_ERROR, "%s: databuf[%u] length 0x%x", who, index, b.length);
        return VT8_STATUS_INVALID_DATA_BUF;
    }
    return 0;
}

// Before a handler's first action: the response prepared, then the used
// buffers counted (tooFew when there are fewer) and each one present.
uint32_t prepareBuffers(const char* who, LibCmdParam* plcp, unsigned used, uint32_t tooFew)
{
    // The response is prepared before anything can be refused, so that an early error does not
    // leave values of an earlier command in it. The handler then only has to add the status
    // through fail.
    prepareResponse(plcp, used);
    if (plcp->numDataBufElements < used) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Invalid numDataBufElements %d", who, static_cast<int>(plcp->numDataBufElements));
        return tooFew;
    }
    for (unsigned i = 0; i < used; ++i)
        if (uint32_t rc = checkPresent(who, plcp, i))
            return rc;
    return 0;
}

// A filled single structure: type 1, status 7, the caller's top bits kept.
void fillHeader(uint8_t* p, uint32_t size)
{
    // Only the low six bits are replaced. A first byte of 0x85 keeps 0x80 from the caller and
    // takes type and status from vt8HeaderInfo. The buffer must already hold the caller's byte, so
    // this runs after the body is copied back, not on a blank structure.
    p[0] = static_cast<uint8_t>((p[0] & 0xC0) | vt8HeaderInfo(VT8_HEADER_TYPE_SINGLE, VT8_BUF_STATUS_FILLED));
    std::memcpy(p + offsetof(VT8_API_HEADER_SINGLE, availableSizeInBytes), &size, 4);
}

}  // namespace

// ---- outcome common to the handlers ----

bool pelNoEventThere(const uint8_t* reply28)
{
    // Copied into a structure because the reply is a plain byte array with no alignment promised.
    // Not-found counts only when the IOC status and log info are both 0; with either of them set,
    // the reply is treated as an error.
    Mpi3PELReply r;
    std::memcpy(&r, reply28, sizeof r);
    return r.header.IOCStatus == 0 && r.header.IOCLogInfo == 0 && r.PELogStatus == MPI3_PEL_STATUS_NOT_FOUND;
}

// Merges the return code and the firmware's reply into the response. A nonzero IOC status replaces
// actionStatus with VT8_STATUS_FW_PEL; otherwise actionStatus is kept. A PEL status is written
// last and wins over the IOC mark in VTExtStat, but does not change VTStatus: return code 0, IOC
// status 0 and a nonzero PEL status give VTStatus 0 with VT8_EXT_STAT_PEL.
void pelOutcome(LibCmdParam* plcp, uint32_t actionStatus, const uint8_t* reply, uint32_t comStatus,
                uint16_t* iocStatusOut)
{
    VT8_CMD_RSP_T& rsp = plcp->cmdRsp;
    Mpi3PELReply r;
    // A null reply is handled as one full of zeros, so only actionStatus and comStatus then reach
    // the response.
    std::memset(&r, 0, sizeof r);
    if (reply != nullptr)
        std::memcpy(&r, reply, sizeof r);
    if (r.header.IOCStatus != 0) {
        rsp.VTStatus = VT8_STATUS_FW_PEL;
        rsp.VTExtStat = VT8_EXT_STAT_IOC;
    } else {
        rsp.VTStatus = actionStatus;
        if (r.header.IOCLogInfo != 0)
            rsp.VTExtStat = VT8_EXT_STAT_IOC;
    }
    if (r.PELogStatus != 0)
        rsp.VTExtStat = VT8_EXT_STAT_PEL;
    rsp.fwStatus.IOCLogInfo = r.header.IOCLogInfo;
    rsp.fwStatus.IOCStatus = r.header.IOCStatus;
    rsp.fwStatus.extStatus.PELogStatus = r.PELogStatus;
    rsp.comStatus = comStatus;
    vt8DebugLog(VT8_DBG_DETAIL, "%s: [VTStatus:IOCStatus:IOCLoginfo:PELogStatus:comStatus] 0x%x:0x%x:0x%x:0x%x:0x%x ",
                __func__, rsp.VTStatus, r.header.IOCStatus, r.header.IOCLogInfo, r.PELogStatus, comStatus);
    // Handed back so that a handler can tell a completed command from an accepted one before it
    // marks its output buffer filled.
    if (iocStatusOut)
        *iocStatusOut = r.header.IOCStatus;
}

// ---- request builders ----

uint32_t pelGetSequenceNumberAction(uint32_t ctrlId, uint8_t* seq24, uint8_t* reply28, uint64_t context,
                                    uint32_t* comStatus)
{
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Entry", __func__);
    // seq24 receives a raw Mpi3PELSeq, so it must have room for sizeof(Mpi3PELSeq) bytes.
    Mpi3PELRequest r = frameOf(MPI3_PEL_ACTION_GET_SEQNUM);
    uint32_t rc = issueAction(ctrlId, r, MPI3_PEL_FRAME_FULL, reply28, kReplyBytes, seq24, sizeof(Mpi3PELSeq),
                              context, comStatus, "pActionGetSeqNumReq");
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Exit status 0x%x", __func__, rc);
    return rc;
}

uint32_t pelGetCountAction(uint32_t ctrlId, const VT8_EVENT_IN* in, uint8_t* count4, uint8_t* reply28,
                           uint64_t context, uint32_t* comStatus)
{
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Entry", __func__);
    Mpi3PELRequest r = frameOf(MPI3_PEL_ACTION_GET_COUNT);
    // Sequence number, locale and class together select the events, and are passed on exactly as
    // the caller gave them. The log read and the wait fill the same three fields.
    r.SequenceNumber = in->seqNum;
    r.Locale = in->locale;
    r.Class = in->eventClass;
    uint32_t rc = issueAction(ctrlId, r, MPI3_PEL_FRAME_FULL, reply28, kReplyBytes, count4, 4, context, comStatus,
                              "pActionGetCount");
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Exit status=0x%x", __func__, rc);
    return rc;
}

uint32_t pelGetLogAction(uint32_t ctrlId, const VT8_EVENT_IN* in, uint8_t* data, uint32_t length, uint8_t* reply28,
                         uint64_t context, uint32_t* comStatus, uint32_t* arrived)
{
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Entry", __func__);
    // Takes the same selection as the count, but the data length is the caller's choice. Through
    // arrived the caller learns how much of it was really transferred, which is 0 whenever the
    // command fails.
    Mpi3PELRequest r = frameOf(MPI3_PEL_ACTION_GET_LOG);
    r.SequenceNumber = in->seqNum;
    r.Locale = in->locale;
    r.Class = in->eventClass;
    uint32_t rc = issueAction(ctrlId, r, MPI3_PEL_FRAME_FULL, reply28, kReplyBytes, data, length, context, comStatus,
                              "pActionGetLog", arrived);
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Exit status 0x%x", __func__, rc);
    return rc;
}

uint32_t pelClearAction(uint32_t ctrlId, uint8_t* reply28, uint64_t context, uint32_t* comStatus)
{
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Entry", __func__);
    Mpi3PELRequest r = frameOf(MPI3_PEL_ACTION_CLEAR);   // clear type 0 at byte 12
    // The whole reply is asked: its PEL status tells whether the log was
    // cleared, as for every other action.
    uint32_t rc = issueAction(ctrlId, r, MPI3_PEL_FRAME_CLEAR, reply28, kReplyBytes, nullptr, 0, context, comStatus,
                              "pActionClearLogMarker");
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Exit status=0x%x", __func__, rc);
    return rc;
}

uint32_t pelAckAction(uint32_t ctrlId, uint32_t seqNum, uint8_t safeMode, uint8_t* reply28, uint64_t context,
                      uint32_t* comStatus)
{
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Entry", __func__);
    Mpi3PELRequest r = frameOf(MPI3_PEL_ACTION_ACKNOWLEDGE);
    r.SequenceNumber = seqNum;
    // The value travels in the frame's message flags. With 0 nothing is written, as frameOf has
    // already cleared them.
    if (safeMode != 0) {
        vt8DebugLog(VT8_DBG_DETAIL, "%s: safeMode 0x%x", __func__, safeMode);
        r.MsgFlags = safeMode;
    }
    uint32_t rc = issueAction(ctrlId, r, MPI3_PEL_FRAME_ACK, reply28, kReplyBytes, nullptr, 0, context, comStatus,
                              "pelReqActionAck");
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Exit status 0x%x", __func__, rc);
    return rc;
}

uint32_t pelGetPrintStringsAction(uint32_t ctrlId, uint16_t firstCode, uint8_t* buffer4096, uint8_t* reply28,
                                  uint64_t context, uint32_t* status)
{
    // Reads one chunk, beginning at firstCode; buffer4096 must hold MPI3_PRINT_STRING_BUFFER_SIZE
    // bytes. It is called once per round of the loop in pelGetPrintStrings, and the null dump name
    // turns off the hex dump of the request.
    Mpi3PELRequest r = frameOf(MPI3_PEL_ACTION_GET_PRINT_STRINGS);
    r.StartingEventCode = firstCode;
    return issueAction(ctrlId, r, MPI3_PEL_FRAME_FULL, reply28, kReplyBytes, buffer4096,
                       MPI3_PRINT_STRING_BUFFER_SIZE, context, status, nullptr);
}

uint32_t pelWaitAction(uint32_t ctrlId, const VT8_EVENT_IN* in, uint32_t* comStatus)
{
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Entry", __func__);
    // Passes neither a reply nor a data buffer, so the block has a single element and the caller
    // learns only the return code and the com status.
    Mpi3PELRequest r = frameOf(MPI3_PEL_ACTION_WAIT);
    r.SequenceNumber = in->seqNum;
    r.Locale = in->locale;
    r.Class = in->eventClass;
    uint32_t rc = issueAction(ctrlId, r, MPI3_PEL_FRAME_WAIT, nullptr, 0, nullptr, 0, 0, comStatus,
                              "pelReqActionWait");
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Exit status 0x%x", __func__, rc);
    return rc;
}

uint32_t pelAbortAction(uint32_t ctrlId, uint32_t* comStatus)
{
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Entry", __func__);
    // The reply is local and is dropped on return. A caller sees the return code and the com
    // status, not the IOC or PEL status of the abort.
    uint8_t reply[kReplyBytes] = {};
    Mpi3PELRequest r = frameOf(MPI3_PEL_ACTION_ABORT);
    uint32_t rc = issueAction(ctrlId, r, MPI3_PEL_FRAME_ABORT, reply, kReplyBytes, nullptr, 0, 0, comStatus,
                              "pelReqActionWait");
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Exit status 0x%x", __func__, rc);
    return rc;
}

// ---- handlers ----

uint32_t pelGetSequenceNumber(LibCmdParam* plcp)
{
    // Kept in a variable because the helpers log under the name they are given; __func__ inside
    // them would name the helper instead of the handler.
    const char* who = __func__;
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Entry", who);
    uint32_t rc = prepareBuffers(who, plcp, 1, VT8_STATUS_DATA_BUF_COUNT_ZERO);
    if (rc == 0)
        rc = checkOutput(who, plcp->databuf[0], 0, sizeof(VT8_EVENT_SEQ_NUM), "evtSeqNumSize");
    if (rc != 0)
        return fail(plcp, rc);
    uint8_t reply[kReplyBytes] = {};
    Mpi3PELSeq seq;
    std::memset(&seq, 0, sizeof seq);
    uint32_t com = 0;
    rc = pelGetSequenceNumberAction(plcp->ctrlId, reinterpret_cast<uint8_t*>(&seq), reply, plcp->context, &com);
    uint8_t* out = vt8BufPtr(plcp->databuf[0]);
    if (rc == 0) {
        // The caller's structure is read first and only the six numbers are changed, so its
        // remaining bytes survive. That includes the header byte whose top bits fillHeader keeps.
        VT8_EVENT_SEQ_NUM s;
        std::memcpy(&s, out, sizeof s);
        s.newest = seq.Newest;
        s.oldest = seq.Oldest;
        s.clear = seq.Clear;
        s.shutdown = seq.Shutdown;
        s.boot = seq.Boot;
        s.lastAcknowledged = seq.LastAcknowledged;
        std::memcpy(out, &s, sizeof s);
        fillHeader(out, sizeof s);
    }
    uint16_t ioc = 0;
    pelOutcome(plcp, rc, reply, com, &ioc);
    // The body may have been written already, but the buffer is reported filled only if the IOC
    // status is 0 as well. Otherwise it stays pending from prepareBuffers.
    if (rc == 0 && ioc == 0)
        vt8SetBufResult(plcp->cmdRsp, 0, sizeof(VT8_EVENT_SEQ_NUM), VT8_BUF_STATUS_FILLED);
    vt8DebugLog(VT8_DBG_DETAIL, " VT8 dataBufStatus  dataBuffer[%d] status:length = 0x%x:0x%x", 0,
                plcp->cmdRsp.dataBufStatus.dataBuffer[0].status, plcp->cmdRsp.dataBufStatus.dataBuffer[0].length);
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Exit status:0x%x", who, plcp->cmdRsp.VTStatus);
    return plcp->cmdRsp.VTStatus;
}

uint32_t pelGetCount(LibCmdParam* plcp)
{
    const char* who = __func__;
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Entry", who);
    uint32_t rc = prepareBuffers(who, plcp, 2, VT8_STATUS_DATA_BUF_COUNT_INVALID);
    if (rc == 0)
        rc = checkInput(who, plcp->databuf[0]);
    if (rc == 0)
        rc = checkOutput(who, plcp->databuf[1], 1, sizeof(VT8_EVENT_COUNT), "eventCountSize");
    if (rc != 0)
        return fail(plcp, rc);
    // Copied out instead of used in place, as the caller's buffer need not be aligned for the
    // structure. checkInput has made sure enough bytes are there.
    VT8_EVENT_IN in;
    std::memcpy(&in, vt8BufPtr(plcp->databuf[0]), sizeof in);
    uint8_t reply[kReplyBytes] = {};
    uint8_t count[4] = {};
    uint32_t com = 0;
    rc = pelGetCountAction(plcp->ctrlId, &in, count, reply, plcp->context, &com);
    // The input buffer is reported as used with its whole length whatever the command returned,
    // whereas pelAcknowledge does so only after return code 0.
    vt8SetBufResult(plcp->cmdRsp, 0, plcp->databuf[0].length, VT8_BUF_STATUS_FILLED);
    // No event at the sequence number asked: none from there on.
    const bool none = rc == 0 && pelNoEventThere(reply);
    // The count bytes are not relied on when the firmware answers not-found; the caller gets a
    // plain 0 as a successful result.
    if (none)
        std::memset(count, 0, sizeof count);
    uint8_t* out = vt8BufPtr(plcp->databuf[1]);
    if (rc == 0) {
        std::memcpy(out + offsetof(VT8_EVENT_COUNT, count), count, 4);
        fillHeader(out, sizeof(VT8_EVENT_COUNT));
    }
    uint16_t ioc = 0;
    pelOutcome(plcp, rc, reply, com, &ioc);
    // Must come after pelOutcome, which has just set VT8_EXT_STAT_PEL because the not-found status
    // is nonzero. Set earlier, it would be overwritten and an empty result would look like a log
    // error.
    if (none)
        plcp->cmdRsp.VTExtStat = VT8_EXT_STAT_NONE;
    if (rc == 0 && ioc == 0)
        vt8SetBufResult(plcp->cmdRsp, 1, sizeof(VT8_EVENT_COUNT), VT8_BUF_STATUS_FILLED);
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Exit status=0x%x", who, plcp->cmdRsp.VTStatus);
    return plcp->cmdRsp.VTStatus;
}

uint32_t pelClear(LibCmdParam* plcp)
{
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Entry", __func__);
    // The command uses no data buffers, so none is checked or marked pending.
    prepareResponse(plcp, 0);
    uint8_t reply[kReplyBytes] = {};
    uint32_t com = 0;
    uint32_t rc = pelClearAction(plcp->ctrlId, reply, plcp->context, &com);
    pelOutcome(plcp, rc, reply, com, nullptr);
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Exit status=0x%x", __func__, plcp->cmdRsp.VTStatus);
    // The handlers return VTStatus and not rc, because pelOutcome may have turned a return code of
    // 0 into VT8_STATUS_FW_PEL.
    return plcp->cmdRsp.VTStatus;
}

uint32_t pelAcknowledge(LibCmdParam* plcp)
{
    const char* who = __func__;
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Entry", who);
    uint32_t rc = prepareBuffers(who, plcp, 1, VT8_STATUS_DATA_BUF_COUNT_INVALID);
    if (rc == 0)
        rc = checkInput(who, plcp->databuf[0]);
    if (rc != 0)
        return fail(plcp, rc);
    VT8_EVENT_ACK ack;
    std::memcpy(&ack, vt8BufPtr(plcp->databuf[0]), sizeof ack);
    uint8_t reply[kReplyBytes] = {};
    uint32_t com = 0;
    rc = pelAckAction(plcp->ctrlId, ack.seqNum, ack.safeModeExit, reply, plcp->context, &com);
    if (rc == 0)
        vt8SetBufResult(plcp->cmdRsp, 0, plcp->databuf[0].length, VT8_BUF_STATUS_FILLED);
    pelOutcome(plcp, rc, reply, com, nullptr);
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Exit status 0x%x", who, plcp->cmdRsp.VTStatus);
    return plcp->cmdRsp.VTStatus;
}

namespace {

// One output list of 3/0x303: header (type 1) then entries; `used` counts
// the bytes written including the header.
struct ByteList {
    // Points into the caller's buffer, which the list does not own or free.
    uint8_t* base;
    uint32_t length;
    uint32_t used;
    // Has to be asked before each put, which does no check of its own. An exact fit is allowed:
    // with length 100 and 88 used, 12 bytes fit and 13 do not.
    bool room(size_t n) const { return used + n <= length; }
    void put(const void* p, size_t n)
    {
        if (n != 0)
            std::memcpy(base + used, p, n);
        used += static_cast<uint32_t>(n);
    }
    // Called twice per list: as pending with size 8 before the first read, and as filled with the
    // final size at the end. If the read fails between the two, the header still says pending,
    // even if entries of earlier chunks already lie behind it.
    void setHeader(uint32_t status, uint32_t size) const
    {
        base[0] = static_cast<uint8_t>((base[0] & 0xC0) | vt8HeaderInfo(VT8_HEADER_TYPE_SINGLE, uint8_t(status)));
        std::memcpy(base + offsetof(VT8_API_HEADER_SINGLE, availableSizeInBytes), &size, 4);
    }
};

// More means the chunk was copied to its end and another may follow. Done ends the read with what
// has been copied so far, and Full ends it because a list had no room for an entry header or a
// string. The caller continues only on More.
enum class ChunkEnd { More, Done, Full };

// Copies the entries of one 4096-byte chunk. Every length the firmware gives
// is checked against the chunk before anything is read: an entry that
// reaches past it ends the read.
ChunkEnd copyChunk(const uint8_t* chunk, ByteList& strings, ByteList& maps, uint32_t* lastCode, bool* any)
{
    // The count comes from the firmware and is not limited here. The loop still ends, because each
    // entry moves off forward by at least its own header and the bound check stops it at the end
    // of the chunk.
    uint32_t count;
    std::memcpy(&count, chunk, 4);
    size_t off = offsetof(Mpi3PrintStringBuffer, entries);
    bool truncated = false;
    for (uint32_t i = 0; i < count; ++i) {
        if (off + sizeof(Mpi3PrintStringEntry) > MPI3_PRINT_STRING_BUFFER_SIZE)
            return ChunkEnd::Done;
        Mpi3PrintStringEntry e;
        std::memcpy(&e, chunk + off, sizeof e);
        size_t args = off + sizeof e;
        // An entry is laid out as header, argument maps, then text, so the text's place depends on
        // NumArgMap. One comparison of the text's end with the chunk size covers the maps as well,
        // since they lie before it.
        size_t text = args + size_t(e.NumArgMap) * sizeof(Mpi3PrintStringArg);
        if (text + e.StringLength > MPI3_PRINT_STRING_BUFFER_SIZE)
            return ChunkEnd::Done;
        // A list without room reports its whole length, and the read ends.
        bool stringRoom = strings.room(sizeof(VT8_EVENT_STRING_ENTRY));
        bool mapRoom = maps.room(sizeof(VT8_EVENT_ARG_MAP_ENTRY));
        // Room for both headers is required before either is written, so that an event code never
        // gets a header in one list and none in the other.
        if (!stringRoom || !mapRoom) {
            if (!stringRoom)
                strings.used = strings.length;
            if (!mapRoom)
                maps.used = maps.length;
            return ChunkEnd::Full;
        }
        VT8_EVENT_STRING_ENTRY sh = {e.EventCodeKey, 0, e.StringLength, 0};
        strings.put(&sh, sizeof sh);
        VT8_EVENT_ARG_MAP_ENTRY mh = {e.EventCodeKey, e.NumArgMap, 0};
        maps.put(&mh, sizeof mh);
        // If only the maps do not fit, the map header stays with its count but without maps behind
        // it. The string is still copied, and the truncated flag then ends the read after this
        // entry, since a further map header would be taken for the missing maps.
        if (maps.room(size_t(e.NumArgMap) * sizeof(Mpi3PrintStringArg)))
            maps.put(chunk + args, size_t(e.NumArgMap) * sizeof(Mpi3PrintStringArg));
        else
            truncated = true;
        if (!strings.room(e.StringLength)) {
            strings.used = strings.length;
            return ChunkEnd::Full;
        }
        strings.put(chunk + text, e.StringLength);
        *lastCode = e.EventCodeKey;
        *any = true;
        // Entries follow each other without padding, so the next one may start at any byte. This
        // is why headers are copied out with memcpy and not read through a pointer.
        off = text + e.StringLength;
        if (truncated)
            return ChunkEnd::Done;
    }
    return ChunkEnd::More;
}

}  // namespace

uint32_t pelGetPrintStrings(LibCmdParam* plcp)
{
    const char* who = __func__;
    uint32_t rc = prepareBuffers(who, plcp, 2, VT8_STATUS_DATA_BUF_COUNT_INVALID);
    if (rc == 0)
        rc = checkOutput(who, plcp->databuf[0], 0, 20, "reqEventStringListSize");
    if (rc == 0)
        rc = checkOutput(who, plcp->databuf[1], 1, 16, "reqEventArgMapListSize");
    if (rc != 0)
        return fail(plcp, rc);
    // One heap buffer serves all rounds. From here on, each way out of the function has to free
    // it.
    auto* chunk = static_cast<uint8_t*>(std::calloc(1, MPI3_PRINT_STRING_BUFFER_SIZE));
    if (chunk == nullptr) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: [pPrintStringList] memory allocation failed", who);
        return fail(plcp, VT8_STATUS_NO_MEMORY);
    }
    // Both lists start with 8 bytes used, the room of their header. The minimum lengths checked
    // above, 20 and 16, guarantee that the header fits before any entry is considered.
    ByteList strings{vt8BufPtr(plcp->databuf[0]), plcp->databuf[0].length, 8};
    ByteList maps{vt8BufPtr(plcp->databuf[1]), plcp->databuf[1].length, 8};
    strings.setHeader(VT8_BUF_STATUS_PENDING, 8);
    maps.setHeader(VT8_BUF_STATUS_PENDING, 8);
    // The first event code to read is taken from the first two bytes of the command's small
    // parameters. It is widened to 32 bits so that stepping past 0xFFFF can be noticed instead of
    // wrapping to 0.
    uint16_t start16;
    std::memcpy(&start16, plcp->smallParams, 2);
    uint32_t start = start16;
    uint8_t reply[kReplyBytes] = {};
    uint32_t com = 0;
    for (;;) {
        // Chunk and reply are cleared each round, so a short transfer cannot leave the entry count
        // or statuses of the previous round to be read again.
        std::memset(chunk, 0, MPI3_PRINT_STRING_BUFFER_SIZE);
        std::memset(reply, 0, sizeof reply);
        rc = pelGetPrintStringsAction(plcp->ctrlId, static_cast<uint16_t>(start), chunk, reply, plcp->context, &com);
        if (rc != 0)
            break;
        Mpi3PELReply rep;
        std::memcpy(&rep, reply, sizeof rep);
        // The IOC or the log itself refused the read: no strings.
        if (rep.header.IOCStatus != 0 || rep.PELogStatus != 0) {
            vt8SetBufResult(plcp->cmdRsp, 0, 0, VT8_BUF_STATUS_PENDING);
            vt8SetBufResult(plcp->cmdRsp, 1, 0, VT8_BUF_STATUS_PENDING);
            std::free(chunk);
            plcp->cmdRsp.VTStatus = VT8_STATUS_FW_PEL;
            plcp->cmdRsp.fwStatus.IOCStatus = rep.header.IOCStatus;
            plcp->cmdRsp.fwStatus.extStatus.PELogStatus = rep.PELogStatus;
            // As in pelOutcome, the PEL status has precedence over the IOC status when both are
            // set.
            plcp->cmdRsp.VTExtStat = rep.PELogStatus != 0 ? VT8_EXT_STAT_PEL : VT8_EXT_STAT_IOC;
            return VT8_STATUS_FW_PEL;
        }
        uint32_t residual;
        // The second word of the chunk tells whether more strings remain; 0 ends the loop after
        // this chunk.
        std::memcpy(&residual, chunk + 4, 4);
        uint32_t last = start;
        bool any = false;
        ChunkEnd end = copyChunk(chunk, strings, maps, &last, &any);
        if (end != ChunkEnd::More || residual == 0)
            break;
        // The next read starts one past the last code copied: from start 5 with last code 9 it
        // goes on at 10. A chunk without entries moves on by a single code, so the loop makes
        // progress either way.
        uint32_t next = any ? last + 1 : start + 1;
        // Stops when the codes are used up, as 0xFFFF + 1 no longer fits the request field, and
        // when the firmware returns codes below the one asked. Start 100 with last code 40 gives
        // 41, which would otherwise repeat the same reads for ever.
        if (next > 0xFFFF || next <= start)
            break;
        start = next;
    }
    std::free(chunk);
    if (rc != 0)
        return fail(plcp, rc);
    strings.setHeader(VT8_BUF_STATUS_FILLED, strings.used);
    maps.setHeader(VT8_BUF_STATUS_FILLED, maps.used);
    vt8SetBufResult(plcp->cmdRsp, 0, strings.used, VT8_BUF_STATUS_FILLED);
    vt8SetBufResult(plcp->cmdRsp, 1, maps.used, VT8_BUF_STATUS_FILLED);
    // A read that ended because a list was full also reports status 0. The caller can recognise it
    // by a reported size equal to the buffer's whole length.
    plcp->cmdRsp.VTStatus = 0;
    return 0;
}
