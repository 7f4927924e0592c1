// "/cx/ex/sx download" one drive after another: the requests each mode
// sends (checked in the request log), the revision the drive reports after,
// the refusals that come before anything is sent, and the failures of a
// prepare, a transfer or a complete request.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "tests/e2e_drivefw/DriveFwRun.h"

namespace {

using drivefw::image;
using njson = drivefw::json;
using Result = drivefw::Run;
using drivefw::steps;
using drivefw::stepsStarting;
using Steps = std::vector<std::string>;

// What a successful drive row says.
njson okRow(const std::string& key, int pid)
{
    return {{"EID:Slt", key}, {"PID", pid}, {"Status", "Success"}, {"ErrType", "-"}, {"ErrCd", "-"}, {"ErrMsg", "-"}};
}

TEST(DriveDownload, Mode7SendsChunksAtFollowingOffsetsWithThePrepareBeforeTheLast)
{
    drivefw::System sys(drivefw::raidWith());
    sys.put("fw.bin", image(70000, "K7A1"));
    const Result r = sys.run("/c0/e252/s0 download file=fw.bin mode=7");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.status["Status"], "Success");
    EXPECT_EQ(r.description(), "Firmware Download Succeeded.");
    EXPECT_EQ(r.response()["Drive Firmware Download "], njson::array({okRow("252:0", 10)}));
    EXPECT_FALSE(r.status.contains("Detailed Status"));
    EXPECT_EQ(steps(r.log), (Steps{"WB7 10 0+32768", "WB7 10 32768+32768", "P 10", "WB7 10 65536+4464", "C 10"}));
    EXPECT_EQ(sys.driveRevision(0), "K7A1");
    // The drive keeps its handle through its new microcode: the driver's
    // target list is asked once for every chunk and the prepare.
    const auto targetLists = std::count_if(r.log.begin(), r.log.end(), [](const njson& q) {
        return q.value("kind", "") == "driver" && q.value("opcode", 0) == 4;
    });
    EXPECT_EQ(targetLists, 1);

    // Text output: the wait line ahead of the status block.
    const Result text = sys.run("/c0/e252/s0 download file=fw.bin mode=7", false);
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_NE(text.out.find("Starting microcode update. Please wait.\n"), std::string::npos) << text.out;
    EXPECT_LT(text.out.find("Starting microcode update"), text.out.find("Status = Success")) << text.out;
}

// Each mode on a SAS, a SATA and an NVMe drive: the requests in order and
// the revision after (mode E only changes it once F activates).
TEST(DriveDownload, EachModeOnEachInterfaceSendsItsSequenceAndActivates)
{
    struct Case {
        const char* words;
        Steps (*expected)(int pid);
        bool activates;
    };
    const Case cases[] = {
        {"mode=5", [](int p) { auto s = std::to_string(p); return Steps{"P " + s, "WB5 " + s + " 0+40000", "C " + s}; }, true},
        {"mode=5 noprepare", [](int p) { return Steps{"WB5 " + std::to_string(p) + " 0+40000"}; }, true},
        {"mode=7 chunksize=16", [](int p) {
             auto s = std::to_string(p);
             return Steps{"WB7 " + s + " 0+16384", "WB7 " + s + " 16384+16384", "P " + s, "WB7 " + s + " 32768+7232",
                          "C " + s};
         }, true},
        {"mode=7 noprepare", [](int p) {
             auto s = std::to_string(p);
             return Steps{"WB7 " + s + " 0+32768", "WB7 " + s + " 32768+7232"};
         }, true},
        {"mode=E", [](int p) {
             auto s = std::to_string(p);
             return Steps{"WBE " + s + " 0+32768", "WBE " + s + " 32768+7232"};
         }, false},
        {"mode=E activatenow", [](int p) {
             auto s = std::to_string(p);
             return Steps{"WBE " + s + " 0+32768", "WBE " + s + " 32768+7232", "P " + s, "WBF " + s + " 0+0", "C " + s};
         }, true},
        {"mode=E activatenow noprepare", [](int p) {
             auto s = std::to_string(p);
             return Steps{"WBE " + s + " 0+32768", "WBE " + s + " 32768+7232", "WBF " + s + " 0+0"};
         }, true},
    };
    const struct {
        int slot, pid;
        const char* interface;
    } drives[] = {{0, 10, "SAS"}, {3, 13, "SATA"}, {6, 16, "NVMe"}};
    for (const auto& d : drives) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(d.interface) + " " + c.words);
            drivefw::System sys(drivefw::raidWith());
            const std::string before = sys.driveRevision(d.slot);
            sys.put("fw.bin", image(40000, "Z9Q8"));
            const std::string target = "/c0/e252/s" + std::to_string(d.slot);
            const Result r = sys.run(target + " download file=fw.bin " + c.words);
            EXPECT_EQ(r.exitCode, 0) << r.out;
            EXPECT_EQ(steps(r.log), c.expected(d.pid));
            EXPECT_EQ(sys.driveRevision(d.slot), c.activates ? "Z9Q8" : before);
        }
    }
}

TEST(DriveDownload, ModeFActivatesWhatModeEDeferredAndIsRefusedWithNothingDeferred)
{
    drivefw::System sys(drivefw::raidWith());
    sys.put("fw.bin", image(5000, "DEF1"));
    const std::string before = sys.driveRevision(1);

    // Nothing deferred: the drive refuses the activation (ILLEGAL REQUEST,
    // 24h/00h); the complete request still ends the prepared download.
    const Result early = sys.run("/c0/e252/s1 download mode=F");
    EXPECT_NE(early.exitCode, 0);
    EXPECT_EQ(early.description(), "Firmware Download Failed.");
    ASSERT_EQ(early.rows().size(), 1u) << early.out;
    EXPECT_EQ(early.rows()[0]["EID:Slt"], "252:1");
    EXPECT_EQ(early.rows()[0]["Status"], "Failed");
    EXPECT_EQ(steps(early.log), (Steps{"P 11", "WBF 11 0+0", "C 11"}));

    EXPECT_EQ(sys.run("/c0/e252/s1 download file=fw.bin mode=E").exitCode, 0);
    EXPECT_EQ(sys.driveRevision(1), before);
    const Result activate = sys.run("/c0/e252/s1 download mode=F noprepare");
    EXPECT_EQ(activate.exitCode, 0) << activate.out;
    EXPECT_EQ(steps(activate.log), (Steps{"WBF 11 0+0"}));
    EXPECT_EQ(sys.driveRevision(1), "DEF1");
}

TEST(DriveDownload, ImageWhoseHeadIsNotPrintableLeavesTheRevision)
{
    drivefw::System sys(drivefw::raidWith());
    const std::string before = sys.driveRevision(0);
    sys.put("fw.bin", image(1000, std::string("\x01\x02\x03\x04", 4)));
    const Result r = sys.run("/c0/e252/s0 download file=fw.bin mode=5");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // The whole image in one command, its buffer padded to 1024 bytes.
    EXPECT_EQ(steps(r.log), (Steps{"P 10", "WB5 10 0+1000", "C 10"}));
    EXPECT_EQ(sys.driveRevision(0), before);
}

// Refused before any drive is touched: nothing reaches a drive or the
// download requests.
// A notice from the firmware's extended status on the prepare or the
// complete of a one-drive download means the step was done: the download
// goes on, the drive takes the firmware, and the notice is the command's
// description with exit 0. A refused prepare sends nothing more.
TEST(DriveDownload, ANoticeOnThePrepareOrTheCompleteIsADoneDownload)
{
    const njson notice = drivefw::rebootNotice();
    const struct {
        const char* what;
        const char* dcmd;
        njson answer;
        int exitCode;
        const char* description;
        bool activated;
    } cases[] = {
        {"notice on the prepare", "0x020F0100", notice, 0, "Reboot the system", true},
        {"notice on the complete", "0x020F0200", notice, 0, "Reboot the system", true},
        {"prepare refused", "0x020F0100", {{"fwStatus", 3}}, 3, "Firmware Download Failed.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        drivefw::System sys(drivefw::raidWithFaultOnce(c.answer, c.dcmd));
        const std::string before = sys.driveRevision(1);
        sys.put("fw.bin", image(40000, "ACT5"));
        const Result r = sys.run("/c0/e252/s1 download file=fw.bin mode=5");
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
        EXPECT_EQ(r.status["Status"], c.exitCode == 0 ? "Success" : "Failure");
        EXPECT_EQ(r.description(), c.description);
        EXPECT_EQ(sys.driveRevision(1), c.activated ? "ACT5" : before);
    }
}

TEST(DriveDownload, RefusalsComeBeforeAnyRequest)
{
    drivefw::System sys(drivefw::raidWith());
    sys.put("fw.bin", image(4000, "R001"));
    sys.put("empty.bin", "");
    sys.put("max.bin", image(1048576, "MAX1"));
    sys.put("over.bin", image(1048577, "OVR1"));
    sys.put("huge.bin", image(16777216, "HUG1"));
    const struct {
        const char* options;
        const char* description;
    } cases[] = {
        {"file=fw.bin mode=3", "Unsupported mode."},
        {"file=fw.bin mode=261", "Unsupported mode."},
        {"file=fw.bin mode=5 chunksize=64", "Chunksize is not supported for this Mode."},
        {"file=fw.bin mode=7 chunksize=2048", "Controller max data transfer size limit exceeded"},
        {"file=fw.bin mode=7 chunksize=0", "Invalid chunk size: give 1 to 16383 KiB."},
        {"file=fw.bin mode=7 chunksize=4194304", "Invalid chunk size: give 1 to 16383 KiB."},
        {"file=over.bin mode=5", "Controller max data transfer size limit exceeded"},
        {"file=huge.bin mode=7", "File huge.bin is too large: at most 16777215 bytes are accepted."},
        {"file=empty.bin mode=7", "Empty File given."},
        {"file=missing.bin mode=7", "Reading File failed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const Result r = sys.run(std::string("/c0/e252/s0 download ") + c.options);
        EXPECT_EQ(r.exitCode, 255) << r.out;
        EXPECT_EQ(r.status["Status"], "Failure");
        EXPECT_EQ(r.description(), c.description);
        EXPECT_EQ(steps(r.log), Steps{});
    }
    // At the limit the mode-5 image is taken.
    const Result max = sys.run("/c0/e252/s0 download file=max.bin mode=5");
    EXPECT_EQ(max.exitCode, 0) << max.out;
    EXPECT_EQ(steps(max.log), (Steps{"P 10", "WB5 10 0+1048576", "C 10"}));
}

TEST(DriveDownload, EmptySlotInTheSelectionFailsTheCommandWhileTheOthersAreUpdated)
{
    drivefw::System sys(drivefw::raidWith());
    sys.put("fw.bin", image(3000, "SEL1"));
    const Result r = sys.run("/c0/e252/s8-10 download file=fw.bin mode=7");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(r.description(), "Firmware Download Failed.");
    const njson rows = r.rows();
    ASSERT_EQ(rows.size(), 3u) << r.out;
    EXPECT_EQ(rows[1], okRow("252:8", 18));
    EXPECT_EQ(rows[2], okRow("252:9", 19));
    EXPECT_EQ(stepsStarting(r.log, "C"), (Steps{"C 18", "C 19"}));
    // Each drive's record and the enclosure list are read once.
    std::map<std::string, int> reads;
    for (const njson& line : r.log)
        if (line.value("kind", std::string()) == "dcmd")
            ++reads[line.value("opcode", std::string()) + " " + line.value("mbox", std::string()).substr(0, 8)];
    EXPECT_EQ(reads["0x02010000 12000000"], 1);
    EXPECT_EQ(reads["0x02010000 13000000"], 1);
    EXPECT_EQ(reads["0x05010000 ffff0000"], 1);
    EXPECT_EQ(sys.driveRevision(8), "SEL1");
    EXPECT_EQ(sys.driveRevision(9), "SEL1");
}

// Injected failures: a prepare refused by the firmware, a drive refusing a
// chunk, a complete refused. Each fails its drive's row and the command;
// only a drive whose own transfer succeeded is completed.
TEST(DriveDownload, FailedPrepareTransferOrCompleteFailsTheDriveAndTheCommand)
{
    {
        SCOPED_TRACE("prepare");
        drivefw::System sys(drivefw::raidWith([](njson& c) {
            c["faults"] = njson::array({{{"dcmd", "0x020F0100"}, {"fwStatus", 2}, {"extStatus", "0x09"}, {"once", true}}});
        }));
        sys.put("fw.bin", image(3000, "PRE1"));
        const Result r = sys.run("/c0/e252/s0,1 download file=fw.bin mode=5");
        EXPECT_EQ(r.exitCode, 9) << r.out;   // the failed drive's status
        ASSERT_EQ(r.rows().size(), 2u) << r.out;
        EXPECT_EQ(r.rows()[0]["Status"], "Failed");
        EXPECT_EQ(r.rows()[1], okRow("252:1", 11));
        EXPECT_EQ(steps(r.log), (Steps{"P ", "P 11", "WB5 11 0+3000", "C 11"}));
    }
    {
        SCOPED_TRACE("transfer");
        drivefw::System sys(drivefw::raidWith([](njson& c) {
            c["faults"] = njson::array({{{"device", 11}, {"scsiOpcode", 0x3B}, {"sense", {{"key", 3}, {"asc", 0x0C}, {"ascq", 0}}}}});
        }));
        sys.put("fw.bin", image(70000, "TRN1"));
        const Result r = sys.run("/c0/e252/s0,1 download file=fw.bin mode=7");
        EXPECT_EQ(r.exitCode, 2) << r.out;   // the failed drive's status
        ASSERT_EQ(r.rows().size(), 2u) << r.out;
        EXPECT_EQ(r.rows()[0], okRow("252:0", 10));
        EXPECT_EQ(r.rows()[1]["Status"], "Failed");
        EXPECT_EQ(r.rows()[1]["PID"], 11);
        // The failing drive got its first chunk only, and no complete.
        EXPECT_EQ(stepsStarting(r.log, "WB7 11"), (Steps{"WB7 11 0+32768"}));
        EXPECT_EQ(stepsStarting(r.log, "C"), (Steps{"C 10"}));
    }
    {
        SCOPED_TRACE("complete");
        drivefw::System sys(drivefw::raidWith([](njson& c) {
            c["faults"] = njson::array({{{"dcmd", "0x020F0200"}, {"fwStatus", 2}, {"extStatus", "0x09"}, {"once", true}}});
        }));
        sys.put("fw.bin", image(3000, "CMP1"));
        const Result r = sys.run("/c0/e252/s0 download file=fw.bin mode=5");
        EXPECT_EQ(r.exitCode, 9) << r.out;   // the failed step's status
        EXPECT_EQ(r.description(), "Firmware Download Failed.");
        // The drive took the firmware; only the end of the download failed.
        ASSERT_EQ(r.rows().size(), 2u) << r.out;
        EXPECT_EQ(r.rows()[0], okRow("252:0", 10));
        EXPECT_EQ(r.rows()[1]["Status"], "Failed");
        EXPECT_EQ(r.rows()[1]["EID:Slt"], "252:0");
        EXPECT_EQ(sys.driveRevision(0), "CMP1");
    }
}

// A drive's own CHECK CONDITION to a transfer is a row of error type SCSI
// with the SCSI status as its code and the sense after the status text, in
// every mode one drive after another as in the parallel download's table:
// the type names where the code came from.
TEST(DriveDownload, ACheckConditionIsASCSIRowInEveryMode)
{
    const char* const text = "SCSI Status: Check Condition (Key/ASC/ASCQ:0x5/0x26/0x0)";
    for (const char* mode : {"mode=5", "mode=7", "mode=E", "mode=7 parallel"}) {
        SCOPED_TRACE(mode);
        const bool parallel = std::string(mode).find("parallel") != std::string::npos;
        drivefw::System sys(drivefw::raidWith([&](njson& c) {
            if (parallel)
                c["drives"][1]["mirrorIoSense"] = {{"senseKey", 5}, {"asc", 0x26}, {"ascq", 0}};
            else
                c["faults"] = njson::array(
                    {{{"device", 11}, {"scsiOpcode", 0x3B}, {"sense", {{"key", 5}, {"asc", 0x26}, {"ascq", 0}}}}});
        }));
        sys.put("fw.bin", image(5000, "SNS1"));
        const Result r = sys.run(std::string("/c0/e252/s1 download file=fw.bin ") + mode);
        EXPECT_EQ(r.exitCode, 2) << r.out;
        const njson rows = parallel ? r.response().value("Drive Firmware Download status", njson()) : r.rows();
        ASSERT_EQ(rows.size(), 1u) << r.out;
        EXPECT_EQ(rows[0]["Status"], parallel ? "Failure" : "Failed");
        EXPECT_EQ(rows[0]["ErrType"], "SCSI") << rows[0].dump();
        EXPECT_EQ(rows[0]["ErrCd"], 2) << rows[0].dump();
        EXPECT_EQ(rows[0]["ErrMsg"], text) << rows[0].dump();
    }
}

// Mode 7 on one drive with a fault at each step after the first chunk,
// of each kind: a download broken off before its last chunk arrived leaves
// the drive as it was (and a prepared one is ended); a failed complete
// after the drive took the firmware is a failed row beside its success.
TEST(DriveDownload, Mode7BrokenOffAtEachStep)
{
    struct Step {
        const char* what;
        njson fault;           // without its answer
        bool activated;        // the drive runs the new firmware afterwards
        Steps lastSteps;       // from the prepare on (a refused request names no drive)
    };
    const Step stepsOfTheDownload[] = {
        {"second chunk", {{"mpiFunction", "0x20"}, {"skip", 1}}, false, {}},
        {"prepare", {{"dcmd", "0x020F0100"}}, false, {"P "}},
        {"last chunk", {{"mpiFunction", "0x20"}, {"skip", 2}}, false, {"P 10", "C 10"}},
        {"complete", {{"dcmd", "0x020F0200"}}, true, {"P 10", "WB7 10 65536+4464", "C "}},
    };
    for (const Step& st : stepsOfTheDownload) {
        const bool dcmd = st.fault.contains("dcmd");
        std::vector<njson> kinds = {{{"errno", "EIO"}}, {{"iocStatus", "0x0004"}}};
        if (dcmd)
            kinds.push_back({{"fwStatus", 3}});
        for (const njson& kind : kinds) {
            SCOPED_TRACE(std::string(st.what) + " " + kind.dump());
            njson f = st.fault;
            f.update(kind);
            f["once"] = true;
            drivefw::System sys(drivefw::raidWith([&](njson& c) { c["faults"] = njson::array({f}); }));
            // (read from the state: a show would take the fault)
            const std::string before = sys.state()["drives"][0].value("revision", std::string());
            sys.put("fw.bin", image(70000, "CUT7"));
            const Result r = sys.run("/c0/e252/s0 download file=fw.bin mode=7");
            // The failed step's status: the errno, the IOC status, the firmware's.
            EXPECT_EQ(r.exitCode, kind.contains("errno") ? 5 : kind.contains("iocStatus") ? 4 : 3) << r.out;
            EXPECT_EQ(r.description(), "Firmware Download Failed.");
            ASSERT_EQ(r.rows().size(), st.activated ? 2u : 1u) << r.out;
            if (st.activated) {
                EXPECT_EQ(r.rows()[0], okRow("252:0", 10));
            }
            EXPECT_EQ(r.rows().back()["Status"], "Failed");
            EXPECT_EQ(r.rows().back()["EID:Slt"], "252:0");
            Steps fromPrepare;
            bool seen = false;
            for (const std::string& step : steps(r.log))
                if ((seen = seen || step.rfind("P ", 0) == 0))
                    fromPrepare.push_back(step);
            EXPECT_EQ(fromPrepare, st.lastSteps);
            EXPECT_EQ(sys.driveRevision(0), st.activated ? "CUT7" : before);
            const njson drive = sys.state()["drives"][0];
            EXPECT_FALSE(drive.contains("fwDeferred"));
            // Only a failed complete leaves the drive prepared.
            EXPECT_EQ(drive.value("fwDownloadPrepared", false), std::string(st.what) == "complete");
        }
    }
}

}  // namespace

namespace {

// The revision the enclosure 252 reports ("/c0/e252 show all").
std::string revisionOfEnclosure(const drivefw::System& sys)
{
    const Result r = sys.run("/c0/e252 show all");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    const njson e = r.response()["Enclosures"][0]["Enclosure /c0/e252 Properties"]["Inquiry Data"];
    return e.value("Product Revision Level", std::string("?"));
}

}  // namespace

// Mode E with activatenow whose prepare or activation the controller
// refuses after the device took the firmware: the device keeps it, deferred,
// and the command says so beside the failure; mode F then activates it.
TEST(DriveDownload, ARefusedActivationLeavesTheFirmwareDeferredAndSaysSo)
{
    const char* kept = "Mode E download succeeded; the firmware waits for its activation.";
    const struct {
        const char* words;   // the download; "mode=F" words activate afterwards
        const char* activate;
        njson fault;
        std::vector<std::string> keys;  // the rows that say the firmware is kept
        const char* failure;
        bool enclosure;
    } cases[] = {
        {"/c0/e252/s1 download file=fw.bin mode=E activatenow", "/c0/e252/s1 download mode=F",
         {{"dcmd", "0x020F0100"}, {"fwStatus", 3}, {"once", true}}, {"252:1"}, "Prepare for download failed.", false},
        {"/c0/e252/s1 download file=fw.bin mode=E activatenow", "/c0/e252/s1 download mode=F",
         {{"device", 11}, {"scsiOpcode", 0x3B}, {"skip", 1}, {"sense", {{"key", 5}, {"asc", 0x24}, {"ascq", 0}}},
          {"once", true}},
         {"252:1"}, "", false},
        {"/c0/e252/s0,1 download file=fw.bin mode=E activatenow parallel", "/c0/e252/s0,1 download mode=F parallel",
         {{"dcmd", "0x020F0300"}, {"fwStatus", 3}, {"skip", 1}, {"once", true}}, {"252:0", "252:1"},
         "Mode F activate failed.", false},
        {"/c0/e252/s0,1 download file=fw.bin mode=E activatenow parallel", "/c0/e252/s0,1 download mode=F parallel",
         {{"dcmd", "0x020F0100"}, {"errno", "EIO"}, {"once", true}}, {"252:0", "252:1"}, "The error returned is 0x5",
         false},
        {"/c0/e252 download file=fw.bin mode=E activatenow", "/c0/e252 download mode=F",
         {{"dcmd", "0x020F0100"}, {"fwStatus", 3}, {"once", true}}, {"252"}, "Prepare for download failed.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words + std::string(" ") + c.fault.dump());
        drivefw::System sys(drivefw::raidWith([&](njson& ctrl) { ctrl["faults"] = njson::array({c.fault}); }));
        sys.put("fw.bin", image(5000, "DFR1"));
        const std::string before = c.enclosure ? revisionOfEnclosure(sys) : sys.driveRevision(1);
        const Result r = sys.run(c.words);
        EXPECT_NE(r.exitCode, 0) << r.out;
        EXPECT_EQ(r.status["Status"], "Failure");
        std::vector<std::string> keptRows;
        for (const njson& row : r.rows())
            if (row["Status"] == "Success") {
                EXPECT_EQ(row["ErrMsg"], kept) << row.dump();
                keptRows.push_back(row.value(c.enclosure ? "EID" : "EID:Slt", std::string()));
            }
        EXPECT_EQ(keptRows, c.keys) << r.out;
        if (*c.failure) {
            EXPECT_NE(r.out.find(c.failure), std::string::npos) << r.out;
        }
        EXPECT_EQ(c.enclosure ? revisionOfEnclosure(sys) : sys.driveRevision(1), before);
        const Result activated = sys.run(c.activate);
        EXPECT_EQ(activated.exitCode, 0) << activated.out;
        EXPECT_EQ(c.enclosure ? revisionOfEnclosure(sys) : sys.driveRevision(1), "DFR1");
    }
}
