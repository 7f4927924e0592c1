// Controller health against emulated controllers: each situation a
// controller can be in, the level it gives and the reason sentences in
// their order; failed reads that only skip checks; the boot-device check.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "datamgr/CtrlDataManager.h"
#include "tests/datamgr/EmulatorRun.h"

using namespace dmtest;
using njson = nlohmann::json;

namespace {

// These constants are compared as whole strings and in list order, so a change of wording in the
// library fails each case that names the sentence.
const char kMemory[] = "One or more uncorrectable errors are detected in the DDR memory";
const char kSafeMode[] = "The controller is running in safe mode";
const char kCacheNoBoot[] =
    "The preserved cache is present, and the controller does not allow booting with the preserved cache";
const char kCacheBoot[] = "The preserved cache is present, and the controller allows booting with the preserved cache";
const char kPackErrors[] = "The energy pack has one or more errors";
const char kPackWarnings[] = "The energy pack has one or more warnings";
const char kCorrupt[] = "Drive media format is corrupted for one or more drives";
const char kBad[] = "One or more drives are in a bad state";
const char kOffline[] = "One or more drives are in an offline state";
const char kFailed[] = "One or more drives are in a failed state";
const char kUnsupported[] = "One or more unsupported drives are present";
const char kVd[] = "One or more virtual drives are not in an optimal state";
const char kEnclosure[] = "One or more enclosures are in a fault or needs attention state";
const char kForeign[] = "One or more drives are in a foreign state";
const char kReboot[] = "A system reboot is required";
const char kShutdown[] = "A system shutdown is required";
const char kRekey[] = "The security key change (alias re-key) is pending";
const char kPcie[] = "The controller supports NVMe drives but the PCIe interface is disabled";
const char kSecondary[] = "The controller is running a secondary firmware image";
const char kSecureDebug[] = "The controller has booted in a secure debug mode";
const char kUnusable[] = "One or more drives are in an unusable state";

// Returns a reference into the state, so an edit made through it changes the state itself. On a
// non-const json, operator[] creates a missing key, so a mistyped key in an edit adds a field
// instead of failing.
njson& ctrl(njson& state) { return state["controllers"][0]; }

// Finds the drive by its id value, not by its place in the array, so a case can name drive 16
// wherever the fixture lists it. The reference points into the state and can be written through.
njson& drive(njson& state, int id)
{
    for (njson& d : ctrl(state)["drives"])
        if (d["id"] == id)
            return d;
    // ADD_FAILURE records the failure but does not leave the function, so a valid reference must
    // still be returned. The static null object serves for that, and edits made to it do not reach
    // the state.
    ADD_FAILURE() << "no drive " << id;
    static njson none;
    return none;
}

// IO unit page 8 with the secure-debug bit in its boot mode byte.
njson ioUnitPage8(uint8_t mode)
{
    // Room for two hex digits and the terminating zero: mode 0x04 becomes "04".
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", mode);
    // Sixteen zero digits put the mode at byte offset 8, and thirty more digits follow it, so the
    // page is 8 + 1 + 15 = 24 bytes long.
    return {{"type", 0}, {"number", 8}, {"hex", std::string("0000000000000000") + hex + std::string(30, '0')}};
}

// One row of the table below. A null edit leaves the fixture as it is, and reasons holds only what
// the check itself must add, without the two earlier sentences. Lower levels are worse: in the
// rows, 2 comes with no sentence, 1 with warnings and 0 with the severe findings.
struct Case {
    const char* name;
    std::function<void(njson&)> edit;
    int level;
    std::vector<std::string> reasons;
};

// The level and sentences a freshly discovered controller reports, after
// two sentences the caller had already put in the list.
njson rate(const char* fixture, const std::function<void(njson&)>& edit)
{
    EmuRun run = runWithEmulator(fixture, edit, [](CtrlDataManager* m, njson& out) {
        ArrayList<std::string> reasons(4);
        // Filling the list before the call shows that the check appends to it and neither clears
        // nor reorders what the caller had.
        reasons.add("earlier 1");
        reasons.add("earlier 2");
        // No case expects 255, so a level that was not written can be told from a real one;
        // UnreadablePropertiesLeaveTheOutputs depends on this value.
        uint8_t level = 255;
        out["status"] = m->getControllerStatus(&level, &reasons);
        out["level"] = level;
        out["reasons"] = njson::array();
        for (unsigned short i = 0; i < reasons.getCount(); ++i)
            out["reasons"].push_back(reasons.get(i));
    });
    return run.results;
}

}  // namespace

TEST(ControllerHealth, LevelsAndReasons)
{
    // Each row is run on its own from the fixture name, so the edits of one row do not carry over
    // to the next.
    const Case cases[] = {
        {"a healthy controller", nullptr, 2, {}},
        {"memory errors hide the degraded virtual drive",
         [](njson& s) {
             // The degraded virtual drive would give level 1 and its own sentence, but with a
             // level 0 finding present only the memory sentence is expected.
             ctrl(s)["dynamicInfo"]["memUnCorrectableErrorCount"] = 3;
             ctrl(s)["virtualDrives"][0]["state"] = "Dgrd";
         },
         0, {kMemory}},
        {"safe mode and a pack error, safe mode first",
         [](njson& s) {
             // Both findings are level 0 and both are expected, so the first one does not keep the
             // second from being reported.
             ctrl(s)["dynamicInfo"]["safeModeBoot"] = true;
             // Condition value 2 counts as an error with level 0, while the pack warning row uses
             // 4 and gets level 1.
             ctrl(s)["energyPack"]["status"]["statusConditions"] = 2;  // missing: an error
         },
         0, {kSafeMode, kPackErrors}},
        {"preserved cache, booting with it not allowed",
         [](njson& s) { ctrl(s)["dynamicInfo"]["preservedCachePresent"] = true; }, 0, {kCacheNoBoot}},
        {"preserved cache, booting with it allowed",
         [](njson& s) {
             ctrl(s)["dynamicInfo"]["preservedCachePresent"] = true;
             // The same cache flag gives three results: level 0 when booting is not allowed, level
             // 1 when it is, and level 2 without a sentence when the property is not populated.
             ctrl(s)["properties"]["current"]["bootWithPreservedCache"] = true;
         },
         1, {kCacheBoot}},
        {"preserved cache, the boot property not populated",
         [](njson& s) {
             ctrl(s)["dynamicInfo"]["preservedCachePresent"] = true;
             ctrl(s)["properties"]["unpopulated"] = {"bootWithPreservedCache"};
         },
         2, {}},
        {"pack warning", [](njson& s) { ctrl(s)["energyPack"]["status"]["statusConditions"] = 4; }, 1,
         {kPackWarnings}},
        {"a pack the firmware cannot report on", [](njson& s) { ctrl(s).erase("energyPack"); }, 2, {}},
        {"three drives: bad, bad and unsupported, failed; each sentence once, at its first drive",
         [](njson& s) {
             // Drive 16 adds the bad-state sentence. Drive 17 is bad too but adds only the
             // unsupported one, and drive 19 then adds the failed one, so the order follows the
             // drives.
             drive(s, 16)["state"] = "UBad";
             drive(s, 17)["state"] = "UBad";
             drive(s, 17)["supported"] = false;
             drive(s, 19)["state"] = "Failed";
         },
         1, {kBad, kUnsupported, kFailed}},
        {"corrupt media format", [](njson& s) { drive(s, 13)["formatCorrupt"] = true; }, 1, {kCorrupt}},
        {"offline member", [](njson& s) { drive(s, 14)["state"] = "Offln"; }, 1, {kOffline}},
        {"virtual drives not optimal: one sentence",
         [](njson& s) {
             // Two drives in different non-optimal states still give a single sentence.
             ctrl(s)["virtualDrives"][0]["state"] = "Pdgd";
             ctrl(s)["virtualDrives"][2]["state"] = "OfLn";
         },
         1, {kVd}},
        {"enclosure without status but with its fault flag",
         [](njson& s) {
             // With state 0 the fault flag decides, so fault 1 gives level 1. With state 1 the
             // same flag changes nothing, and state 3 gives level 1 by itself.
             ctrl(s)["enclosures"][0]["state"] = 0;
             ctrl(s)["enclosures"][0]["fault"] = 1;
         },
         1, {kEnclosure}},
        {"enclosure OK with its fault flag",
         [](njson& s) {
             ctrl(s)["enclosures"][0]["state"] = 1;
             ctrl(s)["enclosures"][0]["fault"] = 1;
         },
         2, {}},
        {"enclosure needing attention", [](njson& s) { ctrl(s)["enclosures"][0]["state"] = 3; }, 1, {kEnclosure}},
        {"foreign drive", [](njson& s) { drive(s, 16)["foreign"] = true; }, 1, {kForeign}},
        {"reboot, shutdown, re-key",
         [](njson& s) {
             // The sentences are expected in the order reboot, shutdown, re-key.
             ctrl(s)["dynamicInfo"]["systemRebootRequired"] = true;
             ctrl(s)["dynamicInfo"]["systemShutdownRequired"] = true;
             ctrl(s)["dynamicInfo"]["lockKeyRekeyPending"] = true;
         },
         1, {kReboot, kShutdown, kRekey}},
        {"PCIe interface disabled and secondary image",
         [](njson& s) { ctrl(s)["iocFacts"]["exceptions"] = 0x0081; }, 1, {kPcie, kSecondary}},
        {"PCIe interface disabled without NVMe support",
         [](njson& s) {
             // Of the 0x0081 in the row before, 0x0080 is the PCIe part and 0x0001 the secondary
             // image part. Here only the first is set, and without NVMe support it is not
             // reported.
             ctrl(s)["iocFacts"]["exceptions"] = 0x0080;
             ctrl(s)["staticInfo"]["nvmeSupported"] = false;
         },
         2, {}},
        {"IOC facts refused: the later checks still run",
         [](njson& s) {
             // These exceptions gave two sentences in the earlier row. Their absence here shows
             // that the refused reply was not used, while the boot mode and unusable drive checks
             // still report.
             ctrl(s)["iocFacts"]["exceptions"] = 0x0081;
             ctrl(s)["configPages"] = njson::array({ioUnitPage8(0x04)});
             drive(s, 16)["unusable"] = true;
             ctrl(s)["faults"] = njson::array({{{"mpiFunction", "0x01"}, {"iocStatus", "0x0001"}}});
         },
         1, {kSecureDebug, kUnusable}},
        {"secure debug boot", [](njson& s) { ctrl(s)["configPages"] = njson::array({ioUnitPage8(0x04)}); }, 1,
         {kSecureDebug}},
        {"unusable drive without NVMe recovery support",
         [](njson& s) {
             // The same flag gives a sentence in the IOC facts row; it counts only while NVMe
             // recovery is supported.
             drive(s, 16)["unusable"] = true;
             ctrl(s)["staticInfo"]["supportNvmeRecover"] = false;
         },
         2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // IOC facts are refused after discovery, which needs them.
        const njson r = rate("raid.json", c.edit);
        // Zero is expected even for the row with refused IOC facts: that failed read does not
        // reach the return value.
        EXPECT_EQ(r["status"], 0);
        EXPECT_EQ(r["level"], c.level);
        // Comparing the complete list checks order, repeats and unexpected extra sentences at
        // once.
        std::vector<std::string> expected = {"earlier 1", "earlier 2"};
        expected.insert(expected.end(), c.reasons.begin(), c.reasons.end());
        EXPECT_EQ(r["reasons"], njson(expected));
    }
}

TEST(ControllerHealth, DegradedFixture)
{
    const njson r = rate("degraded.json", nullptr);
    EXPECT_EQ(r["level"], 1);
    // The drive sentences come before the one for virtual drives.
    EXPECT_EQ(r["reasons"], njson({"earlier 1", "earlier 2", kFailed, kOffline, kVd}));

    // The controller status section shows the level and the sentences.
    EmuRun run = runWithEmulator("degraded.json", nullptr, [](CtrlDataManager* m, njson& out) {
        json::Object status;
        m->getShowStatus(status);
        out["rows"] = rowsJson(status);
    });
    EXPECT_EQ(valueIn(run.results["rows"], "Controller Status"), "S:Need Attention");
    // The sentences are joined by a comma and a space into one row. The earlier entries are
    // missing because they belong to the list made in rate.
    EXPECT_EQ(valueIn(run.results["rows"], "Status Reason"),
              std::string("S:") + kFailed + ", " + kOffline + ", " + kVd);
}

TEST(ControllerHealth, UnreadablePropertiesLeaveTheOutputs)
{
    const njson r = rate("raid.json", [](njson& s) {
        // The firmware status given here comes back unchanged as the status of the call, unlike
        // the refused IOC facts, which only skip their checks.
        ctrl(s)["faults"] = njson::array({{{"dcmd", "0x01020100"}, {"fwStatus", 3}, {"once", true}}});
    });
    EXPECT_EQ(r["status"], 3);
    // Still the value that rate stored before the call, so the level was not written.
    EXPECT_EQ(r["level"], 255);
    EXPECT_EQ(r["reasons"], njson({"earlier 1", "earlier 2"}));
}

TEST(ControllerHealth, BootDeviceCheck)
{
    // Virtual drive 1 is not exposed to the host: no library request, state
    // unknown. An exposed drive is the boot device only when its disk holds a
    // partition table.
    struct Case {
        const char* bootSector;
        bool held;
        uint8_t state;
    } cases[] = {{"blank", false, 0}, {"mbr", true, 1}, {"gpt", true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bootSector);
        EmuRun run = runWithEmulator(
            "raid.json",
            [&](njson& s) {
                // Drive 1 is hidden in each run, while only the boot sector of drive 0 varies.
                ctrl(s)["virtualDrives"][1]["exposed"] = false;
                ctrl(s)["virtualDrives"][0]["bootSector"] = c.bootSector;
            },
            [](CtrlDataManager* m, njson& out) {
                // 9 is none of the expected states 0, 1 and 2, so the comparison shows that the
                // call wrote the state.
                uint8_t state = 9;
                out["hidden"] = m->isOSDriveOrLD(1, state, 2);
                out["hiddenState"] = state;
                // Reset so that the second call cannot pass on the value left by the first.
                state = 9;
                out["exposed"] = m->isOSDriveOrLD(0, state, 2);
                out["exposedState"] = state;
            });
        // The call returns true together with the unknown state, so a caller has to look at the
        // state as well as the return value.
        EXPECT_EQ(run.results["hidden"], true);
        EXPECT_EQ(run.results["hiddenState"], 2);
        EXPECT_EQ(run.results["exposed"], c.held);
        EXPECT_EQ(run.results["exposedState"], c.state);
    }
}

TEST(ControllerHealth, FirmwareCompatibilityLists)
{
    struct Case {
        const char* name;
        // Keys are list numbers as text: an entry under "1" clears the no-error flag, one under
        // "2" the no-warning flag.
        njson queryLists;
        njson flags;          // list read, no error, no warning
        unsigned warningReads;
    };
    // In the error row list 2 has an entry too, yet the no-warning flag stays true because that
    // list is not requested. True there means unread, not free of warnings.
    const Case cases[] = {
        {"nothing flagged", njson::object(), {true, true, true}, 1},
        {"an error bit: the warnings are not read", {{"1", {3}}, {"2", {5}}}, {true, false, true}, 0},
        {"a warning bit", {{"2", {9}}}, {true, true, false}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmuRun run = runWithEmulator(
            "raid.json", [&](njson& s) { ctrl(s)["queryLists"] = c.queryLists; },
            [](CtrlDataManager* m, njson& out) {
                // Starting from false means that each expected true was written by the call.
                bool listRead = false, noError = false, noWarning = false;
                out["status"] = m->isFWCompatible(listRead, noError, noWarning);
                out["flags"] = {listRead, noError, noWarning};
            });
        EXPECT_EQ(run.results["status"], 0);
        EXPECT_EQ(run.results["flags"], c.flags);
        unsigned warningReads = 0;
        // The opcode alone does not single out the warning list, so the mailbox must also start
        // with "02"; rfind with position 0 is a prefix test. Requests lacking either field fall
        // back to an empty text and are not counted.
        for (const njson& r : run.requests)
            if (r.value("opcode", "") == "0x00010000" && r.value("mbox", "").rfind("02", 0) == 0)
                ++warningReads;
        EXPECT_EQ(warningReads, c.warningReads);
    }
    // A list that cannot be read: its flag is false and its status returned.
    EmuRun refused = runWithEmulator(
        "raid.json",
        [](njson& s) { ctrl(s)["faults"] = njson::array({{{"dcmd", "0x00010000"}, {"fwStatus", 3}}}); },
        [](CtrlDataManager* m, njson& out) {
            bool listRead = true, noError = true, noWarning = true;
            out["status"] = m->isFWCompatible(listRead, noError, noWarning);
            out["flags"] = {listRead, noError, noWarning};
        });
    EXPECT_EQ(refused.results["status"], 3);
    // Only the list flag changes. The other two keep the true they started with, so they mean
    // nothing when the list could not be read.
    EXPECT_EQ(refused.results["flags"], njson({false, true, true}));
}
