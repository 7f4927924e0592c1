// Devices that answer badly: short pages, counts and lengths beyond what
// they return, a block size of 0. An answer short of the fields its reader
// reads, or whose own length claims more than arrived, is that device's
// failed read: its fields stay unfilled and marked failed, and nothing is
// read past what was received (the sanitizer build checks the reads).
#include <gtest/gtest.h>

#include <cstring>

#include "storagelib/Vt8Devices.h"
#include "storagelib/abi/Kv8Structs.h"
#include "tests/emu_devices/DeviceRun.h"

namespace {

using devtest::json;
using libtest::Packet;

// The drive information of drive 11 with every library-served field left
// to the host; the seven fields and their marks come back.
json servedFields(uint32_t ctrl)
{
    VT8_DCMD_PASSTHRU_T frame = libtest::dcmdRecord(KV8_DCMD_PD_INFO);
    frame.mbox.s[0] = 11;
    // Each record is paired with a second one of the same size that holds its marks: st with sm
    // (static) and dy with dm (dynamic). All four start at zero, so a field that nothing fills
    // reads as 0 in the results.
    uint8_t st[56] = {0}, dy[64] = {0}, sm[56] = {0}, dm[64] = {0};
    Packet p(VT8_CMD_TYPE_MPI, VT8_DCMD_PASSTHRU, 9, ctrl);
    p.buf(0, &frame, sizeof frame, VT8_DATA_FLAG_IN_TO_LIB);
    p.buf(1, nullptr, 0, VT8_DATA_FLAG_IN_TO_LIB);
    p.buf(2, st, sizeof st, VT8_DATA_FLAG_OUT_OF_LIB);
    p.buf(4, dy, sizeof dy, VT8_DATA_FLAG_OUT_OF_LIB);
    p.buf(7, sm, sizeof sm, VT8_DATA_FLAG_OUT_OF_LIB);
    p.buf(8, dm, sizeof dm, VT8_DATA_FLAG_OUT_OF_LIB);
    json r;
    r["rc"] = ProcessLibCommand8(p.get());
    // A field and its mark sit at the same offset in the two records, so the pairs down to
    // temperature are value first, mark second. Where the field is a single bit, the same bit is
    // cut out of both: bit 0 of byte 12 here, bit 4 of byte 13 for t10.
    r["sed"] = {st[12] & 1, sm[12] & 1};
    r["sedType"] = {st[19], sm[19]};
    r["t10"] = {(st[13] >> 4) & 1, (sm[13] >> 4) & 1};
    r["mediaType"] = {st[18], sm[18]};
    r["auCount"] = {dy[33], dm[33]};
    r["temperature"] = {dy[36], dm[36]};
    r["failed"] = {sm[KV8_PD_STATIC_READ_FAILED], dm[KV8_PD_DYNAMIC_READ_FAILED]};
    return r;
}

TEST(MalformedAnswers, DriveFieldsFromBadPagesStayUnfilled)
{
    // The data is hex in the order the device sends it. In "0f0000ff" byte 3 claims 255 bytes of
    // block descriptors, but four bytes arrived in all; in "050000005a26" the page length 0x26
    // claims 38 bytes and none follow. The two pages of another code carry plausible values (a
    // rate of 1, a temperature of 0x1e = 30), which would come back if the page code in the answer
    // were not compared.
    struct Case {
        const char* name;
        int opcode;
        int page;
        std::string data;
        const char* field;
        json expect;   // value, mark
        json failed;   // the failed-read marks of the static and dynamic records
    } cases[] = {
        {"rotation page without its rate", 0x12, 0xB1, "00b10000", "mediaType", {0, 0}, {KV8_PD_READ_FAILED_MEDIA, 0}},
        {"rotation page of another code", 0x12, 0xB1, "0080003c0001", "mediaType", {0, 0}, {KV8_PD_READ_FAILED_MEDIA, 0}},
        {"temperature page of another code", 0x4D, 0x0D, "0e00000800000302001e", "temperature", {0, 0}, {0, KV8_PD_READ_FAILED_TEMPERATURE}},
        {"temperature page too short", 0x4D, 0x0D, "0d000002", "temperature", {0, 0}, {0, KV8_PD_READ_FAILED_TEMPERATURE}},
        {"block descriptors beyond the data", 0x1A, 0x1A, "0f0000ff", "t10", {0, 0}, {KV8_PD_READ_FAILED_T10_POWER, 0}},
        {"power page cut after its header", 0x1A, 0x1A, "050000005a26", "t10", {0, 0}, {KV8_PD_READ_FAILED_T10_POWER, 0}},
        {"a LUN list longer than sent", 0xA0, -1, "0000004000000000", "auCount", {0, 0}, {0, KV8_PD_READ_FAILED_UNIT_COUNT}},
        {"discovery claiming 4 GiB, features running off the end",
         0xA2,
         -1,
         "ffffffff" + std::string(88, '0') + "00011010" + std::string(24, '0') + "00021010" + "01" +
             std::string(22, '0') + "0203ffff",
         "sed",
         {0, 0},
         {KV8_PD_READ_FAILED_SED, 0}},
    };
    for (const Case& c : cases) {
        devtest::Run r = devtest::run(
            "raid.json",
            [&](json& s) {
                // Withholding the seven fields makes the library ask the drive for them; a
                // controller that served them would hide the bad answer.
                s["controllers"][0]["driveContract"] = {
                    {"withheld", {"sed", "sedType", "t10PowerMode", "scsiDevType", "mediaType", "auCount", "temperature"}}};
                // The drive does have the feature, so an sed of 0 in the discovery case comes from
                // the refused answer and not from a drive without it.
                devtest::drive(s, 11)["sed"] = true;
                json f = {{"device", 11}, {"scsiOpcode", c.opcode}, {"data", c.data}};
                if (c.page >= 0)
                    f["page"] = c.page;
                devtest::addFault(s, f);
            },
            [](uint32_t ctrl, json& out) { out["d"] = servedFields(ctrl); });
        EXPECT_EQ(r.results["d"]["rc"], 0u) << c.name;
        EXPECT_EQ(r.results["d"][c.field], c.expect) << c.name;
        // Whole bytes are compared, so a second failed read beside the faulted one would show
        // here.
        EXPECT_EQ(r.results["d"]["failed"], c.failed) << c.name;
    }
}

// The access-unit information of an HBA drive with identification slots.
json units(uint32_t ctrl, uint16_t pid)
{
    VT8_DCMD_PASSTHRU_T frame = libtest::dcmdRecord(KV8_DCMD_PD_AU_INFO);
    frame.mbox.s[0] = pid;
    // Buffers 5 to 7 have room for an 8-byte array header and two elements of the sizes given
    // below: 8 + 2 * 280 = 568 of 600, 8 + 2 * 520 = 1048 of 1100 and 8 + 2 * 140 = 288 of 300.
    std::vector<uint8_t> refs(1024, 0), info(1024, 0), pop(1024, 0), b5(600, 0), b6(1100, 0), b7(300, 0);
    // An array header written byte by byte, little-endian: 3 elements available, 3 present, 4
    // bytes each. The lengths copied in behind it are the element sizes for buffers 5, 6 and 7,
    // which makes 8 + 3 * 4 = 20 bytes.
    uint8_t sizes[20] = {VT8_HEADER_TYPE_ARRAY, 0, 3, 0, 3, 0, 4, 0};
    uint32_t s5 = 280, s6 = 520, s7 = 140;
    std::memcpy(sizes + 8, &s5, 4);
    std::memcpy(sizes + 12, &s6, 4);
    std::memcpy(sizes + 16, &s7, 4);
    Packet p(VT8_CMD_TYPE_MPI, VT8_DCMD_PASSTHRU, 9, ctrl);
    p.buf(0, &frame, sizeof frame, VT8_DATA_FLAG_IN_TO_LIB);
    p.buf(1, nullptr, 0, VT8_DATA_FLAG_IN_TO_LIB);
    p.buf(2, refs.data(), 1024, VT8_DATA_FLAG_OUT_OF_LIB);
    p.buf(3, info.data(), 1024, VT8_DATA_FLAG_OUT_OF_LIB);
    p.buf(4, sizes, sizeof sizes, VT8_DATA_FLAG_IN_TO_LIB);
    p.buf(5, b5.data(), static_cast<uint32_t>(b5.size()), VT8_DATA_FLAG_OUT_OF_LIB);
    p.buf(6, b6.data(), static_cast<uint32_t>(b6.size()), VT8_DATA_FLAG_OUT_OF_LIB);
    p.buf(7, b7.data(), static_cast<uint32_t>(b7.size()), VT8_DATA_FLAG_OUT_OF_LIB);
    p.buf(8, pop.data(), 1024, VT8_DATA_FLAG_OUT_OF_LIB);
    json r;
    r["rc"] = ProcessLibCommand8(p.get());
    r["count"] = info[4] | (info[5] << 8);
    const uint8_t* rec = info.data() + 8;
    const uint8_t* m = pop.data() + 8;
    // The marks use the layout of the values, so rec and m take the same offsets. The checks pick
    // these items by position: 0 and 1 for the capacity case, 3 for the caching case.
    r["unit0"] = {rec[44] | (rec[45] << 8), rec[72] | (rec[73] << 8), rec[52] & 0x30, m[52] & 0x30};
    r["unit0failed"] = m[KV8_PD_AU_READ_FAILED];

    // Sums up an array buffer by its count and the header of its first element, which starts at
    // byte 8: type and status in the low six bits, size in the four bytes at 12. A size of 8 is
    // the element header alone, an element without data.
    auto element = [](const std::vector<uint8_t>& b) {
        uint32_t size;
        std::memcpy(&size, b.data() + 12, 4);
        return json{b[4] | (b[5] << 8), b[8] & 0x3F, size};
    };
    r["b5"] = element(b5);
    r["b7"] = element(b7);
    return r;
}

TEST(MalformedAnswers, UnitDataFromBadAnswersAreCutOrRefused)
{
    struct Case {
        const char* name;
        json faults;
        std::function<void(const json&)> check;
    } cases[] = {
        {"LUN list claiming more units than it holds",
         {{{"scsiOpcode", 0xA0}, {"data", "0000002000000000"}}},
         [](const json& d) {
             // A failed REPORT LUNS: LUN 0, which every target answers,
             // is read as usual and the list is marked incomplete.
             EXPECT_EQ(d["rc"], 0u);
             // The list claims 0x20 = 32 bytes, four units of 8 bytes each, and holds none; one
             // unit is counted, not four.
             EXPECT_EQ(d["count"], 1);
             EXPECT_EQ(d["unit0failed"].get<int>() & KV8_PD_READ_FAILED_UNIT_LIST, KV8_PD_READ_FAILED_UNIT_LIST);
         }},
        // An answer that claims more than arrived is no answer: its element
        // is left unread (a single header, pending, without data), never
        // filled with zeros after what arrived.
        {"INQUIRY claiming 255 more bytes than sent",
         {{{"scsiOpcode", 0x12}, {"page", -1}, {"data", "00000602ff"}}},
         [](const json& d) {
             EXPECT_EQ(d["b5"], json::array({1, vt8HeaderInfo(VT8_HEADER_TYPE_SINGLE, VT8_BUF_STATUS_PENDING), 8}));
         }},
        {"device identification claiming 1000 bytes",
         {{{"scsiOpcode", 0x12}, {"page", 0x83}, {"data", "008303e8"}}},
         [](const json& d) {
             EXPECT_EQ(d["b7"], json::array({1, vt8HeaderInfo(VT8_HEADER_TYPE_SINGLE, VT8_BUF_STATUS_PENDING), 8}));
         }},
        {"caching page missing from MODE SENSE",
         {{{"scsiOpcode", 0x1A}, {"page", 0x08}, {"data", "03000000"}}},
         [](const json& d) { EXPECT_EQ(d["unit0"][3], 0) << "write cache bits unmarked"; }},
        {"READ CAPACITY cut to four bytes",
         {{{"scsiOpcode", 0x9E}, {"data", "00000000"}}},
         [](const json& d) {
             // Short of its fields: the capacity's failed read, its
             // fields left unfilled rather than read as zeros.
             EXPECT_EQ(d["unit0"][0], 0);
             EXPECT_EQ(d["unit0"][1], 0);
             EXPECT_EQ(d["unit0failed"].get<int>() & KV8_PD_READ_FAILED_CAPACITY, KV8_PD_READ_FAILED_CAPACITY);
         }},
    };
    for (Case& c : cases) {
        devtest::Run r = devtest::run(
            "hba.json",
            [&](json& s) {
                // Taken by value, since the keys are changed here and the case keeps its own. A
                // page of -1 stands for the standard INQUIRY, and the key is dropped so that no
                // such page number reaches the emulator.
                for (json f : c.faults) {
                    if (f.contains("page") && f["page"] == -1)
                        f.erase("page");
                    f["device"] = 20;
                    devtest::addFault(s, f);
                }
            },
            [](uint32_t ctrl, json& out) { out["d"] = units(ctrl, 20); });
        SCOPED_TRACE(c.name);
        c.check(r.results["d"]);
    }
}

TEST(MalformedAnswers, PartitionTablesPointingOutsideTheDisk)
{
    // A protective MBR of 512 bytes: 446 of boot code, one 16-byte entry of type 0xee that starts
    // at block 1 and spans 15, three empty entries (48 bytes) and the signature 55aa. It sends the
    // library on to the GPT header.
    std::string protective = std::string(446 * 2, '0') + "00000000ee000000010000000f000000" + std::string(48 * 2, '0') + "55aa";
    // Builds block 1 as hex. Both arguments are little-endian, so "0200000000000000" is block 2
    // and "80000000" is 128 entries. The parts add up to one block: 64 + 8 + 8 + 4 + 428 = 512
    // bytes.
    auto gptHeader = [](const std::string& entryLba, const std::string& entries) {
        std::string h = "4546492050415254" + std::string(64 * 2 - 16, '0');   // "EFI PART" .. byte 63
        h += std::string(8 * 2, '0');   // bytes 64-71
        h += entryLba + entries;        // 72-79, 80-83
        h += std::string((512 - 84) * 2, '0');
        return h;
    };
    struct Case {
        const char* name;
        std::string header;
        // 15 is expected when the entry array cannot be read, as when it starts past the disk's
        // end. The other two cases point at block 2, which can be read, and expect 1 whatever
        // entry count is claimed.
        unsigned indicator;
    } cases[] = {
        {"entries beyond the last block", gptHeader("ffffffffffff0000", "80000000"), 15},
        {"four billion entries", gptHeader("0200000000000000", "ffffffff"), 1},
        {"no entries at all", gptHeader("0200000000000000", "00000000"), 1},
    };
    for (const Case& c : cases) {
        devtest::Run r = devtest::run(
            "raid.json",
            [&](json& s) {
                // The faults are set in the order the blocks are read: block 0 gets the MBR, block
                // 1 the header, and later reads get the emulated disk's own data. Without "once"
                // the first fault would still be there to answer the header read.
                devtest::addFault(s, {{"device", 1}, {"scsiOpcode", 0x28}, {"data", protective}, {"once", true}});
                devtest::addFault(s, {{"device", 1}, {"scsiOpcode", 0x28}, {"data", c.header}, {"once", true}});
            },
            [](uint32_t ctrl, json& out) {
                VT8_BOOT_DEVICE_INPUT_T in;
                std::memset(&in, 0, sizeof in);
                in.header.info = VT8_HEADER_TYPE_SINGLE;
                in.header.availableSizeInBytes = sizeof in;
                in.persistentId = 1;
                uint8_t reply[64] = {0};
                Packet p(VT8_CMD_TYPE_CTRL, VT8_GET_BOOT_DEVICE_INFO, 2, ctrl);
                p->smallParams[0] = VT8_BOOT_ALL_LUNS;
                p.buf(0, &in, sizeof in, VT8_DATA_FLAG_IN_TO_LIB);
                p.buf(1, reply, sizeof reply, VT8_DATA_FLAG_OUT_OF_LIB);
                out["rc"] = ProcessLibCommand8(p.get());
                // The first unit starts at byte 8 with its two-byte id, and the indicator is the
                // byte after it.
                out["indicator"] = reply[8 + 2];
            });
        EXPECT_EQ(r.results["indicator"], c.indicator) << c.name;
    }
}

}  // namespace
