// What an enclosure's expander claims, end to end on expander.json: a region
// size past what a region can hold is a failed read of that region, refused
// before anything is allocated for it, and an SMP answer that is no
// response to the function asked is a failed read, not a row of zeros.
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// The largest resident size any child of this process reached, in KiB.
long childrenPeakKib()
{
    struct rusage usage;
    return ::getrusage(RUSAGE_CHILDREN, &usage) == 0 ? usage.ru_maxrss : -1;
}

// READ BUFFER requests in the data mode (the region's content) for buffer
// `region` of SES device `device`.
int dataReads(const std::string& log, int device, const std::string& region)
{
    std::string prefix = "3c02" + region;
    for (char& c : prefix)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    int n = 0;
    for (const json& line : e2e::requestLog(log))
        if (line.value("device", -1) == device && line.value("cdb", "").rfind(prefix, 0) == 0)
            ++n;
    return n;
}

TEST(ExpanderClaims, ARegionSizePastTheLimitIsAFailedReadOfTheRegionAndAllocatesNothing)
{
    struct Case {
        const char* region;   // buffer id, as the CDB carries it
        const char* file;     // the report's file in 20-Enclosure/
        const char* text;     // the report's own text before the failed read
        const char* error;    // its progress error line
    };
    const std::vector<Case> cases = {
        {"E7", "fwtrace.txt", "\nFailed to read region size.\n", "   ERROR: Failed to capture firmware traces.\n"},
        {"EA", "fwlogs.txt", "Error reading the health logs of the device.\n",
         "   ERROR: Failed to capture firmware health logs.\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.region);
        json state = e2e::fixture("expander.json");
        state["controllers"][0]["enclosures"][0]["expander"]["regionSizes"] = {{std::string("0x") + k.region,
                                                                                3221225472u}};
        e2e::System sys(state);
        const std::string log = sys.dir().file("requests.log");
        const auto r = sys.run("marnexa2", {"get", "otc"}, {{"VT8_EMULATOR_LOG", log}});
        const std::string told = std::string("Could not read buffer 0x") + k.region +
                                 " of SES device 20 (READ BUFFER): it claims a region of 3221225472 bytes, over "
                                 "the limit of 16777216.";
        EXPECT_EQ(r.exitCode, 53) << r.out;
        EXPECT_NE(r.out.find(e2e::statusBlock("Failure", "OTC " + told)), std::string::npos)
            << r.out.substr(r.out.size() > 400 ? r.out.size() - 400 : 0);
        EXPECT_NE(r.out.find(k.error), std::string::npos) << r.out;
        EXPECT_EQ(sys.dir().read(std::string("cli_logs/0-HBA/20-Enclosure/") + k.file),
                  std::string(k.text) + "\n" + told + "\n");
        // Nothing was asked of the region's content, and no process came
        // near the gigabytes claimed.
        EXPECT_EQ(dataReads(log, 20, k.region), 0);
        EXPECT_LT(childrenPeakKib(), 1024 * 1024);
    }
    // The largest size a region can hold passes the check: the reads then
    // fail where the content ends, as the device refuses them.
    json state = e2e::fixture("expander.json");
    state["controllers"][0]["enclosures"][0]["expander"]["regionSizes"] = {{"0xEA", 0x1000000}};
    e2e::System sys(state);
    const std::string log = sys.dir().file("requests.log");
    const auto r = sys.run("marnexa2", {"get", "otc"}, {{"VT8_EMULATOR_LOG", log}});
    EXPECT_EQ(r.exitCode, 53);
    EXPECT_EQ(r.out.find("it claims a region"), std::string::npos) << r.out;
    EXPECT_GE(dataReads(log, 20, "EA"), 1);
}

// The third REPORT PHY ERROR LOG of the Tarvel expander (phy 2) answered
// with bytes that are no response to it: the view fails over that read with
// the device-read status and shows no counters of that phy.
TEST(ExpanderClaims, AnSmpAnswerThatIsNoResponseToTheFunctionIsAFailedRead)
{
    struct Case {
        const char* name;
        const char* bytes;   // what arrives in the response buffer
        const char* seen;    // its first two bytes, as the failure tells them
    };
    const std::vector<Case> cases = {
        {"nothing", "", "0x00 0x00"},
        {"zeros", "0000000000000000000000000000000000000000", "0x00 0x00"},
        {"another function's response", "4110000600000000", "0x41 0x10"},
        {"a request frame", "4011000000000000000000020000000000000000", "0x40 0x11"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        json fault = {{"expander", "0x500605B000AB12FF"}, {"smpFunction", "0x11"}, {"smpResponse", k.bytes},
                      {"once", true}, {"skip", 2}};
        e2e::System sys(e2e::withFaults(e2e::fixture("expander.json"), json::array({fault})));
        const auto r = sys.run("marnexa2", {"/c0/e20", "show", "phyerrorcounters", "j"});
        EXPECT_EQ(r.exitCode, 53) << r.out;
        const json ctrl = e2e::parseDocument(r.out)["Controllers"][0];
        EXPECT_EQ(ctrl["Command Status"]["Status"], "Failure") << r.out;
        EXPECT_EQ(ctrl["Command Status"]["Description"],
                  std::string("Could not read SMP function 0x11 (REPORT PHY ERROR LOG) of expander "
                              "0x500605B000AB12FF: the expander's answer is no response to the function (") +
                      k.seen + ").")
            << r.out;
        const json rows = ctrl["Response Data"]["PhyErrorCounters Information"];
        ASSERT_EQ(rows.size(), 27u) << r.out;
        for (const json& row : rows)
            EXPECT_NE(row["PNO"], 2) << row.dump();
    }
}

}  // namespace
