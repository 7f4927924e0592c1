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
        {"raid.json", {"/c0", "show"}, {{"mpiFunction", "0x07"}, {"errno", "EIO"}, {"once", true}}, 255,
         "Could not read the component versions: only a part of it could be read.", "PD LIST"},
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
        if (c.kept)
            EXPECT_TRUE(doc["Response Data"].contains(c.kept)) << doc["Response Data"].dump().substr(0, 400);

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
// says that it could not all be read.
TEST(FirmwareReadFault, EventsWhoseTextsCouldNotBeReadFailTheList)
{
    json state = e2e::fixture("raid.json");
    state["controllers"][0]["faults"] =
        json::array({{{"mpiFunction", "0x09"}, {"errno", "EIO"}, {"once", true}}});
    e2e::System sys(state);
    const vttest::RunResult r = sys.run("marnexa2", {"/c0", "show", "events"});
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_NE(r.out.find("Event Description: Unknown\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Status = Failure\nDescription = Could not read the event log: only a part of it could be "
                         "read.\n"),
              std::string::npos)
        << r.out;

    e2e::System clean(e2e::fixture("raid.json"));
    const vttest::RunResult ok = clean.run("marnexa2", {"/c0", "show", "events"});
    EXPECT_EQ(ok.exitCode, 0);
    EXPECT_NE(ok.out.find("Event Description: Firmware initialization started\n"), std::string::npos);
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
