// The library's own debug log: settings from vantorum8conf.ini (working
// directory, else /var/log), level-filtered lines and hex dumps in
// vantorum8debug.txt, rotated by size into numbered copies.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "storagelib/Vt8Internal.h"
#include "storagelib/platform/Vt8Platform.h"

// Holds the process-wide debug settings in one global record and writes log records to the file it
// names. readDebugConfig fills the record from the first configuration file it can read; the
// setters change single fields later. vt8DebugLog and vt8DebugHexDump filter by level without the
// lock, then go through withLogFile, which takes the lock, opens or rotates the file, forms the
// time stamp, writes and closes it again. readDebugConfig resets only level and append, so the
// other defaults must come from initDebugSettings before it.
Vt8DebugRecord gVT8Debug;

namespace {

constexpr const char* kConfFile = "vantorum8conf.ini";
constexpr const char* kDefaultLogName = "vantorum8debug.txt";
// Counted in KiB, because openOrRotate multiplies by 1024: 102400 gives 104857600 bytes, the same
// limit it uses for a size of 0.
constexpr uint32_t kDefaultRotateSize = 102400;
// Counts the live log too: 8 means the log itself and the copies .1 to .7.
constexpr uint8_t kDefaultFileCount = 8;
// The longest configuration file read. It holds seven keys, so a file a
// person wrote is a few hundred bytes; 64 KiB leaves room for any amount of
// comments, while a link to a log or an image is passed over instead of
// read into memory.
constexpr size_t kMaxConfBytes = 64 * 1024;

// Whether the log carries the default name (no DEBUGLOGFILENAME): such a
// file is the library's own and is never reached through a link.
bool gDefaultLogName = true;

// Opens the log to append; the default name only as a regular file, not
// through a symbolic link, and without blocking on a FIFO.
FILE* openLogFile(const char* path)
{
    // A configured name is opened as it stands, so a link to another place is followed.
    if (!gDefaultLogName)
        return std::fopen(path, "a");
    // O_NONBLOCK makes the open of a FIFO without a reader fail at once instead of hanging the
    // thread that logs. O_NOFOLLOW guards only the last part of the path; a linked directory above
    // it still works.
    int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
        return nullptr;
    // A device, or a FIFO that has a reader, still opens, so the type is checked as well. fstat
    // asks about the descriptor just opened, not about whatever the name points to by now.
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    FILE* f = ::fdopen(fd, "a");
    // fdopen takes over the descriptor only when it succeeds; on failure it is still ours to
    // close.
    if (f == nullptr)
        ::close(fd);
    return f;
}

bool directoryExists(const char* path)
{
    struct stat st;
    return path != nullptr && path[0] != '\0' && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool fileOpenable(const char* path)
{
    FILE* f = std::fopen(path, "r");
    if (f == nullptr)
        return false;
    std::fclose(f);
    return true;
}

// Opens the log for appending, rotating it first when it grew past the limit.
uint32_t openOrRotate()
{
    if (gVT8Debug.handle == nullptr) {
        gVT8Debug.handle = openLogFile(gVT8Debug.path);
        if (gVT8Debug.handle == nullptr)
            return VT8_STATUS_NULL_POINTER;
    }
    // A size of 100 gives a limit of 102400 bytes; 0 stands for the default limit, not for "no
    // limit".
    uint32_t limit = gVT8Debug.rotateSize == 0 ? 104857600u : gVT8Debug.rotateSize * 1024u;
    unsigned count = gVT8Debug.fileCount == 0 ? kDefaultFileCount : gVT8Debug.fileCount;
    // A stream opened to append need not stand at the end before its first write, so ftell alone
    // could report 0. If seeking fails, the record is still written, without rotation.
    if (std::fseek(gVT8Debug.handle, 0, SEEK_END) != 0)
        return 0;
    long size = std::ftell(gVT8Debug.handle);
    // The check comes before the write, so a file may pass the limit by one record and is rotated
    // at the next one.
    if (size < 0 || static_cast<unsigned long>(size) <= limit)
        return 0;

    // The stream must go before the rename: it stays tied to the file, not the name, and would go
    // on writing into the copy.
    std::fclose(gVT8Debug.handle);
    gVT8Debug.handle = nullptr;
    char from[1100];
    char to[1100];
    // Goes from the highest number down so that each rename lands on a name already freed. With a
    // count of 8, .7 is removed, .6 becomes .7 and so on to .1, which becomes .2; then the live
    // log takes .1.
    for (unsigned k = count - 1; k >= 1; --k) {
        std::snprintf(from, sizeof from, "%s.%u", gVT8Debug.path, k);
        if (!fileOpenable(from))
            continue;
        if (k == count - 1) {
            std::remove(from);
        } else {
            std::snprintf(to, sizeof to, "%s.%u", gVT8Debug.path, k + 1);
            std::rename(from, to);
        }
    }
    std::snprintf(to, sizeof to, "%s.1", gVT8Debug.path);
    // On failure the handle stays null and this record is dropped; the next one opens the
    // unrotated file and tries again.
    if (std::rename(gVT8Debug.path, to) != 0)
        return VT8_STATUS_NULL_POINTER;
    gVT8Debug.handle = openLogFile(gVT8Debug.path);
    return gVT8Debug.handle == nullptr ? VT8_STATUS_NULL_POINTER : 0;
}

void formStamp()
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tmv;
    localtime_r(&ts.tv_sec, &tmv);
    // The stamp is shared through the record, so this runs under the lock and the body prints it
    // before the lock is released. The last field is nanoseconds without padding to nine digits: 5
    // microseconds past the second ends in ":5000".
    std::snprintf(gVT8Debug.stamp, sizeof gVT8Debug.stamp, "%.02d/%.02d/%04d %2.2d:%2.2d:%2.2d:%2.2ld",
                  tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_year + 1900, tmv.tm_hour, tmv.tm_min, tmv.tm_sec,
                  static_cast<long>(ts.tv_nsec));
}

unsigned long threadIdText()
{
    // The kernel's thread number, which system tools also show, unlike the opaque pthread_self
    // value.
    long tid = static_cast<long>(::syscall(SYS_gettid));
    return static_cast<unsigned long>(static_cast<long>(static_cast<int32_t>(tid)));
}

// Runs body with cancellation disabled and the debug lock held; the file is
// open (or rotated) for the duration and closed afterwards.
template <typename Body>
uint32_t withLogFile(Body body)
{
    int oldState = 0;
    // A thread cancelled while it writes would leave the mutex locked and the file open for good.
    if (pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &oldState) != 0)
        return VT8_STATUS_LOCK_FAILED;
    // While no mutex exists, records are written without a lock instead of being refused.
    if (gVT8Debug.mutexCreated && acquireMutex(&gVT8Debug.m_mutex) != 0) {
        pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &oldState);
        return VT8_STATUS_LOCK_FAILED;
    }
    // An empty path or a file that can't be opened drops the record but still returns 0; only
    // trouble with the lock reaches the caller.
    if (gVT8Debug.path[0] != '\0' && openOrRotate() == 0) {
        formStamp();
        body(gVT8Debug.handle);
        // Closing flushes the record and lets the log be moved or deleted between records, since
        // the next one opens the path afresh.
        std::fclose(gVT8Debug.handle);
        gVT8Debug.handle = nullptr;
    }
    if (gVT8Debug.mutexCreated)
        releaseMutex(&gVT8Debug.m_mutex);
    pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &oldState);
    return 0;
}

bool maskedAtLevel2(uint32_t level)
{
    // Bits set in the mask suppress: with mask 0x04, records of level 0x04 and 0x06 are both
    // dropped. At debug level 1 the mask has no effect.
    return gVT8Debug.debugLevel == 2 && (level & (gVT8Debug.level2Mask & 0xFF)) != 0;
}

// Value of a key: the first token after "=", ended by blank, CR or LF.
void firstToken(const char* text, char* out, size_t size)
{
    // "2 # note" gives "2", while a blank right after "=" gives an empty value. A directory name
    // is cut at its first blank.
    size_t n = std::strcspn(text, " \r\n");
    if (n >= size)
        n = size - 1;
    std::memcpy(out, text, n);
    out[n] = '\0';
}

// The next piece of the file's text as fgets gives it from a buffer of
// size bytes: up to and including a line end, at most size - 1 bytes.
bool nextChunk(const std::string& text, size_t& at, char* out, size_t size)
{
    if (at >= text.size())
        return false;
    size_t n = 0;
    // One byte is kept for the terminator, so size must be at least 2 or the position never
    // advances. The rest of a longer line comes back as the next piece.
    while (n + 1 < size && at < text.size()) {
        const char c = text[at++];
        out[n++] = c;
        if (c == '\n')
            break;
    }
    out[n] = '\0';
    return true;
}

// Why a configuration file under the name was not read, for the log; null
// when there was no file to read.
const char* passedOverReason(Vt8FileRead got)
{
    switch (got) {
    case Vt8FileRead::NotRegular:
        return "is not a regular file";
    case Vt8FileRead::TooLarge:
        return "is larger than the 65536 bytes read";
    case Vt8FileRead::ReadFailed:
        return "could not be read whole";
    default:
        return nullptr;
    }
}
static_assert(kMaxConfBytes == 65536, "the reason above names the bound");

void applyConfigLine(const char* key, const char* value, bool* gotValue, bool* gotDir, char* dir,
                     char* fileName, uint8_t* overwrite)
{
    // Base 0 accepts decimal, 0x for hex and a leading 0 for octal, so "010" is 8; text without
    // digits gives 0.
    unsigned long long number = std::strtoull(value, nullptr, 0);
    // strtoull accepts a minus sign and wraps the number, so the sign has to be looked at
    // separately.
    bool negative = value[0] == '-';
    if (std::strcmp(key, "DEBUGLEVEL") == 0) {
        // Only the low byte counts, and a level above 2 switches logging off: 3 gives 0, 257 gives
        // 1.
        uint8_t level = negative ? 0 : static_cast<uint8_t>(number & 0xFF);
        gVT8Debug.debugLevel = level > 2 ? 0 : level;
    } else if (std::strcmp(key, "DEBUGLEVEL2MASK") == 0) {
        gVT8Debug.level2Mask = negative ? 0 : static_cast<uint32_t>(number & 0xFF);
    } else if (std::strcmp(key, "OVERWRITE") == 0) {
        uint8_t v = negative ? 1 : static_cast<uint8_t>(number & 0xFF);
        *overwrite = v > 1 ? 1 : v;
    } else if (std::strcmp(key, "DEBUGDIR") == 0) {
        std::snprintf(dir, 256, "%s", value);
        *gotDir = true;
    } else if (std::strcmp(key, "ROTATELOGSIZE") == 0) {
        uint32_t v = static_cast<uint32_t>(number & 0xFFFFFFFFu);
        // A 0 is stored as it is; openOrRotate gives it its meaning.
        gVT8Debug.rotateSize = (negative || v == 0xFFFFFFFFu) ? kDefaultRotateSize : v;
    } else if (std::strcmp(key, "DEBUGLOGFILECOUNT") == 0) {
        uint8_t v = negative ? kDefaultFileCount : static_cast<uint8_t>(number & 0xFF);
        // Clamped to 2 through 99, so there is room for at least one copy beside the live log: 0
        // becomes 2, 200 becomes 99.
        if (!negative)
            v = v < 2 ? 2 : (v > 99 ? 99 : v);
        gVT8Debug.fileCount = v;
    } else if (std::strcmp(key, "DEBUGLOGFILENAME") == 0) {
        std::snprintf(fileName, 256, "%s", value);
        // Set even when the value spells the default name, so openLogFile then skips its link and
        // file type checks.
        gDefaultLogName = false;
    } else {
        return;
    }
    *gotValue = true;
}

}  // namespace

void vt8AppendBounded(char* dst, size_t dstSize, const char* src)
{
    // dst must already hold a terminated string. Text that doesn't fit is cut, and a full buffer
    // is left as it is.
    size_t used = std::strlen(dst);
    if (used + 1 >= dstSize)
        return;
    std::snprintf(dst + used, dstSize - used, "%s", src);
}

void (vt8DebugLog)(uint32_t level, const char* format, ...)
{
    if (gVT8Debug.debugLevel == 0)
        return;
    // Level 1 drops only records whose level is exactly VT8_DBG_DETAIL.
    if (gVT8Debug.debugLevel == 1 && level == VT8_DBG_DETAIL)
        return;
    if (maskedAtLevel2(level))
        return;
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    // Control characters are shown escaped: a logged text never ends a line.
    char shown[sizeof message * 4];
    size_t used = 0;
    // The 5 leaves room for one four-character escape and the terminator. A message has at most
    // 1023 characters, or 4092 bytes when all are escaped, so 4096 bytes hold it uncut.
    for (const char* p = message; *p != '\0' && used + 5 < sizeof shown; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        // Bytes from 0x80 up pass unchanged, which keeps UTF-8 text readable; an inner line feed
        // becomes \x0A.
        if (c >= 0x20 && c != 0x7F) {
            shown[used++] = *p;
        } else if (c == '\n' && p[1] == '\0') {
            shown[used++] = '\n';  // the caller's own line end
        } else {
            used += static_cast<size_t>(std::snprintf(shown + used, sizeof shown - used, "\\x%02X", c));
        }
    }
    shown[used] = '\0';
    withLogFile([&](FILE* f) {
        std::fprintf(f, "%-30s: %lu : %08X : %s\n", gVT8Debug.stamp, threadIdText(), level, shown);
    });
}

uint32_t vt8DebugHexDump(uint32_t level, const char* label, const void* data, uint32_t length)
{
    // Dumps appear only at level 2. Null data is skipped without an error.
    if (gVT8Debug.debugLevel < 2 || maskedAtLevel2(level) || data == nullptr)
        return 0;
    // At most eight rows of 16 bytes. The printed length is the number shown, so a 512-byte buffer
    // is logged as 0x80.
    uint32_t shown = length > 128 ? 128 : length;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    return withLogFile([&](FILE* f) {
        std::fprintf(f, "%-30s: %lu : %08X : %s : Length: 0x%x", gVT8Debug.stamp, threadIdText(), level, label,
                     shown);
        for (uint32_t i = 0; i < shown; ++i) {
            if (i % 16 == 0)
                std::fprintf(f, "\n%.4X : ", i);
            std::fprintf(f, "%.2X ", bytes[i]);
        }
        std::fprintf(f, "\n");
    });
}

uint32_t initDebugSettings()
{
    // The lock, configSource and the PCIe ID list are not touched here.
    gVT8Debug.debugLevel = 0;
    gVT8Debug.append = 1;
    gVT8Debug.fileCount = kDefaultFileCount;
    gVT8Debug.level2Mask = 0;
    gVT8Debug.rotateSize = kDefaultRotateSize;
    gVT8Debug.handle = nullptr;
    gVT8Debug.directory[0] = '\0';
    gVT8Debug.path[0] = '\0';
    gVT8Debug.printStringSwitch = 1;
    gDefaultLogName = true;
    return 0;
}

uint32_t setDebugDirectory(const char* directory, size_t length)
{
    if (directory == nullptr || length > 256 || !directoryExists(directory))
        return VT8_STATUS_INVALID_PARAMETER;
    char copy[256];
    std::snprintf(copy, sizeof copy, "%s", directory);
    size_t n = std::strlen(copy);
    bool endsInSlash = n > 0 && copy[n - 1] == '/';
    // The path gets the default name at once, so a directory alone is enough to log;
    // setDebugFileName may replace the name afterwards.
    std::snprintf(gVT8Debug.path, sizeof gVT8Debug.path, "%s%s%s", copy, endsInSlash ? "" : "/", kDefaultLogName);
    // "/var/log//" is kept as "/var/log", while the root stays "/".
    while (n > 1 && copy[n - 1] == '/')
        copy[--n] = '\0';
    std::snprintf(gVT8Debug.directory, sizeof gVT8Debug.directory, "%s", copy);
    return 0;
}

uint32_t setDebugFileName(const char* name, size_t length)
{
    // Needs a directory stored earlier by setDebugDirectory; while that is empty, each name is
    // refused.
    if (name == nullptr || length > 1024 || !directoryExists(gVT8Debug.directory))
        return VT8_STATUS_INVALID_PARAMETER;
    const char* sep = std::strcmp(gVT8Debug.directory, "/") == 0 ? "" : "/";
    // The precision stops the copy after length characters, so name needs no terminator there.
    std::snprintf(gVT8Debug.path, sizeof gVT8Debug.path, "%s%s%.*s", gVT8Debug.directory, sep,
                  static_cast<int>(length), name);
    return 0;
}

uint32_t readDebugConfig()
{
    // Logging stays off until a level is read, so without a configuration file nothing is written.
    gVT8Debug.debugLevel = 0;
    gVT8Debug.append = 1;
    char fileName[256];
    std::snprintf(fileName, sizeof fileName, "%s", kDefaultLogName);
    char dir[256] = "";

    // Each place is read only when it holds a regular file within the
    // bound; anything else there (a FIFO, a device, a directory, a link to
    // one) counts as no file, and the log says so once it is set up.
    std::string text;
    char osPath[256];
    getOsConfFilePath(osPath, sizeof osPath);
    char mapped[512];
    const char* places[] = {kConfFile, vt8Platform().fixedPath(osPath, mapped, sizeof mapped)};
    const char* passedOver[2] = {nullptr, nullptr};
    const char* reason[2] = {nullptr, nullptr};
    bool found = false;
    for (size_t i = 0; i < 2 && !found; ++i) {
        if (places[i] == nullptr)
            continue;
        const Vt8FileRead got = vt8ReadRegularFile(places[i], kMaxConfBytes, text);
        // The first file read ends the search; settings from the two places are never merged.
        found = got == Vt8FileRead::Ok;
        if (passedOverReason(got) != nullptr) {
            passedOver[i] = i == 0 ? kConfFile : osPath;
            reason[i] = passedOverReason(got);
        }
    }
    if (!found)
        return 0;

    bool gotValue = false;
    bool gotDir = false;
    uint8_t overwrite = 0;
    char line[100];
    size_t at = 0;
    while (nextChunk(text, at, line, sizeof line)) {
        if (line[0] == '#')
            continue;
        size_t body = std::strcspn(line, "\r\n");
        // "====" is four characters that are all "=", so reading stops; an empty line has a body
        // of 0 and is only skipped.
        if (body > 0 && std::strspn(line, "=") == body)
            break;   // a line of "=" only ends the file
        // Split at the first "=", so a value may contain more of them. The key must match exactly:
        // a blank before the "=" makes it unknown.
        char* eq = std::strchr(line, '=');
        if (eq == nullptr)
            continue;
        *eq = '\0';
        char value[100];
        firstToken(eq + 1, value, sizeof value);
        applyConfigLine(line, value, &gotValue, &gotDir, dir, fileName, &overwrite);
    }
    gVT8Debug.append = overwrite ? 0 : 1;
    if (gotValue)
        gVT8Debug.configSource = 1;

    // Without DEBUGDIR the log goes to the working directory. With logging off, dir stays empty
    // and setDebugDirectory refuses it, which leaves the level at 0.
    if (!gotDir && gVT8Debug.debugLevel != 0) {
        if (::getcwd(dir, sizeof dir) == nullptr)
            dir[0] = '\0';
    }
    uint32_t rc = setDebugDirectory(dir, std::strlen(dir));
    if (rc == 0)
        rc = setDebugFileName(fileName, std::strlen(fileName));
    // A bad directory turns logging off instead of failing the caller, who gets 0 either way.
    if (rc != 0)
        gVT8Debug.debugLevel = 0;
    else
        gVT8Debug.configSource = 4;
    // Overwriting means deleting the old log once here; each record afterwards opens the file to
    // append.
    if (gVT8Debug.debugLevel != 0 && gVT8Debug.append == 0)
        std::remove(gVT8Debug.path);
    for (size_t i = 0; i < 2; ++i)
        if (passedOver[i] != nullptr)
            vt8DebugLog(VT8_DBG_WARN, "%s: %s %s; passed over as if absent", __func__, passedOver[i], reason[i]);
    return 0;
}

uint8_t getDebugLevel() { return gVT8Debug.debugLevel; }

uint32_t setDebugLevel(uint8_t level)
{
    // Refuses a level above 2, whereas the configuration file turns such a level into 0.
    if (level > 2)
        return VT8_STATUS_INVALID_PARAMETER;
    gVT8Debug.debugLevel = level;
    return 0;
}

uint32_t getDebugLevel2Mask() { return gVT8Debug.level2Mask; }

uint32_t setDebugLevel2Mask(uint32_t mask)
{
    gVT8Debug.level2Mask = mask & 0xFF;
    return 0;
}

uint32_t getRotateLogSize() { return gVT8Debug.rotateSize; }

uint32_t setRotateLogSize(uint32_t size)
{
    if (size == 0xFFFFFFFFu)
        return VT8_STATUS_INVALID_PARAMETER;
    gVT8Debug.rotateSize = size;
    return 0;
}

uint8_t getDebugAppend() { return gVT8Debug.append; }

uint32_t setDebugOverwrite(uint8_t overwrite)
{
    if (overwrite > 1)
        return VT8_STATUS_INVALID_PARAMETER;
    gVT8Debug.append = overwrite ? 0 : 1;
    return 0;
}

uint8_t getDebugLogFileCount() { return gVT8Debug.fileCount; }

uint32_t setDebugLogFileCount(uint8_t count)
{
    // Out-of-range counts are clamped, not refused, to the same bounds as in the configuration
    // file.
    gVT8Debug.fileCount = count < 2 ? 2 : (count > 99 ? 99 : count);
    return 0;
}

// Points into the global record, so the text changes with the next setDebugDirectory.
const char* getDebugDirectory() { return gVT8Debug.directory; }

const char* getDebugFile() { return gVT8Debug.path; }

uint32_t setDebugFile(const char* name)
{
    if (name == nullptr)
        return VT8_STATUS_INVALID_PARAMETER;
    // Replaces the whole path and leaves the stored directory alone; nothing checks that the place
    // exists.
    std::snprintf(gVT8Debug.path, sizeof gVT8Debug.path, "%s", name);
    return 0;
}

void destroyDebugLog()
{
    if (gVT8Debug.mutexCreated) {
        // Waits for a record being written to finish before the mutex goes away.
        acquireMutex(&gVT8Debug.m_mutex);
        gVT8Debug.handle = nullptr;
        releaseMutex(&gVT8Debug.m_mutex);
        destroyMutex(&gVT8Debug.m_mutex);
        // Later records then run without the lock instead of using a destroyed mutex.
        gVT8Debug.mutexCreated = 0;
    } else {
        gVT8Debug.handle = nullptr;
    }
}

uint32_t addPcieDeviceID(uint64_t first, uint64_t second)
{
    auto* node = static_cast<Vt8PcieIdNode*>(std::calloc(1, sizeof(Vt8PcieIdNode)));
    if (node == nullptr) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: [pNewNode] Memory allocation failed", __func__);
        return VT8_STATUS_NO_MEMORY;
    }
    node->first = first;
    node->second = second;
    // Walking the links themselves lets an empty list and a filled one be extended by the same
    // assignment. Order of adding is kept, which getPcieDeviceID relies on for its index;
    // duplicates are not looked for.
    Vt8PcieIdNode** tail = &gVT8Debug.pcieIds;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = node;
    ++gVT8Debug.pcieIdCount;
    return 0;
}

uint32_t getPcieDeviceID(uint32_t index, Vt8PcieIdNode** out)
{
    Vt8PcieIdNode* node = gVT8Debug.pcieIds;
    // Only the low byte of index counts. Past the end *out becomes null while the status is still
    // 0, so callers must test the pointer. The node stays owned by the list.
    for (uint32_t i = 0; node != nullptr && i < (index & 0xFF); ++i)
        node = node->next;
    if (out)
        *out = node;
    return 0;
}

void resetDebugSettingsForTest()
{
    // The log is shut down before its fields are reset. The PCIe ID list survives this call.
    destroyDebugLog();
    gVT8Debug.configSource = 0;
    initDebugSettings();
}
