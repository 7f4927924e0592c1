// The data manager against the emulated controller: records read once per
// process however many sections ask, the sections' rows from a realistic
// controller, and the property commit sending the whole record once.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "controller/Controller.h"
#include "controller/TriModeControllerExplorer.h"
#include "datamgr/CtrlDataManager.h"
#include "output/DebugLog.h"
#include "storagelib/platform/Vt8Platform.h"
#include "tests/datamgr/SectionFixtures.h"
#include "tests/support/TestSupport.h"

namespace {

struct Run {
    std::vector<nlohmann::json> requests;  // emulator log lines after discovery
    nlohmann::json results;                // what the child reported
    nlohmann::json state;                  // the state file afterwards
};

nlohmann::json rowsJson(const json::Object& object)
{
    nlohmann::json rows = nlohmann::json::array();
    for (const auto& row : dmtest::rowsOf(object))
        rows.push_back({row.first, row.second});
    return rows;
}

// Runs body in a child process bound to a copy of the fixture; the request
// log is cut at the end of discovery so that only the manager's traffic is
// counted.
Run runWithEmulator(const std::string& fixture, const std::function<void(nlohmann::json&)>& edit,
                    const std::function<void(CtrlDataManager*, nlohmann::json&)>& body)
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
        Controller* controller = TriModeController::create(ids->get(0));
        nlohmann::json results;
        body(CtrlDataManager::getInstance(controller), results);
        std::ofstream(resultPath) << results.dump();
        CtrlDataManager::freeAll();
        controller->release();
        _exit(TriModeControllerExplorer::getInstance()->linkLibrary() == 0 ? 0 : 4);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child ended with " << status;

    Run run;
    const size_t mark = std::stoul(vttest::readFile(markPath));
    std::istringstream lines(vttest::readFile(logPath).substr(mark));
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty())
            run.requests.push_back(nlohmann::json::parse(line));
    run.results = nlohmann::json::parse(vttest::readFile(resultPath));
    run.state = nlohmann::json::parse(vttest::readFile(statePath));
    return run;
}

size_t countDcmd(const Run& run, const std::string& opcode)
{
    size_t n = 0;
    for (const auto& r : run.requests)
        if (r.value("kind", "") == "dcmd" && r.value("opcode", "") == opcode)
            ++n;
    return n;
}

std::string valueIn(const nlohmann::json& rows, const std::string& name)
{
    for (const auto& row : rows)
        if (row[0] == name)
            return row[1];
    return "<missing>";
}

}  // namespace

TEST(CtrlDataManagerEmulated, RecordsReadOnceForEverySection)
{
    Run run = runWithEmulator("raid.json", nullptr, [](CtrlDataManager* m, nlohmann::json& out) {
        for (int pass = 0; pass < 2; ++pass) {
            json::Object status, ctrlOps, pdOps, vdOps, hw, limits, props, host, device;
            out["status"].push_back(m->getShowStatus(status));
            out["ctrlOps"].push_back(m->getShowSupportedCtrlOps(ctrlOps));
            out["pdOps"].push_back(m->getShowSupportedPdOps(pdOps));
            out["vdOps"].push_back(m->getShowSupportedVdOps(vdOps));
            out["hw"].push_back(m->getShowHwCfg(hw));
            out["limits"].push_back(m->getShowMaxSupportedConfig(limits));
            out["props"].push_back(m->getShowProperties(props));
            out["bus"].push_back(m->readCtrlBus(host, device));
            bool ocm = false, discard = false, srl = true;
            m->isOCMMemoryPresent(&ocm);
            m->isDiscardcacheSupported(&discard);
            m->isSRL03Supported(&srl);
            out["flags"] = {ocm, discard, srl};
            uint16_t vds = 0;
            m->getVdCount(&vds);
            out["vdCount"] = vds;
            ArrayList<unsigned char>* levels = nullptr;
            m->getSupportedRaidLevels(&levels);
            out["levels"] = nlohmann::json::array();
            for (unsigned short i = 0; levels && i < levels->getCount(); ++i)
                out["levels"].push_back(levels->get(i));
            delete levels;
            out["statusRows"] = rowsJson(status);
            out["ctrlOpsRows"] = rowsJson(ctrlOps);
            out["hwRows"] = rowsJson(hw);
            out["limitRows"] = rowsJson(limits);
            out["propRows"] = rowsJson(props);
            out["hostRows"] = rowsJson(host);
            out["deviceRows"] = rowsJson(device);
        }
    });
    EXPECT_EQ(countDcmd(run, "0x01010000"), 1u);
    EXPECT_EQ(countDcmd(run, "0x01020100"), 1u);
    EXPECT_EQ(countDcmd(run, "0x01020200"), 0u);
    for (const char* section : {"status", "ctrlOps", "pdOps", "vdOps", "hw", "limits", "props", "bus"})
        EXPECT_EQ(run.results[section], nlohmann::json::array({0, 0})) << section;

    const nlohmann::json& r = run.results;
    EXPECT_EQ(r["flags"], nlohmann::json::array({false, true, false}));
    EXPECT_EQ(r["levels"], nlohmann::json::array({0, 1, 5, 6, 32, 33, 34}));
    EXPECT_EQ(valueIn(r["hwRows"], "Chip temperature(C)"), "N:54");
    EXPECT_EQ(valueIn(r["hwRows"], "DDR Width"), "S:72-bit");
    EXPECT_EQ(valueIn(r["limitRows"], "Max Number of VDs"), "N:240");
    EXPECT_EQ(valueIn(r["propRows"], "Rebuild Rate(%)"), "N:30");
    EXPECT_EQ(valueIn(r["propRows"], "First Reporting Device Persistent Id"), "S:None");
    EXPECT_EQ(valueIn(r["ctrlOpsRows"], "Support LKM"), "S:Yes, Supported using both in-band and out-of-band command");
    EXPECT_EQ(valueIn(r["hostRows"], "PCI Address"), "S:00:3b:00:0");
    EXPECT_EQ(valueIn(r["deviceRows"], "PCI Vendor ID"), "S:0x1000");
    // Health and personality come from feature groups not registered here.
    EXPECT_EQ(valueIn(r["statusRows"], "Controller Status"), "<missing>");
    EXPECT_EQ(valueIn(r["statusRows"], "Controller Personality"), "S:Unknown");
}

TEST(CtrlDataManagerEmulated, CommitSendsWholeRecordOnce)
{
    Run run = runWithEmulator("raid.json", nullptr, [](CtrlDataManager* m, nlohmann::json& out) {
        out["none"] = m->endCtrlPropUpdate();  // nothing changed: nothing sent
        m->beginCtrlPropUpdate();
        out["set1"] = m->setRebuildOperatingMode(2);
        out["set2"] = m->setFirstDevicePersistentId(70000);
        out["set3"] = m->setDeviceReportingOrder(2);  // only bit 0 counts
        out["commit"] = m->endCtrlPropUpdate();
        out["again"] = m->endCtrlPropUpdate();
        uint16_t id = 0;
        bool populated = false, modifiable = false;
        m->getFirstDevicePersistentId(id, populated, modifiable);
        out["id"] = id;
        json::Object props;
        m->getShowProperties(props);
        out["propRows"] = rowsJson(props);
    });
    EXPECT_EQ(countDcmd(run, "0x01020100"), 1u);
    EXPECT_EQ(countDcmd(run, "0x01020200"), 1u);
    EXPECT_EQ(run.results["commit"], 0);
    EXPECT_EQ(run.results["again"], 0);
    EXPECT_EQ(run.results["id"], 4464);
    const nlohmann::json& current = run.state["controllers"][0]["properties"]["current"];
    EXPECT_EQ(current["rebuildOperatingMode"], 2);
    EXPECT_EQ(current["firstDevicePersistentId"], 4464);
    EXPECT_EQ(current["ldReportedFirst"], false);
    EXPECT_EQ(current["rebuildRate"], 30);  // untouched fields go back as read
    EXPECT_EQ(valueIn(run.results["propRows"], "Rebuild Operating Mode Priority"), "S:Host I/O");
}

TEST(CtrlDataManagerEmulated, FailedLoadIsRetriedAndLeavesOutputsAlone)
{
    Run run = runWithEmulator(
        "raid.json",
        [](nlohmann::json& state) {
            // Discovery takes its own controller-information read first.
            state["controllers"][0]["faults"] = nlohmann::json::array(
                {{{"dcmd", "0x01020100"}, {"fwStatus", 3}, {"once", true}}});
        },
        [](CtrlDataManager* m, nlohmann::json& out) {
            json::Object props;
            out["first"] = m->getShowProperties(props);
            out["firstRows"] = props.size();
            uint8_t mode = 77;
            bool p = true, mod = true;
            out["getter"] = m->getRebuildOperatingMode(mode, p, mod);
            out["mode"] = mode;
            out["commit"] = m->endCtrlPropUpdate();
        });
    EXPECT_EQ(run.results["first"], 3);
    EXPECT_EQ(run.results["firstRows"], 0);
    EXPECT_EQ(run.results["getter"], 0);  // the second load succeeds
    EXPECT_EQ(run.results["mode"], 1);
    EXPECT_EQ(countDcmd(run, "0x01020100"), 2u);
    EXPECT_EQ(countDcmd(run, "0x01020200"), 0u);
}
