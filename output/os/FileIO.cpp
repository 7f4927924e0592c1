#include "output/os/FileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
    FileIO* io = getInstance();
    FileHandle* handle = io->open(path, "rb");
    if (handle == nullptr)
        return -1;
    int rc = io->seek(handle, 0, kSeekFromEnd);
    long at = rc == 0 ? io->tell(handle) : -1;
    io->close(handle);
    if (at < 0)
        return -1;
    *size = at;
    return 0;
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
