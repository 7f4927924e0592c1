/*
 * Keeps the list of arrays that form a drive group and answers questions about the group by
 * walking it. Capacities are built in steps: the smallest array size feeds the capacity of one
 * span, and that is multiplied by the number of arrays for the total. Free space is summed per
 * extent, then per array; the read variants also return a status, which the plain getters drop.
 * The list does not exist until the first array is added, and until then each question has its own
 * fallback, such as 0, -1 or an empty string.
 */
#include "model/DiskGroup.h"

#include <cstdio>
#include <limits>

#include "model/Array.h"
#include "model/VirtualDisk.h"

namespace {
// Start value of the minimum search and also its result when no array could tell its size; it must
// not enter the arithmetic.
constexpr uint64_t kNoSize = std::numeric_limits<uint64_t>::max();
// A failure status as the size operations report it (sign-extended).
uint64_t statusAsSize(int status) { return static_cast<uint64_t>(static_cast<int64_t>(status)); }
}  // namespace

RaidElement* DiskGroup::create(RaidElementData* data, Controller* controller)
{
    return new DiskGroup(data, controller);
}

std::string DiskGroup::getLabelForCode(uint8_t code)
{
    if (code == 1)
        return "none";
    if (code == 4)
        return "T10";
    return "dflt";
}

std::string DiskGroup::toString()
{
    if (!arrays_)
        return std::string();
    char text[40];
    std::snprintf(text, sizeof text, "Number of Spans: %d\n", arrays_->getCount());
    return text;
}

int DiskGroup::addArray(Array* array)
{
    if (!arrays_)
        arrays_ = new ArrayList<Array*>(4);
    arrays_->add(array);
    return 0;
}

int DiskGroup::getArrayList(ArrayList<Array*>** list)
{
    // On -1 the caller's pointer is left untouched. On success it points to the group's own list,
    // which the caller must not delete.
    if (!arrays_)
        return -1;
    *list = arrays_;
    return 0;
}

uint64_t DiskGroup::getMinArraySize()
{
    uint64_t min = kNoSize;
    if (!arrays_)
        return min;
    for (unsigned short i = 0; i < arrays_->getCount(); ++i) {
        Array* array = arrays_->get(i);
        uint64_t size = kNoSize;
        if (array && array->getSize(&size) == 0 && size < min)
            min = size;
    }
    return min;
}

uint64_t DiskGroup::getLowerSize(int index) { return getLowerSize(index, getMinArraySize()); }

// Capacity of one span: its data drives times the smallest array size in the group, so a larger
// span gains nothing from its extra space. With four drives and a minimum of 1000 blocks, level 0
// gives 4000, level 1 gives 2000, level 5 gives 3000 and level 6 gives 2000.
uint64_t DiskGroup::getLowerSize(int index, uint64_t minArraySize)
{
    ArrayList<Array*>* arrays = nullptr;
    int rc = getArrayList(&arrays);
    if (rc != 0)
        return statusAsSize(rc);
    if (index < 0 || index >= arrays->getCount() || !arrays->get(0) || !arrays->get(static_cast<unsigned short>(index)))
        return 0;

    // The first virtual drive of the first array sets the level of the group.
    ArrayList<VirtualDisk*>* vds = nullptr;
    uint8_t level = 0;
    if (arrays->get(0)->getVdList(&vds) != 0 || vds->getCount() == 0 || !vds->get(0) ||
        vds->get(0)->getPrimaryRaidLevel(&level) != 0)
        return 0;

    Array* array = arrays->get(static_cast<unsigned short>(index));
    uint64_t size = 0;
    ArrayList<PhysicalDevice*>* drives = nullptr;
    if (array->getSize(&size) != 0 || array->getPdList(&drives) != 0)
        return 0;
    uint64_t count = drives->getCount();
    const uint64_t min = minArraySize;
    // Multiplying the marker would wrap around to a huge false capacity.
    if (min == kNoSize)
        return 0;
    switch (level) {
    case 0:
        return count * min;
    case 1:
    case 17:
        return (count / 2) * min;   // the drive count is halved first
    case 5:
        // The count is unsigned, so an empty drive list would wrap on the subtraction; the test
        // turns it into 0. Level 6 needs the same for two drives.
        return count >= 1 ? (count - 1) * min : 0;
    case 6:
        return count >= 2 ? (count - 2) * min : 0;
    default:
        return 0;
    }
}

uint64_t DiskGroup::getTotalSize()
{
    ArrayList<Array*>* arrays = nullptr;
    int rc = getArrayList(&arrays);
    if (rc != 0)
        return statusAsSize(rc);
    // The lower size of the last array that is not missing: each lower
    // size looks at every array, so only that one is worked out.
    uint64_t lower = 0;
    // Counts from the array count down to 1 and uses i - 1 as the index, because an unsigned
    // counter can never fall below 0 to end the loop.
    for (unsigned short i = arrays->getCount(); i > 0; --i) {
        Array* array = arrays->get(static_cast<unsigned short>(i - 1));
        bool missing = true;
        if (array && array->isArrMissing(&missing) == 0 && !missing) {
            lower = getLowerSize(i - 1);
            break;
        }
    }
    // Missing arrays are counted too: with three arrays, the last one missing and 3000 blocks from
    // the second, the total is 9000. If no array is present the result is 0.
    return getArrayCount() * lower;
}

uint64_t DiskGroup::getArrayFreeSpace(int index)
{
    uint64_t sum = 0;
    readArrayFreeSpace(index, &sum);
    return sum;
}

int DiskGroup::readArrayFreeSpace(int index, uint64_t* sum)
{
    *sum = 0;
    if (!arrays_ || index < 0 || index >= arrays_->getCount())
        return 0;
    // Only this kind of array is asked for free space; any other counts as having none, with
    // status 0.
    HomogeneousArray* array = dynamic_cast<HomogeneousArray*>(arrays_->get(static_cast<unsigned short>(index)));
    if (!array)
        return 0;
    ArrayList<ArraySpaceInfo*>* free = nullptr;
    const int listed = array->getFreeSpaceList(&free);
    if (listed == kArrayNoFreeSpace)
        return 0;
    if (listed != 0)
        return listed;
    int status = 0;
    // A failing extent does not stop the sum. The rest are still added and the first failure is
    // returned, so a non-zero status can come with a partial sum.
    for (unsigned short i = 0; i < free->getCount(); ++i) {
        uint64_t capacity = 0;
        const int rc = array->getFreeExtentCapacity(free->get(i), &capacity);
        if (rc == 0)
            *sum += capacity;
        else if (status == 0)
            status = rc;
    }
    // The loop has no early exit, so the list is released even when an extent failed.
    deleteSpaceList(free);
    return status;
}

uint64_t DiskGroup::getAvailableSize()
{
    uint64_t sum = 0;
    readAvailableSize(&sum);
    return sum;
}

int DiskGroup::readAvailableSize(uint64_t* sum)
{
    *sum = 0;
    int status = 0;
    for (int i = 0; i < getArrayCount(); ++i) {
        uint64_t one = 0;
        const int rc = readArrayFreeSpace(i, &one);
        *sum += one;
        if (rc != 0 && status == 0)
            status = rc;
    }
    return status;
}

uint16_t DiskGroup::getArrayBlockSize(int index)
{
    if (!arrays_ || index < 0 || index >= arrays_->getCount() || !arrays_->get(static_cast<unsigned short>(index)))
        return 0;
    uint16_t blockSize = 0;
    if (arrays_->get(static_cast<unsigned short>(index))->getArrBlockSize(&blockSize) != 0)
        return 0;
    return blockSize;
}

// The first present array that reports itself foreign settles the answer with status 0. A failed
// missing test counts as present, so that array is still asked.
int DiskGroup::isDiskGrpForeign(bool* foreign)
{
    ArrayList<Array*>* arrays = nullptr;
    int rc = getArrayList(&arrays);
    if (rc != 0)
        return rc;
    int last = 0;
    for (unsigned short i = 0; i < arrays->getCount(); ++i) {
        Array* array = arrays->get(i);
        if (!array)
            continue;
        bool missing = false;
        last = array->isArrMissing(&missing);
        if (last != 0)
            missing = false;
        if (missing)
            continue;
        bool arrayForeign = false;
        last = array->isArrForeign(&arrayForeign);
        if (last == 0 && arrayForeign) {
            *foreign = true;
            return 0;
        }
    }
    *foreign = false;
    return last;
}

// One array read as not optimal settles the answer. Missing arrays are asked as well, unlike in
// the foreign test.
int DiskGroup::isDgOptimal(bool* optimal)
{
    ArrayList<Array*>* arrays = nullptr;
    int rc = getArrayList(&arrays);
    if (rc != 0)
        return rc;
    int last = 0;
    for (unsigned short i = 0; i < arrays->getCount(); ++i) {
        Array* array = arrays->get(i);
        if (!array)
            continue;
        bool arrayOptimal = true;
        last = array->isArrOptimal(&arrayOptimal);
        if (last == 0 && !arrayOptimal) {
            *optimal = false;
            return 0;
        }
    }
    *optimal = true;
    return last;
}
