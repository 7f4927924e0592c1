// Commands that change virtual drives: delete and configuration clear,
// properties, preserved cache, bad-block tables and capacity expansion.
// Every change is followed by the show that proves it was kept.
#include "tests/e2e_vd/VdSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vdtest::column;
using vdtest::Controller;
using vdtest::json;
using vdtest::raidWith;
using vdtest::vdOf;

json driveState(const json& ctrl, int id)
{
    for (const json& d : ctrl["drives"])
        if (d["id"] == id)
            return d["state"];
    return json();
}

TEST(VdDelete, OneAndAListWithTheBootDeviceCheck)
{
    Controller c(raidWith([](json& ctrl) { ctrl["virtualDrives"][2]["bootSector"] = "mbr"; }));
    // 2 holds a system, 5 does not exist; 1 goes.
    vdtest::Run r = c.run("/c0/v1,2,5 del");
    EXPECT_EQ(r.status["Status"], "Failure");
    EXPECT_EQ(r.status["Description"], "Delete VD failed");
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.rows(), json::parse(R"([
        {"VD": 1, "Status": "Success", "ErrType": "-", "ErrCd": "-", "ErrMsg": "-"},
        {"VD": 2, "Status": "Failed", "ErrType": "CLI", "ErrCd": 255,
         "ErrMsg": "VD has OS/FS. Use 'force' option to delete, any existing data on the VD will be lost."},
        {"VD": 5, "Status": "Failed", "ErrType": "CLI", "ErrCd": 255, "ErrMsg": "Invalid VD number"}])"));
    EXPECT_EQ(column(c.run("/c0/vall show").response()["Virtual Drives"], "DG/VD"), json({"0/0", "1/2"}));

    // force skips the check; the drive group goes with its last VD and its
    // drives return to unconfigured good.
    vdtest::Run forced = c.run("/c0/v2 delete force");
    EXPECT_EQ(forced.exitCode, 0);
    EXPECT_EQ(forced.status["Description"], "Delete VD succeeded");
    json ctrl = c.state();
    EXPECT_TRUE(vdOf(ctrl, 2).is_null());
    EXPECT_EQ(driveState(ctrl, 14), "UGood");
    EXPECT_EQ(driveState(ctrl, 15), "UGood");
    EXPECT_EQ(column(c.run("/c0/vall show").response()["Virtual Drives"], "DG/VD"), json({"0/0"}));
}

TEST(VdDelete, AllOfThemAndThenNone)
{
    Controller c(raidWith([](json& ctrl) { ctrl["virtualDrives"][1]["exposed"] = false; }));
    // 1 is not exposed to the host: its boot sector cannot be read.
    vdtest::Run refused = c.run("/c0/vall del");
    EXPECT_EQ(refused.exitCode, 255);
    EXPECT_EQ(column(refused.rows(), "Status"), json({"Success", "Failed", "Success"}));
    EXPECT_EQ(refused.rows()[1]["ErrMsg"],
              "Boot partition cannot be read for VD. Use 'force' option to delete, any existing data on the VD will "
              "be lost.");
    EXPECT_EQ(c.run("/c0/vall del force").exitCode, 0);
    json ctrl = c.state();
    EXPECT_TRUE(ctrl["virtualDrives"].empty());
    EXPECT_TRUE(ctrl["driveGroups"].empty());
    for (int id : {10, 11, 12, 13, 14, 15})
        EXPECT_EQ(driveState(ctrl, id), "UGood") << id;
    vdtest::Run none = c.run("/c0/vall del");
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.status["Description"], "No VDs have been configured.");
}

TEST(VdDelete, PreservedCacheIsTheFirmwaresRefusalAndDiscardCacheNeedsTheCapability)
{
    Controller c(raidWith([](json& ctrl) { ctrl["virtualDrives"][1]["preservedCache"] = true; }));
    vdtest::Run r = c.run("/c0/v1 del force");
    EXPECT_EQ(r.exitCode, 20);   // the refusal's status
    EXPECT_EQ(r.rows()[0]["Status"], "Failed");
    EXPECT_EQ(r.rows()[0]["ErrType"], "DCMD");
    EXPECT_FALSE(vdOf(c.state(), 1).is_null());
    vdtest::Run discard = c.run("/c0/v1 del discardcache force");
    EXPECT_EQ(discard.exitCode, 0);
    EXPECT_TRUE(vdOf(c.state(), 1).is_null());

    Controller limited(raidWith([](json& ctrl) { ctrl["staticInfo"]["supportPurgeCacheOnLdDelete"] = false; }));
    vdtest::Run no = limited.run("/c0/v0 del discardcache force");
    EXPECT_EQ(no.status["Description"], "DiscardCache not supported on Virtual Drive.");
    EXPECT_EQ(no.exitCode, 255);
    EXPECT_FALSE(vdOf(limited.state(), 0).is_null());
}

TEST(VdDelete, ConfigurationClear)
{
    Controller c(raidWith([](json& ctrl) { ctrl["virtualDrives"][0]["bootSector"] = "gpt"; }));
    vdtest::Run refused = c.run("/c0 delete config");
    EXPECT_EQ(refused.status["Description"],
              "VD has OS/FS. Use 'force' option to delete, any existing data on the VD will be lost.");
    EXPECT_EQ(refused.exitCode, 255);
    EXPECT_EQ(c.state()["virtualDrives"].size(), 3u);

    // Without force the firmware keeps a configuration that is busy.
    Controller busy(raidWith([](json& ctrl) {
        ctrl["virtualDrives"][1]["operations"] = json::array({{{"type", "cc"}, {"progress", 10}}});
    }));
    vdtest::Run held = busy.run("/c0 delete config");
    EXPECT_EQ(held.status["Status"], "Failure");
    EXPECT_NE(held.exitCode, 0);
    EXPECT_EQ(busy.state()["virtualDrives"].size(), 3u);
    EXPECT_EQ(busy.run("/c0 delete config force").exitCode, 0);
    EXPECT_TRUE(busy.state()["virtualDrives"].empty());

    vdtest::Run cleared = c.run("/c0 delete config force");
    EXPECT_EQ(cleared.exitCode, 0);
    EXPECT_EQ(cleared.status["Description"], "Configuration cleared.");
    json ctrl = c.state();
    EXPECT_TRUE(ctrl["virtualDrives"].empty());
    EXPECT_TRUE(ctrl["spares"].empty());
    EXPECT_EQ(driveState(ctrl, 18), "UGood");   // the global spare is released
    EXPECT_EQ(driveState(ctrl, 19), "JBOD");    // pass-through drives stay
    EXPECT_EQ(c.run("/c0/dall show").status["Description"], "No Drive Group found.");
}

TEST(VdProperties, EachChangeIsCommittedAndShown)
{
    Controller c(raidWith());
    struct Case {
        const char* set;
        const char* property;
        const char* value;
    } cases[] = {
        {"wrcache=WT", "Write Cache Policy", "WT"},       {"wrcache=FWB", "Write Cache Policy", "AWB"},
        {"rdcache=NoRA", "Read Cache Policy", "NoRA"},    {"pdcache=Off", "Drive Write Cache Policy", "Off"},
        {"name=Archive-01", "Name", "Archive-01"},       {"autobgi=Off", "Auto BGI", "Off"},
        {"ps=None", "Power Saving Policy", "None"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.set);
        vdtest::Run r = c.run(std::string("/c0/v0 set ") + k.set);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.status["Status"], "Success");
        // The rows are shown also on success.
        EXPECT_EQ(r.rows(), json::array({{{"VD", 0}, {"Property", k.property}, {"Value", k.value},
                                          {"Status", "Success"}, {"ErrType", "-"}, {"ErrCd", "-"},
                                          {"ErrMsg", "-"}}}));
    }
    json vd = vdOf(c.state(), 0);
    EXPECT_EQ(vd["writePolicy"], "AWB");
    EXPECT_EQ(vd["readPolicy"], "NoRA");
    EXPECT_EQ(vd["diskCache"], "disabled");
    EXPECT_EQ(vd["name"], "Archive-01");
    EXPECT_EQ(vd["noAutoBgi"], true);
    EXPECT_EQ(vd["powerSavePolicy"], 1);
    json row = c.run("/c0/v0 show").response()["Virtual Drives"][0];
    EXPECT_EQ(row["Name"], "Archive-01");
    EXPECT_EQ(row["DefaultCache"], "NR,AWB");
}

// The values of the lines "<label> = <value>" of a text screen, in order.
std::vector<std::string> valuesOf(const std::string& out, const std::string& label)
{
    std::vector<std::string> values;
    const std::string head = label + " = ";
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(head, 0) == 0)
            values.push_back(line.substr(head.size()));
    return values;
}

// The write cache of drives as their own screen shows it.
std::vector<std::string> driveCaches(const Controller& c, const std::string& drives)
{
    return valuesOf(c.run("/c0/e252/" + drives + " show all", false).out, "Current Write Cache");
}

// The firmware applies a virtual drive's drive cache policy to the drives of
// its drive group: a set that says on or off turns their write cache on or
// off, default leaves them as they are, and drives that two virtual drives
// share (v0 and v1 on drive group 0) follow the latest set.
TEST(VdProperties, TheDriveCachePolicyReachesTheMemberDrives)
{
    using Caches = std::vector<std::string>;
    const Caches on4(4, "On"), off4(4, "Off"), on2(2, "On"), off2(2, "Off");
    Controller c(raidWith());
    ASSERT_EQ(driveCaches(c, "s0-5"), Caches(6, "On"));
    struct Step {
        const char* vd;
        const char* set;
        const char* policy;   // the virtual drive's "Drive Write Cache Policy" after it
        Caches group0;        // s0-3, drive group 0 (v0, v1)
        Caches group1;        // s4-5, drive group 1 (v2)
    } steps[] = {
        {"v2", "pdcache=off", "Disabled", on4, off2},
        {"v2", "pdcache=default", "Default", on4, off2},
        {"v2", "pdcache=on", "Enabled", on4, on2},
        {"v0", "pdcache=off", "Disabled", off4, on2},
        {"v1", "pdcache=on", "Enabled", on4, on2},
        {"v0", "wrcache=wt", "Disabled", off4, on2},
    };
    for (const Step& k : steps) {
        const std::string vd = std::string("/c0/") + k.vd;
        SCOPED_TRACE(vd + " set " + k.set);
        ASSERT_EQ(c.run(vd + " set " + k.set).exitCode, 0);
        EXPECT_EQ(valuesOf(c.run(vd + " show all", false).out, "Drive Write Cache Policy"), Caches{k.policy});
        EXPECT_EQ(driveCaches(c, "s0-3"), k.group0);
        EXPECT_EQ(driveCaches(c, "s4-5"), k.group1);
    }
    // Drives outside the drive groups keep theirs.
    EXPECT_EQ(driveCaches(c, "s6-9"), Caches(4, "On"));
}

// A drive whose cache cannot be changed keeps it, a set the firmware
// refuses changes no drive, and a creation applies its policy (given, or the
// controller's default for the drive type: off for SSDs).
TEST(VdProperties, TheDriveCacheFollowsOnlyWhatTheFirmwareTook)
{
    Controller fixed(raidWith([](json& ctrl) {
        ctrl["drives"][5]["writeCache"] = {{"current", true}, {"default", true}, {"changeable", false}};
    }));
    ASSERT_EQ(fixed.run("/c0/v2 set pdcache=off").exitCode, 0);
    EXPECT_EQ(driveCaches(fixed, "s4-5"), (std::vector<std::string>{"Off", "On"}));

    Controller refused(raidWith([](json& ctrl) { ctrl["faults"] = {{{"dcmd", "0x03040000"}, {"fwStatus", 2}}}; }));
    EXPECT_EQ(refused.run("/c0/v2 set pdcache=off").exitCode, 2);
    EXPECT_EQ(driveCaches(refused, "s4-5"), std::vector<std::string>(2, "On"));

    Controller fresh(vdtest::fixtureWith("fresh.json"));
    ASSERT_EQ(fresh.run("/c0 add vd r1 drives=252:0-1 pdcache=off").exitCode, 0);
    ASSERT_EQ(fresh.run("/c0 add vd r1 drives=252:12-13").exitCode, 0);
    ASSERT_EQ(fresh.run("/c0 add vd r0 drives=252:14 pdcache=off").exitCode, 0);
    EXPECT_EQ(driveCaches(fresh, "s0-2"), (std::vector<std::string>{"Off", "Off", "On"}));
    EXPECT_EQ(driveCaches(fresh, "s12-15"), (std::vector<std::string>{"Off", "Off", "Off", "On"}));
}

// A blank after "=" (the name a word of its own, plain or in quotes that
// reached the program): the word after it is the name.
TEST(VdProperties, ANameAfterABlankIsTheName)
{
    for (const char* line : {"/c0/v0 set name= abc", "/c0/v0 set name= \"abc\""}) {
        SCOPED_TRACE(line);
        Controller c(raidWith());
        vdtest::Run r = c.run(line);
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_EQ(r.rows(), json::array({{{"VD", 0}, {"Property", "Name"}, {"Value", "abc"}, {"Status", "Success"},
                                          {"ErrType", "-"}, {"ErrCd", "-"}, {"ErrMsg", "-"}}}));
        EXPECT_EQ(vdOf(c.state(), 0)["name"], "abc");
        EXPECT_EQ(c.run("/c0/v0 show").response()["Virtual Drives"][0]["Name"], "abc");
    }
}

TEST(VdProperties, RefusedValuesAndNumbers)
{
    Controller c(raidWith([](json& ctrl) { ctrl["staticInfo"]["supportCacheBypassModes"] = true; }));
    struct Case {
        const char* command;
        const char* message;
    } cases[] = {
        {"/c0/v0 set name=ABCDEFGHIJKLMNOP", "VD name cannot exceed 15 characters."},
        {"/c0/v0 set cachebypass=32", "Invalid CacheByPass value"},
        {"/c0/v7 set rdcache=RA", "Invalid VD number"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.command);
        vdtest::Run r = c.run(k.command);
        EXPECT_EQ(r.status["Status"], "Failure");
        // A refusal of the program's own exits with the command's code, 1.
        EXPECT_EQ(r.exitCode, 1);
        ASSERT_EQ(r.rows().size(), 1u);
        EXPECT_EQ(r.rows()[0]["ErrMsg"], k.message);
        EXPECT_EQ(r.rows()[0]["ErrType"], "CLI");
    }
    // A selection naming a drive that does not exist: the others are set,
    // the refused number has its row, and the run exits as for it.
    vdtest::Run mixed = c.run("/c0/v0,5 set wrcache=awb");
    EXPECT_EQ(mixed.status["Status"], "Failure");
    EXPECT_EQ(mixed.exitCode, 1);
    EXPECT_EQ(mixed.rows(), json::parse(R"([
        {"VD": 0, "Property": "Write Cache Policy", "Value": "AWB", "Status": "Success", "ErrType": "-",
         "ErrCd": "-", "ErrMsg": "-"},
        {"VD": 5, "Property": "-", "Value": "-", "Status": "Failed", "ErrType": "CLI", "ErrCd": 255,
         "ErrMsg": "Invalid VD number"}])"));
    EXPECT_EQ(c.run("/c0/v0 show").response()["Virtual Drives"][0]["DefaultCache"], "R,AWB");

    vdtest::Run names = c.run("/c0/v0,1 set name=a,b");
    EXPECT_EQ(names.exitCode, 255);
    ASSERT_EQ(names.rows().size(), 1u);
    EXPECT_EQ(names.rows()[0]["Value"], "b");
    EXPECT_EQ(names.rows()[0]["ErrMsg"], "Multiple names not accepted.");
    EXPECT_EQ(vdOf(c.state(), 0)["name"], "data0");

    Controller none(raidWith([](json& ctrl) {
        ctrl["virtualDrives"] = json::array();
        ctrl["driveGroups"] = json::array();
    }));
    vdtest::Run empty = none.run("/c0/vall set wrcache=WB");
    EXPECT_EQ(empty.status["Description"], "No VDs have been configured.");
    EXPECT_EQ(empty.exitCode, 255);
}

TEST(VdProperties, UnmapWithWriteSameUnmapIsOneCommit)
{
    Controller c(raidWith([](json& ctrl) { ctrl["staticInfo"]["supportLdWsUnmap"] = true; }));
    vdtest::Run r = c.run("/c0/v0 set unmap=on wsunmap=off");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.rows(), json::parse(R"([{"VD": 0, "Property": "Unmap/Writesame unmap", "Value": "On",
        "Status": "Success", "ErrType": "-", "ErrCd": "-", "ErrMsg": "SCSI Unmap Enable"}])"));
    EXPECT_EQ(vdOf(c.state(), 0)["propertyFlags"].get<int>() & 3, 1);

    Controller noWs(raidWith([](json& ctrl) { ctrl["staticInfo"]["supportLdWsUnmap"] = false; }));
    vdtest::Run refused = noWs.run("/c0/v0 set unmap=on wsunmap=on");
    EXPECT_EQ(refused.exitCode, 1);   // a refusal: the command's code
    EXPECT_EQ(refused.rows()[0]["Property"], "WSUnmap");
    EXPECT_EQ(refused.rows()[0]["ErrMsg"], "WriteSame Unmap not supported");
    EXPECT_FALSE(vdOf(noWs.state(), 0).contains("propertyFlags"));
}

// The firmware's reboot notice on the unmap commit counts as done; its own
// status 2 (refused) is a failed row, whatever the number.
TEST(VdProperties, UnmapIsDoneOnlyWithTheRebootNotice)
{
    struct Case {
        const char* what;
        json fault;
        int exitCode;
        const char* status;
        const char* message;
    };
    const Case cases[] = {
        {"refused", {{"fwStatus", 2}}, 2, "Failed", "Failed to set SCSI Unmap"},
        {"reboot notice", {{"fwStatus", 2}, {"extStatus", 2}}, 0, "Success", "Reboot the system"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        json fault = k.fault;
        fault["dcmd"] = "0x03040000";
        Controller c(raidWith([&fault](json& ctrl) { ctrl["faults"] = json::array({fault}); }));
        vdtest::Run r = c.run("/c0/v0 set unmap=on");
        EXPECT_EQ(r.exitCode, k.exitCode) << r.out;
        EXPECT_EQ(r.status["Status"], k.exitCode == 0 ? "Success" : "Failure");
        ASSERT_EQ(r.rows().size(), 1u) << r.out;
        EXPECT_EQ(r.rows()[0]["Status"], k.status);
        EXPECT_EQ(r.rows()[0]["ErrMsg"], k.message);
        // The emulated firmware acts on no injected answer.
        EXPECT_FALSE(vdOf(c.state(), 0).contains("propertyFlags"));
    }
    // A write cache the firmware refuses is a failed row too.
    Controller c(raidWith([](json& ctrl) { ctrl["faults"] = {{{"dcmd", "0x03040000"}, {"fwStatus", 2}}}; }));
    vdtest::Run r = c.run("/c0/v0 set wrcache=wt");
    EXPECT_EQ(r.exitCode, 2) << r.out;   // the refusal's status
    EXPECT_EQ(r.rows()[0]["Status"], "Failed");
    EXPECT_EQ(vdOf(c.state(), 0)["writePolicy"], "WB");
}

TEST(VdPreservedCache, ShownClearedAndTheOfflineDriveDeletedWithForce)
{
    Controller c(raidWith([](json& ctrl) {
        ctrl["dynamicInfo"]["preservedCachePresent"] = true;
        ctrl["missingPreservedCache"] = json::array({5});
        ctrl["virtualDrives"][1]["preservedCache"] = true;
        ctrl["virtualDrives"][1]["state"] = "OfLn";
    }));
    vdtest::Run show = c.run("/c0 show preservedcache");
    EXPECT_EQ(show.exitCode, 0);
    EXPECT_EQ(show.response(), json::parse(R"([{"VD": 5, "Size": "-", "State": "Missing"},
        {"VD": 1, "Size": "953.674 GiB", "State": "Offline"}])"));

    vdtest::Run other = c.run("/c0/v0 delete preservedcache");
    EXPECT_EQ(other.exitCode, 0);
    EXPECT_EQ(other.status["Description"], "No Virtual Drive has Preserved Cache Data.");

    vdtest::Run cleared = c.run("/c0/vall delete preservedcache force");
    EXPECT_EQ(cleared.exitCode, 0);
    EXPECT_EQ(cleared.status["Description"], "Preserved cache data cleared and offline VD deleted.");
    json ctrl = c.state();
    EXPECT_TRUE(ctrl["missingPreservedCache"].empty());
    EXPECT_TRUE(vdOf(ctrl, 1).is_null());
    EXPECT_EQ(c.run("/c0 show preservedcache").status["Description"], "No Virtual Drive has Preserved Cache Data.");
}

// The lists of the virtual drives that hold preserved cache (missing, then
// present) are read before anything is cleared: either read failing fails
// the command, whatever the answer, and nothing is cleared.
TEST(VdPreservedCache, AListThatCannotBeReadFailsTheCommand)
{
    const auto withCache = [](json& ctrl) {
        ctrl["missingPreservedCache"] = json::array({7});
        ctrl["virtualDrives"][1]["preservedCache"] = true;
    };
    // Which of the query-list requests (0x00010000) ask for the two lists:
    // query type 0x43 in mailbox byte 0, the list in byte 4.
    std::vector<int> positions;
    {
        Controller clean(raidWith(withCache));
        const std::string log = clean.system().dir().file("requests.jsonl");
        clean.system().run("marnexa2", {"/c0/vall", "delete", "preservedcache", "force", "j"},
                           {{"VT8_EMULATOR_LOG", log}});
        int seen = 0;
        for (const json& e : e2e::requestLog(log)) {
            if (e.value("kind", "") != "dcmd" || e.value("opcode", "") != "0x00010000")
                continue;
            const std::string mbox = e.value("mbox", "");
            if (mbox.compare(0, 2, "43") == 0)
                positions.push_back(seen);
            ++seen;
        }
    }
    ASSERT_EQ(positions.size(), 2u);
    // The command says why (the failure's decoded text, or which list it
    // lacks where the firmware's status decodes to none) and exits with the
    // failed read's status.
    struct Answer {
        json fault;
        int exitCode;
        const char* description;
    };
    const char* const unread = "Failed to retrieve the list of Virtual Drives with Preserved Cache Data.";
    const Answer answers[] = {
        {{{"errno", "EIO"}}, 5, "The error returned is 0x5 "},
        {{{"iocStatus", "0x0004"}}, 4,
         "IOC Status: An internal IOC hardware problem exists or a processing error has occurred"},
        {{{"fwStatus", 2}}, 2, unread},
        {{{"fwStatus", 3}}, 3, unread},
        {{{"fwStatus", "0x0C"}}, 12, "The requested command is not supported for the Virtual Drive. "},
    };
    for (const char* line : {"/c0/vall delete preservedcache force", "/c0/v7 delete preservedcache",
                             "/c0/v1 delete preservedcache"}) {
        for (int position : positions) {
            for (const Answer& answer : answers) {
                json fault = {{"dcmd", "0x00010000"}, {"once", true}, {"skip", position}};
                fault.update(answer.fault);
                Controller c(raidWith([&](json& ctrl) {
                    withCache(ctrl);
                    ctrl["faults"] = json::array({fault});
                }));
                vdtest::Run r = c.run(line);
                const std::string label = std::string(line) + " " + fault.dump();
                EXPECT_EQ(r.exitCode, answer.exitCode) << label;
                EXPECT_EQ(r.status["Status"], "Failure") << label;
                EXPECT_EQ(r.status["Description"], answer.description) << label;
                json ctrl = c.state();
                EXPECT_EQ(ctrl["missingPreservedCache"], json::array({7})) << label;
                EXPECT_EQ(vdOf(ctrl, 1)["preservedCache"], true) << label;
                EXPECT_EQ(c.run("/c0 show preservedcache").response().size(), 2u) << label;
            }
        }
    }
}

TEST(VdBadBlocks, ShownAndCleared)
{
    Controller c(raidWith([](json& ctrl) {
        ctrl["virtualDrives"][0]["badBlocks"] = true;
        ctrl["virtualDrives"][0]["badBlockCount"] = 7;
        ctrl["virtualDrives"][0]["correctedBlocks"] = 12;
    }));
    vdtest::Run show = c.run("/c0/v0,9 show bbmt");
    EXPECT_EQ(show.status["Status"], "Failure");
    EXPECT_NE(show.exitCode, 0);
    EXPECT_EQ(show.response()["VD Bad Block Management Table"], json::parse(R"([
        {"VD": 0, "Name": "data0", "Corrected entries": 12, "Uncorrected entries": 7}])"));
    EXPECT_EQ(show.rows()[0]["ErrMsg"], "Invalid VD number");

    vdtest::Run del = c.run("/c0/v0,1 delete bbmt");
    EXPECT_EQ(del.status["Status"], "Failure");
    EXPECT_NE(del.exitCode, 0);
    EXPECT_EQ(del.response()["VD Bad Block Management Table"][0]["Status"], "Success");
    EXPECT_EQ(del.rows()[0]["ErrMsg"], "VD BBM table is empty");
    EXPECT_EQ(c.run("/c0/v0 show bbmt").response()["VD Bad Block Management Table"][0]["Uncorrected entries"], 0);
    EXPECT_EQ(vdOf(c.state(), 0)["badBlocks"], false);
}

TEST(VdExpansion, ByPercentageIntoFreeSpace)
{
    Controller c(raidWith());
    vdtest::Run info = c.run("/c0/vall show expansion");
    EXPECT_EQ(info.exitCode, 0);
    json table = info.response()["EXPANSION INFORMATION"];
    EXPECT_EQ(column(table, "FSpace"), json({"Y", "Y", "Y"}));
    EXPECT_EQ(table[0]["NoArrExp"], "687.652 GiB");
    // Virtual drive 1 ends where the free extent starts: the space after it
    // is what the expansion below offers.
    EXPECT_EQ(table[1], json::parse(R"({"VD": 1, "Size": "953.674 GiB", "FSpace": "Y", "NoArrExp": "687.652 GiB",
        "WithArrExp": "-", "Status": "-"})"));

    for (const char* bad : {"percent=0", "percent=101"}) {
        vdtest::Run r = c.run(std::string("/c0/v1 expand ") + bad);
        EXPECT_EQ(r.status["Description"], "Online Capacity Expansion should be between 1 and 100.");
        EXPECT_EQ(r.exitCode, 255);
    }
    vdtest::Run r = c.run("/c0/v1 expand percent=50");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.status["Description"], "expansion operation succeeded");
    EXPECT_EQ(r.response()["EXPANSION RESULT"], json::parse(R"([{"VD": 1, "Size": "953.674 GiB",
        "FreSpc": "687.652 GiB", "ReqPercent": 50, "AbsUsrSz": "343.826 GiB", "NewSize": "1.267 TiB",
        "NoArrExp": "687.652 GiB"}])"));
    EXPECT_EQ(vdOf(c.state(), 1)["operations"][0]["type"], "oce");
    EXPECT_EQ(c.run("/c0/v1 show oce").response()["VD Operation Status"][0]["Status"], "In Progress");
    // While it runs the firmware refuses a second one.
    vdtest::Run again = c.run("/c0/v1 expand");
    EXPECT_EQ(again.exitCode, 26);   // the refusal's status
    EXPECT_EQ(again.rows()[0]["Status"], "Failed");

    // Once over, the virtual drive has grown by what the row said and the
    // rest of the free space is left.
    for (int i = 0; i < 10; ++i)
        c.run("/c0/v1 show oce");
    EXPECT_EQ(c.run("/c0/v1 show").response()["Virtual Drives"][0]["Size"], "1.267 TiB");
    EXPECT_EQ(c.run("/c0/v0 show").response()["Virtual Drives"][0]["Size"], "9.313 TiB");
    EXPECT_EQ(c.run("/c0 show freespace").response()["Response Data"]["Free Space Details"][0]["Size"],
              "343.826 GiB");
}

TEST(VdExpansion, ARaid1GrowsByOneDriveOfTheLargerArray)
{
    // Drive group 1 (RAID 1 of drives 14 and 15) uses 1875100000 blocks of
    // each drive; its smaller drive holds 1875385008 blocks, 915715 whole
    // MiB. A mirror holds one drive's worth: 915715 MiB, of which virtual
    // drive 2 (1875000000 blocks, 915527.34375 MiB) uses all but
    // 187.65625 MiB. Without growing the array 100000 blocks are free.
    Controller c(raidWith([](json& ctrl) { ctrl["driveGroups"][1]["arraySizeBlocks"] = 1875100000; }));
    vdtest::Run info = c.run("/c0/v2 show expansion");
    EXPECT_EQ(info.exitCode, 0);
    EXPECT_EQ(info.response()["EXPANSION INFORMATION"], json::parse(R"([{"VD": 2, "Size": "894.069 GiB",
        "FSpace": "Y", "NoArrExp": "48.828 MiB", "WithArrExp": "187.656 MiB", "Status": "-"}])"));
}

TEST(VdExpansion, ByAddedDrives)
{
    // Drive 16 (252:6) a SAS SSD like the RAID 1 group's drives; 252:7 stays
    // an NVMe drive, which may not join them.
    Controller c(raidWith([](json& ctrl) {
        for (json& d : ctrl["drives"])
            if (d["id"] == 16)
                d.update({{"interface", "SAS"}, {"linkSpeed", "12.0Gb/s"}, {"sasAddress", "0x5000C50090000040"}});
    }));
    vdtest::Run several = c.run("/c0/vall expand drives=252:6");
    EXPECT_EQ(several.status["Description"], "Multiple VDs specified. OCE not allowed");
    EXPECT_EQ(several.exitCode, 255);
    vdtest::Run missing = c.run("/c0/v2 expand drives=252:20");
    EXPECT_EQ(missing.status["Description"], "Failed to access PD");
    EXPECT_EQ(missing.exitCode, 255);

    vdtest::Run mixed = c.run("/c0/v2 expand drives=252:7");
    EXPECT_NE(mixed.exitCode, 0);
    ASSERT_EQ(mixed.rows().size(), 1u) << mixed.out;
    const std::string why = mixed.rows()[0]["ErrMsg"];
    EXPECT_EQ(why, "Mixing of the PD type is not supported. Add the same type of PD(s) to perform the operation. "
                   "NVMe and non-NVMe mixing");
    EXPECT_EQ(driveState(c.state(), 17), "UGood");

    vdtest::Run r = c.run("/c0/v2 expand drives=252:6");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.response()["EXPANSION RESULT"], json::parse(R"([{"VD": 2, "Operation": "OCE", "Status": "Success",
        "ErrType": "-", "ErrCd": "-", "ErrMsg": "-"}])"));
    EXPECT_EQ(driveState(c.state(), 16), "Onln");
    vdtest::Run drives = c.run("/c0/v2 show ocedriveinfo");
    EXPECT_EQ(drives.exitCode, 0);
    EXPECT_EQ(column(drives.response()["Virtual Drives"][0]["Ongoing OCE PDs"], "EID:Slt"),
              json({"252:4", "252:5", "252:6"}));
}

// The drive group of free-space.json: a RAID 5 of four 8 TB disks whose
// arrays keep 5722045 MiB of each (16.370 TiB of data); virtual drive 0
// holds the first 2000 GiB of each drive (5.859 TiB), the rest is free.
json freeSpaceWith(const std::function<void(json& ctrl)>& edit = nullptr)
{
    return vdtest::fixtureWith("free-space.json", edit);
}

// Progress reads until the virtual drive runs no operation.
void readUntilIdle(const Controller& c, int vd)
{
    for (int i = 0; i < 12 && !vdOf(c.state(), vd)["operations"].empty(); ++i)
        c.run("/c0/v" + std::to_string(vd) + " show oce");
    ASSERT_TRUE(vdOf(c.state(), vd)["operations"].empty()) << vdOf(c.state(), vd).dump();
}

TEST(VdExpansion, WithoutAPercentageIntoAllTheFreeSpace)
{
    Controller c(freeSpaceWith());
    vdtest::Run r = c.run("/c0/v0 expand");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.status["Description"], "expansion operation succeeded");
    EXPECT_EQ(r.response()["EXPANSION RESULT"], json::parse(R"([{"VD": 0, "Size": "5.859 TiB",
        "FreSpc": "10.511 TiB", "ReqPercent": 100, "AbsUsrSz": "10.511 TiB", "NewSize": "16.370 TiB",
        "NoArrExp": "10.511 TiB"}])"));
    vdtest::Run running = c.run("/c0/v0 show oce");
    EXPECT_EQ(running.response()["VD Operation Status"][0]["Status"], "In Progress");

    // Over, the virtual drive fills its arrays: nothing is free, and the
    // firmware refuses a further expansion for want of free space.
    readUntilIdle(c, 0);
    EXPECT_EQ(c.run("/c0/v0 show").response()["Virtual Drives"][0]["Size"], "16.370 TiB");
    EXPECT_EQ(vdOf(c.state(), 0)["blocksPerDrive"], 5722045ull * 2048);
    vdtest::Run again = c.run("/c0/v0 expand");
    EXPECT_EQ(again.exitCode, 41);   // the refusal's status
    ASSERT_EQ(again.rows().size(), 1u) << again.out;
    EXPECT_EQ(again.rows()[0]["ErrMsg"],
              "The requested operation is not possible because there is no configurable free space within the Drive Group.");
    EXPECT_TRUE(vdOf(c.state(), 0)["operations"].empty());
}

TEST(VdExpansion, WithoutAPercentageAfterGrowingTheArray)
{
    Controller c(freeSpaceWith());
    vdtest::Run r = c.run("/c0/v0 expand expandvdandarray");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.response()["EXPANSION RESULT"], json::parse(R"([{"VD": 0, "Size": "5.859 TiB",
        "FreSpc": "15.972 TiB", "ReqPercent": 100, "AbsUsrSz": "15.972 TiB", "NewSize": "21.832 TiB",
        "NoArrExp": "-"}])"));
    // The arrays now keep each disk's coerced size.
    EXPECT_EQ(c.state()["driveGroups"][0]["arraySizeBlocks"], 15628052480u);
    readUntilIdle(c, 0);
    EXPECT_EQ(c.run("/c0/v0 show").response()["Virtual Drives"][0]["Size"], "21.832 TiB");
    EXPECT_EQ(vdOf(c.state(), 0)["blocksPerDrive"], 15628052480u);

    // When the firmware refuses the expansion after the array grew, the
    // array keeps its growth and the result says so beside the refusal.
    Controller refused(freeSpaceWith([](json& ctrl) {
        ctrl["faults"] = json::array({{{"dcmd", "0x03070100"}, {"fwStatus", 12}}});
    }));
    vdtest::Run f = refused.run("/c0/v0 expand expandvdandarray");
    EXPECT_EQ(f.exitCode, 12) << f.out;   // the refusal's status
    ASSERT_EQ(f.rows().size(), 1u) << f.out;
    EXPECT_EQ(f.rows()[0]["Status"], "Failed");
    EXPECT_EQ(f.rows()[0]["ErrCd"], 12);
    EXPECT_FALSE(f.response().contains("EXPANSION RESULT"));
    EXPECT_EQ(f.response()["ARRAY EXPANSION RESULT"], json::parse(R"([{"VD": 0, "Status": "Success",
        "ErrType": "-", "ErrCd": "-", "ErrMsg": "-"}])"));
    EXPECT_EQ(refused.state()["driveGroups"][0]["arraySizeBlocks"], 15628052480u);
    EXPECT_TRUE(vdOf(refused.state(), 0)["operations"].empty());
    json table = refused.run("/c0/v0 show expansion").response()["EXPANSION INFORMATION"];
    EXPECT_EQ(table[0]["NoArrExp"], "15.972 TiB");
}

// What the emulated firmware checks before an expansion into free space:
// the virtual drive is optimal and grows by at least a block. Each refusal
// is the virtual drive's row and starts nothing.
TEST(VdExpansion, TheFirmwareRefusesWhatCannotGrow)
{
    const struct {
        const char* name;
        std::function<void(json&)> edit;
        int errCd;
        const char* errMsg;
    } cases[] = {
        {"degraded",
         [](json& ctrl) {
             ctrl["drives"][3]["state"] = "Offln";
             ctrl["driveGroups"][0]["state"] = "Dgrd";
             ctrl["virtualDrives"][0]["state"] = "Dgrd";
         },
         0x14, "The requested operation is not possible because the Virtual Drive is in the wrong state."},
        {"filling its arrays",
         [](json& ctrl) {
             ctrl["virtualDrives"][0]["blocksPerDrive"] = 5722045ull * 2048;
             ctrl["virtualDrives"][0]["sizeBlocks"] = 3ull * 5722045 * 2048;
         },
         0x29, "The requested operation is not possible because there is no configurable free space within the Drive Group."},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Controller c(freeSpaceWith(k.edit));
        vdtest::Run r = c.run("/c0/v0 expand");
        EXPECT_EQ(r.exitCode, k.errCd) << r.out;
        ASSERT_EQ(r.rows().size(), 1u) << r.out;
        EXPECT_EQ(r.rows()[0]["ErrCd"], k.errCd);
        EXPECT_EQ(r.rows()[0]["ErrMsg"], k.errMsg);
        EXPECT_TRUE(vdOf(c.state(), 0)["operations"].empty());
    }
}

// The virtual drive cannot be read when the expansion is prepared: nothing
// is started, and its show says so.
TEST(VdExpansion, AFailedVirtualDriveReadStartsNothing)
{
    Controller clean(raidWith());
    const json shown = clean.run("/c0/v1 show oce").response();
    Controller c(raidWith([](json& ctrl) {
        ctrl["faults"] = json::array({{{"dcmd", "0x03030000"}, {"skip", 1}, {"once", true}, {"errno", "EIO"}}});
    }));
    vdtest::Run r = c.run("/c0/v1 expand percent=50");
    EXPECT_EQ(r.exitCode, 5) << r.out;   // the failed read's errno
    EXPECT_EQ(r.status["Status"], "Failure");
    EXPECT_FALSE(r.response().contains("EXPANSION RESULT")) << r.out;
    EXPECT_FALSE(vdOf(c.state(), 1).contains("operations"));
    json after = c.state(), expected = clean.state();
    after.erase("faults");
    expected.erase("faults");
    EXPECT_TRUE(after == expected) << "the state changed";
    EXPECT_EQ(c.run("/c0/v1 show oce").response(), shown);
}

// A drive-information read that fails before an expansion is sent fails the
// command with that read's failure, for every kind of failure: the drive is
// never taken for missing, left out of the smallest size or sent as device
// 0xFFFF. The faults stand from the given request on: the one after six
// passed is drive 15 (252:5, the smaller drive of drive group 1), after two
// drive 11 (252:1, of virtual drive 1's group), after seven drive 16.
TEST(Expansion, AFailedDriveReadBeforeTheRequestFailsWithThatRead)
{
    struct Form {
        const char* line;
        int skip;
        const char* key;   // the member naming the object in the row
        int object;
        const char* show;  // the show that proves nothing changed
    } forms[] = {
        {"/c0/d1 expand", 6, "DG", 1, "/c0/d1 show"},
        {"/c0/v1 expand percent=50", 2, "VD", 1, "/c0/v1 show oce"},
        {"/c0/v2 expand drives=252:6", 7, "VD", 2, "/c0/v2 show"},
    };
    for (const Form& f : forms) {
        Controller clean(raidWith());
        const json shown = clean.run(f.show).response();
        for (const e2e::FailureKind& k : e2e::failureKinds()) {
            SCOPED_TRACE(std::string(f.line) + ", " + k.name);
            json fault = k.fault;
            fault["dcmd"] = "0x02010000";
            fault["skip"] = f.skip;
            Controller c(raidWith([&fault](json& ctrl) { ctrl["faults"] = json::array({fault}); }));
            vdtest::Run r = c.run(f.line);
            EXPECT_EQ(r.exitCode, k.code) << r.out;   // the failed read's status
            EXPECT_EQ(r.status["Status"], "Failure");
            EXPECT_FALSE(r.response().contains("EXPANSION RESULT")) << r.out;
            ASSERT_EQ(r.rows().size(), 1u) << r.out;
            const json row = r.rows()[0];
            EXPECT_EQ(row[f.key], f.object);
            EXPECT_EQ(row["Status"], "Failed");
            EXPECT_EQ(row["ErrType"], k.type);
            EXPECT_EQ(row["ErrCd"], k.code);
            if (k.msg) {
                EXPECT_EQ(row["ErrMsg"], k.msg);
            }

            // Apart from the fault's own count, the state is as it was, and
            // the show (without the fault) says so.
            json after = c.state(), expected = clean.state();
            after.erase("faults");
            expected.erase("faults");
            EXPECT_TRUE(after == expected) << "the state changed";
            json cleared = json::parse(c.system().dir().read("state.json"));
            cleared["controllers"][0].erase("faults");
            c.system().dir().write("state.json", cleared.dump());
            EXPECT_EQ(c.run(f.show).response(), shown);
        }
    }
}

}  // namespace
