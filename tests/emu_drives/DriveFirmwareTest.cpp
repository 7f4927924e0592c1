// Parallel drive firmware download: prepare/complete marks, mirrored SCSI
// requests with per-drive statuses and the facade's retry passes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "storagelib/abi/Kv8Structs.h"
#include "tests/emu_drives/DriveRun.h"

using drvtest::mbox;
using drvtest::ref;
using nlohmann::json;

namespace {

VantorumFacade* driveFacade() { return VantorumFacade::getInstance(); }

// Builds the array buffer the facade takes as a drive list: an 8-byte header, then one 32-bit
// reference per drive. Two references give 16 bytes with 2 in bytes 2 and 4 and the element size 4
// in byte 6. The counts fill only their low byte, so a list must stay below 256 entries.
std::vector<uint8_t> refArray(const std::vector<uint32_t>& refs)
{
    std::vector<uint8_t> a(8 + 4 * refs.size(), 0);
    a[2] = a[4] = static_cast<uint8_t>(refs.size());
    a[6] = 4;
    std::memcpy(a.data() + 8, refs.data(), 4 * refs.size());
    return a;
}

// Counts how often an opcode reached the firmware. A retry inside the facade shows up here as one
// more request, although the test made a single call.
size_t issues(const drvtest::Run& r, const std::string& opcode)
{
    size_t n = 0;
    for (const auto& q : r.requests)
        n += q.value("opcode", "") == opcode;
    return n;
}

TEST(DriveFirmware, PrepareAndCompleteMarkTheListedDrives)
{
    drvtest::Run r = drvtest::run("raid.json", nullptr, [](uint32_t ctrl, json& out) {
        KV8_DCMD_MBOX m = mbox();
        // The first mailbox word holds all ones while the drives come in a list. The single-drive
        // call further down puts the reference here and passes no list.
        m.w[0] = 0xFFFFFFFF;
        std::vector<uint8_t> bad = refArray({ref(16), ref(55)});
        out["bad"] = drvtest::lastResponse(
            driveFacade()->sendDriveFWDownloadPrepare(ctrl, KV8_DCMD_PD_FW_DOWNLOAD_PREPARE, bad.data(), m));
        std::vector<uint8_t> two = refArray({ref(16), ref(17)});
        out["prepare"] = driveFacade()->sendDriveFWDownloadPrepare(ctrl, KV8_DCMD_PD_FW_DOWNLOAD_PREPARE, two.data(), m);
        // Read back: the dynamic information reports "ready for firmware update".
        uint8_t dyn[64] = {};
        // The facade takes the address of a buffer pointer, so the array needs a pointer variable
        // of its own. Null is passed for each record the test does not want.
        uint8_t* pdyn = dyn;
        fw::HeldAnswer paths;
        KV8_DCMD_MBOX q = mbox();
        q.s[0] = 17;
        driveFacade()->getDriveInfo(ctrl, nullptr, nullptr, &pdyn, nullptr, q, &paths, nullptr, nullptr, nullptr);
        out["ready"] = dyn[17] & 0x04;
        // A single drive completes by its reference in the mailbox.
        KV8_DCMD_MBOX one = mbox();
        one.w[0] = ref(16);
        out["complete"] = driveFacade()->sendDriveFWDownloadPrepare(ctrl, KV8_DCMD_PD_FW_DOWNLOAD_COMPLETE, nullptr, one);
    });
    EXPECT_EQ(r.results["bad"]["code"], 10);
    EXPECT_NE(r.results["bad"]["message"].get<std::string>().find("PersistentId"), std::string::npos)
        << r.results["bad"];
    EXPECT_EQ(r.results["prepare"], 0);
    EXPECT_EQ(r.results["ready"], 0x04);
    EXPECT_EQ(r.results["complete"], 0);
    // Completing removes the mark rather than setting it to false. Drive 17 was prepared in the
    // same call but not completed, so its mark has to remain.
    EXPECT_FALSE(drvtest::drive(r.state, 16).contains("fwDownloadPrepared"));
    EXPECT_EQ(drvtest::drive(r.state, 17)["fwDownloadPrepared"], true);
}

// One scripted answer of drive 11 and its outcome. With a count the sense is returned that many
// times and then used up; without one it stands for good.
struct MirrorCase {
    const char* name;
    json sense;             // mirrorIoSense of drive 11 (null: none)
    size_t expectedIssues;
    unsigned finalSenseKey; // of drive 11 in the caller's array
};

// The issues are the first request plus one for each retried answer: a unit attention once gives
// 2, an aborted command twice gives 3. The sense 0x0B/0x0B/0x13 is final, so it is sent once
// although the fixture would keep answering it.
const MirrorCase kMirror[] = {
    {"all clean", nullptr, 1, 0},
    {"unit attention once", {{"senseKey", 6}, {"asc", 0x29}, {"ascq", 0}, {"count", 1}}, 2, 0},
    {"final aborted command", {{"senseKey", 0x0B}, {"asc", 0x0B}, {"ascq", 0x13}}, 1, 0x0B},
    {"aborted command twice", {{"senseKey", 0x0B}, {"asc", 0x47}, {"ascq", 0}, {"count", 2}}, 3, 0},
};

TEST(DriveFirmware, MirrorIoStatusPerDriveAndRetries)
{
    for (const MirrorCase& c : kMirror) {
        SCOPED_TRACE(c.name);
        drvtest::Run r = drvtest::run(
            "raid.json",
            [&](json& s) {
                if (c.sense.is_null())
                    return;
                for (auto& d : s["controllers"][0]["drives"])
                    if (d["id"] == 11)
                        d["mirrorIoSense"] = c.sense;
            },
            [](uint32_t ctrl, json& out) {
                std::vector<uint8_t> refs = refArray({ref(10), ref(11), ref(12), ref(13)});
                uint8_t request[136] = {};
                request[4] = 128;
                uint8_t image[64] = {1, 2, 3};
                fw::HeldAnswer held;
                KV8_DCMD_MBOX m = mbox();
                m.w[0] = 0xFFFFFFFF;
                out["code"] = driveFacade()->sendDriveMirrorIO(ctrl, refs.data(), request, &held, image, m, 64);
                const fw::ReplyArrayView status(held, 16);
                json entries = json::array();
                // Each entry begins with the drive's reference and has its sense key in byte 13.
                // Both are kept, to show that the statuses stay with the right drive.
                for (unsigned k = 0; k < status.count(); ++k)
                    entries.push_back({drvtest::u32(status.at(k), 0), status.at(k)[13]});
                out["entries"] = entries;
            });
        // Firmware status 2 while a drive still failed, its entry saying why.
        EXPECT_EQ(r.results["code"], c.finalSenseKey != 0 ? 2 : 0);
        EXPECT_EQ(issues(r, "0x020F0300"), c.expectedIssues);
        const json& e = r.results["entries"];
        // Entries keep the order of the request, so index 1 is drive 11. Its neighbours must stay
        // at 0 in each case, also when the request was issued again for drive 11.
        EXPECT_EQ(e[0], json({ref(10), 0}));
        EXPECT_EQ(e[1], json({ref(11), c.finalSenseKey}));
        EXPECT_EQ(e[3], json({ref(13), 0}));
        // Answers counted down are spent; a standing answer stays.
        EXPECT_EQ(drvtest::drive(r.state, 11).contains("mirrorIoSense"), c.finalSenseKey != 0);
    }
}

}  // namespace
