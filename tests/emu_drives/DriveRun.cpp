#include "tests/emu_drives/DriveRun.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "controller/ControllerId.h"
#include "controller/TriModeCtrlId.h"
#include "controller/TriModeControllerExplorer.h"
#include "controller/Vt8ResponseData.h"
#include "output/DebugLog.h"
#include "storagelib/platform/Vt8Platform.h"
#include "tests/support/TestSupport.h"

namespace drvtest {

Run run(const std::string& fixture, const std::function<void(nlohmann::json&)>& edit,
        const std::function<void(uint32_t, nlohmann::json&)>& body)
{
    vttest::TempDir dir;
    nlohmann::json state = nlohmann::json::parse(vttest::readFile(vttest::sourcePath("emulator/fixtures/" + fixture)));
    if (edit)
        edit(state);
    const std::string statePath = dir.file("state.json");
    const std::string logPath = dir.file("requests.log");
    const std::string resultPath = dir.file("result.json");
    const std::string markPath = dir.file("mark.txt");
    std::ofstream(statePath) << state.dump(1);

    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.path().c_str()) != 0)
            _exit(2);
        debugLevel = 0;
        setenv("VT8_EMULATOR", statePath.c_str(), 1);
        setenv("VT8_EMULATOR_LOG", logPath.c_str(), 1);
        vt8SetPlatform(nullptr);
        TriModeControllerExplorer::setLibraryEntryOverride(nullptr);
        TriModeControllerExplorer::getInstance()->resetForTests();
        ArrayList<ControllerId*>* ids = TriModeControllerExplorer::getInstance()->explore();
        if (!ids || ids->getCount() == 0)
            _exit(3);
        std::ofstream(markPath) << vttest::readFile(logPath).size();
        nlohmann::json results = nlohmann::json::object();
        body(dynamic_cast<TriModeCtrlId*>(ids->get(0))->getCtrlId(), results);
        std::ofstream(resultPath) << results.dump();
        _exit(TriModeControllerExplorer::getInstance()->linkLibrary() == 0 ? 0 : 4);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child ended with " << status;

    Run r;
    r.results = nlohmann::json::parse(vttest::readFile(resultPath));
    r.state = nlohmann::json::parse(vttest::readFile(statePath));
    const size_t mark = std::stoul(vttest::readFile(markPath));
    std::istringstream lines(vttest::readFile(logPath).substr(mark));
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty())
            r.requests.push_back(nlohmann::json::parse(line));
    return r;
}

nlohmann::json lastResponse(uint32_t code)
{
    Vt8ResponseData data;
    ResponseHandler::getVt8ResponseData(data);
    return {{"code", code}, {"message", data.message}};
}

KV8_DCMD_MBOX mbox()
{
    KV8_DCMD_MBOX m;
    std::memset(&m, 0, sizeof m);
    return m;
}

uint32_t ref(uint16_t pid, uint16_t seq) { return pid | (uint32_t(seq) << 16); }

const nlohmann::json& drive(const nlohmann::json& state, unsigned pid)
{
    for (const auto& d : state["controllers"][0]["drives"])
        if (d["id"] == pid)
            return d;
    static const nlohmann::json none;
    ADD_FAILURE() << "no drive " << pid;
    return none;
}

uint16_t u16(const uint8_t* p, size_t at)
{
    uint16_t v;
    std::memcpy(&v, p + at, 2);
    return v;
}
uint32_t u32(const uint8_t* p, size_t at)
{
    uint32_t v;
    std::memcpy(&v, p + at, 4);
    return v;
}
uint64_t u64(const uint8_t* p, size_t at)
{
    uint64_t v;
    std::memcpy(&v, p + at, 8);
    return v;
}

}  // namespace drvtest
