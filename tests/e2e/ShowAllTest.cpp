// "/cx show all": every controller section in its order, in text and JSON
// and in both editions; failing sections; the records it reads.
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using ordered = nlohmann::ordered_json;

// Works on its own copy of the fixture, so the faults stay within one test. Only controller 0 gets
// them, and the assignment replaces any fault list the fixture already had there.
json withFaults(const std::string& fixture, const json& faults)
{
    json state = e2e::fixture(fixture);
    state["controllers"][0]["faults"] = faults;
    return state;
}

// These names are compared exactly, blanks and capitals included, and their order here is the
// expected output order. The lists are shared between cases, so an edit changes what several
// controllers must print.
const std::vector<std::string> kControllerSections = {
    "Basics", "Version", "HostInterface", "DeviceInterface", "Status", "Supported Controller operations"};
const std::vector<std::string> kSettingsSections = {"HwCfg", "Max. Supported Config", "Properties", "Capabilities"};
const std::vector<std::string> kConfigSections = {"Drive Groups", "TOPOLOGY", "Virtual Drives", "VD LIST"};
const std::vector<std::string> kDriveSections = {"Physical Drives", "PD LIST", "LU/NS LIST", "Enclosures",
                                                 "Enclosure List"};

// Appends the lists in the order given and keeps duplicates. Named lists and inline brace lists
// can be mixed, which lets a case insert its own sections between the shared ones.
std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The terms go only into the two "Supported ... operations" names: "PD" and "VD" give "Supported
// PD operations" and "Supported VD operations". Titles such as "PD LIST" and "Virtual Drives" stay
// fixed. The result has 27 names.
std::vector<std::string> raidSections(const std::string& driveTerm, const std::string& vdTerm)
{
    return joined({kControllerSections,
                   {"External Key Management", "Supported " + driveTerm + " operations",
                    "Supported " + vdTerm + " operations"},
                   kSettingsSections,
                   {"NVCache Information", "Scheduled Tasks", "Secure Boot Details", "Security Protocol Details"},
                   kConfigSections, kDriveSections, {"Energy Pack Info"}});
}

// The JSON run is compared as a whole list, so an extra, missing or swapped section fails. The
// text run then looks for the same names and takes the form of each heading from the JSON value.
TEST(CtrlShowAll, EverySectionInOrderOnRaidAndHba)
{
    // Each row pairs a controller state with the edition to run and the full section list expected
    // from it.
    const struct {
        const char* fixture;
        const char* edition;
        std::vector<std::string> sections;
    } cases[] = {
        {"raid.json", "marnexa2", raidSections("PD", "VD")},
        {"raid-oem.json", "tovrise2", raidSections("PD", "VD")},
        // No security, patrol read, configuration or energy pack on an HBA.
        {"hba.json", "marnexa2",
         joined({kControllerSections, {"Supported PD operations", "Supported VD operations"}, kSettingsSections,
                 {"Secure Boot Details"}, kDriveSections})},
        // Foreign drive groups come before the controller's own.
        {"foreign.json", "marnexa2",
         joined({kControllerSections,
                 {"External Key Management", "Supported PD operations", "Supported VD operations"},
                 kSettingsSections,
                 {"NVCache Information", "Scheduled Tasks", "Secure Boot Details", "Security Protocol Details"},
                 {"Total foreign drive groups", "Foreign Configuration", "Total Non Importable Foreign PDs",
                  "Non Importable Drives", "Total Importable Foreign PDs", "Importable Drives"},
                 kConfigSections, kDriveSections, {"Energy Pack Info"}})},
        // A multi-function controller: its key slots and debug ports, and
        // its host functions last.
        {"functions.json", "marnexa2",
         joined({kControllerSections,
                 {"External Key Management", "Supported PD operations", "Supported VD operations"},
                 kSettingsSections,
                 {"NVCache Information", "Scheduled Tasks", "Secure Boot Details",
                  "KEK and HMAC salt management Details", "Current Debug State settings",
                  "Security Protocol Details"},
                 kConfigSections, kDriveSections, {"Energy Pack Info", "Multi Function Information"}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " " + c.edition);
        e2e::System sys(e2e::fixture(c.fixture));
        vttest::RunResult r = sys.run(c.edition, {"/c0", "show", "all", "j"});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        // The ordered type keeps members as they were printed. Plain json sorts its keys, which
        // would lose the section order under test.
        ordered doc = e2e::onlyDocument(r);
        // Going through dump() turns the ordered object into plain json, so the status is compared
        // by content and not by member order.
        EXPECT_EQ(json::parse(doc["Command Status"].dump()), e2e::statusObject("Success", "None", "0"));
        const ordered& data = doc["Response Data"];
        EXPECT_EQ(e2e::memberNames(data), c.sections);

        // Text: the same sections, in the same order, as headed listings.
        vttest::RunResult t = sys.run(c.edition, {"/c0", "show", "all"});
        EXPECT_EQ(t.exitCode, 0);
        // With a start position of 0, rfind tries only the beginning of the text, so the status
        // block has to come first.
        EXPECT_EQ(t.out.rfind(e2e::statusBlock("Success", "None", "0"), 0), 0u) << t.out;
        // Position of the last heading found. Each search starts there, so a section printed
        // earlier than its predecessor is not found.
        size_t at = 0;
        for (const std::string& s : c.sections) {
            // An object or array is an underlined listing: "Basics" becomes "\nBasics
            // :\n======\n", with one "=" for each character of the name. A plain value, such as
            // the count in "Physical Drives", is a single "name = " line.
            const std::string head = data[s].is_object() || data[s].is_array()
                                         ? "\n" + s + " :\n" + std::string(s.size(), '=') + "\n"
                                         : "\n" + s + " = ";
            const size_t found = t.out.find(head, at);
            EXPECT_NE(found, std::string::npos) << s;
            // A missing heading leaves the position alone. Storing npos would make the searches
            // for all later sections fail too and hide which one is missing.
            if (found != std::string::npos)
                at = found;
        }
    }
}

TEST(CtrlShowAll, SectionsCarryTheirRows)
{
    e2e::System sys(e2e::fixture("raid.json"));
    vttest::RunResult r = sys.run("marnexa2", {"/c0", "show", "all", "j"});
    ordered data = e2e::onlyDocument(r)["Response Data"];
    EXPECT_EQ(data["Basics"]["Product Name"], "Vantorum 9680-8i");
    EXPECT_EQ(data["Secure Boot Details"]["Secure Boot Mode"], "Hard Secure");
    EXPECT_EQ(data["Secure Boot Details"]["Number Of Key Slots Used"], 1);
    EXPECT_EQ(data["Scheduled Tasks"].size(), 2u);
    // The count and the list are separate sections, so they are checked against each other and not
    // against a fixed number.
    EXPECT_EQ(data["VD LIST"].size(), data["Virtual Drives"].get<size_t>());
    EXPECT_EQ(data["PD LIST"].size(), data["Physical Drives"].get<size_t>());
    EXPECT_EQ(data["Energy Pack Info"].size(), 1u);
}

TEST(CtrlShowAll, FailingSectionsAreReportedAndTheLaterOnesStillShown)
{
    // Every virtual drive's properties are refused: the virtual-drive list
    // fails, its rows stay with the name and default cache unknown; the
    // drives, enclosures and the energy pack after it print.
    {
        // json::array keeps the outer level a list, and the inner pairs become one fault object.
        // Its fwStatus of 3 is expected back both as the exit code and as "ErrCd".
        e2e::System sys(withFaults("raid.json", json::array({{{"dcmd", "0x03030000"}, {"fwStatus", 3}}})));
        vttest::RunResult r = sys.run("marnexa2", {"/c0", "show", "all", "j"});
        EXPECT_EQ(r.exitCode, 3) << r.out;
        ordered doc = e2e::onlyDocument(r);
        EXPECT_EQ(doc["Command Status"]["Status"], "Failure");
        ASSERT_EQ(doc["Command Status"]["Detailed Status"].size(), 1u) << r.out;
        const ordered& row = doc["Command Status"]["Detailed Status"][0];
        EXPECT_EQ(e2e::memberNames(row), (std::vector<std::string>{"Status", "ErrType", "ErrCd", "ErrMsg"}));
        EXPECT_EQ(row["Status"], "Failed");
        EXPECT_EQ(row["ErrCd"], 3);
        const std::vector<std::string> names = e2e::memberNames(doc["Response Data"]);
        // Comparing the last six names shows that the sections after the failed list are all
        // there, in order, with nothing following them.
        EXPECT_EQ(std::vector<std::string>(names.end() - 6, names.end()),
                  (std::vector<std::string>{"Physical Drives", "PD LIST", "LU/NS LIST", "Enclosures",
                                            "Enclosure List", "Energy Pack Info"}));
        // Checked before indexing, because operator[] on this non-const document would add a null
        // member for a missing name.
        ASSERT_TRUE(doc["Response Data"].contains("VD LIST"));
        EXPECT_EQ(doc["Response Data"]["VD LIST"].size(), 3u);
        EXPECT_EQ(doc["Response Data"]["VD LIST"][2]["Name"], "Unknown");

        vttest::RunResult t = sys.run("marnexa2", {"/c0", "show", "all"});
        EXPECT_EQ(t.exitCode, 3);
        EXPECT_NE(t.out.find("Status = Failure\n"), std::string::npos);
        EXPECT_NE(t.out.find("\nEnergy Pack Info :\n"), std::string::npos);
    }
    // The host information fails twice: the basics keep the rows read before
    // it; the key-management section, which fails after filling rows, is
    // left out; only the later failure is in "Detailed Status".
    {
        // Two different statuses, 4 and 2, tell the failures apart: a single detail row with
        // "ErrCd" 2 and exit code 2 shows that the later one is reported.
        e2e::System sys(withFaults("raid.json", json::array({{{"dcmd", "0x010D0100"}, {"fwStatus", 4}},
                                                              {{"dcmd", "0x01040200"}, {"fwStatus", 2}}})));
        vttest::RunResult r = sys.run("marnexa2", {"/c0", "show", "all", "j"});
        EXPECT_EQ(r.exitCode, 2) << r.out;
        ordered doc = e2e::onlyDocument(r);
        ASSERT_EQ(doc["Command Status"]["Detailed Status"].size(), 1u) << r.out;
        EXPECT_EQ(doc["Command Status"]["Detailed Status"][0]["ErrCd"], 2);
        const ordered& data = doc["Response Data"];
        EXPECT_EQ(data["Basics"]["Product Name"], "Vantorum 9680-8i");
        EXPECT_FALSE(data.contains("External Key Management"));
        EXPECT_FALSE(data.contains("Scheduled Tasks"));
        EXPECT_TRUE(data.contains("Secure Boot Details"));
        EXPECT_TRUE(data.contains("Energy Pack Info"));
    }
}

// The energy pack is the last section for this fixture, so no later success may cover its failure:
// the exit code is still 3, and the section is left out.
TEST(CtrlShowAll, AnUnreadableEnergyPackIsReported)
{
    e2e::System sys(withFaults("raid.json", json::array({{{"dcmd", "0x07010000"}, {"fwStatus", 3}}})));
    vttest::RunResult r = sys.run("marnexa2", {"/c0", "show", "all", "j"});
    EXPECT_EQ(r.exitCode, 3) << r.out;
    ordered doc = e2e::onlyDocument(r);
    ASSERT_EQ(doc["Command Status"]["Detailed Status"].size(), 1u) << r.out;
    EXPECT_EQ(doc["Command Status"]["Detailed Status"][0]["ErrCd"], 3);
    EXPECT_FALSE(doc["Response Data"].contains("Energy Pack Info"));
}

TEST(CtrlShowAll, EveryControllerGetsItsOwnDocument)
{
    // The faults go to controller 0 alone, which leaves the second controller as the healthy one
    // to compare with.
    e2e::System sys(withFaults("two-raid.json", json::array({{{"dcmd", "0x03030000"}, {"fwStatus", 3}}})));
    vttest::RunResult r = sys.run("marnexa2", {"/call", "show", "all", "j"});
    EXPECT_EQ(r.exitCode, 3) << r.out;
    json doc = json::parse(r.out);
    ASSERT_EQ(doc["Controllers"].size(), 2u);
    // The faulty controller's failure is its own: the other one succeeds.
    int failures = 0;
    // The loop does not assume which entry failed. It checks that status, detail rows and drive
    // names agree within each entry, and the count after it requires exactly one failure.
    for (const json& c : doc["Controllers"]) {
        const bool failed = c["Command Status"]["Status"] == "Failure";
        failures += failed ? 1 : 0;
        // Works in both directions: a failed controller must have the details, and a successful
        // one must not.
        EXPECT_EQ(c["Command Status"].contains("Detailed Status"), failed);
        ASSERT_TRUE(c["Response Data"].contains("VD LIST"));
        EXPECT_EQ(c["Response Data"]["VD LIST"][0]["Name"] == "Unknown", failed);
    }
    EXPECT_EQ(failures, 1);
}

TEST(CtrlShowAll, EachRequestIsSentOnce)
{
    e2e::System sys(e2e::fixture("large.json"));
    const std::string log = sys.dir().file("requests.log");
    // The variable names the file, inside the test system's own directory, from which the requests
    // are read back after the run.
    vttest::RunResult r = sys.run("marnexa2", {"/c0", "show", "all", "j"}, {{"VT8_EMULATOR_LOG", log}});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // Counts by the full text of a request, so the same command with different parameters is a
    // different entry. Plain json sorts its keys, so equal requests give equal text.
    std::map<std::string, int> sent;
    for (const json& q : e2e::requestLog(log))
        ++sent[q.dump()];
    // With an empty log the loop below would check nothing and the test would pass.
    ASSERT_FALSE(sent.empty());
    for (const auto& [request, times] : sent)
        EXPECT_EQ(times, 1) << "sent again unchanged: " << request;
}

}  // namespace
