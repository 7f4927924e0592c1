// The record of a virtual drive to create, and the strip and minimum-size
// rules shared by the option checks and the request builders.
#include "datamgr/NewVd.h"

#include <cstring>

#include "output/DebugLog.h"

// The RAID level stays kRaidNotSet and the size 0 until their setters run.
NewVd::NewVd(Controller* controller, uint8_t stripExp, uint8_t writePolicy, uint8_t readPolicy)
    : controller_(controller), strpSz_(stripExp), readPolicy_(readPolicy), writePolicy_(writePolicy)
{
}

int NewVd::setName(const char* name)
{
    // Fifteen characters leave the last byte of name_ for the terminating zero.
    if (!name || std::strlen(name) > 15)
        return -1;
    // Clearing first supplies the terminator, which the copy below leaves out, and removes the
    // tail of a longer earlier name.
    std::memset(name_, 0, sizeof name_);
    std::memcpy(name_, name, std::strlen(name));
    return 0;
}

int NewVd::setCreatedVdId(FirmwareVdId* id)
{
    if (!id)
        return -1;
    // Only the pointer is stored, so the id object must outlive its use through getCreatedVdId().
    createdVdId_ = id;
    return 0;
}

int NewVd::getReusePersistentId(uint8_t* v) const
{
    *v = reusePersistentId_;
    debugLog(3, "UnConfiguredVd::getReusePersistentId *reusePersistentId: %d", *v);
    return 0;
}

int NewVd::setReusePersistentId(uint8_t v)
{
    reusePersistentId_ = v;
    debugLog(3, "UnConfiguredVd::setReusePersistentId reusePersistentId_: %d", reusePersistentId_);
    return 0;
}

int NewVd::getPdBlkSzMask(uint64_t* mask) const
{
    debugLog(4, "UnConfiguredVd::getPdBlkSzMask - StripSize:0x%x", strpSz_);
    uint64_t m = ~uint64_t(0);
    debugLog(4, "UnConfiguredVd::getPdBlkSzMask - mask(BEFORE):0x%llx", static_cast<unsigned long long>(m));
    // Shifting a 64-bit value by 64 or more is undefined in C++, so such exponents give 0. For
    // exponent 9 the low nine bits are clear, and 1000 blocks ANDed with the mask become 512.
    m = strpSz_ < 64 ? m << strpSz_ : 0;
    debugLog(4, "UnConfiguredVd::getPdBlkSzMask - mask(AFTER):0x%llx", static_cast<unsigned long long>(m));
    *mask = m;
    return 0;
}

// An exponent n means 2^n blocks of 512 bytes, hence 2^(n-1) KiB: 9 gives 256 and 13 gives 4096.
// Exponent 0 is half a KiB, which a whole number cannot hold, so it is reported as 0 and callers
// must treat that apart from the invalid value.
int NewVd::getStripeSize(uint32_t stripExp, uint32_t* stripKiB)
{
    debugLog(3, "Enter UnConfiguredVd::getStripeSize getStripeSize");
    *stripKiB = stripExp == 0 ? 0 : stripExp <= 13 ? (1u << (stripExp - 1)) : 0xFFFFFFFFu;
    debugLog(3, "inputStripeSizeEnum: %d, outputStripeSizeInKB: %d", stripExp, *stripKiB);
    debugLog(3, "Exit UnConfiguredVd::getStripeSize");
    return 0;
}

int NewVd::isGreaterThanMinVdSize(uint64_t sizeKiB, uint16_t drives, uint8_t raidLevel, uint32_t stripExp,
                                           uint8_t spans)
{
    debugLog(3, "UnConfiguredVd::isGreaterThanMinVdSize Entering");
    uint32_t strip = 0;
    if (getStripeSize(stripExp, &strip) != 0) {
        debugLog(3, "UnConfiguredVd::isGreaterThanMinVdSize - getStripeSize call failed. Exiting");
        return 1;
    }
    // An unusable exponent shows up only here, as getStripeSize() returns 0 for it too.
    if (strip == 0xFFFFFFFFu) {
        debugLog(3, "UnConfiguredVd::isGreaterThanMinVdSize Invalid StripeSize. Exiting");
        return 1;
    }
    if (strip == 0) {   // a strip of one 512-byte block: count half KiB
        sizeKiB *= 2;
        strip = 1;
    }
    // The drive count covers all spans, so parity is taken off once per span: level 33 with 8
    // drives in 2 spans leaves 6.
    uint32_t dataDrives = drives;
    switch (raidLevel) {
    case 1:
    case 32:
        dataDrives = drives / 2u;
        break;
    case 5:
    case 33:
        dataDrives = drives - spans;
        break;
    case 6:
    case 34:
        dataDrives = drives - 2u * spans;
        break;
    default:
        break;
    }
    debugLog(3, "UnConfiguredVd::isGreaterThanMinVdSize sizeInKB: %d, stripeSizeInKB: %d, nDataDrives: %d",
             static_cast<int>(sizeKiB), stripExp, dataDrives);
    // Strip exponent 9 at level 5 with 4 drives in one span needs 256 * 3 = 768 KiB; exactly that
    // much passes.
    uint32_t needed = strip * dataDrives;
    if (sizeKiB >= needed) {
        debugLog(3, "UnConfiguredVd::isGreaterThanMinVdSize Exiting Succcess");
        return 0;
    }
    debugLog(3, "UnConfiguredVd::isGreaterThanMinVdSize Exiting Failed");
    return 1;
}

// With 4096-byte blocks, exponent 9 gives 512 / 8 = 64 blocks, while exponent 2 gives 4 / 8 = 0.
// Callers must test for 0 before dividing by the result.
uint64_t NewVd::stripBlocks(uint16_t blockSize, uint8_t stripExp)
{
    if (stripExp >= 63)
        return 0;
    uint64_t strip = uint64_t(1) << stripExp;
    if (blockSize == 0 || blockSize == 512)
        return strip;
    // A block size below 512 makes this 0, which the next line catches before it could divide.
    uint32_t perBlock = blockSize / 512u;
    return perBlock ? strip / perBlock : 0;
}

// The counts are unsigned, so the minimum checks keep one drive at level 5 from wrapping round to
// a huge number. Callers take 0 as a refusal.
uint32_t dataDrivesOf(uint8_t raidLevel, uint32_t drives)
{
    switch (raidLevel) {
    case 0:
    case 36:
        return drives;
    case 1:
    case 32:
        return drives / 2u;
    case 5:
    case 33:
        return drives >= 2 ? drives - 1u : 0;
    case 6:
    case 34:
        return drives >= 3 ? drives - 2u : 0;
    default:
        return 0;
    }
}
