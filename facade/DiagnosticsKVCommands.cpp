// Controller self-diagnostics.
#include <cstring>

#include "output/DebugLog.h"
#include "facade/FacadeCmd.h"
#include "facade/VantorumFacadeKV.h"

uint32_t VantorumFacadeKV::startAdapterDiag(uint32_t ctrlId, uint8_t** diagInfo, uint8_t** diagNames,
                                            KV8_DCMD_MBOX mbox)
{
    debugLog(3, "VantorumFacadeKV::startAdapterDiag - Entering");
    // The names come back twelve times larger than the header asks for.
    constexpr uint32_t kNameFactor = 12;
    uint8_t* input = facade::newZeroed(KV8_DIAG_INPUT_SIZE);
    uint8_t* info = facade::newZeroed(VT8_TWO_CALL_FIRST_SIZE);
    uint8_t* names = facade::newZeroed(VT8_TWO_CALL_FIRST_SIZE);
    FacadeCmd c(this, KV8_DCMD_ADAPTER_DIAG_START);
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
        *diagInfo = info;
        *diagNames = names;
    } else if (status != 0) {
        release(info, names);
    } else {
        debugLog(3, "VantorumFacadeKV::startAdapterDiag - Getting updated controller sequence number");
        status = c.loadCtrlRef(ctrlId);
        if (status != 0) {
            delete[] input;
            release(info, names);
            return status;
        }
        debugLog(3, "VantorumFacadeKV::startAdapterDiag - Updated controller sequence number:%d",
               c.frame.mbox.w[0]);
        debugLog(4, "VantorumFacadeKV::startAdapterDiag - diagInfoCount :%d", facade::arrayCount(info));
        debugLog(4, "VantorumFacadeKV::startAdapterDiag - diagNameCount :%d", facade::arrayCount(names));
        uint32_t infoSize = facade::arrayNeed(info);
        const uint64_t nameClaim =
            static_cast<uint64_t>(kNameFactor) * facade::arrayElement(names) * facade::arrayCount(names) + 8u;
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
        std::memset(input, 0, KV8_DIAG_INPUT_SIZE);
        c.refreshFrame();
        debugLog(3, "VantorumFacadeKV::startAdapterDiag DCMD OpCode: 0x%X", c.opcode());
        c.clearBuffers();
        c.to(input, KV8_DIAG_INPUT_SIZE);
        c.from(info2, infoSize);
        c.from(names2, nameSize);
        status = c.issue(ctrlId);
        debugLog(4, "VantorumFacadeKV::startAdapterDiag - VT return code:0x%x", status);
        release(info, names);
        // Lists that grew past the second read's buffers are not walked.
        if (status == 0 && (!facade::arrayHeld(info2, infoSize) || !facade::arrayHeld(names2, nameSize)))
            status = c.failOutgrown(ctrlId);
        if (status == 0) {
            *diagInfo = info2;
            *diagNames = names2;
        } else {
            release(info2, names2);
        }
    }
    delete[] input;
    debugLog(3, "VantorumFacadeKV::startAdapterDiag - Exiting with retCode:0x%x\n", status);
    return status;
}
