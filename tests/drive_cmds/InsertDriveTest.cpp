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
    Rig rig("drives.json");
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

    doc = rig.doc("/c0/e252/s2 insert dg=0 span=0 row=1", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(doc["Command Status"]["Description"], "Insert Drive Succeeded.");
    doc = rig.doc("/c0/e252/s1,2 show");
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
