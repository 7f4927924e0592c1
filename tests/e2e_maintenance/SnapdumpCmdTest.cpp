// "/cx show|get|set|delete snapdump" on maintenance.json: listings, files
// byte for byte, on-demand snapdumps, enhanced collection, deletion and the
// refusals that send nothing, and what is planted under a snapdump's name.
#include "tests/e2e_maintenance/MaintenanceRun.h"
#include "tests/e2e/PlantedPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "emulator/EmuDcmd.h"

namespace {

using maint::Bench;
using maint::json;

const char kSas[] = "0X500062B2012A4C00";

// The bytes the emulated firmware keeps for snapdump id.
std::string snapdumpBytes(unsigned id, size_t size)
{
    std::string s(size, '\0');
    // Each byte is worked out from the id and its offset in the whole file, so the expected
    // content does not depend on how a copy was cut into pieces.
    for (size_t o = 0; o < size; ++o)
        s[o] = static_cast<char>(vt8emu::snapdumpByte(static_cast<uint8_t>(id), static_cast<uint32_t>(o)));
    return s;
}

// The time is taken as text because it has two forms: 14 digits of local time, or hexadecimal
// milliseconds after boot. Snapdump 1 gives snapdump_0X500062B2012A4C00_id1_0x5265c0.zip.
std::string fileName(unsigned id, const std::string& time)
{
    return std::string("snapdump_") + kSas + "_id" + std::to_string(id) + "_" + time + ".zip";
}

json okRow(unsigned id) { return {{"ID", id}, {"Status", "Success"}, {"ErrType", "-"}, {"ErrCd", "-"}, {"Msg", "-"}}; }

TEST(SnapdumpCmd, ShowListsBothTimeFormsAndUnknownTriggers)
{
    Bench bench(maint::state());
    maint::Run r = bench.run({"/c0", "show", "snapdump"});
    EXPECT_EQ(r.exitCode, 0);
    const char* wall = "Timestamp(Localtime yyyy/mm/dd hh:mm:sec)";
    const char* boot = "Timestamp(Milliseconds after boot)";
    // Both time columns are present in each row, and the one that does not apply holds a dash.
    // 0x5265c0 in row 1 is 5,400,000 milliseconds, 90 minutes after boot.
    auto row = [&](unsigned id, unsigned size, const char* w, const char* b, const char* trigger) {
        return json{{"ID", id}, {"Size(Bytes)", size}, {wall, w}, {boot, b}, {"Trigger Type", trigger}};
    };
    // Ids need not be consecutive: 3 and 4 are free here, and GetByIdAndOnDemand counts on that
    // for the id its new snapdump gets.
    EXPECT_EQ(r.data["SnapDump Details"],
              json::array({row(0, 70000, "2026/11/28 04:15:07", "-", "Firmware"),
                           row(1, 4096, "-", "0x5265c0", "HostDiag"),
                           row(2, 32768, "2026/12/01 05:30:00", "-", "OnDemand"),
                           row(5, 1, "2026/12/01 07:26:40", "-", "Unknown"),
                           row(6, 65536, "2026/12/02 08:26:40", "-", "Firmware")}));

    Bench none(maint::state());
    maint::Run empty = none.run({"/c1", "show", "snapdump"});
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_EQ(empty.status["Description"], "No Snapdumps present.");
    EXPECT_EQ(empty.data, json::object());
}

// The files are compared with bytes made here, not just by size, and the request count is derived
// from the sizes, so a wrong piece length, a skipped piece or a needless extra read fails the
// test.
TEST(SnapdumpCmd, GetAllWritesEveryFileByteForByteOneRequestPer32KiB)
{
    Bench bench(maint::state());
    maint::Run r = bench.run({"/c0", "get", "snapdump", "all"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.data["Snapdump Info"], json::array({okRow(0), okRow(1), okRow(2), okRow(5), okRow(6)}));
    const struct {
        unsigned id;
        size_t size;
        const char* time;
    } files[] = {{0, 70000, "20261128041507"}, {1, 4096, "0x5265c0"}, {2, 32768, "20261201053000"},
                 {5, 1, "20261201072640"}, {6, 65536, "20261202082640"}};
    size_t pieces = 0;
    for (const auto& f : files) {
        EXPECT_EQ(bench.system().dir().read(fileName(f.id, f.time)), snapdumpBytes(f.id, f.size)) << f.id;
        // Rounds up to whole pieces of 32768 bytes: 70000 gives 102767 / 32768 = 3, while 65536
        // gives 98303 / 32768 = 2, so a size that is an exact multiple must not cost an extra
        // empty read. The five files add up to 3 + 1 + 1 + 1 + 2 = 8.
        pieces += (f.size + 32767) / 32768;
    }
    EXPECT_EQ(maint::count(r.requests, "0x010E0400"), pieces);
}

TEST(SnapdumpCmd, GetByIdAndOnDemand)
{
    Bench bench(maint::state());
    maint::Run one = bench.run({"/c0", "get", "snapdump", "id=1", "norttdump"});
    EXPECT_EQ(one.exitCode, 0);
    EXPECT_EQ(one.data["Snapdump Info"], json::array({okRow(1)}));
    EXPECT_EQ(bench.system().dir().read(fileName(1, "0x5265c0")), snapdumpBytes(1, 4096));

    // 9 is a possible id that is not stored, so the failure comes as a row for that id. An id that
    // does not fit the range is refused with another text, see RefusalsSendNothing.
    maint::Run missing = bench.run({"/c0", "get", "snapdump", "id=9"});
    EXPECT_EQ(missing.exitCode, 255);
    EXPECT_EQ(missing.status["Description"], "Failed to get snapdump data.");
    EXPECT_EQ(missing.data["Snapdump Info"],
              json::parse(R"([{"ID":9,"Status":"Failed","ErrType":"CLI","ErrCd":255,
                               "Msg":"Could not find requested snapdump"}])"));

    // The controller takes the snapdump at its clock under the lowest free id.
    maint::Run taken = bench.run({"/c0", "get", "snapdump", "ondemand", "pf=0-1", "force"});
    EXPECT_EQ(taken.exitCode, 0);
    json row = okRow(3);
    row["Msg"] = "Success on PFs - 0, 1";
    EXPECT_EQ(taken.data["OnDemand Snapdump Info"], json::array({row}));
    // 40000 bytes are more than one piece of 32768, so the on-demand form must join pieces too.
    EXPECT_EQ(bench.system().dir().read(fileName(3, "20261202093000")), snapdumpBytes(3, 40000));
    maint::Run listed = bench.run({"/c0", "show", "snapdump"});
    EXPECT_EQ(listed.data["SnapDump Details"].size(), 6u);
    // The new snapdump comes last although its id is 3. In order of id, row 5 would be id 6, whose
    // trigger is Firmware.
    EXPECT_EQ(listed.data["SnapDump Details"][5]["Trigger Type"], "OnDemand");

    maint::Run tty = bench.run({"/c0", "get", "snapdump", "ondemand", "ExtTty", "force"});
    EXPECT_EQ(tty.exitCode, 0);
    // Without this, an empty log would let the loop below pass without having checked a request.
    ASSERT_FALSE(tty.requests.empty());
    for (const json& q : tty.requests) {
        // The kind is tested first because && stops there: a request of another kind may have no
        // opcode, and [] on a const json needs the member to exist.
        if (q.value("kind", "") == "dcmd" && q["opcode"] == "0x010E0600") {
            // The exit code does not show whether the option was passed on, so it is looked for in
            // the request, at characters 8 and 9 of the logged mbox text.
            EXPECT_EQ(q["mbox"].get<std::string>().substr(8, 2), "02");
        }
    }
}

// Follows the enhanced parameters on one bench: set, seen in the state, deleted, gone from the
// state. Deleting them takes no force, while the stored snapdumps are deleted with it. The last
// view then proves that the list is empty.
TEST(SnapdumpCmd, EnhancedCollectionSetAndDeleted)
{
    Bench bench(maint::state());
    bench.system().dir().write("debug.bin", std::string(300, 'd'));
    maint::Run set = bench.run({"/c0", "set", "snapdump", "faultcode=0x1A", "debugfile=debug.bin"});
    EXPECT_EQ(set.exitCode, 0);
    EXPECT_EQ(set.status["Description"], "Enhanced snapdump parameters set successful.");
    // The fault code is read as hexadecimal, 0x1A being 26, and the size stored is that of
    // debug.bin, 300 bytes.
    EXPECT_EQ(bench.stateNow()["controllers"][0]["snapdump"]["enhanced"], json({{"faultCode", 26}, {"dataSize", 300}}));

    maint::Run del = bench.run({"/c0", "delete", "snapdump", "enhanced"});
    EXPECT_EQ(del.exitCode, 0);
    EXPECT_EQ(del.status["Description"], "Enhanced snapdump delete successful.");
    EXPECT_FALSE(bench.stateNow()["controllers"][0]["snapdump"].contains("enhanced"));

    maint::Run all = bench.run({"/c0", "delete", "snapdump", "force"});
    EXPECT_EQ(all.exitCode, 0);
    EXPECT_EQ(all.status["Description"], "Snapdump deleted successfully.");
    EXPECT_EQ(bench.run({"/c0", "show", "snapdump"}).status["Description"], "No Snapdumps present.");
}

TEST(SnapdumpCmd, RefusalsSendNothing)
{
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int exitCode;
        const char* description;
        const char* rowMessage;
    };
    // id=256 is the first value above the range, and pf=2 the first function beyond the 0-1 that
    // GetByIdAndOnDemand uses on the same controller. 0x123456789 has nine digits, one too many.
    // It is refused before the debug file matters: x was not written, yet the message is about the
    // code.
    const Case cases[] = {
        {"id above 255", {"/c0", "get", "snapdump", "id=256"}, 255, "Snapdump Id is out of range.", nullptr},
        {"on demand without force", {"/c0", "get", "snapdump", "ondemand"}, 255,
         "This operation impacts Host I/Os. Use 'force' option to confirm.", nullptr},
        {"a function the controller does not have", {"/c0", "get", "snapdump", "ondemand", "pf=2", "force"}, 255,
         "Invalid PF ID value 2", nullptr},
        {"functions on a controller that cannot take them", {"/c1", "get", "snapdump", "ondemand", "pf=0", "force"},
         255, "Failed to get snapdump data.", "Function specific snapdump is not supported."},
        {"delete without force", {"/c0", "delete", "snapdump"}, 255,
         "This command deletes snapdumps on Controller, use 'force' option to confirm.", nullptr},
        {"delete on a controller that cannot", {"/c1", "delete", "snapdump", "force"}, 255, "None",
         "Delete snapdump is not supported."},
        {"a fault code wider than 32 bits", {"/c0", "set", "snapdump", "faultcode=0x123456789", "debugfile=x"}, 255,
         "Invalid fault code. It should be a hexadecimal value of at most 8 digits.", nullptr},
    };
    for (const Case& c : cases) {
        Bench bench(maint::state());
        maint::Run r = bench.run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what;
        EXPECT_EQ(r.status["Status"], "Failure") << c.what;
        EXPECT_EQ(r.status["Description"], c.description) << c.what;
        if (c.rowMessage) {
            ASSERT_EQ(r.details.size(), 1u) << c.what;
            EXPECT_EQ(r.details[0]["ErrMsg"], c.rowMessage) << c.what;
        }
        // 0x010E0300, which reads the list, is not among these, so the test makes no claim about
        // that read.
        for (const char* op : {"0x010E0400", "0x010E0500", "0x010E0600", "0x010E0700", "0x010E0800"})
            EXPECT_EQ(maint::count(r.requests, op), 0u) << c.what << " " << op;
    }
}

// No snapdump stored is a success with exit code 0; no support for snapdumps is a failure with
// 255, whichever of show, get or delete asks. In both, none of the listed requests may go out.
TEST(SnapdumpCmd, FormsThatEndBeforeAnySnapdumpRequest)
{
    // Takes the support away while the fixture's five snapdumps stay in the state, so the refusal
    // cannot come from an empty list.
    const auto noSnapdumps = [](json& s) { s["controllers"][0]["staticInfo"]["supportSnapdump"] = false; };
    struct Case {
        const char* what;
        std::function<void(json&)> edit;
        std::vector<std::string> args;
        int exitCode;
        const char* status;
        const char* description;
    };
    const Case cases[] = {
        {"get all with none stored", nullptr, {"/c1", "get", "snapdump", "all"}, 0, "Success",
         "No Snapdumps present."},
        {"show without support", noSnapdumps, {"/c0", "show", "snapdump"}, 255, "Failure", "Snapdump not supported."},
        {"get without support", noSnapdumps, {"/c0", "get", "snapdump", "all"}, 255, "Failure",
         "Snapdump not supported."},
        {"delete without support", noSnapdumps, {"/c0", "delete", "snapdump", "force"}, 255, "Failure",
         "Snapdump not supported."},
    };
    for (const Case& c : cases) {
        Bench bench(maint::state(c.edit));
        maint::Run r = bench.run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what;
        EXPECT_EQ(r.status["Status"], c.status) << c.what;
        EXPECT_EQ(r.status["Description"], c.description) << c.what;
        for (const char* op : {"0x010E0400", "0x010E0500", "0x010E0600", "0x010E0700", "0x010E0800"})
            EXPECT_EQ(maint::count(r.requests, op), 0u) << c.what << " " << op;
    }

    // A debug file stands for the confirmation: no force needed on demand.
    Bench bench(maint::state());
    bench.system().dir().write("debug.bin", std::string(64, 'd'));
    maint::Run r = bench.run({"/c0", "get", "snapdump", "ondemand", "debugfile=debug.bin"});
    EXPECT_EQ(r.exitCode, 0);
    // The request count proves that a snapdump was really asked for: exit code 0 alone also comes
    // from a get that finds nothing stored.
    EXPECT_EQ(maint::count(r.requests, "0x010E0600"), 1u);
}

TEST(SnapdumpCmd, SetWithUnusableDebugFiles)
{
    Bench bench(maint::state());
    bench.system().dir().write("empty.bin", "");
    // One byte over the limit of 65527 named in the message, so the edge itself is tested, not
    // just some large size.
    bench.system().dir().write("big.bin", std::string(65528, 'x'));
    const struct {
        const char* file;
        const char* message;
    } cases[] = {{"missing.bin", "Reading File failed."},
                 {"empty.bin", "Empty File given."},
                 // Its record would travel cut short: refused before sending.
                 {"big.bin", "File big.bin is too large: at most 65527 bytes are accepted."}};
    for (const auto& c : cases) {
        maint::Run r = bench.run({"/c0", "set", "snapdump", "faultcode=1", std::string("debugfile=") + c.file});
        EXPECT_EQ(r.exitCode, 1) << c.file;
        EXPECT_EQ(r.status["Description"], "Failed to set snapdump data.") << c.file;
        EXPECT_EQ(r.data["Enhanced Snapdump Status"],
                  json::array({{{"Prop", "Enhanced Snapdump"}, {"Status", "Failed"}, {"ErrType", "CLI"},
                                {"ErrCd", 255}, {"ErrMsg", c.message}}}))
            << c.file;
        EXPECT_EQ(maint::count(r.requests, "0x010E0700"), 0u) << c.file;
    }
}

TEST(SnapdumpCmd, InjectedFailures)
{
    // The third of five snapdumps cannot be read: the others are written.
    Bench bench(maint::state([](json& s) {
        // The status is given as text and is 139 in decimal. The fault is bound to id 2, so the
        // reads of the other four snapdumps are answered as usual.
        s["controllers"][0]["faults"] = {{{"dcmd", "0x010E0400"}, {"snapdumpId", 2}, {"fwStatus", "0x8B"}}};
    }));
    maint::Run r = bench.run({"/c0", "get", "snapdump", "all"});
    // Ids 5 and 6 are copied well after the failure, yet the command keeps the failed read's
    // status as its exit code.
    EXPECT_EQ(r.exitCode, 0x8B);
    EXPECT_EQ(r.status["Status"], "Failure");
    json rows = json::array({okRow(0), okRow(1),
                             {{"ID", 2}, {"Status", "Failed"}, {"ErrType", "DCMD"}, {"ErrCd", 0x8B},
                              {"Msg", "The requested operation cannot be completed because snapdump is not present"}},
                             okRow(5), okRow(6)});
    EXPECT_EQ(r.data["Snapdump Info"], rows);
    EXPECT_FALSE(bench.system().dir().exists(fileName(2, "20261201053000")));
    EXPECT_TRUE(bench.system().dir().exists(fileName(6, "20261202082640")));

    // Pieces that carry no data, or more than was asked for, or that claim
    // more than arrived, fail the copy instead of stalling it, overrunning
    // the buffer or writing what never came: the command names the piece's
    // read, with why, and exits with its status (9, the data's length; the
    // library's own for a piece claiming more than arrived, 255 as its low
    // byte is 0).
    const char* const invalid = "Snapdump data returned by the controller is not valid.";
    const char* const noData = "The firmware's answer did not carry the data asked for.";
    // A full piece carries 32776 bytes, 8 more than the 32768 of data in it. So a claim of 8
    // leaves no data, and 32777 is one byte too many. 8000 is within those bounds, but snapdump 1
    // has 4096 bytes of data, so no more than 4104 arrive.
    const struct {
        unsigned claimed;
        int exitCode;
        const char* why;
    } odds[] = {{0u, 9, invalid}, {8u, 9, invalid}, {32777u, 9, invalid}, {8000u, 255, noData}};
    for (const auto& o : odds) {
        const unsigned claimed = o.claimed;
        Bench odd(maint::state([&](json& s) {
            s["controllers"][0]["faults"] = {
                {{"dcmd", "0x010E0400"}, {"snapdumpId", 1}, {"availableSizeInBytes", claimed}}};
        }));
        maint::Run c = odd.run({"/c0", "get", "snapdump", "id=1"});
        EXPECT_EQ(c.exitCode, o.exitCode) << claimed;
        EXPECT_EQ(c.status["Description"],
                  std::string("Failed to get snapdump data. Could not read a snapdump (0x010E0400): ") + o.why)
            << claimed;
        EXPECT_EQ(c.data["Snapdump Info"][0]["Msg"], "Could not retrieve requested snapdump data") << claimed;
        // One request shows that the copy gives up on the first bad piece and neither repeats it
        // nor goes on.
        EXPECT_EQ(maint::count(c.requests, "0x010E0400"), 1u) << claimed;
        EXPECT_FALSE(odd.system().dir().exists(fileName(1, "0x5265c0"))) << claimed;
    }
}

// A copy that fails after some pieces arrived never destroys the file an
// earlier copy left: pieces that claim one byte less than they carry move
// the copy on by that much, until the last piece claims more than arrived.
// The file of 70,000 bytes stays as it was (or absent), and nothing is left
// beside it; the copy that reads whole then replaces it.
TEST(SnapdumpCmd, AFailedCopyLeavesTheFileOfAnEarlierCopyAsItWas)
{
    const std::string name = fileName(0, "20261128041507");
    // A claim of 32775 counts for 32767 bytes of data. Two pieces bring the copy to 65534 of 70000
    // bytes; the third has 4466 left, so 4474 arrive while 32775 are claimed, and the copy fails
    // there. Hence the three requests expected below.
    const json fault = {{"dcmd", "0x010E0400"}, {"snapdumpId", 0}, {"availableSizeInBytes", 32775}};
    // The same failure reads differently in the two forms: get all puts the reason in the row as
    // DCMD, while id=0 gives a general CLI text in the row and the reason in the description.
    const json failedRow = {{"ID", 0}, {"Status", "Failed"}, {"ErrType", "DCMD"}, {"ErrCd", 255},
                            {"Msg", "The firmware's answer did not carry the data asked for."}};
    for (const bool planted : {true, false}) {
        SCOPED_TRACE(planted ? "a file already there" : "no file");
        Bench bench(maint::state([&](json& s) { s["controllers"][0]["faults"] = {fault}; }));
        const vttest::TempDir& dir = bench.system().dir();
        if (planted)
            dir.write(name, "yesterday's snapdump");
        const std::vector<std::string> before = dir.names();

        maint::Run one = bench.run({"/c0", "get", "snapdump", "id=0"});
        EXPECT_EQ(one.exitCode, 255);
        EXPECT_EQ(one.status["Status"], "Failure");
        EXPECT_EQ(one.status["Description"], "Failed to get snapdump data. Could not read a snapdump (0x010E0400): "
                                             "The firmware's answer did not carry the data asked for.");
        EXPECT_EQ(one.data["Snapdump Info"],
                  json::parse(R"([{"ID":0,"Status":"Failed","ErrType":"CLI","ErrCd":255,
                                   "Msg":"Could not retrieve requested snapdump data"}])"));
        EXPECT_EQ(maint::count(one.requests, "0x010E0400"), 3u);
        EXPECT_EQ(dir.exists(name), planted);
        if (planted) {
            EXPECT_EQ(dir.read(name), "yesterday's snapdump");
        }
        std::vector<std::string> after = dir.names();
        after.erase(std::remove(after.begin(), after.end(), "requests.log"), after.end());
        std::vector<std::string> expected = before;
        // The run leaves these two files of its own. They are added just when missing, since a
        // name listed twice would not match the directory.
        for (const char* own : {"marnexa2.log", "state.json.lock"})
            if (std::find(expected.begin(), expected.end(), own) == expected.end())
                expected.push_back(own);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(after, expected);

        maint::Run all = bench.run({"/c0", "get", "snapdump", "all"});
        EXPECT_EQ(all.exitCode, 255);
        EXPECT_EQ(all.status["Description"], "Failed to get snapdump data.");
        EXPECT_EQ(all.data["Snapdump Info"], json::array({failedRow, okRow(1), okRow(2), okRow(5), okRow(6)}));
        EXPECT_EQ(dir.exists(name), planted);
        if (planted) {
            EXPECT_EQ(dir.read(name), "yesterday's snapdump");
        }
        EXPECT_EQ(dir.read(fileName(6, "20261202082640")), snapdumpBytes(6, 65536));
    }

    // Without the fault the same copy must replace the old file, which shows that the protection
    // does not simply refuse an existing name.
    Bench clean(maint::state());
    clean.system().dir().write(name, "yesterday's snapdump");
    EXPECT_EQ(clean.run({"/c0", "get", "snapdump", "id=0"}).exitCode, 0);
    EXPECT_EQ(clean.system().dir().read(name), snapdumpBytes(0, 70000));
}

// A snapdump list whose header does not fit what arrived (elements larger
// than the answer, smaller than an entry, fewer placed than claimed with
// room for all, more placed than claimed) is a failed read of the list
// naming it: no row, no file, and the list's status as the exit status.
TEST(SnapdumpCmd, AListThatIsNoListFailsTheReadNamingIt)
{
    // Each claim names the header fields to falsify. In the last one 65535 * 65535 is
    // 4,294,836,225, more than a signed 32-bit number holds, so a size check done in such a type
    // would go wrong.
    const json claims[] = {
        {{"arrayCount", 2}, {"arrayElement", 4096}}, {{"arrayCount", 2}, {"arrayElement", 1}},
        {{"arrayCount", 1}, {"arrayElement", 16}},   {{"arrayCount", 200}},
        {{"arrayCount", 0}},
        {{"arrayCount", 65535}, {"arrayElement", 65535}},
    };
    for (const json& claim : claims) {
        SCOPED_TRACE(claim.dump());
        Bench bench(maint::state([&](json& s) {
            json fault = claim;
            fault["dcmd"] = "0x010E0300";
            s["controllers"][0]["faults"] = json::array({fault});
        }));
        const std::string read = "Could not read the snapdump list (0x010E0300)";
        maint::Run shown = bench.run({"/c0", "show", "snapdump"});
        EXPECT_EQ(shown.exitCode, 9) << shown.out;
        EXPECT_EQ(shown.status["Description"], "Failed to get snapdump information.");
        EXPECT_EQ(shown.data, json::object());
        ASSERT_EQ(shown.details.size(), 1u) << shown.out;
        // The row names the read and why it could not be read.
        const std::string message = shown.details[0]["ErrMsg"];
        // rfind with position 0 tests for a prefix. The reason after the colon is left open here
        // and held against the answer of get below.
        EXPECT_EQ(message.rfind(read + ": ", 0), 0u) << message;

        maint::Run got = bench.run({"/c0", "get", "snapdump", "all"});
        EXPECT_EQ(got.exitCode, 9) << got.out;
        // The message is looked for in the whole output, so its place may differ from that in
        // show, but its text may not.
        EXPECT_NE(got.out.find(message), std::string::npos) << got.out;
        EXPECT_EQ(maint::count(got.requests, "0x010E0400"), 0u);
    }
}

// A link, FIFO or second name under a snapdump's file name is not written
// through: that snapdump fails with its row, the others are written, and
// the command fails.
TEST(SnapdumpCmd, NamesTakenByPlantsAreRefused)
{
    const std::string planted = fileName(1, "0x5265c0");
    for (const e2e::PlantKind& plant : e2e::kFilePlants) {
        SCOPED_TRACE(plant.name);
        const std::string unwritten = "Could not write " + planted + ": " + e2e::refusalReason(plant.kind);
        json refused = {{"ID", 1}, {"Status", "Failed"}, {"ErrType", "CLI"}, {"ErrCd", 255}, {"Msg", unwritten}};
        Bench bench(maint::state());
        const vttest::TempDir& dir = bench.system().dir();
        e2e::plantFile(dir, planted, plant.kind);
        maint::Run all = bench.run({"/c0", "get", "snapdump", "all"});
        EXPECT_EQ(all.exitCode, 255);
        EXPECT_EQ(all.status["Status"], "Failure");
        EXPECT_EQ(all.data["Snapdump Info"], json::array({okRow(0), refused, okRow(2), okRow(5), okRow(6)}));
        // In get all a failed write is named in the description, while a failed read leaves the
        // bare first sentence, as AFailedCopyLeavesTheFileOfAnEarlierCopyAsItWas expects.
        EXPECT_EQ(all.status["Description"], "Failed to get snapdump data. " + unwritten + ".");
        EXPECT_EQ(dir.read(fileName(6, "20261202082640")), snapdumpBytes(6, 65536));
        e2e::expectUntouched(dir, planted, plant.kind);

        maint::Run one = bench.run({"/c0", "get", "snapdump", "id=1"});
        EXPECT_EQ(one.exitCode, 255);
        // For a failed write the row of the single form gives the reason itself, not the general
        // text it has for a failed read.
        EXPECT_EQ(one.data["Snapdump Info"][0]["Msg"], unwritten);
        EXPECT_EQ(one.status["Description"], "Failed to get snapdump data. " + unwritten + ".");
        e2e::expectUntouched(dir, planted, plant.kind);
    }
}

}  // namespace
