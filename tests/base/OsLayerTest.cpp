/*
 * Exercises the layer between the program and the operating system: file access, memory
 * exhaustion, host facts, sleeping and reading a key. Behaviour that ends the process or needs a
 * terminal runs in a forked child, which reports back through its exit status and captured output.
 * Temporary directories hold the files, and a replaced platform table records sleeps instead of
 * waiting. Several tests depend on order, such as flushing before a fork or closing a pipe end
 * before reading.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "output/os/FileIO.h"
#include "output/os/Keyboard.h"
#include "output/os/System.h"
#include "storagelib/platform/Vt8Platform.h"
#include "tests/support/TestSupport.h"

#if defined(__SANITIZE_ADDRESS__)
// Compilers announce the address sanitizer by a macro or through __has_feature; both ways lead to
// this one name.
#define VT_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VT_TEST_ASAN 1
#endif
#endif

#ifdef VT_TEST_ASAN
// Let the sanitizer's allocator give null for an impossible request, as the
// system allocator does, so that the program's own operator new handles it.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

// A handle of the right base type that FileIO did not create; the service has to treat it like
// null.
class ForeignHandle : public FileHandle {};

TEST(FileIOTest, SeekOriginsOfTheService) {
    vttest::TempDir dir;
    dir.write("data.txt", "0123456789");
    FileIO* io = FileIO::getInstance();
    FileHandle* h = io->open(dir.file("data.txt").c_str(), "r");
    ASSERT_NE(h, nullptr);
    char c = 0;

    EXPECT_EQ(io->seek(h, 0, FileIO::kSeekFromEnd), 0);
    EXPECT_EQ(io->tell(h), 10);
    EXPECT_EQ(io->seek(h, 0, FileIO::kSeekFromStart), 0);
    EXPECT_EQ(io->tell(h), 0);
    EXPECT_EQ(io->seek(h, 4, FileIO::kSeekFromStart), 0);
    // Two on from offset 4 is offset 6, where the digit is 6 as well.
    EXPECT_EQ(io->seek(h, 2, SEEK_CUR), 0);  // system origins pass through
    ASSERT_EQ(io->read(&c, 1, 1, h), 1);
    EXPECT_EQ(c, '6');
    // Three back from the end of ten bytes is offset 7.
    EXPECT_EQ(io->seek(h, -3, FileIO::kSeekFromEnd), 0);
    ASSERT_EQ(io->read(&c, 1, 1, h), 1);
    EXPECT_EQ(c, '7');
    // No read has run into the end yet, so the flag is still clear although the position went
    // there earlier.
    EXPECT_EQ(io->eof(h), 0);
    EXPECT_EQ(io->close(h), 0);
}

TEST(FileIOTest, WriteFormatReadBackRenameRemove) {
    vttest::TempDir dir;
    FileIO* io = FileIO::getInstance();
    std::string a = dir.file("a.txt");
    std::string b = dir.file("b.txt");
    FileHandle* h = io->open(a.c_str(), "w");
    ASSERT_NE(h, nullptr);
    // The result is the number of characters written: "level=3" and the newline make 8.
    EXPECT_EQ(io->printf(h, "%s=%d\n", "level", 3), 8);
    EXPECT_EQ(io->write("xyz", 1, 3, h), 3);
    EXPECT_EQ(io->flush(h), 0);
    EXPECT_EQ(io->close(h), 0);

    EXPECT_EQ(io->rename(a.c_str(), b.c_str()), 0);
    // Opening under the new name shows that the content moved with the rename.
    h = io->open(b.c_str(), "r");
    ASSERT_NE(h, nullptr);
    char line[32];
    ASSERT_NE(io->gets(line, sizeof(line), h), nullptr);
    EXPECT_STREQ(line, "level=3\n");
    char word[8] = {0};
    // Seven characters plus the terminator fill word exactly.
    EXPECT_EQ(io->scanf(h, "%7s", word), 1);
    EXPECT_STREQ(word, "xyz");
    // The word was the last thing in the file, so this read gives null and sets the end flag, but
    // not the error flag.
    EXPECT_EQ(io->gets(line, sizeof(line), h), nullptr);
    EXPECT_NE(io->eof(h), 0);
    EXPECT_EQ(io->error(h), 0);
    io->close(h);
    EXPECT_EQ(io->remove(b.c_str()), 0);
    EXPECT_FALSE(dir.exists("b.txt"));
}

TEST(FileIOTest, MissingFileAndNullOrForeignHandles) {
    vttest::TempDir dir;
    FileIO* io = FileIO::getInstance();
    EXPECT_EQ(io->open(dir.file("missing.txt").c_str(), "r"), nullptr);
    EXPECT_NE(io->remove(dir.file("missing.txt").c_str()), 0);

    ForeignHandle foreign;
    FileHandle* handles[] = {nullptr, &foreign};
    // Both handles give the same neutral answers, 0 or null, and leave the buffer alone. A 0 from
    // close, seek or flush therefore says nothing about whether the handle was usable.
    for (FileHandle* h : handles) {
        char buf[8] = "keep";
        EXPECT_EQ(io->close(h), 0);
        EXPECT_EQ(io->read(buf, 1, 4, h), 0);
        EXPECT_EQ(io->write(buf, 1, 4, h), 0);
        EXPECT_EQ(io->seek(h, 0, FileIO::kSeekFromStart), 0);
        EXPECT_EQ(io->tell(h), 0);
        EXPECT_EQ(io->printf(h, "%d", 1), 0);
        EXPECT_EQ(io->gets(buf, sizeof(buf), h), nullptr);
        EXPECT_EQ(io->error(h), 0);
        EXPECT_EQ(io->scanf(h, "%s", buf), 0);
        EXPECT_EQ(io->eof(h), 0);
        EXPECT_EQ(io->flush(h), 0);
        EXPECT_STREQ(buf, "keep");
    }
}

// Files the user names are taken only as regular files within the bound;
// the open returns at once whatever the name stands for.
TEST(FileIOTest, NamedFilesAreRegularFilesWithinTheirBound) {
    vttest::TempDir dir;
    dir.write("ten.bin", "0123456789");
    dir.write("empty.bin", "");
    ASSERT_EQ(::symlink(dir.file("ten.bin").c_str(), dir.file("link.bin").c_str()), 0);
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0644), 0);
    const struct {
        std::string name;
        // The bound is inclusive: ten bytes pass with 10 and are refused with 9, and an empty file
        // passes with 0.
        unsigned long bound;
        NamedFileStatus status;
        std::string content;
    } cases[] = {
        {dir.file("ten.bin"), 10, NamedFileStatus::Ok, "0123456789"},
        {dir.file("ten.bin"), 9, NamedFileStatus::TooLarge, ""},
        {dir.file("link.bin"), 10, NamedFileStatus::Ok, "0123456789"},  // the user's link is followed
        {dir.file("empty.bin"), 0, NamedFileStatus::Ok, ""},
        {dir.file("missing.bin"), 10, NamedFileStatus::CannotOpen, ""},
        {dir.path(), 1ul << 20, NamedFileStatus::NotRegularFile, ""},
        {dir.file("fifo"), 1ul << 20, NamedFileStatus::NotRegularFile, ""},
        {"/dev/zero", 1ul << 20, NamedFileStatus::NotRegularFile, ""},
    };
    FileIO* io = FileIO::getInstance();
    ::alarm(20);  // a FIFO that blocks the open ends the test
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The old text must be gone after a refusal too, so that a caller cannot take it for file
        // content.
        std::string content = "stale";
        EXPECT_EQ(FileIO::readNamed(c.name.c_str(), c.bound, content), c.status);
        EXPECT_EQ(content, c.content);

        NamedFileStatus status = NamedFileStatus::Ok;
        unsigned long size = 99;
        FileHandle* h = FileIO::openNamed(c.name.c_str(), c.bound, &status, &size);
        EXPECT_EQ(status, c.status);
        // A handle comes back exactly when the status is Ok, so the block below may read and must
        // close it.
        ASSERT_EQ(h != nullptr, c.status == NamedFileStatus::Ok);
        if (h != nullptr) {
            EXPECT_EQ(size, c.content.size());
            std::string read(size, '\0');
            // The file is read as one item of its full size, so success is 1. For an empty file
            // the read is skipped, since an item of zero bytes would count as none.
            EXPECT_EQ(size == 0 || io->read(&read[0], static_cast<int>(size), 1, h) == 1, true);
            EXPECT_EQ(read, c.content);
            EXPECT_EQ(io->close(h), 0);
        }
    }
    ::alarm(0);

    EXPECT_EQ(FileIO::namedFileRefusal(NamedFileStatus::NotRegularFile, "fifo", 8), "File fifo is not a regular file.");
    EXPECT_EQ(FileIO::namedFileRefusal(NamedFileStatus::TooLarge, "big.bin", 8192),
              "File big.bin is too large: at most 8192 bytes are accepted.");
    // These three get no text from here, so a caller has to word them itself or stay silent.
    for (NamedFileStatus own : {NamedFileStatus::Ok, NamedFileStatus::CannotOpen, NamedFileStatus::ReadFailed})
        EXPECT_EQ(FileIO::namedFileRefusal(own, "x", 8), "");
    // The size service measures regular files only.
    long length = -5;
    EXPECT_EQ(FileIO::getFileSize(dir.file("ten.bin").c_str(), &length), 0);
    EXPECT_EQ(length, 10);
    // The FIFO is refused with -1; measuring it must not block either.
    EXPECT_EQ(FileIO::getFileSize(dir.file("fifo").c_str(), &length), -1);
}

// A FIFO, by its name or through a link, is refused without ever being
// opened: a writer waiting for a reader is still waiting when the refusal
// comes back. Opening first (even without blocking) and looking afterwards
// would let the writer through.
TEST(FileIOTest, NamedFilesNeverOpenAFifo) {
    vttest::TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0644), 0);
    ASSERT_EQ(::symlink(dir.file("fifo").c_str(), dir.file("link").c_str()), 0);
    // Opening a FIFO for writing blocks until some process opens it for reading, which is what
    // makes an open by the code under test visible.
    vttest::FifoWriter writer(dir.file("fifo"));
    for (const char* name : {"fifo", "link"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        std::string content = "stale";
        EXPECT_EQ(FileIO::readNamed(path.c_str(), 1ul << 20, content), NamedFileStatus::NotRegularFile);
        EXPECT_EQ(content, "");
        // Checked after each group of calls, since a single open for reading would release the
        // writer for good.
        EXPECT_FALSE(writer.released());

        NamedFileStatus status = NamedFileStatus::Ok;
        unsigned long size = 0;
        EXPECT_EQ(FileIO::openNamed(path.c_str(), 1ul << 20, &status, &size), nullptr);
        EXPECT_EQ(status, NamedFileStatus::NotRegularFile);
        long length = 0;
        EXPECT_EQ(FileIO::getFileSize(path.c_str(), &length), -1);
        EXPECT_FALSE(writer.released());
    }
}

// Runs fn in a child process with standard output captured.
vttest::RunResult runInChild(void (*fn)()) {
    vttest::RunResult result;
    int fds[2];
    if (pipe(fds) != 0) return result;
    // Text still buffered would be copied into the child and could turn up in the captured output.
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        fn();
        // Leaving by _exit skips the exit handlers inherited from the test program, and 99 tells a
        // returning fn apart from the statuses expected here.
        _exit(99);  // fn is expected to end the process itself
    }
    // The parent has to drop its own write end, or the read loop would never see the end of the
    // data.
    close(fds[1]);
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof(buf))) > 0) result.out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    // Waiting comes after draining the pipe; a child with more output than the pipe holds would
    // otherwise block forever.
    waitpid(pid, &status, 0);
    // Death by a signal is mapped to 128 plus its number, so an abort (6) reads as 134.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// A size malloc refuses at once (beyond the largest object size).
volatile std::size_t gHugeSize = SIZE_MAX / 2 + 1;
// Storing the result in a volatile object keeps the compiler from dropping an allocation nobody
// uses.
void* volatile gSink = nullptr;

TEST(MemoryTest, ExhaustedMemoryPrintsTheMessageAndExitsWithOne) {
#ifdef VT_TEST_ASAN
    // The environment takes precedence over the built-in default options, so the setting there has
    // to be checked at run time.
    const char* options = std::getenv("ASAN_OPTIONS");
    if (options && std::strstr(options, "allocator_may_return_null=0")) {
        GTEST_SKIP() << "ASAN_OPTIONS makes the sanitizer abort on the request before operator new sees it";
    }
#endif
    // Plain, array, nothrow and aligned requests must end the same way; even the nothrow form does
    // not return null to its caller.
    void (*cases[])() = {
        [] { gSink = ::operator new(gHugeSize); },
        [] { gSink = ::operator new[](gHugeSize); },
        [] { gSink = ::operator new(gHugeSize, std::nothrow); },
        [] { gSink = ::operator new(gHugeSize, std::align_val_t(64)); },
    };
    for (auto fn : cases) {
        // Each request ends its process, so each needs a child of its own.
        vttest::RunResult r = runInChild(fn);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "Not enough memory to continue.\n\n");
    }
}

TEST(MemoryTest, OrdinaryAllocationsAndNullDelete) {
    int* one = new int(5);
    EXPECT_EQ(*one, 5);
    delete one;
    // An array of no elements must still have an address, and it is deleted like any other.
    char* zero = new char[0];
    EXPECT_NE(zero, nullptr);
    delete[] zero;
    ::operator delete(nullptr);
    ::operator delete[](nullptr);
    // An alignment of 128 is above the default, so new and delete take their aligned forms here.
    struct alignas(128) Wide {
        char bytes[128];
    };
    Wide* wide = new Wide[3];
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(wide) % 128, 0u);
    delete[] wide;
}

TEST(SystemTest, HostFactsFromUname) {
    struct utsname names;
    ASSERT_EQ(uname(&names), 0);
    System* sys = System::getInstance();
    char buf[256] = "Unknown";
    EXPECT_EQ(sys->getOSName(buf), 0);
    // System name and release are joined without a separator, as in "Linux" followed directly by
    // the version.
    EXPECT_EQ(std::string(buf), std::string(names.sysname) + names.release);
    EXPECT_EQ(sys->getHostName(buf), 0);
    EXPECT_STREQ(buf, names.nodename);
    EXPECT_EQ(sys->getDriverName(buf), 0);
    EXPECT_STREQ(buf, "kelvoran_sas");
    EXPECT_EQ(sys->getInstallDirectory(), "/usr/bin");
}

TEST(SystemTest, EnvironmentValues) {
    System* sys = System::getInstance();
    setenv("VT_BASE_TEST_VAR", "value 1", 1);
    EXPECT_EQ(sys->getEnv("VT_BASE_TEST_VAR"), "value 1");
    unsetenv("VT_BASE_TEST_VAR");
    // A variable that is not set reads as empty text.
    EXPECT_EQ(sys->getEnv("VT_BASE_TEST_VAR"), "");
}

// The hook is a plain function without captures, so it can only record into globals.
unsigned gSleptSeconds = 0;
int gSleepCalls = 0;

TEST(SystemTest, SleepGoesThroughThePlatformSeam) {
    // Starting from a copy of the current table keeps the other entries working while one is
    // replaced.
    Vt8Platform recording = vt8Platform();
    recording.sleepSeconds = [](unsigned seconds) {
        gSleptSeconds = seconds;
        ++gSleepCalls;
    };
    vt8SetPlatform(&recording);
    System::getInstance()->sleep(3);
    System::getInstance()->sleep(0);  // nothing to wait for
    System::getInstance()->sleep(-2);
    // The table is a local variable, so its address must not stay installed after the test.
    vt8SetPlatform(nullptr);
    // Of three sleeps only the first reaches the hook. Passed on as unsigned, -2 would mean more
    // than four billion seconds.
    EXPECT_EQ(gSleepCalls, 1);
    EXPECT_EQ(gSleptSeconds, 3u);
}

// Runs in the child and packs two answers into the exit status: the key that was read, or 200 if
// the terminal settings were not put back.
void readKeyOnTerminal() {
    struct termios before;
    tcgetattr(STDIN_FILENO, &before);
    int key = Keyboard::getInstance()->waitForKey();
    struct termios after;
    tcgetattr(STDIN_FILENO, &after);
    // Line mode and echo live in c_lflag, and VMIN sets how many characters a read waits for.
    bool restored = before.c_lflag == after.c_lflag && before.c_cc[VMIN] == after.c_cc[VMIN];
    _exit(restored ? key : 200);
}

TEST(KeyboardTest, ReturnsFirstKeyWithoutEnterAndRestoresTerminal) {
    // The test holds the master side of a pseudo-terminal and plays the user; the child gets the
    // other side as its terminal.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    std::string slaveName = ptsname(master);
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        // In a session of its own the child no longer shares the terminal the tests were started
        // from.
        setsid();
        int slave = open(slaveName.c_str(), O_RDWR);
        if (slave < 0) _exit(201);
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        readKeyOnTerminal();
    }
    // Wait for the prompt, give the child a moment to leave line mode, then
    // press one key without Enter.
    std::string seen;
    char buf[128];
    // The prompt may arrive in pieces, so the text is gathered until it is complete or the read
    // fails.
    while (seen.find("Press any key to continue") == std::string::npos) {
        ssize_t n = read(master, buf, sizeof(buf));
        if (n <= 0) break;
        seen.append(buf, static_cast<size_t>(n));
    }
    // The terminal turns the newline into a carriage return and newline on output.
    EXPECT_NE(seen.find("Press any key to continue\r\n"), std::string::npos);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(write(master, "k", 1), 1);
    int status = 0;
    waitpid(pid, &status, 0);
    // The master stays open until the child has ended, because closing it earlier would hang up
    // the child's terminal.
    close(master);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 'k');
}

}  // namespace
