// The library entry: validation before and after initLib, refusals, the
// library parameters, and start-up on a system without driver nodes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "storagelib/Vt8Internal.h"
#include "storagelib/platform/Vt8Platform.h"
#include "tests/storagelib/StorageTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using libtest::inChild;
using libtest::Packet;

// Incremented by the open stub of emptySystem and read by the driverless start-up test to bound
// the probing. The other two platforms put their own open in place, so it does not move for them.
int gOpens = 0;

// A system without any driver node, /var/log config or sysfs, whose
// directories cannot be listed (so every node is tried).
const Vt8Platform* emptySystem()
{
    // Built once, on the first call, and alive until the program ends, so the returned pointer
    // stays valid. It starts from the real platform: an entry not replaced below still reaches the
    // host system.
    static Vt8Platform p = [] {
        Vt8Platform t = vt8RealPlatform();
        t.open = [](const char*, int) -> int {
            ++gOpens;
            errno = ENOENT;
            return -1;
        };
        // EACCES stands for a directory that exists but cannot be read, which makes start-up fall
        // back to trying nodes by number. listedNodes uses ENOENT for a missing directory, and
        // there no bsg node may be opened.
        t.opendir = [](const char*) -> void* {
            errno = EACCES;
            return nullptr;
        };
        t.isDirectory = [](const char*) { return -1; };
        // Sends fixed paths to a name that does not exist, so the host's files cannot influence
        // the result. The text goes into the caller's buffer and is cut to n bytes.
        t.fixedPath = [](const char*, char* buf, size_t n) -> const char* {
            std::snprintf(buf, n, "/nonexistent-vt8-test/x");
            return buf;
        };
        t.sleepMs = [](unsigned) {};
        return t;
    }();
    return &p;
}

TEST(LibraryEntry, BeforeInitOnlyLibraryParametersAreServed)
{
    vttest::TempDir dir;
    auto r = inChild(dir.path(), [] {
        vt8SetPlatform(emptySystem());
        LT_CHECK_EQ(ProcessLibCommand8(nullptr), VT8_STATUS_NULL_PACKET);

        VT8_LIB_PARAMETERS_T params;
        Packet get(VT8_CMD_TYPE_LIB, VT8_GET_LIB_PARAMETERS, 1);
        get.buf(0, &params, sizeof params, VT8_DATA_FLAG_OUT_OF_LIB);
        LT_CHECK_EQ(ProcessLibCommand8(get.get()), 0);

        struct {
            uint8_t type;
            uint16_t cmd;
        } refused[] = {{0, VT8_GET_CTRL_LIST}, {2, VT8_DCMD_PASSTHRU}, {1, VT8_GET_COMPONENT_INFO}, {0, VT8_EXIT_LIB}};
        for (auto& c : refused) {
            Packet p(c.type, c.cmd, 1);
            LT_CHECK_EQ(ProcessLibCommand8(p.get()), VT8_STATUS_LIB_NOT_INITIALIZED);
            LT_CHECK_EQ(p.rsp().VTStatus, VT8_STATUS_LIB_NOT_INITIALIZED);
        }
        // An unknown command number yields the invalid-command status even before initialisation,
        // so the command is recognised before the initialised state is checked.
        Packet seven(VT8_CMD_TYPE_LIB, 7, 0);
        LT_CHECK_EQ(ProcessLibCommand8(seven.get()), VT8_STATUS_INVALID_COMMAND);
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(LibraryEntry, InitWithoutDriverFindsNoControllerQuietly)
{
    vttest::TempDir dir;
    auto r = inChild(dir.path(), [] {
        vt8SetPlatform(emptySystem());
        // Two malformed init packets, one with three buffers and one with none, fail with
        // different statuses. Neither may leave the library marked as initialised, which the
        // isLibInitialized check confirms before the real init.
        Packet bad(VT8_CMD_TYPE_LIB, VT8_INIT_LIB, 3);
        bad->smallParams[0] = 0;
        LT_CHECK_EQ(ProcessLibCommand8(bad.get()), VT8_STATUS_DATA_BUF_COUNT_INVALID);
        Packet zero(VT8_CMD_TYPE_LIB, VT8_INIT_LIB, 0);
        LT_CHECK_EQ(ProcessLibCommand8(zero.get()), VT8_STATUS_INVALID_PARAMETER);
        LT_CHECK_EQ(isLibInitialized(), 0);

        // The 0xCC fill exposes unwritten bytes: if the library skipped the counts, each
        // little-endian pair would read 0xCCCC instead of 0.
        std::vector<uint8_t> list(1024, 0xCC);
        LT_CHECK_EQ(libtest::initLibrary(list), 0);
        LT_CHECK_EQ(list[0], VT8_HEADER_FILLED_ARRAY);
        LT_CHECK_EQ(list[2] | (list[3] << 8), 0);   // available
        LT_CHECK_EQ(list[4] | (list[5] << 8), 0);   // number
        // Every bsg node, the NVMe nodes up to the table's size and the
        // legacy node were tried once, and no more.
        LT_CHECK(gOpens <= 1024 + 1025 + 1);
        LT_CHECK(gOpens >= 1024);

        VT8_LIB_PARAMETERS_T params;
        // Filled with 0xEE so that the zeros expected below must have been written by the library
        // and cannot be leftovers.
        std::memset(&params, 0xEE, sizeof params);
        Packet get(VT8_CMD_TYPE_LIB, VT8_GET_LIB_PARAMETERS, 1);
        get.buf(0, &params, sizeof params, VT8_DATA_FLAG_OUT_OF_LIB);
        LT_CHECK_EQ(ProcessLibCommand8(get.get()), 0);
        LT_CHECK_EQ(params.header.info, VT8_HEADER_FILLED_SINGLE);
        LT_CHECK_EQ(params.header.availableSizeInBytes, 24);
        LT_CHECK_EQ(params.debugLevel, 0);
        LT_CHECK_EQ(params.debugLevel2Mask, 0);
        LT_CHECK_EQ(params.overwrite, 0);
        LT_CHECK_EQ(params.printStringSwitch, 1);
        LT_CHECK_EQ(params.debugLogFileCount, 8);
        LT_CHECK_EQ(params.rotateLogSize, 102400);

        Packet ctrlCmd(VT8_CMD_TYPE_MPI, VT8_DCMD_PASSTHRU, 1, 0);
        LT_CHECK_EQ(ProcessLibCommand8(ctrlCmd.get()), VT8_STATUS_INVALID_CTRL_ID);

        libtest::exitLibrary();
        Packet again(VT8_CMD_TYPE_LIB, VT8_GET_CTRL_LIST, 1);
        LT_CHECK_EQ(ProcessLibCommand8(again.get()), VT8_STATUS_LIB_NOT_INITIALIZED);
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Finding no driver is a normal outcome: start-up must print nothing to the error stream and
    // must not create the debug log in the child's directory.
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(dir.exists("vantorum8debug.txt"));
}

// A system whose /dev lists one NVMe node and whose /dev/bsg lists one
// control node (or is missing): only listed nodes are opened, each once.
std::vector<std::string> gOpened;
// Read by the opendir stub at call time, because the platform object is built only once. A value
// taken while building it could not differ between cases.
bool gBsgMissing = false;

// Directory stream behind the stubs: opendir allocates it, readdir advances next, closedir deletes
// it. Names handed out point into the vector, so they are valid until closedir.
struct FakeDir {
    std::vector<std::string> names;
    size_t next = 0;
};

const Vt8Platform* listedNodes()
{
    static Vt8Platform p = [] {
        Vt8Platform t = *emptySystem();
        // Returns the path unchanged, so the names recorded in gOpened can be compared with the
        // real node names.
        t.fixedPath = [](const char* abs, char*, size_t) { return abs; };
        t.open = [](const char* path, int) -> int {
            gOpened.push_back(path);
            errno = ENOENT;
            return -1;
        };
        // The listings mix in entries that must be skipped: the dot entries, "bsg" and "sda" in
        // /dev, and "0:0:0:0" in /dev/bsg. One usable node remains in each directory.
        t.opendir = [](const char* path) -> void* {
            if (std::strcmp(path, "/dev") == 0)
                return new FakeDir{{".", "..", "bsg", "sda", "nvme2"}};
            if (std::strcmp(path, "/dev/bsg") == 0 && !gBsgMissing)
                return new FakeDir{{".", "..", "0:0:0:0", "mpi3kvctl3"}};
            errno = ENOENT;
            return nullptr;
        };
        t.readdir = [](void* dir) -> const char* {
            FakeDir* d = static_cast<FakeDir*>(dir);
            return d->next < d->names.size() ? d->names[d->next++].c_str() : nullptr;
        };
        t.closedir = [](void* dir) {
            delete static_cast<FakeDir*>(dir);
            return 0;
        };
        return t;
    }();
    return &p;
}

TEST(LibraryEntry, OnlyTheNodesTheDirectoriesListAreTried)
{
    struct Case {
        bool bsgMissing;
        std::vector<std::string> opened;
    };
    // No control node answers, so the legacy node is tried last.
    const Case cases[] = {
        {false, {"/dev/bsg/mpi3kvctl3", "/dev/nvme2", "/dev/mpi3kvctl"}},
        {true, {"/dev/nvme2", "/dev/mpi3kvctl"}},
    };
    for (const Case& c : cases) {
        vttest::TempDir dir;
        auto r = inChild(dir.path(), [&] {
            // Runs inside the child, as gOpened is never cleared here: the second case would
            // otherwise also see the paths recorded by the first.
            gBsgMissing = c.bsgMissing;
            vt8SetPlatform(listedNodes());
            setenv("SYSFS_PATH", "/nonexistent-vt8-sysfs", 1);
            std::vector<uint8_t> list(1024, 0);
            libtest::initLibrary(list);
            std::vector<std::string> driverNodes;
            // Start-up may open other files through the same stub, so paths outside /dev/ are
            // dropped. The vector comparison then checks order and repeats as well as the set of
            // nodes.
            for (const std::string& path : gOpened)
                if (path.compare(0, 5, "/dev/") == 0)
                    driverNodes.push_back(path);
            LT_CHECK(driverNodes == c.opened);
            libtest::exitLibrary();
        });
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }
}

int gIoctls = 0;

// One NVMe node of another maker; sysfs says nothing about it.
const Vt8Platform* foreignNvme()
{
    // Opening /dev/nvme0 yields the made-up descriptor 100, so close and ioctl must be stubbed
    // too, or they would act on a real descriptor of that number. Directory listing still fails as
    // in emptySystem.
    static Vt8Platform p = [] {
        Vt8Platform t = *emptySystem();
        t.open = [](const char* path, int) -> int {
            if (std::strcmp(path, "/dev/nvme0") == 0)
                return 100;
            errno = ENOENT;
            return -1;
        };
        t.close = [](int) { return 0; };
        t.ioctl = [](int, unsigned long, void*) {
            ++gIoctls;
            errno = ENOTTY;
            return -1;
        };
        t.fixedPath = [](const char* abs, char*, size_t) { return abs; };
        return t;
    }();
    return &p;
}

TEST(LibraryEntry, VendorCommandsGoOnlyToTheFamilysNvmeControllers)
{
    vttest::TempDir dir;
    auto r = inChild(dir.path(), [] {
        vt8SetPlatform(foreignNvme());
        setenv("SYSFS_PATH", "/nonexistent-vt8-sysfs", 1);
        std::vector<uint8_t> list(1024, 0);
        LT_CHECK_EQ(libtest::initLibrary(list), 0);
        // Shows that the node really was opened. Without this, the zero ioctl count below would
        // also hold if start-up had never reached the node.
        LT_CHECK_EQ(gVT8Nodes.nvmeOpen, 1);
        LT_CHECK_EQ(list[2], 0);
        LT_CHECK_EQ(gIoctls, 0);
        libtest::exitLibrary();
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(LibraryEntry, PacketChecksAndTheNotRecoverableGate)
{
    vttest::TempDir dir;
    auto r = inChild(dir.path(), [] {
        vt8SetPlatform(emptySystem());
        std::vector<uint8_t> list(1024, 0);
        LT_CHECK_EQ(libtest::initLibrary(list), 0);
        VT8_CTRL_T rec;
        // A hand-made controller with id 0, added after init because the empty system finds none.
        // The packets below whose last argument is 0 address it.
        initCtrlRecord(&rec);
        rec.m_id = 0;
        rec.adapterStat.state = VT8_ADAPTER_STATE_FAILED;
        rec.adapterStat.condition = VT8_CONDITION_NOT_RECOVERABLE;
        addSystemCtrl(&rec);

        // Too many buffers, and next a zero length with a non-null address, are reported as such
        // although the controller is not recoverable: packet checks come before the gate.
        Packet many(VT8_CMD_TYPE_CTRL, VT8_GET_IOC_CHANGE_COUNT, 36, 0);
        LT_CHECK_EQ(ProcessLibCommand8(many.get()), VT8_STATUS_DATA_BUF_COUNT_INVALID);

        uint8_t data[16];
        Packet zeroLength(VT8_CMD_TYPE_CTRL, VT8_GET_PCI_INFO, 1, 0);
        zeroLength.buf(0, data, 0, VT8_DATA_FLAG_OUT_OF_LIB);
        LT_CHECK_EQ(ProcessLibCommand8(zeroLength.get()), VT8_STATUS_INVALID_DATA_BUF);

        VT8_DCMD_PASSTHRU_T rec2 = libtest::dcmdRecord(0x01010000);
        Packet dcmd(VT8_CMD_TYPE_MPI, VT8_DCMD_PASSTHRU, 1, 0);
        dcmd.buf(0, &rec2, sizeof rec2, VT8_DATA_FLAG_IN_TO_LIB);
        LT_CHECK_EQ(ProcessLibCommand8(dcmd.get()), VT8_STATUS_CTRL_NOT_RECOVERABLE);

        // Served without the recoverability check: PCI information (which
        // then fails on the missing sysfs) and the refused 1/0x10A.
        VT8_PCI_INFO_T info;
        uint64_t base = 0x1000;
        Packet pci(VT8_CMD_TYPE_CTRL, VT8_GET_PCI_INFO, 1, 0);
        pci->baseAddress = base;
        pci.buf(0, nullptr, sizeof info, VT8_DATA_FLAG_OUT_OF_LIB);
        // Stores the address relative to baseAddress: the library adds 0x1000 back and gets &info.
        // Unsigned arithmetic keeps this exact even if the subtraction wraps. It must follow
        // buf(), which set the address to null.
        pci->databuf[0].u.address = reinterpret_cast<uintptr_t>(&info) - base;
        uint32_t rc = ProcessLibCommand8(pci.get());
        LT_CHECK(rc != VT8_STATUS_CTRL_NOT_RECOVERABLE && rc != 0);
        // A failed command leaves the descriptor's address absolute.
        LT_CHECK_EQ(pci->databuf[0].u.address, reinterpret_cast<uintptr_t>(&info));

        Packet trace(VT8_CMD_TYPE_CTRL, VT8_TRACE_DUMP, 0, 0);
        LT_CHECK_EQ(ProcessLibCommand8(trace.get()), VT8_STATUS_INVALID_COMMAND);
        Packet reserved(VT8_CMD_TYPE_CTRL, VT8_RESERVED_10C, 0, 0);
        // Controller 0 exists, yet the reserved command answers with an invalid controller id, not
        // the not-recoverable status, so it too is answered ahead of the gate.
        LT_CHECK_EQ(ProcessLibCommand8(reserved.get()), VT8_STATUS_INVALID_CTRL_ID);
        // The gate comes before the dispatch: even an unknown command type.
        Packet unknownType(5, 0x500, 0, 0);
        LT_CHECK_EQ(ProcessLibCommand8(unknownType.get()), VT8_STATUS_CTRL_NOT_RECOVERABLE);

        // Component information needs no controller: only the library version.
        VT8_LIB_VERSION_T v;
        // Id 77 was never added, which proves that no controller lookup takes place. Null buffers
        // of length zero are accepted here and marked empty, unlike the zero length refused for
        // PCI information above.
        Packet comp(VT8_CMD_TYPE_CTRL, VT8_GET_COMPONENT_INFO, 3, 77);
        comp.buf(0, nullptr, 0, VT8_DATA_FLAG_OUT_OF_LIB);
        comp.buf(1, nullptr, 0, VT8_DATA_FLAG_OUT_OF_LIB);
        // Asks for 8 bytes, not the whole record. The rest of v stays uninitialised, so the text
        // compared below, "02." with its terminator, has to fit in that part.
        comp.buf(2, &v, 8, VT8_DATA_FLAG_OUT_OF_LIB);
        LT_CHECK_EQ(ProcessLibCommand8(comp.get()), 0);
        LT_CHECK_EQ(comp.bufStatus(0), VT8_BUF_STATUS_EMPTY);
        LT_CHECK_EQ(comp.bufStatus(1), VT8_BUF_STATUS_EMPTY);
        LT_CHECK_EQ(comp.bufStatus(2), VT8_BUF_STATUS_FILLED);
        LT_CHECK_EQ(comp.bufLength(2), 8);
        LT_CHECK(std::strcmp(v.text[0], "02.") == 0);
        libtest::exitLibrary();
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

}  // namespace
