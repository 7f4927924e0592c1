// Enclosure and drive information as the facade reads it from the emulated
// firmware.
#include <gtest/gtest.h>

#include <cstring>

#include "storagelib/abi/Kv8Structs.h"
#include "facade/VantorumFacadeKV.h"
#include "tests/emu_drives/DriveRun.h"

using drvtest::u16;
using drvtest::u32;
using drvtest::u64;
using nlohmann::json;

namespace {

VantorumFacade* facadeApi() { return VantorumFacade::getInstance(); }

// Header fields of an array buffer.
json arrayHeader(const uint8_t* a)
{
    // Available is how many elements exist and placed how many are in this buffer; they differ
    // when the buffer was too small. The header takes 8 bytes, so the tests write an element's
    // field as 8 plus its offset.
    return {{"info", a[0]}, {"available", u16(a, 2)}, {"placed", u16(a, 4)}, {"size", u16(a, 6)}};
}

TEST(EnclosureInfo, InventoryFromTheEnclosureAndDriveSections)
{
    drvtest::Run r = drvtest::run("raid.json", nullptr, [](uint32_t ctrl, json& out) {
        fw::HeldAnswer lists[5];
        KV8_DCMD_MBOX m = drvtest::mbox();
        // 0xFFFF in place of an enclosure id asks for all of them: the same request returns one
        // enclosure from raid.json and eight from large.json.
        m.s[0] = 0xFFFF;
        out["code"] = facadeApi()->getEnclInfo(ctrl, &lists[0], &lists[1], &lists[2], &lists[3], m, &lists[4]);
        // These pointers lead into the answers held by lists and end with them, so everything to
        // be checked is copied into the results before the lambda returns.
        const uint8_t *list = lists[0].bytes(), *slots = lists[1].bytes(), *partners = lists[2].bytes(),
                      *receptacles = lists[3].bytes(), *oem = lists[4].bytes();
        if (!list)
            return;
        out["list"] = arrayHeader(list);
        out["pid"] = u16(list, 8 + 16);
        out["ses"] = u16(list, 8 + 18);
        out["type"] = list[8 + 20];
        out["slots"] = u16(list, 8 + 24);
        out["fans"] = list[8 + 27];
        out["logicalId"] = u64(list, 8 + 8);
        out["slotMap"] = arrayHeader(slots);
        // A slot record has 8 bytes: enclosure id, slot number and drive id as 16-bit values, then
        // one more byte that is read here. The first record starts at 8, right after the header.
        out["slot0"] = {u16(slots, 8), u16(slots, 10), u16(slots, 12), slots[14]};
        // Slot 15 starts at 8 + 15 * 8 = 128, so its number is read at 130 and its drive id at
        // 132. The id 0xFFFF marks a slot without a drive.
        out["slot15"] = {u16(slots, 8 + 15 * 8 + 2), u16(slots, 8 + 15 * 8 + 4)};
        out["partners"] = arrayHeader(partners);
        out["partner0"] = {partners[8], u16(partners, 8 + 6)};
        out["receptacles"] = arrayHeader(receptacles);
        out["oem"] = arrayHeader(oem);
        out["oemName"] = std::string(reinterpret_cast<const char*>(oem + 8 + 14));
        out["oemPid"] = u16(oem, 8 + 12);
    });
    const json& o = r.results;
    EXPECT_EQ(o["code"], 0);
    EXPECT_EQ(o["list"], json({{"info", 0x3A}, {"available", 1}, {"placed", 1}, {"size", 40}}));
    EXPECT_EQ(o["pid"], 252);
    EXPECT_EQ(o["ses"], 252);   // a virtual SES shows under the enclosure id, so the enclosure is listed
    EXPECT_EQ(o["type"], 1);
    EXPECT_EQ(o["slots"], 16);
    EXPECT_EQ(o["fans"], 255);
    EXPECT_EQ(o["logicalId"], 0x500062B2012A4C7Dull);
    EXPECT_EQ(o["slotMap"]["available"], 16);
    EXPECT_EQ(o["slotMap"]["placed"], 16);
    EXPECT_EQ(o["slot0"], json({252, 0, 10, 1}));
    EXPECT_EQ(o["slot15"], json({15, 0xFFFF}));   // empty slot
    EXPECT_EQ(o["partners"]["available"], 1);
    EXPECT_EQ(o["partner0"], json({1, 252}));
    EXPECT_EQ(o["receptacles"]["available"], 1);
    EXPECT_EQ(o["oem"]["size"], 80);
    EXPECT_EQ(o["oemName"], "VirtualSES");
    EXPECT_EQ(o["oemPid"], 252);
}

// 240 slots do not fit the first 1024 bytes: the facade asks again with the
// size the first answer gave, and every slot arrives.
TEST(EnclosureInfo, LargeSlotMapTakesTheSecondIssue)
{
    // The complete map needs 8 + 240 * 8 = 1928 bytes. The caller sees one call and one complete
    // answer; only the request log shows that the firmware was asked twice.
    drvtest::Run r = drvtest::run("large.json", nullptr, [](uint32_t ctrl, json& out) {
        fw::HeldAnswer lists[5];
        KV8_DCMD_MBOX m = drvtest::mbox();
        m.s[0] = 0xFFFF;
        out["code"] = facadeApi()->getEnclInfo(ctrl, &lists[0], &lists[1], &lists[2], &lists[3], m, &lists[4]);
        const uint8_t *list = lists[0].bytes(), *slots = lists[1].bytes();
        if (!slots)
            return;
        out["list"] = arrayHeader(list);
        out["slotMap"] = arrayHeader(slots);
        unsigned occupied = 0;
        // The loop runs to the placed count, not the available one, so it stays within the records
        // that are in the buffer.
        for (unsigned k = 0; k < u16(slots, 4); ++k)
            occupied += u16(slots, 8 + 8 * k + 4) != 0xFFFF;
        out["occupied"] = occupied;
    });
    EXPECT_EQ(r.results["code"], 0);
    EXPECT_EQ(r.results["list"]["available"], 8);
    EXPECT_EQ(r.results["slotMap"]["available"], 240);
    EXPECT_EQ(r.results["slotMap"]["placed"], 240);
    EXPECT_EQ(r.results["occupied"], 240);
    size_t issues = 0;
    for (const auto& q : r.requests)
        issues += q.value("opcode", "") == "0x05010000";
    // Exactly two: one request would mean that the map was cut short, and a third that the size
    // from the first answer was not used.
    EXPECT_EQ(issues, 2u);
}

// Expected values for one drive. The pid serves twice: it goes into the mailbox to select the
// drive and must come back in the static record.
struct DriveCase {
    unsigned pid;
    unsigned interfaceType, mediaType, slot, fwState, luStatus, ddf, linkSpeed, linkWidth, blockSize;
};

// One drive of each kind in the fixture: member of a group, unconfigured
// NVMe, global hot spare, JBOD.
const DriveCase kDrives[] = {
    {10, 1, 1, 0, 2, 9, 0x02, 4, 1, 512},
    {12, 1, 1, 2, 2, 9, 0x02, 4, 1, 4096},
    {16, 3, 2, 6, 1, 3, 0x00, 0x83, 4, 512},
    {18, 1, 1, 8, 3, 3, 0x0C, 4, 1, 512},
    {19, 2, 1, 9, 4, 9, 0x00, 3, 1, 512},
};

TEST(DriveInfo, RecordsDescribeEachKindOfDrive)
{
    drvtest::Run r = drvtest::run("raid.json", nullptr, [](uint32_t ctrl, json& out) {
        for (const DriveCase& c : kDrives) {
            uint8_t st[56], ddf[16], dyn[64], second[16], stm[56], dym[64], inq[544];
            // The facade takes the address of each buffer pointer, so every array gets a pointer
            // variable that can be passed by address.
            uint8_t *pst = st, *pddf = ddf, *pdyn = dyn, *psec = second, *pstm = stm, *pdym = dym, *pinq = inq;
            fw::HeldAnswer held;
            KV8_DCMD_MBOX m = drvtest::mbox();
            m.s[0] = static_cast<uint16_t>(c.pid);
            json d;
            d["code"] = facadeApi()->getDriveInfo(ctrl, &pst, &pddf, &pdyn, &psec, m, &held, &pstm, &pdym, &pinq);
            const uint8_t* paths = held.bytes();
            // The first byte of all seven buffers is collected to show that each was filled; the
            // arrays start uninitialised, so an untouched one would not reliably hold 0x39.
            d["headers"] = {st[0], ddf[0], dyn[0], second[0], stm[0], dym[0], inq[0]};
            d["static"] = {u16(st, 8), u16(st, 10), st[24], st[18], u16(st, 20), st[22]};
            // A mask buffer has the layout of its record, so the same offsets are read in both.
            // All ones at an offset say that the firmware supplies the field.
            d["staticMask"] = {u16(stm, 8), stm[24], stm[18], u16(stm, 20)};
            // In order: firmware state, link width, number of logical units and temperature. The
            // first three are compared for each drive, the temperature only for drive 10.
            d["dynamic"] = {u16(dyn, 24), dyn[30], dyn[33], u16(dyn, 36)};
            d["dynamicMask"] = {u16(dym, 24), dym[33], u16(dym, 36)};
            d["ddf"] = ddf[12];
            if (paths) {
                d["paths"] = arrayHeader(paths);
                d["path0"] = {paths[8 + 10], paths[8 + 11], u16(paths, 8 + 14)};
            }
            out[std::to_string(c.pid)] = d;
        }
        fw::HeldAnswer paths;
        KV8_DCMD_MBOX m = drvtest::mbox();
        // No drive has the id 99. The call has to fail with code 7 and leave the path answer
        // empty, so a caller cannot take old paths for this drive's.
        m.s[0] = 99;
        uint32_t code = facadeApi()->getDriveInfo(ctrl, nullptr, nullptr, nullptr, nullptr, m, &paths, nullptr,
                                                  nullptr, nullptr);
        out["unknown"] = drvtest::lastResponse(code);
        out["unknownPaths"] = !paths;
    });
    for (const DriveCase& c : kDrives) {
        SCOPED_TRACE(c.pid);
        const json& d = r.results[std::to_string(c.pid)];
        EXPECT_EQ(d["code"], 0);
        EXPECT_EQ(d["headers"], json({0x39, 0x39, 0x39, 0x39, 0x39, 0x39, 0x39}));
        EXPECT_EQ(d["static"], json({c.pid, 1, c.interfaceType, c.mediaType, c.slot, c.linkSpeed}));
        EXPECT_EQ(d["staticMask"], json({0xFFFF, 0xFF, 0xFF, 0xFFFF}));
        EXPECT_EQ(d["dynamic"][0], c.fwState);
        EXPECT_EQ(d["dynamic"][1], c.linkWidth);
        EXPECT_EQ(d["dynamic"][2], 1);   // one LU
        EXPECT_EQ(d["dynamicMask"], json({0xFFFF, 0xFF, 0xFFFF}));
        EXPECT_EQ(d["ddf"], c.ddf);
        EXPECT_EQ(d["paths"]["available"], 1);
        EXPECT_EQ(d["path0"], json({0x03, c.linkSpeed, 252}));   // valid, primary; in enclosure 252
    }
    EXPECT_EQ(r.results["10"]["dynamic"][3], 31);   // temperature
    EXPECT_EQ(r.results["unknown"]["code"], 7);
    EXPECT_TRUE(r.results["unknownPaths"]);
}

// The contract request (device id 0xFFFF) covers every field the library
// would otherwise ask the drive for, so no drive command is needed.
TEST(DriveInfo, ContractCoversTheLibraryServedFields)
{
    drvtest::Run r = drvtest::run("raid.json", nullptr, [](uint32_t ctrl, json& out) {
        uint8_t st[56], dyn[64], stm[56], dym[64];
        uint8_t *pst = st, *pdyn = dyn, *pstm = stm, *pdym = dym;
        fw::HeldAnswer paths;
        KV8_DCMD_MBOX m = drvtest::mbox();
        m.s[0] = 0xFFFF;
        m.b[2] = 1;
        out["code"] = facadeApi()->getDriveInfo(ctrl, &pst, nullptr, &pdyn, nullptr, m, &paths, &pstm, &pdym, nullptr);
        out["static"] = {st[12] & 1, st[13] & 0x10, st[17], st[18], st[19]};
        out["dynamic"] = {dyn[33], u16(dyn, 36)};
        // For the contract request the record and its mask must agree over their full length, 56
        // and 64 bytes, and not just in the fields picked out above.
        out["same"] = std::memcmp(st, stm, 56) == 0 && std::memcmp(dyn, dym, 64) == 0;
    });
    EXPECT_EQ(r.results["code"], 0);
    EXPECT_EQ(r.results["static"], json({1, 0x10, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(r.results["dynamic"], json({0xFF, 0xFFFF}));
    EXPECT_TRUE(r.results["same"]);
}

TEST(DriveInfo, LogicalUnitAndInquiryBuffers)
{
    drvtest::Run r = drvtest::run("raid.json", nullptr, [](uint32_t ctrl, json& out) {
        for (unsigned pid : {12u, 17u}) {
            fw::HeldAnswer held[6];
            // An 8-byte header and three 4-byte elements make the 20 bytes. The elements are the
            // sizes requested for the inquiry buffers.
            uint8_t request[20] = {};
            request[0] = 2;   // array header: the library refuses a request without one
            request[2] = request[4] = 3;
            request[6] = 4;
            // The sizes are little-endian, so a 1 in the second byte of an element means 256. The
            // bytes written are 9, 13 and 17.
            for (int k = 0; k < 3; ++k)
                request[8 + 4 * k + 1] = 1;   // 256 each
            KV8_DCMD_MBOX m = drvtest::mbox();
            m.s[0] = static_cast<uint16_t>(pid);
            json d;
            d["code"] = facadeApi()->getDriveAUInfo(ctrl, &held[0], &held[1], request, &held[2], m, &held[3],
                                                    &held[4], &held[5], 1, 1);
            const uint8_t *refs = held[0].bytes(), *info = held[1].bytes(), *scsi = held[2].bytes(),
                          *vpd = held[4].bytes(), *pop = held[5].bytes();
            // When one of these answers is empty, only the return code is recorded for the drive
            // and the loop moves on, since the reads below would go through null.
            if (!info || !scsi || !vpd) {
                out[std::to_string(pid)] = d;
                continue;
            }
            d["refs"] = {u16(refs, 2), u16(refs, 8), u32(refs, 12)};
            // One MiB is 256 blocks of 4096 bytes. 3906469888 is exactly 15259648 * 256, so
            // rounding down to whole MiB changes nothing and both sizes are expected to be equal.
            d["info"] = {u16(info, 2), u16(info, 6), u16(info, 8 + 8), u16(info, 8 + 44), u64(info, 8 + 56),
                         u64(info, 8 + 64), u16(info, 8 + 72)};
            // The populated buffer mirrors the layout of the unit information. The block size and
            // the status are read at the offsets used above and must be all ones.
            d["populated"] = {u16(pop, 8 + 44), u16(pop, 8 + 72)};
            // The array header and the element header take 8 bytes each, so the inquiry data
            // starts at 16. Its vendor field is the eight characters from byte 8 on, blanks
            // included.
            d["inquiry"] = {u16(scsi, 6), u32(scsi, 8 + 4), std::string(reinterpret_cast<const char*>(scsi + 16 + 8), 8)};
            d["vpd"] = {vpd[16 + 1], u32(vpd, 8 + 4)};
            out[std::to_string(pid)] = d;
        }
    });
    const json& sas = r.results["12"];
    EXPECT_EQ(sas["code"], 0);
    EXPECT_EQ(sas["refs"], json({1, 12, 0}));
    // 3906469888 blocks of 4096 bytes, coerced to whole MiB.
    EXPECT_EQ(sas["info"], json({1, 88, 12, 4096, 3906469888ull, 3906469888ull / 256 * 256, 9}));
    EXPECT_EQ(sas["populated"], json({0xFFFF, 0xFFFF}));
    // The library reads the identification data from the drive: elements of
    // the size asked for, each header giving the data length plus 8.
    EXPECT_EQ(sas["inquiry"], json({256, 36 + 8, "KESTAL  "}));
    // Byte 1 of a VPD page is its page code. The length adds the page's own 4-byte header and the
    // 8-byte element header to the 32 bytes of designators: 44.
    EXPECT_EQ(sas["vpd"], json({0x83, 32 + 12}));   // three designators: 32 bytes of page
    const json& nvme = r.results["17"];
    EXPECT_EQ(nvme["refs"][2], 1);   // namespace 1
    EXPECT_EQ(nvme["info"][6], 3);   // unconfigured good
}

TEST(DriveInfo, ProgressAndAllowedOperations)
{
    drvtest::Run r = drvtest::run(
        "raid.json",
        [](json& s) {
            for (auto& d : s["controllers"][0]["drives"]) {
                // Each edit touches one drive and leaves drive 10 as it is, so drive 10 is the
                // baseline for both the progress and the allowed operations.
                if (d["id"] == 11) {
                    d["state"] = "Rbld";
                    d["operation"] = {{"type", "rebuild"}, {"progress", 50}, {"elapsedSeconds", 120}, {"suspended", true}};
                }
                if (d["id"] == 14)
                    d["sed"] = true;
                if (d["id"] == 15)
                    d["fwDownloadAllowed"] = false;
            }
        },
        [](uint32_t ctrl, json& out) {
            for (unsigned pid : {10u, 11u}) {
                fw::HeldAnswer held;
                json d;
                d["code"] = facadeApi()->getDriveProgress(ctrl, static_cast<uint16_t>(pid), &held);
                if (const uint8_t* p = held.bytes()) {
                    d["header"] = arrayHeader(p);
                    d["op"] = p[8 + 24];
                    // In order: flags, progress and elapsed seconds. Progress is scaled to 65535,
                    // where 50 % is 32767.5. Stored as 32767 it would read back as 49 after
                    // truncation, so 32768 is expected.
                    d["drive"] = {p[8 + 36], u16(p, 8 + 38), u32(p, 8 + 40)};
                }
                out["progress" + std::to_string(pid)] = d;
            }
            for (unsigned pid : {10u, 14u, 15u}) {
                // The buffer is zeroed first, so a bit found in it was set by the call.
                uint8_t ops[24] = {};
                uint8_t* pops = ops;
                KV8_DCMD_MBOX m = drvtest::mbox();
                m.s[0] = static_cast<uint16_t>(pid);
                uint32_t code = VantorumFacadeKV::getInstance()->getPDAllowedOps(ctrl, &pops, m);
                out["ops" + std::to_string(pid)] = {code, ops[0], ops[15]};
            }
        });
    EXPECT_EQ(r.results["progress10"]["code"], 0);
    EXPECT_EQ(r.results["progress10"]["op"], 0);
    EXPECT_EQ(r.results["progress11"]["header"], json({{"info", 0x3A}, {"available", 1}, {"placed", 1}, {"size", 48}}));
    EXPECT_EQ(r.results["progress11"]["op"], 1);
    // Valid, timed, suspended; 50 % rounded up, so that the host reads 50 back.
    EXPECT_EQ(r.results["progress11"]["drive"], json({0x07, 32768, 120}));
    // Drive 10 gives 0x00 in byte 15, and the next two checks each add one bit to it. The bits do
    // not share one sense: 0x20 reports something allowed, 0x08 something refused.
    EXPECT_EQ(r.results["ops10"], json({0, 0x39, 0x00}));
    EXPECT_EQ(r.results["ops14"], json({0, 0x39, 0x20}));   // reprovision allowed
    EXPECT_EQ(r.results["ops15"], json({0, 0x39, 0x08}));   // firmware download not allowed
}

}  // namespace
