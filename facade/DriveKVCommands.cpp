// Drive state changes and drive operations of the derived facade.
#include <cstring>

#include "output/DebugLog.h"
#include "facade/FacadeCmd.h"
#include "facade/VantorumFacadeKV.h"

// allowedOps itself must be non-null, as it is dereferenced here. The record is read into the
// buffer it points to, which must hold KV8_PD_ALLOWED_OPS_SIZE bytes.
uint32_t VantorumFacadeKV::getPDAllowedOps(uint32_t ctrlId, uint8_t** allowedOps, KV8_DCMD_MBOX mbox)
{
    debugLog(3, "VantorumFacadeKV::getPDAllowedOps Entering");
    FacadeCmd c(this, KV8_DCMD_PD_ALLOWED_OPS_GET);
    c.frame.mbox.s[0] = mbox.s[0];
    c.fromRecord(*allowedOps, KV8_PD_ALLOWED_OPS_SIZE, "allowed operations record");
    return c.run(ctrlId, "VantorumFacadeKV::getPDAllowedOps");
}

// Sends whichever drive opcode the caller names; the opcode is not checked here. A null psid means
// that the command carries no data buffer.
uint32_t VantorumFacadeKV::issueDriveOperation(uint32_t ctrlId, uint32_t opcode, KV8_KEY_STRING* psid,
                                               KV8_DCMD_MBOX mbox)
{
    debugLog(3, "VantorumFacadeKV::issueDriveOperation Entering");
    debugLog(3, "VantorumFacadeKV::issueDriveOperation - Issuing DCMD opCode:0x%x\n", opcode);
    debugLog(3, "VantorumFacadeKV::issueDriveOperation - Issuing DCMD mbox.w[0]:0x%x\n", mbox.w[0]);
    debugLog(3, "VantorumFacadeKV::issueDriveOperation - Issuing DCMD mbox.w[1]:0x%x\n", mbox.w[1]);
    debugLog(3, "VantorumFacadeKV::issueDriveOperation - Issuing DCMD mbox.s[0]:0x%x\n", mbox.s[0]);
    debugLog(3, "VantorumFacadeKV::issueDriveOperation - Issuing DCMD mbox.s[1]:0x%x\n", mbox.s[1]);
    FacadeCmd c(this, opcode);
    // The locate commands take two 16-bit mailbox fields, the others two 32-bit words. Whatever is
    // not copied stays zero, so an operation that needs further mailbox fields needs a branch of
    // its own.
    if (opcode == KV8_DCMD_PD_LOCATE_START || opcode == KV8_DCMD_PD_LOCATE_STOP) {
        c.frame.mbox.s[0] = mbox.s[0];
        c.frame.mbox.s[1] = mbox.s[1];
    } else {
        c.frame.mbox.w[0] = mbox.w[0];
        c.frame.mbox.w[1] = mbox.w[1];
    }
    if (psid) {
        // The PSID is a credential: only its length reaches the log.
        debugLog(3, "VantorumFacadeKV::issueDriveOperation psidStr->length: %d", psid->length);
        // The whole structure is sent whatever the length says, and an empty PSID adds no buffer.
        // The slot keeps only the pointer, so psid must stay valid until run() returns.
        if (psid->length != 0)
            c.to(psid, sizeof(KV8_KEY_STRING));
    }
    // The opcode is already in the entry lines above, so this log form leaves it out.
    return c.run(ctrlId, "VantorumFacadeKV::issueDriveOperation", kLogNoOpcode);
}

uint32_t VantorumFacadeKV::setDriveState(uint32_t ctrlId, KV8_DCMD_MBOX mbox)
{
    debugLog(3, "VantorumFacadeKV::setDriveState Entering");
    FacadeCmd c(this, KV8_DCMD_PD_STATE_SET);
    // Takes the caller's mailbox whole, where the neighbouring methods pick fields. All of its
    // bytes reach the firmware, so the caller must have zeroed those it does not set.
    std::memcpy(&c.frame.mbox, &mbox, sizeof(mbox));
    return c.run(ctrlId, "VantorumFacadeKV::setDriveState");
}

// The caller's opcode decides which operation is sent.
uint32_t VantorumFacadeKV::suspendResumePdOps(uint32_t ctrlId, uint32_t opcode, KV8_DCMD_MBOX mbox)
{
    debugLog(3, "VantorumFacadeKV::suspendResumePdOps Entering");
    FacadeCmd c(this, opcode);
    // Only the first word and byte 4 are passed on; values the caller puts elsewhere in the
    // mailbox are dropped.
    c.frame.mbox.w[0] = mbox.w[0];
    c.frame.mbox.b[4] = mbox.b[4];
    return c.run(ctrlId, "VantorumFacadeKV::suspendResumePdOps");
}

uint32_t VantorumFacadeKV::issueReplaceMissingDrive(uint32_t ctrlId, KV8_DCMD_MBOX mbox)
{
    debugLog(3, "VantorumFacadeKV::issueReplaceMissingDrive Entering");
    FacadeCmd c(this, KV8_DCMD_PD_REPLACE_MISSING);
    // Two words and byte 8 form the whole request. A new field must be copied here too, or it is
    // sent as zero.
    c.frame.mbox.w[0] = mbox.w[0];
    c.frame.mbox.w[1] = mbox.w[1];
    c.frame.mbox.b[8] = mbox.b[8];
    return c.run(ctrlId, "VantorumFacadeKV::issueReplaceMissingDrive");
}

uint32_t VantorumFacadeKV::startDriveSecureErase(uint32_t ctrlId, uint8_t* params)
{
    debugLog(3, "VantorumFacadeKV::startDriveSecureErase Entering");
    FacadeCmd c(this, KV8_DCMD_PD_ERASE_START);
    // record() writes the header into the caller's buffer before queuing it, so params must be
    // writable and hold KV8_PD_ERASE_PARAMS_SIZE bytes. The caller fills in only what follows the
    // header.
    c.record(params, KV8_PD_ERASE_PARAMS_SIZE);
    debugLog(4, "VantorumFacadeKV::startDriveSecureErase - persistentId:%d eraseType:%d",
           facade::u16At(params, 8), params[12]);
    return c.run(ctrlId, "VantorumFacadeKV::startDriveSecureErase");
}

// Reads the erase state into a holder, which must be non-null. The buffer it held before is
// replaced even when the command then fails.
uint32_t VantorumFacadeKV::getDriveSecureEraseInfo(uint32_t ctrlId, uint16_t deviceId, fw::HeldAnswer* info)
{
    debugLog(3, "VantorumFacadeKV::getDriveSecureEraseInfo Entering");
    FacadeCmd c(this, KV8_DCMD_PD_ERASE_INFO_GET);
    c.frame.mbox.s[0] = deviceId;
    debugLog(3, "VantorumFacadeKV::getDriveSecureEraseInfo DCMD OpCode: 0x%X", c.opcode());
    c.array(info, sizeof(KV8_PD_ERASE_PARAMS));
    // The callback reads the count through the holder and not through a saved pointer, because
    // growing the list swaps the buffer underneath.
    uint32_t status = c.issueTwoCall(ctrlId, [&] {
        debugLog(4, "VantorumFacadeKV::getDriveSecureEraseInfo - availableNumElement:%d",
                 facade::arrayCount(info->bytes()));
    });
    debugLog(3, "VantorumFacadeKV::getDriveSecureEraseInfo Exiting with retCode:0x%x", status);
    return status;
}

// The first mailbox word is all that selects what is aborted; no data buffer goes with the
// command.
uint32_t VantorumFacadeKV::abortDriveSecureErase(uint32_t ctrlId, KV8_DCMD_MBOX mbox)
{
    debugLog(3, "VantorumFacadeKV::abortDriveSecureErase Entering");
    FacadeCmd c(this, KV8_DCMD_PD_ERASE_ABORT);
    c.frame.mbox.w[0] = mbox.w[0];
    return c.run(ctrlId, "VantorumFacadeKV::abortDriveSecureErase");
}
