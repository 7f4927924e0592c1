// Patrol read in the base facade: the property read and the opcode-only
// operations (start, stop, suspend, resume, NV cache rekey).
#include "output/DebugLog.h"
#include "facade/FacadeCmd.h"
#include "facade/VantorumFacade.h"

// Sends patrol read and key-encryption commands that need little more than an opcode and a
// controller id. The property read supplies its opcode and log texts and leaves both passes, the
// checks and the buffer ownership to readCheckProperties. The other methods each build one
// FacadeCmd, attach a fixed record or nothing at all, and return the status of running it.
uint32_t VantorumFacade::getPrProperties(uint32_t ctrlId, uint8_t** current, fw::HeldAnswer* excludedLdMap,
                                         fw::HeldAnswer* currentPdMap, fw::HeldAnswer* lastPdMap,
                                         uint8_t** populated, uint8_t** modifiable,
                                         uint8_t** defaults)
{
    static const facade::CheckPropertiesLog log = {
        "VantorumFacade::getPrProperties", "VantorumFacade::getPrProperties - Entering",
        "VantorumFacade::getPrProperties - VT return code:0x%x",
        "VantorumFacade::getPrProperties - return code:0x%x",
        "CLI8 : VantorumFacade::getPrProperties Exiting with retCode:0x%x", false};
    return facade::readCheckProperties(this, ctrlId, KV8_DCMD_PR_PROPERTIES_GET, log, current,
                                       excludedLdMap,
                                       currentPdMap, lastPdMap, populated, modifiable, defaults);
}

// The opcode comes from the caller, so one method serves several operations; it is not checked
// here against a list of known ones.
uint32_t VantorumFacade::issuePROperation(uint32_t ctrlId, uint32_t opcode, KV8_DCMD_MBOX mbox)
{
    debugLog(3, "VantorumFacade::issuePROperation Entering \n");
    debugLog(3, "VantorumFacade::issuePROperation - Issuing DCMD opCode:0x%x\n", opcode);
    FacadeCmd c(this, opcode);
    // Byte 4 is the one mailbox byte carried over; whatever else the caller set in mbox is
    // dropped.
    c.frame.mbox.b[4] = mbox.b[4];
    return c.runWithRef(ctrlId, "VantorumFacade::issuePROperation", kExitLineBreak);
}

// *info must already point to KV8_KEK_HMAC_INFO_SIZE bytes, since the answer is written there
// directly.
uint32_t VantorumFacade::getCtrlKekHmacKeyInformation(uint32_t ctrlId, uint8_t** info)
{
    debugLog(3, "VantorumFacade::getCtrlKekHmacKeyInformation Entering\n");
    FacadeCmd c(this, KV8_DCMD_KEK_HMAC_INFO_GET);
    c.fromRecord(*info, KV8_KEK_HMAC_INFO_SIZE, "KEK record");
    return c.run(ctrlId, "VantorumFacade::getCtrlKekHmacKeyInformation", kLogReportedBreak);
}

uint32_t VantorumFacade::setKekHmacRekey(uint32_t ctrlId)
{
    debugLog(3, "VantorumFacade::setKekHmacRekey Entering\n");
    FacadeCmd c(this, KV8_DCMD_KEK_HMAC_REKEY);
    return c.runWithRef(ctrlId, "VantorumFacade::setKekHmacRekey", kLogRetCode);
}
