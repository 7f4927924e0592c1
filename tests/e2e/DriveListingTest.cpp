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


// The places a run names as not found or with no drive: a status row
// "Drive not found" or the description "No PD found.".
std::vector<std::string> notFound(const json& doc)
{
    std::vector<std::string> said;
    const json status = doc.value("Command Status", json::object());
    if (status.value("Description", "") == "No PD found.")
        said.push_back("(description)");
    for (const json& row : status.value("Detailed Status", json::array()))
        if (row.value("ErrMsg", "") == "Drive not found")
            said.push_back(row.value("EID:Slt", ""));
    return said;
}

// The state's drives with the faults left out: a command that acted on a
// drive would show here.
json drivesAfter(const e2e::System& sys)
{
    json state = json::parse(sys.dir().read("state.json"));
    return state["controllers"][0]["drives"];
}

// The answers that leave a drive's record unread: every failure kind but
// one the firmware carried out, and "not a valid id", which about a drive
// the list names is a failed read too.
std::vector<e2e::FailureKind> driveRecordFailures()
{
    std::vector<e2e::FailureKind> kinds;
    for (const e2e::FailureKind& kind : e2e::failureKinds())
        if (!kind.fault.contains("carriedOut"))
            kinds.push_back(kind);
    kinds.push_back({"firmware 7", {{"fwStatus", 7}}, "DCMD", 7, nullptr});
    return kinds;
}

// Two enclosures on the drive-list query path, where a drive whose read
// by the query failed is placed by its record read again: it is at its own
// enclosure and slot. Slot 3 is empty in enclosure 20 and holds drive 37 in
// enclosure 21; drive 37's first read fails (skip 8). A drive the command
// finds is acted on whatever other drive's first read failed.
TEST(DriveListing, ADrivePlacedByItsOwnRecordIsFoundAtItsEnclosureAndSlotOnly)
{
    json state = e2e::fixture("expander.json");
    state["controllers"][0]["slotMapFilled"] = false;
    const json drives = state["controllers"][0]["drives"];
    auto locating = [](const json& list) {
        std::vector<int> ids;
        for (const json& d : list)
            if (d.value("locate", false))
                ids.push_back(d["id"].get<int>());
        return ids;
    };

    // The empty slot 20:3 lights nothing, not drive 21:3.
    e2e::System empty(withFaults(state, json::array({onceEio("0x02010000", 8)})));
    const vttest::RunResult refused = empty.run("marnexa2", {"/c0/e20/s3", "start", "locate", "j"});
    const json status = e2e::parseDocument(refused.out)["Controllers"][0]["Command Status"];
    EXPECT_NE(refused.exitCode, 0) << refused.out;
    EXPECT_EQ(status.value("Status", ""), "Failure");
    const json rows = status.value("Detailed Status", json::array());
    ASSERT_EQ(rows.size(), 1u) << status.dump();
    EXPECT_EQ(rows[0].value("EID:Slt", ""), "20:3");
    EXPECT_EQ(drivesAfter(empty), drives);

    // Drive 21:3 is located though other drives' reads failed, once each
    // (one of them is still unread when the command looks for the slot).
    const json faults = {onceEio("0x02010000", 7), onceEio("0x02010000"), onceEio("0x02010000", 2)};
    for (size_t n = 1; n <= faults.size(); ++n) {
        const json some(faults.begin(), faults.begin() + static_cast<long>(n));
        SCOPED_TRACE(some.dump());
        e2e::System sys(withFaults(state, some));
        const vttest::RunResult r = sys.run("marnexa2", {"/c0/e21/s3", "start", "locate", "j"});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_EQ(e2e::parseDocument(r.out)["Controllers"][0]["Command Status"].value("Description", ""),
                  "Start PD Locate Succeeded.");
        EXPECT_EQ(locating(drivesAfter(sys)), std::vector<int>{37});
    }
}

// One slot, or a range, on the drive-list query path, where a drive's
// place comes only from its own record. While the drives' records cannot be
// read, a slot that names no placed drive may hold one of them: the
// selection says so with that read's status (never "Drive not found", never
// "No PD found."), a view shows no drive for it and fails, and a change
// changes nothing (the show after it, without the fault, reads as before).
// A record that answers when asked again places its drive, which the
// command then finds and acts on as on a clean run.
TEST(DriveListing, ASlotWhereAListedDriveMayBeIsNeverNotFound)
{
    const json state = queriedDrives();
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> slots;   // the slots selected
        bool change;
    } forms[] = {
        {{"/c0/e252/s0", "show"}, {"252:0"}, false},
        {{"/c0/e252/s0", "show", "all"}, {"252:0"}, false},
        {{"/c0/e252/s0", "show", "smart"}, {"252:0"}, false},
        {{"/c0/e252/s0", "show", "rebuild"}, {"252:0"}, false},
        {{"/c0/e252/s0-3", "show"}, {"252:0", "252:1", "252:2", "252:3"}, false},
        {{"/c0/e252/s0", "start", "locate"}, {"252:0"}, true},
        {{"/c0/e252/s6", "set", "jbod"}, {"252:6"}, true},
    };
    const std::vector<e2e::FailureKind> kinds = driveRecordFailures();
    const Shown listing = show(state, "marnexa2", {"/c0/eall/sall", "show"});
    ASSERT_EQ(listing.exitCode, 0);
    for (const auto& form : forms) {
        SCOPED_TRACE(::testing::PrintToString(form.args));
        const Shown clean = show(state, "marnexa2", form.args);
        ASSERT_EQ(clean.exitCode, 0) << clean.doc.dump();
        for (const e2e::FailureKind& kind : kinds) {
            SCOPED_TRACE(kind.name);
            json fault = kind.fault;
            fault["dcmd"] = "0x02010000";
            // Standing: no drive's record can be read, none has a place.
            e2e::System sys(withFaults(state, json::array({fault})));
            std::vector<std::string> args = form.args;
            args.push_back("j");
            const vttest::RunResult r = sys.run("marnexa2", args);
            const json doc = e2e::parseDocument(r.out)["Controllers"][0];
            const json status = doc.value("Command Status", json::object());
            EXPECT_EQ(r.exitCode, kind.code) << r.out;
            EXPECT_EQ(status.value("Status", ""), "Failure");
            EXPECT_EQ(status.value("Description", ""), "Could not read the PD information.");
            EXPECT_TRUE(notFound(doc).empty()) << ::testing::PrintToString(notFound(doc));
            EXPECT_FALSE(doc.contains("Response Data")) << r.out;
            const json rows = status.value("Detailed Status", json::array());
            ASSERT_EQ(rows.size(), form.slots.size()) << status.dump();
            for (size_t i = 0; i < rows.size(); ++i) {
                EXPECT_EQ(rows[i].value("EID:Slt", ""), form.slots[i]);
                EXPECT_EQ(rows[i].value("PID", json()), "-");
                EXPECT_EQ(rows[i].value("Status", ""), "Failure");
                EXPECT_EQ(rows[i].value("ErrType", ""), kind.type);
                EXPECT_EQ(rows[i].value("ErrCd", 0), kind.code);
                EXPECT_EQ(rows[i].value("ErrMsg", "").rfind("Could not read the drive that may be in this slot", 0),
                          0u)
                    << rows[i].dump();
            }
            if (form.change) {
                EXPECT_EQ(drivesAfter(sys), state["controllers"][0]["drives"]);
                e2e::System after(withFaults(json::parse(sys.dir().read("state.json")), json::array()));
                const vttest::RunResult shown = after.run("marnexa2", {"/c0/eall/sall", "show", "j"});
                EXPECT_EQ(e2e::parseDocument(shown.out)["Controllers"][0]["Response Data"],
                          listing.doc["Response Data"]);
            }

            // Once, at drive 10's read by the drive-list query (drive 16's
            // for set jbod): asked again, the record places its drive.
            fault["once"] = true;
            if (form.args[0] == "/c0/e252/s6")
                fault["skip"] = 6;
            const Shown again = show(withFaults(state, json::array({fault})), "marnexa2", form.args);
            EXPECT_TRUE(notFound(again.doc).empty()) << again.doc.dump();
            if (form.change) {
                EXPECT_EQ(again.exitCode, 0) << again.doc.dump();
                EXPECT_EQ(again.status, clean.status);
            } else {
                EXPECT_EQ(again.exitCode, kind.code);
                EXPECT_EQ(again.status.value("Status", ""), "Failure");
                EXPECT_EQ(listedPlaces(again.doc), listedPlaces(clean.doc));
            }
        }
    }

    // Only the drives after the first cannot be read (its read by the query
    // takes two requests): the first keeps its row, the other slots say that
    // the drive that may be there could not be read.
    const Shown some = show(withFaults(state, json::array({{{"dcmd", "0x02010000"}, {"errno", "EIO"}, {"skip", 2}}})),
                            "marnexa2", {"/c0/e252/s0-3", "show"});
    EXPECT_EQ(some.exitCode, kListingEio);
    EXPECT_EQ(listedPlaces(some.doc), std::vector<std::string>{"252:0"});
    std::vector<std::string> unread;
    for (const json& row : some.status.value("Detailed Status", json::array()))
        if (row.value("ErrMsg", "").rfind("Could not read the drive that may be in this slot", 0) == 0)
            unread.push_back(row.value("EID:Slt", ""));
    EXPECT_EQ(unread, (std::vector<std::string>{"252:1", "252:2", "252:3"})) << some.status.dump();

    // Two drives without a place (their reads by the query failed): the
    // first still cannot be read when asked again, the second answers from
    // another slot. The row of slot 0 describes the first one's failure, and
    // nothing is located.
    e2e::System twice(withFaults(
        state, json::array({onceEio("0x02010000"), onceEio("0x02010000"), onceEio("0x02010000", 9)})));
    const vttest::RunResult locate = twice.run("marnexa2", {"/c0/e252/s0", "start", "locate", "j"});
    EXPECT_EQ(locate.exitCode, kListingEio) << locate.out;
    const json located = e2e::parseDocument(locate.out)["Controllers"][0]["Command Status"];
    ASSERT_EQ(located.value("Detailed Status", json::array()).size(), 1u) << located.dump();
    EXPECT_EQ(located["Detailed Status"][0].value("ErrType", ""), "IOCTL");
    EXPECT_EQ(located["Detailed Status"][0].value("ErrMsg", ""),
              "Could not read the drive that may be in this slot: The error returned is 0x5.");
    EXPECT_EQ(drivesAfter(twice), state["controllers"][0]["drives"]);

    // A slot that no drive can be in is still not found: every record was
    // read (the first once again).
    const Shown empty = show(withFaults(state, json::array({onceEio("0x02010000")})), "marnexa2",
                             {"/c0/e252/s15", "show"});
    EXPECT_EQ(notFound(empty.doc), (std::vector<std::string>{"(description)", "252:15"})) << empty.doc.dump();

    // An HBA's drives found the same way.
    json hba = e2e::fixture("hba.json");
    hba["controllers"][0]["slotMapFilled"] = false;
    const Shown onHba = show(withFaults(hba, json::array({{{"dcmd", "0x02010000"}, {"errno", "EIO"}}})), "marnexa2",
                             {"/c0/e200/s0", "show"});
    EXPECT_EQ(onHba.exitCode, kListingEio);
    EXPECT_TRUE(notFound(onHba.doc).empty()) << onHba.doc.dump();
    EXPECT_EQ(onHba.status.value("Description", ""), "Could not read the PD information.");
}

// Every wording of a place not found or not there: none may be said of a
// place where a drive the list names may be.
bool saysNotFound(const std::string& out)
{
    for (const char* words : {"not found", "No PD found", "Failed to access"})
        if (out.find(words) != std::string::npos)
            return true;
    return false;
}

// A controller's state without its faults (a once-only fault is taken).
json withoutFaults(json state)
{
    for (json& controller : state["controllers"])
        controller.erase("faults");
    return state;
}

// The commands that name drives by their places in an option (drives=,
// hotspare=, target=) rather than through the drive selection, on the
// drive-list query path. While the drives' records cannot be read, a named
// place may hold one of them: the command says that the drive that may be
// there could not be read, with the read's status and type, sends nothing
// for it, and exits with that status; the view after it reads as before.
// Once, at the named drive's read by the query: asked again, its record
// places it and the command acts as on a clean run.
TEST(DriveListing, ADriveNamedByItsPlaceInAnOptionIsNeverNotFound)
{
    // fresh.json with a two-drive RAID 0 made on the slot-map path.
    json grown = e2e::fixture("fresh.json");
    {
        e2e::System sys(grown);
        ASSERT_EQ(sys.run("marnexa2", {"/c0", "add", "vd", "r0", "drives=252:0-1", "j"}).exitCode, 0);
        grown = json::parse(sys.dir().read("state.json"));
    }
    const struct {
        json state;
        std::vector<std::string> args;
        std::vector<std::string> view;   // shows what the command changes (empty: it is a view)
        int skip;                        // the named drive's read by the query
    } forms[] = {
        {e2e::fixture("raid.json"), {"/c0", "spinup", "drives=252:6"}, {"/c0/eall/sall", "show", "all"}, 7},
        {e2e::fixture("raid.json"), {"/c0/e252/s6", "add", "hotspare"}, {"/c0/eall/sall", "show"}, 7},
        {e2e::fixture("raid.json"),
         {"/c0/e252/s2", "start", "replacedrive", "target=252:8"},
         {"/c0/eall/sall", "show", "all"},
         9},
        {e2e::fixture("fresh.json"), {"/c0", "add", "vd", "r1", "drives=252:0,1"}, {"/c0/vall", "show"}, 0},
        {e2e::fixture("fresh.json"), {"/c0", "add", "vd", "r10", "drives=252:0-3"}, {"/c0/vall", "show"}, 0},
        {e2e::fixture("fresh.json"),
         {"/c0", "add", "vd", "r1", "size=10GiB", "drives=252:0,1", "hotspare=252:2,5"},
         {"/c0/vall", "show"},
         0},
        {e2e::fixture("fresh.json"), {"/c0", "add", "vd", "each", "r0", "drives=252:8-11"}, {"/c0/vall", "show"}, 9},
        {grown, {"/c0/v0", "expand", "drives=252:2"}, {"/c0/v0", "show", "all"}, 3},
        {e2e::fixture("setup.json"),
         {"/c0", "set", "autoconfig", "immediate", "option=JBOD", "drives=252:10,11"},
         {"/c0/eall/sall", "show"},
         11},
        {e2e::fixture("setup.json"), {"/c0", "start", "DPM", "drives=252:10,11"}, {"/c0", "get", "DPM", "status"}, 11},
        {e2e::fixture("setup.json"), {"/c0/e252/s10", "show", "DPM", "type=HIST"}, {}, 11},
        {e2e::fixture("functions.json"), {"/c0/pf3", "add", "map", "drives=252:7,9"}, {"/c0/pf3", "show", "map"}, 8},
    };
    const std::vector<e2e::FailureKind> kinds = driveRecordFailures();
    for (const auto& form : forms) {
        SCOPED_TRACE(::testing::PrintToString(form.args));
        json state = form.state;
        state["controllers"][0]["slotMapFilled"] = false;
        const bool change = !form.view.empty();
        const Shown clean = show(state, "marnexa2", form.args);
        const Shown before = change ? show(state, "marnexa2", form.view) : Shown();
        for (const e2e::FailureKind& kind : kinds) {
            SCOPED_TRACE(kind.name);
            json fault = kind.fault;
            fault["dcmd"] = "0x02010000";
            // Standing: no drive's record can be read, none has a place.
            e2e::System sys(withFaults(state, json::array({fault})));
            std::vector<std::string> args = form.args;
            args.push_back("j");
            const vttest::RunResult r = sys.run("marnexa2", args);
            EXPECT_EQ(r.exitCode, kind.code) << r.out;
            EXPECT_FALSE(saysNotFound(r.out)) << r.out;
            EXPECT_NE(r.out.find("Could not read the drive that may be in"), std::string::npos) << r.out;
            const json status = e2e::parseDocument(r.out)["Controllers"][0].value("Command Status", json::object());
            EXPECT_EQ(status.value("Status", ""), "Failure");
            bool typed = false;
            for (const json& row : status.value("Detailed Status", json::array()))
                typed = typed || (row.value("ErrType", "") == kind.type && row.value("ErrCd", 0) == kind.code);
            EXPECT_TRUE(typed || status.value("Detailed Status", json::array()).empty()) << status.dump();
            if (change) {
                const json after = withoutFaults(json::parse(sys.dir().read("state.json")));
                EXPECT_EQ(after, withoutFaults(state));
                EXPECT_EQ(e2e::dataOf(show(after, "marnexa2", form.view).doc), e2e::dataOf(before.doc));
            }

            // Once: the record answers when asked again.
            fault["once"] = true;
            fault["skip"] = form.skip;
            const Shown again = show(withFaults(state, json::array({fault})), "marnexa2", form.args);
            EXPECT_FALSE(saysNotFound(again.doc.dump())) << again.doc.dump();
            if (change) {
                EXPECT_EQ(again.exitCode, clean.exitCode) << again.doc.dump();
                EXPECT_EQ(again.status, clean.status);
            }
        }
    }

    const json raid = queriedDrives();
    // A copy's target that still cannot be read when asked again, while its
    // source was read: nothing is copied.
    {
        e2e::System sys(withFaults(raid, json::array({onceEio("0x02010000", 9), onceEio("0x02010000", 2)})));
        const vttest::RunResult r =
            sys.run("marnexa2", {"/c0/e252/s2", "start", "replacedrive", "target=252:8", "j"});
        EXPECT_EQ(r.exitCode, kListingEio) << r.out;
        const json status = e2e::parseDocument(r.out)["Controllers"][0]["Command Status"];
        ASSERT_EQ(status.value("Detailed Status", json::array()).size(), 1u) << status.dump();
        const json row = status["Detailed Status"][0];
        EXPECT_EQ(row.value("EID:Slt", ""), "252:2");
        EXPECT_EQ(row.value("ErrType", ""), "IOCTL");
        EXPECT_EQ(row.value("ErrMsg", ""),
                  "Could not read the drive that may be in /c0/e252/s8: The error returned is 0x5.");
        EXPECT_EQ(withoutFaults(json::parse(sys.dir().read("state.json"))), withoutFaults(raid));
    }
    // Hot spares named after the drives of a new virtual drive, whose
    // records cannot be read when the configuration is read again: the
    // virtual drive is made, no spare is assigned, and each says why.
    {
        json fresh = e2e::fixture("fresh.json");
        fresh["controllers"][0]["slotMapFilled"] = false;
        e2e::System sys(withFaults(fresh, json::array({{{"dcmd", "0x02010000"}, {"errno", "EIO"}, {"skip", 21}}})));
        const vttest::RunResult r = sys.run(
            "marnexa2", {"/c0", "add", "vd", "r1", "size=10GiB", "drives=252:0,1", "hotspare=252:2,5", "j"});
        EXPECT_EQ(r.exitCode, kListingEio) << r.out;
        EXPECT_FALSE(saysNotFound(r.out)) << r.out;
        const json after = json::parse(sys.dir().read("state.json"));
        EXPECT_EQ(after["controllers"][0]["virtualDrives"].size(), 1u);
        EXPECT_EQ(after["controllers"][0].value("spares", json::array()), json::array());
        const json status = e2e::parseDocument(r.out)["Controllers"][0]["Command Status"];
        EXPECT_EQ(status.value("Description", ""),
                  "1 of 1 VDs created, 0 of 2 Hot Spares assigned. Could not read the drive that may be in this slot: "
                  "The error returned is 0x5, Failed assigning Hot Spare, Eid:Sid(252:5).");
    }
}

// A view whose own answer is 255 (a slot of the selection names no drive)
// while a read it made failed exits with that read's status.
TEST(DriveListing, AViewWithASlotNotFoundExitsWithItsFailedRead)
{
    const Shown s = show(withFaults(e2e::fixture("raid.json"), json::array({onceEio("0x02010000")})), "marnexa2",
                         {"/c0/e252/s0,15", "show", "rebuild"});
    EXPECT_EQ(s.exitCode, kListingEio);
    EXPECT_EQ(s.status.value("Status", ""), "Failure");
    EXPECT_EQ(notFound(s.doc), std::vector<std::string>{"252:15"});
    EXPECT_EQ(listedPlaces(s.doc), std::vector<std::string>{"252:0"});
}

}  // namespace
