// The emulated controller keeps its configuration in step with its drives:
// virtual-drive states follow their members, hot spares take over failed
// members, a copyback moves the target into the drive group, a new virtual
// drive is consistent only once initialised, and drives of different kinds
// do not share a drive group. Every change is proved by the shows.
#include "tests/e2e_vd/VdSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vdtest::Controller;
using vdtest::json;
using vdtest::raidWith;

json fixtureWith(const char* name, const std::function<void(json& ctrl)>& edit = nullptr)
{
    json state = e2e::fixture(name);
    if (edit)
        edit(state["controllers"][0]);
    return state;
}

// The "State" of /cx/vN show.
std::string vdState(const Controller& c, int vd)
{
    vdtest::Run r = c.run("/c0/v" + std::to_string(vd) + " show");
    json rows = r.response().value("Virtual Drives", json::array());
    return rows.size() == 1 ? rows[0]["State"].get<std::string>() : "?";
}

// "VNOpt" of the system overview.
json notOptimal(const Controller& c)
{
    return c.run("show").response()["System Overview"][0]["VNOpt"];
}

// The properties section of /cx/vN show all.
json vdProperties(const Controller& c, int vd)
{
    vdtest::Run r = c.run("/c0/v" + std::to_string(vd) + " show all");
    return r.response()["Virtual Drives"][0]["VD Properties"];
}

// "State"/"Status" of one drive's row.
std::string driveRow(const Controller& c, const std::string& drive)
{
    json rows = c.run("/c0/" + drive + " show").response()["Drive Information"];
    return rows.size() == 1 ? rows[0]["State"].get<std::string>() + "/" + rows[0]["Status"].get<std::string>() : "?";
}

// Progress reads of a drive operation until the firmware reports it over;
// the number of reads it took.
int readUntilDone(const Controller& c, const std::string& drive, const char* view)
{
    for (int reads = 1; reads <= 20; ++reads) {
        json rows = c.run("/c0/" + drive + " show " + view).response();
        if (rows.is_array() && !rows.empty() && rows[0]["Status"] == "Not in progress")
            return reads;
    }
    return -1;
}

json members(const json& ctrl, int dg)
{
    for (const json& g : ctrl["driveGroups"])
        if (g["id"] == dg)
            return g["drives"];
    return json();
}

json driveOf(const json& ctrl, int id)
{
    for (const json& d : ctrl["drives"])
        if (d["id"] == id)
            return d;
    return json();
}

TEST(MemberState, AFailedMemberDegradesAndAFinishedRebuildRestores)
{
    // degraded.json: drive 12 of the RAID 5 group failed, both drives of the
    // RAID 1 group offline; automatic rebuilds are off.
    Controller c(fixtureWith("degraded.json"));
    EXPECT_EQ(notOptimal(c), 3);
    ASSERT_EQ(c.run("/c0/e252/s2 start rebuild").exitCode, 0);
    EXPECT_EQ(vdState(c, 0), "Dgrd");   // still rebuilding
    EXPECT_GT(readUntilDone(c, "e252/s2", "rebuild"), 1);
    EXPECT_EQ(driveRow(c, "e252/s2"), "Conf/Online");
    EXPECT_EQ(vdState(c, 0), "Optl");
    EXPECT_EQ(vdState(c, 1), "Optl");
    EXPECT_EQ(vdState(c, 2), "OfLn");
    EXPECT_EQ(notOptimal(c), 1);

    // One mirror back is enough to carry the data; both make it whole.
    ASSERT_EQ(c.run("/c0/e252/s4 set online").exitCode, 0);
    EXPECT_EQ(vdState(c, 2), "Dgrd");
    ASSERT_EQ(c.run("/c0/e252/s5 set online").exitCode, 0);
    EXPECT_EQ(vdState(c, 2), "Optl");
    EXPECT_EQ(notOptimal(c), 0);
    EXPECT_EQ(c.state()["driveGroups"][1]["state"], "Optl");
}

TEST(MemberState, OfflineMembersPastTheLevelsRedundancyTakeItOffline)
{
    // fresh.json slots 0-7 are alike 512-byte SAS disks. The members set
    // offline one after the other, and the state after each.
    const struct {
        const char* create;
        std::vector<int> slots;
        std::vector<const char*> states;
    } cases[] = {
        {"r0 drives=252:0-1", {1}, {"OfLn"}},
        {"r1 drives=252:0-1", {0, 1}, {"Dgrd", "OfLn"}},
        {"r5 drives=252:0-2", {2, 0}, {"Dgrd", "OfLn"}},
        {"r6 drives=252:0-3", {3, 0, 1}, {"Pdgd", "Dgrd", "OfLn"}},
        // One per span is carried; two in one span are not.
        {"r10 drives=252:0-3", {0, 2, 1}, {"Dgrd", "Dgrd", "OfLn"}},
        {"r60 drives=252:0-7 pdperarray=4", {0, 4, 1, 5, 2}, {"Pdgd", "Pdgd", "Dgrd", "Dgrd", "OfLn"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.create);
        Controller c(fixtureWith("fresh.json"));
        ASSERT_EQ(c.run(std::string("/c0 add vd ") + k.create).exitCode, 0);
        for (size_t i = 0; i < k.slots.size(); ++i) {
            ASSERT_EQ(c.run("/c0/e252/s" + std::to_string(k.slots[i]) + " set offline").exitCode, 0);
            EXPECT_EQ(vdState(c, 0), k.states[i]) << "after slot " << k.slots[i];
        }
    }
}

TEST(MemberState, AGlobalSpareTakesOverAFailedMemberAndRebuilds)
{
    Controller c(raidWith());   // drive 18 (252:8) is a global spare
    ASSERT_EQ(c.run("/c0/e252/s1 set failed").exitCode, 0);
    json ctrl = c.state();
    EXPECT_EQ(members(ctrl, 0), json({10, 18, 12, 13}));
    EXPECT_TRUE(ctrl["spares"].empty());
    EXPECT_EQ(driveRow(c, "e252/s1"), "UConf/Bad");
    EXPECT_EQ(driveRow(c, "e252/s8"), "Conf/Rebuild");
    EXPECT_EQ(vdState(c, 0), "Dgrd");
    EXPECT_EQ(notOptimal(c), 2);

    EXPECT_GT(readUntilDone(c, "e252/s8", "rebuild"), 1);
    EXPECT_EQ(driveRow(c, "e252/s8"), "Conf/Online");
    EXPECT_EQ(vdState(c, 0), "Optl");
    EXPECT_EQ(vdState(c, 1), "Optl");
    EXPECT_EQ(notOptimal(c), 0);
}

TEST(MemberState, OnlyASpareThatFitsTheGroupTakesOver)
{
    // drives.json: drive 46 (252:6) is dedicated to drive group 0, drive 45
    // (252:5) is global: the group's own spare goes first.
    Controller own(fixtureWith("drives.json"));
    ASSERT_EQ(own.run("/c0/e252/s0 set failed").exitCode, 0);
    EXPECT_EQ(members(own.state(), 0), json({46, 41}));
    EXPECT_EQ(driveOf(own.state(), 45)["state"], "GHS");

    // raid.json with its spare dedicated to the RAID 1 group: it does not
    // serve the RAID 5 group, and a hard disk never replaces an SSD.
    Controller c(raidWith([](json& ctrl) {
        ctrl["spares"] = json::array({{{"drive", 18}, {"type", "dedicated"}, {"driveGroups", {1}}}});
        for (json& d : ctrl["drives"])
            if (d["id"] == 18)
                d["state"] = "DHS";
    }));
    ASSERT_EQ(c.run("/c0/e252/s1 set failed").exitCode, 0);
    ASSERT_EQ(c.run("/c0/e252/s4 set failed").exitCode, 0);
    EXPECT_EQ(members(c.state(), 0), json({10, 11, 12, 13}));
    EXPECT_EQ(members(c.state(), 1), json({14, 15}));
    EXPECT_EQ(driveRow(c, "e252/s1"), "Conf/Failed");
    EXPECT_EQ(vdState(c, 0), "Dgrd");
    EXPECT_EQ(vdState(c, 2), "Dgrd");

    // A spare made global while a member is failed takes over at once.
    ASSERT_EQ(c.run("/c0/e252/s8 delete hotspare").exitCode, 0);
    ASSERT_EQ(c.run("/c0/e252/s8 add hotspare").exitCode, 0);
    EXPECT_EQ(members(c.state(), 0), json({10, 18, 12, 13}));
    EXPECT_EQ(driveRow(c, "e252/s8"), "Conf/Rebuild");
}

TEST(MemberState, ASpareOfAnotherKindNeverServesTheGroup)
{
    // raid.json: 252:6 is an NVMe SSD, drive group 1 a mirror of a SAS and a
    // SATA SSD. The firmware refuses the spare as it refuses every mix; the
    // drive stays unconfigured and a failed mirror waits for a spare.
    Controller c(raidWith());
    vdtest::Run add = c.run("/c0/e252/s6 add hotspare dgs=1");
    EXPECT_EQ(add.exitCode, 16) << add.out;
    EXPECT_EQ(add.status["Status"], "Failure");
    ASSERT_EQ(add.rows().size(), 1u) << add.out;
    EXPECT_EQ(add.rows()[0]["ErrType"], "DCMD");
    EXPECT_EQ(add.rows()[0]["ErrMsg"], "Mixing of the PD type is not supported. Add the same type of PD(s) to "
                                       "perform the operation. NVMe and non-NVMe mixing");
    EXPECT_EQ(driveRow(c, "e252/s6"), "UConf/Good");
    ASSERT_EQ(c.run("/c0/e252/s4 set failed").exitCode, 0);
    EXPECT_EQ(driveRow(c, "e252/s4"), "Conf/Failed");
    EXPECT_EQ(vdState(c, 2), "Dgrd");

    // Where hard disks and SSDs may share a group, the global hard-disk
    // spare still does not replace an SSD; it replaces a hard disk.
    Controller mixing(raidWith([](json& ctrl) { ctrl["staticInfo"]["ssdHddMixInLd"] = true; }));
    ASSERT_EQ(mixing.run("/c0/e252/s4 set failed").exitCode, 0);
    EXPECT_EQ(members(mixing.state(), 1), json({14, 15}));
    EXPECT_EQ(driveRow(mixing, "e252/s8"), "GHS/Good");
    ASSERT_EQ(mixing.run("/c0/e252/s0 set failed").exitCode, 0);
    EXPECT_EQ(members(mixing.state(), 0), json({18, 11, 12, 13}));
    EXPECT_EQ(driveRow(mixing, "e252/s8"), "Conf/Rebuild");
}

TEST(MemberState, AMissingMemberIsAMissingRowUntilADriveTakesItsPlace)
{
    Controller c(raidWith());
    ASSERT_EQ(c.run("/c0/e252/s1 set offline").exitCode, 0);
    ASSERT_EQ(c.run("/c0/e252/s1 set missing").exitCode, 0);
    json data = c.run("/c0 show").response();
    EXPECT_EQ(data["Missing Drives Count"], 1);
    EXPECT_EQ(data["Missing Drives"], json::parse(R"([{"DG": 0, "Span": 0, "Row": 1}])"));
    EXPECT_EQ(vdState(c, 0), "Dgrd");
    // The topology keeps the place: a missing row, without asking the
    // firmware about a drive that is not there.
    const json topology = c.run("/c0/d0 show").response()["Response Data"]["TOPOLOGY"];
    json missingRow = json::object();
    for (const json& row : topology)
        if (row["Type"] == "DRIVE" && row["Row"] == 1)
            missingRow = row;
    EXPECT_EQ(missingRow.value("State", ""), "Msng") << missingRow.dump();
    EXPECT_EQ(missingRow.value("EID:Slot", ""), "-");

    // The global spare's drive, once freed, takes the place and is rebuilt.
    ASSERT_EQ(c.run("/c0/e252/s8 delete hotspare").exitCode, 0);
    ASSERT_EQ(c.run("/c0/e252/s8 insert dg=0 span=0 row=1").exitCode, 0);
    data = c.run("/c0 show").response();
    EXPECT_FALSE(data.contains("Missing Drives")) << data.dump();
    EXPECT_EQ(members(c.state(), 0), json({10, 18, 12, 13}));
    EXPECT_EQ(vdState(c, 0), "Dgrd");
    ASSERT_EQ(c.run("/c0/e252/s8 start rebuild").exitCode, 0);
    readUntilDone(c, "e252/s8", "rebuild");
    EXPECT_EQ(vdState(c, 0), "Optl");
}

TEST(MemberState, AMissingMemberKeepsItsPlaceInEveryViewUntilItIsFilled)
{
    // raid.json: drive 12 (252:2) is row 2 of drive group 0 (RAID 5, virtual
    // drives 0 and 1).
    Controller c(raidWith());
    ASSERT_EQ(c.run("/c0/e252/s2 set offline").exitCode, 0);
    ASSERT_EQ(c.run("/c0/e252/s2 set missing").exitCode, 0);

    const json place = json::parse(R"({"DG": 0, "Span": 0, "Row": 2, "EID:Slot": "-", "PID": "-", "Type": "DRIVE",
        "State": "Msng", "Status": "-", "BT": "-", "Size": "-", "PDC": "-", "Secured": "-", "FSpace": "-"})");
    const struct {
        const char* line;
        bool nested;         // the table is under "Response Data" once more
        size_t rows;
    } views[] = {
        {"/c0/d0 show", true, 7},
        {"/c0/dall show", true, 11},
        {"/c0/d0 show all", true, 7},
        {"/c0 show", false, 10},
        {"/c0 show all", false, 10},
    };
    for (const auto& v : views) {
        SCOPED_TRACE(v.line);
        vdtest::Run r = c.run(v.line);
        EXPECT_EQ(r.exitCode, 0);
        json data = r.response();
        json topology = v.nested ? data["Response Data"]["TOPOLOGY"] : data["TOPOLOGY"];
        ASSERT_EQ(topology.size(), v.rows) << topology.dump();
        EXPECT_EQ(vdtest::column(topology, "Row"), v.rows == 7 ? json({"-", "-", 0, 1, 2, 3, "-"})
                                                   : v.rows == 11 ? json({"-", "-", 0, 1, 2, 3, "-", "-", 0, 1, "-"})
                                                                  : json({"-", "-", 0, 1, 2, 3, "-", "-", 0, 1}));
        EXPECT_EQ(topology[4], place);
        // The drive after the place is a drive row as before.
        EXPECT_EQ(topology[5]["EID:Slot"], "252:3");
        EXPECT_EQ(topology[5]["BT"], "N");
        EXPECT_EQ(topology[5]["PDC"], "dflt");
    }
    // The text table has the row under the columns' headings.
    vdtest::Run text = c.run("/c0/d0 show", false);
    EXPECT_NE(text.out.find("\n 0 0    2   -        -   DRIVE Msng  -      -           - -    -       -      \n"),
              std::string::npos)
        << text.out;
    json data = c.run("/c0 show").response();
    EXPECT_EQ(data["Missing Drives"], json::parse(R"([{"DG": 0, "Span": 0, "Row": 2}])"));

    // The drive has left the group, unconfigured; the virtual drives are
    // degraded and list the drives they still have.
    EXPECT_EQ(driveRow(c, "e252/s2"), "UConf/Good");
    EXPECT_EQ(c.run("/c0/e252/s2 show").response()["Drive Information"][0]["DG"], "-");
    EXPECT_EQ(vdState(c, 0), "Dgrd");
    EXPECT_EQ(vdState(c, 1), "Dgrd");
    json pds = c.run("/c0/v0 show all").response()["Virtual Drives"][0]["PDs"];
    EXPECT_EQ(vdtest::column(pds, "EID:Slt"), json({"252:0", "252:1", "252:3"}));

    // Put back into its place it is offline until rebuilt.
    vdtest::Run insert = c.run("/c0/e252/s2 insert dg=0 span=0 row=2");
    ASSERT_EQ(insert.exitCode, 0) << insert.out;
    json topology = c.run("/c0/d0 show").response()["Response Data"]["TOPOLOGY"];
    EXPECT_EQ(topology[4]["EID:Slot"], "252:2");
    EXPECT_EQ(topology[4]["State"], "Conf");
    EXPECT_EQ(topology[4]["Status"], "Offline");
    EXPECT_FALSE(c.run("/c0 show").response().contains("Missing Drives"));
    EXPECT_EQ(vdState(c, 0), "Dgrd");
    ASSERT_EQ(c.run("/c0/e252/s2 start rebuild").exitCode, 0);
    readUntilDone(c, "e252/s2", "rebuild");
    topology = c.run("/c0/d0 show").response()["Response Data"]["TOPOLOGY"];
    EXPECT_EQ(topology[4]["Status"], "Online");
    EXPECT_EQ(members(c.state(), 0), json({10, 11, 12, 13}));
    EXPECT_EQ(vdState(c, 0), "Optl");
    EXPECT_EQ(vdState(c, 1), "Optl");
}

TEST(MemberState, AMemberMissingDuringAnExpansionIsAMissingRowOfItsDrives)
{
    Controller c(raidWith());
    ASSERT_EQ(c.run("/c0/v1 expand percent=50").exitCode, 0);
    ASSERT_EQ(c.run("/c0/e252/s2 set offline").exitCode, 0);
    ASSERT_EQ(c.run("/c0/e252/s2 set missing").exitCode, 0);
    vdtest::Run r = c.run("/c0/v1 show ocedriveinfo");
    EXPECT_EQ(r.exitCode, 0);
    json rows = r.response()["Virtual Drives"][0]["Ongoing OCE PDs"];
    ASSERT_EQ(rows.size(), 4u) << rows.dump();
    EXPECT_EQ(vdtest::column(rows, "EID:Slt"), json({"252:0", "252:1", "-", "252:3"}));
    // Every row has the columns of a drive row.
    EXPECT_EQ(rows[2], json::parse(R"({"EID:Slt": "-", "PID": "-", "State": "Msng", "Status": "-", "DG": "-",
        "Size": "-", "Intf": "-", "Med": "-", "SED_Type": "-", "SeSz": "-", "Model": "-", "Sp": "-",
        "LU/NS Count": "-", "Alt-EID": "-"})"));
    EXPECT_EQ(rows[3]["LU/NS Count"], 1);
}

TEST(MemberState, CopybackPutsTheTargetInTheSourcesPlace)
{
    // The progress may be read on either drive of the pair.
    for (const char* reader : {"e252/s8", "e252/s1"}) {
        SCOPED_TRACE(reader);
        Controller c(raidWith());
        vdtest::Run start = c.run("/c0/e252/s1 start replacedrive target=252:8");
        ASSERT_EQ(start.exitCode, 0) << start.out;
        EXPECT_EQ(vdState(c, 0), "Optl");
        EXPECT_GT(readUntilDone(c, reader, "replacedrive"), 1);
        json ctrl = c.state();
        EXPECT_EQ(members(ctrl, 0), json({10, 18, 12, 13}));
        EXPECT_EQ(driveOf(ctrl, 18)["driveGroup"], 0);
        EXPECT_FALSE(driveOf(ctrl, 11).contains("driveGroup"));
        EXPECT_FALSE(driveOf(ctrl, 11).contains("operation"));
        EXPECT_TRUE(ctrl["spares"].empty());
        EXPECT_EQ(driveRow(c, "e252/s1"), "UConf/Good");
        EXPECT_EQ(driveRow(c, "e252/s8"), "Conf/Online");
        json pds = c.run("/c0/v0 show all").response()["Virtual Drives"][0]["PDs"];
        EXPECT_EQ(vdtest::column(pds, "EID:Slt"), json({"252:0", "252:8", "252:2", "252:3"}));
        EXPECT_EQ(vdState(c, 0), "Optl");
    }
}

TEST(MemberState, ANewVirtualDriveIsConsistentOnlyOnceInitialised)
{
    Controller c(fixtureWith("fresh.json"));
    // Redundant with automatic background initialisation: it runs.
    ASSERT_EQ(c.run("/c0 add vd r5 drives=252:0-2").exitCode, 0);
    json p = vdProperties(c, 0);
    EXPECT_EQ(p["Init State"], "No Init");
    EXPECT_EQ(p["Consistent"], "No");
    EXPECT_EQ(p["Auto BGI"], "On");
    json row = c.run("/c0/v0 show bgi").response()["VD Operation Status"][0];
    EXPECT_EQ(row["Status"], "In Progress");
    for (int i = 0; i < 10; ++i)
        c.run("/c0/v0 show bgi");
    EXPECT_EQ(c.run("/c0/v0 show bgi").response()["VD Operation Status"][0]["Status"], "Not in progress");
    EXPECT_EQ(vdProperties(c, 0)["Consistent"], "Yes");

    // Without it nothing runs; a full initialisation stopped at once leaves
    // it uninitialised, one that runs to its end makes it consistent.
    ASSERT_EQ(c.run("/c0 add vd r5 drives=252:3-5 noautobgi").exitCode, 0);
    EXPECT_EQ(c.run("/c0/v1 show bgi").response()["VD Operation Status"][0]["Status"], "Not in progress");
    EXPECT_EQ(vdProperties(c, 1)["Consistent"], "No");
    ASSERT_EQ(c.run("/c0/v1 start init full force").exitCode, 0);
    ASSERT_EQ(c.run("/c0/v1 stop init").exitCode, 0);
    p = vdProperties(c, 1);
    EXPECT_EQ(p["Init State"], "No Init");
    EXPECT_EQ(p["Consistent"], "No");
    ASSERT_EQ(c.run("/c0/v1 start init full force").exitCode, 0);
    for (int i = 0; i < 10; ++i)
        c.run("/c0/v1 show init");
    p = vdProperties(c, 1);
    EXPECT_EQ(p["Init State"], "Full Init");
    EXPECT_EQ(p["Consistent"], "Yes");

    // Turning automatic background initialisation on starts it.
    ASSERT_EQ(c.run("/c0 add vd r1 drives=252:6-7 noautobgi").exitCode, 0);
    ASSERT_EQ(c.run("/c0/v2 set autobgi=on").exitCode, 0);
    EXPECT_EQ(c.run("/c0/v2 show bgi").response()["VD Operation Status"][0]["Status"], "In Progress");

    // RAID 0 has nothing to make consistent in the background.
    ASSERT_EQ(c.run("/c0 add vd r0 drives=252:12").exitCode, 0);
    EXPECT_EQ(c.run("/c0/v3 show bgi").response()["VD Operation Status"][0]["Status"], "Not in progress");
    EXPECT_EQ(vdProperties(c, 3)["Consistent"], "No");
}

TEST(MemberState, DrivesOfDifferentKindsDoNotShareADriveGroup)
{
    // fresh.json: 252:0 a SAS disk (id 40), 252:13 a SAS SSD (53), 252:14 an
    // NVMe SSD (54). The refusal gives the mix alone: no drive id stands
    // where it would also read as an extended reason (40 would read as
    // "configurable free space within the Drive Group").
    const std::string mixing = "Mixing of the PD type is not supported. Add the same type of PD(s) to perform the operation. ";
    const struct {
        const char* drives;
        bool hddSsdMixAllowed;
        std::string message;
    } cases[] = {
        {"252:13,252:0", false, mixing + "HDD and SSD mixing"},
        {"252:13,252:14", true, mixing + "NVMe and non-NVMe mixing"},
        {"252:0,252:14", true, mixing + "NVMe and non-NVMe mixing"},
        {"252:13,252:0", true, ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.drives) + (k.hddSsdMixAllowed ? " mix allowed" : ""));
        Controller c(fixtureWith("fresh.json", [&](json& ctrl) { ctrl["staticInfo"]["ssdHddMixInLd"] = k.hddSsdMixAllowed; }));
        vdtest::Run r = c.run(std::string("/c0 add vd r1 drives=") + k.drives);
        if (k.message.empty()) {
            EXPECT_EQ(r.exitCode, 0) << r.out;
            EXPECT_EQ(c.state()["virtualDrives"].size(), 1u);
            continue;
        }
        EXPECT_EQ(r.exitCode, 16) << r.out;
        EXPECT_EQ(r.status["Status"], "Failure");
        EXPECT_EQ(r.status["Description"], k.message);
        json rows = r.response()["VD Information"];
        ASSERT_EQ(rows.size(), 1u) << r.out;
        EXPECT_EQ(rows[0]["ErrType"], "DCMD");
        EXPECT_EQ(rows[0]["Msg"], k.message);
        EXPECT_TRUE(c.state()["virtualDrives"].empty());
        EXPECT_EQ(driveRow(c, "e252/s13"), "UConf/Good");
    }
}

}  // namespace
