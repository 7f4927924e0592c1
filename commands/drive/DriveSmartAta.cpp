// The SMART report of a SATA drive for "/cx/ex/sx show smartinformation":
// IDENTIFY DEVICE, SMART data, the self-test log and the selective
// self-test log.
#include "commands/drive/DriveViews.h"

#include "model/PhysicalDevice.h"
#include "output/DebugLog.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using driveview::format;
using driveview::kReadFailed;
using driveview::ReportReads;

// A view over the 512 IDENTIFY bytes, which it doesn't own, so the buffer must outlive it. Word n
// lies at bytes 2n and 2n+1, low byte first: word 80 is bytes 160 and 161.
struct Identify {
    const uint8_t* b;
    uint16_t word(int n) const { return static_cast<uint16_t>(b[2 * n] | (b[2 * n + 1] << 8)); }
    // The top two bits must read 01. Words of all zeros or all ones fail this, so an unfilled word
    // isn't taken for a set of feature bits.
    bool valid(int n) const { return (word(n) & 0xC000) == 0x4000; }
};

// Builds the value byte by byte, so it depends neither on alignment nor on the host's byte order.
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Returns -1 when no bit is set, which the table lookups below turn into a null text. For 0x07F0
// the result is 10.
int highestBitIndex(uint32_t v)
{
    int i = -1;
    for (int k = 0; k < 32; ++k)
        if (v & (1u << k))
            i = k;
    return i;
}

// Null for codes outside 1 to 9; the report then prints the raw word instead.
const char* ataFormFactor(uint16_t code)
{
    static const char* const kTexts[] = {nullptr,     "5.25 inches", "3.5 inches", "2.5 inches", "1.8 inches",
                                         "< 1.8 inches", "mSATA",     "M.2",        "MicroSSD",   "CFast"};
    return code >= 1 && code <= 9 ? kTexts[code] : nullptr;
}

// The index is a bit number, and here bit 0 has a text of its own, so just a negative index or one
// above 11 gives null.
const char* sataVersion(int index)
{
    static const char* const kTexts[] = {"ATA8-AST", "SATA 1.0a", "SATA II Ext", "SATA 2.5", "SATA 2.6", "SATA 3.0",
                                         "SATA 3.1", "SATA 3.2",  "SATA 3.3",    "SATA 3.4", "SATA 3.5", "SATA >3.5 (11)"};
    return index >= 0 && index <= 11 ? kTexts[index] : nullptr;
}

// Serves both the highest supported speed, given as a bit number, and the current speed, given as
// a field value. Both count 1 as 1.5 Gb/s, and 0 means not reported.
const char* sataSpeed(int index)
{
    static const char* const kTexts[] = {nullptr,          "1.5 Gb/s",       "3.0 Gb/s",       "6.0 Gb/s",
                                         ">6.0 Gb/s (4)", ">6.0 Gb/s (5)", ">6.0 Gb/s (6)", ">6.0 Gb/s (7)"};
    if (index <= 0)
        return nullptr;
    return kTexts[index > 7 ? 7 : index];
}

// The index is the highest bit set in word 80, so bit 10 gives "ACS-3". Bit 0 names no version and
// gives null.
const char* majorVersion(int index)
{
    static const char* const kTexts[] = {nullptr,       "ATA-1",       "ATA-2",       "ATA-3",        "ATA/ATAPI-4",
                                         "ATA/ATAPI-5", "ATA/ATAPI-6", "ATA/ATAPI-7", "ATA8-ACS",     "ACS-2",
                                         "ACS-3",       "ACS-4",       "ACS-5",       "ACS >5 (13)",  "ACS >5 (14)",
                                         "ACS >5 (15)"};
    return index >= 1 && index <= 15 ? kTexts[index] : nullptr;
}

// Looks for an exact code. Null makes the report fall back to the major version and print the code
// itself.
const char* minorVersion(uint16_t code)
{
    static const struct {
        uint16_t code;
        const char* text;
    } kRows[] = {
        {0x0001, "ATA-1 X3T9.2/781D prior to revision 4"}, {0x0002, "ATA-1 published, ANSI X3.221-1994"},
        {0x0003, "ATA-1 X3T9.2/781D revision 4"}, {0x0004, "ATA-2 published, ANSI X3.279-1996"},
        {0x0005, "ATA-2 X3T10/948D prior to revision 2k"}, {0x0006, "ATA-3 X3T10/2008D revision 1"},
        {0x0007, "ATA-2 X3T10/948D revision 2k"}, {0x0008, "ATA-3 X3T10/2008D revision 0"},
        {0x0009, "ATA-2 X3T10/948D revision 3"}, {0x000A, "ATA-3 published, ANSI X3.298-1997"},
        {0x000B, "ATA-3 X3T10/2008D revision 6"}, {0x000C, "ATA-3 X3T13/2008D revision 7 and 7a"},
        {0x000D, "ATA/ATAPI-4 X3T13/1153D revision 6"}, {0x000E, "ATA/ATAPI-4 T13/1153D revision 13"},
        {0x000F, "ATA/ATAPI-4 X3T13/1153D revision 7"}, {0x0010, "ATA/ATAPI-4 T13/1153D revision 18"},
        {0x0011, "ATA/ATAPI-4 T13/1153D revision 15"}, {0x0012, "ATA/ATAPI-4 published, ANSI NCITS 317-1998"},
        {0x0013, "ATA/ATAPI-5 T13/1321D revision 3"}, {0x0014, "ATA/ATAPI-4 T13/1153D revision 14"},
        {0x0015, "ATA/ATAPI-5 T13/1321D revision 1"}, {0x0016, "ATA/ATAPI-5 published, ANSI NCITS 340-2000"},
        {0x0017, "ATA/ATAPI-4 T13/1153D revision 17"}, {0x0018, "ATA/ATAPI-6 T13/1410D revision 0"},
        {0x0019, "ATA/ATAPI-6 T13/1410D revision 3a"}, {0x001A, "ATA/ATAPI-7 T13/1532D revision 1"},
        {0x001B, "ATA/ATAPI-6 T13/1410D revision 2"}, {0x001C, "ATA/ATAPI-6 T13/1410D revision 1"},
        {0x001D, "ATA/ATAPI-7 published, ANSI INCITS 397-2005"}, {0x001E, "ATA/ATAPI-7 T13/1532D revision 0"},
        {0x001F, "ACS-3 T13/2161-D revision 3b"}, {0x0021, "ATA/ATAPI-7 T13/1532D revision 4a"},
        {0x0022, "ATA/ATAPI-6 published, ANSI INCITS 361-2002"}, {0x0027, "ATA8-ACS T13/1699-D revision 3c"},
        {0x0028, "ATA8-ACS T13/1699-D revision 6"}, {0x0029, "ATA8-ACS T13/1699-D revision 4"},
        {0x0030, "ACS-5 T13/BSR INCITS 558 revision 10"}, {0x0031, "ACS-2 T13/2015-D revision 2"},
        {0x0033, "ATA8-ACS T13/1699-D revision 3e"}, {0x0039, "ATA8-ACS T13/1699-D revision 4c"},
        {0x0042, "ATA8-ACS T13/1699-D revision 3f"}, {0x0052, "ATA8-ACS T13/1699-D revision 3b"},
        {0x005E, "ACS-4 T13/BSR INCITS 529 revision 5"}, {0x006D, "ACS-3 T13/2161-D revision 5"},
        {0x0073, "ACS-6 T13/BSR INCITS 558 revision 2"}, {0x0082, "ACS-2 published, ANSI INCITS 482-2012"},
        {0x009C, "ACS-4 published, ANSI INCITS 529-2018"}, {0x0107, "ATA8-ACS T13/1699-D revision 2d"},
        {0x010A, "ACS-3 published, ANSI INCITS 522-2014"}, {0x0110, "ACS-2 T13/2015-D revision 3"},
        {0x011B, "ACS-3 T13/2161-D revision 4"},
    };
    for (const auto& r : kRows)
        if (r.code == code)
            return r.text;
    return nullptr;
}

std::string offlineStatus(uint8_t byte)
{
    // Bit 7 is masked off before the choice, so 0x02 and 0x82 both read as completed. Code 3 looks
    // at the whole byte again: 0x03 is in progress, but 0x83 is reserved.
    switch (byte & 0x7F) {
    case 0: return "was never started";
    case 2: return "was completed without error";
    case 3: return byte == 3 ? "is in progress" : "is in a Reserved state";
    case 4: return "was suspended by an interrupting command from host";
    case 5: return "was aborted by an interrupting command from host";
    case 6: return "was aborted by the device with a fatal error";
    // What is left splits on bit 6: 0x45 is vendor specific, 0x10 is reserved.
    default: return byte & 0x40 ? "is in a Vendor Specific state" : "is in a Reserved state";
    }
}

std::string selfTestExecution(uint8_t byte)
{
    static const char* const kTexts[] = {
        "The previous self-test routine completed without error or no self-test has ever been run.",
        "The self-test routine was aborted by the host.",
        "The self-test routine was interrupted by the host with a hard or soft reset.",
        "A fatal error or unknown test error occurred while the device was executing its self-test routine and the "
        "device was unable to complete the self-test routine.",
        "The previous self-test completed having a test element that failed and the test element that failed is not "
        "known.",
        "The previous self-test completed having the electrical element of the test failed.",
        "The previous self-test completed having the servo (and/or seek) element of the test failed.",
        "The previous self-test completed having the read element of the test failed.",
        "The previous self-test completed having a test element that failed and the device is suspected of having "
        "handling damage."};
    // The high four bits hold the result and the low four the tenths of the test still to run.
    const int high = byte >> 4;
    if (high <= 8)
        return kTexts[high];
    if (high < 15)
        return "Reserved";
    // Must be tested before the progress text, which would otherwise print "00%" for a remaining
    // part of zero.
    if (byte == 0xF0)
        return "The previous self-test routine completed with unknown result or self-test in progress with less than "
               "10% remaining.";
    // The digit is followed by a literal 0, so 0xF9 reads as 90% remaining.
    return format("Self-test routine in progress...%1d0%% of test remaining.", byte & 0x0F);
}

std::string testDescription(uint8_t code)
{
    switch (code) {
    case 0x00: return "Offline";
    case 0x01: return "Short offline";
    case 0x02: return "Extended offline";
    case 0x03: return "Conveyance offline";
    case 0x04: return "Selective offline";
    case 0x7F: return "Abort offline test";
    case 0x81: return "Short captive";
    case 0x82: return "Extended captive";
    case 0x83: return "Conveyance captive";
    case 0x84: return "Selective captive";
    default:
        // 0x7F has its own case above, so the first vendor range stops at 0x7E. Codes such as
        // 0x05, 0x80 and 0x8F fall through to reserved.
        if ((code >= 0x40 && code <= 0x7E) || code >= 0x90)
            return format("Vendor (0x%02x)", code);
        return format("Reserved (0x%02x)", code);
    }
}

// Takes the high four bits of a log entry's status byte. Values 9 to 14 have no text and are
// printed in hex.
std::string logStatus(int high)
{
    static const char* const kTexts[] = {"Completed without error",       "Aborted by host",
                                         "Interrupted (host reset)",      "Fatal or unknown error",
                                         "Completed: unknown failure",    "Completed: electrical failure",
                                         "Completed: servo/seek failure", "Completed: read failure",
                                         "Completed: handling damage??"};
    if (high <= 8)
        return kTexts[high];
    if (high == 15)
        return "Self-test routine in progress";
    return format("Unknown status (0x%x)", high);
}

// Same codes as logStatus(), with underscores in the wording used for the selective spans.
std::string selectiveStatus(int high)
{
    static const char* const kTexts[] = {"Completed",
                                         "Aborted_by_host",
                                         "Interrupted",
                                         "Fatal_error",
                                         "Completed_unknown_failure",
                                         "Completed_electrical_failure",
                                         "Completed_servo/seek_failure",
                                         "Completed_read_failure",
                                         "Completed_handling_damage??"};
    if (high <= 8)
        return kTexts[high];
    if (high == 15)
        return "Self_test_in_progress";
    return "Unknown_status ";
}

// Characters of an IDENTIFY text (each word high byte first), trimmed.
std::string copyAtaString(const uint8_t* source, size_t length)
{
    std::string text;
    // Swaps the two bytes of each word. At most 64 characters are taken, and an odd last byte is
    // left out.
    for (size_t k = 0; k + 1 < length && k + 1 < 64; k += 2) {
        text += static_cast<char>(source[k + 1]);
        text += static_cast<char>(source[k]);
    }
    // Cuts at the first NUL before trimming, so that blanks standing in front of it are removed as
    // well.
    const size_t end = text.find('\0');
    if (end != std::string::npos)
        text.resize(end);
    const size_t first = text.find_first_not_of(" \t\r\n");
    // A text of nothing but blanks becomes empty, which the caller shows as "Not Available".
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The bit picks the log: 1 for the error log, 2 for the self-test log. IDENTIFY words 84 and 87
// are believed when their validity pattern holds and word 80 claims ATA/ATAPI-6 or 7.
bool logSupported(const Identify& id, const uint8_t* smart, uint16_t bit)
{
    if ((id.word(80) & 0xC0) && ((id.valid(84) && (id.word(84) & bit)) || (id.valid(87) && (id.word(87) & bit))))
        return true;
    // The fallback is one flag in the SMART data and gives the same answer for either log, so the
    // SMART data must have been read before this is called.
    return smart[370] & 0x01;
}

bool gplSupported(const Identify& id)
{
    // A valid word 84 decides alone, even when its bit is clear; word 87 is consulted when word 84
    // isn't valid.
    if (id.valid(84))
        return id.word(84) & 0x20;
    return id.valid(87) && (id.word(87) & 0x20);
}

}  // namespace

// Fills data step by step: fields from IDENTIFY first, then those from the SMART data, then the
// two self-test logs. It returns early when IDENTIFY fails, SMART is disabled, the SMART data
// can't be read or the selective log can't be read. Fields written before that stay in data, and
// each exit settles driveStatus.
void ataSmartReport(DriveView& view, json::Object& data, int& driveStatus)
{
    PhysicalDevice* drive = view.drive;
    ReportReads reads(view);
    std::vector<uint8_t> identifyBytes(512), smart(512);
    // Every field comes from the IDENTIFY data or needs it: without it the
    // drive has its status row and no report.
    if (!reads.ok(drive->getSmartDataInfo(identifyBytes.data(), 0))) {
        driveStatus = reads.status();
        return;
    }
    const Identify id{identifyBytes.data()};
    // Two pairs are needed: word 82 bit 0 for support, vouched for by word 83, and word 85 bit 0
    // for the feature being switched on, vouched for by word 87.
    const bool enabled = id.valid(83) && (id.word(82) & 1) && id.valid(87) && (id.word(85) & 1);

    data["SMART Support Availability"] = json::String("Available - device has SMART capability.");
    data["SMART Support"] = json::String(enabled ? "Enabled" : "Disabled");
    const uint16_t formFactor = id.word(168);
    // Zero means the drive reports no form factor, and the field is left out. Otherwise the low
    // four bits select the text, so 0x0003 gives "2.5 inches".
    if (formFactor != 0) {
        const char* text = ataFormFactor(formFactor & 0x0F);
        data["Form Factor"] = json::String(text ? std::string(text) : format("Unknown (0x%04x)", formFactor));
    }
    // Byte 46 is the start of word 23; the firmware revision takes four words.
    const std::string firmware = copyAtaString(identifyBytes.data() + 46, 8);
    data["Firmware Version"] = json::String(firmware.empty() ? "Not Available" : firmware);

    // The mask drops the top four bits and keeps the index within the table: 0x10FF becomes
    // 0x00FF, whose highest bit 7 gives "SATA 3.2".
    const char* revision = sataVersion(highestBitIndex(id.word(222) & 0x0FFF));
    const uint16_t w76 = id.word(76), w77 = id.word(77);
    // A word with bit 0 set, such as 0xFFFF, isn't used. Otherwise bits 1 to 7 each stand for a
    // speed: 0x850E leaves 0x0E, highest bit 3, 6.0 Gb/s. With no speed bit set, max() turns -1
    // into 0.
    const int maxSpeed = (w76 & 1) ? 0 : std::max(0, highestBitIndex(w76 & 0xFE));
    // The current speed is a three-bit number and not a bit mask: 0x0086 shifted right by one and
    // masked gives 3, again 6.0 Gb/s.
    const int currentSpeed = (w77 & 1) ? 0 : (w77 >> 1) & 0x07;
    const char* maxText = sataSpeed(maxSpeed);
    const char* currentText = sataSpeed(currentSpeed);
    // Unknown speeds take their punctuation with them. The examples above combine to "SATA 3.2,
    // 6.0 Gb/s (current: 6.0 Gb/s)".
    data["SATA Version"] = json::String(format("%s%s%s%s%s%s", revision ? revision : "Unknown", maxText ? ", " : "",
                                               maxText ? maxText : "", currentText ? " (current: " : "",
                                               currentText ? currentText : "", currentText ? ")" : ""));

    const uint16_t w80 = id.word(80), w81 = id.word(81);
    std::string ataVersion;
    // 0 and 0xFFFF both mean a word isn't reported. One reported word is enough to build a version
    // text.
    if ((w80 != 0 && w80 != 0xFFFF) || (w81 != 0 && w81 != 0xFFFF)) {
        const char* major = majorVersion(highestBitIndex(w80));
        const char* minor = minorVersion(w81);
        // A known minor code already names its standard, so the major version isn't added to it.
        if (minor != nullptr) {
            ataVersion = minor;
        } else {
            const std::string majorText = major ? std::string(major) : format("Unknown(0x%04x)", w80);
            // With bit 10 the highest in word 80, a minor code of 0 gives "ACS-3 (minor revision
            // not indicated)", and 0x0200, which has no row, gives "ACS-3 (unknown minor revision
            // code: 0x0200)".
            ataVersion = (w81 != 0 && w81 != 0xFFFF)
                             ? format("%s (unknown minor revision code: 0x%04x)", majorText.c_str(), w81)
                             : format("%s (minor revision not indicated)", majorText.c_str());
        }
    }
    data["ATA Version"] = json::String(ataVersion.empty() ? "Not Available" : ataVersion);
    // The field is present just for drives with TRIM. Word 69 adds the two qualifiers
    // independently of each other.
    if (id.word(169) & 1)
        data["TRIM Command"] = json::String(format("%s%s%s", "Available", (id.word(69) & 0x4000) ? ", deterministic" : "",
                                                   (id.word(69) & 0x20) ? ", zeroed" : ""));
    // With SMART off the report ends with its IDENTIFY fields, and none of the SMART reads below
    // is sent to the drive.
    if (!enabled) {
        view.sink.lastResponseRow(view.where, driveStatus);
        return;
    }
    // The drive's own verdict: SMART RETURN STATUS.
    bool exceeded = false;
    // A failed read here marks this one field and the report goes on, since the later fields don't
    // depend on the verdict.
    data["SMART overall-health self-assessment test result"] =
        json::String(reads.ok(drive->getSmartReturnStatus(&exceeded)) ? (exceeded ? "FAILED" : "PASSED") : kReadFailed);
    // These fields all need the SMART data or are decided by its capability bits, so each is
    // marked as unread and not silently left out.
    if (!reads.ok(drive->getATASmartReadValues(smart.data()))) {
        for (const char* field : {"Offline Data Collection Status", "Self-test execution status",
                                  "Total time to complete Offline Data Collection",
                                  "Offline Data Collection Capabilities", "SMART Capabilities",
                                  "Error Logging Capability", "Short self-test routine recommended polling time",
                                  "Extended self-test routine recommended polling time",
                                  "Conveyance self-test routine recommended polling time",
                                  "SMART Attributes Data Structure revision number", "ATA SMART SELFTEST LOGS",
                                  "ATA SMART SELECTIVE SELFTEST LOGS"})
            data[field] = json::String(kReadFailed);
        driveStatus = reads.status();
        return;
    }
    // This byte also steers the rest of the report: bit 4 covers the short and extended test
    // times, bit 5 the conveyance time and bit 6 the selective log.
    const uint8_t capability = smart[367];
    data["Offline Data Collection Status"] =
        json::String(format("(0x%02x) %s", smart[362], offlineStatus(smart[362]).c_str()));
    // The raw byte is printed in decimal ahead of its meaning: 0xF9 appears as 249, followed by
    // the text for 90% remaining.
    data["Self-test execution status"] =
        json::String(format("(%4d) %s", smart[363], selfTestExecution(smart[363]).c_str()));
    data["Total time to complete Offline Data Collection"] = json::String(format("%5d seconds", le16(&smart[364])));

    json::Object offline;
    offline["status"] = json::String(format("(0x%02x)", capability));
    // A zero byte gets a single line instead of seven separate denials.
    if (capability == 0) {
        offline["Capability1"] = json::String("Offline data collection not supported.");
    } else {
        static const char* const kYes[] = {"SMART execute Offline immediate.", "Auto Offline data collection on/off support.",
                                           "Abort Offline collection upon new command.", "Offline surface scan supported.",
                                           "Self-test supported.", "Conveyance Self-test supported.",
                                           "Selective Self-test supported."};
        static const char* const kNo[] = {"No SMART execute Offline immediate.", "No Auto Offline data collection support.",
                                          "Suspend Offline collection upon new command.", "No Offline surface scan supported.",
                                          "No Self-test supported.", "No Conveyance Self-test supported.",
                                          "No Selective Self-test supported."};
        // Bit k fills Capability k+1 whether it is set or clear. For 0x5B bits 2 and 5 are clear,
        // so Capability3 says that collection is suspended upon a new command and Capability6 that
        // conveyance tests aren't supported.
        for (int k = 0; k < 7; ++k)
            offline[format("Capability%d", k + 1)] = json::String((capability >> k) & 1 ? kYes[k] : kNo[k]);
    }
    data["Offline Data Collection Capabilities"] = offline;

    const uint16_t smartCaps = le16(&smart[368]);
    json::Object caps;
    caps["status"] = json::String(format("(0x%04x)", smartCaps));
    if (smartCaps == 0) {
        caps["Capability1"] = json::String("Automatic saving of SMART data is not implemented.");
    } else {
        caps["Capability1"] = json::String(smartCaps & 1 ? "Saves SMART data before entering power-saving mode."
                                                         : "Does not save SMART data before entering power-saving mode.");
        // A clear bit 1 adds no line, unlike bit 0, which has a text for both states.
        if (smartCaps & 2)
            caps["Capability2"] = json::String("Supports SMART auto save timer.");
    }
    data["SMART Capabilities"] = caps;

    json::Object errorLogging;
    errorLogging["status"] = json::String(format("(0x%02x)", smart[370]));
    errorLogging["Capability1"] =
        json::String(format("Error logging %s supported.", logSupported(id, smart.data(), 1) ? "" : "NOT "));
    errorLogging["Capability2"] =
        json::String(gplSupported(id) ? "General Purpose Logging supported." : "No General Purpose Logging support.");
    data["Error Logging Capability"] = errorLogging;

    const bool selfTests = capability & 0x10;
    data["Short self-test routine recommended polling time"] =
        json::String(selfTests ? format("%4d minutes", smart[372]) : std::string("Not Supported"));
    const uint16_t extended = le16(&smart[375]);
    // One byte can't hold more than 255 minutes, so 0xFF points to the 16-bit value at 375, unless
    // that is 0 or 0xFFFF. Bytes 0x2C and 0x01 there give 300 minutes.
    const int extendedMinutes = smart[373] == 0xFF && extended != 0 && extended != 0xFFFF ? extended : smart[373];
    data["Extended self-test routine recommended polling time"] =
        json::String(selfTests ? format("%4d minutes", extendedMinutes) : std::string("Not Supported"));
    data["Conveyance self-test routine recommended polling time"] =
        json::String(capability & 0x20 ? format("%4d minutes", smart[374]) : std::string("Not Supported"));

    json::Object sct;
    const uint16_t w206 = id.word(206);
    // Bit 0 governs the others: without it the section is stored empty. The numbers are tied to
    // the features, so they can have gaps: 0x0031 gives Capability1, 3 and 4.
    if (w206 & 1) {
        sct["status"] = json::String(format("(0x%04x)", w206));
        sct["Capability1"] = json::String("SCT Status supported.");
        if (w206 & 0x08)
            sct["Capability2"] = json::String("SCT Error Recovery Control supported.");
        if (w206 & 0x10)
            sct["Capability3"] = json::String("SCT Feature Control supported.");
        if (w206 & 0x20)
            sct["Capability4"] = json::String("SCT Data Table supported.");
    }
    data["SCT capabilities"] = sct;
    data["SMART Attributes Data Structure revision number"] = json::Number(le16(&smart[0]));

    if (!logSupported(id, smart.data(), 2)) {
        data["ATA SMART SELFTEST LOGS"] = json::String("SMART Self-test Log not supported");
    } else {
        std::vector<uint8_t> log(2000);
        // A failure here doesn't end the report; the selective log is still tried, and the status
        // is picked up at the end.
        if (!reads.ok(drive->getSmartSelfTestLogInfo(log.data(), 0x06))) {
            data["ATA SMART SELFTEST LOGS"] = json::String(kReadFailed);
        } else {
            data["SMART Self-test log structure revision number"] = json::Number(le16(&log[0]));
            json::Array entries;
            int number = 0;
            // The log is a ring of 21 entries of 24 bytes after a two-byte revision, and byte 508
            // holds the one-based number of the newest. Counting i down lists newest first: with 3
            // there, i = 20 gives slot 2, then come 1, 0, 20 and so on, ending at slot 3.
            for (int i = 20; i >= 0; --i) {
                const uint8_t* d = log.data() + 2 + 24 * ((i + log[508]) % 21);
                bool nonZero = false;
                for (int k = 0; k < 24; ++k)
                    nonZero = nonZero || d[k] != 0;
                // An all-zero slot was never used. It is skipped before the number is raised, so
                // TestNum runs without gaps and 1 is the newest test.
                if (!nonZero)
                    continue;
                const int high = d[1] >> 4;
                json::Object entry;
                entry["TestNum"] = json::Number(++number);
                entry["TestDescription"] = json::String(testDescription(d[0]));
                entry["Status"] = json::String(logStatus(high));
                // The status byte carries both parts: 0x79 is a read failure with 90% of the test
                // remaining.
                entry["Remaining"] = json::String(format("%d0%%", d[1] & 0x0F));
                entry[" LifeTime(hours)"] = json::Number(le16(d + 2));
                // The top byte is widened to unsigned before the shift, because moving a set high
                // bit into the sign of an int must be avoided.
                const uint32_t lba = d[5] | (d[6] << 8) | (d[7] << 16) | (static_cast<uint32_t>(d[8]) << 24);
                // An address is shown for the results that stand for a failure, 3 to 8. For the
                // others the bytes aren't taken as one, and "-" is shown.
                entry["LBAofFirstError"] = json::String(high >= 3 && high <= 8 ? format("%u", lba) : std::string("-"));
                entries.pushBack(entry);
            }
            if (entries.empty())
                data["ATA SMART SELFTEST LOGS"] = json::String("No self-tests have been logged.");
            else
                data["ATA SMART SELFTEST LOGS"] = entries;
        }
    }

    // The selective log is requested just when the drive declares selective tests in bit 6.
    if (capability & 0x40) {
        std::vector<uint8_t> log(2000);
        if (!reads.ok(drive->getSmartSelfTestLogInfo(log.data(), 0x09))) {
            data["ATA SMART SELECTIVE SELFTEST LOGS"] = json::String(kReadFailed);
            driveStatus = reads.status();
            return;
        }
        data["SMART Selective self-test log data structure revision number"] = json::Number(le16(&log[0]));
        // The number of the span under test, counted from 1. Zero matches no span, so all five
        // then read "Not_testing".
        const uint16_t current = le16(&log[500]);
        json::Array spans;
        for (int k = 0; k < 5; ++k) {
            // Each span takes 16 bytes after the two-byte revision: eight for the first address
            // and eight for the last, low byte first. The inner loop therefore starts at byte 7
            // and shifts downwards.
            const uint8_t* s = log.data() + 2 + 16 * k;
            uint64_t minLba = 0, maxLba = 0;
            for (int b = 7; b >= 0; --b) {
                minLba = (minLba << 8) | s[b];
                maxLba = (maxLba << 8) | s[8 + b];
            }
            json::Object span;
            span["SPAN"] = json::Number(k + 1);
            span["MIN_LBA"] = json::UnsignedNumber(minLba);
            span["MAX_LBA"] = json::UnsignedNumber(maxLba);
            // The state of the current span comes from the execution status in the SMART data read
            // earlier, not from this log.
            span["CURRENT_TEST_STATUS"] =
                json::String(k + 1 == current ? selectiveStatus(smart[363] >> 4) : std::string("Not_testing"));
            spans.pushBack(span);
        }
        data["ATA SMART SELECTIVE SELFTEST LOGS"] = spans;
        data["Selective self-test flags"] = json::String(format("(0x%x)", le16(&log[502])));
    } else {
        data["ATA SMART SELECTIVE SELFTEST LOGS"] = json::String("Selective Self-tests/Logging not supported");
    }
    // Reached also after a failed verdict or self-test log read, so those failures are handed to
    // the caller along with a report that is otherwise filled.
    driveStatus = reads.status();
}
