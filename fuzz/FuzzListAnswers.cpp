// Firmware answers to the reads whose answers hold lists, and to the drive,
// virtual-drive and controller records no other target feeds, read by the
// data managers and the object model as the program reads them: through the
// facade, so that its check of every list slot runs, with the rest of an
// emulated controller behind them.
//
// Input: a scene byte (the read and the readers that take its answer), an
// object byte (which drive or virtual drive), then the firmware's answers to
// the scene's first two requests of that read, each one of:
//   mode 0: the emulated firmware's own answer;
//   mode 1: its own answer claiming what it does not carry (a flags byte,
//           then per flag: a count, an element size, a placed count, a
//           header type, a transfer one byte short or of the header only,
//           a bitmap's count of valid bits, of every bitmap or of one);
//   mode 2, 3: the answer given whole: a buffer count byte, then per data
//           buffer a kind byte (bit 0: a list built from a header type,
//           available, placed and element size, its elements, and a number
//           of bytes cut from its end; otherwise a length and that many raw
//           bytes).
// The second answer is the one the two-call rule reads again, so that it may
// grow, shrink or change its element size against the first.
#include "cmdline/CmdObject.h"
#include "controller/Controller.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/CtrlDataManager.h"
#include "datamgr/DriveDataManager.h"
#include "datamgr/VolumeDataManager.h"
#include "frontend/Normaliser.h"
#include "frontend/Tokenizer.h"
#include "fuzz/EmulatedController.h"
#include "model/FirmwareDriveData.h"
#include "model/FirmwareVdData.h"
#include "model/PhysicalDevice.h"
#include "model/VirtualDisk.h"
#include "output/json/Json.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

Controller* controller = nullptr;

using Drive = FixtureDrive;
constexpr const FixtureDrive* kDrives = kFixtureDrives;
constexpr uint16_t kEnclosure = kFixtureEnclosure;

// The drive as the program builds it, read whole.
void readDrive(const Drive& drive, bool units)
{
    FirmwareDriveData* pd =
        new FirmwareDriveData(controller, new FirmwareDriveId(kEnclosure, drive.slot, drive.id, kEnclosure));
    PhysicalDevice device(pd, controller);
    if (pd->getKvPdInfo(units, units, true) != 0)
        return;
    json::Object row, detail, progress, unusable;
    pd->PdInfo(row);
    uint16_t encl = 0;
    pd->getEnclDeviceId(&encl);
    json::Array luns;
    pd->getAllLunInfo(luns);
    pd->PdInfoDetail(detail, "c0");
    pd->PdProgInfo(progress);
    bool flag = false;
    pd->isReprovisionAllowed(&flag);
    pd->isForeignImportAllowed(&flag);
    pd->isPdFwDownloadNotAllowed(&flag);
    pd->getUnusableDriveDetails(unusable);
    json::Array summary, formats, options;
    pd->showDriveReconfigInfo(0, summary, formats, options);
}

struct Scene {
    const char* opcode;
    std::function<void(uint8_t object)> run;
};

// The options of "/c0/pfall show map": every function. Parsed once, kept
// for the process.
struct ParsedLine {
    CmdObject cmd;
    std::vector<KeyValue*> owned;
    KeyValueFinder options;
    explicit ParsedLine(const char* text) : options(parse(text, cmd, owned)) {}
    ~ParsedLine() { deleteGrammarOptions(owned); }
    static KeyValueList* parse(const char* text, CmdObject& cmd, std::vector<KeyValue*>& owned)
    {
        std::string line;
        normaliseCommandLine(text, line);
        Tokenizer tokenizer;
        char* error = nullptr;
        tokenizer.tokenize(line, &cmd, &error);
        if (error)
            std::abort();
        owned = grammarOptions(cmd);
        return cmd.getKeyValueList();
    }
};
ParsedLine& allFunctions()
{
    static ParsedLine line("/c0/pfall show map");
    return line;
}

CtrlDataManager* ctrl() { return CtrlDataManager::getInstance(controller); }

// The drive and virtual-drive maps of every function.
void showFunctionMaps()
{
    json::Array failures;
    int rows = 0;
    ctrl()->getCtrlFunctionMapInfo(allFunctions().options, failures, rows);
}

// A schedule's properties as its view reads them (the excluded virtual
// drives, the drives being read and those read last), then its excluded map
// changed as the sets change it: cleared, or one id added (`object` picks
// which); nothing is sent back.
void readSchedule(bool patrolRead, uint8_t object)
{
    ArrayList<unsigned short> excluded, current, last;
    if (patrolRead) {
        ctrl()->getPRSchedExcludedLdList(excluded);
        ctrl()->getPRCurrentPDList(current);
        ctrl()->getPRLastPDList(last);
    } else {
        ctrl()->getCcSchedExcludedLdList(excluded);
        ctrl()->getCCCurrentPDList(current);
        ctrl()->getCCLastPDList(last);
    }
    ArrayList<unsigned short> ids;
    if (object & 1)
        ids.add(static_cast<unsigned short>(object >> 1));
    int refused = 0;
    if (patrolRead)
        ctrl()->setPRSchedExcludedLdList(ids, &refused);
    else
        ctrl()->setCcSchedMode(0xFF, &ids, &refused);
}

const std::vector<Scene>& scenes()
{
    static const std::vector<Scene> all = {
        // The drive information record and its path list, the allocation
        // units, progress, allowed operations, erase and reconfiguration
        // lists of one drive.
        {"0x02010000", [](uint8_t o) { readDrive(kDrives[o % 3], o & 4); }},
        {"0x02020000", [](uint8_t o) { readDrive(kDrives[o % 3], true); }},
        {"0x02060100", [](uint8_t o) { readDrive(kDrives[o % 3], false); }},
        {"0x020A0100", [](uint8_t o) { readDrive(kDrives[o % 3], false); }},
        {"0x020E0100", [](uint8_t o) { readDrive(kDrives[o % 3], false); }},
        {"0x02120100", [](uint8_t o) { readDrive(kDrives[o % 3], false); }},
        // Every drive of the controller, as the drive lists read them.
        {"0x02010000",
         [](uint8_t) {
             json::Object data;
             DriveDataManager::getInstance(controller)->readBasicDriveInfo(data);
             DriveDataManager::getInstance(controller)->readDriveProgInfo(data);
         }},
        // Virtual drives: progress, bad-block logs, expansion.
        {"0x03080100",
         [](uint8_t) {
             json::Object data;
             VolumeDataManager::getInstance(controller)->readVolumeProgressInfo(data);
         }},
        {"0x030E0300",
         [](uint8_t) {
             json::Array rows;
             ConfigDataManager::getInstance(controller)->updateConfig(controller, false, false, true, false, false);
             VolumeDataManager::getInstance(controller)->getLdBBMLogAll(rows);
         }},
        {"0x030E0200",
         [](uint8_t o) {
             json::Array rows;
             VolumeDataManager::getInstance(controller)->getLdBBMLog(o % 3, rows);
         }},
        {"0x03070200",
         [](uint8_t o) {
             json::Object data;
             VolumeDataManager::getInstance(controller)->displayOCEInformation(o % 3, data);
         }},
        {"0x03100100",
         [](uint8_t o) {
             ConfigDataManager* config = ConfigDataManager::getInstance(controller);
             config->updateConfig(controller, false, false, true, false, false);
             ArrayList<VirtualDisk*>* vds = config->getVdList();
             if (vds && vds->getCount() > 0) {
                 json::Object document;
                 vds->get(o % vds->getCount())->getVdDetldInfo(document, "c0");
             }
         }},
        // The foreign configuration (with its span list) and the scan.
        {"0x04090200", [](uint8_t) { ConfigDataManager::getInstance(controller)->getForeignConfig(); }},
        {"0x04090100",
         [](uint8_t) {
             fw::HeldAnswer unlocked, locked;
             bool partial = false;
             ConfigDataManager::getInstance(controller)->scanForeignCfg(&unlocked, &locked, &partial);
         }},
        // Patrol read and consistency check status.
        {"0x01040100",
         [](uint8_t) {
             uint8_t state = 0;
             uint32_t n = 0;
             uint16_t done = 0;
             ctrl()->getPrState(&state);
             ctrl()->getPrNumIteration(&n);
             ctrl()->getPrNumPdComplete(&done);
         }},
        {"0x01080100",
         [](uint8_t) {
             uint8_t state = 0;
             uint32_t n = 0;
             uint16_t done = 0;
             ctrl()->getCCScheduledState(&state);
             ctrl()->getCCScheduledNumIteration(&n);
             ctrl()->getCCScheduledNumLdDone(&done);
         }},
        // Controller properties.
        {"0x01020100",
         [](uint8_t) {
             json::Object props, defaults;
             ctrl()->getShowProperties(props);
             ctrl()->getDefaultCtrlProps(defaults);
         }},
        // Drive performance monitoring: status with its drive maps, the
        // settings with their bins, a drive's data.
        {"0x0B010000",
         [](uint8_t) {
             json::Object out;
             ctrl()->getDPMStaus(out);
         }},
        {"0x0B020000",
         [](uint8_t o) {
             json::Array rows;
             ctrl()->getShowDpmHISTData(kDrives[o % 3].id, rows);
         }},
        {"0x0B040000",
         [](uint8_t o) {
             json::Array rows;
             json::Object out;
             const uint16_t id = kDrives[o % 3].id;
             switch (o >> 2 & 3) {
             case 0:
                 ctrl()->getShowDpmHISTData(id, rows);
                 break;
             case 1:
                 ctrl()->getShowDpmLCTData(id, rows);
                 break;
             case 2:
                 ctrl()->getShowDpmRAData("252:0", id, out);
                 break;
             default:
                 ctrl()->getShowDpmEXTData("252:0", id, out);
             }
         }},
        // Controller lists: personalities, snapdumps, functions with their
        // maps and profiles, auto-configuration, platform security, PHYs and
        // lanes, the receptacles of the controller information.
        {"0x010A0100", [](uint8_t) { ctrl()->getCtrlPersonalityInfo(); }},
        {"0x010E0300",
         [](uint8_t) {
             json::Array rows;
             int count = 0;
             ctrl()->getSnapdumpInfo(rows, count);
         }},
        {"0x06010000",
         [](uint8_t) {
             CmdObject cmd;
             KeyValueFinder options(cmd.getKeyValueList());
             json::Array failures;
             ctrl()->getCtrlFunctionInfo(options, 255, failures);
         }},
        {"0x06030100",
         [](uint8_t) { showFunctionMaps(); }},
        {"0x06030300",
         [](uint8_t) { showFunctionMaps(); }},
        {"0x06040100", [](uint8_t) { ctrl()->getCtrlFunctionProfileInfo(); }},
        {"0x04080100", [](uint8_t) { ctrl()->getAutoConfigInfo(); }},
        {"0x01060100",
         [](uint8_t) {
             json::Object out;
             ctrl()->getPlatformSecurityInfo(out, true);
         }},
        {"0x08010000",
         [](uint8_t) {
             CmdObject cmd;
             KeyValueFinder options(cmd.getKeyValueList());
             json::Array rows, failures;
             ctrl()->readSASPhyInfo(options, rows, failures);
         }},
        {"0x09010000",
         [](uint8_t) {
             CmdObject cmd;
             KeyValueFinder options(cmd.getKeyValueList());
             json::Array rows, failures;
             ctrl()->readPCIeLaneInfo(options, rows, failures);
         }},
        {"0x01010000",
         [](uint8_t) {
             json::Object basics, summary;
             ctrl()->getBasics(basics);
             ctrl()->getCtrlSummary(summary);
         }},
        // Enclosures.
        {"0x05010000",
         [](uint8_t) {
             json::Object section;
             DriveDataManager::getInstance(controller)->readBasicEnclInfo(section);
         }},
        // The patrol-read and consistency-check properties with their maps:
        // read as the views list them, and the excluded map cleared or
        // changed in its buffer as the sets change it.
        {"0x01040200", [](uint8_t o) { readSchedule(true, o); }},
        {"0x01080200", [](uint8_t o) { readSchedule(false, o); }},
        // The virtual drive information: its list entry, parameters,
        // properties and VPD record.
        {"0x03020000",
         [](uint8_t o) {
             ConfigDataManager* config = ConfigDataManager::getInstance(controller);
             config->updateConfig(controller, false, false, true, false, false);
             ArrayList<VirtualDisk*>* vds = config->getVdList();
             if (!vds || vds->getCount() == 0)
                 return;
             VirtualDisk* vd = vds->get(o % vds->getCount());
             std::string text;
             vd->getVdCreatedDateTime(text);
             if (auto* data = dynamic_cast<FirmwareVdData*>(vd->getVdData()))
                 data->getVDSerialNo(text);
             uint8_t policy = 0;
             vd->getUpdatedCurrentWritePolicy(&policy);
         }},
    };
    return all;
}

// A 16-bit claim: a number, or relative to what the answer placed.
vt8emu::json claim(InputReader& in, const char* base)
{
    const uint8_t how = in.byte();
    const uint16_t n = in.word();
    if (how & 1)
        return std::string(base) + ((how & 2) ? "-" : "+") + std::to_string(n % 4);
    return n;
}

// A list as firmware might write it, in hex: any header type, counts and
// element size, cut short by a number of bytes.
std::string listHex(InputReader& in)
{
    const uint8_t type = in.byte();
    const uint16_t available = in.word();
    const uint16_t placed = in.byte() % 40;
    const uint16_t element = in.word() % 1100;
    std::vector<uint8_t> b(8 + size_t(placed) * element);
    b[0] = static_cast<uint8_t>(0x38 | (type & 0x80 ? type & 7 : 2));
    std::memcpy(&b[2], &available, 2);
    std::memcpy(&b[4], &placed, 2);
    std::memcpy(&b[6], &element, 2);
    // Elements: their first 64 bytes from the input, the rest zeros.
    for (size_t i = 8; i < b.size(); ++i)
        if ((i - 8) % element < 64)
            b[i] = in.byte();
    const size_t cut = in.byte();
    b.resize(cut < b.size() ? b.size() - cut : 0);
    return hexText(b.data(), b.size());
}

// One answer of the input, as a fault on `opcode`; null for the firmware's own.
vt8emu::json answerOf(InputReader& in, const char* opcode)
{
    const uint8_t mode = in.byte() & 3;
    if (mode == 0)
        return nullptr;
    vt8emu::json f = {{"dcmd", opcode}, {"once", true}};
    if (mode == 1) {
        const uint8_t flags = in.byte();
        if (flags & 1)
            f["arrayCount"] = claim(in, "placed");
        if (flags & 2)
            f["arrayElement"] = claim(in, "element");
        if (flags & 4)
            f["arrayPlaced"] = claim(in, "placed");
        if (flags & 8)
            f["arrayType"] = in.byte() & 7;
        if (flags & 16)
            f["transfer"] = (flags & 32) ? "header" : "short";
        if (flags & 64) {
            // A bitmap's count: of every bitmap of the answer, or of one.
            f["bitmapBits"] = claim(in, "bits");
            if (flags & 128)
                f["bitmapBuffer"] = 1 + in.byte() % 6;
        }
        if (!(flags & 95))
            f["transfer"] = "short";
        return f;
    }
    vt8emu::json buffers = vt8emu::json::array({"", ""});
    const unsigned count = in.byte() % 6;
    for (unsigned k = 0; k < count; ++k) {
        if (in.byte() & 1) {
            buffers.push_back(listHex(in));
        } else {
            const size_t length = in.word() % 4096;
            buffers.push_back(in.hex(length));
        }
    }
    f["data"] = buffers;
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The RAID controller with controller functions, their profiles and
    // platform security.
    controller = openEmulatedController("lists", "functions.json");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 16384)
        return 0;
    InputReader in{data, size};
    const std::vector<Scene>& all = scenes();
    const Scene& scene = all[in.byte() % all.size()];
    const uint8_t object = in.byte();
    vt8emu::json first = answerOf(in, scene.opcode);
    vt8emu::json second = answerOf(in, scene.opcode);
    vt8emu::json faults = vt8emu::json::array();
    if (!first.is_null())
        faults.push_back(first);
    if (!second.is_null()) {
        // Behind the firmware's own first answer: let that one pass.
        if (first.is_null())
            second["skip"] = 1;
        faults.push_back(second);
    }
    plantFaults(faults);
    scene.run(object);
    CtrlDataManager::freeAll();
    DriveDataManager::freeAll();
    VolumeDataManager::freeAll();
    ConfigDataManager::freeList();
    plantFaults(vt8emu::json::array());
    return 0;
}
