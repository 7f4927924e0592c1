// A refusal the program makes itself (a value out of range, an object not
// there, a property that cannot change, a word it does not take) carries no
// status from a device, the driver, the IOC or the firmware: the command
// exits with its own code for it, 1 for the property sets (the controller's,
// a virtual drive's, a drive group's security, the energy pack's and a
// snapdump's), 255 for every other set command, and the refusal changes
// nothing. A script tells "a wrong value" (1) from "the controller failed"
// (its status) by it.
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

struct Refusal {
    const char* fixture;
    std::function<void(json& controller)> edit;   // on the first controller, may be null
    std::vector<std::string> args;
    int exitCode;
    const char* words;   // the refusal, in the description or a row
};

const std::vector<Refusal>& setRefusals()
{
    const auto learns = [](json& c) { c["energyPack"]["status"]["learnCapabilities"] = 1; };
    const auto noFactoryDefaults = [](json& c) { c["staticInfo"]["supportFactoryDefaultsSet"] = false; };
    static const std::vector<Refusal> kRefusals = {
        // The controller's properties: 1.
        {"raid.json", nullptr, {"/c0", "set", "rebuildrate=101"}, 1, "Valid range for Rebuild Rate is from 1 to 100."},
        {"raid.json", nullptr, {"/c0", "set", "bootmode=SMOE"}, 1, "Non-Modifiable property"},
        {"raid.json", nullptr, {"/c0", "set", "sesvpdassociation=lun"}, 1, "SesMultipathConfig is not supported."},
        {"raid.json", nullptr, {"/c0", "set", "name=ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"}, 1,
         "Controller name cannot exceed 31 characters."},
        {"raid.json", nullptr, {"/c0", "set", "name=\xff\xfe"}, 1, "Invalid characters present in the Controller name."},
        {"raid.json", nullptr, {"/c0", "set", "ps", "spindowntime=29"}, 1,
         "SpinDown time value should be with in 30-1440 minutes"},
        {"raid.json", nullptr, {"/c0", "set", "rebuildoperatingmode=3"}, 1, "Accepted values are 1 or 2."},
        {"two-raid.json", nullptr, {"/call", "set", "rebuildrate=0"}, 1,
         "Valid range for Rebuild Rate is from 1 to 100."},
        // A virtual drive's properties: 1, but -1 where the command ends
        // early (several names; all drives, none configured).
        {"raid.json", nullptr, {"/c0/v0", "set", "name=ABCDEFGHIJKLMNOP"}, 1, "VD name cannot exceed 15 characters."},
        {"raid.json", nullptr, {"/c0/v9", "set", "rdcache=RA"}, 1, "Invalid VD number"},
        {"raid.json", nullptr, {"/c0/v0,1", "set", "name=a,b"}, 255, "Multiple names not accepted."},
        {"fresh.json", nullptr, {"/c0/vall", "set", "wrcache=WB"}, 255, "No VDs have been configured."},
        // A drive group's security, the energy pack: 1.
        {"fresh.json", nullptr, {"/c0/d0", "set", "security=on"}, 1, "Not found"},
        {"raid.json", learns, {"/c0/ep", "set", "autolearnmode=3"}, 1,
         "Setting of AutoLearnMode is not supported on this energy pack."},
        // A snapdump's set: 1 when the set fails, 255 when it is refused.
        {"raid.json", nullptr, {"/c0", "set", "snapdump", "faultcode=0x1", "debugfile=missing.bin"}, 1,
         "Reading File failed."},
        {"raid.json", nullptr, {"/c0", "set", "snapdump", "faultcode=xyz", "debugfile=a"}, 255,
         "Invalid fault code. It should be a hexadecimal value of at most 8 digits."},
        // Every other set command: 255.
        {"raid.json", nullptr, {"/c0", "set", "security", "securitykey=short"}, 255, "Security key strength is weak."},
        {"raid.json", nullptr, {"/c0/e252/s99", "set", "good"}, 255, "No PD found."},
        {"raid.json", nullptr, {"/c0/e99", "set", "time=systemtime"}, 255, "Enclosure not found"},
        {"raid.json", nullptr, {"/c0", "set", "pr", "excludevd=9"}, 255, "Invalid VD number"},
        {"raid.json", nullptr, {"/c0", "set", "cc", "excludevd=9"}, 255, "Invalid VD number"},
        {"raid.json", noFactoryDefaults, {"/c0", "set", "factory", "defaults"}, 255,
         "Controller does not support setting of factory defaults."},
        {"setup.json", nullptr, {"/c0", "set", "personality", "id=70000"}, 255, "Invalid parameter"},
        {"setup.json", nullptr, {"/c0", "set", "autoconfig", "immediate", "option=jbod", "drives=252:99"}, 255,
         "Failed to access PD"},
        {"setup.json", nullptr, {"/c0", "set", "DPM", "duration=0"}, 255,
         "Valid range for Duration is from 1 to 65535."},
        {"raid.json", nullptr, {"/c0/p0", "set", "pcielinkspeed=8"}, 255,
         "PCIe Phy number is either invalid or not all phys in a link are provided"},
        {"functions.json", nullptr, {"/c0/pf1", "set", "name=ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJ"}, 255,
         "Controller function name cannot exceed 31 characters."},
        {"raid.json", nullptr, {"/c0", "set", "kekrekey"}, 255,
         "KEK and HMAC salt management is not supported on this Controller."},
        {"raid.json", nullptr, {"/c0", "set", "nvcacherekey"}, 255, "Controller does not support NVCache Rekey."},
        {"raid.json", nullptr, {"/c0", "set", "security", "spdm", "slotgroup=0", "slot=99", "invalidate"}, 255,
         "This is a destructive command and invalidates the slot. Please use 'force' option to confirm."},
        {"raid.json", nullptr, {"/c0", "trigger", "set", "global=zz"}, 255,
         "User specified Global trigger value is invalid. Should be maximum 16 digit hex value."},
        // The profile a controller does not list: the status its command
        // gives it, 20669 (its message), as a byte.
        {"functions.json", nullptr, {"/c0", "set", "functionprofile", "profileid=99"}, 20669 & 0xFF,
         "Controller does not support requested Profile."},
    };
    return kRefusals;
}

std::string commandLine(const std::vector<std::string>& args)
{
    std::string line;
    for (const std::string& a : args)
        line += (line.empty() ? "" : " ") + a;
    return line;
}

}  // namespace

TEST(OwnRefusal, EverySetCommandsRefusalExitsWithItsCommandsCodeAndChangesNothing)
{
    for (const Refusal& c : setRefusals()) {
        SCOPED_TRACE(std::string(c.fixture) + ": " + commandLine(c.args));
        json state = e2e::fixture(c.fixture);
        if (c.edit)
            c.edit(state["controllers"][0]);
        e2e::System sys(state);
        const json before = json::parse(sys.dir().read("state.json"));
        std::vector<std::string> args = c.args;
        args.push_back("j");
        const vttest::RunResult r = sys.run("marnexa2", args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
        const std::vector<json> statuses = e2e::commandStatuses(e2e::parseDocument(r.out));
        ASSERT_FALSE(statuses.empty()) << r.out;
        for (const json& status : statuses)
            EXPECT_EQ(status["Status"], "Failure") << r.out;
        EXPECT_NE(r.out.find(c.words), std::string::npos) << r.out;
        EXPECT_EQ(json::parse(sys.dir().read("state.json")), before);
    }
}
