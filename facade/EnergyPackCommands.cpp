// Energy pack: status, vital product data, properties and the learn cycle.
#include "output/DebugLog.h"
#include "facade/FacadeCmd.h"
#include "facade/VantorumFacade.h"

namespace {
// A plain read of the caller's records: one issue, the usual entry and exit lines.
uint32_t readRecords(VantorumFacade* f, uint32_t ctrlId, uint32_t opcode, const char* name,
                     std::initializer_list<uint8_t**> records, std::initializer_list<uint32_t> sizes)
{
    // The records and sizes are paired by position, and the buffers go into the command in that
    // same order.
    debugLog(3, "%s Entering", name);
    FacadeCmd c(f, opcode);
    // This iterator moves on once for each record and is not checked against its end, so sizes
    // must be at least as long as records. Each record pointer is dereferenced and must be
    // non-null.
    auto size = sizes.begin();
    for (uint8_t** r : records)
        c.fromRecord(*r, *size++, "record");
    return c.run(ctrlId, name, kLogRetCode);
}
}  // namespace

uint32_t VantorumFacade::getEnergyPackStatus(uint32_t ctrlId, uint8_t** status, uint8_t** detailed,
                                             uint8_t** detailedMask)
{
    // The detailed status and its mask share one size, so swapping the two would still run but
    // fill the wrong buffers.
    return readRecords(this, ctrlId, KV8_DCMD_EPACK_STATUS_GET, "VantorumFacade::getEnergyPackStatus",
                       {status, detailed, detailedMask},
                       {KV8_EPACK_STATUS_SIZE, KV8_EPACK_DETAILED_STATUS_SIZE,
                        KV8_EPACK_DETAILED_STATUS_SIZE});
}

uint32_t VantorumFacade::getEnergyPackVPDInfo(uint32_t ctrlId, uint8_t** vpd, uint8_t** vpdMask)
{
    // Both buffers must hold KV8_EPACK_VPD_SIZE bytes, the mask as well as the data.
    return readRecords(this, ctrlId, KV8_DCMD_EPACK_VPD_GET, "VantorumFacade::getEnergyPackVPDInfo",
                       {vpd, vpdMask}, {KV8_EPACK_VPD_SIZE, KV8_EPACK_VPD_SIZE});
}

uint32_t VantorumFacade::getEnergyPackProperties(uint32_t ctrlId, uint8_t** current,
                                                 uint8_t** populated, uint8_t** modifiable)
{
    // Three records of equal size are told apart by order alone: current values first, then the
    // populated mask, then the modifiable one.
    return readRecords(this, ctrlId, KV8_DCMD_EPACK_PROP_GET,
                       "VantorumFacade::getEnergyPackProperties", {current, populated, modifiable},
                       {KV8_EPACK_PROPERTIES_SIZE, KV8_EPACK_PROPERTIES_SIZE,
                        KV8_EPACK_PROPERTIES_SIZE});
}

// The mailbox argument is ignored. runWithRef() loads the controller's current reference into the
// mailbox first, and if that read fails the learn cycle is not started and its status is returned.
uint32_t VantorumFacade::startEPackLearn(uint32_t ctrlId, KV8_DCMD_MBOX)
{
    debugLog(3, "VantorumFacade::startEPackLearn Entering");
    FacadeCmd c(this, KV8_DCMD_EPACK_LEARN_START);
    return c.runWithRef(ctrlId, "VantorumFacade::startEPackLearn", kLogRetCode);
}

uint32_t VantorumFacade::setEnergyPackProperties(uint32_t ctrlId, uint8_t* properties)
{
    debugLog(3, "VantorumFacade::setEnergyPackProperties - Entering \n");
    FacadeCmd c(this, KV8_DCMD_EPACK_PROP_SET);
    // The header is written into the caller's own buffer before the send, so properties must be
    // writable and KV8_EPACK_PROPERTIES_SIZE bytes long.
    c.record(properties, KV8_EPACK_PROPERTIES_SIZE);
    return c.run(ctrlId, "VantorumFacade::setEnergyPackProperties", kExitLineBreak);
}
