// Snapdump, energy pack, SAS PHY and PCIe lane, platform security and drive
// performance monitoring commands, answered from the controller's sections
// "snapdump", "energyPack", "sasPhys"/"pcieLanes", "platformSecurity" and
// "dpm" of the state file (emulator/docs/ctrl-features.md).
#include "emulator/EmuContent.h"
#include "emulator/EmuDcmd.h"
#include "emulator/EmuPhys.h"

#include "storagelib/abi/Kv8Structs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstddef>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace vt8emu {

namespace {

// Firmware statuses used here besides those of EmuDcmd.h.
constexpr uint16_t kDcmdGeneric = 0x02;              // with an extended reason
constexpr uint16_t kDcmdInvalidSeqNum = 0x09;
constexpr uint16_t kDcmdCtrlUnsupported = 0x0D;
constexpr uint16_t kDcmdPsecImportError = 0x88;
constexpr uint16_t kDcmdPsecInvalidCert = 0x89;
constexpr uint16_t kDcmdPsecSlotSealed = 0x90;
constexpr uint16_t kDcmdSnapdumpExisting = 0x8A;
constexpr uint16_t kDcmdSnapdumpNotPresent = 0x8B;
constexpr uint16_t kDcmdOndemandNotAllowed = 0x8C;
constexpr uint16_t kDcmdDpmDataNotAvailable = 0x91;

// Extended reasons of status 2.
constexpr uint32_t kReasonInProgress = 26;
// Given when a start or a delete finds monitoring active, and when a stop finds it not active.
constexpr uint32_t kReasonDpmWrongState = 51;

// ---------------------------------------------------------------------------
// Refusals
// ---------------------------------------------------------------------------

// The controller reference a set command carries must be the current one;
// another sequence number is refused as stale (element type 0, controller).
bool checkCtrlRef(DcmdContext& ctx, uint32_t sent)
{
    // The expected reference is taken from the static info record that buildStaticInfo makes, so
    // what this check accepts cannot drift from what that record holds.
    RecordPair info = buildStaticInfo(ctx.ctrl(), ctx.where);
    uint32_t ref = get32(info.record.data() + offsetof(KV8_CTRL_STATIC_INFO, ctrlRef));
    if (sent == ref) return true;
    // The upper half of the sent reference is its sequence number. It moves to the low half of the
    // detail word, and the high half is filled with 0xFFFF: a stale 0x00050000 is reported as
    // 0xFFFF0005.
    ctx.reject(kDcmdInvalidSeqNum, (sent >> 16) | (0xFFFFu << 16), 0);
    return false;
}

// ---------------------------------------------------------------------------
// Named record fields
// ---------------------------------------------------------------------------

enum class Kind { Num, Signed, Bits, BigEndian, Text };

// One row of a record table: where a structure member lies, how wide it is and how its bytes are
// coded. The name is also the key under which the state file holds the value, so the same row
// serves building a record, checking a returned one and storing it.
struct Field {
    const char* name;
    size_t offset;
    size_t width;
    Kind kind;
};

// The member's own name becomes the state file key, so renaming a structure member also renames
// its key; NAMED keeps the two apart. The null pointer is never followed, because sizeof does not
// evaluate its operand.
#define FIELD(S, m, kind) Field{#m, offsetof(S, m), sizeof(static_cast<S*>(nullptr)->m), kind}
#define NAMED(S, m, name, kind) Field{name, offsetof(S, m), sizeof(static_cast<S*>(nullptr)->m), kind}

// Returns one shared static object, because objectAt hands out references and a temporary would be
// gone before the caller could use it.
const json& emptyObject()
{
    static const json e = json::object();
    return e;
}

// Member `key` of `obj` as an object (empty when absent).
const json& objectAt(const json& obj, const char* key, const std::string& where)
{
    // A null member counts as absent, while a value of another type is fatal. The reference
    // returned points into `obj`, so it must not be used after that part of the state has been
    // changed.
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return emptyObject();
    if (!it->is_object()) fatal(where + "." + key + " must be an object");
    return *it;
}

// Same rules as objectAt: absent or null gives a shared empty array, and any other type that is
// not an array is fatal.
const json& arrayAt(const json& obj, const char* key, const std::string& where)
{
    static const json empty = json::array();
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return empty;
    if (!it->is_array()) fatal(where + "." + key + " must be an array");
    return *it;
}

// The names are not compared with a field table here, so a name no table knows has no effect.
// Repeated names collapse into one.
std::set<std::string> namesAt(const json& obj, const char* key, const std::string& where)
{
    std::set<std::string> names;
    for (const json& n : arrayAt(obj, key, where)) {
        if (!n.is_string()) fatal(where + "." + key + " must hold field names");
        names.insert(n.get<std::string>());
    }
    return names;
}

// A number that may be negative for signed fields.
uint64_t numberOf(const json& v, Kind kind, const std::string& where)
{
    // A negative number is passed on as its 64-bit two's complement, so -5 becomes
    // 0xFFFFFFFFFFFFFFFB. putField relies on that form both for its range test and for writing the
    // low bytes. Fields of the other kinds always go through toU64.
    if (kind == Kind::Signed && v.is_number_integer() && v.get<int64_t>() < 0)
        return static_cast<uint64_t>(v.get<int64_t>());
    return toU64(v, where);
}

// Writes one JSON value into its place in a record. A value of the wrong type or size ends in a
// fatal error that names its path in the state file, so nothing is cut short silently.
void putField(uint8_t* rec, const Field& f, const json& v, const std::string& where)
{
    uint8_t* p = rec + f.offset;
    if (f.kind == Kind::Text) {
        if (!v.is_string()) fatal(where + " must be a text");
        const std::string& s = v.get_ref<const std::string&>();
        // A text may fill the field completely and then has no terminating zero; getField
        // therefore stops at the field's width as well as at a zero byte.
        if (s.size() > f.width) fatal(where + " is longer than " + std::to_string(f.width) + " characters");
        // Clearing first pads a short text with zeros, so the unused rest of the field has a fixed
        // content and compares equal when checkSentRecord looks at it.
        std::memset(p, 0, f.width);
        std::memcpy(p, s.data(), s.size());
        return;
    }
    uint64_t n = numberOf(v, f.kind, where);
    // Eight-byte fields skip the range test: every 64-bit value fits them, and shifting 1 by 64
    // bits would be undefined.
    if (f.width < 8) {
        uint64_t limit = 1ull << (8 * f.width);
        // For a signed field of 2 bytes the limit is 65536, and a negative number must be at least
        // -32768: -5 passes and -40000 is refused. The comparison is made on the signed form
        // because numberOf delivers negatives as huge unsigned values.
        bool fits = n < limit || (f.kind == Kind::Signed && static_cast<int64_t>(n) >= -static_cast<int64_t>(limit / 2));
        if (!fits) fatal(where + " does not fit in " + std::to_string(f.width) + " bytes");
    }
    // The loop takes the number's bytes from the lowest up, whatever the host's own byte order.
    // 0x1234 in a 2-byte field is stored as 34 12, or as 12 34 for a big-endian field, whose index
    // runs backwards.
    for (size_t i = 0; i < f.width; ++i) {
        uint8_t byte = static_cast<uint8_t>(n >> (8 * i));
        p[f.kind == Kind::BigEndian ? f.width - 1 - i : i] = byte;
    }
}

// The inverse of putField: it turns a field of a received record back into the JSON value that the
// state file would hold, so that storeFields can compare the two directly.
json getField(const uint8_t* rec, const Field& f)
{
    const uint8_t* p = rec + f.offset;
    if (f.kind == Kind::Text) {
        size_t n = 0;
        while (n < f.width && p[n]) ++n;
        return std::string(reinterpret_cast<const char*>(p), n);
    }
    uint64_t v = 0;
    for (size_t i = 0; i < f.width; ++i)
        v |= static_cast<uint64_t>(p[f.kind == Kind::BigEndian ? f.width - 1 - i : i]) << (8 * i);
    // Copies the sign bit into the upper bytes: a 2-byte 0xFFFB has bit 15 set, gets ones from bit
    // 16 up and is returned as -5. The width test keeps the shift below 64 bits.
    if (f.kind == Kind::Signed && f.width < 8 && (v >> (8 * f.width - 1)) & 1)
        return static_cast<int64_t>(v | (~0ull << (8 * f.width)));
    return v;
}

// Marks a field in a mask: numbers 1, bit fields all bits, texts 0x01 bytes.
void markField(uint8_t* mask, const Field& f)
{
    if (f.kind == Kind::Bits || f.kind == Kind::Text)
        std::memset(mask + f.offset, f.kind == Kind::Bits ? 0xFF : 0x01, f.width);
    else
        mask[f.offset] = 1;
}

// Three buffers of the same size and layout: the record itself and two masks over it. A field's
// mask bytes lie at the same offset as its value, which lets checkSentRecord look up all three
// with one table row.
struct Copies {
    Bytes value, populated, modifiable;
};

// A record from the named fields of `values`: every field of the table is
// populated (0 when not given) unless named in `unpopulated`, and
// modifiable when its name is in `modifiable` and it is populated.
Copies buildRecord(const json& values, const std::vector<Field>& table, size_t size, const std::string& where,
                   const std::set<std::string>& unpopulated = {}, const std::set<std::string>& modifiable = {})
{
    // Unknown keys are looked for before anything is written, so a misspelt field name in the
    // state file stops with an error and is not silently read as 0.
    for (auto it = values.begin(); it != values.end(); ++it) {
        bool known = std::any_of(table.begin(), table.end(), [&](const Field& f) { return it.key() == f.name; });
        if (!known) fatal(where + ": unknown field \"" + it.key() + "\"");
    }
    Copies c{Bytes(size, 0), Bytes(size, 0), Bytes(size, 0)};
    for (const Field& f : table) {
        auto it = values.find(f.name);
        // The value is written even when the field is listed as unpopulated, so the record still
        // carries it while the mask says it is not valid. A null value leaves the zero bytes in
        // place.
        if (it != values.end() && !it->is_null()) putField(c.value.data(), f, *it, where + "." + f.name);
        // Leaving the loop here skips both masks, which keeps the rule that a modifiable field is
        // also a populated one.
        if (unpopulated.count(f.name)) continue;
        markField(c.populated.data(), f);
        if (modifiable.count(f.name)) markField(c.modifiable.data(), f);
    }
    // Each copy gets its own header, as the host receives the masks as records of their own.
    putSingleHeader(c.value.data(), static_cast<uint32_t>(size));
    putSingleHeader(c.populated.data(), static_cast<uint32_t>(size));
    putSingleHeader(c.modifiable.data(), static_cast<uint32_t>(size));
    return c;
}

// Checks a record the host sends back: a single structure of `size` bytes
// in which the populated fields the host may not change keep their value.
// Refuses (naming the field) and returns false otherwise.
bool checkSentRecord(DcmdContext& ctx, size_t k, size_t size, const Copies& now, const std::vector<Field>& table)
{
    DcmdBuffer* b = ctx.out(k);
    // The buffer may be longer than the record, but the size in the header, tested below, must
    // match exactly.
    if (!b || b->length < size) {
        ctx.rejectInvalidBuffer(k, 0, static_cast<uint32_t>(size));
        return false;
    }
    auto* h = reinterpret_cast<const VT8_API_HEADER_SINGLE*>(b->data);
    if (vt8HeaderType(h->info) != VT8_HEADER_TYPE_SINGLE) {
        ctx.rejectInvalidBuffer(k, 0, 1);
        return false;
    }
    if (h->availableSizeInBytes != size) {
        ctx.rejectInvalidBuffer(k, offsetof(VT8_API_HEADER_SINGLE, availableSizeInBytes), 4);
        return false;
    }
    auto marked = [](const Bytes& mask, const Field& f) {
        return std::any_of(mask.begin() + f.offset, mask.begin() + f.offset + f.width, [](uint8_t x) { return x != 0; });
    };
    for (const Field& f : table) {
        // Two kinds of field are passed over: unpopulated ones, whose content means nothing, and
        // modifiable ones, which the host may change. Nothing here tests the range of a modifiable
        // field, so each setter has to do that itself before storing.
        if (!marked(now.populated, f) || marked(now.modifiable, f)) continue;
        // Raw bytes are compared, and the first differing field in table order is the one named in
        // the refusal. A host should therefore send back the record it read with only the
        // modifiable fields altered.
        if (std::memcmp(b->data + f.offset, now.value.data() + f.offset, f.width) != 0) {
            ctx.rejectInvalidBuffer(k, static_cast<uint32_t>(f.offset), static_cast<uint32_t>(f.width));
            return false;
        }
    }
    return true;
}

// Writes the modifiable fields of a record the host sent into `values`.
bool storeFields(json& values, const uint8_t* rec, const std::vector<Field>& table, const std::set<std::string>& names)
{
    // Tells the State update callback whether anything differs, so sending back an unaltered
    // record that is already stored counts as no change.
    bool changed = false;
    for (const Field& f : table) {
        if (!names.count(f.name)) continue;
        json v = getField(rec, f);
        // `values` may be null, when the callers' indexing has just created it. contains is then
        // false, and the first assignment turns it into an object. If no field is stored it stays
        // null, which objectAt reads as absent.
        if (!values.contains(f.name) || values[f.name] != v) {
            values[f.name] = v;
            changed = true;
        }
    }
    return changed;
}

// Fields a record table names as modifiable: the defaults minus `readOnly`.
std::set<std::string> modifiableOf(const std::vector<std::string>& defaults, const json& section, const char* readOnlyKey,
                                   const std::string& where)
{
    // Without the read-only key every default stays modifiable. The key can only take names away:
    // listing a field that is not among the defaults changes nothing.
    std::set<std::string> readOnly;
    bool given = section.contains(readOnlyKey);
    if (given) readOnly = namesAt(section, readOnlyKey, where);
    std::set<std::string> out;
    for (const std::string& n : defaults)
        if (!readOnly.count(n)) out.insert(n);
    return out;
}

// Copies the raw bytes of a structure, so the result stays valid after the structure is gone.
Bytes bytesOf(const void* p, size_t n)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return Bytes(b, b + n);
}

// Appends the element's memory as it is, padding included, so it suits only plain structures and
// numbers, and callers zero a structure before filling it. The element size given to fillArray has
// to equal sizeof(T), otherwise the elements would be split in the wrong places.
template <typename T>
void append(Bytes& out, const T& element)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&element);
    out.insert(out.end(), p, p + sizeof element);
}

// Changes are made through the root that the update callback receives, which is why the handlers
// capture the controller's index and not a reference to it. The index must be that of an existing
// controller, as indexing a JSON array past its end would extend it.
json& ctrlIn(json& root, size_t index) { return root["controllers"][index]; }

// A "firmwareTimeMs" in the state freezes the clock at that value. Otherwise the time is the
// system clock shifted by "clockOffsetMs", which may be negative: -3600000 gives a controller
// clock one hour behind.
uint64_t nowMs(const json& ctrl, const std::string& where)
{
    if (ctrl.contains("firmwareTimeMs")) return getU64(ctrl, "firmwareTimeMs", 0, where);
    int64_t offset = 0;
    auto it = ctrl.find("clockOffsetMs");
    if (it != ctrl.end() && it->is_number_integer()) offset = it->get<int64_t>();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::system_clock::now().time_since_epoch()).count();
    return static_cast<uint64_t>(ms + offset);
}

// ===========================================================================
// Snapdumps (0x010E....)
// ===========================================================================

constexpr uint8_t kAllSnapdumpCaps = 0x3F;
constexpr uint64_t kDefaultOndemandSize = 70000;

// This table, like the others below, is built once on first use and returned by reference. Its
// order decides which field is named when several fail the check of a sent record.
const std::vector<Field>& snapdumpPropFields()
{
    static const std::vector<Field> t = {
        FIELD(KV8_SNAPDUMP_PROPERTIES, saveCountAcrossPowerCycle, Kind::Num),
        FIELD(KV8_SNAPDUMP_PROPERTIES, capabilities, Kind::Bits),
    };
    return t;
}

// Works on a copy of the "properties" object, so the default capabilities filled in here never
// reach the saved state. Only saveCountAcrossPowerCycle can be modifiable; the capabilities are
// always fixed for the host.
Copies snapdumpProps(const json& ctrl, const std::string& where)
{
    const std::string w = where + ".snapdump";
    const json& sd = objectAt(ctrl, "snapdump", where);
    json values = objectAt(sd, "properties", w);
    if (!values.contains("capabilities")) values["capabilities"] = kAllSnapdumpCaps;
    return buildRecord(values, snapdumpPropFields(), sizeof(KV8_SNAPDUMP_PROPERTIES), w + ".properties",
                       namesAt(sd, "unpopulated", w), modifiableOf({"saveCountAcrossPowerCycle"}, sd, "readOnly", w));
}

// Reads the value copy and not the mask, so the capability bits govern the commands even when the
// state lists that field as unpopulated.
uint8_t snapdumpCaps(const json& ctrl, const std::string& where)
{
    return snapdumpProps(ctrl, where).value[offsetof(KV8_SNAPDUMP_PROPERTIES, capabilities)];
}

// A "snapdumps" entry after its numbers were checked and narrowed to the widths that
// KV8_SNAPDUMP_INFO reports.
struct Snapdump {
    uint8_t id = 0;
    uint64_t timeMs = 0;
    uint32_t size = 0;
    uint8_t trigger = 0;
};

// Reads the stored list in its order. An entry without an id takes its position as id, so the
// third entry becomes snapdump 2.
std::vector<Snapdump> snapdumpsOf(const json& ctrl, const std::string& where)
{
    const std::string w = where + ".snapdump";
    const json& list = arrayAt(objectAt(ctrl, "snapdump", where), "snapdumps", w);
    std::vector<Snapdump> out;
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string wi = w + ".snapdumps[" + std::to_string(i) + "]";
        if (!list[i].is_object()) fatal(wi + " must be an object");
        Snapdump s;
        uint64_t id = getU64(list[i], "id", i, wi);
        uint64_t size = getU64(list[i], "size", 0, wi);
        uint64_t trigger = getU64(list[i], "trigger", 1, wi);
        // The ranges are tested on the 64-bit values, before the casts below could wrap them: an
        // id of 256 would otherwise turn into 0 and be mistaken for another snapdump.
        if (id > 0xFF || trigger > 0xFF || size > 0xFFFFFFFFull) fatal(wi + ": id, trigger or size out of range");
        s.id = static_cast<uint8_t>(id);
        s.size = static_cast<uint32_t>(size);
        s.trigger = static_cast<uint8_t>(trigger);
        s.timeMs = getU64(list[i], "timeMs", 0, wi);
        out.push_back(s);
    }
    return out;
}

// The structure is cleared first because it is sent byte for byte; members not set below, and any
// padding, would otherwise carry stray memory to the host.
KV8_SNAPDUMP_INFO infoOf(const Snapdump& s)
{
    KV8_SNAPDUMP_INFO e;
    std::memset(&e, 0, sizeof e);
    putSingleHeader(reinterpret_cast<uint8_t*>(&e), sizeof e);
    e.timeStampMs = s.timeMs;
    e.sizeInBytes = s.size;
    e.snapdumpId = s.id;
    e.triggerType = s.trigger;
    return e;
}


// Replies with the value record in buffer 2, the populated mask in 3 and the modifiable mask in 4.
// The energy pack and performance monitoring property commands use the same order.
void snapdumpPropGet(DcmdContext& ctx)
{
    Copies c = snapdumpProps(ctx.ctrl(), ctx.where);
    ctx.fill(2, c.value);
    ctx.fill(3, c.populated);
    ctx.fill(4, c.modifiable);
}

// The host sends back a whole record. checkSentRecord makes sure that the fixed fields are
// unaltered, then storeFields picks out the modifiable ones. The modifiable set is computed again
// from the same inputs, so that the check and the store agree.
void snapdumpPropSet(DcmdContext& ctx)
{
    Copies now = snapdumpProps(ctx.ctrl(), ctx.where);
    if (!checkSentRecord(ctx, 2, sizeof(KV8_SNAPDUMP_PROPERTIES), now, snapdumpPropFields())) return;
    // Only reached after checkSentRecord has accepted the buffer, which guarantees that it is
    // present and at least this long.
    Bytes sent(ctx.out(2)->data, ctx.out(2)->data + sizeof(KV8_SNAPDUMP_PROPERTIES));
    std::set<std::string> names = modifiableOf({"saveCountAcrossPowerCycle"}, objectAt(ctx.ctrl(), "snapdump", ctx.where),
                                               "readOnly", ctx.where + ".snapdump");
    size_t index = ctx.index;
    State::instance().update([&](json& root) {
        return storeFields(ctrlIn(root, index)["snapdump"]["properties"], sent.data(), snapdumpPropFields(), names);
    });
}

void snapdumpListGet(DcmdContext& ctx)
{
    std::vector<Snapdump> list = snapdumpsOf(ctx.ctrl(), ctx.where);
    Bytes elements;
    for (const Snapdump& s : list) append(elements, infoOf(s));
    ctx.fillArray(2, list.size(), sizeof(KV8_SNAPDUMP_INFO), elements);
}

// Serves one piece of a snapdump: the request comes in buffer 2 and the piece goes to buffer 3
// behind an 8-byte header. The host reads a whole snapdump by repeating this with growing offsets.
void snapdumpDataGet(DcmdContext& ctx)
{
    DcmdBuffer* req = ctx.out(2);
    if (!req || req->length < sizeof(KV8_SNAPDUMP_DATA_REQUEST)) {
        ctx.rejectInvalidBuffer(2, 0, sizeof(KV8_SNAPDUMP_DATA_REQUEST));
        return;
    }
    KV8_SNAPDUMP_DATA_REQUEST r;
    // Copied out because the request buffer need not be aligned for the structure.
    std::memcpy(&r, req->data, sizeof r);
    if (vt8HeaderType(r.header.info) != VT8_HEADER_TYPE_SINGLE) return ctx.rejectInvalidBuffer(2, 0, 1);
    DcmdBuffer* data = ctx.in(3);
    // The length is tested against 8 before 8 is subtracted, as the unsigned difference would
    // otherwise wrap to a huge room. A missing or small data buffer is reported against the
    // request's pieceLength too.
    if (r.pieceLength == 0 || !data || data->length < 8 || r.pieceLength > data->length - 8)
        return ctx.rejectInvalidBuffer(2, offsetof(KV8_SNAPDUMP_DATA_REQUEST, pieceLength), 4);
    std::vector<Snapdump> list = snapdumpsOf(ctx.ctrl(), ctx.where);
    auto it = std::find_if(list.begin(), list.end(), [&](const Snapdump& s) { return s.id == r.snapdumpId; });
    if (it == list.end()) return ctx.reject(kDcmdSnapdumpNotPresent);
    // An offset equal to the size is already refused, so a host must stop at the snapdump's size
    // and cannot probe for an empty last piece. A snapdump of size 0 has no readable offset.
    if (r.pieceOffset >= it->size) return ctx.rejectInvalidBuffer(2, offsetof(KV8_SNAPDUMP_DATA_REQUEST, pieceOffset), 4);
    // The last piece may be shorter than asked. With size 70000, offset 65536 and a requested
    // 16384, the rest is 4464 bytes, and the header then states 4472. The subtraction cannot wrap
    // because the offset was checked just above.
    uint32_t n = std::min(r.pieceLength, it->size - r.pieceOffset);
    Bytes piece(8 + n);
    putSingleHeader(piece.data(), 8 + n);
    // The contents are not kept in the state; each byte is computed from the snapdump's id and its
    // absolute offset, so pieces of different lengths fit together.
    for (uint32_t i = 0; i < n; ++i) piece[8 + i] = snapdumpByte(it->id, r.pieceOffset + i);
    // A fault may make the piece claim another length than it carries.
    if (ctx.fault.is_object() && ctx.fault.contains("availableSizeInBytes"))
        put32(piece.data() + offsetof(VT8_API_HEADER_SINGLE, availableSizeInBytes),
              getU64(ctx.fault, "availableSizeInBytes", 0, ctx.where + ".faults"));
    ctx.fill(3, piece);
}

// Empties the snapdump list only; data saved by the enhanced request has its own clear command.
void snapdumpClear(DcmdContext& ctx)
{
    if (!checkCtrlRef(ctx, ctx.mb32(0))) return;
    if (!(snapdumpCaps(ctx.ctrl(), ctx.where) & KV8_SNAPDUMP_CAP_CLEAR_ALL)) return ctx.reject(kDcmdCtrlUnsupported);
    size_t index = ctx.index;
    State::instance().update([&](json& root) {
        json& c = ctrlIn(root, index);
        // An absent or empty list counts as success without a change. The contains tests come
        // first because indexing a missing key would add it to the state.
        if (!c.contains("snapdump") || !c["snapdump"].contains("snapdumps") || c["snapdump"]["snapdumps"].empty())
            return false;
        c["snapdump"]["snapdumps"] = json::array();
        return true;
    });
}

// 0x010E0600: takes a snapdump now. Buffer 2 the reply, 3 the debug file of
// an enhanced request, 4 and 5 the function list and its results.
void snapdumpOndemand(DcmdContext& ctx)
{
    if (!checkCtrlRef(ctx, ctx.mb32(0))) return;
    json& c = ctx.ctrl();
    const std::string w = ctx.where + ".snapdump";
    uint8_t caps = snapdumpCaps(c, ctx.where);
    if (!(caps & KV8_SNAPDUMP_CAP_ONDEMAND)) return ctx.reject(kDcmdOndemandNotAllowed);
    // Kind 0 needs no further capability, kind 1 brings a debug file in buffer 3 and kind 2
    // depends on the external TTY capability. A kind the controller lacks is refused like an
    // unknown one, at mailbox byte 4.
    uint8_t kind = ctx.mb8(4);
    if (kind > 2) return ctx.rejectInvalidMailbox(4, 0, 1);
    if (kind == 2 && !(caps & KV8_SNAPDUMP_CAP_EXT_TTY)) return ctx.rejectInvalidMailbox(4, 0, 1);
    if (kind == 1) {
        if (!(caps & KV8_SNAPDUMP_CAP_ENHANCED_DEBUG)) return ctx.rejectInvalidMailbox(4, 0, 1);
        DcmdBuffer* in = ctx.out(3);
        if (!in) return ctx.rejectInvalidBuffer(3, 0, 1);
        uint32_t declared = get32(in->data + offsetof(VT8_API_HEADER_SINGLE, availableSizeInBytes));
        if (vt8HeaderType(in->data[0]) != VT8_HEADER_TYPE_SINGLE) return ctx.rejectInvalidBuffer(3, 0, 1);
        // The declared size includes the 8-byte header, so a size of 8 would mean a file without
        // content and is refused.
        if (declared <= 8 || declared > in->length) return ctx.rejectInvalidBuffer(3, 4, 4);
    }
    // The functions the snapdump is to cover must be the controller's own.
    std::vector<uint32_t> functions;
    // The list is optional. Without one no function is checked, and buffer 5 is left alone at the
    // end.
    if (DcmdBuffer* list = ctx.out(4)) {
        if (!(caps & KV8_SNAPDUMP_CAP_FUNC_SPECIFIC)) return ctx.reject(kDcmdCtrlUnsupported);
        auto* h = reinterpret_cast<const VT8_API_HEADER_ARRAY*>(list->data);
        if (list->length < 8 || vt8HeaderType(h->info) != VT8_HEADER_TYPE_ARRAY) return ctx.rejectInvalidBuffer(4, 0, 1);
        if (h->sizeOfEachElementInBytes != 4) return ctx.rejectInvalidBuffer(4, 6, 2);
        if (h->availableNumberOfElements == 0 || 8u + 4u * h->availableNumberOfElements > list->length)
            return ctx.rejectInvalidBuffer(4, 2, 2);
        std::set<uint64_t> known;
        const json& fl = arrayAt(c, "functions", ctx.where);
        // A function without an id takes its position in the list as id.
        for (size_t i = 0; i < fl.size(); ++i) known.insert(getU64(fl[i], "id", i, ctx.where + ".functions"));
        // A controller that lists no functions is treated as having function 0 alone.
        if (fl.empty()) known.insert(0);
        for (uint16_t i = 0; i < h->availableNumberOfElements; ++i) {
            uint32_t f = get32(list->data + 8 + 4 * i);
            // The refusal points at the offending element: the fourth one lies at offset 8 + 4 * 3
            // = 20.
            if (!known.count(f)) return ctx.rejectInvalidBuffer(4, 8 + 4u * i, 4);
            functions.push_back(f);
        }
    }
    std::vector<Snapdump> list = snapdumpsOf(c, ctx.where);
    const json& sd = objectAt(c, "snapdump", ctx.where);
    // Absent or 0 means no limit. At the limit the command is refused; no older snapdump makes way
    // for the new one.
    uint64_t maxStored = getU64(sd, "maxStored", 0, w);
    if (maxStored && list.size() >= maxStored) return ctx.reject(kDcmdSnapdumpExisting);
    std::set<uint8_t> used;
    for (const Snapdump& s : list) used.insert(s.id);
    // An id has 8 bits. With all 256 in use the search for a free one below would never end, so
    // this test has to come before it.
    if (used.size() >= 256) return ctx.reject(kDcmdSnapdumpExisting);
    // Starts at id 0 and takes the lowest free one: with 0, 1 and 3 in use the new snapdump
    // becomes 2. An id freed by a clear is used again.
    Snapdump s;
    while (used.count(s.id)) ++s.id;
    s.timeMs = nowMs(c, ctx.where);
    uint64_t size = getU64(sd, "ondemandSize", kDefaultOndemandSize, w);
    if (size == 0 || size > 0xFFFFFFFFull) fatal(w + ".ondemandSize out of range");
    s.size = static_cast<uint32_t>(size);
    // Marks the entry as taken on demand; a stored entry that gives no trigger is read as 1
    // instead.
    s.trigger = 2;

    size_t index = ctx.index;
    // The first change to the state, made only after every refusal has been ruled out, so a
    // refused request leaves no trace.
    State::instance().update([&](json& root) {
        json& entry = ctrlIn(root, index)["snapdump"]["snapdumps"];
        // Indexing creates missing members as null, so the list is made an array before the entry
        // is added.
        if (!entry.is_array()) entry = json::array();
        entry.push_back({{"id", s.id}, {"timeMs", s.timeMs}, {"size", s.size}, {"trigger", s.trigger}});
        return true;
    });
    // The reply is built from the same values as the stored entry, so it agrees with what
    // snapdumpListGet reports for it later.
    KV8_SNAPDUMP_INFO reply = infoOf(s);
    ctx.fill(2, bytesOf(&reply, sizeof reply));
    // Returns the checked function ids in the order the host sent them, repeats included.
    if (!functions.empty()) {
        Bytes results;
        for (uint32_t f : functions) append(results, f);
        ctx.fillArray(5, functions.size(), 4, results);
    }
}

void snapdumpEnhancedSet(DcmdContext& ctx)
{
    if (!checkCtrlRef(ctx, ctx.mb32(0))) return;
    if (!(snapdumpCaps(ctx.ctrl(), ctx.where) & KV8_SNAPDUMP_CAP_ENHANCED_DEBUG)) return ctx.reject(kDcmdCtrlUnsupported);
    DcmdBuffer* rec = ctx.out(2);
    if (!rec || rec->length < 8 || vt8HeaderType(rec->data[0]) != VT8_HEADER_TYPE_SINGLE) return ctx.rejectInvalidBuffer(2, 0, 1);
    uint32_t declared = get32(rec->data + offsetof(VT8_API_HEADER_SINGLE, availableSizeInBytes));
    if (declared <= 8 || declared > rec->length) return ctx.rejectInvalidBuffer(2, 4, 4);
    uint32_t faultCode = ctx.mb32(1);
    size_t index = ctx.index;
    State::instance().update([&](json& root) {
        // Only the fault code and the length of the data are kept, not the data itself. The 8
        // bytes of the header are taken off: a declared size of 264 is stored as 256. A later
        // request replaces the earlier one.
        ctrlIn(root, index)["snapdump"]["enhanced"] = {{"faultCode", faultCode}, {"dataSize", declared - 8}};
        return true;
    });
}

void snapdumpEnhancedClear(DcmdContext& ctx)
{
    if (!checkCtrlRef(ctx, ctx.mb32(0))) return;
    if (!(snapdumpCaps(ctx.ctrl(), ctx.where) & KV8_SNAPDUMP_CAP_ENHANCED_DEBUG)) return ctx.reject(kDcmdCtrlUnsupported);
    size_t index = ctx.index;
    State::instance().update([&](json& root) {
        json& c = ctrlIn(root, index);
        // erase returns how many members it removed, so clearing when nothing was saved succeeds
        // and reports no change.
        return c.contains("snapdump") && c["snapdump"].erase("enhanced") > 0;
    });
}

// ===========================================================================
// Energy pack (0x07......)
// ===========================================================================

const std::vector<Field>& epackStatusFields()
{
    using S = KV8_EPACK_STATUS;
    static const std::vector<Field> t = {
        FIELD(S, packType, Kind::Num),          FIELD(S, packSubType, Kind::Num), FIELD(S, learnCapabilities, Kind::Bits),
        FIELD(S, voltage, Kind::Num),           FIELD(S, temperature, Kind::Signed),
        FIELD(S, statusConditions, Kind::Bits), FIELD(S, errorMask, Kind::Bits),  FIELD(S, warningMask, Kind::Bits),
    };
    return t;
}

const std::vector<Field>& epackDetailedFields()
{
    using S = KV8_EPACK_DETAILED_STATUS;
    static const std::vector<Field> t = {
        FIELD(S, packType, Kind::Num),          FIELD(S, packSubType, Kind::Num),
        FIELD(S, chargerStatus, Kind::Num),     FIELD(S, chargePercent, Kind::Num),
        FIELD(S, remainingCapacity, Kind::Num), FIELD(S, fullCapacity, Kind::Num),
        FIELD(S, timeToFullMinutes, Kind::Num), FIELD(S, chargeCycleCount, Kind::Num),
        FIELD(S, marginOfErrorPercent, Kind::Num), FIELD(S, remainingCapacityAlarm, Kind::Num),
        FIELD(S, remainingTimeAlarm, Kind::Num), FIELD(S, currentMa, Kind::Signed),
    };
    return t;
}

const std::vector<Field>& epackPropFields()
{
    using S = KV8_EPACK_PROPERTIES;
    static const std::vector<Field> t = {
        FIELD(S, bbuMode, Kind::Num),           FIELD(S, autoLearnMode, Kind::Num),
        FIELD(S, learnDelayHours, Kind::Num),   FIELD(S, executionFrequency, Kind::Num),
        FIELD(S, nextLearnTimeMs, Kind::Num),   FIELD(S, lastLearnTimeMs, Kind::Num),
    };
    return t;
}

// bbuMode and lastLearnTimeMs are missing here, so a host that sends either of them altered is
// refused whenever the field is populated.
const std::vector<std::string> kEpackModifiable = {"autoLearnMode", "learnDelayHours", "executionFrequency",
                                                    "nextLearnTimeMs"};

// The pack type chooses which of two structures lies over the vital product data record. For any
// other type the table is empty: the record then holds just its header, and buildRecord treats
// every "vpd" field given in the state as unknown and stops.
const std::vector<Field>& vpdFields(uint8_t packType)
{
    using C = KV8_EPACK_VPD_SUPERCAP;
    using B = KV8_EPACK_VPD_BATTERY;
    static const std::vector<Field> supercap = {
        FIELD(C, pcbVersion, Kind::Text),          FIELD(C, packVersion, Kind::Text),
        NAMED(C, serialNumberBE, "serialNumber", Kind::BigEndian),
        FIELD(C, manufactureDate, Kind::Num),      FIELD(C, designCapacity, Kind::Num),
        FIELD(C, manufacturer, Kind::Text),        FIELD(C, capAssembler, Kind::Text),
        FIELD(C, chemistry, Kind::Text),           FIELD(C, pcbAssembly, Kind::Text),
        FIELD(C, packAssembly, Kind::Text),        FIELD(C, criticalTemperature, Kind::Signed),
        FIELD(C, maxTemperature, Kind::Signed),    FIELD(C, designVoltage, Kind::Num),
        FIELD(C, deviceName, Kind::Text),          FIELD(C, moduleVersion, Kind::Text),
    };
    static const std::vector<Field> battery = {
        FIELD(B, manufactureDate, Kind::Num),      FIELD(B, designCapacity, Kind::Num),
        FIELD(B, designVoltage, Kind::Num),        FIELD(B, specInfo, Kind::Num),
        FIELD(B, serialNumber, Kind::Num),         FIELD(B, packStatConfiguration, Kind::Num),
        FIELD(B, manufacturer, Kind::Text),        FIELD(B, deviceName, Kind::Text),
        FIELD(B, chemistry, Kind::Text),           FIELD(B, manufacturingDataLength, Kind::Num),
        FIELD(B, manufacturingData, Kind::Text),   FIELD(B, transparentLearns, Kind::Num),
        FIELD(B, moduleVersion, Kind::Text),       FIELD(B, appData, Kind::Num),
    };
    static const std::vector<Field> none;
    return packType == 1 ? supercap : packType == 2 ? battery : none;
}

// The energy pack section, or null when the controller has no pack.
const json* epackOf(DcmdContext& ctx)
{
    // A null section means no pack, as an absent one does. The refusal is already made here, so
    // callers just return on a null pointer.
    json& c = ctx.ctrl();
    auto it = c.find("energyPack");
    if (it == c.end() || it->is_null()) {
        ctx.reject(kDcmdDeviceNotFound);
        return nullptr;
    }
    if (!it->is_object()) fatal(ctx.where + ".energyPack must be an object");
    return &*it;
}

// No unpopulated list is passed, so every status field counts as populated; the status command
// accordingly sends no mask for this record.
Copies epackStatus(const json& ep, const std::string& w)
{
    return buildRecord(objectAt(ep, "status", w), epackStatusFields(), sizeof(KV8_EPACK_STATUS), w + ".status");
}

// Used by the get, the set and the check at load alike, so all three apply the same defaults and
// masks.
Copies epackProps(const json& ep, const std::string& w)
{
    return buildRecord(objectAt(ep, "properties", w), epackPropFields(), sizeof(KV8_EPACK_PROPERTIES),
                       w + ".properties", namesAt(ep, "propertiesUnpopulated", w),
                       modifiableOf(kEpackModifiable, ep, "propertiesReadOnly", w));
}

// Buffer 2 receives the status, 3 the detailed record and 4 the populated mask of the detailed
// record only.
void epackStatusGet(DcmdContext& ctx)
{
    const json* ep = epackOf(ctx);
    if (!ep) return;
    const std::string w = ctx.where + ".energyPack";
    Copies status = epackStatus(*ep, w);
    // The detailed record repeats the pack's type unless it says otherwise.
    json detailed = objectAt(*ep, "detailed", w);
    // `detailed` is a copy, so the type filled in here goes into the reply and not into the saved
    // state.
    if (!detailed.contains("packType")) detailed["packType"] = status.value[offsetof(KV8_EPACK_STATUS, packType)];
    if (!detailed.contains("packSubType"))
        detailed["packSubType"] = status.value[offsetof(KV8_EPACK_STATUS, packSubType)];
    Copies d = buildRecord(detailed, epackDetailedFields(), sizeof(KV8_EPACK_DETAILED_STATUS), w + ".detailed",
                           namesAt(*ep, "detailedUnpopulated", w));
    ctx.fill(2, status.value);
    ctx.fill(3, d.value);
    ctx.fill(4, d.populated);
}

void epackVpdGet(DcmdContext& ctx)
{
    const json* ep = epackOf(ctx);
    if (!ep) return;
    const std::string w = ctx.where + ".energyPack";
    // The type comes from the status record and not from the "vpd" section, so changing packType
    // in the state also changes which field names "vpd" may hold.
    uint8_t type = epackStatus(*ep, w).value[offsetof(KV8_EPACK_STATUS, packType)];
    Copies v = buildRecord(objectAt(*ep, "vpd", w), vpdFields(type), sizeof(KV8_EPACK_VPD), w + ".vpd",
                           namesAt(*ep, "vpdUnpopulated", w));
    ctx.fill(2, v.value);
    ctx.fill(3, v.populated);
}

void epackPropGet(DcmdContext& ctx)
{
    const json* ep = epackOf(ctx);
    if (!ep) return;
    Copies p = epackProps(*ep, ctx.where + ".energyPack");
    ctx.fill(2, p.value);
    ctx.fill(3, p.populated);
    ctx.fill(4, p.modifiable);
}

void epackPropSet(DcmdContext& ctx)
{
    const json* ep = epackOf(ctx);
    if (!ep) return;
    const std::string w = ctx.where + ".energyPack";
    Copies now = epackProps(*ep, w);
    if (!checkSentRecord(ctx, 2, sizeof(KV8_EPACK_PROPERTIES), now, epackPropFields())) return;
    Bytes sent(ctx.out(2)->data, ctx.out(2)->data + sizeof(KV8_EPACK_PROPERTIES));
    // checkSentRecord does not look into modifiable fields, so their range is tested here:
    // autoLearnMode may be 0, 1 or 2.
    if (sent[offsetof(KV8_EPACK_PROPERTIES, autoLearnMode)] > 2)
        return ctx.rejectInvalidBuffer(2, offsetof(KV8_EPACK_PROPERTIES, autoLearnMode), 1);
    std::set<std::string> names = modifiableOf(kEpackModifiable, *ep, "propertiesReadOnly", w);
    // Unpopulated fields are not compared by checkSentRecord, so whatever bytes the host left in
    // them would be saved if their names stayed in the set.
    for (const std::string& n : namesAt(*ep, "propertiesUnpopulated", w)) names.erase(n);
    size_t index = ctx.index;
    State::instance().update([&](json& root) {
        return storeFields(ctrlIn(root, index)["energyPack"]["properties"], sent.data(), epackPropFields(), names);
    });
}

// 0x07030000: starts a learn cycle, which shows as "learn cycle active" in
// the status conditions until the state file says otherwise.
void epackLearnStart(DcmdContext& ctx)
{
    if (!checkCtrlRef(ctx, ctx.mb32(0))) return;
    const json* ep = epackOf(ctx);
    if (!ep) return;
    Copies status = epackStatus(*ep, ctx.where + ".energyPack");
    auto* s = reinterpret_cast<const KV8_EPACK_STATUS*>(status.value.data());
    // Bit 0 of the learn capabilities must be set, or the pack cannot start a learn cycle on
    // request.
    if (!(s->learnCapabilities & 0x01)) return ctx.reject(kDcmdCtrlUnsupported);
    if (s->statusConditions & KV8_EPACK_LEARN_CYCLE_ACTIVE) return ctx.reject(kDcmdGeneric, kReasonInProgress);
    // The flag is added to the conditions already present, so others that the state file sets
    // survive the start.
    uint32_t conditions = s->statusConditions | KV8_EPACK_LEARN_CYCLE_ACTIVE;
    size_t index = ctx.index;
    State::instance().update([&](json& root) {
        ctrlIn(root, index)["energyPack"]["status"]["statusConditions"] = conditions;
        return true;
    });
}

// ===========================================================================
// SAS PHYs and PCIe lanes (0x08......, 0x09......)
// ===========================================================================

const json& phyList(DcmdContext& ctx, const char* key) { return phyArray(ctx.ctrl(), key, ctx.where); }

// The path of one list entry as error messages show it, ending for example in ".sasPhys[2]".
std::string itemWhere(DcmdContext& ctx, const char* key, size_t i)
{
    return ctx.where + "." + key + "[" + std::to_string(i) + "]";
}

void sasPhyListGet(DcmdContext& ctx)
{
    const json& list = phyList(ctx, "sasPhys");
    Bytes elements;
    for (size_t i = 0; i < list.size(); ++i) append(elements, sasPhyOf(list[i], i, itemWhere(ctx, "sasPhys", i)));
    ctx.fillArray(2, list.size(), sizeof(KV8_SAS_PHY_CONNECTION), elements);
}

void pcieLaneListGet(DcmdContext& ctx)
{
    const json& list = phyList(ctx, "pcieLanes");
    Bytes elements;
    for (size_t i = 0; i < list.size(); ++i) append(elements, laneOf(list[i], i, itemWhere(ctx, "pcieLanes", i)));
    ctx.fillArray(2, list.size(), sizeof(KV8_PCIE_LANE_CONNECTION), elements);
}

// A speed code is one supported bit.
bool speedOk(uint8_t code, uint16_t supported) { return code && !(code & (code - 1)) && (supported & code); }

// The elements of a speed request (checked header), or false after refusing.
bool speedRequest(DcmdContext& ctx, std::vector<KV8_LINK_SPEED_CONTROL>& out)
{
    DcmdBuffer* b = ctx.out(2);
    if (!b || b->length < 8) {
        ctx.rejectInvalidBuffer(2, 0, 8);
        return false;
    }
    auto* h = reinterpret_cast<const VT8_API_HEADER_ARRAY*>(b->data);
    if (vt8HeaderType(h->info) != VT8_HEADER_TYPE_ARRAY) {
        ctx.rejectInvalidBuffer(2, 0, 1);
        return false;
    }
    if (h->sizeOfEachElementInBytes != sizeof(KV8_LINK_SPEED_CONTROL)) {
        ctx.rejectInvalidBuffer(2, offsetof(VT8_API_HEADER_ARRAY, sizeOfEachElementInBytes), 2);
        return false;
    }
    size_t n = h->availableNumberOfElements;
    // The sum is formed in size_t, wide enough for the largest element count the header can hold,
    // so a big count cannot wrap around and pass the length test.
    if (n == 0 || 8 + n * sizeof(KV8_LINK_SPEED_CONTROL) > b->length) {
        ctx.rejectInvalidBuffer(2, offsetof(VT8_API_HEADER_ARRAY, availableNumberOfElements), 2);
        return false;
    }
    out.resize(n);
    // The elements are copied into a vector because the buffer need not be aligned for them; the
    // callers then work without looking at the buffer again.
    std::memcpy(out.data(), b->data + 8, n * sizeof(KV8_LINK_SPEED_CONTROL));
    return true;
}

// The byte offset of one field of element i, for refusals: 8 bytes of array header, then 8 bytes
// per element. Field 0 is the number, 1 and 2 are the two speeds, so speed[0] of the third element
// is at 8 + 16 + 1 = 25.
constexpr uint32_t speedOffset(size_t i, size_t field) { return static_cast<uint32_t>(8 + 8 * i + field); }

// 0x08020000: minimum and maximum link rate of SAS PHYs. All elements are
// checked before any is applied.
void sasPhySpeedSet(DcmdContext& ctx)
{
    if (!checkCtrlRef(ctx, ctx.mb32(0))) return;
    std::vector<KV8_LINK_SPEED_CONTROL> req;
    if (!speedRequest(ctx, req)) return;
    const json& list = phyList(ctx, "sasPhys");
    // Remembers, for each request element, the position in the list of the PHY it names. The two
    // can differ, since a PHY's number need not be its place in the list.
    std::vector<size_t> at(req.size());
    for (size_t i = 0; i < req.size(); ++i) {
        size_t j = 0;
        while (j < list.size() && sasPhyOf(list[j], j, itemWhere(ctx, "sasPhys", j)).phy != req[i].number) ++j;
        if (j == list.size()) return ctx.rejectInvalidBuffer(2, speedOffset(i, 0), 1);
        uint16_t supported = sasPhyOf(list[j], j, itemWhere(ctx, "sasPhys", j)).supportedLinkSpeeds;
        if (!speedOk(req[i].speed[0], supported)) return ctx.rejectInvalidBuffer(2, speedOffset(i, 1), 1);
        // Both codes have passed as single bits, so comparing them as numbers compares their bit
        // positions: a maximum below the minimum is refused, and equal values are allowed.
        if (!speedOk(req[i].speed[1], supported) || req[i].speed[1] < req[i].speed[0])
            return ctx.rejectInvalidBuffer(2, speedOffset(i, 2), 1);
        at[i] = j;
    }
    size_t index = ctx.index;
    State::instance().update([&](json& root) {
        json& phys = ctrlIn(root, index)["sasPhys"];
        // When the same PHY is named twice, the later element sets the limits that remain.
        for (size_t i = 0; i < req.size(); ++i) {
            json& p = phys[at[i]];
            p["minLinkSpeed"] = req[i].speed[0];
            p["maxLinkSpeed"] = req[i].speed[1];
            uint64_t neg = getU64(p, "negotiatedLinkSpeed", 0, "sasPhys");
            // A link running above the new maximum is brought down to it: a negotiated code of 8
            // under a maximum of 4 becomes 4. A link below the new minimum keeps its speed, and an
            // absent value reads as 0 and stays absent.
            if (neg > req[i].speed[1]) p["negotiatedLinkSpeed"] = req[i].speed[1];
        }
        return true;
    });
}

// 0x09020000: the lane speed of whole PCIe links.
void pcieLaneSpeedSet(DcmdContext& ctx)
{
    if (!checkCtrlRef(ctx, ctx.mb32(0))) return;
    std::vector<KV8_LINK_SPEED_CONTROL> req;
    if (!speedRequest(ctx, req)) return;
    const json& list = phyList(ctx, "pcieLanes");
    std::vector<KV8_PCIE_LANE_CONNECTION> lanes;
    // The lanes are converted once, in list order, so lanes[j] here and stored[j] in the update
    // below are the same lane.
    for (size_t j = 0; j < list.size(); ++j) lanes.push_back(laneOf(list[j], j, itemWhere(ctx, "pcieLanes", j)));
    for (size_t i = 0; i < req.size(); ++i) {
        // A link may have several lanes. Every lane of it must support the speed, so a single lane
        // that lacks the code refuses the request for the whole link. Of the element's two speeds
        // only the first is used.
        bool any = false, ok = true;
        for (const auto& l : lanes)
            if (l.linkNumber == req[i].number) {
                any = true;
                ok = ok && speedOk(req[i].speed[0], l.supportedLaneSpeeds);
            }
        if (!any) return ctx.rejectInvalidBuffer(2, speedOffset(i, 0), 1);
        if (!ok) return ctx.rejectInvalidBuffer(2, speedOffset(i, 1), 1);
    }
    size_t index = ctx.index;
    State::instance().update([&](json& root) {
        json& stored = ctrlIn(root, index)["pcieLanes"];
        for (const auto& r : req)
            for (size_t j = 0; j < lanes.size(); ++j) {
                if (lanes[j].linkNumber != r.number) continue;
                stored[j]["maxLaneSpeed"] = r.speed[0];
                // Lanes running faster than the new maximum are lowered to it; slower ones keep
                // their negotiated speed.
                if (lanes[j].negotiatedLaneSpeed > r.speed[0]) stored[j]["negotiatedLaneSpeed"] = r.speed[0];
            }
        return true;
    });
}

// ===========================================================================
// Platform security (0x0106....)
// ===========================================================================

constexpr uint64_t kDefaultPsecMaxSize = 4096;

// The summary record together with the state section it was read from. `section` points into the
// state, or at the shared empty object, so handlers finish reading through it before they update
// the state.
struct Psec {
    KV8_PSEC_SUMMARY summary;
    const json* section = nullptr;
    std::string where;
};

constexpr uint8_t kAllPsecOperations =
    KV8_PSEC_OP_EXPORT | KV8_PSEC_OP_IMPORT | KV8_PSEC_OP_READ | KV8_PSEC_OP_INVALIDATE;

// Without a "platformSecurity" section the group and slot counts are 0. The info command then
// reports no slots, and checkSlot refuses each slot command.
Psec psecOf(DcmdContext& ctx)
{
    Psec p;
    p.where = ctx.where + ".platformSecurity";
    p.section = &objectAt(ctx.ctrl(), "platformSecurity", ctx.where);
    const json& s = *p.section;
    std::memset(&p.summary, 0, sizeof p.summary);
    putSingleHeader(reinterpret_cast<uint8_t*>(&p.summary), sizeof p.summary);
    p.summary.slotGroupCount = byteOf(s, "slotGroupCount", 0, p.where);
    p.summary.slotCount = byteOf(s, "slotCount", 0, p.where);
    uint64_t max = getU64(s, "maxDataSize", kDefaultPsecMaxSize, p.where);
    // At this upper bound the 12 bytes that psecRecord adds to the data still fit in a 32-bit
    // length.
    if (max > 0xFFFFFFF0ull) fatal(p.where + ".maxDataSize out of range");
    p.summary.maxDataSize = static_cast<uint32_t>(max);
    p.summary.protocol = byteOf(s, "protocol", 0, p.where);
    p.summary.authSessionsRequired = getBool(s, "authSessionsRequired", false, p.where) ? 1 : 0;
    p.summary.provisioningMode = byteOf(s, "provisioningMode", 0, p.where);
    p.summary.operations = byteOf(s, "operations", kAllPsecOperations, p.where);
    return p;
}

// The state of one slot: {"slotGroup", "slot", "writeOnce", "chain" (hex)}.
const json* slotOf(const Psec& p, uint8_t group, uint8_t slot)
{
    // The first matching entry wins, and an entry without a group or slot number reads as 0. A
    // null result means only that nothing is stored for the slot; whether the slot exists is for
    // checkSlot to decide.
    for (const json& e : arrayAt(*p.section, "slots", p.where))
        if (getU64(e, "slotGroup", 0, p.where) == group && getU64(e, "slot", 0, p.where) == slot) return &e;
    return nullptr;
}

// An unknown slot and one without a chain both give no bytes, so callers can test for an empty
// slot in one way.
Bytes chainOf(const Psec& p, const json* slot)
{
    if (!slot) return {};
    return fromHex(getString(*slot, "chain", "", p.where + ".slots"), p.where + ".slots.chain");
}

// A write-once slot is sealed only once it holds a chain. While it is empty it still accepts an
// export and an import.
bool sealed(const Psec& p, const json* slot)
{
    return slot && getBool(*slot, "writeOnce", false, p.where + ".slots") && !chainOf(p, slot).empty();
}

// The slot group and slot of b[0] and b[1] must exist.
bool checkSlot(DcmdContext& ctx, const Psec& p)
{
    // Groups and slots count from 0, so a number equal to the count is already out of range.
    if (ctx.mb8(0) >= p.summary.slotGroupCount) {
        ctx.rejectInvalidMailbox(0, 0, 1);
        return false;
    }
    if (ctx.mb8(1) >= p.summary.slotCount) {
        ctx.rejectInvalidMailbox(1, 0, 1);
        return false;
    }
    return true;
}

// A platform-security data record: availableSizeInBytes is the data length
// alone; the record has 4 spare bytes after the data.
Bytes psecRecord(const Bytes& data)
{
    // The record holds 8 bytes of header, the data and 4 zero bytes: 100 bytes of data make 112,
    // while the header states 100. This differs from a snapdump piece, whose header counts itself.
    Bytes r(data.size() + 12, 0);
    putSingleHeader(r.data(), static_cast<uint32_t>(data.size()));
    std::copy(data.begin(), data.end(), r.begin() + 8);
    return r;
}

// Sends the summary in buffer 2 and the slots, versions, certificate algorithms and measurement
// algorithms as arrays in buffers 3 to 6.
void psecInfoGet(DcmdContext& ctx)
{
    Psec p = psecOf(ctx);
    const json& s = *p.section;
    Bytes slots, versions, certs, meas;
    size_t nSlots = 0;
    // Every slot of every group gets an element, also those with no entry in the state, which
    // appear with no flags set. Two groups of four slots give eight elements.
    for (uint8_t g = 0; g < p.summary.slotGroupCount; ++g)
        for (uint8_t i = 0; i < p.summary.slotCount; ++i, ++nSlots) {
            KV8_PSEC_SLOT_STATUS e{};
            const json* slot = slotOf(p, g, i);
            if (!chainOf(p, slot).empty()) e.flags |= KV8_PSEC_SLOT_IN_USE;
            if (slot && getBool(*slot, "writeOnce", false, p.where + ".slots")) e.flags |= KV8_PSEC_SLOT_WRITE_ONCE;
            e.slotGroup = g;
            e.slot = i;
            append(slots, e);
        }
    const json& vl = arrayAt(s, "versions", p.where);
    for (const json& v : vl) {
        // "1.2.3": hexadecimal digits, as the version bytes hold them.
        std::string t = v.is_string() ? v.get<std::string>() : "";
        unsigned d[3] = {0, 0, 0};
        // Each part must be a single hexadecimal digit, because it is stored in 4 bits below;
        // "1.16.0" parses as 0x16 and is refused.
        if (std::sscanf(t.c_str(), "%x.%x.%x", &d[0], &d[1], &d[2]) != 3 || d[0] > 15 || d[1] > 15 || d[2] > 15)
            fatal(p.where + ".versions: \"" + t + "\" is not a version d.d.d");
        KV8_PSEC_VERSION e{};
        // The first part goes to the low half of the byte and the second to the high half: "1.2.3"
        // gives 0x21 and then 0x03.
        e.digits[0] = static_cast<uint8_t>(d[0] | (d[1] << 4));
        e.digits[1] = static_cast<uint8_t>(d[2]);
        append(versions, e);
    }
    const json& cl = arrayAt(s, "certAlgorithms", p.where);
    for (const json& c : cl) {
        KV8_PSEC_CERT_ALGO e{};
        e.slotGroup = byteOf(c, "slotGroup", 0, p.where + ".certAlgorithms");
        e.baseAsymAlgo = static_cast<uint32_t>(getU64(c, "baseAsymAlgo", 0, p.where + ".certAlgorithms"));
        e.baseHashAlgo = static_cast<uint32_t>(getU64(c, "baseHashAlgo", 0, p.where + ".certAlgorithms"));
        append(certs, e);
    }
    const json& ml = arrayAt(s, "measAlgorithms", p.where);
    for (const json& m : ml) {
        KV8_PSEC_MEAS_ALGO e{};
        e.measurementSpec = byteOf(m, "measurementSpec", 1, p.where + ".measAlgorithms");
        e.measurementHashAlgo = static_cast<uint32_t>(getU64(m, "measurementHashAlgo", 0, p.where + ".measAlgorithms"));
        append(meas, e);
    }
    ctx.fill(2, bytesOf(&p.summary, sizeof p.summary));
    ctx.fillArray(3, nSlots, sizeof(KV8_PSEC_SLOT_STATUS), slots);
    ctx.fillArray(4, vl.size(), sizeof(KV8_PSEC_VERSION), versions);
    ctx.fillArray(5, cl.size(), sizeof(KV8_PSEC_CERT_ALGO), certs);
    ctx.fillArray(6, ml.size(), sizeof(KV8_PSEC_MEAS_ALGO), meas);
}

// Fills data-in record k with `data`, refusing when the record cannot hold it.
void fillPsecRecord(DcmdContext& ctx, size_t k, const Bytes& data)
{
    DcmdBuffer* b = ctx.in(k);
    // The buffer must hold the header, the data and the 4 trailing bytes. Testing for 12 first
    // keeps the subtraction from wrapping on a tiny buffer.
    if (!b || b->length < 12 || data.size() > b->length - 12)
        return ctx.rejectInvalidBuffer(k, offsetof(VT8_API_HEADER_SINGLE, availableSizeInBytes), 4);
    Bytes r = psecRecord(data);
    // A fault may make the record claim another length than it carries.
    if (ctx.fault.is_object() && ctx.fault.contains("availableSizeInBytes"))
        put32(r.data() + offsetof(VT8_API_HEADER_SINGLE, availableSizeInBytes),
              static_cast<uint32_t>(getU64(ctx.fault, "availableSizeInBytes", 0, ctx.where + ".faults")));
    ctx.fill(k, r);
}

// An empty slot is not an error: the host receives a record that states a data length of 0.
void psecSlotRead(DcmdContext& ctx)
{
    Psec p = psecOf(ctx);
    if (!checkSlot(ctx, p)) return;
    fillPsecRecord(ctx, 2, chainOf(p, slotOf(p, ctx.mb8(0), ctx.mb8(1))));
}

// The data of a record the host sends: type 1, data length within the record.
bool sentPsecData(DcmdContext& ctx, size_t k, Bytes& data)
{
    // The counterpart of psecRecord: the stated size counts the data alone, and 12 more bytes must
    // be there. A length of 0 passes here, and the callers refuse it with a status of their own.
    DcmdBuffer* b = ctx.out(k);
    if (!b || b->length < 12 || vt8HeaderType(b->data[0]) != VT8_HEADER_TYPE_SINGLE) {
        ctx.rejectInvalidBuffer(k, 0, 1);
        return false;
    }
    uint32_t n = get32(b->data + offsetof(VT8_API_HEADER_SINGLE, availableSizeInBytes));
    if (n > b->length - 12) {
        ctx.rejectInvalidBuffer(k, offsetof(VT8_API_HEADER_SINGLE, availableSizeInBytes), 4);
        return false;
    }
    data.assign(b->data + 8, b->data + 8 + n);
    return true;
}

// The pairs form a JSON object with the two keys by which slotOf and slotIn recognise an entry.
json slotKey(uint8_t group, uint8_t slot) { return {{"slotGroup", group}, {"slot", slot}}; }

// Stores a slot's fields (found or added) in the saved state.
json& slotIn(json& ctrl, uint8_t group, uint8_t slot)
{
    // Meant for use inside an update callback, since it may create the section, the list and the
    // entry. It reads missing numbers as 0, as slotOf does, so both find the same entry. The
    // reference must be used before anything else is added to the list.
    json& slots = ctrl["platformSecurity"]["slots"];
    if (!slots.is_array()) slots = json::array();
    for (json& e : slots)
        if (getU64(e, "slotGroup", 0, "slots") == group && getU64(e, "slot", 0, "slots") == slot) return e;
    slots.push_back(slotKey(group, slot));
    return slots.back();
}

// 0x01060200: a signing request for a slot, made from the subject text.
void psecCsrExport(DcmdContext& ctx)
{
    Psec p = psecOf(ctx);
    if (!checkSlot(ctx, p)) return;
    uint8_t group = ctx.mb8(0), slot = ctx.mb8(1);
    if (sealed(p, slotOf(p, group, slot))) return ctx.reject(kDcmdPsecSlotSealed);
    Bytes subject;
    if (!sentPsecData(ctx, 3, subject)) return;
    // The subject ends at the first zero byte, or at the end of the data when there is none. A
    // subject that starts with a zero is therefore empty and is refused.
    std::string text(subject.begin(), std::find(subject.begin(), subject.end(), 0));
    if (text.empty()) return ctx.rejectInvalidBuffer(3, 8, 1);
    std::string csr = "CSR slotgroup=" + std::to_string(group) + " slot=" + std::to_string(slot) + " subject=" + text;
    fillPsecRecord(ctx, 4, Bytes(csr.begin(), csr.end()));
    // fillPsecRecord returns nothing, so its refusal shows only in the status. Without this test
    // the slot would be marked as exported although the host received no request.
    if (ctx.fwStatus != kDcmdOk) return;
    ctx.fill(2, Bytes(KV8_PSEC_RESULT_WORD_SIZE, 0));
    size_t index = ctx.index;
    State::instance().update([&](json& root) {
        json& e = slotIn(ctrlIn(root, index), group, slot);
        // Exporting again is allowed and gives the same text for the same subject; the mark is
        // already set, so nothing changes in the state.
        if (e.value("exported", false)) return false;
        e["exported"] = true;
        return true;
    });
}

// 0x01060300: a certificate chain for a slot whose request was exported.
void psecChainImport(DcmdContext& ctx)
{
    // Mailbox bytes 0 and 1 hold the slot group and slot, so the controller reference comes in the
    // second word here, not in the first as in the snapdump commands.
    if (!checkCtrlRef(ctx, ctx.mb32(1))) return;
    Psec p = psecOf(ctx);
    if (!checkSlot(ctx, p)) return;
    uint8_t group = ctx.mb8(0), slot = ctx.mb8(1);
    Bytes chain;
    if (!sentPsecData(ctx, 2, chain)) return;
    if (chain.size() > p.summary.maxDataSize)
        return ctx.rejectInvalidBuffer(2, offsetof(VT8_API_HEADER_SINGLE, availableSizeInBytes), 4);
    const json* s = slotOf(p, group, slot);
    // Tested before the export mark, so a write-once slot that holds a chain answers as sealed
    // whether or not a request was exported.
    if (sealed(p, s)) return ctx.reject(kDcmdPsecSlotSealed);
    if (!s || !getBool(*s, "exported", false, p.where + ".slots")) return ctx.reject(kDcmdPsecImportError);
    if (chain.empty()) return ctx.reject(kDcmdPsecInvalidCert);
    std::string hex = toHex(chain.data(), chain.size());
    size_t index = ctx.index;
    State::instance().update([&](json& root) {
        json& e = slotIn(ctrlIn(root, index), group, slot);
        e["chain"] = hex;
        // An import uses up the export, so replacing the chain later needs a new export first.
        e.erase("exported");
        return true;
    });
}

void psecSlotInvalidate(DcmdContext& ctx)
{
    if (!checkCtrlRef(ctx, ctx.mb32(1))) return;
    Psec p = psecOf(ctx);
    if (!checkSlot(ctx, p)) return;
    // The value 1 in mailbox byte 2 is required; any other value refuses the command before the
    // slot is looked at.
    if (ctx.mb8(2) != 1) return ctx.rejectInvalidMailbox(2, 0, 1);
    uint8_t group = ctx.mb8(0), slot = ctx.mb8(1);
    if (sealed(p, slotOf(p, group, slot))) return ctx.reject(kDcmdPsecSlotSealed);
    size_t index = ctx.index;
    State::instance().update([&](json& root) {
        json& e = slotIn(ctrlIn(root, index), group, slot);
        // The results are added, not joined with ||, so that the second erase also runs when the
        // first has removed something. An export still waiting for its import is cancelled too.
        bool changed = e.erase("chain") + e.erase("exported") > 0;
        return changed;
    });
}

// ===========================================================================
// Drive performance monitoring (0x0B......)
// ===========================================================================

constexpr uint8_t kDpmReady = 0, kDpmActive = 1, kDpmStopped = 2;
// The order matters: dpmStatusGet sends the map of list i in buffer 3 + i. dpmDelete empties the
// same four lists.
const char* const kDpmLists[4] = {"ongoing", "completed", "pending", "failed"};

const std::vector<Field>& dpmPropFields()
{
    using S = KV8_DPM_PROPERTIES;
    static const std::vector<Field> t = {
        FIELD(S, tUnits, Kind::Num),   FIELD(S, commandType, Kind::Bits), FIELD(S, maxPD, Kind::Num),
        FIELD(S, maxConcurrentPD, Kind::Num), FIELD(S, cmdCount, Kind::Num), FIELD(S, longCmds, Kind::Num),
        FIELD(S, raFactor, Kind::Num), FIELD(S, duration, Kind::Num),
    };
    return t;
}

const std::vector<std::string> kDpmModifiable = {"raFactor", "duration"};

Copies dpmProps(const json& ctrl, const std::string& where)
{
    const std::string w = where + ".dpm";
    const json& dpm = objectAt(ctrl, "dpm", where);
    // The defaults come first and the state's values are laid over them, so a state file needs to
    // name only what differs. A null there replaces the default and leaves the field at 0. Unknown
    // keys are carried along and stopped by buildRecord.
    json values = {{"tUnits", 1000000}, {"commandType", 3}, {"maxPD", 32}, {"maxConcurrentPD", 8},
                   {"cmdCount", 64},    {"longCmds", 4},    {"raFactor", 10}, {"duration", 60}};
    const json& given = objectAt(dpm, "properties", w);
    for (auto it = given.begin(); it != given.end(); ++it) values[it.key()] = it.value();
    return buildRecord(values, dpmPropFields(), sizeof(KV8_DPM_PROPERTIES), w + ".properties",
                       namesAt(dpm, "propertiesUnpopulated", w), modifiableOf(kDpmModifiable, dpm, "propertiesReadOnly", w));
}

// A view into the bytes of `c`, without a copy. On a temporary it is valid only to the end of that
// statement, which is why callers that need the properties for longer keep the Copies or copy the
// structure.
const KV8_DPM_PROPERTIES& asProps(const Copies& c) { return *reinterpret_cast<const KV8_DPM_PROPERTIES*>(c.value.data()); }

uint8_t dpmState(const json& ctrl, const std::string& where)
{
    return byteOf(objectAt(ctrl, "dpm", where), "state", kDpmReady, where + ".dpm");
}

// Reads one of the drive lists in its order. Persistent ids are held to 16 bits because a drive
// reference carries the id in its lower half.
std::vector<uint32_t> idList(const json& dpm, const char* key, const std::string& w)
{
    std::vector<uint32_t> ids;
    for (const json& v : arrayAt(dpm, key, w)) {
        uint64_t id = toU64(v, w + "." + key);
        if (id > 0xFFFF) fatal(w + "." + key + ": persistent ids are below 65536");
        ids.push_back(static_cast<uint32_t>(id));
    }
    return ids;
}

// The two halves of a drive reference: the host sends the id in the low 16 bits and the sequence
// number in the high 16.
struct DriveRef {
    uint32_t id;
    uint32_t seq;
};

std::vector<DriveRef> drivesOf(const json& ctrl, const std::string& where)
{
    std::vector<DriveRef> out;
    const json& drives = arrayAt(ctrl, "drives", where);
    for (size_t i = 0; i < drives.size(); ++i) {
        const std::string w = where + ".drives[" + std::to_string(i) + "]";
        out.push_back({static_cast<uint32_t>(getU64(drives[i], "id", i, w)), static_cast<uint32_t>(getU64(drives[i], "seqNum", 0, w))});
    }
    // Sorted by id, so a start without a drive list picks the lowest ids first, whatever their
    // order in the state file.
    std::sort(out.begin(), out.end(), [](const DriveRef& a, const DriveRef& b) { return a.id < b.id; });
    return out;
}

// Declared ahead because collectDpmPeriod needs the bins and is defined before the function.
std::vector<KV8_DPM_HISTOGRAM_BIN> dpmBins(const json& ctrl, const std::string& where);

// ---- what monitoring collects ---------------------------------------------
//
// A monitored drive collects one period of its traffic at each read of the
// monitoring's status or of its data, and at the stop: its record under
// "drives" then holds the sum of its periods. Everything follows from the
// drive's persistent id and the period's number, so two runs collect alike.

constexpr uint64_t kDpmPeriodMs = 10000;
// The time of the start without a frozen firmware clock: an hour after the
// controller booted (the records then count milliseconds after boot).
constexpr uint64_t kDpmStartAfterBootMs = 3600000;
constexpr uint64_t kDpmBytesPerCommand = 4096;

// The response time, in microseconds, from which a command counts in a bin.
uint64_t binFloorUs(const KV8_DPM_HISTOGRAM_BIN& b)
{
    switch (b.unit) {
    case 1: return b.value / 1000;
    case 2: return b.value;
    // Widened before multiplying: a value of 5000000 times 1000 would not fit in 32 bits.
    case 3: return uint64_t(b.value) * 1000;
    case 4: return uint64_t(b.value) * 1000000;
    default: return b.value;
    }
}

// The running average after one more sample: the first sample is the
// average, each later one moves it by a raFactor-th of the difference.
uint64_t runningAverage(const json& average, const char* name, uint64_t sample, uint64_t periods, uint64_t factor)
{
    // The sample is also taken as it is when the state holds no such average yet, so a record
    // edited by hand can resume without one.
    if (periods <= 1 || !average.contains(name)) return sample;
    // The record's fields hold 32 bits.
    const int64_t before = static_cast<int64_t>(std::min<uint64_t>(toU64(average[name], name), 0xFFFFFFFF));
    // With an average of 200, a sample of 260 and a factor of 10 the result is 200 + 60 / 10 =
    // 206. The arithmetic is signed so that the average can fall. The division drops the fraction,
    // so a difference smaller than the factor changes nothing. The factor must not be 0, which the
    // caller ensures.
    return static_cast<uint64_t>(before + (static_cast<int64_t>(sample) - before) / static_cast<int64_t>(factor));
}

// One more period of drive `pid` into its record of the monitoring.
void collectDpmPeriod(json& ctrl, uint32_t pid, const std::string& where)
{
    const std::string w = where + ".dpm";
    // The structure is copied out because the record that dpmProps returns is gone at the end of
    // the statement.
    const KV8_DPM_PROPERTIES props = [&] {
        KV8_DPM_PROPERTIES p;
        std::memcpy(&p, dpmProps(ctrl, where).value.data(), sizeof p);
        return p;
    }();
    const std::vector<KV8_DPM_HISTOGRAM_BIN> bins = dpmBins(ctrl, where);
    // These values stay when the drive is not in the list; with 0 blocks the long command below
    // then starts at block 0.
    uint64_t sectorSize = 512, blocks = 0;
    const json& drives = arrayAt(ctrl, "drives", where);
    for (size_t i = 0; i < drives.size(); ++i) {
        const std::string wd = where + ".drives[" + std::to_string(i) + "]";
        if (getU64(drives[i], "id", i, wd) != pid) continue;
        // At least 1, as the size is used as a divisor further down.
        sectorSize = std::max<uint64_t>(1, getU64(drives[i], "sectorSize", 512, wd));
        blocks = getU64(drives[i], "blocks", 0, wd);
    }
    json& dpm = ctrl["dpm"];
    // The delay is in seconds and the start time in milliseconds, hence the factor of 1000.
    const uint64_t startMs = getU64(dpm, "startMs", kDpmStartAfterBootMs, w) + 1000 * getU64(dpm, "delay", 0, w);
    json& all = dpm["drives"];
    if (!all.is_object()) all = json::object();
    // Records are keyed by the id in decimal; indexing adds the record on the drive's first
    // period.
    json& rec = all[std::to_string(pid)];
    if (!rec.is_object()) rec = json::object();
    const std::string wr = w + ".drives." + std::to_string(pid);
    // The number of the period about to be collected, counting from 1. It enters all the formulas
    // below, and with the drive's id makes the figures repeatable without any random source.
    const uint64_t k = getU64(rec, "periods", 0, wr) + 1;
    rec["periods"] = k;
    const uint64_t spread = pid % 16;

    // The period's commands and their response times.
    const uint64_t reads = 9000 + 600 * (k % 3) + 20 * spread;
    // For drive 5 in its first period the spread is 5: 9000 + 600 + 100 = 9700 reads and 3000 +
    // 300 + 50 = 3350 writes, of which 335 are FUA, and 33 flushes. The response times come to 865
    // us for reads and 1285 us for writes.
    const uint64_t writes = 3000 + 300 * (k % 2) + 10 * spread;
    const uint64_t fua = writes / 10, flushes = writes / 100;
    const uint64_t readUs = 700 + 25 * spread + 40 * (k % 3);
    const uint64_t writeUs = 1100 + 25 * spread + 60 * (k % 2);
    // The number of sectors in a 4096-byte command: 8 for sectors of 512 bytes, 1 for 4096. The
    // lower bound of 1 covers sectors larger than a command.
    const uint64_t sectors = std::max<uint64_t>(1, kDpmBytesPerCommand / sectorSize);

    json& total = rec["total"];
    if (!total.is_object()) total = json::object();
    // Totals only grow from period to period; one not yet present starts from 0.
    auto add = [&](const char* name, uint64_t n) {
        total[name] = (total.contains(name) ? toU64(total[name], wr + ".total." + name) : 0) + n;
    };
    add("sectorsRead", reads * sectors);
    add("sectorsWritten", writes * sectors);
    add("sectorsWrittenFua", fua * sectors);
    add("readCommands", reads);
    add("writeCommands", writes);
    add("writeCommandsFua", fua);
    add("flushCommands", flushes);

    json& average = rec["average"];
    if (!average.is_object()) average = json::object();
    // Keeps runningAverage from dividing by 0 when the state file sets raFactor to 0, a value the
    // set command itself refuses.
    const uint64_t factor = std::max<uint64_t>(1, props.raFactor);
    // The period lasts 10000 ms, so 9700 + 3350 commands make 13050 * 1000 / 10000 = 1305 per
    // second.
    const uint64_t iops = runningAverage(average, "iops", (reads + writes) * 1000 / kDpmPeriodMs, k, factor);
    const uint64_t readRt = runningAverage(average, "readResponseUs", readUs, k, factor);
    const uint64_t writeRt = runningAverage(average, "writeResponseUs", writeUs, k, factor);
    const uint64_t totalRt =
        runningAverage(average, "totalResponseUs", (reads * readUs + writes * writeUs) / (reads + writes), k, factor);
    average["iops"] = iops;
    average["xferRateKBs"] = iops * (kDpmBytesPerCommand / 1024);
    average["readResponseUs"] = readRt;
    average["writeResponseUs"] = writeRt;
    average["totalResponseUs"] = totalRt;
    // For 1305 commands per second at 972 us each this is 1268460 + 500000, divided by 1000000,
    // which gives 1.
    average["queueDepth"] = (iops * totalRt + 500000) / 1000000;   // Little's law, rounded

    // The monitored commands (the command type: 1 reads, 2 writes) by
    // response time: three in four under the second bin, three in four of
    // the rest under the third, and so on; one command, the period's
    // longest, in the last bin.
    const bool monitorsReads = props.commandType & 1, monitorsWrites = props.commandType & 2;
    uint64_t left = (monitorsReads ? reads : 0) + (monitorsWrites ? writes : 0);
    // By now the period count, the totals and the averages are updated; only the histogram and the
    // long command are skipped. The code below depends on this return, as it reads the last bin.
    if (left == 0 || bins.empty()) return;
    json& counts = rec["ioCounts"];
    if (!counts.is_array()) counts = json::array();
    while (counts.size() < bins.size()) counts.push_back(0);
    // With 13050 commands and 8 bins the counts are 9786, 2447, 612, 153, 38, 9, 4 and 1, which
    // add up to 13050 again. Subtracting 1 before each share leaves a command for the last bin.
    // With a single bin neither branch applies and it takes everything.
    for (size_t b = 0; b < bins.size(); ++b) {
        uint64_t n = left;
        if (b + 2 < bins.size()) n = (left - 1) * 3 / 4;
        else if (b + 2 == bins.size()) n = left - 1;
        counts[b] = toU64(counts[b], wr + ".ioCounts") + n;
        left -= n;
    }

    // The period's longest command, kept among the longest ones saved.
    const uint64_t longUs = binFloorUs(bins.back()) + 1000 * (1 + (k * 7 + pid) % 23);
    // The offset within the period stays below 9000 ms, so each command begins inside its own
    // 10-second period. For drive 5 in period 1 it is (3719 + 655) % 9000 = 4374 ms.
    const uint64_t atMs = (k - 1) * kDpmPeriodMs + (k * 3719 + pid * 131) % 9000;
    // tUnits is the number of time units per second; a 0 from the state file is replaced so that
    // times do not all come out as 0.
    const uint64_t units = props.tUnits ? props.tUnits : 1000000;
    const uint64_t tStart = atMs * units / 1000;
    // When both kinds are monitored, odd periods give a read and even ones a write; otherwise it
    // is the kind that is monitored.
    const bool read = monitorsReads && (!monitorsWrites || k % 2 == 1);
    // The remainder keeps the whole command inside the drive, since the highest start is below
    // `blocks - sectors`. A drive no larger than one command uses block 0.
    const uint64_t lba = blocks > sectors ? (uint64_t(pid) * 0x100000 + k * 0x2000) % (blocks - sectors) : 0;
    // A 10-byte SCSI command: READ(10) or WRITE(10), the block address in bytes 2 to 5 and the
    // sector count in bytes 7 and 8, both with the high byte first. Block 0x502000 and 8 sectors
    // as a read give 28 00 00 50 20 00 00 00 08 00.
    const uint8_t cdb[10] = {static_cast<uint8_t>(read ? 0x28 : 0x2A), 0, static_cast<uint8_t>(lba >> 24),
                             static_cast<uint8_t>(lba >> 16), static_cast<uint8_t>(lba >> 8), static_cast<uint8_t>(lba),
                             0, static_cast<uint8_t>(sectors >> 8), static_cast<uint8_t>(sectors), 0};
    const json command = {{"startTimeMs", startMs + atMs},
                          {"tStart", tStart},
                          {"tEnd", tStart + longUs * units / 1000000},
                          {"cdb", toHex(cdb, sizeof cdb)}};
    json& data = rec["data"];
    if (!data.is_array()) data = json::array();
    // An entry that ends before it starts counts as length 0, so the unsigned subtraction cannot
    // wrap and make it look like the longest.
    const auto lengthOf = [&](const json& c) {
        const uint64_t from = getU64(c, "tStart", 0, wr + ".data"), to = getU64(c, "tEnd", 0, wr + ".data");
        return to > from ? to - from : 0;
    };
    // Until all the slots are taken, each period's command is simply added.
    if (data.size() < props.longCmds) {
        data.push_back(command);
        return;
    }
    // The list's size serves as "none found yet". The shortest saved command gives way only to a
    // strictly longer one, and in its own place, so the list is sorted neither by time nor by
    // length. With longCmds at 0 the list is empty and nothing is saved.
    size_t shortest = data.size();
    for (size_t i = 0; i < data.size(); ++i)
        if (shortest == data.size() || lengthOf(data[i]) < lengthOf(data[shortest])) shortest = i;
    if (shortest < data.size() && lengthOf(data[shortest]) < lengthOf(command)) data[shortest] = command;
}

// The periods a drive is monitored for: the `duration` property's seconds
// in whole periods, a period begun counting whole (20 s: 2; 25 s: 3).
uint64_t dpmPeriodsToComplete(const json& ctrl, const std::string& where)
{
    const uint64_t seconds = asProps(dpmProps(ctrl, where)).duration;
    // A duration of 0 from the state file still gives one period, so a run always collects
    // something before it completes.
    return std::max<uint64_t>(1, (seconds * 1000 + kDpmPeriodMs - 1) / kDpmPeriodMs);
}

// The monitored drives that have collected their duration complete, each
// handing its place to the first drive still waiting (which starts afresh,
// as at a start); with no drive monitored or waiting any more the run is
// over, and the monitoring stopped as after a stop.
void advanceDpm(json& ctrl, const std::string& where)
{
    const std::string w = where + ".dpm";
    const uint64_t needed = dpmPeriodsToComplete(ctrl, where);
    json& dpm = ctrl["dpm"];
    const bool hasRecords = dpm.contains("drives") && dpm["drives"].is_object();
    std::vector<uint32_t> ongoing, completed = idList(dpm, "completed", w), pending = idList(dpm, "pending", w);
    size_t freed = 0;
    // The list is split in two: drives with enough periods move to completed, the others stay in
    // their order. A drive without a record has 0 periods and stays.
    for (uint32_t id : idList(dpm, "ongoing", w)) {
        const std::string key = std::to_string(id);
        const uint64_t periods =
            hasRecords && dpm["drives"].contains(key) ? getU64(dpm["drives"][key], "periods", 0, w + ".drives." + key) : 0;
        if (periods >= needed) {
            completed.push_back(id);
            ++freed;
        } else {
            ongoing.push_back(id);
        }
    }
    // Each place that became free takes at most one waiting drive, in order. If drives 1 and 2
    // finish together and only 3 waits, 3 moves up and the other place stays empty, so the number
    // monitored at once never rises here.
    for (; freed > 0 && !pending.empty(); --freed) {
        const uint32_t next = pending.front();
        pending.erase(pending.begin());
        // A record left from before would bring its old period count along, and the drive could
        // complete without being measured.
        if (hasRecords) dpm["drives"].erase(std::to_string(next));
        ongoing.push_back(next);
    }
    dpm["ongoing"] = ongoing;
    dpm["completed"] = completed;
    dpm["pending"] = pending;
    if (ongoing.empty() && pending.empty()) dpm["state"] = kDpmStopped;
}

// While monitoring runs, each drive of `ids` that it monitors collects a
// period (every monitored drive when `ids` is null); then, unless the caller
// ends the run itself (the stop), the drives monitored for the duration
// complete and the waiting ones move up.
void collectDpm(DcmdContext& ctx, const std::vector<uint32_t>* ids, bool advance = true)
{
    // Reading the status or data of a stopped or never started monitoring therefore changes
    // nothing.
    if (dpmState(ctx.ctrl(), ctx.where) != kDpmActive) return;
    size_t index = ctx.index;
    std::string where = ctx.where;
    State::instance().update([&](json& root) {
        json& c = ctrlIn(root, index);
        bool changed = false;
        // The ids are copied into a vector before any period is collected, so the loop does not
        // depend on the part of the state it is changing.
        for (uint32_t id : idList(objectAt(c, "dpm", where), "ongoing", where + ".dpm")) {
            if (ids && std::find(ids->begin(), ids->end(), id) == ids->end()) continue;
            collectDpmPeriod(c, id, where);
            changed = true;
        }
        if (advance) {
            // Runs for all monitored drives even when only one was asked for, and also when the
            // asked drive is not monitored. A read of one drive's data can thus complete drives
            // and end the run.
            advanceDpm(c, where);
            changed = true;
        }
        return changed;
    });
}

void dpmStatusGet(DcmdContext& ctx)
{
    // Comes first so that the reply shows the lists and state after this period: the read that
    // completes the last drive already reports the monitoring as stopped.
    collectDpm(ctx, nullptr);
    json& c = ctx.ctrl();
    const std::string w = ctx.where + ".dpm";
    const json& dpm = objectAt(c, "dpm", ctx.where);
    // A map holds one bit per persistent id up to the highest one in use.
    uint32_t validBits = 0;
    // One more than the highest id: drives 0, 3 and 9 need 10 bits. Ids in the lists count as
    // well, even when the drive is no longer in the controller's list.
    for (const DriveRef& d : drivesOf(c, ctx.where)) validBits = std::max(validBits, d.id + 1);
    std::vector<uint32_t> lists[4];
    for (size_t i = 0; i < 4; ++i) {
        lists[i] = idList(dpm, kDpmLists[i], w);
        for (uint32_t id : lists[i]) validBits = std::max(validBits, id + 1);
    }
    KV8_DPM_STATUS st{};
    putSingleHeader(reinterpret_cast<uint8_t*>(&st), sizeof st);
    st.state = dpmState(c, ctx.where);
    ctx.fill(2, bytesOf(&st, sizeof st));
    // "validBits" makes the firmware report fewer valid bits than the ids
    // it marks (a firmware fault): the bits past the count stay set.
    if (dpm.contains("validBits")) {
        const uint32_t reported = static_cast<uint32_t>(getU64(dpm, "validBits", 0, w));
        if (reported > 0xFFFF) fatal(w + ".validBits must fit in 16 bits");
        for (size_t i = 0; i < 4; ++i) {
            // A 4-byte head, then the bits in whole 32-bit words: 10 bits take 8 bytes in all and
            // 33 bits take 12. The size follows the real bit count, not the reported one, so every
            // id has its place.
            Bytes map(4 + 4 * ((size_t(validBits) + 31) / 32), 0);
            put16(map.data(), reported);
            // Id 9 is bit 1 of the second map byte, so byte 5 of the buffer gets 0x02.
            for (uint32_t id : lists[i]) map[4 + id / 8] |= static_cast<uint8_t>(1u << (id % 8));
            ctx.fill(3 + i, map);
        }
        return;
    }
    for (size_t i = 0; i < 4; ++i) ctx.fillBitmap(3 + i, validBits, lists[i]);
}

std::vector<KV8_DPM_HISTOGRAM_BIN> dpmBins(const json& ctrl, const std::string& where)
{
    const std::string w = where + ".dpm.bins";
    const json& dpm = objectAt(ctrl, "dpm", where);
    std::vector<KV8_DPM_HISTOGRAM_BIN> bins;
    // The default bins apply only when the key is absent; an empty array or null means a histogram
    // without bins, which collectDpmPeriod and dpmDataGet both accept.
    if (!dpm.contains("bins")) {
        // Eight bins whose lower bounds are given in unit 3, which binFloorUs multiplies by 1000:
        // from 0 up to 100000 us.
        for (uint32_t v : {0u, 1u, 2u, 5u, 10u, 20u, 50u, 100u}) {
            KV8_DPM_HISTOGRAM_BIN b{};
            b.unit = 3;
            b.value = v;
            bins.push_back(b);
        }
        return bins;
    }
    for (const json& e : arrayAt(dpm, "bins", where + ".dpm")) {
        KV8_DPM_HISTOGRAM_BIN b{};
        // A bin without a unit is taken to be in microseconds, as binFloorUs reads unit 2.
        b.unit = byteOf(e, "unit", 2, w);
        b.value = static_cast<uint32_t>(getU64(e, "value", 0, w));
        bins.push_back(b);
    }
    return bins;
}

// The histogram bins go out with the properties, in buffer 5, but the set command does not accept
// them; they change only through the state file.
void dpmPropGet(DcmdContext& ctx)
{
    Copies p = dpmProps(ctx.ctrl(), ctx.where);
    std::vector<KV8_DPM_HISTOGRAM_BIN> bins = dpmBins(ctx.ctrl(), ctx.where);
    Bytes elements;
    for (const auto& b : bins) append(elements, b);
    ctx.fill(2, p.value);
    ctx.fill(3, p.populated);
    ctx.fill(4, p.modifiable);
    ctx.fillArray(5, bins.size(), sizeof(KV8_DPM_HISTOGRAM_BIN), elements);
}

void dpmPropSet(DcmdContext& ctx)
{
    json& c = ctx.ctrl();
    Copies now = dpmProps(c, ctx.where);
    if (!checkSentRecord(ctx, 2, sizeof(KV8_DPM_PROPERTIES), now, dpmPropFields())) return;
    KV8_DPM_PROPERTIES sent;
    std::memcpy(&sent, ctx.out(2)->data, sizeof sent);
    // The two modifiable fields are tested here since checkSentRecord leaves them out. The test
    // applies even when they are read-only or unpopulated, so the record must carry valid numbers
    // in any case.
    if (sent.raFactor < 1 || sent.raFactor > 999) return ctx.rejectInvalidBuffer(2, offsetof(KV8_DPM_PROPERTIES, raFactor), 2);
    if (sent.duration < 1) return ctx.rejectInvalidBuffer(2, offsetof(KV8_DPM_PROPERTIES, duration), 2);
    const json& dpm = objectAt(c, "dpm", ctx.where);
    std::set<std::string> names = modifiableOf(kDpmModifiable, dpm, "propertiesReadOnly", ctx.where + ".dpm");
    // Takes out fields the comparison has skipped as unpopulated, so the host's bytes there are
    // not stored.
    for (const std::string& n : namesAt(dpm, "propertiesUnpopulated", ctx.where + ".dpm")) names.erase(n);
    size_t index = ctx.index;
    State::instance().update([&](json& root) {
        return storeFields(ctrlIn(root, index)["dpm"]["properties"], reinterpret_cast<const uint8_t*>(&sent),
                           dpmPropFields(), names);
    });
}

// 0x0B050000: s[0] the delay, s[1] the drives monitored at once (0: the
// property's maximum); buffer 2 the drives (none: every drive).
void dpmStart(DcmdContext& ctx)
{
    json& c = ctx.ctrl();
    if (dpmState(c, ctx.where) == kDpmActive) return ctx.reject(kDcmdGeneric, kReasonDpmWrongState);
    Copies p = dpmProps(c, ctx.where);
    const KV8_DPM_PROPERTIES& props = asProps(p);
    // Half-word 1 of the mailbox starts at byte 2, which is the position the refusal names.
    uint16_t concurrent = ctx.mb16(1);
    if (concurrent > props.maxConcurrentPD) return ctx.rejectInvalidMailbox(2, 0, 2);
    if (concurrent == 0) concurrent = props.maxConcurrentPD;
    std::vector<DriveRef> drives = drivesOf(c, ctx.where);
    std::vector<uint32_t> chosen;
    if (DcmdBuffer* b = ctx.out(2)) {
        auto* h = reinterpret_cast<const VT8_API_HEADER_ARRAY*>(b->data);
        if (b->length < 8 || vt8HeaderType(h->info) != VT8_HEADER_TYPE_ARRAY) return ctx.rejectInvalidBuffer(2, 0, 1);
        size_t n = h->availableNumberOfElements;
        if (n == 0 || n > props.maxPD || 8 + 4 * n > b->length) return ctx.rejectInvalidBuffer(2, 2, 2);
        for (size_t i = 0; i < n; ++i) {
            uint32_t ref = get32(b->data + 8 + 4 * i);
            // For a reference of 0x00030007 the drive with id 7 is looked up and its sequence
            // number must be 3.
            auto d = std::find_if(drives.begin(), drives.end(), [&](const DriveRef& x) { return x.id == (ref & 0xFFFF); });
            if (d == drives.end()) return ctx.rejectInvalidBuffer(2, static_cast<uint32_t>(8 + 4 * i), 4);
            // The detail word holds the sequence number that was sent in its low half and the
            // drive's id in its high half, with element type 2.
            if (d->seq != (ref >> 16)) return ctx.reject(kDcmdInvalidSeqNum, (ref >> 16) | (d->id << 16), 2);
            // A drive named twice is monitored once, at the place of its first mention.
            if (std::find(chosen.begin(), chosen.end(), d->id) == chosen.end()) chosen.push_back(d->id);
        }
    } else {
        for (const DriveRef& d : drives) chosen.push_back(d.id);
        // More drives than allowed are cut off silently here, keeping the lowest ids, whereas a
        // list from the host that is too long is refused.
        if (chosen.size() > props.maxPD) chosen.resize(props.maxPD);
    }
    // With 10 drives chosen and 8 at once, the first 8 start and the last 2 wait. When the
    // controller has no drives both lists are empty, and the next status or data read finds
    // nothing left and stops the run.
    size_t split = std::min<size_t>(concurrent, chosen.size());
    std::vector<uint32_t> ongoing(chosen.begin(), chosen.begin() + split), pending(chosen.begin() + split, chosen.end());
    uint16_t delay = ctx.mb16(0);
    size_t index = ctx.index;
    // The system clock is deliberately left out: with the fixed start time the saved command times
    // are the same in every run. Only a frozen firmware clock replaces it.
    const uint64_t startMs = c.contains("firmwareTimeMs") ? nowMs(c, ctx.where) : kDpmStartAfterBootMs;
    State::instance().update([&](json& root) {
        json& dpm = ctrlIn(root, index)["dpm"];
        dpm["state"] = kDpmActive;
        dpm["delay"] = delay;
        dpm["startMs"] = startMs;
        // A new run measures its drives afresh.
        if (dpm.contains("drives") && dpm["drives"].is_object())
            for (uint32_t id : chosen) dpm["drives"].erase(std::to_string(id));
        dpm["ongoing"] = ongoing;
        dpm["pending"] = pending;
        dpm["completed"] = json::array();
        dpm["failed"] = json::array();
        return true;
    });
}

// 0x0B060000: the drives being monitored complete; those still waiting are
// dropped.
void dpmStop(DcmdContext& ctx)
{
    if (dpmState(ctx.ctrl(), ctx.where) != kDpmActive) return ctx.reject(kDcmdGeneric, kReasonDpmWrongState);
    // The monitored drives collect up to the stop; the stop then completes
    // them all and starts none of those waiting.
    collectDpm(ctx, nullptr, false);
    size_t index = ctx.index;
    std::string w = ctx.where + ".dpm";
    State::instance().update([&](json& root) {
        json& dpm = ctrlIn(root, index)["dpm"];
        std::vector<uint32_t> completed = idList(dpm, "completed", w);
        // Drives that had already completed keep their place in front and the ones just stopped
        // follow. Their records under "drives" remain, so the data can still be read after the
        // stop, until a delete or a new start of the same drives.
        for (uint32_t id : idList(dpm, "ongoing", w)) completed.push_back(id);
        dpm["completed"] = completed;
        dpm["ongoing"] = json::array();
        dpm["pending"] = json::array();
        dpm["state"] = kDpmStopped;
        return true;
    });
}

// 0x0B070000: forgets what was collected; not while monitoring runs.
void dpmDelete(DcmdContext& ctx)
{
    if (dpmState(ctx.ctrl(), ctx.where) == kDpmActive) return ctx.reject(kDcmdGeneric, kReasonDpmWrongState);
    size_t index = ctx.index;
    State::instance().update([&](json& root) {
        json& dpm = ctrlIn(root, index)["dpm"];
        // The properties, the bins and the last start's delay and time are kept; only the lists,
        // the collected records and the state return to the beginning.
        for (const char* k : kDpmLists) dpm[k] = json::array();
        dpm.erase("drives");
        dpm["state"] = kDpmReady;
        return true;
    });
}

// The names must match the keys that collectDpmPeriod writes under "average", because buildRecord
// stops on any key the table does not know. A new average has to be added in both places.
const std::vector<Field>& averageFields()
{
    using S = KV8_DPM_RUNNING_AVERAGE;
    static const std::vector<Field> t = {
        FIELD(S, iops, Kind::Num), FIELD(S, xferRateKBs, Kind::Num), FIELD(S, totalResponseUs, Kind::Num),
        FIELD(S, queueDepth, Kind::Num), FIELD(S, readResponseUs, Kind::Num), FIELD(S, writeResponseUs, Kind::Num),
    };
    return t;
}

// Tied in the same way to the totals that collectDpmPeriod adds up under "total".
const std::vector<Field>& totalFields()
{
    using S = KV8_DPM_TOTAL;
    static const std::vector<Field> t = {
        FIELD(S, sectorsRead, Kind::Num),   FIELD(S, sectorsWritten, Kind::Num), FIELD(S, sectorsWrittenFua, Kind::Num),
        FIELD(S, readCommands, Kind::Num),  FIELD(S, writeCommands, Kind::Num),  FIELD(S, writeCommandsFua, Kind::Num),
        FIELD(S, flushCommands, Kind::Num),
    };
    return t;
}

// 0x0B040000: one drive's data (w[0] its persistent id): one element per
// long-time command slot, one IO count per histogram bin.
void dpmDataGet(DcmdContext& ctx)
{
    uint32_t pid = ctx.mb32(0);
    // Only the drive asked for collects a period, so polling one drive does not add traffic to the
    // others.
    const std::vector<uint32_t> asked{pid};
    collectDpm(ctx, &asked);
    json& c = ctx.ctrl();
    std::vector<DriveRef> drives = drivesOf(c, ctx.where);
    if (std::none_of(drives.begin(), drives.end(), [&](const DriveRef& d) { return d.id == pid; }))
        return ctx.reject(kDcmdDeviceNotFound);
    const std::string w = ctx.where + ".dpm.drives." + std::to_string(pid);
    const json& collected = objectAt(objectAt(c, "dpm", ctx.where), "drives", ctx.where + ".dpm");
    // A drive gets its record with its first collected period. One that was never monitored, or is
    // still waiting, therefore has none and is answered as having no data, unlike an unknown
    // drive, which is refused above.
    auto it = collected.find(std::to_string(pid));
    if (it == collected.end()) return ctx.reject(kDcmdDpmDataNotAvailable);
    if (!it->is_object()) fatal(w + " must be an object");
    const json& d = *it;

    size_t slots = asProps(dpmProps(c, ctx.where)).longCmds;
    // "dataElements" and "ioCountElements": the firmware returns fewer
    // elements than it has slots or bins (a firmware fault).
    const size_t dataElements = std::min<size_t>(slots, getU64(d, "dataElements", slots, w));
    const json& cmds = arrayAt(d, "data", w);
    Bytes data, generic;
    // Each slot gives one element in both arrays at the same index: the times in `data` and the
    // command bytes in `generic`. Slots without a saved command are sent as zeros.
    for (size_t i = 0; i < slots; ++i) {
        KV8_DPM_DATA e{};
        KV8_GENERIC_DATA g{};
        if (i < cmds.size()) {
            const std::string wi = w + ".data[" + std::to_string(i) + "]";
            e.startTimeMs = getU64(cmds[i], "startTimeMs", 0, wi);
            e.tStart = getU64(cmds[i], "tStart", 0, wi);
            e.tEnd = getU64(cmds[i], "tEnd", 0, wi);
            Bytes cdb = fromHex(getString(cmds[i], "cdb", "", wi), wi + ".cdb");
            // Must be tested before the copy, which would otherwise run past the end of the
            // fixed-size array.
            if (cdb.size() > sizeof g.data) fatal(wi + ".cdb holds more than 16 bytes");
            std::copy(cdb.begin(), cdb.end(), g.data);
        }
        append(data, e);
        append(generic, g);
    }
    size_t binCount = dpmBins(c, ctx.where).size();
    const json& counts = arrayAt(d, "ioCounts", w);
    Bytes ioCounts;
    // The smaller number wins, so the state can only reduce the element count, never raise it
    // above the number of bins. Bins without a stored count are sent as 0.
    const size_t countElements = std::min<size_t>(binCount, getU64(d, "ioCountElements", binCount, w));
    for (size_t i = 0; i < countElements; ++i)
        append(ioCounts, i < counts.size() ? toU64(counts[i], w + ".ioCounts") : uint64_t(0));
    // Cuts both arrays to the reported element count; as this is at most the number of slots, the
    // resize never adds anything.
    data.resize(dataElements * sizeof(KV8_DPM_DATA));
    generic.resize(dataElements * sizeof(KV8_GENERIC_DATA));

    ctx.fillArray(2, dataElements, sizeof(KV8_DPM_DATA), data);
    ctx.fillArray(3, dataElements, sizeof(KV8_GENERIC_DATA), generic);
    ctx.fillArray(4, countElements, sizeof(uint64_t), ioCounts);
    // Only the value copies are sent, without masks. Averages or totals missing from the record
    // come out as 0.
    ctx.fill(5, buildRecord(objectAt(d, "average", w), averageFields(), sizeof(KV8_DPM_RUNNING_AVERAGE), w + ".average").value);
    ctx.fill(6, buildRecord(objectAt(d, "total", w), totalFields(), sizeof(KV8_DPM_TOTAL), w + ".total").value);
}

}  // namespace

// Adding the id gives each snapdump a content of its own, and the byte depends on nothing else but
// the offset, so nothing has to be stored and a reader can work out any byte it expects.
uint8_t snapdumpByte(uint8_t id, uint32_t offset)
{
    // It looks like compressed data, and no run of it repeats.
    return mixedContentByte(kSnapdumpContent + id, offset);
}

// Gives the request details of the few commands that have them: the snapdump id of a data read and
// the function id of the two map commands. A snapdump request that is missing or too short falls
// through to the empty object, as do all other commands.
json dcmdFaultFacts(DcmdContext& ctx)
{
    if (ctx.opcode == KV8_DCMD_SNAPDUMP_DATA_GET) {
        DcmdBuffer* req = ctx.out(2);
        if (req && req->length >= sizeof(KV8_SNAPDUMP_DATA_REQUEST))
            return {{"snapdumpId", req->data[offsetof(KV8_SNAPDUMP_DATA_REQUEST, snapdumpId)]}};
    }
    if (ctx.opcode == KV8_DCMD_CTRL_FUNC_PD_MAP_GET || ctx.opcode == KV8_DCMD_CTRL_FUNC_LD_MAP_GET)
        return {{"functionId", ctx.mb16(0)}};
    return json::object();
}

// The built records are thrown away; what counts is that the builders call fatal on a bad field.
// The snapdump list, the histogram bins, the platform security section and the drive lists are not
// built here, so errors in them show up when a command first uses them.
void checkControllerFeatures(const json& ctrl, const std::string& where)
{
    // The records the feature commands build from the state, built once at
    // load: a value they cannot take is reported then.
    if (ctrl.contains("energyPack") && !ctrl["energyPack"].is_null()) {
        const json& ep = ctrl["energyPack"];
        const std::string w = where + ".energyPack";
        if (!ep.is_object()) fatal(w + " must be an object");
        const Copies status = epackStatus(ep, w);
        json detailed = objectAt(ep, "detailed", w);
        // Repeats the defaults of epackStatusGet, so that the record checked here is the one the
        // command will send; a change in one belongs in the other too.
        if (!detailed.contains("packType")) detailed["packType"] = status.value[offsetof(KV8_EPACK_STATUS, packType)];
        buildRecord(detailed, epackDetailedFields(), sizeof(KV8_EPACK_DETAILED_STATUS), w + ".detailed",
                    namesAt(ep, "detailedUnpopulated", w));
        // The status has to be built first, as its pack type selects the table against which the
        // "vpd" fields are checked.
        buildRecord(objectAt(ep, "vpd", w), vpdFields(status.value[offsetof(KV8_EPACK_STATUS, packType)]),
                    sizeof(KV8_EPACK_VPD), w + ".vpd", namesAt(ep, "vpdUnpopulated", w));
        epackProps(ep, w);
    }
    if (ctrl.contains("snapdump")) snapdumpProps(ctrl, where);
    if (ctrl.contains("dpm")) dpmProps(ctrl, where);
}

// The handlers have internal linkage, so this table is the only way to reach them from outside: a
// new command needs its line here. An entry already present for the same opcode is replaced.
void addCtrlFeatureDcmds(DcmdTable& table)
{
    table[KV8_DCMD_SNAPDUMP_PROP_GET] = snapdumpPropGet;
    table[KV8_DCMD_SNAPDUMP_PROP_SET] = snapdumpPropSet;
    table[KV8_DCMD_SNAPDUMP_LIST_GET] = snapdumpListGet;
    table[KV8_DCMD_SNAPDUMP_DATA_GET] = snapdumpDataGet;
    table[KV8_DCMD_SNAPDUMP_CLEAR] = snapdumpClear;
    table[KV8_DCMD_SNAPDUMP_ONDEMAND] = snapdumpOndemand;
    table[KV8_DCMD_SNAPDUMP_ENHANCED_SET] = snapdumpEnhancedSet;
    table[KV8_DCMD_SNAPDUMP_ENHANCED_CLEAR] = snapdumpEnhancedClear;

    table[KV8_DCMD_EPACK_STATUS_GET] = epackStatusGet;
    table[KV8_DCMD_EPACK_VPD_GET] = epackVpdGet;
    table[KV8_DCMD_EPACK_LEARN_START] = epackLearnStart;
    table[KV8_DCMD_EPACK_PROP_GET] = epackPropGet;
    table[KV8_DCMD_EPACK_PROP_SET] = epackPropSet;

    table[KV8_DCMD_SAS_PHY_LIST_GET] = sasPhyListGet;
    table[KV8_DCMD_SAS_PHY_SPEED_SET] = sasPhySpeedSet;
    table[KV8_DCMD_PCIE_LANE_LIST_GET] = pcieLaneListGet;
    table[KV8_DCMD_PCIE_LANE_SPEED_SET] = pcieLaneSpeedSet;

    table[KV8_DCMD_PSEC_INFO_GET] = psecInfoGet;
    table[KV8_DCMD_PSEC_CSR_EXPORT] = psecCsrExport;
    table[KV8_DCMD_PSEC_CHAIN_IMPORT] = psecChainImport;
    table[KV8_DCMD_PSEC_SLOT_READ] = psecSlotRead;
    table[KV8_DCMD_PSEC_SLOT_INVALIDATE] = psecSlotInvalidate;

    table[KV8_DCMD_DPM_STATUS_GET] = dpmStatusGet;
    table[KV8_DCMD_DPM_PROP_GET] = dpmPropGet;
    table[KV8_DCMD_DPM_PROP_SET] = dpmPropSet;
    table[KV8_DCMD_DPM_DATA_GET] = dpmDataGet;
    table[KV8_DCMD_DPM_START] = dpmStart;
    table[KV8_DCMD_DPM_STOP] = dpmStop;
    table[KV8_DCMD_DPM_DELETE] = dpmDelete;
}

}  // namespace vt8emu
