// Manufacturing configuration pages as the firmware answers them (pages 0,
// 1, 2 and 5: board and product texts, VPD, OEM tracer, phys) read and
// decoded into the controller's basics, its summary row and its VPD rows,
// with the rest of an emulated controller behind them.
#include "controller/Controller.h"
#include "controller/TriModeControllerExplorer.h"
#include "datamgr/CtrlDataManager.h"
#include "emulator/EmuState.h"
#include "emulator/EmulatorPlatform.h"
#include "frontend/CtMain.h"
#include "output/DebugLog.h"
#include "output/json/Json.h"
#include "storagelib/platform/Vt8Platform.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

Controller* controller = nullptr;
ArrayList<ControllerId*>* ids = nullptr;  // kept: the controller refers to it

std::string hex(const uint8_t* data, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    debugLevel = 0;
    char dir[64];
    std::snprintf(dir, sizeof dir, "%s/fuzz-pages-XXXXXX", ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    if (!::mkdtemp(dir) || ::chdir(dir) != 0)
        std::abort();
    std::ifstream fixture(VT_SOURCE_DIR "/emulator/fixtures/raid.json");
    std::stringstream text;
    text << fixture.rdbuf();
    std::ofstream(std::string(dir) + "/state.json") << text.str();
    ::setenv("VT8_EMULATOR", (std::string(dir) + "/state.json").c_str(), 1);
    routePausesThroughSeam();
    vt8SetPlatformProvider(&vt8EmulatorWhenRequested);
    ids = TriModeControllerExplorer::getInstance()->explore();
    if (!ids || ids->getCount() == 0)
        std::abort();
    controller = TriModeController::create(ids->get(0));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8192)
        return 0;
    // The input holds up to four pages (manufacturing 0, 1, 2 and 5 in that
    // order), cut where a 4-byte "PAGE" mark stands.
    static const unsigned kNumbers[] = {0, 1, 2, 5};
    vt8emu::json pages = vt8emu::json::array();
    size_t start = 0;
    unsigned n = 0;
    for (size_t pos = 0; pos <= size && n < 4; ++pos) {
        const bool mark = pos + 4 <= size && std::memcmp(data + pos, "PAGE", 4) == 0;
        if (!mark && pos != size)
            continue;
        pages.push_back({{"type", 1}, {"number", kNumbers[n++]}, {"hex", hex(data + start, pos - start)}});
        start = pos + 4;
        pos += 3;
    }
    vt8emu::State::instance().controller(0)["configPages"] = pages;

    CtrlDataManager* manager = CtrlDataManager::getInstance(controller);
    json::Object basics, info, row;
    manager->getBasics(basics);
    manager->readBasicCtrlInfo(info);
    manager->getCtrlSummary(row);
    CtrlDataManager::freeAll();
    return 0;
}
