// The strip and minimum-size rules of a virtual drive to create, and the
// record's own checks (name length, created id).
#include "datamgr/ConfigDataManager.h"
#include "datamgr/NewVd.h"

#include <gtest/gtest.h>

namespace {

TEST(NewVd, StripSizeInKiBOfAnExponent)
{
    const struct {
        uint32_t exp, kib;
    } cases[] = {{0, 0}, {1, 1}, {7, 64}, {8, 128}, {9, 256}, {13, 4096}, {14, 0xFFFFFFFFu}, {0xFFFFFFFFu, 0xFFFFFFFFu}};
    for (const auto& c : cases) {
        uint32_t kib = 1234;
        EXPECT_EQ(NewVd::getStripeSize(c.exp, &kib), 0);
        EXPECT_EQ(kib, c.kib) << c.exp;
    }
}

// 0 means the size holds one strip on every data drive.
TEST(NewVd, MinimumSizeIsOneFullStripe)
{
    const struct {
        uint64_t kib;
        uint16_t drives;
        uint8_t level;
        uint32_t exp;
        uint8_t spans;
        int answer;
    } cases[] = {
        {1024, 4, 5, 9, 1, 0},   {767, 4, 5, 9, 1, 1},     // RAID 5: 3 data drives x 256 KiB
        {128, 4, 32, 7, 2, 0},   {127, 4, 32, 7, 2, 1},    // RAID 10: 2 x 64 KiB
        {1024, 8, 34, 9, 2, 0},  {1023, 8, 34, 9, 2, 1},   // RAID 60 in 2 spans: 4 x 256 KiB
        {1, 3, 0, 0, 1, 1},      {2, 3, 0, 0, 1, 0},       // half-KiB strips
        {1 << 30, 2, 0, 14, 1, 1},                         // unusable exponent
    };
    for (const auto& c : cases)
        EXPECT_EQ(NewVd::isGreaterThanMinVdSize(c.kib, c.drives, c.level, c.exp, c.spans), c.answer)
            << c.kib << " KiB level " << int(c.level);
}

TEST(NewVd, StripInDriveBlocksAndAlignment)
{
    EXPECT_EQ(NewVd::stripBlocks(512, 9), 512u);
    EXPECT_EQ(NewVd::stripBlocks(0, 7), 128u);
    EXPECT_EQ(NewVd::stripBlocks(4096, 9), 64u);
    // Less than one 4096-byte block: no usable strip.
    EXPECT_EQ(NewVd::stripBlocks(4096, 2), 0u);
    EXPECT_EQ(ConfigDataManager::getStripeAlignedSize(512, 7, 1000), 1024u);
    EXPECT_EQ(ConfigDataManager::getStripeAlignedSize(512, 7, 1024), 1024u);
    EXPECT_EQ(ConfigDataManager::getStripeAlignedSize(4096, 7, 1000), 1008u);
}

TEST(NewVd, RecordDefaultsNameAndMask)
{
    NewVdInFreeSpace* vd = NewVdInFreeSpace::create(reinterpret_cast<Controller*>(1),
                                                             reinterpret_cast<DiskGroup*>(1));
    ASSERT_NE(vd, nullptr);
    uint8_t v = 0;
    vd->getRaidLevel(&v);
    EXPECT_EQ(v, 255);
    vd->getPowerSavePolicy(&v);
    EXPECT_EQ(v, 2);
    vd->getStripSizeExp(&v);
    EXPECT_EQ(v, 9);
    EXPECT_EQ(vd->setName("fifteen-chars-x"), 0);
    EXPECT_EQ(vd->setName("sixteen-chars-xy"), -1);
    char* name = nullptr;
    vd->getName(&name);
    EXPECT_STREQ(name, "fifteen-chars-x");
    EXPECT_EQ(vd->setCreatedVdId(nullptr), -1);
    vd->setStripSizeExp(7);
    uint64_t mask = 0;
    vd->getPdBlkSzMask(&mask);
    EXPECT_EQ(mask, 0xFFFFFFFFFFFFFF80ull);
    // Sizes are refused without a chosen extent.
    vd->setRaidLevel(5);
    uint64_t size = 0;
    EXPECT_EQ(vd->getAvailableVdSize(&size), -1);
    bool valid = true;
    EXPECT_NE(vd->isSizeValid(&valid), 0);
    EXPECT_FALSE(valid);
    delete vd;
}

}  // namespace
