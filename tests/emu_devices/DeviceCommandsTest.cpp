// The commands the library sends to drives on its own (capacity, security
// discovery, LUN lists, identify data, mode and log pages) and its readers of
// firmware facts about one device, against the emulated drives.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "storagelib/Vt8Devices.h"
#include "storagelib/abi/Kv8Structs.h"
#include "tests/emu_devices/DeviceRun.h"

namespace {

using devtest::json;

json capacity(uint32_t ctrl, uint16_t pid)
{
    uint64_t blocks = 1;
    uint32_t length = 1, exponent = 1;
    uint8_t type = 1, enabled = 1;
    VT8_CMD_RSP_T rsp;
    std::memset(&rsp, 0, sizeof rsp);
    uint32_t rc = fireReadCapacity(ctrl, pid, &blocks, &length, &exponent, &type, &enabled, 0, 0, &rsp);
    return {rc, blocks, length, exponent, type, enabled};
}

std::vector<std::string> cdbsOf(const devtest::Run& r)
{
    std::vector<std::string> out;
    for (const json& q : devtest::requestsOf(r, "scsi"))
        out.push_back(q["cdb"].get<std::string>().substr(0, 2) + "@" + q["lun"].get<std::string>().substr(0, 4));
    return out;
}

TEST(DeviceCommands, ReadCapacityAndItsFallback)
{
    struct Case {
        const char* name;
        json drive;                      // members set on drive 10
        std::vector<json> faults;        // on drive 10
        json expect;                     // rc, blocks, length, exponent, type, enabled
        std::vector<std::string> sent;   // opcode@LUN of the commands sent
    } cases[] = {
        {"plain", json::object(), {}, {0, 15628053168ull, 512, 0, 0, 0}, {"9e@0000"}},
        {"4096 physical, protection type 2",
         {{"physicalSectorSize", 4096}, {"protectionType", 2}},
         {},
         {0, 15628053168ull, 512, 3, 1, 1},
         {"9e@0000"}},
        {"(16) unknown to the drive",
         {{"blocks", 1000000}},
         {{{"scsiOpcode", 0x9E}, {"sense", {{"key", 5}, {"asc", 0x20}}}}},
         {0, 1000000, 512, 0, 0, 0},
         {"9e@0000", "25@0000"}},
        {"not ready: no fallback",
         json::object(),
         {{{"scsiOpcode", 0x9E}, {"sense", {{"key", 2}, {"asc", 4}, {"ascq", 1}}}}},
         {0xF0000003u, 0, 0, 0, 0, 0},
         {"9e@0000"}},
        {"(10) all ones",
         json::object(),
         {{{"scsiOpcode", 0x9E}, {"sense", {{"key", 5}, {"asc", 0x24}}}}, {{"scsiOpcode", 0x25}, {"data", "ffffffff00000200"}}},
         {0xF0000004u, 0, 0, 0, 0, 0},   // all ones asks for (16), which failed: no size
         {"9e@0000", "25@0000"}},
        {"last LBA 0, length beyond 16 bits",
         json::object(),
         {{{"scsiOpcode", 0x9E}, {"data", "00000000000000000001020000000000"}}},
         {0, 0, 0x200, 0, 0, 0},
         {"9e@0000"}},
    };
    for (const Case& c : cases) {
        devtest::Run r = devtest::run(
            "raid.json",
            [&](json& s) {
                for (auto it = c.drive.begin(); it != c.drive.end(); ++it)
                    devtest::drive(s, 10)[it.key()] = it.value();
                for (json f : c.faults) {
                    f["device"] = 10;
                    devtest::addFault(s, f);
                }
            },
            [](uint32_t ctrl, json& out) { out["cap"] = capacity(ctrl, 10); });
        EXPECT_EQ(r.results["cap"], c.expect) << c.name;
        EXPECT_EQ(cdbsOf(r), c.sent) << c.name;
    }
}

TEST(DeviceCommands, SecurityDiscoveryTellsSelfEncryptingDrivesApart)
{
    devtest::Run r = devtest::run(
        "raid.json",
        [](json& s) {
            devtest::drive(s, 14)["sed"] = true;
            devtest::addFault(s, {{"device", 15}, {"scsiOpcode", 0xA2}, {"sense", {{"key", 2}, {"asc", 4}}}});
        },
        [](uint32_t ctrl, json& out) {
            for (uint16_t pid : {14, 10, 15}) {
                uint8_t data[512] = {0};
                VT8_CMD_RSP_T rsp;
                std::memset(&rsp, 0, sizeof rsp);
                uint8_t notSed = 0;
                uint32_t rc = isSedDrive(ctrl, pid, data, sizeof data, 0, &rsp, &notSed);
                out[std::to_string(pid)] = {rc, notSed, data[68] & 1, rsp.VTStatus, rsp.VTExtStat, rsp.fwStatus.IOCStatus};
            }
        });
    // Less data than the 512 bytes asked: an underrun, which is success.
    EXPECT_EQ(r.results["14"], json::array({0, 0, 1, 0, 0, 0x45}));
    // Refused as an unknown command: not self-encrypting, response cleared.
    EXPECT_EQ(r.results["10"], json::array({0xF0000004u, 1, 0, 0, 0, 0}));
    // Any other refusal is a failure.
    EXPECT_EQ(r.results["15"][0], 0xF0000003u);
    EXPECT_EQ(r.results["15"][1], 0);
    EXPECT_NE(r.results["15"][4], 0u);
}

TEST(DeviceCommands, LunCountsComeFromTheListLengthAndRetriesAreBounded)
{
    devtest::Run r = devtest::run(
        "raid.json",
        [](json& s) {
            devtest::drive(s, 10)["luns"] = 40;
            devtest::addFault(s, {{"device", 11}, {"scsiOpcode", 0x12}, {"sense", {{"key", 6}, {"asc", 0x29}}}});
        },
        [](uint32_t ctrl, json& out) {
            uint8_t head[16] = {0};
            uint16_t count = 0;
            VT8_CMD_RSP_T rsp;
            std::memset(&rsp, 0, sizeof rsp);
            out["first"] = {reportLunsScsiCmd(ctrl, 10, sizeof head, head, &count, 0, &rsp), count};
            std::vector<uint8_t> all(8 * size_t(count) + 8, 0);
            std::memset(&rsp, 0, sizeof rsp);
            out["second"] = {reportLunsScsiCmd(ctrl, 10, static_cast<uint32_t>(all.size()), all.data(), &count, 0, &rsp),
                             count, devtest::hex(all.data() + 8 + 8 * 39, 8)};
            uint8_t inq[36];
            std::memset(&rsp, 0, sizeof rsp);
            out["attention"] = fireSCSIInquiry(ctrl, 11, sizeof inq, inq, 0, 0, 0, &rsp);
        });
    EXPECT_EQ(r.results["first"], json::array({0, 40}));
    EXPECT_EQ(r.results["second"], json::array({0, 40, "0027000000000000"}));
    auto scsi = devtest::requestsOf(r, "scsi");
    ASSERT_EQ(scsi.size(), 5u);
    EXPECT_EQ(scsi[1]["cdb"], "a00000000000000001480000");   // 8 x 40 + 8 in bytes 6-9
    // UNIT ATTENTION every time: sent three times, then a retryable outcome.
    EXPECT_EQ(r.results["attention"], 0xF0000001u);
}

TEST(DeviceCommands, IdentifyDataByInterface)
{
    devtest::Run r = devtest::run("raid.json", nullptr, [](uint32_t ctrl, json& out) {
        VT8_CMD_RSP_T rsp;
        uint8_t id[512] = {0};
        std::memset(&rsp, 0, sizeof rsp);
        out["sata"] = fireSATAPassthru(ctrl, 13, 512, id, ATA_CMD_IDENTIFY_DEVICE, 0, 0, &rsp);
        std::string model;
        for (int i = 54; i < 94; i += 2) {
            model.push_back(static_cast<char>(id[i + 1]));
            model.push_back(static_cast<char>(id[i]));
        }
        out["model"] = model.substr(0, model.find_last_not_of(' ') + 1);
        uint8_t sum = 0;
        for (uint8_t b : id)
            sum = static_cast<uint8_t>(sum + b);
        out["checksum"] = sum;
        std::memset(&rsp, 0, sizeof rsp);
        out["sasAta"] = fireSATAPassthru(ctrl, 10, 512, id, ATA_CMD_IDENTIFY_DEVICE, 0, 0, &rsp);
        std::vector<uint8_t> nvme(4096, 0);
        std::memset(&rsp, 0, sizeof rsp);
        out["nvme"] = fireNVMEIdentify(ctrl, 16, 4096, nvme.data(), 0, &rsp);
        out["serial"] = devtest::ascii(nvme.data() + 4, 20);
        std::memset(&rsp, 0, sizeof rsp);
        out["sasNvme"] = fireNVMEIdentify(ctrl, 10, 4096, nvme.data(), 0, &rsp);
        uint8_t page[255] = {0}, log[12] = {0};
        std::memset(&rsp, 0, sizeof rsp);
        out["modeSense"] = fireSCSIModeSense(ctrl, 10, 0x08, 0x40, 0, page, sizeof page, 0, 0, &rsp);
        out["wceChangeable"] = (page[4 + 2] >> 2) & 1;
        std::memset(&rsp, 0, sizeof rsp);
        out["logSense"] = fireSCSILogSense(ctrl, 16, &rsp, log, sizeof log, 0, 0);
        out["temperature"] = log[9];
    });
    EXPECT_EQ(r.results["sata"], 0u);
    EXPECT_EQ(r.results["model"], "ORDEN OD6SATA4T0");
    EXPECT_EQ(r.results["checksum"], 0);
    EXPECT_EQ(r.results["sasAta"], 0xF0000004u);
    EXPECT_EQ(r.results["nvme"], 0u);
    EXPECT_EQ(r.results["serial"], "SN100016");
    EXPECT_EQ(r.results["sasNvme"], 0x40000003u);
    EXPECT_EQ(r.results["modeSense"], 0u);
    EXPECT_EQ(r.results["wceChangeable"], 1);
    EXPECT_EQ(r.results["logSense"], 0u);
    EXPECT_EQ(r.results["temperature"], 30 + 16 % 9);
}

TEST(DeviceReaders, DeviceListsLogicalDrivesAndFunctionLocation)
{
    devtest::Run r = devtest::run(
        "raid.json",
        [](json& s) {
            json& c = s["controllers"][0];
            c["queryLists"]["64"] = {0, 3, 39};
            c["functions"] = json::array({{{"pci", {{"bus", 0x3B}, {"device", 0}, {"function", 0}}}, {"current", false}},
                                          {{"pci", {{"bus", 0x5C}, {"device", 2}, {"function", 1}}}, {"current", true}},
                                          {{"pci", {{"bus", 0x7D}, {"device", 3}, {"function", 0}}}, {"current", false}}});
            devtest::virtualDrive(s, 1)["operations"] = json::array({{{"type", "erase"}}});
        },
        [](uint32_t ctrl, json& out) {
            std::vector<uint16_t> ids(1024, 0xEEEE);
            uint16_t count = 0;
            out["list"] = {getVt8DeviceList(ctrl, 64, 0, &count, ids.data(), 1024), count, ids[0], ids[1], ids[2]};
            out["room"] = {getVt8DeviceList(ctrl, 64, 0, &count, ids.data(), 2), count};
            uint8_t ld[24] = {0}, progress[32] = {0};
            out["ld"] = {getVt8VirtualdriveInfo(ctrl, 2, ld, 0), ld[14] | (ld[15] << 8), devtest::hex(ld + 16, 8)};
            out["progress"] = {getLDProgress(ctrl, 1, progress, 0), progress[20]};
            out["noLd"] = getVt8VirtualdriveInfo(ctrl, 77, ld, 0);
            uint8_t adapter[168] = {0};
            out["bdf"] = {getNVMeBDFForNSPF(ctrl, adapter), adapter[25], adapter[24] & 0x1F, adapter[24] >> 5};
        });
    EXPECT_EQ(r.results["list"], json::array({0, 3, 0, 3, 39}));
    EXPECT_EQ(r.results["room"], json::array({0, 2}));
    EXPECT_EQ(r.results["ld"], json::array({0, 512, "c03ac26f00000000"}));   // 1875000000 blocks
    EXPECT_EQ(r.results["progress"], json::array({0, 5}));
    EXPECT_EQ(r.results["noLd"], 8u);   // the firmware's "device not found"
    EXPECT_EQ(r.results["bdf"], json::array({0, 0x5C, 2, 1}));
}

// A function list whose header claims more than an answer may hold (65,535
// functions of 300 bytes: past 16 MiB) is a failed read of the list: never
// asked for again with room for the claim.
TEST(DeviceReaders, FunctionLocationOfAListClaimingPastTheLimitIsAFailedRead)
{
    devtest::Run r = devtest::run(
        "raid.json",
        [](json& s) {
            s["controllers"][0]["functions"] =
                json::array({{{"pci", {{"bus", 0x3B}, {"device", 0}, {"function", 0}}}, {"current", false}},
                             {{"pci", {{"bus", 0x5C}, {"device", 2}, {"function", 1}}}, {"current", true}}});
            devtest::addFault(s, {{"dcmd", "0x06010100"}, {"arrayCount", 65535}, {"arrayElement", 300}, {"once", true}});
        },
        [](uint32_t ctrl, json& out) {
            uint8_t adapter[168] = {0};
            out["bdf"] = {getNVMeBDFForNSPF(ctrl, adapter), adapter[25]};
        });
    EXPECT_EQ(r.results["bdf"], json::array({VT8_STATUS_DATA_BUF_LENGTH, 0}));
    int reads = 0;
    for (const json& q : devtest::requestsOf(r, "dcmd")) {
        reads += 1;
        for (const json& b : q["buffers"])
            EXPECT_LE(b["length"].get<uint64_t>(), 16u << 20) << q.dump();
    }
    EXPECT_EQ(reads, 1);
}

// A virtual drive's record that arrived shorter than what is read of it is
// a failed read: nothing of it is handed over.
TEST(DeviceReaders, AShortVirtualDriveRecordIsAFailedRead)
{
    devtest::Run r = devtest::run(
        "raid.json",
        [](json& s) {
            s["controllers"][0]["faults"] = json::array(
                {{{"dcmd", "0x03020000"}, {"once", true}, {"data", {"", "", "00000000000000000000000000020000"}}}});
        },
        [](uint32_t ctrl, json& out) {
            uint8_t ld[24];
            std::memset(ld, 0xEE, sizeof ld);
            out["short"] = {getVt8VirtualdriveInfo(ctrl, 2, ld, 0), ld[14]};
            out["whole"] = {getVt8VirtualdriveInfo(ctrl, 2, ld, 0), ld[14] | (ld[15] << 8)};
        });
    EXPECT_EQ(r.results["short"], json::array({0x10000009u, 0xEE}));   // 16 of 24 bytes arrived
    EXPECT_EQ(r.results["whole"], json::array({0, 512}));
}

// A virtual drive's list of running operations whose element is short of
// the state read of it is a failed read: nothing of it is handed over.
TEST(DeviceReaders, AShortProgressRecordIsAFailedRead)
{
    devtest::Run r = devtest::run(
        "raid.json",
        [](json& s) {
            devtest::virtualDrive(s, 1)["operations"] = json::array({{{"type", "erase"}}});
            // One element of 4 bytes, all of it arrived.
            s["controllers"][0]["faults"] = json::array(
                {{{"dcmd", "0x03080100"}, {"once", true}, {"data", {"", "", "3a0001000100040003000000"}}}});
        },
        [](uint32_t ctrl, json& out) {
            uint8_t progress[32];
            std::memset(progress, 0xEE, sizeof progress);
            out["short"] = {getLDProgress(ctrl, 1, progress, 0), progress[0], progress[20]};
            out["whole"] = {getLDProgress(ctrl, 1, progress, 0), progress[20]};
        });
    EXPECT_EQ(r.results["short"], json::array({0x10000009u, 0, 0}));
    EXPECT_EQ(r.results["whole"], json::array({0, 5}));
}

// A drive information record (hex) of `size` bytes under a filled single
// record's header that claims them all; `status` 2 is a header that says the
// firmware left the record empty.
std::string driveRecord(size_t size, unsigned status = 7)
{
    std::vector<uint8_t> bytes(size, 0);
    bytes[0] = static_cast<uint8_t>(1u | (status << 3));
    bytes[4] = static_cast<uint8_t>(size);
    // The dynamic record names information type 1, whose contract is read next.
    if (size == KV8_PD_DYNAMIC_INFO_SIZE)
        bytes[offsetof(KV8_PD_DYNAMIC_INFO, reducedInfoType)] = 1;
    return devtest::hex(bytes.data(), bytes.size());
}

// The drive information the library reads itself (its records, then the
// contract of the drive's information type) is used only as it arrived: a
// record or mask shorter than it is read from fails the read, never read as
// a drive of zeros. A mask the firmware says it left empty is no short mask.
TEST(DeviceReaders, ADriveInformationRecordThatArrivedShortIsAFailedRead)
{
    const std::string s56 = driveRecord(56), d64 = driveRecord(64), cut = driveRecord(8);
    const struct {
        const char* name;
        int skip;   // 0 the drive's own read, 1 the contract's
        std::vector<std::string> data;
        uint32_t rc;
    } cases[] = {
        {"whole", 0, {"", "", s56, "", d64, "", "", s56, d64}, 0},
        {"static record", 0, {"", "", cut, "", d64, "", "", s56, d64}, 0x10000009},
        {"dynamic record", 0, {"", "", s56, "", cut, "", "", s56, d64}, 0x10000009},
        {"dynamic mask", 0, {"", "", s56, "", d64, "", "", s56, cut}, 0x10000009},
        {"masks left empty", 0, {"", "", s56, "", d64, "", "", driveRecord(8, 2), driveRecord(8, 2)}, 0},
        {"contract's dynamic record", 1, {"", "", s56, "", cut, "", "", s56, d64}, 0x10000009},
        {"contract's static mask", 1, {"", "", s56, "", d64, "", "", cut, d64}, 0x10000009},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        devtest::Run r = devtest::run(
            "raid.json",
            [&](json& s) {
                s["controllers"][0]["faults"] = json::array(
                    {{{"dcmd", "0x02010000"}, {"once", true}, {"skip", k.skip}, {"data", k.data}}});
            },
            [](uint32_t ctrl, json& out) {
                uint8_t st[56] = {0}, dy[64] = {0}, sm[56] = {0}, dm[64] = {0};
                uint8_t ses = 0, countFailed = 0;
                uint16_t luns = 0;
                VT8_CMD_RSP_T rsp;
                std::memset(&rsp, 0, sizeof rsp);
                out["rc"] = getPdStaticDynamicInfo(ctrl, 10, st, dy, sm, dm, &ses, &luns, 0, &rsp, &countFailed);
            });
        EXPECT_EQ(r.results["rc"], k.rc);
        // The drive's read and its contract's, unless the first failed; a
        // failed read asks the drive nothing.
        EXPECT_EQ(devtest::requestsOf(r, "dcmd").size(), k.rc != 0 && k.skip == 0 ? 1u : 2u);
        if (k.rc != 0) {
            EXPECT_TRUE(devtest::requestsOf(r, "scsi").empty());
        }
    }
}

}  // namespace
