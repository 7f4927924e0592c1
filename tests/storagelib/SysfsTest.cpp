// sysfs lookups under SYSFS_PATH against a temporary tree, and the PCI
// information command built on them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "storagelib/Vt8Internal.h"
#include "storagelib/platform/Vt8Platform.h"
#include "tests/storagelib/StorageTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using libtest::inChild;

// Creates each parent in turn by cutting the path at its slashes: "/a/b" makes "/a" and then
// "/a/b". Starting at 1 skips the empty name before the leading slash. The result of mkdir is not
// looked at, so folders that are already there do no harm.
void mkdirs(const std::string& path)
{
    std::string cur;
    for (size_t i = 1; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/')
            ::mkdir(path.substr(0, i).c_str(), 0755);
}

void writeBytes(const std::string& path, const std::string& bytes)
{
    libtest::writeText(path, bytes);
}

// Registers a controller whose library id is the number of controllers before it, so ids run 0, 1,
// 2 in the order of the calls. osIndex is a separate number, and the tests pass values that differ
// from the id to tell the two apart.
uint32_t addController(uint32_t osIndex, uint8_t bus, uint8_t dev, uint8_t fn, uint32_t seg)
{
    VT8_CTRL_T r;
    initCtrlRecord(&r);
    r.m_id = getCtrlCount();
    r.osCtrlIndex = osIndex;
    r.pciBus = bus;
    r.pciDevice = dev;
    r.pciFunction = fn;
    r.pciSegment = seg;
    addSystemCtrl(&r);
    return r.m_id;
}

// A sysfs tree with three SCSI hosts and two PCI functions.
struct SysfsTree {
    // Must stay declared before root, which is built from its path.
    vttest::TempDir dir;
    std::string root;
    std::string config;   // the 256 configuration bytes of 0000:3b:00.0

    SysfsTree() : root(dir.path() + "/sys")
    {
        struct Host {
            const char* name;
            const char* proc;
            // Only host7 has both the driver name mpi3kv and unique id 2. host3 shares the id
            // under another driver and host9 shares the driver under another id, so a lookup that
            // compares just one of the two files can pick the wrong host.
            const char* id;
        } hosts[] = {{"host3", "other\n", "2\n"}, {"host7", "mpi3kv\n", "2\n"}, {"host9", "mpi3kv\n", "1\n"}};
        for (auto& h : hosts) {
            std::string d = root + "/class/scsi_host/" + h.name;
            mkdirs(d);
            writeBytes(d + "/proc_name", h.proc);
            writeBytes(d + "/unique_id", h.id);
        }
        mkdirs(root + "/bus/pci/devices");
        std::string dev1 = root + "/devices/pci0000:3a/0000:3a:00.0/0000:3b:00.0";
        std::string dev2 = root + "/devices/pci0000:3a/0000:3a:00.0/0000:3c:00.1";
        mkdirs(dev1);
        mkdirs(dev2);
        // Each byte first holds its own offset, so a value read from the wrong place shows up as a
        // wrong number. The few bytes changed below give the header a capability list and an
        // interrupt line.
        config.assign(256, '\0');
        for (int i = 0; i < 256; ++i)
            config[i] = static_cast<char>(i);
        // Offset 0x34 is the PCI capabilities pointer; it leads to the entry at 0x40.
        config[0x34] = 0x40;
        config[0x40] = 0x10;   // PCI Express capability, last in the list
        config[0x41] = 0;
        config[0x3C] = 11;
        writeBytes(dev1 + "/config", config);
        // Just the 64 header bytes, so a read of 256 from this function comes up short.
        writeBytes(dev2 + "/config", std::string(64, 'c'));
        // Three steps up from bus/pci/devices reach the root of the tree, the same relative form
        // the lookups have to resolve.
        EXPECT_EQ(0, symlink("../../../devices/pci0000:3a/0000:3a:00.0/0000:3b:00.0",
                             (root + "/bus/pci/devices/0000:3b:00.0").c_str()));
        EXPECT_EQ(0, symlink("../../../devices/pci0000:3a/0000:3a:00.0/0000:3c:00.1",
                             (root + "/bus/pci/devices/0000:3c:00.1").c_str()));
    }

    // Meant to be called inside the child: the platform and the environment belong to the whole
    // process, so setting them there leaves the parent and the later tests alone. The trailing
    // slash on SYSFS_PATH makes each lookup depend on its removal too.
    void enter() const
    {
        vt8SetPlatform(&vt8RealPlatform());
        setenv("SYSFS_PATH", (root + "/").c_str(), 1);
    }
};

TEST(SysfsPaths, MountPointFollowsSysfsPath)
{
    // Trailing slashes are dropped, which turns "/" into an empty string, and an unset variable
    // gives the default /sys.
    struct Case {
        const char* env;
        std::string expected;
    } cases[] = {
        {"/mnt/sysfs///", "/mnt/sysfs"},
        {"/", ""},
        {nullptr, "/sys"},
    };
    for (const Case& c : cases) {
        // One child per case, so a variable set for one case is not seen by the next.
        auto r = inChild("", [&] {
            if (c.env)
                setenv("SYSFS_PATH", c.env, 1);
            else
                unsetenv("SYSFS_PATH");
            char buf[256];
            LT_CHECK_EQ(vt_get_sysfs_mnt_path(buf, sizeof buf), 0);
            LT_CHECK(c.expected == buf);
        });
        EXPECT_EQ(r.exitCode, 0) << (c.env ? c.env : "(unset)") << "\n" << r.err;
    }
    auto r = inChild("", [] {
        setenv("SYSFS_PATH", std::string(300, 'a').c_str(), 1);
        char buf[256];
        vt_get_sysfs_mnt_path(buf, sizeof buf);
        // A value of 300 characters is cut to 255 plus the terminator. This differs from link
        // targets, which are refused when they do not fit.
        LT_CHECK_EQ(std::strlen(buf), 255);
        LT_CHECK_EQ(vt_get_sysfs_mnt_path(nullptr, 0), 0x10020002);
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(SysfsLookups, HostNumberLinksAndPathTests)
{
    SysfsTree tree;
    auto r = inChild("", [&] {
        tree.enter();
        // The numbers in these names are OS indexes, not library ids: the first controller has id
        // 0 and index 2. The lookup finds host7 by index 2, while no host has unique id 5.
        uint32_t id2 = addController(2, 0x3b, 0, 0, 0);
        uint32_t id5 = addController(5, 0x3c, 0, 1, 0);
        uint32_t host = 0xEE;
        LT_CHECK_EQ(vt_sysfs_get_host_no(id2, &host), 0);
        LT_CHECK_EQ(host, 7);
        host = 0xEE;
        LT_CHECK_EQ(vt_sysfs_get_host_no(id5, &host), 0x10020003);
        // A failed lookup leaves the caller's value alone.
        LT_CHECK_EQ(host, 0xEE);
        LT_CHECK_EQ(vt_sysfs_get_host_no(77, &host), VT8_STATUS_INVALID_CTRL_ID);

        char target[256] = {0};
        std::string link = tree.root + "/bus/pci/devices/0000:3b:00.0";
        LT_CHECK_EQ(vt_get_sysfs_link(link.c_str(), target, sizeof target), 0);
        LT_CHECK(std::string(target) == tree.root + "/devices/pci0000:3a/0000:3a:00.0/0000:3b:00.0");
        // The path tests look at the link itself and do not follow it, so a link to a folder
        // counts as a link and not as a folder. The resolved target then counts as a folder.
        LT_CHECK_EQ(vt_is_path_link(link.c_str()), 1);
        LT_CHECK_EQ(vt_is_path_dir(link.c_str()), 0);
        LT_CHECK_EQ(vt_is_path_dir(target), 1);
        LT_CHECK_EQ(vt_is_path_file((std::string(target) + "/config").c_str()), 1);
        LT_CHECK_EQ(vt_is_path_file(target), 0);
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// A relative link text names a path from the link's own folder, whatever
// form it takes: "." stays, ".." goes up (never above the root), other names
// go down, repeated slashes count once.
TEST(SysfsLookups, RelativeLinkTextsResolveFromTheLinksFolder)
{
    SysfsTree tree;
    const std::string devices = tree.root + "/bus/pci/devices/";
    // Long enough to climb above the root from the devices folder. In the last case the pieces
    // join into a folder named "up..", which is an ordinary name: the path stops at the root, goes
    // down into it, comes back up and ends at "/y".
    const std::string up = "../../../../../../../../../../../../../../../";
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        {"dot", "./x", devices + "x"},
        {"dot inside", "../../../devices/./pci0000:3a//0000:3a:00.0/", tree.root + "/devices/pci0000:3a/0000:3a:00.0"},
        {"down then up", "a/../b", devices + "b"},
        {"a name of dots", ".../x", devices + ".../x"},
        {"a hidden name", ".x", devices + ".x"},
        {"a plain name", "x", devices + "x"},
        {"past the root", up + "up" + up + "y", "/y"},
    };
    // Targets such as x and b are never created, so the answer has to come from the link text and
    // not from asking the system to resolve an existing path.
    for (const Case& c : cases)
        ASSERT_EQ(0, symlink(c.text.c_str(), (devices + c.name).c_str())) << c.name;
    auto r = inChild("", [&] {
        tree.enter();
        for (const Case& c : cases) {
            char target[256] = {0};
            LT_CHECK_EQ(vt_get_sysfs_link((devices + c.name).c_str(), target, sizeof target), 0);
            LT_CHECK(std::string(target) == c.expected);
        }
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// A link whose whole target does not fit is refused and leaves the buffer as
// it was: a path cut short could name another device.
TEST(SysfsLookups, ALinkTargetThatDoesNotFitIsRefusedNotCut)
{
    SysfsTree tree;
    const std::string devices = tree.root + "/bus/pci/devices/";
    // Read whole (under 256 characters), it resolves to 261 characters.
    const std::string deep = "../../../devices/" + std::string(252 - tree.root.size(), 'x');
    // The text is 17 + 252 - root.size() characters, so it is under 256 once root is longer than
    // 13. Resolved, it becomes root, "/devices/" and the x's: 9 + 252 = 261 characters, whatever
    // the length of root. That separates a readable link from a result that fits.
    ASSERT_LT(deep.size(), 256u);
    ASSERT_EQ(0, symlink(deep.c_str(), (devices + "deep").c_str()));
    ASSERT_EQ(0, symlink(("/" + std::string(255, 'y')).c_str(), (devices + "long").c_str()));
    auto r = inChild("", [&] {
        tree.enter();
        struct Case {
            std::string link;
            size_t size;
        } cases[] = {
            {devices + "deep", 256},
            {devices + "long", 256},                       // 256 characters: no room for the end
            {devices + "0000:3b:00.0", 16},                // fits the library's buffer, not the caller's
            {"/" + std::string(300, 'z'), 256},            // the link's own path is too long
        };
        for (const Case& c : cases) {
            char target[256];
            // Filled without a terminator and compared over all 256 bytes, so even a single byte
            // written before the refusal is caught, also in the case that passes a size of 16.
            std::memset(target, 'k', sizeof target);
            LT_CHECK_EQ(vt_get_sysfs_link(c.link.c_str(), target, c.size), 0x10020003);
            LT_CHECK(std::string(target, sizeof target) == std::string(256, 'k'));
        }
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(SysfsLookups, PciConfigSpaceMustHoldTheBytesAsked)
{
    SysfsTree tree;
    auto r = inChild("", [&] {
        tree.enter();
        // Three outcomes: a full file of 256 bytes, a file of 64 bytes that fails for 256 but
        // serves 64, and a bus number with no device link in the tree.
        uint32_t full = addController(0, 0x3b, 0, 0, 0);
        uint32_t shortCfg = addController(1, 0x3c, 0, 1, 0);
        uint32_t absent = addController(2, 0x99, 0, 0, 0);
        uint8_t buf[256];
        LT_CHECK_EQ(vt_sysfs_get_pci_info(full, buf, 256), 0);
        LT_CHECK(std::memcmp(buf, tree.config.data(), 256) == 0);
        LT_CHECK_EQ(vt_sysfs_get_pci_info(shortCfg, buf, 256), 0x10020003);
        LT_CHECK_EQ(vt_sysfs_get_pci_info(shortCfg, buf, 64), 0);
        LT_CHECK_EQ(vt_sysfs_get_pci_info(absent, buf, 64), 0x10020003);
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(PciInformation, RecordCarriesLocationHeaderAndPcieValues)
{
    SysfsTree tree;
    auto r = inChild("", [&] {
        tree.enter();
        uint32_t id = addController(0, 0x3b, 0, 0, 0);
        // Bus 0x99 has no entry in the tree, so this controller is known to the library but has no
        // configuration space to read.
        uint32_t noSysfs = addController(1, 0x99, 2, 3, 0);

        VT8_PCI_INFO_T info;
        libtest::Packet p(VT8_CMD_TYPE_CTRL, VT8_GET_PCI_INFO, 1, id);
        p.buf(0, &info, sizeof info, VT8_DATA_FLAG_OUT_OF_LIB);
        LT_CHECK_EQ(getPCIInfo(p.get()), 0);
        LT_CHECK_EQ(info.header.info, VT8_HEADER_FILLED_SINGLE);
        LT_CHECK_EQ(info.header.availableSizeInBytes, 120);
        LT_CHECK_EQ(info.bus, 0x3b);
        LT_CHECK_EQ(info.interruptLine, 11);
        LT_CHECK(std::memcmp(info.pciHeader, tree.config.data(), 64) == 0);
        // The capability starts at 0x40, so the two values lie at 0x52 and 0x58. With each byte
        // holding its offset, the first reads 0x55545352 on a little-endian machine. memcpy is
        // used because 0x52 is not a multiple of four.
        uint32_t at12, at18;
        std::memcpy(&at12, tree.config.data() + 0x40 + 0x12, 4);
        std::memcpy(&at18, tree.config.data() + 0x40 + 0x18, 4);
        LT_CHECK_EQ(info.pcieCap12, at12);
        LT_CHECK_EQ(info.pcieCap18, at18);
        LT_CHECK_EQ(p.bufStatus(0), VT8_BUF_STATUS_FILLED);
        LT_CHECK_EQ(p.bufLength(0), 120);

        // A buffer smaller than the 120-byte record is not an error: the command succeeds and
        // reports the 64 bytes that fit.
        uint8_t small[64];
        libtest::Packet q(VT8_CMD_TYPE_CTRL, VT8_GET_PCI_INFO, 1, id);
        q.buf(0, small, sizeof small, VT8_DATA_FLAG_OUT_OF_LIB);
        LT_CHECK_EQ(getPCIInfo(q.get()), 0);
        LT_CHECK_EQ(q.bufLength(0), 64);

        libtest::Packet f(VT8_CMD_TYPE_CTRL, VT8_GET_PCI_INFO, 1, noSysfs);
        f.buf(0, &info, sizeof info, VT8_DATA_FLAG_OUT_OF_LIB);
        LT_CHECK_EQ(getPCIInfo(f.get()), 0x10020003);
        // After a failure the descriptor stays pending, which tells the caller that info still
        // holds the earlier record and not a new answer.
        LT_CHECK_EQ(f.bufStatus(0), VT8_BUF_STATUS_PENDING);

        libtest::Packet g(VT8_CMD_TYPE_CTRL, VT8_GET_PCI_INFO, 1, id);
        // The id is a good one, so the refusal comes from the direction flag alone.
        g.buf(0, &info, sizeof info, VT8_DATA_FLAG_IN_TO_LIB);
        LT_CHECK_EQ(getPCIInfo(g.get()), VT8_STATUS_INVALID_DATA_BUF_FLAG);
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

}  // namespace
