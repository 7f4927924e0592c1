// The output layer seen from outside: the real program in a fresh working
// directory, its standard output, its files and its exit status.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/TestSupport.h"

namespace {

// Runs the program with the directory as its working directory, where it looks for its ini files
// and leaves its logs, so runs in one directory share them and runs in two do not. VT8_EMULATOR is
// taken out so that a value in the tester's own environment cannot change the result.
vttest::RunResult runIn(const vttest::TempDir& dir, const std::vector<std::string>& args,
                        const std::string& edition = "marnexa2") {
    vttest::RunOptions options;
    options.cwd = dir.path();
    options.unsetEnv = {"VT8_EMULATOR"};
    return vttest::run(vttest::program(edition), args, options);
}

// Whether python's json module and jq both accept the text.
void expectParsersAccept(const std::string& text) {
    vttest::TempDir scratch;
    vttest::RunOptions options;
    options.cwd = scratch.path();
    options.input = text;
    vttest::RunResult py = vttest::run("/usr/bin/env", {"python3", "-c", "import json,sys; json.load(sys.stdin)"}, options);
    EXPECT_EQ(py.exitCode, 0) << py.err << text;
    // With -e jq also fails when the last result is false or null, so an empty Controllers list is
    // rejected even though it parses.
    vttest::RunResult jq = vttest::run("/usr/bin/env", {"jq", "-e", ".Controllers | length > 0"}, options);
    EXPECT_EQ(jq.exitCode, 0) << jq.err << text;
}

}  // namespace

TEST(OutputEndToEnd, JsonRunsAreOneParseableDocument) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"/c0", "show", "J"}, {"/call", "show", "J"}, {"/c1", "show", "J", "nolog"}}) {
        vttest::TempDir dir;
        vttest::RunResult r = runIn(dir, args);
        ASSERT_FALSE(r.out.empty()) << r.err;
        // parse throws on text before or after the document, so anything printed outside the JSON
        // fails the test.
        nlohmann::json parsed = nlohmann::json::parse(r.out);
        ASSERT_TRUE(parsed["Controllers"].is_array());
        for (const auto& doc : parsed["Controllers"]) {
            EXPECT_TRUE(doc.contains("Command Status")) << r.out;
            const std::string status = doc["Command Status"]["Status"];
            // Asks for a nonzero exit only under Failure, so the test holds whichever way a
            // command ends.
            if (status == "Failure") {
                EXPECT_NE(r.exitCode, 0) << r.out;
            }
        }
        expectParsersAccept(r.out);
    }
}

TEST(OutputEndToEnd, LogFileIsAppendedAndTheConsoleStaysQuiet) {
    vttest::TempDir dir;
    vttest::RunResult first = runIn(dir, {"/c0", "show", "logfile=out.log", "nolog"});
    vttest::RunResult second = runIn(dir, {"/c0", "show", "logfile=out.log", "nolog"});
    EXPECT_EQ(first.out, "");
    EXPECT_EQ(second.out, "");
    const std::string text = dir.read("out.log");
    const size_t one = text.find("Status = ");
    ASSERT_NE(one, std::string::npos) << text;
    // Looks past the first match: had the second run emptied the file, the first run's status
    // would be gone.
    EXPECT_NE(text.find("Status = ", one + 1), std::string::npos) << text;
    EXPECT_EQ(first.exitCode, second.exitCode);
}

TEST(OutputEndToEnd, DebugLogInTheWorkingDirectoryWithoutSecrets) {
    vttest::TempDir dir;
    // The result is not judged: the secrets have to stay out of the log whether or not the command
    // succeeds.
    vttest::RunResult r = runIn(dir, {"/c0", "set", "securitykey=Abc#12345678", "passphrase=Secret#42"});
    (void)r;
    ASSERT_TRUE(dir.exists("marnexa2.log"));
    const std::string log = dir.read("marnexa2.log");
    // rfind with position 0 can match only at the very start, so this is a test of the log's first
    // line.
    EXPECT_EQ(log.rfind("------------Debug log started ini=0 level=3-----\n", 0), 0u) << log;
    EXPECT_EQ(log.find("Abc#12345678"), std::string::npos) << log;
    EXPECT_EQ(log.find("Secret#42"), std::string::npos) << log;

    vttest::TempDir quiet;
    runIn(quiet, {"/c0", "show", "nolog"});
    EXPECT_FALSE(quiet.exists("marnexa2.log"));
}

TEST(OutputEndToEnd, LogsNamedInTheIniKeepTheirEarlierLines) {
    vttest::TempDir dir;
    dir.write("marnexa2conf.ini", "LOGFILENAME=app.log\n");
    dir.write("vantorum8conf.ini", "DEBUGLEVEL=1\nDEBUGLOGFILENAME=lib.log\n");
    dir.write("app.log", "a line of an earlier day\n");
    dir.write("lib.log", "a line of an earlier day\n");
    runIn(dir, {"/c0", "show"});
    // Both logs are read before the second run so that its files can be compared with these: each
    // has to begin with all the earlier text and then grow.
    const std::string app = dir.read("app.log"), lib = dir.read("lib.log");
    runIn(dir, {"/c0", "show"});
    for (const auto& [name, first] : {std::pair<std::string, std::string>{"app.log", app}, {"lib.log", lib}}) {
        const std::string second = dir.read(name);
        EXPECT_EQ(first.rfind("a line of an earlier day\n", 0), 0u) << name;
        EXPECT_GT(first.size(), std::string("a line of an earlier day\n").size()) << name;
        EXPECT_EQ(second.rfind(first, 0), 0u) << name << ": the first run's lines are kept";
        EXPECT_GT(second.size(), first.size()) << name;
    }
}

TEST(OutputEndToEnd, MalformedIniOrUnwritableLogChangesNothingVisible) {
    vttest::TempDir plain;
    // The run without an ini is the measure, so the test needs no fixed text or exit code.
    vttest::RunResult baseline = runIn(plain, {"/c0", "show", "J"});

    vttest::TempDir malformed;
    // Junk ahead of DEBUGLEVEL=4 must not stop the reading, which level=4 in the banner shows. The
    // length 4 keeps the zero byte, where a plain C string would end.
    malformed.write("marnexa2conf.ini", "no equals sign\n" + std::string(5000, 'x') + "=1\nUNKNOWN=3\n" +
                                            std::string("\x01\xfe\x00\n", 4) + "DEBUGLEVEL=4\n=\n");
    vttest::RunResult withIni = runIn(malformed, {"/c0", "show", "J"});
    EXPECT_EQ(withIni.exitCode, baseline.exitCode);
    EXPECT_EQ(withIni.out, baseline.out);
    EXPECT_EQ(malformed.read("marnexa2.log").rfind("------------Debug log started ini=1 level=4-----\n", 0), 0u);

    vttest::TempDir blocked;
    blocked.write("marnexa2conf.ini", "LOGFILENAME=missing/dir/x.log\n");
    vttest::RunResult noLog = runIn(blocked, {"/c0", "show", "J"});
    EXPECT_EQ(noLog.exitCode, baseline.exitCode);
    EXPECT_EQ(noLog.out, baseline.out);
}

TEST(OutputEndToEnd, PagingOffATerminalNeverWaits) {
    vttest::TempDir dir;
    vttest::RunResult plain = runIn(dir, {"/call", "show", "nolog"});
    // The program's output is captured and not a terminal, so even a page of one line must not
    // bring a prompt that would wait for a key.
    vttest::RunResult paged = runIn(dir, {"/call", "show", "page=1", "nolog"});
    EXPECT_EQ(paged.out, plain.out);
    EXPECT_EQ(paged.out.find("Press any key"), std::string::npos);
    EXPECT_EQ(paged.exitCode, plain.exitCode);
}
