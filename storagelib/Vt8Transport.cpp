// The library's road to the kernel: driver commands and MPI 3 requests over
// the bsg control nodes (SG_IO), the legacy control node, or an NVMe node
// through the vendor tunnel; EAGAIN / EFAULT answers are judged by the
// adapter state.
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "storagelib/Vt8Internal.h"
#include "storagelib/abi/Mpi3Internal.h"
#include "storagelib/platform/Vt8Platform.h"

// Every node closed. Worked out by the compiler: the table is in the
// program's data, not filled before main by every run (most of which never
// look at it).
constexpr Vt8DriverNodes noDriverNodes()
{
    // An aggregate that starts zeroed needs a pass over the four descriptor and node arrays,
    // because 0 is a valid file descriptor and a valid node number. The counts and open flags stay
    // at the zero that the braces give them.
    Vt8DriverNodes n{};
    for (unsigned i = 0; i < VT8_MAX_DRIVER_NODES; ++i) {
        n.ghBsgKelvDev[i] = -1;
        n.ghBsgDeviceNode[i] = -1;
        n.ghNVMeDev[i] = -1;
        n.ghNVMeDeviceNode[i] = -1;
    }
    n.ghKelvDev = -1;
    return n;
}

// Shared by the transport functions here: the bsg functions map a controller id through it, the
// legacy path reads ghKelvDev, and the NVMe path reads ghNVMeDev. When bsgOpen is set, the bsg
// route is taken even if legacyOpen is set too.
Vt8DriverNodes gVT8Nodes = noDriverNodes();

namespace {

// 200 seconds for the SG_IO call itself. The timeout that issueMpiCallToDriver puts into its
// packet is a separate value, meant for the driver.
constexpr uint32_t kSgIoTimeoutMs = 200000;
// A SCSI read that returned less data than asked for. answerSucceeded accepts it as a complete
// answer when the SCSI status is GOOD.
constexpr uint16_t kIocDataUnderrun = 0x45;

// What an EAGAIN / EFAULT answer means once the adapter state is known.
enum class Verdict { Retry, Fail, Status };

// The meaning of status depends on the verdict. With Status it is the code to return to the
// caller; with Retry it says how to wait, 0 for a one second pause and 1 for none; with Fail both
// callers return VT8_STATUS_IOCTL_FAILED themselves.
struct StateVerdict {
    Verdict verdict;
    uint32_t status;
};

// Turns the state into the retry loops' next step. For reset, fault and not-recoverable it also
// records the finding in the controller record, so the state outlives the failed call. The
// operational and unknown states leave that record untouched.
StateVerdict judgeAdapterState(VT8_CTRL_T* ctrl, uint8_t state, int err)
{
    switch (state) {
    case VT8_DRV_ADP_RESET:
        ctrl->stateStatus = VT8_STATUS_CTRL_RESET_IN_PROGRESS;
        return {Verdict::Status, VT8_STATUS_CTRL_RESET_IN_PROGRESS};
    case VT8_DRV_ADP_FAULT:
        ctrl->stateStatus = VT8_STATUS_CTRL_FW_FAULT;
        return {Verdict::Status, VT8_STATUS_CTRL_FW_FAULT};
    case VT8_DRV_ADP_NOT_RECOVERABLE:
        ctrl->adapterStat.state = VT8_ADAPTER_STATE_FAILED;
        ctrl->adapterStat.condition = VT8_CONDITION_NOT_RECOVERABLE;
        ctrl->stateStatus = VT8_STATUS_CTRL_NOT_RECOVERABLE;
        return {Verdict::Status, VT8_STATUS_CTRL_NOT_RECOVERABLE};
    case VT8_DRV_ADP_OPERATIONAL0:
    case VT8_DRV_ADP_OPERATIONAL:
        // On a working controller EFAULT will not go away by repeating the same buffers, so it
        // ends the call, while EAGAIN means busy and is worth another attempt after a pause.
        return err == EFAULT ? StateVerdict{Verdict::Fail, VT8_STATUS_IOCTL_FAILED}
                             : StateVerdict{Verdict::Retry, 0};
    default:
        // Unknown states are retried at once, counted with the same limit.
        return {Verdict::Retry, 1};
    }
}

// Two lookups: controller id to bsg node number, then node number to descriptor. If controller 0
// sits on node 3, the result is ghBsgKelvDev[3], not ghBsgKelvDev[0]. Both indexes are range
// checked, and an id or node that is out of range or unset gives -1.
int bsgFdFor(uint32_t id)
{
    if (id >= VT8_MAX_DRIVER_NODES)
        return -1;
    int node = gVT8Nodes.ghBsgDeviceNode[id];
    if (node < 0 || node >= static_cast<int>(VT8_MAX_DRIVER_NODES))
        return -1;
    return gVT8Nodes.ghBsgKelvDev[node];
}

// The number written into request packets, as opposed to the descriptor from bsgFdFor. It is -1
// for an unknown id, which becomes 255 in the packet's byte; such a packet is not sent, since
// bsgSgIo finds no descriptor for the same id.
int bsgNodeNumber(uint32_t id)
{
    return id < VT8_MAX_DRIVER_NODES ? gVT8Nodes.ghBsgDeviceNode[id] : -1;
}

// Builds the header for one SG_IO call. It stores addresses and copies nothing, so the request,
// response and both data buffers must stay in place until the ioctl returns. An absent direction
// is passed as a null pointer with length 0.
void fillSgIo(Vt8SgIoV4& h, const void* request, uint32_t requestLen, void* response, const void* dout,
              uint32_t doutLen, void* din, uint32_t dinLen)
{
    std::memset(&h, 0, sizeof h);
    // The version 4 SG_IO header is recognised by 'Q'. Protocol 0 with subprotocol 2 selects the
    // SCSI transport class, so the request reaches the driver's own bsg handler and is not treated
    // as a SCSI command block.
    h.guard = 'Q';
    h.protocol = 0;
    h.subprotocol = 2;
    h.request_len = requestLen;
    h.request = vt8BufAddr(request);
    // Must match the 32-byte response arrays that both callers keep on their stack; a larger value
    // would let the kernel write past them.
    h.max_response_len = 32;
    h.response = vt8BufAddr(response);
    h.dout_xfer_len = doutLen;
    h.dout_xferp = vt8BufAddr(dout);
    h.din_xfer_len = dinLen;
    h.din_xferp = vt8BufAddr(din);
    h.timeout = kSgIoTimeoutMs;
}

// Together with isDataIn this decides which stream an entry belongs to. An entry of a type in
// neither set is still described in the packet but adds no bytes to either stream.
bool isDataOut(uint8_t type) { return type == VT8_BUF_TYPE_RAID_MGMT_CMD || type == VT8_BUF_TYPE_DATA_OUT; }

bool isDataIn(uint8_t type)
{
    return type == VT8_BUF_TYPE_RAID_MGMT_RESPONSE || type == VT8_BUF_TYPE_DATA_IN ||
           type == VT8_BUF_TYPE_MPI_REPLY_OR_STATUS || type == VT8_BUF_TYPE_ERROR_RESPONSE;
}

// Copies what the driver answered (the in-buffers, in entry order) to the
// request's buffers.
void deliverDataIn(Vt8BufEntryList* list, const std::vector<uint8_t>& din)
{
    // The offset advances by the same lengths, in the same order, that issueMpiCallToDriver used
    // to size din, so the entry lengths must not change in between. In-buffers of 64 and 512 bytes
    // sit at offsets 0 and 64.
    size_t off = 0;
    for (size_t i = 0; list != nullptr && i < list->numOfEntries; ++i) {
        Vt8BufEntry& e = list->bufEntry[i];
        if (!isDataIn(e.bufType))
            continue;
        uint8_t* dst = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(e.buffer));
        // A null destination drops that entry's bytes, but the offset still moves past them so
        // that later entries stay aligned.
        if (dst != nullptr && off + e.bufLength <= din.size())
            std::memcpy(dst, din.data() + off, e.bufLength);
        off += e.bufLength;
    }
}

// A request as the driver gets it: the kind and length of every buffer, then
// what goes out (the out-buffers and the message, its last msgBytes). A
// whole-buffer page read leaves out its page buffer's length and PageLength,
// so that reads of one page with different lengths meet under one request.
std::string mpiRequestBytes(const Vt8BufEntryList* list, const std::vector<uint8_t>& dout, uint32_t msgBytes,
                            bool wholePageRead)
{
    // The leading 'M' keeps these keys apart from the 'D' keys of driverRequestBytes, as both
    // kinds are handed to the same store of kept answers.
    std::string bytes(1, 'M');
    const size_t n = list != nullptr ? list->numOfEntries : 0;
    for (size_t i = 0; i < n; ++i) {
        bytes += static_cast<char>(list->bufEntry[i].bufType);
        // For a whole-page read the last entry is taken to be the page buffer. Its type stays in
        // the key and its length does not.
        if (!(wholePageRead && i + 1 == n))
            bytes.append(reinterpret_cast<const char*>(&list->bufEntry[i].bufLength), sizeof(uint32_t));
    }
    const size_t start = bytes.size();
    bytes.append(reinterpret_cast<const char*>(dout.data()), dout.size());
    // The message ends the key, so it begins msgBytes before the end. With 40 bytes in dout and a
    // 32-byte message it starts at start + 8, and PageLength is cleared relative to that point.
    // Only the key is altered; the request in dout keeps its real length.
    if (wholePageRead)
        std::memset(&bytes[start + dout.size() - msgBytes + offsetof(Mpi3ConfigRequest, PageLength)], 0,
                    sizeof(uint16_t));
    return bytes;
}

std::string driverRequestBytes(uint8_t opcode, uint8_t direction, uint32_t inLength, const void* out,
                               uint32_t outLength)
{
    // The key holds all that shapes the answer: opcode, direction, expected length and outgoing
    // bytes. callDriverforTargetDeviceInfo builds the same key to find a list that driverPassThru
    // kept, so the two must go on passing equal arguments.
    std::string bytes(1, 'D');
    bytes += static_cast<char>(opcode);
    bytes += static_cast<char>(direction);
    bytes.append(reinterpret_cast<const char*>(&inLength), sizeof inLength);
    if (out != nullptr)
        bytes.append(static_cast<const char*>(out), outLength);
    return bytes;
}

// Whether the driver's answer reports success, so that it may be kept: a
// status descriptor without an IOC status, or a frame whose IOC status is
// success (for a SCSI command: GOOD status, with its data complete or
// short); a firmware command's own status must be success too.
bool answerSucceeded(const Vt8MpiCommand& cmd, const std::vector<uint8_t>& din)
{
    constexpr uint16_t kIocConfigInvalidPage = 0x22;
    // The function code comes from the request, because the same IOC status can be acceptable for
    // one function and a failure for another.
    const uint8_t function = static_cast<const uint8_t*>(cmd.mpiMsg)[offsetof(Mpi3RequestHeader, function)];
    const Vt8BufEntryList* list = cmd.bufEntryList;
    bool replied = false;
    size_t off = 0;
    for (size_t i = 0; list != nullptr && i < list->numOfEntries; ++i) {
        const Vt8BufEntry& e = list->bufEntry[i];
        if (!isDataIn(e.bufType))
            continue;
        const uint8_t* at = din.data() + off;
        off += e.bufLength;
        // An entry reaching beyond the received bytes cannot be judged, so the answer is not kept.
        // The check comes before any read through at.
        if (off > din.size())
            return false;
        if (e.bufType == VT8_BUF_TYPE_RAID_MGMT_RESPONSE) {
            uint16_t fwStatus;
            // A response buffer too short to hold the firmware status counts as a failure, since
            // success could not be confirmed.
            if (e.bufLength < offsetof(Mpi3RaidMgmtResponse, fwStatus) + sizeof fwStatus)
                return false;
            std::memcpy(&fwStatus, at + offsetof(Mpi3RaidMgmtResponse, fwStatus), sizeof fwStatus);
            if (fwStatus != 0)
                return false;
        } else if (e.bufType == VT8_BUF_TYPE_MPI_REPLY_OR_STATUS) {
            // The first byte of this buffer tells the kind of reply, and the reply itself starts
            // at offset 4. The length check covers the smallest form read below.
            if (e.bufLength < 4 + sizeof(Mpi3StatusReplyDescriptor))
                return false;
            uint16_t ioc;
            if (at[0] == MPI3_REPLY_KIND_STATUS) {
                std::memcpy(&ioc, at + 4 + offsetof(Mpi3StatusReplyDescriptor, IOCStatus), sizeof ioc);
                // The mask leaves the status code alone and drops the other bits of the field,
                // which would otherwise make a success look non-zero.
                ioc &= MPI3_IOCSTATUS_STATUS_MASK;
                // "No such page" ends every walk of pages by handle: a
                // second walk in the same command line takes it as well.
                if (ioc != 0 && !(function == MPI3_FUNCTION_CONFIG && ioc == kIocConfigInvalidPage))
                    return false;
            } else if (at[0] == MPI3_REPLY_KIND_FRAME) {
                std::memcpy(&ioc, at + 4 + offsetof(Mpi3DefaultReply, IOCStatus), sizeof ioc);
                ioc &= MPI3_IOCSTATUS_STATUS_MASK;
                if (function == MPI3_FUNCTION_SCSI_IO) {
                    // The SCSI reply is longer than the descriptor checked above, so its length is
                    // tested before SCSIStatus is read. IOC status 0x45 with GOOD status passes;
                    // 0x45 with any other SCSI status does not.
                    if (e.bufLength < 4 + sizeof(Mpi3SCSIIOReply) ||
                        at[4 + offsetof(Mpi3SCSIIOReply, SCSIStatus)] != 0 || (ioc != 0 && ioc != kIocDataUnderrun))
                        return false;
                } else if (ioc != 0) {
                    return false;
                }
            } else {
                return false;
            }
            replied = true;
        }
    }
    // Without a reply entry there is no evidence of success, so the answer is not kept even if a
    // firmware response in it reported status 0.
    return replied;
}

}  // namespace

void resetDriverNodes()
{
    // Forgets the descriptors without closing them. Any that are still open must be closed
    // beforehand, since their numbers are lost here.
    for (unsigned i = 0; i < VT8_MAX_DRIVER_NODES; ++i) {
        gVT8Nodes.ghBsgKelvDev[i] = -1;
        gVT8Nodes.ghBsgDeviceNode[i] = -1;
        gVT8Nodes.ghNVMeDev[i] = -1;
        gVT8Nodes.ghNVMeDeviceNode[i] = -1;
    }
    gVT8Nodes.ghKelvDev = -1;
    gVT8Nodes.gTotalCtrlCount = 0;
    gVT8Nodes.bsgCount = 0;
    gVT8Nodes.nvmeCount = 0;
    gVT8Nodes.bsgOpen = 0;
    gVT8Nodes.legacyOpen = 0;
    gVT8Nodes.nvmeOpen = 0;
}

uint32_t sysfs_getAdapterState(uint32_t ctrlId, uint8_t* state)
{
    // The state file is named by SCSI host number, not by controller id, so the id is translated
    // first. Each failure returns 1 and leaves *state as the caller set it.
    uint32_t host = 0;
    if (vt_sysfs_get_host_no(ctrlId, &host) != 0)
        return 1;
    char path[128];
    char mapped[512];
    std::snprintf(path, sizeof path, VT8_ADP_STATE_FORMAT, host);
    const Vt8Platform& os = vt8Platform();
    const char* where = os.fixedPath(path, mapped, sizeof mapped);
    int fd = where ? os.open(where, O_RDONLY) : -1;
    if (fd < 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s:opening file failed", __func__);
        return 1;
    }
    char c = 0;
    // One character is enough: the state is taken from the first digit, so a file beginning with
    // '3' gives state 3.
    ssize_t n = os.read(fd, &c, 1);
    os.close(fd);
    // An empty file, or one that does not begin with the state's digit, was
    // not read: it is no operational controller (state 0).
    if (n != 1 || c < '0' || c > '9') {
        vt8DebugLog(VT8_DBG_ERROR, "%s:reading the state failed", __func__);
        return 1;
    }
    *state = static_cast<uint8_t>(c - '0');
    return 0;
}

// SG_IO on the controller's bsg node; -1 with errno ENODEV when the node is
// not open.
static int bsgSgIo(uint32_t ctrlId, Vt8SgIoV4* request)
{
    int fd = bsgFdFor(ctrlId);
    if (fd < 0) {
        // ENODEV is neither EAGAIN nor EFAULT, so the callers' loops stop at once instead of
        // asking for the adapter state and retrying.
        errno = ENODEV;
        return -1;
    }
    return vt8Platform().ioctl(fd, VT8_IOCTL_SG_IO, request);
}

// The driver's adapter state of a controller whose request was refused with
// EAGAIN or EFAULT: from sysfs when the bsg nodes are in use, else from the
// legacy node's adapter information. 0 on success.
static uint32_t readAdapterState(VT8_CTRL_T* ctrl, uint32_t ctrlId, uint8_t* state)
{
    // The legacy branch issues its own ioctl instead of calling getAdapterInfo. That would go
    // through driverPassThru, whose retry loop calls this function, and a busy driver could then
    // nest the loops.
    if (gVT8Nodes.bsgOpen)
        return sysfs_getAdapterState(ctrlId, state);
    Vt8AdapterInfo info;
    std::memset(&info, 0, sizeof info);
    Vt8LegacyDrvCmd packet;
    std::memset(&packet, 0, sizeof packet);
    packet.ctrlIndex = static_cast<uint8_t>(ctrl->osCtrlIndex & 0xFF);
    packet.opcode = VT8_DRV_CMD_ADAPTER_INFO;
    packet.dataInAddr = vt8BufAddr(&info);
    packet.dataInLength = sizeof info;
    if (vt8Platform().ioctl(gVT8Nodes.ghKelvDev, VT8_IOCTL_LEGACY_DRV_CMD, &packet) != 0)
        return 1;
    *state = info.adp_state;
    return 0;
}

uint32_t getAdapterInfo(uint32_t ctrlId, void* buffer168, uint32_t* errnoOut)
{
    // The buffer must hold a whole Vt8AdapterInfo, as that size is passed on whatever the caller
    // has. The command status is dropped; the return value and errnoOut carry the outcome.
    uint32_t status = 0;
    return driverPassThru(ctrlId, VT8_DRV_CMD_ADAPTER_INFO, buffer168, sizeof(Vt8AdapterInfo), nullptr, 0, &status,
                          errnoOut, VT8_DRV_DIR_IN);
}

uint32_t driverPassThru(uint32_t ctrlId, uint8_t opcode, void* dataIn, uint32_t dataInLength, void* dataOut,
                        uint32_t dataOutLength, uint32_t* status, uint32_t* errnoOut, uint8_t direction)
{
    if (status)
        *status = 0;
    VT8_CTRL_T* ctrl = nullptr;
    getSystemCtrlWithoutMutex(ctrlId, &ctrl);
    if (ctrl == nullptr)
        return VT8_STATUS_INVALID_CTRL_ID;
    // Checked once before the loop, which then takes the legacy node whenever bsgOpen is clear.
    if (!gVT8Nodes.bsgOpen && !gVT8Nodes.legacyOpen)
        return VT8_STATUS_NO_DRIVER_NODE;

    const Vt8Platform& os = vt8Platform();
    // The direction decides which buffers count. A buffer passed for a direction not asked for is
    // left out of the packet and of the key.
    bool wantIn = direction == VT8_DRV_DIR_IN || direction == VT8_DRV_DIR_BOTH;
    bool wantOut = direction == VT8_DRV_DIR_OUT || direction == VT8_DRV_DIR_BOTH;
    uint32_t result = VT8_STATUS_IOCTL_FAILED;
    int lastErr = 0;

    // A read of the command line's kept answers is answered from them.
    const Vt8RequestEffect effect = vt8DriverRequestEffect(opcode);
    std::string request;
    if (effect == Vt8RequestEffect::Change) {
        // Done before the command is sent, so that answers read earlier are gone whether the
        // change succeeds or fails part way.
        vt8ForgetAnswers(ctrlId);
    } else if (effect == Vt8RequestEffect::Keep && gVT8Nodes.bsgOpen) {
        // A non-empty request marks this call as one whose answer may be kept. It is filled for
        // the bsg route alone, so answers from the legacy node are not stored.
        request = driverRequestBytes(opcode, direction, wantIn ? dataInLength : 0, wantOut ? dataOut : nullptr,
                                     wantOut ? dataOutLength : 0);
        // On a hit the data is already in dataIn and no ioctl is made. errnoOut is set to 0 so
        // that the caller sees the same result as after a successful call.
        if (vt8RecallAnswer(ctrlId, request, wantIn ? static_cast<uint8_t*>(dataIn) : nullptr,
                            wantIn && dataIn != nullptr ? dataInLength : 0)) {
            if (errnoOut)
                *errnoOut = 0;
            return 0;
        }
    }

    for (unsigned attempt = 1;; ++attempt) {
        int rc;
        // A successful call does not reset errno, so an old value would otherwise be reported
        // through errnoOut.
        errno = 0;
        if (gVT8Nodes.bsgOpen) {
            Vt8BsgDrvCmd packet;
            std::memset(&packet, 0, sizeof packet);
            packet.kind = VT8_BSG_DRV_CMD;
            packet.nodeNumber = static_cast<uint8_t>(bsgNodeNumber(ctrlId));
            packet.opcode = opcode;
            uint8_t response[32] = {0};
            Vt8SgIoV4 h;
            // The data buffers are the caller's own, with no copy in between. A retry therefore
            // sends dataOut as it stands and writes over dataIn again.
            fillSgIo(h, &packet, sizeof packet, response, wantOut ? dataOut : nullptr, wantOut ? dataOutLength : 0,
                     wantIn ? dataIn : nullptr, wantIn ? dataInLength : 0);
            rc = bsgSgIo(ctrlId, &h);
        } else {
            Vt8LegacyDrvCmd packet;
            std::memset(&packet, 0, sizeof packet);
            packet.ctrlIndex = static_cast<uint8_t>(ctrl->osCtrlIndex & 0xFF);
            packet.opcode = opcode;
            if (wantIn) {
                packet.dataInAddr = vt8BufAddr(dataIn);
                packet.dataInLength = dataInLength;
            }
            if (wantOut) {
                packet.dataOutAddr = vt8BufAddr(dataOut);
                packet.dataOutLength = dataOutLength;
            }
            rc = os.ioctl(gVT8Nodes.ghKelvDev, VT8_IOCTL_LEGACY_DRV_CMD, &packet);
        }
        // Saved right after the ioctl, because the logging and the state query below make calls
        // that can change errno.
        int err = errno;
        lastErr = err;
        if (rc == 0) {
            result = 0;
            break;
        }
        if (err != EAGAIN && err != EFAULT) {
            vt8DebugLog(VT8_DBG_ERROR,
                        gVT8Nodes.bsgOpen ? "%s: Linux BSG IOCTL Failed, rval = %d, errno = %d"
                                          : "%s: Linux IOCTL Failed, rval = %d, errno = %d",
                        __func__, rc, err);
            result = VT8_STATUS_IOCTL_FAILED;
            break;
        }
        uint8_t state = 0;
        uint32_t stateRc = readAdapterState(ctrl, ctrlId, &state);
        if (stateRc != 0) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: getAdapterInfo Failed, intRetVal=0x%x", __func__, stateRc);
            result = VT8_STATUS_IOCTL_FAILED;
            break;
        }
        StateVerdict v = judgeAdapterState(ctrl, state, err);
        if (v.verdict == Verdict::Status) {
            result = v.status;
            break;
        }
        // The limit counts calls made, the first included, so the last refused attempt ends here
        // without another pause.
        if (v.verdict == Verdict::Fail || attempt >= VT8_DRV_EAGAIN_ATTEMPTS) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: Linux BSG IOCTL Failed, retry count=%u", __func__, attempt);
            result = VT8_STATUS_IOCTL_FAILED;
            break;
        }
        if (v.status == 0)
            vt8SleepMs(1000);
    }
    if (errnoOut)
        *errnoOut = static_cast<uint32_t>(lastErr);
    // After a failure the controller may have changed in ways the kept answers do not show, so
    // they are dropped, for a failed read as well.
    if (result != 0)
        vt8ForgetAnswers(ctrlId);
    else if (!request.empty())
        vt8KeepAnswer(ctrlId, std::move(request), wantIn ? static_cast<const uint8_t*>(dataIn) : nullptr,
                      wantIn && dataIn != nullptr ? dataInLength : 0,
                      opcode == VT8_DRV_CMD_TARGET_LIST ? Vt8KeptAs::TargetList : Vt8KeptAs::Exact);
    return result;
}

// Lays out the fixed header, one descriptor per caller buffer and a last one for the MPI message.
// Only types and lengths go in; the bytes travel in the separate data streams. Returns the size
// used, or 0 with the packet untouched when packetSize is too small.
size_t vt8BuildBsgMpiPacket(uint8_t* packet, size_t packetSize, uint8_t nodeNumber, uint16_t timeout,
                            const Vt8BufEntryList* list, uint32_t msgBytes)
{
    size_t n = list->numOfEntries;
    size_t size = vt8BsgMpiCmdSize(n);
    if (packetSize < size)
        return 0;
    std::memset(packet, 0, size);
    auto* p = reinterpret_cast<Vt8BsgMpiCmd*>(packet);
    p->kind = VT8_BSG_MPI_CMD;
    p->nodeNumber = nodeNumber;
    p->timeout = timeout;
    // One more than the caller's entries, for the message. Two buffers give numEntries 3, with the
    // message described by entries[2].
    p->numEntries = static_cast<uint8_t>(n + 1);
    auto* entries = reinterpret_cast<Vt8BsgBufEntry*>(packet + offsetof(Vt8BsgMpiCmd, entries));
    for (size_t i = 0; i < n; ++i) {
        entries[i].bufType = list->bufEntry[i].bufType;
        entries[i].bufLength = list->bufEntry[i].bufLength;
    }
    entries[n].bufType = VT8_BUF_TYPE_MPI_REQUEST;
    entries[n].bufLength = msgBytes;
    return size;
}

// Sends one MPI request and waits for its answer. NVMe controllers branch off to the tunnel; the
// others use bsg, with all buffers gathered into one outgoing and one incoming stream, or the
// legacy node, which is given the caller's buffer addresses. Both share one retry loop. A result
// of 0 means the driver took the request; the reply in the caller's buffers tells how the firmware
// judged it.
uint32_t issueMpiCallToDriver(Vt8MpiCommand* cmd)
{
    if (cmd == nullptr)
        return VT8_STATUS_NULL_POINTER;
    // Cleared first, so the early returns, the tunnel and an answer taken from the store all leave
    // it at 0.
    cmd->dinResidual = 0;
    VT8_CTRL_T* ctrl = nullptr;
    getSystemCtrlWithoutMutex(cmd->ctrlId, &ctrl);
    if (ctrl == nullptr) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Why? ctrlId=0x%x", __func__, cmd->ctrlId);
        return VT8_STATUS_INVALID_CTRL_ID;
    }
    // Comes before the node check because the tunnel needs neither the bsg nor the legacy node.
    // Requests sent this way also bypass the kept answers.
    if (ctrl->driverType == VT8_DRIVER_TYPE_NVME)
        return issueMpiCallToNVMeDriver(cmd);
    if (!gVT8Nodes.bsgOpen && !gVT8Nodes.legacyOpen) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: No Pelmont driver loaded", __func__);
        return VT8_STATUS_NO_DRIVER_NODE;
    }

    const Vt8Platform& os = vt8Platform();
    Vt8BufEntryList* list = cmd->bufEntryList;
    size_t n = list ? list->numOfEntries : 0;
    // A timeout of 0 in the command selects the controller's default.
    uint16_t timeout = cmd->timeout ? cmd->timeout : ctrl->cmdTimeout.mpi3FUNCTimeout;
    // The message length is given in 32-bit words, so 8 words are 32 bytes.
    uint32_t msgBytes = static_cast<uint32_t>(cmd->msgWords) * 4;

    std::vector<uint8_t> legacyList;
    std::vector<uint8_t> packet;
    std::vector<uint8_t> dout;
    std::vector<uint8_t> din;
    // A read of the command line's kept answers is answered from them; a
    // request that may change anything ends the controller's answers.
    const Vt8RequestEffect effect = vt8MpiRequestEffect(*cmd);
    if (effect == Vt8RequestEffect::Change)
        vt8ForgetAnswers(cmd->ctrlId);
    else if (effect == Vt8RequestEffect::ChangeDevice)
        vt8ForgetDeviceAnswers(cmd->ctrlId);
    std::string request;
    bool wholePageRead = false;
    if (gVT8Nodes.bsgOpen) {
        Vt8BufEntryList empty;
        std::memset(&empty, 0, sizeof empty);
        packet.resize(vt8BsgMpiCmdSize(n));
        vt8BuildBsgMpiPacket(packet.data(), packet.size(), static_cast<uint8_t>(bsgNodeNumber(cmd->ctrlId)),
                             timeout, list ? list : &empty, msgBytes);
        for (size_t i = 0; i < n; ++i) {
            const Vt8BufEntry& e = list->bufEntry[i];
            if (isDataOut(e.bufType)) {
                const uint8_t* src = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(e.buffer));
                // A missing out-buffer is sent as zeros of its full length. Leaving it out would
                // shift all that follows away from the lengths listed in the packet.
                if (src != nullptr)
                    dout.insert(dout.end(), src, src + e.bufLength);
                else
                    dout.insert(dout.end(), e.bufLength, 0);
            } else if (isDataIn(e.bufType)) {
                din.insert(din.end(), e.bufLength, 0xFF);
            }
        }
        const uint8_t* msg = static_cast<const uint8_t*>(cmd->mpiMsg);
        // The message goes last, matching its place as the last packet entry. mpiRequestBytes
        // relies on this when it counts back from the end.
        dout.insert(dout.end(), msg, msg + msgBytes);
        if (effect == Vt8RequestEffect::Keep) {
            wholePageRead = vt8ReadsWholePageBuffer(*cmd);
            request = mpiRequestBytes(list, dout, msgBytes, wholePageRead);
            // The stored bytes have the layout of a fresh answer, so they are handed out by the
            // same deliverDataIn.
            if (vt8RecallAnswer(cmd->ctrlId, request, din.data(), din.size())) {
                deliverDataIn(list, din);
                return 0;
            }
        }
    } else {
        legacyList.resize(vt8BufEntryListSize(n));
        // The legacy list starts with the entry count in an 8-byte header, followed by the 16-byte
        // entries. Three entries put 48 bytes at offset 8. The driver works on this copy, not on
        // the caller's list.
        legacyList[0] = static_cast<uint8_t>(n);
        if (n)
            std::memcpy(legacyList.data() + 8, list->bufEntry, 16 * n);
    }

    uint32_t result = VT8_STATUS_IOCTL_FAILED;
    for (unsigned attempt = 1;; ++attempt) {
        int rc;
        errno = 0;
        if (gVT8Nodes.bsgOpen) {
            // Refilled for each attempt so that nothing from a refused one remains. Bytes the
            // driver does not write reach the caller's buffers as 0xFF.
            std::fill(din.begin(), din.end(), 0xFF);
            uint8_t response[32] = {0};
            Vt8SgIoV4 h;
            fillSgIo(h, packet.data(), static_cast<uint32_t>(packet.size()), response, dout.data(),
                     static_cast<uint32_t>(dout.size()), din.empty() ? nullptr : din.data(),
                     static_cast<uint32_t>(din.size()));
            rc = bsgSgIo(cmd->ctrlId, &h);
            // A short transfer: the driver's residual, never more than came in.
            cmd->dinResidual = rc == 0 && h.din_resid > 0
                                   ? static_cast<uint32_t>(std::min<size_t>(static_cast<size_t>(h.din_resid), din.size()))
                                   : 0;
        } else {
            Vt8LegacyMpiCmd legacy;
            std::memset(&legacy, 0, sizeof legacy);
            legacy.ctrlIndex = static_cast<uint8_t>(ctrl->osCtrlIndex & 0xFF);
            legacy.timeout = timeout;
            legacy.msgWords = cmd->msgWords;
            legacy.mpiMsgBuf = vt8BufAddr(cmd->mpiMsg);
            legacy.bufEntryList = vt8BufAddr(legacyList.data());
            legacy.bufEntryListSize = static_cast<uint32_t>(legacyList.size());
            rc = os.ioctl(gVT8Nodes.ghKelvDev, VT8_IOCTL_LEGACY_MPI_CMD, &legacy);
        }
        int err = errno;
        if (rc == 0) {
            if (gVT8Nodes.bsgOpen) {
                // The answer is delivered whether or not it reports success, because the caller
                // needs the error reply too. Success matters only for keeping it.
                deliverDataIn(list, din);
                if (!request.empty() && answerSucceeded(*cmd, din))
                    vt8KeepAnswer(cmd->ctrlId, std::move(request), din.data(), din.size(),
                                  wholePageRead ? Vt8KeptAs::WholePage : Vt8KeptAs::Exact);
            } else if (n) {
                // Brings back whatever the driver changed in the entries, such as lengths. The
                // payload needs no copying here, since the entries carry the callers' own buffer
                // addresses.
                std::memcpy(list->bufEntry, legacyList.data() + 8, 16 * n);
            }
            result = 0;
            break;
        }
        if (err != EAGAIN && err != EFAULT) {
            vt8DebugLog(gVT8Nodes.bsgOpen ? VT8_DBG_ERROR : VT8_DBG_WARN,
                        gVT8Nodes.bsgOpen ? "%s: Linux BSG IOCTL Failed, retVal=0x%x, errno=%d"
                                          : "%s: Linux IOCTL Failed, retVal=0x%x, errno=%d",
                        __func__, static_cast<unsigned>(rc), err);
            // The raw errno is handed over besides the general failure code, when the caller
            // supplied a response record.
            if (cmd->pVt8Rsp)
                cmd->pVt8Rsp->comStatus = static_cast<uint32_t>(err);
            result = VT8_STATUS_IOCTL_FAILED;
            break;
        }
        uint8_t state = 0;
        uint32_t stateRc = readAdapterState(ctrl, cmd->ctrlId, &state);
        if (stateRc != 0) {
            result = VT8_STATUS_IOCTL_FAILED;
            break;
        }
        StateVerdict v = judgeAdapterState(ctrl, state, err);
        if (v.verdict == Verdict::Status) {
            result = v.status;
            break;
        }
        // Reached for EFAULT on an operational controller, the one case that judgeAdapterState
        // fails outright.
        if (v.verdict == Verdict::Fail) {
            if (cmd->pVt8Rsp)
                cmd->pVt8Rsp->comStatus = static_cast<uint32_t>(err);
            result = VT8_STATUS_IOCTL_FAILED;
            break;
        }
        if (attempt >= VT8_MPI_EAGAIN_ATTEMPTS) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: Linux BSG IOCTL Failed, retry count=%u", __func__, attempt);
            result = VT8_STATUS_IOCTL_FAILED;
            break;
        }
        // The pause applies to an operational but busy controller. For an unknown state the status
        // is 1 and the next attempt follows directly.
        if (v.status == 0)
            vt8SleepMs(1000);
    }
    if (result != 0)
        vt8ForgetAnswers(cmd->ctrlId);
    return result;
}

// The low 16 bits of the completion result are stored even if the call failed, so the return value
// must be checked first. A failed ioctl's -1 comes back as 0xFFFFFFFF, and a positive NVMe status
// passes through as it is.
uint32_t issueNVMeAdminCmd(int fd, Vt8NvmeAdminCmd* cmd, uint16_t* result)
{
    vt8DebugHexDump(VT8_DBG_DUMP, "nvmeDrvCmd data before issuing IOCTL ", cmd, sizeof *cmd);
    int rc = vt8Platform().ioctl(fd, VT8_IOCTL_NVME_ADMIN_CMD, cmd);
    vt8DebugHexDump(VT8_DBG_DUMP, "nvmeDrvCmd data after issuing IOCTL ", cmd, sizeof *cmd);
    if (result)
        *result = static_cast<uint16_t>(cmd->result & 0xFFFF);
    return static_cast<uint32_t>(rc);
}

// value works both ways: its content goes out in cdw12 and is then replaced by the command's
// result. A null pointer sends 0 and discards the result.
uint32_t sendNVMeVendorAdminCmd(int fd, uint8_t opcode, uint32_t cdw10, uint16_t* value, void* data,
                                uint32_t length)
{
    Vt8NvmeAdminCmd cmd;
    std::memset(&cmd, 0, sizeof cmd);
    cmd.opcode = opcode;
    cmd.addr = vt8BufAddr(data);
    cmd.data_len = length;
    cmd.cdw10 = cdw10;
    cmd.cdw12 = value ? *value : 0;
    // The tag is eight bytes long, so it fills cdw14 and the four bytes after it.
    std::memcpy(&cmd.cdw14, VT8_NVME_TUNNEL_TAG, 8);
    return issueNVMeAdminCmd(fd, &cmd, value);
}

// Packs the message and buffers into one block behind a table of elements, sends it with one
// vendor command and fetches the answer into the same block with a second. The answer's elements
// are then matched by type to the caller's entries.
uint32_t issueMpiCallToNVMeDriver(Vt8MpiCommand* cmd)
{
    if (cmd == nullptr)
        return VT8_STATUS_NULL_POINTER;
    VT8_CTRL_T* ctrl = nullptr;
    getSystemCtrlWithoutMutex(cmd->ctrlId, &ctrl);
    if (ctrl == nullptr)
        return VT8_STATUS_INVALID_CTRL_ID;
    Vt8BufEntryList* list = cmd->bufEntryList;
    size_t n = list ? list->numOfEntries : 0;
    uint32_t msgBytes = static_cast<uint32_t>(cmd->msgWords) * 4;

    // Elements in tunnel order: the request, the first type 1, every type 4,
    // every type 3, the first type 2, 5 and 6.
    std::vector<const Vt8BufEntry*> order;
    // Later entries of the same type are not carried. If none exists, nothing is added, so the
    // table holds no empty slots.
    auto first = [&](uint8_t type) {
        for (size_t i = 0; i < n; ++i)
            if (list->bufEntry[i].bufType == type) {
                order.push_back(&list->bufEntry[i]);
                return;
            }
    };
    auto every = [&](uint8_t type) {
        for (size_t i = 0; i < n; ++i)
            if (list->bufEntry[i].bufType == type)
                order.push_back(&list->bufEntry[i]);
    };
    first(VT8_BUF_TYPE_RAID_MGMT_CMD);
    every(VT8_BUF_TYPE_DATA_OUT);
    every(VT8_BUF_TYPE_DATA_IN);
    first(VT8_BUF_TYPE_RAID_MGMT_RESPONSE);
    first(VT8_BUF_TYPE_MPI_REPLY_OR_STATUS);
    first(VT8_BUF_TYPE_ERROR_RESPONSE);

    auto round4 = [](uint32_t v) { return (v + 3u) & ~3u; };
    // One extra element for the message, which is always el[0]; the caller's entries follow from
    // el[1].
    size_t elements = order.size() + 1;
    size_t head = 8 + 8 * elements;
    // With two entries of 12 and 512 bytes and a 32-byte message, this gives 16 + 16 + 32 + 12 +
    // 512 = 588 bytes, which is sent below as a cdw10 of 147 words.
    size_t size = 16 + 8 * n + round4(msgBytes);
    for (size_t i = 0; i < n; ++i)
        size += round4(list->bufEntry[i].bufLength);
    if (size < head + round4(msgBytes))
        size = head + round4(msgBytes);
    std::vector<uint8_t> buf(size, 0);
    buf[0] = static_cast<uint8_t>(elements);
    auto* el = reinterpret_cast<Vt8TunnelElement*>(buf.data() + 8);
    // The payload starts after room for all the caller's entries, even those not carried. The same
    // offset is used again to read the answer.
    size_t payload = 16 + 8 * n;
    if (payload < head)
        payload = head;
    size_t off = payload;
    el[0].bufType = VT8_BUF_TYPE_MPI_REQUEST_TUNNEL;
    el[0].bufferLength = round4(msgBytes);
    std::memcpy(buf.data() + off, cmd->mpiMsg, msgBytes);
    off += msgBytes;
    for (size_t k = 0; k < order.size(); ++k) {
        const Vt8BufEntry* e = order[k];
        el[k + 1].bufType = e->bufType;
        el[k + 1].bufferLength = round4(e->bufLength);
        const uint8_t* src = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(e->buffer));
        if (off + e->bufLength > buf.size())
            break;
        if (src != nullptr && e->bufLength)
            std::memcpy(buf.data() + off, src, e->bufLength);
        off += e->bufLength;
    }

    if (cmd->ctrlId >= VT8_MAX_DRIVER_NODES)
        return VT8_STATUS_INVALID_CTRL_ID;
    int fd = gVT8Nodes.ghNVMeDev[cmd->ctrlId];
    // Starts at 0 for the send. What the send returns in it goes out with the receive command, so
    // both calls must share this variable.
    uint16_t value = 0;
    uint32_t cdw10 = static_cast<uint32_t>(buf.size() / 4);
    uint32_t rc = sendNVMeVendorAdminCmd(fd, VT8_NVME_OPC_MPI_SEND, cdw10, &value, buf.data(),
                                         static_cast<uint32_t>(buf.size()));
    if (rc != 0)
        return rc;
    rc = sendNVMeVendorAdminCmd(fd, VT8_NVME_OPC_MPI_RECEIVE, cdw10, &value, buf.data(),
                                static_cast<uint32_t>(buf.size()));
    if (rc != 0)
        return rc;

    size_t returned = buf[0];
    // With a count of zero, or more elements than were sent, the table is not walked and the
    // caller's buffers and lengths stay as they were.
    if (returned == 0 || returned > elements)
        return 0;
    off = payload;
    // Keeps a separate position for each type, so repeated types are matched in order: the second
    // returned DATA_IN element goes to the caller's second DATA_IN entry.
    size_t cursor[256] = {0};   // next caller entry per type
    for (size_t k = 0; k < returned; ++k) {
        const Vt8TunnelElement& t = el[k];
        uint32_t len = t.bufferLength;
        if (off + len > buf.size())
            break;
        if (isDataIn(t.bufType)) {
            size_t& c = cursor[t.bufType];
            while (c < n && list->bufEntry[c].bufType != t.bufType)
                ++c;
            if (c < n) {
                Vt8BufEntry& e = list->bufEntry[c];
                uint8_t* dst = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(e.buffer));
                // The smaller length limits the copy. A 64-byte element for a 512-byte entry
                // copies 64 bytes and sets the entry's length to 64, which is how the caller
                // learns the returned size.
                uint32_t copy = len < e.bufLength ? len : e.bufLength;
                if (dst != nullptr)
                    std::memcpy(dst, buf.data() + off, copy);
                e.bufLength = len;
                ++c;
            }
        }
        // Advances for elements that are not delivered as well, because their bytes still take up
        // room in the payload.
        off += len;
    }
    return 0;
}

// Asks the controller itself with an IO unit control request instead of searching the driver's
// target list. target->devHandle changes only on success, while status is filled in either case.
uint32_t getDevHandleFromPersistentID(uint32_t ctrlId, Vt8Target* target, uint32_t* status)
{
    Mpi3IOUnitControlRequest req;
    std::memset(&req, 0, sizeof req);
    req.header.function = MPI3_FUNCTION_IO_UNIT_CONTROL;
    req.Operation = MPI3_IOUNITCTRL_OP_GET_DEVICE_HANDLE;
    req.Param8[0] = MPI3_IOUNITCTRL_PARAM8_PERSISTENT_ID;
    req.Param16[1] = target->persistentId;
    Mpi3IOUnitControlReply reply;
    std::memset(&reply, 0, sizeof reply);
    uint32_t com = 0;
    uint32_t rc = sendIOUnitControlReq(ctrlId, &reply, sizeof reply, 0, &com, &req);
    if (status)
        *status = com;
    if (rc == 0)
        target->devHandle = reply.Value16[0];
    return rc;
}

uint32_t callDriverforTargetDeviceInfo(uint32_t ctrlId, Vt8Target* target, void*, uint32_t* errnoOut)
{
    if (target == nullptr)
        return VT8_STATUS_NULL_POINTER;
    VT8_CTRL_T* ctrl = nullptr;
    getSystemCtrlWithoutMutex(ctrlId, &ctrl);
    if (ctrl == nullptr) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: pCtrl is NULL for ctrlId 0x%x", __func__, ctrlId);
        return VT8_STATUS_INVALID_CTRL_ID;
    }
    // On this path errnoOut receives the communication status of the request, not an errno.
    if (ctrl->driverType == VT8_DRIVER_TYPE_NVME)
        return getDevHandleFromPersistentID(ctrlId, target, errnoOut);

    // The handle is looked up in the kept list when there is one (through
    // its index, built once per kept list), else in the list fetched, which
    // is kept from then on.
    const std::string request =
        driverRequestBytes(VT8_DRV_CMD_TARGET_LIST, VT8_DRV_DIR_IN, VT8_TARGET_LIST_BYTES, nullptr, 0);
    // The key equals the one driverPassThru builds for the fetch below: same opcode, direction and
    // length, no outgoing bytes. A list kept by that fetch is therefore found here next time.
    if (gVT8Nodes.bsgOpen) {
        uint16_t handle = 0;
        const Vt8KeptTarget kept = vt8KeptTargetHandle(ctrlId, request, target->persistentId, &handle);
        // Unknown means there is no kept list to search, so the list is fetched. If a list is kept
        // but lacks the target, the call returns 0 with devHandle unchanged, just as the loop
        // below does when nothing matches.
        if (kept != Vt8KeptTarget::Unknown) {
            if (kept == Vt8KeptTarget::Found)
                target->devHandle = handle;
            if (errnoOut)
                *errnoOut = 0;
            return 0;
        }
    }
    std::vector<uint8_t> list(VT8_TARGET_LIST_BYTES, 0);
    uint32_t status = 0;
    uint32_t rc = driverPassThru(ctrlId, VT8_DRV_CMD_TARGET_LIST, list.data(), static_cast<uint32_t>(list.size()),
                                 nullptr, 0, &status, errnoOut, VT8_DRV_DIR_IN);
    if (rc != 0)
        return rc;
    const size_t count = vt8TargetCount(list.data(), list.size());
    for (size_t i = 0; i < count; ++i) {
        const Vt8TargetEntry e = vt8TargetAt(list.data(), i);
        // The first entry with the persistent id wins. Callers that must know whether the target
        // was found have to set devHandle to a recognisable value beforehand, since 0 is returned
        // either way.
        if (e.persistentId == target->persistentId) {
            target->devHandle = e.devHandle;
            break;
        }
    }
    return 0;
}

uint32_t callDriverforDiagReset(uint32_t ctrlId, uint32_t* errnoOut)
{
    // Goes out as data with nothing read back. The array may live on the stack because
    // driverPassThru returns only after its last ioctl has finished.
    uint8_t payload[4] = {1, 0, 0, 0};
    uint32_t status = 0;
    return driverPassThru(ctrlId, VT8_DRV_CMD_DIAG_RESET, nullptr, 0, payload, sizeof payload, &status, errnoOut,
                          VT8_DRV_DIR_OUT);
}

uint32_t getPCIInfoFunc(uint32_t ctrlId, void* buffer, size_t length)
{
    if (buffer == nullptr) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: [pPciConfigSpace] is NULL", __func__);
        return VT8_STATUS_NO_MEMORY;
    }
    return vt_sysfs_get_pci_info(ctrlId, buffer, length);
}

uint32_t getDriverVersion(uint32_t ctrlId, VT8_DRIVER_VERSION_T* record)
{
    VT8_CTRL_T* ctrl = nullptr;
    getSystemCtrlWithoutMutex(ctrlId, &ctrl);
    if (ctrl == nullptr)
        return VT8_STATUS_INVALID_CTRL_ID;
    // The text comes from the driver command ADAPTER_INFO, which needs a bsg or legacy node, so
    // NVMe controllers are turned away with a status of their own.
    if (ctrl->driverType == VT8_DRIVER_TYPE_NVME)
        return VT8_STATUS_NOT_FOR_NVME_DRIVER;
    Vt8AdapterInfo info;
    std::memset(&info, 0xFF, sizeof info);
    // Cleared before the query, so after a failure the caller finds empty strings and not old
    // text.
    std::memset(record, 0, sizeof *record);
    uint32_t rc = getAdapterInfo(ctrlId, &info);
    if (rc == 0) {
        // The precision limits how much is read from the driver's field, so a name that fills it
        // without a terminating zero is not read beyond 19 characters. snprintf limits and
        // terminates the copy.
        std::snprintf(record->driverName, sizeof record->driverName, "%.*s", 19, info.driverName);
        std::snprintf(record->driverVersion, sizeof record->driverVersion, "%.*s", 31, info.driverVersion);
        std::snprintf(record->releaseDate, sizeof record->releaseDate, "%.*s", 19, info.releaseDate);
    }
    return rc;
}
