// WRITE BUFFER microcode to an emulated drive through the SCSI pass-through:
// the chunks a drive takes and refuses, and the revision an activation gives.
#include <gtest/gtest.h>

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
    bool accepted;
};

std::vector<uint8_t> cdbOf(const Step& s)
{
    return {0x3B, s.mode, s.bufferId, uint8_t(s.offset >> 16), uint8_t(s.offset >> 8), uint8_t(s.offset),
            uint8_t(s.length >> 16), uint8_t(s.length >> 8), uint8_t(s.length), 0};
}

TEST(Microcode, ChunksMustFollowEachOtherAndActivationNeedsADeferredImage)
{
    const Step steps[] = {
        {"activate with nothing deferred", 0x0F, 0, 0, 0, 0, false},
        {"first chunk", 0x0E, 0, 0, 100, 100, true},
        {"next chunk", 0x0E, 0, 100, 100, 100, true},
        {"a gap drops the image", 0x0E, 0, 300, 100, 100, false},
        {"so the chunk that followed is refused", 0x0E, 0, 200, 100, 100, false},
        {"another buffer", 0x0E, 1, 0, 100, 100, false},
        {"a length past the data sent", 0x05, 0, 0, 2000, 1024, false},
        {"a zero length", 0x07, 0, 0, 0, 0, false},
        {"past 24 bits", 0x0E, 0, 0xFFFFF0, 0x20, 0x20, false},
        {"a new image", 0x0E, 0, 0, 100, 100, true},
        {"activated", 0x0F, 0, 0, 0, 0, true},
        {"activated once", 0x0F, 0, 0, 0, 0, false},
    };
    devtest::Run r = devtest::run("raid.json", nullptr, [&](uint32_t ctrl, json& out) {
        std::vector<uint8_t> data(4096, 0x41);
        data[0] = 'N', data[1] = 'E', data[2] = 'W', data[3] = '1';
        for (const Step& s : steps) {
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
        if (s.accepted) {
            EXPECT_FALSE(rsp.contains("scsiStatus")) << rsp.dump();
        } else {
            EXPECT_EQ(rsp.value("scsiStatus", 0), 2) << rsp.dump();
            // ILLEGAL REQUEST, invalid field in CDB (fixed sense: key at 2, ASC at 12).
            const std::string sense = rsp.value("sense", std::string());
            ASSERT_GE(sense.size(), 28u) << rsp.dump();
            EXPECT_EQ(sense.substr(4, 2), "05");
            EXPECT_EQ(sense.substr(24, 4), "2400");
        }
    }
    const json& drive = devtest::drive(r.state, 10);
    EXPECT_EQ(drive["revision"], "NEW1");
    EXPECT_FALSE(drive.contains("fwStaging"));
}

}  // namespace
