// A full disk: every file the program writes is whole or left as it was
// (yesterday's file byte for byte, or none), and each one it could not
// write is told as a write with the system's reason, never as a failed
// read, a failed upload or "None".
#include "tests/e2e/E2eSupport.h"
#include "tests/e2e/FullDisk.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

const char kNoSpace[] = ": No space left on device";

// The listings print the host's clock: two runs differ only there.
std::string withoutClock(const std::string& text)
{
    static const std::regex clock("[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}");
    return std::regex_replace(text, clock, "<clock>");
}

bool isListing(const std::string& name)
{
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0 &&
           (name.find("show_all.txt") != std::string::npos || name.find("phy_info.txt") != std::string::npos);
}

// The bundle of maintenance.json on a disk with room.
std::map<std::string, std::string> roomyBundle()
{
    e2e::System system(e2e::fixture("maintenance.json"));
    const vttest::RunResult r = system.run("marnexa2", {"get", "otc"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    std::map<std::string, std::string> files;
    for (const char* folder : {"cli_logs/0-HBA", "cli_logs/1-HBA"})
        for (const std::string& name : system.dir().names(folder))
            files[std::string(folder) + "/" + name] = system.dir().read(std::string(folder) + "/" + name);
    files["cli_logs/driver_logs.txt"] = system.dir().read("cli_logs/driver_logs.txt");
    return files;
}

// The bundle on a full disk, with yesterday's listing (29 bytes) and
// firmware image there or not, and with no byte or one page free: each
// piece is whole (a listing appended whole to yesterday's) or as it was,
// nothing else is left, and each piece not written is named with the
// reason in the status, never passed over.
TEST(FullDisk, TheBundlesPiecesAreWholeOrAsTheyWereAndEachUnwrittenOneIsNamed)
{
    const std::map<std::string, std::string> roomy = roomyBundle();
    ASSERT_EQ(roomy.count("cli_logs/0-HBA/phy_info.txt"), 1u);
    const std::map<std::string, std::string> yesterday = {
        {"cli_logs/0-HBA/show_all.txt", "yesterday's listing: 29 bytes"},
        {"cli_logs/0-HBA/fw.bin", "yesterday's image"},
    };
    ASSERT_EQ(yesterday.at("cli_logs/0-HBA/show_all.txt").size(), 29u);
    for (const size_t free : {size_t(0), e2e::kPage}) {
        for (const bool before : {true, false}) {
            SCOPED_TRACE(std::to_string(free) + " bytes free" + (before ? ", yesterday's files" : ""));
            e2e::FullDisk disk(e2e::fixture("maintenance.json"));
            if (!disk.refusal().empty())
                GTEST_SKIP() << disk.refusal();
            if (before) {
                for (const auto& [name, bytes] : yesterday)
                    disk.write(name, bytes);
            }
            disk.fill(free);
            // The debug log would take the free page first.
            const vttest::RunResult r = disk.run("marnexa2", {"get", "otc", "nolog"});
            EXPECT_EQ(r.exitCode, 255) << r.out;
            const std::map<std::string, std::string> after = disk.files();
            for (const auto& [name, bytes] : after)
                EXPECT_TRUE(roomy.count(name) != 0 || (before && yesterday.count(name) != 0)) << name;
            for (const auto& [name, whole] : roomy) {
                SCOPED_TRACE(name);
                const bool had = before && yesterday.count(name) != 0;
                const std::string old = had ? yesterday.at(name) : std::string();
                const auto found = after.find(name);
                const bool asItWas = had ? found != after.end() && found->second == old : found == after.end();
                const std::string expected = isListing(name) ? old + whole : whole;
                const bool madeWhole = found != after.end() && withoutClock(found->second) == withoutClock(expected);
                EXPECT_TRUE(asItWas || madeWhole)
                    << (found == after.end() ? std::string("absent") : std::to_string(found->second.size()) + " bytes");
                const bool named = r.out.find("Could not write " + name + kNoSpace + ".") != std::string::npos;
                EXPECT_EQ(named, asItWas && !madeWhole) << r.out;
            }
            if (free == 0) {
                EXPECT_NE(r.out.find("Could not write cli_logs/0-HBA/show_all.txt: No space left on device. "
                                     "Could not write cli_logs/0-HBA/phy_info.txt: No space left on device."),
                          std::string::npos)
                    << r.out;
            }
        }
    }
}

struct WrittenForm {
    const char* fixture;
    std::vector<std::string> args;
    const char* target;          // the file the command writes
    std::string description;     // of the status block
    const char* rowMember;       // the member of the response whose row tells it (null: none)
    std::string row;             // that row's message
    // The description when yesterday's file is there, for a file appended
    // to (its copy cannot be made); empty: the same.
    std::string appended = std::string();
};

// Each command that writes a file from what the controller answered, on a
// full disk over yesterday's file and with none: the controller answered,
// the write failed, and the status and row say so.
TEST(FullDisk, AFailedWriteIsToldAsAWrite)
{
    const std::string snapdump = "snapdump_0X500062B2012A4C00_id0_20261128041507.zip";
    const std::string taken = "snapdump_0X500062B2012A4C00_id3_20261202093000.zip";
    const auto unwritten = [](const std::string& name) { return "Could not write " + name + kNoSpace; };
    const std::vector<WrittenForm> forms = {
        {"maintenance.json", {"/c0", "get", "snapdump", "id=0", "j"}, snapdump.c_str(),
         "Failed to get snapdump data. " + unwritten(snapdump) + ".", "Snapdump Info", unwritten(snapdump)},
        {"maintenance.json", {"/c0", "get", "snapdump", "ondemand", "force", "j"}, taken.c_str(),
         "Failed to get snapdump data. " + unwritten(taken) + ".", "OnDemand Snapdump Info",
         "Ondemand snapdump generation is successful but " + unwritten(taken)},
        {"raid.json", {"/c0", "get", "component", "type=1", "file=app.bin", "j"}, "app.bin",
         unwritten("app.bin") + ".", nullptr, ""},
        {"maintenance.json", {"/c0", "show", "termlog", "file=t.log", "j"}, "t.log", unwritten("t.log") + ".",
         nullptr, "", "Cannot open file to write the termLog. " + unwritten("t.log") + "."},
        {"maintenance.json", {"/c0", "db", "get", "type=trace", "offset=0x0", "size=4096", "file=db.bin", "j"},
         "db.bin", unwritten("db.bin") + ".", nullptr, ""},
        {"functions.json", {"/c0", "get", "security", "spdm", "slotgroup=0", "slot=0", "file=chain.der", "j"},
         "chain.der", unwritten("chain.der") + ".", nullptr, ""},
        {"functions.json",
         {"/c0", "export", "security", "spdm", "slotgroup=0", "slot=1", "subject=subject.txt", "file=csr.der", "j"},
         "csr.der", unwritten("csr.der") + ".", nullptr, ""},
    };
    for (const WrittenForm& form : forms) {
        for (const bool before : {true, false}) {
            SCOPED_TRACE(form.args[1] + " " + form.args[2] + (before ? ", yesterday's file" : ""));
            e2e::FullDisk disk(e2e::fixture(form.fixture));
            if (!disk.refusal().empty())
                GTEST_SKIP() << disk.refusal();
            disk.write("subject.txt", "CN=host1\n");
            if (before)
                disk.write(form.target, "yesterday's\n");
            disk.fill(0);
            const std::map<std::string, std::string> kept = disk.files();
            const vttest::RunResult r = disk.run("marnexa2", form.args);
            EXPECT_EQ(r.exitCode, 255) << r.out;
            EXPECT_EQ(disk.files(), kept);
            const json doc = e2e::parseDocument(r.out);
            const json& answer = doc["Controllers"][0];
            EXPECT_EQ(answer["Command Status"]["Status"], "Failure");
            EXPECT_EQ(answer["Command Status"]["Description"],
                      before && !form.appended.empty() ? form.appended : form.description);
            if (form.rowMember != nullptr) {
                EXPECT_EQ(answer["Response Data"][form.rowMember][0]["Msg"], form.row) << r.out;
            }
        }
    }
}

// The events are read and printed as text: appended to their file on a
// full disk, they leave it as it was, and the row and the status name the
// write (never "None", never "Latest failed").
TEST(FullDisk, EventsThatCannotBeAppendedAreToldAsAWrite)
{
    // The events appended to yesterday's file fail as its copy is made:
    // the file is told as one that could not be opened.
    const struct {
        std::vector<std::string> args;
        const char* method;
        const char* told;
        const char* appended;
    } forms[] = {
        {{"/c0", "show", "events", "type=latest=3", "file=ev.txt"}, "GetLatest",
         "Could not write ev.txt: No space left on device", "Could not write ev.txt: No space left on device"},
        {{"/c0", "show", "events", "file=ev.txt"}, "GetEvents",
         "File write failed. Could not write ev.txt: No space left on device.",
         "File open failed. Could not write ev.txt: No space left on device."},
    };
    for (const auto& form : forms) {
        for (const bool before : {true, false}) {
            SCOPED_TRACE(std::string(form.method) + (before ? ", yesterday's file" : ""));
            e2e::FullDisk disk(e2e::fixture("raid.json"));
            if (!disk.refusal().empty())
                GTEST_SKIP() << disk.refusal();
            if (before)
                disk.write("ev.txt", "yesterday's events\n");
            disk.fill(0);
            const std::map<std::string, std::string> kept = disk.files();
            const vttest::RunResult r = disk.run("marnexa2", form.args);
            EXPECT_EQ(r.exitCode, 255) << r.out;
            EXPECT_EQ(disk.files(), kept);
            const std::string told = before ? form.appended : form.told;
            EXPECT_NE(r.out.find("Status = Failure\nDescription = " + told + "\n"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find(std::string(form.method) + " Failed CLI      0xFF " + told), std::string::npos)
                << r.out;
        }
    }
}

}  // namespace
