// Hostile input and failing outputs seen from outside: names that are not
// text, drive ranges far past what an enclosure holds, output files that
// cannot be created or written, and lists that name one object twice. Each
// command that may change the controller is followed by the show that
// proves what it holds.
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nlohmann::json;

// The one document of a JSON run on controller 0.
json documentOf(const vttest::RunResult& r)
{
    json doc = e2e::parseDocument(r.out);
    if (!doc.contains("Controllers") || doc["Controllers"].empty())
        return json::object();
    return doc["Controllers"][0];
}

std::string controllerName(const e2e::System& sys)
{
    json doc = documentOf(sys.run("marnexa2", {"/c0", "show", "name", "j"}));
    return doc["Response Data"]["Controller Properties"][0]["Value"];
}

json vdNames(const e2e::System& sys)
{
    json names = json::array();
    const json doc = documentOf(sys.run("marnexa2", {"/c0/vall", "show", "j"}));
    for (const json& vd : doc["Response Data"]["Virtual Drives"])
        names.push_back(vd["Name"]);
    return names;
}

TEST(HostileInput, NamesRefuseControlCharactersAndBytesThatAreNotUtf8)
{
    const json fixture = e2e::fixture("raid.json");
    const std::vector<std::string> refused = {
        "a\xc3",              // a sequence cut short
        "n\x1b[2Jn",          // a terminal control sequence
        "x\x7f",              // DEL
        "\xc0\xaf",           // an overlong form
        "\xed\xa0\x80",       // a surrogate
        "\xf4\x90\x80\x80",   // above U+10FFFF
        "\xc2\x85",           // a C1 control character
    };
    for (const std::string& name : refused) {
        SCOPED_TRACE(json(name).dump(-1, ' ', true, json::error_handler_t::replace));
        e2e::System sys(fixture);
        const std::string before = controllerName(sys);
        const json vdsBefore = vdNames(sys);

        vttest::RunResult r = sys.run("marnexa2", {"/c0", "set", "name=" + name, "j"});
        // A refusal of the program's own: the command's code, 1.
        EXPECT_EQ(r.exitCode, 1) << r.err;
        json status = documentOf(r)["Command Status"];
        EXPECT_EQ(status["Status"], "Failure");
        EXPECT_EQ(status["Detailed Status"][0]["ErrMsg"], "Invalid characters present in the Controller name.");

        r = sys.run("marnexa2", {"/c0/v0", "set", "name=" + name, "j"});
        EXPECT_NE(r.exitCode, 0);
        EXPECT_EQ(documentOf(r)["Command Status"]["Detailed Status"][0]["ErrMsg"],
                  "Invalid characters present in the VD name.");

        r = sys.run("marnexa2", {"/c0", "add", "vd", "r1", "name=" + name, "drives=252:6,7", "j"});
        EXPECT_NE(r.exitCode, 0);
        EXPECT_EQ(documentOf(r)["Command Status"]["Description"], "Invalid characters present in the VD name.");

        EXPECT_EQ(controllerName(sys), before);
        EXPECT_EQ(vdNames(sys), vdsBefore);
    }

    // Text beyond ASCII is a name like any other (the listing shows only
    // printable ASCII of it; the controller holds it whole).
    e2e::System sys(fixture);
    vttest::RunResult r = sys.run("marnexa2", {"/c0", "set", "name=Caf\xc3\xa9", "j"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    const json state = json::parse(sys.dir().read("state.json"));
    EXPECT_EQ(state["controllers"][0]["properties"]["current"]["name"], "Caf\xc3\xa9");
}

TEST(HostileInput, ABlankAfterNameEqualsStartsTheName)
{
    // The blanks after "=" belong to the value, as after "file=": the next
    // word is the name, whatever it would mean on its own.
    e2e::System sys(e2e::fixture("raid.json"));
    struct Case {
        std::vector<std::string> args;
        const char* name;   // the name of VD 0 afterwards
    };
    const Case cases[] = {
        {{"/c0/v0", "set", "name=", "data9"}, "data9"},
        {{"/c0/v0", "set", "name=  data7"}, "data7"},
        {{"/c0/v0", "set", "name=data8"}, "data8"},
        {{"/c0/v0", "set", "name=", "j"}, "j"},
    };
    for (const Case& c : cases) {
        vttest::RunResult r = sys.run("marnexa2", c.args);
        EXPECT_EQ(r.exitCode, 0) << c.name << "\n" << r.out;
        EXPECT_NE(r.out.find("Status = Success"), std::string::npos) << r.out;
        const json shown = documentOf(sys.run("marnexa2", {"/c0/v0", "show", "j"}));
        EXPECT_EQ(shown["Response Data"]["Virtual Drives"][0]["Name"], c.name) << shown;
    }
    // With nothing after it there is no name: a syntax error.
    vttest::RunResult r = sys.run("marnexa2", {"/c0/v0", "set", "name="});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(vdNames(sys)[0], "j");

    r = sys.run("marnexa2", {"/c0", "set", "name=", "shelf2"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(controllerName(sys), "shelf2");

    r = sys.run("marnexa2", {"/c0", "add", "vd", "r0", "name=", "fresh", "drives=252:6"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(vdNames(sys).back(), "fresh");
}

TEST(HostileInput, ASlotRangeFarPastTheEnclosureCostsOneRow)
{
    json state = e2e::fixture("raid.json");
    for (json& d : state["controllers"][0]["drives"])
        if (d["id"] == 16)
            d["powerState"] = "PowerSave";
    e2e::System sys(state);
    // Enclosure 252 holds drives in slots 0 to 9; slots 10 to 65534 hold none.
    vttest::RunResult r = sys.run("marnexa2", {"/c0", "spinup", "drives=252:0-65534", "j"});
    EXPECT_NE(r.exitCode, 0);
    const json data = documentOf(r)["Response Data"];
    EXPECT_EQ(data["Detailed Status"], json::parse(R"([{"Prop": "Drive Spinup", "EID:Slt": "/c0/e252/s10-65534",
        "Status": "Failed", "ErrType": "CLI", "ErrCd": 255, "ErrMsg": "Failed to access PD"}])"));
    EXPECT_EQ(data["Spin up Drives"][0]["Value"], "252:6, 252:7, 252:8, 252:9");
    const json shown = documentOf(sys.run("marnexa2", {"/c0/e252/s6", "show", "j"}));
    EXPECT_EQ(shown["Response Data"]["Drive Information"][0]["Sp"], "U");

    // Slots that are not consecutive keep a row each.
    r = sys.run("marnexa2", {"/c0", "spinup", "drives=252:12,14,15", "j"});
    json rows = json::array();
    const json again = documentOf(r);
    for (const json& row : again["Response Data"]["Detailed Status"])
        rows.push_back(row["EID:Slt"]);
    EXPECT_EQ(rows, json({"/c0/e252/s12", "/c0/e252/s14-15"}));
}

TEST(HostileInput, AnOutputFileThatCannotBeMadeStopsTheCommandBeforeAnyChange)
{
    e2e::System sys(e2e::fixture("raid.json"));
    const std::string log = sys.dir().file("requests.log");
    const std::vector<std::string> names = {std::string(300, 'x'), sys.dir().file("missing/dir/out.txt")};
    for (const std::string& name : names) {
        vttest::RunResult r =
            sys.run("marnexa2", {"/c0/v0", "del", "force", "logfile=" + name}, {{"VT8_EMULATOR_LOG", log}});
        EXPECT_EQ(r.exitCode, 255) << r.out;
        EXPECT_EQ(r.out, e2e::statusBlock("Failure", "Could not generate log file."));
    }
    // Nothing was asked of the controller, and virtual drive 0 is still there.
    EXPECT_TRUE(e2e::requestLog(log).empty());
    const json shown = documentOf(sys.run("marnexa2", {"/c0/v0", "show", "j"}));
    EXPECT_EQ(shown["Response Data"]["Virtual Drives"][0]["DG/VD"], "0/0");
}

TEST(HostileInput, OutputThatCannotBeWrittenFailsTheRun)
{
    e2e::System sys(e2e::fixture("raid.json"));
    const std::string m = vttest::program("marnexa2");
    vttest::RunOptions o;
    o.cwd = sys.dir().path();
    o.env["VT8_EMULATOR"] = sys.dir().file("state.json");
    const std::vector<std::vector<std::string>> runs = {
        {"-c", "exec \"$0\" /c0 show j >/dev/full", m},
        {"-c", "exec \"$0\" /c0 show >/dev/full", m},
        {"-c", "exec \"$0\" /c0 show logfile=/dev/full", m},
    };
    for (const auto& args : runs) {
        vttest::RunResult r = vttest::run("/bin/sh", args, o);
        EXPECT_NE(r.exitCode, 0) << args[1];
        EXPECT_EQ(r.err, "marnexa2: the output could not be written: No space left on device\n") << args[1];
    }
    // The same runs to a place with room succeed and say nothing on stderr.
    vttest::RunResult r = sys.run("marnexa2", {"/c0", "show", "logfile=" + sys.dir().file("out.txt")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(sys.dir().read("out.txt").find("Status = Success"), std::string::npos);
}

TEST(HostileInput, AListThatNamesAnObjectTwiceActsOnItOnce)
{
    e2e::System sys(e2e::fixture("raid.json"));
    const std::string log = sys.dir().file("requests.log");
    auto sent = [&](const std::string& opcode) {
        int n = 0;
        for (const json& line : e2e::requestLog(log))
            n += line.value("kind", "") == "dcmd" && line.value("opcode", "") == opcode;
        return n;
    };
    struct Case {
        std::vector<std::string> args;
        const char* description;
    } cases[] = {
        {{"/c0/v0,0", "del", "force", "j"}, "Delete VD succeeded"},
        {{"/c0/v1,1,1", "set", "wrcache=wb", "j"}, "None"},
        {{"/c0/e252/s6,6", "add", "hotspare", "j"}, "Add Hot Spare Succeeded."},
    };
    for (const Case& c : cases) {
        vttest::RunResult r = sys.run("marnexa2", c.args, {{"VT8_EMULATOR_LOG", log}});
        EXPECT_EQ(r.exitCode, 0) << c.args[0] << "\n" << r.out;
        const json status = documentOf(r)["Command Status"];
        EXPECT_EQ(status["Status"], "Success") << c.args[0];
        EXPECT_EQ(status["Description"], c.description) << c.args[0];
    }
    EXPECT_EQ(sent("0x03090000"), 1);   // one delete
    EXPECT_EQ(sent("0x03040000"), 1);   // one property write
    EXPECT_EQ(vdNames(sys), json({"logs", "boot"}));
    const json vd1 = documentOf(sys.run("marnexa2", {"/c0/v1", "show", "j"}));
    EXPECT_EQ(vd1["Response Data"]["Virtual Drives"][0]["CurrentCache"], "NR,WB");
    const json drive = documentOf(sys.run("marnexa2", {"/c0/e252/s6", "show", "j"}));
    EXPECT_EQ(drive["Response Data"]["Drive Information"][0]["State"], "GHS");
}

}  // namespace
