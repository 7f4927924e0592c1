// The controller data manager answers the object model's controller
// questions (model/ModelLinks.h).
#include "datamgr/CtrlDataManager.h"
#include "model/ModelLinks.h"

namespace {

class CtrlDataManagerLink : public CtrlDataLink {
public:
    bool available(Controller* controller) override { return manager(controller) != nullptr; }

    uint32_t getSupportedSizeBaseUnits(Controller* controller, uint8_t& units) override
    {
        CtrlDataManager* m = manager(controller);
        return m ? m->getSupportedSizeBaseUnits(units) : kFailed;
    }

    uint32_t isFeatureSupported(Controller* controller, Feature feature, uint8_t& flag) override
    {
        CtrlDataManager* m = manager(controller);
        if (!m)
            return kFailed;
        bool supported = flag != 0;
        uint32_t status = kFailed;
        switch (feature) {
        case FEATURE_SHIELD_STATE: status = m->isShieldStateSupported(supported); break;
        case FEATURE_DRIVE_TEMPERATURE: status = m->isDriveTemperatureSupported(supported); break;
        case FEATURE_DRIVE_ERASE: status = m->isDriveEraseSupported(supported); break;
        case FEATURE_T10_POWER_STATE: status = m->isT10PowerStateSupported(supported); break;
        case FEATURE_EKM: status = m->isEKMSupported(supported); break;
        case FEATURE_SSD_WEAR_GAUGE: status = m->isSSDWearGaugeSupported(supported); break;
        case FEATURE_WCE: status = m->isWCESupported(supported); break;
        case FEATURE_DRIVE_REPROVISION_PSID: status = m->isDriveReprovisionWithPSIDSupported(supported); break;
        }
        if (status == 0)
            flag = supported ? 1 : 0;
        return status;
    }

    uint32_t isUnmapVDSupported(Controller* controller, uint8_t* value) override
    {
        CtrlDataManager* m = manager(controller);
        return m ? m->isUnmapVDSupported(value) : kFailed;
    }

    uint32_t isWSUnmapVDSupported(Controller* controller, uint8_t* value) override
    {
        CtrlDataManager* m = manager(controller);
        return m ? m->isWSUnmapVDSupported(value) : kFailed;
    }

    uint32_t isHostSecurityOnAdvHostPDEnabled(Controller* controller, bool& enabled, bool& populated) override
    {
        CtrlDataManager* m = manager(controller);
        return m ? m->isHostSecurityOnAdvHostPDEnabled(enabled, populated) : kFailed;
    }

    bool isMultiFunctionSupported(Controller* controller) override
    {
        CtrlDataManager* m = manager(controller);
        return m && m->isMultiFunctionSupported();
    }

    bool isFIPSComplianceDescriptorSupported(Controller* controller) override
    {
        CtrlDataManager* m = manager(controller);
        return m && m->isFIPSComplianceDescriptorSupported();
    }

    uint32_t getReceptacleInfo(Controller* controller, uint8_t index, bool& found, std::string& name,
                               uint8_t& location, uint8_t& type, uint8_t& connectorId) override
    {
        CtrlDataManager* m = manager(controller);
        return m ? m->getReceptacleInfo(index, found, name, location, type, connectorId) : kFailed;
    }

    uint32_t isSRL03Supported(Controller* controller, bool* supported) override
    {
        CtrlDataManager* m = manager(controller);
        return m ? m->isSRL03Supported(supported) : kFailed;
    }

    uint32_t getMaxLdPerArray(Controller* controller, uint8_t* value) override
    {
        CtrlDataManager* m = manager(controller);
        return m ? m->getMaxLdPerArray(value) : kFailed;
    }

    bool localTime(time_t t, struct tm& out) override
    {
        struct tm* local = CtrlDataManager::getLocalTime(&t);
        if (!local)
            return false;
        out = *local;
        return true;
    }

private:
    static constexpr uint32_t kFailed = 0xFFFFFFFFu;
    static CtrlDataManager* manager(Controller* controller)
    {
        return controller ? CtrlDataManager::getInstance(controller) : nullptr;
    }
};

}  // namespace

void registerModelCtrlLink()
{
    static CtrlDataManagerLink link;
    setCtrlDataLink(&link);
}
