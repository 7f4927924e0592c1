// Drive answers from the input: one drive of an emulated controller (in HBA
// mode, with every drive-information field left to the host) answers the
// library's own device commands (INQUIRY and VPD pages, REPORT LUNS, READ
// CAPACITY, mode and log pages, ATA IDENTIFY and SMART through SAT, NVMe
// Identify and log pages) with bytes of the input, and the model's drive
// data class then reads that drive's information, units and detail, and the
// drive views its SMART data and SMART report.
//
// Input: byte 0 picks the drive (SAS, SATA or NVMe); then up to six
// answers, each a selector byte (command), a page byte (high bit: any
// page), a 16-bit length (most significant byte first) and that many bytes
// of data: whole IDENTIFY data, NVMe Identify structures and log pages fit.
#include "commands/drive/DriveViews.h"
#include "controller/Controller.h"
#include "emulator/EmuState.h"
#include "fuzz/AnswerReader.h"
#include "fuzz/EmulatedController.h"
#include "model/FirmwareDriveData.h"
#include "model/PhysicalDevice.h"
#include "model/RaidElementId.h"
#include "output/json/Json.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

Controller* controller = nullptr;

using Drive = FixtureDrive;
constexpr const FixtureDrive* kDrives = kFixtureDrives;
constexpr uint16_t kEnclosure = kFixtureEnclosure;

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
std::string hexOf(AnswerReader& in, size_t length, bool lunList)
{
    std::string s = in.hex(length);
    if (lunList) {
        const size_t head = s.size() < 6 ? s.size() : 6;
        s.replace(0, head, head, '0');
    }
    return s;
}

// The drive views' rows and sections go nowhere.
class NoSink : public DriveViewSink {
public:
    void row(const DriveLocation&, const std::string&, const std::string&, int) override {}
    void failedRow(const DriveLocation&, int, const std::string&) override {}
    void lastResponseRow(const DriveLocation&, int) override {}
    void setResult(uint8_t) override {}
    void setOperationName(const std::string&) override {}
    json::Array& responseArray() override { return array_; }
    json::Object& responseData() override { return data_; }
    json::Array& smartData() override { return smart_; }
    void wantPhyLegend() override {}
    int endCommand(int rc, const std::string&) override { return rc; }

private:
    json::Array array_;
    json::Object data_;
    json::Array smart_;
};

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
    if (size > 20000)
        return 0;
    AnswerReader in{data, size};
    const Drive drive = kDrives[in.byte() % 3];
    vt8emu::json faults = vt8emu::json::array();
    for (int i = 0; i < 6 && in.more(); ++i) {
        const Command& cmd = kCommands[in.byte() % (sizeof kCommands / sizeof kCommands[0])];
        const uint8_t page = in.byte();
        const size_t length = in.be(2);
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
        FirmwareDriveData* pd = new FirmwareDriveData(controller, new FirmwareDriveId(kEnclosure, drive.slot, drive.id, kEnclosure));
        PhysicalDevice device(pd, controller);
        if (pd->getKvPdInfo(true, true, true) == 0) {
            json::Object row;
            pd->PdInfo(row);
            json::Array units;
            pd->getAllLunInfo(units);
            json::Object detail;
            pd->PdInfoDetail(detail, "c0");
            NoSink sink;
            DriveView view{&device, {kEnclosure, drive.slot, drive.id, "252:0"}, "/c0/e252/s0", json::Object(), sink};
            int rc = 0;
            showSmartInformation(view, &rc);
            showSmartRaw(view, &rc);
        }
    }
    return 0;
}
