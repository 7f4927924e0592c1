// Drive identity and health as the device standards define them, end to end:
// the world wide name of the logical unit, the protection type, whole log
// pages, the drive's own health report, and fields whose read failed. The
// expected values come from the fixture (the members the emulated drive
// answers from) and from the standards' own encodings.
#include "tests/drive_cmds/DriveTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>

namespace {

using drivetest::Rig;
using drivetest::details;
using nlohmann::json;

json& driveEntry(json& state, int pid)
{
    for (json& d : drivetest::firstController(state)["drives"])
        if (d.value("id", -1) == pid)
            return d;
    ADD_FAILURE() << "no drive " << pid;
    static json none;
    return none;
}

json detailOf(const Rig& rig, const std::string& drive, int* rc = nullptr)
{
    json doc = rig.doc(drive + " show all", rc);
    const json& list = doc["Response Data"]["Drives List"];
    if (!list.is_array() || list.empty()) {
        ADD_FAILURE() << doc.dump();
        return json::object();
    }
    return list[0]["Drive Detailed Information"];
}

json smartReport(const Rig& rig, const std::string& drive, int* rc = nullptr, json* whole = nullptr)
{
    json doc = rig.doc(drive + " show smartinformation", rc);
    if (whole)
        *whole = doc;
    const std::string key = "Drive Smart Information " + drive;
    return doc["Response Data"].contains(key) ? doc["Response Data"][key] : json();
}

std::string hex16(uint64_t v)
{
    char text[20];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(v));
    return text;
}

TEST(DriveIdentity, WwnIsTheNaaDesignatorOfTheLogicalUnit)
{
    // On a RAID controller the firmware leaves the identification pages to
    // the host; on an HBA the host reads everything: both read the drive's
    // own device identification page. The drive's target port and relative
    // port designators (SAS and SATA) must not be taken for the unit's name,
    // nor may an NVMe drive's designator be skipped for its protocol field.
    struct Case {
        const char* fixture;
        const char* drive;
        int pid;
        uint64_t wwn;
    } const cases[] = {
        {"hba.json", "/c0/e200/s0", 20, 0x5000CCCA00000020ULL},   // SAS
        {"hba.json", "/c0/e200/s2", 22, 0x5000CCCA00000022ULL},   // SATA
        {"hba.json", "/c0/e200/s5", 25, 0x6000CCCA00000025ULL},   // NVMe, NAA 6
        {"drives.json", "/c0/e252/s0", 40, 0x5000CCCA00000040ULL},
        {"drives.json", "/c0/e252/s3", 43, 0x5000CCCA00000043ULL},
    };
    for (const Case& c : cases) {
        json state = e2e::fixture(c.fixture);
        driveEntry(state, c.pid)["wwn"] = c.wwn;
        Rig rig(state);
        int rc = -1;
        json detail = detailOf(rig, c.drive, &rc);
        EXPECT_EQ(rc, 0) << c.drive;
        EXPECT_EQ(detail["WWN"], hex16(c.wwn)) << c.fixture << " " << c.drive;
    }
    // Without a `wwn` member the drive names its unit next to its SAS
    // address (one above the port's own +2): never the relative port 1.
    Rig hba("hba.json");
    json detail = detailOf(hba, "/c0/e200/s0");
    EXPECT_EQ(detail["WWN"], "5000C500A0000053");
}

TEST(DriveIdentity, ProtectionTypeIsPTypePlusOneWhenProtectionIsOn)
{
    // READ CAPACITY (16) byte 12: PROT_EN bit 0, P_TYPE bits 3-1; type n
    // is P_TYPE n - 1 with PROT_EN set. The HBA builds the unit record from
    // that answer; the RAID firmware reports it in its own unit record.
    struct Case {
        int protectionType;   // fixture member: 0 none, 1-3
        const char* formatted;
        json piType;
    } const cases[] = {{0, "No", "No PI"}, {1, "Yes", 1}, {2, "Yes", 2}, {3, "Yes", 3}};
    for (const char* fixture : {"hba.json", "drives.json"}) {
        const bool hba = std::string(fixture) == "hba.json";
        const std::string drive = hba ? "/c0/e200/s0" : "/c0/e252/s0";
        for (const Case& c : cases) {
            json state = e2e::fixture(fixture);
            driveEntry(state, hba ? 20 : 40)["protectionType"] = c.protectionType;
            Rig rig(state);
            json unit = detailOf(rig, drive)["LU/NS 0/- Properties"];
            EXPECT_EQ(unit["PI Formatted"], c.formatted) << fixture << " type " << c.protectionType;
            EXPECT_EQ(unit["PI type"], c.piType) << fixture << " type " << c.protectionType;
        }
    }
}

TEST(DriveIdentity, AnHbaReadsEachUnitsOwnSize)
{
    // On an HBA the units are read from the drive (READ CAPACITY per unit):
    // what the drive answers is the size the fixture gives each unit.
    json state = e2e::fixture("hba.json");
    json& d = driveEntry(state, 25);
    d["luns"] = 2;
    d["units"] = json::array({{{"blocks", 100000000}}, {{"blocks", 50000000}}});
    Rig rig(state);
    json detail = detailOf(rig, "/c0/e200/s5");
    for (const char* key : {"LU/NS 0/1 Properties", "LU/NS 1/2 Properties"}) {
        const json& unit = detail[key];
        ASSERT_TRUE(unit.is_object()) << key << " " << detail.dump();
        const std::string raw = unit["Raw size"];
        const size_t at = raw.find("[0x");
        ASSERT_NE(at, std::string::npos) << raw;
        const uint64_t blocks = std::stoull(raw.substr(at + 3), nullptr, 16);
        EXPECT_EQ(blocks, key[6] == '0' ? 100000000u : 50000000u) << key << " " << raw;
    }
}

TEST(DriveSmartData, ErrorCountersComeFromTheWholeLogPages)
{
    // Each error counter page is 64 bytes (parameters 0000h-0006h); the
    // last parameter, the uncorrected errors, ends the page.
    json state = e2e::fixture("drives.json");
    json& d = driveEntry(state, 40);
    d["readErrors"] = 4;
    d["writeErrors"] = 7;
    d["verifyErrors"] = 9;
    d["nonMediumErrors"] = 11;
    Rig rig(state);
    int rc = -1;
    json counters = smartReport(rig, "/c0/e252/s0", &rc)["Error Counter Logs"];
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(counters["Read ErrorCounter Logs"]["Total Uncorrected Errors"], 4) << counters.dump();
    EXPECT_EQ(counters["Write ErrorCounter Logs"]["Total Uncorrected Errors"], 7);
    EXPECT_EQ(counters["Verify ErrorCounter Logs"]["Total Uncorrected Errors"], 9);
    EXPECT_EQ(counters["Non-medium error count"], 11);
    // 15628053168 blocks of 512 bytes, a sixteenth of them processed.
    EXPECT_EQ(counters["Read ErrorCounter Logs"]["GigaBytes Processed"], "500.098");
}

TEST(DriveSmartData, HealthIsTheDrivesOwnReport)
{
    // `failurePredicted`: the SAS drive's informational exceptions page
    // carries 5Dh (failure prediction threshold exceeded), the SATA drive's
    // SMART RETURN STATUS answers F4h/2Ch, the NVMe drive's critical
    // warning has bit 2 (reliability degraded) set.
    struct Case {
        const char* drive;
        int pid;
        const char* member;
        json healthy, failing;
    } const cases[] = {
        {"/c0/e252/s0", 40, "SMART Health Status", "OK",
         "Failure predicted (ASC 0x5d, ASCQ 0x00)"},
        {"/c0/e252/s2", 42, "SMART overall-health self-assessment test result", "PASSED", "FAILED"},
        {"/c0/e252/s3", 43, "Critical Warning", 0, 4},
    };
    for (const Case& c : cases) {
        for (bool failing : {false, true}) {
            json state = e2e::fixture("drives.json");
            driveEntry(state, c.pid)["failurePredicted"] = failing;
            Rig rig(state);
            int rc = -1;
            json r = smartReport(rig, c.drive, &rc);
            EXPECT_EQ(rc, 0) << c.drive;
            const json& holder = r.contains("SMART INFORMATION") ? r["SMART INFORMATION"] : r;
            EXPECT_EQ(holder[c.member], failing ? c.failing : c.healthy) << c.drive << " " << r.dump();
        }
    }
}

TEST(DriveSmartData, AFailedReadIsReportedForItsFieldNeverAsAValue)
{
    // One page of the report cannot be read: its field says so, the other
    // fields keep their values, the drive's status row names the failure and
    // the command fails.
    struct Case {
        const char* drive;
        int pid;
        int opcode, page;     // the command that fails
        const char* member;   // in "SMART INFORMATION" (SAS) or the report (SATA)
        const char* kept;     // a field read from another page
    } const cases[] = {
        {"/c0/e252/s0", 40, 0x4D, 0x0D, "Current Drive Temperature(C)", "Compliance"},
        {"/c0/e252/s0", 40, 0x4D, 0x2F, "SMART Health Status",
         "Current Drive Temperature(C)"},
        {"/c0/e252/s0", 40, 0x4D, 0x0E, "Accumulated start-stop cycles",
         "Current Drive Temperature(C)"},
        {"/c0/e252/s2", 42, 0x85, 0xB0, "SMART overall-health self-assessment test result",
         "ATA Version"},
    };
    for (const Case& c : cases) {
        json state = e2e::fixture("drives.json");
        json fault = json::object();
        fault["device"] = c.pid;
        fault["scsiOpcode"] = c.opcode;
        fault["page"] = c.page;
        fault["sense"] = {{"key", 4}, {"asc", 0x44}, {"ascq", 0}};   // hardware error, internal target failure
        drivetest::firstController(state)["faults"] = json::array({fault});
        Rig rig(state);
        int rc = -1;
        json doc;
        json r = smartReport(rig, c.drive, &rc, &doc);
        EXPECT_NE(rc, 0) << c.drive << " " << c.member;
        const json& holder = r.contains("SMART INFORMATION") ? r["SMART INFORMATION"] : r;
        EXPECT_EQ(holder[c.member], "Read failed") << c.member << " " << r.dump();
        EXPECT_TRUE(holder.contains(c.kept) && holder[c.kept] != "Read failed") << c.member << " " << r.dump();
        ASSERT_EQ(details(doc).size(), 1u) << doc.dump();
        EXPECT_EQ(details(doc)[0]["Status"], "Failed");
        EXPECT_NE(details(doc)[0]["ErrMsg"].get<std::string>().find("0x4/0x44/0x0"), std::string::npos)
            << details(doc)[0].dump();
    }
}

// The bytes a CDB lets the device return (data in) or says it sends (data
// out), as SPC, SBC, SES and SAT place the length; -1 for a command that
// names no such length.
long long cdbDataLength(const std::vector<uint8_t>& c)
{
    auto be = [&c](size_t at, size_t n) {
        long long v = 0;
        for (size_t k = 0; k < n && at + k < c.size(); ++k)
            v = v << 8 | c[at + k];
        return v;
    };
    switch (c[0]) {
    case 0x03:   // REQUEST SENSE
    case 0x1A:   // MODE SENSE (6)
    case 0x15:   // MODE SELECT (6)
        return c[4];
    case 0x12:   // INQUIRY
    case 0x1C:   // RECEIVE DIAGNOSTIC RESULTS
    case 0x1D:   // SEND DIAGNOSTIC
        return be(3, 2);
    case 0x4C:   // LOG SELECT
    case 0x4D:   // LOG SENSE
    case 0x55:   // MODE SELECT (10)
    case 0x5A:   // MODE SENSE (10)
        return be(7, 2);
    case 0x3B:   // WRITE BUFFER
    case 0x3C:   // READ BUFFER; mode 01h lays out its fields as the vendor likes
        return (c[1] & 0x1F) == 0x01 ? -1 : be(6, 3);
    case 0x25:   // READ CAPACITY (10)
        return 8;
    case 0x9E:   // READ CAPACITY (16)
        return be(10, 4);
    case 0xA0:   // REPORT LUNS
        return be(6, 4);
    case 0xA2:   // SECURITY PROTOCOL IN: INC_512 counts 512-byte units
        return be(6, 4) * ((c[4] & 0x80) ? 512 : 1);
    case 0x85: {   // ATA PASS-THROUGH (16): T_LENGTH names the field, BYT_BLOK counts blocks
        const bool extend = c[1] & 0x01;
        long long n = 0;
        switch (c[2] & 0x03) {
        case 1: n = extend ? be(3, 2) : c[4]; break;
        case 2: n = extend ? be(5, 2) : c[6]; break;
        default: return 0;
        }
        return (c[2] & 0x04) ? n * 512 : n;
    }
    default:
        return -1;
    }
}

TEST(DriveRequests, EveryCdbAsksForAtMostTheDataItsRequestCarries)
{
    // A device may return as many bytes as a CDB allows: no CDB may allow
    // more than the request's data buffer (its data length), and no data-out
    // CDB may name more than is sent. ATA commands of the 48-bit set go out
    // with EXTEND, the others without. Drive views and the log collection
    // (SES pages, expander buffers) on RAID, HBA and expander systems.
    struct Run {
        const char* fixture;
        std::vector<std::string> lines;
    } const runs[] = {
        {"drives.json",
         {"/c0/eall/sall show all", "/c0/eall/sall show phyerrorcounters", "/c0/eall/sall show smartinformation",
          "/c0/eall/sall show smart", "/c0/eall/sall show poh", "/c0/e252/s0,2 reset phyerrorcounters"}},
        {"hba.json", {"/c0/eall/sall show all", "/c0/eall/sall show smartinformation"}},
        {"expander.json", {"/c0/eall show all", "get otc"}},
    };
    const std::vector<uint8_t> ata48 = {0x24, 0x25, 0x27, 0x29, 0x2F, 0x34, 0x35, 0x39, 0x3D,
                                        0x3F, 0x42, 0x47, 0x57, 0x5F, 0x60, 0x61, 0x64, 0x65};
    std::set<uint8_t> opcodes;
    for (const Run& run : runs) {
        Rig rig(run.fixture);
        const std::string log = rig.system().dir().file("requests.log");
        for (const std::string& line : run.lines)
            rig.system().run("marnexa2", drivetest::words(line), {{"VT8_EMULATOR_LOG", log}});
        for (const json& q : e2e::requestLog(log)) {
            if (q.value("kind", "") != "scsi")
                continue;
            std::vector<uint8_t> cdb;
            const std::string hex = q["cdb"];
            for (size_t i = 0; i + 1 < hex.size(); i += 2)
                cdb.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
            const long long asked = cdbDataLength(cdb);
            if (asked < 0)
                continue;
            opcodes.insert(cdb[0]);
            EXPECT_LE(asked, q.value("dataLength", 0LL)) << run.fixture << ": " << q.dump();
            if (cdb[0] == 0x85) {
                const bool is48 = std::find(ata48.begin(), ata48.end(), cdb[14]) != ata48.end();
                EXPECT_EQ(bool(cdb[1] & 0x01), is48) << run.fixture << ": " << q.dump();
            }
        }
    }
    // The runs reached the commands whose lengths are checked.
    for (uint8_t op : {0x03, 0x12, 0x1A, 0x1C, 0x1D, 0x3C, 0x4C, 0x4D, 0x85, 0x9E, 0xA0})
        EXPECT_EQ(opcodes.count(op), 1u) << std::hex << int(op);
}

}  // namespace
