// Answers that say "not here": the firmware's "the id is not valid" on a
// drive's records, a configuration page the controller does not have. Each
// is read one way in every view: about a drive that a list names it is a
// failed read (the row stays, the view fails as for any failed read); a page
// the controller lacks leaves out what the page would give, with no failure
// and no "Unknown", and a view made of nothing but that page says that the
// controller has none. And the status ledger: the first failed read decides
// the exit and the status block, and a read that a retry recovers leaves no
// trace.
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

constexpr int kInvalidId = 7;

json fault(const std::string& dcmd, bool once, int skip = 0)
{
    json f = {{"dcmd", dcmd}, {"fwStatus", kInvalidId}};
    if (once)
        f["once"] = true;
    if (skip)
        f["skip"] = skip;
    return f;
}

// The same fault, failed by the driver instead.
json asDriverFailure(json f)
{
    f.erase("fwStatus");
    f["errno"] = "EIO";
    return f;
}

// A document's data without the clocks, which move between two runs.
json withoutClocks(json doc)
{
    doc = e2e::dataOf(doc);
    if (doc.contains("Response Data"))
        for (const char* clock : {"System Time(LocalTime yyyy/mm/dd hh:mm:sec)",
                                  "Controller Time(LocalTime yyyy/mm/dd hh:mm:sec)"})
            doc["Response Data"].erase(clock);
    return doc;
}

// "The id is not valid" about a drive that the slot map, the configuration
// or the foreign configuration names: the view keeps every row it keeps for
// a read that the driver failed, prints the same, and fails with the
// firmware's status. The drive named in each case keeps its row.
TEST(NotHere, TheIdIsNotValidAboutANamedDriveIsAFailedRead)
{
    struct Case {
        const char* fixture;
        json fault;
        std::vector<std::string> view;
        const char* drive;   // the row that the view must keep
        int exitCode;        // as for the driver's failure of the same read
    };
    // The controller summary exits with the failed record's status, as the
    // other views do.
    const Case cases[] = {
        {"raid.json", fault("0x02020000", true), {"/c0/eall/sall", "show"}, "252:0", kInvalidId},
        {"raid.json", fault("0x02020000", true), {"/c0/eall/sall", "show", "all"}, "252:0", kInvalidId},
        {"raid.json", fault("0x02020000", true), {"show"}, "SK04512345", kInvalidId},
        {"raid.json", fault("0x02010000", false), {"/c0", "show"}, "252:3", kInvalidId},
        {"raid.json", fault("0x02010000", true, 9), {"/c0/dall", "show"}, "252:8", kInvalidId},
        {"foreign.json", {{"dcmd", "0x020A0100"}, {"fwStatus", kInvalidId}, {"once", true}},
         {"/c0/fall", "show", "all"}, "252:10", kInvalidId},
    };
    for (const Case& c : cases) {
        std::string label = c.fixture;
        for (const std::string& w : c.view)
            label += " " + w;
        SCOPED_TRACE(label + " " + c.fault.dump());
        const json state = e2e::fixture(c.fixture);
        const e2e::Shown notValid = e2e::show(e2e::withFaults(state, json::array({c.fault})), "marnexa2", c.view);
        const e2e::Shown driver =
            e2e::show(e2e::withFaults(state, json::array({asDriverFailure(c.fault)})), "marnexa2", c.view);
        EXPECT_EQ(notValid.exitCode, c.exitCode);
        EXPECT_EQ(notValid.status.value("Status", ""), "Failure") << notValid.status;
        EXPECT_EQ(withoutClocks(notValid.doc), withoutClocks(driver.doc));
        EXPECT_NE(notValid.doc.dump().find(c.drive), std::string::npos) << notValid.doc;
    }
}

// A device that nothing names as a drive (an enclosure's own device, which
// the combined log asks about among the drives) answers "the id is not
// valid" in the clean run: that is no drive, and no failure.
TEST(NotHere, ADeviceNoListNamesAsADriveIsNoDrive)
{
    e2e::System sys(e2e::fixture("raid.json"));
    const std::string log = sys.dir().file("requests.jsonl");
    const vttest::RunResult r = sys.run("marnexa2", {"/c0", "show", "zeredi"}, {{"VT8_EMULATOR_LOG", log}});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    int notValid = 0;
    for (const json& request : e2e::requestLog(log))
        if (request.value("fwStatus", 0) == kInvalidId)
            ++notValid;
    EXPECT_GT(notValid, 0) << "the combined log no longer asks about the enclosure's device";
}

json pageFault(int type, int number, const char* ioc, bool once)
{
    json f = {{"mpiFunction", "0x10"}, {"pageType", type}, {"pageNumber", number}, {"iocStatus", ioc}};
    if (once)
        f["once"] = true;
    return f;
}

// IO unit page 8 that the controller does not have (invalid page, invalid
// page type; once or standing): the secure-debug check is left out, the
// health is what the other checks give, the secure boot section is absent,
// and nothing failed. A page that could not be read leaves the level
// unknown and fails the view.
TEST(NotHere, AMissingIoUnitPage8LeavesTheHealthAsRated)
{
    const json raid = e2e::fixture("raid.json");
    for (const json& f : {pageFault(0, 8, "0x0022", false), pageFault(0, 8, "0x0021", false),
                          pageFault(0, 8, "0x0021", true)}) {
        SCOPED_TRACE(f.dump());
        const json state = e2e::withFaults(raid, json::array({f}));
        const e2e::Shown summary = e2e::show(state, "marnexa2", {"show"});
        EXPECT_EQ(summary.exitCode, 0) << summary.doc;
        EXPECT_EQ(summary.doc["Response Data"]["System Overview"][0]["Status"], "Optimal");
        const e2e::Shown all = e2e::show(state, "marnexa2", {"/c0", "show", "all"});
        EXPECT_EQ(all.exitCode, 0) << all.status;
        EXPECT_EQ(all.status.value("Status", ""), "Success");
        EXPECT_EQ(all.doc["Response Data"]["Status"]["Controller Status"], "Optimal");
        // Asked once more for the section, a page answered once is there.
        EXPECT_EQ(all.doc["Response Data"].contains("Secure Boot Details"), f.value("once", false));
    }
    const json failed = e2e::withFaults(raid, json::array({pageFault(0, 8, "0x0004", false)}));
    const e2e::Shown summary = e2e::show(failed, "marnexa2", {"show"});
    EXPECT_NE(summary.exitCode, 0);
    EXPECT_EQ(summary.doc["Response Data"]["System Overview"][0]["Status"], "Unknown");
    const e2e::Shown all = e2e::show(failed, "marnexa2", {"/c0", "show", "all"});
    EXPECT_EQ(all.exitCode, 4);
    EXPECT_EQ(all.doc["Response Data"]["Status"]["Controller Status"], "Unknown");
}

// A view made of nothing but a page the controller lacks answers that the
// controller has none: Failure, its own failure row, exit 255, in JSON and
// in text alike and in both editions; never a read failure. The summaries
// leave the section out (above). A page that could not be read is a failed
// read with the IOC's status.
TEST(NotHere, AViewOfAMissingPageAnswersThatThereIsNone)
{
    struct Case {
        const char* edition;
        std::vector<std::string> view;
        int type, number;
        const char* ioc;
        bool once;
        json row;   // the one failure row
    };
    const auto row = [](const char* member, const char* type, const char* message) {
        return json{{"Ctrl_Prop", member}, {"Status", "Failed"}, {"ErrType", type}, {"ErrCd", 255},
                    {"ErrMsg", message}};
    };
    const json noVpd = row("VPD Information", "-", "VPD information is not programmed on this controller.");
    json noPage = row("Secure Boot Details", "IOC", "IOC Status: The configuration page is not supported");
    noPage["ErrCd"] = 0x22;
    json noType = row("Secure Boot Details", "IOC", "IOC Status: The configuration page type is not supported");
    noType["ErrCd"] = 0x21;
    const std::vector<std::string> vpd = {"/c0", "show", "vpd"};
    const std::vector<std::string> secure = {"/c0", "show", "securebootinfo"};
    const Case cases[] = {
        {"marnexa2", vpd, 1, 1, "0x0022", false, noVpd},
        {"marnexa2", vpd, 1, 1, "0x0021", true, noVpd},
        {"tovrise2", vpd, 1, 1, "0x0022", true, noVpd},
        {"tovrise2", vpd, 1, 1, "0x0021", false, noVpd},
        {"marnexa2", secure, 0, 8, "0x0022", false, noPage},
        {"marnexa2", secure, 0, 8, "0x0021", true, noType},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.edition) + " " + c.view.back() + " " + c.ioc + (c.once ? " once" : ""));
        json state = e2e::withFaults(e2e::fixture("raid.json"),
                                     json::array({pageFault(c.type, c.number, c.ioc, c.once)}));
        if (std::string(c.edition) == "tovrise2")
            for (json& ctrl : state["controllers"])
                ctrl["identity"]["oemId"] = 2;
        const e2e::Shown shown = e2e::show(state, c.edition, c.view);
        // The failed row's code is the exit status (255 where it has none).
        const int exitCode = c.row["ErrCd"].get<int>() & 0xFF;
        EXPECT_EQ(shown.exitCode, exitCode);
        EXPECT_EQ(shown.status.value("Status", ""), "Failure");
        EXPECT_EQ(shown.status.value("Description", ""), "None");
        EXPECT_EQ(shown.status.value("Detailed Status", json()), json::array({c.row})) << shown.status;
        EXPECT_FALSE(shown.doc.contains("Response Data")) << shown.doc;

        e2e::System sys(state);
        const vttest::RunResult text = sys.run(c.edition, c.view);
        EXPECT_EQ(text.exitCode, exitCode);
        EXPECT_NE(text.out.find("Status = Failure\nDescription = None\n"), std::string::npos) << text.out;
        char code[8];
        std::snprintf(code, sizeof code, "0x%02X", c.row["ErrCd"].get<int>());
        const std::string line = c.row["Ctrl_Prop"].get<std::string>() + " Failed " +
                                 c.row["ErrType"].get<std::string>() + " ";
        const size_t at = text.out.find(line);
        ASSERT_NE(at, std::string::npos) << text.out;
        const std::string printed = text.out.substr(at, text.out.find('\n', at) - at);
        EXPECT_NE(printed.find(std::string(code) + " " + c.row["ErrMsg"].get<std::string>()), std::string::npos)
            << printed;
    }
    // Failed by the IOC, the page is a failed read, told with the IOC's
    // status.
    const e2e::Shown failed = e2e::show(e2e::withFaults(e2e::fixture("raid.json"),
                                                        json::array({pageFault(1, 1, "0x0004", false)})),
                                        "marnexa2", vpd);
    EXPECT_NE(failed.exitCode, 0);
    EXPECT_EQ(failed.status.value("Status", ""), "Failure");
    const json& told = failed.status["Detailed Status"][0];
    EXPECT_EQ(told.value("ErrType", ""), "IOC") << failed.status;
    EXPECT_EQ(told.value("ErrCd", 0), 4) << failed.status;
}

// Manufacturing page 0 that the controller does not have: no board or chip
// rows, the manufacturing date empty, the product name "-" in the summary,
// and no failure. Failed by the IOC, the date reads "Unknown" and the view
// fails.
TEST(NotHere, AMissingManufacturingPage0LeavesTheBoardRowsOut)
{
    const json raid = e2e::fixture("raid.json");
    const json absent = e2e::withFaults(raid, json::array({pageFault(1, 0, "0x0022", false)}));
    const e2e::Shown ctrl = e2e::show(absent, "marnexa2", {"/c0", "show"});
    EXPECT_EQ(ctrl.exitCode, 0) << ctrl.status;
    const json& data = ctrl.doc["Response Data"];
    EXPECT_EQ(data["Board Mfg Date(yyyy/mm/dd)"], "");
    for (const char* row : {"Product Name", "Board Name", "Board Assembly", "Board Tracer Number", "Board Revision",
                            "Chip Name", "Chip Revision"})
        EXPECT_FALSE(data.contains(row)) << row;
    EXPECT_EQ(data["Serial Number"], "SK04512345");
    const e2e::Shown summary = e2e::show(absent, "marnexa2", {"show"});
    EXPECT_EQ(summary.exitCode, 0);
    EXPECT_EQ(summary.doc["Response Data"]["System Overview"][0]["ProductName"], "-");

    const json failed = e2e::withFaults(raid, json::array({pageFault(1, 0, "0x0004", false)}));
    const e2e::Shown unread = e2e::show(failed, "marnexa2", {"/c0", "show"});
    EXPECT_EQ(unread.exitCode, 4);
    EXPECT_EQ(unread.doc["Response Data"]["Board Mfg Date(yyyy/mm/dd)"], "Unknown");
}

// The support bundle asks for every configuration page type: one the
// controller does not have (IOC 0x21 as well as 0x22) is no failure, one
// that could not be read is.
TEST(NotHere, TheBundleReadsAMissingPageTypeAsAbsent)
{
    const json raid = e2e::fixture("raid.json");
    for (const char* ioc : {"0x0021", "0x0022", "0x0004"}) {
        SCOPED_TRACE(ioc);
        const json f = {{"mpiFunction", "0x10"}, {"pageType", 224}, {"iocStatus", ioc}};
        e2e::System sys(e2e::withFaults(raid, json::array({f})));
        const vttest::RunResult r = sys.run("marnexa2", {"get", "otc"});
        const bool absent = std::string(ioc) != "0x0004";
        EXPECT_EQ(r.exitCode, absent ? 0 : 4) << r.out;
        EXPECT_EQ(r.out.find("Could not read") == std::string::npos, absent) << r.out;
    }
}

// The support bundle asks every page type for its header, naming nothing:
// a page the controller does not have there is absent, and the bundle goes
// on (the topology walk reads the page later and is answered). The walk's
// own read of expander page 0 about the expander that the controller's phys
// lead to, answered the same, is a failed read: the bundle fails and tells
// the IOC's status where the expander's phy error counters would be, never
// that the expander is not in the topology.
TEST(NotHere, TheBundlesHeaderReadsNameNothingItsTopologyReadsNameTheExpander)
{
    const json expander = e2e::fixture("expander.json");
    // Where the walk reads expander page 0 of handle 0x200 among the bundle's
    // requests of that page.
    int walkRead = -1;
    {
        e2e::System clean(expander);
        const std::string log = clean.dir().file("requests.log");
        ASSERT_EQ(clean.run("marnexa2", {"get", "otc"}, {{"VT8_EMULATOR_LOG", log}}).exitCode, 0);
        int seen = 0;
        for (const json& line : e2e::requestLog(log)) {
            if (!line.contains("page") || line["page"].value("type", -1) != 0x21 ||
                line["page"].value("number", -1) != 0)
                continue;
            if (line["page"].value("action", -1) == 2 && line["page"].value("address", 0u) == 0x20000200u) {
                walkRead = seen;
                break;
            }
            ++seen;
        }
        ASSERT_GT(walkRead, 0) << "the walk's read follows the bundle's own";
    }
    struct Case {
        const char* ioc;
        const char* text;
    };
    for (const Case& c : {Case{"0x0021", "IOC Status: The configuration page type is not supported"},
                          Case{"0x0022", "IOC Status: The configuration page is not supported"}}) {
        SCOPED_TRACE(c.ioc);
        json atHeader = pageFault(0x21, 0, c.ioc, true);
        e2e::System first(e2e::withFaults(expander, json::array({atHeader})));
        const vttest::RunResult absent = first.run("marnexa2", {"get", "otc"});
        EXPECT_EQ(absent.exitCode, 0) << absent.out;
        EXPECT_EQ(absent.out.find("Failed to get Phy error counters"), std::string::npos) << absent.out;

        json atWalk = pageFault(0x21, 0, c.ioc, true);
        atWalk["skip"] = walkRead;
        e2e::System walk(e2e::withFaults(expander, json::array({atWalk})));
        const vttest::RunResult failed = walk.run("marnexa2", {"get", "otc"});
        EXPECT_NE(failed.exitCode, 0) << failed.out;
        EXPECT_NE(failed.out.find("     Capturing phy error counters...\n" + std::string(c.text) + "\n"),
                  std::string::npos)
            << failed.out;
        EXPECT_EQ(failed.out.find("not found"), std::string::npos) << failed.out;
        EXPECT_NE(failed.out.find("Status = Failure"), std::string::npos) << failed.out;
    }
}

// A configuration page whose header read was answered is there: "invalid
// page" or "invalid page type" on its data read, right after, contradicts
// the header's answer and is a failed read of that page. The VPD view
// fails with the IOC's status and names the page; the support bundle goes
// on, fails with that status and names the page. Answered on the header
// read itself, the page stays absent.
TEST(NotHere, APageWhoseHeaderWasReadIsThere)
{
    struct Answer {
        const char* ioc;
        int code;
        const char* text;
    };
    const Answer answers[] = {{"0x0021", 0x21, "IOC Status: The configuration page type is not supported"},
                              {"0x0022", 0x22, "IOC Status: The configuration page is not supported"}};
    const json raid = e2e::fixture("raid.json");
    for (const Answer& a : answers) {
        SCOPED_TRACE(a.ioc);
        // Manufacturing page 1: its header read first, then its data.
        json header = pageFault(1, 1, a.ioc, true);
        json data = header;
        data["skip"] = 1;
        const e2e::Shown absent = e2e::show(e2e::withFaults(raid, json::array({header})), "marnexa2",
                                            {"/c0", "show", "vpd"});
        EXPECT_EQ(absent.exitCode, 255);
        EXPECT_EQ(absent.status.value("Description", ""), "None");
        EXPECT_EQ(absent.status["Detailed Status"][0].value("ErrMsg", ""),
                  "VPD information is not programmed on this controller.");

        const json unread = e2e::withFaults(raid, json::array({data}));
        const e2e::Shown failed = e2e::show(unread, "marnexa2", {"/c0", "show", "vpd"});
        EXPECT_EQ(failed.exitCode, a.code);
        EXPECT_EQ(failed.status.value("Status", ""), "Failure");
        EXPECT_EQ(failed.status.value("Description", ""),
                  std::string("Could not read configuration page 1 of type 1: ") + a.text + ".");
        EXPECT_EQ(failed.status.value("Detailed Status", json()),
                  json::array({{{"Ctrl_Prop", "VPD Information"}, {"Status", "Failed"}, {"ErrType", "IOC"},
                                {"ErrCd", a.code}, {"ErrMsg", a.text}}}));
        e2e::System text(unread);
        const vttest::RunResult printed = text.run("marnexa2", {"/c0", "show", "vpd"});
        EXPECT_EQ(printed.exitCode, a.code);
        EXPECT_NE(printed.out.find(std::string("Status = Failure\nDescription = Could not read configuration page 1 "
                                               "of type 1: ") + a.text + ".\n"),
                  std::string::npos)
            << printed.out;

        // The bundle: IO unit page 4's header read, then its data read.
        json bundleHeader = pageFault(0, 4, a.ioc, true);
        json bundleData = bundleHeader;
        bundleData["skip"] = 1;
        e2e::System first(e2e::withFaults(raid, json::array({bundleHeader})));
        const vttest::RunResult skipped = first.run("marnexa2", {"get", "otc"});
        EXPECT_EQ(skipped.exitCode, 0) << skipped.out;
        e2e::System second(e2e::withFaults(raid, json::array({bundleData})));
        const vttest::RunResult bundle = second.run("marnexa2", {"get", "otc"});
        EXPECT_EQ(bundle.exitCode, a.code) << bundle.out;
        EXPECT_NE(bundle.out.find(std::string("Could not read configuration page 4 of type 0: ") + a.text),
                  std::string::npos)
            << bundle.out;
        EXPECT_NE(bundle.out.find("Status = Failure"), std::string::npos) << bundle.out;
    }
}

// The first failed read decides the status: a configuration page failed
// once by the IOC (4), then the NV cache information failed by the
// firmware (3).
TEST(StatusLedger, TheFirstFailedReadDecidesTheStatus)
{
    const json faults = json::array({{{"mpiFunction", "0x10"}, {"iocStatus", "0x0004"}, {"once", true}},
                                     {{"dcmd", "0x01070000"}, {"fwStatus", 3}}});
    const e2e::Shown all = e2e::show(e2e::withFaults(e2e::fixture("raid.json"), faults), "marnexa2",
                                     {"/c0", "show", "all"});
    EXPECT_EQ(all.exitCode, 4);
    EXPECT_EQ(all.status.value("Status", ""), "Failure");
}

// The status block's code follows the exit: the host information failed
// once by the driver makes the summary exit 5 and say 5.
TEST(StatusLedger, TheStatusCodeFollowsTheExit)
{
    const json faults = json::array({{{"dcmd", "0x010A0100"}, {"errno", "EIO"}, {"once", true}}});
    const e2e::Shown summary = e2e::show(e2e::withFaults(e2e::fixture("raid.json"), faults), "marnexa2", {"show"});
    EXPECT_EQ(summary.exitCode, 5);
    EXPECT_EQ(summary.status.value("Status Code", -1), 5) << summary.status;
    EXPECT_EQ(summary.status.value("Status", ""), "Failure");
}

// The expander's route table is read through a loop that repeats a read
// that failed: one failure it recovers from leaves no trace in the bundle's
// status. The request failed is the 817th SCSI request of the clean run, a
// read of the route table's memory.
TEST(StatusLedger, AReadTheRetryRecoversLeavesNoTrace)
{
    const json expander = e2e::fixture("expander.json");
    constexpr int kRouteTableRead = 816;
    {
        e2e::System sys(expander);
        const std::string log = sys.dir().file("requests.jsonl");
        const vttest::RunResult r = sys.run("marnexa2", {"get", "otc"}, {{"VT8_EMULATOR_LOG", log}});
        ASSERT_EQ(r.exitCode, 0) << r.out;
        int scsi = 0;
        json target;
        for (const json& request : e2e::requestLog(log))
            if (request.value("function", "") == "0x20" && scsi++ == kRouteTableRead)
                target = request;
        // A READ BUFFER of the expander chip's memory, where the route
        // table lies.
        ASSERT_TRUE(target.is_object());
        EXPECT_EQ(target.value("cdb", "").substr(0, 4), "3c01") << target;
    }
    const json f = {{"mpiFunction", "0x20"}, {"errno", "EIO"}, {"once", true}, {"skip", kRouteTableRead}};
    e2e::System sys(e2e::withFaults(expander, json::array({f})));
    const vttest::RunResult r = sys.run("marnexa2", {"get", "otc"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("Status = Success"), std::string::npos) << r.out;
}

}  // namespace
