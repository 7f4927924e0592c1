// Firmware answers to the reads whose answers hold lists, and to the drive,
// virtual-drive and controller records no other target feeds, read by the
// data managers, the object model and the library's own services as the
// program reads them: through the facade, so that its check of every list
// slot runs, with the rest of an emulated controller behind them; and
// discovery's readers of the controller information, the firmware
// compatibility and the serial number on an answer after start-up. Besides
// firmware commands: the driver's answers to the read of the events it holds,
// of their count and of its change count, the IOC's answers to IOC facts and
// to component image uploads (one image, and the flash component list), the
// event log's answers (reply frame and data) to every action the program
// sends, and the host's kernel log as the support bundle takes the driver's
// lines.
//
// Input: a scene byte (the read and the readers that take its answer), an
// object byte (which drive or virtual drive), then the firmware's answers to
// the scene's first requests of that read (two, or as many as the scene
// names), each one of:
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
// grow, shrink or change its element size against the first. Commands that
// change the controller when carried out (a snapdump taken, a configuration
// made) are always answered whole (modes 0 and 1 as 2), so that the
// emulated controller stays as it was. A driver command's answer (any mode
// but 0) is a length (2 bytes) and that many bytes. An MPI function's
// answer (any mode but 0) is its data, a length (2 bytes) and that many
// bytes, then its reply frame: zeros (success) in mode 1, else a length
// byte and that many bytes. An event log answer is, in mode 1, a reply
// frame without data, or with bit 2 of the mode byte the firmware's own
// list of events cut short (bit 3: its 8-byte head only, else one byte
// short; bits 4-5: the reads of the list to let pass first), the driver
// reporting the rest as its residual; in mode 2, data as above and a reply
// frame of IOC status (2 bytes), log info (4) and PEL status (2); in mode 3,
// data and a reply frame as above. The kernel log scene reads the rest of
// the input as the log's text.
#include "cmdline/CmdObject.h"
#include "commands/firmware/FirmwareRecords.h"
#include "commands/system/SupportBundle.h"
#include "controller/Controller.h"
#include "controller/TriModeControllerExplorer.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/CtrlDataManager.h"
#include "datamgr/DriveDataManager.h"
#include "datamgr/VolumeDataManager.h"
#include "datamgr/sections/CtrlSections.h"
#include "facade/VantorumFacadeKV.h"
#include "frontend/Normaliser.h"
#include "frontend/Tokenizer.h"
#include "fuzz/EmulatedController.h"
#include "model/FirmwareDriveData.h"
#include "model/FirmwareVdData.h"
#include "model/PhysicalDevice.h"
#include "model/VirtualDisk.h"
#include "output/json/Json.h"
#include "output/os/FileIO.h"
#include "output/os/WholeFile.h"
#include "storagelib/Vt8Image.h"
#include "storagelib/Vt8Lib.h"
#include "storagelib/abi/Kv8Opcodes.h"
#include "storagelib/abi/Vt8Driver.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The library's own device readers: declared here, as their header and the
// facade's name the same opcodes.
uint32_t getVt8DeviceList(uint32_t ctrlId, uint8_t queryType, uint32_t queryParameter, uint16_t* count,
                          uint16_t* ids, uint16_t capacity);
uint32_t getNVMeBDFForNSPF(uint32_t ctrlId, uint8_t* adapterRecord);
uint32_t getNVMeAdapterInfo(uint32_t ctrlId, void* buffer40);
uint32_t enableLogData(uint32_t ctrlId, uint32_t ignored, uint32_t* errnoOut);
uint32_t refreshPrintStringsTable(LibCmdParam* request);

namespace {

Controller* controller = nullptr;
// Ids the library's device list callers hold.
constexpr uint16_t kDeviceListCapacity = 1024;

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

// How a scene's answers are given: to a firmware command (any mode), to one
// that changes the controller when carried out (given whole only), to a
// driver command, to an MPI function, to the event log (MPI function 0x09),
// or the kernel log's text.
enum class Answering { Dcmd, Whole, Driver, Mpi, Pel, KernelLog };

struct Scene {
    const char* opcode;   // the firmware command, the driver command or the MPI function
    std::function<void(uint8_t object)> run;
    Answering answering = Answering::Dcmd;
    unsigned answers = 2;           // the requests the input answers
    const char* next = nullptr;     // the command the answers after the first go to (null: the same)
    bool restores = false;          // the controller's state is put back after it (the scene may change it)
};

CtrlDataManager* ctrl() { return CtrlDataManager::getInstance(controller); }

uint32_t libCtrlId() { return ConfigDataManager::getInstance(controller)->getCtrlId(); }

// The drives a result map names, read as the commands list them.
void walkMap(const fw::BitmapView& map)
{
    volatile size_t set = map.countSet();
    (void)set;
    for (uint32_t k = 0; k < map.bits(); ++k)
        if (map.test(k))
            ConfigDataManager::getInstance(controller)->searchPd(static_cast<uint16_t>(k), 0xFFFF);
}

// The fixture drives a request names: those whose bit of `object` is set
// (one at least), as their device ids.
std::vector<uint32_t> namedDrives(uint8_t object)
{
    std::vector<uint32_t> ids;
    for (unsigned i = 0; i < 3; ++i)
        if (object & (1u << i))
            ids.push_back(kDrives[i].id);
    if (ids.empty())
        ids.push_back(kDrives[0].id);
    return ids;
}

// A change that takes a drive map (valid-bit count, two reserved bytes, the
// words) of the drives `object` picks, sized as the commands size it, and
// answers with the map of the drives it changed, read as they read it.
void changeDrives(uint8_t object, const std::function<void(uint8_t**, fw::HeldAnswer*, uint32_t)>& change)
{
    uint16_t maxPid = 0;
    ctrl()->getMaxPersistentId(&maxPid);
    const uint32_t bytes = CtrlDataManager::driveMapBytes(maxPid);
    std::vector<uint8_t> map(bytes, 0);
    const uint32_t bits = (bytes - 4) * 8;
    map[0] = static_cast<uint8_t>(bits);
    map[1] = static_cast<uint8_t>(bits >> 8);
    for (uint32_t id : namedDrives(object))
        if (4 + id / 8 < bytes)
            map[4 + id / 8] |= static_cast<uint8_t>(1u << (id % 8));
    uint8_t* mapData = map.data();
    fw::HeldAnswer result;
    change(&mapData, &result, bytes);
    walkMap(fw::BitmapView(result, bytes));
}

// The configured virtual drive `object` picks, or null.
FirmwareVdData* pickVd(uint8_t object)
{
    ConfigDataManager* config = ConfigDataManager::getInstance(controller);
    config->updateConfig(controller, false, false, true, false, false);
    ArrayList<VirtualDisk*>* vds = config->getVdList();
    if (!vds || vds->getCount() == 0)
        return nullptr;
    return dynamic_cast<FirmwareVdData*>(vds->get(object % vds->getCount())->getVdData());
}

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

// The file the event scenes write their events to (removed after each run).
constexpr const char* kEventFile = "events.txt";

// A zeroed packet of the library's entry, addressed to the controller.
std::vector<uint8_t> libPacket()
{
    std::vector<uint8_t> bytes(sizeof(LibCmdParam), 0);
    reinterpret_cast<LibCmdParam*>(bytes.data())->ctrlId = libCtrlId();
    return bytes;
}

// The event texts read again, as the library does when a controller's cache
// is refreshed.
void refreshEventTexts()
{
    std::vector<uint8_t> packet = libPacket();
    refreshPrintStringsTable(reinterpret_cast<LibCmdParam*>(packet.data()));
}

// The flash component list of the controller, read as the firmware update
// compares its package and as the controller's views list the components.
void readFlashComponents()
{
    fw::Answer list;
    if (ctrl()->getControllerFlashInfo(&list) != 0)
        return;
    constexpr size_t kHead = fwrecords::kPackageVersion + 8;
    if (list.holds(0, kHead)) {
        volatile size_t length = fwrecords::text(list.bytes() + fwrecords::kPackageVersionText, 128).size();
        (void)length;
        static const uint8_t kPackage[8] = {8, 0, 12, 0, 1, 0, 0, 0};
        volatile int order = fwrecords::compareVersions(kPackage, list.bytes() + fwrecords::kPackageVersion);
        (void)order;
    }
    ctrlsections::VersionSources sources;
    sources.componentList = list;
    json::Object rows;
    ctrlsections::renderComponentRows(sources, rows);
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
        // The self-diagnostic's per-test results and their names.
        {"0x010B0100",
         [](uint8_t o) {
             json::Array rows;
             ctrl()->startDiag(1 + o % 4, &rows);
         }},
        // The host information: the slot of the controller information and
        // its summary, the boot agent of the key management details.
        {"0x010D0100",
         [](uint8_t) {
             json::Object basics, summary, ekm;
             ctrl()->getBasics(basics);
             ctrl()->getCtrlSummary(summary);
             ctrl()->getSecureEKMSDetails(ekm);
         }},
        // The on-demand snapdump's reply and the fetch of the snapdump it
        // names.
        {"0x010E0600",
         [](uint8_t) {
             CmdObject cmd;
             KeyValueFinder options(cmd.getKeyValueList());
             json::Array rows;
             ctrl()->getOndemandSnapdump(rows, options);
         },
         Answering::Whole},
        // A platform-security slot read into a file, and a signing request
        // exported (`object` picks the slot group and slot).
        {"0x01060400",
         [](uint8_t o) {
             std::string message;
             ctrl()->getPlatformSecSlotCSR(o & 1, (o >> 1) % 4, "slot.bin", message);
         }},
        {"0x01060200",
         [](uint8_t o) {
             std::string message;
             ctrl()->exportPlatfrmSecCSR(o & 1, (o >> 1) % 4, "CN=fuzz", "csr.bin", message);
         }},
        // The virtual drive lists of the configuration, as the virtual drive
        // commands build their list from them.
        {"0x04010000",
         [](uint8_t o) {
             ConfigDataManager* config = ConfigDataManager::getInstance(controller);
             config->createVDList(true);
             ArrayList<VirtualDisk*>* vds = config->getVdList();
             if (vds && vds->getCount() > 0) {
                 std::string text;
                 vds->get(o % vds->getCount())->getVdCreatedDateTime(text);
             }
         }},
        // The span record the firmware chooses for RAID 10 or 00 of a number
        // of drives, asked as the virtual drive creation asks it.
        {"0x04060000",
         [](uint8_t o) {
             KV8_DCMD_MBOX request;
             std::memset(&request, 0, sizeof request);
             request.b[0] = (o & 1) ? 1 : 2;
             request.s[1] = static_cast<uint16_t>(2 + (o >> 1) % 32);
             std::vector<uint8_t> owned(KV8_LD_SPAN_LAYOUT_SIZE);
             uint8_t* layout = owned.data();
             VantorumFacadeKV::getInstance()->getLDSpanList(ConfigDataManager::getInstance(controller)->getCtrlId(),
                                                           &layout, request);
         }},
        // The configuration creation's result: the virtual drives it made,
        // read as the creation reads the first of them. The request holds
        // one zeroed element a list: only the answer matters, and it is
        // given whole.
        {"0x04020000",
         [](uint8_t) {
             static const uint16_t kElements[6] = {32, 16, 24, 40, 64, 8};
             std::vector<uint8_t> records[6];
             for (int i = 0; i < 6; ++i) {
                 records[i].assign(8 + kElements[i], 0);
                 records[i][2] = records[i][4] = 1;
                 std::memcpy(&records[i][6], &kElements[i], 2);
             }
             fw::HeldAnswer result;
             KV8_DCMD_MBOX mbox;
             std::memset(&mbox, 0, sizeof mbox);
             VantorumFacadeKV::getInstance()->createVirtualDisk(
                 ConfigDataManager::getInstance(controller)->getCtrlId(), records[0].data(), records[1].data(),
                 records[2].data(), records[3].data(), records[4].data(), records[5].data(), &result, mbox);
             const fw::ReplyArrayView created = ConfigDataManager::createdList(result);
             if (!created.empty()) {
                 volatile uint16_t target = fw::u16(created.at(0), 0);
                 volatile uint16_t sequence = fw::u16(created.at(0), 2);
                 (void)target;
                 (void)sequence;
             }
         },
         Answering::Whole},
        // The query lists: the device bitmaps of the library's device list
        // (JBODs, virtual drives), and the facade's of the data managers.
        {"0x00010000",
         [](uint8_t o) {
             std::vector<uint16_t> ids(kDeviceListCapacity);
             uint16_t count = 0;
             getVt8DeviceList(ConfigDataManager::getInstance(controller)->getCtrlId(), (o & 1) ? 64 : 23, 0, &count,
                              ids.data(), kDeviceListCapacity);
         }},
        {"0x00010000",
         [](uint8_t o) {
             fw::HeldAnswer bitmap;
             switch (o % 4) {
             case 0:
                 VolumeDataManager::getInstance(controller)->getLDIDBitmap(&bitmap);
                 break;
             case 1:
                 VolumeDataManager::getInstance(controller)->getLDExposedToHostList();
                 break;
             case 2:
                 DriveDataManager::getInstance(controller)->getUnusableDriveList(&bitmap);
                 break;
             default:
                 DriveDataManager::getInstance(controller)->getPDExposedToHostList();
             }
         }},
        // The controller functions as discovery reads them for a function
        // other than the supervisor.
        {"0x06010100",
         [](uint8_t) {
             uint8_t record[sizeof(Vt8AdapterInfo)] = {};
             getNVMeBDFForNSPF(ConfigDataManager::getInstance(controller)->getCtrlId(), record);
         }},
        // The PHY list as the zoned expander's ports are found in it.
        {"0x08010000",
         [](uint8_t o) {
             uint8_t ports[DriveDataManager::kMaxZonePorts];
             std::memset(ports, 0xFF, sizeof ports);
             const uint64_t address = (o & 1) ? 0x500605B000AB12FFull : 0;
             DriveDataManager::getInstance(controller)->populatePortNumber(address, ports);
         }},
        // The events the driver holds, read with the controller's latest
        // events.
        {"8",
         [](uint8_t o) {
             std::string error;
             ctrl()->getLatestEvents(0, 1 + o % 64, "events.txt", error);
         },
         Answering::Driver},
        // The driver's lines of the host's kernel log.
        {"", [](uint8_t) { bundle::driverLog(); }, Answering::KernelLog},
        // The controller's key id, and a drive's with the drives sharing
        // its key (each asked afresh: the run's kept lists are dropped).
        {"0x01090301",
         [](uint8_t) {
             std::string keyId;
             ctrl()->getKeyId(keyId);
         }},
        {"0x020D0100",
         [](uint8_t o) {
             const Drive& drive = kDrives[o % 3];
             FirmwareDriveData* pd = new FirmwareDriveData(
                 controller, new FirmwareDriveId(kEnclosure, drive.slot, drive.id, kEnclosure));
             PhysicalDevice device(pd, controller);
             if (pd->getKvPdInfo(false, false, true) == 0) {
                 std::string keyId;
                 fw::Answer sharing;
                 pd->getKeyId(keyId, &sharing);
                 const fw::ReplyArrayView members(sharing, sizeof(uint32_t));
                 for (size_t k = 0; k < members.count(); ++k)
                     (void)fw::u16(members.at(k), 0);
             }
             FirmwareDriveData::forgetKeyIds();
         }},
        // The foreign drives' unlock: the map of the drives it unlocked.
        {"0x020D0400",
         [](uint8_t o) {
             ArrayList<unsigned int> refs;
             for (uint32_t id : namedDrives(o))
                 refs.add(id);
             fw::HeldAnswer unlocked;
             if (ctrl()->unlockForeignDrives("Pass-5678", "KeyId", &refs, &unlocked) == 0)
                 walkMap(fw::BitmapView::within(unlocked, unlocked.size()));
         },
         Answering::Whole},
        // A virtual drive's properties with their populated and modifiable
        // masks, and its allowed operations.
        {"0x03030000",
         [](uint8_t o) {
             FirmwareVdData* vd = pickVd(o);
             if (!vd)
                 return;
             uint8_t value = 0;
             bool populated = false, changeable = false;
             const char* name = nullptr;
             vd->getName(&name, &populated, &changeable);
             vd->getCachePolicy(&value, &populated, &changeable);
             vd->getDiskCachePolicy(&value, &populated, &changeable);
             vd->getUnmap(&value, &populated, &changeable);
             vd->getCbMode(&value, &populated, &changeable);
         }},
        {"0x030B0100",
         [](uint8_t o) {
             FirmwareVdData* vd = pickVd(o);
             bool valid = false;
             if (vd) {
                 vd->isVdValidToStartOCE(&valid);
                 vd->isVdValidToDelete(&valid);
             }
         }},
        // The flash erase's record of the erased cache.
        {"0x01070100",
         [](uint8_t) {
             json::Array rows;
             ctrl()->startFlashErase(rows);
         },
         Answering::Whole},
        // The immediate auto-configuration: the map of the drives it
        // configured.
        {"0x04080300",
         [](uint8_t o) {
             changeDrives(o, [](uint8_t** map, fw::HeldAnswer* result, uint32_t bytes) {
                 uint8_t setting[KV8_AUTO_CFG_INFO_SIZE] = {};
                 setting[0] = 1;
                 ctrl()->setAutoConfigInfo(false, true, false, setting, map, result, bytes);
             });
         },
         Answering::Whole},
        // A drive power-state change: the map of the drives it changed.
        {"0x02130000",
         [](uint8_t o) {
             changeDrives(o, [](uint8_t** map, fw::HeldAnswer* result, uint32_t bytes) {
                 ctrl()->setPdPowerState(0, map, result, bytes);
             });
         },
         Answering::Whole},
        // The SCSI request mirrored to many drives (the activation of a
        // parallel download): the per-drive status list, its retries, and
        // the drives whose status did not arrive.
        {"0x020F0300",
         [](uint8_t o) {
             DriveDataManager* drives = DriveDataManager::getInstance(controller);
             const std::vector<uint32_t> sent = namedDrives(o);
             std::vector<uint8_t> refs = DriveDataManager::makePdRefArray(sent);
             std::vector<uint8_t> status;
             drives->issue_ModeF_Parallel_Download(static_cast<uint8_t>(o >> 3), refs, status);
             for (const KV8_PD_IO_STATUS& e : DriveDataManager::ioStatusEntries(status))
                 (void)e.senseKey;
             for (uint32_t id : sent)
                 drives->statusUnread(static_cast<uint16_t>(id));
         },
         Answering::Whole},
        // The controller information as discovery reads it for an NVMe
        // function.
        {"0x01010000",
         [](uint8_t) {
             uint8_t record[sizeof(Vt8AdapterInfo)] = {};
             getNVMeAdapterInfo(libCtrlId(), record);
         }},
        // IOC facts: the flash copy the controller booted from.
        {"0x01",
         [](uint8_t) {
             uint8_t copy = 0;
             vt8BootCopy(libCtrlId(), 0, &copy, nullptr);
         },
         Answering::Mpi},
        // A component image uploaded into a file (`object` picks the type
        // and the flash copy): its header, then the image its size names.
        {"0x07",
         [](uint8_t o) {
             WholeFile file(FileIO::kWorkingFolder, "component.bin", WholeFile::Name::Own);
             if (file.open())
                 ctrl()->getComponentImage(static_cast<uint8_t>(1 + o % 8), static_cast<uint8_t>((o >> 3) % 4), file);
             file.discard();
         },
         Answering::Mpi},
        // The driver's change count, asked through the library's entry.
        {"5",
         [](uint8_t o) {
             uint16_t count = 0;
             std::vector<uint8_t> packet = libPacket();
             LibCmdParam* p = reinterpret_cast<LibCmdParam*>(packet.data());
             p->cmdType = VT8_CMD_TYPE_CTRL;
             p->cmd = VT8_GET_IOC_CHANGE_COUNT;
             p->numDataBufElements = 1;
             p->databuf[0].u.address = reinterpret_cast<uintptr_t>(&count);
             p->databuf[0].length = 1 + (o & 1);
             p->databuf[0].flags = VT8_DATA_FLAG_OUT_OF_LIB;
             ProcessLibCommand8(p);
         },
         Answering::Driver},
        // The event log, each of its actions answered with a reply frame
        // beside its data: the sequence numbers, the event count, the
        // events from a number on and the latest ones (each batch read
        // after the numbers and the count), the texts of the events, and
        // the clear and the acknowledge (after the reads that find the boot
        // events), whose changes the controller's state loses again.
        {"0x09",
         [](uint8_t) {
             json::Object out;
             ctrl()->getEventSeqInfo(out);
         },
         Answering::Pel, 2},
        {"0x09",
         [](uint8_t o) {
             uint64_t count = 0;
             ctrl()->getEventCount(998 + o % 8, 0xFFFF, static_cast<uint8_t>(o >> 3 & 7), &count);
         },
         Answering::Pel, 2},
        {"0x09",
         [](uint8_t o) {
             std::string error;
             ctrl()->getEventDetail(998 + o % 8, 0xFFFF, static_cast<uint8_t>(o >> 3 & 7), kEventFile, error);
         },
         Answering::Pel, 6},
        {"0x09",
         [](uint8_t o) {
             std::string error;
             ctrl()->getLatestEvents(o >> 6, 1 + o % 64, kEventFile, error);
         },
         Answering::Pel, 6},
        {"0x09",
         [](uint8_t) {
             refreshEventTexts();
             // The controller's own texts again for the runs that follow.
             plantFaults(vt8emu::json::array());
             refreshEventTexts();
         },
         Answering::Pel, 4},
        {"0x09", [](uint8_t) { ctrl()->clearEventLog(); }, Answering::Pel, 2, nullptr, true},
        {"0x09",
         [](uint8_t o) {
             std::string error;
             ctrl()->ackEvent(998 + o % 8, error);
         },
         Answering::Pel, 6, nullptr, true},
        // The driver's count of the events it holds, which sizes its later
        // read of them, then that read (the second answer); the count is
        // asked again of the driver afterwards.
        {"6",
         [](uint8_t o) {
             uint32_t err = 0;
             enableLogData(libCtrlId(), 0, &err);
             std::string error;
             ctrl()->getLatestEvents(0, 1 + o % 64, kEventFile, error);
             plantFaults(vt8emu::json::array());
             enableLogData(libCtrlId(), 0, &err);
         },
         Answering::Driver, 2, "8"},
        // Discovery's readers on an answer after start-up: the controller
        // information (its mode, OEM, safe mode and serial number), the
        // firmware compatibility queries and the serial number from the
        // function list.
        {"0x01010000",
         [](uint8_t o) {
             uint8_t personality = 0, oem = 0, safeMode = 0, multiFunction = 0;
             std::string serial;
             TriModeControllerExplorer::getInstance()->getControllerMode(libCtrlId(), o & 2, personality, oem,
                                                                         safeMode, multiFunction, serial);
         }},
        {"0x00010000",
         [](uint8_t) {
             uint8_t error = 0, warning = 0;
             TriModeControllerExplorer::getInstance()->getFWCompatibility(libCtrlId(), error, warning);
         },
         Answering::Dcmd, 6},
        {"0x06010000",
         [](uint8_t) {
             std::string serial;
             TriModeControllerExplorer::getInstance()->getControllerSerialNo(libCtrlId(), serial);
         }},
        // The flash component list: each component's and the package's
        // image header uploaded from the copy the controller booted from.
        {"0x07", [](uint8_t) { readFlashComponents(); }, Answering::Mpi, 8},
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

// One answer of the input, as a fault on `opcode` (the scene's command or
// the one its later answers go to); null for the firmware's own.
vt8emu::json answerOf(InputReader& in, const Scene& scene, const char* opcode)
{
    const uint8_t modeByte = in.byte();
    uint8_t mode = modeByte & 3;
    if (scene.answering == Answering::Whole && mode < 2)
        mode = 2;
    if (mode == 0)
        return nullptr;
    if (scene.answering == Answering::Driver) {
        const size_t length = in.word() % 8192;
        return {{"driverCommand", std::stoul(opcode)}, {"once", true}, {"data", {in.hex(length)}}};
    }
    if (scene.answering == Answering::Pel && mode == 1 && (modeByte & 4)) {
        // The log's own list arrives short: its count claims entries that
        // never came.
        vt8emu::json f = {{"pelAction", 3}, {"once", true}, {"transfer", (modeByte & 8) ? "header" : "short"}};
        if (modeByte >> 4 & 3)
            f["skip"] = modeByte >> 4 & 3;
        return f;
    }
    if (scene.answering == Answering::Pel) {
        const std::string data = mode == 1 ? std::string() : in.hex(in.word() % 8192);
        const std::string reply = mode == 3 ? in.hex(in.byte() % 64) : replyFrameHex(in, 0x09);
        return {{"mpiFunction", opcode}, {"once", true}, {"data", {data}}, {"reply", reply}};
    }
    if (scene.answering == Answering::Mpi) {
        std::vector<uint8_t> data = in.bytes(in.word() % 8192);
        // A component image header keeps its size under 32 KiB: the upload
        // takes every segment the size names, which is correct but makes
        // one input last seconds.
        if (std::string(opcode) == "0x07" && data.size() >= 28) {
            data[25] &= 0x7F;
            data[26] = data[27] = 0;
        }
        const std::string reply = mode == 1 ? std::string(64, '0') : in.hex(in.byte() % 64);
        return {{"mpiFunction", opcode}, {"once", true}, {"data", {hexText(data.data(), data.size())}},
                {"reply", reply}};
    }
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

// The host's kernel log as the emulated host gives it: the text's lines (a
// line is ended by a newline or a zero byte; each byte's low seven bits, so
// that the state file holds it as text). Empty: no log lines.
void plantKernelLog(const std::vector<uint8_t>& text)
{
    vt8emu::json lines = vt8emu::json::array();
    std::string line;
    for (uint8_t b : text) {
        if (b == 0 || b == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(b & 0x7F);
        }
    }
    if (!line.empty())
        lines.push_back(line);
    const vt8emu::json planted = lines.empty() ? vt8emu::json() : vt8emu::json(lines);
    vt8emu::State::instance().update([&](vt8emu::json& root) { return replaceMember(root, "kernelLog", planted); });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The RAID controller with controller functions, their profiles,
    // platform security and auto-configuration.
    controller = openEmulatedController("lists", "functions.json");
    rememberInitialController();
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
    if (scene.answering == Answering::KernelLog) {
        const std::vector<uint8_t> text = in.bytes(in.size - in.at);
        plantKernelLog(text);
        scene.run(object);
        plantKernelLog({});
        return 0;
    }
    vt8emu::json faults = vt8emu::json::array();
    // The firmware's own answers before a given one, per command: they pass.
    std::map<std::string, unsigned> passing;
    for (unsigned k = 0; k < scene.answers; ++k) {
        const char* opcode = k > 0 && scene.next ? scene.next : scene.opcode;
        vt8emu::json answer = answerOf(in, scene, opcode);
        if (answer.is_null()) {
            ++passing[opcode];
            continue;
        }
        // A list cut short counts the log's reads of lists alone.
        if (answer.contains("pelAction")) {
            faults.push_back(answer);
            continue;
        }
        if (passing[opcode])
            answer["skip"] = passing[opcode];
        passing[opcode] = 0;
        faults.push_back(answer);
    }
    plantFaults(faults);
    scene.run(object);
    CtrlDataManager::freeAll();
    DriveDataManager::freeAll();
    VolumeDataManager::freeAll();
    ConfigDataManager::freeList();
    plantFaults(vt8emu::json::array());
    if (scene.restores)
        restoreController();
    std::remove(kEventFile);
    return 0;
}
