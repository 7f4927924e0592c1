#include "controller/ControllerHold.h"

#include "controller/Controller.h"
#include "controller/ControllerId.h"
#include "output/DebugLog.h"
#include "storagelib/platform/Vt8Platform.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

namespace {

// The locks this process holds, by file, with the number of holds in each.
struct SharedLock {
    int fd = -1;
    unsigned holds = 0;
};

std::map<std::string, SharedLock>& locks()
{
    // Never destroyed: holds of objects that outlive main still release.
    static auto* held = new std::map<std::string, SharedLock>;
    return *held;
}

// Opens and locks the file; -1 when it cannot be used.
int lockFile(const std::string& path)
{
    // The runtime directory is shared: a link or anything but a regular file
    // under the name is not used.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        fd = -1;
        errno = EINVAL;
    }
    if (fd < 0) {
        debugLog(2, "ControllerHold - cannot use lock file %s (%s): controller not held", path.c_str(),
                 std::strerror(errno));
        return -1;
    }
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR)
            continue;
        debugLog(2, "ControllerHold - cannot lock %s (%s): controller not held", path.c_str(), std::strerror(errno));
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::string ControllerHold::lockPath(Controller* controller)
{
    auto* id = controller ? dynamic_cast<TriModeCtrlId*>(controller->getControllerId()) : nullptr;
    if (!id)
        return std::string();
    char name[96];
    std::snprintf(name, sizeof name, "/run/lock/vt8ctl-pci-%x-%x-%x.lock", static_cast<unsigned>(id->getPciBus()),
                  static_cast<unsigned>(id->getPciDevice()), static_cast<unsigned>(id->getPciFunction()));
    char mapped[4096];
    const char* where = vt8Platform().fixedPath(name, mapped, sizeof mapped);
    return where ? std::string(where) : std::string();
}

void ControllerHold::take(Controller* controller)
{
    if (taken_)
        return;
    taken_ = true;
    const std::string path = lockPath(controller);
    if (path.empty())
        return;
    SharedLock& lock = locks()[path];
    if (lock.holds == 0) {
        lock.fd = lockFile(path);
        if (lock.fd < 0) {
            locks().erase(path);
            return;
        }
        debugLog(4, "ControllerHold - controller held (%s)", path.c_str());
    }
    ++lock.holds;
    path_ = path;
}

bool ControllerHold::takeForChange(Controller* controller, bool changed)
{
    if (taken_)
        return false;
    take(controller);
    return !changed;
}

void ControllerHold::release()
{
    taken_ = false;
    if (path_.empty())
        return;
    auto it = locks().find(path_);
    path_.clear();
    if (it == locks().end() || --it->second.holds > 0)
        return;
    ::close(it->second.fd);   // closing the only descriptor ends the lock
    locks().erase(it);
}
