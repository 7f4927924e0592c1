// The two transports the emulator does not serve: the NVMe vendor tunnel and
// the legacy control node, each against a small fake driver.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "storagelib/Vt8Internal.h"
#include "storagelib/platform/Vt8Platform.h"
#include "tests/storagelib/StorageTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using libtest::inChild;
using libtest::Packet;

// Starts from the real platform and replaces the calls that find and open device nodes, so a test
// does not pick up hardware of the machine it runs on. The ioctl member is still the real one
// here, so each test must put its own fake in place before it calls the library.
Vt8Platform quietBase()
{
    Vt8Platform t = vt8RealPlatform();
    // Fails as a missing node would, with errno set for code that reads it.
    t.open = [](const char*, int) -> int {
        errno = ENOENT;
        return -1;
    };
    t.close = [](int) { return 0; };
    t.opendir = [](const char*) -> void* { return nullptr; };
    t.isDirectory = [](const char*) { return -1; };
    // Hands the absolute path back unchanged and leaves the buffer unused.
    t.fixedPath = [](const char* abs, char*, size_t) { return abs; };
    // Retries run without waiting, which keeps the test of ten attempts quick.
    t.sleepMs = [](unsigned) {};
    return t;
}

// --- NVMe tunnel -----------------------------------------------------------

std::vector<uint8_t> gSent;
// What the fake driver saw, kept for the checks that follow the call. The test and the fake run in
// the same child, so plain globals are enough.
uint32_t gSentCdw10 = 0;
uint32_t gReceiveCdw12 = 0;

// Plays both halves of a tunnelled request. A send stores the packed buffer and returns a result
// value; any other opcode is taken as the receive and is answered with a reply and data. The
// receive is expected to bring the send's result back in cdw12, which ties the two halves
// together.
int tunnelIoctl(int, unsigned long req, void* arg)
{
    if (req != VT8_IOCTL_NVME_ADMIN_CMD)
        return -1;
    auto* cmd = static_cast<Vt8NvmeAdminCmd*>(arg);
    auto* buf = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(cmd->addr));
    // Eight bytes are compared, the seven letters and their terminating zero, so the mark covers
    // cdw14 and the four bytes after it.
    if (std::memcmp(&cmd->cdw14, "KV_Apps", 8) != 0)
        return -1;
    if (cmd->opcode == VT8_NVME_OPC_MPI_SEND) {
        gSent.assign(buf, buf + cmd->data_len);
        gSentCdw10 = cmd->cdw10;
        // An arbitrary value that the test looks for again in the receive command.
        cmd->result = 0x1234;
        return 0;
    }
    gReceiveCdw12 = cmd->cdw12;
    // Answer: a status reply and 8 bytes of data, from the payload start.
    std::memset(buf, 0, cmd->data_len);
    // The number of elements in the answer, which follow from offset 8, eight bytes each.
    buf[0] = 2;
    Vt8TunnelElement el[2] = {{VT8_BUF_TYPE_MPI_REPLY_OR_STATUS, {}, 20}, {VT8_BUF_TYPE_DATA_IN, {}, 8}};
    std::memcpy(buf + 8, el, sizeof el);
    // Offset 40, the place where the sent payload starts after 8 header bytes and four elements.
    // The answer lists only two elements, whose table ends at 24, so the payload start follows the
    // request and not the answer's own count.
    size_t payload = 16 + 8 * 3;
    buf[payload] = MPI3_REPLY_KIND_STATUS;
    // The data follows the 20-byte reply, in the order of the two elements. Only the eight
    // characters are copied, without a terminator.
    std::memcpy(buf + payload + 20, "DATAIN!!", 8);
    return 0;
}

TEST(NvmeTunnel, BuffersArePackedInTunnelOrderAndFilledBack)
{
    auto r = inChild("", [] {
        // Static, so that the pointer given to the library stays valid until the child ends.
        static Vt8Platform p = quietBase();
        p.ioctl = tunnelIoctl;
        vt8SetPlatform(&p);
        VT8_CTRL_T rec;
        initCtrlRecord(&rec);
        rec.m_id = 0;
        rec.driverType = VT8_DRIVER_TYPE_NVME;
        addSystemCtrl(&rec);
        // The node is set by hand because no discovery runs in this test. The fake does not look
        // at the descriptor number.
        gVT8Nodes.ghNVMeDev[0] = 100;

        uint8_t message[32];
        for (int i = 0; i < 32; ++i)
            message[i] = static_cast<uint8_t>(0x80 + i);
        // Six bytes, not a multiple of four, so that padding shows in the sent buffer.
        uint8_t out[6] = {1, 2, 3, 4, 5, 6};
        uint8_t reply[20];
        uint8_t in[8];
        // The fill value differs from what the fake returns, so a buffer that was never filled
        // back fails the checks below.
        std::memset(reply, 0xEE, sizeof reply);
        std::memset(in, 0xEE, sizeof in);
        std::vector<uint8_t> listBytes(vt8BufEntryListSize(3), 0);
        auto* list = reinterpret_cast<Vt8BufEntryList*>(listBytes.data());
        // The entries are given as data out, reply, data in. The tunnel sends the reply last, so
        // the library has to reorder them and still fill each caller's buffer from the right part
        // of the answer.
        list->numOfEntries = 3;
        list->bufEntry[0] = {VT8_BUF_TYPE_DATA_OUT, {}, sizeof out, vt8BufAddr(out)};
        list->bufEntry[1] = {VT8_BUF_TYPE_MPI_REPLY_OR_STATUS, {}, sizeof reply, vt8BufAddr(reply)};
        list->bufEntry[2] = {VT8_BUF_TYPE_DATA_IN, {}, sizeof in, vt8BufAddr(in)};
        VT8_CMD_RSP_T rsp;
        std::memset(&rsp, 0, sizeof rsp);
        Vt8MpiCommand cmd{&rsp, 0, 8, 0, list, message};
        LT_CHECK_EQ(issueMpiCallToDriver(&cmd), 0);

        // Sent: request, data out (6 bytes recorded as 8), data in, reply.
        LT_CHECK_EQ(gSent.size(), 16 + 24 + 32 + 8 + 8 + 20);
        // The size is 40 bytes of header and elements plus 32 + 8 + 8 + 20 of payload, 108 in all,
        // so cdw10 counts 27 four-byte words.
        LT_CHECK_EQ(gSentCdw10, gSent.size() / 4);
        LT_CHECK_EQ(gSent[0], 4);
        // Each pair is an element's type and the low byte of its length, found at bytes 0 and 4 of
        // the element. Data out shows 8 for its six bytes.
        const uint8_t expected[4][2] = {{0x20, 32}, {4, 8}, {3, 8}, {5, 20}};
        for (int i = 0; i < 4; ++i) {
            LT_CHECK_EQ(gSent[8 + 8 * i], expected[i][0]);
            LT_CHECK_EQ(gSent[8 + 8 * i + 4], expected[i][1]);
        }
        // The payload starts at 40 with the 32-byte request, so the data out is at 72. Only its
        // six real bytes are compared; the padding is left unchecked.
        LT_CHECK(std::memcmp(gSent.data() + 40, message, 32) == 0);
        LT_CHECK(std::memcmp(gSent.data() + 72, out, 6) == 0);
        // The receive must carry the result that the send returned.
        LT_CHECK_EQ(gReceiveCdw12, 0x1234);
        // Filled back: the reply and the data in, with their lengths.
        LT_CHECK_EQ(reply[0], MPI3_REPLY_KIND_STATUS);
        LT_CHECK(std::memcmp(in, "DATAIN!!", 8) == 0);
        // The lengths come back into the caller's own entries, still at their original positions 1
        // and 2.
        LT_CHECK_EQ(list->bufEntry[1].bufLength, 20);
        LT_CHECK_EQ(list->bufEntry[2].bufLength, 8);
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// --- legacy control node ---------------------------------------------------

uint8_t gLegacyState = 1;
// Together with gLegacyState this steers the fake from the test: one makes each MPI request fail
// with EAGAIN, the other sets the adapter state reported when the library asks for the reason.
bool gMpiEagain = false;
int gLegacyMpiCalls = 0;
uint8_t gLastCtrlIndex = 0xFF;

// Answers for descriptor 200 only, the one the test's open returns for the legacy node. Driver
// commands and MPI requests arrive through different request codes, and both record the controller
// index they carry.
int legacyIoctl(int fd, unsigned long req, void* arg)
{
    if (fd != 200) {
        errno = EBADF;
        return -1;
    }
    if (req == VT8_IOCTL_LEGACY_DRV_CMD) {
        auto* p = static_cast<Vt8LegacyDrvCmd*>(arg);
        gLastCtrlIndex = p->ctrlIndex;
        // A request with too little room for the structure falls through to a plain success with
        // nothing written.
        if (p->opcode == VT8_DRV_CMD_ADAPTER_INFO && p->dataInLength >= sizeof(Vt8AdapterInfo)) {
            Vt8AdapterInfo info;
            std::memset(&info, 0, sizeof info);
            info.AdapterType = 1;
            info.PciDeviceId = 0xA5;
            info.BusNumber = 5;
            info.adp_state = gLegacyState;
            std::memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(p->dataInAddr)), &info, sizeof info);
            return 0;
        }
        return 0;
    }
    if (req == VT8_IOCTL_LEGACY_MPI_CMD) {
        // Counted before the EAGAIN answer, so refused attempts are included and the test can read
        // off the number of tries.
        ++gLegacyMpiCalls;
        if (gMpiEagain) {
            errno = EAGAIN;
            return -1;
        }
        auto* p = static_cast<Vt8LegacyMpiCmd*>(arg);
        gLastCtrlIndex = p->ctrlIndex;
        auto* msg = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(p->mpiMsgBuf));
        auto* list = reinterpret_cast<Vt8BufEntryList*>(static_cast<uintptr_t>(p->bufEntryList));
        // Byte 3 of the message is its function. Anything but the IOC facts request fails with
        // EIO, a different error from the EAGAIN that is retried.
        if (msg[3] != MPI3_FUNCTION_IOC_FACTS) {
            errno = EIO;
            return -1;
        }
        for (unsigned i = 0; i < list->numOfEntries; ++i) {
            Vt8BufEntry& e = list->bufEntry[i];
            auto* b = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(e.buffer));
            // Each buffer is cleared first, so the bytes set below are the only ones that are not
            // zero.
            std::memset(b, 0, e.bufLength);
            if (e.bufType == VT8_BUF_TYPE_MPI_REPLY_OR_STATUS)
                b[0] = MPI3_REPLY_KIND_STATUS;
            // The length check keeps byte 68 inside the buffer.
            if (e.bufType == VT8_BUF_TYPE_DATA_IN && e.bufLength >= 72)
                b[68] = 2;   // personality
        }
        return 0;
    }
    errno = ENOTTY;
    return -1;
}

TEST(LegacyNode, RequestsAndAdapterStateThroughTheLegacyNode)
{
    vttest::TempDir dir;
    // The child works in a temporary folder, so a file written by a relative path ends up there.
    auto r = inChild(dir.path(), [] {
        static Vt8Platform p = quietBase();
        // Only the legacy node opens; each other path fails as if it did not exist, so the library
        // has to fall back on this node.
        p.open = [](const char* path, int) -> int {
            if (std::strcmp(path, VT8_LEGACY_NODE) == 0)
                return 200;
            errno = ENOENT;
            return -1;
        };
        p.ioctl = legacyIoctl;
        vt8SetPlatform(&p);
        std::vector<uint8_t> list(1024, 0);
        LT_CHECK_EQ(libtest::initLibrary(list), 0);
        LT_CHECK_EQ(gVT8Nodes.legacyOpen, 1);
        // Candidates are the bsg and NVMe nodes only: the legacy node alone
        // yields no controller record, so one is made here.
        LT_CHECK_EQ(list[2], 0);
        VT8_CTRL_T rec;
        initCtrlRecord(&rec);
        rec.m_id = 0;
        // Differs from the library id 0, so the index the fake records proves which of the two is
        // sent to the driver.
        rec.osCtrlIndex = 3;
        rec.driverType = VT8_DRIVER_TYPE_MPI;
        applyDriverAdapterState(&rec, 1);
        addSystemCtrl(&rec);

        std::vector<uint8_t> facts(112, 0);
        VT8_CMD_RSP_T rsp;
        std::memset(&rsp, 0, sizeof rsp);
        LT_CHECK_EQ(getIOCFacts(0, facts.data(), 0, &rsp), 0);
        LT_CHECK_EQ(facts[68], 2);
        LT_CHECK_EQ(gLastCtrlIndex, 3);

        // EAGAIN while the adapter information says "reset in progress".
        gMpiEagain = true;
        // With state 3 the library gives up after a single request and reports the reset. With
        // state 1 the same EAGAIN is tried ten times and then reported as a failed ioctl.
        gLegacyState = 3;
        gLegacyMpiCalls = 0;
        std::vector<uint8_t> info(336, 0);
        VT8_DCMD_PASSTHRU_T dc = libtest::dcmdRecord(0x01020100);
        Packet d(VT8_CMD_TYPE_MPI, VT8_DCMD_PASSTHRU, 3, 0);
        d.buf(0, &dc, sizeof dc, VT8_DATA_FLAG_IN_TO_LIB);
        // Nothing is sent with this command, but the empty descriptor keeps its place so that the
        // answer buffer stays number 2.
        d.buf(1, nullptr, 0, VT8_DATA_FLAG_IN_TO_LIB);
        d.buf(2, info.data(), 136, VT8_DATA_FLAG_OUT_OF_LIB);
        LT_CHECK_EQ(ProcessLibCommand8(d.get()), VT8_STATUS_CTRL_RESET_IN_PROGRESS);
        LT_CHECK_EQ(gLegacyMpiCalls, 1);
        // The same packet is used again with only the reported state changed, so the different
        // status and number of tries come from that state.
        gLegacyState = 1;
        gLegacyMpiCalls = 0;
        LT_CHECK_EQ(ProcessLibCommand8(d.get()), VT8_STATUS_IOCTL_FAILED);
        LT_CHECK_EQ(gLegacyMpiCalls, 10);
        libtest::exitLibrary();
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// --- driver target list ----------------------------------------------------

int targetListIoctl(int fd, unsigned long req, void* arg)
{
    // 300 is the descriptor that useOneBsgController puts in bsg node 0.
    if (fd != 300 || req != VT8_IOCTL_SG_IO) {
        errno = ENOTTY;
        return -1;
    }
    auto* h = static_cast<Vt8SgIoV4*>(arg);
    auto* packet = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(h->request));
    auto* din = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(h->din_xferp));
    if (packet[0] != VT8_BSG_DRV_CMD || packet[9] != VT8_DRV_CMD_TARGET_LIST) {
        errno = EIO;
        return -1;
    }
    // A count far beyond what the list can hold; entries fill the buffer.
    uint16_t count = 60000;
    std::memcpy(din, &count, 2);
    // Writes as many whole 12-byte entries as fit after the 8-byte header, whatever the count
    // claims. Entry i has persistent id i and handle 0x100 + i, so the expected handle can be
    // worked out from the id.
    for (uint32_t i = 0; 8 + 12 * (i + 1) <= h->din_xfer_len; ++i) {
        Vt8TargetEntry e{static_cast<uint16_t>(0x100 + i), static_cast<uint16_t>(i), i, 0, {}};
        std::memcpy(din + 8 + 12 * i, &e, sizeof e);
    }
    return 0;
}

TEST(TargetList, DeviceCountIsBoundedByTheListHeld)
{
    auto r = inChild("", [] {
        static Vt8Platform p = quietBase();
        p.ioctl = targetListIoctl;
        libtest::useOneBsgController(&p);

        // The first field is the handle to be filled in and the second the persistent id to look
        // for. Id 2047 is the 2048th entry, so finding it needs a buffer of at least 8 + 12 * 2048
        // = 24584 bytes.
        Vt8Target last{0xFFFF, 2047};
        uint32_t err = 0;
        LT_CHECK_EQ(callDriverforTargetDeviceInfo(0, &last, nullptr, &err), 0);
        LT_CHECK_EQ(last.devHandle, 0x100 + 2047);
        // 5000 is below the claimed 60000 but not in the list held, so the search must stop at
        // what was received. An id that is not found is no error: the call returns 0 and the
        // handle stays 0xFFFF.
        Vt8Target beyond{0xFFFF, 5000};
        LT_CHECK_EQ(callDriverforTargetDeviceInfo(0, &beyond, nullptr, &err), 0);
        LT_CHECK_EQ(beyond.devHandle, 0xFFFF);
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}


// Answers a target list request with the (handle, persistent id) pairs.
int answerTargetList(int fd, unsigned long request, void* arg,
                     const std::vector<std::pair<uint16_t, uint16_t>>& entries)
{
    if (fd != 300 || request != VT8_IOCTL_SG_IO) {
        errno = EINVAL;
        return -1;
    }
    auto* h = static_cast<Vt8SgIoV4*>(arg);
    auto* din = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(h->din_xferp));
    // Here the count is the true number of entries, unlike in targetListIoctl.
    uint16_t count = static_cast<uint16_t>(entries.size());
    std::memcpy(din, &count, 2);
    for (uint32_t i = 0; i < count; ++i) {
        Vt8TargetEntry e{entries[i].first, entries[i].second, i, 0, {}};
        std::memcpy(din + 8 + 12 * i, &e, sizeof e);
    }
    return 0;
}

// Each answer moves every handle on by 0x1000 and counts the requests.
int g_targetListCalls = 0;
int movingTargetListIoctl(int fd, unsigned long request, void* arg)
{
    // Raised before the entries are built, so the first answer has handles 0x1000 to 0x1003 and
    // the second 0x2000 to 0x2003. The leading digit of a handle thus tells which answer it came
    // from.
    if (fd == 300 && request == VT8_IOCTL_SG_IO)
        ++g_targetListCalls;
    std::vector<std::pair<uint16_t, uint16_t>> entries;
    for (uint16_t i = 0; i < 4; ++i)
        entries.emplace_back(static_cast<uint16_t>(0x1000 * g_targetListCalls + i), i);
    return answerTargetList(fd, request, arg, entries);
}

TEST(TargetList, ReadOncePerLibraryCommand)
{
    auto r = inChild("", [] {
        static Vt8Platform p = quietBase();
        p.ioctl = movingTargetListIoctl;
        libtest::useOneBsgController(&p);

        uint32_t err = 0;
        // Marks the start of a command. The list read by the first lookup after it is kept and
        // serves the later ones until the next such call.
        vt8BeginLibraryCommand();
        Vt8Target a{0xFFFF, 1}, b{0xFFFF, 2};
        LT_CHECK_EQ(callDriverforTargetDeviceInfo(0, &a, nullptr, &err), 0);
        LT_CHECK_EQ(callDriverforTargetDeviceInfo(0, &b, nullptr, &err), 0);
        // Two different ids were looked up, yet the driver was asked once.
        LT_CHECK_EQ(g_targetListCalls, 1);
        LT_CHECK_EQ(a.devHandle, 0x1001);
        LT_CHECK_EQ(b.devHandle, 0x1002);
        // The next command asks the driver again and sees what changed.
        vt8BeginLibraryCommand();
        Vt8Target c{0xFFFF, 1};
        LT_CHECK_EQ(callDriverforTargetDeviceInfo(0, &c, nullptr, &err), 0);
        LT_CHECK_EQ(g_targetListCalls, 2);
        // A list kept over from the first command would give 0x1001 here.
        LT_CHECK_EQ(c.devHandle, 0x2001);
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// A list naming persistent id 7 twice, with handles 0x70 and then 0x71,
// and ids 9, 3 out of order.
int twiceNamedTargetListIoctl(int fd, unsigned long request, void* arg)
{
    // The ids are out of order and 7 appears twice, so an index sorted by id has to keep the two
    // entries of 7 in their original order to give 0x70.
    return answerTargetList(fd, request, arg, {{0x90, 9}, {0x70, 7}, {0x30, 3}, {0x71, 7}});
}

// The first look-up reads the fetched list, the later ones the kept list's
// index: both give the first entry of an id, and leave an unlisted id's
// handle alone.
TEST(TargetList, FirstEntryOfAnIdGivesItsHandle)
{
    auto r = inChild("", [] {
        static Vt8Platform p = quietBase();
        p.ioctl = twiceNamedTargetListIoctl;
        libtest::useOneBsgController(&p);

        uint32_t err = 0;
        vt8BeginLibraryCommand();
        // In the first pass id 7 is the lookup that fetches the list, so the second pass is needed
        // to look it up through the index as well. The targets are made anew in each pass, so a
        // handle left from the first cannot pass for a result of the second.
        for (int pass = 0; pass < 2; ++pass) {
            Vt8Target twice{0xFFFF, 7}, low{0xFFFF, 3}, high{0xFFFF, 9}, unlisted{0xFFFF, 8};
            LT_CHECK_EQ(callDriverforTargetDeviceInfo(0, &twice, nullptr, &err), 0);
            LT_CHECK_EQ(twice.devHandle, 0x70);
            LT_CHECK_EQ(callDriverforTargetDeviceInfo(0, &low, nullptr, &err), 0);
            LT_CHECK_EQ(low.devHandle, 0x30);
            LT_CHECK_EQ(callDriverforTargetDeviceInfo(0, &high, nullptr, &err), 0);
            LT_CHECK_EQ(high.devHandle, 0x90);
            LT_CHECK_EQ(callDriverforTargetDeviceInfo(0, &unlisted, nullptr, &err), 0);
            LT_CHECK_EQ(unlisted.devHandle, 0xFFFF);
        }
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// --- kept configuration pages -----------------------------------------------

// A controller whose configuration pages are 64 bytes: byte i of a page is
// type + 3 * number + 5 * action + address + i. Counts the pages it sends.
int g_pageReads = 0;
int pageIoctl(int fd, unsigned long request, void* arg)
{
    if (fd != 300 || request != VT8_IOCTL_SG_IO) {
        errno = EINVAL;
        return -1;
    }
    auto* h = static_cast<Vt8SgIoV4*>(arg);
    const auto* msg = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(h->dout_xferp));
    auto* din = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(h->din_xferp));
    Mpi3ConfigRequest req;
    // Copies the fields before sge only, which are all the fake needs.
    std::memcpy(&req, msg, offsetof(Mpi3ConfigRequest, sge));
    if (req.header.function != MPI3_FUNCTION_CONFIG) {
        errno = EIO;
        return -1;
    }
    ++g_pageReads;
    // The page data follows four bytes and the status descriptor in the input buffer.
    const size_t reply = 4 + sizeof(Mpi3StatusReplyDescriptor);
    std::memset(din, 0, h->din_xfer_len);
    din[0] = MPI3_REPLY_KIND_STATUS;
    // Stops at 64 bytes or at the end of the buffer, whichever comes first. For type 0x12, number
    // 0, action 2 and address 17 the first byte is 18 + 0 + 10 + 17 = 45; with number 1 it is 48,
    // so a page served for the wrong request is noticed.
    for (size_t i = 0; reply + i < h->din_xfer_len && i < 64; ++i)
        din[reply + i] =
            static_cast<uint8_t>(req.PageType + 3 * req.PageNumber + 5 * req.Action + req.PageAddress + i);
    return 0;
}

TEST(KeptAnswers, ALongerPageReadServesAShorterOneOfTheSamePage)
{
    auto r = inChild("", [] {
        static Vt8Platform p = quietBase();
        p.ioctl = pageIoctl;
        libtest::useOneBsgController(&p);

        struct Read {
            uint8_t number, action;
            uint32_t address;
            uint32_t bytes;       // the page buffer
            uint16_t words;       // PageLength; 0: bytes / 4
        };
        // Sends one page read built from r and returns the library's status. The request is made
        // from zero each time, so two reads differ only in the fields a case names.
        auto read = [](const Read& r, std::vector<uint8_t>& page) {
            Mpi3ConfigRequest req;
            std::memset(&req, 0, sizeof req);
            req.header.function = MPI3_FUNCTION_CONFIG;
            req.PageType = 0x12;
            req.PageNumber = r.number;
            req.Action = r.action;
            req.PageAddress = r.address;
            // PageLength counts four-byte words: 40 bytes give 10. A case may set it apart from
            // the buffer size.
            req.PageLength = r.words ? r.words : static_cast<uint16_t>(r.bytes / 4);
            // No expected byte in this test reaches 0xEE, so a byte that was not filled in fails
            // the comparison.
            page.assign(r.bytes, 0xEE);
            Mpi3StatusReplyDescriptor desc;
            VT8_CMD_RSP_T rsp;
            std::memset(&rsp, 0, sizeof rsp);
            return getConfigurationPage(0, &req, sizeof req, page.data(), r.bytes, &desc, 0, &rsp);
        };
        // The same sum as in pageIoctl, with the page type fixed at 0x12 as the requests have it.
        auto expected = [](const Read& r, size_t i) {
            return static_cast<uint8_t>(0x12 + 3 * r.number + 5 * r.action + r.address + i);
        };
        // Each case: a first read, a second, and whether the second is sent.
        struct Case {
            Read first, second;
            bool sent;
        } cases[] = {
            {{0, 2, 17, 64, 0}, {0, 2, 17, 40, 0}, false},   // shorter: the kept page's first bytes
            {{0, 2, 17, 40, 0}, {0, 2, 17, 40, 0}, false},   // the same length
            {{0, 0, 17, 64, 0}, {0, 0, 17, 8, 2}, false},    // a header from a longer header read
            {{0, 2, 17, 40, 0}, {0, 2, 17, 64, 0}, true},    // longer: never from a shorter one
            {{0, 2, 17, 64, 0}, {1, 2, 17, 40, 0}, true},    // another page number
            {{0, 2, 17, 64, 0}, {0, 1, 17, 40, 0}, true},    // another action
            {{0, 2, 17, 64, 0}, {0, 2, 18, 40, 0}, true},    // another address
            {{0, 2, 17, 64, 0}, {0, 2, 17, 40, 4}, true},    // asks less than its buffer holds
        };
        for (const Case& c : cases) {
            // Starts a new command, so a page kept from the previous case cannot answer this one.
            vt8BeginLibraryCommand();
            g_pageReads = 0;
            std::vector<uint8_t> first, second;
            LT_CHECK_EQ(read(c.first, first), 0);
            LT_CHECK_EQ(read(c.second, second), 0);
            // The first read has nothing kept to draw on and goes to the driver, so a total of 1
            // means that the second was served from the kept page.
            LT_CHECK_EQ(g_pageReads, c.sent ? 2 : 1);
            // The contents are checked whether or not the second read was sent, so a kept page has
            // to give the very bytes the driver would have given.
            for (size_t i = 0; i < second.size(); ++i)
                LT_CHECK_EQ(second[i], expected(c.second, i));
        }
        // The longer of two reads is the one kept: it serves both lengths.
        vt8BeginLibraryCommand();
        g_pageReads = 0;
        std::vector<uint8_t> page;
        // The read of 24 is sent, and so is the 64, which is longer than what is kept. The 24, 48
        // and 64 after it all fit in the kept 64 bytes, so two reads reach the driver. Had the
        // shorter page stayed, the 48 would have been sent as well.
        for (uint32_t bytes : {24u, 64u, 24u, 48u, 64u})
            LT_CHECK_EQ(read({0, 2, 17, bytes, 0}, page), 0);
        LT_CHECK_EQ(g_pageReads, 2);
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

}  // namespace
