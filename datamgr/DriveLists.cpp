// Drive lists of the drive data manager: the drive order, the drive list of
// the controller summary, configurable drives, drive selection with its
// per-drive status rows, the add-VD drive checks, and the drive status
// views (missing drives, progress, LU rows, exposed drives, monitoring).
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "cmdline/CmdObject.h"
#include "cmdline/CpController.h"
#include "cmdline/TokenIds.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/DriveDataManager.h"
#include "datamgr/DriveSlots.h"
#include "facade/VantorumFacade.h"
#include "model/Array.h"
#include "model/DiskGroup.h"
#include "model/ReplyArray.h"
#include "model/PhysicalDevice.h"
#include "model/VirtualDisk.h"
#include "output/DebugLog.h"
#include "output/ResultCatalogue.h"

namespace {

// Turns the drive list that ConfigDataManager loads for a controller into listings, selections and
// checks. A typical call refreshes the configuration with updateConfig, takes the list from
// getPdList and asks the PhysicalDevice objects for details, which become JSON rows or a list of
// drive pointers. extractDriveList resolves a command's enclosure and slot options to drives and
// collects refusals in m_drvCmdStatus, while GivenPdsValid and getDgFromPds check the drives named
// for a new configuration. getUncfgPdList, GivenPdsValid, getDgFromPds and showDriveFromBitMap do
// not call updateConfig themselves, so they work on what an earlier call loaded. An id, enclosure
// or slot of 0xFFFF means there is none or it is unknown.
void addLegacy(json::Object& object, const std::string& text)
{
    object.insert(json::Object::Member("Legacy Message", json::String(text)));
}

std::string upper(std::string text)
{
    // The lambda takes an unsigned char because std::toupper is undefined for negative values,
    // which a plain char outside ASCII can have.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

std::string message(int code)
{
    // A code without a text gives an empty string; building a std::string from a null pointer
    // would be undefined.
    const char* text = ResultCatalogue::getInstance()->getMessage(code);
    return text ? text : "";
}

// Option value that stands for all slots. It is compared as text, so an option must be tested
// against it before its value is used as a slot number.
constexpr const char* kAllSlots = "571";

// The placeholder of a configuration row without a drive (device id
// 0xFFFF), as the configuration gives it.
bool isPlaceholder(PhysicalDevice* pd)
{
    FirmwareDriveId* id = pd->getPdId();
    return id && id->getPersistentId() == 0xFFFF;
}

// A drive is missing when its information cannot be read; a placeholder is
// missing without asking the firmware.
bool driveMissing(PhysicalDevice* pd)
{
    if (isPlaceholder(pd))
        return true;
    // The status of isMissing is not looked at. The flag starts as true, so a call that fails
    // without setting it makes the drive count as missing.
    bool missing = true;
    pd->isMissing(&missing);
    return missing;
}

// A drive's place in the drive listings (DriveDataManager::sortDrives).
struct DrivePlace {
    bool known = false;
    uint16_t enclId = 0xFFFF;
    uint16_t slot = 0xFFFF;
    uint16_t deviceId = 0xFFFF;

    bool operator<(const DrivePlace& other) const
    {
        // Drives with a known place come first, then enclosure, slot and device id decide, as
        // numbers. So 8:2 stands before 8:10, which stands before 9:0, and drives without a place
        // end the list in device id order. A known drive with enclosure 0xFFFF follows those in
        // numbered enclosures.
        if (known != other.known)
            return !known;
        if (enclId != other.enclId)
            return enclId < other.enclId;
        if (slot != other.slot)
            return slot < other.slot;
        return deviceId < other.deviceId;
    }
};

// Works out the sort key of one drive. The drive's own record is preferred, the id from the drive
// list is the fallback, and if neither gives a place the key stays unknown and keeps just the
// device id.
DrivePlace drivePlace(PhysicalDevice* pd)
{
    DrivePlace place;
    FirmwareDriveId* id = pd->getPdId();
    if (id)
        place.deviceId = id->getPersistentId();
    uint16_t encl = 0xFFFF, slot = 0xFFFF;
    // A record whose read failed is read again when its row is made: it is
    // read again here too, so that the drive stands where its row says.
    const bool recordRead = pd->getEnclDeviceId(&encl) == 0 || pd->getEnclDeviceId(&encl) == 0;
    // Both reads must succeed for the record to count. If the enclosure was read but the slot was
    // not, the whole place comes from the list's id, so the two halves are not mixed from
    // different sources.
    if (recordRead && pd->getSlotNumber(&slot) == 0) {
        place.known = true;
        place.enclId = encl;
        place.slot = slot;
    } else if (id && id->getEnclId() != 0xFFFF && id->getSlotNumber() != 0xFFFF) {
        place.known = true;
        place.enclId = id->getEnclId();
        place.slot = id->getSlotNumber();
    }
    return place;
}

}  // namespace

// ---- drive order and lists ------------------------------------------------------

void DriveDataManager::sortDrives(ArrayList<PhysicalDevice*>* drives)
{
    if (!drives || drives->getCount() < 2)
        return;
    // drivePlace may read from the drive, so each key is worked out once before sorting. Doing it
    // inside the comparison would repeat those reads, and an answer that changed midway would
    // break the consistent order std::stable_sort requires.
    std::vector<std::pair<DrivePlace, PhysicalDevice*>> placed;
    for (unsigned short i = 0; i < drives->getCount(); ++i)
        placed.push_back({drivePlace(drives->get(i)), drives->get(i)});
    std::stable_sort(placed.begin(), placed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // The caller's list object is kept: it is emptied from the end and refilled with the same
    // pointers. An index or position remembered from before the call no longer names the same
    // drive.
    while (drives->getCount() > 0)
        drives->removeAt(static_cast<unsigned short>(drives->getCount() - 1));
    for (const auto& entry : placed)
        drives->add(entry.second);
}

// Fills data with the drive rows and the LU rows. A non-zero return does not mean that data is
// empty: after a drive's read failed, the rows are still written and that status is returned.
int DriveDataManager::readBasicDriveInfo(json::Object& data)
{
    ConfigDataManager* cfg = ConfigDataManager::getInstance(m_controller);
    if (!cfg)
        return -1;
    // A drive list that cannot be read is reported; a configuration that
    // cannot be read is reported by the sections that show it.
    uint32_t status = cfg->updateConfig(m_controller, false, false, true, false, false);
    if (status != 0 && !cfg->getisDriveAlreadyUpdated())
        return static_cast<int>(status);
    ArrayList<PhysicalDevice*>* drives = cfg->getPdList();
    if (!drives)
        return 0;
    sortDrives(drives);
    json::Array rows, luRows;
    // Device ids already dealt with. If the list names the same drive twice, insert reports the
    // second one as present and the loop skips it, so the count below is not too high.
    std::set<uint16_t> handled;
    // A drive whose information cannot be read keeps its row (its place and
    // id from the drive list, the rest unknown) and is counted; the section
    // fails with that read's status. The placeholder of a missing member is
    // no drive of the list: it has no row.
    int failed = 0;
    for (unsigned short i = 0; i < drives->getCount(); ++i) {
        PhysicalDevice* pd = drives->get(i);
        FirmwareDriveId* id = pd->getPdId();
        uint16_t device = 0xFFFF;
        // When the device id cannot be read, the id from the drive list takes its place, so that
        // an unread drive is still told apart from the others.
        if (pd->getDeviceId(&device) != 0)
            device = id ? id->getPersistentId() : 0xFFFF;
        if (!handled.insert(device).second)
            continue;
        json::Object row;
        // PdInfo can fill part of the row and still fail, so the status and the row are judged
        // separately below.
        const int read = pd->PdInfo(row);
        // A device that answers it is no drive has no row either.
        if (!isPlaceholder(pd) && !row.empty()) {
            // Only the first failing status is kept, and only from a drive that got a row. If
            // drives 2 and 5 both fail, the status of drive 2 is returned.
            rows.pushBack(std::move(row));
            if (read != 0 && failed == 0)
                failed = read;
        }
        pd->getAllLunInfo(luRows);
    }
    // The LU rows and the legend are written only along with drive rows. At least one row also
    // means that the list has an entry, which makes get(0) below valid.
    if (!rows.empty()) {
        data["Physical Drives"] = json::Number(static_cast<long>(rows.size()));
        data[std::string(ResultCatalogue::getInstance()->getTerm(ResultCatalogue::TERM_PD)) + " LIST"] = std::move(rows);
        if (!luRows.empty())
            data["LU/NS LIST"] = std::move(luRows);
        addLegacy(data, drives->get(0)->getLegend());
    }
    return failed;
}

// Collects the drives that isConfigurable accepts. On success the caller gets a new list object,
// which it must delete; the drives in it are the same pointers as in the configuration's list. An
// empty list with return 0 means that no drive qualifies, unlike a null list, which comes with an
// error.
int DriveDataManager::getUncfgPdList(ArrayList<PhysicalDevice*>** list)
{
    ConfigDataManager* cfg = ConfigDataManager::getInstance(m_controller);
    if (!cfg)
        return -1;
    ArrayList<PhysicalDevice*>* drives = cfg->getPdList();
    if (!drives) {
        *list = nullptr;
        return -1;
    }
    // A drive whose information cannot be read may be one of them: the list
    // is not known, and that drive's failure is the answer.
    auto* result = new ArrayList<PhysicalDevice*>(4);
    for (unsigned short i = 0; i < drives->getCount(); ++i) {
        FirmwareDriveId* id = drives->get(i)->getPdId();
        if (id && id->getPersistentId() == 0xFFFF)
            continue;   // the place of a missing member, not a drive
        bool configurable = false;
        if (const int read = drives->get(i)->isConfigurable(&configurable, nullptr)) {
            // One failing read discards the drives gathered so far, since a partial list would
            // look complete to the caller.
            delete result;
            *list = nullptr;
            return read;
        }
        if (configurable)
            result->add(drives->get(i));
    }
    *list = result;
    return 0;
}

// ---- drive selection -------------------------------------------------------------

void DriveDataManager::buildDrvManagerCmdStatus(uint16_t enclId, uint16_t slot, uint16_t deviceId, const char* text,
                                                const std::string& errorType, int code)
{
    // Builds the place column from what is known: enclosure 8 with slot 3 gives "8:3", enclosure 8
    // without a slot gives "8:-", and neither gives "Unknown".
    char location[50];
    if (enclId == 0xFFFF && slot == 0xFFFF)
        std::snprintf(location, sizeof location, "Unknown");   // a drive the list gave no place
    else if (slot == 0xFFFF)
        std::snprintf(location, sizeof location, "%d:-", enclId);
    else
        std::snprintf(location, sizeof location, "%d:%d", enclId, slot);
    json::Object row;
    row["EID:Slt"] = json::String(location);
    if (deviceId == 0xFFFF)
        row["PID"] = json::String("-");
    else
        row["PID"] = json::Number(deviceId);
    // The code alone decides between success and failure; text and errorType are only shown. A
    // refusal must therefore come with a non-zero code, such as the -1 used for the "CLI" rows.
    row["Status"] = json::String(code != 0 ? "Failure" : "Success");
    row["ErrType"] = json::String(errorType);
    row["ErrCd"] = json::Number(code, 1);
    row["ErrMsg"] = json::String(text ? text : "");
    // Rows gather here over a whole selection; extractDriveList empties the array when the next
    // one begins.
    m_drvCmdStatus->pushBack(row);
}

// Fills drives with the drives the command's enclosure and slot options name, sorted by place.
// Options that cannot be met become status rows and do not stop the rest, so a return of 0 can
// come with failure rows. With keepUnread set, as for a view, drives whose records cannot be read
// are selected too.
int DriveDataManager::extractDriveList(CpController* cpController, CmdObject* command,
                                       ArrayList<PhysicalDevice*>* drives, json::Array* statusRows, uint8_t needConfig,
                                       bool keepUnread)
{
    if (!VantorumFacade::getInstance() || !cpController || !command || !drives)
        return -1;
    Controller* controller = cpController->getController();
    // Cleared before the configuration is read, so that a return on a failed read does not leave
    // the rows of an earlier command behind.
    m_drvCmdStatus->clear();
    if (statusRows)
        statusRows->clear();
    ConfigDataManager* cfg = ConfigDataManager::getInstance(controller);
    if (!cfg)
        return -1;
    uint32_t status = cfg->updateConfig(controller, needConfig != 0, true, false, false, false);
    // A view lists the drives the inventory names even when the
    // configuration that follows it could not be read: what the
    // configuration would give is unknown in their rows, and the failed read
    // fails the view. A command that acts needs the configuration.
    if (status != 0 && !(keepUnread && cfg->getisDriveAlreadyUpdated()))
        return static_cast<int>(status);

    KeyValueFinder options(command->getKeyValueList());
    KeyValue* firstSlot = options.find(TOKEN_OBJ_SLOT, 0);
    KeyValue* firstEncl = options.find(TOKEN_OBJ_ENCLOSURE, 0);
    const bool allSlots = firstSlot && firstSlot->getString() == kAllSlots;
    const bool allEncl = firstEncl && upper(firstEncl->getString()) == "EALL";
    // Asking for all slots of all enclosures may rightly find nothing, so an empty result is then
    // success. A narrower request that selects no drive returns -1.
    const bool everything = allSlots && allEncl;

    ArrayList<PhysicalDevice*>* list = cfg->getPdList();
    if (!list || list->getCount() == 0)
        return everything ? 0 : -1;

    ArrayList<EnclosureRecord*> records(4);
    int inventory = getAllEnclosureList(&records);
    // Two sets with different uses: known decides whether an enclosure number exists, shown is
    // what "all enclosures" expands to. An enclosure that is not displayable is left out of the
    // second but can still be asked for by its number.
    std::vector<uint16_t> known, shown;
    for (unsigned short i = 0; i < records.getCount(); ++i) {
        uint16_t id = records.get(i)->enclPersistentId;
        known.push_back(id);
        bool displayable = true;
        checkEnclPartnerPersistentIdTable(id, &displayable, nullptr);
        if (displayable)
            shown.push_back(id);
        // The records belong to this method once the query has filled the list. Only the id is
        // needed, and it has been copied.
        delete records.get(i);
    }
    // Checked after the loop and not right after the query, so that records delivered before a
    // failure are still deleted.
    if (inventory != 0)
        return inventory;

    // A drive of the list whose information cannot be read is not acted
    // on: its row says why, so that it never goes missing silently. A view
    // shows it.
    auto readable = [&](PhysicalDevice* pd, FirmwareDriveId& id) {
        uint16_t encl = 0;
        // Reading the enclosure id serves as the test whether the drive's record can be read; the
        // value itself is not used. The failure row takes its place from the list's id, as the
        // record cannot give one.
        const int read = pd->getEnclDeviceId(&encl);
        if (read == 0 || keepUnread)
            return true;
        std::string text, type;
        getfwerrordescription(read, text, type);
        buildDrvManagerCmdStatus(id.getEnclId(), id.getSlotNumber(), id.getPersistentId(), text.c_str(), type, read);
        return false;
    };
    // The drives the list names without a place (a drive-list query whose
    // read of the drive failed) are asked once per selection where their
    // own records put them (DriveSlots).
    DriveSlots places(controller);
    std::vector<UnplacedDrive> unplaced;
    std::vector<uint16_t> requested;
    if (allEncl) {
        // The enclosure options are not read in this case; the inventory supplies the numbers.
        requested = shown;
    } else {
        for (int k = 0; k < options.countKey(TOKEN_OBJ_ENCLOSURE); ++k) {
            int value = options.find(TOKEN_OBJ_ENCLOSURE, k)->getInt();
            // A value of 0xFFFF is dropped, as it would match drives whose enclosure is unknown.
            if (value != 0xFFFF)
                requested.push_back(static_cast<uint16_t>(value));
        }
    }
    // The slots in one walk: a range such as s0-65534 gives that many options.
    std::vector<uint16_t> slots;
    for (KeyValue* option : grammarOptions(*command))
        if (option->getKey() == TOKEN_OBJ_SLOT)
            slots.push_back(static_cast<uint16_t>(option->getInt()));
    for (uint16_t e : requested) {
        // An unknown enclosure gives one row when all slots were asked for, otherwise one for each
        // slot. With enclosure 9 unknown and slots 1 and 2 given, the rows are 9:1 and 9:2.
        if (std::find(known.begin(), known.end(), e) == known.end()) {
            char text[64];
            std::snprintf(text, sizeof text, "Enclosure %d not found", e);
            if (allSlots)
                buildDrvManagerCmdStatus(e, 0xFFFF, 0xFFFF, text, "CLI", -1);
            else
                for (uint16_t slot : slots)
                    buildDrvManagerCmdStatus(e, slot, 0xFFFF, text, "CLI", -1);
            continue;
        }
        if (allSlots) {
            for (unsigned short i = 0; i < list->getCount(); ++i) {
                PhysicalDevice* pd = list->get(i);
                FirmwareDriveId* id = pd->getPdId();
                if (!id || id->getPersistentId() == 0xFFFF)
                    continue;
                uint16_t at = id->getEnclId();
                // Only a drive with neither enclosure nor slot counts as unplaced. If one of them
                // is set, the list's enclosure is used as it stands.
                if (at == 0xFFFF && id->getSlotNumber() == 0xFFFF) {
                    // The drive list gave no place (a drive-list query whose
                    // read of the drive failed): the drive tells it, or it
                    // may be in any enclosure asked for and is taken once.
                    for (const UnplacedDrive& drive : places.unplaced()) {
                        if (drive.pd != pd)
                            continue;
                        if (drive.read == 0)
                            at = drive.encl;
                        else if (std::none_of(unplaced.begin(), unplaced.end(),
                                              [&](const UnplacedDrive& taken) { return taken.pd == pd; }))
                            unplaced.push_back(drive);
                    }
                }
                // The order of the two tests matters: readable adds a failure row as a side
                // effect, so it may run only for a drive of this enclosure. Otherwise an unread
                // drive would be reported once for each enclosure in the request.
                if (at == e && readable(pd, *id))
                    drives->add(pd);
            }
            continue;
        }
        for (uint16_t slot : slots) {
            // The lookup has three outcomes, and the unread one must be tested first: a drive that
            // may sit here but could not be read has to be reported with its own read status.
            const SlotDrive found = places.at(e, slot);
            if (found.unread != nullptr) {
                // A drive the list names may be in this slot: it is not
                // "not found", its record could not be read.
                const std::string said = DriveSlots::unreadText(*found.unread, "this slot");
                buildDrvManagerCmdStatus(e, slot, 0xFFFF, said.c_str(), found.unread->type, found.unread->read);
            } else if (found.drive == nullptr) {
                buildDrvManagerCmdStatus(e, slot, 0xFFFF, "Drive not found", "CLI", -1);
            } else if (readable(found.drive, *found.drive->getPdId())) {
                drives->add(found.drive);
            }
        }
    }
    // Handled after the enclosure loop because these drives belong to no particular enclosure. A
    // view takes them into its list, a command that acts gets one failure row for each.
    for (const UnplacedDrive& drive : unplaced) {
        if (keepUnread) {
            drives->add(drive.pd);
            continue;
        }
        buildDrvManagerCmdStatus(0xFFFF, 0xFFFF, drive.pd->getPdId()->getPersistentId(), drive.text.c_str(),
                                 drive.type, drive.read);
    }
    // Copied before the test for an empty selection, so that a caller that gets -1 also gets the
    // rows that explain it.
    if (statusRows && !m_drvCmdStatus->empty())
        *statusRows = *m_drvCmdStatus;
    if (drives->getCount() == 0)
        return everything ? 0 : -1;
    sortDrives(drives);
    return 0;
}

// Returns 1 when the enclosure and slot pairs given all name drives of the list, otherwise 0. The
// optional read outputs are filled only when a failed read is the reason; with 0 returned and
// readStatus at 0, the drive is not there or the options are incomplete.
int DriveDataManager::GivenPdsValid(KeyValueFinder* options, int* readStatus, std::string* readType,
                                    std::string* readText)
{
    if (readStatus)
        *readStatus = 0;
    ConfigDataManager* cfg = ConfigDataManager::getInstance(m_controller);
    ArrayList<PhysicalDevice*>* list = cfg ? cfg->getPdList() : nullptr;
    if (!list || list->getCount() == 0 || !options)
        return 0;
    // The values of the TOKEN_DG options add up to the number of drives to check. Two options with
    // the value 4 give 8, so pairs 0 to 7 are looked up.
    int total = 0;
    for (int k = 0; k < options->countKey(TOKEN_DG); ++k)
        total += options->find(TOKEN_DG, k)->getInt();
    KeyValue* first = options->find(TOKEN_OBJ_PD, 0);
    // With all slots, or no drive option, there are no single places to check.
    if (!first || first->getString() == kAllSlots)
        return 1;
    DriveSlots places(m_controller);
    for (int n = 0; n < total; ++n) {
        // The n-th drive option belongs to the n-th enclosure option, so both must be stored in
        // the same order and number. A missing partner makes the whole set invalid.
        KeyValue* slot = options->find(TOKEN_OBJ_PD, n);
        KeyValue* encl = options->find(TOKEN_OBJ_ENCLOSURE, n);
        if (!slot || !encl)
            return 0;
        const uint16_t e = static_cast<uint16_t>(encl->getInt()), s = static_cast<uint16_t>(slot->getInt());
        const SlotDrive found = places.at(e, s);
        if (found.unread) {
            // A drive the list names may be there: its read failed.
            if (readStatus)
                *readStatus = found.unread->read;
            if (readType)
                *readType = found.unread->type;
            if (readText)
                *readText = DriveSlots::unreadText(*found.unread, e, s);
            return 0;
        }
        PhysicalDevice* pd = found.drive;
        uint16_t device = 0xFFFF;
        if (!pd)
            return 0;
        if (const int read = pd->getDeviceId(&device)) {
            if (readStatus)
                *readStatus = read;
            if (readType || readText) {
                std::string text, type;
                getfwerrordescription(read, text, type);
                if (readType)
                    *readType = type;
                if (readText)
                    *readText = text;
            }
            return 0;
        }
        bool listed = false;
        for (unsigned short i = 0; i < list->getCount() && !listed; ++i) {
            uint16_t other = 0xFFFF;
            // Entries whose id cannot be read do not count as a match, and the search goes on past
            // them.
            listed = list->get(i)->getDeviceId(&other) == 0 && other == device;
        }
        if (!listed)
            return 0;
    }
    return 1;
}

// Decides whether the given drives are all unconfigured or make up an existing disk group. Success
// with *group set to null means unconfigured. Some successful returns leave *group untouched, so
// the caller should set it to null beforehand. A failed drive read is returned as its own status
// without filling errorText.
int DriveDataManager::getDgFromPds(ArrayList<ArrayList<PhysicalDevice*>*>* spans, DiskGroup** group,
                                   uint8_t allowUnequalSpans, std::string& errorText)
{
    ConfigDataManager* cfg = ConfigDataManager::getInstance(m_controller);
    if (!cfg) {
        errorText = message(2315);
        return -1;
    }
    if (!spans) {
        errorText = message(8222);
        return -1;
    }
    uint8_t spanCount = static_cast<uint8_t>(spans->getCount());
    if (spanCount == 0) {
        errorText = message(8223);
        return -1;
    }
    bool decided = false, unconfigured = false, anyInLd = false;
    uint8_t firstCount = 0;
    for (uint8_t s = 0; s < spanCount; ++s) {
        ArrayList<PhysicalDevice*>* span = spans->get(s);
        if (!span) {
            errorText = message(8222);
            return -1;
        }
        uint8_t count = static_cast<uint8_t>(span->getCount());
        if (count == 0) {
            errorText = message(8224);
            return -1;
        }
        // The first span sets the size that the others must have. Spans of 3, 3 and 2 drives fail
        // with message 8225 unless allowUnequalSpans is set.
        if (s == 0)
            firstCount = count;
        else if (count != firstCount && !allowUnequalSpans) {
            errorText = message(8225);
            return -1;
        }
        for (uint8_t d = 0; d < count; ++d) {
            PhysicalDevice* pd = span->get(d);
            if (!pd)
                continue;
            // A drive whose information cannot be read is that failure, never
            // a drive of the other kind.
            bool configurable = false, inLd = false;
            if (const int read = pd->isConfigurable(&configurable, &inLd))
                return read;
            anyInLd = anyInLd || inLd;
            // The first drive present settles which kind is expected, and a later drive of the
            // other kind ends the check with 8247. Null entries are passed over and do not take
            // part.
            if (!decided) {
                unconfigured = configurable;
                decided = true;
            }
            uint16_t state = 0;
            if (const int read = pd->getFwState(&state))
                return read;
            if (configurable != unconfigured) {
                errorText = message(8247);
                return 8247;
            }
        }
    }
    if (unconfigured) {
        *group = nullptr;
        return 0;
    }
    if (!anyInLd)
        return 0;

    // Second pass, for configured drives: each span is held against the array that its first drive
    // belongs to. The array kept last leads to the disk group below.
    Array* lastArray = nullptr;
    bool degraded = false;
    for (uint8_t s = 0; s < spanCount; ++s) {
        ArrayList<PhysicalDevice*>* span = spans->get(s);
        if (!span || span->getCount() == 0 || !span->get(0))
            continue;
        Array* array = nullptr;
        span->get(0)->getArray(&array);
        if (!array) {
            errorText = message(8225);
            return -1;
        }
        ArrayList<PhysicalDevice*>* arrayDrives = nullptr;
        if (array->getPdList(&arrayDrives) != 0 || !arrayDrives)
            continue;
        lastArray = array;
        for (unsigned short i = 0; i < arrayDrives->getCount(); ++i) {
            PhysicalDevice* pd = arrayDrives->get(i);
            bool missing = false;
            if (const int read = pd->isMissing(&missing))
                return read;
            if (missing) {
                errorText = message(20537);
                return 20537;
            }
            uint16_t device = 0, state = 0;
            int read = pd->getDeviceId(&device);
            if (read == 0)
                read = pd->getFwState(&state);
            if (read != 0)
                return read;
            if (device == 0xFFFF) {
                ArrayList<VirtualDisk*>* vds = nullptr;
                if (array->getVdList(&vds) != 0 || !vds || vds->getCount() == 0) {
                    errorText = message(8225);
                    return -1;
                }
                // Starts at 3, the value that does not count as degraded, so a getState that
                // leaves it alone does not set the flag.
                uint8_t vdState = 3;
                vds->get(0)->getState(&vdState);
                if (vdState != 3)
                    degraded = true;
            }
        }
        // A degraded array has a member without a device id, which no given drive could match, so
        // the comparison of counts and places is left out. The spans still go through
        // verfyDgAndPdsForCfgCreation.
        if (degraded)
            continue;
        // Equal counts plus a match for each array member mean that the span holds the whole
        // array. If the array is 8:0, 8:1 and 8:2 and the span is 8:0, 8:1 and 8:3, the counts
        // agree but 8:2 finds no partner, which gives 8226.
        if (arrayDrives->getCount() != span->getCount()) {
            errorText = message(8226);
            return -1;
        }
        for (unsigned short i = 0; i < arrayDrives->getCount(); ++i) {
            uint16_t ae = 0, as = 0;
            int read = arrayDrives->get(i)->getEnclDeviceId(&ae);
            if (read == 0)
                read = arrayDrives->get(i)->getSlotNumber(&as);
            if (read != 0)
                return read;
            // Drives are compared by enclosure and slot wherever they stand in the span, so the
            // order in which they were given does not matter.
            bool matched = false;
            for (unsigned short j = 0; j < span->getCount() && !matched; ++j) {
                PhysicalDevice* given = span->get(j);
                if (!given)
                    continue;
                uint16_t ge = 0, gs = 0;
                int st = given->getEnclDeviceId(&ge);
                if (st == 0)
                    st = given->getSlotNumber(&gs);
                if (st != 0)
                    return st;
                matched = ge == ae && gs == as;
            }
            if (!matched) {
                errorText = message(8226);
                return -1;
            }
        }
    }
    if (!lastArray)
        return 0;
    DiskGroup* dg = nullptr;
    if (lastArray->getDiskGroup(&dg) != 0 || !dg) {
        errorText = message(8227);
        return -1;
    }
    // The code picks the message only; the caller sees -1 for each refusal made here.
    int code = cfg->verfyDgAndPdsForCfgCreation(spans, dg);
    if (code != 0) {
        errorText = message(code);
        return -1;
    }
    *group = dg;
    return 0;
}

// Looks up a drive by its persistent id and gives the place the drive list holds for it, without
// reading the drive's own record. The place can therefore be 0xFFFF even on success. On failure
// both outputs are left as they were.
int DriveDataManager::getEnclSlotIDs(uint16_t persistentId, uint16_t* enclId, uint16_t* slot)
{
    ConfigDataManager* cfg = ConfigDataManager::getInstance(m_controller);
    if (!cfg)
        return -1;
    uint32_t status = cfg->updateConfig(m_controller, false, false, true, false, false);
    if (status != 0)
        return static_cast<int>(status);
    ArrayList<PhysicalDevice*>* list = cfg->getPdList();
    if (!list)
        return -1;
    for (unsigned short i = 0; i < list->getCount(); ++i) {
        FirmwareDriveId* id = list->get(i)->getPdId();
        if (id && id->getPersistentId() == persistentId) {
            *enclId = id->getEnclId();
            *slot = id->getSlotNumber();
            return 0;
        }
    }
    return -1;
}

// ---- drive status views ------------------------------------------------------------

int DriveDataManager::getMissingDrvTable(json::Object& data)
{
    // With personality 0 there is no table, and this counts as success.
    if (m_personality == 0)
        return 0;
    ConfigDataManager* cfg = ConfigDataManager::getInstance(m_controller);
    if (!cfg || !VantorumFacadeKV::getInstance())
        return -1;
    uint32_t status = cfg->updateConfig(m_controller, false, false, true, false, false);
    if (status != 0)
        return static_cast<int>(status);
    json::Array rows;
    int last = 0;
    ArrayList<DiskGroup*>* groups = cfg->getDgList();
    for (unsigned short g = 0; groups && g < groups->getCount(); ++g) {
        ArrayList<Array*>* arrays = nullptr;
        if (groups->get(g)->getArrayList(&arrays) != 0 || !arrays)
            continue;
        // Rows per array: the drives of the first array that is present.
        unsigned rowCount = 0;
        // A wholly missing array gets its number of rows from a sibling. If span 0 is present with
        // 3 drives and span 1 is wholly missing, span 1 is listed with rows 0, 1 and 2.
        for (unsigned short a = 0; a < arrays->getCount(); ++a) {
            bool missing = true;
            ArrayList<PhysicalDevice*>* drives = nullptr;
            if (arrays->get(a)->isArrMissing(&missing) == 0 && !missing && arrays->get(a)->getPdList(&drives) == 0 &&
                drives) {
                rowCount = drives->getCount();
                break;
            }
        }
        for (unsigned short a = 0; a < arrays->getCount(); ++a) {
            Array* array = arrays->get(a);
            // Starts as true, so an array whose check fails without setting the flag is listed as
            // wholly missing.
            bool wholly = true;
            last = array->isArrMissing(&wholly);
            auto add = [&](unsigned r) {
                // DG, Span and Row are the positions in the group, array and drive lists, so those
                // lists must not be reordered before this table is made.
                json::Object row;
                row["DG"] = json::Number(static_cast<uint8_t>(g));
                row["Span"] = json::Number(static_cast<uint8_t>(a));
                row["Row"] = json::Number(r);
                rows.pushBack(row);
            };
            if (wholly) {
                for (unsigned r = 0; r < rowCount; ++r)
                    add(r);
                continue;
            }
            ArrayList<PhysicalDevice*>* drives = nullptr;
            if (array->getPdList(&drives) != 0 || !drives)
                continue;
            // Only the missing members get a row, but each keeps its position: if the second of
            // four drives is missing, the result is a single row with Row 1.
            for (unsigned short r = 0; r < drives->getCount(); ++r)
                if (driveMissing(drives->get(r)))
                    add(r);
        }
    }
    if (!rows.empty()) {
        data["Missing Drives Count"] = json::Number(static_cast<long>(rows.size()));
        data["Missing Drives"] = rows;
    }
    return last;
}

// Gathers the running operations of the drives. A drive for which PdProgInfo adds nothing gets no
// row, and without rows the section is left out of data while the call still succeeds.
int DriveDataManager::readDriveProgInfo(json::Object& data)
{
    ConfigDataManager* cfg = ConfigDataManager::getInstance(m_controller);
    if (!cfg)
        return -1;
    uint32_t status = cfg->updateConfig(m_controller, false, false, true, false, false);
    if (status != 0)
        return static_cast<int>(status);
    ArrayList<PhysicalDevice*>* drives = cfg->getPdList();
    json::Array rows;
    if (drives) {
        sortDrives(drives);
        std::set<uint16_t> handled;
        for (unsigned short i = 0; i < drives->getCount(); ++i) {
            uint16_t device = 0xFFFF;
            drives->get(i)->getDeviceId(&device);
            if (!handled.insert(device).second)
                continue;
            json::Object row;
            drives->get(i)->PdProgInfo(row);
            if (!row.empty())
                rows.pushBack(row);
        }
    }
    if (!rows.empty())
        data[std::string(ResultCatalogue::getInstance()->getTerm(ResultCatalogue::TERM_PD)) + " Operations Progress Information"] =
            rows;
    return 0;
}

// Adds to rows the LU details of the drives that the configuration's map ties to arrayRef. It
// first picks the matching map entries, then joins them to the drive list by device id. Rows
// already in the array are kept.
int DriveDataManager::getSparePDLUNInfo(uint16_t arrayRef, json::Array* rows)
{
    ConfigDataManager* cfg = ConfigDataManager::getInstance(m_controller);
    if (!cfg || !rows)
        return -1;
    uint32_t status = cfg->updateConfig(m_controller, false, false, true, false, false);
    if (status != 0)
        return static_cast<int>(status);
    std::vector<KV8_PD_AU_REF> refs;
    const fw::ReplyArrayView map = cfg->configList(ConfigLists::PdAuMap);
    // The reference is the 16-bit value at byte 16 of the map entry. The entry is copied with
    // memcpy since a position inside a reply buffer need not be aligned for the struct.
    for (size_t i = 0; i < map.count(); ++i)
        if (fw::u16(map.at(i), 16) == arrayRef) {
            KV8_PD_AU_REF ref;
            std::memcpy(&ref, map.at(i), sizeof ref);
            refs.push_back(ref);
        }
    int last = 0;
    ArrayList<PhysicalDevice*>* drives = cfg->getPdList();
    for (unsigned short i = 0; drives && i < drives->getCount(); ++i) {
        PhysicalDevice* pd = drives->get(i);
        uint16_t device = 0;
        if (!pd || pd->getDeviceId(&device) != 0)
            continue;
        // Several map entries can name the same drive, one row for each, so the loop does not stop
        // at the first match.
        for (const KV8_PD_AU_REF& ref : refs) {
            if (ref.persistentId != device)
                continue;
            uint16_t state = 0;
            bool multi = false;
            last = pd->getFwState(&state);
            if (last == 0)
                last = pd->isMultiLun(&multi);
            // Drives that are not multi-LUN are passed over, as are those whose state could not be
            // read.
            if (last != 0 || !multi)
                continue;
            json::Object row;
            last = pd->getSpecificLunInfo(ref, state, row);
            if (last == 0 && !row.empty())
                rows->pushBack(row);
        }
    }
    return last;
}

// Sends a query and hands the raw answer back in reply, which belongs to the caller; nothing is
// decoded here.
int DriveDataManager::getUnusableDriveList(fw::HeldAnswer* reply)
{
    VantorumFacadeKV* facade = VantorumFacadeKV::getInstance();
    if (!facade)
        return -1;
    KV8_QUERY_BLOCK query;
    // The whole block is zeroed first, so that the bytes not set below do not carry stack contents
    // into the query.
    std::memset(&query, 0, sizeof query);
    query.b[0] = 17;
    uint32_t value = 6;
    std::memcpy(query.b + 4, &value, sizeof value);
    return static_cast<int>(facade->getQueryList(m_ctrlId, reply, query));
}

// Loads the ids of the exposed drives once and keeps them in pdExposedToHostDevices. While that
// list exists, the firmware is not asked again, so a later change is not seen.
int DriveDataManager::getPDExposedToHostList()
{
    if (pdExposedToHostDevices)
        return 0;
    VantorumFacade* facade = VantorumFacade::getInstance();
    if (!facade)
        return -1;
    KV8_QUERY_BLOCK query;
    std::memset(&query, 0, sizeof query);
    query.b[0] = 18;
    fw::HeldAnswer reply;
    int status = static_cast<int>(facade->getQueryList(m_ctrlId, &reply, query));
    if (status != 0)
        return status;
    // Created only after the query succeeded. A failed query leaves the pointer null, and the next
    // call tries again.
    pdExposedToHostDevices = new ArrayList<unsigned short>(4);
    // The answer is a bitmap, and forEach passes on the ids it holds; they are stored as a plain
    // list that isPDExposedToHost can search.
    fw::BitmapView(reply).forEach(
        [&](uint32_t id) { pdExposedToHostDevices->add(static_cast<unsigned short>(id)); });
    return 0;
}

int DriveDataManager::isPDExposedToHost(uint16_t persistentId, uint8_t* exposed)
{
    *exposed = 0;
    // If the list cannot be loaded, *exposed stays 0 and the status is returned. The caller must
    // check the status before taking 0 to mean that the drive is not exposed.
    int status = getPDExposedToHostList();
    if (status == 0 && pdExposedToHostDevices)
        for (unsigned short i = 0; i < pdExposedToHostDevices->getCount(); ++i)
            if (pdExposedToHostDevices->get(i) == persistentId)
                *exposed = 1;
    return status;
}

// Packs the drives into a request buffer and starts the operation. A null list is treated as no
// drives, which leaves a buffer with the header alone.
int DriveDataManager::startDPM(ArrayList<PhysicalDevice*>* drives, uint32_t value0, uint32_t value1)
{
    VantorumFacade* facade = VantorumFacade::getInstance();
    if (!facade)
        return -1;
    uint16_t n = drives ? drives->getCount() : 0;
    // The buffer has an 8-byte header and 4 bytes for each drive: device id first, then sequence
    // number. With two drives it is 16 bytes long, and the second drive's values go to offsets 12
    // and 14.
    std::vector<uint8_t> array((static_cast<size_t>(n) + 2) * 4, 0);
    fw::put16(array.data(), 2, n);
    fw::put16(array.data(), 4, n);
    fw::put16(array.data(), 6, 4);
    for (unsigned short i = 0; i < n; ++i) {
        uint16_t device = 0xFFFF, seq = 0xFFFF;
        drives->get(i)->getDeviceId(&device);
        drives->get(i)->getSequenceNumber(&seq);
        fw::put16(array.data(), 8 + 4 * i, device);
        fw::put16(array.data(), 10 + 4 * i, seq);
    }
    KV8_DCMD_MBOX mbox;
    std::memset(&mbox, 0, sizeof mbox);
    // The mailbox fields are 16 bits wide, so only the low half of each value is sent.
    mbox.s[0] = static_cast<uint16_t>(value0);
    mbox.s[1] = static_cast<uint16_t>(value1);
    return static_cast<int>(facade->startDPM(m_ctrlId, array.data(), mbox));
}

// Despite the name, persistentIds is an array of count drive ids. Rows are added in the order of
// that array; an id that no drive in the list has gets no row.
int DriveDataManager::showDriveFromBitMap(const int* persistentIds, uint32_t count, json::Array* rows)
{
    ConfigDataManager* cfg = ConfigDataManager::getInstance(m_controller);
    ArrayList<PhysicalDevice*>* drives = cfg ? cfg->getPdList() : nullptr;
    if (!drives || !rows)
        return -1;
    sortDrives(drives);
    int last = 0;
    for (uint32_t k = 0; k < count; ++k) {
        for (unsigned short i = 0; i < drives->getCount(); ++i) {
            PhysicalDevice* pd = drives->get(i);
            uint16_t device = 0;
            last = pd->getDeviceId(&device);
            if (last != 0 || device != static_cast<uint16_t>(persistentIds[k]))
                continue;
            uint16_t encl = 0, slot = 0;
            last = pd->getEnclDeviceId(&encl);
            if (last == 0)
                last = pd->getSlotNumber(&slot);
            if (last != 0)
                continue;
            char text[64];
            // A drive without an enclosure keeps the column's form with a blank in front: slot 5
            // is shown as " :5".
            if (encl == 0xFFFF)
                std::snprintf(text, sizeof text, " :%d", slot);
            else
                std::snprintf(text, sizeof text, "%d:%d", encl, slot);
            json::Object row;
            row["EID:Slt"] = json::String(text);
            row["PID"] = json::Number(device);
            rows->pushBack(row);
            // The first drive with this id is enough, so a drive the list names twice gets one row
            // for each time its id was asked for.
            break;
        }
    }
    return last;
}
