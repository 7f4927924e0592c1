#include "emulator/EmuState.h"

#include "emulator/EmuDevices.h"
#include "emulator/EmuDriveInfo.h"
#include "emulator/EmuRecords.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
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

uint64_t getU64(const json& obj, const char* key, uint64_t def, const std::string& where)
{
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return def;
    // The place is spelled out only for the message of a bad value.
    uint64_t v = 0;
    if (wholeNumber(*it, v)) return v;
    return toU64(*it, where + "." + key);
}

std::string getString(const json& obj, const char* key, const std::string& def, const std::string& where)
{
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return def;
    if (!it->is_string())
        fatal(where + "." + key + ": expected a string, found " + std::string(it->type_name()));
    return it->get<std::string>();
}

bool getBool(const json& obj, const char* key, bool def, const std::string& where)
{
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return def;
    if (!it->is_boolean())
        fatal(where + "." + key + ": expected true or false, found " + std::string(it->type_name()));
    return it->get<bool>();
}

namespace {

// Bounds of a state file: far above any emulated system, low enough that a
// hostile file cannot exhaust memory or the stack of the recursive writer.
constexpr size_t kMaxStateBytes = 64u * 1024 * 1024;
constexpr int kMaxStateDepth = 64;

// Reads at most limit + 1 bytes (one more than allowed tells a file too big).
std::string readWhole(int fd, size_t limit)
{
    std::string text;
    char buf[65536];
    while (text.size() <= limit) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return text;
        }
        if (n == 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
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

// The lock file beside the state file serialises writers. It is ours: a
// link or anything but a regular file planted under its name is not used.
class FileLock {
public:
    FileLock(const std::string& statePath, int how)
    {
        std::string lockPath = statePath + ".lock";
        fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
        if (fd_ < 0) return;  // a read-only directory: run without the lock
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        while (::flock(fd_, how) != 0 && errno == EINTR) {
        }
    }
    ~FileLock()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
};

const char* const kArraySections[] = {"enclosures", "drives", "driveGroups", "virtualDrives",
                                      "spares",     "events", "faults",      "configPages",
                                      "receptacles", "diagBuffers", "driverEvents", "printStrings"};
const char* const kObjectSections[] = {"pci",        "iocFacts",   "identity",  "staticInfo",
                                       "dynamicInfo", "properties", "timeouts", "queryLists",
                                       "manufacturing", "schedules", "eventLog"};

// Members of the configuration sections and their kinds: 'n' number (or a
// number text), 's' text, 'b' true/false, 'a' array of numbers, 't' a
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
          {"osBus", 'n'}, {"sectorSize", 'n'}, {"blocks", 'n'}, {"driveGroup", 'n'}, {"temperature", 'n'},
          {"sasAddress", 'n'}, {"interface", 's'}, {"media", 's'}, {"state", 's'}, {"vendor", 's'},
          {"product", 's'}, {"revision", 's'}, {"serial", 's'}, {"linkSpeed", 's'}, {"powerState", 's'},
          {"sed", 'b'}, {"unusable", 'b'}, {"powerStateSettable", 'b'}},
         "id"},
        {"driveGroups",
         {{"id", 'n'}, {"raidLevel", 'n'}, {"spans", 'n'}, {"stripSizeKiB", 'n'}, {"drives", 'a'}, {"state", 's'}},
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

void checkSections(const json& c, const std::string& where)
{
    for (const SectionSchema& schema : sectionSchemas()) {
        auto it = c.find(schema.section);
        if (it == c.end()) continue;
        std::set<uint64_t> seen;
        for (size_t i = 0; i < it->size(); ++i) {
            const json& e = (*it)[i];
            std::string w = where + "." + schema.section + "[" + std::to_string(i) + "]";
            if (!e.is_object()) fatal(w + " must be an object");
            for (const MemberKind& m : schema.members) {
                auto v = e.find(m.name);
                if (v == e.end() || v->is_null()) continue;
                std::string wm = w + "." + m.name;
                if (m.kind == 'n') toU64(*v, wm);
                else if (m.kind == 's') getString(e, m.name, "", w);
                else if (m.kind == 't') {
                    if (!v->is_string()) toU64(*v, wm);
                }
                else if (m.kind == 'b') getBool(e, m.name, false, w);
                else if (m.kind == 'a') {
                    if (!v->is_array()) fatal(wm + " must be an array");
                    for (const json& x : *v) toU64(x, wm);
                }
            }
            if (schema.uniqueKey && e.contains(schema.uniqueKey)) {
                uint64_t key = toU64(e[schema.uniqueKey], w + "." + schema.uniqueKey);
                if (!seen.insert(key).second)
                    fatal(w + "." + schema.uniqueKey + " " + std::to_string(key) + " is used twice");
            }
        }
    }
}

}  // namespace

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

State::State(const std::string& path) : path_(path)
{
    // No lock to read: writers replace the file by rename, so a reader sees
    // either the old or the new file whole.
    load();
}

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
    std::string text = readWhole(fd, kMaxStateBytes);
    ::close(fd);
    if (text.size() > kMaxStateBytes)
        fatal("state file " + path_ + " is larger than " + std::to_string(kMaxStateBytes) + " bytes");
    inode_ = st.st_ino;
    mtimeNs_ = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    size_ = st.st_size;
    parseAndCheck(text);
}

void State::parseAndCheck(const std::string& text)
{
    if (nestingDepth(text) > kMaxStateDepth)
        fatal("state file " + path_ + " nests deeper than " + std::to_string(kMaxStateDepth) + " levels");
    try {
        root_ = json::parse(text);
    } catch (const json::exception& e) {
        fatal("state file " + path_ + " is not valid JSON: " + e.what());
    }
    // A value of the wrong type the checks do not name is still one line.
    try {
        check();
    } catch (const json::exception& e) {
        fatal("state file " + path_ + ": " + e.what());
    } catch (const std::exception& e) {
        fatal("state file " + path_ + ": " + e.what());
    }
    generation_ = nextGeneration();
    buildIndex();
}

void State::buildIndex()
{
    const json& list = root_["controllers"];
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

void State::update(const std::function<bool(json& root)>& change)
{
    const std::string target = saveTarget(path_);
    FileLock lock(target, LOCK_EX);
    // Another process may have replaced the file since it was read here.
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0) {
        int64_t mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        if (st.st_ino != inode_ || mtime != mtimeNs_ || st.st_size != size_) load();
    }
    generation_ = nextGeneration();  // `change` may touch the tree even when it reports nothing
    const bool changed = change(root_);
    buildIndex();
    if (!changed) return;

    std::string text = root_.dump(1, '\t') + "\n";
    // The new file is created afresh beside the file it replaces (never
    // through a name someone else planted) and keeps that file's mode.
    std::string tmp = target + ".tmp.XXXXXX";
    int fd = ::mkstemp(&tmp[0]);
    if (fd < 0) fatal("cannot write state file in " + directoryOf(target) + ": " + std::strerror(errno));
    struct stat old {};
    const mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    ::fchmod(fd, mode);
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            fatal("cannot write state file " + tmp + ": " + std::strerror(err));
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        fatal("cannot replace state file " + path_ + ": " + std::strerror(err));
    }
    if (::stat(path_.c_str(), &st) == 0) {
        inode_ = st.st_ino;
        mtimeNs_ = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        size_ = st.st_size;
    }
}

}  // namespace vt8emu
