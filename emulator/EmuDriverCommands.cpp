// Driver commands: requests the kernel driver answers itself (adapter
// information, reset, target list, change count, the events the driver
// holds, host diagnostic buffers).
#include "emulator/EmuDcmdCtrlSettings.h"
#include "emulator/EmuDevices.h"
#include "emulator/EmuDiagBuffers.h"
#include "emulator/EmuFaults.h"
#include "emulator/EmuFirmware.h"
#include "emulator/EmuLog.h"
#include "emulator/EmuMpi.h"
#include "emulator/EmuPel.h"
#include "emulator/EmuRecords.h"
#include "emulator/EmuState.h"
#include "storagelib/abi/Vt8Driver.h"

#include <cerrno>
#include <cstring>

namespace vt8emu {

namespace {

// Callers may chain lookups without checking for a missing member: an absent key, or one that is
// not an object, yields an empty object, so their getters fall back to defaults. The result refers
// into obj and lives only as long as it.
const json& section(const json& obj, const char* key)
{
    // Static because a reference to it is returned.
    static const json empty = json::object();
    auto it = obj.find(key);
    return (it != obj.end() && it->is_object()) ? *it : empty;
}

// Clears the whole field, then copies at most room - 1 bytes, so the text always ends in a zero
// byte and long text is cut. room must be at least 1.
void copyText(char* dst, size_t room, const std::string& text)
{
    std::memset(dst, 0, room);
    std::memcpy(dst, text.data(), text.size() < room - 1 ? text.size() : room - 1);
}

// Fills a whole structure first and copies what fits, so a short buffer gets its leading part. The
// state comes from the caller, which reads it after any fault has been taken.
void adapterInfo(size_t index, int state, uint8_t* in, size_t inLength)
{
    State& s = State::instance();
    const json& c = s.controller(index);
    std::string w = s.path() + ": controllers[" + std::to_string(index) + "]";
    const json& pci = section(c, "pci");
    const json& drv = section(s.root(), "driver");
    std::string wp = w + ".pci";
    std::string wd = s.path() + ": driver";
    Vt8AdapterInfo a{};
    a.AdapterType = 1;
    a.PciDeviceId = static_cast<uint32_t>(getU64(pci, "deviceId", 0xA5, wp));
    a.PciDeviceHwRev = static_cast<uint32_t>(getU64(pci, "revision", 1, wp));
    a.PciSubSystemId = static_cast<uint32_t>(getU64(pci, "subDeviceId", 0x4620, wp));
    a.PciSubSystemVendorId = static_cast<uint32_t>(getU64(pci, "subVendorId", 0x1000, wp));
    // Device in the low five bits, function in the top three: device 2, function 1 gives 0x22.
    a.devFn = static_cast<uint8_t>((getU64(pci, "device", 0, wp) & 0x1F) | ((getU64(pci, "function", 0, wp) & 7) << 5));
    a.BusNumber = static_cast<uint8_t>(getU64(pci, "bus", 0, wp));
    a.PciSegmentId = static_cast<uint32_t>(getU64(pci, "segment", 0, wp));
    a.IOCTLVersion = static_cast<uint32_t>(getU64(drv, "ioctlVersion", 3, wd));
    a.adp_state = static_cast<uint8_t>(state);
    copyText(a.driverName, sizeof a.driverName, getString(drv, "name", VT8_DRIVER_PROC_NAME, wd));
    copyText(a.driverVersion, sizeof a.driverVersion, getString(drv, "version", "8.12.0.3.50", wd));
    copyText(a.releaseDate, sizeof a.releaseDate, getString(drv, "releaseDate", "2026-09-18", wd));
    std::memcpy(in, &a, inLength < sizeof a ? inLength : sizeof a);
}

// The driver's targets: every drive, virtual drive and enclosure processor.
void targetList(size_t index, uint8_t* in, size_t inLength)
{
    // The list starts after an 8-byte header. A buffer too short for it stays zeroed and the
    // request still succeeds.
    if (inLength < 8) return;
    const std::vector<Device>& targets = targetDevices(index);
    // Counts all targets, not just those that fit, so a caller can tell that its buffer cut the
    // list short.
    put16(in, targets.size());
    // Rounds down, so a partial entry is never written.
    size_t room = (inLength - 8) / sizeof(Vt8TargetEntry);
    for (size_t i = 0; i < targets.size() && i < room; ++i) {
        Vt8TargetEntry e{};
        e.devHandle = targets[i].handle;
        e.persistentId = targets[i].id;
        e.targetId = targets[i].targetId;
        e.bus = targets[i].bus;
        std::memcpy(in + 8 + i * sizeof e, &e, sizeof e);
    }
}

void diagBuffers(size_t index, uint8_t* in, size_t inLength)
{
    State& s = State::instance();
    const json& c = s.controller(index);
    std::string w = s.path() + ": controllers[" + std::to_string(index) + "].diagBuffers";
    if (inLength < 8) return;
    const json list = hostDiagBufferList(c, w);
    // As in targetList, the count covers the whole list even when the buffer holds fewer entries.
    in[0] = static_cast<uint8_t>(list.size());
    size_t room = (inLength - 8) / sizeof(Vt8HdbEntry);
    for (size_t i = 0; i < list.size() && i < room; ++i) {
        std::string wi = w + "[" + std::to_string(i) + "]";
        if (!list[i].is_object()) fatal(wi + " must be an object");
        Vt8HdbEntry e{};
        e.buf_type = static_cast<uint8_t>(getU64(list[i], "type", 1, wi));
        e.status = static_cast<uint8_t>(getU64(list[i], "status", 2, wi));
        e.trigger_type = static_cast<uint8_t>(getU64(list[i], "triggerType", 0, wi));
        e.size = static_cast<uint16_t>(getU64(list[i], "size", 0, wi));
        e.trigger_data = getU64(list[i], "triggerData", 0, wi);
        std::memcpy(in + 8 + i * sizeof e, &e, sizeof e);
    }
}

}  // namespace

// Returns 0 or an errno value. An injected fault is tried first, then the adapter state, and only
// then the command itself; all paths end at the one logRequest call. `out` carries data from the
// caller, `in` receives the answer.
int answerDriverCommand(size_t index, int node, uint8_t opcode, uint8_t* in, size_t inLength, const uint8_t* out,
                        size_t outLength)
{
    // Zeroed up front, so a refused or short answer shows zeros rather than what the caller left
    // there.
    if (in && inLength) std::memset(in, 0, inLength);
    json log = {{"controller", index}, {"node", node}, {"kind", "driver"}, {"opcode", opcode}};
    log["buffers"] = json::array();
    if (out && outLength) log["buffers"].push_back({{"type", VT8_BUF_TYPE_DATA_OUT}, {"length", outLength}});
    if (in && inLength) log["buffers"].push_back({{"type", VT8_BUF_TYPE_DATA_IN}, {"length", inLength}});

    // The adapter information is how the driver's state is asked after a
    // failed request: it must see a state a fault has just set.
    if (opcode != VT8_DRV_CMD_ADAPTER_INFO) clearFaultAdapterState(index);
    FaultAnswer fault = takeFault(index, FaultKind::DriverCommand, opcode);
    if (fault.hit) log["fault"] = fault.describe;
    // Read after takeFault, so a state set by this fault already counts for this request.
    int state = adapterState(index);
    int rc = 0;
    // An adapter information request is let through when the fault sets an adapter state and gives
    // no errno of its own: the caller then gets an answer carrying that state instead of an error.
    if (fault.err && !(opcode == VT8_DRV_CMD_ADAPTER_INFO && fault.adapterState >= 0 && !fault.errnoGiven)) {
        rc = fault.err;
    } else if (fault.raw.is_object() && fault.raw.contains("data")) {
        // The answer given whole, as much as the buffer takes.
        if (in && inLength && !fault.raw["data"].empty()) {
            const Bytes bytes = fromHex(fault.raw["data"][0].get<std::string>(), "fault.data");
            if (!bytes.empty()) std::memcpy(in, bytes.data(), bytes.size() < inLength ? bytes.size() : inLength);
        }
    } else if (opcode != VT8_DRV_CMD_ADAPTER_INFO && state >= VT8_DRV_ADP_FAULT && state <= VT8_DRV_ADP_NOT_RECOVERABLE) {
        log["refused"] = "adapter state " + std::to_string(state);
        rc = EAGAIN;
    } else {
        switch (opcode) {
        case VT8_DRV_CMD_ADAPTER_INFO:
            if (!in || inLength == 0) rc = EINVAL;
            else adapterInfo(index, state, in, inLength);
            break;
        case VT8_DRV_CMD_DIAG_RESET:
            // Only the length is checked; the four bytes are not looked at, so their value does
            // not change the reset.
            if (!out || outLength < 4) rc = EINVAL;
            else {
                firmwareReset(index);
                State::instance().update([&](json& root) {
                    json& c = root["controllers"][index];
                    // Waiting requests are applied before the restart is logged, both on the same
                    // controller object within one update.
                    applyRequestsAtRestart(c, State::instance().path() + ": controllers[" + std::to_string(index) + "]");
                    logControllerRestart(c, index);
                    return true;
                });
            }
            break;
        case VT8_DRV_CMD_TARGET_LIST:
            // No length test is needed here, since targetList handles short buffers itself.
            if (!in) rc = EINVAL;
            else targetList(index, in, inLength);
            break;
        case VT8_DRV_CMD_CHANGE_COUNT:
            if (!in || inLength < 4) {
                rc = EINVAL;
            } else {
                State& s = State::instance();
                // The count wraps at 16 bits: a configured 0x10005 is answered as 5.
                put32(in, getU64(s.controller(index), "changeCount", 0, s.path()) & 0xFFFF);
            }
            break;
        case VT8_DRV_CMD_LOG_DATA_ENABLE:
            if (!in || inLength < 4) rc = EINVAL;
            else put32(in, driverEventCapacity(index));
            break;
        case VT8_DRV_CMD_PEL_ENABLE:
            // Accepted without further effect; just the length can make it fail.
            if (!out || outLength < 4) rc = EINVAL;
            break;
        case VT8_DRV_CMD_REFRESH_HDB:
            if (!out || outLength < 4) rc = EINVAL;
            else log["region"] = out[0];
            break;
        case VT8_DRV_CMD_REGISTER_HDB:
            if (!out || outLength < 4) rc = EINVAL;
            else registerHostDiagBuffer(index, out[0]);
            break;
        case VT8_DRV_CMD_LOG_DATA:
            if (!in) rc = EINVAL;
            else driverEventData(index, in, inLength);
            break;
        case VT8_DRV_CMD_QUERY_HDB:
            if (!in) rc = EINVAL;
            else diagBuffers(index, in, inLength);
            break;
        case VT8_DRV_CMD_UPLOAD_HDB:
            // The buffers go on unchecked, so readHostDiagBuffer must deal with null or short ones
            // and supplies the errno.
            rc = readHostDiagBuffer(index, out, outLength, in, inLength);
            break;
        default:
            rc = EINVAL;
            break;
        }
    }
    if (rc) log["errno"] = rc;
    logRequest(log);
    return rc;
}

}  // namespace vt8emu
