// The row builders of diagnostic buffers, triggers and snapdumps.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "output/ResultReporter.h"
#include "tests/datamgr/EmulatorRun.h"

namespace {

using njson = nlohmann::json;

// Feeds fixed values to the row builders of ResultReporter and compares the printed rows with
// expected JSON. No controller or emulator takes part. A row is printed as an array of name and
// value pairs, so the order of the members is checked as well as their content. Each test makes
// one builder and hands it the row object to fill.
struct Builder : ResultReporter {};

TEST(DiagRows, BufferRows)
{
    // The cases are filled by position, so a new field needs a value in each of them. Bytes of
    // data not listed are zero.
    struct Case {
        uint8_t type, status, trigger;
        uint16_t size;
        uint8_t elementData;
        uint8_t data[16];
        njson row;
    };
    // Without element data, the trigger bytes are read as one little-endian number: 0x34, 0x12 and
    // zeros give 0x1234, and all eight bytes of the second case give 0xF123456789ABCDEF. The last
    // case has nonzero bytes but element data 0, so its text must stay empty.
    const Case cases[] = {
        {1, 2, 3, 1024, 0, {0x34, 0x12},
         njson::parse(R"J([["BufferType","Trace"],["Status","Resumed"],["TriggerType","Global"],
                          ["BufferSize","1024 KiB"],["TriggerData","0x1234"]])J")},
        {16, 4, 0, 8, 0, {0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0xF1},
         njson::parse(R"J([["BufferType","Driver"],["Status","Released"],["TriggerType","Unknown"],
                          ["BufferSize","8 KiB"],["TriggerData","0xF123456789ABCDEF"]])J")},
        {4, 0, 6, 0, 0, {},
         njson::parse(R"J([["BufferType","Unknown"],["Status","Unknown"],["TriggerType","Unknown"],
                          ["BufferSize","0 KiB"],["TriggerData","0x0"]])J")},
        // An element trigger is decoded by the low four bits of its type byte,
        // only when the list says its element data is there.
        {2, 3, 2, 64, 1, {0x11, 0x02, 0x00, 0x00, 0x29, 0x04, 0x06},
         njson::parse(R"J([["BufferType","Firmware"],["Status","Paused"],["TriggerType","Element"],
                          ["BufferSize","64 KiB"],
                          ["TriggerData","SCSISenseInfo: Type=0x11 Flags=0x2 ASCQ=0x29 ASC=0x4 SenseKey=0x6"]])J")},
        {2, 1, 2, 64, 1, {0x02, 0x01, 0x45, 0x00, 0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0, 0},
         njson::parse(R"J([["BufferType","Firmware"],["Status","NotAllocated"],["TriggerType","Element"],
                          ["BufferSize","64 KiB"],
                          ["TriggerData","ReplyInfo: Type=0x2 Flags=0x1 IOCStatus=0x45 IOCLogInfo=0x12345678 IOCLogInfoMask=0xffff"]])J")},
        {2, 2, 2, 64, 0, {0x00, 0x01, 0x00, 0x10},
         njson::parse(R"J([["BufferType","Firmware"],["Status","Resumed"],["TriggerType","Element"],
                          ["BufferSize","64 KiB"],["TriggerData",""]])J")},
    };
    Builder b;
    for (const Case& c : cases) {
        json::Object row;
        // The builder must drop what the row held before; a member left over would make the
        // comparison fail.
        row["stale"] = json::String("x");
        b.formDiagBufferQueryObject(row, c.type, c.status, c.trigger, c.size, c.elementData, c.data);
        EXPECT_EQ(dmtest::printed(row), c.row) << c.row.dump();
    }
}

TEST(DiagRows, TriggerRows)
{
    Builder b;
    // Bit 0 is looked at before bit 1, so 3 reads as FWReleased. The value 4 has neither bit and
    // reads as NotReleased.
    const struct {
        uint8_t flags;
        const char* text;
    } flags[] = {{3, "FWReleased"}, {1, "FWReleased"}, {2, "TraceReleased"}, {0, "NotReleased"}, {4, "NotReleased"}};
    for (const auto& f : flags) {
        json::Object row;
        b.formEventTriggerObject(row, 1, f.flags, 0x1F);
        EXPECT_EQ(dmtest::printed(row), njson::array({{"Index", 1}, {"Flags", f.text}, {"Event", 31}}));
    }
    json::Object scsi;
    // 0xFF stands for "All" in the sense key and the ASCQ, while the ASC of 4 stays a number.
    b.formScsiTriggerObject(scsi, 0, 0, 0xFF, 0x04, 0xFF);
    EXPECT_EQ(dmtest::printed(scsi),
              njson::parse(R"J([["Index",0],["Flags","NotReleased"],["SenseKey","All"],["ASC",4],["ASCQ","All"]])J"));
    json::Object mpi;
    // Only the status has a wildcard here: 0xFFFF becomes "All", but a log info of 0xFFFFFFFF
    // stays the number 4294967295.
    b.formMpiTriggerObject(mpi, 2, 1, 0xFFFFFFFF, 0xFFFF);
    EXPECT_EQ(dmtest::printed(mpi), njson::parse(R"J([["Index",2],["Flags","FWReleased"],["IOCLogInfo",4294967295],
                                                      ["IOCStatus","All"]])J"));
}

TEST(DiagRows, SnapdumpRows)
{
    Builder b;
    json::Object listed;
    // The size is the largest 32-bit value and must not turn negative. Trigger type 4 has no name
    // and shows as "Unknown".
    b.formSnapdumpInfoObject("0xdc46c327ff", 4294967295u, 7, 4, listed, true);
    EXPECT_EQ(dmtest::printed(listed),
              njson::parse(R"J([["ID",7],["Size(Bytes)",4294967295],["Timestamp(Milliseconds after boot)","0xdc46c327ff"],
                               ["Trigger Type","Unknown"]])J"));
    json::Object ok, failed;
    // Status 0 drops the given error type "DCMD" and shows a dash.
    b.formSnapdumpStatusObject(3, 0, "-", ok, "DCMD");
    EXPECT_EQ(dmtest::printed(ok), njson::parse(R"J([["ID",3],["Status","Success"],["ErrType","-"],["ErrCd","-"],["Msg","-"]])J"));
    // An empty error type also shows as a dash; 0x8B is printed as 139.
    b.formSnapdumpStatusObject(3, 0x8B, "gone", failed, "");
    EXPECT_EQ(dmtest::printed(failed),
              njson::parse(R"J([["ID",3],["Status","Failed"],["ErrType","-"],["ErrCd",139],["Msg","gone"]])J"));
}

}  // namespace
