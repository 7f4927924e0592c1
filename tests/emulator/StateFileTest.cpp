// Saving the emulator's state file: the file keeps its mode and its link,
// the new file is created afresh (no planted name is followed), and a state
// too deep to save is refused when it is read.
#include "emulator/EmuState.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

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

TEST(StateFile, PlantedTemporaryAndLockNamesAreNotFollowed)
{
    vttest::TempDir dir;
    dir.write("state.json", kState);
    const std::string victim = dir.file("victim");
    ASSERT_EQ(::symlink(victim.c_str(), dir.file("state.json.lock").c_str()), 0);
    vttest::ChildResult r = saveOnce(dir.file("state.json"), [&] {
        // The name a save once used: state.json.tmp.<pid>.
        std::string tmp = dir.file("state.json.tmp." + std::to_string(::getpid()));
        if (::symlink(victim.c_str(), tmp.c_str()) != 0) std::_Exit(9);
    });
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(dir.exists("victim"));
    EXPECT_NE(dir.read("state.json").find("\"saved\""), std::string::npos);
}

TEST(StateFile, StateTooDeepToSaveIsRefusedWhenRead)
{
    vttest::TempDir dir;
    dir.write("state.json", "{\"controllers\":[],\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}");
    vttest::ChildResult r = saveOnce(dir.file("state.json"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "vt8 emulator: state file " + dir.file("state.json") + " nests deeper than 64 levels\n");
}

}  // namespace
