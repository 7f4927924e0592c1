// The drive-information command (0x02010000) as the library answers it: the
// firmware's records, with the fields its contract leaves out read from the
// drive itself.
#include <gtest/gtest.h>

#include <cstring>

#include "storagelib/abi/Kv8Structs.h"
#include "storagelib/abi/ScsiDevice.h"
#include "tests/emu_devices/DeviceRun.h"

namespace {

using devtest::json;
using libtest::Packet;

// These are the names the emulated contract uses, which are not always the keys readDrive reports:
// "t10PowerMode" here comes back as "t10" there.
const json kAllServed = {"sed", "sedType", "t10PowerMode", "scsiDevType", "mediaType", "auCount", "temperature"};

// Reads one drive's information through the library entry and reports the
// seven library-served fields with their populated marks.
json readDrive(uint32_t ctrl, uint16_t pid, uint8_t selector = 0, uint32_t staticLength = 56)
{
    // The mailbox is one block seen as 16-bit words (s) and as bytes (b). The drive id fills bytes
    // 0-1 and the selector sits in byte 2, so id 0xFFFF with selector 1 goes out as ff ff 01.
    VT8_DCMD_PASSTHRU_T frame = libtest::dcmdRecord(KV8_DCMD_PD_INFO);
    frame.mbox.s[0] = pid;
    frame.mbox.b[2] = selector;
    // The output arrays start at zero so that a field or mark nobody fills reads as 0. The tests
    // for unasked drives and for failed reads depend on this.
    uint8_t st[56] = {0}, ddf[16] = {0}, dy[64] = {0}, ops[16] = {0}, sm[56] = {0}, dm[64] = {0};
    std::vector<uint8_t> paths(1024, 0), inquiry(544, 0);
    Packet p(VT8_CMD_TYPE_MPI, VT8_DCMD_PASSTHRU, 10, ctrl);
    p.buf(0, &frame, sizeof frame, VT8_DATA_FLAG_IN_TO_LIB);
    p.buf(1, nullptr, 0, VT8_DATA_FLAG_IN_TO_LIB);
    // A caller may pass less than 56 to test a short buffer but never more, because st holds
    // exactly 56 bytes.
    p.buf(2, st, staticLength, VT8_DATA_FLAG_OUT_OF_LIB);
    p.buf(3, ddf, sizeof ddf, VT8_DATA_FLAG_OUT_OF_LIB);
    p.buf(4, dy, sizeof dy, VT8_DATA_FLAG_OUT_OF_LIB);
    p.buf(5, ops, sizeof ops, VT8_DATA_FLAG_OUT_OF_LIB);
    p.buf(6, paths.data(), 1024, VT8_DATA_FLAG_OUT_OF_LIB);
    p.buf(7, sm, sizeof sm, VT8_DATA_FLAG_OUT_OF_LIB);
    p.buf(8, dm, sizeof dm, VT8_DATA_FLAG_OUT_OF_LIB);
    p.buf(9, inquiry.data(), 544, VT8_DATA_FLAG_OUT_OF_LIB);
    json r;
    r["rc"] = ProcessLibCommand8(p.get());
    r["rsp"] = devtest::responseOf(p, 10);
    // Taken after the call on purpose: it shows what the library left in the caller's mailbox, not
    // what was put there above.
    r["frame"] = {frame.mbox.s[0], frame.mbox.b[2]};
    // Bit fields are cut down to their single bit, and the temperature is two bytes, low byte
    // first: 44 degrees is 0x2C in dy[36] and 0 in dy[37].
    r["values"] = {{"sed", st[12] & 1},        {"sedType", st[19]},  {"t10", (st[13] >> 4) & 1},
                   {"scsiDevType", st[17]},    {"mediaType", st[18]}, {"auCount", dy[33]},
                   {"temperature", dy[36] | (dy[37] << 8)}};
    // The mark buffers are laid out like the value buffers, so each mark is read at its field's
    // own offset. A filled field has all its bits set: 1 for a single bit, 0xFF for a byte, 0xFFFF
    // for the temperature.
    r["marks"] = {{"sed", sm[12] & 1},      {"sedType", sm[19]},   {"t10", (sm[13] >> 4) & 1},
                  {"scsiDevType", sm[17]},  {"mediaType", sm[18]}, {"auCount", dm[33]},
                  {"temperature", dm[36] | (dm[37] << 8)}};
    r["static"] = devtest::hex(st, sizeof st);
    r["dynamic"] = devtest::hex(dy, sizeof dy);
    return r;
}

// Assigns a whole new driveContract object, so any other contract setting, such as "form", has to
// be made after this call or it is lost. Only the first controller is changed.
void withhold(json& s, const json& fields) { s["controllers"][0]["driveContract"] = {{"withheld", fields}}; }

// SAS 512 and 4096, SATA, NVMe 512 and 4096 drives of raid.json, each with
// something of its own to tell.
const unsigned kDrives[] = {10, 12, 13, 16, 17};

// Runs for both the firmware and the library reading, so the two are compared on identical drives.
// Drive 10 is left as the model has it and serves as the plain case.
void giveDrivesCharacter(json& s)
{
    devtest::drive(s, 12)["t10PowerConditions"] = true;
    devtest::drive(s, 13)["sed"] = true;
    devtest::drive(s, 13)["sedType"] = 3;
    devtest::drive(s, 16)["temperature"] = 44;
    devtest::drive(s, 17)["luns"] = 2;
}

TEST(DriveInfoServed, TheDriveFillsExactlyWhatTheContractLeavesOut)
{
    // Runs the same drives and the same reads twice; the only difference is whether the contract
    // withholds the seven fields. Any difference in the values therefore comes from who filled
    // them.
    auto read = [](bool served) {
        return devtest::run(
            "raid.json",
            [&](json& s) {
                giveDrivesCharacter(s);
                if (served)
                    withhold(s, kAllServed);
            },
            [](uint32_t ctrl, json& out) {
                for (unsigned pid : kDrives)
                    out[std::to_string(pid)] = readDrive(ctrl, static_cast<uint16_t>(pid));
            });
    };
    devtest::Run firmware = read(false);
    devtest::Run library = read(true);
    for (unsigned pid : kDrives) {
        const json& f = firmware.results[std::to_string(pid)];
        const json& l = library.results[std::to_string(pid)];
        EXPECT_EQ(l["rc"], 0u) << pid;
        EXPECT_EQ(l["rsp"]["VTExtStat"], 0u) << pid;
        // The same values, marked as filled, whoever filled them.
        EXPECT_EQ(l["values"], f["values"]) << pid;
        EXPECT_EQ(l["marks"]["sed"], 1) << pid;
        EXPECT_EQ(l["marks"]["sedType"], 0xFF) << pid;
        EXPECT_EQ(l["marks"]["scsiDevType"], 0xFF) << pid;
        EXPECT_EQ(l["marks"]["mediaType"], 0xFF) << pid;
        EXPECT_EQ(l["marks"]["auCount"], 0xFF) << pid;
        EXPECT_EQ(l["marks"]["temperature"], 0xFFFF) << pid;
        // The library sends a contract request with id 0xFFFF and selector 1 during this run, yet
        // the caller must still find its own drive id and selector 0 in the frame.
        EXPECT_EQ(l["frame"], json::array({pid, 0})) << "the caller's frame is restored";
    }
    // Fixed values back up the comparison above, which would also hold if both runs reported the
    // same zeros. Except for drive 10's media type, each is read from a drive whose kind or
    // setting makes it stand out.
    EXPECT_EQ(library.results["13"]["values"]["sedType"], 3);
    EXPECT_EQ(library.results["12"]["values"]["t10"], 1);
    EXPECT_EQ(library.results["16"]["values"]["mediaType"], 2);
    EXPECT_EQ(library.results["10"]["values"]["mediaType"], 1);
    EXPECT_EQ(library.results["16"]["values"]["temperature"], 44);
    EXPECT_EQ(library.results["17"]["values"]["auCount"], 2);
    // Six drive commands per drive when every field is left out, none when
    // the firmware fills them all.
    EXPECT_EQ(devtest::requestsOf(library, "scsi").size(), 6u * 5);
    EXPECT_TRUE(devtest::requestsOf(firmware, "scsi").empty());
    // One firmware command per drive, and the contract of their information
    // type once for the run.
    auto dcmds = devtest::requestsOf(library, "dcmd");
    // An assertion rather than an expectation, because the next line indexes the second entry.
    ASSERT_EQ(dcmds.size(), 5u + 1);
    // The contract is asked second, after the first drive's own record. The six hex digits are the
    // first three mailbox bytes: the id 0xFFFF, then information type 1.
    EXPECT_EQ(dcmds[1]["mbox"].get<std::string>().substr(0, 6), "ffff01");
}

TEST(DriveInfoServed, OnlyTheWithheldFieldsAreAsked)
{
    devtest::Run r = devtest::run(
        "raid.json",
        [](json& s) {
            // withhold comes first because it replaces the whole driveContract object; the form
            // set on the next line would otherwise be dropped.
            withhold(s, {"mediaType", "temperature"});
            s["controllers"][0]["driveContract"]["form"] = "legacy";
        },
        [](uint32_t ctrl, json& out) { out["13"] = readDrive(ctrl, 13); });
    auto scsi = devtest::requestsOf(r, "scsi");
    ASSERT_EQ(scsi.size(), 2u);
    // Byte 1 asks for a vital product data page, byte 2 names it, and the allocation length 0x00FF
    // lets up to 255 bytes come back.
    EXPECT_EQ(scsi[0]["cdb"], "1201b100ff00");       // VPD page 0xB1, the whole page
    // 0x4D is LOG SENSE. In the third byte, also 0x4D, the top two bits are page control 1 and the
    // low six are page 0x0D.
    EXPECT_EQ(scsi[1]["cdb"].get<std::string>().substr(0, 6), "4d004d");   // temperature page
    EXPECT_EQ(r.results["13"]["values"]["mediaType"], 1);
    EXPECT_EQ(r.results["13"]["values"]["temperature"], 34);
}

TEST(DriveInfoServed, DrivesThatMustNotBeAskedAreNot)
{
    devtest::Run r = devtest::run(
        "raid.json",
        [](json& s) {
            withhold(s, kAllServed);
            devtest::drive(s, 10)["unusable"] = true;   // initialisation failed
            devtest::drive(s, 11)["slot"] = 0xFFFF;     // an enclosure processor
        },
        [](uint32_t ctrl, json& out) {
            out["unusable"] = readDrive(ctrl, 10);
            out["ses"] = readDrive(ctrl, 11);
        });
    EXPECT_EQ(r.results["unusable"]["rc"], 0u);
    EXPECT_EQ(r.results["ses"]["rc"], 0u);
    // Marks stay 0 although every field was withheld: a drive that is not asked leaves its fields
    // unfilled, and the command still succeeds.
    EXPECT_EQ(r.results["unusable"]["marks"]["mediaType"], 0);
    EXPECT_EQ(r.results["ses"]["marks"]["temperature"], 0);
    EXPECT_TRUE(devtest::requestsOf(r, "scsi").empty());
}

TEST(DriveInfoServed, SecurityFeaturesDecideTheSedType)
{
    // The highest-ranking feature decides, wherever it stands in the list: 0x0304 gives 3 even
    // after 0x0203, and 0x0203 gives 2 even after 0x0100. 0x0100 alone gives 1.
    struct Case {
        json features;
        int sedType;
    } cases[] = {{{0x0203, 0x0304}, 3}, {{0x0304, 0x0203}, 3}, {{0x0100, 0x0203}, 2}, {{0x0100}, 1}};
    for (const Case& c : cases) {
        devtest::Run r = devtest::run(
            "raid.json",
            [&](json& s) {
                withhold(s, {"sed", "sedType"});
                devtest::drive(s, 14)["sed"] = true;
                devtest::drive(s, 14)["tcgFeatures"] = c.features;
            },
            [](uint32_t ctrl, json& out) {
                out["sed"] = readDrive(ctrl, 14);
                out["plain"] = readDrive(ctrl, 10);
            });
        EXPECT_EQ(r.results["sed"]["values"]["sed"], 1) << c.features;
        EXPECT_EQ(r.results["sed"]["values"]["sedType"], c.sedType) << c.features;
        // A drive without security refuses the command: not self-encrypting,
        // no failure.
        const json& plain = r.results["plain"];
        EXPECT_EQ(plain["values"]["sed"], 0);
        EXPECT_EQ(plain["marks"]["sed"], 1);
        // Having no security is an answer in itself, so the type is marked as filled here, unlike
        // a field whose drive was never asked.
        EXPECT_EQ(plain["marks"]["sedType"], 0xFF);
        EXPECT_EQ(plain["rsp"]["VTExtStat"], 0u);
    }
}

TEST(DriveInfoServed, AFailingDriveCommandIsReportedAsExtendedStatus)
{
    // Each case makes one command to drive 11 fail while three fields are withheld. The reason is
    // the number expected in the upper half of the extended firmware status.
    struct Case {
        const char* name;
        json fault;
        unsigned reason;
    } cases[] = {
        {"inquiry not ready", {{"scsiOpcode", SCSI_OP_INQUIRY}, {"page", -1}, {"sense", {{"key", 2}, {"asc", 4}, {"ascq", 0}}}}, 10},
        {"report luns aborted", {{"scsiOpcode", SCSI_OP_REPORT_LUNS}, {"sense", {{"key", 0xB}, {"asc", 0x47}}}}, 9},
    };
    for (const Case& c : cases) {
        devtest::Run r = devtest::run(
            "raid.json",
            [&](json& s) {
                withhold(s, {"scsiDevType", "auCount", "temperature"});
                json f = c.fault;
                // Without a page the fault is not tied to one INQUIRY page. Erasing a key that is
                // absent, as in the second case, does nothing.
                f.erase("page");
                f["device"] = 11;
                devtest::addFault(s, f);
            },
            [](uint32_t ctrl, json& out) { out["11"] = readDrive(ctrl, 11); });
        const json& d = r.results["11"];
        EXPECT_EQ(d["rc"], 0u) << c.name;
        EXPECT_EQ(d["rsp"]["VTExtStat"], VT8_EXT_STAT_RAID_MGMT) << c.name;
        EXPECT_EQ(d["rsp"]["fwStatus"], 1u) << c.name;
        // The reason is packed above a fixed low half: 10 gives 0x000A0035 and 9 gives 0x00090035.
        EXPECT_EQ(d["rsp"]["fwExt0"], 0x35u | (c.reason << 16)) << c.name;
        EXPECT_EQ(d["rsp"]["buffers"][2], json::array({56, 7})) << c.name << ": the records still come back";
    }
    // A device type that could not be read is marked "none" (0x1F) ...
    devtest::Run inq = devtest::run(
        "raid.json",
        [](json& s) {
            withhold(s, {"scsiDevType"});
            devtest::addFault(s, {{"device", 11}, {"scsiOpcode", SCSI_OP_INQUIRY}, {"sense", {{"key", 2}, {"asc", 4}}}});
        },
        [](uint32_t ctrl, json& out) { out["11"] = readDrive(ctrl, 11); });
    EXPECT_EQ(inq.results["11"]["values"]["scsiDevType"], 0x1F);
    // The failed device type still counts as filled, because 0x1F is a value of its own; a failed
    // unit count below has no such value and stays unmarked.
    EXPECT_EQ(inq.results["11"]["marks"]["scsiDevType"], 0xFF);
    // ... and a failed REPORT LUNS leaves the unit count unmarked while the
    // temperature is still read: each field shows what its own read gave.
    devtest::Run luns = devtest::run(
        "raid.json",
        [](json& s) {
            withhold(s, {"auCount", "temperature"});
            devtest::addFault(s, {{"device", 11}, {"scsiOpcode", SCSI_OP_REPORT_LUNS}, {"sense", {{"key", 4}, {"asc", 0x32}}}});
        },
        [](uint32_t ctrl, json& out) { out["11"] = readDrive(ctrl, 11); });
    EXPECT_EQ(luns.results["11"]["marks"]["auCount"], 0);
    EXPECT_EQ(luns.results["11"]["marks"]["temperature"], 0xFFFF);
    // One REPORT LUNS that fails and one temperature read: the failure neither stops the second
    // command nor causes another try.
    EXPECT_EQ(devtest::requestsOf(luns, "scsi").size(), 2u);
}

TEST(DriveInfoServed, AContractRequestReturnsTheContractWithTheLibraryFields)
{
    devtest::Run r = devtest::run(
        "raid.json", [](json& s) { withhold(s, {"mediaType", "temperature"}); },
        [](uint32_t ctrl, json& out) { out["contract"] = readDrive(ctrl, 0xFFFF, 1); });
    // For a contract request, "values" and "marks" both hold contract masks rather than drive
    // data. They differ only in whose contract it is, the firmware's or the library's.
    const json& c = r.results["contract"];
    EXPECT_EQ(c["rc"], 0u);
    // Buffers 2 and 4: the firmware's legacy contract, without the fields.
    EXPECT_EQ(c["values"]["mediaType"], 0);
    EXPECT_EQ(c["values"]["temperature"], 0);
    // Buffers 7 and 8: the contract with the library's fields added.
    EXPECT_EQ(c["marks"]["mediaType"], 0xFF);
    EXPECT_EQ(c["marks"]["temperature"], 0xFFFF);
    // The caller's request is itself the contract request, so no second one is sent, and with no
    // real drive named there is nothing to ask over SCSI.
    EXPECT_EQ(devtest::requestsOf(r, "dcmd").size(), 1u);
    EXPECT_TRUE(devtest::requestsOf(r, "scsi").empty());
}

TEST(DriveInfoServed, ShortBuffersGetOnlyWhatFitsAndRefusalsComeFirst)
{
    devtest::Run r = devtest::run("raid.json", nullptr, [](uint32_t ctrl, json& out) {
        // Twenty bytes end just after offset 19, the SED type, so the static record is cut there.
        // The reported length must be those 20 bytes, not the full 56.
        out["short"] = readDrive(ctrl, 10, 0, 20);
        VT8_DCMD_PASSTHRU_T frame = libtest::dcmdRecord(KV8_DCMD_PD_INFO);
        Packet one(VT8_CMD_TYPE_MPI, VT8_DCMD_PASSTHRU, 1, ctrl);
        one.buf(0, &frame, sizeof frame, VT8_DATA_FLAG_IN_TO_LIB);
        out["oneBuffer"] = ProcessLibCommand8(one.get());
        out["oneBufferEntry0"] = {one.bufLength(0), one.bufStatus(0)};
        // The frame is reused, so the id changes only after the first packet has been processed.
        // The model has no drive 77.
        frame.mbox.s[0] = 77;
        Packet unknown(VT8_CMD_TYPE_MPI, VT8_DCMD_PASSTHRU, 3, ctrl);
        uint8_t st[56];
        unknown.buf(0, &frame, sizeof frame, VT8_DATA_FLAG_IN_TO_LIB);
        unknown.buf(1, nullptr, 0, VT8_DATA_FLAG_IN_TO_LIB);
        unknown.buf(2, st, sizeof st, VT8_DATA_FLAG_OUT_OF_LIB);
        out["unknown"] = ProcessLibCommand8(unknown.get());
        out["unknownRsp"] = devtest::responseOf(unknown, 3);
    });
    EXPECT_EQ(r.results["short"]["rsp"]["buffers"][2], json::array({20, 7}));
    // Too few buffers is refused through the return code, while an unknown drive below returns 0
    // and carries the firmware's status in the response. Entry 0 keeps its full length and status
    // 7 even in the refused packet.
    EXPECT_EQ(r.results["oneBuffer"], 0x1000002Eu);
    EXPECT_EQ(r.results["oneBufferEntry0"], json::array({sizeof(VT8_DCMD_PASSTHRU_T), 7}));
    // The firmware's refusal of an unknown drive comes back as it was.
    EXPECT_EQ(r.results["unknown"], 0u);
    EXPECT_EQ(r.results["unknownRsp"]["VTExtStat"], VT8_EXT_STAT_RAID_MGMT);
    EXPECT_EQ(r.results["unknownRsp"]["fwStatus"], 7u);
}

}  // namespace

namespace {

TEST(DriveInfoServed, EveryDriveOfALargeControllerIsReadOnce)
{
    devtest::Run r = devtest::run("large.json", nullptr, [](uint32_t ctrl, json& out) {
        unsigned ok = 0;
        // Ids 100 to 339 make 240 drives. Asking the contract for each of them would double the
        // 241 commands expected below.
        for (unsigned pid = 100; pid < 340; ++pid)
            ok += readDrive(ctrl, static_cast<uint16_t>(pid))["rc"] == 0u;
        out["ok"] = ok;
    });
    EXPECT_EQ(r.results["ok"], 240);
    // 240 drive records and one contract for their information type.
    EXPECT_EQ(devtest::requestsOf(r, "dcmd").size(), 241u);
    EXPECT_TRUE(devtest::requestsOf(r, "scsi").empty());
}

}  // namespace
