// An answer that carries no data is no record: firmware status 1 ("done,
// with information") whose records did not arrive (no transfer at all) is a
// failed read with the firmware's status, never a record of zeros. A view
// fails and names the read; a change says what it did and what it could not
// read, and exits with that status; the show after it proves what persisted.
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

const char kNoData[] = "The firmware's answer did not carry the data asked for.";
constexpr int kStatusOne = 1;

// Firmware status 1 without data on the (skip + 1)th request of opcode.
json noData(const char* opcode, int skip = 0)
{
    json fault = {{"dcmd", opcode}, {"fwStatus", 1}, {"once", true}};
    if (skip)
        fault["skip"] = skip;
    return fault;
}

struct Outcome {
    int exitCode = -1;
    std::string out;
    json doc;   // the first controller's document
};

Outcome runOn(const e2e::System& sys, std::vector<std::string> args, bool asJson = true)
{
    if (asJson)
        args.push_back("j");
    const vttest::RunResult r = sys.run("marnexa2", args);
    Outcome run;
    run.exitCode = r.exitCode;
    run.out = r.out;
    if (asJson) {
        const json doc = e2e::parseDocument(r.out);
        if (doc.contains("Controllers") && !doc["Controllers"].empty())
            run.doc = doc["Controllers"][0];
    }
    return run;
}

json rowsOf(const json& doc, const char* table)
{
    if (doc.contains("Response Data") && doc["Response Data"].contains(table))
        return doc["Response Data"][table];
    return doc["Command Status"].value(table, json::array());
}

json stateOf(const e2e::System& sys) { return json::parse(sys.dir().read("state.json"))["controllers"][0]; }

// What a clean copy of the fixture shows: the proof that a refused change
// changed nothing.
json cleanShow(const char* fixture, const std::vector<std::string>& show)
{
    e2e::System clean(e2e::fixture(fixture));
    return e2e::dataOf(runOn(clean, show).doc);
}

// A change refused over one read without data: its one failed row says so.
void oneRowWithoutData(const Outcome& r)
{
    const json rows = r.doc["Command Status"].value("Detailed Status", json::array());
    ASSERT_EQ(rows.size(), 1u) << r.out;
    EXPECT_EQ(rows[0]["Status"], "Failed");
    EXPECT_EQ(rows[0]["ErrCd"], kStatusOne);
    EXPECT_EQ(rows[0]["ErrMsg"], kNoData);
}

}  // namespace

TEST(AnswerWithoutData, AViewFailsWithTheFirmwaresStatusAndNamesTheRead)
{
    struct Case {
        const char* fixture;
        json fault;
        std::vector<std::string> command;
        const char* told;    // in the description or a failed row's ErrMsg
        const char* never;   // what the zeroed record used to make of it
    };
    const Case cases[] = {
        {"raid.json", noData("0x04010000"), {"/c0/vall", "show", "all"}, kNoData, "No VDs have been configured."},
        {"raid.json", noData("0x04010000"), {"/c0/d0", "show"}, kNoData, "Drive Group not found."},
        {"setup.json", noData("0x010A0100"), {"/c0", "show", "personality"},
         "Could not read the controller personality (0x010A0100): The firmware's answer did not carry the data "
         "asked for.",
         "Unknown"},
        // A notice on an answer without its record: the read failed, and no
        // reset is asked for.
        {"setup.json", {{"dcmd", "0x010A0100"}, {"fwStatus", 1}, {"extStatus", 3}, {"once", true}},
         {"/c0", "show", "personality"}, "Could not read the controller personality (0x010A0100)", "reset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault.dump() + " " + c.command[0] + " " + c.command[1]);
        e2e::System sys(e2e::withFaults(e2e::fixture(c.fixture), json::array({c.fault})));
        const Outcome r = runOn(sys, c.command);
        EXPECT_EQ(r.exitCode, kStatusOne) << r.out;
        EXPECT_EQ(r.doc["Command Status"]["Status"], "Failure") << r.out;
        EXPECT_NE(r.out.find(c.told), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find(c.never), std::string::npos) << r.out;
    }
}

TEST(AnswerWithoutData, TheTermlogIsNotWrittenFromAControllerInformationOfZeros)
{
    e2e::System clean(e2e::fixture("maintenance.json"));
    ASSERT_EQ(runOn(clean, {"/c0", "show", "termlog", "file=t.log"}, false).exitCode, 0);
    const std::string whole = clean.dir().read("t.log");
    ASSERT_FALSE(whole.empty());

    // The controller's discovery read without data: the controller could
    // not be read, and nothing is written.
    e2e::System discovery(
        e2e::withFaults(e2e::fixture("maintenance.json"), json::array({noData("0x01010000", 1)})));
    Outcome r = runOn(discovery, {"/c0", "show", "termlog", "file=t.log"}, false);
    EXPECT_NE(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("Status = Failure"), std::string::npos) << r.out;
    EXPECT_FALSE(discovery.dir().exists("t.log"));

    // The read after the log was saved: the log is whole, the view fails
    // with the read's status and names it.
    e2e::System after(e2e::withFaults(e2e::fixture("maintenance.json"), json::array({noData("0x01010000", 2)})));
    r = runOn(after, {"/c0", "show", "termlog", "file=t.log"}, false);
    EXPECT_EQ(r.exitCode, kStatusOne) << r.out;
    EXPECT_NE(r.out.find("Status = Failure\nDescription = Could not read the controller information (0x01010000): " +
                         std::string(kNoData)),
              std::string::npos)
        << r.out;
    EXPECT_EQ(after.dir().read("t.log"), whole);
}

TEST(AnswerWithoutData, AChangeSaysWhatItDidAndWhatItCouldNotRead)
{
    struct Case {
        const char* what;
        const char* fixture;
        json fault;
        std::vector<std::string> command;
        std::function<void(const Outcome&)> report;
        std::vector<std::string> show;
        std::function<void(const json& shown, const json& state)> persisted;
    };
    const Case cases[] = {
        {"add vd: the second virtual drive's unit read", "fresh.json", noData("0x02020000", 3),
         {"/c0", "add", "vd", "r1", "size=1GiB,1GiB,1GiB", "drives=252:3,4"},
         [](const Outcome& r) {
             // The unit read that came without its data is named.
             const std::string told = e2e::couldNotRead("the drive's logical units (0x02020000)", kNoData);
             EXPECT_EQ(r.doc["Command Status"]["Description"], "1 of 3 VDs created. " + told);
             const json rows = rowsOf(r.doc, "VD Information");
             ASSERT_EQ(rows.size(), 3u) << r.out;
             EXPECT_EQ(rows[0]["Status"], "Success");
             EXPECT_EQ(rows[0]["VDID"], 0);
             for (int i : {1, 2}) {
                 EXPECT_EQ(rows[i]["Status"], "Failed") << rows[i].dump();
                 EXPECT_EQ(rows[i]["VDID"], "-");
                 EXPECT_EQ(rows[i]["ErrCd"], kStatusOne);
                 EXPECT_EQ(rows[i]["Msg"], told);
             }
         },
         {"/c0/vall", "show"},
         [](const json& shown, const json& state) {
             // The one virtual drive made, laid out as the clean run lays
             // out its first one; nothing made from a record of zeros.
             ASSERT_EQ(shown["Response Data"]["Virtual Drives"].size(), 1u) << shown.dump();
             EXPECT_EQ(shown["Response Data"]["Virtual Drives"][0]["Size"], "1.000 GiB");
             EXPECT_EQ(state["virtualDrives"].size(), 1u);
         }},
        {"set personality: the re-read after the change", "setup.json", noData("0x010A0100"),
         {"/c0", "set", "personality", "id=1", "force"},
         [](const Outcome& r) {
             const json rows = r.doc["Command Status"].value("Detailed Status", json::array());
             ASSERT_EQ(rows.size(), 2u) << r.out;
             EXPECT_EQ(rows[0]["Prop"], "Personality");
             EXPECT_EQ(rows[0]["Status"], "Success");
             EXPECT_EQ(rows[1]["Status"], "Failed");
             EXPECT_EQ(rows[1]["ErrCd"], kStatusOne);
             EXPECT_EQ(rows[1]["ErrMsg"], kNoData);
             EXPECT_EQ(r.out.find("Unknown"), std::string::npos) << r.out;
         },
         {"/c0", "show", "personality"},
         [](const json& shown, const json&) {
             bool requested = false;
             for (const json& row : shown["Response Data"]["Available Personality Information"])
                 requested = requested || (row["ID"] == 1 && row["IsRequested"] == "Yes");
             EXPECT_TRUE(requested) << shown.dump();
         }},
        {"virtual drive write cache: the properties read before the change", "raid.json", noData("0x03030000"),
         {"/c0/v0", "set", "wrcache=wt"},
         oneRowWithoutData,
         {"/c0/v0", "show", "all"},
         [](const json& shown, const json&) {
             EXPECT_EQ(e2e::dataOf(shown), cleanShow("raid.json", {"/c0/v0", "show", "all"}));
         }},
        // The firmware marks the information read of the second drive done
        // but sends no records: that drive is not changed on a record of
        // zeros, its row fails with the firmware's status, and the first
        // drive's change stands.
        {"set jbod on two drives: the second drive's information read", "raid.json", noData("0x02010000", 3),
         {"/c0/e252/s6,7", "set", "jbod"},
         [](const Outcome& r) {
             EXPECT_EQ(r.doc["Command Status"]["Description"], "Set PD JBOD Failed.");
             const json rows = r.doc["Command Status"].value("Detailed Status", json::array());
             ASSERT_EQ(rows.size(), 2u) << r.out;
             EXPECT_EQ(rows[0]["EID:Slt"], "252:6");
             EXPECT_EQ(rows[0]["Status"], "Success");
             EXPECT_EQ(rows[1]["EID:Slt"], "252:7");
             EXPECT_EQ(rows[1]["Status"], "Failed");
             EXPECT_EQ(rows[1]["ErrType"], "DCMD");
             EXPECT_EQ(rows[1]["ErrCd"], kStatusOne);
             EXPECT_EQ(rows[1]["ErrMsg"], kNoData);
         },
         {"/c0/e252/s6,7", "show"},
         [](const json& shown, const json& state) {
             const json rows = shown["Response Data"]["Drive Information"];
             ASSERT_EQ(rows.size(), 2u) << shown.dump();
             EXPECT_EQ(rows[0]["EID:Slt"], "252:6");
             EXPECT_EQ(rows[0]["State"], "JBOD");
             EXPECT_EQ(rows[1]["EID:Slt"], "252:7");
             EXPECT_EQ(rows[1]["State"], "UConf");
             for (const json& d : state["drives"]) {
                 if (d["slot"] == 6 || d["slot"] == 7) {
                     EXPECT_EQ(d["state"], d["slot"] == 6 ? "JBOD" : "UGood") << d.dump();
                 }
             }
         }},
        {"function name: the function properties read before the change", "functions.json", noData("0x06020100"),
         {"/c0/pf1", "set", "name=abc"},
         oneRowWithoutData,
         {"/c0/pfall", "show"},
         [](const json& shown, const json&) {
             EXPECT_EQ(e2e::dataOf(shown), cleanShow("functions.json", {"/c0/pfall", "show"}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        e2e::System sys(e2e::withFaults(e2e::fixture(c.fixture), json::array({c.fault})));
        const Outcome r = runOn(sys, c.command);
        EXPECT_EQ(r.exitCode, kStatusOne) << r.out;
        EXPECT_EQ(r.doc["Command Status"]["Status"], "Failure") << r.out;
        EXPECT_EQ(r.out.find("Non-Modifiable property"), std::string::npos) << r.out;
        c.report(r);
        const Outcome shown = runOn(sys, c.show);
        EXPECT_EQ(shown.exitCode, 0) << shown.out;
        c.persisted(shown.doc, stateOf(sys));
    }
}
