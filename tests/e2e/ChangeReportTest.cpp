// A change reports every object it was asked for, whatever read fails after
// it: each virtual drive and hot spare of one add vd (made, or not made with
// why), each drive an auto-configuration made JBOD, the patrol-read option
// whose configuration read failed; and a status block that reads Failure
// never carries a success sentence. Each run is followed by the show that
// proves what persisted.
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

struct ChangeRun {
    int exitCode = -1;
    json doc;      // the one controller document
    json state;    // the first controller of the state file afterwards
    std::string out;
};

ChangeRun change(const e2e::System& sys, std::vector<std::string> args, const std::map<std::string, std::string>& env = {})
{
    args.push_back("J");
    vttest::RunResult r = sys.run("marnexa2", args, env);
    ChangeRun run;
    run.exitCode = r.exitCode;
    run.out = r.out;
    json doc = e2e::parseDocument(r.out);
    if (doc.contains("Controllers") && doc["Controllers"].size() == 1)
        run.doc = doc["Controllers"][0];
    run.state = json::parse(sys.dir().read("state.json"))["controllers"][0];
    return run;
}

// The response data of a show on the same state file.
json shown(const e2e::System& sys, std::vector<std::string> args)
{
    args.push_back("J");
    json doc = e2e::parseDocument(sys.run("marnexa2", args).out);
    return doc["Controllers"][0].value("Response Data", json::object());
}

std::string description(const ChangeRun& r) { return r.doc["Command Status"].value("Description", ""); }

bool saysSuccess(const std::string& text)
{
    return std::regex_search(text, std::regex("success|succeeded|successful", std::regex::icase));
}

json vdTable(const ChangeRun& r) { return r.doc["Response Data"].value("VD Information", json::array()); }

std::string driveState(const e2e::System& sys, const std::string& place)
{
    for (const json& row : shown(sys, {"/c0/eall/sall", "show"}).value("Drive Information", json::array()))
        if (row.value("EID:Slt", "") == place)
            return row.value("State", "");
    return "";
}

// Two sizes on new drives; the configuration read again after the first
// commit fails: the first virtual drive is made and reported, the second has
// a row that says it was not made and why, the description says what was
// made, and the exit status is the read's.
TEST(ChangeReport, AddVdReportsTheSecondSizeWhenTheReReadFails)
{
    const struct {
        const char* what;
        json answer;
        int code;
        const char* why;
    } cases[] = {
        {"firmware status 3", {{"fwStatus", 3}}, 3, "Failed to retrieve configuration."},
        {"EIO", {{"errno", "EIO"}}, 5, "Failed to retrieve configuration. The error returned is 0x5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        json fault = c.answer;
        fault["dcmd"] = "0x04010000";
        fault["once"] = true;
        fault["skip"] = 1;
        e2e::System sys(e2e::withFaults(e2e::fixture("fresh.json"), json::array({fault})));
        ChangeRun r = change(sys, {"/c0", "add", "vd", "r1", "size=1GiB,1GiB", "drives=252:3,4"});
        EXPECT_EQ(r.exitCode, c.code) << r.out;
        EXPECT_EQ(r.doc["Command Status"]["Status"], "Failure");
        EXPECT_EQ(description(r), std::string("1 of 2 VDs created. ") + c.why);
        EXPECT_FALSE(saysSuccess(description(r)));
        ASSERT_EQ(vdTable(r).size(), 2u) << r.out;
        EXPECT_EQ(vdTable(r)[0]["Status"], "Success");
        EXPECT_EQ(vdTable(r)[0]["VDID"], 0);
        const json second = vdTable(r)[1];
        EXPECT_EQ(second["Status"], "Failed");
        EXPECT_EQ(second["VDID"], "-");
        EXPECT_EQ(second["VDSize"], "1.000 GiB");
        EXPECT_EQ(second["ErrCd"], c.code);
        EXPECT_EQ(second["Msg"], c.why);
        // One virtual drive persisted, as reported.
        EXPECT_EQ(r.state["virtualDrives"].size(), 1u);
        EXPECT_EQ(shown(sys, {"/c0", "show"}).value("VD LIST", json::array()).size(), 1u);
    }
}

// Three sizes on new drives, the last one "remaining": the drive group's
// free space, which that size is, cannot be read (the fifth logical-unit
// read of the command fails). The two virtual drives made are reported, the
// third has a row that names the read that failed, never an invalid size,
// the exit status is that read's, and two virtual drives persisted.
TEST(ChangeReport, AddVdNamesTheReadTheRemainingSizeNeeded)
{
    const struct {
        json answer;
        int code;
        const char* type;
    } cases[] = {
        {{{"errno", "EIO"}}, 5, "IOCTL"},
        {{{"fwStatus", 3}}, 3, "DCMD"},
        {{{"fwStatus", 7}}, 7, "DCMD"},
    };
    const std::string read = "Could not read the drive group's free space";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.dump());
        json fault = c.answer;
        fault["dcmd"] = "0x02020000";
        fault["once"] = true;
        fault["skip"] = 4;
        e2e::System sys(e2e::withFaults(e2e::fixture("fresh.json"), json::array({fault})));
        ChangeRun r = change(sys, {"/c0", "add", "vd", "r1", "size=1GiB,2GiB,remaining", "drives=252:3,4"});
        EXPECT_EQ(r.exitCode, c.code) << r.out;
        EXPECT_EQ(r.doc["Command Status"]["Status"], "Failure");
        EXPECT_EQ(description(r).rfind("2 of 3 VDs created. " + read, 0), 0u) << description(r);
        ASSERT_EQ(vdTable(r).size(), 3u) << r.out;
        EXPECT_EQ(vdTable(r)[0]["Status"], "Success");
        EXPECT_EQ(vdTable(r)[1]["Status"], "Success");
        const json third = vdTable(r)[2];
        EXPECT_EQ(third["Status"], "Failed");
        EXPECT_EQ(third["VDSize"], "-");
        EXPECT_EQ(third["ErrType"], c.type);
        EXPECT_EQ(third["ErrCd"], c.code);
        EXPECT_EQ(third["Msg"].get<std::string>().rfind(read, 0), 0u) << third.dump();
        EXPECT_EQ(r.state["virtualDrives"].size(), 2u);
        EXPECT_EQ(shown(sys, {"/c0", "show"}).value("VD LIST", json::array()).size(), 2u);
    }
}

// "remaining" as the first size on the drives of a group: when the group's
// free space cannot be read, nothing is sent; the virtual drive and the hot
// spare each have a row that says why, and the command exits with the
// read's status.
TEST(ChangeReport, AddVdInAGroupWhoseFreeSpaceCannotBeReadSendsNothing)
{
    e2e::System sys(e2e::fixture("fresh.json"));
    ASSERT_EQ(change(sys, {"/c0", "add", "vd", "r1", "size=1GiB", "drives=252:3,4"}).exitCode, 0);
    json state = json::parse(sys.dir().read("state.json"));
    state["controllers"][0]["faults"] = json::array({{{"dcmd", "0x02020000"}, {"errno", "EIO"}, {"once", true}}});
    sys.dir().write("state.json", state.dump());
    ChangeRun r = change(sys, {"/c0", "add", "vd", "r1", "size=remaining", "drives=252:3,4", "hotspare=252:5"});
    EXPECT_EQ(r.exitCode, 5) << r.out;
    const std::string why = "Could not read the drive group's free space: The error returned is 0x5";
    EXPECT_EQ(description(r), why + ".");
    ASSERT_EQ(vdTable(r).size(), 2u) << r.out;
    EXPECT_EQ(vdTable(r)[0]["Status"], "Failed");
    EXPECT_EQ(vdTable(r)[0]["Msg"], why + ".");
    EXPECT_EQ(vdTable(r)[0]["ErrCd"], 5);
    EXPECT_EQ(vdTable(r)[1]["Status"], "Failed");
    EXPECT_EQ(vdTable(r)[1]["Msg"], why + ", Failed assigning Hot Spare, Eid:Sid(252:5).");
    EXPECT_EQ(r.state["virtualDrives"].size(), 1u);
    EXPECT_TRUE(r.state["spares"].empty());
    EXPECT_EQ(shown(sys, {"/c0", "show"}).value("VD LIST", json::array()).size(), 1u);
    EXPECT_EQ(driveState(sys, "252:5"), "UConf");
}

// Two sizes and a hot spare; the configuration read before the spare fails:
// both virtual drives are made, the spare is not, and its row says so with
// the read's status, which the command exits with.
TEST(ChangeReport, AddVdReportsTheSpareNotAssigned)
{
    json fault = {{"dcmd", "0x04010000"}, {"errno", "EIO"}, {"once", true}, {"skip", 1}};
    e2e::System sys(e2e::withFaults(e2e::fixture("fresh.json"), json::array({fault})));
    ChangeRun r = change(sys, {"/c0", "add", "vd", "r0", "size=10GiB,20GiB", "name=a,b", "drives=252:0-1",
                         "hotspare=252:2"});
    EXPECT_EQ(r.exitCode, 5) << r.out;
    EXPECT_EQ(r.doc["Command Status"]["Status"], "Failure");
    EXPECT_EQ(description(r), "2 of 2 VDs created, 0 of 1 Hot Spares assigned. Failed to retrieve configuration. "
                              "The error returned is 0x5");
    ASSERT_EQ(vdTable(r).size(), 3u) << r.out;
    EXPECT_EQ(vdTable(r)[0]["Status"], "Success");
    EXPECT_EQ(vdTable(r)[2]["Status"], "Success");
    const json spare = vdTable(r)[1];
    EXPECT_EQ(spare["Status"], "Failed");
    EXPECT_EQ(spare["VDID"], 0);
    EXPECT_EQ(spare["ErrCd"], 5);
    EXPECT_EQ(spare["Msg"], "Failed to retrieve configuration. The error returned is 0x5, Failed assigning Hot Spare, "
                            "Eid:Sid(252:2).");
    EXPECT_TRUE(r.state["spares"].empty());
    EXPECT_EQ(shown(sys, {"/c0", "show"}).value("VD LIST", json::array()).size(), 2u);
    EXPECT_EQ(driveState(sys, "252:2"), "UConf");   // unconfigured, no spare
}

// The first virtual drive fails on new drives: the second size and the
// spare are never tried, and each has its row.
TEST(ChangeReport, AddVdReportsWhatWasNeverTried)
{
    json fault = {{"dcmd", "0x04020000"}, {"fwStatus", 3}, {"once", true}};
    e2e::System sys(e2e::withFaults(e2e::fixture("fresh.json"), json::array({fault})));
    ChangeRun r = change(sys, {"/c0", "add", "vd", "r0", "size=10GiB,20GiB", "drives=252:0-1", "hotspare=252:2"});
    EXPECT_EQ(r.exitCode, 3) << r.out;
    ASSERT_EQ(vdTable(r).size(), 3u) << r.out;
    for (const json& row : vdTable(r)) {
        EXPECT_EQ(row["Status"], "Failed");
        EXPECT_EQ(row["ErrCd"], 3);
    }
    EXPECT_EQ(vdTable(r)[0]["VDSize"], "10.000 GiB");
    EXPECT_NE(vdTable(r)[1]["Msg"].get<std::string>().find("Eid:Sid(252:2)"), std::string::npos);
    EXPECT_EQ(vdTable(r)[2]["VDSize"], "20.000 GiB");
    EXPECT_TRUE(r.state["virtualDrives"].empty());
    EXPECT_TRUE(shown(sys, {"/c0", "show"}).value("VD LIST", json::array()).empty());
}

// Auto-configuration of every drive: whichever drive-information read after
// the change fails (by the driver or the firmware), the list of configured
// drives is the one the clean run gives, built from what the firmware says
// it configured and the drive list's places.
TEST(ChangeReport, AutoconfigListsEveryDriveItConfigured)
{
    const std::vector<std::string> line = {"/c0", "set", "autoconfig", "immediate", "option=JBOD", "drives=all"};
    e2e::System clean(e2e::fixture("setup.json"));
    const std::string log = clean.dir().file("requests.log");
    ChangeRun expected = change(clean, line, {{"VT8_EMULATOR_LOG", log}});
    ASSERT_EQ(expected.exitCode, 0) << expected.out;
    const json configured = expected.doc["Response Data"]["Set Auto-configure behavior"][1];
    ASSERT_EQ(configured["Operation"], "Configured PDs");
    ASSERT_NE(configured["Value"].get<std::string>().find("252:6"), std::string::npos);
    // The drive-information reads after the change.
    int before = 0, after = 0;
    bool changed = false;
    for (const json& request : e2e::requestLog(log)) {
        changed = changed || request.value("changed", false);
        if (request.value("kind", "") == "dcmd" && request.value("opcode", "") == "0x02010000")
            ++(changed ? after : before);
    }
    ASSERT_EQ(after, 6);
    for (const json& answer : {json{{"errno", "EIO"}}, json{{"fwStatus", 3}}}) {
        for (int skip = before; skip < before + after; ++skip) {
            SCOPED_TRACE(answer.dump() + " skip " + std::to_string(skip));
            json fault = answer;
            fault["dcmd"] = "0x02010000";
            fault["once"] = true;
            fault["skip"] = skip;
            e2e::System sys(e2e::withFaults(e2e::fixture("setup.json"), json::array({fault})));
            ChangeRun r = change(sys, line);
            EXPECT_EQ(r.exitCode, 0) << r.out;
            EXPECT_EQ(r.doc["Response Data"]["Set Auto-configure behavior"][1], configured) << r.out;
            EXPECT_EQ(driveState(sys, "252:6"), "JBOD");
        }
    }
}

// Auto-configuration of every drive on the drive-list query path, where a
// drive's place comes only from its own record: a drive the firmware
// configured whose record cannot be read afterwards (its read by the query
// failed, and so does the one after the change) stands as "Unknown" among
// the configured drives, its row names that read and the drive, and the
// command fails with the read's status. The show proves the change made.
TEST(ChangeReport, AutoconfigNamesTheReadOfAConfiguredDriveWithoutAPlace)
{
    json state = e2e::fixture("setup.json");
    state["controllers"][0]["slotMapFilled"] = false;
    const json faults = json::array({{{"dcmd", "0x02010000"}, {"errno", "EIO"}, {"once", true}, {"skip", 7}},
                                     {{"dcmd", "0x02010000"}, {"errno", "EIO"}, {"once", true}, {"skip", 13}}});
    e2e::System sys(e2e::withFaults(state, faults));
    ChangeRun r = change(sys, {"/c0", "set", "autoconfig", "immediate", "option=JBOD", "drives=all"});
    EXPECT_EQ(r.exitCode, 5) << r.out;
    EXPECT_EQ(r.doc["Command Status"]["Status"], "Failure");
    EXPECT_EQ(description(r), "Could not read the PD information: The error returned is 0x5.");
    EXPECT_FALSE(saysSuccess(description(r)));
    const json rows = r.doc["Command Status"].value("Detailed Status", json::array());
    ASSERT_EQ(rows.size(), 1u) << r.out;
    EXPECT_EQ(rows[0], json({{"Prop", "Operation"}, {"PID", 16}, {"Status", "Failed"}, {"ErrType", "IOCTL"},
                             {"ErrCd", 5}, {"ErrMsg", "The error returned is 0x5 "}}));
    EXPECT_EQ(r.doc["Response Data"]["Set Auto-configure behavior"][1]["Value"],
              "Unknown, 252:7, 252:10, 252:11, 252:12, 252:13");
    for (const char* place : {"252:6", "252:7", "252:10", "252:11", "252:12", "252:13"})
        EXPECT_EQ(driveState(sys, place), "JBOD") << place;
}

// Auto-configuration of every drive while each drive-information read is
// answered "done, with information" (firmware status 1, the record given):
// those reads are reads like any other, before the change and after it, so
// every drive made JBOD is listed and the command succeeds; the drive show,
// under the same answers, proves each of them JBOD.
TEST(ChangeReport, AutoconfigReadsDrivesAnsweredDoneWithInformation)
{
    e2e::System sys(e2e::withFaults(e2e::fixture("setup.json"),
                                    json::array({{{"dcmd", "0x02010000"}, {"fwStatus", 1}, {"carriedOut", true}}})));
    const vttest::RunResult r =
        sys.run("marnexa2", {"/c0", "set", "autoconfig", "immediate", "option=JBOD", "drives=all"});
    EXPECT_EQ(r.exitCode, 0);
    const size_t from = r.out.find("Status = ");
    ASSERT_NE(from, std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(from),
              "Status = Success\n"
              "Description = None\n"
              "\n"
              "\n"
              "Set Auto-configure behavior :\n"
              "===========================\n"
              "\n"
              "---------------------------------------------------------------------\n"
              "Operation               Value                                        \n"
              "---------------------------------------------------------------------\n"
              "Auto-configure behavior Immediate-JBOD                               \n"
              "Configured PDs          252:6, 252:7, 252:10, 252:11, 252:12, 252:13 \n"
              "---------------------------------------------------------------------\n"
              "\n\n\n");
    for (const char* place : {"252:6", "252:7", "252:10", "252:11", "252:12", "252:13"})
        EXPECT_EQ(driveState(sys, place), "JBOD") << place;
    EXPECT_EQ(driveState(sys, "252:0"), "Conf");
}

// The patrol-read exclusion whose configuration read fails: the option
// fails with that read (never "No VDs have been configured."), the other
// options are sent, and the exclusions stay as they were.
TEST(ChangeReport, PatrolReadExclusionFailsWithTheConfigurationRead)
{
    const json shownBefore = [] {
        e2e::System sys(e2e::fixture("raid.json"));
        return shown(sys, {"/c0", "show", "pr"});
    }();
    json fault = {{"dcmd", "0x04010000"}, {"errno", "EIO"}, {"once", true}, {"skip", 1}};
    e2e::System sys(e2e::withFaults(e2e::fixture("raid.json"), json::array({fault})));
    ChangeRun r = change(sys, {"/c0", "set", "pr", "includessds=on", "excludevd=2"});
    EXPECT_EQ(r.exitCode, 5) << r.out;
    EXPECT_EQ(r.out.find("No VDs have been configured"), std::string::npos) << r.out;
    bool exclusionRow = false;
    for (const json& row : r.doc["Command Status"].value("Detailed Status", json::array())) {
        if (row.value("PR Property", "") != "Exclude VDs")
            continue;
        exclusionRow = true;
        EXPECT_EQ(row["Status"], "Failed");
        EXPECT_EQ(row["ErrCd"], 5);
    }
    EXPECT_TRUE(exclusionRow) << r.out;
    json after = shown(sys, {"/c0", "show", "pr"});
    auto property = [](const json& data, const std::string& name) {
        for (const json& row : data.value("Patrol Read Properties", json::array()))
            if (row.value("PR Property", "") == name)
                return row["Value"];
        return json();
    };
    EXPECT_EQ(property(after, "Include SSD"), "On");
    EXPECT_EQ(property(after, "Excluded VDs"), property(shownBefore, "Excluded VDs"));
}

// The terminal log saved from the FDL buffer after the TTY buffer could not
// be paused: the run fails with that failure, and its description says what
// was saved, not that all went well.
TEST(ChangeReport, TermlogSavedAfterAFailedPauseSaysWhatItSaved)
{
    json state = e2e::fixture("raid.json");
    state["controllers"][0]["termLog"] = {{"tty", "tty line\n"}, {"fdl", "fdl line\n"}};
    state["controllers"][0]["faults"] = json::array({{{"mpiFunction", "0x82"}, {"errno", "EIO"}, {"once", true}}});
    e2e::System sys(state);
    ChangeRun r = change(sys, {"/c0", "show", "termlog", "file=t.log"});
    EXPECT_EQ(r.exitCode, 5) << r.out;
    EXPECT_EQ(r.doc["Command Status"]["Status"], "Failure");
    EXPECT_FALSE(saysSuccess(description(r))) << description(r);
    EXPECT_EQ(description(r).rfind("Saved the terminal log of the FDL buffer. Could not read ", 0), 0u)
        << description(r);
    EXPECT_EQ(sys.dir().read("t.log"), "fdl line\n");

    // Without the fault the TTY buffer is saved, and all went well.
    state["controllers"][0].erase("faults");
    e2e::System clean(state);
    ChangeRun ok = change(clean, {"/c0", "show", "termlog", "file=t.log"});
    EXPECT_EQ(ok.exitCode, 0) << ok.out;
    EXPECT_EQ(description(ok), "Show termlog success");
    EXPECT_EQ(clean.dir().read("t.log"), "tty line\n");
}

}  // namespace
