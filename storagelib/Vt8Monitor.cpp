// The event monitor: one thread per library instance, started at the first
// event registration and stopped at library exit, that notices new
// controller events and hands them to the registrations (notifyEventsHost).
// With the bsg nodes it compares the driver's event counter in sysfs once a
// second; with the legacy control node a child process owns the node's
// asynchronous notification and passes each signal through a pipe.
//
// The legacy path was never run against a real driver: the emulated driver
// offers no asynchronous notification, so the child cannot arm it there and
// the start fails as it would on a driver without it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "storagelib/Vt8Internal.h"
#include "storagelib/platform/Vt8Platform.h"

namespace {

constexpr char kEventCounter[] = "/sys/bus/pci/drivers/mpi3kv/event_counter";
constexpr uint8_t kChildArmed = 0xFF;
constexpr uint8_t kChildSignalled = 's';

struct ThreadArgs {
    int pipe[2] = {-1, -1};
    pollfd pollDescriptor{};
    pid_t pid = 0;
    pthread_t thread{};
    bool threadStarted = false;
    // Wakes the bsg monitor's one-second wait when the monitor stops.
    std::mutex waitMutex;
    std::condition_variable wake;
};

ThreadArgs* gpThreadArgs = nullptr;

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// The first line of the event counter (at most 63 characters); false when
// the file cannot be read.
bool readCounter(std::string& line)
{
    const Vt8Platform& os = vt8Platform();
    char path[512];
    const char* where = os.fixedPath(kEventCounter, path, sizeof path);
    int fd = os.open(where, O_RDONLY);
    if (fd < 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s:opening file failed", "bsg_monitor");
        return false;
    }
    char buffer[64] = {};
    ssize_t n = os.read(fd, buffer, sizeof buffer - 1);
    os.close(fd);
    if (n <= 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s:Data is NULL", "bsg_monitor");
        return false;
    }
    buffer[n] = '\0';
    line.assign(buffer, strcspn(buffer, "\n"));
    return true;
}

void* bsg_monitor(void* arg)
{
    auto* args = static_cast<ThreadArgs*>(arg);
    if (args == nullptr) {
        vt8DebugLog(VT8_DBG_ERROR, "%s:gpThreadArgs is NULL, exiting...", __func__);
        return nullptr;
    }
    std::string reference;
    bool haveReference = false;
    while (!gQuitAEN.load()) {
        std::string line;
        if (!readCounter(line))
            break;
        if (!haveReference) {
            reference = line;
            haveReference = true;
        } else if (line != reference) {
            reference = line;
            notifyEventsHost();
        }
        // A real second: this wait is the monitor's pace, not a library pause.
        std::unique_lock<std::mutex> lock(args->waitMutex);
        args->wake.wait_for(lock, std::chrono::milliseconds(1000), [] { return gQuitAEN.load() != 0; });
    }
    return nullptr;
}

void* monitor(void* arg)
{
    auto* args = static_cast<ThreadArgs*>(arg);
    if (args == nullptr) {
        vt8DebugLog(VT8_DBG_ERROR, "%s:gpThreadArgs is NULL, exiting...", __func__);
        return nullptr;
    }
    int emptyReads = 0;
    while (!gQuitAEN.load()) {
        args->pollDescriptor.revents = 0;
        int rc = ::poll(&args->pollDescriptor, 1, -1);
        if (rc < 0) {
            if (errno == EINTR) {
                vt8DebugLog(VT8_DBG_DETAIL, "%s: poll interrupted", __func__);
                continue;
            }
            if (args->pollDescriptor.revents & (POLLERR | POLLHUP | POLLNVAL)) {
                vt8DebugLog(VT8_DBG_ERROR, "%s: poll error, halting thread...", __func__);
                break;
            }
            continue;
        }
        if (args->pollDescriptor.revents & POLLNVAL)
            break;
        uint8_t byte = 0;
        ssize_t n = ::read(args->pollDescriptor.fd, &byte, 1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            vt8DebugLog(VT8_DBG_ERROR, "%s: read error", __func__);
            break;
        }
        if (n == 0) {
            vt8DebugLog(VT8_DBG_DETAIL, "%s: short read", __func__);
            if (++emptyReads >= 7)
                break;
            continue;
        }
        emptyReads = 0;
        vt8DebugLog(VT8_DBG_DETAIL, "%s: child has signalled. Check for AEN -- No Poll --", __func__);
        if (gQuitAEN.load())
            break;
        notifyEventsHost();
    }
    if (args->pid > 0) {
        vt8DebugLog(VT8_DBG_DETAIL, "%s: Sending SIGTERM to child process with pid 0x%x", __func__,
                    static_cast<unsigned>(args->pid));
        ::kill(args->pid, SIGTERM);
        args->pid = 0;
    }
    return nullptr;
}

// In the child: only calls that are safe after fork in a threaded process;
// any failure ends the child at once.
[[noreturn]] void childBody(ThreadArgs* args, int legacyFd)
{
    ::close(args->pipe[0]);
    ::setsid();
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGIO);
    sigaddset(&set, SIGTERM);
    if (::pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0)
        ::_exit(0);
    if (legacyFd >= 0) {
        if (::fcntl(legacyFd, F_SETOWN, ::getpid()) < 0)
            ::_exit(0);
        int flags = ::fcntl(legacyFd, F_GETFL);
        if (flags < 0 || ::fcntl(legacyFd, F_SETFL, flags | O_ASYNC) < 0)
            ::_exit(0);
    } else {
        ::_exit(0);
    }
    uint8_t armed = kChildArmed;
    while (::write(args->pipe[1], &armed, 1) < 0)
        if (errno != EINTR)
            ::_exit(0);
    for (;;) {
        int sig = 0;
        if (::sigwait(&set, &sig) != 0)
            ::_exit(0);
        if (sig == SIGTERM)
            ::_exit(0);
        uint8_t s = kChildSignalled;
        while (::write(args->pipe[1], &s, 1) < 0)
            if (errno != EINTR)
                ::_exit(0);
    }
}

pid_t forkEventChild(ThreadArgs* args)
{
    int legacyFd = gVT8Nodes.legacyOpen ? gVT8Nodes.ghKelvDev : -1;
    pid_t pid = ::fork();
    if (pid == 0)
        childBody(args, legacyFd);
    return pid;
}

uint32_t InitiateChildEventProcess(ThreadArgs* args)
{
    if (::pipe(args->pipe) != 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: failed to create Pipe!!", __func__);
        return VT8_STATUS_AEN_CHILD_FAILED;
    }
    args->pollDescriptor.fd = args->pipe[0];
    args->pollDescriptor.events = POLLIN;
    args->pid = forkEventChild(args);
    if (args->pid < 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: child creation failed!! gpThreadArgs->pid %d", __func__,
                    static_cast<int>(args->pid));
        args->pid = 0;
        return VT8_STATUS_AEN_CHILD_FAILED;
    }
    // The write end belongs to the child alone: with it closed here, a child
    // that ends is seen as the end of the pipe instead of a wait forever.
    closeFd(args->pipe[1]);
    uint8_t byte = 0;
    int empty = 0, pauses = 0;
    for (;;) {
        ssize_t n = ::read(args->pipe[0], &byte, 1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (n == 0) {
            if (++empty >= 6)
                break;
            continue;
        }
        if (byte == kChildArmed || ++pauses > 50)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (byte != kChildArmed) {
        vt8DebugLog(VT8_DBG_ERROR,
                    "%s: Did not get indication from child process that FASYNC was set on driver fd. Exiting...",
                    __func__);
        return VT8_STATUS_AEN_CHILD_FAILED;
    }
    return 0;
}

void stopChild(ThreadArgs* args)
{
    if (args->pid <= 0)
        return;
    ::kill(args->pid, SIGTERM);
    int status = 0;
    while (::waitpid(args->pid, &status, 0) < 0 && errno == EINTR) {
    }
    args->pid = 0;
}

}  // namespace

uint32_t createAenHandler()
{
    auto* args = new (std::nothrow) ThreadArgs();
    if (args == nullptr) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: memory alloc failed", __func__);
        return VT8_STATUS_NO_MEMORY;
    }
    gQuitAEN.store(0);
    args->pollDescriptor.fd = gVT8Nodes.ghKelvDev;
    args->pollDescriptor.events = POLLIN;
    uint32_t rc = 0;
    if (gVT8Nodes.bsgOpen) {
        rc = ::pthread_create(&args->thread, nullptr, bsg_monitor, args) == 0 ? 0 : VT8_STATUS_AEN_HANDLER_FAILED;
    } else {
        rc = InitiateChildEventProcess(args);
        if (rc == 0)
            rc = ::pthread_create(&args->thread, nullptr, monitor, args) == 0 ? 0 : VT8_STATUS_AEN_HANDLER_FAILED;
    }
    if (rc != 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: pthread_create failed", __func__);
        closeFd(args->pipe[0]);
        closeFd(args->pipe[1]);
        stopChild(args);
        delete args;
        return VT8_STATUS_AEN_HANDLER_FAILED;
    }
    args->threadStarted = true;
    gpThreadArgs = args;
    return 0;
}

void cleanUpAenHandler()
{
    gQuitAEN.store(1);
    ThreadArgs* args = gpThreadArgs;
    if (args == nullptr)
        return;
    if (args->pid > 0) {
        vt8DebugLog(VT8_DBG_DETAIL, "%s: Trying to kill gpThreadArgs->pid = 0x%x", __func__,
                    static_cast<unsigned>(args->pid));
        // The child's end closes the pipe, and the monitor ends with it.
        stopChild(args);
    } else {
        std::lock_guard<std::mutex> lock(args->waitMutex);
        args->wake.notify_all();
    }
    if (args->threadStarted && ::pthread_join(args->thread, nullptr) != 0)
        vt8DebugLog(VT8_DBG_ERROR, "%s: pthread_join failed, thread may have already exited, errno = %s", __func__,
                    std::strerror(errno));
    closeFd(args->pipe[0]);
    closeFd(args->pipe[1]);
    delete args;
    gpThreadArgs = nullptr;
}

uint32_t createEventThread(Vt8AenRegistration* registration)
{
    pthread_attr_t attr;
    int ret = ::pthread_attr_init(&attr);
    if (ret != 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s:pthread_attr_init failed, ret %d, errno %d", __func__, ret, errno);
        return VT8_STATUS_EVENT_THREAD_FAILED;
    }
    uint32_t rc = 0;
    ret = ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (ret != 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s:pthread_attr_setdetachstate failed, ret %d, errno %d", __func__, ret, errno);
        rc = VT8_STATUS_EVENT_THREAD_FAILED;
    } else {
        pthread_t thread;
        ret = ::pthread_create(&thread, &attr, eventWorkerThread, registration);
        if (ret != 0) {
            vt8DebugLog(VT8_DBG_ERROR, "%s:pthread_create failed, ret %d, errno %d", __func__, ret, errno);
            rc = VT8_STATUS_EVENT_THREAD_FAILED;
        }
    }
    if (::pthread_attr_destroy(&attr) != 0)
        vt8DebugLog(VT8_DBG_ERROR, "%s: pthread_attr_destroy failed, ret %d, errno %d", __func__, ret, errno);
    return rc;
}
