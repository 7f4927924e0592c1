// What an enclosure's SES device answers: its configuration and status
// diagnostic pages (given whole), and its answers to INQUIRY (standard data
// and VPD pages), RECEIVE DIAGNOSTIC RESULTS and the READ BUFFER chunks of
// its text command interface (buffer 0xC4), read by the enclosure status
// and its element tables, the enclosure configuration record, the faulty
// element counts, the enclosure's properties (EnclosureDetail), its serial
// number and the UBM reports.
//
// Input: byte 0 picks the enclosure (bit 0: the Ryx one, 21, else the
// Tarvel one, 20); byte 1 the reads to run (a bit each); then up to eight
// answers, each a kind byte and:
//   kind 0, a diagnostic page given whole: page code, 16-bit length, page;
//   kind 1, one answer of the device: command selector (INQUIRY, READ
//     BUFFER, RECEIVE DIAGNOSTIC RESULTS), page byte (VPD page; high bit:
//     any), 16-bit length and the data, answering the next such command
//     once.
// 16-bit values are most significant byte first.
#include "base/containers/ArrayList.h"
#include "datamgr/DriveDataManager.h"
#include "emulator/EmuState.h"
#include "fuzz/AnswerReader.h"
#include "fuzz/EmulatedController.h"
#include "fuzz/ExpanderChips.h"
#include "output/json/Json.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

Controller* controller = nullptr;

constexpr int kOpcodes[] = {0x12, 0x3C, 0x1C};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    controller = openEmulatedController("ses", "expander.json");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 65536)
        return 0;
    AnswerReader in{data, size};
    const bool ryx = in.byte() & 1;
    const uint8_t reads = in.byte();
    const uint16_t ses = fuzzExpanderTarget(ryx).sesPersistentId;
    vt8emu::json pages = vt8emu::json::object();
    vt8emu::json faults = vt8emu::json::array();
    for (int i = 0; i < 8 && in.more(); ++i) {
        if (in.byte() % 2 == 0) {
            const unsigned code = in.byte();
            pages[std::to_string(code)] = in.hex(in.be(2));
            continue;
        }
        vt8emu::json f = {{"device", ses}, {"scsiOpcode", kOpcodes[in.byte() % 3]}, {"once", true}};
        const uint8_t page = in.byte();
        if (!(page & 0x80))
            f["page"] = page;
        f["data"] = in.hex(in.be(2));
        faults.push_back(f);
    }
    vt8emu::State::instance().update([&](vt8emu::json& root) {
        vt8emu::json& c = root["controllers"][0];
        for (bool family : {false, true})
            c["enclosures"][fuzzExpanderEnclosure(family)].erase("sesPages");
        c["enclosures"][fuzzExpanderEnclosure(ryx)]["sesPages"] = pages;
        c["faults"] = faults;
        return true;
    });

    DriveDataManager* drives = DriveDataManager::getInstance(controller);
    if (reads & 1) {
        std::vector<uint8_t> record(DriveDataManager::kEnclStatusRecordBytes, 0);
        json::Object out;
        drives->getEnclStatus(ses, record, out);
    }
    if (reads & 2) {
        std::vector<uint8_t> record(DriveDataManager::kEnclConfigRecordBytes, 0);
        drives->issueEnclConfig(ses, record.data());
    }
    if (reads & 4) {
        uint16_t counts[6] = {};
        drives->getFaultyEnclosureStatus(ses, &counts[0], &counts[1], &counts[2], &counts[3], &counts[4], &counts[5]);
    }
    if (reads & 8) {
        ArrayList<EnclosureRecord*> list(4);
        drives->getAllEnclosureList(&list);
        for (unsigned short i = 0; i < list.getCount(); ++i) {
            if (list.get(i)->enclPersistentId == fuzzExpanderTarget(ryx).enclPersistentId) {
                json::Object doc;
                drives->getEnclObjData(list.get(i), doc);
            }
            delete list.get(i);
        }
    }
    if (reads & 16) {
        uint8_t* page = nullptr;
        uint32_t bytes = 0;
        drives->getEnclosureSerialNum(ses, &page, &bytes);
        delete[] page;
    }
    if (reads & 32) {
        std::ostringstream out;
        drives->processUbmInfoCommand(ses, out, "ubminfo", 7);
    }
    if (reads & 64) {
        std::ostringstream out;
        drives->processUbmInfoCommand(ses, out, "phyinfo ubm", 11);
    }
    return 0;
}
