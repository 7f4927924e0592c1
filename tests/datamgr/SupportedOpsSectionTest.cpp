// Supported-operations sections rendered from static-information fixtures.
#include <gtest/gtest.h>

#include "output/ResultCatalogue.h"
#include "tests/datamgr/SectionFixtures.h"

using namespace dmtest;
using ctrlsections::renderSupportedCtrlOps;
using ctrlsections::renderSupportedPdOps;
using ctrlsections::renderSupportedVdOps;
namespace ao = kv8si::adapterOperations;

namespace {

// Every operation byte marked and set: all flags read "Yes".
InfoFixture allOperations()
{
    InfoFixture f;
    // Offsets of the static information bytes that hold the operation flags. Multi-bit codes
    // become all ones too: a SAS link speed limit or a drive power state change of 3 leaves its
    // row out, so tests that want those rows set the code to 2 afterwards.
    for (size_t b : {83, 120, 124, 125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 144, 145, 146, 152, 153, 154}) {
        f.st[b] = 0xFF;
        f.stMask[b] = 0xFF;
    }
    return f;
}

// All 77 labels in output order. ZeroMaskShowsNoAndLeavesOutConditionalRows addresses them by
// position counted from 1, so adding or moving a label shifts the numbers there.
const std::vector<std::string> kCtrlOpsLabels = {
    "Support Enclosure Affinity", "Support Foreign Config Import", "Support Foreign Config Clear",
    "Support Self Diagnostic Check", "Support Diag Retention Test", "Support Cache Offload Info",
    "FW and Event Time in GMT", "Support Abort CC on Error", "Support Multipath", "Support Security",
    "Support Security Suggest", "Support Portable Security Key", "Support Security Key Per PD",
    "Support Persistent Id Reuse", "Support LKM", "Support EKM", "Support LKM to EKM", "Support EKM to LKM",
    "Support Ldbbm", "Support Shield State", "Support SSD Ld Disk Cache Change", "Support Operation Suspend Resume",
    "Support Emergency Spares", "Support Device Mgmt PEL", "Support CC Schedule", "Support PatrolRead",
    "Support SSD PatrolRead", "Support Resize Array", "Support Drive Performance Monitoring",
    "Support Emulated Drives", "Support Limited Dedicated HotSpares", "Support Factory Defaults set",
    "Support Personality", "Support NVCache Info Get", "Support NVCache Erase", "Support Cache Offload Encryption",
    "Support CacheBypass Modes", "Support Purge Cache During VD Delete", "Support BoardLogic Update",
    "Support Ibuttonless", "Support Dual FW Update", "Support Host Info", "Support Sorv-elle Health Info",
    "Support PCIe Devices", "Support Extended MPB VPD pages", "Support Snapdump", "Support Energy Pack",
    "Support Energy Pack VPD", "Support Multiple Security keys(One Per PD)", "Support Platform Security",
    "Support SESCtrl In Multipath Config", "Support R6 Individual PD Suspend/Resume", "Support SAS Config",
    "Support limiting of SAS Link speed", "Support limiting of SAS Link speed per Phy", "Support PCIe Config",
    "Support limiting of PCIe Link Speed", "Support limiting of PCIe Link Speed per Link",
    "Support PCIe Config Lane Mapping", "Support Immediate Auto-configure", "Support NVMe Recover",
    "Support PCIe Clock mode", "Support Enhanced Scheduling", "Support Parallel Drive FW Download",
    "Support Replicate IO", "Support Drive Makers Authority", "Support Drive FW download management",
    "Support Escrow Clear", "Support non-printable characters for keyid",
    "Support non-printable characters for securityKey", "Support non-printable characters for Passphrase",
    "Support Reprovision With PSID", "Support SID Ownership", "Support Multi Function",
    "Support Function Profile management", "Support KEK and HMAC salt management",
    "Support Current Debug State settings",
};

}  // namespace

TEST(SupportedCtrlOps, FullRecordGivesAllRowsInOrder)
{
    InfoFixture f = allOperations();
    f.setStatic(ao::supportSasLinkSpeedLimit, 2);
    json::Object out;
    renderSupportedCtrlOps(f.records(), out);
    // Compares count and order as well as wording, and stops the test on a mismatch because the
    // checks below look rows up by these names.
    ASSERT_EQ(namesOf(out), kCtrlOpsLabels);
    // Byte 125 is 0xFF, so the two LKM bits read 3, the code for both kinds of command.
    EXPECT_EQ(valueOf(out, "Support LKM"), "S:Yes, Supported using both in-band and out-of-band command");
    EXPECT_EQ(valueOf(out, "Support limiting of SAS Link speed"),
              "S:Yes, Supports both max and min link speed limit control of a SAS phy");
    for (const auto& row : rowsOf(out)) {
        // Apart from these three, each row must be a bare "S:Yes" with no text after it.
        if (row.first != "Support LKM" && row.first != "Support EKM" &&
            row.first != "Support limiting of SAS Link speed") {
            EXPECT_EQ(row.second, "S:Yes") << row.first;
        }
    }
}

TEST(SupportedCtrlOps, ZeroMaskShowsNoAndLeavesOutConditionalRows)
{
    InfoFixture f = allOperations();
    std::memset(f.stMask, 0, sizeof(f.stMask));  // record bits all set, nothing marked
    json::Object out;
    renderSupportedCtrlOps(f.records(), out);
    // 15, 16, 41, 54, 58 and 74-77 are left out; 55 stays (per-PHY mask is
    // clear here, so it goes too).
    std::vector<std::string> expected;
    for (size_t i = 0; i < kCtrlOpsLabels.size(); ++i) {
        const size_t row = i + 1;
        // Row 54 needs a mark on its limit code and row 55 its own mask bit, as
        // CodesAndConditionalRows shows, so an empty mask removes both. With 15, 16, 41, 58 and 74
        // to 77 that makes ten rows gone and 67 left.
        if (row == 15 || row == 16 || row == 41 || row == 54 || row == 55 || row == 58 || row >= 74)
            continue;
        expected.push_back(kCtrlOpsLabels[i]);
    }
    EXPECT_EQ(namesOf(out), expected);
    // A record bit without its mask bit counts as not supported, so even the all-ones record reads
    // No.
    for (const auto& row : rowsOf(out))
        EXPECT_EQ(row.second, "S:No") << row.first;
}

TEST(SupportedCtrlOps, CodesAndConditionalRows)
{
    struct Case {
        const char* what;
        // Record and mask values for bytes 125 and 131. Byte 125 has the LKM code in bits 6 and 7.
        // Byte 131 has the SAS limit in bits 0 and 1, the PCIe limit in bit 3, the per-PHY flag in
        // bit 5 and the per-link flag in bit 6.
        uint8_t b125, m125, b131, m131;
        const char* lkm;           // value or "<missing>"
        const char* sasLimit;
        const char* sasPerPhy;
        const char* pciePerLink;
    };
    // One mask bit validates the whole LKM code: 0x80 under mask 0x80 reads as 2. Record 0x21
    // under mask 0x20 shows the per-PHY row, since bit 5 is marked and the limit code is 1; record
    // 0x20 under 0x23 drops it, since the limit code is 0. Record 0x08 under 0x48 makes the PCIe
    // limit yes, so the per-link row appears, as a No.
    const Case cases[] = {
        {"lkm code 1", 0x40, 0xC0, 0, 0, "S:Yes, Supported only using in-band command", "<missing>", "<missing>",
         "<missing>"},
        {"lkm code 2, one mask bit", 0x80, 0x80, 0, 0, "S:Yes, Supported only using out-of-band command", "<missing>",
         "<missing>", "<missing>"},
        {"lkm code 0 marked", 0x00, 0xC0, 0, 0, "S:No", "<missing>", "<missing>", "<missing>"},
        {"sas limit 1", 0, 0, 0x01, 0x03, "<missing>", "S:Yes, Supports only max link speed limit control of a SAS Phy",
         "<missing>", "<missing>"},
        {"sas limit 3 leaves the row out", 0, 0, 0x03, 0x03, "<missing>", "<missing>", "<missing>", "<missing>"},
        // Per-PHY row: its mask bit and a non-zero record code suffice.
        {"per phy with unmarked limit", 0, 0, 0x21, 0x20, "<missing>", "<missing>", "S:Yes", "<missing>"},
        {"per phy with limit code 0", 0, 0, 0x20, 0x23, "<missing>", "S:No", "<missing>", "<missing>"},
        {"pcie limit yes shows per link", 0, 0, 0x08, 0x48, "<missing>", "S:No", "<missing>", "S:No"},
        {"pcie limit no hides per link", 0, 0, 0x40, 0x48, "<missing>", "S:No", "<missing>", "<missing>"},
    };
    for (const Case& c : cases) {
        // A new fixture for each case, so that no bit of an earlier case remains.
        InfoFixture f;
        f.st[125] = c.b125;
        f.stMask[125] = c.m125;
        f.st[131] = c.b131;
        f.stMask[131] = c.m131;
        json::Object out;
        renderSupportedCtrlOps(f.records(), out);
        EXPECT_EQ(valueOf(out, "Support LKM"), c.lkm) << c.what;
        // The limit row needs at least one of its two mask bits. With m131 at 0x20 or 0x48, or at
        // 0 in the LKM cases, it must be absent altogether.
        if (c.m131 & 0x03) {
            EXPECT_EQ(valueOf(out, "Support limiting of SAS Link speed"), c.sasLimit) << c.what;
        } else {
            EXPECT_FALSE(hasRow(out, "Support limiting of SAS Link speed")) << c.what;
        }
        EXPECT_EQ(valueOf(out, "Support limiting of SAS Link speed per Phy"), c.sasPerPhy) << c.what;
        EXPECT_EQ(valueOf(out, "Support limiting of PCIe Link Speed per Link"), c.pciePerLink) << c.what;
    }
}

TEST(SupportedCtrlOps, SecurityKeyPerPdFeedsTwoRowsAndDebugBitsFollowTheRecord)
{
    InfoFixture f;
    // One flag stands behind two labels, rows 13 and 49, so a single bit must turn both to Yes.
    f.setStatic(ao::supportSecurityKeyPerPd, 1);
    // Byte 133 bit 7 is KEK/HMAC salt management, byte 134 bit 0 debug state.
    f.setStatic(ao::supportKekHmacSaltMgmt, 1);
    // Marked but 0, so the row appears as a No; unmarked it would be left out, as row 77 is under
    // the zero mask.
    f.setStatic(ao::supportDebugStateSettings, 0);
    json::Object out;
    renderSupportedCtrlOps(f.records(), out);
    EXPECT_EQ(valueOf(out, "Support Security Key Per PD"), "S:Yes");
    EXPECT_EQ(valueOf(out, "Support Multiple Security keys(One Per PD)"), "S:Yes");
    EXPECT_EQ(valueOf(out, "Support KEK and HMAC salt management"), "S:Yes");
    EXPECT_EQ(valueOf(out, "Support Current Debug State settings"), "S:No");
    // Pins the KEK and HMAC salt flag to the top bit of byte 133 in the raw record, which the
    // rendered rows alone would not prove.
    EXPECT_EQ(f.st[133], 0x80);
}

TEST(SupportedCtrlOps, LabelsFollowCurrentTermsAndSecondCallReplacesInPlace)
{
    InfoFixture f = allOperations();
    json::Object out;
    renderSupportedCtrlOps(f.records(), out);
    // Taken from the first rendering rather than from the label list: the all-ones record has SAS
    // limit code 3, which leaves that row out.
    const size_t rows = out.size();
    // The catalogue is a process-wide singleton, so the new terms apply to every later rendering
    // until the default one is assigned back. That happens before the expectations, so the tests
    // that follow find the built-in labels.
    ResultCatalogue::getInstance()->setOemTerms(3);
    json::Object oem;
    renderSupportedCtrlOps(f.records(), oem);
    *ResultCatalogue::getInstance() = ResultCatalogue();  // back to the built-in terms
    EXPECT_TRUE(hasRow(oem, "Support Security Key Per Drive"));
    EXPECT_FALSE(hasRow(oem, "Support Security Key Per PD"));

    // Clears the marks of one byte whose rows turn to No instead of disappearing, so the count can
    // stay the same while values change.
    f.stMask[124] = 0;
    // Renders into the object that already holds the rows. Each must be overwritten under its own
    // name; appending would raise the count, and removing and adding again would move the first
    // row.
    renderSupportedCtrlOps(f.records(), out);
    EXPECT_EQ(out.size(), rows);
    EXPECT_EQ(rowsOf(out)[0], (std::pair<std::string, std::string>("Support Enclosure Affinity", "S:No")));
}

TEST(SupportedPdOps, RowsAndPowerStateCode)
{
    InfoFixture full = allOperations();
    // The all-ones record would give code 3, which has no row, so the full list of 18 needs a
    // valid code here.
    full.setStatic(kv8si::pdOperations::supportPowerStateChange, 2);
    json::Object out;
    renderSupportedPdOps(full.records(), out);
    const std::vector<std::string> labels = {
        "Support Force Online", "Support Make Offline", "Support Make Failed", "Support SpinDown Unconfigured",
        "Support SpinDown HotSpare", "Support SpinDown Configured", "Support T10 Power State",
        "Support Temperature Monitoring", "Support WCE", "Support Degraded Media Detection", "Support PD Secure Erase",
        "Support SSD Wear Gauge", "Support Mark Missing", "Support Replace Missing", "Support Prepare For Removal",
        "Support Drive Power State Change", "Support NVMe Reconfigure", "Support Drive FIPS Compliance Descriptor"};
    EXPECT_EQ(namesOf(out), labels);
    EXPECT_EQ(valueOf(out, "Support Drive Power State Change"), "S:Yes, Supports Spin-Up and Spin-Down");

    // The power-state code straddles bytes 153 and 154: one mask bit in
    // either byte makes it valid.
    struct Case {
        uint8_t rec153, rec154, mask153, mask154;
        const char* expected;
    };
    // Bit 7 of byte 153 is the low bit of the code and bit 0 of byte 154 the high one: 0x80 and
    // 0x00 make 1, 0x00 and 0x01 make 2, 0x80 and 0x01 make 3. Code 3 and a code with no mark drop
    // the row, while a marked 0 shows No.
    const Case cases[] = {
        {0x80, 0x00, 0x80, 0x00, "S:Yes, Supports only Spin-Up"},
        {0x00, 0x01, 0x00, 0x01, "S:Yes, Supports Spin-Up and Spin-Down"},
        {0x00, 0x00, 0x80, 0x00, "S:No"},
        {0x80, 0x01, 0x80, 0x01, "<missing>"},
        {0x80, 0x01, 0x00, 0x00, "<missing>"},
    };
    for (const Case& c : cases) {
        InfoFixture f;
        f.st[153] = c.rec153;
        f.st[154] = c.rec154;
        f.stMask[153] = c.mask153;
        f.stMask[154] = c.mask154;
        json::Object o;
        renderSupportedPdOps(f.records(), o);
        EXPECT_EQ(valueOf(o, "Support Drive Power State Change"), c.expected)
            << int(c.rec153) << "/" << int(c.rec154) << " mask " << int(c.mask153) << "/" << int(c.mask154);
        // The power state row is the conditional one; the other 17 appear even with nothing
        // marked.
        EXPECT_EQ(o.size(), std::string(c.expected) == "<missing>" ? 17u : 18u);
    }
}

TEST(SupportedVdOps, ExpansionCodeTable)
{
    struct Case {
        uint8_t code;
        bool marked;
        const char* expected;
    };
    // Code 0 reads No whether marked or not. A marked 3 and an unmarked 1 both keep the row but
    // leave its text empty, unlike the power state row, which disappears in such cases.
    const Case cases[] = {
        {1, true, "S:Yes, with VD Expansion only"},
        {2, true, "S:Yes, with VD Expansion and addition of Drives only"},
        {3, true, "S:"},
        {0, true, "S:No"},
        {0, false, "S:No"},
        {1, false, "S:"},
    };
    for (const Case& c : cases) {
        InfoFixture f;
        // The third argument decides whether the code's mask bits are set along with it.
        f.setStatic(kv8si::ldOperations::supportOce, c.code, c.marked);
        json::Object out;
        renderSupportedVdOps(f.records(), out);
        // The count is the same for each code, so an unusable expansion code never removes a row.
        EXPECT_EQ(out.size(), 15u);
        EXPECT_EQ(valueOf(out, "Support Online Capacity Expansion"), c.expected) << int(c.code) << c.marked;
        EXPECT_EQ(valueOf(out, "Support Changing Read Policy"), "S:No");
    }
    InfoFixture full = allOperations();
    json::Object out;
    renderSupportedVdOps(full.records(), out);
    // Positions count from 0, so these are rows 7 and 14; two fixed places are enough to notice a
    // shifted list.
    EXPECT_EQ(namesOf(out)[6], "Support Unmap for single drive RAID 0 VDs");
    EXPECT_EQ(namesOf(out)[13], "Support Writesame Unmap for RAID 5/50/6/60 VDs");
    EXPECT_EQ(valueOf(out, "Support T10 Atomicity"), "S:Yes");
}
