// Lists of the drive and enclosure answers whose headers claim what did not
// arrive: a drive's path list, the drives sharing a key id and the
// enclosure inventory. Each is a failed read naming what could not be
// read, never a drive in enclosure 0, "no enclosures" or a walk past the
// buffer.
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nlohmann::json;
using e2e::Shown;
using e2e::show;
using e2e::withFaults;
using e2e::showsValue;

constexpr int kListUnfit = 9;   // the status of a list that does not fit what arrived

json listClaim(const char* dcmd, int count, int element = -1)
{
    json fault = {{"dcmd", dcmd}, {"arrayCount", count}};
    if (element >= 0)
        fault["arrayElement"] = element;
    return fault;
}

// A drive whose path list claims what did not arrive, or whose paths name no
// enclosure, has no enclosure that was read: the drive keeps the place the
// slot map gives it, its row says which read failed, and the view fails.
TEST(DriveListClaims, ADrivePathListThatDoesNotFitIsAFailedReadNeverEnclosureZero)
{
    const json raid = e2e::fixture("raid.json");
    json noEnclosurePath = raid;
    noEnclosurePath["controllers"][0]["drives"][0]["paths"] = json::array({{{"role", "other"}}});
    const struct {
        const char* name;
        json state;
        const char* why;   // the end of the row's message
    } cases[] = {
        {"65535 x 65535", withFaults(raid, json::array({listClaim("0x02010000", 65535, 65535)})),
         "its answer claims 1 element of 65535 bytes, but 24 bytes arrived"},
        {"a count of 0", withFaults(raid, json::array({listClaim("0x02010000", 0)})),
         "its answer placed 1 element but claims 0"},
        {"elements of 1 byte", withFaults(raid, json::array({listClaim("0x02010000", 1, 1)})),
         "its answer's elements of 1 bytes are smaller than a record"},
        {"2 x 4096", withFaults(raid, json::array({listClaim("0x02010000", 2, 4096)})),
         "its answer claims 1 element of 4096 bytes, but 24 bytes arrived"},
        {"no path names an enclosure", noEnclosurePath, "no path of its answer names the drive's enclosure"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Shown s = show(c.state, "marnexa2", {"/c0/e252/s0", "show"});
        EXPECT_EQ(s.exitCode, kListUnfit);
        EXPECT_EQ(s.status.value("Status", ""), "Failure");
        const json rows = s.status.value("Detailed Status", json::array());
        ASSERT_EQ(rows.size(), 1u) << s.status.dump();
        EXPECT_EQ(rows[0].value("EID:Slt", ""), "252:0");
        EXPECT_EQ(rows[0].value("ErrType", ""), "Library");
        EXPECT_EQ(rows[0].value("ErrMsg", ""),
                  std::string("Could not read the drive information (0x02010000): ") + c.why + ".");
        EXPECT_FALSE(showsValue(s.doc, "0:0")) << s.doc.dump();

        // Every drive listing keeps the slot map's place and never shows 0:0.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"/c0/eall/sall", "show"}, std::vector<std::string>{"/c0", "show"}}) {
            const Shown all = show(c.state, "marnexa2", args);
            EXPECT_EQ(all.exitCode, kListUnfit) << args[0];
            EXPECT_EQ(all.status.value("Status", ""), "Failure") << args[0];
            EXPECT_FALSE(showsValue(all.doc, "0:0")) << args[0];
            EXPECT_TRUE(showsValue(all.doc, "252:0")) << args[0];
        }
    }
}

// The drives sharing a locked drive's key id are read only as far as their
// list arrived: a list that claims more is a failed read naming it.
TEST(DriveListClaims, AKeySharingListThatDoesNotFitIsAFailedRead)
{
    const json foreign = e2e::fixture("foreign.json");
    const Shown clean = show(foreign, "marnexa2", {"/c0/fall", "show"});
    ASSERT_EQ(clean.exitCode, 0);
    for (const json& fault : {listClaim("0x020D0100", 2, 4096), listClaim("0x020D0100", 65535, 65535)})
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"/c0/fall", "show"}, std::vector<std::string>{"/c0/fall", "show", "all"}}) {
            SCOPED_TRACE(fault.dump() + " " + ::testing::PrintToString(args));
            const Shown s = show(withFaults(foreign, json::array({fault})), "marnexa2", args);
            EXPECT_EQ(s.exitCode, kListUnfit);
            EXPECT_EQ(s.status.value("Status", ""), "Failure");
            EXPECT_EQ(s.status.value("Description", "").rfind(
                          "Could not read the drive's security key id (0x020D0100): its answer claims ", 0),
                      0u)
                << s.status.dump();
        }
}

// An enclosure inventory whose elements are smaller than an enclosure's
// record is no list: the enclosure views fail naming the enclosure list,
// never "No Enclosure Found!".
TEST(DriveListClaims, AnEnclosureListThatDoesNotFitIsAFailedReadNeverNoEnclosures)
{
    const json raid = e2e::fixture("raid.json");
    for (const json& fault : {listClaim("0x05010000", 2, 1), listClaim("0x05010000", 65535, 65535), listClaim("0x05010000", 0)})
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"/c0/eall", "show", "all"}, std::vector<std::string>{"/c0/eall", "show"}}) {
            SCOPED_TRACE(fault.dump() + " " + ::testing::PrintToString(args));
            const Shown s = show(withFaults(raid, json::array({fault})), "marnexa2", args);
            EXPECT_EQ(s.exitCode, kListUnfit);
            EXPECT_EQ(s.status.value("Status", ""), "Failure");
            EXPECT_EQ(s.status.value("Description", ""), "Could not retrieve enclosure list.");
            EXPECT_FALSE(showsValue(s.doc, "No Enclosure Found!"));
        }
}

// An enclosure inventory whose answer did not carry what its header places
// (one element more than arrived, one byte short) leaves the drives
// unlocated: the drive views say that the drive list could not be read and
// name the enclosure read, never "No PD found.".
TEST(DriveListClaims, AnEnclosureListWithoutItsDataIsNeverNoDrivesFound)
{
    const json raid = e2e::fixture("raid.json");
    const json faults[] = {{{"dcmd", "0x05010000"}, {"arrayPlaced", "placed+1"}, {"once", true}},
                           {{"dcmd", "0x05010000"}, {"transfer", "short"}}};
    for (const json& fault : faults)
        for (const char* drives : {"/c0/eall/sall", "/c0/e252/s0"}) {
            SCOPED_TRACE(fault.dump() + " " + drives);
            const Shown s = show(withFaults(raid, json::array({fault})), "marnexa2", {drives, "show"});
            EXPECT_EQ(s.exitCode, 255);
            EXPECT_EQ(s.status.value("Status", ""), "Failure");
            EXPECT_EQ(s.status.value("Description", ""),
                      "Could not read the PD list. Could not read the enclosure information (0x05010000): The "
                      "firmware's answer did not carry the data asked for.");
            EXPECT_FALSE(showsValue(s.doc, "No PD found."));
        }
}

// The firmware's lists of a drive's logical units are read only as far as
// they fit what arrived: a count that claims fewer units than the answer
// placed, or a list that is no list, is that drive's failed read naming the
// units, never a unit the firmware listed as good shown as unusable.
TEST(DriveListClaims, AUnitListThatDoesNotFitIsTheDrivesFailedRead)
{
    const json drives = e2e::fixture("drives.json");
    const Shown clean = show(drives, "marnexa2", {"/c0/e252/s3", "show", "all"});
    ASSERT_EQ(clean.exitCode, 0);
    ASSERT_FALSE(showsValue(clean.doc, "Unusable")) << clean.doc.dump();
    for (const json& fault : {listClaim("0x02020000", 1), listClaim("0x02020000", 0),
                              json{{"dcmd", "0x02020000"}, {"arrayType", 0}}}) {
        SCOPED_TRACE(fault.dump());
        const Shown s = show(withFaults(drives, json::array({fault})), "marnexa2", {"/c0/e252/s3", "show", "all"});
        EXPECT_NE(s.exitCode, 0);
        EXPECT_EQ(s.status.value("Status", ""), "Failure");
        const json rows = s.status.value("Detailed Status", json::array());
        ASSERT_EQ(rows.size(), 1u) << s.status.dump();
        EXPECT_EQ(rows[0].value("ErrMsg", "").rfind("Could not read the drive's logical units (0x02020000): ", 0), 0u)
            << rows[0].dump();
        EXPECT_FALSE(showsValue(s.doc, "Unusable")) << s.doc.dump();
    }
}

// The drive group view whose members' unit lists do not fit names that read
// in its description, never only "Show Drive Group failed.".
TEST(DriveListClaims, TheDriveGroupViewNamesAUnitListThatDoesNotFit)
{
    const Shown s = show(withFaults(e2e::fixture("raid.json"), json::array({listClaim("0x02020000", 1)})), "marnexa2",
                         {"/c0/dall", "show", "all"});
    EXPECT_EQ(s.exitCode, 255);
    EXPECT_EQ(s.status.value("Status", ""), "Failure");
    EXPECT_EQ(s.status.value("Description", ""),
              "Could not read the drive's logical units (0x02020000): The firmware's answer did not carry the data "
              "asked for.");
}

// A controller of the system view whose energy pack status did not arrive
// is named with the read that failed.
TEST(DriveListClaims, TheSystemViewNamesARecordThatDidNotArrive)
{
    const Shown s = show(withFaults(e2e::fixture("raid.json"),
                                    json::array({{{"dcmd", "0x07010000"}, {"transfer", "short"}}})),
                         "marnexa2", {"show"});
    EXPECT_EQ(s.exitCode, 255);
    EXPECT_EQ(s.status.value("Description", ""),
              "Controller 0: Could not read the energy pack status (0x07010000): The firmware's answer did not "
              "carry the data asked for.");
}

// A query's bitmap is read only as far as it arrived: bits it claims that
// did not arrive are its failed read, never "none of these" (a drive's
// operating-system name dropped).
TEST(DriveListClaims, AQueryBitmapThatDidNotArriveIsAFailedRead)
{
    const Shown s = show(withFaults(e2e::fixture("drives.json"),
                                    json::array({{{"dcmd", "0x00010000"}, {"transfer", "header"}}})),
                         "marnexa2", {"/c0/eall/sall", "show", "all"});
    EXPECT_EQ(s.exitCode, kListUnfit);
    EXPECT_EQ(s.status.value("Description", ""),
              "Could not read the query list (0x00010000): its answer claims 128 bits, but 8 bytes arrived.");
}

// A drive whose unit read failed before other reads succeeded keeps the
// failed read's words in its row (not the empty words of the last answer).
TEST(DriveListClaims, ADrivesRowNamesItsFailedReadAfterLaterReadsSucceeded)
{
    const Shown s = show(withFaults(e2e::fixture("drives.json"),
                                    json::array({{{"dcmd", "0x02020000"}, {"transfer", "short"}, {"once", true}}})),
                         "marnexa2", {"/c0/eall/sall", "show", "all"});
    EXPECT_EQ(s.exitCode, 255);
    const json rows = s.status.value("Detailed Status", json::array());
    ASSERT_FALSE(rows.empty()) << s.status.dump();
    EXPECT_EQ(rows[0].value("Status", ""), "Failed");
    EXPECT_EQ(rows[0].value("ErrMsg", ""),
              "Could not read the drive's logical units (0x02020000): The firmware's answer did not carry the data "
              "asked for.");
    EXPECT_EQ(rows[0].value("ErrType", ""), "DCMD");
}

}  // namespace
