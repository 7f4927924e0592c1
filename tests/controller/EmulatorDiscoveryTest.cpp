// Discovery through the real storage library entry, served by the emulated
// driver and firmware from the fixtures.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "controller/Controller.h"
#include "controller/ControllerId.h"
#include "controller/TriModeControllerExplorer.h"
#include "datamgr/CtrlDataManager.h"
#include "storagelib/platform/Vt8Platform.h"
#include "tests/support/TestSupport.h"

namespace {

// What discovery reported for one controller.
struct Found {
    uint32_t bus = 0, workingState = 0;
    int type = 0, personality = 0, oemId = 0, safeMode = 0, compatError = 0, compatWarning = 0, mf = 0;
    int64_t initRetCode = 0;
    std::string serial, errorText;
    uint64_t sasAddress = 0;
};

// Discovery of one emulated system in a child process: the emulator binds to
// its state file once per process and this keeps every scenario fresh.
std::vector<Found> discover(const std::string& fixture, const std::function<void(nlohmann::json&)>& edit = nullptr)
{
    // Declared before the fork, so parent and child agree on the paths of the state file and the
    // result file.
    vttest::TempDir dir;
    nlohmann::json state = nlohmann::json::parse(vttest::readFile(vttest::sourcePath("emulator/fixtures/" + fixture)));
    if (edit)
        edit(state);
    std::string statePath = dir.file("state.json");
    // The temporary stream closes at the end of this statement, so the state file is complete
    // before the child starts.
    std::ofstream(statePath) << state.dump(1);
    std::string resultPath = dir.file("found.txt");

    pid_t pid = fork();
    if (pid == 0) {
        // Exit code 2 marks a failed chdir and 3 a failed linkLibrary; the parent prints the raw
        // wait status for either.
        if (chdir(dir.path().c_str()) != 0)
            _exit(2);
        // The emulator's state path must be in the environment before explore() reaches the
        // library.
        setenv("VT8_EMULATOR", statePath.c_str(), 1);
        vt8SetPlatform(nullptr);
        TriModeControllerExplorer::setLibraryEntryOverride(nullptr);
        TriModeControllerExplorer::getInstance()->resetForTests();
        ArrayList<ControllerId*>* ids = TriModeControllerExplorer::getInstance()->explore();
        std::ofstream out(resultPath);
        // explore() may return null; the loop then writes nothing and the parent returns an empty
        // vector.
        for (unsigned short i = 0; ids && i < ids->getCount(); ++i) {
            TriModeCtrlId* id = static_cast<TriModeCtrlId*>(ids->get(i));
            uint64_t sas = 0;
            Controller* controller = TriModeController::create(id);
            uint8_t* page = nullptr;
            // The address stays 0 when the page cannot be read. It is copied from byte 16 with
            // memcpy, which needs no alignment, and in the byte order of the host.
            if (CtrlDataManager::getInstance(controller)->getManufacturingPage(5, 2, 1, &page, 0) == 0 && page)
                std::memcpy(&sas, page + 16, sizeof(sas));
            delete[] page;
            controller->release();
            // One line per controller, 13 cells parted by tabs. The order must match the indexes
            // f[0] to f[12] in the parent. The int casts keep byte-sized values from being printed
            // as characters.
            out << id->getPciBus() << '\t' << id->getWorkingState() << '\t' << int(id->getCtrlType()) << '\t'
                << int(id->getPersonality()) << '\t' << int(id->getOemId()) << '\t' << int(id->isInSafeMode()) << '\t'
                << int(id->getFwCompatError()) << '\t' << int(id->getFwCompatWarning()) << '\t'
                << int(id->getMFSupp()) << '\t' << id->getInitRetCode() << '\t' << sas << '\t' << id->getSerialNo()
                << '\t' << id->getErrorText() << '\n';
        }
        // _exit runs no destructors, so without this close the buffered lines would be lost.
        out.close();
        _exit(TriModeControllerExplorer::getInstance()->linkLibrary() == 0 ? 0 : 3);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. The results are still read after a failure.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "discovery child ended with " << status;

    std::vector<Found> found;
    std::istringstream lines(vttest::readFile(resultPath));
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> f;
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, '\t'))
            f.push_back(cell);
        // getline yields no cell after a trailing tab, so a controller with an empty error text
        // gives 12 cells. Padding to 13 makes f[12] an empty string instead of an access past the
        // end.
        f.resize(13);
        Found x;
        // The number conversions throw on an empty or non-numeric cell, so a shortened line ends
        // the test with an exception.
        x.bus = std::stoul(f[0]);
        x.workingState = std::stoul(f[1]);
        x.type = std::stoi(f[2]);
        x.personality = std::stoi(f[3]);
        x.oemId = std::stoi(f[4]);
        x.safeMode = std::stoi(f[5]);
        x.compatError = std::stoi(f[6]);
        x.compatWarning = std::stoi(f[7]);
        x.mf = std::stoi(f[8]);
        x.initRetCode = std::stoll(f[9]);
        x.sasAddress = std::stoull(f[10]);
        x.serial = f[11];
        x.errorText = f[12];
        found.push_back(x);
    }
    return found;
}

// The fault goes into entry 0 of the fixture, the controller on bus 134, and so shows up as
// found[1] once the list is in PCI order. The other controller proves that a failure leaves its
// neighbour untouched.
TEST(EmulatedDiscovery, TwoControllersInPciOrderOneWithInjectedFailure)
{
    std::vector<Found> found = discover("two-raid.json", [](nlohmann::json& state) {
        // The nested braces build an array holding one object with the keys dcmd and fwStatus.
        state["controllers"][0]["faults"] = nlohmann::json::array({{{"dcmd", 0x01010000}, {"fwStatus", 8}}});
    });
    ASSERT_EQ(found.size(), 2u);
    // Listed in PCI order: bus 24 before bus 134 (the file's first controller).
    const Found& healthy = found[0];
    const Found& failed = found[1];
    EXPECT_EQ(healthy.bus, 24u);
    EXPECT_EQ(failed.bus, 134u);

    EXPECT_EQ(healthy.serial, "SK04577001");
    EXPECT_EQ(healthy.workingState, 0u);
    EXPECT_EQ(healthy.type, 17);
    EXPECT_EQ(healthy.personality, 2);
    EXPECT_EQ(healthy.oemId, 1);
    EXPECT_EQ(healthy.safeMode, 0);
    EXPECT_EQ(healthy.compatError, 0);
    EXPECT_EQ(healthy.compatWarning, 0);
    EXPECT_EQ(healthy.initRetCode, 0);
    EXPECT_EQ(healthy.errorText, "");
    EXPECT_EQ(healthy.sasAddress, 0x500062B2012C1100ull);   // manufacturing page 5

    // DCMD status 8 decoded to its code and text; the controller keeps the
    // list's RAID personality, has no OEM id and is marked multi-function.
    EXPECT_EQ(failed.workingState, 0u);
    EXPECT_EQ(failed.initRetCode, 8);
    EXPECT_EQ(failed.errorText, "The requested operation cannot be completed because the device is not found.");
    EXPECT_EQ(failed.personality, 2);
    EXPECT_EQ(failed.type, 17);
    EXPECT_EQ(failed.oemId, 0);
    EXPECT_EQ(failed.mf, 1);
}

// With the serial withheld from the controller information, found[0] must still report SK04577001,
// the same value the previous test reads with the serial present.
TEST(EmulatedDiscovery, SerialNumberFromManufacturingPagesWhenFirmwareLeavesItOut)
{
    std::vector<Found> found = discover("two-raid.json", [](nlohmann::json& state) {
        for (auto& c : state["controllers"])
            c["identity"]["serialInControllerInfo"] = false;
    });
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].serial, "SK04577001");
    EXPECT_EQ(found[1].serial, "SK04512345");
}

}  // namespace
