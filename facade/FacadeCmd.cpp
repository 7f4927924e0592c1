/*
 * Builds one library or firmware command, sends it and checks what came back. Callers queue
 * buffers as slots, whose order is the order in the command; issue() turns them into a buffer
 * list, and checkArrays() tests each returned list against the bytes that arrived. When a list
 * needs more room, growArrays() replaces the buffers from the counts in their headers and the
 * command is issued again. The slots, the answer area and the last list are shared by these steps,
 * so growing or measuring makes sense only after an issue. The run methods wrap this sequence with
 * log lines.
 */
#include "facade/FacadeCmd.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "output/DebugLog.h"
#include "facade/UnfitAnswer.h"

namespace facade {

// A size of 0 still gives one valid byte, so the result is never null. It comes from array new and
// must be released with delete[].
uint8_t* newZeroed(uint32_t size)
{
    uint8_t* p = new uint8_t[size ? size : 1];
    std::memset(p, 0, size ? size : 1);
    return p;
}

// Unlike newZeroed(), this takes raw storage from operator new, so it must be released with
// operator delete and not with delete[].
void* newZeroedRecord(uint32_t size)
{
    void* p = ::operator new(size ? size : 1);
    std::memset(p, 0, size ? size : 1);
    return p;
}

}  // namespace facade

FacadeCmd::FacadeCmd(VantorumFacade* facade, uint32_t opcode)
    : facade_(facade), dcmd_(true), cmdType_(VT8_CMD_TYPE_MPI), cmd_(VT8_DCMD_PASSTHRU)
{
    std::memset(&frame, 0, sizeof(frame));
    std::memset(rsp, 0, sizeof(rsp));
    slots_.reserve(kUsualSlots);
    // The opcode has to be in the frame before refreshFrame(), which reads it from there.
    frame.opcode = opcode;
    refreshFrame();
}

// A library command has no firmware frame. The frame stays zero and dcmd_ keeps it out of the
// buffer list.
FacadeCmd::FacadeCmd(VantorumFacade* facade, uint8_t cmdType, uint16_t cmd)
    : facade_(facade), dcmd_(false), cmdType_(cmdType), cmd_(cmd)
{
    std::memset(&frame, 0, sizeof(frame));
    std::memset(rsp, 0, sizeof(rsp));
    slots_.reserve(kUsualSlots);
}

FacadeCmd::~FacadeCmd()
{
    // Only the list object is deleted here. The slots merely refer to buffers of the caller or of
    // a holder.
    delete list_;
}

void FacadeCmd::refreshFrame()
{
    // The frame setup would lose the mailbox, so it is saved around the call. This lets
    // growArrays() renew the frame without the caller filling in its parameters again.
    uint8_t mbox[sizeof(frame.mbox)];
    std::memcpy(mbox, &frame.mbox, sizeof(mbox));
    VantorumFacade::initDcmdFrame(&frame, frame.opcode);
    std::memcpy(&frame.mbox, mbox, sizeof(mbox));
}

void FacadeCmd::to(const void* buffer, uint32_t length)
{
    slots_.push_back({const_cast<void*>(buffer), length, VT8_DATA_FLAG_IN_TO_LIB, 0});
}

void FacadeCmd::from(void* buffer, uint32_t length)
{
    slots_.push_back({buffer, length, VT8_DATA_FLAG_OUT_OF_LIB, 0});
}

void FacadeCmd::fromArray(void* buffer, uint32_t length, size_t record)
{
    // A record size of 0 becomes 1, so the later shape checks never work with a zero size. No
    // holder is attached, so such a buffer cannot be grown.
    slots_.push_back({buffer, length, VT8_DATA_FLAG_OUT_OF_LIB, 0, true, record ? record : 1});
}

void FacadeCmd::empty(uint32_t direction)
{
    slots_.push_back({nullptr, 0, direction, 0});
}

void FacadeCmd::add(void* buffer, uint32_t length, uint32_t direction)
{
    slots_.push_back({buffer, length, direction, 0});
}

void FacadeCmd::record(void* buffer, uint32_t length)
{
    // Changes the caller's buffer, so it must be writable even though the data only goes out.
    facade::setSingleHeader(buffer, length);
    to(buffer, length);
}

void FacadeCmd::array(fw::HeldAnswer* answer, size_t record, uint32_t firstSize, uint16_t fixedElement)
{
    // Whatever the holder had before is replaced, and nothing counts as arrived until a command
    // succeeds. The slot keeps the holder's address, so the holder must stay in place while this
    // command is in use.
    answer->take(facade::newZeroed(firstSize), firstSize, 0);
    slots_.push_back({answer->buffer(), firstSize, VT8_DATA_FLAG_OUT_OF_LIB, fixedElement, true,
                      record ? record : 1, answer});
}

void FacadeCmd::clearBuffers()
{
    slots_.clear();
}

uint32_t FacadeCmd::issue(uint32_t ctrlId)
{
    // Set by growArrays() when a list claims more than the limit. Nothing is sent then, since the
    // buffer was left at its old size.
    if (pastLimit_)
        return failPastLimit(ctrlId);
    // The list of the last issue is kept until now because fits() and failOutgrown() still read it
    // after the command.
    delete list_;
    list_ = new ArrayList<_VT8_DATA_BUF_T>(4);
    if (dcmd_)
        facade_->addDcmdFrame(list_, &frame);
    for (const Slot& s : slots_)
        list_->add(facade_->makeDataBuf(s.buffer, s.length, s.direction));
    uint8_t* area = response ? response : rsp;
    // Cleared on every issue, so that arrived() cannot pick up buffer lengths from an earlier
    // answer.
    std::memset(area, 0, VT8_CMD_RSP_SIZE);
    uint32_t status = facade_->issueVantorumCmd(ctrlId, list_->getCount(), cmdType_, cmd_, area, list_,
                                                smallParams, nullptr, 0);
    return checkArrays(status);
}


uint32_t FacadeCmd::checkArrays(uint32_t status)
{
    // Every holder is updated before any check can return, so after a failed command all of them
    // report 0 bytes arrived.
    for (size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].held)
            slots_[i].held->setArrived(status == 0 ? arrived(i) : 0);
    if (status != 0)
        return status;
    for (size_t i = 0; i < slots_.size(); ++i) {
        const Slot& s = slots_[i];
        if (!s.isArray || !s.buffer)
            continue;
        // The list is judged by the bytes that arrived, not by the buffer's size; a header
        // claiming more than came back is caught here.
        const fw::ArrayShape shape =
            fw::readArrayShape(fw::Answer(static_cast<const uint8_t*>(s.buffer), arrived(i)), s.record, s.length);
        // An outgrown list is no error at this point: its header is good and tells the caller how
        // much to allocate for the next read.
        if (shape.unfit == fw::ArrayUnfit::None || shape.unfit == fw::ArrayUnfit::Outgrown)
            continue;
        debugLog(4, "FacadeCmd::checkArrays - opcode 0x%X buffer %u: %s", dcmd_ ? frame.opcode : 0u,
                 static_cast<unsigned>(i), fw::unfitWords(shape).c_str());
        return failUnfitAnswer(VT8_STATUS_DATA_BUF_LENGTH, fw::unfitWords(shape));
    }
    return status;
}

uint32_t FacadeCmd::arrived(size_t i) const
{
    // The frame and its placeholder come first in a firmware command's list.
    const size_t index = i + (dcmd_ ? 2u : 0u);
    // In a firmware command slot 1 is result 3, in a library command it is result 1. Slots past
    // the result table count as nothing arrived.
    if (i >= slots_.size() || index >= VT8_MAX_DATA_BUFS)
        return 0;
    VT8_DATA_BUF_RESULT_T result;
    const uint8_t* area = response ? response : rsp;
    // Copied out because the answer area is a plain byte buffer, with no promise of alignment for
    // the structure.
    std::memcpy(&result, area + offsetof(VT8_CMD_RSP_T, dataBufStatus) + offsetof(VT8_DATA_BUF_STATUS_T, dataBuffer) +
                             index * sizeof(VT8_DATA_BUF_RESULT_T),
                sizeof result);
    // Never more than the slot's own length: a reported 300 bytes for a 256-byte buffer counts as
    // 256.
    return result.length < slots_[i].length ? result.length : slots_[i].length;
}

bool FacadeCmd::fits()
{
    if (!list_)
        return true;
    // The facade checks a firmware command's list. For library commands the loop below looks at a
    // header only when the buffer has the 8 bytes one takes.
    if (dcmd_)
        return facade_->isBufferLengthEnough(list_);
    // Library commands have no frame: every array buffer counts.
    for (const Slot& s : slots_)
        if (ownsBuffer(s) && s.length >= 8 && vt8HeaderType(static_cast<uint8_t*>(s.buffer)[0]) ==
                                            VT8_HEADER_TYPE_ARRAY &&
            facade::arrayNeed(s.buffer) > VT8_TWO_CALL_FIRST_SIZE)
            return false;
    return true;
}

void FacadeCmd::growArrays()
{
    for (Slot& s : slots_) {
        if (ownsBuffer(s)) {
            uint16_t element = s.fixedElement ? s.fixedElement : facade::arrayElement(s.buffer);
            // Elements plus the 8-byte header: 100 elements of 64 bytes need 6408 bytes. The count
            // comes from the old buffer, so it must be read before take() replaces that buffer.
            uint32_t size = static_cast<uint32_t>(facade::arrayCount(s.buffer)) * element + 8u;
            if (facade::claimPastLimit(size)) {
                // The old buffer stays in its slot, and the next issue() fails on this flag
                // instead of sending.
                pastLimit_ = true;
                continue;
            }
            uint8_t* grown = facade::newZeroed(size);
            s.held->take(grown, size, 0);
            s.buffer = grown;
            s.length = size;
        } else if (s.direction == VT8_DATA_FLAG_OUT_OF_LIB && s.buffer && s.length) {
            // Fixed output buffers are zeroed too, so nothing from the first answer is left if the
            // second one is shorter.
            std::memset(s.buffer, 0, s.length);
        }
    }
    if (dcmd_)
        refreshFrame();
}

// True when each list fits its buffer. Slots without a buffer and plain records do not count.
bool FacadeCmd::holdsAll() const
{
    for (const Slot& s : slots_)
        if (s.isArray && s.buffer && !facade::arrayHeld(s.buffer, s.length, s.fixedElement))
            return false;
    return true;
}

bool FacadeCmd::canReadAgain() const
{
    if (sendOnce_)
        return false;
    // A list in a caller's own buffer cannot be enlarged here, so reading it again would cut it
    // off at the same place.
    for (const Slot& s : slots_)
        if (s.isArray && s.buffer && !ownsBuffer(s) && !facade::arrayHeld(s.buffer, s.length, s.fixedElement))
            return false;
    return true;
}

// Fails for the first list that its buffer does not hold, and returns 0 when there is none.
uint32_t FacadeCmd::failUnreadList()
{
    for (size_t i = 0; i < slots_.size(); ++i) {
        const Slot& s = slots_[i];
        if (!s.isArray || !s.buffer || facade::arrayHeld(s.buffer, s.length, s.fixedElement))
            continue;
        fw::ArrayShape shape =
            fw::readArrayShape(fw::Answer(static_cast<const uint8_t*>(s.buffer), arrived(i)), s.record, s.length);
        // Sized by another element size than its header's: its claim in
        // that size.
        if (s.fixedElement)
            shape.element = s.fixedElement;
        shape.unfit = fw::ArrayUnfit::Outgrown;
        debugLog(4, "FacadeCmd::failUnreadList - opcode 0x%X buffer %u: %s", dcmd_ ? frame.opcode : 0u,
                 static_cast<unsigned>(i), fw::unfitWords(shape).c_str());
        // With nothing marked as arrived, a reader of the holder does not take the cut-off list
        // for a complete one.
        if (s.held)
            s.held->setArrived(0);
        return failUnfitAnswer(VT8_STATUS_DATA_BUF_LENGTH, fw::unfitWords(shape));
    }
    return 0;
}

void FacadeCmd::logOutgrown() const
{
    debugLog(4, "FacadeCmd::rereadWhileOutgrown - command %u/0x%X opcode 0x%X: the list grew, read again", cmdType_,
             cmd_, dcmd_ ? frame.opcode : 0u);
}

uint32_t FacadeCmd::failOutgrown(uint32_t ctrlId)
{
    return facade_->failOutgrownList(ctrlId, cmdType_, cmd_, list_);
}

uint32_t FacadeCmd::failPastLimit(uint32_t ctrlId)
{
    debugLog(4, "FacadeCmd::failPastLimit - command %u/0x%X opcode 0x%X: a list claims more than %u bytes", cmdType_,
             cmd_, dcmd_ ? frame.opcode : 0u, facade::kMaxArrayAnswer);
    return failOutgrown(ctrlId);
}

void FacadeCmd::freeArrays()
{
    for (Slot& s : slots_) {
        if (s.held) {
            s.held->reset();
            // The slot itself stays, so later slots keep their positions, and the list checks skip
            // it because its buffer is null.
            s.buffer = nullptr;
        }
    }
}

uint32_t FacadeCmd::loadCtrlRef(uint32_t ctrlId, unsigned word)
{
    uint32_t ref = 0;
    uint32_t status = facade_->getUpdatedCtrlRef(ctrlId, &ref);
    // The reference is stored only on success and only for words 0 to 7. A larger index leaves the
    // mailbox alone but still returns the read's status.
    if (status == 0 && word < 8)
        frame.mbox.w[word] = ref;
    return status;
}

void FacadeCmd::logFirstStatus(const char* line, uint32_t status, int level)
{
    // The line is used as the format string and must contain exactly one conversion, for the
    // status.
    debugLog(level, line, status);
}

void FacadeCmd::logVtCode(const char* name, uint32_t status)
{
    debugLog(4, "%s - VT return code:0x%x", name, status);
}

uint32_t FacadeCmd::run(uint32_t ctrlId, const char* name, const char* exitLine)
{
    RunLog log = kLogUsual;
    // A null exit line keeps the usual one.
    if (exitLine)
        log.exit = exitLine;
    return run(ctrlId, name, log);
}

uint32_t FacadeCmd::run(uint32_t ctrlId, const char* name, const RunLog& log)
{
    if (dcmd_ && log.opcode)
        debugLog(3, "%s DCMD OpCode: 0x%X", name, frame.opcode);
    uint32_t status = read(ctrlId);
    if (log.vtCode)
        logVtCode(name, status);
    // The exit line is a format string that receives the name first and the status second.
    debugLog(log.exitLevel, log.exit, name, status);
    return status;
}

uint32_t FacadeCmd::runWithRef(uint32_t ctrlId, const char* name, const char* exitLine, unsigned word)
{
    // The reference must be in the mailbox before the command goes out. If it cannot be read, the
    // method returns before run(), so neither the opcode line nor the exit line is logged.
    uint32_t status = loadCtrlRef(ctrlId, word);
    if (status != 0)
        return status;
    return run(ctrlId, name, exitLine);
}

uint32_t FacadeCmd::runWithRef(uint32_t ctrlId, const char* name, const RunLog& log, unsigned word)
{
    // Same order as in the overload above; only the choice of log lines differs.
    uint32_t status = loadCtrlRef(ctrlId, word);
    if (status != 0)
        return status;
    return run(ctrlId, name, log);
}
