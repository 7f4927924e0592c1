// SCSI, SMP and NVMe pass-through requests (2/0x200, 2/0x201, 2/0x203)
// through the library entry to the emulated devices of raid.json.
#include <gtest/gtest.h>

#include <cstring>

#include "storagelib/abi/ScsiDevice.h"
#include "tests/emu_devices/DeviceRun.h"

namespace {

using devtest::json;
using libtest::Packet;

// The same address appears as text in the fault tables and in the request log below, so a change
// here has to be made there too.
constexpr uint64_t kExpander = 0x500062B2012A4CFFULL;

// Builds the 6-byte INQUIRY. A nonzero page sets bit 0 of byte 1, which asks for that vital
// product data page; page 0 leaves it clear and means the standard data, so the list of supported
// pages (also page 0) cannot be requested through this helper. The length is big-endian: 96
// becomes 00 60.
std::vector<uint8_t> inquiryCdb(uint8_t page, uint16_t length)
{
    return {SCSI_OP_INQUIRY, static_cast<uint8_t>(page ? 1 : 0), page, static_cast<uint8_t>(length >> 8),
            static_cast<uint8_t>(length), 0};
}

TEST(ScsiPassthrough, InquiryReadsEachDrivesIdentity)
{
    // SAS drives answer for themselves; SATA and NVMe drives through the
    // controller's translation.
    struct Case {
        unsigned pid;
        const char* vendor;
        const char* product;
    } cases[] = {{10, "KESTAL", "KS12SAS8T0"}, {13, "ATA", "ORDEN OD6SATA4T0"}, {16, "NVMe", "VELMA VM4NVME3T8"}};
    // The lambda issues the commands and stores what it saw in out; the checks read the same keys
    // back from r.results once the run is over. Both sides build the key from the pid, so they
    // must keep the same form.
    devtest::Run r = devtest::run("raid.json", nullptr, [&](uint32_t ctrl, json& out) {
        for (const Case& c : cases) {
            uint8_t data[96] = {0};
            Packet p(VT8_CMD_TYPE_MPI, VT8_SCSI_PASSTHRU, 2);
            devtest::Scsi s;
            s.pid = static_cast<uint16_t>(c.pid);
            s.cdb = inquiryCdb(0, sizeof data);
            // 2 moves data from the device into the buffer; the MODE SELECT test uses 1 for the
            // opposite way.
            s.direction = 2;
            s.data = data;
            s.length = sizeof data;
            json one;
            one["rc"] = devtest::sendScsi(ctrl, s, p);
            one["rsp"] = devtest::responseOf(p, 2);
            // Standard INQUIRY data has the vendor in bytes 8 to 15 and the product in bytes 16 to
            // 31. The expected strings are shorter than those fields and are compared without
            // padding.
            one["vendor"] = devtest::ascii(data + 8, 8);
            one["product"] = devtest::ascii(data + 16, 16);
            out[std::to_string(c.pid)] = one;
        }
    });
    for (const Case& c : cases) {
        const json& one = r.results[std::to_string(c.pid)];
        EXPECT_EQ(one["rc"], 0u) << c.pid;
        EXPECT_EQ(one["vendor"], c.vendor);
        EXPECT_EQ(one["product"], c.product);
        EXPECT_EQ(one["rsp"]["VTExtStat"], 0u);
        // Each buffers entry is a pair of byte count and flag. Across these tests the flag reads 7
        // on a buffer that was transferred and 1 on one that brought nothing back. Buffer 0 is the
        // request record, buffer 1 the data.
        EXPECT_EQ(one["rsp"]["buffers"][0], json::array({sizeof(VT8_SCSI_PASSTHRU_T), 7}));
        // 36 bytes of standard data: less than asked, still all of it.
        EXPECT_EQ(one["rsp"]["buffers"][1], json::array({36, 7}));
    }
    // One logged command per drive. This is an ASSERT because the next check indexes the first
    // entry of the list.
    ASSERT_EQ(devtest::requestsOf(r, "scsi").size(), 3u);
    // Asked for 96 bytes, the INQUIRY goes out for the whole answer.
    EXPECT_EQ(devtest::requestsOf(r, "scsi")[0]["cdb"], "12000000ff00");
}

TEST(ScsiPassthrough, ModeSelectTurnsTheWriteCacheOffForGood)
{
    // Reads the caching page of drive 10 the same way before and after the change. The 0x08 in
    // byte 1 suppresses block descriptors, so the page starts right behind the 4-byte header,
    // which is what the 4 + 2 offsets below rely on. The caller's page must hold 255 bytes, the
    // most a one-byte allocation length can ask for.
    auto caching = [](uint32_t ctrl, uint8_t* page, Packet& p) {
        devtest::Scsi s;
        s.pid = 10;
        s.cdb = {SCSI_OP_MODE_SENSE6, 0x08, SCSI_MODE_PAGE_CACHING, 0, 255, 0};
        s.direction = 2;
        s.data = page;
        s.length = 255;
        return devtest::sendScsi(ctrl, s, p);
    };
    devtest::Run r = devtest::run("raid.json", nullptr, [&](uint32_t ctrl, json& out) {
        uint8_t before[255] = {0};
        Packet p1(VT8_CMD_TYPE_MPI, VT8_SCSI_PASSTHRU, 2);
        out["sense1"] = caching(ctrl, before, p1);
        // Byte 2 of the caching page carries the write cache bit; the 4 skips the mode parameter
        // header.
        out["wceBefore"] = (before[4 + 2] & SCSI_CACHING_WCE) != 0;

        // The current page back with WCE cleared, as data out.
        uint8_t list[24] = {0};
        // The list is 4 bytes of header and 20 bytes of page, 24 in all. The header stays zero:
        // the mode data length is reserved in MODE SELECT, and a zero descriptor length says the
        // page follows at once.
        std::memcpy(list + 4, before + 4, 20);
        // Bit 7 of the page's first byte reports in MODE SENSE that the page can be saved. It is
        // reserved in MODE SELECT, so it is cleared before the page goes back.
        list[4] &= 0x7F;
        list[4 + 2] &= static_cast<uint8_t>(~SCSI_CACHING_WCE);
        Packet p2(VT8_CMD_TYPE_MPI, VT8_SCSI_PASSTHRU, 2);
        devtest::Scsi s;
        s.pid = 10;
        // The 0x10 in byte 1 declares the list to be in page format; byte 4 is the length of the
        // list, 24, and has to agree with the data length given below.
        s.cdb = {SCSI_OP_MODE_SELECT6, 0x10, 0, 0, sizeof list, 0};
        s.direction = 1;
        s.data = list;
        s.length = sizeof list;
        out["select"] = devtest::sendScsi(ctrl, s, p2);
        out["selectRsp"] = devtest::responseOf(p2, 2);

        uint8_t after[255] = {0};
        Packet p3(VT8_CMD_TYPE_MPI, VT8_SCSI_PASSTHRU, 2);
        out["sense2"] = caching(ctrl, after, p3);
        out["wceAfter"] = (after[4 + 2] & SCSI_CACHING_WCE) != 0;
    });
    EXPECT_EQ(r.results["sense1"], 0u);
    EXPECT_EQ(r.results["wceBefore"], true);
    EXPECT_EQ(r.results["select"], 0u);
    EXPECT_EQ(r.results["selectRsp"]["buffers"][1], json::array({24, 7}));
    EXPECT_EQ(r.results["wceAfter"], false);
    // Checked in the emulated drive's own state as well, so a MODE SENSE that merely echoed the
    // list back would not be enough to pass.
    EXPECT_EQ(devtest::drive(r.state, 10)["writeCache"]["current"], false);
}

// Sends an operation code the drive does not implement and follows the refusal through the
// response: status, sense bytes and the echoed CDB. The return code stays 0, so a caller that
// looks only at it would miss the failure.
TEST(ScsiPassthrough, CheckConditionComesBackWithSenseAndCdb)
{
    devtest::Run r = devtest::run("raid.json", nullptr, [&](uint32_t ctrl, json& out) {
        uint8_t data[64] = {0};
        Packet p(VT8_CMD_TYPE_MPI, VT8_SCSI_PASSTHRU, 2);
        devtest::Scsi s;
        s.pid = 11;
        // 0xC0 lies in the vendor-specific range of operation codes. The 64 in byte 8 shows up as
        // 40 near the end of the echoed CDB, which makes the comparison cover more than the first
        // byte.
        s.cdb = {0xC0, 0, 0, 0, 0, 0, 0, 0, 64, 0};
        s.direction = 2;
        s.data = data;
        s.length = sizeof data;
        out["rc"] = devtest::sendScsi(ctrl, s, p);
        out["rsp"] = devtest::responseOf(p, 2);
    });
    const json& rsp = r.results["rsp"];
    // A device's refusal is no library failure: the caller reads the sense.
    EXPECT_EQ(r.results["rc"], 0u);
    EXPECT_EQ(rsp["VTExtStat"], VT8_EXT_STAT_SCSI);
    EXPECT_EQ(rsp["scsiStatus"], SCSI_STATUS_CHECK_CONDITION);
    // Fixed-format sense: 8 bytes, then 10 additional ones. The string holds two hex digits per
    // byte, so digits 0 to 5 are bytes 0 to 2 with the sense key in the last of them, and digits
    // 24 to 27 are bytes 12 and 13, the additional code and its qualifier.
    EXPECT_EQ(rsp["senseDataLength"], 18u);
    EXPECT_EQ(rsp["sense"].get<std::string>().substr(0, 6), "700005");   // fixed, ILLEGAL REQUEST
    EXPECT_EQ(rsp["sense"].get<std::string>().substr(24, 4), "2000");    // invalid operation code
    EXPECT_EQ(rsp["cdb"].get<std::string>().substr(0, 20), "c0000000000000004000");
    EXPECT_EQ(rsp["buffers"][1], json::array({0, 1}));
}

// READ CAPACITY(10) returns 8 bytes however large the buffer is. Asking for 64 therefore ends in
// an underrun, which has to come back as success with the count cut to 8 and no extended status.
TEST(ScsiPassthrough, ShortAnswerCountsAsAnUnderrunWithItsLength)
{
    devtest::Run r = devtest::run("raid.json", nullptr, [&](uint32_t ctrl, json& out) {
        uint8_t data[64] = {0};
        Packet p(VT8_CMD_TYPE_MPI, VT8_SCSI_PASSTHRU, 2);
        devtest::Scsi s;
        s.pid = 12;
        s.cdb = {SCSI_OP_READ_CAPACITY10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        s.direction = 2;
        s.data = data;
        s.length = sizeof data;
        out["rc"] = devtest::sendScsi(ctrl, s, p);
        out["rsp"] = devtest::responseOf(p, 2);
        // The answer is two big-endian words, the last block address and then the block length, so
        // the length sits at offset 4.
        out["blockLength"] = scsiBe32(data + 4);
    });
    EXPECT_EQ(r.results["rc"], 0u);
    EXPECT_EQ(r.results["rsp"]["VTExtStat"], 0u);
    EXPECT_EQ(r.results["rsp"]["buffers"][1], json::array({8, 7}));
    EXPECT_EQ(r.results["blockLength"], 4096u);
}

TEST(ScsiPassthrough, MalformedRequestsAreRefusedBeforeAnyDeviceSeesThem)
{
    // Every row departs in one field from a request that would be well formed: 2 buffers, drive
    // 10, a 6-byte CDB, direction 2, and a 56-byte record with flag 1. A new row should do the
    // same, or its code no longer tells which check refused it.
    struct Case {
        const char* name;
        uint32_t buffers;
        uint16_t pid;
        uint8_t cdbLength;
        uint8_t direction;
        uint32_t recordLength;
        uint32_t recordFlag;
        uint32_t expect;
    } cases[] = {
        {"data without its buffer", 1, 10, 6, 2, 56, 1, 0x1000002E},
        {"unknown device", 2, 99, 6, 2, 56, 1, 0x1000001A},
        {"no CDB", 2, 10, 0, 2, 56, 1, 0x1000000A},
        {"CDB longer than the record", 2, 10, 33, 2, 56, 1, 0x1000000A},
        {"unknown direction", 2, 10, 6, 3, 56, 1, 0x1000000A},
        {"record cut short", 2, 10, 6, 2, 16, 1, 0x1000000B},
        {"record flowing the wrong way", 2, 10, 6, 2, 56, 2, 0x1000002A},
    };
    devtest::Run r = devtest::run("raid.json", nullptr, [&](uint32_t ctrl, json& out) {
        for (const Case& c : cases) {
            // The memory stays 56 bytes long even in the row that declares 16, so that row differs
            // only in the length the library is told.
            std::vector<uint8_t> record(56, 0);
            auto* rec = reinterpret_cast<VT8_SCSI_PASSTHRU_T*>(record.data());
            rec->header.info = VT8_HEADER_TYPE_SINGLE;
            rec->header.availableSizeInBytes = c.recordLength;
            rec->persistentId = c.pid;
            rec->direction = c.direction;
            rec->cdbLength = c.cdbLength;
            rec->cdb[0] = SCSI_OP_INQUIRY;
            rec->cdb[4] = 36;
            uint8_t data[36];
            // The packet is filled by hand instead of through sendScsi, because the wrong lengths,
            // flags and buffer counts have to reach ProcessLibCommand8 exactly as the row gives
            // them.
            Packet p(VT8_CMD_TYPE_MPI, VT8_SCSI_PASSTHRU, c.buffers, ctrl);
            p.buf(0, record.data(), c.recordLength, c.recordFlag);
            // The row with a single buffer has no slot 1 to fill.
            if (c.buffers > 1)
                p.buf(1, data, sizeof data, VT8_DATA_FLAG_OUT_OF_LIB);
            out[c.name] = ProcessLibCommand8(p.get());
        }
    });
    for (const Case& c : cases)
        EXPECT_EQ(r.results[c.name], c.expect) << c.name;
    // None of the seven requests may have left a command in the log, so this also covers a request
    // that was sent first and refused afterwards.
    EXPECT_TRUE(devtest::requestsOf(r, "scsi").empty());
}

// Each case gets a run of its own, so a fault set for one cannot reach the next. The expectations
// separate three outcomes: a device's sense leaves the return code 0, a timeout or transport error
// gives a library code plus an IOC status, and an errno gives a code with neither status set.
TEST(ScsiPassthrough, FaultsOnADeviceReachItsCommands)
{
    struct Case {
        const char* name;
        json fault;
        uint32_t rc;
        uint32_t extStat;
        uint32_t iocStatus;
    } cases[] = {
        {"sense", {{"sense", {{"key", 6}, {"asc", 0x29}, {"ascq", 0}}}}, 0, VT8_EXT_STAT_SCSI, 0},
        {"timeout", {{"timeout", true}}, 0x40000002, VT8_EXT_STAT_IOC, 0x48},
        {"transport", {{"transportError", true}}, 0x40000002, VT8_EXT_STAT_IOC, 0x47},
        {"errno", {{"errno", "EIO"}}, 0x1041, 0, 0},
    };
    for (const Case& c : cases) {
        devtest::Run r = devtest::run(
            "raid.json",
            [&](json& s) {
                // The case holds only the effect of the fault. Device and operation code are added
                // here, which narrows it to INQUIRY commands sent to drive 14.
                json f = c.fault;
                f["device"] = 14;
                f["scsiOpcode"] = SCSI_OP_INQUIRY;
                devtest::addFault(s, f);
            },
            [&](uint32_t ctrl, json& out) {
                uint8_t data[36] = {0};
                Packet p(VT8_CMD_TYPE_MPI, VT8_SCSI_PASSTHRU, 2);
                devtest::Scsi s;
                s.pid = 14;
                s.cdb = inquiryCdb(0, sizeof data);
                s.direction = 2;
                s.data = data;
                s.length = sizeof data;
                out["rc"] = devtest::sendScsi(ctrl, s, p);
                out["rsp"] = devtest::responseOf(p, 2);
                // Another drive answers as usual.
                Packet q(VT8_CMD_TYPE_MPI, VT8_SCSI_PASSTHRU, 2);
                // Only the pid changes, while the operation code stays the same. A fault that
                // matched by operation code alone would make this second request fail too.
                s.pid = 10;
                out["other"] = devtest::sendScsi(ctrl, s, q);
            });
        const json& rsp = r.results["rsp"];
        EXPECT_EQ(r.results["rc"], c.rc) << c.name;
        EXPECT_EQ(rsp["VTExtStat"], c.extStat) << c.name;
        EXPECT_EQ(rsp["IOCStatus"], c.iocStatus) << c.name;
        EXPECT_EQ(rsp["buffers"][1][1], 1u) << c.name << ": no data is claimed";
        EXPECT_EQ(r.results["other"], 0u) << c.name;
        if (std::string(c.name) == "sense") {
            // Digits 4 and 5 are byte 2 of the sense data, where the injected key 6 has to appear.
            EXPECT_EQ(rsp["sense"].get<std::string>().substr(4, 2), "06");
        }
        if (std::string(c.name) == "errno") {
            // EIO is 5 on Linux; the number reaches the caller in comStatus while the return code
            // stays the library's own.
            EXPECT_EQ(rsp["comStatus"], 5u);
        }
    }
}

// Gives drive 10 three logical units, lists them with REPORT LUNS, then asks units 0, 1 and 5 for
// their identification page. Two of these exist and the third lies past the end.
TEST(ScsiPassthrough, EachLogicalUnitOfADriveAnswersForItself)
{
    devtest::Run r = devtest::run(
        "raid.json", [](json& s) { devtest::drive(s, 10)["luns"] = 3; },
        [&](uint32_t ctrl, json& out) {
            uint8_t luns[64] = {0};
            Packet p(VT8_CMD_TYPE_MPI, VT8_SCSI_PASSTHRU, 2);
            devtest::Scsi s;
            s.pid = 10;
            // REPORT LUNS has a 12-byte CDB with a four-byte allocation length in bytes 6 to 9; 64
            // fits in the last of them.
            s.cdb = {SCSI_OP_REPORT_LUNS, 0, 0, 0, 0, 0, 0, 0, 0, sizeof luns, 0, 0};
            s.direction = 2;
            s.data = luns;
            s.length = sizeof luns;
            out["reportLuns"] = devtest::sendScsi(ctrl, s, p);
            out["lunList"] = devtest::hex(luns, 32);
            for (uint8_t lun : {0, 1, 5}) {
                uint8_t page[64] = {0};
                Packet q(VT8_CMD_TYPE_MPI, VT8_SCSI_PASSTHRU, 2);
                devtest::Scsi v;
                v.pid = 10;
                // A logical unit number is an 8-byte field, and for small numbers the second byte
                // holds the number, the same layout as in the list checked below.
                v.lun[1] = lun;
                v.cdb = inquiryCdb(SCSI_VPD_DEVICE_ID, sizeof page);
                v.direction = 2;
                v.data = page;
                v.length = sizeof page;
                // The return code is not kept: a device's refusal leaves it 0, so the SCSI status
                // recorded below is what tells unit 5 from the others.
                devtest::sendScsi(ctrl, v, q);
                // Skips the 4-byte page header and the 4-byte header of the first descriptor,
                // which leaves its 8-byte identifier.
                out["naa"].push_back(devtest::hex(page + 8, 8));
                out["scsiStatus"].push_back(q.rsp().fwStatus.extStatus.scsiStat.scsiStatus);
            }
        });
    EXPECT_EQ(r.results["reportLuns"], 0u);
    // The first word is the length of the list, 0x18 = 24 bytes for three entries of 8, followed
    // by 4 reserved bytes. Units 0, 1 and 2 follow, which makes the 32 bytes that were dumped.
    EXPECT_EQ(r.results["lunList"], "00000018000000000000000000000000"
                                    "00010000000000000002000000000000");
    const json& naa = r.results["naa"];
    EXPECT_NE(naa[0], naa[1]) << "each unit names itself";
    EXPECT_EQ(r.results["scsiStatus"], json::array({0, 0, SCSI_STATUS_CHECK_CONDITION}));
}

TEST(SmpPassthrough, ReportGeneralComesFromTheExpander)
{
    devtest::Run r = devtest::run("raid.json", nullptr, [&](uint32_t ctrl, json& out) {
        uint8_t response[128] = {0};
        // SMP needs three buffers: the record, the request frame and the response frame. Their
        // counts appear in that order in the response checked below.
        Packet p(VT8_CMD_TYPE_MPI, VT8_SMP_PASSTHRU, 3);
        out["rc"] = devtest::sendSmp(ctrl, kExpander, {SMP_FRAME_REQUEST, SMP_REPORT_GENERAL, 0, 0}, response,
                                     sizeof response, p);
        out["rsp"] = devtest::responseOf(p, 3);
        out["head"] = devtest::hex(response, 4);
        // In the REPORT GENERAL response byte 9 is the number of phys and bytes 12 to 19 are the
        // enclosure's identifier, here equal to the expander's own address.
        out["phys"] = response[9];
        out["enclosure"] = devtest::hex(response + 12, 8);
    });
    EXPECT_EQ(r.results["rc"], 0u);
    EXPECT_EQ(r.results["head"], "4100000f");   // response, accepted, 15 dwords after the header
    EXPECT_EQ(r.results["phys"], 24);
    EXPECT_EQ(r.results["enclosure"], "500062b2012a4cff");
    EXPECT_EQ(r.results["rsp"]["buffers"][1], json::array({4, 7}));
    // The length byte 0x0f counts dwords after the 4-byte header: 4 + 15 * 4 = 64, and the CRC
    // adds 4 to give 68.
    EXPECT_EQ(r.results["rsp"]["buffers"][2], json::array({68, 7}));   // 64 bytes and the CRC
    ASSERT_EQ(devtest::requestsOf(r, "smp").size(), 1u);
    EXPECT_EQ(devtest::requestsOf(r, "smp")[0]["sasAddress"], "0x500062B2012A4CFF");
}

// An expander fault: the expander itself fails the function. The frame
// carries the function and the fault's result with nothing behind the
// header but the CRC; a fault narrowed to one function leaves the others
// alone, and a one-shot fault answers once.
TEST(SmpPassthrough, AnExpanderFailsAFunctionItself)
{
    // Three faults: a standing one for function 0x10 only, a one-shot for whatever function comes
    // first, and one for another address that must not touch this expander.
    auto edit = [](json& state) {
        state["controllers"][0]["faults"] = json::array(
            {{{"expander", "0x500062B2012A4CFF"}, {"smpFunction", "0x10"}, {"smpResult", "0x01"}},
             {{"expander", "0x500062B2012A4CFF"}, {"smpResult", "0x02"}, {"once", true}},
             {{"expander", "0x5000111122223333"}, {"smpResult", "0x02"}}});
    };
    devtest::Run r = devtest::run("raid.json", edit, [&](uint32_t ctrl, json& out) {
        // The order drives the test. The first REPORT GENERAL uses up the one-shot and gets result
        // 02, the second finds no fault left and is accepted, and DISCOVER meets the standing
        // fault and gets result 01. In the heads, byte 1 is the function and byte 2 the result.
        for (uint8_t function : {SMP_REPORT_GENERAL, SMP_REPORT_GENERAL, SMP_DISCOVER}) {
            uint8_t response[128] = {0};
            Packet p(VT8_CMD_TYPE_MPI, VT8_SMP_PASSTHRU, 3);
            out["rc"].push_back(devtest::sendSmp(ctrl, kExpander,
                                                 {SMP_FRAME_REQUEST, function, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                                 response, sizeof response, p));
            out["head"].push_back(devtest::hex(response, 4));
            out["length"].push_back(devtest::responseOf(p, 3)["buffers"][2][0]);
        }
    });
    EXPECT_EQ(r.results["rc"], json::array({0, 0, 0}));
    EXPECT_EQ(r.results["head"], json::array({"41000200", "4100000f", "41100100"}));
    EXPECT_EQ(r.results["length"][0], 8);   // the header and the CRC
    EXPECT_EQ(r.results["length"][2], 8);
}

// The expander's own accepted answer claiming what it does not carry: no
// data behind its header, part of its dwords under the length it claims,
// and the dwords it carries under a claim of 255; once, then standing.
TEST(SmpPassthrough, AnExpanderClaimsDwordsItDoesNotCarry)
{
    // Text form of kExpander, as the fault table expects it; the two have to name the same
    // expander.
    const std::string sas = "0x500062B2012A4CFF";
    auto edit = [&](json& state) {
        state["controllers"][0]["faults"] = json::array(
            {{{"expander", sas}, {"smpFunction", "0x00"}, {"smpDwords", 0}, {"smpResponseLength", 0}, {"once", true}},
             {{"expander", sas}, {"smpFunction", "0x00"}, {"smpDwords", 7}, {"once", true}},
             {{"expander", sas}, {"smpFunction", "0x00"}, {"smpResponseLength", 255}}});
    };
    devtest::Run r = devtest::run("raid.json", edit, [&](uint32_t ctrl, json& out) {
        // Four passes for three faults: the two one-shots answer passes 1 and 2, and the standing
        // one answers both 3 and 4, which shows that it is not used up.
        for (int i = 0; i < 4; ++i) {
            // Cleared anew in each pass, because the phy count of a frame that did not carry it
            // must read 0 and not the value left by an earlier answer.
            uint8_t response[128] = {0};
            Packet p(VT8_CMD_TYPE_MPI, VT8_SMP_PASSTHRU, 3);
            out["rc"].push_back(devtest::sendSmp(ctrl, kExpander, {SMP_FRAME_REQUEST, SMP_REPORT_GENERAL, 0, 0},
                                                 response, sizeof response, p));
            out["head"].push_back(devtest::hex(response, 4));
            out["phys"].push_back(response[9]);
            // The count of bytes received, independent of the length byte in the frame: 4 + 0 + 4
            // = 8, 4 + 7 * 4 + 4 = 36, and 4 + 15 * 4 + 4 = 68 even where the frame claims 255
            // dwords.
            out["length"].push_back(devtest::responseOf(p, 3)["buffers"][2][0]);
        }
    });
    EXPECT_EQ(r.results["rc"], json::array({0, 0, 0, 0}));
    // Accepted each time; the length byte claims 0, the whole 15, 255.
    EXPECT_EQ(r.results["head"], json::array({"41000000", "4100000f", "410000ff", "410000ff"}));
    // Header and CRC; header, 7 dwords and CRC; the whole frame and CRC.
    EXPECT_EQ(r.results["length"], json::array({8, 36, 68, 68}));
    // The phy count (byte 9) arrives only where its dword was carried.
    EXPECT_EQ(r.results["phys"], json::array({0, 24, 24, 24}));
    const auto smp = devtest::requestsOf(r, "smp");
    ASSERT_EQ(smp.size(), 4u);
    // For the second request the log holds the 15 dwords the frame claimed, although only 7 were
    // carried.
    EXPECT_EQ(smp[1]["responseLength"], 15);
}

// One call to an address without a device must show up as three requests in the log, and then fail
// with an IOC status and no response data.
TEST(SmpPassthrough, AnAddressNobodyAnswersIsTriedThreeTimes)
{
    devtest::Run r = devtest::run("raid.json", nullptr, [&](uint32_t ctrl, json& out) {
        uint8_t response[64] = {0};
        Packet p(VT8_CMD_TYPE_MPI, VT8_SMP_PASSTHRU, 3);
        out["rc"] = devtest::sendSmp(ctrl, 0x5000111122223333ULL, {SMP_FRAME_REQUEST, SMP_REPORT_GENERAL, 0, 0},
                                     response, sizeof response, p);
        out["rsp"] = devtest::responseOf(p, 3);
        // Only two buffers, so there is no slot for the response. Being refused, this call adds
        // nothing to the log, and the count of three below belongs to the first call alone.
        Packet two(VT8_CMD_TYPE_MPI, VT8_SMP_PASSTHRU, 2);
        out["twoBuffers"] = devtest::sendSmp(ctrl, kExpander, {SMP_FRAME_REQUEST, 0, 0, 0}, nullptr, 0, two);
    });
    EXPECT_EQ(r.results["rc"], 0x40000009u);
    EXPECT_EQ(r.results["rsp"]["VTExtStat"], VT8_EXT_STAT_IOC);
    EXPECT_EQ(r.results["rsp"]["IOCStatus"], 0x43u);
    EXPECT_EQ(r.results["rsp"]["buffers"][2][1], 1u);
    EXPECT_EQ(devtest::requestsOf(r, "smp").size(), 3u);
    // Without a response buffer nothing is sent.
    EXPECT_EQ(r.results["twoBuffers"], 0x1000002Eu);
}

// Returns a submission entry as raw bytes, the form sendNvmeAdmin takes. Everything except the
// operation code, the namespace and cdw10 is zero, so a command that needs further fields has to
// be built separately.
std::vector<uint8_t> nvmeCommand(uint8_t opcode, uint32_t nsid, uint32_t cdw10)
{
    NvmeCommand c;
    std::memset(&c, 0, sizeof c);
    c.opcode = opcode;
    c.nsid = nsid;
    c.cdw10 = cdw10;
    std::vector<uint8_t> b(sizeof c);
    std::memcpy(b.data(), &c, sizeof c);
    return b;
}

TEST(NvmePassthrough, IdentifyDescribesControllerAndNamespace)
{
    devtest::Run r = devtest::run("raid.json", nullptr, [&](uint32_t ctrl, json& out) {
        // The two drives differ in block size, which makes the namespace checks cover both
        // 512-byte and 4096-byte formats.
        for (unsigned pid : {16u, 17u}) {
            std::vector<uint8_t> id(4096, 0), ns(4096, 0);
            Packet p(VT8_CMD_TYPE_MPI, VT8_NVME_PASSTHRU, 2);
            json one;
            one["rc"] = devtest::sendNvmeAdmin(ctrl, static_cast<uint16_t>(pid),
                                               nvmeCommand(NVME_ADMIN_IDENTIFY, 0, NVME_CNS_CONTROLLER), id.data(),
                                               4096, p);
            one["rsp"] = devtest::responseOf(p, 2);
            const auto* c = reinterpret_cast<const NvmeIdentifyController*>(id.data());
            one["serial"] = devtest::ascii(c->serial, 20);
            one["model"] = devtest::ascii(c->model, 40);
            one["namespaces"] = c->nn;
            Packet q(VT8_CMD_TYPE_MPI, VT8_NVME_PASSTHRU, 2);
            one["nsRc"] = devtest::sendNvmeAdmin(ctrl, static_cast<uint16_t>(pid),
                                                 nvmeCommand(NVME_ADMIN_IDENTIFY, 1, NVME_CNS_NAMESPACE), ns.data(),
                                                 4096, q);
            const auto* n = reinterpret_cast<const NvmeIdentifyNamespace*>(ns.data());
            one["nsze"] = n->nsze;
            // The low four bits of flbas select the format in use, and its shift is the power of
            // two of the block size: 9 means 512 bytes, 12 means 4096.
            one["lbads"] = n->lbaf[n->flbas & 0xF].lbaDataSizeShift;
            out[std::to_string(pid)] = one;
        }
    });
    const json& a = r.results["16"];
    EXPECT_EQ(a["rc"], 0u);
    EXPECT_EQ(a["rsp"]["buffers"][1], json::array({4096, 7}));
    EXPECT_EQ(a["serial"], "SN100016");
    EXPECT_EQ(a["model"], "VELMA VM4NVME3T8");
    EXPECT_EQ(a["namespaces"], 1u);
    EXPECT_EQ(a["nsRc"], 0u);
    EXPECT_EQ(a["nsze"], 7501476528u);
    EXPECT_EQ(a["lbads"], 9);
    // The size counts logical blocks. 15002931888 sectors of 512 bytes divided by 8 are 1875366486
    // blocks of 4096.
    EXPECT_EQ(r.results["17"]["nsze"], 15002931888u / 8);
    EXPECT_EQ(r.results["17"]["lbads"], 12);
}

// Both requests return the same code, so the extended status has to tell them apart: one was
// refused by the drive and carries its completion, the other by the controller and carries an IOC
// status.
TEST(NvmePassthrough, RefusalsKeepTheirCompletionOrIocStatus)
{
    devtest::Run r = devtest::run("raid.json", nullptr, [&](uint32_t ctrl, json& out) {
        std::vector<uint8_t> data(4096, 0);
        Packet p(VT8_CMD_TYPE_MPI, VT8_NVME_PASSTHRU, 2);
        out["badOpcode"] = devtest::sendNvmeAdmin(ctrl, 16, nvmeCommand(0x7F, 0, 0), data.data(), 4096, p);
        out["badOpcodeRsp"] = devtest::responseOf(p, 2);
        Packet q(VT8_CMD_TYPE_MPI, VT8_NVME_PASSTHRU, 2);
        out["sasDrive"] = devtest::sendNvmeAdmin(ctrl, 10, nvmeCommand(NVME_ADMIN_IDENTIFY, 0, NVME_CNS_CONTROLLER),
                                                 data.data(), 4096, q);
        out["sasDriveRsp"] = devtest::responseOf(q, 2);
    });
    // The drive's refusal: its completion, never taken for data.
    EXPECT_EQ(r.results["badOpcode"], 0x40000003u);
    EXPECT_EQ(r.results["badOpcodeRsp"]["VTExtStat"], VT8_EXT_STAT_NVME);
    // An NVMe completion entry is 16 bytes long. Digits 28 to 31 are its last two bytes, the
    // status field in little-endian order: 0x0002, where bit 0 is the phase tag and the code above
    // it is 1.
    EXPECT_EQ(r.results["badOpcodeRsp"]["errorResponseCount"], 16);
    EXPECT_EQ(r.results["badOpcodeRsp"]["completion"].get<std::string>().substr(28, 4), "0200");   // invalid opcode
    EXPECT_EQ(r.results["badOpcodeRsp"]["buffers"][1][1], 1u);
    // A SAS drive cannot take NVMe commands: the controller refuses.
    EXPECT_EQ(r.results["sasDrive"], 0x40000003u);
    EXPECT_EQ(r.results["sasDriveRsp"]["VTExtStat"], VT8_EXT_STAT_IOC);
    EXPECT_EQ(r.results["sasDriveRsp"]["IOCStatus"], 0x07u);
}

}  // namespace

namespace {

// What the SMART and health views of later commands read: answers of the
// emulated drives to the pages and commands those views send.
TEST(ScsiPassthrough, HealthPagesAndSmartDataOfEachKindOfDrive)
{
    struct Case {
        const char* name;
        unsigned pid;
        // In LOG SENSE, the upper two bits of byte 2 choose the kind of values and the lower six
        // the page: 0x50 is 0x40 for cumulative values plus page 0x10.
        std::vector<uint8_t> cdb;
        uint32_t length;
        // The offsets are sums of headers and entries. Start-stop cycles: a 4-byte page header,
        // two parameters of 10 bytes, one of 8 and the next one's 4-byte header give 36. SMART
        // hours: the table starts at byte 2 with 12-byte entries, so the raw value of the third
        // entry, 5 bytes in, is at 31.
        size_t at;          // where the value sits in the answer
        size_t width;       // bytes, big-endian for SCSI, little-endian for ATA
        bool bigEndian;
        // Several values depend on the drive's pid. Power-on hours are 1000 + 37 * pid, 1370 for
        // drive 10 and 1481 for drive 13; the temperature is 30 + pid % 9, 32 for drive 11.
        uint64_t expect;
    } cases[] = {
        {"supported log pages list the self-test page", 10, {0x4D, 0, 0x00, 0, 0, 0, 0, 0, 64, 0}, 64, 11, 1, true, 0x10},
        {"self-test result: background short, passed", 10, {0x4D, 0, 0x50, 0, 0, 0, 0, 0, 32, 0}, 32, 8, 1, true, 0x20},
        {"self-test power-on hours", 10, {0x4D, 0, 0x50, 0, 0, 0, 0, 0, 32, 0}, 32, 10, 2, true, 1000 + 37 * 10},
        {"SSD endurance used", 14, {0x4D, 0, 0x51, 0, 0, 0, 0, 0, 16, 0}, 16, 11, 1, true, 3},
        {"informational exceptions temperature", 11, {0x4D, 0, 0x6F, 0, 0, 0, 0, 0, 16, 0}, 16, 10, 1, true, 30 + 11 % 9},
        {"start-stop cycles", 10, {0x4D, 0, 0x4E, 0, 0, 0, 0, 0, 64, 0}, 64, 4 + 10 + 10 + 8 + 4, 4, true, 110},
        {"MODE SENSE(10) caching WCE", 10, {0x5A, 0x08, 0x08, 0, 0, 0, 0, 0, 64, 0}, 64, 8 + 2, 1, true, 0x04},
        {"ATA SMART power-on hours (attribute 9 raw)", 13, {0x85, 0x08, 0x0E, 0, 0xD0, 0, 1, 0, 0, 0, 0x4F, 0, 0xC2, 0, 0xB0, 0}, 512, 2 + 12 * 2 + 5, 4, false, 1000 + 37 * 13},
        {"ATA SMART thresholds revision", 13, {0x85, 0x08, 0x0E, 0, 0xD1, 0, 1, 0, 0, 0, 0x4F, 0, 0xC2, 0, 0xB0, 0}, 512, 0, 2, false, 0x10},
    };
    devtest::Run r = devtest::run("raid.json", nullptr, [&](uint32_t ctrl, json& out) {
        for (const Case& c : cases) {
            std::vector<uint8_t> data(c.length, 0);
            Packet p(VT8_CMD_TYPE_MPI, VT8_SCSI_PASSTHRU, 2);
            devtest::Scsi s;
            s.pid = static_cast<uint16_t>(c.pid);
            s.cdb = c.cdb;
            s.direction = 2;
            s.data = data.data();
            s.length = c.length;
            uint32_t rc = devtest::sendScsi(ctrl, s, p);
            // Big-endian values shift the earlier bytes up: 05 5A becomes 0x055A = 1370.
            // Little-endian ones place byte i at bit 8 * i: C9 05 00 00 becomes 0x05C9 = 1481.
            uint64_t v = 0;
            for (size_t i = 0; i < c.width; ++i)
                v = c.bigEndian ? (v << 8) | data[c.at + i] : v | (uint64_t(data[c.at + i]) << (8 * i));
            // The last byte of a 512-byte SMART structure is a checksum that brings the sum of all
            // its bytes to 0 modulo 256, hence the 8-bit sum. The shorter SCSI answers have none
            // and store a plain 0, so one expectation serves all rows.
            uint8_t sum = 0;
            for (uint8_t b : data)
                sum = static_cast<uint8_t>(sum + b);
            out[c.name] = {rc, p.rsp().fwStatus.extStatus.scsiStat.scsiStatus, v, c.length == 512 ? sum : 0};
        }
        std::vector<uint8_t> health(512, 0);
        NvmeCommand cmd;
        std::memset(&cmd, 0, sizeof cmd);
        cmd.opcode = NVME_ADMIN_GET_LOG_PAGE;
        // All ones addresses the controller as a whole and not a single namespace.
        cmd.nsid = 0xFFFFFFFF;
        // The low byte is the log page, and the dword count from bit 16 up is zero-based: 127 asks
        // for 128 dwords, the 512 bytes of the buffer.
        cmd.cdw10 = NVME_LOG_SMART_HEALTH | (127u << 16);
        std::vector<uint8_t> raw(sizeof cmd);
        std::memcpy(raw.data(), &cmd, sizeof cmd);
        Packet p(VT8_CMD_TYPE_MPI, VT8_NVME_PASSTHRU, 2);
        uint32_t rc = devtest::sendNvmeAdmin(ctrl, 16, raw, health.data(), 512, p);
        const auto* h = reinterpret_cast<const NvmeSmartHealthLog*>(health.data());
        // The log keeps this counter in 16 little-endian bytes. The low 8 are taken, which is
        // ample for an hour count.
        uint64_t poh = 0;
        std::memcpy(&poh, h->powerOnHours, 8);
        uint16_t kelvin = h->compositeTemperature;
        uint8_t used = h->percentageUsed;
        out["nvme"] = {rc, kelvin, poh, used};
    });
    for (const Case& c : cases) {
        // The entries follow the order in which they were stored: return code, SCSI status,
        // extracted value, checksum.
        const json& got = r.results[c.name];
        EXPECT_EQ(got[0], 0u) << c.name;
        EXPECT_EQ(got[1], 0) << c.name;
        EXPECT_EQ(got[2], c.expect) << c.name;
        EXPECT_EQ(got[3], 0) << c.name << ": the ATA data sums to 0";
    }
    // NVMe reports the temperature in kelvin: 30 + 16 % 9 is 37 degrees Celsius, plus 273 is 310.
    // The hours are 1000 + 37 * 16 = 1592, and the last entry is the percentage used.
    EXPECT_EQ(r.results["nvme"], json::array({0, 30 + 16 % 9 + 273, 1000 + 37 * 16, 3}));
}

}  // namespace
