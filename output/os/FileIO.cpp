#include "output/os/FileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>

namespace {

FILE* fileOf(FileHandle* handle) {
    FileHandleLibStdC* own = dynamic_cast<FileHandleLibStdC*>(handle);
    return own ? own->getFile() : nullptr;
}

}  // namespace

FileIO* FileIO::getInstance() {
    static FileIOLibStdC instance;
    return &instance;
}

int FileIO::getFileSize(const char* path, long* size) {
    NamedFileStatus status = NamedFileStatus::Ok;
    unsigned long length = 0;
    FileHandle* handle = openNamed(path, static_cast<unsigned long>(LONG_MAX), &status, &length);
    if (handle == nullptr)
        return -1;
    getInstance()->close(handle);
    *size = static_cast<long>(length);
    return 0;
}

namespace {

// The descriptor of a file the user named, open for reading and known to be
// a regular file of at most maxBytes; -1 with the reason otherwise.
int openNamedDescriptor(const char* name, unsigned long maxBytes, NamedFileStatus* status, unsigned long* size) {
    struct stat st;
    if (name == nullptr || ::stat(name, &st) != 0) {
        *status = NamedFileStatus::CannotOpen;
        return -1;
    }
    // Looked at before the open, so that no device is opened (an open may
    // rewind a tape), and again on the descriptor, which is what is read.
    if (!S_ISREG(st.st_mode)) {
        *status = NamedFileStatus::NotRegularFile;
        return -1;
    }
    int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *status = NamedFileStatus::CannotOpen;
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *status = NamedFileStatus::NotRegularFile;
        return -1;
    }
    if (st.st_size < 0 || static_cast<unsigned long>(st.st_size) > maxBytes) {
        ::close(fd);
        *status = NamedFileStatus::TooLarge;
        return -1;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    *status = NamedFileStatus::Ok;
    *size = static_cast<unsigned long>(st.st_size);
    return fd;
}

}  // namespace

FileHandle* FileIO::openNamed(const char* name, unsigned long maxBytes, NamedFileStatus* status,
                              unsigned long* size) {
    NamedFileStatus ignored;
    unsigned long length = 0;
    if (status == nullptr) status = &ignored;
    int fd = openNamedDescriptor(name, maxBytes, status, &length);
    if (fd < 0) return nullptr;
    FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        ::close(fd);
        *status = NamedFileStatus::CannotOpen;
        return nullptr;
    }
    if (size != nullptr) *size = length;
    FileHandleLibStdC* handle = new FileHandleLibStdC();
    handle->setFile(file);
    return handle;
}

NamedFileStatus FileIO::readNamed(const char* name, unsigned long maxBytes, std::string& out) {
    out.clear();
    NamedFileStatus status = NamedFileStatus::Ok;
    unsigned long length = 0;
    int fd = openNamedDescriptor(name, maxBytes, &status, &length);
    if (fd < 0) return status;
    // The length measured at the open bounds the read: a file that grows
    // meanwhile is read as it was, one that shrinks is not read whole.
    out.assign(length, '\0');
    size_t done = 0;
    while (done < length) {
        ssize_t n = ::read(fd, &out[done], length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    if (done < length) {
        std::fill(out.begin(), out.end(), '\0');
        out.clear();
        return NamedFileStatus::ReadFailed;
    }
    return NamedFileStatus::Ok;
}

std::string FileIO::namedFileRefusal(NamedFileStatus status, const std::string& name, unsigned long maxBytes) {
    switch (status) {
    case NamedFileStatus::NotRegularFile:
        return "File " + name + " is not a regular file.";
    case NamedFileStatus::TooLarge:
        return "File " + name + " is too large: at most " + std::to_string(maxBytes) + " bytes are accepted.";
    default:
        return std::string();
    }
}

FileHandle* FileIOLibStdC::open(const char* name, const char* mode) {
    if (name == nullptr || mode == nullptr) return nullptr;
    FILE* file = std::fopen(name, mode);
    if (file == nullptr) return nullptr;
    FileHandleLibStdC* handle = new FileHandleLibStdC();
    handle->setFile(file);
    return handle;
}

int FileIOLibStdC::close(FileHandle* handle) {
    FileHandleLibStdC* own = dynamic_cast<FileHandleLibStdC*>(handle);
    if (own == nullptr) return 0;
    int rc = own->getFile() ? std::fclose(own->getFile()) : 0;
    delete own;
    return rc;
}

int FileIOLibStdC::read(void* buffer, int itemSize, int itemCount, FileHandle* handle) {
    FILE* file = fileOf(handle);
    if (file == nullptr || buffer == nullptr || itemSize <= 0 || itemCount <= 0) return 0;
    return static_cast<int>(std::fread(buffer, static_cast<size_t>(itemSize), static_cast<size_t>(itemCount), file));
}

int FileIOLibStdC::write(const void* buffer, int itemSize, int itemCount, FileHandle* handle) {
    FILE* file = fileOf(handle);
    if (file == nullptr || buffer == nullptr || itemSize <= 0 || itemCount <= 0) return 0;
    return static_cast<int>(std::fwrite(buffer, static_cast<size_t>(itemSize), static_cast<size_t>(itemCount), file));
}

int FileIOLibStdC::seek(FileHandle* handle, long offset, int origin) {
    FILE* file = fileOf(handle);
    if (file == nullptr) return 0;
    if (origin == kSeekFromStart) {
        origin = SEEK_SET;
    } else if (origin == kSeekFromEnd) {
        origin = SEEK_END;
    }
    return std::fseek(file, offset, origin);
}

long FileIOLibStdC::tell(FileHandle* handle) {
    FILE* file = fileOf(handle);
    return file ? std::ftell(file) : 0;
}

int FileIOLibStdC::printf(FileHandle* handle, const char* format, ...) {
    FILE* file = fileOf(handle);
    if (file == nullptr || format == nullptr) return 0;
    va_list args;
    va_start(args, format);
    int rc = std::vfprintf(file, format, args);
    va_end(args);
    return rc;
}

char* FileIOLibStdC::gets(char* buffer, int size, FileHandle* handle) {
    FILE* file = fileOf(handle);
    if (file == nullptr || buffer == nullptr || size <= 0) return nullptr;
    return std::fgets(buffer, size, file);
}

int FileIOLibStdC::error(FileHandle* handle) {
    FILE* file = fileOf(handle);
    return file ? std::ferror(file) : 0;
}

int FileIOLibStdC::scanf(FileHandle* handle, const char* format, ...) {
    FILE* file = fileOf(handle);
    if (file == nullptr || format == nullptr) return 0;
    va_list args;
    va_start(args, format);
    int rc = std::vfscanf(file, format, args);
    va_end(args);
    return rc;
}

int FileIOLibStdC::eof(FileHandle* handle) {
    FILE* file = fileOf(handle);
    return file ? std::feof(file) : 0;
}

int FileIOLibStdC::remove(const char* name) { return name ? std::remove(name) : -1; }

int FileIOLibStdC::rename(const char* oldName, const char* newName) {
    return (oldName && newName) ? std::rename(oldName, newName) : -1;
}

int FileIOLibStdC::flush(FileHandle* handle) {
    FILE* file = fileOf(handle);
    return file ? std::fflush(file) : 0;
}

namespace {

// A file the program names by itself: no symbolic link is followed and
// anything but a regular file is refused (non-blocking, so that a FIFO
// under the name cannot hold the open). Truncated only once known regular.
FileHandle* openOwnFile(const char* name, int flags, bool truncate, const char* mode) {
    if (name == nullptr) return nullptr;
    int fd = ::open(name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | flags, 0644);
    if (fd < 0) return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (truncate && ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return nullptr;
    }
    int fileFlags = ::fcntl(fd, F_GETFL);
    if (fileFlags != -1) ::fcntl(fd, F_SETFL, fileFlags & ~O_NONBLOCK);
    FILE* file = ::fdopen(fd, mode);
    if (file == nullptr) {
        ::close(fd);
        return nullptr;
    }
    FileHandleLibStdC* handle = new FileHandleLibStdC();
    handle->setFile(file);
    return handle;
}

}  // namespace

FileHandle* FileIOLibStdC::openOwnAppend(const char* name) { return openOwnFile(name, O_APPEND, false, "a"); }

FileHandle* FileIOLibStdC::openOwnWrite(const char* name) { return openOwnFile(name, 0, true, "wb"); }

int FileIOLibStdC::writeWhole(FileHandle* handle, const void* data, size_t length) {
    FILE* file = fileOf(handle);
    if (file == nullptr || data == nullptr) return -1;
    if (std::fflush(file) != 0) return -1;
    const int fd = ::fileno(file);
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t n = ::write(fd, p, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        p += n;
        length -= static_cast<size_t>(n);
    }
    return 0;
}
