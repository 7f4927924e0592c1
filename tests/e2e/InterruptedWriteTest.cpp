// A run interrupted while it writes a file: the signal arrives at a chosen
// system call (strace fails the call with EINTR, or lets it be carried
// out, and delivers the signal as it returns), not by timing. The run
// removes its temporary file and ends by that signal; the target stays as
// it was. A signal the program was started with ignored stays ignored: the
// write then fails as a write. So does a write past the file size limit.
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The names under the folder, its subfolders included, relative to it.
std::vector<std::string> tree(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> leftovers(const std::string& folder)
{
    std::vector<std::string> found;
    for (const std::string& name : tree(folder))
        if (name.find(".part") != std::string::npos || name.find(".tmp.") != std::string::npos)
            found.push_back(name);
    return found;
}

// Every signal that ends a run from outside, caught while a file is written.
const int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,   SIGALRM, SIGXCPU,
                              SIGVTALRM, SIGPROF, SIGPIPE, SIGIO,   SIGPWR,  SIGSTKFLT};

struct Interrupt {
    const char* calls;   // the system calls counted
    int when;            // the one of them that brings the signal
    int signal;
    bool pipeIgnored = false;   // the program starts with SIGPIPE ignored
    bool fails = true;   // the call fails with EINTR; else it is carried out
};

// How the program is started: as a shell would, every ending signal and
// SIGXFSZ at their default action (SIGPIPE as asked), no core written.
struct Start {
    std::vector<std::string> tracer;   // strace's own arguments; none: not traced
    bool pipeIgnored = false;
    rlim_t fileSizeLimit = RLIM_INFINITY;
};

// Runs marnexa2 in the system's folder; standard output goes to out.txt
// beside the folder.
vttest::ChildResult started(const e2e::System& sys, const vttest::TempDir& outDir,
                            const std::vector<std::string>& args, const Start& start)
{
    const std::string exe = vttest::program("marnexa2");
    const std::map<std::string, std::string> traced = e2e::tracedEnv();
    return vttest::runInChild([&]() {
        if (::chdir(sys.dir().path().c_str()) != 0)
            return 120;
        ::setenv("TZ", "UTC", 1);
        ::setenv("VT8_EMULATOR", sys.dir().file("state.json").c_str(), 1);
        if (!start.tracer.empty())
            for (const auto& [name, value] : traced)
                ::setenv(name.c_str(), value.c_str(), 1);
        for (int sig : kEndingSignals)
            ::signal(sig, SIG_DFL);
        for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
            ::signal(sig, SIG_DFL);
        ::signal(SIGXFSZ, SIG_DFL);
        if (start.pipeIgnored)
            ::signal(SIGPIPE, SIG_IGN);
        const struct rlimit noCore = {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        const struct rlimit size = {start.fileSizeLimit, start.fileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &size);
        ::dup2(::open("/dev/null", O_RDONLY), 0);
        ::dup2(::open(outDir.file("out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        std::vector<std::string> line = start.tracer;
        if (!line.empty())
            line.insert(line.begin(), "strace");
        line.push_back(exe);
        line.insert(line.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : line)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        return 127;
    });
}

// The same run under strace, the signal brought at the chosen call.
vttest::ChildResult interrupted(const e2e::System& sys, const vttest::TempDir& outDir,
                                const std::vector<std::string>& args, const Interrupt& at)
{
    const std::string calls = at.calls;
    const std::string inject = calls + (at.fails ? ":error=EINTR" : "") + ":signal=" + std::to_string(at.signal) +
                               ":when=" + std::to_string(at.when);
    Start start;
    start.tracer = {"-f", "-o", "/dev/null", "-e", "trace=" + calls, "-e", "inject=" + inject};
    start.pipeIgnored = at.pipeIgnored;
    return started(sys, outDir, args, start);
}

// strace counts each call apart: when=N is the Nth of any one of them. The
// program's files are put in place with renameat, the emulator's state
// with rename.
const char kRenames[] = "rename,renameat,renameat2";
const char kFileRenames[] = "renameat,renameat2";
const char kStateRenames[] = "rename";

// The file-writing forms, each interrupted at the rename that would put
// one of its files in place: the run ends by the signal, nothing is left
// beside the targets, and a file that was there is as it was.
TEST(InterruptedWrite, ASignalAtTheCommitRemovesTheTemporaryFileAndEndsTheRun)
{
    const std::string yesterday = "yesterday's file\n";
    struct Form {
        const char* fixture;
        std::vector<std::string> args;
        Interrupt at;
        const char* target;   // a file there before the run, or null
    };
    const std::vector<Form> forms = {
        {"raid.json", {"/c0", "show", "events", "file=ev.txt"}, {kRenames, 1, SIGTERM}, "ev.txt"},
        {"raid.json", {"/c0", "show", "termlog", "file=t.log"}, {kRenames, 1, SIGINT}, "t.log"},
        {"maintenance.json", {"get", "otc"}, {kRenames, 3, SIGTERM}, nullptr},
        {"maintenance.json", {"/c0", "get", "snapdump", "ondemand", "force"}, {kFileRenames, 1, SIGHUP}, nullptr},
        // The emulator's save of its state is finished or undone before the
        // run ends.
        {"maintenance.json", {"/c0", "get", "snapdump", "ondemand", "force"}, {kStateRenames, 1, SIGTERM}, nullptr},
        {"raid.json", {"/c0/v0", "set", "wrcache=wt"}, {kStateRenames, 1, SIGINT}, nullptr},
        // A broken pipe ends the run too, unless it was ignored at start.
        {"raid.json", {"/c0", "show", "events", "file=ev.txt"}, {kRenames, 1, SIGPIPE}, "ev.txt"},
        // So does every other signal whose default action ends the process
        // (SIGQUIT's core included).
        {"raid.json", {"/c0", "show", "events", "file=ev.txt"}, {kRenames, 1, SIGQUIT}, "ev.txt"},
        {"maintenance.json", {"get", "otc"}, {kRenames, 3, SIGUSR1}, nullptr},
        {"raid.json", {"/c0", "show", "events", "file=ev.txt"}, {kRenames, 1, SIGUSR2}, "ev.txt"},
        {"maintenance.json", {"get", "otc"}, {kRenames, 3, SIGALRM}, nullptr},
        {"raid.json", {"/c0", "show", "events", "file=ev.txt"}, {kRenames, 1, SIGXCPU}, "ev.txt"},
        {"maintenance.json", {"get", "otc"}, {kRenames, 3, SIGVTALRM}, nullptr},
        {"raid.json", {"/c0", "show", "events", "file=ev.txt"}, {kRenames, 1, SIGPROF}, "ev.txt"},
        {"raid.json", {"/c0/v0", "set", "wrcache=wt"}, {kStateRenames, 1, SIGUSR1}, nullptr},
        {"maintenance.json", {"/c0", "get", "snapdump", "ondemand", "force"}, {kStateRenames, 1, SIGQUIT}, nullptr},
        // The rarer ones end it as well: power failure, I/O possible, a
        // stack fault of a coprocessor, and every real-time signal.
        {"raid.json", {"/c0", "show", "events", "file=ev.txt"}, {kRenames, 1, SIGPWR}, "ev.txt"},
        {"maintenance.json", {"get", "otc"}, {kRenames, 3, SIGIO}, nullptr},
        {"raid.json", {"/c0", "show", "termlog", "file=t.log"}, {kRenames, 1, SIGSTKFLT}, "t.log"},
        {"raid.json", {"/c0", "show", "events", "file=ev.txt"}, {kRenames, 1, SIGRTMIN}, "ev.txt"},
        {"maintenance.json", {"get", "otc"}, {kRenames, 3, SIGRTMAX}, nullptr},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.args[1] + " " + form.args.back() + " at call " + std::to_string(form.at.when) +
                     " with signal " + std::to_string(form.at.signal));
        e2e::System sys(e2e::fixture(form.fixture));
        vttest::TempDir outDir;
        if (form.target != nullptr)
            sys.dir().write(form.target, yesterday);
        const std::vector<std::string> before = tree(sys.dir().path());
        const vttest::ChildResult r = interrupted(sys, outDir, form.args, form.at);
        ASSERT_NE(r.exitCode, 127) << "strace is needed (scripts/install-deps)";
        EXPECT_EQ(r.exitCode, 128 + form.at.signal) << r.err << outDir.read("out.txt");
        EXPECT_EQ(leftovers(sys.dir().path()), std::vector<std::string>());
        if (form.target != nullptr) {
            EXPECT_EQ(sys.dir().read(form.target), yesterday);
        }
        EXPECT_FALSE(nlohmann::json::parse(sys.dir().read("state.json"), nullptr, false).is_discarded());
        // Nothing that was there is gone.
        for (const std::string& name : before)
            EXPECT_TRUE(sys.dir().exists(name)) << name;
    }
}

// The temporary file is noted before a signal can come between its making
// and its noting: a signal that arrives as the call making it returns
// removes it too.
TEST(InterruptedWrite, ASignalAsTheTemporaryFileIsMadeRemovesIt)
{
    const std::vector<std::string> args = {"/c0", "show", "events", "file=ev.txt"};
    const std::string yesterday = "yesterday's file\n";
    // Which openat of the run makes .ev.txt.<hex>.part: a first run, traced.
    int when = 0;
    {
        e2e::System sys(e2e::fixture("raid.json"));
        sys.dir().write("ev.txt", yesterday);
        vttest::TempDir outDir;
        Start start;
        start.tracer = {"-f", "-o", outDir.file("trace"), "-e", "trace=openat"};
        const vttest::ChildResult r = started(sys, outDir, args, start);
        ASSERT_NE(r.exitCode, 127) << "strace is needed (scripts/install-deps)";
        ASSERT_EQ(r.exitCode, 0) << r.err << outDir.read("out.txt");
        const std::vector<e2e::TracedCall> calls = e2e::tracedCalls(outDir.file("trace"), "openat");
        ASSERT_FALSE(calls.empty());
        // strace counts the calls of each process apart.
        int n = 0;
        for (const e2e::TracedCall& call : calls) {
            if (call.pid != calls.front().pid)
                continue;
            ++n;
            if (call.line.find("\".ev.txt.") != std::string::npos && call.line.find(".part\"") != std::string::npos) {
                when = n;
                break;
            }
        }
        ASSERT_GT(when, 0) << "no openat made the temporary file";
    }
    e2e::System sys(e2e::fixture("raid.json"));
    sys.dir().write("ev.txt", yesterday);
    vttest::TempDir outDir;
    Interrupt at{"openat", when, SIGTERM};
    at.fails = false;
    const vttest::ChildResult r = interrupted(sys, outDir, args, at);
    EXPECT_EQ(r.exitCode, 128 + SIGTERM) << r.err << outDir.read("out.txt");
    EXPECT_EQ(leftovers(sys.dir().path()), std::vector<std::string>());
    EXPECT_EQ(sys.dir().read("ev.txt"), yesterday);
}

// A file that would grow past the file size limit fails as a write: the
// run is not ended by SIGXFSZ, it tells the piece that could not be written
// with the system's reason, leaves no temporary file, and collects the rest.
TEST(InterruptedWrite, AFileOverTheSizeLimitFailsAsAWrite)
{
    e2e::System sys(e2e::fixture("maintenance.json"));
    vttest::TempDir outDir;
    Start start;
    start.fileSizeLimit = 4096;
    const vttest::ChildResult r = started(sys, outDir, {"get", "otc"}, start);
    EXPECT_EQ(r.exitCode, 255) << r.err;
    const std::string out = outDir.read("out.txt");
    for (const char* told : {"1. Capturing Controller Information...\n"
                             "    Could not write cli_logs/0-HBA/show_all.txt: File too large\n"
                             "2. Capturing Phy Information...\n",
                             "Status = Failure\n"
                             "Description = OTC Could not write cli_logs/0-HBA/show_all.txt: File too large."})
        EXPECT_NE(out.find(told), std::string::npos) << out;
    EXPECT_EQ(leftovers(sys.dir().path()), std::vector<std::string>());
    // The pieces within the limit are collected whole.
    for (const char* piece : {"cli_logs/0-HBA/phy_info.txt", "cli_logs/0-HBA/fw.bin", "cli_logs/1-HBA/phy_info.txt",
                              "cli_logs/1-HBA/fw.bin", "cli_logs/driver_logs.txt"})
        EXPECT_TRUE(fs::is_regular_file(sys.dir().file(piece))) << piece;
    EXPECT_EQ(fs::file_size(sys.dir().file("cli_logs/0-HBA/fw.bin")), 1024u);
}

// The emulated controller's state saved past the limit: the change fails
// as a failed request, no temporary state file is left, and the state is
// as it was.
TEST(InterruptedWrite, AStateSavePastTheSizeLimitLeavesTheStateAsItWas)
{
    e2e::System sys(e2e::fixture("raid.json"));
    const std::string before = sys.dir().read("state.json");
    vttest::TempDir outDir;
    Start start;
    start.fileSizeLimit = 4096;
    const vttest::ChildResult r = started(sys, outDir, {"/c0/v0", "set", "wrcache=wt"}, start);
    EXPECT_EQ(r.exitCode, 5) << r.err << outDir.read("out.txt");
    EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
    EXPECT_EQ(leftovers(sys.dir().path()), std::vector<std::string>());
    EXPECT_EQ(sys.dir().read("state.json"), before);
    const vttest::RunResult shown = sys.run("marnexa2", {"/c0/v0", "show", "j"});
    EXPECT_NE(shown.out.find("\"CurrentCache\" : \"R,WB\""), std::string::npos) << shown.out;
}

// SIGPIPE ignored at start stays ignored: the interrupted rename is a write
// that failed, told as one, and the run goes on to its end.
TEST(InterruptedWrite, AnIgnoredBrokenPipeLeavesTheWriteToFailAsAWrite)
{
    e2e::System sys(e2e::fixture("raid.json"));
    vttest::TempDir outDir;
    sys.dir().write("ev.txt", "yesterday's file\n");
    const vttest::ChildResult r =
        interrupted(sys, outDir, {"/c0", "show", "events", "file=ev.txt"}, {kRenames, 1, SIGPIPE, true});
    ASSERT_NE(r.exitCode, 127) << "strace is needed (scripts/install-deps)";
    EXPECT_EQ(r.exitCode, 255) << r.err;
    EXPECT_NE(outDir.read("out.txt").find("Could not write ev.txt: Interrupted system call"), std::string::npos)
        << outDir.read("out.txt");
    EXPECT_EQ(leftovers(sys.dir().path()), std::vector<std::string>());
    EXPECT_EQ(sys.dir().read("ev.txt"), "yesterday's file\n");
}

}  // namespace
