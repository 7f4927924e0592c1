#include "tests/emulator/EmulatorSupport.h"

#include "emulator/EmuDiagBuffers.h"
#include "emulator/EmuFirmware.h"
#include "emulator/EmuRecords.h"
#include "emulator/EmuState.h"
#include "storagelib/abi/Mpi3Internal.h"
#include "emulator/EmulatorPlatform.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

using emutest::Dcmd;
using emutest::emu;
using emutest::Entry;
using emutest::inChild;
using emutest::le16;
using emutest::le32;
using emutest::le64;
using nlohmann::json;

namespace {

// Started as its own program (see StateFileErrors), the test binary only
// loads the state file and exits.
const bool probeMode = [] {
    if (std::getenv("VT8_EMU_TEST_PROBE")) {
        vt8EmulatorPlatform();
        std::_Exit(0);
    }
    return false;
}();

std::string selfPath()
{
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    buf[n > 0 ? n : 0] = '\0';
    return buf;
}

std::string fixture(const std::string& name) { return vttest::sourcePath("emulator/fixtures/" + name); }

json loadJson(const std::string& path) { return json::parse(vttest::readFile(path)); }

void saveJson(const std::string& path, const json& j)
{
    std::ofstream f(path);
    f << j.dump(1);
}

// A copy of a fixture in a temporary directory, changed by `edit`.
std::string stateCopy(const vttest::TempDir& dir, const std::string& name, const std::function<void(json&)>& edit = {})
{
    json j = loadJson(fixture(name));
    if (edit) edit(j);
    std::string path = dir.file("state.json");
    saveJson(path, j);
    return path;
}

std::vector<uint8_t> zeros(size_t n) { return std::vector<uint8_t>(n, 0); }

Dcmd ctrlInfoRequest()
{
    Dcmd c;
    c.opcode = 0x01010000;
    c.data = {{0, {}},
              {VT8_BUF_TYPE_DATA_IN, zeros(336)},
              {VT8_BUF_TYPE_DATA_IN, zeros(216)},
              {VT8_BUF_TYPE_DATA_IN, zeros(1024)},
              {VT8_BUF_TYPE_DATA_IN, zeros(48)},
              {VT8_BUF_TYPE_DATA_IN, zeros(336)},
              {VT8_BUF_TYPE_DATA_IN, zeros(216)}};
    return c;
}

Dcmd queryListRequest(uint8_t type, size_t length = 1024)
{
    Dcmd c;
    c.opcode = 0x00010000;
    c.mbox[0] = type;
    c.data = {{0, {}}, {VT8_BUF_TYPE_DATA_IN, zeros(length)}};
    return c;
}

int openNode(int n)
{
    char path[64];
    std::snprintf(path, sizeof path, VT8_BSG_NODE_FORMAT, n);
    return emu().open(path, O_RDWR);
}

std::string readAttr(const std::string& path)
{
    int fd = emu().open(path.c_str(), O_RDONLY);
    if (fd < 0) return "<missing>";
    char buf[512];
    ssize_t n = emu().read(fd, buf, sizeof buf);
    emu().close(fd);
    return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

}  // namespace

// A state file that cannot be used stops the program with one line on
// stderr and status 1, whatever is wrong with it.
TEST(EmulatorStateFile, ErrorsEndWithOneLineAndStatusOne)
{
    vttest::TempDir dir;
    struct Case {
        const char* name;
        std::string content;   // empty: the file does not exist
        const char* mention;
        bool whole = false;   // the mention is the whole message after the file's name
    };
    json good = loadJson(fixture("raid.json"));
    auto with = [&](const std::function<void(json&)>& edit) {
        json j = good;
        edit(j);
        return j.dump();
    };
    const Case cases[] = {
        {"missing", "", "cannot open"},
        {"malformed", "{\"controllers\": [ {\"bsgNode\": 0, ", "not valid JSON"},
        {"not an object", "[1, 2]", "top level"},
        {"no controllers", "{}", "\"controllers\""},
        {"controllers not an array", "{\"controllers\": 3}", "must be an array"},
        {"bsgNode a word", with([](json& j) { j["controllers"][0]["bsgNode"] = "zero"; }), "bsgNode"},
        {"bsgNode twice", with([](json& j) { j["controllers"].push_back(j["controllers"][0]); }), "used twice"},
        {"drives an object", with([](json& j) { j["controllers"][0]["drives"] = json::object(); }), "drives"},
        {"sysfs node of two kinds",
         with([](json& j) { j["sysfs"] = {{"bus/pci/devices", {{"entries", json::array()}, {"link", "x"}}}}; }),
         "sysfs[\"bus/pci/devices\"] must be an object of one member"},
        {"sysfs listing of numbers", with([](json& j) { j["sysfs"] = {{"bus", {{"entries", {1, 2}}}}}; }),
         "sysfs[\"bus\"].entries must be an array of names"},
        {"sysfs link a number", with([](json& j) { j["sysfs"] = {{"bus/pci/devices/x", {{"link", 3}}}}; }),
         "sysfs[\"bus/pci/devices/x\"].link must be a text"},
        {"host disk fault with an IOC status",
         with([](json& j) {
             j["controllers"][0]["faults"] = json::array({{{"device", 19}, {"hostDisk", true}, {"iocStatus", 4}}});
         }),
         "faults[0].iocStatus does not go with hostDisk"},
        // A time-out is the IOC's answer: the host's own request never meets one.
        {"host disk fault with a time-out",
         with([](json& j) {
             j["controllers"][0]["faults"] = json::array({{{"device", 19}, {"hostDisk", true}, {"timeout", true}}});
         }),
         "controllers[0].faults[0].timeout does not go with hostDisk (the host's own SCSI request)", true},
        {"unknown field", with([](json& j) { j["controllers"][0]["staticInfo"]["maxLdz"] = 1; }), "maxLdz"},
        {"text for a number", with([](json& j) { j["controllers"][0]["staticInfo"]["maxLds"] = "many"; }), "maxLds"},
        {"number too wide", with([](json& j) { j["controllers"][0]["staticInfo"]["maxPhys"] = 300; }), "maxPhys"},
        {"serial a number", with([](json& j) { j["controllers"][0]["identity"]["serial"] = 5; }), "serial"},
        {"fraction", with([](json& j) { j["controllers"][0]["pci"]["bus"] = 1.5; }), "whole number"},
        {"pci device too big", with([](json& j) { j["controllers"][0]["pci"]["device"] = 32; }), "pci.device"},
        {"drive id twice", with([](json& j) { j["controllers"][0]["drives"][1]["id"] = 10; }), "drives[1].id 10 is used twice"},
        {"drive flag a word", with([](json& j) { j["controllers"][0]["drives"][0]["sed"] = "no"; }), "drives[0].sed"},
        {"fault without answer", with([](json& j) { j["controllers"][0]["faults"] = json::array({{{"dcmd", 1}}}); }), "faults[0]"},
        {"answer of a configuration page",
         with([](json& j) { j["controllers"][0]["faults"] = json::array({{{"configPage", 1}, {"data", {"00"}}}}); }),
         "faults[0].data goes with a dcmd, mpiFunction, pelAction or driverCommand fault"},
        {"answer in no hex",
         with([](json& j) { j["controllers"][0]["faults"] = json::array({{{"dcmd", 1}, {"data", {"", "zz"}}}}); }),
         "faults[0].data[1]"},
        {"MPI answer without its reply frame",
         with([](json& j) { j["controllers"][0]["faults"] = json::array({{{"mpiFunction", 9}, {"data", {"00"}}}}); }),
         "faults[0].data of an MPI function goes with reply"},
        {"another program's change that stands",
         with([](json& j) { j["controllers"][0]["faults"] = json::array({{{"dcmd", 1}, {"meanwhile", {{"spares", json::array()}}}}}); }),
         "faults[0].meanwhile goes with \"once\": true"},
        {"another program's change to no section",
         with([](json& j) {
             j["controllers"][0]["faults"] = json::array({{{"dcmd", 1}, {"once", true}, {"meanwhile", {{"name", "x"}}}}});
         }),
         "faults[0].meanwhile.name: not a configuration section"},
        {"another program's drives of the wrong kind",
         with([](json& j) {
             j["controllers"][0]["faults"] = json::array(
                 {{{"dcmd", 1}, {"once", true}, {"meanwhile", {{"drives", json::array({{{"id", "x"}}})}}}}});
         }),
         "faults[0].meanwhile.drives[0].id"},
        {"another program's snapdump that is no object",
         with([](json& j) {
             j["controllers"][0]["faults"] =
                 json::array({{{"dcmd", 1}, {"once", true}, {"meanwhile", {{"snapdump", json::array()}}}}});
         }),
         "faults[0].meanwhile.snapdump must be an object"},
        {"fault naming an object its status has not",
         with([](json& j) { j["controllers"][0]["faults"] = json::array({{{"dcmd", 1}, {"fwStatus", 2}, {"pdId", 3}}}); }),
         "faults[0].pdId: firmware status 2 names no such object"},
        {"fault naming an object without a status",
         with([](json& j) { j["controllers"][0]["faults"] = json::array({{{"dcmd", 1}, {"errno", "EIO"}, {"ldId", 1}}}); }),
         "faults[0].ldId goes with fwStatus"},
        // Claims about an answer: within the header's fields, and about
        // the firmware's or the expander's own answer only.
        {"claim past 16 bits",
         with([](json& j) { j["controllers"][0]["faults"] = json::array({{{"dcmd", 1}, {"arrayCount", 65536}}}); }),
         "faults[0].arrayCount must be at most 65535"},
        {"claim relative to another field",
         with([](json& j) { j["controllers"][0]["faults"] = json::array({{{"dcmd", 1}, {"arrayElement", "placed-1"}}}); }),
         "faults[0].arrayElement: \"placed-1\" is not a number"},
        {"claim with no step",
         with([](json& j) { j["controllers"][0]["faults"] = json::array({{{"dcmd", 1}, {"arrayPlaced", "placed+x"}}}); }),
         "faults[0].arrayPlaced: \"placed+n\""},
        {"claim of no header type",
         with([](json& j) { j["controllers"][0]["faults"] = json::array({{{"dcmd", 1}, {"arrayType", 8}}}); }),
         "faults[0].arrayType must be a header type"},
        {"claim of another transfer",
         with([](json& j) { j["controllers"][0]["faults"] = json::array({{{"dcmd", 1}, {"transfer", "half"}}}); }),
         "faults[0].transfer must be \"short\" or \"header\""},
        {"claim beside a refusal",
         with([](json& j) {
             j["controllers"][0]["faults"] = json::array({{{"dcmd", 1}, {"transfer", "short"}, {"fwStatus", 3}}});
         }),
         "faults[0].fwStatus does not go with a claim about the answer"},
        {"claim about an MPI function",
         with([](json& j) { j["controllers"][0]["faults"] = json::array({{{"mpiFunction", 9}, {"arrayCount", 2}}}); }),
         "go with a dcmd fault"},
        {"SMP claim past a byte",
         with([](json& j) { j["controllers"][0]["faults"] = json::array({{{"expander", "0x5"}, {"smpDwords", 256}}}); }),
         "faults[0].smpDwords must be at most 255"},
        {"SMP claim beside a result",
         with([](json& j) {
             j["controllers"][0]["faults"] =
                 json::array({{{"expander", "0x5"}, {"smpResponseLength", 2}, {"smpResult", 2}}});
         }),
         "not smpResult or smpResponse"},
        // Sizes the emulator divides by: refused at load, never a crash or a
        // hang in a later command (a drive's sector size, written as a
        // number or a text, a drive group's block size and spans, another
        // program's drives).
        {"drive sector size 0", with([](json& j) { j["controllers"][0]["drives"][0]["sectorSize"] = 0; }),
         "drives[0].sectorSize must not be 0"},
        {"drive sector size 0 as a text",
         with([](json& j) { j["controllers"][0]["drives"][2]["sectorSize"] = "0x0"; }),
         "drives[2].sectorSize must not be 0"},
        {"drive group block size 0",
         with([](json& j) { j["controllers"][0]["driveGroups"][1]["blockSize"] = 0; }),
         "driveGroups[1].blockSize must not be 0"},
        {"drive group of more spans than drives",
         with([](json& j) { j["controllers"][0]["driveGroups"][1]["spans"] = 3; }),
         "driveGroups[1].spans must be at most the number of its drives"},
        {"drive group of spans past any count",
         with([](json& j) { j["controllers"][0]["driveGroups"][0]["spans"] = std::numeric_limits<uint64_t>::max(); }),
         "driveGroups[0].spans must be at most the number of its drives"},
        {"another program's drive of sector size 0",
         with([](json& j) {
             json drives = j["controllers"][0]["drives"];
             drives[0]["sectorSize"] = 0;
             j["controllers"][0]["faults"] =
                 json::array({{{"dcmd", 1}, {"once", true}, {"meanwhile", {{"drives", drives}}}}});
         }),
         "faults[0].meanwhile.drives[0].sectorSize must not be 0"},
        // A list the firmware answers counts its elements in 16 bits: a
        // state whose lists hold more is refused, never answered with a
        // count that wrapped to a small one (65535 is the most, as the long
        // configuration's drive map holds).
        {"drives past a count",
         with([](json& j) {
             json& c = j["controllers"][0];
             c["drives"] = json::array();
             c["drives"].get_ref<json::array_t&>().resize(65536, json::object());
         }),
         "controllers[0].drives hold 65536 elements, more than the 65535 a list holds"},
        {"drives and enclosures past a count",
         with([](json& j) {
             json& c = j["controllers"][0];
             c["drives"] = json::array();
             c["drives"].get_ref<json::array_t&>().resize(65535, json::object());
         }),
         "drives and enclosures make 65536 devices"},
        {"enclosure slots past a count",
         with([](json& j) { j["controllers"][0]["enclosures"][0]["slots"] = 65536; }),
         "enclosures have 65536 slots"},
        {"spans past a count",
         with([](json& j) {
             json& g = j["controllers"][0]["driveGroups"][0];
             g["drives"] = json::array();
             g["drives"].get_ref<json::array_t&>().resize(65535, 10);
             g["spans"] = 65535;
         }),
         "driveGroups make 65536 arrays (one per span)"},
        {"group members past a count",
         with([](json& j) {
             json& g = j["controllers"][0]["driveGroups"][0];
             g["drives"] = json::array();
             g["drives"].get_ref<json::array_t&>().resize(65534, 10);
         }),
         "driveGroups name 65536 members"},
        {"virtual drive spans past a count",
         with([](json& j) {
             json& g = j["controllers"][0]["driveGroups"][0];
             g["drives"] = json::array();
             g["drives"].get_ref<json::array_t&>().resize(40000, 10);
             g["spans"] = 40000;
         }),
         // Virtual drives 0 and 1 lie on group 0, 2 on group 1's one span.
         "virtualDrives lie on 80001 spans"},
        {"dedicated spare maps past a count",
         with([](json& j) {
             json& c = j["controllers"][0];
             json& g = c["driveGroups"][0];
             g["drives"] = json::array();
             g["drives"].get_ref<json::array_t&>().resize(40000, 10);
             g["spans"] = 40000;
             c["virtualDrives"] = json::array();
             c["spares"] = json::array({{{"drive", 18}, {"type", "dedicated"}, {"driveGroups", {0, 0}}}});
         }),
         "spares serve 80000 arrays"},
        {"foreign spans past a count",
         with([](json& j) {
             json g = {{"id", 0}, {"drives", json::array()}, {"spans", 65536}};
             g["drives"].get_ref<json::array_t&>().resize(65536, 10);
             j["controllers"][0]["foreign"] = {{"driveGroups", json::array({g})}};
         }),
         "controllers[0].foreign.driveGroups make 65536 arrays"},
        {"another program's drives past a count",
         with([](json& j) {
             json drives = json::array();
             drives.get_ref<json::array_t&>().resize(65536, json::object());
             j["controllers"][0]["faults"] =
                 json::array({{{"dcmd", 1}, {"once", true}, {"meanwhile", {{"drives", drives}}}}});
         }),
         "faults[0].meanwhile.drives hold 65536 elements"},
        // The records of the controller's features are built at load too.
        {"energy pack value past 64 bits",
         with([](json& j) { j["controllers"][0]["energyPack"]["status"]["voltage"] = "0x1FFFFFFFFFFFFFFFF"; }),
         "energyPack.status.voltage"},
        {"snapdump property unknown",
         with([](json& j) { j["controllers"][0]["snapdump"]["properties"]["saveCount"] = 1; }),
         "snapdump.properties: unknown field \"saveCount\""},
        // raid.json drive index 3 is a SATA drive: ATA has no protection information.
        {"protection on SATA", with([](json& j) { j["controllers"][0]["drives"][3]["protectionType"] = 1; }),
         "drives[3].protectionType needs a SAS or NVMe drive"},
        {"route past the phys", [] {
             json j = loadJson(fixture("expander.json"));
             j["controllers"][0]["enclosures"][0]["expander"]["routes"][0]["phys"].push_back(28);
             return j.dump();
         }(), "routes: each phy must be below numPhys"},
    };
    for (const Case& c : cases) {
        std::string path = dir.file(std::string(c.name) + ".json");
        if (!c.content.empty()) dir.write(std::string(c.name) + ".json", c.content);
        vttest::RunOptions o;
        o.cwd = dir.path();
        o.env = {{"VT8_EMU_TEST_PROBE", "1"}, {"VT8_EMULATOR", path}};
        vttest::RunResult r = vttest::run(selfPath(), {}, o);
        EXPECT_EQ(r.exitCode, 1) << c.name;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
        EXPECT_EQ(r.err.rfind("vt8 emulator: ", 0), 0u) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.mention), std::string::npos) << c.name << ": " << r.err;
        if (c.whole) {
            EXPECT_EQ(r.err, "vt8 emulator: " + path + ": " + c.mention + "\n") << c.name;
        }
    }
    // Every fixture loads.
    for (const char* name : {"raid.json", "raid-oem.json", "hba.json", "two-raid.json", "large.json", "states/fault.json",
                             "states/reset.json", "states/not-recoverable.json", "states/unknown.json",
                             "expander68.json"}) {
        vttest::RunOptions o;
        o.cwd = dir.path();
        o.env = {{"VT8_EMU_TEST_PROBE", "1"}, {"VT8_EMULATOR", fixture(name)}};
        vttest::RunResult r = vttest::run(selfPath(), {}, o);
        EXPECT_EQ(r.exitCode, 0) << name << ": " << r.err;
    }
}

// The large fixture loads (its loading time is measured in bench/, not
// asserted here: a loaded machine would make a timed check flaky).
TEST(EmulatorStateFile, LargeFixtureLoads)
{
    auto r = inChild(fixture("large.json"), "", [] {
        vt8EmulatorPlatform();
        return 0;
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// Only the emulated controllers' nodes open; the library's other
// candidates do not exist.
TEST(EmulatorNodes, OpenAndSysfsFollowTheStateFile)
{
    auto r = inChild(fixture("two-raid.json"), "", [] {
        int a = openNode(0), b = openNode(1);
        EMU_CHECK(a >= 0 && b >= 0);
        errno = 0;
        EMU_CHECK(openNode(2) == -1 && errno == ENOENT);
        errno = 0;
        EMU_CHECK(emu().open("/dev/nvme0", O_RDWR) == -1 && errno == ENOENT);
        errno = 0;
        EMU_CHECK(emu().open(VT8_LEGACY_NODE, O_RDWR) == -1 && errno == ENOENT);

        // SCSI hosts: the driver's name and the node's rank.
        void* d = emu().opendir("/sys/class/scsi_host");
        EMU_CHECK(d != nullptr);
        std::vector<std::string> names;
        while (const char* n = d ? emu().readdir(d) : nullptr) names.push_back(n);
        if (d) emu().closedir(d);
        EMU_CHECK((names == std::vector<std::string>{".", "..", "host4", "host5"}));
        EMU_CHECK(readAttr("/sys/class/scsi_host/host5/proc_name") == "mpi3kv\n");
        EMU_CHECK(readAttr("/sys/class/scsi_host/host5/unique_id") == "1\n");
        EMU_CHECK(readAttr("/sys/class/scsi_host/host4/adp_state") == "1\n");

        // PCI: a link per device to a directory with its config space.
        const char* link = "/sys/bus/pci/devices/0000:18:00.0";
        EMU_CHECK(emu().isDirectory(link) == 0);
        char target[256] = {};
        ssize_t n = emu().readlink(link, target, sizeof target - 1);
        EMU_CHECK(n > 0 && std::string(target) == "../../../devices/pci0000:18/0000:18:00.0");
        EMU_CHECK(emu().isDirectory("/sys/devices/pci0000:18/0000:18:00.0") == 1);
        std::string cfg = readAttr("/sys/devices/pci0000:18/0000:18:00.0/config");
        EMU_CHECK(cfg.size() == 256);
        if (cfg.size() == 256) {
            const auto* p = reinterpret_cast<const uint8_t*>(cfg.data());
            EMU_CHECK(le16(p) == 0x1000);
            // Walk the capabilities to PCI Express; link status holds x8.
            uint8_t at = p[0x34];
            int hops = 0;
            while (at && p[at] != 0x10 && hops++ < 48) at = p[at + 1];
            EMU_CHECK(at != 0 && p[at] == 0x10);
            EMU_CHECK(((le16(p + at + 0x12) >> 4) & 0x3F) == 8);
        }
        EMU_CHECK(emu().isDirectory("/sys/bus/pci/devices/0000:99:00.0") == -1);
        // The same tree under the mount SYSFS_PATH names.
        setenv("SYSFS_PATH", "/mnt/sysfs///", 1);
        EMU_CHECK(emu().isDirectory("/mnt/sysfs/class/scsi_host/host4") == 1);
        EMU_CHECK(readAttr("/mnt/sysfs/class/scsi_host/host4/unique_id") == "0\n");
        EMU_CHECK(readAttr("/sys/class/scsi_host/host4/adp_state") == "1\n");
        unsetenv("SYSFS_PATH");

        // Adapter information matches the state file.
        std::vector<uint8_t> info(sizeof(Vt8AdapterInfo));
        EMU_CHECK(emutest::sendDriverCommand(b, 1, VT8_DRV_CMD_ADAPTER_INFO, &info, nullptr) == 0);
        Vt8AdapterInfo ai;
        std::memcpy(&ai, info.data(), sizeof ai);
        EMU_CHECK(ai.BusNumber == 0x18 && ai.adp_state == 1 && ai.PciDeviceId == 0xA5 && ai.AdapterType == 1);
        EMU_CHECK(std::string(ai.driverName) == "mpi3kv");
        emu().close(a);
        emu().close(b);
        return 0;
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// Nodes the state file plants under the sysfs mount replace the built ones
// at their paths only: a listing, a link's text, a file, a node taken away.
TEST(EmulatorNodes, PlantedSysfsNodesStandInForTheBuiltOnes)
{
    vttest::TempDir dir;
    const std::string state = stateCopy(dir, "two-raid.json", [](json& j) {
        j["sysfs"] = {{"bus/pci/devices", {{"entries", {"0000:18:00.0", "odd"}}}},
                      {"bus/pci/devices/odd", {{"link", "./x/../../y"}}},
                      {"class/scsi_host/host5/proc_name", {{"content", "other\n"}}},
                      {"class/scsi_host/host4", {{"missing", true}}}};
    });
    auto r = inChild(state, "", [] {
        std::vector<std::string> names;
        void* d = emu().opendir("/sys/bus/pci/devices");
        while (const char* n = d ? emu().readdir(d) : nullptr) names.push_back(n);
        if (d) emu().closedir(d);
        EMU_CHECK((names == std::vector<std::string>{".", "..", "0000:18:00.0", "odd"}));
        char target[256] = {};
        EMU_CHECK(emu().readlink("/sys/bus/pci/devices/odd", target, sizeof target - 1) == 11);
        EMU_CHECK(std::string(target) == "./x/../../y");
        // Below a planted path, and beside it, the built nodes.
        std::memset(target, 0, sizeof target);
        emu().readlink("/sys/bus/pci/devices/0000:18:00.0", target, sizeof target - 1);
        EMU_CHECK(std::string(target) == "../../../devices/pci0000:18/0000:18:00.0");
        EMU_CHECK(readAttr("/sys/class/scsi_host/host5/proc_name") == "other\n");
        EMU_CHECK(readAttr("/sys/class/scsi_host/host5/unique_id") == "1\n");
        EMU_CHECK(emu().isDirectory("/sys/class/scsi_host/host4") == -1);
        EMU_CHECK(readAttr("/sys/class/scsi_host/host4/adp_state") == "1\n");
        return 0;
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// The controller information command with hand-built packets: every
// buffer is written (none keeps the library's 0xFF fill), headers say
// "filled", the response reports each transfer.
TEST(EmulatorDcmd, ControllerInformationRoundTrip)
{
    auto r = inChild(fixture("raid.json"), "", [] {
        int fd = openNode(0);
        Dcmd c = ctrlInfoRequest();
        EMU_CHECK(emutest::sendDcmd(fd, 0, c) == 0);
        EMU_CHECK(c.response.fwStatus == 0);
        EMU_CHECK(c.responseBytes[27] == 7);
        const uint32_t expected[] = {0, 336, 216, 8, 48, 336, 216};
        for (int i = 0; i < 7; ++i) EMU_CHECK(le32(c.responseBytes.data() + 28 + 4 * i) == expected[i]);
        EMU_CHECK(c.reply[0] == MPI3_REPLY_KIND_STATUS && le16(c.reply.data() + 4) == 0);
        const std::vector<uint8_t>& st = c.data[1].data;
        const std::vector<uint8_t>& mask = c.data[5].data;
        EMU_CHECK(st[0] == VT8_HEADER_FILLED_SINGLE && le32(st.data() + 4) == 336);
        EMU_CHECK(le16(st.data() + 218) == 240);            // maxLds: a RAID controller
        EMU_CHECK(st[282] == 1);                             // OEM id
        EMU_CHECK(std::string(reinterpret_cast<const char*>(st.data() + 298), 10) == "SK04512345");
        EMU_CHECK(le64(st.data() + 64) == 0x500062B2012A4C00ull);
        EMU_CHECK(st[22] == 0x3B);
        EMU_CHECK((st[133] & 0x04) != 0);                    // time-outs can be asked
        EMU_CHECK(mask[0] == VT8_HEADER_FILLED_SINGLE && le16(mask.data() + 218) == 1 && mask[298] == 1);
        EMU_CHECK(c.data[3].data[0] == VT8_HEADER_FILLED_ARRAY);
        EMU_CHECK(c.data[2].data[0] == VT8_HEADER_FILLED_SINGLE);
        EMU_CHECK(std::string(reinterpret_cast<const char*>(c.data[2].data.data() + 44)) == "8.12.1.0-00000-00007");
        // Nothing of the 0xFF fill survives anywhere.
        for (const Entry& e : c.data)
            for (size_t i = 0; i + 3 < e.data.size(); ++i)
                if (e.data[i] == 0xFF && e.data[i + 1] == 0xFF && e.data[i + 2] == 0xFF && e.data[i + 3] == 0xFF) {
                    EMU_CHECK(!"0xFF fill left in a buffer");
                    break;
                }

        // The fresh-reference form: only the static information.
        Dcmd one;
        one.opcode = 0x01010000;
        one.data = {{0, {}}, {VT8_BUF_TYPE_DATA_IN, zeros(336)}};
        EMU_CHECK(emutest::sendDcmd(fd, 0, one) == 0);
        EMU_CHECK(one.responseBytes[27] == 2 && le32(one.responseBytes.data() + 32) == 336);
        EMU_CHECK(one.data[1].data[0] == VT8_HEADER_FILLED_SINGLE);
        return 0;
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// The records an answer is made from are kept only while the state stands
// still: a change made in the process shows in its next answer, and the
// saved change in the first answer of the next process.
TEST(EmulatorDcmd, AnAnswerFollowsAChangeOfTheState)
{
    vttest::TempDir dir;
    const std::string path = stateCopy(dir, "raid.json");
    auto r = inChild(path, "", [] {
        int fd = openNode(0);
        for (int round = 0; round < 2; ++round) {
            Dcmd c = ctrlInfoRequest();
            EMU_CHECK(emutest::sendDcmd(fd, 0, c) == 0 && c.data[1].data[282] == 1);   // OEM id
        }
        vt8emu::State::instance().update([](json& root) {
            root["controllers"][0]["identity"]["oemId"] = 7;
            return true;
        });
        Dcmd c = ctrlInfoRequest();
        EMU_CHECK(emutest::sendDcmd(fd, 0, c) == 0 && c.data[1].data[282] == 7);
        return 0;
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
    r = inChild(path, "", [] {
        Dcmd c = ctrlInfoRequest();
        EMU_CHECK(emutest::sendDcmd(openNode(0), 0, c) == 0 && c.data[1].data[282] == 7);
        return 0;
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// Commands the firmware does not know fail honestly; query lists follow
// the bitmap layout; arrays follow the two-call protocol.
TEST(EmulatorDcmd, UnknownOpcodeQueryListsAndArrays)
{
    auto r = inChild(fixture("raid.json"), "", [] {
        int fd = openNode(0);
        Dcmd unknown;
        unknown.opcode = 0x7F7F0000;
        unknown.data = {{0, {}}, {VT8_BUF_TYPE_DATA_IN, zeros(64)}};
        EMU_CHECK(emutest::sendDcmd(fd, 0, unknown) == 0);
        EMU_CHECK(unknown.response.fwStatus == 0x06 && unknown.response.fwExtStatus[0] == 0x7F7F0000);
        EMU_CHECK(le32(unknown.responseBytes.data() + 32) == 0);
        EMU_CHECK(unknown.data[1].data == zeros(64));

        struct QueryCase {
            uint8_t type;
            uint16_t validBits;
            std::vector<unsigned> set;
        };
        const QueryCase cases[] = {
            {1, 32, {}},                                     // no compatibility error
            {2, 32, {}},                                     // no compatibility warning
            {16, 1024, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
            {25, 1024, {16, 17}},                            // unconfigured good drives
            {64, 256, {0, 1, 2}},
        };
        for (const QueryCase& q : cases) {
            Dcmd c = queryListRequest(q.type);
            EMU_CHECK(emutest::sendDcmd(fd, 0, c) == 0);
            EMU_CHECK(c.response.fwStatus == 0);
            const std::vector<uint8_t>& b = c.data[1].data;
            EMU_CHECK(le16(b.data()) == q.validBits);
            std::vector<unsigned> got;
            for (unsigned bit = 0; bit < q.validBits; ++bit)
                if (b[4 + bit / 8] & (1u << (bit % 8))) got.push_back(bit);
            EMU_CHECK(got == q.set);
            EMU_CHECK(le32(c.responseBytes.data() + 32) == 4 + 4 * ((q.validBits + 31) / 32u));
        }
        Dcmd bad = queryListRequest(99);
        EMU_CHECK(emutest::sendDcmd(fd, 0, bad) == 0 && bad.response.fwStatus == 0x86);

        // Time-outs: the array does not fit a header-only buffer; the count
        // says how many to ask for.
        Dcmd t;
        t.opcode = 0x0C010000;
        t.data = {{0, {}}, {VT8_BUF_TYPE_DATA_IN, zeros(24)}, {VT8_BUF_TYPE_DATA_IN, zeros(24)}, {VT8_BUF_TYPE_DATA_IN, zeros(8)}};
        EMU_CHECK(emutest::sendDcmd(fd, 0, t) == 0);
        const std::vector<uint8_t>& value = t.data[1].data;
        EMU_CHECK(value[0] == VT8_HEADER_FILLED_SINGLE && le16(value.data() + 8) == 180 && le16(value.data() + 16) == 520);
        const std::vector<uint8_t>& arr = t.data[3].data;
        EMU_CHECK(arr[0] == VT8_HEADER_FILLED_ARRAY && le16(arr.data() + 2) == 2 && le16(arr.data() + 4) == 0 &&
                  le16(arr.data() + 6) == 16);
        t.data[3].data = zeros(8 + 2 * 16);
        t.data[1].data.clear();
        t.data[2].data.clear();
        t.data[1].type = t.data[2].type = VT8_BUF_TYPE_DATA_IN;
        EMU_CHECK(emutest::sendDcmd(fd, 0, t) == 0);
        const std::vector<uint8_t>& full = t.data[3].data;
        EMU_CHECK(le16(full.data() + 4) == 2 && le32(full.data() + 8 + 8) == 0x04020000 && le16(full.data() + 8 + 12) == 600);
        return 0;
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// Configuration pages, IOC Facts and print strings as discovery asks them.
TEST(EmulatorMpi, FactsPagesAndPrintStrings)
{
    auto r = inChild(fixture("raid.json"), "", [] {
        int fd = openNode(0);
        // IOC Facts: kind 1, personality RAID.
        std::vector<Entry> facts = {{VT8_BUF_TYPE_MPI_REPLY_OR_STATUS, zeros(20)}, {VT8_BUF_TYPE_DATA_IN, zeros(112)}};
        std::vector<uint8_t> msg(16, 0);
        msg[3] = MPI3_FUNCTION_IOC_FACTS;
        EMU_CHECK(emutest::sendMpi(fd, 0, facts, msg) == 0);
        EMU_CHECK(facts[0].data[0] == MPI3_REPLY_KIND_STATUS && le16(facts[0].data.data() + 4) == 0);
        EMU_CHECK((le32(facts[1].data.data() + 68) & 0xF) == 2 && le16(facts[1].data.data() + 32) == 0);

        auto page = [&](uint8_t type, uint8_t number, uint8_t action, size_t length, std::vector<uint8_t>& out) {
            std::vector<Entry> e = {{VT8_BUF_TYPE_MPI_REPLY_OR_STATUS, zeros(20)}, {VT8_BUF_TYPE_DATA_IN, zeros(length)}};
            Mpi3ConfigRequest req{};
            req.header.function = MPI3_FUNCTION_CONFIG;
            req.PageType = type;
            req.PageNumber = number;
            req.Action = action;
            req.PageLength = static_cast<uint16_t>(length / 4);
            std::vector<uint8_t> m(32);
            std::memcpy(m.data(), &req, 32);
            int rc = emutest::sendMpi(fd, 0, e, m);
            out = e[1].data;
            return rc == 0 && e[0].data[0] == MPI3_REPLY_KIND_STATUS ? le16(e[0].data.data() + 4) : 0xFFFF;
        };
        std::vector<uint8_t> p;
        // Manufacturing page 5: header first, then the page with the SAS address at 16.
        EMU_CHECK(page(1, 5, 0, 8, p) == 0);
        uint16_t words = le16(p.data() + 4);
        EMU_CHECK(words >= 6);
        EMU_CHECK(page(1, 5, 2, 4u * words, p) == 0);
        EMU_CHECK(le64(p.data() + 16) == 0x500062B2012A4C00ull && p[2] == 5);
        // Manufacturing page 1: VPD with the serial under "SN".
        EMU_CHECK(page(1, 1, 2, 528, p) == 0);
        EMU_CHECK(p[16] == 0x82);
        std::string vpd(reinterpret_cast<const char*>(p.data() + 16), 512);
        EMU_CHECK(vpd.find(std::string("SN\x0A") + "SK04512345") != std::string::npos);
        EMU_CHECK(page(1, 0, 2, 448, p) == 0 && std::string(reinterpret_cast<const char*>(p.data() + 112)) == "SK04512345");
        // A page the firmware does not have.
        EMU_CHECK(page(0x21, 3, 2, 64, p) == 0x22);

        // Print strings: the firmware's own (event log cleared, patrol read)
        // and those of the fixture's events, ascending by code, all in one
        // chunk (no residual).
        std::vector<Entry> pel = {{VT8_BUF_TYPE_MPI_REPLY_OR_STATUS, zeros(32)}, {VT8_BUF_TYPE_DATA_IN, std::vector<uint8_t>(4096, 0xAB)}};
        Mpi3PELRequest preq{};
        preq.header.function = MPI3_FUNCTION_PERSISTENT_EVENT_LOG;
        preq.Action = MPI3_PEL_ACTION_GET_PRINT_STRINGS;
        std::vector<uint8_t> pm(32);
        std::memcpy(pm.data(), &preq, 32);
        EMU_CHECK(emutest::sendMpi(fd, 0, pel, pm) == 0);
        EMU_CHECK(pel[0].data[0] == MPI3_REPLY_KIND_FRAME && le16(pel[0].data.data() + 4 + 10) == 0);
        const uint8_t* chunk = pel[1].data.data();
        uint32_t count = le32(chunk);
        EMU_CHECK(count >= 6 && le32(chunk + 4) == 0);
        size_t at = 16;
        int lastCode = -1;
        std::string cleared;
        for (uint32_t n = 0; n < count; ++n) {
            EMU_CHECK(at + 8 <= 4096);
            uint16_t code = le16(chunk + at);
            size_t length = le16(chunk + at + 2);
            size_t text = at + 8 + 4 * chunk[at + 4];
            EMU_CHECK(static_cast<int>(code) > lastCode && text + length <= 4096);
            if (code == 4) cleared.assign(reinterpret_cast<const char*>(chunk + text), length);
            lastCode = code;
            at = text + length;
        }
        EMU_CHECK(cleared == "Event log cleared");
        return 0;
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// A fault list or an adapter state that another process saves reaches the
// next request of a process that has answered requests before it.
TEST(EmulatorFaults, AnotherProcessSaveReachesTheNextRequest)
{
    vttest::TempDir dir;
    std::string path = stateCopy(dir, "raid.json");
    auto r = inChild(path, "", [&] {
        int fd = openNode(0);
        Dcmd c = ctrlInfoRequest();
        EMU_CHECK(emutest::sendDcmd(fd, 0, c) == 0 && c.response.fwStatus == 0);
        vt8emu::State other(path);
        other.update([](vt8emu::json& root) {
            root["controllers"][0]["faults"] = json::array({{{"dcmd", "0x01010000"}, {"errno", "EIO"}}});
            return true;
        });
        c = ctrlInfoRequest();
        errno = 0;
        EMU_CHECK(emutest::sendDcmd(fd, 0, c) == -1 && errno == EIO);
        other.update([](vt8emu::json& root) {
            root["controllers"][0].erase("faults");
            root["controllers"][0]["adapterState"] = VT8_DRV_ADP_FAULT;
            return true;
        });
        c = ctrlInfoRequest();
        errno = 0;
        EMU_CHECK(emutest::sendDcmd(fd, 0, c) == -1 && errno == EAGAIN);
        other.update([](vt8emu::json& root) {
            root["controllers"][0]["adapterState"] = 1;
            return true;
        });
        c = ctrlInfoRequest();
        EMU_CHECK(emutest::sendDcmd(fd, 0, c) == 0 && c.response.fwStatus == 0);
        return 0;
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// Faults from the state file: a one-shot fault answers once and leaves the
// saved state; a standing one answers every time and leaves the file alone.
TEST(EmulatorFaults, OnceAndAlways)
{
    vttest::TempDir dir;
    std::string path = stateCopy(dir, "raid.json", [](json& j) {
        j["controllers"][0]["faults"] = json::array({
            {{"dcmd", "0x01010000"}, {"errno", "EAGAIN"}, {"once", true}},
            {{"dcmd", "0x00010000"}, {"fwStatus", 3}, {"extStatus", "0x35"}, {"reasonCode", 8}},
            {{"dcmd", "0x0C010000"}, {"fwStatus", 6}, {"extStatus", "0x0C010000"}},
            {{"mpiFunction", "0x10"}, {"iocStatus", "0x0022"}, {"iocLogInfo", "0x12345678"}},
            {{"driverCommand", 1}, {"adapterState", 3}, {"once", true}},
        });
    });
    auto r = inChild(path, "", [] {
        int fd = openNode(0);
        Dcmd c = ctrlInfoRequest();
        errno = 0;
        EMU_CHECK(emutest::sendDcmd(fd, 0, c) == -1 && errno == EAGAIN);
        c = ctrlInfoRequest();
        EMU_CHECK(emutest::sendDcmd(fd, 0, c) == 0 && c.response.fwStatus == 0);
        for (int i = 0; i < 2; ++i) {
            Dcmd q = queryListRequest(1);
            EMU_CHECK(emutest::sendDcmd(fd, 0, q) == 0);
            EMU_CHECK(q.response.fwStatus == 3 && q.response.fwExtStatus[0] == 0x00080035);
            EMU_CHECK(le32(q.responseBytes.data() + 32) == 0);
        }
        // Without a reason code the extended status keeps all 32 bits.
        Dcmd t = ctrlInfoRequest();
        t.opcode = 0x0C010000;
        EMU_CHECK(emutest::sendDcmd(fd, 0, t) == 0);
        EMU_CHECK(t.response.fwStatus == 6 && t.response.fwExtStatus[0] == 0x0C010000);
        std::vector<Entry> e = {{VT8_BUF_TYPE_MPI_REPLY_OR_STATUS, zeros(20)}, {VT8_BUF_TYPE_DATA_IN, zeros(448)}};
        std::vector<uint8_t> m(32, 0);
        m[3] = MPI3_FUNCTION_CONFIG;
        m[14] = 1;
        m[15] = 2;
        EMU_CHECK(emutest::sendMpi(fd, 0, e, m) == 0);
        EMU_CHECK(le16(e[0].data.data() + 4) == 0x22 && le32(e[0].data.data() + 8) == 0x12345678);
        // The adapter-state fault shows in the adapter information and in sysfs.
        std::vector<uint8_t> info(sizeof(Vt8AdapterInfo));
        EMU_CHECK(emutest::sendDriverCommand(fd, 0, VT8_DRV_CMD_ADAPTER_INFO, &info, nullptr) == 0);
        EMU_CHECK(info[36] == 3);
        EMU_CHECK(readAttr("/sys/class/scsi_host/host4/adp_state") == "3\n");
        // Asking the state again still sees it; any other request ends it.
        EMU_CHECK(emutest::sendDriverCommand(fd, 0, VT8_DRV_CMD_ADAPTER_INFO, &info, nullptr) == 0);
        EMU_CHECK(info[36] == 3);
        std::vector<uint8_t> count(4);
        EMU_CHECK(emutest::sendDriverCommand(fd, 0, VT8_DRV_CMD_CHANGE_COUNT, &count, nullptr) == 0);
        EMU_CHECK(emutest::sendDriverCommand(fd, 0, VT8_DRV_CMD_ADAPTER_INFO, &info, nullptr) == 0);
        EMU_CHECK(info[36] == 1);
        return 0;
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
    json after = loadJson(path);
    ASSERT_EQ(after["controllers"][0]["faults"].size(), 3u);
    EXPECT_EQ(after["controllers"][0]["faults"][0]["dcmd"], "0x00010000");
    EXPECT_EQ(after["controllers"][0]["faults"][1]["dcmd"], "0x0C010000");
    EXPECT_EQ(after["controllers"][0]["faults"][2]["mpiFunction"], "0x10");

    // With only standing faults left, answering never rewrites the file.
    struct stat before {};
    stat(path.c_str(), &before);
    auto r2 = inChild(path, "", [] {
        int fd = openNode(0);
        Dcmd q = queryListRequest(1);
        EMU_CHECK(emutest::sendDcmd(fd, 0, q) == 0 && q.response.fwStatus == 3);
        Dcmd c = ctrlInfoRequest();
        EMU_CHECK(emutest::sendDcmd(fd, 0, c) == 0 && c.response.fwStatus == 0);
        return 0;
    });
    EXPECT_EQ(r2.exitCode, 0) << r2.err;
    struct stat now {};
    stat(path.c_str(), &now);
    EXPECT_EQ(before.st_ino, now.st_ino);
    EXPECT_EQ(before.st_mtim.tv_nsec, now.st_mtim.tv_nsec);
}

// Answers given whole arrive as they stand, whatever they claim: a firmware
// command's data buffers by their place in the packet, a driver answer, an
// MPI reply frame with its data, and a configuration page whose header
// claims more than the page holds.
TEST(EmulatorFaults, AnswersGivenWholeArriveAsTheyStand)
{
    vttest::TempDir dir;
    std::string path = stateCopy(dir, "raid.json", [](json& j) {
        json& c = j["controllers"][0];
        c["faults"] = json::array({
            {{"dcmd", "0x010E0300"}, {"once", true}, {"data", {"", "", "3a00ffff0100400007"}}},
            {{"driverCommand", VT8_DRV_CMD_QUERY_HDB}, {"once", true}, {"data", {"c8"}}},
            {{"mpiFunction", "0x83"}, {"once", true}, {"data", {"414243"}}, {"reply", "0000008300"}},
        });
        c["configPages"] = json::array({{{"type", 1}, {"number", 5}, {"raw", true}, {"hex", "00000500ff00010008"}}});
    });
    auto r = inChild(path, "", [] {
        int fd = openNode(0);
        // The snapdump list: its one buffer is the packet's last.
        Dcmd c = queryListRequest(0, 32);
        c.opcode = 0x010E0300;
        EMU_CHECK(emutest::sendDcmd(fd, 0, c) == 0 && c.response.fwStatus == 0);
        const std::vector<uint8_t>& list = c.data[1].data;
        EMU_CHECK(list[0] == 0x3A && le16(list.data() + 2) == 0xFFFF && le16(list.data() + 6) == 0x40 && list[8] == 7);
        EMU_CHECK(le32(c.responseBytes.data() + 32) == 9);
        // Taken once: the next read is the firmware's own list, which is empty.
        c = queryListRequest(0, 32);
        c.opcode = 0x010E0300;
        EMU_CHECK(emutest::sendDcmd(fd, 0, c) == 0 && le16(c.data[1].data.data() + 2) == 0);

        std::vector<uint8_t> hdb(sizeof(Vt8HdbStatus), 0xEE);
        EMU_CHECK(emutest::sendDriverCommand(fd, 0, VT8_DRV_CMD_QUERY_HDB, &hdb, nullptr) == 0);
        EMU_CHECK(hdb[0] == 0xC8 && hdb[1] == 0);

        std::vector<Entry> up = {{VT8_BUF_TYPE_MPI_REPLY_OR_STATUS, zeros(40)}, {VT8_BUF_TYPE_DATA_IN, zeros(8)}};
        std::vector<uint8_t> m(24, 0);
        m[3] = MPI3_FUNCTION_DIAG_BUFFER_UPLOAD;
        m[12] = 0x30;
        EMU_CHECK(emutest::sendMpi(fd, 0, up, m) == 0);
        EMU_CHECK(up[1].data[0] == 'A' && up[1].data[2] == 'C' && up[1].data[3] == 0);
        EMU_CHECK(up[0].data[0] == MPI3_REPLY_KIND_FRAME && up[0].data[4 + 3] == 0x83);

        std::vector<Entry> e = {{VT8_BUF_TYPE_MPI_REPLY_OR_STATUS, zeros(20)}, {VT8_BUF_TYPE_DATA_IN, zeros(16)}};
        Mpi3ConfigRequest req{};
        req.header.function = MPI3_FUNCTION_CONFIG;
        req.PageType = 1;
        req.PageNumber = 5;
        req.Action = MPI3_CONFIG_ACTION_READ_CURRENT;
        std::vector<uint8_t> pm(reinterpret_cast<uint8_t*>(&req), reinterpret_cast<uint8_t*>(&req) + sizeof req);
        EMU_CHECK(emutest::sendMpi(fd, 0, e, pm) == 0);
        EMU_CHECK(le16(e[1].data.data() + 4) == 0xFF && e[1].data[6] == 1 && e[1].data[8] == 8 && e[1].data[9] == 0);
        return 0;
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// The fields in which a firmware status names an object hold 0xFFFF
// ("none") unless the fault gives those bytes or names the object; a status
// that names no object keeps its words as the fault gives them.
TEST(EmulatorFaults, AFirmwareStatusNamesNoObjectUnlessTheFaultDoes)
{
    struct Case {
        json fault;   // without its opcode
        uint32_t ext0, ext1;
    };
    const std::vector<Case> cases = {
        {{{"fwStatus", 3}}, 0xFFFF0000, 0},
        {{{"fwStatus", 3}, {"extStatus", "0x35"}}, 0xFFFF0035, 0},
        {{{"fwStatus", 3}, {"extStatus", "0x35"}, {"pdId", 40}}, 0x00280035, 0},
        // A wider extended status, or a reason code, gives the bytes itself.
        {{{"fwStatus", 3}, {"extStatus", "0x00050035"}}, 0x00050035, 0},
        {{{"fwStatus", 3}, {"extStatus", "0x35"}, {"reasonCode", 8}}, 0x00080035, 0},
        {{{"fwStatus", 9}, {"extStatus", 7}}, 0xFFFF0007, 0},
        {{{"fwStatus", 9}, {"extStatus", 7}, {"pdId", 6}}, 0x00060007, 2},
        {{{"fwStatus", 9}, {"extStatus", 7}, {"ldId", 4}}, 0x00040007, 1},
        {{{"fwStatus", 11}, {"extStatus2", "0x00070000"}}, 0, 0x00070000},
        {{{"fwStatus", 11}}, 0, 0x0000FFFF},
        {{{"fwStatus", 11}, {"pdId", 41}, {"extStatus2", "0x00070000"}}, 0, 0x00070029},
        {{{"fwStatus", 12}}, 0xFFFF0000, 0x0000FFFF},
        {{{"fwStatus", 12}, {"ldId", 4}}, 0x00040000, 0x0000FFFF},
        {{{"fwStatus", 16}, {"extStatus2", 1}}, 0xFFFFFFFF, 1},
        {{{"fwStatus", 16}, {"pdId", 53}, {"secondPdId", 40}}, 0x00280035, 0},
        {{{"fwStatus", 2}, {"extStatus", 54}}, 54, 0},
        {{{"fwStatus", 15}, {"extStatus", 3}, {"extStatus2", "0x00010002"}}, 3, 0x00010002},
    };
    vttest::TempDir dir;
    std::string path = stateCopy(dir, "raid.json", [&](json& j) {
        json faults = json::array();
        for (size_t i = 0; i < cases.size(); ++i) {
            json f = cases[i].fault;
            f["dcmd"] = 0x7F000000 + i;
            faults.push_back(f);
        }
        j["controllers"][0]["faults"] = faults;
    });
    auto r = inChild(path, "", [&] {
        int fd = openNode(0);
        for (size_t i = 0; i < cases.size(); ++i) {
            Dcmd c = ctrlInfoRequest();
            c.opcode = static_cast<uint32_t>(0x7F000000 + i);
            EMU_CHECK(emutest::sendDcmd(fd, 0, c) == 0);
            if (c.response.fwExtStatus[0] != cases[i].ext0 || c.response.fwExtStatus[1] != cases[i].ext1)
                std::fprintf(stderr, "%s: 0x%08X 0x%08X\n", cases[i].fault.dump().c_str(), c.response.fwExtStatus[0],
                             c.response.fwExtStatus[1]);
            EMU_CHECK(c.response.fwStatus == cases[i].fault["fwStatus"].get<int>());
            EMU_CHECK(c.response.fwExtStatus[0] == cases[i].ext0 && c.response.fwExtStatus[1] == cases[i].ext1);
        }
        return 0;
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// A fault reaches any request of its target: "skip" lets that many pass
// first. A notice fault carries the command out before it answers, and the
// request log marks each request that changed the saved state.
TEST(EmulatorFaults, SkipReachesAnyPositionAndANoticeIsCarriedOut)
{
    vttest::TempDir dir;
    std::string log = dir.file("requests.jsonl");
    std::string path = stateCopy(dir, "raid.json", [](json& j) {
        j["controllers"][0]["faults"] = json::array({
            {{"dcmd", "0x00010000"}, {"errno", "EIO"}, {"once", true}, {"skip", 2}},
            {{"dcmd", "0x01020200"}, {"fwStatus", 2}, {"extStatus", 2}, {"carriedOut", true}, {"once", true}},
        });
    });
    auto r = inChild(path, log, [] {
        int fd = openNode(0);
        for (int i = 0; i < 4; ++i) {
            Dcmd q = queryListRequest(1);
            errno = 0;
            int rc = emutest::sendDcmd(fd, 0, q);
            EMU_CHECK(i == 2 ? rc == -1 && errno == EIO : rc == 0 && q.response.fwStatus == 0);
        }
        Dcmd g;
        g.opcode = 0x01020100;
        g.data = {{0, {}}, {VT8_BUF_TYPE_DATA_IN, zeros(136)}};
        EMU_CHECK(emutest::sendDcmd(fd, 0, g) == 0 && g.response.fwStatus == 0);
        std::vector<uint8_t> props = g.data[1].data;
        props[28] = 61;   // rebuild rate
        Dcmd s;
        s.opcode = 0x01020200;
        s.data = {{0, {}}, {VT8_BUF_TYPE_DATA_OUT, props}};
        EMU_CHECK(emutest::sendDcmd(fd, 0, s) == 0 && s.response.fwStatus == 2 && s.response.fwExtStatus[0] == 2);
        return 0;
    });
    ASSERT_EQ(r.exitCode, 0) << r.err;
    json after = loadJson(path);
    EXPECT_EQ(after["controllers"][0]["faults"], json::array());
    EXPECT_EQ(after["controllers"][0]["properties"]["current"]["rebuildRate"], 61);

    std::istringstream lines(vttest::readFile(log));
    std::vector<json> entries;
    for (std::string line; std::getline(lines, line);) entries.push_back(json::parse(line));
    ASSERT_EQ(entries.size(), 6u);
    // The counted and the taken fault changed the file; so did the set.
    std::vector<bool> changed;
    for (const json& e : entries) changed.push_back(e.value("changed", false));
    EXPECT_EQ(changed, (std::vector<bool>{true, true, true, false, false, true}));
    EXPECT_FALSE(entries[1].contains("fault"));
    EXPECT_TRUE(entries[2].contains("fault"));
    EXPECT_EQ(entries[5]["fwStatus"], 2);
}

// Claims about an answer: the personality list (two elements of 48 bytes)
// claims another count, element size, placed count or header type, or
// reports a transfer one byte short of what it placed or of its header
// only, the bytes past it not arriving; a record (a bitmap) reports a short
// transfer too. One-shot claims answer one request each, a standing one
// every request after them; the log tells each answer's arrays and
// transfers.
TEST(EmulatorFaults, ClaimsChangeWhatAnAnswerSaysOfItself)
{
    struct Case {
        json claim;
        uint16_t count, placed, element;
        uint8_t type;
        uint32_t transfer;
    };
    const std::vector<Case> cases = {
        {{{"arrayCount", 200}}, 200, 2, 48, 2, 104},
        {{{"arrayCount", "placed+1"}}, 3, 2, 48, 2, 104},
        {{{"arrayCount", 65535}, {"arrayElement", 65535}}, 65535, 2, 65535, 2, 104},
        {{{"arrayElement", "element-1"}}, 2, 2, 47, 2, 104},
        {{{"arrayElement", 1}}, 2, 2, 1, 2, 104},
        {{{"arrayPlaced", 9}}, 2, 9, 48, 2, 104},
        {{{"arrayType", 0}}, 2, 2, 48, 0, 104},
        {{{"arrayType", 1}}, 2, 2, 48, 1, 104},
        {{{"transfer", "short"}}, 2, 2, 48, 2, 103},
        {{{"transfer", "header"}}, 2, 2, 48, 2, 8},
        {{{"arrayCount", 0}}, 0, 2, 48, 2, 104},   // standing: the last two requests
    };
    vttest::TempDir dir;
    const std::string log = dir.file("requests.jsonl");
    const std::string path = stateCopy(dir, "raid.json", [&](json& j) {
        json faults = json::array();
        for (size_t i = 0; i < cases.size(); ++i) {
            json f = cases[i].claim;
            f["dcmd"] = "0x010A0100";
            if (i + 1 < cases.size()) f["once"] = true;
            if (i == 0) f["skip"] = 1;   // the first request is answered as it stands
            faults.push_back(f);
        }
        faults.push_back({{"dcmd", "0x00010000"}, {"transfer", "short"}, {"once", true}});
        faults.push_back({{"dcmd", "0x00010000"}, {"transfer", "header"}, {"once", true}});
        j["controllers"][0]["faults"] = faults;
    });
    auto r = inChild(path, log, [&] {
        int fd = openNode(0);
        auto personalities = [&] {
            Dcmd c;
            c.opcode = 0x010A0100;
            c.data = {{0, {}}, {VT8_BUF_TYPE_DATA_IN, zeros(1024)}};
            EMU_CHECK(emutest::sendDcmd(fd, 0, c) == 0 && c.response.fwStatus == 0);
            return c;
        };
        const Dcmd clean = personalities();
        const std::vector<uint8_t>& whole = clean.data[1].data;
        EMU_CHECK(whole[0] == VT8_HEADER_FILLED_ARRAY && le16(whole.data() + 2) == 2 && le16(whole.data() + 4) == 2 &&
                  le16(whole.data() + 6) == 48 && le32(clean.responseBytes.data() + 32) == 104 && whole[8] != 0);
        for (size_t i = 0; i <= cases.size(); ++i) {
            const Case& k = cases[std::min(i, cases.size() - 1)];
            const Dcmd c = personalities();
            const std::vector<uint8_t>& b = c.data[1].data;
            EMU_CHECK(le16(b.data() + 2) == k.count);
            EMU_CHECK(le16(b.data() + 4) == k.placed);
            EMU_CHECK(le16(b.data() + 6) == k.element);
            EMU_CHECK(b[0] == ((whole[0] & ~0x07) | k.type));
            EMU_CHECK(le32(c.responseBytes.data() + 32) == k.transfer);
            // What arrived is the answer's own; nothing past it arrived.
            EMU_CHECK(std::equal(b.begin() + 8, b.begin() + k.transfer, whole.begin() + 8));
            EMU_CHECK(std::all_of(b.begin() + k.transfer, b.end(), [](uint8_t v) { return v == 0; }));
        }
        for (uint32_t transfer : {35u, 8u, 36u}) {
            Dcmd q = queryListRequest(64);
            EMU_CHECK(emutest::sendDcmd(fd, 0, q) == 0 && q.response.fwStatus == 0);
            EMU_CHECK(le32(q.responseBytes.data() + 32) == transfer);
            EMU_CHECK(std::all_of(q.data[1].data.begin() + transfer, q.data[1].data.end(),
                                  [](uint8_t v) { return v == 0; }));
        }
        return 0;
    });
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream lines(vttest::readFile(log));
    std::string first;
    std::getline(lines, first);
    const json entry = json::parse(first);
    EXPECT_EQ(entry["transfers"], json::array({0, 104}));
    EXPECT_EQ(entry["arrays"], json::parse(R"([{"buffer": 2, "count": 2, "placed": 2, "element": 48}])"));
}

// A controller the driver reports faulted, resetting or lost takes no
// firmware requests; the library learns why from adp_state.
TEST(EmulatorFaults, BlockingAdapterStatesRefuseRequests)
{
    for (const char* name : {"states/fault.json", "states/reset.json", "states/not-recoverable.json"}) {
        auto r = inChild(fixture(name), "", [] {
            int fd = openNode(0);
            std::vector<uint8_t> info(sizeof(Vt8AdapterInfo));
            EMU_CHECK(emutest::sendDriverCommand(fd, 0, VT8_DRV_CMD_ADAPTER_INFO, &info, nullptr) == 0);
            int state = info[36];
            EMU_CHECK(state >= 2 && state <= 4);
            Dcmd c = ctrlInfoRequest();
            errno = 0;
            EMU_CHECK(emutest::sendDcmd(fd, 0, c) == -1 && errno == EAGAIN);
            EMU_CHECK(readAttr("/sys/class/scsi_host/host4/adp_state") == std::to_string(state) + "\n");
            return 0;
        });
        EXPECT_EQ(r.exitCode, 0) << name << ": " << r.err;
    }
}

// One JSON line per request, with what tests and benchmarks look at.
TEST(EmulatorLog, OneLinePerRequest)
{
    vttest::TempDir dir;
    std::string log = dir.file("requests.jsonl");
    auto r = inChild(fixture("raid.json"), log, [] {
        int fd = openNode(0);
        std::vector<uint8_t> info(sizeof(Vt8AdapterInfo));
        emutest::sendDriverCommand(fd, 0, VT8_DRV_CMD_ADAPTER_INFO, &info, nullptr);
        Dcmd q = queryListRequest(2, 64);
        q.mbox[4] = 0x06;
        emutest::sendDcmd(fd, 0, q);
        return 0;
    });
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream lines(vttest::readFile(log));
    std::vector<json> entries;
    for (std::string line; std::getline(lines, line);) entries.push_back(json::parse(line));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]["kind"], "driver");
    EXPECT_EQ(entries[0]["opcode"], 1);
    EXPECT_EQ(entries[0]["controller"], 0);
    EXPECT_EQ(entries[0]["buffers"], json::parse(R"([{"type":3,"length":168}])"));
    EXPECT_EQ(entries[1]["kind"], "dcmd");
    EXPECT_EQ(entries[1]["function"], "0x0A");
    EXPECT_EQ(entries[1]["opcode"], "0x00010000");
    EXPECT_EQ(entries[1]["mbox"], "0200000006" + std::string(54, '0'));
    EXPECT_EQ(entries[1]["buffers"],
              json::parse(R"([{"type":1,"length":80},{"type":2,"length":36},{"type":5,"length":20},{"type":0,"length":0},{"type":3,"length":64}])"));
}

// Property changes are kept for the next run; fields the firmware does not
// let the host change are refused.
TEST(EmulatorDcmd, PropertiesSetIsSavedAndChecked)
{
    vttest::TempDir dir;
    std::string path = stateCopy(dir, "raid.json");
    auto getProps = [](int fd) {
        Dcmd g;
        g.opcode = 0x01020100;
        g.data = {{0, {}}, {VT8_BUF_TYPE_DATA_IN, zeros(136)}, {VT8_BUF_TYPE_DATA_IN, zeros(136)},
                  {VT8_BUF_TYPE_DATA_IN, zeros(136)}, {VT8_BUF_TYPE_DATA_IN, zeros(136)}};
        emutest::sendDcmd(fd, 0, g);
        return g;
    };
    auto r = inChild(path, "", [&] {
        int fd = openNode(0);
        Dcmd g = getProps(fd);
        std::vector<uint8_t> current = g.data[1].data;
        EMU_CHECK(current[0] == VT8_HEADER_FILLED_SINGLE && current[28] == 30);   // rebuild rate
        EMU_CHECK(g.data[2].data[28] == 1 && g.data[3].data[93] == 0);            // populated; boot mode fixed
        current[28] = 60;
        current[60] = 0x5A;    // a byte without a name travels unchanged
        Dcmd s;
        s.opcode = 0x01020200;
        s.data = {{0, {}}, {VT8_BUF_TYPE_DATA_OUT, current}};
        EMU_CHECK(emutest::sendDcmd(fd, 0, s) == 0 && s.response.fwStatus == 0);
        current[93] = 1;   // boot mode is read-only
        s.data = {{0, {}}, {VT8_BUF_TYPE_DATA_OUT, current}};
        EMU_CHECK(emutest::sendDcmd(fd, 0, s) == 0 && s.response.fwStatus == 0x0A && s.response.fwExtStatus[0] == 93);
        // Where: one byte of data buffer 1 (location byte 0x42), as the host decodes it.
        EMU_CHECK(s.response.fwExtStatus[1] == (1u | (0x42u << 16)));
        return 0;
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(loadJson(path)["controllers"][0]["properties"]["current"]["rebuildRate"], 60);
    auto r2 = inChild(path, "", [&] {
        Dcmd g = getProps(openNode(0));
        EMU_CHECK(g.data[1].data[28] == 60);
        EMU_CHECK(g.data[1].data[60] == 0x5A);
        EMU_CHECK(g.data[1].data[93] == 0);
        return 0;
    });
    EXPECT_EQ(r2.exitCode, 0) << r2.err;
}

// Several processes taking one-shot faults at once: each fault is taken
// exactly once and the file is never seen torn.
TEST(EmulatorStateFile, ConcurrentWritersSaveAtomically)
{
    vttest::TempDir dir;
    const int faults = 40, writers = 6, requests = 12;
    std::string path = stateCopy(dir, "large.json", [&](json& j) {
        json list = json::array();
        for (int i = 0; i < faults; ++i) list.push_back({{"dcmd", "0x00010000"}, {"errno", "EIO"}, {"once", true}});
        j["controllers"][0]["faults"] = list;
    });
    std::string counts = dir.file("counts");
    std::vector<pid_t> pids;
    for (int w = 0; w < writers; ++w) {
        pid_t pid = fork();
        if (pid == 0) {
            auto r = inChild(path, "", [&] {
                int fd = openNode(0);
                int eio = 0;
                for (int i = 0; i < requests; ++i) {
                    Dcmd q = queryListRequest(16);
                    errno = 0;
                    if (emutest::sendDcmd(fd, 0, q) == -1 && errno == EIO) ++eio;
                }
                int out = open(counts.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
                std::string line = std::to_string(eio) + "\n";
                EMU_CHECK(write(out, line.data(), line.size()) == static_cast<ssize_t>(line.size()));
                close(out);
                return 0;
            });
            _exit(r.exitCode);
        }
        pids.push_back(pid);
    }
    // Meanwhile the file must always parse.
    int torn = 0;
    for (int i = 0; i < 200; ++i) {
        try {
            json parsed = json::parse(vttest::readFile(path));
            if (!parsed.is_object()) ++torn;
        } catch (const json::exception&) {
            ++torn;
        }
    }
    for (pid_t pid : pids) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(torn, 0);
    std::istringstream in(vttest::readFile(counts));
    int total = 0, n = 0, lines = 0;
    while (in >> n) {
        total += n;
        ++lines;
    }
    EXPECT_EQ(lines, writers);
    EXPECT_EQ(total, faults);
    EXPECT_EQ(loadJson(path)["controllers"][0]["faults"].size(), 0u);
}

// IO Unit Control: a drive's device handle by persistent id, and the
// firmware clock (frozen by the state file, moved by an update). The
// request is laid out byte by byte as the published interface places its
// fields: the operation at 11, Param64[0] at 16, Param16[1] at 50, Param8[0]
// at 56; the reply's Value64[0] at 16 and Value16[0] at 48.
TEST(EmulatorMpi, IoUnitControl)
{
    vttest::TempDir dir;
    std::string path = stateCopy(dir, "raid.json", [](json& j) { j["controllers"][0]["firmwareTimeMs"] = 1765000000000ull; });
    auto send = [](int fd, uint8_t operation, uint8_t param8, uint16_t param16, uint64_t param64, std::vector<uint8_t>& reply) {
        std::vector<Entry> e = {{VT8_BUF_TYPE_MPI_REPLY_OR_STATUS, zeros(68)}};
        std::vector<uint8_t> m(64, 0);
        m[3] = MPI3_FUNCTION_IO_UNIT_CONTROL;
        m[11] = operation;
        for (int i = 0; i < 8; ++i)
            m[16 + i] = static_cast<uint8_t>(param64 >> (8 * i));
        m[50] = static_cast<uint8_t>(param16);
        m[51] = static_cast<uint8_t>(param16 >> 8);
        m[56] = param8;
        int rc = emutest::sendMpi(fd, 0, e, m);
        reply.assign(e[0].data.begin() + 4, e[0].data.end());
        return rc == 0 && e[0].data[0] == MPI3_REPLY_KIND_FRAME ? le16(reply.data() + 10) : 0xFFFF;
    };
    auto r = inChild(path, "", [&] {
        int fd = openNode(0);
        std::vector<uint8_t> reply;
        EMU_CHECK(send(fd, MPI3_IOUNITCTRL_OP_GET_DEVICE_HANDLE, MPI3_IOUNITCTRL_PARAM8_PERSISTENT_ID, 14, 0, reply) == 0);
        EMU_CHECK(le16(reply.data() + 48) == 0x2E);
        EMU_CHECK(send(fd, MPI3_IOUNITCTRL_OP_GET_DEVICE_HANDLE, MPI3_IOUNITCTRL_PARAM8_PERSISTENT_ID, 999, 0, reply) != 0);
        EMU_CHECK(send(fd, 5, 0, 0, 0, reply) == 0 && le64(reply.data() + 16) == 1765000000000ull);
        EMU_CHECK(send(fd, 4, 0, 0, 1000, reply) == 0);
        EMU_CHECK(send(fd, 5, 0, 0, 0, reply) == 0 && le64(reply.data() + 16) >= 1000 &&
                  le64(reply.data() + 16) < 100000);
        EMU_CHECK(send(fd, 4, 0, 0, 1765000000000ull, reply) == 0);
        EMU_CHECK(send(fd, 5, 0, 0, 0, reply) == 0 && le64(reply.data() + 16) >= 1765000000000ull &&
                  le64(reply.data() + 16) < 1765000100000ull);
        EMU_CHECK(send(fd, 0x77, 0, 0, 0, reply) == 0x0001);
        return 0;
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// Through the real program: a bad state file stops it with the one line;
// a good one lets discovery run without a single refused request, and the
// library meets the two controllers in PCI order, not in file order.
TEST(EmulatorEndToEnd, ProgramRunsOnTheEmulator)
{
    vttest::TempDir dir;
    dir.write("bad.json", "{\"controllers\": [{\"bsgNode\": \"x\"}]}");
    vttest::RunOptions o;
    o.cwd = dir.path();
    o.env = {{"VT8_EMULATOR", dir.file("bad.json")}};
    vttest::RunResult bad = vttest::run(vttest::program("marnexa2"), {"/c0", "show"}, o);
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.err, "vt8 emulator: " + dir.file("bad.json") + ": controllers[0].bsgNode: \"x\" is not a number\n");

    o.env = {{"VT8_EMULATOR", fixture("two-raid.json")}, {"VT8_EMULATOR_LOG", dir.file("log.jsonl")}};
    vttest::RunResult good = vttest::run(vttest::program("marnexa2"), {"/call", "show"}, o);
    EXPECT_EQ(good.err, "");
    std::istringstream lines(vttest::readFile(dir.file("log.jsonl")));
    std::vector<int> pageOrder;
    int requests = 0;
    for (std::string line; std::getline(lines, line);) {
        json e = json::parse(line);
        ++requests;
        EXPECT_FALSE(e.contains("errno")) << line;
        EXPECT_FALSE(e.contains("fwStatus")) << line;
        if (e.contains("page") && e["page"]["number"] == 5 && e["page"]["action"] == 2) pageOrder.push_back(e["controller"]);
    }
    EXPECT_GT(requests, 10);
    EXPECT_EQ(pageOrder, (std::vector<int>{1, 0}));
}

// A firmware that does not know its serial number leaves it unmarked, and
// the manufacturing pages carry it (VPD keyword "S2" here, tracer in Page 0).
TEST(EmulatorMpi, SerialLeftToManufacturingPages)
{
    vttest::TempDir dir;
    std::string path = stateCopy(dir, "raid.json", [](json& j) {
        j["controllers"][0]["identity"]["serialInControllerInfo"] = false;
        j["controllers"][0]["manufacturing"]["vpdSerialKeyword"] = "S2";
        j["controllers"][0]["manufacturing"]["vpdSerial"] = "VPD0000042";
    });
    auto r = inChild(path, "", [] {
        int fd = openNode(0);
        Dcmd c = ctrlInfoRequest();
        EMU_CHECK(emutest::sendDcmd(fd, 0, c) == 0);
        EMU_CHECK(c.data[1].data[298] == 0 && c.data[5].data[298] == 0);
        std::vector<Entry> e = {{VT8_BUF_TYPE_MPI_REPLY_OR_STATUS, zeros(20)}, {VT8_BUF_TYPE_DATA_IN, zeros(528)}};
        std::vector<uint8_t> m(32, 0);
        m[3] = MPI3_FUNCTION_CONFIG;
        m[13] = 1;
        m[14] = 1;
        m[15] = 2;
        EMU_CHECK(emutest::sendMpi(fd, 0, e, m) == 0);
        std::string vpd(reinterpret_cast<const char*>(e[1].data.data() + 16), 512);
        EMU_CHECK(vpd.find(std::string("S2\x0A") + "VPD0000042") != std::string::npos);
        EMU_CHECK(vpd.find("SN") == std::string::npos);
        return 0;
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// The older driver's single control node: packets carry the controller's
// position and the addresses of the caller's buffers.
TEST(EmulatorNodes, LegacyControlNode)
{
    vttest::TempDir dir;
    std::string path = stateCopy(dir, "two-raid.json", [](json& j) { j["transport"] = "legacy"; });
    auto r = inChild(path, "", [] {
        errno = 0;
        EMU_CHECK(openNode(0) == -1 && errno == ENOENT);
        int fd = emu().open(VT8_LEGACY_NODE, O_RDWR);
        EMU_CHECK(fd >= 0);
        std::vector<uint8_t> info(sizeof(Vt8AdapterInfo), 0xFF);
        Vt8LegacyDrvCmd d{};
        d.ctrlIndex = 1;
        d.opcode = VT8_DRV_CMD_ADAPTER_INFO;
        d.dataInAddr = reinterpret_cast<uintptr_t>(info.data());
        d.dataInLength = static_cast<uint32_t>(info.size());
        EMU_CHECK(emu().ioctl(fd, VT8_IOCTL_LEGACY_DRV_CMD, &d) == 0);
        EMU_CHECK(info[25] == 0x18);   // the second controller by position

        // A query list through the legacy MPI packet.
        Mpi3RaidMgmtFrame frame{};
        frame.one = 1;
        frame.frameLength = 80;
        frame.five = 5;
        frame.opcode = 0x00010000;
        frame.mbox[0] = 64;
        std::vector<uint8_t> response(mpi3RaidMgmtResponseSize(3), 0xFF), reply(20, 0xFF), bitmap(64, 0xFF);
        struct {
            uint8_t type;
            void* data;
            size_t length;
        } bufs[] = {{VT8_BUF_TYPE_RAID_MGMT_CMD, &frame, sizeof frame},
                    {VT8_BUF_TYPE_RAID_MGMT_RESPONSE, response.data(), response.size()},
                    {VT8_BUF_TYPE_MPI_REPLY_OR_STATUS, reply.data(), reply.size()},
                    {VT8_BUF_TYPE_DATA_OUT, nullptr, 0},
                    {VT8_BUF_TYPE_DATA_IN, bitmap.data(), bitmap.size()}};
        std::vector<uint8_t> list(vt8BufEntryListSize(5), 0);
        list[0] = 5;
        for (size_t i = 0; i < 5; ++i) {
            Vt8BufEntry e{};
            e.bufType = bufs[i].type;
            e.bufLength = static_cast<uint32_t>(bufs[i].length);
            e.buffer = reinterpret_cast<uintptr_t>(bufs[i].data);
            std::memcpy(list.data() + 8 + 16 * i, &e, sizeof e);
        }
        Mpi3MgmtPassthroughRequest msg{};
        msg.header.function = MPI3_FUNCTION_MGMT_PASSTHROUGH;
        Vt8LegacyMpiCmd m{};
        m.ctrlIndex = 0;
        m.msgWords = 8;
        m.mpiMsgBuf = reinterpret_cast<uintptr_t>(&msg);
        m.bufEntryList = reinterpret_cast<uintptr_t>(list.data());
        m.bufEntryListSize = static_cast<uint32_t>(list.size());
        EMU_CHECK(emu().ioctl(fd, VT8_IOCTL_LEGACY_MPI_CMD, &m) == 0);
        EMU_CHECK(le16(response.data() + 8) == 0 && reply[0] == MPI3_REPLY_KIND_STATUS);
        EMU_CHECK(le16(bitmap.data()) == 256 && bitmap[4] == 0x07);   // virtual drives 0, 1, 2
        emu().close(fd);
        return 0;
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// The health counts of the dynamic information follow the configuration:
// degraded.json has two degraded virtual drives, one offline and one
// failed drive, and a healthy controller has none.
TEST(EmulatorRecords, HealthCountsFollowTheConfiguration)
{
    struct Case {
        const char* fixture;
        unsigned degraded, offline, failed;
    };
    for (const Case& c : {Case{"degraded.json", 2, 1, 1}, Case{"raid.json", 0, 0, 0}}) {
        json state = json::parse(std::ifstream(fixture(c.fixture)));
        const json& ctrl = state["controllers"][0];
        vt8emu::RecordPair dyn = vt8emu::buildDynamicInfo(ctrl, c.fixture);
        const uint8_t* rec = dyn.record.data();
        EXPECT_EQ(le16(rec + 24), c.degraded) << c.fixture;   // degraded virtual drives
        EXPECT_EQ(le16(rec + 26), c.offline) << c.fixture;    // offline virtual drives
        EXPECT_EQ(le16(rec + 34), c.failed) << c.fixture;     // failed drives
        EXPECT_EQ(le16(dyn.mask.data() + 24), 1) << c.fixture;
    }
}

// A reader that asks a piece at a wrong offset must get other bytes: no
// 4 KiB piece of the host trace or firmware buffer equals another piece of
// it or of the other buffer, and no 16 KiB segment of a flash component's
// body another segment of it or of another component.
TEST(EmulatorContent, NoPieceRepeatsAnother)
{
    std::vector<std::vector<uint8_t>> pieces;
    for (uint8_t type : {1, 2})
        for (uint64_t start : {0u, 4096u, 8192u, 1024u * 1024u - 4096u}) {
            std::vector<uint8_t> piece(4096);
            for (size_t i = 0; i < piece.size(); ++i)
                piece[i] = vt8emu::hostBufferByte(type, start + i);
            pieces.push_back(piece);
        }
    for (uint8_t fill : {0x11, 0x33}) {
        vt8emu::ComponentSpec spec;
        spec.fill = fill;
        spec.bodySize = 4 * MPI3_CI_MAX_SEGMENT;
        const vt8emu::Bytes c = vt8emu::buildComponent(spec);
        for (size_t start = MPI3_CI_MAX_SEGMENT; start + MPI3_CI_MAX_SEGMENT <= c.size(); start += MPI3_CI_MAX_SEGMENT)
            pieces.emplace_back(c.begin() + static_cast<long>(start),
                                c.begin() + static_cast<long>(start + MPI3_CI_MAX_SEGMENT));
    }
    for (size_t a = 0; a < pieces.size(); ++a)
        for (size_t b = a + 1; b < pieces.size(); ++b)
            EXPECT_NE(pieces[a], pieces[b]) << a << " " << b;
}
