// The controller hold's lock lives in a folder only the program's own user
// may write (under the emulator <state file>.vt8ctl). Whatever another user
// planted there, a set that needs the hold and cannot take it fails before
// it sends anything, naming the file and the reason, and never waits on a
// lock of someone else nor goes on unheld.
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using Args = std::vector<std::string>;

// Every fixture below has its controller at PCI bus 0x3b, device 0, function 0.
const char kLockName[] = "pci-3b-0-0.lock";
constexpr uid_t kOtherUser = 65534;

std::string lockFolder(const vttest::TempDir& dir) { return dir.file("state.json.vt8ctl"); }
std::string lockFile(const vttest::TempDir& dir) { return lockFolder(dir) + "/" + kLockName; }

void makeFolder(const std::string& path, mode_t mode)
{
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// What is planted, where the failure is found and why.
struct Plant {
    const char* name;
    bool rootOnly;
    // Plants into the folder of state.json; returns the file the failure names.
    std::function<std::string(const vttest::TempDir&)> plant;
    const char* reason;
};

void PrintTo(const Plant& p, std::ostream* os) { *os << p.name; }

const Plant kPlants[] = {
    {"LinkAtLockName", false,
     [](const vttest::TempDir& dir) {
         makeFolder(lockFolder(dir), 0700);
         EXPECT_EQ(::symlink(dir.file("victim").c_str(), lockFile(dir).c_str()), 0);
         return lockFile(dir);
     },
     "Too many levels of symbolic links"},
    {"FifoAtLockName", false,
     [](const vttest::TempDir& dir) {
         makeFolder(lockFolder(dir), 0700);
         EXPECT_EQ(::mkfifo(lockFile(dir).c_str(), 0600), 0);
         return lockFile(dir);
     },
     "Not a regular file"},
    {"FolderAtLockName", false,
     [](const vttest::TempDir& dir) {
         makeFolder(lockFolder(dir), 0700);
         makeFolder(lockFile(dir), 0700);
         return lockFile(dir);
     },
     "Is a directory"},
    {"LockOfAnotherUser", true,
     [](const vttest::TempDir& dir) {
         makeFolder(lockFolder(dir), 0700);
         dir.write("state.json.vt8ctl/" + std::string(kLockName), "");
         EXPECT_EQ(::chown(lockFile(dir).c_str(), kOtherUser, kOtherUser), 0);
         return lockFile(dir);
     },
     "Owned by another user"},
    {"FolderIsLink", false,
     [](const vttest::TempDir& dir) {
         makeFolder(dir.file("elsewhere"), 0700);
         EXPECT_EQ(::symlink(dir.file("elsewhere").c_str(), lockFolder(dir).c_str()), 0);
         return lockFolder(dir);
     },
     "Not a directory"},
    {"FileAtFolderName", false,
     [](const vttest::TempDir& dir) {
         dir.write("state.json.vt8ctl", "");
         return lockFolder(dir);
     },
     "Not a directory"},
    {"FolderWritableByAll", false,
     [](const vttest::TempDir& dir) {
         makeFolder(lockFolder(dir), 0777);
         return lockFolder(dir);
     },
     "Writable by other users"},
    // Its group's members are other users too.
    {"FolderWritableByItsGroup", false,
     [](const vttest::TempDir& dir) {
         makeFolder(lockFolder(dir), 0770);
         return lockFolder(dir);
     },
     "Writable by other users"},
    {"FolderWritableByItsGroupAlone", false,
     [](const vttest::TempDir& dir) {
         makeFolder(lockFolder(dir), 0720);
         return lockFolder(dir);
     },
     "Writable by other users"},
    {"FolderOfAnotherUser", true,
     [](const vttest::TempDir& dir) {
         makeFolder(lockFolder(dir), 0700);
         EXPECT_EQ(::chown(lockFolder(dir).c_str(), kOtherUser, kOtherUser), 0);
         return lockFolder(dir);
     },
     "Owned by another user"},
};

std::string failureText(const std::string& path, const std::string& reason)
{
    return "Status = Failure\nDescription = Could not hold the controller: " + path + ": " + reason + "\n";
}

// Whether any request of the log changed the saved state.
bool anyChange(const std::string& logPath)
{
    for (const json& line : e2e::requestLog(logPath))
        if (line.value("changed", false))
            return true;
    return false;
}

class UnusableLock : public ::testing::TestWithParam<Plant> {};

// The consistency-check schedule and a virtual drive's properties: the set
// fails with the file and the reason, sends no change, and the show after it
// reads as before.
TEST_P(UnusableLock, FailsTheSetBeforeItSendsAnything)
{
    const Plant& plant = GetParam();
    if (plant.rootOnly && ::geteuid() != 0)
        GTEST_SKIP() << "needs root to plant a file of another user";
    e2e::System sys(e2e::fixture("raid.json"));
    const std::vector<Args> shows = {{"/c0", "show", "cc", "j"}, {"/c0/v0", "show", "all", "j"}};
    std::vector<std::string> before;
    for (const Args& show : shows)
        before.push_back(sys.run("marnexa2", show).out);
    const std::string named = plant.plant(sys.dir());
    // Another user's lock is held by that user: the set must not wait on it.
    int held = -1;
    if (std::string(plant.name) == "LockOfAnotherUser") {
        held = ::open(lockFile(sys.dir()).c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
    }
    const std::string state = sys.dir().read("state.json");
    for (const Args& set : std::vector<Args>{{"/c0", "set", "cc", "maxvd=2"}, {"/c0/v0", "set", "wrcache=wt"}}) {
        const std::string log = sys.dir().file("requests.log");
        ::unlink(log.c_str());
        const vttest::RunResult r = sys.run("marnexa2", set, {{"VT8_EMULATOR_LOG", log}});
        EXPECT_EQ(r.exitCode, 255) << set[1] << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find(failureText(named, plant.reason)), std::string::npos) << set[1] << "\n" << r.out;
        EXPECT_EQ(r.err, "");
        EXPECT_FALSE(anyChange(log)) << set[1] << ": a change went out";
    }
    if (held >= 0)
        ::close(held);
    EXPECT_EQ(sys.dir().read("state.json"), state);
    EXPECT_FALSE(sys.dir().exists("victim"));
    for (size_t i = 0; i < shows.size(); ++i)
        EXPECT_EQ(sys.run("marnexa2", shows[i]).out, before[i]) << shows[i][1];
}

INSTANTIATE_TEST_SUITE_P(Plants, UnusableLock, ::testing::ValuesIn(kPlants),
                         [](const ::testing::TestParamInfo<Plant>& info) { return std::string(info.param.name); });

// Every set that holds the controller fails the same way, with nothing sent.
TEST(UnusableLock, FailsEverySetThatHoldsTheController)
{
    struct Form {
        const char* fixture;
        Args args;
    };
    const Form kForms[] = {
        {"raid.json", {"/c0", "set", "rebuildrate=41"}},
        {"raid.json", {"/c0", "set", "ps", "spindowntime=45"}},
        {"raid.json", {"/c0", "set", "pr", "maxconcurrentpd=2"}},
        {"raid.json", {"/c0", "set", "pr", "includessds=on"}},
        {"raid.json", {"/c0/v0", "set", "name=x"}},
        {"raid.json", {"/c0/vall", "set", "rdcache=nora"}},
        {"raid.json", {"/c0/p0-3", "set", "state=off"}},
        {"raid.json", {"/c0/p0-3", "set", "state=off", "phytype=pcie"}},
        {"functions.json", {"/c0/pf1", "set", "name=alpha"}},
        {"maintenance.json", {"/c0/ep", "set", "autolearnmode=1"}},
        {"maintenance.json", {"/c0", "trigger", "set", "global=0x1"}},
        {"maintenance.json", {"/c0", "trigger", "delete", "type=all"}},
        {"setup.json", {"/c0", "set", "dpm", "duration=30"}},
        {"setup.json", {"/c0", "set", "autoconfig", "primary", "option=r0"}},
    };
    for (const Form& form : kForms) {
        std::string where = form.fixture;
        for (const std::string& a : form.args)
            where += " " + a;
        e2e::System sys(e2e::fixture(form.fixture));
        makeFolder(lockFolder(sys.dir()), 0700);
        makeFolder(lockFile(sys.dir()), 0700);
        const std::string state = sys.dir().read("state.json");
        const std::string log = sys.dir().file("requests.log");
        const vttest::RunResult r = sys.run("marnexa2", form.args, {{"VT8_EMULATOR_LOG", log}});
        EXPECT_EQ(r.exitCode, 255) << where << "\n" << r.out;
        EXPECT_NE(r.out.find(failureText(lockFile(sys.dir()), "Is a directory")), std::string::npos)
            << where << "\n" << r.out;
        EXPECT_FALSE(anyChange(log)) << where << ": a change went out";
        EXPECT_EQ(sys.dir().read("state.json"), state) << where;
    }
}

// The folder is made when missing, for the program's user alone, and the set
// works; also beside a state file in a folder every user may write (sticky,
// as /tmp is).
TEST(ControllerHold, MakesItsFolderForItsUserAlone)
{
    vttest::TempDir top;
    const std::string shared = top.file("shared");
    makeFolder(shared, 01777);
    const std::string statePath = shared + "/state.json";
    top.write("shared/state.json", e2e::fixture("raid.json").dump(1));
    vttest::RunOptions o;
    o.cwd = top.path();
    o.env["VT8_EMULATOR"] = statePath;
    const vttest::RunResult set = vttest::run(vttest::program("marnexa2"), {"/c0", "set", "cc", "maxvd=2"}, o);
    EXPECT_EQ(set.exitCode, 0) << set.out << set.err;

    const std::string folder = statePath + ".vt8ctl";
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    ASSERT_EQ(::lstat((folder + "/" + kLockName).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u);

    const vttest::RunResult show = vttest::run(vttest::program("marnexa2"), {"/c0", "show", "cc", "j"}, o);
    const json doc = e2e::parseDocument(show.out);
    EXPECT_TRUE(e2e::showsValue(doc, "Max VDs")) << show.out;
    bool two = false;
    for (const json& row : doc["Controllers"][0]["Response Data"]["Consistency Check Properties"])
        two = two || (row.value("CC Property", "") == "Max VDs" && row.value("Value", json()) == 2);
    EXPECT_TRUE(two) << show.out;
}

}  // namespace
