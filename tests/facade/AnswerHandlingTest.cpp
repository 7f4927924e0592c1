// How facade methods take the answer: refused commands, controller
// reference reads that fail, arrays re-sized from the reply, the re-issue
// rules of single methods, and the lengths taken from device data.
#include "FacadeFixture.h"
#include "transport/Vt8ResponseData.h"
#include "tests/support/TestSupport.h"

namespace ftest {
namespace {

// A DCMD refused by the firmware with this status.
uint32_t refuse(LibCmdParam* p, uint16_t fwStatus)
{
    // The extended bytes stay zero, so the firmware status is the one thing the facade has to go
    // on. The foreign scan test below relies on this to tell status 4 apart from status 2 with a 4
    // in the extended bytes.
    const uint8_t ext[8] = {};
    return fake::dcmdFailure(p, fwStatus, ext);
}

// ---- set commands: the controller reference is read first ----------------

struct RefCase {
    // Becomes the suffix of the generated test name, so it must be unique within the suite and
    // hold only letters, digits and underscores.
    const char* name;
    // Takes the facade as an argument because the cases are built before a fixture exists; the
    // test passes f() in when it runs.
    std::function<uint32_t(VantorumFacadeKV*)> call;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// RefCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const RefCase& c, std::ostream* os) { *os << c.name; }

class RefReadFails : public FacadeTest, public ::testing::WithParamInterface<RefCase> {};

// Makes the controller reference read fail and then runs one set command. The command must return
// the status of that read unchanged, read the reference exactly once and send nothing, since a
// command issued with a stale or missing reference must not reach the controller.
TEST_P(RefReadFails, SendsNothingAndReturnsTheReadsStatus)
{
    refReadStatus = VT8_STATUS_CTRL_RESET_IN_PROGRESS;
    uint32_t ref = 0;
    // The expected status is asked of the facade itself instead of being written down here, so the
    // test checks that commands pass it on and does not depend on how the status is mapped.
    uint32_t expected = f()->getUpdatedCtrlRef(kCtrl, &ref);
    // A zero here would mean the read had succeeded, and the comparison below would then prove
    // nothing.
    ASSERT_NE(expected, 0u);
    // The direct call above has counted one read already; the counter starts again so that it
    // counts the command's reads alone.
    refReads = 0;
    EXPECT_EQ(GetParam().call(f()), expected);
    EXPECT_EQ(refReads, 1u);
    EXPECT_TRUE(sent.empty());
}

// A list with one element: the 16-bit values at offsets 2, 4 and 6 are the two counts, 1 and 1,
// and the element size, 8. With the 8-byte header that makes the 16 bytes of the array. It lives
// at namespace scope because the case lambdas capture nothing.
uint8_t speedArray[16] = {0, 0, 1, 0, 1, 0, 8, 0};
// The length at offset 4 says 8 bytes of data; with the record's 12-byte frame that is the full 20
// bytes.
uint8_t chainRecord[20] = {0, 0, 0, 0, 8};

// A new set command that reads the controller reference belongs in this list. Its arguments must
// be good enough to get as far as the reference read, because a call refused earlier would leave
// refReads at 0 and fail the test.
INSTANTIATE_TEST_SUITE_P(
    SetCommands, RefReadFails,
    ::testing::Values(
        RefCase{"setControllerPersonality", [](VantorumFacadeKV* f) { return f->setControllerPersonality(kCtrl, junkMbox()); }},
        RefCase{"setFactoryDefaultSettings", [](VantorumFacadeKV* f) { return f->setFactoryDefaultSettings(kCtrl); }},
        RefCase{"clearConfiguration", [](VantorumFacadeKV* f) { return f->clearConfiguration(kCtrl, junkMbox()); }},
        RefCase{"importForeignConfig", [](VantorumFacadeKV* f) { return f->importForeignConfig(kCtrl); }},
        RefCase{"issuePROperation", [](VantorumFacadeKV* f) { return f->issuePROperation(kCtrl, 0x01040400, junkMbox()); }},
        RefCase{"destroyCtrlLockKey", [](VantorumFacadeKV* f) { return f->destroyCtrlLockKey(kCtrl, junkMbox()); }},
        RefCase{"setKekHmacRekey", [](VantorumFacadeKV* f) { return f->setKekHmacRekey(kCtrl); }},
        RefCase{"clearSnapdump", [](VantorumFacadeKV* f) { return f->clearSnapdump(kCtrl); }},
        RefCase{"startEPackLearn", [](VantorumFacadeKV* f) { return f->startEPackLearn(kCtrl, junkMbox()); }},
        RefCase{"setSASPhyLinkspeedControl",
                [](VantorumFacadeKV* f) { return f->setSASPhyLinkspeedControl(kCtrl, speedArray, junkMbox()); }},
        RefCase{"importPsecCSR", [](VantorumFacadeKV* f) { return f->importPsecCSR(kCtrl, chainRecord, junkMbox()); }},
        RefCase{"setControllerFuncProfileInfo",
                [](VantorumFacadeKV* f) { return f->setControllerFuncProfileInfo(kCtrl, 3, 1); }},
        RefCase{"startAdapterDiag", [](VantorumFacadeKV* f) {
                    // The two answers live only as long as the call, which is enough because
                    // nothing is handed out when the reference read fails.
                    fw::HeldAnswer info, names;
                    return f->startAdapterDiag(kCtrl, &info, &names, junkMbox());
                }}),
    [](const ::testing::TestParamInfo<RefCase>& i) { return std::string(i.param.name); });

// Every buffer from first to last holds an empty list (a buffer the script
// leaves alone arrives whole, and a header of zeros is no list).
void emptyLists(LibCmdParam* p, unsigned first, unsigned last)
{
    // The last index is included: emptyLists(p, 4, 6) writes three headers.
    for (unsigned i = first; i <= last; ++i)
        putArray(bufOf(p, i), 0, 0, 0);
}

// ---- refused reads free what the facade allocated ------------------------

TEST_F(FacadeTest, RefusedReadsLeaveNoArrayBehind)
{
    // Each command in this test gets firmware status 3 and no data, so whatever a HeldAnswer still
    // held afterwards could only be a buffer the facade allocated and failed to release.
    answer = [](LibCmdParam* p, unsigned) { return refuse(p, 3); };
    fw::HeldAnswer a[5];
    EXPECT_EQ(f()->getEnclInfo(kCtrl, &a[0], &a[1], &a[2], &a[3], junkMbox(), &a[4]), 3u);
    for (const fw::HeldAnswer& p : a)
        EXPECT_FALSE(p);
    fw::HeldAnswer list;
    EXPECT_EQ(f()->getSASPhyConnectionsInfo(kCtrl, &list), 3u);
    EXPECT_FALSE(list);
    fw::HeldAnswer personalities;
    EXPECT_EQ(f()->getControllerPersonality(kCtrl, &personalities), 3u);
    EXPECT_FALSE(personalities);
    fw::HeldAnswer unlocked, locked;
    EXPECT_EQ(f()->scanForeignConfig(kCtrl, &unlocked, &locked), 3u);
    EXPECT_FALSE(unlocked);
    EXPECT_FALSE(locked);
    fw::HeldAnswer logs;
    EXPECT_EQ(f()->getLdBBMLogAll(kCtrl, &logs), 3u);
    EXPECT_FALSE(logs);
    // Five methods were called above, so five commands means one apiece.
    EXPECT_EQ(sent.size(), 5u) << "a refused first issue is never repeated";
}

// Unlike the reads above, this method gives its allocated buffer to the caller even when the
// firmware refuses. A caller that looks at the status and returns early would leak it.
TEST_F(FacadeTest, RefusedHostInformationStillHandsOverItsBuffer)
{
    answer = [](LibCmdParam* p, unsigned) { return refuse(p, 3); };
    uint8_t host[56];
    // The host record is the caller's own storage, while the null pointer below asks the facade to
    // allocate the second buffer, which is why only that one is deleted, with the array form.
    uint8_t* hostPtr = host;
    uint8_t* generic = nullptr;
    EXPECT_EQ(f()->getHostInformation(kCtrl, &hostPtr, &generic), 3u);
    ASSERT_NE(generic, nullptr);
    delete[] generic;
}

// Walks through the methods whose outputs behave differently after a refusal: some leave an empty
// buffer with the caller, some leave the caller's old contents untouched, and one hands out a
// record next to empty bitmaps.
TEST_F(FacadeTest, BuffersTheCallerKeepsAfterARefusal)
{
    answer = [](LibCmdParam* p, unsigned) { return refuse(p, 3); };
    KV8_DCMD_MBOX m{};
    uint8_t oce[16];
    fw::HeldAnswer drives;
    EXPECT_EQ(f()->getOCEInformation(kCtrl, oce, &drives, m), 3u);
    // A HeldAnswer is true when it holds a buffer, whether or not data came. Callers must look at
    // arrived() before they read, since here the buffer exists and 0 bytes of it are an answer.
    EXPECT_TRUE(drives);
    EXPECT_EQ(drives.arrived(), 0u);

    uint8_t records[6][72] = {};
    fw::HeldAnswer result;
    EXPECT_EQ(f()->createVirtualDisk(kCtrl, records[0], records[1], records[2], records[3], records[4], records[5],
                                     &result, m),
              3u);
    EXPECT_TRUE(result);
    EXPECT_EQ(result.arrived(), 0u);

    // An address that is never dereferenced, used as a marker: if it is still there afterwards,
    // the facade did not touch the caller's pointer.
    void* keyId = reinterpret_cast<void*>(1);
    fw::HeldAnswer refs;
    EXPECT_EQ(f()->getDriveKeyID(kCtrl, &keyId, &refs, m), 3u);
    EXPECT_EQ(keyId, reinterpret_cast<void*>(1));
    EXPECT_TRUE(refs);                  // the buffer stays the caller's,
    EXPECT_EQ(refs.arrived(), 0u);      // with nothing in it that arrived

    // The drive's units are the caller's only after success: what the
    // caller held stays.
    fw::HeldAnswer au[6];
    const uint8_t* kept[6];
    for (size_t i = 0; i < 6; ++i) {
        // Each holder starts with a buffer of its own, and its address is noted, so that both a
        // released and a swapped buffer would show up below.
        au[i].take(new uint8_t[8](), 8, 8);
        kept[i] = au[i].bytes();
    }
    uint8_t sizes[20] = {};
    EXPECT_EQ(f()->getDriveAUInfo(kCtrl, &au[0], &au[1], sizes, &au[2], m, &au[3], &au[4], &au[5], 1, 1), 3u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(au[i].bytes(), kept[i]);
        EXPECT_EQ(au[i].arrived(), 8u);
    }

    uint8_t* status = nullptr;
    fw::HeldAnswer maps[4];
    EXPECT_EQ(f()->getDPMStatus(kCtrl, &status, &maps[0], &maps[1], &maps[2], &maps[3]), 3u);
    // The status record is handed over despite the refusal and must be freed by the caller with
    // ::operator delete, not with delete[]; the four bitmaps stay empty.
    EXPECT_NE(status, nullptr);
    for (const fw::HeldAnswer& p : maps)
        EXPECT_FALSE(p);
    ::operator delete(status);
}

// With no virtual drive in the first answer there is nothing to fetch properties or parameters
// for, so the method stops after one command and leaves those two outputs without a buffer.
// Callers must test them before use even when the status is 0.
TEST_F(FacadeTest, VirtualDriveListWithoutDrivesHandsOutOnlyTheList)
{
    answer = [](LibCmdParam* p, unsigned) {
        emptyLists(p, 4, 6);
        return 0u;
    };
    fw::HeldAnswer lds, props, params;
    ASSERT_EQ(f()->getVDConfigInfo(kCtrl, &lds, &props, &params, 0), 0u);
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_TRUE(lds);
    EXPECT_FALSE(props);
    EXPECT_FALSE(params);
}

// The scan's "locked foreign configuration present" is the firmware's reason
// for the scan: the lists stand as filled, and a list larger than its first
// buffer is read again as after a success. The same number as the
// firmware's own status, or from the driver, is the scan's failure.
TEST_F(FacadeTest, ForeignScanKeepsBothListsOnlyForTheFirmwaresLockedReason)
{
    // All three cases end in the number 4, from three different sources. Only the way the failure
    // is reported separates them, so the facade has to look at the origin of the status and not at
    // its value.
    struct Case {
        const char* what;
        std::function<uint32_t(LibCmdParam*)> answer;
        bool kept;   // and read again: 200 drives need more than 1024 bytes
    } cases[] = {
        {"the reason: locked foreign drives present",
         [](LibCmdParam* p) {
             // Firmware status 2 with a 4 in the first extended byte: here the 4 is a reason that
             // goes with the status, not the status itself.
             const uint8_t locked[8] = {4};
             return fake::dcmdFailure(p, 2, locked);
         },
         true},
        {"the firmware's own status 4", [](LibCmdParam* p) { return refuse(p, 4); }, false},
        {"the driver's errno 4",
         [](LibCmdParam* p) {
             // Here the 4 sits in the driver's communication status and the call as a whole fails
             // as an ioctl error, so the firmware has said nothing about locked drives.
             p->cmdRsp.comStatus = 4;
             return fake::answer(p, VT8_STATUS_IOCTL_FAILED);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sent.clear();
        // The lists are written before the failure is reported, so in the two cases that are not
        // kept the facade has filled buffers in hand and still must drop them.
        answer = [&c](LibCmdParam* p, unsigned) {
            // As many of the 200 as the buffer holds.
            const uint16_t room = static_cast<uint16_t>((p->databuf[2].length - 8) / 8);
            // The first buffer of 1024 bytes takes (1024 - 8) / 8 = 127 of the 200 references. A
            // second one sized by the claim has 200 * 8 + 8 = 1608 bytes and takes them all.
            putArray(bufOf(p, 2), 200, std::min<uint16_t>(200, room), 8);
            putArray(bufOf(p, 3), 0, 0, 8);
            return c.answer(p);
        };
        fw::HeldAnswer unlocked, locked;
        // The caller sees status 4 in every case, so it must go by whether the lists are held to
        // know if the scan gave a result.
        EXPECT_EQ(f()->scanForeignConfig(kCtrl, &unlocked, &locked), 4u);
        EXPECT_EQ(static_cast<bool>(unlocked), c.kept);
        EXPECT_EQ(static_cast<bool>(locked), c.kept);
        // A failed scan is not repeated, although its list claims 200 drives and placed fewer.
        EXPECT_EQ(sent.size(), c.kept ? 2u : 1u);
        if (c.kept) {
            EXPECT_EQ(fw::ReplyArrayView(unlocked, sizeof(KV8_CFG_LD_REF)).count(), 200u);
        }
    }
}

// ---- arrays sized by the reply --------------------------------------------

using AnswerCall = std::function<uint32_t(VantorumFacadeKV*, fw::HeldAnswer*)>;

// One read whose output is a single list, with the list the first reply reports and the buffer
// length the second command must then ask for.
struct GrowCase {
    const char* name;
    AnswerCall call;
    unsigned arrayIndex;      // descriptor of the array
    uint16_t count, element;  // what the first reply reports
    uint32_t secondLength;    // 0: no second issue
};

void PrintTo(const GrowCase& c, std::ostream* os) { *os << c.name; }

class ArrayGrowth : public FacadeTest, public ::testing::WithParamInterface<GrowCase> {};

// The facade first issues a read with a buffer of a fixed size and compares what the reply claims
// with what that buffer holds. Only a reply that does not fit leads to a second command, which
// must be the same request with a larger buffer.
TEST_P(ArrayGrowth, SecondIssueOnlyWhenTheReplyDidNotFit)
{
    const GrowCase& c = GetParam();
    answer = [&c](LibCmdParam* p, unsigned) {
        // Each answer places as many elements as its buffer holds.
        const uint32_t room = (p->databuf[c.arrayIndex].length - 8) / c.element;
        putArray(bufOf(p, c.arrayIndex), c.count, static_cast<uint16_t>(std::min<uint32_t>(c.count, room)), c.element);
        return 0u;
    };
    fw::HeldAnswer out;
    ASSERT_EQ(c.call(f(), &out), 0u);
    ASSERT_TRUE(out);
    if (c.secondLength == 0) {
        EXPECT_EQ(sent.size(), 1u);
    } else {
        ASSERT_EQ(sent.size(), 2u);
        // The new length is the 8-byte header plus claimed count times element size, for example 8
        // + 40 * 32 = 1288.
        EXPECT_EQ(sent[1].bufs[c.arrayIndex].length, c.secondLength);
        EXPECT_EQ(sent[1].bufs.size(), sent[0].bufs.size());
        EXPECT_EQ(sent[1].smallParams, sent[0].smallParams);
        // A request without a frame has no opcode or mailbox to compare; for it the small
        // parameters above stand for the request.
        if (!sent[0].frame.empty()) {
            EXPECT_EQ(sent[1].opcode(), sent[0].opcode());
            // All 32 mailbox bytes must match, since a second command aimed at another target
            // would fill the larger buffer with the wrong object's data.
            EXPECT_EQ(0, std::memcmp(sent[1].mbox(), sent[0].mbox(), 32));
        }
    }
}

// Several rows sit on the edge of a 1024-byte first buffer. Forty-two progress entries of 24 bytes
// need 1016 bytes and fit. Four names of 254 bytes need exactly 1024 and fit, while one of 1017
// needs 1025 and is read again. For the snapdump list the edge is one element: one of 24 bytes is
// taken at once, three lead to a second read of 80 bytes.
INSTANTIATE_TEST_SUITE_P(
    TwoCallReads, ArrayGrowth,
    ::testing::Values(
        GrowCase{"PhysFit", [](VantorumFacadeKV* f, fw::HeldAnswer* o) { return f->getSASPhyConnectionsInfo(kCtrl, o); }, 2, 16, 32, 0},
        GrowCase{"PhysGrow", [](VantorumFacadeKV* f, fw::HeldAnswer* o) { return f->getSASPhyConnectionsInfo(kCtrl, o); }, 2, 40, 32, 1288},
        GrowCase{"LanesGrow", [](VantorumFacadeKV* f, fw::HeldAnswer* o) { return f->getPCIeLaneConnectionsInfo(kCtrl, o); }, 2, 40, 32, 1288},
        GrowCase{"LdProgress42", [](VantorumFacadeKV* f, fw::HeldAnswer* o) { return f->getKVLdProgress(kCtrl, 3, o); }, 2, 42, 24, 0},
        // A drive's progress record is 48 bytes, an erase type's 24.
        GrowCase{"DriveProgress", [](VantorumFacadeKV* f, fw::HeldAnswer* o) { return f->getDriveProgress(kCtrl, 7, o); }, 2, 200, 48, 9608},
        GrowCase{"DriveEraseInfo", [](VantorumFacadeKV* f, fw::HeldAnswer* o) { return f->getDriveSecureEraseInfo(kCtrl, 7, o); }, 2, 100, 24, 2408},
        GrowCase{"VdEraseInfo", [](VantorumFacadeKV* f, fw::HeldAnswer* o) { return f->getVDSecureEraseInfo(kCtrl, 3, o); }, 2, 100, 16, 1608},
        GrowCase{"BbmLogs", [](VantorumFacadeKV* f, fw::HeldAnswer* o) { return f->getLdBBMLogAll(kCtrl, o); }, 2, 33, 32, 1064},
        GrowCase{"OsNames1016", [](VantorumFacadeKV* f, fw::HeldAnswer* o) { return f->getOSDeviceNameList(kCtrl, 0xFFFF, o); }, 0, 4, 254, 0},
        GrowCase{"OsNames1017", [](VantorumFacadeKV* f, fw::HeldAnswer* o) { return f->getOSDeviceNameList(kCtrl, 0xFFFF, o); }, 0, 1, 1017, 1025},
        GrowCase{"SnapdumpList", [](VantorumFacadeKV* f, fw::HeldAnswer* o) { return f->getSnapdumpInfo(kCtrl, o); }, 2, 3, 24, 80},
        GrowCase{"SnapdumpListOne", [](VantorumFacadeKV* f, fw::HeldAnswer* o) { return f->getSnapdumpInfo(kCtrl, o); }, 2, 1, 24, 0}),
    [](const ::testing::TestParamInfo<GrowCase>& i) { return std::string(i.param.name); });

// The LD progress list is read again at 8 bytes an operation, whatever the
// answer's element size: a list that then still places fewer operations
// than it claims was not read whole, and is a failed read.
TEST_F(FacadeTest, LdProgressThatStillWithholdsOperationsIsAFailedRead)
{
    // The second buffer is sized as 8 + 128 * 8 = 1032 bytes, but the entries are 24 bytes long,
    // so only 1024 / 24 = 42 of the 128 fit again. The facade does not try a third time.
    answer = [](LibCmdParam* p, unsigned) {
        const uint32_t room = (p->databuf[2].length - 8) / 24;
        putArray(bufOf(p, 2), 128, static_cast<uint16_t>(std::min<uint32_t>(128, room)), 24);
        return 0u;
    };
    fw::HeldAnswer progress;
    EXPECT_EQ(f()->getKVLdProgress(kCtrl, 3, &progress), VT8_STATUS_DATA_BUF_LENGTH);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].bufs[2].length, 1032u);
    // The 42 entries that did arrive are dropped as well, so a caller can't mistake them for the
    // full list.
    EXPECT_FALSE(progress);
}

// One command fills several lists, so a single list that did not fit means that the whole command
// is issued again, with each list sized by its own claimed count.
TEST_F(FacadeTest, EnclosureArraysAllGrowByTheirAvailableCounts)
{
    answer = [](LibCmdParam* p, unsigned index) {
        // Already whole in the first answer, yet resized to its exact need of 8 + 3 * 64 = 200
        // bytes in the second command.
        putArray(bufOf(p, 2), 3, 3, 64);
        // The 127 elements placed at first are what 1024 bytes hold after the header; all 200 need
        // 8 + 200 * 8 = 1608.
        putArray(bufOf(p, 3), 200, index == 0 ? 127 : 200, 8);
        putArray(bufOf(p, 4), 0, 0, 0);
        putArray(bufOf(p, 5), 0, 0, 0);
        // The OEM array places fewer elements than it has; its reader
        // walks all of them, so its buffer must hold all of them.
        putArray(bufOf(p, 6), 200, index == 0 ? 12 : 200, 80);
        return 0u;
    };
    fw::HeldAnswer a[5];
    ASSERT_EQ(f()->getEnclInfo(kCtrl, &a[0], &a[1], &a[2], &a[3], junkMbox(), &a[4]), 0u);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].bufs[2].length, 200u);
    EXPECT_EQ(sent[1].bufs[3].length, 1608u);
    // A list with no elements still gets room for its 8-byte header, because the reply writes that
    // header in any case.
    EXPECT_EQ(sent[1].bufs[4].length, 8u);
    // Sized by the claimed count of 200 at 80 bytes each plus the header, not by the 12 elements
    // the first answer placed.
    EXPECT_EQ(sent[1].bufs[6].length, 16008u);
    EXPECT_EQ(fw::ReplyArrayView(a[1], sizeof(KV8_ENCL_SLOT)).count(), 200u);
    EXPECT_EQ(fw::ReplyArrayView(a[4], sizeof(KV8_ENCL_OEM_INFO)).count(), 200u);
}

// A map without entries is not read again for its own sake; a list of its
// answer that claims more than its buffer holds is, all the same.
TEST_F(FacadeTest, FunctionMapsWithoutEntriesAreNotReissued)
{
    // One count on either side of the limit: 100 references fit in the first buffer, while 300 do
    // not and need 2408 bytes.
    for (const uint16_t refCount : {uint16_t(100), uint16_t(300)}) {
        SCOPED_TRACE(refCount);
        // The fixture is shared by both rounds, so the record of sent commands must be emptied for
        // the count below to belong to this round.
        sent.clear();
        answer = [refCount](LibCmdParam* p, unsigned) {
            putArray(bufOf(p, 2), 0, 0, sizeof(KV8_CTRL_FUNC_LD_MAP));
            const uint16_t room = static_cast<uint16_t>((p->databuf[3].length - 8) / 8);
            putArray(bufOf(p, 3), refCount, std::min(refCount, room), 8);
            return 0u;
        };
        fw::HeldAnswer map, refs;
        EXPECT_EQ(f()->getControllerFuncLDMapInfo(kCtrl, 2, &map, &refs), 0u);
        // 127 is the number of 8-byte references that fit in 1024 bytes after the 8-byte header.
        EXPECT_EQ(sent.size(), refCount > 127 ? 2u : 1u);
        EXPECT_EQ(fw::ReplyArrayView(refs, 8).count(), refCount);
    }
}

TEST_F(FacadeTest, AutoConfigurationListsAreReissuedWithoutCountGuard)
{
    uint8_t records[4][24];
    // A nonzero pattern, so that a zero found later in a record can only have been written during
    // the call.
    std::memset(records, 0x55, sizeof(records));
    answer = [](LibCmdParam* p, unsigned index) {
        // The first list is empty and complete, so the second command is due to the other list
        // alone; the empty one shrinks to its 8-byte header there.
        putArray(bufOf(p, 5), 0, 0, 8);
        putArray(bufOf(p, 6), 300, index == 0 ? 127 : 300, 8);
        return 0u;
    };
    fw::HeldAnswer options, immediate;
    ASSERT_EQ(f()->getAutoConfigurationInfo(kCtrl, records[0], records[1], records[2], &options, &immediate,
                                            records[3]),
              0u);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].bufs[5].length, 8u);
    // 300 options of 8 bytes and the header: 8 + 2400.
    EXPECT_EQ(sent[1].bufs[6].length, 2408u);
    EXPECT_EQ(records[0][8], 0) << "fixed records are cleared before the second issue";
    EXPECT_EQ(fw::ReplyArrayView(immediate, sizeof(KV8_AUTO_CFG_OPTION)).count(), 300u);
}

// The first command asks for 8 bytes per bitmap, enough to learn the bit counts. The facade then
// sizes each bitmap from its count and issues the command again.
TEST_F(FacadeTest, PatrolReadPropertiesSizeBitmapsFromTheirCounts)
{
    answer = [](LibCmdParam* p, unsigned index) {
        if (index == 0) {
            // A bitmap starts with its 16-bit count of bits. The counts are set in the first
            // answer for descriptors 3 and 5, and descriptor 4 is left without bits to cover the
            // smallest size.
            put16(bufOf(p, 3), 0, 240);
            put16(bufOf(p, 5), 0, 33);
        }
        return 0u;
    };
    uint8_t cur[40], pop[40], mod[40], def[40];
    // The pointers refer to the caller's own records; the facade fills those in place and must
    // leave the pointers as they are.
    uint8_t* rec[4] = {cur, pop, mod, def};
    fw::HeldAnswer maps[3];
    ASSERT_EQ(f()->getPrProperties(kCtrl, &rec[0], &maps[0], &maps[1], &maps[2], &rec[1], &rec[2], &rec[3]), 0u);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].bufs[3].length, 8u);
    // 240 bits take 8 words of 32 bits, so 32 bytes, and the 4-byte header makes 36.
    EXPECT_EQ(sent[1].bufs[3].length, 36u);
    // A map with no bits keeps one word and its header, so that the write,
    // which sends at least 8 bytes, stays inside it.
    EXPECT_EQ(sent[1].bufs[4].length, 8u);
    // 33 bits need a second word: 4 + 2 * 4 = 12 bytes.
    EXPECT_EQ(sent[1].bufs[5].length, 12u);
    EXPECT_EQ(sent[1].bufs[2].u.address, reinterpret_cast<uint64_t>(cur));
    EXPECT_EQ(rec[0], cur);
    for (const fw::HeldAnswer& m : maps)
        EXPECT_TRUE(m);
    EXPECT_EQ(maps[0].size(), 36u);
}

// With no bits in the first answer there is nothing to size a bitmap by, so one command is enough
// and the caller gets no bitmaps. The records come back in new buffers instead of the caller's
// own.
TEST_F(FacadeTest, PatrolReadPropertiesWithoutBitsIssueOnce)
{
    uint8_t cur[40], pop[40], mod[40], def[40];
    uint8_t* rec[4] = {cur, pop, mod, def};
    fw::HeldAnswer maps[3];
    // The holders start out filled, so the check below proves that the call empties them and does
    // not merely leave them alone.
    for (fw::HeldAnswer& m : maps)
        m.take(new uint8_t[8](), 8, 8);
    ASSERT_EQ(f()->getCcProperties(kCtrl, &rec[0], &maps[0], &maps[1], &maps[2], &rec[1], &rec[2], &rec[3]), 0u);
    EXPECT_EQ(sent.size(), 1u);
    for (const fw::HeldAnswer& m : maps)
        EXPECT_FALSE(m);
    // The pointers were replaced by buffers that now belong to the caller. They must be freed with
    // ::operator delete; the caller's own arrays are on the stack and must never reach it.
    for (uint8_t* r : rec) {
        EXPECT_NE(r, cur);
        ::operator delete(r);
    }
}

TEST_F(FacadeTest, ConfigurationWithoutVirtualDrivesOrSparesIssuesOnce)
{
    answer = [](LibCmdParam* p, unsigned) {
        // Descriptors 2 to 12 are the lists of the configuration. The empty headers must be
        // written first, because the next line replaces the one in descriptor 2.
        emptyLists(p, 2, 12);
        putArray(bufOf(p, 2), 1, 1, 32);   // an array, but no LD and no spare
        return 0u;
    };
    ConfigLists lists;
    ASSERT_EQ(f()->getConfigInfo(kCtrl, &lists, nullptr, 0), 0u);
    EXPECT_EQ(sent.size(), 1u);
    // All the lists are held after success, also those without elements, so a caller can make a
    // view of any of them without testing for null.
    for (const fw::HeldAnswer& list : lists.list)
        EXPECT_TRUE(list);
    EXPECT_EQ(lists.view(ConfigLists::Arrays).count(), 1u);
}

// Without virtual drives or spares, a list that claims more than its first
// buffer holds is read again all the same, with room for all it claims.
TEST_F(FacadeTest, ConfigurationWithAListLargerThanItsFirstBufferIsReadAgain)
{
    answer = [](LibCmdParam* p, unsigned index) {
        emptyLists(p, 2, 12);
        putArray(bufOf(p, 2), 3, index == 0 ? 1 : 3, 32);   // three arrays, room for one
        return 0u;
    };
    ConfigLists lists;
    ASSERT_EQ(f()->getConfigInfo(kCtrl, &lists, nullptr, 0), 0u);
    ASSERT_EQ(sent.size(), 2u);
    // Three arrays of 32 bytes and the header: 8 + 96.
    EXPECT_EQ(sent[1].bufs[2].length, 104u);
    EXPECT_EQ(lists.view(ConfigLists::Arrays).count(), 3u);
}

// One virtual drive is enough to make the facade issue the command again, and every list checked
// here is then sized by the count the first answer claimed for it.
TEST_F(FacadeTest, ConfigurationWithOneVirtualDriveIsReadAgainAtFullSize)
{
    answer = [](LibCmdParam* p, unsigned index) {
        emptyLists(p, 2, 12);
        putArray(bufOf(p, 2), 1, 1, 32);
        // The drive map claims two entries and places one, so a facade that sized by the placed
        // count would ask for 24 bytes instead of the 8 + 2 * 16 = 40 checked below.
        putArray(bufOf(p, 3), 2, index == 0 ? 1 : 2, 16);
        putArray(bufOf(p, 4), 1, 1, 24);
        return 0u;
    };
    ConfigLists lists;
    ASSERT_EQ(f()->getConfigInfo(kCtrl, &lists, nullptr, 0), 0u);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].bufs[2].length, 40u);
    EXPECT_EQ(sent[1].bufs[3].length, 40u);
    EXPECT_EQ(sent[1].bufs[4].length, 32u);
    EXPECT_EQ(sent[1].bufs[8].length, 8u);   // no spares: 8 bytes
    EXPECT_EQ(lists.view(ConfigLists::DriveMap).count(), 2u);
}

TEST_F(FacadeTest, ForeignConfigurationSendsTheBitmapOnlyOnTheFirstIssue)
{
    answer = [](LibCmdParam* p, unsigned) {
        emptyLists(p, 2, 11);
        putArray(bufOf(p, 4), 1, 1, 24);
        return 0u;
    };
    // A bitmap of 36 bytes with its own length at offset 4, which is where the facade learns how
    // much to send.
    std::vector<uint8_t> bitmap(36, 0);
    put32(bitmap.data(), 4, 36);
    uint8_t* bitmapPtr = bitmap.data();
    ConfigLists lists;
    ASSERT_EQ(f()->getConfigInfo(kCtrl, &lists, &bitmapPtr, 1), 0u);
    ASSERT_EQ(sent.size(), 2u);
    // The bitmap adds a descriptor at the end, index 13. The second command goes without it and
    // has 13 descriptors.
    EXPECT_EQ(sent[0].bufs.size(), 14u);
    EXPECT_EQ(sent[0].bufs[13].length, 36u);
    EXPECT_EQ(sent[1].bufs.size(), 13u);
    EXPECT_EQ(sent[1].bufs[12].u.address, 0u);
    // The length word of the caller's bitmap is cleared by the call, so a caller that wants to use
    // the same bitmap again must set the length first.
    EXPECT_EQ(Sent::u32(bitmap, 4), 0u);
    // The holder of this list must be taken as empty for a foreign configuration, even though the
    // call succeeded.
    EXPECT_EQ(lists[ConfigLists::LdVpd].arrived(), 0u);
}

TEST_F(FacadeTest, VolumeWithTwoSpansIsReadAgain)
{
    answer = [](LibCmdParam* p, unsigned index) {
        // Two spans claimed, one placed: the second command needs 8 + 2 * 8 = 24 bytes for them.
        putArray(bufOf(p, 5), 2, index == 0 ? 1 : 2, 8);
        putArray(bufOf(p, 6), 0, 0, 16);
        return 0u;
    };
    fw::HeldAnswer b[6];
    ASSERT_EQ(f()->getVolumeInfo(kCtrl, 3, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]), 0u);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].bufs[5].length, 24u);
    // The list in descriptor 6 has 16-byte elements but none are claimed, so just its header is
    // asked for.
    EXPECT_EQ(sent[1].bufs[6].length, 8u);
    EXPECT_EQ(sent[1].bufs[7].length, 8u);
    EXPECT_EQ(fw::ReplyArrayView(b[3], sizeof(KV8_CFG_SPAN)).count(), 2u);
}

TEST_F(FacadeTest, DiagnosticsReadTheReferenceAgainAndOversizeTheNames)
{
    // The first answer places what its buffers have room for, the second all.
    answer = [this](LibCmdParam* p, unsigned index) {
        putArray(bufOf(p, 3), 40, index == 0 ? 31 : 40, 32);
        putArray(bufOf(p, 4), 40, index == 0 ? 25 : 40, 40);
        // The reference changes while the first command is being answered. A second command built
        // from the remembered value would then carry the old one, and the test would see it.
        if (index == 0)
            refValue = 0x0BADF00D;
        return 0u;
    };
    fw::HeldAnswer info, names;
    KV8_DCMD_MBOX m = junkMbox();
    // A known value in mailbox word 1, so that the test can follow it into the second frame.
    m.w[1] = 20;
    ASSERT_EQ(f()->startAdapterDiag(kCtrl, &info, &names, m), 0u);
    ASSERT_EQ(sent.size(), 2u);
    // One read of the reference per command sent.
    EXPECT_EQ(refReads, 2u);
    EXPECT_EQ(sent[1].bufs[2].length, 204800u);
    EXPECT_EQ(sent[1].bufs[3].length, 1288u);
    // The names get far more than their count calls for: 40 elements of 40 bytes would need 1608
    // bytes, but the facade asks for 8 + 40 * 480 = 19208.
    EXPECT_EQ(sent[1].bufs[4].length, 19208u);
    EXPECT_EQ(Sent::u32(sent[0].frame, 16), kCtrlRef);
    // Mailbox word 0 lies at frame offset 16 and is overwritten with the reference; word 1 at
    // offset 20 must still hold the caller's 20.
    EXPECT_EQ(Sent::u32(sent[1].frame, 16), 0x0BADF00Du);
    EXPECT_EQ(Sent::u32(sent[1].frame, 20), 20u);
}

TEST_F(FacadeTest, MonitoringStatusResizesAllFourBitmapsPast8160Bits)
{
    // The edge of a 1024-byte buffer: 8160 bits are 1020 bytes, which fit with the 4-byte header.
    // One more bit needs another word, and 4 + 1024 = 1028 bytes.
    for (uint16_t bits : {8160, 8161}) {
        sent.clear();
        answer = [bits](LibCmdParam* p, unsigned index) {
            if (index == 0)
                put16(bufOf(p, 4), 0, bits);
            return 0u;
        };
        uint8_t* status = nullptr;
        fw::HeldAnswer m[4];
        ASSERT_EQ(f()->getDPMStatus(kCtrl, &status, &m[0], &m[1], &m[2], &m[3]), 0u);
        if (bits == 8160) {
            EXPECT_EQ(sent.size(), 1u);
        } else {
            ASSERT_EQ(sent.size(), 2u);
            // A bitmap without bits shrinks to its 4-byte header here, unlike the patrol read
            // bitmaps, which keep at least one word.
            EXPECT_EQ(sent[1].bufs[3].length, 4u);
            EXPECT_EQ(sent[1].bufs[4].length, 1028u);
        }
        ::operator delete(status);
    }
}

TEST_F(FacadeTest, VersionListAndImageDetailsGrowPastWhatTheFirstBufferHolds)
{
    // The first answers claim more components than their buffers hold; the
    // second ones place them all.
    answer = [](LibCmdParam* p, unsigned index) {
        const uint16_t placed = index == 0 ? 0 : 8;
        // Both calls of this test share one answer function, and the command code tells which of
        // them is asking. The component list starts 140 bytes into its buffer in one layout and at
        // the very start in the other.
        if (p->cmd == VT8_GET_COMPONENT_INFO) {
            putArray(bufOf(p, 0) + 140, 8, placed, 248);
        } else {
            putArray(bufOf(p, 1), 5, index == 0 ? 0 : 5, 248);
            putArray(bufOf(p, 2) + 140, 0, 0, 0);
        }
        return 0u;
    };
    uint8_t driver[72], library[20];
    uint8_t* d = driver;
    uint8_t* l = library;
    fw::HeldAnswer list;
    ASSERT_EQ(f()->readFlashComponentVersionInfo(kCtrl, &list, &d, &l, false), 0u);
    ASSERT_EQ(sent.size(), 2u);
    // The first list holds the library's seven components at most.
    EXPECT_EQ(sent[0].bufs[0].length, 1884u);
    // The eighth component adds 248 bytes to the 1884.
    EXPECT_EQ(sent[1].bufs[0].length, 2132u);
    EXPECT_EQ(list.arrived(), 2132u);

    // Emptied between the two calls so that the size check and the indexes below refer to the
    // second call alone.
    sent.clear();
    uint8_t image[64] = {};
    fw::HeldAnswer components, versions;
    ASSERT_EQ(f()->readFileComponentImageDetails(image, sizeof(image), &components, &versions), 0u);
    ASSERT_EQ(sent.size(), 2u);
    // This list has nothing in front of it: 8 + 5 * 248 = 1248. The other one is empty but keeps
    // its 140 leading bytes and the header, 148 in all.
    EXPECT_EQ(sent[1].bufs[1].length, 1248u);
    EXPECT_EQ(sent[1].bufs[2].length, 148u);
    EXPECT_EQ(components.arrived(), 1248u);
}

// A component list whose answer places fewer components than it claims,
// with room for all, or places them past what arrived, is a failed read.
TEST_F(FacadeTest, ComponentListsThatDoNotFitAreFailedReads)
{
    struct Case {
        const char* name;
        uint16_t available, placed;
        uint32_t arrived;   // 0: the whole buffer
    };
    // The first row has room for seven components and places one of three. In the second, three
    // components need 148 + 3 * 248 = 892 bytes but 396 arrived. In the third, the 100 bytes that
    // arrived end before the list's header does, so not even its count of 0 can be believed.
    const Case cases[] = {{"withheld", 3, 1, 0}, {"past what arrived", 3, 3, 148 + 248}, {"head only", 0, 0, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sent.clear();
        answer = [&c](LibCmdParam* p, unsigned) {
            putArray(bufOf(p, 0) + 140, c.available, c.placed, 248);
            if (c.arrived)
                p->cmdRsp.dataBufStatus.dataBuffer[0].length = c.arrived;
            return 0u;
        };
        uint8_t driver[72], library[20];
        uint8_t* d = driver;
        uint8_t* l = library;
        fw::HeldAnswer list;
        EXPECT_EQ(f()->readFlashComponentVersionInfo(kCtrl, &list, &d, &l, false), VT8_STATUS_DATA_BUF_LENGTH);
        EXPECT_FALSE(list);
    }
}

TEST_F(FacadeTest, DiagnosticBufferListGrowsBeyondOneEntry)
{
    // Three entries claimed: the second read has room for them and places them.
    answer = [](LibCmdParam* p, unsigned index) {
        // The list starts 8 bytes into the buffer and has its own 8-byte header. One entry of 24
        // bytes therefore makes 40 bytes, and three make 88.
        putArray(bufOf(p, 0) + 8, 3, index == 0 ? 1 : 3, 24);
        p->cmdRsp.dataBufStatus.dataBuffer[0].length = index == 0 ? 40 : 88;
        return 0u;
    };
    fw::HeldAnswer list;
    ASSERT_EQ(f()->getDiagBufferQuery(kCtrl, &list), 0u);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].bufs[0].length, 88u);
    EXPECT_EQ(list.arrived(), 88u);
}

// A diagnostic buffer list that places fewer entries than it claims in a
// buffer with room for all of them (a library that copies fewer than the
// driver names) is a failed read, never a shorter list.
TEST_F(FacadeTest, DiagnosticBufferListThatWithholdsEntriesIsAFailedRead)
{
    answer = [](LibCmdParam* p, unsigned index) {
        // The second answer places two of the three entries, and the 16 + 2 * 24 = 64 bytes that
        // arrived agree with that, so only the claimed count shows that one is missing.
        putArray(bufOf(p, 0) + 8, 3, index == 0 ? 1 : 2, 24);
        p->cmdRsp.dataBufStatus.dataBuffer[0].length = index == 0 ? 40 : 64;
        return 0u;
    };
    fw::HeldAnswer list;
    EXPECT_EQ(f()->getDiagBufferQuery(kCtrl, &list), VT8_STATUS_DATA_BUF_LENGTH);
    EXPECT_FALSE(list);
}

// ---- event log batches -------------------------------------------------------

// One batch of the event log as the library answers it: `placed` events of
// `available` from the start on, a description and a detail entry for each;
// arrivedAt[i] (when not 0) is what arrived of list i (1 events, 2
// descriptions, 3 details) in place of what it used, usedAt[i] what its
// header says it used.
struct EventBatchCase {
    // Shown through SCOPED_TRACE when a check fails, so it may be free text, unlike the names of
    // the parameterized cases.
    const char* name;
    uint16_t available, placed;
    uint32_t arrivedAt[4];
    uint32_t usedAt[4];
    const char* failure;   // why the read failed; null: the batch is taken
};

// Plays the library's answer to one event log read, with the claimed and the arrived size of each
// list set apart. A batch is taken when every list fits in what arrived of it; otherwise the read
// fails, names the list at fault and hands over nothing.
TEST_F(FacadeTest, EventLogBatchIsHeldToWhatArrivedOfEachList)
{
    // The taken rows show that the two counts of the event list need not agree: 40 available with
    // 2 placed, and 1 available with 2 placed. The others cut one list at a time. For example,
    // three events need 8 + 3 * 24 = 80 bytes, but 56 arrived.
    const EventBatchCase cases[] = {
        {"a batch of a longer log", 40, 2, {}, {}, nullptr},
        {"more placed than the count (an event logged meanwhile)", 1, 2, {}, {}, nullptr},
        {"events placed past what arrived", 40, 3, {0, 8 + 2 * 24}, {},
         "its event list claims 3 elements of 24 bytes, but 56 bytes arrived"},
        {"the event list's header cut", 40, 2, {0, 4}, {},
         "only 4 bytes of its event list arrived, less than a list's header"},
        {"descriptions claimed past what arrived", 40, 2, {0, 0, 8 + 2 * 8}, {0, 0, 0x20008},
         "its event description list claims 131080 bytes, but 24 arrived"},
        {"the description list's header cut", 40, 2, {0, 0, 6}, {},
         "only 6 bytes of its event description list arrived, less than its header"},
        {"details claimed past what arrived", 40, 2, {0, 0, 0, 8 + 2 * 12}, {0, 0, 0, 8 + 3 * 12},
         "its event detail list claims 44 bytes, but 32 arrived"},
    };
    for (const EventBatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        answer = [&](LibCmdParam* p, unsigned) {
            uint8_t* events = bufOf(p, 1);
            putArray(events, c.available, c.placed, 24);
            // Event i carries the number 100 + i at offset 8 of its 24 bytes, so the check further
            // down can tell that the last element is read from the right place.
            for (uint16_t i = 0; i < c.placed; ++i)
                put32(events, 8 + 24u * i + 8, 100u + i);
            // A description of "Tick" and a 4-byte argument per event.
            uint8_t* texts = bufOf(p, 2);
            uint8_t* details = bufOf(p, 3);
            // A description takes 8 bytes: its 16-bit text length, then the text from offset 4. A
            // detail takes 12: its header byte and, at offset 4, its whole length.
            for (uint16_t i = 0; i < c.placed; ++i) {
                put16(texts, 8 + 8u * i, 4);
                std::memcpy(texts + 8 + 8u * i + 4, "Tick", 4);
                details[8 + 12u * i] = VT8_HEADER_FILLED_SINGLE;
                put32(details, 8 + 12u * i + 4, 12);
            }
            // Sizes with the 8-byte header included; for two events they are 56, 24 and 32 bytes.
            // Index 0 is unused so that the array matches the descriptor numbers.
            const uint32_t used[4] = {0, 8u + 24u * c.placed, 8u + 8u * c.placed, 8u + 12u * c.placed};
            put32(texts, 4, c.usedAt[2] ? c.usedAt[2] : used[2]);
            put32(details, 4, c.usedAt[3] ? c.usedAt[3] : used[3]);
            p->cmdRsp.dataBufStatus.numberOfElements = 5;
            for (unsigned i = 1; i < 4; ++i)
                p->cmdRsp.dataBufStatus.dataBuffer[i].length = c.arrivedAt[i] ? c.arrivedAt[i] : used[i];
            p->cmdRsp.dataBufStatus.dataBuffer[4].length = 8;
            return 0u;
        };
        // The caller's work buffers, each with room for the 8-byte header on top of its data.
        std::vector<uint8_t> events(8 + 128 * 24, 0), texts(0x20008, 0), details(0xB008, 0), fixed(0x10008, 0);
        putArray(events.data(), 128, 128, 24);
        // On the way in the length leaves out the 8-byte header, while the answer above counts it
        // in. This is why 0x20000 stands here for a buffer of 0x20008 bytes.
        put32(texts.data(), 4, 0x20000);
        put32(details.data(), 4, 0xB000);
        put32(fixed.data(), 4, 0x10000);
        uint8_t request[16] = {};
        VantorumFacade::EventLogAnswer got;
        const uint32_t status = f()->getEventLog(kCtrl, request, events.data(), texts.data(), details.data(),
                                                 fixed.data(), &got);
        if (!c.failure) {
            ASSERT_EQ(status, 0u);
            // The batch view counts what was placed. The available count would give 40 or 1 in the
            // two rows that are taken, where 2 events are present.
            const fw::ReplyArrayView list = fw::ReplyArrayView::batch(got.events, 24);
            ASSERT_EQ(list.count(), c.placed);
            EXPECT_EQ(fw::u32(list.at(c.placed - 1), 8), 100u + c.placed - 1);
            EXPECT_EQ(got.descriptions.arrived(), 8u + 8u * c.placed);
            EXPECT_EQ(got.details.arrived(), 8u + 12u * c.placed);
            continue;
        }
        EXPECT_EQ(status, VT8_STATUS_DATA_BUF_LENGTH);
        // The reason is kept beside the status, because the same status is returned for every kind
        // of misfit.
        EXPECT_EQ(VantorumFacade::lastOutcome().unreadAnswer, c.failure);
        // Nothing of a batch that could not be read is handed over.
        EXPECT_TRUE(got.events.empty() && got.descriptions.empty() && got.details.empty());
    }
}

// ---- partial drive answers -------------------------------------------------

// Firmware "OK with information" with extended status 0x35 and a reason.
uint32_t partial(LibCmdParam* p, uint8_t reason)
{
    p->cmdRsp.VTExtStat = VT8_EXT_STAT_RAID_MGMT;
    // The extended status is in the low byte and the reason in bits 16 to 23, so reason 8 gives
    // 0x00080035.
    p->cmdRsp.fwStatus.extStatus.dcmdStat.fwExtStatus[0] = 0x35u | (static_cast<uint32_t>(reason) << 16);
    p->cmdRsp.fwStatus.extStatus.dcmdStat.fwStatus = 1;
    return VT8_STATUS_FW_RAID_MGMT;
}

// A script of answers, one per command, with the number of commands expected and whether the
// notice of the partial answer is still there at the end.
struct PartialCase {
    const char* name;
    std::vector<int> answers;   // reason of a 0x35 answer, -1 clean, -2 refused
    size_t issues;
    bool descriptionKept;
};

void PrintTo(const PartialCase& c, std::ostream* os) { *os << c.name; }

class PartialDriveAnswer : public FacadeTest, public ::testing::WithParamInterface<PartialCase> {};

TEST_P(PartialDriveAnswer, IsReissuedOnReasonEightAndReportedAsSuccess)
{
    const PartialCase& c = GetParam();
    // The description is shared state outside the fixture, so one left by an earlier case would
    // spoil the check at the end.
    ResponseHandler::clearReasonCodeDesc();
    answer = [&c](LibCmdParam* p, unsigned index) -> uint32_t {
        // Commands past the end of the script get a clean answer. If the facade issued a fourth
        // one after three times reason 8, both the count and the notice would differ.
        int a = index < c.answers.size() ? c.answers[index] : -1;
        // A refusal returns before the path list is written, so the path counted below must come
        // from the earlier, partial answer.
        if (a == -2)
            return VT8_STATUS_INVALID_PARAMETER;
        putArray(bufOf(p, 6), 1, 1, sizeof(KV8_PD_PATH_INFO));   // the drive's one path
        if (a == -1)
            return 0;
        return partial(p, static_cast<uint8_t>(a));
    };
    fw::HeldAnswer paths;
    // The call is a success in all four cases, even when its retry was refused; the kept notice is
    // the caller's only hint that something may be missing.
    EXPECT_EQ(f()->getDriveInfo(kCtrl, nullptr, nullptr, nullptr, nullptr, junkMbox(), &paths, nullptr, nullptr,
                                nullptr),
              0u);
    EXPECT_EQ(sent.size(), c.issues);
    // The answer taken holds its path list, whatever status it came with.
    EXPECT_EQ(fw::ReplyArrayView(paths, sizeof(KV8_PD_PATH_INFO)).count(), 1u);
    Vt8ResponseData d;
    ResponseHandler::getScsiFailReasonCodeDesc(d);
    EXPECT_EQ(!d.reasonCodeDesc.empty(), c.descriptionKept) << d.reasonCodeDesc;
}

// Only reason 8 leads to another command, and three commands are the limit. A clean retry removes
// the notice, while a refused one keeps it together with the first answer.
INSTANTIATE_TEST_SUITE_P(
    DriveInfo, PartialDriveAnswer,
    ::testing::Values(PartialCase{"OtherReasonNotReissued", {3}, 1, false},
                      PartialCase{"ThreeTimesReasonEight", {8, 8, 8}, 3, true},
                      PartialCase{"CleanRetryClearsTheNotice", {8, -1}, 2, false},
                      // A failed retry must not erase the only sign that
                      // drive properties may be missing.
                      PartialCase{"FailedRetryKeepsTheNotice", {8, -2}, 2, true}),
    [](const ::testing::TestParamInfo<PartialCase>& i) { return std::string(i.param.name); });

// ---- mirrored SCSI requests --------------------------------------------------

struct MirrorFixture : FacadeTest {
    // An 8-byte list header and four drive references of 4 bytes.
    uint8_t refs[24] = {};
    uint8_t request[136] = {};
    uint8_t* status = nullptr;
    void SetUp() override
    {
        FacadeTest::SetUp();
        put16(refs, 2, 4);
        put16(refs, 4, 4);
        put16(refs, 6, 4);
        for (uint32_t i = 0; i < 4; ++i)
            put32(refs, 8 + 4 * i, 0x10000u + 20 + i);
        // The request's length at offset 4 leaves out its own 8-byte header: 136 - 8 = 128.
        put32(request, 4, 128);
    }
    // The facade allocates the array, and a null pointer is fine here when a test leaves it unset.
    void TearDown() override { delete[] status; }
    // Entry i of the per-drive status array of the answer.
    static void entry(LibCmdParam* p, unsigned statusIndex, unsigned i, uint32_t ref, uint8_t key, uint8_t asc,
                      uint8_t ascq)
    {
        // The entries follow an 8-byte header at 16 bytes each, with the drive reference first and
        // the sense key, code and qualifier in the last three bytes.
        uint8_t* e = bufOf(p, statusIndex) + 8 + 16 * i;
        put32(e, 0, ref);
        e[13] = key;
        e[14] = asc;
        e[15] = ascq;
    }
    uint32_t send()
    {
        KV8_DCMD_MBOX m = junkMbox();
        m.w[0] = 0xFFFFFFFF;
        return f()->sendDriveMirrorIO(kCtrl, refs, request, &status, nullptr, m, 0);
    }
};

TEST_F(MirrorFixture, OneDriveWithAUnitAttentionIsRetriedAlone)
{
    answer = [](LibCmdParam* p, unsigned index) {
        // All four entries carry additional code 0x29, but only the third has sense key 6. The
        // single retry shows that the key selects the drive, not the code.
        for (unsigned i = 0; i < 4 && index == 0; ++i)
            entry(p, 5, i, 0x10000u + 20 + i, i == 2 ? 0x06 : 0, 0x29, 0);
        if (index == 1)
            entry(p, 5, 0, 0x10000u + 22, 0, 0, 0);
        return 0u;
    };
    EXPECT_EQ(send(), 0u);
    ASSERT_EQ(sent.size(), 2u);
    // One reference and the header, 8 + 4 bytes; the status array shrinks in the same way to 8 +
    // 16 = 24.
    EXPECT_EQ(sent[1].bufs[2].length, 12u);
    EXPECT_EQ(Sent::u32(sent[1].toData[2], 8), 0x10000u + 22);
    EXPECT_EQ(sent[1].bufs[5].length, 24u);
    // A unit attention is retried at once, whereas an aborted command waits first, as the next
    // test shows.
    EXPECT_EQ(fake::Library::sleeps, 0u);
    // Entry 0 of the retry must be carried back to entry 2 of the caller's array. Copied by
    // position, it would overwrite the first drive's status and leave the old sense key here.
    EXPECT_EQ(status[8 + 16 * 2 + 13], 0) << "the caller's entry carries the clean retry";
}

TEST_F(MirrorFixture, AbortedCommandsAreRetriedThirtyTimesWithAPauseEach)
{
    answer = [](LibCmdParam* p, unsigned index) {
        unsigned n = index == 0 ? 4 : 1;
        // The second drive, 0x10000 + 21, reports key 0x0B in the first answer and in every retry,
        // so nothing but the facade's own limit ends the loop.
        for (unsigned i = 0; i < n; ++i)
            entry(p, 5, i, index == 0 ? 0x10000u + 20 + i : 0x10000u + 21, (index == 0 && i != 1) ? 0 : 0x0B, 0, 0);
        return 0u;
    };
    EXPECT_EQ(send(), 0u);
    // The first command and 30 retries. The call still returns 0 after the last, so the drive's
    // failure is visible only in its status entry.
    EXPECT_EQ(sent.size(), 31u);
    EXPECT_EQ(fake::Library::sleeps, 30u);
}

TEST_F(MirrorFixture, FinalAbortedCombinationIsNotRetried)
{
    answer = [](LibCmdParam* p, unsigned) {
        // All four drives report the aborted key, but with the one code and qualifier pair used
        // here the failure is taken as final and no retry follows.
        for (unsigned i = 0; i < 4; ++i)
            entry(p, 5, i, 0x10000u + 20 + i, 0x0B, 0x0B, 0x13);
        return 0u;
    };
    EXPECT_EQ(send(), 0u);
    EXPECT_EQ(sent.size(), 1u);
}

// Without a list of drives the call is refused before anything is sent or allocated, so the caller
// has nothing to free.
TEST_F(FacadeTest, MirroredRequestWithoutDrivesIsRefused)
{
    uint8_t* status = nullptr;
    uint8_t request[136] = {};
    EXPECT_EQ(f()->sendDriveMirrorIO(kCtrl, nullptr, request, &status, nullptr, junkMbox(), 0), 0xFFFFFFFFu);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(status, nullptr);
}

// ---- lengths from device data and caller records -----------------------------

TEST_F(FacadeTest, SnapdumpPieceMustHoldDataWithinWhatWasAsked)
{
    struct {
        uint32_t answered;
        bool ok;
    } cases[] = {{0, false}, {8, false}, {9, true}, {32776, true}, {32777, false}};
    for (auto c : cases) {
        answer = [c](LibCmdParam* p, unsigned) {
            put32(bufOf(p, 3), 4, c.answered);
            return 0u;
        };
        KV8_SNAPDUMP_DATA_REQUEST request{};
        request.pieceLength = 32768;
        std::vector<uint8_t> data(32776);
        uint8_t* dataPtr = data.data();
        uint32_t rc = f()->getSnapdumpData(kCtrl, reinterpret_cast<uint8_t*>(&request), &dataPtr);
        EXPECT_EQ(rc == 0, c.ok) << c.answered;
        EXPECT_EQ(sent.back().bufs[3].length, 32776u);
    }
}

TEST_F(FacadeTest, SnapdumpRecordsLongerThanSixteenBitsAreRefused)
{
    std::vector<uint8_t> record(70000, 0);
    // 70000 is above 65535, so the length would be cut off if it were put in a 16-bit field.
    put32(record.data(), 4, 70000);
    EXPECT_NE(f()->setEnhancedSnapdumpInfo(kCtrl, record.data(), junkMbox()), 0u);
    uint8_t* reply = record.data();
    EXPECT_NE(f()->getOndemandSnapdumpInfo(kCtrl, &reply, record.data(), nullptr, nullptr, junkMbox()), 0u);
    EXPECT_TRUE(sent.empty());
    // The length is checked even before the controller reference is read, so a bad record causes
    // no traffic at all.
    EXPECT_EQ(refReads, 0u);
}

// A chain or signing request is taken as its record declares it only when
// the declared data, with the record's 12-byte frame, arrived and is not
// empty; any other claim is a failed read, whatever the status.
TEST_F(FacadeTest, PlatformSecurityRecordIsHeldToWhatArrived)
{
    struct Case {
        uint32_t claimed;
        uint32_t arrived;
        bool taken;
    } cases[] = {{1000, 1012, true}, {1001, 1012, false}, {4096, 4108, true}, {9999, 4108, false},
                 {0, 12, false},     {12, 20, false}};
    for (const Case& c : cases) {
        answer = [&](LibCmdParam* p, unsigned) {
            put32(bufOf(p, 2), 4, c.claimed);
            // Three descriptors, so that the arrived length of the one at index 2 is counted.
            p->cmdRsp.dataBufStatus.numberOfElements = 3;
            p->cmdRsp.dataBufStatus.dataBuffer[2].length = c.arrived;
            return 0u;
        };
        std::vector<uint8_t> record(4108, 0);
        put32(record.data(), 4, 4096);
        uint8_t* r = record.data();
        KV8_DCMD_MBOX m{};
        EXPECT_EQ(f()->readSlotPsecCSR(kCtrl, &r, m), c.taken ? 0u : VT8_STATUS_DATA_BUF_LENGTH)
            << c.claimed << "/" << c.arrived;
        // A record taken keeps the length it claims.
        if (c.taken) {
            EXPECT_EQ(Sent::u32(record, 4), c.claimed);
        }
    }
}

// ---- headers the facade completes --------------------------------------------

TEST_F(FacadeTest, HeadersKeepTheirStatusBitsAndGetTypeAndSize)
{
    // 0x39 is the type 1 in the low bits and 0x38 in the status bits above them; both come through
    // unchanged, and the size is filled in at offset 4.
    uint8_t props[40] = {0x39};
    ASSERT_EQ(f()->setEnergyPackProperties(kCtrl, props), 0u);
    EXPECT_EQ(sent.back().toData[2][0], 0x39);
    EXPECT_EQ(Sent::u32(sent.back().toData[2], 4), 40u);

    uint8_t zeroed[40] = {};
    ASSERT_EQ(f()->setEnergyPackProperties(kCtrl, zeroed), 0u);
    EXPECT_EQ(sent.back().toData[2][0], 0x01);

    // The caller's type 2 is replaced by 1, because this record is a single one and not a list.
    uint8_t erase[24] = {0x02};
    ASSERT_EQ(f()->startDriveSecureErase(kCtrl, erase), 0u);
    EXPECT_EQ(sent.back().toData[2][0], 0x01);
    EXPECT_EQ(Sent::u32(sent.back().toData[2], 4), 24u);

    // A list of 3 elements of 16 bytes after the header, 56 bytes in all. A list has type 2, so
    // 0x39 turns into 0x3A while the status bits 0x38 stay.
    uint8_t map[56] = {0x39};
    put16(map, 2, 3);
    KV8_DCMD_MBOX m{};
    ASSERT_EQ(f()->setControllerFuncPDMap(kCtrl, map, m), 0u);
    EXPECT_EQ(sent.back().toData[2][0], 0x3A);

    KV8_SNAPDUMP_DATA_REQUEST request{};
    request.header.info = 0x38;   // status bits set by the caller
    request.pieceLength = 16;
    std::vector<uint8_t> data(24);
    uint8_t* d = data.data();
    // The piece must answer with data or the call would fail: the 16 bytes asked for and the
    // 8-byte header make 24.
    answer = [](LibCmdParam* p, unsigned) {
        put32(bufOf(p, 3), 4, 24);
        return 0u;
    };
    ASSERT_EQ(f()->getSnapdumpData(kCtrl, reinterpret_cast<uint8_t*>(&request), &d), 0u);
    EXPECT_EQ(sent.back().toData[2][0], 0x39);
}

TEST_F(FacadeTest, ScsiRecordDirectionFollowsTheDataDescriptor)
{
    VT8_SCSI_PASSTHRU_T request{};
    // The caller asks for a direction, but the data descriptor is empty, so the record goes out
    // with direction 0 and the caller's value is overruled.
    request.direction = 2;
    ASSERT_EQ(f()->issueSCSIPassthru(kCtrl, &request, f()->makeDataBuf(nullptr, 0, 0)), 0u);
    EXPECT_EQ(sent.back().toData[0][22], 0);
    EXPECT_EQ(Sent::u32(sent.back().toData[0], 4), 56u);
}

TEST_F(FacadeTest, ComponentActivationOptionOnlyForActivations)
{
    uint8_t rsp[VT8_CMD_RSP_SIZE];
    // Option 3 is passed with each action. It goes out at byte 8 for actions 2 and 3, and for 1
    // and 4 that byte is 0.
    for (uint8_t action : {1, 2, 3, 4}) {
        uint8_t image[16] = {};
        ASSERT_EQ(f()->downloadComponentImage(kCtrl, action, image, sizeof(image), 3, rsp), 0u);
        EXPECT_EQ(sent.back().toData[0][9], action);
        EXPECT_EQ(sent.back().toData[0][8], (action == 2 || action == 3) ? 3 : 0) << int(action);
    }
}

TEST_F(FacadeTest, EmptyTopologyIsStillRead)
{
    uint8_t* topology = nullptr;
    ASSERT_EQ(f()->getTopology(kCtrl, &topology), 0u);
    // The first command asks for the size and the second reads the data. The second is sent even
    // with a size of 0, and the buffer that comes back belongs to the caller.
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].bufs[0].length, 0u);
    delete[] topology;
}

}  // namespace
}  // namespace ftest

namespace ftest {
namespace {

// ---- secrets stay out of the debug log ---------------------------------------

TEST_F(FacadeTest, KeysAndPsidReachTheLogOnlyAsLengths)
{
    vttest::TempDir dir;
    // The logger keeps one instance, so the old one must go before the names and the level change;
    // the instance created below is then the one that writes to the temporary directory.
    DebugLogger::destroy();
    debugLevel = 4;
    debugLogFileName = dir.file("facade.log");
    debugConfigFileName = dir.file("facadeconf.ini");
    DebugLogger::getInstance(false);

    KV8_KEY_STRING psid{};
    psid.length = 14;
    std::memcpy(psid.text, "PsidSecret0042", 14);
    KV8_DCMD_MBOX m{};
    EXPECT_EQ(f()->issueDriveOperation(kCtrl, 0x020D0300, &psid, m), 0u);

    KV8_CTRL_LOCK_KEY key{};
    // Both keys are marked as present, so the code that logs the valid bits has something to
    // report for each.
    key.validValues = KV8_LOCK_KEY_VALID_LOCK_KEY | KV8_LOCK_KEY_VALID_SECRET_KEY;
    key.lockKey.length = 14;
    std::memcpy(key.lockKey.text, "LockSecret0042", 14);
    key.secretKey.length = 14;
    std::memcpy(key.secretKey.text, "PassSecret0042", 14);
    EXPECT_EQ(f()->createCtrlLockKey(kCtrl, &key), 0u);
    KV8_KEY_STRING secret = key.secretKey;
    EXPECT_EQ(f()->setControllerSecretKey(kCtrl, &secret, m), 0u);

    // The logger is shut down before its file is read, so the text below is complete. The file
    // name is still needed for the read and is reset only afterwards.
    DebugLogger::destroy();
    const std::string log = vttest::readFile(debugLogFileName);
    // These settings are global, and tests that run later would otherwise log into a directory
    // that is gone. The checks above do not stop the test when they fail, so this point is reached
    // in those cases too.
    debugLevel = 0;
    debugLogFileName = "marnexa2.log";
    debugConfigFileName = "marnexa2conf.ini";

    // These two finds also show that the log was written. With an empty log the search for the
    // secrets below would succeed without proving anything.
    EXPECT_NE(log.find("VantorumFacadeKV::issueDriveOperation psidStr->length: 14"), std::string::npos) << log;
    EXPECT_NE(log.find("ctrlLockKey->validValues.secretKey: 1"), std::string::npos);
    // The three keys share this ending, so one search covers them all.
    EXPECT_EQ(log.find("Secret0042"), std::string::npos) << log;
    EXPECT_EQ(sent.front().toData[2].size(), 512u);   // the PSID itself is still sent
}

}  // namespace
}  // namespace ftest
