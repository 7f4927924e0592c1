/*
 * Runs test code against an emulated controller in a forked child and brings the outcome back
 * through files in a temporary directory. The parent writes the edited fixture, the child
 * discovers the controller, notes how long the request log is, runs the body and writes its
 * results; the parent then waits and reads everything into an EmuRun. What the body changes in
 * memory is lost with the child, so a test must report through the JSON value it is given. The
 * remaining functions make documents comparable and search the log.
 */
#include "tests/datamgr/EmulatorRun.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "controller/Controller.h"
#include "controller/TriModeControllerExplorer.h"
#include "output/DebugLog.h"
#include "storagelib/platform/Vt8Platform.h"
#include "tests/datamgr/SectionFixtures.h"
#include "tests/support/TestSupport.h"

namespace dmtest {

nlohmann::json rowsJson(const json::Object& object)
{
    nlohmann::json rows = nlohmann::json::array();
    // The value is an array from the start, so a pushed pair is appended as a two-element array.
    for (const auto& row : dmtest::rowsOf(object))
        rows.push_back({row.first, row.second});
    return rows;
}

namespace {

class Printed : public json::ConstVisitor {
public:
    nlohmann::json out;
    void visit(const json::Array& array) override
    {
        out = nlohmann::json::array();
        for (const json::UnknownElement& e : array)
            out.push_back(printed(e));
    }
    void visit(const json::Object& object) override
    {
        // Set to an array before the loop so that each member is appended as a pair; repeated
        // names and their order survive, which a JSON object would lose.
        out = nlohmann::json::array();
        for (const json::Object::Member& m : object)
            out.push_back({m.name, printed(m.element)});
    }
    void visit(const json::Number& number) override { out = number.value() < 0 ? 255 : number.value(); }
    void visit(const json::UnsignedNumber& number) override
    {
        if (number.getFormat() == 2)
            out = static_cast<long long>(number.value());
        else
            out = number.value();
    }
    void visit(const json::String& string) override { out = string.value(); }
    void visit(const json::Boolean& boolean) override { out = boolean.value(); }
    void visit(const json::Null&) override { out = nullptr; }
};

}  // namespace

nlohmann::json printed(const json::UnknownElement& element)
{
    // Each nested element gets a fresh visitor through this function, so a level does not
    // overwrite the result of the one above it.
    Printed visitor;
    element.accept(visitor);
    return visitor.out;
}

// Runs body in a child process bound to a copy of the fixture; the request
// log is cut at the end of discovery so that only the body's traffic is
// counted.
EmuRun runOnEmulatedController(const std::string& fixture, const std::function<void(nlohmann::json&)>& edit,
                               const std::function<void(ControllerId*, nlohmann::json&)>& body)
{
    vttest::TempDir dir;
    nlohmann::json state = nlohmann::json::parse(vttest::readFile(vttest::sourcePath("emulator/fixtures/" + fixture)));
    if (edit)
        edit(state);
    const std::string statePath = dir.file("state.json");
    const std::string logPath = dir.file("requests.log");
    const std::string resultPath = dir.file("result.json");
    const std::string markPath = dir.file("mark.txt");
    // The temporary stream closes at the end of the statement, so the state is in the file before
    // the fork.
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
        // The child inherits the parent's explorer, so it is reset, after the environment is set,
        // and discovery starts anew.
        TriModeControllerExplorer::getInstance()->resetForTests();
        ArrayList<ControllerId*>* ids = TriModeControllerExplorer::getInstance()->explore();
        if (!ids || ids->getCount() == 0)
            _exit(3);
        // The log length in bytes goes through a file because the parent cannot see the child's
        // memory.
        std::ofstream(markPath) << vttest::readFile(logPath).size();
        nlohmann::json results;
        body(ids->get(0), results);
        std::ofstream(resultPath) << results.dump();
        // _exit skips destructors, so the child does not remove the directory the parent has yet
        // to read. The exit codes tell failures apart: 2 is the directory change, 3 an empty
        // discovery, 4 a nonzero linkLibrary.
        _exit(TriModeControllerExplorer::getInstance()->linkLibrary() == 0 ? 0 : 4);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child ended with " << status;

    EmuRun run;
    const size_t mark = std::stoul(vttest::readFile(markPath));
    // The log grows at its end, so cutting it at the mark leaves what was written after discovery.
    std::istringstream lines(vttest::readFile(logPath).substr(mark));
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty())
            run.requests.push_back(nlohmann::json::parse(line));
    run.results = nlohmann::json::parse(vttest::readFile(resultPath));
    run.state = nlohmann::json::parse(vttest::readFile(statePath));
    return run;
}

EmuRun runWithEmulator(const std::string& fixture, const std::function<void(nlohmann::json&)>& edit,
                       const std::function<void(CtrlDataManager*, nlohmann::json&)>& body)
{
    return runOnEmulatedController(fixture, edit, [&](ControllerId* id, nlohmann::json& results) {
        Controller* controller = TriModeController::create(id);
        body(CtrlDataManager::getInstance(controller), results);
        // The data managers go before the controller they were obtained for.
        CtrlDataManager::freeAll();
        controller->release();
    });
}

size_t countDcmd(const EmuRun& run, const std::string& opcode)
{
    size_t n = 0;
    for (const auto& r : run.requests)
        if (r.value("kind", "") == "dcmd" && r.value("opcode", "") == opcode)
            ++n;
    return n;
}

// The first row with the name wins; a name that is not there gives a visible text, so a failed
// comparison shows the reason.
std::string valueIn(const nlohmann::json& rows, const std::string& name)
{
    for (const auto& row : rows)
        if (row[0] == name)
            return row[1];
    return "<missing>";
}


}  // namespace dmtest
