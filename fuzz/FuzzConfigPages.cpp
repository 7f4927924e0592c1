// Configuration pages as the firmware answers them, header and length as
// planted (the emulated firmware passes them on unchanged): the
// manufacturing pages decoded into the controller's basics, summary and VPD
// rows, the topology walk over the SAS IO unit, device and expander pages,
// and the support bundle's dump of every page and its "get next" walks,
// with the rest of an emulated controller behind them.
//
// Input: a byte naming the readers that run (bit 0 the basics, bit 1 the
// topology, bit 2 the dump, which reads every page), then up to eight
// pages, each a type byte, a number byte, a flags byte
// (bit 0: the page as it stands, no consistent header; bit 1: an element of
// its type's "get next" walk, a 2-byte handle follows), a 2-byte length and
// that many bytes.
#include "controller/Controller.h"
#include "fuzz/EmulatedController.h"
#include "commands/system/ConfigPageDump.h"
#include "controller/TriModeControllerExplorer.h"
#include "datamgr/CtrlDataManager.h"
#include "emulator/EmuState.h"
#include "emulator/EmulatorPlatform.h"
#include "facade/VantorumFacade.h"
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
#include <memory>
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
    if (size == 0)
        return 0;
    const uint8_t readers = data[0];
    vt8emu::json pages = vt8emu::json::array();
    size_t at = 1;
    for (unsigned n = 0; n < 8 && at + 5 <= size; ++n) {
        const uint8_t type = data[at], number = data[at + 1], flags = data[at + 2];
        at += 3;
        vt8emu::json page = {{"type", type}, {"number", number}};
        if (flags & 1)
            page["raw"] = true;
        if (flags & 2) {
            if (at + 2 > size)
                break;
            page["handle"] = data[at] | (data[at + 1] << 8);
            at += 2;
        }
        if (at + 2 > size)
            break;
        size_t length = data[at] | (data[at + 1] << 8);
        at += 2;
        if (length > size - at)
            length = size - at;
        page["hex"] = hexText(data + at, length);
        at += length;
        pages.push_back(page);
    }
    vt8emu::State::instance().controller(0)["configPages"] = pages;

    CtrlDataManager* manager = CtrlDataManager::getInstance(controller);
    if (readers & 1) {
        json::Object basics, info, row;
        manager->getBasics(basics);
        manager->readBasicCtrlInfo(info);
        manager->getCtrlSummary(row);
    }
    uint8_t* topology = nullptr;
    if ((readers & 2) && VantorumFacade::getInstance()->getTopology(manager->getCtrlId(), &topology) == 0)
        delete[] topology;
    static std::FILE* sink = std::fopen("/dev/null", "w");
    if (readers & 4)
        cfgdump::dumpConfigPages(cfgdump::controllerPages(manager), sink);
    CtrlDataManager::freeAll();
    return 0;
}
