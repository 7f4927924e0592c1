// The controller's own views under one failed firmware read: the system
// summary's row, the controller summary, show all and the foreign view. The
// view fails with the read's status and names the read; it shows what it did
// read, "Unknown" where a value could not be read, and the text or the
// missing row that its layout has for that read. Nothing else changes.
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using ordered = nlohmann::ordered_json;

constexpr int kEio = 5;               // the driver's EIO

// A member of "Response Data" (a JSON pointer; "/" in a name is "~1") and
// what it shows after the fault: a value, or nothing (null) where the view
// leaves the row out.
struct Edit {
    const char* pointer;
    ordered value;
};

struct ReadFaultCase {
    const char* name;
    const char* fixture;
    std::vector<std::string> args;
    json fault;
    int exitCode;
    const char* told;   // what the status block says (the read it names, or the view's own words)
    std::vector<Edit> edits;
};

json edition(json state, const std::string& program)
{
    if (program == "tovrise2")
        for (json& c : state["controllers"])
            c["identity"]["oemId"] = 2;
    return state;
}

// The host's clock and the controller's (which move between runs) masked.
ordered unclocked(const ordered& value)
{
    static const std::regex clock(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d)");
    if (value.is_object() || value.is_array()) {
        ordered out = value;
        for (auto it = out.begin(); it != out.end(); ++it)
            *it = unclocked(*it);
        return out;
    }
    if (value.is_string())
        return std::regex_replace(value.get<std::string>(), clock, "<clock>");
    return value;
}

struct Run {
    int exitCode = -1;
    ordered doc;
};

Run run(const json& state, const std::string& program, std::vector<std::string> args)
{
    e2e::System sys(state);
    args.push_back("j");
    const vttest::RunResult r = sys.run(program, args);
    return {r.exitCode, e2e::onlyDocument(r)};
}

void check(const ReadFaultCase& c, const std::string& program)
{
    SCOPED_TRACE(std::string(c.name) + " (" + program + ")");
    const json state = edition(e2e::fixture(c.fixture), program);
    const Run clean = run(state, program, c.args);
    ASSERT_EQ(clean.exitCode, 0) << clean.doc.dump();
    json faulted = state;
    faulted["controllers"][0]["faults"] = json::array({c.fault});
    const Run r = run(faulted, program, c.args);

    EXPECT_EQ(r.exitCode, c.exitCode);
    const ordered& status = r.doc["Command Status"];
    EXPECT_EQ(status.value("Status", ""), "Failure");
    EXPECT_NE(status.dump().find(c.told), std::string::npos) << status.dump();

    ordered expected = clean.doc["Response Data"];
    for (const Edit& e : c.edits) {
        const ordered::json_pointer at(e.pointer);
        ASSERT_TRUE(expected.contains(at)) << e.pointer;
        ordered& parent = expected.at(at.parent_pointer());
        if (e.value.is_null() && parent.is_array())
            parent.erase(static_cast<size_t>(std::stoul(at.back())));
        else if (e.value.is_null())
            parent.erase(at.back());
        else
            expected.at(at) = e.value;
    }
    EXPECT_EQ(unclocked(r.doc["Response Data"]).dump(1), unclocked(expected).dump(1));
}

const std::vector<std::string> kSummary = {"show"};
const std::vector<std::string> kCtrl = {"/c0", "show"};
const std::vector<std::string> kCtrlAll = {"/c0", "show", "all"};
const std::vector<std::string> kForeign = {"/c0/fall", "show"};
const ordered kGone;   // the view leaves the row out

json once(json fault)
{
    fault["once"] = true;
    return fault;
}

const std::vector<ReadFaultCase>& cases()
{
    static const std::vector<ReadFaultCase> all = {
        // The system summary's cells: the rating needs the controller
        // properties; the virtual-drive counts need the configuration read
        // again, and so does the rating; the personality.
        {"rating", "raid.json", kSummary, once({{"dcmd", "0x01020100"}, {"errno", "EIO"}}), kEio,
         "the controller properties (0x01020100)", {{"/System Overview/0/Status", "Unknown"}}},
        {"virtual-drive counts", "raid.json", kSummary, {{"dcmd", "0x04010000"}, {"errno", "EIO"}}, kEio,
         "the configuration (0x04010000)",
         {{"/System Overview/0/Status", "Unknown"}, {"/System Overview/0/VD(s)", "-"},
          {"/System Overview/0/VNOpt", "-"}}},
        {"personality in the summary", "raid.json", kSummary, once({{"dcmd", "0x010A0100"}, {"errno", "EIO"}}), kEio,
         "the controller personality (0x010A0100)", {{"/System Overview/0/Personality", "Unknown"}}},
        // An energy pack whose status cannot be read: neither it nor the
        // controller's rating, which looks at it, is known.
        {"energy pack in the summary", "raid.json", kSummary, {{"dcmd", "0x07010000"}, {"errno", "EIO"}}, kEio,
         "Controller 0: The error returned is 0x5",
         {{"/System Overview/0/Status", "Unknown"}, {"/System Overview/0/EPack", "Unknown"}}},

        // The controller summary's basics.
        {"personality", "raid.json", kCtrl, once({{"dcmd", "0x010A0100"}, {"errno", "EIO"}}), kEio,
         "the controller personality (0x010A0100)", {{"/Controller Personality", "Unknown"}}},
        {"configuration pages", "raid.json", kCtrl, {{"mpiFunction", "0x10"}, {"errno", "EIO"}}, kEio,
         "configuration page 0 of type 1",
         {{"/Product Name", kGone}, {"/Board Name", kGone}, {"/Board Assembly", kGone},
          {"/Board Tracer Number", kGone}, {"/Board Revision", kGone}, {"/Chip Name", kGone},
          {"/Chip Revision", kGone}, {"/NVDATA Version", kGone}, {"/Board Mfg Date(yyyy~1mm~1dd)", "Unknown"}}},
        {"platform security", "raid.json", kCtrl, {{"dcmd", "0x01060100"}, {"errno", "EIO"}}, kEio,
         "the platform security information (0x01060100)", {{"/Security Protocol", kGone}}},
        // The library read only a part of the list: the upload it failed
        // says why, and its status is the view's.
        {"component versions", "raid.json", kCtrl, {{"mpiFunction", "0x07"}, {"errno", "EIO"}}, kEio,
         "the component versions: The error returned is 0x5 (only a part of it could be read)",
         {{"/Firmware Version", kGone}, {"/Firmware Security Version Number", kGone}}},
        // The PCI slot of a host information record that could not be read
        // is unknown, never the embedded controller its zeros would give
        // (the summary ends with its basics, as for any failed basics read).
        {"PCI slot", "raid.json", kCtrl, {{"dcmd", "0x010D0100"}, {"errno", "EIO"}}, kEio, "The error returned is 0x5",
         {{"/PCI Slot Number", "Unknown"}, {"/Drive Groups", kGone}, {"/TOPOLOGY", kGone}, {"/Virtual Drives", kGone},
          {"/VD LIST", kGone}, {"/Physical Drives", kGone}, {"/PD LIST", kGone}, {"/LU~1NS LIST", kGone},
          {"/Enclosures", kGone}, {"/Enclosure List", kGone}, {"/Energy Pack Info", kGone}}},
        {"PCI slot in show all", "raid.json", kCtrlAll, {{"dcmd", "0x010D0100"}, {"errno", "EIO"}}, kEio,
         "The error returned is 0x5", {{"/Basics/PCI Slot Number", "Unknown"}, {"/External Key Management", kGone}}},

        // The topology's background-task column of a drive, or of a group,
        // whose progress could not be read is unknown, never "N": drives.json
        // rebuilds 252:15 (row 8).
        {"drive progress", "drives.json", kCtrl, {{"dcmd", "0x02060100"}, {"errno", "EIO"}}, kEio,
         "the drive's operation progress (0x02060100)",
         {{"/TOPOLOGY/2/BT", "Unknown"}, {"/TOPOLOGY/3/BT", "Unknown"}, {"/TOPOLOGY/7/BT", "Unknown"},
          {"/TOPOLOGY/8/BT", "Unknown"}}},
        {"rebuilding drive's progress", "drives.json", kCtrl,
         {{"dcmd", "0x02060100"}, {"errno", "EIO"}, {"once", true}, {"skip", 3}}, kEio,
         "the drive's operation progress (0x02060100)", {{"/TOPOLOGY/8/BT", "Unknown"}}},
        {"virtual drive progress", "drives.json", kCtrl, {{"dcmd", "0x03080100"}, {"errno", "EIO"}}, kEio,
         "the virtual drive's operation progress (0x03080100)",
         {{"/TOPOLOGY/0/BT", "Unknown"}, {"/TOPOLOGY/1/BT", "Unknown"}, {"/TOPOLOGY/5/BT", "Unknown"},
          {"/TOPOLOGY/6/BT", "Unknown"}}},

        // Show all: the NV cache section; the rating of a controller that
        // needs attention for its energy pack's warnings.
        {"NV cache", "raid.json", kCtrlAll, {{"dcmd", "0x01070000"}, {"errno", "EIO"}}, kEio,
         "the NVCache information (0x01070000)", {{"/NVCache Information", kGone}}},
        {"rating in show all", "maintenance.json", kCtrlAll, {{"dcmd", "0x07010000"}, {"errno", "EIO"}}, kEio,
         "The error returned is 0x5",
         {{"/Status/Controller Status", "Unknown"}, {"/Status/Status Reason", kGone},
          {"/Energy Pack Info", kGone}}},

        // The foreign view: a drive that cannot be classified leaves the
        // importable table, whose total is then unknown; a locked drive's key
        // id that cannot be read shows "-".
        {"importable drives", "foreign.json", kForeign, once({{"dcmd", "0x020A0100"}, {"errno", "EIO"}}), kEio,
         "the drive's allowed operations (0x020A0100)",
         {{"/Total Importable Foreign PDs", "Unknown"}, {"/Importable Drives/0", kGone}}},
        {"key ids", "foreign.json", kForeign, {{"dcmd", "0x020D0100"}, {"errno", "EIO"}}, kEio,
         "the drive's security key id (0x020D0100)",
         {{"/Non Importable Drives/0/KeyId", "-"}, {"/Non Importable Drives/1/KeyId", "-"}}},
    };
    return all;
}

TEST(CtrlReadFault, AFailedFirmwareReadFailsTheViewAndChangesOnlyWhatItFeeds)
{
    for (const char* program : {"marnexa2", "tovrise2"})
        for (const ReadFaultCase& c : cases())
            check(c, program);
}

// An enclosure's SES device keeps no failure marks of its own: its own failed
// answer (a CHECK CONDITION) fails the view with the device-read status, as
// a drive's does, and names the read. The view keeps its fallback text ("NA"
// for the product id) and tells the inquiry data it could not read as
// "Unknown" rather than leaving the member out.
// Every SCSI device answers the standard INQUIRY: its refusal as an illegal
// request (whatever the reason given) is a failed read too.
TEST(CtrlReadFault, AnEnclosuresOwnFailedAnswerFailsTheView)
{
    constexpr int kDeviceReadFailed = 53;
    const json hardwareError = {{"key", 4}, {"asc", 0x44}, {"ascq", 0}};
    const json inquiry252 = {{"device", 252}, {"scsiOpcode", 0x12}, {"sense", hardwareError}};
    const json inquiry40 = {{"device", 40}, {"scsiOpcode", 0x12}, {"sense", hardwareError}};
    const char* told252 = "Could not read the inquiry data of SES device 252";
    // ILLEGAL REQUEST: an invalid field in the CDB, an invalid operation code.
    auto refused = [](int device, int asc) {
        return once({{"device", device}, {"scsiOpcode", 0x12}, {"sense", {{"key", 5}, {"asc", asc}, {"ascq", 0}}}});
    };
    const std::vector<std::string> kEnclosures = {"/c0/eall", "show"};
    const std::vector<ReadFaultCase> all = {
        {"product id in the summary", "raid.json", kCtrl, inquiry252, kDeviceReadFailed, told252,
         {{"/Enclosure List/0/ProdID", "NA"}}},
        {"product id in show all", "raid.json", kCtrlAll, inquiry252, kDeviceReadFailed, told252,
         {{"/Enclosure List/0/ProdID", "NA"}}},
        {"enclosure detail", "raid.json", {"/c0/eall", "show", "all"}, inquiry252, kDeviceReadFailed, told252,
         {{"/Enclosures/0/Properties/0/ProdID", "NA"},
          {"/Enclosures/0/Enclosure ~1c0~1e252 Properties/Inquiry Data", "Unknown"}}},
        {"expander enclosure detail", "expander68.json", {"/c0/e40", "show", "all"}, inquiry40, kDeviceReadFailed,
         "Could not read the inquiry data of SES device 40",
         {{"/Enclosures/0/Properties/0/ProdID", "NA"},
          {"/Enclosures/0/Enclosure ~1c0~1e40 Properties/Inquiry Data", "Unknown"}}},
        // The same request failed by the driver: the driver's status.
        {"driver", "raid.json", kCtrl, {{"device", 252}, {"scsiOpcode", 0x12}, {"errno", "EIO"}}, kEio,
         "Could not read the inquiry data of SES device 252: The error returned is 0x5",
         {{"/Enclosure List/0/ProdID", "NA"}}},
        // The standard INQUIRY refused as illegal.
        {"refused INQUIRY, summary", "raid.json", kCtrl, refused(252, 0x24), kDeviceReadFailed,
         "Could not read the inquiry data of SES device 252: SCSI Status: Check Condition (Key/ASC/ASCQ:0x5/0x24/0x0)",
         {{"/Enclosure List/0/ProdID", "NA"}}},
        {"refused INQUIRY, show all", "raid.json", kCtrlAll, refused(252, 0x20), kDeviceReadFailed, told252,
         {{"/Enclosure List/0/ProdID", "NA"}}},
        {"refused INQUIRY, all controllers", "raid.json", {"/call", "show"}, refused(252, 0x24), kDeviceReadFailed,
         told252, {{"/Enclosure List/0/ProdID", "NA"}}},
        {"refused INQUIRY, enclosure list", "raid.json", kEnclosures, refused(252, 0x24), kDeviceReadFailed, told252,
         {{"/Properties/0/ProdID", "NA"}}},
        // Refused once, the INQUIRY that the detail sends again is answered.
        {"refused INQUIRY, enclosure detail", "raid.json", {"/c0/eall", "show", "all"}, refused(252, 0x24),
         kDeviceReadFailed, told252, {{"/Enclosures/0/Properties/0/ProdID", "NA"}}},
        {"refused INQUIRY, second expander's enclosure", "expander.json", kEnclosures, refused(21, 0x24),
         kDeviceReadFailed, "Could not read the inquiry data of SES device 21", {{"/Properties/1/ProdID", "NA"}}},
        {"refused INQUIRY, expander enclosure detail", "expander68.json", {"/c0/e40", "show", "all"},
         refused(40, 0x20), kDeviceReadFailed, "Could not read the inquiry data of SES device 40",
         {{"/Enclosures/0/Properties/0/ProdID", "NA"}}},
        {"refused INQUIRY, HBA", "hba.json", kCtrl, refused(200, 0x24), kDeviceReadFailed,
         "Could not read the inquiry data of SES device 200", {{"/Enclosure List/0/ProdID", "NA"}}},
    };
    for (const char* program : {"marnexa2", "tovrise2"})
        for (const ReadFaultCase& c : all)
            check(c, program);
}

// A device that refuses an optional request as illegal (a VPD or diagnostic
// page, a command of another chip family) does not have what was asked: no
// failed read, and the view leaves out what that request gives. But a
// request that the same device answered earlier in the command is one it
// has: its refusal then is a failed read. The clean support bundle of
// large.json meets refusals of the first kind from its expanders' SES
// devices.
TEST(CtrlReadFault, AnEnclosuresRefusalOfAnOptionalRequestIsAFailedReadOnlyOnceAnswered)
{
    const json illegal = {{"key", 5}, {"asc", 0x24}, {"ascq", 0}};
    const json serialPage = once({{"device", 252}, {"scsiOpcode", 0x12}, {"page", 0x80}, {"sense", illegal}});
    const json pagesPage = once({{"device", 252}, {"scsiOpcode", 0x12}, {"page", 0x00}, {"sense", illegal}});
    const char* serial = "/Enclosures/0/Enclosure ~1c0~1e252 Properties/Information/Enclosure Serial Number";
    for (const char* program : {"marnexa2", "tovrise2"}) {
        for (const json& fault : {serialPage, pagesPage}) {
            SCOPED_TRACE(std::string(program) + " " + fault.dump());
            json state = edition(e2e::fixture("raid.json"), program);
            state["controllers"][0]["enclosures"][0]["serial"] = "ENC0042";
            const auto clean = run(state, program, {"/c0/e252", "show", "all"});
            ASSERT_EQ(clean.exitCode, 0);
            const auto r = run(e2e::withFaults(state, json::array({fault})), program, {"/c0/e252", "show", "all"});
            EXPECT_EQ(r.exitCode, 0) << r.doc["Command Status"].dump();
            ordered expected = clean.doc["Response Data"];
            ASSERT_TRUE(expected.contains(ordered::json_pointer(serial)));
            expected.at(ordered::json_pointer(serial).parent_pointer()).erase("Enclosure Serial Number");
            EXPECT_EQ(r.doc["Response Data"].dump(1), expected.dump(1));
        }
        // A HARDWARE ERROR on the same optional page is no "lacks it": the
        // device failed the read, and the view fails naming it.
        SCOPED_TRACE(program);
        json state = edition(e2e::fixture("raid.json"), program);
        state["controllers"][0]["enclosures"][0]["serial"] = "ENC0042";
        const json hardware = once({{"device", 252}, {"scsiOpcode", 0x12}, {"page", 0x80},
                                    {"sense", {{"key", 4}, {"asc", 0x44}, {"ascq", 0}}}});
        const auto r = run(e2e::withFaults(state, json::array({hardware})), program, {"/c0/e252", "show", "all"});
        EXPECT_EQ(r.exitCode, 53);
        EXPECT_EQ(r.doc["Command Status"]["Status"], "Failure");
        EXPECT_EQ(r.doc["Command Status"]["Description"],
                  "Could not read VPD page 0x80 of SES device 252: SCSI Status: Check Condition "
                  "(Key/ASC/ASCQ:0x4/0x44/0x0).");
    }

    // The bundle reads the status page of expander.json's first enclosure
    // (SES device 20) once, then the configuration and status pages again:
    // refused at its first read the device lacks it, refused at its second
    // (third diagnostic request) the device that gave it fails the read.
    for (int skip : {0, 2}) {
        SCOPED_TRACE("skip " + std::to_string(skip));
        const json fault = {{"device", 20}, {"scsiOpcode", 0x1C}, {"sense", illegal}, {"once", true}, {"skip", skip}};
        e2e::System sys(e2e::withFaults(e2e::fixture("expander.json"), json::array({fault})));
        const vttest::RunResult r = sys.run("marnexa2", {"get", "otc"});
        if (skip == 0) {
            EXPECT_EQ(r.exitCode, 0) << r.out.substr(r.out.size() > 600 ? r.out.size() - 600 : 0);
            continue;
        }
        EXPECT_EQ(r.exitCode, 53);
        EXPECT_NE(r.out.find("Status = Failure\nDescription = OTC Could not read diagnostic page 0x02 of SES device 20: "
                             "SCSI Status: Check Condition (Key/ASC/ASCQ:0x5/0x24/0x0)."),
                  std::string::npos)
            << r.out.substr(r.out.size() > 600 ? r.out.size() - 600 : 0);
    }

    e2e::System sys(e2e::fixture("large.json"));
    const vttest::RunResult r = sys.run("marnexa2", {"get", "otc"});
    EXPECT_EQ(r.exitCode, 0) << r.out.substr(r.out.size() > 600 ? r.out.size() - 600 : 0);
}

// A device's refusal belongs to the view of the document it failed: in a
// listing of every controller, the next controller's document, which fails
// for reasons of its own, never names the first one's device.
TEST(CtrlReadFault, ARefusalIsToldOnlyInTheDocumentOfItsController)
{
    json state = e2e::fixture("two-raid.json");
    const json clean = e2e::parseDocument(e2e::System(state).run("marnexa2", {"/call/eall", "show", "status", "j"}).out);
    state["controllers"][1]["faults"] = json::array(
        {once({{"device", 248}, {"scsiOpcode", 0x1C}, {"sense", {{"key", 5}, {"asc", 0x24}, {"ascq", 0}}}})});
    const vttest::RunResult r = e2e::System(state).run("marnexa2", {"/call/eall", "show", "status", "j"});
    const std::vector<json> before = e2e::commandStatuses(clean), after = e2e::commandStatuses(e2e::parseDocument(r.out));
    ASSERT_EQ(after.size(), 2u) << r.out;
    ASSERT_EQ(before.size(), 2u);
    int told = 0;
    for (size_t i = 0; i < after.size(); ++i) {
        const json& status = after[i];
        ASSERT_EQ(status["Status"], "Failure");
        const std::string description = status.value("Description", "");
        if (status["Detailed Status"][0]["EID"] == 248) {
            ++told;
            EXPECT_EQ(description, "Could not read diagnostic page 0x01 of SES device 248: SCSI Status: Check "
                                   "Condition (Key/ASC/ASCQ:0x5/0x24/0x0).");
        } else {
            EXPECT_EQ(description.find("248"), std::string::npos) << description;
            EXPECT_EQ(status, before[i]);
        }
    }
    EXPECT_EQ(told, 1) << r.out;
}

// The firmware's "the id is not valid" about the device that the enclosure
// list names as an enclosure's SES device (whose INQUIRY the same view had
// answered) contradicts that list: the path information of the device is a
// failed read, never "no such device". The detail leaves out the SAS
// addresses it would give and the view fails with the firmware's status.
TEST(CtrlReadFault, TheSesDeviceAnEnclosureListNamesIsThere)
{
    const json invalidId = once({{"dcmd", "0x02010000"}, {"fwStatus", 7}});
    const char* told = "Could not read the drive information (0x02010000)";
    const std::vector<ReadFaultCase> all = {
        {"all enclosures", "raid.json", {"/c0/eall", "show", "all"}, invalidId, 7, told,
         {{"/Enclosures/0/Enclosure ~1c0~1e252 Properties/EnclSasAddress", kGone}}},
        {"one enclosure", "raid.json", {"/c0/e252", "show", "all"}, invalidId, 7, told,
         {{"/Enclosures/0/Enclosure ~1c0~1e252 Properties/EnclSasAddress", kGone}}},
        {"an expander's enclosure", "expander.json", {"/c0/e20", "show", "all"}, invalidId, 7, told,
         {{"/Enclosures/0/Enclosure ~1c0~1e20 Properties/EnclSasAddress", kGone}}},
    };
    for (const char* program : {"marnexa2", "tovrise2"})
        for (const ReadFaultCase& c : all)
            check(c, program);
}

// The support bundle's controller view is a view too: an enclosure's own
// failed answer fails it and the run, as the driver's failure does.
TEST(CtrlReadFault, AnEnclosuresOwnFailedAnswerFailsTheBundlesView)
{
    const json fault = {{"device", 40}, {"scsiOpcode", 0x12}, {"sense", {{"key", 4}, {"asc", 0x44}, {"ascq", 0}}}};
    for (const char* program : {"marnexa2", "tovrise2"}) {
        SCOPED_TRACE(program);
        e2e::System sys(e2e::withFaults(edition(e2e::fixture("expander68.json"), program), json::array({fault})));
        const vttest::RunResult r = sys.run(program, {"get", "otc"});
        EXPECT_EQ(r.exitCode, 53);
        const std::string view = vttest::readFile(sys.dir().file("cli_logs/0-HBA/show_all.txt"));
        EXPECT_NE(view.find("Status = Failure\nDescription = Could not read the inquiry data of SES device 40"),
                  std::string::npos)
            << view.substr(0, 600);
    }
}

}  // namespace
