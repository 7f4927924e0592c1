// "/cx/ex/sx show reconfiginfo type=..." and "start reconfig ns= option=
// [metaDataType=]": the NVMe drive's formats, the request the firmware
// receives, and the refusals.
#include "tests/drive_cmds/DriveTestSupport.h"

#include <gtest/gtest.h>

namespace {

using drivetest::Rig;
using drivetest::details;
using nlohmann::json;

// Each test runs command lines through a Rig built on drives.json and judges them twice: by the
// exit code and JSON document, and, for a start, by the "operation" that drive 43 holds
// afterwards, which is what reached the firmware side. Because an accepted start leaves that
// record behind, the checks that nothing started must come before the first accepted start on the
// same Rig.
const char kNamespaceLegend[] = "MaxSupNS-Maximum Supported Namespaces|UnfrmFmtReq-Uniform Format Required\n";

TEST(DriveReconfig, ShowTheFormatsOfAnNvmeDrive)
{
    Rig rig("drives.json");   // drive 43 (252:3) carries reconfiguration data
    int rc = -1;
    json doc = rig.doc("/c0/e252/s3 show reconfiginfo type=RAID", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(doc["Command Status"]["Description"], "Show PD Reconfig Status Succeeded.");
    const json& data = doc["Response Data"];
    EXPECT_EQ(data["Reconfiguration Information"][0]["EID:Slt"], "252:3");
    EXPECT_EQ(data["Reconfiguration Information"][0]["MgmtSupported"], "Yes");
    EXPECT_EQ(data["Drive Current Format information"][0]["NSID"], 1);
    EXPECT_EQ(data["Supported Reconfiguration Format Information"][0]["ReconfigOptions"], "512,4096");
    // The legend is looked for in the text output, and this run also covers the second value of
    // type=.
    vttest::RunResult t = rig.text("/c0/e252/s3 show reconfiginfo type=JBOD");
    EXPECT_NE(t.out.find(kNamespaceLegend), std::string::npos) << t.out;

    // A SAS drive: the firmware's refusal in its row; the legend still there.
    t = rig.text("/c0/e252/s0 show reconfiginfo type=RAID");
    EXPECT_NE(t.exitCode, 0);
    EXPECT_NE(t.out.find("The requested operation is not possible because the PD type is wrong."), std::string::npos)
        << t.out;
    EXPECT_NE(t.out.find(kNamespaceLegend), std::string::npos);
}

TEST(DriveReconfig, StartSendsTheFormatAndShowsProgress)
{
    Rig rig("drives.json");
    int rc = -1;
    json doc = rig.doc("/c0/e252/s3 start reconfig ns=1 option=1 metaDataType=2", &rc);
    EXPECT_EQ(rc, 0) << doc.dump();
    EXPECT_EQ(doc["Command Status"]["Description"], "Start PD Reconfig Succeeded.");
    json op = rig.drive(43)["operation"];
    EXPECT_EQ(op["type"], "reconfigure");
    EXPECT_EQ(op["nsid"], 1);
    // The option is a zero-based place in the drive's list "512,4096", not the code that is sent:
    // option=1 picks 4096 and arrives as 4, while option=0 arrives as 1 (see Refusals). With two
    // entries, option=2 is the first one out of range.
    EXPECT_EQ(op["blockSizeCode"], 4);
    EXPECT_EQ(op["metadataType"], 2);
    doc = rig.doc("/c0/e252/s3 show reconfig");
    EXPECT_EQ(doc["Response Data"][0]["Status"], "In Progress");
}

TEST(DriveReconfig, Refusals)
{
    Rig rig("drives.json");
    const struct {
        const char* line;
        const char* description;
    } cases[] = {
        {"/c0/e252/s3 start reconfig ns=1 option=2", "Unsupported blocksize option"},
        // Sent as one byte: 257 would become 1.
        {"/c0/e252/s3 start reconfig ns=1 option=0 metaDataType=257", "Unsupported metaDataType option"},
    };
    for (const auto& c : cases) {
        int rc = -1;
        json doc = rig.doc(c.line, &rc);
        EXPECT_EQ(rc, 255) << c.line;
        EXPECT_EQ(doc["Command Status"]["Description"], c.description) << c.line;
    }
    // This has to stand before the start below, which gives drive 43 an operation even though that
    // command fails.
    EXPECT_FALSE(rig.drive(43).contains("operation"));

    // A drive that is not there is named, and fails the command.
    int rc = -1;
    json doc = rig.doc("/c0/e252/s3,88 start reconfig ns=1 option=0", &rc);
    EXPECT_EQ(rc, 255);
    EXPECT_EQ(details(doc)[0]["ErrMsg"], "Drive not found");
    // One absent drive does not hold back the others: slot 3 was started with option 0 (code 1)
    // although the command exits with 255.
    EXPECT_EQ(rig.drive(43)["operation"]["blockSizeCode"], 1);

    json state = e2e::fixture("drives.json");
    drivetest::firstController(state)["staticInfo"]["supportNvmeReconfigure"] = false;
    Rig unsupported(state);
    // Slot 99 holds no drive, so this description can only appear if the controller's support is
    // checked before the drive is looked up.
    doc = unsupported.doc("/c0/e252/s99 show reconfiginfo type=RAID", &rc);
    EXPECT_EQ(rc, 255);
    EXPECT_EQ(doc["Command Status"]["Description"], "NVMe Drive Reconfigure feature is not supported.");
}

}  // namespace
