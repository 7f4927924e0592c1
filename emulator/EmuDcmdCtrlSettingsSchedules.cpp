// Patrol read and consistency check: the schedule records with their
// masks and drive maps, the status records, and the patrol-read controls.
#include "emulator/EmuDcmdCtrlSettings.h"
#include "emulator/EmuPel.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>

namespace vt8emu {
namespace ctrlset {
namespace {

using Props = KV8_PR_CC_PROPERTIES;
constexpr size_t kPropsSize = sizeof(Props);
// Length in bits of the excluded virtual-drive map that propertiesGet reports for a RAID
// controller.
constexpr uint32_t kVdBits = 256;

// One field of the schedule record: its key in the state file, and its byte offset and width in
// the record. The tables and loops below go through these, so a schedule is converted field by
// field in one way.
struct Field {
    const char* name;
    size_t offset;
    size_t width;
};

// The order is part of the code: buildSchedule takes entries 0, 3, 5 and 6 by index as mode, next
// start, frequency unit and frequency. A new field belongs at the end, and needs a value in
// builtInDefaults too, where a missing name would read as 0.
const Field kFields[] = {
    {"opMode", offsetof(Props, opMode), 1},
    {"options", offsetof(Props, options), 1},
    {"maxConcurrent", offsetof(Props, maxConcurrent), 2},
    {"nextExec", offsetof(Props, nextExec), 8},
    {"supportedUnits", offsetof(Props, supportedUnits), 1},
    {"execFreqUnit", offsetof(Props, execFreqUnit), 1},
    {"execFreq", offsetof(Props, execFreq), 2},
    {"clearFreqUnit", offsetof(Props, clearFreqUnit), 1},
    {"clearFreq", offsetof(Props, clearFreq), 2},
    {"maxFreqUnit", offsetof(Props, maxFreqUnit), 1},
    {"maxFreq", offsetof(Props, maxFreq), 2},
};

// Assembles the value from its lowest byte up, whatever the host's byte order or the field's
// alignment: the bytes A8 00 in a two-byte field give 168.
uint64_t readAt(const uint8_t* p, const Field& f)
{
    uint64_t v = 0;
    for (size_t i = 0; i < f.width; ++i) v |= uint64_t(p[f.offset + i]) << (8 * i);
    return v;
}

// The inverse of readAt. Bits beyond the field's width are dropped.
void writeAt(uint8_t* p, const Field& f, uint64_t v)
{
    for (size_t i = 0; i < f.width; ++i) p[f.offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Tells the two schedules apart in the shared code: the key names the section under "schedules",
// and the flag picks modes, defaults and drive maps.
struct Kind {
    bool patrolRead;
    const char* key;
};
const Kind kPatrolRead{true, "patrolRead"};
const Kind kConsistencyCheck{false, "consistencyCheck"};

// Several words share one code, so a mode written as a word isn't recoverable from the record;
// propertiesSet stores the number.
const std::vector<std::pair<const char*, uint64_t>> kPrModes = {
    {"off", 0}, {"disabled", 0}, {"manual", 0}, {"on", 1}, {"auto", 1}};
const std::vector<std::pair<const char*, uint64_t>> kCcModes = {
    {"off", 0}, {"disabled", 0}, {"sequential", 1}, {"seq", 1}, {"concurrent", 2}, {"conc", 2}};
// These codes are also compared as plain numbers in the patrol-read code below: 1 is ready, 2
// active, 3 suspended.
const std::vector<std::pair<const char*, uint64_t>> kStates = {
    {"stopped", 0}, {"ready", 1}, {"active", 2}, {"suspended", 3}, {"aborted", 255}};

// Values of a schedule the state file does not give.
std::map<std::string, uint64_t> builtInDefaults(const Kind& k)
{
    // Unit 2 counts hours, as "delayHours" in buildSchedule shows, so a frequency of 168 is a
    // week. The supported units 0x0E are the bits 2, 4 and 8, which propertiesSet checks units
    // against.
    return {{"opMode", k.patrolRead ? 1 : 0}, {"options", 0}, {"maxConcurrent", k.patrolRead ? 4 : 1},
            {"nextExec", 0}, {"supportedUnits", 0x0E}, {"execFreqUnit", 2}, {"execFreq", 168},
            {"clearFreqUnit", 0}, {"clearFreq", 0}, {"maxFreqUnit", 8}, {"maxFreq", 52}};
}

const json& scheduleOf(const json& ctrl, const Kind& k, const std::string& where)
{
    return section(section(ctrl, "schedules", where), k.key, where + ".schedules");
}

// "2026-12-19T03:00:00Z" as milliseconds since 1970.
uint64_t isoToMs(const std::string& text, const std::string& where)
{
    struct tm tm {};
    char z = 0;
    // All seven conversions must succeed, the last being the letter Z, so a date without a time or
    // with another zone letter is refused.
    if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d%c", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                    &tm.tm_min, &tm.tm_sec, &z) != 7 || z != 'Z')
        fatal(where + ": \"" + text + "\" is not a UTC time like 2026-12-19T03:00:00Z");
    // struct tm counts years from 1900 and months from 0: December 2026 becomes year 126, month
    // 11. timegm then reads the fields as UTC, where mktime would apply the local time zone.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    return uint64_t(timegm(&tm)) * 1000;
}

std::vector<std::string> namesIn(const json& s, const char* key, std::vector<std::string> def, const std::string& where)
{
    auto it = s.find(key);
    // The default applies only when the key is absent; an empty array means no fields at all. An
    // unknown name is fatal, so a misspelt field can't go unnoticed and leave its mask bit wrong.
    if (it == s.end()) return def;
    if (!it->is_array()) fatal(where + "." + key + " must be an array of field names");
    std::vector<std::string> out;
    for (const json& n : *it) {
        if (!n.is_string()) fatal(where + "." + key + " must be an array of field names");
        std::string name = n.get<std::string>();
        if (std::none_of(std::begin(kFields), std::end(kFields), [&](const Field& f) { return name == f.name; }))
            fatal(where + "." + key + ": unknown field \"" + name + "\"");
        out.push_back(name);
    }
    return out;
}

bool listed(const std::vector<std::string>& names, const char* name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Four records of the full wire size, plus the two name lists the masks were made from.
// propertiesSet uses the lists to decide which fields must keep their value.
struct Schedule {
    Bytes current, populated, modifiable, defaults;
    std::vector<std::string> readOnly, unpopulated;
};

// The four records of a schedule: the whole record kept by the last set
// ("record"), else the built-in values; the older short forms ("mode",
// "delayHours", "nextStart"), then the named fields, over it.
Schedule buildSchedule(DcmdContext& ctx, const Kind& k)
{
    const json& s = scheduleOf(ctx.ctrl(), k, ctx.where);
    std::string w = ctx.where + ".schedules." + k.key;
    Schedule out{Bytes(kPropsSize, 0), Bytes(kPropsSize, 0), Bytes(kPropsSize, 0), Bytes(kPropsSize, 0), {}, {}};
    std::map<std::string, uint64_t> builtIn = builtInDefaults(k);

    std::string record = getString(s, "record", "", w);
    if (!record.empty()) {
        Bytes b = fromHex(record, w + ".record");
        // The copy is limited to the shorter of the two lengths: a short "record" leaves the rest
        // of the buffer zero and a long one is cut off.
        if (!b.empty()) std::memcpy(out.current.data(), b.data(), std::min(b.size(), kPropsSize));
    } else {
        for (const Field& f : kFields) writeAt(out.current.data(), f, builtIn[f.name]);
    }
    const Field& mode = kFields[0];
    // The layers go from weakest to strongest: each write replaces what the record or built-in
    // values put there, and the named fields in the loop below have the last word.
    if (s.contains("mode")) writeAt(out.current.data(), mode, codeOf(s, "mode", 0, k.patrolRead ? kPrModes : kCcModes, w));
    if (s.contains("delayHours")) {
        // A delay is always in hours, so the unit is set along with the count: "delayHours" 48
        // gives unit 2 and frequency 48.
        writeAt(out.current.data(), kFields[5], 2);
        writeAt(out.current.data(), kFields[6], getU64(s, "delayHours", 0, w));
    }
    if (s.contains("nextStart")) writeAt(out.current.data(), kFields[3], isoToMs(getString(s, "nextStart", "", w), w));
    const json& defaults = section(s, "defaults", w);
    for (const Field& f : kFields) {
        if (s.contains(f.name))
            writeAt(out.current.data(), f, f.name == std::string("opMode")
                                               ? codeOf(s, f.name, 0, k.patrolRead ? kPrModes : kCcModes, w)
                                               : getU64(s, f.name, 0, w));
        // The defaults record is built from "defaults" and the built-in values alone, so it
        // doesn't move when the host changes the schedule.
        writeAt(out.defaults.data(), f, getU64(defaults, f.name, builtIn[f.name], w + ".defaults"));
    }
    out.readOnly = namesIn(s, "readOnly", {"supportedUnits", "maxFreqUnit", "maxFreq"}, w);
    out.unpopulated = namesIn(s, "unpopulated", {}, w);
    // A mask marks a field by a 1 in its first byte, whatever its width. An unpopulated field is
    // never marked modifiable, even if "readOnly" doesn't name it.
    for (const Field& f : kFields) {
        if (!listed(out.unpopulated, f.name)) out.populated[f.offset] = 1;
        if (!listed(out.unpopulated, f.name) && !listed(out.readOnly, f.name)) out.modifiable[f.offset] = 1;
    }
    // The reference and the headers are written last, over anything a stored "record" carried in
    // those bytes.
    put32(out.current.data() + offsetof(Props, ref), ctrlRef(ctx));
    for (Bytes* r : {&out.current, &out.populated, &out.modifiable, &out.defaults})
        putSingleHeader(r->data(), kPropsSize);
    return out;
}

std::vector<uint32_t> idList(const json& s, const char* key, const std::string& where)
{
    std::vector<uint32_t> ids;
    auto it = s.find(key);
    if (it == s.end()) return ids;
    if (!it->is_array()) fatal(where + "." + key + " must be an array of ids");
    for (const json& v : *it) ids.push_back(static_cast<uint32_t>(toU64(v, where + "." + key)));
    return ids;
}

// Changes one schedule section under the state lock; `change` edits it.
void updateSchedule(DcmdContext& ctx, const Kind& k, const std::function<void(json&)>& change)
{
    size_t index = ctx.index;
    State::instance().update([&](json& root) {
        json& c = root["controllers"][index];
        // Missing levels are created first, so `change` can rely on getting an object. The
        // comparison copy is taken after that, which means creating an empty section doesn't count
        // as a change by itself.
        if (!c.contains("schedules") || !c["schedules"].is_object()) c["schedules"] = json::object();
        json& s = c["schedules"][k.key];
        if (!s.is_object()) s = json::object();
        json before = s;
        change(s);
        return s != before;
    });
}

// 0x01040200 / 0x01080200: current values, the excluded virtual drives, the
// drives of the current and the last pass (patrol read only), populated,
// modifiable and default values. The maps are as long as the host's buffers
// allow: the host asks again with room for the bit counts.
void propertiesGet(DcmdContext& ctx, const Kind& k)
{
    Schedule sch = buildSchedule(ctx, k);
    const json& s = scheduleOf(ctx.ctrl(), k, ctx.where);
    std::string w = ctx.where + ".schedules." + k.key;
    RecordPair st = buildStaticInfo(ctx.ctrl(), ctx.where);
    // Ids start at 0, so the map needs one bit more than the highest id: a maximum of 255 gives
    // 256 bits.
    uint32_t driveBits = static_cast<uint32_t>(kv8Value(st.record.data(), kv8si::maxPersistentId)) + 1;
    ctx.fill(2, sch.current);
    // A map that doesn't apply is reported with zero bits: the excluded virtual drives without
    // RAID, and both drive maps for a consistency check.
    ctx.fillBitmap(3, isRaid(ctx.ctrl(), ctx.where) ? kVdBits : 0, idList(s, "excludedLds", w));
    ctx.fillBitmap(4, k.patrolRead ? driveBits : 0, idList(s, "currentPds", w));
    ctx.fillBitmap(5, k.patrolRead ? driveBits : 0, idList(s, "lastPds", w));
    ctx.fill(6, sch.populated);
    ctx.fill(7, sch.modifiable);
    ctx.fill(8, sch.defaults);
}

// 0x01040300 / 0x01080300: the whole record and the excluded virtual
// drives. Read-only or unreported fields must keep their value, units must
// be ones the firmware accepts, excluded ids must be virtual drives.
void propertiesSet(DcmdContext& ctx, const Kind& k)
{
    DcmdBuffer* b = ctx.out(2);
    if (!b || b->length < kPropsSize || vt8HeaderType(b->data[0]) != VT8_HEADER_TYPE_SINGLE ||
        get32(b->data + 4) < kPropsSize) {
        ctx.rejectInvalidBuffer(2, 0, 8);
        return;
    }
    // Works on a private copy, which is later given a fresh header and stored.
    Bytes sent(b->data, b->data + kPropsSize);
    Schedule sch = buildSchedule(ctx, k);
    for (const Field& f : kFields) {
        // A fixed field is compared with its current value, not simply refused, because the host
        // sends the whole record back. Reading the properties, changing one modifiable field and
        // sending the result therefore works.
        bool fixed = listed(sch.readOnly, f.name) || listed(sch.unpopulated, f.name);
        if (fixed && readAt(sent.data(), f) != readAt(sch.current.data(), f)) {
            ctx.rejectInvalidBuffer(2, static_cast<uint32_t>(f.offset), static_cast<uint16_t>(f.width));
            return;
        }
    }
    // The highest mode is 1 for patrol read and 2 for a consistency check, matching the codes in
    // the mode tables.
    if (sent[offsetof(Props, opMode)] > (k.patrolRead ? 1 : 2)) {
        ctx.rejectInvalidBuffer(2, offsetof(Props, opMode), 1);
        return;
    }
    // A unit is 0 or the base unit, or one of the units the firmware offers.
    uint8_t units = sch.current[offsetof(Props, supportedUnits)];
    for (size_t at : {offsetof(Props, execFreqUnit), offsetof(Props, clearFreqUnit)}) {
        uint8_t u = sent[at];
        // A power of two has no bits in common with the number below it: 4 & 3 is 0, but 6 & 5 is
        // 4. With supported units 0x0E, the units 2, 4 and 8 pass, while 6 (two bits) and 16 (not
        // offered) are refused. The supported set comes from the current record, so the host can't
        // widen it in the same command.
        bool single = u != 0 && (u & (u - 1)) == 0;
        if (u > 1 && !(single && (u & units))) {
            ctx.rejectInvalidBuffer(2, static_cast<uint32_t>(at), 1);
            return;
        }
    }
    std::vector<uint32_t> excluded;
    uint32_t validBits = 0;
    // readBitmap refuses the command itself when the buffer is unusable, so there is nothing to
    // add here.
    if (!readBitmap(ctx, 3, excluded, validBits)) return;
    std::vector<uint32_t> vds = idsIn(ctx.ctrl(), "virtualDrives", ctx.where);
    for (uint32_t id : excluded)
        if (std::find(vds.begin(), vds.end(), id) == vds.end()) {
            // Points at the 32-bit word that holds the bit, after the 4-byte head of the map: id
            // 40 lies in word 1, at offset 8.
            ctx.rejectInvalidBuffer(3, 4 + 4 * (id / 32), 4);
            return;
        }

    putSingleHeader(sent.data(), kPropsSize);
    updateSchedule(ctx, k, [&](json& s) {
        // The short forms must go, since buildSchedule lays them over the record and they would
        // undo what the host just set.
        for (const char* legacy : {"mode", "delayHours", "nextStart"}) s.erase(legacy);
        // The values are kept twice: by name, which is what later reads apply last, and as the
        // whole record, which also preserves bytes that no entry of kFields covers.
        for (const Field& f : kFields) s[f.name] = readAt(sent.data(), f);
        s["record"] = toHex(sent.data(), sent.size());
        s["excludedLds"] = excluded;
    });
    b->transferred = static_cast<uint32_t>(kPropsSize);
}

uint8_t stateOf(DcmdContext& ctx, const Kind& k)
{
    std::string w = ctx.where + ".schedules." + k.key;
    // A schedule without a recorded state counts as stopped (0).
    const json& status = section(scheduleOf(ctx.ctrl(), k, ctx.where), "status", w);
    uint64_t v = codeOf(status, "state", 0, kStates, w + ".status");
    if (v > 0xFF) fatal(w + ".status.state must fit in one byte");
    return static_cast<uint8_t>(v);
}

// The drives a patrol read covers: those of the configuration (members of
// drive groups and hot spares), by persistent id.
std::vector<uint32_t> patrolledDrives(const json& ctrl, const std::string& where)
{
    std::vector<uint32_t> ids;
    auto drives = ctrl.find("drives");
    if (drives == ctrl.end() || !drives->is_array()) return ids;
    for (size_t i = 0; i < drives->size(); ++i) {
        const json& d = (*drives)[i];
        std::string state = d.value("state", std::string());
        // A drive with a "driveGroup" counts whatever its state is; hot spares count by state
        // alone.
        if (state == "Onln" || state == "GHS" || state == "DHS" || d.contains("driveGroup"))
            ids.push_back(static_cast<uint32_t>(getU64(d, "id", i, where + ".drives[" + std::to_string(i) + "]")));
    }
    // The sorted order gives "drivesDone" its meaning: advancePatrolRead uses it as an index into
    // this list, so the order must not vary from one status read to the next.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// An active patrol read covers one more drive each time its status is read;
// after the last drive the pass ends: the iteration count grows, the drives
// of the pass become the last pass and the controller logs the completion.
void advancePatrolRead(DcmdContext& ctx)
{
    size_t index = ctx.index;
    std::string w = ctx.where;
    updateSchedule(ctx, kPatrolRead, [&](json& s) {
        json& status = s["status"];
        std::vector<uint32_t> drives = patrolledDrives(State::instance().controller(index), w);
        uint64_t done = getU64(status, "drivesDone", 0, w + ".schedules.patrolRead.status");
        std::vector<uint32_t> current = idList(s, "currentPds", w + ".schedules.patrolRead");
        // With three drives, the first two status reads raise "drivesDone" to 1 and 2; the third
        // adds the last drive and ends the pass in the same step, which puts the count back to 0.
        // With no drives to cover, the first read ends the pass with an empty list.
        if (done < drives.size()) {
            current.push_back(drives[done]);
            status["drivesDone"] = done + 1;
            s["currentPds"] = current;
        }
        if (done + 1 >= drives.size()) {
            status["state"] = 1;   // ready for the next pass
            status["drivesDone"] = 0;
            status["iterations"] = getU64(status, "iterations", 0, w + ".schedules.patrolRead.status") + 1;
            // Takes the local list, which already includes the drive added in this step.
            s["lastPds"] = current;
            s["currentPds"] = json::array();
        }
    });
    // The caller enters only while the state is active, so finding it ready here means this step
    // ended the pass. The event is therefore logged once per pass.
    if (stateOf(ctx, kPatrolRead) == 1) {
        State::instance().update([&](json& root) {
            logFirmwareEvent(root["controllers"][index], index, kEventPatrolReadCompleted, 2, 0x0010);
            return true;
        });
    }
}

// 0x01040100 / 0x01080100: the status record.
void statusGet(DcmdContext& ctx, const Kind& k)
{
    // The advance comes before the status is read, so the answer already shows the new progress,
    // or the ready state after the last drive. A consistency check doesn't move on when its status
    // is read.
    if (k.patrolRead && stateOf(ctx, k) == 2) advancePatrolRead(ctx);
    std::string w = ctx.where + ".schedules." + k.key;
    const json& status = section(scheduleOf(ctx.ctrl(), k, ctx.where), "status", w);
    KV8_PR_CC_STATUS r{};
    putSingleHeader(reinterpret_cast<uint8_t*>(&r), sizeof r);
    r.state = stateOf(ctx, k);
    r.iterations = static_cast<uint32_t>(getU64(status, "iterations", 0, w + ".status"));
    r.drivesDone = static_cast<uint16_t>(getU64(status, "drivesDone", 0, w + ".status"));
    ctx.fill(2, bytesOf(r));
}

// Patrol-read controls: the state the command needs, the one it leaves,
// and the event the controller logs.
void patrolReadControl(DcmdContext& ctx, std::initializer_list<uint8_t> from, uint8_t to, uint16_t event)
{
    if (!checkRef(ctx, ctx.mb32(0))) return;
    RecordPair st = buildStaticInfo(ctx.ctrl(), ctx.where);
    if (!kv8Value(st.record.data(), kv8si::adapterOperations::supportPatrolRead)) {
        rejectCtrl(ctx, kOpPatrolRead);
        return;
    }
    // The state is read once, and this value decides three things: whether the command is allowed,
    // which refusal is given, and whether a pass starts afresh.
    uint8_t now = stateOf(ctx, kPatrolRead);
    if (std::find(from.begin(), from.end(), now) == from.end()) {
        // Starting a running patrol read names it; the others find nothing to act on.
        rejectCtrl(ctx, to == 2 && (now == 2 || now == 3) ? kOpPatrolRead : kOpNone);
        return;
    }
    size_t index = ctx.index;
    updateSchedule(ctx, kPatrolRead, [&](json& s) {
        if (!s["status"].is_object()) s["status"] = json::object();
        s["status"]["state"] = to;
        // Going active from any state but suspended begins a new pass, so the progress is cleared.
        // A resume comes from state 3 and keeps the count and the drives covered, and so continues
        // where it stopped. A stop clears nothing; the next start does.
        if (now != 3 && to == 2) {
            s["status"]["drivesDone"] = 0;
            s["currentPds"] = json::array();
        }
    });
    // The event is logged after the state change, so a refused command leaves no entry.
    State::instance().update([&](json& root) {
        logFirmwareEvent(root["controllers"][index], index, event, 2, 0x0010);
        return true;
    });
}

void prPropertiesGet(DcmdContext& ctx) { propertiesGet(ctx, kPatrolRead); }
void ccPropertiesGet(DcmdContext& ctx) { propertiesGet(ctx, kConsistencyCheck); }
void prPropertiesSet(DcmdContext& ctx) { propertiesSet(ctx, kPatrolRead); }
void ccPropertiesSet(DcmdContext& ctx) { propertiesSet(ctx, kConsistencyCheck); }
void prStatusGet(DcmdContext& ctx) { statusGet(ctx, kPatrolRead); }
void ccStatusGet(DcmdContext& ctx) { statusGet(ctx, kConsistencyCheck); }
// The lists give the states a command is accepted in. Start needs a patrol read that isn't under
// way (stopped, ready or aborted), stop accepts an active or suspended one, suspend only an active
// one and resume only a suspended one.
void prStart(DcmdContext& ctx) { patrolReadControl(ctx, {0, 1, 255}, 2, kEventPatrolReadStarted); }
void prStop(DcmdContext& ctx) { patrolReadControl(ctx, {2, 3}, 0, kEventPatrolReadStopped); }
void prSuspend(DcmdContext& ctx) { patrolReadControl(ctx, {2}, 3, kEventPatrolReadSuspended); }
void prResume(DcmdContext& ctx) { patrolReadControl(ctx, {3}, 2, kEventPatrolReadResumed); }

}  // namespace

// Both schedules share the get, set and status code through their wrappers; the control commands
// are registered for patrol read alone.
void addScheduleDcmds(DcmdTable& table)
{
    table[KV8_DCMD_PR_PROPERTIES_GET] = prPropertiesGet;
    table[KV8_DCMD_PR_PROPERTIES_SET] = prPropertiesSet;
    table[KV8_DCMD_PR_STATUS_GET] = prStatusGet;
    table[KV8_DCMD_PR_START] = prStart;
    table[KV8_DCMD_PR_STOP] = prStop;
    table[KV8_DCMD_PR_SUSPEND] = prSuspend;
    table[KV8_DCMD_PR_RESUME] = prResume;
    table[KV8_DCMD_CC_PROPERTIES_GET] = ccPropertiesGet;
    table[KV8_DCMD_CC_PROPERTIES_SET] = ccPropertiesSet;
    table[KV8_DCMD_CC_STATUS_GET] = ccStatusGet;
}

}  // namespace ctrlset
}  // namespace vt8emu
