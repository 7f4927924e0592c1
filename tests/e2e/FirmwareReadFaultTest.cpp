// A view whose read of the controller's side failed (a firmware command, a
// configuration page, an MPI request, a part the library reads itself)
// prints Failure, names what it could not read, exits with that read's
// status, and still prints what it did read; in text and in JSON alike.
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

struct Case {
    const char* fixture;
    std::vector<std::string> command;
    json fault;
    int exitCode;
    const char* told;      // the description's sentence on the failed read
    const char* kept;      // a member of the response the view still prints
};

json faulted(const Case& c)
{
    json state = e2e::fixture(c.fixture);
    state["controllers"][0]["faults"] = json::array({c.fault});
    return state;
}

}  // namespace

TEST(FirmwareReadFault, AViewTellsTheReadItCouldNotMakeAndExitsWithItsStatus)
{
    const Case cases[] = {
        {"raid.json", {"show"}, {{"dcmd", "0x010A0100"}, {"errno", "EIO"}, {"once", true}}, 5,
         "Could not read the controller personality (0x010A0100): The error returned is 0x5.", "System Overview"},
        {"raid.json", {"/c0", "show", "all"}, {{"dcmd", "0x01070000"}, {"fwStatus", 3}}, 3,
         "Could not read the NVCache information (0x01070000)", "Basics"},
        {"raid.json", {"/c0", "show"}, {{"mpiFunction", "0x10"}, {"iocStatus", "0x0004"}, {"once", true}}, 4,
         "Could not read configuration page 5 of type 1: IOC Status: An internal IOC hardware problem exists or a "
         "processing error has occurred.",
         "TOPOLOGY"},
        // A part the library reads itself: the request that failed says
        // why, and its status is the view's, whoever decoded it.
        {"raid.json", {"/c0", "show"}, {{"mpiFunction", "0x07"}, {"errno", "EIO"}, {"once", true}}, 5,
         "Could not read the component versions: The error returned is 0x5 (only a part of it could be read).",
         "PD LIST"},
        {"raid.json", {"/c0", "show"}, {{"mpiFunction", "0x07"}, {"iocStatus", "0x0004"}, {"once", true}, {"skip", 2}},
         4,
         "Could not read the component versions: IOC Status: An internal IOC hardware problem exists or a processing "
         "error has occurred (only a part of it could be read).",
         "PD LIST"},
        // A view that failed already keeps its own words and status.
        {"foreign.json", {"/c0/fall", "show"}, {{"dcmd", "0x04090100"}, {"fwStatus", 2}}, 2,
         "Operation on foreign configuration failed", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault.dump() + " " + c.command[0]);
        e2e::System sys(faulted(c));
        std::vector<std::string> args = c.command;
        args.push_back("j");
        const vttest::RunResult r = sys.run("marnexa2", args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
        const json doc = e2e::parseDocument(r.out)["Controllers"][0];
        EXPECT_EQ(doc["Command Status"]["Status"], "Failure");
        const std::string description = doc["Command Status"].value("Description", "");
        EXPECT_NE(description.find(c.told), std::string::npos) << description;
        if (c.kept) {
            EXPECT_TRUE(doc["Response Data"].contains(c.kept)) << doc["Response Data"].dump().substr(0, 400);
        }

        // The listing says the same (the fault is spent: a fresh copy).
        e2e::System again(faulted(c));
        const vttest::RunResult text = again.run("marnexa2", c.command);
        EXPECT_EQ(text.exitCode, c.exitCode);
        EXPECT_NE(text.out.find("Status = Failure\nDescription = "), std::string::npos) << text.out;
        EXPECT_NE(text.out.find(c.told), std::string::npos) << text.out;
    }
}

// The event texts are read when the library starts; when that read failed,
// the events print without their description ("Unknown"), and the list
// says that it could not all be read, why, and exits with that read's
// status.
TEST(FirmwareReadFault, EventsWhoseTextsCouldNotBeReadFailTheList)
{
    const struct {
        json answer;
        int exitCode;
        const char* why;
    } cases[] = {
        {{{"errno", "EIO"}}, 5, "The error returned is 0x5"},
        {{{"iocStatus", "0x0004"}}, 4,
         "IOC Status: An internal IOC hardware problem exists or a processing error has occurred"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.dump());
        json fault = c.answer;
        fault["mpiFunction"] = "0x09";
        fault["once"] = true;
        json state = e2e::fixture("raid.json");
        state["controllers"][0]["faults"] = json::array({fault});
        e2e::System sys(state);
        const vttest::RunResult r = sys.run("marnexa2", {"/c0", "show", "events"});
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_NE(r.out.find("Event Description: Unknown\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(std::string("Status = Failure\nDescription = Could not read the event log: ") + c.why +
                             " (only a part of it could be read).\n"),
                  std::string::npos)
            << r.out;
    }

    e2e::System clean(e2e::fixture("raid.json"));
    const vttest::RunResult ok = clean.run("marnexa2", {"/c0", "show", "events"});
    EXPECT_EQ(ok.exitCode, 0);
    EXPECT_NE(ok.out.find("Event Description: Firmware initialization started\n"), std::string::npos);
}

// Two controllers whose views fail in words of their own ("Could not
// retrieve enclosure list."), each after a failed read of its own: the run
// exits with the first failed read's status, whichever document comes last.
// The state file's second controller is /c0.
TEST(FirmwareReadFault, TheFirstFailedReadDecidesTheExitOfTwoFailedDocuments)
{
    const json eio = {{"dcmd", "0x05010000"}, {"errno", "EIO"}};
    const json hardwareError = {{"dcmd", "0x05010000"}, {"fwStatus", 3}};
    const struct {
        json onC0, onC1;
        int exitCode;
    } cases[] = {
        {hardwareError, eio, 3},
        {eio, hardwareError, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("/c0 " + c.onC0.dump() + ", /c1 " + c.onC1.dump());
        json state = e2e::fixture("two-raid.json");
        state["controllers"][1]["faults"] = json::array({c.onC0});
        state["controllers"][0]["faults"] = json::array({c.onC1});
        e2e::System sys(state);
        const vttest::RunResult r = sys.run("marnexa2", {"/call/eall", "show", "j"});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
        const std::vector<json> statuses = e2e::commandStatuses(e2e::parseDocument(r.out));
        ASSERT_EQ(statuses.size(), 2u) << r.out;
        for (int n = 0; n < 2; ++n) {
            EXPECT_TRUE(e2e::isController(statuses[n]["Controller"], n)) << statuses[n].dump();
            EXPECT_EQ(statuses[n]["Status"], "Failure");
            EXPECT_EQ(statuses[n]["Description"], "Could not retrieve enclosure list.");
        }
        const vttest::RunResult text = sys.run("marnexa2", {"/call/eall", "show"});
        EXPECT_EQ(text.exitCode, c.exitCode) << text.out;
    }
}

// What the program reads as "not here" is no failed read: the support
// bundle asks for every configuration page, and a controller answers those
// it does not have with an IOC status; the bundle of a clean controller
// exits 0.
TEST(FirmwareReadFault, PagesAControllerDoesNotHaveAreNoFailedReads)
{
    e2e::System sys(e2e::fixture("raid.json"));
    std::map<std::string, std::string> env = {{"VT8_EMULATOR_LOG", sys.dir().file("requests.log")}};
    const vttest::RunResult r = sys.run("marnexa2", {"get", "otc"}, env);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // Each page's header is asked first; a page the controller does not
    // have is never read whole.
    int headers = 0, pages = 0;
    for (const json& q : e2e::requestLog(sys.dir().file("requests.log")))
        if (q.value("function", "") == "0x10")
            ++(q["page"]["action"] == 0 ? headers : pages);
    EXPECT_GT(headers, pages);
}

namespace {

// A JSON run of a copy of the fixture, with the given faults on controller 0
// (OEM id 2 on every controller for tovrise2).
struct FirmwareOutcome {
    int exitCode;
    json doc;   // the controller's document
};

FirmwareOutcome runFaulted(const char* fixture, const char* edition, const std::vector<std::string>& command,
               const json& faults, const std::map<std::string, json>& driveChanges = {})
{
    json state = e2e::fixture(fixture);
    if (std::string(edition) == "tovrise2")
        for (json& c : state["controllers"])
            c["identity"]["oemId"] = 2;
    for (const auto& change : driveChanges)
        state["controllers"][0]["drives"][0][change.first] = change.second;
    state["controllers"][0]["faults"] = faults;
    e2e::System sys(state);
    std::vector<std::string> args = command;
    args.push_back("j");
    const vttest::RunResult r = sys.run(edition, args);
    return {r.exitCode, e2e::parseDocument(r.out)["Controllers"][0]};
}

}  // namespace

// The erase types a drive offers end with "Reprovision" when its allowed
// operations say so. When those cannot be read, the list is unknown only for
// a drive that may be self-encrypting; a drive known not to be one cannot be
// reprovisioned, so its list stays as read, and where that list is empty the
// row stays out as in the clean run. The view fails all the same.
TEST(FirmwareReadFault, EraseTypesOfADriveWhoseAllowedOperationsCannotBeRead)
{
    const json once = {{"dcmd", "0x020A0100"}, {"errno", "EIO"}, {"once", true}};
    const json standing = {{"dcmd", "0x020A0100"}, {"fwStatus", 3}};
    struct EraseCase {
        const char* fixture;
        const char* edition;
        json fault;
        int exitCode;
        bool sed;              // drive 0 made self-encrypting
        const char* clean;     // drive 0's row in the clean run (null: absent)
        const char* faulted;   // and under the fault (null: absent)
    };
    const EraseCase cases[] = {
        {"hba.json", "marnexa2", once, 5, false, nullptr, nullptr},
        {"hba.json", "tovrise2", standing, 3, false, nullptr, nullptr},
        {"hba-luns.json", "marnexa2", standing, 3, false, nullptr, nullptr},
        {"raid.json", "marnexa2", once, 5, false, "Simple, Normal, Thorough", "Simple, Normal, Thorough"},
        {"hba.json", "marnexa2", once, 5, true, "Reprovision", "Unknown"},
    };
    const std::vector<std::string> command = {"/c0/eall/sall", "show", "all"};
    for (const EraseCase& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " " + c.edition + " " + c.fault.dump() + (c.sed ? " sed" : ""));
        std::map<std::string, json> changes;
        if (c.sed)
            changes["sed"] = true;
        const FirmwareOutcome clean = runFaulted(c.fixture, c.edition, command, json::array(), changes);
        const FirmwareOutcome bad = runFaulted(c.fixture, c.edition, command, json::array({c.fault}), changes);
        ASSERT_EQ(clean.exitCode, 0);
        EXPECT_EQ(bad.exitCode, c.exitCode);
        EXPECT_EQ(bad.doc["Command Status"]["Status"], "Failure");
        const json& cleanList = clean.doc["Response Data"]["Drives List"];
        const json& badList = bad.doc["Response Data"]["Drives List"];
        ASSERT_EQ(badList.size(), cleanList.size());
        // Drive 0 as the case says; the others are no self-encrypting drives,
        // faulted or not: their rows are those of the clean run.
        auto row = [](const json& drive) {
            return drive["Drive Detailed Information"].value("Supported Erase Types", "(absent)");
        };
        EXPECT_EQ(row(cleanList[0]), c.clean ? c.clean : "(absent)");
        EXPECT_EQ(row(badList[0]), c.faulted ? c.faulted : "(absent)");
        for (size_t i = 1; i < badList.size(); ++i)
            EXPECT_EQ(row(badList[i]), row(cleanList[i])) << "drive " << i;
    }
}

// Sizes are written in the units the controller information asks for. When
// the data manager's read of that information fails (the first two reads are
// discovery's), no size can be written in them: the sizes read Unknown
// instead of changing units, while the rows stay and the view fails.
TEST(FirmwareReadFault, SizesReadUnknownWhenTheControllerInformationCannotBeRead)
{
    struct SizeCase {
        const char* fixture;
        const char* edition;
        std::vector<std::string> command;
        const char* rows;     // the list whose rows carry sizes, a JSON pointer in "Response Data"
        const char* size;     // a row's size member, a JSON pointer in the row
        size_t unknownRows;   // rows made before the information was read again
    };
    const SizeCase cases[] = {
        {"raid-reads.json", "marnexa2", {"/c0/vall", "show", "all"}, "/Virtual Drives", "/VD Info/Size", 1},
        {"raid-reads.json", "tovrise2", {"/c0/vall", "show", "all"}, "/Virtual Drives", "/VD Info/Size", 1},
        {"raid-reads.json", "marnexa2", {"/c0/dall", "show", "all"}, "/Response Data/TOPOLOGY", "/Size", 2},
        {"hba.json", "marnexa2", {"/c0/eall/sall", "show"}, "/Drive Information", "/Size", 1},
        {"hba-luns.json", "tovrise2", {"/c0/eall/sall", "show"}, "/Drive Information", "/Size", 1},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " " + c.edition + " " + c.command[0]);
        const FirmwareOutcome clean = runFaulted(c.fixture, c.edition, c.command, json::array());
        const FirmwareOutcome bad = runFaulted(c.fixture, c.edition, c.command,
                                   json::array({{{"dcmd", "0x01010000"}, {"errno", "EIO"}, {"once", true},
                                                 {"skip", 2}}}));
        ASSERT_EQ(clean.exitCode, 0);
        EXPECT_EQ(bad.exitCode, 5);
        EXPECT_EQ(bad.doc["Command Status"]["Status"], "Failure");
        EXPECT_NE(bad.doc["Command Status"].value("Description", "").find(
                      "Could not read the controller information (0x01010000)"),
                  std::string::npos);
        const json& cleanRows = clean.doc["Response Data"].at(json::json_pointer(c.rows));
        const json& badRows = bad.doc["Response Data"].at(json::json_pointer(c.rows));
        ASSERT_EQ(badRows.size(), cleanRows.size());
        ASSERT_GE(badRows.size(), c.unknownRows);
        for (size_t i = 0; i < badRows.size(); ++i) {
            SCOPED_TRACE("row " + std::to_string(i));
            const std::string was = cleanRows[i].at(json::json_pointer(c.size));
            const std::string is = badRows[i].at(json::json_pointer(c.size));
            EXPECT_NE(was, "Unknown");
            EXPECT_EQ(is, i < c.unknownRows ? "Unknown" : was);
        }
    }
}

// A view that prints a failure row for a read it could not make, but says
// nothing of its own about that failure ("None", and no code of its own),
// is told by the read: its description names the read, and it exits with
// the read's status. The rows it printed stay as they were.
TEST(FirmwareReadFault, AFailureRowWithoutWordsIsToldByTheReadAndExitsWithItsStatus)
{
    struct RowCase {
        const char* fixture;
        std::vector<std::string> command;
        json fault;
        int exitCode;
        const char* block;   // the listing's status block, to the end of its table
        const char* kept;    // a member of the response the view still prints
    };
    // The configuration read failed by the driver, as both summaries tell it.
    const char* const kConfigurationUnread =
        "Status = Failure\n"
        "Description = Could not read the configuration (0x04010000): The error returned is 0x5.\n\n"
        "Detailed Status :\n===============\n\n"
        "------------------------------------------------\n"
        "Status ErrType ErrCd ErrMsg                     \n"
        "------------------------------------------------\n"
        "Failed IOCTL     0x5 The error returned is 0x5  \n"
        "------------------------------------------------\n";
    const RowCase cases[] = {
        {"raid.json", {"/c0", "show"}, {{"dcmd", "0x04010000"}, {"errno", "EIO"}}, 5,
         kConfigurationUnread,
         "Product Name"},
        {"raid.json", {"/c0", "show", "all"}, {{"dcmd", "0x04010000"}, {"errno", "EIO"}}, 5,
         kConfigurationUnread,
         "Basics"},
        {"raid.json", {"/c0", "show"}, {{"dcmd", "0x02010000"}, {"fwStatus", 3}}, 3,
         "Status = Failure\n"
         "Description = Could not read the drive information (0x02010000).\n\n"
         "Detailed Status :\n===============\n\n"
         "------------------------------------------------------------\n"
         "Status ErrType ErrCd ErrMsg                                 \n"
         "------------------------------------------------------------\n"
         "Failed DCMD      0x3 Failed to get Physical PD information. \n"
         "------------------------------------------------------------\n",
         "VD LIST"},
        {"hba.json", {"/c0", "show"}, {{"dcmd", "0x010A0100"}, {"errno", "EIO"}}, 5,
         "Status = Failure\n"
         "Description = Could not read the controller personality (0x010A0100): The error returned is 0x5.\n\n"
         "Detailed Status :\n===============\n\n"
         "------------------------------------------------------------\n"
         "Status ErrType ErrCd ErrMsg                                 \n"
         "------------------------------------------------------------\n"
         "Failed -         0x5 Failed to read Controller information. \n"
         "------------------------------------------------------------\n",
         "Product Name"},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " " + c.command.back() + " " + c.fault.dump());
        json state = e2e::fixture(c.fixture);
        state["controllers"][0]["faults"] = json::array({c.fault});
        e2e::System sys(state);
        const vttest::RunResult text = sys.run("marnexa2", c.command);
        EXPECT_EQ(text.exitCode, c.exitCode);
        EXPECT_NE(text.out.find(c.block), std::string::npos) << text.out.substr(0, 1200);

        // The same in JSON, with what the view did read still there.
        e2e::System again(state);
        std::vector<std::string> args = c.command;
        args.push_back("j");
        const vttest::RunResult r = again.run("marnexa2", args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        const json doc = e2e::parseDocument(r.out)["Controllers"][0];
        const std::string block(c.block);
        const std::size_t from = block.find("Description = ") + 14;
        EXPECT_EQ(doc["Command Status"]["Description"], block.substr(from, block.find('\n', from) - from));
        EXPECT_EQ(doc["Command Status"]["Detailed Status"][0]["ErrCd"], c.exitCode);
        EXPECT_TRUE(doc["Response Data"].contains(c.kept)) << r.out.substr(0, 600);
    }
}

// A view that tells a failed read in words of its own (the product's text,
// no code of its own) keeps those words exactly and exits with the status
// of the read that failed; the status block gains no code of its own. A
// refusal for the controller's working state keeps its own 255 (see the
// blocking-state tests).
TEST(FirmwareReadFault, AFailureInWordsOfItsOwnExitsWithTheFailedReadsStatus)
{
    struct WordsCase {
        const char* fixture;
        std::vector<std::string> command;
        json fault;
        const char* description;
        int exitCode;
    };
    const char kNoEnclosureList[] = "Could not retrieve enclosure list.";
    const char kForeignFailed[] = "Operation on foreign configuration failed";
    const json enclosureListEio = {{"dcmd", "0x05010000"}, {"errno", "EIO"}};
    const WordsCase cases[] = {
        {"raid.json", {"/c0/eall", "show"}, enclosureListEio, kNoEnclosureList, 5},
        {"raid.json", {"/c0/eall", "show", "status"}, enclosureListEio, kNoEnclosureList, 5},
        {"raid.json", {"/c0/e252", "show", "all"}, enclosureListEio, kNoEnclosureList, 5},
        {"raid.json", {"/c0/eall", "show"}, {{"dcmd", "0x05010000"}, {"fwStatus", 3}}, kNoEnclosureList, 3},
        {"foreign.json", {"/c0/fall", "show"}, {{"dcmd", "0x04090100"}, {"errno", "EIO"}}, kForeignFailed, 5},
        {"foreign.json", {"/c0/fall", "show"}, {{"dcmd", "0x04090200"}, {"fwStatus", 3}}, kForeignFailed, 3},
        {"raid.json", {"/c0/eall/sall", "show", "smart"}, {{"dcmd", "0x02010000"}, {"errno", "EIO"}},
         "Show Drive Smart Info Failed.", 5},
    };
    for (const WordsCase& c : cases) {
        std::string words;
        for (const std::string& w : c.command)
            words += w + " ";
        SCOPED_TRACE(std::string(c.fixture) + " " + words + c.fault.dump());
        json state = e2e::fixture(c.fixture);
        state["controllers"][0]["faults"] = json::array({c.fault});
        e2e::System sys(state);
        const vttest::RunResult text = sys.run("marnexa2", c.command);
        EXPECT_EQ(text.exitCode, c.exitCode);
        const std::string block = std::string("Controller = 0\nStatus = Failure\nDescription = ") + c.description + "\n";
        EXPECT_NE(text.out.find(block), std::string::npos) << text.out.substr(0, 800);

        e2e::System again(state);
        std::vector<std::string> args = c.command;
        args.push_back("j");
        const vttest::RunResult r = again.run("marnexa2", args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        const json status = e2e::parseDocument(r.out)["Controllers"][0]["Command Status"];
        EXPECT_EQ(status["Status"], "Failure");
        EXPECT_EQ(status["Description"], c.description);
        EXPECT_FALSE(status.contains("Status Code")) << status.dump();
    }
}
