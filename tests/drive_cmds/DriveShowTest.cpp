// "/cx/ex/sx show [all]": lists, ranges, all slots, missing drives, the
// detail documents, an empty controller, hidden drives and the editions.
#include "tests/drive_cmds/DriveTestSupport.h"

#include <gtest/gtest.h>

namespace {

using drivetest::Rig;
using drivetest::details;
using nlohmann::json;

// The start of the legend printed after the drive tables, used below to check whether it appears,
// how often and where.
const char kLegendHead[] = "EID-Enclosure Persistent ID|Slt-Slot Number|PID-Persistent ID|DG-DriveGroup\n";

// Counts occurrences, moving on by one character after each hit, so overlapping ones would count
// too.
size_t count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Collects one column of the rows in their own order, so a comparison with the result checks order
// and completeness together. Values that are not strings are dumped. Every row must have the
// member, because operator[] on a const json does not check for it.
std::vector<std::string> keysOf(const json& rows, const char* member)
{
    std::vector<std::string> out;
    for (const json& row : rows)
        out.push_back(row[member].is_string() ? row[member].get<std::string>() : row[member].dump());
    return out;
}

TEST(DriveShow, AllSlotsListsEveryDriveInOrderWithUnitsAndLegend)
{
    Rig rig("drives.json");
    vttest::RunResult r = rig.text("/c0/eall/sall show");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("Description = Show Drive Information Succeeded."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Drive Information :"), std::string::npos);
    EXPECT_NE(r.out.find("LU/NS Information :"), std::string::npos);
    EXPECT_NE(r.out.find("252:0    40 Conf        Online    0   7.277 TiB SAS  HDD"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(kLegendHead), std::string::npos);
    // The per-drive status table belongs to failures: here every drive was found, so neither text
    // nor JSON may carry it.
    EXPECT_EQ(r.out.find("Detailed Status"), std::string::npos);

    int rc = -1;
    json doc = rig.doc("/c0/eall/sall show", &rc);
    EXPECT_EQ(rc, 0);
    const json& data = doc["Response Data"];
    // Asserted before the index 15 used below. Of the 16 drives, 15 give one unit and one gives
    // two, which makes the 17 unit rows.
    ASSERT_EQ(data["Drive Information"].size(), 16u);
    EXPECT_EQ(keysOf(data["Drive Information"], "EID:Slt").front(), "252:0");
    EXPECT_EQ(data["Drive Information"][15]["EID:Slt"], "252:-");   // the drive without a slot sorts last
    // The NVMe drive with two namespaces gives two LU/NS rows.
    EXPECT_EQ(data["LU/NS Information"].size(), 17u);
    EXPECT_FALSE(doc["Command Status"].contains("Detailed Status"));
}

TEST(DriveShow, ListsAndRangesPickTheirDrives)
{
    Rig rig("drives.json");
    const struct {
        const char* line;
        // The expected order is by slot and not as typed: 5,1,3 comes back as 1, 3, 5. A range
        // includes both ends, and slots compare as numbers, so 10 follows 9.
        std::vector<std::string> keys;
    } cases[] = {
        {"/c0/e252/s3 show", {"252:3"}},
        {"/c0/e252/s5,1,3 show", {"252:1", "252:3", "252:5"}},
        {"/c0/e252/s8-10 show", {"252:8", "252:9", "252:10"}},
        {"/c0/e252/s0-1,15 show", {"252:0", "252:1", "252:15"}},
    };
    for (const auto& c : cases) {
        int rc = -1;
        json doc = rig.doc(c.line, &rc);
        EXPECT_EQ(rc, 0) << c.line;
        EXPECT_EQ(keysOf(doc["Response Data"]["Drive Information"], "EID:Slt"), c.keys) << c.line;
    }
}

TEST(DriveShow, AMissingDriveIsReportedBesideTheOnesFound)
{
    Rig rig("drives.json");
    int rc = -1;
    json doc = rig.doc("/c0/e252/s0,99 show", &rc);
    // One missing drive fails the command as a whole, yet the drive that was found keeps its row
    // in the table.
    EXPECT_EQ(rc, 255);
    EXPECT_EQ(doc["Command Status"]["Status"], "Failure");
    EXPECT_EQ(doc["Command Status"]["Description"], "Show Drive Information Failed.");
    json rows = details(doc);
    ASSERT_EQ(rows.size(), 2u);
    // The missing slot 99 leads the status rows, ahead of slot 0, which was named first.
    EXPECT_EQ(rows[0]["EID:Slt"], "252:99");
    EXPECT_EQ(rows[0]["ErrMsg"], "Drive not found");
    EXPECT_EQ(rows[1]["EID:Slt"], "252:0");
    EXPECT_EQ(rows[1]["Status"], "Success");
    EXPECT_EQ(doc["Response Data"]["Drive Information"].size(), 1u);

    // An absent enclosure with nothing found at all.
    doc = rig.doc("/c0/e9/s0 show", &rc);
    EXPECT_EQ(rc, 255);
    EXPECT_EQ(doc["Command Status"]["Description"], "No PD found.");
    // The contains check comes first because operator[] on this document would create the member
    // it looks for.
    EXPECT_FALSE(doc.contains("Response Data") && doc["Response Data"].contains("Drive Information"));
}

TEST(DriveShow, ShowAllGivesOneDetailDocumentPerDrive)
{
    Rig rig("drives.json");
    int rc = -1;
    json doc = rig.doc("/c0/e252/s0,3 show all", &rc);
    EXPECT_EQ(rc, 0);
    // In this form each drive has an entry with tables of its own, where the plain show puts all
    // drives into one shared table.
    const json& list = doc["Response Data"]["Drives List"];
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["Drive Information"]["EID:Slt"], "252:0");
    EXPECT_EQ(list[1]["Drive Information"]["EID:Slt"], "252:3");
    // Slot 3 is the drive with two namespaces, and its units are listed inside its own entry.
    EXPECT_EQ(list[1]["LU/NS Information"].size(), 2u);
    EXPECT_TRUE(list[0]["Drive Detailed Information"].contains("Serial Number"));

    // Text: each drive's sections under its own path, each with its own legend.
    vttest::RunResult r = rig.text("/c0/e252/s0,3 show all");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("Drive /c0/e252/s0 - Detailed Information :"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Drive /c0/e252/s3 - Detailed Information :"), std::string::npos);
    EXPECT_NE(r.out.find("LU/NS Information for Drive /c0/e252/s3  :"), std::string::npos);
    EXPECT_EQ(count(r.out, kLegendHead), 2u);
    // The first legend comes before the second drive's heading, so legends close each drive's
    // sections and are not gathered at the end.
    EXPECT_LT(r.out.find(kLegendHead), r.out.find("Drive /c0/e252/s3 :"));
}

TEST(DriveShow, AControllerWithoutDrivesSucceedsForAllSlotsOnly)
{
    json state = e2e::fixture("drives.json");
    // Groups, virtual drives and spares are emptied along with the drives, so nothing in the state
    // is left referring to a drive that is gone.
    drivetest::firstController(state)["drives"] = json::array();
    drivetest::firstController(state)["driveGroups"] = json::array();
    drivetest::firstController(state)["virtualDrives"] = json::array();
    drivetest::firstController(state)["spares"] = json::array();
    Rig rig(state);
    vttest::RunResult r = rig.text("/c0/eall/sall show");
    // Both forms print the same description. Asking for all slots of an empty controller is a
    // success, while naming slot 0 asks for a drive that is not there and fails with 255.
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("Status = Success\nDescription = No PD found."), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Drive Information"), std::string::npos);

    r = rig.text("/c0/e252/s0 show");
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_NE(r.out.find("Status = Failure\nDescription = No PD found."), std::string::npos) << r.out;
}

// A configuration that cannot be read leaves the drive the inventory names
// with its row, what the configuration would give unknown, and fails the
// view with the firmware's status and the read named.
TEST(DriveShow, AnUnreadableConfigurationLeavesTheDrivesGroupUnknown)
{
    json state = e2e::fixture("drives.json");
    // Makes a single firmware command answer with status 3. The same 3 must come out as the exit
    // code, and the description must name the command that could not be read.
    drivetest::firstController(state)["faults"] = json::array({{{"dcmd", "0x04010000"}, {"fwStatus", 3}}});
    Rig rig(state);
    int rc = -1;
    json doc = rig.doc("/c0/e252/s0 show", &rc);
    EXPECT_EQ(rc, 3) << doc.dump();
    EXPECT_EQ(doc["Command Status"]["Status"], "Failure");
    EXPECT_EQ(doc["Command Status"]["Description"], "Could not read the configuration (0x04010000).");
    const json& rows = doc["Response Data"]["Drive Information"];
    ASSERT_EQ(rows.size(), 1u) << doc.dump();
    EXPECT_EQ(rows[0]["EID:Slt"], "252:0");
    // The state is still known without the configuration. Only the group is lost: the full listing
    // shows 0 for this drive, here it is "Unknown".
    EXPECT_EQ(rows[0]["State"], "Conf");
    EXPECT_EQ(rows[0]["DG"], "Unknown");
}

TEST(DriveShow, ADriveOfRecordingCodeOneIsOnlyInTheDetailForm)
{
    json state = e2e::fixture("drives.json");
    for (json& d : drivetest::firstController(state)["drives"])
        if (d["id"] == 41)
            d["deviceType"] = 1;
    Rig rig(state);
    json doc = rig.doc("/c0/e252/s0,1 show");
    // The hidden drive is dropped without an error, so only slot 0 remains.
    EXPECT_EQ(keysOf(doc["Response Data"]["Drive Information"], "EID:Slt"), std::vector<std::string>{"252:0"});
    // The last drive of the list was the hidden one: the legend still follows.
    vttest::RunResult r = rig.text("/c0/e252/s0,1 show");
    EXPECT_NE(r.out.find(kLegendHead), std::string::npos) << r.out;

    // Asked for in the detail form, the same drive has its entry like any other.
    doc = rig.doc("/c0/e252/s1 show all");
    EXPECT_EQ(doc["Response Data"]["Drives List"].size(), 1u);
}

TEST(DriveShow, TheOemEditionUsesItsOwnWords)
{
    Rig rig("raid-oem.json");
    // The second argument picks the edition to run, and each one is given a matching state. The
    // legends differ in their word for the same kind of entry, NonRAID in one and JBOD in the
    // other.
    vttest::RunResult r = rig.text("/c0/eall/sall show", "tovrise2");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("NonRAIDShld-NonRAID Shielded"), std::string::npos) << r.out;
    r = Rig("drives.json").text("/c0/eall/sall show", "marnexa2");
    EXPECT_NE(r.out.find("JBODShld-JBOD Shielded"), std::string::npos) << r.out;
}

}  // namespace

namespace {

// On an HBA the library builds every logical unit from the drive itself: a
// unit it could build is usable and its detail names no unusable reason.
TEST(DriveShow, UnitsTheLibraryBuildsHaveNoUnusableReason)
{
    Rig rig("hba.json");
    vttest::RunResult r = rig.text("/c0/eall/sall show all");
    EXPECT_EQ(r.exitCode, 0);
    // The units must be there first; otherwise the missing reason below would prove nothing.
    EXPECT_NE(r.out.find("LU/NS Information"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Unusable Reason"), std::string::npos) << r.out;
}

}  // namespace
