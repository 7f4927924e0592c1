/*
 * Turns the drives a command addresses into a DriveSelection and finds the place of each for the
 * result rows. Commands that act on drives and views select through different functions, which
 * differ in how they treat repeated and unreadable drives. The caller checks the selection for
 * emptiness, then locates its drives one by one. When nothing usable was selected, the stored
 * status and the miss rows together tell a failed read from a drive that doesn't exist.
 */
#include "commands/drive/DriveSelection.h"

#include "cmdline/CpController.h"
#include "datamgr/DriveDataManager.h"
#include "model/PhysicalDevice.h"
#include "output/FailedReads.h"

#include <cstdio>
#include <unordered_set>

void selectDrives(CpController* controller, CmdObject* command, DriveSelection& selection, uint8_t needConfig,
                  bool eachOnce)
{
    DriveDataManager* drives = DriveDataManager::getInstance(controller->getController());
    selection.misses.clear();
    const int status = drives->extractDriveList(controller, command, &selection.drives, &selection.misses, needConfig);
    // Keeps the low byte, so -1 is stored as 255, the value selectionFailed() treats specially.
    selection.status = status & 0xFF;
    if (!eachOnce)
        return;
    std::unordered_set<PhysicalDevice*> seen;
    ArrayList<PhysicalDevice*>& list = selection.drives;
    // The index moves on only past a kept drive, since removal brings the next one to i: A, A, B
    // becomes A, B.
    for (unsigned short i = 0; i < list.getCount();) {
        if (seen.insert(list.get(i)).second)
            ++i;
        else
            list.removeAt(i);
    }
}

void selectDrivesToShow(CpController* controller, CmdObject* command, DriveSelection& selection, uint8_t needConfig)
{
    DriveDataManager* drives = DriveDataManager::getInstance(controller->getController());
    selection.misses.clear();
    const int status =
        drives->extractDriveList(controller, command, &selection.drives, &selection.misses, needConfig, true);
    selection.status = status & 0xFF;
}

bool locateListedDrive(PhysicalDevice* drive, DriveLocation& where, bool* unread)
{
    if (unread)
        *unread = false;
    if (locateDrive(drive, where))
        return true;
    FirmwareDriveId* id = drive ? drive->getPdId() : nullptr;
    if (id == nullptr || id->getPersistentId() == 0xFFFF)
        return false;
    // Set once a fallback place is known, so a false return leaves *unread false.
    if (unread)
        *unread = true;
    where.enclId = id->getEnclId();
    where.slot = id->getSlotNumber();
    where.deviceId = id->getPersistentId();
    char key[64];
    if (where.slot == 0xFFFF)
        std::snprintf(key, sizeof key, "Unknown");   // the list gave no place either
    else
        std::snprintf(key, sizeof key, "%d:%d", where.enclId, where.slot);
    where.key = key;
    return true;
}

bool locateDrive(PhysicalDevice* drive, DriveLocation& where)
{
    if (drive == nullptr)
        return false;
    // Stops at the first failed read, so on false the location may be partly filled and its key is
    // unchanged.
    if (drive->getEnclDeviceId(&where.enclId) != 0 || drive->getSlotNumber(&where.slot) != 0 ||
        drive->getDeviceId(&where.deviceId) != 0)
        return false;
    char key[64];
    if (where.slot == 0xFFFF)
        std::snprintf(key, sizeof key, "%d:-", where.enclId);   // its record leaves the slot unfilled
    else
        std::snprintf(key, sizeof key, "%d:%d", where.enclId, where.slot);
    where.key = key;
    return true;
}

bool selectionFailed(const DriveSelection& selection)
{
    // 255 is also what a selection that found nothing says; it is a failed
    // read only when a read of this command line failed with it (an answer
    // that did not carry its data).
    return selection.status != 0 && selection.misses.empty() &&
           (selection.status != 255 || lastFailedRecord(255, nullptr));
}

int unreadDriveStatus(const DriveSelection& selection)
{
    for (const json::UnknownElement& element : selection.misses) {
        if (!element.isObject())
            continue;
        const json::Object& row = element;
        const auto code = row.find("ErrCd");
        // Rows without a numeric code can't tell a read status and are passed over.
        if (code == row.end() || !code->element.isNumber())
            continue;
        const long status = static_cast<const json::Number&>(code->element).value();
        // Codes 0 and -1 don't count as a read failure; rows with -1, -1, 5 yield 5.
        if (status != 0 && status != -1)
            return static_cast<int>(status);
    }
    return 0;
}
