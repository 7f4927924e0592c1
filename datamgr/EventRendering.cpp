// One event of the persistent event log as the event listings show it: a
// header (sequence number, time, code, class, locale, description) and the
// lines its argument type gives, on the console or appended to a file.
//
// The argument record is controller data: every field is read only inside
// the record the detail entry delimits (a field beyond it reads as zero, a
// text stops at the record's end), and every count taken from it is bounded
// by the record.
#include "datamgr/CtrlDataManager.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "output/ConsoleCatalogue.h"
#include "output/DebugLog.h"
#include "output/TextFormat.h"

namespace {

// Splits the two meanings of an event's time stamp. Counted in milliseconds from 1970 the limit
// lies in late December 1999; render shows anything up to it as time after boot.
constexpr uint64_t kWallClockThresholdMs = 946079999999ull;

// Catalogue lines.
enum : int {
    // Nothing checks at compile time that the arguments given to Sink::line suit the code's
    // format, so the casts at the calls must be kept in step with the catalogue.
    kLineFeed = 0x2,
    kCdbByte = 0x4,
    kSequence = 0x34003,
    kTime = 0x34005,
    kCodeClassLocale = 0x34006,
    kDescription = 0x34007,
    kEventData = 0x34008,
    kNone = 0x34009,
    kCdbLength = 0x3400b,
    kLba = 0x3400d,
    kVdLba = 0x3400e,
    kStrip = 0x3400f,
    kStates = 0x34012,
    kError = 0x34013,
    kPciIds = 0x34014,
    kRates = 0x34015,
    kString = 0x34016,
    kElapsed = 0x34017,
    kPreviousLd = 0x34019,
    kNewLd = 0x3401a,
    kLdProperties = 0x3401b,
    kSpare = 0x3401c,
    kDiag = 0x3401e,
    kDiagFailure = 0x3401f,
    kPortPhy = 0x34021,
    kArrayRow = 0x34022,
    kDefaultNone = 0x34023,
    kPdDetails = 0x34024,
    kLdDetails = 0x34025,
    kGenericId = 0x34046,
    kHexdump = 0x34047,
    kPersonality = 0x34048,
    kCorrections = 0x34049,
    kOperation = 0x3404a,
    kProgress = 0x3404b,
    kDelayed = 0x3404c,
    kPreviousAccess = 0x3404d,
    kCurrentAccess = 0x3404e,
    kPreviousName = 0x34050,
    kCurrentName = 0x34051,
    kEnclDetails = 0x34052,
    kEnclCapabilities = 0x34053,
    kPowerStates = 0x34055,
    kEnclIndex = 0x34056,
    kTemperature = 0x34057,
    kDestination = 0x34058,
    kFru = 0x34059,
    kLife = 0x3405a,
    kWarningLevel = 0x3405b,
    kCriticalLevel = 0x3405c,
    kSoftwareOptions = 0x3405d,
    kRebuildMode = 0x3405e,
    kRedundantPath = 0x36044,
    kPdLba = 0x36064,
    kSource = 0x3710a,
    kPdAuDetails = 0x37241,
    kSense = 0x37242,
    kTimeAfterBoot = 0x37243,
    kStatuses = 0x37244,
};

// The bound must match the table's seven entries: 6 gives "Fault", 7 and above "Unknown".
const char* className(uint8_t c)
{
    static const char* const names[] = {"Debug", "Progress", "Informational", "Warning", "Critical", "Fatal", "Fault"};
    return c < 7 ? names[c] : "Unknown";
}

// Null marks an operation without a name; operationLine then leaves its line out.
const char* vdOperation(uint8_t op)
{
    switch (op) {
    case 1: return "Check Consistency";
    case 2: return "Background Initialization";
    case 3: return "Foreground Initialization";
    case 4: return "Online Capacity Expansion";
    case 5: return "Erase";
    default: return nullptr;
    }
}

// Operations are numbered from 1, hence the shift into the table: 2 gives "PatrolRead". 0 and
// values above 7 give null, as in vdOperation.
const char* pdOperation(uint8_t op)
{
    static const char* const names[] = {"Rebuild", "PatrolRead", "Clear", "Replace Drive", "Erase", "Sanitize",
                                        "Reconfigure"};
    return op >= 1 && op <= 7 ? names[op - 1] : nullptr;
}

// An unlisted state gives an empty text and not null, because the result goes straight into a
// formatted line without a check.
const char* powerState(uint16_t state)
{
    switch (state) {
    case 0: return "Device is ready for IO processing";
    case 1: return "Device is not ready for IO processing";
    case 255: return "Device is transitioning between power states";
    default: return "";
    }
}

// Maps the 16-bit progress, full scale 65535, to 0..100 and rounds down: 32768 gives 50, 65534
// gives 99, and only 65535 gives 100.
int percent(uint16_t progress) { return static_cast<int>(uint32_t(progress) * 100u / 65535u); }

// The text the C library's asctime makes, for any year (asctime itself is
// not bounded), line feed included; "Unknown" when there is no time.
std::string asctimeText(uint64_t seconds)
{
    const time_t t = static_cast<time_t>(seconds);
    const struct tm* tm = CtrlDataManager::getLocalTime(&t);
    // This fallback has no line feed, unlike the normal result.
    if (!tm)
        return "Unknown";
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[64];
    // Gives for example "Sat Jan  1 00:00:00 2000" and a line feed. tm_mon counts from 0 and
    // tm_year from 1900; the remainders keep too large a weekday or month inside the tables.
    std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", days[tm->tm_wday % 7], months[tm->tm_mon % 12],
                  tm->tm_mday, tm->tm_hour, tm->tm_min, tm->tm_sec, tm->tm_year + 1900);
    return text;
}

// The argument record, read only inside its bounds.
struct Record {
    // Borrowed bytes: the detail buffer must outlive the record. p may be null when n is 0.
    const uint8_t* p;
    size_t n;
    // Assembles a little-endian value byte by byte, so alignment and host byte order don't matter.
    // The bound is tested per byte: with n = 17, a 16-bit read at 16 keeps its low byte and gets
    // zero for the high one. width must not exceed 8, or the shift would leave the 64-bit value.
    uint64_t get(size_t at, size_t width) const
    {
        uint64_t v = 0;
        for (size_t i = 0; i < width; ++i)
            if (at + i < n)
                v |= uint64_t(p[at + i]) << (8 * i);
        return v;
    }
    uint8_t u8(size_t at) const { return static_cast<uint8_t>(get(at, 1)); }
    uint16_t u16(size_t at) const { return static_cast<uint16_t>(get(at, 2)); }
    uint32_t u32(size_t at) const { return static_cast<uint32_t>(get(at, 4)); }
    uint64_t u64(size_t at) const { return get(at, 8); }
    // The zero-terminated text at `at`, at most max characters, never past
    // the record, shown as every text from the controller is.
    std::string text(size_t at, size_t max) const
    {
        // Must come before the subtraction below, which would wrap for an offset past the end; it
        // also keeps the null pointer of an empty record from being used.
        if (at >= n)
            return std::string();
        const char* s = reinterpret_cast<const char*>(p + at);
        // No terminator is needed in the record: at offset 17 of a 40-byte record at most 23 bytes
        // are scanned, even if max is 1024.
        return shownText(std::string(s, strnlen(s, std::min(max, n - at))));
    }
};

// Where the lines go: the console, or an open file (a failed write ends
// the rendering).
class Sink {
public:
    // A null file selects the console. The handle is borrowed; the sink does not close it.
    explicit Sink(FileHandle* file) : file_(file) {}
    bool toFile() const { return file_ != nullptr; }
    bool failed() const { return failed_; }
    // The first failed file write is remembered and turns later calls into no-ops, so the
    // rendering code can go on without checking every line. Console output does not set the flag.
    void line(int code, ...)
    {
        if (failed_)
            return;
        va_list args;
        va_start(args, code);
        if (file_) {
            if (ConsoleCatalogue::vprintToFile(file_, code, args) != 0)
                failed_ = true;
        } else {
            ConsoleCatalogue::vprint(code, args);
        }
        va_end(args);
    }

private:
    FileHandle* file_;
    bool failed_ = false;
};

// Here and in the other detail helpers, at is where the descriptor starts in the record, so that
// one embedded behind another can be shown too, as type 22 does.
void ldDetails(Sink& out, const Record& r, size_t at) { out.line(kLdDetails, static_cast<int>(r.u16(at))); }

void pdDetails(Sink& out, const Record& r, size_t at)
{
    out.line(kPdDetails, static_cast<int>(r.u16(at)), static_cast<int>(r.u16(at + 12)), static_cast<int>(r.u16(at + 36)));
}

// Prints a combined "LUN/namespace" text before the device's numbers. The top two bits of the
// first LUN byte choose the addressing: 0 takes the second byte alone, 1 takes a 14-bit number, so
// 0x41 0x02 gives 1 * 256 + 2 = 258. Other values count as no LUN.
void pdAuDetails(Sink& out, const Record& r, size_t at)
{
    uint8_t lun0 = r.u8(at + 8);
    uint8_t lun1 = r.u8(at + 9);
    uint32_t nsid = r.u32(at + 4);
    bool hasLun = true;
    unsigned long long lun = 0;
    switch (lun0 >> 6) {
    case 0: lun = lun1; break;
    case 1: lun = (unsigned long long)(lun0 & 0x3F) * 256 + lun1; break;
    default: hasLun = false; break;
    }
    // A missing half is shown as a dash: LUN 258 with namespace 1 gives "258/1", without one
    // "258/-". A namespace of 0 counts as missing, and with both missing the text stays empty.
    char text[128] = "";
    if (hasLun && nsid)
        std::snprintf(text, sizeof text, "%llu/%d", lun, static_cast<int>(nsid));
    else if (hasLun)
        std::snprintf(text, sizeof text, "%llu/-", lun);
    else if (nsid)
        std::snprintf(text, sizeof text, "-/%d", static_cast<int>(nsid));
    out.line(kPdAuDetails, text, static_cast<int>(r.u16(at)), static_cast<int>(r.u16(at + 24)),
             static_cast<int>(r.u16(at + 48)));
}

// The 64-bit id is formatted here at a fixed 16 hex digits, zero padded, and handed to the
// catalogue line as text.
void enclDetails(Sink& out, const Record& r, size_t at)
{
    char id[100];
    std::snprintf(id, sizeof id, "0x%016llX", static_cast<unsigned long long>(r.u64(at)));
    out.line(kEnclDetails, static_cast<int>(r.u16(at + 8)), id);
}

// An unknown operation loses its own line only; the progress or delay line that follows it is
// still printed.
void operationLine(Sink& out, const char* name)
{
    if (name)
        out.line(kOperation, name);
}

// The lines of one argument type.
void argumentLines(Sink& out, uint16_t type, const Record& r)
{
    switch (type) {
    case 0: out.line(kNone); break;
    // Only the low 32 bits of the 64-bit value are shown.
    case 1: out.line(kGenericId, static_cast<int>(static_cast<uint32_t>(r.u64(0)))); break;
    case 3: out.line(kString, r.text(0, 257).c_str()); break;
    case 4: {
        // One byte of the dump per line, as many as the record holds.
        size_t count = std::min<size_t>(r.u16(0), r.n > 2 ? r.n - 2 : 0);
        for (size_t i = 0; i < count; ++i)
            out.line(kHexdump, static_cast<unsigned>(r.u8(2 + i)));
        break;
    }
    case 16:
        // These identifiers are shown on the console alone; a file gets the default line. Type 40
        // prints the same four identifiers to both.
        if (out.toFile()) {
            out.line(kDefaultNone);
        } else {
            out.line(kPciIds, r.u16(0), r.u16(2), r.u16(4), r.u16(6));
            out.line(kPersonality, static_cast<int>(r.u8(16)));
        }
        break;
    // Types 18 to 28 share a leading descriptor, shown by ldDetails from offset 0; what is
    // specific to a type starts at byte 16 or later.
    case 18: ldDetails(out, r, 0); break;
    case 19:
        ldDetails(out, r, 0);
        out.line(kStrip, static_cast<unsigned long long>(r.u64(16)));
        break;
    case 20:
        ldDetails(out, r, 0);
        out.line(kCorrections, static_cast<int>(r.u32(16)));
        break;
    case 21:
        out.line(kLba, static_cast<unsigned long long>(r.u64(16)));
        ldDetails(out, r, 0);
        break;
    // Two descriptors lie in this record, the second at byte 16. pdAuDetails reads up to byte 65
    // there, short of the addresses at 72 and 80.
    case 22:
        out.line(kVdLba, static_cast<unsigned long long>(r.u64(72)));
        out.line(kPdLba, static_cast<unsigned long long>(r.u64(80)));
        ldDetails(out, r, 0);
        pdAuDetails(out, r, 16);
        break;
    case 23:
        ldDetails(out, r, 0);
        operationLine(out, vdOperation(r.u8(16)));
        // The progress fraction sits at byte 22, ahead of the 32-bit value at 24, but is printed
        // after it.
        out.line(kProgress, static_cast<int>(r.u32(24)), percent(r.u16(22)));
        break;
    case 24:
        ldDetails(out, r, 0);
        operationLine(out, vdOperation(r.u8(16)));
        // The text begins right behind the operation byte and runs to its zero, 1024 characters or
        // the record's end, whichever comes first.
        out.line(kDelayed, r.text(17, 1024).c_str());
        break;
    case 25:
        ldDetails(out, r, 0);
        out.line(kPreviousLd);
        // The same three fields are read twice, 16 bytes apart: 20, 21 and 23 for the previous
        // properties, 36, 37 and 39 for the new ones.
        out.line(kLdProperties, static_cast<int>(r.u8(20)), static_cast<int>(r.u8(21)), static_cast<int>(r.u8(23)));
        out.line(kNewLd);
        out.line(kLdProperties, static_cast<int>(r.u8(36)), static_cast<int>(r.u8(37)), static_cast<int>(r.u8(39)));
        break;
    case 26:
        ldDetails(out, r, 0);
        out.line(kPreviousAccess, static_cast<int>(r.u8(16)), static_cast<int>(r.u8(17)));
        out.line(kCurrentAccess, static_cast<int>(r.u8(18)), static_cast<int>(r.u8(19)));
        break;
    case 27:
        ldDetails(out, r, 0);
        // A name may fill its 16-byte slot without a terminator; the limit keeps the previous name
        // from running into the current one at byte 32.
        out.line(kPreviousName, r.text(16, 16).c_str());
        out.line(kCurrentName, r.text(32, 16).c_str());
        break;
    case 28:
        ldDetails(out, r, 0);
        out.line(kStates, static_cast<int>(r.u8(16)), static_cast<int>(r.u8(17)));
        break;
    case 29: pdDetails(out, r, 0); break;
    case 30: pdAuDetails(out, r, 0); break;
    case 31: {
        enclDetails(out, r, 0);
        // The three low bits are passed as separate 0 or 1 values: 5 gives 1, 0, 1.
        uint8_t b = r.u8(10);
        out.line(kEnclCapabilities, static_cast<int>(r.u8(14)), b & 1, (b >> 1) & 1, (b >> 2) & 1);
        break;
    }
    // Records that start with the pdDetails fields carry their own data from byte 48 on, behind
    // the last field that helper reads, at 36.
    case 32:
        pdDetails(out, r, 0);
        out.line(kPowerStates, powerState(r.u16(48)), powerState(r.u16(50)));
        break;
    case 33:
        pdDetails(out, r, 0);
        out.line(kError, static_cast<int>(r.u32(56)));
        break;
    case 35: out.line(kRedundantPath, static_cast<int>(r.u8(56))); break;
    // The pdAuDetails fields reach to byte 49; the types built on them read their own data from
    // byte 56 on.
    case 36:
        pdAuDetails(out, r, 0);
        out.line(kLba, static_cast<unsigned long long>(r.u64(56)));
        break;
    case 37:
        pdAuDetails(out, r, 0);
        operationLine(out, pdOperation(r.u8(56)));
        out.line(kProgress, static_cast<int>(r.u32(72)), percent(r.u16(70)));
        break;
    case 38:
        pdDetails(out, r, 0);
        out.line(kStates, static_cast<int>(r.u16(48)), static_cast<int>(r.u16(50)));
        break;
    case 39:
        pdAuDetails(out, r, 0);
        out.line(kStatuses, static_cast<int>(r.u16(58)), static_cast<int>(r.u16(60)));
        break;
    case 40: out.line(kPciIds, r.u16(0), r.u16(2), r.u16(4), r.u16(6)); break;
    case 41: out.line(kRates, static_cast<int>(r.u8(0)), static_cast<int>(r.u8(1))); break;
    case 42: {
        pdDetails(out, r, 0);
        // Bit 0 marks a dedicated spare and is what makes the array list count; bit 1 gives the
        // separate "Yes" or "No".
        uint8_t flags = r.u8(48);
        std::string arrays;
        if (flags & 1) {
            // As many array numbers as the record holds, in a 512-byte text.
            size_t count = std::min<size_t>(r.u8(51), r.n > 52 ? (r.n - 52) / 2 : 0);
            // The size is tested before an entry is added, and an entry takes up to 7 characters,
            // so the text can reach 517 and is cut to 511 afterwards.
            for (size_t i = 0; i < count && arrays.size() < 511; ++i)
                arrays += (i ? ", " : "") + std::to_string(r.u16(52 + 2 * i));
            if (arrays.size() > 511)
                arrays.resize(511);
        }
        // "None" stands both for a spare that is not dedicated and for a dedicated one with no
        // array listed.
        out.line(kSpare, (flags & 1) ? "Dedicated" : "", (flags & 2) ? "Yes" : "No",
                 arrays.empty() ? "None" : arrays.c_str());
        out.line(kLineFeed);
        break;
    }
    case 43:
        enclDetails(out, r, 0);
        out.line(kEnclIndex, static_cast<int>(r.u32(32)));
        break;
    case 44:
        pdDetails(out, r, 0);
        // The temperature is signed: without the cast to int16_t, 0xFFF6 would show as 65526 and
        // not as -10.
        out.line(kTemperature, static_cast<int>(static_cast<int16_t>(r.u16(48))));
        break;
    case 45: out.line(kPortPhy, static_cast<unsigned long>(r.u16(0)), static_cast<unsigned long>(r.u16(2))); break;
    case 46:
        pdDetails(out, r, 0);
        out.line(kArrayRow, static_cast<unsigned long>(r.u16(48)), static_cast<unsigned long>(r.u16(52)));
        break;
    case 47:
        out.line(kSource, static_cast<int>(r.u16(60)));
        out.line(kDestination, static_cast<int>(r.u16(12)));
        break;
    case 48:
        pdDetails(out, r, 0);
        out.line(kFru, r.text(48, 1024).c_str());
        break;
    case 49:
        pdDetails(out, r, 0);
        out.line(kLife, static_cast<int>(r.u8(48)));
        out.line(kWarningLevel, static_cast<int>(r.u8(49)));
        out.line(kCriticalLevel, static_cast<int>(r.u8(50)));
        break;
    case 52: {
        pdDetails(out, r, 0);
        size_t length = r.u8(72);
        // The announced length is printed as it came, while the dump below stops at the record's
        // end. With 80 bytes in the record and a length of 16, the line says 16 and 7 bytes
        // follow.
        out.line(kCdbLength, static_cast<int>(length));
        // The CDB bytes the record holds, never more.
        size_t count = std::min(length, r.n > 73 ? r.n - 73 : 0);
        for (size_t i = 0; i < count; ++i)
            out.line(kCdbByte, static_cast<unsigned>(r.u8(73 + i)));
        // Ends the row of CDB bytes before the sense line.
        out.line(kLineFeed);
        char sense[256];
        std::snprintf(sense, sizeof sense, "Key/ASC/ASCQ:0x%x/0x%x/0x%x", r.u8(58), r.u8(59), r.u8(62));
        out.line(kSense, sense);
        break;
    }
    case 53: out.line(kDiag, static_cast<long>(r.u32(0)), r.text(4, 64).c_str()); break;
    case 54:
        out.line(kDiagFailure, static_cast<long>(r.u32(0)), static_cast<long>(r.u32(4)), static_cast<int>(r.u8(8)),
                 static_cast<int>(r.u8(9)), r.text(12, 64).c_str());
        break;
    case 57: {
        // The value counts milliseconds, on the console and in a file alike.
        uint64_t v = r.u64(0);
        // The same value is shown twice, first as the raw count and then, divided by 1000, as a
        // local date and time.
        out.line(kElapsed, static_cast<int>(static_cast<uint32_t>(v)));
        out.line(kTime, asctimeText(v / 1000).c_str());
        break;
    }
    case 58: {
        uint8_t b = r.u8(0);
        // Bits 0 to 4 go out as separate flags. The last argument is the number of bits set among
        // 5 and 6, so it ranges from 0 to 2: 0x60 gives 2, 0x20 and 0x40 both give 1.
        out.line(kSoftwareOptions, b & 1, (b >> 1) & 1, (b >> 2) & 1, (b >> 3) & 1, (b >> 4) & 1,
                 ((b >> 5) & 1) + ((b >> 6) & 1));
        break;
    }
    case 73:
        // The rebuild mode is shown on the console alone, as with type 16; a mode other than 1 or
        // 2 reads "Unknown".
        if (out.toFile()) {
            out.line(kDefaultNone);
        } else {
            uint8_t mode = r.u8(0);
            out.line(kRebuildMode, mode == 1 ? "Rebuild" : mode == 2 ? "Host I/O" : "Unknown");
        }
        break;
    // Types without a case of their own, such as 2 or 17, still get one line, so the event data
    // heading is not left empty.
    default: out.line(kDefaultNone); break;
    }
}

// Shared by both public entries; a null file means the console. The result is -1 only when a write
// to the file failed. Lines written before the failure stay in the file.
int render(const _VT8_EVENT_INFO& info, const uint8_t* description, size_t descriptionBytes, const uint8_t* detail,
           size_t detailBytes, FileHandle* file)
{
    Sink out(file);
    out.line(kSequence, static_cast<long long>(info.seqNumber));
    // Both kinds of stamp are in milliseconds. A later one is cut to whole seconds for the date;
    // an earlier one is printed raw in hex, so 5000 shows as 0x1388.
    if (info.timeStampUTC > kWallClockThresholdMs) {
        out.line(kTime, asctimeText(info.timeStampUTC / 1000).c_str());
    } else {
        char text[512];
        std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(info.timeStampUTC));
        out.line(kTimeAfterBoot, text);
    }
    out.line(kCodeClassLocale, static_cast<int>(info.eventCode), className(info.eventClass),
             static_cast<int>(info.eventLocale));
    std::string text;
    // The description starts with a little-endian 16-bit length and its text begins at byte 4.
    // Fewer than 4 bytes are not read at all, which also keeps room from wrapping.
    if (description && descriptionBytes >= 4) {
        uint16_t length = static_cast<uint16_t>(description[0] | (description[1] << 8));
        size_t room = descriptionBytes - 4;
        const char* s = reinterpret_cast<const char*>(description + 4);
        // The shorter of announced length and room wins: a length of 300 in a 100-byte buffer
        // scans 96 bytes. A length of 0 leaves the text empty, shown as "Unknown".
        if (length != 0)
            text = shownText(std::string(s, strnlen(s, std::min<size_t>(length, room))));
    }
    out.line(kDescription, text.empty() ? "Unknown" : text.c_str());
    out.line(kEventData);
    // The argument data follows the first 8 bytes of the detail entry. With no detail, or 8 bytes
    // or fewer, the record stays empty, and the lines of the event's type still appear with zeros
    // and empty texts.
    Record record{nullptr, 0};
    if (detail && detailBytes > 8)
        record = Record{detail + 8, detailBytes - 8};
    argumentLines(out, info.eventArgType, record);
    return out.failed() ? -1 : 0;
}

}  // namespace

int CtrlDataManager::logEventDetail(const _VT8_EVENT_INFO& info, const uint8_t* description, size_t descriptionBytes,
                                    const uint8_t* detail, size_t detailBytes)
{
    // The result can be dropped here, since a console sink does not report a failure.
    render(info, description, descriptionBytes, detail, detailBytes, nullptr);
    return 0;
}

// Returns -1 once a write has failed. The file must be open and stays open, and a null one would
// send the event to the console.
int CtrlDataManager::logEventDetailToFile(const _VT8_EVENT_INFO& info, const uint8_t* description,
                                          size_t descriptionBytes, const uint8_t* detail, size_t detailBytes,
                                          FileHandle* file)
{
    return render(info, description, descriptionBytes, detail, detailBytes, file);
}
