#include "commands/system/SupportBundle.h"

#include "storagelib/platform/Vt8Platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace bundle {

const char kDefaultFolder[] = "cli_logs";

namespace {

// The longest name the bundle adds below its base folder: a controller and
// an enclosure folder with their largest numbers and the longest file name
// (a snapdump zip named by SAS address, id and a boot-relative time).
constexpr size_t kLongestTail = sizeof("/255-HBA/65535-Enclosure/") - 1 +
                                sizeof("snapdump_0XFFFFFFFFFFFFFFFF_id255_0xFFFFFFFFFFFFFFFF.zip") - 1;

bool usableDirectory(const std::string& path, bool ownTree)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    return !ownTree || st.st_uid == ::geteuid();
}

}  // namespace

bool pathsFit(const std::string& base)
{
    return !base.empty() && base.size() + kLongestTail < PATH_MAX;
}

bool makeFolder(const std::string& path, bool ownTree)
{
    // Each level in turn, as "mkdir -p" would, so that in the own tree no
    // level is a link.
    std::string sofar;
    size_t from = 0;
    while (from <= path.size()) {
        size_t slash = path.find('/', from);
        if (slash == std::string::npos)
            slash = path.size();
        sofar = path.substr(0, slash);
        from = slash + 1;
        if (sofar.empty() || sofar.back() == '/')
            continue;
        if (::mkdir(sofar.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
        // A folder the user named is taken as given (links included); in the
        // own tree every level must be a directory of this user.
        struct stat st;
        if (ownTree ? !usableDirectory(sofar, true) : ::stat(sofar.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return false;
    }
    return true;
}

std::FILE* createFile(const std::string& path, bool ownTree)
{
    if (!ownTree)
        return std::fopen(path.c_str(), "wb");
    // Non-blocking so that a FIFO under the name cannot hold the open.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return nullptr;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr)
        ::close(fd);
    return file;
}

bool closeFile(std::FILE* file)
{
    if (file == nullptr)
        return false;
    const bool failed = std::ferror(file) != 0;
    return std::fclose(file) == 0 && !failed;
}

std::string driverLines(const char* log, size_t length)
{
    std::string out;
    size_t start = 0;
    while (start < length) {
        const void* nl = std::memchr(log + start, '\n', length - start);
        const size_t end = nl ? static_cast<size_t>(static_cast<const char*>(nl) - log) : length;
        for (size_t i = start; i + 4 <= end; ++i) {
            if ((log[i] | 0x20) == 'm' && (log[i + 1] | 0x20) == 'p' && (log[i + 2] | 0x20) == 'i' &&
                log[i + 3] == '3') {
                out.append(log + start, end - start);
                out += '\n';
                break;
            }
        }
        start = end + 1;
    }
    return out;
}

bool writeDriverLog(const std::string& path, bool ownTree)
{
    std::FILE* file = createFile(path, ownTree);
    if (file == nullptr)
        return false;
    char* raw = nullptr;
    size_t length = 0;
    const Vt8Platform& platform = vt8Platform();
    if (platform.kernelLog != nullptr && platform.kernelLog(&raw, &length) == 0 && raw != nullptr) {
        std::unique_ptr<char, void (*)(void*)> log(raw, std::free);
        const std::string lines = driverLines(log.get(), length);
        std::fwrite(lines.data(), 1, lines.size(), file);
    }
    return closeFile(file);
}

}  // namespace bundle
