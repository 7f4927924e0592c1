/*
 * Wraps stdio files in FileHandle objects and opens files and folders under two sets of rules.
 * Files the user names are opened for reading only if they are regular and within a size limit,
 * and are then read through a handle or whole into a string. Files the program names itself are
 * created or checked through a folder descriptor without following a link in the last place. In
 * both cases the decisive checks are made on the open descriptor, so they hold for the very file
 * that is used. A handle owns its stream until close frees both.
 */
#include "output/os/FileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <string>
#include <vector>

namespace {

// Gives nullptr for a null handle and for a handle of another class, so the methods below need a
// single test before they touch the stream.
FILE* fileOf(FileHandle* handle) {
    FileHandleLibStdC* own = dynamic_cast<FileHandleLibStdC*>(handle);
    return own ? own->getFile() : nullptr;
}

}  // namespace

// The instance is made at the first call and lives until the program ends; callers must not delete
// it.
FileIO* FileIO::getInstance() {
    static FileIOLibStdC instance;
    return &instance;
}

int FileIO::getFileSize(const char* path, long* size) {
    NamedFileStatus status = NamedFileStatus::Ok;
    unsigned long length = 0;
    // The limit of LONG_MAX makes the later cast to long lossless. The size comes from the opened
    // file's status, so no content is read.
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
    // stat follows links, so a link to a regular file is accepted here. A null name counts as a
    // file that cannot be opened.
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
    // O_NONBLOCK keeps the open from waiting if a FIFO has taken the name since the stat, and
    // O_NOCTTY keeps a terminal from becoming the controlling one.
    int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *status = NamedFileStatus::CannotOpen;
        return -1;
    }
    // This refills st from the descriptor, so the size tested and reported below belongs to the
    // file actually opened.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *status = NamedFileStatus::NotRegularFile;
        return -1;
    }
    // The sign is tested before the cast, which would turn a negative size into a huge one. The
    // limit itself is allowed: with maxBytes 100, a file of 100 bytes passes and one of 101 is
    // TooLarge.
    if (st.st_size < 0 || static_cast<unsigned long>(st.st_size) > maxBytes) {
        ::close(fd);
        *status = NamedFileStatus::TooLarge;
        return -1;
    }
    // Non-blocking mode was wanted for the open alone; the other status flags are kept.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    *status = NamedFileStatus::Ok;
    *size = static_cast<unsigned long>(st.st_size);
    return fd;
}

}  // namespace

// The caller owns the returned handle and ends it with close. Both status and size may be null,
// and size is set only on success.
FileHandle* FileIO::openNamed(const char* name, unsigned long maxBytes, NamedFileStatus* status,
                              unsigned long* size) {
    NamedFileStatus ignored;
    unsigned long length = 0;
    if (status == nullptr) status = &ignored;
    int fd = openNamedDescriptor(name, maxBytes, status, &length);
    if (fd < 0) return nullptr;
    // From here on the stream owns the descriptor, and fclose closes both. If fdopen fails, the
    // descriptor is still this function's to close.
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

// On any status but Ok, out is left empty. An empty file is Ok with an empty out, so only the
// status tells the two apart.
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
        // read may deliver less than asked for, so the loop goes on from done. An interrupted call
        // is repeated, while an end of file or another error leaves done short of length.
        ssize_t n = ::read(fd, &out[done], length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    if (done < length) {
        // clear() only resets the length, so the part already read is overwritten first.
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
    // The other statuses, CannotOpen and ReadFailed among them, give an empty text.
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

// Deletes the handle even when fclose reports an error, so the pointer must not be used again. A
// null handle or one of another class is left alone and gives 0.
int FileIOLibStdC::close(FileHandle* handle) {
    FileHandleLibStdC* own = dynamic_cast<FileHandleLibStdC*>(handle);
    if (own == nullptr) return 0;
    int rc = own->getFile() ? std::fclose(own->getFile()) : 0;
    delete own;
    return rc;
}

// Counts whole items, not bytes: with itemSize 4 and 10 bytes left, the result is 2. A short count
// can mean the end of the file or an error, which eof and error tell apart.
int FileIOLibStdC::read(void* buffer, int itemSize, int itemCount, FileHandle* handle) {
    FILE* file = fileOf(handle);
    if (file == nullptr || buffer == nullptr || itemSize <= 0 || itemCount <= 0) return 0;
    return static_cast<int>(std::fread(buffer, static_cast<size_t>(itemSize), static_cast<size_t>(itemCount), file));
}

// The items may still sit in the stream's buffer on return, so a failure to store them can first
// show in flush or close.
int FileIOLibStdC::write(const void* buffer, int itemSize, int itemCount, FileHandle* handle) {
    FILE* file = fileOf(handle);
    if (file == nullptr || buffer == nullptr || itemSize <= 0 || itemCount <= 0) return 0;
    return static_cast<int>(std::fwrite(buffer, static_cast<size_t>(itemSize), static_cast<size_t>(itemCount), file));
}

int FileIOLibStdC::seek(FileHandle* handle, long offset, int origin) {
    FILE* file = fileOf(handle);
    if (file == nullptr) return 0;
    // Only these two origins are translated; any other value goes to fseek as it is. The else
    // keeps a translated origin from being tested again.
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

// As with fgets, at most size - 1 characters are stored, a line feed that was read is kept, and
// nullptr marks an end of file with nothing read.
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

// Turns nonzero only after a read has run into the end, not when the position merely reaches it.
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

// Folder arguments go straight to openat, mkdirat and unlinkat, so the constant must equal the
// value those calls take for the working folder.
static_assert(FileIO::kWorkingFolder == AT_FDCWD, "the working folder is the system's own value");

// The stream is lent: it stays the handle's, and close is what ends it.
std::FILE* FileIO::stdioFile(FileHandle* handle) { return fileOf(handle); }

namespace {

// What an existing file under the name of a file of the program's own must
// be besides regular: this user's (mine), with no other name (single).
struct OwnFileRule {
    bool mine;
    bool single;
};

bool acceptedOwnFile(const struct stat& st, OwnFileRule rule) {
    return S_ISREG(st.st_mode) && (!rule.mine || st.st_uid == ::geteuid()) && (!rule.single || st.st_nlink == 1);
}

// A file the program names by itself, open for writing: made exclusively
// when new; else opened without following a link (non-blocking, so that a
// FIFO cannot hold the open), checked, and only then emptied (truncate).
FileHandle* openOwnFile(int folder, const char* name, int flags, OwnFileRule rule, bool truncate, const char* mode) {
    if (name == nullptr || *name == '\0') return nullptr;
    const int common = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | flags;
    // With O_EXCL the call fails if anything bears the name, even a dangling link. A file made
    // here is therefore new and skips the checks below.
    int fd = ::openat(folder, name, common | O_CREAT | O_EXCL, 0644);
    if (fd < 0) {
        // Only an existing name leads to the second open. That one lacks O_CREAT, so it fails if
        // the file has vanished in between.
        if (errno != EEXIST) return nullptr;
        fd = ::openat(folder, name, common);
        if (fd < 0) return nullptr;
        struct stat st;
        // The order matters: ftruncate runs only once the file is accepted, so a refused file
        // keeps its content. O_TRUNC in the open would empty it before the check.
        if (::fstat(fd, &st) != 0 || !acceptedOwnFile(st, rule) || (truncate && ::ftruncate(fd, 0) != 0)) {
            ::close(fd);
            return nullptr;
        }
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

// Makes one level (when missing) and opens it as a folder; follow: a link
// in its place is followed (a level the user named on the way).
int openLevel(int at, const std::string& level, bool follow, bool mineOnly) {
    // An existing entry is fine at this point; the open below refuses it through O_DIRECTORY if it
    // is not a folder.
    if (::mkdirat(at, level.c_str(), 0755) != 0 && errno != EEXIST) return -1;
    const int fd = ::openat(at, level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
    struct stat st;
    if (fd >= 0 && mineOnly && (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid())) {
        ::close(fd);
        // Set after the close, which could change errno itself.
        errno = EPERM;
        return -1;
    }
    return fd;
}

}  // namespace

FileHandle* FileIOLibStdC::openOwnAppend(int folder, const char* name, bool mineOnly) {
    // mineOnly switches on both rules, owner and single name. Nothing is truncated, and O_APPEND
    // puts each write at the current end of the file.
    return openOwnFile(folder, name, O_APPEND, {mineOnly, mineOnly}, false, "a");
}

FileHandle* FileIOLibStdC::openOwnWrite(int folder, const char* name) {
    // A file written whole with a second name would replace what that name
    // holds: refused like a link. Whose it is does not matter: it is
    // replaced.
    return openOwnFile(folder, name, 0, {false, true}, true, "wb");
}

// Creates the missing levels of name and returns a descriptor of the last one, which the caller
// owns and gives back through closeOwnFolder. A relative name starts at folder; an absolute one
// ignores it.
int FileIOLibStdC::openOwnFolder(int folder, const char* name, bool mineOnly) {
    if (name == nullptr) return -1;
    std::vector<std::string> levels;
    const std::string path(name);
    for (size_t from = 0; from < path.size();) {
        size_t end = path.find('/', from);
        if (end == std::string::npos) end = path.size();
        // Empty pieces are dropped, so "/a//b/" gives the levels "a" and "b". The names "" and "/"
        // give none and are refused below.
        if (end > from) levels.push_back(path.substr(from, end - from));
        from = end + 1;
    }
    if (levels.empty()) return -1;
    int at = folder;
    if (path[0] == '/') {
        at = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (at < 0) return -1;
    }
    // Each level in turn, from the folder the name starts in.
    for (size_t i = 0; i < levels.size(); ++i) {
        const bool last = i + 1 == levels.size();
        // Links are followed on the way but not at the last level, and only that level is checked
        // for its owner.
        const int next = openLevel(at, levels[i], !last, last && mineOnly);
        // Saved because the close on the next line may overwrite the reason openLevel failed.
        const int err = errno;
        // Each descriptor opened on the way is closed once the next level has been tried; folder
        // itself belongs to the caller and stays open.
        if (at != folder) ::close(at);
        if (next < 0) {
            errno = err;
            return -1;
        }
        at = next;
    }
    return at;
}

void FileIOLibStdC::closeOwnFolder(int folder) {
    // Negative values are ignored, so the -1 of a failed openOwnFolder may be passed in.
    if (folder >= 0) ::close(folder);
}

// Removes the name itself: for a link, the link goes and its target stays. With flags 0 a folder
// is not removed.
int FileIOLibStdC::removeOwn(int folder, const char* name) {
    return name != nullptr && ::unlinkat(folder, name, 0) == 0 ? 0 : -1;
}

int FileIOLibStdC::writeWhole(FileHandle* handle, const void* data, size_t length) {
    FILE* file = fileOf(handle);
    if (file == nullptr || data == nullptr) return -1;
    // Text still buffered in the stream must go out first, or the direct writes below would
    // overtake it.
    if (std::fflush(file) != 0) return -1;
    const int fd = ::fileno(file);
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t n = ::write(fd, p, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        // A write may take only part of the data: if 4 of 10 bytes go out, the next turn offers
        // the remaining 6. After an error, the part already written stays in the file.
        p += n;
        length -= static_cast<size_t>(n);
    }
    return 0;
}
