// Host diagnostic buffers as the driver and the firmware keep them: the
// trace and firmware buffers (`diagBuffers`), the terminal-log buffers TTY
// (0x30) and FDL (0x20) whose texts are `termLog.tty` and `termLog.fdl`,
// their reading by the driver, MPI DIAG BUFFER MANAGE (0x82) and UPLOAD
// (0x83), and the diagnostic triggers of driver page 2.
#include "emulator/EmuDiagBuffers.h"

#include "emulator/EmuContent.h"
#include "emulator/EmuLog.h"
#include "emulator/EmuRecords.h"
#include "emulator/EmuState.h"
#include "storagelib/abi/Mpi3.h"
#include "storagelib/abi/Vt8Driver.h"

#include <cerrno>
#include <cstring>

namespace vt8emu {

namespace {

constexpr uint16_t kIocInvalidField = 0x0007;
constexpr uint8_t kTtyBuffer = 0x30;
constexpr uint8_t kFdlBuffer = 0x20;
enum : uint8_t { kNotAllocated = 1, kResumed = 2, kPaused = 3, kReleased = 4 };
enum : uint8_t { kRelease = 1, kPause = 2, kResume = 3 };
// Room for eight trigger elements after the page's 32 bytes of fields.
constexpr size_t kDriverPage2Bytes = 32 + 8 * 16;

std::string where(size_t index)
{
    return State::instance().path() + ": controllers[" + std::to_string(index) + "]";
}

// The trace or firmware buffer of that type, null when the driver has none.
const json* hostBuffer(const json& list, uint8_t type, const std::string& w)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (getU64(list[i], "type", 1, w + "[" + std::to_string(i) + "]") == type) return &list[i];
    return nullptr;
}

// A terminal-log buffer's text; false when the controller has none.
bool termLogText(size_t index, uint8_t type, std::string& text)
{
    const json& c = State::instance().controller(index);
    auto it = c.find("termLog");
    if (it == c.end()) return false;
    if (!it->is_object()) fatal(where(index) + ".termLog must be an object");
    const char* key = type == kTtyBuffer ? "tty" : "fdl";
    if (!it->contains(key)) return false;
    text = getString(*it, key, "", where(index) + ".termLog");
    return true;
}

// What an upload or read of the buffer can see: its size in bytes; false
// when the buffer is not allocated.
bool bufferExtent(size_t index, uint8_t type, uint64_t& size, std::string* text)
{
    if (type == kTtyBuffer || type == kFdlBuffer) {
        std::string t;
        if (!termLogText(index, type, t)) return false;
        size = t.size();
        if (text) *text = t;
        return true;
    }
    const std::string w = where(index) + ".diagBuffers";
    const json list = hostDiagBufferList(State::instance().controller(index), w);
    const json* b = hostBuffer(list, type, w);
    if (!b || getU64(*b, "status", kResumed, w) == kNotAllocated) return false;
    size = getU64(*b, "size", 0, w) * 1024u;
    return true;
}

void fillFrom(uint8_t* out, uint8_t type, uint64_t offset, uint32_t n, const std::string& text)
{
    for (uint32_t i = 0; i < n; ++i)
        out[i] = (type == kTtyBuffer || type == kFdlBuffer) ? static_cast<uint8_t>(text[offset + i])
                                                            : hostBufferByte(type, offset + i);
}

// The 32-byte upload reply (and the 16-byte manage reply): function at 3,
// IOCStatus at 10, log information at 12, context at 16, length at 24.
void uploadReply(MpiBuffer* reply, uint8_t function, uint16_t iocStatus, uint64_t context, uint32_t length)
{
    uint8_t frame[32] = {};
    frame[3] = function;
    put16(frame + 10, iocStatus);
    put64(frame + 16, context);
    put32(frame + 24, length);
    mpiFrameReply(reply, frame, function == MPI3_FUNCTION_DIAG_BUFFER_MANAGE ? 16 : sizeof frame);
}

}  // namespace

uint8_t hostBufferByte(uint8_t type, uint64_t offset) { return mixedContentByte(kHostBufferContent + type, offset); }

json hostDiagBufferList(const json& ctrl, const std::string& w)
{
    auto it = ctrl.find("diagBuffers");
    if (it == ctrl.end())
        return json::array({{{"type", 1}, {"status", kResumed}, {"size", 1024}},
                            {{"type", 2}, {"status", kResumed}, {"size", 4096}}});
    if (!it->is_array()) fatal(w + " must be an array");
    for (size_t i = 0; i < it->size(); ++i)
        if (!(*it)[i].is_object()) fatal(w + "[" + std::to_string(i) + "] must be an object");
    return *it;
}

int readHostDiagBuffer(size_t index, const uint8_t* request, size_t requestLength, uint8_t* in, size_t inLength)
{
    if (!request || requestLength < sizeof(Vt8HdbUpload) || !in) return EINVAL;
    Vt8HdbUpload r;
    std::memcpy(&r, request, sizeof r);
    uint64_t size = 0;
    // Past the end or a buffer the driver does not hold: refused.
    if (r.length > inLength || !bufferExtent(index, r.bufType, size, nullptr) ||
        static_cast<uint64_t>(r.startOffset) + r.length > size)
        return EINVAL;
    fillFrom(in, r.bufType, r.startOffset, r.length, std::string());
    return 0;
}

void registerHostDiagBuffer(size_t index, uint8_t type)
{
    // A released buffer is posted again.
    State::instance().update([&](json& root) {
        json& c = root["controllers"][index];
        json list = hostDiagBufferList(c, where(index) + ".diagBuffers");
        for (json& b : list) {
            if (getU64(b, "type", 1, "") != type || getU64(b, "status", kResumed, "") != kReleased) continue;
            b["status"] = kResumed;
            c["diagBuffers"] = list;
            return true;
        }
        return false;
    });
}

json mpiFaultFacts(const MpiRequest& req)
{
    json facts = json::object();
    if (!req.message || req.messageLength < 16) return facts;
    const uint8_t function = req.message[3];
    if (function == MPI3_FUNCTION_CONFIG) {
        Mpi3ConfigRequest r{};
        std::memcpy(&r, req.message, req.messageLength < sizeof r ? req.messageLength : sizeof r);
        facts = {{"pageType", r.PageType}, {"pageNumber", r.PageNumber}};
    } else if (function == MPI3_FUNCTION_DIAG_BUFFER_MANAGE || function == MPI3_FUNCTION_DIAG_BUFFER_UPLOAD) {
        facts = {{"bufferType", req.message[12]}};
    } else if (function == MPI3_FUNCTION_SMP_PASSTHROUGH) {
        // An SMP fault may name the SMP function of the request frame.
        for (const MpiBuffer& b : req.buffers)
            if (b.type == VT8_BUF_TYPE_DATA_OUT && b.data && b.length >= 2) {
                facts = {{"smpFunction", b.data[1]}};
                break;
            }
    }
    return facts;
}

bool buildDriverPage2(Bytes& page)
{
    // No trigger yet: the global mask and the element count are zero.
    page.assign(kDriverPage2Bytes, 0);
    page[2] = 2;
    put16(page.data() + 4, kDriverPage2Bytes / 4);
    page[6] = MPI3_CONFIG_PAGETYPE_DRIVER;
    return true;
}

void diagBufferManage(MpiRequest& req, const FaultAnswer& fault, json& log)
{
    MpiBuffer* reply = mpiFirstBuffer(req, VT8_BUF_TYPE_MPI_REPLY_OR_STATUS);
    if (fault.hasIocStatus) return mpiStatusReply(reply, fault.iocStatus, fault.iocLogInfo);
    if (req.messageLength < 14) return mpiStatusReply(reply, kIocInvalidField, 0);
    const uint8_t type = req.message[12], action = req.message[13];
    log["bufferType"] = type;
    log["action"] = action;
    uint16_t ioc = 0;
    if (action < kRelease || action > kResume) {
        ioc = kIocInvalidField;
    } else if (type == kTtyBuffer || type == kFdlBuffer) {
        std::string text;
        if (!termLogText(req.index, type, text)) ioc = kIocInvalidField;
    } else {
        // Trace and firmware buffers change state; the driver's query shows it.
        const size_t index = req.index;
        bool refused = false;
        State::instance().update([&](json& root) {
            json& c = root["controllers"][index];
            const std::string w = where(index) + ".diagBuffers";
            json list = hostDiagBufferList(c, w);
            json* b = nullptr;
            for (json& e : list)
                if (getU64(e, "type", 1, w) == type) b = &e;
            const uint64_t status = b ? getU64(*b, "status", kResumed, w) : uint64_t(kNotAllocated);
            if (status == kNotAllocated || (status == kReleased && action != kRelease)) {
                refused = true;
                return false;
            }
            const uint8_t next = static_cast<uint8_t>(action == kRelease ? kReleased : action == kPause ? kPaused : kResumed);
            if (status == next) return false;
            (*b)["status"] = next;
            c["diagBuffers"] = list;
            return true;
        });
        if (refused) ioc = kIocInvalidField;
    }
    uploadReply(reply, MPI3_FUNCTION_DIAG_BUFFER_MANAGE, ioc, 0, 0);
}

void diagBufferUpload(MpiRequest& req, const FaultAnswer& fault, json& log)
{
    MpiBuffer* reply = mpiFirstBuffer(req, VT8_BUF_TYPE_MPI_REPLY_OR_STATUS);
    if (fault.hasIocStatus) return mpiStatusReply(reply, fault.iocStatus, fault.iocLogInfo);
    if (req.messageLength < 24) return mpiStatusReply(reply, kIocInvalidField, 0);
    const uint8_t type = req.message[12];
    const uint64_t offset = get64(req.message + 16);
    log["bufferType"] = type;
    log["context"] = offset;
    MpiBuffer* data = mpiFirstBuffer(req, VT8_BUF_TYPE_DATA_IN);
    uint64_t size = 0;
    std::string text;
    // A piece starts where the last one ended; its context names that place.
    if (!data || !bufferExtent(req.index, type, size, &text) || (offset >= size && !(offset == 0 && size == 0)))
        return uploadReply(reply, MPI3_FUNCTION_DIAG_BUFFER_UPLOAD, kIocInvalidField, 0, 0);
    const uint64_t left = size - offset;
    const uint32_t n = static_cast<uint32_t>(left < data->length ? left : data->length);
    fillFrom(data->data, type, offset, n, text);
    data->unfilled = data->length - n;
    // A fault may make the reply claim another length than the piece carries.
    const uint32_t claimed = fault.raw.is_object() && fault.raw.contains("availableSizeInBytes")
                                 ? static_cast<uint32_t>(getU64(fault.raw, "availableSizeInBytes", 0, "faults"))
                                 : n;
    uploadReply(reply, MPI3_FUNCTION_DIAG_BUFFER_UPLOAD, 0, offset + n < size ? offset + n : 0, claimed);
}

}  // namespace vt8emu
