// The seam table of the emulator: device nodes and sysfs files of the
// emulated controllers are served from the state file; every other path
// and descriptor is passed to the real system.
#include "emulator/EmulatorPlatform.h"

#include "emulator/EmuDisks.h"
#include "emulator/EmuMpi.h"
#include "emulator/EmuState.h"
#include "emulator/EmuSysfs.h"
#include "storagelib/abi/Vt8Driver.h"

#include <dirent.h>
#include <cstdlib>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vt8emu {

namespace {

// Descriptors of emulated files start far above any real descriptor.
constexpr int kFirstVirtualFd = 1 << 24;

struct OpenFile {
    bool bsg = false;
    bool legacy = false;
    std::string disk;   // an emulated /dev/sd* disk
    int controller = -1;
    std::string content;
    size_t pos = 0;
};

struct DirHandle {
    bool emulated = false;
    DIR* real = nullptr;
    std::vector<std::string> names;
    size_t next = 0;
    std::string current;
};

std::mutex& tableMutex()
{
    static std::mutex m;
    return m;
}

// The state is one tree per process, and the library reaches it from more
// than one thread (its event monitor reads sysfs, event workers send
// requests while the caller sends its own): one caller at a time.
std::recursive_mutex& stateMutex()
{
    static std::recursive_mutex m;
    return m;
}

// The node at path in the state as it stands now.
VNode currentNode(const char* path)
{
    std::lock_guard<std::recursive_mutex> lock(stateMutex());
    State::instance().refresh();
    return lookupPath(path);
}

std::map<int, OpenFile>& files()
{
    static std::map<int, OpenFile> f;
    return f;
}

int nextFd = kFirstVirtualFd;

bool isVirtualFd(int fd) { return fd >= kFirstVirtualFd; }

int emuOpen(const char* path, int flags)
{
    if (!path) {
        errno = EFAULT;
        return -1;
    }
    if (!isEmulatedPath(path)) return ::open(path, flags | O_CLOEXEC, 0644);
    VNode node = currentNode(path);
    OpenFile f;
    switch (node.type) {
    case NodeType::Missing:
        errno = ENOENT;
        return -1;
    case NodeType::Dir:
        errno = EISDIR;
        return -1;
    case NodeType::Link:
        errno = ELOOP;
        return -1;
    case NodeType::File:
        if ((flags & O_ACCMODE) != O_RDONLY) {
            errno = EACCES;
            return -1;
        }
        f.content = node.content;
        break;
    case NodeType::BsgDevice:
        f.bsg = true;
        f.controller = node.controller;
        break;
    case NodeType::LegacyDevice:
        f.legacy = true;
        break;
    case NodeType::Disk:
        f.disk = node.disk;
        f.controller = node.controller;
        break;
    }
    std::lock_guard<std::mutex> lock(tableMutex());
    int fd = nextFd++;
    files()[fd] = f;
    return fd;
}

int emuClose(int fd)
{
    if (!isVirtualFd(fd)) return ::close(fd);
    std::lock_guard<std::mutex> lock(tableMutex());
    if (files().erase(fd) == 0) {
        errno = EBADF;
        return -1;
    }
    return 0;
}

bool findFile(int fd, OpenFile& out)
{
    std::lock_guard<std::mutex> lock(tableMutex());
    auto it = files().find(fd);
    if (it == files().end()) return false;
    out = it->second;
    return true;
}

// SG_IO version 4 on a bsg node: a driver command or an MPI request; 0 or
// an errno.
int bsgRequest(Vt8SgIoV4* h)
{
    if (!h || h->guard != 'Q' || h->protocol != 0 || h->subprotocol != 2 || !h->request || h->request_len < 16)
        return EINVAL;
    h->driver_status = h->transport_status = h->device_status = 0;
    h->response_len = 0;
    h->din_resid = h->dout_resid = 0;
    const uint8_t* packet = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(h->request));
    auto* din = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(h->din_xferp));
    auto* dout = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(h->dout_xferp));
    size_t dinLength = din ? h->din_xfer_len : 0;
    size_t doutLength = dout ? h->dout_xfer_len : 0;
    State& state = State::instance();

    if (packet[0] == VT8_BSG_DRV_CMD) {
        if (h->request_len < sizeof(Vt8BsgDrvCmd)) return EINVAL;
        const auto* cmd = reinterpret_cast<const Vt8BsgDrvCmd*>(packet);
        int index = state.findByBsgNode(cmd->nodeNumber);
        if (index < 0) return ENODEV;
        return answerDriverCommand(static_cast<size_t>(index), cmd->nodeNumber, cmd->opcode, din, dinLength, dout,
                                   doutLength);
    }
    if (packet[0] != VT8_BSG_MPI_CMD || h->request_len < 24) return EINVAL;
    const auto* cmd = reinterpret_cast<const Vt8BsgMpiCmd*>(packet);
    size_t count = cmd->numEntries;
    if (count == 0 || 24 + 8 * count > h->request_len) return EINVAL;
    int index = state.findByBsgNode(cmd->nodeNumber);
    if (index < 0) return ENODEV;
    MpiRequest req;
    req.index = static_cast<size_t>(index);
    req.node = cmd->nodeNumber;
    req.timeout = cmd->timeout;
    size_t outAt = 0;
    size_t inAt = 0;
    req.buffers.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        Vt8BsgBufEntry e;
        std::memcpy(&e, packet + 24 + 8 * i, sizeof e);
        MpiBuffer b;
        b.type = e.bufType;
        b.length = e.bufLength;
        switch (e.bufType) {
        case VT8_BUF_TYPE_RAID_MGMT_CMD:
        case VT8_BUF_TYPE_DATA_OUT:
        case VT8_BUF_TYPE_MPI_REQUEST:
            if (outAt + e.bufLength > doutLength) return EINVAL;
            b.data = const_cast<uint8_t*>(dout) + outAt;
            outAt += e.bufLength;
            break;
        case VT8_BUF_TYPE_RAID_MGMT_RESPONSE:
        case VT8_BUF_TYPE_DATA_IN:
        case VT8_BUF_TYPE_MPI_REPLY_OR_STATUS:
        case VT8_BUF_TYPE_ERROR_RESPONSE:
            if (inAt + e.bufLength > dinLength) return EINVAL;
            b.data = din + inAt;
            inAt += e.bufLength;
            break;
        default:
            break;   // listed only: no data moves
        }
        if (e.bufType == VT8_BUF_TYPE_MPI_REQUEST) {
            req.message = b.data;
            req.messageLength = b.length;
        } else {
            req.buffers.push_back(b);
        }
    }
    const int rc = answerMpi(req);
    // The driver tells a short transfer by its residual: the bytes at the
    // end of the data-in area that were not moved.
    uint32_t residual = 0;
    for (size_t i = req.buffers.size(); rc == 0 && i-- > 0;) {
        const MpiBuffer& b = req.buffers[i];
        if (b.type != VT8_BUF_TYPE_RAID_MGMT_RESPONSE && b.type != VT8_BUF_TYPE_DATA_IN &&
            b.type != VT8_BUF_TYPE_MPI_REPLY_OR_STATUS && b.type != VT8_BUF_TYPE_ERROR_RESPONSE)
            continue;
        const uint32_t unfilled = b.unfilled < b.length ? b.unfilled : b.length;
        residual += unfilled;
        if (unfilled < b.length)
            break;
    }
    h->din_resid = static_cast<int32_t>(residual);
    return rc;
}

// The legacy control node: the packets carry the controller's position and
// the addresses of the caller's buffers, which are read and written in
// place; 0 or an errno.
int legacyRequest(unsigned long request, void* arg)
{
    State& state = State::instance();
    if (!arg) return EFAULT;
    int rc = 0;
    if (request == VT8_IOCTL_LEGACY_DRV_CMD) {
        const auto* cmd = static_cast<const Vt8LegacyDrvCmd*>(arg);
        int index = state.findByOsIndex(cmd->ctrlIndex);
        if (index < 0) return ENODEV;
        auto* in = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(cmd->dataInAddr));
        auto* out = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(cmd->dataOutAddr));
        rc = answerDriverCommand(static_cast<size_t>(index), state.bsgNode(static_cast<size_t>(index)), cmd->opcode,
                                 in, in ? cmd->dataInLength : 0, out, out ? cmd->dataOutLength : 0);
    } else if (request == VT8_IOCTL_LEGACY_MPI_CMD) {
        const auto* cmd = static_cast<const Vt8LegacyMpiCmd*>(arg);
        int index = state.findByOsIndex(cmd->ctrlIndex);
        const auto* list = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(cmd->bufEntryList));
        if (index < 0 || !list || !cmd->mpiMsgBuf || cmd->bufEntryListSize < 8) return index < 0 ? ENODEV : EINVAL;
        size_t n = list[0];
        if (vt8BufEntryListSize(n) > cmd->bufEntryListSize) return EINVAL;
        MpiRequest req;
        req.index = static_cast<size_t>(index);
        req.node = state.bsgNode(req.index);
        req.timeout = cmd->timeout;
        req.message = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(cmd->mpiMsgBuf));
        req.messageLength = 4u * cmd->msgWords;
        for (size_t i = 0; i < n; ++i) {
            Vt8BufEntry e;
            std::memcpy(&e, list + 8 + 16 * i, sizeof e);
            MpiBuffer b;
            b.type = e.bufType;
            b.length = e.bufLength;
            b.data = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(e.buffer));
            if (!b.data) b.length = 0;
            req.buffers.push_back(b);
        }
        rc = answerMpi(req);
    } else {
        return ENOTTY;
    }
    return rc;
}

// One ioctl on an emulated node; 0 or an errno.
int answerIoctl(int fd, unsigned long request, void* arg)
{
    OpenFile f;
    if (!findFile(fd, f)) return EBADF;
    if (f.legacy) return legacyRequest(request, arg);
    if (!f.disk.empty()) {
        OsDisk disk;
        bool partition = false;
        if (!findOsDisk(f.disk, disk, &partition)) return ENODEV;
        return osDiskIoctl(disk, partition, request, arg);
    }
    if (!f.bsg) return ENOTTY;
    if (request == VT8_IOCTL_SG_IO) return bsgRequest(static_cast<Vt8SgIoV4*>(arg));
    return ENOTTY;
}

int emuIoctl(int fd, unsigned long request, void* arg)
{
    if (!isVirtualFd(fd)) return ::ioctl(fd, request, arg);
    // Each ioctl is one request of the emulated controller: it sees every
    // earlier one, of this process or another, and saves its changes once.
    int err = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(stateMutex());
        err = State::instance().request([&] { return answerIoctl(fd, request, arg); });
    }
    if (err) {
        errno = err;
        return -1;
    }
    return 0;
}

ssize_t emuRead(int fd, void* buf, size_t n)
{
    if (!isVirtualFd(fd)) return ::read(fd, buf, n);
    std::lock_guard<std::mutex> lock(tableMutex());
    auto it = files().find(fd);
    if (it == files().end()) {
        errno = EBADF;
        return -1;
    }
    OpenFile& f = it->second;
    if (f.bsg || f.legacy || !f.disk.empty()) {
        errno = EINVAL;
        return -1;
    }
    size_t left = f.content.size() - f.pos;
    size_t k = n < left ? n : left;
    std::memcpy(buf, f.content.data() + f.pos, k);
    f.pos += k;
    return static_cast<ssize_t>(k);
}

ssize_t emuReadlink(const char* path, char* buf, size_t n)
{
    if (!path) {
        errno = EFAULT;
        return -1;
    }
    if (!isEmulatedPath(path)) return ::readlink(path, buf, n);
    VNode node = currentNode(path);
    if (node.type == NodeType::Missing) {
        errno = ENOENT;
        return -1;
    }
    if (node.type != NodeType::Link) {
        errno = EINVAL;
        return -1;
    }
    size_t k = node.link.size() < n ? node.link.size() : n;
    std::memcpy(buf, node.link.data(), k);
    return static_cast<ssize_t>(k);
}

int emuIsDirectory(const char* path)
{
    if (!path) return -1;
    if (!isEmulatedPath(path)) {
        struct stat st {};
        if (::lstat(path, &st) != 0) return -1;
        return S_ISDIR(st.st_mode) ? 1 : 0;
    }
    VNode node = currentNode(path);
    if (node.type == NodeType::Missing) return -1;
    return node.type == NodeType::Dir ? 1 : 0;
}

void* emuOpendir(const char* path)
{
    if (!path) {
        errno = EFAULT;
        return nullptr;
    }
    auto* h = new DirHandle;
    if (!isEmulatedPath(path)) {
        h->real = ::opendir(path);
        if (!h->real) {
            int err = errno;
            delete h;
            errno = err;
            return nullptr;
        }
        return h;
    }
    VNode node = currentNode(path);
    if (node.type != NodeType::Dir) {
        delete h;
        errno = node.type == NodeType::Missing ? ENOENT : ENOTDIR;
        return nullptr;
    }
    h->emulated = true;
    h->names = {".", ".."};
    h->names.insert(h->names.end(), node.entries.begin(), node.entries.end());
    return h;
}

const char* emuReaddir(void* dir)
{
    auto* h = static_cast<DirHandle*>(dir);
    if (!h) return nullptr;
    if (!h->emulated) {
        struct dirent* e = ::readdir(h->real);
        return e ? e->d_name : nullptr;
    }
    if (h->next >= h->names.size()) return nullptr;
    h->current = h->names[h->next++];
    return h->current.c_str();
}

int emuClosedir(void* dir)
{
    auto* h = static_cast<DirHandle*>(dir);
    if (!h) {
        errno = EBADF;
        return -1;
    }
    int rc = h->real ? ::closedir(h->real) : 0;
    delete h;
    return rc;
}

// /dev and /sys are served here as they are named; /var/log is looked for
// beside the state file, so that nothing of the host's leaks in, and the
// program's folder of lock files is kept beside it: /run/vt8ctl[/<name>] is
// <state file>.vt8ctl[/<name>], so that two emulated systems never share
// one. The program makes and checks that folder itself, as on a real system.
const char* emuFixedPath(const char* abs, char* buf, size_t n)
{
    if (!abs) return abs;
    auto under = [](const std::string& path, const std::string& dir) {
        return path.compare(0, dir.size(), dir) == 0 && (path.size() == dir.size() || path[dir.size()] == '/');
    };
    const std::string varLog = "/var/log";
    const std::string lockFolder = "/run/vt8ctl";
    std::string path = abs;
    std::string mapped;
    const std::string statePath = State::instance().path();
    if (under(path, varLog)) {
        size_t slash = statePath.rfind('/');
        std::string dir = slash == std::string::npos ? "." : statePath.substr(0, slash);
        mapped = dir + "/var/log" + path.substr(varLog.size());
    } else if (under(path, lockFolder)) {
        mapped = statePath + ".vt8ctl" + path.substr(lockFolder.size());
    } else {
        return abs;
    }
    if (!buf || n == 0) return abs;
    if (mapped.size() >= n) {
        buf[0] = '\0';   // too long: name nothing rather than the host's file
        return buf;
    }
    std::memcpy(buf, mapped.c_str(), mapped.size() + 1);
    return buf;
}

void emuSleepMs(unsigned) {}
void emuSleepSeconds(unsigned) {}

// The kernel log of the emulated host: the state file's "kernelLog" lines
// (as "dmesg -T" prints them), never the host's own. A file without them
// has an empty log.
int emuKernelLog(char** text, size_t* length)
{
    if (text == nullptr || length == nullptr) return -1;
    std::string all;
    const json& root = State::instance().root();
    auto it = root.find("kernelLog");
    if (it != root.end())
        for (const json& line : *it) all += line.get<std::string>() + "\n";
    char* copy = static_cast<char*>(std::malloc(all.size() + 1));
    if (copy == nullptr) return -1;
    std::memcpy(copy, all.c_str(), all.size() + 1);
    *text = copy;
    *length = all.size();
    return 0;
}

}  // namespace

}  // namespace vt8emu

const Vt8Platform* vt8EmulatorPlatform()
{
    using namespace vt8emu;
    static const Vt8Platform table = {emuOpen,     emuClose,    emuIoctl,     emuRead,     emuReadlink,
                                      emuIsDirectory, emuOpendir, emuReaddir, emuClosedir, emuFixedPath,
                                      emuSleepMs,  emuSleepSeconds, emuKernelLog};
    State::instance();   // load and check the state file now
    return &table;
}

const Vt8Platform* vt8EmulatorWhenRequested()
{
    const char* state = std::getenv("VT8_EMULATOR");
    if (state == nullptr || state[0] == '\0')
        return nullptr;
    return vt8EmulatorPlatform();
}
