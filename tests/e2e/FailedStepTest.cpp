// A command whose step fails once in the firmware or the driver fails with
// that step's decoded text and changes nothing: never "Success" for a drive
// that was skipped or a setting that was not taken.
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// One fault, taken by the first request it applies to.
json once(json fault)
{
    fault["once"] = true;
    return fault;
}

// The drive `id` of the state's first controller, or null.
json driveOf(const json& state, int id)
{
    for (const json& d : state["controllers"][0]["drives"])
        if (d["id"] == id)
            return d;
    return json();
}

struct Outcome {
    int exitCode = -1;
    json status;   // "Command Status"
    json drive;    // the drive's state in the state file afterwards
};

Outcome runWithFault(const char* fixture, const json& fault, const std::vector<std::string>& args, int driveId)
{
    json state = e2e::fixture(fixture);
    state["controllers"][0]["faults"] = json::array({fault});
    e2e::System sys(state);
    std::vector<std::string> line = args;
    line.push_back("j");
    const vttest::RunResult r = sys.run("marnexa2", line);
    Outcome out;
    out.exitCode = r.exitCode;
    const json doc = e2e::parseDocument(r.out);
    if (doc.contains("Controllers"))
        out.status = doc["Controllers"][0]["Command Status"];
    out.drive = driveOf(json::parse(sys.dir().read("state.json")), driveId);
    return out;
}

// Failures of the drive's unit information read (0x02020000). EAGAIN is
// left out: the library repeats a request the driver answers so, and the
// repeat succeeds.
const json kUnitReadFaults[] = {
    {{"errno", "EIO"}},      {{"errno", "ETIMEDOUT"}}, {{"errno", "ENODEV"}}, {{"iocStatus", 4}},
    {{"iocStatus", 2}},      {{"fwStatus", 3}},        {{"fwStatus", 8}},
    {{"fwStatus", 2}, {"extStatus", "0x15"}},
    {{"fwStatus", 12}},      {{"fwStatus", 14}},       {{"adapterState", 2}},
};

struct DriveCommand {
    const char* fixture;
    std::vector<std::string> args;
    int driveId;
    const char* key;
};

const DriveCommand kDriveCommands[] = {
    {"fresh.json", {"/c0/e252/s0", "set", "jbod"}, 40, "252:0"},
    {"raid.json", {"/c0/e252/s6", "set", "bad"}, 16, "252:6"},
    {"raid.json", {"/c0/e252/s0", "set", "offline"}, 10, "252:0"},
};

TEST(FailedStep, ADriveWhoseUnitStatusCannotBeReadFailsAndStaysAsItWas)
{
    for (const DriveCommand& c : kDriveCommands) {
        const json before = driveOf(e2e::fixture(c.fixture), c.driveId);
        ASSERT_FALSE(before.is_null()) << c.fixture << " " << c.driveId;
        for (const json& kind : kUnitReadFaults) {
            json fault = once(kind);
            fault["dcmd"] = "0x02020000";
            // A hardware error names the drive it happened on: without a
            // drive and a reason it has no sentence to decode.
            if (kind.value("fwStatus", 0) == 3)
                fault["pdId"] = c.driveId;
            const std::string where = c.args[0] + " " + c.args[2] + " with " + kind.dump();
            const Outcome o = runWithFault(c.fixture, fault, c.args, c.driveId);
            EXPECT_NE(o.exitCode, 0) << where;
            EXPECT_EQ(o.status.value("Status", ""), "Failure") << where << "\n" << o.status.dump();
            const json rows = o.status.value("Detailed Status", json::array());
            ASSERT_EQ(rows.size(), 1u) << where << "\n" << o.status.dump();
            EXPECT_EQ(rows[0]["EID:Slt"], c.key) << where;
            EXPECT_EQ(rows[0]["Status"], "Failed") << where;
            const std::string message = rows[0].value("ErrMsg", "");
            EXPECT_TRUE(!message.empty() && message != "-") << where << "\n" << rows[0].dump();
            EXPECT_EQ(o.drive, before) << where;
        }
    }
}

TEST(FailedStep, AFailedPropertyCommitFailsWithItsText)
{
    // Firmware status 3 (a hardware error, no drive named) on the commit:
    // the properties stay as they were and the command says why.
    json fault = once({{"dcmd", "0x01020200"}, {"fwStatus", 3}, {"extStatus", "0xFFFF0000"}});
    json state = e2e::fixture("raid.json");
    const json propsBefore = state["controllers"][0]["properties"]["current"];
    state["controllers"][0]["faults"] = json::array({fault});
    e2e::System sys(state);
    const vttest::RunResult r = sys.run("marnexa2", {"/c0", "set", "rebuildrate=55", "bgirate=44", "j"});
    EXPECT_NE(r.exitCode, 0);
    const json status = e2e::parseDocument(r.out)["Controllers"][0]["Command Status"];
    EXPECT_EQ(status["Status"], "Failure") << status.dump();
    const json rows = status.value("Detailed Status", json::array());
    ASSERT_EQ(rows.size(), 1u) << status.dump();
    EXPECT_EQ(rows[0]["ErrCd"], 3);
    // The decoder has no sentence for this status: the command names what failed.
    EXPECT_EQ(status["Description"], "Failed to set Controller properties.");
    EXPECT_EQ(rows[0]["ErrMsg"], status["Description"]);
    EXPECT_EQ(json::parse(sys.dir().read("state.json"))["controllers"][0]["properties"]["current"], propsBefore);
}

TEST(FailedStep, AHardwareErrorNamesTheDriveTheFirmwareNames)
{
    // Firmware status 3 on the configuration clear: the text names a drive
    // only when the firmware's answer does; the configuration stays.
    struct Case {
        json fault;
        const char* description;
    };
    const Case cases[] = {
        {{{"fwStatus", 3}, {"extStatus", "0x35"}}, "Failed to clear configuration."},
        {{{"fwStatus", 3}}, "Failed to clear configuration."},
        {{{"fwStatus", 3}, {"extStatus", "0x35"}, {"pdId", 10}}, "Enclosure Persistent Id:252, Slot Number:0"},
        {{{"fwStatus", 3}, {"pdId", 99}}, "PD Persistent Id:99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault.dump());
        json fault = c.fault;
        fault["dcmd"] = "0x04030000";
        json state = e2e::fixture("raid.json");
        state["controllers"][0]["faults"] = json::array({fault});
        e2e::System sys(state);
        vttest::RunResult r = sys.run("marnexa2", {"/c0", "delete", "config", "force", "j"});
        EXPECT_EQ(r.exitCode, 3);
        const json status = e2e::parseDocument(r.out)["Controllers"][0]["Command Status"];
        EXPECT_EQ(status["Status"], "Failure") << status.dump();
        EXPECT_EQ(status["Description"], c.description) << status.dump();
        r = sys.run("marnexa2", {"/c0/vall", "show", "j"});
        EXPECT_EQ(e2e::parseDocument(r.out)["Controllers"][0]["Response Data"]["Virtual Drives"].size(), 3u) << r.out;
    }
}

TEST(FailedStep, ACommitCarriedOutWithInformationIsANotice)
{
    // Firmware status 1: done, with extended status 34 as information. The
    // same number as the firmware's own status would be a failure (above).
    json state = e2e::fixture("raid.json");
    state["controllers"][0]["faults"] =
        json::array({once({{"dcmd", "0x01020200"}, {"fwStatus", 1}, {"extStatus", 34}})});
    e2e::System sys(state);
    vttest::RunResult r = sys.run("marnexa2", {"/c0", "set", "rebuildrate=55", "j"});
    EXPECT_EQ(r.exitCode, 0);
    const json status = e2e::parseDocument(r.out)["Controllers"][0]["Command Status"];
    EXPECT_EQ(status["Status"], "Success") << status.dump();
    EXPECT_EQ(status["Description"], "The Controller firmware is halted");
    // Done means done: the new rate is the controller's.
    r = sys.run("marnexa2", {"/c0", "show", "rebuildrate", "j"});
    EXPECT_EQ(e2e::parseDocument(r.out)["Controllers"][0]["Response Data"]["Controller Properties"][0]["Value"], 55)
        << r.out;
}

TEST(FailedStep, AStateTheEmulatorCannotSaveFailsTheCommandWithItsStatusBlock)
{
    // The emulator's files may not grow past 4 KiB in this run (the shell's
    // limit, in 512-byte blocks): the new state file cannot be written.
    e2e::System sys(e2e::fixture("fresh.json"));
    const std::string before = sys.dir().read("state.json");
    vttest::RunOptions options;
    options.cwd = sys.dir().path();
    options.env["VT8_EMULATOR"] = sys.dir().file("state.json");
    const vttest::RunResult r =
        vttest::run("/bin/sh",
                    {"-c", "trap '' XFSZ; ulimit -f 8; exec \"$0\" \"$@\"", vttest::program("marnexa2"), "/c0/e252/s0",
                     "add", "hotspare"},
                    options);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.out.find(e2e::statusBlock("Failure", "Add Hot Spare Failed.", "0")), std::string::npos) << r.out;
    EXPECT_EQ(r.err.rfind("vt8 emulator: cannot write state file " + sys.dir().file("state.json.tmp."), 0), 0u)
        << r.err;
    EXPECT_EQ(sys.dir().read("state.json"), before);
}

// Sets or clears the file's immutable attribute; false where the file
// system or the process's capabilities do not allow it.
bool setImmutable(const std::string& path, bool on)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

TEST(FailedStep, AStateFileTheEmulatorCannotReplaceFailsTheCommandWithItsStatusBlock)
{
    // The new state is written beside the file, but the file itself may not
    // be replaced: the rename fails.
    e2e::System sys(e2e::fixture("fresh.json"));
    const std::string file = sys.dir().file("state.json");
    const std::string before = sys.dir().read("state.json");
    if (!setImmutable(file, true)) GTEST_SKIP() << "no immutable files here";
    const vttest::RunResult r = sys.run("marnexa2", {"/c0/e252/s0", "add", "hotspare"});
    ASSERT_TRUE(setImmutable(file, false));
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.out.find(e2e::statusBlock("Failure", "Add Hot Spare Failed.", "0")), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "vt8 emulator: cannot replace state file " + file + ": Operation not permitted\n");
    EXPECT_EQ(sys.dir().read("state.json"), before);
}

// Counts the saves of state.json (a new file renamed onto it) while `body` runs.
int savesDuring(const e2e::System& sys, const std::function<void()>& body)
{
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0 || ::inotify_add_watch(fd, sys.dir().path().c_str(), IN_MOVED_TO) < 0) {
        ADD_FAILURE() << "inotify";
        return -1;
    }
    body();
    int saves = 0;
    alignas(struct inotify_event) char buffer[8192];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
            saves += event->len > 0 && std::string(event->name) == "state.json";
            at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
        }
    ::close(fd);
    return saves;
}

TEST(FailedStep, ACopybackIsSavedInOneWrite)
{
    // Both drives of the pair start the copyback in one save: a process
    // ended between two saves would leave one drive copying alone.
    e2e::System sys(e2e::fixture("raid.json"));
    vttest::RunResult r;
    const int saves = savesDuring(sys, [&] { r = sys.run("marnexa2", {"/c0/e252/s1", "start", "replacedrive", "target=252:8"}); });
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(saves, 1);
    const json state = json::parse(sys.dir().read("state.json"));
    const json source = driveOf(state, 11)["operation"];
    const json target = driveOf(state, 18)["operation"];
    EXPECT_EQ(source["type"], "copyback");
    EXPECT_EQ(source["partner"], 18);
    EXPECT_EQ(target["type"], "copyback");
    EXPECT_EQ(target["partner"], 11);
}

// A command whose rows tell each step's result exits with the code of its
// first failed row, the failed step's status (a driver errno, an IOC
// status, a firmware status), never the generic 1 or 255; what a failed
// step would have set stays as it was.
struct RowCommand {
    const char* what;
    std::vector<std::string> args;
    const char* opcode;          // the request that fails
    std::vector<std::string> view;
};

const RowCommand kRowCommands[] = {
    {"a virtual drive's name", {"/c0/v0", "set", "name=data9"}, "0x03040000", {"/c0/v0", "show"}},
    {"every virtual drive's name", {"/c0/vall", "set", "name=all"}, "0x03040000", {"/c0/vall", "show"}},
    {"a controller setting", {"/c0", "set", "rebuildrate=50"}, "0x01020200", {"/c0", "show", "rebuildrate"}},
};

// The command line run in JSON on a copy of clean whose firmware command
// opcode meets the fault once, and the status block it printed.
struct FaultedRun {
    e2e::System system;
    vttest::RunResult result;
    json status;
    FaultedRun(const json& clean, json fault, const char* opcode, std::vector<std::string> line)
        : system(e2e::withFaults(clean, json::array({with(std::move(fault), opcode)})))
    {
        line.push_back("j");
        result = system.run("marnexa2", line);
        status = e2e::parseDocument(result.out)["Controllers"][0]["Command Status"];
    }
    static json with(json fault, const char* opcode)
    {
        fault["dcmd"] = opcode;
        fault["once"] = true;
        return fault;
    }
};

json firstFailedRow(const json& status)
{
    for (const json& row : status.value("Detailed Status", json::array()))
        if (row.value("Status", "") == "Failed")
            return row;
    return json();
}

TEST(FailedStep, ExitsWithTheCodeOfItsFirstFailedRow)
{
    const json clean = e2e::fixture("raid.json");
    for (const RowCommand& c : kRowCommands) {
        const e2e::Shown before = e2e::show(clean, "marnexa2", c.view);
        ASSERT_EQ(before.exitCode, 0) << c.what;
        for (const e2e::FailureKind& kind : e2e::failureKinds()) {
            if (kind.fault.contains("carriedOut"))
                continue;   // a notice on the action: the change was taken
            SCOPED_TRACE(std::string(c.what) + ", " + kind.name);
            const FaultedRun run(clean, kind.fault, c.opcode, c.args);
            const e2e::System& sys = run.system;
            const vttest::RunResult& r = run.result;
            const json& status = run.status;
            EXPECT_EQ(r.exitCode, kind.code) << r.out;
            EXPECT_EQ(status["Status"], "Failure");
            const json row = firstFailedRow(status);
            EXPECT_EQ(row.value("ErrCd", json()), kind.code) << status.dump();
            // The status block tells the failed step, never "None".
            EXPECT_NE(status["Description"], "None");
            if (c.args[0] == "/c0/vall") {
                EXPECT_EQ(status["Description"], row["ErrMsg"]);
            }
            // The faulted step changed nothing: its object reads as before.
            if (c.args[0] != "/c0/vall") {
                const json after = e2e::show(json::parse(sys.dir().read("state.json")), "marnexa2", c.view).doc;
                EXPECT_EQ(e2e::dataOf(after), e2e::dataOf(before.doc));
            }
        }
    }
}

// A change whose configuration refresh before its action fails says why in
// words (the failure's decoded text, or "Failed to retrieve configuration."
// where the firmware's status decodes to none) and exits with that read's
// status; a notice on the read is no licence to act. What the change would
// have set reads as before.
struct RefreshedChange {
    const char* fixture;
    std::vector<std::string> args;
    std::vector<std::string> view;   // shows what the change sets
};

const RefreshedChange kRefreshedChanges[] = {
    {"setup.json", {"/c0", "start", "DPM", "drives=252:10,11"}, {"/c0", "get", "DPM", "status"}},
    {"functions.json", {"/c0/pf2", "add", "map", "drives=252:6"}, {"/c0/pf2", "show", "map"}},
    {"functions.json", {"/c0/pf2", "add", "map", "vd=1"}, {"/c0/pf2", "show", "map"}},
    {"functions.json", {"/c0/pf0", "delete", "map", "drives=252:6"}, {"/c0/pf0", "show", "map"}},
    {"functions.json", {"/c0/pf0", "delete", "map", "vd=1"}, {"/c0/pf0", "show", "map"}},
};

TEST(FailedStep, AChangeWhoseConfigurationCannotBeReadSaysWhyAndExitsWithItsStatus)
{
    for (const RefreshedChange& c : kRefreshedChanges) {
        const std::string form = c.args[0] + " " + c.args[1] + " " + c.args[2] + " " + c.args[3];
        const json clean = e2e::fixture(c.fixture);
        const e2e::Shown before = e2e::show(clean, "marnexa2", c.view);
        ASSERT_EQ(before.exitCode, 0) << form;
        {
            // The view tells a change apart: the clean run changes it.
            e2e::System sys(clean);
            std::vector<std::string> line = c.args;
            line.push_back("j");
            ASSERT_EQ(sys.run("marnexa2", line).exitCode, 0) << form;
            const json changed = e2e::show(json::parse(sys.dir().read("state.json")), "marnexa2", c.view).doc;
            ASSERT_NE(e2e::dataOf(changed), e2e::dataOf(before.doc)) << form;
        }
        for (const e2e::FailureKind& kind : e2e::failureKinds()) {
            if (kind.code == 12)
                continue;
            SCOPED_TRACE(form + ", " + kind.name);
            const bool notice = kind.fault.contains("carriedOut");
            const std::string words = kind.msg ? kind.msg
                                      : notice ? "Reboot the system"
                                               : "Failed to retrieve configuration.";
            const FaultedRun run(clean, kind.fault, "0x05010000", c.args);
            const e2e::System& sys = run.system;
            const vttest::RunResult& r = run.result;
            const json& status = run.status;
            EXPECT_EQ(r.exitCode, kind.code) << r.out;
            EXPECT_EQ(status["Status"], "Failure");
            EXPECT_EQ(status["Description"], words);
            const json after = e2e::show(json::parse(sys.dir().read("state.json")), "marnexa2", c.view).doc;
            EXPECT_EQ(e2e::dataOf(after), e2e::dataOf(before.doc));
        }
    }
}

// A change whose record read before its action fails with a status that
// has no words of its own (2, 3) names that read, never "None", exits with
// its status and changes nothing.
TEST(FailedStep, AChangeWhoseReadHasNoWordsNamesTheRead)
{
    const struct {
        const char* fixture;
        std::vector<std::string> args;
        const char* opcode;
        bool standing;   // the read is asked again before the one that fails the change
        int skip;        // the requests of that record that pass first
        const char* words;
        std::vector<std::string> view;
    } cases[] = {
        {"raid.json", {"/c0", "set", "jbodsesmgmt=on"}, "0x01020100", false, 0,
         "Could not read the controller properties (0x01020100).", {"/c0", "show", "jbodsesmgmt"}},
        {"setup.json", {"/c0", "start", "DPM", "drives=252:10,11"}, "0x02010000", true, 0,
         "Could not read the drive information (0x02010000).", {"/c0", "get", "DPM", "status"}},
        // The clear's controller reference, read again after the boot-device
        // checks.
        {"raid.json", {"/c0", "delete", "config"}, "0x01010000", false, 2,
         "Could not read the controller information (0x01010000).", {"/c0/vall", "show"}},
    };
    for (const auto& c : cases) {
        const json clean = e2e::fixture(c.fixture);
        const e2e::Shown before = e2e::show(clean, "marnexa2", c.view);
        ASSERT_EQ(before.exitCode, 0) << c.args[1] << " " << c.args[2];
        for (int status : {2, 3}) {
            SCOPED_TRACE(c.args[1] + " " + c.args[2] + ", firmware status " + std::to_string(status));
            json fault = {{"dcmd", c.opcode}, {"fwStatus", status}};
            if (c.skip)
                fault["skip"] = c.skip;
            if (!c.standing)
                fault["once"] = true;
            e2e::System sys(e2e::withFaults(clean, json::array({fault})));
            std::vector<std::string> line = c.args;
            line.push_back("j");
            const vttest::RunResult r = sys.run("marnexa2", line);
            const json shown = e2e::parseDocument(r.out)["Controllers"][0]["Command Status"];
            EXPECT_EQ(r.exitCode, status) << r.out;
            EXPECT_EQ(shown["Status"], "Failure");
            EXPECT_EQ(shown["Description"], c.words);
            json state = json::parse(sys.dir().read("state.json"));
            state["controllers"][0]["faults"] = json::array();
            const json after = e2e::show(state, "marnexa2", c.view).doc;
            EXPECT_EQ(e2e::dataOf(after), e2e::dataOf(before.doc));
        }
    }
}

// A failed read is worded one way in a change as in a view: "Could not read
// <the record>: <the failure's words>." (or without words where the status
// has none), one final "." and no trailing blank. The change exits with the
// read's status and changes nothing.
TEST(FailedStep, AFailedReadIsWordedAlikeInAChangeAndInAView)
{
    const struct {
        json answer;
        int code;
        const char* words;   // null: the view's words, whatever they are
    } cases[] = {
        {{{"errno", "EIO"}}, 5, "Could not read the controller properties (0x01020100): The error returned is 0x5."},
        {{{"fwStatus", 3}}, 3, nullptr},
    };
    const json clean = e2e::fixture("raid.json");
    const e2e::Shown before = e2e::show(clean, "marnexa2", {"/c0", "show", "rebuildrate"});
    ASSERT_EQ(before.exitCode, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.dump());
        json fault = c.answer;
        fault["dcmd"] = "0x01020100";
        const json faulted = e2e::withFaults(clean, json::array({fault}));
        const e2e::Shown view = e2e::show(faulted, "marnexa2", {"/c0", "show", "all"});
        EXPECT_EQ(view.exitCode, c.code);
        const std::string words = view.status.value("Description", "");
        if (c.words) {
            EXPECT_EQ(words, c.words);
        }
        EXPECT_EQ(words.rfind("Could not read the controller properties (0x01020100)", 0), 0u) << words;
        EXPECT_EQ(words.back(), '.');
        EXPECT_EQ(words.find(" ."), std::string::npos) << words;

        e2e::System sys(faulted);
        const vttest::RunResult r = sys.run("marnexa2", {"/c0", "set", "rebuildrate=20", "j"});
        EXPECT_EQ(r.exitCode, c.code) << r.out;
        const json status = e2e::parseDocument(r.out)["Controllers"][0]["Command Status"];
        EXPECT_EQ(status["Status"], "Failure");
        EXPECT_EQ(status["Description"], words);
        json state = json::parse(sys.dir().read("state.json"));
        state["controllers"][0]["faults"] = json::array();
        const json after = e2e::show(state, "marnexa2", {"/c0", "show", "rebuildrate"}).doc;
        EXPECT_EQ(e2e::dataOf(after), e2e::dataOf(before.doc));
    }
}

// The check whether a drive or a virtual drive holds the host's boot device
// that cannot read what it needs (the controller's query list, or the
// object's first blocks through the controller) fails the change with that
// read's status in the object's row, and the object stays as it was. The
// device's own failed answer is a failed device read.
TEST(FailedStep, ABootDeviceCheckThatCannotReadFailsWithTheRead)
{
    const struct {
        std::vector<std::string> args;
        int skip;     // the check's read among the query-list requests
        int device;   // the device whose first blocks the check reads
        bool wideDrive;
        std::vector<std::string> view;
        const char* rowKey;   // none: the description alone tells the failure
    } cases[] = {
        {{"/c0/e252/s9", "set", "uconf"}, 3, 19, true, {"/c0/e252/s9", "show"}, "EID:Slt"},
        {{"/c0/v2", "del"}, 4, 2, false, {"/c0/v2", "show"}, "VD"},
        {{"/c0/v0", "start", "init"}, 3, 0, false, {"/c0/v0", "show", "init"}, "VD"},
        {{"/c0", "delete", "config"}, 3, 0, false, {"/c0/vall", "show"}, nullptr},
    };
    const json clean = e2e::fixture("raid.json");
    for (const auto& c : cases) {
        const e2e::Shown before = e2e::show(clean, "marnexa2", c.view);
        ASSERT_EQ(before.exitCode, 0);
        struct Fault {
            json fault;
            int status;
            const char* type;   // the row's error type
        };
        std::vector<Fault> faults = {
            {{{"dcmd", "0x00010000"}, {"skip", c.skip}, {"once", true}, {"errno", "EIO"}}, 5, "IOCTL"},
            {{{"dcmd", "0x00010000"}, {"skip", c.skip}, {"once", true}, {"fwStatus", 3}}, 3, "DCMD"},
            {{{"mpiFunction", "0x20"}, {"errno", "EIO"}}, 5, "IOCTL"},
            {{{"mpiFunction", "0x20"}, {"iocStatus", "0x0004"}}, 4, "IOC"},
            {{{"driverCommand", 4}, {"errno", "EIO"}}, 5, "IOCTL"},
            {{{"device", c.device}, {"scsiOpcode", 0x28}, {"sense", {{"key", 3}, {"asc", 0x11}, {"ascq", 0}}}},
             0x35, "SCSI"},
        };
        // A drive past 2 TiB: only READ CAPACITY (16) tells its size, the
        // second request of the check.
        if (c.wideDrive)
            faults.push_back({{{"mpiFunction", "0x20"}, {"errno", "EIO"}, {"skip", 1}, {"once", true}}, 5, "IOCTL"});
        for (const auto& [fault, status, type] : faults) {
            SCOPED_TRACE(c.args[0] + " " + c.args[1] + ", " + fault.dump());
            e2e::System sys(e2e::withFaults(clean, json::array({fault})));
            std::vector<std::string> line = c.args;
            line.push_back("j");
            const vttest::RunResult r = sys.run("marnexa2", line);
            EXPECT_EQ(r.exitCode, status) << r.out;
            const json shown = e2e::parseDocument(r.out)["Controllers"][0]["Command Status"];
            EXPECT_EQ(shown["Status"], "Failure");
            EXPECT_NE(shown.value("Description", ""), "None");
            EXPECT_NE(shown.value("Description", ""), "");
            if (c.rowKey) {
                const json row = firstFailedRow(shown);
                EXPECT_EQ(row.value("ErrCd", json()), status) << shown.dump();
                EXPECT_EQ(row.value("ErrType", ""), type) << shown.dump();
                EXPECT_TRUE(row.contains(c.rowKey)) << row.dump();
            }
            json state = json::parse(sys.dir().read("state.json"));
            state["controllers"][0]["faults"] = json::array();
            const json after = e2e::show(state, "marnexa2", c.view).doc;
            EXPECT_EQ(e2e::dataOf(after), e2e::dataOf(before.doc));
        }
    }

    // The check's read refused with a code of the library's own (the
    // controller turned unrecoverable under it): no read's status explains
    // it, and the change keeps the check's own refusal.
    const json unrecoverable = {{"dcmd", "0x00010000"}, {"skip", 3}, {"once", true}, {"adapterState", 4}};
    e2e::System sys(e2e::withFaults(clean, json::array({unrecoverable})));
    const vttest::RunResult r = sys.run("marnexa2", {"/c0/v0", "start", "init", "j"});
    EXPECT_EQ(r.exitCode, 255) << r.out;
    const json row = firstFailedRow(e2e::parseDocument(r.out)["Controllers"][0]["Command Status"]);
    EXPECT_EQ(row.value("ErrCd", json()), 255) << row.dump();
    EXPECT_EQ(row.value("ErrType", ""), "CLI");
    EXPECT_EQ(row.value("ErrMsg", "").rfind("Boot partition cannot be read for VD.", 0), 0u) << row.dump();
}

// The boot device check of a virtual drive whose list of running operations
// places an element of 4 bytes, short of the state read of it, cannot tell
// whether the drive is busy: the change is refused as one whose boot
// partition could not be read, and the drive stays as it was.
TEST(FailedStep, ABootDeviceCheckWhoseProgressArrivedShortChangesNothing)
{
    const json clean = e2e::fixture("raid.json");
    const std::vector<std::string> view = {"/c0/v0", "show", "init"};
    const e2e::Shown before = e2e::show(clean, "marnexa2", view);
    ASSERT_EQ(before.exitCode, 0);
    e2e::System sys(e2e::withFaults(
        clean, json::array({{{"dcmd", "0x03080100"}, {"once", true}, {"data", {"", "", "3a0001000100040003000000"}}}})));
    const vttest::RunResult r = sys.run("marnexa2", {"/c0/v0", "start", "init", "j"});
    EXPECT_EQ(r.exitCode, 255) << r.out;
    const json row = firstFailedRow(e2e::parseDocument(r.out)["Controllers"][0]["Command Status"]);
    EXPECT_EQ(row.value("VD", json()), 0) << row.dump();
    EXPECT_EQ(row.value("ErrMsg", "").rfind("Boot partition cannot be read for VD.", 0), 0u) << row.dump();
    const json after = e2e::show(json::parse(sys.dir().read("state.json")), "marnexa2", view).doc;
    EXPECT_EQ(e2e::dataOf(after), e2e::dataOf(before.doc));
}

}  // namespace
