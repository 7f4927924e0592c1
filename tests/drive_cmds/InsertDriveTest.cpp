// "/cx/ex/sx insert dg= span= row=": a drive takes the place of a missing
// member; the checks of the place and of the selection before anything is
// sent.
#include "tests/drive_cmds/DriveTestSupport.h"

#include <gtest/gtest.h>

namespace {

using drivetest::Rig;
using drivetest::details;
using nlohmann::json;

// drives.json with drive 41 (row 1 of drive group 0) missing.
json missingMember()
{
    json state = e2e::fixture("drives.json");
    for (json& d : drivetest::firstController(state)["drives"])
        if (d["id"] == 41)
            d["state"] = "Missing";
    return state;
}

TEST(InsertDrive, ADriveTakesTheMissingPlace)
{
    // Drive group 0 holds SAS hard disks; 252:9 (49), an unconfigured SAS
    // hard disk, here without its shield.
    json state = e2e::fixture("drives.json");
    for (json& d : drivetest::firstController(state)["drives"])
        if (d["id"] == 49)
            d.erase("stateModifier");
    Rig rig(state);
    int rc = -1;
    rig.doc("/c0/e252/s1 set offline", &rc);
    ASSERT_EQ(rc, 0);
    json doc = rig.doc("/c0/e252/s1 set missing", &rc);
    ASSERT_EQ(rc, 0) << doc.dump();
    EXPECT_EQ(doc["Command Status"]["Description"], "Set Drive Missing Succeeded.");

    // Row 0 is not missing: the firmware says so.
    doc = rig.doc("/c0/e252/s2 insert dg=0 span=0 row=0", &rc);
    EXPECT_EQ(rc, 9);
    EXPECT_EQ(details(doc)[0]["ErrMsg"], "The requested operation is not possible because the PD is in the wrong state.");

    // 252:2 is an SSD, which the group's hard disks do not take.
    doc = rig.doc("/c0/e252/s2 insert dg=0 span=0 row=1", &rc);
    EXPECT_EQ(rc, 16);
    EXPECT_EQ(details(doc)[0]["ErrMsg"], "Mixing of the PD type is not supported. Add the same type of PD(s) to "
                                         "perform the operation. HDD and SSD mixing");

    doc = rig.doc("/c0/e252/s9 insert dg=0 span=0 row=1", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(doc["Command Status"]["Description"], "Insert Drive Succeeded.");
    doc = rig.doc("/c0/e252/s1,9 show");
    const json& rows = doc["Response Data"]["Drive Information"];
    ASSERT_EQ(rows.size(), 2u);
    // The drive marked missing left the group when it was marked.
    EXPECT_EQ(rows[0]["State"], "UConf");
    EXPECT_EQ(rows[0]["Status"], "Good");
    EXPECT_EQ(rows[1]["State"], "Conf");
    EXPECT_EQ(rows[1]["DG"], 0);
}

TEST(InsertDrive, ChecksBeforeAnythingIsSent)
{
    Rig rig(missingMember());
    const struct {
        const char* line;
        const char* description;
    } cases[] = {
        {"/c0/e252/s2,4 insert dg=0 span=0 row=1", "Invalid PD Count"},
        // All slots of an enclosure must come down to one drive.
        {"/c0/e252/sall insert dg=0 span=0 row=1", "Invalid PD Count"},
        {"/c0/e252/s2 insert dg=2 span=0 row=1", "Invalid Drive Group number."},
        {"/c0/e252/s2 insert dg=65536 span=0 row=1", "Invalid Drive Group number."},
        {"/c0/e252/s2 insert dg=0 span=1 row=1", "Invalid Span number."},
        // Row 257 is not row 1.
        {"/c0/e252/s2 insert dg=0 span=0 row=257", "Invalid row number."},
        {"/c0/e252/s99 insert dg=0 span=0 row=1", "No PD found."},
    };
    for (const auto& c : cases) {
        int rc = -1;
        json doc = rig.doc(c.line, &rc);
        EXPECT_EQ(rc, 255) << c.line;
        EXPECT_EQ(doc["Command Status"]["Description"], c.description) << c.line;
    }
    EXPECT_EQ(rig.drive(42)["state"], "UGood");
    EXPECT_EQ(rig.drive(41)["state"], "Missing");
}

// degraded.json with its failed member (252:2, row 2 of the RAID 5 group of
// SAS and SATA hard disks) marked missing. The array keeps 7814037168
// blocks of 512 bytes (3.638 TiB) on each drive. 252:8, a SAS hard disk,
// is no spare and holds one block less; 252:9, a SATA hard disk of exactly
// that size, is unconfigured.
json degradedWithAnEmptyPlace()
{
    json state = e2e::fixture("degraded.json");
    json& ctrl = drivetest::firstController(state);
    ctrl["spares"] = json::array();
    for (json& d : ctrl["drives"]) {
        if (d["id"] == 18)
            d.update({{"state", "UGood"}, {"blocks", 7814037167}});
        if (d["id"] == 19)
            d["state"] = "UGood";
    }
    return state;
}

TEST(InsertDrive, TheFirmwareRefusesADriveOfAnotherKindOrTooSmall)
{
    Rig rig(degradedWithAnEmptyPlace());
    int rc = -1;
    rig.doc("/c0/e252/s2 set missing", &rc);
    ASSERT_EQ(rc, 0);
    // The controller does not let hard disks and SSDs share a virtual drive.
    EXPECT_EQ(rig.doc("/c0 show all")["Response Data"]["Capabilities"]["Mix of SSD/HDD in VD"], "Not Allowed");

    const std::string mixing = "Mixing of the PD type is not supported. Add the same type of PD(s) to perform the operation. ";
    const struct {
        const char* slot;
        int status;
        std::string message;
    } refused[] = {
        // An NVMe SSD of 3.493 TiB, of another kind and too small: refused
        // for its kind.
        {"s6", 16, mixing + "NVMe and non-NVMe mixing"},
        {"s8", 10, "The requested operation is not possible because the PD size is small."},
    };
    const json before = rig.state();
    for (const auto& k : refused) {
        SCOPED_TRACE(k.slot);
        json doc = rig.doc(std::string("/c0/e252/") + k.slot + " insert dg=0 span=0 row=2", &rc);
        EXPECT_EQ(rc, k.status);
        EXPECT_EQ(doc["Command Status"]["Status"], "Failure");
        EXPECT_EQ(doc["Command Status"]["Description"], "Insert Drive Failed.");
        const json rows = details(doc);
        ASSERT_EQ(rows.size(), 1u) << doc.dump();
        EXPECT_EQ(rows[0]["EID:Slt"], std::string("252:") + (k.slot + 1));
        EXPECT_EQ(rows[0]["Status"], "Failed");
        EXPECT_EQ(rows[0]["ErrType"], "DCMD");
        EXPECT_EQ(rows[0]["ErrCd"], k.status);
        EXPECT_EQ(rows[0]["ErrMsg"], k.message);

        // Nothing changed: the place is still missing and the drive still
        // unconfigured.
        json shown = rig.doc("/c0 show");
        EXPECT_EQ(shown["Response Data"]["Missing Drives"][0], json::parse(R"({"DG": 0, "Span": 0, "Row": 2})"));
        json drive = rig.doc(std::string("/c0/e252/") + k.slot + " show")["Response Data"]["Drive Information"];
        EXPECT_EQ(drive[0]["State"], "UConf");
        EXPECT_EQ(drive[0]["DG"], "-");
    }
    EXPECT_EQ(rig.state(), before);

    // A drive of the group's kind that holds exactly what the array keeps
    // takes the place and is rebuilt.
    json doc = rig.doc("/c0/e252/s9 insert dg=0 span=0 row=2", &rc);
    ASSERT_EQ(rc, 0) << doc.dump();
    EXPECT_EQ(doc["Command Status"]["Description"], "Insert Drive Succeeded.");
    EXPECT_EQ(rig.drive(19)["state"], "Offln");
    json after = rig.state();
    EXPECT_EQ(drivetest::firstController(after)["driveGroups"][0]["drives"], json({10, 11, 19, 13}));
}

TEST(InsertDrive, NeedsTheControllersSupport)
{
    json state = missingMember();
    drivetest::firstController(state)["staticInfo"]["supportReplaceMissing"] = false;
    Rig rig(state);
    int rc = -1;
    json doc = rig.doc("/c0/e252/s2 insert dg=0 span=0 row=1", &rc);
    EXPECT_EQ(rc, 255);
    EXPECT_EQ(doc["Command Status"]["Description"], "Replacing a missing PD is not supported");
}

}  // namespace
