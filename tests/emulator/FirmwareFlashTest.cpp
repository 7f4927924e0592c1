// The emulated firmware's component-image requests as the library sends
// them: segments assembled and checked, refusals with their IOCStatus and
// log information, activation, and uploads from either flash copy.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstdio>
#include <cstring>

#include "storagelib/abi/FirmwareImage.h"
#include "tests/emulator/EmulatorSupport.h"
#include "tests/fw/FwImages.h"

namespace {

using emutest::Entry;
using emutest::le16;
using emutest::le32;

// The defaults are values no check below accepts, so an answer that was not filled in cannot pass
// for a good one.
struct Answer {
    int rc = -1;
    uint16_t iocStatus = 0xFFFF;
    uint32_t logInfo = 0;
    uint8_t flags = 0, pending = 0;
};

// Each call opens controller 0's node afresh. Segments of one download thus arrive through
// different descriptors, and the transfer has to continue across them.
int node()
{
    char path[64];
    std::snprintf(path, sizeof path, VT8_BSG_NODE_FORMAT, 0);
    return emutest::emu().open(path, O_RDWR);
}

// Sends one request and decodes its reply. With in set the data flows back: its size on entry is
// the length asked for, its content is replaced by what was read, and segment is ignored.
Answer send(uint8_t function, uint8_t action, uint32_t signature, uint32_t total, uint32_t offset,
            const std::vector<uint8_t>& segment, uint8_t msgFlags, std::vector<uint8_t>* in = nullptr)
{
    Mpi3CIRequest r{};
    r.header.function = function;
    r.Action = action;
    r.MsgFlags = msgFlags;
    r.Signature1 = signature;
    r.TotalImageSize = total;
    r.ImageOffset = offset;
    r.SegmentSize = static_cast<uint32_t>(in ? in->size() : segment.size());
    std::vector<uint8_t> message(sizeof r);
    std::memcpy(message.data(), &r, sizeof r);
    // The reply entry must come first, since it is read back as e[0] and the upload data as e[1].
    std::vector<Entry> e = {{VT8_BUF_TYPE_MPI_REPLY_OR_STATUS, std::vector<uint8_t>(28, 0)}};
    // Without data either way, as for an activation, no data entry is added and SegmentSize is 0.
    if (in)
        e.push_back({VT8_BUF_TYPE_DATA_IN, *in});
    else if (!segment.empty())
        e.push_back({VT8_BUF_TYPE_DATA_OUT, segment});
    Answer a;
    a.rc = emutest::sendMpi(node(), 0, e, message);
    // The reply proper starts after the entry's first 4 bytes, so the 28 bytes leave 24 for it.
    const uint8_t* reply = e[0].data.data() + 4;
    a.iocStatus = le16(reply + 10);
    a.logInfo = le32(reply + 12);
    a.flags = reply[16];
    a.pending = reply[18];
    if (in)
        *in = e[1].data;
    return a;
}

// The range is not checked: from + n must not exceed b.size().
std::vector<uint8_t> part(const std::vector<uint8_t>& b, size_t from, size_t n)
{
    return std::vector<uint8_t>(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(from + n));
}

constexpr uint8_t kLast = MPI3_CI_DOWNLOAD_MSGFLAGS_LAST_SEGMENT;

TEST(EmulatedFlash, SegmentsRefusalsActivationAndUpload)
{
    vttest::TempDir dir;
    // The child works on a copy, so nothing it saves can alter the shared fixture.
    dir.write("state.json", vttest::readFile(vttest::sourcePath("emulator/fixtures/raid.json")));
    const std::vector<uint8_t> app = fwtest::component("APP ", "8.12.2.0-00000-00001", 20000);
    const uint32_t total = static_cast<uint32_t>(app.size());
    const uint32_t sig = fwimage::kApp;
    // All requests run in one child and build on each other: what one leaves in progress or
    // pending decides the next answer, so their order matters.
    auto r = emutest::inChild(dir.file("state.json"), dir.file("log"), [&] {
        constexpr uint8_t D = MPI3_FUNCTION_CI_DOWNLOAD, U = MPI3_FUNCTION_CI_UPLOAD;
        // Refusals: the IOCStatus with its log information of type 3.
        struct Refusal {
            Answer a;
            uint16_t status;
            uint32_t log;
        } refusals[] = {
            {send(D, 1, fwimage::signatureWord("XYZW"), total, 0, part(app, 0, 16384), 0), 0x8007, 0x30010416},
            {send(D, 1, sig, total, 16384, part(app, 16384, total - 16384), kLast), 0x8008, 0x30010417},
            {send(D, 1, sig, total, 0, part(app, 0, 100), 0), 0x8007, 0x30010419},
            {send(D, 9, 0, 0, 0, {}, 0), 0x8007, 0x3001041F},
            {send(D, 2, 0, 0, 0, {}, 0), 0x8008, 0x30010420},
            {send(D, 5, 0, 0, 0, {}, 0), 0x8008, 0x30010445},
        };
        for (const Refusal& k : refusals) {
            EMU_CHECK(k.a.rc == 0);
            EMU_CHECK(k.a.iocStatus == k.status);
            EMU_CHECK(k.a.logInfo == k.log);
        }
        // A gap between segments ends the transfer.
        EMU_CHECK(send(D, 1, sig, total, 0, part(app, 0, 16384), 0).iocStatus == 0);
        // The first segment covers bytes 0 to 16383, so 16384 must come next; 16000 is refused.
        EMU_CHECK(send(D, 1, sig, total, 16000, part(app, 16000, 100), 0).logInfo == 0x30010414);
        // The right offset now gets the log information of a segment sent with no transfer begun,
        // which shows that the download must restart at 0.
        EMU_CHECK(send(D, 1, sig, total, 16384, part(app, 16384, total - 16384), kLast).logInfo == 0x30010417);
        // A bad CRC is found with the last segment.
        std::vector<uint8_t> bad = app;
        // The changed bit lies in the first segment, which is still accepted.
        bad[300] ^= 1;
        EMU_CHECK(send(D, 1, sig, total, 0, part(bad, 0, 16384), 0).iocStatus == 0);
        EMU_CHECK(send(D, 1, sig, total, 16384, part(bad, 16384, total - 16384), kLast).logInfo == 0x30010428);
        // In order: pending, then active after an online activation.
        Answer first = send(D, 1, sig, total, 0, part(app, 0, 16384), 0);
        EMU_CHECK(first.iocStatus == 0 && (first.flags & MPI3_CI_STATUS_DOWNLOAD_IN_PROGRESS));
        Answer done = send(D, 1, sig, total, 16384, part(app, 16384, total - 16384), kLast);
        EMU_CHECK(done.iocStatus == 0 && done.flags == 0x03 && done.pending == 1);
        // The same request was refused in the table above, when no image was pending.
        Answer active = send(D, 2, 0, 0, 0, {}, 0);
        EMU_CHECK(active.iocStatus == 0 && active.flags == 0x01 && active.pending == 0);
        // The boot copy holds it now, read in segments; past its end nothing.
        std::vector<uint8_t> read(16384), tail(total - 16384), beyond(16);
        EMU_CHECK(send(U, 0, sig, 0, 0, {}, 0, &read).iocStatus == 0);
        EMU_CHECK(send(U, 0, sig, 0, 16384, {}, 0, &tail).iocStatus == 0);
        read.insert(read.end(), tail.begin(), tail.end());
        EMU_CHECK(read == app);
        // Offset total is the first byte past the image.
        EMU_CHECK(send(U, 0, sig, 0, total, {}, 0, &beyond).iocStatus == 0x0007);
        std::vector<uint8_t> other(256), oem(256);
        EMU_CHECK(send(U, 0, sig, 0, 0, {}, MPI3_CI_UPLOAD_MSGFLAGS_COPY, &other).iocStatus == 0);
        EMU_CHECK(le32(other.data() + 24) == 1024);   // the replaced image, in the other copy
        EMU_CHECK(send(U, 0, fwimage::kOem, 0, 0, {}, 0, &oem).iocStatus == 0x0007);
        return emutest::failures();
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Every request of functions 6 and 7 is logged with its fields.
    const std::string log = vttest::readFile(dir.file("log"));
    // The last segment is 3872 bytes because the built image is 20256 long: 20256 - 16384.
    EXPECT_NE(log.find(R"("ci":{"action":1,"flags":128,"offset":16384,"segment":3872,"signature":"APP "})"),
              std::string::npos);
}

}  // namespace
