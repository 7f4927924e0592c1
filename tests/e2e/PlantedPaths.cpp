/*
 * Puts an obstacle at a path a program is about to use, then checks after the run that the
 * obstacle and what it leads to are unchanged. Both planting functions go through plant, which
 * first builds the outside objects and differs between them only in the target it is given.
 * expectUntouched must get the same dir, at and kind as the planting call, since it compares
 * against the bytes and time stamp set there.
 */
#include "tests/e2e/PlantedPaths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <cerrno>

namespace e2e {

namespace {

// Far enough in the past that any write to the outside file moves its modification time visibly,
// even one that puts back the same bytes.
constexpr time_t kOldTime = 1000000000;
const char kOutsideBytes[] = "kept as it was\n";

void makeOutside(const vttest::TempDir& dir)
{
    dir.write("outside.txt", kOutsideBytes);
    const struct timespec times[2] = {{kOldTime, 0}, {kOldTime, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.file("outside.txt").c_str(), times, 0), 0);
    // EEXIST is accepted so that a second plant in the same dir can reuse the folder.
    ASSERT_TRUE(::mkdir(dir.file("outside").c_str(), 0755) == 0 || errno == EEXIST);
}

void plant(const vttest::TempDir& dir, const std::string& at, Plant kind, const std::string& target)
{
    makeOutside(dir);
    const std::string where = dir.file(at);
    // Each of these calls fails with EEXIST when the name is taken, so nothing may stand at the
    // path beforehand.
    switch (kind) {
    case Plant::Link:
        ASSERT_EQ(::symlink(dir.file(target).c_str(), where.c_str()), 0) << at;
        break;
    case Plant::Dangling:
        ASSERT_EQ(::symlink(dir.file("absent").c_str(), where.c_str()), 0) << at;
        break;
    case Plant::Fifo:
        ASSERT_EQ(::mkfifo(where.c_str(), 0644), 0) << at;
        break;
    case Plant::HardLink:
        // Both names now share one inode: its link count becomes 2, and writing in place through
        // either name changes the other.
        ASSERT_EQ(::link(dir.file(target).c_str(), where.c_str()), 0) << at;
        break;
    }
}

}  // namespace

const std::vector<PlantKind> kFilePlants = {{Plant::Link, "link to a file outside"},
                                            {Plant::Dangling, "link to nothing"},
                                            {Plant::Fifo, "FIFO"},
                                            {Plant::HardLink, "second name of a file outside"}};
const std::vector<PlantKind> kFolderPlants = {{Plant::Link, "link to a folder outside"},
                                              {Plant::Dangling, "link to nothing"},
                                              {Plant::Fifo, "FIFO"}};

const char* refusalReason(Plant kind)
{
    switch (kind) {
    case Plant::Link:
    case Plant::Dangling: return "a symbolic link stands under its name";
    case Plant::Fifo: return "it is not a regular file";
    case Plant::HardLink: return "the file has another name";
    }
    return "";
}

void plantFile(const vttest::TempDir& dir, const std::string& at, Plant kind)
{
    plant(dir, at, kind, "outside.txt");
}

void plantFolder(const vttest::TempDir& dir, const std::string& at, Plant kind)
{
    plant(dir, at, kind, "outside");
}

void expectUntouched(const vttest::TempDir& dir, const std::string& at, Plant kind)
{
    struct stat st;
    // lstat looks at the link itself; stat would follow it and fail on a dangling one.
    ASSERT_EQ(::lstat(dir.file(at).c_str(), &st), 0) << at << " is gone";
    switch (kind) {
    case Plant::Link:
    case Plant::Dangling:
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << at;
        break;
    case Plant::Fifo:
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << at;
        break;
    case Plant::HardLink:
        // A file renamed over the plant would also be regular, but the count would drop to 1.
        EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_nlink == 2) << at;
        break;
    }
    EXPECT_EQ(dir.read("outside.txt"), kOutsideBytes);
    ASSERT_EQ(::stat(dir.file("outside.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, kOldTime);
    EXPECT_NE(::lstat(dir.file("absent").c_str(), &st), 0) << "made through a link to nothing";
    if (DIR* d = ::opendir(dir.file("outside").c_str())) {
        int entries = 0;
        // readdir also returns the folder's own "." and "..", which don't count as content.
        while (const dirent* e = ::readdir(d))
            entries += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
        ::closedir(d);
        EXPECT_EQ(entries, 0) << "written into the folder outside";
    }
}

bool isRegularFile(const vttest::TempDir& dir, const std::string& at)
{
    struct stat st;
    // A missing path gives false, as does a link, whatever it leads to.
    return ::lstat(dir.file(at).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace e2e
