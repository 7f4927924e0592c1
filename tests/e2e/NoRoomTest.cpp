// Files made from what a controller answered, written where no byte more
// fits (the file size limit at 0: every write fails as on a full disk):
// each run fails, makes no file, and ends cleanly, with nothing left open or
// unfreed (a sanitizer build reports what a run did not free).
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct NoRoomRun {
    int exitCode = -1;
    std::string err;
};

// Runs marnexa2 in the system's folder with no room for a byte in any file
// it writes. Standard output goes to /dev/null and standard error to a pipe:
// neither is a file the limit applies to.
NoRoomRun runWithoutRoom(const e2e::System& sys, const std::vector<std::string>& args)
{
    const std::string exe = vttest::program("marnexa2");
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int errPipe[2];
    if (::pipe(errPipe) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(sys.dir().path().c_str()) != 0)
            ::_exit(120);
        ::setenv("TZ", "UTC", 1);
        ::setenv("VT8_EMULATOR", sys.dir().file("state.json").c_str(), 1);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(errPipe[1], 2);
        ::close(errPipe[0]);
        ::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit none = {0, 0};
        ::setrlimit(RLIMIT_FSIZE, &none);
        ::execv(exe.c_str(), argv.data());
        ::_exit(121);
    }
    ::close(errPipe[1]);
    NoRoomRun run;
    char chunk[4096];
    for (ssize_t n; (n = ::read(errPipe[0], chunk, sizeof chunk)) > 0;)
        run.err.append(chunk, static_cast<size_t>(n));
    ::close(errPipe[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// Every name below a folder, relative to it.
std::vector<std::string> namesBelow(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        names.push_back(std::filesystem::relative(entry.path(), folder).string());
    return names;
}

TEST(NoRoom, AFileThatFindsNoRoomIsNotMadeAndTheRunEndsCleanly)
{
    struct Form {
        const char* fixture;
        std::vector<std::string> args;
        std::vector<std::string> files;   // (parts of) the names of the files it would make
    };
    const std::vector<Form> forms = {
        {"maintenance.json", {"/c0", "get", "snapdump", "all", "nolog"}, {"snapdump_"}},
        {"raid.json", {"/c0", "get", "component", "type=1", "file=app.bin", "nolog"}, {"app.bin"}},
        {"raid.json", {"/c0", "show", "events", "type=latest=3", "file=ev.txt", "nolog"}, {"ev.txt"}},
        {"maintenance.json", {"/c0", "show", "termlog", "file=t.log", "nolog"}, {"t.log"}},
        {"maintenance.json", {"get", "otc", "nolog"}, {"fw.bin", "htb.bin", "snapdump_"}},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.args[1] + " " + form.args[2]);
        e2e::System sys(e2e::fixture(form.fixture));
        const NoRoomRun r = runWithoutRoom(sys, form.args);
        EXPECT_NE(r.exitCode, 0);
        // A sanitizer build turns a leak into exit status 1 with a report.
        EXPECT_NE(r.exitCode, 1);
        EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
        for (const std::string& name : namesBelow(sys.dir().path())) {
            EXPECT_EQ(name.find(".part"), std::string::npos) << name;
            for (const std::string& file : form.files)
                EXPECT_EQ(name.find(file), std::string::npos) << name;
        }
    }
}

}  // namespace
