// Saving the emulator's state file: the file keeps its mode and its link,
// the new file is created afresh (no planted name is followed), a state too
// deep to save is refused when it is read, and a request of the emulated
// controller is one step: it sees every earlier save of any process, and its
// changes go to the file in one write, under the lock, or fail.
#include "emulator/EmuState.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

// The file system under a save, failing on demand: this executable's fsync
// and close stand in for the C library's. Armed, the next fsync fails, or
// the close that follows the next fsync reports an error (the descriptor is
// closed all the same, as the kernel does).
namespace savefault {
int fsyncError = 0;
int closeErrorAfterFsync = 0;
bool fsynced = false;
}  // namespace savefault

extern "C" int fsync(int fd)
{
    if (savefault::fsyncError != 0) {
        errno = std::exchange(savefault::fsyncError, 0);
        return -1;
    }
    savefault::fsynced = true;
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

extern "C" int close(int fd)
{
    const long rc = ::syscall(SYS_close, fd);
    if (rc == 0 && std::exchange(savefault::fsynced, false) && savefault::closeErrorAfterFsync != 0) {
        errno = std::exchange(savefault::closeErrorAfterFsync, 0);
        return -1;
    }
    return static_cast<int>(rc);
}

namespace {

const char kState[] = "{\"controllers\":[]}";

// Saves one change through a State read from path, in a child.
vttest::ChildResult saveOnce(const std::string& path, const std::function<void()>& before = {})
{
    return vttest::runInChild([&] {
        if (before) before();
        vt8emu::State state(path);
        state.update([](vt8emu::json& root) {
            root["saved"] = true;
            return true;
        });
        return 0;
    });
}

// Saves one change in a request of a State read from path, in a child that
// exits 0 when the request fails with EIO (as it must when the save fails).
vttest::ChildResult saveInFailingRequest(const std::string& path, const std::function<void()>& afterLoad = {})
{
    return vttest::runInChild([&] {
        vt8emu::State state(path);
        if (afterLoad) afterLoad();
        const int rc = state.request([&] {
            state.update([](vt8emu::json& root) {
                root["saved"] = true;
                return true;
            });
            return 0;
        });
        return rc == EIO ? 0 : 10 + rc;
    });
}

TEST(StateFile, SavingKeepsTheLinkAndTheModeOfTheFile)
{
    for (mode_t mode : {0600, 0640, 0664}) {
        vttest::TempDir dir;
        dir.write("real.json", kState);
        ASSERT_EQ(::chmod(dir.file("real.json").c_str(), mode), 0);
        ASSERT_EQ(::symlink("real.json", dir.file("state.json").c_str()), 0);

        vttest::ChildResult r = saveOnce(dir.file("state.json"));
        ASSERT_EQ(r.exitCode, 0) << r.err;

        struct stat st;
        ASSERT_EQ(::lstat(dir.file("state.json").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        ASSERT_EQ(::stat(dir.file("real.json").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_NE(dir.read("real.json").find("\"saved\""), std::string::npos);
    }
}

TEST(StateFile, PlantedTemporaryNameIsNotFollowed)
{
    vttest::TempDir dir;
    dir.write("state.json", kState);
    const std::string victim = dir.file("victim");
    vttest::ChildResult r = saveOnce(dir.file("state.json"), [&] {
        // The name a save once used: state.json.tmp.<pid>.
        std::string tmp = dir.file("state.json.tmp." + std::to_string(::getpid()));
        if (::symlink(victim.c_str(), tmp.c_str()) != 0) std::_Exit(9);
    });
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(dir.exists("victim"));
    EXPECT_NE(dir.read("state.json").find("\"saved\""), std::string::npos);
}

TEST(StateFile, ALockThatCannotBeTakenRefusesTheSave)
{
    vttest::TempDir dir;
    dir.write("state.json", kState);
    const std::string victim = dir.file("victim");
    ASSERT_EQ(::symlink(victim.c_str(), dir.file("state.json.lock").c_str()), 0);
    // Outside a request: the process ends with the reason.
    vttest::ChildResult r = saveOnce(dir.file("state.json"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "vt8 emulator: cannot open lock file " + dir.file("state.json.lock") +
                         ": Too many levels of symbolic links\n");
    // In a request: the request fails, the process goes on.
    r = saveInFailingRequest(dir.file("state.json"));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.err.find("cannot open lock file"), std::string::npos) << r.err;
    EXPECT_FALSE(dir.exists("victim"));
    EXPECT_EQ(dir.read("state.json"), kState);
}

// The saves counted in the lock file's first 8 bytes.
uint64_t savesOf(const vttest::TempDir& dir)
{
    const std::string lock = dir.read("state.json.lock");
    uint64_t n = 0;
    if (lock.size() >= sizeof n) std::memcpy(&n, lock.data(), sizeof n);
    return n;
}

TEST(StateFile, ARequestSavesAllItsChangesInOneWrite)
{
    vttest::TempDir dir;
    dir.write("state.json", kState);
    vttest::ChildResult r = vttest::runInChild([&] {
        vt8emu::State state(dir.file("state.json"));
        return state.request([&] {
            for (const char* key : {"first", "second", "third"})
                state.update([&](vt8emu::json& root) {
                    root[key] = true;
                    return true;
                });
            return 0;
        });
    });
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(savesOf(dir), 1u);
    const vt8emu::json saved = vt8emu::json::parse(dir.read("state.json"));
    EXPECT_TRUE(saved.value("first", false) && saved.value("second", false) && saved.value("third", false));
}

TEST(StateFile, ARequestSeesEverySaveBeforeIt)
{
    vttest::TempDir dir;
    dir.write("state.json", kState);
    vttest::ChildResult r = vttest::runInChild([&] {
        // Two states of one file stand for two processes: they share only
        // the file and its lock file.
        vt8emu::State mine(dir.file("state.json"));
        vt8emu::State other(dir.file("state.json"));
        other.update([](vt8emu::json& root) {
            root["count"] = 1;
            return true;
        });
        // A request that only reads sees it.
        int read = 0;
        mine.request([&] {
            read = mine.root().value("count", 0);
            return 0;
        });
        if (read != 1) return 20 + read;
        // A save between the start of a request and its first change: the
        // request is answered again from the fresh state.
        int answers = 0;
        mine.request([&] {
            const int count = mine.root().value("count", 0);
            if (++answers == 1)
                other.update([&](vt8emu::json& root) {
                    root["count"] = count + 1;
                    return true;
                });
            mine.update([&](vt8emu::json& root) {
                root["count"] = count + 1;
                return true;
            });
            return 0;
        });
        return answers == 2 ? 0 : 30 + answers;
    });
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(vt8emu::json::parse(dir.read("state.json"))["count"], 3);
    EXPECT_EQ(savesOf(dir), 3u);
}

TEST(StateFile, AFailedWriteFailsTheRequestAndLeavesTheFile)
{
    vttest::TempDir dir;
    dir.write("state.json", kState);
    vttest::ChildResult r = vttest::runInChild([&] {
        vt8emu::State state(dir.file("state.json"));
        // Files of this process may not grow past 1000 bytes: the write fails
        // with EFBIG instead of ending the process.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {1000, 1000};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 9;
        const int rc = state.request([&] {
            state.update([](vt8emu::json& root) {
                root["saved"] = std::string(5000, 'x');
                return true;
            });
            return 0;
        });
        // The next request starts again from the file.
        bool saved = true;
        state.request([&] {
            saved = state.root().contains("saved");
            return 0;
        });
        return rc == EIO && !saved ? 0 : 10;
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.rfind("vt8 emulator: cannot write state file " + dir.file("state.json.tmp."), 0), 0u) << r.err;
    EXPECT_NE(r.err.find(": File too large\n"), std::string::npos) << r.err;
    EXPECT_EQ(dir.read("state.json"), kState);
    EXPECT_EQ(savesOf(dir), 0u);
}

TEST(StateFile, AFailedFsyncOrCloseFailsTheRequestAndLeavesTheFile)
{
    // The data may not have reached the disk: the state file is not replaced
    // and the request fails with the reason.
    struct Case {
        const char* name;
        int* fault;
        int error;
        const char* text;
    };
    const Case cases[] = {
        {"fsync", &savefault::fsyncError, EIO, ": Input/output error\n"},
        {"close", &savefault::closeErrorAfterFsync, ENOSPC, ": No space left on device\n"},
    };
    for (const Case& c : cases) {
        vttest::TempDir dir;
        dir.write("state.json", kState);
        vttest::ChildResult r = saveInFailingRequest(dir.file("state.json"), [&] { *c.fault = c.error; });
        EXPECT_EQ(r.exitCode, 0) << c.name << ": " << r.err;
        EXPECT_EQ(r.err.rfind("vt8 emulator: cannot write state file " + dir.file("state.json.tmp."), 0), 0u)
            << c.name << ": " << r.err;
        const std::string tail = c.text;
        EXPECT_TRUE(r.err.size() > tail.size() && r.err.compare(r.err.size() - tail.size(), tail.size(), tail) == 0)
            << c.name << ": " << r.err;
        EXPECT_EQ(dir.read("state.json"), kState) << c.name;
        EXPECT_EQ(savesOf(dir), 0u) << c.name;
        // No temporary file is left behind: the state and its lock file.
        const auto entries = std::filesystem::directory_iterator(dir.path());
        EXPECT_EQ(std::distance(std::filesystem::begin(entries), std::filesystem::end(entries)), 2) << c.name;
    }
}

TEST(StateFile, StateTooDeepToSaveIsRefusedWhenRead)
{
    vttest::TempDir dir;
    dir.write("state.json", "{\"controllers\":[],\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}");
    vttest::ChildResult r = saveOnce(dir.file("state.json"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "vt8 emulator: state file " + dir.file("state.json") + " nests deeper than 64 levels\n");
}

// A text that was checked once, or that the emulator saved, loads without a
// second check; any other text, such as a hand edit of a good file, is
// checked in full and refused as on a first load.
TEST(StateFile, OnlyATextCheckedBeforeSkipsTheCheck)
{
    vttest::TempDir dir;
    const std::string path = dir.file("state.json");
    const std::string good = "{\"controllers\":[{\"bsgNode\":1000}]}";
    const std::string bad = "{\"controllers\":[{\"bsgNode\":9000}]}";   // same length
    dir.write("state.json", good);
    EXPECT_TRUE(vt8emu::State(path).checkedAtLoad());
    EXPECT_FALSE(vt8emu::State(path).checkedAtLoad());

    dir.write("state.json", bad);
    for (int run = 0; run < 2; ++run) {
        vttest::ChildResult r = vttest::runInChild([&] {
            vt8emu::State state(path);
            return 0;
        });
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "vt8 emulator: " + path + ": controllers[0].bsgNode must be below 1024\n");
    }

    dir.write("state.json", good);
    ASSERT_EQ(saveOnce(path).exitCode, 0);
    vt8emu::State saved(path);
    EXPECT_FALSE(saved.checkedAtLoad());
    EXPECT_EQ(saved.root()["saved"], true);
    EXPECT_EQ(saved.bsgNode(0), 1000);
}

// The state read is the tree json::parse makes of the text: for every
// fixture, and for texts at the edges of what the loader reads itself
// (repeated names, numbers at the limits of their types, escapes, text
// outside ASCII, a byte order mark, spacing).
TEST(StateFile, TheStateReadIsTheTreeOfTheText)
{
    std::vector<std::string> texts = {
        R"({"controllers":[],"a":1,"a":{"b":[true,false,null,{},[]]}})",
        R"({"controllers":[],"n":[0,-0,7,-7,18446744073709551615,-9223372036854775808,1.5,-0.0,1e3,2E-2,0.1e+2]})",
        R"({"controllers":[],"n":[18446744073709551616]})",
        R"({"controllers":[],"n":[-9223372036854775809]})",
        R"({"controllers":[],"s":["","a\"b\\c\/d\b\f\n\r\t"]})",
        R"({"controllers":[],"s":["\u00e9\ud83d\ude00"]})",
        R"({"controllers":[],"s":["caf)" "\xC3\xA9" R"("]})",
        " \t\r\n{\"controllers\" : [ ] , \"k\" : \"v\" } \n",
        // Names out of order, sharing long starts, repeated, empty, escaped.
        R"({"powerStateSettable":1,"powerState":2,"b":3,"a":4,"powerStateSettable":5,"":6,"a\"b":7,"a\\b":8,)"
        R"("ab":[9,"x\ty",""],"controllers":[]})",
        "\xEF\xBB\xBF{\"controllers\":[]}",
    };
    for (const auto& entry : std::filesystem::directory_iterator(vttest::sourcePath("emulator/fixtures")))
        if (entry.path().extension() == ".json") texts.push_back(vttest::readFile(entry.path().string()));
    for (const std::string& text : texts) {
        vttest::TempDir dir;
        dir.write("state.json", text);
        const vt8emu::json tree = vt8emu::json::parse(text);
        vt8emu::State state(dir.file("state.json"));
        EXPECT_EQ(state.root(), tree) << text.substr(0, 200);
        // The same types too: an unsigned number stays unsigned.
        EXPECT_EQ(state.root().dump(), tree.dump()) << text.substr(0, 200);
    }

    // A text that is not JSON is refused with the general parser's message.
    for (const std::string& text : {std::string("{\"controllers\":[],\"s\":\"a\tb\"}"),
                                    std::string("{\"controllers\":[],\"s\":\"ab"), std::string("{\"controllers\":[]")}) {
        vttest::TempDir bad;
        bad.write("state.json", text);
        vttest::ChildResult r = vttest::runInChild([&] {
            vt8emu::State state(bad.file("state.json"));
            return 0;
        });
        EXPECT_EQ(r.exitCode, 1) << text;
        EXPECT_NE(r.err.find("is not valid JSON: [json.exception.parse_error.101]"), std::string::npos) << r.err;
    }

    vttest::TempDir dir;
    dir.write("state.json", "{\"controllers\":[],\"x\":01}");
    vttest::ChildResult r = vttest::runInChild([&] {
        vt8emu::State state(dir.file("state.json"));
        return 0;
    });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.rfind("vt8 emulator: state file " + dir.file("state.json") +
                              " is not valid JSON: [json.exception.parse_error.101] parse error at line 1, column 24",
                          0),
              0u)
        << r.err;
}

// A drive member of the wrong type is found when an answer reads it (the
// load does not check these), and the emulator names the member exactly,
// whichever answer meets it first: drive information, units, the device.
TEST(StateFile, AWrongDriveMemberIsNamedWhereItIsRead)
{
    struct Case {
        const char* member;
        nlohmann::json value;
        const char* problem;
    };
    const Case cases[] = {
        {"rpm", "abc", "rpm: \"abc\" is not a number"},
        {"seqNum", 1.5, "seqNum: expected a whole number"},
        {"reducedInfoType", -1, "reducedInfoType: negative value"},
        {"sasAddress", "0xZZ", "sasAddress: \"0xZZ\" is not a number"},
        {"devHandle", nlohmann::json::array({1}), "devHandle: expected a number, found array"},
        {"sed", 3, "sed: expected true or false, found number"},
        {"media", 5, "media: expected a string, found number"},
        {"linkSpeed", 12, "linkSpeed: expected a string, found number"},
        {"unusableDetails", {{"recoverable", 3}}, "unusableDetails.recoverable: expected true or false, found number"},
    };
    const nlohmann::json fixture =
        nlohmann::json::parse(vttest::readFile(vttest::sourcePath("emulator/fixtures/raid.json")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        nlohmann::json doc = fixture;
        doc["controllers"][0]["drives"][0][c.member] = c.value;
        vttest::TempDir dir;
        dir.write("state.json", doc.dump());
        vttest::RunOptions o;
        o.cwd = dir.path();
        o.env["VT8_EMULATOR"] = dir.file("state.json");
        o.unsetEnv = {"VT8_EMULATOR_LOG"};
        vttest::RunResult r = vttest::run(vttest::program("marnexa2"), {"/c0/eall/sall", "show", "all", "j"}, o);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "vt8 emulator: " + dir.file("state.json") + ": controllers[0].drives[0]." + c.problem + "\n");
    }
}

// The member lookup finds what json's own finds, for names that differ in
// their first byte, after a long common start, only in length, in a byte
// above 0x7F (ordered as unsigned) or around a NUL.
TEST(StateFile, MemberLookupFindsWhatJsonFinds)
{
    using namespace std::string_literals;
    const std::vector<std::string> names = {
        "", "a", "ab", "abc", "b", "id", "powerState", "powerStateSettable", "powerStateSettables",
        "sasAddress", "sasAddressX", "sectorSize", "seqNum", "serial", "slot", "state", "stateA",
        "abcdefgh", "abcdefgi", "abcdefghi", "abcdefg", "abcdefgh\xFF"s, "abcdefgh\x7F"s,
        "a\xC3\xA9"s, "a\x7F"s, "ab\0c"s, "ab\0"s};
    vt8emu::json obj = vt8emu::json::object();
    for (size_t i = 0; i < names.size(); i += 2) obj[names[i]] = i;
    for (const std::string& name : names) {
        auto it = obj.find(name);
        const vt8emu::json* expected = it == obj.end() ? nullptr : &*it;
        EXPECT_EQ(vt8emu::memberOf(obj, name), expected) << name;
    }
    EXPECT_EQ(vt8emu::memberOf(vt8emu::json::array(), "a"), nullptr);
}

// A state file the loader refuses, with the refusal thrown as a program
// that keeps running takes it, leaves no descriptor or mapping of the lock
// file behind; neither does a state that loaded and went away.
TEST(StateFile, ARefusedLoadLeavesNothingOpen)
{
    vttest::TempDir dir;
    const std::string bad = dir.file("bad.json");
    const std::string good = dir.file("good.json");
    dir.write("bad.json", "{\"controllers\":[{\"bsgNode\":9000}]}");
    dir.write("good.json", kState);
    vttest::ChildResult r = vttest::runInChild([&] {
        struct Refused {};
        vt8emu::setFatalHandler([](const std::string&) { throw Refused(); });
        auto entries = [](const char* dirName) {
            std::error_code ec;
            auto it = std::filesystem::directory_iterator(dirName, ec);
            return std::distance(std::filesystem::begin(it), std::filesystem::end(it));
        };
        // Mappings of the test's own files (the sanitizers map and unmap
        // memory of their own as they please).
        const std::string folder = dir.file("");
        auto mappings = [&] {
            std::ifstream maps("/proc/self/maps");
            long n = 0;
            for (std::string line; std::getline(maps, line);)
                n += line.find(folder) != std::string::npos;
            return n;
        };
        { vt8emu::State warm(good); }
        const auto fds = entries("/proc/self/fd");
        const auto maps = mappings();
        for (int i = 0; i < 200; ++i) {
            try {
                vt8emu::State refused(bad);
                return 2;
            } catch (const Refused&) {
            }
            vt8emu::State loaded(good);
        }
        return entries("/proc/self/fd") == fds && mappings() == maps ? 0 : 3;
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

}  // namespace
