// A file made from device data is written whole or not at all: the target
// keeps its bytes until commit, nothing is left beside it, and the names a
// file must not be written through stay as they were.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "output/os/FileIO.h"
#include "output/os/WholeFile.h"
#include "tests/support/TestSupport.h"

namespace {

using Name = WholeFile::Name;
using Content = WholeFile::Content;

bool put(WholeFile& f, const std::string& bytes) { return f.write(bytes.data(), bytes.size()); }

TEST(WholeFileTest, TheTargetChangesOnlyAtCommitAndNothingIsLeftBeside)
{
    for (const Name kind : {Name::Own, Name::User}) {
        vttest::TempDir dir;
        dir.write("t.bin", "yesterday");
        {
            WholeFile f(FileIO::kWorkingFolder, dir.file("t.bin"), kind);
            ASSERT_TRUE(f.open());
            EXPECT_TRUE(put(f, "today, "));
            EXPECT_TRUE(put(f, "whole"));
            EXPECT_EQ(dir.read("t.bin"), "yesterday");
            EXPECT_TRUE(f.commit());
            EXPECT_FALSE(f.isOpen());
        }
        EXPECT_EQ(dir.read("t.bin"), "today, whole");
        EXPECT_EQ(dir.names(), std::vector<std::string>{"t.bin"});

        // Dropped, or discarded, without commit: as it was, and alone.
        {
            WholeFile f(FileIO::kWorkingFolder, dir.file("t.bin"), kind);
            ASSERT_TRUE(f.open());
            EXPECT_TRUE(put(f, "half"));
        }
        WholeFile g(FileIO::kWorkingFolder, dir.file("new.bin"), kind);
        ASSERT_TRUE(g.open());
        EXPECT_TRUE(put(g, "half"));
        g.discard();
        EXPECT_FALSE(g.commit());
        EXPECT_EQ(dir.read("t.bin"), "today, whole");
        EXPECT_EQ(dir.names(), std::vector<std::string>{"t.bin"});
    }
}

TEST(WholeFileTest, AnAppendedFileGainsItsBytesOnlyAtCommit)
{
    vttest::TempDir dir;
    dir.write("log.txt", "first run\n");
    {
        WholeFile f(FileIO::kWorkingFolder, dir.file("log.txt"), Name::User, Content::Append);
        ASSERT_TRUE(f.open());
        EXPECT_TRUE(put(f, "second run\n"));
    }
    EXPECT_EQ(dir.read("log.txt"), "first run\n");
    WholeFile f(FileIO::kWorkingFolder, dir.file("log.txt"), Name::User, Content::Append);
    ASSERT_TRUE(f.open());
    EXPECT_TRUE(put(f, "second run\n"));
    EXPECT_TRUE(f.commit());
    EXPECT_EQ(dir.read("log.txt"), "first run\nsecond run\n");
    WholeFile fresh(FileIO::kWorkingFolder, dir.file("new.txt"), Name::User, Content::Append);
    ASSERT_TRUE(fresh.open());
    EXPECT_TRUE(put(fresh, "only\n"));
    EXPECT_TRUE(fresh.commit());
    EXPECT_EQ(dir.read("new.txt"), "only\n");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"log.txt", "new.txt"}));
}

TEST(WholeFileTest, AFileInAnothersPlaceKeepsItsMode)
{
    vttest::TempDir dir;
    dir.write("key.der", "old");
    ASSERT_EQ(::chmod(dir.file("key.der").c_str(), 0600), 0);
    WholeFile f(FileIO::kWorkingFolder, dir.file("key.der"), Name::User);
    ASSERT_TRUE(f.open());
    EXPECT_TRUE(put(f, "new"));
    EXPECT_TRUE(f.commit());
    struct stat st;
    ASSERT_EQ(::stat(dir.file("key.der").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(dir.read("key.der"), "new");
}

// A file whose bytes find no room (the file size limit at 0: writes fail
// as on a full disk) fails its commit, is closed, and leaves the target as
// it was and nothing beside it.
TEST(WholeFileTest, AFileThatFindsNoRoomIsClosedAndLeavesNothing)
{
    vttest::TempDir dir;
    dir.write("t.bin", "yesterday");
    const vttest::ChildResult r = vttest::runInChild([&]() {
        auto descriptors = []() {
            size_t n = 0;
            for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
                (void)entry;
                ++n;
            }
            return n;
        };
        const size_t before = descriptors();
        signal(SIGXFSZ, SIG_IGN);
        const struct rlimit none = {0, 0};
        if (setrlimit(RLIMIT_FSIZE, &none) != 0)
            return 10;
        for (const Name kind : {Name::Own, Name::User}) {
            for (const char* name : {"t.bin", "new.bin"}) {
                WholeFile f(FileIO::kWorkingFolder, dir.file(name), kind);
                if (!f.open())
                    return 11;
                if (!f.write("today", 5))
                    return 14;
                if (f.commit())
                    return 12;
                if (descriptors() != before)
                    return 13;
            }
        }
        return 0;
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(dir.read("t.bin"), "yesterday");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"t.bin"});
}

// A name the program makes refuses what stands under it (a link, a link
// to nothing, a FIFO, a file with a second name), and leaves it; a user's
// link is followed to the file it names, which the link keeps naming.
TEST(WholeFileTest, PlantsUnderTheProgramsOwnNamesAreRefusedAUsersLinkIsFollowed)
{
    vttest::TempDir dir;
    dir.write("outside.txt", "outside");
    ASSERT_EQ(::symlink(dir.file("outside.txt").c_str(), dir.file("link").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("absent").c_str(), dir.file("dangling").c_str()), 0);
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0644), 0);
    ASSERT_EQ(::link(dir.file("outside.txt").c_str(), dir.file("second").c_str()), 0);
    for (const char* planted : {"link", "dangling", "fifo", "second"}) {
        SCOPED_TRACE(planted);
        WholeFile f(FileIO::kWorkingFolder, dir.file(planted), Name::Own);
        EXPECT_FALSE(f.open());
        EXPECT_FALSE(put(f, "x"));
        EXPECT_FALSE(f.commit());
    }
    EXPECT_EQ(dir.read("outside.txt"), "outside");
    EXPECT_FALSE(dir.exists("absent"));
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"dangling", "fifo", "link", "outside.txt", "second"}));

    WholeFile f(FileIO::kWorkingFolder, dir.file("link"), Name::User);
    ASSERT_TRUE(f.open());
    EXPECT_TRUE(put(f, "through the link"));
    EXPECT_EQ(dir.read("outside.txt"), "outside");
    EXPECT_TRUE(f.commit());
    EXPECT_EQ(dir.read("outside.txt"), "through the link");
    struct stat st;
    ASSERT_EQ(::lstat(dir.file("link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// A device the user names receives the bytes at commit; one that takes
// none fails the commit.
TEST(WholeFileTest, ADeviceReceivesTheBytesAtCommit)
{
    WholeFile null(FileIO::kWorkingFolder, "/dev/null", Name::User);
    ASSERT_TRUE(null.open());
    EXPECT_TRUE(put(null, "gone"));
    EXPECT_TRUE(null.commit());
    WholeFile full(FileIO::kWorkingFolder, "/dev/full", Name::User, Content::Append);
    ASSERT_TRUE(full.open());
    EXPECT_TRUE(put(full, "no room"));
    EXPECT_FALSE(full.commit());
    EXPECT_EQ(full.failureText("/dev/full"), "Could not write /dev/full: No space left on device");
    WholeFile own(FileIO::kWorkingFolder, "/dev/null", Name::Own);
    EXPECT_FALSE(own.open());
    WholeFile folder(FileIO::kWorkingFolder, "/tmp", Name::User);
    EXPECT_FALSE(folder.open());
}

// What is planted under the name between open() (or the writes) and
// commit() stays as it is, whoever's the name: commit() looks at the name
// again, refuses, says why, and leaves nothing beside it.
TEST(WholeFileTest, WhatIsPlantedBeforeCommitStaysAsItWas)
{
    enum class Late { Link, Fifo, Folder };
    const struct {
        Late late;
        const char* name;
        const char* reason;
    } plants[] = {{Late::Link, "link", "a symbolic link stands under its name"},
                  {Late::Fifo, "FIFO", "it is not a regular file"},
                  {Late::Folder, "folder", "Is a directory"}};
    for (const Name kind : {Name::Own, Name::User}) {
        for (const auto& plant : plants) {
            for (const bool written : {false, true}) {
                for (const bool yesterday : {false, true}) {
                    SCOPED_TRACE(std::string(kind == Name::Own ? "own name, " : "user's name, ") + plant.name +
                                 (written ? " after the writes" : " after open") + (yesterday ? ", over a file" : ""));
                    vttest::TempDir dir;
                    dir.write("victim.txt", "victim");
                    if (yesterday)
                        dir.write("t.log", "yesterday");
                    const std::string at = dir.file("t.log");
                    WholeFile f(FileIO::kWorkingFolder, at, kind);
                    ASSERT_TRUE(f.open());
                    if (written) {
                        EXPECT_TRUE(put(f, "today"));
                    }
                    ::unlink(at.c_str());
                    switch (plant.late) {
                    case Late::Link: ASSERT_EQ(::symlink(dir.file("victim.txt").c_str(), at.c_str()), 0); break;
                    case Late::Fifo: ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); break;
                    case Late::Folder: ASSERT_EQ(::mkdir(at.c_str(), 0755), 0); break;
                    }
                    if (!written) {
                        EXPECT_TRUE(put(f, "today"));
                    }
                    EXPECT_FALSE(f.commit());
                    EXPECT_EQ(f.failureText("t.log"), std::string("Could not write t.log: ") + plant.reason);
                    struct stat st;
                    ASSERT_EQ(::lstat(at.c_str(), &st), 0);
                    switch (plant.late) {
                    case Late::Link: EXPECT_TRUE(S_ISLNK(st.st_mode)); break;
                    case Late::Fifo: EXPECT_TRUE(S_ISFIFO(st.st_mode)); break;
                    case Late::Folder:
                        EXPECT_TRUE(S_ISDIR(st.st_mode));
                        EXPECT_TRUE(dir.names("t.log").empty());
                        break;
                    }
                    EXPECT_EQ(dir.read("victim.txt"), "victim");
                    EXPECT_EQ(dir.names(), (std::vector<std::string>{"t.log", "victim.txt"}));
                }
            }
        }
    }
}

// A write the system refuses keeps its reason, also when the bytes went
// through the stdio file by a printer of their own; the target stays as it
// was and nothing is left beside it.
TEST(WholeFileTest, AFailedWriteKeepsTheSystemsReason)
{
    vttest::TempDir dir;
    dir.write("t.bin", "yesterday");
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    void (*savedSignal)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string page(8192, 'x');
    bool written = true, printed = true, committed = true;
    std::string byWrite, byPrinter;
    {
        WholeFile f(FileIO::kWorkingFolder, dir.file("t.bin"), Name::Own);
        if (f.open()) {
            written = put(f, page) && f.commit();
            byWrite = f.failureText("t.bin");
        }
        WholeFile g(FileIO::kWorkingFolder, dir.file("t.bin"), Name::User, Content::Append);
        if (g.open()) {
            printed = std::fprintf(g.stdioFile(), "%s", page.c_str()) >= 0;
            committed = g.commit();
            byPrinter = g.failureText("t.bin");
        }
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedSignal);
    EXPECT_FALSE(written);
    EXPECT_FALSE(printed && committed);
    EXPECT_EQ(byWrite, "Could not write t.bin: File too large");
    EXPECT_EQ(byPrinter, "Could not write t.bin: File too large");
    EXPECT_EQ(dir.read("t.bin"), "yesterday");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"t.bin"});
}

// A signal that ends the run while files are being written removes their
// temporary files and ends the process as the signal would; a signal the
// process started with ignored stays ignored. Many writes before it, each
// committed or dropped, leave the files of a later write still known.
TEST(WholeFileTest, ASignalThatEndsTheRunLeavesOnlyWhatWasFinished)
{
    const int ending[] = {SIGINT,  SIGTERM, SIGHUP,    SIGPIPE, SIGQUIT, SIGUSR1,
                          SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF};
    for (const int& sig : ending) {
        SCOPED_TRACE(sig);
        // The earlier writes (each committed with its data on the disk) for
        // the first signals; the files in flight for all.
        const int earlier = &sig - ending < 4 ? 40 : 0;
        vttest::TempDir dir;
        dir.write("kept.bin", "yesterday");
        const vttest::ChildResult r = vttest::runInChild([&]() {
            for (int s : ending)
                std::signal(s, SIG_DFL);
            // SIGQUIT's end writes no core here.
            const struct rlimit noCore = {0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            for (int i = 0; i < earlier; ++i) {
                WholeFile f(FileIO::kWorkingFolder, dir.file("done" + std::to_string(i % 2) + ".bin"), Name::Own);
                if (!f.open() || !put(f, "whole") || (i % 3 != 0 && !f.commit()))
                    return 1;
            }
            WholeFile kept(FileIO::kWorkingFolder, dir.file("kept.bin"), Name::Own);
            WholeFile fresh(FileIO::kWorkingFolder, dir.file("fresh.bin"), Name::User, Content::Append);
            if (!kept.open() || !fresh.open() || !put(kept, "today") || !put(fresh, "today"))
                return 2;
            std::raise(sig);
            return 3;
        });
        EXPECT_EQ(r.exitCode, 128 + sig) << r.err;
        EXPECT_EQ(dir.names(), earlier > 0 ? (std::vector<std::string>{"done0.bin", "done1.bin", "kept.bin"})
                                           : std::vector<std::string>{"kept.bin"});
        EXPECT_EQ(dir.read("kept.bin"), "yesterday");
    }
    vttest::TempDir dir;
    const vttest::ChildResult ignored = vttest::runInChild([&]() {
        std::signal(SIGTERM, SIG_IGN);
        WholeFile f(FileIO::kWorkingFolder, dir.file("t.bin"), Name::Own);
        if (!f.open() || !put(f, "whole"))
            return 1;
        std::raise(SIGTERM);
        return f.commit() ? 0 : 2;
    });
    EXPECT_EQ(ignored.exitCode, 0) << ignored.err;
    EXPECT_EQ(dir.names(), std::vector<std::string>{"t.bin"});
}

}  // namespace
