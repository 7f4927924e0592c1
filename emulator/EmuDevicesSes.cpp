// The enclosure services commands an enclosure processor answers beside
// INQUIRY: RECEIVE DIAGNOSTIC RESULTS of the configuration page (page 1) and
// the enclosure status page (page 2), built from the enclosure's element
// counts and "elements" in the state file; MAINTENANCE OUT SET TIMESTAMP,
// which stores the time in the enclosure's entry; and the text command
// interface of vendor buffer 0xC4 (WRITE BUFFER of a command, READ BUFFER
// of its answer in chunks).
#include "emulator/EmuDevices.h"
#include "emulator/EmuExpanderChip.h"

#include "storagelib/abi/ScsiDevice.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace vt8emu {

namespace {

constexpr uint8_t kOpMaintenanceOut = 0xA4;
constexpr uint8_t kSetTimestamp = 0x0F;
constexpr uint8_t kPageConfiguration = 0x01;
constexpr uint8_t kPageStatus = 0x02;
constexpr uint8_t kBufferModeVendor = 0x01;
constexpr uint8_t kUbmBuffer = 0xC4;
constexpr size_t kUbmCommandBlock = 85;
constexpr size_t kUbmChunkHeader = 6;
constexpr uint8_t kUbmLastChunk = 0x08;

constexpr uint8_t kTypeDeviceSlot = 0x01;

// SES element status codes.
enum : uint8_t {
    kUnsupported = 0,
    kOk = 1,
    kCritical = 2,
    kNonCritical = 3,
    kUnrecoverable = 4,
    kNotInstalled = 5,
};

struct ElementType {
    uint8_t type;
    const char* list;    // member of "elements"
    const char* count;   // enclosure member counting them without a list (null: none)
};

// The element types an enclosure processor reports, in page order.
const ElementType kElementTypes[] = {
    {kTypeDeviceSlot, "slots", "slots"},
    {0x02, "powerSupplies", "powerSupplies"},
    {0x03, "fans", "fans"},
    {0x04, "temperatureSensors", "temperatureSensors"},
    {0x05, "doors", nullptr},
    {0x06, "alarms", "alarms"},
    {0x07, "sims", "sims"},
    {0x08, "sccControllers", nullptr},
    {0x0E, "chassis", nullptr},
    {0x12, "voltageSensors", nullptr},
    {0x19, "connectors", nullptr},
};

const ElementType* typeInfo(uint8_t type)
{
    for (const ElementType& t : kElementTypes)
        if (t.type == type) return &t;
    return nullptr;
}

// "elements".<list>, or null.
const json* elementList(const Device& d, const ElementType& t)
{
    auto all = d.j->find("elements");
    if (all == d.j->end()) return nullptr;
    if (!all->is_object()) fatal(d.where + ".elements must be an object");
    auto list = all->find(t.list);
    if (list == all->end()) return nullptr;
    if (!list->is_array()) fatal(d.where + ".elements." + t.list + " must be an array");
    if (list->size() > 255) fatal(d.where + ".elements." + t.list + " holds more than 255 elements");
    return &*list;
}

// The type descriptor headers: "sesElements" [{"type", "count"}] when given,
// else every type with elements.
std::vector<std::pair<uint8_t, uint8_t>> typeHeaders(const Device& d)
{
    const json& e = *d.j;
    std::vector<std::pair<uint8_t, uint8_t>> headers;
    if (e.contains("sesElements")) {
        for (const json& x : e["sesElements"])
            headers.emplace_back(static_cast<uint8_t>(getU64(x, "type", 0, d.where)),
                                 static_cast<uint8_t>(getU64(x, "count", 0, d.where)));
        return headers;
    }
    for (const ElementType& t : kElementTypes) {
        uint64_t n = 0;
        if (const json* list = elementList(d, t))
            n = list->size();
        else if (t.count)
            n = getU64(e, t.count, 255, d.where);
        if (n != 255 && n != 0)
            headers.emplace_back(t.type, static_cast<uint8_t>(std::min<uint64_t>(n, 255)));
    }
    return headers;
}

void putLength(Bytes& page)
{
    size_t length = page.size() - 4;
    page[2] = static_cast<uint8_t>(length >> 8);
    page[3] = static_cast<uint8_t>(length);
}

// A page given whole by "sesPages" {"<code>": hex}, or false.
bool givenPage(const Device& d, uint8_t code, Bytes& page)
{
    auto pages = d.j->find("sesPages");
    if (pages == d.j->end()) return false;
    std::string key = std::to_string(code);
    if (!pages->contains(key)) return false;
    page = fromHex(getString(*pages, key.c_str(), "", d.where + ".sesPages"), d.where + ".sesPages." + key);
    return true;
}

// "sesPageLength" overrides the page length field (a malformed page for
// tests).
Bytes configurationPage(const Device& d)
{
    Bytes page;
    if (givenPage(d, kPageConfiguration, page)) return page;
    const json& e = *d.j;
    std::vector<std::pair<uint8_t, uint8_t>> headers = typeHeaders(d);
    page.assign(8, 0);
    page[0] = kPageConfiguration;
    page[1] = 0;   // no secondary subenclosure
    // Primary enclosure descriptor: logical id, vendor, product, revision.
    Bytes descriptor(40, 0);
    descriptor[0] = 0x11;   // one enclosure services process
    descriptor[1] = 0;      // subenclosure id
    descriptor[2] = static_cast<uint8_t>(headers.size());
    descriptor[3] = 36;
    scsiPutBe64(descriptor.data() + 4, getU64(e, "sasAddress", 0, d.where));
    putAscii(descriptor.data() + 12, 8, d.vendor);
    putAscii(descriptor.data() + 20, 16, d.product);
    putAscii(descriptor.data() + 36, 4, d.revision);
    page.insert(page.end(), descriptor.begin(), descriptor.end());
    for (const auto& h : headers) {
        page.push_back(h.first);
        page.push_back(h.second);
        page.push_back(0);
        page.push_back(0);
    }
    putLength(page);
    if (e.contains("sesPageLength")) {
        uint64_t length = getU64(e, "sesPageLength", 0, d.where);
        page[2] = static_cast<uint8_t>(length >> 8);
        page[3] = static_cast<uint8_t>(length);
    }
    return page;
}

uint8_t statusCode(const json& element, uint8_t def, const std::string& where)
{
    static const std::vector<std::pair<const char*, uint8_t>> kNames = {
        {"Unsupported", kUnsupported}, {"OK", kOk},                 {"Critical", kCritical},
        {"NonCritical", kNonCritical}, {"Unrecoverable", kUnrecoverable}, {"NotInstalled", kNotInstalled},
        {"Unknown", 6},                {"NotAvailable", 7},         {"NoAccess", 8}};
    auto it = element.find("status");
    if (it == element.end()) return def;
    if (it->is_string())
        for (const auto& n : kNames)
            if (it->get<std::string>() == n.first) return n.second;
    uint64_t code = toU64(*it, where + ".status");
    if (code > 15) fatal(where + ".status must be below 16");
    return static_cast<uint8_t>(code);
}

void setBit(uint8_t& byte, const json& element, const char* flag, unsigned bit, const std::string& where)
{
    if (getBool(element, flag, false, where)) byte = static_cast<uint8_t>(byte | (1u << bit));
}

// One status element (4 bytes) of a listed element.
void statusElement(uint8_t type, const json& x, const std::string& w, uint8_t* out)
{
    out[0] = statusCode(x, kOk, w);
    switch (type) {
    case 0x02:   // power supply
        setBit(out[2], x, "dcOverCurrent", 1, w);
        setBit(out[2], x, "dcUnderVoltage", 2, w);
        setBit(out[2], x, "dcOverVoltage", 3, w);
        setBit(out[3], x, "dcFailed", 0, w);
        setBit(out[3], x, "acFailed", 1, w);
        setBit(out[3], x, "overTemperature", 3, w);
        setBit(out[3], x, "off", 4, w);
        break;
    case 0x03: {   // cooling: actual speed in tens of rpm, speed code
        uint64_t rpm = getU64(x, "rpm", 0, w) / 10;
        if (rpm > 0x7FF) fatal(w + ".rpm must be below 20480");
        uint64_t code = getU64(x, "speedCode", 1, w);
        if (code > 7) fatal(w + ".speedCode must be below 8");
        out[1] = static_cast<uint8_t>(rpm >> 8);
        out[2] = static_cast<uint8_t>(rpm);
        out[3] = static_cast<uint8_t>(code);
        break;
    }
    case 0x04: {   // temperature, offset by 20
        auto it = x.find("celsius");
        long long c = 25;
        if (it != x.end()) {
            if (!it->is_number_integer()) fatal(w + ".celsius must be a whole number");
            c = it->get<long long>();
        }
        if (c < -19 || c > 235) fatal(w + ".celsius must lie from -19 to 235");
        out[2] = static_cast<uint8_t>(c + 20);
        break;
    }
    case 0x12: {   // voltage: thresholds, then tens of millivolts (signed)
        setBit(out[1], x, "critUnder", 0, w);
        setBit(out[1], x, "critOver", 1, w);
        setBit(out[1], x, "warnUnder", 2, w);
        setBit(out[1], x, "warnOver", 3, w);
        auto it = x.find("millivolts");
        long long mv = 12000;
        if (it != x.end()) {
            if (!it->is_number_integer()) fatal(w + ".millivolts must be a whole number");
            mv = it->get<long long>();
        }
        if (mv < -327680 || mv > 327670) fatal(w + ".millivolts out of range");
        auto v = static_cast<uint16_t>(static_cast<int16_t>(mv / 10));
        out[2] = static_cast<uint8_t>(v >> 8);
        out[3] = static_cast<uint8_t>(v);
        break;
    }
    default:
        break;
    }
}

// Page 2: the overall element and the elements of each type of page 1; the
// page's summary flags from the worst element status. Device slot k is
// slot k of the enclosure, the slot its drive names.
Bytes statusPage(const Device& d)
{
    Bytes page;
    if (givenPage(d, kPageStatus, page)) return page;
    std::set<uint64_t> occupied;
    const json& ctrl = State::instance().controller(d.ctrl);
    if (ctrl.contains("drives"))
        for (const json& drive : ctrl["drives"])
            if (drive.contains("enclosure") && getU64(drive, "enclosure", 0xFFFF, d.where) == d.id)
                occupied.insert(getU64(drive, "slot", 0xFFFF, d.where));
    page.assign(8, 0);
    page[0] = kPageStatus;
    uint8_t flags = 0;
    for (const auto& h : typeHeaders(d)) {
        page.insert(page.end(), 4, 0);   // overall status element
        const ElementType* t = typeInfo(h.first);
        const json* list = t ? elementList(d, *t) : nullptr;
        for (unsigned i = 0; i < h.second; ++i) {
            uint8_t element[4] = {};
            if (h.first == kTypeDeviceSlot && !list) {
                element[0] = occupied.count(i) ? kOk : kNotInstalled;
            } else if (list && i < list->size()) {
                std::string w = d.where + ".elements." + t->list + "[" + std::to_string(i) + "]";
                if (!(*list)[i].is_object()) fatal(w + " must be an object");
                statusElement(h.first, (*list)[i], w, element);
            } else {
                element[0] = kOk;
            }
            // A device slot element names its slot (SLOT ADDRESS).
            if (h.first == kTypeDeviceSlot) element[1] = static_cast<uint8_t>(i);
            uint8_t code = element[0] & 0x0F;
            if (code == kUnrecoverable) flags |= 0x01;
            if (code == kCritical) flags |= 0x02;
            if (code == kNonCritical) flags |= 0x04;
            page.insert(page.end(), element, element + 4);
        }
    }
    page[1] = flags;
    putLength(page);
    return page;
}

// The answer stream of the buffer-0xC4 command last written: "ubmIdleChunks"
// empty chunks first, then the text of "ubm".<command> in chunks of
// "ubmChunkBytes" (256), the last one flagged.
Bytes ubmStream(const Device& d)
{
    const json& e = *d.j;
    std::string command = getString(e, "ubmCommand", "", d.where);
    std::string text;
    // The answers are the enclosure's own, or those of the chip behind it.
    const json* answers = nullptr;
    auto own = e.find("ubm");
    auto chip = e.find("expander");
    if (own != e.end())
        answers = &*own;
    else if (chip != e.end() && chip->is_object() && chip->contains("ubm"))
        answers = &(*chip)["ubm"];
    if (!command.empty() && answers && answers->is_object() && answers->contains(command))
        text = getString(*answers, command.c_str(), "", d.where + ".ubm");
    uint64_t chunk = getU64(e, "ubmChunkBytes", 256, d.where);
    if (chunk == 0 || chunk > 1018) fatal(d.where + ".ubmChunkBytes must lie from 1 to 1018");
    Bytes stream;
    auto add = [&](const std::string& part, bool last) {
        uint8_t header[kUbmChunkHeader] = {static_cast<uint8_t>(last ? kUbmLastChunk : 0), 0, 0, 0,
                                           static_cast<uint8_t>(part.size()), static_cast<uint8_t>(part.size() >> 8)};
        stream.insert(stream.end(), header, header + kUbmChunkHeader);
        stream.insert(stream.end(), part.begin(), part.end());
    };
    for (uint64_t i = getU64(e, "ubmIdleChunks", 0, d.where); i > 0; --i) add("", false);
    if (text.empty()) add("", true);
    for (size_t at = 0; at < text.size(); at += chunk)
        add(text.substr(at, chunk), at + chunk >= text.size());
    return stream;
}

bool ubmBuffer(const Device& d, ScsiIo& io)
{
    uint8_t op = io.cdb[0];
    if ((op != SCSI_OP_WRITE_BUFFER && op != SCSI_OP_READ_BUFFER) || io.cdbLength < 10 ||
        (io.cdb[1] & 0x1F) != kBufferModeVendor || io.cdb[2] != kUbmBuffer)
        return false;
    uint32_t offset = (static_cast<uint32_t>(io.cdb[3]) << 16) | (io.cdb[4] << 8) | io.cdb[5];
    uint32_t length = (static_cast<uint32_t>(io.cdb[6]) << 16) | (io.cdb[7] << 8) | io.cdb[8];
    if (op == SCSI_OP_WRITE_BUFFER) {
        // One command block: byte 3 is 1, the text from byte 4.
        if (offset != 0 || length != kUbmCommandBlock || !io.out || io.outLength < kUbmCommandBlock ||
            io.out[3] != 1) {
            checkCondition(io, SCSI_SENSE_ILLEGAL_REQUEST, SCSI_ASC_INVALID_FIELD_IN_CDB, 0);
            return true;
        }
        const char* text = reinterpret_cast<const char*>(io.out + 4);
        std::string command(text, strnlen(text, kUbmCommandBlock - 4));
        changeDevice(d, [&](json& entry) {
            if (entry.value("ubmCommand", std::string()) == command) return false;
            entry["ubmCommand"] = command;
            return true;
        });
        return true;
    }
    Bytes stream = ubmStream(d);
    Bytes part;
    if (offset < stream.size())
        part.assign(stream.begin() + offset, stream.begin() + std::min<size_t>(stream.size(), offset + size_t(length)));
    part.resize(length, 0);
    answer(io, part, length);
    return true;
}

}  // namespace

bool runSesCommand(const Device& d, ScsiIo& io)
{
    if (d.kind != DeviceKind::Enclosure || !d.j)
        return false;
    uint8_t op = io.cdb[0];
    if (op == SCSI_OP_RECEIVE_DIAGNOSTIC) {
        bool pcv = io.cdb[1] & 0x01;
        size_t allocation = (static_cast<size_t>(io.cdb[3]) << 8) | io.cdb[4];
        if (!pcv || (io.cdb[2] != kPageConfiguration && io.cdb[2] != kPageStatus)) {
            checkCondition(io, SCSI_SENSE_ILLEGAL_REQUEST, SCSI_ASC_INVALID_FIELD_IN_CDB, 0);
            return true;
        }
        answer(io, io.cdb[2] == kPageConfiguration ? configurationPage(d) : statusPage(d), allocation);
        return true;
    }
    if (op == kOpMaintenanceOut && (io.cdb[1] & 0x1F) == kSetTimestamp) {
        uint32_t length = scsiBe32(io.cdb + 6);
        if (length < 12 || !io.out || io.outLength < 12) {
            checkCondition(io, SCSI_SENSE_ILLEGAL_REQUEST, SCSI_ASC_INVALID_FIELD_IN_CDB, 0);
            return true;
        }
        uint64_t ms = 0;
        for (int i = 4; i < 10; ++i)
            ms = (ms << 8) | io.out[i];
        changeDevice(d, [&](json& entry) {
            entry["timestampMs"] = ms;
            return true;
        });
        return true;
    }
    if (runExpanderChip(d, io))
        return true;
    return ubmBuffer(d, io);
}

}  // namespace vt8emu
