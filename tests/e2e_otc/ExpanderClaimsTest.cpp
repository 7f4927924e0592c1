// What an enclosure's expander claims, end to end on expander.json: a region
// size past what a region can hold is a failed read of that region, refused
// before anything is allocated for it, and an SMP answer that is no
// response to the function asked, or an accepted one that holds less than
// its function needs, is a failed read, not a row of zeros.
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

// An accepted answer is read only as far as both its RESPONSE LENGTH (0:
// the function's SAS-1.1 length) and what arrived before the CRC reach:
// the first REPORT PHY ERROR LOG of the Tarvel expander (phy 0) answered
// short fails the view over that read, with no row for phy 0.
TEST(ExpanderClaims, AnAcceptedSmpAnswerShorterThanItsFunctionNeedsIsAFailedRead)
{
    const std::string told = "Could not read SMP function 0x11 (REPORT PHY ERROR LOG) of expander 0x500605B000AB12FF: ";
    // Bytes 4-27: the counts 1, 2, 3 and 4 at bytes 12-27.
    const std::string counts = "0000000000000000" "00000001000000020000000300000004";
    struct Case {
        const char* name;
        std::string bytes;   // the response frame as it arrives, CRC included
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"no data, a response length of 0", "4111000000000000",
         "the response holds 4 bytes of the 28 its function needs (a response length of 0 dwords, 8 bytes arrived)."},
        {"6 dwords claimed, 2 carried", "411100060000000100000002" "00000000",
         "the response holds 12 bytes of the 28 its function needs (a response length of 6 dwords, 16 bytes "
         "arrived)."},
        {"255 dwords claimed, none carried", "411100FF00000000",
         "the response holds 4 bytes of the 28 its function needs (a response length of 255 dwords, 8 bytes "
         "arrived)."},
        {"every byte there, 2 dwords claimed", "41110002" + counts.substr(0, 48) + "00000000",
         "the response holds 12 bytes of the 28 its function needs (a response length of 2 dwords, 32 bytes "
         "arrived)."},
        {"6 dwords claimed and carried, the CRC missing", "41110006" + counts.substr(0, 48),
         "the response holds 24 bytes of the 28 its function needs (a response length of 6 dwords, 28 bytes "
         "arrived)."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        json fault = {{"expander", "0x500605B000AB12FF"}, {"smpFunction", "0x11"}, {"smpResponse", k.bytes},
                      {"once", true}};
        e2e::System sys(e2e::withFaults(e2e::fixture("expander.json"), json::array({fault})));
        const auto r = sys.run("marnexa2", {"/c0/e20", "show", "phyerrorcounters", "j"});
        EXPECT_EQ(r.exitCode, 53) << r.out;
        const json ctrl = e2e::parseDocument(r.out)["Controllers"][0];
        EXPECT_EQ(ctrl["Command Status"]["Status"], "Failure") << r.out;
        EXPECT_EQ(ctrl["Command Status"]["Description"], told + k.reason) << r.out;
        const json rows = ctrl["Response Data"]["PhyErrorCounters Information"];
        ASSERT_EQ(rows.size(), 27u) << r.out;
        EXPECT_EQ(rows[0]["PNO"], 1);
    }

    // The text form of the first case.
    json fault = {{"expander", "0x500605B000AB12FF"}, {"smpFunction", "0x11"}, {"smpResponse", cases[0].bytes},
                  {"once", true}};
    e2e::System text(e2e::withFaults(e2e::fixture("expander.json"), json::array({fault})));
    const auto t = text.run("marnexa2", {"/c0/e20", "show", "phyerrorcounters"});
    EXPECT_EQ(t.exitCode, 53);
    EXPECT_NE(t.out.find("Status = Failure\nDescription = " + told + cases[0].reason + "\n"), std::string::npos)
        << t.out;
    EXPECT_EQ(t.out.find("\n 20   0 "), std::string::npos) << t.out;

    // A response length of 0 with the whole SAS-1.1 response behind it is
    // read: its counts stand in phy 0's row.
    fault["smpResponse"] = "41110000" + counts + "00000000";
    e2e::System old(e2e::withFaults(e2e::fixture("expander.json"), json::array({fault})));
    const auto o = old.run("marnexa2", {"/c0/e20", "show", "phyerrorcounters", "j"});
    EXPECT_EQ(o.exitCode, 0) << o.out;
    const json rows = e2e::parseDocument(o.out)["Controllers"][0]["Response Data"]["PhyErrorCounters Information"];
    ASSERT_EQ(rows.size(), 28u) << o.out;
    EXPECT_EQ(rows[0], json({{"EID", 20}, {"PNO", 0}, {"InDwdCnt", 1}, {"RnDiErCnt", 2}, {"LsDwSyCnt", 3},
                             {"PRstPrbCnt", 4}}));
}

// In the support bundle, each SMP function the enclosure reports read
// (REPORT GENERAL, REPORT MANUFACTURER INFORMATION, DISCOVER, the route table
// list and the vendor EDFB report) answered "accepted" once without data
// fails the bundle over that read, never a table of zeros; so do route
// table descriptors past what arrived or shorter than the descriptor read.
TEST(ExpanderClaims, AnAcceptedSmpAnswerWithoutItsDataFailsTheBundleNamingTheFunction)
{
    const std::string expander = " of expander 0x500605B000AB12FF: ";
    // A route table list answer of a response length of 11 dwords: the
    // head with its descriptor length (dwords) and count, and one
    // descriptor carried.
    auto routeList = [](const char* length, const char* count) {
        return std::string("4122000B") + "00000000" + "0000" + length + count + std::string(2 * 20, '0') +
               "500605B000CD34FF" + "000000000001" + "0000" + "00000000";
    };
    struct Case {
        const char* function;
        std::string bytes;
        std::string told;
    };
    const std::vector<Case> cases = {
        {"0x00", "4100000000000000",
         "SMP function 0x00 (REPORT GENERAL)" + expander +
             "the response holds 4 bytes of the 40 its function needs (a response length of 0 dwords, 8 bytes "
             "arrived)."},
        {"0x01", "4101000000000000",
         "SMP function 0x01 (REPORT MANUFACTURER INFORMATION)" + expander +
             "the response holds 4 bytes of the 51 its function needs (a response length of 0 dwords, 8 bytes "
             "arrived)."},
        {"0x10", "4110000000000000",
         "SMP function 0x10 (DISCOVER)" + expander +
             "the response holds 4 bytes of the 95 its function needs (a response length of 0 dwords, 8 bytes "
             "arrived)."},
        {"0x22", "4122000000000000",
         "SMP function 0x22 (REPORT EXPANDER ROUTE TABLE LIST)" + expander +
             "the response holds 4 bytes of the 32 its function needs (a response length of 0 dwords, 8 bytes "
             "arrived)."},
        {"0x22", routeList("04", "05"),
         "SMP function 0x22 (REPORT EXPANDER ROUTE TABLE LIST)" + expander +
             "the response holds 48 bytes of the 112 its function needs (a response length of 11 dwords, 52 bytes "
             "arrived)."},
        {"0x22", routeList("01", "01"),
         "SMP function 0x22 (REPORT EXPANDER ROUTE TABLE LIST)" + expander +
             "its descriptors are 4 bytes long, shorter than the 16 bytes read."},
        {"0x43", "4143000000000000",
         "SMP function 0x43" + expander +
             "the response holds 4 bytes of the 40 its function needs (a response length of 0 dwords, 8 bytes "
             "arrived)."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.bytes);
        json fault = {{"expander", "0x500605B000AB12FF"}, {"smpFunction", k.function}, {"smpResponse", k.bytes},
                      {"once", true}};
        e2e::System sys(e2e::withFaults(e2e::fixture("expander.json"), json::array({fault})));
        const auto r = sys.run("marnexa2", {"get", "otc"});
        EXPECT_EQ(r.exitCode, 53) << r.out;
        EXPECT_NE(r.out.find(e2e::statusBlock("Failure", "OTC Could not read " + k.told)), std::string::npos)
            << r.out.substr(r.out.size() > 600 ? r.out.size() - 600 : 0);
    }
}

// The chip's flash table in the support bundle: a READ BUFFER of the
// expander that brings fewer bytes than it asked for (a chunk of region
// 0xE0, the region's size descriptor, a word of flash memory) is a failed
// read of that buffer, never a table read from the zeros past what arrived.
TEST(ExpanderClaims, AShortReadBufferAnswerFailsTheFlashTableNamingTheBuffer)
{
    const std::string tarvelInvalid =
        "Invalid or SBR/Bootloader regions are not available. Unable to get flash table\n";
    struct Case {
        const char* name;
        int device;
        json cut;   // the fault's CDB prefix and what of the answer arrives
        const char* directory;
        std::string text;
        const char* told;
    };
    const std::vector<Case> cases = {
        {"a chunk of the region one byte short", 20, {{"cdbPrefix", "3c02e0"}, {"shortBy", 1}}, "20-Enclosure",
         tarvelInvalid, "Could not read buffer 0xE0 of SES device 20 (READ BUFFER): it holds 1023 bytes, short of "
                        "the 1024 read."},
        {"the region's size descriptor in part", 20, {{"cdbPrefix", "3c03e0"}, {"arrive", 2}}, "20-Enclosure",
         tarvelInvalid, "Could not read buffer 0xE0 of SES device 20 (READ BUFFER): it holds 2 bytes, short of "
                        "the 4 read."},
        {"the boot-loader header without its last word", 21, {{"cdbPrefix", "3c01c210000000"}, {"shortBy", 4}},
         "21-Enclosure", "Unable to read the flash firmware header.\n",
         "Could not read buffer 0xC2 of SES device 21 (READ BUFFER): it holds 80 bytes, short of the 84 read."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        json fault = k.cut;
        fault["device"] = k.device;
        fault["scsiOpcode"] = 0x3C;
        fault["once"] = true;
        e2e::System sys(e2e::withFaults(e2e::fixture("expander.json"), json::array({fault})));
        const auto r = sys.run("marnexa2", {"get", "otc"});
        EXPECT_EQ(r.exitCode, 53) << r.out;
        EXPECT_NE(r.out.find(e2e::statusBlock("Failure", std::string("OTC ") + k.told)), std::string::npos)
            << r.out.substr(r.out.size() > 400 ? r.out.size() - 400 : 0);
        EXPECT_EQ(sys.dir().read(std::string("cli_logs/0-HBA/") + k.directory + "/show_ftbl.txt"),
                  k.text + "\n" + k.told + "\n");
    }
}

}  // namespace
