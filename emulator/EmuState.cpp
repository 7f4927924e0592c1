#include "emulator/EmuState.h"

#include "emulator/EmuDcmd.h"
#include "emulator/EmuDevices.h"
#include "emulator/EmuDriveInfo.h"
#include "emulator/EmuRecords.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>
#include <set>
#include <vector>

namespace vt8emu {

namespace {
FatalHandler fatalHandler = nullptr;
}

void setFatalHandler(FatalHandler handler) { fatalHandler = handler; }

void fatal(const std::string& text)
{
    if (fatalHandler) fatalHandler(text);
    std::fprintf(stderr, "vt8 emulator: %s\n", text.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

namespace {

// A whole number that is not negative, given as a number or a text.
bool wholeNumber(const json& value, uint64_t& out)
{
    if (value.is_number_unsigned()) {
        out = value.get<uint64_t>();
        return true;
    }
    if (value.is_number_integer()) {
        const int64_t v = value.get<int64_t>();
        out = static_cast<uint64_t>(v);
        return v >= 0;
    }
    if (value.is_string()) {
        const std::string& s = value.get_ref<const std::string&>();
        if (s.empty() || s[0] == '-') return false;
        errno = 0;
        char* end = nullptr;
        out = std::strtoull(s.c_str(), &end, 0);
        return errno == 0 && end && *end == '\0';
    }
    return false;
}

}  // namespace

uint64_t toU64(const json& value, const std::string& where)
{
    uint64_t v = 0;
    if (wholeNumber(value, v)) return v;
    if (value.is_number_unsigned()) return value.get<uint64_t>();
    if (value.is_number_integer()) {
        int64_t v = value.get<int64_t>();
        if (v < 0) fatal(where + ": negative value");
        return static_cast<uint64_t>(v);
    }
    if (value.is_string()) {
        const std::string& s = value.get_ref<const std::string&>();
        if (!s.empty()) {
            errno = 0;
            char* end = nullptr;
            unsigned long long v = std::strtoull(s.c_str(), &end, 0);
            if (errno == 0 && end && *end == '\0' && s[0] != '-') return v;
        }
        fatal(where + ": \"" + s + "\" is not a number");
    }
    if (value.is_number_float()) fatal(where + ": expected a whole number");
    fatal(where + ": expected a number, found " + std::string(value.type_name()));
}

namespace {

// The place of a member, spelled out only for the message of a bad value.
std::string placeOf(std::string_view where, std::string_view key)
{
    std::string place(where);
    place += '.';
    place += key;
    return place;
}

// While one lives, every signal sent from outside waits (in this thread):
// one that would end the process (an interrupt, a hang-up, a termination,
// a broken pipe, a user's or a timer's signal, a file grown past the size
// limit: whatever the program that runs the emulator counts among them)
// comes only once a save is done or undone, so no temporary state file is
// left behind and the state is never half written. The faults of the
// process itself are not held: they end it where they happen.
class EndingSignalsWait {
public:
    EndingSignalsWait()
    {
        sigset_t wait;
        ::sigfillset(&wait);
        for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS})
            ::sigdelset(&wait, fault);
        ::pthread_sigmask(SIG_BLOCK, &wait, &before_);
    }
    ~EndingSignalsWait() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    EndingSignalsWait(const EndingSignalsWait&) = delete;
    EndingSignalsWait& operator=(const EndingSignalsWait&) = delete;

private:
    sigset_t before_;
};

}  // namespace

namespace {

// A member name to look up in an object's map: compared in line, since
// the library call of a general comparison costs more than the comparison
// itself (the order is that of std::string: bytes as unsigned values, then
// length).
struct MemberName {
    std::string_view text;
};

// Eight bytes at a time while both names go on, since names of one object
// often share a long start ("powerState", "powerStateSettable"): read as
// one big-endian word, eight bytes order as they do one by one.
inline __attribute__((always_inline)) int compareNames(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    // Most names of a search differ in their first byte.
    if (n != 0 && a[0] != b[0]) return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]) ? -1 : 1;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        if (x != y) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            x = __builtin_bswap64(x);
            y = __builtin_bswap64(y);
#endif
            return x < y ? -1 : 1;
        }
    }
    for (; i < n; ++i) {
        const unsigned char x = static_cast<unsigned char>(a[i]);
        const unsigned char y = static_cast<unsigned char>(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

inline __attribute__((always_inline)) bool operator<(const std::string& a, MemberName b)
{
    return compareNames(a, b.text) < 0;
}
inline __attribute__((always_inline)) bool operator<(MemberName a, const std::string& b)
{
    return compareNames(a.text, b) < 0;
}

}  // namespace

const json* memberOf(const json& obj, std::string_view key)
{
    if (!obj.is_object()) return nullptr;
    const json::object_t& members = obj.get_ref<const json::object_t&>();
    auto it = members.find(MemberName{key});
    return it == members.end() ? nullptr : &it->second;
}

uint64_t getU64(const json& obj, std::string_view key, uint64_t def, std::string_view where)
{
    const json* it = memberOf(obj, key);
    if (!it || it->is_null()) return def;
    uint64_t v = 0;
    if (wholeNumber(*it, v)) return v;
    return toU64(*it, placeOf(where, key));
}

std::string getString(const json& obj, std::string_view key, const std::string& def, std::string_view where)
{
    const json* it = memberOf(obj, key);
    if (!it || it->is_null()) return def;
    if (!it->is_string())
        fatal(placeOf(where, key) + ": expected a string, found " + std::string(it->type_name()));
    return it->get<std::string>();
}

const json& arrayMember(const json& obj, const char* key)
{
    static const json none = json::array();
    const json* it = memberOf(obj, key);
    return (it && it->is_array()) ? *it : none;
}

std::string jsonText(const json& value, int indent, char indentChar)
{
    return value.dump(indent, indentChar, false, json::error_handler_t::replace);
}

bool getBool(const json& obj, std::string_view key, bool def, std::string_view where)
{
    const json* it = memberOf(obj, key);
    if (!it || it->is_null()) return def;
    if (!it->is_boolean())
        fatal(placeOf(where, key) + ": expected true or false, found " + std::string(it->type_name()));
    return it->get<bool>();
}

namespace {

// Bounds of a state file: far above any emulated system, low enough that a
// hostile file cannot exhaust memory or the stack of the recursive writer.
constexpr size_t kMaxStateBytes = 64u * 1024 * 1024;
constexpr int kMaxStateDepth = 64;

// Reads at most limit + 1 bytes (one more than allowed tells a file too
// big) straight into the text, sized first for the `expected` bytes the
// file held when it was opened.
std::string readWhole(int fd, size_t expected, size_t limit)
{
    std::string text;
    size_t have = 0;
    text.resize(std::min(expected, limit) + 1);
    for (;;) {
        if (have == text.size()) {
            if (have > limit) break;
            text.resize(std::min(have * 2, limit + 1));
        }
        const ssize_t n = ::read(fd, &text[have], text.size() - have);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (n == 0) break;
        have += static_cast<size_t>(n);
    }
    text.resize(have);
    return text;
}

// Deepest nesting of arrays and objects in a JSON text (strings skipped).
int nestingDepth(const std::string& text)
{
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > deepest) deepest = depth;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

// Byte classes of the quick reader: the spacing between tokens, and the
// bytes a string holds as they are (printable ASCII but the quote and the
// backslash). The NUL after a std::string's last byte is in neither, so
// that the scans stop at the end of the text without a bounds check.
struct ByteClasses {
    bool space[256] = {};
    bool plain[256] = {};
    constexpr ByteClasses()
    {
        space[static_cast<unsigned char>(' ')] = true;
        space[static_cast<unsigned char>('\n')] = true;
        space[static_cast<unsigned char>('\t')] = true;
        space[static_cast<unsigned char>('\r')] = true;
        for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
    }
};
constexpr ByteClasses kByteClasses;

// A reader of the state texts this emulator writes and the fixtures it is
// given, several times faster than the general parser: it builds the same
// tree, and gives up (false) on anything it does not handle itself (a
// \u escape, a byte outside ASCII, a number out of range, nesting deeper
// than allowed, any syntax error), leaving that text to json::parse, which
// then reads it or reports what is wrong.
class QuickReader {
public:
    // The scans rely on the NUL that ends the text's buffer.
    explicit QuickReader(const std::string& text) : p_(text.c_str()), end_(text.c_str() + text.size()) {}

    bool read(json& out)
    {
        skipSpace();
        if (!value(out, 0)) return false;
        skipSpace();
        return p_ == end_;
    }

private:
    static bool space(char c) { return kByteClasses.space[static_cast<unsigned char>(c)]; }
    static bool plain(char c) { return kByteClasses.plain[static_cast<unsigned char>(c)]; }

    void skipSpace()
    {
        while (space(*p_)) ++p_;
    }

    bool literal(const char* word, size_t n)
    {
        if (static_cast<size_t>(end_ - p_) < n || std::memcmp(p_, word, n) != 0) return false;
        p_ += n;
        return true;
    }

    bool value(json& out, int depth)
    {
        switch (*p_) {
        case '{': return object(out, depth + 1);
        case '[': return array(out, depth + 1);
        case '"': {
            std::string_view text;
            if (!string(text)) return false;
            out = json(json::value_t::string);
            out.get_ref<json::string_t&>().assign(text.data(), text.size());
            return true;
        }
        case 't': out = true; return literal("true", 4);
        case 'f': out = false; return literal("false", 5);
        case 'n': out = nullptr; return literal("null", 4);
        default: return number(out);   // the end of the text too: no digit
        }
    }

    // At the opening bracket: the elements up to `close`, each read by
    // `element`, with commas between them.
    template <typename Element>
    bool elementsUpTo(char close, int depth, Element element)
    {
        if (depth > kMaxStateDepth) return false;
        ++p_;
        skipSpace();
        if (*p_ == close) {
            ++p_;
            return true;
        }
        for (;;) {
            if (!element()) return false;
            skipSpace();
            const char c = *p_;
            if (c != close && c != ',') return false;
            ++p_;
            if (c == close) return true;
            skipSpace();
        }
    }

    bool object(json& out, int depth)
    {
        out = json(json::value_t::object);
        json::object_t& members = out.get_ref<json::object_t&>();
        return elementsUpTo('}', depth, [&] {
            std::string_view key;
            if (*p_ != '"' || !string(key)) return false;
            skipSpace();
            if (*p_ != ':') return false;
            ++p_;
            skipSpace();
            return value(slot(members, key), depth);
        });
    }

    // The value of member `key`, made empty when the name is new. Saved
    // states list names in order: a name after the last one goes to the end
    // without a search, any other to the place a search finds. A repeated
    // name keeps its last value, as json::parse does.
    static json& slot(json::object_t& members, std::string_view key)
    {
        auto at = members.end();
        if (!members.empty() && compareNames(members.rbegin()->first, key) >= 0) {
            at = members.lower_bound(MemberName{key});
            if (compareNames(at->first, key) == 0) return at->second;
        }
        return members
            .emplace_hint(at, std::piecewise_construct, std::forward_as_tuple(key.data(), key.size()),
                          std::forward_as_tuple())
            ->second;
    }

    bool array(json& out, int depth)
    {
        out = json(json::value_t::array);
        json::array_t& elements = out.get_ref<json::array_t&>();
        return elementsUpTo(']', depth, [&] {
            elements.emplace_back();
            return value(elements.back(), depth);
        });
    }

    // At the opening quote: the text without its quotes, a view into the
    // state text when it has no escapes, else spelled out in `spelled_`
    // (valid until the next string).
    bool string(std::string_view& out)
    {
        const char* start = ++p_;
        while (plain(*p_)) ++p_;
        if (*p_ == '"') {
            out = std::string_view(start, static_cast<size_t>(p_ - start));
            ++p_;
            return true;
        }
        spelled_.assign(start, static_cast<size_t>(p_ - start));
        for (;;) {
            if (*p_ == '"') {
                ++p_;
                out = spelled_;
                return true;
            }
            if (*p_ != '\\' || end_ - p_ < 2) return false;
            switch (p_[1]) {
            case '"': spelled_ += '"'; break;
            case '\\': spelled_ += '\\'; break;
            case '/': spelled_ += '/'; break;
            case 'b': spelled_ += '\b'; break;
            case 'f': spelled_ += '\f'; break;
            case 'n': spelled_ += '\n'; break;
            case 'r': spelled_ += '\r'; break;
            case 't': spelled_ += '\t'; break;
            default: return false;
            }
            p_ += 2;
            const char* run = p_;
            while (plain(*p_)) ++p_;
            spelled_.append(run, static_cast<size_t>(p_ - run));
        }
    }

    static bool digit(char c) { return c >= '0' && c <= '9'; }

    bool number(json& out)
    {
        const char* start = p_;
        const bool negative = *p_ == '-';
        if (negative) ++p_;
        if (!digit(*p_)) return false;
        if (*p_ == '0' && digit(p_[1])) return false;
        uint64_t whole = 0;
        bool overflow = false;
        while (digit(*p_)) {
            const uint64_t d = static_cast<uint64_t>(*p_ - '0');
            if (whole > (UINT64_MAX - d) / 10) overflow = true;
            whole = whole * 10 + d;
            ++p_;
        }
        bool fraction = false;
        if (*p_ == '.') {
            fraction = true;
            ++p_;
            if (!digit(*p_)) return false;
            while (digit(*p_)) ++p_;
        }
        if (*p_ == 'e' || *p_ == 'E') {
            fraction = true;
            ++p_;
            if (*p_ == '+' || *p_ == '-') ++p_;
            if (!digit(*p_)) return false;
            while (digit(*p_)) ++p_;
        }
        if (fraction) {
            // As the general parser reads it: the whole token through strtod.
            const std::string token(start, p_);
            char* stop = nullptr;
            const double v = std::strtod(token.c_str(), &stop);
            if (stop != token.c_str() + token.size() || !std::isfinite(v)) return false;
            out = v;
            return true;
        }
        if (overflow) return false;
        if (!negative) {
            out = whole;
            return true;
        }
        if (whole > uint64_t(INT64_MAX) + 1) return false;
        out = static_cast<int64_t>(0 - whole);
        return true;
    }

    const char* p_;
    const char* end_;
    std::string spelled_;
};

// The file a save replaces: the state file itself, or the file its
// symbolic link leads to, so that the link stays a link.
std::string saveTarget(const std::string& path)
{
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) return resolved;
    return path;
}

std::string directoryOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A 64-bit digest of a state text, for the lock file's note of the last
// text that was checked. It is not a cryptographic hash: a collision can be
// made on purpose. That is fine for a test double whose lock file anyone
// who can write the state file can write too; together with the length it
// tells texts apart that differ by chance or by an edit.
uint64_t textDigest(const std::string& text)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    const auto mix = [](uint64_t h, uint64_t word) {
        h = (h ^ word) * 0xFF51AFD7ED558CCDULL;
        return h ^ (h >> 32);
    };
    uint64_t h = 0x9E3779B97F4A7C15ULL ^ n;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        h = mix(h, word);
    }
    uint64_t tail = 0;
    for (size_t k = 0; i + k < n; ++k) tail |= uint64_t(p[i + k]) << (8 * k);
    h = mix(h, tail);
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ULL;
    return h ^ (h >> 33);
}

// The lock file: the save count, then the digest and the length of the
// last text checked.
constexpr size_t kLockBytes = 3 * sizeof(uint64_t);

const char* const kArraySections[] = {"enclosures", "drives", "driveGroups", "virtualDrives",
                                      "spares",     "events", "faults",      "configPages",
                                      "receptacles", "diagBuffers", "driverEvents", "printStrings"};
const char* const kObjectSections[] = {"pci",        "iocFacts",   "identity",  "staticInfo",
                                       "dynamicInfo", "properties", "timeouts", "queryLists",
                                       "manufacturing", "schedules", "eventLog"};

// Members of the configuration sections and their kinds: 'n' number (or a
// number text), 'p' such a number that is not 0 (a size the emulator
// divides by), 's' text, 'b' true/false, 'a' array of numbers, 't' a
// number or a text.
struct MemberKind {
    const char* name;
    char kind;
};

struct SectionSchema {
    const char* section;
    std::vector<MemberKind> members;
    const char* uniqueKey;   // member whose values must differ, or null
};

const std::vector<SectionSchema>& sectionSchemas()
{
    static const std::vector<SectionSchema> schemas = {
        {"enclosures",
         {{"id", 'n'}, {"devHandle", 'n'}, {"slots", 'n'}, {"sasAddress", 'n'}, {"position", 'n'},
          {"vendor", 's'}, {"product", 's'}, {"revision", 's'}},
         "id"},
        {"drives",
         {{"id", 'n'}, {"seqNum", 'n'}, {"enclosure", 'n'}, {"slot", 'n'}, {"devHandle", 'n'}, {"targetId", 'n'},
          {"osBus", 'n'}, {"sectorSize", 'p'}, {"blocks", 'n'}, {"driveGroup", 'n'}, {"temperature", 'n'},
          {"sasAddress", 'n'}, {"interface", 's'}, {"media", 's'}, {"state", 's'}, {"vendor", 's'},
          {"product", 's'}, {"revision", 's'}, {"serial", 's'}, {"linkSpeed", 's'}, {"powerState", 's'},
          {"sed", 'b'}, {"unusable", 'b'}, {"powerStateSettable", 'b'}},
         "id"},
        {"driveGroups",
         {{"id", 'n'}, {"raidLevel", 'n'}, {"spans", 'n'}, {"stripSizeKiB", 'n'}, {"drives", 'a'}, {"state", 's'},
          {"blockSize", 'p'}},
         "id"},
        {"virtualDrives",
         {{"id", 'n'}, {"seqNum", 'n'}, {"driveGroup", 'n'}, {"raidLevel", 'n'}, {"sizeBlocks", 'n'},
          {"stripSizeKiB", 'n'}, {"name", 's'}, {"state", 's'}, {"access", 's'}, {"readPolicy", 's'},
          {"writePolicy", 's'}, {"ioPolicy", 's'}, {"diskCache", 's'}, {"exposed", 'b'}, {"preservedCache", 'b'}},
         "id"},
        {"spares", {{"drive", 'n'}, {"type", 's'}, {"driveGroups", 'a'}}, "drive"},
        {"events",
         {{"seq", 'n'}, {"code", 'n'}, {"class", 'n'}, {"locale", 'n'}, {"argType", 'n'}, {"flags", 'n'},
          {"time", 't'}, {"text", 's'}, {"argData", 's'}, {"fixedFormat", 's'}},
         "seq"},
        {"driverEvents",
         {{"seq", 'n'}, {"code", 'n'}, {"class", 'n'}, {"locale", 'n'}, {"argType", 'n'}, {"flags", 'n'},
          {"time", 't'}, {"text", 's'}, {"argData", 's'}, {"fixedFormat", 's'}},
         "seq"},
    };
    return schemas;
}

// The firmware counts the elements of a list it answers in 16 bits: a
// controller holds no list of more. The lists a state makes are refused at
// load when they would hold more, never answered with a count that wrapped:
// the sections themselves, the controller's devices (drives and
// enclosures), the slots of its enclosures, and the lists a configuration
// read builds from the drive groups (an array per span, a row per member),
// from the virtual drives (a row per span of each) and from the dedicated
// spares (a row per array each serves).
constexpr uint64_t kMaxListCount = 0xFFFF;

void checkListCounts(const json& c, const std::string& where)
{
    const auto size = [&](const char* key) -> uint64_t {
        auto it = c.find(key);
        return it != c.end() && it->is_array() ? it->size() : 0;
    };
    // "<where>.drives hold 65536 elements, more than the 65535 a list holds"
    const auto limit = [&](uint64_t count, const std::string& subject, const char* noun) {
        if (count > kMaxListCount)
            fatal(where + "." + subject + " " + std::to_string(count) + " " + noun + ", more than the " +
                  std::to_string(kMaxListCount) + " a list holds");
    };
    for (const char* key : {"drives", "enclosures", "driveGroups", "virtualDrives", "spares", "receptacles",
                            "personalities", "diagnostics"})
        limit(size(key), std::string(key) + " hold", "elements");
    if (c.contains("timeouts") && c["timeouts"].is_object() && c["timeouts"].contains("dcmd") &&
        c["timeouts"]["dcmd"].is_array())
        limit(c["timeouts"]["dcmd"].size(), "timeouts.dcmd hold", "elements");
    limit(size("drives") + size("enclosures"), "drives and enclosures make", "devices");

    static const json none = json::array();
    const auto list = [&](const char* key) -> const json& {
        auto it = c.find(key);
        return it != c.end() && it->is_array() ? *it : none;
    };
    uint64_t slots = 0;
    for (const json& e : list("enclosures"))
        if (e.is_object()) slots += std::min<uint64_t>(getU64(e, "slots", 0, where + ".enclosures"), kMaxListCount + 1);
    limit(slots, "enclosures have", "slots");

    // Arrays and member rows per drive group id (groups without an id are
    // group 0, as the configuration takes them).
    std::map<uint64_t, uint64_t> arraysOf;
    uint64_t arrays = 0, members = 0;
    for (const json& g : list("driveGroups")) {
        if (!g.is_object()) continue;
        const std::string w = where + ".driveGroups";
        auto drives = g.find("drives");
        const uint64_t named = drives != g.end() && drives->is_array() ? drives->size() : 0;
        const uint64_t spans = std::max<uint64_t>(1, getU64(g, "spans", 1, w));
        arraysOf[getU64(g, "id", 0, w)] += spans;
        arrays += spans;
        members += named;
    }
    limit(arrays, "driveGroups make", "arrays (one per span)");
    limit(members, "driveGroups name", "members");
    uint64_t vdSpans = 0;
    for (const json& v : list("virtualDrives")) {
        if (!v.is_object()) continue;
        auto a = arraysOf.find(getU64(v, "driveGroup", 0, where + ".virtualDrives"));
        if (a != arraysOf.end()) vdSpans += a->second;
    }
    limit(vdSpans, "virtualDrives lie on", "spans");
    uint64_t served = 0;
    for (const json& sp : list("spares")) {
        if (!sp.is_object()) continue;
        const std::string w = where + ".spares";
        auto groups = sp.find("driveGroups");
        if (getString(sp, "type", "global", w) != "dedicated" || groups == sp.end() || !groups->is_array()) continue;
        for (const json& g : *groups) {
            auto a = arraysOf.find(toU64(g, w + ".driveGroups"));
            if (a != arraysOf.end()) served += a->second;
        }
    }
    limit(served, "spares serve", "arrays");
    // A foreign configuration is read with the same lists.
    auto foreign = c.find("foreign");
    if (foreign != c.end() && foreign->is_object()) checkListCounts(*foreign, where + ".foreign");
}

void checkSections(const json& c, const std::string& where)
{
    for (const SectionSchema& schema : sectionSchemas()) {
        auto it = c.find(schema.section);
        if (it == c.end()) continue;
        std::set<uint64_t> seen;
        for (size_t i = 0; i < it->size(); ++i) {
            const json& e = (*it)[i];
            // The place of a member is spelled out only for a member that
            // is not plainly right (thousands are, in a large state).
            const auto place = [&] { return where + "." + schema.section + "[" + std::to_string(i) + "]"; };
            if (!e.is_object()) fatal(place() + " must be an object");
            for (const MemberKind& m : schema.members) {
                auto v = e.find(m.name);
                if (v == e.end() || v->is_null()) continue;
                if (m.kind == 'n') {
                    if (!v->is_number_unsigned()) toU64(*v, place() + "." + m.name);
                } else if (m.kind == 'p') {
                    const uint64_t n = v->is_number_unsigned() ? v->get<uint64_t>() : toU64(*v, place() + "." + m.name);
                    if (n == 0) fatal(place() + "." + m.name + " must not be 0");
                } else if (m.kind == 's') {
                    if (!v->is_string()) getString(e, m.name, "", place());
                } else if (m.kind == 't') {
                    if (!v->is_string() && !v->is_number_unsigned()) toU64(*v, place() + "." + m.name);
                } else if (m.kind == 'b') {
                    if (!v->is_boolean()) getBool(e, m.name, false, place());
                } else if (m.kind == 'a') {
                    if (!v->is_array()) fatal(place() + "." + m.name + " must be an array");
                    for (const json& x : *v)
                        if (!x.is_number_unsigned()) toU64(x, place() + "." + m.name);
                }
            }
            if (schema.uniqueKey && e.contains(schema.uniqueKey)) {
                uint64_t key = toU64(e[schema.uniqueKey], place() + "." + schema.uniqueKey);
                if (!seen.insert(key).second)
                    fatal(place() + "." + schema.uniqueKey + " " + std::to_string(key) + " is used twice");
            }
            // A drive group's members are divided among its spans, one
            // span after another: no more spans than members (one span of
            // a group that names none).
            if (std::string(schema.section) == "driveGroups") {
                auto spans = e.find("spans");
                auto drives = e.find("drives");
                const size_t members = drives != e.end() && drives->is_array() ? drives->size() : 0;
                if (spans != e.end() && !spans->is_null() &&
                    toU64(*spans, place() + ".spans") > std::max<size_t>(1, members))
                    fatal(place() + ".spans must be at most the number of its drives");
            }
        }
    }
    checkListCounts(c, where);
}

}  // namespace

void checkConfigSections(const json& c, const std::string& where) { checkSections(c, where); }

namespace {
// Process-wide, so that no two loads of any state share a generation.
uint64_t nextGeneration()
{
    static uint64_t last = 0;
    return ++last;
}
}  // namespace

State& State::instance()
{
    static State* state = [] {
        const char* path = std::getenv("VT8_EMULATOR");
        if (!path || !*path) fatal("VT8_EMULATOR names no state file");
        return new State(path);
    }();
    return *state;
}

State::State(const std::string& path) : path_(path), target_(saveTarget(path))
{
    // No lock to read: writers replace the file by rename, so a reader sees
    // either the old or the new file whole. The save count is read first:
    // a save between the two makes the next request read the file again.
    openLock(true);
    try {
        seen_ = saveCount();
        load();
    } catch (...) {
        closeLock();
        throw;
    }
}

State::~State() { closeLock(); }

void State::load()
{
    // Non-blocking: a FIFO under the name must not hold the open.
    int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) fatal("cannot open state file " + path_ + ": " + std::strerror(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        fatal("state file " + path_ + " is not a regular file");
    }
    if (static_cast<uint64_t>(st.st_size) > kMaxStateBytes) {
        ::close(fd);
        fatal("state file " + path_ + " is larger than " + std::to_string(kMaxStateBytes) + " bytes");
    }
    std::string text = readWhole(fd, static_cast<size_t>(st.st_size), kMaxStateBytes);
    ::close(fd);
    if (text.size() > kMaxStateBytes)
        fatal("state file " + path_ + " is larger than " + std::to_string(kMaxStateBytes) + " bytes");
    if (vouchedFor(text)) {
        parseChecked(text);
    } else {
        parseAndCheck(text);
        vouchFor(text);
    }
    stale_ = false;
}

bool State::vouchedFor(const std::string& text) const
{
    if (!checkedText_) return false;
    return __atomic_load_n(&checkedText_[1], __ATOMIC_ACQUIRE) == text.size() &&
           __atomic_load_n(&checkedText_[0], __ATOMIC_ACQUIRE) == textDigest(text);
}

void State::vouchFor(const std::string& text)
{
    if (!checkedText_ || !lockWritable_) return;
    // Two words, not one atomic pair: a pair torn by two processes writing
    // at once names no text, and only costs the next load a check.
    __atomic_store_n(&checkedText_[0], textDigest(text), __ATOMIC_RELEASE);
    __atomic_store_n(&checkedText_[1], uint64_t(text.size()), __ATOMIC_RELEASE);
}

void State::parseText(const std::string& text)
{
    controllers_ = nullptr;
    json tree;
    if (QuickReader(text).read(tree)) {
        root_ = std::move(tree);
        return;
    }
    if (nestingDepth(text) > kMaxStateDepth)
        fatal("state file " + path_ + " nests deeper than " + std::to_string(kMaxStateDepth) + " levels");
    try {
        root_ = json::parse(text);
    } catch (const json::exception& e) {
        fatal("state file " + path_ + " is not valid JSON: " + e.what());
    }
}

void State::parseChecked(const std::string& text)
{
    parseText(text);
    checkedAtLoad_ = false;
    generation_ = nextGeneration();
    buildIndex();
}

void State::parseAndCheck(const std::string& text)
{
    parseText(text);
    // A value of the wrong type the checks do not name is still one line.
    try {
        check();
    } catch (const json::exception& e) {
        fatal("state file " + path_ + ": " + e.what());
    } catch (const std::exception& e) {
        fatal("state file " + path_ + ": " + e.what());
    }
    checkedAtLoad_ = true;
    generation_ = nextGeneration();
    buildIndex();
}

void State::buildIndex()
{
    controllers_ = &root_["controllers"];
    const json& list = *controllers_;
    const size_t n = list.size();
    nodeOf_.assign(n, -1);
    hostOf_.assign(n, -1);
    osIndexOf_.assign(n, -1);
    byNode_.clear();
    byHost_.clear();
    std::vector<std::pair<int, int>> byNode;
    for (size_t i = 0; i < n; ++i) {
        const json& c = list[i];
        auto node = c.find("bsgNode");
        nodeOf_[i] = (node == c.end() || node->is_null()) ? static_cast<int>(i)
                                                          : static_cast<int>(toU64(*node, "bsgNode"));
        auto host = c.find("scsiHost");
        hostOf_[i] = (host == c.end() || host->is_null()) ? nodeOf_[i] : static_cast<int>(toU64(*host, "scsiHost"));
        byNode_.emplace(nodeOf_[i], static_cast<int>(i));
        byHost_.emplace(hostOf_[i], static_cast<int>(i));
        byNode.emplace_back(nodeOf_[i], static_cast<int>(i));
    }
    // A controller's position is the rank of its node among all nodes.
    std::sort(byNode.begin(), byNode.end());
    byOsIndex_.assign(n, -1);
    for (size_t rank = 0; rank < byNode.size(); ++rank) {
        osIndexOf_[static_cast<size_t>(byNode[rank].second)] = static_cast<int>(rank);
        byOsIndex_[rank] = byNode[rank].second;
    }
}

void State::check()
{
    const std::string file = path_;
    if (!root_.is_object()) fatal(file + ": the top level must be an object");
    auto it = root_.find("controllers");
    if (it == root_.end()) fatal(file + ": \"controllers\" is missing");
    if (!it->is_array()) fatal(file + ": \"controllers\" must be an array");
    if (root_.contains("driver") && !root_["driver"].is_object())
        fatal(file + ": \"driver\" must be an object");
    std::string transport = getString(root_, "transport", "bsg", file);
    if (transport != "bsg" && transport != "legacy") fatal(file + ": \"transport\" must be \"bsg\" or \"legacy\"");
    if (root_.contains("kernelLog")) {
        const json& log = root_["kernelLog"];
        if (!log.is_array()) fatal(file + ": \"kernelLog\" must be an array of lines");
        for (const json& line : log)
            if (!line.is_string()) fatal(file + ": \"kernelLog\" must be an array of lines");
    }
    if (root_.contains("sysfs")) {
        // Planted sysfs nodes: {"<path below the mount>": {"entries": [names]}
        // | {"link": text} | {"content": text} | {"missing": true}}.
        const json& sysfs = root_["sysfs"];
        if (!sysfs.is_object()) fatal(file + ": \"sysfs\" must be an object of paths");
        for (auto node = sysfs.begin(); node != sysfs.end(); ++node) {
            const std::string w = file + ": sysfs[\"" + node.key() + "\"]";
            const json& v = node.value();
            if (!v.is_object() || v.size() != 1)
                fatal(w + " must be an object of one member: entries, link, content or missing");
            if (v.contains("entries")) {
                if (!v["entries"].is_array()) fatal(w + ".entries must be an array of names");
                for (const json& e : v["entries"])
                    if (!e.is_string()) fatal(w + ".entries must be an array of names");
            } else if (v.contains("link") || v.contains("content")) {
                if (!v.begin()->is_string()) fatal(w + "." + v.begin().key() + " must be a text");
            } else if (!(v.contains("missing") && v["missing"] == true)) {
                fatal(w + " must be an object of one member: entries, link, content or missing");
            }
        }
    }
    std::set<uint64_t> nodes;
    std::set<uint64_t> hosts;
    for (size_t i = 0; i < it->size(); ++i) {
        json& c = (*it)[i];
        std::string where = file + ": controllers[" + std::to_string(i) + "]";
        if (!c.is_object()) fatal(where + " must be an object");
        for (const char* key : kArraySections)
            if (c.contains(key) && !c[key].is_array()) fatal(where + "." + key + " must be an array");
        for (const char* key : kObjectSections)
            if (c.contains(key) && !c[key].is_object()) fatal(where + "." + key + " must be an object");
        uint64_t node = getU64(c, "bsgNode", i, where);
        if (node > 1023) fatal(where + ".bsgNode must be below 1024");
        if (!nodes.insert(node).second) fatal(where + ".bsgNode " + std::to_string(node) + " is used twice");
        uint64_t host = getU64(c, "scsiHost", node, where);
        if (!hosts.insert(host).second) fatal(where + ".scsiHost " + std::to_string(host) + " is used twice");
        getU64(c, "adapterState", 0, where);
        if (c.contains("pci")) {
            if (getU64(c["pci"], "device", 0, where + ".pci") > 31) fatal(where + ".pci.device must be below 32");
            if (getU64(c["pci"], "function", 0, where + ".pci") > 7) fatal(where + ".pci.function must be below 8");
        }
        getU64(c, "changeCount", 0, where);
        getU64(c, "firmwareTimeMs", 0, where);
        if (c.contains("clockOffsetMs") && !c["clockOffsetMs"].is_number_integer())
            fatal(where + ".clockOffsetMs: expected a whole number");
        // Builds every controller-level record once, so that a wrong type
        // anywhere in them is reported now rather than mid-command.
        checkControllerRecords(c, where);
        checkControllerFeatures(c, where);
        checkSections(c, where);
        checkDevices(c, where);
        checkDriveContracts(c, where);
    }
}

int State::findByBsgNode(int node) const
{
    auto it = byNode_.find(node);
    return it == byNode_.end() ? -1 : it->second;
}

int State::bsgNode(size_t index) const
{
    return index < nodeOf_.size() ? nodeOf_[index] : static_cast<int>(index);
}

int State::osIndex(size_t index) const
{
    return index < osIndexOf_.size() ? osIndexOf_[index] : -1;
}

int State::findByOsIndex(int position) const
{
    if (position < 0 || static_cast<size_t>(position) >= byOsIndex_.size()) return -1;
    return byOsIndex_[static_cast<size_t>(position)];
}

int State::findByScsiHost(int host) const
{
    auto it = byHost_.find(host);
    return it == byHost_.end() ? -1 : it->second;
}

bool State::legacyTransport() const
{
    auto it = root_.find("transport");
    return it != root_.end() && it->is_string() && it->get<std::string>() == "legacy";
}

int State::scsiHost(size_t index) const
{
    return index < hostOf_.size() ? hostOf_[index] : static_cast<int>(index);
}

// ---------------------------------------------------------------------------
// Requests: one lock, one re-read, one save
// ---------------------------------------------------------------------------
//
// The lock file holds the number of saves in its first 8 bytes, shared by
// every process through a mapping: a request compares it with the number
// the state in memory was read at (one load from memory, no system call)
// and reads the file again only when another process saved since. A
// request that changes the state takes the exclusive flock at its first
// change; when the count moved between the start of the request and then,
// the request is answered again from the fresh state under the lock. The
// count moves after the rename, under the lock, so that a reader that sees
// the new count reads the new file.

namespace {

// Thrown through a request's answer when it must run again from the fresh
// state, and when its first change cannot take the lock.
struct AnswerAgain {};
struct LockRefused {};

}  // namespace

bool State::openLock(bool forWriting)
{
    if (lockFd_ >= 0 && (lockWritable_ || !forWriting)) return true;
    const std::string lockPath = target_ + ".lock";
    // The lock file is ours: a link or anything but a regular file planted
    // under its name is not used.
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    bool writable = fd >= 0;
    if (fd < 0 && !forWriting) fd = ::open(lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error_ = "cannot open lock file " + lockPath + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error_ = "lock file " + lockPath + " is not a regular file";
        return false;
    }
    if (writable && st.st_size < static_cast<off_t>(kLockBytes) && ::ftruncate(fd, kLockBytes) == 0)
        st.st_size = kLockBytes;
    // A lock file of an older emulator that this process may not grow holds
    // the save count only.
    const size_t mapped = st.st_size >= static_cast<off_t>(kLockBytes) ? kLockBytes : sizeof(uint64_t);
    void* map = MAP_FAILED;
    if (st.st_size >= static_cast<off_t>(sizeof(uint64_t)))
        map = ::mmap(nullptr, mapped, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        ::close(fd);
        error_ = "cannot map lock file " + lockPath;
        return false;
    }
    closeLock();
    lockFd_ = fd;
    lockWritable_ = writable;
    counter_ = static_cast<uint64_t*>(map);
    checkedText_ = mapped == kLockBytes ? counter_ + 1 : nullptr;
    return true;
}

void State::closeLock()
{
    if (counter_) ::munmap(counter_, checkedText_ ? kLockBytes : sizeof(uint64_t));
    if (lockFd_ >= 0) ::close(lockFd_);
    counter_ = nullptr;
    checkedText_ = nullptr;
    lockFd_ = -1;
    lockWritable_ = false;
}

uint64_t State::saveCount()
{
    // Without a lock file (a directory this process may not write), look for
    // the one a writer creates before its first save.
    if (!counter_ && !openLock(false)) return 0;
    return __atomic_load_n(counter_, __ATOMIC_ACQUIRE);
}

bool State::lockForChange()
{
    if (!openLock(true)) return false;
    while (::flock(lockFd_, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        error_ = "cannot lock " + target_ + ".lock: " + std::strerror(errno);
        return false;
    }
    locked_ = true;
    return true;
}

void State::refresh()
{
    if (!inRequest_) refreshNow();
}

void State::refreshNow()
{
    if (stale_ || saveCount() != seen_) {
        seen_ = saveCount();
        load();
    }
}

int State::request(const std::function<int()>& answer)
{
    bool failed = false;
    const int rc = answerRequest(answer, failed);
    if (failed) std::fprintf(stderr, "vt8 emulator: %s\n", error_.c_str());
    return rc;
}

int State::answerRequest(const std::function<int()>& answer, bool& failed)
{
    failed = false;
    if (inRequest_) return answer();
    inRequest_ = true;
    struct End {
        State& state;
        ~End() { state.endRequest(); }
    } end{*this};
    refreshNow();
    for (;;) {
        try {
            const int rc = answer();
            if (dirty_ && !save()) {
                failed = true;
                return EIO;
            }
            return rc;
        } catch (const AnswerAgain&) {
            // The state is fresh now and locked: answer again.
        } catch (const LockRefused&) {
            failed = true;
            return EIO;
        }
    }
}

void State::endRequest()
{
    // A change that was not saved leaves memory ahead of the file: the next
    // request reads the file again.
    if (dirty_) stale_ = true;
    dirty_ = false;
    if (locked_) {
        ::flock(lockFd_, LOCK_UN);
        locked_ = false;
    }
    inRequest_ = false;
}

void State::update(const std::function<bool(json& root)>& change)
{
    if (!inRequest_) {
        // A change outside any request is a request of its own.
        bool failed = false;
        answerRequest(
            [&] {
                update(change);
                return 0;
            },
            failed);
        if (failed) fatal(error_);
        return;
    }
    if (!locked_) {
        if (!lockForChange()) throw LockRefused{};
        // Another process saved since this request read the state: what the
        // request checked may no longer hold.
        if (stale_ || saveCount() != seen_) {
            refreshNow();
            throw AnswerAgain{};
        }
    }
    generation_ = nextGeneration();  // `change` may touch the tree even when it reports nothing
    if (change(root_)) dirty_ = true;
    buildIndex();
}

bool State::save()
{
    std::string text;
    try {
        text = jsonText(root_, 1, '\t') + "\n";
    } catch (const json::exception& e) {
        error_ = "cannot save state file " + path_ + ": " + e.what();
        return false;
    }
    // The new file is created afresh beside the file it replaces (never
    // through a name someone else planted) and keeps that file's mode.
    const EndingSignalsWait wait;
    std::string tmp = target_ + ".tmp.XXXXXX";
    int fd = ::mkstemp(&tmp[0]);
    if (fd < 0) {
        error_ = "cannot write state file in " + directoryOf(target_) + ": " + std::strerror(errno);
        return false;
    }
    auto fail = [&](const std::string& what, int err) {
        ::unlink(tmp.c_str());
        error_ = what + ": " + std::strerror(err);
        return false;
    };
    struct stat old {};
    const mode_t mode = ::stat(target_.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    ::fchmod(fd, mode);
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            return fail("cannot write state file " + tmp, err);
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) {
        int err = errno;
        ::close(fd);
        return fail("cannot write state file " + tmp, err);
    }
    if (::close(fd) != 0) return fail("cannot write state file " + tmp, errno);
    if (::rename(tmp.c_str(), target_.c_str()) != 0) return fail("cannot replace state file " + path_, errno);
    // What this emulator writes needs no check when it is read again; the
    // note is in place before the count tells readers to read.
    vouchFor(text);
    seen_ = __atomic_add_fetch(counter_, 1, __ATOMIC_ACQ_REL);
    dirty_ = false;
    return true;
}

}  // namespace vt8emu
