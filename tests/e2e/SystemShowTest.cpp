// The system commands without an object path: "show" / "show all" (the
// system summary) and "show ctrlcount", on emulated systems of zero, one and
// several controllers, in both editions, with controllers in blocking
// states and a multi-function controller.
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <map>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

std::string hostName()
{
    struct utsname u;
    return uname(&u) == 0 ? u.nodename : "";
}

const char kLegend[] =
    "Ctrl=Controller Index|PD(s)=Physical Drives|VD(s)=Virtual Drive(s)\n"
    "VNOpt=VD Not Optimal|EPack=Energy Pack|Unkwn=Unknown\n";
const char kLegendMultiFunction[] =
    "Ctrl=Controller Index|PD(s)=Physical Drives|VD(s)=Virtual Drive(s)\n"
    "VNOpt=VD Not Optimal|EPack=Energy Pack|Unkwn=Unknown|MF-Multi Function\n";
const char kSafeMode[] =
    "At least one Controller is in safe mode;only limited operations are supported.To exit safe mode,"
    "Correct the problem and reboot your computer. ";

json document(const vttest::RunResult& r) { return json::parse(e2e::onlyDocument(r).dump()); }

json statusBlock(int code, const std::string& description)
{
    return json::parse(R"J({"CLI Version": ")J" + std::string(vttest::kCliVersion) + R"J(",
        "Operating system": ")J" + vttest::osText() + R"J(", "Status Code": )J" + std::to_string(code) +
                       R"J(, "Status": ")J" + (code == 0 ? "Success" : "Failure") + R"J(", "Description": ")J" +
                       description + "\"}");
}

// Members of an object in their printed order.
std::vector<std::string> keys(const json& object)
{
    std::vector<std::string> names;
    for (auto it = object.begin(); it != object.end(); ++it)
        names.push_back(it.key());
    return names;
}

// The member order of a printed object (nlohmann sorts keys, the program
// does not): the names as they appear in the text.
std::vector<std::string> printedKeys(const std::string& out, const std::vector<std::string>& names)
{
    std::vector<std::pair<size_t, std::string>> at;
    for (const std::string& n : names)
        at.push_back({out.find("\"" + n + "\""), n});
    std::sort(at.begin(), at.end());
    std::vector<std::string> ordered;
    for (const auto& p : at)
        ordered.push_back(p.second);
    return ordered;
}

}  // namespace

TEST(SystemShow, SummaryOfTwoControllersInText)
{
    e2e::System sys(e2e::fixture("two-raid.json"));
    vttest::RunResult r = sys.run("marnexa2", {"show"});
    EXPECT_EQ(r.exitCode, 0);
    // PCI order: the controller on bus 0x18 is number 0.
    const std::string expected =
        "CLI Version = " + std::string(vttest::kCliVersion) + "\n" +
        "Operating system = " + vttest::osText() + "\n"
        "Status Code = 0\n"
        "Status = Success\n"
        "Description = None\n"
        "\n"
        "Number of Controllers = 2\n"
        "Host Name = " + hostName() + "\n"
        "Operating System  = " + vttest::osText() + "\n"
        "VT8 Library Version = " + vttest::kLibraryVersion + "\n"
        "\n"
        "System Overview :\n"
        "===============\n"
        "\n"
        "-----------------------------------------------------------------------------------------------------\n"
        "Ctrl ProductName       SASAddress         Personality Status  PD(s) VD(s) VNOpt EPack   SerialNumber \n"
        "-----------------------------------------------------------------------------------------------------\n"
        "   0 Vantorum 9680-16i 0X500062B2012C1100 RAID        Optimal     4     1     0 Optimal SK04577001   \n"
        "   1 Vantorum 9680-8i  0X500062B2012A4C00 RAID        Optimal    10     3     0 Optimal SK04512345   \n"
        "-----------------------------------------------------------------------------------------------------\n"
        "\n" + kLegend + "\n\n\n";
    EXPECT_EQ(r.out, expected);
    // "show all" is the same command.
    EXPECT_EQ(sys.run("marnexa2", {"show", "all"}).out, r.out);
}

TEST(SystemShow, SummaryOfTwoControllersInJson)
{
    e2e::System sys(e2e::fixture("two-raid.json"));
    vttest::RunResult r = sys.run("marnexa2", {"show", "j"});
    EXPECT_EQ(r.exitCode, 0);
    json doc = document(r);
    EXPECT_EQ(doc["Command Status"], statusBlock(0, "None"));
    const json& data = doc["Response Data"];
    // The legend is text only: the JSON writer leaves it out.
    EXPECT_EQ(printedKeys(r.out, keys(data)),
              (std::vector<std::string>{"Number of Controllers", "Host Name", "Operating System ",
                                        "VT8 Library Version", "System Overview"}));
    EXPECT_EQ(data["Number of Controllers"], 2);
    EXPECT_EQ(data["Host Name"], hostName());
    EXPECT_EQ(data["Operating System "], vttest::osText());
    EXPECT_EQ(data["System Overview"], json::parse(R"J([
        {"Ctrl": 0, "ProductName": "Vantorum 9680-16i", "SASAddress": "0X500062B2012C1100", "Personality": "RAID",
         "Status": "Optimal", "PD(s)": 4, "VD(s)": 1, "VNOpt": 0, "EPack": "Optimal", "SerialNumber": "SK04577001"},
        {"Ctrl": 1, "ProductName": "Vantorum 9680-8i", "SASAddress": "0X500062B2012A4C00", "Personality": "RAID",
         "Status": "Optimal", "PD(s)": 10, "VD(s)": 3, "VNOpt": 0, "EPack": "Optimal", "SerialNumber": "SK04512345"}
    ])J"));
    // The row's members in their order.
    const std::string firstRow = r.out.substr(r.out.find("\"Ctrl\""));
    EXPECT_EQ(printedKeys(firstRow, keys(data["System Overview"][0])),
              (std::vector<std::string>{"Ctrl", "ProductName", "SASAddress", "Personality", "Status", "PD(s)",
                                        "VD(s)", "VNOpt", "EPack", "SerialNumber"}));
}

TEST(SystemShow, ControllerCountInBothEditions)
{
    struct Case {
        const char* fixture;
        const char* edition;
        int count;
        const char* failure;   // nullptr: the count succeeds
    };
    // The OEM edition keeps only controllers of OEM id 2. A controller that
    // is not ready has no OEM id to read: it may be the other edition's, so
    // it is counted as the summary counts it, named with its state, and the
    // count fails.
    const char* unreadable = "Controller at PCI address 10:00:0 is in unknown fault state. Please flash the "
                             "firmware. At least one controller is busy. Try after sometime.";
    const Case cases[] = {
        {"none.json", "marnexa2", 0, nullptr},
        {"raid.json", "marnexa2", 1, nullptr},
        {"two-raid.json", "marnexa2", 2, nullptr},
        {"two-raid.json", "tovrise2", 0, nullptr},
        {"raid-oem.json", "tovrise2", 1, nullptr},
        {"raid-oem.json", "marnexa2", 0, nullptr},
        {"states/mixed.json", "marnexa2", 3, unreadable},
        {"states/mixed.json", "tovrise2", 2, unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " " + c.edition);
        e2e::System sys(e2e::fixture(c.fixture));
        vttest::RunResult r = sys.run(c.edition, {"show", "ctrlcount", "j"});
        EXPECT_EQ(r.exitCode, c.failure ? 255 : 0);
        json doc = document(r);
        EXPECT_EQ(doc["Command Status"], c.failure ? statusBlock(255, c.failure) : statusBlock(0, "None"));
        EXPECT_EQ(doc["Response Data"], json({{"Controller Count", c.count}}));

        vttest::RunResult text = sys.run(c.edition, {"show", "ctrlcount"});
        EXPECT_EQ(text.exitCode, c.failure ? 255 : 0);
        EXPECT_NE(text.out.find("\nController Count = " + std::to_string(c.count) + "\n"), std::string::npos)
            << text.out;
    }
}

TEST(SystemShow, SafeModeMarksTheCountAndTheSummary)
{
    json state = e2e::fixture("two-raid.json");
    state["controllers"][0]["dynamicInfo"]["safeModeBoot"] = true;
    e2e::System sys(state);
    json count = document(sys.run("marnexa2", {"show", "ctrlcount", "j"}));
    EXPECT_EQ(count["Command Status"]["Description"], kSafeMode);
    EXPECT_EQ(count["Command Status"]["Status"], "Success");
    EXPECT_EQ(count["Response Data"]["Controller Count"], 2);

    vttest::RunResult r = sys.run("marnexa2", {"show", "j"});
    json summary = document(r);
    EXPECT_EQ(summary["Command Status"]["Description"], kSafeMode);
    // The controller in safe mode is critical.
    EXPECT_EQ(summary["Response Data"]["System Overview"][1]["Status"], "Critical");
    EXPECT_EQ(summary["Response Data"]["System Overview"][0]["Status"], "Optimal");
    EXPECT_EQ(r.exitCode, 0);
}

TEST(SystemShow, NoControllerHasNoTables)
{
    e2e::System sys(e2e::fixture("none.json"));
    for (const char* edition : {"marnexa2", "tovrise2"}) {
        vttest::RunResult r = sys.run(edition, {"show", "j"});
        EXPECT_EQ(r.exitCode, 0) << edition;
        json doc = document(r);
        EXPECT_EQ(doc["Command Status"], statusBlock(0, "None"));
        EXPECT_EQ(keys(doc["Response Data"]),
                  (std::vector<std::string>{"Host Name", "Number of Controllers", "Operating System ",
                                            "VT8 Library Version"}))
            << "no overview and no legend";
        EXPECT_EQ(doc["Response Data"]["Number of Controllers"], 0);
    }
    // The OEM edition counts no controller of the default edition.
    e2e::System other(e2e::fixture("raid.json"));
    json doc = document(other.run("tovrise2", {"show", "j"}));
    EXPECT_EQ(doc["Response Data"]["Number of Controllers"], 0);
    EXPECT_FALSE(doc["Response Data"].contains("System Overview"));
}

TEST(SystemShow, OemEditionShowsItsControllers)
{
    e2e::System sys(e2e::fixture("raid-oem.json"));
    vttest::RunResult r = sys.run("tovrise2", {"show", "j"});
    EXPECT_EQ(r.exitCode, 0);
    json data = document(r)["Response Data"];
    EXPECT_EQ(data["Number of Controllers"], 1);
    ASSERT_EQ(data["System Overview"].size(), 1u);
    EXPECT_EQ(data["System Overview"][0]["Ctrl"], 0);
    EXPECT_EQ(data["System Overview"][0]["SerialNumber"], "SK04512345");
    EXPECT_NE(sys.run("tovrise2", {"show"}).out.find(std::string("\n\n") + kLegend), std::string::npos);
}

TEST(SystemShow, BusyAndFaultedControllersBeforeAReadyOneAreListedWithTheirStateAndNoNumbers)
{
    // Bus order: the faulted controller, the busy one, the ready one. The
    // first two answer no query, so their OEM ids are unknown: either may be
    // the other edition's, and the ready one's number with them. Every row
    // shows "-" as its number, the two are named by their state, and the
    // listing fails.
    e2e::System sys(e2e::fixture("states/mixed.json"));
    const std::string failure = "Controller at PCI address 10:00:0 is in unknown fault state. Please flash the "
                                "firmware. At least one controller is busy. Try after sometime.";
    for (const char* edition : {"marnexa2", "tovrise2"}) {
        SCOPED_TRACE(edition);
        const bool defaultEdition = std::string(edition) == "marnexa2";
        vttest::RunResult r = sys.run(edition, {"show", "j"});
        json doc = document(r);
        const json& data = doc["Response Data"];
        EXPECT_EQ(r.exitCode, 255);
        EXPECT_EQ(doc["Command Status"], statusBlock(255, failure));
        const size_t rows = defaultEdition ? 3u : 2u;
        EXPECT_EQ(data["Number of Controllers"], rows);
        ASSERT_EQ(data["System Overview"].size(), rows);
        for (const json& row : data["System Overview"])
            EXPECT_EQ(row["Ctrl"], "-");
        if (defaultEdition) {
            EXPECT_EQ(data["System Overview"][0]["SerialNumber"], "SK04512345");
        }
        EXPECT_EQ(data["System Overview"][rows - 1]["SASAddress"], "0X500062B2012E2000");
        EXPECT_EQ(data["System Overview"][rows - 1]["Status"], "Critical");
    }
}

TEST(SystemShow, AFaultedControllerThatComesLastKeepsItsNumber)
{
    // No number follows the last controller: its own number stands, with
    // the text of its state, and the ready controller before it is /c0.
    json state = e2e::fixture("two-raid.json");
    state["controllers"][0]["adapterState"] = 2;   // bus 0x86, after bus 0x18
    e2e::System sys(state);
    // It is counted in its place, but its OEM id cannot be read: whether it
    // belongs to this edition is unknown, so the count fails with its state.
    vttest::RunResult count = sys.run("marnexa2", {"show", "ctrlcount", "j"});
    EXPECT_EQ(count.exitCode, 255) << count.out;
    EXPECT_EQ(document(count)["Response Data"]["Controller Count"], 2);
    EXPECT_EQ(document(count)["Command Status"]["Description"],
              "Controller 1 is in unknown fault state. Please flash the firmware.");
    vttest::RunResult first = sys.run("marnexa2", {"/c0", "show", "j"});
    EXPECT_EQ(first.exitCode, 0) << first.out;
    vttest::RunResult second = sys.run("marnexa2", {"/c1", "show", "j"});
    EXPECT_EQ(second.exitCode, 255);
    EXPECT_EQ(document(second)["Command Status"]["Description"],
              "Controller 1 is in unknown fault state. Please flash the firmware.");
}

TEST(SystemShow, MultiFunctionControllerListsItsFunctions)
{
    json state = e2e::fixture("multi-function.json");
    e2e::System sys(state);
    vttest::RunResult r = sys.run("marnexa2", {"show", "j"});
    EXPECT_EQ(r.exitCode, 0);
    json doc = document(r);
    EXPECT_EQ(doc["Command Status"], statusBlock(0, "None"));
    const json& data = doc["Response Data"];
    EXPECT_EQ(data["Number of Controllers"], 2);
    // The function that may not read the controller information has no row
    // of its own; the supervisor's row has the "MF" column.
    ASSERT_EQ(data["System Overview"].size(), 1u);
    EXPECT_EQ(data["System Overview"][0]["MF"], "Y");
    const std::string row = r.out.substr(r.out.find("\"Ctrl\""));
    EXPECT_EQ(printedKeys(row, keys(data["System Overview"][0])),
              (std::vector<std::string>{"Ctrl", "ProductName", "SASAddress", "Personality", "Status", "PD(s)",
                                        "VD(s)", "VNOpt", "EPack", "MF", "SerialNumber"}));
    EXPECT_EQ(data["Multi Function IO Controllers"], json::parse(R"J([
        {"Ctrl": 0, "FunctionID": 0, "Name": "Vantorum 9680-8i", "SerialNumber": "SK04512345"},
        {"Ctrl": 1, "FunctionID": 1, "Name": "Vantorum 9680-8i NVMe", "SerialNumber": "SK04512345"}])J"));
    EXPECT_NE(sys.run("marnexa2", {"show"}).out.find(kLegendMultiFunction), std::string::npos);

    // An empty serial number shows as "-".
    state["controllers"][0]["functions"][0]["serial"] = "";
    e2e::System blank(state);
    json blankData = document(blank.run("marnexa2", {"show", "j"}))["Response Data"];
    EXPECT_EQ(blankData["Multi Function IO Controllers"][0]["SerialNumber"], "-");
}

// The data rows of the text "System Overview" table.
std::vector<std::string> overviewLines(const std::string& out)
{
    std::vector<std::string> rows;
    size_t at = out.find("System Overview :\n");
    if (at == std::string::npos)
        return rows;
    // Rule, heading, rule, the rows, rule.
    int rules = 0;
    size_t line = at;
    while (rules < 3 && line < out.size()) {
        const size_t end = out.find('\n', line);
        const std::string text = out.substr(line, end - line);
        if (!text.empty() && text.find_first_not_of('-') == std::string::npos)
            ++rules;
        else if (rules == 2)
            rows.push_back(text);
        line = end == std::string::npos ? out.size() : end + 1;
    }
    return rows;
}

TEST(SystemShow, EveryCountedControllerHasARowAndOneThatCannotBeServedFailsTheSummary)
{
    // two-raid.json in PCI order: file index 1 (bus 0x18) is number 0, file
    // index 0 (bus 0x86) number 1.
    const char* const kSas[] = {"0X500062B2012A4C00", "0X500062B2012C1100"};
    const char* const kSerial[] = {"SK04512345", "SK04577001"};
    const char kReset[] = "The requested operation cannot be performed because a hardware or controller firmware "
                          "reset is in progress.";
    struct Case {
        const char* name;
        int fileIndex;
        json change;
        int row;             // the fallback row's place in the table
        json ctrl;           // its "Ctrl"
        bool sasRead;        // its SAS address could still be read
        std::string description;
        int counted;         // by "show ctrlcount"
        int countExit;       // of "show ctrlcount"
    };
    const Case cases[] = {
        {"firmware not compatible, first", 1, {{"queryLists", {{"1", {3}}}}}, 0, 0, true,
         "Controller 0: CLI and Firmware are not compatible. Use the compatible versions to proceed.", 2, 0},
        {"firmware not compatible, last", 0, {{"queryLists", {{"1", {3}}}}}, 1, 1, true,
         "Controller 1: CLI and Firmware are not compatible. Use the compatible versions to proceed.", 2, 0},
        // Last, it keeps its number and is counted, but its OEM id cannot
        // be read: the count fails while it is present.
        {"in reset, last", 0, {{"adapterState", 3}}, 1, 1, false,
         std::string("Controller 1 is in reset state. ") + kReset, 2, 255},
        // Not last, it takes no number, and no row shows one; it is listed
        // after the controllers that have a place. The count counts it, as
        // the summary does, and fails naming it.
        {"in reset, not last", 1, {{"adapterState", 3}}, 1, "-", false,
         std::string("Controller at PCI address 18:00:0 is in reset state. ") + kReset, 2, 255},
    };
    const struct {
        const char* program;
        int oemId;
    } editions[] = {{"marnexa2", 1}, {"tovrise2", 2}};
    for (const auto& e : editions)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(e.program) + ", " + c.name);
            json state = e2e::fixture("two-raid.json");
            for (json& controller : state["controllers"])
                controller["identity"]["oemId"] = e.oemId;
            state["controllers"][c.fileIndex].update(c.change);
            e2e::System sys(state);

            vttest::RunResult r = sys.run(e.program, {"show", "j"});
            EXPECT_EQ(r.exitCode, 255);
            const json doc = document(r);
            EXPECT_EQ(doc["Command Status"], statusBlock(255, c.description));
            const json& data = doc["Response Data"];
            EXPECT_EQ(data["Number of Controllers"], 2);
            if (data["System Overview"].size() != 2u) {
                ADD_FAILURE() << "one row per controller counted: " << data.dump();
                continue;
            }
            const int number = c.fileIndex == 1 ? 0 : 1;
            json fallback = {{"Ctrl", c.ctrl},   {"ProductName", "Unknown"},
                             {"SASAddress", c.sasRead ? kSas[c.fileIndex] : "-"},
                             {"Personality", "-"}, {"Status", "Critical"}};
            for (const char* key : {"PD(s)", "VD(s)", "VNOpt", "EPack", "SerialNumber"})
                fallback[key] = "-";
            EXPECT_EQ(data["System Overview"][c.row], fallback);
            const json& served = data["System Overview"][1 - c.row];
            EXPECT_EQ(served["SerialNumber"], kSerial[1 - c.fileIndex]);
            EXPECT_EQ(served["Status"], "Optimal");
            EXPECT_EQ(served["Ctrl"], c.ctrl.is_number() ? json(1 - number) : json("-"));

            vttest::RunResult text = sys.run(e.program, {"show"});
            EXPECT_EQ(text.exitCode, 255);
            EXPECT_NE(text.out.find("\nStatus = Failure\n"), std::string::npos) << text.out;
            const std::vector<std::string> lines = overviewLines(text.out);
            if (lines.size() != 2u) {
                ADD_FAILURE() << "one row per controller counted: " << text.out;
                continue;
            }
            EXPECT_NE(lines[c.row].find(" Unknown "), std::string::npos) << lines[c.row];
            EXPECT_NE(lines[c.row].find(" Critical "), std::string::npos) << lines[c.row];
            EXPECT_NE(lines[1 - c.row].find(kSerial[1 - c.fileIndex]), std::string::npos) << lines[1 - c.row];

            // A controller that keeps its number is counted; the count
            // fails while one whose edition cannot be read is present.
            vttest::RunResult count = sys.run(e.program, {"show", "ctrlcount", "j"});
            EXPECT_EQ(count.exitCode, c.countExit);
            EXPECT_EQ(document(count)["Response Data"]["Controller Count"], c.counted);
        }
}

TEST(SystemShow, AControllerWhoseSummaryCannotBeReadKeepsItsRowAndFailsTheSummary)
{
    // The energy-pack status read of one controller fails: that controller
    // keeps its row with what was read, its energy pack and its rating
    // (which looks at the pack) read "Unknown", and its failure is the
    // summary's, whichever controller comes after it.
    struct Case {
        int fileIndex;    // two-raid.json: index 1 is number 0 (bus 0x18)
        int failed;       // its number
        const char* failedProduct;
        const char* failedSerial;
        const char* servedSerial;
    };
    const Case cases[] = {{1, 0, "Vantorum 9680-16i", "SK04577001", "SK04512345"},
                          {0, 1, "Vantorum 9680-8i", "SK04512345", "SK04577001"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileIndex);
        json state = e2e::fixture("two-raid.json");
        state["controllers"][c.fileIndex]["faults"] = json::array({{{"dcmd", "0x07010000"}, {"fwStatus", 3}}});
        e2e::System sys(state);
        vttest::RunResult r = sys.run("marnexa2", {"show", "j"});
        json doc = document(r);
        const json& rows = doc["Response Data"]["System Overview"];
        ASSERT_EQ(rows.size(), 2u);
        const json& failedRow = rows[c.failed];
        EXPECT_EQ(failedRow["Ctrl"], c.failed);
        EXPECT_EQ(failedRow["ProductName"], c.failedProduct);
        EXPECT_EQ(failedRow["Personality"], "RAID");
        EXPECT_EQ(failedRow["Status"], "Unknown");
        EXPECT_EQ(failedRow["EPack"], "Unknown");
        EXPECT_EQ(failedRow["SerialNumber"], c.failedSerial);
        EXPECT_EQ(rows[1 - c.failed]["SerialNumber"], c.servedSerial);
        EXPECT_EQ(rows[1 - c.failed]["Status"], "Optimal");
        EXPECT_EQ(doc["Command Status"]["Status"], "Failure");
        EXPECT_EQ(doc["Command Status"]["Description"],
                  "Controller " + std::to_string(c.failed) + ": Failed to read Controller information.");
        EXPECT_EQ(doc["Command Status"]["Status Code"], 3);
        EXPECT_EQ(r.exitCode, 3);
    }
}

TEST(SystemShow, HealthOfADegradedConfiguration)
{
    // A failed and two offline drives, two degraded and one offline virtual
    // drive: the row says so in its level and its count.
    e2e::System sys(e2e::fixture("degraded.json"));
    json row = document(sys.run("marnexa2", {"show", "j"}))["Response Data"]["System Overview"][0];
    EXPECT_EQ(row["Status"], "Need Attention");
    EXPECT_EQ(row["VD(s)"], 3);
    EXPECT_EQ(row["VNOpt"], 3);
    // The same controller under the OEM edition.
    json state = e2e::fixture("degraded.json");
    state["controllers"][0]["identity"]["oemId"] = 2;
    e2e::System oem(state);
    json oemRow = document(oem.run("tovrise2", {"show", "j"}))["Response Data"]["System Overview"][0];
    EXPECT_EQ(oemRow["Status"], "Need Attention");
    EXPECT_EQ(oemRow["VNOpt"], 3);
}

TEST(SystemShow, EachFirmwareRecordIsReadOncePerController)
{
    e2e::System sys(e2e::fixture("two-raid.json"));
    const std::string log = sys.dir().file("requests.log");
    vttest::RunResult r = sys.run("marnexa2", {"show"}, {{"VT8_EMULATOR_LOG", log}});
    EXPECT_EQ(r.exitCode, 0);
    std::map<std::string, int> reads;
    for (const json& line : e2e::requestLog(log)) {
        const std::string where = "@" + std::to_string(line.value("controller", -1));
        if (line.value("kind", "") == "dcmd")
            reads[line["opcode"].get<std::string>() + where]++;
        else if (line.value("kind", "") == "mpi" && line.contains("page") && line["page"]["action"] == 2)
            reads["page " + std::to_string(line["page"]["type"].get<int>()) + "/" +
                  std::to_string(line["page"]["number"].get<int>()) + where]++;
    }
    for (int c = 0; c < 2; ++c) {
        const std::string at = "@" + std::to_string(c);
        // The records of the summary: personality list, properties, energy
        // pack, manufacturing pages 0 (product) and 5 (SAS address).
        for (const char* record : {"0x010A0100", "0x01020100", "0x07010000", "page 1/0", "page 1/5"})
            EXPECT_EQ(reads[record + at], 1) << record + at;
        // The library's own start reads the controller information, and
        // discovery and the data manager share one read: the same request is
        // answered once per command line.
        EXPECT_EQ(reads["0x01010000" + at], 2) << at;
    }
}
