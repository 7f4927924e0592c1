// The data manager against the emulated controller: records read once per
// process however many sections ask, the sections' rows from a realistic
// controller, and the property commit sending the whole record once.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "controller/Controller.h"
#include "controller/TriModeControllerExplorer.h"
#include "datamgr/CtrlDataManager.h"
#include "output/DebugLog.h"
#include "storagelib/platform/Vt8Platform.h"
#include "tests/datamgr/SectionFixtures.h"
#include "tests/support/TestSupport.h"
#include "tests/datamgr/EmulatorRun.h"

using namespace dmtest;


// Asks for every section twice on one manager and then counts the commands the controller saw. A
// section that fetched its own copy of a record would raise a count above 1.
TEST(CtrlDataManagerEmulated, RecordsReadOnceForEverySection)
{
    EmuRun run = runWithEmulator("raid.json", nullptr, [](CtrlDataManager* m, nlohmann::json& out) {
        // The second pass must be served from the records kept by the first. The JSON objects are
        // made anew in each pass, so rows do not pile up.
        for (int pass = 0; pass < 2; ++pass) {
            json::Object status, ctrlOps, pdOps, vdOps, hw, limits, props, host, device;
            // push_back turns the still empty entry into an array, so after both passes every
            // section holds two statuses, one for each pass.
            out["status"].push_back(m->getShowStatus(status));
            out["ctrlOps"].push_back(m->getShowSupportedCtrlOps(ctrlOps));
            out["pdOps"].push_back(m->getShowSupportedPdOps(pdOps));
            out["vdOps"].push_back(m->getShowSupportedVdOps(vdOps));
            out["hw"].push_back(m->getShowHwCfg(hw));
            out["limits"].push_back(m->getShowMaxSupportedConfig(limits));
            out["props"].push_back(m->getShowProperties(props));
            out["bus"].push_back(m->readCtrlBus(host, device));
            // discard and srl start as the opposite of the answers expected below, so a question
            // that left its output alone would be noticed.
            bool ocm = false, discard = false, srl = true;
            m->isOCMMemoryPresent(&ocm);
            m->isDiscardcacheSupported(&discard);
            m->isSRL03Supported(&srl);
            // Assigned and not appended, so the flags, like the rows further down, are those of
            // the second pass, which come from kept records.
            out["flags"] = {ocm, discard, srl};
            uint16_t vds = 0;
            m->getVdCount(&vds);
            out["vdCount"] = vds;
            // The manager hands over a list that the caller must delete. The pointer starts as
            // null so that the loop and the delete also work if no list is given.
            ArrayList<unsigned char>* levels = nullptr;
            m->getSupportedRaidLevels(&levels);
            // Emptied in each pass. Without this the second pass would append the same level codes
            // again.
            out["levels"] = nlohmann::json::array();
            for (unsigned short i = 0; levels && i < levels->getCount(); ++i)
                out["levels"].push_back(levels->get(i));
            delete levels;
            out["statusRows"] = rowsJson(status);
            out["ctrlOpsRows"] = rowsJson(ctrlOps);
            out["hwRows"] = rowsJson(hw);
            out["limitRows"] = rowsJson(limits);
            out["propRows"] = rowsJson(props);
            out["hostRows"] = rowsJson(host);
            out["deviceRows"] = rowsJson(device);
        }
    });
    // One read of the controller information and one of the properties serve both passes and all
    // sections. The third count is the property write, which must not happen when the manager is
    // merely asked.
    EXPECT_EQ(countDcmd(run, "0x01010000"), 1u);
    EXPECT_EQ(countDcmd(run, "0x01020100"), 1u);
    EXPECT_EQ(countDcmd(run, "0x01020200"), 0u);
    // Both statuses of a section must be 0. The section name is printed with a failure because the
    // loop shares one expectation.
    for (const char* section : {"status", "ctrlOps", "pdOps", "vdOps", "hw", "limits", "props", "bus"})
        EXPECT_EQ(run.results[section], nlohmann::json::array({0, 0})) << section;

    const nlohmann::json& r = run.results;
    EXPECT_EQ(r["flags"], nlohmann::json::array({false, true, false}));
    // Codes and not names: 32, 33 and 34 are 0x20, 0x21 and 0x22, the same numbering that the
    // geometry questions take as their level argument.
    EXPECT_EQ(r["levels"], nlohmann::json::array({0, 1, 5, 6, 32, 33, 34}));
    EXPECT_EQ(valueIn(r["hwRows"], "Chip temperature(C)"), "N:54");
    EXPECT_EQ(valueIn(r["hwRows"], "DDR Width"), "S:72-bit");
    EXPECT_EQ(valueIn(r["limitRows"], "Max Number of VDs"), "N:240");
    EXPECT_EQ(valueIn(r["propRows"], "Rebuild Rate(%)"), "N:30");
    EXPECT_EQ(valueIn(r["propRows"], "First Reporting Device Persistent Id"), "S:None");
    EXPECT_EQ(valueIn(r["ctrlOpsRows"], "Support LKM"), "S:Yes, Supported using both in-band and out-of-band command");
    // The same readCtrlBus call fills two objects, the host side with the address and the device
    // side with the ids, so both are checked.
    EXPECT_EQ(valueIn(r["hostRows"], "PCI Address"), "S:00:3b:00:0");
    EXPECT_EQ(valueIn(r["deviceRows"], "PCI Vendor ID"), "S:0x1000");
    EXPECT_EQ(valueIn(r["statusRows"], "Controller Status"), "S:Optimal");
    EXPECT_EQ(valueIn(r["statusRows"], "Controller Personality"), "S:RAID");
}

// Setters change the manager's kept copy of the property record, and endCtrlPropUpdate sends that
// copy as a whole. The calls before and after the commit show that it sends nothing when no change
// is waiting.
TEST(CtrlDataManagerEmulated, CommitSendsWholeRecordOnce)
{
    EmuRun run = runWithEmulator("raid.json", nullptr, [](CtrlDataManager* m, nlohmann::json& out) {
        out["none"] = m->endCtrlPropUpdate();  // nothing changed: nothing sent
        m->beginCtrlPropUpdate();
        out["set1"] = m->setRebuildOperatingMode(2);
        // The persistent id has 16 bits, so 70000 is kept as 70000 - 65536 = 4464. Both the getter
        // and the controller state must show that number.
        out["set2"] = m->setFirstDevicePersistentId(70000);
        // The value 2 has bit 0 clear, so the order is stored as false and ldReportedFirst is
        // expected to be false below.
        out["set3"] = m->setDeviceReportingOrder(2);  // only bit 0 counts
        out["commit"] = m->endCtrlPropUpdate();
        // The commit just before has used up the changes, so this call returns 0 without a second
        // write.
        out["again"] = m->endCtrlPropUpdate();
        uint16_t id = 0;
        bool populated = false, modifiable = false;
        // Read after the commit to show that the kept record holds the new values. The single
        // property read counted below proves that it was not fetched again.
        m->getFirstDevicePersistentId(id, populated, modifiable);
        out["id"] = id;
        json::Object props;
        m->getShowProperties(props);
        out["propRows"] = rowsJson(props);
    });
    EXPECT_EQ(countDcmd(run, "0x01020100"), 1u);
    EXPECT_EQ(countDcmd(run, "0x01020200"), 1u);
    EXPECT_EQ(run.results["commit"], 0);
    EXPECT_EQ(run.results["again"], 0);
    EXPECT_EQ(run.results["id"], 4464);
    // The controller's own state after the run, so these checks show what arrived and not what the
    // manager believes it sent.
    const nlohmann::json& current = run.state["controllers"][0]["properties"]["current"];
    EXPECT_EQ(current["rebuildOperatingMode"], 2);
    EXPECT_EQ(current["firstDevicePersistentId"], 4464);
    EXPECT_EQ(current["ldReportedFirst"], false);
    EXPECT_EQ(current["rebuildRate"], 30);  // untouched fields go back as read
    EXPECT_EQ(valueIn(run.results["propRows"], "Rebuild Operating Mode Priority"), "S:Host I/O");
}

// A failed property read must not be kept as if it were an answer: the section reports it and
// makes no rows, and the next question reads again.
TEST(CtrlDataManagerEmulated, FailedLoadIsRetriedAndLeavesOutputsAlone)
{
    EmuRun run = runWithEmulator(
        "raid.json",
        [](nlohmann::json& state) {
            // Discovery takes its own controller-information read first.
            state["controllers"][0]["faults"] = nlohmann::json::array(
                {{{"dcmd", "0x01020100"}, {"fwStatus", 3}, {"once", true}}});
        },
        [](CtrlDataManager* m, nlohmann::json& out) {
            json::Object props;
            out["first"] = m->getShowProperties(props);
            out["firstRows"] = props.size();
            // 77 is a marker. The getter triggers the second read, and the fixture's mode 1 must
            // replace it.
            uint8_t mode = 77;
            bool p = true, mod = true;
            out["getter"] = m->getRebuildOperatingMode(mode, p, mod);
            out["mode"] = mode;
            // Loading the record is not a change, so this commit returns without a write, which
            // the last count confirms.
            out["commit"] = m->endCtrlPropUpdate();
        });
    EXPECT_EQ(run.results["first"], 3);
    EXPECT_EQ(run.results["firstRows"], 0);
    EXPECT_EQ(run.results["getter"], 0);  // the second load succeeds
    EXPECT_EQ(run.results["mode"], 1);
    // One failed read and one good one. A third would mean that the good record was not kept
    // either.
    EXPECT_EQ(countDcmd(run, "0x01020100"), 2u);
    EXPECT_EQ(countDcmd(run, "0x01020200"), 0u);
}

// Covers two things at once: how several health reasons are joined into one row, and what a
// failing personality read does to the section.
TEST(CtrlDataManagerEmulated, StatusShowsHealthReasonsAndPersonality)
{
    EmuRun run = runWithEmulator(
        "raid.json",
        [](nlohmann::json& state) {
            nlohmann::json& c = state["controllers"][0];
            // Two reasons are set so that the joining shows: they share one "Status Reason" row,
            // separated by a comma and a space.
            c["dynamicInfo"]["systemRebootRequired"] = true;
            c["dynamicInfo"]["lockKeyRekeyPending"] = true;
            // The personality has a read of its own, which fails once here. The first section call
            // meets the fault and the second one asks again.
            c["faults"] = nlohmann::json::array({{{"dcmd", "0x010A0100"}, {"fwStatus", 3}, {"once", true}}});
        },
        [](CtrlDataManager* m, nlohmann::json& out) {
            json::Object failed;
            out["failed"] = m->getShowStatus(failed);
            out["failedRows"] = rowsJson(failed);
            json::Object ok;
            out["ok"] = m->getShowStatus(ok);
            out["okRows"] = rowsJson(ok);
        });
    const nlohmann::json& r = run.results;
    // A failed personality read is the section's status; all rows stay.
    EXPECT_EQ(r["failed"], 3);
    EXPECT_EQ(valueIn(r["failedRows"], "Controller Personality"), "S:Unknown");
    EXPECT_EQ(r["ok"], 0);
    EXPECT_EQ(valueIn(r["okRows"], "Controller Personality"), "S:RAID");
    // Checked by position, because the state must come first and its reason directly after it. Two
    // plain texts in braces make a JSON array of two, the form of a row.
    EXPECT_EQ(r["okRows"][0], nlohmann::json({"Controller Status", "S:Need Attention"}));
    EXPECT_EQ(r["okRows"][1], nlohmann::json({"Status Reason",
                                              "S:A system reboot is required, The security key change (alias re-key) is pending"}));
    // A failed read changes a value to "Unknown" but must not shorten the section.
    EXPECT_EQ(r["failedRows"].size(), r["okRows"].size());
}
