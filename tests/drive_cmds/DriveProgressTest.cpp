// "/cx/ex/sx show rebuild|clear|erase|replacedrive|patrolread|reconfig",
// "show security keyid" and "show poh": the progress rows with their
// estimates, the per-unit rows, and the rows of the other views.
#include "tests/drive_cmds/DriveTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using drivetest::Rig;
using drivetest::details;
using nlohmann::json;

// Replaces the whole operation of one drive, so nothing of the fixture's own, such as the rebuild
// of drive 55, mixes with the given fields. The default state is loaded anew on each call and
// taken by value, so cases do not share changes. An id that matches no drive returns the state
// unchanged.
json withOperation(int id, const json& operation, json state = e2e::fixture("drives.json"))
{
    for (json& d : drivetest::firstController(state)["drives"])
        if (d["id"] == id)
            d["operation"] = operation;
    return state;
}

// Gives the rows of a view whichever way the response wraps them. The exit code goes to rc when
// the caller passes one.
json rows(const Rig& rig, const std::string& line, int* rc = nullptr)
{
    json doc = rig.doc(line, rc);
    // The rows are the response array: "Response Data" itself in JSON.
    const json& data = doc["Response Data"];
    if (data.is_array())
        return data;
    // When the response is an object, the first member holding an array is taken, in key order. A
    // null response has nothing to walk and ends in the empty array below, so a size check fails
    // cleanly.
    for (auto it = data.begin(); it != data.end(); ++it)
        if (it.value().is_array())
            return it.value();
    return json::array();
}

TEST(DriveProgress, RowsFollowTheOperationToItsEnd)
{
    Rig rig("drives.json");   // drive 55 rebuilds: 20 %, 600 s, 40 % per read
    int rc = -1;
    json r = rows(rig, "/c0/e252/s15 show rebuild", &rc);
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(r.size(), 1u);
    // The whole row is compared, so an extra or missing field fails too. The estimate scales the
    // elapsed time by what remains: 600 s for 20 % leaves 600 * 80 / 20 = 2400 s, or 40 minutes.
    EXPECT_EQ(r[0], json::parse(R"({"EID:Slt":"252:15","PID":55,"LUN/NSID":"-","Progress%":20,
                                   "Status":"In Progress","Estimated Time Left":"40 Minutes"})"));
    // The reads run 20, 60, 100 at 40 points each. The order and number of shows in this test are
    // therefore part of what it checks.
    EXPECT_EQ(rows(rig, "/c0/e252/s15 show rebuild")[0]["Progress%"], 60);
    // The final value is still shown once as completed; only the read after it finds no operation.
    r = rows(rig, "/c0/e252/s15 show rebuild");
    EXPECT_EQ(r[0]["Progress%"], 100);
    EXPECT_EQ(r[0]["Status"], "Completed");
    EXPECT_EQ(r[0]["Estimated Time Left"], "-");
    // Done: the drive is online and nothing runs any more.
    r = rows(rig, "/c0/e252/s15 show rebuild");
    EXPECT_EQ(r[0]["Status"], "Not in progress");
    EXPECT_EQ(rig.drive(55)["state"], "Onln");

    // Text output of the same finished drive: the empty values are printed as dashes and keep
    // their columns.
    vttest::RunResult t = rig.text("/c0/e252/s15 show rebuild");
    EXPECT_NE(t.out.find("Description = Show PD Rebuild Status Succeeded."), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("252:15   55 -        -         Not in progress -"), std::string::npos) << t.out;
}

TEST(DriveProgress, EveryStepIsShownAsTheFirmwareCountsIt)
{
    // 10 % a read: no point is lost between the firmware's value and the row.
    Rig rig(withOperation(42, {{"type", "clear"}, {"progress", 0}, {"progressStep", 10}}));
    json shown = json::array();
    // Eleven reads, because the starting 0 is shown as well as the ten steps. On a full scale of
    // 65535 one step is 6553.5; cut down to 6553 it would come back as 9 %, which is the kind of
    // loss this list would catch.
    for (int i = 0; i < 11; ++i)
        shown.push_back(rows(rig, "/c0/e252/s2 show clear")[0]["Progress%"]);
    EXPECT_EQ(shown, json({0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
}

TEST(DriveProgress, RawFieldsAndEstimates)
{
    // The expected values fit a raw scale that ends at 0xFFFF with results cut down, not rounded.
    // 0x8000 of 65535 is just over 50 %, and 600 s elapsed leaves 599.98 s, shown as 9 minutes;
    // 0x7FFF falls just short and shows 49.
    const struct {
        json operation;
        // A json and not an int, because the column holds either a number or a dash.
        json progress;
        const char* status;
        // Units are cut, not rounded: 61 s elapsed at half way leaves 60 s, "1 Minutes", and 60 s
        // leaves 59 s, still in seconds. 90064 s leaves 90061 s, which is one day, one hour, one
        // minute and a dropped second. At 30 % after 300 s about 700 s remain, so 11 minutes.
        const char* left;
    } cases[] = {
        {{{"type", "rebuild"}, {"progressValue", 0x8000}, {"elapsedSeconds", 600}}, 50, "In Progress", "9 Minutes"},
        {{{"type", "rebuild"}, {"progressValue", 0x7FFF}, {"elapsedSeconds", 0}}, 49, "In Progress", "0 Seconds"},
        {{{"type", "rebuild"}, {"progressValue", 0x8000}, {"elapsedSeconds", 60}}, 50, "In Progress", "59 Seconds"},
        {{{"type", "rebuild"}, {"progressValue", 0x8000}, {"elapsedSeconds", 61}}, 50, "In Progress", "1 Minutes"},
        {{{"type", "rebuild"}, {"progressValue", 0x8000}, {"elapsedSeconds", 3601}}, 50, "In Progress",
         "1 Hours 0 Minutes"},
        {{{"type", "rebuild"}, {"progressValue", 0x8000}, {"elapsedSeconds", 90064}}, 50, "In Progress",
         "1 Days 1 Hours 1 Minutes"},
        {{{"type", "rebuild"}, {"progressValue", 0x8000}, {"state", 2}, {"elapsedSeconds", 600}}, "-", "In Progress", "-"},
        {{{"type", "rebuild"}, {"progressValue", 0x8000}, {"state", 1}, {"elapsedSeconds", 600}}, 50, "In Progress", "-"},
        {{{"type", "rebuild"}, {"progressValue", 0xFFFF}, {"state", 2}}, "-", "Completed", "-"},
        {{{"type", "rebuild"}, {"progress", 30}, {"suspended", true}, {"elapsedSeconds", 300}}, 30, "Suspended",
         "11 Minutes"},
        {{{"type", "patrolRead"}, {"progress", 30}}, "-", "Not in progress", "-"},
    };
    for (const auto& c : cases) {
        // A new rig for each case, since a show may move the operation and the raw value must be
        // read exactly as given.
        Rig rig(withOperation(55, c.operation));
        json r = rows(rig, "/c0/e252/s15 show rebuild");
        ASSERT_EQ(r.size(), 1u) << c.operation.dump();
        EXPECT_EQ(r[0]["Progress%"], c.progress) << c.operation.dump();
        EXPECT_EQ(r[0]["Status"], c.status) << c.operation.dump();
        EXPECT_EQ(r[0]["Estimated Time Left"], c.left) << c.operation.dump();
    }
}

TEST(DriveProgress, EachViewMatchesItsOperation)
{
    const struct {
        // The name in the drive's record is not always the word of the command: copyback is shown
        // by replacedrive, and reconfigure by reconfig.
        const char* type;
        const char* view;
        const char* description;
    } cases[] = {
        {"clear", "clear", "Show PD Clear Status Succeeded."},
        {"erase", "erase", "Show PD Erase Status Succeeded."},
        {"copyback", "replacedrive", "Show Replace PD Status Succeeded."},
        {"patrolRead", "patrolread", "Show PD Patrol Read Status Succeeded."},
        {"reconfigure", "reconfig", "Show PD Reconfig Status Succeeded."},
    };
    for (const auto& c : cases) {
        Rig rig(withOperation(42, {{"type", c.type}, {"progress", 40}, {"elapsedSeconds", 120}}));
        json doc = rig.doc(std::string("/c0/e252/s2 show ") + c.view);
        EXPECT_EQ(doc["Command Status"]["Description"], c.description) << c.view;
        // This is the second show of the same operation, so the status is checked and the
        // percentage is left alone.
        json r = rows(rig, std::string("/c0/e252/s2 show ") + c.view);
        ASSERT_EQ(r.size(), 1u) << c.view;
        EXPECT_EQ(r[0]["Status"], "In Progress") << c.view;
    }
}

TEST(DriveProgress, ANamespaceDriveGetsADriveRowAndOneRowPerNamespace)
{
    Rig rig(withOperation(43, {{"type", "clear"}, {"progress", 50}, {"elapsedSeconds", 100}}));
    json r = rows(rig, "/c0/e252/s3 show clear");
    // One row for the drive plus two for its namespaces. The operation belongs to the drive, so
    // all three carry the same 50 %.
    ASSERT_EQ(r.size(), 3u) << r.dump();
    EXPECT_EQ(r[0]["LUN/NSID"], "-");
    EXPECT_EQ(r[1]["LUN/NSID"], "0/1");
    EXPECT_EQ(r[2]["LUN/NSID"], "0/2");
    for (const json& row : r)
        EXPECT_EQ(row["Progress%"], 50);
}

// The first table of a text listing: each row's values under the headings,
// cut at the columns the heading line gives.
std::vector<std::map<std::string, std::string>> textTable(const std::string& out,
                                                          std::vector<std::string>* headings)
{
    std::vector<std::string> lines;
    // Splits at line ends and keeps empty lines. The last line counts even without a line end, and
    // the loop moves on by setting the position past each one.
    for (size_t at = 0; at < out.size();) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos)
            end = out.size();
        lines.push_back(out.substr(at, end - at));
        at = end + 1;
    }
    std::vector<std::map<std::string, std::string>> rows;
    // Starts at 1 because the search looks one line back: the table is the first place where a
    // line starting with "EID:Slt" directly follows a dashed rule.
    size_t h = 1;
    while (h < lines.size() && !(lines[h - 1].rfind("---", 0) == 0 && lines[h].rfind("EID:Slt", 0) == 0))
        ++h;
    // Without a table the result is empty and the caller's headings are left untouched.
    if (h >= lines.size())
        return rows;
    // Headings are single words or words joined by one blank; columns are
    // apart by one blank and padded to their widest value.
    const std::string& head = lines[h];
    // Offsets of the columns, parallel to the headings: entry c of one belongs to entry c of the
    // other. The names below are tried in column order, so the offsets rise and each cell can end
    // where the next begins.
    std::vector<size_t> starts;
    headings->clear();
    for (const char* name : {"EID:Slt", "PID", "LUN/NSID", "Progress%", "Status", "Estimated Time Left"}) {
        const size_t at = head.find(name);
        if (at != std::string::npos) {
            starts.push_back(at);
            headings->push_back(name);
        }
    }
    // A blank cell becomes an empty string: the first erase removes everything, and npos + 1 wraps
    // to 0 for the second.
    auto trim = [](std::string v) {
        v.erase(0, v.find_first_not_of(' '));
        v.erase(v.find_last_not_of(' ') + 1);
        return v;
    };
    // Skips the heading and the rule under it, then reads rows up to the closing rule.
    for (size_t i = h + 2; i < lines.size() && lines[i].rfind("---", 0) != 0; ++i) {
        std::map<std::string, std::string> row;
        for (size_t c = 0; c < starts.size(); ++c) {
            // The last column runs to the end of the line. Each row must reach the start of every
            // column, as substr throws when it begins past the end.
            const size_t to = c + 1 < starts.size() ? starts[c + 1] : lines[i].size();
            row[(*headings)[c]] = trim(lines[i].substr(starts[c], to - starts[c]));
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(DriveProgress, EveryRowOfTheTableHasTheSameColumns)
{
    // Drive 43 holds two namespaces (a drive row and one row per namespace);
    // drive 55 has one unit and rebuilds.
    for (const char* view : {"rebuild", "reconfig"}) {
        SCOPED_TRACE(view);
        Rig rig("drives.json");
        const std::string line = std::string("/c0/e252/s3,15 show ") + view;
        json r = rows(rig, line);
        // Three rows for drive 43 and one for drive 55. With rebuild the last row holds real
        // values, with reconfig it does not, and the columns must be the same in both.
        ASSERT_EQ(r.size(), 4u) << r.dump();
        const std::vector<std::string> columns = {"EID:Slt", "PID", "LUN/NSID", "Progress%", "Status",
                                                  "Estimated Time Left"};
        std::vector<std::string> keys(columns);
        std::sort(keys.begin(), keys.end());   // as the parsed document holds them
        for (const json& row : r) {
            std::vector<std::string> these;
            for (const auto& item : row.items())
                these.push_back(item.key());
            EXPECT_EQ(these, keys) << row.dump();
        }
        EXPECT_EQ(r[0]["LUN/NSID"], "-");
        EXPECT_EQ(r[1]["LUN/NSID"], "0/1");
        EXPECT_EQ(r[2]["LUN/NSID"], "0/2");
        EXPECT_EQ(r[3]["LUN/NSID"], "-");

        // The text listing puts every value of every row under its heading.
        Rig again("drives.json");
        std::vector<std::string> headings;
        // Read from a second rig because the JSON show above already moved the rebuild of drive
        // 55; on the first rig the text would show a later percentage.
        const auto table = textTable(again.text(line).out, &headings);
        // The helper lists headings in its own order, so this proves that all six were found.
        EXPECT_EQ(headings, columns);
        ASSERT_EQ(table.size(), r.size());
        for (size_t i = 0; i < r.size(); ++i)
            for (const std::string& key : keys) {
                // Numbers are dumped to text for the comparison, so 20 matches the cell "20". The
                // placeholder keeps an absent column apart from an empty cell.
                const json& v = r[i][key];
                EXPECT_EQ(table[i].count(key) ? table[i].at(key) : "(no column)", v.is_string() ? v.get<std::string>() : v.dump())
                    << "row " << i << " column " << key;
            }
    }
}

TEST(DriveProgress, MissingDrivesAndNoDrives)
{
    Rig rig("drives.json");
    int rc = -1;
    json doc = rig.doc("/c0/e252/s15,40 show rebuild", &rc);
    EXPECT_EQ(rc, 255);
    // The missing drive is reported first although it comes last in the request, and the one found
    // still succeeds beside it.
    EXPECT_EQ(details(doc)[0]["ErrMsg"], "Drive not found");
    EXPECT_EQ(details(doc)[1]["Status"], "Success");
    // Here nothing at all is found, so a single description replaces the rows.
    doc = rig.doc("/c0/e7/s0 show rebuild", &rc);
    EXPECT_EQ(rc, 255);
    EXPECT_EQ(doc["Command Status"]["Description"], "No PD found.");
}

TEST(DriveProgress, PatrolReadNeedsTheControllersSupport)
{
    json state = e2e::fixture("drives.json");
    // Changed before the rig is built; the refusal must come from the controller's flag alone, as
    // the drive itself is present.
    drivetest::firstController(state)["staticInfo"]["supportPatrolRead"] = false;
    Rig rig(state);
    int rc = -1;
    json doc = rig.doc("/c0/e252/s0 show patrolread", &rc);
    EXPECT_EQ(rc, 255);
    EXPECT_EQ(doc["Command Status"]["Description"], "Controller does not support Patrol Read.");
}

TEST(DriveViews, KeyIdAndPowerOnHours)
{
    Rig rig("drives.json");
    int rc = -1;
    json r = rows(rig, "/c0/e252/s0,13 show security keyid", &rc);
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0]["EID:Slt"], "252:0");
    EXPECT_TRUE(r[0].contains("Key-ID"));

    // With ignoreselftest the hours come back directly, and the notice checked further down must
    // stay away.
    r = rows(rig, "/c0/e252/s0 show poh ignoreselftest", &rc);
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0]["POH"], 12345);

    // The self-test notice: once per drive in text, never in JSON.
    const std::string notice = "Starting Self Test on drive and retrieving POH. Please wait...\n\n";
    vttest::RunResult t = rig.text("/c0/e252/s0,1 show poh");
    EXPECT_EQ(t.exitCode, 0) << t.out;
    size_t n = 0;
    // Counts the notices: two drives asked for must give exactly two.
    for (size_t at = t.out.find(notice); at != std::string::npos; at = t.out.find(notice, at + 1))
        ++n;
    EXPECT_EQ(n, 2u) << t.out;
    EXPECT_NE(t.out.find("Description = Show PD accumulated Power On Hours Info Succeeded."), std::string::npos);
    // Run directly, so that the raw JSON output can be searched; a parsed document would not show
    // text printed around it.
    t = rig.system().run("marnexa2", {"/c0/e252/s0", "show", "poh", "J"});
    EXPECT_EQ(t.out.find("Starting Self Test"), std::string::npos);
    t = rig.text("/c0/e252/s0 show poh ignoreselftest");
    EXPECT_EQ(t.out.find("Starting Self Test"), std::string::npos);
}

TEST(DriveViews, KeyIdNeedsControllerSecurity)
{
    json state = e2e::fixture("drives.json");
    // The drives stay as they are; losing the controller's support alone is enough to refuse the
    // view.
    drivetest::firstController(state)["staticInfo"]["supportSecurity"] = false;
    Rig rig(state);
    int rc = -1;
    json doc = rig.doc("/c0/e252/s0 show security keyid", &rc);
    EXPECT_EQ(rc, 255);
    EXPECT_EQ(doc["Command Status"]["Description"], "Controller does not support Security.");
}

}  // namespace
