// The commands an administrator runs over a large controller (240 drives,
// 64 virtual drives): their text and JSON stay byte for byte the stored
// expected outputs in tests/e2e/expected/, and the requests the benchmarked
// commands send (bench/run.sh) are pinned: none goes out twice unchanged, and
// their number by kind is written down below, so that a change that adds
// requests shows here.
//
// The stored files hold placeholders for what belongs to the host running
// the test: "<host>" for the host name, "<os>" for the operating system
// text and "<now>" for the host clock of the "System Time" row; the
// controller's own clock is frozen in the fixture copy.
//
// After an intended change of these outputs, rewrite the stored files with
//   VT8_UPDATE_EXPECTED=1 build/tests/e2e/e2e_tests --gtest_filter='LargeFixture.*'
// and review the difference before committing it.
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

std::string hostName()
{
    struct utsname u;
    return uname(&u) == 0 ? u.nodename : "";
}

void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    if (from.empty())
        return;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The output with the host's own values replaced by placeholders.
std::string normalised(std::string out)
{
    replaceAll(out, "= " + hostName() + "\n", "= <host>\n");
    replaceAll(out, "\" : \"" + hostName() + "\"", "\" : \"<host>\"");
    replaceAll(out, vttest::osText(), "<os>");
    static const std::regex systemTime(R"((System Time[^\n]*?)\d{4}/\d\d/\d\d \d\d:\d\d:\d\d)");
    return std::regex_replace(out, systemTime, "$1<now>");
}

// The line number and both lines of the first difference.
std::string firstDifference(const std::string& expected, const std::string& actual)
{
    std::istringstream a(expected), b(actual);
    std::string la, lb;
    for (int line = 1;; ++line) {
        const bool moreA = static_cast<bool>(std::getline(a, la));
        const bool moreB = static_cast<bool>(std::getline(b, lb));
        if (!moreA && !moreB)
            return "no line differs (line ends?)";
        if (!moreA || !moreB || la != lb)
            return "line " + std::to_string(line) + "\n  expected: " + (moreA ? la : "<end>") +
                   "\n  actual:   " + (moreB ? lb : "<end>");
    }
}

struct Case {
    const char* file;                 // in tests/e2e/expected/
    std::vector<std::string> args;
};

const Case kCases[] = {
    {"large-show.txt", {"show"}},
    {"large-show.json", {"show", "j"}},
    {"large-c0-show.txt", {"/c0", "show"}},
    {"large-c0-show.json", {"/c0", "show", "j"}},
    {"large-vall-show-all.txt", {"/c0/vall", "show", "all"}},
    {"large-vall-show-all.json", {"/c0/vall", "show", "all", "j"}},
    {"large-drives-show-all.txt", {"/c0/eall/sall", "show", "all"}},
    {"large-drives-show-all.json", {"/c0/eall/sall", "show", "all", "j"}},
};

TEST(LargeFixture, OutputsAreTheStoredOnes)
{
    json state = e2e::fixture("large.json");
    state["controllers"][0]["firmwareTimeMs"] = 1718454645000ull;   // 2024-06-15 12:30:45 UTC
    e2e::System sys(state);
    const bool update = std::getenv("VT8_UPDATE_EXPECTED") != nullptr;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.file);
        vttest::RunResult r = sys.run("marnexa2", c.args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const std::string actual = normalised(r.out);
        const std::string path = vttest::sourcePath(std::string("tests/e2e/expected/") + c.file);
        if (update) {
            std::ofstream(path, std::ios::binary) << actual;
            continue;
        }
        const std::string expected = vttest::readFile(path);
        EXPECT_TRUE(actual == expected) << firstDifference(expected, actual);
    }
}

// ---- requests ----

struct RequestCase {
    const char* fixture;   // "two-raid", "large" or "many" (16 copies of large)
    std::vector<std::string> args;
    std::map<std::string, int> kinds;   // requests by kind
};

const RequestCase kRequestCases[] = {
    {"large", {"/call", "show"}, {{"dcmd", 954}, {"driver", 3}, {"mpi", 17}, {"nvme", 30}, {"scsi", 548}}},
    {"two-raid", {"show"}, {{"dcmd", 58}, {"driver", 4}, {"mpi", 16}}},
    {"large", {"show"}, {{"dcmd", 496}, {"driver", 2}, {"mpi", 8}}},
    {"large", {"/c0", "show"}, {{"dcmd", 954}, {"driver", 3}, {"mpi", 17}, {"nvme", 30}, {"scsi", 548}}},
    {"large", {"/c0/eall/sall", "show", "all", "j"}, {{"dcmd", 976}, {"driver", 5}, {"mpi", 4}, {"nvme", 30}, {"scsi", 1088}}},
    {"large", {"/c0/vall", "show", "all", "j"}, {{"dcmd", 784}, {"driver", 5}, {"mpi", 4}, {"nvme", 30}, {"scsi", 700}}},
    {"many", {"/call", "show"}, {{"dcmd", 15264}, {"driver", 48}, {"mpi", 272}, {"nvme", 480}, {"scsi", 8768}}},
    {"large", {"get", "otc"}, {{"dcmd", 1361}, {"driver", 5}, {"mpi", 1847}, {"nvme", 30}, {"scsi", 564}}},
};

json stateOf(const std::string& fixture, const vttest::TempDir& scratch)
{
    if (fixture != "many")
        return e2e::fixture(fixture + ".json");
    vttest::RunOptions options;
    options.cwd = scratch.path();
    vttest::RunResult r = vttest::run("/usr/bin/env",
                                      {"python3", vttest::sourcePath("emulator/fixtures/many-controllers.py"),
                                       vttest::sourcePath("emulator/fixtures/large.json"), "16", scratch.file("many.json")},
                                      options);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return json::parse(scratch.read("many.json"));
}

TEST(LargeFixture, RequestsOfTheBenchmarkedCommands)
{
    vttest::TempDir scratch;
    std::map<std::string, json> states;
    for (const RequestCase& c : kRequestCases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        SCOPED_TRACE(std::string(c.fixture) + ": " + line);
        if (!states.count(c.fixture)) states[c.fixture] = stateOf(c.fixture, scratch);
        e2e::System sys(states[c.fixture]);
        const std::string log = sys.dir().file("requests.log");
        vttest::RunResult r = sys.run("marnexa2", c.args, {{"VT8_EMULATOR_LOG", log}});
        EXPECT_EQ(r.exitCode, 0) << r.err;

        std::map<std::string, int> kinds;
        std::map<std::string, int> sent;   // each request as the log shows it, whole
        for (const json& q : e2e::requestLog(log)) {
            ++kinds[q.value("kind", "")];
            ++sent[q.dump()];
        }
        EXPECT_EQ(kinds, c.kinds);
        for (const auto& [request, times] : sent)
            EXPECT_EQ(times, 1) << "sent again unchanged: " << request;
    }
}

// The drive view completes each drive with at most four SCSI commands (the
// standard INQUIRY and the VPD pages 0x00, 0x80 and 0x83), one more for an
// ATA drive's IDENTIFY, and an NVMe drive with two (the rest is its own
// identify).
TEST(LargeFixture, DriveViewAsksEachDriveOnce)
{
    e2e::System sys(e2e::fixture("large.json"));
    const std::string log = sys.dir().file("requests.log");
    vttest::RunResult r = sys.run("marnexa2", {"/c0/eall/sall", "show", "all", "j"}, {{"VT8_EMULATOR_LOG", log}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::map<int, int> scsi;
    for (const json& q : e2e::requestLog(log))
        if (q.value("kind", "") == "scsi") ++scsi[q.value("device", -1)];
    const std::map<std::string, int> most = {{"SAS", 4}, {"SATA", 5}, {"NVMe", 2}};
    const json fixture = e2e::fixture("large.json");
    for (const json& d : fixture["controllers"][0]["drives"]) {
        const int id = d["id"].get<int>();
        EXPECT_EQ(scsi[id], most.at(d["interface"].get<std::string>())) << "drive " << id;
    }
}

}  // namespace
