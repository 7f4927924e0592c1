#include "output/os/WholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <vector>

#include "output/os/FileIO.h"
#include "output/os/PendingFiles.h"

namespace {

constexpr int kMostLinks = 40;        // as the system follows them
constexpr size_t kKeptNameBytes = 200; // of the target's name in the temporary one
constexpr int kNameTries = 100;

// The folder part of a path ("" for none, "/" kept) and its last part.
void splitName(const std::string& path, std::string& folder, std::string& last)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder.clear();
        last = path;
        return;
    }
    folder = path.substr(0, slash + 1);
    last = path.substr(slash + 1);
}

// A user's name with every link along its last part followed, so that the
// file is made where writing through the name would put it (a link to
// nothing names the file it would create). The name as given when the
// links do not end.
std::string followLinks(const std::string& name)
{
    std::string path = name;
    for (int i = 0; i < kMostLinks; ++i) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        std::vector<char> target(PATH_MAX + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), PATH_MAX);
        if (n <= 0)
            return path;
        const std::string to(target.data(), static_cast<size_t>(n));
        std::string folder, last;
        splitName(path, folder, last);
        path = to[0] == '/' ? to : folder + to;
    }
    return name;
}

FileHandle* handleOf(std::FILE* file)
{
    FileHandleLibStdC* handle = new FileHandleLibStdC();
    handle->setFile(file);
    return handle;
}

bool writeAll(int fd, const char* p, size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, p, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = EIO;
        if (n <= 0)
            return false;
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// Copies what remains of from into the descriptor to.
bool copyRest(int from, int to)
{
    std::vector<char> chunk(1u << 16);
    for (;;) {
        const ssize_t n = ::read(from, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!writeAll(to, chunk.data(), static_cast<size_t>(n)))
            return false;
    }
}

}  // namespace

WholeFile::WholeFile(int folder, const std::string& name, Name kind, Content content)
    : folder_(folder), name_(kind == Name::User ? followLinks(name) : name), kind_(kind), content_(content)
{
}

WholeFile::~WholeFile() { discard(); }

const char WholeFile::kCouldNotWrite[] = "Could not write ";

std::string WholeFile::failureText(const std::string& shown) const
{
    return reason_.empty() ? failureText(shown, EIO) : kCouldNotWrite + shown + ": " + reason_;
}

std::string WholeFile::failureText(const std::string& shown, int err)
{
    return kCouldNotWrite + shown + ": " + std::strerror(err != 0 ? err : EIO);
}

bool WholeFile::toldAsWrite(const std::string& text) { return text.rfind(kCouldNotWrite, 0) == 0; }

ssize_t WholeFile::writeThrough(void* self, const char* bytes, size_t length)
{
    WholeFile* file = static_cast<WholeFile*>(self);
    if (writeAll(file->fd_, bytes, length))
        return static_cast<ssize_t>(length);
    file->fail(errno);
    return 0;   // the stream's error
}

int WholeFile::closeThrough(void* self)
{
    WholeFile* file = static_cast<WholeFile*>(self);
    const int fd = file->fd_;
    file->fd_ = -1;
    return ::close(fd);
}

bool WholeFile::attach(int fd)
{
    fd_ = fd;
    cookie_io_functions_t through = {};
    through.write = &WholeFile::writeThrough;
    through.close = &WholeFile::closeThrough;
    std::FILE* file = ::fopencookie(this, "w", through);
    if (file == nullptr) {
        fail(errno);
        fd_ = -1;
        return false;
    }
    handle_.reset(handleOf(file));
    return true;
}

void WholeFile::fail(int err)
{
    failed_ = true;
    if (reason_.empty())
        reason_ = std::strerror(err != 0 ? err : EIO);
}

void WholeFile::fail(const char* why)
{
    failed_ = true;
    if (reason_.empty())
        reason_ = why;
}

void WholeFile::Closer::operator()(FileHandle* handle) const { FileIO::getInstance()->close(handle); }

std::FILE* WholeFile::stdioFile() const { return FileIO::stdioFile(handle_.get()); }

bool WholeFile::targetAccepted(bool* exists)
{
    *exists = false;
    struct stat st;
    if (::fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return true;
        fail(errno);
        return false;
    }
    *exists = true;
    if (S_ISDIR(st.st_mode)) {
        fail(EISDIR);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        // Only a user's name may stand for a FIFO or a device (a link was
        // followed already: one still here is a loop).
        if (S_ISLNK(st.st_mode)) {
            fail("a symbolic link stands under its name");
            return false;
        }
        if (kind_ != Name::User) {
            fail("it is not a regular file");
            return false;
        }
        inPlace_ = true;
        return true;
    }
    // A file with a second name would part from it; one this user could
    // not write is not replaced either.
    if (kind_ == Name::Own && st.st_nlink != 1) {
        fail("the file has another name");
        return false;
    }
    // Bytes of the program's own are added only to a file of this user.
    if (kind_ == Name::Own && content_ == Content::Append && st.st_uid != ::geteuid()) {
        fail("the file is another user's");
        return false;
    }
    if (::faccessat(folder_, name_.c_str(), W_OK, AT_EACCESS) != 0) {
        fail(errno);
        return false;
    }
    replaced_ = true;
    mode_ = st.st_mode & 07777;
    owner_ = st.st_uid;
    group_ = st.st_gid;
    return true;
}

bool WholeFile::copyTargetIn()
{
    const int from = ::openat(folder_, name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (from < 0) {
        fail(errno);
        return false;
    }
    struct stat st;
    std::FILE* file = stdioFile();
    const bool regular = ::fstat(from, &st) == 0 && S_ISREG(st.st_mode);
    if (!regular)
        fail("it is not a regular file");
    const bool copied = regular && file != nullptr && std::fflush(file) == 0 && copyRest(from, fd_);
    if (regular && !copied)
        fail(errno);
    ::close(from);
    return copied;
}

bool WholeFile::open()
{
    discard();
    failed_ = false;
    reason_.clear();
    inPlace_ = replaced_ = false;
    if (name_.empty()) {
        fail(ENOENT);
        return false;
    }
    bool exists = false;
    if (!targetAccepted(&exists))
        return false;
    if (inPlace_) {
        // Nothing can stand beside a device: the bytes wait in an unnamed
        // file until commit.
        std::FILE* unnamed = std::tmpfile();
        const int fd = unnamed != nullptr ? ::fcntl(::fileno(unnamed), F_DUPFD_CLOEXEC, 0) : -1;
        if (fd < 0)
            fail(errno);
        if (unnamed != nullptr)
            std::fclose(unnamed);
        if (fd >= 0 && !attach(fd))
            ::close(fd);
        return handle_ != nullptr;
    }
    std::string folder, last;
    splitName(name_, folder, last);
    if (last.empty()) {
        fail(EISDIR);
        return false;
    }
    const mode_t mode = kind_ == Name::Own ? 0644 : 0666;
    int fd = -1;
    {
        // A signal that ends the run removes the file: it is noted as soon
        // as it is made, before a signal can come between.
        pendingfiles::SignalsHeld held;
        for (int i = 0; fd < 0 && i < kNameTries; ++i) {
            struct timespec now;
            ::clock_gettime(CLOCK_REALTIME, &now);
            char tail[32];
            std::snprintf(tail, sizeof tail, ".%lx%04x.part", static_cast<unsigned long>(now.tv_nsec) ^
                                                                   static_cast<unsigned long>(::getpid()),
                          static_cast<unsigned>(i));
            temp_ = folder + "." + last.substr(0, kKeptNameBytes) + tail;
            fd = ::openat(folder_, temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            if (fd < 0 && errno != EEXIST)
                break;
        }
        if (fd < 0) {
            fail(errno);
            temp_.clear();
            return false;
        }
        pending_ = pendingfiles::note(folder_, temp_.c_str());
    }
    // A file put in another's place keeps its mode (and, for root, whose it
    // is).
    if (replaced_) {
        if (::geteuid() == 0 && ::fchown(fd, owner_, group_) != 0)
            mode_ &= 0777;
        ::fchmod(fd, static_cast<mode_t>(mode_));
    }
    if (!attach(fd)) {
        ::close(fd);
        removeTemp();
        return false;
    }
    if (content_ == Content::Append && exists && !copyTargetIn()) {
        discard();
        return false;
    }
    return true;
}

bool WholeFile::write(const void* bytes, size_t length)
{
    std::FILE* file = stdioFile();
    if (file == nullptr || (length > 0 && bytes == nullptr)) {
        fail(EBADF);
        return false;
    }
    if (length > 0 && std::fwrite(bytes, 1, length, file) != length)
        fail(errno);
    return !failed_;
}

bool WholeFile::deliverInPlace()
{
    std::FILE* file = stdioFile();
    errno = 0;
    if (std::fflush(file) != 0 || std::ferror(file) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) {
        fail(errno);
        return false;
    }
    const int flags = O_WRONLY | O_CLOEXEC | (content_ == Content::Append ? O_APPEND : O_TRUNC);
    const int to = ::openat(folder_, name_.c_str(), flags);
    if (to < 0) {
        fail(errno);
        return false;
    }
    const bool copied = copyRest(fd_, to);
    if (!copied)
        fail(errno);
    if (::close(to) != 0)
        fail(errno);
    return !failed_;
}

bool WholeFile::commit()
{
    std::FILE* file = stdioFile();
    if (file == nullptr) {
        fail(EBADF);
        return false;
    }
    bool done = !failed_;
    if (done && inPlace_) {
        done = deliverInPlace();
    } else if (done) {
        errno = 0;
        done = std::fflush(file) == 0 && std::ferror(file) == 0 && ::fsync(fd_) == 0;
        if (!done)
            fail(errno);
        // The name is looked at again: what was planted meanwhile stays.
        bool exists = false;
        done = done && targetAccepted(&exists);
        if (done && inPlace_) {
            fail("it is not a regular file");
            done = false;
        }
        // Closed whatever went before: its answer counts while all went well.
        errno = 0;
        const bool closed = FileIO::getInstance()->close(handle_.release()) == 0;
        if (done && !closed) {
            fail(errno);
            done = false;
        }
        if (done) {
            pendingfiles::SignalsHeld held;
            if (::renameat(folder_, temp_.c_str(), folder_, name_.c_str()) != 0) {
                fail(errno);
                done = false;
            } else {
                pendingfiles::forget(pending_);
                pending_ = -1;
                temp_.clear();
            }
        }
    }
    discard();
    return done;
}

void WholeFile::removeTemp()
{
    if (temp_.empty() && pending_ < 0)
        return;
    pendingfiles::SignalsHeld held;
    if (!temp_.empty())
        ::unlinkat(folder_, temp_.c_str(), 0);
    temp_.clear();
    pendingfiles::forget(pending_);
    pending_ = -1;
}

void WholeFile::discard()
{
    handle_.reset();
    removeTemp();
}
