/*
 * Fills the platform table with plain system calls and decides which table the program uses.
 * vt8Platform() answers an override first, then the cached choice, and only then has choose() ask
 * the provider, with kRealPlatform as the fallback. Override, provider, cached choice and emulated
 * flag are shared atomics, and the setters clear the cache so that the next call chooses again.
 * Tables are passed by address and not copied, so an installed table must outlive its use.
 */
#include "storagelib/platform/Vt8Platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

int realOpen(const char* path, int flags) { return ::open(path, flags | O_CLOEXEC); }

int realClose(int fd) { return ::close(fd); }

int realIoctl(int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); }

ssize_t realRead(int fd, void* buf, size_t n) { return ::read(fd, buf, n); }

ssize_t realReadlink(const char* path, char* buf, size_t n) { return ::readlink(path, buf, n); }

int realIsDirectory(const char* path)
{
    struct stat st;
    // lstat does not follow links, so a symbolic link to a directory answers 0.
    if (path == nullptr || ::lstat(path, &st) != 0)
        return -1;
    return S_ISDIR(st.st_mode) ? 1 : 0;
}

void* realOpendir(const char* path) { return ::opendir(path); }

const char* realReaddir(void* dir)
{
    // The name lives in the stream's own entry: copy it before the next readdir or closedir.
    struct dirent* entry = ::readdir(static_cast<DIR*>(dir));
    return entry ? entry->d_name : nullptr;
}

int realClosedir(void* dir) { return ::closedir(static_cast<DIR*>(dir)); }

const char* realFixedPath(const char* abs, char*, size_t) { return abs; }

void sleepFor(unsigned long long ms)
{
    struct timespec req;
    req.tv_sec = static_cast<time_t>(ms / 1000);
    req.tv_nsec = static_cast<long>((ms % 1000) * 1000000L);
    // nanosleep writes the unslept time back into req, so a signal resumes the pause instead of
    // restarting it.
    while (::nanosleep(&req, &req) != 0 && errno == EINTR) {
    }
}

void realSleepMs(unsigned ms) { sleepFor(ms); }

void realSleepSeconds(unsigned seconds) { sleepFor(1000ULL * seconds); }

// The kernel log is read by running dmesg itself (an absolute path, an
// argument vector, no shell and no PATH search), its output through a pipe.
constexpr size_t kKernelLogLimit = 64u << 20;

int realKernelLog(char** text, size_t* length)
{
    static const char* const kDmesg[] = {"/usr/bin/dmesg", "/bin/dmesg"};
    const char* program = nullptr;
    for (const char* candidate : kDmesg)
        if (::access(candidate, X_OK) == 0) {
            program = candidate;
            break;
        }
    if (program == nullptr || text == nullptr || length == nullptr)
        return -1;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return -1;
    }
    if (child == 0) {
        // Only async-signal-safe calls between fork and exec.
        int quiet = ::open("/dev/null", O_RDWR);
        if (::dup2(fds[1], STDOUT_FILENO) < 0)
            ::_exit(127);
        // Copies made by dup2 lose close-on-exec, so they survive execv while the pipe's own
        // descriptors close.
        if (quiet >= 0) {
            ::dup2(quiet, STDIN_FILENO);
            ::dup2(quiet, STDERR_FILENO);
        }
        char* const argv[] = {const_cast<char*>(program), const_cast<char*>("-T"), nullptr};
        ::execv(program, argv);
        ::_exit(127);
    }
    ::close(fds[1]);
    // The parent's write end had to be closed first, or the reads below would never see end of
    // file.
    size_t held = 0, capacity = 0;
    char* buffer = nullptr;
    bool failed = false;
    for (;;) {
        if (held == capacity) {
            // Grows from 64 KiB by doubling; a log that fills the 64 MiB limit fails as a whole
            // and is not cut short.
            size_t grown = capacity ? capacity * 2 : 65536;
            char* larger = grown <= kKernelLogLimit ? static_cast<char*>(std::realloc(buffer, grown)) : nullptr;
            if (larger == nullptr) {
                failed = true;
                break;
            }
            buffer = larger;
            capacity = grown;
        }
        ssize_t n = ::read(fds[0], buffer + held, capacity - held);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failed = true;
        if (n <= 0)
            break;
        held += static_cast<size_t>(n);
    }
    ::close(fds[0]);
    // The read end is already closed, so a child still writing after a failure cannot block this
    // wait on a full pipe.
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (failed || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::free(buffer);
        return -1;
    }
    *text = buffer;
    *length = held;
    return 0;
}

// Initialised by position: the order must match the members of Vt8Platform.
const Vt8Platform kRealPlatform = {realOpen,     realClose,    realIoctl,    realRead,
                                   realReadlink, realIsDirectory, realOpendir, realReaddir,
                                   realClosedir, realFixedPath, realSleepMs, realSleepSeconds,
                                   realKernelLog};

std::atomic<const Vt8Platform*> gOverride{nullptr};
std::atomic<const Vt8Platform*> gChosen{nullptr};
std::atomic<bool> gEmulated{false};
std::atomic<Vt8PlatformProvider> gProvider{nullptr};

const Vt8Platform* choose()
{
    Vt8PlatformProvider provider = gProvider.load();
    const Vt8Platform* offered = provider != nullptr ? provider() : nullptr;
    if (offered != nullptr) {
        gEmulated = true;
        return offered;
    }
    return &kRealPlatform;
}

}  // namespace

const Vt8Platform& vt8RealPlatform() { return kRealPlatform; }

const Vt8Platform& vt8Platform()
{
    const Vt8Platform* p = gOverride.load();
    if (p != nullptr)
        return *p;
    p = gChosen.load();
    if (p == nullptr) {
        p = choose();
        gChosen = p;
    }
    return *p;
}

void vt8SetPlatformProvider(Vt8PlatformProvider provider)
{
    gProvider = provider;
    gChosen = nullptr;
    gEmulated = false;
}

void vt8SetPlatform(const Vt8Platform* platform)
{
    gOverride = platform;
    // Only null drops the cached choice; a replacement table simply hides it until then.
    if (platform == nullptr) {
        gChosen = nullptr;
        gEmulated = false;
    }
}

bool vt8PlatformIsEmulated()
{
    if (gOverride.load() != nullptr)
        return gOverride.load() != &kRealPlatform;
    // Forces the choice, since gEmulated means nothing until choose() has run.
    vt8Platform();
    return gEmulated.load();
}
