// Patrol-read and consistency-check schedules: field getters and setters
// over the cached schedule records, the factory-default restore, the one
// commit per command, the id lists of the three shared maps, the status
// records and the patrol-read controls.
#include "datamgr/CtrlDataManager.h"

#include <cstring>

#include "datamgr/sections/CtrlSections.h"
#include "facade/VantorumFacade.h"
#include "facade/VantorumFacadeKV.h"
#include "output/DebugLog.h"
#include "output/ResultCatalogue.h"

namespace {

using Props = KV8_PR_CC_PROPERTIES;

constexpr size_t kStatusBytes = KV8_PR_CC_STATUS_SIZE;
// Next-run times above this are taken as wall-clock milliseconds since 1970, smaller ones as times
// after boot. 946079999999 ms lies just before 25 December 1999 UTC.
constexpr uint64_t kWallClockThresholdMs = 946079999999ull;
constexpr uint16_t kMaxFrequency = 65535;
constexpr int kMsgPrUnit = 20565;
constexpr int kMsgCcUnit = 20566;
constexpr int kMsgFrequency = 20567;

// A field of the schedule record: offset and width.
struct Field {
    size_t offset;
    size_t width;
};
constexpr Field kOpMode{offsetof(Props, opMode), 1};
constexpr Field kOptions{offsetof(Props, options), 1};
constexpr Field kMaxConcurrent{offsetof(Props, maxConcurrent), 2};
constexpr Field kNextExec{offsetof(Props, nextExec), 8};
constexpr Field kSupportedUnits{offsetof(Props, supportedUnits), 1};
constexpr Field kExecUnit{offsetof(Props, execFreqUnit), 1};
constexpr Field kExecValue{offsetof(Props, execFreq), 2};
constexpr Field kClearUnit{offsetof(Props, clearFreqUnit), 1};
constexpr Field kClearValue{offsetof(Props, clearFreq), 2};
constexpr Field kMaxUnit{offsetof(Props, maxFreqUnit), 1};
constexpr Field kMaxValue{offsetof(Props, maxFreq), 2};

// Fields are read as little-endian numbers byte by byte, so neither host byte order nor alignment
// matters: bytes 0xA8 0x00 in execFreq give 168.
uint64_t get(const uint8_t* record, Field f)
{
    uint64_t v = 0;
    for (size_t i = 0; i < f.width; ++i)
        v |= uint64_t(record[f.offset + i]) << (8 * i);
    return v;
}

// The reverse of get(): it writes the low width bytes of v and drops the rest, so keeping the
// value in range is up to the caller. Storing 0x012C in a two-byte field writes 0x2C, then 0x01.
void set(uint8_t* record, Field f, uint64_t v)
{
    for (size_t i = 0; i < f.width; ++i)
        record[f.offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A mask field counts when any of its bytes is set.
bool marked(const uint8_t* mask, Field f)
{
    for (size_t i = 0; i < f.width; ++i)
        if (mask[f.offset + i])
            return true;
    return false;
}

// The flag a getter hands out: the field's first byte in the mask.
uint8_t flag(const uint8_t* mask, Field f) { return mask[f.offset]; }

// Bit map to the ids it holds, ascending (bits at or above the count are
// not ids), read within what arrived of it and its buffer.
void mapToList(const fw::HeldAnswer* map, ArrayList<unsigned short>& ids)
{
    if (!map || !*map)
        return;
    fw::BitmapView(map->answer(), map->size()).forEach([&ids](uint32_t id) {
        ids.add(static_cast<unsigned short>(id));
    });
}

// Seconds since 1970 of a local broken-down time (daylight saving decided
// by the C library); false when it cannot be converted.
bool localSeconds(const struct tm* t, time_t* out)
{
    // Works on a copy because mktime normalises the structure it is given. Its failure value is
    // -1, so that result is not accepted as a time.
    struct tm copy = *t;
    copy.tm_isdst = -1;
    time_t s = mktime(&copy);
    if (s == static_cast<time_t>(-1))
        return false;
    *out = s;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// The two schedules share their code through this view of one of them.
// ---------------------------------------------------------------------------
CtrlDataManager::Schedule CtrlDataManager::schedule(bool patrolRead)
{
    // The view holds the cached pointers as they are now, while changed points at the live flag. A
    // load or beginScheduleUpdate() can replace or free the records, so a view taken before either
    // must not be used after it.
    Schedule s;
    s.patrolRead = patrolRead;
    s.current = patrolRead ? m_prProperties : m_ccProperties;
    s.populated = patrolRead ? m_prPopulated : m_populatedCCProperties;
    s.modifiable = patrolRead ? m_prModifiable : m_modifiableCCProperties;
    s.defaults = patrolRead ? m_prDefaults : m_defaultCCProperties;
    s.changed = patrolRead ? &m_prPropertiesChanged : &m_ccPropertiesChanged;
    return s;
}

uint32_t CtrlDataManager::loadSchedule(bool patrolRead, Schedule& s)
{
    // The load comes first, so the view picks up the records it stored. The view is filled even
    // when the load fails, and its pointers may then be null.
    uint32_t status = loadScheduleProperties(patrolRead);
    s = schedule(patrolRead);
    return status;
}

uint32_t CtrlDataManager::beginScheduleUpdate(bool patrolRead)
{
    // A schedule read before the hold may predate another program's commit:
    // its records go, and the next load reads them and its map again.
    ControllerHold& hold = patrolRead ? m_prHold : m_ccHold;
    bool reread = false;
    // A nonzero result means the hold was not obtained and is passed up unchanged. The call is
    // told whether this schedule already has changes marked, and reports through reread whether
    // the cached records must go.
    if (const uint32_t held = hold.takeForChange(m_controller, *schedule(patrolRead).changed != 0, reread))
        return held;
    if (!reread)
        return 0;
    // The four records belong to the same read and are dropped together, so that no old mask is
    // paired with new values. Nulling each pointer keeps later code from using or freeing the
    // memory again.
    for (uint8_t** record : {patrolRead ? &m_prProperties : &m_ccProperties,
                             patrolRead ? &m_prPopulated : &m_populatedCCProperties,
                             patrolRead ? &m_prModifiable : &m_modifiableCCProperties,
                             patrolRead ? &m_prDefaults : &m_defaultCCProperties}) {
        delete[] *record;
        *record = nullptr;
    }
    return 0;
}

uint32_t CtrlDataManager::scheduleForChange(bool patrolRead, Schedule& out)
{
    // The setters below start here: first the hold, then the load. In the reverse order a setter
    // could edit a record that another program has since replaced. When the hold fails, out still
    // gets the current pointers, but the caller is expected to stop on the status.
    if (const uint32_t held = beginScheduleUpdate(patrolRead)) {
        out = schedule(patrolRead);
        return held;
    }
    return loadSchedule(patrolRead, out);
}

uint32_t CtrlDataManager::isEnhancedSchedulingSupported(uint8_t* supported)
{
    debugLog(3, "CtrlDataManager isEnhancedSchedulingSupported Entering");
    uint32_t status = getKvCtrlInfo(false);
    if (status != 0)
        return status;
    // When the flag is not populated, *supported keeps what the caller put there and the result is
    // still 0, so callers start from a default.
    const Kv8Field f = kv8si::adapterOperations::supportEnhancedScheduling;
    if (kv8Value(m_kvPopulatedStaticCtrlInfo_, f))
        *supported = kv8Value(m_kvStaticCtrlInfo_, f) ? 1 : 0;
    return 0;
}

bool CtrlDataManager::enhancedScheduling()
{
    uint8_t enhanced = 0;
    // A failed query counts as no enhanced scheduling. A caller that must report the failure has
    // to check the controller info itself, as setCcSchedMode() does.
    return isEnhancedSchedulingSupported(&enhanced) == 0 && enhanced == 1;
}

// ---- factory defaults and commit ----

int CtrlDataManager::restoreScheduleDefaults(bool patrolRead)
{
    Schedule s;
    uint32_t status = scheduleForChange(patrolRead, s);
    if (status != 0)
        return static_cast<int>(status);
    if (!s.current || !s.defaults || !s.modifiable)
        return 0;
    // Each of these fields stands alone, so it is restored when its own mask allows it. The
    // options byte is restored for patrol read only.
    for (Field f : {kOpMode, kOptions, kMaxConcurrent, kNextExec}) {
        if (!patrolRead && f.offset == kOptions.offset)
            continue;
        if (marked(s.modifiable, f))
            set(s.current, f, get(s.defaults, f));
    }
    // A frequency is a count and its unit, so the pair is restored together or left alone. With
    // one half locked, a default count of 24 beside the old unit would name a different interval.
    for (auto pair : {std::make_pair(kExecUnit, kExecValue), std::make_pair(kClearUnit, kClearValue)}) {
        if (marked(s.modifiable, pair.first) && marked(s.modifiable, pair.second)) {
            set(s.current, pair.first, get(s.defaults, pair.first));
            set(s.current, pair.second, get(s.defaults, pair.second));
        }
    }
    *s.changed = 1;
    return 0;
}

int CtrlDataManager::setPRFactoryDefaults() { return restoreScheduleDefaults(true); }
int CtrlDataManager::setCcScFactoryDefaults() { return restoreScheduleDefaults(false); }

int CtrlDataManager::commitSchedule(bool patrolRead)
{
    // The edited record is written back in one step when the changed flag is set; an unchanged
    // schedule sends nothing and reports 0. The hold is released at the end whatever the outcome,
    // so a new early return here would keep it.
    ControllerHold& hold = patrolRead ? m_prHold : m_ccHold;
    VantorumFacadeKV* facade = VantorumFacadeKV::getInstance();
    Schedule s = schedule(patrolRead);
    int status = 0;
    if (!facade) {
        status = -1;
    } else if (*s.changed) {
        // Used when this schedule has no excluded map, so the facade still gets a real buffer and
        // its size, with no bit set.
        uint8_t emptyMap[8] = {};
        const fw::HeldAnswer* held = scheduleExcludedMap(patrolRead);
        const uint8_t* map = held && *held ? held->bytes() : emptyMap;
        const size_t mapBuffer = held && *held ? held->size() : sizeof emptyMap;
        status = static_cast<int>(patrolRead ? facade->setPrProperties(m_ctrlId, s.current, map, mapBuffer)
                                             : facade->setCcProperties(m_ctrlId, s.current, map, mapBuffer));
    }
    hold.release();
    return status;
}

int CtrlDataManager::setPrProperties() { return commitSchedule(true); }
int CtrlDataManager::setCcScProperties() { return commitSchedule(false); }

// ---- setters ----

int CtrlDataManager::setPrMode(uint8_t mode)
{
    Schedule s;
    if (scheduleForChange(true, s) != 0)
        return -1;
    bool enhanced = enhancedScheduling();
    if (!s.current)
        return 0;
    set(s.current, kOpMode, mode);
    // Mode 0 without enhanced scheduling also resets the timing: counts and next run go to 0 and
    // units to 1, each only if its own mask allows it. With enhanced scheduling the timing is
    // kept.
    if (mode == 0 && !enhanced) {
        const std::pair<Field, uint64_t> resets[] = {
            {kExecValue, 0}, {kExecUnit, 1}, {kNextExec, 0}, {kClearValue, 0}, {kClearUnit, 1}};
        for (const auto& r : resets)
            if (marked(s.modifiable, r.first))
                set(s.current, r.first, r.second);
    }
    *s.changed = 1;
    return 0;
}

// This schedule's map, also when the other schedule's load has taken the
// shared members since.
fw::HeldAnswer* CtrlDataManager::scheduleExcludedMap(bool patrolRead)
{
    // Owner marks are 1 for patrol read and 2 for consistency check. If the shared map is marked
    // 2, the patrol-read map is looked for in the stash, where it must be marked 1. Null means
    // that neither place holds a usable map for this schedule.
    const uint8_t mine = patrolRead ? 1 : 2;
    fw::HeldAnswer* map = nullptr;
    if (m_scheduleMapsOwner == mine)
        map = &m_excludedLdMap;
    else if (m_stashedExcludedOwner == mine)
        map = &m_stashedExcludedLdMap;
    return map && *map ? map : nullptr;
}

int CtrlDataManager::excludeIds(fw::HeldAnswer* map, ArrayList<unsigned short>& ids, int* refusedId)
{
    // The map is changed in its own buffer, never past its count.
    fw::BitmapEdit edit = map ? fw::BitmapEdit(*map) : fw::BitmapEdit(nullptr, 0, 0);
    // An empty list means that nothing is excluded, and is the one case that clears the map; the
    // loops below only set bits.
    if (ids.getCount() == 0) {
        edit.clear();
        return 0;
    }
    // An id the map has no bit for is refused, and nothing is written.
    for (int i = 0; i < ids.getCount(); ++i) {
        // Ids are bit positions from 0: a map of 64 bits takes 63 and refuses 64. Checking in a
        // loop of its own keeps a bad last id from leaving the earlier ones set; refusedId, when
        // given, gets the first one refused.
        if (ids.getAt(i) >= edit.bits()) {
            if (refusedId)
                *refusedId = ids.getAt(i);
            return -1;
        }
    }
    for (int i = 0; i < ids.getCount(); ++i)
        edit.set(ids.getAt(i));
    return 0;
}

int CtrlDataManager::setPRSchedExcludedLdList(ArrayList<unsigned short>& ids, int* refusedId)
{
    Schedule s;
    uint32_t status = scheduleForChange(true, s);
    if (status != 0)
        return static_cast<int>(status);
    int rc = excludeIds(scheduleExcludedMap(true), ids, refusedId);
    if (rc != 0)
        return rc;
    *s.changed = 1;
    return 0;
}

int CtrlDataManager::setExecDelay(bool patrolRead, uint64_t value, uint8_t unit, std::string& message)
{
    Schedule s;
    uint32_t status = scheduleForChange(patrolRead, s);
    if (status != 0)
        return static_cast<int>(status);
    if (!s.current || !s.populated)
        return 0;
    // Sets the text for the caller, marks the error as a CLI one and gives the -1 to return. The
    // refusals all come before the first set(), so they leave the cached record as it was.
    auto refuse = [&](int code) {
        message = catalogueMessage(static_cast<uint32_t>(code));
        *m_errorType = "CLI";
        return -1;
    };
    const int unitMessage = patrolRead ? kMsgPrUnit : kMsgCcUnit;
    if (get(s.populated, kSupportedUnits) == 0)
        return refuse(unitMessage);
    bool accepted = false;
    // The supported units are a bit mask, and unit must be exactly one of its bits. With a mask of
    // 6, units 2 and 4 are accepted, 1 is not in the mask, and 6 fails because it equals no single
    // bit.
    uint8_t units = static_cast<uint8_t>(get(s.current, kSupportedUnits));
    for (int i = 1; i <= 8; ++i) {
        uint8_t bit = static_cast<uint8_t>(1u << (i - 1));
        if ((units & bit) && bit == unit)
            accepted = true;
    }
    if (!accepted)
        return refuse(unitMessage);
    // Must stay before the product below: it fits the count to its two-byte field and keeps value
    // * 4 from overflowing.
    if (value > kMaxFrequency)
        return refuse(kMsgFrequency);
    set(s.current, kExecValue, value);
    set(s.current, kExecUnit, unit);
    // The clear frequency follows at four times the run frequency, in the same unit, capped to its
    // field: 168 gives 672, and 20000 gives 65535 rather than 80000. It is written only when both
    // clear fields are modifiable.
    uint64_t clear = value * 4 > kMaxFrequency ? kMaxFrequency : value * 4;
    if (s.modifiable && marked(s.modifiable, kClearValue) && marked(s.modifiable, kClearUnit)) {
        set(s.current, kClearValue, clear);
        set(s.current, kClearUnit, unit);
    }
    *s.changed = 1;
    return 0;
}

int CtrlDataManager::setPrExecDelay(uint64_t value, uint8_t unit, std::string& message)
{
    return setExecDelay(true, value, unit, message);
}

int CtrlDataManager::setCcScExecDelay(uint64_t value, uint8_t unit, std::string& message)
{
    return setExecDelay(false, value, unit, message);
}

int CtrlDataManager::setPrStartTime(const struct tm* t)
{
    Schedule s;
    if (scheduleForChange(true, s) != 0 || !t)
        return -1;
    // Day and year both 0 are taken as no start time: the method reports success and leaves the
    // record and the flag alone.
    if (t->tm_mday == 0 && t->tm_year == 0)
        return 0;
    time_t seconds = 0;
    if (localSeconds(t, &seconds) && s.current)
        set(s.current, kNextExec, static_cast<uint64_t>(seconds) * 1000);
    *s.changed = 1;
    return 0;
}

int CtrlDataManager::setCcScStartTime(const struct tm* t)
{
    Schedule s;
    uint32_t status = scheduleForChange(false, s);
    if (status != 0)
        return static_cast<int>(status);
    if (!t)
        return -1;
    // The next run is stored in milliseconds since 1970, so the converted seconds are multiplied
    // by 1000; getCcSchedStartTime() divides by it again.
    time_t seconds = 0;
    if (localSeconds(t, &seconds) && s.current) {
        set(s.current, kNextExec, static_cast<uint64_t>(seconds) * 1000);
        *s.changed = 1;
    }
    return 0;
}

int CtrlDataManager::setMaxConcurrentPD(uint16_t count)
{
    Schedule s;
    if (scheduleForChange(true, s) != 0)
        return -1;
    if (s.current) {
        set(s.current, kMaxConcurrent, count);
        *s.changed = 1;
    }
    return 0;
}

int CtrlDataManager::setSSDPrStatus(uint8_t options)
{
    // The properties are loaded first because the ssdPatrolRead test below reads m_ctrlProperties.
    // If that property is 0, the call returns -1 and the options byte is not written.
    uint32_t status = getKvCtrlProp();
    if (status != 0)
        return static_cast<int>(status);
    Schedule s;
    status = scheduleForChange(true, s);
    if (status != 0)
        return static_cast<int>(status);
    if (!kv8Value(m_ctrlProperties, kv8cp::ssdPatrolRead))
        return -1;
    if (s.current) {
        set(s.current, kOptions, options);
        *s.changed = 1;
    }
    return 0;
}

int CtrlDataManager::setCcSchedMode(uint8_t mode, ArrayList<unsigned short>* ids, int* refusedId)
{
    Schedule s;
    uint32_t status = scheduleForChange(false, s);
    // The controller info is loaded here, although enhancedScheduling() would do it too, because
    // that helper turns a failed read into false and the error would be lost.
    if (status == 0)
        status = getKvCtrlInfo(false);
    if (status != 0)
        return static_cast<int>(status);
    bool enhanced = enhancedScheduling();
    // Both parts are optional: mode 0xFF leaves the mode alone, and null ids leave the excluded
    // map alone. An empty list is not the same as null; it clears the map.
    if (mode != 0xFF && s.current) {
        set(s.current, kOpMode, mode);
        *s.changed = 1;
        if (mode == 0 && !enhanced)
            for (Field f : {kExecValue, kExecUnit, kNextExec, kClearValue, kClearUnit})
                if (marked(s.modifiable, f))
                    set(s.current, f, 0);
    }
    if (ids) {
        int rc = excludeIds(scheduleExcludedMap(false), *ids, refusedId);
        if (rc != 0)
            return rc;
        *s.changed = 1;
    }
    return 0;
}

uint32_t CtrlDataManager::setCCMaxVD(int value)
{
    Schedule s;
    uint32_t status = scheduleForChange(false, s);
    if (status != 0)
        return status;
    if (s.current) {
        set(s.current, kMaxConcurrent, static_cast<uint16_t>(value));
        *s.changed = 1;
    }
    return 0;
}

// ---- getters ----

uint32_t CtrlDataManager::getField(bool patrolRead, int which, uint64_t* value, uint8_t* populated,
                                   uint8_t* modifiable)
{
    // Indexed by the kF enum further down, so both lists must keep the same order. Each frequency
    // value is followed by its unit, which getFrequency() relies on when it adds 1.
    static const Field fields[] = {kOpMode, kOptions, kMaxConcurrent, kExecValue, kExecUnit, kClearValue,
                                   kClearUnit, kMaxValue, kMaxUnit};
    Schedule s;
    uint32_t status = loadSchedule(patrolRead, s);
    if (status != 0)
        return status;
    if (!s.current || !s.populated || !s.modifiable)
        return 0;
    Field f = fields[which];
    *value = get(s.current, f);
    *populated = flag(s.populated, f);
    *modifiable = flag(s.modifiable, f);
    return 0;
}

namespace {
enum { kFOpMode, kFOptions, kFMaxConcurrent, kFExecValue, kFExecUnit, kFClearValue, kFClearUnit, kFMaxValue, kFMaxUnit };
}  // namespace

uint32_t CtrlDataManager::getPrMode(uint8_t* mode, uint8_t* populated, uint8_t* modifiable)
{
    // Preloaded with the caller's value, because getField() may return without writing v, even
    // with status 0, and v is copied back in either case. The other typed getters do the same.
    uint64_t v = *mode;
    uint32_t status = getField(true, kFOpMode, &v, populated, modifiable);
    *mode = static_cast<uint8_t>(v);
    return status;
}

uint32_t CtrlDataManager::getPrMaxPD(uint16_t* count, uint8_t* populated, uint8_t* modifiable)
{
    uint64_t v = *count;
    uint32_t status = getField(true, kFMaxConcurrent, &v, populated, modifiable);
    *count = static_cast<uint16_t>(v);
    return status;
}

uint32_t CtrlDataManager::getSSDPrStatus(uint8_t* options, uint8_t* populated, uint8_t* modifiable)
{
    uint64_t v = *options;
    uint32_t status = getField(true, kFOptions, &v, populated, modifiable);
    *options = static_cast<uint8_t>(v);
    return status;
}

uint32_t CtrlDataManager::getFrequency(bool patrolRead, int valueField, ScheduleFrequency& out)
{
    uint64_t value = out.value, unit = out.unit;
    uint32_t status = getField(patrolRead, valueField, &value, &out.valuePopulated, &out.valueModifiable);
    // The unit sits one place after its value in the table, so kFClearValue (5) reads clearFreq
    // and 6 reads clearFreqUnit. It is read only if the value was read successfully.
    if (status == 0)
        status = getField(patrolRead, valueField + 1, &unit, &out.unitPopulated, &out.unitModifiable);
    out.value = static_cast<uint32_t>(value);
    out.unit = static_cast<uint8_t>(unit);
    return status;
}

uint32_t CtrlDataManager::getPrExecDelay(ScheduleFrequency& out, uint16_t* defaultValue)
{
    uint32_t status = getFrequency(true, kFExecValue, out);
    if (status == 0 && m_prDefaults && defaultValue)
        *defaultValue = static_cast<uint16_t>(get(m_prDefaults, kExecValue));
    return status;
}

uint32_t CtrlDataManager::getPRClearFreq(ScheduleFrequency& out) { return getFrequency(true, kFClearValue, out); }
uint32_t CtrlDataManager::getPRMaxFreq(ScheduleFrequency& out) { return getFrequency(true, kFMaxValue, out); }

uint32_t CtrlDataManager::getCcSchedExecDelay(ScheduleFrequency& out, uint32_t* defaultValue)
{
    uint32_t status = getFrequency(false, kFExecValue, out);
    if (status == 0 && m_defaultCCProperties && defaultValue)
        *defaultValue = static_cast<uint32_t>(get(m_defaultCCProperties, kExecValue));
    return status;
}

uint32_t CtrlDataManager::getCcClearFrequency(ScheduleFrequency& out) { return getFrequency(false, kFClearValue, out); }
uint32_t CtrlDataManager::getCcMaxFrequency(ScheduleFrequency& out) { return getFrequency(false, kFMaxValue, out); }

uint32_t CtrlDataManager::getCcSchedMode(uint8_t* mode, uint8_t* populated, uint8_t* modifiable)
{
    uint64_t v = *mode;
    uint32_t status = getField(false, kFOpMode, &v, populated, modifiable);
    *mode = static_cast<uint8_t>(v);
    return status;
}

uint32_t CtrlDataManager::getCCMaxVD(uint16_t* value, uint8_t* populated, uint8_t* modifiable)
{
    uint64_t v = *value;
    uint32_t status = getField(false, kFMaxConcurrent, &v, populated, modifiable);
    *value = static_cast<uint16_t>(v);
    return status;
}

uint32_t CtrlDataManager::getSupportedUnits(bool patrolRead, uint8_t* units, uint8_t* populated)
{
    Schedule s;
    uint32_t status = loadSchedule(patrolRead, s);
    if (status != 0)
        return status;
    if (s.current) {
        *units = static_cast<uint8_t>(get(s.current, kSupportedUnits));
        *populated = s.populated ? flag(s.populated, kSupportedUnits) : 0;
    }
    return 0;
}

uint32_t CtrlDataManager::getPRSupportedUnits(uint8_t* units, uint8_t* populated)
{
    return getSupportedUnits(true, units, populated);
}

uint32_t CtrlDataManager::getCCSupportedUnits(uint8_t* units, uint8_t* populated)
{
    return getSupportedUnits(false, units, populated);
}

int CtrlDataManager::getCcSchedStartTime(char* text, size_t textSize, uint8_t* populated, uint8_t* modifiable,
                                         uint8_t* afterBoot)
{
    Schedule s;
    uint32_t status = loadSchedule(false, s);
    if (status != 0)
        return static_cast<int>(status);
    uint64_t t = 0;
    // A next run of 0 is reported as not populated, whatever the mask says, and the text buffer is
    // then left untouched.
    if (s.current && s.populated && s.modifiable) {
        t = get(s.current, kNextExec);
        *populated = t == 0 ? 0 : flag(s.populated, kNextExec);
        *modifiable = flag(s.modifiable, kNextExec);
    }
    if (s.populated && get(s.populated, kNextExec) != 0 && t != 0 && text && textSize > 0) {
        std::string value;
        // Wall-clock times are printed in local time to the hour, with minutes and seconds fixed
        // at 00: 1700000000000 is 22:13:20 UTC and gives 2023/11/14 22:00:00 in a UTC zone. A
        // smaller value such as 3600000 sets afterBoot and gives 0x36ee80. The flag is not cleared
        // here, so the caller starts it at 0.
        if (t > kWallClockThresholdMs) {
            const time_t seconds = static_cast<time_t>(t / 1000);
            const struct tm* tm = getLocalTime(&seconds);
            value = tm ? ctrlsections::format("%04d/%02d/%02d %02d:00:00", tm->tm_year + 1900, tm->tm_mon + 1,
                                              tm->tm_mday, tm->tm_hour)
                       : std::string("Unknown");
        } else {
            *afterBoot = 1;
            value = ctrlsections::format("0x%llx", static_cast<unsigned long long>(t));
        }
        // strncpy adds no terminator when the text is cut, so the last byte is set by hand. The
        // textSize test above keeps textSize - 1 from wrapping.
        std::strncpy(text, value.c_str(), textSize - 1);
        text[textSize - 1] = '\0';
    }
    return 0;
}

// ---- id lists ----

uint32_t CtrlDataManager::mapList(bool patrolRead, int which, ArrayList<unsigned short>& ids)
{
    Schedule s;
    uint32_t status = loadSchedule(patrolRead, s);
    if (status != 0)
        return status;
    // The drive maps are whichever schedule loaded last (only patrol read
    // has them); the excluded-VD map is this schedule's own.
    const fw::HeldAnswer* maps[] = {scheduleExcludedMap(patrolRead), &m_currentPdMap, &m_lastPdMap};
    // The index picks 0 for excluded ids, 1 for the current drives and 2 for the last ones. Ids
    // are appended to the caller's list, which is not emptied first; a missing map adds none.
    if (s.current)
        mapToList(maps[which], ids);
    return 0;
}

uint32_t CtrlDataManager::getPRSchedExcludedLdList(ArrayList<unsigned short>& ids) { return mapList(true, 0, ids); }
uint32_t CtrlDataManager::getPRCurrentPDList(ArrayList<unsigned short>& ids) { return mapList(true, 1, ids); }
uint32_t CtrlDataManager::getPRLastPDList(ArrayList<unsigned short>& ids) { return mapList(true, 2, ids); }
uint32_t CtrlDataManager::getCcSchedExcludedLdList(ArrayList<unsigned short>& ids) { return mapList(false, 0, ids); }
uint32_t CtrlDataManager::getCCCurrentPDList(ArrayList<unsigned short>& ids) { return mapList(false, 1, ids); }
uint32_t CtrlDataManager::getCCLastPDList(ArrayList<unsigned short>& ids) { return mapList(false, 2, ids); }

// ---- status records ----

// The status record is read once per command line; the patrol-read
// controls drop it, so that a later read sees their effect.
uint32_t CtrlDataManager::loadStatus(bool patrolRead)
{
    uint8_t*& record = patrolRead ? m_prStatus : m_ccStatus;
    if (record)
        return 0;
    VantorumFacadeKV* facade = VantorumFacadeKV::getInstance();
    if (!facade)
        return static_cast<uint32_t>(-1);
    // The answer goes into a fresh buffer that becomes the cached record only on success. After a
    // failure the member stays null and the next getter asks again.
    uint8_t* fresh = new uint8_t[kStatusBytes]();
    uint32_t status = patrolRead ? facade->getPrStatus(m_ctrlId, &fresh) : facade->getCcStatus(m_ctrlId, &fresh);
    if (status != 0) {
        delete[] fresh;
        return status;
    }
    record = fresh;
    return 0;
}

// The caller's buffer must hold kStatusBytes, since the whole record is copied. A null pointer
// just triggers the load and returns its status.
uint32_t CtrlDataManager::getPrStatus(uint8_t* record24)
{
    uint32_t status = loadStatus(true);
    if (status == 0 && record24)
        std::memcpy(record24, m_prStatus, kStatusBytes);
    return status;
}

uint32_t CtrlDataManager::getPrState(uint8_t* state)
{
    uint32_t status = loadStatus(true);
    if (status == 0)
        *state = m_prStatus[offsetof(KV8_PR_CC_STATUS, state)];
    return status;
}

uint32_t CtrlDataManager::getPrNumIteration(uint32_t* count)
{
    uint32_t status = loadStatus(true);
    if (status == 0)
        std::memcpy(count, m_prStatus + offsetof(KV8_PR_CC_STATUS, iterations), 4);
    return status;
}

uint32_t CtrlDataManager::getPrNumPdComplete(uint16_t* count)
{
    uint32_t status = loadStatus(true);
    // The count is handed out only in state 2. In other states the result is still 0 and *count is
    // left as it was, so the caller must preset it.
    if (status == 0 && m_prStatus[offsetof(KV8_PR_CC_STATUS, state)] == 2)
        std::memcpy(count, m_prStatus + offsetof(KV8_PR_CC_STATUS, drivesDone), 2);
    return status;
}

uint32_t CtrlDataManager::getCcScStatus() { return loadStatus(false); }

uint32_t CtrlDataManager::getCCScheduledState(uint8_t* state)
{
    uint32_t status = loadStatus(false);
    if (status == 0)
        *state = m_ccStatus[offsetof(KV8_PR_CC_STATUS, state)];
    return status;
}

uint32_t CtrlDataManager::getCCScheduledNumIteration(uint32_t* count)
{
    uint32_t status = loadStatus(false);
    if (status == 0)
        std::memcpy(count, m_ccStatus + offsetof(KV8_PR_CC_STATUS, iterations), 4);
    return status;
}

uint32_t CtrlDataManager::getCCScheduledNumLdDone(uint16_t* count)
{
    uint32_t status = loadStatus(false);
    if (status == 0)
        std::memcpy(count, m_ccStatus + offsetof(KV8_PR_CC_STATUS, drivesDone), 2);
    return status;
}

// ---- patrol-read controls ----

uint32_t CtrlDataManager::patrolReadControl(uint32_t opcode, bool suspendResume)
{
    uint32_t ref = 0;
    uint32_t status = getCtrlRef(&ref);
    if (status != 0)
        return status;
    // Dropped before the command is issued, so the next status read goes to the controller even if
    // the command fails.
    delete[] m_prStatus;
    m_prStatus = nullptr;
    KV8_DCMD_MBOX mbox;
    std::memset(&mbox, 0, sizeof mbox);
    // Bytes 0 to 3 carry the controller reference in host byte order; byte 4 is 1 for suspend and
    // resume, 0 for start and stop. The rest stay zero from the memset.
    std::memcpy(mbox.b, &ref, 4);
    mbox.b[4] = suspendResume ? 1 : 0;
    return VantorumFacade::getInstance()->issuePROperation(m_ctrlId, opcode, mbox);
}

uint32_t CtrlDataManager::startPr() { return patrolReadControl(KV8_DCMD_PR_START, false); }
uint32_t CtrlDataManager::stopPr() { return patrolReadControl(KV8_DCMD_PR_STOP, false); }
uint32_t CtrlDataManager::Pause() { return patrolReadControl(KV8_DCMD_PR_SUSPEND, true); }
uint32_t CtrlDataManager::Resume() { return patrolReadControl(KV8_DCMD_PR_RESUME, true); }
