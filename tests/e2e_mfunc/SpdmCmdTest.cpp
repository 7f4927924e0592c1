// "/cx show|export|import|get|set security spdm" on functions.json: two slot
// groups of four slots over SPDM 1.1 and 1.2, the first slot holding a
// write-once chain. Files are compared byte for byte with the emulated
// firmware's slots.
#include "tests/e2e_maintenance/MaintenanceRun.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using maint::Bench;
using maint::json;

// `edit` changes the freshly loaded document before it is returned, so each test shapes its own
// state and none leaks into the next. The default null function tests false, which returns the
// fixture as it is.
json spdmFunctions(const std::function<void(json&)>& edit = nullptr)
{
    json s = e2e::fixture("functions.json");
    if (edit)
        edit(s);
    return s;
}

// Hands out a reference into the caller's document, so an assignment through it in an `edit`
// function changes the state the bench starts from. The reference lives no longer than `s`.
json& psec(json& s) { return s["controllers"][0]["platformSecurity"]; }

// Gives two lower-case digits per byte, high half first, to match the form in which the emulator's
// state keeps a chain: the byte 0x1F becomes "1f".
std::string hexOf(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The bytes are taken as unsigned because a signed char of 0xA0 would be negative, and so
    // would the index its shift gives into `digits`.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The emulator's record of one slot (null when it holds nothing).
json slotState(const Bench& bench, int group, int slot)
{
    // A local, non-const copy, since `psec` takes a mutable reference. A state without "slots"
    // yields an empty list and falls through to the null at the end; a match is returned by value,
    // as the copy ends with this function.
    json st = bench.stateNow();
    for (const json& e : psec(st).value("slots", json::array()))
        if (e["slotGroup"] == group && e["slot"] == slot)
            return e;
    return json();
}

// Asks the command itself, where `slotState` looks into the emulator, so a test can check what a
// user is told apart from what is stored. The result is an array of rows, hence the `[0]` at
// callers that want one member.
json slotRow(const Bench& bench, int group, int slot)
{
    maint::Run r = bench.run({"/c0", "show", "security", "spdm", "slotgroup=" + std::to_string(group),
                              "slot=" + std::to_string(slot)});
    EXPECT_EQ(r.exitCode, 0);
    return r.data["Slot Status Details"];
}

TEST(SpdmCmd, ShowSummaryAndOneSlot)
{
    Bench bench(spdmFunctions());
    maint::Run r = bench.run({"/c0", "show", "security", "spdm"});
    EXPECT_EQ(r.exitCode, 0);
    const json& d = r.data["Security Protocol Details"];
    EXPECT_EQ(d["Security Protocol"], "SPDM-1.1.0,1.2.0");
    EXPECT_EQ(d["Certificate provisioning mode"], "Not Fully configured");
    EXPECT_EQ(d["SlotGroup Count"], 2);
    EXPECT_EQ(d["Authentication Sessions Required"], "Yes");
    EXPECT_EQ(d["Measurement Algorithms"],
              json::parse(R"([{"ID":0,"Specification":"DMTF","Algorithm":"TPM_ALG_SHA_384"}])"));
    EXPECT_EQ(d["Certificate Algorithms"][0],
              json::parse(R"({"SlotGroup No":0,"Base Algorithm":"TPM_ALG_ECDSA_ECC_NIST_P384",
                              "Hash Algorithm":"TPM_ALG_SHA_384"})"));
    // Two groups of four slots. This has to be an ASSERT: the next check indexes row 1 of a const
    // document, which must exist.
    ASSERT_EQ(d["Slot Status Details"].size(), 8u);
    // Row 1 is slot 1 of group 0, so the rows run through a group's slots first. The summary names
    // its members differently from the slot query and keeps the algorithms of an empty slot as
    // "-".
    EXPECT_EQ(d["Slot Status Details"][1],
              json::parse(R"({"SlotGroup No":0,"Slot No":1,"Empty":"Yes","WriteOnce":"No","Base Algorithm":"-",
                              "Hash Algorithm":"-"})"));

    EXPECT_EQ(slotRow(bench, 0, 0), json::parse(R"([{"SlotGroup":0,"Slot":0,"Is Empty":"No","Write Once":"Yes",
        "Base Algorithm":"TPM_ALG_ECDSA_ECC_NIST_P384","Hash Algorithm":"TPM_ALG_SHA_384"}])"));
    // An empty slot has no algorithm members in the slot query.
    EXPECT_EQ(slotRow(bench, 1, 3), json::parse(R"([{"SlotGroup":1,"Slot":3,"Is Empty":"Yes","Write Once":"No"}])"));

}

TEST(SpdmCmd, ProtocolWithoutDetailsAndControllersWithoutSupport)
{
    // The whole object is compared, so any detail still printed beside the protocol would fail the
    // test. The versions stay listed even when the protocol is "None".
    Bench none(spdmFunctions([](json& s) { psec(s)["protocol"] = 0; psec(s)["provisioningMode"] = 0; }));
    maint::Run r = none.run({"/c0", "show", "security", "spdm"});
    EXPECT_EQ(r.data["Security Protocol Details"], json::parse(R"({"Security Protocol":"None-1.1.0,1.2.0"})"));

    Bench off(spdmFunctions([](json& s) { s["controllers"][0]["staticInfo"]["supportPlatformSecurity"] = false; }));
    r = off.run({"/c0", "show", "security", "spdm"});
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.status["Description"], "Platform security is not supported");
}

TEST(SpdmCmd, SlotGroupAndSlotChecksAndTheForceGuard)
{
    Bench bench(spdmFunctions());
    // The row with slotgroup=2 and slot=9 is out of range in both and must name the group, which
    // fixes the order of the checks. The value 256 would become a valid 0 if cut to eight bits
    // before its range is checked.
    struct Case {
        std::vector<std::string> args;
        const char* description;
    } cases[] = {
        {{"show", "security", "spdm", "slotgroup=256", "slot=0"}, "Invalid Slotgroup"},
        {{"show", "security", "spdm", "slotgroup=2", "slot=9"}, "Invalid Slotgroup"},
        {{"show", "security", "spdm", "slotgroup=1", "slot=4"}, "Invalid Slot"},
        {{"show", "security", "spdm", "slotgroup=0", "slot=256"}, "Invalid Slot"},
        {{"get", "security", "spdm", "slotgroup=2", "slot=0", "file=x"}, "Invalid Slotgroup"},
        {{"set", "security", "spdm", "slotgroup=0", "slot=1", "invalidate"},
         "This is a destructive command and invalidates the slot. Please use 'force' option to confirm."},
    };
    for (Case& c : cases) {
        // The controller goes in front of every row, which moves the slotgroup argument to index
        // 4, the one the failure messages print.
        c.args.insert(c.args.begin(), "/c0");
        maint::Run r = bench.run(c.args);
        EXPECT_EQ(r.exitCode, 255) << c.args[4];
        EXPECT_EQ(r.status["Description"], c.description) << c.args[4];
        EXPECT_EQ(maint::count(r.requests, "0x01060500"), 0u);
    }
}

// The steps share one bench and build on each other: slot 1 of group 0 starts empty, the import
// fills it, the read returns what was imported and the invalidation empties it again. Reordering
// them breaks the later checks.
TEST(SpdmCmd, ExportImportReadAndInvalidateASlot)
{
    Bench bench(spdmFunctions());
    const vttest::TempDir& dir = bench.system().dir();
    // Leading blanks, a trailing blank and CR LF around the subject; a
    // second line that is not read.
    dir.write("subject.txt", "  CN=host1, O=Example \r\nCN=ignored\n");
    maint::Run exported = bench.run({"/c0", "export", "security", "spdm", "slotgroup=0", "slot=1",
                                     "subject=" + dir.file("subject.txt"), "file=" + dir.file("csr.der")});
    EXPECT_EQ(exported.exitCode, 0);
    EXPECT_EQ(exported.status["Description"], "Export Certificate Signing Request");
    // Only the ends of the subject are trimmed: the blank after the comma stays.
    EXPECT_EQ(dir.read("csr.der"), "CSR slotgroup=0 slot=1 subject=CN=host1, O=Example");

    // The size limit: 4096 bytes are taken, one more is refused unsent.
    dir.write("big.der", std::string(4097, 'x'));
    maint::Run big = bench.run({"/c0", "import", "security", "spdm", "slotgroup=0", "slot=1",
                                "file=" + dir.file("big.der")});
    EXPECT_EQ(big.exitCode, 255);
    EXPECT_EQ(big.status["Description"], "File size is more than 4096 bytes");
    EXPECT_EQ(maint::count(big.requests, "0x01060300"), 0u);

    // Exactly the largest size taken. As 31 is odd, any 256 bytes in a row hold every byte value
    // once, so the chain includes zeros (the first at i = 231), CR and LF, and a copy that stops
    // at or translates one of them shows up.
    std::string chain(4096, '\0');
    for (size_t i = 0; i < chain.size(); ++i)
        chain[i] = static_cast<char>(i * 31 + 7);
    dir.write("chain.der", chain);
    maint::Run imported = bench.run({"/c0", "import", "security", "spdm", "slotgroup=0", "slot=1",
                                     "file=" + dir.file("chain.der")});
    EXPECT_EQ(imported.exitCode, 0);
    EXPECT_EQ(imported.status["Description"], "Import Certificate Chain");
    // Checked against the emulator's record, not by reading back, so that an error shared by
    // import and get cannot cancel itself out.
    EXPECT_EQ(slotState(bench, 0, 1)["chain"], hexOf(chain));

    maint::Run read = bench.run({"/c0", "get", "security", "spdm", "slotgroup=0", "slot=1",
                                 "file=" + dir.file("read.der")});
    EXPECT_EQ(read.exitCode, 0);
    EXPECT_EQ(dir.read("read.der"), chain);
    EXPECT_EQ(slotRow(bench, 0, 1)[0]["Is Empty"], "No");

    maint::Run invalidated = bench.run({"/c0", "set", "security", "spdm", "slotgroup=0", "slot=1", "invalidate",
                                        "force"});
    EXPECT_EQ(invalidated.exitCode, 0);
    EXPECT_EQ(invalidated.status["Description"], "Invalidate Slot Certificate Chain");
    EXPECT_EQ(slotRow(bench, 0, 1)[0]["Is Empty"], "Yes");

    // The write-once slot keeps its chain: the firmware's refusal is shown.
    maint::Run sealed = bench.run({"/c0", "set", "security", "spdm", "slotgroup=0", "slot=0", "invalidate", "force"});
    EXPECT_NE(sealed.exitCode, 0);
    EXPECT_EQ(slotRow(bench, 0, 0)[0]["Is Empty"], "No");
}

TEST(SpdmCmd, SubjectAndFileRefusals)
{
    Bench bench(spdmFunctions());
    const vttest::TempDir& dir = bench.system().dir();
    // The slot and the command stay fixed and only the two paths vary, so a different outcome
    // comes from the files.
    auto exportWith = [&](const std::string& subject, const std::string& file) {
        return bench.run({"/c0", "export", "security", "spdm", "slotgroup=0", "slot=2", "subject=" + subject,
                          "file=" + file});
    };
    maint::Run missing = exportWith(dir.file("nosuch.txt"), dir.file("csr.der"));
    EXPECT_EQ(missing.exitCode, 255);
    EXPECT_EQ(missing.status["Description"], "Subject file not found");
    EXPECT_FALSE(dir.exists("csr.der"));

    // A blank subject is still sent; this firmware refuses it, and no file
    // is left behind.
    dir.write("blank.txt", "   \n");
    maint::Run blank = exportWith(dir.file("blank.txt"), dir.file("csr.der"));
    EXPECT_NE(blank.exitCode, 0);
    EXPECT_EQ(maint::count(blank.requests, "0x01060200"), 1u);
    EXPECT_FALSE(dir.exists("csr.der"));

    // Slot 0 holds a chain, so there is data to write and the failure is that of the output path.
    maint::Run noDir = bench.run({"/c0", "get", "security", "spdm", "slotgroup=0", "slot=0",
                                  "file=" + dir.file("no/such/dir/x.der")});
    EXPECT_EQ(noDir.exitCode, 255);
    EXPECT_EQ(noDir.status["Description"], "Cannot open file to write CSR data. Could not write " +
                                               dir.file("no/such/dir/x.der") + ": No such file or directory.");

    maint::Run noFile = bench.run({"/c0", "import", "security", "spdm", "slotgroup=0", "slot=2",
                                   "file=" + dir.file("absent.der")});
    EXPECT_EQ(noFile.exitCode, 255);
    EXPECT_EQ(noFile.status["Description"], "Failed to open the file");
}

// A chain or signing request is written exactly as it arrived: a record
// claiming more than arrived (12 bytes more, or more than any record holds)
// or nothing at all is a failed read that writes no file and leaves an
// existing one as it was; a claim within what arrived writes that many bytes.
TEST(SpdmCmd, AFileHoldsExactlyWhatTheAnswerCarried)
{
    // The bench is a temporary that ends with this statement; `chain` is a copy of its own and
    // outlives it, as hex text of two digits per byte.
    const std::string chain = slotState(Bench(spdmFunctions()), 0, 0)["chain"];
    ASSERT_EQ(chain.size(), 24u);   // 12 bytes
    const std::string csr = "CSR slotgroup=0 slot=1 subject=CN=host1";   // 39 bytes
    // The refused claims 24 and 51 are 12 bytes more than the 12 and 39 that arrive. A claim of 11
    // is within them and must give a file one byte short of the chain, while 0 is a failure and
    // not an empty file.
    struct Case {
        const char* opcode;   // the read whose record claims `claimed` bytes
        uint64_t claimed;
        bool taken;
    } cases[] = {
        {"0x01060400", 24, false}, {"0x01060400", 1000000, false}, {"0x01060400", 0, false},
        {"0x01060400", 12, true},  {"0x01060400", 11, true},       {"0x01060200", 51, false},
        {"0x01060200", 0, false},  {"0x01060200", 39, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.opcode) + " claims " + std::to_string(c.claimed));
        // The fault is part of the starting state, so each case needs a bench of its own.
        Bench bench(spdmFunctions([&](json& s) {
            s["controllers"][0]["faults"].push_back({{"dcmd", c.opcode}, {"availableSizeInBytes", c.claimed}});
        }));
        const vttest::TempDir& dir = bench.system().dir();
        const bool exporting = std::string(c.opcode) == "0x01060200";
        dir.write("subject.txt", "CN=host1\n");
        auto run = [&](const std::string& file) {
            if (!exporting)
                return bench.run({"/c0", "get", "security", "spdm", "slotgroup=0", "slot=0", "file=" + dir.file(file)});
            return bench.run({"/c0", "export", "security", "spdm", "slotgroup=0", "slot=1",
                              "subject=" + dir.file("subject.txt"), "file=" + dir.file(file)});
        };
        // The old content must survive a refused answer, so the output may not be emptied before
        // the claim has been checked.
        dir.write("old.der", "previous");
        maint::Run r = run("old.der");
        EXPECT_EQ(maint::count(r.requests, c.opcode), 1u);
        if (c.taken) {
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_EQ(r.status["Status"], "Success");
            const std::string file = dir.read("old.der");
            EXPECT_EQ(file.size(), c.claimed);
            EXPECT_EQ(file, exporting ? csr : file);
            // A claim of 11 bytes compares the first 22 of the chain's 24 hex digits.
            if (!exporting) {
                EXPECT_EQ(hexOf(file), chain.substr(0, 2 * c.claimed));
            }
            continue;
        }
        EXPECT_EQ(r.exitCode, 255);
        EXPECT_EQ(r.status["Status"], "Failure");
        EXPECT_EQ(r.status["Description"], "The firmware's answer did not carry the data asked for.");
        EXPECT_EQ(dir.read("old.der"), "previous");
        // The second run meets the same fault with no file in place, which shows that a failed
        // read creates none.
        EXPECT_EQ(run("new.der").exitCode, 255);
        EXPECT_FALSE(dir.exists("new.der"));
    }
}

TEST(SpdmCmd, AFailedSummaryIsReported)
{
    Bench bench(spdmFunctions([](json& s) {
        s["controllers"][0]["faults"].push_back({{"dcmd", "0x01060100"}, {"fwStatus", 3}});
    }));
    maint::Run r = bench.run({"/c0", "show", "security", "spdm"});
    // The exit code is the firmware's status from the fault, unlike the 255 of the tool's own
    // refusals.
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.status["Status"], "Failure");
    EXPECT_FALSE(r.data.contains("Security Protocol Details"));
    // The fault is on the summary request alone, yet the read of a slot ends with the same status:
    // it depends on the summary and stops when that fails.
    EXPECT_EQ(bench.run({"/c0", "get", "security", "spdm", "slotgroup=0", "slot=0",
                         "file=" + bench.system().dir().file("x.der")})
                  .exitCode,
              3);
}

}  // namespace
