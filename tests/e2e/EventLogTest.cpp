// "/cx show events [type=] [filter=] [file=]", "show eventseqinfo", "delete
// events" and "ack events seqnum=n" against a controller whose log holds
// events of every kind the views tell apart: classes, boot locales, the
// marker sequence numbers, argument types and driver-held events.
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// raid.json with a small log: 9 lies before the last clear, 12 is the last
// shutdown, 13 the last boot (a blocking boot event that holds safe mode),
// 14 a non-blocking boot event, 15 is held by the driver.
json eventState()
{
    json s = e2e::fixture("raid.json");
    json& c = s["controllers"][0];
    c["events"] = json::array({
        {{"seq", 9}, {"code", "0x0001"}, {"time", "2026-12-01T08:00:00Z"}, {"class", 2}, {"locale", "0x10"},
         {"text", "Before the clear"}},
        {{"seq", 10}, {"code", "0x0101"}, {"time", "2026-12-01T08:00:01Z"}, {"class", 2}, {"locale", "0x10"},
         {"text", "Temperature normal"}},
        {{"seq", 11}, {"code", "0x0102"}, {"time", "2026-12-01T08:00:02Z"}, {"class", 3}, {"locale", "0x02"},
         {"argType", 3}, {"argData", "48656c6c6f00"}, {"text", "Drive note"}},
        {{"seq", 12}, {"code", "0x0103"}, {"time", "2026-12-01T08:00:03Z"}, {"class", 5}, {"locale", "0x10"},
         {"argType", 57}, {"argData", "e803000000000000"}, {"text", "Shutdown"}},
        {{"seq", 13}, {"code", "0x0104"}, {"time", "2026-12-01T08:00:04Z"}, {"class", 2}, {"locale", "0x100"},
         {"flags", 2}, {"text", "Blocking boot"}},
        {{"seq", 14}, {"code", "0x0105"}, {"time", 5000}, {"class", 2}, {"locale", "0x200"}, {"argType", 40},
         {"argData", "0010e2101000a010"}, {"text", "Non-blocking boot"}},
    });
    c["eventLog"] = {{"clear", 10}, {"shutdown", 12}, {"boot", 13}, {"oldest", 9}};
    c["driverEvents"] = json::array({{{"seq", 15}, {"code", "0x0106"}, {"time", "2026-12-01T08:00:06Z"},
                                      {"class", 2}, {"locale", "0x10"}, {"text", "Driver held"}}});
    return s;
}

// The sequence numbers of the event blocks a run printed, in order.
std::vector<int> sequenceNumbers(const std::string& text)
{
    std::vector<int> out;
    static const std::regex line("Sequence Number: ([0-9]+)\n");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
        out.push_back(std::stoi((*it)[1]));
    return out;
}

// `/c0 show events` over a log whose read fails: the failure with its
// description and status, and no event listed.
void expectLogReadFailed(const json& state, int exitCode, const std::string& description)
{
    e2e::System sys(state);
    vttest::RunResult r = sys.run("marnexa2", {"/c0", "show", "events"});
    EXPECT_EQ(r.exitCode, exitCode) << r.out;
    EXPECT_NE(r.out.find("Status = Failure\nDescription = " + description + "\n"), std::string::npos) << r.out;
    EXPECT_TRUE(sequenceNumbers(r.out).empty()) << r.out;
}

TEST(EventLog, TypesAndFiltersReadTheirRanges)
{
    struct Case {
        std::vector<std::string> options;
        std::vector<int> seqs;
        const char* events;  // the "Events" line, null for latest
    };
    const Case cases[] = {
        {{}, {10, 11, 12, 13, 14, 15}, "GETEVENTS"},
        {{"type=sincereboot"}, {13, 14, 15}, "SINCEREBOOT"},
        {{"type=SinceShutdown"}, {12, 13, 14, 15}, "SINCESHUTDOWN"},
        {{"type=includedeleted"}, {9, 10, 11, 12, 13, 14, 15}, "INCLUDEDELETED"},
        {{"type=blocking"}, {13}, "BLOCKING"},
        {{"type=NONBLOCKING"}, {14}, "NONBLOCKING"},
        {{"filter=warning"}, {11}, "GETEVENTS"},
        {{"filter=fatal"}, {12}, "GETEVENTS"},
        {{"type=sinceshutdown", "filter=info"}, {13, 14, 15}, "SINCESHUTDOWN"},
        // The latest x of the log, the oldest of them included; a filter
        // picks its class among them.
        {{"type=latest=2"}, {13, 14}, nullptr},
        {{"type=latest=5"}, {10, 11, 12, 13, 14}, nullptr},
        {{"type=latest=4", "filter=fatal"}, {12}, nullptr},
        {{"type=latest=3", "filter=warning"}, {}, nullptr},
    };
    e2e::System sys(eventState());
    for (const Case& c : cases) {
        std::vector<std::string> args = {"/c0", "show", "events"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        SCOPED_TRACE(args.back());
        // JSON is asked for; the event list stays text.
        args.push_back("j");
        vttest::RunResult r = sys.run("marnexa2", args);
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_EQ(sequenceNumbers(r.out), c.seqs);
        EXPECT_NE(r.out.find("Status = Success"), std::string::npos) << r.out;
        if (c.events)
            EXPECT_NE(r.out.find(std::string("Events = ") + c.events + "\n"), std::string::npos) << r.out;
        else
            EXPECT_NE(r.out.find("GetLatest Success"), std::string::npos) << r.out;
    }
}

// The fixtures' own logs hold an event of every class a filter picks, and
// the restart a controller reset logs is an informational event.
TEST(EventLog, EveryFilterFindsItsClassInTheFixtures)
{
    struct Case {
        const char* filter;
        std::vector<int> seqs;
        const char* className;
    };
    const Case cases[] = {
        {"filter=info", {1001, 1002}, "Informational"},
        {"filter=warning", {998}, "Warning"},
        {"filter=critical", {999}, "Critical"},
        {"filter=fatal", {1000}, "Fatal"},
    };
    static const std::regex classLine("Class: ([A-Za-z]+)\n");
    for (const char* fixture : {"raid.json", "fresh.json", "setup.json"}) {
        SCOPED_TRACE(fixture);
        e2e::System sys(e2e::fixture(fixture));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.filter);
            vttest::RunResult r = sys.run("marnexa2", {"/c0", "show", "events", c.filter});
            EXPECT_EQ(r.exitCode, 0) << r.out;
            EXPECT_EQ(sequenceNumbers(r.out), c.seqs);
            std::vector<std::string> classes;
            for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), classLine); it != std::sregex_iterator(); ++it)
                classes.push_back((*it)[1]);
            EXPECT_EQ(classes, std::vector<std::string>(c.seqs.size(), c.className));
        }
    }

    e2e::System sys(e2e::fixture("raid.json"));
    ASSERT_EQ(sys.run("marnexa2", {"/c0", "reset"}).exitCode, 0);
    vttest::RunResult info = sys.run("marnexa2", {"/c0", "show", "events", "filter=info"});
    EXPECT_EQ(sequenceNumbers(info.out), std::vector<int>({1001, 1002, 1003}));
    EXPECT_NE(info.out.find("Sequence Number: 1003\nTime: "), std::string::npos);
    EXPECT_NE(info.out.find("Class: Informational\nLocale: 1\nEvent Description: Firmware initialization started\n",
                            info.out.find("Sequence Number: 1003")),
              std::string::npos)
        << info.out;
}

// One block per argument type, as the console shows it.
TEST(EventLog, ArgumentTypesAreDecoded)
{
    e2e::System sys(eventState());
    vttest::RunResult r = sys.run("marnexa2", {"/c0", "show", "events", "type=includedeleted"});
    ASSERT_EQ(r.exitCode, 0);
    const char* blocks[] = {
        "Sequence Number: 10\nTime: Tue Dec  1 08:00:01 2026\n\nCode: 257\nClass: Informational\nLocale: 16\n"
        "Event Description: Temperature normal\nEvent Data:\n===========\nNone\n",
        "Code: 258\nClass: Warning\nLocale: 2\nEvent Description: Drive note\nEvent Data:\n===========\n"
        "String: Hello\n",
        "Class: Fatal\nLocale: 16\nEvent Description: Shutdown\nEvent Data:\n===========\n"
        "Elapsed Time since power-on: 1000\nTime: Thu Jan  1 00:00:01 1970\n",
        "Sequence Number: 14\nTime(Milliseconds after boot): 0x1388\n",
        "VendorId: 1000\nDeviceId: 10e2\nSubVendorId: 10\nSubDeviceId: 10a0\n",
        "Sequence Number: 15\nTime: Tue Dec  1 08:00:06 2026\n\nCode: 262\n",
    };
    for (const char* b : blocks)
        EXPECT_NE(r.out.find(b), std::string::npos) << b << "\n---\n" << r.out;
}

// file= appends: each run adds a line with the controller and the count,
// then its events; nothing of the events reaches the console.
TEST(EventLog, FileAppends)
{
    e2e::System sys(eventState());
    const std::string file = sys.dir().file("events.txt");
    for (int i = 0; i < 2; ++i) {
        vttest::RunResult r = sys.run("marnexa2", {"/c0", "show", "events", "type=blocking", "file=" + file});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_TRUE(sequenceNumbers(r.out).empty()) << r.out;
    }
    const std::string text = vttest::readFile(file);
    EXPECT_EQ(sequenceNumbers(text), (std::vector<int>{13, 13}));
    size_t first = text.find("Adapter: 0 - Number of Events : 1");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_NE(text.find("Adapter: 0 - Number of Events : 1", first + 1), std::string::npos) << text;

    // A file that cannot be opened is a failure, not an empty list.
    vttest::RunResult bad =
        sys.run("marnexa2", {"/c0", "show", "events", "file=" + sys.dir().file("no/such/dir/events.txt")});
    EXPECT_NE(bad.exitCode, 0) << bad.out;
    EXPECT_NE(bad.out.find("Status = Failure"), std::string::npos) << bad.out;
}

// The events go to the file only once they were read: a listing whose read
// of the log fails adds neither the header nor any event, and makes no file
// where there was none. A later listing that reads appends both.
TEST(EventLog, AFailedListingLeavesTheFileAsItWas)
{
    json s = e2e::fixture("raid.json");
    s["controllers"][0]["faults"] = json::array({{{"pelAction", 3}, {"errno", "EIO"}}});
    const std::string failure =
        e2e::statusBlock("Failure", "Could not read the event log: The error returned is 0x5.", "0") +
        "Detailed Status :\n"
        "===============\n"
        "\n"
        "----------------------------------------------------------\n"
        "Method    Status ErrType ErrCd ErrMsg                     \n"
        "----------------------------------------------------------\n"
        "GetEvents Failed IOCTL     0x5 The error returned is 0x5  \n"
        "----------------------------------------------------------\n"
        "\n"
        "\n"
        "Events = GETEVENTS\n"
        "\n"
        "\n";
    for (const char* option : {"", "type=latest=3"}) {
        SCOPED_TRACE(option);
        e2e::System sys(s);
        sys.dir().write("ev.txt", "OLD");
        std::vector<std::string> args = {"/c0", "show", "events", "file=ev.txt"};
        if (*option)
            args.insert(args.begin() + 3, option);
        vttest::RunResult r = sys.run("marnexa2", args);
        EXPECT_EQ(r.exitCode, 5) << r.out;
        if (!*option) {
            EXPECT_EQ(r.out, failure);
        }
        EXPECT_EQ(sys.dir().read("ev.txt"), "OLD");
        args.back() = "file=new.txt";
        EXPECT_EQ(sys.run("marnexa2", args).exitCode, 5);
        EXPECT_FALSE(sys.dir().exists("new.txt"));
    }

    // A listing that goes on without the events' descriptions (their read
    // failed) reads Failure for that read: its events are not added either.
    json noTexts = e2e::fixture("raid.json");
    noTexts["controllers"][0]["faults"] = json::array({{{"pelAction", 7}, {"errno", "EIO"}}});
    e2e::System partial(noTexts);
    partial.dir().write("ev.txt", "OLD");
    vttest::RunResult p = partial.run("marnexa2", {"/c0", "show", "events", "file=ev.txt"});
    EXPECT_EQ(p.exitCode, 5) << p.out;
    EXPECT_NE(p.out.find("Status = Failure\nDescription = Could not read the event log: The error returned is 0x5 (only "
                         "a part of it could be read).\n"),
              std::string::npos)
        << p.out;
    EXPECT_EQ(partial.dir().read("ev.txt"), "OLD");

    e2e::System clean(e2e::fixture("raid.json"));
    clean.dir().write("ev.txt", "OLD");
    vttest::RunResult r = clean.run("marnexa2", {"/c0", "show", "events", "file=ev.txt"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    const std::string text = clean.dir().read("ev.txt");
    EXPECT_EQ(text.rfind("OLD\nAdapter: 0 - Number of Events : 5\n\n\n\nSequence Number: 998\n", 0), 0u) << text;
}

// Arguments the event's data does not hold are shown empty: an event that
// carries no argument data at all, and one whose data ends before the
// argument starts, beside one whose string and number arrive whole.
TEST(EventLog, ArgumentsOutsideTheDataAreShownEmpty)
{
    json s = e2e::fixture("raid.json");
    json& c = s["controllers"][0];
    c["events"] = json::array({
        {{"seq", 100}, {"code", "0x0101"}, {"argData", ""}, {"fixedFormat", ""}},
        {{"seq", 101}, {"code", "0x0101"}, {"argData", "00000000"}},
        {{"seq", 102}, {"code", "0x0101"}, {"argData", "2a0000004430000000000000"}},
    });
    c["printStrings"] = json::array({{{"code", "0x0101"},
                                      {"text", "Drive %s failed (%d)"},
                                      {"args", json::array({{{"type", 2}, {"length", 8}, {"start", 4}},
                                                            {{"type", 1}, {"length", 4}, {"start", 0}}})}}});
    e2e::System sys(s);
    vttest::RunResult r = sys.run("marnexa2", {"/c0", "show", "events"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(sequenceNumbers(r.out), (std::vector<int>{100, 101, 102})) << r.out;
    std::vector<std::string> descriptions;
    static const std::regex line("Event Description: ([^\n]*)\n");
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), line); it != std::sregex_iterator(); ++it)
        descriptions.push_back((*it)[1]);
    EXPECT_EQ(descriptions, (std::vector<std::string>{"Drive  failed (0)", "Drive  failed (0)", "Drive D0 failed (42)"}))
        << r.out;
}

// 129 events need three reads of at most 60; each event shows once, in
// order, and the log is read batch by batch, not once per event.
TEST(EventLog, EventsCrossBatches)
{
    json s = e2e::fixture("raid.json");
    json events = json::array();
    for (int i = 0; i < 129; ++i)
        events.push_back({{"seq", 100 + i}, {"code", "0x0101"}, {"class", 2}, {"time", 1000 + i}, {"text", "Tick"}});
    s["controllers"][0]["events"] = events;
    e2e::System sys(s);
    const std::string log = sys.dir().file("requests.log");
    vttest::RunResult r = sys.run("marnexa2", {"/c0", "show", "events"}, {{"VT8_EMULATOR_LOG", log}});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    std::vector<int> expected;
    for (int i = 0; i < 129; ++i) expected.push_back(100 + i);
    EXPECT_EQ(sequenceNumbers(r.out), expected);
    int reads = 0;
    for (const json& line : e2e::requestLog(log))
        if (line.value("kind", "") == "mpi" && line.value("function", "") == "0x09" && line.value("action", 0) == 3)
            ++reads;
    EXPECT_EQ(reads, 3) << "the log is read in batches of 60";
    // Every batch takes the log's sequence numbers and the driver's events
    // as the first one read them.
    std::map<std::string, int> sent;
    for (const json& line : e2e::requestLog(log))
        ++sent[line.dump()];
    for (const auto& [request, times] : sent)
        EXPECT_EQ(times, 1) << "sent again unchanged: " << request;
}

// delete and ack, each proved by eventseqinfo.
TEST(EventLog, DeleteAndAcknowledgeMoveTheMarkers)
{
    json state = eventState();
    state["controllers"][0]["events"][4].erase("flags");
    e2e::System sys(state);
    auto seqInfo = [&] {
        vttest::RunResult r = sys.run("marnexa2", {"/c0", "show", "eventseqinfo", "j"});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        return e2e::parseDocument(r.out)["Controllers"][0]["Response Data"];
    };
    json before = seqInfo();
    EXPECT_EQ(before["Newest Sequence Number"], "14");
    EXPECT_EQ(before["Clear Sequence Number"], "10");
    EXPECT_EQ(before["Reboot Sequence Number"], "13");
    EXPECT_EQ(before["Last Acknowledged Sequence Number"], "0");
    EXPECT_EQ(before["Event Information"], json::array({{{"Method", "EventSeqInfo"}, {"Status", "Success"}}}));

    // An unknown sequence number is refused and nothing is acknowledged.
    const std::string log = sys.dir().file("requests.log");
    vttest::RunResult refused =
        sys.run("marnexa2", {"/c0", "ack", "events", "seqnum=12"}, {{"VT8_EMULATOR_LOG", log}});
    EXPECT_EQ(refused.exitCode, 255);
    EXPECT_NE(refused.out.find("Description = Could not find the sequence number"), std::string::npos)
        << refused.out;
    bool ackSent = false;
    for (const json& line : e2e::requestLog(log))
        ackSent |= line.value("function", "") == "0x09" && line.value("action", 0) == 8;
    EXPECT_FALSE(ackSent);
    vttest::RunResult tooBig = sys.run("marnexa2", {"/c0", "ack", "events", "seqnum=4294967309"});
    EXPECT_NE(tooBig.exitCode, 0) << tooBig.out;
    EXPECT_NE(tooBig.out.find("Status = Failure"), std::string::npos) << tooBig.out;
    EXPECT_EQ(seqInfo()["Last Acknowledged Sequence Number"], "0");

    vttest::RunResult ack = sys.run("marnexa2", {"/c0", "ack", "events", "seqnum=13", "j"});
    EXPECT_EQ(ack.exitCode, 0) << ack.out;
    EXPECT_EQ(seqInfo()["Last Acknowledged Sequence Number"], "13");
    // Acknowledged already.
    EXPECT_EQ(sys.run("marnexa2", {"/c0", "ack", "events", "seqnum=13"}).exitCode, 255);

    vttest::RunResult del = sys.run("marnexa2", {"/c0", "delete", "events", "j"});
    EXPECT_EQ(del.exitCode, 0) << del.out;
    json after = seqInfo();
    // The clear is logged as an event of its own, past the newest event the
    // log and the driver hold; the driver's event stays until it is read.
    EXPECT_EQ(after["Newest Sequence Number"], "16");
    EXPECT_EQ(after["Clear Sequence Number"], "16");
    vttest::RunResult shown = sys.run("marnexa2", {"/c0", "show", "events"});
    EXPECT_EQ(sequenceNumbers(shown.out), (std::vector<int>{16}));
    EXPECT_NE(shown.out.find("Event Description: Event log cleared"), std::string::npos) << shown.out;
}

// A clear or an acknowledge that the firmware refuses, with an IOC status or
// with the event log's own status (aborted, not ready), is a failure, and
// the log keeps its markers and its events. Only the refused action fails:
// the reads the acknowledge makes first are answered.
TEST(EventLog, RefusedClearAndAcknowledgeChangeNothing)
{
    struct Refusal {
        json answer;
        int code;
        const char* type;
        const char* text;
    };
    const Refusal refusals[] = {
        {{{"iocStatus", "0x0004"}}, 4, "IOC",
         "IOC Status: An internal IOC hardware problem exists or a processing error has occurred"},
        {{{"pelStatus", 3}}, 3, "PEL", "PEL Status: The event log is not ready"},
        {{{"pelStatus", 2}}, 2, "PEL", "PEL Status: The event log request was aborted"},
    };
    struct Case {
        std::vector<std::string> args;
        const char* method;
    } cases[] = {
        {{"/c0", "delete", "events", "j"}, "DeleteEvents"},
        {{"/c0", "ack", "events", "seqnum=13", "j"}, "AckEvents"},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.answer.dump());
        json state = eventState();
        state["controllers"][0]["events"][4].erase("flags");
        json faults = json::array();
        for (int action : {2, 8}) {
            json fault = refusal.answer;
            fault["pelAction"] = action;
            faults.push_back(fault);
        }
        state["controllers"][0]["faults"] = faults;
        e2e::System sys(state);
        auto seqInfo = [&] {
            vttest::RunResult r = sys.run("marnexa2", {"/c0", "show", "eventseqinfo", "j"});
            EXPECT_EQ(r.exitCode, 0) << r.out;
            return e2e::parseDocument(r.out)["Controllers"][0]["Response Data"];
        };
        const json before = seqInfo();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.method);
            vttest::RunResult r = sys.run("marnexa2", c.args);
            EXPECT_EQ(r.exitCode, refusal.code) << r.out;
            const json status = e2e::parseDocument(r.out)["Controllers"][0]["Command Status"];
            EXPECT_EQ(status["Status"], "Failure");
            EXPECT_EQ(status["Description"], refusal.text);
            EXPECT_EQ(status["Detailed Status"], json::array({{{"Method", c.method},
                                                               {"Status", "Failed"},
                                                               {"ErrType", refusal.type},
                                                               {"ErrCd", refusal.code},
                                                               {"ErrMsg", refusal.text}}}));
            EXPECT_EQ(seqInfo(), before);
            vttest::RunResult shown = sys.run("marnexa2", {"/c0", "show", "events"});
            EXPECT_EQ(sequenceNumbers(shown.out), (std::vector<int>{10, 11, 12, 13, 14, 15})) << shown.out;
        }
    }
}

// A row in the event log's own words still names where its code comes
// from: the IOC's status is IOC, the driver's errno IOCTL; only a refusal
// of the program's own is CLI.
TEST(EventLog, ARowInItsOwnWordsNamesTheOriginOfItsCode)
{
    struct Case {
        json fault;  // null: none
        std::vector<std::string> args;
        int exitCode;
        const char* row;  // the row of "Detailed Status", as printed
    };
    const Case cases[] = {
        {{{"pelAction", 1}, {"iocStatus", "0x0004"}}, {"ack", "events", "seqnum=13"}, 4,
         "AckEvents Failed IOC       0x4 Failed to get event sequence information"},
        {{{"pelAction", 1}, {"errno", "EIO"}}, {"ack", "events", "seqnum=13"}, 5,
         "AckEvents Failed IOCTL     0x5 Failed to get event sequence information"},
        {nullptr, {"ack", "events", "seqnum=99"}, 255, "AckEvents Failed CLI      0xFF Could not find the sequence number"},
        {{{"pelAction", 3}, {"iocStatus", "0x0004"}}, {"show", "events", "type=latest=2"}, 4,
         "GetLatest Failed IOC       0x4 Latest failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        json state = eventState();
        if (!c.fault.is_null())
            state["controllers"][0]["faults"] = json::array({c.fault});
        e2e::System sys(state);
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "/c0");
        vttest::RunResult r = sys.run("marnexa2", args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
        EXPECT_NE(r.out.find("Status = Failure\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(std::string("\n") + c.row + " \n"), std::string::npos) << r.out;
    }
}

// Acknowledging a boot event that holds safe mode ends it: the controller
// stops for a reboot, and the command says so.
TEST(EventLog, AcknowledgingSafeModeAsksForAReboot)
{
    e2e::System sys(eventState());
    vttest::RunResult ack = sys.run("marnexa2", {"/c0", "ack", "events", "seqnum=13"});
    EXPECT_EQ(ack.exitCode, 0) << ack.out;
    EXPECT_NE(ack.out.find("Status = Success\nDescription = Reboot the system to complete the requested operation."),
              std::string::npos)
        << ack.out;
    vttest::RunResult after = sys.run("marnexa2", {"/c0", "show", "eventseqinfo"});
    EXPECT_NE(after.exitCode, 0) << after.out;
}

// Firmware failures reach every action and are reported, never shown as
// an empty log; each exits with the IOC's status.
TEST(EventLog, FailedReadsAreReported)
{
    json s = eventState();
    s["controllers"][0]["faults"] = json::array({{{"mpiFunction", 9}, {"iocStatus", 4}}});
    e2e::System sys(s);
    for (std::vector<std::string> args : {std::vector<std::string>{"show", "events"},
                                          std::vector<std::string>{"show", "eventseqinfo"},
                                          std::vector<std::string>{"delete", "events"}}) {
        args.insert(args.begin(), "/c0");
        vttest::RunResult r = sys.run("marnexa2", args);
        SCOPED_TRACE(args[1] + " " + args[2]);
        EXPECT_EQ(r.exitCode, 4) << r.out;
        EXPECT_NE(r.out.find("Status = Failure"), std::string::npos) << r.out;
        EXPECT_TRUE(sequenceNumbers(r.out).empty()) << r.out;
    }

    // The IOC failed only the read of the log itself.
    json logOnly = eventState();
    logOnly["controllers"][0]["faults"] = json::array({{{"pelAction", 3}, {"iocStatus", 4}}});
    expectLogReadFailed(logOnly, 4,
                        "Could not read the event log: IOC Status: An internal IOC hardware problem exists or a "
                        "processing error has occurred.");
}

// The event log's own status refuses a read of it (aborted, not ready): a
// failed read of what was read, with that status, never an empty log under
// Success; the listings and the sequence numbers alike.
TEST(EventLog, AReadTheLogRefusesIsAFailedRead)
{
    struct Case {
        int action;
        int status;
        std::vector<std::string> args;
        const char* description;
    };
    const Case cases[] = {
        {3, 3, {"show", "events"}, "Could not read the event log: PEL Status: The event log is not ready."},
        {3, 2, {"show", "events"}, "Could not read the event log: PEL Status: The event log request was aborted."},
        {3, 3, {"show", "events", "type=latest=3"},
         "Could not read the event log: PEL Status: The event log is not ready."},
        {1, 3, {"show", "eventseqinfo"},
         "Could not read the event log's sequence numbers: PEL Status: The event log is not ready."},
        {4, 2, {"show", "events"}, "Could not read the event count: PEL Status: The event log request was aborted."},
        // The events' texts, read before the log: the events are listed
        // without them, and the listing fails for that read.
        {7, 3, {"show", "events"},
         "Could not read the event log: PEL Status: The event log is not ready (only a part of it could be read)."},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "/c0");
        SCOPED_TRACE(args.back() + " " + std::to_string(c.action));
        json state = e2e::withFaults(e2e::fixture("raid.json"),
                                     json::array({{{"pelAction", c.action}, {"pelStatus", c.status}}}));
        e2e::System sys(state);
        vttest::RunResult r = sys.run("marnexa2", args);
        EXPECT_EQ(r.exitCode, c.status) << r.out;
        EXPECT_NE(r.out.find("Status = Failure\nDescription = " + std::string(c.description) + "\n"),
                  std::string::npos)
            << r.out;
        if (c.action != 7) {
            EXPECT_TRUE(sequenceNumbers(r.out).empty()) << r.out;
        }
    }
}

// "No event at that number" (the log's status 1) is the log's answer that
// there is none there: the persistent log gives no events, the driver's
// events are still listed, and the listing succeeds.
TEST(EventLog, NoEventThereIsAnEmptyLog)
{
    struct Case {
        int action;
        std::vector<std::string> options;
        std::vector<int> seqs;
    };
    const Case cases[] = {
        {3, {}, {15}},
        {3, {"type=latest=3"}, {15}},
        {4, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        e2e::System sys(e2e::withFaults(eventState(), json::array({{{"pelAction", c.action}, {"pelStatus", 1}}})));
        std::vector<std::string> args = {"/c0", "show", "events"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        vttest::RunResult r = sys.run("marnexa2", args);
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_NE(r.out.find("Status = Success\n"), std::string::npos) << r.out;
        EXPECT_EQ(sequenceNumbers(r.out), c.seqs) << r.out;
    }

    // Only the bare status is that answer: beside log info from the IOC it
    // is a failed read of what was read, never "none" under Success.
    for (int action : {4, 3}) {
        SCOPED_TRACE(action);
        e2e::System sys(e2e::withFaults(
            eventState(),
            json::array({{{"pelAction", action}, {"iocStatus", 0}, {"iocLogInfo", "0x1234"}, {"pelStatus", 1}}})));
        vttest::RunResult r = sys.run("marnexa2", {"/c0", "show", "events"});
        EXPECT_EQ(r.exitCode, 1) << r.out;
        EXPECT_NE(r.out.find("Status = Failure\n"), std::string::npos) << r.out;
        EXPECT_TRUE(sequenceNumbers(r.out).empty()) << r.out;
    }
}

// The event log's reply frame as hex: IOC status at byte 10, log info at
// 12, PEL status at 20.
std::string pelReply(uint16_t iocStatus, uint32_t logInfo = 0, uint16_t pelStatus = 0)
{
    std::vector<uint8_t> frame(28, 0);
    frame[3] = 0x09;
    frame[10] = static_cast<uint8_t>(iocStatus);
    frame[11] = static_cast<uint8_t>(iocStatus >> 8);
    for (int i = 0; i < 4; ++i)
        frame[12 + i] = static_cast<uint8_t>(logInfo >> (8 * i));
    frame[20] = static_cast<uint8_t>(pelStatus);
    frame[21] = static_cast<uint8_t>(pelStatus >> 8);
    return e2e::hexOf(frame);
}

// One entry of a log answer: its head (time, number, code, locale, class)
// and 96 bytes of no data.
std::vector<uint8_t> pelEntry(uint64_t timeMs, uint32_t seq, uint16_t code, uint16_t locale, uint8_t eventClass)
{
    std::vector<uint8_t> e(128, 0);
    for (int i = 0; i < 8; ++i)
        e[i] = static_cast<uint8_t>(timeMs >> (8 * i));
    for (int i = 0; i < 4; ++i)
        e[8 + i] = static_cast<uint8_t>(seq >> (8 * i));
    e[12] = static_cast<uint8_t>(code);
    e[13] = static_cast<uint8_t>(code >> 8);
    e[16] = static_cast<uint8_t>(locale);
    e[17] = static_cast<uint8_t>(locale >> 8);
    e[18] = eventClass;
    return e;
}

// An answer the controller gives whole on the event log (its reply frame
// and its data) is what the program reads, whatever the log holds: a frame
// with an IOC status fails the listing with it, and the events of a list
// given whole are the ones shown.
TEST(EventLog, AWholeAnswerIsWhatTheProgramReads)
{
    // Every action of the log answered with IOC status 0x22 once: the first
    // one, the read of the event texts, fails and the listing with it.
    e2e::System refused(e2e::withFaults(
        e2e::fixture("raid.json"),
        json::array({{{"mpiFunction", "0x09"}, {"once", true}, {"data", {""}}, {"reply", pelReply(0x22)}}})));
    vttest::RunResult r = refused.run("marnexa2", {"/c0", "show", "events", "type=latest=1"});
    EXPECT_EQ(r.exitCode, 0x22) << r.out;
    EXPECT_NE(r.out.find("Status = Failure\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Event Description: Firmware version 8.12.1.0"), std::string::npos) << r.out;
    // Standing, on every action: no event is listed.
    e2e::System standing(e2e::withFaults(
        e2e::fixture("raid.json"), json::array({{{"mpiFunction", "0x09"}, {"data", {""}}, {"reply", pelReply(0x22)}}})));
    r = standing.run("marnexa2", {"/c0", "show", "events", "type=latest=1"});
    EXPECT_EQ(r.exitCode, 0x22) << r.out;
    EXPECT_TRUE(sequenceNumbers(r.out).empty()) << r.out;

    // The log read answered with two events of other codes and classes in
    // the places of the fixture's last two.
    std::vector<uint8_t> list = {2, 0, 0, 0, 0, 0, 0, 0};
    for (const std::vector<uint8_t>& e :
         {pelEntry(1796112600000, 1001, 0x0134, 0x10, 3), pelEntry(1796112840000, 1002, 0x0135, 0x10, 4)})
        list.insert(list.end(), e.begin(), e.end());
    e2e::System planted(e2e::withFaults(
        e2e::fixture("raid.json"),
        json::array({{{"pelAction", 3}, {"once", true}, {"data", {e2e::hexOf(list)}}, {"reply", pelReply(0)}}})));
    r = planted.run("marnexa2", {"/c0", "show", "events", "type=latest=2"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(sequenceNumbers(r.out), (std::vector<int>{1001, 1002})) << r.out;
    EXPECT_NE(r.out.find("Sequence Number: 1001\n"), std::string::npos);
    EXPECT_NE(r.out.find("Class: Warning\nLocale: 16\nEvent Description: Controller temperature 87C is above the "
                         "warning threshold\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Class: Critical\nLocale: 16\nEvent Description: Controller temperature 96C is above the "
                         "critical threshold\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("Firmware initialization started"), std::string::npos) << r.out;

    // A clear answered whole is not carried out: the log keeps its events.
    e2e::System cleared(e2e::withFaults(
        e2e::fixture("raid.json"),
        json::array({{{"pelAction", 2}, {"once", true}, {"data", json::array()}, {"reply", pelReply(0)}}})));
    EXPECT_EQ(cleared.run("marnexa2", {"/c0", "delete", "events"}).exitCode, 0);
    EXPECT_EQ(sequenceNumbers(cleared.run("marnexa2", {"/c0", "show", "events"}).out),
              (std::vector<int>{998, 999, 1000, 1001, 1002}));
}

// The event texts come in ascending code order: a firmware whose answer goes
// back to a code it gave already ends the texts' reads at start-up (they
// would otherwise go round for ever, the later answers repeating earlier
// ones), and the command goes on.
TEST(EventLog, EventTextsThatGoBackEndTheirReads)
{
    auto textsFrom = [](uint16_t code, const std::string& text) {
        std::vector<uint8_t> b = {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        const uint8_t head[8] = {static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8),
                                 static_cast<uint8_t>(text.size()), 0, 0, 0, 0, 0};
        b.insert(b.end(), head, head + 8);
        b.insert(b.end(), text.begin(), text.end());
        return json{{"pelAction", 7}, {"once", true}, {"data", {e2e::hexOf(b)}}, {"reply", pelReply(0)}};
    };
    // From code 0: 38; from 39: 184; from 185: 0 again; from 1: 184 again.
    e2e::System sys(e2e::withFaults(eventState(), json::array({textsFrom(38, "Thirty-eight"), textsFrom(184, "Late"),
                                                               textsFrom(0, "Back"), textsFrom(184, "Again")})));
    const std::string log = sys.dir().file("requests.log");
    vttest::RunResult r = sys.run("marnexa2", {"/c0", "show", "events"}, {{"VT8_EMULATOR_LOG", log}});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(sequenceNumbers(r.out), (std::vector<int>{10, 11, 12, 13, 14, 15})) << r.out;
    int textReads = 0;
    for (const json& line : e2e::requestLog(log))
        textReads += line.value("function", "") == "0x09" && line.value("action", 0) == 7;
    EXPECT_EQ(textReads, 3);
}

// A read of the log whose list arrives cut (the driver reports the rest as
// its residual) is a failed read when its count claims entries past what
// arrived, never events read from the zeroed rest; a list of no entries
// needs only its head.
TEST(EventLog, AListCutShortOfItsEntriesIsAFailedRead)
{
    for (const char* transfer : {"short", "header"}) {
        SCOPED_TRACE(transfer);
        expectLogReadFailed(e2e::withFaults(eventState(), json::array({{{"pelAction", 3}, {"transfer", transfer}}})),
                            9, "Could not read the event log: Invalid data buffer length.");
    }

    json empty = e2e::fixture("raid.json");
    empty["controllers"][0]["events"] = json::array();
    empty["controllers"][0].erase("eventLog");
    e2e::System clean(empty);
    e2e::System cut(e2e::withFaults(empty, json::array({{{"pelAction", 3}, {"transfer", "header"}}})));
    vttest::RunResult whole = clean.run("marnexa2", {"/c0", "show", "events"});
    vttest::RunResult head = cut.run("marnexa2", {"/c0", "show", "events"});
    EXPECT_EQ(head.exitCode, 0) << head.out;
    EXPECT_EQ(head.out, whole.out);
}

}  // namespace
