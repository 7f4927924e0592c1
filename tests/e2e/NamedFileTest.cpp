// Files the user names for the program to read: firmware images, token,
// key, subject and debug files. Anything but a regular file (a FIFO, a
// device, a directory), a file over the command's bound, and a token file
// that gives no key are refused at once with one message: the run neither
// blocks nor spins, sends the controller nothing that a missing file would
// not have it send, and leaves the emulated controller as it was.
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using e2e::words;

// The command line with F replaced by the file's name.
std::vector<std::string> commandFor(const std::string& form, const std::string& file)
{
    std::vector<std::string> args = words(form);
    for (std::string& a : args) {
        const size_t at = a.find("=F");
        if (at != std::string::npos && at + 2 == a.size())
            a = a.substr(0, at + 1) + file;
    }
    return args;
}

struct Outcome {
    vttest::RunResult run;
    std::vector<nlohmann::json> requests;
    std::string stateAfter;
};

Outcome runLogged(const e2e::System& sys, const std::vector<std::string>& args, const std::string& logName)
{
    vttest::RunOptions o;
    o.cwd = sys.dir().path();
    o.env["VT8_EMULATOR"] = sys.dir().file("state.json");
    o.env["VT8_EMULATOR_LOG"] = sys.dir().file(logName);
    // A reader that waits on a FIFO or spins on /dev/zero is cut off here.
    o.timeoutSeconds = 15;
    Outcome out;
    out.run = vttest::run(vttest::program("marnexa2"), args, o);
    out.requests = sys.dir().exists(logName) ? e2e::requestLog(sys.dir().file(logName)) : std::vector<nlohmann::json>();
    out.stateAfter = sys.dir().read("state.json");
    return out;
}

std::string notRegular(const std::string& name) { return "File " + name + " is not a regular file."; }

std::string tooLarge(const std::string& name, unsigned long bound)
{
    return "File " + name + " is too large: at most " + std::to_string(bound) + " bytes are accepted.";
}

TEST(NamedFile, UnusableFilesAreRefusedBeforeAnythingIsSent)
{
    struct Form {
        const char* fixture;
        const char* command;  // F stands for the file
        std::vector<std::pair<std::string, std::string>> extra;  // further files and their messages
    };
    const std::string bigToken(8193, '#');
    const std::vector<Form> forms = {
        {"raid.json", "/c0 download file=F", {{"huge.bin", tooLarge("huge.bin", 64ul << 20)}}},
        {"raid.json", "show file=F", {}},
        {"raid.json", "verify file=F", {}},
        {"raid.json", "verify file=missing.bin key=F", {{"big.txt", tooLarge("big.txt", 8192)}}},
        {"raid.json", "/c0/e252/s0 download file=F mode=7", {}},
        {"raid.json", "/c0/e252 download file=F mode=7", {}},
        {"raid.json", "/c0 set security file=F", {{"empty", "Invalid input"}, {"comments", "Invalid input"},
                                                  {"big.txt", tooLarge("big.txt", 8192)}}},
        {"foreign.json", "/c0/fall import file=F", {{"empty", "Invalid input"}}},
        {"functions.json", "/c0 export security spdm slotgroup=0 slot=1 subject=F file=csr.bin",
         {{"big.txt", tooLarge("big.txt", 8192)}}},
        {"functions.json", "/c0 import security spdm slotgroup=0 slot=1 file=F", {}},
        {"maintenance.json", "/c0 set snapdump faultcode=1 debugfile=F", {}},
        {"maintenance.json", "/c0 get snapdump ondemand debugfile=F", {}},
    };
    for (const Form& form : forms) {
        e2e::System sys(e2e::fixture(form.fixture));
        const vttest::TempDir& dir = sys.dir();
        ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0644), 0);
        ASSERT_EQ(::mkdir(dir.file("dir").c_str(), 0755), 0);
        dir.write("empty", "");
        dir.write("comments", "# no key here\n\n");
        dir.write("big.txt", bigToken);
        dir.write("huge.bin", "");
        ASSERT_EQ(::truncate(dir.file("huge.bin").c_str(), (64l << 20) + 1), 0);
        const std::string before = dir.read("state.json");

        // What the command sends before it finds that its file is missing.
        const Outcome missing = runLogged(sys, commandFor(form.command, "missing"), "missing.log");
        ASSERT_NE(missing.run.exitCode, 0) << form.command << "\n" << missing.run.out;

        std::vector<std::pair<std::string, std::string>> files = {
            {"fifo", notRegular("fifo")}, {"/dev/zero", notRegular("/dev/zero")}, {"dir", notRegular("dir")}};
        files.insert(files.end(), form.extra.begin(), form.extra.end());
        for (const auto& file : files) {
            SCOPED_TRACE(std::string(form.command) + " with " + file.first);
            const Outcome r = runLogged(sys, commandFor(form.command, file.first), "refused.log");
            ::unlink(dir.file("refused.log").c_str());
            EXPECT_EQ(r.run.err.find("[killed after timeout]"), std::string::npos) << r.run.err;
            EXPECT_NE(r.run.exitCode, 0);
            EXPECT_NE(r.run.out.find(file.second), std::string::npos) << r.run.out;
            EXPECT_EQ(r.requests, missing.requests);
            EXPECT_EQ(r.stateAfter, before);
        }
    }
}

}  // namespace
