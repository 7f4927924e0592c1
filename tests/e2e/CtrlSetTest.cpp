// "/cx set <property>=<value>": accepted and refused values, properties the
// controller does not offer or does not let change, companion options,
// power save, the controller clock and a failing commit; each followed by
// the view that shows what the controller now holds.
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// What one JSON run leaves for the tests to compare. Both json members start as null and stay null
// when the output does not describe exactly one controller. In nlohmann::json, value() on a null
// status throws, so such a run fails its test instead of matching an expected null.
struct Result {
    int exitCode = -1;
    json status;
    json data;
};

// Callers give the words between the controller and the output format: {"show", "ocr"} runs as
// "/c0 show ocr j". The vector is taken by value because both ends of it are extended here.
Result runJson(const e2e::System& sys, const std::string& edition, std::vector<std::string> args)
{
    args.insert(args.begin(), "/c0");
    args.push_back("j");
    vttest::RunResult r = sys.run(edition, args);
    Result out;
    out.exitCode = r.exitCode;
    json doc = e2e::parseDocument(r.out);
    // The contains() test guards the lookups that follow, and the size test keeps index 0 in
    // range. An answer for two controllers would leave status and data null, so the "/call" test
    // has to parse its document itself.
    if (doc.contains("Controllers") && doc["Controllers"].size() == 1) {
        out.status = doc["Controllers"][0]["Command Status"];
        // Missing "Response Data" becomes an empty object, so callers can ask it for "Controller
        // Properties" with a null default and get null rather than an exception.
        out.data = doc["Controllers"][0].value("Response Data", json::object());
    }
    return out;
}

// Expected row of an accepted or shown property. The JSON type of the value counts in the
// comparison: the set answers the leak rate as the string "65535" while the show gives the number
// 65535, and those two are not equal.
json row(const std::string& name, const json& value)
{
    return {{"Ctrl_Prop", name}, {"Value", value}};
}

// Expected row of a refused property. The defaults describe a refusal by the program itself, type
// CLI with code 255. That code belongs to the row; the process exits with 1 for the same refusal.
json failed(const std::string& name, const std::string& message, int code = 255, const std::string& type = "CLI")
{
    return {{"Ctrl_Prop", name}, {"Status", "Failed"}, {"ErrType", type}, {"ErrCd", code}, {"ErrMsg", message}};
}

// Power-save rows use the keys "Prop" and "Description" where the other properties have
// "Ctrl_Prop" and "Value", and their numbers come as text with a unit, as in "1440 minute(s)".
json psRow(const std::string& name, const std::string& text)
{
    return {{"Prop", name}, {"Description", text}};
}

// Same fields as failed() gives by default, but keyed "Prop" like the other power-save rows.
json psFailed(const std::string& name, const std::string& message)
{
    return {{"Prop", name}, {"Status", "Failed"}, {"ErrType", "CLI"}, {"ErrCd", 255}, {"ErrMsg", message}};
}

// One set command and the view that follows it. The expected rows form JSON arrays, so their order
// is part of the expectation, and one differing field fails the case.
struct SetCase {
    // Goes to SCOPED_TRACE, which prints it beside a failure of the case.
    const char* what;
    // Picks the state the controller starts from, and with it the limits to expect: hba.json
    // refuses emergency spares, and raid-limited.json has a consistency check rate that cannot be
    // changed.
    const char* fixture;
    // The words after "set" in command-line order. A companion option is a word of its own after
    // its property, as in {"es=on", "ug"}.
    std::vector<std::string> set;
    json successes;                 // "Controller Properties" of the set, null when none
    json failures;                  // "Detailed Status" of the set, null when none
    std::vector<std::string> show;  // the view that proves what the controller holds
    json shown;                     // its "Controller Properties"
};

// Expected for the boot mode on raid.json and for ccrate=500 on raid-limited.json. The second use
// also fixes the order of the checks: 500 is out of range too, yet the range text must not appear.
const char kNonModifiable[] = "Non-Modifiable property";

// Runs a set and then a show against the same System for each case. The set's rows are what the
// command reports, the show is what the controller holds, and the two can differ: with
// hostjbodsecurity and fwjbodsecurity both switched on, the set reports two "On" rows, yet the
// host mode is then shown as "Off".
TEST(CtrlSet, PropertiesAreCheckedCommittedAndShown)
{
    // A default-constructed json is null, which is also what the lookups below yield for an absent
    // key. An empty array would not equal it, so none means that the table is missing altogether.
    const json none;
    // The parentheses matter: braces would make a string of two characters, the one with code 31
    // and 'n'. This is the longest name the controller takes.
    const std::string name31(31, 'n');
    // One character over the limit, the shortest name that is refused; the name shown afterwards
    // is still empty.
    const std::string name32(32, 'n');
    // Limits are tried from both sides: ocerate 1 and 100 pass, 0 and 101 fail. A refused value
    // does not hold back the others of the command, so perst=1 is applied although refclk=4 is
    // refused. The order of rows need not follow the command line: the spin-up delay fails ahead
    // of the drive count, though the command names the count first.
    const SetCase cases[] = {
        {"rates at their bounds", "raid.json", {"rebuildrate=100", "bgirate=1"},
         {row("Rebuild Rate(%)", 100), row("BGI Rate(%)", 1)}, none, {"show", "rebuildrate"},
         {row("Rebuild Rate(%)", 100)}},
        {"a rate out of range", "raid.json", {"rebuildrate=0"}, none,
         {failed("Rebuild Rate(%)", "Valid range for Rebuild Rate is from 1 to 100.")}, {"show", "rebuildrate"},
         {row("Rebuild Rate(%)", 30)}},
        // 356 would be 100 in its low byte: the whole value is checked.
        {"a rate that only fits in its low byte", "raid.json", {"ccrate=356"}, none,
         {failed("Consistency Check Rate(%)", "Valid range for Consistency Check Rate is from 1 to 100.")},
         {"show", "ccrate"}, {row("Consistency Check Rate(%)", 30)}},
        {"OCE rate at its upper bound", "raid.json", {"ocerate=100"}, {row("OCE Rate(%)", 100)}, none,
         {"show", "ocerate"}, {row("OCE Rate(%)", 100)}},
        {"OCE rate at its lower bound", "raid.json", {"ocerate=1"}, {row("OCE Rate(%)", 1)}, none,
         {"show", "ocerate"}, {row("OCE Rate(%)", 1)}},
        {"OCE rate of 0", "raid.json", {"ocerate=0"}, none,
         {failed("OCE Rate(%)", "Valid range for Online Capacity Expansion Rate is from 1 to 100.")},
         {"show", "ocerate"}, {row("OCE Rate(%)", 30)}},
        {"OCE rate of 101", "raid.json", {"ocerate=101"}, none,
         {failed("OCE Rate(%)", "Valid range for Online Capacity Expansion Rate is from 1 to 100.")},
         {"show", "ocerate"}, {row("OCE Rate(%)", 30)}},
        {"a valid and an invalid value", "raid.json", {"perst=1", "refclk=4"}, {row("PERST", "Deasserted")},
         {failed("PCIe Reference Clock", "Accepted values are 0,1,2, or 3.")}, {"show", "perst"},
         {row("PERST", "Deasserted")}},
        {"a property the controller does not let change", "raid.json", {"bootmode=smoe"}, none,
         {failed("Boot Mode", kNonModifiable)}, {"show", "bootmode"}, {row("Boot Mode", "COE")}},
        {"read-only wins over out of range", "raid-limited.json", {"ccrate=500"}, none,
         {failed("Consistency Check Rate(%)", kNonModifiable)}, {"show", "ccrate"},
         {row("Consistency Check Rate(%)", 30)}},
        {"a feature the controller does not offer", "raid.json", {"sesvpdassociation=lun"}, none,
         {failed("SES VPD Association", "SesMultipathConfig is not supported.")}, {"show", "rebuildrate"},
         {row("Rebuild Rate(%)", 30)}},
        {"emergency spares on an HBA", "hba.json", {"es=on", "ghs"}, none,
         {failed("Emergency", "Controller does not support Emergency Spare.")}, {"show", "rebuildrate"},
         {row("Rebuild Rate(%)", 30)}},
        {"emergency spares for unconfigured drives", "raid.json", {"es=on", "ug"}, {row("Emergency UG", "On")}, none,
         {"show", "es"}, {row("Emergency GHS", "On"), row("Emergency UG", "On")}},
        {"coercion mode and leak rate texts", "raid.json", {"coercionmode=2", "eccbucketleakrate=65535"},
         {row("Drive Coercion Mode", "2 (1 GiB)"), row("Ecc Bucket Leak Rate(minute(s))", "65535")}, none,
         {"show", "eccbucketleakrate"}, {row("Ecc Bucket Leak Rate(minute(s))", 65535)}},
        {"first device id", "raid.json", {"firstdeviceid=12"}, {row("First Reporting Device Persistent Id", "12")},
         none, {"show", "firstdeviceid"}, {row("First Reporting Device Persistent Id", 12)}},
        {"first device id past 16 bits", "raid.json", {"firstdeviceid=65536"}, none,
         {failed("First Reporting Device Persistent Id", "Valid range is from 0 to 65535.")}, {"show", "firstdeviceid"},
         {row("First Reporting Device Persistent Id", "None")}},
        {"spin-up drive count bound by the drive count", "raid.json", {"spinupdrivecount=241"}, none,
         {failed("Spinup Drive Count", "Valid range for Spinup PD Count is from 0 to 240.")},
         {"show", "spinupdrivecount"}, {row("Spinup Drive Count", 4)}},
        {"poll interval with its drive type", "raid.json", {"smartpollinterval=1800", "pdtype=internal"},
         {row("SMART/Temperature Poll Interval-For Internal PDs only(second(s))", 1800)}, none,
         {"show", "smartpollinterval"},
         {row("SMART/Temperature Poll Interval-For Internal PDs only(second(s))", 1800),
          row("SMART/Temperature Poll Interval-For External PDs only(second(s))", 300)}},
        {"poll interval out of range", "raid.json", {"smartpollinterval=4", "pdtype=external"}, none,
         {failed("SMART/Temperature Poll Interval-For External PDs only(second(s))",
                 "Valid range for Smart Poll Interval is from 5 to 1800.")},
         {"show", "smartpollinterval"},
         {row("SMART/Temperature Poll Interval-For Internal PDs only(second(s))", 300),
          row("SMART/Temperature Poll Interval-For External PDs only(second(s))", 300)}},
        {"poll interval for a drive type it has not", "raid.json", {"smartpollinterval=60", "pdtype=raid"}, none,
         {failed("SmartPollInterval", "Invalid Drive Type")}, {"show", "rebuildrate"}, {row("Rebuild Rate(%)", 30)}},
        {"online controller reset of one kind", "raid.json", {"ocr=off", "type=all"},
         {row("All Online Controller Reset", "Off")}, none, {"show", "ocr"},
         {row("Auto Online Controller Reset", "On"), row("All Online Controller Reset", "Off")}},
        {"fail on SMART error for pass-through drives", "raid.json", {"failonsmarterror=on", "pdtype=jbod"},
         {row("Fail On Smart Error-JBOD PDs", "On")}, none, {"show", "failonsmarterror"},
         {row("Fail On Smart Error-RAID PDs", "Off"), row("Fail On Smart Error-JBOD PDs", "On")}},
        {"SMART poll of RAID drives", "raid.json", {"smartpoll=off", "pdtype=raid"}, {row("SmartPoll-RAID PDs", "Off")},
         none, {"show", "smartpoll"}, {row("SmartPoll-RAID PDs", "Off"), row("SmartPoll-JBOD PDs", "On")}},
        {"temperature poll by drive type", "raid.json", {"pdtemppoll", "state=off", "pdtype=raid"},
         {row("PD Temperature Poll - RAID", "Off")}, none, {"show", "pdtemppoll"},
         {row("PD Temperature Poll", "On"), row("PD Temperature Poll - RAID", "Off"),
          row("PD Temperature Poll - JBOD", "On")}},
        {"replace drive for SSDs while copyback is off", "raid.json", {"replacedrive=on", "type=smartssd"}, none,
         {failed("Replace Drive", "Replace PD is in disabled state.")}, {"show", "replacedrive"},
         {row("Replace Drive", "Off"), row("SSD SMARTer Enabled", "Off"), row("HDD SMARTer Enabled", "Off")}},
        {"replace drive for all triggers", "raid.json", {"replacedrive=on", "type=all"},
         {row("Replace Drive", "On"), row("SSD SMARTer Enabled", "On"), row("HDD SMARTer Enabled", "On")}, none,
         {"show", "replacedrive"},
         {row("Replace Drive", "On"), row("SSD SMARTer Enabled", "On"), row("HDD SMARTer Enabled", "On")}},
        {"the two pass-through security modes exclude each other", "raid.json",
         {"hostjbodsecurity=on", "fwjbodsecurity=on"},
         {row("Host Managed Security on JBOD", "On"), row("FW Security on JBOD", "On")}, none,
         {"show", "hostjbodsecurity"}, {row("Host Managed Security on JBOD", "Off")}},
        {"failure event options", "raid.json", {"pdfaileventoptions", "detectiontype=1", "correctiveaction=1"},
         {row("Drive Detection Type", "Enabled, High latency is OK"), row("Drive Corrective Action", "1")}, none,
         {"show", "pdfaileventoptions"},
         {row("Drive Detection Type", "Enabled, High latency is OK"), row("Drive Corrective Action", "Take Corrective Action"),
          row("Drive Error Threshold", "Every 8 Hours")}},
        // 256 would be 0 in its low byte: refused, the other option applied.
        {"a failure event option out of range", "raid.json",
         {"pdfaileventoptions", "detectiontype=256", "correctiveaction=1"}, {row("Drive Corrective Action", "1")},
         {failed("Drive Failure Event Options", "Valid range for Detection PD is from 0 to 3.")},
         {"show", "pdfaileventoptions"},
         {row("Drive Detection Type", "Enabled, Use NVDATA value"), row("Drive Corrective Action", "Take Corrective Action"),
          row("Drive Error Threshold", "Every 8 Hours")}},
        {"a name of 31 characters", "raid.json", {"name=" + name31}, {row("Name", name31)}, none, {"show", "name"},
         {row("Name", name31)}},
        {"a name of 32 characters", "raid.json", {"name=" + name32}, none,
         {failed("Name", "Controller name cannot exceed 31 characters.")}, {"show", "name"}, {row("Name", "")}},
        {"power save of both drive kinds and the spin-down time", "raid.json",
         {"ps=off", "type=all"}, {psRow("SpinDown Unconfigured Drive", "Off"), psRow("SpinDown HotSpare", "Off")},
         none, {"show", "ps"},
         {psRow("SpinDown Unconfigured Drive", "Off"), psRow("SpinDown HotSpare", "Off"),
          psRow("SpinDown Time", "30 minute(s)"), psRow("SpinUpEnclDelay", "6 second(s)"),
          psRow("SpinUpEnclDriveCount", "2 ")}},
        {"spin-down time past its range, one kind of drive", "raid.json",
         {"ps=on", "type=ug", "spindowntime=1441"}, {psRow("SpinDown Unconfigured Drive", "On")},
         {psFailed("SpinDown Time", "SpinDown time value should be with in 30-1440 minutes")}, {"show", "ps"},
         {psRow("SpinDown Unconfigured Drive", "On"), psRow("SpinDown HotSpare", "On"),
          psRow("SpinDown Time", "30 minute(s)"), psRow("SpinUpEnclDelay", "6 second(s)"),
          psRow("SpinUpEnclDriveCount", "2 ")}},
        {"power-save values in and out of range", "raid.json",
         {"ps", "spindowntime=1440", "spinupencldrivecount=256", "spinupencldelay=300"},
         {psRow("SpinDown Time", "1440 minute(s)")},
         {psFailed("SpinUpEnclDelay", "SpinUpEnclDelay value range is from 0 to 255"),
          psFailed("SpinUpEnclDriveCount", "SpinUpEnclDriveCount value range is from 0 to 255")},
         {"show", "ps"},
         {psRow("SpinDown Unconfigured Drive", "On"), psRow("SpinDown HotSpare", "On"),
          psRow("SpinDown Time", "1440 minute(s)"), psRow("SpinUpEnclDelay", "6 second(s)"),
          psRow("SpinUpEnclDriveCount", "2 ")}},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, so a value changed by one case does not reach the next. The
        // cases that expect a rate of 30 after a refusal depend on this.
        e2e::System sys(e2e::fixture(c.fixture));
        std::vector<std::string> args = {"set"};
        args.insert(args.end(), c.set.begin(), c.set.end());
        Result r = runJson(sys, "marnexa2", args);
        EXPECT_EQ(r.status.value("Detailed Status", json()), c.failures);
        EXPECT_EQ(r.data.value("Controller Properties", json()), c.successes);
        // Every failure here is a refusal of the program's own: the
        // command's code, 1, is the exit.
        EXPECT_EQ(r.exitCode, c.failures.is_null() ? 0 : 1);
        // One refusal makes the whole command a failure even when other values were applied:
        // perst=1 with refclk=4 gives "Failure" and exit code 1 beside the success row for PERST.
        EXPECT_EQ(r.status["Status"], c.failures.is_null() ? "Success" : "Failure");

        // A second run on the same System, so the value is read back from the controller and is
        // not taken from what the set printed.
        Result shown = runJson(sys, "marnexa2", c.show);
        EXPECT_EQ(shown.data.value("Controller Properties", json()), c.shown);
    }
}

// Every spelling of a value word sets what the word names, in either
// edition: "automatic" turns off the automatic online controller reset, as
// "auto" does, and leaves the other kind as it was.
TEST(CtrlSet, EverySpellingOfAValueWordIsActedOn)
{
    // The rows cover the long word in lower and upper case, the same word in the other edition,
    // and the short form. One set of expectations serves them all.
    const struct {
        const char* edition;
        const char* fixture;
        const char* type;
    } cases[] = {
        {"marnexa2", "raid.json", "type=automatic"},
        {"marnexa2", "raid.json", "type=AUTOMATIC"},
        {"tovrise2", "raid-oem.json", "type=automatic"},
        {"marnexa2", "raid.json", "type=auto"},
    };
    for (const auto& c : cases) {
        // The edition is part of the trace because "type=automatic" is tried in both editions and
        // would not identify the case alone.
        SCOPED_TRACE(std::string(c.edition) + " " + c.type);
        e2e::System sys(e2e::fixture(c.fixture));
        Result r = runJson(sys, c.edition, {"set", "ocr=off", c.type});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.status["Status"], "Success");
        // A single row is expected, so a command that changed both kinds of reset fails here
        // already.
        EXPECT_EQ(r.data.value("Controller Properties", json()), json({row("Auto Online Controller Reset", "Off")}));

        Result shown = runJson(sys, c.edition, {"show", "ocr"});
        // The second row staying "On" proves that the word narrowed the change to one kind.
        EXPECT_EQ(shown.data.value("Controller Properties", json()),
                  json({row("Auto Online Controller Reset", "Off"), row("All Online Controller Reset", "On")}));
    }
}

// Both the word typed for pass-through drives and the name in the rows depend on the edition:
// "nonraid" leads to "SmartPoll-NonRAID PDs" here, where the table above types "jbod" and expects
// "JBOD PDs".
TEST(CtrlSet, OemEditionUsesItsOwnTerms)
{
    e2e::System sys(e2e::fixture("raid-oem.json"));
    Result r = runJson(sys, "tovrise2", {"set", "smartpoll=off", "pdtype=nonraid"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.data["Controller Properties"], json::array({row("SmartPoll-NonRAID PDs", "Off")}));
    Result shown = runJson(sys, "tovrise2", {"show", "smartpoll"});
    EXPECT_EQ(shown.data["Controller Properties"],
              json::array({row("SmartPoll-RAID PDs", "On"), row("SmartPoll-NonRAID PDs", "Off")}));
}

// Counts requests in the emulator's log instead of relying on the values shown, because three
// separate commits would leave the same values behind as one.
TEST(CtrlSet, AllPropertiesOfACommandGoOutInOneCommit)
{
    e2e::System sys(e2e::fixture("raid.json"));
    // The log lies in the System's own directory, and both set commands below write to it, so
    // their requests add up.
    const std::string log = sys.dir().file("requests.log");
    // Reads the whole log again at each call; the result is the total since the start of the test,
    // not the number sent by the latest command.
    auto commits = [&] {
        int n = 0;
        // The kind has to be tested first: "opcode" is then looked up with [] on a const json,
        // which requires the key to exist. The opcode 0x01020200 is the commit of the property
        // record.
        for (const json& line : e2e::requestLog(log))
            if (line.value("kind", "") == "dcmd" && line["opcode"] == "0x01020200")
                ++n;
        return n;
    };
    // Called directly because runJson() has no parameter for the environment variable that names
    // the log.
    vttest::RunResult r = sys.run("marnexa2", {"/c0", "set", "rebuildrate=50", "ccrate=40", "autorebuild=off"},
                                  {{"VT8_EMULATOR_LOG", log}});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(commits(), 1);
    // Nothing valid: nothing is sent.
    r = sys.run("marnexa2", {"/c0", "set", "rebuildrate=0", "bgirate=101"}, {{"VT8_EMULATOR_LOG", log}});
    EXPECT_EQ(r.exitCode, 1);   // the refusals' code
    // Still the commit of the first command: 0 and 101 both lie outside 1 to 100, which leaves
    // nothing to send.
    EXPECT_EQ(commits(), 1);

    // Reads back the last of the three values, to show that the one commit carried more than the
    // first.
    Result shown = runJson(sys, "marnexa2", {"show", "autorebuild"});
    EXPECT_EQ(shown.data["Controller Properties"], json::array({row("Auto Rebuild", "Off")}));
}

// Both values are in range, so the failure can come from the commit alone. The rows that were due
// as successes must then give way to one failure row.
TEST(CtrlSet, AFailingCommitDropsTheSuccessRows)
{
    json state = e2e::fixture("raid.json");
    // The braces nest as the list of faults, one fault, and its key and value pairs. The commit is
    // answered with firmware status 4, which the exit code below repeats.
    state["controllers"][0]["faults"] = json::array({{{"dcmd", "0x01020200"}, {"fwStatus", 4}}});
    e2e::System sys(state);
    Result r = runJson(sys, "marnexa2", {"set", "rebuildrate=50", "bgirate=60"});
    EXPECT_EQ(r.exitCode, 4);   // the commit's status
    EXPECT_EQ(r.status["Status"], "Failure");
    EXPECT_FALSE(r.data.contains("Controller Properties"));
    // Two properties went out in one commit, so its failure makes one row, not two. ASSERT stops
    // the test here because the next lines index element 0.
    ASSERT_EQ(r.status["Detailed Status"].size(), 1u);
    // Named after the last property handled.
    EXPECT_EQ(r.status["Detailed Status"][0]["Ctrl_Prop"], "BGI Rate(%)");
    EXPECT_EQ(r.status["Detailed Status"][0]["ErrCd"], 4);
    EXPECT_EQ(runJson(sys, "marnexa2", {"show", "rebuildrate"}).data["Controller Properties"],
              json::array({row("Rebuild Rate(%)", 30)}));
}

// The row of a failed commit says where its code comes from: the firmware's
// status is DCMD even when the status has no words and the row gives the
// program's own, the driver's errno IOCTL.
TEST(CtrlSet, AFailedCommitsRowNamesTheOriginOfItsCode)
{
    struct Case {
        // One entry for the controller's "faults" list; its dump also serves as the trace that
        // tells the cases apart.
        json fault;
        // Used twice, as the exit code of the process and as "ErrCd" in the row. For the errno
        // case it is 5, the value of EIO on Linux.
        int code;
        const char* type;
        const char* message;  // empty: the decoded words, whatever they are
    };
    // Firmware status 3 is the case without decoded words: the row gives the program's own
    // sentence, yet its type must remain DCMD, because the code still came from the firmware.
    const Case cases[] = {
        {{{"dcmd", "0x01020200"}, {"fwStatus", 3}}, 3, "DCMD", "Failed to set Controller properties."},
        {{{"dcmd", "0x01020200"}, {"fwStatus", 4}}, 4, "DCMD", ""},
        {{{"dcmd", "0x01020200"}, {"errno", "EIO"}}, 5, "IOCTL", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault.dump());
        json state = e2e::fixture("raid.json");
        state["controllers"][0]["faults"] = json::array({c.fault});
        e2e::System sys(state);
        Result r = runJson(sys, "marnexa2", {"set", "rebuildrate=50"});
        EXPECT_EQ(r.exitCode, c.code);
        ASSERT_EQ(r.status["Detailed Status"].size(), 1u);
        // Hides the helper failed() inside this loop. It refers into r, which lives until the end
        // of the iteration.
        const json& failed = r.status["Detailed Status"][0];
        EXPECT_EQ(failed["Ctrl_Prop"], "Rebuild Rate(%)");
        EXPECT_EQ(failed["ErrType"], c.type);
        EXPECT_EQ(failed["ErrCd"], c.code);
        // With an empty message the decoded text is left open; it is enough that it differs from
        // the program's own sentence.
        if (*c.message)
            EXPECT_EQ(failed["ErrMsg"], c.message);
        else
            EXPECT_NE(failed["ErrMsg"], "Failed to set Controller properties.");
        EXPECT_EQ(runJson(sys, "marnexa2", {"show", "rebuildrate"}).data["Controller Properties"],
                  json::array({row("Rebuild Rate(%)", 30)}));
    }
}

// The set needs the current record before it can commit a changed one. When that read fails, both
// values are dropped although they are valid, and the command exits with the status of the read.
TEST(CtrlSet, AnUnreadablePropertyRecordChangesNothing)
{
    json state = e2e::fixture("raid.json");
    // With "once" the fault is spent on the set's read, so the closing show can still read the
    // rate.
    state["controllers"][0]["faults"] = json::array({{{"dcmd", "0x01020100"}, {"fwStatus", 4}, {"once", true}}});
    e2e::System sys(state);
    const std::string log = sys.dir().file("requests.log");
    vttest::RunResult r = sys.run("marnexa2", {"/c0", "set", "rebuildrate=50", "name=x", "j"}, {{"VT8_EMULATOR_LOG", log}});
    EXPECT_EQ(r.exitCode, 4);
    // Copied out of the parsed document, which is a temporary and ends with this statement.
    const json doc = e2e::parseDocument(r.out)["Controllers"][0];
    EXPECT_EQ(doc["Command Status"]["Status"], "Failure");
    // The read is named, as a view names it.
    EXPECT_EQ(doc["Command Status"]["Description"],
              "Could not read the controller properties (0x01020100): The requested operation cannot be completed "
              "because of a firmware error 0 and sub error code 0.");
    // No property got as far as a result of its own, so there are no rows; the reason stands in
    // "Description" alone.
    EXPECT_FALSE(doc["Command Status"].contains("Detailed Status"));
    EXPECT_FALSE(doc.contains("Response Data"));
    for (const json& line : e2e::requestLog(log))
        EXPECT_FALSE(line.value("kind", "") == "dcmd" && line["opcode"] == "0x01020200") << "no property record is sent";
    Result shown = runJson(sys, "marnexa2", {"show", "rebuildrate"});
    EXPECT_EQ(shown.data["Controller Properties"], json::array({row("Rebuild Rate(%)", 30)}));
}

// "yyyy/mm/dd hh:mm:ss" as seconds since 1970 (the tests run with TZ=UTC).
long long secondsOf(const std::string& text)
{
    // Zeroed because sscanf fills six of the fields and the others, such as tm_isdst, would
    // otherwise hold stray values.
    struct tm t {};
    // Text that does not yield all six numbers gives -1; that includes the empty string
    // controllerTime() can return.
    if (sscanf(text.c_str(), "%d/%d/%d %d:%d:%d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min,
               &t.tm_sec) != 6)
        return -1;
    // A tm counts years from 1900 and months from 0, so 2026/12/12 is stored as 126 and 11.
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    // The fields are read as UTC while the program prints local time. The two agree under TZ=UTC;
    // in another zone the result would be off by its offset.
    return static_cast<long long>(timegm(&t));
}

// Asks for the clock in a separate run. An answer without exactly one row gives an empty string,
// which secondsOf() turns into -1.
std::string controllerTime(const e2e::System& sys)
{
    vttest::RunResult r = sys.run("marnexa2", {"/c0", "show", "time", "j"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    json rows = e2e::parseDocument(r.out)["Controllers"][0]["Response Data"]["Controller Properties"];
    return rows.size() == 1 ? rows[0].value("Value", "") : "";
}

TEST(CtrlSet, ControllerTimeIsSetAtOnce)
{
    // The controller clock runs ten years behind the host's until it is set;
    // afterwards it shows the time that was set, running on from there.
    json behind = e2e::fixture("raid.json");
    // The LL on the first factor makes the whole product 64 bits wide: -315,360,000,000
    // milliseconds do not fit in 32 bits. A year counts as 365 days here.
    behind["controllers"][0]["clockOffsetMs"] = -10LL * 365 * 24 * 3600 * 1000;
    e2e::System sys(behind);
    const long long before = secondsOf(controllerTime(sys));
    // Nine years instead of ten leave a wide margin for the time that passes between the two clock
    // readings.
    EXPECT_GT(static_cast<long long>(time(nullptr)) - before, 9LL * 365 * 24 * 3600);
    const std::string log = sys.dir().file("requests.log");
    vttest::RunResult r = sys.run("marnexa2", {"/c0", "set", "time=systemtime", "j"}, {{"VT8_EMULATOR_LOG", log}});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    json rows = e2e::parseDocument(r.out)["Controllers"][0]["Response Data"]["Controller Properties"];
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["Ctrl_Prop"], "System Time(Local Time yyyy/mm/dd hh:mm:sec)");
    // The moment of the set is not known in advance, so the text is checked for its length of 19
    // characters first; the time it gives is compared at the end.
    EXPECT_EQ(rows[0]["Value"].get<std::string>().size(), std::string("2026/12/12 21:00:00").size());
    int updates = 0, commits = 0;
    for (const json& line : e2e::requestLog(log)) {
        if (line.value("kind", "") == "mpi" && line.value("function", "") == "0x08")
            ++updates;
        if (line.value("kind", "") == "dcmd" && line["opcode"] == "0x01020200")
            ++commits;
    }
    // The clock goes out once, in a request of its own, and the zero commits below show that the
    // property record is not sent for it.
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(commits, 0);
    const long long set = secondsOf(rows[0]["Value"].get<std::string>());
    const std::string shown = controllerTime(sys);
    EXPECT_GE(secondsOf(shown), set) << shown;
    // The clock runs on after the set, so the later show may be equal or a little ahead. Five
    // seconds allow for the time between the two runs.
    EXPECT_LE(secondsOf(shown), set + 5) << shown;
}


// "/call" addresses both controllers of two-raid.json in one command, and the answer has one entry
// for each of them.
TEST(CtrlSet, EachControllerOfAllCommitsItsOwnRecord)
{
    e2e::System sys(e2e::fixture("two-raid.json"));
    vttest::RunResult r = sys.run("marnexa2", {"/call", "set", "rebuildrate=44", "j"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    json doc = e2e::parseDocument(r.out);
    // The number is asserted before the loop because a loop over an empty list would pass without
    // checking anything.
    ASSERT_EQ(doc["Controllers"].size(), 2u);
    for (const json& c : doc["Controllers"])
        EXPECT_EQ(c["Response Data"]["Controller Properties"], json::array({row("Rebuild Rate(%)", 44)}));
    // Asking the controllers one at a time shows that the rate reached both, independent of what
    // the common command reported.
    for (const char* ctrl : {"/c0", "/c1"}) {
        vttest::RunResult shown = sys.run("marnexa2", {ctrl, "show", "rebuildrate", "j"});
        EXPECT_EQ(e2e::parseDocument(shown.out)["Controllers"][0]["Response Data"]["Controller Properties"],
                  json::array({row("Rebuild Rate(%)", 44)}))
            << ctrl;
    }
}

}  // namespace
