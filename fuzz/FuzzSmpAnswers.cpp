// What the expanders behind a controller answer over SMP: REPORT GENERAL,
// REPORT MANUFACTURER INFORMATION, DISCOVER, REPORT PHY ERROR LOG, REPORT
// EXPANDER ROUTE TABLE LIST and the vendor EDFB function, each response
// frame given whole, read by the expander topology walk, the phy tables and
// the route table of the log collection, the phy error counter rows and the
// chip identification over SMP.
//
// Each run starts from a fresh drive data manager, as each command line
// does. The expander tables and counters are read, as the program reads
// them, after the topology walk (bit 0 of the reads): it asks each expander
// it reaches for its REPORT GENERAL data, so that the planted answers decide
// which expanders, and with how many phys, the reads behind it find.
//
// Input: byte 0 picks the expander (bit 0: the Ryx one of enclosure 21,
// else the Tarvel one of enclosure 20); byte 1 the reads to run (a bit
// each; bit 0 the topology walk first); then up to eight answers, each a
// function selector, a count of that function's requests to that expander
// to let pass first, a 16-bit length (most significant byte first) and the
// response frame as it arrives (CRC included), answering that request once.
#include "datamgr/DriveDataManager.h"
#include "datamgr/ExpanderChip.h"
#include "emulator/EmuState.h"
#include "fuzz/AnswerReader.h"
#include "fuzz/EmulatedController.h"
#include "fuzz/ExpanderChips.h"
#include "output/json/Json.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

Controller* controller = nullptr;

constexpr uint8_t kFunctions[] = {0x00, 0x01, 0x10, 0x11, 0x22, 0x43};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    controller = openEmulatedController("smp", "expander.json");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 16384)
        return 0;
    AnswerReader in{data, size};
    const bool ryx = in.byte() & 1;
    const uint8_t reads = in.byte();
    const ExpanderTarget target = fuzzExpanderTarget(ryx);
    char sas[24];
    std::snprintf(sas, sizeof sas, "0x%016llX", static_cast<unsigned long long>(target.sasAddress));
    vt8emu::json faults = vt8emu::json::array();
    for (int i = 0; i < 8 && in.more(); ++i) {
        const uint8_t function = kFunctions[in.byte() % sizeof kFunctions];
        const uint8_t skip = in.byte();
        std::vector<uint8_t> frame = in.bytes(in.be(2));
        // A REPORT GENERAL answer keeps its phy count at 64 at most (the
        // fixture's expanders have 28 and 40): every phy is asked for each
        // table and through each port, which is correct but makes one input
        // last seconds.
        if (function == 0x00 && frame.size() > 9 && frame[9] > 64)
            frame[9] = 64;
        vt8emu::json f = {{"expander", sas}, {"smpFunction", function}, {"once", true},
                          {"smpResponse", hexText(frame.data(), frame.size())}};
        if (skip)
            f["skip"] = skip;
        faults.push_back(f);
    }
    plantFaults(faults);

    // A fresh manager: nothing of the last run's walk or answers is kept.
    DriveDataManager::freeAll();
    DriveDataManager* drives = DriveDataManager::getInstance(controller);
    const uint16_t encl = target.enclPersistentId;
    if (reads & 1)
        drives->formExpanderTopology();
    if (reads & 2) {
        std::ostringstream out;
        drives->getExpanderRouteInformation(encl, out);
    }
    if (reads & 4) {
        std::ostringstream out;
        drives->getExpanderPhyInformation(encl, 1, 0, 0, out);
        drives->getExpanderPhyInformation(encl, 0, 1, 0, out);
    }
    if (reads & 8) {
        std::ostringstream out;
        drives->getExpanderPhyInformation(encl, 0, 0, 1, out);
    }
    if (reads & 16) {
        json::Array rows;
        std::string message;
        drives->getExpanderPhyErrorCounters(rows, message, encl);
    }
    if (reads & 32) {
        uint8_t reply[80];
        drives->getExpanderReportGeneralInfo(target.sasAddress, reply);
    }
    if (reads & 64) {
        ExpanderChip chip(*drives, target);
        uint8_t isTarvel = 0, layout = 0;
        chip.isEnclSupported(&isTarvel, &layout);
    }
    DriveDataManager::freeAll();
    plantFaults(vt8emu::json::array());
    return 0;
}
