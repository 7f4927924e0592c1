/*
 * Mounts a 2 MiB tmpfs over a working folder and runs the tested program there, so that its writes
 * can meet a full disk. The constructor mounts; a failed mount leaves its reason in refusal_,
 * which also tells the destructor whether to unmount. Earlier files must be written before fill()
 * takes the space, then run() starts the program in that folder and files() reads back what it
 * left.
 */
#include "tests/e2e/FullDisk.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include <dirent.h>

namespace e2e {

namespace {

const char kFiller[] = ".filler";
// Room for a run's files and for what the tests leave there before.
const char kSize[] = "size=2m,mode=0755";

// Makes the parents only, outermost first: "a/b/c.log" gives "a", then "a/b". The result of mkdir
// is not checked, so a folder that already exists does no harm.
void makeFolders(const std::string& work, const std::string& name)
{
    for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
        ::mkdir((work + "/" + name.substr(0, slash)).c_str(), 0755);
}

void collect(const std::string& root, const std::string& sub, std::map<std::string, std::string>& out)
{
    DIR* dir = ::opendir((root + (sub.empty() ? "" : "/" + sub)).c_str());
    if (dir == nullptr)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string rel = sub.empty() ? name : sub + "/" + name;
        // rel is the path from the root, so these names are skipped at the top level only.
        if (rel == kFiller || rel == "marnexa2.log" || rel == "tovrise2.log")
            continue;
        struct stat st;
        // lstat does not follow links, so a symbolic link is listed as not regular.
        if (::lstat((root + "/" + rel).c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            collect(root, rel, out);
        } else if (S_ISREG(st.st_mode)) {
            std::ifstream in(root + "/" + rel, std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            out[rel] = bytes.str();
        } else {
            out[rel] = "<not a regular file>";
        }
    }
    ::closedir(dir);
}

}  // namespace

// work_ is built from top_, so top_ must stay declared before it.
FullDisk::FullDisk(const nlohmann::json& state) : work_(top_.file("work"))
{
    top_.write("state.json", state.dump(1));
    ::mkdir(work_.c_str(), 0755);
    if (::mount("tmpfs", work_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, kSize) != 0)
        refusal_ = std::string("cannot mount a small file system: ") + std::strerror(errno);
}

FullDisk::~FullDisk()
{
    // This runs before top_ is destroyed; MNT_DETACH detaches the mount even while it is busy.
    if (refusal_.empty())
        ::umount2(work_.c_str(), MNT_DETACH);
}

void FullDisk::write(const std::string& name, const std::string& bytes) const
{
    makeFolders(work_, name);
    std::ofstream out(path(name), std::ios::binary);
    out << bytes;
}

void FullDisk::fill(size_t free)
{
    const int fd = ::open(path(kFiller).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const std::vector<char> chunk(64 * 1024, 'f');
    off_t size = 0;
    for (;;) {
        const ssize_t n = ::write(fd, chunk.data(), chunk.size());
        if (n <= 0)
            break;
        // A short write counts too; the next one then fails and ends the loop. With free at 4096,
        // the file is cut by one page afterwards.
        size += n;
    }
    // The file system hands out whole pages: the filler holds every one.
    if (free > 0 && static_cast<off_t>(free) <= size)
        ::ftruncate(fd, size - static_cast<off_t>(free));
    ::close(fd);
}

vttest::RunResult FullDisk::run(const std::string& edition, const std::vector<std::string>& args) const
{
    vttest::RunOptions options;
    options.cwd = work_;
    options.env["VT8_EMULATOR"] = top_.file("state.json");
    return vttest::run(vttest::program(edition), args, options);
}

std::map<std::string, std::string> FullDisk::files() const
{
    std::map<std::string, std::string> out;
    collect(work_, std::string(), out);
    return out;
}

}  // namespace e2e
