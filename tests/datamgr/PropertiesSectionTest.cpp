// The properties section from property-record fixtures.
#include <gtest/gtest.h>

#include "tests/datamgr/SectionFixtures.h"

using namespace dmtest;
namespace cp = kv8cp;

namespace {

// Fills a property record field by field, renders it and compares the resulting rows. PropFixture
// holds the values together with the marks of which bytes are populated, and renderProperties
// decides from both what to print. rowsOf() flattens the object into name and value pairs, where
// the prefix S: or N: tells a string from a number. The tests go from an unmarked record to a full
// one, then to single coded values and to the bounds of the name.
json::Object render(const PropFixture& f)
{
    json::Object out;
    ctrlsections::renderProperties(f.records(), out);
    return out;
}

}  // namespace

TEST(PropertiesSection, EmptyMaskAddsNothing)
{
    PropFixture f;
    // Each value byte is non-zero but none is marked, so a renderer that judged by value instead
    // of by mark would print rows here.
    std::memset(f.current, 0x5A, sizeof(f.current));
    EXPECT_TRUE(render(f).empty());
}

TEST(PropertiesSection, FullRecordInOrder)
{
    PropFixture f;
    f.set(cp::rebuildRate, 30);
    f.set(cp::patrolReadRate, 31);
    f.set(cp::bgiRate, 32);
    f.set(cp::ccRate, 33);
    f.set(cp::oceRate, 34);
    f.set(cp::coercionMode, 1);
    // The order of setting has no bearing on the output: securityOnUnconfigured is set in this
    // loop, yet its row is expected last.
    for (Kv8Field flag : {cp::autoRebuild, cp::energyPackWarning, cp::dataLossWarning, cp::exposeEnclDevices,
                          cp::maintainPdFailHistory, cp::maintainJbodFailHistory, cp::abortCcOnError, cp::replaceDrive,
                          cp::hddSmarterEnabled, cp::ssdSmarterEnabled, cp::prCorrectUnconfiguredAreas,
                          cp::ssdPatrolRead, cp::spinDownUnconfigured, cp::bootWithPreservedCache,
                          cp::spinDownHotSpare, cp::emergencyGhs, cp::emergencyUg, cp::emergencySmarter,
                          cp::failOnSmarter, cp::ledManagementJbod, cp::smartPollRaidPd, cp::smartPollJbod,
                          cp::pdTempPoll, cp::pdTempPollRaid, cp::pdTempPollJbod, cp::orvantineOnJbod,
                          cp::hostSecurityOnJbod, cp::ataSecurityOnJbod, cp::securityOnUnconfigured})
        f.set(flag, 1);
    // Overrides the 1 from the loop, so that a plain flag is also seen as No.
    f.set(cp::autoRebuild, 0);
    f.set(cp::disableOcr, 1);      // inverted: "No"
    f.set(cp::disableAutoOcr, 0);  // inverted: "Yes"
    f.set(cp::eccBucketSize, 15);
    f.set(cp::eccBucketLeakRate, 1440);
    // Zero is a value like any other once the field is marked: it prints as TargetPort and does
    // not drop the row.
    f.set(cp::sesVpdAssociationLun, 0);
    f.set(cp::baseEnclLevelOne, 1);
    f.set(cp::smartPollIntervalExternal, 300);
    f.set(cp::smartPollIntervalInternal, 60);
    f.set(cp::spinDownTime, 30);
    f.set(cp::spinUpDriveCount, 2);
    f.set(cp::spinUpDelay, 6);
    f.set(cp::spinUpEnclDriveCount, 4);
    f.set(cp::spinUpEnclDelay, 12);
    f.set(cp::driveDetectionType, 2);
    f.set(cp::driveCorrectiveAction, 0);
    f.set(cp::driveErrorThreshold, 3);
    f.set(cp::bootMode, 1);
    // Six bytes, without a terminator of their own. The tab comes out as a space, giving "Ctrl A".
    std::memcpy(f.current + cp::nameOffset, "Ctrl\tA", 6);
    // The marked byte is the 32nd of the field, far beyond the six that hold text, while the bytes
    // of the text itself stay unmarked.
    f.populated[cp::nameOffset + 31] = 1;  // any marked byte counts
    f.set(cp::cacheOffloadEncryptionType, 1);
    f.set(cp::ldReportedFirst, 1);
    // This value prints as the string None, whereas other ids such as 0 or 0x1234 print as
    // numbers.
    f.set(cp::firstDevicePersistentId, 0xFFFF);
    f.set(cp::rebuildOperatingMode, 2);
    f.set(cp::pcieRefClockOverride, 3);
    // 9 has no text for this field, and the row then shows a dash instead of disappearing.
    f.set(cp::perstOverride, 9);

    // The list is compared as a whole, so a property added to the renderer and set above needs its
    // row here as well, at the place where it is printed.
    const Rows expected = {
        {"Rebuild Rate(%)", "N:30"},
        {"Patrol Read Rate(%)", "N:31"},
        {"BGI Rate(%)", "N:32"},
        {"Consistency Check Rate(%)", "N:33"},
        {"OCE Rate(%)", "N:34"},
        {"Drive Coercion Mode", "S:1 (128 MiB)"},
        {"Auto Rebuild", "S:No"},
        {"Energy Pack Warning", "S:Yes"},
        {"Data Loss Warning", "S:Yes"},
        {"Ecc Bucket Size(Entries)", "N:15"},
        {"ECC Bucket Leak Rate(minute(s))", "N:1440"},
        {"Expose Enclosure Devices", "S:Yes"},
        {"Maintain Drive Fail History", "S:Yes"},
        {"Maintain Drive Fail History - JBOD", "S:Yes"},
        {"All Online Controller Reset", "S:No"},
        {"Auto Online Controller Reset", "S:Yes"},
        {"Abort CC on Error", "S:Yes"},
        {"Replace Drive", "S:Yes"},
        {"HDD SMARTer Enabled", "S:Yes"},
        {"SSD SMARTer Enabled", "S:Yes"},
        {"PR Correct UnConfigured Areas", "S:Yes"},
        {"Support SSD Patrol Read", "S:Yes"},
        {"SpinDown Unconfigured Drive", "S:Yes"},
        {"Boot With Preserved Cache", "S:Yes"},
        {"SpinDown HotSpare", "S:Yes"},
        {"Emergency GHS", "S:Yes"},
        {"Emergency UG", "S:Yes"},
        {"Emergency SMARTer", "S:Yes"},
        {"Fail On SMARTer", "S:Yes"},
        {"LED management for JBOD", "S:Yes"},
        {"SES VPD Association", "S:TargetPort"},
        {"Base Enclosure Level", "S:Enclosure level enumeration start with One"},
        {"SMART/Temperature PollInterval-For External PDs only(second(s))", "N:300"},
        {"SMART/Temperature PollInterval-For Internal PDs only(second(s))", "N:60"},
        {"SpinDown Time(minute(s))", "N:30"},
        {"Spinup Drive Count", "N:2"},
        {"Spinup Delay(second(s))", "N:6"},
        {"Spinup Encl Drive Count", "N:4"},
        {"Spinup Enclosure Delay(second(s))", "N:12"},
        {"Drive Detection Type", "S:Enabled, High latency is Not OK"},
        {"Drive Corrective Action", "S:Only Log Events"},
        {"Drive Error Threshold", "S:Every 5 minutes"},
        {"Boot Mode", "S:SMOE"},
        {"Name", "S:Ctrl A"},
        {"Cache Offload Encryption Type", "S:256-bit"},
        {"SmartPoll - RAID PDs", "S:Yes"},
        {"SmartPoll - JBOD PDs", "S:Yes"},
        {"PD Temperature Poll", "S:Yes"},
        {"PD Temperature Poll - RAID", "S:Yes"},
        {"PD Temperature Poll - JBOD", "S:Yes"},
        {"Security on JBOD", "S:Yes"},
        {"Host Managed Security on JBOD", "S:Yes"},
        {"ATA Security Commands on JBOD", "S:Yes"},
        {"Device Reporting Order", "S:Logical drives are reported prior to JBOD devices."},
        {"First Reporting Device Persistent Id", "S:None"},
        {"Rebuild Operating Mode Priority", "S:Host I/O"},
        {"PCIe Reference Clock", "S:Enabled upon Backplane Failure"},
        {"PERST", "S:-"},
        {"Security on Unconfigured JBOD", "S:Yes"},
    };
    EXPECT_EQ(rowsOf(render(f)), expected);
}

TEST(PropertiesSection, CodedValues)
{
    struct Case {
        Kv8Field field;
        uint64_t value;
        const char* row;
        const char* expected;
    };
    // The fallback for a value without a text differs by field. Coercion mode keeps the number, as
    // in "7 (Unknown)", boot mode prints a bare Unknown, and the rebuild priority prints a dash.
    // Device id 0 counts as a real id and is shown as a number. For disableAutoOcr the sense is
    // inverted, so 1 reads No.
    const Case cases[] = {
        {cp::coercionMode, 0, "Drive Coercion Mode", "S:0 (32 MiB)"},
        {cp::coercionMode, 2, "Drive Coercion Mode", "S:2 (1 GiB)"},
        {cp::coercionMode, 7, "Drive Coercion Mode", "S:7 (Unknown)"},
        {cp::bootMode, 0, "Boot Mode", "S:COE"},
        {cp::bootMode, 5, "Boot Mode", "S:Unknown"},
        {cp::cacheOffloadEncryptionType, 2, "Cache Offload Encryption Type", "S:None"},
        {cp::firstDevicePersistentId, 0, "First Reporting Device Persistent Id", "N:0"},
        {cp::firstDevicePersistentId, 0x1234, "First Reporting Device Persistent Id", "N:4660"},
        {cp::rebuildOperatingMode, 0, "Rebuild Operating Mode Priority", "S:-"},
        {cp::rebuildOperatingMode, 1, "Rebuild Operating Mode Priority", "S:Rebuild"},
        {cp::pcieRefClockOverride, 0, "PCIe Reference Clock", "S:Default (No Override)"},
        {cp::perstOverride, 3, "PERST", "S:Deasserted upon Backplane Failure."},
        {cp::ldReportedFirst, 0, "Device Reporting Order", "S:Logical drives are reported after JBOD devices"},
        {cp::disableAutoOcr, 1, "Auto Online Controller Reset", "S:No"},
        {cp::driveDetectionType, 3, "Drive Detection Type", "S:Enabled, Use NVDATA value"},
        {cp::driveErrorThreshold, 0, "Drive Error Threshold", "S:Every 8 Hours"},
    };
    for (const Case& c : cases) {
        // A new fixture for each case leaves all other fields unmarked, so the output must be
        // exactly one row.
        PropFixture f;
        f.set(c.field, c.value);
        json::Object out = render(f);
        EXPECT_EQ(rowsOf(out), (Rows{{c.row, c.expected}})) << c.row << " " << c.value;
    }
}

TEST(PropertiesSection, NameIsBoundedAndFiltered)
{
    PropFixture f;
    // With no zero byte in the field, only its fixed size can end the name.
    std::memset(f.current + cp::nameOffset, 'N', KV8_CTRL_NAME_BYTES);  // no terminator
    // A control character here and a byte above 0x7F in the next position: each is replaced by one
    // space, so the characters after them keep their places.
    f.current[cp::nameOffset + 3] = 0x01;
    f.current[cp::nameOffset + 4] = static_cast<uint8_t>(0xE9);
    // This byte lies just past the name. An X at the end of the row would mean that the name was
    // read beyond its field.
    f.current[cp::nameOffset + KV8_CTRL_NAME_BYTES] = 'X';  // the next field must not leak in
    f.populated[cp::nameOffset] = 1;
    // Three letters, two spaces and the remaining letters add up to KV8_CTRL_NAME_BYTES, so the
    // full field is shown with nothing cut off.
    const std::string expected = "NNN  " + std::string(KV8_CTRL_NAME_BYTES - 5, 'N');
    EXPECT_EQ(valueOf(render(f), "Name"), "S:" + expected);
}
