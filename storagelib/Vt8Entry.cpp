// The library's single entry: validation of the command packet, the
// controller's command lock and the dispatch to the command handlers.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "storagelib/Vt8Internal.h"
#include "storagelib/Vt8Lib.h"

namespace {

// Takes a command packet through validation, locking and dispatch, and as a rule leaves the
// outcome in the packet's cmdRsp.VTStatus. ProcessLibCommand8 drives the path: initialization
// gate, buffer count limit, validateInput, controller state check, mutex, dispatch, then logging.
// validateInput turns buffer addresses relative to baseAddress into absolute ones before a handler
// sees them, and the tail of ProcessLibCommand8 turns them back after a success. dispatch joins
// cmdType and cmd through key into one switch value. The header checks and the packet allocator
// are helpers that this path does not call itself.
constexpr uint32_t key(uint8_t type, uint16_t cmd) { return (uint32_t(type) << 16) | cmd; }

// validateInput and ProcessLibCommand8 both ask this and must get the same answer: a command named
// here reaches its handler with no controller looked up, no buffer rebased and no mutex held.
bool skipsValidation(const LibCmdParam* plcp)
{
    return plcp->cmdType == VT8_CMD_TYPE_LIB ||
           (plcp->cmdType == VT8_CMD_TYPE_CTRL &&
            (plcp->cmd == VT8_GET_COMPONENT_INFO || plcp->cmd == VT8_READ_CI_DETAILS));
}

// On success *ctrl is the controller, or null for a command that skips validation. Buffer
// addresses are changed in place, so a packet must pass through here once per command; a second
// pass would add the base again.
uint32_t validateInput(LibCmdParam* plcp, VT8_CTRL_T** ctrl)
{
    *ctrl = nullptr;
    if (plcp->cmdType == VT8_CMD_TYPE_LIB)
        return 0;
    if (skipsValidation(plcp)) {
        vt8DebugLog(VT8_DBG_DETAIL, "%s: No Validation", __func__);
        return 0;
    }
    if (!isCtrlIdValid(plcp->ctrlId)) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Error: Invalid ctrlId 0x%x", __func__, plcp->ctrlId);
        return VT8_STATUS_INVALID_CTRL_ID;
    }
    getSystemCtrl(plcp->ctrlId, ctrl);
    // A valid id can still have no controller behind it, so the lookup result is tested too. Both
    // cases return the same status; the "1." in this log line tells them apart.
    if (*ctrl == nullptr) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Error: 1. Invalid ctrlId 0x%x", __func__, plcp->ctrlId);
        return VT8_STATUS_INVALID_CTRL_ID;
    }
    for (uint32_t i = 0; i < plcp->numDataBufElements; ++i) {
        VT8_DATA_BUF_T& b = plcp->databuf[i];
        if (plcp->baseAddress != 0) {
            // With baseAddress 0x10000, address 0x200 and length 0x40 become address 0x10200. An
            // entry of length 0 gets address 0 instead of the bare base, so later null tests still
            // see it as empty.
            b.u.address = b.length != 0 ? b.u.address + plcp->baseAddress : 0;
        } else if (b.u.address != 0 && b.length == 0) {
            // Without a base, an address with length 0 is refused, while a null address passes
            // whatever its length, so a handler can still meet a null buffer that claims a length.
            vt8DebugLog(VT8_DBG_ERROR, "%s: Error: Invalid input parameter 0x%x", __func__, plcp->ctrlId);
            return VT8_STATUS_INVALID_DATA_BUF;
        }
        vt8DebugLog(VT8_DBG_DETAIL, "%s: databuf[%u] address=0x%llx length=0x%x flags=0x%x", __func__, i,
                    static_cast<unsigned long long>(b.u.address), b.length, b.flags);
    }
    return 0;
}

// Buffers of security-key commands are never written to the log.
bool isSecretOpcode(uint32_t opcode)
{
    // The first test compares the upper 16 bits, so 0x01090000 to 0x0109FFFF all match; the second
    // is exact, so 0x020D0401 does not match.
    return (opcode & 0xFFFF0000u) == 0x01090000u || opcode == 0x020D0400u;
}

bool mayDumpBuffers(const LibCmdParam* plcp)
{
    // Other commands have no opcode to judge by, so the answer for them is yes. The opcode is read
    // through the buffer address, so this must run while the addresses are still absolute.
    if (plcp->cmdType != VT8_CMD_TYPE_MPI || plcp->cmd != VT8_DCMD_PASSTHRU || plcp->numDataBufElements == 0)
        return true;
    const VT8_DATA_BUF_T& b = plcp->databuf[0];
    // The length test ensures that the opcode field lies inside the buffer before it is read.
    if (vt8BufPtr(b) == nullptr || b.length < sizeof(VT8_DCMD_PASSTHRU_T))
        return true;
    uint32_t opcode;
    // Copying the bytes works for any alignment of the caller's buffer.
    std::memcpy(&opcode, vt8BufPtr(b) + offsetof(VT8_DCMD_PASSTHRU_T, opcode), sizeof opcode);
    return !isSecretOpcode(opcode);
}

uint32_t dispatch(LibCmdParam* plcp, bool* exitCalled)
{
    // Type 1 with command 0x10C gives 0x1010C. The command fills just the low 16 bits, so equal
    // command numbers of different types stay separate cases.
    switch (key(plcp->cmdType, plcp->cmd)) {
    case key(0, VT8_INIT_LIB): return initLib(plcp);
    case key(0, VT8_REGISTER_AEN): {
        uint32_t rc = registerAENs(plcp);
        // One code of registerAENs is translated into a library status; other results, 0 included,
        // pass through unchanged.
        return rc == 0xF000000F ? VT8_STATUS_AEN_REGISTRATION : rc;
    }
    case key(0, VT8_UNREGISTER_AEN): return unRegisterAENs(plcp);
    case key(0, VT8_GET_CTRL_LIST): return getCtrlList(plcp);
    case key(0, VT8_GET_LIB_PARAMETERS): return getLibParameters(plcp);
    case key(0, VT8_SET_LIB_PARAMETERS): return setLibParameters(plcp);
    case key(0, VT8_EXIT_LIB):
        // The flag set after this call makes ProcessLibCommand8 return at once, with no further
        // logging and with VTStatus left as the caller had it.
        exitLib();
        *exitCalled = true;
        return 0;
    case key(1, VT8_DOWNLOAD_CI): return downloadCI(plcp);
    case key(1, VT8_GET_TOPOLOGY_INFO): return getTopologyInfo(plcp);
    case key(1, VT8_GET_PCI_INFO): return getPCIInfo(plcp);
    case key(1, VT8_GET_OS_DEVICES_NAME): return getOsDevicesName(plcp);
    case key(1, VT8_GET_BOOT_DEVICE_INFO): return getBootDeviceInfo(plcp);
    case key(1, VT8_UPLOAD_CI): return uploadCI(plcp);
    case key(1, VT8_RESET_ADAPTER): return resetAdapter(plcp);
    case key(1, VT8_GET_COMPONENT_INFO): return getComponentInfo(plcp);
    case key(1, VT8_READ_CI_DETAILS): return readComponentImageDetails(plcp);
    case key(1, VT8_GET_IOC_CHANGE_COUNT): return getIOCChangeCount(plcp);
    case key(1, VT8_REFRESH_CTRL_CACHE): return refreshCtrlCache(plcp);
    case key(1, VT8_DIAG_BUFFER_REGISTER): return SendDiagBufferRegister(plcp);
    case key(1, VT8_DIAG_BUFFER_QUERY): return SendDiagBufferQuery(plcp);
    case key(1, VT8_DIAG_BUFFER_REFRESH): return SendDiagBufferRefresh(plcp);
    case key(1, VT8_DIAG_BUFFER_UPLOAD): return SendDiagBufferUpload(plcp);
    case key(1, VT8_DIAG_BUFFER_MANAGE): return SendDiagBufferManage(plcp);
    case key(2, VT8_SCSI_PASSTHRU): return sendSCSIPassthru(plcp);
    case key(2, VT8_SMP_PASSTHRU): return sendSMPPassthru(plcp);
    case key(2, VT8_DCMD_PASSTHRU): return sendDCMDPassthru(plcp);
    case key(2, VT8_NVME_PASSTHRU): return sendNVMEEncapPassthru(plcp);
    case key(2, VT8_CONFIG_PAGE_PASSTHRU): return mpiCofigPagePassthru(plcp);
    case key(2, VT8_MPI_MESSAGE_PASSTHRU): return mpiMessagePassthru(plcp);
    case key(3, VT8_PEL_GET_SEQUENCE_NUMBER): return pelGetSequenceNumber(plcp);
    case key(3, VT8_PEL_GET_COUNT): return pelGetCount(plcp);
    case key(3, VT8_PEL_GET_LOG): return pelGetLog(plcp);
    case key(3, VT8_PEL_GET_PRINT_STRINGS): return pelGetPrintStrings(plcp);
    case key(3, VT8_PEL_CLEAR): return pelClear(plcp);
    case key(3, VT8_PEL_ACKNOWLEDGE): return pelAcknowledge(plcp);
    default:
        // A type above VT8_CMD_TYPE_PEL is unknown as a whole; otherwise the type exists but has
        // no case for this command. The returned status is the same.
        if (plcp->cmdType > VT8_CMD_TYPE_PEL)
            vt8DebugLog(VT8_DBG_ERROR, "%s: Exit cmdType=0x%x, cmd=0x%x, retVal=0x%x", "ProcessLibCommand8",
                        plcp->cmdType, plcp->cmd, VT8_STATUS_INVALID_COMMAND);
        else
            vt8DebugLog(VT8_DBG_ERROR, "%s: Hit default case for plcp->cmdType=0x%x", "ProcessLibCommand8",
                        plcp->cmdType);
        return VT8_STATUS_INVALID_COMMAND;
    }
}

}  // namespace

uint32_t validateVT8APIHeaderInfo(const void* header)
{
    // Type and status share the first byte, so one byte is read and the header needs no alignment.
    // The type alone decides; the status is just logged.
    uint8_t info = *static_cast<const uint8_t*>(header);
    if (vt8HeaderType(info) != VT8_HEADER_TYPE_SINGLE) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Invalid type or status [type:status] [%d:%d]", __func__, vt8HeaderType(info),
                    vt8HeaderStatus(info));
        return VT8_STATUS_INVALID_PARAMETER;
    }
    return 0;
}

uint32_t readInputHeader(const VT8_DATA_BUF_T& buf, VT8_API_HEADER_SINGLE& h)
{
    // Copies no more than the buffer holds, so a short buffer fills just the front of h and is
    // refused next. The length is tested before the type, so the type check sees a complete
    // header.
    std::memcpy(&h, vt8BufPtr(buf), std::min<size_t>(sizeof h, buf.length));
    if (buf.length < sizeof h || validateVT8APIHeaderInfo(&h) != 0)
        return VT8_STATUS_INVALID_PARAMETER;
    // A well-formed header that offers no room gets its own status, so a caller can tell it from a
    // malformed one.
    if (h.availableSizeInBytes == 0)
        return VT8_STATUS_DATA_BUF_LENGTH;
    return 0;
}

// Counterpart of validateVT8APIHeaderInfo: a single header is refused here, an array header there.
uint32_t validateVT8ArrayHeaderInfo(const void* header)
{
    uint8_t info = *static_cast<const uint8_t*>(header);
    if (vt8HeaderType(info) != VT8_HEADER_TYPE_ARRAY) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Invalid type or status [type:status] [%d:%d]", __func__, vt8HeaderType(info),
                    vt8HeaderStatus(info));
        return VT8_STATUS_INVALID_PARAMETER;
    }
    return 0;
}

LibCmdParam* vt8AllocPacket(uint32_t numDataBufs)
{
    // A count of 0 still gets room for one buffer entry. The packet starts zeroed, and the result
    // is null when memory runs out. Release it with vt8FreePacket.
    return static_cast<LibCmdParam*>(std::calloc(1, vt8LibCmdParamSize(numDataBufs < 1 ? 1 : numDataBufs)));
}

void vt8FreePacket(LibCmdParam* plcp) { std::free(plcp); }

uint32_t ProcessLibCommand8(LibCmdParam* plcp)
{
    static const char* const me = "ProcessLibCommand8";
    if (plcp == nullptr)
        return VT8_STATUS_NULL_PACKET;
    vt8BeginLibraryCommand();

    if (!isLibInitialized()) {
        // The mask has a bit for each library command allowed before initialization: 0, 4, 5 and 7
        // to 10. For command 4, 0x7B1 >> 4 is 0x7B, whose low bit is 1; for command 6 it is 0x1E,
        // so that one is refused. The limit of 10 also keeps the shift within the 32 bits.
        bool allowed = plcp->cmdType == VT8_CMD_TYPE_LIB && plcp->cmd <= 10 && ((0x7B1u >> plcp->cmd) & 1u);
        if (!allowed) {
            plcp->cmdRsp.VTStatus = VT8_STATUS_LIB_NOT_INITIALIZED;
            return VT8_STATUS_LIB_NOT_INITIALIZED;
        }
    } else {
        vt8DebugLog(VT8_DBG_DETAIL, "%s: Entry cmdType=0x%x, cmd=0x%x", me, plcp->cmdType, plcp->cmd);
    }

    // The response area reports on at most 35 buffers.
    if (plcp->numDataBufElements > VT8_MAX_DATA_BUFS) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: numDataBufElements %u above %u", me, plcp->numDataBufElements,
                    VT8_MAX_DATA_BUFS);
        // Refused before validateInput, whose loop indexes databuf with this count.
        plcp->cmdRsp.VTStatus = VT8_STATUS_DATA_BUF_COUNT_INVALID;
        return VT8_STATUS_DATA_BUF_COUNT_INVALID;
    }

    // 1/0x10C is refused before any validation.
    if (plcp->cmdType == VT8_CMD_TYPE_CTRL && plcp->cmd == VT8_RESERVED_10C) {
        plcp->cmdRsp.VTStatus = VT8_STATUS_INVALID_CTRL_ID;
        return VT8_STATUS_INVALID_CTRL_ID;
    }

    VT8_CTRL_T* ctrl = nullptr;
    // Must come before the lock, since it finds the controller that owns the mutex.
    uint32_t rc = validateInput(plcp, &ctrl);
    if (rc != 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Input validation failed, retVal=0x%x", me, rc);
        plcp->cmdRsp.VTStatus = rc;
        return rc;
    }

    bool unlocked = skipsValidation(plcp);
    bool locked = false;
    if (!unlocked) {
        if (ctrl == nullptr) {
            plcp->cmdRsp.VTStatus = VT8_STATUS_INVALID_CTRL_ID;
            return VT8_STATUS_INVALID_CTRL_ID;
        }
        bool exempt = plcp->cmdType == VT8_CMD_TYPE_CTRL &&
                      (plcp->cmd == VT8_GET_PCI_INFO || plcp->cmd == VT8_TRACE_DUMP);
        // State and condition must both match: a failed controller with another condition still
        // gets its commands, and an exempt command goes through in either case.
        if (!exempt && ctrl->adapterStat.state == VT8_ADAPTER_STATE_FAILED &&
            ctrl->adapterStat.condition == VT8_CONDITION_NOT_RECOVERABLE) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: Ctrl not opreational, retVal=0x%x", me, VT8_STATUS_CTRL_NOT_RECOVERABLE);
            plcp->cmdRsp.VTStatus = VT8_STATUS_CTRL_NOT_RECOVERABLE;
            return VT8_STATUS_CTRL_NOT_RECOVERABLE;
        }
        uint32_t m = acquireMutex(&ctrl->m_mutex);
        if (m != 0)
            vt8DebugLog(VT8_DBG_WARN, "%s: [pCtrl->m_mutex] Failed to acquire mutex, mutexRetVal=0x%x", me, m);
        else
            vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: pCtrl mutex acquired", me);
        // Records whether this call really holds the mutex, so that the code after dispatch does
        // not release one it never took.
        locked = m == 0;
    }

    bool exitCalled = false;
    rc = dispatch(plcp, &exitCalled);

    if (locked) {
        uint32_t m = releaseMutex(&ctrl->m_mutex);
        if (m != 0)
            vt8DebugLog(VT8_DBG_WARN, "%s: [pCtrl->m_mutex] Failed to release mutex mutexRetVal=0x%x", me, m);
        else
            vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: pCtrl mutex released", me);
    }
    if (exitCalled)
        return 0;

    if (rc == 0 && plcp->numDataBufElements > 0) {
        // Decided once for the packet: a secret opcode in databuf[0] keeps the contents of all its
        // buffers out of the log, though their addresses are still logged. The dump reads through
        // the addresses, so it must precede the loop that makes them relative.
        bool dump = mayDumpBuffers(plcp);
        for (uint32_t i = 0; i < plcp->numDataBufElements; ++i) {
            VT8_DATA_BUF_T& b = plcp->databuf[i];
            vt8DebugLog(VT8_DBG_DETAIL, "%s: plcp->databuf[%u].u.address=0x%llx", me, i,
                        static_cast<unsigned long long>(b.u.address));
            if (dump && b.u.address != 0)
                vt8DebugHexDump(VT8_DBG_DUMP, "plcp->databuf[i].u.address", vt8BufPtr(b), b.length);
        }
        if (plcp->baseAddress != 0 && !skipsValidation(plcp)) {
            for (uint32_t i = 0; i < plcp->numDataBufElements; ++i) {
                VT8_DATA_BUF_T& b = plcp->databuf[i];
                // Reverses validateInput: 0x10200 minus 0x10000 gives the caller's 0x200 back.
                // Commands that skipped validation never had the base added, hence the test around
                // this loop.
                b.u.address = b.length != 0 ? b.u.address - plcp->baseAddress : 0;
            }
        }
    }
    vt8DebugLog(VT8_DBG_DETAIL, "%s: Exit cmdType=0x%x, cmd=0x%x, retVal=0x%x", me, plcp->cmdType, plcp->cmd, rc);
    // Written last, so it replaces a VTStatus that the handler may have left.
    plcp->cmdRsp.VTStatus = rc;
    return rc;
}
