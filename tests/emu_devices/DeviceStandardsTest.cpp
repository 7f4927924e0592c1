// The emulated drives answer as the device standards say, judged where
// practical by the distribution's own decoders (sg3-utils, hdparm): the SATA
// IDENTIFY data and its world wide name, the ATA pass-through's check
// condition and transfer length, the NVMe controller data, the units' sizes
// and the informational exceptions a failing drive reports. A test that needs
// a decoder that is not installed is skipped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "storagelib/abi/ScsiDevice.h"
#include "tests/emu_devices/DeviceRun.h"
#include "tests/support/TestSupport.h"

namespace {

using devtest::json;
using libtest::Packet;

// The path of an installed tool, empty when there is none.
std::string tool(const char* name)
{
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    path += ":/usr/sbin:/sbin:/usr/bin:/bin";
    std::istringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string candidate = dir + "/" + name;
        if (!dir.empty() && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::string();
}

#define NEED_TOOL(var, name)                                  \
    const std::string var = tool(name);                       \
    if (var.empty())                                          \
        GTEST_SKIP() << name << " is not installed";

// A decoder's standard output for bytes given in a file (or on standard
// input), as hexadecimal text.
std::string decode(const std::string& exe, std::vector<std::string> args, const std::string& hexText,
                   bool onStdin = false)
{
    vttest::TempDir dir;
    vttest::RunOptions o;
    o.cwd = dir.path();
    if (onStdin) {
        o.input = hexText;
    } else {
        dir.write("data.hex", hexText);
        for (std::string& a : args)
            if (a.find("FILE") != std::string::npos)
                a.replace(a.find("FILE"), 4, dir.file("data.hex"));
    }
    vttest::RunResult r = vttest::run(exe, args, o);
    EXPECT_EQ(r.exitCode, 0) << exe << ": " << r.err;
    return r.out;
}

std::string hexBytes(const std::vector<uint8_t>& b, size_t count)
{
    std::string out;
    char two[4];
    for (size_t i = 0; i < count && i < b.size(); ++i) {
        std::snprintf(two, sizeof two, "%02x", b[i]);
        out += two;
        out += (i % 16 == 15) ? "\n" : " ";
    }
    return out + "\n";
}

// The text after "label" up to the end of its line, blanks trimmed.
std::string after(const std::string& text, const std::string& label)
{
    size_t at = text.find(label);
    if (at == std::string::npos)
        return std::string();
    at += label.size();
    size_t end = text.find('\n', at);
    std::string v = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t' || v.front() == ':'))
        v.erase(v.begin());
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t'))
        v.pop_back();
    return v;
}

struct Answer {
    uint32_t rc = 0;
    std::vector<uint8_t> data;
    json rsp;
};

Answer scsi(uint32_t ctrl, uint16_t pid, const std::vector<uint8_t>& cdb, uint32_t length, uint8_t lun = 0)
{
    Answer a;
    a.data.assign(length, 0);
    Packet p(VT8_CMD_TYPE_MPI, VT8_SCSI_PASSTHRU, 2);
    devtest::Scsi s;
    s.pid = pid;
    s.cdb = cdb;
    s.direction = length ? 2 : 0;
    s.data = length ? a.data.data() : nullptr;
    s.length = length;
    s.lun[1] = lun;
    a.rc = devtest::sendScsi(ctrl, s, p);
    a.rsp = devtest::responseOf(p, 2);
    return a;
}

json toJson(const Answer& a) { return {{"rc", a.rc}, {"data", devtest::hex(a.data.data(), a.data.size())}, {"rsp", a.rsp}}; }

std::vector<uint8_t> bytesOf(const json& hexText)
{
    std::vector<uint8_t> out;
    const std::string s = hexText.get<std::string>();
    for (size_t i = 0; i + 1 < s.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
    return out;
}

const std::vector<uint8_t> kIdentify = {0x85, 0x08, 0x0E, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, ATA_CMD_IDENTIFY_DEVICE, 0};
const std::vector<uint8_t> kVpd83 = {SCSI_OP_INQUIRY, 1, SCSI_VPD_DEVICE_ID, 0, 252, 0};

TEST(DeviceStandards, SataIdentifyAsTheRefereeReadsIt)
{
    NEED_TOOL(hdparm, "hdparm");
    NEED_TOOL(sgVpd, "sg_vpd");
    // raid.json drive 13 (SATA HDD) and 15 (SATA SSD).
    devtest::Run r = devtest::run("raid.json", nullptr, [&](uint32_t ctrl, json& out) {
        for (uint16_t pid : {13, 15}) {
            out[std::to_string(pid)] = {{"identify", toJson(scsi(ctrl, pid, kIdentify, 512))},
                                        {"vpd83", toJson(scsi(ctrl, pid, kVpd83, 252))}};
        }
    });
    for (const char* pid : {"13", "15"}) {
        const json& one = r.results[pid];
        ASSERT_EQ(one["identify"]["rc"], 0u) << pid;
        const std::vector<uint8_t> id = bytesOf(one["identify"]["data"]);
        // hdparm reads the IDENTIFY words as four hexadecimal digits each.
        std::string words;
        for (size_t w = 0; w < 256; ++w) {
            char four[8];
            std::snprintf(four, sizeof four, "%04x%s", id[2 * w] | (id[2 * w + 1] << 8), w % 8 == 7 ? "\n" : " ");
            words += four;
        }
        const std::string identify = decode(hdparm, {"--Istdin"}, words, true);
        // Word 49 bit 9: the drive takes logical block addresses.
        EXPECT_NE(after(identify, "Capabilities:\n").find("LBA"), std::string::npos) << identify;
        // Words 108-111 carry the drive's name; the translation's device
        // identification page names the unit the same.
        std::string wwn = after(identify, "Logical Unit WWN Device Identifier:");
        EXPECT_EQ(wwn.size(), 16u) << identify;
        const std::vector<uint8_t> page = bytesOf(one["vpd83"]["data"]);
        const std::string vpd = decode(sgVpd, {"--inhex=FILE", "--page=di"}, hexBytes(page, 4 + (page[2] << 8 | page[3])));
        EXPECT_EQ(after(vpd, "Addressed logical unit:\n    designator type: NAA,  code set: Binary\n"), "0x" + wwn)
            << vpd << identify;
        // The SMART error log is not claimed: the drive has no such log.
        EXPECT_EQ(identify.find("SMART error logging"), std::string::npos) << identify;
        EXPECT_NE(identify.find("SMART self-test"), std::string::npos) << identify;
    }
}

TEST(DeviceStandards, AtaPassThroughHonoursCheckConditionAndTheCountField)
{
    NEED_TOOL(decodeSense, "sg_decode_sense");
    // SMART RETURN STATUS, non-data, CK_COND set: the drive's registers come
    // back in the ATA Status Return descriptor; LBA mid/high 4Fh/C2h while
    // the thresholds hold, F4h/2Ch once one is exceeded.
    const std::vector<uint8_t> returnStatus = {0x85, 0x06, 0x20, 0, 0xDA, 0, 0, 0, 0, 0, 0x4F, 0, 0xC2, 0, 0xB0, 0};
    const std::vector<uint8_t> withoutCheck = {0x85, 0x06, 0x00, 0, 0xDA, 0, 0, 0, 0, 0, 0x4F, 0, 0xC2, 0, 0xB0, 0};
    auto readData = [](uint8_t count) {
        return std::vector<uint8_t>{0x85, 0x08, 0x0E, 0, 0xD0, 0, count, 0, 0, 0, 0x4F, 0, 0xC2, 0, 0xB0, 0};
    };
    for (bool failing : {false, true}) {
        devtest::Run r = devtest::run(
            "raid.json", [&](json& s) { devtest::drive(s, 13)["failurePredicted"] = failing; },
            [&](uint32_t ctrl, json& out) {
                out["ck"] = toJson(scsi(ctrl, 13, returnStatus, 0));
                out["plain"] = toJson(scsi(ctrl, 13, withoutCheck, 0));
                out["count0"] = toJson(scsi(ctrl, 13, readData(0), 512));
                out["count1"] = toJson(scsi(ctrl, 13, readData(1), 512));
            });
        // A recovered error: the command completed, its registers are in
        // the sense data.
        const json& ck = r.results["ck"]["rsp"];
        ASSERT_TRUE(ck.contains("sense")) << ck.dump();
        EXPECT_EQ(ck["scsiStatus"], 2) << ck.dump();
        std::vector<std::string> args;
        const std::vector<uint8_t> sense = bytesOf(ck["sense"]);
        for (uint8_t b : sense) {
            char two[4];
            std::snprintf(two, sizeof two, "%02x", b);
            args.push_back(two);
        }
        const std::string text = decode(decodeSense, args, "");
        EXPECT_NE(text.find("Recovered Error"), std::string::npos) << text;
        EXPECT_NE(text.find("ATA pass through information available"), std::string::npos) << text;
        EXPECT_NE(text.find("ATA Status Return"), std::string::npos) << text;
        EXPECT_NE(text.find(failing ? "lba=0x2cf400" : "lba=0xc24f00"), std::string::npos) << failing << text;
        EXPECT_NE(text.find("status=0x50"), std::string::npos) << text;
        // Without CK_COND the command just succeeds.
        EXPECT_EQ(r.results["plain"]["rc"], 0u) << r.results["plain"].dump();
        // The transfer length is COUNT blocks of 512 bytes: none, then one.
        EXPECT_EQ(r.results["count0"]["rsp"]["buffers"][1][0], 0) << r.results["count0"].dump();
        EXPECT_EQ(r.results["count1"]["rc"], 0u);
        EXPECT_EQ(r.results["count1"]["rsp"]["buffers"][1][0], 512);
    }
}

TEST(DeviceStandards, NvmeControllerDataNamesQueueEntriesAndTemperatures)
{
    devtest::Run r = devtest::run("raid.json", nullptr, [&](uint32_t ctrl, json& out) {
        std::vector<uint8_t> id(4096, 0);
        NvmeCommand c;
        std::memset(&c, 0, sizeof c);
        c.opcode = NVME_ADMIN_IDENTIFY;
        c.cdw10 = NVME_CNS_CONTROLLER;
        std::vector<uint8_t> raw(sizeof c);
        std::memcpy(raw.data(), &c, sizeof c);
        Packet p(VT8_CMD_TYPE_MPI, VT8_NVME_PASSTHRU, 2);
        out["rc"] = devtest::sendNvmeAdmin(ctrl, 16, raw, id.data(), 4096, p);
        out["data"] = devtest::hex(id.data(), id.size());
    });
    ASSERT_EQ(r.results["rc"], 0u);
    const std::vector<uint8_t> id = bytesOf(r.results["data"]);
    // SQES byte 512 and CQES byte 513: required and maximum entry sizes as
    // powers of two, 64-byte submission and 16-byte completion entries.
    EXPECT_EQ(id[512], 0x66);
    EXPECT_EQ(id[513], 0x44);
    // WCTEMP (bytes 266-267) and CCTEMP (268-269) in kelvin: a warning
    // threshold above 0 °C and a critical one above it.
    const unsigned warning = id[266] | (id[267] << 8), critical = id[268] | (id[269] << 8);
    EXPECT_GT(warning, 273u);
    EXPECT_GT(critical, warning);
    // The reported temperature is below both (SMART log byte 1-2).
}

TEST(DeviceStandards, UnitAnswersAgreeWithTheUnitsOfTheFixture)
{
    // drives.json drive 43: an NVMe drive of two namespaces, 100000000 and
    // 50000000 blocks of 4096 bytes.
    const std::vector<uint8_t> readCapacity16 = {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0};
    const std::vector<uint8_t> readCapacity10 = {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    devtest::Run r = devtest::run("drives.json", nullptr, [&](uint32_t ctrl, json& out) {
        for (uint8_t lun : {0, 1}) {
            out["rc16"].push_back(toJson(scsi(ctrl, 43, readCapacity16, 32, lun)));
            out["rc10"].push_back(toJson(scsi(ctrl, 43, readCapacity10, 8, lun)));
            std::vector<uint8_t> ns(4096, 0);
            NvmeCommand c;
            std::memset(&c, 0, sizeof c);
            c.opcode = NVME_ADMIN_IDENTIFY;
            c.nsid = lun + 1u;
            c.cdw10 = NVME_CNS_NAMESPACE;
            std::vector<uint8_t> raw(sizeof c);
            std::memcpy(raw.data(), &c, sizeof c);
            Packet p(VT8_CMD_TYPE_MPI, VT8_NVME_PASSTHRU, 2);
            devtest::sendNvmeAdmin(ctrl, 43, raw, ns.data(), 4096, p);
            const auto* n = reinterpret_cast<const NvmeIdentifyNamespace*>(ns.data());
            out["nsze"].push_back(n->nsze);
        }
    });
    json state = json::parse(vttest::readFile(vttest::sourcePath("emulator/fixtures/drives.json")));
    const json& units = devtest::drive(state, 43)["units"];
    ASSERT_EQ(units.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        const uint64_t blocks = units[k]["blocks"];
        const std::vector<uint8_t> c16 = bytesOf(r.results["rc16"][k]["data"]);
        uint64_t last = 0;
        for (int i = 0; i < 8; ++i)
            last = (last << 8) | c16[i];
        EXPECT_EQ(last + 1, blocks) << "unit " << k;
        const std::vector<uint8_t> c10 = bytesOf(r.results["rc10"][k]["data"]);
        EXPECT_EQ((uint64_t(c10[0]) << 24 | c10[1] << 16 | c10[2] << 8 | c10[3]) + 1, blocks) << "unit " << k;
        EXPECT_EQ(r.results["nsze"][k], blocks) << "unit " << k;
    }
}

TEST(DeviceStandards, InformationalExceptionsCarryThePredictedFailure)
{
    NEED_TOOL(sgLogs, "sg_logs");
    // raid.json: a SAS drive, a SATA drive (through the translation) and an
    // NVMe drive (through its SCSI translation).
    const std::vector<uint8_t> logSense = {0x4D, 0, 0x6F, 0, 0, 0, 0, 0, 64, 0};
    for (bool failing : {false, true}) {
        devtest::Run r = devtest::run(
            "raid.json",
            [&](json& s) {
                for (unsigned pid : {10u, 13u, 16u})
                    devtest::drive(s, pid)["failurePredicted"] = failing;
            },
            [&](uint32_t ctrl, json& out) {
                for (uint16_t pid : {10, 13, 16})
                    out[std::to_string(pid)] = toJson(scsi(ctrl, pid, logSense, 64));
            });
        // The translation of a SATA drive's SMART RETURN STATUS reports a
        // general hard drive failure (5Dh/10h); the others the threshold
        // itself (5Dh/00h).
        struct Expect {
            const char* pid;
            const char* asc;
            const char* sense;
        } const expects[] = {{"10", "0x5d, ascq = 0x0", "Failure prediction threshold exceeded"},
                             {"13", "0x5d, ascq = 0x10", "Hardware impending failure general hard drive failure"},
                             {"16", "0x5d, ascq = 0x0", "Failure prediction threshold exceeded"}};
        for (const Expect& e : expects) {
            const json& one = r.results[e.pid];
            ASSERT_EQ(one["rc"], 0u) << e.pid;
            const std::vector<uint8_t> page = bytesOf(one["data"]);
            const std::string text = decode(sgLogs, {"--inhex=FILE"}, hexBytes(page, 4 + (page[2] << 8 | page[3])));
            EXPECT_EQ(after(text, "IE asc = "), failing ? e.asc : "0x0, ascq = 0x0") << e.pid << text;
            EXPECT_EQ(text.find(e.sense) != std::string::npos, failing) << e.pid << text;
        }
    }
}

TEST(DeviceStandards, AtaDataStructuresEndInTheirChecksum)
{
    // The data structures a SATA drive returns through ATA PASS-THROUGH end
    // in the data structure checksum: byte 511 makes the 512 bytes sum to 0
    // mod 256 (IDENTIFY DEVICE also carries the A5h signature in byte 510,
    // and the referee checks it). The log directories have no checksum. The
    // phy event counters log is read twice, the second time with its
    // counters reset.
    NEED_TOOL(hdparm, "hdparm");
    auto ata = [](uint8_t protocolByte, uint8_t features, uint8_t lbaLow, uint8_t command, bool smart) {
        return std::vector<uint8_t>{0x85, protocolByte, 0x0E, 0,  features, 0,
                                    1,    0,            lbaLow, 0, uint8_t(smart ? 0x4F : 0), 0,
                                    uint8_t(smart ? 0xC2 : 0), 0, command, 0};
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> cdb;
    } const cases[] = {
        {"IDENTIFY DEVICE", ata(0x08, 0, 0, 0xEC, false)},
        {"SMART READ DATA", ata(0x08, 0xD0, 0, 0xB0, true)},
        {"SMART READ THRESHOLDS", ata(0x08, 0xD1, 0, 0xB0, true)},
        {"SMART self-test log", ata(0x08, 0xD5, 0x06, 0xB0, true)},
        {"SMART selective self-test log", ata(0x08, 0xD5, 0x09, 0xB0, true)},
        {"phy event counters", ata(0x09, 0, 0x11, 0x2F, false)},
        {"phy event counters, then reset", ata(0x09, 1, 0x11, 0x2F, false)},
        {"phy event counters after the reset", ata(0x09, 0, 0x11, 0x2F, false)},
    };
    // raid.json drive 13 (SATA HDD, counters from the fixture) and 15 (SATA SSD).
    devtest::Run r = devtest::run(
        "raid.json", [](json& s) { devtest::drive(s, 13).update({{"phyCrcErrors", 9}, {"comresets", 5}}); },
        [&](uint32_t ctrl, json& out) {
            for (uint16_t pid : {13, 15})
                for (const Case& c : cases)
                    out[std::to_string(pid)].push_back(toJson(scsi(ctrl, pid, c.cdb, 512)));
        });
    for (const char* pid : {"13", "15"}) {
        ASSERT_EQ(r.results[pid].size(), std::size(cases)) << pid;
        for (size_t i = 0; i < std::size(cases); ++i) {
            const json& one = r.results[pid][i];
            ASSERT_EQ(one["rc"], 0u) << pid << " " << cases[i].name;
            const std::vector<uint8_t> b = bytesOf(one["data"]);
            ASSERT_EQ(b.size(), 512u);
            unsigned sum = 0;
            for (uint8_t v : b)
                sum += v;
            EXPECT_EQ(sum % 256, 0u) << pid << " " << cases[i].name;
            // Not a block of zeros that sums to 0 by itself.
            EXPECT_NE(std::count(b.begin(), b.end(), 0), 512) << pid << " " << cases[i].name;
        }
        const std::vector<uint8_t> id = bytesOf(r.results[pid][0]["data"]);
        EXPECT_EQ(id[510], 0xA5) << pid;
        std::string words;
        for (size_t w = 0; w < 256; ++w) {
            char four[8];
            std::snprintf(four, sizeof four, "%04x%s", id[2 * w] | (id[2 * w + 1] << 8), w % 8 == 7 ? "\n" : " ");
            words += four;
        }
        EXPECT_NE(decode(hdparm, {"--Istdin"}, words, true).find("Checksum: correct"), std::string::npos) << pid;
    }
    // The counters the fixture gives, then none after the reset: the checksum
    // follows the bytes. Counter 00Bh (CRC errors) is the fourth, a 32-bit
    // value after its identifier at byte 22.
    const json& counters = r.results["13"];
    EXPECT_EQ(bytesOf(counters[5]["data"])[24], 9);
    EXPECT_EQ(bytesOf(counters[7]["data"])[24], 0);
    EXPECT_NE(bytesOf(counters[5]["data"])[511], bytesOf(counters[7]["data"])[511]);
}

TEST(DeviceStandards, InquiryReadCapacityAndTheNamespaceSayTheSameProtection)
{
    NEED_TOOL(sgInq, "sg_inq");
    // raid.json, drives formatted with and without protection information:
    // the standard INQUIRY's PROTECT bit (as the referee reads it) is set
    // exactly when READ CAPACITY (16) reports PROT_EN, P_TYPE is the type
    // less one, and an NVMe namespace names the type in DPS with 8 bytes of
    // metadata per block.
    struct Case {
        uint16_t pid;
        int type;   // 0: none
    } const cases[] = {{10, 0}, {11, 1}, {12, 2}, {14, 3}, {13, 0}, {16, 0}, {17, 3}};
    const std::vector<uint8_t> inquiry = {SCSI_OP_INQUIRY, 0, 0, 0, 36, 0};
    const std::vector<uint8_t> readCapacity16 = {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0};
    devtest::Run r = devtest::run(
        "raid.json",
        [&](json& s) {
            for (const Case& c : cases)
                if (c.type)
                    devtest::drive(s, c.pid)["protectionType"] = c.type;
        },
        [&](uint32_t ctrl, json& out) {
            for (const Case& c : cases) {
                json one = {{"inquiry", toJson(scsi(ctrl, c.pid, inquiry, 36))},
                            {"capacity", toJson(scsi(ctrl, c.pid, readCapacity16, 32))}};
                if (c.pid == 16 || c.pid == 17) {
                    std::vector<uint8_t> ns(4096, 0);
                    NvmeCommand cmd;
                    std::memset(&cmd, 0, sizeof cmd);
                    cmd.opcode = NVME_ADMIN_IDENTIFY;
                    cmd.nsid = 1;
                    cmd.cdw10 = NVME_CNS_NAMESPACE;
                    std::vector<uint8_t> raw(sizeof cmd);
                    std::memcpy(raw.data(), &cmd, sizeof cmd);
                    Packet p(VT8_CMD_TYPE_MPI, VT8_NVME_PASSTHRU, 2);
                    devtest::sendNvmeAdmin(ctrl, c.pid, raw, ns.data(), 4096, p);
                    one["namespace"] = devtest::hex(ns.data(), 256);
                }
                out[std::to_string(c.pid)] = one;
            }
        });
    for (const Case& c : cases) {
        const json& one = r.results[std::to_string(c.pid)];
        ASSERT_EQ(one["inquiry"]["rc"], 0u) << c.pid;
        ASSERT_EQ(one["capacity"]["rc"], 0u) << c.pid;
        const std::string text = decode(sgInq, {"--inhex=FILE"}, hexBytes(bytesOf(one["inquiry"]["data"]), 36));
        const std::vector<uint8_t> cap = bytesOf(one["capacity"]["data"]);
        const bool protEn = cap[12] & 0x01;
        EXPECT_EQ(protEn, c.type != 0) << c.pid;
        EXPECT_NE(text.find(protEn ? "Protect=1" : "Protect=0"), std::string::npos) << c.pid << text;
        if (protEn) {
            EXPECT_EQ((cap[12] >> 1) & 7, c.type - 1) << c.pid;
        }
        if (one.contains("namespace")) {
            const std::vector<uint8_t> ns = bytesOf(one["namespace"]);
            EXPECT_EQ(ns[29] & 7, c.type) << c.pid;                       // DPS: the type in use
            EXPECT_EQ(ns[128] | ns[129] << 8, c.type ? 8 : 0) << c.pid;   // LBA format 0: metadata bytes
            EXPECT_EQ(ns[28] & 0x07, c.type ? 1 << (c.type - 1) : 0) << c.pid;    // DPC: the type supported
        }
    }
}

TEST(DeviceStandards, RouteTableListAnswersAsTheSasProtocolLayerLaysItOut)
{
    // expander68.json: the 68-phy expander routes four SAS addresses through
    // its phys 48-51. REPORT EXPANDER ROUTE TABLE LIST, decoded here by the
    // layout of the standard: descriptor length (byte 10, dwords) and count
    // (11), first and last routed SAS address index (12-15), bytes 16-18
    // reserved, the starting phy identifier (19); descriptors from byte 32,
    // each a routed SAS address and a phy bit map whose bit 0 of byte 13 is
    // the starting phy.
    const uint64_t expander = 0x500605B000EF68FFull;
    auto request = [](uint16_t index, uint8_t phy, uint16_t most) {
        std::vector<uint8_t> f(28, 0);
        f[0] = SMP_FRAME_REQUEST;
        f[1] = 0x22;
        f[2] = 0xFF;
        f[3] = 0x06;
        f[8] = static_cast<uint8_t>(most >> 8);
        f[9] = static_cast<uint8_t>(most);
        f[10] = static_cast<uint8_t>(index >> 8);
        f[11] = static_cast<uint8_t>(index);
        f[19] = phy;
        return f;
    };
    struct Case {
        uint16_t index;
        uint8_t phy;
        uint16_t most;
        uint8_t result;
        std::vector<std::string> descriptors;   // routed SAS address / phy bit map
    } const cases[] = {
        {0, 0, 62, 0, {"500605b000ef28ff/000000000000", "500605b000ef28fe/000000000000",
                       "5000c500f68000d4/000000000000", "5000c500f68000d8/000000000000"}},
        {0, 48, 62, 0, {"500605b000ef28ff/00000000000f", "500605b000ef28fe/00000000000f",
                        "5000c500f68000d4/00000000000f", "5000c500f68000d8/00000000000f"}},
        {2, 48, 1, 0, {"5000c500f68000d4/00000000000f"}},
        {4, 0, 62, 0, {}},
        {0, 68, 62, 0x10, {}},   // no phy 68: PHY DOES NOT EXIST
    };
    devtest::Run r = devtest::run("expander68.json", nullptr, [&](uint32_t ctrl, json& out) {
        for (const Case& c : cases) {
            std::vector<uint8_t> reply(1028, 0);
            Packet p(VT8_CMD_TYPE_MPI, VT8_SMP_PASSTHRU, 3);
            json one;
            one["rc"] = devtest::sendSmp(ctrl, expander, request(c.index, c.phy, c.most), reply.data(),
                                         static_cast<uint32_t>(reply.size()), p);
            one["reply"] = devtest::hex(reply.data(), reply.size());
            out["answers"].push_back(one);
        }
    });
    const json& answers = r.results["answers"];
    ASSERT_EQ(answers.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::vector<uint8_t> a = bytesOf(answers[i]["reply"]);
        ASSERT_EQ(answers[i]["rc"], 0u) << i;
        EXPECT_EQ(a[0], 0x41) << i;
        EXPECT_EQ(a[1], 0x22) << i;
        EXPECT_EQ(a[2], c.result) << i;
        if (c.result != 0)
            continue;
        const size_t step = 4u * a[10];
        const unsigned count = a[11];
        EXPECT_EQ(step, 16u) << i;
        EXPECT_EQ(a[16] | a[17] | a[18], 0) << i;
        EXPECT_EQ(a[19], c.phy) << i;
        // The response length: the descriptors after the 32-byte head.
        EXPECT_EQ(4u * a[3] + 4, 32 + step * count) << i;
        std::vector<std::string> got;
        for (unsigned k = 0; k < count && step; ++k) {
            const uint8_t* d = a.data() + 32 + step * k;
            got.push_back(devtest::hex(d, 8) + "/" + devtest::hex(d + 8, 6));
        }
        EXPECT_EQ(got, c.descriptors) << i;
        if (count) {
            EXPECT_EQ(a[12] << 8 | a[13], c.index) << i;
            EXPECT_EQ(a[14] << 8 | a[15], c.index + count - 1) << i;
        }
    }
}

TEST(DeviceStandards, SmpResponsesEndAtTheAllocatedResponseLength)
{
    // A nonzero ALLOCATED RESPONSE LENGTH (request byte 2) cuts the response
    // after that many dwords behind its header, the CRC following; its
    // RESPONSE LENGTH (byte 3) still counts the whole response. Zero takes
    // it whole. A response longer than the response buffer is an overrun
    // the controller reports (IOCStatus 0x0091) after its three tries.
    struct Case {
        const char* name;
        const char* fixture;
        uint64_t expander;
        std::vector<uint8_t> frame;
        uint32_t buffer;
        uint32_t rc;
        uint32_t filled;            // bytes the response buffer got
        int responseLength;         // byte 3; -1: not looked at
    } const cases[] = {
        {"REPORT GENERAL whole", "expander.json", 0x500605B000AB12FFull, {0x40, 0x00, 0x00, 0x00}, 128, 0, 68, 15},
        {"REPORT GENERAL cut before the enclosure identifier", "expander.json", 0x500605B000AB12FFull,
         {0x40, 0x00, 0x02, 0x00}, 128, 0, 4 + 8 + 4, 15},
        {"DISCOVER as much as 120 bytes take", "expander.json", 0x500605B000AB12FFull,
         {0x40, 0x10, 28, 0x00, 0, 0, 0, 0, 0, 2, 0, 0}, 120, 0, 120, 29},
        {"DISCOVER asking 0x1E dwords into 120 bytes", "expander.json", 0x500605B000AB12FFull,
         {0x40, 0x10, 0x1E, 0x00, 0, 0, 0, 0, 0, 2, 0, 0}, 120, 0x40000009, 0, -1},
        {"secure state in 12 bytes", "expander.json", 0x500605B000AB12FFull, {0x40, 0x44, 0x01, 0x00}, 12, 0, 12, 1},
        {"secure state asking 8 dwords into 8 bytes", "expander.json", 0x500605B000AB12FFull,
         {0x40, 0x44, 0x08, 0x00}, 8, 0x40000009, 0, -1},
        {"a plain SMP target's REPORT GENERAL cut", "raid.json", 0x500062B2012A4CFFull, {0x40, 0x00, 0x02, 0x00},
         128, 0, 4 + 8 + 4, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        devtest::Run r = devtest::run(c.fixture, nullptr, [&](uint32_t ctrl, json& out) {
            std::vector<uint8_t> reply(c.buffer, 0);
            Packet p(VT8_CMD_TYPE_MPI, VT8_SMP_PASSTHRU, 3);
            out["rc"] = devtest::sendSmp(ctrl, c.expander, c.frame, reply.data(), c.buffer, p);
            out["rsp"] = devtest::responseOf(p, 3);
            out["reply"] = devtest::hex(reply.data(), reply.size());
        });
        ASSERT_EQ(r.results["rc"], c.rc) << r.err;
        if (c.rc != 0) {
            EXPECT_EQ(r.results["rsp"]["IOCStatus"], 0x91u);
            EXPECT_EQ(devtest::requestsOf(r, "smp").size(), 3u);
            continue;
        }
        EXPECT_EQ(r.results["rsp"]["buffers"][2][0], c.filled);
        const std::vector<uint8_t> a = bytesOf(r.results["reply"]);
        EXPECT_EQ(a[0], 0x41);
        EXPECT_EQ(a[1], c.frame[1]);
        EXPECT_EQ(a[2], 0);
        EXPECT_EQ(a[3], c.responseLength);
        if (c.frame[1] != 0x44) {
            EXPECT_NE(a[9], 0) << "the number of phys, or the phy asked";
        }
        // The CRC closes the response; nothing of it lands after it.
        for (size_t i = c.filled - 4; i < a.size(); ++i)
            ASSERT_EQ(a[i], 0) << i;
    }
}

TEST(DeviceStandards, AnExpanderAnswersWithOneChangeCountAndItsPhysAsTheyAre)
{
    // Both kinds of emulated expander: the one in front of an enclosure
    // (expander.json, Tarvel: drives in slots 0-2 and 5, phy 3 empty, phys 4
    // and 6 disabled by the state, by link rate and switched off) and a
    // plain SMP target (raid.json: drives in slots 0-9, phy 12 empty). Every response of an expander carries its
    // one EXPANDER CHANGE COUNT (bytes 4-5); REPORT GENERAL byte 10 says an
    // externally configurable route table that configures others (05h);
    // DISCOVER byte 13 (NEGOTIATED LOGICAL LINK RATE) of an empty phy is 0h
    // (enabled, no link), 1h only for a phy the state disables.
    struct Ask {
        std::vector<uint8_t> frame;
        int linkRate;   // DISCOVER: the expected rate; -1 any link rate of 8h or more; -2 not a DISCOVER
    };
    auto discover = [](uint8_t phy) { return std::vector<uint8_t>{0x40, 0x10, 0x1D, 0x02, 0, 0, 0, 0, 0, phy, 0, 0}; };
    struct Case {
        const char* fixture;
        uint64_t expander;
        std::function<void(json&)> edit;
        std::vector<Ask> asks;
    } const cases[] = {
        {"expander.json", 0x500605B000AB12FFull,
         [](json& s) {
             json& x = s["controllers"][0]["enclosures"][0]["expander"];
             x["changeCount"] = 0x1234;
             x["phys"].push_back({{"phy", 4}, {"linkRate", 1}});
             x["phys"].push_back({{"phy", 6}, {"enabled", false}});
         },
         {{{0x40, 0x00, 0x00, 0x00}, -2},
          {{0x40, 0x01, 0x00, 0x00}, -2},
          {discover(0), -1},
          {discover(3), 0},
          {discover(4), 1},
          {discover(6), 1},
          {{0x40, 0x11, 0x00, 0x02, 0, 0, 0, 0, 0, 2, 0, 0}, -2},
          {{0x40, 0x22, 0xFF, 0x06, 0, 0, 0, 0, 0, 62, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, -2}}},
        {"raid.json", 0x500062B2012A4CFFull, [](json& s) { s["controllers"][0]["expanders"][0]["changeCount"] = 0x1234; },
         {{{0x40, 0x00, 0x00, 0x00}, -2},
          {{0x40, 0x01, 0x00, 0x00}, -2},
          {discover(0), -1},
          {discover(12), 0},
          {{0x40, 0x11, 0x00, 0x02, 0, 0, 0, 0, 0, 2, 0, 0}, -2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        devtest::Run r = devtest::run(c.fixture, c.edit, [&](uint32_t ctrl, json& out) {
            for (const Ask& a : c.asks) {
                std::vector<uint8_t> reply(1028, 0);
                Packet p(VT8_CMD_TYPE_MPI, VT8_SMP_PASSTHRU, 3);
                json one;
                one["rc"] = devtest::sendSmp(ctrl, c.expander, a.frame, reply.data(),
                                             static_cast<uint32_t>(reply.size()), p);
                one["reply"] = devtest::hex(reply.data(), reply.size());
                out["answers"].push_back(one);
            }
        });
        ASSERT_EQ(r.results["answers"].size(), c.asks.size()) << r.err;
        for (size_t i = 0; i < c.asks.size(); ++i) {
            const Ask& a = c.asks[i];
            SCOPED_TRACE("function " + std::to_string(a.frame[1]) + ", ask " + std::to_string(i));
            const std::vector<uint8_t> b = bytesOf(r.results["answers"][i]["reply"]);
            ASSERT_EQ(r.results["answers"][i]["rc"], 0u);
            ASSERT_EQ(b[1], a.frame[1]);
            ASSERT_EQ(b[2], 0) << "accepted";
            EXPECT_EQ(b[4] << 8 | b[5], 0x1234) << "the expander change count";
            if (a.frame[1] == 0x00) {
                EXPECT_EQ(b[10], 0x05) << "externally configurable route table, configures others";
            }
            if (a.linkRate == -1) {
                EXPECT_GE(b[13] & 0x0F, 0x08);
            } else if (a.linkRate >= 0) {
                EXPECT_EQ(b[13] & 0x0F, a.linkRate);
            }
        }
    }
}

TEST(DeviceStandards, DeviceSlotElementsCarryTheirSlotAddress)
{
    // expander.json enclosure 20: twelve device slots, drives in slots 0, 1,
    // 2 and 5. Each device slot status element of the enclosure status page
    // names its slot in byte 1 (SLOT ADDRESS), whether the slot count comes
    // from the enclosure's slots or from a list of slot elements; sg_ses
    // decodes the two pages as one enclosure's.
    const std::string sgSes = tool("sg_ses");
    struct Case {
        const char* what;
        std::function<void(json&)> edit;
        std::vector<std::string> statuses;   // per slot, as sg_ses names them
    } const cases[] = {
        {"slots of the enclosure", nullptr,
         {"OK", "OK", "OK", "Not installed", "Not installed", "OK", "Not installed", "Not installed",
          "Not installed", "Not installed", "Not installed", "Not installed"}},
        {"a list of slot elements",
         [](json& s) {
             s["controllers"][0]["enclosures"][0]["elements"]["slots"] =
                 json::array({{{"status", "OK"}}, {{"status", "Critical"}}, {{"status", "NotInstalled"}}});
         },
         {"OK", "Critical", "Not installed"}},
    };
    const std::vector<uint8_t> page1 = {SCSI_OP_RECEIVE_DIAGNOSTIC, 1, 1, 0x04, 0x00, 0};
    const std::vector<uint8_t> page2 = {SCSI_OP_RECEIVE_DIAGNOSTIC, 1, 2, 0x04, 0x00, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        devtest::Run r = devtest::run("expander.json", c.edit, [&](uint32_t ctrl, json& out) {
            out["config"] = toJson(scsi(ctrl, 20, page1, 1024));
            out["status"] = toJson(scsi(ctrl, 20, page2, 1024));
        });
        ASSERT_EQ(r.results["config"]["rc"], 0u) << r.err;
        ASSERT_EQ(r.results["status"]["rc"], 0u) << r.err;
        const std::vector<uint8_t> config = bytesOf(r.results["config"]["data"]);
        const std::vector<uint8_t> status = bytesOf(r.results["status"]["data"]);
        // The device slots are the first type of the configuration page: their
        // elements follow the overall element at byte 8 of the status page.
        const size_t headers = 8 + 4 + config[11];
        ASSERT_EQ(config[headers], 0x01);
        ASSERT_EQ(config[headers + 1], c.statuses.size());
        for (size_t slot = 0; slot < c.statuses.size(); ++slot)
            EXPECT_EQ(status[8 + 4 + 4 * slot + 1], slot) << "slot " << slot;
        if (sgSes.empty())
            continue;
        const std::string text =
            decode(sgSes, {"--inhex=FILE", "--status", "--page=2"},
                   hexBytes(config, 4 + (config[2] << 8 | config[3])) + hexBytes(status, 4 + (status[2] << 8 | status[3])));
        const size_t slots = text.find("Element type: Device slot");
        ASSERT_NE(slots, std::string::npos) << text;
        for (size_t slot = 0; slot < c.statuses.size(); ++slot) {
            const std::string label = "Element " + std::to_string(slot) + " descriptor:\n";
            const size_t at = text.find(label, slots);
            ASSERT_NE(at, std::string::npos) << label << text;
            const std::string element = text.substr(at + label.size());
            EXPECT_EQ(after(element, "status:"), c.statuses[slot]) << slot << text;
            EXPECT_EQ(after(element, "Slot address:"), std::to_string(slot)) << slot << text;
        }
    }
}

}  // namespace
