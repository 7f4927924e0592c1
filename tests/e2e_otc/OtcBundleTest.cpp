// "get otc" end to end: the folder tree per controller, the progress lines,
// each failing step, a second run into the same folder, folder names that a
// shell would have run, the configuration pages, the driver's log lines,
// and links, FIFOs and second names planted where it writes.
#include "emulator/EmuDiagBuffers.h"
#include "tests/e2e/E2eSupport.h"
#include "tests/e2e/PlantedPaths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

const char kProgressRaid[] =
    "\nExecuting the tasks for the Controller Device Index 0..\n"
    "1. Capturing Controller Information...\n"
    "2. Capturing Phy Information...\n"
    "3. Capturing Configuration Pages...\n"
    "4. Capturing the Host Trace Buffer...\n"
    "5. Capturing the snapdump logs...\n"
    "    No Snapdumps present.\n"
    "6. Capturing the flash image...\n";
const char kDriverLogs[] = "\nCapturing the driver logs...\n\n";

long sizeOf(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

struct Bundle {
    e2e::System system;
    explicit Bundle(const json& state) : system(state) {}
    vttest::RunResult run(std::vector<std::string> args = {}, std::map<std::string, std::string> env = {}) const
    {
        args.insert(args.begin(), {"get", "otc"});
        return system.run("marnexa2", args, env);
    }
    std::string path(const std::string& name) const { return system.dir().file(name); }
    bool exists(const std::string& name) const { return system.dir().exists(name); }
    std::string read(const std::string& name) const { return system.dir().read(name); }
};

json raidWith(const std::function<void(json&)>& edit)
{
    json s = e2e::fixture("raid.json");
    edit(s);
    return s;
}

TEST(OtcBundle, NoControllerWritesTheDriverLogOnly)
{
    Bundle b(e2e::fixture("none.json"));
    auto r = b.run();
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out, kDriverLogs + e2e::statusBlock("Success", "OTC ") + "\n");
    EXPECT_TRUE(b.exists("cli_logs/driver_logs.txt"));
    EXPECT_EQ(b.read("cli_logs/driver_logs.txt"), "");
}

TEST(OtcBundle, RaidControllerGetsItsWholeFolderAndASecondRunAppendsTheListings)
{
    Bundle b(e2e::fixture("raid.json"));
    auto r = b.run();
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out, kProgressRaid + std::string(kDriverLogs) + e2e::statusBlock("Success", "OTC ") + "\n");
    const std::string show = b.read("cli_logs/0-HBA/show_all.txt");
    EXPECT_EQ(show.rfind(e2e::statusBlock("Success", "None", "0"), 0), 0u) << show.substr(0, 300);
    EXPECT_NE(show.find("Product Name = "), std::string::npos);
    EXPECT_NE(b.read("cli_logs/0-HBA/phy_info.txt").find("SAS Phy Information :"), std::string::npos);
    EXPECT_EQ(b.read("cli_logs/0-HBA/config_pages.txt").rfind("\nManufacturing Page 0\n", 0), 0u);
    EXPECT_GT(sizeOf(b.path("cli_logs/0-HBA/fw.bin")), 0);
    // The whole host trace buffer (1024 KiB), byte for byte.
    const std::string trace = b.read("cli_logs/0-HBA/htb.bin");
    std::string expected(1024 * 1024, '\0');
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = static_cast<char>(vt8emu::hostBufferByte(1, i));
    EXPECT_TRUE(trace == expected) << "htb.bin holds " << trace.size() << " bytes";

    const long showSize = sizeOf(b.path("cli_logs/0-HBA/show_all.txt"));
    const long phySize = sizeOf(b.path("cli_logs/0-HBA/phy_info.txt"));
    const long pagesSize = sizeOf(b.path("cli_logs/0-HBA/config_pages.txt"));
    const long fwSize = sizeOf(b.path("cli_logs/0-HBA/fw.bin"));
    r = b.run();
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(sizeOf(b.path("cli_logs/0-HBA/show_all.txt")), 2 * showSize);
    EXPECT_EQ(sizeOf(b.path("cli_logs/0-HBA/phy_info.txt")), 2 * phySize);
    EXPECT_EQ(sizeOf(b.path("cli_logs/0-HBA/config_pages.txt")), pagesSize);
    EXPECT_EQ(sizeOf(b.path("cli_logs/0-HBA/fw.bin")), fwSize);
}

TEST(OtcBundle, EveryCollectedControllerHasAnHbaFolderAndUnreadableOnesAreSkipped)
{
    struct Case {
        const char* fixture;
        std::vector<std::string> present, absent;
    };
    const std::vector<Case> cases = {
        {"hba.json", {"cli_logs/0-HBA/show_all.txt"}, {"cli_logs/1-HBA"}},
        {"two-raid.json", {"cli_logs/0-HBA/show_all.txt", "cli_logs/1-HBA/show_all.txt"}, {"cli_logs/2-HBA"}},
        // A faulted and a busy controller before the ready one: their OEM ids
        // are unknown, so numbers are not certain and the ready one's folder
        // carries its SAS address; the two are named by their state.
        {"states/mixed.json", {"cli_logs/0X500062B2012A4C00-HBA/show_all.txt"},
         {"cli_logs/0-HBA", "cli_logs/1-HBA", "cli_logs/2-HBA"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.fixture);
        Bundle b(e2e::fixture(k.fixture));
        auto r = b.run();
        for (const std::string& p : k.present)
            EXPECT_TRUE(b.exists(p)) << p;
        for (const std::string& p : k.absent)
            EXPECT_FALSE(b.exists(p)) << p;
        EXPECT_EQ(r.out.find("Controller Device Index 1..") != std::string::npos,
                  std::string(k.fixture) == "two-raid.json");
    }
}

// A controller in a state that answers no query is listed by the driver:
// the bundle names it with its state on the console and in its status,
// holds no folder for it, fails with the refusal's 255 (no read explains
// it), and still collects the driver's log. While one is busy no number
// names a controller: the others' folders carry their SAS addresses.
TEST(OtcBundle, AControllerInAStateThatAnswersNoQueryFailsTheBundle)
{
    const std::string busy = "At least one controller is busy. Try after sometime.";
    auto atStart = [](int state) {
        return e2e::withFaults(e2e::fixture("raid.json"),
                               json::array({{{"driverCommand", 1}, {"adapterState", state}, {"once", true}}}));
    };
    json busyBeforeReady = e2e::fixture("two-raid.json");
    busyBeforeReady["controllers"][0]["adapterState"] = 5;
    struct Case {
        const char* name;
        json state;
        std::string text;
        std::vector<std::string> present;
    };
    const std::vector<Case> cases = {
        {"unknown state", e2e::fixture("states/unknown.json"), busy, {}},
        {"busy at start-up", atStart(5), busy, {}},
        {"fault at start-up", atStart(2), "Controller 0 is in unknown fault state. Please flash the firmware.", {}},
        {"reset at start-up", atStart(3), "Controller 0 is in reset state.", {}},
        {"unrecoverable", e2e::fixture("states/not-recoverable.json"),
         "Controller 0 is in fault state and is unrecoverable.", {}},
        {"busy beside a ready one", busyBeforeReady, busy, {"cli_logs/0X500062B2012C1100-HBA/show_all.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bundle b(c.state);
        auto r = b.run();
        EXPECT_EQ(r.exitCode, 255) << r.out;
        EXPECT_NE(r.out.find("\n" + c.text + "\n"), std::string::npos) << r.out;
        const std::string tail = kDriverLogs + e2e::statusBlock("Failure", "OTC " + c.text) + "\n";
        ASSERT_GE(r.out.size(), tail.size()) << r.out;
        EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
        EXPECT_TRUE(b.exists("cli_logs/driver_logs.txt"));
        for (const char* absent : {"cli_logs/0-HBA", "cli_logs/1-HBA"})
            EXPECT_FALSE(b.exists(absent)) << absent;
        for (const std::string& p : c.present)
            EXPECT_TRUE(b.exists(p)) << p;
        EXPECT_EQ(r.out.find("Device Index"), std::string::npos) << r.out;
    }
    // In JSON the one document's last status says the same.
    Bundle b(e2e::fixture("states/unknown.json"));
    auto r = b.run({"j"});
    EXPECT_EQ(r.exitCode, 255) << r.out;
    EXPECT_EQ(e2e::commandStatuses(e2e::parseDocument(r.out)).back(), e2e::statusObject("Failure", "OTC " + busy));
}

// A snapdump piece that carries no data is a failed read of the snapdump:
// the bundle names it and exits with its status, as "get snapdump" does.
TEST(OtcBundle, ASnapdumpPieceWithoutDataIsNamedAndGivesTheExit)
{
    const json state = e2e::withFaults(
        e2e::fixture("maintenance.json"),
        json::array({{{"dcmd", "0x010E0400"}, {"availableSizeInBytes", 0}, {"once", true}}}));
    Bundle b(state);
    auto r = b.run();
    EXPECT_EQ(r.exitCode, 9) << r.out;
    EXPECT_NE(r.out.find("5. Capturing the snapdump logs...\n    Snapdump data returned by the controller is not "
                         "valid.\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(e2e::statusBlock("Failure", "OTC Could not read a snapdump (0x010E0400): Snapdump data "
                                                     "returned by the controller is not valid.")),
              std::string::npos)
        << r.out;

    e2e::System one(state);
    auto got = one.run("marnexa2", {"/c0", "get", "snapdump", "id=0"});
    EXPECT_EQ(got.exitCode, 9) << got.out;
    // The same read, worded as the bundle words it.
    EXPECT_EQ(got.out.rfind(e2e::statusBlock("Failure",
                                             "Failed to get snapdump data. Could not read a snapdump (0x010E0400): "
                                             "Snapdump data returned by the controller is not valid.",
                                             "0"),
                            0),
              0u)
        << got.out;
}

// A step that prints its document and returns 0 but failed over a read
// (the listing's drive operation progress) fails the bundle: its last
// status block reads Failure above that read, with the read's status.
TEST(OtcBundle, AReadAStepFailedOverFailsTheLastStatusBlock)
{
    Bundle b(e2e::withFaults(e2e::fixture("raid.json"),
                             json::array({{{"dcmd", "0x02060100"}, {"fwStatus", 255}}})));
    auto r = b.run();
    EXPECT_EQ(r.exitCode, 255) << r.out;
    const std::string tail = kDriverLogs +
                             e2e::statusBlock("Failure", "OTC Could not read the drive's operation progress "
                                                         "(0x02060100): Failed with dcmd status 255.") +
                             "\n";
    ASSERT_GE(r.out.size(), tail.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
    EXPECT_GT(sizeOf(b.path("cli_logs/0-HBA/show_all.txt")), 0);
}

TEST(OtcBundle, EachFailingStepPrintsItsLineAndTheRestIsCollected)
{
    struct Case {
        const char* name;
        json fault;
        const char* line;       // the step's line after its progress line
        const char* progress;
        const char* missing;    // the step's file, not left behind
        const char* told;       // the run's description: the reads named
    };
    const std::vector<Case> cases = {
        {"trace buffer", {{"driverCommand", 11}, {"errno", "EIO"}}, "    Host trace Buffer not available\n",
         "4. Capturing the Host Trace Buffer...\n", "cli_logs/0-HBA/htb.bin",
         "OTC Could not read a diagnostic buffer: The error returned is 0x5."},
        // The buffer's size cannot be asked: an unknown size is no empty file.
        {"trace buffer size", {{"driverCommand", 9}, {"errno", "EIO"}, {"once", true}},
         "    Host trace Buffer not available\n", "4. Capturing the Host Trace Buffer...\n", "cli_logs/0-HBA/htb.bin",
         "OTC Could not read the diagnostic buffers: The error returned is 0x5."},
        {"snapdump", {{"dcmd", "0x010E0300"}, {"fwStatus", 3}}, "", "5. Capturing the snapdump logs...\n", nullptr,
         "OTC Could not read the snapdump list (0x010E0300)."},
        // The listing's component versions fail on the same request first.
        {"upload", {{"mpiFunction", "0x07"}, {"iocStatus", "0x0004"}}, "    Firmware data not available\n",
         "6. Capturing the flash image...\n", "cli_logs/0-HBA/fw.bin",
         "OTC Could not read the component versions (IOC Status: An internal IOC hardware problem exists or a "
         "processing error has occurred (only a part of it could be read)) and a component image "
         "(IOC Status: An internal IOC hardware problem exists or a processing error has occurred)."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Bundle b(raidWith([&](json& s) { s["controllers"][0]["faults"] = json::array({k.fault}); }));
        auto r = b.run();
        EXPECT_NE(r.exitCode, 0);
        const size_t at = r.out.find(k.progress);
        ASSERT_NE(at, std::string::npos) << r.out;
        EXPECT_EQ(r.out.compare(at + std::strlen(k.progress), std::strlen(k.line), k.line), 0) << r.out;
        EXPECT_NE(r.out.find(e2e::statusBlock("Failure", k.told)), std::string::npos) << r.out;
        if (k.missing) {
            EXPECT_FALSE(b.exists(k.missing));
        }
        for (const char* f : {"show_all.txt", "phy_info.txt", "config_pages.txt"})
            EXPECT_GT(sizeOf(b.path(std::string("cli_logs/0-HBA/") + f)), 0) << f;
        EXPECT_TRUE(b.exists("cli_logs/driver_logs.txt"));
    }
}

// The bundle goes on past a failed step, and exits with the status of the
// first step that failed: never a code merged from several (a snapdump's
// firmware status 3 and an upload's IOC status 4 once exited 7), nor the
// generic 255 where a step that failed later had no code of its own (the
// enclosure step behind a topology walk whose page read failed): the
// listing, whose component versions are left partly unread by the IOC's
// status 4, fails before the snapdump list and the upload.
// The status block names the reads the steps failed over.
TEST(OtcBundle, TheBundleExitsWithTheStatusOfItsFirstFailedStep)
{
    struct Case {
        const char* fixture;
        json faults;
        int exitCode;
        const char* told;
    };
    const char* ioc4 = "IOC Status: An internal IOC hardware problem exists or a processing error has occurred";
    const std::vector<Case> cases = {
        {"raid.json",
         json::array({{{"dcmd", "0x010E0300"}, {"fwStatus", 3}}, {{"mpiFunction", "0x07"}, {"iocStatus", "0x0004"}}}),
         4, "OTC Could not read the component versions (IOC Status: An internal IOC hardware problem exists or a "
            "processing error has occurred (only a part of it could be read)), the snapdump list "
            "(0x010E0300) and a component image ("},
        {"raid.json", json::array({{{"mpiFunction", "0x07"}, {"iocStatus", "0x0004"}}}), 4,
         "OTC Could not read the component versions (IOC Status: An internal IOC hardware problem exists or a "
         "processing error has occurred (only a part of it could be read)) and a component image ("},
        {"expander.json", json::array({{{"mpiFunction", "0x10"}, {"pageType", 0x21}, {"pageNumber", 1}, {"errno", "EIO"}}}),
         5, "OTC Could not read configuration page 1 of type 33 and the topology: The error returned is 0x5."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " " + c.faults.dump());
        Bundle b(e2e::withFaults(e2e::fixture(c.fixture), c.faults));
        auto r = b.run();
        EXPECT_EQ(r.exitCode, c.exitCode);
        std::string told = c.told;
        if (told.back() == '(')
            told += std::string(ioc4) + ").";
        EXPECT_NE(r.out.find(e2e::statusBlock("Failure", told)), std::string::npos)
            << r.out.substr(r.out.size() > 400 ? r.out.size() - 400 : 0);
        EXPECT_TRUE(b.exists("cli_logs/driver_logs.txt"));
    }
}

// A step that fails over no read it could name still names itself: the
// configuration list claiming more arrays than it carries fails the
// controller listing with a row of its own, and the run's status block says
// which step failed (or, where the list's read is noted as failed, that
// read), never "OTC " alone.
TEST(OtcBundle, AFailureAlwaysSaysWhatFailed)
{
    Bundle b(e2e::withFaults(e2e::fixture("raid.json"), json::array({{{"dcmd", "0x04010000"}, {"arrayCount", 3}}})));
    auto r = b.run();
    EXPECT_NE(r.exitCode, 0);
    const std::string head = "Status = Failure\nDescription = OTC ";
    const size_t at = r.out.find(head);
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string told = r.out.substr(at + head.size(), r.out.find('\n', at + head.size()) - at - head.size());
    EXPECT_TRUE(told == "Could not capture the controller information." ||
                told.rfind("Could not read the configuration (0x04010000)", 0) == 0)
        << told;
}

TEST(OtcBundle, ConfigPagesThatCannotBeWrittenFailTheRun)
{
    Bundle b(e2e::fixture("raid.json"));
    ASSERT_EQ(::mkdir(b.path("mine").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(b.path("mine/0-HBA").c_str(), 0755), 0);
    // A directory where the file belongs: the dump cannot open it.
    ASSERT_EQ(::mkdir(b.path("mine/0-HBA/config_pages.txt").c_str(), 0755), 0);
    auto r = b.run({"folder=mine"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.out.find("Status = Failure\nDescription = OTC Could not write mine/0-HBA/config_pages.txt: "
                         "Is a directory.\n"),
              std::string::npos)
        << r.out;
    EXPECT_GT(sizeOf(b.path("mine/0-HBA/fw.bin")), 0);
}

// A folder name is a path: nothing in it runs, and no program on PATH is
// asked to make folders or filter the log.
TEST(OtcBundle, FolderNamesRunNoCommand)
{
    const std::vector<std::string> names = {"x;touch MARK", "$(touch MARK)", "`touch MARK`", "a b; touch MARK",
                                            "-p"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        Bundle b(e2e::fixture("raid.json"));
        const std::string marker = b.path("MARK");
        ASSERT_EQ(::mkdir(b.path("shadow").c_str(), 0755), 0);
        for (const char* tool : {"mkdir", "grep", "dmesg", "sh"}) {
            const std::string script = b.path(std::string("shadow/") + tool);
            std::ofstream(script) << "#!/bin/sh\necho called > " << b.path("SHADOW") << "\n";
            ::chmod(script.c_str(), 0755);
        }
        auto r = b.run({"folder=\"" + name + "\""}, {{"PATH", b.path("shadow")}});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_FALSE(b.exists("MARK"));
        EXPECT_FALSE(b.exists("SHADOW"));
        EXPECT_TRUE(b.exists(name + "/driver_logs.txt"));
        EXPECT_TRUE(b.exists(name + "/0-HBA/show_all.txt"));
    }
}

TEST(OtcBundle, FolderNamesThatCannotHoldTheBundleAreRefused)
{
    // Short components, one path longer than the system takes.
    std::string name;
    while (name.size() < 4090)
        name += "folder/";
    {
        Bundle b(e2e::fixture("raid.json"));
        auto r = b.run({"folder=\"" + name + "\""});
        EXPECT_EQ(r.exitCode, 255) << r.out;
        EXPECT_EQ(r.out, e2e::statusBlock("Failure", "Folder Name is not valid") + "\n");
        EXPECT_FALSE(b.exists("cli_logs"));
    }
}

// A folder the system will not make (the working folder was removed while
// the shell stood in it) is a write that failed, told with the system's
// reason, as a file= of another command in the same folder is; nothing is
// said of the folder's name.
TEST(OtcBundle, ABundleFolderThatCannotBeMadeIsToldAsAFailedWrite)
{
    Bundle b(e2e::fixture("raid.json"));
    vttest::RunOptions o;
    o.cwd = b.path("");
    o.env["VT8_EMULATOR"] = b.path("state.json");
    const auto inRemovedFolder = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"-c", "mkdir gone && cd gone && rmdir ../gone && exec \"$0\" \"$@\"",
                                   vttest::program("marnexa2")});
        return vttest::run("/bin/sh", args, o);
    };
    const struct {
        std::vector<std::string> args;
        const char* description;
    } cases[] = {
        {{"get", "otc"}, "Could not write cli_logs: No such file or directory"},
        {{"get", "otc", "folder=bundle"}, "Could not write bundle: No such file or directory"},
    };
    for (const auto& c : cases) {
        auto r = inRemovedFolder(c.args);
        EXPECT_EQ(r.exitCode, 255) << r.out;
        EXPECT_EQ(r.out, e2e::statusBlock("Failure", c.description) + "\n");
        std::vector<std::string> inJson = c.args;
        inJson.push_back("j");
        r = inRemovedFolder(inJson);
        EXPECT_EQ(r.exitCode, 255) << r.out;
        EXPECT_EQ(e2e::commandStatuses(e2e::parseDocument(r.out)),
                  std::vector<json>{e2e::statusObject("Failure", c.description)});
    }
    auto r = inRemovedFolder({"/c0", "show", "events", "file=ev.txt"});
    EXPECT_NE(r.out.find("Could not write ev.txt: No such file or directory"), std::string::npos) << r.out;
    EXPECT_FALSE(b.exists("cli_logs"));
}

TEST(OtcBundle, DefaultFolderPlantedAsALinkIsNotFollowed)
{
    Bundle b(e2e::fixture("raid.json"));
    ASSERT_EQ(::mkdir(b.path("elsewhere").c_str(), 0755), 0);
    ASSERT_EQ(::symlink(b.path("elsewhere").c_str(), b.path("cli_logs").c_str()), 0);
    auto r = b.run();
    EXPECT_EQ(r.exitCode, 255) << r.out;
    EXPECT_EQ(r.out, e2e::statusBlock("Failure", "Folder Name is not valid") + "\n");
    EXPECT_FALSE(b.exists("elsewhere/driver_logs.txt"));
}

// The default folder of another user is not filled: its name is refused,
// never told as a write that failed.
TEST(OtcBundle, DefaultFolderOfAnotherUserIsRefusedByName)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    Bundle b(e2e::fixture("raid.json"));
    ASSERT_EQ(::mkdir(b.path("cli_logs").c_str(), 0755), 0);
    ASSERT_EQ(::chown(b.path("cli_logs").c_str(), 65534, 65534), 0);
    auto r = b.run();
    EXPECT_EQ(r.exitCode, 255) << r.out;
    EXPECT_EQ(r.out, e2e::statusBlock("Failure", "Folder Name is not valid") + "\n");
    EXPECT_EQ(b.system.dir().names("cli_logs"), std::vector<std::string>());
}

TEST(OtcBundle, DriverLogHoldsExactlyTheDriversLinesOfTheEmulatedKernelLog)
{
    Bundle b(raidWith([](json& s) {
        s["kernelLog"] = {"[Sun Dec 13 08:00:00 2026] mpi3kv0: IOC is ready",
                          "[Sun Dec 13 08:00:01 2026] usb 1-1: new high-speed USB device",
                          "[Sun Dec 13 08:00:02 2026] MPI3KV: loading driver",
                          "[Sun Dec 13 08:00:03 2026] mpi2 is not this driver",
                          "[Sun Dec 13 08:00:04 2026] sd 0:0:0:0: [sda] attached (Mpi3 host)"};
    }));
    auto r = b.run();
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(b.read("cli_logs/driver_logs.txt"), "[Sun Dec 13 08:00:00 2026] mpi3kv0: IOC is ready\n"
                                                  "[Sun Dec 13 08:00:02 2026] MPI3KV: loading driver\n"
                                                  "[Sun Dec 13 08:00:04 2026] sd 0:0:0:0: [sda] attached (Mpi3 host)\n");
}

TEST(OtcBundle, JsonIsOneDocumentWithoutProgressLines)
{
    Bundle b(e2e::fixture("raid.json"));
    auto r = b.run({"j"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    json doc = e2e::parseDocument(r.out);
    auto statuses = e2e::commandStatuses(doc);
    ASSERT_EQ(statuses.size(), 3u) << r.out;   // show all, PHYs, the run
    EXPECT_EQ(statuses.back(), e2e::statusObject("Success", "OTC "));
    EXPECT_EQ(r.out.find("Capturing"), std::string::npos);
    EXPECT_FALSE(b.exists("cli_logs/0-HBA/show_all.txt"));
    EXPECT_GT(sizeOf(b.path("cli_logs/0-HBA/config_pages.txt")), 0);
}

TEST(OtcBundle, RttdumpIsRefused)
{
    e2e::System s(e2e::fixture("raid.json"));
    auto r = s.run("marnexa2", {"get", "rttdump"});
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.out, e2e::statusBlock("Failure", "Un-supported command") + "\n");
}

// Planted walks: two expanders (PHY counts 2 and 0) and the vendor page
// after them, a switch whose second page names the first again, an empty
// page, and the controller's own enclosure and devices.
TEST(OtcBundle, ConfigPagesFollowThePlantedWalksAndReadEachPageOnce)
{
    auto hexPage = [](size_t n, size_t at, unsigned v, size_t countAt = 0, unsigned count = 0) {
        std::vector<uint8_t> p(n, 0);
        p[at] = static_cast<uint8_t>(v);
        p[at + 1] = static_cast<uint8_t>(v >> 8);
        if (countAt)
            p[countAt] = static_cast<uint8_t>(count);
        static const char d[] = "0123456789abcdef";
        std::string h;
        for (uint8_t x : p)
            h += {d[x >> 4], d[x & 15]};
        return h;
    };
    Bundle b(raidWith([&](json& s) {
        json& c = s["controllers"][0];
        c.erase("expanders");
        c["configPages"] = json::array({
            {{"type", 0x21}, {"number", 0}, {"handle", 0x20}, {"hex", hexPage(40, 28, 0x20, 36, 2)}},
            {{"type", 0x21}, {"number", 0}, {"handle", 0x31}, {"hex", hexPage(40, 28, 0x31, 36, 0)}},
            {{"type", 0x21}, {"number", 1}, {"handle", 0x20}, {"index", 0}, {"hex", hexPage(16, 8, 0)}},
            {{"type", 0x21}, {"number", 1}, {"handle", 0x20}, {"index", 1}, {"hex", hexPage(16, 8, 1)}},
            {{"type", 0x21}, {"number", 2}, {"handle", 0x20}, {"hex", hexPage(12, 8, 0)}},
            {{"type", 0x21}, {"number", 250}, {"handle", 0xAB}, {"hex", hexPage(32, 28, 0xAB)}},
            {{"type", 0x31}, {"number", 0}, {"handle", 0x40}, {"hex", hexPage(20, 12, 0x40, 16, 0)}},
            {{"type", 0x31}, {"number", 0}, {"handle", 0x41}, {"hex", hexPage(20, 12, 0x40, 16, 0)}},
            {{"type", 0x01}, {"number", 9}, {"empty", true}},
        });
    }));
    const std::string log = b.path("requests.jsonl");
    auto r = b.run({}, {{"VT8_EMULATOR_LOG", log}});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    const std::string pages = b.read("cli_logs/0-HBA/config_pages.txt");
    const std::string expanders =
        "\nSAS Expander Page 0 / 0020\n"
        "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 \n"
        "00 00 00 00 00 00 00 00 00 00 00 00 20 00 00 00 \n"
        "00 00 00 00 02 00 00 00 \n"
        "\nSAS Expander Page 1 / Handle 0020 / Phy 0\n";
    // The emulator makes the header consistent: number 0, type 0x21, 10 words.
    std::string expected = expanders;
    expected.replace(expected.find("00 00 00 00 00 00 00 00 00 00"), 23, "00 00 00 00 0a 00 21 00");
    EXPECT_NE(pages.find(expected), std::string::npos) << pages.substr(0, 2000);
    for (const char* h : {"\nSAS Expander Page 1 / Handle 0020 / Phy 1\n", "\nSAS Expander Page 2 / Handle 0020\n",
                          "\nSAS Expander Page 0 / 0031\n", "\nSAS Expander Page 0 / 00AB\n",
                          "\nPCIe Switch Page 0 / Handle 0040\n", "\nManufacturing Page 9\n\nIO Unit Page 0\n",
                          "\nEnclosure Page 0 / 0011\n", "\nDevice Page 250 / Handle 0011\n"})
        EXPECT_NE(pages.find(h), std::string::npos) << h;
    EXPECT_EQ(pages.find("Handle 0031 / Phy"), std::string::npos);
    EXPECT_EQ(pages.find("Handle 0041"), std::string::npos);

    // Each page is read once: one header read and one read of the page.
    // The expander topology of the enclosure step takes the devices' page 0
    // as the dump read it; it reads the IO unit pages 0 again, in a buffer
    // for the largest page, longer than the dump's.
    std::map<std::string, int> reads;
    for (const json& q : e2e::requestLog(log))
        if (q.contains("page"))
            ++reads[q["page"].dump()];
    ASSERT_FALSE(reads.empty());
    for (const auto& [page, n] : reads) {
        const json p = json::parse(page);
        const bool unitPage = p["action"] == 2 && p["number"] == 0 && (p["type"] == 0x20 || p["type"] == 0x30);
        EXPECT_EQ(n, unitPage ? 2 : 1) << page;
    }
}

}  // namespace

namespace {

// The files of an enclosure folder: the chip's reports, a Tarvel chip's
// phy tables and counters from the expander's SMP tables and its UBM texts,
// a Ryx chip's phy and route reports from its registers.
const std::vector<std::string> kCommonEnclosureFiles = {
    "fwtrace.txt", "phy_edfb.txt", "phy_da.txt", "phy_speed.txt", "route.txt",
    "show_ftbl.txt", "fwlogs.txt", "show.txt", "config_pages.txt"};

}  // namespace

// The expander's own failed function result in the bundle's expander
// reports (expander.json, the Tarvel expander of enclosure 20): the report
// keeps its fallback text where the answer is missing, and the bundle's
// status reads Failure naming the read and exits with the device-read
// status. A clean bundle of the same system exits 0.
TEST(OtcBundle, AnExpandersOwnFailedFunctionFailsTheBundle)
{
    struct Case {
        json fault;
        const char* file;
        const char* line;
        const char* told;
    };
    const char* expander = "0x500605B000AB12FF";
    const std::vector<Case> cases = {
        {{{"expander", expander}, {"smpFunction", "0x10"}, {"smpResult", "0x02"}, {"once", true}, {"skip", 1}},
         "cli_logs/0-HBA/20-Enclosure/phy_edfb.txt", "\n01 ------------ Unavailable - SMP Function Result 0x02\n",
         "Could not read SMP function 0x10 (DISCOVER) of expander 0x500605B000AB12FF: SMP Function Result 0x02."},
        {{{"expander", expander}, {"smpFunction", "0x44"}, {"smpResult", "0x01"}},
         "cli_logs/0-HBA/20-Enclosure/show.txt", "\nSecure Status             : Unknown\n",
         "Could not read SMP function 0x44 of expander 0x500605B000AB12FF: SMP Function Result 0x01."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault.dump());
        Bundle b(e2e::withFaults(e2e::fixture("expander.json"), json::array({c.fault})));
        auto r = b.run();
        EXPECT_EQ(r.exitCode, 53);
        EXPECT_NE(r.out.find(e2e::statusBlock("Failure", std::string("OTC ") + c.told)), std::string::npos)
            << r.out.substr(r.out.size() > 400 ? r.out.size() - 400 : 0);
        EXPECT_NE(b.read(c.file).find(c.line), std::string::npos) << b.read(c.file);
    }
    Bundle clean(e2e::fixture("expander.json"));
    EXPECT_EQ(clean.run().exitCode, 0);
}

// A read that fails in one of an enclosure's report steps is that step's:
// its file names the read after the report's fallback text, no other file
// of the bundle tells it (the Tarvel expander's phy error counters, the
// document after the firmware trace, reads Success), and the bundle's
// status block names it and exits with its status: 53 for the SES device's
// own answer (its ILLEGAL REQUEST, whether for a buffer it had not answered
// yet or for one it had, or its HARDWARE ERROR), the errno for the driver's
// failure. A read of a controller step is never told by an enclosure's
// document either.
TEST(OtcBundle, AnEnclosureReportStepTellsItsOwnFailedRead)
{
    struct Step {
        const char* name;
        json request;           // the request failed, once
        const char* file;       // the step's file, below cli_logs/0-HBA/
        const char* progress;   // the step's progress line, in its enclosure
        const char* error;      // the line after it
        const char* words;      // the read, as the status names it
    };
    const std::vector<Step> steps = {
        {"20 firmware trace", {{"device", 20}, {"scsiOpcode", 0x3C}}, "20-Enclosure/fwtrace.txt",
         "     Capturing the firmware traces...\n", "   ERROR: Failed to capture firmware traces.\n",
         "buffer 0xE7 of SES device 20 (READ BUFFER)"},
        {"20 UBM information", {{"device", 20}, {"scsiOpcode", 0x3B}}, "20-Enclosure/ubm_info.txt",
         "     Capturing UBM information...\n", "   ERROR: Failed to capture UBM information.\n",
         "buffer 0xC4 of SES device 20 (WRITE BUFFER)"},
        // The same request as the UBM information's, answered before.
        {"20 phy UBM information", {{"device", 20}, {"scsiOpcode", 0x3B}, {"skip", 1}}, "20-Enclosure/phy_ubm_info.txt",
         "     Capturing phy UBM information...\n", "   ERROR: Failed to capture phy UBM information.\n",
         "buffer 0xC4 of SES device 20 (WRITE BUFFER)"},
        {"21 firmware trace", {{"device", 21}, {"scsiOpcode", 0x3C}}, "21-Enclosure/fwtrace.txt",
         "     Capturing the firmware traces...\n", "   ERROR: Failed to capture firmware traces.\n",
         "buffer 0xE7 of SES device 21 (READ BUFFER)"},
        {"host trace buffer", {{"driverCommand", 11}}, nullptr, "4. Capturing the Host Trace Buffer...\n",
         "    Host trace Buffer not available\n", "a diagnostic buffer"},
    };
    struct Kind {
        const char* name;
        json answer;
        int exitCode;
        const char* reason;
    };
    const std::vector<Kind> kinds = {
        {"illegal request", {{"sense", {{"key", 5}, {"asc", 0x24}, {"ascq", 0}}}}, 53,
         "SCSI Status: Check Condition (Key/ASC/ASCQ:0x5/0x24/0x0)"},
        {"hardware error", {{"sense", {{"key", 4}, {"asc", 0x44}, {"ascq", 0}}}}, 53,
         "SCSI Status: Check Condition (Key/ASC/ASCQ:0x4/0x44/0x0)"},
        {"driver", {{"errno", "EIO"}}, 5, "The error returned is 0x5"},
    };
    const std::vector<std::string> enclosureFiles = {
        "fwtrace.txt", "phy_error_counters.txt", "phy_edfb.txt", "phy_da.txt", "phy_speed.txt", "route.txt",
        "show_ftbl.txt", "fwlogs.txt", "show.txt", "config_pages.txt"};
    for (const Step& step : steps) {
        for (const Kind& kind : kinds) {
            const bool deviceAnswer = kind.answer.contains("sense");
            if (deviceAnswer && step.file == nullptr)
                continue;
            SCOPED_TRACE(std::string(step.name) + ", " + kind.name);
            json fault = step.request;
            fault.update(kind.answer);
            fault["once"] = true;
            Bundle b(e2e::withFaults(e2e::fixture("expander.json"), json::array({fault})));
            auto r = b.run();
            const std::string told = std::string("Could not read ") + step.words + ": " + kind.reason + ".";
            EXPECT_EQ(r.exitCode, kind.exitCode);
            EXPECT_NE(r.out.find(e2e::statusBlock("Failure", "OTC " + told)), std::string::npos)
                << r.out.substr(r.out.size() > 400 ? r.out.size() - 400 : 0);
            const size_t enclosure =
                step.file ? r.out.find(std::string("   ") + std::string(step.file).substr(0, 2) + "-Enclosure:\n") : 0;
            const size_t at = r.out.find(step.progress, enclosure);
            ASSERT_NE(at, std::string::npos) << r.out;
            EXPECT_EQ(r.out.compare(at + std::strlen(step.progress), std::strlen(step.error), step.error), 0) << r.out;
            // No other step's error line.
            const size_t error = r.out.find("ERROR:");
            EXPECT_EQ(error == std::string::npos ? error : r.out.find("ERROR:", error + 1), std::string::npos) << r.out;
            const std::string own = step.file ? b.read(std::string("cli_logs/0-HBA/") + step.file) : "";
            if (step.file) {
                ASSERT_GE(own.size(), told.size() + 2);
                EXPECT_EQ(own.substr(own.size() - told.size() - 2), "\n" + told + "\n") << own;
            }
            for (const char* folder : {"20-Enclosure/", "21-Enclosure/"}) {
                for (const std::string& f : enclosureFiles) {
                    const std::string name = std::string("cli_logs/0-HBA/") + folder + f;
                    if (step.file && name == std::string("cli_logs/0-HBA/") + step.file)
                        continue;
                    const std::string text = b.read(name);
                    EXPECT_GT(text.size(), 0u) << name;
                    EXPECT_EQ(text.find("Could not read"), std::string::npos) << name << ":\n" << text;
                    EXPECT_EQ(text.find("Status = Failure"), std::string::npos) << name;
                }
            }
            const std::string counters = b.read("cli_logs/0-HBA/20-Enclosure/phy_error_counters.txt");
            EXPECT_EQ(counters.rfind(e2e::statusBlock("Success", "None", "0"), 0), 0u) << counters;
        }
    }
    // JSON: the run's last document names the read and fails the run.
    json fault = steps[0].request;
    fault.update(kinds[0].answer);
    fault["once"] = true;
    Bundle b(e2e::withFaults(e2e::fixture("expander.json"), json::array({fault})));
    auto r = b.run({"j"});
    EXPECT_EQ(r.exitCode, 53);
    const auto statuses = e2e::commandStatuses(e2e::parseDocument(r.out));
    ASSERT_FALSE(statuses.empty()) << r.out;
    EXPECT_EQ(statuses.back(), e2e::statusObject("Failure", std::string("OTC Could not read ") + steps[0].words +
                                                                ": " + kinds[0].reason + "."));
    for (size_t i = 0; i + 1 < statuses.size(); ++i)
        EXPECT_EQ(statuses[i]["Status"], "Success") << statuses[i].dump();
}

TEST(OtcBundle, TheRouteTableOfAnExpanderPast48PhysShowsItsUpperPhys)
{
    // expander68.json: the 68-phy expander of enclosure 40 reaches the JBOD
    // cascaded on its phys 48-51 (its expander, SES device and two drives);
    // the expander below routes nothing.
    Bundle b(e2e::fixture("expander68.json"));
    auto r = b.run();
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(b.read("cli_logs/0-HBA/40-Enclosure/route.txt"),
              "\nIndex  WWID               PhyMap         \n"
              "0000   500605B000EF28FF   48 49 50 51 \n"
              "0001   500605B000EF28FE   48 49 50 51 \n"
              "0002   5000C500F68000D4   48 49 50 51 \n"
              "0003   5000C500F68000D8   48 49 50 51 \n");
    EXPECT_EQ(b.read("cli_logs/0-HBA/41-Enclosure/route.txt"), "\nThere are no route table entries.\n");
    // The direct-attached table names the cascaded expander on those phys.
    EXPECT_NE(b.read("cli_logs/0-HBA/40-Enclosure/phy_da.txt").find("\n48  01   T  12.0  UZ  Y  500605b000ef28ff  23  Exp "),
              std::string::npos)
        << b.read("cli_logs/0-HBA/40-Enclosure/phy_da.txt");
}

TEST(OtcBundle, TheEdfbColumnOfAnExpanderPast64PhysComesFromTheVendorMapForTheFirst64Only)
{
    // expander68.json with the vendor map's bits of phys 0, 2 and 63 set.
    // The map has a bit for each of the first 64 phys: phys 64-66 have none
    // and show N, where a shift of the map by the phy number would wrap to
    // the bits of phys 0-2 (Y, N, Y). Phy 67 is the SES device's virtual phy.
    json s = e2e::fixture("expander68.json");
    json& phys = s["controllers"][0]["enclosures"][0]["expander"]["phys"];
    for (int phy : {0, 2, 63})
        phys.push_back({{"phy", phy}, {"edfb", true}});
    Bundle b(s);
    auto r = b.run();
    EXPECT_EQ(r.exitCode, 0) << r.out;
    const std::string edfb = b.read("cli_logs/0-HBA/40-Enclosure/phy_edfb.txt");
    EXPECT_NE(edfb.find("=================================\n"
                        "00  Y Y 12.0     Y 00      00      \n"
                        "01  Y N 12.0     Y 00      00      \n"
                        "02  Y Y -        Y 00      00      \n"
                        "03  Y N -        Y 00      00      \n"),
              std::string::npos)
        << edfb;
    EXPECT_NE(edfb.find("\n62  Y N -        Y 00      00      \n"
                        "63  Y Y 12.0     Y 00      00      \n"
                        "64  Y N 12.0     Y 00      00      \n"
                        "65  Y N 12.0     Y 00      00      \n"
                        "66  Y N 12.0     Y 00      00      \n"
                        "67* Y - 12.0     - -        -        \n"),
              std::string::npos)
        << edfb;
}

TEST(OtcBundle, ExpanderEnclosuresGetTheirFoldersAndAVirtualSesNone)
{
    Bundle b(e2e::fixture("expander.json"));
    auto r = b.run();
    EXPECT_EQ(r.exitCode, 0) << r.out;
    const std::string tarvelLines =
        "7. Capturing the Enclosure Information..\n"
        "   20-Enclosure:\n"
        "     Capturing the firmware traces...\n"
        "     Capturing phy error counters...\n"
        "     Capturing phy EDFB information...\n"
        "     Capturing phy direct attached information...\n"
        "     Capturing phy speed details...\n"
        "     Capturing route information...\n"
        "     Capturing UBM information...\n"
        "     Capturing phy UBM information...\n"
        "     Capturing firmware flash table information...\n"
        "     Capturing firmware health logs...\n"
        "     Capturing manufacturing/version details...\n"
        "     Capturing configuration pages...\n"
        "   21-Enclosure:\n"
        "     Capturing the firmware traces...\n"
        "     Capturing phy error counters...\n";
    EXPECT_NE(r.out.find(tarvelLines), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("252-Enclosure"), std::string::npos);
    EXPECT_FALSE(b.exists("cli_logs/0-HBA/252-Enclosure"));
    for (const std::string& f : kCommonEnclosureFiles) {
        EXPECT_GT(sizeOf(b.path("cli_logs/0-HBA/20-Enclosure/" + f)), 0) << f;
        EXPECT_GT(sizeOf(b.path("cli_logs/0-HBA/21-Enclosure/" + f)), 0) << f;
    }
    EXPECT_TRUE(b.exists("cli_logs/0-HBA/20-Enclosure/ubm_info.txt"));
    EXPECT_GT(sizeOf(b.path("cli_logs/0-HBA/21-Enclosure/phy_error_counters.txt")), 0);
    // A Tarvel expander's counters are the document "show phyerrorcounters"
    // prints, its first phy's counts from the state.
    const std::string counters = b.read("cli_logs/0-HBA/20-Enclosure/phy_error_counters.txt");
    EXPECT_EQ(counters.rfind(e2e::statusBlock("Success", "None", "0"), 0), 0u) << counters;
    EXPECT_NE(counters.find("\nPhyErrorCounters Information :\n"), std::string::npos);
    EXPECT_NE(counters.find("\n 20   0        1         0       256          0 \n"), std::string::npos) << counters;
    // The table and its legend are those the screen shows under the same
    // title (the legend names PNO, InDwdCnt, RnDiErCnt and PRstPrbCnt).
    const std::string legendEnd = "PRstPrbCnt=Phy reset problem count\n";
    const auto table = [&legendEnd](const std::string& text) {
        const size_t from = text.find("\nPhyErrorCounters Information :\n");
        const size_t to = text.find(legendEnd, from);
        return from == std::string::npos || to == std::string::npos ? std::string()
                                                                     : text.substr(from, to + legendEnd.size() - from);
    };
    const std::string screen = b.system.run("marnexa2", {"/c0/e20", "show", "phyerrorcounters"}).out;
    ASSERT_NE(table(screen), "") << screen;
    EXPECT_EQ(table(counters), table(screen)) << counters;
    // The Tarvel expander's route table names the Ryx expander below it on
    // its wide port.
    EXPECT_NE(b.read("cli_logs/0-HBA/20-Enclosure/route.txt").find("500605B000CD34FF   16 17 18 19"),
              std::string::npos);
    // The listing is every controller section.
    const std::string show = b.read("cli_logs/0-HBA/show_all.txt");
    EXPECT_NE(show.find("\nSecure Boot Details :\n"), std::string::npos);
    EXPECT_NE(show.find("\nEnclosure List :\n"), std::string::npos);
}

namespace {

using e2e::Plant;

// A file of a controller's folder (or the driver log, "" folder) with the
// progress line of its step; its refusal prints "    Could not write
// <path>: <reason>" after it, and the run's status block names it.
struct BundleFile {
    const char* name;
    const char* progress;
};

const std::vector<BundleFile> kControllerFiles = {
    {"0-HBA/show_all.txt", "1. Capturing Controller Information...\n"},
    {"0-HBA/phy_info.txt", "2. Capturing Phy Information...\n"},
    {"0-HBA/config_pages.txt", "3. Capturing Configuration Pages...\n"},
    {"0-HBA/htb.bin", "4. Capturing the Host Trace Buffer...\n"},
    {"0-HBA/fw.bin", "6. Capturing the flash image...\n"},
    {"driver_logs.txt", "\nCapturing the driver logs...\n\n"},
};

// The whole output of a run on raid.json in which only file's step failed,
// its file refused for reason.
std::string outputWithRefused(const std::string& base, const BundleFile& file, const std::string& reason)
{
    std::string out = kProgressRaid + std::string(kDriverLogs);
    const std::string unwritten = "Could not write " + base + "/" + file.name + ": " + reason;
    const std::string line = "    " + unwritten + "\n";
    const size_t step = out.find(file.progress);
    out.insert(step + std::strlen(file.progress), line);
    // A failure before the flash image is followed by an empty line.
    const size_t flash = out.find("6. Capturing the flash image...\n");
    if (step < flash)
        out.insert(flash, "\n");
    return out + e2e::statusBlock("Failure", "OTC " + unwritten + ".") + "\n";
}

// Plants each kind at each file of the bundle in turn: that step fails with
// its line, nothing outside changes, every other file is collected.
void expectPlantedFilesRefused(const std::string& base, const std::vector<std::string>& args)
{
    for (const BundleFile& file : kControllerFiles) {
        for (const e2e::PlantKind& plant : e2e::kFilePlants) {
            SCOPED_TRACE(std::string(file.name) + ", " + plant.name);
            Bundle b(e2e::fixture("raid.json"));
            const vttest::TempDir& dir = b.system.dir();
            ASSERT_EQ(::mkdir(b.path(base).c_str(), 0755), 0);
            ASSERT_EQ(::mkdir(b.path(base + "/0-HBA").c_str(), 0755), 0);
            const std::string at = base + "/" + file.name;
            e2e::plantFile(dir, at, plant.kind);
            auto r = b.run(args);
            EXPECT_EQ(r.exitCode, 255);
            EXPECT_EQ(r.out, outputWithRefused(base, file, e2e::refusalReason(plant.kind)));
            e2e::expectUntouched(dir, at, plant.kind);
            for (const BundleFile& other : kControllerFiles)
                if (&other != &file) {
                    EXPECT_TRUE(e2e::isRegularFile(dir, base + "/" + other.name)) << other.name;
                }
        }
    }
}

}  // namespace

TEST(OtcBundle, FilesPlantedInANamedFolderAreRefusedAndTheRestIsCollected)
{
    expectPlantedFilesRefused("nf", {"folder=nf"});
}

TEST(OtcBundle, FilesPlantedInTheDefaultFolderAreRefusedAndTheRestIsCollected)
{
    expectPlantedFilesRefused("cli_logs", {});
}

// Every file of the bundle made whole but one, which could not be put in
// its place (the n-th rename of the run fails with EIO): that step fails
// with its line, the run fails, no part of the file is left, and every
// other file is collected.
TEST(OtcBundle, AFileThatCannotBePutInItsPlaceFailsTheRunAndTheRestIsCollected)
{
    const std::string strace = e2e::tracer();
    if (strace.empty())
        GTEST_SKIP() << "strace is not installed (scripts/install-deps installs it)";
    for (size_t n = 0; n < kControllerFiles.size(); ++n) {
        const BundleFile& file = kControllerFiles[n];
        SCOPED_TRACE(file.name);
        Bundle b(e2e::fixture("raid.json"));
        const std::string inject = "inject=rename,renameat,renameat2:error=EIO:when=" + std::to_string(n + 1);
        auto r = b.system.runUnder(strace, {"-f", "-o", "/dev/null", "-e", inject}, "marnexa2", {"get", "otc"},
                                   e2e::tracedEnv());
        EXPECT_EQ(r.exitCode, 255) << r.err;
        EXPECT_EQ(r.out, outputWithRefused("cli_logs", file, "Input/output error"));
        for (const BundleFile& other : kControllerFiles)
            EXPECT_EQ(e2e::isRegularFile(b.system.dir(), std::string("cli_logs/") + other.name), &other != &file)
                << other.name;
        for (const char* folder : {"cli_logs", "cli_logs/0-HBA"})
            for (const std::string& name : b.system.dir().names(folder))
                EXPECT_EQ(name.find(".part"), std::string::npos) << folder << "/" << name;
    }
}

// A listing is appended only to a file of the user who runs the program,
// with no other name; a file written whole may be replaced.
TEST(OtcBundle, ListingsAreAppendedOnlyToTheUsersOwnFiles)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    Bundle b(e2e::fixture("raid.json"));
    ASSERT_EQ(::mkdir(b.path("cli_logs").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(b.path("cli_logs/0-HBA").c_str(), 0755), 0);
    b.system.dir().write("cli_logs/0-HBA/show_all.txt", "someone else's\n");
    ASSERT_EQ(::chown(b.path("cli_logs/0-HBA/show_all.txt").c_str(), 65534, 65534), 0);
    b.system.dir().write("cli_logs/0-HBA/fw.bin", "someone else's\n");
    ASSERT_EQ(::chown(b.path("cli_logs/0-HBA/fw.bin").c_str(), 65534, 65534), 0);
    auto r = b.run();
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.out, outputWithRefused("cli_logs", kControllerFiles[0], "the file is another user's"));
    EXPECT_EQ(b.read("cli_logs/0-HBA/show_all.txt"), "someone else's\n");
    EXPECT_GT(sizeOf(b.path("cli_logs/0-HBA/fw.bin")), 100);
}

// The base folder, a controller's folder and an enclosure's folder are
// never entered through a link, nor made where one points.
TEST(OtcBundle, FoldersPlantedAsLinksOrFifosAreNotEntered)
{
    for (const e2e::PlantKind& plant : e2e::kFolderPlants) {
        SCOPED_TRACE(plant.name);
        {
            Bundle b(e2e::fixture("raid.json"));
            e2e::plantFolder(b.system.dir(), "nf", plant.kind);
            auto r = b.run({"folder=nf"});
            EXPECT_EQ(r.exitCode, 255);
            EXPECT_EQ(r.out, e2e::statusBlock("Failure", "Folder Name is not valid") + "\n");
            e2e::expectUntouched(b.system.dir(), "nf", plant.kind);
        }
        for (const std::string base : {"nf", "cli_logs"}) {
            Bundle b(e2e::fixture("raid.json"));
            ASSERT_EQ(::mkdir(b.path(base).c_str(), 0755), 0);
            e2e::plantFolder(b.system.dir(), base + "/0-HBA", plant.kind);
            auto r = b.run(base == "nf" ? std::vector<std::string>{"folder=nf"} : std::vector<std::string>{});
            EXPECT_EQ(r.exitCode, 255);
            EXPECT_EQ(r.out, "\nExecuting the tasks for the Controller Device Index 0..\n"
                             "    Could not create the folder " + base + "/0-HBA\n" +
                                 kDriverLogs +
                                 e2e::statusBlock("Failure", "OTC Could not create the folder " + base + "/0-HBA.") +
                                 "\n");
            e2e::expectUntouched(b.system.dir(), base + "/0-HBA", plant.kind);
            EXPECT_TRUE(e2e::isRegularFile(b.system.dir(), base + "/driver_logs.txt"));
        }
        {
            Bundle b(e2e::fixture("expander.json"));
            ASSERT_EQ(::mkdir(b.path("cli_logs").c_str(), 0755), 0);
            ASSERT_EQ(::mkdir(b.path("cli_logs/0-HBA").c_str(), 0755), 0);
            e2e::plantFolder(b.system.dir(), "cli_logs/0-HBA/20-Enclosure", plant.kind);
            auto r = b.run();
            EXPECT_EQ(r.exitCode, 255);
            const std::string lines = "   20-Enclosure:\n"
                                      "   ERROR: Failed to create the folder cli_logs/0-HBA/20-Enclosure.\n"
                                      "   21-Enclosure:\n";
            EXPECT_NE(r.out.find(lines), std::string::npos) << r.out;
            e2e::expectUntouched(b.system.dir(), "cli_logs/0-HBA/20-Enclosure", plant.kind);
            for (const std::string& f : kCommonEnclosureFiles)
                EXPECT_TRUE(e2e::isRegularFile(b.system.dir(), "cli_logs/0-HBA/21-Enclosure/" + f)) << f;
        }
    }
}

// Where a run of "get otc" opens a folder of the bundle: which openat of
// its process it is, the descriptor it gets, and the highest one any
// earlier openat got.
struct FolderOpen {
    int call = 0;
    long fd = -1;
    long highestBefore = -1;
};

FolderOpen tracedFolderOpen(const std::string& strace, const char* fixture, const std::string& folder)
{
    Bundle traced(e2e::fixture(fixture));
    vttest::TempDir traceDir;
    traced.system.runUnder(strace, {"-f", "-o", traceDir.file("trace"), "-e", "trace=openat"}, "marnexa2",
                           {"get", "otc"}, e2e::tracedEnv());
    const std::vector<e2e::TracedCall> calls = e2e::tracedCalls(traceDir.file("trace"), "openat");
    FolderOpen open;
    for (const e2e::TracedCall& call : calls) {
        // strace counts the calls of each process apart.
        if (call.pid != calls.front().pid)
            continue;
        ++open.call;
        const size_t result = call.line.rfind(") = ");
        const long fd = result == std::string::npos ? -1 : std::atol(call.line.c_str() + result + 4);
        if (call.line.find("\"" + folder + "\"") != std::string::npos) {
            open.fd = fd;
            return open;
        }
        open.highestBefore = std::max(open.highestBefore, fd);
    }
    return FolderOpen();
}

// A controller's or an enclosure's folder that was made but could not be
// opened (the run had no descriptor left just there) is a write that
// failed, told with the system's reason as the bundle's own folder is.
TEST(OtcBundle, ASubFolderThatCannotBeOpenedIsToldAsAFailedWrite)
{
    const std::string strace = e2e::tracer();
    if (strace.empty())
        GTEST_SKIP() << "strace is not installed (scripts/install-deps installs it)";
    const auto expectToldAsAWrite = [](const vttest::RunResult& r, const std::string& line,
                                       const std::string& sentence) {
        EXPECT_EQ(r.exitCode, 255) << r.out;
        EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(sentence), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Could not create the folder"), std::string::npos) << r.out;
    };
    {
        // The controller's folder, under a limit of descriptors: the one its
        // open would get is the first the run may not have.
        const FolderOpen open = tracedFolderOpen(strace, "raid.json", "0-HBA");
        ASSERT_GT(open.fd, 2) << "the folder was not opened";
        ASSERT_LT(open.highestBefore, open.fd) << "an earlier open would fail under the limit too";
        Bundle b(e2e::fixture("raid.json"));
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizers' run-time needs descriptors of its own at its checks
        // (it probes memory through a pipe), so under a limit it is the run-time
        // that fails: here the folder's open alone fails as the limit would.
        const std::string inject = "inject=openat:error=EMFILE:when=" + std::to_string(open.call);
        const auto r = b.system.runUnder(strace, {"-f", "-o", "/dev/null", "-e", inject}, "marnexa2",
                                         {"get", "otc"}, e2e::tracedEnv());
#else
        vttest::RunOptions o;
        o.cwd = b.path("");
        o.env["VT8_EMULATOR"] = b.path("state.json");
        const auto r = vttest::run("/bin/sh",
                                   {"-c", "ulimit -n " + std::to_string(open.fd) + " && exec \"$0\" \"$@\"",
                                    vttest::program("marnexa2"), "get", "otc"},
                                   o);
#endif
        expectToldAsAWrite(r, "    Could not write cli_logs/0-HBA: Too many open files\n",
                           "Could not write cli_logs/0-HBA: Too many open files.");
        EXPECT_EQ(b.system.dir().names("cli_logs/0-HBA"), std::vector<std::string>());
    }
    {
        // An enclosure's folder, its open failed as the limit would (the
        // bundle's earlier files held more descriptors at once).
        const FolderOpen open = tracedFolderOpen(strace, "expander.json", "20-Enclosure");
        ASSERT_GT(open.fd, 2) << "the folder was not opened";
        Bundle b(e2e::fixture("expander.json"));
        const std::string inject = "inject=openat:error=EMFILE:when=" + std::to_string(open.call);
        const auto r = b.system.runUnder(strace, {"-f", "-o", "/dev/null", "-e", inject}, "marnexa2",
                                         {"get", "otc"}, e2e::tracedEnv());
        expectToldAsAWrite(r, "   20-Enclosure:\n   Could not write cli_logs/0-HBA/20-Enclosure: Too many open files\n",
                           "Could not write cli_logs/0-HBA/20-Enclosure: Too many open files.");
        EXPECT_EQ(b.system.dir().names("cli_logs/0-HBA/20-Enclosure"), std::vector<std::string>());
        for (const std::string& f : kCommonEnclosureFiles)
            EXPECT_TRUE(e2e::isRegularFile(b.system.dir(), "cli_logs/0-HBA/21-Enclosure/" + f)) << f;
    }
}

// The levels of a named folder before its last are the user's path, made
// when missing: a link there is followed; the last level and everything
// below it are not. An absolute path starts at the root.
TEST(OtcBundle, ANamedFolderIsReachedThroughLinksOnItsWay)
{
    Bundle b(e2e::fixture("raid.json"));
    ASSERT_EQ(::mkdir(b.path("real").c_str(), 0755), 0);
    ASSERT_EQ(::symlink(b.path("real").c_str(), b.path("via").c_str()), 0);
    for (const std::string& folder : {std::string("via/new/bundle"), b.path("via/absolute")}) {
        SCOPED_TRACE(folder);
        auto r = b.run({"folder=" + folder});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        const std::string made = "real/" + folder.substr(folder.find("via/") + 4);
        EXPECT_TRUE(e2e::isRegularFile(b.system.dir(), made + "/0-HBA/show_all.txt"));
        EXPECT_TRUE(e2e::isRegularFile(b.system.dir(), made + "/driver_logs.txt"));
    }
}

// An expander report written whole and a Tarvel expander's counters, which
// are appended: a plant fails that report with its line.
TEST(OtcBundle, EnclosureFilesPlantedAreRefused)
{
    const struct {
        const char* file;
        const char* progress;
        const char* line;
    } files[] = {
        {"fwtrace.txt", "     Capturing the firmware traces...\n", "   ERROR: Failed to capture firmware traces.\n"},
        {"phy_error_counters.txt", "     Capturing phy error counters...\n",
         "   ERROR: Failed to capture phy error counters.\n"},
    };
    for (const auto& file : files) {
        for (const e2e::PlantKind& plant : e2e::kFilePlants) {
            SCOPED_TRACE(std::string(file.file) + ", " + plant.name);
            Bundle b(e2e::fixture("expander.json"));
            for (const char* folder : {"cli_logs", "cli_logs/0-HBA", "cli_logs/0-HBA/20-Enclosure"})
                ASSERT_EQ(::mkdir(b.path(folder).c_str(), 0755), 0);
            const std::string at = std::string("cli_logs/0-HBA/20-Enclosure/") + file.file;
            e2e::plantFile(b.system.dir(), at, plant.kind);
            auto r = b.run();
            EXPECT_EQ(r.exitCode, 255);
            const size_t enclosure = r.out.find("   20-Enclosure:\n");
            const size_t step = r.out.find(file.progress, enclosure);
            ASSERT_NE(step, std::string::npos) << r.out;
            EXPECT_EQ(r.out.compare(step + std::strlen(file.progress), std::strlen(file.line), file.line), 0)
                << r.out;
            EXPECT_NE(r.out.find("Status = Failure\nDescription = OTC Could not write " + at + ": " +
                                 e2e::refusalReason(plant.kind) + ".\n"),
                      std::string::npos)
                << r.out;
            e2e::expectUntouched(b.system.dir(), at, plant.kind);
            EXPECT_GT(sizeOf(b.path("cli_logs/0-HBA/20-Enclosure/show.txt")), 0);
            EXPECT_GT(sizeOf(b.path("cli_logs/0-HBA/21-Enclosure/fwtrace.txt")), 0);
        }
    }
}

// A snapdump copy that fails after some of its pieces arrived leaves the
// zip of an earlier bundle in the controller's folder as it was, and
// nothing beside it; the other snapdumps are written.
TEST(OtcBundle, AFailedSnapdumpCopyLeavesTheEarlierZipAsItWas)
{
    const std::string folder = "cli_logs/0-HBA/";
    const std::string kept = folder + "snapdump_0X500062B2012A4C00_id0_20261128041507.zip";
    json s = e2e::fixture("maintenance.json");
    s["controllers"][0]["faults"] = {{{"dcmd", "0x010E0400"}, {"snapdumpId", 0}, {"availableSizeInBytes", 32775}}};
    Bundle b(s);
    ASSERT_EQ(::mkdir(b.path("cli_logs").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(b.path("cli_logs/0-HBA").c_str(), 0755), 0);
    b.system.dir().write(kept, "an earlier bundle's snapdump");
    auto r = b.run();
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_NE(r.out.find("5. Capturing the snapdump logs...\n"
                         "    Could not read a snapdump (0x010E0400): The firmware's answer did not carry the data "
                         "asked for.\n"
                         "\n"
                         "6. Capturing the flash image...\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(e2e::statusBlock("Failure", "OTC Could not read a snapdump (0x010E0400): The firmware's "
                                                     "answer did not carry the data asked for.")),
              std::string::npos)
        << r.out;
    EXPECT_EQ(b.read(kept), "an earlier bundle's snapdump");
    const std::string sd = "snapdump_0X500062B2012A4C00_id";
    EXPECT_EQ(b.system.dir().names(folder),
              (std::vector<std::string>{"config_pages.txt", "fw.bin", "htb.bin", "phy_info.txt", "show_all.txt",
                                        sd + "0_20261128041507.zip", sd + "1_0x5265c0.zip", sd + "2_20261201053000.zip",
                                        sd + "5_20261201072640.zip", sd + "6_20261202082640.zip"}));
    EXPECT_GT(sizeOf(b.path(folder + "snapdump_0X500062B2012A4C00_id6_20261202082640.zip")), 0);
}

// A snapdump's zip in the controller's folder: that snapdump fails as a
// write that was refused, named in the status, the others are written.
TEST(OtcBundle, SnapdumpFilesPlantedAreRefused)
{
    const std::string folder = "cli_logs/0-HBA/";
    const std::string planted = folder + "snapdump_0X500062B2012A4C00_id1_0x5265c0.zip";
    for (const e2e::PlantKind& plant : e2e::kFilePlants) {
        SCOPED_TRACE(plant.name);
        Bundle b(e2e::fixture("maintenance.json"));
        ASSERT_EQ(::mkdir(b.path("cli_logs").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(b.path("cli_logs/0-HBA").c_str(), 0755), 0);
        e2e::plantFile(b.system.dir(), planted, plant.kind);
        auto r = b.run();
        EXPECT_EQ(r.exitCode, 255);
        const std::string unwritten = "Could not write " + planted + ": " + e2e::refusalReason(plant.kind);
        const std::string lines = "5. Capturing the snapdump logs...\n"
                                  "    " + unwritten + "\n"
                                  "\n"
                                  "6. Capturing the flash image...\n";
        EXPECT_NE(r.out.find(lines), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Status = Failure\nDescription = OTC " + unwritten + ".\n"), std::string::npos)
            << r.out;
        e2e::expectUntouched(b.system.dir(), planted, plant.kind);
        EXPECT_GT(sizeOf(b.path(folder + "snapdump_0X500062B2012A4C00_id6_20261202082640.zip")), 0);
        EXPECT_GT(sizeOf(b.path(folder + "fw.bin")), 0);
    }
}
