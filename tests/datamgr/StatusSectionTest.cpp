// The controller status section.
#include <gtest/gtest.h>

#include "tests/datamgr/SectionFixtures.h"

using namespace dmtest;
namespace di = kv8di;
namespace si = kv8si;

namespace {

json::Object render(const InfoFixture& f, const ctrlsections::StatusInputs& in)
{
    json::Object out;
    ctrlsections::renderStatus(f.records(), in, out);
    return out;
}

// Codes 0, 1 and 2 read as Critical, Need Attention and Optimal. The personality is preset to a
// valid one so that tests can vary the health alone.
ctrlsections::StatusInputs health(uint8_t code, std::vector<std::string> reasons = {})
{
    ctrlsections::StatusInputs in;
    in.healthValid = true;
    in.healthCode = code;
    in.reasons = std::move(reasons);
    in.personalityValid = true;
    in.personalityName = "RAID";
    return in;
}

}  // namespace

TEST(StatusSection, FullRowsInOrder)
{
    InfoFixture f;
    // setDynamic() and setStatic() also mark the field in its mask. Without the mark several of
    // these rows would be missing.
    f.setDynamic(di::vdCount, 3);
    f.setDynamic(di::vdDegradedCount, 1);
    f.setDynamic(di::vdOfflineCount, 0);
    f.setDynamic(di::pdCount, 12);
    f.setDynamic(di::pdDriveCount, 11);
    f.setDynamic(di::pdCriticalPredictiveFailureCount, 2);
    f.setDynamic(di::pdFailedCount, 1);
    f.setDynamic(di::memCorrectableErrorCount, 5);
    f.setDynamic(di::memUnCorrectableErrorCount, 6);
    f.setDynamic(di::eccBucketCount, 7);
    f.setDynamic(di::preservedCachePresent, 1);
    f.setDynamic(di::securityKeyAssigned, 1);
    f.setDynamic(di::securityType, 2);
    f.setDynamic(di::safeModeBoot, 1);
    f.setDynamic(di::escrowKeyCount, 4);
    f.setDynamic(di::profileChangePending, 1);
    // This flag says "unsupported" while its row says "Support", so the value is turned round: 0
    // is shown as "Yes".
    f.setDynamic(di::functionDeviceAssignmentUnsupported, 0);
    // The provider is a set of bits, 1 for OOB and 2 for In-band, so 3 lists both.
    f.setStatic(si::bootTimeKeyProvider, 3);
    f.setStatic(si::ekmKeyProvider, 2);
    // The encryption type row depends on this flag being marked, so it is set along with the type.
    f.setStatic(si::cacheOffloadEncryptionValid, 1);
    f.setStatic(si::cacheOffloadEncryptType, 2);
    // 0x05 has bits 0 and 2 set, so the row joins two phrases with a comma.
    f.setStatic(si::nvmeReconfigureTypes, 0x05);
    f.setStatic(si::profilesSupported, 1);
    // Flags that were not set above, such as the reboot and shutdown ones, still get a row and
    // read "No". Reasons are joined by ", ".
    const Rows expected = {
        {"Controller Status", "S:Need Attention"},
        {"Status Reason", "S:A, B"},
        {"VD Count", "N:3"},
        {"VD Degraded Count", "N:1"},
        {"VD Offline Count", "N:0"},
        {"PD Count", "N:12"},
        {"PD Drive Count", "N:11"},
        {"Critical Predictive Failure PD Drive Count", "N:2"},
        {"Failed PD Drive Count", "N:1"},
        {"Memory Correctable Errors", "N:5"},
        {"Memory Uncorrectable Errors", "N:6"},
        {"ECC Bucket Count", "N:7"},
        {"Preserved Cache Present", "S:Yes"},
        {"System Reboot Required", "S:No"},
        {"System Shutdown Required", "S:No"},
        {"Controller Reset Required", "S:No"},
        {"Security Key Assigned", "S:Yes"},
        {"Security Type", "S:LKM(Passphrase enabled)"},
        {"Failed to get Security key on bootup", "S:No"},
        {"Bios was not detected during boot", "S:No"},
        {"Boot Time Secret Key Provider", "S:OOB,In-band"},
        {"EKM Key Provider", "S:In-band"},
        {"Controller must be rebooted to complete security operation", "S:No"},
        {"Controller has booted into safe mode", "S:Yes"},
        {"Personality Change Pending", "S:No"},
        {"Security Key Rekey Pending", "S:No"},
        {"Escrow Key Count", "N:4"},
        {"CacheOffload Encrypt Types", "S:AES XTS 256"},
        {"Reconfigure types",
         "S:Full list of NVMe configuration, All existing name-spaces will be deleted first., Add to existing NVMe "
         "configuration"},
        {"Controller Personality", "S:RAID"},
        {"Profile Change Pending", "S:Yes"},
        {"Support Controller Function Device assignment", "S:Yes"},
    };
    EXPECT_EQ(rowsOf(render(f, health(1, {"A", "B"}))), expected);
}

TEST(StatusSection, HealthRows)
{
    InfoFixture f;
    // A critical controller gets its reason row even when there are no reasons; the text is then
    // empty. The indexes pin both rows to the top.
    json::Object critical = render(f, health(0));
    EXPECT_EQ(rowsOf(critical)[0], (std::pair<std::string, std::string>("Controller Status", "S:Critical")));
    EXPECT_EQ(rowsOf(critical)[1], (std::pair<std::string, std::string>("Status Reason", "S:")));

    // An optimal controller has no reason row, even if reasons were passed in.
    json::Object optimal = render(f, health(2, {"ignored"}));
    EXPECT_EQ(valueOf(optimal, "Controller Status"), "S:Optimal");
    EXPECT_FALSE(hasRow(optimal, "Status Reason"));

    // Codes without a status text drop the row altogether, so the section starts with "VD Count".
    for (uint8_t code : {uint8_t(255), uint8_t(3)}) {
        json::Object none = render(f, health(code));
        EXPECT_FALSE(hasRow(none, "Controller Status"));
        EXPECT_EQ(namesOf(none)[0], "VD Count");
    }
    // Code 0 would read as Critical, so the missing row shows that healthValid is tested before
    // the code. The personality row behaves differently: when invalid it stays and reads
    // "Unknown".
    ctrlsections::StatusInputs failed = health(0, {"x"});
    failed.healthValid = false;
    failed.personalityValid = false;
    json::Object out = render(f, failed);
    EXPECT_FALSE(hasRow(out, "Controller Status"));
    EXPECT_EQ(valueOf(out, "Controller Personality"), "S:Unknown");
}

TEST(StatusSection, UnmarkedFieldsAndValueTables)
{
    InfoFixture f;
    // Record values present, masks clear.
    f.setDynamic(di::pdCriticalPredictiveFailureCount, 9, false);
    // The last argument stores the value but leaves the mask clear, so a row that shows one of
    // these values has ignored the mask.
    f.setDynamic(di::escrowKeyCount, 9, false);
    f.setDynamic(di::functionDeviceAssignmentUnsupported, 1, false);
    f.setDynamic(di::securityType, 7, false);
    f.setStatic(si::bootTimeKeyProvider, 3, false);
    f.setStatic(si::nvmeReconfigureTypes, 0x0F, false);
    f.setStatic(si::cacheOffloadEncryptionValid, 1, false);
    f.setStatic(si::profilesSupported, 1, false);
    json::Object out = render(f, health(2));
    EXPECT_FALSE(hasRow(out, "Critical Predictive Failure PD Drive Count"));
    EXPECT_FALSE(hasRow(out, "Escrow Key Count"));
    EXPECT_FALSE(hasRow(out, "Support Controller Function Device assignment"));
    EXPECT_FALSE(hasRow(out, "CacheOffload Encrypt Types"));
    EXPECT_FALSE(hasRow(out, "Profile Change Pending"));
    EXPECT_EQ(valueOf(out, "Security Type"), "S:Unknown");  // shown without a populated test
    // Unmarked fields are not treated alike: this row stays with an empty text, the next one
    // states that there is no support, and those checked above are left out.
    EXPECT_EQ(valueOf(out, "Boot Time Secret Key Provider"), "S:");
    EXPECT_EQ(valueOf(out, "Reconfigure types"), "S:NVMe reconfigure is not supported");
    const auto names = namesOf(out);
    // Rows after an omitted one move up. With no reason row "PD Drive Count" is at 5, and the
    // failed count follows at once because the predictive failure row between them is gone.
    EXPECT_EQ(names[5], "PD Drive Count");
    EXPECT_EQ(names[6], "Failed PD Drive Count");

    // Zero is "None", but 4 has neither known bit and gives an empty text. In 6 = 4 + 2 the
    // unknown bit is ignored and In-band remains.
    EXPECT_EQ(ctrlsections::keyProviderText(0), "None");
    EXPECT_EQ(ctrlsections::keyProviderText(1), "OOB");
    EXPECT_EQ(ctrlsections::keyProviderText(4), "");
    EXPECT_EQ(ctrlsections::keyProviderText(6), "In-band");

    // The same fixture is used again, now with marks. Setting the inverted flag to 1 gives "No".
    f.setDynamic(di::functionDeviceAssignmentUnsupported, 1);
    // Marked but zero reads the same as unmarked.
    f.setStatic(si::nvmeReconfigureTypes, 0);
    f.setStatic(si::cacheOffloadEncryptionValid, 1);
    // Type 1 is shown as "None", so the row appears even when the type names no encryption.
    f.setStatic(si::cacheOffloadEncryptType, 1);
    json::Object marked = render(f, health(2));
    EXPECT_EQ(valueOf(marked, "Support Controller Function Device assignment"), "S:No");
    EXPECT_EQ(valueOf(marked, "Reconfigure types"), "S:NVMe reconfigure is not supported");
    EXPECT_EQ(valueOf(marked, "CacheOffload Encrypt Types"), "S:None");
}
