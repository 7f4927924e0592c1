// The drive at a place that a command names (see DriveSlots.h).
#include "datamgr/DriveSlots.h"

#include "base/containers/ArrayList.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/DriveDataManager.h"
#include "model/PhysicalDevice.h"
#include "model/RaidElementId.h"
#include "output/FailedReads.h"

// Looks up the drive at an enclosure and slot, first through the configuration's own lookup and
// then among the listed drives that have no place. at() turns to unplaced() only when the first
// lookup gives no drive, so the extra record reads happen on demand. Their results stay in the
// object, and the unread pointer from at() points into them, so it must not outlive the object.
DriveSlots::DriveSlots(Controller* controller) : controller_(controller) {}

const std::vector<UnplacedDrive>& DriveSlots::unplaced()
{
    if (asked_)
        return unplaced_;
    // Set before the reads, so an empty or missing list also counts as asked and later calls send
    // nothing.
    asked_ = true;
    ConfigDataManager* cfg = ConfigDataManager::getInstance(controller_);
    DriveDataManager* describer = DriveDataManager::getInstance(controller_);
    ArrayList<PhysicalDevice*>* list = cfg ? cfg->getPdList() : nullptr;
    for (unsigned short i = 0; list && i < list->getCount(); ++i) {
        PhysicalDevice* pd = list->get(i);
        FirmwareDriveId* id = pd->getPdId();
        if (!id || id->getPersistentId() == 0xFFFF || id->getEnclId() != 0xFFFF || id->getSlotNumber() != 0xFFFF)
            continue;
        UnplacedDrive drive;
        drive.pd = pd;
        drive.read = pd->getEnclDeviceId(&drive.encl);
        // The slot is asked for only after the enclosure answered, so read keeps the first
        // failure.
        if (drive.read == 0)
            drive.read = pd->getSlotNumber(&drive.slot);
        // The failure is described when it happens: a later request would
        // take its place.
        if (drive.read != 0 && describer)
            describer->getfwerrordescription(drive.read, drive.text, drive.type);
        unplaced_.push_back(std::move(drive));
    }
    return unplaced_;
}

SlotDrive DriveSlots::at(uint16_t encl, uint16_t slot)
{
    SlotDrive found;
    ConfigDataManager* cfg = ConfigDataManager::getInstance(controller_);
    if (!cfg)
        return found;
    EnclSlotId location(encl, slot);
    PhysicalDevice* pd = cfg->getPd(&location);
    if (!pd) {
        for (const UnplacedDrive& drive : unplaced()) {
            if (drive.read == 0 && drive.encl == encl && drive.slot == slot) {
                pd = drive.pd;
                break;
            }
            // The search goes on after a failed read, because a later drive may match exactly;
            // only the first failed one is kept.
            if (drive.read != 0 && found.unread == nullptr)
                found.unread = &drive;
        }
    }
    if (pd && pd->getPdId()) {
        found.drive = pd;
        found.unread = nullptr;
    }
    return found;
}

std::string DriveSlots::unreadText(const UnplacedDrive& drive, const std::string& where)
{
    return ::unreadText("the drive that may be in " + where, drive.text);
}

std::string DriveSlots::unreadText(const UnplacedDrive& drive, uint16_t encl, uint16_t slot)
{
    return unreadText(drive, "slot " + std::to_string(encl) + ":" + std::to_string(slot));
}
