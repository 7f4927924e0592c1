// Library services the core calls into: the print-string request, the
// controller-information handler, and the handlers of the other library
// areas. Handlers that this build does not serve yet answer "invalid command"
// (0x10000005) so that a caller sees a refusal, never a false success.
#include <cstring>

#include "storagelib/Vt8Internal.h"

namespace {

uint32_t notServed(LibCmdParam* plcp, const char* who)
{
    vt8DebugLog(VT8_DBG_ERROR, "%s: not served by this library build", who);
    plcp->cmdRsp.VTStatus = VT8_STATUS_INVALID_COMMAND;
    return VT8_STATUS_INVALID_COMMAND;
}

}  // namespace

uint32_t pelGetPrintStringsAction(uint32_t ctrlId, uint16_t firstCode, uint8_t* buffer4096, uint8_t* reply28,
                                  uint64_t context, uint32_t* status)
{
    Mpi3PELRequest req;
    std::memset(&req, 0, sizeof req);
    req.header.function = MPI3_FUNCTION_PERSISTENT_EVENT_LOG;
    req.Action = MPI3_PEL_ACTION_GET_PRINT_STRINGS;
    req.StartingEventCode = firstCode;
    VT8_DATA_BUF_T bufs[3];
    std::memset(bufs, 0, sizeof bufs);
    bufs[0].u.address = vt8BufAddr(&req);
    bufs[0].length = sizeof req;
    bufs[0].flags = VT8_DATA_FLAG_IN_TO_LIB;
    bufs[1].u.address = vt8BufAddr(reply28);
    bufs[1].length = sizeof(Mpi3PELReply);
    bufs[1].flags = VT8_DATA_FLAG_OUT_OF_LIB;
    bufs[2].u.address = vt8BufAddr(buffer4096);
    bufs[2].length = MPI3_PRINT_STRING_BUFFER_SIZE;
    bufs[2].flags = VT8_DATA_FLAG_OUT_OF_LIB;
    VT8_MPI_COMMAND_PARAM_T block;
    block.ctrlId = ctrlId;
    block.numDataBufElements = 3;
    block.timeout = 0;
    block.context = context;
    block.pVt8Rsp = nullptr;
    block.databuf = bufs;
    uint32_t com = 0;
    uint32_t rc = issuePELCmd(&block, &com);
    if (status)
        *status = com;
    return rc;
}





void cleanUpAenRegistration()
{
    // No registration is ever made by this build; only the lock goes.
    vt8DebugLog(VT8_DBG_DETAIL, "%s: gVT8Aen.regCount=%d", __func__, static_cast<int>(gVT8Aen.regCount));
    if (destroyMutex(&gVT8Aen.regMutex) != 0)
        vt8DebugLog(VT8_DBG_ERROR, "%s: destroyMutex failed", __func__);
}

uint32_t registerAENs(LibCmdParam* plcp) { return notServed(plcp, __func__); }
uint32_t unRegisterAENs(LibCmdParam* plcp) { return notServed(plcp, __func__); }
uint32_t getTopologyInfo(LibCmdParam* plcp) { return notServed(plcp, __func__); }
uint32_t pelGetSequenceNumber(LibCmdParam* plcp) { return notServed(plcp, __func__); }
uint32_t pelGetCount(LibCmdParam* plcp) { return notServed(plcp, __func__); }
uint32_t pelGetLog(LibCmdParam* plcp) { return notServed(plcp, __func__); }
uint32_t pelGetPrintStrings(LibCmdParam* plcp) { return notServed(plcp, __func__); }
uint32_t pelClear(LibCmdParam* plcp) { return notServed(plcp, __func__); }
uint32_t pelAcknowledge(LibCmdParam* plcp) { return notServed(plcp, __func__); }
