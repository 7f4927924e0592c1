// SMP requests to the expander of an enclosure and what is made of them:
// the phy tables (EDFB, direct-attached devices, link rates) and the route
// table written to a report of the log collection, and the phy error
// counter rows of "/cx/ex show phyerrorcounters". Several requests hand
// their replies back with the bytes of every 32-bit word reversed; their
// readers turn them back and read the bytes as the expander sent them.
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "datamgr/DriveDataManager.h"
#include "datamgr/sections/CtrlSections.h"
#include "facade/VantorumFacade.h"
#include "output/DebugLog.h"
#include "storagelib/abi/ScsiDevice.h"
#include "storagelib/abi/Vt8LibTypes.h"

namespace {

// The reply buffers. Each request's allocated response length is the most
// its buffer takes with the CRC behind it; REPORT PHY ERROR LOG asks with 0
// for its SAS-1.1 length (28 bytes), which the 32 bytes hold.
constexpr size_t kEdfbBytes = 104;
constexpr size_t kDiscoverBytes = 120;
constexpr size_t kGeneralBytes = 72;
constexpr size_t kErrorLogBytes = 32;
constexpr size_t kRouteHead = sizeof(SmpRouteTableListResponse);
constexpr size_t kRouteDescriptor = sizeof(SmpRouteDescriptor);
// This count is tied to the buffer size: with 16-byte descriptors, 62 take 992 bytes, and the head
// and the CRC fill the rest. The assertions below stop the build if one is changed without the
// other.
constexpr uint16_t kRouteMaxDescriptors = 62;
constexpr size_t kRouteBytes = DriveDataManager::kRouteReplyBytes;
static_assert(kRouteBytes == kRouteHead + kRouteMaxDescriptors * kRouteDescriptor + SMP_CRC_BYTES, "route reply");
static_assert(smpAllocatedDwords(kRouteBytes) == 0xFF, "the route table reply takes the largest allocation");

// The casts come before the shifts because a byte of 0x80 or more, promoted to int and shifted by
// 24, would run into the sign bit.
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Reverses the bytes of `words` 32-bit words from word `first` on.
void swapWords(uint8_t* p, size_t first, size_t words)
{
    // Both arguments count words, not bytes: first 1 and words 25 cover bytes 4 to 103. Reversing
    // twice restores the original, which is how the readers undo what the request methods did.
    for (size_t w = first; w < first + words; ++w) {
        uint8_t tmp[4];
        DriveDataManager::reverseByteOrder(p + 4 * w, tmp, 4);
        std::memcpy(p + 4 * w, tmp, 4);
    }
}

const char* rateText(uint8_t code)
{
    // Codes 8 to 12 are link rates; the lower ones are states such as disabled or unknown, so they
    // have no speed to show and print as a dash.
    switch (code) {
    case 8: return "1.5";
    case 9: return "3.0";
    case 10: return "6.0";
    case 11: return "12.0";
    case 12: return "22.5";
    default: return "-";
    }
}

// The direct-attached table's rate column: a code without a text is printed
// as its number.
std::string directRateText(uint8_t code)
{
    static const char* const texts[] = {"01.5", "03.0", "06.0", "12.0", "22.5"};
    char text[16];
    // The table starts at code 8, so code 10 takes entry 2, "06.0". Both forms are padded to six
    // characters to keep the later columns in place.
    if (code >= 8 && code <= 12)
        std::snprintf(text, sizeof text, "%-6s", texts[code - 8]);
    else
        std::snprintf(text, sizeof text, "%-6d", code);
    return text;
}

using ctrlsections::format;

// The descriptors of one REPORT EXPANDER ROUTE TABLE LIST reply: as many as
// it says and its buffer holds before the CRC, each as long as the reply
// says (a reply that gives no length is read with the 16-byte descriptor).
struct RouteReply {
    // Points into the caller's buffer and owns nothing, so the view is valid only until that
    // buffer is filled again or freed.
    const uint8_t* bytes;
    size_t step;
    unsigned count;
    unsigned startPhy;
};

RouteReply routeReply(const uint8_t* reply)
{
    const auto* head = reinterpret_cast<const SmpRouteTableListResponse*>(reply);
    // The descriptor length is given in dwords, so 4 means 16 bytes.
    RouteReply r{reply, size_t(head->descriptorLength) * 4, head->descriptorCount, head->startPhy};
    // The minimum also keeps the division below from dividing by zero when the reply gives no
    // length.
    if (r.step < kRouteDescriptor)
        r.step = kRouteDescriptor;
    // The count comes from the expander, so it is cut to what fits: the 992 bytes hold 62
    // descriptors of 16 bytes but only 49 of 20.
    const size_t room = (kRouteBytes - SMP_CRC_BYTES - kRouteHead) / r.step;
    if (r.count > room)
        r.count = static_cast<unsigned>(room);
    return r;
}

const SmpRouteDescriptor& routeDescriptor(const RouteReply& r, unsigned k)
{
    // k must be below r.count, which routeReply has already cut to the buffer; there is no check
    // here. The reference points into the reply.
    return *reinterpret_cast<const SmpRouteDescriptor*>(r.bytes + kRouteHead + r.step * k);
}

uint64_t be64(const uint8_t* p) { return uint64_t(be32(p)) << 32 | be32(p + 4); }

// Marks the phys of a descriptor's bit map: bit 0 of its last byte is the
// reply's starting phy.
void markRoutePhys(const SmpRouteDescriptor& d, unsigned startPhy, std::vector<bool>& phys)
{
    // The map is six bytes with the lowest phys last. With a starting phy of 48, bit 10 is mask
    // 0x04 of byte 4 and marks phy 58. Phys past the end of the vector are dropped, since a start
    // near 255 plus 47 would run over it.
    for (unsigned bit = 0; bit < SMP_ROUTE_PHYS_PER_MAP; ++bit)
        if (d.phyBitMap[5 - bit / 8] & (1u << (bit % 8)) && startPhy + bit < phys.size())
            phys[startPhy + bit] = true;
}

const char* const kEdfbHeading[] = {
    "=================================\n", "    E            S               \n", "    N            T               \n",
    "    A E          A               \n", "    B D          H Stp      Ssp  \n", "PHY L F Neg.     I Frame    Frame\n",
    "ID  E B Rate     N Count    Count\n", "=================================\n"};
const char* const kDirectHeading[] = {
    "=====================================================================\n",
    "P   C    R  S     Z   E                              S S S S S S S P \n",
    "H   H    O  P     G   N      ATTACHED      ATT ATT   M T S M T S A R \n",
    "Y   A    U  E     R   B        SAS         PHY TYPE  P P P P P P T T \n",
    "    N    T  E     P   L      ADDRESS                 I I I T T T A S \n",
    "    G    E  D         E                                          T L \n",
    "=====================================================================\n"};
// Each rate in phyRow takes nine characters after the four of the phy number, so the columns start
// at 4, 13, 22, 31 and 40. A change of width there needs the same change here.
const char* const kSpeedHeading[] = {
    "                   SAS Link Rates (In Gbps)      \n", "    -------------------------------------------- \n",
    "                  Programmed        Hardware     \n", "    Neg.     ----------------- ----------------- \n",
    "PHY Rate     Min      Max      Min      Max      \n", "=================================================\n"};

// One row of the chosen table from a DISCOVER reply (as sent) and, for
// EDFB, the vendor reply (as sent).
std::string phyRow(unsigned phy, const uint8_t* d, const uint8_t* edfb, int table)
{
    // The offsets are those of the SMP DISCOVER response in the order the expander sent it, so the
    // caller must have undone the word reversal first.
    const bool isVirtual = d[43] & 0x80;
    // Two negotiated rates are kept apart: the logical one drives the enabled column and the
    // direct-attached rate, the physical one the rate of the other two tables.
    const uint8_t logical = d[13] & 0x0F;
    const uint8_t physical = d[94] & 0x0F;
    std::string row = format("%02d", phy) + (isVirtual ? "* " : "  ");
    if (table == 0) {
        uint64_t map = 0;
        // The eight bytes are joined with the highest first, so phy 0 is bit 0 of byte 39 and phy
        // 9 is bit 1 of byte 38.
        for (int i = 0; i < 8; ++i)
            map = map << 8 | edfb[32 + i];
        // Logical rate code 1 means the phy is disabled. Any other code prints Y, also for an
        // enabled phy without a link.
        row += format("%-2s", logical == 1 ? "N" : "Y");
        // The vendor map has a bit for each of the first 64 phys only.
        const bool inMap = phy < 64 && ((map >> phy) & 1);
        row += format("%-2s", isVirtual ? "-" : inMap ? "Y" : "N");
        row += format("%-8s ", rateText(physical));
        // A virtual phy has no lane of its own and gets dashes. The two frame counts come from the
        // one vendor reply read for the expander, so they repeat on every physical phy's row.
        if (isVirtual)
            row += format("%-2s", "-") + format("%-8s ", "-") + format("%-8s ", "-");
        else
            row += format("%-2s", "Y") + format("%02X%-6s", edfb[6], "") + format("%02X%-6s", edfb[5], "");
    } else if (table == 1) {
        static const char* const routing[] = {"D", "S", "T"};
        const uint8_t attr = d[44] & 0x0F;
        const uint8_t attachedType = (d[12] >> 4) & 0x07;
        row += format("%02X   ", d[42]);
        // Routing attributes 0, 1 and 2 are direct, subtractive and table; the bound keeps other
        // codes from reading past the array.
        row += format("%-3s", attr < 3 ? routing[attr] : "-");
        // With nothing attached the rate means nothing, so a dash of the same width takes its
        // place.
        row += attachedType == 0 ? format("%-6s", "-") : directRateText(logical);
        // The zone group is printed, in hex, only when the reply says zoning is enabled; otherwise
        // the column reads UZ.
        row += (d[60] & 0x01) ? format("%-4x", d[63]) : format("%-4s", "UZ");
        row += format("%-3s", logical == 1 ? "N" : "Y");
        if (attachedType == 0) {
            // The fillers are as wide as the real address, phy and type, so the protocol bits that
            // follow stay under their headings.
            row += "0000000000000000" + format("%-6s", "  00") + format("%-6s", "None");
        } else {
            row += format("%08x", be32(d + 24)) + format("%08x", be32(d + 28));
            row += format("  %02d  ", d[32]);
            row += format("%-6s", attachedType == 1 ? "End" : "Exp");
        }
        // The order is that of the heading: SMP, STP and SSP initiator from byte 14, the same
        // three as target from byte 15, then the SATA device and port selector bits.
        const bool bits[] = {bool(d[14] & 0x02), bool(d[14] & 0x04), bool(d[14] & 0x08), bool(d[15] & 0x02),
                             bool(d[15] & 0x04), bool(d[15] & 0x08), bool(d[15] & 0x01), bool(d[15] & 0x80)};
        for (bool b : bits)
            row += format("%-2s", b ? "1" : "0");
    } else {
        // The order is negotiated, programmed minimum and maximum, then hardware minimum and
        // maximum. The high half of bytes 40 and 41 is programmed, the low half hardware: 0x98 in
        // byte 40 is 3.0 programmed and 1.5 hardware.
        for (uint8_t code : {physical, uint8_t(d[40] >> 4), uint8_t(d[41] >> 4), uint8_t(d[40] & 0x0F),
                             uint8_t(d[41] & 0x0F)})
            row += format("%-8s ", rateText(code));
    }
    return row + "\n";
}

// The ports an expander is asked through: its IO unit port, or for a zoned
// expander the SAS ports that reach it.
std::vector<uint8_t> portsToTry(DriveDataManager& drives, const ExpanderNode& x)
{
    if (!x.zoningEnabled)
        return {static_cast<uint8_t>(x.ioUnitPortNum)};
    // 0xFF marks an unused slot, so the array is filled with it before the ports are put in. The
    // list that results can be empty.
    uint8_t ports[DriveDataManager::kMaxZonePorts];
    std::memset(ports, 0xFF, sizeof ports);
    drives.populatePortNumber(x.sasAddr, ports);
    std::vector<uint8_t> out;
    for (uint8_t port : ports)
        if (port != 0xFF)
            out.push_back(port);
    return out;
}

}  // namespace

uint32_t DriveDataManager::smpRequest(uint64_t sasAddr, uint8_t port, uint8_t* frame, uint32_t frameLength,
                                      uint8_t* reply, uint32_t replyLength)
{
    VantorumFacade* facade = VantorumFacade::getInstance();
    // Without a facade nothing is sent; the value is nonzero, so callers see it as a failed
    // request.
    if (!facade)
        return static_cast<uint32_t>(-1);
    VT8_SMP_PASSTHRU_T request;
    std::memset(&request, 0, sizeof request);
    request.changeCount = 0;
    request.timeout = 0;
    request.physicalPort = port;
    request.SASAddress = sasAddr;
    // The status tells only how the transport fared. The expander's own verdict is the function
    // result in byte 2 of the reply, which each caller has to check as well.
    uint32_t status = facade->issueSMPPassthru(m_ctrlId, &request, frame, frameLength, reply, replyLength);
    debugLog(4, "DriveDataManager::smpRequest function 0x%02x sas 0x%llx port %u status 0x%x", frame[1],
             static_cast<unsigned long long>(sasAddr), port, status);
    return status;
}

int DriveDataManager::getEnclSmpEDFBResponse(uint64_t sasAddr, uint8_t reply[104])
{
    uint8_t frame[4] = {SMP_FRAME_REQUEST, SMP_VENDOR_EDFB, smpAllocatedDwords(kEdfbBytes), 0x00};
    uint8_t answer[kEdfbBytes] = {};
    uint32_t status = smpRequest(sasAddr, 0xFF, frame, sizeof frame, answer, sizeof answer);
    // The function result is checked ahead of the status, so a refusal by the expander returns -1
    // while a transport failure returns its own status.
    if (answer[2] != 0) {
        debugLog(4, "DriveDataManager::getEnclSmpEDFBResponse Exiting with FunctionResultFailure.");
        return -1;
    }
    if (status != 0)
        return static_cast<int>(status);
    // Words 1 to 25 are reversed and the header word stays as sent; a caller that undoes this must
    // use the same range. The copy to reply comes last, so a failure leaves the caller's buffer
    // untouched.
    swapWords(answer, 1, 25);
    std::memcpy(reply, answer, kEdfbBytes);
    return 0;
}

int DriveDataManager::getEnclSmpDiscoverResponse(uint64_t sasAddr, uint8_t port, uint8_t phy, uint8_t reply[120])
{
    uint8_t frame[12] = {SMP_FRAME_REQUEST, SMP_DISCOVER, smpAllocatedDwords(kDiscoverBytes), 0x00, 0, 0, 0, 0, 0,
                         phy, 0, 0};
    uint8_t answer[kDiscoverBytes] = {};
    // Cleared before the request so that a failure hands back zeros, apart from the function
    // result at byte 2, and not data of an earlier phy.
    std::memset(reply, 0, kDiscoverBytes);
    uint32_t status = smpRequest(sasAddr, port, frame, sizeof frame, answer, sizeof answer);
    if (status != 0 || answer[2] != 0) {
        reply[2] = answer[2];   // the function result, for the caller's line
        return -1;
    }
    // Unlike the EDFB reply, the header word is reversed too, so the caller undoes all 30 words.
    // On failure nothing is reversed and byte 2 can be read where it stands.
    swapWords(answer, 0, kDiscoverBytes / 4);
    std::memcpy(reply, answer, kDiscoverBytes);
    return 0;
}

int DriveDataManager::expGetTotalRouteTable(uint64_t sasAddr, uint16_t startIndex, uint8_t startPhy,
                                            uint8_t reply[kRouteReplyBytes])
{
    SmpRouteTableListRequest request;
    std::memset(&request, 0, sizeof request);
    // The 0x06 is the request length in dwords, not counting the header and the CRC.
    request.header = {SMP_FRAME_REQUEST, SMP_REPORT_ROUTE_TABLE_LIST, smpAllocatedDwords(kRouteBytes), 0x06};
    // Two-byte fields go high byte first. 62 fits the low byte alone, while a start index of 300
    // becomes 0x01 and 0x2C.
    request.maxDescriptors[1] = static_cast<uint8_t>(kRouteMaxDescriptors);
    request.startIndex[0] = static_cast<uint8_t>(startIndex >> 8);
    request.startIndex[1] = static_cast<uint8_t>(startIndex);
    request.startPhy = startPhy;
    uint8_t frame[sizeof request];
    std::memcpy(frame, &request, sizeof frame);
    std::memset(reply, 0, kRouteBytes);
    // The reply goes straight into the caller's buffer and keeps the expander's byte order, so its
    // readers use be32 and be64 without a word reversal.
    uint32_t status = smpRequest(sasAddr, 0xFF, frame, sizeof frame, reply, kRouteBytes);
    if (status != 0 || reply[2] != 0) {
        debugLog(4, "DriveDataManager::expGetTotalRouteTable Failed to get the route table data.");
        return -1;
    }
    return 0;
}

int DriveDataManager::expGetReportGeneralResponse(uint64_t sasAddr, uint8_t reply[72])
{
    uint8_t frame[4] = {SMP_FRAME_REQUEST, SMP_REPORT_GENERAL, smpAllocatedDwords(kGeneralBytes), 0x00};
    uint8_t answer[kGeneralBytes] = {};
    uint32_t status = smpRequest(sasAddr, 0xFF, frame, sizeof frame, answer, sizeof answer);
    if (status != 0 || answer[2] != 0)
        return -1;
    // All 18 words are reversed, and the reply is written only on success; the caller reverses the
    // same words again before it reads fields by offset.
    swapWords(answer, 0, kGeneralBytes / 4);
    std::memcpy(reply, answer, kGeneralBytes);
    return 0;
}

int DriveDataManager::readExpanderPhyErrorLog(uint64_t sasAddr, uint8_t port, uint8_t phy, uint8_t reply[32])
{
    uint8_t frame[12] = {SMP_FRAME_REQUEST, SMP_REPORT_PHY_ERROR_LOG, 0x00, 0x00, 0, 0, 0, 0, 0, phy, 0, 0};
    std::memset(reply, 0, kErrorLogBytes);
    // Only the transport status is returned and the words are not reversed: the caller must test
    // byte 2 of the reply and can read the counters directly as big-endian.
    return static_cast<int>(smpRequest(sasAddr, port, frame, sizeof frame, reply, kErrorLogBytes));
}

int DriveDataManager::getExpanderRouteInformation(uint16_t enclPersistentId, std::ostream& out)
{
    const ExpanderNode* x = findEnclosureExpander(enclPersistentId);
    if (!x) {
        out << "\nERROR: Unable to get the Expander SAS Address\n";
        return -1;
    }
    uint8_t general[kGeneralBytes];
    if (expGetReportGeneralResponse(x->sasAddr, general) != 0) {
        out << "\nERROR: Unable to get the epander general information.\n";
        return -1;
    }
    swapWords(general, 0, kGeneralBytes / 4);   // back to the bytes as sent
    // A two-byte count, high byte first, of the entries to fetch; it bounds the loop below.
    const unsigned routed = unsigned(general[38]) << 8 | general[39];
    if (routed == 0) {
        out << "\nThere are no route table entries.\n";
        return 0;
    }
    // A phy bit map covers 48 phys: the descriptors of an expander with
    // more phys are asked again from phy 48, 96, ... and their maps joined.
    const unsigned phyCount = general[9];
    std::vector<uint8_t> reply(kRouteBytes), more(kRouteBytes);
    // The index moves on by the number of descriptors received, not by a fixed step. With full
    // replies, 150 entries are asked for from index 0, 62 and 124. A reply with no descriptors
    // leaves the loop, so it cannot stall.
    for (unsigned index = 0; index < routed;) {
        if (expGetTotalRouteTable(x->sasAddr, static_cast<uint16_t>(index), 0, reply.data()) != 0) {
            out << "\nFailed to get route index information.\n";
            return -1;
        }
        const RouteReply first = routeReply(reply.data());
        // An empty first reply means there is no table. An empty later one means the table ended
        // before the announced count, and the rows already written stand as the result.
        if (first.count == 0) {
            if (index == 0) {
                out << "\nThere are no route table entries...\n";
                return 0;
            }
            break;
        }
        // One set of 256 flags per descriptor, enough for any one-byte phy number, collects the
        // maps of all the requests made for this block.
        std::vector<std::vector<bool>> phys(first.count, std::vector<bool>(256, false));
        for (unsigned k = 0; k < first.count; ++k)
            markRoutePhys(routeDescriptor(first, k), first.startPhy, phys[k]);
        // An expander with up to 48 phys needs no second request; one with 100 is asked again from
        // 48 and 96. The count is a single byte, so the start stays at 240 or below and fits the
        // cast.
        for (unsigned from = SMP_ROUTE_PHYS_PER_MAP; from < phyCount; from += SMP_ROUTE_PHYS_PER_MAP) {
            if (expGetTotalRouteTable(x->sasAddr, static_cast<uint16_t>(index), static_cast<uint8_t>(from),
                                      more.data()) != 0) {
                out << "\nFailed to get route index information.\n";
                return -1;
            }
            // The further replies go into their own buffer because the first one is still needed,
            // both for this comparison and for the addresses printed below.
            const RouteReply next = routeReply(more.data());
            if (next.startPhy != from)
                break;   // the expander does not page its phy bit maps
            // The same routed SAS addresses, their maps for the next phys.
            for (unsigned k = 0; k < first.count && k < next.count; ++k) {
                const SmpRouteDescriptor& d = routeDescriptor(next, k);
                // The table may change between two requests. Joining maps by position alone could
                // then give phys to the wrong address, so a descriptor whose address differs is
                // passed over.
                if (be64(d.routedSasAddress) == be64(routeDescriptor(first, k).routedSasAddress))
                    markRoutePhys(d, next.startPhy, phys[k]);
            }
        }
        // The heading waits for the first block to be complete, so a table that is empty or fails
        // at the start shows its message without one.
        if (index == 0)
            out << format("\n%-6s %-18s %-14s \n", "Index", "WWID", "PhyMap");
        for (unsigned k = 0; k < first.count; ++k) {
            // The address is taken from the first reply, and index + k numbers the rows through
            // all blocks: entry 3 of the block that starts at 62 is row 0065.
            const uint8_t* address = routeDescriptor(first, k).routedSasAddress;
            out << format("%04d   ", index + k) << format("%08X%08X   ", be32(address), be32(address + 4));
            bool any = false;
            for (size_t phy = 0; phy < phys[k].size(); ++phy)
                if (phys[k][phy]) {
                    out << format("%d ", static_cast<int>(phy));
                    any = true;
                }
            out << (any ? "\n" : "None\n");
        }
        index += first.count;
    }
    return 0;
}

int DriveDataManager::getExpanderPhyInformation(uint16_t enclPersistentId, uint8_t edfbFlag, uint8_t daFlag,
                                                uint8_t speedFlag, std::ostream& out)
{
    (void)speedFlag;
    const ExpanderNode* x = findEnclosureExpander(enclPersistentId);
    if (!x) {
        out << "Expander not found in the topology. It is not SAS type.\n";
        return -1;
    }
    if (x->numPhys == 0) {
        out << "Phy count of the expander is zero\n";
        return -1;
    }
    // The EDFB flag wins over the direct-attached one, and with neither set the link rate table is
    // written.
    const int table = edfbFlag ? 0 : daFlag ? 1 : 2;
    uint8_t edfb[kEdfbBytes] = {};
    // The vendor reply covers the whole expander, so it is read once, and before the heading: a
    // failure here returns with nothing written.
    if (table == 0) {
        if (getEnclSmpEDFBResponse(x->sasAddr, edfb) != 0)
            return -1;
        swapWords(edfb, 1, 25);
    }
    out << "\n";
    if (table == 0)
        for (const char* line : kEdfbHeading) out << line;
    else if (table == 1)
        for (const char* line : kDirectHeading) out << line;
    else
        for (const char* line : kSpeedHeading) out << line;
    const std::vector<uint8_t> ports = portsToTry(*this, *x);
    int status = 0;
    uint8_t d[kDiscoverBytes];
    for (unsigned phy = 0; phy < x->numPhys; ++phy) {
        // With no port to ask, the inner loop does not run; this -1 and the cleared buffer then
        // lead to an Unavailable row with result 0x00.
        status = -1;
        std::memset(d, 0, sizeof d);
        for (uint8_t port : ports)
            if ((status = getEnclSmpDiscoverResponse(x->sasAddr, port, static_cast<uint8_t>(phy), d)) == 0)
                break;
        // A phy that cannot be read takes one row and the table goes on with the next. The buffer
        // is still in the order sent here, so d[2] is the function result.
        if (status != 0) {
            out << format("%02d ------------ Unavailable - SMP Function Result 0x%02X\n", phy, d[2]);
            continue;
        }
        // Brings the reply back to the expander's order, as phyRow reads it by the standard's byte
        // offsets.
        swapWords(d, 0, kDiscoverBytes / 4);
        out << phyRow(phy, d, edfb, table);
    }
    return status;
}

int DriveDataManager::getExpanderPhyErrorCounters(json::Array& rows, std::string& message, uint16_t enclPersistentId)
{
    const ExpanderNode* x = findEnclosureExpander(enclPersistentId);
    if (!x) {
        message = "Expander not found in the topology";
        return -1;
    }
    if (x->numPhys == 0) {
        message = "Phy count of the expander is zero";
        return -1;
    }
    const std::vector<uint8_t> ports = portsToTry(*this, *x);
    int status = 0;
    uint8_t reply[kErrorLogBytes];
    for (unsigned phy = 0; phy < x->numPhys; ++phy) {
        bool answered = false;
        // The ports are tried in turn until one brings a reply with function result 0; only such a
        // reply is turned into a row.
        for (size_t k = 0; k < ports.size() && !answered; ++k) {
            status = readExpanderPhyErrorLog(x->sasAddr, ports[k], static_cast<uint8_t>(phy), reply);
            answered = status == 0 && reply[2] == 0;
            // A zoned expander that none of its ports answers fails the view.
            if (x->zoningEnabled && status != 0 && k + 1 == ports.size()) {
                message = "Failed to get enclosure phyerrorcounters information";
                return -1;
            }
        }
        // A phy that gave no good reply is left out of the rows, so a row must be matched to its
        // phy by number and not by position.
        if (!answered)
            continue;
        json::Object row;
        // The four counters are big-endian dwords: invalid dwords, running disparity errors,
        // losses of dword synchronisation and phy reset problems.
        buildPhyErrorCounterTable(enclPersistentId, static_cast<int32_t>(phy), be32(reply + 12), be32(reply + 16),
                                  be32(reply + 20), be32(reply + 24), row);
        rows.pushBack(row);
    }
    return status;
}
