// The firmware trace of an enclosure's chip (region 0xE7) as the log
// collection reads it: the region size the chip claims, the region read in
// chunks, its format-string tables and entries decoded into text. The same
// bytes are also decoded and dumped as they stand, in a buffer of exactly
// their length.
//
// Input: the region size the chip claims (4 bytes, most significant first;
// anything, the content's length or not), then the region's content.
#include "datamgr/DriveDataManager.h"
#include "datamgr/ExpanderChip.h"
#include "emulator/EmuState.h"
#include "fuzz/EmulatedController.h"
#include "fuzz/ExpanderChips.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <vector>

namespace {
Controller* controller = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    controller = openEmulatedController("trace", "expander.json");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > (1 << 16) + 4)
        return 0;
    const uint32_t claimed = uint32_t(data[0]) << 24 | uint32_t(data[1]) << 16 | uint32_t(data[2]) << 8 | data[3];
    const std::vector<uint8_t> content(data + 4, data + size);
    {
        std::ostringstream out;
        ExpanderChip::decodeTraceBuffer(content.data(), static_cast<uint32_t>(content.size()), out);
        ExpanderChip::dumpHexMemory(content.data(), static_cast<uint32_t>(content.size()), 0, out);
    }
    vt8emu::State::instance().update([&](vt8emu::json& root) {
        vt8emu::json& x = root["controllers"][0]["enclosures"][fuzzExpanderEnclosure(true)]["expander"];
        x["regions"]["0xE7"] = hexText(content.data(), content.size());
        x["regionSizes"]["0xE7"] = claimed;
        return true;
    });
    DriveDataManager* drives = DriveDataManager::getInstance(controller);
    ExpanderChip chip(*drives, fuzzExpanderTarget(true));
    chip.setFamily(0, 1);
    std::ostringstream out;
    chip.processFwTrace(out);
    return 0;
}
