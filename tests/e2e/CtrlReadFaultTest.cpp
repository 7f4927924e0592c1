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
constexpr int kPartlyRead = 255;      // the library read only a part of a record

// A member of "Response Data" (a JSON pointer; "/" in a name is "~1") and
// what it shows after the fault: a value, or nothing (null) where the view
// leaves the row out.
struct Edit {
    const char* pointer;
    ordered value;
};

struct Case {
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

void check(const Case& c, const std::string& program)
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

const std::vector<Case>& cases()
{
    static const std::vector<Case> all = {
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
        {"component versions", "raid.json", kCtrl, {{"mpiFunction", "0x07"}, {"errno", "EIO"}}, kPartlyRead,
         "the component versions: only a part of it could be read",
         {{"/Firmware Version", kGone}, {"/Firmware Security Version Number", kGone}}},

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
        for (const Case& c : cases())
            check(c, program);
}

}  // namespace
