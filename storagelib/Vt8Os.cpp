// Operating-system primitives of the library: mutexes, pauses and the sysfs
// lookups (honouring SYSFS_PATH). Every file, link and directory access goes
// through the platform seam so that the emulator can serve it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "storagelib/Vt8Internal.h"
#include "storagelib/platform/Vt8Platform.h"

namespace {

// Also the capacity that vt_get_sysfs_bus_path and vt_get_sysfs_class_path expect of their
// callers' buffers, as they take no size.
constexpr size_t kPathSize = 256;

// Reads the first line (at most 63 characters) of a small attribute file.
bool readFirstLine(const char* path, char* out, size_t size)
{
    ssize_t count = 0;
    char buffer[64] = {0};
    // One byte of the buffer is held back for the terminator. An empty file counts as a failure,
    // but a file that begins with a line break gives an empty text and true.
    if (vt_read_attribute(path, buffer, sizeof buffer - 1, &count) != 0 || count <= 0)
        return false;
    buffer[count] = '\0';
    buffer[std::strcspn(buffer, "\r\n")] = '\0';
    std::snprintf(out, size, "%s", buffer);
    return true;
}

// The number of a SCSI host folder ("host<decimal>", nothing after it).
bool hostNumberOf(const char* name, uint32_t* number)
{
    // The digit is demanded here because strtoul would also accept blanks or a sign, as in
    // "host-1".
    if (std::strncmp(name, "host", 4) != 0 || name[4] < '0' || name[4] > '9')
        return false;
    // strtoul reports overflow through errno and does not clear it on success, so an old value
    // would look like a failure.
    errno = 0;
    char* end = nullptr;
    const unsigned long value = std::strtoul(name + 4, &end, 10);
    if (errno != 0 || *end != '\0' || value > UINT32_MAX)
        return false;
    *number = static_cast<uint32_t>(value);
    return true;
}

}  // namespace

// Makes the mutex recursive: a thread that holds it may lock it again, and must release it as many
// times as it acquired it. The attribute object is destroyed whether or not the mutex was made,
// and a failure there is only logged, since the mutex does not depend on it any more.
uint32_t initMutex(pthread_mutex_t* mutex)
{
    pthread_mutexattr_t attr;
    int err = pthread_mutexattr_init(&attr);
    if (err != 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: pthread_mutexattr_init failed!! err 0x%x", __func__, err);
        return VT8_STATUS_MUTEX_INIT_FAILED;
    }
    uint32_t rc = 0;
    err = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    if (err != 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: pthread_mutexattr_settype failed!! err 0x%x", __func__, err);
        rc = VT8_STATUS_MUTEX_INIT_FAILED;
    } else {
        err = pthread_mutex_init(mutex, &attr);
        if (err != 0) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: pthread_mutex_init failed!! err 0x%x", __func__, err);
            rc = VT8_STATUS_MUTEX_INIT_FAILED;
        }
    }
    err = pthread_mutexattr_destroy(&attr);
    if (err != 0)
        vt8DebugLog(VT8_DBG_ERROR, "%s: pthread_mutexattr_destroy failed!! err 0x%x", __func__, err);
    return rc;
}

uint32_t acquireMutex(pthread_mutex_t* mutex)
{
    return pthread_mutex_lock(mutex) == 0 ? 0 : VT8_STATUS_LOCK_FAILED;
}

uint32_t releaseMutex(pthread_mutex_t* mutex)
{
    return pthread_mutex_unlock(mutex) == 0 ? 0 : VT8_STATUS_LOCK_FAILED;
}

// The mutex must be unlocked and no longer in use; POSIX leaves destroying a locked one undefined.
uint32_t destroyMutex(pthread_mutex_t* mutex)
{
    return pthread_mutex_destroy(mutex) == 0 ? 0 : VT8_STATUS_LOCK_FAILED;
}

void vt8SleepMs(uint32_t ms)
{
    // Whoever waits expects something to change: nothing kept stays.
    vt8ForgetAllAnswers();
    vt8Platform().sleepMs(ms);
}

// There is nothing to release here: the call logs the controller index, or 0 for a null
// controller, and reports success.
uint32_t closeHandle(VT8_CTRL_T* ctrl)
{
    vt8DebugLog(VT8_DBG_DETAIL, "%s: Discover Controller Handle= 0x%x", __func__, ctrl ? ctrl->osCtrlIndex : 0);
    return 0;
}

// Works on the system calls directly, not through vt8Platform(). The text in out is complete on Ok
// and empty on every other result, and Ok with an empty text means an empty file. Missing also
// stands for a file that exists but cannot be opened.
Vt8FileRead vt8ReadRegularFile(const char* path, size_t maxBytes, std::string& out)
{
    out.clear();
    struct stat st;
    if (path == nullptr || ::stat(path, &st) != 0)
        return Vt8FileRead::Missing;
    // Looked at before the open, so that no FIFO is opened (a writer waiting
    // on it would be let through) and no device either, and again on the
    // descriptor, which is what is read.
    if (!S_ISREG(st.st_mode))
        return Vt8FileRead::NotRegular;
    // Should the path become a FIFO after the check above, O_NONBLOCK keeps the open from waiting
    // for a writer; O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return Vt8FileRead::Missing;
    Vt8FileRead result = Vt8FileRead::Ok;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        result = Vt8FileRead::NotRegular;
    } else if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > maxBytes) {
        // A file of exactly maxBytes is still read.
        result = Vt8FileRead::TooLarge;
    } else {
        // The length seen at the open bounds the read: a file that grows
        // meanwhile is read as it was.
        const size_t length = static_cast<size_t>(st.st_size);
        out.assign(length, '\0');
        size_t done = 0;
        // One read may deliver less than was asked for, so the loop goes on until the length is
        // reached. A return of 0 before that means the file has shrunk, which ends as ReadFailed
        // below instead of handing out a partial text.
        while (done < length) {
            const ssize_t n = ::read(fd, &out[done], length - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        if (done < length) {
            out.clear();
            result = Vt8FileRead::ReadFailed;
        }
    }
    ::close(fd);
    return result;
}

// Returns 1 in every case, unlike the functions here that return 0 for success; a path longer than
// the buffer is cut.
int getOsConfFilePath(char* buffer, size_t size)
{
    std::memset(buffer, 0, size);
    std::snprintf(buffer, size, "%s/%s", "/var/log", "vantorum8conf.ini");
    return 1;
}

// The root for all sysfs paths built here: SYSFS_PATH if set, else "/sys". The environment value
// is cut to 255 characters even in a larger buffer.
uint32_t vt_get_sysfs_mnt_path(char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0)
        return 0x10020002;
    std::memset(buffer, 0, size);
    const char* env = std::getenv("SYSFS_PATH");
    if (env != nullptr) {
        size_t limit = size - 1;
        if (limit > kPathSize - 1)
            limit = kPathSize - 1;
        std::snprintf(buffer, limit + 1, "%s", env);
        size_t n = std::strlen(buffer);
        // Callers append "/bus/" or "/class/", so trailing slashes go: "/tmp/sys//" becomes
        // "/tmp/sys".
        while (n > 0 && buffer[n - 1] == '/')
            buffer[--n] = '\0';
    } else {
        std::snprintf(buffer, size, "/sys");
    }
    return 0;
}

// Makes a single read and adds no terminator, so callers that want text must leave a byte for it.
// The count may be less than length, and it is not written when the open fails, which is why
// callers preset it to 0.
uint32_t vt_read_attribute(const char* path, void* buffer, size_t length, ssize_t* count)
{
    const Vt8Platform& os = vt8Platform();
    int fd = os.open(path, O_RDONLY);
    if (fd < 0) {
        vt8DebugLog(VT8_DBG_WARN, "%s: open %s failed", __func__, path);
        return 0x10020003;
    }
    ssize_t n = os.read(fd, buffer, length);
    if (count)
        *count = n;
    os.close(fd);
    if (n < 0) {
        vt8DebugLog(VT8_DBG_WARN, "%s: read from %s failed", __func__, path);
        return 0x10020003;
    }
    return 0;
}

uint32_t vt_get_sysfs_link(const char* link, char* target, size_t targetSize)
{
    if (link == nullptr || target == nullptr || targetSize == 0)
        return 0x10020003;
    // A path that does not fit is refused, never cut short: the shorter
    // path would name another device, or none. The target is written only
    // whole.
    char path[kPathSize];
    const size_t linkLength = std::strlen(link);
    if (linkLength >= sizeof path)
        return 0x10020003;
    std::memcpy(path, link, linkLength + 1);
    char contents[kPathSize + 1] = {0};
    ssize_t n = vt8Platform().readlink(path, contents, kPathSize);
    // readlink neither terminates the text nor reports a cut, so a result that fills all 256 bytes
    // may be incomplete and is refused.
    if (n <= 0 || n >= static_cast<ssize_t>(kPathSize))
        return 0x10020003;
    contents[n] = '\0';

    std::string resolved;
    if (contents[0] == '/') {
        resolved = contents;
    } else {
        // A relative text names a path from the link's own folder: each
        // "." stays there, each ".." goes up one folder (never above the
        // root), any other name goes down into it.
        const char* slash = std::strrchr(path, '/');
        if (slash == nullptr)
            return 0x10020003;
        // The walk starts in the link's folder. For "/sys/bus/pci/devices/0000:3b:00.0" pointing
        // to "../../../devices/pci0000:3a/0000:3b:00.0", three steps up from
        // "/sys/bus/pci/devices" leave "/sys", and the remaining names give
        // "/sys/devices/pci0000:3a/0000:3b:00.0".
        resolved.assign(path, static_cast<size_t>(slash - path));
        for (const char* at = contents; *at != '\0';) {
            const char* end = std::strchr(at, '/');
            const size_t length = end ? static_cast<size_t>(end - at) : std::strlen(at);
            const std::string name(at, length);
            // Without a slash left, rfind gives npos; the minimum turns that into the current
            // size, so nothing is erased and no exception is thrown.
            if (name == "..")
                resolved.erase(std::min(resolved.size(), resolved.rfind('/')));
            else if (!name.empty() && name != ".")
                resolved += "/" + name;
            at += length + (end ? 1 : 0);
        }
        if (resolved.empty())
            resolved = "/";
    }
    // An equal size is refused too, because the terminator needs one byte: at most 255 characters
    // pass.
    if (resolved.size() >= std::min(kPathSize, targetSize))
        return 0x10020003;
    std::memcpy(target, resolved.c_str(), resolved.size() + 1);
    return 0;
}

int vt_is_path_dir(const char* path)
{
    if (path == nullptr)
        return 0;
    int r = vt8Platform().isDirectory(path);
    if (r < 0)
        vt8DebugLog(VT8_DBG_WARN, "%s: stat on %s failed ", __func__, path);
    return r == 1 ? 1 : 0;
}

// Only the success of readlink matters, so it does no harm if the target does not fit the buffer.
int vt_is_path_link(const char* path)
{
    if (path == nullptr)
        return 0;
    char buffer[kPathSize];
    return vt8Platform().readlink(path, buffer, sizeof buffer) >= 0 ? 1 : 0;
}

// A symbolic link gives 0 even when it leads to a regular file. Whatever exists and is neither
// directory nor link counts as a file.
int vt_is_path_file(const char* path)
{
    if (path == nullptr)
        return 0;
    if (vt8Platform().isDirectory(path) != 0)
        return 0;   // a directory, or missing
    return vt_is_path_link(path) ? 0 : 1;
}

// The buffer must hold at least kPathSize bytes. It keeps the built path, such as "/sys/bus/pci",
// even when the folder does not exist and the call fails.
uint32_t vt_get_sysfs_bus_path(char* buffer, const char* bus)
{
    if (vt_get_sysfs_mnt_path(buffer, kPathSize) != 0)
        return 0x10020003;
    vt8AppendBounded(buffer, kPathSize, "/bus/");
    vt8AppendBounded(buffer, kPathSize, bus);
    return vt_is_path_dir(buffer) ? 0 : 0x10020003;
}

uint32_t vt_get_sysfs_class_path(char* buffer, const char* className)
{
    if (vt_get_sysfs_mnt_path(buffer, kPathSize) != 0)
        return 0x10020002;
    vt8AppendBounded(buffer, kPathSize, "/class/");
    vt8AppendBounded(buffer, kPathSize, className);
    return vt_is_path_dir(buffer) ? 0 : 0x10020003;
}

// Gives the last name of a path and ignores one trailing slash: "/a/b/" gives "b". It works on a
// copy, as the trailing slash is cut off in place.
uint32_t vt_get_name_from_path(const char* path, char* name, size_t size)
{
    if (path == nullptr || name == nullptr || size == 0)
        return 0x10020003;
    char copy[kPathSize];
    std::snprintf(copy, sizeof copy, "%s", path);
    char* slash = std::strrchr(copy, '/');
    if (slash == nullptr)
        return 0x10020003;
    if (slash[1] == '\0') {
        *slash = '\0';
        slash = std::strrchr(copy, '/');
        if (slash == nullptr)
            return 0x10020003;
    }
    std::snprintf(name, size, "%s", slash + 1);
    return 0;
}

// Finds the SCSI host whose proc_name matches the driver and whose unique_id equals the
// controller's osCtrlIndex. The first match wins, and hostNo is written only then, so on a failure
// the caller's value stays.
uint32_t vt_sysfs_get_host_no(uint32_t ctrlId, uint32_t* hostNo)
{
    VT8_CTRL_T* ctrl = nullptr;
    getSystemCtrlWithoutMutex(ctrlId, &ctrl);
    if (ctrl == nullptr)
        return VT8_STATUS_INVALID_CTRL_ID;
    char classPath[kPathSize];
    uint32_t rc = vt_get_sysfs_class_path(classPath, "scsi_host");
    if (rc != 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s:vt_get_sysfs_class_path failed with ravl=0x%x", __func__, rc);
        return 0x10020003;
    }
    const Vt8Platform& os = vt8Platform();
    void* dir = os.opendir(classPath);
    if (dir == nullptr)
        return 0x10020003;
    uint32_t result = 0x10020003;
    while (const char* entry = os.readdir(dir)) {
        if (std::strcmp(entry, ".") == 0 || std::strcmp(entry, "..") == 0)
            continue;
        // The folder is known by its whole number: host 300 is not host 44.
        uint32_t host = 0;
        if (!hostNumberOf(entry, &host))
            continue;
        // Holds the longest case uncut: 255 characters of class path, a slash, a 255-character
        // entry and "/proc_name" make 521, plus the terminator, of 544 bytes.
        char path[2 * kPathSize + 32];
        char text[64];
        std::snprintf(path, sizeof path, "%s/%s/proc_name", classPath, entry);
        // Only the first 6 characters are compared, so a longer name with the same beginning also
        // passes.
        if (!readFirstLine(path, text, sizeof text) || std::strncmp(text, VT8_DRIVER_PROC_NAME, 6) != 0)
            continue;
        std::snprintf(path, sizeof path, "%s/%s/unique_id", classPath, entry);
        if (!readFirstLine(path, text, sizeof text))
            continue;
        if (std::strtoul(text, nullptr, 10) == ctrl->osCtrlIndex) {
            *hostNo = host;
            result = 0;
            break;
        }
    }
    os.closedir(dir);
    return result;
}

// Splits a PCI address of the form segment:bus:device.function, all hexadecimal: "0000:3b:00.1"
// gives segment 0, bus 59, device 0, function 1. strtok_r writes into busId, so it must be a
// modifiable copy. A missing piece leaves its output untouched and the call still returns 0.
uint32_t GetBDFfromBusId(uint32_t* bus, uint8_t* device, uint8_t* function, char* busId, uint32_t* segment)
{
    if (busId == nullptr) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: bus_id is NULL", __func__);
        return VT8_STATUS_NULL_POINTER;
    }
    char* save = nullptr;
    char* piece = strtok_r(busId, ":", &save);
    if (piece != nullptr)
        *segment = static_cast<uint32_t>(std::strtoul(piece, nullptr, 16));
    piece = strtok_r(nullptr, ":", &save);
    if (piece != nullptr)
        *bus = static_cast<uint32_t>(std::strtoul(piece, nullptr, 16));
    piece = strtok_r(nullptr, ".", &save);
    if (piece != nullptr)
        *device = static_cast<uint8_t>(std::strtoul(piece, nullptr, 16) & 0xFF);
    piece = strtok_r(nullptr, "", &save);
    if (piece != nullptr)
        *function = static_cast<uint8_t>(std::strtoul(piece, nullptr, 16) & 0xFF);
    return 0;
}

// Copies the first length bytes of the controller's PCI configuration space into buffer, which
// must have room for them. The device is found by comparing its four address parts with the name
// each link in the bus folder leads to. The buffer is written only on success.
uint32_t vt_sysfs_get_pci_info(uint32_t ctrlId, void* buffer, size_t length)
{
    char devices[kPathSize];
    uint32_t rc = vt_get_sysfs_bus_path(devices, "pci");
    if (rc != 0)
        return rc;
    vt8AppendBounded(devices, sizeof devices, "/devices");

    const size_t page = 4096;
    auto* data = static_cast<uint8_t*>(std::calloc(1, page + 1));
    if (data == nullptr) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: calloc failed", __func__);
        return VT8_STATUS_NO_MEMORY;
    }
    const Vt8Platform& os = vt8Platform();
    void* dir = os.opendir(devices);
    if (dir == nullptr) {
        std::free(data);
        return 0x10020003;
    }
    VT8_CTRL_T* ctrl = nullptr;
    getSystemCtrlWithoutMutex(ctrlId, &ctrl);
    // The folder and the data block are both held by now, so this early return has to release them
    // itself.
    if (ctrl == nullptr) {
        os.closedir(dir);
        std::free(data);
        return VT8_STATUS_INVALID_CTRL_ID;
    }

    uint32_t result = 0x10020003;
    while (const char* entry = os.readdir(dir)) {
        if (std::strcmp(entry, ".") == 0 || std::strcmp(entry, "..") == 0)
            continue;
        char path[kPathSize] = {0};
        vt8AppendBounded(path, sizeof path, devices);
        vt8AppendBounded(path, sizeof path, "/");
        vt8AppendBounded(path, sizeof path, entry);
        if (!vt_is_path_link(path))
            continue;
        char target[kPathSize] = {0};
        if (vt_get_sysfs_link(path, target, sizeof target) != 0)
            continue;
        if (target[0] == '\0')
            std::snprintf(target, sizeof target, "%s", path);
        char busId[64];
        if (vt_get_name_from_path(target, busId, sizeof busId) != 0)
            continue;
        // Reset for each entry, because GetBDFfromBusId leaves the parts it does not find
        // unchanged and a previous device's numbers would remain.
        uint32_t bus = 0;
        uint8_t device = 0, function = 0;
        uint32_t segment = 0;
        GetBDFfromBusId(&bus, &device, &function, busId, &segment);
        // The segment counts as well, since bus numbers repeat between segments.
        if (bus != ctrl->pciBus || device != ctrl->pciDevice || function != ctrl->pciFunction ||
            segment != ctrl->pciSegment)
            continue;

        vt8AppendBounded(path, sizeof path, "/config");
        if (!vt_is_path_file(path)) {
            // Nothing read is nothing to show: a missing configuration, or
            // a folder in its place, fails as a short one does.
            vt8DebugLog(VT8_DBG_ERROR, "%s: %s is not a file", __func__, path);
            // The address has matched, so no other entry is tried; leaving by break reaches the
            // common release below.
            result = 0x10020003;
            break;
        }
        ssize_t count = 0;
        if (vt_read_attribute(path, data, page, &count) != 0) {
            result = 0x10020003;
            break;
        }
        // At most 4096 bytes were read, so a larger length fails here. Linux gives a process
        // without privileges only the first 64 bytes, so asking for 256 fails there too.
        if (count < 0 || static_cast<size_t>(count) < length) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: PCI config space buffer from sysfs not complete, len 0x%x ", __func__,
                        static_cast<unsigned>(count));
            result = 0x10020003;
            break;
        }
        std::memcpy(buffer, data, length > page ? page : length);
        result = 0;
        break;
    }
    os.closedir(dir);
    std::free(data);
    return result;
}
