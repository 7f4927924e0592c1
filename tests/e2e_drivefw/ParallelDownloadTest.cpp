// "/cx/ex/sx download ... parallel": every transfer once, mirrored by the
// controller to all selected drives, and the per-drive status table.
#include <gtest/gtest.h>

#include "tests/e2e_drivefw/DriveFwRun.h"

namespace {

using drivefw::image;
using njson = drivefw::json;
using drivefw::steps;
using drivefw::stepsStarting;
using Result = drivefw::Run;
using Steps = std::vector<std::string>;

const char kAll[] = "10,11,12,13,14";

njson table(const Result& r) { return r.response().value("Drive Firmware Download status", njson()); }

njson okRow(const std::string& drive)
{
    return {{"Drive", drive}, {"Status", "Success"}, {"ErrType", "-"}, {"ErrCd", "-"}, {"ErrMsg", "-"}};
}

// The controller can mirror plain SCSI requests too (no prepare needed).
void replicateIo(njson& c) { c["staticInfo"]["supportReplicateIo"] = true; }

TEST(ParallelDownload, AllDrivesTakeEachChunkOnceWithOnePrepareAndOneComplete)
{
    drivefw::System sys(drivefw::raidWith());
    sys.put("fw.bin", image(70000, "PAR1"));
    const Result r = sys.run("/c0/e252/s0-4 download file=fw.bin mode=7 parallel");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.status["Status"], "Success");
    EXPECT_EQ(r.description(), "Parallel Drive Firmware Download");
    EXPECT_EQ(table(r), njson::array({okRow("252:0"), okRow("252:1"), okRow("252:2"), okRow("252:3"), okRow("252:4")}));
    const std::string all = kAll;
    EXPECT_EQ(steps(r.log), (Steps{"P " + all, "M7 0+32768 " + all, "M7 32768+32768 " + all, "M7 65536+4464 " + all,
                                   "C " + all}));
    EXPECT_EQ(sys.driveRevision(0), "PAR1");
    EXPECT_EQ(sys.driveRevision(3), "PAR1");

    const Result text = sys.run("/c0/e252/s0-4 download file=fw.bin mode=5 parallel", false);
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_EQ(text.out.rfind("Starting parallel microcode update. Please wait.\n", 0), 0u) << text.out;
}

// A drive that fails a chunk gets no later chunk and shows why; an IOC
// status of 0x45 alone (data underrun) is a success.
TEST(ParallelDownload, EachDriveShowsItsOwnOutcome)
{
    {
        SCOPED_TRACE("check condition on the second chunk");
        drivefw::System sys(drivefw::raidWith([](njson& c) {
            c["drives"][1]["mirrorIoSense"] = {{"senseKey", 5}, {"asc", 0x24}, {"ascq", 0}, {"after", 1}, {"count", 1}};
        }));
        const std::string before = sys.driveRevision(1);
        sys.put("fw.bin", image(70000, "PAR2"));
        const Result r = sys.run("/c0/e252/s0-2 download file=fw.bin mode=7 parallel");
        EXPECT_EQ(r.exitCode, 2) << r.out;
        EXPECT_EQ(r.status["Status"], "Failure");
        const njson rows = table(r);
        ASSERT_EQ(rows.size(), 3u) << r.out;
        EXPECT_EQ(rows[0], okRow("252:0"));
        EXPECT_EQ(rows[1], (njson{{"Drive", "252:1"}, {"Status", "Failure"}, {"ErrType", "SCSI"}, {"ErrCd", 2},
                                 {"ErrMsg", "SCSI Status: Check Condition (Key/ASC/ASCQ:0x5/0x24/0x0)"}}))
            << rows[1].dump();
        EXPECT_EQ(rows[2], okRow("252:2"));
        EXPECT_EQ(stepsStarting(r.log, "M"),
                  (Steps{"M7 0+32768 10,11,12", "M7 32768+32768 10,11,12", "M7 65536+4464 10,12"}));
        EXPECT_EQ(sys.driveRevision(1), before);
        EXPECT_EQ(sys.driveRevision(2), "PAR2");
    }
    {
        SCOPED_TRACE("IOC status 0x45");
        drivefw::System sys(drivefw::raidWith([](njson& c) {
            c["drives"][1]["mirrorIoSense"] = {{"iocStatus", 0x45}, {"count", 1}};
        }));
        sys.put("fw.bin", image(3000, "PAR3"));
        const Result r = sys.run("/c0/e252/s0-1 download file=fw.bin mode=7 parallel");
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_EQ(table(r), njson::array({okRow("252:0"), okRow("252:1")}));
        EXPECT_EQ(sys.driveRevision(1), "PAR3");
    }
    {
        SCOPED_TRACE("IOC status 0x4B with log info");
        drivefw::System sys(drivefw::raidWith([](njson& c) {
            c["drives"][0]["mirrorIoSense"] = {{"iocStatus", 0x4B}, {"iocLogInfo", 0x31120303}};
        }));
        sys.put("fw.bin", image(3000, "PAR4"));
        const Result r = sys.run("/c0/e252/s0-1 download file=fw.bin mode=5 parallel");
        EXPECT_NE(r.exitCode, 0) << r.out;
        const njson rows = table(r);
        ASSERT_EQ(rows.size(), 2u) << r.out;
        EXPECT_EQ(rows[0]["Status"], "Failure");
        EXPECT_EQ(rows[0]["ErrType"], "IOC");
        EXPECT_EQ(rows[0]["ErrCd"], 0x4B);
        EXPECT_NE(rows[0]["ErrMsg"].get<std::string>().find(" IOC LogInfo:0x31120303"), std::string::npos)
            << rows[0].dump();
        EXPECT_EQ(rows[1], okRow("252:1"));
    }
}

// A transfer the controller refuses as a whole reached no drive: each
// drive it was for shows the refusal and keeps its firmware. A status whose
// low byte is 0 (256) fails the run all the same, with 255.
TEST(ParallelDownload, ARefusedTransferFailsEveryDriveItWasFor)
{
    const struct {
        const char* words;
        njson fault;
        int exitCode;
        int code;  // each row's ErrCd
        const char* type;
        const char* message;
    } cases[] = {
        {"/c0/e252/s0-2 download file=fw.bin mode=7 parallel", {{"dcmd", "0x020F0300"}, {"fwStatus", 2}}, 2, 2, "DCMD",
         "Mode 7 PD FW download failed."},
        {"/c0/e252/s0-2 download file=fw.bin mode=5 parallel", {{"dcmd", "0x020F0300"}, {"fwStatus", 2}}, 2, 2, "DCMD",
         "Mode 5 PD FW download failed."},
        {"/c0/e252/s0-2 download file=fw.bin mode=E activatenow parallel", {{"dcmd", "0x020F0300"}, {"fwStatus", 2}},
         2, 2, "DCMD", "Mode E PD FW download failed."},
        {"/c0/e252/s0-2 download file=fw.bin mode=7 parallel", {{"dcmd", "0x020F0300"}, {"errno", "EIO"}}, 5, 5,
         "IOCTL", "The error returned is 0x5 "},
        {"/c0/e252/s0-2 download file=fw.bin mode=7 parallel", {{"dcmd", "0x020F0300"}, {"fwStatus", 256}}, 255, 256,
         "DCMD", "Failed with dcmd status 256 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words + std::string(" ") + c.fault.dump());
        drivefw::System sys(drivefw::raidWith([&](njson& ctrl) { ctrl["faults"] = njson::array({c.fault}); }));
        const std::string before = sys.driveRevision(1);
        sys.put("fw.bin", image(40000, "REF1"));
        const Result r = sys.run(c.words);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
        EXPECT_EQ(r.status["Status"], "Failure");
        njson expected = njson::array();
        for (const char* drive : {"252:0", "252:1", "252:2"})
            expected.push_back({{"Drive", drive}, {"Status", "Failure"}, {"ErrType", c.type}, {"ErrCd", c.code},
                                {"ErrMsg", c.message}});
        EXPECT_EQ(table(r), expected) << r.out;
        EXPECT_EQ(sys.driveRevision(1), before);
    }
}

// The per-drive status list is read within what arrived. A drive whose
// status is not in it failed, its row saying its status could not be read,
// and gets no later chunk; a list that claims more entries than arrived or
// than drives were sent is a failed read of it, each drive's row naming it.
TEST(ParallelDownload, ADriveWhoseStatusDidNotArriveFailsAndAListThatClaimsTooMuchIsAFailedRead)
{
    const char kUnread[] = "Could not read the mirrored drive request's answer (0x020F0300): it holds no status for "
                           "this drive.";
    const std::string unreadRead = "Could not read the mirrored drive request's answer (0x020F0300): ";
    const struct {
        const char* name;
        const char* words;
        njson fault;
        int exitCode;
        std::vector<std::string> messages;   // each row's ErrMsg ("-": a success)
        std::vector<bool> updated;           // each drive's revision afterwards is the image's
        Steps mirrored;                      // empty: not checked
    } cases[] = {
        {"one status of three, mode 7", "mode=7", {{"arrayCount", 1}, {"arrayPlaced", 1}}, 255,
         {"-", kUnread, kUnread}, {true, false, false},
         {"M7 0+32768 10,11,12", "M7 32768+32768 10", "M7 65536+4464 10"}},
        {"one status of three, mode 5", "mode=5", {{"arrayCount", 1}, {"arrayPlaced", 1}}, 255,
         {"-", kUnread, kUnread}, {true, true, true}, {}},
        {"one status of three, the activation of mode E", "mode=E activatenow",
         {{"arrayCount", 1}, {"arrayPlaced", 1}, {"skip", 3}}, 255, {"-", kUnread, kUnread}, {true, true, true},
         {"ME 0+32768 10,11,12", "ME 32768+32768 10,11,12", "ME 65536+4464 10,11,12", "MF 0+0 10,11,12"}},
        {"placed fewer than claimed", "mode=7", {{"arrayPlaced", 1}}, 9,
         std::vector<std::string>(3, unreadRead + "its answer claims 3 elements but placed 1."),
         {false, false, false}, {"M7 0+32768 10,11,12"}},
        {"more claimed than drives sent", "mode=7", {{"arrayCount", "placed+1"}}, 9,
         std::vector<std::string>(3, unreadRead + "its answer claims 4 elements of 16 bytes, more than its buffer "
                                                  "of 56 bytes holds."),
         {false, false, false}, {"M7 0+32768 10,11,12"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        drivefw::System sys(drivefw::raidWithFaultOnce(c.fault, "0x020F0300"));
        const std::string before = sys.driveRevision(1);
        ASSERT_NE(before, "LST1");
        sys.put("fw.bin", image(70000, "LST1"));
        const Result r = sys.run(std::string("/c0/e252/s0-2 download file=fw.bin ") + c.words + " parallel");
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
        EXPECT_EQ(r.status["Status"], "Failure");
        const njson rows = table(r);
        ASSERT_EQ(rows.size(), 3u) << r.out;
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(rows[i]["Drive"], "252:" + std::to_string(i));
            EXPECT_EQ(rows[i]["ErrMsg"], c.messages[i]) << rows[i].dump();
            EXPECT_EQ(rows[i]["Status"], c.messages[i] == "-" ? "Success" : "Failure") << rows[i].dump();
        }
        if (!c.mirrored.empty()) {
            EXPECT_EQ(stepsStarting(r.log, "M"), c.mirrored);
        }
        for (int d = 0; d < 3; ++d)
            EXPECT_EQ(sys.driveRevision(d), c.updated[d] ? "LST1" : before) << d;
    }
}

// Mode E to two drives, the second (last) chunk failing as a whole, of each
// kind: each drive has its failed row, and neither keeps an image for a
// later activation; the same download without the fault leaves one on each.
TEST(ParallelDownload, ModeEBrokenOffLeavesNothingDeferred)
{
    for (const njson& kind : {njson{{"errno", "EIO"}}, njson{{"iocStatus", "0x0004"}}, njson{{"fwStatus", 2}},
                             njson{{"fwStatus", 3}}}) {
        SCOPED_TRACE(kind.dump());
        njson f = kind;
        f["dcmd"] = "0x020F0300";
        f["skip"] = 1;
        f["once"] = true;
        drivefw::System sys(drivefw::raidWith([&](njson& c) { c["faults"] = njson::array({f}); }));
        sys.put("fw.bin", image(40000, "DEFE"));
        const Result r = sys.run("/c0/e252/s0,1 download file=fw.bin mode=E parallel");
        EXPECT_NE(r.exitCode, 0) << r.out;
        EXPECT_EQ(r.status["Status"], "Failure");
        ASSERT_EQ(table(r).size(), 2u) << r.out;
        for (const njson& row : table(r))
            EXPECT_EQ(row["Status"], "Failure") << row.dump();
        for (int d : {0, 1})
            EXPECT_FALSE(sys.state()["drives"][d].contains("fwDeferred")) << d;

        const Result again = sys.run("/c0/e252/s0,1 download file=fw.bin mode=E parallel");
        EXPECT_EQ(again.exitCode, 0) << again.out;
        for (int d : {0, 1})
            EXPECT_TRUE(sys.state()["drives"][d].contains("fwDeferred")) << d;
        EXPECT_EQ(sys.run("/c0/e252/s0,1 download mode=F parallel").exitCode, 0);
        EXPECT_EQ(sys.driveRevision(1), "DEFE");
    }
}

// A drive whose information cannot be read is reported, not dropped from
// the run; the others are downloaded.
TEST(ParallelDownload, ADriveThatCannotBeReadHasItsRowAndFailsTheRun)
{
    drivefw::System sys(drivefw::raidWith([](njson& c) {
        c["faults"] = njson::array({{{"dcmd", "0x02010000"}, {"errno", "EIO"}, {"once", true}}});
    }));
    const std::string before = sys.state()["drives"][0].value("revision", std::string());
    sys.put("fw.bin", image(3000, "UNR1"));
    const Result r = sys.run("/c0/eall/sall download file=fw.bin mode=7 parallel");
    EXPECT_EQ(r.exitCode, 5) << r.out;   // the failed read's errno
    EXPECT_EQ(r.status["Status"], "Failure");
    EXPECT_EQ(r.rows(), njson::array({{{"EID:Slt", "252:0"}, {"PID", 10}, {"Status", "Failure"}, {"ErrType", "IOCTL"},
                                      {"ErrCd", 5}, {"ErrMsg", "The error returned is 0x5 "}}}))
        << r.out;
    njson drives = njson::array();
    for (const njson& row : table(r))
        drives.push_back(row["Drive"]);
    EXPECT_EQ(drives, njson({"252:1", "252:2", "252:3", "252:4", "252:5", "252:6", "252:7", "252:8", "252:9"}));
    EXPECT_EQ(sys.driveRevision(0), before);
    EXPECT_EQ(sys.driveRevision(9), "UNR1");
}

TEST(ParallelDownload, ModeEWithActivateNowPreparesOnceBeforeTheActivation)
{
    const std::string all = "10,11,12";
    {
        drivefw::System sys(drivefw::raidWith());
        sys.put("fw.bin", image(40000, "PAE1"));
        const Result r = sys.run("/c0/e252/s0-2 download file=fw.bin mode=E activatenow parallel");
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_EQ(steps(r.log),
                  (Steps{"ME 0+32768 " + all, "ME 32768+7232 " + all, "P " + all, "MF 0+0 " + all, "C " + all}));
        EXPECT_EQ(table(r).size(), 3u);
        EXPECT_EQ(sys.driveRevision(2), "PAE1");
    }
    {
        drivefw::System sys(drivefw::raidWith(replicateIo));
        sys.put("fw.bin", image(40000, "PAE2"));
        const Result r = sys.run("/c0/e252/s0-2 download file=fw.bin mode=E activatenow parallel noprepare");
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_EQ(steps(r.log), (Steps{"ME 0+32768 " + all, "ME 32768+7232 " + all, "MF 0+0 " + all}));
        EXPECT_EQ(sys.driveRevision(0), "PAE2");
    }
}

TEST(ParallelDownload, CapabilitiesAndLimitsAreCheckedBeforeAnyRequest)
{
    const struct {
        const char* name;
        void (*edit)(njson&);
        const char* words;
        const char* description;
    } cases[] = {
        {"noprepare without replicated SCSI IO", nullptr, "/c0/e252/s0-1 download file=fw.bin mode=7 parallel noprepare",
         "Controller does not support Replicate SCSI IO's"},
        {"neither capability",
         [](njson& c) { c["staticInfo"]["supportParallelPdFwDownload"] = false; },
         "/c0/e252/s0-1 download file=fw.bin mode=7 parallel", "Controller does not support Replicate SCSI IO's"},
        {"replicated data length below the default chunk",
         [](njson& c) { c["staticInfo"]["maxReplicateIODataLength"] = 16; },
         "/c0/e252/s0-1 download file=fw.bin mode=5 parallel",
         "Controller maximum SCSI IO data transfer size limit exceeded 16 KiB"},
        {"more drives than a parallel download takes",
         [](njson& c) {
             c["staticInfo"]["maxReplicateIOPDs"] = 8;
             c["staticInfo"]["maxParallelFwDwlndDrives"] = 4;
         },
         "/c0/e252/s0-4 download file=fw.bin mode=7 parallel", "Controller supports maximum 4 PDs for parallel FW download"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        drivefw::System sys(drivefw::raidWith(c.edit));
        sys.put("fw.bin", image(3000, "CAP1"));
        const Result r = sys.run(c.words);
        EXPECT_EQ(r.exitCode, 255) << r.out;
        EXPECT_EQ(r.description(), c.description);
        EXPECT_EQ(steps(r.log), Steps{});
    }
    // Without the prepare only the replicated IO limit counts.
    drivefw::System sys(drivefw::raidWith([](njson& c) {
        replicateIo(c);
        c["staticInfo"]["maxReplicateIOPDs"] = 8;
        c["staticInfo"]["maxParallelFwDwlndDrives"] = 4;
    }));
    sys.put("fw.bin", image(3000, "CAP2"));
    const Result r = sys.run("/c0/e252/s0-4 download file=fw.bin mode=7 parallel noprepare");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(steps(r.log), (Steps{std::string("M7 0+3000 ") + kAll}));
}

TEST(ParallelDownload, FailedPrepareSendsNothingAndFailedCompleteFailsTheCommand)
{
    {
        drivefw::System sys(drivefw::raidWith([](njson& c) {
            c["faults"] = njson::array({{{"dcmd", "0x020F0100"}, {"fwStatus", 2}, {"extStatus", "0x09"}}});
        }));
        sys.put("fw.bin", image(3000, "FPR1"));
        const Result r = sys.run("/c0/e252/s0-1 download file=fw.bin mode=7 parallel");
        EXPECT_NE(r.exitCode, 0) << r.out;
        EXPECT_EQ(r.status["Status"], "Failure");
        EXPECT_EQ(steps(r.log), (Steps{"P "}));
    }
    {
        drivefw::System sys(drivefw::raidWith([](njson& c) {
            c["faults"] = njson::array({{{"dcmd", "0x020F0200"}, {"fwStatus", 2}, {"extStatus", "0x09"}}});
        }));
        sys.put("fw.bin", image(3000, "FCO1"));
        const Result r = sys.run("/c0/e252/s0-1 download file=fw.bin mode=7 parallel");
        EXPECT_NE(r.exitCode, 0) << r.out;
        EXPECT_EQ(r.status["Status"], "Failure");
        ASSERT_EQ(r.rows().size(), 1u) << r.out;
        EXPECT_EQ(r.rows()[0]["EID"], "-");
        EXPECT_EQ(r.rows()[0]["Status"], "Failed");
    }
}

// The activation of images the drives hold: every drive asked for has its
// row. A notice from the firmware's extended status on the prepare or the
// complete is that step done (the notice is the description); a prepare
// that failed reached no drive, and each drive says so.
TEST(ParallelDownload, ActivationReportsEveryDriveWhateverThePrepareAnswers)
{
    const njson notice = drivefw::rebootNotice();
    const njson prepareFailed = {{"Status", "Failure"}, {"ErrMsg", "Prepare for download failed."}};
    const struct {
        const char* what;
        const char* dcmd;
        njson answer;
        int exitCode;
        const char* description;
        njson rowFailure;   // null: each row a success
        int code;
        const char* type;
        bool activated;
    } cases[] = {
        {"notice on the prepare", "0x020F0100", notice, 0, "Reboot the system", nullptr, 0, "", true},
        {"notice on the complete", "0x020F0200", notice, 0, "Reboot the system", nullptr, 0, "", true},
        {"prepare refused", "0x020F0100", {{"fwStatus", 3}}, 3, "Firmware Download Failed.", prepareFailed, 3, "DCMD",
         false},
        {"prepare not delivered", "0x020F0100", {{"errno", "EIO"}}, 5, "The error returned is 0x5 ",
         {{"Status", "Failure"}, {"ErrMsg", "The error returned is 0x5 "}}, 5, "IOCTL", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        drivefw::System sys(drivefw::raidWithFaultOnce(c.answer, c.dcmd));
        const std::string before = sys.driveRevision(1);
        sys.put("fw.bin", image(40000, "ACT1"));
        ASSERT_EQ(sys.run("/c0/e252/s0,1 download file=fw.bin mode=E parallel").exitCode, 0);
        const Result r = sys.run("/c0/e252/s0,1 download mode=F parallel");
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
        EXPECT_EQ(r.status["Status"], c.exitCode == 0 ? "Success" : "Failure");
        EXPECT_EQ(r.description(), c.description);
        njson expected = njson::array();
        for (const char* drive : {"252:0", "252:1"}) {
            njson row = okRow(drive);
            if (!c.rowFailure.is_null()) {
                row.update(c.rowFailure);
                row["ErrCd"] = c.code;
                row["ErrType"] = c.type;
            }
            expected.push_back(row);
        }
        EXPECT_EQ(table(r), expected) << r.out;
        EXPECT_EQ(sys.driveRevision(1), c.activated ? "ACT1" : before);
        if (!c.activated) {
            EXPECT_EQ(steps(r.log), (Steps{"P "}));
        }
    }
}

}  // namespace
