// Hardware configuration and maximum supported configuration sections.
#include <gtest/gtest.h>

#include "tests/datamgr/SectionFixtures.h"

using namespace dmtest;
namespace hw = kv8si::hwPresent;

TEST(HwCfgSection, EmptyMasksGiveFixedRows)
{
    // The renderers read values from the info records and decide by the mask whether a value
    // counts; the fixture holds both.
    InfoFixture f;
    // Record values that must not show through unmarked fields.
    f.setStatic(kv8si::memorySize, 4096, false);
    // The last argument false stores the value in the record but leaves its mask clear.
    f.setStatic(kv8si::memoryWidth, 1, false);
    f.setStatic(hw::ocmMemory, 1, false);
    f.setStatic(kv8si::ocmMemorySize, 8, false);
    f.setStatic(hw::tempSensorChip, 1, false);
    // This size is unmarked too, yet its row shows 1536: the cache row does not depend on the
    // mask.
    f.setDynamic(kv8di::currentFwCacheSize, 1536, false);
    // An unmarked temperature gives no row, not even one reading Unavailable.
    f.setDynamic(kv8di::chipTemperature, 50, false);
    json::Object out;
    ctrlsections::renderHwCfg(f.records(), out);
    const Rows expected = {
        {"NVRAM", "S:Absent"},
        {"NVRAM Size(KiB)", "N:0"},
        {"DDR Memory Size(MiB)", "N:0"},
        {"Flash", "S:Absent"},
        {"NOR Flash Size(MiB)", "N:0"},
        {"Sorvelle Flash Size(MiB)", "N:0"},
        {"OCM Memory", "S:Absent"},
        {"Current Size of FW Cache(MiB)", "N:1536"},
        {"DDR Width", "S:Unknown"},
        {"Energy Pack", "S:Absent"},
        {"On Board Expander", "S:Absent"},
        {"Temperature Sensor for Chip", "S:Absent"},
        {"Temperature Sensor for Board", "S:Absent"},
        {"Upgradable Board Logic", "S:Absent"},
        {"PCI Switch", "S:Absent"},
        {"Serial Debugger", "S:Absent"},
        {"Controller Fan", "S:Absent"},
    };
    // Names, values and order are compared together, so an extra row for the OCM size or a
    // temperature would fail here.
    EXPECT_EQ(rowsOf(out), expected);
}

TEST(HwCfgSection, PresentHardwareAndSizes)
{
    InfoFixture f;
    f.setStatic(hw::nvram, 1);
    f.setStatic(kv8si::nvramSize, 128);
    // 0x80000000 is 2147483648, one more than a signed 32-bit number can hold, so the row shows
    // that the size is treated as unsigned.
    f.setStatic(kv8si::memorySize, 0x80000000u);
    f.setStatic(hw::flash, 0);  // marked, absent: its size reads 0
    f.setStatic(kv8si::flashSize, 16);
    // The backup flash size has its own row, which is shown although the flash is marked absent.
    f.setStatic(kv8si::backupFlashSize, 8192);
    // Width code 2 is shown as 144-bit. Code 7 below has no text and reads Unknown, as an unmarked
    // width does.
    f.setStatic(kv8si::memoryWidth, 2);
    f.setStatic(hw::energyPack, 1);
    f.setStatic(hw::tempSensorChip, 1);
    // The clear mask makes the presence row read Absent, but the temperature row still appears
    // with the marked board temperature.
    f.setStatic(hw::tempSensorBoard, 1, false);  // record bit set, mask clear
    f.setStatic(hw::ocmMemory, 1, false);        // likewise: its size row still shows
    f.setStatic(kv8si::ocmMemorySize, 8);
    // Only the low byte counts: 0x0123 gives 0x23, which is 35.
    f.setDynamic(kv8di::chipTemperature, 0x0123);
    // The low byte 0xFF stands for no reading, so the row is kept but says Unavailable.
    f.setDynamic(kv8di::boardTemperature, 0x01FF);
    json::Object out;
    ctrlsections::renderHwCfg(f.records(), out);
    EXPECT_EQ(valueOf(out, "NVRAM"), "S:Present");
    EXPECT_EQ(valueOf(out, "NVRAM Size(KiB)"), "N:128");
    EXPECT_EQ(valueOf(out, "DDR Memory Size(MiB)"), "N:2147483648");
    EXPECT_EQ(valueOf(out, "NOR Flash Size(MiB)"), "N:0");
    EXPECT_EQ(valueOf(out, "Sorvelle Flash Size(MiB)"), "N:8192");
    EXPECT_EQ(valueOf(out, "DDR Width"), "S:144-bit");
    EXPECT_EQ(valueOf(out, "Energy Pack"), "S:Present");
    EXPECT_EQ(valueOf(out, "Chip temperature(C)"), "N:35");
    EXPECT_EQ(valueOf(out, "Temperature Sensor for Board"), "S:Absent");
    EXPECT_EQ(valueOf(out, "Board temperature(C)"), "S:Unavailable");
    EXPECT_EQ(valueOf(out, "OCM Memory"), "S:Absent");
    EXPECT_EQ(valueOf(out, "OCM Memory Size(MiB)"), "N:8");
    const auto names = namesOf(out);
    // The 17 fixed rows of the test above, plus the OCM size and the two temperatures.
    ASSERT_EQ(names.size(), 20u);
    EXPECT_EQ(names[17], "Chip temperature(C)");
    EXPECT_EQ(names[18], "Board temperature(C)");
    EXPECT_EQ(names[19], "Controller Fan");

    // Rendered into a new object, so the width read back cannot be the one from the first pass.
    f.setStatic(kv8si::memoryWidth, 7);
    json::Object again;
    ctrlsections::renderHwCfg(f.records(), again);
    EXPECT_EQ(valueOf(again, "DDR Width"), "S:Unknown");
}

TEST(MaxConfigSection, EmptyMaskGivesOneRow)
{
    InfoFixture f;
    // Written straight into the record and not through setStatic, so no mask is touched.
    std::memset(f.st + 200, 0x7F, 100);  // limits in the record, none marked
    json::Object out;
    ctrlsections::renderMaxSupportedConfig(f.records(), out);
    // This row is written even when its field is unmarked, with 0 in place of the value in the
    // record.
    EXPECT_EQ(rowsOf(out), (Rows{{"Max VD's per Array in configuration", "N:0"}}));
}

TEST(MaxConfigSection, AllLimitsInOrder)
{
    InfoFixture f;
    // Each field gets a different number, its place in the list, so a row that reads the wrong
    // field shows the wrong number.
    uint64_t n = 1;
    for (Kv8Field fld : {kv8si::maxLds, kv8si::maxPds, kv8si::maxSasSataPds, kv8si::maxNvmePds, kv8si::maxArrays,
                         kv8si::maxPdsPerArray, kv8si::maxSpansPerLd, kv8si::maxDedicatedHsps, kv8si::maxGlobalHsps,
                         kv8si::maxLdsPerArray, kv8si::maxPhys, kv8si::maxArraysPerDedicatedHsp, kv8si::maxHostPds,
                         kv8si::maxAdvHostPds, kv8si::maxRaidConfigurablePds, kv8si::maxComplexRaidLds,
                         kv8si::maxDataTransferSize, kv8si::maxParallelCommands, kv8si::maxNsLuPerHostPd,
                         kv8si::maxNsLuPerRaidPd, kv8si::maxSasLunsPerPd, kv8si::maxNamespaces, kv8si::maxPersistentId,
                         kv8si::maxLdsPerArrayInConfig, kv8si::maxKeyIdLength, kv8si::maxLockKeyLength,
                         kv8si::maxSecretKeyLength, kv8si::maxParallelFwDwlndDrives, kv8si::maxReplicateIOPDs,
                         kv8si::maxReplicateIODataLength, kv8si::maxEscrowKeys})
        f.setStatic(fld, n++);
    // The row for arrays per dedicated spare needs this flag marked and clear; without this line
    // it would be missing from the expected rows.
    f.setStatic(kv8si::adapterOperations::supportLimitedDedicatedHsps, 0);
    // Replaces the 17 from the loop with a value above the signed 32-bit range.
    f.setStatic(kv8si::maxDataTransferSize, 0x80000000u);
    json::Object out;
    ctrlsections::renderMaxSupportedConfig(f.records(), out);
    // 31 fields give 30 rows because fields 13 and 14 share one: Max JBODs is 13 + 14 = 27. The
    // rows otherwise follow the order of the fields.
    const Rows expected = {
        {"Max Number of VDs", "N:1"},
        {"Max Number of Physical Drives", "N:2"},
        {"Max SAS/SATA Drives", "N:3"},
        {"Max NVMe Drives", "N:4"},
        {"Max Arrays", "N:5"},
        {"Max PD Per Array", "N:6"},
        {"Max Spans Per VD", "N:7"},
        {"Max Dedicated HSPs", "N:8"},
        {"Max Global HSPs", "N:9"},
        {"Max VDs Per Array", "N:10"},
        {"Max Phys", "N:11"},
        {"Max Arrays Per DedicatedHSPs", "N:12"},
        {"Max JBODs", "N:27"},
        {"Max RAID Configurable PDs", "N:15"},
        {"Max Complex RAID VDs", "N:16"},
        {"Max Data Transfer Size(Bytes)", "N:2147483648"},
        {"Max Parallel Commands", "N:18"},
        {"Max NS/LU per JBOD", "N:19"},
        {"Max NS/LU per RAID PDs", "N:20"},
        {"Max Supported LUNs for SAS PDs", "N:21"},
        {"Max Namespaces", "N:22"},
        {"Max Persistent Id", "N:23"},
        {"Max VD's per Array in configuration", "N:24"},
        {"Max Key Id length", "N:25"},
        {"Max Security Key length", "N:26"},
        {"Max Secret Key length", "N:27"},
        {"Max Parallel FW Download Drives", "N:28"},
        {"Max Replicate IO Drives", "N:29"},
        {"Max Replicate IO Data Transfer Size(KiB)", "N:30"},
        {"Max Supported Escrow Keys", "N:31"},
    };
    EXPECT_EQ(rowsOf(out), expected);
}

TEST(MaxConfigSection, HostDriveSumAndDedicatedSpareRow)
{
    struct Case {
        const char* what;
        uint8_t hspMask;       // mask copy of maxArraysPerDedicatedHsp
        bool limitedMarked;
        bool limitedSet;
        bool hspRow;
    };
    // The row appears only when the mask byte is exactly 1 and the limit flag is both marked and
    // clear. Any other non-zero mask, such as 0xFF, does not count as marked here.
    const Case cases[] = {
        {"mask exactly 1, limit marked and clear", 1, true, false, true},
        {"mask 0xFF", 0xFF, true, false, false},
        {"limit set", 1, true, true, false},
        {"limit unmarked", 1, false, false, false},
    };
    for (const Case& c : cases) {
        InfoFixture f;
        // The value and its mask byte are set directly, since the test needs mask values of its
        // own choosing. Both records use the same offset.
        f.st[239] = 4;
        f.stMask[239] = c.hspMask;
        // Value and marking are passed separately, so that a clear flag and an unmarked flag can
        // be told apart.
        f.setStatic(kv8si::adapterOperations::supportLimitedDedicatedHsps, c.limitedSet, c.limitedMarked);
        json::Object out;
        ctrlsections::renderMaxSupportedConfig(f.records(), out);
        EXPECT_EQ(hasRow(out, "Max Arrays Per DedicatedHSPs"), c.hspRow) << c.what;
    }

    InfoFixture f;
    f.setStatic(kv8si::maxHostPds, 40000, false);
    f.setStatic(kv8si::maxAdvHostPds, 30000);
    json::Object out;
    ctrlsections::renderMaxSupportedConfig(f.records(), out);
    // 40000 + 30000 = 70000, and 70000 - 65536 = 4464. One marked half is enough for the row to
    // appear.
    EXPECT_EQ(valueOf(out, "Max JBODs"), "N:4464");  // 16-bit sum, unmarked half included
}
