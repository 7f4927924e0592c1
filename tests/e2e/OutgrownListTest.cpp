// A list whose answer claims more elements than the buffer it was asked
// into holds is whole only after a read whose buffer held all it claims,
// whether the list is read in two calls or in one: it is read again with
// room for every element it claims, and one that then still places fewer
// than it claims is a failed read naming the list. A list the controller
// really has that long is shown whole after that one more read.
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace outgrown {

using nlohmann::json;

// A list, the view that shows it, and how its failure is told.
struct Listed {
    const char* what;
    const char* fixture;
    const char* opcode;
    std::vector<std::string> command;
    const char* failure;   // the start of the text that names the failed read
    int failedExit;
};

const std::vector<Listed>& lists()
{
    static const std::vector<Listed> kLists = {
        {"personalities", "raid.json", "0x010A0100", {"/c0", "show", "personality"},
         "Could not read the controller personality (0x010A0100): its answer claims 22 elements but placed 2", 9},
        {"a drive's paths", "raid.json", "0x02010000", {"/c0/e252/s0", "show"},
         "Could not read the drive information (0x02010000): its answer claims 200 elements but placed 1", 9},
        {"a drive's units", "raid.json", "0x02020000", {"/c0/e252/s0", "show", "all"},
         "Could not read the drive's logical units (0x02020000)", 255},
        {"function profiles", "functions.json", "0x06040100", {"/c0", "show", "functionprofile"},
         "Could not read the controller function profiles (0x06040100): its answer claims 200 elements but "
         "placed 2",
         9},
    };
    return kLists;
}

// The claim past the list's first buffer: 22 personalities of 48 bytes are
// the least that outgrow 1024 bytes.
json claim(const Listed& l, bool once)
{
    json fault = {{"dcmd", l.opcode}, {"arrayCount", std::string(l.opcode) == "0x010A0100" ? 22 : 200}};
    if (once)
        fault["once"] = true;
    return fault;
}

// One read of the list: the length of its buffer, and what its answer
// claimed and placed.
struct ListRead {
    unsigned length = 0;
    unsigned count = 0;
    unsigned placed = 0;
    unsigned element = 0;
};

// The reads of opcode for the first drive or the controller (mailbox word
// 0 of 0 or 10), by the first array of each answer.
std::vector<ListRead> readsOf(const std::string& logPath, const std::string& opcode)
{
    std::vector<ListRead> reads;
    for (const json& line : e2e::requestLog(logPath)) {
        if (line.value("kind", "") != "dcmd" || line["opcode"] != opcode || !line.contains("arrays"))
            continue;
        const std::string mbox = line.value("mbox", "");
        if (mbox.compare(0, 4, "0000") != 0 && mbox.compare(0, 4, "0a00") != 0)
            continue;
        const json& a = line["arrays"][0];
        const json& buffers = line["buffers"];
        size_t reply = 0;
        while (reply < buffers.size() && buffers[reply]["type"] != 5)
            ++reply;
        ListRead r;
        const size_t at = reply + a["buffer"].get<size_t>();
        r.length = at < buffers.size() ? buffers[at]["length"].get<unsigned>() : 0;
        r.count = a["count"];
        r.placed = a["placed"];
        r.element = a["element"];
        reads.push_back(r);
    }
    return reads;
}

// The text of a failure block that names the read: its description or one
// of its rows.
bool namesRead(const json& status, const std::string& start)
{
    if (status.value("Description", "").rfind(start, 0) == 0)
        return true;
    for (const json& row : status.value("Detailed Status", json::array()))
        if (row.value("ErrMsg", "").rfind(start, 0) == 0)
            return true;
    return false;
}

struct ListRun {
    e2e::Shown shown;
    std::vector<ListRead> reads;
};

ListRun runOn(const json& state, const Listed& l)
{
    const vttest::TempDir logs;
    const std::string log = logs.file("requests.log");
    ListRun r;
    r.shown = e2e::show(state, "marnexa2", l.command, log);
    r.reads = readsOf(log, l.opcode);
    return r;
}

}  // namespace outgrown

TEST(OutgrownList, AListClaimingMoreThanItsBufferHoldsIsReadAgainOnceWithRoomForAll)
{
    using namespace outgrown;
    for (const Listed& l : lists()) {
        SCOPED_TRACE(l.what);
        const json state = e2e::fixture(l.fixture);
        const ListRun clean = runOn(state, l);
        ASSERT_EQ(clean.shown.exitCode, 0) << clean.shown.doc.dump();
        ASSERT_FALSE(clean.reads.empty());

        // The first answer claims past its buffer; read again, the list is
        // the one the controller has.
        const ListRun again = runOn(e2e::withFaults(state, json::array({claim(l, true)})), l);
        EXPECT_EQ(again.shown.exitCode, 0) << again.shown.status.dump();
        EXPECT_EQ(again.shown.doc, clean.shown.doc);
        ASSERT_EQ(again.reads.size(), clean.reads.size() + 1);
        const ListRead& first = again.reads[0];
        EXPECT_GT(first.count * first.element + 8, first.length);
        EXPECT_GE(again.reads[1].length, first.count * first.element + 8);
    }
}

TEST(OutgrownList, AListThatStillPlacesFewerThanItClaimsIsAFailedReadNamingIt)
{
    using namespace outgrown;
    for (const Listed& l : lists()) {
        SCOPED_TRACE(l.what);
        const ListRun r = runOn(e2e::withFaults(e2e::fixture(l.fixture), json::array({claim(l, false)})), l);
        EXPECT_EQ(r.shown.exitCode, l.failedExit) << r.shown.status.dump();
        EXPECT_EQ(r.shown.status.value("Status", ""), "Failure");
        EXPECT_TRUE(namesRead(r.shown.status, l.failure)) << r.shown.status.dump();
        // Read into its first buffer, then once with room for all it
        // claims: never walked as the first answer's placed elements.
        ASSERT_GE(r.reads.size(), 2u);
        EXPECT_GE(r.reads[1].length, r.reads[0].count * r.reads[0].element + 8);
        EXPECT_LT(r.reads[1].placed, r.reads[1].count);
    }
}

// A controller that has more personalities or function profiles than the
// first buffer holds: every one is shown, after one more read.
TEST(OutgrownList, ALongerListTheControllerHasIsShownWhole)
{
    using namespace outgrown;
    struct Case {
        const Listed* list;
        json state;
        const char* rows;   // the member listing the rows
        size_t count;       // the list's elements
        size_t shown;       // its rows (a profile's second group has one of its own)
    };
    json personalities = e2e::fixture("raid.json");
    for (int i = 0; i < 22; ++i)
        personalities["controllers"][0]["personalities"].push_back(
            {{"id", i}, {"name", "P" + std::to_string(i)}, {"current", i == 0}});
    json profiles = e2e::fixture("functions.json");
    json& list = profiles["controllers"][0]["functionProfiles"];
    for (int i = static_cast<int>(list.size()); i < 17; ++i)
        list.push_back({{"id", 10 + i}, {"selectable", true}, {"functionType", 1}, {"minFunctions", 1},
                        {"maxFunctions", 1}, {"maxQueues", 8}});
    const std::vector<Case> cases = {
        {&lists()[0], personalities, "Available Personality Information", 22, 22},
        {&lists()[3], profiles, "Function Profile Information", 17, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list->what);
        const ListRun r = runOn(c.state, *c.list);
        EXPECT_EQ(r.shown.exitCode, 0) << r.shown.status.dump();
        const json rows = r.shown.doc["Response Data"].value(c.rows, json::array());
        EXPECT_EQ(rows.size(), c.shown) << r.shown.doc.dump();
        ASSERT_EQ(r.reads.size(), 2u);
        EXPECT_LT(r.reads[0].placed, c.count);
        EXPECT_EQ(r.reads[1].placed, c.count);
    }
}

// The command time-outs are the library's own table, read when the
// controller is found: a table that outgrew the buffer its size asked for
// is read again with room for all it claims; one that still places fewer
// than it claims is not used. No view shows the table, so a view stays
// whole either way; the request log shows the reads.
TEST(OutgrownList, TheTimeOutTableIsReadAgainWithRoomForAllOrLeftUnused)
{
    using namespace outgrown;
    const Listed timeouts = {"command time-outs", "raid.json", "0x0C010000", {"/c0/vall", "show"}, "", 0};
    const json state = e2e::fixture("raid.json");
    const ListRun clean = runOn(state, timeouts);
    ASSERT_EQ(clean.shown.exitCode, 0);
    // Its size and values, then the table into a buffer of that size.
    ASSERT_EQ(clean.reads.size(), 2u);
    EXPECT_EQ(clean.reads[1].placed, clean.reads[1].count);

    struct Case {
        const char* what;
        json fault;
        size_t reads;
    } cases[] = {
        // The table call claims 200: a third read has room for them.
        {"outgrew its buffer once", {{"dcmd", "0x0C010000"}, {"arrayCount", 200}, {"once", true}, {"skip", 1}}, 3},
        // Every answer claims 200: the table call is sized for them and
        // still places 2.
        {"claims 200 and places 2", {{"dcmd", "0x0C010000"}, {"arrayCount", 200}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ListRun r = runOn(e2e::withFaults(state, json::array({c.fault})), timeouts);
        EXPECT_EQ(r.shown.exitCode, 0) << r.shown.status.dump();
        EXPECT_EQ(r.shown.doc, clean.shown.doc);
        ASSERT_EQ(r.reads.size(), c.reads);
        const ListRead& last = r.reads.back();
        EXPECT_GE(last.length, 200u * last.element + 8);
    }
}

// A change goes to the controller once: the list of its answer that
// outgrew its buffer (the virtual drives a creation made, claiming 300) is
// a failed read of that answer, never a reason to send the change again.
// The creation was carried out once, and the virtual drive it made stays.
TEST(OutgrownList, AChangeWhoseAnswerOutgrewItsBufferIsNeverSentAgain)
{
    using namespace outgrown;
    const json fault = {{"dcmd", "0x04020000"}, {"arrayCount", 300}, {"once", true}};
    e2e::System sys(e2e::withFaults(e2e::fixture("raid.json"), json::array({fault})));
    const vttest::TempDir logs;
    const std::string log = logs.file("requests.log");
    const vttest::RunResult r =
        sys.run("marnexa2", {"/c0", "add", "vd", "r0", "drives=252:6", "j"}, {{"VT8_EMULATOR_LOG", log}});
    EXPECT_EQ(r.exitCode, 9) << r.out;
    const json doc = e2e::parseDocument(r.out)["Controllers"][0];
    EXPECT_EQ(doc["Command Status"]["Status"], "Failure") << r.out;
    // Every sending counts, answered with a list or refused.
    int sent = 0;
    for (const json& line : e2e::requestLog(log))
        sent += line.value("kind", "") == "dcmd" && line["opcode"] == "0x04020000";
    EXPECT_EQ(sent, 1);

    const json shown = e2e::parseDocument(sys.run("marnexa2", {"/c0/vall", "show", "j"}).out);
    json made = json::array();
    for (const json& vd : shown["Controllers"][0]["Response Data"]["Virtual Drives"])
        made.push_back(vd["DG/VD"]);
    EXPECT_EQ(made, json::array({"0/0", "0/1", "1/2", "2/3"})) << shown.dump();
}
