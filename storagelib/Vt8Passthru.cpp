// Requests the library passes to devices without interpreting them: a SCSI
// command to a drive (2/0x200), an SMP frame to an expander (2/0x201) and an
// NVMe command to an NVMe drive (2/0x203); the SCSI and NVMe builders also
// carry the library's own device commands.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "storagelib/Vt8Devices.h"
#include "storagelib/abi/Answer.h"
#include "storagelib/abi/Mpi3Internal.h"
#include "storagelib/abi/ScsiDevice.h"

namespace {

constexpr uint32_t kMaxPassthruBuffers = 0xAAAAAA7;
// In each reply buffer the first byte tells the reply kind and the frame itself starts at offset
// 4, so the readers below test reply[0] and then copy from reply + 4. The sizes add those four
// leading bytes to the frame: 4 + 56 = 60 for SCSI.
constexpr uint32_t kScsiReplyBytes = 4 + sizeof(Mpi3SCSIIOReply);            // 60
constexpr uint32_t kSmpReplyBytes = 4 + sizeof(Mpi3SMPPassthroughReply);     // 24
constexpr uint32_t kNvmeReplyBytes = 4 + sizeof(Mpi3NVMeEncapsulatedErrorReply);  // 36
// This size is given to the driver for the sense buffer, is used to clear senseData in the
// caller's response, and caps the reported sense length. The response's senseData must therefore
// hold at least this many bytes.
constexpr uint32_t kSenseBytes = 256;
// An underrun means that fewer bytes moved than were asked for. It is not a failure by itself, so
// the code below handles it apart from the other nonzero IOC statuses.
constexpr uint16_t kIocDataUnderrun = 0x45;
constexpr uint16_t kIocDeviceNotThere = 0x43;

// A buffer-entry list of n entries.
class EntryList {
public:
    // The storage starts as zeros, and the count is kept in one byte, so n must not exceed 255;
    // the builders here use one to three entries.
    explicit EntryList(size_t n) : bytes_(vt8BufEntryListSize(n), 0) { list()->numOfEntries = static_cast<uint8_t>(n); }
    Vt8BufEntryList* list() { return reinterpret_cast<Vt8BufEntryList*>(bytes_.data()); }
    // The index is not checked, so i must be below the n given to the constructor. The entry holds
    // only an address: the buffer must stay alive and in place until the driver call has returned.
    void set(size_t i, uint8_t type, uint32_t length, const void* buffer)
    {
        Vt8BufEntry& e = reinterpret_cast<Vt8BufEntry*>(bytes_.data() + 8)[i];
        e.bufType = type;
        e.bufLength = length;
        e.buffer = vt8BufAddr(buffer);
    }

private:
    // This vector owns the memory that list() points into, so the pointer is good only while the
    // EntryList lives. Nothing resizes it after construction.
    std::vector<uint8_t> bytes_;
};

// Storing the code and returning it in one step keeps rsp.VTStatus and the function's result the
// same on early exits.
uint32_t fail(VT8_CMD_RSP_T& rsp, uint32_t rc)
{
    rsp.VTStatus = rc;
    return rc;
}

// The single-structure record in databuf[0] of a pass-through command:
// present, at least `size` bytes (the whole record is read), header of
// type 1 with a declared size that fits, direction flag 1.
uint32_t checkRecord(const VT8_DATA_BUF_T& b, size_t size, const char* who)
{
    // This test comes first because the next two steps read the eight-byte header: the info at its
    // start and the declared size at offset 4.
    if (vt8BufPtr(b) == nullptr || b.length < 8) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Buffer too short, plcp->databuf[0].length=0x%x, status=0x%x", who, b.length,
                    VT8_STATUS_BUFFER_TOO_SHORT);
        return VT8_STATUS_BUFFER_TOO_SHORT;
    }
    if (validateVT8APIHeaderInfo(vt8BufPtr(b)) != 0)
        return VT8_STATUS_INVALID_PARAMETER;
    uint32_t avail;
    std::memcpy(&avail, vt8BufPtr(b) + 4, sizeof avail);
    // The declared size is held against the buffer, not against the record type. With b.length
    // 100, a declared 100 passes and 101 is refused; whether the buffer covers the whole record is
    // tested next.
    if (avail == 0 || avail > b.length) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Incorrect length [availableSizeInBytes] [%u]", who, avail);
        return VT8_STATUS_INVALID_PARAMETER;
    }
    // The record is read whole: a shorter buffer would be read past its end.
    if (b.length < size) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Buffer too short for the record, length=0x%x", who, b.length);
        return VT8_STATUS_BUFFER_TOO_SHORT;
    }
    if (b.flags != VT8_DATA_FLAG_IN_TO_LIB) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: buffer[0] data flag is invalid", who);
        return VT8_STATUS_INVALID_DATA_BUF_FLAG;
    }
    return 0;
}

// Sense key to the internal outcome and the busy indicator.
uint32_t outcomeOfSense(const Vt8Sense& s, uint8_t* busy)
{
    *busy = 0;
    // *busy decides whether the loop in issueSCSIPassthruCmd sends an internal command again; the
    // returned code is what remains when no further attempt follows. The two are independent:
    // VT8_STATUS_SENSE_RETRY is also returned with *busy at 0, and then the command is not
    // repeated here.
    switch (s.key) {
    case SCSI_SENSE_NO_SENSE:
    case SCSI_SENSE_RECOVERED_ERROR:
        return 0;
    case SCSI_SENSE_NOT_READY:
        // For example 04/01, 04/11 and 29/00 (hex asc/ascq) give VT8_STATUS_SENSE_NOT_READY, while
        // 04/03 falls through to VT8_STATUS_SENSE_RETRY. In both cases *busy stays 0, so waiting
        // for the drive is left to the caller.
        if ((s.asc == 0x04 && (s.ascq <= 2 || s.ascq == 0x11)) || (s.asc == 0x29 && s.ascq <= 4))
            return VT8_STATUS_SENSE_NOT_READY;
        return VT8_STATUS_SENSE_RETRY;
    case SCSI_SENSE_MEDIUM_ERROR:
        return VT8_STATUS_SENSE_FAILED;
    // A hardware error is tried again unless asc is 0x32, yet it still reports
    // VT8_STATUS_SENSE_FAILED once the attempts run out.
    case SCSI_SENSE_HARDWARE_ERROR:
        *busy = s.asc == 0x32 ? 0 : 1;
        return VT8_STATUS_SENSE_FAILED;
    case SCSI_SENSE_ILLEGAL_REQUEST:
        return VT8_STATUS_SENSE_FAILED;
    case SCSI_SENSE_UNIT_ATTENTION:
        *busy = 1;
        return VT8_STATUS_SENSE_RETRY;
    case SCSI_SENSE_DATA_PROTECT:
        return s.asc == 0x20 ? VT8_STATUS_SENSE_RETRY : VT8_STATUS_SENSE_FAILED;
    case 0x8:
        *busy = 1;
        return VT8_STATUS_SENSE_RETRY;
    // Key 9 returns the same code as its neighbours 8 and 0xA but leaves *busy at 0, so it is not
    // sent again.
    case 0x9:
        return VT8_STATUS_SENSE_RETRY;
    case 0xA:
        *busy = 1;
        return VT8_STATUS_SENSE_RETRY;
    case SCSI_SENSE_ABORTED_COMMAND:
        *busy = 1;
        // An aborted command is repeated whatever its asc; these tests choose only the code
        // reported after the last attempt. So 10/01 to 10/03 end as failed, 47/xx as aborted, and
        // 10/00 or 10/04 as retry.
        if (s.asc == 0x47)
            return VT8_STATUS_SENSE_ABORTED;
        if (s.asc == 0x10 && s.ascq >= 1 && s.ascq <= 3)
            return VT8_STATUS_SENSE_FAILED;
        return VT8_STATUS_SENSE_RETRY;
    case 0xF:
        *busy = 1;
        return VT8_STATUS_SENSE_RETRY;
    default:   // 0xC, 0xD, 0xE
        return VT8_STATUS_SENSE_RETRY;
    }
}

// Turns a persistent id into the device handle that a request frame needs. The caller must test
// *rc, not the returned handle: on failure the handle is 0 and *rc holds the reason. rsp may be
// null; if given, it is written only on failure.
uint16_t deviceHandle(uint32_t ctrlId, uint16_t persistentId, VT8_CMD_RSP_T* rsp, uint32_t* rc, const char* who)
{
    Vt8Target target{0, persistentId};
    uint32_t err = 0;
    *rc = callDriverforTargetDeviceInfo(ctrlId, &target, nullptr, &err);
    if (*rc != 0) {
        if (rsp) {
            rsp->VTStatus = *rc;
            // The driver's own error value goes into comStatus, beside the library's code in
            // VTStatus.
            rsp->comStatus = err;
        }
        return 0;
    }
    // Without an entry for the id the handle stays 0: never address it.
    if (target.devHandle == 0 || target.devHandle == 0xFFFF) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Invalid devHandle = 0x%x", who, target.devHandle);
        *rc = VT8_STATUS_DEVICE_NOT_FOUND;
        if (rsp)
            rsp->VTStatus = *rc;
        return 0;
    }
    return target.devHandle;
}

// Copies a command block into a request block of its own (with the
// descriptors) and back; the builders work on the block.
struct Block {
    // param.databuf points into bufs, so a copied Block would still refer to the descriptors of
    // the one it was copied from. Keep a Block where it was built until the command is done.
    VT8_MPI_COMMAND_PARAM_T param;
    std::vector<VT8_DATA_BUF_T> bufs;

    // Only the descriptors are copied, not the data they point to, so answers land directly in the
    // caller's buffers. plcp->databuf must hold numDataBufElements valid entries.
    explicit Block(LibCmdParam* plcp, uint16_t timeout)
        : bufs(plcp->databuf, plcp->databuf + plcp->numDataBufElements)
    {
        param.ctrlId = plcp->ctrlId;
        param.numDataBufElements = plcp->numDataBufElements;
        // A timeout of 0 is passed on as it is; the issuing functions then use the controller's
        // default for that kind of command.
        param.timeout = timeout;
        param.context = plcp->context;
        // The response is shared with the caller's command block, not copied, which is why
        // copyBack has only descriptors to return.
        param.pVt8Rsp = &plcp->cmdRsp;
        param.databuf = bufs.data();
    }
    void copyBack(LibCmdParam* plcp) const
    {
        // The number of bytes comes from the count taken at construction, so the caller's array
        // must not have been replaced by a smaller one in between.
        std::memcpy(plcp->databuf, bufs.data(), bufs.size() * sizeof(VT8_DATA_BUF_T));
    }
};

// An INQUIRY is sent for the whole answer (up to kInquiryWhole bytes),
// whatever length it asks for: a device answers the same bytes cut to the
// length asked, and the command line's kept answers then serve every other
// INQUIRY of the page (a page's header read before the page, two services
// asking the same page) without another command. The caller gets the bytes
// and the reply the shorter INQUIRY would have brought: the same status and
// sense, the data cut to the length asked.
constexpr uint32_t kInquiryWhole = 255;

// False means that nothing was sent and the caller must issue its own command. True means that the
// INQUIRY went out and *call holds the driver's result, even when that is an error; sending again
// would issue the command twice.
bool sentAsWholeInquiry(Vt8MpiCommand& cmd, const Mpi3SCSIIORequest& request, uint8_t* reply, uint8_t* sense,
                        uint8_t* data, uint32_t dataLength, uint32_t* call)
{
    // The length asked stands in CDB bytes 3 and 4, high byte first: 0x00 0x24 is 36 and
    // qualifies, 0x01 0x00 is 256 and is sent unchanged because it already covers the whole
    // answer.
    const uint32_t asked = (static_cast<uint32_t>(request.CDB[3]) << 8) | request.CDB[4];
    if (request.CDB[0] != SCSI_OP_INQUIRY || !(request.Flags & MPI3_SCSIIO_FLAGS_READ) || data == nullptr ||
        dataLength == 0 || asked >= kInquiryWhole)
        return false;
    // Starting from a copy keeps the handle, the LUN and the page selection in CDB bytes 1 and 2.
    // Only the length changes, and the CDB and DataLength must change together so that device and
    // controller expect the same number of bytes.
    Mpi3SCSIIORequest whole = request;
    whole.CDB[3] = 0;
    whole.CDB[4] = static_cast<uint8_t>(kInquiryWhole);
    whole.DataLength = kInquiryWhole;
    // The long answer goes into a local buffer because the caller's may be as short as one byte;
    // only the part that fits is copied over.
    uint8_t answer[kInquiryWhole] = {0};
    EntryList list(3);
    list.set(0, VT8_BUF_TYPE_MPI_REPLY_OR_STATUS, kScsiReplyBytes, reply);
    list.set(1, VT8_BUF_TYPE_ERROR_RESPONSE, kSenseBytes, sense);
    list.set(2, VT8_BUF_TYPE_DATA_IN, kInquiryWhole, answer);
    // The copy keeps the controller, timeout and response but gets its own list and message. The
    // caller's cmd stays untouched and can be reused on the next attempt.
    Vt8MpiCommand wholeCmd = cmd;
    wholeCmd.bufEntryList = list.list();
    wholeCmd.mpiMsg = &whole;
    *call = issueMpiCallToDriver(&wholeCmd);
    // After a driver error the caller's data buffer is left as it was, and the error travels back
    // in *call.
    if (*call != 0)
        return true;

    // A reply that is a bare status carries no count and means that all 255 bytes came; a frame
    // gives its own count, capped here at the size of the local buffer.
    uint32_t received = kInquiryWhole;
    Mpi3SCSIIOReply r;
    std::memset(&r, 0, sizeof r);
    if (reply[0] == MPI3_REPLY_KIND_FRAME) {
        std::memcpy(&r, reply + 4, sizeof r);
        received = r.TransferCount < kInquiryWhole ? r.TransferCount : kInquiryWhole;
    } else if (reply[0] != MPI3_REPLY_KIND_STATUS) {
        return true;   // no answer the library knows: left as the driver gave it
    }
    // The smallest of three lengths wins. If 60 bytes arrived, 36 were asked for and the caller's
    // buffer has 96, then n is 36 and bytes 36 to 95 are cleared, so old contents cannot be taken
    // for part of the answer.
    uint32_t n = received < asked ? received : asked;
    if (n > dataLength)
        n = dataLength;
    std::memcpy(data, answer, n);
    std::memset(data + n, 0, dataLength - n);
    // An underrun is the usual good outcome here: a device with 60 bytes of INQUIRY data cannot
    // fill the 255 asked for. It therefore counts as success when the SCSI status is GOOD.
    const bool good = reply[0] == MPI3_REPLY_KIND_STATUS ||
                      (r.SCSIStatus == SCSI_STATUS_GOOD && (r.header.IOCStatus == 0 || r.header.IOCStatus == kIocDataUnderrun));
    if (!good) {
        // A failed INQUIRY fails alike whatever length it asks for; only
        // the data it brought is cut.
        if (r.TransferCount > n) {
            // The count must not exceed what was copied to the caller, since issueSCSIPassthruCmd
            // reads it from this reply as the number of bytes that arrived.
            r.TransferCount = n;
            std::memcpy(reply + 4, &r, sizeof r);
        }
        return true;
    }
    // The driver's reply describes the 255-byte command, so it is replaced by the one the shorter
    // command would have had. A filled buffer gives a bare status; in the example of 36 bytes in a
    // buffer of 96 the reply becomes an underrun frame with a TransferCount of 36.
    std::memset(reply, 0, kScsiReplyBytes);
    if (n == dataLength) {
        reply[0] = MPI3_REPLY_KIND_STATUS;
    } else {
        // This r hides the outer one on purpose of a fresh start: its zeroed fields leave no sense
        // count and no log information from the longer command.
        Mpi3SCSIIOReply r;
        std::memset(&r, 0, sizeof r);
        r.header.function = MPI3_FUNCTION_SCSI_IO;
        r.header.IOCStatus = kIocDataUnderrun;
        r.SCSIStatus = SCSI_STATUS_GOOD;
        r.TransferCount = n;
        reply[0] = MPI3_REPLY_KIND_FRAME;
        std::memcpy(reply + 4, &r, sizeof r);
    }
    return true;
}

// Called after the command, so the dump shows answered data as well as input. Each dump covers the
// descriptor's length, which can be more than the number of bytes that arrived.
void dumpBuffers(const LibCmdParam* plcp)
{
    for (uint32_t i = 0; i < plcp->numDataBufElements; ++i)
        if (vt8BufPtr(plcp->databuf[i]) != nullptr)
            vt8DebugHexDump(VT8_DBG_DUMP, "plcp->databuf[i].u.address", vt8BufPtr(plcp->databuf[i]),
                            plcp->databuf[i].length);
}

}  // namespace

// Reads key, asc and ascq from either sense layout. It returns false for a null or too short
// buffer and for an unknown response code; *out may then hold just the response code, so its other
// fields must not be used.
bool vt8ParseSense(const uint8_t* sense, size_t length, Vt8Sense* out)
{
    if (sense == nullptr || length < 1)
        return false;
    // The top bit is a flag and not part of the code: 0xF0 and 0x70 both give 0x70.
    out->responseCode = sense[0] & 0x7F;
    if (out->responseCode == SCSI_SENSE_FIXED_CURRENT || out->responseCode == SCSI_SENSE_FIXED_DEFERRED) {
        // Fixed format keeps asc and ascq in bytes 12 and 13, hence the minimum of 14. The key
        // shares byte 2 with flag bits, which the mask removes: 0x26 gives key 6.
        if (length < 14)
            return false;
        out->key = sense[2] & 0x0F;
        out->asc = sense[12];
        out->ascq = sense[13];
        return true;
    }
    if (out->responseCode == SCSI_SENSE_DESC_CURRENT || out->responseCode == SCSI_SENSE_DESC_DEFERRED) {
        // Descriptor format has all three values in bytes 1 to 3, so four bytes are enough: 72 05
        // 20 00 reads as key 5, asc 0x20, ascq 0.
        if (length < 4)
            return false;
        out->key = sense[1] & 0x0F;
        out->asc = sense[2];
        out->ascq = sense[3];
        return true;
    }
    return false;
}

// Sends the SCSI record in databuf[0] and sorts the reply into status, sense and buffer results.
// With internal set, the sense is judged, busy conditions are repeated and per-data-buffer results
// are not written; otherwise the caller gets the raw SCSI outcome in the response. The block must
// already hold a complete record and, for direction 1 or 2, a second descriptor, because neither
// is checked here. busy must not be null; arrived may be. passthru is only logged.
uint32_t issueSCSIPassthruCmd(VT8_MPI_COMMAND_PARAM_T* block, uint8_t* busy, uint8_t internal, uint8_t passthru,
                              uint32_t* arrived)
{
    static const char* const me = "issueSCSIPassthruCmd";
    VT8_CMD_RSP_T* rsp = block->pVt8Rsp;
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Entry internal=%d passthru=%d", me, internal, passthru);
    VT8_CTRL_T* ctrl = nullptr;
    getSystemCtrl(block->ctrlId, &ctrl);
    if (ctrl == nullptr) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Invalid Controller = 0x%x", me, block->ctrlId);
        return fail(*rsp, VT8_STATUS_INVALID_CTRL_ID);
    }
    VT8_DATA_BUF_T* db = block->databuf;
    VT8_SCSI_PASSTHRU_T rec;
    std::memcpy(&rec, vt8BufPtr(db[0]), sizeof rec);
    // This length bounds the copies of the CDB into the request and, later, into the response, so
    // it has to be settled before either is made.
    if (rec.cdbLength == 0 || rec.cdbLength > sizeof rec.cdb) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Invalid CDB length %u", me, rec.cdbLength);
        return fail(*rsp, VT8_STATUS_INVALID_PARAMETER);
    }
    // Direction 1 sends databuf[1] to the device and 2 reads into it. Any other value goes out as
    // a command without data.
    bool withData = rec.direction == 1 || rec.direction == 2;
    bool read = rec.direction == 2;

    uint32_t rc = 0;
    uint16_t handle = deviceHandle(block->ctrlId, rec.persistentId, rsp, &rc, me);
    if (rc != 0)
        return rc;

    Mpi3SCSIIORequest request;
    std::memset(&request, 0, sizeof request);
    request.header.function = MPI3_FUNCTION_SCSI_IO;
    request.ChangeCount = rec.changeCount;
    request.DevHandle = handle;
    request.Flags = !withData ? 0 : read ? MPI3_SCSIIO_FLAGS_READ : MPI3_SCSIIO_FLAGS_WRITE;
    request.DataLength = withData ? db[1].length : 0;
    std::memcpy(request.LUN, rec.lun, sizeof request.LUN);
    std::memcpy(request.CDB, rec.cdb, rec.cdbLength);

    uint8_t reply[kScsiReplyBytes];
    // The driver writes the sense straight into the caller's response, so what the last attempt
    // brought is there without another copy.
    uint8_t* sense = rsp->fwStatus.extStatus.scsiStat.senseData;
    EntryList list(withData ? 3 : 2);
    list.set(0, VT8_BUF_TYPE_MPI_REPLY_OR_STATUS, sizeof reply, reply);
    list.set(1, VT8_BUF_TYPE_ERROR_RESPONSE, kSenseBytes, sense);
    if (withData)
        list.set(2, read ? VT8_BUF_TYPE_DATA_IN : VT8_BUF_TYPE_DATA_OUT, db[1].length, vt8BufPtr(db[1]));

    Vt8MpiCommand cmd;
    cmd.pVt8Rsp = rsp;
    cmd.ctrlId = block->ctrlId;
    // The message length is given in four-byte words, so 16 stands for 64 bytes.
    cmd.msgWords = 16;
    cmd.timeout = block->timeout ? block->timeout : ctrl->cmdTimeout.mpi3SCSIIOTimeout;
    cmd.bufEntryList = list.list();
    cmd.mpiMsg = &request;

    uint32_t status = 0;
    uint32_t got = 0;   // the data bytes that arrived
    // A repeat happens only for an internal command whose sense set *busy; all other outcomes
    // leave the loop after one pass. Reply and sense are cleared each time so that a short reply
    // cannot be read together with leftovers of the attempt before.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        got = 0;
        std::memset(sense, 0, kSenseBytes);
        std::memset(reply, 0, sizeof reply);
        status = 0;
        uint32_t call = 0;
        // Passing null and 0 for commands that do not read makes the helper decline them, and the
        // command is then sent as built.
        if (!sentAsWholeInquiry(cmd, request, reply, sense, withData && read ? vt8BufPtr(db[1]) : nullptr,
                                withData && read ? db[1].length : 0, &call))
            call = issueMpiCallToDriver(&cmd);
        if (call != 0) {
            status = call;
            rsp->VTStatus = call;
        } else {
            *busy = 0;
            // A bare status is full success. It carries no count, so the whole buffer is taken as
            // transferred.
            if (reply[0] == MPI3_REPLY_KIND_STATUS) {
                got = withData ? db[1].length : 0;
                if (!internal && withData)
                    vt8SetBufResult(*rsp, 1, db[1].length, VT8_BUF_STATUS_FILLED);
            } else if (reply[0] == MPI3_REPLY_KIND_FRAME) {
                Mpi3SCSIIOReply r;
                std::memcpy(&r, reply + 4, sizeof r);
                bool senseJudged = false;
                // The sense buffer is interpreted only for a CHECK CONDITION whose two low
                // SCSIState bits are both clear. Otherwise senseJudged stays false, and an
                // internal command falls to the general rule for unsuccessful statuses below.
                if (r.SCSIStatus == SCSI_STATUS_CHECK_CONDITION && (r.SCSIState & 0x3) == 0) {
                    senseJudged = true;
                    Vt8Sense s{};
                    if (!vt8ParseSense(sense, kSenseBytes, &s)) {
                        vt8DebugLog(VT8_DBG_ERROR,
                                    "%s: Sense data does not have valid response format, SenseData[0]=x%x set to "
                                    "0x05/0x20/0x00",
                                    me, sense[0]);
                        s = Vt8Sense{static_cast<uint8_t>(sense[0] & 0x7F), SCSI_SENSE_ILLEGAL_REQUEST, 0x20, 0};
                    }
                    vt8DebugLog(VT8_DBG_DETAIL, "%s: pid=0x%x SenseFormat=0x%x SenseKey=0x%x, asc=0x%x, ascq=0x%x",
                                me, rec.persistentId, s.responseCode, s.key, s.asc, s.ascq);
                    // A pass-through caller's sense is not judged: status stays 0 for a CHECK
                    // CONDITION that arrived properly, and the caller learns of it from scsiStatus
                    // and senseData in the response.
                    if (internal) {
                        status = outcomeOfSense(s, busy);
                        vt8DebugLog(VT8_DBG_DETAIL, *busy ? "%s: Retries with no delay" : "%s: No retries", me);
                    }
                }
                // Any other unsuccessful SCSI status of an internal command is
                // a failure too: its data must not be taken as an answer.
                if (internal && !senseJudged && r.SCSIStatus != SCSI_STATUS_GOOD)
                    status = VT8_STATUS_SENSE_RETRY;
                // An underrun tells what arrived, nothing included: a caller's
                // command that the device answered GOOD with none of its data
                // is answered so (its reader finds that nothing arrived).
                bool underrunCounts = r.header.IOCStatus == kIocDataUnderrun &&
                                      (r.TransferCount != 0 || (!internal && r.SCSIStatus == SCSI_STATUS_GOOD));
                if (withData && r.SCSIStatus == SCSI_STATUS_GOOD && (r.header.IOCStatus == 0 || underrunCounts))
                    got = r.TransferCount < db[1].length ? r.TransferCount : db[1].length;
                // The library's own read of a page that gives its length is
                // read within it: a page that claims more than arrived is
                // no answer (a pass-through caller is told what arrived).
                if (internal && withData && read && status == 0 && (r.header.IOCStatus == 0 || underrunCounts) &&
                    !fw::scsiAnswerView(rec.cdb, fw::Answer(vt8BufPtr(db[1]), r.TransferCount), 0, db[1].length)
                         .fits()) {
                    vt8DebugLog(VT8_DBG_ERROR, "%s: pid=0x%x page answer of %u bytes shorter than it claims", me,
                                rec.persistentId, r.TransferCount);
                    // *busy is 0 whenever this point is reached, because status 0 comes without
                    // sense or with a key that asks for no repeat. A page cut short is thus
                    // reported at once and not read again.
                    status = VT8_STATUS_FW_SCSI_IO;
                }
                if (r.header.IOCStatus == 0) {
                    // When the command did not end GOOD, reads and writes are reported
                    // differently. A write that moved 512 bytes before failing reports 512 as
                    // filled, whereas a read reports 0 and pending, since its buffer is not to be
                    // used as an answer.
                    if (!internal && withData) {
                        if (r.SCSIStatus == SCSI_STATUS_GOOD)
                            vt8SetBufResult(*rsp, 1, r.TransferCount, VT8_BUF_STATUS_FILLED);
                        else if (read)
                            vt8SetBufResult(*rsp, 1, 0, VT8_BUF_STATUS_PENDING);
                        else
                            vt8SetBufResult(*rsp, 1, r.TransferCount,
                                            r.TransferCount ? VT8_BUF_STATUS_FILLED : VT8_BUF_STATUS_PENDING);
                    }
                } else if (underrunCounts) {
                    vt8DebugLog(VT8_DBG_DETAIL, "%s: MPI3_IOCSTATUS_SCSI_DATA_UNDERRUN, pScsiIORep->TransferCount=0x%x",
                                me, r.TransferCount);
                    if (!internal && withData)
                        vt8SetBufResult(*rsp, 1, r.TransferCount, VT8_BUF_STATUS_FILLED);
                } else {
                    if (!internal && withData)
                        vt8SetBufResult(*rsp, 1, 0, VT8_BUF_STATUS_PENDING);
                    // A device that is gone will not answer a second attempt either, so *busy is
                    // cleared to end the loop.
                    if (r.header.IOCStatus == kIocDeviceNotThere) {
                        vt8DebugLog(VT8_DBG_ERROR, "%s: device is not present, it might be removed", me);
                        *busy = 0;
                    }
                    // A transport failure is never an answer, whoever asked.
                    if (!internal || status == 0)
                        status = VT8_STATUS_FW_SCSI_IO;
                }
                // An underrun that counts as an answer leaves the extended status alone. One that
                // does not, such as a CHECK CONDITION with no data moved, still has a valid SCSI
                // status and is reported as VT8_EXT_STAT_SCSI, together with the CDB that caused
                // it.
                if (!underrunCounts) {
                    bool iocOk = r.header.IOCStatus == 0 || r.header.IOCStatus == kIocDataUnderrun;
                    if (iocOk)
                        rsp->VTExtStat = r.SCSIStatus ? VT8_EXT_STAT_SCSI : VT8_EXT_STAT_NONE;
                    else
                        rsp->VTExtStat =
                            (r.SCSIStatus || (r.SCSIState & 0xF0)) ? VT8_EXT_STAT_SCSI : VT8_EXT_STAT_IOC;
                    if (rsp->VTExtStat == VT8_EXT_STAT_SCSI)
                        std::memcpy(rsp->fwStatus.extStatus.scsiStat.cdb, rec.cdb, rec.cdbLength);
                }
                // The device may claim more sense than the buffer holds; the reported length is
                // capped so that a reader of senseData stays inside it.
                rsp->fwStatus.extStatus.scsiStat.senseDataLength =
                    r.SenseCount < kSenseBytes ? r.SenseCount : kSenseBytes;
                rsp->fwStatus.IOCStatus = r.header.IOCStatus;
                rsp->fwStatus.IOCLogInfo = r.header.IOCLogInfo;
                rsp->fwStatus.extStatus.scsiStat.scsiStatus = r.SCSIStatus;
                rsp->fwStatus.extStatus.scsiStat.scsiState = r.SCSIState;
            } else {
                // The layout of an unknown reply kind cannot be relied on, so none of it is copied
                // to the response and no further attempt is made.
                status = VT8_STATUS_UNKNOWN_REPLY_TYPE;
                break;
            }
        }
        if (!(internal && *busy))
            break;
    }
    // Written once more after the loop because an earlier attempt may have left its driver error
    // there, even though a later one succeeded.
    rsp->VTStatus = status;
    vt8SetBufResult(*rsp, 0, db[0].length, VT8_BUF_STATUS_FILLED);
    // A count is handed out only with status 0. It can still be 0 then, for instance when a
    // pass-through command ended in CHECK CONDITION, so status 0 alone does not promise data.
    if (arrived)
        *arrived = status == 0 ? got : 0;
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Exit retVal=0x%x", me, status);
    return status;
}

// Sends the frame in databuf[1] to an expander and receives the response in databuf[2]. All three
// descriptors must exist, which sendSMPPassthru ensures. No device handle is looked up: the
// record's port and SAS address name the target.
uint32_t issueSMPPassthruCmd(VT8_MPI_COMMAND_PARAM_T* block)
{
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Entry", __func__);
    VT8_CMD_RSP_T* rsp = block->pVt8Rsp;
    VT8_CTRL_T* ctrl = nullptr;
    getSystemCtrlWithoutMutex(block->ctrlId, &ctrl);
    if (ctrl == nullptr)
        return fail(*rsp, VT8_STATUS_INVALID_CTRL_ID);
    VT8_DATA_BUF_T* db = block->databuf;
    VT8_SMP_PASSTHRU_T rec;
    std::memcpy(&rec, vt8BufPtr(db[0]), sizeof rec);

    Mpi3SMPPassthroughRequest request;
    std::memset(&request, 0, sizeof request);
    request.header.function = MPI3_FUNCTION_SMP_PASSTHROUGH;
    request.ChangeCount = rec.changeCount;
    request.IOUnitPort = rec.physicalPort;
    request.SASAddress = rec.SASAddress;

    uint8_t reply[kSmpReplyBytes];
    EntryList list(3);
    list.set(0, VT8_BUF_TYPE_MPI_REPLY_OR_STATUS, sizeof reply, reply);
    list.set(1, VT8_BUF_TYPE_DATA_OUT, db[1].length, vt8BufPtr(db[1]));
    list.set(2, VT8_BUF_TYPE_DATA_IN, db[2].length, vt8BufPtr(db[2]));
    Vt8MpiCommand cmd;
    cmd.pVt8Rsp = rsp;
    cmd.ctrlId = block->ctrlId;
    cmd.msgWords = sizeof request / 4;
    cmd.timeout = block->timeout ? block->timeout : ctrl->cmdTimeout.mpi3SMPTimeout;
    cmd.bufEntryList = list.list();
    cmd.mpiMsg = &request;

    // Starting from a failure code lets the loop run its first pass. Unlike the SCSI path, any
    // failure leads to another attempt, up to three, and the code of the last one is returned.
    uint32_t result = VT8_STATUS_FW_SMP;
    for (int attempt = 1; attempt <= 3 && result != 0; ++attempt) {
        std::memset(reply, 0, sizeof reply);
        uint32_t call = issueMpiCallToDriver(&cmd);
        if (call != 0) {
            rsp->VTStatus = call;
            result = call;
            continue;
        }
        // Only a frame is accepted, because the length of the response is known from nowhere else.
        if (reply[0] != MPI3_REPLY_KIND_FRAME) {
            result = VT8_STATUS_UNKNOWN_REPLY_TYPE;
            continue;
        }
        Mpi3SMPPassthroughReply r;
        std::memcpy(&r, reply + 4, sizeof r);
        rsp->fwStatus.IOCStatus = r.header.IOCStatus;
        rsp->fwStatus.IOCLogInfo = r.header.IOCLogInfo;
        if (r.header.IOCStatus != 0) {
            rsp->VTExtStat = VT8_EXT_STAT_IOC;
            result = VT8_STATUS_FW_SMP;
            rsp->VTStatus = result;
        } else {
            result = 0;
            // Log information can accompany a good status. It is then flagged in VTExtStat for the
            // caller while the result remains 0.
            if (r.header.IOCLogInfo != 0)
                rsp->VTExtStat = VT8_EXT_STAT_IOC;
            // Clears the code that a failed earlier attempt may have stored.
            rsp->VTStatus = 0;
            // The reported length is held to the caller's buffer: a response of 100 bytes into a
            // buffer of 64 is reported as 64.
            uint32_t received = r.ResponseDataLength < db[2].length ? r.ResponseDataLength : db[2].length;
            vt8SetBufResult(*rsp, 1, db[1].length, VT8_BUF_STATUS_FILLED);
            vt8SetBufResult(*rsp, 2, received, VT8_BUF_STATUS_FILLED);
        }
    }
    vt8SetBufResult(*rsp, 0, db[0].length, VT8_BUF_STATUS_FILLED);
    return result;
}

// Wraps the record's NVMe command in an MPI message and sends it once, with no repeat. With
// internal set, the buffer results are not filled in, so such a caller relies on the returned
// status and on *arrived. databuf[0] must hold a complete record; arrived may be null.
uint32_t issueNVMEEncapPassthru(VT8_MPI_COMMAND_PARAM_T* block, uint8_t internal, uint32_t* arrived)
{
    static const char* const me = "issueNVMEEncapPassthru";
    VT8_CMD_RSP_T* rsp = block->pVt8Rsp;
    VT8_CTRL_T* ctrl = nullptr;
    getSystemCtrlWithoutMutex(block->ctrlId, &ctrl);
    if (ctrl == nullptr)
        return fail(*rsp, VT8_STATUS_INVALID_CTRL_ID);
    VT8_DATA_BUF_T* db = block->databuf;
    // The record starts as pending, so a return before the driver is called shows that it was not
    // used.
    if (block->numDataBufElements > 0)
        vt8SetBufResult(*rsp, 0, 0, VT8_BUF_STATUS_PENDING);
    VT8_NVME_PASSTHRU_T rec;
    std::memcpy(&rec, vt8BufPtr(db[0]), sizeof rec);
    // Marks the record as consumed. It is called once the driver has been reached, whether or not
    // the command succeeded, and reports no more than the record's own size even when the buffer
    // is larger.
    auto recordDone = [&] {
        if (!internal)
            vt8SetBufResult(*rsp, 0, db[0].length < sizeof rec ? db[0].length : sizeof rec, VT8_BUF_STATUS_FILLED);
    };
    if (rec.direction == 1) {
        if (db[0].length < 8)
            return fail(*rsp, VT8_STATUS_BUFFER_TOO_SHORT);
        if (vt8HeaderType(rec.header.info) != VT8_HEADER_TYPE_SINGLE || rec.header.availableSizeInBytes == 0)
            return fail(*rsp, VT8_STATUS_INVALID_PARAMETER);
        if (rec.header.availableSizeInBytes < 8) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: Insufficient length [availableSizeInBytes] [0x%x]", me,
                        rec.header.availableSizeInBytes);
            return fail(*rsp, VT8_STATUS_DATA_BUF_LENGTH);
        }
    }
    uint32_t cmdLength = rec.encapsulatedCmdLength;
    // The command area holds 128 bytes; the message is sent in whole words.
    if (cmdLength == 0 || cmdLength > sizeof rec.encapsulatedNVMeCmd || cmdLength % 4 != 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: invalid encapsulatedCmdLength [%u]", me, cmdLength);
        return fail(*rsp, VT8_STATUS_INVALID_PARAMETER);
    }
    uint32_t msgBytes = cmdLength + MPI3_NVME_ENCAP_HEAD;
    // For the MPI driver type the whole message, head included, must fit the controller's request
    // frame. That size is counted in four-byte words: a value of 32 allows 128 bytes.
    if (ctrl->driverType == VT8_DRIVER_TYPE_MPI && msgBytes > 4u * ctrl->iocRequestFrameSize) {
        vt8DebugLog(VT8_DBG_ERROR,
                    "%s: mpiMessageSize [%d] is larger than expected [0x%x], check NVMe encapsulatedCmdLength [%d]",
                    me, static_cast<int>(msgBytes), ctrl->iocRequestFrameSize, static_cast<int>(cmdLength));
        return fail(*rsp, VT8_STATUS_INVALID_PARAMETER);
    }
    bool withData = rec.direction == 1 || rec.direction == 2;
    // databuf[1] is used below without another test. sendNVMEEncapPassthru has checked the count
    // already, but a block built elsewhere in the library is checked only here.
    if (withData && block->numDataBufElements < 2)
        return fail(*rsp, VT8_STATUS_DATA_BUF_COUNT_INVALID);

    uint32_t rc = 0;
    uint16_t handle = deviceHandle(block->ctrlId, rec.persistentId, rsp, &rc, me);
    if (rc != 0)
        return rc;

    // The message is sized for the head plus the command and zeroed, so request fields not set
    // below go out as 0. It must live until the driver call returns, because cmd keeps a pointer
    // to it.
    std::vector<uint8_t> message(msgBytes, 0);
    auto* request = reinterpret_cast<Mpi3NVMeEncapsulatedRequest*>(message.data());
    request->header.function = MPI3_FUNCTION_NVME_ENCAPSULATED;
    request->ChangeCount = rec.changeCount;
    request->DevHandle = handle;
    request->EncapsulatedCommandLength = static_cast<uint16_t>(cmdLength);
    request->Flags = rec.flags;
    // A record that gives no data length is sent with 4096; the buffer entry below still carries
    // the real length of databuf[1].
    request->DataLength = rec.dataLength ? rec.dataLength : 4096;
    std::memcpy(message.data() + MPI3_NVME_ENCAP_HEAD, rec.encapsulatedNVMeCmd, cmdLength);

    uint8_t reply[kNvmeReplyBytes] = {0};
    // There is no sense entry as in the SCSI list: the drive's completion comes inside the reply
    // frame.
    EntryList list(withData ? 2 : 1);
    list.set(0, VT8_BUF_TYPE_MPI_REPLY_OR_STATUS, sizeof reply, reply);
    if (withData)
        list.set(1, rec.direction == 2 ? VT8_BUF_TYPE_DATA_IN : VT8_BUF_TYPE_DATA_OUT, db[1].length,
                 vt8BufPtr(db[1]));
    Vt8MpiCommand cmd;
    cmd.pVt8Rsp = rsp;
    cmd.ctrlId = block->ctrlId;
    cmd.msgWords = static_cast<uint16_t>(msgBytes / 4);
    cmd.timeout = block->timeout ? block->timeout : ctrl->cmdTimeout.mpi3NVMeTimeout;
    cmd.bufEntryList = list.list();
    cmd.mpiMsg = message.data();

    uint32_t status = issueMpiCallToDriver(&cmd);
    // If the driver call itself fails there is no reply to read. The record is marked done and the
    // data buffer's result is left alone.
    if (status != 0) {
        recordDone();
        return fail(*rsp, status);
    }
    uint16_t ioc = 0;
    uint32_t log = 0;
    bool nvmeFailed = false;
    uint32_t got = 0;   // the data bytes known to have arrived
    if (reply[0] == MPI3_REPLY_KIND_STATUS) {
        got = withData ? db[1].length : 0;
        if (!internal && withData)
            vt8SetBufResult(*rsp, 1, db[1].length, VT8_BUF_STATUS_FILLED);
    } else if (reply[0] == MPI3_REPLY_KIND_FRAME) {
        Mpi3NVMeEncapsulatedErrorReply r;
        std::memcpy(&r, reply + 4, sizeof r);
        ioc = r.header.IOCStatus;
        log = r.header.IOCLogInfo;
        // These fields are filled for any reply frame, success included, so their presence does
        // not mean an error. The status and nvmeFailed decide that.
        rsp->fwStatus.IOCStatus = ioc;
        rsp->fwStatus.IOCLogInfo = log;
        rsp->VTExtStat = VT8_EXT_STAT_NVME;
        rsp->fwStatus.extStatus.nvmeStat.errorResponseCount = 16;
        // cmdLength was limited to the record's 128-byte command area above, which also bounds
        // this copy.
        std::memcpy(rsp->fwStatus.extStatus.nvmeStat.encapsulatedNVMeCmd, rec.encapsulatedNVMeCmd, cmdLength);
        std::memcpy(rsp->fwStatus.extStatus.nvmeStat.errorResponseData, r.CompletionEntry, 16);
        NvmeCompletion completion;
        std::memcpy(&completion, r.CompletionEntry, sizeof completion);
        // The drive refused the command: its completion says so, and the
        // data buffer holds no answer.
        nvmeFailed = nvmeStatusField(completion) != 0;
        // An underrun says that not all of the data arrived, and the reply
        // carries no count of what did: none of it is known to be there.
        if (withData && !nvmeFailed && ioc == 0)
            got = db[1].length;
        if (!internal && withData && !nvmeFailed && (ioc == 0 || ioc == kIocDataUnderrun))
            vt8SetBufResult(*rsp, 1, got, ioc == 0 ? VT8_BUF_STATUS_FILLED : VT8_BUF_STATUS_PENDING);
    }
    // The order matters. A refusal by the drive comes first, provided the transport worked, and
    // keeps VT8_EXT_STAT_NVME so that the completion is looked at. Any IOC status other than 0 or
    // underrun is a transport failure and reports VT8_EXT_STAT_IOC. A plain underrun matches no
    // branch: it returns 0 with *arrived at 0, so callers that need data must check the count.
    if (nvmeFailed && (ioc == 0 || ioc == kIocDataUnderrun)) {
        // The completion's last two bytes form a little-endian word: 0x02 followed by 0x40 is
        // logged as 0x4002.
        vt8DebugLog(VT8_DBG_ERROR, "%s: NVMe status 0x%x", me,
                    rsp->fwStatus.extStatus.nvmeStat.errorResponseData[14] |
                        (rsp->fwStatus.extStatus.nvmeStat.errorResponseData[15] << 8));
        status = VT8_STATUS_FW_NVME_ENCAP;
    } else if (ioc == 0 && log == 0) {
        rsp->VTExtStat = VT8_EXT_STAT_IOC;
    } else if (ioc != 0 && ioc != kIocDataUnderrun) {
        rsp->VTExtStat = VT8_EXT_STAT_IOC;
        status = VT8_STATUS_FW_NVME_ENCAP;
    }
    rsp->VTStatus = status;
    if (arrived)
        *arrived = status == 0 ? got : 0;
    recordDone();
    return status;
}

// Checks a caller's SCSI command block completely before anything is sent, because
// issueSCSIPassthruCmd relies on a whole record and on a second buffer for data. The response is
// cleared first, so it describes this command alone.
uint32_t sendSCSIPassthru(LibCmdParam* plcp)
{
    static const char* const me = "sendSCSIPassthru";
    VT8_CMD_RSP_T& rsp = plcp->cmdRsp;
    std::memset(&rsp, 0, sizeof rsp);
    VT8_CTRL_T* ctrl = nullptr;
    getSystemCtrlWithoutMutex(plcp->ctrlId, &ctrl);
    if (ctrl == nullptr)
        return fail(rsp, VT8_STATUS_INVALID_CTRL_ID);
    uint32_t count = plcp->numDataBufElements;
    // The count is tested before databuf[0] is touched; with a count of 0 there would be no
    // descriptor to read.
    if (count == 0 || count > kMaxPassthruBuffers)
        return fail(rsp, VT8_STATUS_DATA_BUF_COUNT_INVALID);
    // Both results start as pending, so a refusal further down does not leave a buffer looking
    // filled.
    for (unsigned i = 0; i < 2; ++i)
        vt8SetBufResult(rsp, i, 0, VT8_BUF_STATUS_PENDING);
    uint32_t rc = checkRecord(plcp->databuf[0], sizeof(VT8_SCSI_PASSTHRU_T), me);
    if (rc != 0)
        return fail(rsp, rc);
    VT8_SCSI_PASSTHRU_T rec;
    std::memcpy(&rec, vt8BufPtr(plcp->databuf[0]), sizeof rec);
    if (rec.direction > 2) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: invalid direction %u", me, rec.direction);
        return fail(rsp, VT8_STATUS_INVALID_PARAMETER);
    }
    // Directions 1 and 2 move data through databuf[1]; direction 0 needs the record alone.
    if (rec.direction != 0 && count < 2)
        return fail(rsp, VT8_STATUS_DATA_BUF_COUNT_INVALID);
    vt8DebugHexDump(VT8_DBG_DUMP, "plcp->databuf[0].u.address", &rec, sizeof rec);
    Block block(plcp, rec.timeout);
    uint8_t busy = 0;
    // With internal at 0 busy conditions are not repeated: the caller's command is sent once, and
    // any retry is the caller's decision.
    rc = issueSCSIPassthruCmd(&block.param, &busy, 0, 1);
    block.copyBack(plcp);
    // Some early returns inside the issuing function come from helpers; storing rc here makes the
    // response agree with the returned value on every path.
    rsp.VTStatus = rc;
    rsp.dataBufStatus.numberOfElements = count;
    dumpBuffers(plcp);
    return rc;
}

// Same course as sendSCSIPassthru, but with three buffers always required and no direction to
// check, since an SMP exchange always has both a request and a response.
uint32_t sendSMPPassthru(LibCmdParam* plcp)
{
    static const char* const me = "sendSMPPassthru";
    VT8_CMD_RSP_T& rsp = plcp->cmdRsp;
    VT8_CTRL_T* ctrl = nullptr;
    getSystemCtrlWithoutMutex(plcp->ctrlId, &ctrl);
    if (ctrl == nullptr)
        return fail(rsp, VT8_STATUS_INVALID_CTRL_ID);
    std::memset(&rsp, 0, sizeof rsp);
    uint32_t count = plcp->numDataBufElements;
    // The request frame and the response buffer follow the record.
    if (count < 3 || count > kMaxPassthruBuffers)
        return fail(rsp, VT8_STATUS_DATA_BUF_COUNT_INVALID);
    // Buffers 1 and 2 are marked filled only when an attempt succeeds, so after three failures
    // they still read as pending.
    for (unsigned i = 0; i < 3; ++i)
        vt8SetBufResult(rsp, i, 0, VT8_BUF_STATUS_PENDING);
    uint32_t rc = checkRecord(plcp->databuf[0], sizeof(VT8_SMP_PASSTHRU_T), me);
    if (rc != 0)
        return fail(rsp, rc);
    VT8_SMP_PASSTHRU_T rec;
    std::memcpy(&rec, vt8BufPtr(plcp->databuf[0]), sizeof rec);
    vt8DebugHexDump(VT8_DBG_DUMP, "plcp->databuf[0].u.address", &rec, sizeof rec);
    Block block(plcp, rec.timeout);
    rc = issueSMPPassthruCmd(&block.param);
    block.copyBack(plcp);
    rsp.VTStatus = rc;
    rsp.dataBufStatus.numberOfElements = count;
    dumpBuffers(plcp);
    return rc;
}

// Checks an NVMe command block in the same order as the SCSI one and then hands a copy of its
// descriptors to issueNVMEEncapPassthru. Here an empty block has an error code of its own,
// distinct from a count that is too large or lacks the data buffer.
uint32_t sendNVMEEncapPassthru(LibCmdParam* plcp)
{
    static const char* const me = "sendNVMEEncapPassthru";
    VT8_CMD_RSP_T& rsp = plcp->cmdRsp;
    std::memset(&rsp, 0, sizeof rsp);
    VT8_CTRL_T* ctrl = nullptr;
    getSystemCtrlWithoutMutex(plcp->ctrlId, &ctrl);
    if (ctrl == nullptr)
        return fail(rsp, VT8_STATUS_INVALID_CTRL_ID);
    uint32_t count = plcp->numDataBufElements;
    if (count == 0)
        return fail(rsp, VT8_STATUS_DATA_BUF_COUNT_ZERO);
    if (count > kMaxPassthruBuffers)
        return fail(rsp, VT8_STATUS_DATA_BUF_COUNT_INVALID);
    for (unsigned i = 0; i < 2; ++i)
        vt8SetBufResult(rsp, i, 0, VT8_BUF_STATUS_PENDING);
    uint32_t rc = checkRecord(plcp->databuf[0], sizeof(VT8_NVME_PASSTHRU_T), me);
    if (rc != 0)
        return fail(rsp, rc);
    VT8_NVME_PASSTHRU_T rec;
    std::memcpy(&rec, vt8BufPtr(plcp->databuf[0]), sizeof rec);
    if (rec.direction > 2) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: invalid direction %u", me, rec.direction);
        return fail(rsp, VT8_STATUS_INVALID_PARAMETER);
    }
    if (rec.direction != 0 && count < 2)
        return fail(rsp, VT8_STATUS_DATA_BUF_COUNT_INVALID);
    vt8DebugHexDump(VT8_DBG_DUMP, "plcp->databuf[0].u.address", &rec, sizeof rec);
    Block block(plcp, rec.timeout);
    // No arrived pointer is given: a pass-through caller reads the data length from the buffer
    // results in the response.
    rc = issueNVMEEncapPassthru(&block.param, 0);
    block.copyBack(plcp);
    rsp.VTStatus = rc;
    rsp.dataBufStatus.numberOfElements = count;
    dumpBuffers(plcp);
    return rc;
}

// Builds a START STOP UNIT record and sends it directly, without the checks of sendSCSIPassthru,
// so the record and descriptor must be complete as set here. rsp must not be null. The zeroed
// direction means no data, which is why one descriptor is enough.
uint32_t issueDriveSpinUpCmd(uint32_t ctrlId, uint16_t persistentId, uint8_t timeout, VT8_CMD_RSP_T* rsp)
{
    VT8_SCSI_PASSTHRU_T rec;
    std::memset(&rec, 0, sizeof rec);
    rec.header.info = VT8_HEADER_TYPE_SINGLE;
    rec.header.availableSizeInBytes = sizeof rec;
    rec.persistentId = persistentId;
    rec.timeout = timeout;
    rec.cdbLength = 6;
    rec.cdb[0] = SCSI_OP_START_STOP_UNIT;
    // Bit 0 of byte 4 asks for a start. The immediate bit in byte 1 stays 0, so the drive answers
    // only after the start has finished, and the timeout has to cover the whole spin-up.
    rec.cdb[4] = 0x01;
    VT8_DATA_BUF_T buf;
    std::memset(&buf, 0, sizeof buf);
    buf.u.address = vt8BufAddr(&rec);
    buf.length = sizeof rec;
    buf.flags = VT8_DATA_FLAG_IN_TO_LIB;
    VT8_MPI_COMMAND_PARAM_T block;
    block.ctrlId = ctrlId;
    block.numDataBufElements = 1;
    block.timeout = timeout;
    block.context = 0;
    block.pVt8Rsp = rsp;
    block.databuf = &buf;
    uint8_t busy = 0;
    // Sent as a pass-through command, so its sense is not judged: 0 is also returned when the
    // drive answers CHECK CONDITION. A caller that must know whether the drive started has to look
    // at scsiStatus in rsp.
    uint32_t rc = issueSCSIPassthruCmd(&block, &busy, 0, 1);
    vt8DebugLog(VT8_DBG_DETAIL, "%s:SCSI START UNIT command to start the disk retVal 0x%x", __func__, rc);
    return rc;
}

// Reads the standard INQUIRY data, since CDB bytes 1 and 2 stay 0. buffer must have room for
// allocationLength bytes, and rsp must not be null.
uint32_t issueFireSCSIInquiry(uint32_t ctrlId, uint16_t persistentId, uint16_t allocationLength, void* buffer,
                              VT8_CMD_RSP_T* rsp)
{
    VT8_CTRL_T* ctrl = nullptr;
    getSystemCtrlWithoutMutex(ctrlId, &ctrl);
    VT8_SCSI_PASSTHRU_T rec;
    std::memset(&rec, 0, sizeof rec);
    rec.header.info = VT8_HEADER_TYPE_SINGLE;
    rec.header.availableSizeInBytes = sizeof rec;
    rec.persistentId = persistentId;
    rec.timeout = 10;
    rec.direction = 2;
    rec.cdbLength = 6;
    rec.cdb[0] = SCSI_OP_INQUIRY;
    // The length goes in high byte first, so 36 becomes 0x00 0x24. A length from 1 to 254 is then
    // widened by sentAsWholeInquiry, and the caller still receives no more than it asked for.
    scsiPutBe16(rec.cdb + 3, allocationLength);
    VT8_DATA_BUF_T bufs[2];
    std::memset(bufs, 0, sizeof bufs);
    bufs[0].u.address = vt8BufAddr(&rec);
    bufs[0].length = sizeof rec;
    bufs[0].flags = VT8_DATA_FLAG_IN_TO_LIB;
    bufs[1].u.address = vt8BufAddr(buffer);
    bufs[1].length = allocationLength;
    bufs[1].flags = VT8_DATA_FLAG_OUT_OF_LIB;
    VT8_MPI_COMMAND_PARAM_T block;
    block.ctrlId = ctrlId;
    block.numDataBufElements = 2;
    // An unknown controller is not refused here: the timeout becomes 0, and issueSCSIPassthruCmd
    // looks up the controller again and returns the error.
    block.timeout = ctrl ? ctrl->cmdTimeout.mpi3SCSIIOTimeout : 0;
    block.context = 0;
    block.pVt8Rsp = rsp;
    block.databuf = bufs;
    uint8_t busy = 0;
    return issueSCSIPassthruCmd(&block, &busy, 0, 1);
}

// Reads driver page 0 into page28, which must have room for a whole Mpi3DriverPage0, and picks out
// the three spin-up and polling values. On failure the three outputs are not written, so the
// caller should set defaults beforehand or test the result.
uint32_t getDriverPage0(uint32_t ctrlId, void* page28, uint8_t* ssuTimeout, uint8_t* turRetries, uint8_t* turInterval)
{
    Mpi3ConfigRequest req;
    std::memset(&req, 0, sizeof req);
    req.header.function = MPI3_FUNCTION_CONFIG;
    req.PageType = MPI3_CONFIG_PAGETYPE_DRIVER;
    req.PageNumber = 0;
    req.Action = MPI3_CONFIG_ACTION_READ_CURRENT;
    // PageLength counts four-byte words, whereas the size passed to getConfigurationPage is in
    // bytes.
    req.PageLength = sizeof(Mpi3DriverPage0) / 4;
    Mpi3StatusReplyDescriptor desc;
    std::memset(&desc, 0, sizeof desc);
    // The response is local, so the returned code is all that a caller learns about a failure.
    VT8_CMD_RSP_T rsp;
    std::memset(&rsp, 0, sizeof rsp);
    uint32_t rc = getConfigurationPage(ctrlId, &req, sizeof req, page28, sizeof(Mpi3DriverPage0), &desc, 0, &rsp);
    if (rc == 0) {
        Mpi3DriverPage0 p;
        // Copying into a typed structure lets page28 be a plain byte buffer of any alignment.
        std::memcpy(&p, page28, sizeof p);
        *ssuTimeout = p.SSUTimeout;
        *turRetries = p.TURRetries;
        *turInterval = p.TURInterval;
        vt8DebugLog(VT8_DBG_DETAIL, "%s: SSUTimeout=%d TURRetries=%d TURInterval=%d", __func__, p.SSUTimeout,
                    p.TURRetries, p.TURInterval);
    }
    return rc;
}

// Reads driver page 1 the same way. The caller gets its values only through page40, which must
// hold a whole Mpi3DriverPage1; the decoding below serves the log alone.
uint32_t getDriverPage1(uint32_t ctrlId, void* page40)
{
    Mpi3ConfigRequest req;
    std::memset(&req, 0, sizeof req);
    req.header.function = MPI3_FUNCTION_CONFIG;
    req.PageType = MPI3_CONFIG_PAGETYPE_DRIVER;
    req.PageNumber = 1;
    req.Action = MPI3_CONFIG_ACTION_READ_CURRENT;
    req.PageLength = sizeof(Mpi3DriverPage1) / 4;
    Mpi3StatusReplyDescriptor desc;
    std::memset(&desc, 0, sizeof desc);
    VT8_CMD_RSP_T rsp;
    std::memset(&rsp, 0, sizeof rsp);
    uint32_t rc = getConfigurationPage(ctrlId, &req, sizeof req, page40, sizeof(Mpi3DriverPage1), &desc, 0, &rsp);
    if (rc == 0) {
        Mpi3DriverPage1 p;
        std::memcpy(&p, page40, sizeof p);
        vt8DebugLog(VT8_DBG_DETAIL, "%s: HostDiagTrace max=0x%x min=0x%x decrement=0x%x", __func__,
                    p.HostDiagTraceMaxSize, p.HostDiagTraceMinSize, p.HostDiagTraceDecrementSize);
        vt8DebugLog(VT8_DBG_DETAIL, "%s: HostDiagFw max=0x%x min=0x%x decrement=0x%x", __func__, p.HostDiagFwMaxSize,
                    p.HostDiagFwMinSize, p.HostDiagFwDecrementSize);
        vt8DebugLog(VT8_DBG_DETAIL, "%s: HostDiagDriver max=0x%x min=0x%x decrement=0x%x", __func__,
                    p.HostDiagDriverMaxSize, p.HostDiagDriverMinSize, p.HostDiagDriverDecrementSize);
    }
    return rc;
}
