// Arrays: the drives of one span of a virtual drive, possibly shared by
// several virtual drives that each occupy an extent of every drive. Sizes are
// blocks per drive as the firmware record gives them; capacities are blocks
// per drive times the number of data drives.
#pragma once

#include <cstdint>
#include <string>

#include "base/containers/ArrayList.h"
#include "model/RaidElement.h"

class DiskGroup;
class PhysicalDevice;
class Spare;
class VirtualDisk;

// getFreeSpaceList's answer for an array without a free extent.
constexpr int kArrayNoFreeSpace = 10;

// One extent of an array: used by a virtual drive, or free (vd null).
class ArraySpaceInfo {
public:
    ArraySpaceInfo(uint64_t startBlock, uint64_t size, VirtualDisk* vd)
        : startBlock_(startBlock), size_(size), vd_(vd) {}
    virtual ~ArraySpaceInfo() {}

    uint64_t getStartBlock() const { return startBlock_; }
    uint64_t getSize() const { return size_; }
    VirtualDisk* getVd() const { return vd_; }
    static bool isSameExtent(const ArraySpaceInfo* a, const ArraySpaceInfo* b);
    std::string toString() const;

private:
    uint64_t startBlock_;
    uint64_t size_;
    VirtualDisk* vd_;   // not owned
};

// Deletes the extents of a list and the list.
void deleteSpaceList(ArrayList<ArraySpaceInfo*>* list);

class ArrayData : public RaidElementData {
public:
    ArrayData(Controller* controller, RaidElementId* id) : RaidElementData(controller, id) {}
    virtual int getSize(uint64_t* blocksPerDrive) = 0;
    virtual int getArrayRef(uint16_t* ref) = 0;
    virtual int getSeqNum(uint16_t* seqNum) = 0;
    virtual int getMaxLdPerArray(uint8_t* maxLds) = 0;
    virtual int isInfoMissing(bool* missing) = 0;
    virtual int reSizeArray(uint64_t* sizeInBlocksPerPd) = 0;
    virtual int getBlockSize(uint16_t* bytes) = 0;
};

// Array data over the firmware's 32-byte array record (KV8_ARRAY_INFO) in the
// configuration buffer: reference at 8, sequence number at 10, block size at
// 14, size per drive at 16.
class FirmwareArrayData : public ArrayData {
public:
    FirmwareArrayData(Controller* controller, FirmwareArrayId* id);

    void setArrayInfo(uint8_t* record) { record_ = record; }
    std::string toString() override;
    int getSize(uint64_t* blocksPerDrive) override;
    int getArrayRef(uint16_t* ref) override;
    int getSeqNum(uint16_t* seqNum) override;
    int getMaxLdPerArray(uint8_t* maxLds) override;
    int isInfoMissing(bool* missing) override;
    int reSizeArray(uint64_t* sizeInBlocksPerPd) override;
    int getBlockSize(uint16_t* bytes) override;

private:
    uint8_t* record_;       // not owned
    FirmwareArrayId* arrayId_;   // the base's identifier
};

class Array : public RaidElement {
public:
    Array(ArrayData* data, Controller* controller);
    ~Array() override;

    // Factory creator of type 3: an HomogeneousArray over an ArrayData, else null.
    static RaidElement* create(RaidElementData* data, Controller* controller);
    // Sort order of virtual drives by start block (each argument addresses a
    // VirtualDisk*): 0 when one is null or unreadable, -1 when a starts lower, else 1.
    static int compareVdStartBlock(const void* a, const void* b);

    std::string toString() override { return data_ ? data_->toString() : std::string(); }
    ArrayData* getArrayData() const { return arrayData_; }

    // ---- structure ----
    int setDiskGroup(DiskGroup* dg) { diskGroup_ = dg; return 0; }
    int addVd(VirtualDisk* vd);
    int addPd(PhysicalDevice* pd);
    int addSpare(Spare* spare);
    int getPdList(ArrayList<PhysicalDevice*>** list);
    int getVdList(ArrayList<VirtualDisk*>** list);
    int getDiskGroup(DiskGroup** dg);
    int getSpareList(ArrayList<Spare*>** list) { *list = spareList_; return 0; }

    // ---- queries refused for a missing array ----
    int getArrayRef(uint16_t* ref);
    int getSeqNum(uint16_t* seqNum);
    int getMaxLdPerArray(uint8_t* maxLds);

    // ---- queries with their own rules ----
    int getSize(uint64_t* blocksPerDrive);
    int getMinPdSzInArr(uint64_t* minSize);
    int getArrBlockSize(uint16_t* blockSize);
    int isArrMissing(bool* missing);
    int isArrForeign(bool* foreign);
    int isArrOptimal(bool* optimal);
    // The extents of the array in start-block order; the list and its
    // extents belong to the caller (deleteSpaceList).
    int getSpaceUsageInfo(ArrayList<ArraySpaceInfo*>** extents);
    // The free extents; kArrayNoFreeSpace when there is none.
    int getFreeSpaceList(ArrayList<ArraySpaceInfo*>** extents);

    // Resizes the array to the smallest coerced size of its present drives.
    int reSizeArray();

protected:
    ArrayData* arrayData_;                 // the base's data object, typed
    ArrayList<PhysicalDevice*>* pdList_;   // owned lists; elements not owned
    ArrayList<VirtualDisk*>* vdList_;
    DiskGroup* diskGroup_;
    ArrayList<Spare*>* spareList_;
};

class HomogeneousArray : public Array {
public:
    HomogeneousArray(ArrayData* data, Controller* controller) : Array(data, controller) {}

    // Usable capacity a new virtual drive at the array's RAID level would get
    // from a free extent.
    int getFreeExtentCapacity(ArraySpaceInfo* extent, uint64_t* capacity);
    int isRedundant(bool* redundant);
    int isHomogeneous() { return 1; }
};

// Usable capacity of an extent of the given per-drive size at a RAID level
// over a number of drives; false when the level is not one of 0, 1, 5, 6, 17
// or leaves no data drive.
bool raidUsableCapacity(uint8_t raidLevel, uint64_t blocksPerDrive, uint32_t drives, uint64_t* capacity);
