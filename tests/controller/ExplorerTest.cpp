// Controller discovery against a scripted firmware behind a fake library entry.
#include <gtest/gtest.h>

#include <memory>

#include "FakeLibrary.h"
#include "controller/ControllerId.h"
#include "controller/TriModeControllerExplorer.h"

namespace {

// One scripted discovery: a test fills fw.controllers, calls explore() and then inspects ids and
// the calls that lib recorded. The script must be complete before explore(), and ids must be
// checked for null before id() is used.
struct Discovery {
    fake::Library lib;
    fake::Firmware fw;
    ArrayList<ControllerId*>* ids = nullptr;

    // The handler refers to fw instead of copying it, so controllers assigned later are seen. It
    // also means that a Discovery must not be copied or moved, since the handler would still point
    // at the old fw.
    Discovery() { lib.handler = std::ref(fw); }
    ~Discovery()
    {
        // The fixture owns both the list and the ids in it; deleting the list alone is not relied
        // on to free its elements.
        if (ids) {
            for (unsigned short i = 0; i < ids->getCount(); ++i)
                delete ids->get(i);
            delete ids;
        }
    }
    // Overwrites ids, so a second call on one fixture would lose the first list without freeing
    // it.
    void explore() { ids = TriModeControllerExplorer::getInstance()->explore(); }
    TriModeCtrlId* id(unsigned short i) { return static_cast<TriModeCtrlId*>(ids->get(i)); }
    // Counts the calls sent to one controller, leaving out those of command type 0.
    size_t callsFor(uint32_t ctrlId)
    {
        size_t n = 0;
        for (const fake::Call& c : lib.calls)
            if (c.cmdType != 0 && c.ctrlId == ctrlId)
                ++n;
        return n;
    }
};

fake::Controller ctrl(uint32_t id)
{
    fake::Controller c;
    c.ctrlId = id;
    return c;
}

// Checks what is read from a RAID controller and an HBA, then the life of the library: the first
// call is VT8_INIT_LIB and, after linkLibrary(), the last is VT8_EXIT_LIB.
TEST(Explorer, TwoReadyControllersInListOrder)
{
    Discovery d;
    fake::Controller raid = ctrl(0x10);
    raid.pciBus = 0x41;
    raid.pciDevice = 2;
    raid.pciFunction = 1;
    // The escape ends before Z, which is no hexadecimal digit. The control byte 0x01 in the serial
    // is expected back as a space.
    raid.serial = "SKA1234\x01Z";
    raid.safeMode = true;
    fake::Controller hba = ctrl(0x11);
    // Personality 0 with no logical drives allowed is expected to give type 18, where the RAID
    // controller gives 17.
    hba.personality = 0;
    hba.maxLds = 0;
    hba.oemId = 2;
    d.fw.controllers = {raid, hba};
    d.explore();
    ASSERT_NE(d.ids, nullptr);
    ASSERT_EQ(d.ids->getCount(), 2u);

    TriModeCtrlId* a = d.id(0);
    EXPECT_EQ(a->getCtrlId(), 0x10u);
    EXPECT_EQ(a->getCtrlType(), 17);
    EXPECT_EQ(a->getDisplayId(), 255);
    EXPECT_EQ(a->getWorkingState(), 0u);
    EXPECT_EQ(a->getPersonality(), 2);
    EXPECT_EQ(a->getOemId(), 1);
    EXPECT_EQ(a->isInSafeMode(), 1);
    EXPECT_EQ(a->getSerialNo(), "SKA1234 Z");
    EXPECT_EQ(a->getPciBus(), 0x41u);
    EXPECT_EQ(a->getPciDevice(), 2);
    EXPECT_EQ(a->getPciFunction(), 1);
    EXPECT_EQ(a->getInitRetCode(), 0);
    EXPECT_EQ(a->getFwCompatError(), 0);
    EXPECT_EQ(a->getFwCompatWarning(), 0);

    TriModeCtrlId* b = d.id(1);
    EXPECT_EQ(b->getCtrlId(), 0x11u);
    EXPECT_EQ(b->getCtrlType(), 18);
    EXPECT_EQ(b->getPersonality(), 0);
    EXPECT_EQ(b->getOemId(), 2);
    EXPECT_EQ(b->isInSafeMode(), 0);

    // The library is initialised once per run.
    EXPECT_EQ(TriModeControllerExplorer::getInstance()->explore(), nullptr);
    EXPECT_EQ(TriModeControllerExplorer::getInstance()->linkLibrary(), 0u);
    EXPECT_EQ(d.lib.calls.back().cmd, VT8_EXIT_LIB);
    EXPECT_EQ(d.lib.calls.front().cmd, VT8_INIT_LIB);
    EXPECT_EQ(d.lib.calls.front().buffers[1].length, 1024u);
}

// The three inputs of getCtrlWorkingState and the state expected from them.
struct StateCase {
    uint8_t iocState, bootMode;
    uint16_t condition;
    uint32_t workingState;
};

TEST(Explorer, WorkingStateFromAdapterState)
{
    // Only adapter state 2 looks further: boot mode 1 gives 2 and boot mode 2 gives 4, even with
    // condition 7. With another boot mode, condition 7 gives 6 and the other conditions tried give
    // 1. The unknown states 4 and 0xFF give 255.
    const StateCase cases[] = {
        {0, 0, 0, 5}, {1, 0, 0, 3}, {3, 0, 0, 0}, {2, 1, 7, 2}, {2, 2, 7, 4},
        {2, 0, 7, 6}, {2, 0, 3, 1}, {2, 3, 0, 1}, {4, 0, 0, 255}, {0xFF, 0, 0, 255},
    };
    for (const StateCase& c : cases)
        EXPECT_EQ(TriModeControllerExplorer::getCtrlWorkingState(c.iocState, c.bootMode, c.condition), c.workingState)
            << int(c.iocState) << "/" << int(c.bootMode) << "/" << c.condition;
}

TEST(Explorer, NotReadyControllerIsListedButNotQueried)
{
    Discovery d;
    fake::Controller faulted = ctrl(0x20);
    // Adapter state 2 with condition 7 is the row of the state table that gives 6.
    faulted.iocState = 2;
    faulted.condition = 7;
    d.fw.controllers = {faulted};
    d.explore();
    ASSERT_NE(d.ids, nullptr);
    EXPECT_EQ(d.id(0)->getWorkingState(), 6u);
    EXPECT_EQ(d.id(0)->getCtrlType(), 18);
    for (const fake::Call& c : d.lib.calls)
        EXPECT_NE(c.cmd, VT8_DCMD_PASSTHRU);   // only the PCI information is read
}

// Places a failing controller between a good one and a faulted one, to show that each keeps its
// own result: the failure code must not reach the faulted controller, nor the good one's safe mode
// the failing one.
TEST(Explorer, FailedInformationQueryCarriesItsOwnCodeAndText)
{
    Discovery d;
    fake::Controller good = ctrl(1);
    good.safeMode = true;
    fake::Controller failing = ctrl(2);
    failing.infoFailure = 8;
    // With the controller information refused, this is the serial that must be reported.
    failing.functionSerial = "FN-77";
    fake::Controller faulted = ctrl(3);
    faulted.iocState = 0;
    d.fw.controllers = {good, failing, faulted};
    d.explore();
    ASSERT_NE(d.ids, nullptr);
    ASSERT_EQ(d.ids->getCount(), 3u);
    TriModeCtrlId* f = d.id(1);
    EXPECT_EQ(f->getInitRetCode(), 8);
    EXPECT_EQ(f->getErrorText(), "The requested operation cannot be completed because the device is not found.");
    EXPECT_EQ(f->isInSafeMode(), 0);
    EXPECT_EQ(f->getFwCompatError(), 0);
    EXPECT_EQ(f->getOemId(), 0);
    EXPECT_EQ(f->getPersonality(), 2);     // from the list's adapter mode
    EXPECT_EQ(f->getMFSupp(), 1);
    EXPECT_EQ(f->getSerialNo(), "FN-77");
    // A controller that is not ready is no failed query: its working state is 5, but its code
    // stays 0 and its text empty.
    TriModeCtrlId* n = d.id(2);
    EXPECT_EQ(n->getWorkingState(), 5u);
    EXPECT_EQ(n->getInitRetCode(), 0);
    EXPECT_EQ(n->getErrorText(), "");
}

TEST(Explorer, ControllerWhoseAdapterInformationFailedHasNoPlace)
{
    Discovery d;
    fake::Controller good = ctrl(1);
    fake::Controller unreadable = ctrl(2);
    // The unreadable and the faulted controller share this adapter state; the condition and the
    // listed status tell them apart.
    unreadable.iocState = VT8_ADAPTER_STATE_FAILED;
    unreadable.condition = VT8_CONDITION_UNREADABLE;
    unreadable.listedStatus = VT8_STATUS_IOCTL_FAILED;
    unreadable.listedErrno = 5;
    fake::Controller faulted = ctrl(3);
    faulted.iocState = VT8_ADAPTER_STATE_FAILED;
    d.fw.controllers = {good, unreadable, faulted};
    d.explore();
    ASSERT_NE(d.ids, nullptr);
    ASSERT_EQ(d.ids->getCount(), 3u);
    TriModeCtrlId* u = d.id(1);
    EXPECT_FALSE(u->isPlaceKnown());
    EXPECT_TRUE(u->hasFailedDiscovery());
    // The code is the listedErrno of 5, which the text repeats as 0x5 with a trailing space.
    EXPECT_EQ(u->getInitRetCode(), 5);
    EXPECT_EQ(u->getErrorText(), "The error returned is 0x5 ");
    EXPECT_FALSE(u->isOemKnown());
    EXPECT_EQ(d.callsFor(2), 0u);   // nothing is sent to it, not even the PCI query
    // A controller in a fault state has its place and has not failed
    // discovery; a ready one read fine.
    for (unsigned short i : {0, 2}) {
        EXPECT_TRUE(d.id(i)->isPlaceKnown()) << i;
        EXPECT_FALSE(d.id(i)->hasFailedDiscovery()) << i;
    }
    EXPECT_TRUE(d.id(0)->isOemKnown());
    EXPECT_EQ(d.id(1)->discoveryFailureText(true), "Controller at unknown PCI location: The error returned is 0x5 ");
}

// The size in bits and the bytes of each bitmap the firmware offers, with the two flags expected
// from them.
struct CompatCase {
    const char* name;
    uint16_t errorBits;
    std::vector<uint8_t> errorBytes;
    uint16_t warningBits;
    std::vector<uint8_t> warningBytes;
    uint8_t error, warning;
    int failingQuery = -1;   // query type that fails (-1: none)
};

TEST(Explorer, FirmwareCompatibilityBitmaps)
{
    // Bits count from the lowest bit of byte 0. 0x08 in byte 2 is bit 19: past the 5 valid bits,
    // yet still an error because it lies in the first 32-bit word. 0x01 in byte 4 is bit 32, in
    // the second word, and is not seen. For warnings, bit 1 is ignored while bits 2 and 8 count.
    const CompatCase cases[] = {
        {"Clean", 5, {}, 8, {}, 0, 0},
        {"ErrorBeyondValidBitsInFirstWord", 5, {0, 0, 0x08, 0}, 0, {}, 1, 0},
        {"ErrorInSecondWordNotExamined", 5, {0, 0, 0, 0, 0x01}, 0, {}, 0, 0},
        {"WarningBit1Ignored", 0, {}, 8, {0x02}, 0, 0},
        {"WarningBit2", 0, {}, 8, {0x04}, 0, 1},
        {"WarningSecondByte", 0, {}, 16, {0x00, 0x01}, 0, 1},
        // A failing query counts as the flag it asks for and stops the checks.
        {"QueryListFails", 0, {}, 8, {0x04}, 1, 0, 0},
        {"ErrorQueryFails", 0, {}, 8, {0x04}, 1, 0, 1},
        {"WarningQueryFails", 0, {}, 0, {}, 0, 1, 2},
    };
    for (const CompatCase& c : cases) {
        // A second explore() in the same run returns null, so each case needs a fixture of its
        // own.
        Discovery d;
        fake::Controller x = ctrl(5);
        x.errorBitmapBits = c.errorBits;
        x.errorBitmap = c.errorBytes;
        x.warningBitmapBits = c.warningBits;
        x.warningBitmap = c.warningBytes;
        x.failingQueryType = c.failingQuery;
        d.fw.controllers = {x};
        d.explore();
        ASSERT_NE(d.ids, nullptr) << c.name;
        EXPECT_EQ(d.id(0)->getFwCompatError(), c.error) << c.name;
        EXPECT_EQ(d.id(0)->getFwCompatWarning(), c.warning) << c.name;
        // A failing query also leaves code 8 on the controller, while a set bit alone leaves 0.
        EXPECT_EQ(d.id(0)->getInitRetCode(), c.failingQuery < 0 ? 0 : 8) << c.name;
    }
}

// Two functions report the same serial, and only the RAID one can be queried. Its OEM id 2 must
// reach the other in both list orders, so the pass cannot depend on the RAID function being met
// first.
TEST(Explorer, MultiFunctionOemIdPassFollowsListOrder)
{
    for (bool raidFirst : {true, false}) {
        Discovery d;
        fake::Controller raid = ctrl(1);
        raid.multiFunction = true;
        raid.oemId = 2;
        raid.serial = "MF-SERIAL";
        fake::Controller function = ctrl(2);
        function.infoFailure = 2;
        function.functionSerial = "MF-SERIAL";
        d.fw.controllers = raidFirst ? std::vector<fake::Controller>{raid, function}
                                     : std::vector<fake::Controller>{function, raid};
        d.explore();
        ASSERT_NE(d.ids, nullptr);
        // Only the OEM id that was read passes on, whatever the order: the
        // failed function has none to give the RAID function.
        for (unsigned short i : {0, 1}) {
            EXPECT_EQ(d.id(i)->getOemId(), 2) << raidFirst;
            EXPECT_TRUE(d.id(i)->isOemKnown()) << raidFirst;
        }
        EXPECT_EQ(TriModeControllerExplorer::isMultiFunctionSystem(), 1);
    }
}

// The first buffer of 1024 bytes is too small for 40 controllers, so VT8_INIT_LIB is sent a second
// time with 1288 bytes.
TEST(Explorer, LongControllerListIsFetchedAgain)
{
    Discovery d;
    for (uint32_t i = 0; i < 40; ++i) {
        fake::Controller c = ctrl(i);
        c.iocState = 0;   // not queried: keeps the test short
        d.fw.controllers.push_back(c);
    }
    d.explore();
    ASSERT_NE(d.ids, nullptr);
    EXPECT_EQ(d.ids->getCount(), 40u);
    ASSERT_GE(d.lib.calls.size(), 2u);
    EXPECT_EQ(d.lib.calls[0].cmd, VT8_INIT_LIB);
    EXPECT_EQ(d.lib.calls[1].cmd, VT8_INIT_LIB);
    EXPECT_EQ(d.lib.calls[1].buffers[1].length, 1288u);
}

TEST(Explorer, ListLongerThanItsBufferIsNotReadPastTheEnd)
{
    Discovery d;
    for (uint32_t i = 0; i < 40; ++i) {
        fake::Controller c = ctrl(i);
        c.iocState = 0;
        d.fw.controllers.push_back(c);
    }
    d.fw.moreOnEachInit = 40;   // the second answer announces 80 entries for a 40-entry buffer
    d.explore();
    ASSERT_NE(d.ids, nullptr);
    // The second buffer is still sized for 40 entries, so the list must stop at 40 although 80 are
    // announced.
    EXPECT_EQ(d.lib.calls[1].buffers[1].length, 1288u);
    EXPECT_EQ(d.ids->getCount(), 40u);
}

// A failed initialisation leaves nothing to close: linkLibrary() still returns 0, and the single
// recorded call shows that neither a retry nor VT8_EXIT_LIB was sent.
TEST(Explorer, FailedInitialisationFindsNothing)
{
    Discovery d;
    d.fw.initStatus = 0x10000001;
    d.explore();
    EXPECT_EQ(d.ids, nullptr);
    EXPECT_EQ(TriModeControllerExplorer::getInstance()->linkLibrary(), 0u);
    EXPECT_EQ(d.lib.calls.size(), 1u);
}

}  // namespace
