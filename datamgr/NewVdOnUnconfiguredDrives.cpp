// A virtual drive on unconfigured drives: the span checks against the
// controller's limits and the sizes the spans can hold (in drive blocks).
// A per-drive size never exceeds the smallest drive: the full capacity is
// rounded down to whole strips, and a wanted size rounded up to a strip is
// held to that capacity.
#include "datamgr/NewVd.h"

#include <algorithm>

#include "datamgr/ConfigDataManager.h"
#include "datamgr/CtrlDataManager.h"
#include "datamgr/DriveDataManager.h"
#include "model/PhysicalDevice.h"
#include "output/DebugLog.h"

namespace {

// Gives the next multiple of step at or above value: with step 128, 1000 becomes 1024 and 1024
// stays as it is. The step must not be zero; usablePerDrive refuses a zero strip before it can get
// here.
uint64_t roundUp(uint64_t value, uint64_t step)
{
    return value % step ? (value / step + 1) * step : value;
}

// Capacity of a span of n drives holding perDrive blocks each.
bool spanCapacity(uint8_t level, uint32_t n, uint64_t perDrive, uint64_t* out)
{
    // Four drives of 1000 blocks give 4000 for levels 0 and 36, 2000 for 1 and 32, 3000 for 5 and
    // 33, and 2000 for 6 and 34. The result is written before the drive count is checked, and for
    // too few drives the subtraction can wrap, so *out means something only when the call returns
    // true.
    switch (level) {
    case 0:
    case 36:
        *out = n * perDrive;
        return n >= 1;
    case 1:
    case 32:
        *out = n * perDrive / 2;
        return n >= 2;
    case 5:
    case 33:
        *out = (n - 1u) * perDrive;
        return n >= 2;
    case 6:
    case 34:
        *out = (n - 2u) * perDrive;
        return n >= 3;
    default:
        return false;
    }
}

uint16_t firstBlockSize(ArrayList<PhysicalDevice*>* span)
{
    // Stays 0 when the span is null, is empty or starts with a null drive.
    uint16_t bs = 0;
    if (span && span->getCount() > 0 && span->get(0))
        span->get(0)->getBlockSize(&bs);
    return bs;
}

}  // namespace

NewVdOnUnconfiguredDrives* NewVdOnUnconfiguredDrives::create(Controller* controller)
{
    debugLog(3, "UnCfgdVdOnFreshPd::create Entering\n");
    if (!CtrlDataManager::getInstance(controller))
        return nullptr;
    // The caller owns the new object.
    return new NewVdOnUnconfiguredDrives(controller);
}

NewVdOnUnconfiguredDrives::~NewVdOnUnconfiguredDrives()
{
    // The list handed out by getConfigurablePdList belongs to this object, so that pointer ends
    // with it.
    delete configurablePdList_;
}

int NewVdOnUnconfiguredDrives::getPdPerSpan(uint8_t* v) const
{
    // Zero stands for "not set"; *v is then left as it was.
    if (pdPerSpan_ == 0)
        return -1;
    *v = pdPerSpan_;
    return 0;
}

int NewVdOnUnconfiguredDrives::setPdPerSpan(uint8_t count)
{
    // Levels 1 and 32 pair their drives, so an odd count drops to the even one below: 5 becomes 4,
    // and 1 becomes 0, which getPdPerSpan reports as not set. The level has to be set before this
    // call, because the rounding looks at it here and is not repeated later.
    pdPerSpan_ = (raidLevel_ == 1 || raidLevel_ == 32) ? static_cast<uint8_t>(count & ~1u) : count;
    return 0;
}

int NewVdOnUnconfiguredDrives::validatePdLst(bool* valid)
{
    debugLog(3, "UnCfgdVdOnFreshPd::validatePdLst Entering");
    *valid = false;
    // The status and *valid are separate answers: some paths below return 0 while *valid is still
    // false, so a caller has to look at the flag as well.
    if (!spanList_ || raidLevel_ == kRaidNotSet)
        return -1;
    CtrlDataManager* ctrl = CtrlDataManager::getInstance(controller_);
    if (!ctrl)
        return -1;
    uint32_t spanCount = spanList_->getCount();
    bool spanned = CtrlDataManager::isSpannedRaidLevel(raidLevel_) != 0;
    debugLog(4, "UnCfgdVdOnFreshPd::validatePdLst spanCount:%d pdPerSpan_:%d", spanCount, pdPerSpan_);
    if (spanned) {
        bool zero = pdPerSpan_ == 0;
        // Level 32 with a single span is not held to pdPerSpan_ in the loop below. A count of zero
        // still ends the check, because it was noted before this line.
        if (raidLevel_ == 32 && spanCount == 1)
            spanned = false;
        if (zero)
            return 0;
    }
    uint8_t minPd = 0, maxPd = 0, maxSpan = 0, minSpan = 0;
    // The four limits are read in a chain: the first failure skips the remaining reads and its
    // code is returned.
    uint32_t rc = ctrl->getMinPdPerSpan(&minPd, raidLevel_);
    if (rc == 0)
        rc = ctrl->getMaxPdPerSpan(&maxPd, raidLevel_);
    if (rc == 0)
        rc = ctrl->getMaxSpanCount(&maxSpan, raidLevel_);
    if (rc == 0)
        rc = ctrl->getMinSpanCount(&minSpan, raidLevel_);
    if (rc != 0)
        return static_cast<int>(rc);
    // One span is enough for level 32, whatever minimum the controller reports.
    if (raidLevel_ == 32)
        minSpan = 1;
    debugLog(4, "UnCfgdVdOnFreshPd::validatePdLst - raidLevel_:%d minPdPerSpan:%d maxPdPerSpan:%d maxSpan:%d minSpan:%d ",
             raidLevel_, minPd, maxPd, maxSpan, minSpan);
    if (spanCount < minSpan || spanCount > maxSpan)
        return -1;
    for (uint32_t i = 0; i < spanCount; ++i) {
        ArrayList<PhysicalDevice*>* span = spanList_->get(static_cast<unsigned short>(i));
        uint32_t n = span ? span->getCount() : 0;
        debugLog(4, "UnCfgdVdOnFreshPd::validatePdLst - NumberOfDrives for span:%d is %d", i, n);
        if (n == 0)
            return -1;
        if ((raidLevel_ == 1 || raidLevel_ == 32) && (n % 2) != 0)
            return -1;
        // Spanned levels need the same number of drives in each span; getValidVdSizeForGvnSize
        // relies on this when it takes the first span's count for all spans.
        if (spanned && n != pdPerSpan_)
            return -1;
        // Level 36 is exempt from the controller's drive limits, but the check above still refuses
        // an empty span.
        if (raidLevel_ != 36 && (n > maxPd || n < minPd))
            return -1;
    }
    *valid = true;
    return 0;
}

int NewVdOnUnconfiguredDrives::getMinPdSizeInSpan(ArrayList<PhysicalDevice*>* span, uint64_t* size)
{
    if (!span)
        return -1;
    // Tells "no drive seen yet" from a smallest size of 0. Null drives are skipped, so a span
    // without any drive gives size 0 and status 0.
    bool have = false;
    uint64_t min = 0;
    for (unsigned short i = 0; i < span->getCount(); ++i) {
        PhysicalDevice* pd = span->get(i);
        if (!pd)
            continue;
        uint64_t s = 0;
        int rc = pd->getCoercedSize(&s);
        if (rc != 0)
            return rc;
        if (!have || s < min)
            min = s;
        have = true;
    }
    *size = min;
    return 0;
}

int NewVdOnUnconfiguredDrives::getMinPdSizeInAllSpans(PdSpanList* spans, uint64_t* size)
{
    if (!spans)
        return -1;
    uint64_t min = 0;
    // Drives of 900 and 1000 blocks in one span and 800 in the next give 800. An empty span counts
    // as 0 and pulls the result down to 0, while a null span is an error.
    for (unsigned short i = 0; i < spans->getCount(); ++i) {
        ArrayList<PhysicalDevice*>* span = spans->get(i);
        if (!span)
            return -1;
        uint64_t s = 0;
        int rc = getMinPdSizeInSpan(span, &s);
        if (rc != 0)
            return rc;
        if (i == 0 || s < min)
            min = s;
    }
    *size = min;
    return 0;
}

int NewVdOnUnconfiguredDrives::usablePerDrive(uint64_t* perDrive, uint64_t* strip)
{
    uint64_t min = 0;
    int rc = getMinPdSizeInAllSpans(spanList_, &min);
    if (rc != 0)
        return rc;
    // An empty list passes the call above with a minimum of 0, so it has to be stopped here,
    // before its first span is used.
    if (!spanList_ || spanList_->getCount() == 0)
        return -1;
    // The block size of the first drive in the first span stands for all drives. With a strip of
    // 128 blocks, a smallest drive of 1000 gives 1000 / 128 * 128 = 896 usable blocks.
    uint64_t s = stripBlocks(firstBlockSize(spanList_->get(0)), strpSz_);
    // A strip of less than one block cannot align anything.
    if (s == 0)
        return -1;
    *strip = s;
    *perDrive = min / s * s;
    return 0;
}

int NewVdOnUnconfiguredDrives::getAvailableVdSize(uint64_t* size)
{
    debugLog(3, "UnCfgdVdOnFreshPd::getAvailableVdSize - Entering");
    if (!ConfigDataManager::getInstance(controller_))
        return -1;
    CtrlDataManager* ctrl = CtrlDataManager::getInstance(controller_);
    bool srl03 = false;
    if (ctrl) {
        uint32_t rc = ctrl->isSRL03Supported(&srl03);
        if (rc != 0)
            return static_cast<int>(rc);
    }
    uint64_t perDrive = 0, strip = 0;
    // This also proves that spanList_ is neither null nor empty, which the lines below depend on.
    int rc = usablePerDrive(&perDrive, &strip);
    if (rc != 0)
        return rc;
    debugLog(3, "UnCfgdVdOnFreshPd::getAvailableVdSize - spanCount:%d", spanList_->getCount());
    debugLog(3, "UcvNewPd::getAvailableVdSize - minPdSize(Final):%lld", static_cast<long long>(perDrive));
    uint64_t total = 0;
    for (unsigned short i = 0; i < spanList_->getCount(); ++i) {
        ArrayList<PhysicalDevice*>* span = spanList_->get(i);
        if (!span)
            return -1;
        uint64_t cap = 0;
        // Each span is counted with its own number of drives but the same per-drive size. At level
        // 5 with 896 blocks per drive, spans of three and four drives give 1792 + 2688 = 4480.
        if (!spanCapacity(raidLevel_, span->getCount(), perDrive, &cap))
            return -1;
        total += cap;
    }
    debugLog(3, "UnCfgdVdOnFreshPd::getAvailableVdSize - VD Size:%llu", static_cast<unsigned long long>(total));
    *size = total;
    return 0;
}

int NewVdOnUnconfiguredDrives::getValidVdSizeForGvnSize(uint64_t* size, uint64_t wanted)
{
    debugLog(3, "UnCfgdVdOnFreshPd::getValidVdSizeForGvnSize - Entering");
    if (!spanList_ || raidLevel_ == kRaidNotSet || spanList_->getCount() == 0 || !spanList_->get(0) ||
        spanList_->get(0)->getCount() == 0 || !spanList_->get(0)->get(0))
        return -1;
    debugLog(4, "UcvNewPd::getValidSizeForGvnSize: gvnVdSize:%lld", static_cast<long long>(wanted));
    bool valid = false;
    int rc = validatePdLst(&valid);
    if (!valid)
        return rc;
    uint64_t cap = 0, strip = 0, smallest = 0;
    rc = usablePerDrive(&cap, &strip);
    if (rc == 0)
        rc = getMinPdSizeInAllSpans(spanList_, &smallest);
    if (rc != 0)
        return rc;
    // Works back from the wanted size to one drive and then forward again. Level 1, one span of
    // four drives, strip 128, wanted 5000: doubled to 10000, divided by 4 is 2500, rounded up to
    // 2560, and the span then holds 4 * 2560 / 2 = 5120.
    uint32_t spans = spanList_->getCount();
    uint32_t n = spanList_->get(0)->getCount();
    uint64_t perSpan = wanted / spans;
    debugLog(4, "UcvNewPd::getValidSizeForGvnSize: spanCount:%d", spans);
    uint32_t divisor = 0;
    uint64_t scaled = perSpan;
    switch (raidLevel_) {
    case 0:
    case 36:
        divisor = n;
        break;
    case 1:
    case 32:
        divisor = n;
        // Half of the blocks hold copies, so the drives together must supply twice the span's
        // size.
        scaled = 2 * perSpan;
        break;
    default:
        divisor = dataDrivesOf(raidLevel_, n);
        break;
    }
    if (divisor == 0)
        return -1;
    // Rounding up to the strip stops at the drives' capacity; a wanted size
    // that does not fit stays too large.
    uint64_t wantedPerDrive = scaled / divisor;
    uint64_t perDrive = roundUp(wantedPerDrive, strip);
    // Say the strip is 128 and the smallest drive has 2550 blocks, so cap is 2432. A need of 2500
    // rounds up to 2560 and is held to 2432; a need of 2600 exceeds the drive and stays at 2688,
    // so the result shows that it does not fit.
    if (wantedPerDrive <= smallest)
        perDrive = std::min(perDrive, cap);
    uint64_t spanSize = 0;
    if (!spanCapacity(raidLevel_, n, perDrive, &spanSize))
        return -1;
    debugLog(4, "UcvNewPd::getValidSizeForGvnSize: adjustedVdSzPerSpan:%d", static_cast<int>(spanSize));
    *size = spans * spanSize;
    return 0;
}

int NewVdOnUnconfiguredDrives::getValidVdSizeForUsrGvnSize(uint64_t* size)
{
    if (raidLevel_ == kRaidNotSet)
        return -1;
    uint64_t available = 0;
    int rc = getAvailableVdSize(&available);
    if (rc != 0)
        return rc;
    // A request for the whole capacity is returned unchanged. The other path divides by spans and
    // drives and takes each span to be like the first, while the available size was summed span by
    // span.
    if (vdSizeToConfigure_ == available) {
        *size = available;
        return 0;
    }
    return getValidVdSizeForGvnSize(size, vdSizeToConfigure_);
}

int NewVdOnUnconfiguredDrives::getConfigurablePdList(ArrayList<PhysicalDevice*>** list)
{
    debugLog(3, "UnCfgdVdOnFreshPd::getConfigurablePdList Entering\n");
    DriveDataManager* drives = DriveDataManager::getInstance(controller_);
    if (!ConfigDataManager::getInstance(controller_) || !drives)
        return -1;
    ArrayList<PhysicalDevice*>* uncfg = nullptr;
    int rc = drives->getUncfgPdList(&uncfg);
    if (rc != 0)
        return rc;
    if (!uncfg)
        return -1;
    // The old list goes only after the new drives have been read, so a failed read leaves it in
    // place. After this line a pointer from an earlier call must no longer be used.
    delete configurablePdList_;
    configurablePdList_ = new ArrayList<PhysicalDevice*>(4);
    for (unsigned short i = 0; i < uncfg->getCount(); ++i) {
        PhysicalDevice* pd = uncfg->get(i);
        // One null entry gives up the whole result; both lists are freed and the member is
        // cleared, so the destructor does not delete it twice.
        if (!pd) {
            delete configurablePdList_;
            configurablePdList_ = nullptr;
            delete uncfg;
            return -1;
        }
        bool ok = false;
        // A drive whose check fails is left out just like one that is not configurable; neither
        // makes the call fail.
        if (pd->isConfigurable(&ok, nullptr) == 0 && ok)
            configurablePdList_->add(pd);
    }
    delete uncfg;
    // Having no configurable drive is reported as -1, so a caller that gets 0 has at least one
    // entry. The list stays owned by this object.
    if (configurablePdList_->getCount() == 0) {
        delete configurablePdList_;
        configurablePdList_ = nullptr;
        return -1;
    }
    debugLog(4, "UnCfgdVdOnFreshPd::getConfigurablePdList - Count:%d\n", configurablePdList_->getCount());
    debugLog(3, "UnCfgdVdOnFreshPd::getConfigurablePdList Exiting\n");
    *list = configurablePdList_;
    return 0;
}
