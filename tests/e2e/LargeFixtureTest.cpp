// The commands an administrator runs over a large controller (240 drives,
// 64 virtual drives): their text and JSON stay byte for byte the stored
// expected outputs in tests/e2e/expected/.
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

}  // namespace
