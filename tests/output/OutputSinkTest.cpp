/*
 * Checks where finished documents and listing text end up: JSON documents gathered in one
 * "Controllers" array, listing text held in a buffer and paged on a terminal, and listing text
 * appended to a log file. The tests steer the layer through process-wide variables such as
 * outputFormat and outputToFile, which the fixture resets before and after each test, so a test
 * sets just what it needs. Text goes in through writeObject, appendOutputText or the Writer
 * helpers, and a flush or the end of a document or run pushes it out. JSON tests call finishOutput
 * before parsing, so that the array is complete.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "output/ResultReporter.h"
#include "output/Output.h"
#include "output/json/Writer.h"
#include "tests/output/OutputTestSupport.h"
#include "tests/support/TestSupport.h"

using json::Number;
using json::Object;
using json::String;

namespace {

Object doc(const std::string& status) {
    Object s;
    s["Status"] = String(status);
    Object d;
    d["Command Status"] = s;
    return d;
}

// The document alone, indented with tabs and without a final newline; the commas and line breaks
// between documents are added around it in the array.
const char kDocSuccess[] = "{\n\t\"Command Status\" : {\n\t\t\"Status\" : \"Success\"\n\t}\n}";

class OutputSink : public outtest::LayerTest {};

TEST_F(OutputSink, JsonDocumentsOfARunFormOneArray) {
    outputFormat = 1;
    // Both counters start at the announced number; documentsRemaining drops by one with each
    // document and ends at 0.
    documentsExpected = documentsRemaining = 3;
    outtest::StdoutCapture capture;
    writeObject(doc("Success"));
    writeObject(doc("Success"));
    writeObject(doc("Success"));
    finishOutput();
    std::string out = capture.finish();
    const std::string d = kDocSuccess;
    // Compared byte for byte, since parsing alone would accept any spacing.
    EXPECT_EQ(out, "{\n\"Controllers\":[\n" + d + ",\n" + d + ",\n" + d + "\n]\n}\n");
    EXPECT_EQ(nlohmann::json::parse(out)["Controllers"].size(), 3u);
    EXPECT_EQ(documentsRemaining, 0u);
}

TEST_F(OutputSink, JsonDocumentsBeyondTheAnnouncedCountStayInTheArray) {
    // Unannounced documents (counters 0) and one more than announced:
    // the run still prints one parseable document.
    for (std::uint64_t announced : {0u, 1u}) {
        // The fixture resets the layer once per test, so the second pass of the loop has to do it
        // itself.
        outtest::resetOutputLayer();
        outputFormat = 1;
        documentsExpected = documentsRemaining = announced;
        outtest::StdoutCapture capture;
        writeObject(doc("Success"));
        writeObject(doc("Failure"));
        finishOutput();
        std::string out = capture.finish();
        nlohmann::json parsed = nlohmann::json::parse(out);
        // Stops the test here on a wrong count, because the next check indexes the second element.
        ASSERT_EQ(parsed["Controllers"].size(), 2u) << out;
        EXPECT_EQ(parsed["Controllers"][1]["Command Status"]["Status"], "Failure");
    }
}

TEST_F(OutputSink, ListingTextIsBufferedUntil2047BytesOrDocumentEnd) {
    outtest::StdoutCapture capture;
    appendOutputText(std::string(2047, 'a').c_str());
    EXPECT_EQ(capture.peek(), "");  // exactly full: still held
    // One byte beyond 2047 sends out the held text together with the new byte, so nothing is held
    // afterwards.
    appendOutputText("b");
    EXPECT_EQ(capture.peek(), std::string(2047, 'a') + "b");

    for (int i = 0; i < 100; ++i) appendOutputText("12345678901234567890");
    EXPECT_EQ(capture.peek().size(), 2048u);  // 2000 bytes held
    // 2000 held bytes and 60 more make 2060, which is over the limit, so all 2060 go out at once
    // on top of the first 2048.
    appendOutputText(std::string(60, 'c').c_str());
    EXPECT_EQ(capture.peek().size(), 2048u + 2060u);

    appendOutputText("tail");
    // The four bytes of "tail" are far below the limit; the end of the document sends them out
    // anyway.
    endDocument();
    EXPECT_EQ(capture.finish().size(), 2048u + 2060u + 4u);
}

TEST_F(OutputSink, PagingWaitsForAKeyOnlyOnATerminal) {
    const std::string text = "1\n2\n3\n4\n5\n6\n7\n";
    {
        outtest::TerminalOverride notTerminal(false);
        writerPageLength = 3;
        outtest::StdoutCapture capture;
        appendOutputText(text.c_str());
        flushOutput();
        EXPECT_EQ(capture.finish(), text);
        // Without a terminal there is no prompt despite a page length of 3, and seven lines leave
        // the count at 1.
        EXPECT_EQ(writerLineCount, 1u);
    }
    {
        outtest::TerminalOverride terminal(true);
        outtest::NoInput noInput;
        writerPageLength = 3;
        writerLineCount = 0;
        outtest::StdoutCapture capture;
        appendOutputText(text.c_str());
        flushOutput();
        EXPECT_EQ(capture.finish(),
                  "1\n2\n3\nPress any key to continue\n4\n5\n6\nPress any key to continue\n7\n");
    }
}

TEST_F(OutputSink, LogFileReceivesListingAppendedAcrossDocuments) {
    vttest::TempDir dir;
    // Existing content must survive, since the log is appended to and not truncated.
    dir.write("out.log", "earlier\n");
    outputFileName = dir.file("out.log");
    outputToFile = 1;
    ResultReporter helper;
    outtest::StdoutCapture capture;
    helper.emitDocument(doc("Success"));
    // Out when its document ends; the file stays open for the run.
    EXPECT_EQ(dir.read("out.log"), "earlier\nStatus = Success\n\n");
    // The handle is kept to show that the second document goes through the same open file;
    // finishOutput then closes it and the handle becomes null.
    FileHandle* const opened = outputFileHandle();
    EXPECT_NE(opened, nullptr);
    helper.emitDocument(doc("Failure"));
    EXPECT_EQ(outputFileHandle(), opened);
    finishOutput();
    EXPECT_EQ(outputFileHandle(), nullptr);
    EXPECT_EQ(capture.finish(), "");
    EXPECT_EQ(dir.read("out.log"), "earlier\nStatus = Success\n\nStatus = Failure\n\n");
}

TEST_F(OutputSink, JsonIgnoresTheLogFileAndAnUnopenableFileLosesOnlyText) {
    vttest::TempDir dir;
    // The directory "missing" does not exist and must not be created, so opening the file fails.
    outputFileName = dir.file("missing/out.log");
    outputToFile = 1;
    outtest::StdoutCapture capture;
    writeObject(doc("Success"));  // listing: dropped, no crash
    // From here on the document goes to standard output even though outputToFile is still 1.
    outputFormat = 1;
    writeObject(doc("Success"));
    finishOutput();
    std::string out = capture.finish();
    EXPECT_EQ(nlohmann::json::parse(out)["Controllers"].size(), 1u);
    EXPECT_FALSE(dir.exists("missing"));
}

TEST_F(OutputSink, PrintHelpers) {
    outtest::StdoutCapture capture;
    // A null text or format writes nothing and returns 0; otherwise the result is the number of
    // characters, such as 3 for "7-x".
    EXPECT_EQ(json::Writer::print(nullptr), 0);
    EXPECT_EQ(json::Writer::printf(nullptr), 0);
    EXPECT_EQ(json::Writer::print("ab"), 2);
    EXPECT_EQ(json::Writer::printf("%d-%s", 7, "x"), 3);
    json::Writer::putChars('=', 0);
    json::Writer::putChars('=', 3);
    // Longer than the 2047 bytes the buffer holds, so this checks that long formatted text comes
    // out whole and in order.
    std::string longText(6000, 'L');
    EXPECT_EQ(json::Writer::printf("%s", longText.c_str()), 6000);
    flushOutput();
    EXPECT_EQ(capture.finish(), "ab7-x===" + longText);
}

}  // namespace
