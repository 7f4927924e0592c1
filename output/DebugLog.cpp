#include "output/DebugLog.h"

#include "output/Output.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string_view>

#include <strings.h>
#include <sys/stat.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "output/TextFormat.h"
#include "output/os/FileIO.h"

int debugLevel = 3;
std::string debugLogFileName = "marnexa2.log";
std::string debugConfigFileName = "marnexa2conf.ini";
std::uint32_t debugRotateSize = 1048576;
std::int32_t debugRotateCount = 3;
std::int32_t debugTotalMemory = 0;

namespace {

const size_t kMemoryBufferSize = 32768;
const size_t kMaxLogFileNameChars = 63;
// Numbered copies kept at most, whatever the ini asks: a huge count would
// only make start-up walk through names that cannot exist.
const std::int32_t kMaxRotateCount = 1000;
// The longest ini file read. It holds six keys: a file a person wrote is a
// few hundred bytes, and 64 KiB leaves room for any amount of comments
// while a link to a log, an image or a device's contents is passed over
// instead of read into memory.
const unsigned long kMaxIniBytes = 64ul * 1024;

DebugLogger*& loggerInstance() {
    static DebugLogger* instance = nullptr;
    return instance;
}

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// Like atoi, without its undefined behaviour on overflow.
int toInt(const std::string& s) {
    long v = std::strtol(s.c_str(), nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// Takes the next whole line (any length, its line end kept) of the ini's
// text from at, cut at a NUL byte if it holds one; false at the end.
bool nextLine(const std::string& text, size_t& at, std::string& line) {
    if (at >= text.size()) return false;
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    line.assign(text, at, end - at);
    at = end;
    size_t nul = line.find('\0');
    if (nul != std::string::npos) line.erase(nul);
    return true;
}

// A number as the ini gives it: optional sign, then digits (what follows
// them is ignored). Anything else is not a number and sets nothing.
bool isNumber(const std::string& s) {
    size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
    return i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]));
}

}  // namespace

DebugLogger::DebugLogger() : m_area(new char[kMemoryBufferSize + kLineRoom]) {}

DebugLogger::~DebugLogger() {}

DebugLogger* DebugLogger::getInstance(bool skipConfig) {
    DebugLogger*& instance = loggerInstance();
    if (instance) return instance;
    instance = new DebugLogger();
    instance->readConfig(skipConfig);
    instance->rotate();
    if (debugLevel != 0) {
        FileIO* io = FileIO::getInstance();
        // The default name in the working directory is never followed
        // through a link; a name the ini gives is the user's choice.
        instance->m_log = instance->m_userNamed ? io->open(debugLogFileName.c_str(), "a")
                                                : io->openOwnAppend(FileIO::kWorkingFolder, debugLogFileName.c_str(), false);
        if (instance->m_log) {
            char banner[96];
            int n = std::snprintf(banner, sizeof banner, "------------Debug log started ini=%d level=%d-----\n",
                                  instance->m_iniFound ? 1 : 0, debugLevel);
            io->writeWhole(instance->m_log, banner, static_cast<size_t>(n));
        }
    }
    if (!instance->m_iniPassedOver.empty())
        debugLog(1, "DebugLogger::readConfig - %s The ini file is passed over as if absent.",
                 instance->m_iniPassedOver.c_str());
    return instance;
}

void DebugLogger::destroy() {
    DebugLogger*& instance = loggerInstance();
    if (!instance) return;
    if (!instance->m_iniFound) instance->writeOutBuffer();
    if (instance->m_log) FileIO::getInstance()->close(instance->m_log);
    instance->m_log = nullptr;
    delete instance;
    instance = nullptr;
}

void DebugLogger::readConfig(bool skip) {
    // Read as a file the user names is: nothing but a regular file within
    // the bound, so that a FIFO under the name is never opened (the run
    // would wait for a writer) and a device never read. Anything else counts
    // as no ini at all; the log says why once it is open.
    std::string text;
    const NamedFileStatus status = FileIO::readNamed(debugConfigFileName.c_str(), kMaxIniBytes, text);
    if (status != NamedFileStatus::Ok) {
        if (status != NamedFileStatus::CannotOpen) {
            m_iniPassedOver = FileIO::namedFileRefusal(status, debugConfigFileName, kMaxIniBytes);
            if (m_iniPassedOver.empty()) m_iniPassedOver = "File " + debugConfigFileName + " could not be read whole.";
        }
        return;
    }
    m_iniFound = true;
    if (skip) return;
    std::string line;
    size_t at = 0;
    while (nextLine(text, at, line)) {
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        line = trim(line);
        if (line.empty()) continue;
        // Key and value are the first two "="-separated tokens.
        size_t keyStart = line.find_first_not_of('=');
        if (keyStart == std::string::npos) continue;
        size_t keyEnd = line.find('=', keyStart);
        if (keyEnd == std::string::npos) continue;
        size_t valueStart = line.find_first_not_of('=', keyEnd);
        if (valueStart == std::string::npos) continue;
        size_t valueEnd = line.find('=', valueStart);
        std::string key = trim(line.substr(keyStart, keyEnd - keyStart));
        std::string value =
            trim(line.substr(valueStart, valueEnd == std::string::npos ? std::string::npos : valueEnd - valueStart));
        if (key.empty() || value.empty()) continue;

        const bool numeric = key == "DEBUGLEVEL" || key == "ROTATELOGSIZE" || key == "ROTATELOGCOUNT" ||
                             key == "LOGTOTALMEMORY" || key == "SCREEN";
        if (numeric && !isNumber(value)) continue;
        if (key == "DEBUGLEVEL") {
            debugLevel = toInt(value);
        } else if (key == "LOGFILENAME") {
            if (value.size() <= kMaxLogFileNameChars) {
                debugLogFileName = value;
                m_userNamed = true;
            }
        } else if (key == "ROTATELOGSIZE") {
            debugRotateSize = static_cast<std::uint32_t>(toInt(value)) * 1024u;
        } else if (key == "ROTATELOGCOUNT") {
            debugRotateCount = toInt(value);
        } else if (key == "LOGTOTALMEMORY") {
            debugTotalMemory = toInt(value);
        } else if (key == "SCREEN") {
            if (toInt(value) != 0) m_screen = true;
        }
    }
}

void DebugLogger::rotate() {
    FileIO* io = FileIO::getInstance();
    const char* name = debugLogFileName.c_str();
    long length = -1;
    if (m_userNamed) {
        FileHandle* log = io->open(name, "rb");
        if (!log) return;
        io->seek(log, 0, FileIO::kSeekFromEnd);
        length = io->tell(log);
        io->close(log);
    } else {
        // Only a regular file of our own is measured and moved aside.
        struct stat st;
        if (::lstat(name, &st) != 0 || !S_ISREG(st.st_mode)) return;
        length = static_cast<long>(st.st_size);
    }
    if (length < 0 || static_cast<std::uint32_t>(length) < debugRotateSize) return;

    const std::int32_t count = debugRotateCount > kMaxRotateCount ? kMaxRotateCount : debugRotateCount;
    const std::string base = debugLogFileName;
    for (std::int32_t n = count; n >= 2; --n) {
        const std::string newer = base + "." + std::to_string(n);
        const std::string older = base + "." + std::to_string(n - 1);
        if (n == count) {
            FileHandle* last = io->open(newer.c_str(), "rb");
            if (last) {
                io->close(last);
                io->remove(newer.c_str());
            }
        }
        io->rename(older.c_str(), newer.c_str());
    }
    io->rename(name, (base + ".1").c_str());
}

void DebugLogger::write(const char* text) {
    if (!text) return;
    write(text, std::strlen(text));
}

void DebugLogger::write(const char* text, size_t length) {
    if (!text) return;
    // Longer texts than a line's room are only written by hand (dumps and
    // tests never come near it); they go out whole, as before.
    if (length > kLineRoom - 1) {
        writeLong(text, length);
        return;
    }
    std::memcpy(lineSpace(), text, length);
    commitLine(length);
}

// A text too long for a line's room, written the way every line is.
void DebugLogger::writeLong(const char* text, size_t length) {
    if (m_screen) {
        writeStandardOutput(text, length);
        writeStandardOutput("\n", 1);
    }
    FileIO* io = FileIO::getInstance();
    if (m_iniFound) {
        if (debugLevel != 0 && m_log) {
            std::string line(text, length);
            line += '\n';
            io->writeWhole(m_log, line.data(), line.size());
        }
        return;
    }
    if (!m_log) return;
    if (length + m_buffered + 1 > kMemoryBufferSize - 1) writeOutBuffer();
    if (length + m_buffered + 1 <= kMemoryBufferSize - 1) {
        std::memcpy(lineSpace(), text, length);
        m_area[m_buffered + length] = '\n';
        m_buffered += length + 1;
        return;
    }
    // Larger than the whole buffer: it fills a write-out of its own, which
    // ends with the empty line as every write-out does.
    if (debugLevel != 0) {
        std::string line(text, length);
        line += "\n\n";
        io->writeWhole(m_log, line.data(), line.size());
    }
}

void DebugLogger::commitLine(size_t length) {
    char* line = lineSpace();
    // The line end goes in place: the room always has a byte to spare.
    line[length] = '\n';
    if (m_screen) writeStandardOutput(line, length + 1);
    if (m_iniFound) {
        // One write per line, appended: runs sharing the file never split
        // each other's lines.
        if (debugLevel != 0 && m_log) FileIO::getInstance()->writeWhole(m_log, line, length + 1);
        return;
    }
    if (!m_log) return;
    if (length + m_buffered + 1 > kMemoryBufferSize - 1) {
        // The buffered lines go out first; the new one, built after them,
        // then moves to the start of the emptied buffer.
        const char first = line[0];
        writeOutBuffer();
        line[0] = first;
        std::memmove(m_area.get(), line, length + 1);
    }
    m_buffered += length + 1;
}

void DebugLogger::writeOutBuffer() {
    if (debugLevel != 0 && m_log) {
        // The buffer holds whole lines and goes out in one write, ended by
        // an empty line. That line end takes the first byte after the
        // buffered lines, which the caller keeps if it needs it.
        m_area[m_buffered] = '\n';
        FileIO::getInstance()->writeWhole(m_log, m_area.get(), m_buffered + 1);
    }
    m_buffered = 0;
}

namespace {

// The secret options' names, in lower case.
constexpr const char* kSecretNames[] = {"securitykey", "oldsecuritykey", "passphrase", "psid",
                                        "keyid",       "unlockkey",      "escrowkey"};

// Which bytes end one of those names, in either letter case: an '=' after
// any other byte follows no secret's name. Taken from the names themselves,
// so that a name added with any ending is looked for.
struct NameEndings {
    bool byByte[256] = {};
};

constexpr NameEndings secretNameEndings() {
    NameEndings endings;
    for (const char* name : kSecretNames) {
        size_t n = 0;
        while (name[n] != '\0') ++n;
        if (n == 0) continue;
        const unsigned char last = static_cast<unsigned char>(name[n - 1]);
        endings.byByte[last] = true;
        if (last >= 'a' && last <= 'z') endings.byByte[last - 'a' + 'A'] = true;
        if (last >= 'A' && last <= 'Z') endings.byByte[last - 'A' + 'a'] = true;
    }
    return endings;
}

constexpr NameEndings kSecretNameEndings = secretNameEndings();

// What ends a word of the command line: a value runs up to one of these.
bool isWordEnd(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

bool isBlankOrControl(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u == ' ' || u < 0x20 || u == 0x7F;
}

std::string lowerCase(const std::string& text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

}  // namespace

const std::vector<std::string_view>& secretOptionNames() {
    static const std::vector<std::string_view> names(std::begin(kSecretNames), std::end(kSecretNames));
    return names;
}

namespace {

bool hasControlChar(const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        const unsigned char u = static_cast<unsigned char>(text[i]);
        if (u < 0x20 || u == 0x7F) return true;
    }
    return false;
}

}  // namespace

std::string escapeControlChars(const std::string& text) {
    // Most lines hold none: hand them back as they are.
    if (!hasControlChar(text.data(), text.size())) return text;
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7F) {
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        }
    }
    return out;
}

namespace {

// Whether any '=' in the text follows a secret's name (blanks and control
// characters may stand between): only then can maskSecrets change it.
bool mayHoldSecret(const char* text, size_t length) {
    const char* end = text + length;
    for (const char* p = text; (p = static_cast<const char*>(std::memchr(p, '=', end - p))) != nullptr; ++p) {
        const char* q = p;
        while (q > text && isBlankOrControl(q[-1])) --q;
        // Most '=' follow a byte that ends no secret's name and need no
        // comparison.
        if (q == text || !kSecretNameEndings.byByte[static_cast<unsigned char>(q[-1])]) continue;
        for (const char* secretName : kSecretNames) {
            const size_t n = std::strlen(secretName);
            if (static_cast<size_t>(q - text) < n) continue;
            if (strncasecmp(q - n, secretName, n) == 0) return true;
        }
    }
    return false;
}

}  // namespace

std::string maskSecrets(const std::string& text) {
    // Every secret is written "name=value": a line without such a pair
    // holds none.
    if (!mayHoldSecret(text.data(), text.size())) return text;
    std::string lower = lowerCase(text);
    std::string out = text;
    for (const char* secretName : kSecretNames) {
        const std::string name = lowerCase(secretName);
        size_t pos = 0;
        while ((pos = lower.find(name, pos)) != std::string::npos) {
            size_t p = pos + name.size();
            pos = p;
            while (p < out.size() && isBlankOrControl(out[p])) ++p;
            if (p >= out.size() || out[p] != '=') continue;
            ++p;
            // The value is read as the command line's scanner reads it: after
            // blanks, a quoted text to its closing quote, and every byte up
            // to the end of the word (control characters are part of it).
            while (p < out.size() && isWordEnd(out[p])) ++p;
            size_t end = p;
            if (end < out.size() && (out[end] == '"' || out[end] == '\'')) {
                const char quote = out[end];
                size_t close = out.find(quote, end + 1);
                end = close == std::string::npos ? out.size() : close + 1;
            }
            while (end < out.size() && !isWordEnd(out[end])) ++end;
            if (end == p) continue;
            // Same length keeps the other positions of the text valid.
            for (size_t i = p; i < end; ++i) {
                out[i] = '*';
                lower[i] = '*';
            }
            pos = end;
        }
    }
    return out;
}

namespace {

// Whether a logged text needs masking or escaping: only a text with a '='
// can hold a secret, and only one with a control character needs escapes.
// Every line passes here, so the bytes are looked at sixteen (or eight) at
// a time.
bool needsRewriting(const char* text, size_t length) {
    size_t i = 0;
#if defined(__SSE2__)
    if (length >= 16) {
        const __m128i equals = _mm_set1_epi8('=');
        const __m128i del = _mm_set1_epi8(0x7F);
        const __m128i lastControl = _mm_set1_epi8(0x1F);
        const auto any = [&](const char* at) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            // A byte at most 0x1F is its own minimum with 0x1F (unsigned).
            const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, equals), _mm_cmpeq_epi8(v, del)),
                                             _mm_cmpeq_epi8(_mm_min_epu8(v, lastControl), v));
            return _mm_movemask_epi8(hit) != 0;
        };
        for (; i + 16 <= length; i += 16)
            if (any(text + i)) return true;
        // The last bytes in one more look that overlaps the one before.
        return i < length && any(text + length - 16);
    }
#endif
    const std::uint64_t ones = 0x0101010101010101ull;
    const std::uint64_t highs = 0x8080808080808080ull;
    // A byte of v that is zero; a byte of v below n (n at most 0x80).
    const auto anyZero = [&](std::uint64_t v) { return ((v - ones) & ~v & highs) != 0; };
    const auto anyBelow = [&](std::uint64_t v, std::uint64_t n) { return ((v - ones * n) & ~v & highs) != 0; };
    for (; i + 8 <= length; i += 8) {
        std::uint64_t v;
        std::memcpy(&v, text + i, sizeof v);
        if (anyBelow(v, 0x20) || anyZero(v ^ (ones * '=')) || anyZero(v ^ (ones * 0x7F))) return true;
    }
    for (; i < length; ++i) {
        const unsigned char u = static_cast<unsigned char>(text[i]);
        if (u == '=' || u < 0x20 || u == 0x7F) return true;
    }
    return false;
}

}  // namespace

namespace {

// The stamp that starts every line: "<first 19 of the date>.<milliseconds,
// 3 digits> <year> : ". It is rebuilt when the second changes, and only its
// milliseconds are rewritten within a second.
class LineStamp {
public:
    const char* get(const struct timespec& now, size_t& length) {
        const unsigned ms = static_cast<unsigned>(now.tv_nsec / 1000000) % 1000;
        if (now.tv_sec != m_second) {
            build(now.tv_sec);
            m_ms = 1000;
        }
        if (ms != m_ms) {
            m_text[m_msAt] = static_cast<char>('0' + ms / 100);
            m_text[m_msAt + 1] = static_cast<char>('0' + ms / 10 % 10);
            m_text[m_msAt + 2] = static_cast<char>('0' + ms % 10);
            m_ms = ms;
        }
        length = m_length;
        return m_text;
    }

private:
    void build(time_t seconds) {
        char ct[64];
        if (!ctime_r(&seconds, ct)) std::snprintf(ct, sizeof ct, "%-24s\n", "?");
        size_t ctLen = std::strlen(ct);
        if (ctLen > 0 && ct[ctLen - 1] == '\n') ct[--ctLen] = '\0';
        const char* year = ctLen > 20 ? ct + 20 : "";
        const size_t day = ctLen < 19 ? ctLen : 19;
        size_t n = 0;
        std::memcpy(m_text, ct, day);
        n += day;
        m_text[n++] = '.';
        m_msAt = n;
        n += 3;
        m_text[n++] = ' ';
        const size_t yearLen = std::strlen(year);
        std::memcpy(m_text + n, year, yearLen);
        n += yearLen;
        std::memcpy(m_text + n, " : ", 3);
        m_length = n + 3;
        m_second = seconds;
    }

    char m_text[96];
    size_t m_length = 0;
    size_t m_msAt = 0;
    time_t m_second = -1;
    unsigned m_ms = 1000;
};

}  // namespace

int debugLog(int level, const char* format, ...) {
    if (level > debugLevel || !format) return 0;
    DebugLogger* logger = DebugLogger::getInstance(debugLevel != 0);

    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    static LineStamp stamp;  // process-wide; only the clock changes it
    size_t stampLength = 0;
    const char* stampText = stamp.get(now, stampLength);

    // The line is built where it is written: the stamp, then the message
    // formatted straight after it. A message holds at most 2047 characters
    // and the whole line is cut at 2047.
    const size_t kMessageLimit = 2047;
    const size_t kLineLimit = 2047;
    char* line = logger->lineSpace();
    std::memcpy(line, stampText, stampLength);
    char* message = line + stampLength;
    va_list args;
    va_start(args, format);
    // The message ends at a NUL byte, as the C text it stands for.
    size_t length = formatCInto(message, kMessageLimit + 1, format, args);
    va_end(args);

    // A trailing line end is the caller's; any other control character is
    // shown escaped so that the text stays on its own line, and secrets are
    // masked. Most texts need neither and stay where they were formatted.
    size_t bodyEnd = length;
    while (bodyEnd > 0 && message[bodyEnd - 1] == '\n') --bodyEnd;
    if (needsRewriting(message, bodyEnd) &&
        (mayHoldSecret(message, bodyEnd) || hasControlChar(message, bodyEnd))) {
        std::string rewritten = escapeControlChars(maskSecrets(std::string(message, bodyEnd)));
        rewritten.append(message + bodyEnd, length - bodyEnd);
        length = std::min(rewritten.size(), kLineLimit);
        std::memcpy(message, rewritten.data(), length);
    }
    if (length > kLineLimit - stampLength) length = kLineLimit - stampLength;
    logger->commitLine(stampLength + length);
    return 0;
}

void logHexDump(int level, const void* data, int length, bool secret) {
    debugLog(3, "DEBUG_LOG_HEXDUMP: Entered with dataLength:%d\n", length);
    if (level > debugLevel || length <= 0 || !data) return;
    DebugLogger* logger = DebugLogger::getInstance(debugLevel != 0);
    if (secret) {
        // Key material never reaches the log, not even in hexadecimal.
        debugLog(level, "DEBUG_LOG_HEXDUMP: %d bytes of secret data not shown\n", length);
    } else {
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        std::string row;
        char cell[16];
        for (int i = 0; i < length; ++i) {
            if (i % 16 == 0) {
                std::snprintf(cell, sizeof cell, "%.4X : ", i);
                row = cell;
            }
            std::snprintf(cell, sizeof cell, "%.2X ", bytes[i]);
            row += cell;
            if (i % 16 == 15) {
                logger->write(row.c_str());
                row.clear();
            }
        }
        if (!row.empty()) logger->write(row.c_str());
    }
    debugLog(3, "DEBUG_LOG_HEXDUMP: Exiting \n");
}
