// Manufacturing configuration pages as the firmware answers them (pages 0,
// 1, 2 and 5: board and product texts, VPD, OEM tracer, phys) read and
// decoded into the controller's basics, its summary row and its VPD rows,
// with the rest of an emulated controller behind them.
#include "controller/Controller.h"
#include "fuzz/EmulatedController.h"
#include "controller/TriModeControllerExplorer.h"
#include "datamgr/CtrlDataManager.h"
#include "emulator/EmuState.h"
#include "emulator/EmulatorPlatform.h"
#include "frontend/ProgramEntry.h"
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    controller = openEmulatedController("pages");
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
        pages.push_back({{"type", 1}, {"number", kNumbers[n++]}, {"hex", hexText(data + start, pos - start)}});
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
