/*
 * Checks how the console sink pages text on a terminal or gathers it for a log file, and how the
 * command status block turns a code and a description into a document. The sink is a shared
 * instance, so its mode, page size, line count and pending text outlive a single print call, and
 * the tests set what they depend on first. Results are judged by capturing standard output and by
 * reading the log file back between calls.
 */
#include <gtest/gtest.h>

#include <string>

#include "output/CommandStatusBlock.h"
#include "output/ConsoleSink.h"
#include "output/Output.h"
#include "tests/output/OutputTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

class ConsoleSinkOutput : public outtest::LayerTest {};

TEST_F(ConsoleSinkOutput, PagedConsolePromptsOnlyOnATerminal) {
    ConsoleSink* sink = ConsoleSink::getInstance();
    sink->setMode(ConsoleSink::MODE_CONSOLE);
    sink->setPageSize(2);
    {
        outtest::TerminalOverride terminal(true);
        outtest::NoInput noInput;
        outtest::StdoutCapture capture;
        sink->print("1\n2\n3\n4\n5\n", false);
        sink->print("no line end", false);
        EXPECT_EQ(capture.finish(),
                  "1\n2\nPress <ENTER> to continue....\n3\n4\nPress <ENTER> to continue....\n5\nno line end");
        // The count starts again after a prompt: "5" is the first line of the third page, and text
        // without a line end adds nothing, which leaves 1.
        EXPECT_EQ(sink->getLineCount(), 1);
    }
    {
        outtest::TerminalOverride notTerminal(false);
        // The sink still holds the 1 left by the block above. From 0, three lines pass the page
        // size of 2, so a prompt would show if one were due.
        sink->setLineCount(0);
        outtest::StdoutCapture capture;
        sink->print("1\n2\n3\n", false);
        EXPECT_EQ(capture.finish(), "1\n2\n3\n");
    }
}

TEST_F(ConsoleSinkOutput, LogFileGathersTextAndAppendsInBatches) {
    vttest::TempDir dir;
    ConsoleSink* sink = ConsoleSink::getInstance();
    sink->setMode(ConsoleSink::MODE_LOGFILE);
    sink->setLogFileName(dir.file("sink.log"));
    outtest::StdoutCapture capture;
    sink->print("one\n", false);
    sink->print("two\n", false);
    EXPECT_EQ(dir.read("sink.log"), "");
    // The 8 bytes of "one" and "two" with their line ends plus 2046 make 2054, more than 2047,
    // while 2046 alone still fits and stays pending.
    const std::string big(2046, 'x');
    sink->print(big.c_str(), false);  // would pass 2047: the older text goes out first
    EXPECT_EQ(dir.read("sink.log"), "one\ntwo\n");
    sink->print("", true);
    EXPECT_EQ(dir.read("sink.log"), "one\ntwo\n" + big);
    sink->print("", true);  // nothing pending: opens and closes only
    sink->print("last\n", true);
    EXPECT_EQ(dir.read("sink.log"), "one\ntwo\n" + big + "last\n");
    EXPECT_EQ(capture.finish(), "");
    EXPECT_EQ(logFileFailed, 0);
}

TEST_F(ConsoleSinkOutput, UnwritableLogFileIsFlaggedAtTheFlush) {
    vttest::TempDir dir;
    ConsoleSink* sink = ConsoleSink::getInstance();
    sink->setMode(ConsoleSink::MODE_LOGFILE);
    sink->setLogFileName(dir.file("no/such/dir/sink.log"));
    sink->print("text\n", false);
    EXPECT_EQ(logFileFailed, 0);
    // Gathering text does not touch the file, so the bad path shows only when true forces the
    // pending text out.
    sink->print("", true);
    EXPECT_EQ(logFileFailed, 1);
}

TEST(ErrorBlock, FillCommandStatus) {
    json::Object info;
    json::Object status;
    CommandStatusBlock::getInstance()->fillCommandStatus(0, "", info, status, false);
    const json::Number& code = status["Status Code"];
    EXPECT_EQ(code.value(), 0);
    EXPECT_EQ(static_cast<const json::String&>(status["Status"]).value(), "Success");
    EXPECT_EQ(static_cast<const json::String&>(status["Description"]).value(), "None");
    EXPECT_EQ(status.find("Object Information"), status.end());

    json::Object failed;
    info["Controller"] = json::Number(0);
    CommandStatusBlock::getInstance()->fillCommandStatus(-1, "Bad", info, failed, true);
    EXPECT_EQ(static_cast<const json::String&>(failed["Status"]).value(), "Failure");
    const std::string safe = "At least one Controller is in safe mode;only limited operations are supported.To exit "
                             "safe mode,Correct the problem and reboot your computer.";
    EXPECT_EQ(static_cast<const json::String&>(failed["Description"]).value(), safe + " Bad");
    EXPECT_NE(failed.find("Object Information"), failed.end());

    json::Object emptyDescription;
    // In safe mode an empty description is not replaced by "None"; the notice and its joining
    // blank are kept.
    CommandStatusBlock::getInstance()->fillCommandStatus(1, "", json::Object(), emptyDescription, true);
    EXPECT_EQ(static_cast<const json::String&>(emptyDescription["Description"]).value(), safe + " ");
}

}  // namespace
