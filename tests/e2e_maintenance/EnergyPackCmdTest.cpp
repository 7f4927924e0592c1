// "/cx/ep show [all]", "/cx/ep start learn" and "/cx/ep set autolearnmode="
// on the battery and the supercap of maintenance.json, in both editions.
#include "tests/e2e_maintenance/MaintenanceRun.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using maint::Bench;
using maint::json;

// The OEM edition takes controllers of OEM id 2 only.
json oemState()
{
    // The id is set on each controller of the state, so the edition's OEM check passes whichever
    // of them a test addresses.
    return maint::state([](json& s) {
        for (json& c : s["controllers"])
            c["identity"]["oemId"] = 2;
    });
}

// Compares the printed page whole, down to padding and blank lines. A text run is not parsed, so
// status and data of the Run stay without content and out is what there is to check. The
// supercap's page has no Properties section, which the battery's view has.
TEST(EnergyPackCmd, SupercapShowAllInText)
{
    Bench bench(maint::state());
    maint::Run r = bench.run({"/c1/ep", "show", "all"}, true);
    EXPECT_EQ(r.exitCode, 0);
    // Text columns are set left and numbers right, each at least as wide as its heading: 9120 is
    // padded to the 11 characters of Voltage(mV) and -5 to the 14 of Temperature(C). Type takes 8
    // characters, the length of Supercap, and the last column ends in a space.
    EXPECT_EQ(r.out, vttest::statusBlock("Success", "None", "1") +
                         "\n"
                         "Energy Pack Info :\n"
                         "================\n"
                         "\n"
                         "-----------------------------------------------------------\n"
                         "Type     SubType Voltage(mV) Temperature(C) Status         \n"
                         "-----------------------------------------------------------\n"
                         "Supercap NelvarA        9120             -5 Need attention \n"
                         "-----------------------------------------------------------\n"
                         "\n\n"
                         "Status :\n"
                         "======\n"
                         "Reason = Voltage Low\n"
                         "\n\n"
                         "Capabilities :\n"
                         "============\n"
                         "Manual Learn = Unsupported\n"
                         "Schedule Learn = Unsupported\n"
                         "\n\n"
                         "VPD Information :\n"
                         "===============\n"
                         "Manufacturer = PELTRIX\n"
                         "Date of Manufacture(yyyy/mm/dd) = 2025/07/02\n"
                         "PCB Version number = 0xB1\n"
                         "Pack Version number = 0xA3\n"
                         "Serial Number = 12345\n"
                         "PCB Assembly number = 03-41822-01\n"
                         "Pack Assembly number = 03-41822-07\n"
                         "Cap Assembler number = 0xC2\n"
                         "Device Chemistry = EDLC\n"
                         "Design Capacity(mF) = 6400\n"
                         "Design Voltage(mV) = 9600\n"
                         "Critical Temperature(C) = -20\n"
                         "Max Temperature(C) = 70\n"
                         "Device Name = SCP-12\n"
                         "Module Version = 1.4.2\n"
                         "\n\n\n");
}

TEST(EnergyPackCmd, TheFirstFixturesPackCarriesItsVpd)
{
    // raid.json's supercap in good health, with the VPD of its module.
    Bench bench(e2e::fixture("raid.json"));
    maint::Run r = bench.run({"/c0/ep", "show", "all"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.status["Status"], "Success");
    // Equality of json values looks at the type as well as the content, but not at the order of an
    // object's members. So the serial number must come as the string "31807" and the design values
    // as numbers; the battery's serial number, in contrast, is a number.
    EXPECT_EQ(r.data["VPD Information"], json::parse(R"J({"Manufacturer": "PELTRIX",
        "Date of Manufacture(yyyy/mm/dd)": "2024/11/05", "PCB Version number": "0xB2",
        "Pack Version number": "0xA4", "Serial Number": "31807", "PCB Assembly number": "03-41822-01",
        "Pack Assembly number": "03-41822-07", "Cap Assembler number": "0xC2", "Device Chemistry": "EDLC",
        "Design Capacity(mF)": 6400, "Design Voltage(mV)": 9600, "Critical Temperature(C)": 60,
        "Max Temperature(C)": 70, "Device Name": "SCP-12", "Module Version": "1.4.2"})J"));
}

// One expected value serves both editions, so a difference between them in wording, type or number
// fails the test. The plain view is then held against the same expected table.
TEST(EnergyPackCmd, BatteryShowAllInBothEditions)
{
    const json expected = json::parse(R"J({
      "Energy Pack Info": [{"Type": "Battery", "SubType": "NelvarB", "Voltage(mV)": 4012, "Temperature(C)": 34,
                            "Status": "Need attention"}],
      "Status": {"Reason": "Remaining Capacity Low", "Charger Status": "Charging", "Charge(%)": 38,
                 "Expected Margin of Error(%)": 3, "Remaining Capacity(mAh)": 912, "Full Capacity(mAh)": 2400,
                 "Estimated time to full capacity(Minutes)": 95, "Charge Cycle Count": 211,
                 "Remaining Time Alarm(Minutes)": 10, "Remaining Capacity Alarm(mAh)": 240, "Current(mA)": 1150},
      "Capabilities": {"Manual Learn": "Yes", "Schedule Learn": "Yes"},
      "Properties": {"BBU Mode": 4, "Auto Learn Mode": "Auto", "Learn Delay(Hours)": 6,
                     "Execution Frequency(Seconds)": 43200,
                     "Next Learn Time(LocalTime yyyy/mm/dd hh:mm:sec)": "2026/12/09 02:00:00",
                     "Last Learn Time(Milliseconds after boot)": "0x5265c00"},
      "VPD Information": {"Manufacturer": "ORVELL", "Date of Manufacture": "2024/03/15", "Device Chemistry": "LION",
                          "Design Capacity(mF)": 2600, "Design Voltage(mV)": 4100, "Specification Info": 49,
                          "Serial Number": 4711, "Pack Stat Configuration": "AB", "Device Name": "BP-260",
                          "Manufacturing Data": "01 07 2A", "Transparent Learns": "Yes", "Module Version": "2.1.07",
                          "App Data": 5}})J");
    for (const char* edition : {"marnexa2", "tovrise2"}) {
        // The std::string makes == compare the text; two char pointers would be compared by
        // address. The second edition needs the state whose controllers carry its OEM id.
        Bench bench(std::string(edition) == "marnexa2" ? maint::state() : oemState());
        maint::Run r = bench.run({"/c0/ep", "show", "all"}, false, edition);
        EXPECT_EQ(r.exitCode, 0) << edition;
        EXPECT_EQ(r.status["Status"], "Success") << edition;
        EXPECT_EQ(r.data, expected) << edition;
        // The view reads each energy-pack record once, nothing else.
        for (const char* op : {"0x07010000", "0x07040100", "0x07020000"})
            EXPECT_EQ(maint::count(r.requests, op), 1u) << edition << " " << op;
        // The second run uses the same bench. Bench::run removes the old request log first, so r
        // and plain each hold the requests of their own run and can be counted against each other.
        maint::Run plain = bench.run({"/c0/ep", "show"}, false, edition);
        EXPECT_EQ(plain.data, json({{"Energy Pack Info", expected["Energy Pack Info"]}})) << edition;
        EXPECT_EQ(maint::count(r.requests, "0x01010000"), maint::count(plain.requests, "0x01010000")) << edition;
    }
}

// Each case bends the fixture in one place and states the exit code, status, description and
// detail rows that must follow. A missing pack is a success with exit code 0 here, while
// SetRefusals expects 255 for a change on the same state.
TEST(EnergyPackCmd, ShowRefusalsAndFailures)
{
    struct Case {
        const char* what;
        std::function<void(json&)> edit;
        int exitCode;
        const char* status;
        const char* description;
        // Null stands for an answer without a "Detailed Status": Bench::run leaves details null
        // then, so the comparison also fails when rows turn up that the case does not expect.
        json details;
    };
    // A firmware status becomes the exit code, so fwStatus 8 gives 8. The cases without a firmware
    // error give 255 or, for a missing pack, 0.
    const Case cases[] = {
        {"no energy-pack support", [](json& s) { s["controllers"][0]["staticInfo"]["supportEnergyPack"] = false; },
         255, "Failure", "Controller does not support Energy Pack.", nullptr},
        {"no pack present", [](json& s) { s["controllers"][0]["staticInfo"]["energyPack"] = false; }, 0, "Success",
         "Energy Pack is not present.", nullptr},
        // A failing table is a row; the others are still shown, and the
        // printed failure is the exit status even when the last read was good.
        {"the VPD cannot be read",
         [](json& s) { s["controllers"][0]["faults"] = {{{"dcmd", "0x07020000"}, {"fwStatus", 8}}}; }, 8, "Failure",
         "Could not read the energy pack VPD (0x07020000): The requested operation cannot be completed because the "
         "device is not found.",
         json::array({{{"Prop", "Energy-Pack VPD Information"}, {"Status", "Failed"}, {"ErrType", "DCMD"},
                           {"ErrCd", 8},
                           {"ErrMsg", "The requested operation cannot be completed because the device is not found."}}})},
        {"the status cannot be read",
         [](json& s) { s["controllers"][0]["faults"] = {{{"dcmd", "0x07010000"}, {"fwStatus", 8}, {"once", true}}}; },
         8, "Failure",
         "Could not read the energy pack status (0x07010000): The requested operation cannot be completed because "
         "the device is not found.",
         json::array({{{"Prop", "Energy-Pack Status Information"}, {"Status", "Failed"}, {"ErrType", "DCMD"},
                       {"ErrCd", 8},
                       {"ErrMsg", "The requested operation cannot be completed because the device is not found."}}})},
        {"a pack without VPD", [](json& s) {
             s["controllers"][0]["energyPack"]["status"]["packType"] = 0;
             // The missing VPD is a gap rather than a failed read, so its row has a Description
             // and no ErrType, ErrCd or ErrMsg, yet the command still ends in 255.
             s["controllers"][0]["energyPack"].erase("vpd");
         }, 255,
         "Failure", "None",
         json::array({{{"Prop", "Energy-Pack VPD Information"}, {"Description", "Energy pack VPD is not available."}}})},
    };
    for (const Case& c : cases) {
        Bench bench(maint::state(c.edit));
        maint::Run r = bench.run({"/c0/ep", "show", "all"});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what;
        EXPECT_EQ(r.status["Status"], c.status) << c.what;
        EXPECT_EQ(r.status["Description"], c.description) << c.what;
        EXPECT_EQ(r.details, c.details) << c.what;
    }
}

// The steps build on each other through the bench's state file: the second start is refused
// because the first one took effect, and the last view shows what the set stored. They must stay
// in this order and on one bench.
TEST(EnergyPackCmd, LearnAndAutoLearnModeChangeWhatTheShowTells)
{
    Bench bench(maint::state());
    maint::Run learn = bench.run({"/c0/ep", "start", "learn"});
    EXPECT_EQ(learn.exitCode, 0);
    EXPECT_EQ(learn.data["Energy Pack Property"], json::parse(R"([{"Prop":"Start Learn","Description":"Success"}])"));
    // A learn cycle is running: the firmware refuses a second one.
    maint::Run again = bench.run({"/c0/ep", "start", "learn"});
    EXPECT_EQ(again.exitCode, 26);   // the firmware's refusal
    EXPECT_EQ(again.details[0]["Prop"], "Start Learn");
    EXPECT_EQ(again.details[0]["Status"], "Failed");

    // The value goes in as a number and comes back as a name: 2 is shown as Warning, and 1 as
    // Disabled in FailedPropertySendKeepsTheAcceptedRow. The running learn cycle does not stop
    // this change.
    maint::Run set = bench.run({"/c0/ep", "set", "autolearnmode=2"});
    EXPECT_EQ(set.exitCode, 0);
    EXPECT_EQ(set.data["Energy Pack Property"], json::parse(R"([{"Prop":"autolearnmode","Description":"Warning"}])"));
    EXPECT_EQ(maint::count(set.requests, "0x07040200"), 1u);
    maint::Run show = bench.run({"/c0/ep", "show", "all"});
    EXPECT_EQ(show.data["Properties"]["Auto Learn Mode"], "Warning");
}

// Refusals come in two shapes. A bad value or property leaves the description at None and explains
// itself in one detail row; a refusal of the whole command puts its text in the description.
// rowMessage tells the loop which shape to expect.
TEST(EnergyPackCmd, SetRefusals)
{
    struct Case {
        const char* what;
        // An empty edit is allowed: nullptr makes an empty std::function, and state() then returns
        // the fixture unchanged.
        std::function<void(json&)> edit;
        std::vector<std::string> args;
        int exitCode;
        const char* description;
        const char* rowMessage;   // of the one failure row, null for none
    };
    // A refused value exits with the command's code, 1 (not -1); a refusal
    // of the command as a whole with 255.
    const auto supercapWithLearn = [](json& s) { s["controllers"][1]["energyPack"]["status"]["learnCapabilities"] = 1; };
    const auto readOnly = [](json& s) { s["controllers"][0]["energyPack"]["propertiesReadOnly"] = {"autoLearnMode"}; };
    // The value must be checked before it is narrowed: 258 is 0x102, whose low byte is 2, a valid
    // mode. The supercap case is given a learn capability so that the kind of pack, not missing
    // learn support, is what gets it refused.
    const Case cases[] = {
        {"mode above 2", nullptr, {"/c0/ep", "set", "autolearnmode=3"}, 1, "None",
         "AutoLearnMode range should be between 0 and 2"},
        {"a mode that only fits when cut to a byte", nullptr, {"/c0/ep", "set", "autolearnmode=258"}, 1, "None",
         "AutoLearnMode range should be between 0 and 2"},
        {"a supercap", supercapWithLearn, {"/c1/ep", "set", "autolearnmode=0"}, 1, "None",
         "Setting of AutoLearnMode is not supported on this energy pack."},
        {"read-only mode", readOnly, {"/c0/ep", "set", "autolearnmode=1"}, 1, "None", "Non-Modifiable property"},
        {"no manual learn", nullptr, {"/c1/ep", "start", "learn"}, 255,
         "Controller does not support Energy Pack learn.", nullptr},
        {"no pack present", [](json& s) { s["controllers"][0]["staticInfo"]["energyPack"] = false; },
         {"/c0/ep", "set", "autolearnmode=1"}, 255, "Energy Pack is not present.", nullptr},
    };
    for (const Case& c : cases) {
        Bench bench(maint::state(c.edit));
        maint::Run r = bench.run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what;
        EXPECT_EQ(r.status["Status"], "Failure") << c.what;
        EXPECT_EQ(r.status["Description"], c.description) << c.what;
        if (c.rowMessage) {
            // The size is asserted before row 0 is read, because the row might not be there. A
            // failed assertion ends the test, so the cases after it do not run.
            ASSERT_EQ(r.details.size(), 1u) << c.what;
            EXPECT_EQ(r.details[0]["ErrType"], "CLI") << c.what;
            EXPECT_EQ(r.details[0]["ErrMsg"], c.rowMessage) << c.what;
        }
        // A refused change sends nothing.
        EXPECT_EQ(maint::count(r.requests, "0x07040200") + maint::count(r.requests, "0x07030000"), 0u) << c.what;
    }
}

// The pack's status read before a change fails: the command says that it
// could not read it (never that learning is not supported), exits with the
// read's status and changes nothing.
TEST(EnergyPackCmd, ChangeWhosePackStatusCannotBeRead)
{
    struct Failure {
        json answer;
        int exitCode;
        const char* description;
        const char* type;
    };
    // The same read fails in two layers. EIO is errno 5, which gives exit code 5, 0x5 in the text
    // and type IOCTL; firmware status 3 gives exit code 3 and type DCMD, with no number in the
    // text.
    const Failure failures[] = {
        {json{{"errno", "EIO"}}, 5, "Could not read the energy pack status: The error returned is 0x5.", "IOCTL"},
        {json{{"fwStatus", 3}}, 3, "Could not read the energy pack status.", "DCMD"},
    };
    const std::vector<std::vector<std::string>> forms = {{"/c0/ep", "start", "learn"},
                                                         {"/c0/ep", "set", "autolearnmode=1"}};
    // The reference comes from a bench's own state file, so both sides of the later comparison
    // have been written and read the same way. It is held as a copy, since the json that stateNow
    // returns is a temporary.
    const json pack = Bench(maint::state()).stateNow()["controllers"][0]["energyPack"];
    for (const Failure& f : failures)
        for (const std::vector<std::string>& args : forms) {
            SCOPED_TRACE(f.answer.dump() + " " + ::testing::PrintToString(args));
            json fault = {{"dcmd", "0x07010000"}, {"once", true}};
            fault.update(f.answer);
            Bench bench(maint::state([&](json& s) { s["controllers"][0]["faults"] = json::array({fault}); }));
            maint::Run r = bench.run(args);
            EXPECT_EQ(r.exitCode, f.exitCode);
            EXPECT_EQ(r.status["Status"], "Failure");
            EXPECT_EQ(r.status["Description"], f.description);
            ASSERT_EQ(r.details.size(), 1u) << r.status;
            EXPECT_EQ(r.details[0]["Prop"], "Energy Pack");
            EXPECT_EQ(r.details[0]["ErrType"], f.type);
            EXPECT_EQ(maint::count(r.requests, "0x07040200") + maint::count(r.requests, "0x07030000"), 0u);
            EXPECT_EQ(bench.stateNow()["controllers"][0]["energyPack"], pack);
        }
}

// The value passes the tool's checks and the firmware then refuses it. So the answer holds both:
// the accepted property in the data and the failed send in the details.
TEST(EnergyPackCmd, FailedPropertySendKeepsTheAcceptedRow)
{
    Bench bench(maint::state([](json& s) {
        s["controllers"][0]["faults"] = {{{"dcmd", "0x07040200"}, {"fwStatus", 0x0A}}};
    }));
    maint::Run r = bench.run({"/c0/ep", "set", "autolearnmode=1"});
    EXPECT_EQ(r.exitCode, 10);   // the firmware's status
    EXPECT_EQ(r.status["Status"], "Failure");
    EXPECT_EQ(r.data["Energy Pack Property"], json::parse(R"([{"Prop":"autolearnmode","Description":"Disabled"}])"));
    ASSERT_EQ(r.details.size(), 1u);
    // The send covers the properties as a whole, so its failure row carries a dash instead of a
    // property name.
    EXPECT_EQ(r.details[0]["Prop"], "-");
    EXPECT_EQ(r.details[0]["ErrMsg"], "Failed to set Energy Pack properties");
    EXPECT_NE(r.status["Description"], "");
}

}  // namespace
