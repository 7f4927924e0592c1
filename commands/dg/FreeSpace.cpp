/*
 * Turns the layout of a drive group's arrays into table rows, one for each free stretch, with its
 * size and the virtual drive before it. getFreespace works on a single group and numbers its rows
 * from 0; the two functions after it call it group by group into a scratch array and let
 * appendNumbered renumber the result from 1. getFreespace refreshes the configuration before it
 * reads the group list. The caller's unread flag is shared by these calls: it is set here and not
 * cleared, so a failed read also turns the IDs of the following groups to "Unknown".
 */
#include "commands/dg/FreeSpace.h"

#include <memory>

#include "base/Edition.h"
#include "cmdline/TokenIds.h"
#include "commands/vd/VdTargets.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/CtrlDataManager.h"
#include "model/Array.h"
#include "model/DiskGroup.h"
#include "model/RaidElementId.h"
#include "model/VirtualDisk.h"
#include "output/Conversions.h"
#include "output/DebugLog.h"

namespace dgcmd {

namespace {

// Free extents are counted in 4 KiB units on arrays of 512-byte drives and
// in drive blocks otherwise: the KiB a unit of the extent list holds.
uint64_t kibPerExtentUnit(Array* array)
{
    uint16_t blockSize = 0;
    if (array->getArrBlockSize(&blockSize) != 0 || blockSize == 0)
        return 0;
    // Drives with 4096-byte blocks give 4096 / 1024 = 4, the same unit as 512-byte drives.
    return blockSize == 512 ? 4 : blockSize / 1024;
}

// The controller's configuration, re-read; null when there is none (status
// -1) or the refresh fails (its status).
ConfigDataManager* refreshedConfig(Controller* controller, int& status)
{
    ConfigDataManager* config = ConfigDataManager::getInstance(controller);
    if (config == nullptr) {
        status = -1;
        return nullptr;
    }
    status = static_cast<int>(config->updateConfig(controller, false, false, true, false, false));
    return status == 0 ? config : nullptr;
}

// Appends the renumbered rows of one group. After a group whose extents
// could not be read (gap) the running index is not known.
int appendNumbered(const json::Array& groupRows, json::Array& rows, int next, bool gap = false)
{
    for (const json::UnknownElement& element : groupRows) {
        json::Object row = static_cast<const json::Object&>(element);
        if (gap)
            row["ID"] = json::String("Unknown");
        else
            row["ID"] = json::Number(next);
        // Counts rows marked "Unknown" too, so next - 1 stays the number of rows appended so far.
        ++next;
        rows.pushBack(row);
    }
    return next;
}

}  // namespace

int getFreespace(Controller* controller, json::Array& rows, unsigned dgNumber, bool* unread)
{
    // Marks the read as incomplete and passes the status through, so an early exit is one
    // statement; a null unread is accepted.
    auto failed = [&](int status) {
        if (unread)
            *unread = true;
        return status;
    };
    CtrlDataManager* ctrl = CtrlDataManager::getInstance(controller);
    int refresh = 0;
    ConfigDataManager* config = refreshedConfig(controller, refresh);
    if (config == nullptr)
        return failed(refresh);
    uint8_t unitMode = 1;
    if (ctrl != nullptr)
        ctrl->getSupportedSizeBaseUnits(unitMode);
    ArrayList<DiskGroup*>* groups = config->getDgList();
    if (groups == nullptr)
        return 0;
    // A position past the list or an empty entry means there is no such group. That is not a
    // failed read, so unread stays as it is.
    if (dgNumber >= groups->getCount() || groups->get(static_cast<unsigned short>(dgNumber)) == nullptr)
        return -1;
    DiskGroup* group = groups->get(static_cast<unsigned short>(dgNumber));
    ArrayList<Array*>* arrays = nullptr;
    if (group->getArrayList(&arrays) != 0 || arrays == nullptr || arrays->getCount() == 0)
        return failed(-1);
    HomogeneousArray* first = dynamic_cast<HomogeneousArray*>(arrays->get(0));
    if (first == nullptr)
        return failed(-1);
    ArrayList<ArraySpaceInfo*>* extents = nullptr;
    if (first->getSpaceUsageInfo(&extents) != 0 || extents == nullptr)
        return failed(-1);
    // The extent list belongs to this function; the holder frees it with deleteSpaceList on each
    // return below.
    std::unique_ptr<ArrayList<ArraySpaceInfo*>, void (*)(ArrayList<ArraySpaceInfo*>*)> owned(extents,
                                                                                           deleteSpaceList);
    ArrayList<VirtualDisk*>* vds = nullptr;
    if (first->getVdList(&vds) != 0 || vds == nullptr || vds->getCount() == 0)
        return failed(-1);
    const uint64_t kibPerUnit = kibPerExtentUnit(first);

    // One row object serves the whole walk: "DG" stays fixed while "AftrVD", "Size" and "ID" are
    // overwritten for each free extent.
    json::Object row;
    row["ID"] = json::Number(0);
    row["DG"] = json::Number(static_cast<long>(dgNumber));
    row["AftrVD"] = json::String("-");
    row["Size"] = json::String("");
    int count = 0;
    for (unsigned short i = 0; i < extents->getCount(); ++i) {
        ArraySpaceInfo* extent = extents->get(i);
        uint64_t capacity = 0;
        if (first->getFreeExtentCapacity(extent, &capacity) != 0) {
            // Called only to set the flag; the walk goes on and the other extents still give rows.
            failed(0);
            continue;
        }
        // A used extent gives no row but leaves its target id for the free extent after it. With
        // the extents VD 5, free, VD 4, free, the rows read "AftrVD" 5 and 4, so the order of the
        // list matters.
        if (extent->getVd() != nullptr) {
            row["AftrVD"] = json::Number(vdcmd::targetIdOf(extent->getVd()));
            continue;
        }
        // Only the first array's extents are read, and the other arrays are taken to match them: 3
        // arrays with 1000 free units of 4 KiB give 3 * 1000 * 4 = 12000 KiB.
        const uint64_t total = static_cast<uint64_t>(arrays->getCount()) * capacity;
        if (total != 0) {
            char size[32] = {};
            formatSizeKiB(total * kibPerUnit, size, unitMode);
            row["Size"] = json::String(size);
            row["ID"] = json::Number(count);
            rows.pushBack(row);
            ++count;
        }
        // The id is used up, so a free extent that directly follows another one shows "-".
        row["AftrVD"] = json::String("-");
    }
    return count;
}

int getAllFreespace(Controller* controller, json::Array& rows, bool* unread)
{
    int refresh = 0;
    ConfigDataManager* config = refreshedConfig(controller, refresh);
    if (config == nullptr) {
        if (unread)
            *unread = true;
        return refresh;
    }
    ArrayList<DiskGroup*>* groups = config->getDgList();
    if (groups == nullptr)
        return 0;
    int next = 1;
    for (unsigned short i = 0; i < groups->getCount(); ++i) {
        json::Array groupRows;
        // Sampled before the call: a failure in group i affects the IDs from group i + 1 on, not
        // those of group i itself.
        const bool gap = unread && *unread;
        if (getFreespace(controller, groupRows, i, unread) > 0)
            next = appendNumbered(groupRows, rows, next, gap);
    }
    // next starts at 1, so two groups with 2 and 1 rows end at 4 and return 3.
    return next - 1;
}

int getFreeSpaceForDgs(Controller* controller, json::Array& rows, KeyValueFinder& finder, bool* unread)
{
    if (finder.countKey(TOKEN_OBJ_DG) == 0)
        return 0;
    if (vdcmd::allWordGiven(finder, TOKEN_OBJ_DG, "DALL"))
        return getAllFreespace(controller, rows, unread);
    int next = 1;
    for (int k = 0; k < finder.countKey(TOKEN_OBJ_DG); ++k) {
        json::Array groupRows;
        // A negative number becomes a very large unsigned one and fails the range check in
        // getFreespace, so it adds no rows.
        const int number = finder.find(TOKEN_OBJ_DG, k)->getInt();
        const bool gap = unread && *unread;
        if (getFreespace(controller, groupRows, static_cast<unsigned>(number), unread) > 0)
            next = appendNumbered(groupRows, rows, next, gap);
    }
    return next - 1;
}

std::string freeSpaceLegend()
{
    return isThirdEdition() ? "ID-Index|DG-Array|AftrVD-Identify Freespace After Volume \n"
                            : "ID-Index|DG-Drive Group|AftrVD-Identify Freespace After VD \n";
}

}  // namespace dgcmd
