// Controller functions of a multi-function controller: properties, drive
// and virtual-drive maps, profiles. (The function list read sits with the
// controller information commands.)
#include "output/DebugLog.h"
#include "facade/FacadeCmd.h"
#include "facade/UnfitAnswer.h"
#include "facade/VantorumFacade.h"

namespace {
// The map reads: the two-call rule, re-issued only when the map has entries.
uint32_t readFunctionMaps(VantorumFacade* f, uint32_t ctrlId, uint32_t opcode, const char* name,
                          const char* countLine, uint8_t ctrlFuncId, fw::HeldAnswer* map, fw::HeldAnswer* refs,
                          size_t mapBytes, size_t refBytes)
{
    debugLog(3, "%s Entering\n", name);
    FacadeCmd c(f, opcode);
    c.frame.mbox.s[0] = ctrlFuncId;
    debugLog(3, "%s DCMD OpCode: 0x%X mbox.s[0]=%d", name, c.opcode(), c.frame.mbox.s[0]);
    // The map is queued before the references and buffers are told apart by position, so swapping
    // these two lines would put each answer in the wrong list.
    c.array(map, mapBytes);
    c.array(refs, refBytes);
    uint32_t status = c.issue(ctrlId);
    debugLog(3, "%s retCode:0x%x", name, status);
    // The callback looks at the counts of the first answer, and its result decides about the
    // second issue. Returning false for a map without entries ends the read there; the reference
    // count is only logged and has no say.
    status = c.reissueIfShort(ctrlId, status, name, [&] {
        uint16_t mapCount = facade::arrayCount(map->bytes());
        debugLog(4, countLine, mapCount, facade::arrayCount(refs->bytes()));
        if (mapCount == 0)
            return false;
        debugLog(3, "%s DCMD OpCode: 0x%X ctrlFuncID=%d", name, c.opcode(), ctrlFuncId);
        return true;
    });
    debugLog(3, "%s Exiting with retCode:0x%x", name, status);
    return status;
}

// The map writes: count × element + 8 bytes, the header's type set to array.
uint32_t writeFunctionMap(VantorumFacade* f, uint32_t ctrlId, uint32_t opcode, const char* name,
                          uint8_t* map, uint32_t element, KV8_DCMD_MBOX mbox)
{
    debugLog(3, "%s - Entering \n", name);
    FacadeCmd c(f, opcode);
    // Only the first two mailbox words are passed on; whatever the caller put in the others is not
    // copied.
    c.frame.mbox.w[0] = mbox.w[0];
    c.frame.mbox.w[1] = mbox.w[1];
    debugLog(3, "%s DCMD OpCode: 0x%X mbox.w[1]=%d", name, c.opcode(), c.frame.mbox.w[1]);
    // The length comes from the count already in the map's header, so the caller must fill that in
    // first. A map of 3 entries of 4 bytes goes out as 3 * 4 + 8 = 20 bytes, an empty one as the 8
    // header bytes alone.
    uint32_t length = static_cast<uint32_t>(facade::arrayCount(map)) * element + 8u;
    // This writes into the caller's own buffer, which comes back with its header type changed.
    facade::setHeaderType(map, VT8_HEADER_TYPE_ARRAY);
    c.to(map, length);
    return c.run(ctrlId, name, kLogBreakNoOpcode);
}
}  // namespace

// The results land in buffers the caller has already allocated: the pointers are followed but not
// replaced, so each must hold KV8_CTRL_FUNC_PROPERTIES_SIZE bytes on entry.
uint32_t VantorumFacade::getControllerFuncProperties(uint32_t ctrlId, uint8_t** current,
                                                     uint8_t** populated, uint8_t** modifiable,
                                                     KV8_DCMD_MBOX mbox)
{
    debugLog(3, "VantorumFacade::getControllerFuncProperties Entering\n");
    FacadeCmd c(this, KV8_DCMD_CTRL_FUNC_PROP_GET);
    c.frame.mbox.s[0] = mbox.s[0];
    // The order here is the order of the buffers in the command, so it has to stay current,
    // populated, modifiable.
    for (uint8_t** r : {current, populated, modifiable})
        c.from(*r, KV8_CTRL_FUNC_PROPERTIES_SIZE);
    return c.run(ctrlId, "VantorumFacade::getControllerFuncProperties", kLogReportedBreak);
}

uint32_t VantorumFacade::getControllerFuncLDMapInfo(uint32_t ctrlId, uint8_t ctrlFuncId, fw::HeldAnswer* map,
                                                    fw::HeldAnswer* refs)
{
    return readFunctionMaps(this, ctrlId, KV8_DCMD_CTRL_FUNC_LD_MAP_GET,
                            "VantorumFacade::getControllerFuncLDMapInfo",
                            "VantorumFacade::getControllerFuncLDMapInfo - ldFuncMapCount:%d "
                            "ldauRefArrCount=%d",
                            ctrlFuncId, map, refs, sizeof(KV8_CTRL_FUNC_LD_MAP), sizeof(KV8_LD_AU_REF));
}

uint32_t VantorumFacade::getControllerFuncPDMapInfo(uint32_t ctrlId, uint8_t ctrlFuncId, fw::HeldAnswer* map,
                                                    fw::HeldAnswer* refs)
{
    return readFunctionMaps(this, ctrlId, KV8_DCMD_CTRL_FUNC_PD_MAP_GET,
                            "VantorumFacade::getControllerFuncPDMapInfo",
                            "VantorumFacade::getControllerFuncPDMapInfo - pdFuncMapCount:%d "
                            "pdauRefArrCount=%d",
                            ctrlFuncId, map, refs, sizeof(KV8_CTRL_FUNC_PD_MAP), sizeof(KV8_PD_AU_REF));
}

// Sends a whole properties record, so the caller has to supply all KV8_CTRL_FUNC_PROPERTIES_SIZE
// bytes even to change one value. Of the mailbox only w[0] is passed on.
uint32_t VantorumFacade::setControllerFuncProperties(uint32_t ctrlId, uint8_t* properties,
                                                     KV8_DCMD_MBOX mbox)
{
    debugLog(3, "VantorumFacade::setControllerFuncProperties - Entering \n");
    FacadeCmd c(this, KV8_DCMD_CTRL_FUNC_PROP_SET);
    c.frame.mbox.w[0] = mbox.w[0];
    c.to(properties, KV8_CTRL_FUNC_PROPERTIES_SIZE);
    return c.run(ctrlId, "VantorumFacade::setControllerFuncProperties", kExitLineBreak);
}

uint32_t VantorumFacade::setControllerFuncPDMap(uint32_t ctrlId, uint8_t* map, KV8_DCMD_MBOX mbox)
{
    return writeFunctionMap(this, ctrlId, KV8_DCMD_CTRL_FUNC_PD_MAP_SET,
                            "VantorumFacade::setControllerFuncPDMap", map, KV8_PD_AU_REF_SIZE, mbox);
}

// An entry of this map counts 4 bytes, so a header count of 5 sends 5 * 4 + 8 = 28 bytes.
uint32_t VantorumFacade::setControllerFuncLDMap(uint32_t ctrlId, uint8_t* map, KV8_DCMD_MBOX mbox)
{
    return writeFunctionMap(this, ctrlId, KV8_DCMD_CTRL_FUNC_LD_MAP_SET,
                            "VantorumFacade::setControllerFuncLDMap", map, 4, mbox);
}

// Reads the profile list, then walks it record by record. The walk's callback accepts every
// record, so the outcome depends only on whether the chain stays inside the bytes that arrived.
uint32_t VantorumFacade::getControllerFuncProfileInfo(uint32_t ctrlId, fw::HeldAnswer* profiles)
{
    debugLog(3, "VantorumFacade::getControllerFuncProfileInfo Entering\n");
    FacadeCmd c(this, KV8_DCMD_CTRL_FUNC_PROFILE_GET);
    debugLog(3, "VantorumFacade::getControllerFuncProfileInfo DCMD OpCode: 0x%X", c.opcode());
    c.array(profiles, sizeof(KV8_CTRL_FUNC_PROFILE), KV8_CTRL_FUNC_PROFILE_LIST_SIZE);
    uint32_t status = c.read(ctrlId);
    // Each profile is as long as it says: every one must lie in what arrived.
    if (status == 0 && !fw::forEachChainedRecord(*profiles, sizeof(KV8_CTRL_FUNC_PROFILE), [](fw::Answer) { return true; }))
        status = failUnfitAnswer(VT8_STATUS_DATA_BUF_LENGTH, "a profile of its answer reaches past what arrived");
    debugLog(3, "VantorumFacade::getControllerFuncProfileInfo retCode:0x%x", status);
    // A failed chain check has made status non-zero by now, so its arrays are dropped just like
    // those of a failed command.
    if (status != 0)
        c.freeArrays();
    return status;
}

uint32_t VantorumFacade::setControllerFuncProfileInfo(uint32_t ctrlId, uint8_t profileId,
                                                      uint8_t optForce)
{
    debugLog(3, "VantorumFacade::setControllerFuncProfileInfo - Entering ctrlId=%d profileID=%d optForce=%d",
           ctrlId, profileId, optForce);
    FacadeCmd c(this, KV8_DCMD_CTRL_FUNC_PROFILE_SET);
    // The reference is loaded before the profile bytes are set, and a failure here returns before
    // the set command is run.
    uint32_t status = c.loadCtrlRef(ctrlId);
    if (status != 0)
        return status;
    // Both values share the second mailbox word: on a little-endian host, profile 3 with optForce
    // 1 and the other two bytes zero is logged below as w[1]=0x103.
    c.frame.mbox.b[4] = profileId;
    c.frame.mbox.b[5] = optForce;
    debugLog(3, "VantorumFacade::setControllerFuncProfileInfo DCMD OpCode: 0x%X w[0]=0x%X w[1]=0x%X",
           c.opcode(), c.frame.mbox.w[0], c.frame.mbox.w[1]);
    return c.run(ctrlId, "VantorumFacade::setControllerFuncProfileInfo",
                 kLogBreakNoOpcode);
}
