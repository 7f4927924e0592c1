// WRITE BUFFER microcode to an emulated drive through the SCSI pass-through:
// the chunks a drive takes and refuses, when an image is whole, and the
// revision an activation gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "tests/emu_devices/DeviceRun.h"

namespace {

using devtest::json;
using libtest::Packet;

struct Step {
    const char* name;
    uint8_t mode, bufferId;
    uint32_t offset, length;   // CDB fields
    uint32_t sent;             // data bytes sent
    uint8_t refusal;           // 0 taken, else the ASC of ILLEGAL REQUEST
    uint32_t imageLength = 300;  // what the image's header says
};

std::vector<uint8_t> cdbOf(const Step& s)
{
    return {0x3B, s.mode, s.bufferId, uint8_t(s.offset >> 16), uint8_t(s.offset >> 8), uint8_t(s.offset),
            uint8_t(s.length >> 16), uint8_t(s.length >> 8), uint8_t(s.length), 0};
}

// An image is taken when it is whole: only then does 07h activate it or 0Eh
// save it for 0Fh; one still arriving, or broken off, leaves nothing.
TEST(Microcode, ChunksMustFollowEachOtherAndOnlyAWholeImageCounts)
{
    constexpr uint8_t kCdb = 0x24, kImage = 0x26;
    const Step steps[] = {
        {"activate with nothing deferred", 0x0F, 0, 0, 0, 0, kCdb},
        {"first chunk", 0x0E, 0, 0, 100, 100, 0},
        {"next chunk", 0x0E, 0, 100, 100, 100, 0},
        {"an image not yet whole is not activated", 0x0F, 0, 0, 0, 0, kCdb},
        {"a gap drops the image", 0x0E, 0, 250, 50, 50, kCdb},
        {"so the chunk that followed is refused", 0x0E, 0, 200, 100, 100, kCdb},
        {"another buffer", 0x0E, 1, 0, 100, 100, kCdb},
        {"a length past the data sent", 0x05, 0, 0, 2000, 1024, kCdb},
        {"a zero length", 0x07, 0, 0, 0, 0, kCdb},
        {"past 24 bits", 0x0E, 0, 0xFFFFF0, 0x20, 0x20, kCdb},
        {"a header without a length", 0x07, 0, 0, 100, 100, kImage, 0},
        {"a length past 16 MiB", 0x0E, 0, 0, 100, 100, kImage, 0x1000001},
        {"a first chunk longer than the image", 0x0E, 0, 0, 400, 400, kImage},
        {"a 05h image longer than its command", 0x05, 0, 0, 200, 200, kImage},
        {"a chunk past the image's end", 0x0E, 0, 0, 100, 100, 0},
        {"is refused", 0x0E, 0, 100, 250, 250, kCdb},
        {"a 07h image broken off", 0x07, 0, 0, 100, 100, 0},
        {"by a 0Eh chunk", 0x0E, 0, 100, 200, 200, kCdb},
        {"nothing to activate", 0x0F, 0, 0, 0, 0, kCdb},
        {"a new image", 0x0E, 0, 0, 200, 200, 0},
        {"whole", 0x0E, 0, 200, 100, 100, 0},
        {"activated", 0x0F, 0, 0, 0, 0, 0},
        {"activated once", 0x0F, 0, 0, 0, 0, kCdb},
    };
    devtest::Run r = devtest::run("raid.json", nullptr, [&](uint32_t ctrl, json& out) {
        std::vector<uint8_t> data(4096, 0x41);
        data[0] = 'N', data[1] = 'E', data[2] = 'W', data[3] = '1';
        for (const Step& s : steps) {
            for (int i = 0; i < 4; ++i)
                data[4 + i] = uint8_t(s.imageLength >> (8 * (3 - i)));
            Packet p(VT8_CMD_TYPE_MPI, VT8_SCSI_PASSTHRU, 2);
            devtest::Scsi c;
            c.pid = 10;
            c.cdb = cdbOf(s);
            c.direction = s.sent ? 1 : 0;
            c.data = s.sent ? data.data() : nullptr;
            c.length = s.sent;
            devtest::sendScsi(ctrl, c, p);
            out[s.name] = devtest::responseOf(p, 2);
        }
    });
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        const json& rsp = r.results[s.name];
        if (s.refusal == 0) {
            EXPECT_FALSE(rsp.contains("scsiStatus")) << rsp.dump();
        } else {
            EXPECT_EQ(rsp.value("scsiStatus", 0), 2) << rsp.dump();
            // ILLEGAL REQUEST (fixed sense: key at 2, ASC at 12).
            const std::string sense = rsp.value("sense", std::string());
            ASSERT_GE(sense.size(), 28u) << rsp.dump();
            EXPECT_EQ(sense.substr(4, 2), "05");
            char asc[3];
            std::snprintf(asc, sizeof asc, "%02X", s.refusal);
            EXPECT_EQ(sense.substr(24, 4), std::string(asc) + "00");
        }
    }
    const json& drive = devtest::drive(r.state, 10);
    EXPECT_EQ(drive["revision"], "NEW1");
    EXPECT_FALSE(drive.contains("fwDeferred"));
}

// A 07h image activates with its last chunk; one broken off before it
// leaves the drive's entry exactly as it was.
TEST(Microcode, ABrokenOffImageLeavesNoTrace)
{
    devtest::Run r = devtest::run("raid.json", nullptr, [&](uint32_t ctrl, json& out) {
        std::vector<uint8_t> data(300, 0x42);
        const uint8_t head[8] = {'C', 'U', 'T', '1', 0, 0, 1, 0x2C};   // 300 bytes
        std::copy(head, head + 8, data.begin());
        auto send = [&](uint16_t pid, uint32_t offset, uint32_t length) {
            Packet p(VT8_CMD_TYPE_MPI, VT8_SCSI_PASSTHRU, 2);
            devtest::Scsi c;
            c.pid = pid;
            c.cdb = cdbOf({"", 0x07, 0, offset, length, length, 0});
            c.direction = 1;
            c.data = data.data();
            c.length = length;
            devtest::sendScsi(ctrl, c, p);
            return devtest::responseOf(p, 2);
        };
        out["cut"] = send(10, 0, 200);
        out["whole first"] = send(11, 0, 200);
        out["whole last"] = send(11, 200, 100);
    });
    EXPECT_FALSE(r.results["cut"].contains("scsiStatus"));
    EXPECT_FALSE(r.results["whole last"].contains("scsiStatus"));
    devtest::Run untouched = devtest::run("raid.json", nullptr, [](uint32_t, json&) {});
    EXPECT_EQ(devtest::drive(r.state, 10), devtest::drive(untouched.state, 10));
    EXPECT_EQ(devtest::drive(r.state, 11)["revision"], "CUT1");
}

}  // namespace
