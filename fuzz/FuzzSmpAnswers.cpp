// What the expanders behind a controller answer over SMP: REPORT GENERAL,
// REPORT MANUFACTURER INFORMATION, DISCOVER, REPORT PHY ERROR LOG, REPORT
// EXPANDER ROUTE TABLE LIST and the vendor EDFB function, each response
// frame given whole, read by the expander topology walk, the phy tables and
// the route table of the log collection, the phy error counter rows and the
// chip identification over SMP.
//
// Input: byte 0 picks the expander (bit 0: the Ryx one of enclosure 21,
// else the Tarvel one of enclosure 20); byte 1 the reads to run (a bit
// each); then up to eight answers, each a function selector, a count of
// that function's requests to let pass first, a 16-bit length (most
// significant byte first) and the response frame as it arrives (CRC
// included), answering that request once.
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
        vt8emu::json f = {{"expander", sas}, {"smpFunction", function}, {"once", true},
                          {"smpResponse", in.hex(in.be(2))}};
        if (skip)
            f["skip"] = skip;
        faults.push_back(f);
    }
    vt8emu::State::instance().update([&](vt8emu::json& root) {
        root["controllers"][0]["faults"] = faults;
        return true;
    });

    // The topology is walked once per manager: a fresh one walks it with
    // these answers.
    if (reads & 1)
        DriveDataManager::freeAll();
    DriveDataManager* drives = DriveDataManager::getInstance(controller);
    const uint16_t encl = target.enclPersistentId;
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
    return 0;
}
