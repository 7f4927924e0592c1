// A drive the drive list names is there, whatever read of it failed: its
// information record, its unit list, its media type or its host name. Its
// rows stay in every listing, in their places and with the EID:Slt and id
// the drive list gave, "Unknown" standing for what the failed read would
// have given; it is counted, never called a missing member, and no group
// is sized from it. The view fails with the failed read's status.
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

constexpr int kReadFailed = 0x35;   // a drive command failed
constexpr int kEio = 5;             // a firmware command failed in the driver

using e2e::Shown;
using e2e::show;
using e2e::withFaults;
using e2e::showsValue;
using e2e::dataOf;

// A document without the clocks and what a drive's unit records (and
// its information record) alone make: the unit rows and a drive's detail section, which a
// view leaves out for a drive whose records cannot be read, its drive row
// standing for it. What is judged is the drive rows, the groups and counts.
json drivesOf(json doc)
{
    static const char* const kUnitSections[] = {"LU/NS Information", "LU/NS LIST", "Drive Detailed Information"};
    if (doc.is_object()) {
        for (const char* key : kUnitSections)
            doc.erase(key);
        // The clocks move between two runs.
        for (auto it = doc.begin(); it != doc.end();)
            it = it.key().rfind("System Time", 0) == 0 || it.key().rfind("Controller Time", 0) == 0
                     ? doc.erase(it)
                     : std::next(it);
        for (auto it = doc.begin(); it != doc.end(); ++it)
            *it = drivesOf(*it);
    } else if (doc.is_array()) {
        for (json& element : doc)
            element = drivesOf(element);
    }
    return doc;
}

// The members that place and name a row, and the counts: they come from the
// drive list and the configuration, never from a drive's own record, so a
// failed read leaves them as they are.
// (A drive's DG, read from its own record, may be unknown.)
const std::set<std::string> kFromTheList = {"EID:Slt", "EID:Slot",       "DID",            "PID",   "Arr",
                                            "Row",     "Physical Drives", "Drive Groups", "Virtual Drives", "Span"};

// The rows of every table of a document that carry an EID:Slt (or the
// topology's EID:Slot), in order.
void collectPlaces(const json& value, std::vector<std::string>& out)
{
    if (value.is_object()) {
        for (const char* key : {"EID:Slt", "EID:Slot"})
            if (value.contains(key) && value[key].is_string() && value[key] != "-")
                out.push_back(value[key]);
        for (auto it = value.begin(); it != value.end(); ++it)
            if (it.key() != "Detailed Status")
                collectPlaces(it.value(), out);
    } else if (value.is_array()) {
        for (const json& element : value)
            collectPlaces(element, out);
    }
}

std::vector<std::string> placesOf(const json& doc)
{
    std::vector<std::string> places;
    collectPlaces(doc.value("Response Data", json::object()), places);
    return places;
}

const char* const kDriveInformation = "0x02010000";
const char* const kDriveUnits = "0x02020000";

json firmwareFault(const char* dcmd, int skip, bool once)
{
    json fault = {{"dcmd", dcmd}, {"errno", "EIO"}};
    if (skip > 0)
        fault["skip"] = skip;
    if (once)
        fault["once"] = true;
    return fault;
}

// The drive-information read (or the unit read) failing, standing or at one
// place, in the views that list drives: the faulted run shows everything
// the clean run shows, the drives' records "Unknown" where they could not be
// read, and fails with the read's status.
TEST(DriveInfoReadFault, ADriveWhoseRecordCannotBeReadKeepsItsRowsAndTheViewFails)
{
    // The drive views exit with the driver's status; the controller
    // summaries, made of several sections, exit 255 when one failed.
    const struct {
        const char* name;
        json fault;
        std::vector<std::string> args;
        int exitCode;
        bool unknown;                    // a value reads "Unknown" (else a retry read it)
        std::vector<std::string> rows;   // EID:Slt of rows that must be there
    } cases[] = {
        {"standing", firmwareFault(kDriveInformation, 0, false), {"/c0/eall/sall", "show"}, kEio, true,
         {"252:0", "252:9"}},
        {"standing", firmwareFault(kDriveInformation, 0, false), {"/c0/eall/sall", "show", "all"}, kEio, true,
         {"252:0", "252:9"}},
        {"standing", firmwareFault(kDriveInformation, 0, false), {"/c0/dall", "show"}, kEio, true, {"252:0", "252:5"}},
        {"standing", firmwareFault(kDriveInformation, 0, false), {"/c0/vall", "show", "all"}, kEio, true,
         {"252:0", "252:5"}},
        {"standing", firmwareFault(kDriveInformation, 0, false), {"/c0", "show"}, kEio, true, {"252:0", "252:9"}},
        {"standing", firmwareFault(kDriveInformation, 0, false), {"/call", "show"}, kEio, true,
         {"252:0", "252:9"}},
        {"the second read of drive 10", firmwareFault(kDriveInformation, 7, true), {"/c0/dall", "show"}, kEio, false,
         {"252:0"}},
        {"the second read of drive 10", firmwareFault(kDriveInformation, 7, true), {"/c0", "show"}, kEio, false,
         {"252:0"}},
        {"from the fifth read", firmwareFault(kDriveInformation, 4, false), {"/c0/d0", "show", "all"}, kEio, true,
         {"252:0", "252:8"}},
        {"the tenth unit read", firmwareFault(kDriveUnits, 9, true), {"/call", "show"}, kEio, true, {}},
    };
    const json state = e2e::fixture("raid.json");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.fault.dump() + " " + ::testing::PrintToString(c.args));
        const Shown clean = show(state, "marnexa2", c.args);
        ASSERT_EQ(clean.exitCode, 0);
        ASSERT_EQ(clean.status.value("Status", ""), "Success");
        const Shown s = show(withFaults(state, json::array({c.fault})), "marnexa2", c.args);
        EXPECT_EQ(s.exitCode, c.exitCode);
        EXPECT_EQ(s.status.value("Status", ""), "Failure") << s.status.dump();

        std::vector<std::string> errors;
        EXPECT_EQ(e2e::keptOrUnknown(drivesOf(dataOf(clean.doc)), drivesOf(dataOf(s.doc)), errors, kFromTheList),
                  c.unknown);
        EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
        EXPECT_EQ(placesOf(drivesOf(s.doc)), placesOf(drivesOf(clean.doc)));
        const std::vector<std::string> places = placesOf(drivesOf(s.doc));
        for (const std::string& row : c.rows)
            EXPECT_NE(std::find(places.begin(), places.end(), row), places.end()) << row;
        for (const char* never : {"Msng", "0 KiB", "0 B"})
            EXPECT_FALSE(showsValue(dataOf(s.doc), never)) << never;
    }
}

// A drive whose record leaves its slot unfilled is listed last, as "252:-".
// When its record's first read fails and a later one answers, it still
// stands last: the listing is ordered by what its rows say.
TEST(DriveInfoReadFault, ADriveWithoutASlotKeepsItsPlaceWhenItsRecordIsReadAgain)
{
    const json state = e2e::fixture("drives.json");
    const json fault = firmwareFault(kDriveInformation, 16, true);   // drive 52's first read
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"/c0", "show"}, std::vector<std::string>{"/c0/eall/sall", "show"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const Shown clean = show(state, "marnexa2", args);
        ASSERT_EQ(clean.exitCode, 0);
        const std::vector<std::string> places = placesOf(drivesOf(clean.doc));
        ASSERT_NE(std::find(places.begin(), places.end(), "252:-"), places.end());
        const Shown s = show(withFaults(state, json::array({fault})), "marnexa2", args);
        EXPECT_EQ(s.exitCode, kEio);
        EXPECT_EQ(s.status.value("Status", ""), "Failure") << s.status.dump();
        EXPECT_EQ(placesOf(drivesOf(s.doc)), places);
        std::vector<std::string> errors;
        e2e::keptOrUnknown(drivesOf(dataOf(clean.doc)), drivesOf(dataOf(s.doc)), errors, kFromTheList);
        EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
    }
}

// The counts and sizes the reader saw wrong: every drive counted,
// every member a drive and not "Msng", a group made of drives whose size
// is unknown sized "Unknown"; and the listing names its drives.
TEST(DriveInfoReadFault, CountsAndGroupSizesNeverShrinkToWhatWasRead)
{
    const json state = e2e::fixture("raid.json");
    const json standing = withFaults(state, json::array({firmwareFault(kDriveInformation, 0, false)}));

    for (const json& faulted : {standing, withFaults(state, json::array({firmwareFault(kDriveUnits, 9, true)}))}) {
        SCOPED_TRACE(faulted["controllers"][0]["faults"].dump());
        const Shown all = show(faulted, "marnexa2", {"/call", "show"});
        EXPECT_NE(all.exitCode, 0);
        EXPECT_EQ(all.doc["Response Data"].value("Physical Drives", json()), 10) << all.doc.dump().substr(0, 800);
    }

    const Shown summary = show(standing, "marnexa2", {"/call", "show"});
    // The rows of the groups and their spans (RAID 5 and RAID 1).
    int groupRows = 0;
    for (const json& row : summary.doc["Response Data"].value("TOPOLOGY", json::array()))
        if (row.value("Row", json()) == "-" && row.value("DG", json()) != "-") {
            ++groupRows;
            EXPECT_EQ(row.value("Size", ""), "Unknown") << row.dump();
        }
    EXPECT_EQ(groupRows, 4);
    for (const json& row : summary.doc["Response Data"].value("PD LIST", json::array()))
        EXPECT_NE(row.value("State", ""), "Msng") << row.dump();
    EXPECT_EQ(summary.doc["Response Data"].value("PD LIST", json::array()).size(), 10u);

    // The plain listing names every drive; it never says that there is none.
    e2e::System sys(standing);
    const vttest::RunResult text = sys.run("marnexa2", {"/c0/eall/sall", "show"});
    EXPECT_EQ(text.exitCode, kEio);
    EXPECT_EQ(text.out.find("No PD found"), std::string::npos) << text.out;
    for (int slot = 0; slot <= 9; ++slot)
        EXPECT_NE(text.out.find("\n252:" + std::to_string(slot) + " "), std::string::npos) << slot << "\n" << text.out;
}

// The request a device read is, in a clean run's request log: its MPI
// function's place among that function's requests.
int positionOf(const json& state, const std::string& edition, const std::vector<std::string>& args, int device,
               const std::string& cdbPrefix, int occurrence = 0)
{
    vttest::TempDir logDir;
    const std::string log = logDir.file("requests.log");
    show(state, edition, args, log);
    std::map<std::string, int> seen;
    for (const json& line : e2e::requestLog(log)) {
        if (!line.contains("function"))
            continue;
        const std::string function = line["function"];
        const int n = seen[function]++;
        if (function == "0x20" && line.value("kind", "") == "scsi" && line.value("device", -1) == device &&
            line.value("cdb", "").compare(0, cdbPrefix.size(), cdbPrefix) == 0 && occurrence-- == 0)
            return n;
    }
    return -1;
}

json scsiAt(int n)
{
    json fault = {{"mpiFunction", "0x20"}, {"errno", "EIO"}, {"once", true}};
    if (n > 0)
        fault["skip"] = n;
    return fault;
}

json driveRow(const json& doc, const std::string& eidSlt)
{
    for (const json& row : doc.value("Response Data", json::object()).value("Drive Information", json::array()))
        if (row.value("EID:Slt", "") == eidSlt)
            return row;
    for (const json& document : doc.value("Response Data", json::object()).value("Drives List", json::array()))
        if (document.contains("Drive Information") && document["Drive Information"].value("EID:Slt", "") == eidSlt)
            return document["Drive Information"];
    return json();
}

json detailOf(const json& doc, const std::string& eidSlt)
{
    for (const json& document : doc.value("Response Data", json::object()).value("Drives List", json::array()))
        if (document.contains("Drive Information") && document["Drive Information"].value("EID:Slt", "") == eidSlt)
            return document.value("Drive Detailed Information", json());
    return json();
}

const char kReportLuns[] = "a0";

// A drive whose unit list (REPORT LUNS) could not be read: its unit count
// and every figure made of its units read "Unknown", and the view fails.
// raid.json's drive 10 has two units of which the firmware reports one, so
// the library asks the drive for the rest; hba-luns.json's drive 22 has
// three, counted by one read and listed by the next, which fails.
TEST(DriveInfoReadFault, AUnitListThatCouldNotBeReadLeavesTheUnitFiguresUnknown)
{
    json fewer = e2e::fixture("raid.json");
    for (json& d : fewer["controllers"][0]["drives"])
        if (d["id"] == 10) {
            d["luns"] = 2;
            d["firmwareLuns"] = 1;
        }
    const json luns = e2e::fixture("hba-luns.json");
    const std::vector<std::string> raidArgs = {"/c0/e252/s0", "show", "all"};
    const std::vector<std::string> hbaArgs = {"/c0/e200/s2", "show"};
    const int listRead = positionOf(luns, "marnexa2", hbaArgs, 22, kReportLuns, 1);
    ASSERT_GE(listRead, 0);
    const struct {
        const char* name;
        json state;
        std::vector<std::string> args;
        const char* eidSlt;
        std::vector<const char*> rowUnknown;
        std::vector<const char*> detailUnknown;
    } cases[] = {
        {"firmware reports fewer units", withFaults(fewer, json::array({{{"device", 10}, {"scsiOpcode", 0xA0},
                                                                          {"errno", "EIO"}}})),
         raidArgs, "252:0", {"LU/NS Count", "Status", "Size"}, {"Raw size", "Coerced size"}},
        {"unit list after the count", withFaults(luns, json::array({scsiAt(listRead)})), hbaArgs, "200:2",
         {"LU/NS Count"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const json cleanState = withFaults(c.state, json::array());
        const Shown clean = show(cleanState, "marnexa2", c.args);
        ASSERT_EQ(clean.exitCode, 0);
        const Shown s = show(c.state, "marnexa2", c.args);
        EXPECT_EQ(s.exitCode, kReadFailed);
        EXPECT_EQ(s.status.value("Status", ""), "Failure");
        const json row = driveRow(s.doc, c.eidSlt);
        const json cleanRow = driveRow(clean.doc, c.eidSlt);
        ASSERT_TRUE(row.is_object()) << s.doc.dump();
        for (const char* key : c.rowUnknown) {
            ASSERT_TRUE(cleanRow.contains(key)) << key;
            EXPECT_NE(cleanRow[key], "Unknown") << key;
            EXPECT_EQ(row.value(key, json()), "Unknown") << key << " in " << row.dump();
        }
        // Figures of the drive made of its units: the clean run gives the
        // raw size (and no coerced size, which the firmware gives for the
        // units it reports only); a partial sum is never shown.
        for (const char* key : c.detailUnknown)
            EXPECT_EQ(detailOf(s.doc, c.eidSlt).value(key, json()), "Unknown") << key;
        for (const char* key : {"EID:Slt", "DID", "Model"})
            if (cleanRow.contains(key)) {
                EXPECT_EQ(row.value(key, json()), cleanRow[key]) << key;
            }
    }
}

// When a drive's media type (its block device characteristics page) cannot
// be read, the wear figures the firmware gave for it stay; the media type
// reads "Unknown" and the view fails. drives.json's SATA SSD 252:2 is half
// worn; its controller leaves the media type to the host.
TEST(DriveInfoReadFault, TheLifeEstimateStaysWhenTheMediaTypeCannotBeRead)
{
    json state = e2e::fixture("drives.json");
    state["controllers"][0]["driveContract"] = {{"withheld", {"mediaType"}}};
    const std::vector<std::string> args = {"/c0/e252/s2", "show", "all"};
    const Shown clean = show(state, "marnexa2", args);
    ASSERT_EQ(clean.exitCode, 0);
    const json cleanDetail = detailOf(clean.doc, "252:2");
    ASSERT_EQ(cleanDetail.value("Estimated Life Remaining in Percent", json()), 50) << cleanDetail.dump();
    ASSERT_TRUE(cleanDetail.contains("Estimated Life Remaining in Days"));

    const Shown s = show(
        withFaults(state, json::array({{{"device", 42}, {"scsiOpcode", 0x12}, {"page", 0xB1}, {"errno", "EIO"}}})),
        "marnexa2", args);
    EXPECT_EQ(s.exitCode, kReadFailed);
    EXPECT_EQ(s.status.value("Status", ""), "Failure");
    EXPECT_EQ(driveRow(s.doc, "252:2").value("Med", json()), "Unknown");
    const json detail = detailOf(s.doc, "252:2");
    for (const char* key : {"Estimated Life Remaining in Percent", "Estimated Life Remaining in Days"})
        EXPECT_EQ(detail.value(key, json()), cleanDetail[key]) << key << " in " << detail.dump();
    std::vector<std::string> errors;
    e2e::keptOrUnknown(dataOf(clean.doc), dataOf(s.doc), errors, kFromTheList);
    EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
}

// An HDD whose media type cannot be read gets no life estimate: the firmware
// gave it power-on hours but no percentage used, and the formula's default
// for an SSD that reports nothing is no reading. drives.json's SAS HDD 252:0
// has run 12345 hours; its controller leaves the media type to the host.
TEST(DriveInfoReadFault, AnHddWhoseMediaTypeCannotBeReadHasNoLifeEstimate)
{
    json state = e2e::fixture("drives.json");
    state["controllers"][0]["driveContract"] = {{"withheld", {"mediaType"}}};
    const std::vector<std::string> args = {"/c0/e252/s0", "show", "all"};
    for (const char* program : {"marnexa2", "tovrise2"}) {
        SCOPED_TRACE(program);
        json edition = state;
        if (std::string(program) == "tovrise2")
            edition["controllers"][0]["identity"]["oemId"] = 2;
        const Shown clean = show(edition, program, args);
        ASSERT_EQ(clean.exitCode, 0);
        ASSERT_EQ(driveRow(clean.doc, "252:0").value("Med", json()), "HDD");
        const Shown s = show(
            withFaults(edition, json::array({{{"device", 40}, {"scsiOpcode", 0x12}, {"page", 0xB1}, {"errno", "EIO"}}})),
            program, args);
        EXPECT_EQ(s.exitCode, kReadFailed);
        EXPECT_EQ(driveRow(s.doc, "252:0").value("Med", json()), "Unknown");
        const json detail = detailOf(s.doc, "252:0");
        for (const char* key : {"Estimated Life Remaining in Percent", "Estimated Life Remaining in Days"})
            EXPECT_FALSE(detail.contains(key)) << key << " in " << detail.dump();
        std::vector<std::string> errors;
        e2e::keptOrUnknown(dataOf(clean.doc), dataOf(s.doc), errors, kFromTheList);
        EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
    }
}

// A drive the host sees in the advanced host state, whose host-name lookup
// (its unit list in the walk over the exposed devices) failed: its name is
// "Unknown", in the listing's text and in JSON, and the view fails.
TEST(DriveInfoReadFault, AnAdvancedHostDriveWhoseNameCannotBeFoundShowsUnknown)
{
    json state = e2e::fixture("raid.json");
    for (json& d : state["controllers"][0]["drives"])
        if (d["id"] == 19)
            d["state"] = "AdvJBOD";
    const std::vector<std::string> args = {"/c0/e252/s9", "show", "all"};
    const Shown clean = show(state, "marnexa2", args);
    ASSERT_EQ(clean.exitCode, 0);
    const json cleanName = detailOf(clean.doc, "252:9").value("OS Drive Name", json());
    ASSERT_TRUE(cleanName.is_string()) << clean.doc.dump();
    ASSERT_NE(cleanName, "Unknown");
    const int n = positionOf(state, "marnexa2", args, 19, kReportLuns);
    ASSERT_GE(n, 0);
    const json faulted = withFaults(state, json::array({scsiAt(n)}));

    const Shown s = show(faulted, "marnexa2", args);
    EXPECT_EQ(s.exitCode, kReadFailed);
    EXPECT_EQ(s.status.value("Status", ""), "Failure");
    const json detail = detailOf(s.doc, "252:9");
    EXPECT_EQ(detail.value("OS Drive Name", json()), "Unknown") << detail.dump();
    EXPECT_EQ(detail.value("LU/NS 0/- Properties", json()).value("OS Drive Name", json()), "Unknown");

    e2e::System sys(faulted);
    const vttest::RunResult text = sys.run("marnexa2", args);
    EXPECT_EQ(text.exitCode, kReadFailed);
    EXPECT_NE(text.out.find("\nOS Drive Name = Unknown\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("Status = Failure"), std::string::npos);
}

// Before a JBOD drive is made unconfigured, its first block is read to see
// whether the host boots from it. When its unit list (REPORT LUNS) cannot be
// read, LUN 0 is read all the same: a blank drive changes state, a drive
// with a partition table is kept until the user insists.
TEST(DriveInfoReadFault, TheBootCheckReadsLunZeroWhenTheUnitListFails)
{
    const struct {
        const char* bootSector;
        bool changed;
        const char* state;   // shown afterwards
    } cases[] = {
        {"blank", true, "UConf"},
        {"mbr", false, "JBOD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bootSector);
        json state = e2e::fixture("raid.json");
        for (json& d : state["controllers"][0]["drives"])
            if (d["id"] == 19)
                d["bootSector"] = c.bootSector;
        state = withFaults(state, json::array({{{"device", 19}, {"scsiOpcode", 0xA0}, {"errno", "EIO"}}}));
        e2e::System sys(state);
        const std::string log = sys.dir().file("requests.log");
        const vttest::RunResult set =
            sys.run("marnexa2", {"/c0/e252/s9", "set", "uconf", "j"}, {{"VT8_EMULATOR_LOG", log}});
        const json setDoc = e2e::parseDocument(set.out)["Controllers"][0];

        // The first block of LUN 0 was read: READ (10) or (16) from block 0.
        bool lunZeroRead = false;
        for (const json& line : e2e::requestLog(log)) {
            if (line.value("kind", "") != "scsi" || line.value("device", -1) != 19)
                continue;
            const std::string cdb = line.value("cdb", "");
            const bool read10 = cdb.rfind("28", 0) == 0 && cdb.size() >= 12 && cdb.substr(4, 8) == "00000000";
            const bool read16 = cdb.rfind("88", 0) == 0 && cdb.size() >= 20 && cdb.substr(4, 16) == "0000000000000000";
            if ((read10 || read16) && line.value("lun", "") == "0000000000000000")
                lunZeroRead = true;
        }
        EXPECT_TRUE(lunZeroRead) << vttest::readFile(log).substr(0, 3000);
        if (c.changed) {
            EXPECT_EQ(set.exitCode, 0) << set.out;
            EXPECT_EQ(setDoc["Command Status"].value("Status", ""), "Success") << set.out;
        } else {
            EXPECT_NE(set.exitCode, 0) << set.out;
            EXPECT_NE(set.out.find("with OS/FS! Use 'force' option to confirm."), std::string::npos) << set.out;
        }

        const vttest::RunResult after = sys.run("marnexa2", {"/c0/e252/s9", "show", "j"});
        const json row = e2e::parseDocument(after.out)["Controllers"][0]["Response Data"]["Drive Information"][0];
        EXPECT_EQ(row.value("EID:Slt", ""), "252:9");
        EXPECT_EQ(row.value("State", ""), c.state) << row.dump();
    }
}

}  // namespace

// A drive read the firmware answers "done, with information" (status 1,
// the record given) is a read like any other: every view that reads drives
// shows what the clean run shows and succeeds.
TEST(DriveInfoReadFault, ARecordAnsweredDoneWithInformationIsRead)
{
    const std::vector<std::vector<std::string>> views = {
        {"/c0/eall/sall", "show", "all"}, {"/c0", "show"}, {"/c0/dall", "show"}, {"/c0/v0", "show", "all"}};
    for (const char* dcmd : {kDriveInformation, kDriveUnits}) {
        for (const std::vector<std::string>& view : views) {
            SCOPED_TRACE(std::string(dcmd) + " " + view.front() + " " + view[1]);
            const Shown clean = show(e2e::fixture("raid.json"), "marnexa2", view);
            ASSERT_EQ(clean.exitCode, 0);
            const json fault = {{"dcmd", dcmd}, {"fwStatus", 1}, {"carriedOut", true}};
            const Shown answered = show(withFaults(e2e::fixture("raid.json"), json::array({fault})), "marnexa2", view);
            EXPECT_EQ(answered.exitCode, 0);
            EXPECT_EQ(answered.status["Status"], "Success");
            EXPECT_EQ(drivesOf(dataOf(answered.doc)), drivesOf(dataOf(clean.doc)));
        }
    }
}
