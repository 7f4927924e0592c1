// The phy and route reports of a Ryx chip: route table, link speeds,
// direct-attached devices, EDFB state and phy error counters.
#include <ostream>
#include <sstream>
#include <string>

#include "datamgr/ExpanderChip.h"
#include "datamgr/ExpanderText.h"
#include "output/DebugLog.h"
#include "output/FailedReads.h"

using expander::le32;
using expander::put;

namespace {

// Prints the Ryx reports from register reads. Each report first calls ryxPhyReportStart for the
// phy count. The speed, direct attached and EDFB reports then share ryxPhyTable, which fetches one
// record per phy and passes it to the report's own row function, while the route and error counter
// reports run their own loops. The route report loads entries one at a time through a register
// window into m_routeCache and prints from there. Text goes out as it is made, so a report that
// fails midway keeps the rows already written.
constexpr uint32_t kRouteIndexRegister = 0xA0000008;
constexpr uint32_t kRouteControlRegister = 0xA000000C;
constexpr uint32_t kRouteWindow = 0xA0000020;
constexpr uint32_t kRouteLoad = 0x24;
constexpr uint32_t kRouteEntries = 2048;
constexpr int kRouteAttempts = 10;

// Returns null for codes outside 8-11, which makes putSpeed print the bare number: code 12 shows
// as "12", code 11 as "12.0".
const char* shortRate(uint8_t code)
{
    static const char* const texts[] = {"01.5", "03.0", "06.0", "12.0"};
    return code >= 8 && code <= 11 ? texts[code - 8] : nullptr;
}

void putSpeed(std::ostream& out, const RyxPhyRecord& r)
{
    // With nothing attached the rate code is not shown at all, whatever its value.
    if (r.attachedType == 0)
        put(out, "%-6s", "-");
    else if (const char* t = shortRate(r.linkRate))
        put(out, "%-6s", t);
    else
        put(out, "%-6d", r.linkRate);
}

bool shownEnabled(const RyxPhyRecord& r)
{
    // Tail phys are judged by link rate, where codes 0 and 1 count as not enabled; the others go
    // by the enable register. The speed report does not use this test but prints the enabled field
    // directly.
    return r.tail ? r.linkRate != 0 && r.linkRate != 1 : r.enabled != 0;
}

void putLine(std::ostream& out, char c, int count)
{
    out << std::string(static_cast<size_t>(count), c) << '\n';
}

}  // namespace

const char* ExpanderChip::ryxLinkRateText(uint8_t code)
{
    switch (code) {
    case 8: return "1.5 Gpbs";
    case 9: return "3.0 Gpbs";
    case 10: return "6.0 Gpbs";
    case 11: return "12.0 Gpbs";
    case 12: return "22.5 Gpbs";
    default: return "Unknown";
    }
}

// Fetches one route entry in three steps whose order matters: write the index, write the load
// command, read the window. The window shows whichever entry was loaded last, so nothing else may
// use these registers in between.
int ExpanderChip::ryxGetRouteTableEntry(uint32_t index)
{
    // The index goes out low byte first: 0x0123 is sent as 23 01 00 00.
    uint8_t word[4] = {static_cast<uint8_t>(index), static_cast<uint8_t>(index >> 8), static_cast<uint8_t>(index >> 16),
                       static_cast<uint8_t>(index >> 24)};
    if (quorvaneScsiMemoryWrite(kRouteIndexRegister, word, 4) != 0) {
        debugLog(3, "DriveDataManager::ryxGetRouteTableEntry quorvaneScsiMemoryWrite failed.");
        return -1;
    }
    const uint8_t load[4] = {kRouteLoad, 0, 0, 0};
    if (quorvaneScsiMemoryWrite(kRouteControlRegister, load, 4) != 0) {
        debugLog(3, "DriveDataManager::ryxGetRouteTableEntry quorvaneScsiMemoryWrite failed.");
        return -1;
    }
    uint8_t window[24] = {};
    if (quorvaneScsiMemoryRead(kRouteWindow, window, sizeof window) != 0) {
        debugLog(3, "DriveDataManager::ryxGetRouteTableEntry quorvaneScsiMemoryRead failed.");
        return -1;
    }
    // The cache holds 6 words for each of 2048 entries, 12288 in all, and is allocated on the
    // first successful read.
    if (m_routeCache.size() < kRouteEntries * 6)
        m_routeCache.assign(kRouteEntries * 6, 0);
    // An index past the table still returns 0 but is not stored, so a caller must stay below
    // kRouteEntries before it looks in the cache.
    if (index < kRouteEntries) {
        uint32_t* e = m_routeCache.data() + 6 * index;
        // Words are stored in the order the report uses: index, state word, upper and lower half
        // of the WWID, then the two phy map words. The fourth window word is not kept.
        e[0] = index;
        e[1] = le32(window + 8);
        e[2] = le32(window + 4);
        e[3] = le32(window);
        e[4] = le32(window + 16);
        e[5] = le32(window + 20);
    }
    return 0;
}

// Tries up to ten times without a pause, and each try repeats the whole sequence from the index
// write on.
int ExpanderChip::ryxGetRouteTableEntryRetry(uint32_t index)
{
    // The mark is taken before the first try, so a success takes back the failures of the earlier
    // tries and they do not count against the report. When all tries fail they stay recorded.
    const std::size_t mark = failedReadMark();
    for (int attempt = 0; attempt < kRouteAttempts; ++attempt) {
        if (ryxGetRouteTableEntry(index) == 0) {
            takeBackFailedReads(mark);
            return 0;
        }
        debugLog(3, "DriveDataManager::ryxGetRouteTableEntryRetry ryxGetRouteTableEntry Failed. Retrying..");
    }
    return -1;
}

// Returns 0 to go on, 1 when there are no phys and -1 on failure. Callers turn 1 into success,
// since the noPhys text is then the whole report.
int ExpanderChip::ryxPhyReportStart(std::ostream& out, const char* noPhys, uint32_t* phyCount)
{
    if (getNumberOfPhysCount(phyCount) != 0) {
        put(out, "\nERROR: Unable to get the Phy Count\n");
        return -1;
    }
    if (*phyCount == 0) {
        out << noPhys;
        return 1;
    }
    // Phy numbers are 8-bit.
    if (*phyCount > 256)
        *phyCount = 256;
    return 0;
}

int ExpanderChip::processRyxRouteInfo(std::ostream& out)
{
    uint32_t phyCount = 0;
    int start = ryxPhyReportStart(out, "\nFound no Phys to display route information.\n", &phyCount);
    if (start != 0)
        return start < 0 ? -1 : 0;
    bool printed = false;
    for (uint32_t index = 0; index < kRouteEntries; ++index) {
        // One entry that fails all its tries ends the report. Every index is fetched, used or not,
        // so a full run makes at least 3 * 2048 = 6144 memory transfers.
        if (ryxGetRouteTableEntryRetry(index) != 0) {
            put(out, "\nUnable to get the route table entry.");
            return -1;
        }
        const uint32_t* e = m_routeCache.data() + 6 * index;
        // An entry whose upper WWID word is zero is taken as unused and skipped.
        if (e[2] == 0)
            continue;
        // The heading waits for the first used entry, so an empty table prints only the closing
        // sentence.
        if (!printed)
            put(out, "\n%-6s %-18s %-12s %-14s \n", "Index", "WWID", "EntryState", "PhyMap");
        printed = true;
        put(out, "%-6d %08X%08X   ", index, e[2], e[3]);
        put(out, "%x%11s ", (e[1] >> 16) & 1, "");
        for (uint32_t phy = 0; phy < phyCount; ++phy) {
            bool set;
            // Phys 0-31 are bits of the first map word. In the second word the tail phys sit at
            // bits 18, 17 and 16 in rising order, and the other phys at phy - 32. With 40 phys, 36
            // is bit 4, 37 is bit 18 and 39 is bit 16. The test against 32 in the last branch
            // keeps the shift inside the word.
            if (phy < 32)
                set = (e[4] >> phy) & 1;
            else if (phyCount >= 3 && phy >= phyCount - 3)
                set = (e[5] >> (18 - (phy - (phyCount - 3)))) & 1;
            else
                set = phy - 32 < 32 && ((e[5] >> (phy - 32)) & 1);
            if (set)
                put(out, "%d ", phy);
        }
        out << '\n';
    }
    if (!printed)
        out << "There are no route table entries.";
    return 0;
}

// Walks the phys for a report. The failure text is a format that takes the phy number. The first
// phy that cannot be read, or a row function that returns nonzero, ends the table with -1.
int ExpanderChip::ryxPhyTable(std::ostream& out, const char* noPhys, const std::string& header, uint8_t edfb,
                              const char* failure, const std::function<int(uint32_t, const RyxPhyRecord&)>& row)
{
    uint32_t phyCount = 0;
    int start = ryxPhyReportStart(out, noPhys, &phyCount);
    if (start != 0)
        return start < 0 ? -1 : 0;
    out << header;
    for (uint32_t phy = 0; phy < phyCount; ++phy) {
        RyxPhyRecord r;
        if (ryxGetPhy(r, static_cast<uint8_t>(phy), phyCount, edfb) != 0) {
            put(out, failure, phy);
            return -1;
        }
        if (row(phy, r) != 0)
            return -1;
    }
    return 0;
}

int ExpanderChip::processRyxPhySpeedInfo(std::ostream& out)
{
    std::ostringstream header;
    put(header, "%-5s %-10s %-30s %-30s\n", "", "", "Programed Link Rate", " Hardware Link Rate");
    put(header, "%-5s %-10s %-15s %-15s %-15s %-15s\n", "PHY", "Enabled", "Min", "Max", "Min", "Max");
    // The 0 before the failure text leaves out the EDFB reads, which this table does not show.
    return ryxPhyTable(
        out, "\nFound no Phys to display speed information.\n", header.str(), 0,
        "%02d - ERROR: Unable to get phy speed information.\n", [&](uint32_t phy, const RyxPhyRecord& r) {
            uint8_t minimum = 0, maximum = 0;
            if (ryxGetProgrammedMaxMinLinkRates(static_cast<uint8_t>(phy), &minimum, &maximum,
                                                m_target.numPhys) != 0) {
                put(out, "\nERROR: Unable to get the Phy min and max link rates.\n");
                return -1;
            }
            // On layout 1 the hardware rates replace the programmed ones, so both pairs of columns
            // show the same values. The call above must still succeed for the row to appear.
            if (m_ryxLayout == 1) {
                minimum = r.hwMinRate;
                maximum = r.hwMaxRate;
            }
            put(out, "%02d%-3s %-10s %-15s %-15s %-15s %-15s\n", phy, r.tail ? "*" : "", r.enabled ? "Yes" : "No",
                ryxLinkRateText(minimum), ryxLinkRateText(maximum), ryxLinkRateText(r.hwMinRate),
                ryxLinkRateText(r.hwMaxRate));
            return 0;
        });
}

int ExpanderChip::processRyxPhyDirectAttachedInfo(std::ostream& out)
{
    // The headings are read downwards, one letter per line, and line up with the field widths in
    // the row function, so a changed width needs a changed heading.
    const std::string header = "\nP   R  S     Z   E                              S S S S S S S P \n"
                               "H   O  P     G   N      ATTACHED      ATT ATT   M T S M T S A R \n"
                               "Y   U  E     R   B        SAS         PHY TYPE  P P P P P P T T \n"
                               "    T  E     P   L      ADDRESS                 I I I T T T A S \n"
                               "    E  D         E                                          T L \n" +
                               std::string(64, '-') + "\n";
    return ryxPhyTable(
        out, "\nFound no Phys to display direct attached information.\n", header, 0,
        "%02d - ERROR: Unable to get phy direct attached information.\n", [&](uint32_t phy, const RyxPhyRecord& r) {
            put(out, "%02d", phy);
            out << (r.tail ? "* " : "  ");
            static const char* const routes[] = {"D", "S", "T"};
            if (r.route <= 2)
                put(out, "%-3s", routes[r.route]);
            putSpeed(out, r);
            // The zone group is printed in hex, and "UZ" stands in when zoning is off for the phy.
            if (r.zoning)
                put(out, "%-4x", r.zoneGroup);
            else
                put(out, "%-4s", "UZ");
            put(out, "%-3s", shownEnabled(r) ? "Y" : "N");
            // Both branches print 28 characters (16 for the address, 6 for the phy, 6 for the
            // type), which keeps the protocol flags under their headings.
            if (r.attachedType != 0) {
                put(out, "%08x%08x", static_cast<uint32_t>(r.attachedSas >> 32),
                    static_cast<uint32_t>(r.attachedSas));
                put(out, "  %02d  ", r.attachedPhy);
                put(out, "%-6s", r.attachedType == 1 ? "End" : "Exp");
            } else {
                out << "0000000000000000";
                put(out, "%-6s", "  00");
                put(out, "%-6s", "None");
            }
            for (uint8_t flag : r.protocols)
                put(out, "%-2s", flag ? "1" : "0");
            out << '\n';
            return 0;
        });
}

int ExpanderChip::processRyxPhyEdfbInfo(std::ostream& out)
{
    const std::string header = "\nP   S     E                          E  E    \n"
                               "H   P     N      ATTACHED      ATT   D  R    \n"
                               "Y   E     B        SAS         TYPE  F  R    \n"
                               "    E     L      ADDRESS             B  L    \n"
                               "    D     E                                  \n" +
                               std::string(45, '-') + "\n";
    // The 1 makes ryxGetPhy also fill in the EDFB fields, so a failure of those extra reads ends
    // this table but not the other phy tables.
    return ryxPhyTable(
        out, "\nFound no Phys to display edfb information.\n", header, 1,
        "%02d - ERROR: Unable to get phy EDFB information.\n", [&](uint32_t phy, const RyxPhyRecord& r) {
            put(out, "%02d", phy);
            out << (r.tail ? "* " : "  ");
            putSpeed(out, r);
            put(out, "%-3s", shownEnabled(r) ? "Y" : "N");
            if (r.attachedType != 0) {
                put(out, "%08x%08x", static_cast<uint32_t>(r.attachedSas >> 32),
                    static_cast<uint32_t>(r.attachedSas));
                out << "  ";
                put(out, "%-6s", r.attachedType == 1 ? "End" : "Exp");
            } else {
                // This branch pads to 24 characters, as 17 + 6 + 1, to match the 16 + 2 + 6 of an
                // attached phy.
                out << "0000000000000000 ";
                put(out, "%-6s", " None");
                out << ' ';
            }
            put(out, "%-3s", r.edfb ? "1" : "-");
            put(out, "%-3s", r.errl ? "1" : "-");
            out << '\n';
            return 0;
        });
}

// Unlike the other phy reports this one carries on after a failed phy: the phy gets an error line
// instead of counters, and the report still returns 0.
int ExpanderChip::processRyxPhyErrorCounters(std::ostream& out)
{
    uint32_t phyCount = 0;
    int start = ryxPhyReportStart(out, "\nFound no Phys to get the error counters.\n", &phyCount);
    if (start != 0)
        return start < 0 ? -1 : 0;
    put(out, "\n%-4s %-17s %-17s %-14s %-17s\n", "Phy", "InvalidWordCount", "DisparityErrorCount", "LossSyncCount",
        "ResetSeqFailCount");
    putLine(out, '-', 75);
    for (uint32_t phy = 0; phy < phyCount; ++phy) {
        uint32_t counters[4] = {};
        uint32_t block = 0;
        bool read = true;
        if (m_ryxLayout == 1) {
            static const char* const failures[] = {
                "%02d - Failed to get invalid dword count\n", "%02d - Failed to get disparity error count\n",
                "%02d - Failed to get loss sync count\n", "%02d - Failed to request seq fail count\n"};
            bool mapped = ryxPhyBlockAddressLayout1(static_cast<uint8_t>(phy), &block) == 0;
            // Layout 1 keeps each counter in a register of its own, at block + 0xC0, 0xD0, 0xE0
            // and 0xF0. The loop stops at the first failure, so a phy gets one error line at most.
            for (int k = 0; k < 4 && read; ++k) {
                uint8_t word[4] = {};
                if (!mapped || quorvaneScsiMemoryRead(block + 0xC0 + 0x10 * k, word, 4) != 0) {
                    put(out, failures[k], phy);
                    read = false;
                } else {
                    counters[k] = le32(word);
                }
            }
        } else {
            uint8_t words[16] = {};
            ryxPhyBlockAddressLayout0(static_cast<uint8_t>(phy), &block);
            // Layout 0 has the four counters side by side, so one 16-byte read fetches them all.
            if (quorvaneScsiMemoryRead(block + 0x30, words, sizeof words) != 0) {
                put(out, "%02d - Failed to get phy error counters.\n", phy);
                read = false;
            } else {
                for (int k = 0; k < 4; ++k)
                    counters[k] = le32(words + 4 * k);
            }
        }
        // A row needs all four counters; a partly read phy prints none of them.
        if (read)
            put(out, "%02d   0x%08x        0x%08x        0x%08x     0x%08x      \n", phy, counters[0], counters[1],
                counters[2], counters[3]);
    }
    return 0;
}
