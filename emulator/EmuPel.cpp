// The persistent event log as the firmware keeps it: sequence-number
// markers, events with their argument and fixed-format data, the print
// strings that describe them, and the events the driver holds beside them.
#include "emulator/EmuPel.h"

#include "emulator/EmuClaims.h"
#include "emulator/EmuFaults.h"
#include "emulator/EmuRecords.h"
#include "storagelib/abi/Mpi3.h"
#include "storagelib/abi/Vt8Driver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>

namespace vt8emu {

namespace {

constexpr uint16_t kIocInvalidField = 0x0007;
constexpr uint16_t kDefaultLocale = 0x0010;   // the controller itself
constexpr uint8_t kDefaultClass = 2;          // informational
constexpr size_t kMaxWords = 255;             // the size bytes count 4-byte words
// The event area of a driver log entry minus the 32-byte head that putHead writes; what remains
// holds the argument data followed by the fixed-format data.
constexpr size_t kDriverEventData = sizeof(Vt8LogDataEntry::event) - 32;
constexpr uint32_t kDriverEventCapacity = 64;
constexpr size_t kPrintStringHead = 16;

// One entry of the table that printStrings sends. The counts in the wire entry are narrow: args
// must stay at 255 or fewer because NumArgMap is a byte, and the text length must fit 16 bits.
// parsePrintStrings enforces both.
struct PrintString {
    uint16_t code = 0;
    std::string text;
    std::vector<Mpi3PrintStringArg> args;
};

// Print strings of the events the emulated firmware logs itself.
const std::vector<std::pair<uint16_t, const char*>>& ownPrintStrings()
{
    static const std::vector<std::pair<uint16_t, const char*>> table = {
        {kEventFirmwareStarting, "Firmware initialization started"},
        {kEventLogCleared, "Event log cleared"},
        {kEventPatrolReadStarted, "Patrol Read started"},
        {kEventPatrolReadCompleted, "Patrol Read complete"},
        {kEventPatrolReadStopped, "Patrol Read stopped"},
        {kEventPatrolReadSuspended, "Patrol Read suspended"},
        {kEventPatrolReadResumed, "Patrol Read resumed"},
    };
    return table;
}

// The prefix that the parse functions put before a key in their messages, such as "<path>:
// controllers[0]" for the first controller.
std::string where(size_t index)
{
    return State::instance().path() + ": controllers[" + std::to_string(index) + "]";
}

// "2026-12-01T08:00:00Z" as milliseconds since 1970.
uint64_t isoToMs(const std::string& text, const std::string& w)
{
    struct tm tm {};
    char z = 0;
    // All seven conversions must succeed, the seventh being the closing Z, so a time without a
    // zone letter is refused instead of being read as local time.
    if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d%c", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                    &tm.tm_min, &tm.tm_sec, &z) != 7 || z != 'Z')
        fatal(w + ": \"" + text + "\" is neither milliseconds nor a UTC time like 2026-12-01T08:00:00Z");
    // struct tm counts years from 1900 and months from 0, so 2026-12 becomes 126 and 11. timegm
    // then reads the fields as UTC, whatever the time zone of the host.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    return uint64_t(timegm(&tm)) * 1000;
}

// Reads a hex value and pads it with zeros to whole 4-byte words, since putHead stores its size in
// words. 5 bytes become (5 + 3) / 4 * 4 = 8, which is size 2. The limit of 255 * 4 = 1020 bytes
// keeps that size within one byte.
Bytes wordData(const json& e, const char* key, const std::string& w)
{
    Bytes b = fromHex(getString(e, key, "", w), w + "." + key);
    if (b.size() > kMaxWords * 4) fatal(w + "." + key + " holds more than " + std::to_string(kMaxWords * 4) + " bytes");
    b.resize((b.size() + 3) / 4 * 4, 0);
    return b;
}

// Builds one event from its JSON object. Only seq is required; the other fields fall back to
// defaults, and a value too wide for its field ends in fatal instead of being cut.
PelEvent parseEvent(const json& e, const std::string& w)
{
    if (!e.is_object()) fatal(w + " must be an object");
    if (!e.contains("seq")) fatal(w + ".seq is missing");
    PelEvent ev;
    uint64_t seq = toU64(e["seq"], w + ".seq");
    if (seq > 0xFFFFFFFFull) fatal(w + ".seq must fit in 32 bits");
    ev.seq = static_cast<uint32_t>(seq);
    auto t = e.find("time");
    // A string containing a T is taken as a UTC date, anything else goes to toU64 as milliseconds.
    // A missing or null time leaves the default of the field.
    if (t != e.end() && !t->is_null())
        ev.timeMs = t->is_string() && t->get_ref<const std::string&>().find('T') != std::string::npos
                        ? isoToMs(t->get<std::string>(), w + ".time")
                        : toU64(*t, w + ".time");
    // Checks the range before the casts below, which would otherwise silently drop the high bits:
    // code 0x10001 would turn into 1.
    auto narrow = [&](const char* key, uint64_t def, uint64_t max) {
        uint64_t v = getU64(e, key, def, w);
        if (v > max) fatal(w + "." + key + " is out of range");
        return v;
    };
    ev.code = static_cast<uint16_t>(narrow("code", 0, 0xFFFF));
    ev.argType = static_cast<uint16_t>(narrow("argType", 0, 0xFFFF));
    ev.locale = static_cast<uint16_t>(narrow("locale", kDefaultLocale, 0xFFFF));
    ev.eventClass = static_cast<uint8_t>(narrow("class", kDefaultClass, 0xFF));
    ev.flags = static_cast<uint8_t>(narrow("flags", 0, 0xFF));
    ev.argData = wordData(e, "argData", w);
    ev.fixedFormat = wordData(e, "fixedFormat", w);
    // The result is dropped because the event itself gets no text; parsePrintStrings takes it
    // straight from the JSON.
    getString(e, "text", "", w);
    return ev;
}

// Returns the events in ascending sequence order, whatever their order in the file; equal numbers
// keep the file order. getLog's binary search and markersOf's use of the first and last event
// depend on this. A missing or null key gives an empty list.
std::vector<PelEvent> parseEvents(const json& ctrl, const char* key, const std::string& w)
{
    std::vector<PelEvent> out;
    auto it = ctrl.find(key);
    if (it == ctrl.end() || it->is_null()) return out;
    if (!it->is_array()) fatal(w + "." + key + " must be an array");
    for (size_t i = 0; i < it->size(); ++i)
        out.push_back(parseEvent((*it)[i], w + "." + key + "[" + std::to_string(i) + "]"));
    std::stable_sort(out.begin(), out.end(), [](const PelEvent& a, const PelEvent& b) { return a.seq < b.seq; });
    return out;
}

// Takes each marker from the eventLog object or derives it from the events, which must already be
// sorted. With events 5, 7 and 9 and no eventLog, newest is 9, oldest, clear, shutdown and boot
// are 5, and acknowledged is 0.
PelMarkers markersOf(const json& ctrl, const std::vector<PelEvent>& events, const std::string& w)
{
    // Static so that the reference m below stays valid when the controller has no eventLog object.
    static const json empty = json::object();
    auto it = ctrl.find("eventLog");
    const json& m = it != ctrl.end() && it->is_object() ? *it : empty;
    std::string wm = w + ".eventLog";
    auto seq = [&](const char* key, uint64_t def) {
        uint64_t v = getU64(m, key, def, wm);
        if (v > 0xFFFFFFFFull) fatal(wm + "." + key + " must fit in 32 bits");
        return static_cast<uint32_t>(v);
    };
    PelMarkers k;
    uint32_t highest = events.empty() ? 0 : events.back().seq;
    k.newest = seq("newest", highest);
    // newest may lie above the last event, but not below it: logFirmwareEvent counts on from
    // newest and would otherwise hand out a number already in use.
    if (k.newest < highest) fatal(wm + ".newest is below the sequence number of an event");
    // With no events, oldest follows newest, so an empty log whose newest is 12 also reports 12 as
    // its oldest.
    k.oldest = seq("oldest", events.empty() ? k.newest : events.front().seq);
    k.clear = seq("clear", k.oldest);
    k.shutdown = seq("shutdown", k.oldest);
    k.boot = seq("boot", k.oldest);
    k.acknowledged = seq("acknowledged", 0);
    return k;
}

// Merges three sources by code: the firmware's own strings first, then the printStrings entries,
// which replace them, and last the texts of events, which only fill gaps. The map also puts the
// result in ascending code order, which printStrings relies on when it starts from a given code.
std::vector<PrintString> parsePrintStrings(const json& ctrl, const std::string& w)
{
    std::map<uint16_t, PrintString> table;
    for (const auto& own : ownPrintStrings()) table[own.first] = PrintString{own.first, own.second, {}};
    auto it = ctrl.find("printStrings");
    if (it != ctrl.end() && !it->is_null()) {
        if (!it->is_array()) fatal(w + ".printStrings must be an array");
        for (size_t i = 0; i < it->size(); ++i) {
            const json& p = (*it)[i];
            std::string wp = w + ".printStrings[" + std::to_string(i) + "]";
            if (!p.is_object()) fatal(wp + " must be an object");
            uint64_t code = getU64(p, "code", 0, wp);
            if (code > 0xFFFF) fatal(wp + ".code is out of range");
            PrintString s;
            s.code = static_cast<uint16_t>(code);
            s.text = getString(p, "text", "", wp);
            if (s.text.size() > 1024) fatal(wp + ".text is longer than 1024 bytes");
            auto args = p.find("args");
            if (args != p.end() && !args->is_null()) {
                if (!args->is_array() || args->size() > 255) fatal(wp + ".args must be an array of at most 255 maps");
                for (size_t j = 0; j < args->size(); ++j) {
                    std::string wa = wp + ".args[" + std::to_string(j) + "]";
                    const json& a = (*args)[j];
                    if (!a.is_object()) fatal(wa + " must be an object");
                    Mpi3PrintStringArg m{};
                    uint64_t type = getU64(a, "type", MPI3_PEL_ARG_INTEGER, wa);
                    uint64_t length = getU64(a, "length", 4, wa);
                    uint64_t start = getU64(a, "start", 0, wa);
                    if (type > 0xFF || length > 0xFF || start > 0xFFFF) fatal(wa + ": a value is out of range");
                    m.ArgType = static_cast<uint8_t>(type);
                    m.Length = static_cast<uint8_t>(length);
                    m.StartLocation = static_cast<uint16_t>(start);
                    s.args.push_back(m);
                }
            }
            // Replaces an own string of the same code, and of two entries with the same code the
            // later one wins.
            table[s.code] = s;
        }
    }
    // Codes that have no print string take the text an event gives.
    for (const char* key : {"events", "driverEvents"}) {
        auto ev = ctrl.find(key);
        if (ev == ctrl.end() || !ev->is_array()) continue;
        for (const json& e : *ev) {
            if (!e.is_object() || !e.contains("text")) continue;
            uint64_t code = getU64(e, "code", 0, w);
            // The first event that gives a text for a code wins, as its entry is in the table when
            // the next one is looked at; events come before driverEvents. A code above 0xFFFF is
            // passed over here because parseEvent rejects it.
            if (code > 0xFFFF || table.count(static_cast<uint16_t>(code))) continue;
            // An event's text is cut to 1024 bytes, while a longer text in printStrings is
            // refused.
            table[static_cast<uint16_t>(code)] =
                PrintString{static_cast<uint16_t>(code), getString(e, "text", "", w).substr(0, 1024), {}};
        }
    }
    std::vector<PrintString> out;
    for (auto& kv : table) out.push_back(kv.second);
    return out;
}

// The parsed view of one controller's log, kept until the state moves.
struct LogView {
    uint64_t generation = 0;
    std::vector<PelEvent> events;
    std::vector<PelEvent> driverEvents;
    std::vector<PrintString> printStrings;
    PelMarkers markers;
};

// Parses a controller's log again only when the state's generation has changed since the last
// call. The reference stays good while other controllers are added, since map nodes don't move,
// but a later call for the same index can replace the contents in place.
const LogView& view(size_t index)
{
    static std::map<size_t, LogView> views;
    State& s = State::instance();
    LogView& v = views[index];
    // Generation 0 marks a view that was never filled, so it is parsed even if the state's own
    // generation is 0.
    if (v.generation != s.generation() || v.generation == 0) {
        const json& c = s.controller(index);
        std::string w = where(index);
        v.events = parseEvents(c, "events", w);
        v.driverEvents = parseEvents(c, "driverEvents", w);
        v.printStrings = parsePrintStrings(c, w);
        v.markers = markersOf(c, v.events, w);
        v.generation = s.generation();
    }
    return v;
}

// The class is a lower bound and the locale a bit mask. An event of class 2 and locale 0x0010
// passes a filter of class 0 and locale 0xFFFF, but not one of class 3 or of locale 0x0001. A
// filter locale of 0 matches nothing.
bool passes(const PelEvent& e, uint32_t start, uint16_t locale, uint8_t eventClass)
{
    return e.seq >= start && e.eventClass >= eventClass && (e.locale & locale) != 0;
}

// The 32-byte head of an event's log entry.
void putHead(uint8_t* p, const PelEvent& e, uint8_t extension, uint8_t extensions)
{
    Mpi3PELEntry h{};
    h.TimeStamp = e.timeMs;
    h.SequenceNumber = e.seq;
    h.LogCode = e.code;
    h.ArgType = e.argType;
    h.Locale = e.locale;
    h.Class = e.eventClass;
    h.Flags = e.flags;
    h.ExtensionNumber = extension;
    h.NumberOfExtensions = extensions;
    // Sizes are in words, so 8 bytes of argument data give 2. They describe the whole event and
    // are the same in each of its entries.
    h.ArgDataSize = static_cast<uint8_t>(e.argData.size() / 4);
    h.FixedFormatStringsSize = static_cast<uint8_t>(e.fixedFormat.size() / 4);
    // Copies only the fields before Data, so whatever the caller has in the data area stays as it
    // is.
    std::memcpy(p, &h, offsetof(Mpi3PELEntry, Data));
}

// The two parts follow each other without a gap; a reader finds the border from the two size
// fields in the head.
Bytes eventData(const PelEvent& e)
{
    Bytes d = e.argData;
    d.insert(d.end(), e.fixedFormat.begin(), e.fixedFormat.end());
    return d;
}

// Get log: whole events (an event and its extension entries) from the
// first one that passes the filter, while they fit the buffer (60 entries).
Bytes getLog(const LogView& v, uint32_t start, uint16_t locale, uint8_t eventClass, size_t room)
{
    // A buffer smaller than the list head gives 0 entries; without that test the unsigned
    // subtraction would wrap to a huge count.
    size_t maxEntries = room < MPI3_PEL_LIST_HEAD ? 0 : (room - MPI3_PEL_LIST_HEAD) / MPI3_PEL_ENTRY_SIZE;
    maxEntries = std::min<size_t>(maxEntries, MPI3_PEL_MAX_ENTRIES_PER_READ);
    Bytes out(MPI3_PEL_LIST_HEAD, 0);
    uint32_t placed = 0;
    // Skips straight to the first event numbered start or higher, which works only on a sorted
    // list.
    auto it = std::lower_bound(v.events.begin(), v.events.end(), start,
                               [](const PelEvent& e, uint32_t s) { return e.seq < s; });
    for (; it != v.events.end(); ++it) {
        if (!passes(*it, start, locale, eventClass)) continue;
        Bytes data = eventData(*it);
        // An event without data still takes one entry. Data one byte longer than an entry holds
        // takes two, numbered 0 and 1, both with an extension count of 1.
        size_t entries = data.size() <= MPI3_PEL_ENTRY_DATA ? 1 : (data.size() + MPI3_PEL_ENTRY_DATA - 1) / MPI3_PEL_ENTRY_DATA;
        // Stops at the first event that doesn't fit instead of trying later, shorter ones, so the
        // list has no gaps and the host can go on from the number after the last event it got.
        if (placed + entries > maxEntries) break;
        for (size_t k = 0; k < entries; ++k) {
            size_t at = out.size();
            out.resize(at + MPI3_PEL_ENTRY_SIZE, 0);
            putHead(out.data() + at, *it, static_cast<uint8_t>(k), static_cast<uint8_t>(entries - 1));
            size_t from = k * MPI3_PEL_ENTRY_DATA;
            // The inner min keeps the subtraction from going below zero; the last entry gets just
            // the rest of the data, and its tail stays zero from the resize.
            size_t n = std::min(MPI3_PEL_ENTRY_DATA, data.size() - std::min(data.size(), from));
            if (n) std::memcpy(out.data() + at + offsetof(Mpi3PELEntry, Data), data.data() + from, n);
        }
        placed += static_cast<uint32_t>(entries);
    }
    // The count covers entries, extensions included, not events. It is written last because it is
    // known only now.
    put32(out.data(), placed);
    return out;
}

// Get print strings: the entries from the first code on that fit 4096
// bytes; the residual count says how many bytes of entries are left.
Bytes printStrings(const LogView& v, uint16_t firstCode)
{
    Bytes out(kPrintStringHead, 0);
    uint32_t count = 0;
    uint64_t residual = 0;
    bool full = false;
    for (const PrintString& p : v.printStrings) {
        if (p.code < firstCode) continue;
        size_t size = sizeof(Mpi3PrintStringEntry) + p.args.size() * sizeof(Mpi3PrintStringArg) + p.text.size();
        // Once one entry doesn't fit, the later ones are only counted, even if they are short
        // enough, so the codes sent form an unbroken run. At 4000 bytes, an entry of 200 would
        // pass 4096, and a following one of 50 is held back too: the residual is 250.
        if (full || out.size() + size > MPI3_PRINT_STRING_BUFFER_SIZE) {
            full = true;
            residual += size;
            continue;
        }
        Mpi3PrintStringEntry e{};
        e.EventCodeKey = p.code;
        e.StringLength = static_cast<uint16_t>(p.text.size());
        e.NumArgMap = static_cast<uint8_t>(p.args.size());
        const uint8_t* head = reinterpret_cast<const uint8_t*>(&e);
        out.insert(out.end(), head, head + sizeof e);
        for (const Mpi3PrintStringArg& a : p.args) {
            const uint8_t* m = reinterpret_cast<const uint8_t*>(&a);
            out.insert(out.end(), m, m + sizeof a);
        }
        out.insert(out.end(), p.text.begin(), p.text.end());
        ++count;
    }
    put32(out.data(), count);
    put32(out.data() + 4, static_cast<uint32_t>(std::min<uint64_t>(residual, 0xFFFFFFFFu)));
    return out;
}

// Passes over entries with no memory or zero length, so copyOut and reply can write to the result
// after a null check alone.
MpiBuffer* bufferOf(MpiRequest& req, uint8_t type)
{
    for (MpiBuffer& b : req.buffers)
        if (b.type == type && b.data && b.length) return &b;
    return nullptr;
}

// Zeroes the whole buffer first, so bytes past the answer hold nothing old, then cuts the answer
// to the buffer. A null buffer is accepted and nothing is written.
void copyOut(MpiBuffer* b, const uint8_t* data, size_t n)
{
    if (!b) return;
    std::memset(b->data, 0, b->length);
    std::memcpy(b->data, data, std::min<size_t>(n, b->length));
}

// The reply kind goes into byte 0 and the frame starts at byte 4, cut to the space left. A buffer
// of 1 to 4 bytes therefore gets the kind alone.
void reply(MpiBuffer* b, const Mpi3PELReply& r)
{
    if (!b || b->length < 1) return;
    std::memset(b->data, 0, b->length);
    b->data[0] = MPI3_REPLY_KIND_FRAME;
    if (b->length > 4) std::memcpy(b->data + 4, &r, std::min<size_t>(b->length - 4, sizeof r));
}

// Gives writers an eventLog object to store markers in, creating it or replacing a value of
// another type; markersOf treats those same cases as an empty object when reading.
json& eventLogOf(json& ctrl)
{
    if (!ctrl.contains("eventLog") || !ctrl["eventLog"].is_object()) ctrl["eventLog"] = json::object();
    return ctrl["eventLog"];
}

// Acknowledging the boot events up to `seq`: with the host's safe-mode
// guidance 2, an acknowledged boot event flagged 2 ends safe mode; the
// firmware then stops until the host restarts it.
bool acknowledge(json& ctrl, size_t index, uint32_t seq, uint8_t guidance)
{
    const LogView& v = view(index);
    bool exits = false;
    if (guidance == 2)
        for (const PelEvent& e : v.events)
            if (e.seq > v.markers.acknowledged && e.seq <= seq && e.flags == 2 &&
                (e.locale == MPI3_PEL_LOCALE_BOOT_BLOCKING || e.locale == MPI3_PEL_LOCALE_BOOT_NON_BLOCKING))
                exits = true;
    eventLogOf(ctrl)["acknowledged"] = seq;
    if (exits) {
        if (!ctrl.contains("dynamicInfo") || !ctrl["dynamicInfo"].is_object()) ctrl["dynamicInfo"] = json::object();
        ctrl["dynamicInfo"]["safeModeBoot"] = false;
        ctrl["adapterState"] = VT8_DRV_ADP_FAULT;
    }
    return true;
}

}  // namespace

// The reference points into the cached view, so it should not be kept across a change of state;
// pelMarkers below returns a copy instead.
const std::vector<PelEvent>& persistentEvents(size_t index) { return view(index).events; }

PelMarkers pelMarkers(size_t index) { return view(index).markers; }

// Appends an event to the JSON of a controller and moves newest to it. It parses ctrl itself
// instead of using view, so it also sees changes already made to ctrl in the same update.
void logFirmwareEvent(json& ctrl, size_t index, uint16_t code, uint8_t eventClass, uint16_t locale, uint16_t argType,
                      const Bytes& argData)
{
    std::string w = where(index);
    std::vector<PelEvent> events = parseEvents(ctrl, "events", w);
    PelMarkers m = markersOf(ctrl, events, w);
    // One sequence for the log and the events the driver holds.
    uint32_t seq = m.newest + 1;
    // With newest 9 and a driver event numbered 12, the new event gets 13; with no driver event
    // above 9 it gets 10.
    for (const PelEvent& d : parseEvents(ctrl, "driverEvents", w)) seq = std::max(seq, d.seq + 1);
    json e = {{"seq", seq}, {"time", firmwareClockMs(index)}, {"code", code}, {"class", eventClass},
              {"locale", locale}};
    // A zero type and empty data are left out, since parseEvent reads their absence the same way.
    if (argType) e["argType"] = argType;
    if (!argData.empty()) e["argData"] = toHex(argData.data(), argData.size());
    if (!ctrl.contains("events") || !ctrl["events"].is_array()) ctrl["events"] = json::array();
    ctrl["events"].push_back(e);
    json& log = eventLogOf(ctrl);
    log["newest"] = seq;
    // The events list was parsed before the push, so it still tells whether the log was empty.
    // Markers that the state already sets are kept.
    if (events.empty() && !log.contains("oldest")) {
        // The first event of an empty log: every marker starts at it.
        log["oldest"] = seq;
        for (const char* k : {"clear", "shutdown", "boot"})
            if (!log.contains(k)) log[k] = seq;
    }
}

void logControllerRestart(json& ctrl, size_t index)
{
    logFirmwareEvent(ctrl, index, kEventFirmwareStarting, kDefaultClass, 0x0001);
    json& log = eventLogOf(ctrl);
    // logFirmwareEvent has just set newest to the starting event, so the boot marker points at
    // that event. The call must come first, or boot would get the number of an older one.
    log["boot"] = log["newest"];
}

// Handles a request in a fixed order: injected faults first, then the action, then the reply
// frame. A rejected action still returns 0, as the failure travels in the IOCStatus of the reply;
// only a fault's errno makes the ioctl itself fail.
int answerPersistentEventLog(MpiRequest& req, json& log)
{
    Mpi3PELRequest r{};
    // A message shorter than the request structure leaves the missing fields at zero; a longer one
    // is cut.
    std::memcpy(&r, req.message, std::min(req.messageLength, sizeof r));
    log["action"] = r.Action;
    FaultAnswer fault = takeFault(req.index, FaultKind::PelAction, r.Action);
    // A fault set for this action goes before one for the whole function, and the second is not
    // asked for when the first hits.
    if (!fault.hit) fault = takeFault(req.index, FaultKind::MpiFunction, MPI3_FUNCTION_PERSISTENT_EVENT_LOG);
    if (fault.hit) log["fault"] = fault.describe;
    if (fault.err) return fault.err;
    // An answer given whole is the answer, as on every MPI function: the
    // action is not carried out.
    if (mpiWholeAnswer(req, fault.raw)) return 0;
    MpiBuffer* replyBuf = bufferOf(req, VT8_BUF_TYPE_MPI_REPLY_OR_STATUS);
    MpiBuffer* data = bufferOf(req, VT8_BUF_TYPE_DATA_IN);
    Mpi3PELReply rep{};
    rep.header.function = MPI3_FUNCTION_PERSISTENT_EVENT_LOG;
    // A status fault replaces the action: nothing is logged, cleared or acknowledged, and the data
    // buffer is returned zeroed.
    if (fault.hasIocStatus || fault.hasPelStatus) {
        rep.header.IOCStatus = fault.iocStatus;
        rep.header.IOCLogInfo = fault.iocLogInfo;
        rep.PELogStatus = fault.pelStatus;
        if (data) std::memset(data->data, 0, data->length);
        reply(replyBuf, rep);
        return 0;
    }
    size_t index = req.index;
    const LogView& v = view(index);
    switch (r.Action) {
    case MPI3_PEL_ACTION_GET_SEQNUM: {
        Mpi3PELSeq s{v.markers.newest, v.markers.oldest, v.markers.clear, v.markers.shutdown, v.markers.boot,
                     v.markers.acknowledged};
        copyOut(data, reinterpret_cast<const uint8_t*>(&s), sizeof s);
        break;
    }
    case MPI3_PEL_ACTION_GET_COUNT: {
        log["seq"] = r.SequenceNumber;
        uint32_t n = 0;
        for (const PelEvent& e : v.events)
            if (passes(e, r.SequenceNumber, r.Locale, r.Class)) ++n;
        uint8_t word[4];
        put32(word, n);
        copyOut(data, word, sizeof word);
        break;
    }
    case MPI3_PEL_ACTION_GET_LOG: {
        log["seq"] = r.SequenceNumber;
        // This action needs the buffer's length to build its list, so a missing buffer is an error
        // here, while the other reading actions let copyOut ignore it.
        if (!data) {
            rep.header.IOCStatus = kIocInvalidField;
            break;
        }
        Bytes list = getLog(v, r.SequenceNumber, r.Locale, r.Class, data->length);
        copyOut(data, list.data(), list.size());
        // A fault's transfer cuts the list: what did not arrive was never
        // written (the library zeroes its buffer), and the driver reports
        // it as its residual.
        if (fault.hit && makesDcmdClaim(fault.raw)) {
            const uint32_t written = static_cast<uint32_t>(std::min<size_t>(list.size(), data->length));
            const uint32_t arrived = pelListTransfer(fault.raw, written);
            std::memset(data->data + arrived, 0, data->length - arrived);
            // Measured against the whole buffer, not the list. If 200 bytes of a 500-byte list
            // arrive in a 4096-byte buffer, bytes 200 to 4095 are zeroed and unfilled is 3896.
            data->unfilled = data->length - arrived;
            log["transferred"] = arrived;
        }
        break;
    }
    case MPI3_PEL_ACTION_GET_PRINT_STRINGS: {
        Bytes chunk = printStrings(v, r.StartingEventCode);
        copyOut(data, chunk.data(), chunk.size());
        break;
    }
    // No event is removed from the state: the clear shows only in the marker and in the new event,
    // and getLog filters without looking at the marker.
    case MPI3_PEL_ACTION_CLEAR:
        State::instance().update([&](json& root) {
            // The clear marker lies past every event logged so far: the
            // event that records the clear is the first one after it.
            json& c = root["controllers"][index];
            logFirmwareEvent(c, index, kEventLogCleared, kDefaultClass, kDefaultLocale);
            eventLogOf(c)["clear"] = eventLogOf(c)["newest"];
            return true;
        });
        break;
    case MPI3_PEL_ACTION_ACKNOWLEDGE: {
        uint32_t seq = r.SequenceNumber;
        log["seq"] = seq;
        // A number not yet given out can't be acknowledged: with newest 9, seq 10 is refused and
        // the marker stays where it was.
        if (seq > v.markers.newest) {
            rep.header.IOCStatus = kIocInvalidField;
            break;
        }
        uint8_t guidance = r.MsgFlags;
        State::instance().update([&](json& root) { return acknowledge(root["controllers"][index], index, seq, guidance); });
        break;
    }
    // Both are answered at once with a success status, without waiting for an event or touching
    // the data buffer.
    case MPI3_PEL_ACTION_WAIT:
    case MPI3_PEL_ACTION_ABORT:
        break;
    default:
        rep.header.IOCStatus = kIocInvalidField;
        break;
    }
    reply(replyBuf, rep);
    return 0;
}

// At least 64, but never fewer than the events the state holds: 10 events give 64, and 70 give 70.
uint32_t driverEventCapacity(size_t index)
{
    return std::max<uint32_t>(kDriverEventCapacity, static_cast<uint32_t>(view(index).driverEvents.size()));
}

// Writes one fixed-size slot per driver event, in sequence order, until the events or the whole
// slots in the buffer run out. Slots after the last event are left as the caller passed them.
void driverEventData(size_t index, uint8_t* in, size_t inLength)
{
    const LogView& v = view(index);
    size_t room = inLength / sizeof(Vt8LogDataEntry);
    for (size_t i = 0; i < v.driverEvents.size() && i < room; ++i) {
        const PelEvent& e = v.driverEvents[i];
        uint8_t* p = in + i * sizeof(Vt8LogDataEntry);
        p[0] = 1;
        // The event starts at byte 4 of the slot and its data at byte 36, after the head. There
        // are no extension entries here, so an event has to fit a single slot; checkEventLog
        // refuses longer data.
        putHead(p + 4, e, 0, 0);
        Bytes data = eventData(e);
        if (!data.empty())
            std::memcpy(p + 4 + 32, data.data(), std::min(data.size(), kDriverEventData));
    }
}

// Runs the same parsers as view, for their fatal messages, and drops what they return; only the
// size limit for driver events is checked here alone. The parameter hides the function where, so
// messages carry the caller's prefix.
void checkEventLog(const json& ctrl, const std::string& where)
{
    std::vector<PelEvent> events = parseEvents(ctrl, "events", where);
    for (const PelEvent& e : parseEvents(ctrl, "driverEvents", where))
        if (e.argData.size() + e.fixedFormat.size() > kDriverEventData)
            fatal(where + ".driverEvents: the driver keeps at most " + std::to_string(kDriverEventData) +
                  " bytes of an event's data (sequence number " + std::to_string(e.seq) + ")");
    markersOf(ctrl, events, where);
    parsePrintStrings(ctrl, where);
}

}  // namespace vt8emu
