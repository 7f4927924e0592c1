// "/cx/pf... show|set", the function maps, the function profiles and the
// KEK/HMAC and debug views on functions.json: a RAID controller presenting
// four PCI functions. Each change is followed by the show that proves it.
#include "tests/e2e_maintenance/MaintenanceRun.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using maint::Bench;
using maint::json;

// Loads the fixture anew on every call and lets the optional edit change that copy before a Bench
// is built from it, so a test's changes never reach another test. With the nullptr default the
// std::function is empty, tests as false and is not called. The edit runs before this returns, so
// lambdas that capture the caller's locals by reference are fine here.
json functions(const std::function<void(json&)>& edit = nullptr)
{
    json s = e2e::fixture("functions.json");
    if (edit)
        edit(s);
    return s;
}

// Returns a reference into the caller's state, so assignments through it change the JSON the Bench
// will be built from. It must not outlive s.
json& ctrl(json& s) { return s["controllers"][0]; }

// Appends, so faults already in the state stay active; a test that needs to be the only source of
// faults has to assign the whole array instead. A braced list of string-and-value pairs arrives
// here as a JSON object.
void addFault(json& s, json fault) { ctrl(s)["faults"].push_back(std::move(fault)); }

// "Multi Function Information" rows by function id.
json functionRow(const maint::Run& r, int id)
{
    // A missing table is read as an empty array, so looking up a row in a failed run gives the
    // null below instead of an exception.
    for (const json& row : r.data.value("Multi Function Information", json::array()))
        if (row["FuncID"] == id)
            return row;
    // Null means no such row. Indexing the returned null gives null again, so a check such as
    // ["State"] against "Enabled" fails as a normal expectation when the row is absent.
    return json();
}

// Builds the complete row for a failure found by the command itself, with type CLI and code 255.
// Tests compare it as a whole object, so an extra or missing key in the output also fails them.
json failure(int id, const std::string& prop, const std::string& message)
{
    return {{"FunctionID", id}, {"Prop", prop},          {"Status", "Failed"},
            {"ErrType", "CLI"}, {"ErrCd", 255},          {"ErrMsg", message}};
}

// The counterpart of failure() for accepted changes. These rows are expected under "Controller
// Properties", while failures are expected in the details, so one command can yield both.
json success(int id, const std::string& prop, const std::string& value)
{
    return {{"FunctionID", id}, {"Prop", prop}, {"Status", "Success"}, {"Description", value}};
}

TEST(FunctionCmd, ShowAllFunctionsAndARequestedOneThatIsMissing)
{
    // Everything is repeated per edition with the same expected rows and texts; only the
    // controller's oemId differs, set to 2 for the second one.
    for (const char* edition : {"marnexa2", "tovrise2"}) {
        SCOPED_TRACE(edition);
        Bench bench(functions([&](json& s) {
            if (std::string(edition) == "tovrise2")
                ctrl(s)["identity"]["oemId"] = 2;
        }));
        maint::Run all = bench.run({"/c0/pfall", "show"}, false, edition);
        EXPECT_EQ(all.exitCode, 0);
        // ASSERT rather than EXPECT, since the row checks below mean little if the table has the
        // wrong size.
        ASSERT_EQ(all.data["Multi Function Information"].size(), 4u);
        // Compares the full row, including value types: the queue and vector limits are the
        // strings "128", not numbers, whereas FuncID is a number.
        EXPECT_EQ(functionRow(all, 0),
                  json::parse(R"({"FuncID":0,"PCI-Info":"0000:3b:00:0","State":"Enabled","Supervisor":"Yes",
                    "IsCurrent":"Yes","FuncType":"MPI","IOCapable":"Yes","AUAssignCapable":"Yes",
                    "Name":"Vantorum 9680-8i","MaxQueues":"128","MaxMSIXVector":"128","SerialNo":"SK04512345"})"));
        EXPECT_EQ(functionRow(all, 3)["State"], "Disabled");
        EXPECT_EQ(functionRow(all, 2)["FuncType"], "NVMe");
        // The list is read once per command line.
        EXPECT_EQ(maint::count(all.requests, "0x06010000"), 1u);

        // One known and one unknown id: the command exits with 255 and reports Failure, yet the
        // row of function 1 is still shown and only function 7 gets a failure row.
        maint::Run some = bench.run({"/c0/pf1,7", "show"}, false, edition);
        EXPECT_EQ(some.exitCode, 255);
        EXPECT_EQ(some.status["Status"], "Failure");
        ASSERT_EQ(some.data["Multi Function Information"].size(), 1u);
        EXPECT_EQ(functionRow(some, 1)["Name"], "tenant-a");
        EXPECT_EQ(some.details, json::array({failure(7, "Function Info", "Function ID not found.")}));

        // The same request as text output. The code that is 255 in JSON is printed as 0xFF, and
        // the column widths are part of the expected string.
        maint::Run text = bench.run({"/c0/pf1,7", "show"}, true, edition);
        EXPECT_NE(text.out.find("     7 Function Info Failed CLI      0xFF Function ID not found."), std::string::npos)
            << text.out;
    }
}

TEST(FunctionCmd, FieldsTheMaskLeavesOutAndDeviceTextsFillingTheirField)
{
    // An entry not valid is left out; a 32-character name and serial are
    // shown whole; a function without a segment shows "----".
    Bench bench(functions([](json& s) {
        json& f = ctrl(s)["functions"];
        // 32 characters is one more than "set name=" accepts, so a name of this length can only
        // come from the device side in these tests. It must be shown without being cut.
        f[1]["name"] = std::string(32, 'N');
        f[1]["serial"] = std::string(32, 'S');
        // Takes function 2 out of the list. For pfall this is no error: the exit code stays 0 and
        // three of the four rows remain.
        f[2]["valid"] = false;
        f[3]["serial"] = "";
    }));
    maint::Run r = bench.run({"/c0/pfall", "show"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.data["Multi Function Information"].size(), 3u);
    EXPECT_TRUE(functionRow(r, 2).is_null());
    EXPECT_EQ(functionRow(r, 1)["Name"], std::string(32, 'N'));
    EXPECT_EQ(functionRow(r, 1)["SerialNo"], std::string(32, 'S'));
    // An empty serial is shown as a single dash, not as an empty string.
    EXPECT_EQ(functionRow(r, 3)["SerialNo"], "-");
}

// All steps share one Bench, so each change persists into the following commands and the order of
// the steps matters.
TEST(FunctionCmd, SetStateIoCapabilityAndNameOnOneAndSeveralFunctions)
{
    Bench bench(functions());
    // The supervisor cannot switch itself off; function 1 is written anyway.
    maint::Run off = bench.run({"/c0/pf0,1", "set", "state=off"});
    EXPECT_EQ(off.exitCode, 255);
    // The two functions are judged separately: the refusal of 0 appears in the details and the
    // success of 1 in the properties, while the exit code reflects the failure.
    EXPECT_EQ(off.details, json::array({failure(0, "State", "Non-Modifiable property")}));
    EXPECT_EQ(off.data["Controller Properties"], json::array({success(1, "State", "OFF")}));
    maint::Run shown = bench.run({"/c0/pfall", "show"});
    EXPECT_EQ(functionRow(shown, 0)["State"], "Enabled");
    EXPECT_EQ(functionRow(shown, 1)["State"], "Disabled");

    // Unlike the state, this property can be switched off on the supervisor too, so all four
    // functions succeed and the exit code is 0.
    maint::Run io = bench.run({"/c0/pfall", "set", "iocapable=off"});
    EXPECT_EQ(io.exitCode, 0);
    EXPECT_EQ(io.data["Controller Properties"].size(), 4u);
    shown = bench.run({"/c0/pfall", "show"});
    for (int id = 0; id < 4; ++id)
        EXPECT_EQ(functionRow(shown, id)["IOCapable"], "No") << id;

    // The two sides of the length limit: 31 characters pass and 32 are refused.
    const std::string name31(31, 'a'), name32(32, 'b');
    struct Case {
        std::string function, name;
        int exitCode;
        json details;
        std::string shownName;   // function 1's name afterwards
    } cases[] = {
        {"/c0/pf1", name31, 0, nullptr, name31},
        {"/c0/pf1", name32, 255, json::array({failure(1, "Name", "Controller function name cannot exceed 31 characters.")}),
         name31},
        {"/c0/pf1", "t\xc3\xa9nant", 255,
         json::array({failure(1, "Name", "Invalid characters present in the Controller function name.")}), name31},
        {"/c0/pf2", "other", 255, json::array({failure(2, "Name", "Non-Modifiable property")}), name31},
        {"/c0/pf1", "tenant-c", 0, nullptr, "tenant-c"},
    };
    // The cases depend on their order. The first stores the 31-character name, the three refusals
    // must leave it in place, and the last one replaces it. In the non-ASCII case the escape \xa9
    // ends at the "n"; a following letter from a to f would have been read as part of it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        maint::Run r = bench.run({c.function, "set", "name=" + c.name});
        EXPECT_EQ(r.exitCode, c.exitCode);
        // A successful command leaves the details null, which is why those cases hold nullptr
        // rather than an empty array.
        EXPECT_EQ(r.details, c.details);
        if (c.exitCode == 0) {
            EXPECT_EQ(r.data["Controller Properties"], json::array({success(1, "Name", c.name)}));
        }
        // Function 1 is read back even after the attempt on function 2, which shows that the
        // refused command did not rename the wrong function.
        EXPECT_EQ(functionRow(bench.run({"/c0/pf1", "show"}), 1)["Name"], c.shownName);
    }
}

// The map rows of a function id in one of the map tables.
json mapIds(const maint::Run& r, const std::string& table, int function, const char* key)
{
    // Starts as an array, not null, so a function without rows compares equal to json::array().
    json ids = json::array();
    for (const json& row : r.data.value(table, json::array()))
        if (row["FuncID"] == function)
            ids.push_back(row[key]);
    return ids;
}

// The request counts fix the cost of the command: for four functions, one list read and then one
// read of each map per function, 1 + 4 + 4. A change that reads the list again for each function
// would fail here.
TEST(FunctionCmd, ShowMapsReadsTwoMapsPerShownFunction)
{
    Bench bench(functions());
    maint::Run all = bench.run({"/c0/pfall", "show", "map"});
    // Function 3 has no map, but when all functions are asked for that is not a failure, so the
    // exit code is 0. Naming it explicitly below gives 255.
    EXPECT_EQ(all.exitCode, 0);
    EXPECT_EQ(mapIds(all, "Multi Function VD Information", 1, "VD-ID"), json::array({0, 1}));
    EXPECT_EQ(mapIds(all, "Multi Function PD Information", 1, "PID"), json::array({16}));
    EXPECT_EQ(all.data["VD allowed map Information"].size(), 3u);
    EXPECT_EQ(all.data["PD allowed map Information"].size(), 10u);
    EXPECT_EQ(all.data["Multi Function PD Information"][0],
              json::parse(R"({"FuncID":0,"FuncState":"Enabled","EID:Slt":"252:0","PID":10,"State":"Conf",
                              "Mapped":"Yes"})"));
    EXPECT_EQ(maint::count(all.requests, "0x06010000"), 1u);
    EXPECT_EQ(maint::count(all.requests, "0x06030100"), 4u);
    EXPECT_EQ(maint::count(all.requests, "0x06030300"), 4u);

    // Function 3 has no map: a failure row outside the all-functions mode,
    // and no allowed tables (they come from the first function's replies).
    maint::Run one = bench.run({"/c0/pf1,3", "show", "map"});
    EXPECT_EQ(one.exitCode, 255);
    EXPECT_EQ(one.details, json::array({failure(3, "Function Map", "Function Map not found.")}));
    EXPECT_FALSE(one.data.contains("VD allowed map Information"));
    // Two functions were named, so two reads are sent; the missing map of function 3 is only
    // learned by asking for it.
    EXPECT_EQ(maint::count(one.requests, "0x06030100"), 2u);

    // With no map left to show at all, the status description itself says so.
    maint::Run none = bench.run({"/c0/pf3", "show", "map"});
    EXPECT_EQ(none.status["Description"], "Controller function map not present.");
}

// Function 3 starts without a map and is built up step by step on one Bench: VD 0, then two
// drives, then one drive removed. Later expectations rest on the earlier commands.
TEST(FunctionCmd, AddAndDeleteMapMembersWithGoodAndBadOnes)
{
    Bench bench(functions());
    // VD 0 is valid and 99 is not. The good member is still added and reported, while the bad one
    // gets its own row and turns the exit code into 255.
    maint::Run vds = bench.run({"/c0/pf3", "add", "map", "vd=0,99"});
    EXPECT_EQ(vds.exitCode, 255);
    EXPECT_EQ(vds.details, json::array({{{"Prop", "VD Map"}, {"VD", 99}, {"Status", "Failed"}, {"ErrType", "CLI"},
                                        {"ErrCd", 255}, {"ErrMsg", "Invalid VD number"}}}));
    EXPECT_EQ(vds.data["Controller Properties"], json::array({success(3, "Multi Function Map", "VDs - 0")}));

    // The enclosure given for the first slot carries over to the next one, so "252:7,9" means
    // 252:7 and 252:9. Their device ids in the fixture are 17 and 19, which the map shows below.
    maint::Run drives = bench.run({"/c0/pf3", "add", "map", "drives=252:7,9"});
    EXPECT_EQ(drives.exitCode, 0);
    EXPECT_EQ(drives.data["Controller Properties"],
              json::array({success(3, "Multi Function Map", "Drives - 252:7, 252:9")}));
    maint::Run shown = bench.run({"/c0/pf3", "show", "map"});
    // VD 0 from the first step is still there, so adding drives did not replace the VD map.
    EXPECT_EQ(mapIds(shown, "Multi Function VD Information", 3, "VD-ID"), json::array({0}));
    EXPECT_EQ(mapIds(shown, "Multi Function PD Information", 3, "PID"), json::array({17, 19}));

    // Slot 7 is mapped and slot 15 cannot be accessed. The removal of 252:7 takes effect despite
    // the failed neighbour, leaving only device 19.
    maint::Run removed = bench.run({"/c0/pf3", "delete", "map", "drives=252:7,252:15"});
    EXPECT_EQ(removed.exitCode, 255);
    EXPECT_EQ(removed.details, json::array({{{"Prop", "PD Map"}, {"EID:Slt", "252:15"}, {"Status", "Failed"},
                                            {"ErrType", "CLI"}, {"ErrCd", 255}, {"ErrMsg", "Failed to access PD"}}}));
    shown = bench.run({"/c0/pf3", "show", "map"});
    EXPECT_EQ(mapIds(shown, "Multi Function PD Information", 3, "PID"), json::array({19}));

    // Nothing accepted: nothing sent.
    maint::Run bad = bench.run({"/c0/pf3", "add", "map", "vd=99"});
    EXPECT_EQ(bad.exitCode, 255);
    EXPECT_EQ(maint::count(bad.requests, "0x06030400"), 0u);

    // An unknown function fails the whole command through its status description.
    maint::Run unknown = bench.run({"/c0/pf9", "add", "map", "vd=0"});
    EXPECT_EQ(unknown.exitCode, 255);
    EXPECT_EQ(unknown.status["Description"], "Function given is not found");
}

// A drive whose information cannot be read when the map is built is not
// sent (its sequence number is unknown): it fails with that read's status,
// which the command exits with, and the map stays as it was.
TEST(FunctionCmd, ADriveThatCannotBeReadIsNotMapped)
{
    // The expected map comes from a second Bench without the fault, so no earlier command on the
    // faulty one can shift its count of reads. Both start from the same fixture, which makes the
    // two outputs comparable.
    Bench clean(functions());
    const json before = clean.run({"/c0/pf2", "show", "map"}).data;
    // The eighth drive information read of the command is 252:6's.
    Bench bench(functions([](json& s) {
        // Replaces the whole fault list. The first seven matching reads pass and the eighth fails
        // with EIO, which is 5 on Linux and becomes both ErrCd and the exit code. If the command
        // reads drives more or less often, the skip value must follow. "once" lets the later show
        // read normally.
        ctrl(s)["faults"] = json::array({{{"dcmd", "0x02010000"}, {"errno", "EIO"}, {"skip", 7}, {"once", true}}});
    }));
    maint::Run added = bench.run({"/c0/pf2", "add", "map", "drives=252:6"});
    EXPECT_EQ(added.exitCode, 5) << added.out;
    EXPECT_EQ(added.details, json::array({{{"Prop", "PD Map"}, {"EID:Slt", "252:6"}, {"Status", "Failed"},
                                          {"ErrType", "IOCTL"}, {"ErrCd", 5},
                                          {"ErrMsg", "The error returned is 0x5 "}}}));
    EXPECT_EQ(maint::count(added.requests, "0x06030200"), 0u);
    EXPECT_EQ(bench.run({"/c0/pf2", "show", "map"}).data, before);
}

TEST(FunctionCmd, ProfilesShowAndSelection)
{
    Bench bench(functions());
    maint::Run shown = bench.run({"/c0", "show", "functionprofile"});
    EXPECT_EQ(shown.exitCode, 0);
    // A reference into shown, which must stay alive while the rows are used.
    const json& rows = shown.data["Function Profile Information"];
    ASSERT_EQ(rows.size(), 3u);
    // The key "ProfileID " ends in a blank that is part of the output format; without it the
    // comparison and the lookup below fail.
    EXPECT_EQ(rows[1], json::parse(R"({"ProfileID ":0,"IsCurrent":"Yes","IsRequested":"No","Selectable":"Yes",
        "SelectableWithForce":"No","DMHI":1,"FuncType":"NVMe","MinCtrlFuncs":0,"MaxCtrlFuncs":2,"StartFuncID":1,
        "MaxQueues/Vector":64})"));
    EXPECT_EQ(rows[2]["ProfileID "], 3);

    // Profile 3 exists but needs force, so without it the command must fail.
    maint::Run noForce = bench.run({"/c0", "set", "functionprofile", "profileid=3"});
    EXPECT_NE(noForce.exitCode, 0);
    EXPECT_EQ(noForce.details[0]["Prop"], "Function Profile");
    // 9 is simply absent from the profiles. 256 checks the range as well: cut to eight bits it
    // would become 0, an existing profile, and be accepted by mistake.
    for (const char* id : {"9", "256"}) {
        maint::Run unknown = bench.run({"/c0", "set", "functionprofile", std::string("profileid=") + id});
        // A process exit status keeps only eight bits, so 0x50BD is seen as 0xBD, which is 189.
        EXPECT_EQ(unknown.exitCode, 0x50BD & 0xFF) << id;
        EXPECT_EQ(unknown.details[0]["ErrMsg"], "Controller does not support requested Profile.") << id;
        EXPECT_EQ(maint::count(unknown.requests, "0x06040200"), 0u) << id;
    }
    // None of the refused requests may have left profile 3 marked as requested.
    EXPECT_EQ(bench.run({"/c0", "show", "functionprofile"}).data["Function Profile Information"][2]["IsRequested"],
              "No");

    maint::Run forced = bench.run({"/c0", "set", "functionprofile", "profileid=3", "force"});
    EXPECT_EQ(forced.exitCode, 0);
    EXPECT_EQ(forced.status["Description"], "Function profile change is successful");
    // The change is only pending at this point: the profile is marked as requested, and becomes
    // current with the reset below.
    EXPECT_EQ(bench.run({"/c0", "show", "functionprofile"}).data["Function Profile Information"][2]["IsRequested"],
              "Yes");

    // The controller runs the profile asked for from its reset on.
    maint::Run reset = bench.run({"/c0", "reset"});
    ASSERT_EQ(reset.exitCode, 0) << reset.out;
    const json after = bench.run({"/c0", "show", "functionprofile"}).data["Function Profile Information"];
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[1]["IsCurrent"], "No");
    EXPECT_EQ(after[2]["IsCurrent"], "Yes");
    // Once the profile is running, the request is used up and its mark is cleared.
    EXPECT_EQ(after[2]["IsRequested"], "No");
}

TEST(FunctionCmd, AProfileChainThatDoesNotFitIsAFailedRead)
{
    struct Case {
        // Sizes 0, 63 and 2000 must be rejected, while 64 and 128 both give all three rows. So 64
        // is the smallest size accepted here and a larger one is allowed as long as the chain
        // still fits. Zero rows marks the cases expected to fail.
        long long size;   // of the first profile
        size_t rows;
    } cases[] = {{0, 0}, {63, 0}, {2000, 0}, {64, 3}, {128, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Bench bench(functions([&](json& s) { ctrl(s)["functionProfiles"][0]["size"] = c.size; }));
        maint::Run r = bench.run({"/c0", "show", "functionprofile"});
        if (c.rows == 0) {
            // A chain that does not fit is a failed read of the profiles.
            EXPECT_EQ(r.exitCode, 9);
            // rfind with position 0 can only match at the start, so this checks the prefix and
            // leaves the rest of the message open.
            EXPECT_EQ(r.status["Description"].get<std::string>().rfind(
                          "Could not read the controller function profiles (0x06040100): ", 0),
                      0u)
                << r.out;
        } else {
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_EQ(r.data["Function Profile Information"].size(), c.rows);
        }
    }
}

TEST(FunctionCmd, KekAndDebugViewsAndTheRekey)
{
    Bench bench(functions());
    maint::Run kek = bench.run({"/c0", "show", "kekinfo"});
    EXPECT_EQ(kek.exitCode, 0);
    EXPECT_EQ(kek.data["KEK and HMAC salt management Details"],
              json::parse(R"({"Total Number of Key Slots":4,"Number of Key Slots Used":1})"));
    maint::Run debug = bench.run({"/c0", "show", "debuginfo"});
    EXPECT_EQ(debug.exitCode, 0);
    const json& d = debug.data["Debug state and Port Details"];
    EXPECT_EQ(d["Debug enabled in this device lifetime"], "Yes");
    EXPECT_EQ(d["Hardware Debug Port States"]["Manufacturing JTAG Port"], "Enabled");

    // The rekey takes one more slot: one of four was used before, two are used afterwards.
    maint::Run rekey = bench.run({"/c0", "set", "kekrekey"});
    EXPECT_EQ(rekey.exitCode, 0);
    EXPECT_EQ(rekey.status["Description"], "KEK and HMAC salt updated successfully.");
    EXPECT_EQ(bench.run({"/c0", "show", "kekinfo"}).data["KEK and HMAC salt management Details"]
                  ["Number of Key Slots Used"],
              2);

    // A reboot notice in the extended status counts as success; a full set
    // of slots is refused.
    Bench info(
        functions([](json& s) { addFault(s, {{"dcmd", "0x01100200"}, {"fwStatus", 2}, {"extStatus", 2}}); }));
    // The fault gives a nonzero firmware status, but together with this extended status the
    // command still exits with 0.
    EXPECT_EQ(info.run({"/c0", "set", "kekrekey"}).exitCode, 0);
    // All four slots are used, so there is no room for another key.
    Bench full(functions([](json& s) { ctrl(s)["security"]["kekSlotsUsed"] = 4; }));
    maint::Run refused = full.run({"/c0", "set", "kekrekey"});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_EQ(refused.status["Description"], "KEK and HMAC salt update failed.");
    EXPECT_EQ(refused.details[0]["Prop"], "KEK HMAC Rekey");
}

TEST(FunctionCmd, RefusedWithoutTheControllerSupport)
{
    // Turns off all four support flags on one Bench. The commands below are all refused, so none
    // of them affects the next.
    Bench bench(functions([](json& s) {
        json& st = ctrl(s)["staticInfo"];
        st["supportMultiFunction"] = false;
        st["profilesSupported"] = false;
        st["supportKekHmacSaltMgmt"] = false;
        st["supportDebugStateSettings"] = false;
    }));
    struct Case {
        std::vector<std::string> args;
        const char* description;
    } cases[] = {
        {{"/c0/pfall", "show"}, "Multi function is not supported on this Controller."},
        {{"/c0/pf0", "show", "map"}, "Multi function is not supported on this Controller."},
        {{"/c0/pf0", "add", "map", "vd=0"}, "Multi function is not supported on this Controller."},
        {{"/c0/pf1", "set", "state=on"}, "Multi function is not supported on this Controller."},
        {{"/c0", "show", "functionprofile"}, "Multi function Profile is not supported on this Controller."},
        {{"/c0", "show", "kekinfo"}, "KEK and HMAC salt management is not supported on this Controller."},
        {{"/c0", "set", "kekrekey"}, "KEK and HMAC salt management is not supported on this Controller."},
        {{"/c0", "show", "debuginfo"}, "Current Debug State settings is not supported on this Controller."},
    };
    // Each command must exit with 255 and the text for its own feature. The second argument alone
    // labels a failure, so "show" and "set" cases are told apart by the compared description.
    for (const Case& c : cases) {
        maint::Run r = bench.run(c.args);
        EXPECT_EQ(r.exitCode, 255) << c.args[1];
        EXPECT_EQ(r.status["Description"], c.description) << c.args[1];
    }
}

TEST(FunctionCmd, InjectedFailuresAreReportedNotShownEmpty)
{
    // The function list.
    Bench list(functions([](json& s) { addFault(s, {{"dcmd", "0x06010000"}, {"fwStatus", 3}}); }));
    maint::Run r = list.run({"/c0/pfall", "show"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.status["Status"], "Failure");
    // The table must be absent, not present and empty, so that a failed read cannot be taken for a
    // controller without functions.
    EXPECT_FALSE(r.data.contains("Multi Function Information"));

    // One function's map: the others are still shown.
    Bench map(functions(
        [](json& s) { addFault(s, {{"dcmd", "0x06030300"}, {"functionId", 1}, {"fwStatus", 3}}); }));
    r = map.run({"/c0/pfall", "show", "map"});
    EXPECT_EQ(r.exitCode, 3);
    // Function 1 has VDs 0 and 1 in the unchanged fixture, so the empty result comes from the
    // fault. Function 2 keeps its row, but the exit code still carries the firmware status 3.
    EXPECT_EQ(mapIds(r, "Multi Function VD Information", 1, "VD-ID"), json::array());
    EXPECT_EQ(mapIds(r, "Multi Function VD Information", 2, "VD-ID"), json::array({2}));

    // The profiles.
    Bench profiles(functions([](json& s) { addFault(s, {{"dcmd", "0x06040100"}, {"fwStatus", 3}}); }));
    r = profiles.run({"/c0", "show", "functionprofile"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.details[0]["Prop"], "Function Profile Info");
    EXPECT_FALSE(r.data.contains("Function Profile Information"));
}

// One rule for every read of the processor that the firmware refuses: the
// failure row, and the firmware's status as the exit status.
TEST(FunctionCmd, RefusedReadsExitWithTheFirmwareStatus)
{
    // Pairs each command with the opcode that is made to fail and the property name its failure
    // row must carry. The last case is a set command, which is held to the same rule.
    struct Case {
        std::vector<std::string> args;
        const char* opcode;
        const char* prop;
    } cases[] = {
        {{"/c0", "show", "kekinfo"}, "0x01100100", "KEK Info"},
        {{"/c0", "show", "debuginfo"}, "0x010F0200", "DEBUG Info"},
        {{"/c0", "show", "functionprofile"}, "0x06040100", "Function Profile Info"},
        {{"/c0/pf1", "set", "state=off"}, "0x06020100", "State"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prop);
        Bench bench(functions([&](json& s) { addFault(s, {{"dcmd", c.opcode}, {"fwStatus", 4}}); }));
        maint::Run r = bench.run(c.args);
        // The injected status 4 comes through unchanged, unlike the 255 used for errors the
        // command finds itself.
        EXPECT_EQ(r.exitCode, 4);
        EXPECT_EQ(r.status["Status"], "Failure");
        // Stops here if the row is missing, since the lines below index the first entry.
        ASSERT_EQ(r.details.size(), 1u);
        EXPECT_EQ(r.details[0]["Prop"], c.prop);
        EXPECT_EQ(r.details[0]["Status"], "Failed");
    }
}

}  // namespace
