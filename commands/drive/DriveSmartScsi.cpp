// The SMART report of a SAS drive for "/cx/ex/sx show smartinformation":
// its mode, inquiry, VPD and log pages.
#include "commands/drive/DriveViews.h"

#include "facade/VantorumFacade.h"
#include "model/PhysicalDevice.h"
#include "output/Conversions.h"
#include "storagelib/abi/Answer.h"
#include "storagelib/abi/ScsiDevice.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using driveview::format;
using driveview::kReadFailed;
using driveview::ReportReads;

// Builds the SAS report by reading the drive's pages one after another and decoding their
// big-endian bytes into JSON. Each read's status passes through one ReportReads, so a page that
// fails puts "Read failed" in its own fields while the rest of the report goes on. Log pages are
// fetched whole by readLogPage and split by walkLogParameters; mode pages are located by
// modePageOf, and device designators by nextDesignator. The parsers check lengths before touching
// bytes, because the drive supplies those lengths. The status kept by ReportReads is handed back
// at the very end.
uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
// The top byte is widened to unsigned before its shift; as a plain int, a byte of 0x80 or more
// would not fit after moving 24 bits.
uint32_t be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

// Code 3 gives "2.5". Null means the code has no text, and the report then prints an empty string.
const char* scsiFormFactor(uint8_t code)
{
    static const char* const kTexts[] = {nullptr, "5.25", "3.5", "2.5", "1.8", "< 1.8"};
    return code >= 1 && code <= 5 ? kTexts[code] : nullptr;
}

// Indexed by a four-bit protocol number, so the table must keep all 16 entries.
const char* const kProtocols[16] = {"Fibre channel (FCP-4)", "Parallel SCSI (SPI-4)", "SSA", "IEEE 1394 (SBP-3)",
                                    "RDMA (SRP)", "iSCSI", "SAS (SPL-3)", "ADT", "ATA (ACS-2)", "UAS", "SOP", "PCIe",
                                    "0xc", "0xd", "0xe", "None given [0xf]"};
// Indexed by the top three bits of byte 4 of a self-test entry.
const char* const kSelfTestCodes[8] = {"Default", "Background short", "Background long", "Reserved(3)",
                                       "Abort background", "Foreground short", "Foreground long", "Reserved(7)"};
// Indexed by the low four bits of the same byte; 7 and 15 get extra treatment in the self-test
// loop.
const char* const kSelfTestResults[16] = {
    "Completed", "Aborted (by user command)", "Aborted (device reset ?)", "Unknown error, incomplete",
    "Completed, segment failed", "Failed in first segment", "Failed in second segment", "Failed in segment",
    "Reserved(8)", "Reserved(9)", "Reserved(10)", "Reserved(11)", "Reserved(12)", "Reserved(13)", "Reserved(14)",
    "Self test in progress ..."};

// The next designation descriptor from offset (-1: the first) matching the
// filters (negative: any); -1 when there is none.
int nextDesignator(const uint8_t* d, int length, int offset, int association, int type, int codeSet)
{
    // A descriptor is a 4-byte header plus the length in its byte 3, so one at offset 0 with
    // length 8 is followed by one at 12. A non-negative offset must be one this function returned,
    // since its header is read here unchecked.
    int at = offset < 0 ? 0 : offset + d[offset + 3] + 4;
    // Only the header is sure to lie within length; a caller that uses the body must check its
    // end. Each step moves at least 4 bytes, so a zero length cannot stall the loop.
    for (; at + 3 < length; at += d[at + 3] + 4) {
        if ((codeSet < 0 || (d[at] & 0x0F) == codeSet) && (association < 0 || ((d[at + 1] >> 4) & 3) == association) &&
            (type < 0 || (d[at + 1] & 0x0F) == type))
            return at;
    }
    return -1;
}

// The protocol of the first target port or device designator with PIV set;
// -1 when there is none.
int transportProtocolId(const uint8_t* d, int length)
{
    for (int at = nextDesignator(d, length, -1, -1, -1, -1); at >= 0; at = nextDesignator(d, length, at, -1, -1, -1)) {
        // A descriptor that runs past the data ends the search, as nothing after it can be
        // located.
        if (at + d[at + 3] + 4 > length)
            break;
        // Bytes 0x61 0x93 have association 1 and PIV set, and give protocol 6, "SAS (SPL-3)".
        if (((d[at + 1] >> 4) & 3) != 0 && (d[at + 1] & 0x80))
            return d[at] >> 4;
    }
    return -1;
}

// Slots 0 to 6 belong to the parameter codes of the same number; slot 7 takes every other code.
// The present flags tell a counter of zero from one the page did not carry.
struct ErrorCounters {
    bool present[8] = {};
    uint64_t value[8] = {};
};

// Walks the parameters from byte 4, bounded by the page length and by the
// bytes held; calls each(code, value bytes, value length).
template <class F>
void walkLogParameters(const uint8_t* page, size_t held, F each)
{
    // Without this check held - 4 would wrap to a huge unsigned length.
    if (held < 4)
        return;
    // For a page length of 16 with two 4-byte values, the parameters start at 4 and 12, and
    // remaining goes 16, 8, 0.
    size_t remaining = std::min<size_t>(be16(page + 2), held - 4);
    size_t at = 4;
    while (remaining > 3) {
        const size_t size = static_cast<size_t>(page[at + 3]) + 4;
        // A parameter cut off by the end of the page is dropped, so the callback only sees values
        // that are wholly present.
        if (remaining < size || at + size > held)
            break;
        each(be16(page + at), page + at + 4, size - 4);
        remaining -= size;
        at += size;
    }
}

uint64_t valueOf(const uint8_t* bytes, size_t length)
{
    if (length == 0)
        return 0;
    // The bytes are big-endian, so a value longer than eight bytes keeps its last eight, the
    // low-order part.
    return length > 8 ? beBytesToU64(8, bytes + length - 8) : beBytesToU64(static_cast<int>(length), bytes);
}

ErrorCounters parseErrorCounterPage(const uint8_t* page, size_t maximum)
{
    ErrorCounters r;
    walkLogParameters(page, maximum, [&](uint16_t code, const uint8_t* bytes, size_t length) {
        // Code 6 goes to slot 6, while 0x8000 goes to slot 7, which is not printed. A repeated
        // code overwrites the earlier value.
        const int index = code <= 6 ? code : 7;
        r.present[index] = true;
        r.value[index] = valueOf(bytes, length);
    });
    return r;
}

// Presence is not looked at here: a counter the page lacked prints as its initial 0.
json::Object errorCounterObject(const ErrorCounters& c)
{
    json::Object o;
    o["Errors Corrected by ECCfast"] = json::UnsignedNumber(c.value[0]);
    o["Errors Corrected by ECCdelayed"] = json::UnsignedNumber(c.value[1]);
    o["Errors Corrected by Rereads Rewrites"] = json::UnsignedNumber(c.value[2]);
    o["Total Errors Corrected"] = json::UnsignedNumber(c.value[3]);
    o["Correction Algorithm Invocations"] = json::UnsignedNumber(c.value[4]);
    // Decimal gigabytes: 1500000000 bytes print as "1.500".
    o["GigaBytes Processed"] = json::String(format("%.3f", static_cast<double>(c.value[5]) / 1000000000.0));
    o["Total Uncorrected Errors"] = json::UnsignedNumber(c.value[6]);
    return o;
}

// A whole log page: its header first, then all the page length says (as
// much as a 16-bit allocation length can ask). Empty when a read failed.
std::vector<uint8_t> readLogPage(PhysicalDevice* drive, uint8_t pageByte, ReportReads& reads)
{
    std::vector<uint8_t> head(4, 0);
    if (!reads.ok(drive->getSmartErrorCounterLog(head.data(), pageByte, 4, 4)))
        return {};
    // A page length of 0xFFFF plus the header makes 65539, which would wrap to 3 in 16 bits; the
    // cap asks for 65535 instead.
    const uint16_t whole = static_cast<uint16_t>(std::min<size_t>(4 + size_t(be16(head.data() + 2)), 0xFFFF));
    std::vector<uint8_t> page(whole, 0);
    // The second read starts over from the header, so offsets in the result count from the start
    // of the page. A successful result has at least 4 bytes, which is why callers can take empty
    // to mean failure.
    if (!reads.ok(drive->getSmartErrorCounterLog(page.data(), pageByte, whole, whole)))
        return {};
    return page;
}

// A mode page in a MODE SENSE(6) answer of `asked` bytes, after the header
// and the block descriptors, with the bytes of it the answer holds (within
// its mode data length); null when it holds fewer than `need`.
const uint8_t* modePageOf(const std::vector<uint8_t>& answer, size_t asked, size_t need, size_t* held = nullptr)
{
    // The mode data length in byte 0 does not count itself, hence the 1. With byte 0 at 23 and 8
    // bytes of block descriptors, the answer ends at 24, the page starts at 12 and 12 bytes of it
    // are held.
    const size_t end = std::min<size_t>({1u + size_t(answer[0]), asked, answer.size()});
    const size_t at = 4 + size_t(answer[3]);
    // This also keeps end - at below from wrapping.
    if (at + need > end)
        return nullptr;
    if (held)
        *held = end - at;
    return answer.data() + at;
}

// A page too short for a field the report prints: a failed read of the
// drive's answer.
bool shortPage(ReportReads& reads, const char* what, size_t held, size_t need)
{
    // Passing the status through reads.ok puts a short page on the same path as a failed read, so
    // it can set the report's status too. The result is true when that status is a failure.
    return !reads.ok(static_cast<int>(
        VantorumFacade::failShortDeviceAnswer(format("%s holds %zu bytes, short of the %zu read", what, held, need))));
}

// "SMART Health Status" from the informational exceptions log page: the
// additional sense code and qualifier of parameter 0000h (0/0: no
// exception). Empty when the page has no such parameter.
std::string healthText(const std::vector<uint8_t>& page)
{
    std::string text;
    walkLogParameters(page.data(), page.size(), [&](uint16_t code, const uint8_t* v, size_t length) {
        // The first usable parameter 0 decides; the empty test stops a later one from replacing
        // it.
        if (code != 0 || length < 2 || !text.empty())
            return;
        // Only the sense code picks the wording. Bytes 5D 10 give "Failure predicted (ASC 0x5d,
        // ASCQ 0x10)", and 0B 01 gives a warning.
        if (v[0] == 0)
            text = "OK";
        else if (v[0] == 0x5D)
            text = format("Failure predicted (ASC 0x%02x, ASCQ 0x%02x)", v[0], v[1]);
        else
            text = format("Warning (ASC 0x%02x, ASCQ 0x%02x)", v[0], v[1]);
    });
    return text;
}

}  // namespace

// Fills three sections and the extended self-test duration. A field that could not be read says
// "Read failed", whereas one the drive answered without is mostly left out, so the two cases stay
// distinct for the user.
void scsiSmartReport(DriveView& view, json::Object& section, int& driveStatus)
{
    PhysicalDevice* drive = view.drive;
    ReportReads reads(view);
    std::vector<uint8_t> ie(64), inquiry(64), vpdB1(64), vpd83(252), exceptions(512);
    // The flags must be kept with their buffers: values are decoded below even after a failed
    // read, and the flag alone decides whether they are printed.
    const bool ieRead = reads.ok(drive->getSmartDataInfo(ie.data(), 0x1C));
    const bool inquiryRead = reads.ok(drive->getSmartParamsCompliance(inquiry.data()));
    const bool formRead = reads.ok(drive->getSmartFormFactor(vpdB1.data()));
    const bool vpd83Read = reads.ok(drive->getSmartTransportProtocol(vpd83.data()));
    const bool healthRead = reads.ok(drive->getDriveSmartInfo(exceptions.data()));
    const std::vector<uint8_t> temperature = readLogPage(drive, 0x4D, reads);
    const std::vector<uint8_t> startStop = readLogPage(drive, 0x4E, reads);

    const uint8_t version = inquiry[2] & 0x07;
    // Version 6 prints "SPC-4"; versions up to 3 print an empty string.
    const std::string compliance = version > 3 ? format("SPC-%d", version - 2) : std::string();
    // Each page is read within its own length and what was asked for it.
    const bool formHeld = !formRead || fw::pageHeld(vpdB1.data(), 0x40) >= 8 ||
                          !shortPage(reads, "VPD page 0xB1", fw::pageHeld(vpdB1.data(), 0x40), 8);
    const uint8_t formFactorCode = vpdB1[7] & 0x0F;
    const char* formFactor = formFactorCode > 0 ? scsiFormFactor(formFactorCode) : nullptr;
    const size_t vpd83Held = fw::pageHeld(vpd83.data(), 0xFC);
    // Designators follow the 4-byte page header. A page with nothing beyond it is searched with
    // length 0 and yields -1.
    const int protocol = transportProtocolId(vpd83.data() + 4, vpd83Held > 4 ? static_cast<int>(vpd83Held - 4) : 0);
    // Three bytes are enough because byte 2 holds both flags printed below.
    const uint8_t* control = modePageOf(ie, 0x40, 3);
    if (ieRead && !control)
        shortPage(reads, "mode page 0x1C", ie[0] + 1u, 4 + size_t(ie[3]) + 3);
    auto failed = [] { return json::String(kReadFailed); };

    json::Object info;
    info["SMART Support Availability"] = json::String("Available - device has SMART capability.");
    // The two flags run in opposite senses: 0x08 set means support is disabled, 0x10 set means the
    // warning is enabled. A byte of 0x10 therefore prints "Enabled" for both.
    info["SMART Support"] = ieRead && control ? json::String(control[2] & 0x08 ? "Disabled" : "Enabled") : failed();
    info["Temperature Warning"] = ieRead && control ? json::String(control[2] & 0x10 ? "Enabled" : "Disabled") : failed();
    if (!healthRead) {
        info["SMART Health Status"] = failed();
    } else {
        const std::string health = healthText(exceptions);
        if (!health.empty())
            info["SMART Health Status"] = json::String(health);
    }
    info["Compliance"] = inquiryRead ? json::String(compliance) : failed();
    info["Form Factor"] = formRead && formHeld
                              ? json::String(formFactor ? format("%s inches", formFactor) : std::string())
                              : failed();
    // With the page read but no protocol found, the key is left out.
    if (!vpd83Read)
        info["Transport protocol"] = failed();
    else if (protocol >= 0 && protocol <= 15)
        info["Transport protocol"] = json::String(kProtocols[protocol]);
    if (temperature.empty()) {
        info["Current Drive Temperature(C)"] = failed();
        info["Drive Trip Temperature(C)"] = failed();
    } else {
        // Parameters 0000h (temperature) and 0001h (reference temperature);
        // FFh means the drive does not know it.
        walkLogParameters(temperature.data(), temperature.size(), [&](uint16_t code, const uint8_t* v, size_t length) {
            // The degrees are in the second value byte, so a shorter value is skipped.
            if (code > 1 || length < 2 || v[1] == 0xFF)
                return;
            info[code == 0 ? "Current Drive Temperature(C)" : "Drive Trip Temperature(C)"] = json::Number(v[1]);
        });
    }
    std::vector<uint8_t> power(252);
    // The order matters: the length is judged only after a good read, and a short page then lands
    // in the same failure branch.
    if (reads.ok(drive->getSmartAccumulatePower(power.data())) &&
        (fw::pageHeld(power.data(), 0x14) >= 12 ||
         !shortPage(reads, "log page 0x15", fw::pageHeld(power.data(), 0x14), 12))) {
        // The minutes sit behind the 4-byte page header and the 4-byte parameter header. 12345
        // minutes print as "205:45".
        const int32_t minutes = static_cast<int32_t>(be32(power.data() + 8));
        info["Accumulated power on time(hours:minutes)"] = json::String(format("%d:%02d", minutes / 60, minutes % 60));
    } else {
        info["Accumulated power on time(hours:minutes)"] = failed();
    }
    if (startStop.empty())
        info["Accumulated start-stop cycles"] = failed();
    // No guard is needed for a failed read, as the walk returns at once on an empty page.
    walkLogParameters(startStop.data(), startStop.size(), [&](uint16_t code, const uint8_t* v, size_t length) {
        if (code == 0x0001 && length == 6) {
            // The value is unterminated text, year first, so the precisions bound what is read:
            // "202314" prints as "14/2023".
            info["Manufactured in week of year"] = json::String(
                format("%.2s/%.4s", reinterpret_cast<const char*>(v + 4), reinterpret_cast<const char*>(v)));
        } else if (code >= 0x0003 && code <= 0x0006 && length >= 4 && !allBytesFF(v, 4)) {
            static const char* const kNames[] = {"Specified cycle count over device lifetime",
                                                 "Accumulated start-stop cycles",
                                                 "Specified load-unload count over device lifetime",
                                                 "Accumulated load-unload cycles"};
            // Code 4 picks index 1, "Accumulated start-stop cycles".
            info[kNames[code - 3]] = json::UnsignedNumber(be32(v));
        }
    });
    section["SMART INFORMATION"] = info;

    // Error counters: each page read whole.
    json::Object counters;
    struct {
        uint8_t page;
        const char* name;
    } const pages[] = {{0x43, "Read ErrorCounter Logs"}, {0x42, "Write ErrorCounter Logs"},
                       {0x45, "Verify ErrorCounter Logs"}};
    for (const auto& p : pages) {
        const std::vector<uint8_t> page = readLogPage(drive, p.page, reads);
        if (page.empty()) {
            counters[p.name] = failed();
            continue;
        }
        const ErrorCounters c = parseErrorCounterPage(page.data(), page.size());
        // The verify counters appear only when one of the seven printed ones is nonzero; read and
        // write counters appear even when all are zero.
        if (p.page == 0x45) {
            bool any = false;
            for (int k = 0; k < 7; ++k)
                any = any || (c.present[k] && c.value[k] != 0);
            if (!any)
                continue;
        }
        counters[p.name] = errorCounterObject(c);
    }
    const std::vector<uint8_t> nonMedium = readLogPage(drive, 0x46, reads);
    if (nonMedium.empty()) {
        counters["Non-medium error count"] = failed();
    } else {
        // Separates a reported count of zero, which is printed, from a page without parameter 0,
        // which leaves the key out.
        bool present = false;
        uint64_t count = 0;
        walkLogParameters(nonMedium.data(), nonMedium.size(), [&](uint16_t code, const uint8_t* v, size_t length) {
            if (code == 0) {
                present = true;
                count = valueOf(v, length);
            }
        });
        if (present)
            counters["Non-medium error count"] = json::UnsignedNumber(count);
    }
    section["Error Counter Logs"] = counters;

    std::vector<uint8_t> selfTest(2000);
    if (!reads.ok(drive->getSmartSelfTestLogInfo(selfTest.data(), 0))) {
        section["SMART SELFTEST LOGS"] = failed();
    } else {
        json::Array logs;
        // The entries the page holds, 20 bytes each.
        const size_t held = fw::pageHeld(selfTest.data(), 0x194);
        // An entry counts only if it is complete: with 50 bytes held, those ending at 24 and 44
        // are read and the one ending at 64 is not.
        for (size_t k = 0; k < 20 && 4 + 20 * (k + 1) <= held; ++k) {
            const uint8_t* p = selfTest.data() + 4 + 20 * k;
            const uint16_t hours = be16(p + 6);
            // An entry with no hours and a zero result byte is taken as unused and ends the list.
            if (hours == 0 && p[4] == 0)
                break;
            const uint8_t result = p[4] & 0x0F;
            json::Object entry;
            entry["SmartNum"] = json::Number(be16(p));
            // A byte 4 of 0x47 splits into test 2, "Background long", and result 7, "Failed in
            // segment-->", where the arrow points to the segment number.
            entry["TestDescription"] = json::String(kSelfTestCodes[p[4] >> 5]);
            entry["Status"] = json::String(format("%s%s", kSelfTestResults[result], result == 7 ? "-->" : ""));
            if (p[5] != 0)
                entry["SegmentNumber"] = json::Number(p[5]);
            else
                entry["SegmentNumber"] = json::String("-");
            // Zero hours on a test in progress means it is running now.
            if (hours == 0 && result == 15)
                entry["LifeTime(hours)"] = json::String("Now");
            else
                entry["LifeTime(hours)"] = json::Number(hours);
            // Results 0 (completed) and 15 (in progress) have no failing address to show, nor does
            // an address of all FF bytes.
            if (!allBytesFF(p + 8, 8) && result >= 1 && result <= 14)
                entry["LBAfirsterr"] =
                    json::String(format("%llu", static_cast<unsigned long long>(beBytesToU64(8, p + 8))));
            else
                entry["LBAfirsterr"] = json::String("-");
            const uint8_t senseKey = p[16] & 0x0F;
            entry["[SenseKey ASC ASQ]"] = json::String(
                senseKey != 0 ? format("[0x%x 0x%x 0x%x]", senseKey, p[17], p[18]) : format("[%s %s %s]", "-", "-", "-"));
            logs.pushBack(entry);
        }
        // A log without entries adds no key, unlike a failed read.
        if (!logs.empty())
            section["SMART SELFTEST LOGS"] = logs;
    }

    std::vector<uint8_t> controlAnswer(64);
    if (!reads.ok(drive->getSmartDataInfo(controlAnswer.data(), 0x0A))) {
        section["Long (extended) Self-test duration"] = failed();
    } else {
        // The duration is bytes 10-11 of a page long enough to have them.
        size_t held = 0;
        const uint8_t* page = modePageOf(controlAnswer, 0x40, 2, &held);
        // Byte 1 is the page's own length after its first two bytes, so 10 or more claims bytes 10
        // and 11; held must then confirm that they arrived. A page that claims less is not an
        // error and leaves the key out.
        if (!page || (page[1] > 9 && held < 12)) {
            shortPage(reads, "mode page 0x0A", page ? held : 0, 12);
            section["Long (extended) Self-test duration"] = failed();
        } else if (page[1] > 9) {
            // Bytes 02 58 print as "600 seconds [10.0 minutes]".
            const unsigned seconds = be16(page + 10);
            section["Long (extended) Self-test duration"] =
                json::String(format("%u seconds [%.1f minutes]", seconds, static_cast<float>(seconds / 60.0)));
        }
    }
    // Taken last, so that a failure in any read above is included.
    driveStatus = reads.status();
}
