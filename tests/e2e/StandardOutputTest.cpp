// Standard output that cannot take the result, seen from outside: closed
// when the program starts, a full device, a pipe nobody reads. The result
// never lands in a file the run opened (its debug log, the emulator's lock
// file), a change is still made, and the run exits non-zero with the
// system's own reason for the lost output.
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;

enum class Out { Closed, Full, PipeNobodyReads };

// Runs an edition in the system's folder, standard input on /dev/null, after
// arrange has set the child's descriptors (false: it could not); SIGPIPE is
// ignored, so that a write to a pipe nobody reads fails with EPIPE.
vttest::ChildResult runArranged(const e2e::System& sys, const std::vector<std::string>& args,
                                const std::function<bool()>& arrange)
{
    const std::string exe = vttest::program("marnexa2");
    return vttest::runInChild([&]() {
        if (::chdir(sys.dir().path().c_str()) != 0)
            return 120;
        ::setenv("TZ", "UTC", 1);
        ::setenv("VT8_EMULATOR", sys.dir().file("state.json").c_str(), 1);
        ::signal(SIGPIPE, SIG_IGN);
        const int input = ::open("/dev/null", O_RDONLY);
        ::dup2(input, 0);
        if (!arrange())
            return 121;
        std::vector<char*> argv{const_cast<char*>(exe.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(exe.c_str(), argv.data());
        return 122;
    });
}

// Runs an edition with standard output as asked.
vttest::ChildResult runWithOutput(const e2e::System& sys, const std::vector<std::string>& args, Out out)
{
    return runArranged(sys, args, [out]() {
        if (out == Out::Closed)
            return ::close(1) == 0;
        if (out == Out::Full)
            return ::dup2(::open("/dev/full", O_WRONLY), 1) == 1;
        int ends[2];
        if (::pipe(ends) != 0)
            return false;
        ::close(ends[0]);
        return ::dup2(ends[1], 1) == 1;
    });
}

std::string lostBecause(const std::string& reason)
{
    return "marnexa2: the output could not be written: " + reason + "\n";
}

TEST(StandardOutput, ClosedAtStartTheResultIsLostNeverWrittenIntoAFileOfTheRun)
{
    const std::vector<std::vector<std::string>> forms = {
        {"/c0/v0", "set", "wrcache=wt"},
        {"/c0/v0", "set", "wrcache=wt", "j"},
        // Without a debug log the emulator's lock file is the first file opened.
        {"/c0/v0", "set", "wrcache=wt", "nolog"},
        {"/c0/v0", "set", "wrcache=wt", "nolog", "j"},
    };
    for (const auto& args : forms) {
        SCOPED_TRACE(args.back());
        e2e::System sys(e2e::fixture("raid.json"));
        const vttest::ChildResult r = runWithOutput(sys, args, Out::Closed);
        EXPECT_EQ(r.exitCode, 255);
        EXPECT_EQ(r.err, lostBecause("Bad file descriptor"));
        for (const std::string& name : sys.dir().names()) {
            const std::string held = sys.dir().read(name);
            for (const char* piece : {"CLI Version", "Status = ", "\"Controllers\"", "Write Cache"})
                EXPECT_EQ(held.find(piece), std::string::npos) << name << " holds " << piece;
        }
        // The change was made whole.
        const json doc = e2e::parseDocument(sys.run("marnexa2", {"/c0/v0", "show", "j"}).out);
        EXPECT_EQ(doc["Controllers"][0]["Response Data"]["Virtual Drives"][0]["CurrentCache"], "R,WT");
    }
}

TEST(StandardOutput, OutputThatCannotBeWrittenIsToldWithTheSystemsReason)
{
    struct Form {
        const char* fixture;
        std::vector<std::string> args;
    };
    const std::vector<Form> forms = {
        {"raid.json", {"/c0/v0", "set", "wrcache=wt"}},
        {"raid.json", {"/c0", "show"}},
        {"raid.json", {"/c0", "show", "events", "type=latest=3"}},
        {"maintenance.json", {"/c0", "get", "snapdump", "id=0"}},
        {"raid.json", {"/c0", "show", "j"}},
    };
    const struct {
        Out out;
        const char* reason;
    } outputs[] = {{Out::Full, "No space left on device"}, {Out::PipeNobodyReads, "Broken pipe"}};
    for (const Form& form : forms) {
        for (const auto& output : outputs) {
            SCOPED_TRACE(form.args[1] + " " + output.reason);
            e2e::System sys(e2e::fixture(form.fixture));
            const vttest::ChildResult r = runWithOutput(sys, form.args, output.out);
            EXPECT_NE(r.exitCode, 0);
            EXPECT_EQ(r.err, lostBecause(output.reason));
        }
    }
}

// Standard input, output and error closed at start, each in turn and
// together: none of them becomes a file the run opens (its debug log, the
// emulator's lock file), so neither the result nor the program's own error
// line lands in one. With standard error closed too the line is lost with
// it, and the exit status alone tells the lost result.
TEST(StandardOutput, AStandardDescriptorClosedAtStartIsNeverAFileOfTheRun)
{
    const struct {
        const char* what;
        std::vector<int> closed;
        int exitCode;
        bool shown;        // the result reaches standard output
        std::string err;   // standard error, when open
    } cases[] = {
        {"input", {0}, 0, true, ""},
        {"output", {1}, 255, false, lostBecause("Bad file descriptor")},
        {"error", {2}, 0, true, ""},
        {"output and error", {1, 2}, 255, false, ""},
        {"all three", {0, 1, 2}, 255, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        e2e::System sys(e2e::fixture("raid.json"));
        // Standard output, while open, goes to a file outside the run's folder.
        const vttest::TempDir outside;
        const std::string shown = outside.file("out.txt");
        const vttest::ChildResult r = runArranged(sys, {"/c0", "show"}, [&]() {
            const int out = ::open(shown.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || ::dup2(out, 1) != 1)
                return false;
            ::close(out);
            for (int fd : c.closed)
                ::close(fd);
            return true;
        });
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(vttest::readFile(shown).find(e2e::statusBlock("Success", "None", "0")) != std::string::npos, c.shown)
            << vttest::readFile(shown);
        for (const std::string& name : sys.dir().names()) {
            const std::string held = sys.dir().read(name);
            for (const char* piece : {"CLI Version", "Status = ", "could not be written", "Product Name"})
                EXPECT_EQ(held.find(piece), std::string::npos) << name << " holds " << piece;
        }
    }
}

// A reader of a FIFO as `cat fifo > file` is one: it waits in its open for
// a writer, reads until every writer is gone, and stops.
class FifoReader {
public:
    explicit FifoReader(const std::string& path) : path_(path)
    {
        thread_ = std::thread([this] {
            const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
            char chunk[4096];
            ssize_t n = 0;
            while (fd >= 0 && (n = ::read(fd, chunk, sizeof chunk)) > 0)
                got_.append(chunk, static_cast<size_t>(n));
            if (fd >= 0)
                ::close(fd);
            done_ = true;
        });
    }
    ~FifoReader() { finish(); }

    // What the reader got; a reader still waiting for a writer is let go.
    const std::string& finish()
    {
        if (!thread_.joinable())
            return got_;
        if (!done_) {
            const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        }
        thread_.join();
        return got_;
    }

private:
    std::string path_;
    std::string got_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// The listings print the host's clock: two runs differ only there.
std::string withoutClock(const std::string& text)
{
    static const std::regex clock("[0-9]{2}/[0-9]{2}/[0-9]{4},? ?[0-9]{2}:[0-9]{2}:[0-9]{2}|"
                                  "[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}");
    return std::regex_replace(text, clock, "<clock>");
}

// logfile= naming a FIFO that a reader holds: the program opens it once,
// the reader gets what a regular file would have got, and the run ends. A
// regular file is opened once too (counted in a traced run): the output
// layer's text and the console's go through one descriptor.
TEST(StandardOutput, ALogFileThatIsAFifoIsOpenedOnceAndReceivesTheWholeOutput)
{
    const std::string strace = e2e::tracer();
    if (strace.empty())
        GTEST_SKIP() << "strace is not installed (scripts/install-deps installs it)";
    const struct {
        const char* fixture;
        std::vector<std::string> args;
    } forms[] = {
        {"raid.json", {"/c0", "show"}},
        // A document per controller.
        {"maintenance.json", {"/call", "show"}},
        // Text that the console channel gathers before the status block,
        // after it, and while the run's output file goes by no name.
        {"raid.json", {"/c0", "show", "events", "type=latest=3"}},
        {"raid.json", {"version"}},
        {"maintenance.json", {"get", "otc"}},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.args[0] + " " + form.args.back());
        e2e::System sys(e2e::fixture(form.fixture));
        std::vector<std::string> toFile = form.args;
        toFile.push_back("logfile=file.out");
        vttest::TempDir traceDir;
        const vttest::RunResult toRegular =
            sys.runUnder(strace, {"-f", "-o", traceDir.file("trace"), "-e", "trace=open,openat,creat"}, "marnexa2",
                         toFile, e2e::tracedEnv());
        ASSERT_EQ(toRegular.exitCode, 0);
        const std::string expected = sys.dir().read("file.out");
        ASSERT_NE(expected.find(vttest::kCliVersion), std::string::npos) << expected;
        int opens = 0;
        for (const char* call : {"open", "openat", "creat"})
            for (const e2e::TracedCall& traced : e2e::tracedCalls(traceDir.file("trace"), call))
                opens += traced.line.find("\"file.out\"") != std::string::npos ? 1 : 0;
        EXPECT_EQ(opens, 1);

        ASSERT_EQ(::mkfifo(sys.dir().file("f.out").c_str(), 0644), 0);
        FifoReader reader(sys.dir().file("f.out"));
        std::vector<std::string> toFifo = form.args;
        toFifo.push_back("logfile=f.out");
        vttest::RunOptions options;
        options.cwd = sys.dir().path();
        options.env["VT8_EMULATOR"] = sys.dir().file("state.json");
        options.timeoutSeconds = 10;
        const vttest::RunResult r = vttest::run(vttest::program("marnexa2"), toFifo, options);
        EXPECT_EQ(r.err.find("[killed after timeout]"), std::string::npos) << r.err;
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, toRegular.out);
        EXPECT_EQ(withoutClock(reader.finish()), withoutClock(expected));
    }
}

}  // namespace
