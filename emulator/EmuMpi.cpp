/*
 * Answers one MPI request from the controller's JSON state. answerMpi clears the buffers the host
 * will read, checks the adapter state, asks for a listed fault and passes the request to the
 * handler of its function code. A handler finds its buffers by type with first, builds the answer
 * from state members with defaults, and reports through statusReply or frameReply. Changes to the
 * state go through State::update, whose callback says whether anything changed. An errno is
 * returned only when the request gets no reply; a refusal by the firmware travels inside the reply
 * while the call returns 0. One log object follows the request and is written at the end.
 */
#include "emulator/EmuMpi.h"

#include "emulator/EmuClaims.h"
#include "emulator/EmuConfigWalks.h"
#include "emulator/EmuDcmd.h"
#include "emulator/EmuDevices.h"
#include "emulator/EmuDiagBuffers.h"
#include "emulator/EmuExpanders.h"
#include "emulator/EmuFaults.h"
#include "emulator/EmuFirmware.h"
#include "emulator/EmuLog.h"
#include "emulator/EmuPhys.h"
#include "emulator/EmuPel.h"
#include "emulator/EmuRecords.h"
#include "emulator/EmuState.h"
#include "storagelib/abi/Mpi3.h"
#include "storagelib/abi/Mpi3Internal.h"
#include "storagelib/abi/Vt8Driver.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace vt8emu {

namespace {

// IOCStatus values the emulated firmware answers with.
constexpr uint16_t kIocInvalidFunction = 0x0001;
// Answered when a device handle is asked for and no drive has the given id.
constexpr uint16_t kIocInvalidField = 0x0007;
// Answered when buildPage returns false, which covers both an unknown page and an address its
// builder does not take.
constexpr uint16_t kIocConfigInvalidPage = 0x0022;

// The buffer types the host reads back. answerMpi clears exactly these before anything else, so a
// handler that writes little or nothing still leaves zeros there and not the caller's old bytes.
bool isIn(uint8_t type)
{
    return type == VT8_BUF_TYPE_RAID_MGMT_RESPONSE || type == VT8_BUF_TYPE_DATA_IN ||
           type == VT8_BUF_TYPE_MPI_REPLY_OR_STATUS || type == VT8_BUF_TYPE_ERROR_RESPONSE;
}

// Buffers without data or with length 0 are passed over, so a result can be written to at least
// one byte deep. Null means that the request has no such buffer; statusReply, frameReply and
// copyOut accept null and then do nothing.
MpiBuffer* first(MpiRequest& req, uint8_t type)
{
    for (MpiBuffer& b : req.buffers)
        if (b.type == type && b.data && b.length) return &b;
    return nullptr;
}

// `digits` is the least width, filled with zeros: hex32(0x1A, 2) gives "0x1A" and hex32(0x1A)
// gives "0x0000001A". The longest result is 10 characters and its terminator, which the 16-byte
// buffer holds.
std::string hex32(uint32_t v, int digits = 8)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%0*X", digits, v);
    return buf;
}

// "<file>: controllers[i]", for messages; every request names it. The
// texts depend only on the state file's name and the index, neither of
// which changes in a process, so they are made once.
const std::string& where(size_t index)
{
    // Filled in index order up to the one asked for: a first call with 2 makes the texts of 0, 1
    // and 2. Growing the vector may move its strings, so a returned reference holds only until a
    // larger index is asked for; copy the text to keep it longer.
    static std::vector<std::string> texts;
    while (texts.size() <= index)
        texts.push_back(State::instance().path() + ": controllers[" + std::to_string(texts.size()) + "]");
    return texts[index];
}

// Reply kind 1: a status descriptor after the kind byte.
void statusReply(MpiBuffer* reply, uint16_t iocStatus, uint32_t logInfo)
{
    if (!reply || reply->length < 1) return;
    std::memset(reply->data, 0, reply->length);
    reply->data[0] = MPI3_REPLY_KIND_STATUS;
    Mpi3StatusReplyDescriptor d{};
    d.IOCStatus = iocStatus;
    d.IOCLogInfo = logInfo;
    // The descriptor starts at byte 4 and bytes 1 to 3 stay zero. A shorter reply gets as much as
    // fits: with 8 bytes, only the first 4 bytes of the descriptor are copied.
    if (reply->length > 4) {
        size_t n = reply->length - 4 < sizeof d ? reply->length - 4 : sizeof d;
        std::memcpy(reply->data + 4, &d, n);
    }
}

// Reply kind 2: a whole reply frame after the kind byte.
void frameReply(MpiBuffer* reply, const uint8_t* frame, size_t frameLength)
{
    // Same layout as statusReply: kind in byte 0, payload from byte 4, cut to the buffer. A reply
    // of 4 bytes or less carries the kind alone.
    if (!reply || reply->length < 1) return;
    std::memset(reply->data, 0, reply->length);
    reply->data[0] = MPI3_REPLY_KIND_FRAME;
    if (reply->length > 4) {
        size_t n = reply->length - 4 < frameLength ? reply->length - 4 : frameLength;
        std::memcpy(reply->data + 4, frame, n);
    }
}

// Sends the bytes of the struct as they lie in memory, so Frame has to be a plain struct whose
// layout is the reply's own layout.
template <typename Frame>
void frameReply(MpiBuffer* reply, const Frame& f)
{
    frameReply(reply, reinterpret_cast<const uint8_t*>(&f), sizeof f);
}

// Whatever the data does not cover reads as zero, and data longer than the buffer is cut without
// an error. A missing buffer is no error either: the caller still sends its status.
void copyOut(MpiBuffer* b, const Bytes& data)
{
    if (!b) return;
    std::memset(b->data, 0, b->length);
    // The data pointer of an empty vector may be null, which memcpy must not be given even for
    // zero bytes.
    if (!data.empty()) std::memcpy(b->data, data.data(), data.size() < b->length ? data.size() : b->length);
}

// An absent section, or one that is no object, reads as an empty object, so that each getU64 or
// getString on it yields its default. The object is static because a reference to it is returned;
// otherwise the result points into the controller's state and is good only until that changes.
const json& section(const json& ctrl, const char* key)
{
    static const json empty = json::object();
    auto it = ctrl.find(key);
    return (it != ctrl.end() && it->is_object()) ? *it : empty;
}

// ---------------------------------------------------------------------------
// IOC Facts
// ---------------------------------------------------------------------------
void iocFacts(MpiRequest& req, const FaultAnswer& fault)
{
    const json& c = State::instance().controller(req.index);
    const json& f = section(c, "iocFacts");
    std::string w = where(req.index) + ".iocFacts";
    Mpi3IOCFactsData d{};
    // Without an explicit number the controller reports its osIndex, which need not be its
    // position in the state file.
    d.IOCNumber = static_cast<uint8_t>(getU64(f, "iocNumber", State::instance().osIndex(req.index), w));
    d.IOCRequestFrameSize = static_cast<uint16_t>(getU64(f, "requestFrameSize", 32, w));
    d.ReplyFrameSize = static_cast<uint16_t>(getU64(f, "replyFrameSize", 32, w));
    d.IOCExceptions = static_cast<uint16_t>(getU64(f, "exceptions", 0, w));
    // The mask keeps a large "personality" value from setting other flag bits; the signed NVDATA
    // flag is added afterwards, so it comes from its own member alone.
    d.Flags = static_cast<uint32_t>(getU64(f, "personality", 2, w) & MPI3_IOCFACTS_FLAGS_PERSONALITY_MASK);
    if (getBool(f, "signedNvdata", false, w)) d.Flags |= MPI3_IOCFACTS_FLAGS_SIGNED_NVDATA_REQUIRED;
    Bytes data(sizeof d);
    std::memcpy(data.data(), &d, sizeof d);
    copyOut(first(req, VT8_BUF_TYPE_DATA_IN), data);
    // A fault with an IOCStatus changes only the status here: the facts above have already been
    // copied out.
    statusReply(first(req, VT8_BUF_TYPE_MPI_REPLY_OR_STATUS), fault.hasIocStatus ? fault.iocStatus : 0,
                fault.iocLogInfo);
}

// ---------------------------------------------------------------------------
// Configuration pages
// ---------------------------------------------------------------------------
Bytes pageWithHeader(uint8_t type, uint8_t number, size_t size)
{
    // Rounded up to a multiple of 4, since PageLength counts 4-byte words: a size of 22 gives (22
    // + 3) & ~3 = 24 bytes and a PageLength of 6. The rest of the page is zero, so builders write
    // only the fields they know.
    Bytes page((size + 3) & ~size_t(3), 0);
    auto* h = reinterpret_cast<Mpi3ConfigPageHeader*>(page.data());
    h->PageVersion = 0;
    h->PageNumber = number;
    h->PageLength = static_cast<uint16_t>(page.size() / 4);
    h->PageType = type;
    return page;
}

// PCI VPD: identifier string, read-only keywords, end tag.
Bytes buildVpd(const json& ctrl, const std::string& w)
{
    const json& id = section(ctrl, "identity");
    const json& man = section(ctrl, "manufacturing");
    Bytes v;
    // With "vpd" false the result is empty, and manufacturing page 1 then keeps its VPD area all
    // zero.
    if (!getBool(man, "vpd", true, w + ".manufacturing")) return v;
    std::string product = getString(id, "product", "", w + ".identity");
    std::string serial = getString(man, "vpdSerial", getString(id, "serial", "", w + ".identity"), w + ".manufacturing");
    std::string keyword = getString(man, "vpdSerialKeyword", "SN", w + ".manufacturing");
    std::string part = getString(man, "partNumber", "", w + ".manufacturing");
    // addKw reads k[0] and k[1] without a check, so a keyword of another length has to stop here.
    if (keyword.size() != 2) fatal(w + ".manufacturing.vpdSerialKeyword must have two characters");
    // A large resource tag: 0x82 for the identifier string, then the length in two bytes, low byte
    // first. A product name of 300 characters (0x012C) gives 2C 01.
    v.push_back(0x82);
    v.push_back(static_cast<uint8_t>(product.size()));
    v.push_back(static_cast<uint8_t>(product.size() >> 8));
    v.insert(v.end(), product.begin(), product.end());
    // The keywords are gathered apart because the length of the read-only section stands before
    // them.
    Bytes kw;
    // A keyword is two characters, a one-byte length and the value, so a value is cut at 255
    // bytes. The part number "AB" becomes 50 4E 02 41 42.
    auto addKw = [&kw](const std::string& k, const std::string& value) {
        kw.push_back(static_cast<uint8_t>(k[0]));
        kw.push_back(static_cast<uint8_t>(k[1]));
        kw.push_back(static_cast<uint8_t>(value.size() < 255 ? value.size() : 255));
        kw.insert(kw.end(), value.begin(), value.begin() + (value.size() < 255 ? value.size() : 255));
    };
    // Part number and serial are left out when empty, not written with length 0; "EC" is always
    // written, with the default "A" when the file names none.
    if (!part.empty()) addKw("PN", part);
    if (!serial.empty()) addKw(keyword, serial);
    addKw("EC", getString(man, "engineeringChange", "A", w + ".manufacturing"));
    v.push_back(0x90);
    v.push_back(static_cast<uint8_t>(kw.size()));
    v.push_back(static_cast<uint8_t>(kw.size() >> 8));
    v.insert(v.end(), kw.begin(), kw.end());
    v.push_back(0x78);   // end tag
    return v;
}

// The state file's "configPages" entry for a page, or null.
const json* pageGivenWhole(size_t index, uint8_t type, uint8_t number, uint32_t address)
{
    // The first entry in list order with the same type, number and address wins, and a member left
    // out counts as 0. The pointer leads into the state, so use it before the next update.
    const json& c = State::instance().controller(index);
    std::string w = where(index);
    auto raw = c.find("configPages");
    if (raw == c.end()) return nullptr;
    for (size_t i = 0; i < raw->size(); ++i) {
        const json& p = (*raw)[i];
        std::string wp = w + ".configPages[" + std::to_string(i) + "]";
        if (!p.is_object()) fatal(wp + " must be an object");
        // Walk entries share the list but are no whole pages; buildPage gives them their turn
        // through buildWalkPage.
        if (isWalkEntry(p)) continue;
        if (getU64(p, "type", 0, wp) == type && getU64(p, "number", 0, wp) == number &&
            getU64(p, "address", 0, wp) == address)
            return &p;
    }
    return nullptr;
}

// IO Unit Page 8 from the state file's "secureBoot" (or the defaults of a
// controller that boots with a hard secure key).
void buildSecureBootPage(const json& ctrl, const std::string& w, Bytes& page)
{
    // The page is a fixed part followed by numSlots entries of MPI3_IOUNIT8_SLOT_BYTES each. Slots
    // beyond the listed ones stay zero.
    const json& sb = section(ctrl, "secureBoot");
    const std::string ws = w + ".secureBoot";
    // Without a list, the one key the controller was provisioned with.
    const json provisioned = json::array({{{"status", 3}, {"digestHex", std::string(96, 'a')}}});
    // Only a missing "slots" brings in the provisioned key; an empty list is taken as it is and
    // leaves every slot free.
    const json& slots = sb.contains("slots") ? sb["slots"] : provisioned;
    const uint64_t numSlots = getU64(sb, "numSlots", 4, ws);
    // Two later steps rest on this check: SlotsAvailable must not go below zero, and the slot loop
    // must stay inside the page sized from numSlots. With the defaults, 4 slots and 1 key, 3 are
    // available.
    if (numSlots > 0xFF || slots.size() > numSlots) fatal(ws + ".numSlots must fit in one byte and hold every slot");
    page = pageWithHeader(MPI3_CONFIG_PAGETYPE_IO_UNIT, 8,
                          sizeof(Mpi3IOUnitPage8) + MPI3_IOUNIT8_SLOT_BYTES * static_cast<size_t>(numSlots));
    // Points into the page's storage, so the page must not be resized while p is in use.
    auto* p = reinterpret_cast<Mpi3IOUnitPage8*>(page.data());
    p->SBMode = static_cast<uint8_t>(getU64(sb, "mode", 0x02, ws));
    p->SBState = static_cast<uint8_t>(getU64(sb, "state", 0x01, ws));
    p->Flags = MPI3_IOUNIT8_FLAGS_SLOT_STATUS;
    p->NumSlots = static_cast<uint8_t>(numSlots);
    p->SlotsAvailable = static_cast<uint8_t>(numSlots - slots.size());
    p->CurrentKeyEncryptionAlgo = static_cast<uint8_t>(getU64(sb, "keyAlgorithm", 6, ws));
    p->KeyDigestHashAlgo = static_cast<uint8_t>(getU64(sb, "digestAlgorithm", 0x43, ws));
    put32(p->CurrentSvn, getU64(sb, "svn", 0x00000001, ws));
    Bytes key = fromHex(getString(sb, "keyHex", "", ws), ws + ".keyHex");
    if (!key.empty())
        std::memcpy(p->CurrentKey, key.data(), std::min(key.size(), sizeof p->CurrentKey));
    for (size_t i = 0; i < slots.size(); ++i) {
        const std::string wi = ws + ".slots[" + std::to_string(i) + "]";
        // The status byte opens the slot and the digest follows at
        // MPI3_IOUNIT8_SLOT_DIGEST_WITH_STATUS. The default digest, 96 hex digits, is 48 bytes.
        uint8_t* entry = page.data() + sizeof(Mpi3IOUnitPage8) + MPI3_IOUNIT8_SLOT_BYTES * i;
        entry[0] = static_cast<uint8_t>(getU64(slots[i], "status", 3, wi));
        Bytes digest = fromHex(getString(slots[i], "digestHex", "", wi), wi + ".digestHex");
        // What a slot has left after the status part; a longer digest is cut here so that it
        // cannot run into the next slot or past the page.
        const size_t room = MPI3_IOUNIT8_SLOT_BYTES - MPI3_IOUNIT8_SLOT_DIGEST_WITH_STATUS;
        if (!digest.empty())
            std::memcpy(entry + MPI3_IOUNIT8_SLOT_DIGEST_WITH_STATUS, digest.data(), std::min(digest.size(), room));
    }
}

// Builds the page in `page`, or returns false when there is none, which configPage turns into
// kIocConfigInvalidPage. The order of the tests is the precedence: a page given whole, then a walk
// page, then the built ones. Most built pages exist at address 0 only.
bool buildPage(size_t index, uint8_t type, uint8_t number, uint32_t address, uint8_t action, Bytes& page)
{
    const json& c = State::instance().controller(index);
    std::string w = where(index);
    // Pages given whole by the state file win over the built ones.
    if (const json* p = pageGivenWhole(index, type, number, address)) {
        page = plantedPage(*p, type, number, w + ".configPages");
        return true;
    }
    if (buildWalkPage(index, type, number, address, action, page)) return true;
    const json& id = section(c, "identity");
    const json& man = section(c, "manufacturing");
    if (type == MPI3_CONFIG_PAGETYPE_DRIVER && number == 2 && address == 0) return buildDriverPage2(page);
    if (type == MPI3_CONFIG_PAGETYPE_DEVICE) return buildDevicePage0(index, number, address, page);
    // Unlike its neighbours, this builder does not end the search when it returns false: the tests
    // below still get the request.
    if (buildPhyPage(index, type, number, address, action, page)) return true;
    if (type == MPI3_CONFIG_PAGETYPE_SAS_IO_UNIT && number == 0 && address == 0) return buildSasIOUnitPage0(index, page);
    if (type == MPI3_CONFIG_PAGETYPE_SAS_EXPANDER) return buildSasExpanderPage(index, number, address, page);
    if (type == MPI3_CONFIG_PAGETYPE_MANUFACTURING && address == 0) {
        if (number == 0) {
            page = pageWithHeader(type, number, sizeof(Mpi3ManPage0));
            auto* p = reinterpret_cast<Mpi3ManPage0*>(page.data());
            std::string wm = w + ".manufacturing";
            std::string tracer = getString(man, "boardTracer", getString(id, "serial", "", w), wm);
            std::memcpy(p->serialNumber, tracer.data(), tracer.size() < 32 ? tracer.size() : 32);
            // Copies a text into a fixed-width field of the zeroed page. A shorter text is
            // followed by zeros; one that fills the field has no terminator, so readers must go by
            // the width.
            auto text = [&](size_t at, size_t width, const std::string& value) {
                std::memcpy(page.data() + at, value.data(), value.size() < width ? value.size() : width);
            };
            text(offsetof(Mpi3ManPage0, chipRevision), 8, getString(man, "chipRevision", "B0", wm));
            text(offsetof(Mpi3ManPage0, chipName), 32, getString(man, "chipName", "SAS4116", wm));
            // Board name and assembly fall back to the product name and the part number, so a
            // state file that gives only those still yields a consistent page.
            text(offsetof(Mpi3ManPage0, boardName), 32, getString(man, "boardName", getString(id, "product", "", w), wm));
            text(offsetof(Mpi3ManPage0, boardAssembly), 32, getString(man, "boardAssembly", getString(man, "partNumber", "", wm), wm));
            page[offsetof(Mpi3ManPage0, boardMfgDay)] = static_cast<uint8_t>(getU64(man, "mfgDay", 14, wm));
            page[offsetof(Mpi3ManPage0, boardMfgMonth)] = static_cast<uint8_t>(getU64(man, "mfgMonth", 3, wm));
            put16(page.data() + offsetof(Mpi3ManPage0, boardMfgYear), getU64(man, "mfgYear", 2025, wm));
            text(offsetof(Mpi3ManPage0, boardRevision), 8, getString(man, "boardRevision", "01", wm));
            text(offsetof(Mpi3ManPage0, productName), 256, getString(id, "product", "", w));
            uint64_t profile = getU64(man, "profileId", 0, wm);
            // Checked because the cast below would drop the high bits without a word: 0x100 would
            // be reported as profile 0.
            if (profile > 0xFF) fatal(wm + ".profileId must fit in one byte");
            page[mpi3phy::kProfileIdentifier] = static_cast<uint8_t>(profile);
            return true;
        }
        if (number == 1) {
            page = pageWithHeader(type, number, sizeof(Mpi3ManPage1));
            Bytes vpd = buildVpd(c, w);
            auto* p = reinterpret_cast<Mpi3ManPage1*>(page.data());
            if (!vpd.empty())
                std::memcpy(p->VPD, vpd.data(), vpd.size() < sizeof p->VPD ? vpd.size() : sizeof p->VPD);
            return true;
        }
        if (number == 2) {
            page = pageWithHeader(type, number, sizeof(Mpi3ManPage2));
            std::string oemTracer = getString(man, "oemBoardTracer", "", w + ".manufacturing");
            // The flag is set together with the number only; without an OEM tracer the page is
            // valid but says nothing.
            if (!oemTracer.empty()) {
                page[offsetof(Mpi3ManPage2, flags)] = 1;
                std::memcpy(page.data() + offsetof(Mpi3ManPage2, oemBoardTracerNumber), oemTracer.data(), oemTracer.size() < 32 ? oemTracer.size() : 32);
            }
            return true;
        }
        if (number == 5) {
            // The controller's SAS address for each of its phys: the phy
            // count at 8, 16-byte phy entries from 16 (SAS address first).
            RecordPair st = buildStaticInfo(c, w);
            // The phy count comes from the same static info record that buildStaticInfo makes, so
            // this page agrees with it; a count of 0 is taken as 8.
            unsigned phys = static_cast<unsigned>(kv8Value(st.record.data(), kv8si::maxPhys));
            if (phys == 0) phys = 8;
            uint64_t sas = getU64(id, "sasAddress", 0, w + ".identity");
            // The page has one entry per phy and must have its full size before the loop writes
            // the addresses. With 8 phys it is the offset of `phy` plus 8 entries.
            page = pageWithHeader(type, number, offsetof(Mpi3ManPage5, phy) + sizeof(Mpi3ManPage5Phy) * phys);
            page[offsetof(Mpi3ManPage5, numPhys)] = static_cast<uint8_t>(phys);
            for (unsigned i = 0; i < phys; ++i) put64(page.data() + offsetof(Mpi3ManPage5, phy) + sizeof(Mpi3ManPage5Phy) * i, sas);
            return true;
        }
        return false;
    }
    if (type == MPI3_CONFIG_PAGETYPE_IO_UNIT && address == 0) {
        if (number == 0) {
            page = pageWithHeader(type, number, 24);
            uint64_t nv = getU64(man, "nvdataVersion", 0x08000000, w + ".manufacturing");
            // One "nvdataVersion" fills both version fields, at 16 and at 20, so the two never
            // differ in a built page.
            put32(page.data() + 16, nv);
            put32(page.data() + 20, nv);
            return true;
        }
        if (number == 4) {
            // Nothing but a header and zeros: the page exists, so the host gets a success status
            // and not an invalid-page answer.
            page = pageWithHeader(type, number, 32);
            return true;
        }
        if (number == 8) {
            buildSecureBootPage(c, w, page);
            return true;
        }
        if (number == 10) {
            page = pageWithHeader(type, number, 36);
            auto psoc = man.find("psoc");
            // Without a "psoc" object the flags stay 0 and the page is still answered, which tells
            // the host that there is none.
            if (psoc != man.end() && psoc->is_object()) {
                std::string wp = w + ".manufacturing.psoc";
                page[offsetof(Mpi3IOUnitPage10, Flags)] =
                    MPI3_IOUNIT10_FLAGS_PSOC_PRESENT | MPI3_IOUNIT10_FLAGS_PSOC_INFO_VALID;
                page[16] = static_cast<uint8_t>(getU64(*psoc, "fwMinor", 0, wp));
                page[17] = static_cast<uint8_t>(getU64(*psoc, "fwMajor", 0, wp));
                page[18] = static_cast<uint8_t>(getU64(*psoc, "hwMinor", 0, wp));
                page[19] = static_cast<uint8_t>(getU64(*psoc, "hwMajor", 0, wp));
                std::string pn = getString(*psoc, "partNumber", "", wp);
                // The part number takes at most 16 bytes from offset 20, which ends exactly at the
                // page's 36 bytes.
                std::memcpy(page.data() + 20, pn.data(), pn.size() < 16 ? pn.size() : 16);
            }
            return true;
        }
        return false;
    }
    if (type == MPI3_CONFIG_PAGETYPE_IOC && address == 0) {
        if (number == 0) {
            page = pageWithHeader(type, number, sizeof(Mpi3IOCPage0));
            const json& pci = section(c, "pci");
            const std::string wp = w + ".pci";
            put16(page.data() + offsetof(Mpi3IOCPage0, VendorID), getU64(pci, "vendorId", 0x1000, wp));
            put16(page.data() + offsetof(Mpi3IOCPage0, DeviceID), getU64(pci, "deviceId", 0xA5, wp));
            page[offsetof(Mpi3IOCPage0, RevisionID)] = static_cast<uint8_t>(getU64(pci, "revision", 1, wp));
            put16(page.data() + offsetof(Mpi3IOCPage0, SubsystemVendorID), getU64(pci, "subVendorId", 0x1000, wp));
            put16(page.data() + offsetof(Mpi3IOCPage0, SubsystemID), getU64(pci, "subDeviceId", 0x4620, wp));
            return true;
        }
        if (number == 2) {
            page = pageWithHeader(type, number, 32);
            return true;
        }
    }
    return false;
}

// `fault` is taken by value because a fault listed for the single page may replace it below. A
// nonzero result is an errno, and no reply has been written then.
int configPage(MpiRequest& req, FaultAnswer fault, json& log)
{
    Mpi3ConfigRequest r{};
    // A message shorter than the request struct leaves the remaining fields zero.
    std::memcpy(&r, req.message, req.messageLength < sizeof r ? req.messageLength : sizeof r);
    log["page"] = {{"type", r.PageType}, {"number", r.PageNumber}, {"action", r.Action}, {"address", r.PageAddress}};
    // A fault for this page wins when the whole function has none.
    if (!fault.hit) {
        // The key holds the page type in the high byte and the number in the low one: type 0x11,
        // number 5 gives 0x1105.
        fault = takeFault(req.index, FaultKind::ConfigPage, static_cast<uint32_t>(r.PageType) << 8 | r.PageNumber);
        if (fault.hit) log["fault"] = fault.describe;
        if (fault.err) return fault.err;
    }
    MpiBuffer* reply = first(req, VT8_BUF_TYPE_MPI_REPLY_OR_STATUS);
    MpiBuffer* readBuf = first(req, VT8_BUF_TYPE_DATA_IN);
    MpiBuffer* writeBuf = first(req, VT8_BUF_TYPE_DATA_OUT);
    // Tested before the write branch, so a request failed by a fault leaves the stored pages as
    // they were.
    if (fault.hasIocStatus) {
        statusReply(reply, fault.iocStatus, fault.iocLogInfo);
        return 0;
    }
    // A data-out buffer is what makes the request a write; the action code only decides whether
    // writePhyPage is tried first.
    if (writeBuf) {
        // A page written by the host replaces the page the file gives; the
        // current PHY flags set the PHYs' state, unless the file gives that
        // page whole.
        size_t index = req.index;
        // The whole buffer is stored, header included, whatever length the header states.
        Bytes body(writeBuf->data, writeBuf->data + writeBuf->length);
        uint8_t type = r.PageType, number = r.PageNumber;
        uint32_t address = r.PageAddress;
        if (r.Action == MPI3_CONFIG_ACTION_WRITE_CURRENT && !pageGivenWhole(index, type, number, address) &&
            writePhyPage(index, type, number, address, body)) {
            statusReply(reply, 0, 0);
            return 0;
        }
        // The callback returns true only when it changed something. Writing the same bytes again
        // returns false.
        State::instance().update([&](json& root) {
            json& c = root["controllers"][index];
            if (!c.contains("configPages")) c["configPages"] = json::array();
            json& pages = c["configPages"];
            std::string hex = toHex(body.data(), body.size());
            for (json& p : pages) {
                if (toU64(p["type"], "type") == type && toU64(p["number"], "number") == number &&
                    getU64(p, "address", 0, "address") == address) {
                    if (p["hex"] == hex) return false;
                    p["hex"] = hex;
                    return true;
                }
            }
            // From now on pageGivenWhole finds this entry, so a later read of the page is answered
            // from it and no longer built.
            pages.push_back({{"type", type}, {"number", number}, {"address", address}, {"hex", hex}});
            return true;
        });
        statusReply(reply, 0, 0);
        return 0;
    }
    Bytes page;
    if (!buildPage(req.index, r.PageType, r.PageNumber, r.PageAddress, r.Action, page)) {
        statusReply(reply, kIocConfigInvalidPage, 0);
        return 0;
    }
    // Cut only after the page was built, so the header still states the full length: a 24-byte
    // page answers with PageLength 6, from which the host can size its buffer for the real read.
    if (r.Action == MPI3_CONFIG_ACTION_PAGE_HEADER) page.resize(sizeof(Mpi3ConfigPageHeader));
    copyOut(readBuf, page);
    statusReply(reply, 0, 0);
    return 0;
}

// ---------------------------------------------------------------------------
// IO Unit Control
// ---------------------------------------------------------------------------
int64_t hostTimeMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The firmware clock: frozen at `firmwareTimeMs` when the file gives it,
// else the host clock moved by `clockOffsetMs`.
uint64_t clockMs(size_t index)
{
    // A frozen time wins over an offset. UPDATE_TIMESTAMP in ioUnitControl removes the frozen time
    // for that reason, as the offset it stores would otherwise have no effect.
    const json& c = State::instance().controller(index);
    std::string w = where(index);
    if (c.contains("firmwareTimeMs")) return getU64(c, "firmwareTimeMs", 0, w);
    int64_t offset = 0;
    auto it = c.find("clockOffsetMs");
    if (it != c.end()) {
        // The offset may be negative, so it is read as a signed integer here and not through
        // getU64.
        if (!it->is_number_integer()) fatal(w + ".clockOffsetMs: expected a number");
        offset = it->get<int64_t>();
    }
    // Wrapping arithmetic: an offset near either end of 64 bits must not
    // overflow a signed sum.
    return static_cast<uint64_t>(hostTimeMs()) + static_cast<uint64_t>(offset);
}

void ioUnitControl(MpiRequest& req, const FaultAnswer& fault, json& log)
{
    Mpi3IOUnitControlRequest r{};
    std::memcpy(&r, req.message, req.messageLength < sizeof r ? req.messageLength : sizeof r);
    log["operation"] = r.Operation;
    Mpi3IOUnitControlReply reply{};
    reply.header.function = MPI3_FUNCTION_IO_UNIT_CONTROL;
    // Comes before every operation, so a faulted timestamp update does not move the clock.
    if (fault.hasIocStatus) {
        reply.header.IOCStatus = fault.iocStatus;
        reply.header.IOCLogInfo = fault.iocLogInfo;
    } else if (r.Operation == MPI3_IOUNITCTRL_OP_GET_DEVICE_HANDLE &&
               r.Param8[0] == MPI3_IOUNITCTRL_PARAM8_PERSISTENT_ID) {
        const json& c = State::instance().controller(req.index);
        std::string w = where(req.index);
        // Assume failure; the loop clears the status when it finds the drive, so a controller
        // without "drives" is covered too.
        reply.header.IOCStatus = kIocInvalidField;
        auto drives = c.find("drives");
        if (drives != c.end()) {
            for (size_t i = 0; i < drives->size(); ++i) {
                const json& d = (*drives)[i];
                std::string wd = w + ".drives[" + std::to_string(i) + "]";
                // A drive without an "id" goes by its position in the list, and without a
                // "devHandle" it gets 0x10 plus that position: the drive at index 2 answers to id
                // 2 with handle 0x12. The first match ends the search.
                if (getU64(d, "id", i, wd) != r.Param16[1]) continue;
                reply.Value16[0] = static_cast<uint16_t>(getU64(d, "devHandle", 0x10 + i, wd));
                reply.header.IOCStatus = 0;
                break;
            }
        }
    } else if (r.Operation == MPI3_IOUNITCTRL_OP_GET_TIMESTAMP) {
        reply.Value64[0] = clockMs(req.index);
    } else if (r.Operation == MPI3_IOUNITCTRL_OP_UPDATE_TIMESTAMP) {
        // The firmware clock follows the host's from now on: keep the offset.
        int64_t offset = static_cast<int64_t>(r.Param64[0] - static_cast<uint64_t>(hostTimeMs()));
        size_t index = req.index;
        State::instance().update([&](json& root) {
            json& c = root["controllers"][index];
            // Removing the frozen time is a change by itself, so the shortcut below is taken only
            // when the clock was running and the offset is already the stored one.
            bool frozen = c.erase("firmwareTimeMs") > 0;
            if (!frozen && c.contains("clockOffsetMs") && c["clockOffsetMs"] == offset) return false;
            c["clockOffsetMs"] = offset;
            return true;
        });
    } else {
        reply.header.IOCStatus = kIocInvalidFunction;
    }
    // One exit for all operations, failed ones included: the status is part of the frame, so the
    // answer is always of the frame kind.
    frameReply(first(req, VT8_BUF_TYPE_MPI_REPLY_OR_STATUS), reply);
}

// ---------------------------------------------------------------------------
// Management pass-through: one firmware management command
// ---------------------------------------------------------------------------
int managementCommand(MpiRequest& req, json& log)
{
    MpiBuffer* frameBuf = first(req, VT8_BUF_TYPE_RAID_MGMT_CMD);
    // Without a full command frame there is nothing to carry out, so the caller gets an errno and
    // neither the response nor the reply is filled.
    if (!frameBuf || frameBuf->length < sizeof(Mpi3RaidMgmtFrame)) return EINVAL;
    Mpi3RaidMgmtFrame frame;
    std::memcpy(&frame, frameBuf->data, sizeof frame);
    if (requestLogEnabled()) {
        log["kind"] = "dcmd";
        log["opcode"] = hex32(frame.opcode);
        log["mbox"] = toHex(frame.mbox, sizeof frame.mbox);
    }

    DcmdContext ctx;
    ctx.index = req.index;
    ctx.where = where(req.index);
    ctx.opcode = frame.opcode;
    ctx.mbox = frame.mbox;
    if (requestLogEnabled()) ctx.log = &log;
    MpiBuffer* response = nullptr;
    MpiBuffer* reply = nullptr;
    bool afterReply = false;
    ctx.buffers.reserve(req.buffers.size());
    // The position in the list gives a buffer its role: everything after the reply buffer is data
    // of the command. For command, response, reply, data-in, data-out, ctx.buffers holds the last
    // two, as entries 0 and 1.
    for (MpiBuffer& b : req.buffers) {
        if (afterReply) {
            DcmdBuffer d;
            // A buffer of another type is kept with type 0 and not dropped, so that the later ones
            // keep their place and their transfer length lands in the right slot.
            d.type = (b.type == VT8_BUF_TYPE_DATA_IN || b.type == VT8_BUF_TYPE_DATA_OUT) ? b.type : 0;
            d.length = b.length;
            d.data = b.data;
            ctx.buffers.push_back(d);
            continue;
        }
        if (b.type == VT8_BUF_TYPE_RAID_MGMT_RESPONSE && !response) response = &b;
        if (b.type == VT8_BUF_TYPE_MPI_REPLY_OR_STATUS && !reply) {
            reply = &b;
            afterReply = true;
        }
    }

    // A fault for this opcode wins over one for the whole MPI function.
    FaultAnswer fault;
    // dcmdFaultFacts is worked out only when the controller lists faults at all.
    if (faultsListed(req.index)) {
        fault = takeFault(req.index, FaultKind::Dcmd, frame.opcode, dcmdFaultFacts(ctx));
        if (!fault.hit) fault = takeFault(req.index, FaultKind::MpiFunction, MPI3_FUNCTION_MGMT_PASSTHROUGH);
    }
    if (fault.hit) log["fault"] = fault.describe;
    if (fault.err) return fault.err;
    if (fault.hit) ctx.fault = fault.raw;

    uint16_t iocStatus = 0;
    uint32_t iocLogInfo = 0;
    // The transport failed: the command is not run, and the response below reports 0 bytes for
    // each buffer.
    if (fault.hasIocStatus) {
        iocStatus = fault.iocStatus;
        iocLogInfo = fault.iocLogInfo;
    } else if (fault.hasFwStatus && getBool(fault.raw, "carriedOut", false, "fault")) {
        // A notice: the command is carried out, and its answer asks for
        // more (a reboot, a reset).
        runDcmd(ctx);
        // The fault's status replaces success only. When the command itself failed, its own status
        // stays, and the notice is not given.
        if (ctx.fwStatus == 0) {
            ctx.fwStatus = fault.fwStatus;
            ctx.fwExt0 = fault.fwExt0;
            ctx.fwExt1 = fault.fwExt1;
        }
    } else if (fault.hasFwStatus && fault.fwStatus == 1) {
        // "Done, with information" is the answer of a command the firmware
        // carried out; without "carriedOut" it carries none of the records
        // asked for (no transfer at all).
        runDcmd(ctx);
        // Same rule as above: a failure of the command wins over the fault. Changes the command
        // made to the state remain.
        if (ctx.fwStatus == 0) ctx.reject(fault.fwStatus, fault.fwExt0, fault.fwExt1);
    } else if (fault.hasFwStatus) {
        // Any other firmware status refuses the command without running it, so the state does not
        // change.
        ctx.reject(fault.fwStatus, fault.fwExt0, fault.fwExt1);
    } else if (fault.raw.is_object() && fault.raw.contains("data")) {
        // The answer given whole: each data-in buffer receives its bytes as
        // they stand (as much as fits), whatever counts and sizes they claim.
        const json& data = fault.raw["data"];
        // data[0] is not used: k is both the position in "data" and the number given to ctx.in,
        // counted from 1. With two buffers, data[1] and data[2] are the ones read. A number
        // without a data-in buffer is skipped.
        for (size_t k = 1; k < data.size() && k <= ctx.buffers.size(); ++k) {
            DcmdBuffer* b = ctx.in(k);
            if (!b) continue;
            Bytes bytes = fromHex(data[k].get<std::string>(), ctx.where + ".faults.data");
            size_t n = bytes.size() < b->length ? bytes.size() : b->length;
            if (n) std::memcpy(b->data, bytes.data(), n);
            // The count is what was placed, not what the fault listed: 100 bytes for a 64-byte
            // buffer report 64.
            b->transferred = static_cast<uint32_t>(n);
        }
    } else {
        runDcmd(ctx);
    }
    if (ctx.fwStatus) log["fwStatus"] = ctx.fwStatus;
    // Firmware that claims what it did not place: counts, element sizes and
    // header types of the arrays, and transfers shorter than the answer.
    if (fault.hit && ctx.fwStatus == 0) applyDcmdClaims(fault.raw, ctx.buffers);
    if (requestLogEnabled() && !iocStatus) logDcmdAnswer(ctx.buffers, log);

    // A smaller response stays all zero, and the firmware status is then not reported to the host.
    if (response && response->length >= 28) {
        uint8_t* r = response->data;
        std::memset(r, 0, response->length);
        put16(r + offsetof(Mpi3RaidMgmtResponse, fwStatus), ctx.fwStatus);
        put32(r + offsetof(Mpi3RaidMgmtResponse, fwExtStatus), ctx.fwExt0);
        put32(r + offsetof(Mpi3RaidMgmtResponse, fwExtStatus) + 4, ctx.fwExt1);
        r[offsetof(Mpi3RaidMgmtResponse, numDataBuffers)] = static_cast<uint8_t>(ctx.buffers.size());
        for (size_t i = 0; i < ctx.buffers.size(); ++i) {
            // One 4-byte length per data buffer, in the order of ctx.buffers: the third stands 8
            // bytes after the first. Lengths that no longer fit are left out, although
            // numDataBuffers still counts them.
            size_t at = offsetof(Mpi3RaidMgmtResponse, transferLength) + 4 * i;
            if (at + 4 > response->length) break;
            put32(r + at, iocStatus ? 0 : ctx.buffers[i].transferred);
        }
    }
    // The reply tells only how the transport fared. A command the firmware refused ends with
    // IOCStatus 0 here, its fwStatus in the response, and 0 as the return value.
    statusReply(reply, iocStatus, iocLogInfo);
    return 0;
}

}  // namespace


// Entry point for one request. Returns 0 when the request was answered, even with a failing
// status, or an errno when it was not.
int answerMpi(MpiRequest& req)
{
    // Every byte handed back is written: the in-buffers start zeroed.
    for (MpiBuffer& b : req.buffers)
        if (isIn(b.type) && b.data) std::memset(b.data, 0, b.length);
    // The function code is byte 3, so four bytes are the least that can be dispatched. This exit
    // comes before the log object exists, so such a request is not logged.
    if (!req.message || req.messageLength < 4) return EINVAL;
    uint8_t function = req.message[3];

    // The request's log line; only what it names is worth building when
    // there is no log to write it to (then it stays null until an answer
    // notes something in it, and nothing writes it).
    json log;
    if (requestLogEnabled()) {
        log = {{"controller", req.index}, {"node", req.node}, {"kind", "mpi"}, {"function", hex32(function, 2)}};
        json bufs = json::array();
        for (const MpiBuffer& b : req.buffers) bufs.push_back({{"type", b.type}, {"length", b.length}});
        log["buffers"] = bufs;
    }

    // Must come before adapterState: the state this call leaves behind is the one that decides
    // whether the request is taken.
    clearFaultAdapterState(req.index);
    int rc = 0;
    int state = adapterState(req.index);
    if (state >= VT8_DRV_ADP_FAULT && state <= VT8_DRV_ADP_NOT_RECOVERABLE) {
        // A controller that is faulted, resetting or lost takes no requests.
        log["refused"] = "adapter state " + std::to_string(state);
        // The host sees EAGAIN and no reply. takeFault is not reached on this path.
        rc = EAGAIN;
    } else {
        if (function == MPI3_FUNCTION_MGMT_PASSTHROUGH) {
            // Looks up its own faults, since one for the opcode must be tried before one for the
            // function, and the opcode is known only once the frame has been read.
            rc = managementCommand(req, log);
        } else if (function == MPI3_FUNCTION_PERSISTENT_EVENT_LOG) {
            // A fault may name one action of the log or the whole function.
            rc = answerPersistentEventLog(req, log);
        } else {
            FaultAnswer fault;
            // Taken once for the branches below; configPage asks again, for the page, only when
            // nothing was hit here.
            if (faultsListed(req.index))
                fault = takeFault(req.index, FaultKind::MpiFunction, function, mpiFaultFacts(req));
            if (fault.hit) log["fault"] = fault.describe;
            if (fault.err) {
                rc = fault.err;
            } else if (mpiWholeAnswer(req, fault.raw)) {
                // The answer the fault gives whole, as it stands.
            } else if (function == MPI3_FUNCTION_IOC_FACTS) {
                iocFacts(req, fault);
            } else if (function == MPI3_FUNCTION_CONFIG) {
                rc = configPage(req, fault, log);
            } else if (function == MPI3_FUNCTION_IO_UNIT_CONTROL) {
                ioUnitControl(req, fault, log);
            } else if (function == MPI3_FUNCTION_CI_DOWNLOAD) {
                componentImageDownload(req, fault, log);
            } else if (function == MPI3_FUNCTION_CI_UPLOAD) {
                componentImageUpload(req, fault, log);
            } else if (function == MPI3_FUNCTION_DIAG_BUFFER_MANAGE) {
                diagBufferManage(req, fault, log);
            } else if (function == MPI3_FUNCTION_DIAG_BUFFER_UPLOAD) {
                diagBufferUpload(req, fault, log);
            } else if ((function == MPI3_FUNCTION_SCSI_IO || function == MPI3_FUNCTION_SMP_PASSTHROUGH ||
                        function == MPI3_FUNCTION_NVME_ENCAPSULATED) &&
                       !fault.hasIocStatus) {
                // These three report their own errno through rc, unlike the void handlers above,
                // which always end in a reply.
                rc = function == MPI3_FUNCTION_SCSI_IO   ? answerScsiIo(req, log)
                     : function == MPI3_FUNCTION_SMP_PASSTHROUGH ? answerSmp(req, log)
                                                                 : answerNvmeEncapsulated(req, log);
            } else if (function == MPI3_FUNCTION_SCSI_IO || function == MPI3_FUNCTION_SMP_PASSTHROUGH ||
                       function == MPI3_FUNCTION_NVME_ENCAPSULATED) {
                // A fault on the whole function: the request comes back
                // with its IOCStatus in a reply frame.
                Mpi3DefaultReply frame{};
                // The frame repeats the function code of the request, so the host can match the
                // answer to what it sent.
                frame.function = function;
                frame.IOCStatus = fault.iocStatus;
                frame.IOCLogInfo = fault.iocLogInfo;
                frameReply(first(req, VT8_BUF_TYPE_MPI_REPLY_OR_STATUS), frame);
            } else {
                // A function the firmware does not answer: the log shows the
                // whole message, so that different requests stay apart.
                log["message"] = toHex(req.message, req.messageLength);
                statusReply(first(req, VT8_BUF_TYPE_MPI_REPLY_OR_STATUS),
                            fault.hasIocStatus ? fault.iocStatus : kIocInvalidFunction, fault.iocLogInfo);
            }
        }
    }
    // A refused or failed request is logged too, with its errno; every path after the length check
    // reaches logRequest.
    if (rc) log["errno"] = rc;
    logRequest(log);
    return rc;
}

// Returns false, with nothing written, when the fault has no "reply"; answerMpi then goes on to
// the normal handlers. When it returns true the answer is complete and no handler runs.
bool mpiWholeAnswer(MpiRequest& req, const json& fault)
{
    if (!fault.is_object() || !fault.contains("reply")) return false;
    // The data-in buffers in order, then the reply frame, as they stand.
    const json* data = fault.contains("data") ? &fault["data"] : nullptr;
    // Counts data-in buffers only, so the entries of "data" line up with them whatever other
    // buffers stand between. An empty text leaves its buffer zeroed but still uses up a place:
    // with "" and "0102", the second buffer gets 01 02.
    size_t k = 0;
    for (MpiBuffer& b : req.buffers) {
        if (b.type != VT8_BUF_TYPE_DATA_IN || !b.data) continue;
        const Bytes bytes = data && k < data->size() ? fromHex((*data)[k].get<std::string>(), "fault.data") : Bytes();
        if (!bytes.empty()) copyOut(&b, bytes);
        ++k;
    }
    Bytes frame = fromHex(fault["reply"].get<std::string>(), "fault.reply");
    // An empty "reply" still gives a frame reply, with one zero byte, so that frameReply has a
    // valid pointer to copy from.
    if (frame.empty()) frame.push_back(0);
    frameReply(first(req, VT8_BUF_TYPE_MPI_REPLY_OR_STATUS), frame.data(), frame.size());
    return true;
}

// The helpers above are local to this translation unit; these four pass them on under names other
// units can link to, so that replies built elsewhere have the same layout and the same clock.
void mpiStatusReply(MpiBuffer* reply, uint16_t iocStatus, uint32_t logInfo) { statusReply(reply, iocStatus, logInfo); }
void mpiFrameReply(MpiBuffer* reply, const uint8_t* frame, size_t frameLength) { frameReply(reply, frame, frameLength); }
MpiBuffer* mpiFirstBuffer(MpiRequest& req, uint8_t type) { return first(req, type); }
uint64_t firmwareClockMs(size_t index) { return clockMs(index); }

}  // namespace vt8emu
