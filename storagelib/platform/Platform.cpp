#include "storagelib/platform/Vt8Platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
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
    if (path == nullptr || ::lstat(path, &st) != 0)
        return -1;
    return S_ISDIR(st.st_mode) ? 1 : 0;
}

void* realOpendir(const char* path) { return ::opendir(path); }

const char* realReaddir(void* dir)
{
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
    while (::nanosleep(&req, &req) != 0 && errno == EINTR) {
    }
}

void realSleepMs(unsigned ms) { sleepFor(ms); }

void realSleepSeconds(unsigned seconds) { sleepFor(1000ULL * seconds); }

const Vt8Platform kRealPlatform = {realOpen,     realClose,    realIoctl,    realRead,
                                   realReadlink, realIsDirectory, realOpendir, realReaddir,
                                   realClosedir, realFixedPath, realSleepMs, realSleepSeconds};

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
    if (platform == nullptr) {
        gChosen = nullptr;
        gEmulated = false;
    }
}

bool vt8PlatformIsEmulated()
{
    if (gOverride.load() != nullptr)
        return gOverride.load() != &kRealPlatform;
    vt8Platform();
    return gEmulated.load();
}
