// Drive power states and drive reconfiguration (namespaces and formats).
#include <cstring>

#include "output/DebugLog.h"
#include "facade/FacadeCmd.h"
#include "facade/UnfitAnswer.h"
#include "facade/VantorumFacade.h"

// Sends a drive bitmap and reads back a result map of the same size. Input must hold bitmapSize
// bytes, and the holder gets a fresh zeroed buffer before the command goes out.
uint32_t VantorumFacade::setDrivePowerState(uint32_t ctrlId, uint32_t powerStateType, uint8_t* input,
                                            fw::HeldAnswer* result, uint32_t bitmapSize)
{
    debugLog(3, "VantorumFacade::setDrivePowerState Entering");
    FacadeCmd c(this, KV8_DCMD_PD_POWER_STATE_SET);
    // Only the low byte is sent: a type of 0x102 goes out as 0x02.
    c.frame.mbox.b[0] = static_cast<uint8_t>(powerStateType & 0xFF);
    result->take(facade::newZeroed(bitmapSize), bitmapSize, 0);
    c.to(input, bitmapSize);
    // This is slot 1, the index given to arrived() below. A slot made by from() has no holder
    // attached, so checkArrays() does not set the arrived length and this method does it itself.
    c.from(result->buffer(), bitmapSize);
    debugLog(3, "VantorumFacade::setDrivePowerState DCMD OpCode: 0x%X", c.opcode());
    uint32_t status = c.issue(ctrlId);
    // What arrived of the result map (a notice answers with it too); a map
    // whose count reaches past it fails a read that succeeded, and a reader
    // finds no drive in it.
    result->setArrived(c.arrived(1));
    // Only a success can be turned into a failure here. An error status from the command is kept,
    // so the caller sees the first cause.
    if (status == 0) {
        const fw::BitmapView map(*result, bitmapSize);
        if (!map.fits())
            status = failUnfitAnswer(VT8_STATUS_DATA_BUF_LENGTH, map.unfitWords("result map", "drives"));
    }
    debugLog(3, "VantorumFacade::setDrivePowerState Exiting with retCode:0x%x", status);
    return status;
}

uint32_t VantorumFacade::getReconfigurInfo(uint32_t ctrlId, uint8_t* summary, fw::HeldAnswer* entries,
                                           fw::HeldAnswer* formats, uint8_t* second, KV8_DCMD_MBOX mbox)
{
    debugLog(3, "VantorumFacade::getReconfigurInfo Entering");
    FacadeCmd c(this, KV8_DCMD_PD_RECONFIG_INFO_GET);
    c.frame.mbox.w[0] = mbox.w[0];
    debugLog(3, "VantorumFacade::getReconfigurInfo DCMD OpCode: 0x%X", c.opcode());
    // Clears the caller's record, so a short or failed answer leaves zeros in it and not earlier
    // contents. The buffer must hold KV8_PD_RECONFIG_RECORD_SIZE bytes.
    std::memset(summary, 0, KV8_PD_RECONFIG_RECORD_SIZE);
    c.fromRecord(summary, KV8_PD_RECONFIG_RECORD_SIZE, "reconfiguration record");
    // The two lists sit between the two fixed records, and the order of these four calls is the
    // order of the buffers in the command.
    c.array(entries, KV8_PD_RECONFIG_OPTION_SIZE);
    c.array(formats, KV8_PD_RECONFIG_FORMAT_SIZE);
    c.fromRecord(second, KV8_PD_RECONFIG_RECORD_SIZE, "second reconfiguration record");
    uint32_t status = c.issueTwoCall(ctrlId, [&] {
        debugLog(4, "VantorumFacade::getReconfigurInfo - pdReconfFmtCnt:%d pdFmtInfoCnt=%d",
               facade::arrayCount(entries->bytes()), facade::arrayCount(formats->bytes()));
    });
    debugLog(3, "VantorumFacade::getReconfigurInfo Exiting with retCode:0x%x", status);
    return status;
}

uint32_t VantorumFacade::issueDriveReconfigure(uint32_t ctrlId, uint8_t* params, KV8_DCMD_MBOX mbox)
{
    debugLog(3, "VantorumFacade::issueDriveReconfigure Entering");
    FacadeCmd c(this, KV8_DCMD_PD_RECONFIGURE);
    c.frame.mbox.w[0] = mbox.w[0];
    c.frame.mbox.w[1] = mbox.w[1];
    // Sent as the caller built it: unlike record(), to() writes no header, so params must already
    // carry a complete one.
    c.to(params, KV8_PD_RECONFIG_RECORD_SIZE);
    return c.run(ctrlId, "VantorumFacade::issueDriveReconfigure");
}

uint32_t VantorumFacade::getKVLdProgress(uint32_t ctrlId, uint32_t ldId, fw::HeldAnswer* progress)
{
    debugLog(3, "CLI8 : VantorumFacade::getKVLdProgress Entering - ldPersistentID:%d\n", ldId);
    FacadeCmd c(this, KV8_DCMD_LD_PROGRESS_GET);
    // The mailbox field has 16 bits, so an id above 0xFFFF loses its upper half: 0x10005 would ask
    // for 5.
    c.frame.mbox.s[0] = static_cast<uint16_t>(ldId);
    debugLog(3, "VantorumFacade::getKVLdProgress DCMD OpCode: 0x%X", c.opcode());
    // The record size is what a reader needs of each element, while the last argument is the
    // element size used for growing the list.
    c.array(progress, sizeof(KV8_LD_PROGRESS), VT8_TWO_CALL_FIRST_SIZE, KV8_LD_PROGRESS_ELEMENT_SIZE);
    uint32_t status = c.issueTwoCall(ctrlId);
    // The second read is sized at 8 bytes an operation, whatever the
    // element size: a list that still places fewer operations than it
    // claims was not read whole.
    if (status == 0) {
        // With 10 operations the grown buffer has 10 * 8 + 8 = 88 bytes. If the elements turn out
        // to be 16 bytes long, only 5 fit behind the header, and 5 placed against 10 claimed fails
        // the read.
        fw::ArrayShape shape = fw::readArrayShape(*progress, sizeof(KV8_LD_PROGRESS));
        if (shape.placed < shape.available) {
            // The shape is marked before unfitWords() describes it, so that the message names this
            // cause.
            shape.unfit = fw::ArrayUnfit::Withheld;
            status = failUnfitAnswer(VT8_STATUS_DATA_BUF_LENGTH, fw::unfitWords(shape));
            // Drops the partial list, so that a caller cannot take it for the full set of
            // operations.
            progress->reset();
        }
    }
    debugLog(3, "CLI8 : VantorumFacade::getKVLdProgress Exiting - retCode:0x%x\n", status);
    return status;
}
