// The system show when the library cannot give its version record while it
// answers every other command: run in process, so that the library's answer
// can be replaced.
#include "tests/e2e/E2eSupport.h"

#include "controller/TriModeControllerExplorer.h"
#include "frontend/ProgramEntry.h"
#include "output/ResultReporter.h"
#include "storagelib/Vt8Lib.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Runs the system show twice in a child process, with a library entry that fails one request and
// passes the others on. The child's standard output goes to a file, which is parsed once the child
// has ended and returned with the exit code. The two runs differ only in whether the failure
// leaves a recorded outcome to describe it.
struct HostInfoRun {
    int exitCode = -1;
    nlohmann::json doc;
};

bool gHideTheFailure = false;

uint32_t versionReadFails(LibCmdParam* p)
{
    // All three conditions must hold: the same command sent to controller 0, for example, still
    // reaches the real library.
    if (p->cmdType == VT8_CMD_TYPE_CTRL && p->cmd == VT8_GET_COMPONENT_INFO && p->ctrlId == 0xFFFFFFFFu) {
        // Without a decoder of the last command there is no text for it.
        if (gHideTheFailure)
            setLastCommandOutcome(nullptr);
        // The failure is given both in the command's response and as the return value, so the two
        // agree.
        p->cmdRsp.VTStatus = VT8_STATUS_NO_MEMORY;
        return VT8_STATUS_NO_MEMORY;
    }
    return ProcessLibCommand8(p);
}

HostInfoRun showWithoutHostInformation(bool hideTheFailure)
{
    // Test programs are the OEM edition: a controller of its OEM id.
    nlohmann::json state = e2e::fixture("raid.json");
    state["controllers"][0]["identity"]["oemId"] = 2;
    e2e::System sys(state);
    const std::string outPath = sys.dir().file("out.json");
    vttest::ChildResult child = vttest::runInChild([&] {
        if (chdir(sys.dir().path().c_str()) != 0)
            return 100;
        setenv("VT8_EMULATOR", sys.dir().file("state.json").c_str(), 1);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || dup2(out, 1) < 0)
            return 101;
        gHideTheFailure = hideTheFailure;
        // Set inside the child, as is the flag, so neither outlives the run.
        TriModeControllerExplorer::setLibraryEntryOverride(&versionReadFails);
        std::vector<std::string> args = {"marnexa2", "show", "j"};
        // These pointers reach into the strings of args, which must not change from here on.
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(&arg[0]);
        argv.push_back(nullptr);
        const int rc = ProgramEntry::main(static_cast<int>(args.size()), argv.data());
        // Output to a file is buffered in blocks; flushing here puts the document there before the
        // child ends.
        std::fflush(stdout);
        // An exit status keeps only the low eight bits, hence the same mask in the expectations.
        return rc & 0xFF;
    });
    HostInfoRun run;
    run.exitCode = child.exitCode;
    run.doc = e2e::parseDocument(sys.dir().read("out.json"))["Controllers"][0];
    return run;
}

TEST(SystemShow, UnreadableHostInformationIsAFailure)
{
    const HostInfoRun decoded = showWithoutHostInformation(false);
    EXPECT_EQ(decoded.exitCode, VT8_STATUS_NO_MEMORY & 0xFF);
    EXPECT_EQ(decoded.doc["Command Status"]["Status"], "Failure");
    EXPECT_EQ(decoded.doc["Command Status"]["Description"], "Memory allocation failed");
    EXPECT_FALSE(decoded.doc["Response Data"].contains("VT8 Library Version"));
    EXPECT_EQ(decoded.doc["Response Data"]["System Overview"].size(), 1u) << "the controller is still listed";

    const HostInfoRun silent = showWithoutHostInformation(true);
    EXPECT_EQ(silent.exitCode, VT8_STATUS_NO_MEMORY & 0xFF);
    EXPECT_EQ(silent.doc["Command Status"]["Status"], "Failure");
    // With no outcome recorded, the description falls back to a general text, while status and
    // exit code stay the same.
    EXPECT_EQ(silent.doc["Command Status"]["Description"], "Failed to get information from Host.");
}

}  // namespace
