// What the chip of an enclosure answers through its SES device, other than
// the trace: flash regions (each with the size the chip claims for it, apart
// from its content), chip configuration pages (buffer 0xE6) and memory
// words, read by the chip reports of the log collection (flash table,
// health log, state and manufacturing listing, configuration pages, and for
// a Ryx chip its phy reports; its route report walks every route table
// index through the chip's registers, seconds an input, and is left out).
//
// Input: byte 0 picks the chip (bit 0: Ryx, else Tarvel); byte 1 the
// reports to run (a bit each); then up to eight answers, each a kind byte
// and:
//   kind 0, a region: region selector, claimed size (4 bytes, most
//     significant first; 0xFFFFFFFF: its content's length), 16-bit length
//     and the content;
//   kind 1, a chip page: page id (16-bit), 16-bit length and the page as
//     buffer 0xE6 returns it (length, id, data);
//   kind 2, memory: address selector, 16-bit length and the bytes laid over
//     memory from that address.
// 16-bit values are most significant byte first.
#include "datamgr/DriveDataManager.h"
#include "datamgr/ExpanderChip.h"
#include "emulator/EmuState.h"
#include "fuzz/AnswerReader.h"
#include "fuzz/EmulatedController.h"
#include "fuzz/ExpanderChips.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

namespace {

Controller* controller = nullptr;

constexpr uint8_t kRegions[] = {0x00, 0xE0, 0xE1, 0xE2, 0xE3, 0xEA, 0x80, 0x81, 0x82, 0x83, 0x84, 0x8A};
constexpr uint32_t kAddresses[] = {0x10000000, 0x10000100, 0x10001000, 0x44200000, 0x4340002C, 0xC380002C,
                                   0xC0000048, 0xC3800054, 0x50008000, 0x50080000, 0xC0000000, 0xB0000000,
                                   0xA0000008, 0xA0000020};

std::string key(uint32_t v)
{
    char t[16];
    std::snprintf(t, sizeof t, "0x%X", v);
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    controller = openEmulatedController("chip", "expander.json");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 65536)
        return 0;
    AnswerReader in{data, size};
    const bool ryx = in.byte() & 1;
    const uint8_t reports = in.byte();
    vt8emu::json regions = vt8emu::json::object(), sizes = vt8emu::json::object();
    vt8emu::json pages = vt8emu::json::object(), memory = vt8emu::json::object();
    for (int i = 0; i < 8 && in.more(); ++i) {
        switch (in.byte() % 3) {
        case 0: {
            const uint8_t id = kRegions[in.byte() % sizeof kRegions];
            const uint32_t claimed = in.be(4);
            regions[key(id)] = in.hex(in.be(2));
            if (claimed != 0xFFFFFFFF)
                sizes[key(id)] = claimed;
            break;
        }
        case 1: {
            const uint32_t page = in.be(2);
            pages[key(page)] = in.hex(in.be(2));
            break;
        }
        default: {
            const uint32_t address = kAddresses[in.byte() % (sizeof kAddresses / sizeof kAddresses[0])];
            memory[key(address)] = in.hex(in.be(2));
            break;
        }
        }
    }
    vt8emu::State::instance().update([&](vt8emu::json& root) {
        for (bool family : {false, true}) {
            vt8emu::json& x = root["controllers"][0]["enclosures"][fuzzExpanderEnclosure(family)]["expander"];
            x.erase("regions");
            x.erase("regionSizes");
            x.erase("chipPages");
            x.erase("memory");
        }
        vt8emu::json& x = root["controllers"][0]["enclosures"][fuzzExpanderEnclosure(ryx)]["expander"];
        x["regions"] = regions;
        x["regionSizes"] = sizes;
        x["chipPages"] = pages;
        x["memory"] = memory;
        return true;
    });

    DriveDataManager* drives = DriveDataManager::getInstance(controller);
    ExpanderChip chip(*drives, fuzzExpanderTarget(ryx));
    chip.setFamily(ryx ? 0 : 1, ryx ? 1 : 0);
    using Report = int (ExpanderChip::*)(std::ostream&);
    const Report tarvelReports[] = {&ExpanderChip::tarvelSGShowFlashTable, &ExpanderChip::processEnclFirmwareHealthLogs,
                                    &ExpanderChip::processEnclShowCommand, &ExpanderChip::processEnclConfigPages};
    const Report ryxReports[] = {&ExpanderChip::processEnclShowFtblCommand,  &ExpanderChip::processEnclFirmwareHealthLogs,
                                 &ExpanderChip::processEnclShowCommand,      &ExpanderChip::processEnclConfigPages,
                                 &ExpanderChip::processRyxPhyEdfbInfo,       &ExpanderChip::processRyxPhySpeedInfo,
                                 &ExpanderChip::processRyxPhyDirectAttachedInfo};
    const Report* list = ryx ? ryxReports : tarvelReports;
    const size_t count = ryx ? sizeof ryxReports / sizeof *ryxReports : sizeof tarvelReports / sizeof *tarvelReports;
    for (size_t i = 0; i < count; ++i) {
        if (!(reports & (1u << i)))
            continue;
        std::ostringstream out;
        (chip.*list[i])(out);
    }
    return 0;
}
