// The set commands that count a reboot, controller-reset or halted-firmware
// notice as done: the notice is one the firmware gave as its extended
// status. The firmware's own status of the same number (2, a refused
// command; 3, a hardware error) is a failure, and the show (or the state
// file) proves that nothing changed.
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

const char kKey[] = "Abcdef1#";
const char kKey2[] = "Bcdefg2$";

json& ctrl(json& s) { return s["controllers"][0]; }

// The member a JSON pointer names, null when there is none.
json at(const json& j, const std::string& pointer)
{
    const json::json_pointer p(pointer);
    return j.contains(p) ? j[p] : json();
}

// The one document of a JSON run on /c0.
json runOn(const e2e::System& sys, std::vector<std::string> args, int* exitCode = nullptr)
{
    args.insert(args.begin(), "/c0");
    args.push_back("j");
    const vttest::RunResult r = sys.run("marnexa2", args);
    if (exitCode)
        *exitCode = r.exitCode;
    const json doc = e2e::parseDocument(r.out);
    return doc.contains("Controllers") ? doc["Controllers"][0] : json();
}

// The state after a command that sets it up.
json after(json state, std::vector<std::string> args)
{
    e2e::System sys(state);
    int exitCode = -1;
    runOn(sys, std::move(args), &exitCode);
    EXPECT_EQ(exitCode, 0) << "set-up failed";
    return json::parse(sys.dir().read("state.json"));
}

json keyed(json state) { return after(std::move(state), {"set", "security", std::string("securitykey=") + kKey}); }

struct Command {
    const char* what;
    std::function<json()> state;
    std::vector<std::string> args;
    const char* opcode;
    // What proves the change: the show's document, or (no show) the
    // controller's security record in the state file.
    std::vector<std::string> show;
    // Where a notice is printed; a fixed success text instead (null pointer).
    const char* noticeAt;
    const char* successText;
    bool haltIsNotice;
};

const Command kCommands[] = {
    {"set security key", [] { return e2e::fixture("raid.json"); },
     {"set", "security", std::string("securitykey=") + kKey, "keyid=new-1"}, "0x01090100",
     {"show", "security", "keyid"}, "/Response Data/Security Operation/0/Result", nullptr, true},
    {"rekey", [] { return keyed(e2e::fixture("raid.json")); },
     {"set", "security", "rekey", std::string("oldsecuritykey=") + kKey, std::string("securitykey=") + kKey2,
      "keyid=new-2"},
     "0x01090400", {"show", "security", "keyid"}, "/Response Data/Security Operation/0/Result", nullptr, true},
    {"set passphrase", [] { return keyed(e2e::fixture("raid.json")); }, {"set", "security", "passphrase=Pass1234#a"},
     "0x01090500", {}, "/Response Data/Security Operation/0/Result", nullptr, true},
    {"delete security key", [] { return keyed(e2e::fixture("raid.json")); }, {"delete", "security", "securitykey"},
     "0x01090600", {"show", "security", "keyid"}, "/Response Data/Security Operation/0/Result", nullptr, true},
    {"clear escrow keys",
     [] {
         json s = keyed(e2e::fixture("raid.json"));
         ctrl(s)["security"]["escrowKeys"] = 1;
         return s;
     },
     {"delete", "security", "escrowkey"}, "0x01090700", {}, "/Response Data/Security Operation/0/Result", nullptr,
     true},
    {"factory defaults", [] { return e2e::fixture("setup.json"); }, {"set", "factory", "defaults"}, "0x01050000",
     {"compare", "factory", "defaults"}, "/Command Status/Detailed Status/0/Description", nullptr, true},
    {"personality", [] { return e2e::fixture("setup.json"); }, {"set", "personality", "id=1", "force"},
     "0x010A0200", {"show", "personality"}, "/Command Status/Description", nullptr, false},
    {"function profile", [] { return e2e::fixture("functions.json"); },
     {"set", "functionprofile", "profileid=3", "force"}, "0x06040200", {"show", "functionprofile"},
     "/Command Status/Description", nullptr, true},
    {"KEK rekey", [] { return e2e::fixture("functions.json"); }, {"set", "kekrekey"}, "0x01100200",
     {"show", "kekinfo"}, nullptr, "KEK and HMAC salt updated successfully.", true},
    {"controller properties", [] { return e2e::fixture("raid.json"); }, {"set", "rebuildrate=55"}, "0x01020200",
     {"show", "rebuildrate"}, "/Command Status/Description", nullptr, true},
};

struct Answer {
    const char* what;
    int fwStatus;
    json extStatus;      // null: none
    int code;            // the status the command sees
    const char* notice;  // null: the firmware's own status, a failure
};

const Answer kAnswers[] = {
    {"refused", 2, nullptr, 2, nullptr},
    {"hardware error", 3, nullptr, 3, nullptr},
    {"refused, reboot the system", 2, 2, 2, "Reboot the system"},
    {"hardware error, reset the controller", 3, 3, 3, "A Controller reset is required"},
    {"refused, firmware halted", 2, 34, 34, "The Controller firmware is halted"},
};

json proof(const Command& c, const e2e::System& sys)
{
    if (c.show.empty())
        return json::parse(sys.dir().read("state.json"))["controllers"][0]["security"];
    return runOn(sys, c.show);
}

TEST(NoticeStatus, OnlyTheExtendedStatusGivesANotice)
{
    for (const Command& c : kCommands) {
        const json state = c.state();
        for (const Answer& a : kAnswers) {
            SCOPED_TRACE(std::string(c.what) + ", " + a.what);
            json faulted = state;
            json fault = {{"dcmd", c.opcode}, {"fwStatus", a.fwStatus}};
            if (!a.extStatus.is_null())
                fault["extStatus"] = a.extStatus;
            ctrl(faulted)["faults"] = json::array({fault});
            e2e::System sys(faulted);
            const json before = proof(c, sys);
            int exitCode = -1;
            const json doc = runOn(sys, c.args, &exitCode);
            const json& status = doc["Command Status"];
            const bool notice = a.notice && (c.haltIsNotice || a.code != 34);
            if (notice) {
                EXPECT_EQ(exitCode, 0);
                EXPECT_EQ(status["Status"], "Success") << doc;
                if (c.noticeAt)
                    EXPECT_EQ(at(doc, c.noticeAt), a.notice) << doc;
                else
                    EXPECT_EQ(status["Description"], c.successText) << doc;
            } else {
                EXPECT_NE(exitCode, 0);
                EXPECT_EQ(status["Status"], "Failure") << doc;
                const json rows = status.value("Detailed Status", json::array());
                EXPECT_EQ(rows.size(), 1u) << doc;
                EXPECT_EQ(at(rows, "/0/ErrCd"), a.code) << doc;
                if (a.notice) {
                    EXPECT_EQ(at(rows, "/0/ErrMsg"), a.notice) << doc;
                }
                // The firmware named no drive: neither does the text.
                EXPECT_EQ(doc.dump().find("Persistent Id"), std::string::npos) << doc;
            }
            // The emulated firmware acts on no injected answer.
            EXPECT_EQ(proof(c, sys), before);
        }
    }
}

// The same commands without a fault: the proof above sees their change.
TEST(NoticeStatus, TheProofSeesAChange)
{
    for (const Command& c : kCommands) {
        SCOPED_TRACE(c.what);
        e2e::System sys(c.state());
        const json before = proof(c, sys);
        int exitCode = -1;
        const json doc = runOn(sys, c.args, &exitCode);
        EXPECT_EQ(exitCode, 0) << doc;
        EXPECT_NE(proof(c, sys), before);
    }
}

}  // namespace

namespace {

// Actions whose firmware carries them out and answers with a notice from its
// extended-status table: the report names every object as done, with the
// notice, and exits 0; the show afterwards proves the change. The same
// number as the firmware's own status (2, refused) is a failure, and the
// show proves nothing changed.
struct CarriedOut {
    const char* what;
    std::function<json()> state;
    std::vector<std::string> args;
    const char* opcode;
    const char* table;  // the report's table of what was done
    size_t rows;        // its rows
    std::vector<std::string> show;
    const char* proofAt;  // the member of the show that the change sets
};

json withHeldCache()
{
    json s = e2e::fixture("raid.json");
    ctrl(s)["nvCache"]["heldMiB"] = 512;
    return s;
}

const CarriedOut kCarriedOut[] = {
    {"add vd each", [] { return e2e::fixture("fresh.json"); }, {"add", "vd", "each", "r0", "drives=252:8-11"},
     "0x04020000", "/Response Data/VD Information", 4, {"/c0/vall", "show"}, "/Response Data/Virtual Drives"},
    {"add vd", [] { return e2e::fixture("fresh.json"); }, {"add", "vd", "r5", "drives=252:0-3"}, "0x04020000",
     "/Response Data/VD Information", 1, {"/c0/vall", "show"}, "/Response Data/Virtual Drives"},
    // The notice answers the first of two creations; the second is made
    // as usual.
    {"add vd of two sizes", [] { return e2e::fixture("fresh.json"); },
     {"add", "vd", "r1", "size=1GiB,1GiB", "drives=252:3,4"}, "0x04020000", "/Response Data/VD Information", 2,
     {"/c0/vall", "show"}, "/Response Data/Virtual Drives"},
    {"add vd in free space", [] { return e2e::fixture("free-space.json"); },
     {"add", "vd", "r5", "size=100GiB", "drives=252:0-3"}, "0x04020000", "/Response Data/VD Information", 1,
     {"/c0/vall", "show"}, "/Response Data/Virtual Drives"},
    {"patrol read schedule", [] { return e2e::fixture("raid.json"); },
     {"set", "pr=on", "starttime=2027/01/02", "03", "execfrequency", "hours=48"}, "0x01040300",
     "/Response Data/Patrol Read Properties", 3, {"/c0", "show", "patrolread"}, "/Response Data"},
    {"consistency check schedule", [] { return e2e::fixture("raid.json"); },
     {"set", "cc", "maxvd=2", "excludevd=1"}, "0x01080300", "/Response Data/Consistency Check Properties", 2,
     {"/c0", "show", "cc"}, "/Response Data"},
    {"NVCache erase", withHeldCache, {"start", "nvcacheerase"}, "0x01070100", "/Response Data/NVCache Information",
     3, {}, nullptr},
    {"function drive map", [] { return e2e::fixture("functions.json"); },
     {"/c0/pf2", "add", "map", "drives=252:6"}, "0x06030200", "/Response Data/Controller Properties", 1,
     {"/c0/pf2", "show", "map"}, "/Response Data"},
};

// The proof of a change: the show's part that it sets, or (no show) the
// controller's NV cache record in the state file.
json changed(const CarriedOut& c, const e2e::System& sys)
{
    if (c.show.empty())
        return json::parse(sys.dir().read("state.json"))["controllers"][0]["nvCache"];
    const vttest::RunResult r = sys.run("marnexa2", [&] {
        std::vector<std::string> a = c.show;
        a.push_back("j");
        return a;
    }());
    const json doc = e2e::parseDocument(r.out)["Controllers"][0];
    return at(doc, c.proofAt);
}

// A command on /c0 unless it names its own object.
json runAction(const e2e::System& sys, std::vector<std::string> args, int* exitCode)
{
    if (args.front().rfind("/c", 0) != 0)
        args.insert(args.begin(), "/c0");
    args.push_back("j");
    const vttest::RunResult r = sys.run("marnexa2", args);
    *exitCode = r.exitCode;
    const json doc = e2e::parseDocument(r.out);
    return doc.contains("Controllers") ? doc["Controllers"][0] : json();
}

TEST(NoticeStatus, ANoticeOnTheActionCarriedOutReportsEveryObjectDone)
{
    for (const CarriedOut& c : kCarriedOut) {
        SCOPED_TRACE(c.what);
        const json state = c.state();
        json clean;
        {
            e2e::System sys(state);
            int exitCode = -1;
            runAction(sys, c.args, &exitCode);
            ASSERT_EQ(exitCode, 0);
            clean = changed(c, sys);
        }
        {
            json noticed = state;
            ctrl(noticed)["faults"] = json::array(
                {{{"dcmd", c.opcode}, {"fwStatus", 2}, {"extStatus", 2}, {"carriedOut", true}, {"once", true}}});
            e2e::System sys(noticed);
            const json before = changed(c, sys);
            int exitCode = -1;
            const json doc = runAction(sys, c.args, &exitCode);
            EXPECT_EQ(exitCode, 0) << doc;
            EXPECT_EQ(at(doc, "/Command Status/Status"), "Success") << doc;
            EXPECT_EQ(at(doc, "/Command Status/Description"), "Reboot the system") << doc;
            const json rows = at(doc, c.table);
            ASSERT_TRUE(rows.is_array()) << doc;
            EXPECT_EQ(rows.size(), c.rows) << doc;
            for (const json& row : rows) {
                if (row.contains("Status")) {
                    EXPECT_EQ(row["Status"], "Success") << row;
                }
            }
            const json proof = changed(c, sys);
            EXPECT_NE(proof, before);
            EXPECT_EQ(proof, clean);
        }
        {
            json refused = state;
            ctrl(refused)["faults"] = json::array({{{"dcmd", c.opcode}, {"fwStatus", 2}, {"once", true}}});
            e2e::System sys(refused);
            const json before = changed(c, sys);
            int exitCode = -1;
            const json doc = runAction(sys, c.args, &exitCode);
            EXPECT_NE(exitCode, 0) << doc;
            EXPECT_EQ(at(doc, "/Command Status/Status"), "Failure") << doc;
            EXPECT_NE(at(doc, "/Command Status/Description"), "Reboot the system") << doc;
            EXPECT_EQ(changed(c, sys), before);
        }
    }
}

}  // namespace
