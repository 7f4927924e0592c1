// The configuration, drive and volume data managers answer the object
// model's questions about the configuration (model/ModelLinks.h and the
// virtual-drive data class's link).
#include <cstring>

#include "datamgr/ConfigDataManager.h"
#include "datamgr/CtrlDataManager.h"
#include "datamgr/DriveDataManager.h"
#include "datamgr/VolumeDataManager.h"
#include "model/ModelLinks.h"
#include "model/FirmwareVdData.h"
#include "transport/TransportHooks.h"

namespace {

// Adapts the data managers to the link interfaces through which the object model asks its
// questions. Each call takes a controller, finds the manager for it and passes the question on,
// turning results into the types the interface wants. Without a controller a call does not reach a
// manager instance and gives a fixed answer instead, such as null, an empty view, false or a
// failure code. registerModelConfigLink hands the two link objects and the drive locator to their
// users.
constexpr uint32_t kFailed = 0xFFFFFFFFu;

// The calls about configuration lists come through here, and they test the result for null before
// using it.
ConfigDataManager* config(Controller* controller)
{
    return controller ? ConfigDataManager::getInstance(controller) : nullptr;
}

class ConfigManagersLink : public ConfigDataLink {
public:
    bool available(Controller* controller) override { return config(controller) != nullptr; }

    ArrayList<DiskGroup*>* getDgList(Controller* controller) override
    {
        ConfigDataManager* m = config(controller);
        return m ? m->getDgList() : nullptr;
    }

    // Also false when there is no manager, so false alone does not show that a configuration was
    // read; available() tells the two apart.
    bool configurationUnread(Controller* controller) override
    {
        ConfigDataManager* m = config(controller);
        return m && m->configurationUnread();
    }

    // Without a manager the answer is a default-built view rather than a null pointer, so callers
    // need no separate test.
    fw::ReplyArrayView getSpareMap(Controller* controller) override
    {
        ConfigDataManager* m = config(controller);
        return m ? m->configList(ConfigLists::SpareMap) : fw::ReplyArrayView();
    }

    ArrayList<PhysicalDevice*>* getPdList(Controller* controller) override
    {
        ConfigDataManager* m = config(controller);
        return m ? m->getPdList() : nullptr;
    }

    bool layoutGeneration(Controller* controller, uint64_t& generation) override
    {
        // The count is asked for without a controller, so it is not specific to the one passed in.
        // It is written even for a null controller, where only the return value says no.
        generation = ConfigDataManager::layoutGeneration();
        return controller != nullptr;
    }

    std::string getConnectorTypeName(Controller*, uint8_t type) override
    {
        return DriveDataManager::getConnectorTypeName(type);
    }

    int getEnclBoxNumber(Controller* controller, uint16_t enclId, uint32_t* box) override
    {
        if (!controller)
            return -1;
        // The manager writes an int and the caller holds a uint32_t, so a local stands between
        // them; *box changes only on status 0.
        int number = 0;
        int status = DriveDataManager::getInstance(controller)->getEnclBoxNumber(enclId, &number);
        if (status == 0)
            *box = static_cast<uint32_t>(number);
        return status;
    }

    uint32_t getOSDriveName(Controller* controller, uint16_t deviceId, std::string& name) override
    {
        if (!controller)
            return kFailed;
        char text[100] = {};
        uint32_t nameSpace = 0;
        // The name space is required by the call but not passed on. name is replaced only on
        // status 0, and a status of -1 comes back as 0xFFFFFFFF, the same value as kFailed.
        int status = VolumeDataManager::getInstance(controller)->getOSDriveName(deviceId, text, sizeof text, &nameSpace);
        if (status == 0)
            name = text;
        return static_cast<uint32_t>(status);
    }

    bool isOSDriveNameListComplete(Controller* controller) override
    {
        // Without a controller the list counts as complete, unlike the other yes-or-no answers
        // here, which are false.
        return !controller || VolumeDataManager::getInstance(controller)->isOSDriveNameListComplete();
    }

    uint32_t getLunOSDriveName(Controller* controller, uint16_t deviceId, const uint8_t* lun8,
                               std::string& name) override
    {
        if (!controller || !lun8)
            return kFailed;
        uint64_t lun = 0;
        // Copies the eight LUN bytes in host order, so lun8 needs no alignment but must point to
        // eight readable bytes. On a little-endian host 00 01 and six zeros give 0x0100.
        std::memcpy(&lun, lun8, sizeof lun);
        char text[100] = {};
        uint32_t nameSpace = 0;
        int status = VolumeDataManager::getInstance(controller)->getLunOSDriveName(deviceId, text, sizeof text,
                                                                                  &nameSpace, lun);
        if (status == 0)
            name = text;
        return static_cast<uint32_t>(status);
    }
};

class VdManagersLink : public VdDataLink {
public:
    fw::ReplyArrayView getSpanList(Controller* controller) override
    {
        ConfigDataManager* m = config(controller);
        return m ? m->configList(ConfigLists::Spans) : fw::ReplyArrayView();
    }

    ArrayList<Array*>* getArrayList(Controller* controller) override
    {
        ConfigDataManager* m = config(controller);
        return m ? m->getArrayList() : nullptr;
    }

    int getPdListInLD(Controller* controller, ArrayList<PhysicalDevice*>* out, uint16_t targetId) override
    {
        ConfigDataManager* m = config(controller);
        // Returns -1 without a manager and then leaves the caller's list as it was.
        return m ? m->getPdListInLD(out, targetId) : -1;
    }

    bool isVdEmulatedDriveInfoSupported(Controller* controller) override
    {
        return controller && CtrlDataManager::getInstance(controller)->isVdEmulatedDriveInfoSupported();
    }

    uint32_t isCbsupported(Controller* controller, uint8_t* value) override
    {
        return controller ? CtrlDataManager::getInstance(controller)->isCbsupported(value) : kFailed;
    }

    uint32_t isVDEraseSupported(Controller* controller, uint8_t* value) override
    {
        if (!controller)
            return kFailed;
        // The manager takes a bool by reference while the interface has a byte. The caller's byte
        // is read first, so it must be set beforehand; it is rewritten as 0 or 1 only on status 0.
        bool supported = *value != 0;
        uint32_t status = CtrlDataManager::getInstance(controller)->isVDEraseSupported(supported);
        if (status == 0)
            *value = supported ? 1 : 0;
        return status;
    }

    uint32_t isExposedToHost(Controller* controller, uint16_t targetId, bool* exposed) override
    {
        VolumeDataManager* volumes = controller ? VolumeDataManager::getInstance(controller) : nullptr;
        // On kFailed for a missing manager *exposed is not written, so the status must be checked
        // first.
        return volumes ? static_cast<uint32_t>(volumes->isExposedToHost(targetId, exposed)) : kFailed;
    }
};

// Where a drive sits, for the messages of failed drive commands.
int locateDriveForTransport(Controller* controller, uint16_t persistentId, uint16_t* enclId, uint16_t* slot)
{
    // Has the plain function form that setDriveLocator takes; -1 means there was no controller,
    // and the output IDs are then untouched.
    return controller ? DriveDataManager::getInstance(controller)->getEnclSlotIDs(persistentId, enclId, slot) : -1;
}

}  // namespace

void registerModelConfigLink()
{
    // Static because the setters receive the addresses: the objects must outlive this function. A
    // second call registers the same two objects again.
    static ConfigManagersLink configLink;
    static VdManagersLink vdLink;
    setConfigDataLink(&configLink);
    setVdDataLink(&vdLink);
    // The model asks controller facts of the same controllers.
    registerModelCtrlLink();
    setDriveLocator(locateDriveForTransport);
}
