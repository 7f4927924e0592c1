// Drive sets exchanged with the controller as firmware drive bitmaps: the
// drives whose power state can be set by hand, the drives an
// auto-configuration option would take, and a power-state change.
#include "datamgr/CtrlDataManager.h"

#include <cstring>

#include "facade/VantorumFacade.h"
#include "output/DebugLog.h"

namespace {

constexpr uint8_t kQueryManualPowerState = 27;
constexpr uint8_t kQueryAutoConfigDrives = 25;

int queryDrives(uint32_t ctrlId, uint8_t type, uint32_t value, fw::HeldAnswer* bitmap)
{
    bitmap->reset();
    VantorumFacade* facade = VantorumFacade::getInstance();
    if (facade == nullptr)
        return -1;
    KV8_QUERY_BLOCK query;
    std::memset(&query, 0, sizeof query);
    query.b[0] = type;
    std::memcpy(query.b + 4, &value, sizeof value);
    return static_cast<int>(facade->getQueryList(ctrlId, bitmap, query));
}

}  // namespace

uint32_t CtrlDataManager::driveMapBytes(uint16_t maxPersistentId)
{
    // Id maxPersistentId itself must have its bit: one word more than the
    // rounded-up quotient would give for a multiple of 32, and one word even
    // when the maximum is not known.
    return 4u * (static_cast<uint32_t>(maxPersistentId) / 32u + 1u) + 4u;
}

int CtrlDataManager::getManualPowerStatePdList(uint32_t powerStateType, fw::HeldAnswer* bitmap)
{
    return queryDrives(m_ctrlId, kQueryManualPowerState, powerStateType, bitmap);
}

int CtrlDataManager::getAutoConfigDriveList(uint32_t option, fw::HeldAnswer* bitmap)
{
    return queryDrives(m_ctrlId, kQueryAutoConfigDrives, option, bitmap);
}

int CtrlDataManager::setPdPowerState(uint32_t powerStateType, uint8_t** driveMap, fw::HeldAnswer* resultMap,
                                     uint32_t mapBytes)
{
    uint32_t bytes = mapBytes;
    if (bytes == 0) {
        uint16_t maxPid = 0;
        getMaxPersistentId(&maxPid);
        bytes = driveMapBytes(maxPid);
    }
    resultMap->reset();
    VantorumFacade* facade = VantorumFacade::getInstance();
    if (facade == nullptr || driveMap == nullptr || *driveMap == nullptr)
        return -1;
    const uint32_t status = facade->setDrivePowerState(m_ctrlId, powerStateType, *driveMap, resultMap, bytes);
    debugLog(3, "CtrlDataManager::setPdPowerState - retCode:%d", static_cast<int>(status));
    return static_cast<int>(status);
}
