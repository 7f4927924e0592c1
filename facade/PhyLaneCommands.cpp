// The controller's SAS PHYs and PCIe lanes: connection lists and link speeds.
#include "output/DebugLog.h"
#include "facade/FacadeCmd.h"
#include "facade/VantorumFacade.h"

namespace {
// Reads the connection lists of SAS PHYs and PCIe lanes and sets their link speeds, with one
// shared helper for each direction. The public methods choose the opcode, the log name and, for
// reads, the size of a list element. A read issues once and may issue again for a longer list, and
// its result stays in the caller's HeldAnswer. A write sizes the outgoing array from the count in
// the array itself.
uint32_t readConnections(VantorumFacade* f, uint32_t ctrlId, uint32_t opcode, const char* name,
                         const char* countLabel, fw::HeldAnswer* list, size_t record)
{
    debugLog(3, "%s - Entering", name);
    FacadeCmd c(f, opcode);
    debugLog(3, "%s DCMD OpCode: 0x%X", name, c.opcode());
    c.array(list, record);
    uint32_t status = c.issue(ctrlId);
    debugLog(4, "%s - VT return code:0x%x", name, status);
    status = c.reissueIfShort(ctrlId, status, name, [&] {
        uint16_t count = facade::arrayCount(list->bytes());
        debugLog(4, "%s - %s:%d", name, countLabel, count);
        // An empty list has nothing more to fetch, so false declines the second issue.
        if (count == 0)
            return false;
        debugLog(3, "%s DCMD OpCode: 0x%X", name, c.opcode());
        return true;
    });
    debugLog(3, "%s Exiting with retCode:0x%x", name, status);
    return status;
}

// speeds must hold one element-sized header and as many elements as its count says: with 8-byte
// elements, a count of 4 sends (4 + 1) * 8 = 40 bytes.
uint32_t setSpeeds(VantorumFacade* f, uint32_t ctrlId, uint32_t opcode, const char* name,
                   uint8_t* speeds)
{
    debugLog(3, "%s - Entering", name);
    FacadeCmd c(f, opcode);
    // The reference is loaded first, so a failure here returns before the caller's array is
    // changed.
    uint32_t status = c.loadCtrlRef(ctrlId);
    if (status != 0)
        return status;
    // Elements are always 8 bytes, whatever the header says.
    uint32_t length = (static_cast<uint32_t>(facade::arrayCount(speeds)) + 1u) *
                      KV8_SPEED_CONTROL_ELEMENT_SIZE;
    // This writes into the caller's array, which is why speeds is not const.
    facade::setHeaderType(speeds, VT8_HEADER_TYPE_ARRAY);
    c.to(speeds, length);
    return c.run(ctrlId, name);
}
}  // namespace

uint32_t VantorumFacade::getSASPhyConnectionsInfo(uint32_t ctrlId, fw::HeldAnswer* list)
{
    return readConnections(this, ctrlId, KV8_DCMD_SAS_PHY_LIST_GET,
                           "VantorumFacade::getSASPhyConnectionsInfo", "sasPhyConnectionCount", list,
                           sizeof(KV8_SAS_PHY_CONNECTION));
}

uint32_t VantorumFacade::getPCIeLaneConnectionsInfo(uint32_t ctrlId, fw::HeldAnswer* list)
{
    return readConnections(this, ctrlId, KV8_DCMD_PCIE_LANE_LIST_GET,
                           "VantorumFacade::getPCIeLaneConnectionsInfo", "pcieLaneConnectionCount",
                           list, sizeof(KV8_PCIE_LANE_CONNECTION));
}

// The mailbox argument is unnamed and ignored; the controller is found from ctrlId.
uint32_t VantorumFacade::setSASPhyLinkspeedControl(uint32_t ctrlId, uint8_t* speeds, KV8_DCMD_MBOX)
{
    return setSpeeds(this, ctrlId, KV8_DCMD_SAS_PHY_SPEED_SET,
                     "VantorumFacade::setSASPhyLinkspeedControl", speeds);
}

uint32_t VantorumFacade::setPCIeLanespeedControl(uint32_t ctrlId, uint8_t* speeds, KV8_DCMD_MBOX)
{
    return setSpeeds(this, ctrlId, KV8_DCMD_PCIE_LANE_SPEED_SET,
                     "VantorumFacade::setPCIeLanespeedControl", speeds);
}
