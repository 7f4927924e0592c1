// A list whose answer claims more than any controller keeps (16 MiB) is a
// failed read of that list wherever it is read, whether the first answer
// claims it or a later one: nothing is allocated for it and nothing more is
// asked. The claims here lie just past the limit (about 19.7 MB), so that a
// limit raised or left out anywhere lets the read go on and shows.
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nlohmann::json;

constexpr int kInvalidLength = 0x10000009 & 0xFF;

// A fault whose answer claims count elements of size bytes in each array.
json claiming(const char* opcode, int count, int size, int skip = 0)
{
    // Nothing placed: the claim alone, as a list too large for the buffer
    // read into would answer.
    json fault = {{"dcmd", opcode}, {"once", true}, {"arrayCount", count}, {"arrayElement", size}, {"arrayPlaced", 0}};
    if (skip)
        fault["skip"] = skip;
    return fault;
}

// 300 elements of 65535 bytes: 19,660,508 bytes with the header.
json justPast(const char* opcode, int skip = 0) { return claiming(opcode, 300, 65535, skip); }

json withTwoSnapdumps(json state)
{
    json list = json::array();
    for (int i = 0; i < 2; ++i)
        list.push_back({{"id", i}, {"timeMs", 1795839307000 + 1000 * i}, {"size", 4096 * (i + 1)}, {"trigger", 1}});
    state["controllers"][0]["snapdump"] = {{"properties", {{"saveCountAcrossPowerCycle", 2}}}, {"snapdumps", list}};
    return state;
}

// The reads of opcode a run sent.
int readsOf(const e2e::System& sys, const std::string& opcode)
{
    int reads = 0;
    for (const json& line : e2e::requestLog(sys.dir().file("requests.log")))
        reads += line.contains("opcode") && line["opcode"] == opcode;
    return reads;
}

}  // namespace

TEST(ClaimLimit, AListClaimingJustPastTheLimitFailsOnItsFirstAndItsLaterAnswers)
{
    struct Case {
        const char* what;
        json state;
        std::vector<std::string> command;
        const char* opcode;
        json faults;
        int reads;   // the reads of opcode sent: none after the claim
    };
    const json raid = e2e::fixture("raid.json");
    const json snapdumps = withTwoSnapdumps(raid);
    const json maintenance = e2e::fixture("maintenance.json");
    const json drives = e2e::fixture("drives.json");
    const char* kConfig = "0x04010000";
    const char* kSnapdumps = "0x010E0300";
    const char* kDiagnostics = "0x010B0100";
    const char* kDpm = "0x0B020000";
    const std::vector<Case> cases = {
        // The configuration sizes its own buffers: its second call's answer
        // is held to the limit before it is read again.
        {"configuration, first answer", raid, {"/c0/vall", "show"}, kConfig, {justPast(kConfig)}, 1},
        {"configuration, second answer", raid, {"/c0/vall", "show"}, kConfig, {justPast(kConfig, 1)}, 2},
        // The shared two-call rule (the snapdump list of two).
        {"snapdump list, first answer", snapdumps, {"/c0", "show", "snapdump"}, kSnapdumps, {justPast(kSnapdumps)}, 1},
        {"snapdump list, second answer", snapdumps, {"/c0", "show", "snapdump"}, kSnapdumps,
         {justPast(kSnapdumps, 1)}, 2},
        // The self-diagnostics names list takes twelve times its claim: 25
        // names of 65535 bytes claim 19,660,508 bytes.
        {"diagnostics names, first answer", maintenance, {"/c0", "start", "diag"}, kDiagnostics,
         {claiming(kDiagnostics, 25, 65535)}, 1},
        {"DPM histogram, first answer", drives, {"/c0", "get", "dpm", "config"}, kDpm, {justPast(kDpm)}, 1},
        // A first answer that does not fit (100 bins of 16 bytes), then a
        // second that claims past the limit.
        {"DPM histogram, second answer", drives, {"/c0", "get", "dpm", "config"}, kDpm,
         {claiming(kDpm, 100, 16), justPast(kDpm)}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        e2e::System sys(e2e::withFaults(c.state, c.faults));
        std::vector<std::string> args = c.command;
        args.push_back("j");
        const vttest::RunResult r =
            sys.run("marnexa2", args, {{"TZ", "UTC"}, {"VT8_EMULATOR_LOG", sys.dir().file("requests.log")}});
        EXPECT_EQ(r.exitCode, kInvalidLength) << r.out;
        const json status = e2e::parseDocument(r.out)["Controllers"][0]["Command Status"];
        EXPECT_EQ(status["Status"], "Failure") << r.out;
        EXPECT_NE(r.out.find("Invalid data buffer length"), std::string::npos) << r.out;
        EXPECT_EQ(readsOf(sys, c.opcode), c.reads);
    }
}

// Another host changes the configuration at each of its reads 2 to 5: each
// answer claims more than the buffer read into. After a bounded number of
// reads the configuration fails as a failed read; it is never shown from a
// buffer that does not hold it.
TEST(ClaimLimit, AConfigurationThatGrowsAtEachReadFailsAfterItsLastRead)
{
    const char* kConfig = "0x04010000";
    json growing = json::array({{{"dcmd", kConfig}, {"once", true}, {"skip", 1}, {"arrayCount", 100}, {"arrayPlaced", 0}}});
    for (int count : {200, 300, 400})
        growing.push_back({{"dcmd", kConfig}, {"once", true}, {"arrayCount", count}, {"arrayPlaced", 0}});
    e2e::System sys(e2e::withFaults(e2e::fixture("raid.json"), growing));
    const vttest::RunResult r = sys.run("marnexa2", {"/c0/vall", "show", "j"},
                                        {{"TZ", "UTC"}, {"VT8_EMULATOR_LOG", sys.dir().file("requests.log")}});
    EXPECT_EQ(r.exitCode, kInvalidLength) << r.out;
    const json doc = e2e::parseDocument(r.out)["Controllers"][0];
    EXPECT_EQ(doc["Command Status"]["Status"], "Failure") << r.out;
    EXPECT_EQ(doc["Command Status"]["Description"], "Failed to retrieve configuration.");
    const json& row = doc["Command Status"]["Detailed Status"][0];
    EXPECT_EQ(row["Prop"], "VirtualDrive");
    EXPECT_EQ(row["ErrMsg"], "Invalid data buffer length");
    EXPECT_FALSE(doc.contains("Response Data") && doc["Response Data"].contains("Virtual Drives")) << r.out;
    // The first read, and four more: bounded.
    EXPECT_EQ(readsOf(sys, kConfig), 5);
}
