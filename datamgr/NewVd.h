// A virtual drive about to be created: its RAID level, strip, policies,
// flags and name, the place it goes to (new drives or a free extent of a
// drive group), the size rules that follow from that place, and, once the
// controller made it, its id. The add-configuration request is built from it
// (ConfigDataManager's creation part).
#pragma once

#include <cstdint>
#include <vector>

#include "base/containers/ArrayList.h"

class Controller;
class PhysicalDevice;
class DiskGroup;
class ArraySpaceInfo;
class FirmwareVdId;

class NewVd {
public:
    static constexpr uint8_t kRaidNotSet = 255;

    NewVd(Controller* controller, uint8_t stripExp, uint8_t writePolicy, uint8_t readPolicy);
    virtual ~NewVd() {}

    // The size the drives can hold for the stored size, aligned to the strip.
    virtual int getValidVdSizeForUsrGvnSize(uint64_t* size) = 0;
    // Whether the stored size can be committed unchanged.
    virtual int isSizeValid(bool* valid) = 0;

    Controller* getController() const { return controller_; }

    int getName(char** name) { *name = name_; return 0; }
    // -1 and nothing stored for a name longer than 15 characters.
    int setName(const char* name);
    int getRaidLevel(uint8_t* v) const { *v = raidLevel_; return 0; }
    int setRaidLevel(uint8_t v) { raidLevel_ = v; return 0; }
    int getStripSizeExp(uint8_t* v) const { *v = strpSz_; return 0; }
    int setStripSizeExp(uint8_t v) { strpSz_ = v; return 0; }
    int getSecure(uint8_t* v) const { *v = secure_; return 0; }
    int setSecure(uint8_t v) { secure_ = v; return 0; }
    int getReadPolicy(uint8_t* v) const { *v = readPolicy_; return 0; }
    int setReadPolicy(uint8_t v) { readPolicy_ = v; return 0; }
    int getWritePolicy(uint8_t* v) const { *v = writePolicy_; return 0; }
    int setWritePolicy(uint8_t v) { writePolicy_ = v; return 0; }
    int getPdCachePolicy(uint8_t* v) const { *v = pdCachePolicy_; return 0; }
    int setPdCachePolicy(uint8_t v) { pdCachePolicy_ = v; return 0; }
    int getCacheBypass(uint8_t* size, uint8_t* mode) const { *size = cbSize_; *mode = cbMode_; return 0; }
    int setCacheBypass(uint8_t size, uint8_t mode) { cbSize_ = size; cbMode_ = mode; return 0; }
    int getVdSize(uint64_t* v) const { *v = vdSizeToConfigure_; return 0; }
    int setVdSize(uint64_t v) { vdSizeToConfigure_ = v; return 0; }
    int getBlockSize(uint16_t* v) const { *v = blockSize_; return 0; }
    int setBlockSize(uint16_t v) { blockSize_ = v; return 0; }
    int getCreatedVdId(FirmwareVdId** id) const { *id = createdVdId_; return 0; }
    // -1 and nothing stored for null.
    int setCreatedVdId(FirmwareVdId* id);
    // The notice (a reboot or reset the firmware asks for, from its
    // extended status) that answered the commit that made this virtual
    // drive; 0 when none.
    int getCommitNotice() const { return commitNotice_; }
    void setCommitNotice(int status) { commitNotice_ = status; }
    int getPowerSavePolicy(uint8_t* v) const { *v = powerSavePolicy_; return 0; }
    int setPowerSavePolicy(uint8_t v) { powerSavePolicy_ = v; return 0; }
    int getUnmap(uint8_t* v) const { *v = unmap_; return 0; }
    int setUnmap(uint8_t v) { unmap_ = v; return 0; }
    int getWSUnmap(uint8_t* v) const { *v = wsUnmap_; return 0; }
    int setWSUnmap(uint8_t v) { wsUnmap_ = v; return 0; }
    int getInitState(uint8_t* v) const { *v = initState_; return 0; }
    int setInitState(uint8_t v) { initState_ = v; return 0; }
    int getNoAutoBgi(uint8_t* v) const { *v = noAutoBgi_; return 0; }
    int setNoAutoBgi(uint8_t v) { noAutoBgi_ = v; return 0; }
    ArrayList<char*>* getNameList() const { return nameList_; }
    int setNameList(ArrayList<char*>* list) { nameList_ = list; return 0; }
    int getReusePersistentId(uint8_t* v) const;
    int setReusePersistentId(uint8_t v);
    // All ones shifted left by the strip exponent: ANDed with a block count
    // it rounds the count down to a whole number of strips.
    int getPdBlkSzMask(uint64_t* mask) const;

    // Strip size in KiB of a strip exponent; 0xFFFFFFFF for an exponent
    // outside 0..13. Always 0.
    static int getStripeSize(uint32_t stripExp, uint32_t* stripKiB);
    // 0 when a size (KiB) holds at least one strip on every data drive; 1
    // when it does not or the exponent is unusable.
    static int isGreaterThanMinVdSize(uint64_t sizeKiB, uint16_t drives, uint8_t raidLevel, uint32_t stripExp,
                                      uint8_t spans);
    // The strip in blocks of a drive block size (0 or 512: 2^exp blocks);
    // 0 when the strip is smaller than one block.
    static uint64_t stripBlocks(uint16_t blockSize, uint8_t stripExp);

protected:
    Controller* controller_;
    uint64_t vdSizeToConfigure_ = 0;
    uint8_t raidLevel_ = kRaidNotSet;
    uint8_t strpSz_;
    uint16_t blockSize_ = 0;
    ArrayList<char*>* nameList_ = nullptr;
    uint8_t readPolicy_;
    uint8_t writePolicy_;
    uint8_t pdCachePolicy_ = 0;
    uint8_t cbSize_ = 0;
    uint8_t cbMode_ = 0;
    char name_[16] = {};
    FirmwareVdId* createdVdId_ = nullptr;
    int commitNotice_ = 0;
    uint8_t secure_ = 0;
    uint8_t powerSavePolicy_ = 2;
    uint8_t unmap_ = 0;
    uint8_t wsUnmap_ = 0;
    uint8_t initState_ = 0;
    uint8_t noAutoBgi_ = 0;
    uint8_t reusePersistentId_ = 0;
};

// Spans of one virtual drive: one list of drives per span.
using PdSpanList = ArrayList<ArrayList<PhysicalDevice*>*>;

// A virtual drive on unconfigured drives that become a new drive group.
// Sizes count the member drives' logical blocks.
class NewVdOnUnconfiguredDrives : public NewVd {
public:
    static NewVdOnUnconfiguredDrives* create(Controller* controller);
    ~NewVdOnUnconfiguredDrives() override;

    int getValidVdSizeForUsrGvnSize(uint64_t* size) override;
    int isSizeValid(bool*) override { return 0; }

    // The span list's slot; the creation path stores its list through it
    // and keeps owning the lists.
    PdSpanList** getSpanList() { return &spanList_; }
    int getPdPerSpan(uint8_t* v) const;
    // RAID 1 and 10 keep an even count (set the RAID level first).
    int setPdPerSpan(uint8_t count);
    int validatePdLst(bool* valid);
    int getMinPdSizeInSpan(ArrayList<PhysicalDevice*>* span, uint64_t* size);
    int getMinPdSizeInAllSpans(PdSpanList* spans, uint64_t* size);
    int getAvailableVdSize(uint64_t* size);
    int getValidVdSizeForGvnSize(uint64_t* size, uint64_t wanted);
    int getConfigurablePdList(ArrayList<PhysicalDevice*>** list);

private:
    explicit NewVdOnUnconfiguredDrives(Controller* controller) : NewVd(controller, 9, 0, 0) {}
    // The per-drive size every span can use: the smallest drive of all
    // spans, rounded down to whole strips.
    int usablePerDrive(uint64_t* perDrive, uint64_t* strip);

    uint8_t pdPerSpan_ = 0;
    PdSpanList* spanList_ = nullptr;
    ArrayList<PhysicalDevice*>* configurablePdList_ = nullptr;
};

// A virtual drive in a free extent of an existing drive group. Sizes are in
// the units of the extents (4 KiB), per drive for an extent.
class NewVdInFreeSpace : public NewVd {
public:
    static NewVdInFreeSpace* create(Controller* controller, DiskGroup* group);

    int getValidVdSizeForUsrGvnSize(uint64_t* size) override;
    int isSizeValid(bool* valid) override;

    int getDiskGroup(DiskGroup** group) const { *group = diskGroup_; return 0; }
    int getFreeSlot(ArraySpaceInfo** slot) const;
    int setFreeSlot(ArraySpaceInfo* slot);
    // The free extents of the group's first array; the caller owns the list.
    int getFreeSlotList(ArrayList<ArraySpaceInfo*>** list);
    bool isFreeSlotUsable() const { return true; }
    int getAvailableVdSize(uint64_t* size);
    int getValidVdSizeForGvnSize(uint64_t* size, uint64_t wanted);
    int isSecuredDg(uint8_t* secured);

private:
    NewVdInFreeSpace(Controller* controller, DiskGroup* group)
        : NewVd(controller, 9, 0, 0), diskGroup_(group) {}

    DiskGroup* diskGroup_;
    ArraySpaceInfo* freeSlot_ = nullptr;
};

// Data drives of a span of n drives at a RAID level code (0 and 36: n; 1
// and 32: n / 2; 5 and 33: n - 1; 6 and 34: n - 2); 0 for another code or
// when no data drive is left.
uint32_t dataDrivesOf(uint8_t raidLevel, uint32_t drives);

// The policies of the one-RAID-0-per-drive request: a value counts only when
// its given-flag is set; otherwise each drive gets its type's default.
struct R0EachPolicies {
    uint8_t stripExp = 0;
    uint8_t writePolicy = 0;
    uint8_t readPolicy = 0;
    uint8_t pdCachePolicy = 0;
    uint8_t cbSize = 0;
    uint8_t cbMode = 0;
    uint8_t stripGiven = 0;
    uint8_t writeGiven = 0;
    uint8_t readGiven = 0;
    uint8_t pdCacheGiven = 0;
    uint8_t cbGiven = 0;
};

// The six buffers of an add-configuration request (arrays, drive map, LDs,
// LD properties, LD parameters, spans), each 8 + count x record bytes with
// its array header, and mailbox byte 0 (reuse a persistent id).
struct CfgRequest {
    std::vector<uint8_t> buffers[6];
    uint8_t mbox0 = 0;
};
