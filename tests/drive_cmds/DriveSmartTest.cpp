// "/cx/ex/sx show smart" and "show smartinformation": the raw SMART data,
// and the reports of SAS, SATA and NVMe drives from the pages the emulated
// drives keep; a report follows the drive's SMART switch.
#include "tests/drive_cmds/DriveTestSupport.h"

#include <gtest/gtest.h>

namespace {

using drivetest::Rig;
using drivetest::details;
using nlohmann::json;

json report(const Rig& rig, const std::string& drive, int* rc = nullptr)
{
    json doc = rig.doc("/c0/e252/" + drive + " show smartinformation", rc);
    const std::string key = "Drive Smart Information /c0/e252/" + drive;
    return doc.contains("Response Data") && doc["Response Data"].contains(key) ? doc["Response Data"][key] : json();
}

TEST(DriveSmartReport, RawDataOfEveryDriveInListOrder)
{
    Rig rig("drives.json");
    int rc = -1;
    json doc = rig.doc("/c0/e252/s0,2,3 show smart", &rc);
    EXPECT_EQ(rc, 0) << doc.dump();
    EXPECT_EQ(doc["Command Status"]["Description"], "Show Drive Smart Info Succeeded.");
    const json& list = doc["Response Data"]["Smart Data"];
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["EID:Slt"], "252:0");
    EXPECT_EQ(list[2]["EID:Slt"], "252:3");
    for (const json& e : list) {
        const std::string text = e["Smart Info"];
        EXPECT_EQ(text.size(), 1536u);
        EXPECT_EQ(text.back(), ' ');
    }
    // The SATA drive's SMART data begins with its revision, 0x0010.
    EXPECT_EQ(list[1]["Smart Info"].get<std::string>().substr(0, 6), "10 00 ");

    vttest::RunResult t = rig.text("/c0/e252/s0 show smart");
    EXPECT_NE(t.out.find("Smart Data Info /c0/e252/s0"), std::string::npos) << t.out;
}

TEST(DriveSmartReport, SasReport)
{
    Rig rig("drives.json");
    int rc = -1;
    json r = report(rig, "s0", &rc);
    EXPECT_EQ(rc, 0);
    const json& info = r["SMART INFORMATION"];
    EXPECT_EQ(info["SMART Support"], "Enabled");
    EXPECT_EQ(info["Temperature Warning"], "Enabled");
    EXPECT_EQ(info["Compliance"], "SPC-5");
    EXPECT_EQ(info["Form Factor"], "3.5 inches");
    EXPECT_EQ(info["Transport protocol"], "SAS (SPL-3)");
    EXPECT_EQ(info["Current Drive Temperature(C)"], 34);
    EXPECT_EQ(info["Accumulated power on time(hours:minutes)"], "12345:00");
    EXPECT_TRUE(info.contains("Accumulated start-stop cycles"));
    // drives.json gives drive 40 four uncorrected read errors.
    EXPECT_EQ(r["Error Counter Logs"]["Read ErrorCounter Logs"]["Total Uncorrected Errors"], 4);
    EXPECT_EQ(info["SMART Health Status"], "OK");
    EXPECT_EQ(r["SMART SELFTEST LOGS"][0]["TestDescription"], "Background short");
    EXPECT_EQ(r["SMART SELFTEST LOGS"][0]["Status"], "Completed");
    EXPECT_EQ(r["SMART SELFTEST LOGS"][0]["LBAfirsterr"], "-");
    EXPECT_EQ(r["Long (extended) Self-test duration"], "5400 seconds [90.0 minutes]");

    // The report follows the drive's own switch.
    rig.doc("/c0/e252/s0 set smartstate=off", &rc);
    ASSERT_EQ(rc, 0);
    r = report(rig, "s0");
    EXPECT_EQ(r["SMART INFORMATION"]["SMART Support"], "Disabled");
    EXPECT_EQ(r["SMART INFORMATION"]["Temperature Warning"], "Disabled");
}

// A page is read only within what it claims and what arrived: a page that
// claims more than arrived, or one too short for the field the report
// prints, is a failed read of the drive's answer: that field reads "Read
// failed" and the view exits with the device-read status, never zeros.
TEST(DriveSmartReport, APageShorterThanItsFieldOrItsClaimIsAFailedRead)
{
    struct Case {
        const char* name;
        json fault;          // its answer; the drive and "scsiOpcode" are added
        const char* field;   // the field of "SMART INFORMATION" that fails
    };
    const Case cases[] = {
        {"start-stop log page claiming more than arrived", {{"scsiOpcode", 0x4D}, {"page", 0x0E},
                                                              {"data", "0E000040" "0001000600003230"}},
         "Accumulated start-stop cycles"},
        {"block characteristics page without its form factor", {{"scsiOpcode", 0x12}, {"page", 0xB1},
                                                                 {"data", "00B100020000"}},
         "Form Factor"},
        {"power log page without its minutes", {{"scsiOpcode", 0x4D}, {"page", 0x15}, {"data", "15000004" "00000000"}},
         "Accumulated power on time(hours:minutes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json state = e2e::fixture("drives.json");
        json fault = c.fault;
        fault["device"] = 40;
        drivetest::firstController(state)["faults"] = json::array({fault});
        Rig rig(state);
        int rc = -1;
        const json r = report(rig, "s0", &rc);
        EXPECT_EQ(rc, 53);
        EXPECT_EQ(r["SMART INFORMATION"][c.field], "Read failed") << r.dump();
    }
}

TEST(DriveSmartReport, ASasDriveWhoseStartStopPageFailsSaysSoAndTheOthersGoOn)
{
    json state = e2e::fixture("drives.json");
    drivetest::firstController(state)["faults"] = json::array(
        {{{"device", 40}, {"scsiOpcode", 0x4D}, {"page", 0x0E}, {"sense", {{"key", 5}, {"asc", 0x24}, {"ascq", 0}}}}});
    Rig rig(state);
    int rc = -1;
    json doc = rig.doc("/c0/e252/s0,1 show smartinformation", &rc);
    EXPECT_NE(rc, 0);
    const json& failed = doc["Response Data"]["Drive Smart Information /c0/e252/s0"]["SMART INFORMATION"];
    EXPECT_EQ(failed["Accumulated start-stop cycles"], "Read failed") << failed.dump();
    EXPECT_FALSE(failed.contains("Manufactured in week of year"));
    EXPECT_TRUE(doc["Response Data"].contains("Drive Smart Information /c0/e252/s1"));
    ASSERT_EQ(details(doc).size(), 1u);
    EXPECT_EQ(details(doc)[0]["EID:Slt"], "252:0");
    EXPECT_EQ(details(doc)[0]["Status"], "Failed");
}

// A drive's own failed command (SAS and SATA CHECK CONDITION, an NVMe error
// status) fails both SMART views with 53, as every view exits for a drive's
// own failed command; the drive's row keeps the drive's own status and
// words. A failure on the way to the drive exits with its own status.
TEST(DriveSmartReport, ADrivesOwnFailedCommandExitsAsInEveryView)
{
    const json hardwareError = {{"key", 4}, {"asc", 0x44}, {"ascq", 0}};
    const struct {
        const char* line;
        json fault;
        int exitCode;
        json rowCode;
    } cases[] = {
        {"/c0/e252/s0 show smart", {{"device", 40}, {"scsiOpcode", 0x4D}, {"sense", hardwareError}}, 53, 2},
        {"/c0/e252/s0 show smartinformation", {{"device", 40}, {"scsiOpcode", 0x4D}, {"sense", hardwareError}}, 53, 2},
        {"/c0/e252/s2 show smartinformation", {{"device", 42}, {"scsiOpcode", 0x85}, {"sense", hardwareError}}, 53, 2},
        {"/c0/e252/s3 show smartinformation", {{"device", 43}, {"nvmeOpcode", 2}, {"nvmeStatus", 6}}, 53, nullptr},
        {"/c0/e252/s0 show smart", {{"device", 40}, {"scsiOpcode", 0x4D}, {"errno", "EIO"}}, 5, 5},
        {"/c0/e252/s3 show smartinformation", {{"device", 43}, {"nvmeOpcode", 2}, {"iocStatus", 4}}, 4, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " " + c.fault.dump());
        json state = e2e::fixture("drives.json");
        json fault = c.fault;
        fault["once"] = true;
        drivetest::firstController(state)["faults"] = json::array({fault});
        Rig rig(state);
        int rc = -1;
        json doc = rig.doc(c.line, &rc);
        EXPECT_EQ(rc, c.exitCode) << doc.dump();
        EXPECT_EQ(doc["Command Status"]["Status"], "Failure");
        ASSERT_EQ(details(doc).size(), 1u) << doc.dump();
        EXPECT_EQ(details(doc)[0]["Status"], "Failed");
        if (!c.rowCode.is_null()) {
            EXPECT_EQ(details(doc)[0]["ErrCd"], c.rowCode);
        }
    }
    // raid.json's listing of every drive: one drive's failure.
    json state = e2e::fixture("raid.json");
    drivetest::firstController(state)["faults"] =
        json::array({{{"device", 10}, {"scsiOpcode", 0x4D}, {"sense", hardwareError}, {"once", true}}});
    Rig rig(state);
    int rc = -1;
    json doc = rig.doc("/c0/eall/sall show smart", &rc);
    EXPECT_EQ(rc, 53) << doc.dump();
    EXPECT_EQ(doc["Response Data"]["Smart Data"][0]["Smart Info"], "Unknown");
}

TEST(DriveSmartReport, SataReport)
{
    Rig rig("drives.json");
    json r = report(rig, "s2");
    EXPECT_EQ(r["SMART Support"], "Enabled");
    EXPECT_EQ(r["Form Factor"], "2.5 inches");
    EXPECT_EQ(r["SATA Version"], "SATA 3.2, 6.0 Gb/s (current: 6.0 Gb/s)");
    EXPECT_EQ(r["ATA Version"], "ACS-3 T13/2161-D revision 4");
    EXPECT_EQ(r["TRIM Command"], "Available, deterministic, zeroed");
    EXPECT_EQ(r["Offline Data Collection Status"], "(0x82) was completed without error");
    EXPECT_EQ(r["Extended self-test routine recommended polling time"], "  90 minutes");
    EXPECT_EQ(r["Error Logging Capability"]["Capability2"], "General Purpose Logging supported.");
    // The newest self-test comes first, numbered from 1.
    const json& logs = r["ATA SMART SELFTEST LOGS"];
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0]["TestNum"], 1);
    EXPECT_EQ(logs[0]["TestDescription"], "Extended offline");
    EXPECT_EQ(logs[1]["TestDescription"], "Short offline");
    EXPECT_EQ(logs[0][" LifeTime(hours)"].get<int>(), logs[1][" LifeTime(hours)"].get<int>() + 20);
    const json& spans = r["ATA SMART SELECTIVE SELFTEST LOGS"];
    ASSERT_EQ(spans.size(), 5u);
    EXPECT_EQ(spans[0]["MAX_LBA"], 999999);
    EXPECT_EQ(spans[4]["CURRENT_TEST_STATUS"], "Not_testing");

    // SMART switched off: the IDENTIFY rows only, and a success row.
    int rc = -1;
    rig.doc("/c0/e252/s2 set smartstate=off", &rc);
    ASSERT_EQ(rc, 0);
    json doc = rig.doc("/c0/e252/s2 show smartinformation", &rc);
    EXPECT_EQ(rc, 0);
    r = doc["Response Data"]["Drive Smart Information /c0/e252/s2"];
    EXPECT_EQ(r["SMART Support"], "Disabled");
    EXPECT_FALSE(r.contains("SMART overall-health self-assessment test result"));
    EXPECT_TRUE(r.contains("ATA Version"));
}

TEST(DriveSmartReport, NvmeHealthReport)
{
    Rig rig("drives.json");
    json r = report(rig, "s3");
    const json& info = r["SMART INFORMATION"];
    std::vector<std::string> keys;
    for (auto it = info.begin(); it != info.end(); ++it)
        keys.push_back(it.key());
    // Six of the keys end in a blank, as the report has always written them.
    for (const char* k : {"Critical Warning", "Temperature", "Available Spare", "Available Spare Threshold",
                          "Percentage Used", "Data Units Read", "Data Units Written", "Host Write Commands ",
                          "Controller Busy Time ", "Power Cycles ", "Power On Hours", "Unsafe Shutdowns ",
                          "Media and Data Integrity Errors ", "Error Information Log Entries "})
        EXPECT_TRUE(info.contains(k)) << k;
    EXPECT_EQ(keys.size(), 14u);
    EXPECT_EQ(info["Temperature"], "37 Celsius");
    EXPECT_EQ(info["Percentage Used"], "7%");
    EXPECT_EQ(info["Power On Hours"], "500");
    // A zero count has no size part.
    EXPECT_EQ(info["Data Units Read"], "0");
}

}  // namespace
