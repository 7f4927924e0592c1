// Writes a firmware image file for the benchmarks, the fuzz seeds and the
// README's examples:
//   make_fw_image package <file>      APP, FMC, BSP, BIOS and a manifest in a PLDM
//                                     package for the fixtures' controller
//   make_fw_image run <file>          one APP component
//   make_fw_image signed <file> <pem> two signed components, and the public key
//                                     that checks them into <pem>
// <file> is replaced when it exists. <pem> must be a new file or a public
// key that make_fw_image signed wrote (a PEM public key and nothing else),
// which the new key replaces; any other file, a link or a folder there is
// refused before anything is written (exit status 1) and left as it is.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/fw/FwImages.h"

namespace {

const char kUsage[] =
    "usage: make_fw_image package|run <file> | signed <file> <pem>\n"
    "  package  writes to <file> a PLDM package for the fixtures' controller\n"
    "  run      writes to <file> one APP component\n"
    "  signed   writes to <file> two signed components and to <pem> the public key\n"
    "           that checks them: <pem> must be a new file, or a public key that\n"
    "           make_fw_image signed wrote, which it replaces; any other file is\n"
    "           refused and left as it is\n";

// A public key file holds a few hundred bytes: a larger file is none.
constexpr size_t kLargestKeyFile = 64 * 1024;

int refuse(const std::string& pem, const std::string& why)
{
    std::fprintf(stderr, "make_fw_image: %s: %s; nothing written\n", pem.c_str(), why.c_str());
    return -1;
}

// Opens pem for the key: a new file, or one that holds a public key as this
// tool writes them (never through a link). The descriptor, or -1 after
// the refusal was printed.
int openKeyFile(const std::string& pem)
{
    int fd = ::open(pem.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0)
        return fd;
    if (errno != EEXIST)
        return refuse(pem, std::strerror(errno));
    fd = ::open(pem.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return refuse(pem, errno == ELOOP ? "is a link, not a public key file" : std::strerror(errno));
    struct stat st {};
    std::string text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) <= kLargestKeyFile) {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() <= kLargestKeyFile)
            text.append(buffer, static_cast<size_t>(n));
    }
    if (!fwtest::isPublicPem(text)) {
        ::close(fd);
        return refuse(pem, "exists and is not a public key that make_fw_image wrote");
    }
    return fd;
}

bool writeKey(int fd, const std::string& text)
{
    if (text.empty()) {
        errno = EIO;
        return false;
    }
    if (::ftruncate(fd, 0) != 0)
        return false;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 2 ? argv[1] : "";
    if (mode == "package") {
        fwtest::writeFile(argv[2], fwtest::standardPackage());
    } else if (mode == "run") {
        fwtest::writeFile(argv[2], fwtest::component("APP ", "8.12.2.0-00000-00001", 256));
    } else if (mode == "signed" && argc > 3) {
        const int fd = openKeyFile(argv[3]);
        if (fd < 0)
            return 1;
        fwtest::RsaKey key;
        fwtest::Bytes a = fwtest::component("APP ", "8.12.2.0-00000-00001", 256);
        fwtest::Bytes b = fwtest::component("FMC ", "8.12.2.0-00000-00001", 256);
        fwtest::sign(a, key);
        fwtest::sign(b, key);
        fwtest::writeFile(argv[2], fwtest::run({a, b}));
        bool written = writeKey(fd, key.publicPem());
        int error = errno;
        if (::close(fd) != 0 && written) {
            written = false;
            error = errno;
        }
        if (!written) {
            std::fprintf(stderr, "make_fw_image: %s: %s\n", argv[3], std::strerror(error));
            return 1;
        }
    } else {
        std::fputs(kUsage, stderr);
        return 2;
    }
    return 0;
}
