// The populated-mask rule of the controller records and the placement of
// fields that span bytes.
#include <gtest/gtest.h>

#include "tests/datamgr/SectionFixtures.h"

using namespace dmtest;

TEST(CtrlRecords, MaskRuleForFlagsCodesAndNumbers)
{
    InfoFixture f;
    Kv8MaskedView v(f.st, f.stMask);

    // Record bit set, mask clear: the flag reads clear.
    f.st[127] = 0xFF;
    EXPECT_FALSE(v.flag(kv8si::adapterOperations::supportPatrolRead));
    f.stMask[127] = 0x40;
    EXPECT_TRUE(v.flag(kv8si::adapterOperations::supportPatrolRead));
    EXPECT_FALSE(v.flag(kv8si::adapterOperations::supportSsdPatrolRead));

    // A two-bit code is valid with either of its mask bits.
    f.st[126] = 0x02;
    f.stMask[126] = 0x02;
    EXPECT_TRUE(v.populated(kv8si::adapterOperations::supportEkm));
    EXPECT_EQ(v.value(kv8si::adapterOperations::supportEkm), 2u);

    // A 16-bit number is tested on its whole width.
    f.st[218] = 0x40;
    f.stMask[218] = 0x00;
    f.stMask[219] = 0x01;
    uint16_t maxLds = 7;
    EXPECT_TRUE(v.get(kv8si::maxLds, maxLds));
    EXPECT_EQ(maxLds, 0x40);
    f.stMask[219] = 0;
    maxLds = 7;
    EXPECT_FALSE(v.get(kv8si::maxLds, maxLds));
    EXPECT_EQ(maxLds, 7);  // left as the caller set it
}

TEST(CtrlRecords, PowerStateCodeSpansTwoBytes)
{
    uint8_t rec[KV8_CTRL_STATIC_INFO_BYTES] = {};
    kv8Store(rec, kv8si::pdOperations::supportPowerStateChange, 3);
    EXPECT_EQ(rec[153], 0x80);
    EXPECT_EQ(rec[154], 0x01);
    EXPECT_EQ(kv8Value(rec, kv8si::pdOperations::supportPowerStateChange), 3u);
    rec[154] = 0;
    EXPECT_EQ(kv8Value(rec, kv8si::pdOperations::supportPowerStateChange), 1u);
}

TEST(CtrlRecords, StoreTouchesOnlyItsOwnBits)
{
    uint8_t prop[KV8_CTRL_PROP_BYTES];
    std::memset(prop, 0xA5, sizeof(prop));
    kv8Store(prop, kv8cp::driveErrorThreshold, 2);  // bits 4-5 of byte 92
    EXPECT_EQ(prop[92], (0xA5 & ~0x30) | 0x20);
    kv8Store(prop, kv8cp::firstDevicePersistentId, 0x1234);
    EXPECT_EQ(prop[128], 0x34);
    EXPECT_EQ(prop[129], 0x12);
    EXPECT_EQ(prop[127], 0xA5);
    EXPECT_EQ(prop[130], 0xA5);
    const KV8_CTRL_PROP* named = reinterpret_cast<const KV8_CTRL_PROP*>(prop);
    EXPECT_EQ(named->firstDevicePersistentId, 0x1234);
}
