/*
 * Lets a JSON fault make a finished answer misstate its own counts, sizes and transferred length.
 * The check functions validate a fault's members and stop through fatal on a bad one; the apply
 * functions parse the same members again and edit the answer's bytes in place. Nothing is kept
 * between the two steps, and the apply step does not repeat every range check, so a fault has to
 * pass its check first. logDcmdAnswer reads the buffers as they stand, so it shows the claims only
 * when it runs after applyDcmdClaims.
 */
#include "emulator/EmuClaims.h"

#include "emulator/EmuRecords.h"
#include "storagelib/abi/Mpi3.h"
#include "storagelib/abi/ScsiDevice.h"
#include "storagelib/abi/Vt8LibTypes.h"

#include <algorithm>
#include <cstring>

namespace vt8emu {

namespace {

constexpr uint8_t kDataIn = 3;
constexpr size_t kArrayHeaderBytes = 8;

// A claimed 16-bit field: a number (0 to 65535), or a text "<base>+n" or
// "<base>-n" relative to what the answer itself holds in that field (base
// "placed" for a count, "element" for an element size), kept within 0 to
// 65535.
struct Claim {
    // False means the fault has no such member, and the answer's field then stays as it is.
    bool given = false;
    bool relative = false;
    int64_t value = 0;   // the number, or the step from the answer's own
};

// Parses one member into a Claim without looking at any answer. With base "placed", "placed-2"
// gives relative and -2, while the number 12 gives an absolute 12. Text that lacks the base, the
// sign or anything after the sign falls through to toU64 like a plain value.
Claim claimOf(const json& f, const char* key, const char* base, const std::string& where)
{
    Claim c;
    auto it = f.find(key);
    if (it == f.end()) return c;
    c.given = true;
    const std::string w = where + "." + key;
    if (it->is_string()) {
        const std::string text = it->get<std::string>();
        const std::string b = base;
        if (text.size() > b.size() + 1 && text.compare(0, b.size(), b) == 0 &&
            (text[b.size()] == '+' || text[b.size()] == '-')) {
            const std::string step = text.substr(b.size() + 1);
            // Digits only, and at most five of them, so stoll below can neither meet a second sign
            // nor overflow.
            if (step.find_first_not_of("0123456789") != std::string::npos || step.size() > 5)
                fatal(w + ": \"" + b + "+n\" or \"" + b + "-n\" with n a number up to 65535");
            c.relative = true;
            c.value = std::stoll(step) * (text[b.size()] == '-' ? -1 : 1);
            // Five digits still reach 99999, so the range needs its own test.
            if (c.value > 0xFFFF || c.value < -0xFFFF)
                fatal(w + ": \"" + b + "+n\" or \"" + b + "-n\" with n a number up to 65535");
            return c;
        }
    }
    const uint64_t n = toU64(*it, w);
    if (n > 0xFFFF) fatal(w + " must be at most 65535 (or \"" + std::string(base) + "+n\", \"" + base + "-n\")");
    c.value = static_cast<int64_t>(n);
    return c;
}

// Adds in 64 bits and clamps before narrowing, so a step past either end sticks there instead of
// wrapping: own 4 with "placed-5" gives 0, and own 65535 with "placed+1" stays 65535.
uint16_t claimed(const Claim& c, uint16_t own)
{
    const int64_t v = c.relative ? own + c.value : c.value;
    return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 0xFFFF));
}

// The transfer a buffer reports instead of what it received: one byte
// short of it, or its first 8 bytes (an array's header) only.
enum class Transfer { Whole, Short, Header };

// An absent member means Whole, which has no text form of its own. Nothing is returned after
// fatal, so this relies on fatal not coming back.
Transfer transferOf(const json& f, const std::string& where)
{
    auto it = f.find("transfer");
    if (it == f.end()) return Transfer::Whole;
    if (it->is_string() && *it == "short") return Transfer::Short;
    if (it->is_string() && *it == "header") return Transfer::Header;
    fatal(where + ".transfer must be \"short\" or \"header\"");
}

}  // namespace

// bitmapBuffer alone does not count as a claim, since it only selects which bitmap bitmapBits
// changes.
bool makesDcmdClaim(const json& f)
{
    if (!f.is_object()) return false;
    for (const char* k : {"arrayCount", "arrayElement", "arrayPlaced", "arrayType", "transfer", "bitmapBits"})
        if (f.contains(k)) return true;
    return false;
}

bool checkDcmdClaims(const json& f, const std::string& where)
{
    if (!makesDcmdClaim(f)) return false;
    // The event log's list may be cut too: transfer alone, with a pelAction.
    if (f.contains("pelAction") && f.contains("transfer") && !f.contains("arrayCount") && !f.contains("arrayElement") &&
        !f.contains("arrayPlaced") && !f.contains("arrayType") && !f.contains("bitmapBits")) {
        // Called only for its check; the parsed value is dropped, as with the claimOf and
        // transferOf calls further down.
        transferOf(f, where);
        if (toU64(f["pelAction"], where + ".pelAction") != MPI3_PEL_ACTION_GET_LOG)
            fatal(where + ".transfer goes with the get-log action (pelAction 3)");
        // A claim alters an answer that the command itself produced, so members that set an
        // outcome or data by other means are refused beside it.
        for (const char* k : {"errno", "iocStatus", "pelStatus", "data", "adapterState"})
            if (f.contains(k)) fatal(where + "." + k + " does not go with a claim about the answer");
        return true;
    }
    if (!f.contains("dcmd"))
        fatal(where + ": arrayCount, arrayElement, arrayPlaced, arrayType, transfer and bitmapBits go with a dcmd "
                      "fault (transfer also with a pelAction)");
    claimOf(f, "bitmapBits", "bits", where);
    if (f.contains("bitmapBuffer")) {
        if (!f.contains("bitmapBits")) fatal(where + ".bitmapBuffer goes with bitmapBits");
        const uint64_t k = toU64(f["bitmapBuffer"], where + ".bitmapBuffer");
        // Buffers are numbered from 1 here. Zero is refused because applyDcmdClaims uses it to
        // mean every bitmap.
        if (k == 0 || k >= VT8_MAX_DATA_BUFS) fatal(where + ".bitmapBuffer must name a data buffer (1 on)");
    }
    claimOf(f, "arrayCount", "placed", where);
    claimOf(f, "arrayPlaced", "placed", where);
    claimOf(f, "arrayElement", "element", where);
    // The type has to fit the three low bits that applyDcmdClaims clears in the header's first
    // byte; a larger value would spill into the bits it preserves.
    if (f.contains("arrayType") && toU64(f["arrayType"], where + ".arrayType") > 7)
        fatal(where + ".arrayType must be a header type (0 to 7)");
    transferOf(f, where);
    for (const char* k : {"errno", "iocStatus", "fwStatus", "data", "adapterState"})
        if (f.contains(k)) fatal(where + "." + k + " does not go with a claim about the answer");
    return true;
}

// Works through each data-in buffer in a fixed order: bitmap count, array header, then the cut.
// The cut comes last so that claimed fields beyond the shortened transfer are zeroed with the
// rest.
void applyDcmdClaims(const json& f, std::vector<DcmdBuffer>& buffers)
{
    if (!makesDcmdClaim(f)) return;
    const std::string where = "fault";
    const Claim count = claimOf(f, "arrayCount", "placed", where);
    const Claim placed = claimOf(f, "arrayPlaced", "placed", where);
    const Claim element = claimOf(f, "arrayElement", "element", where);
    const Transfer transfer = transferOf(f, where);
    const Claim bits = claimOf(f, "bitmapBits", "bits", where);
    const uint64_t bitmapBuffer = f.contains("bitmapBuffer") ? toU64(f["bitmapBuffer"], "fault.bitmapBuffer") : 0;
    for (size_t i = 0; i < buffers.size(); ++i) {
        DcmdBuffer& b = buffers[i];
        if (b.type != kDataIn || !b.data) continue;
        // A bitmap's count of valid bits (bytes 0-1), where its count arrived.
        if (bits.given && b.bitmap && b.transferred >= 2 && (bitmapBuffer == 0 || bitmapBuffer == i + 1))
            put16(b.data, claimed(bits, get16(b.data)));
        // The arrays as answered, before their header type changes.
        if (b.length >= kArrayHeaderBytes && vt8HeaderType(b.data[0]) == VT8_HEADER_TYPE_ARRAY) {
            // Both own values are read before any write, so relative claims all start from the
            // true answer. With 4 placed, "placed+2" as arrayCount writes 6 and "placed-1" as
            // arrayPlaced writes 3, neither seeing the other.
            const uint16_t ownPlaced = get16(b.data + 4);
            const uint16_t ownElement = get16(b.data + 6);
            // The count is stepped from the placed number, not from the count already in the
            // header.
            if (count.given) put16(b.data + 2, claimed(count, ownPlaced));
            if (placed.given) put16(b.data + 4, claimed(placed, ownPlaced));
            if (element.given) put16(b.data + 6, claimed(element, ownElement));
            if (f.contains("arrayType"))
                b.data[0] = static_cast<uint8_t>((b.data[0] & ~0x07) | toU64(f["arrayType"], "fault.arrayType"));
        }
        // The zero test also keeps the unsigned subtraction below from wrapping.
        if (transfer == Transfer::Whole || b.transferred == 0) continue;
        // Of 100 bytes, Short leaves 99 and Header leaves 8; a transfer of 5 stays 5 under Header.
        const uint32_t arrived = transfer == Transfer::Short
                                     ? b.transferred - 1
                                     : std::min<uint32_t>(b.transferred, kArrayHeaderBytes);
        // What did not arrive was never written: the buffer holds what the
        // host put there before the command (the library zeroes it).
        std::memset(b.data + arrived, 0, b.transferred - arrived);
        // Lowered only after the clearing above, which needs the old length to know how many bytes
        // to zero.
        b.transferred = arrived;
    }
}

// Works out a length only; no list bytes are touched here.
uint32_t pelListTransfer(const json& f, uint32_t written)
{
    switch (makesDcmdClaim(f) ? transferOf(f, "fault") : Transfer::Whole) {
    case Transfer::Whole:
        return written;
    case Transfer::Short:
        // Without the zero case, an empty list would wrap to the largest 32-bit length.
        return written == 0 ? 0 : written - 1;
    case Transfer::Header:
        return std::min<uint32_t>(written, kArrayHeaderBytes);
    }
    return written;
}

// Every buffer gets an entry in "transfers", even one that received nothing, so positions match
// buffer numbers. The other two lists skip buffers and therefore carry the number themselves. An
// array whose header type was changed to another type is no longer listed as an array.
void logDcmdAnswer(const std::vector<DcmdBuffer>& buffers, json& log)
{
    json transfers = json::array();
    json arrays = json::array();
    json bitmaps = json::array();
    for (size_t i = 0; i < buffers.size(); ++i) {
        const DcmdBuffer& b = buffers[i];
        transfers.push_back(b.transferred);
        if (b.type == kDataIn && b.data && b.transferred >= kArrayHeaderBytes &&
            vt8HeaderType(b.data[0]) == VT8_HEADER_TYPE_ARRAY)
            arrays.push_back({{"buffer", i + 1},
                              {"count", get16(b.data + 2)},
                              {"placed", get16(b.data + 4)},
                              {"element", get16(b.data + 6)}});
        // Two received bytes are enough, as the bit count occupies bytes 0 and 1.
        if (b.type == kDataIn && b.data && b.bitmap && b.transferred >= 2)
            bitmaps.push_back({{"buffer", i + 1}, {"bits", get16(b.data)}, {"length", b.length}});
    }
    log["transfers"] = transfers;
    // These keys are left out when empty, whereas "transfers" is always set.
    if (!arrays.empty()) log["arrays"] = arrays;
    if (!bitmaps.empty()) log["bitmaps"] = bitmaps;
}

// Both members are optional and independent, and either one makes the fault a claim.
bool checkSmpClaims(const json& f, const std::string& where)
{
    bool any = false;
    for (const char* k : {"smpResponseLength", "smpDwords"}) {
        if (!f.contains(k)) continue;
        any = true;
        if (toU64(f[k], where + "." + k) > 0xFF) fatal(where + "." + k + " must be at most 255 (dwords)");
    }
    if (any && (f.contains("smpResult") || f.contains("smpResponse")))
        fatal(where + ": smpResponseLength and smpDwords change the expander's own answer, not smpResult or "
                      "smpResponse");
    return any;
}

// Cuts the frame first, then overwrites the length byte, so the stated length can disagree with
// what is really there. A frame shorter than the header is left untouched.
void applySmpClaims(const json& f, Bytes& frame)
{
    if (frame.size() < sizeof(SmpResponseHeader)) return;
    if (f.contains("smpDwords")) {
        // The dwords are counted after the header: 2 keeps the header and 8 bytes, 0 keeps the
        // header alone.
        const size_t keep = sizeof(SmpResponseHeader) + 4 * toU64(f["smpDwords"], "fault.smpDwords");
        // Only shortens; a claim of more dwords than the frame holds adds nothing.
        if (frame.size() > keep) frame.resize(keep);
    }
    if (f.contains("smpResponseLength"))
        frame[3] = static_cast<uint8_t>(toU64(f["smpResponseLength"], "fault.smpResponseLength"));
}

}  // namespace vt8emu
