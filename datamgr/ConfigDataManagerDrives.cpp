// The one maker of drive elements: a drive data object over the identifier,
// wrapped by the element factory.
#include "datamgr/ConfigDataManager.h"
#include "model/FirmwareDriveData.h"
#include "model/PhysicalDevice.h"

PhysicalDevice* ConfigDataManager::createPd(FirmwareDriveId* id)
{
    FirmwareDriveData* data = new FirmwareDriveData(m_controller, id);
    RaidElement* e = RaidElementFactory::getInstance()->create(RAID_ELEMENT_PD, data, m_controller);
    if (!e) {
        delete data;
        return nullptr;
    }
    return static_cast<PhysicalDevice*>(e);
}
