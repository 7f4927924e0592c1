// "/cx show": the controller summary on RAID and HBA controllers in both
// editions, failing sections, the records it reads, and the single-property
// views.
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using ordered = nlohmann::ordered_json;

// The members after the controller basics (which end with the PCI rows).
std::vector<std::string> sectionKeys(const ordered& data)
{
    // The ordered document keeps members in the sequence they were printed, so comparing this
    // result with a list checks order as well as presence.
    std::vector<std::string> all = e2e::memberNames(data), tail;
    bool after = false;
    for (const std::string& k : all) {
        // The name is stored before the marker test, so when both PCI rows occur the second one is
        // pushed and then dropped by the clear. Whichever comes last therefore starts the tail:
        // "PCI Slot Number", "PCI Subsystem ID", "Drive Groups" gives just "Drive Groups".
        if (after)
            tail.push_back(k);
        if (k == "PCI Subsystem ID" || k == "PCI Slot Number") {
            after = true;
            tail.clear();
        }
    }
    // Empty in two cases: nothing follows the PCI rows, or neither row is there. A test that
    // expects no sections needs a second check to tell them apart.
    return tail;
}

// Loads the named fixture and replaces the fault list of its first controller. The list is
// assigned, not appended to, so faults the fixture already holds are dropped.
json withFaults(const std::string& fixture, const json& faults)
{
    json state = e2e::fixture(fixture);
    state["controllers"][0]["faults"] = faults;
    return state;
}

// Compared as a whole vector, so a section that is moved, added or lost fails the tests that use
// it.
const std::vector<std::string> kRaidSections = {"Drive Groups", "TOPOLOGY", "Virtual Drives", "VD LIST",
                                                "Physical Drives", "PD LIST", "LU/NS LIST", "Enclosures",
                                                "Enclosure List", "Energy Pack Info"};

TEST(CtrlShowSummary, EverySectionInOrderOnRaidAndHba)
{
    // The two RAID rows differ in edition and in the word for a drive outside any array; the HBA
    // row has neither the drive-group and virtual-drive sections nor the energy pack.
    const struct {
        const char* fixture;
        const char* edition;
        std::vector<std::string> sections;
        const char* driveState;   // state of the drive in the last slot
    } cases[] = {
        {"raid.json", "marnexa2", kRaidSections, "JBOD"},
        {"raid-oem.json", "tovrise2", kRaidSections, "NonRAID"},
        {"hba.json", "marnexa2", {"Physical Drives", "PD LIST", "LU/NS LIST", "Enclosures", "Enclosure List"}, "JBOD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " " + c.edition);
        e2e::System sys(e2e::fixture(c.fixture));
        vttest::RunResult r = sys.run(c.edition, {"/c0", "show", "j"});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        ordered doc = e2e::onlyDocument(r);
        // Dumping and parsing again turns the ordered document into a plain json value, which
        // compares objects without regard to member order.
        EXPECT_EQ(json::parse(doc["Command Status"].dump()), e2e::statusObject("Success", "None", "0"));
        const ordered& data = doc["Response Data"];
        // sectionKeys discards the basics, so their start is checked here separately.
        EXPECT_EQ(e2e::memberNames(data).front(), "Product Name");
        EXPECT_EQ(sectionKeys(data), c.sections);
        const ordered& drives = data["PD LIST"];
        // back() on an empty array is undefined, hence an assertion that stops the test instead of
        // an expectation.
        ASSERT_FALSE(drives.empty());
        EXPECT_EQ(drives.back()["State"], c.driveState);

        // Text: the status block, then the same sections as headed tables.
        vttest::RunResult t = sys.run(c.edition, {"/c0", "show"});
        EXPECT_EQ(t.exitCode, 0);
        // rfind with position 0 can match only at the start, so this is a prefix test: the status
        // block must be the very first output.
        EXPECT_EQ(t.out.rfind(e2e::statusBlock("Success", "None", "0"), 0), 0u) << t.out;
        // The search position only moves forward, so a heading printed ahead of its predecessor is
        // not found and the order is checked along with the presence.
        size_t at = 0;
        for (const std::string& s : c.sections) {
            // The JSON type decides which text form to look for. An array such as "PD LIST" needs
            // "\nPD LIST :\n" underlined by seven equals signs, one for each character of the
            // name; other values need a "name = value" line. The leading newline keeps a name from
            // matching in the middle of a line.
            const bool table = data[s].is_array();
            const std::string head = table ? "\n" + s + " :\n" + std::string(s.size(), '=') + "\n" : "\n" + s + " = ";
            size_t found = t.out.find(head, at);
            EXPECT_NE(found, std::string::npos) << s << "\n" << t.out;
            // After a miss the position stays where it was, so one absent section doesn't make the
            // later ones fail too.
            if (found != std::string::npos)
                at = found;
        }
    }
}

TEST(CtrlShowSummary, SasAddressSelectionAndLogOptionsStillGiveTheSummary)
{
    e2e::System sys(e2e::fixture("raid.json"));
    // Both command lines reach the fixture's one summary: the first by index with an extra log
    // option, the second by SAS address. args[0] in the message tells which of them failed.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"/c0", "show", "nolog", "j"},
          std::vector<std::string>{"/sas0x500062b2012a4c00", "show", "j"}}) {
        vttest::RunResult r = sys.run("marnexa2", args);
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_EQ(sectionKeys(e2e::onlyDocument(r)["Response Data"]), kRaidSections) << args[0];
    }
    // logfile and nolog together: still the summary, written to the file.
    vttest::RunResult r = sys.run("marnexa2", {"/c0", "show", "logfile=out.log", "nolog"});
    EXPECT_EQ(r.exitCode, 0);
    // The option gave a relative name, and the file is expected in the emulated system's own
    // folder.
    const std::string text = vttest::readFile(sys.dir().file("out.log"));
    EXPECT_EQ(text.rfind(e2e::statusBlock("Success", "None", "0"), 0), 0u) << text;
    // These headings are the second and the last of the RAID sections, so a file that stops
    // partway through the summary fails.
    EXPECT_NE(text.find("\nTOPOLOGY :\n"), std::string::npos);
    EXPECT_NE(text.find("\nEnergy Pack Info :\n"), std::string::npos);
}

TEST(CtrlShowSummary, AFailingSectionIsReportedAndTheOthersStillPrint)
{
    // Every virtual drive's properties are refused: the virtual-drive list
    // fails, its rows stay with what the properties give (the default
    // cache, the name) unknown, and the drive groups before it and the
    // drives after it print.
    e2e::System sys(withFaults("raid.json", json::array({{{"dcmd", "0x03030000"}, {"fwStatus", 3}}})));
    vttest::RunResult r = sys.run("marnexa2", {"/c0", "show", "j"});
    // The exit status is the fwStatus planted in the fault, and the same 3 comes back as ErrCd in
    // the row below.
    EXPECT_EQ(r.exitCode, 3);
    ordered doc = e2e::onlyDocument(r);
    EXPECT_EQ(doc["Command Status"]["Status"], "Failure");
    // The size is asserted before element 0 is taken, and it also shows that refusing several
    // virtual drives still adds up to one row.
    ASSERT_EQ(doc["Command Status"]["Detailed Status"].size(), 1u) << r.out;
    const ordered& row = doc["Command Status"]["Detailed Status"][0];
    EXPECT_EQ(e2e::memberNames(row), (std::vector<std::string>{"Status", "ErrType", "ErrCd", "ErrMsg"}));
    EXPECT_EQ(row["Status"], "Failed");
    EXPECT_EQ(row["ErrCd"], 3);
    // The same ten names as in a clean run: the failed section keeps its place instead of
    // vanishing.
    EXPECT_EQ(sectionKeys(doc["Response Data"]),
              (std::vector<std::string>{"Drive Groups", "TOPOLOGY", "Virtual Drives", "VD LIST", "Physical Drives",
                                        "PD LIST", "LU/NS LIST", "Enclosures", "Enclosure List", "Energy Pack Info"}));
    const ordered& vds = doc["Response Data"]["VD LIST"];
    // All three rows have to survive. In the first, the RAID level and size are still known
    // without the refused records, while the default cache and the name are not and read
    // "Unknown".
    ASSERT_EQ(vds.size(), 3u);
    EXPECT_EQ(vds[0]["TYPE"], "RAID5");
    EXPECT_EQ(vds[0]["Size"], "9.313 TiB");
    EXPECT_EQ(vds[0]["DefaultCache"], "Unknown");
    EXPECT_EQ(vds[0]["Name"], "Unknown");
    EXPECT_EQ(doc["Response Data"]["TOPOLOGY"][0]["Type"], "RAID5");

    // The text form says the same and ends with the same exit status.
    vttest::RunResult t = sys.run("marnexa2", {"/c0", "show"});
    EXPECT_EQ(t.exitCode, 3);
    EXPECT_NE(t.out.find("Status = Failure\n"), std::string::npos);
    EXPECT_NE(t.out.find("\nPD LIST :\n"), std::string::npos);
    EXPECT_NE(t.out.find("\nVD LIST :\n"), std::string::npos);
}

TEST(CtrlShowSummary, AnUnreadableConfigurationIsAFailureNotAnEmptyOne)
{
    // This refuses the configuration itself, not the properties of single virtual drives as in the
    // test above, so there are no rows left to show in part.
    e2e::System sys(withFaults("raid.json", json::array({{{"dcmd", "0x04010000"}, {"fwStatus", 4}}})));
    vttest::RunResult r = sys.run("marnexa2", {"/c0", "show", "j"});
    EXPECT_EQ(r.exitCode, 4);
    ordered doc = e2e::onlyDocument(r);
    // Drive groups and virtual drives both fail; only the last row is kept.
    ASSERT_EQ(doc["Command Status"]["Detailed Status"].size(), 1u) << r.out;
    EXPECT_EQ(doc["Command Status"]["Detailed Status"][0]["ErrCd"], 4);
    // Six of the ten sections remain. "Drive Groups", "TOPOLOGY", "Virtual Drives" and "VD LIST"
    // are left out entirely, because an empty table would read as a controller with nothing
    // configured.
    EXPECT_EQ(sectionKeys(doc["Response Data"]),
              (std::vector<std::string>{"Physical Drives", "PD LIST", "LU/NS LIST", "Enclosures", "Enclosure List",
                                        "Energy Pack Info"}));
}

TEST(CtrlShowSummary, AFailingBasicsSectionEndsTheSummary)
{
    // The host-information read is the last step of the basics.
    e2e::System sys(withFaults("raid.json", json::array({{{"dcmd", "0x010D0100"}, {"fwStatus", 3}}})));
    vttest::RunResult r = sys.run("marnexa2", {"/c0", "show", "j"});
    EXPECT_EQ(r.exitCode, 3);
    ordered doc = e2e::onlyDocument(r);
    EXPECT_EQ(doc["Command Status"]["Status"], "Failure");
    ASSERT_EQ(doc["Command Status"]["Detailed Status"].size(), 1u);
    EXPECT_EQ(doc["Command Status"]["Detailed Status"][0]["ErrCd"], 3);
    EXPECT_TRUE(sectionKeys(doc["Response Data"]).empty()) << r.out;
    // sectionKeys is also empty when the PCI rows are missing, so one later section is looked up
    // by name to show that the summary really stopped.
    EXPECT_FALSE(doc["Response Data"].contains("TOPOLOGY"));
}

TEST(CtrlShowSummary, ReadsTheControllerRecordsOnce)
{
    e2e::System sys(e2e::fixture("raid.json"));
    // The path goes to the run through the environment, and the emulator writes the requests it
    // receives there for the count below.
    const std::string log = sys.dir().file("requests.log");
    vttest::RunResult r = sys.run("marnexa2", {"/c0", "show", "j"}, {{"VT8_EMULATOR_LOG", log}});
    // Counts from a failed run would say nothing about repeated reads, so the test stops here.
    ASSERT_EQ(r.exitCode, 0);
    // Two tallies of the same requests: one by opcode, the other by opcode and target, so that
    // reading three virtual drives once each isn't mistaken for reading one of them three times.
    std::map<std::string, int> dcmds;
    std::map<std::string, int> perObject;
    for (const json& line : e2e::requestLog(log)) {
        if (line.value("kind", "") != "dcmd")
            continue;
        const std::string op = line["opcode"];
        ++dcmds[op];
        // The mailbox is hex text, so its first eight characters are four bytes. A mailbox
        // starting 01000000 under opcode 0x03030000 is counted as "0x03030000/01000000"; a request
        // without a mailbox gets an empty suffix.
        ++perObject[op + "/" + line.value("mbox", "").substr(0, 8)];
    }
    // The enclosure inventory once; the configuration in its two-step read;
    // each virtual drive's records once.
    EXPECT_EQ(dcmds["0x05010000"], 1);
    // A map lookup creates a missing opcode with count 0, so a read that was not sent fails here
    // as surely as a repeated one.
    EXPECT_EQ(dcmds["0x04010000"], 2);
    for (const auto& kv : perObject)
        if (kv.first.rfind("0x0303", 0) == 0 || kv.first.rfind("0x0308", 0) == 0) {
            EXPECT_EQ(kv.second, 1) << kv.first;
        }
}

// ---- property views ----

struct ViewCase {
    const char* fixture;
    const char* edition;
    // Placed between "show" and the closing "j"; the first word also labels the case in failure
    // messages, so the list must not be empty.
    std::vector<std::string> words;
    json rows;       // "Controller Properties"
    json failures;   // "Detailed Status"
};

TEST(CtrlShowProperty, ViewsPrintTheirRows)
{
    // A null value, not an empty array. It equals the default that the lookups below return for an
    // absent member, so a case using it demands that the member is missing altogether.
    const json none = json();
    // In these initialisers a braced list made up only of pairs that begin with a string becomes
    // an object, and another list becomes an array. A single row therefore needs one more pair of
    // braces to be an array of one object. Value types count as well: the rebuild rate must be the
    // number 30, not the text "30".
    const ViewCase cases[] = {
        {"raid.json", "marnexa2", {"rebuildrate"}, {{{"Ctrl_Prop", "Rebuild Rate(%)"}, {"Value", 30}}}, none},
        {"raid.json", "marnexa2", {"firstdeviceid"},
         {{{"Ctrl_Prop", "First Reporting Device Persistent Id"}, {"Value", "None"}}}, none},
        {"raid.json", "marnexa2", {"coercionmode"}, {{{"Ctrl_Prop", "Drive Coercion Mode"}, {"Value", "1 (128 MiB)"}}},
         none},
        {"raid.json", "marnexa2", {"ocr"},
         {{{"Ctrl_Prop", "Auto Online Controller Reset"}, {"Value", "On"}},
          {{"Ctrl_Prop", "All Online Controller Reset"}, {"Value", "On"}}},
         none},
        {"raid.json", "marnexa2", {"smartpoll"},
         {{{"Ctrl_Prop", "SmartPoll-RAID PDs"}, {"Value", "On"}}, {{"Ctrl_Prop", "SmartPoll-JBOD PDs"}, {"Value", "On"}}},
         none},
        {"raid-oem.json", "tovrise2", {"smartpoll"},
         {{{"Ctrl_Prop", "SmartPoll-RAID PDs"}, {"Value", "On"}},
          {{"Ctrl_Prop", "SmartPoll-NonRAID PDs"}, {"Value", "On"}}},
         none},
        {"raid.json", "marnexa2", {"pdtemppoll"},
         {{{"Ctrl_Prop", "PD Temperature Poll"}, {"Value", "On"}},
          {{"Ctrl_Prop", "PD Temperature Poll - RAID"}, {"Value", "On"}},
          {{"Ctrl_Prop", "PD Temperature Poll - JBOD"}, {"Value", "On"}}},
         none},
        {"raid.json", "marnexa2", {"es"},
         {{{"Ctrl_Prop", "Emergency GHS"}, {"Value", "On"}}, {{"Ctrl_Prop", "Emergency UG"}, {"Value", "Off"}}}, none},
        {"raid.json", "marnexa2", {"replacedrive"},
         {{{"Ctrl_Prop", "Replace Drive"}, {"Value", "Off"}},
          {{"Ctrl_Prop", "SSD SMARTer Enabled"}, {"Value", "Off"}},
          {{"Ctrl_Prop", "HDD SMARTer Enabled"}, {"Value", "Off"}}},
         none},
        {"raid.json", "marnexa2", {"pdfaileventoptions"},
         {{{"Ctrl_Prop", "Drive Detection Type"}, {"Value", "Enabled, Use NVDATA value"}},
          {{"Ctrl_Prop", "Drive Corrective Action"}, {"Value", "Only Log Events"}},
          {{"Ctrl_Prop", "Drive Error Threshold"}, {"Value", "Every 8 Hours"}}},
         none},
        {"raid.json", "marnexa2", {"ps"},
         {{{"Prop", "SpinDown Unconfigured Drive"}, {"Description", "On"}},
          {{"Prop", "SpinDown HotSpare"}, {"Description", "On"}},
          {{"Prop", "SpinDown Time"}, {"Description", "30 minute(s)"}},
          {{"Prop", "SpinUpEnclDelay"}, {"Description", "6 second(s)"}},
          {{"Prop", "SpinUpEnclDriveCount"}, {"Description", "2 "}}},
         none},
        {"raid.json", "marnexa2", {"pci"}, {{{"Prop", "PCI Address"}, {"Description", "00:3b:00:0"}}}, none},
        // Not supported by this controller, and not reported by it.
        {"raid.json", "marnexa2", {"sesvpdassociation"}, none,
         {{{"Ctrl_Prop", "SES VPD Association"}, {"Status", "Failed"}, {"ErrType", "CLI"}, {"ErrCd", 255},
           {"ErrMsg", "SesMultipathConfig is not supported."}}}},
        {"raid-limited.json", "marnexa2", {"rebuildrate"}, none,
         {{{"Ctrl_Prop", "Rebuild Rate(%)"}, {"Status", "Failed"}, {"ErrType", "CLI"}, {"ErrCd", 255},
           {"ErrMsg", "Unavailable"}}}},
        {"hba.json", "marnexa2", {"es"}, none,
         {{{"Ctrl_Prop", "Emergency"}, {"Status", "Failed"}, {"ErrType", "CLI"}, {"ErrCd", 255},
           {"ErrMsg", "Controller does not support Emergency Spare."}}}},
    };
    for (const ViewCase& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " " + c.words[0]);
        e2e::System sys(e2e::fixture(c.fixture));
        // For the first case this builds "/c0 show rebuildrate j".
        std::vector<std::string> args = {"/c0", "show"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        args.push_back("j");
        vttest::RunResult r = sys.run(c.edition, args);
        ordered doc = e2e::onlyDocument(r);
        const json status = json::parse(doc["Command Status"].dump());
        // A document without response data is replaced by an empty object, because value() throws
        // when called on null.
        const json data = doc.contains("Response Data") ? json::parse(doc["Response Data"].dump()) : json::object();
        EXPECT_EQ(data.value("Controller Properties", json()), c.rows) << r.out;
        EXPECT_EQ(status.value("Detailed Status", json()), c.failures) << r.out;
        // A case succeeds exactly when it lists no failures; otherwise the exit status is the 255
        // that its rows carry as ErrCd.
        EXPECT_EQ(r.exitCode, c.failures.is_null() ? 0 : 255);
        EXPECT_EQ(status["Status"], c.failures.is_null() ? "Success" : "Failure");
    }
}

TEST(CtrlShowProperty, VpdAndTimeViews)
{
    e2e::System sys(e2e::fixture("raid.json"));
    ordered vpd = e2e::onlyDocument(sys.run("marnexa2", {"/c0", "show", "vpd", "j"}));
    // The whole response is compared, so an additional member would fail as well as a wrong one.
    EXPECT_EQ(json::parse(vpd["Response Data"].dump()),
              json::parse(R"({"VPD Information": {"Product Name": "Vantorum 9680-8i", "PN": "03-50123-00002",
                               "SN": "SK04512345", "EC": "A"}})"));

    json erased = e2e::fixture("raid.json");
    // Stands for a board whose product data was not written. The view must then fail with 255 and
    // a message instead of printing empty fields; its ErrType is "-", unlike the "CLI" of the
    // failures in the table above.
    erased["controllers"][0]["manufacturing"]["vpd"] = false;
    e2e::System blank(erased);
    vttest::RunResult none = blank.run("marnexa2", {"/c0", "show", "vpd", "j"});
    EXPECT_EQ(none.exitCode, 255);
    EXPECT_EQ(json::parse(e2e::onlyDocument(none)["Command Status"]["Detailed Status"].dump()),
              json::parse(R"J([{"Ctrl_Prop": "VPD Information", "Status": "Failed", "ErrType": "-", "ErrCd": 255,
                               "ErrMsg": "VPD information is not programmed on this controller."}])J"));

    json frozen = e2e::fixture("raid.json");
    // A fixed firmware clock makes the exact text predictable.
    frozen["controllers"][0]["firmwareTimeMs"] = 1718454645000ull;   // 2024-06-15 12:30:45 UTC
    e2e::System clock(frozen);
    vttest::RunResult r = clock.run("marnexa2", {"/c0", "show", "time", "j"});
    EXPECT_EQ(r.exitCode, 0);
    // The label says local time, yet the expected digits are the UTC reading, 12:30:45, so the
    // comparison holds only with no zone offset applied. The raw string needs its J delimiter
    // because the label contains a parenthesis followed by a quote, which would end a plain one.
    EXPECT_EQ(json::parse(e2e::onlyDocument(r)["Response Data"].dump()),
              json::parse(R"J({"Controller Properties": [{"Ctrl_Prop":
                  "Controller Time(Local Time yyyy/mm/dd hh:mm:sec)", "Value": "2024/06/15 12:30:45"}]})J"));
}

}  // namespace
