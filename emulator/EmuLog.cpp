#include "emulator/EmuLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace vt8emu {

namespace {

int logFd()
{
    static int fd = [] {
        const char* path = std::getenv("VT8_EMULATOR_LOG");
        if (!path || !*path) return -1;
        return ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }();
    return fd;
}

}  // namespace

bool requestLogEnabled() { return logFd() >= 0; }

void logRequest(const json& entry)
{
    int fd = logFd();
    if (fd < 0) return;
    // One write per line: lines of concurrent processes never interleave.
    // A request that changed the state says so: the log then tells the
    // actions of a command from its reads.
    std::string line;
    if (State::instance().changedInRequest()) {
        json marked = entry;
        marked["changed"] = true;
        line = jsonText(marked) + "\n";
    } else {
        line = jsonText(entry) + "\n";
    }
    const char* p = line.data();
    size_t left = line.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
}

}  // namespace vt8emu
