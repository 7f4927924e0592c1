#include "controller/ControllerHold.h"

#include "controller/Controller.h"
#include "controller/ControllerId.h"
#include "facade/VantorumFacade.h"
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

// The folder of the controllers' locks, as a real system names it.
constexpr char kLockFolder[] = "/run/vt8ctl";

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

// Why a lock could not be used: the file at fault and the reason.
struct Refusal {
    std::string path;
    std::string reason;
};

// What of a file's owner and mode makes it unfit, or empty when it is fit:
// a file of another user, or one that another user may write.
std::string unfitOwner(const struct stat& st, bool folder)
{
    if (st.st_uid != ::geteuid())
        return "Owned by another user";
    if (folder && (st.st_mode & 022) != 0)
        return "Writable by other users";
    return std::string();
}

// Opens the folder of the locks, made with mode 0700 when it is missing:
// a folder (not a link) of this user that no one else may write. -1 with
// the refusal when it cannot be used.
int openFolder(const std::string& folder, Refusal& refusal)
{
    refusal.path = folder;
    const bool made = ::mkdir(folder.c_str(), 0700) == 0;
    if (!made && errno != EEXIST) {
        refusal.reason = std::strerror(errno);
        return -1;
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        refusal.reason = std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        refusal.reason = std::strerror(errno);
    else if (!S_ISDIR(st.st_mode))
        refusal.reason = std::strerror(ENOTDIR);
    else
        refusal.reason = unfitOwner(st, true);
    // A folder made now takes back what the umask took of its owner's bits.
    if (refusal.reason.empty() && made && ::fchmod(fd, 0700) != 0)
        refusal.reason = std::strerror(errno);
    if (!refusal.reason.empty()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Opens and locks one lock file of the folder, waiting while another
// program holds it: a regular file (not a link) of this user. -1 with the
// refusal when it cannot be used.
int lockFile(const std::string& folder, const std::string& name, Refusal& refusal)
{
    const int dir = openFolder(folder, refusal);
    if (dir < 0)
        return -1;
    refusal.path = folder + "/" + name;
    // Never blocks on a planted FIFO; the lock call itself still waits.
    int fd = ::openat(dir, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    const int openError = errno;
    ::close(dir);
    if (fd < 0) {
        refusal.reason = std::strerror(openError);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        refusal.reason = std::strerror(errno);
    else if (!S_ISREG(st.st_mode))
        refusal.reason = "Not a regular file";
    else
        refusal.reason = unfitOwner(st, false);
    while (refusal.reason.empty() && ::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR)
            refusal.reason = std::strerror(errno);
    if (!refusal.reason.empty()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The platform's place of a fixed path; empty when it has none.
std::string placed(const char* path)
{
    char mapped[4096];
    const char* where = vt8Platform().fixedPath(path, mapped, sizeof mapped);
    return where ? std::string(where) : std::string();
}

// The lock file's name in the folder.
std::string lockName(Controller* controller)
{
    auto* id = controller ? dynamic_cast<TriModeCtrlId*>(controller->getControllerId()) : nullptr;
    if (!id)
        return std::string();
    char name[64];
    std::snprintf(name, sizeof name, "pci-%x-%x-%x.lock", static_cast<unsigned>(id->getPciBus()),
                  static_cast<unsigned>(id->getPciDevice()), static_cast<unsigned>(id->getPciFunction()));
    return name;
}

}  // namespace

// The failure of a hold: it is logged and becomes the last command's
// outcome, in one sentence that names the file and the reason.
uint32_t ControllerHold::refuse(const std::string& path, const std::string& reason)
{
    failure_ = "Could not hold the controller: " + path + ": " + reason;
    debugLog(2, "ControllerHold - %s", failure_.c_str());
    return VantorumFacade::failOwnStep(failure_);
}

uint32_t ControllerHold::take(Controller* controller)
{
    if (taken_)
        return 0;
    const std::string name = lockName(controller);
    if (name.empty())
        return refuse(kLockFolder, "No controller to hold");
    const std::string folder = placed(kLockFolder);
    if (folder.empty())
        return refuse(kLockFolder, std::strerror(ENAMETOOLONG));
    const std::string path = folder + "/" + name;
    SharedLock& lock = locks()[path];
    if (lock.holds == 0) {
        Refusal refusal;
        lock.fd = lockFile(folder, name, refusal);
        if (lock.fd < 0) {
            locks().erase(path);
            return refuse(refusal.path, refusal.reason);
        }
        debugLog(4, "ControllerHold - controller held (%s)", path.c_str());
    }
    ++lock.holds;
    path_ = path;
    taken_ = true;
    return 0;
}

uint32_t ControllerHold::takeForChange(Controller* controller, bool changed, bool& reread)
{
    reread = false;
    if (taken_)
        return 0;
    const uint32_t status = take(controller);
    reread = status == 0 && !changed;
    return status;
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
