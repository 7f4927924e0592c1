// The chip's firmware trace (region 0xE7): tables of format strings per
// firmware subsystem, then entries that name a subsystem and a string and
// carry up to four argument words. The format strings come from the device,
// so they go through the library's checked formatter, never printf; every
// read stays inside the region.
#include <ostream>
#include <string>
#include <vector>

#include "datamgr/ExpanderChip.h"
#include "datamgr/ExpanderText.h"
#include "output/DebugLog.h"
#include "storagelib/Vt8DeviceText.h"

using expander::le16;
using expander::le32;
using expander::put;

namespace {

// Reads the trace region from the chip and prints it as text. processFwTrace asks for the region's
// size, reads it in chunks and hands it to decodeTraceBuffer, which checks the header, collects
// the string blocks into a table and then steps through the entries behind them.
// printNextStatement decodes one entry, looks its string up through getStatement and moves the
// shared position on. The table must be complete before the first entry is printed, since entries
// refer to strings by subsystem and number.
constexpr uint8_t kTraceRegion = 0xE7;
// 0x80000 is 524288 bytes, so a larger region takes several reads.
constexpr uint32_t kTraceChunk = 0x80000;
constexpr uint32_t kHeaderBytes = 16;
constexpr uint32_t kBlockHeader = 16;
constexpr size_t kMaxSubsystems = 32;
constexpr size_t kStatementBytes = 1024;

struct Subsystem {
    uint8_t id = 0;
    uint32_t strings = 0;
    uint32_t kept = 0;
    bool usable = false;
    std::vector<char> data;
};

// available counts from the block's header and must be at least kBlockHeader, or the subtraction
// in the length test would wrap. On false the entry stays unusable and lookups pass over it.
bool parseSubsystemStrings(const uint8_t* block, uint64_t available, Subsystem& s)
{
    s.id = block[0];
    s.strings = le16(block + 2);
    uint32_t length = le32(block + 4);
    s.kept = le32(block + 8);
    if (length == 0 || s.strings == 0 || length > available - kBlockHeader) {
        debugLog(3, "DriveDataManager::parseSubsystemStrings validation failed. Exiting.");
        return false;
    }
    s.data.assign(block + kBlockHeader, block + kBlockHeader + length);
    s.usable = true;
    return true;
}

// String `number` (0-based) of the subsystem, or false. The strings start
// after two leading bytes; a string without its NUL inside the data is not
// one.
bool getStatementSimple(uint32_t number, uint8_t subsystem, const std::vector<Subsystem>& table, std::string& text)
{
    for (const Subsystem& s : table) {
        if (!s.usable || s.id != subsystem)
            continue;
        // Also turns away string number 0 of an entry, which arrives here as 0xFFFFFFFF after the
        // caller's subtraction.
        if (number > s.strings)
            return false;
        uint32_t index = 0;
        std::string collected;
        for (size_t i = 2; i < s.data.size(); ++i) {
            char c = s.data[i];
            if (c != '\0') {
                // A longer string is cut to 1023 characters but still scanned to its NUL, so the
                // numbering of the strings after it holds.
                if (collected.size() < kStatementBytes - 1)
                    collected += c;
                continue;
            }
            if (index == number) {
                text = collected;
                return true;
            }
            collected.clear();
            // Empty strings count too, as each NUL ends one number.
            ++index;
        }
    }
    return false;
}

// The string with "%s" made "%p" and "%#" made " %".
bool getStatement(uint32_t number, uint8_t subsystem, const std::vector<Subsystem>& table, std::string& text)
{
    if (!getStatementSimple(number, subsystem, table, text))
        return false;
    // The arguments are plain 32-bit words, so a "%s" would have no text to point to. Both
    // replacements keep the length: "%#x" becomes " %x", and the next round then sees "%x" and
    // leaves it alone.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        if (text[i + 1] == 's')
            text[i + 1] = 'p';
        else if (text[i + 1] == '#' && i + 2 < text.size() &&
                 (text[i + 2] == 'x' || text[i + 2] == 'X' || text[i + 2] == 'o')) {
            text[i] = ' ';
            text[i + 1] = '%';
        }
    }
    return true;
}

// count must not exceed 4, the size of values; printNextStatement has checked that for its
// entries.
std::string format(const std::string& text, const uint32_t* args, unsigned count)
{
    Vt8EventArg values[4];
    for (unsigned i = 0; i < count; ++i)
        values[i].value = args[i];
    return vt8FormatEventText(text.data(), text.size(), values, count);
}

void processTimeStampIfRequired(const std::string* text, uint32_t first, uint32_t second, std::ostream& out)
{
    uint32_t args[2] = {first, second};
    if (!text) {
        out << format("0x%X 0x%X", args, 2);
    } else if (text->compare(0, 6, "TSTAMP") == 0) {
        // Days come from the first word and the rest from the second, both in milliseconds:
        // 86400000 and 3661005 print as <01:01:01:01.005>.
        put(out, "<%02u:%02u:%02u:%02u.%03u> ", first / 86400000u, (second / 3600000u) % 24, (second / 60000u) % 60,
            (second / 1000u) % 60, second % 1000u);
    } else {
        out << format(*text, args, 2);
    }
}

// Each way out has moved position forward or set it to size, and the loop in decodeTraceBuffer
// relies on that to end.
void printNextStatement(const uint8_t* buffer, uint32_t size, uint32_t& position,
                        const std::vector<Subsystem>& table, std::ostream& out)
{
    if (uint64_t(position) + 4 > size) {
        position = size;
        return;
    }
    uint32_t word = le32(buffer + position);
    position += 4;
    // The top byte is the argument count, the next the subsystem, and the low half the string
    // number counted from 1: 0x02050003 has two arguments and means index 2 of subsystem 5.
    unsigned count = word >> 24;
    // Only this word is skipped, so decoding tries again at the next one.
    if (count > 4)
        return;
    // The argument words must lie inside the trace.
    if (uint64_t(position) + 4ull * count > size)
        return;
    uint32_t args[4] = {};
    for (unsigned i = 0; i < count; ++i)
        args[i] = le32(buffer + position + 4 * i);
    position += 4 * count;
    std::string text;
    bool found = getStatement((word & 0xFFFF) - 1, static_cast<uint8_t>(word >> 16), table, text);
    // Used by argument count when no string is found. The entries for 0 and 2 stay empty because
    // those counts return before the lookup.
    static const char* const defaults[] = {"", "0x%X", "", "0x%X 0x%X 0x%X", "0x%X 0x%X 0x%X 0x%X"};
    if (count == 2) {
        processTimeStampIfRequired(found ? &text : nullptr, args[0], args[1], out);
        return;
    }
    if (count == 0 && !found)
        return;
    out << format(found ? text : std::string(defaults[count]), args, count);
}

}  // namespace

int ExpanderChip::decodeTraceBuffer(const uint8_t* buffer, uint32_t size, std::ostream& out)
{
    if (size < kHeaderBytes) {
        put(out, "\nInvalid Trace header data. String length is greater than the data size.\n");
        return -1;
    }
    uint32_t version = le32(buffer);
    if (version != 1) {
        put(out, "\nInvalid Trace header version. Only version '1' is supported.\n");
        put(out, "\nFound version is: '%d'\n", version);
        return -1;
    }
    uint32_t stringsLength = le32(buffer + 12);
    // size is at least 16 here, so the subtraction cannot wrap, and this bound also keeps the sum
    // for position below within 32 bits.
    if (stringsLength > size - kHeaderBytes) {
        put(out, "\nInvalid Trace header data. String length is greater than the data size.\n");
        return -1;
    }
    put(out, "\nTotal trace Buffer Size = %d\n", size);
    std::vector<Subsystem> table;
    uint64_t offset = kHeaderBytes;
    uint64_t end = kHeaderBytes + uint64_t(stringsLength);
    while (offset < end && offset + kBlockHeader <= size) {
        uint32_t length = le32(buffer + offset + 4);
        if (length == 0 || offset + length + kBlockHeader > size)
            break;
        if (table.size() == kMaxSubsystems) {
            debugLog(3, "DriveDataManager::decodeTraceBuffer more than %zu subsystems; the rest are left out",
                     kMaxSubsystems);
            break;
        }
        Subsystem s;
        parseSubsystemStrings(buffer + offset, size - offset, s);
        // Added even when parsing failed: the block's length is known, so the walk can go on
        // behind it.
        table.push_back(std::move(s));
        // A block at 16 with 100 string bytes puts the next one at 132.
        offset += length + kBlockHeader;
    }
    // Entries start where the header says the strings end, even if the loop above stopped early.
    uint32_t position = kHeaderBytes + stringsLength;
    while (position < size)
        printNextStatement(buffer, size, position, table, out);
    return 0;
}

int ExpanderChip::processFwTrace(std::ostream& out)
{
    uint32_t size = 0;
    if (getRegionSize(&size, kTraceRegion) != 0) {
        put(out, "\nFailed to read region size.\n");
        return -1;
    }
    std::vector<uint8_t> buffer;
    buffer.resize(size);
    if (readChunked(kTraceRegion, buffer.data(), size, kTraceChunk) != 0) {
        put(out, "\nTrace buffer is empty or not valid trace entries are available.\n");
        return -1;
    }
    int status = decodeTraceBuffer(buffer.data(), size, out);
    if (status != 0)
        put(out, "\nError decoding Trace buffer.\n");
    return status;
}
