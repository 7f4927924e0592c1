// Controller functions: the list of the controller's PCI functions and its
// populated mask, read once per run.
#include "datamgr/CtrlDataManager.h"

#include <cstring>

#include "facade/VantorumFacade.h"
#include "output/DebugLog.h"

uint32_t CtrlDataManager::getKvCtrlFuncInfo()
{
    debugLog(3, "CtrlDataManager::getKvCtrlFuncInfo Entering");
    if (m_ctrlFuncInfo)
        return 0;
    // On failure the facade leaves both null: the next call reads again.
    const uint32_t status =
        VantorumFacade::getInstance()->getControllerFunctionInfo(m_ctrlId, &m_ctrlFuncInfo, &m_populatedCtrlFuncInfo);
    debugLog(3, "CtrlDataManager::getKvCtrlFuncInfo Exiting retCode:%d", static_cast<int>(status));
    return status;
}

uint32_t CtrlDataManager::getCtrlFunctionCount(uint16_t& count)
{
    const uint32_t status = getKvCtrlFuncInfo();
    if (status == 0 && m_ctrlFuncInfo) {
        uint16_t available;
        std::memcpy(&available, m_ctrlFuncInfo + 2, sizeof available);
        count = available;
    }
    return status;
}
