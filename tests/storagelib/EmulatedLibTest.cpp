// The library against the emulated driver and firmware: discovery in PCI
// order, firmware commands, configuration pages, adapter-state answers with
// their retries, and shut-down. Each case runs in its own child process
// with its own copy of a fixture (the emulator loads its state once).
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "emulator/EmuDiagBuffers.h"
#include "emulator/EmuFirmware.h"
#include "emulator/EmuRecords.h"
#include "emulator/EmulatorPlatform.h"
#include "storagelib/Vt8Internal.h"
#include "storagelib/abi/FirmwareImage.h"
#include "storagelib/platform/Vt8Platform.h"
#include "tests/storagelib/StorageTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using libtest::inChild;
using libtest::Packet;
using nlohmann::json;

struct Counts {
    int mpi = 0;
    int driverCmd = 0;
    int sleeps = 0;
    uint16_t packetTimeout = 0;   // of the last MPI packet
    uint16_t frameTimeout = 0;    // of the last RAID-management frame
};
Counts gCounts;
const Vt8Platform* gEmu = nullptr;

// The emulator's table, counting what reaches the driver and the pauses.
const Vt8Platform* countingEmulator()
{
    static Vt8Platform p;
    gEmu = vt8EmulatorPlatform();
    p = *gEmu;
    p.ioctl = [](int fd, unsigned long req, void* arg) {
        if (req == VT8_IOCTL_SG_IO) {
            auto* h = static_cast<Vt8SgIoV4*>(arg);
            uint8_t kind = *reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(h->request));
            if (kind == VT8_BSG_MPI_CMD) {
                ++gCounts.mpi;
                auto* packet = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(h->request));
                auto* dout = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(h->dout_xferp));
                gCounts.packetTimeout = static_cast<uint16_t>(packet[10] | (packet[11] << 8));
                if (packet[24] == VT8_BUF_TYPE_RAID_MGMT_CMD)
                    gCounts.frameTimeout = static_cast<uint16_t>(dout[6] | (dout[7] << 8));
            }
            else if (kind == VT8_BSG_DRV_CMD)
                ++gCounts.driverCmd;
        }
        return gEmu->ioctl(fd, req, arg);
    };
    p.sleepMs = [](unsigned ms) {
        ++gCounts.sleeps;
        gEmu->sleepMs(ms);
    };
    return &p;
}

// A fixture copied into a temporary directory, optionally changed.
struct State {
    vttest::TempDir dir;
    std::string path;
    explicit State(const std::string& fixture, const std::function<void(json&)>& change = nullptr)
        : path(dir.path() + "/state.json")
    {
        json j = json::parse(libtest::readText(vttest::sourcePath("emulator/fixtures/" + fixture)));
        if (change)
            change(j);
        libtest::writeText(path, j.dump(1));
    }
    // Runs body with the library talking to this state.
    libtest::ChildResult run(const std::function<void()>& body)
    {
        return inChild(dir.path(), [&] {
            setenv("VT8_EMULATOR", path.c_str(), 1);
            unsetenv("VT8_EMULATOR_LOG");
            unsetenv("SYSFS_PATH");
            vt8SetPlatform(countingEmulator());
            body();
        });
    }
};

void addFault(json& j, size_t controller, json fault)
{
    j["controllers"][controller]["faults"].push_back(fault);
}

uint32_t entryId(const std::vector<uint8_t>& list, int i)
{
    VT8_CTRL_LIST_ENTRY_T e;
    std::memcpy(&e, list.data() + 8 + 32 * i, sizeof e);
    return vt8ListEntryCtrlId(e);
}

// 2/0x202 with one data-in record after the placeholder.
uint32_t sendDcmd(uint32_t ctrlId, uint32_t opcode, void* data, uint32_t length, Packet* out = nullptr,
                  uint8_t mbox0 = 0, uint16_t timeout = 0)
{
    VT8_DCMD_PASSTHRU_T rec = libtest::dcmdRecord(opcode);
    rec.mbox.b[0] = mbox0;
    rec.timeout = timeout;
    Packet local(VT8_CMD_TYPE_MPI, VT8_DCMD_PASSTHRU, 3, ctrlId);
    Packet& p = out ? *out : local;
    p.buf(0, &rec, sizeof rec, VT8_DATA_FLAG_IN_TO_LIB);
    p.buf(1, nullptr, 0, VT8_DATA_FLAG_IN_TO_LIB);
    p.buf(2, data, length, VT8_DATA_FLAG_OUT_OF_LIB);
    return ProcessLibCommand8(p.get());
}

TEST(EmulatedLibrary, DiscoveryListsControllersInPciOrderWithFactsAndTimeouts)
{
    State s("two-raid.json");
    auto r = s.run([] {
        std::vector<uint8_t> list(1024, 0xCC);
        Packet p(VT8_CMD_TYPE_LIB, VT8_INIT_LIB, 2);
        p->smallParams[0] = 1;
        p.buf(1, list.data(), 1024, VT8_DATA_FLAG_OUT_OF_LIB);
        LT_CHECK_EQ(ProcessLibCommand8(p.get()), 0);
        LT_CHECK_EQ(list[0], VT8_HEADER_FILLED_ARRAY);
        LT_CHECK_EQ(list[2], 2);   // available
        LT_CHECK_EQ(list[4], 2);   // number
        LT_CHECK_EQ(list[6], 32);
        // bsg node 0 sits on bus 0x86, node 1 on bus 0x18: node 1 comes first.
        LT_CHECK_EQ(entryId(list, 0), 1);
        LT_CHECK_EQ(entryId(list, 1), 0);
        for (int i = 0; i < 2; ++i) {
            VT8_CTRL_LIST_ENTRY_T e;
            std::memcpy(&e, list.data() + 8 + 32 * i, sizeof e);
            LT_CHECK_EQ(e.personality, 2);
            LT_CHECK_EQ(e.adapterStat.state, VT8_ADAPTER_STATE_OPERATIONAL);
            LT_CHECK_EQ(e.adapterStat.condition, VT8_CONDITION_READY);
        }
        LT_CHECK_EQ(p.bufStatus(0), VT8_BUF_STATUS_EMPTY);
        LT_CHECK_EQ(p.bufStatus(1), VT8_BUF_STATUS_FILLED);
        LT_CHECK_EQ(p.bufLength(1), 1024);

        VT8_CTRL_T* c = nullptr;
        getSystemCtrl(0, &c);
        LT_CHECK(c != nullptr);
        if (c) {
            LT_CHECK_EQ(c->pciBus, 0x86);
            LT_CHECK_EQ(c->osCtrlIndex, 0);
            LT_CHECK_EQ(c->driverType, VT8_DRIVER_TYPE_MPI);
            LT_CHECK_EQ(c->replyFrameSize, 32);
            LT_CHECK_EQ(c->iocRequestFrameSize, 32);
            LT_CHECK_EQ(c->cmdTimeout.mpi3MgmtTimeout, 520);
            LT_CHECK_EQ(c->cmdTimeout.mpi3FUNCTimeout, 180);
            uint16_t t = 0;
            getDCMDTimeout(c, &t, 0x04020000);
            LT_CHECK_EQ(t, 600);
            getDCMDTimeout(c, &t, 0x01010000);
            LT_CHECK_EQ(t, 520);
        }

        // A second initLib only refills the list; a 40-byte buffer holds one.
        std::vector<uint8_t> small(40, 0);
        Packet again(VT8_CMD_TYPE_LIB, VT8_INIT_LIB, 2);
        again->smallParams[0] = 1;
        again.buf(1, small.data(), 40, VT8_DATA_FLAG_OUT_OF_LIB);
        LT_CHECK_EQ(ProcessLibCommand8(again.get()), 0);
        LT_CHECK_EQ(small[2], 2);
        LT_CHECK_EQ(small[4], 1);
        LT_CHECK_EQ(entryId(small, 0), 1);

        std::vector<uint8_t> tiny(39, 0);
        Packet get(VT8_CMD_TYPE_LIB, VT8_GET_CTRL_LIST, 1);
        get.buf(0, tiny.data(), 39, VT8_DATA_FLAG_OUT_OF_LIB);
        LT_CHECK_EQ(ProcessLibCommand8(get.get()), VT8_STATUS_DATA_BUF_LENGTH);

        libtest::exitLibrary();
        for (unsigned i = 0; i < VT8_MAX_DRIVER_NODES; ++i)
            LT_CHECK(gVT8Nodes.ghBsgKelvDev[i] == -1);
        LT_CHECK_EQ(isLibInitialized(), 0);
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(EmulatedLibrary, FirmwareCommandsReturnDataAndFirmwareStatuses)
{
    State s("two-raid.json", [](json& j) {
        j["controllers"][0]["queryLists"]["2"] = json::array({0, 2});
        addFault(j, 0, {{"dcmd", "0x01020100"}, {"fwStatus", 3}, {"extStatus", "0x35"}, {"reasonCode", 8}});
    });
    auto r = s.run([] {
        std::vector<uint8_t> list(1024, 0);
        LT_CHECK_EQ(libtest::initLibrary(list), 0);

        std::vector<uint8_t> info(336, 0);
        Packet p(VT8_CMD_TYPE_MPI, VT8_DCMD_PASSTHRU, 3, 0);
        LT_CHECK_EQ(sendDcmd(0, 0x01010000, info.data(), 336, &p), 0);
        LT_CHECK_EQ(p.rsp().VTStatus, 0);
        LT_CHECK_EQ(p.rsp().VTExtStat, 0);
        LT_CHECK_EQ(p.bufStatus(0), VT8_BUF_STATUS_FILLED);
        LT_CHECK_EQ(p.bufStatus(2), VT8_BUF_STATUS_FILLED);
        LT_CHECK_EQ(info[0], VT8_HEADER_FILLED_SINGLE);
        LT_CHECK(std::string(reinterpret_cast<char*>(info.data()) + 298, 10) == "SK04512345");

        // The compatibility-warning query never reports bit 2.
        std::vector<uint8_t> bitmap(1024, 0);
        Packet q(VT8_CMD_TYPE_MPI, VT8_DCMD_PASSTHRU, 3, 0);
        LT_CHECK_EQ(sendDcmd(0, 0x00010000, bitmap.data(), 1024, &q, 2), 0);
        LT_CHECK_EQ(q.bufStatus(2), VT8_BUF_STATUS_FILLED);
        LT_CHECK_EQ(bitmap[4] & 0x07, 0x01);

        // A firmware refusal is a successful call carrying the statuses.
        std::vector<uint8_t> props(136, 0);
        Packet f(VT8_CMD_TYPE_MPI, VT8_DCMD_PASSTHRU, 3, 0);
        LT_CHECK_EQ(sendDcmd(0, 0x01020100, props.data(), 136, &f), 0);
        LT_CHECK_EQ(f.rsp().VTExtStat, VT8_EXT_STAT_RAID_MGMT);
        LT_CHECK_EQ(f.rsp().fwStatus.extStatus.dcmdStat.fwStatus, 3);
        LT_CHECK_EQ(f.rsp().fwStatus.extStatus.dcmdStat.fwExtStatus[0] & 0xFFFF, 0x35);
        LT_CHECK_EQ((f.rsp().fwStatus.extStatus.dcmdStat.fwExtStatus[0] >> 16) & 0xFF, 8);

        // A data-out record whose header claims more than its buffer is
        // refused before anything reaches the driver.
        uint8_t out[32] = {VT8_HEADER_TYPE_SINGLE, 0, 0, 0, 64};
        VT8_DCMD_PASSTHRU_T rec = libtest::dcmdRecord(0x01020200);
        Packet bad(VT8_CMD_TYPE_MPI, VT8_DCMD_PASSTHRU, 3, 0);
        bad.buf(0, &rec, sizeof rec, VT8_DATA_FLAG_IN_TO_LIB);
        bad.buf(1, nullptr, 0, VT8_DATA_FLAG_IN_TO_LIB);
        bad.buf(2, out, sizeof out, VT8_DATA_FLAG_IN_TO_LIB);
        int before = gCounts.mpi;
        LT_CHECK_EQ(ProcessLibCommand8(bad.get()), VT8_STATUS_INVALID_PARAMETER);
        LT_CHECK_EQ(gCounts.mpi, before);
        libtest::exitLibrary();
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// Firmware status 1 is the answer of a command carried out: with its record
// (a notice) the read succeeded; without it (no transfer at all) the read
// failed, and the zeroed buffer is no record. A list shorter than its
// buffer is whole when its header says so.
TEST(EmulatedLibrary, AnAnswerWithoutItsRecordIsAFailedRead)
{
    struct Case {
        const char* what;
        json fault;
        uint32_t status;    // VTStatus
        uint32_t buffer;    // the data buffer's status
        bool record;        // the controller information arrived
    };
    const Case cases[] = {
        {"status 1, no data", {{"dcmd", "0x01010000"}, {"fwStatus", 1}}, VT8_STATUS_FW_RAID_MGMT,
         VT8_BUF_STATUS_PENDING, false},
        {"status 1 and a reset asked for, no data", {{"dcmd", "0x01010000"}, {"fwStatus", 1}, {"extStatus", 3}},
         VT8_STATUS_FW_RAID_MGMT, VT8_BUF_STATUS_PENDING, false},
        {"status 1 with the record", {{"dcmd", "0x01010000"}, {"fwStatus", 1}, {"extStatus", 2}, {"carriedOut", true}},
         0, VT8_BUF_STATUS_FILLED, true},
        {"no fault", nullptr, 0, VT8_BUF_STATUS_FILLED, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        State s("two-raid.json", [&](json& j) {
            if (!c.fault.is_null())
                addFault(j, 0, c.fault);
        });
        auto r = s.run([&] {
            std::vector<uint8_t> list(1024, 0);
            LT_CHECK_EQ(libtest::initLibrary(list), 0);
            std::vector<uint8_t> info(336, 0);
            Packet p(VT8_CMD_TYPE_MPI, VT8_DCMD_PASSTHRU, 3, 0);
            sendDcmd(0, 0x01010000, info.data(), 336, &p);
            LT_CHECK_EQ(p.rsp().VTStatus, c.status);
            LT_CHECK_EQ(p.bufStatus(2), c.buffer);
            LT_CHECK_EQ(info[0] == VT8_HEADER_FILLED_SINGLE, c.record);
            if (!c.fault.is_null()) {
                LT_CHECK_EQ(p.rsp().VTExtStat, VT8_EXT_STAT_RAID_MGMT);
                LT_CHECK_EQ(p.rsp().fwStatus.extStatus.dcmdStat.fwStatus, 1);
            }

            // A bitmap: far fewer bytes than its buffer, and whole.
            std::vector<uint8_t> bitmap(1024, 0);
            Packet q(VT8_CMD_TYPE_MPI, VT8_DCMD_PASSTHRU, 3, 0);
            sendDcmd(0, 0x00010000, bitmap.data(), 1024, &q, 2);
            LT_CHECK_EQ(q.rsp().VTStatus, 0);
            LT_CHECK_EQ(q.bufStatus(2), VT8_BUF_STATUS_FILLED);
            libtest::exitLibrary();
        });
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }
}

// The transfer the firmware reports reaches the caller as the buffer's
// length, when it is shorter than what was placed too: one byte short of
// the personality list (two elements of 48 bytes), or its header only.
TEST(EmulatedLibrary, AShortTransferReachesTheCaller)
{
    State s("two-raid.json", [](json& j) {
        addFault(j, 0, {{"dcmd", "0x010A0100"}, {"transfer", "short"}, {"once", true}, {"skip", 1}});
        addFault(j, 0, {{"dcmd", "0x010A0100"}, {"transfer", "header"}, {"once", true}});
    });
    auto r = s.run([] {
        std::vector<uint8_t> list(1024, 0);
        LT_CHECK_EQ(libtest::initLibrary(list), 0);
        for (uint32_t arrived : {104u, 103u, 8u}) {
            std::vector<uint8_t> personalities(1024, 0);
            Packet p(VT8_CMD_TYPE_MPI, VT8_DCMD_PASSTHRU, 3, 0);
            sendDcmd(0, 0x010A0100, personalities.data(), 1024, &p);
            LT_CHECK_EQ(p.bufLength(2), arrived);
            LT_CHECK_EQ(personalities[0], VT8_HEADER_FILLED_ARRAY);
            LT_CHECK_EQ(personalities[arrived], 0);
        }
        libtest::exitLibrary();
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(EmulatedLibrary, DcmdTimeoutComesFromRecordThenTableThenDefault)
{
    State s("two-raid.json");
    auto r = s.run([] {
        std::vector<uint8_t> list(1024, 0);
        LT_CHECK_EQ(libtest::initLibrary(list), 0);
        struct Case {
            uint32_t opcode;
            uint16_t own;
            uint16_t expected;
        } cases[] = {{0x04020000, 0, 600}, {0x01020100, 0, 520}, {0x04020000, 5, 5}};
        for (const Case& c : cases) {
            std::vector<uint8_t> data(136, 0);
            sendDcmd(0, c.opcode, data.data(), 136, nullptr, 0, c.own);
            LT_CHECK_EQ(gCounts.packetTimeout, c.expected);
            LT_CHECK_EQ(gCounts.frameTimeout, c.expected);
        }
        libtest::exitLibrary();
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(EmulatedLibrary, ConfigurationPagesAreReadAndRefusalsReported)
{
    State s("two-raid.json");
    auto r = s.run([] {
        std::vector<uint8_t> list(1024, 0);
        LT_CHECK_EQ(libtest::initLibrary(list), 0);
        struct Case {
            uint8_t type;
            uint8_t number;
            uint16_t words;
            uint32_t expected;
        } cases[] = {{MPI3_CONFIG_PAGETYPE_MANUFACTURING, 0, 112, 0},
                     {MPI3_CONFIG_PAGETYPE_MANUFACTURING, 1, 132, 0},
                     {MPI3_CONFIG_PAGETYPE_SAS_EXPANDER, 0, 16, VT8_STATUS_FW_CONFIG_PAGE}};
        for (const Case& c : cases) {
            VT8_CONFIG_PAGE_INFO rec;
            std::memset(&rec, 0, sizeof rec);
            rec.header.info = VT8_HEADER_TYPE_SINGLE;
            rec.header.availableSizeInBytes = sizeof rec;
            rec.pageType = c.type;
            rec.pageNumber = c.number;
            rec.action = MPI3_CONFIG_ACTION_READ_CURRENT;
            rec.pageLength = c.words;
            std::vector<uint8_t> page(4u * c.words, 0xAA);
            Packet p(VT8_CMD_TYPE_MPI, VT8_CONFIG_PAGE_PASSTHRU, 2, 1);
            p.buf(0, &rec, sizeof rec, VT8_DATA_FLAG_IN_TO_LIB);
            p.buf(1, page.data(), static_cast<uint32_t>(page.size()), VT8_DATA_FLAG_OUT_OF_LIB);
            LT_CHECK_EQ(ProcessLibCommand8(p.get()), c.expected);
            if (c.expected == 0) {
                LT_CHECK_EQ(p.bufStatus(1), VT8_BUF_STATUS_FILLED);
                LT_CHECK_EQ(p.bufLength(1), 4u * (page[4] | (page[5] << 8)));
                LT_CHECK(p.bufLength(1) <= page.size());
            } else {
                LT_CHECK_EQ(p.rsp().VTExtStat, VT8_EXT_STAT_CONFIG_PAGE);
                LT_CHECK_EQ(p.rsp().fwStatus.IOCStatus & 0x7FFF, 0x22);
                LT_CHECK_EQ(p.rsp().fwStatus.extStatus.cfgStat.pageType, c.type);
                LT_CHECK_EQ(p.rsp().fwStatus.extStatus.cfgStat.pageLength, c.words);
            }
        }
        // The serial number from the manufacturing pages.
        std::vector<uint8_t> info(336, 0), mask(336, 0);
        LT_CHECK_EQ(getControllerSerialNumber(1, info.data(), mask.data(), 0), 0);
        LT_CHECK(std::string(reinterpret_cast<char*>(info.data()) + 298).size() > 0);
        LT_CHECK_EQ(mask[298], 1);
        LT_CHECK_EQ(mask[329], 1);

        uint16_t count = 0xFFFF;
        Packet cc(VT8_CMD_TYPE_CTRL, VT8_GET_IOC_CHANGE_COUNT, 1, 1);
        cc.buf(0, &count, 1, VT8_DATA_FLAG_OUT_OF_LIB);
        LT_CHECK_EQ(ProcessLibCommand8(cc.get()), 0);
        LT_CHECK_EQ(cc.bufLength(0), 1);
        LT_CHECK_EQ(count & 0xFF00, 0xFF00);

        Packet refresh(VT8_CMD_TYPE_CTRL, VT8_REFRESH_CTRL_CACHE, 0, 1);
        LT_CHECK_EQ(ProcessLibCommand8(refresh.get()), 0);

        VT8_DRIVER_VERSION_T drv;
        Packet comp(VT8_CMD_TYPE_CTRL, VT8_GET_COMPONENT_INFO, 2, 1);
        comp.buf(0, nullptr, 0, VT8_DATA_FLAG_OUT_OF_LIB);
        comp.buf(1, &drv, sizeof drv, VT8_DATA_FLAG_OUT_OF_LIB);
        LT_CHECK_EQ(ProcessLibCommand8(comp.get()), 0);
        LT_CHECK_EQ(comp.bufStatus(1), VT8_BUF_STATUS_FILLED);
        LT_CHECK(std::string(drv.driverName) == "mpi3kv");
        LT_CHECK(std::string(drv.driverVersion) == "8.12.0.3.50");
        libtest::exitLibrary();
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(EmulatedLibrary, CacheRefreshReadsTheTimeoutsAgain)
{
    // The time-out record fails once, at discovery: the controller starts
    // with the library's defaults (520 s for management commands).
    State s("two-raid.json", [](json& j) {
        json& t = j["controllers"][0]["timeouts"];
        t["mgmt"] = 300;
        t["dcmd"] = json::array({{{"opcode", "0x04020000"}, {"seconds", 700}}});
        addFault(j, 0, {{"dcmd", "0x0C010000"}, {"fwStatus", 3}, {"once", true}});
    });
    auto r = s.run([] {
        std::vector<uint8_t> list(1024, 0);
        LT_CHECK_EQ(libtest::initLibrary(list), 0);
        auto timeoutOf = [](uint32_t opcode) {
            std::vector<uint8_t> data(136, 0);
            sendDcmd(0, opcode, data.data(), 136);
            return gCounts.packetTimeout;
        };
        LT_CHECK_EQ(timeoutOf(0x01020100), 520);
        LT_CHECK_EQ(timeoutOf(0x04020000), 520);

        Packet refresh(VT8_CMD_TYPE_CTRL, VT8_REFRESH_CTRL_CACHE, 0, 0);
        LT_CHECK_EQ(ProcessLibCommand8(refresh.get()), 0);
        LT_CHECK_EQ(refresh.rsp().VTStatus, 0);

        // The controller's own time-outs now, from its record and its table.
        LT_CHECK_EQ(timeoutOf(0x01020100), 300);
        LT_CHECK_EQ(timeoutOf(0x04020000), 700);
        libtest::exitLibrary();
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// The per-opcode time-out table is used only when read whole: a table that
// outgrew the buffer its second call sized is read again with room for all
// it claims; one that still places fewer than it claims is not used, and
// its opcodes keep the management time-out, as when the read fails. The
// values and their map are used only when both arrived whole: short, the
// library's own time-outs hold.
TEST(EmulatedLibrary, ATimeOutTableIsUsedOnlyWhenReadWhole)
{
    struct Case {
        const char* what;
        json fault;
        uint16_t seconds;   // of the opcode
        uint32_t opcode = 0x04020000;   // the opcode the table names
    } cases[] = {
        {"outgrew its second buffer", {{"dcmd", "0x0C010000"}, {"arrayCount", 200}, {"once", true}, {"skip", 1}}, 700},
        {"withholds elements", {{"dcmd", "0x0C010000"}, {"arrayCount", 200}}, 300},
        {"values arrived whole", {{"dcmd", "0x0C010000"}, {"transfer", "short"}, {"skip", 9}}, 300, 0x03010000},
        {"values arrived short", {{"dcmd", "0x0C010000"}, {"transfer", "short"}, {"once", true}}, 520, 0x03010000},
        {"table's elements arrived short", {{"dcmd", "0x0C010000"}, {"transfer", "short"}, {"once", true}, {"skip", 1}},
         300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        State s("two-raid.json", [&](json& j) {
            json& t = j["controllers"][0]["timeouts"];
            t["mgmt"] = 300;
            t["dcmd"] = json::array({{{"opcode", "0x04020000"}, {"seconds", 700}}});
            addFault(j, 0, c.fault);
        });
        const uint16_t seconds = c.seconds;
        const uint32_t opcode = c.opcode;
        auto r = s.run([seconds, opcode] {
            std::vector<uint8_t> list(1024, 0);
            LT_CHECK_EQ(libtest::initLibrary(list), 0);
            std::vector<uint8_t> data(136, 0);
            sendDcmd(0, opcode, data.data(), 136);
            LT_CHECK_EQ(gCounts.packetTimeout, seconds);
            libtest::exitLibrary();
        });
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }
}

TEST(EmulatedLibrary, AdapterStatesAnswerEagainWithTheSpecifiedRetries)
{
    struct Case {
        const char* what;
        json fault;
        uint32_t expected;
        int mpiAttempts;
        int sleeps;
    } cases[] = {
        {"reset in progress", {{"dcmd", "0x01020100"}, {"adapterState", 3}}, VT8_STATUS_CTRL_RESET_IN_PROGRESS, 1, 0},
        {"firmware fault", {{"dcmd", "0x01020100"}, {"adapterState", 2}}, VT8_STATUS_CTRL_FW_FAULT, 1, 0},
        {"operational, EAGAIN", {{"dcmd", "0x01020100"}, {"errno", "EAGAIN"}}, VT8_STATUS_IOCTL_FAILED, 10, 9},
        {"operational, EFAULT", {{"dcmd", "0x01020100"}, {"errno", "EFAULT"}}, VT8_STATUS_IOCTL_FAILED, 1, 0},
        {"not recoverable", {{"dcmd", "0x01020100"}, {"adapterState", 4}}, VT8_STATUS_CTRL_NOT_RECOVERABLE, 1, 0},
        // A state the driver never reports is retried at once, but counted.
        {"unknown state", {{"dcmd", "0x01020100"}, {"adapterState", 7}}, VT8_STATUS_IOCTL_FAILED, 10, 0},
    };
    for (const Case& c : cases) {
        State s("two-raid.json", [&](json& j) { addFault(j, 0, c.fault); });
        auto r = s.run([&] {
            std::vector<uint8_t> list(1024, 0);
            LT_CHECK_EQ(libtest::initLibrary(list), 0);
            gCounts = Counts();
            std::vector<uint8_t> props(136, 0);
            Packet p(VT8_CMD_TYPE_MPI, VT8_DCMD_PASSTHRU, 3, 0);
            LT_CHECK_EQ(sendDcmd(0, 0x01020100, props.data(), 136, &p), c.expected);
            LT_CHECK_EQ(gCounts.mpi, c.mpiAttempts);
            LT_CHECK_EQ(gCounts.sleeps, c.sleeps);
            if (c.expected == VT8_STATUS_IOCTL_FAILED && c.mpiAttempts == 1)
                LT_CHECK_EQ(p.rsp().comStatus, 14);
            if (c.expected == VT8_STATUS_CTRL_NOT_RECOVERABLE) {
                // Later commands are refused at the entry; PCI information
                // is still served.
                std::vector<uint8_t> info(336, 0);
                int before = gCounts.mpi;
                LT_CHECK_EQ(sendDcmd(0, 0x01010000, info.data(), 336), VT8_STATUS_CTRL_NOT_RECOVERABLE);
                LT_CHECK_EQ(gCounts.mpi, before);
                VT8_PCI_INFO_T pci;
                Packet q(VT8_CMD_TYPE_CTRL, VT8_GET_PCI_INFO, 1, 0);
                q.buf(0, &pci, sizeof pci, VT8_DATA_FLAG_OUT_OF_LIB);
                LT_CHECK_EQ(ProcessLibCommand8(q.get()), 0);
                LT_CHECK_EQ(pci.bus, 0x86);
            }
            libtest::exitLibrary();
        });
        EXPECT_EQ(r.exitCode, 0) << c.what << "\n" << r.err;
    }
}

TEST(EmulatedLibrary, DriverCommandRetriesAreBoundedAtFour)
{
    State s("two-raid.json", [](json& j) { addFault(j, 1, {{"driverCommand", 5}, {"errno", "EAGAIN"}}); });
    auto r = s.run([] {
        std::vector<uint8_t> list(1024, 0);
        LT_CHECK_EQ(libtest::initLibrary(list), 0);
        gCounts = Counts();
        uint16_t count = 0;
        Packet cc(VT8_CMD_TYPE_CTRL, VT8_GET_IOC_CHANGE_COUNT, 1, 1);
        cc.buf(0, &count, 2, VT8_DATA_FLAG_OUT_OF_LIB);
        LT_CHECK_EQ(ProcessLibCommand8(cc.get()), VT8_STATUS_CHANGE_COUNT_FAILED);
        LT_CHECK_EQ(cc.bufStatus(0), VT8_BUF_STATUS_PENDING);
        LT_CHECK_EQ(gCounts.driverCmd, 4);
        LT_CHECK_EQ(gCounts.sleeps, 3);
        libtest::exitLibrary();
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(EmulatedLibrary, SecurityKeyBuffersAreNeverDumpedToTheLog)
{
    State s("two-raid.json");
    s.dir.write("vantorum8conf.ini", "DEBUGLEVEL=2\n");
    auto r = s.run([] {
        std::vector<uint8_t> list(1024, 0);
        LT_CHECK_EQ(libtest::initLibrary(list), 0);
        const char* label = "plcp->databuf[i].u.address : Length";
        auto dumps = [&] {
            std::string log = libtest::readText("vantorum8debug.txt");
            size_t n = 0;
            for (size_t at = log.find(label); at != std::string::npos; at = log.find(label, at + 1))
                ++n;
            return n;
        };
        // A key record: a valid header, then the key text.
        char key[32] = {VT8_HEADER_TYPE_SINGLE, 0, 0, 0, 32, 0, 0, 0, 'S', 'E', 'C', 'R', 'E', 'T', 'K', 'E', 'Y'};
        for (uint32_t opcode : {0x01090500u, 0x020D0400u}) {
            VT8_DCMD_PASSTHRU_T rec = libtest::dcmdRecord(opcode);
            Packet p(VT8_CMD_TYPE_MPI, VT8_DCMD_PASSTHRU, 6, 0);
            p.buf(0, &rec, sizeof rec, VT8_DATA_FLAG_IN_TO_LIB);
            p.buf(1, nullptr, 0, VT8_DATA_FLAG_IN_TO_LIB);
            for (uint32_t i = 2; i < 6; ++i)
                p.buf(i, key, sizeof key, VT8_DATA_FLAG_IN_TO_LIB);
            size_t before = dumps();
            LT_CHECK_EQ(ProcessLibCommand8(p.get()), 0);
            LT_CHECK_EQ(dumps(), before);
        }
        LT_CHECK(libtest::readText("vantorum8debug.txt").find("53 45 43 52 45 54") == std::string::npos);
        // Other commands' buffers are dumped as before.
        std::vector<uint8_t> info(336, 0);
        size_t before = dumps();
        LT_CHECK_EQ(sendDcmd(0, 0x01010000, info.data(), 336), 0);
        LT_CHECK(dumps() > before);
        libtest::exitLibrary();
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(EmulatedLibrary, DiagnosticUploadMustFitTheDataBuffer)
{
    State s("two-raid.json", [](json& j) {
        j["controllers"][0]["diagBuffers"] = json::array({{{"type", 1}, {"status", 2}, {"size", 4096}}});
    });
    auto r = s.run([] {
        std::vector<uint8_t> list(1024, 0);
        LT_CHECK_EQ(libtest::initLibrary(list), 0);
        for (uint32_t length : {1000u, 56u}) {
            uint8_t request[24] = {VT8_HEADER_TYPE_SINGLE, 0, 0, 0, 24};
            request[8] = 1;
            std::memcpy(request + 20, &length, 4);
            std::vector<uint8_t> data(64, 0);
            Packet p(VT8_CMD_TYPE_CTRL, VT8_DIAG_BUFFER_UPLOAD, 2, 0);
            p.buf(0, request, sizeof request, VT8_DATA_FLAG_IN_TO_LIB);
            p.buf(1, data.data(), 64, VT8_DATA_FLAG_OUT_OF_LIB);
            gCounts = Counts();
            uint32_t rc = ProcessLibCommand8(p.get());
            if (length + 8 > 64) {
                LT_CHECK_EQ(rc, VT8_STATUS_DATA_BUF_LENGTH);
                LT_CHECK_EQ(gCounts.driverCmd, 1);   // only the type query
            } else {
                LT_CHECK_EQ(rc, 0);
                LT_CHECK_EQ(p.bufStatus(1), VT8_BUF_STATUS_FILLED);
                LT_CHECK_EQ(data[0] & 0x3F, VT8_HEADER_FILLED_SINGLE);
            }
        }
        libtest::exitLibrary();
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(EmulatedLibrary, DiagnosticBufferCommandsReachTheDriverOnlyForItsBufferTypes)
{
    State s("raid.json", [](json& j) {
        j["controllers"][0]["diagBuffers"] = json::array(
            {{{"type", 1}, {"status", 2}, {"size", 4096}, {"triggerType", 3}, {"triggerData", "0x1122334455667788"}},
             {{"type", 2}, {"status", 1}, {"size", 512}}});
        // This firmware takes the manage request (function 0x82).
        j["controllers"][0]["faults"] = json::array({{{"mpiFunction", "0x82"}, {"iocStatus", "0x0000"}}});
    });
    auto r = s.run([] {
        std::vector<uint8_t> list(1024, 0);
        LT_CHECK_EQ(libtest::initLibrary(list), 0);
        const uint32_t ctrl = entryId(list, 0);

        // The query: the driver's two entries, as the fixture gives them.
        std::vector<uint8_t> query(8 + 8 + 2 * 24, 0xEE);
        Packet q(VT8_CMD_TYPE_CTRL, VT8_DIAG_BUFFER_QUERY, 1, ctrl);
        q.buf(0, query.data(), static_cast<uint32_t>(query.size()), VT8_DATA_FLAG_OUT_OF_LIB);
        LT_CHECK_EQ(ProcessLibCommand8(q.get()), 0);
        LT_CHECK_EQ(q.bufStatus(0), VT8_BUF_STATUS_FILLED);
        LT_CHECK_EQ(query[8], VT8_HEADER_FILLED_ARRAY);
        LT_CHECK_EQ(query[10] | (query[11] << 8), 2);   // available
        LT_CHECK_EQ(query[14] | (query[15] << 8), 24);  // element size
        const uint8_t first[] = {0x00, 0x10, 1, 2, 3};
        const uint8_t second[] = {0x00, 0x02, 2, 1, 0};
        LT_CHECK(std::memcmp(query.data() + 16, first, sizeof first) == 0);
        LT_CHECK(std::memcmp(query.data() + 40, second, sizeof second) == 0);
        uint64_t trigger = 0;
        std::memcpy(&trigger, query.data() + 24, 8);
        LT_CHECK_EQ(trigger, 0x1122334455667788ull);
        LT_CHECK_EQ(query[12] | (query[13] << 8), 2);   // placed
        LT_CHECK_EQ(q.bufLength(0), 64);
        // A buffer with room for one entry: the answer places one, claims
        // both, and only the head and that entry arrived.
        std::vector<uint8_t> one(40, 0xEE);
        Packet o(VT8_CMD_TYPE_CTRL, VT8_DIAG_BUFFER_QUERY, 1, ctrl);
        o.buf(0, one.data(), static_cast<uint32_t>(one.size()), VT8_DATA_FLAG_OUT_OF_LIB);
        LT_CHECK_EQ(ProcessLibCommand8(o.get()), 0);
        LT_CHECK_EQ(one[10] | (one[11] << 8), 2);
        LT_CHECK_EQ(one[12] | (one[13] << 8), 1);
        LT_CHECK_EQ(o.bufLength(0), 40);

        // Register and upload: a type the driver does not list, or lists as
        // not allocated (status 1), is refused after the type query (the
        // driver's list, asked once: a second look at it is answered from
        // the kept one) without the command itself.
        struct Case {
            uint16_t cmd;
            size_t typeAt;
            uint8_t type;
            uint32_t expected;
            int driverCommands;
        } cases[] = {
            {VT8_DIAG_BUFFER_REGISTER, 13, 1, 0, 2},
            {VT8_DIAG_BUFFER_REGISTER, 13, 2, VT8_STATUS_INVALID_DIAG_BUFFER_TYPE, 1},
            {VT8_DIAG_BUFFER_REGISTER, 13, 3, VT8_STATUS_INVALID_DIAG_BUFFER_TYPE, 1},
            {VT8_DIAG_BUFFER_UPLOAD, 8, 1, 0, 2},
            {VT8_DIAG_BUFFER_UPLOAD, 8, 4, VT8_STATUS_INVALID_DIAG_BUFFER_TYPE, 1},
            {VT8_DIAG_BUFFER_REFRESH, 8, 1, 0, 1},   // no type check
        };
        for (const Case& c : cases) {
            uint8_t request[24] = {VT8_HEADER_TYPE_SINGLE, 0, 0, 0, 24};
            request[c.typeAt] = c.type;
            const uint32_t length = 16;
            std::memcpy(request + 20, &length, 4);
            std::vector<uint8_t> data(64, 0xEE);
            Packet p(VT8_CMD_TYPE_CTRL, c.cmd, c.cmd == VT8_DIAG_BUFFER_UPLOAD ? 2 : 1, ctrl);
            p.buf(0, request, sizeof request, VT8_DATA_FLAG_IN_TO_LIB);
            if (c.cmd == VT8_DIAG_BUFFER_UPLOAD)
                p.buf(1, data.data(), 64, VT8_DATA_FLAG_OUT_OF_LIB);
            gCounts = Counts();
            LT_CHECK_EQ(ProcessLibCommand8(p.get()), c.expected);
            LT_CHECK_EQ(p.rsp().VTStatus, c.expected);
            LT_CHECK_EQ(gCounts.driverCmd, c.driverCommands);
            LT_CHECK_EQ(p.bufStatus(0), c.expected == 0 ? VT8_BUF_STATUS_FILLED : 0u);
            if (c.cmd == VT8_DIAG_BUFFER_UPLOAD && c.expected == 0) {
                LT_CHECK_EQ(data[0] & 0x3F, VT8_HEADER_FILLED_SINGLE);
                // The emulated buffer's bytes from offset 0.
                for (uint32_t i = 0; i < length; ++i)
                    LT_CHECK_EQ(data[8 + i], vt8emu::hostBufferByte(c.type, i));
                LT_CHECK_EQ(data[8 + length], 0xEE);
            }
        }

        // Manage goes to the firmware as one MPI request, without a type
        // check; the firmware's acceptance marks the request filled.
        uint8_t manage[16] = {VT8_HEADER_TYPE_SINGLE, 0, 0, 0, 16, 0, 0, 0, 3, 2};
        Packet m(VT8_CMD_TYPE_CTRL, VT8_DIAG_BUFFER_MANAGE, 1, ctrl);
        m.buf(0, manage, sizeof manage, VT8_DATA_FLAG_IN_TO_LIB);
        gCounts = Counts();
        LT_CHECK_EQ(ProcessLibCommand8(m.get()), 0);
        LT_CHECK_EQ(gCounts.mpi, 1);
        LT_CHECK_EQ(gCounts.driverCmd, 0);
        LT_CHECK_EQ(m.bufStatus(0), VT8_BUF_STATUS_FILLED);
        LT_CHECK_EQ(manage[0] & 0x3F, VT8_HEADER_FILLED_SINGLE);
        libtest::exitLibrary();
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(EmulatedLibrary, AdapterStatesAtDiscoveryAreListed)
{
    struct Case {
        const char* fixture;
        uint8_t state;
        uint16_t condition;
    } cases[] = {
        {"states/reset.json", VT8_ADAPTER_STATE_RESET, 0},
        {"states/fault.json", VT8_ADAPTER_STATE_FAILED, VT8_CONDITION_FW_FAULT},
        {"states/not-recoverable.json", VT8_ADAPTER_STATE_FAILED, VT8_CONDITION_NOT_RECOVERABLE},
    };
    for (const Case& c : cases) {
        State s(c.fixture);
        auto r = s.run([&] {
            std::vector<uint8_t> list(1024, 0);
            LT_CHECK_EQ(libtest::initLibrary(list), 0);
            VT8_CTRL_LIST_ENTRY_T e;
            std::memcpy(&e, list.data() + 8, sizeof e);
            LT_CHECK_EQ(list[2], 1);
            LT_CHECK_EQ(e.adapterStat.state, c.state);
            LT_CHECK_EQ(e.adapterStat.condition, c.condition);
            LT_CHECK_EQ(e.personality, 0);
            libtest::exitLibrary();
        });
        EXPECT_EQ(r.exitCode, 0) << c.fixture << "\n" << r.err;
    }
}

// The sysfs link reader over link texts the emulator plants, each read
// into a buffer that holds the resolved path exactly (with its end) and
// into one a byte shorter. A refusal leaves the buffer as it was.
TEST(EmulatedLibrary, SysfsLinkTextsResolveOnlyIntoABufferThatHoldsThemWhole)
{
    const std::string dir = "/sys/bus/pci/devices/";
    // Resolved from that folder, 256 characters: one more than the
    // library's own path buffer holds with its end.
    const std::string deep = "../../../devices/" + std::string(256 - std::strlen("/sys/devices/"), 'd');
    const std::string longAbsolute = "/sys/devices/pci0000:3b/" + std::string(200, 'a');
    struct Case {
        const char* name;
        std::string text;
        std::string resolved;   // empty: refused whatever the buffer
    } cases[] = {
        {"empty", "", ""},
        {"to-the-root", "../../../../../../../..", "/"},
        {"just-the-root", "../../../..", "/"},
        {"kernel", "../../../devices/pci0000:3b/0000:3b:00.0", "/sys/devices/pci0000:3b/0000:3b:00.0"},
        {"long", longAbsolute, longAbsolute},
        {"deep", deep, ""},
    };
    State s("raid.json", [&](json& j) {
        for (const Case& c : cases)
            j["sysfs"]["bus/pci/devices/" + std::string(c.name)] = {{"link", c.text}};
    });
    auto r = s.run([&] {
        for (const Case& c : cases) {
            const std::string link = dir + c.name;
            std::vector<char> target(512, 'k');
            const std::vector<char> untouched = target;
            if (c.resolved.empty()) {
                LT_CHECK_EQ(vt_get_sysfs_link(link.c_str(), target.data(), 256), 0x10020003);
                LT_CHECK(target == untouched);
                continue;
            }
            const size_t exact = c.resolved.size() + 1;
            LT_CHECK_EQ(vt_get_sysfs_link(link.c_str(), target.data(), exact - 1), 0x10020003);
            LT_CHECK(target == untouched);
            LT_CHECK_EQ(vt_get_sysfs_link(link.c_str(), target.data(), exact), 0);
            LT_CHECK(std::string(target.data()) == c.resolved);
            LT_CHECK_EQ(target[exact], 'k');
        }
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(EmulatedLibrary, ANodeWhoseAdapterInformationFailsKeepsItsRecordAndItsPlaceIsUnknown)
{
    // Node 0 (bus 0x86) cannot give its adapter information at discovery.
    State s("two-raid.json",
            [](json& j) { addFault(j, 0, {{"driverCommand", 1}, {"errno", "EIO"}, {"once", true}}); });
    auto r = s.run([] {
        std::vector<uint8_t> list(1024, 0);
        LT_CHECK_EQ(libtest::initLibrary(list), 0);
        LT_CHECK_EQ(list[2], 2);
        auto entry = [&](int i) {
            VT8_CTRL_LIST_ENTRY_T e;
            std::memcpy(&e, list.data() + 8 + 32 * i, sizeof e);
            return e;
        };
        auto checkUnreadable = [](const VT8_CTRL_LIST_ENTRY_T& e) {
            LT_CHECK_EQ(vt8ListEntryCtrlId(e), 0);
            LT_CHECK_EQ(e.adapterStat.state, VT8_ADAPTER_STATE_FAILED);
            LT_CHECK_EQ(e.adapterStat.condition, VT8_CONDITION_UNREADABLE);
            LT_CHECK_EQ(e.adapterStat.reasonCode[0], VT8_STATUS_IOCTL_FAILED);
            LT_CHECK_EQ(e.adapterStat.reasonCode[1], 5);
        };
        // The readable controller keeps id 1 and its node: nothing moved.
        LT_CHECK_EQ(vt8ListEntryCtrlId(entry(0)), 1);
        LT_CHECK_EQ(entry(0).adapterStat.state, VT8_ADAPTER_STATE_OPERATIONAL);
        checkUnreadable(entry(1));
        VT8_CTRL_T* c = nullptr;
        getSystemCtrl(1, &c);
        LT_CHECK(c != nullptr && c->pciBus == 0x18 && c->osCtrlIndex == 1);
        uint8_t info[KV8_CTRL_STATIC_INFO_BYTES] = {};
        LT_CHECK_EQ(sendDcmd(1, 0x01010000, info, sizeof info), 0);
        LT_CHECK_EQ(info[22], 0x18);   // the static information's PCI bus

        // A refill of the list does not read it again: its place stays
        // unknown for the life of the library.
        std::vector<uint8_t> again(1024, 0);
        Packet get(VT8_CMD_TYPE_LIB, VT8_GET_CTRL_LIST, 1);
        get.buf(0, again.data(), 1024, VT8_DATA_FLAG_OUT_OF_LIB);
        LT_CHECK_EQ(ProcessLibCommand8(get.get()), 0);
        list = again;
        checkUnreadable(entry(1));
        libtest::exitLibrary();
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// The upload reads the copy it is asked for (3: the one the controller did
// not boot from) in segments of at most 16 KiB, and a destination longer than
// the component is refused.
TEST(EmulatedLibrary, ComponentUploadReadsTheNamedCopyInSegments)
{
    auto app = [](uint8_t fill) {
        vt8emu::ComponentSpec spec;
        spec.signature = fwimage::kApp;
        spec.versionText = "8.12.1.0-00000-00007";
        spec.bodySize = 40000 - 256;
        spec.fill = fill;
        return vt8emu::buildComponent(spec);
    };
    const vt8emu::Bytes copy0 = app(0x11), copy1 = app(0x22);
    State s("two-raid.json", [&](json& j) {
        json& c = j["controllers"][0];
        c["iocFacts"]["exceptions"] = 1;   // booted from copy 1
        c["firmware"]["copies"] = json::array({{{"APP", vt8emu::toHex(copy0.data(), copy0.size())}},
                                               {{"APP", vt8emu::toHex(copy1.data(), copy1.size())}}});
    });
    auto r = s.run([&] {
        std::vector<uint8_t> list(1024, 0);
        LT_CHECK_EQ(libtest::initLibrary(list), 0);
        struct Case {
            uint8_t location;
            size_t length;
            uint32_t status;
            const vt8emu::Bytes* expected;
            int transfers;   // MPI requests: IOC Facts, the header, the segments
        } cases[] = {
            {3, 40000, 0, &copy0, 5},
            {2, 40000, 0, &copy1, 5},
            {0, 256, 0, &copy0, 2},
            {1, 40001, VT8_STATUS_DATA_BUF_LENGTH, nullptr, 2},
        };
        for (const Case& k : cases) {
            uint8_t request[16] = {VT8_HEADER_TYPE_SINGLE, 0, 0, 0, 16};
            request[8] = static_cast<uint8_t>(k.location << 6);
            request[9] = 1;   // APP
            std::vector<uint8_t> data(k.length, 0xEE);
            Packet p(VT8_CMD_TYPE_CTRL, VT8_UPLOAD_CI, 2, 0);
            p.buf(0, request, sizeof request, VT8_DATA_FLAG_IN_TO_LIB);
            p.buf(1, data.data(), static_cast<uint32_t>(data.size()), VT8_DATA_FLAG_OUT_OF_LIB);
            gCounts = Counts();
            LT_CHECK_EQ(ProcessLibCommand8(p.get()), k.status);
            LT_CHECK_EQ(gCounts.mpi, k.transfers);
            if (k.expected != nullptr)
                LT_CHECK(std::memcmp(data.data(), k.expected->data(), k.length) == 0);
        }
        libtest::exitLibrary();
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// ---- the controller topology (library command 1/0x101) ----

// One topology request into a buffer of `length` bytes (after `guard`
// further bytes of 0xCC); the status.
uint32_t topology(std::vector<uint8_t>& out, uint32_t length, uint32_t guard = 0)
{
    out.assign(length + guard, 0xCC);
    Packet p(VT8_CMD_TYPE_CTRL, VT8_GET_TOPOLOGY_INFO, 1, 0);
    p.buf(0, out.data(), length, VT8_DATA_FLAG_OUT_OF_LIB);
    return ProcessLibCommand8(p.get());
}

uint16_t u16At(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
uint32_t u32At(const std::vector<uint8_t>& b, size_t at) { return u16At(b, at) | uint32_t(u16At(b, at + 2)) << 16; }
uint64_t u64At(const std::vector<uint8_t>& b, size_t at) { return u32At(b, at) | uint64_t(u32At(b, at + 4)) << 32; }

// Entry i of the phy list at `list`: attached type and record offset.
uint8_t typeOf(const std::vector<uint8_t>& b, size_t list, size_t i) { return b[list + 8 + 8 * i + 4]; }
uint16_t linkOf(const std::vector<uint8_t>& b, size_t list, size_t i) { return u16At(b, list + 8 + 8 * i + 6); }

TEST(Topology, WidePortAndCascadeGiveOneRecordPerExpander)
{
    State s("expander.json");
    auto r = s.run([] {
        std::vector<uint8_t> list(1024, 0);
        LT_CHECK_EQ(libtest::initLibrary(list), 0);
        std::vector<uint8_t> b;
        // 8 controller phys, 2 expanders of 28 + 40 phys, 10 drives and 3
        // SES devices: 8 x (8 + 4 + 76 + 39) bytes.
        const uint32_t size = 8 * (8 + 4 + 68 + 8 + 3 * 13);
        LT_CHECK_EQ(topology(b, 8), 0);
        LT_CHECK_EQ(b[0], 0x39);
        LT_CHECK_EQ(u32At(b, 4), size);
        // Too short for the chain: the short header, nothing more.
        for (uint32_t length : {9u, size - 1}) {
            LT_CHECK_EQ(topology(b, length), VT8_STATUS_INVALID_PARAMETER);
            LT_CHECK_EQ(b[0], 0x09);
            LT_CHECK_EQ(u32At(b, 4), 0);
        }
        LT_CHECK_EQ(topology(b, size, 32), 0);
        LT_CHECK(std::all_of(b.begin() + size, b.end(), [](uint8_t x) { return x == 0xCC; }));
        LT_CHECK_EQ(b[8 + 8], 1);             // the controller record
        LT_CHECK_EQ(u16At(b, 8 + 14), 24);
        LT_CHECK_EQ(u16At(b, 24 + 4), 8);     // its phys
        // Phys 0-3: the wide port, one expander record after the phy list.
        for (int phy = 0; phy < 4; ++phy) {
            LT_CHECK_EQ(typeOf(b, 24, phy), 3);
            LT_CHECK_EQ(linkOf(b, 24, phy), 96);
        }
        LT_CHECK_EQ(b[96 + 8], 3);
        LT_CHECK_EQ(u64At(b, 96 + 16), 0x500605B000AB12FFull);
        const size_t parentList = u16At(b, 96 + 14);
        LT_CHECK_EQ(parentList, 120);
        LT_CHECK_EQ(u16At(b, parentList + 4), 28);
        LT_CHECK_EQ(typeOf(b, parentList, 23), 1);   // the phy facing the controller
        LT_CHECK_EQ(linkOf(b, parentList, 23), 0);
        LT_CHECK_EQ(typeOf(b, parentList, 0), 2);    // a drive in slot 0
        LT_CHECK_EQ(typeOf(b, parentList, 3), 0);    // an empty slot
        // Phys 16-19: a second wide port to the cascaded expander.
        const uint16_t child = linkOf(b, parentList, 16);
        LT_CHECK(child > parentList);
        for (int phy = 17; phy < 20; ++phy)
            LT_CHECK_EQ(linkOf(b, parentList, phy), child);
        LT_CHECK_EQ(b[child + 8], 3);
        LT_CHECK_EQ(u64At(b, child + 16), 0x500605B000CD34FFull);
        const size_t childList = u16At(b, child + 14);
        LT_CHECK_EQ(u16At(b, childList + 4), 40);
        // Its phys facing the parent link back to the parent's record.
        for (int phy = 35; phy < 39; ++phy) {
            LT_CHECK_EQ(typeOf(b, childList, phy), 3);
            LT_CHECK_EQ(linkOf(b, childList, phy), 96);
        }
        // Phys 4 and 5: directly attached drives; 6 and 7 unused.
        LT_CHECK_EQ(typeOf(b, 24, 4), 2);
        LT_CHECK_EQ(u16At(b, linkOf(b, 24, 4) + 12), 38);
        LT_CHECK_EQ(typeOf(b, 24, 6), 0);
        LT_CHECK_EQ(linkOf(b, 24, 7), 0);
        libtest::exitLibrary();
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(Topology, ALinkToAWalkedExpanderAtTheEndWritesNothingPastTheChain)
{
    // Only the two expander enclosures, the upper one without SES device:
    // the last phy the walk reaches links back to the cascaded expander
    // when the chain is already full.
    State s("expander.json", [](json& j) {
        json& c = j["controllers"][0];
        c["enclosures"].erase(2);
        c["enclosures"][0]["sesId"] = 65535;
        json drives = json::array();
        for (const json& d : c["drives"])
            if (d["enclosure"] != 252)
                drives.push_back(d);
        c["drives"] = drives;
        for (json& phy : c["sasPhys"])
            if (phy["phy"] == 4 || phy["phy"] == 5)
                phy.erase("attachedSasAddress");
    });
    auto r = s.run([] {
        std::vector<uint8_t> list(1024, 0);
        LT_CHECK_EQ(libtest::initLibrary(list), 0);
        std::vector<uint8_t> b;
        LT_CHECK_EQ(topology(b, 8), 0);
        const uint32_t size = u32At(b, 4);
        LT_CHECK_EQ(size, 8u * (8 + 4 + 68 + 8 + 3 * 9));
        LT_CHECK_EQ(topology(b, size, 64), 0);
        LT_CHECK(std::all_of(b.begin() + size, b.end(), [](uint8_t x) { return x == 0xCC; }));
        libtest::exitLibrary();
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(Topology, RefusalsOfTheWalk)
{
    // 71 expanders of 128 phys: the chain would not fit 16-bit offsets.
    State wide("expander.json", [](json& j) {
        json& c = j["controllers"][0];
        c["drives"] = json::array();
        c["enclosures"] = json::array();
        for (int i = 0; i < 71; ++i) {
            json uplink = i == 0 ? json{{"controllerPhys", {0}}} : json{{"enclosure", 100}, {"phys", {i - 1}}};
            c["enclosures"].push_back({{"id", 100 + i}, {"devHandle", 0x100 + i}, {"slots", 0}, {"type", 2},
                                       {"sasAddress", 0x5006000000000000ull + 0x100 * i},
                                       {"expander", {{"sasAddress", 0x50060000000000FFull + 0x100 * i},
                                                     {"devHandle", 0x400 + i}, {"numPhys", 128},
                                                     {"uplink", uplink}}}});
        }
    });
    auto r = wide.run([] {
        std::vector<uint8_t> list(1024, 0);
        LT_CHECK_EQ(libtest::initLibrary(list), 0);
        std::vector<uint8_t> b;
        LT_CHECK_EQ(topology(b, 8), VT8_STATUS_INVALID_PARAMETER);
        libtest::exitLibrary();
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;

    // A SAS IO Unit Page 0 that claims 200 phys but holds none: the phys
    // it does not hold are read as unattached.
    State shortPage("expander.json", [](json& j) {
        j["controllers"][0]["configPages"] = json::array(
            {{{"type", 0x20}, {"number", 0}, {"address", 0}, {"hex", "0000000000000000" "00000000" "C8000000"}}});
    });
    r = shortPage.run([] {
        std::vector<uint8_t> list(1024, 0);
        LT_CHECK_EQ(libtest::initLibrary(list), 0);
        std::vector<uint8_t> b;
        LT_CHECK_EQ(topology(b, 8), 0);
        const uint32_t size = u32At(b, 4);
        LT_CHECK_EQ(size, 8u * (200 + 4 + 68 + 8 + 3 * 13));
        LT_CHECK_EQ(topology(b, size, 16), 0);
        LT_CHECK_EQ(u16At(b, 24 + 4), 200);
        LT_CHECK_EQ(typeOf(b, 24, 0), 0);
        LT_CHECK_EQ(typeOf(b, 24, 199), 0);
        libtest::exitLibrary();
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;

    // A Device Page 0 refused with another status than "no more pages".
    State refused("expander.json", [](json& j) { addFault(j, 0, {{"configPage", "0x1200"}, {"iocStatus", "0x0020"}}); });
    r = refused.run([] {
        std::vector<uint8_t> list(1024, 0);
        LT_CHECK_EQ(libtest::initLibrary(list), 0);
        std::vector<uint8_t> b(8, 0);
        Packet p(VT8_CMD_TYPE_CTRL, VT8_GET_TOPOLOGY_INFO, 1, 0);
        p.buf(0, b.data(), 8, VT8_DATA_FLAG_OUT_OF_LIB);
        LT_CHECK_EQ(ProcessLibCommand8(p.get()), 0x40000001);
        LT_CHECK_EQ(p.rsp().fwStatus.IOCStatus, 0x20);
        LT_CHECK_EQ(p.rsp().VTExtStat, 2);
        libtest::exitLibrary();
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

}  // namespace
