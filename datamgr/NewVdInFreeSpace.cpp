// A virtual drive in a free extent of an existing drive group: the group's
// free extents and the sizes the chosen extent can hold (in 4 KiB units). A
// per-drive size rounded up to the strip is held to the extent, so a new
// virtual drive never runs past it.
#include "datamgr/NewVd.h"

#include <algorithm>

#include "model/Array.h"
#include "model/DiskGroup.h"
#include "model/VirtualDisk.h"
#include "output/DebugLog.h"

namespace {

// Capacity of one array when each drive gives perDrive units. Mirror levels multiply before
// halving, so an odd count keeps its half drive: 3 drives of 100 give 150, where one data drive
// would give 100. Level 5 with 4 drives of 100 gives 300. When no data drive is left it returns
// false and does not touch the output.
bool arrayShare(uint8_t level, uint32_t n, uint64_t perDrive, uint64_t* out)
{
    uint32_t data = dataDrivesOf(level, n);
    if (data == 0)
        return false;
    *out = (level == 1 || level == 32) ? n * perDrive / 2 : data * perDrive;
    return true;
}

// The group's first array: 0, the group's own failure, or -1 when it has none.
int firstArray(DiskGroup* group, Array** first)
{
    ArrayList<Array*>* arrays = nullptr;
    const int rc = group->getArrayList(&arrays);
    if (rc != 0)
        return rc;
    if (!arrays || arrays->getCount() == 0 || !arrays->get(0))
        return -1;
    *first = arrays->get(0);
    return 0;
}

// The first virtual drive of the group's first array, with the failures of
// firstArray(); -1 when the array holds none.
int firstVd(DiskGroup* group, VirtualDisk** first)
{
    Array* array = nullptr;
    const int rc = firstArray(group, &array);
    if (rc != 0)
        return rc;
    ArrayList<VirtualDisk*>* vds = nullptr;
    if (array->getVdList(&vds) != 0 || !vds || vds->getCount() == 0 || !vds->get(0))
        return -1;
    *first = vds->get(0);
    return 0;
}

}  // namespace

// The new object has no RAID level and no free slot. Both must be set before getAvailableVdSize()
// and the checks built on it can succeed.
NewVdInFreeSpace* NewVdInFreeSpace::create(Controller* controller, DiskGroup* group)
{
    if (!controller || !group)
        return nullptr;
    return new NewVdInFreeSpace(controller, group);
}

int NewVdInFreeSpace::getFreeSlot(ArraySpaceInfo** slot) const
{
    if (!slot)
        return -1;
    *slot = freeSlot_;
    return 0;
}

int NewVdInFreeSpace::setFreeSlot(ArraySpaceInfo* slot)
{
    // Null is refused, so a chosen slot can be replaced but not cleared.
    if (!slot)
        return -1;
    // The extent is kept by pointer and read again at each size question, so it must stay alive as
    // long as this object is asked for sizes.
    freeSlot_ = slot;
    return 0;
}

int NewVdInFreeSpace::getFreeSlotList(ArrayList<ArraySpaceInfo*>** list)
{
    if (!list || !diskGroup_)
        return -1;
    Array* array = nullptr;
    int rc = firstArray(diskGroup_, &array);
    if (rc != 0)
        return rc;
    // The cast gives null for another kind of array. That is tested inside the loop, so such an
    // array fails only when it has at least one extent.
    HomogeneousArray* first = dynamic_cast<HomogeneousArray*>(array);
    rc = array->getFreeSpaceList(list);
    if (rc != 0)
        return rc;
    for (unsigned short i = 0; i < (*list)->getCount(); ++i) {
        ArraySpaceInfo* extent = (*list)->get(i);
        if (!extent || !first)
            return -1;
        uint64_t capacity = 0;
        // The capacity itself is dropped; the call only makes the whole request fail when an
        // extent's capacity cannot be worked out. By then the list has already been handed to the
        // caller's pointer.
        rc = first->getFreeExtentCapacity(extent, &capacity);
        if (rc != 0)
            return rc;
    }
    return 0;
}

// The slot's size counts per drive and is applied to every array of the group. With a slot of 400
// units, level 33 and two arrays of 4 drives, each array adds 3 * 400 and the total is 2400.
int NewVdInFreeSpace::getAvailableVdSize(uint64_t* size)
{
    if (!freeSlot_ || !diskGroup_ || raidLevel_ == kRaidNotSet)
        return -1;
    ArrayList<Array*>* arrays = nullptr;
    int rc = diskGroup_->getArrayList(&arrays);
    if (rc != 0)
        return rc;
    if (!arrays)
        return -1;
    uint64_t extent = freeSlot_->getSize();
    debugLog(4, "UcvFreSp:getAvailableVdSize - freeSpacePerPd:%lld", static_cast<long long>(extent));
    uint64_t total = 0;
    for (unsigned short i = 0; i < arrays->getCount(); ++i) {
        Array* a = arrays->get(i);
        if (!a)
            return -1;
        ArrayList<PhysicalDevice*>* pds = nullptr;
        rc = a->getPdList(&pds);
        if (rc != 0 || !pds)
            return rc != 0 ? rc : -1;
        uint64_t share = 0;
        // One array without a data drive at this level fails the whole question instead of
        // lowering the total.
        if (!arrayShare(raidLevel_, pds->getCount(), extent, &share))
            return -1;
        total += share;
        debugLog(4, "UcvFreSp:getAvailableVdSize - totalVdSzInSectors:%lld", static_cast<long long>(total));
    }
    *size = total;
    return 0;
}

// Splits the wanted size evenly over the arrays, turns each part into a per-drive size, rounds
// that up to the strip within the extent, and adds the arrays up again. For level 5, one array of
// 4 drives, a strip of 64 and 1000 wanted, each drive needs 333, rounded up to 384. A slot of 400
// allows that and the result is 1152; a slot of 350 holds it to 320 and the result is 960.
int NewVdInFreeSpace::getValidVdSizeForGvnSize(uint64_t* size, uint64_t wanted)
{
    if (raidLevel_ == kRaidNotSet || !diskGroup_)
        return -1;
    ArrayList<Array*>* arrays = nullptr;
    int rc = diskGroup_->getArrayList(&arrays);
    if (rc != 0)
        return rc;
    VirtualDisk* vd = nullptr;
    // The block size comes from a virtual drive already in the group, so a group without one fails
    // here. This also rules out a group with no arrays before the division by their count.
    rc = firstVd(diskGroup_, &vd);
    if (rc != 0)
        return rc;
    uint16_t blockSize = 0;
    vd->getBlockSizeOfVd(&blockSize);
    debugLog(4, "UnCfgdVdOnFreeSpOnPd::getValidVdSizeForGvnSize blockSizeOfVd-%lld", static_cast<long long>(blockSize));
    debugLog(4, "UnCfgdVdOnFreeSpOnPd::getValidVdSizeForGvnSize gvnVdSize-%lld", static_cast<long long>(wanted));
    uint64_t strip = stripBlocks(blockSize, strpSz_);
    debugLog(4, "UnCfgdVdOnFreeSpOnPd::getValidVdSizeForGvnSize strpSz_-%lld", static_cast<long long>(strpSz_));
    // A strip of less than one unit cannot align anything.
    if (strip == 0)
        return -1;
    // Never past the chosen extent on any drive.
    uint64_t extent = ~uint64_t(0), cap = ~uint64_t(0);
    // Without a slot both limits stay at the largest value and only the rounding applies.
    if (freeSlot_) {
        extent = freeSlot_->getSize();
        cap = extent / strip * strip;
        // An extent shorter than one strip is used whole, unaligned, as a cap of 0 would shrink
        // every drive's share to nothing.
        if (cap == 0)
            cap = extent;
    }
    uint32_t count = arrays->getCount();
    uint64_t perArray = wanted / count;
    debugLog(4, "UnCfgdVdOnFreeSpOnPd::getValidVdSizeForGvnSize - arrayCount:0x%d", count);
    uint64_t total = 0;
    for (unsigned short i = 0; i < count; ++i) {
        Array* a = arrays->get(i);
        if (!a)
            return -1;
        ArrayList<PhysicalDevice*>* pds = nullptr;
        rc = a->getPdList(&pds);
        if (rc != 0 || !pds)
            return rc != 0 ? rc : -1;
        uint32_t n = pds->getCount();
        // Mirror levels divide by all drives and double the wanted size below, the reverse of
        // arrayShare(): 900 on 3 drives is 1800 / 3 = 600 each, and 3 * 600 / 2 is 900 again.
        // dataDrivesOf() serves here as the test that the level suits the drive count.
        uint32_t divisor = (raidLevel_ == 1 || raidLevel_ == 32 || raidLevel_ == 0 || raidLevel_ == 36)
                               ? (dataDrivesOf(raidLevel_, n) ? n : 0)
                               : dataDrivesOf(raidLevel_, n);
        if (divisor == 0)
            return -1;
        uint64_t scaled = (raidLevel_ == 1 || raidLevel_ == 32) ? 2 * perArray : perArray;
        uint64_t wantedPerDrive = scaled / divisor;
        uint64_t perDrive = wantedPerDrive;
        if (perDrive % strip)
            perDrive = (perDrive / strip + 1) * strip;
        // Rounding up to the strip stops at the extent; a wanted size that
        // does not fit stays too large and is refused by the caller.
        if (wantedPerDrive <= extent)
            perDrive = std::min(perDrive, cap);
        uint64_t share = 0;
        if (!arrayShare(raidLevel_, n, perDrive, &share))
            return -1;
        total += share;
    }
    debugLog(4, "UnCfgdVdOnFreeSpOnPd::getValidVdSizeForGvnSize - adjustedVdSz:%lld", static_cast<long long>(total));
    *size = total;
    return 0;
}

int NewVdInFreeSpace::getValidVdSizeForUsrGvnSize(uint64_t* size)
{
    if (raidLevel_ == kRaidNotSet)
        return -1;
    uint64_t available = 0;
    // The available size is only logged, not compared; the call matters because its failure, such
    // as no slot chosen, ends the request.
    int rc = getAvailableVdSize(&available);
    debugLog(4, "UnCfgdVdOnFreeSpOnPd::getValidVdSizeForUsrGvnSize avlbVdSize-%lld", static_cast<long long>(available));
    debugLog(4, "UnCfgdVdOnFreeSpOnPd::getValidVdSizeForUsrGvnSize vdSizeToConfigure_-%lld",
             static_cast<long long>(vdSizeToConfigure_));
    if (rc != 0)
        return rc;
    return getValidVdSizeForGvnSize(size, vdSizeToConfigure_);
}

// A size that does not fit is reported as -1 with *valid false, not as 0. The size must also
// survive the alignment unchanged: in the example at getValidVdSizeForGvnSize() with a slot of
// 400, 1000 is refused since it becomes 1152, while 1152 is accepted.
int NewVdInFreeSpace::isSizeValid(bool* valid)
{
    *valid = false;
    uint64_t available = 0;
    int rc = getAvailableVdSize(&available);
    if (rc != 0)
        return rc;
    if (vdSizeToConfigure_ == 0 || vdSizeToConfigure_ > available)
        return -1;
    uint64_t validSize = 0;
    rc = getValidVdSizeForUsrGvnSize(&validSize);
    if (rc != 0)
        return rc;
    if (validSize != vdSizeToConfigure_)
        return -1;
    *valid = true;
    return 0;
}

// The first virtual drive answers for the whole group, so a group without one gives an error and
// not "unsecured". On failure *secured keeps its old value, so check the return code first.
int NewVdInFreeSpace::isSecuredDg(uint8_t* secured)
{
    if (!diskGroup_)
        return -1;
    VirtualDisk* vd = nullptr;
    int rc = firstVd(diskGroup_, &vd);
    if (rc != 0)
        return rc;
    bool s = false;
    rc = vd->isSecured(&s);
    if (rc == 0)
        *secured = s ? 1 : 0;
    return rc;
}
