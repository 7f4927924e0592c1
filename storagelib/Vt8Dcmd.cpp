// RAID-management (DCMD) commands, configuration pages, persistent-event-log
// and component-image requests, and the application MPI request: building
// the MPI 3 request with its buffer-entry list and judging the reply.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "storagelib/Vt8Devices.h"
#include "storagelib/Vt8Internal.h"
#include "storagelib/abi/Answer.h"
#include "storagelib/abi/Kv8Structs.h"
#include "storagelib/abi/Mpi3Internal.h"

namespace {

// A buffer-entry list of n entries.
class EntryList {
public:
    // The storage starts zeroed, so an entry that set() is not called for stays all zero. The
    // count goes into a one-byte field, so n must stay below 256.
    explicit EntryList(size_t n) : bytes_(vt8BufEntryListSize(n), 0)
    {
        list()->numOfEntries = static_cast<uint8_t>(n);
    }
    Vt8BufEntryList* list() { return reinterpret_cast<Vt8BufEntryList*>(bytes_.data()); }
    // The entries begin 8 bytes into the storage, after the list's own header. The index is not
    // checked: i must be less than the n given to the constructor.
    Vt8BufEntry& at(size_t i) { return reinterpret_cast<Vt8BufEntry*>(bytes_.data() + 8)[i]; }
    // Records the address of the buffer and not its bytes, so the buffer has to stay alive and in
    // place until the driver call that uses the list has returned.
    void set(size_t i, uint8_t type, uint32_t length, const void* buffer)
    {
        Vt8BufEntry& e = at(i);
        e.bufType = type;
        e.bufLength = length;
        e.buffer = vt8BufAddr(buffer);
    }

private:
    std::vector<uint8_t> bytes_;
};

// Built byte by byte, which works at unaligned addresses and on any host byte order: the bytes
// 0x34 0x12 give 0x1234.
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Puts a reply (after its kind byte) into the caller's frame-shaped buffer:
// a status descriptor is turned into the frame's IOCStatus / IOCLogInfo so
// that callers read one layout whatever kind the driver answered with.
void copyReplyAsFrame(const uint8_t* reply, size_t replyBytes, uint8_t* out, size_t outLength)
{
    if (out == nullptr || outLength == 0)
        return;
    // The reply's payload starts after a 4-byte prefix whose first byte is the kind. A reply no
    // longer than the prefix has an empty body.
    size_t body = replyBytes > 4 ? replyBytes - 4 : 0;
    if (reply[0] == MPI3_REPLY_KIND_STATUS) {
        // The whole frame is cleared first, so the fields a status descriptor has no value for
        // read as zero and not as the caller's old bytes.
        std::memset(out, 0, outLength);
        uint16_t ioc = 0;
        uint32_t log = 0;
        vt8ReplyIOCStatus(reply, replyBytes, &ioc, &log);
        // Offsets 10 and 12 are where vt8ReplyIOCStatus looks for these values in a frame. Each is
        // written only if it fits completely, so a 12-byte buffer gets the status but not the log
        // info.
        if (outLength >= 12)
            std::memcpy(out + 10, &ioc, 2);
        if (outLength >= 16)
            std::memcpy(out + 12, &log, 4);
    } else {
        // The smaller of the two sizes is copied: a 20-byte reply puts 16 bytes into a 64-byte
        // buffer, and the other 48 keep what they held.
        std::memcpy(out, reply + 4, body < outLength ? body : outLength);
    }
}

// The bytes a data-in record's own header says it holds, when they fit the
// caller's buffer: a single record its announced size, an array its header
// and the elements placed; 0 when the header tells nothing usable.
uint32_t announcedBytes(const uint8_t* record, uint32_t length)
{
    // Both header forms are read up to byte 7, so a shorter buffer cannot be judged.
    if (length < 8)
        return 0;
    uint32_t bytes = 0;
    if (vt8HeaderType(record[0]) == VT8_HEADER_TYPE_SINGLE)
        bytes = le32(record + 4);
    else if (vt8HeaderType(record[0]) == VT8_HEADER_TYPE_ARRAY)
        bytes = 8u + uint32_t(le16(record + 4)) * le16(record + 6);
    // An array of 3 elements of 16 bytes announces 8 + 48 = 56, which a 64-byte buffer accepts and
    // a 40-byte one turns into 0. The lower bound drops an unknown header type and a size smaller
    // than the header itself. The largest array, 65535 * 65535 + 8, still fits 32 bits.
    return bytes >= 8 && bytes <= length ? bytes : 0;
}

// Whether the answer of a command the firmware carried out came without its
// data (transfers[k]: the bytes the firmware reports for databuf[k]): a
// record cut short of its header or of what that header announces, or no
// byte at all in any data-in buffer the caller gave. One buffer left
// unfilled among others that were filled is the firmware's to leave (an
// optional answer). The buffers without their data are marked pending.
template <typename Headerless>
bool markAnswerWithoutData(VT8_CMD_RSP_T& rsp, const VT8_DATA_BUF_T* db, uint32_t count,
                           const std::vector<uint32_t>& transfers, Headerless headerless)
{
    bool given = false, anyArrived = false, cut = false;
    // Index 0 is the command record, and index 1 is not examined either. The vector transfers is
    // read up to count - 1, so it must have count elements.
    for (uint32_t k = 2; k < count && k < VT8_MAX_DATA_BUFS; ++k) {
        const VT8_DATA_BUF_T& b = db[k];
        if (b.flags != VT8_DATA_FLAG_OUT_OF_LIB || vt8BufPtr(b) == nullptr || b.length == 0)
            continue;
        given = true;
        const uint32_t transfer = transfers[k];
        if (transfer != 0)
            anyArrived = true;
        // An empty buffer is not a cut record; it is weighed after the loop together with the
        // others. A headerless buffer announces no size to compare with, so its arrival is all
        // that counts.
        if (transfer == 0 || headerless(k))
            continue;
        // The header is read from the caller's buffer, so this has to run after the driver has
        // filled it. A header announcing 64 bytes with 40 transferred is cut; when the header
        // tells nothing, only a transfer below 8 is.
        const uint32_t announced = announcedBytes(vt8BufPtr(b), b.length);
        if (transfer < 8 || transfer < announced) {
            cut = true;
            vt8SetBufResult(rsp, k, transfer, VT8_BUF_STATUS_PENDING);
        }
    }
    // Transfers of 64 and 0 pass, since something arrived whole; 0 and 0 do not. A command without
    // any data-in buffer has nothing to miss and passes too.
    if (!given || (anyArrived && !cut))
        return false;
    // A second pass is needed because an empty buffer counts as missing only once the answer as a
    // whole is known to be bad. The cut ones were marked in the first pass with the bytes they did
    // get.
    for (uint32_t k = 2; k < count && k < VT8_MAX_DATA_BUFS; ++k) {
        const VT8_DATA_BUF_T& b = db[k];
        if (b.flags == VT8_DATA_FLAG_OUT_OF_LIB && vt8BufPtr(b) != nullptr && b.length != 0 && transfers[k] == 0)
            vt8SetBufResult(rsp, k, 0, VT8_BUF_STATUS_PENDING);
    }
    return true;
}

}  // namespace

// Reads the status pair from either kind of reply. The size includes the 4-byte prefix. On false
// both outputs are left untouched, so callers set them to zero beforehand.
bool vt8ReplyIOCStatus(const uint8_t* replyBuffer, size_t size, uint16_t* iocStatus, uint32_t* iocLogInfo)
{
    if (replyBuffer == nullptr || size < 4)
        return false;
    // A status descriptor carries the status at its start and the log info 4 bytes on, so 12 bytes
    // with the prefix are enough.
    if (replyBuffer[0] == MPI3_REPLY_KIND_STATUS && size >= 4 + 8) {
        *iocStatus = le16(replyBuffer + 4);
        *iocLogInfo = le32(replyBuffer + 8);
        return true;
    }
    // In a full frame the same two values sit at offsets 10 and 12, which takes 20 bytes with the
    // prefix.
    if (replyBuffer[0] == MPI3_REPLY_KIND_FRAME && size >= 4 + 16) {
        *iocStatus = le16(replyBuffer + 4 + 10);
        *iocLogInfo = le32(replyBuffer + 4 + 12);
        return true;
    }
    return false;
}

// Checks the record header of a buffer going to the firmware against the buffer's length. Returns
// 0 when it is acceptable, otherwise an invalid-parameter status with the failed condition logged.
uint32_t vt8CheckOutgoingHeader(const uint8_t* buffer, uint32_t length)
{
    VT8_API_HEADER h;
    if (length < sizeof h)
        return VT8_STATUS_INVALID_PARAMETER;
    // The header is copied out, so the caller's buffer needs no particular alignment.
    std::memcpy(&h, buffer, sizeof h);
    switch (vt8HeaderType(h.info)) {
    case VT8_HEADER_TYPE_SINGLE:
        // A record may be smaller than its buffer but not larger: 64 available bytes in a 128-byte
        // buffer pass, 128 in a 64-byte one fail.
        if (h.single.availableSizeInBytes > length) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: availableSizeInBytes <= dalaLength failed", "issueRAIDMgmtPassthruCmd");
            return VT8_STATUS_INVALID_PARAMETER;
        }
        return 0;
    case VT8_HEADER_TYPE_ARRAY: {
        // An outgoing array has to be completely filled: 4 elements of which 3 are available is
        // refused.
        if (h.array.availableNumberOfElements != h.array.numberOfArrayElements) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: availableNumberOfElements == numberOfArrayElements failed",
                        "issueRAIDMgmtPassthruCmd");
            return VT8_STATUS_INVALID_PARAMETER;
        }
        uint32_t bytes = uint32_t(h.array.numberOfArrayElements) * h.array.sizeOfEachElementInBytes;
        // Zero here means that the element count or the element size is zero, so an empty array is
        // refused as well.
        if (bytes == 0) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: numberOfArrayElements * sizeOfEachElementInBytes > 0 failed",
                        "issueRAIDMgmtPassthruCmd");
            return VT8_STATUS_INVALID_PARAMETER;
        }
        if (bytes > length) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: numberOfArrayElements * sizeOfEachElementInBytes <= dalaLength failed",
                        "issueRAIDMgmtPassthruCmd");
            return VT8_STATUS_INVALID_PARAMETER;
        }
        return 0;
    }
    default:
        vt8DebugLog(VT8_DBG_ERROR, "%s: Invalid header type", "issueRAIDMgmtPassthruCmd");
        return VT8_STATUS_INVALID_PARAMETER;
    }
}

// Starts from the controller's general management time-out and replaces it when the table has an
// entry for the opcode. The result is 0 in every case, so an opcode without an entry is no error.
uint32_t getDCMDTimeout(VT8_CTRL_T* ctrl, uint16_t* timeout, uint32_t opcode)
{
    *timeout = ctrl->cmdTimeout.mpi3MgmtTimeout;
    uint32_t m = acquireMutex(&ctrl->dcmdTimeoutArryMutex);
    if (m != 0)
        vt8DebugLog(VT8_DBG_WARN, "%s: dcmdTimeoutArryMutex acquire failed 0x%x", __func__, m);
    const uint8_t* table = ctrl->pDcmdCmdTimeoutArry;
    if (table == nullptr) {
        vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: pCtrl->pDcmdCmdTimeoutArry is NULL", __func__);
    } else {
        // The table as it arrived, walked as a list of time-out entries.
        const fw::ReplyArrayView entries(fw::Answer(table, ctrl->dcmdTimeoutArrySize), VT8_TIMEOUT_ENTRY_BYTES);
        for (size_t i = 0; i < entries.count(); ++i) {
            const uint8_t* e = entries.at(i);
            // Each entry holds its opcode at offset 8 and the time-out at offset 12.
            if (fw::u32(e, 8) == opcode) {
                *timeout = fw::u16(e, 12);
                // The first match wins; a later entry for the same opcode has no effect.
                break;
            }
        }
    }
    // Released only if the acquire above succeeded, as this thread does not hold the mutex
    // otherwise.
    if (m == 0)
        releaseMutex(&ctrl->dcmdTimeoutArryMutex);
    return 0;
}

// Sends one management command and turns three layers of outcome (driver, IOC status, firmware
// status) into the response. It expects at least one data buffer and a non-null databuf[0] holding
// the command record; sendDCMD checks both before calling.
uint32_t issueRAIDMgmtPassthruCmd(VT8_MPI_COMMAND_PARAM_T* block)
{
    VT8_CMD_RSP_T* rsp = block->pVt8Rsp;
    uint32_t count = block->numDataBufElements;
    VT8_DATA_BUF_T* db = block->databuf;
    const auto* rec = reinterpret_cast<const VT8_DCMD_PASSTHRU_T*>(vt8BufPtr(db[0]));
    uint32_t opcode;
    // Copied instead of read through the pointer, since the caller's buffer may not be aligned for
    // a 32-bit load.
    std::memcpy(&opcode, &rec->opcode, sizeof opcode);

    Mpi3MgmtPassthroughRequest request;
    std::memset(&request, 0, sizeof request);
    request.header.function = MPI3_FUNCTION_MGMT_PASSTHROUGH;

    // The frame takes its opcode and mailbox from the caller's record, but its time-out from the
    // block, where sendDCMD has already settled which value applies.
    Mpi3RaidMgmtFrame frame;
    std::memset(&frame, 0, sizeof frame);
    frame.one = 1;
    frame.frameLength = sizeof frame;
    frame.timeout = block->timeout;
    frame.five = 5;
    frame.opcode = opcode;
    std::memcpy(frame.mbox, &rec->mbox, sizeof frame.mbox);

    size_t responseBytes = mpi3RaidMgmtResponseSize(count);
    std::vector<uint8_t> response(responseBytes, 0);
    uint8_t reply[MPI3_RAID_MGMT_REPLY_SIZE] = {0};

    size_t dataBufs = count > 0 ? count - 1 : 0;
    // Three fixed entries come first: command frame, response and reply. databuf[i] therefore
    // lands in entry i + 2: with count 3 there are 5 entries, and databuf[1] and databuf[2] become
    // entries 3 and 4.
    EntryList list(dataBufs + 3);
    list.set(0, VT8_BUF_TYPE_RAID_MGMT_CMD, sizeof frame, &frame);
    list.set(1, VT8_BUF_TYPE_RAID_MGMT_RESPONSE, static_cast<uint32_t>(responseBytes), response.data());
    list.set(2, VT8_BUF_TYPE_MPI_REPLY_OR_STATUS, sizeof reply, reply);
    // A buffer with neither direction flag still takes up an entry of type none, which keeps the
    // later entries in step with their databuf index.
    for (size_t i = 1; i < count; ++i) {
        const VT8_DATA_BUF_T& b = db[i];
        if (b.flags == VT8_DATA_FLAG_IN_TO_LIB)
            list.set(i + 2, VT8_BUF_TYPE_DATA_OUT, b.length, vt8BufPtr(b));
        else if (b.flags == VT8_DATA_FLAG_OUT_OF_LIB)
            list.set(i + 2, VT8_BUF_TYPE_DATA_IN, b.length, vt8BufPtr(b));
        else
            list.set(i + 2, VT8_BUF_TYPE_NONE, 0, nullptr);
    }

    // The node stays null for an opcode that is not in the exception list, and then every buffer
    // is expected to start with a record header.
    Vt8ExceptionNode* node = nullptr;
    checkForHeader(opcode, &node);
    vt8DebugLog(VT8_DBG_DETAIL, node ? "%s: Opcode 0x%x found in exception list" : "%s: Opcode not in exception list",
                __func__, opcode);
    // Flag i - 1 belongs to databuf[i]. For i = 0 the unsigned subtraction wraps to a huge value
    // and fails the range test, so databuf[0] is not looked up in the row.
    auto noHeader = [&](size_t i) { return node != nullptr && i - 1 < VT8_NO_HEADER_FLAGS && node->row.noHeader[i - 1]; };

    // Outgoing records are checked before the driver is called, so a malformed one ends the
    // command here with nothing sent. Empty and headerless buffers have no header to check.
    for (size_t i = 1; i < count; ++i) {
        const VT8_DATA_BUF_T& b = db[i];
        if (b.flags != VT8_DATA_FLAG_IN_TO_LIB || vt8BufPtr(b) == nullptr || b.length == 0 || noHeader(i))
            continue;
        uint32_t rc = vt8CheckOutgoingHeader(vt8BufPtr(b), b.length);
        if (rc != 0) {
            rsp->VTStatus = rc;
            return rc;
        }
    }
    // Buffers the firmware reports no length for keep this zero result, unless the answer is later
    // found to lack its data.
    for (size_t i = 1; i < count && i < VT8_MAX_DATA_BUFS; ++i)
        vt8SetBufResult(*rsp, static_cast<unsigned>(i), 0, 0);

    Vt8MpiCommand cmd;
    cmd.pVt8Rsp = rsp;
    cmd.ctrlId = block->ctrlId;
    cmd.msgWords = 8;
    cmd.timeout = block->timeout;
    cmd.bufEntryList = list.list();
    cmd.mpiMsg = &request;
    // The frame, response, reply and list are locals that the entries point at, so they must not
    // be moved or freed before this returns.
    uint32_t result = issueMpiCallToDriver(&cmd);

    // A descriptor with log info alone marks the extended status but leaves the command
    // successful; a non-zero IOC status also turns the result into a failure.
    if (result == 0 && reply[0] == MPI3_REPLY_KIND_STATUS) {
        uint16_t ioc = 0;
        uint32_t log = 0;
        vt8ReplyIOCStatus(reply, sizeof reply, &ioc, &log);
        rsp->fwStatus.IOCStatus = ioc;
        rsp->fwStatus.IOCLogInfo = log;
        if (ioc != 0 || log != 0) {
            rsp->VTExtStat = VT8_EXT_STAT_IOC;
            if (ioc != 0)
                result = VT8_STATUS_FW_RAID_MGMT;
        }
    }

    // These are read even if the call failed. The response was zeroed at the start, so fields that
    // nothing wrote come out as 0, which means no firmware status below.
    uint16_t fwStatus = le16(response.data() + 8);
    uint32_t ext0 = le32(response.data() + 12);
    uint32_t ext1 = le32(response.data() + 16);
    bool withoutData = false;
    // Buffer results are taken from the response only when the driver call succeeded and the IOC
    // status did not turn it into a failure.
    if (result == 0) {
        rsp->dataBufStatus.numberOfElements = count;
        vt8SetBufResult(*rsp, 0, db[0].length, VT8_BUF_STATUS_FILLED);
        // Byte 27 holds the number of transfer lengths, and the 32-bit lengths follow from byte
        // 28.
        uint32_t reported = response[27];
        // Only as many lengths as the response holds and buffers exist.
        if (reported > dataBufs)
            reported = static_cast<uint32_t>(dataBufs);
        // Length k - 1 belongs to databuf[k], because the command record in databuf[0] has none:
        // databuf[1] is read at byte 28, databuf[2] at byte 32.
        for (uint32_t k = 1; k <= reported && k < VT8_MAX_DATA_BUFS; ++k) {
            const VT8_DATA_BUF_T& b = db[k];
            uint32_t transfer = le32(response.data() + 28 + 4 * (k - 1));
            // Without a header the transferred length is the only evidence, so a non-zero one
            // counts as filled.
            if (noHeader(k)) {
                vt8SetBufResult(*rsp, k, transfer ? transfer : 0,
                                transfer ? VT8_BUF_STATUS_FILLED : VT8_BUF_STATUS_EMPTY);
                continue;
            }
            // The order matters: the null and zero-length test must come first, because the last
            // case reads the first byte of the buffer. An outgoing buffer is judged by its length,
            // one from the firmware by the status in its own header.
            uint32_t status;
            if (vt8BufPtr(b) == nullptr || b.length == 0)
                status = VT8_BUF_STATUS_EMPTY;
            else if (b.flags == VT8_DATA_FLAG_IN_TO_LIB)
                status = transfer ? VT8_BUF_STATUS_FILLED : VT8_BUF_STATUS_EMPTY;
            else
                status = vt8HeaderStatus(vt8BufPtr(b)[0]);
            vt8SetBufResult(*rsp, k, transfer, status);
        }
        // A command the firmware carried out answers with its records; one
        // whose records did not arrive answered nothing the caller may read.
        if (vt8FirmwareCarriedOut(fwStatus)) {
            // One slot per data buffer, indexed like databuf. Buffers beyond the reported count
            // stay at 0 and so count as not arrived.
            std::vector<uint32_t> transfers(count, 0);
            for (uint32_t k = 1; k <= reported && k < count; ++k)
                transfers[k] = le32(response.data() + 28 + 4 * (k - 1));
            withoutData = markAnswerWithoutData(*rsp, db, count, transfers, noHeader);
        }
    }
    // This has to come before VTStatus is stored, so that the response and the return value agree
    // on the failure.
    if (withoutData) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: opcode 0x%x: fwStatus 0x%x, the answer carries no data", __func__, opcode,
                    fwStatus);
        result = VT8_STATUS_FW_RAID_MGMT;
        rsp->VTExtStat = VT8_EXT_STAT_RAID_MGMT;
    }

    rsp->VTStatus = result;
    // A firmware status replaces an IOC mark in VTExtStat, but does not change the result by
    // itself. A caller that gets 0 must still look at fwStatus, as sendDCMDPassthru does before
    // touching a query list.
    if (fwStatus != 0 || ext0 != 0 || ext1 != 0) {
        rsp->VTExtStat = VT8_EXT_STAT_RAID_MGMT;
        rsp->fwStatus.extStatus.dcmdStat.fwStatus = fwStatus;
        rsp->fwStatus.extStatus.dcmdStat.fwExtStatus[0] = ext0;
        rsp->fwStatus.extStatus.dcmdStat.fwExtStatus[1] = ext1;
    }
    return result;
}

namespace {

// Firmware commands that only read: drive records kept between two drive
// services stay valid across them. Any other command may change a drive.
bool readsOnly(uint32_t opcode)
{
    switch (opcode) {
    case KV8_DCMD_QUERY_LIST:
    case KV8_DCMD_CTRL_INFO_GET:
    case KV8_DCMD_CTRL_PROPERTIES_GET:
    case KV8_DCMD_CMD_TIMEOUT_GET:
    case KV8_DCMD_PERSONALITY_GET:
    case KV8_DCMD_HOST_INFO_GET:
    case KV8_DCMD_EPACK_STATUS_GET:
    case KV8_DCMD_EPACK_PROP_GET:
    case KV8_DCMD_CFG_GET:
    case KV8_DCMD_CFG_SPAN_LIST_GET:
    case KV8_DCMD_FOREIGN_SCAN:
    case KV8_DCMD_FOREIGN_CFG_GET:
    case KV8_DCMD_ENCL_INFO_GET:
    case KV8_DCMD_SAS_PHY_LIST_GET:
    case KV8_DCMD_PD_INFO_GET:
    case KV8_DCMD_PD_AU_INFO_GET:
    case KV8_DCMD_PD_ALLOWED_OPS_GET:
    case KV8_DCMD_PD_PROGRESS_GET:
    case KV8_DCMD_PD_ERASE_INFO_GET:
    case KV8_DCMD_LD_INFO_GET:
    case KV8_DCMD_LD_PROPERTIES_GET:
    case KV8_DCMD_LD_PROGRESS_GET:
    case KV8_DCMD_LD_ALLOWED_OPS_GET:
    case KV8_DCMD_LD_ERASE_INFO_GET:
    case KV8_DCMD_LD_OCE_INFO_GET:
    case KV8_DCMD_LD_BBM_LOG_GET:
    case KV8_DCMD_LD_BBM_LOG_ALL_GET:
        return true;
    // An opcode that is not listed counts as a change. The price of a missing entry is that
    // records are dropped without need, not that wrong ones are kept.
    default:
        return false;
    }
}

}  // namespace

// Checks the controller and the command record, settles the time-out and issues the command. The
// early returns leave cmdRsp as it was, so a caller has to store the returned status itself.
uint32_t sendDCMD(LibCmdParam* plcp)
{
    VT8_CTRL_T* ctrl = nullptr;
    getSystemCtrlWithoutMutex(plcp->ctrlId, &ctrl);
    if (ctrl == nullptr)
        return VT8_STATUS_INVALID_CTRL_ID;
    if (plcp->numDataBufElements == 0 || vt8BufPtr(plcp->databuf[0]) == nullptr) {
        vt8DebugLog(VT8_DBG_ERROR, "%s:  plcp->databuf[0].length=0x%x, retVal=0x%x", __func__,
                    plcp->numDataBufElements ? plcp->databuf[0].length : 0, VT8_STATUS_NULL_POINTER);
        return VT8_STATUS_NULL_POINTER;
    }
    VT8_MPI_COMMAND_PARAM_T block;
    block.ctrlId = plcp->ctrlId;
    block.numDataBufElements = plcp->numDataBufElements;
    block.context = plcp->context;
    block.pVt8Rsp = &plcp->cmdRsp;
    block.databuf = plcp->databuf;

    const auto* rec = reinterpret_cast<const VT8_DCMD_PASSTHRU_T*>(vt8BufPtr(plcp->databuf[0]));
    uint32_t opcode;
    uint16_t ownTimeout;
    std::memcpy(&opcode, &rec->opcode, sizeof opcode);
    std::memcpy(&ownTimeout, &rec->timeout, sizeof ownTimeout);
    // The records are dropped before the command goes out, so they are gone even if it fails
    // partway.
    if (!readsOnly(opcode))
        vt8ForgetDriveRecords();
    uint16_t timeout = ctrl->cmdTimeout.mpi3MgmtTimeout;
    // The time-out is chosen in three steps, the later one winning: controller default, table
    // entry, then a non-zero value in the caller's record. With a default of 180 and a table entry
    // of 60, a record with 0 gets 60 and one with 30 gets 30.
    getDCMDTimeout(ctrl, &timeout, opcode);
    if (ownTimeout != 0)
        timeout = ownTimeout;
    block.timeout = timeout;

    uint32_t rc = issueRAIDMgmtPassthruCmd(&block);
    plcp->cmdRsp.VTStatus = rc;
    if (plcp->cmdRsp.fwStatus.extStatus.dcmdStat.fwStatus != 0)
        plcp->cmdRsp.VTExtStat = VT8_EXT_STAT_RAID_MGMT;
    return rc;
}

// Entry for a caller's own command: validates the record in databuf[0], hands three opcodes to
// their dedicated services and sends the others through sendDCMD.
uint32_t sendDCMDPassthru(LibCmdParam* plcp)
{
    if (plcp->numDataBufElements == 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Exit, plcp->cmdRsp.VTStatus=0x%x", __func__, VT8_STATUS_DATA_BUF_COUNT_ZERO);
        plcp->cmdRsp.VTStatus = VT8_STATUS_DATA_BUF_COUNT_ZERO;
        return VT8_STATUS_DATA_BUF_COUNT_ZERO;
    }
    std::memset(&plcp->cmdRsp, 0, sizeof plcp->cmdRsp);
    // Buffer 0 stays pending on every failure after this point and becomes filled only at the end
    // of a successful command.
    vt8SetBufResult(plcp->cmdRsp, 0, 0, VT8_BUF_STATUS_PENDING);

    const VT8_DATA_BUF_T& b0 = plcp->databuf[0];
    uint32_t rc = 0;
    // Eight bytes are the least that lets the header be validated and the available size at offset
    // 4 be read.
    if (vt8BufPtr(b0) == nullptr || b0.length < 8) {
        rc = VT8_STATUS_BUFFER_TOO_SHORT;
    } else if (validateVT8APIHeaderInfo(vt8BufPtr(b0)) != 0) {
        rc = VT8_STATUS_INVALID_PARAMETER;
    } else {
        uint32_t avail = le32(vt8BufPtr(b0) + 4);
        // The announced size must be non-zero and fit the buffer, and the buffer must hold a full
        // command record, because the opcode and mailbox are read from it below. The direction
        // flag is checked last, so a bad size is reported ahead of a bad flag.
        if (avail == 0 || avail > b0.length || b0.length < sizeof(VT8_DCMD_PASSTHRU_T))
            rc = VT8_STATUS_INVALID_PARAMETER;
        else if (b0.flags != VT8_DATA_FLAG_IN_TO_LIB)
            rc = VT8_STATUS_INVALID_DATA_BUF_FLAG;
    }
    if (rc != 0) {
        plcp->cmdRsp.VTStatus = rc;
        return rc;
    }
    const uint8_t* rec = vt8BufPtr(b0);
    uint32_t opcode = le32(rec + offsetof(VT8_DCMD_PASSTHRU_T, opcode));
    vt8DebugLog(VT8_DBG_DETAIL, "%s: Entry ctrlId=0x%x opcode=0x%x", __func__, plcp->ctrlId, opcode);

    if (opcode == KV8_DCMD_PD_INFO_GET)
        rc = getPDInfo(plcp);
    else if (opcode == KV8_DCMD_PD_AU_INFO_GET)
        rc = getPdAUInfo(plcp);
    else if (opcode == KV8_DCMD_CTRL_INFO_GET)
        rc = getControllerInfo(plcp);
    else {
        rc = sendDCMD(plcp);
        // The first mailbox byte selects the kind of list queried.
        uint8_t queryType = rec[offsetof(VT8_DCMD_PASSTHRU_T, mbox)];
        // For query type 2 the word at offset 4 of databuf[2] is edited in the caller's buffer:
        // bit 2 is cleared, so 0x7 becomes 0x3. This is done only if the firmware status is zero
        // too, since otherwise the buffer need not hold an answer.
        if (rc == 0 && opcode == KV8_DCMD_QUERY_LIST && queryType == 2 &&
            plcp->cmdRsp.fwStatus.extStatus.dcmdStat.fwStatus == 0 && plcp->numDataBufElements > 2) {
            const VT8_DATA_BUF_T& bm = plcp->databuf[2];
            if (vt8BufPtr(bm) != nullptr && bm.length >= 8) {
                uint32_t word = le32(vt8BufPtr(bm) + 4);
                vt8DebugLog(VT8_DBG_DETAIL, "%s: FW: 0x%x", __func__, word);
                word &= ~(1u << 2);
                std::memcpy(vt8BufPtr(bm) + 4, &word, sizeof word);
                vt8DebugLog(VT8_DBG_DETAIL, "%s: VT: 0x%x", __func__, word);
            }
        }
    }
    if (rc == 0)
        vt8SetBufResult(plcp->cmdRsp, 0, b0.length, VT8_BUF_STATUS_FILLED);
    vt8DebugLog(VT8_DBG_DETAIL, "%s: Exit ctrlid=0x%x dcmd opCode=0x%x retVal=0x%x", __func__, plcp->ctrlId, opcode,
                rc);
    plcp->cmdRsp.VTStatus = rc;
    return rc;
}

// Sends a request with one page buffer and returns the status descriptor. The block must carry
// three buffers: request, page, descriptor. They are used without a check, and configPageCommon
// builds them in that order.
uint32_t issueMpiPassthruCmd(VT8_MPI_COMMAND_PARAM_T* block)
{
    VT8_DATA_BUF_T* db = block->databuf;
    uint8_t* descriptor = vt8BufPtr(db[2]);
    uint32_t descLen = db[2].length;
    // Four bytes more than the descriptor, for the prefix with the kind byte.
    std::vector<uint8_t> reply(descLen + 4, 0);
    EntryList list(2);
    list.set(0, VT8_BUF_TYPE_MPI_REPLY_OR_STATUS, descLen + 4, reply.data());
    // The direction of the page comes from the flag on the request, databuf[0]. The page buffer's
    // own flag is not read.
    list.set(1, db[0].flags == VT8_DATA_FLAG_IN_TO_LIB ? VT8_BUF_TYPE_DATA_OUT : VT8_BUF_TYPE_DATA_IN, db[1].length,
             vt8BufPtr(db[1]));
    VT8_CTRL_T* ctrl = nullptr;
    getSystemCtrlWithoutMutex(block->ctrlId, &ctrl);
    Vt8MpiCommand cmd;
    cmd.pVt8Rsp = block->pVt8Rsp;
    cmd.ctrlId = block->ctrlId;
    // The last 16 bytes of the request are not counted in the message length: a 48-byte request is
    // sent as 8 words.
    cmd.msgWords = static_cast<uint16_t>(db[0].length >= 16 ? (db[0].length - 16) / 4 : 0);
    cmd.timeout = block->timeout ? block->timeout : (ctrl ? ctrl->cmdTimeout.mpi3FUNCTimeout : 0);
    cmd.bufEntryList = list.list();
    cmd.mpiMsg = vt8BufPtr(db[0]);
    uint32_t rc = issueMpiCallToDriver(&cmd);
    if (rc != 0)
        return rc;
    // Only a status reply has the descriptor's layout, so a full frame is an error here. The
    // descriptor is then left alone; callers clear it beforehand.
    if (reply[0] != MPI3_REPLY_KIND_STATUS)
        return VT8_STATUS_UNKNOWN_REPLY_TYPE;
    std::memcpy(descriptor, reply.data() + 4, descLen);
    return 0;
}

// Shared body of reading and writing a page, which differ only in the flag placed on the request.
static uint32_t configPageCommon(uint32_t ctrlId, void* request, uint32_t requestLength, void* page,
                                 uint32_t pageLength, void* descriptor, uint64_t context, VT8_CMD_RSP_T* rsp,
                                 uint32_t requestFlag)
{
    VT8_CTRL_T* ctrl = nullptr;
    getSystemCtrlWithoutMutex(ctrlId, &ctrl);
    if (ctrl == nullptr)
        return VT8_STATUS_INVALID_CTRL_ID;
    VT8_DATA_BUF_T bufs[3];
    std::memset(bufs, 0, sizeof bufs);
    bufs[0].u.address = vt8BufAddr(request);
    bufs[0].length = requestLength;
    bufs[0].flags = requestFlag;
    bufs[1].u.address = vt8BufAddr(page);
    bufs[1].length = pageLength;
    bufs[2].u.address = vt8BufAddr(descriptor);
    bufs[2].length = sizeof(Mpi3StatusReplyDescriptor);
    VT8_MPI_COMMAND_PARAM_T block;
    block.ctrlId = ctrlId;
    block.numDataBufElements = 3;
    block.timeout = ctrl->cmdTimeout.mpi3FUNCTimeout;
    block.context = context;
    block.pVt8Rsp = rsp;
    block.databuf = bufs;
    return issueMpiPassthruCmd(&block);
}

uint32_t getConfigurationPage(uint32_t ctrlId, void* request, uint32_t requestLength, void* page,
                              uint32_t pageLength, void* descriptor, uint64_t context, VT8_CMD_RSP_T* rsp)
{
    return configPageCommon(ctrlId, request, requestLength, page, pageLength, descriptor, context, rsp,
                            VT8_DATA_FLAG_OUT_OF_LIB);
}

uint32_t setConfigurationPage(uint32_t ctrlId, void* request, uint32_t requestLength, void* page,
                              uint32_t pageLength, void* descriptor, uint64_t context, VT8_CMD_RSP_T* rsp)
{
    return configPageCommon(ctrlId, request, requestLength, page, pageLength, descriptor, context, rsp,
                            VT8_DATA_FLAG_IN_TO_LIB);
}

// Validates the caller's page record, builds the config request from it and reads or writes the
// page depending on the flag of databuf[1].
uint32_t mpiCofigPagePassthru(LibCmdParam* plcp)
{
    VT8_CMD_RSP_T& rsp = plcp->cmdRsp;
    std::memset(&rsp, 0, sizeof rsp);
    auto fail = [&](uint32_t rc) {
        rsp.VTStatus = rc;
        return rc;
    };
    if (plcp->numDataBufElements == 0)
        return fail(VT8_STATUS_DATA_BUF_COUNT_ZERO);
    vt8SetBufResult(rsp, 0, 0, VT8_BUF_STATUS_PENDING);
    vt8SetBufResult(rsp, 1, 0, VT8_BUF_STATUS_PENDING);
    if (plcp->numDataBufElements < 2)
        return fail(VT8_STATUS_DATA_BUF_COUNT_INVALID);
    VT8_DATA_BUF_T& b0 = plcp->databuf[0];
    VT8_DATA_BUF_T& b1 = plcp->databuf[1];
    // The page needs at least 8 bytes because its length field at offset 4 is read after a
    // successful read.
    if (b1.length < 8 || vt8BufPtr(b0) == nullptr || b0.length < sizeof(VT8_CONFIG_PAGE_INFO)) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Buffer too short, plcp->databuf[0].length=0x%x, status=0x%x", __func__,
                    b0.length, VT8_STATUS_BUFFER_TOO_SHORT);
        return fail(VT8_STATUS_BUFFER_TOO_SHORT);
    }
    uint32_t rc = validateVT8APIHeaderInfo(vt8BufPtr(b0));
    if (rc != 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: validateVT8APIHeaderInfo failed retVal=0x%x", __func__, rc);
        return fail(VT8_STATUS_INVALID_PARAMETER);
    }
    VT8_CONFIG_PAGE_INFO rec;
    std::memcpy(&rec, vt8BufPtr(b0), sizeof rec);
    if (rec.header.availableSizeInBytes == 0 || rec.header.availableSizeInBytes > b0.length)
        return fail(VT8_STATUS_INVALID_PARAMETER);
    if (b0.flags != VT8_DATA_FLAG_IN_TO_LIB)
        return fail(VT8_STATUS_INVALID_DATA_BUF_FLAG);
    if (b1.flags != VT8_DATA_FLAG_IN_TO_LIB && b1.flags != VT8_DATA_FLAG_OUT_OF_LIB)
        return fail(VT8_STATUS_INVALID_PAGE_FLAG);

    Mpi3ConfigRequest req;
    std::memset(&req, 0, sizeof req);
    req.header.function = MPI3_FUNCTION_CONFIG;
    req.PageVersion = rec.pageVersion;
    req.PageNumber = rec.pageNumber;
    req.PageType = rec.pageType;
    req.Action = rec.action;
    req.PageAddress = rec.pageAddress;
    req.PageLength = rec.pageLength;
    Mpi3StatusReplyDescriptor desc;
    std::memset(&desc, 0, sizeof desc);
    // The page travels through this copy, so a failed read leaves the caller's buffer unchanged.
    std::vector<uint8_t> copy(b1.length, 0);

    if (b1.flags == VT8_DATA_FLAG_OUT_OF_LIB) {
        rc = getConfigurationPage(plcp->ctrlId, &req, sizeof req, copy.data(), b1.length, &desc, plcp->context, &rsp);
        if (rc == 0 && desc.IOCStatus == 0) {
            std::memcpy(vt8BufPtr(b1), copy.data(), b1.length);
            // The page header gives its length in 32-bit words: 12 words are 48 bytes. The
            // reported size is capped at the buffer, while the copy above covers the full buffer
            // length.
            uint32_t pageBytes = 4u * le16(copy.data() + 4);
            vt8SetBufResult(rsp, 1, pageBytes < b1.length ? pageBytes : b1.length, VT8_BUF_STATUS_FILLED);
        }
    } else {
        std::memcpy(copy.data(), vt8BufPtr(b1), b1.length);
        rc = setConfigurationPage(plcp->ctrlId, &req, sizeof req, copy.data(), b1.length, &desc, plcp->context, &rsp);
        if (rc == 0 && desc.IOCStatus == 0)
            vt8SetBufResult(rsp, 1, b1.length, VT8_BUF_STATUS_FILLED);
    }
    rsp.dataBufStatus.numberOfElements = plcp->numDataBufElements;
    vt8SetBufResult(rsp, 0, b0.length, VT8_BUF_STATUS_FILLED);
    rsp.fwStatus.IOCStatus = desc.IOCStatus;
    rsp.fwStatus.IOCLogInfo = desc.IOCLogInfo;
    // If the driver call failed, the descriptor is still zero and this block is skipped. Log info
    // alone adds the page details but keeps the call successful.
    if (desc.IOCStatus != 0 || desc.IOCLogInfo != 0) {
        rsp.VTExtStat = VT8_EXT_STAT_CONFIG_PAGE;
        rsp.fwStatus.extStatus.cfgStat.pageVersion = rec.pageVersion;
        rsp.fwStatus.extStatus.cfgStat.pageNumber = rec.pageNumber;
        rsp.fwStatus.extStatus.cfgStat.pageType = rec.pageType;
        rsp.fwStatus.extStatus.cfgStat.action = rec.action;
        rsp.fwStatus.extStatus.cfgStat.pageLength = rec.pageLength;
        if (desc.IOCStatus != 0 && rc == 0)
            rc = VT8_STATUS_FW_CONFIG_PAGE;
    }
    rsp.VTStatus = rc;
    return rc;
}

// Sends an event-log request: databuf[0] is the message, databuf[1] takes the reply and databuf[2]
// the log data, the last two being optional. A return of 0 means that the driver delivered the
// request; the IOC status is not judged here and must be read from the reply.
uint32_t issuePELCmd(VT8_MPI_COMMAND_PARAM_T* block, uint32_t* comStatus)
{
    uint32_t count = block->numDataBufElements;
    VT8_DATA_BUF_T* db = block->databuf;
    if (count == 0 || vt8BufPtr(db[0]) == nullptr)
        return VT8_STATUS_NULL_POINTER;
    std::vector<uint8_t> reply;
    size_t entries = count > 1 ? count - 1 : 0;
    EntryList list(entries);
    if (count >= 2) {
        reply.assign(db[1].length + 4, 0);
        list.set(0, VT8_BUF_TYPE_MPI_REPLY_OR_STATUS, db[1].length + 4, reply.data());
    }
    if (count >= 3)
        list.set(1, VT8_BUF_TYPE_DATA_IN, db[2].length, vt8BufPtr(db[2]));
    // The driver reports into a private response, so the caller's own is not disturbed. On failure
    // only comStatus is passed on.
    VT8_CMD_RSP_T privateRsp;
    std::memset(&privateRsp, 0, sizeof privateRsp);
    uint32_t msgBytes = db[0].length;
    // With a data buffer present, the last 16 bytes of the message are left out of its length: 40
    // bytes count as 6 words, but as 10 without a data buffer.
    if (count >= 3 && msgBytes >= 16)
        msgBytes -= 16;
    Vt8MpiCommand cmd;
    cmd.pVt8Rsp = &privateRsp;
    cmd.ctrlId = block->ctrlId;
    cmd.msgWords = static_cast<uint16_t>(msgBytes / 4);
    cmd.timeout = block->timeout;
    cmd.bufEntryList = list.list();
    cmd.mpiMsg = vt8BufPtr(db[0]);
    uint32_t rc = issueMpiCallToDriver(&cmd);
    // Handed back so that the caller can tell how much of the data buffer was not filled; a failed
    // call reports 0.
    block->dinResidual = rc == 0 ? cmd.dinResidual : 0;
    if (rc != 0) {
        if (comStatus)
            *comStatus = privateRsp.comStatus;
        return rc;
    }
    if (count >= 2)
        copyReplyAsFrame(reply.data(), reply.size(), vt8BufPtr(db[1]), db[1].length);
    return 0;
}

// Moves one piece of a component image in either direction. The IOC status is returned apart from
// the result, so that each wrapper can map it to its own error code.
static uint32_t sendCISegment(uint32_t ctrlId, void* request, uint32_t requestLength, void* reply,
                              uint32_t replyLength, void* segment, uint32_t segmentLength, uint64_t,
                              uint32_t* comStatus, bool download, uint16_t* iocStatus)
{
    VT8_CTRL_T* ctrl = nullptr;
    getSystemCtrlWithoutMutex(ctrlId, &ctrl);
    if (ctrl == nullptr)
        return VT8_STATUS_INVALID_CTRL_ID;
    std::vector<uint8_t> raw(replyLength + 4, 0);
    EntryList list(segment ? 2 : 1);
    list.set(0, VT8_BUF_TYPE_MPI_REPLY_OR_STATUS, replyLength + 4, raw.data());
    if (segment != nullptr) {
        uint32_t length = segmentLength;
        // The request states a length at offset 24, which needs 28 bytes to read. The smaller
        // length is used: a 4096-byte segment with 1024 in the request moves 1024, and a larger
        // request cannot go past the segment.
        if (requestLength >= 28) {
            uint32_t inRequest = le32(static_cast<const uint8_t*>(request) + 24);
            if (inRequest < length)
                length = inRequest;
        }
        list.set(1, download ? VT8_BUF_TYPE_DATA_OUT : VT8_BUF_TYPE_DATA_IN, length, segment);
    }
    VT8_CMD_RSP_T privateRsp;
    std::memset(&privateRsp, 0, sizeof privateRsp);
    Vt8MpiCommand cmd;
    cmd.pVt8Rsp = &privateRsp;
    cmd.ctrlId = ctrlId;
    cmd.msgWords = static_cast<uint16_t>(requestLength >= 16 ? (requestLength - 16) / 4 : 0);
    cmd.timeout = ctrl->cmdTimeout.mpi3FUNCTimeout;
    cmd.bufEntryList = list.list();
    cmd.mpiMsg = request;
    uint32_t rc = issueMpiCallToDriver(&cmd);
    if (rc != 0 && comStatus)
        *comStatus = privateRsp.comStatus;
    // A download fills the caller's reply even if the driver call failed; a failed upload leaves
    // it untouched.
    if (download || rc == 0)
        copyReplyAsFrame(raw.data(), raw.size(), static_cast<uint8_t*>(reply), replyLength);
    if (rc != 0)
        return rc;
    uint32_t log = 0;
    *iocStatus = 0;
    // A reply of unknown kind or too short to hold a status cannot confirm the transfer, so it is
    // an error and not a success with status 0.
    if (!vt8ReplyIOCStatus(raw.data(), raw.size(), iocStatus, &log))
        return VT8_STATUS_UNKNOWN_REPLY_TYPE;
    return 0;
}

uint32_t sendMpiDownloadCI(uint32_t ctrlId, void* request, uint32_t requestLength, void* reply,
                           uint32_t replyLength, void* segment, uint32_t segmentLength, uint64_t context,
                           uint32_t* comStatus)
{
    uint16_t ioc = 0;
    uint32_t rc = sendCISegment(ctrlId, request, requestLength, reply, replyLength, segment, segmentLength, context,
                                comStatus, true, &ioc);
    // The IOC status counts only if the call itself succeeded, so a driver error keeps its own
    // code.
    if (rc == 0 && ioc != 0)
        rc = VT8_STATUS_FW_CI_DOWNLOAD;
    return rc;
}

uint32_t sendMpiUploadCI(uint32_t ctrlId, void* request, uint32_t requestLength, void* reply,
                         uint32_t replyLength, void* segment, uint32_t segmentLength, uint64_t context,
                         uint32_t* comStatus)
{
    uint16_t ioc = 0;
    uint32_t rc = sendCISegment(ctrlId, request, requestLength, reply, replyLength, segment, segmentLength, context,
                                comStatus, false, &ioc);
    // As for the download, a driver error takes precedence over the IOC status.
    if (rc == 0 && ioc != 0)
        rc = VT8_STATUS_FW_CI_UPLOAD;
    return rc;
}

// Sends an application's own message after checking its function and size. databuf[0] is the
// message, databuf[1] receives the reply, and the buffers from index 2 on carry data either way.
uint32_t mpiMessagePassthru(LibCmdParam* plcp)
{
    VT8_CMD_RSP_T& rsp = plcp->cmdRsp;
    std::memset(&rsp, 0, sizeof rsp);
    auto fail = [&](uint32_t rc) {
        rsp.VTStatus = rc;
        return rc;
    };
    VT8_CTRL_T* ctrl = nullptr;
    getSystemCtrlWithoutMutex(plcp->ctrlId, &ctrl);
    if (ctrl == nullptr)
        return fail(VT8_STATUS_INVALID_CTRL_ID);
    uint32_t count = plcp->numDataBufElements;
    if (count == 0)
        return fail(VT8_STATUS_DATA_BUF_COUNT_ZERO);
    for (unsigned i = 0; i < 4; ++i)
        vt8SetBufResult(rsp, i, 0, VT8_BUF_STATUS_PENDING);
    VT8_DATA_BUF_T* db = plcp->databuf;
    // The order of these checks decides the code returned: a null message with length 0 is an
    // invalid buffer, while a null one with a length passes on and fails below as an invalid
    // parameter.
    if (vt8BufPtr(db[0]) == nullptr && db[0].length == 0)
        return fail(VT8_STATUS_INVALID_DATA_BUF);
    if (db[0].flags != VT8_DATA_FLAG_IN_TO_LIB)
        return fail(VT8_STATUS_INVALID_DATA_BUF_FLAG);
    if (count < 2)
        return fail(VT8_STATUS_INVALID_PARAMETER);
    if (vt8BufPtr(db[0]) == nullptr || db[0].length < 4)
        return fail(VT8_STATUS_INVALID_PARAMETER);
    // The function code is byte 3 of the message header, which is why at least 4 bytes are
    // required above.
    uint8_t function = vt8BufPtr(db[0])[3];
    if (function != MPI3_FUNCTION_IOC_FACTS && function != MPI3_FUNCTION_IO_UNIT_CONTROL &&
        function != MPI3_FUNCTION_TOOLBOX && function != MPI3_FUNCTION_DIAG_BUFFER_MANAGE &&
        function != MPI3_FUNCTION_DIAG_BUFFER_UPLOAD) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: 1 Exit unsupported MPI Message:0x%x", __func__, function);
        return fail(VT8_STATUS_UNSUPPORTED_MPI_MSG);
    }
    // These two functions are sent at full length; for the other three the last 16 bytes are left
    // out. A 32-byte message is thus 8 words for the first group and 4 for the second, and the
    // minimum of 20 leaves at least one word.
    bool whole = function == MPI3_FUNCTION_IO_UNIT_CONTROL || function == MPI3_FUNCTION_DIAG_BUFFER_MANAGE;
    // The size sent must be whole 32-bit words and cover at least a header.
    if (db[0].length % 4 != 0 || db[0].length < (whole ? 16u : 20u))
        return fail(VT8_STATUS_INVALID_PARAMETER);
    uint32_t msgBytes = whole ? db[0].length : db[0].length - 16;

    std::vector<uint8_t> reply(db[1].length + 4, 0);
    // databuf[0] travels as the message itself and needs no entry, so databuf[i] becomes entry i -
    // 1.
    EntryList list(count - 1);
    list.set(0, VT8_BUF_TYPE_MPI_REPLY_OR_STATUS, db[1].length + 4, reply.data());
    for (uint32_t i = 2; i < count; ++i) {
        uint8_t type = db[i].flags == VT8_DATA_FLAG_OUT_OF_LIB  ? VT8_BUF_TYPE_DATA_IN
                       : db[i].flags == VT8_DATA_FLAG_IN_TO_LIB ? VT8_BUF_TYPE_DATA_OUT
                                                                : VT8_BUF_TYPE_NONE;
        list.set(i - 1, type, db[i].length, vt8BufPtr(db[i]));
    }
    rsp.dataBufStatus.numberOfElements = count;
    Vt8MpiCommand cmd;
    cmd.pVt8Rsp = &rsp;
    cmd.ctrlId = plcp->ctrlId;
    cmd.msgWords = static_cast<uint16_t>(msgBytes / 4);
    cmd.timeout = ctrl->cmdTimeout.mpi3FUNCTimeout;
    cmd.bufEntryList = list.list();
    cmd.mpiMsg = vt8BufPtr(db[0]);
    uint32_t rc = issueMpiCallToDriver(&cmd);
    if (rc == 0) {
        uint16_t ioc = 0;
        uint32_t log = 0;
        bool known = vt8ReplyIOCStatus(reply.data(), reply.size(), &ioc, &log);
        // Only a full frame is copied to the caller. After a status reply buffer 1 stays pending,
        // and an error shows in fwStatus alone.
        if (reply[0] == MPI3_REPLY_KIND_FRAME) {
            if (vt8BufPtr(db[1]) != nullptr)
                std::memcpy(vt8BufPtr(db[1]), reply.data() + 4, db[1].length);
            vt8SetBufResult(rsp, 1, db[1].length, VT8_BUF_STATUS_FILLED);
        }
        // Status 0x45 is handled like 0. Any other non-zero status is reported through the
        // extended status while rc stays 0, so callers must check both.
        if (known && ioc != 0 && ioc != 0x45) {
            rsp.VTExtStat = VT8_EXT_STAT_IOC;
            rsp.fwStatus.mpiFunction = function;
            rsp.fwStatus.IOCStatus = ioc;
            rsp.fwStatus.IOCLogInfo = log;
        } else if (known) {
            // The driver's residual is what the last buffers from the
            // controller lack at their end: they report that much less.
            std::vector<uint32_t> moved(count, 0);
            uint32_t residual = cmd.dinResidual;
            // The test comes before the decrement, so with count 4 the loop visits 3 and then 2.
            for (uint32_t i = count; i-- > 2;) {
                moved[i] = db[i].length;
                if (db[i].flags != VT8_DATA_FLAG_OUT_OF_LIB)
                    continue;
                // With incoming buffers of 100 and 50 bytes and a residual of 70, the last one
                // lacks 50 and reports 0, and the remaining 20 leave the first with 80. Outgoing
                // buffers keep their full length.
                const uint32_t lacking = residual < moved[i] ? residual : moved[i];
                moved[i] -= lacking;
                residual -= lacking;
            }
            for (uint32_t i = 2; i < count && i < VT8_MAX_DATA_BUFS; ++i)
                vt8SetBufResult(rsp, i, moved[i], VT8_BUF_STATUS_FILLED);
        }
    }
    // The message counts as consumed even when the driver call failed; the failure is in VTStatus.
    vt8SetBufResult(rsp, 0, db[0].length, VT8_BUF_STATUS_FILLED);
    rsp.VTStatus = rc;
    return rc;
}
