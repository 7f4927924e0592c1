// Drive answers from the input: one drive of an emulated controller (in HBA
// mode, with every drive-information field left to the host) answers the
// library's own device commands (INQUIRY and VPD pages, REPORT LUNS, READ
// CAPACITY, mode and log pages, ATA IDENTIFY through SAT, NVMe Identify and
// log pages) with bytes of the input, and the model's drive data class then
// reads that drive's information, units and detail.
//
// Input: byte 0 picks the drive (SAS, SATA or NVMe); then up to four
// answers, each a selector byte (command), a page byte (high bit: any
// page), a length byte and that many bytes of data.
#include "controller/Controller.h"
#include "emulator/EmuState.h"
#include "fuzz/EmulatedController.h"
#include "model/FirmwareDriveData.h"
#include "model/RaidElementId.h"
#include "output/json/Json.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

Controller* controller = nullptr;

struct Drive {
    uint16_t id;
    uint16_t slot;
};
// From the fixture: a SAS, a SATA and an NVMe drive of enclosure 252.
constexpr Drive kDrives[] = {{10, 0}, {13, 3}, {16, 6}};
constexpr uint16_t kEnclosure = 252;

struct Command {
    const char* kind;  // "scsiOpcode" or "nvmeOpcode"
    int opcode;
};
constexpr Command kCommands[] = {
    {"scsiOpcode", 0x12},  // INQUIRY (standard data or a VPD page)
    {"scsiOpcode", 0xA0},  // REPORT LUNS
    {"scsiOpcode", 0x25},  // READ CAPACITY (10)
    {"scsiOpcode", 0x9E},  // READ CAPACITY (16)
    {"scsiOpcode", 0x1A},  // MODE SENSE (6)
    {"scsiOpcode", 0x4D},  // LOG SENSE
    {"scsiOpcode", 0x85},  // ATA PASS-THROUGH (16)
    {"scsiOpcode", 0xA2},  // SECURITY PROTOCOL IN
    {"nvmeOpcode", 0x06},  // Identify
    {"nvmeOpcode", 0x02},  // Get Log Page
};

using Reader = InputReader;

// A REPORT LUNS answer keeps its list length under 32 units: the library
// walks every unit a drive reports (up to 65535, several commands each),
// which is correct but makes one input last minutes.
std::string hexOf(Reader& in, size_t length, bool lunList)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < length && in.more(); ++i) {
        uint8_t b = in.byte();
        if (lunList && i < 3)
            b = 0;
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    controller = openEmulatedController("answers");
    // Everything about the drives is read from the drives themselves.
    vt8emu::State::instance().update([](vt8emu::json& root) {
        vt8emu::json& c = root["controllers"][0];
        c["unitMode"] = "hba";
        c["driveContract"] = {{"withheld",
                               {"sed", "sedType", "t10PowerMode", "scsiDevType", "mediaType", "auCount",
                                "temperature"}}};
        return true;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    Reader in{data, size};
    const Drive drive = kDrives[in.byte() % 3];
    vt8emu::json faults = vt8emu::json::array();
    for (int i = 0; i < 4 && in.more(); ++i) {
        const Command& cmd = kCommands[in.byte() % (sizeof kCommands / sizeof kCommands[0])];
        const uint8_t page = in.byte();
        const size_t length = in.byte();
        vt8emu::json f = {{"device", drive.id}, {cmd.kind, cmd.opcode}, {"data", hexOf(in, length, cmd.opcode == 0xA0)}};
        if (!(page & 0x80))
            f["page"] = page;
        faults.push_back(f);
    }
    vt8emu::State::instance().update([&](vt8emu::json& root) {
        root["controllers"][0]["faults"] = faults;
        return true;
    });

    {
        FirmwareDriveData pd(controller, new FirmwareDriveId(kEnclosure, drive.slot, drive.id, kEnclosure));
        if (pd.getKvPdInfo(true, true, true) == 0) {
            json::Object row;
            pd.PdInfo(row);
            json::Array units;
            pd.getAllLunInfo(units);
            json::Object detail;
            pd.PdInfoDetail(detail, "c0");
        }
    }
    return 0;
}
