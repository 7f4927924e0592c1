// The real executables, run in a fresh working directory with no controller
// (VT8_EMULATOR unset: the library finds no device nodes).
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

const char* const kVersion = vttest::kCliVersion;
using vttest::osText;
using vttest::statusBlock;

// Splits at blanks and drops empty pieces, so two blanks in a row make no empty argument. For "/c0
// show" the first blank is at 3, giving "/c0", and the search goes on at 4; no further blank is
// found, so the end becomes 8 and "show" is the last word. There is no quoting: an argument with a
// blank in it has to be passed to run() directly.
std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> result;
    size_t pos = 0;
    while (pos < line.size()) {
        size_t end = line.find(' ', pos);
        if (end == std::string::npos)
            end = line.size();
        if (end > pos)
            result.push_back(line.substr(pos, end - pos));
        pos = end + 1;
    }
    return result;
}

// The line is split by words() before it is run. The description is compared to the last
// character, so a blank at its end matters.
struct Rejected {
    const char* line;
    const char* description;
};

// The parameter is the name of the executable, so each test body runs once for each edition. The
// test framework builds a new fixture object for each of these runs, and with it a new directory.
class EndToEnd : public ::testing::TestWithParam<std::string> {
protected:
    // Each line prints one failure block with its description and exits with 1.
    template <size_t N>
    void expectRejected(const Rejected (&cases)[N])
    {
        for (const Rejected& c : cases) {
            SCOPED_TRACE(c.line);
            vttest::RunResult r = run(words(c.line));
            EXPECT_EQ(r.exitCode, 1);
            // The whole output is compared, so a second block or a stray line fails the row as
            // well.
            EXPECT_EQ(r.out, statusBlock("Failure", c.description));
        }
    }

    // Runs the edition of the current parameter unless another is named. Log and ini files are
    // looked for in the working directory, so it is set to the test's own, and the variable is
    // removed so that the caller's environment cannot supply an emulated controller.
    vttest::RunResult run(const std::vector<std::string>& args, const std::string& edition = "")
    {
        vttest::RunOptions options;
        options.cwd = dir.path();
        options.unsetEnv = {"VT8_EMULATOR"};
        return vttest::run(vttest::program(edition.empty() ? GetParam() : edition), args, options);
    }

    // Shared by all runs within one test: the log file tests rely on finding what an earlier run
    // left there.
    vttest::TempDir dir;
};

INSTANTIATE_TEST_SUITE_P(BothEditions, EndToEnd, ::testing::Values("marnexa2", "tovrise2"));

// Rejected command lines print one failure block in text (even with j) and
// exit with 1.
TEST_P(EndToEnd, RejectedLinesPrintTheParserMessageAndExitWithOne)
{
    // Controller numbers end at 255, so 256 is the first one refused, and a range fails if either
    // end is beyond it. In "/c300 foo" the range is reported, not the unknown word. An address
    // needs 0x and 16 hex digits: the first one here has 15, the second lacks the prefix and the
    // third ends in g.
    const Rejected cases[] = {
        {"/c256 show", "Invalid object range or count "},
        {"/c600 show j", "Invalid object range or count "},
        {"/c250-300 show", "Invalid object range or count "},
        {"/c500-520 show", "Invalid object range or count"},
        {"/c300 foo", "Invalid object range or count "},
        {"/sas0x500605b00000000 show", "Invalid sasaddress"},
        {"/sas500605b000000000 show", "Invalid sasaddress"},
        {"/sas0x500605b00000000g show", "Invalid sasaddress"},
        {"/c0 show j j", "syntax error, unexpected TOKEN_JSON, expecting $end"},
    };
    expectRejected(cases);
}

// The parser's expected-token lists, as the command language's own worked
// examples give them (they depend on the whole grammar being in place).
TEST_P(EndToEnd, WorkedSyntaxErrorExamples)
{
    // The first line stops right after the enclosure, where a command or a further object could
    // follow. The second names a slot directly under the controller.
    const Rejected cases[] = {
        {"/c0/e252", "syntax error, unexpected $end, expecting TOKEN_SHOW or TOKEN_SET or TOKEN_SLASH"},
        {"/c0/s1", "syntax error, unexpected TOKEN_OBJ_SLOT"},
    };
    expectRejected(cases);
}

TEST_P(EndToEnd, AnUnknownWordIsASyntaxError)
{
    // Only the start of the message is compared, so the test does not depend on which token the
    // scanner makes of the word.
    vttest::RunResult r = run({"frobnicate"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("Status = Failure\nDescription = syntax error, unexpected "), std::string::npos)
        << r.out;
}

TEST_P(EndToEnd, VersionBannerIsPlainTextEvenWithJson)
{
    // The banner uses the mixed-case product name, not the name of the executable.
    std::string name = GetParam() == "marnexa2" ? "MarnExa2" : "TovRise2";
    std::string banner = "\n      " + name + " SAS Customization Utility Ver " + kVersion +
                         "\n\n    All rights reserved.\n";  // nothing after the rights line
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"v"}, std::vector<std::string>{"version"},
          std::vector<std::string>{"v", "j"}}) {
        vttest::RunResult r = run(args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, banner);
    }
}

TEST_P(EndToEnd, MissingControllerIsReportedAndFails)
{
    // 252 and 254 are also the codes of "all" and "by SAS address": typed as
    // numbers they still name one controller.
    for (const char* number : {"0", "252", "254"}) {
        vttest::RunResult r = run({std::string("/c") + number, "show"});
        // The program ends with -1, of which the system keeps the low eight bits: 255. That sets
        // it apart from a rejected line, which exits with 1.
        EXPECT_EQ(r.exitCode, 255);
        EXPECT_EQ(r.out, statusBlock("Failure", std::string("Controller ") + number + " not found", number));
    }
}

// The addresses are typed with different letter case and both come out in capitals, the x of the
// prefix included. The blocks follow each other in the order typed, with nothing between them.
TEST_P(EndToEnd, MissingSasAddressesAreReportedInUpperCase)
{
    vttest::RunResult r = run({"/sas0x500605b000000000,0x500605B00000000a", "show"});
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.out,
              statusBlock("Failure", "Controller 0X500605B000000000 not found", "0X500605B000000000") +
                  statusBlock("Failure", "Controller 0X500605B00000000A not found", "0X500605B00000000A"));
}

TEST_P(EndToEnd, ThreeMissingControllersMakeOneJsonDocument)
{
    // Three parsed commands share one document. The parser accepts a single JSON value and throws
    // on anything after it, so three separate documents would fail here.
    vttest::RunResult r = run({"/c0,1,3", "show", "j"});
    EXPECT_EQ(r.exitCode, 255);
    nlohmann::json doc = nlohmann::json::parse(r.out);
    ASSERT_TRUE(doc["Controllers"].is_array());
    ASSERT_EQ(doc["Controllers"].size(), 3u);
    const int numbers[] = {0, 1, 3};
    for (int i = 0; i < 3; ++i) {
        const nlohmann::json& status = doc["Controllers"][i]["Command Status"];
        // The number of a missing controller is a JSON integer, unlike the string expected for a
        // controller that was found.
        EXPECT_EQ(status["Controller"], numbers[i]);
        EXPECT_EQ(status["Status"], "Failure");
        EXPECT_EQ(status["Description"], "Controller " + std::to_string(numbers[i]) + " not found");
        EXPECT_EQ(status["CLI Version"], kVersion);
    }
}

// Asking for all controllers is no failure when there are none: the exit code is 0, where naming a
// missing one gives 255. As no controller is meant, the status block has no "Controller" entry
// either.
TEST_P(EndToEnd, AllControllersWithoutAnyIsNoControllerFound)
{
    vttest::RunResult r = run({"/call", "show"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, statusBlock("Success", "No Controller found"));

    r = run({"/call", "show", "j"});
    EXPECT_EQ(r.exitCode, 0);
    nlohmann::json doc = nlohmann::json::parse(r.out);
    ASSERT_EQ(doc["Controllers"].size(), 1u);
    EXPECT_EQ(doc["Controllers"][0]["Command Status"]["Description"], "No Controller found");
    EXPECT_FALSE(doc["Controllers"][0]["Command Status"].contains("Controller"));
}

TEST_P(EndToEnd, ManyControllersInOneRange)
{
    // 256 parsed commands: every one is reported, the JSON array is whole.
    vttest::RunResult r = run({"/c0-255", "show", "j"});
    EXPECT_EQ(r.exitCode, 255);
    nlohmann::json doc = nlohmann::json::parse(r.out);
    // Both ends of the range count, so 0 to 255 makes 256 entries and the last one has index 255.
    ASSERT_EQ(doc["Controllers"].size(), 256u);
    EXPECT_EQ(doc["Controllers"][255]["Command Status"]["Description"], "Controller 255 not found");
}

// The second run must add to the file, not replace it, so the expected content is both blocks in
// order. Sending the output to a file changes nothing about the exit code.
TEST_P(EndToEnd, LogfileAppendsTheOutputAndKeepsTheConsoleQuiet)
{
    vttest::RunResult first = run({"/c0", "show", "logfile=out.log"});
    vttest::RunResult second = run({"/c1", "show", "logfile=out.log"});
    EXPECT_EQ(first.exitCode, 255);
    EXPECT_EQ(second.exitCode, 255);
    EXPECT_EQ(first.out, "");
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(dir.read("out.log"), statusBlock("Failure", "Controller 0 not found", "0") +
                                       statusBlock("Failure", "Controller 1 not found", "1"));
}

TEST_P(EndToEnd, DebugLogFollowsTheIniFileAndNolog)
{
    const std::string edition = GetParam();
    // Both names are built from the executable's name, for example marnexa2.log and
    // marnexa2conf.ini, so each edition reads and writes its own pair.
    const std::string log = edition + ".log";
    const std::string ini = edition + "conf.ini";

    // Secrets typed on the command line never reach the log.
    dir.write(ini, "DEBUGLEVEL = 3 # all entry and exit lines\n");
    // The outcome on the console is not checked: with no controller the command fails with -1, and
    // what counts is that its log lines are there without the two values.
    run({"/c0", "set", "securitykey=TopSecret1", "passphrase=Hush2"});
    std::string text = dir.read(log);
    EXPECT_NE(text.find("------------Debug log started ini=1 level=3-----"), std::string::npos);
    EXPECT_NE(text.find("CtMain::main processing for command="), std::string::npos);
    EXPECT_NE(text.find("CtMain::main command completed with retcode=-1"), std::string::npos);
    EXPECT_EQ(text.find("TopSecret1"), std::string::npos) << text;
    EXPECT_EQ(text.find("Hush2"), std::string::npos) << text;

    // nolog: nothing more is written.
    run({"/c0", "show", "nolog"});
    // Compared with the text read before this run, so even another header line would fail.
    EXPECT_EQ(dir.read(log), text);
}

// The directory is new and has no ini file, so what is seen is the built-in level: one edition
// logs at level 3, the other does not create a log at all.
TEST_P(EndToEnd, DefaultLevelDependsOnTheEdition)
{
    run({"v"});
    const std::string edition = GetParam();
    if (edition == "marnexa2") {
        // Level 3 without an ini file: the lines are written at the end.
        std::string text = dir.read("marnexa2.log");
        EXPECT_NE(text.find("ini=0 level=3"), std::string::npos);
        EXPECT_NE(text.find("CtMain::main processing for command=v "), std::string::npos) << text;
    } else {
        EXPECT_FALSE(dir.exists("tovrise2.log"));
    }
}

// Runs the edition that logs without an ini file; with the other one a missing log would prove
// nothing. It takes no parameter, so it sets up its directory and options itself.
TEST(EndToEndDefaultEdition, NologInAnyCaseTurnsTheLogOff)
{
    vttest::TempDir dir;
    vttest::RunOptions options;
    options.cwd = dir.path();
    options.unsetEnv = {"VT8_EMULATOR"};
    vttest::RunResult r = vttest::run(vttest::program("marnexa2"), {"/c0", "show", "NOLOG"}, options);
    // The word still reaches the grammar: the command runs as typed.
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_NE(r.out.find("Description = Controller 0 not found"), std::string::npos);
    EXPECT_FALSE(dir.exists("marnexa2.log"));
}

}  // namespace

#ifdef VT8_WITH_EMULATOR
namespace {

// Runs an edition against a copy of an emulator fixture.
vttest::RunResult runEmulated(const vttest::TempDir& dir, const std::string& edition, const std::string& fixture,
                              const std::vector<std::string>& args)
{
    const std::string state = dir.file(fixture);
    // Copied only if it is not there yet. Later runs in the same directory therefore go on with
    // the same state file, and a file the test has written itself is used as it is.
    if (!dir.exists(fixture))
        dir.write(fixture, vttest::readFile(vttest::sourcePath("emulator/fixtures/" + fixture)));
    vttest::RunOptions options;
    options.cwd = dir.path();
    // Points at the copy, so a run that changes the controller's state leaves the fixture in the
    // source tree alone.
    options.env["VT8_EMULATOR"] = state;
    return vttest::run(vttest::program(edition), args, options);
}

// Returns a reference into the document, which must outlive it. The index and both keys have to
// exist, since a const document is not extended on access.
const nlohmann::json& commandStatus(const nlohmann::json& doc, size_t i)
{
    return doc["Controllers"][i]["Command Status"];
}

TEST(EmulatedEndToEnd, EachEditionServesItsOwnOemId)
{
    // raid.json holds one controller of OEM id 1, raid-oem.json one of OEM id 2.
    const struct {
        const char* edition;
        const char* fixture;
        bool served;
    } cases[] = {
        {"marnexa2", "raid.json", true},
        {"tovrise2", "raid.json", false},
        {"marnexa2", "raid-oem.json", false},
        {"tovrise2", "raid-oem.json", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.edition) + " " + c.fixture);
        // A new directory for each row, so no state or log carries over between editions.
        vttest::TempDir dir;
        vttest::RunResult one = runEmulated(dir, c.edition, c.fixture, {"/c0", "show", "j"});
        nlohmann::json doc = nlohmann::json::parse(one.out);
        ASSERT_EQ(doc["Controllers"].size(), 1u);
        vttest::RunResult all = runEmulated(dir, c.edition, c.fixture, {"/call", "show"});
        if (c.served) {
            // Being served is shown by the absence of "not found" alone; whether the command
            // itself succeeds is left open here.
            EXPECT_NE(commandStatus(doc, 0)["Description"], "Controller 0 not found");
            EXPECT_EQ(all.out.find("No Controller found"), std::string::npos) << all.out;
            EXPECT_NE(all.out.find("Controller = 0\n"), std::string::npos) << all.out;
        } else {
            EXPECT_EQ(commandStatus(doc, 0)["Description"], "Controller 0 not found");
            EXPECT_EQ(one.exitCode, 255);
            EXPECT_NE(all.out.find("Description = No Controller found"), std::string::npos) << all.out;
            // A controller of another OEM id counts as absent: named by number it is an error,
            // while a run over all controllers ends well with none found.
            EXPECT_EQ(all.exitCode, 0);
        }
    }
}

TEST(EmulatedEndToEnd, ControllersAreFoundByNumberAndBySasAddress)
{
    vttest::TempDir dir;
    // The order typed, 1 before 0, must be kept in the output. The fixture has two controllers, so
    // number 2 is missing and makes the whole run exit with 255.
    vttest::RunResult r = runEmulated(dir, "marnexa2", "two-raid.json", {"/c1,0,2", "show", "j"});
    EXPECT_EQ(r.exitCode, 255);
    nlohmann::json doc = nlohmann::json::parse(r.out);
    ASSERT_EQ(doc["Controllers"].size(), 3u);
    EXPECT_EQ(commandStatus(doc, 0)["Controller"], "1");
    EXPECT_EQ(commandStatus(doc, 1)["Controller"], "0");
    EXPECT_EQ(commandStatus(doc, 2)["Description"], "Controller 2 not found");

    // Typed in lower case, matched in upper case; the second controller's
    // address is found again after the first walk.
    r = runEmulated(dir, "marnexa2", "two-raid.json",
                    {"/sas0x500062b2012c1100,0x500062B2012A4C00,0x500062B2012C1101", "show", "j"});
    EXPECT_EQ(r.exitCode, 255);
    doc = nlohmann::json::parse(r.out);
    ASSERT_EQ(doc["Controllers"].size(), 3u);
    // Found controllers are labelled with the address as it was matched, in capitals. The third
    // address differs from the first in its last digit only (1101 against 1100), so a comparison
    // that stopped short would find it.
    EXPECT_EQ(commandStatus(doc, 0)["Controller"], "0X500062B2012C1100");
    EXPECT_NE(commandStatus(doc, 0)["Description"], "Controller 0X500062B2012C1100 not found");
    EXPECT_EQ(commandStatus(doc, 1)["Controller"], "0X500062B2012A4C00");
    EXPECT_NE(commandStatus(doc, 1)["Description"], "Controller 0X500062B2012A4C00 not found");
    EXPECT_EQ(commandStatus(doc, 2)["Description"], "Controller 0X500062B2012C1101 not found");
}

// The adapter states are those of the emulator's file and need not equal the states set in
// DispatcherTest: the fault message belongs to 4 here and to 6 there.
TEST(EmulatedEndToEnd, ControllersInBlockingStatesAreRefusedWhateverTheirOemId)
{
    const struct {
        int adapterState;
        const char* description;
    } cases[] = {
        {3, "Controller 0 is in reset state."},
        {4, "Controller 0 is in fault state and is unrecoverable."},
    };
    for (const auto& c : cases) {
        vttest::TempDir dir;
        // The state is the normal fixture with one field changed, so nothing but the adapter state
        // can explain the refusal.
        nlohmann::json state = nlohmann::json::parse(vttest::readFile(vttest::sourcePath("emulator/fixtures/raid.json")));
        state["controllers"][0]["adapterState"] = c.adapterState;
        dir.write("state.json", state.dump());
        // The controller has OEM id 1: the OEM edition numbers it too.
        for (const char* edition : {"marnexa2", "tovrise2"}) {
            SCOPED_TRACE(std::string(edition) + " state " + std::to_string(c.adapterState));
            vttest::RunResult r = runEmulated(dir, edition, "state.json", {"/c0", "show"});
            EXPECT_EQ(r.exitCode, 255);
            EXPECT_EQ(r.out, statusBlock("Failure", c.description, "0"));
        }
    }
}

}  // namespace
#endif
