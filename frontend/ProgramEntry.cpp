#include "frontend/ProgramEntry.h"

#include "base/Edition.h"
#include "cmdline/RunMode.h"
#include "controller/ControllerRegistry.h"
#include "frontend/CommandDriver.h"
#include "frontend/CommandLineText.h"
#include "frontend/ControllerDispatcher.h"
#include "output/DebugLog.h"
#include "output/Output.h"
#include "output/os/System.h"
#include "storagelib/Vt8Lib.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <strings.h>

namespace {

// The shared output objects and writers exist before the first command.
struct OutputLayerStart {
    OutputLayerStart() { initOutputLayer(); }
} outputLayerStart;

std::string upperCase(const char* text)
{
    std::string result(text);
    for (char& ch : result)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return result;
}

}  // namespace

void routePausesThroughSeam()
{
    System::setSleeper([](unsigned seconds) { vt8PauseSeconds(seconds); });
}

RunCleanup::~RunCleanup()
{
    ControllerRegistry::getInstance();
    ControllerRegistry::cleanUp();
}

int ProgramEntry::main(int argc, char** argv)
{
    routePausesThroughSeam();
    RunCleanup cleaner;
    std::string commandLine;
    CommandDriver* manager = CommandDriver::getInstance();
    if (manager == nullptr)
        return 1;

    unsigned char nolog = 0;
    for (int i = 0; i < argc; ++i) {
        if (argv[i] != nullptr && strcasecmp(argv[i], "nolog") == 0) {
            nolog = 1;
            debugLevel = 0;
        }
    }

    initEdition();
    if (oemEditionMode) {
        debugLogFileName = "tovrise2.log";
        debugConfigFileName = "tovrise2conf.ini";
        debugLevel = 0;
    }

    DebugLogger* logger = DebugLogger::getInstance(nolog != 0);

    // The logged command line shows every secret value masked.
    std::string loggedLine;
    if (argc > 1) {
        bool helpAsked = false;
        bool legacy = false;
        for (int i = 2; i < argc; ++i) {
            std::string upper = upperCase(argv[i]);
            if (upper == "HELP" || upper == "H" || upper == "?")
                helpAsked = true;
            if (upper == "LEGACY")
                legacy = true;
        }
        if (helpAsked && !legacy)
            helpMode = 1;
        // The run works on its own copies from here: the secrets' values
        // leave the arguments, which every local user can read, before the
        // first request.
        CommandLineText text = readCommandLine(argc, argv);
        commandLine = std::move(text.line);
        loggedLine = std::move(text.logged);
    } else {
        manager->normaliseCommandLine("pleh ? ", commandLine);
        loggedLine = commandLine;
    }

    debugLog(1, "CtMain::main processing for command=%s", ::maskSecrets(loggedLine).c_str());
    int rc = manager->processCommand(commandLine, nullptr);
    finishOutput();
    // The exit is settled from what the run printed (a run that printed
    // Failure never exits with 0, and exits with its first failed step's
    // status).
    rc = settledExitStatus(rc);
    // Output that never reached its destination (a full file system, a
    // closed pipe) makes the run a failure, said once on standard error.
    const std::string lost = outputLossReason();
    if (!lost.empty()) {
        std::fprintf(stderr, "%s: the output could not be written: %s\n", programName(0), lost.c_str());
        if (rc == 0)
            rc = 255;
    }
    debugLog(1, "CtMain::main command completed with retcode=%d", rc);

    // A line the grammar rejected exits with 1; a completed command's -1
    // exits with 255.
    if (!manager->isGrammarComplete() && rc == -1)
        rc = 1;
    // A failure whose code has a low byte of 0 would exit as success.
    if (rc != 0 && (rc & 0xFF) == 0)
        rc = 255;

    if (logger != nullptr)
        DebugLogger::destroy();
    return rc;
}
