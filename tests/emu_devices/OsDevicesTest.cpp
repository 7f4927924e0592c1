// Library commands 1/0x103 (the host's disk names of the controller's
// logical units) and 1/0x104 (the boot indicator of a logical drive or
// drive) against the emulated controller and its emulated /dev/sd* disks.
#include <gtest/gtest.h>

#include <cstring>

#include "storagelib/Vt8Devices.h"
#include "storagelib/Vt8Internal.h"
#include "storagelib/Vt8Lib.h"
#include "storagelib/platform/Vt8Platform.h"
#include "tests/emu_devices/DeviceRun.h"

namespace {

using devtest::json;
using libtest::Packet;

json deviceNames(uint32_t ctrl, uint16_t pid, uint32_t length = 1024)
{
    // Zeroed so that a request refused before the reply is written shows a header of zeros and no
    // entries.
    std::vector<uint8_t> list(length, 0);
    Packet p(VT8_CMD_TYPE_CTRL, VT8_GET_OS_DEVICES_NAME, 1, ctrl);
    std::memcpy(p->smallParams, &pid, 2);
    p.buf(0, list.data(), length, VT8_DATA_FLAG_OUT_OF_LIB);
    json r;
    r["rc"] = ProcessLibCommand8(p.get());
    r["rsp"] = devtest::responseOf(p, 1);
    VT8_API_HEADER_ARRAY h;
    std::memcpy(&h, list.data(), sizeof h);
    r["header"] = {h.info, h.availableNumberOfElements, h.numberOfArrayElements, h.sizeOfEachElementInBytes};
    r["entries"] = json::array();
    // Runs over the elements written, not the available ones, which may be more than the buffer
    // holds: a list lent 52 bytes reports 4 available and 1 present. An element size of 0, as in a
    // reply left blank, ends the loop.
    for (unsigned i = 0; i < h.numberOfArrayElements && h.sizeOfEachElementInBytes; ++i) {
        const uint8_t* e = list.data() + 8 + i * h.sizeOfEachElementInBytes;
        VT8_OS_DEVICE_NAME_T d;
        // The struct receives the fixed head alone; the name starts right behind it and is read up
        // to its terminating zero, with nameLength kept beside it for comparison ("/dev/sda" gives
        // 8).
        std::memcpy(&d, e, VT8_OS_DEVICE_NAME_HEAD);
        r["entries"].push_back({d.persistentId, d.bus, d.targetId, devtest::hex(d.lun, 8), d.nameLength,
                                std::string(reinterpret_cast<const char*>(e + VT8_OS_DEVICE_NAME_HEAD))});
    }
    return r;
}

// Without allLuns the library is asked for the first unit alone. The result keeps the return code,
// the packet's response and the decoded reply apart, because a failing request may still have
// written its reply.
json bootInfo(uint32_t ctrl, uint16_t pid, bool allLuns = true, uint32_t replyLength = 1024)
{
    VT8_BOOT_DEVICE_INPUT_T in;
    std::memset(&in, 0, sizeof in);
    in.header.info = VT8_HEADER_TYPE_SINGLE;
    in.header.availableSizeInBytes = sizeof in;
    in.persistentId = pid;
    std::vector<uint8_t> out(replyLength, 0);
    Packet p(VT8_CMD_TYPE_CTRL, VT8_GET_BOOT_DEVICE_INFO, 2, ctrl);
    p->smallParams[0] = allLuns ? VT8_BOOT_ALL_LUNS : 0;
    p.buf(0, &in, sizeof in, VT8_DATA_FLAG_IN_TO_LIB);
    p.buf(1, out.data(), replyLength, VT8_DATA_FLAG_OUT_OF_LIB);
    json r;
    r["rc"] = ProcessLibCommand8(p.get());
    r["rsp"] = devtest::responseOf(p, 2);
    uint16_t n = static_cast<uint16_t>(out[4] | (out[5] << 8));
    r["header"] = {out[0], out[2] | (out[3] << 8), n, out[6]};
    r["units"] = json::array();
    // Unit i ends at 8 + 16 * (i + 1), so the second condition keeps the reads inside the reply
    // even if the count is larger than it holds: 1024 bytes take 63 units, the last ending at
    // 1016.
    for (unsigned i = 0; i < n && 8 + 16 * (i + 1) <= out.size(); ++i) {
        VT8_BOOT_DEVICE_INFO_T e;
        std::memcpy(&e, out.data() + 8 + 16 * i, sizeof e);
        r["units"].push_back({e.persistentId, e.bootIndicator, e.namespaceId, devtest::hex(e.lun, 8)});
    }
    return r;
}

TEST(OsDeviceNames, EveryExposedUnitIsPairedWithItsDisk)
{
    devtest::Run r = devtest::run("raid.json", nullptr, [](uint32_t ctrl, json& out) {
        out["all"] = deviceNames(ctrl, VT8_ALL_DEVICES);
        out["small"] = deviceNames(ctrl, VT8_ALL_DEVICES, 8 + 44);
        out["one"] = deviceNames(ctrl, 1);
        out["unknown"] = deviceNames(ctrl, 99);
    });
    const json& all = r.results["all"];
    EXPECT_EQ(all["rc"], 0u);
    // The JBOD drive on bus 0, then the three virtual drives on bus 1.
    EXPECT_EQ(all["header"], json::array({VT8_HEADER_FILLED_ARRAY, 4, 4, 44}));
    EXPECT_EQ(all["entries"], json::parse(R"([
        [19, 0, 19, "0000000000000000", 8, "/dev/sda"],
        [0, 1, 0, "0000000000000000", 8, "/dev/sdb"],
        [1, 1, 1, "0000000000000000", 8, "/dev/sdc"],
        [2, 1, 2, "0000000000000000", 8, "/dev/sdd"]])"));
    EXPECT_EQ(all["rsp"]["buffers"][0], json::array({1024, 7}));
    // A buffer for one element: one written, four available.
    EXPECT_EQ(r.results["small"]["header"], json::array({VT8_HEADER_FILLED_ARRAY, 4, 1, 44}));
    // Asking for one device must not move its name: virtual drive 1 is still the third disk, not
    // the first.
    EXPECT_EQ(r.results["one"]["entries"], json::parse(R"([[1, 1, 1, "0000000000000000", 8, "/dev/sdc"]])"));
    EXPECT_EQ(r.results["unknown"]["rc"], VT8_STATUS_DEVICE_NOT_FOUND);
}

// Within a command line the names found are kept: a second listing (the
// facade's again with a longer buffer) sends nothing and lists the same;
// a request that may change the controller drops them, and the next
// listing asks the devices again.
TEST(OsDeviceNames, KeptForTheCommandLineUntilTheControllerMayChange)
{
    // A run outside a command line gives the cost of one full walk, the measure for the counts
    // below, and the listing that the kept one must equal.
    devtest::Run once = devtest::run("raid.json", nullptr, [](uint32_t ctrl, json& out) {
        out["all"] = deviceNames(ctrl, VT8_ALL_DEVICES);
    });
    devtest::Run r = devtest::run("raid.json", nullptr, [](uint32_t ctrl, json& out) {
        vt8BeginCommandLine();
        // The short listing comes first: it has room for one name, yet the walk it causes must
        // keep all four for the call after it.
        out["small"] = deviceNames(ctrl, VT8_ALL_DEVICES, 8 + 44);
        out["all"] = deviceNames(ctrl, VT8_ALL_DEVICES);
        vt8ForgetAnswers(ctrl);
        out["again"] = deviceNames(ctrl, VT8_ALL_DEVICES);
        vt8EndCommandLine();
    });
    const size_t walk = once.requests.size();
    // With no requests recorded the comparison below would read 0 == 0 and prove nothing.
    ASSERT_GT(walk, 0u);
    // One walk for the short listing, none for the second, one after the names were dropped. Names
    // that were not kept would give 3 walks, names that were not dropped 1.
    EXPECT_EQ(r.requests.size(), 2 * walk);
    EXPECT_EQ(r.results["small"]["header"], json::array({VT8_HEADER_FILLED_ARRAY, 4, 1, 44}));
    EXPECT_EQ(r.results["all"], once.results["all"]);
    EXPECT_EQ(r.results["again"], once.results["all"]);
}

TEST(OsDeviceNames, UnitsOfOneDeviceTakeItsDisksInOrderAndPartitionsAreSkipped)
{
    devtest::Run r = devtest::run(
        "raid.json",
        [](json& s) {
            // Drive 19 now shows three disks and virtual drive 1 none, so the later names shift:
            // virtual drive 0 moves from /dev/sdb to /dev/sdd, and virtual drive 2 from there to
            // /dev/sde.
            devtest::drive(s, 19)["luns"] = 3;
            devtest::virtualDrive(s, 0)["bootSector"] = "mbr";   // its first partition shows as /dev/sdd1
            s["controllers"][0]["virtualDrives"][1]["exposed"] = false;
        },
        [](uint32_t ctrl, json& out) {
            out["all"] = deviceNames(ctrl, VT8_ALL_DEVICES);
            // Lists the emulated /dev through the platform layer, to show that sdd1 was there to
            // be found and yet is missing from the entries.
            void* dir = vt8Platform().opendir("/dev");
            while (const char* name = vt8Platform().readdir(dir))
                out["dev"].push_back(name);
            vt8Platform().closedir(dir);
        });
    EXPECT_EQ(r.results["all"]["entries"], json::parse(R"([
        [19, 0, 19, "0000000000000000", 8, "/dev/sda"],
        [19, 0, 19, "0001000000000000", 8, "/dev/sdb"],
        [19, 0, 19, "0002000000000000", 8, "/dev/sdc"],
        [0, 1, 0, "0000000000000000", 8, "/dev/sdd"],
        [2, 1, 2, "0000000000000000", 8, "/dev/sde"]])"));
    EXPECT_EQ(r.results["dev"], json::parse(R"([".", "..", "bsg", "sda", "sdb", "sdc", "sdd", "sdd1", "sde"])"));
}

// A device whose read fails or is refused (its unit list, or the
// identification page of a unit) is taken as one without units: the walk
// goes on and pairs the other devices with their disks. The list says in its
// header (status 1) that a unit may lack its name, and the kept names say so
// again to the facade's second, longer read.
TEST(OsDeviceNames, AFailedReadOfOneDeviceLeavesTheOthersNamedAndTheListIncomplete)
{
    devtest::Run clean = devtest::run("raid.json", nullptr, [](uint32_t ctrl, json& out) {
        out["all"] = deviceNames(ctrl, VT8_ALL_DEVICES);
    });
    // The entries come in the order 19, 0, 1, 2, so index 2 is the one to remove. The others keep
    // their names: virtual drive 2 stays /dev/sdd and does not move up to the disk left unpaired.
    json others = clean.results["all"]["entries"];
    others.erase(2);   // virtual drive 1
    // The place of virtual drive 1's first request of a command among the
    // SCSI requests, failed by the driver.
    const std::vector<json> scsi = devtest::requestsOf(clean, "scsi");
    // Finds device 1's first command whose CDB starts with the given hex digits. Its index i is
    // the number of SCSI requests sent before it, so a fault on function 0x20 that skips i and
    // fires once hits that very request. This needs the faulty run to send the same requests as
    // the clean one up to that point.
    auto failedAt = [&](const std::string& cdb) {
        for (size_t i = 0; i < scsi.size(); ++i)
            if (scsi[i].value("device", -1) == 1 && scsi[i].value("cdb", "").rfind(cdb, 0) == 0)
                return json{{"mpiFunction", "0x20"}, {"errno", "EIO"}, {"once", true}, {"skip", i}};
        // No such command in the clean run: the null fault trips the assertion in the loop, where
        // the case would otherwise run with nothing failing.
        return json();
    };
    const struct {
        const char* name;
        json fault;
    } cases[] = {
        {"unit list", failedAt("a0")},
        {"identification page", failedAt("120183")},
        {"identification page refused",
         {{"device", 1}, {"scsiOpcode", 0x12}, {"page", 0x83}, {"sense", {{"key", 5}, {"asc", 0x24}, {"ascq", 0}}}}},
        // A page claiming 64 bytes of designators of which 16 arrived: no
        // page to compare a disk's with.
        {"identification page claiming more than arrived",
         {{"device", 1},
          {"scsiOpcode", 0x12},
          {"page", 0x83},
          {"data", "00830040" "0103000C" "0123456789ABCDEF01234567"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.fault.is_null());
        devtest::Run r = devtest::run(
            "raid.json", [&](json& s) { devtest::addFault(s, c.fault); },
            [](uint32_t ctrl, json& out) {
                // Both listings run in one command line, so the second is served from the kept
                // names and must carry the incomplete mark over from the first walk.
                vt8BeginCommandLine();
                out["small"] = deviceNames(ctrl, VT8_ALL_DEVICES, 8 + 44);
                out["all"] = deviceNames(ctrl, VT8_ALL_DEVICES);
                vt8EndCommandLine();
            });
        // The driver faults are placed by counting, so the recorded requests are counted again
        // here to show that the failure landed on the wanted one and not on a neighbour. The errno
        // 5 is EIO.
        if (c.fault.contains("skip")) {
            // The request failed is the one of the clean run's place.
            std::vector<json> sent;
            for (const json& q : r.requests)
                if (q.value("function", "") == "0x20")
                    sent.push_back(q);
            const size_t place = c.fault["skip"];
            ASSERT_GT(sent.size(), place);
            EXPECT_EQ(sent[place].value("errno", 0), 5) << sent[place].dump();
        }
        const uint8_t incomplete = vt8HeaderInfo(VT8_HEADER_TYPE_ARRAY, VT8_BUF_STATUS_PENDING);
        EXPECT_EQ(r.results["all"]["rc"], 0u);
        // The failed unit counts neither as available nor as written: 3 and 3 in place of the 4
        // and 4 of a full list, with the header status as the sign that something is missing.
        EXPECT_EQ(r.results["all"]["header"], json::array({incomplete, 3, 3, 44}));
        EXPECT_EQ(r.results["all"]["entries"], others);
        EXPECT_EQ(r.results["small"]["header"], json::array({incomplete, 3, 1, 44}));
    }
}

// A fault with "hostDisk" answers the host's own read of a disk (SG_IO on
// /dev/sda, drive 19) and leaves the controller's read of the same device
// alone; a fault without it, the reverse. A page that claims more than
// arrived is no answer.
TEST(OsDeviceNames, HostDiskFaultsAnswerTheHostsOwnRequestsOnly)
{
    struct Case {
        const char* name;
        json fault;
        uint32_t rc;
        const char* head;      // the page's first 8 bytes as read by the host
        bool paired;           // /dev/sda still named for drive 19
    };
    const json base = {{"device", 19}, {"hostDisk", true}, {"scsiOpcode", 18}, {"page", 131}};
    // Adds the answer to the base fault; a key that is already there is replaced, which is how one
    // case moves the fault to page 128.
    auto with = [&](const json& answer) {
        json f = base;
        f.update(answer);
        return f;
    };
    // Lengths decide what is accepted. "0083000401020304" claims 4 bytes and has 4, so the read
    // succeeds, but its content matches no unit and the disk goes unnamed. "00830010aabb" claims
    // 16 and has 2, so the read fails. In the last case the host reads the true page while the
    // controller's side gets the other one, and again the two do not match.
    const Case cases[] = {
        {"whole page", with({{"data", "0083000401020304"}}), 0, "0083000401020304", false},
        {"claims more than arrived", with({{"data", "00830010aabb"}}), 0xFFFFFFFF, "0000000000000000", false},
        {"cut short", with({{"shortBy", 4}}), 0xFFFFFFFF, "0000000000000000", false},
        {"check condition", with({{"sense", {{"key", 5}, {"asc", 0x24}, {"ascq", 0}}}}), 0xFFFFFFFF,
         "0000000000000000", false},
        {"ioctl fails", with({{"errno", "EIO"}}), 0xFFFFFFFF, "0000000000000000", false},
        {"another page", with({{"page", 128}, {"data", "00"}}), 0, "0083002001030008", true},
        {"the controller's read", {{"device", 19}, {"scsiOpcode", 18}, {"page", 131}, {"data", "0083000401020304"}},
         0, "0083002001030008", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        devtest::Run r = devtest::run(
            "raid.json", [&](json& s) { devtest::addFault(s, c.fault); },
            [](uint32_t ctrl, json& out) {
                // Not initialised, so the zeros expected in the failing cases must have been
                // written by the lookup itself.
                uint8_t page[1024];
                out["inquiry"] = getSCSIInquiryByDevName("/dev/sda", SCSI_VPD_DEVICE_ID, 1024, page);
                out["head"] = devtest::hex(page, 8);
                vt8BeginCommandLine();
                out["all"] = deviceNames(ctrl, VT8_ALL_DEVICES);
                vt8EndCommandLine();
            });
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.results["inquiry"], c.rc);
        EXPECT_EQ(r.results["head"], c.head);
        bool paired = false;
        for (const json& e : r.results["all"]["entries"])
            paired = paired || e.back() == "/dev/sda";
        EXPECT_EQ(paired, c.paired);
    }
}

TEST(OsDeviceNames, DiskLookupsOfTheHostSide)
{
    devtest::Run r = devtest::run("raid.json", nullptr, [](uint32_t, json& out) {
        uint8_t page[1024];
        out["inquiry"] = getSCSIInquiryByDevName("/dev/sdb", SCSI_VPD_DEVICE_ID, 1024, page);
        // Skips the page's 4-byte header and the 4-byte header of the first designator; the 8
        // bytes after them are the NAA name.
        out["naa"] = devtest::hex(page + 8, 8);
        out["partition"] = getSCSIInquiryByDevName("/dev/nonesuch", 0x83, 96, page);
        // /dev/sdb is virtual drive 0, at target 0, so id 0 is found (1) and id 5 is not (0).
        out["idOfSdb"] = isOSFoundInScsiIoctGetIdLunCall("/dev/sdb", 0);
        out["otherId"] = isOSFoundInScsiIoctGetIdLunCall("/dev/sdb", 5);
        // Numbers run like spreadsheet columns counted from 0: one letter up to 25 (z), then two,
        // where 26 is aa and 26 + 26 * 26 - 1 = 701 is zz. 702 would need a third letter and is
        // refused.
        for (uint32_t n : {0u, 25u, 26u, 27u, 701u, 702u}) {
            // Starts as "x", so the empty name expected for 702 shows that the failing call clears
            // the caller's buffer.
            char name[8] = "x";
            uint32_t rc = getOsDeviceNameFromDeviceNumber(n, name, sizeof name);
            out["names"].push_back({rc, name});
        }
    });
    EXPECT_EQ(r.results["inquiry"], 0u);
    EXPECT_EQ(r.results["naa"], "500062b2012a4800");   // virtual drive 0's name
    EXPECT_EQ(r.results["partition"], 0xFFFFFFFFu);
    EXPECT_EQ(r.results["idOfSdb"], 1u);
    EXPECT_EQ(r.results["otherId"], 0u);
    EXPECT_EQ(r.results["names"], json::parse(R"([[0,"a"],[0,"z"],[0,"aa"],[0,"ab"],[0,"zz"],[4294967295,""]])"));
}

TEST(BootDevice, PartitionTablesOfVirtualDrives)
{
    // The order of the cases matters: entries 0 to 2 go to the virtual drives of the same number
    // and entry 3 to drive 19, the same pairing as in ids below.
    struct Case {
        const char* boot;
        unsigned indicator;
    } cases[] = {{"mbr", 1}, {"gpt", 1}, {"blank", 0}, {"gptNoHeader", 15}};
    devtest::Run r = devtest::run(
        "raid.json",
        [&](json& s) {
            for (unsigned id = 0; id < 3; ++id)
                devtest::virtualDrive(s, id)["bootSector"] = cases[id].boot;
            devtest::drive(s, 19)["bootSector"] = cases[3].boot;
        },
        [](uint32_t ctrl, json& out) {
            for (uint16_t id : {0, 1, 2, 19})
                out[std::to_string(id)] = bootInfo(ctrl, id);
        });
    unsigned ids[] = {0, 1, 2, 19};
    for (int i = 0; i < 4; ++i) {
        const json& d = r.results[std::to_string(ids[i])];
        EXPECT_EQ(d["rc"], 0u) << cases[i].boot;
        EXPECT_EQ(d["header"], json::array({VT8_HEADER_FILLED_ARRAY, 1, 1, 16})) << cases[i].boot;
        EXPECT_EQ(d["units"][0], json::array({ids[i], cases[i].indicator, 0, "0000000000000000"})) << cases[i].boot;
        EXPECT_EQ(d["rsp"]["buffers"][1], json::array({1024, 7}));
    }
    // A GPT disk is read to its entry array: blocks 0, 1 and the array.
    size_t reads = 0;
    for (const json& q : devtest::requestsOf(r, "scsi"))
        reads += q["devHandle"] == "0x0201" && q["cdb"].get<std::string>().substr(0, 2) == "28";
    EXPECT_EQ(reads, 3u);
}

TEST(BootDevice, EveryUnitOfADriveAndNamespacesOfNvme)
{
    devtest::Run r = devtest::run(
        "raid.json",
        [](json& s) {
            devtest::drive(s, 12)["luns"] = 2;
            devtest::drive(s, 12)["bootSector"] = "gpt";   // the first unit only
            devtest::drive(s, 17)["bootSector"] = "mbr";
        },
        [](uint32_t ctrl, json& out) {
            out["12"] = bootInfo(ctrl, 12);
            out["17"] = bootInfo(ctrl, 17);
            out["12single"] = bootInfo(ctrl, 12, false);
        });
    EXPECT_EQ(r.results["12"]["units"], json::parse(R"([[12, 1, 0, "0000000000000000"], [12, 0, 0, "0001000000000000"]])"));
    // An NVMe drive answers by namespace: the unit carries namespace 1, with a LUN of all ff in
    // place of an address.
    EXPECT_EQ(r.results["17"]["units"], json::parse(R"([[17, 1, 1, "ffffffffffffffff"]])"));
    EXPECT_EQ(r.results["12single"]["units"], json::parse(R"([[12, 1, 0, "0000000000000000"]])"));
}

TEST(BootDevice, WhatCannotBeKnownIsSaidSo)
{
    devtest::Run r = devtest::run(
        "raid.json",
        [](json& s) {
            // An initialisation in progress counts as an answer, not a failure: the indicator is
            // 15 and the return code 0.
            devtest::virtualDrive(s, 0)["operations"] = json::array({{{"type", "init"}, {"progress", 10}}});
            // A drive reporting no block size: its READ CAPACITY (16) names
            // its last block and a block length of 0.
            devtest::addFault(s, {{"device", 13},
                                  {"scsiOpcode", SCSI_OP_SERVICE_ACTION_IN16},
                                  {"data", "00000001d1c0beaf00000000" + std::string(40, '0')}});
            devtest::addFault(s, {{"device", 14}, {"scsiOpcode", SCSI_OP_READ10}, {"sense", {{"key", 3}, {"asc", 0x11}}}});
        },
        [](uint32_t ctrl, json& out) {
            out["initialising"] = bootInfo(ctrl, 0);
            out["noBlockSize"] = bootInfo(ctrl, 13);
            out["unreadable"] = bootInfo(ctrl, 14);
            out["all"] = bootInfo(ctrl, 0xFFFF);
        });
    const json& init = r.results["initialising"];
    EXPECT_EQ(init["rc"], 0u);
    EXPECT_EQ(init["units"], json::parse(R"([[0, 15, 0, "0000000000000000"]])"));
    EXPECT_EQ(init["rsp"]["buffers"][1][1], 1u) << "the buffer statuses keep their failure marks";
    const json& zero = r.results["noBlockSize"];
    // The reply is written, and the failure returned (the entry stores it).
    EXPECT_EQ(zero["rc"], 0x1000001Du);
    EXPECT_EQ(zero["rsp"]["buffers"][1][1], 7u);
    // Both failing drives still get a unit with indicator 15 in the reply, so a caller learns the
    // reason from the return code and not from the unit.
    EXPECT_EQ(zero["units"][0][1], 15);
    const json& bad = r.results["unreadable"];
    EXPECT_EQ(bad["units"][0][1], 15);
    EXPECT_EQ(bad["rc"], 0xF0000004u);
    // The request for all devices returns the code of the drive without a block size, although
    // drive 14's reads fail in the same run with another code.
    EXPECT_EQ(r.results["all"]["rc"], 0x1000001Du);
}

TEST(BootDevice, MalformedRequestsAreRefused)
{
    devtest::Run r = devtest::run("raid.json", nullptr, [](uint32_t ctrl, json& out) {
        VT8_BOOT_DEVICE_INPUT_T in;
        std::memset(&in, 0, sizeof in);
        in.header.info = VT8_HEADER_TYPE_SINGLE;
        in.header.availableSizeInBytes = sizeof in;
        uint8_t reply[64];
        // The well-formed call is send(2, 24, 1, 64, 2): a 24-byte request going in (flag 1) and a
        // 64-byte reply coming out (flag 2). Each call below departs from it in one point, so its
        // code belongs to that check.
        auto send = [&](uint32_t buffers, uint32_t inLength, uint32_t inFlag, uint32_t outLength, uint32_t outFlag) {
            Packet p(VT8_CMD_TYPE_CTRL, VT8_GET_BOOT_DEVICE_INFO, buffers, ctrl);
            p.buf(0, &in, inLength, inFlag);
            if (buffers > 1)
                p.buf(1, outLength ? reply : nullptr, outLength, outFlag);
            return ProcessLibCommand8(p.get());
        };
        out["oneBuffer"] = send(1, 24, 1, 64, 2);
        out["shortRequest"] = send(2, 6, 1, 64, 2);
        out["requestFlag"] = send(2, 24, 2, 64, 2);
        out["noReply"] = send(2, 24, 1, 0, 2);
        out["replyFlag"] = send(2, 24, 1, 64, 1);
        // The header now claims 200 bytes where 24 are lent. The lambda holds the request by
        // reference, so this has to come last, or the other calls would carry the wrong size too.
        in.header.availableSizeInBytes = 200;
        out["declaredTooLong"] = send(2, 24, 1, 64, 2);
    });
    // The codes tell the kind of error and not the buffer: a short request and a missing reply
    // share 0x1000000B, and a wrong flag gives 0x1000002A on either side.
    EXPECT_EQ(r.results["oneBuffer"], 0x1000002Eu);
    EXPECT_EQ(r.results["shortRequest"], 0x1000000Bu);
    EXPECT_EQ(r.results["requestFlag"], 0x1000002Au);
    EXPECT_EQ(r.results["noReply"], 0x1000000Bu);
    EXPECT_EQ(r.results["replyFlag"], 0x1000002Au);
    EXPECT_EQ(r.results["declaredTooLong"], 0x1000000Au);
}

}  // namespace
