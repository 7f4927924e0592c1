// The answers of the command line: what a controller answered to the
// requests that read who it and its devices are (its facts and pages, its
// information records, its driver's target list, the events the driver
// holds and the event log's sequence numbers, the devices' inquiry data),
// kept so that a second service asking the same is answered without
// sending the request again.
//
// Owner: the driver transport (issueMpiCallToDriver and driverPassThru) is
// the only code that looks answers up and keeps them; the request's effect
// below decides what may be kept.
//
// Lifetime, the one invalidation rule: answers live from the beginning to
// the end of the command line (vt8BeginCommandLine, vt8EndCommandLine; with
// no command line open, from the beginning to the end of one library
// command). All of a controller's answers are dropped as soon as it is sent a
// request that may change anything (every request not listed below as a
// read) or a request fails (a microcode download to one drive changes that
// drive, not which devices are attached: it keeps the driver's target list),
// and all answers when the program pauses, or a
// controller's answers when its new events are fetched: whoever waits
// expects something to change.
//
// A shorter read of a configuration page is answered from a longer kept
// one. A page is a fixed string of bytes for its type, number, address and
// action; the controller writes its first bytes into the page buffer, as
// many as the buffer holds, and its status reply does not depend on the
// buffer's length. So when a read asks for every byte its buffer holds
// (PageLength covers the buffer, or it reads the header) and the page
// buffer is the last buffer the answer fills, its answer is by construction
// the first bytes of the answer to the same read with a longer buffer. Such
// reads are kept under their request without the page buffer's length and
// PageLength; a kept answer serves a read of the same or a shorter length,
// never a longer one. Other requests carry no such guarantee (a SCSI
// command's reply counts the bytes moved, a firmware record's length is the
// caller's), so they are answered only from a kept answer of their exact
// length.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "storagelib/Vt8Internal.h"
#include "storagelib/Vt8Lib.h"
#include "storagelib/abi/Kv8Structs.h"
#include "storagelib/abi/Mpi3.h"
#include "storagelib/abi/Mpi3Internal.h"
#include "storagelib/abi/ScsiDevice.h"
#include "storagelib/platform/Vt8Platform.h"

namespace {

struct Answer {
    std::vector<uint8_t> bytes;
    bool servesShorter = false;   // a whole-buffer page read: its prefixes answer shorter reads
    bool targetList = false;      // the driver's target list: outlives a change of one device
    // Of a target list: (persistent id, device handle) of the first entry
    // of each id, sorted by id. Built from bytes at the first look-up and
    // dropped whenever bytes are replaced (indexed false), and with the
    // answer: it never outlives the list it was read from.
    std::vector<std::pair<uint16_t, uint16_t>> handles;
    bool indexed = false;
};

struct Answers {
    std::mutex lock;
    bool commandLineOpen = false;
    // Per controller: request bytes -> answer.
    std::map<uint32_t, std::map<std::string, Answer>> byController;
};

Answers& answers()
{
    static Answers& all = *new Answers;   // used until the process ends
    return all;
}

// ---- what a request does ----

// Firmware commands (DCMD opcodes) that only read.
bool isReadingDcmd(uint32_t opcode)
{
    switch (opcode) {
    case KV8_DCMD_QUERY_LIST:
    case KV8_DCMD_CTRL_INFO_GET:
    case KV8_DCMD_CTRL_PROPERTIES_GET:
    case KV8_DCMD_CMD_TIMEOUT_GET:
    case KV8_DCMD_PR_STATUS_GET:
    case KV8_DCMD_PR_PROPERTIES_GET:
    case KV8_DCMD_PSEC_INFO_GET:
    case KV8_DCMD_PSEC_SLOT_READ:
    case KV8_DCMD_NVCACHE_INFO_GET:
    case KV8_DCMD_CC_STATUS_GET:
    case KV8_DCMD_CC_PROPERTIES_GET:
    case KV8_DCMD_KEY_ID_GET:
    case KV8_DCMD_PERSONALITY_GET:
    case KV8_DCMD_HOST_INFO_GET:
    case KV8_DCMD_SNAPDUMP_PROP_GET:
    case KV8_DCMD_SNAPDUMP_LIST_GET:
    case KV8_DCMD_SNAPDUMP_DATA_GET:
    case KV8_DCMD_DEBUG_PORT_GET:
    case KV8_DCMD_KEK_HMAC_INFO_GET:
    case KV8_DCMD_PD_INFO:
    case KV8_DCMD_PD_AU_INFO:
    case KV8_DCMD_PD_PROGRESS_GET:
    case KV8_DCMD_PD_ALLOWED_OPS_GET:
    case KV8_DCMD_PD_KEY_ID_GET:
    case KV8_DCMD_PD_ERASE_INFO_GET:
    case KV8_DCMD_PD_RECONFIG_INFO_GET:
    case KV8_DCMD_LD_INFO_GET:
    case KV8_DCMD_LD_PROPERTIES_GET:
    case KV8_DCMD_LD_OCE_INFO_GET:
    case KV8_DCMD_LD_PROGRESS_GET:
    case KV8_DCMD_LD_ALLOWED_OPS_GET:
    case KV8_DCMD_LD_BBM_LOG_GET:
    case KV8_DCMD_LD_BBM_LOG_ALL_GET:
    case KV8_DCMD_LD_ERASE_INFO_GET:
    case KV8_DCMD_CFG_GET:
    case KV8_DCMD_CFG_SPAN_LIST_GET:
    case KV8_DCMD_AUTO_CFG_GET:
    case KV8_DCMD_FOREIGN_SCAN:
    case KV8_DCMD_FOREIGN_CFG_GET:
    case KV8_DCMD_ENCL_INFO_GET:
    case KV8_DCMD_CTRL_FUNC_PROP_GET:
    case KV8_DCMD_CTRL_FUNC_PD_MAP_GET:
    case KV8_DCMD_CTRL_FUNC_LD_MAP_GET:
    case KV8_DCMD_CTRL_FUNC_PROFILE_GET:
    case KV8_DCMD_EPACK_STATUS_GET:
    case KV8_DCMD_EPACK_VPD_GET:
    case KV8_DCMD_EPACK_PROP_GET:
    case KV8_DCMD_SAS_PHY_LIST_GET:
    case KV8_DCMD_PCIE_LANE_LIST_GET:
    case KV8_DCMD_DPM_STATUS_GET:
    case KV8_DCMD_DPM_PROP_GET:
    case KV8_DCMD_DPM_DATA_GET:
        return true;
    default:
        return false;
    }
}

// Of those, the controller-wide records that several services read; a
// record of one drive or virtual drive is read once by its data manager.
bool isKeptDcmd(uint32_t opcode)
{
    return opcode == KV8_DCMD_QUERY_LIST || opcode == KV8_DCMD_CTRL_INFO_GET ||
           opcode == KV8_DCMD_CTRL_PROPERTIES_GET || opcode == KV8_DCMD_CMD_TIMEOUT_GET ||
           opcode == KV8_DCMD_PERSONALITY_GET;
}

// ATA commands that read, sent through an ATA pass-through CDB: identify
// (device and packet device), the log reads, SMART data, thresholds, log and
// status, and the power mode.
bool isReadingAtaCommand(uint8_t command, uint8_t feature)
{
    switch (command) {
    case 0xEC:
    case 0xA1:
    case 0x2F:
    case 0x47:
    case 0xE5:
        return true;
    case 0xB0:
        return feature == 0xD0 || feature == 0xD1 || feature == 0xD5 || feature == 0xDA;
    default:
        return false;
    }
}

Vt8RequestEffect scsiEffect(const uint8_t* cdb)
{
    switch (cdb[0]) {
    case SCSI_OP_ATA_PASSTHROUGH16:
        return isReadingAtaCommand(cdb[14], cdb[4]) ? Vt8RequestEffect::Read : Vt8RequestEffect::Change;
    case 0xA1:   // ATA pass-through (12)
        return isReadingAtaCommand(cdb[9], cdb[3]) ? Vt8RequestEffect::Read : Vt8RequestEffect::Change;
    case SCSI_OP_INQUIRY:
    case SCSI_OP_REPORT_LUNS:
        return Vt8RequestEffect::Keep;
    case SCSI_OP_READ_CAPACITY10:
    case SCSI_OP_MODE_SENSE6:
    case SCSI_OP_MODE_SENSE10:
    case SCSI_OP_LOG_SENSE:
    case SCSI_OP_RECEIVE_DIAGNOSTIC:
        return Vt8RequestEffect::Read;
    case SCSI_OP_SERVICE_ACTION_IN16:
        return (cdb[1] & 0x1F) == SCSI_SAI_READ_CAPACITY16 ? Vt8RequestEffect::Read : Vt8RequestEffect::Change;
    case SCSI_OP_READ_BUFFER:
        // The device's buffers (vendor, data, descriptor, echo); reading
        // the error history may release or clear it.
        switch (cdb[1] & 0x1F) {
        case 0x01:
        case 0x02:
        case 0x03:
        case 0x0A:
        case 0x0B:
            return Vt8RequestEffect::Read;
        default:
            return Vt8RequestEffect::Change;
        }
    case SCSI_OP_WRITE_BUFFER:
        // Microcode, in one piece or in segments, saved, activated or not:
        // the drive may reset to run it, and stays attached with its handle.
        switch (cdb[1] & 0x1F) {
        case 0x04:
        case 0x05:
        case 0x06:
        case 0x07:
        case 0x0D:
        case 0x0E:
        case 0x0F:
            return Vt8RequestEffect::ChangeDevice;
        default:
            return Vt8RequestEffect::Change;
        }
    default:
        return Vt8RequestEffect::Change;
    }
}

// NVMe admin commands that read: get log page, identify, get features.
Vt8RequestEffect nvmeEffect(uint8_t opcode)
{
    return opcode == 0x02 || opcode == 0x06 || opcode == 0x0A ? Vt8RequestEffect::Read : Vt8RequestEffect::Change;
}

const uint8_t* entryBytes(const Vt8BufEntryList* list, uint8_t type, uint32_t atLeast)
{
    for (size_t i = 0; list != nullptr && i < list->numOfEntries; ++i) {
        const Vt8BufEntry& e = list->bufEntry[i];
        if (e.bufType == type && e.bufLength >= atLeast && e.buffer != 0)
            return reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(e.buffer));
    }
    return nullptr;
}

}  // namespace

Vt8RequestEffect vt8MpiRequestEffect(const Vt8MpiCommand& cmd)
{
    const uint8_t* msg = static_cast<const uint8_t*>(cmd.mpiMsg);
    const uint32_t msgBytes = static_cast<uint32_t>(cmd.msgWords) * 4;
    if (msg == nullptr || msgBytes < sizeof(Mpi3RequestHeader))
        return Vt8RequestEffect::Change;
    const uint8_t function = msg[offsetof(Mpi3RequestHeader, function)];
    switch (function) {
    case MPI3_FUNCTION_IOC_FACTS:
    case MPI3_FUNCTION_CI_UPLOAD:
        return Vt8RequestEffect::Keep;
    case MPI3_FUNCTION_CONFIG: {
        if (msgBytes <= offsetof(Mpi3ConfigRequest, Action))
            return Vt8RequestEffect::Change;
        const uint8_t action = msg[offsetof(Mpi3ConfigRequest, Action)];
        // Header, default, current and persistent pages are reads.
        return action == 0 || action == 1 || action == 2 || action == 4 ? Vt8RequestEffect::Keep
                                                                        : Vt8RequestEffect::Change;
    }
    case MPI3_FUNCTION_IO_UNIT_CONTROL: {
        if (msgBytes <= offsetof(Mpi3IOUnitControlRequest, Operation))
            return Vt8RequestEffect::Change;
        const uint8_t operation = msg[offsetof(Mpi3IOUnitControlRequest, Operation)];
        if (operation == MPI3_IOUNITCTRL_OP_GET_DEVICE_HANDLE)
            return Vt8RequestEffect::Keep;
        // The firmware clock moves by itself: read, never kept.
        return operation == MPI3_IOUNITCTRL_OP_GET_TIMESTAMP ? Vt8RequestEffect::Read : Vt8RequestEffect::Change;
    }
    case MPI3_FUNCTION_PERSISTENT_EVENT_LOG: {
        if (msgBytes <= offsetof(Mpi3PELRequest, Action))
            return Vt8RequestEffect::Change;
        // The log's sequence numbers are kept: a listing reads the log as
        // it stood at its first read, in every batch. Whoever waits for new
        // events drops them first (the events' notification, a pause).
        switch (msg[offsetof(Mpi3PELRequest, Action)]) {
        case MPI3_PEL_ACTION_GET_PRINT_STRINGS:
        case MPI3_PEL_ACTION_GET_SEQNUM:
            return Vt8RequestEffect::Keep;
        case MPI3_PEL_ACTION_GET_LOG:
        case MPI3_PEL_ACTION_GET_COUNT:
            return Vt8RequestEffect::Read;
        default:
            return Vt8RequestEffect::Change;
        }
    }
    case MPI3_FUNCTION_MGMT_PASSTHROUGH: {
        const uint8_t* frame = entryBytes(cmd.bufEntryList, VT8_BUF_TYPE_RAID_MGMT_CMD, sizeof(Mpi3RaidMgmtFrame));
        if (frame == nullptr)
            return Vt8RequestEffect::Change;
        uint32_t opcode;
        std::memcpy(&opcode, frame + offsetof(Mpi3RaidMgmtFrame, opcode), sizeof opcode);
        // Drive microcode through the controller: it changes the drives,
        // not which devices are attached.
        if (opcode == KV8_DCMD_PD_FW_DOWNLOAD_PREPARE || opcode == KV8_DCMD_PD_FW_DOWNLOAD_COMPLETE ||
            opcode == KV8_DCMD_PD_MIRROR_IO)
            return Vt8RequestEffect::ChangeDevice;
        if (!isReadingDcmd(opcode))
            return Vt8RequestEffect::Change;
        return isKeptDcmd(opcode) ? Vt8RequestEffect::Keep : Vt8RequestEffect::Read;
    }
    case MPI3_FUNCTION_SCSI_IO:
        if (msgBytes < offsetof(Mpi3SCSIIORequest, CDB) + 16)
            return Vt8RequestEffect::Change;
        return scsiEffect(msg + offsetof(Mpi3SCSIIORequest, CDB));
    case MPI3_FUNCTION_NVME_ENCAPSULATED:
        if (msgBytes <= MPI3_NVME_ENCAP_HEAD)
            return Vt8RequestEffect::Change;
        return nvmeEffect(msg[MPI3_NVME_ENCAP_HEAD]);
    case MPI3_FUNCTION_SMP_PASSTHROUGH: {
        // SMP functions below 0x80 report; the others configure.
        const uint8_t* request = entryBytes(cmd.bufEntryList, VT8_BUF_TYPE_DATA_OUT, 2);
        return request != nullptr && request[1] < 0x80 ? Vt8RequestEffect::Read : Vt8RequestEffect::Change;
    }
    default:
        return Vt8RequestEffect::Change;
    }
}

Vt8RequestEffect vt8DriverRequestEffect(uint8_t opcode)
{
    // The driver's own tables: its targets, the adapter, the events it
    // holds (kept like the log's sequence numbers) and the host diagnostic
    // buffers it registered (changed only by registering or refreshing one).
    if (opcode == VT8_DRV_CMD_TARGET_LIST || opcode == VT8_DRV_CMD_ADAPTER_INFO ||
        opcode == VT8_DRV_CMD_LOG_DATA || opcode == VT8_DRV_CMD_QUERY_HDB)
        return Vt8RequestEffect::Keep;
    // The change count moves by itself: read, never kept. Turning the
    // driver's own log collection on changes nothing a controller answers,
    // nor does reading a host diagnostic buffer's contents (which the
    // firmware goes on writing: never kept).
    return opcode == VT8_DRV_CMD_CHANGE_COUNT || opcode == VT8_DRV_CMD_LOG_DATA_ENABLE ||
                   opcode == VT8_DRV_CMD_PEL_ENABLE || opcode == VT8_DRV_CMD_UPLOAD_HDB
               ? Vt8RequestEffect::Read
               : Vt8RequestEffect::Change;
}

bool vt8ReadsWholePageBuffer(const Vt8MpiCommand& cmd)
{
    const uint8_t* msg = static_cast<const uint8_t*>(cmd.mpiMsg);
    const uint32_t msgBytes = static_cast<uint32_t>(cmd.msgWords) * 4;
    if (msg == nullptr || msgBytes < offsetof(Mpi3ConfigRequest, PageLength) + sizeof(uint16_t) ||
        msg[offsetof(Mpi3RequestHeader, function)] != MPI3_FUNCTION_CONFIG ||
        vt8MpiRequestEffect(cmd) != Vt8RequestEffect::Keep)
        return false;
    // The page buffer: the last buffer, an in-buffer, after the status reply.
    const Vt8BufEntryList* list = cmd.bufEntryList;
    if (list == nullptr || list->numOfEntries < 2)
        return false;
    const Vt8BufEntry& page = list->bufEntry[list->numOfEntries - 1];
    if (page.bufType != VT8_BUF_TYPE_DATA_IN)
        return false;
    if (msg[offsetof(Mpi3ConfigRequest, Action)] == MPI3_CONFIG_ACTION_PAGE_HEADER)
        return true;
    uint16_t words;
    std::memcpy(&words, msg + offsetof(Mpi3ConfigRequest, PageLength), sizeof words);
    return uint64_t(words) * 4 >= page.bufLength;
}

// ---- the answers ----

namespace {

// The answer kept for the request, or null; the caller holds the lock.
Answer* keptAnswer(Answers& all, uint32_t ctrlId, const std::string& request)
{
    auto controller = all.byController.find(ctrlId);
    if (controller == all.byController.end())
        return nullptr;
    auto found = controller->second.find(request);
    return found == controller->second.end() ? nullptr : &found->second;
}

}  // namespace

bool vt8RecallAnswer(uint32_t ctrlId, const std::string& request, uint8_t* answer, size_t length)
{
    Answers& all = answers();
    std::lock_guard<std::mutex> hold(all.lock);
    const Answer* kept = keptAnswer(all, ctrlId, request);
    if (kept == nullptr || (kept->bytes.size() != length && !(kept->servesShorter && kept->bytes.size() > length)))
        return false;
    if (length != 0)
        std::memcpy(answer, kept->bytes.data(), length);
    return true;
}

bool vt8KeptBytes(uint32_t ctrlId, const std::string& request, std::vector<uint8_t>& bytes)
{
    Answers& all = answers();
    std::lock_guard<std::mutex> hold(all.lock);
    const Answer* kept = keptAnswer(all, ctrlId, request);
    if (kept == nullptr)
        return false;
    bytes = kept->bytes;
    return true;
}

size_t vt8TargetCount(const uint8_t* list, size_t length)
{
    if (list == nullptr || length < 8)
        return 0;
    uint16_t count;
    std::memcpy(&count, list, sizeof count);
    // Never walk past the entries the list can hold.
    size_t n = count > VT8_MAX_TARGETS ? VT8_MAX_TARGETS : count;
    const size_t fits = (length - 8) / sizeof(Vt8TargetEntry);
    return n < fits ? n : fits;
}

Vt8TargetEntry vt8TargetAt(const uint8_t* list, size_t index)
{
    Vt8TargetEntry e;
    std::memcpy(&e, list + 8 + sizeof e * index, sizeof e);
    return e;
}

Vt8KeptTarget vt8KeptTargetHandle(uint32_t ctrlId, const std::string& request, uint16_t persistentId,
                                  uint16_t* handle)
{
    Answers& all = answers();
    std::lock_guard<std::mutex> hold(all.lock);
    Answer* answer = keptAnswer(all, ctrlId, request);
    if (answer == nullptr)
        return Vt8KeptTarget::Unknown;
    Answer& kept = *answer;
    if (!kept.indexed) {
        const size_t n = vt8TargetCount(kept.bytes.data(), kept.bytes.size());
        kept.handles.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            const Vt8TargetEntry e = vt8TargetAt(kept.bytes.data(), i);
            kept.handles.emplace_back(e.persistentId, e.devHandle);
        }
        // Stable: of two entries of one id, the first in the list stays first.
        std::stable_sort(kept.handles.begin(), kept.handles.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        kept.indexed = true;
    }
    auto at = std::lower_bound(kept.handles.begin(), kept.handles.end(), persistentId,
                               [](const std::pair<uint16_t, uint16_t>& e, uint16_t id) { return e.first < id; });
    if (at == kept.handles.end() || at->first != persistentId)
        return Vt8KeptTarget::Absent;
    *handle = at->second;
    return Vt8KeptTarget::Found;
}

void vt8KeepAnswer(uint32_t ctrlId, std::string request, const uint8_t* answer, size_t length, Vt8KeptAs as)
{
    Answers& all = answers();
    std::lock_guard<std::mutex> hold(all.lock);
    Answer& kept = all.byController[ctrlId][std::move(request)];
    const bool servesShorter = as == Vt8KeptAs::WholePage;
    // The longer of two whole-buffer page reads answers both.
    if (servesShorter && kept.servesShorter && kept.bytes.size() > length)
        return;
    kept.bytes.assign(answer, answer + length);
    kept.handles.clear();
    kept.indexed = false;
    kept.servesShorter = servesShorter;
    kept.targetList = as == Vt8KeptAs::TargetList;
}

void vt8ForgetDeviceAnswers(uint32_t ctrlId)
{
    Answers& all = answers();
    std::lock_guard<std::mutex> hold(all.lock);
    auto controller = all.byController.find(ctrlId);
    if (controller == all.byController.end())
        return;
    auto& kept = controller->second;
    for (auto it = kept.begin(); it != kept.end();)
        it = it->second.targetList ? std::next(it) : kept.erase(it);
}

void vt8ForgetAnswers(uint32_t ctrlId)
{
    Answers& all = answers();
    std::lock_guard<std::mutex> hold(all.lock);
    all.byController.erase(ctrlId);
}

void vt8ForgetAllAnswers()
{
    Answers& all = answers();
    std::lock_guard<std::mutex> hold(all.lock);
    all.byController.clear();
}

void vt8BeginCommandLine()
{
    Answers& all = answers();
    std::lock_guard<std::mutex> hold(all.lock);
    all.byController.clear();
    all.commandLineOpen = true;
}

void vt8EndCommandLine()
{
    Answers& all = answers();
    std::lock_guard<std::mutex> hold(all.lock);
    all.byController.clear();
    all.commandLineOpen = false;
}

void vt8BeginLibraryCommand()
{
    Answers& all = answers();
    std::lock_guard<std::mutex> hold(all.lock);
    if (!all.commandLineOpen)
        all.byController.clear();
}

void vt8PauseSeconds(unsigned seconds)
{
    vt8ForgetAllAnswers();
    vt8Platform().sleepSeconds(seconds);
}
