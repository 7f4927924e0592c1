/*
 * Carries one command line from text to result. processCommand tokenises the line, applies the
 * options that act on the shared console sink, sets the output globals, builds one command object
 * per named controller and returns the dispatcher's code. The order matters: output format, paging
 * and the log file are settled before anything is dispatched, so results appear in the form the
 * line asked for. A line that fails earlier is reported through printStatus and returns -1 without
 * reaching the dispatcher.
 */
#include "frontend/CommandDriver.h"

#include "base/Edition.h"
#include "cmdline/CmdObject.h"
#include "frontend/ControllerDispatcher.h"
#include "frontend/Normaliser.h"
#include "grammar/Token.h"
#include "frontend/Tokenizer.h"
#include "cmdline/TokenIds.h"
#include "output/ResultReporter.h"
#include "output/ConsoleSink.h"
#include "output/Output.h"
#include "output/json/Json.h"
#include "output/ResultCatalogue.h"
#include "output/os/System.h"
#include "storagelib/Vt8Lib.h"

#include <cstring>
#include <vector>

namespace {

// "Could not generate log file."
constexpr int kMsgLogFileFailed = 4120;

const char kSafeModeText[] =
    "At least one controller is in safe mode;only limited operations are supported.To exit safe "
    "mode,Correct the problem and reboot your computer.";

// Bits of the ConsoleSink mode. They are independent, so the console can be off while the log file
// is on: clearing SINK_CONSOLE from mode 3 leaves 2.
enum : unsigned char {
    SINK_CONSOLE = 0x1,
    SINK_LOG_FILE = 0x2,
};

// The sink is a singleton, so a changed bit stays changed for later output until something sets it
// back. Only the given bits are touched. The cast is needed because ~ and & work on int.
void clearSinkBits(unsigned char bits)
{
    ConsoleSink* sink = ConsoleSink::getInstance();
    sink->setMode(static_cast<unsigned char>(sink->getMode() & ~bits));
}

void setSinkBits(unsigned char bits)
{
    ConsoleSink* sink = ConsoleSink::getInstance();
    sink->setMode(static_cast<unsigned char>(sink->getMode() | bits));
}

int intValueOf(Token* token)
{
    // The cast gives null both for a token without a value and for a value of another type; the
    // code below tells the two apart. Text goes through atoi, so "24" gives 24 and text with no
    // leading digits gives 0.
    TokenValueInt* value = dynamic_cast<TokenValueInt*>(token->getValue());
    if (value != nullptr)
        return value->get();
    TokenValue* any = token->getValue();
    return any != nullptr ? std::atoi(any->toString().c_str()) : 0;
}

std::string textValueOf(Token* token)
{
    TokenValue* value = token->getValue();
    return value != nullptr ? value->toString() : std::string();
}

}  // namespace

void setOutputFormat(int format)
{
    outputFormat = format;
}

CommandDriver* CommandDriver::getInstance()
{
    static CommandDriver instance;
    return &instance;
}

CommandDriver::~CommandDriver() {}

int CommandDriver::normaliseCommandLine(const char* input, std::string& output)
{
    // The leading :: selects the free function. Without it the name would resolve to this member,
    // which would call itself without end.
    return ::normaliseCommandLine(input, output);
}

// Writes one "Command Status" document and hands rc back unchanged, so a caller can report and
// return in one step. controllerText is used only in SAS address mode; otherwise the index is
// shown as a number, and kNoController leaves the controller entry out.
int CommandDriver::printStatus(int rc, const std::string& description, unsigned char controllerIndex,
                                const std::string& controllerText, bool safeMode)
{
    // The preset text stands if the call writes nothing.
    char osName[256] = "Unknown";
    System::getInstance()->getOSName(osName);

    json::Object status;
    status["CLI Version"] = json::String(kCliVersion);
    status["Operating system"] = json::String(osName);
    if (controllerIndex != ParsedObject::kNoController) {
        if (sasAddressMode)
            status["Controller"] = json::String(controllerText);
        else
            status["Controller"] = json::Number(controllerIndex);
    }
    status["Status"] = json::String(rc == 0 ? "Success" : "Failure");
    // The safe-mode notice goes before a description and replaces the "None" that an empty
    // description would otherwise give.
    std::string text;
    if (!description.empty())
        text = safeMode ? std::string(kSafeModeText) + " " + description : description;
    else
        text = safeMode ? std::string(kSafeModeText) : std::string("None");
    status["Description"] = json::String(text);

    json::Object document;
    document["Command Status"] = status;
    setNextDocumentStatus(rc);
    writeObject(document);
    return rc;
}

// Scans the tokens once and acts on those that change the sink; others are passed over. An option
// that takes an operand advances i itself, so the operand is not examined as an option. A
// malformed option makes the result -1, but the scan goes on and later options still take effect.
// A null list counts as nothing to do and gives 0.
int CommandDriver::applyGlobalOptions(ArrayList<Token*>* tokens)
{
    if (tokens == nullptr)
        return 0;
    int result = 0;
    ConsoleSink* sink = ConsoleSink::getInstance();
    unsigned count = tokens->getCount();
    for (unsigned i = 0; i < count; ++i) {
        Token* token = tokens->get(static_cast<unsigned short>(i));
        switch (token->getId()) {
        case TOKEN_PAGE:
            // Three forms are accepted: the option as last token gives 24 lines, a number directly
            // after it gives that number, and an equals sign takes the token behind it. An equals
            // sign with nothing after it is an error.
            ++i;
            if (i >= count) {
                sink->setPageSize(24);
            } else {
                Token* next = tokens->get(static_cast<unsigned short>(i));
                if (next->getId() == TOKEN_NUMBER) {
                    sink->setPageSize(static_cast<unsigned char>(intValueOf(next)));
                } else if (next->getId() == TOKEN_EQUAL) {
                    ++i;
                    if (i < count)
                        sink->setPageSize(static_cast<unsigned char>(
                            intValueOf(tokens->get(static_cast<unsigned short>(i)))));
                    else
                        result = -1;
                } else {
                    result = -1;
                }
            }
            break;
        case TOKEN_SILENT:
            clearSinkBits(SINK_CONSOLE);
            break;
        case TOKEN_SET_LOG_LEVEL:
            ++i;
            if (i >= count || tokens->get(static_cast<unsigned short>(i))->getId() != TOKEN_NUMBER)
                result = -1;
            break;
        case TOKEN_SET_LOG_FILE_NAME:
        case TOKEN_APP_LOG_FILE_NAME:
            ++i;
            // With no name following, the console is still switched off and the sink keeps the
            // file name it had.
            if (i >= count) {
                clearSinkBits(SINK_CONSOLE);
            } else {
                Token* next = tokens->get(static_cast<unsigned short>(i));
                if (next->getId() == TOKEN_ALPHANUM_CONSTANT) {
                    sink->setLogFileName(textValueOf(next));
                    clearSinkBits(SINK_CONSOLE);
                } else {
                    result = -1;
                }
            }
            break;
        case TOKEN_NOLOG:
            clearSinkBits(SINK_LOG_FILE);
            break;
        default:
            break;
        }
    }
    return result;
}

// Takes over cmd: each path either deletes it or puts it in the list for the dispatcher, so the
// caller must not use it afterwards. A null cmd is replaced by a new one.
int CommandDriver::processCommand(const std::string& commandLine, CmdObject* cmd)
{
    // What the controllers answer is kept by the library while this command
    // line runs, and dropped when it ends.
    struct CommandLineScope {
        CommandLineScope() { vt8BeginCommandLine(); }
        // Being a destructor, this also runs on the early error returns.
        ~CommandLineScope() { vt8EndCommandLine(); }
    } commandLineScope;
    // Removes a log-file bit left by an earlier line, since the sink outlives the call.
    clearSinkBits(SINK_LOG_FILE);
    m_grammarComplete_ = 0;

    Tokenizer* tokenizer = new Tokenizer();
    if (cmd == nullptr)
        cmd = new CmdObject();

    char* errorText = nullptr;
    ArrayList<Token*>* tokens = tokenizer->tokenize(commandLine.c_str(), cmd, &errorText);
    if (errorText != nullptr || tokens == nullptr) {
        // The output format of the line is not in force yet: the block goes
        // out in the format set before (text).
        printStatus(-1, errorText != nullptr ? errorText : "", ParsedObject::kNoController, std::string(), false);
        delete[] errorText;
        delete tokenizer;
        // The options are collected while cmd still exists and freed after it is gone.
        std::vector<KeyValue*> options = grammarOptions(*cmd);
        delete cmd;
        deleteGrammarOptions(options);
        return -1;
    }

    applyGlobalOptions(tokens);

    m_grammarComplete_ = 1;
    // Read before the tokenizer is deleted; it decides below whether the line is split by
    // controller.
    bool fellBack = tokenizer->isFallback();
    delete tokenizer;

    setOutputFormat(cmd->getOutputFormat());
    writerPageLength = static_cast<std::uint32_t>(cmd->getPageSize());
    // Paging starts afresh for each command line.
    writerLineCount = 0;

    std::vector<KeyValue*> options = grammarOptions(*cmd);
    ArrayList<ParsedObject*>* commands = new ArrayList<ParsedObject*>(4);
    KeyValueFinder finder(cmd->getKeyValueList());

    if (finder.countKey(TOKEN_LOG_FILE) > 0) {
        // This comes after applyGlobalOptions, so a log file named here turns the bit on again
        // even if TOKEN_NOLOG cleared it.
        setSinkBits(SINK_LOG_FILE);
        outputFileName = finder.find(TOKEN_LOG_FILE, 0)->getValue();
        ConsoleSink::getInstance()->setLogFileName(outputFileName);
        outputToFile = 1;
        clearSinkBits(SINK_CONSOLE);
        // The output file is made (or opened to append) before anything is
        // sent to a controller: a command whose report cannot be kept is not
        // run at all. It stays open for the run.
        if (!openOutputFile()) {
            // The file settings are undone before printStatus, so that the failure message reaches
            // the console and not the file that could not be opened.
            outputToFile = 0;
            clearSinkBits(SINK_LOG_FILE);
            setSinkBits(SINK_CONSOLE);
            printStatus(-1, ResultCatalogue::getInstance()->getMessage(kMsgLogFileFailed), ParsedObject::kNoController,
                        std::string(), false);
            delete cmd;
            deleteGrammarOptions(options);
            delete commands;
            return -1;
        }
    }

    int controllerOptions = finder.countKey(TOKEN_OBJ_CONTROLLER);
    int sasOptions = finder.countKey(TOKEN_OBJ_SAS);
    if ((controllerOptions > 0 || sasOptions > 0) && !fellBack) {
        // One pass per option, each making a copy of cmd for one target: controller options 0 and
        // 3 give two commands, with indexes 0 and 3. An "all" value is looked for in the first
        // option only. cmd must live until the loop ends, as every copy is made from it.
        for (int i = 0; i < controllerOptions || i < sasOptions; ++i) {
            unsigned char index = ParsedObject::kNoController;
            std::string sasAddress;
            if (sasOptions > 0 && finder.find(TOKEN_OBJ_SAS, 0)->getInt() == TOKEN_OBJ_ALL) {
                index = ParsedObject::kAllControllers;
                allControllersMode = 1;
                sasAddressMode = 1;
                ResultReporter::setSasAddressMode(true);
            } else if (sasOptions > 0) {
                KeyValue* option = finder.find(TOKEN_OBJ_SAS, i);
                if (option != nullptr)
                    sasAddress = option->getValue();
                sasAddressMode = 1;
                ResultReporter::setSasAddressMode(true);
            } else if (finder.find(TOKEN_OBJ_CONTROLLER, 0)->getInt() == TOKEN_OBJ_ALL) {
                index = ParsedObject::kAllControllers;
                allControllersMode = 1;
            } else {
                KeyValue* option = finder.find(TOKEN_OBJ_CONTROLLER, i);
                index = static_cast<unsigned char>(option != nullptr ? option->getInt() : ParsedObject::kNoController);
            }
            if (controllerOptions > 0)
                commands->add(new CmdObject(*cmd, index));
            else
                commands->add(new CmdObject(*cmd, sasAddress.c_str()));
        }
        // The copies hold their own option lists.
        delete cmd;
    } else {
        // With no controller named, or after a tokenizer fallback, cmd itself is run as the single
        // command.
        commands->add(cmd);
    }

    ControllerDispatcher* dispatcher = ControllerDispatcher::getInstance();
    int rc = dispatcher != nullptr ? dispatcher->process(commands) : -1;
    // Freed only after the dispatcher returns, because the commands run before that.
    deleteGrammarOptions(options);
    return rc;
}
