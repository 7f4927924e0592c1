// A status means something only from the layer and the request that gave
// it: the foreign scan's "locked drives present" (4) and a notice (2) are
// the firmware's reasons for that very request. The same number from the
// driver or the IOC, or a notice on a read before or between the actions,
// fails the command, and the state file proves that nothing was done that
// the output does not name.
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nlohmann::json;

json& originCtrl(json& s) { return s["controllers"][0]; }

struct OriginOutcome {
    int exitCode = -1;
    json doc;      // the controller's document
    json state;    // the state file afterwards
};

OriginOutcome runWith(json state, const json& fault, std::vector<std::string> args)
{
    if (!fault.is_null())
        originCtrl(state)["faults"] = json::array({fault});
    e2e::System sys(state);
    args.push_back("j");
    const vttest::RunResult r = sys.run("marnexa2", args);
    OriginOutcome run;
    run.exitCode = r.exitCode;
    const json doc = e2e::parseDocument(r.out);
    if (doc.contains("Controllers"))
        run.doc = doc["Controllers"][0];
    run.state = json::parse(sys.dir().read("state.json"));
    originCtrl(run.state).erase("faults");
    return run;
}

json withoutFaults(json state)
{
    originCtrl(state).erase("faults");
    return state;
}

// The foreign scan answered 4 by the driver (EINTR) or the IOC (an
// internal error): a failed scan, not a partial one, and never "nothing
// foreign". Nothing is deleted.
TEST(StatusOrigin, TheScansFourFromAnotherLayerIsAFailedScan)
{
    const json foreign = e2e::fixture("foreign.json");
    const json faults[] = {
        {{"dcmd", "0x04090100"}, {"iocStatus", "0x0004"}, {"once", true}},
        {{"dcmd", "0x04090100"}, {"errno", 4}, {"once", true}},
        {{"dcmd", "0x04090100"}, {"fwStatus", 4}, {"once", true}},
    };
    for (const json& fault : faults) {
        SCOPED_TRACE(fault.dump());
        const OriginOutcome run = runWith(foreign, fault, {"/c0/fall", "del"});
        EXPECT_NE(run.exitCode, 0);
        EXPECT_EQ(run.doc["Command Status"]["Status"], "Failure") << run.doc;
        EXPECT_EQ(run.doc.dump().find("Could not find any foreign"), std::string::npos) << run.doc;
        EXPECT_EQ(run.state, withoutFaults(foreign));
    }
    // Without the fault the delete is done (the drives locked by another key
    // remain, so the command still fails): the proof sees it.
    const OriginOutcome clean = runWith(foreign, nullptr, {"/c0/fall", "del"});
    EXPECT_EQ(clean.exitCode, 255) << clean.doc;
    EXPECT_EQ(clean.doc["Response Data"]["Foreign Delete status"][0]["Description"],
              "Delete foreign configuration successful");
    EXPECT_EQ(clean.doc["Response Data"]["Total remaining foreign PDs"], 2);
    EXPECT_NE(clean.state, withoutFaults(foreign));
}

// A notice on the read before the profile change is the read's failure:
// the change was never sent.
TEST(StatusOrigin, ANoticeOnTheReadBeforeTheActionFailsIt)
{
    const json functions = e2e::fixture("functions.json");
    const OriginOutcome run = runWith(functions, {{"dcmd", "0x06040100"}, {"fwStatus", 2}, {"extStatus", 2}, {"once", true}},
                            {"/c0", "set", "functionprofile", "profileid=3", "force"});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(run.doc["Command Status"]["Status"], "Failure") << run.doc;
    EXPECT_EQ(run.state, withoutFaults(functions));
}

// The controller-information read before each PHY's speed command answers
// with a notice from the second PHY on: those PHYs are not set, and their
// rows say so; the first PHY's row says it was.
TEST(StatusOrigin, ANoticeOnAReadBetweenTheActionsFailsThePhysNotSet)
{
    const json raid = e2e::fixture("raid.json");
    const OriginOutcome run = runWith(raid, {{"dcmd", "0x01010000"}, {"fwStatus", 2}, {"extStatus", 2}, {"skip", 2}},
                            {"/c0/p0-3", "set", "saslinkspeed=6"});
    EXPECT_NE(run.exitCode, 0);
    const json& rows = run.doc["Response Data"]["SAS Phy Linkspeed"];
    ASSERT_EQ(rows.size(), 4u) << run.doc;
    EXPECT_EQ(rows[0]["Status"], "Succeeded");
    for (int phy = 1; phy < 4; ++phy) {
        EXPECT_EQ(rows[phy]["PhyNum"], phy);
        EXPECT_EQ(rows[phy]["Status"], "Failed") << rows[phy];
        EXPECT_EQ(rows[phy]["ErrMsg"], "Reboot the system");
    }
    const json& phys = run.state["controllers"][0]["sasPhys"];
    const json& was = raid["controllers"][0]["sasPhys"];
    EXPECT_NE(phys[0]["maxLinkSpeed"], was[0]["maxLinkSpeed"]);
    for (int phy = 1; phy < 4; ++phy)
        EXPECT_EQ(phys[phy], was[phy]);
}

}  // namespace
