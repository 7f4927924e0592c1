// The drive data cache: one read per record, the populated rule, the LU
// summary and the simple getters.
#include <gtest/gtest.h>

#include "model/DriveRecords.h"
#include "tests/model/DriveFirmware.h"

using drvfake::Firmware;

namespace {

constexpr uint32_t kInfo = 0x02010000, kAu = 0x02020000;

TEST(DriveCache, EachRecordIsReadOnce)
{
    Firmware fw;
    fw.drives[10] = drvfake::makeDrive(10, 1, 3);
    FirmwareDriveData* d = fw.data(10);
    uint16_t value = 0;
    EXPECT_EQ(d->getDeviceId(&value), 0);
    EXPECT_EQ(d->getSlotNumber(&value), 0);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(d->getKvPdInfo(false, false, false), 0);
    EXPECT_EQ(fw.count(kInfo), 1u);
    EXPECT_EQ(fw.count(kAu), 0u);

    // Inquiry buffers bring the AU data with them; AU data alone is then cached.
    EXPECT_EQ(d->getKvPdInfo(false, true, false), 0);
    EXPECT_EQ(d->getKvPdInfo(true, false, false), 0);
    EXPECT_EQ(d->getKvPdInfo(true, true, false), 0);
    EXPECT_EQ(fw.count(kAu), 1u);
    const drvfake::Sent* au = fw.last(kAu);
    ASSERT_NE(au, nullptr);
    // The size request is a typed array of three 256-byte lengths.
    const std::vector<uint8_t>& sizeRequest = au->data.at(4);
    ASSERT_EQ(sizeRequest.size(), 20u);
    EXPECT_EQ(sizeRequest[0] & 7, 2);
    EXPECT_EQ(sizeRequest[2], 3);
    EXPECT_EQ(sizeRequest[8] | sizeRequest[9] << 8, 256);

    // A forced refresh reads the drive information again and keeps the AU data.
    EXPECT_EQ(d->getKvPdInfo(false, false, true), 0);
    EXPECT_EQ(d->getKvPdInfo(true, true, false), 0);
    EXPECT_EQ(fw.count(kInfo), 2u);
    EXPECT_EQ(fw.count(kAu), 1u);
}

TEST(DriveCache, AFailingDriveAnswersEachGetterWithItsOwnRequest)
{
    Firmware fw;
    fw.drives[10] = drvfake::makeDrive(10, 1, 3);
    fw.drives[10].infoFailure = 0x40000004;
    FirmwareDriveData* d = fw.data(10);
    uint16_t slot = 7;
    EXPECT_EQ(d->getSlotNumber(&slot), 0x40000004);
    EXPECT_EQ(slot, 0xFFFF);   // set before the load
    uint16_t state = 9;
    EXPECT_EQ(d->getFwState(&state), 0x40000004);
    EXPECT_EQ(state, 9);
    // A drive that does not answer is that failure, not a missing drive.
    bool missing = false;
    EXPECT_EQ(d->isMissing(&missing), 0x40000004);
    EXPECT_FALSE(missing);
    bool flag = false;
    EXPECT_EQ(d->getDynFlag28Bit0(&flag), 1);   // "true": the load failed
    EXPECT_EQ(fw.count(kInfo), 4u);
    // The place of a missing member (device id 0xFFFF) is missing without
    // asking the firmware.
    FirmwareDriveData* place = fw.data(0xFFFF);
    EXPECT_EQ(place->isMissing(&missing), 0);
    EXPECT_TRUE(missing);
    EXPECT_EQ(fw.count(kInfo), 4u);
    EXPECT_EQ(d->startRebuild(), 0x40000004);
    EXPECT_EQ(fw.count(0x02040100), 0u);

    FirmwareDriveData noId(fw.controller(), nullptr);
    EXPECT_EQ(noId.getKvPdInfo(false, false, false), -1);
}

TEST(DriveCache, LuSummaryOverLogicalUnits)
{
    struct Case {
        const char* name;
        std::vector<std::pair<uint64_t, bool>> coerced;   // value, populated
        std::vector<uint16_t> blockSizes;
        uint64_t size;        // getCoercedSize (preset 77 stays when not populated)
        uint16_t blockSize;
    };
    const Case cases[] = {
        {"one", {{1000, true}}, {512}, 1000, 512},
        {"twoSmallestTimesTwo", {{1000, true}, {900, true}}, {512, 512}, 1800, 512},
        {"oneNotPopulated", {{1000, true}, {900, false}}, {512, 512}, 77, 512},
        {"blockSizesOred", {{8, true}, {8, true}}, {512, 4096}, 16, 4608},
        {"singleNotPopulated", {{5, false}}, {4096}, 77, 4096},
    };
    for (const Case& c : cases) {
        Firmware fw;
        drvfake::Drive drive = drvfake::makeDrive(10, 1, 0);
        drive.lus.clear();
        for (size_t i = 0; i < c.coerced.size(); ++i) {
            drvfake::addLu(drive, 0, 0, static_cast<uint8_t>(i), c.blockSizes[i], 5000, c.coerced[i].first, 9);
            if (!c.coerced[i].second)
                drive.lus.back().info.unfill(64, 8);
        }
        fw.drives[10] = drive;
        FirmwareDriveData* d = fw.data(10);
        uint64_t size = 77;
        uint16_t blockSize = 0;
        EXPECT_EQ(d->getCoercedSize(&size), 0) << c.name;
        EXPECT_EQ(size, c.size) << c.name;
        EXPECT_EQ(d->getBlockSize(&blockSize), 0) << c.name;
        EXPECT_EQ(blockSize, c.blockSize) << c.name;
    }
}

TEST(DriveCache, BlockSizeDefaultsAndDrivesWithoutUnits)
{
    Firmware fw;
    drvfake::Drive zeroBlock = drvfake::makeDrive(10, 1, 0);
    zeroBlock.lus[0].info.set(44, 2, 0);
    fw.drives[10] = zeroBlock;
    drvfake::Drive noUnits = drvfake::makeDrive(11, 1, 1);
    noUnits.dyn.set(33, 1, 0);
    fw.drives[11] = noUnits;
    uint16_t blockSize = 0;
    EXPECT_EQ(fw.data(10)->getBlockSize(&blockSize), 0);
    EXPECT_EQ(blockSize, 512);
    FirmwareDriveData* none = fw.data(11);
    EXPECT_EQ(none->getBlockSize(&blockSize), -1);   // no LU summary
    uint64_t size = 5;
    EXPECT_EQ(none->getCoercedSize(&size), 0);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(fw.count(kAu), 1u);   // only the first drive has units to ask for
}

TEST(DriveCache, GettersHonourThePopulatedTwin)
{
    Firmware fw;
    drvfake::Drive drive = drvfake::makeDrive(10, 2, 4);
    drive.st.unfill(20, 2);
    drive.st.unfill(8, 2);
    drive.dyn.unfill(24, 2);
    drive.st.setBit(13, 3, true);
    fw.drives[10] = drive;
    FirmwareDriveData* d = fw.data(10);
    uint16_t slot = 0, pid = 0, state = 5;
    uint8_t interfaceType = 0, media = 0;
    bool ise = false;
    d->getSlotNumber(&slot);
    d->getDeviceId(&pid);
    d->getFwState(&state);
    d->getInterfaceType(&interfaceType);
    d->getMediaType(&media);
    d->isISECapable(&ise);
    EXPECT_EQ(slot, 0xFFFF);
    EXPECT_EQ(pid, 0xFFFF);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(interfaceType, 2);
    EXPECT_EQ(media, 1);
    EXPECT_TRUE(ise);

    fw.drives[11] = drvfake::makeDrive(11, 1, 5);
    char vendor[9] = "unset";
    EXPECT_EQ(fw.data(11)->getVendorId(vendor), 0);
    EXPECT_EQ(std::string(vendor), "KESTAL  ");
}

TEST(DriveCache, ConfigurableDrives)
{
    struct Case {
        const char* name;
        uint16_t fwState;
        uint8_t ddf;
        uint8_t recording;
        bool notConfigurableBit;
        bool configurable;
        bool inVd;
    };
    const Case cases[] = {
        {"unconfiguredGood", 1, 0, 0, false, true, false},
        {"smr", 1, 0, 20, false, false, false},
        {"foreign", 1, 0x10, 0, false, false, false},
        {"spareBit", 1, 0x08, 0, false, false, false},
        {"firmwareSaysNo", 1, 0, 0, true, false, false},
        {"configured", 2, 0x02, 0, false, false, true},
    };
    for (const Case& c : cases) {
        Firmware fw;
        drvfake::Drive drive = drvfake::makeDrive(10, 1, 0, 512, 1000000, c.fwState);
        drive.ddf = c.ddf;
        drive.st.set(17, 1, c.recording);
        drive.dyn.setBit(16, 1, c.notConfigurableBit);
        fw.drives[10] = drive;
        bool configurable = !c.configurable, inVd = false;
        EXPECT_EQ(fw.data(10)->isConfigurable(&configurable, &inVd), 0) << c.name;
        EXPECT_EQ(configurable, c.configurable) << c.name;
        EXPECT_EQ(inVd, c.inVd) << c.name;
    }
}

TEST(DriveCache, APathListLongerThanItsFirstBufferIsReadWhole)
{
    // A path array that claims far more elements than its first 1024 bytes
    // hold (63 of 16 bytes) is read again with room for every path.
    Firmware fw;
    drvfake::Drive drive = drvfake::makeDrive(10, 1, 0);
    for (int i = 0; i < 200; ++i) {
        drvfake::Path p;
        p.flags = 0x05;   // valid, non-primary
        p.encl = static_cast<uint16_t>(300 + i);
        drive.paths.push_back(p);
    }
    fw.drives[10] = drive;
    FirmwareDriveData* d = fw.data(10);
    std::string ids;
    uint16_t count = 0;
    EXPECT_EQ(d->getAtlpathDriveId(ids, &count), 0);
    EXPECT_EQ(count, 201);   // the drive's own path and the 200 added
}

TEST(DriveCache, ArrayWalkBounds)
{
    // held: the bytes that arrived; count: what may be walked (0 and not
    // fitting when the answer is no list).
    struct Case {
        uint16_t available, placed, elementSize;
        size_t record, held, count;
        bool fits;
    };
    const Case cases[] = {
        {5, 5, 16, 16, 88, 5, true},    // everything placed
        {5, 2, 16, 16, 88, 2, true},    // only what the reply placed
        {2, 5, 16, 16, 88, 0, false},   // never more than available
        {5, 5, 16, 16, 40, 0, false},   // never past the bytes that arrived
        {5, 5, 8, 16, 88, 0, false},    // elements smaller than the layout
        {5, 5, 0, 1, 88, 0, false},     // no element size
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(88, 0);
        bytes[0] = 0x3A;
        drv::put16(bytes.data(), 2, c.available);
        drv::put16(bytes.data(), 4, c.placed);
        drv::put16(bytes.data(), 6, c.elementSize);
        const drv::ReplyArrayView view(fw::Answer(bytes.data(), c.held), c.record);
        EXPECT_EQ(view.count(), c.count) << c.available << "/" << c.placed << "/" << c.elementSize << "/" << c.held;
        EXPECT_EQ(view.fits(), c.fits) << c.available << "/" << c.placed << "/" << c.elementSize << "/" << c.held;
    }
    EXPECT_EQ(drv::ReplyArrayView(fw::Answer(), 16).count(), 0u);
}

}  // namespace
