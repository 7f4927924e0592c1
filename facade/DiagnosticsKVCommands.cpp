// Controller self-diagnostics.
#include <cstring>

#include "output/DebugLog.h"
#include "facade/FacadeCmd.h"
#include "facade/UnfitAnswer.h"
#include "facade/VantorumFacadeKV.h"

namespace {
// The results and the names handed over with what arrived of them (the
// command's buffers 1 and 2); a list that is no list its reader may walk
// fails the read. The status.
uint32_t handOverDiagLists(FacadeCmd& c, uint8_t* info, uint32_t infoSize, uint8_t* names, uint32_t nameSize,
                           fw::HeldAnswer* diagInfo, fw::HeldAnswer* diagNames)
{
    // Both buffers pass to the holders here, before either list is checked, so the caller must not
    // free them afterwards, whatever status comes back.
    diagInfo->take(info, infoSize, c.arrived(1));
    diagNames->take(names, nameSize, c.arrived(2));
    const fw::ArrayShape shapes[2] = {fw::readArrayShape(*diagInfo, sizeof(KV8_DIAG_INFO), infoSize),
                                      fw::readArrayShape(*diagNames, sizeof(KV8_DIAG_NAME), nameSize)};
    // The first unfit list ends the read for both: with good results but bad names, diagInfo is
    // emptied too, so the caller gets two usable lists or none.
    for (const fw::ArrayShape& shape : shapes) {
        if (shape.unfit == fw::ArrayUnfit::None)
            continue;
        debugLog(4, "VantorumFacadeKV::startAdapterDiag - %s", fw::unfitWords(shape).c_str());
        diagInfo->reset();
        diagNames->reset();
        return failUnfitAnswer(VT8_STATUS_DATA_BUF_LENGTH, fw::unfitWords(shape));
    }
    return 0;
}

// What an array header in a buffer of `length` bytes claims, for the sizing
// of the second read.
fw::ArrayShape claimed(const uint8_t* buffer, uint32_t length)
{
    // Record size 0 is passed because only the header's count and element size are wanted here,
    // not its elements.
    return fw::readArrayShape(fw::Answer(buffer, length), 0);
}
}  // namespace

// Reads both lists with one or two commands. The first uses buffers of VT8_TWO_CALL_FIRST_SIZE;
// when it succeeds but the answer does not fit, the headers in those buffers size a second
// command. Until handOverDiagLists takes them, the buffers belong to this method, and the early
// returns free them themselves.
uint32_t VantorumFacadeKV::startAdapterDiag(uint32_t ctrlId, fw::HeldAnswer* diagInfo, fw::HeldAnswer* diagNames,
                                            KV8_DCMD_MBOX mbox)
{
    debugLog(3, "VantorumFacadeKV::startAdapterDiag - Entering");
    // The names come back twelve times larger than the header asks for.
    constexpr uint32_t kNameFactor = 12;
    uint8_t* input = facade::newZeroed(KV8_DIAG_INPUT_SIZE);
    uint8_t* info = facade::newZeroed(VT8_TWO_CALL_FIRST_SIZE);
    uint8_t* names = facade::newZeroed(VT8_TWO_CALL_FIRST_SIZE);
    FacadeCmd c(this, KV8_DCMD_ADAPTER_DIAG_START);
    // Only word 1 comes from the caller. Word 0 is left to loadCtrlRef, and the sequence number is
    // logged from there further down.
    c.frame.mbox.w[1] = mbox.w[1];
    auto release = [&](uint8_t* a, uint8_t* b) {
        delete[] a;
        delete[] b;
    };

    uint32_t status = c.loadCtrlRef(ctrlId);
    if (status != 0) {
        delete[] input;
        release(info, names);
        return status;
    }
    debugLog(3, "VantorumFacadeKV::startAdapterDiag DCMD OpCode: 0x%X", c.opcode());
    c.to(input, KV8_DIAG_INPUT_SIZE);
    c.from(info, VT8_TWO_CALL_FIRST_SIZE);
    c.from(names, VT8_TWO_CALL_FIRST_SIZE);
    status = c.issue(ctrlId);
    debugLog(4, "VantorumFacadeKV::startAdapterDiag - VT return code:0x%x", status);
    if (status == 0 && c.fits()) {
        status = handOverDiagLists(c, info, VT8_TWO_CALL_FIRST_SIZE, names, VT8_TWO_CALL_FIRST_SIZE, diagInfo,
                                   diagNames);
    } else if (status != 0) {
        release(info, names);
    } else {
        debugLog(3, "VantorumFacadeKV::startAdapterDiag - Getting updated controller sequence number");
        // The sequence number is fetched again after the first command, so that the second one
        // carries the current value.
        status = c.loadCtrlRef(ctrlId);
        if (status != 0) {
            delete[] input;
            release(info, names);
            return status;
        }
        debugLog(3, "VantorumFacadeKV::startAdapterDiag - Updated controller sequence number:%d",
               c.frame.mbox.w[0]);
        const fw::ArrayShape nameHeader = claimed(names, VT8_TWO_CALL_FIRST_SIZE);
        debugLog(4, "VantorumFacadeKV::startAdapterDiag - diagInfoCount :%d",
                 claimed(info, VT8_TWO_CALL_FIRST_SIZE).available);
        debugLog(4, "VantorumFacadeKV::startAdapterDiag - diagNameCount :%d", nameHeader.available);
        uint32_t infoSize = facade::arrayNeed(info);
        // With 5 names of 16 bytes the claim becomes 12 * 16 * 5 + 8 = 968 bytes. The product is
        // formed in 64 bits so that it meets the limit before it is narrowed to nameSize.
        const uint64_t nameClaim =
            static_cast<uint64_t>(kNameFactor) * nameHeader.element * nameHeader.available + 8u;
        if (facade::claimPastLimit(infoSize) || nameClaim > facade::kMaxArrayAnswer) {
            // Nothing is started for lists no controller keeps.
            status = c.failPastLimit(ctrlId);
            delete[] input;
            release(info, names);
            debugLog(3, "VantorumFacadeKV::startAdapterDiag - Exiting with retCode:0x%x\n", status);
            return status;
        }
        uint32_t nameSize = static_cast<uint32_t>(nameClaim);
        uint8_t* info2 = facade::newZeroed(infoSize);
        uint8_t* names2 = facade::newZeroed(nameSize);
        // The same input buffer is sent twice, so it is zeroed again to make both commands start
        // from identical input.
        std::memset(input, 0, KV8_DIAG_INPUT_SIZE);
        c.refreshFrame();
        debugLog(3, "VantorumFacadeKV::startAdapterDiag DCMD OpCode: 0x%X", c.opcode());
        c.clearBuffers();
        c.to(input, KV8_DIAG_INPUT_SIZE);
        c.from(info2, infoSize);
        c.from(names2, nameSize);
        status = c.issue(ctrlId);
        debugLog(4, "VantorumFacadeKV::startAdapterDiag - VT return code:0x%x", status);
        // The claims were already copied into infoSize and nameSize, so the first buffers can go
        // whatever the second command returned.
        release(info, names);
        // Lists that grew past the second read's buffers are not walked.
        if (status == 0 && (!facade::arrayHeld(info2, infoSize) || !facade::arrayHeld(names2, nameSize)))
            status = c.failOutgrown(ctrlId);
        // Lists that failed the size test above were not handed over and are freed here; after a
        // hand-over the holders own both.
        if (status == 0)
            status = handOverDiagLists(c, info2, infoSize, names2, nameSize, diagInfo, diagNames);
        else
            release(info2, names2);
    }
    delete[] input;
    debugLog(3, "VantorumFacadeKV::startAdapterDiag - Exiting with retCode:0x%x\n", status);
    return status;
}
