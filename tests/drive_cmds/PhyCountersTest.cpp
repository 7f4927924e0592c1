// "/cx/ex/sx show phyerrorcounters" and "reset phyerrorcounters": SAS port
// page rows with the legend, SATA event counters by name and in "Details",
// malformed pages, and counters that a reset sets back to 0.
#include "tests/drive_cmds/DriveTestSupport.h"

#include <gtest/gtest.h>

namespace {

using drivetest::Rig;
using drivetest::details;
using nlohmann::json;

const char kLegend[] =
    "EID-Enclosure Persistent ID|Slt-Slot No/Drive Bay No|PD-Drive|PID-Persistent ID|PortNum - Port Number\n";

json counters()
{
    json state = e2e::fixture("drives.json");
    for (json& d : drivetest::firstController(state)["drives"]) {
        if (d["id"] == 40)
            d.update({{"invalidDwords", 5}, {"disparityErrors", 6}, {"syncLosses", 7}, {"phyResetProblems", 8}});
        if (d["id"] == 42)
            d.update({{"phyCrcErrors", 4}});
    }
    return state;
}

TEST(PhyCounters, SasRowsSataNamesAndDetails)
{
    Rig rig(counters());
    int rc = -1;
    json doc = rig.doc("/c0/e252/s0,2 show phyerrorcounters", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(doc["Command Status"]["Description"], "Show Phy Error Counters Succeeded.");
    const json& data = doc["Response Data"];
    EXPECT_EQ(data["/c0/e252/s0"], json::parse(R"([{"EID:Slt":"252:0","PID":40,"PortNum":1,"PhyNo":0,
        "InvalDwdCnt":5,"RungDispartyErrCnt":6,"LosOfDwrdSynCnt":7,"PhyResetPrbCnt":8}])"));
    const json& sata = data["/c0/e252/s2"];
    EXPECT_EQ(sata["CRC errors within host-to-device FIS"], "4");
    EXPECT_EQ(sata["Signature device-to-host register FISes due to COMRESET"], "2");
    // Counter 1 is never shown; the vendor counter with id 2 is no named one.
    EXPECT_FALSE(sata.contains("Response for data FIS"));
    EXPECT_EQ(sata["Details"], json::parse(R"([{"ID":"0x2","Vendor":1,"Data Length":2,"Value":"   7"}])"));

    // The legend once, after the tables.
    vttest::RunResult t = rig.text("/c0/e252/s0,2 show phyerrorcounters");
    size_t at = t.out.find(kLegend);
    EXPECT_NE(at, std::string::npos) << t.out;
    EXPECT_EQ(t.out.find(kLegend, at + 1), std::string::npos);
    EXPECT_NE(t.out.find("CRC errors within host-to-device FIS = 4"), std::string::npos) << t.out;
}

TEST(PhyCounters, UnsupportedDrivesAndMalformedPages)
{
    json state = counters();
    // Drive 41 answers a port page with a wrong page code; drive 44 one whose
    // parameter claims 0xFC bytes more (an 8-bit sum of 0).
    std::string wrongCode(1024, '0');
    wrongCode.replace(0, 2, "58");
    std::string endless(1024, '0');
    endless.replace(0, 8, "18000040");      // page 18h, 64 bytes
    endless.replace(8, 8, "000100fc");      // port 1, length 0xFC
    drivetest::firstController(state)["faults"] = json::array(
        {{{"device", 41}, {"scsiOpcode", 0x4D}, {"page", 0x18}, {"data", wrongCode}},
         {{"device", 44}, {"scsiOpcode", 0x4D}, {"page", 0x18}, {"data", endless}}});
    Rig rig(state);
    int rc = -1;
    json doc = rig.doc("/c0/e252/s3,4 show phyerrorcounters", &rc);
    EXPECT_EQ(rc, 255);
    json rows = details(doc);
    ASSERT_EQ(rows.size(), 1u) << doc.dump();
    EXPECT_EQ(rows[0]["ErrMsg"], "Phy error counters is not supported for the device");
    EXPECT_FALSE(doc["Response Data"].contains("/c0/e252/s4"));

    doc = rig.doc("/c0/e252/s0,1,2 show phyerrorcounters", &rc);
    EXPECT_EQ(rc, 255);
    EXPECT_EQ(doc["Command Status"]["Description"], "Could not find Protocol Specific Code.");
}

TEST(PhyCounters, ResetSetsTheCountersBackAndShowsEveryRow)
{
    Rig rig(counters());
    int rc = -1;
    json doc = rig.doc("/c0/e252/s0,2 reset phyerrorcounters", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(doc["Command Status"]["Description"], "Reset Drive Phyerrorcounters Succeeded.");
    ASSERT_EQ(details(doc).size(), 2u);   // shown although the command succeeded
    EXPECT_EQ(details(doc)[1]["Status"], "Success");

    doc = rig.doc("/c0/e252/s0,2 show phyerrorcounters");
    EXPECT_EQ(doc["Response Data"]["/c0/e252/s0"][0]["InvalDwdCnt"], 0);
    EXPECT_EQ(doc["Response Data"]["/c0/e252/s0"][0]["PhyResetPrbCnt"], 0);
    EXPECT_EQ(doc["Response Data"]["/c0/e252/s2"]["CRC errors within host-to-device FIS"], "0");

    doc = rig.doc("/c0/e252/s3 reset phyerrorcounters", &rc);
    EXPECT_EQ(rc, 255);
    EXPECT_EQ(details(doc)[0]["ErrMsg"], "Reset Phy error counters is not supported for the device");
}

// A named drive whose information cannot be read is there: the reset says
// that it could not read it (never "No PD found."), keeps the drive's row
// with the failure, exits with the read's status and resets nothing. A
// drive that is not there is still "No PD found." without rows.
TEST(PhyCounters, ResetOfADriveThatCannotBeReadIsNoMissingDrive)
{
    const struct {
        const char* what;
        json fault;   // null: none
        const char* line;
        int exitCode;
        const char* description;
        const char* rowType;   // the drive's row, null for no row
    } cases[] = {
        {"driver error", {{"dcmd", "0x02010000"}, {"errno", "EIO"}, {"once", true}},
         "/c0/e252/s0 reset phyerrorcounters", 5, "Could not read the PD information.", "IOCTL"},
        {"firmware status", {{"dcmd", "0x02010000"}, {"fwStatus", 3}, {"once", true}},
         "/c0/e252/s0 reset phyerrorcounters", 3, "Could not read the PD information.", "DCMD"},
        {"no such drive", nullptr, "/c0/e252/s99 reset phyerrorcounters", 255, "No PD found.", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        json state = counters();
        if (!c.fault.is_null())
            drivetest::firstController(state)["faults"] = json::array({c.fault});
        Rig rig(state);
        int rc = -1;
        const json doc = rig.doc(c.line, &rc);
        EXPECT_EQ(rc, c.exitCode);
        EXPECT_EQ(doc["Command Status"]["Status"], "Failure");
        EXPECT_EQ(doc["Command Status"]["Description"], c.description);
        if (c.rowType) {
            ASSERT_EQ(details(doc).size(), 1u) << doc.dump();
            EXPECT_EQ(details(doc)[0]["EID:Slt"], "252:0");
            EXPECT_EQ(details(doc)[0]["ErrType"], c.rowType);
        } else {
            EXPECT_TRUE(details(doc).empty()) << doc.dump();
        }
        EXPECT_EQ(rig.drive(40).value("invalidDwords", 0), 5);
        EXPECT_EQ(rig.drive(42).value("phyCrcErrors", 0), 4);
    }
}

TEST(PhyCounters, RequestsAskForTheBufferAndReadLogExtIsA48BitCommand)
{
    // What the show and the reset send, as the request log holds it: the
    // SAS drive's LOG SENSE of page 18h (cumulative) asks for the 512 bytes
    // of its buffer, no more; the SATA drive's READ LOG EXT of log 11h (one
    // page, the reset with FEATURES bit 0) goes out with EXTEND set.
    Rig rig(counters());
    const std::string log = rig.system().dir().file("requests.log");
    for (const char* line : {"/c0/e252/s0,2 show phyerrorcounters", "/c0/e252/s0,2 reset phyerrorcounters"}) {
        vttest::RunResult r = rig.system().run("marnexa2", drivetest::words(line), {{"VT8_EMULATOR_LOG", log}});
        EXPECT_EQ(r.exitCode, 0) << line << r.out;
    }
    std::vector<std::pair<std::string, json>> sent;   // cdb, data length
    for (const json& q : e2e::requestLog(log))
        if (q.value("kind", "") == "scsi" && (q.value("device", 0) == 40 || q.value("device", 0) == 42))
            sent.emplace_back(q["cdb"], q.value("dataLength", json()));
    const std::vector<std::pair<std::string, json>> expected = {
        {"4d005800000000020000", 512},
        {"85090e00000001001100000000002f00", 512},
        {"4c024000000000000000", nullptr},
        {"85090e00010001001100000000002f00", 512},
    };
    EXPECT_EQ(sent, expected);
}

}  // namespace
