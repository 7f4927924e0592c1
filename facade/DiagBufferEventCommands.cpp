// Host diagnostic buffers (library services) and the controller's persistent
// event log.
#include <cstring>
#include <string>
#include <utility>

#include "output/DebugLog.h"
#include "facade/FacadeCmd.h"
#include "facade/UnfitAnswer.h"
#include "facade/VantorumFacade.h"

namespace {
// Count at 10 and entry size at 14 of a diagnostic buffer list.
// Readers walk 24-byte entries: an answer naming smaller ones still needs
// that much room for each.
inline uint32_t diagListBytes(const uint8_t* list)
{
    uint32_t n = facade::u16At(list, 10);
    uint32_t element = facade::u16At(list, 14);
    if (element < 24)
        element = 24;
    return n > 1 ? (n - 1) * element + VT8_DIAG_BUFFER_LIST_FIRST_SIZE : VT8_DIAG_BUFFER_LIST_FIRST_SIZE;
}

// Register and refresh: a zeroed request naming the buffer type at its own
// offset for each command.
uint32_t diagBufferRequest(VantorumFacade* f, uint32_t ctrlId, uint16_t cmd, const char* name,
                           unsigned typeOffset, uint8_t bufferType)
{
    debugLog(3, "%s Entering", name);
    FacadeCmd c(f, VT8_CMD_TYPE_CTRL, cmd);
    uint8_t request[VT8_DIAG_BUFFER_REQUEST_SIZE] = {};
    request[typeOffset] = bufferType;
    c.to(request, sizeof(request));
    return c.run(ctrlId, name, kLogReturnCode);
}
}  // namespace

uint32_t VantorumFacade::issueDiagBufferRegister(uint32_t ctrlId, uint8_t bufferType)
{
    return diagBufferRequest(this, ctrlId, VT8_DIAG_BUFFER_REGISTER,
                             "VantorumFacade::issueDiagBufferRegister", 13, bufferType);
}

uint32_t VantorumFacade::issueDiagBufferRefresh(uint32_t ctrlId, uint8_t bufferType)
{
    return diagBufferRequest(this, ctrlId, VT8_DIAG_BUFFER_REFRESH,
                             "VantorumFacade::issueDiagBufferRefresh", 8, bufferType);
}

uint32_t VantorumFacade::getDiagBufferQuery(uint32_t ctrlId, fw::HeldAnswer* list)
{
    debugLog(3, "VantorumFacade::getDiagBufferQuery Entering");
    FacadeCmd c(this, VT8_CMD_TYPE_CTRL, VT8_DIAG_BUFFER_QUERY);
    fw::HeldAnswer held;
    uint32_t size = VT8_DIAG_BUFFER_LIST_FIRST_SIZE;
    auto read = [&](uint32_t bytes) {
        size = bytes;
        held.take(facade::newZeroed(size), size, 0);
        c.clearBuffers();
        c.from(held.buffer(), size);
        c.smallParams = 0;
        const uint32_t status = c.issue(ctrlId);
        held.setArrived(status == 0 ? c.arrived(0) : 0);
        return status;
    };
    uint32_t status = read(VT8_DIAG_BUFFER_LIST_FIRST_SIZE);
    if (status == 0 && facade::claimPastLimit(diagListBytes(held.bytes())))
        return c.failPastLimit(ctrlId);
    if (status == 0 && facade::u16At(held.bytes(), 10) > 1) {
        debugLog(4, "VantorumFacade::getDiagBufferQuery - totBuffSize:%lld",
                 static_cast<long long>(diagListBytes(held.bytes())));
        status = read(diagListBytes(held.bytes()));
    }
    // The list may grow between two reads (another buffer registered): it
    // is read again with the size the latest answer gives, a bounded number
    // of times, and never handed on holding fewer entries than it claims.
    for (unsigned n = 0; status == 0 && diagListBytes(held.bytes()) > size && n < FacadeCmd::kOutgrownRereads; ++n) {
        if (facade::claimPastLimit(diagListBytes(held.bytes())))
            return c.failPastLimit(ctrlId);
        c.logOutgrown();
        status = read(diagListBytes(held.bytes()));
    }
    if (status == 0 && diagListBytes(held.bytes()) > size)
        status = c.failOutgrown(ctrlId);
    // The entries are a list under the header at byte 8, read only within
    // what arrived: one that places fewer than it claims in a buffer with
    // room for all, or past what arrived, is a failed read of it.
    if (status == 0) {
        const fw::ArrayShape shape =
            fw::readArrayShape(held.answer().part(8), sizeof(VT8_DIAG_BUFFER_ENTRY_T), size - 8);
        if (held.arrived() < 16 || shape.unfit != fw::ArrayUnfit::None) {
            const std::string why = shape.unfit != fw::ArrayUnfit::None
                                        ? fw::unfitWords(shape)
                                        : "only " + std::to_string(held.arrived()) + " bytes of its answer arrived";
            debugLog(4, "VantorumFacade::getDiagBufferQuery - %s", why.c_str());
            status = failUnfitAnswer(VT8_STATUS_DATA_BUF_LENGTH, why);
        }
    }
    if (status == 0)
        *list = std::move(held);
    debugLog(3, "VantorumFacade::getDiagBufferQuery Exiting - retCode:0x%x", status);
    return status;
}

uint32_t VantorumFacade::getDiagBufferRead(uint32_t ctrlId, uint8_t** request, uint8_t** data)
{
    debugLog(3, "VantorumFacade::getDiagBufferRead Entering");
    FacadeCmd c(this, VT8_CMD_TYPE_CTRL, VT8_DIAG_BUFFER_UPLOAD);
    // The library writes its header and the data after it.
    uint32_t length = facade::u32At(*request, 20) + 11u;
    c.to(*request, VT8_DIAG_BUFFER_READ_REQUEST_SIZE);
    c.from(*data, length);
    return c.run(ctrlId, "VantorumFacade::getDiagBufferRead", kLogDashRetCode);
}

uint32_t VantorumFacade::getEventSeqInfo(uint32_t ctrlId, uint8_t* sequence)
{
    debugLog(3, "VantorumFacade::getEventSeqInfo Entering");
    FacadeCmd c(this, VT8_CMD_TYPE_PEL, VT8_PEL_GET_SEQUENCE_NUMBER);
    c.from(sequence, VT8_PEL_SEQUENCE_RECORD_SIZE);
    return c.run(ctrlId, "VantorumFacade::getEventSeqInfo", kLogRetCode);
}

uint32_t VantorumFacade::getEventCount(uint32_t ctrlId, uint8_t* request, uint8_t* reply)
{
    debugLog(3, "VantorumFacade::getEventCount Entering");
    FacadeCmd c(this, VT8_CMD_TYPE_PEL, VT8_PEL_GET_COUNT);
    c.record(request, VT8_PEL_REQUEST_SIZE);
    c.from(reply, VT8_PEL_REQUEST_SIZE);
    return c.run(ctrlId, "VantorumFacade::getEventCount", kLogRetCode);
}

uint32_t VantorumFacade::getEventLog(uint32_t ctrlId, uint8_t* request, uint8_t* events,
                                     uint8_t* descriptions, uint8_t* details, uint8_t* fixedData,
                                     EventLogAnswer* answer)
{
    debugLog(3, "VantorumFacade::getEventLog Entering");
    *answer = EventLogAnswer();
    FacadeCmd c(this, VT8_CMD_TYPE_PEL, VT8_PEL_GET_LOG);
    c.record(request, VT8_PEL_REQUEST_SIZE);
    // Each output list offers the space its header names. The events are a
    // batch of those from the start on, whose count is of them all: the
    // next batch reads on from the last one placed, so it is no list to
    // read again with more room.
    c.from(events, static_cast<uint32_t>(facade::arrayCount(events)) * VT8_EVENT_INFO_SIZE + 8u);
    for (uint8_t* list : {descriptions, details, fixedData})
        c.from(list, facade::u32At(list, 4) + 8u);
    uint32_t status = c.run(ctrlId, "VantorumFacade::getEventLog", kLogRetCode);
    if (status != 0)
        return status;
    // The events placed, and the text lists' entries within the bytes each
    // header says it used (itself included), must all have arrived.
    const fw::ReplyArrayView placed = fw::ReplyArrayView::batch(fw::Answer(events, c.arrived(1)), sizeof(VT8_EVENT_INFO));
    const fw::ClaimedRecordView texts(fw::Answer(descriptions, c.arrived(2)), 4, 0);
    const fw::ClaimedRecordView args(fw::Answer(details, c.arrived(3)), 4, 0);
    std::string why;
    if (!placed.fits())
        why = fw::unfitWords(placed.shape(), "event list");
    else if (!texts.fits())
        why = texts.unfitWords("event description list");
    else if (!args.fits())
        why = args.unfitWords("event detail list");
    if (!why.empty()) {
        debugLog(4, "VantorumFacade::getEventLog - %s", why.c_str());
        return failUnfitAnswer(VT8_STATUS_DATA_BUF_LENGTH, why);
    }
    answer->events = fw::Answer(events, c.arrived(1));
    answer->descriptions = texts.data();
    answer->details = args.data();
    return 0;
}

uint32_t VantorumFacade::clearEventLog(uint32_t ctrlId)
{
    debugLog(3, "VantorumFacade::clearEventLog Entering");
    FacadeCmd c(this, VT8_CMD_TYPE_PEL, VT8_PEL_CLEAR);
    return c.run(ctrlId, "VantorumFacade::clearEventLog", kLogRetCode);
}

uint32_t VantorumFacade::ackEventSeqNum(uint32_t ctrlId, uint8_t* request)
{
    debugLog(3, "VantorumFacade::ackEventSeqNum Entering");
    FacadeCmd c(this, VT8_CMD_TYPE_PEL, VT8_PEL_ACKNOWLEDGE);
    c.record(request, VT8_PEL_REQUEST_SIZE);
    return c.run(ctrlId, "VantorumFacade::ackEventSeqNum", kLogRetCode);
}
