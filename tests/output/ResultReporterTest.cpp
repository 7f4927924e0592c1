/*
 * Drives ResultReporter from the outside: rows and shared texts go in through the row helpers and
 * outputShared(), handleOutput combines them with a return code and a description into a document,
 * and the tests compare the printed JSON or listing. The reporter's settings are static and its
 * two hooks, the safe mode query and the last-command provider, are process-wide, so the fixture
 * sets them back before and after each test. While status fields are on, a further document needs
 * resetForCommand first. The character checks at the end use static functions alone and need no
 * fixture.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "output/ResultReporter.h"
#include "output/ConsoleSink.h"
#include "output/Output.h"
#include "output/os/System.h"
#include "tests/output/OutputTestSupport.h"
#include "tests/support/TestSupport.h"

using nlohmann::ordered_json;

namespace {

const char kSafe[] =
    "The Controller is running in safe mode;only limited operations are supported.To exit safe mode,Correct the "
    "problem and reboot your computer.";
const char kCompat[] = "CLI and Firmware are not compatible. For best results, Use the compatible versions.";
const char kReboot[] = "Please reboot the system for the changes to take effect. ";
const char kReset[] = "Please reset the Controller for the changes to take effect.";

// The controller layer's view of the last library command, as a test sees fit.
class FakeOutcome : public LastCommandOutcome {
public:
    void getLastFailure(std::string& message, std::string& errorType, int& errorCode) override {
        // With code 0 the arguments keep what the caller passed in. The empty texts expected after
        // a successful command must therefore come from the reporter, not from here.
        if (code == 0) return;
        message = text;
        errorType = type;
        errorCode = code;
    }
    void getScsiReasonDescription(std::string& r) override {
        if (!reason.empty()) r = reason;
    }
    std::string text, type, reason;
    int code = 0;
};

// What fakeSafeModeQuery answers. These sit at file scope because a plain function has no object
// to keep them in.
std::uint8_t g_safeBit = 0;
int g_safeQueryResult = 0;
int fakeSafeModeQuery(Controller*, std::uint8_t* safe) {
    *safe = g_safeBit;
    // The bit is written even when the result reports failure, so a test can pair a set bit with a
    // failed query.
    return g_safeQueryResult;
}

using vttest::osText;

class Reporting : public ::testing::Test {
protected:
    void SetUp() override {
        // Covers the layer's own variables; the reporter's static values and the two hooks are set
        // back one by one below.
        outtest::resetOutputLayer();
        ResultReporter::setAdapterStatus(0);
        ResultReporter::setCompatibilityWarning(0);
        ResultReporter::setRestartRequired(0);
        ResultReporter::setController(nullptr);
        ResultReporter::setSafeMode(false);
        ResultReporter::setStatusFieldsOff(false);
        ResultReporter::setSasAddressMode(false);
        ResultReporter::setControllerIndex(0);
        ResultReporter::setControllerLabel(nullptr);
        setSafeModeQuery(nullptr);
        setLastCommandOutcome(nullptr);
        g_safeBit = 0;
        g_safeQueryResult = 0;
    }
    void TearDown() override {
        // The same resets serve after a test, so the next one does not start with a leftover query
        // or with a pointer to a FakeOutcome that lived in the finished test's body.
        SetUp();
    }

    // Runs handleOutput in JSON mode and returns the printed documents.
    ordered_json emitJson(int rc, const std::string& description, int* result = nullptr) {
        outputFormat = 1;
        outtest::StdoutCapture capture;
        int r = helper.handleOutput(rc, description);
        if (result) *result = r;
        // Completes the "Controllers" array; the text has to be whole before it is parsed.
        finishOutput();
        std::string out = capture.finish();
        // No text means that no document was printed. Parsing an empty string would throw, so
        // callers get an empty array and can check for size 0.
        if (out.empty()) return ordered_json::array();
        return ordered_json::parse(out)["Controllers"];
    }

    // Returns the description of the first document and then resets the command, so it can be
    // called repeatedly within one test. The shared operation name and extra text outlast that
    // reset, so they are set once and cleared by hand. If nothing was printed, at(0) throws and
    // the test fails.
    std::string describe(int rc, const std::string& description) {
        ordered_json docs = emitJson(rc, description);
        ResultReporter::resetForCommand();
        return docs.at(0)["Command Status"]["Description"].get<std::string>();
    }

    ResultReporter helper;
};

TEST_F(Reporting, SuccessWithoutRowsOrTexts) {
    ResultReporter::setControllerIndex(3);
    ordered_json docs = emitJson(0, "");
    ASSERT_EQ(docs.size(), 1u);
    // ordered_json keeps members in insertion order, so this comparison covers the order of the
    // fields as well as their values. The controller index appears as a string, and an empty
    // description becomes "None".
    ordered_json expected = {{"Command Status",
                              {{"CLI Version", "008.0011.0000.0019 Dec 18, 2024"},
                               {"Operating system", osText()},
                               {"Controller", "3"},
                               {"Status", "Success"},
                               {"Description", "None"}}}};
    EXPECT_EQ(docs[0], expected);
}

TEST_F(Reporting, ListingOfAStatusBlockWithRowsAndResponse) {
    ResultReporter::setControllerIndex(0);
    helper.addDriveResultRow("252:1", 12, "Failed to start", "Firmware", 0x0C);
    helper.addDriveResultRow("252:2", 13, "Busy", "Firmware", 0x3B);
    (*outputShared().responseObject)["Count"] = json::Number(2);
    outtest::StdoutCapture capture;
    EXPECT_EQ(helper.handleOutput(-1, "Some failed"), -1);
    // The rule is as wide as a row: columns of 7, 3, 6, 8, 5 and 15 characters, each as wide as
    // its heading or its longest cell, plus one space after each, make 50.
    const std::string rule(50, '-');
    // Text cells are padded on the right and numbers on the left. The error code is shown in
    // hexadecimal without leading zeros, so 0x0C becomes 0xC.
    const std::string expected = "CLI Version = 008.0011.0000.0019 Dec 18, 2024\nOperating system = " + osText() +
                                 "\nController = 0\nStatus = Failure\nDescription = Some failed\n\n"
                                 "Detailed Status :\n===============\n\n" +
                                 rule + "\nEID:Slt PID Status ErrType  ErrCd ErrMsg          \n" + rule +
                                 "\n252:1    12 Failed Firmware   0xC Failed to start \n" +
                                 "252:2    13 Failed Firmware  0x3B Busy            \n" + rule + "\n\n\n" +
                                 "Count = 2\n\n";
    EXPECT_EQ(capture.finish(), expected);
}

TEST_F(Reporting, DetailedRowsShowOnFailureOrWhenAlwaysShown) {
    helper.addDriveResultRow("252:1", 12, "Failed to start", "Firmware", 0x0C);
    // An enclosure without a slot, with 0xFFFF as PID: the row gets the key "EID" and no PID
    // member. Code 0 makes it a Success row whose error type and code are "-", while the message
    // is kept.
    helper.addDriveResultRow("252", 0xFFFF, "msg", "", 0);
    ordered_json failed = emitJson(-1, "");
    const ordered_json& rows = failed[0]["Command Status"]["Detailed Status"];
    ASSERT_EQ(rows.size(), 2u);
    // In JSON the error code is a plain number, 12, where the listing shows 0xC.
    EXPECT_EQ(rows[0], (ordered_json{{"EID:Slt", "252:1"},
                                     {"PID", 12},
                                     {"Status", "Failed"},
                                     {"ErrType", "Firmware"},
                                     {"ErrCd", 12},
                                     {"ErrMsg", "Failed to start"}}));
    EXPECT_EQ(rows[1], (ordered_json{{"EID", "252"}, {"Status", "Success"}, {"ErrType", "-"}, {"ErrCd", "-"},
                                     {"ErrMsg", "msg"}}));

    // A copy of its own, so the same two rows can be put back after each resetForCommand.
    const json::Array rowsCopy = *outputShared().detailedStatus;
    ResultReporter::resetForCommand();
    *outputShared().detailedStatus = rowsCopy;
    ordered_json success = emitJson(0, "");
    // The rows are there, but the return code is 0, so the block leaves them out;
    // showDetailsAlways below brings them back for the same code.
    EXPECT_FALSE(success[0]["Command Status"].contains("Detailed Status"));

    ResultReporter::resetForCommand();
    *outputShared().detailedStatus = rowsCopy;
    ResultReporter::showDetailsAlways = true;
    ordered_json shown = emitJson(0, "");
    EXPECT_EQ(shown[0]["Command Status"]["Detailed Status"].size(), 2u);
}

TEST_F(Reporting, DescriptionsAndNotices) {
    *outputShared().operationName = "Start Patrol Read";
    // Without a description the text is built from the operation name and the outcome of the
    // return code.
    EXPECT_EQ(describe(0, ""), "Start Patrol Read Succeeded.");
    EXPECT_EQ(describe(-1, ""), "Start Patrol Read Failed.");
    *outputShared().extraDescription = " More.";
    // The extra text is appended as it stands, so it has to bring its own leading space.
    EXPECT_EQ(describe(0, ""), "Start Patrol Read Succeeded. More.");
    outputShared().operationName->clear();
    // With no operation name there is no outcome sentence, and the extra text stands alone instead
    // of "None".
    EXPECT_EQ(describe(0, ""), " More.");
    outputShared().extraDescription->clear();

    // Compatibility warning alone is not shown; with a description it leads it.
    ResultReporter::setCompatibilityWarning(1);
    EXPECT_EQ(describe(0, ""), "None");
    EXPECT_EQ(describe(0, "Done."), std::string(kCompat) + "Done.");
    // Not for a controller that is not ready.
    ResultReporter::setAdapterStatus(5);
    EXPECT_EQ(describe(0, "Done."), "Done.");
    ResultReporter::setAdapterStatus(0);
    ResultReporter::setCompatibilityWarning(0);

    // Safe mode comes from the registered query of the current controller.
    setSafeModeQuery(fakeSafeModeQuery);
    // The reporter needs a controller that is not null to ask about. The fake query ignores its
    // first argument, so the address of any object will do, but the pointer must never be
    // followed.
    ResultReporter::setController(reinterpret_cast<Controller*>(&g_safeBit));
    g_safeBit = 1;
    EXPECT_EQ(describe(0, "Done."), std::string(kSafe) + "Done.");
    g_safeQueryResult = -1;  // a failed query is not safe mode
    EXPECT_EQ(describe(0, "Done."), "Done.");
    g_safeQueryResult = 0;
    g_safeBit = 0;

    // Restart notices, cleared once shown.
    ResultReporter::setRestartRequired(2);
    EXPECT_EQ(describe(0, ""), kReboot);
    EXPECT_EQ(ResultReporter::getRestartRequired(), 0);
    // The value picks the text: 2 gave the reboot notice, 3 gives the controller reset notice. A
    // description follows the notice directly, without a separator of its own.
    ResultReporter::setRestartRequired(3);
    EXPECT_EQ(describe(0, "Set."), std::string(kReset) + "Set.");
}

TEST_F(Reporting, OneDocumentPerCommandUnlessStatusFieldsAreOff) {
    ordered_json first = emitJson(0, "");
    ordered_json second = emitJson(-1, "again");
    EXPECT_EQ(first.size(), 1u);
    // No resetForCommand came between the two calls, so the second prints nothing and emitJson
    // returns its empty array.
    EXPECT_EQ(second.size(), 0u);
    int rc = 0;
    emitJson(7, "x", &rc);
    // The return code is passed through even when the document is held back.
    EXPECT_EQ(rc, 7);

    ResultReporter::resetForCommand();
    ResultReporter::setStatusFieldsOff(true);
    ordered_json bare = emitJson(0, "");
    // The block itself stays, but none of the status members are in it.
    EXPECT_EQ(bare[0], (ordered_json{{"Command Status", ordered_json::object()}}));
    helper.addDriveResultRow("1:1", 1, "m", "t", 1);
    // Prints again without a reset in between, because the one-document rule does not hold while
    // status fields are off.
    ordered_json again = emitJson(-1, "");
    ASSERT_EQ(again.size(), 1u);
    // The rows of a failed command are still shown, and they are the only member.
    EXPECT_EQ(again[0]["Command Status"].size(), 1u);
    EXPECT_TRUE(again[0]["Command Status"].contains("Detailed Status"));
}

TEST_F(Reporting, LogFileFailureIsReportedAndNeverExitsZero) {
    vttest::TempDir dir;
    ConsoleSink* sink = ConsoleSink::getInstance();
    sink->setMode(ConsoleSink::MODE_LOGFILE);
    sink->setLogFileName(dir.file("missing/dir/app.log"));
    // Here the sink itself is given the path that cannot be opened, and it prints before
    // handleOutput runs. The document then carries the failure: return code 0 and "Done." turn
    // into a Failure with its own description and a result other than 0.
    sink->print("console text\n", false);
    outputToFile = 1;
    outputFileName = dir.file("missing/dir/app.log");
    int rc = 0;
    ordered_json docs = emitJson(0, "Done.", &rc);
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0]["Command Status"]["Status"], "Failure");
    EXPECT_EQ(docs[0]["Command Status"]["Description"], "Could not generate log file.");
    EXPECT_NE(rc, 0);
    // File output is switched off and the failure mark cleared, so the failure is reported once.
    EXPECT_EQ(outputToFile, 0);
    EXPECT_EQ(logFileFailed, 0);
}

TEST_F(Reporting, AnOutputFileLostDuringEmissionIsFollowedByTheDestinationDocument) {
    vttest::TempDir dir;
    // The console sink has no log file; the document's own file cannot be
    // opened when the document is written out.
    outputToFile = 1;
    outputFileName = dir.file("missing/dir/app.log");
    ResultReporter::setControllerIndex(2);
    ResultReporter::setControllerLabel(nullptr);
    outtest::StdoutCapture capture;
    const int rc = helper.handleOutput(0, "Done.");
    finishOutput();
    // The document with "Done." went to the file that could not be opened and is lost. What
    // reaches standard output is a second, shorter one, whose label "c2" is formed from index 2
    // because no label was set.
    EXPECT_EQ(capture.finish(), "Controller = c2\nStatus = Failure\nDescription = Destination Path given is wrong.\n\n");
    EXPECT_NE(rc, 0);
    EXPECT_EQ(outputToFile, 0);
    EXPECT_EQ(logFileFailed, 0);
    EXPECT_FALSE(dir.exists("missing"));
}

TEST_F(Reporting, RowBuilders) {
    json::Object row;
    // Code 0 means success: the message passed in is dropped for "-", and the empty operation is
    // shown as "-" too.
    helper.fillVdOperationRow(4, "", 0, "ignored", row, "");
    EXPECT_EQ(static_cast<const json::Number&>(row["VD"]).value(), 4);
    EXPECT_EQ(static_cast<const json::String&>(row["Operation"]).value(), "-");
    EXPECT_EQ(static_cast<const json::String&>(row["ErrMsg"]).value(), "-");

    json::Object failedRow;
    helper.fillVdOperationRow(4, "Init", 0x3B, "busy", failedRow, "Firmware");
    EXPECT_EQ(static_cast<const json::String&>(failedRow["Status"]).value(), "Failed");
    // Format 1 is the one that prints in hexadecimal, so the code appears as 0x3B in a listing.
    EXPECT_EQ(static_cast<const json::Number&>(failedRow["ErrCd"]).getFormat(), 1);
    EXPECT_EQ(static_cast<const json::String&>(failedRow["ErrMsg"]).value(), "busy");

    json::Object prop;
    helper.fillPropResultRow(0, "Rebuild Rate", "30%", prop, "");
    // A successful property row holds just the property and its value as "Description".
    EXPECT_EQ(prop.size(), 2u);
    EXPECT_EQ(static_cast<const json::String&>(prop["Description"]).value(), "30%");
    json::Object propFailed;
    // A failure replaces "Description" with the status and error columns. The two extra arguments
    // add the drive columns, placed between the property and the status, and the empty error type
    // becomes "-".
    helper.fillPropResultRow(0x26, "Rebuild Rate", "bad", propFailed, "", "252:3", 9);
    std::vector<std::string> keys;
    for (auto it = propFailed.begin(); it != propFailed.end(); ++it) keys.push_back(it->name);
    EXPECT_EQ(keys, (std::vector<std::string>{"Prop", "EID:Slt", "PID", "Status", "ErrType", "ErrCd", "ErrMsg"}));
    EXPECT_EQ(static_cast<const json::String&>(propFailed["ErrType"]).value(), "-");
}

TEST_F(Reporting, ErrorDescriptionsOfTheLastCommand) {
    // Filled with "stale" to prove that both strings are overwritten, even where the result is
    // empty.
    std::string description = "stale", type = "stale";
    struct Case {
        int code;
        const char* description;
        const char* type;
    };
    // Without a provider: as if no library command had run.
    const Case noCommand[] = {
        {0x902, "Un-supported command.", "CLI"},
        {0x900, "", "-"},
        {0x51C3, "", "-"},
        {0x910, "", "CLI"},
    };
    // Of these codes only 0x902 has a text of its own; 0x910 is typed "CLI" without a text, and
    // the other two have neither.
    for (const Case& c : noCommand) {
        helper.getfwerrordescription(c.code, description, type);
        EXPECT_EQ(description, c.description) << c.code;
        EXPECT_EQ(type, c.type) << c.code;
    }

    FakeOutcome outcome;
    outcome.text = "Device busy";
    outcome.type = "Firmware";
    outcome.code = 0x3B;
    outcome.reason = "Medium error";
    setLastCommandOutcome(&outcome);
    // The same code gave "Un-supported command." above. A failure held by the provider takes
    // precedence over the text that belongs to the code.
    helper.getfwerrordescription(0x902, description, type);
    EXPECT_EQ(description, "Device busy");
    EXPECT_EQ(type, "Firmware");
    char buf[8];
    std::string msgType;
    // Eight bytes hold seven characters and the terminator, so "Device busy" ends after the space.
    helper.getFWErrorMsg(0, buf, sizeof buf, msgType);
    EXPECT_STREQ(buf, "Device ");  // cut to the caller's buffer
    EXPECT_EQ(msgType, "Firmware");
    std::string reason;
    helper.getReasonCodeMsg(reason);
    EXPECT_EQ(reason, "Medium error");

    outcome.code = 0;  // last command succeeded
    helper.getFWErrorMsg(0, description, type);
    EXPECT_EQ(description, "");
    EXPECT_EQ(type, "");
}

TEST_F(Reporting, ControllerTextAndLabel) {
    ResultReporter::setControllerIndex(2);
    // Outside SAS address mode the label is not used; both the text and the label come from index
    // 2.
    ResultReporter::setControllerLabel("ignored");
    EXPECT_STREQ(ResultReporter::getControllerText(), "2");
    EXPECT_STREQ(ResultReporter::getControllerLabel(), "c2");
    // In this mode the label that was set is the controller text, and the short label is the same
    // string behind "sas".
    ResultReporter::setSasAddressMode(true);
    ResultReporter::setControllerLabel("0X500605B00000ABCD");
    EXPECT_STREQ(ResultReporter::getControllerText(), "0X500605B00000ABCD");
    EXPECT_STREQ(ResultReporter::getControllerLabel(), "sas0X500605B00000ABCD");
    EXPECT_EQ(ResultReporter::getTempHelper(), nullptr);
}

TEST(CharacterChecks, FirmwareTexts) {
    // Reading stops at the zero byte, so the "Z" after it never shows up. The 0x7F before it is
    // replaced by a space, which gives "AB C " with a trailing space and makes the array invalid
    // for classes 0 to 2. Class 7 yields an empty string and reports the array as valid.
    const char text[] = {'A', 'B', ' ', 'C', 0x7F, '\0', 'Z'};
    struct Case {
        std::uint8_t charClass;
        const char* cleaned;
        bool valid;
    };
    const Case cases[] = {
        {0, "AB C ", false},
        {1, "AB C ", false},
        {2, "AB C ", false},
        {7, "", true},
    };
    for (const Case& c : cases) {
        std::string out;
        ResultReporter::handleUT8CharArray(text, sizeof text, out, c.charClass);
        EXPECT_EQ(out, c.cleaned) << int(c.charClass);
        EXPECT_EQ(ResultReporter::isValidCharArrayRange(text, sizeof text, c.charClass), c.valid);
    }
    // The cast is needed because 0xE9 does not fit a signed char, and braces forbid narrowing. The
    // byte becomes a space in all three classes.
    const char latin[] = {'x', static_cast<char>(0xE9), '\0'};
    for (std::uint8_t cls : {0, 1, 2}) {
        std::string out;
        ResultReporter::handleUT8CharArray(latin, 3, out, cls);
        EXPECT_EQ(out, "x ");
    }
    // Class 2 accepts the space that class 1 rejects on the next line.
    EXPECT_TRUE(ResultReporter::isValidCharArrayRange("AB C", 4, 2));
    EXPECT_FALSE(ResultReporter::isValidCharArrayRange("AB C", 4, 1));
    // The terminator ends the check at once, so an empty string is valid although four bytes are
    // allowed.
    EXPECT_TRUE(ResultReporter::isValidCharArrayRange("", 4, 1));
    EXPECT_TRUE(ResultReporter::isValidCharArrayRange("ABCDEF", 3, 1));  // only maxBytes are read
    char buffer[6] = "ab";
    // The text is appended to what the buffer holds: "ab" stays, "cde" fits behind it, and the
    // sixth byte is left for the terminator.
    ResultReporter::handleUT8CharArray("cdefgh", 6, buffer, 1);  // bounded by the array
    EXPECT_STREQ(buffer, "abcde");
}

}  // namespace
