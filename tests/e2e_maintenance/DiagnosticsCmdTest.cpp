// Host diagnostic buffers ("db"), diagnostic triggers, the terminal log and
// the self-diagnostic on maintenance.json.
#include "tests/e2e_maintenance/MaintenanceRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include <functional>
#include <sstream>

#include "emulator/EmuDiagBuffers.h"

namespace {

using maint::Bench;
using maint::json;

std::string bufferBytes(unsigned type, size_t offset, size_t size)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>(vt8emu::hostBufferByte(static_cast<uint8_t>(type), offset + i));
    return s;
}

json bufferRow(const char* type, const char* status, const char* trigger, const char* size, const char* data)
{
    return {{"BufferType", type}, {"Status", status}, {"TriggerType", trigger}, {"BufferSize", size},
            {"TriggerData", data}};
}

TEST(DiagnosticsCmd, BufferFormsChangeWhatTheQueryShows)
{
    Bench bench(maint::state());
    maint::Run query = bench.run({"/c0", "db", "query"});
    EXPECT_EQ(query.exitCode, 0);
    EXPECT_EQ(query.status["Description"], "Diagnostic buffer Query is successful");
    EXPECT_EQ(query.data["Diagnostic Buffer Query Status"],
              json::array({bufferRow("Trace", "Resumed", "Unknown", "1024 KiB", "0x0"),
                           bufferRow("Firmware", "Released", "Global", "4096 KiB", "0x8000000000000001")}));

    maint::Run pause = bench.run({"/c0", "db", "manage", "type=trace", "action=pause"});
    EXPECT_EQ(pause.exitCode, 0);
    EXPECT_EQ(pause.status["Description"], "Diagnostic buffer manage is successful");
    EXPECT_EQ(bench.run({"/c0", "db", "query"}).data["Diagnostic Buffer Query Status"][0]["Status"], "Paused");

    // A released buffer cannot be resumed until it is registered again.
    maint::Run resume = bench.run({"/c0", "db", "manage", "type=fw", "action=resume"});
    EXPECT_NE(resume.exitCode, 0);
    EXPECT_EQ(resume.status["Status"], "Failure");
    EXPECT_EQ(bench.run({"/c0", "db", "register", "type=fw"}).exitCode, 0);
    EXPECT_EQ(bench.run({"/c0", "db", "query"}).data["Diagnostic Buffer Query Status"][1]["Status"], "Resumed");

    // The driver is told the region the user names.
    for (const auto& [name, region] : {std::pair{"current", 1}, {"default", 2}, {"nvsram", 3}}) {
        maint::Run refresh = bench.run({"/c0", "db", "refresh", std::string("region=") + name});
        EXPECT_EQ(refresh.exitCode, 0) << name;
        EXPECT_EQ(refresh.status["Description"], "Diagnostic buffer refresh is successful") << name;
        std::vector<json> regions;
        for (const json& q : refresh.requests)
            if (q.value("kind", "") == "driver" && q["opcode"] == 12)
                regions.push_back(q.value("region", json()));
        EXPECT_EQ(regions, std::vector<json>{json(region)}) << name;
    }
}

TEST(DiagnosticsCmd, AnswersWithoutATable)
{
    struct Case {
        const char* what;
        std::function<void(json&)> edit;
        std::vector<std::string> args;
        bool success;
        const char* description;   // null: anything but the success text below
        json data;
    };
    const Case cases[] = {
        {"a driver holding no buffer", [](json& s) { s["controllers"][0]["diagBuffers"] = json::array(); },
         {"/c0", "db", "query"}, true, "Diagnostic Buffers are not present.", json::object()},
        // The global mask is always shown, never "No Triggers are set".
        {"the global trigger of an empty page", nullptr, {"/c0", "trigger", "get", "type=global"}, true,
         "Diagnostic buffer Trigger Get is successful", {{"Diagnostic Global Trigger Info", "0x0"}}},
        {"a refresh the driver refuses",
         [](json& s) { s["controllers"][0]["faults"] = {{{"driverCommand", 12}, {"errno", "EIO"}}}; },
         {"/c0", "db", "refresh", "region=current"}, false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        Bench bench(maint::state(c.edit));
        maint::Run r = bench.run(c.args);
        EXPECT_EQ(r.exitCode == 0, c.success) << c.what;
        EXPECT_EQ(r.status["Status"], c.success ? "Success" : "Failure") << c.what;
        if (c.description)
            EXPECT_EQ(r.status["Description"], c.description) << c.what;
        else
            EXPECT_NE(r.status["Description"], "Diagnostic buffer refresh is successful") << c.what;
        if (!c.data.is_null()) {
            EXPECT_EQ(r.data, c.data) << c.what;
        }
    }
}

// Register and get first look for the buffer in the driver's list: a list
// that cannot be read is told as such and fails with its status, with
// nothing sent or written; only a list without the buffer says that the
// driver did not allocate it.
TEST(DiagnosticsCmd, BufferListUnreadIsNoMissingBuffer)
{
    static constexpr int kQuery = 9, kRegister = 10;
    const auto unreadList = [](json& s) {
        s["controllers"][0]["faults"] = {{{"driverCommand", kQuery}, {"errno", "EIO"}, {"once", true}}};
    };
    const auto noBuffers = [](json& s) { s["controllers"][0]["diagBuffers"] = json::array(); };
    const char* unread = "Could not read the diagnostic buffers: The error returned is 0x5.";
    const char* missing = "Host Diagnostic Buffer is not allocated by the Driver";
    const std::vector<std::string> get = {"/c0", "db", "get", "type=trace", "offset=0x0", "size=4096", "file=db.bin"};
    const struct {
        const char* what;
        std::function<void(json&)> edit;
        std::vector<std::string> args;
        int exitCode;
        const char* description;
    } cases[] = {
        {"register, list unread", unreadList, {"/c0", "db", "register", "type=trace"}, 5, unread},
        {"get, list unread", unreadList, get, 5, unread},
        {"register, no buffer", noBuffers, {"/c0", "db", "register", "type=trace"}, 255, missing},
        {"get, no buffer", noBuffers, get, 255, missing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bench bench(maint::state(c.edit));
        const json before = bench.stateNow()["controllers"][0]["diagBuffers"];
        maint::Run r = bench.run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.status["Status"], "Failure");
        EXPECT_EQ(r.status["Description"], c.description);
        if (c.exitCode == 5) {
            ASSERT_EQ(r.details.size(), 1u) << r.status;
            EXPECT_EQ(r.details[0]["Prop"], "Diagnostic Buffer");
            EXPECT_EQ(r.details[0]["ErrMsg"], "The error returned is 0x5 ");   // the decoder's text
        }
        size_t registers = 0;
        for (const json& q : r.requests)
            registers += q.value("kind", "") == "driver" && q.value("opcode", 0) == kRegister;
        EXPECT_EQ(registers, 0u);
        EXPECT_FALSE(bench.system().dir().exists("db.bin"));
        EXPECT_EQ(bench.stateNow()["controllers"][0]["diagBuffers"], before);
    }
}

// The driver's status reply holds two entries whatever number of buffer
// types it names: a count past the entries placed is a failed read of the
// list naming it, never a shorter list or rows of zeros, and nothing is
// registered or written on the strength of it.
TEST(DiagnosticsCmd, ADriverNamingMoreBuffersThanItsReplyHoldsIsAFailedRead)
{
    static constexpr int kQuery = 9, kRegister = 10;
    // Trace (1024 KiB, resumed) and firmware (4096 KiB, released) entries
    // after the count byte, as the driver lays them out.
    const auto claimed = [](unsigned types) {
        char count[3];
        std::snprintf(count, sizeof count, "%02x", types);
        const std::string answer = std::string(count) + std::string(14, '0') + "010200000004" + std::string(36, '0') +
                                   "020403000010" + "0000" + "0100000000000080" + std::string(16, '0');
        return [answer](json& s) {
            s["controllers"][0]["faults"] = {{{"driverCommand", kQuery}, {"data", json::array({answer})}}};
        };
    };
    const std::vector<std::string> get = {"/c0", "db", "get", "type=trace", "offset=0x0", "size=4096", "file=db.bin"};
    const struct {
        unsigned types;
        std::vector<std::string> args;
    } cases[] = {{200, {"/c0", "db", "query"}},
                 {3, {"/c0", "db", "query"}},
                 {3, {"/c0", "db", "register", "type=trace"}},
                 {255, get}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.types) + " " + c.args[2]);
        Bench bench(maint::state(claimed(c.types)));
        const maint::Run r = bench.run(c.args);
        EXPECT_EQ(r.exitCode, 9) << r.status;
        EXPECT_EQ(r.status["Status"], "Failure");
        EXPECT_EQ(r.status.value("Description", ""),
                  "Could not read the diagnostic buffers (1/0x110): its answer claims " + std::to_string(c.types) +
                      " elements but placed 2.");
        EXPECT_FALSE(r.data.contains("Diagnostic Buffer Query Status")) << r.data;
        size_t registers = 0;
        for (const json& q : r.requests)
            registers += q.value("kind", "") == "driver" && q.value("opcode", 0) == kRegister;
        EXPECT_EQ(registers, 0u);
        EXPECT_FALSE(bench.system().dir().exists("db.bin"));
    }
    // A count the reply's entries hold is read whole, as without the claim.
    Bench bench(maint::state(claimed(2)));
    const maint::Run r = bench.run({"/c0", "db", "query"});
    EXPECT_EQ(r.exitCode, 0) << r.status;
    EXPECT_EQ(r.data["Diagnostic Buffer Query Status"],
              json::array({bufferRow("Trace", "Resumed", "Unknown", "1024 KiB", "0x0"),
                           bufferRow("Firmware", "Released", "Global", "4096 KiB", "0x8000000000000001")}));
}

TEST(DiagnosticsCmd, GetWritesTheBufferBytes)
{
    Bench bench(maint::state());
    // The bytes from the offset asked, whatever it is: none of them repeat
    // those at another offset.
    const struct {
        const char* type;
        unsigned number;
        const char* offset;
        size_t at;
    } reads[] = {{"fw", 2, "offset=0X1f", 0x1F}, {"trace", 1, "offset=0x1000", 0x1000}, {"fw", 2, "offset=0x0", 0}};
    for (const auto& c : reads) {
        bench.system().dir().write("db.bin", std::string(9000, 'o'));
        maint::Run r =
            bench.run({"/c0", "db", "get", std::string("type=") + c.type, c.offset, "size=4096", "file=db.bin"});
        EXPECT_EQ(r.exitCode, 0) << c.offset;
        EXPECT_EQ(r.status["Description"], "Diagnostic buffer Get is successful");
        EXPECT_TRUE(bench.system().dir().read("db.bin") == bufferBytes(c.number, c.at, 4096))
            << c.type << " " << c.offset;
    }

    const struct {
        const char* what;
        std::vector<std::string> args;
        const char* description;
    } refusals[] = {
        {"size not 4-byte aligned", {"/c0", "db", "get", "type=trace", "offset=0x0", "size=6", "file=x"},
         "Size provided by user is not 4-byte aligned"},
        {"a size beyond any buffer", {"/c0", "db", "get", "type=trace", "offset=0x0", "size=2147483644", "file=x"},
         "Size provided by user is out of range (at most 67108864 bytes)"},
        {"nine offset digits", {"/c0", "db", "get", "type=trace", "offset=0x123456789", "size=4", "file=x"},
         "User specified Buffer Offset is invalid"},
        {"an offset that is no number", {"/c0", "db", "get", "type=trace", "offset=0xZZ", "size=4", "file=x"},
         "User specified Buffer Offset is invalid"},
    };
    for (const auto& c : refusals) {
        maint::Run refused = bench.run(c.args);
        EXPECT_EQ(refused.exitCode, 255) << c.what;
        EXPECT_EQ(refused.status["Description"], c.description) << c.what;
        for (const json& q : refused.requests)
            EXPECT_NE(q.value("opcode", json()), json(11)) << c.what;
        EXPECT_FALSE(bench.system().dir().exists("x")) << c.what;
    }

    // A file that cannot take the bytes is a failure, not a success.
    maint::Run full = bench.run({"/c0", "db", "get", "type=trace", "offset=0x0", "size=4096", "file=/dev/full"});
    EXPECT_EQ(full.exitCode, 255);
    EXPECT_EQ(full.status["Description"], "Could not write /dev/full: No space left on device.");

    // Past the buffer's end: the driver refuses, and no file is made.
    maint::Run past = bench.run({"/c0", "db", "get", "type=trace", "offset=0x100000", "size=4", "file=y"});
    EXPECT_NE(past.exitCode, 0);
    EXPECT_FALSE(bench.system().dir().exists("y"));

    Bench none(maint::state([](json& s) { s["controllers"][0]["diagBuffers"][0]["status"] = 1; }));
    maint::Run unallocated = none.run({"/c0", "db", "get", "type=trace", "offset=0x0", "size=4", "file=z"});
    EXPECT_EQ(unallocated.exitCode, 255);
    EXPECT_EQ(unallocated.status["Description"], "Host Diagnostic Buffer is not allocated by the Driver");
    for (const json& q : unallocated.requests)
        EXPECT_NE(q.value("opcode", json()), json(11));
}

TEST(DiagnosticsCmd, TriggersSetDeletedAndShown)
{
    Bench bench(maint::state());
    maint::Run none = bench.run({"/c0", "trigger", "get", "type=event"});
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.status["Description"], "No Triggers are set");

    for (const std::vector<std::string>& set :
         {std::vector<std::string>{"global=0x8000000000000001"}, {"event", "eventvalue=0x1F"},
          {"scsi", "sensekey=ff", "asc=4", "ascq=ff"}, {"event", "eventvalue=20"},
          {"mpi", "iocloginfo=0xFFFFFFFF", "iocstatus=FFFF"}}) {
        std::vector<std::string> args = {"/c0", "trigger", "set"};
        args.insert(args.end(), set.begin(), set.end());
        maint::Run r = bench.run(args);
        EXPECT_EQ(r.exitCode, 0) << set[0];
        EXPECT_EQ(r.status["Description"], "Diagnostic buffer Trigger Set is successful") << set[0];
    }
    maint::Run all = bench.run({"/c0", "trigger", "get", "type=all"});
    EXPECT_EQ(all.exitCode, 0);
    EXPECT_EQ(all.data, json::parse(R"J({
        "Diagnostic Global Trigger Info": "0x8000000000000001",
        "Diagnostic Event Trigger Info": [{"Index": 0, "Flags": "NotReleased", "Event": 31},
                                          {"Index": 1, "Flags": "NotReleased", "Event": 32}],
        "Diagnostic SCSI Trigger Info": [{"Index": 0, "Flags": "NotReleased", "SenseKey": "All", "ASC": 4,
                                          "ASCQ": "All"}],
        "Diagnostic MPI Trigger Info": [{"Index": 0, "Flags": "NotReleased", "IOCLogInfo": 4294967295,
                                         "IOCStatus": "All"}]})J"));

    maint::Run del = bench.run({"/c0", "trigger", "delete", "type=global,event"});
    EXPECT_EQ(del.exitCode, 0);
    EXPECT_EQ(del.status["Description"], "Diagnostic buffer Trigger Delete is successful");
    maint::Run after = bench.run({"/c0", "trigger", "get", "type=all"});
    EXPECT_EQ(after.data["Diagnostic Global Trigger Info"], "0x0");
    EXPECT_FALSE(after.data.contains("Diagnostic Event Trigger Info"));
    EXPECT_EQ(after.data["Diagnostic SCSI Trigger Info"].size(), 1u);
    EXPECT_EQ(after.data["Diagnostic MPI Trigger Info"].size(), 1u);

    const struct {
        std::vector<std::string> args;
        const char* description;
    } refusals[] = {
        {{"event", "eventvalue=123"}, "User specified Event value is invalid. Should be maximum 2 digit hex value."},
        {{"global=0x12345678901234567"},
         "User specified Global trigger value is invalid. Should be maximum 16 digit hex value."},
        {{"mpi", "iocloginfo=1", "iocstatus=0x12345"},
         "User specified IOCStatus value is invalid. Should be maximum 4 digit hex value."},
    };
    for (const auto& c : refusals) {
        std::vector<std::string> args = {"/c0", "trigger", "set"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        maint::Run r = bench.run(args);
        EXPECT_EQ(r.exitCode, 255) << c.description;
        EXPECT_EQ(r.status["Description"], c.description);
        for (const json& q : r.requests)
            EXPECT_NE(q.value("page", json::object()).value("action", -1), 3) << "page written: " << c.description;
    }
}

TEST(DiagnosticsCmd, TriggerPageLimits)
{
    // A page the firmware fills to its room: adding an element is refused,
    // the global mask may still be set.
    Bench full(maint::state());
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(full.run({"/c0", "trigger", "set", "event", "eventvalue=" + std::to_string(i)}).exitCode, 0);
    maint::Run over = full.run({"/c0", "trigger", "set", "event", "eventvalue=9"});
    EXPECT_EQ(over.exitCode, 255);
    EXPECT_EQ(over.status["Description"], "Max trigger elements reached");
    EXPECT_EQ(full.run({"/c0", "trigger", "set", "global=1"}).exitCode, 0);

    // A page that claims more elements than it holds is read only as far as
    // it goes.
    std::string page(48 * 2, '0');
    page[28 * 2] = 'F';
    page[28 * 2 + 1] = 'F';   // 255 elements in a page with room for one
    Bench lying(maint::state([&](json& s) {
        s["controllers"][0]["configPages"] = {{{"type", 3}, {"number", 2}, {"hex", page}}};
    }));
    maint::Run shown = lying.run({"/c0", "trigger", "get", "type=event"});
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_EQ(shown.data["Diagnostic Event Trigger Info"].size(), 1u);
    EXPECT_EQ(lying.run({"/c0", "trigger", "set", "event", "eventvalue=1"}).status["Description"],
              "Max trigger elements reached");

    // The page cannot be read: the failure, with the firmware's text.
    Bench faulty(maint::state([](json& s) {
        s["controllers"][0]["faults"] = {
            {{"mpiFunction", "0x10"}, {"pageType", 3}, {"pageNumber", 2}, {"iocStatus", "0x0022"}}};
    }));
    maint::Run failed = faulty.run({"/c0", "trigger", "get", "type=all"});
    EXPECT_NE(failed.exitCode, 0);
    EXPECT_EQ(failed.status["Status"], "Failure");
    EXPECT_EQ(failed.status["Description"], "IOC Status: The configuration page is not supported");
}

TEST(DiagnosticsCmd, TermLogAppendsAndFallsBackToFdl)
{
    Bench bench(maint::state());
    const std::string tty = bench.stateNow()["controllers"][0]["termLog"]["tty"];
    ASSERT_GT(tty.size(), 4096u * 2);
    for (int run = 1; run <= 2; ++run) {
        maint::Run r = bench.run({"/c0", "show", "termlog", "file=term.log"});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.status["Description"], "Show termlog success");
        EXPECT_EQ(maint::count(r.requests, "0x83"), (tty.size() + 4095) / 4096);
        EXPECT_EQ(bench.system().dir().read("term.log"), run == 1 ? tty : tty + tty);
    }

    // The second controller has no TTY buffer: the FDL buffer is used.
    maint::Run fdl = bench.run({"/c1", "show", "termlog", "file=fdl.log"});
    EXPECT_EQ(fdl.exitCode, 0);
    EXPECT_EQ(bench.system().dir().read("fdl.log"), "fault data log: no fault recorded\n");
    std::vector<std::string> seen;
    for (const json& q : fdl.requests)
        if (q.value("function", "") == "0x82" || q.value("function", "") == "0x83")
            seen.push_back(q["function"].get<std::string>() + "/" + std::to_string(q["bufferType"].get<int>()));
    EXPECT_EQ(seen, (std::vector<std::string>{"0x82/48", "0x82/32", "0x83/32", "0x82/32"}));

    maint::Run full = bench.run({"/c0", "show", "termlog", "file=/dev/full"});
    EXPECT_EQ(full.exitCode, 255);
    EXPECT_EQ(full.status["Description"], "Could not write /dev/full: No space left on device.");

    // Neither buffer can be paused: the failure, and no upload.
    Bench neither(maint::state([](json& s) { s["controllers"][1].erase("termLog"); }));
    maint::Run none = neither.run({"/c1", "show", "termlog", "file=none.log"});
    EXPECT_NE(none.exitCode, 0);
    EXPECT_EQ(none.status["Status"], "Failure");
    EXPECT_EQ(maint::count(none.requests, "0x83"), 0u);
}

// The log is appended only when every piece arrived as its reply says and
// the next piece follows the bytes it returned: a piece claiming more than
// its buffer holds, an empty piece before the end, a piece that claims
// fewer bytes than the place of the next piece leaves out, or a piece that
// fails leaves the file as it was, and makes none where there was none.
TEST(DiagnosticsCmd, TermLogHoldsExactlyWhatArrived)
{
    const std::string tty = Bench(maint::state()).stateNow()["controllers"][0]["termLog"]["tty"];
    ASSERT_GT(tty.size(), 4096u * 2);
    const char* const kUnfit = "The firmware's answer did not carry the data asked for.";
    const char* const kUnread = "Cannot read the termLog from the controller.";
    struct Case {
        json answer;   // of the second piece's upload
        const char* description;   // null: the IOC's own words
        int exitCode;
    } cases[] = {
        {{{"availableSizeInBytes", 4097}}, kUnfit, 255},
        {{{"availableSizeInBytes", 0}}, kUnfit, 255},
        {{{"availableSizeInBytes", 100}}, kUnread, 255},
        {{{"availableSizeInBytes", 4095}}, kUnread, 255},
        {{{"iocStatus", "0x0004"}}, nullptr, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.dump());
        json fault = c.answer;
        fault["mpiFunction"] = "0x83";
        fault["skip"] = 1;
        fault["once"] = true;
        Bench bench(maint::state([&](json& s) { s["controllers"][0]["faults"] = {fault}; }));
        bench.system().dir().write("term.log", "previous\n");
        maint::Run r = bench.run({"/c0", "show", "termlog", "file=term.log"});
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.status["Status"], "Failure");
        EXPECT_EQ(r.status["Description"],
                  c.description ? c.description
                                : "IOC Status: An internal IOC hardware problem exists or a processing error has "
                                  "occurred");
        EXPECT_EQ(maint::count(r.requests, "0x83"), 2u);
        EXPECT_EQ(bench.system().dir().read("term.log"), "previous\n");
        // Nothing else was left beside it.
        EXPECT_EQ(bench.system().dir().names(), (std::vector<std::string>{"marnexa2.log", "requests.log", "state.json",
                                                                          "state.json.lock", "term.log"}));
        // Nor is a file made where there was none.
        Bench fresh(maint::state([&](json& s) { s["controllers"][0]["faults"] = {fault}; }));
        EXPECT_NE(fresh.run({"/c0", "show", "termlog", "file=new.log"}).exitCode, 0);
        EXPECT_FALSE(fresh.system().dir().exists("new.log"));
    }
}

// A reply that claims one byte of its piece but names the next piece at
// 4096 would leave bytes 1 to 4095 out of the log under Success: the next
// piece must follow what the last reply returned.
TEST(DiagnosticsCmd, TheNextTermLogPieceFollowsWhatTheLastReturned)
{
    Bench bench(maint::state([](json& s) {
        s["controllers"][0]["faults"] = {{{"mpiFunction", "0x83"}, {"availableSizeInBytes", 1}, {"once", true}}};
    }));
    maint::Run r = bench.run({"/c0", "show", "termlog", "file=t.txt"});
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.status["Status"], "Failure");
    EXPECT_EQ(r.status["Description"], "Cannot read the termLog from the controller.");
    EXPECT_EQ(maint::count(r.requests, "0x83"), 1u);
    EXPECT_FALSE(bench.system().dir().exists("t.txt"));
    // The pause was not undone by a resume: the run stopped at the failed upload.
    EXPECT_EQ(maint::count(r.requests, "0x82"), 1u);
}

// raid.json's terminal log is one piece of 380 bytes: a reply claiming 392
// would put 12 bytes that never came into the file, one claiming less
// would drop bytes that came. The driver reports the short transfer by its
// residual, and the claim is held to it.
TEST(DiagnosticsCmd, ATermLogClaimOtherThanTheDriversTransferIsAFailedRead)
{
    const json clean = e2e::fixture("raid.json");
    const std::string tty = clean["controllers"][0]["termLog"]["tty"];
    ASSERT_EQ(tty.size(), 380u);
    for (const unsigned claimed : {0u, 1u, 379u, 381u, 392u, 4096u}) {
        SCOPED_TRACE(claimed);
        json s = clean;
        s["controllers"][0]["faults"] = {{{"mpiFunction", "0x83"}, {"availableSizeInBytes", claimed}}};
        Bench bench(s);
        bench.system().dir().write("t.txt", "OLD");
        maint::Run r = bench.run({"/c0", "show", "termlog", "file=t.txt"});
        EXPECT_EQ(r.exitCode, 255);
        EXPECT_EQ(r.status["Status"], "Failure");
        EXPECT_EQ(r.status["Description"], "The firmware's answer did not carry the data asked for.");
        EXPECT_EQ(bench.system().dir().read("t.txt"), "OLD");
        EXPECT_EQ(maint::count(r.requests, "0x83"), 1u);
    }
    // The claim of exactly what arrived is the log.
    json s = clean;
    s["controllers"][0]["faults"] = {{{"mpiFunction", "0x83"}, {"availableSizeInBytes", 380}}};
    Bench whole(s);
    whole.system().dir().write("t.txt", "OLD");
    maint::Run r = whole.run({"/c0", "show", "termlog", "file=t.txt"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(whole.system().dir().read("t.txt"), "OLD" + tty);
}

// A controller whose upload replies name, as the next piece, a place that
// does not follow the bytes returned would have the terminal log appended
// with gaps or without end: the upload stops at that reply and fails, and
// makes no file.
TEST(DiagnosticsCmd, ATermLogUploadThatDoesNotMoveForwardStops)
{
    // Reply: context (the next piece) at 16, returned length at 24.
    std::string reply(64, '0');
    reply.replace(32, 16, "0010000000000000");  // 4096
    reply.replace(48, 8, "01000000");
    Bench bench(maint::state([&](json& s) {
        s["controllers"][0]["faults"] = {{{"mpiFunction", "0x83"}, {"data", {"41"}}, {"reply", reply}}};
    }));
    maint::Run r = bench.run({"/c0", "show", "termlog", "file=t.log"});
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.status["Status"], "Failure");
    EXPECT_EQ(r.status["Description"], "Cannot read the termLog from the controller.");
    EXPECT_EQ(maint::count(r.requests, "0x83"), 1u);
    EXPECT_FALSE(bench.system().dir().exists("t.log"));
}

TEST(DiagnosticsCmd, TheFirstFixtureKeepsATerminalLog)
{
    // raid.json, the fixture a new administrator meets first: its TTY
    // buffer, and its FDL buffer once the TTY buffer is gone.
    Bench bench(e2e::fixture("raid.json"));
    const json log = bench.stateNow()["controllers"][0]["termLog"];
    const std::string tty = log["tty"];
    EXPECT_NE(tty.find("drive group 0 (RAID 5) optimal\n"), std::string::npos) << tty;
    maint::Run r = bench.run({"/c0", "show", "termlog", "file=t.log"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.status["Description"], "Show termlog success");
    EXPECT_EQ(bench.system().dir().read("t.log"), tty);

    Bench fdlOnly([] {
        json s = e2e::fixture("raid.json");
        s["controllers"][0]["termLog"].erase("tty");
        return s;
    }());
    maint::Run fdl = fdlOnly.run({"/c0", "show", "termlog", "file=f.log"});
    EXPECT_EQ(fdl.exitCode, 0);
    EXPECT_EQ(fdlOnly.system().dir().read("f.log"), log["fdl"].get<std::string>());
}

TEST(DiagnosticsCmd, SelfDiagnostic)
{
    Bench bench(maint::state());
    maint::Run text = bench.run({"/c0", "start", "diag"}, true);
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_EQ(text.out.rfind("Performing Diagnostics on Controller. It will take 20 seconds to complete. Please "
                             "wait...\n",
                             0),
              0u);
    maint::Run r = bench.run({"/c0", "start", "diag"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.find("Performing"), std::string::npos);
    EXPECT_EQ(r.status["Description"], "Diagnostic Completed on Controller.");
    ASSERT_EQ(r.details.size(), 5u);
    EXPECT_EQ(r.details[0], json::parse(R"J({"Type":"DMA","Name":"DMA engine",
        "StartTime(LocalTime yyyy/mm/dd hh:mm:sec)":"2026/12/02 09:30:00",
        "CompletionTime(LocalTime yyyy/mm/dd hh:mm:sec)":"2026/12/02 09:30:04","PassCount":20,"Status":"Success"})J"));
    EXPECT_EQ(r.details[4]["Type"], "LINK");
    EXPECT_EQ(r.details[4]["Status"], "Unsupported");
    // The firmware keeps the result of the run.
    const json kept = bench.stateNow()["controllers"][0]["lastDiagnostics"];
    EXPECT_EQ(kept["seconds"], 20);
    ASSERT_EQ(kept["results"].size(), 5u);
    EXPECT_EQ(kept["results"][4], json::parse(R"({"type":6,"status":3,"passCount":20})"));
    for (const json& q : r.requests) {
        if (q.value("kind", "") == "dcmd" && q["opcode"] == "0x010B0100") {
            EXPECT_EQ(q["mbox"].get<std::string>().substr(8, 8), "14000000");
        }
    }

    const struct {
        const char* duration;
        int exitCode;
        const char* description;
    } limits[] = {{"duration=0", 255, "Invalid duration provided."},
                  {"duration=121", 255, "Invalid diagnostic test duration."},
                  {"duration=120", 0, "Diagnostic Completed on Controller."}};
    for (const auto& l : limits) {
        maint::Run d = bench.run({"/c0", "start", "diag", l.duration});
        EXPECT_EQ(d.exitCode, l.exitCode) << l.duration;
        EXPECT_EQ(d.status["Description"], l.description) << l.duration;
        EXPECT_EQ(maint::count(d.requests, "0x010B0100"), l.exitCode == 0 ? 1u : 0u) << l.duration;
    }

    // Without the firmware's test list: one row naming the duration.
    Bench plain(maint::state([](json& s) { s["controllers"][0]["diagnostics"] = json::array(); }));
    maint::Run one = plain.run({"/c0", "start", "diag", "duration=7"});
    EXPECT_EQ(one.details, json::parse(R"([{"Property":"Adapter Diagnostic","Value":7}])"));

    Bench unsupported(maint::state([](json& s) { s["controllers"][0]["staticInfo"]["supportSelfDiagCheck"] = false; }));
    maint::Run no = unsupported.run({"/c0", "start", "diag"});
    EXPECT_EQ(no.exitCode, 255);
    EXPECT_EQ(no.status["Description"], "Controller does not support Self Diagnostics Check.");

    Bench failing(maint::state([](json& s) {
        s["controllers"][0]["faults"] = {{{"dcmd", "0x010B0100"}, {"fwStatus", 0x0C}}};
    }));
    maint::Run f = failing.run({"/c0", "start", "diag"});
    EXPECT_EQ(f.exitCode, 0x0C);
    EXPECT_FALSE(failing.stateNow()["controllers"][0].contains("lastDiagnostics"));
    ASSERT_EQ(f.details.size(), 1u);
    EXPECT_EQ(f.details[0]["Ctrl_Oper"], "Controller Diagnostic");
    EXPECT_EQ(f.details[0]["Status"], "Failed");
    EXPECT_EQ(f.details[0]["ErrType"], "DCMD");
}

// A controller whose firmware names no tests of its own (raid.json) runs one
// test of each type, each named after what it tests: no row puts a test
// under another's type ("DMA" beside "Memory").
TEST(DiagnosticsCmd, EachTestIsNamedAfterItsType)
{
    Bench bench(e2e::fixture("raid.json"));
    maint::Run r = bench.run({"/c0", "start", "diag", "duration=6"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    std::vector<std::pair<std::string, std::string>> tests;
    for (const json& row : r.details)
        tests.emplace_back(row.value("Type", ""), row.value("Name", ""));
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"DMA", "DMA engine"},     {"XOR", "XOR engine"}, {"DISK", "Drive interface"},
        {"Memory", "Cache memory"}, {"NVRAM", "NVRAM"},    {"LINK", "Host link"}};
    EXPECT_EQ(tests, expected) << r.out;
}

// Result or name lists whose headers do not fit what arrived (elements
// smaller than a test's record, fewer placed than claimed, more placed than
// claimed) fail the run with the list's status: no row is made of them.
TEST(DiagnosticsCmd, SelfDiagnosticListsThatAreNoListFail)
{
    // Elements past what arrived the library refuses itself (255).
    const struct {
        json claim;
        int exitCode;
    } claims[] = {{{{"arrayCount", 5}, {"arrayElement", 8}}, 9},
                  {{{"arrayCount", 5}, {"arrayElement", 32}}, 255},
                  {{{"arrayCount", 9}}, 9},
                  {{{"arrayCount", 0}}, 9}};
    for (const auto& c : claims) {
        const json& claim = c.claim;
        SCOPED_TRACE(claim.dump());
        Bench bench(maint::state([&](json& s) {
            json fault = claim;
            fault["dcmd"] = "0x010B0100";
            s["controllers"][0]["faults"] = json::array({fault});
        }));
        maint::Run r = bench.run({"/c0", "start", "diag", "duration=2"});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
        EXPECT_EQ(r.status["Status"], "Failure");
        ASSERT_EQ(r.details.size(), 1u) << r.out;
        EXPECT_EQ(r.details[0]["Ctrl_Oper"], "Controller Diagnostic");
        EXPECT_EQ(r.details[0]["Status"], "Failed");
    }
}

// A status the program does not know still fills the Status column: the
// text table takes its columns from the first row, so a first test without
// a status would hide a later test's failure.
TEST(DiagnosticsCmd, SelfDiagnosticWithAnUnknownStatusFirst)
{
    Bench bench(maint::state([](json& s) {
        json& tests = s["controllers"][0]["diagnostics"];
        tests[0]["status"] = 5;
        tests[1]["status"] = 1;
    }));
    maint::Run r = bench.run({"/c0", "start", "diag", "duration=2"});
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.details.size(), 5u);
    std::vector<std::string> statuses;
    for (const json& row : r.details)
        statuses.push_back(row.value("Status", "(none)"));
    EXPECT_EQ(statuses, (std::vector<std::string>{"Unknown", "Failure", "Success", "Success", "Unsupported"}));

    maint::Run text = bench.run({"/c0", "start", "diag", "duration=2"}, true);
    EXPECT_EQ(text.exitCode, 0);
    std::string header, failedRow;
    std::istringstream lines(text.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("Type") != std::string::npos && line.find("PassCount") != std::string::npos)
            header = line;
        if (line.find("XOR engine") != std::string::npos)
            failedRow = line;
    }
    EXPECT_NE(header.find("Status"), std::string::npos) << text.out;
    EXPECT_NE(failedRow.find("Failure"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("Unknown"), std::string::npos) << text.out;
}

}  // namespace
