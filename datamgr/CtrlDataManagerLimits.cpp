// Virtual-drive geometry limits and feature flags, the capabilities section
// and the time helpers of the controller sections.
#include "datamgr/CtrlDataManager.h"

#include <algorithm>
#include <cstdlib>

#include "output/DebugLog.h"
#include "datamgr/CtrlFields.h"
#include "datamgr/sections/CtrlSections.h"

namespace si = kv8si;

namespace {

// Returned for a RAID level the limit methods don't know; the caller's value is then left alone.
constexpr uint32_t kFailure = 0xFFFFFFFFu;

// RAID level codes of virtual-drive creation.
enum : uint8_t { kRaid0 = 0, kRaid1 = 1, kRaid5 = 5, kRaid6 = 6, kRaid10 = 0x20, kRaid50 = 0x21, kRaid60 = 0x22, kRaid00 = 0x24 };

// Drive-count words: minimum in bits 0-3, maximum in bits 4-15.
constexpr uint16_t kWordRaid0 = 184, kWordRaid1 = 186, kWordRaid5 = 188, kWordRaid6 = 192, kWordRaid10 = 194,
                   kWordRaid50 = 196, kWordRaid60 = 198, kWordR1E = 200, kWordR1E0 = 202, kWordRaid00 = 204;
constexpr uint16_t kMaxPdsPerSpan5060 = 228;   // maxPdsPerArray doubles as the per-span limit of 50/60
constexpr uint16_t kFallbackDriveCount = 244;  // maxRaidConfigurablePds

uint16_t word(const uint8_t* rec, uint16_t offset)
{
    return static_cast<uint16_t>(rec[offset] | (rec[offset + 1] << 8));
}
// Both halves of a drive-count word: 0x0203 gives a minimum of 3 and a maximum of 0x20, that is
// 32.
uint16_t lo(const uint8_t* rec, uint16_t offset) { return word(rec, offset) & 0x0F; }
uint16_t hi(const uint8_t* rec, uint16_t offset) { return word(rec, offset) >> 4; }

// The drive-count word of a plain level (0 when the level has none).
uint16_t levelWord(uint8_t raidLevel)
{
    switch (raidLevel) {
    case kRaid0: return kWordRaid0;
    case kRaid1: return kWordRaid1;
    case kRaid5: return kWordRaid5;
    case kRaid6: return kWordRaid6;
    case kRaid50: return kWordRaid50;
    case kRaid60: return kWordRaid60;
    // Levels 10 and 00 land here as well: minimumDrives works them out in branches of their own,
    // which it only reaches when this returns 0. No word lies at offset 0, so 0 can't be a real
    // answer.
    default: return 0;
    }
}

// Levels 50 and 60 take half of their word's minimum per span.
bool halvedPerSpan(uint8_t raidLevel)
{
    return raidLevel == kRaid50 || raidLevel == kRaid60;
}

// The three forms in which a controller can offer RAID 10; the limits of that level are combined
// from those present.
struct Family {
    bool raid10, r1E, r1E0;
};

Family family(const uint8_t* rec)
{
    return {kv8Value(rec, si::raidLevels::raid10) != 0, kv8Value(rec, si::raidLevels::r1E) != 0,
            kv8Value(rec, si::raidLevels::r1E0) != 0};
}

}  // namespace

uint32_t CtrlDataManager::getMaxAllowedVd(uint16_t* value)
{
    return ctrlfields::staticNumber(this, si::maxLds, *value);
}

uint32_t CtrlDataManager::getMaxPersistentId(uint16_t* value)
{
    return ctrlfields::staticNumber(this, si::maxPersistentId, *value);
}

uint32_t CtrlDataManager::getMaxLdPerArray(uint8_t* value)
{
    // The read may fail, and *value is then not written.
    uint32_t status = getKvCtrlInfo(false);
    if (status == 0)
        *value = static_cast<uint8_t>(kv8Value(m_kvStaticCtrlInfo_, si::maxLdsPerArray));
    return status;
}

int CtrlDataManager::isSpannedRaidLevel(uint8_t raidLevel)
{
    // Works from the code alone, with no controller read. Both span counts hang on this answer, so
    // a new spanned level has to be added here too.
    return (raidLevel == kRaid10 || raidLevel == kRaid50 || raidLevel == kRaid60 || raidLevel == kRaid00) ? 1 : 0;
}

uint32_t CtrlDataManager::getMinimumDrives(uint8_t* value, uint8_t raidLevel)
{
    // Shares its work with getMinPdPerSpan; the two differ only for spanned levels. A RAID 50 word
    // with minimum 6 gives 6 here and 3 there.
    return minimumDrives(value, raidLevel, false);
}

uint32_t CtrlDataManager::getMinPdPerSpan(uint8_t* value, uint8_t raidLevel)
{
    return minimumDrives(value, raidLevel, true);
}

// The minimum of a virtual drive, or of one span (perSpan): spanned levels
// halve their word's minimum, the r1E word is never halved.
uint32_t CtrlDataManager::minimumDrives(uint8_t* value, uint8_t raidLevel, bool perSpan)
{
    uint32_t status = getKvCtrlInfo(false);
    if (status != 0)
        return status;
    const uint8_t* r = m_kvStaticCtrlInfo_;
    const uint16_t f = word(r, kFallbackDriveCount);
    const Family fam = family(r);
    // This is the divisor: 2 for one span, 1 for the whole virtual drive, so a single formula
    // serves both questions.
    const uint16_t half = perSpan ? 2 : 1;
    uint16_t v;
    if (const uint16_t w = levelWord(raidLevel)) {
        v = static_cast<uint16_t>(lo(r, w) / (halvedPerSpan(raidLevel) ? half : 1));
    } else if (raidLevel == kRaid10) {
        // The smallest minimum among the forms present wins. An absent form puts in the fallback
        // count instead of 0, which would otherwise always win. With raid10 at 4, r1E at 3, no
        // r1E0 and a fallback of 240, the whole drive needs 3, and one span needs min(2, 3, 240) =
        // 2.
        v = std::min({fam.raid10 ? static_cast<uint16_t>(lo(r, kWordRaid10) / half) : f, fam.r1E ? lo(r, kWordR1E) : f,
                      fam.r1E0 ? static_cast<uint16_t>(lo(r, kWordR1E0) / half) : f});
    } else if (raidLevel == kRaid00) {
        // This word is split differently from the others: the minimum takes bits 0 to 5, and
        // getMaxPdPerSpan finds the maximum from bit 6 up.
        v = static_cast<uint16_t>((word(r, kWordRaid00) & 0x3F) / half);
    } else {
        return kFailure;
    }
    *value = static_cast<uint8_t>(v);
    return 0;
}

uint32_t CtrlDataManager::isRaid1ESupported(uint8_t* value)
{
    uint32_t status = getKvCtrlInfo(false);
    if (status != 0)
        return status;
    const Family fam = family(m_kvStaticCtrlInfo_);
    *value = (fam.r1E || fam.r1E0) ? 1 : 0;
    return 0;
}

uint32_t CtrlDataManager::getMaxPdPerSpan(uint8_t* value, uint8_t raidLevel)
{
    uint8_t r1e = 0;
    // Also brings in the controller record that the rest of the method reads, so it has to stay
    // first.
    uint32_t status = isRaid1ESupported(&r1e);
    if (status != 0)
        return status;
    const uint8_t* r = m_kvStaticCtrlInfo_;
    const Family fam = family(r);
    uint16_t v;
    switch (raidLevel) {
    case kRaid0: v = hi(r, kWordRaid0); break;
    case kRaid1: v = r1e ? hi(r, kWordR1E) : hi(r, kWordRaid1); break;
    case kRaid5: v = hi(r, kWordRaid5); break;
    case kRaid6: v = hi(r, kWordRaid6); break;
    case kRaid10:
        // The counterpart of the minimum: the largest count wins, so an absent form puts in 0
        // here. With raid10 at 32, r1E at 20 and no r1E0 the result is max(16, 20, 0) = 20.
        v = std::max({fam.raid10 ? static_cast<uint16_t>(hi(r, kWordRaid10) / 2) : uint16_t(0),
                      fam.r1E ? hi(r, kWordR1E) : uint16_t(0),
                      fam.r1E0 ? static_cast<uint16_t>(hi(r, kWordR1E0) / 2) : uint16_t(0)});
        break;
    case kRaid50:
    // The record holds a per-span limit for these two levels, so nothing is halved, and the
    // maximum in their own words is not used.
    case kRaid60: v = word(r, kMaxPdsPerSpan5060); break;
    // A word of 0x0804 holds 32 above bit 6, which gives 16 per span.
    case kRaid00: v = static_cast<uint8_t>(word(r, kWordRaid00) >> 6) / 2; break;
    default: return kFailure;
    }
    *value = static_cast<uint8_t>(v);
    return 0;
}

uint32_t CtrlDataManager::getMaxSpanCount(uint8_t* value, uint8_t raidLevel)
{
    // The read is made for every level, so even an unspanned one, whose answer is always 1, fails
    // when the controller can't be read.
    uint32_t status = getKvCtrlInfo(false);
    if (status != 0)
        return status;
    *value = isSpannedRaidLevel(raidLevel) ? static_cast<uint8_t>(kv8Value(m_kvStaticCtrlInfo_, si::maxSpansPerLd)) : 1;
    return 0;
}

uint32_t CtrlDataManager::getMinSpanCount(uint8_t* value, uint8_t raidLevel)
{
    // The record plays no part in the result; only its status does, which makes this fail in the
    // same cases as getMaxSpanCount.
    uint32_t status = getKvCtrlInfo(false);
    if (status != 0)
        return status;
    *value = isSpannedRaidLevel(raidLevel) ? 2 : 1;
    return 0;
}


uint32_t CtrlDataManager::isUnmapVDSupported(uint8_t* value)
{
    return ctrlfields::staticByteFlag(this, si::adapterOperations::supportLdUnmap, *value);
}

uint32_t CtrlDataManager::isWSUnmapVDSupported(uint8_t* value)
{
    return ctrlfields::staticByteFlag(this, si::adapterOperations::supportLdWsUnmap, *value);
}

uint32_t CtrlDataManager::isCbsupported(uint8_t* value)
{
    return ctrlfields::staticByteFlag(this, si::adapterOperations::supportCacheBypassModes, *value);
}

uint32_t CtrlDataManager::isSecurityEnabled(uint8_t* value)
{
    // Tells whether the controller supports security, not whether a key is set; the binding now in
    // force comes from getlockKeyBinding.
    return ctrlfields::staticByteFlag(this, si::adapterOperations::supportSecurity, *value);
}

bool CtrlDataManager::isVdEmulatedDriveInfoSupported()
{
    return ctrlfields::staticFlag(this, si::adapterOperations::supportEmulatedDrives);
}

// ---------------------------------------------------------------------------
// Capabilities section
// ---------------------------------------------------------------------------

uint32_t CtrlDataManager::getShowCapabilities(json::Object& out)
{
    debugLog(3, "CtrlDataManager getShowCapabilities Entering");
    uint32_t status = getKvCtrlInfo(false);
    if (status != 0)
        return status;
    const Kv8MaskedView st(m_kvStaticCtrlInfo_, m_kvPopulatedStaticCtrlInfo_);
    // The separator goes in before an item, and only when the list already holds one, so a skipped
    // item leaves no stray comma.
    auto join = [](std::string& list, bool add, const char* item) {
        if (!add)
            return;
        if (!list.empty())
            list += ", ";
        list += item;
    };

    std::string interfaces;
    join(interfaces, st.flag(si::sasSupported), "SAS");
    join(interfaces, st.flag(si::sataSupported), "SATA");
    join(interfaces, st.flag(si::nvmeSupported), "NVMe");
    out["Supported Drive Interfaces"] = json::String(interfaces.empty() ? std::string("None") : interfaces);

    namespace rl = si::raidLevels;
    std::string levels;
    join(levels, st.flag(rl::raid0), "RAID0");
    join(levels, st.flag(rl::raid00), "RAID00");
    join(levels, st.flag(rl::raid1), "RAID1");
    join(levels, st.flag(rl::raid5), "RAID5");
    join(levels, st.flag(rl::raid1E), "RAID1E");
    join(levels, st.flag(rl::raid6), "RAID6");
    // Any of the three forms shows as a single RAID10 entry, the same grouping the drive limits
    // use.
    join(levels, st.flag(rl::raid10) || st.flag(rl::r1E0) || st.flag(rl::r1E), "RAID10");
    join(levels, st.flag(rl::raid50), "RAID50");
    join(levels, st.flag(rl::raid60), "RAID60");
    out["Supported RAID Levels"] = json::String(levels.empty() ? std::string("None") : levels);

    const char* vd = ctrlsections::termVd();
    struct Mix {
        const char* label;
        Kv8Field field;
    };
    const Mix mixes[] = {
        {"Mix of SAS-HDD/SATA-HDD in %s", kv8Bit(180, 3)},
        {"Mix of SAS-SSD/SATA-SSD in %s", kv8Bit(180, 4)},
        {"Mix of SSD/HDD in %s", si::ssdHddMixInLd},
        {"Mix of SED type(Enterprise,OPAL,and RUBY) for Security Enabled Arrays", kv8Bit(180, 6)},
        {"Mix of different NS/LU count in a %s", kv8Bit(180, 7)},
        {"Mix of NVMe SGL and PRP in a %s", kv8Bit(181, 0)},
    };
    // Unlike the lists above, a mix that isn't supported still gets its row, as Not Allowed. The
    // labels carry the current term for a virtual drive, so the row keys change with it.
    for (const Mix& m : mixes)
        out[ctrlsections::label(m.label, vd)] = json::String(st.flag(m.field) ? "Allowed" : "Not Allowed");

    // The row exists when the record names a medium; its value lists only
    // media the mask confirms.
    if (st.value(si::hddSupported) || st.value(si::ssdSupported)) {
        std::string media;
        join(media, st.flag(si::hddSupported), "HDD");
        join(media, st.flag(si::ssdSupported), "SSD");
        out["Supported Drive Media Types"] = json::String(media);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Time helpers
// ---------------------------------------------------------------------------

struct tm* CtrlDataManager::getLocalTime(const time_t* t)
{
    // The result points into storage owned by the C library: callers must not free it, and a later
    // time call may overwrite it.
    struct tm* result = localtime(t);
    const time_t t0 = *t;
    if (result && result->tm_isdst > 0) {
        // mktime may rewrite the record it is given, so it gets a copy instead of the library's
        // own.
        struct tm copy = *result;
        const time_t m = mktime(&copy);
        const time_t t1 = t0 - (m - t0);
        result = localtime(&t1);
    }
    return result;
}

int CtrlDataManager::isLeapYear(int year)
{
    // The century rule matters within the range of secondsSince2000ToDate: 2000 is a leap year,
    // 2100 is not.
    return (year % 400 == 0 || (year % 4 == 0 && year % 100 != 0)) ? 1 : 0;
}

void CtrlDataManager::secondsSince2000ToDate(uint32_t seconds, DateRecord* out)
{
    // No time zone is applied. The 32-bit count reaches into the year 2136.
    uint32_t days = seconds / 86400;
    uint32_t rest = seconds - days * 86400;
    const uint32_t hour = rest / 3600;
    rest -= hour * 3600;
    const uint32_t minute = rest / 60;
    const uint32_t second = rest % 60;
    int year = 2000;
    while (days > 364) {
        // Day 365, counted from 0, is December 31 of a leap year but January 1 of the next year
        // otherwise. Without this stop the subtraction below would take 366 from 365 and wrap the
        // unsigned count. For 31622400 seconds there are 366 days, so 2000 is used up and the date
        // is 2001-01-01.
        if (days == 365 && isLeapYear(year))
            break;
        days -= 365;
        if (isLeapYear(year))
            days -= 1;
        ++year;
    }
    static const uint32_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int month = 0;
    // Stops at index 11 without subtracting: what is left by then is the day within December.
    for (; month < 11; ++month) {
        const uint32_t length = kMonthDays[month] + ((month == 1 && isLeapYear(year)) ? 1 : 0);
        if (days < length)
            break;
        days -= length;
    }
    out->year = static_cast<uint16_t>(year);
    // Month and day are counted from 0 up to here, and the record wants them from 1.
    out->month = static_cast<uint8_t>(month + 1);
    out->day = static_cast<uint8_t>(days + 1);
    out->hour = static_cast<uint8_t>(hour);
    out->minute = static_cast<uint8_t>(minute);
    out->second = static_cast<uint8_t>(second);
}

namespace {

void epochRecords(struct tm& standard, struct tm& daylight)
{
    // Clearing first makes the time midnight. Both records then name the same local moment, the
    // start of 1970, and differ only in the daylight flag.
    standard = tm();
    standard.tm_mday = 1;
    standard.tm_mon = 0;
    // The C library counts tm_year from 1900.
    standard.tm_year = 70;
    daylight = standard;
    standard.tm_isdst = 0;
    daylight.tm_isdst = 1;
}

}  // namespace

int64_t CtrlDataManager::getDstOffset()
{
    struct tm standard, daylight;
    epochRecords(standard, daylight);
    // mktime reads the same wall-clock time once as standard and once as daylight time, so the
    // distance between the results is the shift. Five hours behind UTC, that is 18000 against
    // 14400, giving 3600. The order of the two doesn't matter, as the result is never negative.
    const int64_t a = static_cast<int64_t>(mktime(&standard));
    const int64_t b = static_cast<int64_t>(mktime(&daylight));
    return b > a ? b - a : a - b;
}

int64_t CtrlDataManager::getDstOffset32()
{
    struct tm standard, daylight;
    epochRecords(standard, daylight);
    // Each time is cut to 32 bits first, so the result matches getDstOffset as long as both times
    // fit.
    const int32_t a = static_cast<int32_t>(mktime(&standard));
    const int32_t b = static_cast<int32_t>(mktime(&daylight));
    // Widened before the subtraction, because the difference of two 32-bit values may not fit in
    // 32 bits.
    return std::abs(static_cast<int64_t>(b) - static_cast<int64_t>(a));
}
