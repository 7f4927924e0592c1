// Drive groups: "/cx/dx show [all]", "/cx show freespace", "/cx/dx set
// security=on" and "/cx/dx expand".
#include "tests/e2e_vd/VdSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vdtest::column;
using vdtest::Controller;
using vdtest::json;
using vdtest::raidWith;

// Member names of the printed object, in their printed order (the parser
// sorts them and keeps one of each).
std::vector<std::string> printedOrder(const std::string& out, const std::vector<std::string>& names)
{
    // Each hit is kept with its offset in the raw text. The closing quote is part of the search,
    // so a name that is only the start of a longer key does not match, and two different names
    // cannot share an offset. A name printed twice gives two entries, which an exact comparison
    // with the expected list then catches.
    std::vector<std::pair<size_t, std::string>> at;
    for (const std::string& n : names)
        for (size_t p = out.find("\"" + n + "\""); p != std::string::npos; p = out.find("\"" + n + "\"", p + 1))
            at.push_back({p, n});
    // Pairs compare by offset first, so this puts the names in the order of the text, whatever
    // order the caller listed them in.
    std::sort(at.begin(), at.end());
    std::vector<std::string> ordered;
    for (const auto& p : at)
        ordered.push_back(p.second);
    return ordered;
}

TEST(DgShow, TopologyOfTheGroupsAndEveryGlobalSpare)
{
    Controller c(raidWith());
    vdtest::Run all = c.run("/c0/dall show");
    EXPECT_EQ(all.exitCode, 0);
    EXPECT_EQ(all.status["Description"], "Show Drive Group succeeded.");
    json topology = all.response()["Response Data"]["TOPOLOGY"];
    // Each group opens with two rows that are not drives, followed by one row per member: 2 + 4
    // rows for group 0 and 2 + 2 for group 1. The global spare closes the table, 11 rows in all,
    // which is why the next check reads index 10.
    EXPECT_EQ(column(topology, "DG"), json({0, 0, 0, 0, 0, 0, 1, 1, 1, 1, "-"}));
    EXPECT_EQ(topology[10], json::parse(R"({"DG": "-", "Span": "-", "Row": "-", "EID:Slot": "252:8", "PID": 18,
        "Type": "DRIVE", "State": "GHS", "Status": "Good", "BT": "-", "Size": "7.277 TiB", "PDC": "-",
        "Secured": "-", "FSpace": "-"})"));

    vdtest::Run one = c.run("/c0/d1 show");
    // Naming one group drops the rows of the others but keeps the spare's, since a global spare is
    // tied to no group.
    EXPECT_EQ(column(one.response()["Response Data"]["TOPOLOGY"], "DG"), json({1, 1, 1, 1, "-"}));

    // A number past the groups: only the spare row, and a failure.
    vdtest::Run missing = c.run("/c0/d3 show");
    EXPECT_EQ(missing.status["Status"], "Failure");
    EXPECT_EQ(missing.status["Description"], "Some of the mentioned Drive Groups do not exist.");
    EXPECT_EQ(missing.exitCode, 255);
    EXPECT_EQ(column(missing.response()["Response Data"]["TOPOLOGY"], "DG"), json({"-"}));
    // The detail row carries the number that was asked for, so a caller who named several groups
    // can tell which one failed. Its ErrCd is also the exit code of the run.
    EXPECT_EQ(missing.rows(), json::parse(R"([{"DG": 3, "Property": "Show DG", "Status": "Failed",
        "ErrType": "CLI", "ErrCd": 255, "ErrMsg": "Not found"}])"));
}

TEST(DgShow, NoDriveGroupAtAll)
{
    Controller c(raidWith([](json& ctrl) {
        // The three lists are emptied together: a virtual drive left behind would refer to a group
        // that is gone, and a global spare would still have a row of its own to show.
        ctrl["virtualDrives"] = json::array();
        ctrl["driveGroups"] = json::array();
        ctrl["spares"] = json::array();
    }));
    vdtest::Run all = c.run("/c0/dall show");
    EXPECT_EQ(all.exitCode, 0);
    EXPECT_EQ(all.status["Description"], "No Drive Group found.");
    EXPECT_FALSE(all.doc.contains("Response Data"));
    // On the same empty controller "dall" succeeds because it asks for whatever exists, while a
    // group asked for by number has to exist, so this run fails.
    vdtest::Run one = c.run("/c0/d0 show");
    EXPECT_EQ(one.status["Status"], "Failure");
    EXPECT_EQ(one.exitCode, 255);
    EXPECT_EQ(one.rows()[0]["ErrMsg"], "Not found");
}

TEST(DgShow, AllListsTheGroupsVirtualDrivesDrivesAndFreeSpace)
{
    Controller c(raidWith());
    vdtest::Run r = c.run("/c0/d0 show all");
    EXPECT_EQ(r.exitCode, 0);
    json data = r.response()["Response Data"];
    EXPECT_EQ(column(data["VD LIST"], "DG/VD"), json({"0/0", "0/1"}));
    EXPECT_EQ(data["Total VD Count"], 2);
    EXPECT_EQ(column(data["DG Drive List"], "EID:Slt"), json({"252:0", "252:1", "252:2", "252:3"}));
    EXPECT_EQ(data["Total Drive Count"], 4);
    // The one free extent lies behind virtual drive 1, the last of the group's two, and the total
    // below counts these extents.
    EXPECT_EQ(data["Free Space Details"], json::parse(R"([{"ID": 1, "DG": 0, "AftrVD": 1,
        "Size": "687.652 GiB"}])"));
    EXPECT_EQ(data["Total Free Slots"], 1);
    // The raw text is searched because the parsed object cannot show order. "LU/NS LIST" is among
    // the names looked for but not among those expected, so this also proves that the section is
    // left out.
    EXPECT_EQ(printedOrder(r.out, {"TOPOLOGY", "VD LIST", "Total VD Count", "DG Drive List", "Total Drive Count",
                                   "LU/NS LIST", "Free Space Details", "Total Free Slots"}),
              std::vector<std::string>({"TOPOLOGY", "VD LIST", "Total VD Count", "DG Drive List",
                                        "Total Drive Count", "Free Space Details", "Total Free Slots"}));
    // Text output puts a legend after each table.
    vdtest::Run text = c.run("/c0/d0 show all", false);
    for (const char* legend : {"DG-Drive Group Index|Span-Span Index", "Rec=Recovery|OfLn=OffLine",
                               "EID-Enclosure Persistent ID|Slt-Slot Number",
                               "ID-Index|DG-Drive Group|AftrVD-Identify Freespace After VD "})
        EXPECT_NE(text.out.find(legend), std::string::npos) << legend;
}

TEST(DgShow, ADriveTheConfigurationListsTwiceIsOneRow)
{
    // The controller has not filled its slot map and drive 10 reports no
    // path to an enclosure: the drive list knows it without one, the
    // configuration names it in enclosure 252, and the configuration's
    // drive list holds two entries of persistent id 10. Its information
    // names no enclosure, so that read failed: the view says so.
    Controller c(raidWith([](json& ctrl) {
        ctrl["slotMapFilled"] = false;
        ctrl["drives"][0]["paths"] = json::array({{{"role", "other"}}});
    }));
    vdtest::Run r = c.run("/c0/d0 show all");
    // The run reports the failed read through its exit code and description, yet still prints the
    // drive list, which the checks below rely on.
    EXPECT_EQ(r.exitCode, 9);
    EXPECT_EQ(r.status.value("Description", ""),
              "Could not read the drive information (0x02010000): no path of its answer names the drive's enclosure.");
    json data = r.response()["Response Data"];
    // Persistent ids are compared because they identify a drive whichever entry it came from.
    // Drive 10 listed twice would give five rows and a total of 5.
    EXPECT_EQ(column(data["DG Drive List"], "PID"), json({10, 11, 12, 13}));
    EXPECT_EQ(data["Total Drive Count"], 4);
}

TEST(FreeSpace, EveryExtentOfEveryGroupNumberedFromOne)
{
    Controller c(raidWith());
    vdtest::Run r = c.run("/c0 show freespace");
    EXPECT_EQ(r.exitCode, 0);
    // ID runs on across the groups and does not restart at group 1, while AftrVD gives the number
    // of the virtual drive in front of the extent.
    EXPECT_EQ(r.response()["Response Data"]["Free Space Details"], json::parse(R"([
        {"ID": 1, "DG": 0, "AftrVD": 1, "Size": "687.652 GiB"},
        {"ID": 2, "DG": 1, "AftrVD": 2, "Size": "187.992 MiB"}])"));
    EXPECT_EQ(r.response()["Response Data"]["Total Slot Count"], 2);

    // A hole before the first virtual drive follows nothing; one that
    // reaches the end of its array leaves nothing free after it.
    Controller hole(raidWith([](json& ctrl) { ctrl["virtualDrives"][2]["startBlock"] = 1048576; }));
    json rows = hole.run("/c0 show freespace").response()["Response Data"]["Free Space Details"];
    // This stops the test when the count is off, because the checks below index the second row.
    ASSERT_EQ(rows.size(), 2u) << rows.dump();
    EXPECT_EQ(rows[1]["DG"], 1);
    EXPECT_EQ(rows[1]["AftrVD"], "-");
    EXPECT_EQ(rows[1]["Size"], "512.000 MiB");

    Controller none(raidWith([](json& ctrl) {
        ctrl["virtualDrives"] = json::array();
        ctrl["driveGroups"] = json::array();
    }));
    // Having no free space to list is a successful answer with its own description, not a failure.
    vdtest::Run empty = none.run("/c0 show freespace");
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_EQ(empty.status["Description"], "No FreeSpace found");
}

TEST(DgSecurity, SecuredThroughTheGroupsFirstVirtualDrive)
{
    // Drives 14 and 15 are the two members of drive group 1. Both controllers below start from
    // this edit, so the security key is the only difference between the refused run and the one
    // that succeeds.
    auto selfEncrypting = [](json& ctrl) {
        for (json& d : ctrl["drives"])
            if (d["id"] == 14 || d["id"] == 15)
                d["sed"] = true;
    };
    // Without a security key the firmware secures nothing.
    Controller keyless(raidWith(selfEncrypting));
    vdtest::Run noKey = keyless.run("/c0/d1 set security=on");
    EXPECT_EQ(noKey.exitCode, 0x82);
    EXPECT_EQ(noKey.rows()[0]["ErrMsg"],
              "The requested operation cannot be completed because the Security key is not present.");
    // Comparing with true holds for a flag that is false as well as for one that was never set.
    EXPECT_NE(vdtest::vdOf(keyless.state(), 2)["secured"], true);

    Controller c(raidWith([&](json& ctrl) {
        selfEncrypting(ctrl);
        ctrl["dynamicInfo"]["securityType"] = 1;   // a security key is in force
    }));
    vdtest::Run r = c.run("/c0/d1 set security=on");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.status["Description"], "Set Security succeeded.");
    // The command names the group, but its effect is read from virtual drive 2, which lies in
    // group 1.
    EXPECT_EQ(vdtest::vdOf(c.state(), 2)["secured"], true);

    // Drive group 0 has drives that cannot encrypt; 4 does not exist.
    vdtest::Run partly = c.run("/c0/d0,4 set security=on");
    EXPECT_EQ(partly.exitCode, 11);   // the first failed group's code
    EXPECT_EQ(partly.status["Description"], "Some of the mentioned Drive Groups does not support specified property.");
    // The rows follow the order of the groups on the command line: group 0 is refused with code
    // 11, group 4 is not found with 255. The exit code above is therefore 11.
    EXPECT_EQ(column(partly.rows(), "ErrType"), json({"DCMD", "CLI"}));
    EXPECT_EQ(partly.rows()[1], json::parse(R"({"DG": 4, "Property": "Security", "Value": "On", "Status": "Failed",
        "ErrType": "CLI", "ErrCd": 255, "ErrMsg": "Not found"})"));
    EXPECT_NE(vdtest::vdOf(c.state(), 0)["secured"], true);

    Controller noSecurity(raidWith([](json& ctrl) { ctrl["staticInfo"]["supportSecurity"] = false; }));
    // Without controller support the whole command is refused, even though "dall" names only
    // groups that exist.
    vdtest::Run refused = noSecurity.run("/c0/dall set security=on");
    EXPECT_EQ(refused.status["Description"], "Controller does not support Security.");
    EXPECT_EQ(refused.exitCode, 255);
}

TEST(DgExpand, ArraysGrowToTheirSmallestDrive)
{
    // Drive group 1's array is held below its smallest drive.
    Controller c(raidWith([](json& ctrl) { ctrl["driveGroups"][1]["arraySizeBlocks"] = 1875000000; }));
    // One group that can grow and one that does not exist show that a failure does not hold back
    // the others: the run exits with 255, yet group 1 has its success row.
    vdtest::Run r = c.run("/c0/d1,7 expand");
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.status["Description"], "Expansion failed for some of the Drive Groups provided");
    EXPECT_EQ(r.rows(), json::parse(R"([
        {"DG": 1, "Status": "Success", "ErrType": "-", "ErrCd": "-", "ErrMsg": "-"},
        {"DG": 7, "Status": "Failed", "ErrType": "CLI", "ErrCd": 255, "ErrMsg": "Not found"}])"));
    // The stored state is read again to prove that the array really changed. Only a size different
    // from the starting one is asked for, not an exact value.
    EXPECT_FALSE(c.state()["driveGroups"][1]["arraySizeBlocks"] == 1875000000);

    Controller none(raidWith([](json& ctrl) { ctrl["staticInfo"]["supportResizeArray"] = false; }));
    vdtest::Run refused = none.run("/c0/dall expand");
    EXPECT_EQ(refused.status["Description"], "Array resize is not supported");
    EXPECT_EQ(refused.exitCode, 255);
}

}  // namespace
