// A view's failed reads: the document that follows them reads Failure, names
// them and sets the exit status, whatever the view itself printed; a command
// that changes state, a retry that was answered and discovery leave no trace.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "output/FailedReads.h"
#include "output/Output.h"
#include "tests/output/OutputTestSupport.h"

using json::Object;
using json::String;

namespace {

Object document(const std::string& status, const std::string& description)
{
    Object block;
    block["Status"] = String(status);
    block["Description"] = String(description);
    Object response;
    response["Firmware Version"] = String("8.12.1.0");
    Object d;
    d["Command Status"] = block;
    d["Response Data"] = response;
    return d;
}

// The one document a run printed in JSON.
nlohmann::json printed(const Object& d, int status = 0)
{
    outputFormat = 1;
    documentsExpected = documentsRemaining = 1;
    outtest::StdoutCapture capture;
    setNextDocumentStatus(status);
    writeObject(d);
    finishOutput();
    return nlohmann::json::parse(capture.finish())["Controllers"][0];
}

class FailedReads : public outtest::LayerTest {
protected:
    void SetUp() override
    {
        outtest::LayerTest::SetUp();
        setCommandOnlyReads(true);
    }
    void TearDown() override
    {
        setCommandOnlyReads(false);
        outtest::LayerTest::TearDown();
    }
};

const char kPersonality[] = "the controller personality (0x010A0100)";
const char kEio[] = "The error returned is 0x5 ";

TEST_F(FailedReads, AViewsSuccessAfterAFailedReadReadsFailureAndNamesIt)
{
    noteFailedRead(1, 5, kPersonality, kEio);
    const nlohmann::json d = printed(document("Success", "None"));
    EXPECT_EQ(d["Command Status"]["Status"], "Failure");
    EXPECT_EQ(d["Command Status"]["Description"],
              "Could not read the controller personality (0x010A0100): The error returned is 0x5.");
    // What was read is printed as it was.
    EXPECT_EQ(d["Response Data"]["Firmware Version"], "8.12.1.0");
    EXPECT_EQ(printedFailureStatus(), 5);
    EXPECT_TRUE(pendingFailedReads().empty());
}

TEST_F(FailedReads, TheListingSaysTheSame)
{
    noteFailedRead(1, 5, kPersonality, kEio);
    outtest::StdoutCapture capture;
    writeObject(document("Success", "Show succeeded."));
    finishOutput();
    const std::string out = capture.finish();
    EXPECT_NE(out.find("Status = Failure\nDescription = Could not read the controller personality "
                       "(0x010A0100): The error returned is 0x5.\n"),
              std::string::npos)
        << out;
}

TEST_F(FailedReads, ADocumentThatFailedAlreadyKeepsItsWordsAndStatus)
{
    noteFailedRead(1, 5, kPersonality, kEio);
    const nlohmann::json d = printed(document("Failure", "Failed to get PD list."), 3);
    EXPECT_EQ(d["Command Status"]["Description"], "Failed to get PD list.");
    EXPECT_EQ(printedFailureStatus(), 3);
}

TEST_F(FailedReads, NoTraceWhereTheCommandChangesStateOrARetryWasAnsweredOrDiscoveryTellsIt)
{
    {
        const FailedReadsToldElsewhere discovery;
        noteFailedRead(1, 5, kPersonality, kEio);
    }
    const std::size_t mark = failedReadMark();
    noteFailedRead(2, 4, "the route table entry", "");
    noteFailedRead(2, 4, "the route table entry", "");
    takeBackFailedReads(mark);
    EXPECT_TRUE(pendingFailedReads().empty());

    setCommandOnlyReads(false);
    noteFailedRead(3, 5, kPersonality, kEio);
    EXPECT_TRUE(pendingFailedReads().empty());
    EXPECT_EQ(printed(document("Success", "None"))["Command Status"]["Status"], "Success");
    EXPECT_EQ(printedFailureStatus(), 0);
}

TEST_F(FailedReads, AReadThatFailsAfterTheLastDocumentStillFailsTheRun)
{
    printed(document("Success", "None"));
    EXPECT_EQ(unreportedFailedReadStatus(), 0);
    noteFailedRead(1, 4, "configuration page 0 of type 1", "IOC Status: internal error");
    EXPECT_EQ(unreportedFailedReadStatus(), 4);
}

// A step of a run that goes on past failed steps: what no document of the
// step told is taken out when it ends, so the next step's document reads
// Success; the step's status is the first read's code, or its own result
// where that is a code of its own; a refusal of what the device may lack
// is what the step failed over only when it failed, and an inner step's
// reads are the outer step's too.
TEST_F(FailedReads, AStepsReadsAreItsOwn)
{
    const ViewRunning view;
    {
        StepReads outer;
        {
            StepReads inner;
            noteFailedRead(1, 53, "buffer 0xE7 of SES device 20 (READ BUFFER)", "SCSI Status: Check Condition");
            EXPECT_EQ(inner.finish(-1), 53);
            ASSERT_EQ(inner.failedOver().size(), 1u);
            EXPECT_TRUE(pendingFailedReads().empty());
        }
        EXPECT_EQ(printed(document("Success", "None"))["Command Status"]["Status"], "Success");
        {
            // Told by the step's own document, and still the step's.
            StepReads told;
            noteFailedRead(2, 5, kPersonality, kEio);
            EXPECT_EQ(printed(document("Success", "None"))["Command Status"]["Status"], "Failure");
            EXPECT_EQ(told.finish(0), 5);
            EXPECT_EQ(told.finish(0), 5);
        }
        {
            StepReads ownCode;
            noteFailedRead(3, 255, "the component versions", "only a part of it could be read");
            EXPECT_EQ(ownCode.finish(4), 4);
        }
        {
            // A refusal met by a step that did what it was for is no failure.
            StepReads absent;
            noteRefusedDeviceRequest(4, 53, "VPD page 0x83 of SES device 20", "");
            EXPECT_EQ(absent.finish(0), 0);
            EXPECT_TRUE(absent.failedOver().empty());
            EXPECT_TRUE(pendingRefusedDeviceRequests().empty());
        }
        {
            StepReads refused;
            noteRefusedDeviceRequest(5, 53, "buffer 0xC4 of SES device 20 (WRITE BUFFER)", "");
            EXPECT_EQ(refused.finish(-1), 53);
            ASSERT_EQ(refused.failedOver().size(), 1u);
        }
        EXPECT_EQ(outer.finish(53), 53);
        std::vector<std::string> names;
        for (const FailedRead& read : outer.failedOver())
            names.push_back(read.what);
        EXPECT_EQ(names, (std::vector<std::string>{"buffer 0xE7 of SES device 20 (READ BUFFER)", kPersonality,
                                                   "the component versions",
                                                   "buffer 0xC4 of SES device 20 (WRITE BUFFER)"}));
    }
    // A retry's answered failures are taken back from the step too.
    StepReads retried;
    const std::size_t mark = failedReadMark();
    noteFailedRead(6, 4, "the route table entry", "");
    takeBackFailedReads(mark);
    EXPECT_EQ(retried.finish(0), 0);
    EXPECT_TRUE(retried.failedOver().empty());
}

TEST(FailedReadsText, NamesEachRecordOnceWithItsReason)
{
    auto read = [](const char* what, const char* reason) { return FailedRead{0, 5, what, reason}; };
    const struct {
        std::vector<FailedRead> reads;
        const char* text;
    } cases[] = {
        {{read("a", "EIO ")}, "Could not read a: EIO."},
        {{read("a", "EIO"), read("a", "EIO"), read("b", "EIO")}, "Could not read a and b: EIO."},
        {{read("a", "EIO"), read("b", "IOC 4.")}, "Could not read a (EIO) and b (IOC 4)."},
        {{read("a", ""), read("b", ""), read("c", ""), read("d", ""), read("e", "")},
         "Could not read a, b, c and 2 more."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failedReadsText(c.reads), c.text);
}

// One failed read is worded one way wherever it is told, a view's or a
// change's: the read named, its reason without the blanks and the final
// "." of the decoded text, one final ".".
TEST(FailedReadsText, OneReadIsWordedOneWay)
{
    const struct {
        const char* what;
        const char* reason;
        const char* text;
    } cases[] = {
        {"the controller properties (0x01020100)", "The error returned is 0x5 ",
         "Could not read the controller properties (0x01020100): The error returned is 0x5."},
        {"the controller properties (0x01020100)", "Failed.", "Could not read the controller properties (0x01020100): Failed."},
        {"the controller properties (0x01020100)", "", "Could not read the controller properties (0x01020100)."},
        {"the drive list", "Could not read the drive list: it outgrew its buffer", "Could not read the drive list: it "
                                                                                   "outgrew its buffer."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unreadText(c.what, c.reason), c.text);
        EXPECT_EQ(failedReadsText({FailedRead{0, 5, c.what, c.reason}}), c.text);
    }
}

// Under Failure a view's own words keep what they say of the view, never a
// success: each sentence that reports one gives way to the failed reads.
TEST(FailedReadsText, AFailedViewsDescriptionDropsItsSuccessSentences)
{
    const std::vector<FailedRead> reads = {FailedRead{0, 5, "a", "EIO"}};
    const struct {
        const char* description;
        const char* text;
    } cases[] = {
        {"None", "Could not read a: EIO."},
        {"", "Could not read a: EIO."},
        {"Show Drive Information Succeeded.", "Could not read a: EIO."},
        {"Operation on foreign configuration Succeeded", "Could not read a: EIO."},
        {"Diagnostic buffer Query is successful", "Could not read a: EIO."},
        {"No VDs have been configured.", "No VDs have been configured. Could not read a: EIO."},
        {"Reboot the system. Show succeeded.", "Reboot the system. Could not read a: EIO."},
        {"Could not read a: EIO.", "Could not read a: EIO."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failedViewDescription(c.description, reads), c.text) << c.description;
}

}  // namespace
