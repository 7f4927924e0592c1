// The dispatcher over controllers made up in the test: identifiers come from
// a controller manager of the test's own, the rest of the program is real.
#include "cmdline/RunMode.h"
#include "controller/Controller.h"
#include "controller/ControllerRegistry.h"
#include "controller/TriModeControllerExplorer.h"
#include "controller/ControllerId.h"
#include "cmdline/CmdObject.h"
#include "frontend/CommandDriver.h"
#include "cmdline/CpController.h"
#include "frontend/ControllerDispatcher.h"
#include "grammar/Token.h"
#include "cmdline/TokenIds.h"
#include "output/ConsoleSink.h"
#include "output/Output.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The defaults describe a controller the dispatcher lets through in these tests, so a case changes
// just the fields it is about. With none changed, a run ends in "Un-supported command.", which
// here means that all checks on the controller were passed.
struct FakeCtrl {
    std::uint8_t type = 17;
    std::uint8_t oemId = 2;
    std::uint32_t state = 0;
    std::int64_t initRetCode = 0;
    std::uint8_t fwCompatError = 0;
    std::string errorText;
};

// Stands in the registry as one more source of controllers. The ids are built from the vector on
// each call, so assigning a new vector is enough to change what the next run finds.
class FakeManager : public ControllerRegistry {
public:
    static FakeManager& instance()
    {
        // The static is initialised once, on the first call, so the manager is added to the
        // registry a single time however many runs follow. It is not deleted here, since the
        // registry has been given the pointer.
        static FakeManager* manager = [] {
            FakeManager* m = new FakeManager();
            ControllerRegistry::addManager(m);
            return m;
        }();
        return *manager;
    }

    // Allocates a new list with new ids on each call and keeps no pointer to them, so nothing from
    // an earlier run is handed out again.
    ArrayList<ControllerId*>* getControllerIds() override
    {
        ArrayList<ControllerId*>* ids = new ArrayList<ControllerId*>(4);
        std::uint32_t n = 0;
        for (const FakeCtrl& c : controllers) {
            // The first argument differs for each entry (9000, 9001 and so on) and is unrelated to
            // the number the dispatcher gives a controller, which the tests expect to start at 0.
            TriModeCtrlId* id = new TriModeCtrlId(9000 + n++, 0, 0, 0, c.type == 17 ? 2 : 0, c.oemId, 0, "SN",
                                                  c.fwCompatError, 0, c.state, 255, c.initRetCode, c.errorText);
            // Set after construction so that the id carries exactly the type of the case,
            // including 0 for a controller that cannot be wrapped.
            id->setCtrlType(c.type);
            ids->add(id);
        }
        return ids;
    }

    std::vector<FakeCtrl> controllers;
};

// Runs one parsed command in JSON output and returns the run's documents.
nlohmann::json dispatch(const std::vector<FakeCtrl>& controllers, std::uint8_t selection,
                        std::uint16_t word, int* rc)
{
    // Only the test's controllers: the library must find none of its own.
    unsetenv("VT8_EMULATOR");
    // Must come before process(), because getControllerIds() reads the vector at the moment it is
    // called.
    FakeManager::instance().controllers = controllers;
    // One run per process in the program; here the library starts afresh.
    TriModeControllerExplorer::getInstance()->resetForTests();
    // The command is built by hand, so the globals that go with it are set by hand as well: 252 is
    // the selection for all controllers, any other value names one.
    allControllersMode = selection == 252;
    sasAddressMode = 0;
    outputFormat = 1;

    CmdObject* cmd = new CmdObject();
    cmd->setType(word);
    // A command no processor serves (no command line reaches this id).
    cmd->setCpId(TOKEN_CPID_CTRL_TEST);
    cmd->setOutputFormat(1);
    // The copy carries the controller selection and is what goes into the list. The first object
    // is just a template for it and can be deleted at once.
    CmdObject* copy = new CmdObject(*cmd, selection);
    delete cmd;
    ArrayList<ParsedObject*>* list = new ArrayList<ParsedObject*>(4);
    list->add(copy);

    testing::internal::CaptureStdout();
    *rc = ControllerDispatcher::getInstance()->process(list);
    // Has to run before the capture is read: the captured text is parsed as one complete JSON
    // document, so all output must have been written by then.
    finishOutput();
    std::string out = testing::internal::GetCapturedStdout();
    // These are process-wide variables, so they are put back for tests that run later in the same
    // program.
    outputFormat = 2;
    allControllersMode = 0;
    // With exceptions switched off, text that is not JSON gives a discarded value instead of
    // throwing, and the check below can then print the raw output.
    nlohmann::json doc = nlohmann::json::parse(out, nullptr, false);
    EXPECT_FALSE(doc.is_discarded()) << out;
    return doc["Controllers"];
}

// Both keys must be present and the description must be a string: access through a const document
// adds no missing key.
std::string description(const nlohmann::json& document)
{
    return document["Command Status"]["Description"].get<std::string>();
}

// The controller without a usable type comes first on purpose. It keeps number 0 and gets its own
// failure document, and the loop must still go on to number 1.
TEST(Dispatcher, AControllerWithoutObjectTypeIsSkippedNotTheWholeRun)
{
    FakeCtrl unknownType;
    unknownType.type = 0;
    FakeCtrl raid;
    int rc = 0;
    nlohmann::json docs = dispatch({unknownType, raid}, 252, TOKEN_SHOW, &rc);
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(description(docs[0]), "Controller 0 not found");
    EXPECT_EQ(docs[0]["Command Status"]["Status"], "Failure");
    // The healthy controller still ran (no processor serves the command yet).
    EXPECT_EQ(description(docs[1]), "Un-supported command.");
    // The number is a JSON string here. Values of different JSON types do not compare equal, so an
    // integer 1 would fail this check.
    EXPECT_EQ(docs[1]["Command Status"]["Controller"], "1");
    EXPECT_NE(rc, 0);
}

// A controller that is present but cannot be wrapped must not look like an empty machine: the run
// gives one failure document and -1, not the "No Controller found" success.
TEST(Dispatcher, OnlyAnUnwrappableControllerIsAFailureNotNoControllerFound)
{
    FakeCtrl unknownType;
    unknownType.type = 0;
    int rc = 0;
    nlohmann::json docs = dispatch({unknownType}, 252, TOKEN_SHOW, &rc);
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(description(docs[0]), "Controller 0 not found");
    EXPECT_EQ(rc, -1);
}

// One row of the state table: the controllers present, the number selected, the token set as the
// command's type, and the description and return code expected from the single document.
struct StateCase {
    const char* name;
    std::vector<FakeCtrl> controllers;
    std::uint8_t selection;
    std::uint16_t word;
    const char* description;
    int rc;
};

TEST(Dispatcher, StateChecksOfOneController)
{
    FakeCtrl ready;
    FakeCtrl oemOne = ready;
    oemOne.oemId = 1;
    FakeCtrl fault = ready;
    fault.state = 6;
    // The id is one that other rows show to be refused. The fault message is still expected, so
    // the state must be looked at before the OEM id; otherwise the answer would be "Controller 0
    // not found".
    fault.oemId = 1;
    FakeCtrl unknownFault = ready;
    unknownFault.state = 1;
    FakeCtrl reset = ready;
    reset.state = 3;
    FakeCtrl busy = ready;
    busy.state = 5;
    FakeCtrl initFailed = ready;
    // Both values must come through unchanged: the code as the result of the run and the text as
    // the description.
    initFailed.initRetCode = 0x1234;
    initFailed.errorText = "Controller information could not be read.";
    FakeCtrl incompatible = ready;
    incompatible.fwCompatError = 1;

    // Numbers go to accepted controllers only. With {oemOne, ready} the second controller becomes
    // number 0, so selecting 0 runs the command and selecting 1 finds nothing. A busy controller
    // is different: selecting 1 in {busy, ready} names the ready one and is still refused.
    // Download gets through in state 1 but not in state 3.
    const StateCase cases[] = {
        {"ready", {ready}, 0, TOKEN_SHOW, "Un-supported command.", -1},
        {"refused OEM id gets no number", {oemOne, ready}, 0, TOKEN_SHOW, "Un-supported command.", -1},
        {"refused OEM id leaves a gap", {oemOne, ready}, 1, TOKEN_SHOW, "Controller 1 not found", -1},
        {"fault whatever its OEM id", {fault}, 0, TOKEN_SHOW,
         "Controller 0 is in fault state and is unrecoverable.", -1},
        {"unknown fault still downloads", {unknownFault}, 0, TOKEN_DOWNLOAD, "Un-supported command.", -1},
        {"reset refuses even download", {reset}, 0, TOKEN_DOWNLOAD, "Controller 0 is in reset state.", -1},
        {"one busy controller blocks the others", {busy, ready}, 1, TOKEN_SHOW,
         "At least one controller is busy. Try after sometime.", -1},
        {"failed initialisation", {initFailed}, 0, TOKEN_SHOW, "Controller information could not be read.", 0x1234},
        {"incompatible firmware", {incompatible}, 0, TOKEN_SHOW,
         "CLI and Firmware are not compatible. Use the compatible versions to proceed.", -1},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        int rc = 0;
        nlohmann::json docs = dispatch(c.controllers, c.selection, c.word, &rc);
        ASSERT_EQ(docs.size(), 1u);
        EXPECT_EQ(description(docs[0]), c.description);
        EXPECT_EQ(rc, c.rc);
    }
}

// Of the three controllers, oemOne gets neither a number nor a document, reset becomes 0 and ready
// becomes 1. One refusal is enough to make the whole run return -1, even though the loop goes on.
TEST(Dispatcher, AllControllersReportsEachRefusalAndRunsTheRest)
{
    FakeCtrl ready;
    FakeCtrl reset = ready;
    reset.state = 3;
    FakeCtrl oemOne = ready;
    oemOne.oemId = 1;
    int rc = 0;
    // The refused OEM id is not counted; the reset controller is reported.
    nlohmann::json docs = dispatch({oemOne, reset, ready}, 252, TOKEN_SHOW, &rc);
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(description(docs[0]), "Controller 0 is in reset state.");
    EXPECT_EQ(description(docs[1]), "Un-supported command.");
    EXPECT_EQ(rc, -1);
}

TEST(CpControllerFactory, WrapsByControllerType)
{
    // Needed because this test asks the factory directly, without going through the dispatcher.
    registerControllers();
    const struct {
        std::uint8_t type;
        unsigned short answered;  // 0: no object
    } cases[] = {{17, 17}, {18, 18}, {0, 0}, {31, 0}};
    for (const auto& c : cases) {
        // Declared ahead of the controller built on it, so it is still alive when that controller
        // is deleted at the end of the pass.
        TriModeCtrlId id(1, 0, 0, 0, 0, 2, 0, "SN", 0, 0, 0, 0, 0, "");
        id.setCtrlType(c.type);
        Controller* controller = TriModeController::create(&id);
        CmdObject* cmd = new CmdObject();
        CpController* object = CpControllerFactory::getInstance()->create(controller, cmd);
        // Ownership of the command depends on the answer. Without an object the test still holds
        // it and deletes it; with one, deleting the object is all that is done for both. The
        // controller stays with the test either way and goes last, because the object refers to
        // it.
        if (c.answered == 0) {
            EXPECT_EQ(object, nullptr) << int(c.type);
            delete cmd;
        } else {
            ASSERT_NE(object, nullptr) << int(c.type);
            EXPECT_EQ(object->getType(), c.answered);
            EXPECT_EQ(object->getController(), controller);
            delete object;
        }
        delete controller;
    }
    // A wrapper without a controller is allowed and reports type 0.
    CpController system(nullptr, new CmdObject());
    EXPECT_EQ(system.getType(), 0);
}

// Reading stops at the first character that is no hex digit: "1fg" gives 1 * 16 + 15 = 31. The x
// counts as a prefix only after a 0, so "x1" gives 0, and a leading tab is not skipped as blanks
// are. Sixteen f digits set all 64 bits, which is -1 as a signed number; the 17-digit text is
// expected to give -1 too.
TEST(HexStringToNumber, ReadsHexDigitsAfterBlanksAndPrefix)
{
    const struct {
        const char* text;
        std::int64_t value;
    } cases[] = {
        {"  0x1F", 31}, {"1fg", 31}, {"x1", 0}, {"", 0}, {"0XaBc", 0xABC}, {"\t1", 0},
        {"ffffffffffffffff", -1}, {"1ffffffffffffffff", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hexStringToNumber(c.text), c.value) << c.text;
}

}  // namespace

namespace {

struct TokenInput {
    unsigned short id;
    const char* text;  // null: a number
    int number;
};

// Tokens go in as the parser would leave them; the remaining fields are the return value and the
// state of the sink afterwards.
struct GlobalCase {
    const char* name;
    std::vector<TokenInput> tokens;
    int result;
    std::uint8_t pageSize;
    std::uint8_t mode;
    const char* logFileName;
};

TEST(CommandDriver, GlobalWordsSetTheConsoleSink)
{
    // A page word at the end means 24 lines, and the equals sign may be left out. The size is held
    // in one byte, so 300 becomes 300 - 256 = 44. A log file word at the end still changes the
    // mode to 2 but keeps the old name, while one followed by a bare equals sign fails and leaves
    // the mode at 3.
    const GlobalCase cases[] = {
        {"page last", {{TOKEN_SHOW, "show", 0}, {TOKEN_PAGE, "page", 0}}, 0, 24, 3, "before.log"},
        {"page=30", {{TOKEN_PAGE, "page", 0}, {TOKEN_EQUAL, "=", 0}, {TOKEN_NUMBER, nullptr, 30}}, 0, 30, 3,
         "before.log"},
        {"page 300 keeps the low byte", {{TOKEN_PAGE, "page", 0}, {TOKEN_NUMBER, nullptr, 300}}, 0, 44, 3,
         "before.log"},
        {"page without value", {{TOKEN_PAGE, "page", 0}, {TOKEN_SHOW, "show", 0}}, -1, 0, 3, "before.log"},
        {"nolog", {{TOKEN_NOLOG, "nolog", 0}}, 0, 0, 1, "before.log"},
        {"silent", {{TOKEN_SILENT, "silent", 0}}, 0, 0, 2, "before.log"},
        {"log file name",
         {{TOKEN_SET_LOG_FILE_NAME, "logfile", 0}, {TOKEN_ALPHANUM_CONSTANT, "x.log", 0}}, 0, 0, 2, "x.log"},
        {"log file word last", {{TOKEN_SET_LOG_FILE_NAME, "logfile", 0}}, 0, 0, 2, "before.log"},
        {"log file with equals", {{TOKEN_SET_LOG_FILE_NAME, "logfile", 0}, {TOKEN_EQUAL, "=", 0}}, -1, 0, 3,
         "before.log"},
    };
    ConsoleSink* sink = ConsoleSink::getInstance();
    // The sink is shared by the whole program, so its mode and name are kept and restored after
    // the loop. The checks inside are EXPECTs, which do not leave the function, so a failed row
    // cannot skip that.
    const std::uint8_t savedMode = sink->getMode();
    const std::string savedName = sink->getLogFileName();
    for (const GlobalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The sink keeps its values from one row to the next, so each row starts from the same
        // known state; a mode left by "silent" would otherwise show up in the next result.
        sink->setMode(3);
        sink->setPageSize(0);
        sink->setLogFileName("before.log");
        ArrayList<Token*> tokens(4);
        // A null text selects the integer value. The cast gives both branches of the conditional a
        // common pointer type, without which it would not compile.
        for (const TokenInput& t : c.tokens)
            tokens.add(new Token(t.id, t.text ? static_cast<TokenValue*>(new TokenValueStr(t.text))
                                              : new TokenValueInt(t.number)));
        EXPECT_EQ(CommandDriver::getInstance()->applyGlobalOptions(&tokens), c.result);
        EXPECT_EQ(sink->getPageSize(), c.pageSize);
        EXPECT_EQ(sink->getMode(), c.mode);
        EXPECT_EQ(sink->getLogFileName(), c.logFileName);
        // The tokens belong to the test, so applyGlobalOptions() may read them but must not free
        // them.
        for (unsigned short i = 0; i < tokens.getCount(); ++i)
            delete tokens.get(i);
    }
    sink->setMode(savedMode);
    sink->setPageSize(0);
    sink->setLogFileName(savedName);
}

}  // namespace
