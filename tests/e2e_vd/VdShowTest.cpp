// "/cx/vx show", "show all" and the progress forms of virtual drives.
#include "tests/e2e_vd/VdSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <tuple>

namespace {

using vdtest::column;
using vdtest::Controller;
using vdtest::json;
using vdtest::raidWith;

// Searched for as one continuous string, so line breaks, order and the trailing newline all have
// to match the program's text output exactly.
const char kLegend[] =
    "Rec=Recovery|OfLn=OffLine|Pdgd=Partially Degraded|Dgrd=Degraded\n"
    "Optl=Optimal|RO=Read Only|RW=Read Write|CurrentCache-Current Cache Status\n"
    "R=Read Ahead Always|NR=No Read Ahead|WB=WriteBack|\n"
    "AWB=Always WriteBack|WT=WriteThrough|Access-Access Policy\n";

// Shuffles the configuration so that ascending order cannot come about by accident, then asks for
// all drives with the word in three spellings. The order comes from sorting by target id, not from
// the configuration.
TEST(VdShow, AllVirtualDrivesInAscendingTargetIdWhateverTheCaseOfTheWord)
{
    // The configuration lists them 2, 0, 1.
    Controller c(raidWith([](json& ctrl) {
        json& v = ctrl["virtualDrives"];
        // The new array is built from copies of the three elements before it is assigned, so
        // replacing the list they came from does no harm.
        v = json::array({v[2], v[0], v[1]});
    }));
    for (const char* word : {"vall", "vALL", "VALL"}) {
        SCOPED_TRACE(word);
        vdtest::Run r = c.run(std::string("/c0/") + word + " show");
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.status["Status"], "Success");
        EXPECT_EQ(column(r.response()["Virtual Drives"], "DG/VD"), json({"0/0", "0/1", "1/2"}));
        // Index 1 is drive 1 only because the rows are sorted; in the shuffled configuration that
        // place belongs to drive 0.
        EXPECT_EQ(r.response()["Virtual Drives"][1],
                  json({{"DG/VD", "0/1"}, {"TYPE", "RAID5"}, {"State", "Optl"}, {"Access", "RW"},
                        {"CurrentCache", "NR,WT"}, {"DefaultCache", "NR,WT"}, {"Size", "953.674 GiB"},
                        {"Name", "logs"}}));
    }
    // Text output carries the legend after the table.
    vdtest::Run text = c.run("/c0/vall show", false);
    EXPECT_NE(text.out.find(kLegend), std::string::npos) << text.out;
    // If the row were missing, find would return npos, the largest possible value, and this
    // comparison would fail as well.
    EXPECT_LT(text.out.find("0/1   RAID5"), text.out.find(kLegend));
}

// Runs the other edition's program directly on its own fixture instead of going through
// Controller. The rows come back as 2, 0: an explicit list keeps the order typed, while "vall"
// sorts.
TEST(VdShow, TheOemEditionShowsItsOwnControllers)
{
    e2e::System sys(e2e::fixture("raid-oem.json"));
    vttest::RunResult r = sys.run("tovrise2", {"/c0/v2,0", "show", "j"});
    EXPECT_EQ(r.exitCode, 0);
    json doc = e2e::parseDocument(r.out)["Controllers"][0];
    EXPECT_EQ(column(doc["Response Data"]["Virtual Drives"], "DG/VD"), json({"1/2", "0/0"}));
}

// An unknown number fails the command but does not suppress the known drives, which still get
// their table. Status rows cover every number asked for; the table holds only those found.
TEST(VdShow, UnknownNumberGetsARowAndFailsTheCommand)
{
    Controller c(raidWith());
    vdtest::Run r = c.run("/c0/v0,5 show");
    EXPECT_EQ(r.status["Status"], "Failure");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(r.rows(), json::parse(R"([
        {"VD": 0, "Status": "Success", "ErrType": "-", "ErrCd": "-", "ErrMsg": "-"},
        {"VD": 5, "Status": "Failed", "ErrType": "CLI", "ErrCd": 255, "ErrMsg": "Invalid VD number"}])"));
    EXPECT_EQ(column(r.response()["Virtual Drives"], "DG/VD"), json({"0/0"}));

    // Only unknown numbers: no table at all.
    vdtest::Run none = c.run("/c0/v7 show");
    EXPECT_NE(none.exitCode, 0);
    EXPECT_FALSE(none.doc.contains("Response Data"));
}

// The same empty configuration gives opposite results: asking for all drives succeeds with a note,
// whereas naming a drive is an error, since that number cannot exist.
TEST(VdShow, NoVirtualDriveConfigured)
{
    Controller c(raidWith([](json& ctrl) {
        ctrl["virtualDrives"] = json::array();
        ctrl["driveGroups"] = json::array();
    }));
    vdtest::Run all = c.run("/c0/vall show");
    EXPECT_EQ(all.exitCode, 0);
    EXPECT_EQ(all.status["Status"], "Success");
    EXPECT_EQ(all.status["Description"], "No VDs have been configured.");
    EXPECT_FALSE(all.doc.contains("Response Data"));
    vdtest::Run one = c.run("/c0/v0 show all");
    EXPECT_EQ(one.status["Status"], "Failure");
    EXPECT_EQ(one.rows()[0]["ErrMsg"], "Invalid VD number");
}

// Compares the two shapes of the detail output. Text prints each drive's sections under their own
// titles, without an enclosing "Virtual Drives" heading, while JSON gathers the drives in an
// array.
TEST(VdShow, DetailGoesStraightIntoTextAndIntoAnArrayInJson)
{
    Controller c(raidWith());
    vdtest::Run text = c.run("/c0/v2 show all", false);
    EXPECT_EQ(text.exitCode, 0);
    for (const char* title : {"/c0/v2 :", "PDs for VD 2 :", "VD2 Properties :"})
        EXPECT_NE(text.out.find(title), std::string::npos) << title << "\n" << text.out;
    EXPECT_EQ(text.out.find("Virtual Drives :"), std::string::npos);

    vdtest::Run j = c.run("/c0/v0,2 show all");
    ASSERT_EQ(j.response()["Virtual Drives"].size(), 2u) << j.out;
    // The array follows the requested list 0, 2, so index 1 is drive 2 and not the drive with id
    // 1.
    EXPECT_EQ(j.response()["Virtual Drives"][1]["VD Info"]["Name"], "boot");
}

// A virtual drive on a drive with several logical units lists the unit it
// lies on on each of its drives: a LUN of a SAS drive, a namespace of an
// NVMe drive.
TEST(VdShow, TheLogicalUnitsOfAMultiUnitDrive)
{
    struct Case {
        const char* what;
        std::function<void(json& ctrl)> edit;
        int vd;
        // Nested pairs that each begin with a string become a JSON object, so the expected units
        // can be compared as a whole, whatever the order of the rows.
        json units;   // "LUN/NSID" by PID
    };
    const Case cases[] = {
        {"SAS",
         [](json& ctrl) {
             // Only drive 10 gets a second unit, yet the expected table lists all four drives of
             // the group. One such drive is enough to bring up the section for every member.
             for (json& d : ctrl["drives"])
                 if (d["id"] == 10)
                     d["luns"] = 2;
         },
         0, {{"10", "0/-"}, {"11", "0/-"}, {"12", "0/-"}, {"13", "0/-"}}},
        // Drive group 1 (VD 2) made of two NVMe drives, the first with two
        // namespaces.
        {"NVMe",
         [](json& ctrl) {
             for (json& d : ctrl["drives"]) {
                 // Leaves the other drive group alone. Both members become NVMe drives, but only
                 // 14 gets two namespaces; 15 must still be listed, with its single one.
                 if (d["id"] != 14 && d["id"] != 15)
                     continue;
                 d["interface"] = "NVMe";
                 d["media"] = "SSD";
                 if (d["id"] == 14)
                     d["luns"] = 2;
             }
         },
         2, {{"14", "0/1"}, {"15", "0/1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Controller ctl(raidWith(c.edit));
        const std::string vd = "/c0/v" + std::to_string(c.vd);
        vdtest::Run shown = ctl.run(vd + " show all");
        ASSERT_EQ(shown.exitCode, 0) << shown.out;
        const json info = shown.response()["Virtual Drives"][0];
        // Stops at once if the section is missing, because the loop below reads it through a const
        // object, where looking up an absent key is not allowed.
        ASSERT_TRUE(info.contains("LU/NS Details for VD")) << info.dump(1);
        json units = json::object();
        // PIDs are numbers in the output but object keys must be strings, hence the conversion. A
        // PID listed twice would overwrite its earlier entry and go unnoticed.
        for (const json& row : info["LU/NS Details for VD"])
            units[std::to_string(row["PID"].get<int>())] = row["LUN/NSID"];
        EXPECT_EQ(units, c.units);
        vdtest::Run text = ctl.run(vd + " show all", false);
        EXPECT_NE(text.out.find("LU/NS Details for VD " + std::to_string(c.vd) + " :"), std::string::npos)
            << text.out;
    }
}

// Seeds fixed progress values, so both the percentage and the estimate can be worked out by hand.
// Progress runs from 0 to 65535, and the time left is the elapsed time multiplied by what remains
// and divided by what is done.
TEST(VdShow, ProgressOfTheRequestedOperation)
{
    // Operations listed by the state file stand still between reads.
    Controller c(raidWith([](json& ctrl) {
        // 32768 of 65535 is just over half, which gives 50 percent. The time left is 600 * 32767 /
        // 32768, slightly under 600 seconds, so whole minutes come to 9 and not 10.
        ctrl["virtualDrives"][0]["operations"] =
            json::array({{{"type", "cc"}, {"progress", 32768}, {"elapsedSeconds", 600}}});
        // 65535 is the full scale, so this operation reads as 100 percent and "Completed", with no
        // time left to show. Asked about "cc", the same drive reports that nothing is in progress.
        ctrl["virtualDrives"][1]["operations"] =
            json::array({{{"type", "init"}, {"progress", 65535}, {"elapsedSeconds", 60}}});
        // 655 of 65535 is just below 1 percent and is cut down to 0. The estimate uses the raw
        // value: 900 * 64880 / 655 is about 89148 seconds, or 1 day, 0 hours and 45 minutes. Being
        // suspended does not hide it.
        ctrl["virtualDrives"][2]["operations"] =
            json::array({{{"type", "cc"}, {"progress", 655}, {"elapsedSeconds", 900}, {"suspended", true}}});
    }));
    vdtest::Run cc = c.run("/c0/vall show cc");
    EXPECT_EQ(cc.exitCode, 0);
    EXPECT_EQ(cc.response()["VD Operation Status"], json::parse(R"([
        {"VD": 0, "Operation": "CC", "Progress%": 50, "Status": "In Progress", "Estimated Time Left": "9 Minutes"},
        {"VD": 1, "Operation": "CC", "Progress%": "-", "Status": "Not in progress", "Estimated Time Left": "-"},
        {"VD": 2, "Operation": "CC", "Progress%": 0, "Status": "Suspended",
         "Estimated Time Left": "1 Days 0 Hours 45 Minutes"}])"));
    // "init" matches the firmware's initialisation, not its code 0.
    vdtest::Run init = c.run("/c0/v1,0 show init");
    EXPECT_EQ(init.response()["VD Operation Status"], json::parse(R"([
        {"VD": 1, "Operation": "INIT", "Progress%": 100, "Status": "Completed", "Estimated Time Left": "-"},
        {"VD": 0, "Operation": "INIT", "Progress%": "-", "Status": "Not in progress", "Estimated Time Left": "-"}])"));
}

// Puts an estimate that is too large beside one that is merely long, so the limit is shown to drop
// only the first. The operation itself is still reported as in progress in both rows.
TEST(VdShow, TimeLeftBeyondWhatItCountsIsNotShown)
{
    // Barely started after a long time: the estimate passes any count of
    // seconds, so no (wrapped, negative) time is printed.
    Controller c(raidWith([](json& ctrl) {
        // With 1 unit done and 65534 to go, the estimate is 4000000000 * 65534 seconds, about 2.6
        // * 10^14, far beyond a 32-bit count.
        ctrl["virtualDrives"][0]["operations"] =
            json::array({{{"type", "cc"}, {"progress", 1}, {"elapsedSeconds", 4000000000u}}});
        // 300 * 65534 is 19660200 seconds, which is 227 days, 13 hours and 10 minutes exactly, so
        // this one is printed.
        ctrl["virtualDrives"][1]["operations"] =
            json::array({{{"type", "cc"}, {"progress", 1}, {"elapsedSeconds", 300}}});
    }));
    vdtest::Run cc = c.run("/c0/v0,1 show cc");
    EXPECT_EQ(cc.exitCode, 0);
    json rows = cc.response()["VD Operation Status"];
    EXPECT_EQ(column(rows, "Status"), json({"In Progress", "In Progress"}));
    EXPECT_EQ(column(rows, "Estimated Time Left"), json({"-", "227 Days 13 Hours 10 Minutes"}));
}

// Guards against repeated reads by counting the requests logged by the emulator. Showing 64 drives
// that share groups must not fetch a shared record again for each drive.
TEST(VdShow, DetailOfEveryVirtualDriveReadsEachFirmwareRecordOnce)
{
    // 240 drives, 64 virtual drives, drive groups shared by two of them.
    e2e::System sys(e2e::fixture("large.json"));
    const std::string log = sys.dir().file("requests.log");
    vttest::RunResult r = sys.run("marnexa2", {"/c0/vall", "show", "all", "j"}, {{"VT8_EMULATOR_LOG", log}});
    ASSERT_EQ(r.exitCode, 0);
    json doc = e2e::parseDocument(r.out)["Controllers"][0];
    EXPECT_EQ(doc["Response Data"]["Virtual Drives"].size(), 64u);

    // A firmware command sent again with the same mailbox and buffer sizes
    // is a record read twice (the second issue of a two-call read has other
    // sizes). The controller information is read by discovery as well.
    std::map<std::tuple<std::string, std::string, std::string>, int> sent;
    // Counts by opcode alone, whatever the mailbox or buffers. Together with the check for
    // repeats, a total of 64 here means 64 different requests.
    std::map<std::string, int> perOpcode;
    for (const json& q : e2e::requestLog(log)) {
        if (q["kind"] != "dcmd")
            continue;
        ++perOpcode[q["opcode"]];
        sent[{q["opcode"], q["mbox"], q["buffers"].dump()}]++;
    }
    for (const auto& e : sent) {
        const std::string& opcode = std::get<0>(e.first);
        // These two opcodes are exempt from the check for repeats. The second is not left
        // uncounted: the loop further down picks out its requests by mailbox.
        if (opcode == "0x01010000" || opcode == "0x00010000")
            continue;
        EXPECT_EQ(e.second, 1) << opcode << " " << std::get<1>(e.first);
    }
    // The exposed-to-host list once for all of them, the progress and
    // erase types once per virtual drive.
    int exposedLists = 0;
    // Calling rfind with position 0 tests whether the mailbox begins with "42". The sum runs over
    // all buffer sizes, so a second issue with another size would count as well.
    for (const auto& e : sent)
        if (std::get<0>(e.first) == "0x00010000" && std::get<1>(e.first).rfind("42", 0) == 0)
            exposedLists += e.second;
    EXPECT_EQ(exposedLists, 1);
    EXPECT_EQ(perOpcode["0x03080100"], 64);
    EXPECT_EQ(perOpcode["0x03100100"], 64);
}

// Drive 9 does not exist, but the missing capability is reported first and for the whole command,
// so no row about an invalid number appears.
TEST(VdShow, ExpansionProgressNeedsTheCapability)
{
    Controller c(raidWith([](json& ctrl) { ctrl["staticInfo"]["supportOce"] = 0; }));
    vdtest::Run r = c.run("/c0/v9 show oce");
    EXPECT_EQ(r.status["Description"], "Online Capacity Expansion is not supported.");
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_FALSE(r.status.contains("Detailed Status"));
}

}  // namespace
