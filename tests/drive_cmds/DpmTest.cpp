// Drive performance monitoring: start, status, stop, delete, properties
// shown and set (proved by the next read), and the per-drive data views,
// with the range checks made on whole values.
#include "tests/drive_cmds/DriveTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using drivetest::Rig;
using drivetest::details;
using nlohmann::json;

// Runs whole command lines against an emulated controller through Rig and checks the JSON or text
// answer, the exit status and, in some tests, the requests sent. Rig starts from a fixture or from
// a state edited here, and the controller keeps its state between the commands of one rig, so a
// later status read proves what an earlier command did. Failures are made by putting faults into
// the state before the rig is built.
json collected()
{
    json state = e2e::fixture("drives.json");
    json& c = drivetest::firstController(state);
    // The twelve bins carry the bounds 1 to 12. The counts are nonzero only in bins 0, 10 and 11,
    // which covers the first, an inner and the open last bin. Drive 43 is listed as completed but
    // has no entry under "drives", so that reading its data fails.
    c["dpm"] = {{"state", 2},
                {"completed", {42, 43}},
                {"bins", json::array({{{"unit", 2}, {"value", 1}},  {{"unit", 2}, {"value", 2}},
                                      {{"unit", 2}, {"value", 3}},  {{"unit", 2}, {"value", 4}},
                                      {{"unit", 2}, {"value", 5}},  {{"unit", 2}, {"value", 6}},
                                      {{"unit", 2}, {"value", 7}},  {{"unit", 2}, {"value", 8}},
                                      {{"unit", 2}, {"value", 9}},  {{"unit", 2}, {"value", 10}},
                                      {{"unit", 2}, {"value", 11}}, {{"unit", 2}, {"value", 12}}})},
                {"drives",
                 {{"42",
                   {{"ioCounts", {5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 9}},
                    {"data", json::array({{{"startTimeMs", 1000}, {"tStart", 100}, {"tEnd", 1600}, {"cdb", "28000000"}},
                                          {{"startTimeMs", 2000}, {"tStart", 5}, {"tEnd", 5}}})},
                    {"average",
                     {{"iops", 1200}, {"xferRateKBs", 4800}, {"totalResponseUs", 250}, {"queueDepth", 4},
                      {"readResponseUs", 200}, {"writeResponseUs", 300}}},
                    {"total",
                     {{"sectorsRead", 1000}, {"sectorsWritten", 2000}, {"sectorsWrittenFua", 10},
                      {"readCommands", 4294967295ULL}, {"writeCommands", 17}, {"writeCommandsFua", 1},
                      {"flushCommands", 3}}}}}}}};
    return state;
}

TEST(Dpm, StartStatusStopAndDelete)
{
    // All commands of this test share one rig, and their order matters: each status read shows the
    // state left by the command before it.
    Rig rig("drives.json");
    int rc = -1;
    // The range 252:2-3 names two slots, which the status read lists as PIDs 42 and 43.
    json doc = rig.doc("/c0 start dpm delay=0 drives=252:2-3", &rc);
    EXPECT_EQ(rc, 0) << doc.dump();
    EXPECT_EQ(doc["Response Data"]["DPM Info"], json::parse(R"([{"Prop":"Start DPM","Status":"Success"}])"));
    doc = rig.doc("/c0 get dpm status", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(doc["Response Data"]["DPM Info"]["DPM State"], "Active");
    EXPECT_EQ(doc["Response Data"]["DPM Info"]["Ongoing Drives"],
              json::parse(R"([{"EID:Slt":"252:2","PID":42},{"EID:Slt":"252:3","PID":43}])"));

    doc = rig.doc("/c0 stop dpm", &rc);
    EXPECT_EQ(rc, 0);
    doc = rig.doc("/c0 get dpm status");
    EXPECT_EQ(doc["Response Data"]["DPM Info"]["DPM State"], "Stopped");
    // Stopping moves both drives from the ongoing list to the completed one.
    EXPECT_EQ(doc["Response Data"]["DPM Info"]["Completed Drives"].size(), 2u);

    doc = rig.doc("/c0 delete dpm", &rc);
    EXPECT_EQ(rc, 0);
    doc = rig.doc("/c0 get dpm status");
    // The whole object is compared, so after the delete neither list of drives may be left.
    EXPECT_EQ(doc["Response Data"]["DPM Info"], json::parse(R"({"DPM State":"Ready"})"));
}

// A step the firmware fails is told in the status block as in its row, and
// the command exits with that step's status: nothing started, nothing stopped.
TEST(Dpm, AFailedStepIsToldByItsDescription)
{
    const struct {
        const char* line;
        const char* opcode;
        const char* state;   // the DPM state shown after
    } cases[] = {
        {"/c0 start dpm delay=0 drives=252:2-3", "0x0B050000", "Ready"},
        {"/c0 stop dpm", "0x0B060000", "Ready"},
        {"/c0 get dpm status", "0x0B010000", "Ready"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        json state = e2e::fixture("drives.json");
        // The fault hits only the first request with this opcode. That matters most for the last
        // case, where the status read at the end uses the same opcode and has to succeed.
        drivetest::firstController(state)["faults"] =
            json::array({{{"dcmd", c.opcode}, {"iocStatus", "0x0004"}, {"once", true}}});
        Rig rig(state);
        int rc = -1;
        json doc = rig.doc(c.line, &rc);
        // The exit status is the IOC status of the fault, 0x0004.
        EXPECT_EQ(rc, 4) << doc.dump();
        ASSERT_EQ(details(doc).size(), 1u) << doc.dump();
        EXPECT_EQ(details(doc)[0]["ErrType"], "IOC");
        // The description repeats the message of the row; the check after it makes sure that this
        // is a real text and not the "None" of a success.
        EXPECT_EQ(doc["Command Status"]["Description"], details(doc)[0]["ErrMsg"]);
        EXPECT_NE(doc["Command Status"]["Description"], "None");
        doc = rig.doc("/c0 get dpm status", &rc);
        EXPECT_EQ(doc["Response Data"]["DPM Info"]["DPM State"], c.state);
    }
}

TEST(Dpm, RangeChecksAndAbsentDrives)
{
    // One rig serves all the refused lines, so the status read at the end also shows that none of
    // them started anything.
    Rig rig("drives.json");
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"/c0 start dpm delay=65536 drives=252:2", "Valid range for Delay is from 1 to 65535."},
        // Sent as 16 bits: 70000 is refused, not cut down to 4464.
        {"/c0 start dpm maxconcurrentpd=70000 drives=252:2", "Valid range for maxconcurrentpd is from 0 to 65535."},
        {"/c0 set dpm duration=0", "Valid range for Duration is from 1 to 65535."},
        {"/c0 set dpm rafactor=1000", "Valid range for raFactor is from 1 to 999."},
    };
    for (const auto& c : cases) {
        int rc = -1;
        json doc = rig.doc(c.line, &rc);
        // 255 is the exit status of a refusal by the command layer, in line with the "CLI" error
        // type checked below.
        EXPECT_EQ(rc, 255) << c.line;
        ASSERT_EQ(details(doc).size(), 1u) << c.line;
        EXPECT_EQ(details(doc)[0]["ErrMsg"], c.message) << c.line;
        EXPECT_EQ(details(doc)[0]["ErrType"], "CLI");
    }
    int rc = -1;
    // Slot 2 exists and slot 77 does not. One absent drive refuses the whole command, and the
    // drive that is there is not started either.
    json doc = rig.doc("/c0 start dpm drives=252:2,252:77", &rc);
    EXPECT_EQ(rc, 255);
    EXPECT_EQ(doc["Command Status"]["Description"], "Failed to access PD");
    EXPECT_EQ(rig.doc("/c0 get dpm status")["Response Data"]["DPM Info"]["DPM State"], "Ready");
}

TEST(Dpm, PropertiesAreSetAndReadBack)
{
    Rig rig("drives.json");
    int rc = -1;
    // Both values are the upper ends of their ranges, so they must be accepted and kept without
    // being cut.
    json doc = rig.doc("/c0 set dpm duration=65535 rafactor=999", &rc);
    EXPECT_EQ(rc, 0) << doc.dump();
    // A separate command reads the properties from the controller, so the values shown are not
    // just an echo of the set command.
    doc = rig.doc("/c0 get dpm config", &rc);
    EXPECT_EQ(rc, 0);
    const json& p = doc["Response Data"]["DPM Properties"];
    EXPECT_EQ(p["Duration"], 65535);
    EXPECT_EQ(p["Running average factor"], 999);
    EXPECT_EQ(p["Command Type"], "Read, Write");
    EXPECT_EQ(p["Max long time command saved"], 4);
}

TEST(Dpm, PerDriveData)
{
    Rig rig(collected());
    int rc = -1;
    // Bins with a count of 0 are left out, so twelve bins give three rows.
    json doc = rig.doc("/c0/e252/s2 show dpm type=hist", &rc);
    EXPECT_EQ(rc, 0) << doc.dump();
    EXPECT_EQ(doc["Response Data"]["DPM Info"]["252:2"], json::parse(R"([
        {"Bin":0,"Response Time":"1 us","IO Count":5},
        {"Bin":10,"Response Time":"11 us <= Response Time < 12 us","IO Count":7},
        {"Bin":11,"Response Time":"Response Time => 12 us","IO Count":9}])"));

    doc = rig.doc("/c0/e252/s2 show dpm type=LCT", &rc);
    // This refers into doc, which is assigned again for the next view; use it only before that.
    const json& lct = doc["Response Data"]["DPM Info"]["252:2"];
    ASSERT_EQ(lct.size(), 1u);   // a command with tStart = tEnd gives no row
    // The start time of 1000 ms is shown in hex as 0x3e8.
    EXPECT_EQ(lct[0]["StartTime(Milliseconds after boot)"], "0x3e8");
    // The response time is the difference of the two stamps, 1600 - 100 = 1500, shown as text.
    EXPECT_EQ(lct[0]["Response Time(us)"], "1500");
    // The state gives four bytes; the row shows sixteen, filled up with zeros, each followed by a
    // space, the last one too.
    EXPECT_EQ(lct[0]["CDB/ATA Task File(hex)"], "28 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ");

    doc = rig.doc("/c0/e252/s2 show dpm type=ra", &rc);
    EXPECT_EQ(doc["Response Data"]["DPM Info"], json::parse(R"J([{"EID:Slt":"252:2","PID":42,"IOPs":1200,
        "QueueDepth":4,"XferRate(KB/s)":4800,"Read RT(us)":200,"Write RT(us)":300,"Total RT(us)":250}])J"));
    vttest::RunResult t = rig.text("/c0/e252/s2 show dpm type=ra");
    EXPECT_NE(t.out.find("IOPs=IO per second"), std::string::npos) << t.out;

    doc = rig.doc("/c0/e252/s2 show dpm type=EXT", &rc);
    // This view is a list with one row per drive, unlike the two above, which are keyed by the
    // drive.
    const json& ext = doc["Response Data"]["DPM Info"][0];
    EXPECT_EQ(ext["SR"], 1000);
    // readCommands is 4294967295, the largest 32-bit value. Both "RC" and "WC" then show a dash,
    // although writeCommands is 17, while "FC" keeps its 3.
    EXPECT_EQ(ext["RC"], "-");
    EXPECT_EQ(ext["WC"], "-");
    EXPECT_EQ(ext["FC"], 3);

    // A drive without collected data: its row, and the command fails.
    doc = rig.doc("/c0/e252/s2,3 show dpm type=ra", &rc);
    // One drive without data fails the command, but the row of the other drive is still shown.
    EXPECT_NE(rc, 0);
    EXPECT_EQ(doc["Response Data"]["DPM Info"].size(), 1u);
    ASSERT_EQ(details(doc).size(), 1u);
    EXPECT_EQ(details(doc)[0]["EID:Slt"], "252:3");
}

// The requests of one command line for this opcode, each the lengths of its
// data buffers.
std::vector<std::vector<uint32_t>> requestsFor(const Rig& rig, const std::string& line, const char* opcode,
                                               vttest::RunResult* result)
{
    const std::string log = rig.system().dir().file("requests.log");
    // The log stays in the rig's folder between calls, so it is removed first; otherwise requests
    // of an earlier command would be counted again.
    std::remove(log.c_str());
    *result = rig.system().run("marnexa2", drivetest::words(line), {{"VT8_EMULATOR_LOG", log}});
    std::vector<std::vector<uint32_t>> out;
    for (const json& r : e2e::requestLog(log)) {
        if (!r.contains("opcode") || r["opcode"] != opcode)
            continue;
        // Each matching request gets its own list, even if it has no data buffer, so the size of
        // the result is the number of requests.
        out.emplace_back();
        for (const json& b : r["buffers"])
            if (b["type"] == 3)
                out.back().push_back(b["length"].get<uint32_t>());
    }
    return out;
}

// The drive maps are sized again from the first answer's counts; a map the
// first answer left without drives (4 bytes the second time) that lists
// drives in the second answer is a failed read of the status, not read past
// what arrived of it.
TEST(Dpm, AStatusMapThatOutgrowsItsSecondBufferFailsTheRead)
{
    // The second answer comes from this state, whose completed map lists drives 42 and 43. The
    // faked first answer says that map is empty, and the conflict between the two is what the test
    // needs.
    json state = collected();
    // The first answer: an ongoing map of 9000 drives (1132 bytes), the
    // others without any.
    drivetest::firstController(state)["faults"] = json::array(
        {{{"dcmd", "0x0B010000"},
          {"once", true},
          {"data", {"", "", "01000000100000000200000000000000", "28230000", "00000000", "00000000", "00000000"}}}});
    Rig rig(state);
    vttest::RunResult r;
    const auto reads = requestsFor(rig, "/c0 get dpm status", "0x0B010000", &r);
    // The read fails with exit status 9, although the controller itself reports no error.
    EXPECT_EQ(r.exitCode, 9) << r.out;
    ASSERT_EQ(reads.size(), 2u);
    // The second request is sized by the first answer. The 1132 bytes match one bit per drive:
    // 9000 bits are 1125 bytes, 4 bytes for the count make 1129, rounded up to a multiple of 4. A
    // map without drives needs only its 4-byte count.
    EXPECT_EQ(reads[1], (std::vector<uint32_t>{16, 1132, 4, 4, 4}));
    const std::string told = "Could not read the drive performance monitoring status (0x0B010000)";
    EXPECT_NE(r.out.find("Status = Failure\nDescription = " + told +
                         ": its completed drive map claims 56 drives, but 4 bytes arrived.\n"),
              std::string::npos)
        << r.out;
    // No part of the status may be shown after a failed read, not even the maps that arrived
    // whole.
    EXPECT_EQ(r.out.find("Completed Drives"), std::string::npos) << r.out;
    // Read again, the status is whole.
    int rc = -1;
    // The fault was used up by the command before, so both answers now come from the state and
    // agree.
    json doc = rig.doc("/c0 get dpm status", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(doc["Response Data"]["DPM Info"]["Completed Drives"].size(), 2u) << doc.dump();
}

// A drive's monitoring lists whose answer claims what no controller keeps,
// or elements smaller than their records, are failed reads of the data:
// nothing is allocated for the claim, and no row is made of it.
TEST(Dpm, DriveDataClaimsFailTheReadNamingIt)
{
    // The fault is the claim put into the answer, why is the reason told to the user, and reads is
    // the number of requests that may go out before the command gives up.
    const struct {
        json fault;
        const char* why;
        size_t reads;
    } cases[] = {
        {{{"arrayCount", 65535}, {"arrayElement", 4096}}, "Invalid data buffer length", 1},
        {{{"arrayCount", 65535}, {"arrayElement", 65535}}, "Invalid data buffer length", 1},
        {{{"arrayCount", 2}, {"arrayElement", 4}}, "its answer's elements of 4 bytes are smaller than a record", 1},
        {{{"arrayCount", 2}, {"arrayElement", 0}}, "its answer claims 2 elements of no size", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault.dump());
        json state = collected();
        // A copy is needed because the case is const and the opcode has to be added.
        json fault = c.fault;
        fault["dcmd"] = "0x0B040000";
        // The fault is not limited to one use, so it hits both views run on the same rig.
        drivetest::firstController(state)["faults"] = json::array({fault});
        Rig rig(state);
        for (const char* type : {"hist", "LCT"}) {
            SCOPED_TRACE(type);
            vttest::RunResult r;
            const auto reads = requestsFor(rig, std::string("/c0/e252/s2 show dpm type=") + type, "0x0B040000", &r);
            EXPECT_EQ(r.exitCode, 9) << r.out;
            // This has to stop the test on a mismatch, because reads[0] is used next.
            ASSERT_EQ(reads.size(), c.reads);
            // The claimed sizes must not reach a request: 65535 elements of 4096 bytes would be
            // 268431360 bytes, and 65535 of 65535 bytes still fit in 32 bits, so no overflow would
            // give them away.
            for (uint32_t length : reads[0])
                EXPECT_LE(length, 1024u);
            const std::string told = std::string("Could not read the drive performance monitoring data (0x0B040000): ") +
                                     c.why + ".";
            EXPECT_NE(r.out.find(e2e::statusBlock("Failure", told, "0")), std::string::npos) << r.out;
            // Rows of both views carry this text in a column name, so its absence shows that no
            // row was made.
            EXPECT_EQ(r.out.find("Response Time"), std::string::npos) << r.out;
        }
    }
}

TEST(Dpm, NeedsTheControllersSupport)
{
    json state = e2e::fixture("drives.json");
    // Only this flag differs from the fixture, so the refusal of a plain status read must come
    // from it.
    drivetest::firstController(state)["staticInfo"]["supportDpm"] = false;
    Rig rig(state);
    int rc = -1;
    json doc = rig.doc("/c0 get dpm status", &rc);
    // The command layer refuses with 255, as it does for a value out of range.
    EXPECT_EQ(rc, 255);
    EXPECT_EQ(doc["Command Status"]["Description"], "PD Performance Monitoring is not supported");
}

}  // namespace
