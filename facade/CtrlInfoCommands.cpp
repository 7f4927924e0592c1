// Controller information, property, query-list, function-list, PCI and
// configuration-page commands, and what every DCMD method shares.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "output/DebugLog.h"
#include "facade/FacadeCmd.h"
#include "facade/UnfitAnswer.h"
#include "facade/VantorumFacade.h"
#include "storagelib/abi/Kv8CtrlFunc.h"

// Frames controller commands, issues them and brings back the answers: information records,
// properties, a query bitmap, function lists, the PCI record and configuration pages. A command
// built by hand goes through initDcmdFrame, addDcmdFrame, its data buffers and then issueDcmd, in
// that order; other methods let a FacadeCmd do this work. Answers of unknown length are first read
// into a buffer of a fixed size and, when their count shows that they need more, read again with
// room for all. A zero status means success throughout.
void VantorumFacade::initDcmdFrame(VT8_DCMD_PASSTHRU_T* frame, uint32_t opcode)
{
    // Zeroing comes first so that the mailbox and the other fields not set below start out as
    // zero.
    std::memset(frame, 0, sizeof(*frame));
    frame->header.info = VT8_HEADER_TYPE_SINGLE;
    frame->header.availableSizeInBytes = VT8_DCMD_FRAME_SIZE;
    frame->opcode = opcode;
}

// The list entry refers to the frame by address, so the frame must stay alive until the command
// has been issued. The empty second entry takes position 1, which makes the data buffers start at
// 2.
void VantorumFacade::addDcmdFrame(ArrayList<_VT8_DATA_BUF_T>* list, VT8_DCMD_PASSTHRU_T* frame)
{
    list->add(makeDataBuf(frame, VT8_DCMD_FRAME_SIZE, VT8_DATA_FLAG_IN_TO_LIB));
    list->add(makeDataBuf(nullptr, 0, VT8_DATA_FLAG_IN_TO_LIB));
}

// Clears rsp so that no bytes of an earlier command can pass for this one's reply; it must hold
// VT8_CMD_RSP_SIZE bytes. The list stays with the caller, who adds all buffers before the call and
// deletes the list after it.
uint32_t VantorumFacade::issueDcmd(uint32_t ctrlId, ArrayList<_VT8_DATA_BUF_T>* list, uint8_t* rsp)
{
    std::memset(rsp, 0, VT8_CMD_RSP_SIZE);
    return issueVantorumCmd(ctrlId, list->getCount(), VT8_CMD_TYPE_MPI, VT8_DCMD_PASSTHRU, rsp, list,
                            0, nullptr, 0);
}

// Tells whether the first-call buffers were big enough: false as soon as one array answer needs
// more than VT8_TWO_CALL_FIRST_SIZE. A null list and answers without an array header count as
// enough.
bool VantorumFacade::isBufferLengthEnough(ArrayList<_VT8_DATA_BUF_T>* dataBufs)
{
    if (!dataBufs)
        return true;
    for (unsigned short i = 2; i < dataBufs->getCount(); ++i) {
        _VT8_DATA_BUF_T d = dataBufs->get(i);
        // A header can only be read from a buffer that holds one.
        if (d.length < 8 || d.u.address == 0)
            continue;
        const uint8_t* buffer = reinterpret_cast<const uint8_t*>(d.u.address);
        if (vt8HeaderType(buffer[0]) != VT8_HEADER_TYPE_ARRAY)
            continue;
        // The need is held against the first-call size, not against d.length; a need of exactly
        // that size is still enough.
        if (facade::arrayNeed(buffer) > VT8_TWO_CALL_FIRST_SIZE)
            return false;
    }
    return true;
}

// Reads the whole static information record just to pick out one field. On failure *ctrlRef keeps
// the value the caller put there.
uint32_t VantorumFacade::getUpdatedCtrlRef(uint32_t ctrlId, uint32_t* ctrlRef)
{
    debugLog(3, "VantorumFacade::getUpdatedCtrlRef Entering");
    uint8_t* info = facade::newZeroed(KV8_CTRL_STATIC_INFO_BYTES);
    FacadeCmd c(this, KV8_DCMD_CTRL_INFO_GET);
    debugLog(3, "VantorumFacade::getUpdatedCtrlRef DCMD OpCode: 0x%X", c.opcode());
    c.fromRecord(info, KV8_CTRL_STATIC_INFO_BYTES, "static information record");
    uint32_t status = c.issue(ctrlId);
    if (status == 0)
        std::memcpy(ctrlRef, info + offsetof(KV8_CTRL_STATIC_INFO, ctrlRef), sizeof(uint32_t));
    debugLog(3, "VantorumFacade::getUpdatedCtrlRef Exiting ctrlRef:%d", *ctrlRef);
    delete[] info;
    return status;
}

// Apart from the receptacle list, the results go into buffers the caller has allocated, each mask
// being as large as the record it belongs to. The receptacle list is the one part of varying
// length and the reason for the two-call issue.
uint32_t VantorumFacade::getControllerInfo(uint32_t ctrlId, uint8_t** staticInfo,
                                           uint8_t** dynamicInfo, fw::HeldAnswer* receptacles,
                                           uint8_t** oemBlock, uint8_t** staticMask,
                                           uint8_t** dynamicMask)
{
    debugLog(3, "VantorumFacade::getControllerInfo Entering");
    FacadeCmd c(this, KV8_DCMD_CTRL_INFO_GET);
    debugLog(3, "VantorumFacade::getControllerInfo DCMD OpCode: 0x%X", c.opcode());
    c.fromRecord(*staticInfo, KV8_CTRL_STATIC_INFO_BYTES, "static information record");
    c.fromRecord(*dynamicInfo, KV8_CTRL_DYNAMIC_INFO_BYTES, "dynamic information record");
    c.array(receptacles, KV8_CTRL_RECEPTACLE_FIELDS);
    c.from(*oemBlock, KV8_CTRL_INFO_EXTRA_BYTES);
    c.fromRecord(*staticMask, KV8_CTRL_STATIC_INFO_BYTES, "static information mask");
    c.fromRecord(*dynamicMask, KV8_CTRL_DYNAMIC_INFO_BYTES, "dynamic information mask");
    uint32_t status = c.issueTwoCall(
        ctrlId,
        [&] {
            debugLog(4, "VantorumFacade::getControllerInfo - ReceptacleCount:%d ReceptacleSize:%d",
                     facade::arrayCount(receptacles->bytes()), facade::arrayElement(receptacles->bytes()));
        },
        "VantorumFacade::getControllerInfo - VT return code:0x%x", 4);
    debugLog(3, "VantorumFacade::getControllerInfo Exiting retCode:0x%x", status);
    return status;
}

uint32_t VantorumFacade::getCtrlProperties(uint32_t ctrlId, uint8_t** current, uint8_t** populated,
                                           uint8_t** modifiable, uint8_t** defaults)
{
    debugLog(3, "VantorumFacade::getCtrlProperties Entering");
    FacadeCmd c(this, KV8_DCMD_CTRL_PROP_GET);
    // The four records have the same size, so a swapped order would not show up as a length error.
    c.fromRecord(*current, KV8_CTRL_PROP_BYTES, "current properties record");
    c.fromRecord(*populated, KV8_CTRL_PROP_BYTES, "populated mask");
    c.fromRecord(*modifiable, KV8_CTRL_PROP_BYTES, "modifiable mask");
    c.fromRecord(*defaults, KV8_CTRL_PROP_BYTES, "default properties record");
    return c.run(ctrlId, "VantorumFacade::getCtrlProperties", kLogReported);
}

// Builds the command by hand: the frame and the reply block live on the stack until issueDcmd
// returns, and the list is deleted only after that.
uint32_t VantorumFacade::setControllerProperties(uint32_t ctrlId, uint8_t* properties)
{
    debugLog(3, "VantorumFacade::setControllerProperties - Entering");
    ArrayList<_VT8_DATA_BUF_T>* list = new ArrayList<_VT8_DATA_BUF_T>(4);
    VT8_DCMD_PASSTHRU_T frame;
    uint8_t rsp[VT8_CMD_RSP_SIZE];
    initDcmdFrame(&frame, KV8_DCMD_CTRL_PROP_SET);
    debugLog(3, "VantorumFacade::setControllerProperties DCMD OpCode: 0x%X", frame.opcode);
    addDcmdFrame(list, &frame);
    list->add(makeDataBuf(properties, KV8_CTRL_PROP_BYTES, VT8_DATA_FLAG_IN_TO_LIB));
    uint32_t status = issueDcmd(ctrlId, list, rsp);
    delete list;
    debugLog(3, "VantorumFacade::setControllerProperties Exiting with retCode:0x%x", status);
    return status;
}

// Issues the query with a first-size buffer, reads the number of valid bits, and issues it again
// only if that many bits need a larger buffer. On any failure, the final check included, bitmap is
// reset, so the caller gets no partial answer.
uint32_t VantorumFacade::getQueryList(uint32_t ctrlId, fw::HeldAnswer* bitmap, KV8_QUERY_BLOCK query)
{
    debugLog(3, "VantorumFacade::getQueryList Entering");
    uint32_t queryValue;
    // Bytes 4 to 7 of the query block hold the value; prepare puts it in the second mailbox word.
    std::memcpy(&queryValue, query.b + 4, sizeof(queryValue));
    uint32_t size = VT8_TWO_CALL_FIRST_SIZE;
    FacadeCmd c(this, KV8_DCMD_QUERY_LIST_GET);
    // Captures by reference, so a second run picks up the new size. Each run gives bitmap a fresh
    // zeroed buffer and clears the command's buffer entries before adding it; otherwise the
    // command would still list the earlier buffer.
    auto prepare = [&]() {
        c.refreshFrame();
        debugLog(3, "VantorumFacade::getQueryList DCMD OpCode: 0x%X QueryType:%d QueryValue:%d", c.opcode(),
                 query.b[0], queryValue);
        c.frame.mbox.b[0] = query.b[0];
        c.frame.mbox.w[1] = queryValue;
        bitmap->take(facade::newZeroed(size), size, 0);
        c.clearBuffers();
        c.from(bitmap->buffer(), size);
    };
    prepare();
    uint32_t status = c.issue(ctrlId);
    debugLog(4, "VantorumFacade::getQueryList - VT return code:0x%x", status);
    if (status == 0) {
        // prepare set the arrived length to 0, so the real one has to be recorded before the shape
        // is read.
        bitmap->setArrived(c.arrived(0));
        const uint16_t validBits = fw::readBitmapShape(*bitmap).bits;
        debugLog(4, "VantorumFacade::getQueryList - numberOfValidBits:%d", validBits);
        if (validBits > 0) {
            const uint32_t bitmapSize = facade::bitmapBytes(validBits);
            debugLog(4, "VantorumFacade::getQueryList - bitmapSize:%d", bitmapSize);
            if (bitmapSize > VT8_TWO_CALL_FIRST_SIZE) {
                size = bitmapSize;
                prepare();
                status = c.issue(ctrlId);
                debugLog(4, "VantorumFacade::getQueryList - VT return code:0x%x", status);
                if (status == 0)
                    bitmap->setArrived(c.arrived(0));
            }
        }
    }
    if (status == 0) {
        // Every word the count claims arrived, within the buffer the count
        // of the first answer sized: callers read no bit past them.
        const fw::BitmapView view(*bitmap, size);
        if (!view.fits())
            status = failUnfitAnswer(VT8_STATUS_DATA_BUF_LENGTH, view.unfitWords("answer"));
    }
    if (status != 0)
        bitmap->reset();
    debugLog(3, "VantorumFacade::getQueryList Exiting with retCode:0x%x", status);
    return status;
}

uint32_t VantorumFacade::getControllerFunctionInfo(uint32_t ctrlId, fw::HeldAnswer* funcList,
                                                   fw::HeldAnswer* funcMask)
{
    debugLog(3, "VantorumFacade::getControllerFunctionInfo Entering\n");
    FacadeCmd c(this, KV8_DCMD_CTRL_FUNC_INFO_GET);
    c.array(funcList, KV8_CTRL_FUNC_INFO_BYTES);
    c.array(funcMask, KV8_CTRL_FUNC_INFO_BYTES);
    debugLog(3, "VantorumFacade::getControllerFunctionInfo DCMD OpCode: 0x%X", c.opcode());
    uint32_t status = c.issue(ctrlId);
    debugLog(3, "VantorumFacade::getControllerFunctionInfo retCode:0x%x", status);
    status = c.reissueIfShort(ctrlId, status, "VantorumFacade::getControllerFuncInfo", [&] {
        uint16_t functions = facade::arrayCount(funcList->bytes());
        uint16_t masks = facade::arrayCount(funcMask->bytes());
        debugLog(4, "VantorumFacade::getControllerFuncInfo - funcCount:%d funcPopCount=%d", functions, masks);
        // Without functions there is nothing to fetch again, whatever the mask count says.
        if (functions == 0)
            return false;
        debugLog(3, "VantorumFacade::getControllerFuncInfo DCMD OpCode: 0x%X ", c.opcode());
        return true;
    });
    debugLog(3, "VantorumFacade::getControllerFuncInfo Exiting with retCode:0x%x", status);
    return status;
}

// This is not a DCMD: no frame leads the list, so the PCI record is buffer 0. The caller must have
// allocated VT8_PCI_INFO_SIZE bytes for it.
uint32_t VantorumFacade::getPCIInfo(uint32_t ctrlId, uint8_t** pciInfo)
{
    debugLog(3, "VantorumFacade::getPCIInfo Entering");
    ArrayList<_VT8_DATA_BUF_T>* list = new ArrayList<_VT8_DATA_BUF_T>(4);
    uint8_t rsp[VT8_CMD_RSP_SIZE];
    std::memset(rsp, 0, sizeof(rsp));
    list->add(makeDataBuf(*pciInfo, VT8_PCI_INFO_SIZE, VT8_DATA_FLAG_OUT_OF_LIB));
    uint32_t status = issueVantorumCmd(ctrlId, list->getCount(), VT8_CMD_TYPE_CTRL, VT8_GET_PCI_INFO,
                                       rsp, list, 0, nullptr, 0);
    delete list;
    debugLog(3, "VantorumFacade::getPCIInfo Exiting - retCode:0x%x", status);
    return status;
}

// The page buffer takes its flag from direction, so the caller decides which way the page travels.
// The request's header is rewritten in place, so its type and size need not be set beforehand.
uint32_t VantorumFacade::issueMPIConfigPagePassthru(uint32_t ctrlId, VT8_CONFIG_PAGE_INFO* request,
                                                    uint8_t* page, uint16_t pageLength,
                                                    uint8_t direction)
{
    debugLog(3, "VantorumFacade::issueMPIConfigPagePassthru Entering");
    ArrayList<_VT8_DATA_BUF_T>* list = new ArrayList<_VT8_DATA_BUF_T>(4);
    uint8_t rsp[VT8_CMD_RSP_SIZE];
    std::memset(rsp, 0, sizeof(rsp));
    // The low three bits hold the type and the upper five are kept: an info of 0xA5 is cut to 0xA0
    // before the type is put in.
    request->header.info = static_cast<uint8_t>((request->header.info & ~0x07) | VT8_HEADER_TYPE_SINGLE);
    request->header.availableSizeInBytes = sizeof(VT8_CONFIG_PAGE_INFO);
    list->add(makeDataBuf(request, sizeof(VT8_CONFIG_PAGE_INFO), VT8_DATA_FLAG_IN_TO_LIB));
    list->add(makeDataBuf(page, pageLength, direction));
    uint32_t status = issueVantorumCmd(ctrlId, list->getCount(), VT8_CMD_TYPE_MPI,
                                       VT8_CONFIG_PAGE_PASSTHRU, rsp, list, 0, nullptr, 0);
    delete list;
    debugLog(4, "VantorumFacade::issueMPIConfigPagePassthru - Exiting with retCode:0x%x", status);
    return status;
}
