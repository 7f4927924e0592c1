// A list the controller reads in two calls (the first with a buffer of a
// set size, the second with the size the first answer gave) may grow in
// between: another host takes a snapdump, a connector or a PCI function
// appears. The list is then read again with the size the latest answer
// gives, never walked past the buffer it was read into; one that keeps
// growing fails as a failed read of that list.
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

json snapdumps(int n)
{
    json list = json::array();
    for (int i = 0; i < n; ++i)
        list.push_back({{"id", i}, {"timeMs", 1795839307000 + 1000 * i}, {"size", 4096 * (i + 1)}, {"trigger", 1}});
    return list;
}

json receptacles(int n)
{
    json list = json::array();
    for (int i = 0; i < n; ++i)
        list.push_back({{"index", i}, {"name", i == 43 ? std::string("Grown") : "C" + std::to_string(i)}});
    return list;
}

// Eleven functions fill more than the first 1024 bytes; the grown list has a
// twelfth, the one the controller is reached through.
json functions(const json& ctrl, int n)
{
    json list = ctrl["functions"];
    for (int i = static_cast<int>(list.size()); i < n; ++i)
        list.push_back({{"id", 10 + i},
                        {"type", "nvme"},
                        {"pci", {{"segment", 0}, {"bus", 59}, {"device", 1}, {"function", i % 8}}},
                        {"supervisor", false},
                        {"name", "Function " + std::to_string(i)},
                        {"serial", "SK04512345"}});
    if (n == 12) {
        list[0]["current"] = false;
        list[11]["current"] = true;
        list[11]["name"] = "Grown";
    }
    return list;
}

// The virtual drives with n more of the last one's kind (its group, its
// size): each has its own entry in the list of every virtual drive's
// bad-block log.
json moreVirtualDrives(const json& ctrl, int n)
{
    json list = ctrl["virtualDrives"];
    const json last = list.back();
    for (int i = 1; i <= n; ++i) {
        json vd = last;
        vd["id"] = last["id"].get<int>() + i;
        vd["name"] = "grown" + std::to_string(i);
        list.push_back(vd);
    }
    return list;
}

// A list, how it grows, and the view that walks it.
struct Listed {
    const char* what;
    const char* fixture;
    const char* opcode;
    int readsBefore;                               // reads of opcode before the list's first call
    std::function<void(json& ctrl)> before;        // the list as the first call finds it
    std::function<json(const json& ctrl, int)> grown;   // meanwhile: the list grown by k entries
    std::vector<std::string> command;
    std::function<void(const json& data)> showsGrown;   // the view shows the grown entry
};

const std::vector<Listed>& lists()
{
    static const std::vector<Listed> kLists = {
        {"snapdump list", "raid.json", "0x010E0300", 0,
         [](json& c) { c["snapdump"] = {{"properties", {{"saveCountAcrossPowerCycle", 2}}}, {"snapdumps", snapdumps(2)}}; },
         [](const json&, int k) { return json{{"snapdump", {{"snapdumps", snapdumps(2 + k)}}}}; },
         {"/c0", "show", "snapdump"},
         [](const json& data) {
             const json& rows = data["SnapDump Details"];
             ASSERT_EQ(rows.size(), 3u) << rows.dump();
             EXPECT_EQ(rows[2]["ID"], 2);
             EXPECT_EQ(rows[2]["Size(Bytes)"], 12288);
             EXPECT_EQ(rows[2]["Trigger Type"], "Firmware");
         }},
        // 42 receptacles of 24 bytes fill the first 1024; the discovery's
        // reference read and the first call come before the second.
        {"receptacles", "raid.json", "0x01010000", 1,
         [](json& c) {
             c["receptacles"] = receptacles(43);
             c["sasPhys"][0]["receptacleIndex"] = 43;
         },
         [](const json&, int k) { return json{{"receptacles", receptacles(43 + k)}}; },
         {"/c0/pall", "show"},
         [](const json& data) { EXPECT_EQ(data["SAS Phy Information"][0]["ConnName"], "Grown") << data.dump(); }},
        {"controller functions", "multi-function.json", "0x06010000", 0,
         [](json& c) { c["functions"] = functions(c, 11); },
         [](const json& c, int k) { return json{{"functions", functions(c, 11 + k)}}; },
         {"show"},
         [](const json& data) {
             const json& rows = data["Multi Function IO Controllers"];
             ASSERT_FALSE(rows.empty()) << data.dump();
             EXPECT_EQ(rows[0]["Name"], "Grown");
             EXPECT_EQ(rows[0]["FunctionID"], 21);
         }},
        // 64 virtual drives fill more than the first 1024 bytes of the list
        // of their bad-block logs; a virtual drive made in between makes
        // the second answer claim more than the second buffer holds. The
        // view shows the drives of the configuration it read first: only
        // the third read tells the list was read again.
        {"bad-block logs", "large.json", "0x030E0300", 0, [](json&) {},
         [](const json& c, int k) { return json{{"virtualDrives", moreVirtualDrives(c, k)}}; },
         {"/c0/vall", "show", "bbmt"},
         [](const json& data) {
             const json& rows = data["VD Bad Block Management Table"];
             ASSERT_EQ(rows.size(), 64u) << data.dump();
             EXPECT_EQ(rows[63]["VD"], 63);
         }},
    };
    return kLists;
}

// The fixture with the list as the first call finds it, and one
// "meanwhile" fault for each growth: the first lands before the second
// call, each further one before the next read.
json growing(const Listed& l, int growths)
{
    json state = e2e::fixture(l.fixture);
    json& ctrl = state["controllers"][0];
    l.before(ctrl);
    json faults = json::array();
    for (int k = 1; k <= growths; ++k) {
        json f = {{"dcmd", l.opcode}, {"once", true}, {"meanwhile", l.grown(ctrl, k)}};
        if (k == 1)
            f["skip"] = l.readsBefore + 1;
        faults.push_back(f);
    }
    ctrl["faults"] = faults;
    return state;
}

// The reads of opcode a run sent and the lengths of the list buffer.
std::vector<int> listReads(const std::string& logPath, const std::string& opcode)
{
    // The list is the first data buffer, the third in the controller
    // information (whose reference read sends the first alone).
    const size_t at = opcode == "0x01010000" ? 6 : 4;
    std::vector<int> lengths;
    for (const json& line : e2e::requestLog(logPath))
        if (line.contains("opcode") && line["opcode"] == opcode && line["buffers"].size() > at)
            lengths.push_back(line["buffers"][at]["length"].get<int>());
    return lengths;
}

struct ListRun {
    vttest::RunResult result;
    json doc;
    std::vector<int> reads;
};

ListRun runOn(const json& state, const Listed& l)
{
    e2e::System sys(state);
    std::vector<std::string> args = l.command;
    args.push_back("j");
    ListRun r;
    r.result = sys.run("marnexa2", args, {{"TZ", "UTC"}, {"VT8_EMULATOR_LOG", sys.dir().file("requests.log")}});
    r.doc = e2e::parseDocument(r.result.out)["Controllers"][0];
    r.reads = listReads(sys.dir().file("requests.log"), l.opcode);
    return r;
}

}  // namespace

TEST(GrowingList, AListThatGrewBetweenItsTwoCallsIsReadAgainWithTheSizeTheSecondAnswerGives)
{
    for (const Listed& l : lists()) {
        SCOPED_TRACE(l.what);
        const ListRun clean = runOn(growing(l, 0), l);
        ASSERT_EQ(clean.result.exitCode, 0) << clean.result.out;

        const ListRun grew = runOn(growing(l, 1), l);
        EXPECT_EQ(grew.result.exitCode, 0) << grew.result.out;
        EXPECT_EQ(grew.doc["Command Status"]["Status"], "Success") << grew.result.out;
        l.showsGrown(grew.doc["Response Data"]);
        // Once more than the clean run, with room for the grown list.
        EXPECT_EQ(grew.reads.size(), clean.reads.size() + 1);
        if (grew.reads.size() == clean.reads.size() + 1) {
            EXPECT_TRUE(std::equal(clean.reads.begin(), clean.reads.end(), grew.reads.begin()));
            EXPECT_GT(grew.reads.back(), clean.reads.back());
        }
    }
}

TEST(GrowingList, AListThatKeepsGrowingFailsAsAFailedReadOfThatList)
{
    // The snapdump view fails in its own words; the row tells the read's status.
    {
        const Listed& l = lists()[0];
        const ListRun r = runOn(growing(l, 4), l);
        EXPECT_EQ(r.result.exitCode, 0x10000009 & 0xFF) << r.result.out;
        EXPECT_EQ(r.doc["Command Status"]["Status"], "Failure");
        EXPECT_EQ(r.doc["Command Status"]["Description"], "Failed to get snapdump information.");
        const json& row = r.doc["Command Status"]["Detailed Status"][0];
        EXPECT_EQ(row["ErrType"], "Library") << row.dump();
        EXPECT_EQ(row["ErrCd"], 0x10000009);
        EXPECT_EQ(row["ErrMsg"], "Invalid data buffer length");
        EXPECT_FALSE(r.doc.contains("Response Data") && r.doc["Response Data"].contains("SnapDump Details"));
        // The first call, the second and three more: bounded.
        EXPECT_EQ(r.reads.size(), 5u);
    }
    // The controller information is read while the controllers are
    // discovered: the controller is told as one that could not be read.
    {
        const Listed& l = lists()[1];
        json state = growing(l, 4);
        e2e::System sys(state);
        const vttest::RunResult r = sys.run("marnexa2", {"show", "j"});
        EXPECT_EQ(r.exitCode, 0x10000009 & 0xFF) << r.out;
        const json status = e2e::parseDocument(r.out)["Controllers"][0]["Command Status"];
        EXPECT_EQ(status["Status"], "Failure");
        EXPECT_EQ(status["Description"], "Controller at PCI address 3b:00:0: Could not read the controller information "
                                         "(0x01010000): Invalid data buffer length.")
            << status.dump();
    }
}

// Another host makes a virtual drive between the two configuration reads
// of a view: the view shows the configuration the controller has, both
// virtual drives, after one more read; never the first answer's count
// under Success.
TEST(GrowingList, AVirtualDriveMadeBetweenTheTwoConfigurationReadsIsShown)
{
    e2e::System one(e2e::fixture("fresh.json"));
    ASSERT_EQ(one.run("marnexa2", {"/c0", "add", "vd", "r1", "size=1GiB", "drives=252:3,4"}).exitCode, 0);
    const json before = json::parse(one.dir().read("state.json"));
    ASSERT_EQ(one.run("marnexa2", {"/c0", "add", "vd", "r1", "size=1GiB", "drives=252:5,6"}).exitCode, 0);
    const json after = json::parse(one.dir().read("state.json"))["controllers"][0];

    json state = before;
    json meanwhile;
    for (const char* section : {"drives", "driveGroups", "virtualDrives"})
        meanwhile[section] = after[section];
    state["controllers"][0]["faults"] =
        json::array({{{"dcmd", "0x04010000"}, {"once", true}, {"skip", 1}, {"meanwhile", meanwhile}}});
    e2e::System sys(state);
    const vttest::RunResult r =
        sys.run("marnexa2", {"/c0/vall", "show", "j"}, {{"VT8_EMULATOR_LOG", sys.dir().file("requests.log")}});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    const json doc = e2e::parseDocument(r.out)["Controllers"][0];
    EXPECT_EQ(doc["Command Status"]["Status"], "Success");
    json shown = json::array();
    for (const json& vd : doc["Response Data"]["Virtual Drives"])
        shown.push_back(vd["DG/VD"]);
    EXPECT_EQ(shown, json::array({"0/0", "1/1"})) << r.out;
    int configReads = 0;
    for (const json& line : e2e::requestLog(sys.dir().file("requests.log")))
        configReads += line.contains("opcode") && line["opcode"] == "0x04010000";
    EXPECT_EQ(configReads, 3);
}

// A list whose answer claims more than any controller keeps (65535 elements
// of 65535 bytes: 4 GiB) is a failed read of that list: nothing is
// allocated for it and it is not read again. One list read through the
// shared two-call rule (the snapdump list) and one whose reader sizes its
// own buffers (the virtual drives' configuration).
TEST(GrowingList, AListClaimingPastTheLimitIsAFailedReadAndAllocatesNothing)
{
    struct Case {
        const char* what;
        const char* fixture;
        const char* opcode;
        std::vector<std::string> command;
        const char* description;
    };
    const std::vector<Case> cases = {
        {"snapdump list", "raid.json", "0x010E0300", {"/c0", "show", "snapdump", "j"},
         "Failed to get snapdump information."},
        {"configuration", "raid.json", "0x04010000", {"/c0/vall", "show", "j"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        json state = e2e::fixture(c.fixture);
        if (std::string(c.opcode) == "0x010E0300")
            state["controllers"][0]["snapdump"] = {{"properties", {{"saveCountAcrossPowerCycle", 2}}},
                                                   {"snapdumps", snapdumps(2)}};
        state = e2e::withFaults(
            state, json::array({{{"dcmd", c.opcode}, {"arrayCount", 65535}, {"arrayElement", 65535}, {"arrayPlaced", 0}, {"once", true}}}));
        e2e::System sys(state);
        // The run in a child of its own, so that its children's peak is
        // this run's alone.
        vttest::RunResult r;
        const vttest::ChildResult peak = vttest::runInChild([&] {
            r = sys.run("marnexa2", c.command, {{"TZ", "UTC"}, {"VT8_EMULATOR_LOG", sys.dir().file("requests.log")}});
            sys.dir().write("out.txt", r.out);
            struct rusage usage;
            if (::getrusage(RUSAGE_CHILDREN, &usage) != 0)
                return 1;
            std::fprintf(stderr, "%d %ld\n", r.exitCode, usage.ru_maxrss);
            return 0;
        });
        ASSERT_EQ(peak.exitCode, 0) << peak.err;
        int exitCode = -1;
        long peakKiB = -1;
        ASSERT_EQ(std::sscanf(peak.err.c_str(), "%d %ld", &exitCode, &peakKiB), 2) << peak.err;
        // No child came near the 4 GiB the answer claims.
        EXPECT_GT(peakKiB, 0);
        EXPECT_LT(peakKiB, 512L * 1024) << "KiB";
        r.exitCode = exitCode;
        r.out = sys.dir().read("out.txt");
        EXPECT_EQ(r.exitCode, 0x10000009 & 0xFF) << r.out;
        const json doc = e2e::parseDocument(r.out)["Controllers"][0];
        EXPECT_EQ(doc["Command Status"]["Status"], "Failure") << r.out;
        if (c.description)
            EXPECT_EQ(doc["Command Status"]["Description"], c.description) << r.out;
        else
            EXPECT_NE(r.out.find("Invalid data buffer length"), std::string::npos) << r.out;
        // Only the first call went: the claim is refused before a second.
        int reads = 0;
        for (const json& line : e2e::requestLog(sys.dir().file("requests.log")))
            reads += line.contains("opcode") && line["opcode"] == c.opcode;
        EXPECT_EQ(reads, 1);
    }
}
