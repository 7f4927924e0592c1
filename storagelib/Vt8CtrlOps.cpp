// Controller time-outs from the firmware, controller reset, and the PCI
// information command.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "storagelib/Vt8Internal.h"
#include "storagelib/abi/Answer.h"

namespace {

// How often a list that outgrew its buffer is read again.
constexpr unsigned kListRereads = 3;

// A DCMD packet: databuf[0] the command record, databuf[1] the empty
// placeholder, then the given data-in buffers.
struct DcmdPacket {
    // Stays null when the allocation fails, so every user of the packet has to test it before
    // asking for a status or a length.
    LibCmdParam* plcp = nullptr;
    // databuf[0] holds the address of this member, so the object must stay where it was built
    // until the command has been sent; that is why copying is deleted below.
    VT8_DCMD_PASSTHRU_T rec;

    // Data-in buffers keep their order and start at index 2. One buffer makes a packet of three
    // elements read back with arrived(2); three buffers make five elements read back with
    // arrived(2), arrived(3) and arrived(4).
    DcmdPacket(uint32_t ctrlId, uint32_t opcode, std::initializer_list<std::pair<void*, uint32_t>> ins)
    {
        plcp = vt8AllocPacket(static_cast<uint32_t>(2 + ins.size()));
        std::memset(&rec, 0, sizeof rec);
        rec.header.info = VT8_HEADER_TYPE_SINGLE;
        rec.header.availableSizeInBytes = sizeof rec;
        rec.opcode = opcode;
        if (plcp == nullptr)
            return;
        plcp->ctrlId = ctrlId;
        plcp->cmdType = VT8_CMD_TYPE_MPI;
        plcp->cmd = VT8_DCMD_PASSTHRU;
        plcp->numDataBufElements = static_cast<uint32_t>(2 + ins.size());
        plcp->databuf[0].u.address = vt8BufAddr(&rec);
        plcp->databuf[0].length = sizeof rec;
        plcp->databuf[0].flags = VT8_DATA_FLAG_IN_TO_LIB;
        plcp->databuf[1].flags = VT8_DATA_FLAG_IN_TO_LIB;
        uint32_t i = 2;
        // The packet stores just the address and length of each buffer, so the caller's memory
        // must outlive the send.
        for (const auto& in : ins) {
            plcp->databuf[i].u.address = vt8BufAddr(in.first);
            plcp->databuf[i].length = in.second;
            plcp->databuf[i].flags = VT8_DATA_FLAG_OUT_OF_LIB;
            ++i;
        }
    }
    // The packet lives as long as the enclosing scope, so early returns release it too. Status and
    // arrived lengths must be taken before that scope closes.
    ~DcmdPacket() { vt8FreePacket(plcp); }
    DcmdPacket(const DcmdPacket&) = delete;
    DcmdPacket& operator=(const DcmdPacket&) = delete;
    // Dereferences plcp without a test, so it may be called only after the allocation is known to
    // have succeeded.
    uint16_t fwStatus() const { return plcp->cmdRsp.fwStatus.extStatus.dcmdStat.fwStatus; }
    // The bytes that arrived in buffer i: what the response reports, never
    // more than the buffer holds.
    uint32_t arrived(uint32_t i) const
    {
        // The index is held against both the packet's own element count and the fixed size of the
        // response array; an index outside either counts as nothing arrived.
        if (i >= plcp->numDataBufElements || i >= VT8_MAX_DATA_BUFS)
            return 0;
        // With a 24-byte buffer, a reported length of 40 gives 24 and a reported length of 8 gives
        // 8.
        return std::min(plcp->cmdRsp.dataBufStatus.dataBuffer[i].length, plcp->databuf[i].length);
    }
};

// Copies instead of casting because callers pass offsets such as 0x12 that are not aligned to four
// bytes. The value comes out in host byte order.
uint32_t rd32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

// A non-zero field in bitmap means the same field in value counts. The general time-out is settled
// first, because the other five fall back to it and not to their own defaults. With defaults of 60
// general and 30 SCSI IO, and a map that marks just a general value of 90, SCSI IO becomes 90.
VT8_CMD_TIMEOUT_T mergeCommandTimeouts(const VT8_CMD_TIMEOUT_T& defaults, const VT8_CMD_TIMEOUT_T& value,
                                       const VT8_CMD_TIMEOUT_T& bitmap)
{
    VT8_CMD_TIMEOUT_T w = defaults;
    // The header comes from the map. Fields not assigned in this function keep the defaults copied
    // above.
    w.header = bitmap.header;
    uint16_t f = bitmap.mpi3FUNCTimeout ? value.mpi3FUNCTimeout : defaults.mpi3FUNCTimeout;
    w.mpi3FUNCTimeout = f;
    w.mpi3TaskMgmtTimeout = bitmap.mpi3TaskMgmtTimeout ? value.mpi3TaskMgmtTimeout : f;
    w.mpi3SCSIIOTimeout = bitmap.mpi3SCSIIOTimeout ? value.mpi3SCSIIOTimeout : f;
    w.mpi3SMPTimeout = bitmap.mpi3SMPTimeout ? value.mpi3SMPTimeout : f;
    w.mpi3MgmtTimeout = bitmap.mpi3MgmtTimeout ? value.mpi3MgmtTimeout : f;
    w.mpi3NVMeTimeout = bitmap.mpi3NVMeTimeout ? value.mpi3NVMeTimeout : f;
    return w;
}

// Asks the static information whether time-outs are supported, then reads values, map and the
// table's header in one command, then the table itself in another. The one non-zero result is
// VT8_STATUS_NO_MEMORY: a refused, short or unsupported read returns 0, so a caller cannot tell it
// from a successful update.
uint32_t updateCommandResponseTimeouts(VT8_CTRL_T* ctrl)
{
    VT8_CMD_TIMEOUT_T w = ctrl->defaultCmdTimeout;
    std::vector<uint8_t> info(KV8_CTRL_STATIC_INFO_BYTES, 0);
    {
        DcmdPacket p(ctrl->m_id, KV8_DCMD_CTRL_INFO_GET, {{info.data(), static_cast<uint32_t>(info.size())}});
        if (p.plcp == nullptr) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: [pLocalLcp] memory allocation failed", __func__);
            return VT8_STATUS_NO_MEMORY;
        }
        uint32_t rc = sendDCMD(p.plcp);
        // Leaves ctrl->cmdTimeout as it was. This differs from a failure of the second command,
        // which puts the defaults back.
        if (rc != 0 || !vt8FirmwareCarriedOut(p.fwStatus()))
            return 0;
        // The switch is read only from a record that arrived whole; a short
        // one leaves the time-outs as they are, as a refused read does.
        const fw::RecordView record(fw::Answer(info.data(), p.arrived(2)), info.size());
        if (!record.fits()) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: Could not read the controller information (0x%x): %s", __func__,
                        KV8_DCMD_CTRL_INFO_GET, record.unfitWords("static information record").c_str());
            return 0;
        }
    }
    // info is declared outside the packet's block, so the record can still be read after the
    // packet is freed.
    if (vt8HeaderStatus(info[0]) != VT8_BUF_STATUS_FILLED) {
        vt8DebugLog(VT8_DBG_DETAIL, "%s: staticCtrlInfo.header.info.status : 0x%x", __func__, vt8HeaderStatus(info[0]));
        return 0;
    }
    int support = static_cast<int>(kv8Value(info.data(), kv8si::adapterOperations::supportCmdTimeoutInfo));
    if (!support) {
        vt8DebugLog(VT8_DBG_DETAIL, "%s: staticCtrlInfo.adapterOperations.supportCMDTimeoutInfo=%d", __func__, support);
        return 0;
    }

    VT8_CMD_TIMEOUT_T value, bitmap;
    // Room for the 8-byte array header and one 16-byte entry, which is enough to learn how many
    // entries the table has.
    uint8_t array[24];
    std::memset(&value, 0, sizeof value);
    std::memset(&bitmap, 0, sizeof bitmap);
    std::memset(array, 0, sizeof array);
    uint16_t available = 0;
    bool arrayFilled = false;
    fw::ArrayShape header;
    {
        DcmdPacket p(ctrl->m_id, KV8_DCMD_CMD_TIMEOUT_GET,
                     {{&value, sizeof value}, {&bitmap, sizeof bitmap}, {array, sizeof array}});
        if (p.plcp == nullptr) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: [pLocalLcp] memory allocation failed", __func__);
            return VT8_STATUS_NO_MEMORY;
        }
        uint32_t rc = sendDCMDPassthru(p.plcp);
        if (rc != 0 || !vt8FirmwareCarriedOut(p.fwStatus())) {
            // w still equals the defaults here, so a failed time-out read discards values an
            // earlier call may have stored.
            ctrl->cmdTimeout = w;
            return 0;
        }
        // The values and their map are read only when both arrived whole;
        // the table's header only as far as it arrived.
        const fw::RecordView values(fw::Answer(&value, p.arrived(2)), sizeof value);
        const fw::RecordView valid(fw::Answer(&bitmap, p.arrived(3)), sizeof bitmap);
        if (vt8HeaderStatus(bitmap.header.info) == VT8_BUF_STATUS_FILLED && !(values.fits() && valid.fits())) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: Could not read the command time-outs (0x%x): %s", __func__,
                        KV8_DCMD_CMD_TIMEOUT_GET,
                        (values.fits() ? valid.unfitWords("time-out map") : values.unfitWords("time-out record")).c_str());
            // A cleared map marks no field as valid, so nothing from a partly arrived record can
            // reach the merge.
            std::memset(&bitmap, 0, sizeof bitmap);
        }
        // The shape is taken inside this block because the arrived length is part of the packet,
        // which is gone after the closing brace.
        header = fw::readArrayShape(fw::Answer(array, p.arrived(4)), VT8_TIMEOUT_ENTRY_BYTES);
    }
    vt8DebugLog(VT8_DBG_DETAIL, "%s: cmdTimeoutBitmap.header.info.status : 0x%x", __func__,
                vt8HeaderStatus(bitmap.header.info));
    vt8DebugLog(VT8_DBG_DETAIL,
                "%s: cmdTimeoutValue mpi3FUNCTimeout:0x%x mpi3MgmtTimeout:0x%x, mpi3NVMeTimeout:0x%x, "
                "mpi3SCSIIOTimeout:0x%x, mpi3SMPTimeout:0x%x,mpi3TaskMgmtTimeout:0x%x",
                __func__, value.mpi3FUNCTimeout, value.mpi3MgmtTimeout, value.mpi3NVMeTimeout, value.mpi3SCSIIOTimeout,
                value.mpi3SMPTimeout, value.mpi3TaskMgmtTimeout);
    // The merge starts from the defaults and not from the current ctrl->cmdTimeout, so an override
    // the firmware no longer reports disappears at the next update.
    if (vt8HeaderStatus(bitmap.header.info) == VT8_BUF_STATUS_FILLED)
        w = mergeCommandTimeouts(ctrl->defaultCmdTimeout, value, bitmap);

    // The first answer's header only sizes the table's read.
    const bool headerArrived = header.arrived >= 8;
    vt8DebugLog(VT8_DBG_DETAIL, "%s: _dcmdCmdTimeoutArry.arrayHeader.info.status : 0x%x", __func__,
                headerArrived ? vt8HeaderStatus(array[0]) : 0u);
    // Without all 8 header bytes neither the status nor the count is trusted; the table read is
    // then skipped and the table already stored stays in place.
    arrayFilled = headerArrived && vt8HeaderStatus(array[0]) == VT8_BUF_STATUS_FILLED;
    available = headerArrived ? header.available : 0;
    if (arrayFilled && available != 0) {
        // Three entries give 16 * 3 + 8 = 56 bytes. The largest 16-bit count, 65535, gives
        // 1048568, so the sum cannot overflow.
        uint32_t size = 16u * available + 8u;
        vt8DebugLog(VT8_DBG_DETAIL, "%s: timeoutInfoArrySize:0x%x ...", __func__, size);
        uint8_t* table = nullptr;
        bool ok = false;
        uint32_t arrived = 0;
        // The table is whole only when read into a buffer with room for all
        // it claims: one that outgrew its buffer is read again with the size
        // it claims (a bounded number of times); one that is still no whole
        // list is not used, as a table that could not be read.
        for (unsigned read = 0; read <= kListRereads; ++read) {
            // Drops the buffer of the previous round; on the first round the pointer is null,
            // which free accepts. With kListRereads at 3 the loop makes at most four reads.
            std::free(table);
            // Zeroed memory matters because the status byte is tested before the arrived length: a
            // reply that wrote nothing must not show leftover heap contents.
            table = static_cast<uint8_t*>(std::calloc(1, size));
            if (table == nullptr) {
                vt8DebugLog(VT8_DBG_ERROR, "%s: [pDcmdCmdTimeoutArry] memory allocation failed", __func__);
                return VT8_STATUS_NO_MEMORY;
            }
            // The two empty buffers keep the table at index 4, the position it has in the first
            // command.
            DcmdPacket p(ctrl->m_id, KV8_DCMD_CMD_TIMEOUT_GET, {{nullptr, 0}, {nullptr, 0}, {table, size}});
            // A failed allocation becomes a non-zero rc, and the && chain below then stops before
            // fwStatus would dereference the null packet.
            uint32_t rc = p.plcp ? sendDCMDPassthru(p.plcp) : VT8_STATUS_NO_MEMORY;
            ok = rc == 0 && vt8FirmwareCarriedOut(p.fwStatus()) && vt8HeaderStatus(table[0]) == VT8_BUF_STATUS_FILLED;
            vt8DebugLog(VT8_DBG_DETAIL, "%s: pDcmdCmdTimeoutArry->arrayHeader.info.status=0x%x", __func__,
                        vt8HeaderStatus(table[0]));
            if (!ok)
                break;
            arrived = p.arrived(4);
            const fw::ArrayShape shape = fw::readArrayShape(fw::Answer(table, arrived), VT8_TIMEOUT_ENTRY_BYTES, size);
            // The product is formed in 64 bits and compared with the list limit before it is
            // narrowed to the 32-bit size.
            const uint64_t claim = uint64_t(shape.available) * shape.element + 8u;
            if (shape.unfit == fw::ArrayUnfit::Outgrown && read < kListRereads && claim <= fw::kMaxListAnswer) {
                vt8DebugLog(VT8_DBG_DETAIL, "%s: the time-out list grew to 0x%x bytes, read again", __func__,
                            static_cast<uint32_t>(claim));
                size = static_cast<uint32_t>(claim);
                // Leaving the round destroys the packet first, and the table it points to is freed
                // afterwards at the top of the loop.
                continue;
            }
            // A table that still outgrows its buffer on the last round, or claims more than the
            // limit, ends here with the other misfits. Clearing ok sends it to the free below.
            if (shape.unfit != fw::ArrayUnfit::None) {
                vt8DebugLog(VT8_DBG_ERROR, "%s: Could not read the command time-outs (0x%x): %s", __func__,
                            KV8_DCMD_CMD_TIMEOUT_GET, fw::unfitWords(shape).c_str());
                ok = false;
            }
            break;
        }
        if (ok) {
            // Ownership of table passes to the controller, whose old table is freed, with pointer
            // and size changed together between acquire and release. The mutex is released only if
            // acquiring it returned 0.
            uint32_t m = acquireMutex(&ctrl->dcmdTimeoutArryMutex);
            std::free(ctrl->pDcmdCmdTimeoutArry);
            ctrl->pDcmdCmdTimeoutArry = table;
            // Records the bytes that arrived, not the bytes allocated, so a reader of the table
            // stays within what the firmware delivered.
            ctrl->dcmdTimeoutArrySize = arrived;
            if (m == 0)
                releaseMutex(&ctrl->dcmdTimeoutArryMutex);
        } else {
            std::free(table);
        }
    }
    ctrl->cmdTimeout = w;
    vt8DebugLog(VT8_DBG_DETAIL,
                "%s: pCtrl mpi3FUNCTimeout:0x%x mpi3MgmtTimeout:0x%x, mpi3NVMeTimeout:0x%x, mpi3SCSIIOTimeout:0x%x, "
                "mpi3SMPTimeout:0x%x,mpi3TaskMgmtTimeout:0x%x",
                __func__, w.mpi3FUNCTimeout, w.mpi3MgmtTimeout, w.mpi3NVMeTimeout, w.mpi3SCSIIOTimeout,
                w.mpi3SMPTimeout, w.mpi3TaskMgmtTimeout);
    return 0;
}

// staticInfo336 must have room for KV8_CTRL_STATIC_INFO_BYTES and may hold partial data after an
// error; only a return of 0 means a whole record. response may be null, and is filled only when
// the firmware did not carry the command out.
uint32_t getStaticControllerInfo(uint32_t ctrlId, void* staticInfo336, VT8_CMD_RSP_T* response)
{
    DcmdPacket p(ctrlId, KV8_DCMD_CTRL_INFO_GET,
                 {{staticInfo336, static_cast<uint32_t>(KV8_CTRL_STATIC_INFO_BYTES)}});
    if (p.plcp == nullptr) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: [pLibCmdParam] memory allocation failed", __func__);
        return VT8_STATUS_NO_MEMORY;
    }
    uint32_t rc = sendDCMD(p.plcp);
    // This variable shares its name with the namespace fw. That compiles because a name before ::
    // is looked up without regard to variables, so fw::RecordView below still means the namespace.
    uint16_t fw = p.fwStatus();
    if (!vt8FirmwareCarriedOut(fw)) {
        if (response)
            std::memcpy(response, &p.plcp->cmdRsp, sizeof *response);
        // The firmware's status replaces the send's return code, so the caller sees the more
        // specific of the two.
        rc = fw;
    }
    if (rc != 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: sendDCMD (KV8_DCMD_CTRL_INFO_GET) failed with nRetValue 0x%x fwStatus 0x%x",
                    __func__, rc, fw);
        return rc;
    }
    // The record is handed over only when all of it arrived.
    const fw::RecordView record(fw::Answer(staticInfo336, p.arrived(2)), KV8_CTRL_STATIC_INFO_BYTES);
    if (!record.fits()) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Could not read the controller information (0x%x): %s", __func__,
                    KV8_DCMD_CTRL_INFO_GET, record.unfitWords("static information record").c_str());
        return VT8_STATUS_DATA_BUF_LENGTH;
    }
    // Byte 23 packs two numbers: the low five bits are the device and the high three the function,
    // so 0x23 is device 3, function 1. The two identifiers are stored low byte first.
    const uint8_t* s = record.bytes();
    vt8DebugLog(VT8_DBG_DETAIL, "%s: bus: %x, device: %x, function: %x, vendorId = %x, devId = %x", __func__, s[22],
                s[23] & 0x1F, s[23] >> 5, s[12] | (s[13] << 8), s[14] | (s[15] << 8));
    return 0;
}

// refusal is set before anything can fail, so each false return carries a code: unsupported for a
// failed allocation, a failed read or a set switch, and a length error for a short record. After
// true it has no meaning, though it still holds the unsupported code.
bool isCtrlResetAllowed(VT8_CTRL_T* ctrl, uint32_t* refusal)
{
    *refusal = VT8_STATUS_RESET_UNSUPPORTED;
    uint8_t props[KV8_CTRL_PROP_BYTES] = {0};
    DcmdPacket p(ctrl->m_id, KV8_DCMD_CTRL_PROPERTIES_GET, {{props, sizeof props}});
    if (p.plcp == nullptr)
        return false;
    uint32_t rc = sendDCMD(p.plcp);
    if (rc != 0 || !vt8FirmwareCarriedOut(p.fwStatus())) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: sendDCMD (KV8_DCMD_CTRL_PROPERTIES_GET) failed with nRetValue 0x%x fwStatus 0x%x",
                    __func__, rc, p.fwStatus());
        return false;
    }
    // The reset switches are read only from a record that arrived whole: a
    // short one is a failed read, never a record that allows the reset.
    const fw::RecordView record(fw::Answer(props, p.arrived(2)), sizeof props);
    if (!record.fits()) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Could not read the controller properties (0x%x): %s", __func__,
                    KV8_DCMD_CTRL_PROPERTIES_GET, record.unfitWords("properties record").c_str());
        *refusal = VT8_STATUS_DATA_BUF_LENGTH;
        return false;
    }
    // Either bit blocks the reset. A byte of 0x10 gives all 0 and Auto 1 and refuses; 0x0F leaves
    // both bits clear and allows it.
    int all = (record.u8(13) >> 5) & 1;
    int autoReset = (record.u8(13) >> 4) & 1;
    vt8DebugLog(VT8_DBG_DETAIL, "%s: all: %d, Auto: %d", __func__, all, autoReset);
    return all == 0 && autoReset == 0;
}

// The driver is asked for the reset only after the controller was found and its properties allow
// it. On each path the returned code is also stored in VTStatus, so packet and return value agree.
uint32_t resetAdapter(LibCmdParam* plcp)
{
    VT8_CTRL_T* ctrl = nullptr;
    // The pointer starts as null and is what gets tested; the lookup's own result is not used.
    getSystemCtrl(plcp->ctrlId, &ctrl);
    if (ctrl == nullptr) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Exit status=0x%x", __func__, VT8_STATUS_INVALID_CTRL_ID);
        plcp->cmdRsp.VTStatus = VT8_STATUS_INVALID_CTRL_ID;
        return VT8_STATUS_INVALID_CTRL_ID;
    }
    uint32_t refusal = 0;
    if (!isCtrlResetAllowed(ctrl, &refusal)) {
        plcp->cmdRsp.VTStatus = refusal;
        return refusal;
    }
    uint32_t err = 0;
    uint32_t rc = callDriverforDiagReset(plcp->ctrlId, &err);
    plcp->cmdRsp.VTStatus = rc;
    plcp->cmdRsp.comStatus = err;
    plcp->cmdRsp.VTExtStat = 0;
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Exit status=0x%x comStatus=0x%x", __func__, rc, err);
    return rc;
}

// config must hold 256 bytes. The walk starts at the pointer in 0x34; each entry has its
// identifier first and the next pointer second. If 0x34 holds 0x40, and 0x40 has another
// identifier with next 0x50, where the identifier is 0x10, the values are read at 0x62 and 0x68.
void vt8PcieCapabilityValues(const uint8_t* config, uint32_t* at12, uint32_t* at18)
{
    int found = -1;
    uint8_t ptr = config[0x34];
    // A capability list never has more entries than fit in the image;
    // a longer walk is a cycle.
    for (int hops = 0; ptr != 0 && hops < 48; ++hops) {
        // The furthest read is four bytes at 0x18, ending at 0x1C past the entry, so 0xE4 is the
        // last usable start. The test also covers the reads of the identifier and next pointer.
        if (ptr + 0x1C > 256)
            break;
        if (config[ptr] == 0x10) {
            found = ptr;
            break;
        }
        ptr = config[ptr + 1];
    }
    // When no such entry was found the base is 0, and both offsets then count from the start of
    // the image.
    int base = found >= 0 ? found : 0;
    *at12 = rd32(config + base + 0x12);
    *at18 = rd32(config + base + 0x18);
}

// Fills databuf[0] with as much of the record as fits. A controller that is faulted, resetting or
// not recoverable still gets an answer holding its bus address; other read errors are returned
// without data.
uint32_t getPCIInfo(LibCmdParam* plcp)
{
    VT8_CMD_RSP_T& rsp = plcp->cmdRsp;
    if (plcp->numDataBufElements == 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Invalid numDataBufElements passed %d, plcp->cmdRsp.VTStatus=0x%x", __func__, 0,
                    VT8_STATUS_DATA_BUF_COUNT_ZERO);
        rsp.VTStatus = VT8_STATUS_DATA_BUF_COUNT_ZERO;
        return VT8_STATUS_DATA_BUF_COUNT_ZERO;
    }
    // Marked pending before the checks, so each error exit that follows leaves buffer 0 reported
    // as empty.
    vt8SetBufResult(rsp, 0, 0, VT8_BUF_STATUS_PENDING);
    VT8_DATA_BUF_T& b = plcp->databuf[0];
    uint32_t rc = 0;
    // The order decides the code: a null or empty buffer is too short, 1 to 7 bytes is a length
    // error, and the direction flag is judged last.
    if (vt8BufPtr(b) == nullptr || b.length == 0)
        rc = VT8_STATUS_BUFFER_TOO_SHORT;
    else if (b.length < 8)
        rc = VT8_STATUS_DATA_BUF_LENGTH;
    else if (b.flags != VT8_DATA_FLAG_OUT_OF_LIB)
        rc = VT8_STATUS_INVALID_DATA_BUF_FLAG;
    if (rc != 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Buffer too short, plcp->databuf[0].length=0x%x, status=0x%x", __func__, b.length,
                    rc);
        rsp.VTStatus = rc;
        return rc;
    }
    VT8_CTRL_T* ctrl = nullptr;
    getSystemCtrl(plcp->ctrlId, &ctrl);
    if (ctrl == nullptr) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Exit status 0x%x", __func__, VT8_STATUS_INVALID_CTRL_ID);
        rsp.VTStatus = VT8_STATUS_INVALID_CTRL_ID;
        return VT8_STATUS_INVALID_CTRL_ID;
    }
    VT8_PCI_INFO_T info;
    std::memset(&info, 0, sizeof info);
    // The address comes from the controller's stored fields, not from configuration space, so it
    // is available even when the read below fails.
    info.bus = ctrl->pciBus;
    info.device = ctrl->pciDevice;
    info.function = ctrl->pciFunction;
    info.segment = static_cast<uint8_t>(ctrl->pciSegment & 0xFF);   // the record keeps 8 bits

    uint8_t config[256] = {0};
    rc = getPCIInfoFunc(plcp->ctrlId, config, sizeof config);
    if (rc == 0) {
        std::memcpy(info.pciHeader, config, sizeof info.pciHeader);
        info.interruptLine = config[0x3C];
        uint32_t a = 0, c = 0;
        vt8PcieCapabilityValues(config, &a, &c);
        info.pcieCap12 = a;
        info.pcieCap18 = c;
        // Set only after a good read. In the tolerated fault cases the record's own header stays
        // zero although the buffer is reported as filled, which lets a caller tell an address-only
        // answer.
        info.header.info = VT8_HEADER_FILLED_SINGLE;
        info.header.availableSizeInBytes = sizeof info;
    } else if (rc != VT8_STATUS_CTRL_NOT_RECOVERABLE && rc != VT8_STATUS_CTRL_RESET_IN_PROGRESS &&
               rc != VT8_STATUS_CTRL_FW_FAULT) {
        rsp.VTStatus = rc;
        rsp.dataBufStatus.numberOfElements = plcp->numDataBufElements;
        vt8SetBufResult(rsp, 0, 0, VT8_BUF_STATUS_PENDING);
        return rc;
    }
    // A short buffer receives a truncated record of at least 8 bytes. availableSizeInBytes still
    // gives the full size, so the caller can see how much it missed.
    uint32_t copy = b.length < sizeof info ? b.length : static_cast<uint32_t>(sizeof info);
    std::memcpy(vt8BufPtr(b), &info, copy);
    rsp.dataBufStatus.numberOfElements = plcp->numDataBufElements;
    vt8SetBufResult(rsp, 0, copy, VT8_BUF_STATUS_FILLED);
    for (uint32_t i = 1; i < plcp->numDataBufElements && i < VT8_MAX_DATA_BUFS; ++i) {
        rsp.dataBufStatus.dataBuffer[i].length = 0;
        rsp.dataBufStatus.dataBuffer[i].status = 0;
    }
    rsp.VTStatus = 0;
    return 0;
}
