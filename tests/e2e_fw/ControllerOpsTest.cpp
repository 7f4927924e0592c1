// The component upload's refusals, the controller reset, the NVCache erase
// and rekey, injected firmware faults, and the requests one download sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "tests/e2e_fw/FwE2e.h"

namespace {

using fwe2e::Controller;
using fwe2e::json;
using Result = fwe2e::Run;
using fwtest::Bytes;

using fwe2e::kActive;
using fwe2e::kNew;

// Builds a package of three components: an APP of the new version, an FMC of the running version,
// which is therefore sent and not skipped, and the manifest. The manifest is computed over the
// first two before it joins them. Tests that count requests rely on these three.
Bytes smallPackage()
{
    std::vector<Bytes> parts = {fwtest::component("APP ", kNew), fwtest::component("FMC ", kActive)};
    parts.push_back(fwtest::manifest(parts, kNew, fwtest::Pci()));
    fwtest::PackageOptions o;
    o.version = kNew;
    return fwtest::pldm(fwtest::run(parts), o);
}

// The requests of one run, from the emulator's request log.
std::vector<json> requests(const Controller& c, const std::string& words)
{
    const std::string log = c.system().dir().file("requests.log");
    // Removes the log first, so that requests of an earlier run on the same controller can't be
    // counted with this one's.
    std::remove(log.c_str());
    // Runs the program through the system object because the log is switched on by an environment
    // variable, which Controller::run is not given here.
    const vttest::RunResult r = c.system().run("marnexa2", vdtest::split(words), {{"VT8_EMULATOR_LOG", log}});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    return e2e::requestLog(log);
}

TEST(ComponentUpload, Refusals)
{
    // One controller serves all the cases. Its fault list is empty, so none of the refusals below
    // comes from an injected fault.
    Controller c(vdtest::raidWith([](json& ctrl) {
        ctrl["faults"] = json::array();
    }));
    // The large numbers guard against narrowing. 264 is 256 + 8 and 65544 is 65536 + 8, so either
    // would turn into the type 8 if cut to 8 or 16 bits, and location 65536 would turn into 0.
    // Type 8 itself passes the program's own check and is refused by the firmware, hence its exit
    // code 7 and the IOC text.
    struct Case {
        std::string words;
        int exitCode;
        const char* description;
    } cases[] = {
        {"type=9 file=x.bin", 255, "Invalid Component Image Type"},
        {"type=264 file=x.bin", 255, "Invalid Component Image Type"},
        {"type=65544 file=x.bin", 255, "Invalid Component Image Type"},
        {"type=1 location=2 file=x.bin", 255, "Invalid Component location"},
        {"type=1 location=65536 file=x.bin", 255, "Invalid Component location"},
        {"type=0 file=x.bin", 0x0A, "Invalid input parameter"},
        {"type=8 file=x.bin", 7, "IOC Status: A field in the message has an invalid value"},
        {"type=1 file=no/such/dir/x.bin", 255,
         "Unable to create temporary file. Could not write no/such/dir/x.bin: No such file or directory."},
        // The image arrived: the write failed, not the upload.
        {"type=1 file=/dev/full", 255, "Could not write /dev/full: No space left on device."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.words);
        const Result r = c.run("/c0 get component " + k.words);
        EXPECT_EQ(r.exitCode, k.exitCode);
        EXPECT_EQ(r.status["Status"], "Failure");
        EXPECT_EQ(fwe2e::description(r), k.description);
    }
}

// An upload that fails leaves a file already under the name as it was, and
// makes none where there was none; one that succeeds replaces it whole.
TEST(ComponentUpload, AFailedUploadLeavesTheFileAsItWas)
{
    // The faults strike at different points: the upload request (0x07) refused by the IOC, the
    // same request failed by the driver, and the IOC Facts request (0x01) failed by the driver.
    // The exit code is the IOC status, 4, or the errno, 5 for EIO.
    const struct {
        json fault;
        int exitCode;
    } cases[] = {{{{"mpiFunction", "0x07"}, {"iocStatus", "0x0004"}}, 4},
                 {{{"mpiFunction", "0x07"}, {"errno", "EIO"}}, 5},
                 {{{"mpiFunction", "0x01"}, {"errno", "EIO"}}, 5}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.fault.dump());
        Controller c(vdtest::raidWith([&](json& ctrl) { ctrl["faults"] = json::array({k.fault}); }));
        const vttest::TempDir& dir = c.system().dir();
        dir.write("a.bin", "OLD");
        // Taken after a.bin is written and before the first run, so a temporary file left behind
        // by either failed upload shows up as a difference.
        const std::vector<std::string> before = dir.names();
        EXPECT_EQ(c.run("/c0 get component type=1 file=a.bin").exitCode, k.exitCode);
        EXPECT_EQ(dir.read("a.bin"), "OLD");
        EXPECT_EQ(c.run("/c0 get component type=1 file=new.bin").exitCode, k.exitCode);
        EXPECT_FALSE(dir.exists("new.bin"));
        std::vector<std::string> after = dir.names();
        // The program's log and the emulator's lock file may appear through any run and say
        // nothing about the upload. The erase does nothing if a name is absent.
        for (const char* own : {"marnexa2.log", "state.json.lock"})
            after.erase(std::remove(after.begin(), after.end(), own), after.end());
        EXPECT_EQ(after, before);
    }
    // The counterpart on a controller without faults. The reference image must not be empty, or
    // the comparison at the end could pass on two empty results.
    Controller c(vdtest::raidWith());
    const fwtest::Bytes app = fwe2e::upload(c, 1);
    ASSERT_FALSE(app.empty());
    c.system().dir().write("a.bin", "OLD");
    EXPECT_EQ(c.run("/c0 get component type=1 file=a.bin").exitCode, 0);
    // Compares the whole content, so any remainder of the old file would fail the test.
    EXPECT_EQ(fwtest::readFile(c.system().dir().file("a.bin")), app);
}

TEST(ControllerReset, AllowedForbiddenUnpopulatedRefused)
{
    // Makes an edit that sets one current property. The inner lambda captures by copy because it
    // is called after props has returned. The field pointer stays valid since the callers pass
    // string literals.
    auto props = [](const char* field, bool value) {
        return [=](json& ctrl) { ctrl["properties"]["current"][field] = value; };
    };
    struct Case {
        const char* name;
        std::function<void(json&)> edit;
        int exitCode;
        json row;   // null: success
        std::string description;
    } cases[] = {
        {"allowed", nullptr, 0, nullptr, "Controller Reset successful."},
        {"online reset disabled", props("disableOcr", true), 255,
         {{"Ctrl_Oper", "Controller Reset"}, {"Status", "Failed"}, {"ErrType", "CLI"}, {"ErrCd", 255},
          {"ErrMsg", "Controller Reset is not allowed"}},
         "None"},
        {"property not reported",
         [](json& ctrl) { ctrl["properties"]["unpopulated"] = json::array({"disableOcr"}); }, 255,
         {{"Ctrl_Oper", "Controller Reset"}, {"Status", "Failed"}, {"ErrType", "CLI"}, {"ErrCd", 255},
          {"ErrMsg", "Unavailable"}},
         "None"},
        {"the library refuses (automatic reset disabled)", props("disableAutoOcr", true), 0x2D,
         {{"Ctrl_Oper", "Controller Reset"}, {"Status", "Failed"}, {"ErrType", "Library"}, {"ErrCd", 0x1000002D},
          {"ErrMsg", "Controller reset is unsupported."}},
         "Controller reset is unsupported."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A new controller for each case, because a reset that goes through changes its event log
        // and boot record. The "allowed" case has an empty edit and runs the controller as it is.
        Controller c(vdtest::raidWith(k.edit));
        const std::string log = c.system().dir().file("requests.log");
        const vttest::RunResult raw =
            c.system().run("marnexa2", {"/c0", "reset", "j"}, {{"VT8_EMULATOR_LOG", log}});
        const json doc = e2e::parseDocument(raw.out)["Controllers"][0];
        // The process exit code holds the low byte of the error code: the library's 0x1000002D in
        // the row comes out as 0x2D here.
        EXPECT_EQ(raw.exitCode, k.exitCode);
        EXPECT_EQ(doc["Command Status"]["Description"], k.description);
        // Counts the driver requests with opcode 2, which are the resets. The defaults in value()
        // let log lines without these members count as 0.
        int resets = 0;
        for (const json& line : e2e::requestLog(log))
            resets += line.value("kind", "") == "driver" && line.value("opcode", 0) == 2;
        if (k.row.is_null()) {
            EXPECT_FALSE(doc["Command Status"].contains("Detailed Status"));
            EXPECT_EQ(resets, 1);
            // The controller started again: it logged the start of its
            // initialisation, and "since reboot" begins there.
            const json ctrl = c.state();
            const json& last = ctrl["events"].back();
            EXPECT_EQ(last["code"], 1);
            EXPECT_EQ(ctrl["eventLog"]["boot"], last["seq"]);
            // The view prints sequence numbers as strings, hence the conversion. The newest equals
            // the reboot number because no event followed the one that marks the start.
            const json seq = c.run("/c0 show eventseqinfo").response();
            EXPECT_EQ(seq["Reboot Sequence Number"], std::to_string(last["seq"].get<int>()));
            EXPECT_EQ(seq["Newest Sequence Number"], seq["Reboot Sequence Number"]);
        } else {
            // A refused reset must also leave no reset request in the log. The failure row alone
            // would not show that nothing was sent.
            EXPECT_EQ(doc["Command Status"]["Detailed Status"], json::array({k.row}));
            EXPECT_EQ(resets, 0);
        }
    }
}

// The library reads the controller's properties again just before the reset:
// a record of which only its header arrived (the header claims no more) is a
// failed read, never a record of zeros that allows the reset. Nothing is
// reset; a second run, without the fault, resets.
TEST(ControllerReset, APropertiesRecordThatArrivedShortResetsNothing)
{
    Controller c(vdtest::raidWith([](json& ctrl) {
        // With "skip" at 1 the first read of the properties is answered normally and the second,
        // the one just before the reset, gets the short record. "once" then uses the fault up, so
        // the second run in this test reads a full record.
        ctrl["faults"] = json::array(
            {{{"dcmd", "0x01020100"}, {"once", true}, {"skip", 1}, {"data", {"", "", "3900000008000000"}}}});
    }));
    const std::string log = c.system().dir().file("requests.log");
    // Reads the log anew at each call, so it can be used after both runs.
    auto resets = [&] {
        int n = 0;
        for (const json& line : e2e::requestLog(log))
            n += line.value("kind", "") == "driver" && line.value("opcode", 0) == 2;
        return n;
    };
    // A controller that starts again logs an event, so an unchanged number of events shows that it
    // did not restart. This checks the emulator's state apart from the request log.
    const size_t eventsBefore = c.state()["events"].size();
    vttest::RunResult raw = c.system().run("marnexa2", {"/c0", "reset", "j"}, {{"VT8_EMULATOR_LOG", log}});
    json doc = e2e::parseDocument(raw.out)["Controllers"][0];
    // 0x10000009 doesn't fit into an exit code, so 9 is left of it. The full value is checked in
    // the row below.
    EXPECT_EQ(raw.exitCode, 0x10000009 & 0xFF) << raw.out;
    EXPECT_EQ(doc["Command Status"]["Status"], "Failure");
    EXPECT_EQ(doc["Command Status"]["Detailed Status"],
              json::array({{{"Ctrl_Oper", "Controller Reset"}, {"Status", "Failed"}, {"ErrType", "Library"},
                            {"ErrCd", 0x10000009}, {"ErrMsg", "Invalid data buffer length"}}}));
    EXPECT_EQ(resets(), 0);
    EXPECT_EQ(c.state()["events"].size(), eventsBefore);

    // Without this the count after the second run would not be known to belong to that run alone.
    std::remove(log.c_str());
    raw = c.system().run("marnexa2", {"/c0", "reset", "j"}, {{"VT8_EMULATOR_LOG", log}});
    doc = e2e::parseDocument(raw.out)["Controllers"][0];
    EXPECT_EQ(raw.exitCode, 0) << raw.out;
    EXPECT_EQ(doc["Command Status"]["Description"], "Controller Reset successful.");
    EXPECT_EQ(resets(), 1);
}

TEST(NVCache, EraseAndRekey)
{
    // Returns its argument unchanged. Its parameter type turns the lambda into a std::function
    // inside the table of cases.
    auto with = [](std::function<void(json&)> edit) { return edit; };
    struct Case {
        const char* name;
        std::function<void(json&)> edit;
        const char* words;
        int exitCode;
        std::string description;
        // Whether the rekey command should reach the firmware. The cases refused by the program
        // must end before it is sent, which the message alone would not prove.
        bool rekeySent;
    } cases[] = {
        {"erase not supported", with([](json& c) { c["staticInfo"]["supportNvCacheErase"] = false; }),
         "/c0 start nvcacheerase", 255, "Controller does not support NVCache Erase.", false},
        // A hardware error with its reason (a flash error): the reason's
        // text and code.
        {"erase refused by the firmware",
         with([](json& c) {
             // The exit code expected is the extended status, 7, and not the firmware status, 3.
             c["faults"] = json::array({{{"dcmd", "0x01070100"}, {"fwStatus", 3}, {"extStatus", 7}}});
         }),
         "/c0 start nvcacheerase", 7, "The requested operation is not possible because of a flash error.", false},
        {"rekey not supported", nullptr, "/c0 set nvcacherekey", 255, "Controller does not support NVCache Rekey.",
         false},
        {"rekey without encryption", with([](json& c) { c["staticInfo"]["cacheOffloadEncryptionValid"] = true; }),
         "/c0 set nvcacherekey", 255, "Cache Offload Encryption type is none.", false},
        {"rekey with 256-bit encryption", with([](json& c) {
             // Rekey needs both the capability in the static information and an encryption type
             // other than none. The case before sets just the capability and is refused. When the
             // type is not reported at all, as in the last case, the rekey goes ahead.
             c["staticInfo"]["cacheOffloadEncryptionValid"] = true;
             c["properties"]["current"]["cacheOffloadEncryptionType"] = 1;
         }),
         "/c0 set nvcacherekey", 0, "NVCache Rekey Completed on Controller.", true},
        {"rekey with the encryption type unreported", with([](json& c) {
             c["staticInfo"]["cacheOffloadEncryptionValid"] = true;
             c["properties"]["unpopulated"] = json::array({"cacheOffloadEncryptionType"});
         }),
         "/c0 set nvcacherekey", 0, "NVCache Rekey Completed on Controller.", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Controller c(vdtest::raidWith(k.edit));
        const std::string log = c.system().dir().file("requests.log");
        std::vector<std::string> args = vdtest::split(k.words);
        // Asks for JSON output, which parseDocument needs.
        args.push_back("j");
        const vttest::RunResult raw = c.system().run("marnexa2", args, {{"VT8_EMULATOR_LOG", log}});
        const json status = e2e::parseDocument(raw.out)["Controllers"][0]["Command Status"];
        EXPECT_EQ(raw.exitCode, k.exitCode);
        EXPECT_EQ(status["Status"], k.exitCode == 0 ? "Success" : "Failure");
        EXPECT_EQ(status["Description"], k.description);
        // The kind is tested first because "opcode" is a hexadecimal string in a dcmd line, and
        // the && keeps lines of other kinds, which may lack it, from being looked up.
        int rekeys = 0;
        for (const json& line : e2e::requestLog(log))
            rekeys += line.value("kind", "") == "dcmd" && line["opcode"] == "0x01070200";
        EXPECT_EQ(rekeys, k.rekeySent ? 1 : 0);
        // A rekey the firmware took leaves a new key in force.
        const json nv = c.state().value("nvCache", json::object());
        // The generation defaults to 1 when the state has no such member, so a controller that was
        // never rekeyed reads as 1 and one rekey makes it 2.
        EXPECT_EQ(nv.value("keyGeneration", 1), k.rekeySent ? 2 : 1);
    }

    // A successful erase shows the controller's NVCache in MiB.
    Controller c(vdtest::raidWith([](json& ctrl) {
        // With capacityUnits at 3 the two capacities are shown fourfold: 1024 becomes 4096 MiB and
        // 16 becomes 64 MiB. The percentage is shown as it stands.
        ctrl["nvCache"] = {{"flashCapacity", 1024}, {"badBlockCapacity", 16}, {"capacityUnits", 3},
                           {"badBlocksPercent", 5}, {"heldMiB", 300}};
    }));
    const Result r = c.run("/c0 start nvcacheerase");
    EXPECT_EQ(r.exitCode, 0);
    // The erased flash holds no cache data any more.
    EXPECT_EQ(c.state()["nvCache"]["heldMiB"], 0);
    EXPECT_EQ(fwe2e::description(r), "None");
    EXPECT_EQ(r.response()["NVCache Information"], json::parse(R"J([
        {"Property":"NVCache Flash Capacity(MiB)","Value":4096},
        {"Property":"Bad Block Capacity(MiB)","Value":64},
        {"Property":"Allowable bad blocks consumed(%)","Value":5}])J"));
}

TEST(FirmwareFaults, AreDecodedAndFail)
{
    // Each fault must give the exit code and text of the layer that failed. IOC status 0x8007 ends
    // as 7, EIO as 5, and an unreadable page as the library's own code, such as 0x39. Failures of
    // a download carry the prefix "Component Image download failed -", while those of the upload
    // and the status query don't.
    struct Case {
        const char* name;
        json fault;
        const char* words;
        int exitCode;
        std::string description;
    } cases[] = {
        {"a refused segment", {{"mpiFunction", "0x06"}, {"iocStatus", "0x8007"}, {"iocLogInfo", "0x30010411"}},
         "/c0 download file=pkg.bin", 7,
         "Component Image download failed -IOC Status: A field in the message has an invalid value. The component "
         "signature check failed"},
        {"IOC Page 0 unreadable", {{"configPage", "0x0200"}, {"iocStatus", "0x0022"}}, "/c0 download file=pkg.bin",
         0x39, "Component Image download failed -Failed to read PNP ID from the current firmware."},
        {"IO Unit Page 10 unreadable", {{"configPage", "0x000A"}, {"iocStatus", "0x0022"}},
         "/c0 download file=pkg.bin", 0x38,
         "Component Image download failed -Failed to read PSOC info from the current firmware."},
        // The active FMC's header is read back before anything is sent: the
        // driver's or the IOC's failure of that read is told as theirs (not
        // as 0, nor as a debug line with the library's own code).
        {"the FMC read-back failed by the driver", {{"mpiFunction", "0x07"}, {"errno", "EIO"}},
         "/c0 download file=pkg.bin", 5, "Component Image download failed -The error returned is 0x5 "},
        {"IOC Facts failed by the driver", {{"mpiFunction", "0x01"}, {"errno", "EIO"}}, "/c0 download file=pkg.bin", 5,
         "Component Image download failed -The error returned is 0x5 "},
        {"the FMC read-back refused by the IOC", {{"mpiFunction", "0x07"}, {"iocStatus", "0x0004"}},
         "/c0 download file=pkg.bin", 4,
         "Component Image download failed -IOC Status: An internal IOC hardware problem exists or a processing error "
         "has occurred"},
        {"a refused upload", {{"mpiFunction", "0x07"}, {"iocStatus", "0x0004"}}, "/c0 get component type=1 file=a.bin",
         4, "IOC Status: An internal IOC hardware problem exists or a processing error has occurred"},
        {"a refused status query", {{"mpiFunction", "0x06"}, {"iocStatus", "0x0002"}}, "/c0 get activation status", 2,
         "IOC Status: The IOC cannot process the request at this time"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The faults have no "once", so they stand for the whole life of a controller, and each
        // case needs its own.
        Controller c(vdtest::raidWith([&](json& ctrl) { ctrl["faults"] = json::array({k.fault}); }));
        // The package is written for every case, though the upload and the status query don't read
        // it.
        fwe2e::put(c, "pkg.bin", smallPackage());
        const Result r = c.run(k.words);
        EXPECT_EQ(r.exitCode, k.exitCode);
        EXPECT_EQ(r.status["Status"], "Failure");
        EXPECT_EQ(fwe2e::description(r), k.description);
    }
}

TEST(DownloadRequests, SegmentsOfAtMost16KiB)
{
    Controller c(vdtest::raidWith());
    // The sizes given are 256 bytes short because the finished component is that much larger. The
    // components come to 16384 and 16385 bytes: one fills a single segment exactly and the other
    // needs a second segment for its last byte.
    std::vector<Bytes> parts = {fwtest::component("APP ", kNew, 16384 - 256), fwtest::component("BSP ", kNew, 16385 - 256)};
    fwe2e::put(c, "pkg.bin", fwtest::run(parts));
    std::vector<json> segments;
    // Keeps the component image requests with action 1, the segments. The activation and other
    // requests are passed over.
    for (const json& line : requests(c, "/c0 download file=pkg.bin j"))
        if (line.contains("ci") && line["ci"]["action"] == 1)
            segments.push_back(line["ci"]);
    // Flag 128 marks the last segment of a component. APP has it at offset 0, as its first segment
    // is also its last, while BSP has it just on the one-byte segment at offset 16384.
    EXPECT_EQ(json(segments), json::parse(R"J([
        {"action":1,"signature":"APP ","offset":0,"segment":16384,"flags":128},
        {"action":1,"signature":"BSP ","offset":0,"segment":16384,"flags":0},
        {"action":1,"signature":"BSP ","offset":16384,"segment":1,"flags":128}])J"));
}

TEST(DownloadRequests, EachRecordOncePerCommand)
{
    Controller c(vdtest::raidWith());
    fwe2e::put(c, "pkg.bin", smallPackage());
    // What the download reads and sends: the flash component headers, the
    // PCI identity (IOC Page 0), the PSOC (IO Unit Page 10), the active FMC
    // header, the segments and the activation.
    std::map<std::string, int> sent;
    for (const json& line : requests(c, "/c0 download file=pkg.bin j")) {
        // Of the configuration page requests (function 0x10) just two sorts are counted: page 0 of
        // type 2 in its read action, and pages of type 0. Other pages the command may read are
        // outside this test.
        const std::string function = line.value("function", "");
        const bool page = function == "0x10" && (line["page"] == json({{"action", 2}, {"address", 0}, {"number", 0},
                                                                      {"type", 2}}) ||
                                                 line["page"]["type"] == 0);
        if (function == "0x06" || function == "0x07" || page)
            ++sent[line.dump()];
    }
    // This count and the check of 1 below work together. The first catches a request that is
    // missing or new, the second one that is repeated.
    EXPECT_EQ(sent.size(), 15u);   // 8 header reads, 2 pages, 1 FMC read-back, 3 segments, 1 activation
    for (const auto& [request, n] : sent)
        EXPECT_EQ(n, 1) << request;
}

}  // namespace
