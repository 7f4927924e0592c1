// Commands the library sends to a drive on its own behalf: INQUIRY and VPD
// pages, ATA IDENTIFY through SAT, NVMe Identify, READ CAPACITY, the TCG
// Level 0 discovery, REPORT LUNS, TEST UNIT READY, MODE SENSE and LOG SENSE.
// Each builds one request, sends it synchronously through the SCSI or NVMe
// builder with the internal flag and returns the builder's status.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "storagelib/Vt8Devices.h"
#include "storagelib/abi/Answer.h"

namespace {

// One internal SCSI command: record in databuf[0], data in databuf[1].
struct ScsiCommand {
    // Starts as zeros, so the builders below set only the bytes that differ from 0.
    uint8_t cdb[32] = {0};
    uint8_t cdbLength = 0;
    uint8_t direction = 0;   // 0 none, 2 data in
    // The eight LUN bytes in the order the drive uses, not a plain number; vt8LunNumber turns them
    // into one.
    uint64_t lun = 0;
    void* buffer = nullptr;
    uint32_t length = 0;
};

// Wraps one command for issueSCSIPassthruCmd. The record, the buffer list and the parameter block
// all live on this stack frame, which is enough because the call is synchronous. *busy is cleared
// first, so it means something even if the builder never sets it.
uint32_t sendScsi(uint32_t ctrlId, uint16_t persistentId, const ScsiCommand& c, uint64_t context, VT8_CMD_RSP_T* rsp,
                  uint8_t* busy, bool dumpBlock, uint8_t internal = 1, uint32_t* arrived = nullptr)
{
    VT8_SCSI_PASSTHRU_T rec;
    std::memset(&rec, 0, sizeof rec);
    rec.header.info = VT8_HEADER_TYPE_SINGLE;
    rec.header.availableSizeInBytes = sizeof rec;
    // Copied byte for byte, so a value taken from vt8LunValue reaches the record in the form the
    // drive listed it.
    std::memcpy(rec.lun, &c.lun, sizeof rec.lun);
    rec.changeCount = 0;
    rec.persistentId = persistentId;
    rec.direction = c.direction;
    rec.cdbLength = c.cdbLength;
    std::memcpy(rec.cdb, c.cdb, sizeof rec.cdb);

    VT8_DATA_BUF_T bufs[2];
    std::memset(bufs, 0, sizeof bufs);
    bufs[0].u.address = vt8BufAddr(&rec);
    bufs[0].length = sizeof rec;
    bufs[0].flags = VT8_DATA_FLAG_IN_TO_LIB;
    bufs[1].u.address = vt8BufAddr(c.buffer);
    bufs[1].length = c.length;
    bufs[1].flags = VT8_DATA_FLAG_OUT_OF_LIB;

    VT8_MPI_COMMAND_PARAM_T block;
    block.ctrlId = ctrlId;
    // Without a data phase only the record is handed over; the second element is filled but not
    // counted.
    block.numDataBufElements = c.direction ? 2 : 1;
    block.timeout = 0;
    block.context = context;
    block.pVt8Rsp = rsp;
    block.databuf = bufs;
    if (dumpBlock)
        vt8DebugHexDump(VT8_DBG_DUMP, "pMpiCommandParam", &rec, sizeof rec);
    *busy = 0;
    // The fourth argument is the inverse of internal. fireTURCmd alone passes internal as 0 and so
    // sends 0 and 1; the other commands send 1 and 0.
    return issueSCSIPassthruCmd(&block, busy, internal, internal ? 0 : 1, arrived);
}

// An answer that does not hold what its reader reads is the drive's failed
// read: nothing is taken from it.
uint32_t shortAnswer(const char* who, uint16_t persistentId, const fw::DeviceAnswerView& view)
{
    vt8DebugLog(VT8_DBG_ERROR, "%s: pid=0x%x %s", who, persistentId, fw::deviceUnfitWords(view).c_str());
    // The command itself reported success, so the error status has to be supplied here; rsp is
    // left as the builder filled it.
    return VT8_STATUS_FW_SCSI_IO;
}

void logSense(const char* who, uint16_t persistentId, const Vt8Sense& s)
{
    vt8DebugLog(VT8_DBG_DETAIL, "%s: pid=0x%x SenseFormat=0x%x SenseKey=0x%x, asc=0x%x, ascq=0x%x", who, persistentId,
                s.responseCode, s.key, s.asc, s.ascq);
}

uint32_t senseLength(const VT8_CMD_RSP_T* rsp) { return rsp->fwStatus.extStatus.scsiStat.senseDataLength; }
const uint8_t* senseBytes(const VT8_CMD_RSP_T* rsp) { return rsp->fwStatus.extStatus.scsiStat.senseData; }

}  // namespace

bool vt8DeviceReadFailed(uint32_t rc, const VT8_CMD_RSP_T* rsp)
{
    if (rc == 0)
        return false;
    Vt8Sense s{};
    // With ILLEGAL REQUEST the drive did answer: it doesn't support what was asked, which is not a
    // failed read. A failure without sense data, with sense that can't be parsed, or with a null
    // rsp counts as a failed read.
    if (rsp && senseLength(rsp) != 0 &&
        vt8ParseSense(senseBytes(rsp), sizeof rsp->fwStatus.extStatus.scsiStat.senseData, &s))
        return s.key != SCSI_SENSE_ILLEGAL_REQUEST;
    return true;
}

fw::DeviceAnswerView vt8LunList(const std::vector<uint8_t>& list, uint32_t listHeld)
{
    // The number of bytes held is capped at the vector's size, so a listHeld that is too large
    // can't make the view reach past the buffer. The view points into list, which must outlive it.
    return fw::DeviceAnswerView(fw::Answer(list.data(), std::min<size_t>(listHeld, list.size())),
                                sizeof(ScsiReportLunsHeader), fw::DeviceLength::LunList, list.size());
}

// Counts the 8-byte entries after the header, by what the view holds and not by the lunCount that
// reportLunsScsiCmd gives.
size_t vt8LunEntries(const fw::DeviceAnswerView& list) { return list.entries(sizeof(ScsiReportLunsHeader), 8); }

uint64_t vt8LunValue(const fw::DeviceAnswerView& list, size_t k)
{
    // k must be below vt8LunEntries. With the 8-byte header, entry 2 starts at byte 24. The
    // little-endian read puts the entry's first byte into the lowest byte, which vt8LunNumber and
    // sendScsi count on when they copy the value back into bytes on a little-endian host.
    return list.le64(sizeof(ScsiReportLunsHeader) + 8 * k);
}

uint32_t vt8LunNumber(uint64_t lunValue)
{
    uint8_t b[8];
    std::memcpy(b, &lunValue, sizeof b);
    // The top two bits of the first byte choose the addressing method. Bytes 00 05 give LUN 5, and
    // 41 02 give (1 << 8) | 2 = 258.
    switch (b[0] >> 6) {
    case 0:   // peripheral device addressing: the bus identifier must be 0
        // With a bus other than 0 that byte is kept in the result: 01 05 gives 261, which can't be
        // mistaken for LUN 5 on bus 0.
        return b[0] == 0 ? b[1] : (static_cast<uint32_t>(b[0]) << 8) | b[1];
    case 1:   // flat space addressing
        return (static_cast<uint32_t>(b[0] & 0x3F) << 8) | b[1];
    default:
        return (static_cast<uint32_t>(b[0] & 0x3F) << 8) | b[1];
    }
}

uint32_t fireSCSIInquiry(uint32_t ctrlId, uint16_t persistentId, uint16_t allocationLength, void* buffer,
                         uint8_t pageCode, uint64_t lun, uint64_t context, VT8_CMD_RSP_T* rsp, uint32_t* arrived)
{
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Entry pid=0x%x page=0x%x", __func__, persistentId, pageCode);
    ScsiCommand c;
    c.cdbLength = 6;
    c.cdb[0] = SCSI_OP_INQUIRY;
    // A page code other than 0 sets EVPD and asks for that vital product data page. Code 0 means
    // the standard INQUIRY data, so VPD page 0, the list of supported pages, can't be requested
    // through this function.
    c.cdb[1] = pageCode != 0 ? 1 : 0;
    c.cdb[2] = pageCode;
    scsiPutBe16(c.cdb + 3, allocationLength);
    c.direction = 2;
    c.lun = lun;
    c.buffer = buffer;
    c.length = allocationLength;
    uint8_t busy = 0;
    // rc tells whether the command worked and *arrived how much of the buffer was filled; a drive
    // may return less than allocationLength, so readers need both.
    uint32_t rc = sendScsi(ctrlId, persistentId, c, context, rsp, &busy, false, 1, arrived);
    vt8DebugHexDump(VT8_DBG_DUMP, "pInqBuffer", buffer, allocationLength);
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Exit retVal=0x%x", __func__, rc);
    return rc;
}

// The NVMe command travels inside a passthrough record: the command is built first, then copied
// into the record, whose length field says how many of the copied bytes count. The namespace ID
// stays 0, as Identify Controller concerns the controller and not a namespace.
uint32_t fireNVMEIdentify(uint32_t ctrlId, uint16_t persistentId, uint16_t dataLength, void* buffer,
                          uint64_t context, VT8_CMD_RSP_T* rsp, uint32_t* arrived)
{
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Entry pid=0x%x", __func__, persistentId);
    VT8_NVME_PASSTHRU_T rec;
    std::memset(&rec, 0, sizeof rec);
    rec.header.info = VT8_HEADER_TYPE_SINGLE;
    rec.header.availableSizeInBytes = sizeof rec;
    rec.persistentId = persistentId;
    rec.direction = 2;
    rec.flags = 1;   // admin submission queue
    rec.encapsulatedCmdLength = sizeof(NvmeCommand);
    NvmeCommand cmd;
    std::memset(&cmd, 0, sizeof cmd);
    cmd.opcode = NVME_ADMIN_IDENTIFY;
    cmd.cdw10 = NVME_CNS_CONTROLLER;
    std::memcpy(rec.encapsulatedNVMeCmd, &cmd, sizeof cmd);

    VT8_DATA_BUF_T bufs[2];
    std::memset(bufs, 0, sizeof bufs);
    bufs[0].u.address = vt8BufAddr(&rec);
    bufs[0].length = sizeof rec;
    bufs[0].flags = VT8_DATA_FLAG_OUT_OF_LIB;
    bufs[1].u.address = vt8BufAddr(buffer);
    bufs[1].length = dataLength;
    bufs[1].flags = VT8_DATA_FLAG_OUT_OF_LIB;
    VT8_MPI_COMMAND_PARAM_T block;
    block.ctrlId = ctrlId;
    block.numDataBufElements = 2;
    block.timeout = 0;
    block.context = context;
    block.pVt8Rsp = rsp;
    block.databuf = bufs;
    vt8DebugHexDump(VT8_DBG_DUMP, "pMpiCommandParam", &rec, sizeof rec);
    // The 1 marks the command as the library's own, as internal does in sendScsi.
    uint32_t rc = issueNVMEEncapPassthru(&block, 1, arrived);
    vt8DebugHexDump(VT8_DBG_DUMP, "pNvmeBuffer", buffer, dataLength);
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Exit retVal=0x%x", __func__, rc);
    return rc;
}

uint32_t fireSATAPassthru(uint32_t ctrlId, uint16_t persistentId, uint16_t transferLength, void* buffer,
                          uint8_t ataCommand, uint64_t lun, uint64_t context, VT8_CMD_RSP_T* rsp, uint32_t* arrived)
{
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Entry pid=0x%x command=0x%x", __func__, persistentId, ataCommand);
    ScsiCommand c;
    c.cdbLength = 16;
    c.cdb[0] = SCSI_OP_ATA_PASSTHROUGH16;
    c.cdb[1] = 0x08;   // protocol 4, PIO data-in
    c.cdb[2] = 0x0E;   // T_DIR in, BYTE_BLOCK, T_LENGTH in the count
    // The transfer length in 512-byte sectors, in COUNT (7:0).
    c.cdb[6] = static_cast<uint8_t>(std::max(1, (transferLength + 511) / 512));
    // In the 16-byte ATA PASS-THROUGH the command register is byte 14; the feature, LBA and device
    // bytes stay 0.
    c.cdb[14] = ataCommand;
    c.direction = 2;
    c.lun = lun;
    c.buffer = buffer;
    // The buffer gets the exact byte length while the sector count above is rounded up: 512 asks
    // for one sector, 513 for two, and 0 still for one. The largest length, 65535, gives 128
    // sectors, so the count fits its byte.
    c.length = transferLength;
    uint8_t busy = 0;
    uint32_t rc = sendScsi(ctrlId, persistentId, c, context, rsp, &busy, true, 1, arrived);
    vt8DebugHexDump(VT8_DBG_DUMP, "pSataIdentityBuffer", buffer, transferLength);
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Exit retVal=0x%x", __func__, rc);
    return rc;
}

// Asks with READ CAPACITY (16) first, because only that form carries a 64-bit size, the exponent
// and the protection fields. READ CAPACITY (10) follows when the first failed without usable sense
// data or was refused as an unknown command or field; any other failure is returned as it is. rsp
// must not be null, since its sense data is read on each path.
uint32_t fireReadCapacity(uint32_t ctrlId, uint16_t persistentId, uint64_t* blocks, uint32_t* blockLength,
                          uint32_t* exponent, uint8_t* protectionType, uint8_t* protectionEnabled, uint64_t lun,
                          uint64_t context, VT8_CMD_RSP_T* rsp, uint8_t* protectionUnknown)
{
    static const char* const me = "fireReadCapacity";
    // The outputs are cleared before anything is sent, so an early return leaves zeros and no
    // stale values.
    if (protectionUnknown)
        *protectionUnknown = 0;
    *blocks = 0;
    *blockLength = 0;
    *exponent = 0;
    *protectionType = 0;
    *protectionEnabled = 0;
    ScsiReadCapacity16Data cap16;
    std::memset(&cap16, 0, sizeof cap16);
    ScsiCommand c;
    c.cdbLength = 16;
    c.cdb[0] = SCSI_OP_SERVICE_ACTION_IN16;
    c.cdb[1] = SCSI_SAI_READ_CAPACITY16;
    // The lowest byte of the four-byte allocation length; the structure is small enough for the
    // upper three to stay 0.
    c.cdb[13] = sizeof cap16;
    c.direction = 2;
    c.lun = lun;
    c.buffer = &cap16;
    c.length = sizeof cap16;
    uint8_t busy = 0;
    uint32_t arrived16 = 0;
    uint32_t rc = sendScsi(ctrlId, persistentId, c, context, rsp, &busy, true, 1, &arrived16);
    vt8DebugLog(VT8_DBG_DETAIL, "%s: ReadCap16 isDriveBusy=%d retVal=0x%x senseDataLength=0x%x", me, busy, rc,
                senseLength(rsp));
    if (rc == 0) {
        // The fields read end with the exponent (byte 13).
        const fw::DeviceAnswerView cap(fw::Answer(&cap16, arrived16), offsetof(ScsiReadCapacity16Data, exponent) + 1);
        // A transfer can succeed and still bring too few bytes; the zeroed rest of cap16 would
        // then pass for real values.
        if (!cap.fits())
            return shortAnswer(me, persistentId, cap);
        *protectionType = (cap.u8(offsetof(ScsiReadCapacity16Data, protection)) >> 1) & 7;
        *protectionEnabled = cap.u8(offsetof(ScsiReadCapacity16Data, protection)) & 1;
        // The drive reports the address of the last block, so the count is one more: 999 means
        // 1000 blocks. A last address of 0 is taken as no size and leaves *blocks at 0; for the
        // highest 64-bit value the addition would wrap to 0, so it is left out too.
        uint64_t last = cap.be64(offsetof(ScsiReadCapacity16Data, lastLba));
        if (last == 0) {
            vt8DebugLog(VT8_DBG_WARN, "%s: LBAHigh and LBALow is 0", me);
        } else if (last == UINT64_MAX) {
            vt8DebugLog(VT8_DBG_WARN, "%s: last LBA 0x%llx has no block count", me, static_cast<unsigned long long>(last));
        } else {
            *blocks = last + 1;
        }
        *blockLength = cap.be16(offsetof(ScsiReadCapacity16Data, blockLength) + 2);
        *exponent = cap.u8(offsetof(ScsiReadCapacity16Data, exponent)) & 0x0F;
        return 0;
    }

    bool retry = false;
    bool refused = false;   // the drive refused READ CAPACITY (16) as such
    // Without sense data the drive gave no reason for the failure, so the older command is worth a
    // try.
    if (senseLength(rsp) == 0) {
        retry = true;
    } else {
        Vt8Sense s{};
        if (!vt8ParseSense(senseBytes(rsp), sizeof rsp->fwStatus.extStatus.scsiStat.senseData, &s)) {
            vt8DebugLog(VT8_DBG_ERROR,
                        "%s: Sense data does not have valid response format, SenseData[0]=x%x set to 0x05/0x20/0x00",
                        me, senseBytes(rsp)[0]);
            // Unreadable sense is treated as "invalid command" (key 5, code 0x20) so that the
            // shorter command is tried. refused stays false, because the drive did not clearly say
            // so.
            s = Vt8Sense{static_cast<uint8_t>(senseBytes(rsp)[0] & 0x7F), SCSI_SENSE_ILLEGAL_REQUEST, 0x20, 0};
            vt8DebugLog(VT8_DBG_DETAIL, "%s: Illegal Request asc=0x%x ", me, s.asc);
            retry = true;
        } else {
            logSense(me, persistentId, s);
            // For other keys the trouble lies with the drive or medium and not with the form of
            // the command, so the caller gets the first error with its sense data still in rsp.
            if (s.key != SCSI_SENSE_ILLEGAL_REQUEST) {
                vt8DebugLog(VT8_DBG_DETAIL, "%s: Do not issue read cap 10 senseKey=0x%x ", me, s.key);
                return rc;
            }
            // An ILLEGAL REQUEST for another reason, such as an unsupported LUN, says nothing
            // about whether the command is known, so no second try is made.
            if (s.asc != SCSI_ASC_INVALID_OPCODE && s.asc != SCSI_ASC_INVALID_FIELD_IN_CDB)
                return rc;
            vt8DebugLog(VT8_DBG_DETAIL, "%s: Illegal Request asc=0x%x ", me, s.asc);
            retry = true;
            refused = true;
        }
    }
    if (!retry)
        return rc;

    // The answer of READ CAPACITY (16), for when the size still rests on it.
    const VT8_CMD_RSP_T answer16 = *rsp;
    // Cleared so that sense data left from the first command can't be read as the second one's;
    // the copy above is taken before this.
    std::memset(rsp, 0, sizeof *rsp);
    vt8DebugLog(VT8_DBG_WARN, "%s: ReadCap16 failed retVal=0x%x. Try ReadCap10", me, rc);
    ScsiReadCapacity10Data cap10;
    std::memset(&cap10, 0, sizeof cap10);
    ScsiCommand c10;
    c10.cdbLength = 10;
    c10.cdb[0] = SCSI_OP_READ_CAPACITY10;
    c10.direction = 2;
    // The unit asked about: another unit's capacity would pass for its own.
    c10.lun = lun;
    c10.buffer = &cap10;
    c10.length = sizeof cap10;
    const uint32_t rc16 = rc;
    uint32_t arrived10 = 0;
    rc = sendScsi(ctrlId, persistentId, c10, 0, rsp, &busy, true, 1, &arrived10);
    if (rc != 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s ReadCap10 failed!! retVal=0x%x", me, rc);
        return rc;
    }
    const fw::DeviceAnswerView cap(fw::Answer(&cap10, arrived10), sizeof cap10);
    // Here the whole structure must have arrived, as the block length is its last field.
    if (!cap.fits())
        return shortAnswer(me, persistentId, cap);
    uint32_t last = cap.be32(offsetof(ScsiReadCapacity10Data, lastLba));
    if (last == 0xFFFFFFFF) {
        // All F's asks for READ CAPACITY (16), which failed: the size is
        // not known (not 0).
        vt8DebugLog(VT8_DBG_WARN, "%s: size was all F's but ReadCap16 failed", me);
        // A (16) that failed, not refused: its own answer says why.
        if (!refused)
            *rsp = answer16;
        // READ CAPACITY (10) itself returned 0, so the first command's status is given back;
        // otherwise the caller would take a size of 0 for a good answer.
        return rc16;
    }
    // As with the longer command, 0 counts as no size. The value is widened before one is added:
    // the highest usable address, 0xFFFFFFFE, gives 4294967295 blocks.
    if (last == 0)
        vt8DebugLog(VT8_DBG_WARN, "%s: LBA is 0", me);
    else
        *blocks = static_cast<uint64_t>(last) + 1;
    *blockLength = cap.be16(offsetof(ScsiReadCapacity10Data, blockLength) + 2);
    // The 10-byte answer has no protection fields. If the drive refused the longer command, the
    // zeros stand as the answer; if that command failed otherwise, the caller is told that they
    // are not known.
    if (protectionUnknown && !refused)
        *protectionUnknown = 1;
    return 0;
}

// *notSed is written only when it becomes 1, so the caller must clear it beforehand. The failed
// status is returned even then, so test *notSed before treating rc as an error.
uint32_t isSedDrive(uint32_t ctrlId, uint16_t persistentId, void* buffer, uint32_t length, uint64_t context,
                    VT8_CMD_RSP_T* rsp, uint8_t* notSed, uint32_t* arrived)
{
    static const char* const me = "isSedDrive";
    ScsiCommand c;
    c.cdbLength = 16;
    c.cdb[0] = SCSI_OP_SECURITY_PROTOCOL_IN;
    c.cdb[1] = 0x01;          // security protocol 1
    c.cdb[2] = 0x00;
    c.cdb[3] = 0x01;          // ComID 0x0001: Level 0 discovery
    c.cdb[4] = 0x80;          // INC_512
    c.cdb[9] = 0x01;          // one unit of 512 bytes
    c.direction = 2;
    c.lun = 0;
    c.buffer = buffer;
    c.length = length;
    uint8_t busy = 0;
    uint32_t rc = sendScsi(ctrlId, persistentId, c, context, rsp, &busy, true, 1, arrived);
    vt8DebugHexDump(VT8_DBG_DUMP, "fdeBuf", buffer, length);
    // Success needs no more work, and without sense data nothing shows whether the drive lacks the
    // command or the transfer failed.
    if (rc == 0 || senseLength(rsp) == 0)
        return rc;
    Vt8Sense s{};
    if (!vt8ParseSense(senseBytes(rsp), sizeof rsp->fwStatus.extStatus.scsiStat.senseData, &s)) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Sense data 0x%x does not have valid response format, so returning failure as-is",
                    me, senseBytes(rsp)[0]);
        return rc;
    }
    logSense(me, persistentId, s);
    // A drive that doesn't know the command, or this protocol in it, has no Level 0 discovery to
    // offer. That settles the question, so the error is wiped from rsp and doesn't look like a
    // drive fault later.
    if (s.key == SCSI_SENSE_ILLEGAL_REQUEST && (s.asc == SCSI_ASC_INVALID_OPCODE || s.asc == SCSI_ASC_INVALID_FIELD_IN_CDB)) {
        rsp->VTStatus = 0;
        rsp->VTExtStat = 0;
        std::memset(&rsp->fwStatus, 0, sizeof rsp->fwStatus);
        *notSed = 1;
    }
    vt8DebugLog(VT8_DBG_DETAIL, "%s: Illegal Request asc=0x%x notSedDrive=%d", me, s.asc, *notSed);
    return rc;
}

uint32_t reportLunsScsiCmd(uint32_t ctrlId, uint16_t persistentId, uint32_t allocationLength, void* buffer,
                           uint16_t* lunCount, uint64_t context, VT8_CMD_RSP_T* rsp, uint32_t* listHeld)
{
    ScsiCommand c;
    c.cdbLength = 12;
    c.cdb[0] = SCSI_OP_REPORT_LUNS;
    scsiPutBe32(c.cdb + 6, allocationLength);
    c.direction = 2;
    // REPORT LUNS goes to LUN 0, which answers for all units of the target.
    c.lun = 0;
    c.buffer = buffer;
    c.length = allocationLength;
    uint8_t busy = 0;
    uint32_t arrived = 0;
    uint32_t rc = sendScsi(ctrlId, persistentId, c, context, rsp, &busy, true, 1, &arrived);
    *lunCount = 0;
    // Both outputs are 0 unless a complete header arrives, so a failed call never leaves an old
    // count behind.
    if (listHeld)
        *listHeld = 0;
    if (rc == 0) {
        // The list's header, within its own length and what arrived.
        const fw::DeviceAnswerView list =
            fw::scsiAnswerView(c.cdb, fw::Answer(buffer, arrived), sizeof(ScsiReportLunsHeader), allocationLength);
        if (!list.fits())
            return shortAnswer(__func__, persistentId, list);
        // The count the device reports, whatever the buffer could hold; a
        // list length beyond 16 bits is not cut to its low bits.
        uint32_t count = list.be32(0) >> 3;
        *lunCount = static_cast<uint16_t>(count > 0xFFFF ? 0xFFFF : count);
        // *lunCount can be larger than the list in the buffer: a list length of 800 bytes reports
        // 100 units even if there was room for 10. Pass *listHeld to vt8LunList to stay within the
        // entries that came.
        if (listHeld)
            *listHeld = static_cast<uint32_t>(list.held());
    }
    vt8DebugLog(VT8_DBG_DETAIL, "%s: pid=0x%x lunCount=%u retVal=0x%x", __func__, persistentId, *lunCount, rc);
    return rc;
}

uint32_t fireTURCmd(uint32_t ctrlId, uint16_t persistentId, uint64_t lun, VT8_CMD_RSP_T* rsp)
{
    // The CDB stays all zeros, since TEST UNIT READY is operation code 0. With direction 0 no data
    // buffer is sent, and the drive's state comes back through the status and the sense data in
    // rsp.
    ScsiCommand c;
    c.cdbLength = 6;
    c.direction = 0;
    c.lun = lun;
    uint8_t busy = 0;
    return sendScsi(ctrlId, persistentId, c, 0, rsp, &busy, false, 0);
}

uint32_t fireSCSIModeSense(uint32_t ctrlId, uint16_t persistentId, uint8_t pageCode, uint8_t pageControl,
                           uint8_t subpage, void* buffer, uint8_t allocationLength, uint64_t lun, uint64_t context,
                           VT8_CMD_RSP_T* rsp, uint32_t* arrived)
{
    ScsiCommand c;
    c.cdbLength = 6;
    c.cdb[0] = SCSI_OP_MODE_SENSE6;
    c.cdb[1] = 0x08;   // DBD
    // pageControl is expected already in bits 7 and 6: 0x80 with page 0x08 gives 0x88. A plain 2
    // would be masked away and ask for the current values.
    c.cdb[2] = static_cast<uint8_t>((pageControl & 0xC0) | (pageCode & 0x3F));
    c.cdb[3] = subpage;
    // The 6-byte form has one byte for the length, so an answer is limited to 255 bytes, header
    // included.
    c.cdb[4] = allocationLength;
    c.direction = 2;
    c.lun = lun;
    c.buffer = buffer;
    c.length = allocationLength;
    uint8_t busy = 0;
    uint32_t rc = sendScsi(ctrlId, persistentId, c, context, rsp, &busy, true, 1, arrived);
    vt8DebugLog(VT8_DBG_DETAIL, "%s: pid=0x%x page=0x%x pc=0x%x retVal=0x%x", __func__, persistentId, pageCode,
                pageControl, rc);
    return rc;
}

uint32_t fireSCSILogSense(uint32_t ctrlId, uint16_t persistentId, VT8_CMD_RSP_T* rsp, void* buffer,
                          uint8_t allocationLength, uint64_t lun, uint64_t context, uint32_t* arrived)
{
    ScsiCommand c;
    c.cdbLength = 10;
    c.cdb[0] = SCSI_OP_LOG_SENSE;
    c.cdb[2] = 0x40 | SCSI_LOG_TEMPERATURE;   // cumulative values
    // The length field takes bytes 7 and 8, high byte first. An 8-bit length fits in byte 8, so
    // byte 7 stays 0.
    c.cdb[8] = allocationLength;
    c.direction = 2;
    c.lun = lun;
    c.buffer = buffer;
    c.length = allocationLength;
    uint8_t busy = 0;
    // The page is handed back unchecked; the caller has to compare *arrived with the fields it
    // wants before reading a temperature.
    uint32_t rc = sendScsi(ctrlId, persistentId, c, context, rsp, &busy, true, 1, arrived);
    vt8DebugLog(VT8_DBG_DETAIL, "%s: pid=0x%x retVal=0x%x", __func__, persistentId, rc);
    return rc;
}
