// The library command transport and the facade's shared command shapes,
// against a recording fake of the library entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cstring>
#include <vector>

#include "FakeLibrary.h"
#include "controller/Controller.h"
#include "transport/TransportHooks.h"
#include "controller/TriModeControllerExplorer.h"
#include "transport/Vt8ResponseData.h"
#include "datamgr/CtrlDataManager.h"
#include "facade/VantorumFacade.h"
#include "output/ResultReporter.h"

namespace {

// Sends one command to controller 7 and returns the code the facade made of the answer. The
// descriptor count comes from the list itself, so the two cannot disagree. Without a response area
// from the caller a local one is used, and it is gone on return; the tests then judge by the code,
// the fake's call record and the facade's and handler's static records.
uint32_t issue(uint16_t cmdType, uint16_t cmd, ArrayList<_VT8_DATA_BUF_T>& list, uint8_t* rsp = nullptr)
{
    uint8_t local[VT8_CMD_RSP_SIZE];
    return VantorumFacade::getInstance()->issueVantorumCmd(7, list.getCount(), cmdType, cmd, rsp ? rsp : local,
                                                          &list, 0, nullptr, 0);
}

// A DCMD of the frame and the empty placeholder only.
// The opcode the bare DCMD carries: one of the set commands that count a
// notice as done.
constexpr uint32_t kBareOpcode = 0x01090100;

// Sends two descriptors: the 112-byte frame and a null one of length 0. Frame and list live on
// this stack, so a handler has to read them during the call. The opcode matters to tests that ask
// afterwards which command the last status belongs to.
uint32_t issueBareDcmd(uint32_t opcode = kBareOpcode)
{
    VT8_DCMD_PASSTHRU_T frame{};
    frame.opcode = opcode;
    ArrayList<_VT8_DATA_BUF_T> list(4);
    list.add(VantorumFacade::getInstance()->makeDataBuf(&frame, 112, 1));
    list.add(VantorumFacade::getInstance()->makeDataBuf(nullptr, 0, 1));
    return issue(VT8_CMD_TYPE_MPI, VT8_DCMD_PASSTHRU, list);
}

// One sense answer and how often the command must be sent because of it. expectedSends includes
// the first send, so 31 means one send and 30 repeats.
struct RetryCase {
    const char* name;
    uint16_t cmd;
    std::vector<uint8_t> sense;
    size_t expectedSends;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of a dump of
// the struct's bytes.
void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }

class ScsiRetry : public ::testing::TestWithParam<RetryCase> {};

// The handler gives the same answer to every send, so a repeatable error ends only when the
// facade's own limit of repeats is reached.
TEST_P(ScsiRetry, RepeatsOnlyUnitAttentionAndAbortedCommand)
{
    const RetryCase& c = GetParam();
    fake::Library lib;
    lib.handler = [&c](LibCmdParam* p) {
        auto& scsi = p->cmdRsp.fwStatus.extStatus.scsiStat;
        p->cmdRsp.VTExtStat = VT8_EXT_STAT_SCSI;
        // 2 is the SCSI status CHECK CONDITION. It is also the code expected at the end, which
        // shows that the SCSI status becomes the result once the repeats are used up.
        scsi.scsiStatus = 2;
        scsi.senseDataLength = static_cast<uint32_t>(c.sense.size());
        // An empty vector may give a null data pointer, and memcpy must not be handed one even for
        // zero bytes. The NoSenseData row takes this path.
        if (!c.sense.empty())
            std::memcpy(scsi.senseData, c.sense.data(), c.sense.size());
        return fake::answer(p, VT8_STATUS_FW_SCSI_IO);
    };
    ArrayList<_VT8_DATA_BUF_T> list(4);
    VT8_SCSI_PASSTHRU_T record{};
    list.add(VantorumFacade::getInstance()->makeDataBuf(&record, sizeof(record), 1));
    list.add(VantorumFacade::getInstance()->makeDataBuf(nullptr, 0, 0));
    uint32_t code = issue(VT8_CMD_TYPE_MPI, c.cmd, list);
    EXPECT_EQ(lib.calls.size(), c.expectedSends);
    // One sleep lies between two sends and none follows the last: 31 sends make 30 sleeps, a
    // single send makes none.
    EXPECT_EQ(fake::Library::sleeps, c.expectedSends - 1);
    EXPECT_EQ(code, 2u);   // the last answer is decoded: CHECK CONDITION
}

// The rows separate what decides a repeat. The aborted command differs in its last sense number
// alone: 0x12 is repeated, 0x13 is not. The descriptor format holds the sense key in byte 1
// instead of byte 2 and must still be recognised. The last row reuses the unit attention sense
// with another command, so the command code counts as well as the sense data.
INSTANTIATE_TEST_SUITE_P(
    Transport, ScsiRetry,
    ::testing::Values(RetryCase{"UnitAttention", VT8_SCSI_PASSTHRU, fake::fixedSense(6, 0x29, 0), 31},
                      RetryCase{"AbortedCommand", VT8_SCSI_PASSTHRU, fake::fixedSense(0x0B, 0x0B, 0x12), 31},
                      RetryCase{"AbortedNoRetryCode", VT8_SCSI_PASSTHRU, fake::fixedSense(0x0B, 0x0B, 0x13), 1},
                      RetryCase{"DescriptorFormat", VT8_SCSI_PASSTHRU, {0x72, 0x06, 0x29, 0x00}, 31},
                      RetryCase{"IllegalRequest", VT8_SCSI_PASSTHRU, fake::fixedSense(5, 0x24, 0), 1},
                      RetryCase{"NoSenseData", VT8_SCSI_PASSTHRU, {}, 1},
                      RetryCase{"UnknownSenseFormat", VT8_SCSI_PASSTHRU, {0x7F, 0x06}, 1},
                      RetryCase{"NotScsiPassthrough", VT8_SMP_PASSTHRU, fake::fixedSense(6, 0x29, 0), 1}),
    [](const ::testing::TestParamInfo<RetryCase>& info) { return std::string(info.param.name); });

TEST(Transport, RetryStopsWhenTheDeviceRecovers)
{
    fake::Library lib;
    lib.handler = [&lib](LibCmdParam* p) {
        // The fake adds a call to its record before it runs the handler, so the size here counts
        // the current send. Sends one and two see 1 and 2 and fail, the third sees 3 and succeeds,
        // which gives the three calls and two sleeps checked below.
        if (lib.calls.size() < 3) {
            auto& scsi = p->cmdRsp.fwStatus.extStatus.scsiStat;
            p->cmdRsp.VTExtStat = VT8_EXT_STAT_SCSI;
            scsi.scsiStatus = 2;
            scsi.senseDataLength = 18;
            // Fixed-format sense data: 0x70 in byte 0 names the format and the low bits of byte 2
            // hold the key, here 6 for unit attention, a condition that is repeated.
            scsi.senseData[0] = 0x70;
            scsi.senseData[2] = 6;
            return fake::answer(p, VT8_STATUS_FW_SCSI_IO);
        }
        p->cmdRsp.VTExtStat = VT8_EXT_STAT_SCSI;   // the response area was cleared before this send
        return fake::answer(p, 0);
    };
    ArrayList<_VT8_DATA_BUF_T> list(4);
    EXPECT_EQ(issue(VT8_CMD_TYPE_MPI, VT8_SCSI_PASSTHRU, list), 0u);
    EXPECT_EQ(lib.calls.size(), 3u);
    EXPECT_EQ(fake::Library::sleeps, 2u);
}

// Five descriptors are one more than the list was created for, so this covers both the growth of
// the list and a packet whose size depends on its descriptor count.
TEST(Transport, PacketCarriesArgumentsAndEveryDescriptor)
{
    fake::Library lib;
    std::vector<uint8_t> seen;
    // The whole packet is copied while the handler runs, with its size worked out from its own
    // descriptor count. The checks after the call then do not depend on how long the sender keeps
    // the packet.
    lib.handler = [&seen](LibCmdParam* p) {
        const uint8_t* raw = reinterpret_cast<const uint8_t*>(p);
        seen.assign(raw, raw + vt8LibCmdParamSize(p->numDataBufElements));
        return fake::answer(p, 0);
    };
    ArrayList<_VT8_DATA_BUF_T> list(4);
    uint8_t buffers[5][8] = {};
    for (unsigned i = 0; i < 5; ++i)
        list.add(VantorumFacade::getInstance()->makeDataBuf(buffers[i], 8, 1 + (i % 2)));
    // Created for 4, the list doubles to 8 on the fifth add. The packet must still carry 5
    // descriptors, the count and not the capacity.
    EXPECT_EQ(list.getCapacity(), 8u);
    uint8_t rsp[VT8_CMD_RSP_SIZE];
    // Each byte holds its own position plus one. Stored little-endian, the lowest byte comes
    // first, so smallParams[0] is 1 and smallParams[7] is 8; a swapped or shifted copy would show.
    uint64_t small = 0x0807060504030201ull;
    // The type and command are given with bits above their packet fields: 0x1FF03 keeps 0x03 in 8
    // bits and 0x10302 keeps 0x0302 in 16.
    uint32_t code = VantorumFacade::getInstance()->issueVantorumCmd(9, 5, 0x1FF03, 0x10302, rsp, &list, small,
                                                                    nullptr, 0);
    EXPECT_EQ(code, 0u);
    ASSERT_EQ(seen.size(), 1608u);
    const LibCmdParam* p = reinterpret_cast<const LibCmdParam*>(seen.data());
    EXPECT_EQ(p->ctrlId, 9u);
    EXPECT_EQ(p->numDataBufElements, 5u);
    EXPECT_EQ(p->cmdType, 0x03);     // truncated to 8 bits
    EXPECT_EQ(p->cmd, 0x0302);       // truncated to 16 bits
    EXPECT_EQ(p->smallParams[0], 1);
    EXPECT_EQ(p->smallParams[7], 8);
    for (unsigned i = 0; i < 5; ++i) {
        EXPECT_EQ(p->databuf[i].u.address, reinterpret_cast<uint64_t>(buffers[i]));
        EXPECT_EQ(p->databuf[i].flags, 1 + (i % 2));
    }
}

TEST(Transport, NonzeroLibraryAnswerWithoutStatusIsAFailure)
{
    fake::Library lib;
    // The handler returns the number directly instead of going through fake::answer, so the return
    // value is the sole sign of failure. The facade has to use it as the code and still find its
    // message text.
    lib.handler = [](LibCmdParam*) { return 0x1000000Cu; };   // VTStatus left 0
    ArrayList<_VT8_DATA_BUF_T> list(4);
    EXPECT_EQ(issue(VT8_CMD_TYPE_CTRL, VT8_GET_PCI_INFO, list), 0x1000000Cu);
    EXPECT_EQ(ResponseHandler::record()->message, "Memory allocation failed");

    // No library entry stored at all: the explorer answers 1.
    TriModeControllerExplorer::getInstance()->resetForTests();
    // With no entry to call, the send has to end inside the facade. The count is taken after the
    // reset and must not move, which shows that the 1 did not come from the fake.
    size_t before = lib.calls.size();
    EXPECT_EQ(issue(VT8_CMD_TYPE_CTRL, VT8_GET_PCI_INFO, list), 1u);
    EXPECT_EQ(lib.calls.size(), before);
}

// fwStatus is the firmware's own status and ext the first byte of its extended status. restart is
// the value ResultReporter must hold afterwards, 0 when no restart was noted.
struct RestartCase {
    const char* name;
    uint16_t fwStatus;
    uint8_t ext;
    uint32_t code;
    uint8_t restart;
    const char* message;
};

void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.name; }


class PendingRestart : public ::testing::TestWithParam<RestartCase> {};

// An extended status of 2 or 3 turns into success plus a recorded restart when the firmware's own
// status is 1. Under status 2 the same reason leaves the failure standing and records no restart.
TEST_P(PendingRestart, RebootOrResetBecomesSuccessWithNotice)
{
    const RestartCase& c = GetParam();
    fake::Library lib;
    lib.handler = [&c](LibCmdParam* p) {
        // The initializer sets byte 0 and leaves the other seven at zero.
        const uint8_t ext[8] = {c.ext};
        return fake::dcmdFailure(p, c.fwStatus, ext);
    };
    // The restart value is static and outlives a test. It is cleared before the send so that a 0
    // means nothing was recorded, and again at the end so that later tests do not inherit it.
    ResultReporter::setRestartRequired(0);
    EXPECT_EQ(issueBareDcmd(), c.code);
    EXPECT_EQ(ResultReporter::getRestartRequired(), c.restart);
    EXPECT_EQ(ResponseHandler::record()->message, c.message);
    ResultReporter::setRestartRequired(0);
}

// OtherInformation keeps code 1 because its information is neither 2 nor 3. RebootReasonOnFailure
// still gets the reboot text: the message follows the reason even where the result stays a
// failure.
INSTANTIATE_TEST_SUITE_P(
    Transport, PendingRestart,
    ::testing::Values(RestartCase{"Reboot", 1, 2, 0, 2, "Reboot the system"},
                      RestartCase{"ControllerReset", 1, 3, 0, 3, "A [STR_CTRL_OBJ] reset is required"},
                      RestartCase{"OtherInformation", 1, 1, 1, 0, "No data"},
                      RestartCase{"RebootReasonOnFailure", 2, 2, 2, 0, "Reboot the system"}),
    [](const ::testing::TestParamInfo<RestartCase>& info) { return std::string(info.param.name); });

// Reboot (2), controller reset (3) and halted firmware (34) are notices only
// when the decoding took the code from the firmware's extended status; the
// firmware's own status of the same number is a failure.
TEST(Transport, ANoticeIsACodeTakenFromTheExtendedStatus)
{
    // The returned code alone cannot settle the question: rows one and four both give 2, yet only
    // the fourth is a notice. An empty ext means eight zero bytes, which is no reason at all. In
    // the hardware error rows bytes 2 and 3 hold the drive id, and 0xFFFF there stands for no
    // drive.
    struct Case {
        const char* what;
        uint16_t fwStatus;
        std::vector<uint8_t> ext;
        uint32_t code;
        bool notice;
    } cases[] = {
        {"refused, no reason", 2, {}, 2, false},
        {"hardware error, no reason, no drive", 3, {0, 0, 0xFF, 0xFF}, 3, false},
        {"a status of its own numbered 34", 34, {}, 34, false},
        {"refused with the reboot reason", 2, {2}, 2, true},
        {"hardware error with the reset reason", 3, {3, 0, 0xFF, 0xFF}, 3, true},
        {"refused with the halted reason", 2, {34}, 34, true},
        {"done, with the halted information", 1, {34}, 34, true},
        {"refused with another reason", 2, {9}, 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake::Library lib;
        lib.handler = [&c](LibCmdParam* p) {
            uint8_t ext[8] = {};
            std::copy(c.ext.begin(), c.ext.end(), ext);
            return fake::dcmdFailure(p, c.fwStatus, ext);
        };
        // lastStatusIsNotice looks at what the last command left behind, so it has to be asked
        // before another command is sent.
        const uint32_t code = issueBareDcmd();
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(VantorumFacade::lastStatusIsNotice(static_cast<int>(code), kBareOpcode), c.notice);
        // The answer of another command is no notice for this one.
        EXPECT_FALSE(VantorumFacade::lastStatusIsNotice(static_cast<int>(code), kBareOpcode + 0x100));
    }
}

// The same number from different layers: each keeps the layer it came from
// and the firmware command it answered, and only the firmware's extended
// status carries a meaning such as a notice or a scan's "locked foreign
// configuration present".
TEST(Transport, AStatusKeepsItsOriginAndItsRequest)
{
    // Each answer function builds a full reply as one layer would give it. Every failing row ends
    // in code 4, so the number cannot tell them apart and the origin must.
    struct Case {
        const char* what;
        std::function<uint32_t(LibCmdParam*)> answer;
        uint32_t code;
        StatusOrigin origin;
    } cases[] = {
        {"the driver's EINTR",
         [](LibCmdParam* p) {
             p->cmdRsp.comStatus = 4;
             return fake::answer(p, VT8_STATUS_IOCTL_FAILED);
         },
         4, StatusOrigin::Driver},
        {"the IOC's internal error",
         [](LibCmdParam* p) {
             p->cmdRsp.VTExtStat = VT8_EXT_STAT_RAID_MGMT;
             p->cmdRsp.fwStatus.IOCStatus = 4;
             return fake::answer(p, 0x40000004);
         },
         4, StatusOrigin::Ioc},
        {"the firmware's own error",
         [](LibCmdParam* p) {
             const uint8_t none[8] = {};
             return fake::dcmdFailure(p, 4, none);
         },
         4, StatusOrigin::Firmware},
        {"the firmware's reason: a locked foreign configuration",
         [](LibCmdParam* p) {
             const uint8_t locked[8] = {4};
             return fake::dcmdFailure(p, 2, locked);
         },
         4, StatusOrigin::FirmwareExtended},
        {"success", [](LibCmdParam* p) { return fake::answer(p, 0); }, 0, StatusOrigin::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake::Library lib;
        lib.handler = c.answer;
        // An opcode other than the default is sent, so the recorded one must come from this frame.
        EXPECT_EQ(issueBareDcmd(0x04090100), c.code);
        const VantorumFacade::CommandOutcome& last = VantorumFacade::lastOutcome();
        EXPECT_EQ(last.code, c.code);
        EXPECT_EQ(last.origin, c.origin);
        EXPECT_EQ(last.opcode, 0x04090100u);
        // For every failing row the code and the opcode both match the question. The origin alone
        // decides, and the answer is true just for the row whose 4 came from the extended status.
        EXPECT_EQ(VantorumFacade::lastIsExtendedStatus(0x04090100, 4), c.origin == StatusOrigin::FirmwareExtended);
        // The same code asked for under a different opcode must be denied, even in the row where
        // the origin fits.
        EXPECT_FALSE(VantorumFacade::lastIsExtendedStatus(0x04090400, 4));
    }
}

// The handler never writes to the reply buffer or marks it filled. Any change in it is therefore
// the facade's clearing.
TEST(Transport, UnfilledReplyBuffersClearedAfterSuccessAndExtendedStatusFour)
{
    fake::Library lib;
    uint16_t fwStatus = 0;
    lib.handler = [&fwStatus](LibCmdParam* p) {
        // Only the pass with status 2 carries extended status 4. The pass with status 8 sends
        // zeros here, so its buffer is expected to stay as it was.
        const uint8_t ext[8] = {static_cast<uint8_t>(fwStatus == 2 ? 4 : 0)};
        if (fwStatus == 0) {
            p->cmdRsp.VTExtStat = VT8_EXT_STAT_RAID_MGMT;
            return fake::answer(p, 0);
        }
        return fake::dcmdFailure(p, fwStatus, ext);
    };
    for (uint16_t status : {uint16_t(0), uint16_t(2), uint16_t(8)}) {
        fwStatus = status;
        // Filled with 0xAA because a buffer of zeros could not show whether it was cleared.
        std::vector<uint8_t> reply(32, 0xAA);
        VT8_DCMD_PASSTHRU_T frame{};
        ArrayList<_VT8_DATA_BUF_T> list(4);
        list.add(VantorumFacade::getInstance()->makeDataBuf(&frame, 112, 1));
        list.add(VantorumFacade::getInstance()->makeDataBuf(nullptr, 0, 1));
        list.add(VantorumFacade::getInstance()->makeDataBuf(reply.data(), 32, 2));
        issue(VT8_CMD_TYPE_MPI, VT8_DCMD_PASSTHRU, list);
        // Status 2 carries extended status 4 (cleared); status 8 does not use it (kept).
        EXPECT_EQ(reply[0], status == 8 ? 0xAA : 0x00) << "DCMD status " << status;
    }
}

TEST(Facade, ControllerListBypassesDecoding)
{
    fake::Library lib;
    lib.handler = [](LibCmdParam* p) {
        fake::buffer(p, 0)[0] = VT8_HEADER_FILLED_ARRAY;
        // Byte 2 claims three entries, but the placed count in byte 4 stays 0. The 8 header bytes
        // reported as arrived are then enough, and the list is accepted.
        fake::buffer(p, 0)[2] = 3;
        fake::buffer(p, 0)[6] = 32;
        p->cmdRsp.dataBufStatus.dataBuffer[0].length = 8;
        return fake::answer(p, 0);
    };
    fw::HeldAnswer list;
    EXPECT_EQ(VantorumFacade::getInstance()->getControllerList(&list), 0u);
    ASSERT_TRUE(list);
    EXPECT_EQ(list.bytes()[2], 3);
    EXPECT_EQ(list.arrived(), 8u);
    ASSERT_EQ(lib.calls.size(), 1u);
    EXPECT_EQ(lib.calls[0].cmd, VT8_GET_CTRL_LIST);
    EXPECT_EQ(lib.calls[0].buffers[0].length, 1024u);
    EXPECT_EQ(lib.calls[0].buffers[0].flags, 2u);
}

// A controller list that claims entries past what arrived is a failed read
// of it, never entries read from the rest of its buffer.
TEST(Facade, ControllerListHeldToWhatArrived)
{
    fake::Library lib;
    lib.handler = [](LibCmdParam* p) {
        uint8_t* b = fake::buffer(p, 0);
        b[0] = VT8_HEADER_FILLED_ARRAY;
        // Byte 2 is the claimed count and byte 4 the placed one, with 32 bytes per entry from byte
        // 6. Two entries need 8 + 64 = 72 bytes, but only 40 are reported as arrived, so the read
        // must fail and the handle stay empty.
        b[2] = b[4] = 2;
        b[6] = 32;
        p->cmdRsp.dataBufStatus.dataBuffer[0].length = 8 + 32;
        return fake::answer(p, 0);
    };
    fw::HeldAnswer list;
    EXPECT_EQ(VantorumFacade::getInstance()->getControllerList(&list), VT8_STATUS_DATA_BUF_LENGTH);
    EXPECT_FALSE(list);
}

TEST(Facade, QueryListResizesByValidBits)
{
    // The three counts sit around the point where the first buffer is full. 8160 bits take 1020
    // bytes, and with 4 bytes ahead of them exactly fill 1024. 8161 bits need 1021 bytes, which
    // comes to 1025 and is rounded up to 1028, so the command is sent again. Zero bits must still
    // yield an answer.
    for (uint16_t bits : {uint16_t(0), uint16_t(8160), uint16_t(8161)}) {
        fake::Library lib;
        lib.handler = [bits](LibCmdParam* p) {
            std::memcpy(fake::buffer(p, 2), &bits, 2);
            fake::markFilled(p, 2);
            return fake::answer(p, 0);
        };
        KV8_QUERY_BLOCK query{};
        query.b[0] = 16;
        query.b[1] = 0x55;   // not sent
        query.b[4] = 6;
        fw::HeldAnswer bitmap;
        EXPECT_EQ(VantorumFacade::getInstance()->getQueryList(3, &bitmap, query), 0u);
        ASSERT_TRUE(bitmap);
        size_t issues = bits == 8161 ? 2 : 1;
        ASSERT_EQ(lib.calls.size(), issues) << bits;
        EXPECT_EQ(lib.calls.back().buffers[2].length, bits == 8161 ? 1028u : 1024u);
        EXPECT_EQ(lib.calls.back().opcode, 0x00010000u);
        EXPECT_EQ(lib.calls.back().queryType, 16);
    }
}

// A failed first read ends the matter: there is one send, no second one with a larger buffer, and
// the handle is left empty.
TEST(Facade, FailedQueryListFreesTheAnswer)
{
    fake::Library lib;
    lib.handler = [](LibCmdParam* p) {
        const uint8_t ext[8] = {};
        return fake::dcmdFailure(p, 0x86, ext);
    };
    fw::HeldAnswer bitmap;
    EXPECT_EQ(VantorumFacade::getInstance()->getQueryList(3, &bitmap, KV8_QUERY_BLOCK{}), 0x86u);
    EXPECT_FALSE(bitmap);
    EXPECT_EQ(lib.calls.size(), 1u);
}

TEST(Facade, ControllerInfoReissuesForLargeReceptacleArray)
{
    // 42 receptacles of 24 bytes fill 1016 bytes; 43 need 1040.
    for (uint16_t count : {uint16_t(42), uint16_t(43)}) {
        fake::Library lib;
        lib.handler = [count](LibCmdParam* p) {
            uint8_t* r = fake::buffer(p, 4);
            r[0] = VT8_HEADER_FILLED_ARRAY;
            uint16_t size = 24;
            // The handler places only what fits, as the second read is meant to cure. With 1024
            // bytes, (1024 - 8) / 24 gives 42, so a claim of 43 is first answered with 42 placed.
            // With 1040 bytes, 1032 / 24 gives 43 and the list is whole.
            const uint16_t placed = std::min<uint16_t>(count, static_cast<uint16_t>((p->databuf[4].length - 8) / size));
            std::memcpy(r + 2, &count, 2);
            std::memcpy(r + 4, &placed, 2);
            std::memcpy(r + 6, &size, 2);
            fake::buffer(p, 2)[0] = 0x39;
            // Descriptors 0 and 1 are the frame and the empty placeholder; 2 to 7 are the reply
            // buffers. Each must be marked as filled, since the facade clears unfilled reply
            // buffers after a success and would wipe the receptacle header too.
            for (unsigned i = 2; i < 8; ++i)
                fake::markFilled(p, i);
            return fake::answer(p, 0);
        };
        // The caller provides these five buffers and their sizes must match the descriptor
        // lengths, 336 and 216 among those checked below. The receptacle list is different: its
        // size is known only after an answer, so it comes back in a handle.
        std::vector<uint8_t> st(336), dy(216), oem(48), sm(336), dm(216);
        uint8_t *pst = st.data(), *pdy = dy.data(), *poem = oem.data(), *psm = sm.data(), *pdm = dm.data();
        fw::HeldAnswer receptacles;
        EXPECT_EQ(VantorumFacade::getInstance()->getControllerInfo(1, &pst, &pdy, &receptacles, &poem, &psm, &pdm), 0u);
        ASSERT_EQ(lib.calls.size(), count == 43 ? 2u : 1u);
        const fake::Call& last = lib.calls.back();
        ASSERT_EQ(last.buffers.size(), 8u);
        EXPECT_EQ(last.buffers[1].u.address, 0u);
        EXPECT_EQ(last.buffers[4].length, count == 43 ? 1040u : 1024u);
        EXPECT_EQ(last.buffers[2].length, 336u);
        EXPECT_EQ(last.buffers[7].length, 216u);
    }
}

TEST(CtrlDataManagerPage, HeaderThenPage)
{
    fake::Library lib;
    fake::Firmware fw;
    fake::Controller c;
    c.ctrlId = 4;
    c.sasAddress = 0x500605B00000AB00ull;
    fw.controllers.push_back(c);
    // std::ref keeps the handler tied to this firmware object; assigning the object itself would
    // store a copy of it.
    lib.handler = std::ref(fw);
    TriModeCtrlId id(4, 0, 0, 0, 2, 1, 0, "", 0, 0, 0, 255, 0, "");
    Controller* controller = TriModeController::create(&id);
    uint8_t* page = nullptr;
    uint32_t pageBytes = 0;
    EXPECT_EQ(CtrlDataManager::getInstance(controller)->getManufacturingPage(5, 2, 1, &page, 0, &pageBytes), 0u);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(pageBytes, 28u);
    uint64_t sas;
    std::memcpy(&sas, page + 16, 8);
    EXPECT_EQ(sas, 0x500605B00000AB00ull);
    ASSERT_EQ(lib.calls.size(), 2u);
    EXPECT_EQ(lib.calls[0].buffers[1].length, 10u);
    // The first read fetches only a 10-byte header. Its length field counts 4-byte words, so 7
    // words make the 28 bytes of the second read and of the returned page.
    EXPECT_EQ(lib.calls[1].buffers[1].length, 28u);   // page length 7 words
    // The page belongs to the caller and is released with delete[]. The data manager made for this
    // controller is then dropped before the controller itself is released.
    delete[] page;
    CtrlDataManager::freeAll();
    controller->release();
}

// Both parts stop after the header. A length of 0 gives 0xFFFFFFFF, a failed header gives the IOC
// status 0x22, and neither sends the second read, so the call count goes from 1 to 2 over the two
// attempts. The page pointer stays null both times.
TEST(CtrlDataManagerPage, ZeroLengthOrFailedHeaderGivesNoPage)
{
    fake::Library lib;
    uint32_t headerStatus = 0;
    // headerStatus is captured by reference, so setting it later switches the same handler from
    // the empty header to the failing one.
    lib.handler = [&headerStatus](LibCmdParam* p) {
        if (headerStatus) {
            p->cmdRsp.VTExtStat = VT8_EXT_STAT_CONFIG_PAGE;
            p->cmdRsp.fwStatus.IOCStatus = 0x22;
            return fake::answer(p, headerStatus);
        }
        return fake::answer(p, 0);   // header with PageLength 0
    };
    TriModeCtrlId id(4, 0, 0, 0, 2, 1, 0, "", 0, 0, 0, 255, 0, "");
    Controller* controller = TriModeController::create(&id);
    uint8_t* page = nullptr;
    EXPECT_EQ(CtrlDataManager::getInstance(controller)->getManufacturingPage(5, 2, 1, &page, 0), 0xFFFFFFFFu);
    EXPECT_EQ(page, nullptr);
    EXPECT_EQ(lib.calls.size(), 1u);
    headerStatus = VT8_STATUS_FW_CONFIG_PAGE;
    EXPECT_EQ(CtrlDataManager::getInstance(controller)->getManufacturingPage(5, 2, 1, &page, 0), 0x22u);
    EXPECT_EQ(page, nullptr);
    EXPECT_EQ(lib.calls.size(), 2u);
    CtrlDataManager::freeAll();
    controller->release();
}

}  // namespace

// ---- drive lookups while a reply is being decoded ----------------------------

namespace {

// The id is 7 because issue() sends to controller 7; findController would give null for another
// number and no drive could be looked up.
TriModeCtrlId lookupId(7, 0, 0, 0, 2, 1, 0, "", 0, 0, 0, 255, 0, "");
// Kept at namespace scope because findController receives only a controller id and has no other
// way to reach the object. It is set for the length of one issueWithNestedLookups call.
Controller* lookupController = nullptr;
Controller* findController(uint32_t ctrlId) { return ctrlId == 7 ? lookupController : nullptr; }

// Finds drive 6 at enclosure 5, slot 3 after sending a library command of
// its own, as the drive manager's configuration refresh does.
int locateWithNestedCommand(Controller*, uint16_t persistentId, uint16_t* enclosure, uint16_t* slot)
{
    // The nested command has its own list and response area, so what it can disturb is the shared
    // static record of the last command, which is what the tests look at. Its return value is
    // ignored on purpose.
    ArrayList<_VT8_DATA_BUF_T> list(4);
    uint8_t rsp[VT8_CMD_RSP_SIZE];
    VantorumFacade::getInstance()->issueVantorumCmd(7, 0, VT8_CMD_TYPE_CTRL, VT8_GET_PCI_INFO, rsp, &list, 0, nullptr, 0);
    // For other drives -1 reports that no place was found, and the message then names the
    // persistent id instead of enclosure and slot.
    if (persistentId != 6)
        return -1;
    *enclosure = 5;
    *slot = 3;
    return 0;
}

// A bare DCMD while drive lookups go through locateWithNestedCommand.
uint32_t issueWithNestedLookups()
{
    lookupController = TriModeController::create(&lookupId);
    setControllerLookup(findController);
    setDriveLocator(locateWithNestedCommand);
    const uint32_t code = issueBareDcmd();
    // Both hooks are taken out before the release, so no later decoding can reach the controller
    // through them.
    setDriveLocator(nullptr);
    setControllerLookup(nullptr);
    lookupController->release();
    return code;
}

// ext holds the leading bytes of the extended status and the rest are zero. code and message are
// those of the outer command, after the nested one has come and gone.
struct LookupCase {
    const char* name;
    uint16_t fwStatus;
    std::vector<uint8_t> ext;
    uint32_t code;
    const char* message;
};

void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

class DriveLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(DriveLookup, RecordRestoredAfterNestedCommands)
{
    const LookupCase& c = GetParam();
    fake::Library lib;
    lib.handler = [&c](LibCmdParam* p) {
        // The handler tells the two commands apart by their command code. The nested one always
        // fails, so a record that was not restored would show its text or code instead of the
        // outer command's.
        if (p->cmd == VT8_GET_PCI_INFO)
            return fake::answer(p, 0x10000003);   // the nested command fails with a text of its own
        uint8_t ext[8] = {};
        std::copy(c.ext.begin(), c.ext.end(), ext);
        return fake::dcmdFailure(p, c.fwStatus, ext);
    };
    EXPECT_EQ(issueWithNestedLookups(), c.code);
    EXPECT_EQ(ResponseHandler::record()->message, c.message);
    EXPECT_EQ(ResponseHandler::record()->errorType, "DCMD");
    EXPECT_EQ(ResponseHandler::record()->errorCode, static_cast<int32_t>(c.code));
}

// The drive lookup of a hardware error sends commands of its own; a notice
// one of them met is not the failing command's.
TEST(DriveLookupNotice, TheLookupLendsNoNoticeToTheFailure)
{
    fake::Library lib;
    lib.handler = [](LibCmdParam* p) {
        // The nested command is refused with the controller reset reason, 3, while the outer one
        // fails with its own status 3 and no reason. The numbers are equal, so an origin left over
        // from the nested command would make the outer failure look like a notice.
        if (p->cmd == VT8_GET_PCI_INFO) {
            const uint8_t reset[8] = {3};
            return fake::dcmdFailure(p, 2, reset);
        }
        // Byte 0 is 0, so there is no reason and the code stays 3. Byte 2 names drive 6, which
        // makes the decoder call the locator.
        const uint8_t drive6[8] = {0, 0, 6, 0};
        return fake::dcmdFailure(p, 3, drive6);
    };
    EXPECT_EQ(issueWithNestedLookups(), 3u);
    EXPECT_EQ(ResponseHandler::record()->message, "Enclosure Persistent Id:5, Slot Number:3");
    EXPECT_FALSE(VantorumFacade::lastStatusIsNotice(3, 0));
}

// The position of the drive id depends on the status. For 9 and 3 it starts at byte 2, for 11 and
// 12 at byte 4. Under 9 byte 0 is the sequence number, 7, and the code stays 9; under 3 a nonzero
// byte 0 is a reason and replaces the code, giving 8. Drive 8 is unknown to the locator, so that
// row shows the fallback text.
INSTANTIATE_TEST_SUITE_P(
    Decoding, DriveLookup,
    ::testing::Values(
        LookupCase{"SeqNumDriveFound", 9, {7, 0, 6, 0, 2}, 9,
                   "Check the configuration and retry the operation. Enclosure Persistent Id:5, Slot Number:3, Sequence Number:7"},
        LookupCase{"SeqNumDriveMissing", 9, {7, 0, 8, 0, 2}, 9,
                   "Check the configuration and retry the operation. PD Persistent Id:8, sequence number:7"},
        LookupCase{"HwErrorDriveFound", 3, {8, 0, 6, 0}, 8,
                   "The requested operation is not possible because an error is detected on the [STR_PD_OBJ].Enclosure Persistent Id:5, Slot Number:3"},
        LookupCase{"PdUnsupportedDriveFound", 11, {0, 0, 0, 0, 6, 0, 2, 0}, 11,
                   "The requested command is not supported for the PD.  Enclosure Persistent Id:5, Slot Number:3  Operation type Rebuild operation"},
        LookupCase{"LdUnsupportedDriveFound", 12, {0, 0, 4, 0, 6, 0, 0, 0}, 12,
                   "The requested command is not supported for the Virtual Drive.  Enclosure Persistent Id:5 Slot Number:3."}),
    [](const ::testing::TestParamInfo<LookupCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

TEST(Facade, FunctionListReissuedOnlyWhenFunctionsExist)
{
    // issues is the number of sends expected; the two lengths are those of the last send.
    struct Reply {
        uint16_t functions, functionSize, masks, maskSize;
        size_t issues;
        uint32_t listLength, maskLength;
    };
    // A list needs 8 bytes plus count times size. 4 * 128 + 8 = 520 fits the first buffer of 1024,
    // so one send is enough. 20 * 96 + 8 = 1928 does not, and both lists are read again at that
    // size. In the last row no functions need just the 8 header bytes, while 40 masks need 3848.
    const Reply replies[] = {
        {4, 128, 4, 128, 1, 1024, 1024},
        {20, 96, 20, 96, 2, 1928, 1928},
        // No functions, but a mask list that does not fit its buffer: read
        // again all the same, each list with room for what it claims.
        {0, 96, 40, 96, 2, 8, 3848},
    };
    for (const Reply& r : replies) {
        fake::Library lib;
        lib.handler = [&r](LibCmdParam* p) {
            uint8_t* list = fake::buffer(p, 2);
            uint8_t* mask = fake::buffer(p, 3);
            list[0] = mask[0] = VT8_HEADER_FILLED_ARRAY;
            // Each answer places what its buffer has room for.
            auto placed = [p](unsigned i, uint16_t count, uint16_t size) {
                return std::min<uint16_t>(count, static_cast<uint16_t>((p->databuf[i].length - 8) / size));
            };
            // For 20 entries of 96 bytes the first answer places (1024 - 8) / 96 = 10 and the
            // second (1928 - 8) / 96 = 20. With a buffer of 8 bytes the division gives 0, which
            // suits an empty list.
            const uint16_t listPlaced = placed(2, r.functions, r.functionSize);
            const uint16_t maskPlaced = placed(3, r.masks, r.maskSize);
            std::memcpy(list + 2, &r.functions, 2);
            std::memcpy(list + 4, &listPlaced, 2);
            std::memcpy(list + 6, &r.functionSize, 2);
            std::memcpy(mask + 2, &r.masks, 2);
            std::memcpy(mask + 4, &maskPlaced, 2);
            std::memcpy(mask + 6, &r.maskSize, 2);
            fake::markFilled(p, 2);
            fake::markFilled(p, 3);
            return fake::answer(p, 0);
        };
        fw::HeldAnswer functions, masks;
        EXPECT_EQ(VantorumFacade::getInstance()->getControllerFunctionInfo(2, &functions, &masks), 0u);
        ASSERT_EQ(lib.calls.size(), r.issues) << r.functions;
        EXPECT_EQ(lib.calls.back().opcode, 0x06010000u);
        EXPECT_EQ(lib.calls.back().buffers[2].length, r.listLength);
        EXPECT_EQ(lib.calls.back().buffers[3].length, r.maskLength);
        EXPECT_TRUE(functions);
        EXPECT_TRUE(masks);
    }
}

// The reference is written on success only, so a caller can keep its old value through a failed
// read.
TEST(Facade, ControllerReferenceKeptWhenTheReadFails)
{
    fake::Library lib;
    bool fail = false;
    lib.handler = [&fail](LibCmdParam* p) {
        if (fail) {
            const uint8_t ext[8] = {};
            return fake::dcmdFailure(p, 14, ext);
        }
        uint32_t ref = 0x00020007;
        // The reference lies at byte 8 of the 336-byte controller structure.
        std::memcpy(fake::buffer(p, 2) + 8, &ref, 4);
        fake::markFilled(p, 2);
        return fake::answer(p, 0);
    };
    uint32_t ref = 0;
    EXPECT_EQ(VantorumFacade::getInstance()->getUpdatedCtrlRef(1, &ref), 0u);
    EXPECT_EQ(ref, 0x00020007u);
    EXPECT_EQ(lib.calls.back().buffers[2].length, 336u);
    fail = true;
    // A value that differs from the earlier answer and from 0, so both a stale write and a
    // clearing would show.
    ref = 0x55;
    EXPECT_EQ(VantorumFacade::getInstance()->getUpdatedCtrlRef(1, &ref), 14u);
    EXPECT_EQ(ref, 0x55u);
}

}  // namespace

// A second answer that claims more bits than the buffer the first answer's
// count sized is a failed read of the query list: nothing is handed over.
TEST(Facade, QueryListClaimPastItsBufferIsAFailedRead)
{
    fake::Library lib;
    int call = 0;
    lib.handler = [&call](LibCmdParam* p) {
        // The first claim of 8161 bits leads to a buffer of 1028 bytes, whose 1024 bytes of bitmap
        // hold 8192 bits. The second answer then claims 60000, which would need 7500 bytes. The
        // read fails here instead of growing the buffer once more.
        uint16_t bits = ++call == 1 ? 8161 : 60000;
        std::memcpy(fake::buffer(p, 2), &bits, 2);
        fake::markFilled(p, 2);
        return fake::answer(p, 0);
    };
    fw::HeldAnswer bitmap;
    EXPECT_EQ(VantorumFacade::getInstance()->getQueryList(3, &bitmap, KV8_QUERY_BLOCK{}), VT8_STATUS_DATA_BUF_LENGTH);
    EXPECT_FALSE(bitmap);
    // The reason is kept with the last outcome, with the claimed bits and the buffer size in it,
    // because the returned code alone does not say which answer was too large.
    EXPECT_EQ(VantorumFacade::lastOutcome().unreadAnswer,
              "its answer claims 60000 bits, more than its buffer of 1028 bytes holds");
}
