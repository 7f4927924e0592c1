// A field the program reads from a drive itself (identification data,
// capacity, log pages) whose read failed is shown as "Unknown": never blank,
// 0 or a status the drive did not report. The view then says that a drive
// command failed and exits non-zero; a row it shows in a clean run is never
// dropped.
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

constexpr int kReadFailed = 0x35;
const char kReadFailedText[] = "Some drive properties might not be available because a SCSI command has failed.";

using e2e::Shown;
using e2e::show;
using e2e::withFaults;
using e2e::dataOf;

// A fault that fails the n-th request (from 0) of an MPI function once.
json at(const char* function, int n, json answer)
{
    answer["mpiFunction"] = function;
    answer["once"] = true;
    if (n > 0)
        answer["skip"] = n;
    return answer;
}

// The request a device read is, in a clean run's request log: its MPI
// function and its place among that function's requests.
struct DeviceRead {
    std::string function;
    int n;
    int device;
    std::string command;   // CDB or NVMe command
};

std::vector<DeviceRead> deviceReads(const json& state, const std::string& edition,
                                    const std::vector<std::string>& args)
{
    vttest::TempDir logDir;
    const std::string log = logDir.file("requests.log");
    show(state, edition, args, log);
    std::vector<DeviceRead> reads;
    std::map<std::string, int> seen;
    for (const json& line : e2e::requestLog(log)) {
        if (!line.contains("function"))
            continue;
        const std::string function = line["function"];
        const int n = seen[function]++;
        const std::string kind = line.value("kind", "");
        if (kind == "scsi" || kind == "nvme")
            reads.push_back({function, n, line.value("device", -1), line.value(kind == "scsi" ? "cdb" : "command", "")});
    }
    return reads;
}

// A document without its status block.
// A document without the per-unit property sections of the drive details
// and the host's name of a drive: what the sweep judges is the drive rows,
// the unit rows and the drive's identity, capacity and log-page fields.
json driveFieldsOf(json doc)
{
    if (doc.is_object()) {
        for (auto it = doc.begin(); it != doc.end();) {
            const std::string& key = it.key();
            const bool unitSection = key.rfind("LU/NS ", 0) == 0 && key.size() > 11 &&
                                     key.compare(key.size() - 11, 11, " Properties") == 0;
            if (unitSection || key == "OS Drive Name") {
                it = doc.erase(it);
            } else {
                *it = driveFieldsOf(*it);
                ++it;
            }
        }
    } else if (doc.is_array()) {
        for (json& element : doc)
            element = driveFieldsOf(element);
    }
    return doc;
}

// The drive detail document of a "show all" listing for one drive.
json detailOf(const json& doc, const std::string& eidSlt)
{
    for (const json& document : doc["Response Data"].value("Drives List", json::array()))
        if (document.contains("Drive Information") && document["Drive Information"].value("EID:Slt", "") == eidSlt)
            return document.value("Drive Detailed Information", json());
    return json();
}

json detailedRowOf(const json& status, const std::string& key)
{
    for (const json& row : status.value("Detailed Status", json::array()))
        if (row.value("Drive", "") == key || row.value("EID:Slt", "") == key)
            return row;
    return json();
}

struct DriveEdition {
    const char* program;
    const char* fixture;
};
const DriveEdition kDriveEditions[] = {{"marnexa2", "raid.json"}, {"tovrise2", "raid-oem.json"}};

// The first INQUIRY of the listing (the standard data of drive 252:0) and
// the second (its identification page), failed by the driver or the IOC.
TEST(DriveReadFault, AnIdentityFieldWhoseReadFailedIsUnknownAndTheListingFails)
{
    const json kinds[] = {{{"errno", "EIO"}}, {{"iocStatus", "0x0004"}}};
    const struct {
        int n;
        std::vector<const char*> unknown;   // detail members that read "Unknown"
        bool rowModel;                      // the drive row's Model too
    } positions[] = {
        {0, {"Vendor", "Model", "Firmware Revision Level"}, true},
        {1, {"WWN"}, false},
    };
    for (const DriveEdition& e : kDriveEditions) {
        const json clean = show(e2e::fixture(e.fixture), e.program, {"/c0/eall/sall", "show", "all"}).doc;
        const json cleanDetail = detailOf(clean, "252:0");
        ASSERT_FALSE(cleanDetail.is_null()) << clean.dump();
        for (const auto& p : positions)
            for (const json& kind : kinds) {
                SCOPED_TRACE(std::string(e.program) + " request " + std::to_string(p.n) + " " + kind.dump());
                const Shown s = show(withFaults(e2e::fixture(e.fixture), json::array({at("0x20", p.n, kind)})),
                                     e.program, {"/c0/eall/sall", "show", "all"});
                EXPECT_EQ(s.exitCode, kReadFailed);
                EXPECT_EQ(s.status.value("Status", ""), "Failure");
                EXPECT_NE(s.status.value("Description", "").find(kReadFailedText), std::string::npos)
                    << s.status.dump();
                const json row = detailedRowOf(s.status, "252:0");
                EXPECT_EQ(row.value("ErrCd", -1), kReadFailed) << s.status.dump();
                const json detail = detailOf(s.doc, "252:0");
                for (const char* key : p.unknown) {
                    ASSERT_TRUE(cleanDetail.contains(key)) << key;
                    EXPECT_EQ(detail.value(key, json()), json("Unknown")) << key << " in " << detail.dump();
                }
                std::vector<std::string> errors;
                EXPECT_TRUE(e2e::keptOrUnknown(dataOf(clean), dataOf(s.doc), errors));
                EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
            }
    }
}

// READ CAPACITY (16) failing once on an HBA's drive: the library asks READ
// CAPACITY (10), whose all-F's answer for a drive above 2 TiB asks for
// READ CAPACITY (16) again. Size and status are unknown, not 0 or "Bad".
TEST(DriveReadFault, ACapacityThatCouldNotBeReadIsNeitherZeroNorAStatus)
{
    const json state = e2e::fixture("hba.json");
    const std::vector<std::string> args = {"/c0/e200/s0", "show"};
    int position = -1;
    for (const DeviceRead& r : deviceReads(state, "marnexa2", args))
        if (r.command.rfind("9e", 0) == 0 && position < 0)
            position = r.n;
    ASSERT_GE(position, 0);
    const Shown clean = show(state, "marnexa2", args);
    ASSERT_EQ(clean.exitCode, 0);
    const json cleanRow = clean.doc["Response Data"]["Drive Information"][0];
    ASSERT_EQ(cleanRow["Status"], "Good");
    ASSERT_EQ(cleanRow["Size"], "7.277 TiB");

    const Shown s = show(withFaults(state, json::array({at("0x20", position, {{"errno", "EIO"}})})), "marnexa2", args);
    EXPECT_EQ(s.exitCode, kReadFailed);
    EXPECT_EQ(s.status.value("Status", ""), "Failure");
    const json row = s.doc["Response Data"]["Drive Information"][0];
    EXPECT_EQ(row["Status"], "Unknown");
    EXPECT_EQ(row["Size"], "Unknown");
    EXPECT_EQ(row["SeSz"], "Unknown");
    const json unit = s.doc["Response Data"]["LU/NS Information"][0];
    EXPECT_EQ(unit["Status"], "Unknown");
    EXPECT_EQ(unit["Size"], "Unknown");
}

// Every single failed device read in the views that show drives: nothing
// the clean run shows is dropped or replaced by anything but "Unknown", and
// a view that shows "Unknown" fails.
TEST(DriveReadFault, NoSingleFailedDeviceReadPassesForAValue)
{
    const struct {
        const char* program;
        const char* fixture;
        std::vector<std::string> args;
    } views[] = {
        {"marnexa2", "raid.json", {"/c0/eall/sall", "show", "all"}},
        {"marnexa2", "hba.json", {"/c0/eall/sall", "show", "all"}},
        {"tovrise2", "raid-oem.json", {"/c0/vall", "show", "all"}},
    };
    for (const auto& v : views) {
        const json state = e2e::fixture(v.fixture);
        const Shown clean = show(state, v.program, v.args);
        ASSERT_EQ(clean.exitCode, 0) << v.fixture;
        std::set<int> drives;
        for (const json& d : state["controllers"][0]["drives"])
            drives.insert(d["id"].get<int>());
        for (const DeviceRead& r : deviceReads(state, v.program, v.args)) {
            // The identity, capacity and log-page reads of drives.
            static const char* const kReads[] = {"12", "9e", "25", "4d", "85"};
            bool read = r.command.size() < 2 || r.function != "0x20";   // NVMe Identify
            for (const char* op : kReads)
                read = read || r.command.compare(0, 2, op) == 0;
            if (!read || drives.count(r.device) == 0)
                continue;
            SCOPED_TRACE(std::string(v.fixture) + " " + v.args[0] + " device " + std::to_string(r.device) + " " +
                         r.command + " (" + r.function + " #" + std::to_string(r.n) + ")");
            const Shown s = show(withFaults(state, json::array({at(r.function.c_str(), r.n, {{"errno", "EIO"}})})),
                                 v.program, v.args);
            std::vector<std::string> errors;
            const bool unknown =
                e2e::keptOrUnknown(driveFieldsOf(dataOf(clean.doc)), driveFieldsOf(dataOf(s.doc)), errors);
            EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
            if (unknown) {
                EXPECT_EQ(s.exitCode, kReadFailed);
                EXPECT_EQ(s.status.value("Status", ""), "Failure");
            }
        }
    }
}


// The first request of a device read in a clean run's log: its MPI
// function and place among that function's requests (-1 when none).
int positionOf(const std::vector<DeviceRead>& reads, int device, const std::string& cdbPrefix, int occurrence = 0)
{
    for (const DeviceRead& r : reads)
        if (r.device == device && r.command.compare(0, cdbPrefix.size(), cdbPrefix) == 0 && occurrence-- == 0)
            return r.n;
    return -1;
}

// The members of a drive's unit section ("LU/NS 0/- Properties") in a
// "show all" document.
json unitSection(const json& doc, const std::string& eidSlt, const std::string& unit)
{
    return detailOf(doc, eidSlt).value("LU/NS " + unit + " Properties", json());
}

// The drive row of a listing by its EID:Slt.
json driveRow(const json& doc, const std::string& eidSlt)
{
    for (const json& row : doc["Response Data"].value("Drive Information", json::array()))
        if (row.value("EID:Slt", "") == eidSlt)
            return row;
    return json();
}

std::vector<json> unitRowsOf(const json& doc, int pid)
{
    std::vector<json> rows;
    for (const json& row : doc["Response Data"].value("LU/NS Information", json::array()))
        if (row.value("PID", -1) == pid)
            rows.push_back(row);
    return rows;
}

// A failed read of one unit's own fields: the fields it feeds read
// "Unknown", every other field of the section keeps its value, and the
// view fails. hba.json's SAS SSD 200:3 is formatted with protection type 1.
TEST(DriveReadFault, AUnitSectionShowsWhatEachFailedReadLeftUnknown)
{
    const json state = e2e::fixture("hba.json");
    const std::vector<std::string> args = {"/c0/e200/s3", "show", "all"};
    const std::vector<DeviceRead> reads = deviceReads(state, "marnexa2", args);
    const json clean = show(state, "marnexa2", args).doc;
    const json cleanUnit = unitSection(clean, "200:3", "0/-");
    ASSERT_EQ(cleanUnit.value("PI type", json()), 1) << cleanUnit.dump();
    const struct {
        const char* read;   // CDB prefix
        std::vector<const char*> unknown;
    } cases[] = {
        {"1a0808", {"Current Write Cache"}},
        {"1a0888", {"Default Write Cache"}},
        {"1a0848", {"Write Cache Changeable"}},
        // READ CAPACITY (10) then gives the size and block length, not the
        // protection or the physical block.
        {"9e10", {"PI Formatted", "PI type", "Physical Sector Size"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.read);
        const int n = positionOf(reads, 23, c.read);
        ASSERT_GE(n, 0);
        const Shown s = show(withFaults(state, json::array({at("0x20", n, {{"errno", "EIO"}})})), "marnexa2", args);
        EXPECT_EQ(s.exitCode, kReadFailed);
        EXPECT_EQ(s.status.value("Status", ""), "Failure");
        json expected = cleanUnit;
        for (const char* key : c.unknown) {
            ASSERT_TRUE(expected.contains(key)) << key;
            expected[key] = "Unknown";
        }
        EXPECT_EQ(unitSection(s.doc, "200:3", "0/-"), expected);
    }
}

// READ CAPACITY (10), asked after a failed READ CAPACITY (16), asks the unit
// itself: the second namespace of raid-reads.json's NVMe drive keeps its own
// size, and the drive's raw size stays the sum of its namespaces.
TEST(DriveReadFault, AUnitsCapacityIsNeverAnotherUnits)
{
    const json state = e2e::fixture("raid-reads.json");
    const std::vector<std::string> args = {"/c0/e252/s3", "show", "all"};
    const json clean = show(state, "marnexa2", args).doc;
    const json second = unitSection(clean, "252:3", "1/2");
    ASSERT_TRUE(second.contains("Raw size")) << clean.dump();
    ASSERT_NE(second["Raw size"], unitSection(clean, "252:3", "0/1")["Raw size"]);
    const int n = positionOf(deviceReads(state, "marnexa2", args), 13, "9e10", 1);
    ASSERT_GE(n, 0);
    const Shown s = show(withFaults(state, json::array({at("0x20", n, {{"errno", "EIO"}})})), "marnexa2", args);
    EXPECT_EQ(s.exitCode, kReadFailed);
    EXPECT_EQ(unitSection(s.doc, "252:3", "1/2")["Raw size"], second["Raw size"]);
    EXPECT_EQ(unitSection(s.doc, "252:3", "1/2")["PI type"], "Unknown");
    EXPECT_EQ(detailOf(s.doc, "252:3")["Raw size"], detailOf(clean, "252:3")["Raw size"]);
}

// A drive whose unit list (REPORT LUNS) cannot be read is shown with LUN 0,
// which every target answers: its model and unit 0 as usual, its unit count
// "Unknown", and no partial size passed off as the drive's. Once (the
// library asks again and finds every unit) and standing.
TEST(DriveReadFault, ADriveWhoseUnitListFailedShowsLunZeroAndAnUnknownCount)
{
    const std::vector<std::string> args = {"/c0/eall/sall", "show"};
    const struct {
        const char* fixture;
        int pid;
        const char* eidSlt;
        bool standing;
        size_t units;   // unit rows shown
        bool sizeUnknown;
    } cases[] = {
        {"hba.json", 20, "200:0", false, 1, false},
        {"hba.json", 20, "200:0", true, 1, true},
        {"hba-luns.json", 21, "200:1", false, 2, false},
        {"hba-luns.json", 21, "200:1", true, 1, true},
        {"hba-luns.json", 22, "200:2", true, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " " + c.eidSlt + (c.standing ? " standing" : " once"));
        const json state = e2e::fixture(c.fixture);
        const json clean = show(state, "marnexa2", args).doc;
        const json cleanRow = driveRow(clean, c.eidSlt);
        json fault = {{"device", c.pid}, {"scsiOpcode", 0xA0}, {"errno", "EIO"}};
        if (!c.standing)
            fault["once"] = true;
        const Shown s = show(withFaults(state, json::array({fault})), "marnexa2", args);
        EXPECT_EQ(s.exitCode, kReadFailed);
        EXPECT_EQ(s.status.value("Status", ""), "Failure");
        const json row = driveRow(s.doc, c.eidSlt);
        EXPECT_EQ(row["LU/NS Count"], "Unknown");
        EXPECT_EQ(row["Model"], cleanRow["Model"]);
        EXPECT_EQ(row["Size"], c.sizeUnknown ? json("Unknown") : cleanRow["Size"]);
        const std::vector<json> units = unitRowsOf(s.doc, c.pid);
        ASSERT_EQ(units.size(), c.units);
        EXPECT_EQ(units[0], unitRowsOf(clean, c.pid)[0]);
    }
}

// A view that prints Failure never exits 0, whichever step printed it: the
// controller's "show all" whose drive read failed, and the support bundle
// that collects that view.
TEST(DriveReadFault, APrintedFailureNeverExitsZero)
{
    const json scsi = {{"mpiFunction", "0x20"}, {"errno", "EIO"}, {"once", true}};
    const json driver = {{"driverCommand", 4}, {"errno", "EIO"}, {"once", true}};
    for (const DriveEdition& e : kDriveEditions)
        for (const json& fault : {scsi, driver})
            for (bool asJson : {false, true}) {
                SCOPED_TRACE(std::string(e.program) + " " + fault.dump() + (asJson ? " json" : " text"));
                e2e::System sys(withFaults(e2e::fixture(e.fixture), json::array({fault})));
                std::vector<std::string> args = {"/c0", "show", "all"};
                if (asJson)
                    args.push_back("j");
                const vttest::RunResult r = sys.run(e.program, args);
                bool failure = false;
                if (asJson) {
                    for (const json& status : e2e::commandStatuses(e2e::parseDocument(r.out)))
                        failure = failure || status.value("Status", "") == "Failure";
                } else {
                    failure = r.out.find("Status = Failure") != std::string::npos;
                }
                ASSERT_TRUE(failure) << r.out.substr(0, 600);
                EXPECT_EQ(r.exitCode, kReadFailed);
            }
    e2e::System sys(withFaults(e2e::fixture("raid.json"), json::array({{{"mpiFunction", "0x01"}, {"errno", "EIO"},
                                                                         {"once", true}}})));
    const vttest::RunResult r = sys.run("marnexa2", {"get", "otc"});
    const std::string view = vttest::readFile(sys.dir().file("cli_logs/0-HBA/show_all.txt"));
    ASSERT_NE(view.find("Status = Failure"), std::string::npos) << view.substr(0, 600);
    EXPECT_EQ(r.exitCode, kReadFailed);
}

// A view whose drive reads failed says that, never that it succeeded: the
// drive-group and foreign-configuration views, text and JSON, both editions.
TEST(DriveReadFault, AFailedViewSaysWhatFailedAndNotThatItSucceeded)
{
    const json driver = {{"driverCommand", 4}, {"errno", "EIO"}, {"once", true}};
    const struct {
        const char* fixture;
        std::vector<std::string> args;
    } views[] = {
        {"raid.json", {"/c0/dall", "show"}},
        {"raid.json", {"/c0/dall", "show", "all"}},
        {"foreign.json", {"/c0/fall", "show"}},
        {"foreign.json", {"/c0/fall", "show", "all"}},
    };
    for (const DriveEdition& e : kDriveEditions)
        for (const auto& v : views) {
            json state = e2e::fixture(v.fixture);
            if (std::string(e.program) == "tovrise2")
                for (json& controller : state["controllers"])
                    controller["identity"]["oemId"] = 2;
            for (bool asJson : {false, true}) {
                SCOPED_TRACE(std::string(e.program) + " " + v.args[0] + " " + v.args.back() + (asJson ? " json" : ""));
                e2e::System sys(withFaults(state, json::array({driver})));
                std::vector<std::string> args = v.args;
                if (asJson)
                    args.push_back("j");
                const vttest::RunResult r = sys.run(e.program, args);
                EXPECT_EQ(r.exitCode, kReadFailed);
                std::string description;
                if (asJson) {
                    const json status = e2e::parseDocument(r.out)["Controllers"][0]["Command Status"];
                    EXPECT_EQ(status["Status"], "Failure");
                    description = status.value("Description", "");
                } else {
                    EXPECT_NE(r.out.find("Status = Failure\n"), std::string::npos) << r.out.substr(0, 600);
                    const size_t at = r.out.find("Description = ");
                    if (at != std::string::npos)
                        description = r.out.substr(at + 14, r.out.find('\n', at) - at - 14);
                }
                EXPECT_EQ(description, kReadFailedText);
            }
        }
}

// The EID:Slt column of each drive table of a document, by table name. The
// "Detailed Status" rows are left out: a failure row comes before the rest.
void collectDriveOrder(const json& value, const std::string& name, std::map<std::string, std::vector<std::string>>& out)
{
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it)
            if (it.key() != "Detailed Status")
                collectDriveOrder(it.value(), it.key(), out);
    } else if (value.is_array()) {
        for (const json& element : value) {
            if (element.is_object() && element.contains("EID:Slt"))
                out[name].push_back(element["EID:Slt"].get<std::string>());
            else
                collectDriveOrder(element, name, out);
        }
    }
}

std::map<std::string, std::vector<std::string>> driveOrder(const json& doc)
{
    std::map<std::string, std::vector<std::string>> order;
    collectDriveOrder(doc.value("Response Data", json::object()), "", order);
    return order;
}

// The drives of `order` that `shown` keeps, in the order of `order`.
std::vector<std::string> kept(const std::vector<std::string>& order, const std::vector<std::string>& shown)
{
    std::vector<std::string> drives;
    for (const std::string& drive : order)
        if (std::count(shown.begin(), shown.end(), drive) > 0)
            drives.push_back(drive);
    return drives;
}

json driveInformationFault(int n)
{
    json fault = {{"dcmd", "0x02010000"}, {"errno", "EIO"}, {"once", true}};
    if (n > 0)
        fault["skip"] = n;
    return fault;
}

// A drive-information read (0x02010000) failing once, at each place it has
// in a clean run: every drive table keeps the clean run's EID:Slt order. A
// drive's place must never depend on a read that failed once and answered
// the next time.
TEST(DriveReadFault, AFailedDriveInformationReadKeepsTheDriveOrder)
{
    const struct {
        const char* program;
        const char* fixture;
        std::vector<std::string> args;
    } views[] = {
        {"marnexa2", "hba.json", {"/c0", "show"}},
        {"marnexa2", "hba.json", {"/c0", "show", "all"}},
        {"marnexa2", "hba.json", {"/c0/eall/sall", "show"}},
        {"tovrise2", "raid-oem.json", {"/c0", "show"}},
        {"tovrise2", "raid-oem.json", {"/c0/dall", "show", "all"}},
    };
    for (const auto& v : views) {
        const json state = e2e::fixture(v.fixture);
        vttest::TempDir logDir;
        const std::string log = logDir.file("requests.log");
        const Shown clean = show(state, v.program, v.args, log);
        ASSERT_EQ(clean.exitCode, 0) << v.fixture;
        const auto cleanOrder = driveOrder(clean.doc);
        ASSERT_FALSE(cleanOrder.empty()) << clean.doc.dump();
        int reads = 0;
        for (const json& line : e2e::requestLog(log))
            if (line.value("kind", "") == "dcmd" && line.value("opcode", "") == "0x02010000")
                ++reads;
        ASSERT_GT(reads, 2);
        for (int n = 0; n < reads; ++n) {
            SCOPED_TRACE(std::string(v.program) + " " + v.fixture + " " + ::testing::PrintToString(v.args) +
                         " drive-information read #" + std::to_string(n));
            const Shown s = show(withFaults(state, json::array({driveInformationFault(n)})), v.program, v.args);
            const auto order = driveOrder(s.doc);
            bool lost = false;
            for (const auto& table : order) {
                const auto found = cleanOrder.find(table.first);
                ASSERT_NE(found, cleanOrder.end()) << table.first;
                EXPECT_EQ(table.second, kept(found->second, table.second)) << table.first;
                lost = lost || table.second.size() < found->second.size();
            }
            // A drive left out because its information could not be read
            // fails the view.
            if (lost) {
                EXPECT_NE(s.exitCode, 0);
                EXPECT_EQ(s.status.value("Status", ""), "Failure");
            }
        }
    }
}

// The case that showed it: the third drive-information read of an HBA's
// summary fails. Every drive is listed, in EID:Slt order, as in a clean run.
TEST(DriveReadFault, TheSummaryListsEveryDriveInOrderWhenADriveInformationReadFails)
{
    const json state = e2e::fixture("hba.json");
    const Shown clean = show(state, "marnexa2", {"/c0", "show"});
    ASSERT_EQ(clean.exitCode, 0);
    const json& cleanRows = clean.doc["Response Data"]["PD LIST"];
    std::vector<std::string> cleanOrder;
    for (const json& row : cleanRows)
        cleanOrder.push_back(row["EID:Slt"]);
    ASSERT_EQ(cleanOrder, (std::vector<std::string>{"200:0", "200:1", "200:2", "200:3", "200:4", "200:5"}));

    const Shown s = show(withFaults(state, json::array({driveInformationFault(2)})), "marnexa2", {"/c0", "show"});
    EXPECT_EQ(s.doc["Response Data"]["PD LIST"], cleanRows);
}

const char kVpd80[] = "120180";       // INQUIRY of the unit serial number page
const char kVpd83[] = "120183";       // INQUIRY of the device identification page
const char kReportLuns[] = "a0";

json vdProperties(const json& doc, size_t i)
{
    return doc["Response Data"]["Virtual Drives"][i]["VD Properties"];
}

// A CHECK CONDITION of the virtual drive 0 for its unit serial number page.
json vd0SerialSense(int key, int asc)
{
    return {{"device", 0},
            {"scsiOpcode", 0x12},
            {"page", 0x80},
            {"sense", {{"key", key}, {"asc", asc}, {"ascq", 0}}},
            {"once", true}};
}

// The unit serial number of a virtual drive is read from the VD itself
// (VPD page 0x80). A failed read shows "Unknown" and fails the view, whether
// the driver fails the request or the VD answers a CHECK CONDITION; a VD that
// refuses the page as an illegal request has no such page, and the view
// leaves the field out and succeeds.
TEST(VdReadFault, ASerialNumberWhoseReadFailedIsUnknownAndTheViewFails)
{
    const std::vector<std::string> args = {"/c0/v0", "show", "all"};
    for (const DriveEdition& e : kDriveEditions) {
        const json state = e2e::fixture(e.fixture);
        const int position = positionOf(deviceReads(state, e.program, args), 0, kVpd80);
        ASSERT_GE(position, 0) << e.program;
        const Shown clean = show(state, e.program, args);
        ASSERT_EQ(clean.exitCode, 0);
        ASSERT_EQ(vdProperties(clean.doc, 0).value("Serial Number", ""), "SK04512345-VD0");
        const struct {
            const char* name;
            json fault;
            bool failed;   // else the page is refused: no serial number, Success
        } cases[] = {
            {"driver EIO", at("0x20", position, {{"errno", "EIO"}}), true},
            {"hardware error", vd0SerialSense(4, 0x44), true},
            {"illegal request", vd0SerialSense(5, 0x24), false},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(e.program) + " " + c.name);
            const Shown s = show(withFaults(state, json::array({c.fault})), e.program, args);
            json expected = dataOf(clean.doc);
            json& serial = expected["Response Data"]["Virtual Drives"][0]["VD Properties"];
            if (c.failed) {
                serial["Serial Number"] = "Unknown";
                EXPECT_EQ(s.exitCode, kReadFailed);
                EXPECT_EQ(s.status.value("Status", ""), "Failure");
                EXPECT_NE(s.status.value("Description", "").find(kReadFailedText), std::string::npos)
                    << s.status.dump();
            } else {
                serial.erase("Serial Number");
                EXPECT_EQ(s.exitCode, 0);
                EXPECT_EQ(s.status.value("Status", ""), "Success");
            }
            EXPECT_EQ(dataOf(s.doc), expected);
        }
    }
}

// The host's names of the virtual drives come from one walk over the
// controller's exposed devices (their unit lists and identification pages).
// A failed read of one device leaves its own name unknown: the walk goes on,
// so the other names are still found, and a name that was not found while
// a read failed is "Unknown", never "N/A" (a claim that the host has none).
TEST(VdReadFault, AFailedReadOfTheNameWalkLeavesOnlyTheNameItHidUnknown)
{
    const json state = e2e::fixture("raid.json");
    const std::vector<std::string> args = {"/c0/vall", "show", "all"};
    const std::vector<DeviceRead> reads = deviceReads(state, "marnexa2", args);
    const Shown clean = show(state, "marnexa2", args);
    ASSERT_EQ(clean.exitCode, 0);
    const struct {
        int device;           // 19 the JBOD drive, 0-2 the virtual drives
        const char* read;
        std::vector<const char*> names;   // of VDs 0, 1 and 2
    } cases[] = {
        {19, kReportLuns, {"/dev/sdb", "/dev/sdc", "/dev/sdd"}},
        {1, kReportLuns, {"/dev/sdb", "Unknown", "/dev/sdd"}},
        {0, kVpd83, {"Unknown", "/dev/sdc", "/dev/sdd"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("device " + std::to_string(c.device) + " " + c.read);
        const int position = positionOf(reads, c.device, c.read);
        ASSERT_GE(position, 0);
        const Shown s = show(withFaults(state, json::array({at("0x20", position, {{"errno", "EIO"}})})), "marnexa2", args);
        json expected = dataOf(clean.doc);
        bool unknown = false;
        for (size_t i = 0; i < c.names.size(); ++i) {
            expected["Response Data"]["Virtual Drives"][i]["VD Properties"]["OS Drive Name"] = c.names[i];
            unknown = unknown || std::string(c.names[i]) == "Unknown";
        }
        EXPECT_EQ(dataOf(s.doc), expected);
        EXPECT_EQ(s.exitCode, unknown ? kReadFailed : 0);
        EXPECT_EQ(s.status.value("Status", ""), unknown ? "Failure" : "Success");
    }
}

// A drive's host name in the drive detail and in its unit section comes
// from the same walk. Only a drive the host sees (JBOD) can have one: its
// name is "Unknown" when its own read of the walk failed, and found when
// another device's failed; a RAID member shows none, whatever failed (its
// own identification page included).
TEST(DriveReadFault, OnlyADriveTheHostSeesShowsItsNameAsUnknown)
{
    const json state = e2e::fixture("raid.json");
    const struct {
        const char* drive;
        int device;
        const char* read;
        const char* name;   // null: no name shown
        int exitCode;
    } cases[] = {
        {"/c0/e252/s9", 19, kReportLuns, "Unknown", kReadFailed},
        {"/c0/e252/s9", 0, kReportLuns, "/dev/sda", 0},
        {"/c0/e252/s0", 10, kVpd83, nullptr, kReadFailed},   // its WWN is unknown
        {"/c0/e252/s0", 19, kReportLuns, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.drive) + " device " + std::to_string(c.device) + " " + c.read);
        const std::vector<std::string> args = {c.drive, "show", "all"};
        const int position = positionOf(deviceReads(state, "marnexa2", args), c.device, c.read);
        ASSERT_GE(position, 0);
        const Shown s = show(withFaults(state, json::array({at("0x20", position, {{"errno", "EIO"}})})), "marnexa2", args);
        EXPECT_EQ(s.exitCode, c.exitCode);
        const json detail = s.doc["Response Data"]["Drives List"][0]["Drive Detailed Information"];
        const json unit = detail.value("LU/NS 0/- Properties", json());
        ASSERT_TRUE(unit.is_object()) << detail.dump();
        for (const json& section : {detail, unit}) {
            if (c.name)
                EXPECT_EQ(section.value("OS Drive Name", json()), json(c.name)) << section.dump();
            else
                EXPECT_FALSE(section.contains("OS Drive Name")) << section.dump();
        }
    }
}

}  // namespace
