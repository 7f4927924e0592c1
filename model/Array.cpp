/*
 * Models an array as a set of drives shared by virtual drives, and works out its size, state and
 * free extents. FirmwareArrayData reads and writes a borrowed firmware record, while Array holds
 * the lists of drives, virtual drives and spares and puts its own checks before that record. Many
 * queries first ask isArrMissing, so the drives have to be attached with addPd before they can
 * answer. The space queries build on each other: getSpaceUsageInfo lays the virtual drives out
 * along the blocks of one drive, and getFreeSpaceList keeps the gaps. Methods return 0 on success
 * and a non-zero status otherwise.
 */
#include "model/Array.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>

#include "output/DebugLog.h"
#include "output/ResultCatalogue.h"
#include "facade/VantorumFacade.h"
#include "model/DiskGroup.h"
#include "model/ModelLinks.h"
#include "model/PhysicalDevice.h"
#include "model/Spare.h"
#include "model/VirtualDisk.h"

namespace {
// Builds the value byte by byte, low byte first, so the bytes 34 12 (hex) give 0x1234 at any
// address.
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint64_t le64(const uint8_t* p)
{
    uint64_t v;
    // Copied rather than read through a cast pointer, because a byte pointer into the record
    // carries no promise of 64-bit alignment.
    std::memcpy(&v, p, sizeof v);
    return v;
}
}  // namespace

// ---- extents ---------------------------------------------------------------

bool ArraySpaceInfo::isSameExtent(const ArraySpaceInfo* a, const ArraySpaceInfo* b)
{
    // Only position and length count; the virtual drive using the extent is not compared. A null
    // on either side, or on both, gives false.
    return a && b && a->startBlock_ == b->startBlock_ && a->size_ == b->size_;
}

std::string ArraySpaceInfo::toString() const
{
    char text[160];
    // 2048 blocks of 512 bytes make one MB, so a start of 4096 blocks prints as 0x1000(2MB). The
    // division drops any remainder.
    std::snprintf(text, sizeof text, "Start: 0x%" PRIx64 "(%" PRIu64 "MB)\t Size: 0x%" PRIx64 "(%" PRIu64 "MB) \n",
                  startBlock_, startBlock_ / 2048, size_, size_ / 2048);
    return text;
}

void deleteSpaceList(ArrayList<ArraySpaceInfo*>* list)
{
    if (!list)
        return;
    // The extents go with the list, but the virtual drives they point to are not owned and stay. A
    // null list is accepted.
    for (unsigned short i = 0; i < list->getCount(); ++i)
        delete list->get(i);
    delete list;
}

bool raidUsableCapacity(uint8_t raidLevel, uint64_t blocksPerDrive, uint32_t drives, uint64_t* capacity)
{
    // With 1000 blocks on each of 4 drives, level 0 gives 4000, levels 1 and 17 give 2000, level 5
    // gives 3000 and level 6 gives 2000. The minimum drive counts keep the unsigned subtractions
    // from wrapping and leave at least one data drive. On false, *capacity is not written.
    switch (raidLevel) {
    case 0:
        if (drives < 1)
            return false;
        *capacity = blocksPerDrive * drives;
        return true;
    case 1:
    case 17:
        if (drives < 2)
            return false;
        *capacity = blocksPerDrive * drives / 2;
        return true;
    case 5:
        if (drives < 2)
            return false;
        *capacity = blocksPerDrive * (drives - 1);
        return true;
    case 6:
        if (drives < 3)
            return false;
        *capacity = blocksPerDrive * (drives - 2);
        return true;
    default:
        return false;
    }
}

// ---- array data over the firmware record -------------------------------------

FirmwareArrayData::FirmwareArrayData(Controller* controller, FirmwareArrayId* id)
    : ArrayData(controller, id), record_(nullptr), arrayId_(id)
{
}

std::string FirmwareArrayData::toString()
{
    if (!arrayId_)
        return std::string();
    char text[48];
    std::snprintf(text, sizeof text, "Span Reference: 0x%.2x\n", arrayId_->getArrayRef());
    return text;
}

int FirmwareArrayData::getSize(uint64_t* blocksPerDrive)
{
    // Until setArrayInfo has supplied a record, the getters that read it return -1 and leave the
    // output untouched.
    if (!record_)
        return -1;
    *blocksPerDrive = le64(record_ + 16);
    return 0;
}

int FirmwareArrayData::getArrayRef(uint16_t* ref)
{
    if (!record_)
        return -1;
    *ref = le16(record_ + 8);
    return 0;
}

int FirmwareArrayData::getSeqNum(uint16_t* seqNum)
{
    if (!record_)
        return -1;
    *seqNum = le16(record_ + 10);
    return 0;
}

int FirmwareArrayData::getMaxLdPerArray(uint8_t* maxLds)
{
    // The limit is asked of the controller through the data link, not read from the record, so it
    // does not depend on setArrayInfo.
    CtrlDataLink& link = ctrlDataLink();
    if (!link.available(controller_))
        return -1;
    return static_cast<int>(link.getMaxLdPerArray(controller_, maxLds));
}

int FirmwareArrayData::isInfoMissing(bool* missing)
{
    *missing = record_ == nullptr;
    return 0;
}

int FirmwareArrayData::getBlockSize(uint16_t* bytes)
{
    if (!record_)
        return -1;
    *bytes = le16(record_ + 14);
    return 0;
}

int FirmwareArrayData::reSizeArray(uint64_t* sizeInBlocksPerPd)
{
    if (!record_)
        return -1;
    // The new size is written into the record before the call, since that same record is handed to
    // the facade as the data of the command. The change is therefore made in the caller's
    // configuration buffer, not in a copy.
    std::memcpy(record_ + 16, sizeInBlocksPerPd, sizeof(uint64_t));
    KV8_DCMD_MBOX mbox;
    std::memset(&mbox, 0, sizeof mbox);
    // The four bytes at offset 8 are the array reference and, right behind it, the sequence
    // number; one copy puts both into the first mailbox word in record order.
    std::memcpy(&mbox.w[0], record_ + 8, sizeof(uint32_t));
    return static_cast<int>(VantorumFacadeKV::getInstance()->reSizeArray(getLibCtrlId(), record_, mbox));
}

// ---- the array element ----------------------------------------------------------

Array::Array(ArrayData* data, Controller* controller)
    : RaidElement(data, controller), arrayData_(data), pdList_(nullptr), vdList_(nullptr), diskGroup_(nullptr),
      spareList_(nullptr)
{
}

Array::~Array()
{
    // A spare dedicated to this array forgets it; the spare lives on.
    if (spareList_) {
        // This follows the stored spare pointers, so the spares must still be alive when an array
        // is destroyed.
        for (unsigned short i = 0; i < spareList_->getCount(); ++i) {
            Spare* spare = spareList_->get(i);
            ArrayList<Array*>* dedicated = nullptr;
            if (!spare || spare->getDedicatedArrayList(&dedicated) != 0 || !dedicated)
                continue;
            for (unsigned short j = 0; j < dedicated->getCount(); ++j) {
                if (dedicated->get(j) == this) {
                    // Removing changes the list being walked, so the scan stops here instead of
                    // going on with an outdated index.
                    dedicated->removeAt(j);
                    break;
                }
            }
        }
    }
    // Only the list objects are freed; the drives, virtual drives and spares in them belong
    // elsewhere.
    delete spareList_;
    delete vdList_;
    delete pdList_;
}

RaidElement* Array::create(RaidElementData* data, Controller* controller)
{
    // The cast yields null both for null data and for data of another kind, and then no array is
    // made. The data object is not deleted here in that case.
    ArrayData* arrayData = dynamic_cast<ArrayData*>(data);
    return arrayData ? new HomogeneousArray(arrayData, controller) : nullptr;
}

int Array::addVd(VirtualDisk* vd)
{
    // The list is made on the first add, so a null list means that nothing was attached. getVdList
    // and getPdList report that as -1, whereas getSpareList hands out the null pointer with status
    // 0.
    if (!vdList_)
        vdList_ = new ArrayList<VirtualDisk*>(4);
    vdList_->add(vd);
    return 0;
}

int Array::addPd(PhysicalDevice* pd)
{
    if (!pdList_)
        pdList_ = new ArrayList<PhysicalDevice*>(4);
    pdList_->add(pd);
    return 0;
}

int Array::addSpare(Spare* spare)
{
    if (!spareList_)
        spareList_ = new ArrayList<Spare*>(4);
    spareList_->add(spare);
    return 0;
}

int Array::getPdList(ArrayList<PhysicalDevice*>** list)
{
    if (!pdList_)
        return -1;
    *list = pdList_;
    return 0;
}

int Array::getVdList(ArrayList<VirtualDisk*>** list)
{
    if (!vdList_)
        return -1;
    *list = vdList_;
    return 0;
}

int Array::getDiskGroup(DiskGroup** dg)
{
    if (!diskGroup_)
        return -1;
    *dg = diskGroup_;
    return 0;
}

int Array::isArrMissing(bool* missing)
{
    ArrayList<PhysicalDevice*>* drives = nullptr;
    int rc = getPdList(&drives);
    if (rc != 0)
        return rc;
    // One drive of the configuration that is there makes the array present:
    // a missing member is told by its placeholder, not by a read of the
    // drive (a drive whose information cannot be read is there; what needs
    // that information fails where it asks for it).
    for (unsigned short i = 0; i < drives->getCount(); ++i) {
        PhysicalDevice* pd = drives->get(i);
        if (!pd)
            continue;
        bool pdMissing = true;
        // The status is not looked at: if the call leaves pdMissing unwritten, the preset true
        // makes the drive count as missing and the search goes on.
        pd->isMissing(&pdMissing);
        if (!pdMissing) {
            *missing = false;
            return 0;
        }
    }
    *missing = true;
    return 0;
}

// The three queries below are refused for a missing array.
#define ARRAY_REFUSE_WHEN_MISSING()          \
    do {                                     \
        bool missing = true;                 \
        int rc_ = isArrMissing(&missing);    \
        if (rc_ != 0)                        \
            return rc_;                      \
        if (missing)                         \
            return -1;                       \
    } while (0)

int Array::getArrayRef(uint16_t* ref)
{
    // The macro returns from this method itself: with isArrMissing's own status when that fails,
    // or with -1 when the array is missing. Code after it can rely on at least one drive being
    // present.
    ARRAY_REFUSE_WHEN_MISSING();
    return arrayData_ ? arrayData_->getArrayRef(ref) : -1;
}

int Array::getSeqNum(uint16_t* seqNum)
{
    ARRAY_REFUSE_WHEN_MISSING();
    return arrayData_ ? arrayData_->getSeqNum(seqNum) : -1;
}

int Array::getMaxLdPerArray(uint8_t* maxLds)
{
    ARRAY_REFUSE_WHEN_MISSING();
    return arrayData_ ? arrayData_->getMaxLdPerArray(maxLds) : -1;
}

int Array::getSize(uint64_t* blocksPerDrive)
{
    if (!arrayData_)
        return -1;
    uint16_t ownRef = 0;
    // Read straight from the data object, because this class's own getArrayRef refuses a missing
    // array, which is just the case that needs the reference further down.
    arrayData_->getArrayRef(&ownRef);
    bool missing = true;
    int status = isArrMissing(&missing);
    if (status != 0)
        return status;
    if (!missing)
        return arrayData_->getSize(blocksPerDrive);

    // A missing array borrows the size of a present array of its group.
    if (!diskGroup_)
        return 0;
    ArrayList<Array*>* arrays = nullptr;
    int rc = diskGroup_->getArrayList(&arrays);
    if (rc != 0)
        return rc;
    if (!arrays)
        return 0;
    for (unsigned short i = 0; i < arrays->getCount(); ++i) {
        Array* other = arrays->get(i);
        if (!other)
            continue;
        uint16_t ref = 0;
        // A missing sibling refuses this call and leaves ref at 0; the isArrMissing check below is
        // what rules it out as a source. For example, missing array 2 skips itself and takes the
        // size of present array 1.
        other->getArrayRef(&ref);
        if (ref == ownRef)
            continue;
        bool otherMissing = true;
        if (other->isArrMissing(&otherMissing) == 0 && !otherMissing && other->arrayData_)
            return other->arrayData_->getSize(blocksPerDrive);
    }
    return 0;
}

int Array::getMinPdSzInArr(uint64_t* minSize)
{
    ArrayList<PhysicalDevice*>* drives = nullptr;
    int rc = getPdList(&drives);
    if (rc != 0)
        return rc;
    // 0 stands for "no size yet", so the first present drive always sets it. Coerced sizes of
    // 1000, 800 and 900 give 800; with no present drive the result stays 0.
    uint64_t min = 0;
    for (unsigned short i = 0; i < drives->getCount(); ++i) {
        PhysicalDevice* pd = drives->get(i);
        if (!pd)
            continue;
        // A present drive whose size cannot be read fails the answer: the
        // smallest size of the others could be larger than its own.
        bool missing = true;
        rc = pd->isMissing(&missing);
        if (rc != 0)
            return rc;
        if (missing)
            continue;
        uint16_t blockSize = 0;
        uint64_t coerced = 0;
        // The block size is used only for the debug line, yet a failure to read it ends the query
        // just as a failed size read does.
        rc = pd->getBlockSize(&blockSize);
        if (rc == 0)
            rc = pd->getCoercedSize(&coerced);
        if (rc != 0)
            return rc;
        debugLog(4, "Array::getMinPdSzInArr - blockSize:%u coercedSize:0x%" PRIx64, blockSize, coerced);
        if (min == 0 || coerced < min)
            min = coerced;
    }
    *minSize = min;
    return 0;
}

int Array::getArrBlockSize(uint16_t* blockSize)
{
    ARRAY_REFUSE_WHEN_MISSING();
    ArrayList<PhysicalDevice*>* drives = nullptr;
    int rc = getPdList(&drives);
    if (rc != 0)
        return rc;
    // The first drive of the array that is there gives it; when its size
    // cannot be read, the array's is not known (another member's may
    // differ). A missing member's place has none.
    int last = 0;
    for (unsigned short i = 0; i < drives->getCount(); ++i) {
        PhysicalDevice* pd = drives->get(i);
        if (!pd)
            continue;
        uint16_t value = 0;
        last = pd->getBlockSize(&value);
        if (last == 0) {
            *blockSize = value;
            return 0;
        }
        // Preset to false, unlike in the other loops: if the state cannot be told, the drive is
        // taken as present and its read error is returned instead of being skipped over.
        bool missing = false;
        pd->isMissing(&missing);
        if (!missing)
            return last;
    }
    return last;
}

int Array::isArrForeign(bool* foreign)
{
    ArrayList<PhysicalDevice*>* drives = nullptr;
    int rc = getPdList(&drives);
    if (rc != 0)
        return rc;
    for (unsigned short i = 0; i < drives->getCount(); ++i) {
        PhysicalDevice* pd = drives->get(i);
        if (!pd)
            continue;
        bool missing = true;
        pd->isMissing(&missing);
        if (missing)
            continue;
        bool pdForeign = false;
        // An unreadable member drive ends the query at once. The spares below are treated more
        // leniently: their error is remembered while the search continues, so a later foreign
        // spare still gives true with status 0. If none is found, the answer is false together
        // with the last error.
        rc = pd->isForeign(&pdForeign);
        if (rc != 0)
            return rc;
        if (pdForeign) {
            *foreign = true;
            return 0;
        }
    }
    int last = 0;
    if (spareList_) {
        for (unsigned short i = 0; i < spareList_->getCount(); ++i) {
            Spare* spare = spareList_->get(i);
            PhysicalDevice* pd = nullptr;
            if (!spare || spare->getPd(&pd) != 0 || !pd)
                continue;
            bool pdForeign = false;
            int status = pd->isForeign(&pdForeign);
            if (status != 0) {
                last = status;
                continue;
            }
            if (pdForeign) {
                *foreign = true;
                return 0;
            }
        }
    }
    *foreign = false;
    return last;
}

int Array::isArrOptimal(bool* optimal)
{
    if (!vdList_)
        return -1;
    int rc = 0;
    for (unsigned short i = 0; i < vdList_->getCount(); ++i) {
        VirtualDisk* vd = vdList_->get(i);
        if (!vd)
            continue;
        // Starting at 0 means a failed read that writes nothing counts as not optimal, and its
        // error is returned along with false. Only state 3 passes, and the first virtual drive in
        // another state ends the loop.
        uint8_t state = 0;
        rc = vd->getState(&state);
        if (state != 3) {
            *optimal = false;
            return rc;
        }
    }
    *optimal = true;
    return rc;
}

int Array::compareVdStartBlock(const void* a, const void* b)
{
    VirtualDisk* vdA = *static_cast<VirtualDisk* const*>(a);
    VirtualDisk* vdB = *static_cast<VirtualDisk* const*>(b);
    if (!vdA || !vdB)
        return 0;
    uint64_t startA = 0, startB = 0;
    if (vdA->getStartBlock(&startA) != 0 || vdB->getStartBlock(&startB) != 0)
        return 0;
    return startA < startB ? -1 : 1;
}

int Array::getSpaceUsageInfo(ArrayList<ArraySpaceInfo*>** extents)
{
    bool srl03 = false;
    int rc = static_cast<int>(ctrlDataLink().isSRL03Supported(controller_, &srl03));
    if (rc != 0)
        return rc;
    ARRAY_REFUSE_WHEN_MISSING();
    if (!vdList_)
        return -1;

    // Sorting works on a copy, so vdList_ keeps the order in which drives were added; other
    // methods take its first entry to learn the RAID level.
    ArrayList<VirtualDisk*> sorted(4);
    for (unsigned short i = 0; i < vdList_->getCount(); ++i)
        sorted.add(vdList_->get(i));

    // One virtual drive spanned over secondary level 3 takes the extent it reports.
    if (sorted.getCount() == 1 && sorted.get(0)) {
        VirtualDisk* vd = sorted.get(0);
        uint8_t secondary = 0;
        if (vd->getSecondaryRaidLevel(&secondary) != 0)
            return -1;
        if (secondary == 3) {
            uint64_t start = 0, size = 0;
            if (vd->getStartBlock(&start) != 0)
                return -1;
            rc = vd->getSize(&size);
            if (rc != 0)
                return rc;
            // This one used extent is the whole answer, with no gaps worked out before or after
            // it, so getFreeSpaceList finds nothing free in such an array.
            ArrayList<ArraySpaceInfo*>* list = new ArrayList<ArraySpaceInfo*>(4);
            list->add(new ArraySpaceInfo(start, size, vd));
            *extents = list;
            return 0;
        }
    }

    sorted.sort(compareVdStartBlock);
    uint16_t blockSize = 0;
    rc = getArrBlockSize(&blockSize);
    if (rc != 0)
        return rc;
    uint64_t endBlock = 0;
    rc = getSize(&endBlock);
    if (rc != 0)
        return rc;
    if (blockSize == 512)
        endBlock /= 8;

    ArrayList<ArraySpaceInfo*>* list = new ArrayList<ArraySpaceInfo*>(4);
    // The cursor is the first block not yet accounted for. Take an end of 1000, a block size other
    // than 512, and one RAID 5 drive set of 3 with start 100, size 800 and span depth 1: the
    // result is free 0 to 100, used 100 to 500, and free 500 to 1000.
    uint64_t cursor = 0;
    for (unsigned short i = 0; i < sorted.getCount(); ++i) {
        VirtualDisk* vd = sorted.get(i);
        uint64_t vdStart = 0, vdSize = 0;
        uint8_t level = 0, spanDepth = 0, drives = 0;
        // The chain stops at the first failed read, and a span depth of 0 is turned away here
        // because the size is divided by it below.
        bool ok = vd && vd->getStartBlock(&vdStart) == 0 && vd->getSize(&vdSize) == 0 &&
                  vd->getPrimaryRaidLevel(&level) == 0 && vd->getSpanDepth(&spanDepth) == 0 && spanDepth != 0;
        if (ok && blockSize == 512)
            vdStart /= 8;
        // A virtual drive that starts exactly at the cursor gets no gap in front of it, so no free
        // extent of size zero is listed.
        if (ok && cursor < vdStart) {
            list->add(new ArraySpaceInfo(cursor, vdStart - cursor, nullptr));
            cursor = vdStart;
        }
        uint64_t blocks = 0;
        if (ok) {
            if (spanDepth > 1 && srl03) {
                // The used extent is given the full per-drive size of the array, which moves the
                // cursor to the end or beyond and leaves no free tail.
                blocks = endBlock;
            } else {
                uint64_t perSpan = vdSize / spanDepth;
                ok = vd->getNumDrivesPerSpan(&drives) == 0;
                // A level without a data drive (for example RAID 5 over one
                // drive) is refused rather than divided by zero.
                if (ok) {
                    // This reverses raidUsableCapacity, going from the capacity of one span back
                    // to blocks per drive. For RAID 6 with size 4000, span depth 2 and 4 drives
                    // per span, a span holds 2000 and each drive gives 2000 / 2 = 1000 blocks.
                    switch (level) {
                    case 0:
                        ok = drives >= 1;
                        if (ok) blocks = perSpan / drives;
                        break;
                    case 1:
                    case 17:
                        ok = drives >= 2;
                        if (ok) blocks = perSpan * 2 / drives;
                        break;
                    case 5:
                        ok = drives >= 2;
                        if (ok) blocks = perSpan / (drives - 1u);
                        break;
                    case 6:
                        ok = drives >= 3;
                        if (ok) blocks = perSpan / (drives - 2u);
                        break;
                    default:
                        ok = false;
                    }
                }
            }
        }
        if (!ok) {
            // One unusable virtual drive spoils every later position, so the partial list is
            // dropped and *extents is left unwritten.
            deleteSpaceList(list);
            return -1;
        }
        list->add(new ArraySpaceInfo(cursor, blocks, vd));
        cursor += blocks;
    }
    // Virtual drives that reach the end of the array leave nothing free
    // there (never a wrapped-round size).
    if (cursor < endBlock)
        list->add(new ArraySpaceInfo(cursor, endBlock - cursor, nullptr));
    *extents = list;
    return 0;
}

int Array::getFreeSpaceList(ArrayList<ArraySpaceInfo*>** extents)
{
    ARRAY_REFUSE_WHEN_MISSING();
    ArrayList<ArraySpaceInfo*>* usage = nullptr;
    int rc = getSpaceUsageInfo(&usage);
    if (rc != 0)
        return rc;
    ArrayList<ArraySpaceInfo*>* free = new ArrayList<ArraySpaceInfo*>(4);
    for (unsigned short i = 0; i < usage->getCount(); ++i) {
        ArraySpaceInfo* extent = usage->get(i);
        // Free extents move to the new list and the used ones are deleted, so each extent ends
        // with exactly one owner. That is why only the bare list is deleted afterwards;
        // deleteSpaceList would also destroy the extents just handed over.
        if (extent && extent->getVd() == nullptr)
            free->add(extent);
        else
            delete extent;
    }
    delete usage;
    if (free->getCount() == 0) {
        delete free;
        // A full array is reported by this status, not by an empty list, and *extents is not
        // written. Callers must tell it apart from a real failure.
        return kArrayNoFreeSpace;
    }
    *extents = free;
    return 0;
}

int Array::reSizeArray()
{
    uint64_t min = 0;
    // A present drive that cannot be read stops the resize here, before the record is changed.
    int rc = getMinPdSzInArr(&min);
    if (rc != 0)
        return rc;
    return arrayData_ ? arrayData_->reSizeArray(&min) : -1;
}

int HomogeneousArray::getFreeExtentCapacity(ArraySpaceInfo* extent, uint64_t* capacity)
{
    ARRAY_REFUSE_WHEN_MISSING();
    if (!extent || !vdList_ || vdList_->getCount() == 0 || !vdList_->get(0))
        return -1;
    uint8_t level = 0;
    // The first virtual drive stands for the RAID level of the whole array, so an array without
    // one cannot answer and returns -1.
    int rc = vdList_->get(0)->getPrimaryRaidLevel(&level);
    if (rc != 0)
        return rc;
    if (!pdList_)
        return -1;
    uint64_t value = 0;
    // The drive count is the length of the list, placeholders of missing drives included. A free
    // extent of 500 blocks at RAID 5 over 4 entries gives 500 * 3 = 1500.
    if (!raidUsableCapacity(level, extent->getSize(), pdList_->getCount(), &value))
        return -1;
    *capacity = value;
    return 0;
}

int HomogeneousArray::isRedundant(bool* redundant)
{
    if (!vdList_ || vdList_->getCount() == 0 || !vdList_->get(0))
        return -1;
    uint8_t level = 0;
    // Only the configured level is asked, not the state of the drives, so an array that has lost a
    // member gives the same answer as a complete one.
    int rc = vdList_->get(0)->getPrimaryRaidLevel(&level);
    if (rc != 0)
        return rc;
    *redundant = level == 1 || level == 5 || level == 6;
    return 0;
}
