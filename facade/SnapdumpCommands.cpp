// Snapdumps: properties, the list, data by pieces, clear, enhanced settings
// and on-demand snapdumps.
#include <cstring>

#include "base/AnswerClaim.h"
#include "output/DebugLog.h"
#include "facade/FacadeCmd.h"
#include "facade/UnfitAnswer.h"
#include "facade/VantorumFacade.h"

namespace {
// A record sized by its own header. Its length travels as 16 bits, so a
// larger record would be sent cut short: it is refused instead.
constexpr uint32_t kMaxRecordLength = 0xFFFF;
}  // namespace

// Reads three records of one size in a single command. The caller passes the addresses of its own
// pointers, and the loop hands these over in the order current, populated, modifiable; that order
// tells the answers apart, so it must not change.
uint32_t VantorumFacade::getSnapdumPropInfo(uint32_t ctrlId, uint8_t** current, uint8_t** populated,
                                            uint8_t** modifiable)
{
    debugLog(3, "VantorumFacade::getSnapdumPropInfo Entering");
    FacadeCmd c(this, KV8_DCMD_SNAPDUMP_PROP_GET);
    for (uint8_t** r : {current, populated, modifiable})
        c.fromRecord(*r, KV8_SNAPDUMP_PROP_SIZE, "properties record");
    return c.run(ctrlId, "VantorumFacade::getSnapdumPropInfo", kLogExitCode);
}

// Sends the command once with a small buffer and a second time only when the answer counts more
// than one snapdump. Both sends use the same FacadeCmd, so only the buffer differs.
uint32_t VantorumFacade::getSnapdumpInfo(uint32_t ctrlId, fw::HeldAnswer* list)
{
    debugLog(3, "VantorumFacade::getSnapdumpInfo Entering");
    FacadeCmd c(this, KV8_DCMD_SNAPDUMP_LIST_GET);
    debugLog(3, "VantorumFacade::getSnapdumpInfo DCMD OpCode: 0x%X", c.opcode());
    // Room for the header and one snapdump first; more are read again with
    // the size the answer gives.
    c.array(list, sizeof(KV8_SNAPDUMP_INFO), KV8_SNAPDUMP_LIST_FIRST_SIZE);
    uint32_t status = c.issue(ctrlId);
    debugLog(4, "VantorumFacade::getSnapdumpInfo - VT return code:0x%x", status);
    // The count is looked at only after a success. A failed first read leaves claimed at 0, which
    // skips the second send and carries the failure down to the common exit.
    const uint16_t claimed = status == 0 ? fw::ReplyArrayView(*list, sizeof(KV8_SNAPDUMP_INFO)).available() : 0;
    if (claimed > 1) {
        debugLog(4, "VantorumFacade::getSnapdumpInfo - Snapdump count:%d", claimed);
        c.growArrays();
        debugLog(3, "VantorumFacade::getSnapdumpInfo DCMD OpCode: 0x%X", c.opcode());
        status = c.issue(ctrlId);
        debugLog(4, "VantorumFacade::getSnapdumpInfo - VT return code:0x%x", status);
    }
    // Runs on every path, also after a failure or a count of 0 or 1, and its result replaces the
    // status that decides whether the arrays are freed.
    status = c.rereadWhileOutgrown(ctrlId, status);
    if (status != 0)
        c.freeArrays();
    debugLog(3, "VantorumFacade::getSnapdumpInfo - Exiting with retCode:0x%x", status);
    return status;
}

// The caller keeps one request block per piece: its header is filled in here, and bytes 12 to 15
// must already hold the wanted number of data bytes.
uint32_t VantorumFacade::getSnapdumpData(uint32_t ctrlId, uint8_t* request, uint8_t** data)
{
    debugLog(3, "VantorumFacade::getSnapdumpData Entering");
    FacadeCmd c(this, KV8_DCMD_SNAPDUMP_DATA_GET);
    facade::setSingleHeader(request, KV8_SNAPDUMP_DATA_REQUEST_SIZE);
    uint32_t pieceLength = facade::u32At(request, 12);
    c.to(request, KV8_SNAPDUMP_DATA_REQUEST_SIZE);
    // The 8 extra bytes hold the header in front of the data: a request for 4096 bytes gets a
    // buffer of 4104.
    c.from(*data, pieceLength + 8u);
    debugLog(3, "VantorumFacade::getSnapdumpData DCMD OpCode: 0x%X", c.opcode());
    uint32_t status = c.issue(ctrlId);
    // A piece holds availableSizeInBytes - 8 data bytes; the reader appends
    // them and moves on by that much. A piece without data, or claiming more
    // than arrived (never more than was asked for), would stall the reader,
    // overrun its buffer or put bytes in the file that never came.
    if (status == 0) {
        // The size at byte 4 counts the header too: 4104 means 4096 data bytes. A size of 8 or
        // less becomes 0 below, as a plain subtraction would wrap 5 round to a huge length.
        const uint32_t answered = facade::u32At(*data, 4);
        // Index 1 is the reply, described after the request. On a misfit, failUnfitAnswer also
        // replaces the success recorded for this command, so lastOutcome() agrees with the status
        // returned.
        if (!answerClaimHeld(answered > 8 ? answered - 8u : 0u, 8, c.arrived(1)))
            status = failUnfitAnswer(VT8_STATUS_DATA_BUF_LENGTH, kSnapdumpPieceUnfit);
    }
    debugLog(3, "VantorumFacade::getSnapdumpData - Exiting with retCode:0x%x", status);
    return status;
}

uint32_t VantorumFacade::clearSnapdump(uint32_t ctrlId)
{
    debugLog(3, "VantorumFacade::clearSnapdump Entering");
    FacadeCmd c(this, KV8_DCMD_SNAPDUMP_CLEAR);
    return c.runWithRef(ctrlId, "VantorumFacade::clearSnapdump", kLogDash);
}

uint32_t VantorumFacade::setSnapdumpProp(uint32_t ctrlId, uint8_t* properties)
{
    debugLog(3, "VantorumFacade::setSnapdumpProp Entering");
    FacadeCmd c(this, KV8_DCMD_SNAPDUMP_PROP_SET);
    c.record(properties, KV8_SNAPDUMP_PROP_SIZE);
    return c.run(ctrlId, "VantorumFacade::setSnapdumpProp", kLogDash);
}

// The record must have at least 8 readable bytes, since its length is taken from bytes 4 to 7, and
// then as many bytes as that length says. A length of 0xFFFF passes; 0x10000 is refused before
// anything is sent.
uint32_t VantorumFacade::setEnhancedSnapdumpInfo(uint32_t ctrlId, uint8_t* record, KV8_DCMD_MBOX mbox)
{
    debugLog(3, "VantorumFacade::setEnhancedSnapdumpInfo Entering");
    uint32_t length = facade::u32At(record, 4);
    if (length > kMaxRecordLength)
        return VT8_STATUS_INVALID_PARAMETER;
    FacadeCmd c(this, KV8_DCMD_SNAPDUMP_ENHANCED_SET);
    // This overwrites the whole mailbox, so it has to come before loadCtrlRef: done later, it
    // would wipe whatever that step stores there.
    std::memcpy(&c.frame.mbox, &mbox, sizeof(mbox));
    uint32_t status = c.loadCtrlRef(ctrlId);
    if (status != 0)
        return status;
    facade::setHeaderType(record, VT8_HEADER_TYPE_SINGLE);
    c.to(record, length);
    return c.run(ctrlId, "VantorumFacade::setEnhancedSnapdumpInfo", kLogDash);
}

// Input and functions are each optional. When functions is given, *results must already point to a
// buffer at least as large as the functions array needs, because its header is written here and
// the same size is used for both.
uint32_t VantorumFacade::getOndemandSnapdumpInfo(uint32_t ctrlId, uint8_t** reply, uint8_t* input,
                                                 uint8_t* functions, uint8_t** results,
                                                 KV8_DCMD_MBOX mbox)
{
    debugLog(3, "VantorumFacade::getOndemandSnapdumpInfo Entering");
    uint32_t inputLength = input ? facade::u32At(input, 4) : 0;
    if (inputLength > kMaxRecordLength)
        return VT8_STATUS_INVALID_PARAMETER;
    FacadeCmd c(this, KV8_DCMD_SNAPDUMP_ONDEMAND);
    uint32_t status = c.loadCtrlRef(ctrlId);
    if (status != 0)
        return status;
    // Only byte 4 of the caller's mailbox is used, and a given input forces it to 1 whatever the
    // caller set.
    c.frame.mbox.b[4] = input ? 1 : mbox.b[4];
    debugLog(3, "VantorumFacade::getOndemandSnapdumpInfo DCMD OpCode: 0x%X mbox.b[4]=%d", c.opcode(),
           c.frame.mbox.b[4]);
    c.fromRecord(*reply, KV8_SNAPDUMP_ONDEMAND_REPLY_SIZE, "snapdump record");
    if (input) {
        facade::setHeaderType(input, VT8_HEADER_TYPE_SINGLE);
        c.to(input, inputLength);
    }
    // The frame and its placeholder take positions 0 and 1, the reply 2 and the input 3. Without
    // an input, the empty buffer fills position 3; otherwise the lists would slide to 3 and 4.
    if (functions) {
        // The lists always sit at positions 4 and 5.
        if (!input)
            c.empty();
        uint32_t size = facade::arrayNeed(functions);
        facade::setHeaderType(functions, VT8_HEADER_TYPE_ARRAY);
        facade::setHeaderType(*results, VT8_HEADER_TYPE_ARRAY);
        c.to(functions, size);
        c.fromArray(*results, size, 4);
    }
    return c.run(ctrlId, "VantorumFacade::getOndemandSnapdumpInfo", kLogDashNoOpcode);
}

// The mailbox parameter is unnamed because nothing reads it: values a caller puts there have no
// effect.
uint32_t VantorumFacade::clearEnhancedDebugSnapdump(uint32_t ctrlId, KV8_DCMD_MBOX)
{
    debugLog(3, "VantorumFacade::clearEnhancedDebugSnapdump Entering");
    FacadeCmd c(this, KV8_DCMD_SNAPDUMP_ENHANCED_CLEAR);
    return c.runWithRef(ctrlId, "VantorumFacade::clearEnhancedDebugSnapdump", kLogDash);
}
