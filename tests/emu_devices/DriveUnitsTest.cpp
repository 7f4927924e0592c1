// The access-unit command (0x02020000) as the library answers it: built
// from the drive in HBA mode, completed from it in RAID mode, with the
// per-unit identification data read from the drive.
#include <gtest/gtest.h>

#include <cstring>

#include "storagelib/abi/Kv8Structs.h"
#include "storagelib/abi/ScsiDevice.h"
#include "tests/emu_devices/DeviceRun.h"

namespace {

using devtest::json;
using libtest::Packet;

// Builds the value low byte first on any host. The two wider readers copy raw bytes, so they give
// the same order only on a little-endian host.
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t u32(const uint8_t* p)
{
    // Copying avoids reading through a cast pointer, which would need an aligned address.
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint64_t u64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// The slot sizes asked for buffers 5, 6 and 7, in that order. Each must hold an element's 8-byte
// header and its data: 520 is 512 bytes of identify data plus 8. With given false the size array
// is not passed at all.
struct Sizes {
    uint32_t inquiry = 256, identify = 520, vpd = 256;
    bool given = true;
};

// One drive's units through the library entry, reported field by field.
json readUnits(uint32_t ctrl, uint16_t pid, Sizes sizes = Sizes())
{
    VT8_DCMD_PASSTHRU_T frame = libtest::dcmdRecord(KV8_DCMD_PD_AU_INFO);
    frame.mbox.s[0] = pid;
    std::vector<uint8_t> refs(1024, 0), info(1024, 0), pop(1024, 0);
    // The identification buffers start as 0xCC rather than zero, so a buffer the library never
    // wrote can be told from one it filled with zeros.
    std::vector<uint8_t> b5(2048, 0xCC), b6(8192, 0xCC), b7(2048, 0xCC);
    uint8_t sizeArray[20] = {0};
    // An 8-byte header followed by three 32-bit sizes makes the 20 bytes. The counts at 2 and 4
    // and the element size at 6 are 16-bit fields, and setting the low byte is enough for such
    // small numbers.
    sizeArray[0] = VT8_HEADER_TYPE_ARRAY;
    sizeArray[2] = sizeArray[4] = 3;
    sizeArray[6] = 4;
    std::memcpy(sizeArray + 8, &sizes.inquiry, 4);
    std::memcpy(sizeArray + 12, &sizes.identify, 4);
    std::memcpy(sizeArray + 16, &sizes.vpd, 4);
    Packet p(VT8_CMD_TYPE_MPI, VT8_DCMD_PASSTHRU, 9, ctrl);
    p.buf(0, &frame, sizeof frame, VT8_DATA_FLAG_IN_TO_LIB);
    p.buf(1, nullptr, 0, VT8_DATA_FLAG_IN_TO_LIB);
    p.buf(2, refs.data(), 1024, VT8_DATA_FLAG_OUT_OF_LIB);
    p.buf(3, info.data(), 1024, VT8_DATA_FLAG_OUT_OF_LIB);
    // When skipped, entry 4 stays as the packet was created, which is how a caller without a size
    // array looks to the library.
    if (sizes.given)
        p.buf(4, sizeArray, sizeof sizeArray, VT8_DATA_FLAG_IN_TO_LIB);
    p.buf(5, b5.data(), static_cast<uint32_t>(b5.size()), VT8_DATA_FLAG_OUT_OF_LIB);
    p.buf(6, b6.data(), static_cast<uint32_t>(b6.size()), VT8_DATA_FLAG_OUT_OF_LIB);
    p.buf(7, b7.data(), static_cast<uint32_t>(b7.size()), VT8_DATA_FLAG_OUT_OF_LIB);
    p.buf(8, pop.data(), 1024, VT8_DATA_FLAG_OUT_OF_LIB);
    json r;
    r["rc"] = ProcessLibCommand8(p.get());
    r["rsp"] = devtest::responseOf(p, 9);
    // Each header is reported as type, the two counts and the element size. The type byte is taken
    // whole here, whereas the identification headers below are masked to its low six bits.
    r["refHeader"] = {refs[0], u16(&refs[2]), u16(&refs[4]), u16(&refs[6])};
    r["infoHeader"] = {info[0], u16(&info[2]), u16(&info[4]), u16(&info[6])};
    // The count comes from the library, so the loop also stops at the end of the buffer: after the
    // 8-byte header, 1024 bytes hold 11 whole records of 88. With a count of 0, "units" is never
    // created.
    for (unsigned i = 0; i < u16(&info[4]) && 8 + 88 * (i + 1) <= info.size(); ++i) {
        const uint8_t* rec = info.data() + 8 + 88 * i;
        // The marks are records of the same 88-byte layout as the information, so one offset finds
        // both a field and its mark. References are only 16 bytes each.
        const uint8_t* m = pop.data() + 8 + 88 * i;
        const uint8_t* ref = refs.data() + 8 + 16 * i;
        // "marks" lists the marks of bytes 52, 72-73, 44-45, 24, 74 and 47, in that order. The
        // tests index it by position: marks[0] covers the protection and write cache bits,
        // marks[5] the reduced information type.
        r["units"].push_back({{"pid", u16(ref)},
                              {"nsid", u32(ref + 4)},
                              {"lun", devtest::hex(ref + 8, 8)},
                              {"state", u16(rec + 72)},
                              {"reducedInfoType", rec[47]},
                              {"blockLength", u16(rec + 44)},
                              {"exponent", rec[46]},
                              {"size", u64(rec + 56)},
                              {"pi", rec[52]},
                              {"wceChangeable", rec[24] & 1},
                              {"interface", rec[75]},
                              {"index", rec[81]},
                              {"reason", rec[74]},
                              {"marks", {m[52], u16(m + 72), u16(m + 44), m[24], m[74], m[47]}}});
    }
    // Works at fixed offsets: array header at 0, element type at 8, element size at 12, data from
    // 16. On an empty or untouched array the last two parts show only what the buffer held before.
    auto firstElement = [](const std::vector<uint8_t>& b) {
        return json{{"header", {b[0] & 0x3F, u16(&b[2]), u16(&b[4]), u16(&b[6])}},
                    {"element", {b[8], u32(&b[12])}},
                    {"data", devtest::hex(b.data() + 16, 16)}};
    };
    r["b5"] = firstElement(b5);
    r["b6"] = firstElement(b6);
    r["b7"] = firstElement(b7);
    return r;
}

TEST(DriveUnits, HbaModeBuildsEveryRecordFromTheDrive)
{
    devtest::Run r = devtest::run("hba.json", nullptr, [](uint32_t ctrl, json& out) {
        for (unsigned pid : {20u, 21u, 22u, 25u}) {
            Sizes s;
            // Drive 25 is NVMe, whose controller data take 4096 bytes; with the 8-byte element
            // header that needs a slot of 4104.
            s.identify = pid == 25 ? 4104 : 520;
            out[std::to_string(pid)] = readUnits(ctrl, static_cast<uint16_t>(pid), s);
        }
    });
    // Interface 1 is SAS, 2 SATA and 3 NVMe. Mark 0x3F has all six low bits of byte 52 set; 0x1F
    // lacks bit 5, the write cache default.
    struct Expect {
        unsigned pid;
        unsigned blockLength;
        unsigned interface;
        unsigned piMarks;   // WCE default is not asked of SATA drives
    } expects[] = {{20, 512, 1, 0x3F}, {21, 4096, 1, 0x3F}, {22, 512, 2, 0x1F}, {25, 512, 3, 0x3F}};
    for (const Expect& e : expects) {
        const json& d = r.results[std::to_string(e.pid)];
        // Stops the test on failure because the record of unit 0 is read further down.
        ASSERT_EQ(d["rc"], 0u) << e.pid << d.dump();
        EXPECT_EQ(d["rsp"]["VTExtStat"], 0u) << e.pid;
        EXPECT_EQ(d["refHeader"], json::array({VT8_HEADER_FILLED_ARRAY, 1, 1, 16})) << e.pid;
        EXPECT_EQ(d["infoHeader"], json::array({VT8_HEADER_FILLED_ARRAY, 1, 1, 88})) << e.pid;
        const json& u = d["units"][0];
        EXPECT_EQ(u["pid"], e.pid);
        EXPECT_EQ(u["state"], 3);
        EXPECT_EQ(u["reducedInfoType"], 1);
        EXPECT_EQ(u["blockLength"], e.blockLength) << e.pid;
        EXPECT_EQ(u["interface"], e.interface) << e.pid;
        EXPECT_EQ(u["index"], 0);
        EXPECT_EQ(u["reason"], 0) << "a unit built from the drive is usable";
        EXPECT_EQ(u["wceChangeable"], 1);
        EXPECT_EQ(u["pi"].get<int>() & 0x10, 0x10) << "write cache on";
        EXPECT_EQ(u["marks"], json::array({e.piMarks, 0xFFFF, 0xFFFF, 1, 0xFF, 0xFF})) << e.pid;
        // Identification: one element per unit in slots of the asked size.
        EXPECT_EQ(d["b5"]["header"], json::array({VT8_HEADER_FILLED_ARRAY, 1, 1, 256})) << e.pid;
        EXPECT_EQ(d["b5"]["element"], json::array({0x39, 36 + 8})) << e.pid;
        EXPECT_EQ(d["b7"]["element"][0], 0x39) << e.pid;
        EXPECT_EQ(d["rsp"]["buffers"][5][1], 7u);
    }
    EXPECT_EQ(r.results["20"]["units"][0]["size"], 15628053168u);
    // Sizes count logical blocks, not bytes. 31251759104 sectors of 512 bytes become 3906469888
    // blocks of 4096, hence the division by 8.
    EXPECT_EQ(r.results["21"]["units"][0]["size"], 31251759104u / 8);
    EXPECT_EQ(r.results["25"]["units"][0]["nsid"], 1);
    // Buffer 6 by interface: a copy of the INQUIRY data for SAS, IDENTIFY
    // DEVICE for SATA, Identify Controller for NVMe.
    EXPECT_EQ(r.results["20"]["b6"]["element"], json::array({0x39, 36 + 8}));
    // Compares the first 16 data bytes only, which is what firstElement reports.
    EXPECT_EQ(r.results["20"]["b6"]["data"], r.results["20"]["b5"]["data"]);
    EXPECT_EQ(r.results["22"]["b6"]["element"], json::array({0x39, 520}));
    EXPECT_EQ(r.results["25"]["b6"]["element"], json::array({0x39, 4104}));
    auto ata = devtest::requestsOf(r, "scsi");
    size_t identify = 0, nvme = devtest::requestsOf(r, "nvme").size();
    // 0x85 is the 16-byte ATA PASS-THROUGH. Drive 22 is the only SATA drive read, so one such
    // command is expected, just as drive 25 accounts for the single NVMe command.
    for (const json& q : ata)
        identify += q["cdb"].get<std::string>().substr(0, 2) == "85";
    EXPECT_EQ(identify, 1u);
    EXPECT_EQ(nvme, 1u);
}

TEST(DriveUnits, RaidModeAsksTheDriveOnlyWhatTheContractLeavesOut)
{
    // The recorded command is lower-case hex text, so its first two characters are the operation
    // code and the argument must be written the same way.
    auto count = [](const devtest::Run& r, const std::string& opcode) {
        size_t n = 0;
        for (const json& q : devtest::requestsOf(r, "scsi"))
            n += q["cdb"].get<std::string>().substr(0, 2) == opcode;
        return n;
    };
    // Nothing is withheld here, so the drive is asked only for identification data, which the
    // firmware's records do not replace.
    devtest::Run full = devtest::run("raid.json", nullptr,
                                     [](uint32_t ctrl, json& out) { out["10"] = readUnits(ctrl, 10); });
    EXPECT_EQ(full.results["10"]["rc"], 0u);
    EXPECT_EQ(count(full, "9e"), 0u) << "no READ CAPACITY";
    EXPECT_EQ(count(full, "1a"), 0u) << "no MODE SENSE";
    EXPECT_EQ(count(full, "12"), 2u) << "INQUIRY once for the data, once for page 0x83";
    EXPECT_EQ(full.results["10"]["units"][0]["size"], 15628053168u);

    devtest::Run part = devtest::run(
        "raid.json",
        [](json& s) { s["controllers"][0]["unitContract"] = {{"withheld", {"size", "wceCurrent"}}}; },
        [](uint32_t ctrl, json& out) { out["10"] = readUnits(ctrl, 10); });
    // One READ CAPACITY for the withheld size and one MODE SENSE for the withheld write cache bit.
    // The fields the firmware still fills cause no further commands of these two kinds.
    EXPECT_EQ(count(part, "9e"), 1u);
    EXPECT_EQ(count(part, "1a"), 1u);
    const json& u = part.results["10"]["units"][0];
    EXPECT_EQ(u["size"], 15628053168u);
    EXPECT_EQ(u["pi"].get<int>() & 0x10, 0x10);
    // The mark for bit 4 must be set as well: a caller relies on it to know the bit was filled,
    // whichever side filled it.
    EXPECT_EQ(u["marks"][0].get<int>() & 0x10, 0x10);
}

TEST(DriveUnits, TheContractIsAskedOnceUntilTheCacheIsRefreshed)
{
    devtest::Run r = devtest::run(
        "raid.json",
        [](json& s) { s["controllers"][0]["unitContract"] = {{"withheld", {"size", "wceCurrent"}}}; },
        [](uint32_t ctrl, json& out) {
            // The second read uses another drive on purpose: the contract belongs to the
            // controller and information type, not to a drive, so drive 11 is served by what drive
            // 10's read fetched.
            out["first"] = readUnits(ctrl, 10);
            out["second"] = readUnits(ctrl, 11);
            Packet refresh(VT8_CMD_TYPE_CTRL, VT8_REFRESH_CTRL_CACHE, 0, ctrl);
            out["refresh"] = ProcessLibCommand8(refresh.get());
            out["third"] = readUnits(ctrl, 10);
        });
    ASSERT_EQ(r.results["refresh"], 0u);
    for (const char* read : {"first", "second", "third"})
        EXPECT_EQ(r.results[read]["rc"], 0u) << read;
    // Each read asks its drive; the contract (device id 0xFFFF) is asked by
    // the first read and again by the first read after the refresh.
    std::vector<std::string> asked;
    // Other firmware commands may be recorded in the same run, so only the access-unit command is
    // kept. Four hex digits are the device id, low byte first: drive 10 appears as "0a00".
    for (const json& q : devtest::requestsOf(r, "dcmd"))
        if (q["opcode"].get<std::string>() == "0x02020000")
            asked.push_back(q["mbox"].get<std::string>().substr(0, 4));
    // The contract request follows the drive's own request each time. The second read shows "0b00"
    // alone because the contract was still held, and the refresh brings "ffff" back.
    EXPECT_EQ(asked, (std::vector<std::string>{"0a00", "ffff", "0b00", "0a00", "ffff"}));
}

TEST(DriveUnits, UnitsBeyondWhatTheFirmwareSupportsComeFromTheDrive)
{
    devtest::Run r = devtest::run(
        "raid.json",
        [](json& s) {
            // The drive has three units but the firmware describes one, so units 1 and 2 have no
            // firmware record and must be built from the drive.
            devtest::drive(s, 10)["luns"] = 3;
            devtest::drive(s, 10)["firmwareLuns"] = 1;
        },
        [](uint32_t ctrl, json& out) { out["10"] = readUnits(ctrl, 10); });
    const json& d = r.results["10"];
    ASSERT_EQ(d["rc"], 0u) << d.dump();
    EXPECT_EQ(d["infoHeader"], json::array({VT8_HEADER_FILLED_ARRAY, 3, 3, 88}));
    ASSERT_EQ(d["units"].size(), 3u);
    // State 9 shows that the firmware's record was kept as it was; units built from the drive
    // carry state 1.
    EXPECT_EQ(d["units"][0]["state"], 9) << "the firmware's own record";
    for (int i : {1, 2}) {
        const json& u = d["units"][i];
        EXPECT_EQ(u["state"], 1) << i;
        EXPECT_EQ(u["reducedInfoType"], 0) << i;
        // The reduced information type is 0 but still marked, so a caller can tell a filled zero
        // from a field left out.
        EXPECT_EQ(u["marks"][5], 0xFF) << i;
        EXPECT_EQ(u["index"], i);
        EXPECT_EQ(u["size"], 15628053168u) << i;
        // The unit number stands in the second byte of the 8-byte LUN, so unit 1 is 00 01 followed
        // by zeros.
        EXPECT_EQ(u["lun"], i == 1 ? "0001000000000000" : "0002000000000000");
    }
    EXPECT_EQ(d["b5"]["header"][2], 3) << "identification for every unit";
}

TEST(DriveUnits, ADriveWithoutLogicalUnitsGetsEmptyArrays)
{
    devtest::Run r = devtest::run(
        "hba.json",
        [](json& s) {
            // Eight zero bytes are a successful REPORT LUNS answer whose list length is 0. The
            // command does not fail; it just names no units.
            devtest::addFault(s, {{"device", 20}, {"scsiOpcode", SCSI_OP_REPORT_LUNS}, {"data", "0000000000000000"}});
        },
        [](uint32_t ctrl, json& out) { out["20"] = readUnits(ctrl, 20); });
    const json& d = r.results["20"];
    EXPECT_EQ(d["rc"], 0u);
    // In the empty case the reference header gives 88 as its element size, like the information
    // header, where a filled one gives 16.
    EXPECT_EQ(d["refHeader"], json::array({VT8_HEADER_FILLED_ARRAY, 0, 0, 88}));
    EXPECT_EQ(d["infoHeader"], json::array({VT8_HEADER_FILLED_ARRAY, 0, 0, 88}));
    // The slot sizes the caller asked for are still echoed, although no slot is used.
    EXPECT_EQ(d["b5"]["header"], json::array({VT8_HEADER_FILLED_ARRAY, 0, 0, 256}));
    EXPECT_EQ(d["b6"]["header"], json::array({VT8_HEADER_FILLED_ARRAY, 0, 0, 520}));
    // Length 0 with status 7 means the entry was handled and had nothing to return, in contrast to
    // the status 2 of an entry left alone.
    EXPECT_EQ(d["rsp"]["buffers"][2], json::array({0, 7}));
}

TEST(DriveUnits, WithoutASizeArrayTheIdentificationBuffersAreLeftAlone)
{
    devtest::Run r = devtest::run("raid.json", nullptr, [](uint32_t ctrl, json& out) {
        Sizes s;
        s.given = false;
        out["10"] = readUnits(ctrl, 10, s);
    });
    const json& d = r.results["10"];
    EXPECT_EQ(d["rc"], 0u);
    // Without slot sizes the three arrays cannot be laid out, so they are skipped and the command
    // still succeeds. Their entries report length 0 and status 2.
    for (int i : {5, 6, 7})
        EXPECT_EQ(d["rsp"]["buffers"][i], json::array({0, 2})) << i;
    // Thirty-two hex digits are 16 bytes of the 0xCC fill, which shows the buffer itself was not
    // written.
    EXPECT_EQ(d["b5"]["data"], std::string(32, 'c'));
}

TEST(DriveUnits, EachUnitOfAMultiUnitDriveIsDescribed)
{
    // Buffer 7 gets a smaller slot than the default here, to show that its array follows its own
    // asked size for both units and not that of buffer 5.
    devtest::Run r = devtest::run(
        "hba.json", [](json& s) { devtest::drive(s, 23)["luns"] = 2; },
        [](uint32_t ctrl, json& out) { out["23"] = readUnits(ctrl, 23, Sizes{256, 520, 64, true}); });
    const json& d = r.results["23"];
    ASSERT_EQ(d["units"].size(), 2u);
    EXPECT_EQ(d["units"][1]["lun"], "0001000000000000");
    EXPECT_EQ(d["units"][1]["index"], 1);
    EXPECT_EQ(d["b7"]["header"], json::array({VT8_HEADER_FILLED_ARRAY, 2, 2, 64}));
}

}  // namespace

namespace {

TEST(DriveUnits, AFunctionThatMayNotAskGetsTheReducedAnswer)
{
    devtest::Run r = devtest::run(
        "raid.json",
        [](json& s) {
            devtest::drive(s, 17)["luns"] = 2;
            // The refusal is placed on the drive-information command, 0x02010000, and not on the
            // access-unit command the test sends. Meeting it is what leads the library to the
            // reduced answer.
            devtest::addFault(s, {{"dcmd", "0x02010000"}, {"fwStatus", 0x0B}, {"extStatus", 0x34}});
        },
        [](uint32_t ctrl, json& out) {
            // The library started again for a utility of type 2.
            libtest::exitLibrary();
            std::vector<uint8_t> list(1024, 0);
            uint8_t who[8] = {0};
            Packet init(VT8_CMD_TYPE_LIB, VT8_INIT_LIB, 2);
            // This parameter carries the utility type, the one thing the restart is meant to
            // change.
            init->smallParams[0] = 2;
            init.buf(0, who, sizeof who, VT8_DATA_FLAG_IN_TO_LIB);
            init.buf(1, list.data(), 1024, VT8_DATA_FLAG_OUT_OF_LIB);
            out["init"] = ProcessLibCommand8(init.get());
            for (unsigned pid : {10u, 13u, 17u}) {
                Sizes s;
                s.identify = pid == 17 ? 4104 : 520;
                out[std::to_string(pid)] = readUnits(ctrl, static_cast<uint16_t>(pid), s);
            }
        });
    const json& d = r.results["17"];
    EXPECT_EQ(r.results["init"], 0u);
    EXPECT_EQ(d["rc"], 0u) << d.dump();
    EXPECT_EQ(d["rsp"]["VTExtStat"], 0u) << "the refusal is answered, not reported";
    // Header type and status stay 0; the count and sizes are given.
    EXPECT_EQ(d["refHeader"], json::array({0, 2, 2, 16}));
    ASSERT_EQ(d["units"].size(), 2u);
    // Only size and block length are read; the namespace follows the LUN.
    EXPECT_EQ(d["units"][1]["nsid"], 2);
    EXPECT_EQ(d["units"][1]["blockLength"], 4096);
    EXPECT_EQ(d["units"][1]["interface"], 3);
    // The state is not read in the reduced answer, so it keeps the zero the buffer began with.
    EXPECT_EQ(d["units"][1]["state"], 0);
    // Every unit's identification data are read from the drive: INQUIRY in
    // buffer 5, and in buffer 6 its copy (SAS), IDENTIFY DEVICE (SATA) or
    // Identify (NVMe).
    struct Expect {
        unsigned pid;
        unsigned units;
        unsigned identify;   // element size of buffer 6
        unsigned b6Size;     // its first element's size
    } expects[] = {{10, 1, 520, 36 + 8}, {13, 1, 520, 520}, {17, 2, 4104, 4104}};
    for (const Expect& e : expects) {
        const json& u = r.results[std::to_string(e.pid)];
        EXPECT_EQ(u["rc"], 0u) << e.pid;
        // Unlike the reference array above, whose header type stays 0, the identification arrays
        // are marked as filled arrays, with one slot for each unit.
        EXPECT_EQ(u["b5"]["header"], json::array({VT8_HEADER_FILLED_ARRAY, e.units, e.units, 256})) << e.pid;
        EXPECT_EQ(u["b5"]["element"], json::array({0x39, 36 + 8})) << e.pid;
        EXPECT_EQ(u["b6"]["header"], json::array({VT8_HEADER_FILLED_ARRAY, e.units, e.units, e.identify})) << e.pid;
        EXPECT_EQ(u["b6"]["element"], json::array({0x39, e.b6Size})) << e.pid;
        EXPECT_EQ(u["rsp"]["buffers"][5][1], 7u) << e.pid;
        EXPECT_EQ(u["rsp"]["buffers"][6][1], 7u) << e.pid;
    }
    EXPECT_EQ(r.results["10"]["b6"]["data"], r.results["10"]["b5"]["data"]);
}

}  // namespace

namespace {

TEST(DriveUnits, WriteCacheBitsComeFromTheirOwnPageControls)
{
    devtest::Run r = devtest::run(
        "hba.json",
        [](json& s) {
            // On both drives the default is the opposite of the current setting, so a value taken
            // from the wrong page control would show.
            devtest::drive(s, 20)["writeCache"] = {{"current", false}, {"default", true}, {"changeable", false}};
            devtest::drive(s, 21)["writeCache"] = {{"current", true}, {"default", false}, {"changeable", true}};
        },
        [](uint32_t ctrl, json& out) {
            out["20"] = readUnits(ctrl, 20);
            out["21"] = readUnits(ctrl, 21);
        });
    // 0x30 keeps bits 4 (current) and 5 (default) and drops the protection type below them. Off
    // now but on by default gives 0x20; on now but off by default gives 0x10.
    EXPECT_EQ(r.results["20"]["units"][0]["pi"].get<int>() & 0x30, 0x20);
    EXPECT_EQ(r.results["20"]["units"][0]["wceChangeable"], 0);
    EXPECT_EQ(r.results["21"]["units"][0]["pi"].get<int>() & 0x30, 0x10);
    EXPECT_EQ(r.results["21"]["units"][0]["wceChangeable"], 1);
}

}  // namespace

namespace {

// The contract request of the access-unit command (device id 0xFFFF, the
// information type in b[2]): buffer 3 gets the firmware's legacy contract,
// buffer 8 the contract the library returns, each one record of 88 bytes.
json readUnitContract(uint32_t ctrl)
{
    VT8_DCMD_PASSTHRU_T frame = libtest::dcmdRecord(KV8_DCMD_PD_AU_INFO);
    frame.mbox.s[0] = 0xFFFF;
    frame.mbox.b[2] = 1;
    std::vector<uint8_t> refs(1024, 0), legacy(1024, 0), contract(1024, 0);
    // Nine entries are needed to reach buffer 8. Entries 4 to 7 stay unset because a contract
    // request has no drive to identify.
    Packet p(VT8_CMD_TYPE_MPI, VT8_DCMD_PASSTHRU, 9, ctrl);
    p.buf(0, &frame, sizeof frame, VT8_DATA_FLAG_IN_TO_LIB);
    p.buf(1, nullptr, 0, VT8_DATA_FLAG_IN_TO_LIB);
    p.buf(2, refs.data(), 1024, VT8_DATA_FLAG_OUT_OF_LIB);
    p.buf(3, legacy.data(), 1024, VT8_DATA_FLAG_OUT_OF_LIB);
    p.buf(8, contract.data(), 1024, VT8_DATA_FLAG_OUT_OF_LIB);
    json r;
    r["rc"] = ProcessLibCommand8(p.get());
    r["header"] = {contract[0] & 0x3F, u16(&contract[2]), u16(&contract[4]), u16(&contract[6])};
    // Skips the 8-byte array header and copies the one 88-byte record, so the offsets used in the
    // test are offsets within the record.
    r["legacy"] = std::vector<uint8_t>(legacy.begin() + 8, legacy.begin() + 8 + 88);
    r["contract"] = std::vector<uint8_t>(contract.begin() + 8, contract.begin() + 8 + 88);
    return r;
}

TEST(DriveUnits, TheContractMarksWhatTheLibraryFillsFromTheDrive)
{
    const json allFields = {"unitState",  "protectionType", "size",          "blockLength",
                            "exponent",   "wceCurrent",     "wceDefault",    "wceChangeable"};
    // All three cases must end in the same returned contract: a field is marked whether the
    // firmware or the library fills it, and whichever form the firmware gives.
    struct Case {
        const char* what;
        json unitContract;
    } cases[] = {
        {"every field the library can fill is left to it", {{"withheld", allFields}}},
        {"only the older form of the contract", {{"withheld", allFields}, {"form", "legacy"}}},
        {"the firmware fills everything", json::object()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        devtest::Run r = devtest::run(
            "raid.json", [&](json& s) { s["controllers"][0]["unitContract"] = c.unitContract; },
            [](uint32_t ctrl, json& out) { out["contract"] = readUnitContract(ctrl); });
        const json& d = r.results["contract"];
        ASSERT_EQ(d["rc"], 0u) << d.dump();
        EXPECT_EQ(d["header"], json::array({VT8_HEADER_FILLED_ARRAY, 1, 1, 88}));
        const std::vector<uint8_t> legacy = d["legacy"], contract = d["contract"];
        // What the library reads from the drive when the firmware leaves it
        // out: unit state (72-73), protection type (52 bits 0-2), size
        // (56-63), block length (44-45), exponent (46), write cache enable
        // current and default (52 bits 4 and 5) and changeable (24 bit 0).
        std::vector<uint8_t> expected = legacy;
        for (size_t at : {72u, 73u, 44u, 45u, 46u})
            expected[at] = 0xFF;
        for (size_t at = 56; at < 64; ++at)
            expected[at] = 0xFF;
        // 0x37 is the protection type in bits 0-2 (0x07) plus bits 4 and 5 (0x30). Or-ing keeps
        // the other bits of the byte as the firmware gave them.
        expected[52] |= 0x37;
        expected[24] |= 0x01;
        EXPECT_EQ(contract, expected);
        if (c.unitContract.contains("withheld")) {
            // The firmware's own contract is handed back as it came.
            EXPECT_EQ(legacy[72] | legacy[56] | legacy[44] | legacy[46] | (legacy[52] & 0x37) | (legacy[24] & 1), 0);
        } else {
            // The firmware has already marked every field the library could add, so adding them
            // changes nothing.
            EXPECT_EQ(contract, legacy);
        }
    }
}

}  // namespace

