// The library's configuration file and debug log, each case in a child
// process with a fresh working directory (the settings are process-wide).
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "storagelib/Vt8Internal.h"
#include "storagelib/platform/Vt8Platform.h"
#include "tests/storagelib/StorageTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using libtest::inChild;

// The real system, except that /var/log never holds a configuration file.
const Vt8Platform* noHostConfig()
{
    // Static, so the pointer handed out below stays valid after the call returns. The initialiser
    // runs once per process and starts from the real table, so every entry except fixedPath keeps
    // its real behaviour.
    static Vt8Platform p = [] {
        Vt8Platform t = vt8RealPlatform();
        // The path asked for is ignored: whatever fixed path is wanted, the answer is one that
        // does not exist. A case therefore sees only the vantorum8conf.ini it wrote into its own
        // working directory, whatever the host has installed.
        t.fixedPath = [](const char*, char* buf, size_t n) -> const char* {
            std::snprintf(buf, n, "/nonexistent-vt8-test/vantorum8conf.ini");
            return buf;
        };
        return t;
    }();
    return &p;
}

// Call this inside the child, before any check or log call. The order matters: the platform must
// be in place before the configuration is looked up, and the reset must come before the read so
// that a key which is missing or refused shows its default.
void configure()
{
    vt8SetPlatform(noHostConfig());
    resetDebugSettingsForTest();
    readDebugConfig();
}

TEST(LibraryConfig, KeysAreAppliedByTheirRules)
{
    // A refused key leaves its default: level 0, append 1, count 8, rotate size 102400. A count of
    // 300 keeps its low 8 bits (300 - 256 = 44), while -5 is refused rather than cut to 251.
    // Append is the inverse of OVERWRITE, so any non-zero value such as 7 gives 0. A missing
    // DEBUGDIR turns logging off even though level 2 was read.
    struct Case {
        const char* what;
        const char* ini;
        int level;
        int append;
        int count;
        unsigned rotate;
        const char* file;   // expected log file name, or "" for no path
    } cases[] = {
        {"level 2 only", "DEBUGLEVEL=2\n", 2, 1, 8, 102400, "vantorum8debug.txt"},
        {"no equals sign", "DEBUGLEVEL\n", 0, 1, 8, 102400, ""},
        {"blanks around equals", "DEBUGLEVEL = 2\n", 0, 1, 8, 102400, ""},
        {"level out of range", "DEBUGLEVEL=3\n", 0, 1, 8, 102400, ""},
        {"comment", "# DEBUGLEVEL=2\n", 0, 1, 8, 102400, ""},
        {"count clamped low", "DEBUGLEVEL=2\nDEBUGLOGFILECOUNT=1\n", 2, 1, 2, 102400, "vantorum8debug.txt"},
        {"count low 8 bits", "DEBUGLEVEL=2\nDEBUGLOGFILECOUNT=300\n", 2, 1, 44, 102400, "vantorum8debug.txt"},
        {"negative count", "DEBUGLEVEL=2\nDEBUGLOGFILECOUNT=-5\n", 2, 1, 8, 102400, "vantorum8debug.txt"},
        {"overwrite 7 is 1", "DEBUGLEVEL=1\nOVERWRITE=7\n", 1, 0, 8, 102400, "vantorum8debug.txt"},
        {"rotate refused", "DEBUGLEVEL=1\nROTATELOGSIZE=0xFFFFFFFF\n", 1, 1, 8, 102400, "vantorum8debug.txt"},
        {"rotate hex", "DEBUGLEVEL=1\nROTATELOGSIZE=0x10\n", 1, 1, 8, 16, "vantorum8debug.txt"},
        {"equals line ends the file", "DEBUGLEVEL=2\n=====\nDEBUGLEVEL=0\n", 2, 1, 8, 102400, "vantorum8debug.txt"},
        {"missing directory", "DEBUGLEVEL=2\nDEBUGDIR=/nonexistent-vt8-dir\n", 0, 1, 8, 102400, ""},
        {"own file name", "DEBUGLEVEL=2\nDEBUGLOGFILENAME=lib.log  trailing\n", 2, 1, 8, 102400, "lib.log"},
    };
    for (const Case& c : cases) {
        vttest::TempDir dir;
        dir.write("vantorum8conf.ini", c.ini);
        auto r = inChild(dir.path(), [&] {
            configure();
            LT_CHECK_EQ(getDebugLevel(), c.level);
            LT_CHECK_EQ(getDebugAppend(), c.append);
            LT_CHECK_EQ(getDebugLogFileCount(), c.count);
            LT_CHECK_EQ(getRotateLogSize(), c.rotate);
            // Rows with level 0 expect no log path, so their empty file name is not compared.
            if (c.level != 0) {
                std::string expected = dir.path() + "/" + c.file;
                LT_CHECK(expected == getDebugFile());
            }
        });
        EXPECT_EQ(r.exitCode, 0) << c.what << "\n" << r.err;
    }
}

// The file is read up to 64 KiB: one of exactly that size is applied, one
// byte more and it is passed over as if absent.
TEST(LibraryConfig, AFileOf64KiBIsReadAndOneByteMoreIsPassedOver)
{
    // The level setting is on the first line, so a reader that merely cut the larger file at 64
    // KiB would still report 2. Expecting 0 shows that the whole file is passed over.
    const struct {
        size_t size;
        int level;
    } cases[] = {{65536, 2}, {65537, 0}};
    for (const auto& c : cases) {
        std::string ini = "DEBUGLEVEL=2\n";
        const std::string comment = "# " + std::string(47, 'x') + "\n";
        while (ini.size() + comment.size() <= c.size)
            ini += comment;
        // The last line fills the gap exactly: '#', 21 fillers and the newline make 23 bytes, or
        // 22 fillers for 65537. The gap must be at least 2 bytes, or the unsigned subtraction
        // wraps.
        ini += "#" + std::string(c.size - ini.size() - 2, 'y') + "\n";
        ASSERT_EQ(ini.size(), c.size);
        vttest::TempDir dir;
        dir.write("vantorum8conf.ini", ini);
        auto r = inChild(dir.path(), [&] {
            configure();
            LT_CHECK_EQ(getDebugLevel(), c.level);
        });
        EXPECT_EQ(r.exitCode, 0) << c.size << "\n" << r.err;
    }
}

TEST(LibraryConfig, NoConfigurationFileMeansNoLog)
{
    vttest::TempDir dir;
    auto r = inChild(dir.path(), [&] {
        configure();
        LT_CHECK_EQ(getDebugLevel(), 0);
        vt8DebugLog(VT8_DBG_ERROR, "%s: something", "test");
        // The relative path works only in the child, whose working directory is the temporary one.
        LT_CHECK(access("vantorum8debug.txt", F_OK) != 0);
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(LibraryLog, LevelsMaskAndLineFormat)
{
    // Level 1 logs errors only. At level 2 the mask names the kinds to leave out: 8, the value an
    // error line carries, drops errors, and 16 drops the hex dump.
    struct Case {
        const char* ini;
        bool detail;
        bool error;
        bool dump;
    } cases[] = {
        {"DEBUGLEVEL=1\n", false, true, false},
        {"DEBUGLEVEL=2\n", true, true, true},
        {"DEBUGLEVEL=2\nDEBUGLEVEL2MASK=16\n", true, true, false},
        {"DEBUGLEVEL=2\nDEBUGLEVEL2MASK=8\n", true, false, true},
    };
    for (const Case& c : cases) {
        vttest::TempDir dir;
        dir.write("vantorum8conf.ini", c.ini);
        auto r = inChild(dir.path(), [&] {
            configure();
            vt8DebugLog(VT8_DBG_DETAIL, "%s: detail line", "fn");
            vt8DebugLog(VT8_DBG_ERROR, "%s: error line", "fn");
            // The other 19 bytes are zero, so the dump must announce length 0x14 (20) and begin
            // with AB 00.
            uint8_t bytes[20] = {0xAB};
            vt8DebugHexDump(VT8_DBG_DUMP, "label", bytes, sizeof bytes);
        });
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // A log that was never created counts as empty, so the searches below simply find nothing.
        std::string log = dir.exists("vantorum8debug.txt") ? dir.read("vantorum8debug.txt") : "";
        EXPECT_EQ(log.find("fn: detail line") != std::string::npos, c.detail) << c.ini;
        EXPECT_EQ(log.find("fn: error line") != std::string::npos, c.error) << c.ini;
        EXPECT_EQ(log.find("label : Length: 0x14\n0000 : AB 00") != std::string::npos, c.dump) << c.ini;
        if (c.error) {
            std::regex line(R"((^|\n)\d\d/\d\d/\d{4} [ \d]\d:\d\d:\d\d:\d{2,9} *: \d+ : 00000008 : fn: error line\n)");
            EXPECT_TRUE(std::regex_search(log, line)) << log;
        }
    }
}

TEST(LibraryLog, ControlCharactersAreEscapedAndTheDefaultLogIsNotALink)
{
    vttest::TempDir dir;
    dir.write("vantorum8conf.ini", "DEBUGLEVEL=1\n");
    auto r = inChild(dir.path(), [&] {
        configure();
        // The line breaks inside the argument must come out as visible \x0A and \x0D text, so a
        // vendor string cannot start a log line of its own. The format's final newline stays a
        // real one and ends the line.
        vt8DebugLog(VT8_DBG_ERROR, "%s: vendor %s\n", "fn", "AB\nforged line\r\x1b");
    });
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string log = dir.read("vantorum8debug.txt");
    EXPECT_NE(log.find(": fn: vendor AB\\x0Aforged line\\x0D\\x1B\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("\nforged"), std::string::npos) << log;

    // A link planted under the default name is neither followed nor replaced.
    vttest::TempDir linked;
    linked.write("vantorum8conf.ini", "DEBUGLEVEL=1\n");
    // The link's target does not exist yet, so a log opened through the link would create it, and
    // its absence afterwards is the proof.
    ASSERT_EQ(::symlink(linked.file("victim").c_str(), linked.file("vantorum8debug.txt").c_str()), 0);
    r = inChild(linked.path(), [&] {
        configure();
        vt8DebugLog(VT8_DBG_ERROR, "%s: error line", "fn");
    });
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(linked.exists("victim"));
}

TEST(LibraryLog, OverwriteDeletesTheOldLogAtStart)
{
    vttest::TempDir dir;
    dir.write("vantorum8conf.ini", "DEBUGLEVEL=1\nOVERWRITE=1\n");
    dir.write("vantorum8debug.txt", "old contents\n");
    // Nothing is logged here, so the old file must go while the configuration is read, not at the
    // first message.
    auto r = inChild(dir.path(), [&] { configure(); });
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(dir.exists("vantorum8debug.txt"));
}

TEST(LibraryLog, RotationKeepsFileCountCopies)
{
    vttest::TempDir dir;
    // A count of 3 includes the live log: it and the copies .1 and .2. The 1500-byte log is over
    // the size limit, so the next message rotates first: .1 moves to .2, the live log to .1, and
    // the old .2 is dropped.
    dir.write("vantorum8conf.ini", "DEBUGLEVEL=1\nDEBUGLOGFILECOUNT=3\nROTATELOGSIZE=1\n");
    dir.write("vantorum8debug.txt", std::string(1500, 'x'));
    dir.write("vantorum8debug.txt.1", "copy one");
    dir.write("vantorum8debug.txt.2", "copy two");
    auto r = inChild(dir.path(), [&] {
        configure();
        vt8DebugLog(VT8_DBG_ERROR, "%s: after rotation", "fn");
    });
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(dir.read("vantorum8debug.txt.1"), std::string(1500, 'x'));
    EXPECT_EQ(dir.read("vantorum8debug.txt.2"), "copy one");
    EXPECT_FALSE(dir.exists("vantorum8debug.txt.3"));
    EXPECT_NE(dir.read("vantorum8debug.txt").find("fn: after rotation"), std::string::npos);
    // The new message contains no 'x', so finding one would mean that old contents stayed in the
    // live log.
    EXPECT_EQ(dir.read("vantorum8debug.txt").find('x'), std::string::npos);
}

}  // namespace
