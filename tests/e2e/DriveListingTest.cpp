// The drive listings under a failed read of what builds them: the enclosure
// inventory, the configuration that follows it, and the drive-list query's
// reads of each drive. A drive the inventory or the list names keeps its
// row (listed once, whichever path built the list), "Unknown" standing for
// what the failed read would give; the view fails with that read's status
// and says what could not be read, never that there is no drive and never
// that it succeeded.
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using e2e::Shown;
using e2e::show;
using e2e::withFaults;

constexpr int kListingEio = 5;

json onceEio(const char* dcmd, int skip = 0)
{
    json fault = {{"dcmd", dcmd}, {"errno", "EIO"}, {"once", true}};
    if (skip > 0)
        fault["skip"] = skip;
    return fault;
}

// raid.json whose drives are found through the drive-list query.
json queriedDrives()
{
    json state = e2e::fixture("raid.json");
    state["controllers"][0]["slotMapFilled"] = false;
    return state;
}

// The EID:Slt of every row that names a drive, in order: the drive table,
// each drive document, the rows of the progress views.
void collectListingPlaces(const json& value, std::vector<std::string>& out)
{
    if (value.is_object()) {
        if (value.contains("EID:Slt") && value["EID:Slt"].is_string())
            out.push_back(value["EID:Slt"]);
        for (auto it = value.begin(); it != value.end(); ++it)
            if (it.key() != "LU/NS Information" && it.key() != "Drive Detailed Information")
                collectListingPlaces(it.value(), out);
    } else if (value.is_array()) {
        for (const json& element : value)
            collectListingPlaces(element, out);
    }
}

std::vector<std::string> listedPlaces(const json& doc)
{
    std::vector<std::string> places;
    if (doc.is_object() && doc.contains("Response Data"))
        collectListingPlaces(doc["Response Data"], places);
    return places;
}

bool reportsSuccess(const json& status)
{
    std::string description = status.value("Description", "");
    std::transform(description.begin(), description.end(), description.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return description.find("succe") != std::string::npos;
}

const std::vector<std::string> kAllSlots = {"252:0", "252:1", "252:2", "252:3", "252:4",
                                            "252:5", "252:6", "252:7", "252:8", "252:9"};

// The configuration read failing after the inventory was read: every drive
// the inventory names keeps its row in each drive view, what the
// configuration gives (the group, a member's place, a spare's record) reads
// "Unknown", and the view fails with the read's status, naming it.
TEST(DriveListing, AFailedConfigurationReadKeepsEveryDriveTheInventoryNames)
{
    const json state = e2e::fixture("raid.json");
    const json faulted = withFaults(state, json::array({onceEio("0x04010000")}));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"/c0/eall/sall", "show"}, std::vector<std::string>{"/c0/eall/sall", "show", "all"},
          std::vector<std::string>{"/c0/eall/sall", "show", "smart"},
          std::vector<std::string>{"/c0/eall/sall", "show", "rebuild"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const Shown clean = show(state, "marnexa2", args);
        ASSERT_EQ(clean.exitCode, 0);
        const Shown s = show(faulted, "marnexa2", args);
        EXPECT_EQ(listedPlaces(s.doc), listedPlaces(clean.doc));
        EXPECT_NE(s.status.value("Description", ""), "No PD found.");
        // The SMART and progress views never read the configuration.
        if (args.size() == 3 && (args[2] == "smart" || args[2] == "rebuild"))
            continue;
        EXPECT_EQ(listedPlaces(s.doc), kAllSlots);
        EXPECT_EQ(s.exitCode, kListingEio);
        EXPECT_EQ(s.status.value("Status", ""), "Failure");
        EXPECT_EQ(s.status.value("Description", ""),
                  "Could not read the configuration (0x04010000): The error returned is 0x5.");
        std::vector<std::string> errors;
        EXPECT_TRUE(e2e::keptOrUnknown(e2e::dataOf(clean.doc), e2e::dataOf(s.doc), errors, {"EID:Slt", "PID"}));
        EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
    }

    // The text listing: the rows, the group unknown, no "No PD found".
    e2e::System sys(faulted);
    const vttest::RunResult text = sys.run("marnexa2", {"/c0/eall/sall", "show"});
    EXPECT_EQ(text.exitCode, kListingEio);
    EXPECT_EQ(text.out.find("No PD found"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("\n252:0    10 Conf  Online Unknown"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("Status = Failure\nDescription = Could not read the configuration (0x04010000)"),
              std::string::npos)
        << text.out;
}

// What the configuration gives a drive's detail: a member's place and a
// global spare's record read "Unknown" when it could not be read.
TEST(DriveListing, AFailedConfigurationReadLeavesPlacesAndSpareRecordsUnknown)
{
    const json faulted = withFaults(e2e::fixture("raid.json"), json::array({onceEio("0x04010000")}));
    const Shown s = show(faulted, "marnexa2", {"/c0/eall/sall", "show", "all"});
    std::map<std::string, json> detail;
    for (const json& document : s.doc["Response Data"].value("Drives List", json::array()))
        detail[document["Drive Information"].value("EID:Slt", "")] = document.value("Drive Detailed Information", json());
    ASSERT_EQ(detail.size(), 10u) << s.doc.dump().substr(0, 1500);
    EXPECT_EQ(detail["252:0"].value("Drive position", ""), "Unknown");
    EXPECT_EQ(detail["252:5"].value("Drive position", ""), "Unknown");
    EXPECT_FALSE(detail["252:6"].contains("Drive position"));   // unconfigured: the clean run has none either
    const json spare = detail["252:8"].value("HotSpare Information", json());
    EXPECT_EQ(spare.value("Type", ""), "Global Hot Spare") << detail["252:8"].dump();
    EXPECT_EQ(spare.value("Enclosure Affinity", ""), "Unknown");
}

// The inventory itself cannot be read: no drive can be listed, and each
// drive view says that the drives could not be read, with the read's status.
TEST(DriveListing, AnUnreadableInventorySaysTheDrivesCouldNotBeRead)
{
    const json faulted = withFaults(e2e::fixture("raid.json"), json::array({onceEio("0x05010000")}));
    for (const char* form : {"show", "show all", "show smart", "show rebuild"}) {
        SCOPED_TRACE(form);
        std::vector<std::string> args = {"/c0/eall/sall"};
        const std::string words(form);
        args.push_back("show");
        if (words.size() > 5)
            args.push_back(words.substr(5));
        const Shown s = show(faulted, "marnexa2", args);
        EXPECT_EQ(s.exitCode, kListingEio);
        EXPECT_EQ(s.status.value("Status", ""), "Failure");
        EXPECT_EQ(s.status.value("Description", ""),
                  "Could not read the PD list. Could not read the enclosure information (0x05010000): The error "
                  "returned is 0x5.");
        ASSERT_EQ(s.status.value("Detailed Status", json::array()).size(), 1u) << s.status.dump();
        EXPECT_EQ(s.status["Detailed Status"][0].value("ErrCd", 0), kListingEio);
    }
}

// A drive is listed once, whichever path built the list: on the drive-list
// query path, a drive whose first information read failed is kept without a
// place, and the configuration that places it finds that drive rather than
// adding it a second time. Its row is kept; a driver failure fails the
// view, under a description that says what failed and no success.
TEST(DriveListing, ADriveTheQueryListsIsListedOnceWhenItsFirstReadFails)
{
    const json state = queriedDrives();
    const struct {
        const char* name;
        json fault;
        const char* drive;
        bool fails;   // a firmware status 7 may read as "no such drive" here
    } cases[] = {
        {"EIO on drive 10", onceEio("0x02010000"), "252:0", true},
        {"EIO on drive 12", onceEio("0x02010000", 3), "252:2", true},
        {"firmware status 7 on drive 10", {{"dcmd", "0x02010000"}, {"fwStatus", 7}, {"once", true}}, "252:0", false},
    };
    const Shown clean = show(state, "marnexa2", {"/c0/eall/sall", "show"});
    ASSERT_EQ(clean.exitCode, 0);
    ASSERT_EQ(listedPlaces(clean.doc), kAllSlots);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* form : {"show", "show all"}) {
            SCOPED_TRACE(form);
            std::vector<std::string> args = {"/c0/eall/sall", "show"};
            if (std::string(form) == "show all")
                args.push_back("all");
            const Shown s = show(withFaults(state, json::array({c.fault})), "marnexa2", args);
            const std::vector<std::string> places = listedPlaces(s.doc);
            EXPECT_EQ(std::count(places.begin(), places.end(), c.drive), 1) << ::testing::PrintToString(places);
            EXPECT_EQ(places, kAllSlots);
            if (c.fails) {
                EXPECT_EQ(s.exitCode, kListingEio);
                EXPECT_EQ(s.status.value("Status", ""), "Failure");
            }
            if (s.status.value("Status", "") == "Failure") {
                EXPECT_NE(s.exitCode, 0);
                EXPECT_FALSE(reportsSuccess(s.status)) << s.status.dump();
            }
        }
    }
}

// A failed configuration read is remembered for the whole command line: the
// controller summary's drive rows show the group members' DG as "Unknown",
// never "-" (not a member).
TEST(DriveListing, AFailedConfigurationReadLeavesTheMembersGroupUnknownInTheSummary)
{
    const json faulted = withFaults(e2e::fixture("raid.json"),
                                    json::array({{{"dcmd", "0x04010000"}, {"errno", "EIO"}}}));
    const Shown s = show(faulted, "marnexa2", {"/c0", "show"});
    EXPECT_NE(s.exitCode, 0);
    EXPECT_EQ(s.status.value("Status", ""), "Failure");
    std::map<std::string, std::string> dg;
    for (const json& row : s.doc["Response Data"].value("PD LIST", json::array()))
        dg[row.value("EID:Slt", "")] = row["DG"].is_string() ? row["DG"].get<std::string>() : row["DG"].dump();
    ASSERT_EQ(dg.size(), 10u) << s.doc.dump().substr(0, 1500);
    for (const char* member : {"252:0", "252:1", "252:2", "252:3", "252:4", "252:5"})
        EXPECT_EQ(dg[member], "Unknown") << member;
}

// foreign.json with no locked drives and the firmware's list of drives that
// cannot be imported left unfilled: when one drive's import test cannot be
// read, that list is incomplete, and its total reads "Unknown" even though
// no row of it was read.
TEST(DriveListing, AnIncompleteNonImportableListKeepsItsTotalUnknown)
{
    json state = e2e::fixture("foreign.json");
    json& controller = state["controllers"][0];
    for (json& drive : controller["drives"])
        drive.erase("locked");
    controller["foreign"]["lockedDrives"] = json::array();
    controller["foreign"]["bitmapFilled"] = false;
    const char* const kTotal = "Total Non Importable Foreign PDs";

    const Shown clean = show(state, "marnexa2", {"/c0/fall", "show"});
    ASSERT_EQ(clean.exitCode, 0);
    EXPECT_FALSE(clean.doc["Response Data"].contains(kTotal)) << clean.doc.dump();

    const Shown s = show(withFaults(state, json::array({onceEio("0x020A0100", 5)})), "marnexa2", {"/c0/fall", "show"});
    EXPECT_EQ(s.exitCode, kListingEio);
    EXPECT_EQ(s.status.value("Status", ""), "Failure");
    EXPECT_EQ(s.doc["Response Data"].value(kTotal, json()), "Unknown") << s.doc.dump();
    EXPECT_FALSE(s.doc["Response Data"].contains("Non Importable Drives"));
    EXPECT_FALSE(reportsSuccess(s.status)) << s.status.dump();
}

// When no foreign drive answers its import test (status 7 or EIO on every
// drive's allowed operations), the foreign view still shows the foreign
// configuration and the drives it could list, with the importable total
// Unknown, and fails with the status of the read: never a bare "failed"
// with nothing shown.
TEST(DriveListing, EveryImportTestFailingKeepsTheForeignView)
{
    const json state = e2e::fixture("foreign.json");
    const Shown clean = show(state, "marnexa2", {"/c0/fall", "show"});
    ASSERT_EQ(clean.exitCode, 0);
    struct Case {
        json fault;
        int exitCode;
    };
    const Case cases[] = {
        {{{"dcmd", "0x020A0100"}, {"fwStatus", 7}}, 7},
        {{{"dcmd", "0x020A0100"}, {"errno", "EIO"}}, kEio},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault.dump());
        const Shown s = show(withFaults(state, json::array({c.fault})), "marnexa2", {"/c0/fall", "show"});
        EXPECT_EQ(s.exitCode, c.exitCode);
        EXPECT_EQ(s.status.value("Status", ""), "Failure");
        EXPECT_NE(s.status.value("Description", "").find("0x020A0100"), std::string::npos) << s.status.dump();
        const json& data = s.doc["Response Data"];
        EXPECT_EQ(data.value("Foreign Configuration", json()), clean.doc["Response Data"]["Foreign Configuration"]);
        EXPECT_EQ(data.value("Total Importable Foreign PDs", json()), "Unknown") << data.dump();
    }
}

}  // namespace
