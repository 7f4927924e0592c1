// Hostile surroundings seen from outside: secrets and forged lines in the
// debug log, links and FIFOs planted under the names of default files and
// of the ini files,
// many runs sharing one working directory, hostile state files, failed
// discovery, and more controllers than numbers.
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

// A line the debug log may hold: the start banner, a stamped line, a hex
// dump row, or the empty line that ends a buffered block.
bool wellFormedLogLine(const std::string& line)
{
    static const std::regex shape(
        "|------------Debug log started ini=[01] level=[0-9]+-----"
        "|[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} [0-9]{4} : .*"
        "|[0-9A-F]{4} : ([0-9A-F]{2} )+");
    return std::regex_match(line, shape);
}

TEST(Hardening, SecretsNeverReachTheDebugLogWhateverFollowsTheirName)
{
    const std::string secret = "TopSecret1";
    const std::vector<std::vector<std::string>> forms = {
        {"securitykey=\n" + secret},
        {"securitykey=\r" + secret},
        {"securitykey=\v" + secret},
        {"securitykey=\t" + secret},
        {"securitykey:" + secret},  // mistyped, refused by the grammar
        {"SecurityKey=" + secret},
        {"securitykey", "=", secret},
        {"securitykey", "=" + secret},
        {"securitykey", secret},   // the value as the next argument, without "="
        {"PassPhrase", secret},
        {"passphrase=\n" + secret},
        {"oldsecuritykey=" + secret},
        {"escrowkey\n" + secret},
        // A name after a blank or another word in its argument.
        {" securitykey", secret},
        {"rekey oldsecuritykey=Ab\r" + secret},
    };
    for (const auto& form : forms) {
        e2e::System sys(e2e::fixture("raid.json"));
        std::vector<std::string> args = {"/c0", "set", "security"};
        args.insert(args.end(), form.begin(), form.end());
        args.push_back("passphrase=Pw1");
        sys.run("marnexa2", args);
        const std::string log = sys.dir().read("marnexa2.log");
        std::string shown;
        for (const std::string& a : form)
            shown += a + " ";
        EXPECT_EQ(log.find(secret), std::string::npos) << shown << "\n" << log;
        EXPECT_EQ(log.find("Pw1"), std::string::npos) << shown;
        EXPECT_NE(log.find("command="), std::string::npos) << shown;
    }
}

TEST(Hardening, NoArgumentCanSplitOrForgeALogLine)
{
    e2e::System sys(e2e::fixture("raid.json"));
    sys.run("marnexa2", {"/c0", "show", "x\nMon Jan  1 00:00:00.000 2026 : forged", "y\rz\x1b[2J"});
    const std::string log = sys.dir().read("marnexa2.log");
    for (const std::string& line : lines(log))
        EXPECT_TRUE(wellFormedLogLine(line)) << line;
    EXPECT_NE(log.find("x\\nMon Jan"), std::string::npos) << log;
    EXPECT_NE(log.find("y\\rz\\x1B[2J"), std::string::npos) << log;
}

TEST(Hardening, DefaultLogIsNotFollowedThroughALinkNorOpenedAsAFifo)
{
    {
        e2e::System sys(e2e::fixture("raid.json"));
        sys.dir().write("victim", "keep\n");
        ASSERT_EQ(::symlink(sys.dir().file("victim").c_str(), sys.dir().file("marnexa2.log").c_str()), 0);
        vttest::RunResult r = sys.run("marnexa2", {"show"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(sys.dir().read("victim"), "keep\n");
        struct stat st;
        ASSERT_EQ(::lstat(sys.dir().file("marnexa2.log").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
    }
    {
        // A dangling link does not create its target.
        e2e::System sys(e2e::fixture("raid.json"));
        ASSERT_EQ(::symlink(sys.dir().file("created").c_str(), sys.dir().file("marnexa2.log").c_str()), 0);
        sys.run("marnexa2", {"show"});
        EXPECT_FALSE(sys.dir().exists("created"));
    }
    {
        // A FIFO under the name neither blocks the run nor takes the log.
        e2e::System sys(e2e::fixture("raid.json"));
        ASSERT_EQ(::mkfifo(sys.dir().file("marnexa2.log").c_str(), 0644), 0);
        vttest::RunResult r = sys.run("marnexa2", {"show"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }
}

// The ini files the program and its library read by themselves from the
// working directory are taken only as regular files within their bound: a
// FIFO (never opened: a writer waiting on it stays waiting), a link to a
// device or an oversized file counts as no ini at all. The run ends at once
// with its usual output, the library falls back to its second place as it
// does when the file is missing, and each log says what was passed over.
TEST(Hardening, IniFilesThatAreNotRegularFilesArePassedOver)
{
    enum Kind { Fifo, DevZero, Oversized };
    const struct {
        Kind kind;
        const char* name;
        const char* reason;  // in the program's own log
    } kinds[] = {
        {Fifo, "a FIFO", "is not a regular file."},
        {DevZero, "a link to /dev/zero", "is not a regular file."},
        {Oversized, "a file over 64 KiB", "is too large: at most 65536 bytes are accepted."},
    };
    auto runIn = [](const e2e::System& sys, const std::string& edition) {
        vttest::RunOptions o;
        o.cwd = sys.dir().path();
        o.env["VT8_EMULATOR"] = sys.dir().file("state.json");
        o.timeoutSeconds = 15;  // a reader waiting on a FIFO or reading /dev/zero is cut off
        return vttest::run(vttest::program(edition), {"show", "ctrlcount"}, o);
    };
    for (const std::string edition : {"marnexa2", "tovrise2"}) {
        e2e::System plain(e2e::fixture("raid.json"));
        const vttest::RunResult usual = runIn(plain, edition);
        for (const auto& k : kinds) {
            SCOPED_TRACE(edition + " with " + k.name + " under each ini name");
            e2e::System sys(e2e::fixture("raid.json"));
            const vttest::TempDir& dir = sys.dir();
            // The library's second place (/var/log, beside the state file
            // under the emulator) turns its log on.
            ASSERT_EQ(::mkdir(dir.file("var").c_str(), 0755), 0);
            ASSERT_EQ(::mkdir(dir.file("var/log").c_str(), 0755), 0);
            dir.write("var/log/vantorum8conf.ini", "DEBUGLEVEL=1\n");
            const std::string programIni = edition + "conf.ini";
            std::vector<std::unique_ptr<vttest::FifoWriter>> writers;
            for (const std::string& name : {programIni, std::string("vantorum8conf.ini")}) {
                const std::string path = dir.file(name);
                if (k.kind == Fifo) {
                    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
                    writers.push_back(std::make_unique<vttest::FifoWriter>(path));
                } else if (k.kind == DevZero) {
                    ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0);
                } else {
                    // Valid lines all through: only the size keeps it out.
                    std::string big;
                    while (big.size() <= 65536)
                        big += "DEBUGLEVEL=4\n";
                    dir.write(name, big);
                }
            }
            const vttest::RunResult r = runIn(sys, edition);
            EXPECT_EQ(r.err.find("[killed after timeout]"), std::string::npos) << r.err;
            EXPECT_EQ(r.exitCode, usual.exitCode);
            EXPECT_EQ(r.out, usual.out);
            for (const auto& w : writers)
                EXPECT_FALSE(w->released());

            const std::string library = dir.read("vantorum8debug.txt");
            EXPECT_NE(library.find(std::string(" : readDebugConfig: vantorum8conf.ini ") +
                                   (k.kind == Oversized ? "is larger than the 65536 bytes read"
                                                        : "is not a regular file") +
                                   "; passed over as if absent\n"),
                      std::string::npos)
                << library;
            if (edition == "marnexa2") {
                const std::string log = dir.read("marnexa2.log");
                EXPECT_NE(log.find("------------Debug log started ini=0 level=3-----"), std::string::npos) << log;
                EXPECT_NE(log.find(" : DebugLogger::readConfig - File marnexa2conf.ini " + std::string(k.reason) +
                                   " The ini file is passed over as if absent.\n"),
                          std::string::npos)
                    << log;
            } else {
                // The edition logs nothing unless an ini asks for it.
                EXPECT_FALSE(dir.exists("tovrise2.log"));
            }
        }
    }
}

TEST(Hardening, RunsSharingADirectoryKeepEachOthersLogLinesWhole)
{
    e2e::System sys(e2e::fixture("two-raid.json"));
    const std::string m = vttest::program("marnexa2");
    // Rounds of 8 runs at once; without an ini each run writes its buffered
    // log (some 110 KiB) at the end. The runs of a round wait at one gate (a
    // FIFO) and start together; a round's logs together stay below the size
    // that rotates the log at start-up, and are moved aside after it.
    const std::string script = "for round in 1 2 3 4 5 6; do mkfifo gate; for i in 1 2 3 4 5 6 7 8; do "
                               "(read x <gate; exec \"" + m + "\" /call show j >/dev/null 2>&1) & done; "
                               "sleep 0.1; : >gate; wait; rm gate; cat marnexa2.log >>all.log; rm marnexa2.log; done";
    vttest::RunOptions o;
    o.cwd = sys.dir().path();
    o.env["VT8_EMULATOR"] = sys.dir().file("state.json");
    o.timeoutSeconds = 300;
    vttest::RunResult r = vttest::run("/bin/sh", {"-c", script}, o);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> all = lines(sys.dir().read("all.log"));
    size_t banners = 0;
    for (const std::string& line : all) {
        ASSERT_TRUE(wellFormedLogLine(line)) << line.substr(0, 300);
        banners += line.rfind("------------Debug log started", 0) == 0;
    }
    EXPECT_EQ(banners, 48u);
}

// A state file the emulator must refuse with its one line and status 1,
// without hanging, growing without end or crashing.
TEST(Hardening, HostileStateFilesEndInTheEmulatorsOneLineError)
{
    struct Case {
        const char* name;
        std::string text;  // written as state.json; empty: prepared below
    };
    std::string deep = "{\"controllers\":[],\"x\":";
    deep += std::string(100000, '[') + std::string(100000, ']') + "}";
    const std::vector<Case> cases = {
        {"huge exponent", "{\"controllers\":[{\"changeCount\":1e400}]}"},
        {"400-digit integer", "{\"controllers\":[{\"changeCount\":" + std::string(400, '9') + "}]}"},
        {"huge negative", "{\"controllers\":[{\"firmwareTimeMs\":-1e400}]}"},
        {"deep nesting", deep},
        {"/dev/zero", ""},
        {"fifo", ""},
        {"directory", ""},
    };
    for (const Case& c : cases) {
        vttest::TempDir dir;
        const std::string path = dir.file("state.json");
        const std::string name = c.name;
        if (name == "/dev/zero") {
            ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0);
        } else if (name == "fifo") {
            ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
        } else if (name == "directory") {
            ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
        } else {
            dir.write("state.json", c.text);
        }
        vttest::RunOptions o;
        o.cwd = dir.path();
        o.env["VT8_EMULATOR"] = path;
        o.timeoutSeconds = 20;
        vttest::RunResult r = vttest::run(vttest::program("marnexa2"), {"/call", "show"}, o);
        EXPECT_EQ(r.exitCode, 1) << name << "\n" << r.err;
        EXPECT_EQ(r.err.rfind("vt8 emulator: ", 0), 0u) << name << "\n" << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << name << "\n" << r.err;
        EXPECT_TRUE(r.out.empty()) << name;
    }
}

TEST(Hardening, ControllersThatFailDiscoveryAreAFailureNotAnAbsence)
{
    nlohmann::json state = e2e::fixture("raid.json");
    state["controllers"][0]["faults"] = {{{"driverCommand", 1}, {"errno", "EIO"}}};
    e2e::System sys(state);
    vttest::RunResult r = sys.run("marnexa2", {"/call", "show", "j"});
    std::vector<nlohmann::json> s = e2e::commandStatuses(e2e::parseDocument(r.out));
    ASSERT_EQ(s.size(), 1u) << r.out;
    EXPECT_EQ(s[0]["Status"], "Failure") << r.out;
    EXPECT_NE(s[0]["Description"], "No Controller found") << r.out;
    EXPECT_NE(r.exitCode, 0);

    r = sys.run("marnexa2", {"/call", "show"});
    EXPECT_NE(r.out.find("Status = Failure"), std::string::npos) << r.out;
    EXPECT_NE(r.exitCode, 0);

    // A system without any controller still answers as before.
    nlohmann::json none = e2e::fixture("raid.json");
    none["controllers"] = nlohmann::json::array();
    e2e::System empty(none);
    r = empty.run("marnexa2", {"/call", "show"});
    EXPECT_EQ(r.out, e2e::statusBlock("Success", "No Controller found"));
    EXPECT_EQ(r.exitCode, 0);
}

// A system of n copies of the fixture's controller, each at its own node,
// host and PCI location.
nlohmann::json manyControllers(size_t n)
{
    nlohmann::json state = e2e::fixture("raid.json");
    const nlohmann::json one = state["controllers"][0];
    state["controllers"] = nlohmann::json::array();
    for (size_t i = 0; i < n; ++i) {
        nlohmann::json c = one;
        c["bsgNode"] = i;
        c["scsiHost"] = i;
        c["pci"]["bus"] = i % 256;
        c["pci"]["device"] = i / 256;
        state["controllers"].push_back(c);
    }
    return state;
}

TEST(Hardening, ControllerCountsDoNotWrap)
{
    {
        e2e::System sys(manyControllers(256));
        vttest::RunResult r = sys.run("marnexa2", {"/call", "show", "j"});
        std::vector<nlohmann::json> s = e2e::commandStatuses(e2e::parseDocument(r.out));
        ASSERT_EQ(s.size(), 252u);
        for (size_t i = 0; i < s.size(); ++i)
            EXPECT_TRUE(e2e::isController(s[i]["Controller"], static_cast<int>(i))) << s[i];
        EXPECT_EQ(r.err, "Controller limit reached: 4 controller(s) beyond controller 251 not shown.\n");
    }
    {
        e2e::System sys(manyControllers(300));
        vttest::RunResult r = sys.run("marnexa2", {"show"});
        EXPECT_NE(r.out.find("Number of Controllers = 252\n"), std::string::npos) << r.out.substr(0, 400);
        EXPECT_NE(r.out.find("\n 251 "), std::string::npos);
        EXPECT_EQ(r.err, "Controller limit reached: 48 controller(s) beyond controller 251 not shown.\n");
        EXPECT_EQ(r.exitCode, 0);
    }
}

}  // namespace
