// The configuration cache against the emulated controller: what one
// command reads, the object model built from a configuration read, the
// drive list from slot maps or from the drive bitmap, configuration
// failures reported as failures, the drive-group view and its filters, and
// the configuration clear.
#include <gtest/gtest.h>

#include "cmdline/TokenIds.h"
#include "controller/Controller.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/DriveDataManager.h"
#include "datamgr/VolumeDataManager.h"
#include "model/Array.h"
#include "model/DiskGroup.h"
#include "model/ReplyArray.h"
#include "model/PhysicalDevice.h"
#include "model/Spare.h"
#include "model/VirtualDisk.h"
#include "tests/datamgr/ConfigTestSupport.h"

using namespace dmtest;
using njson = nlohmann::json;

namespace {

// The downcast is unchecked: vd must be non-null and its id object must really be a VdId.
uint16_t targetOf(VirtualDisk* vd) { return static_cast<VdId*>(vd->getId())->getTargetId(); }

// Keeps the list's own order, so comparing the result also checks ordering. A null list gives the
// same empty array as an empty list; a test that must tell the two apart has to check the pointer
// itself.
njson pdIds(ArrayList<PhysicalDevice*>* list)
{
    njson ids = njson::array();
    for (unsigned short i = 0; list && i < list->getCount(); ++i)
        ids.push_back(list->get(i)->getPdId()->getPersistentId());
    return ids;
}

// Drive groups as [[array: [vd ids], [drive ids]], ...].
njson groupsOf(ConfigDataManager* cfg)
{
    njson groups = njson::array();
    ArrayList<DiskGroup*>* dgs = cfg->getDgList();
    for (unsigned short g = 0; dgs && g < dgs->getCount(); ++g) {
        njson arrays = njson::array();
        // The getters hand their lists back through these pointers. They start as null and each
        // loop tests the pointer first, so a getter that leaves its pointer untouched just
        // contributes no entries.
        ArrayList<Array*>* list = nullptr;
        dgs->get(g)->getArrayList(&list);
        for (unsigned short a = 0; list && a < list->getCount(); ++a) {
            ArrayList<VirtualDisk*>* vds = nullptr;
            ArrayList<PhysicalDevice*>* pds = nullptr;
            list->get(a)->getVdList(&vds);
            list->get(a)->getPdList(&pds);
            njson vdIds = njson::array();
            for (unsigned short v = 0; vds && v < vds->getCount(); ++v)
                vdIds.push_back(targetOf(vds->get(v)));
            // Each array becomes a pair of virtual drive ids and drive ids, such as [[2],[14,15]].
            // The JSON library would turn a braced list into an object only if its items were
            // pairs starting with a string; these hold numbers, so the pair stays an array.
            arrays.push_back({vdIds, pdIds(pds)});
        }
        groups.push_back(arrays);
    }
    return groups;
}

}  // namespace

TEST(ConfigCache, OneCommandReadsEachRecordOnce)
{
    // The callback runs against the emulated controller and only records values in out. They are
    // checked afterwards through run.results, next to the commands the run recorded.
    EmuRun run = runWithManagers("raid.json", nullptr, [](Managers& m, njson& out) {
        json::Object doc;
        out["first"] = m.config->updateConfig(m.controller, false, false, true, false, false);
        // Repeats the request with the same flags. If it were not answered from what the first
        // call loaded, the count of 0x04010000 below would be 4 instead of 2.
        out["second"] = m.config->updateConfig(m.controller, false, false, true, false, false);
        out["dg"] = m.config->getDGInfo(doc);
        out["vd"] = m.volumes->readBasicVolumeInfo(doc);
        out["pd"] = m.drives->readBasicDriveInfo(doc);
        out["encl"] = m.drives->readBasicEnclInfo(doc);
        out["missing"] = m.drives->getMissingDrvTable(doc);
    });
    for (const char* step : {"first", "second", "dg", "vd", "pd", "encl", "missing"})
        EXPECT_EQ(run.results[step], 0) << step;
    EXPECT_EQ(countDcmd(run, "0x05010000"), 1u);
    // One configuration read of two issues (sizing, then data).
    EXPECT_EQ(countDcmd(run, "0x04010000"), 2u);
    // The total alone could hide one drive read twice and another not at all. Ten reads with no
    // drive read more than once means ten different drives.
    size_t most = 0;
    EXPECT_EQ(countDriveRecordReads(run, &most), 10u);
    EXPECT_EQ(most, 1u);
    // The same pairing for virtual drives: three reads and no repeat means one read for each of
    // the three.
    EXPECT_EQ(mostRepeated(run, "0x03030000"), 1u);
    EXPECT_EQ(countDcmd(run, "0x03030000"), 3u);
    // This is the opcode counted when the drive list has to come from the drive bitmap. With
    // healthy slot maps that route must not be taken.
    EXPECT_EQ(countDcmd(run, "0x00010000"), 0u);
}

TEST(ConfigCache, NextCommandReadsTheConfigurationAgainButNotTheEnclosures)
{
    EmuRun run = runWithManagers("raid.json", nullptr, [](Managers& m, njson& out) {
        m.config->updateConfig(m.controller, false, false, true, false, false);
        // Stands for the end of one command. The manager is fetched again afterwards, and the test
        // goes on with next instead of m.config.
        ConfigDataManager::freeList();
        ConfigDataManager* next = ConfigDataManager::getInstance(m.controller);
        out["next"] = next->updateConfig(m.controller, false, false, true, false, false);
        // The -1 keeps a list that was not built distinct from one that was built empty.
        out["nextVds"] = next->getVdList() ? next->getVdList()->getCount() : -1;
    });
    EXPECT_EQ(run.results["next"], 0);
    EXPECT_EQ(run.results["nextVds"], 3);
    // The enclosure inventory outlives freeList(), so its count stays at 1 over both commands. The
    // configuration costs two issues per read, sizing and then data, so two reads make 4.
    EXPECT_EQ(countDcmd(run, "0x05010000"), 1u);
    EXPECT_EQ(countDcmd(run, "0x04010000"), 4u);
}

TEST(ConfigCache, ObjectModelLinksGroupsArraysVirtualDrivesSpansAndSpares)
{
    EmuRun run = runWithManagers(
        "raid.json",
        [](njson& s) {
            // Drive 17 dedicated to drive group 1 beside the global spare 18.
            for (auto& d : s["controllers"][0]["drives"])
                if (d["id"] == 17)
                    d["state"] = "DHS";
            s["controllers"][0]["spares"].push_back({{"drive", 17}, {"type", "dedicated"}, {"driveGroups", {1}}});
        },
        [](Managers& m, njson& out) {
            out["status"] = m.config->updateConfig(m.controller, false, false, true, false, false);
            out["groups"] = groupsOf(m.config);
            njson vds = njson::array();
            for (unsigned short i = 0; i < m.config->getVdList()->getCount(); ++i) {
                VirtualDisk* vd = m.config->getVdList()->get(i);
                ArrayList<Span*>* spans = nullptr;
                vd->getSpanList(&spans);
                ArrayList<PhysicalDevice*> drives(4);
                m.config->getPdListInLD(&drives, targetOf(vd));
                // A row is target id, number of spans, drive ids, for example [2,1,[14,15]]. The
                // drives come from getPdListInLD and not from the arrays, so this checks a second
                // path through the object model.
                vds.push_back({targetOf(vd), spans ? spans->getCount() : 0, pdIds(&drives)});
            }
            out["vds"] = vds;
            ArrayList<PhysicalDevice*> none(4);
            // No virtual drive has target id 9. The call still reports success and leaves the list
            // empty, so its status alone does not tell a caller that the id exists.
            out["unknownLd"] = m.config->getPdListInLD(&none, 9);
            out["unknownLdDrives"] = pdIds(&none);
            njson spares = njson::array();
            for (unsigned short i = 0; i < m.config->getSpareList()->getCount(); ++i) {
                PhysicalDevice* pd = nullptr;
                m.config->getSpareList()->get(i)->getPd(&pd);
                spares.push_back(pd->getPdId()->getPersistentId());
            }
            out["globalSpares"] = spares;
            // The dedicated spare hangs on the array of drive group 1 only.
            Array* dg1 = ConfigDataManager::findArray(m.config->getArrayList(), 1);
            ArrayList<Spare*>* dedicated = nullptr;
            dg1->getSpareList(&dedicated);
            out["dedicatedOnDg1"] = dedicated ? dedicated->getCount() : 0;
        });
    const njson& r = run.results;
    ASSERT_EQ(r["status"], 0);
    // From the outside in: drive groups, their arrays, then the pair of virtual drive ids and
    // drive ids. Group 0 has one array that carries virtual drives 0 and 1 on drives 10 to 13;
    // group 1 has one array with virtual drive 2 on drives 14 and 15.
    EXPECT_EQ(r["groups"], njson::parse(R"([[[[0,1],[10,11,12,13]]],[[[2],[14,15]]]])"));
    // Virtual drives 0 and 1 share an array, so the same four drives are listed for both.
    EXPECT_EQ(r["vds"], njson::parse(R"([[0,1,[10,11,12,13]],[1,1,[10,11,12,13]],[2,1,[14,15]]])"));
    EXPECT_EQ(r["unknownLd"], 0);
    EXPECT_EQ(r["unknownLdDrives"], njson::array());
    // Drive 17 must not show up here: a dedicated spare belongs to its array's spare list and not
    // to the global one.
    EXPECT_EQ(r["globalSpares"], njson::array({18}));
    EXPECT_EQ(r["dedicatedOnDg1"], 1);
}

TEST(ConfigCache, SparseTargetIdsAreOrderedAndFoundWhereverTheyLie)
{
    // Virtual drives 7 and 0 on drive groups 0 and 1: the list is ordered by
    // target id, and drive group 0 is the one of the lowest target id.
    auto edit = [](njson& s) {
        auto& vds = s["controllers"][0]["virtualDrives"];
        // The right side copies the two entries before the assignment replaces the array that vds
        // refers to. The former entry 1 then gets id 7 and the former entry 2 gets id 0, so the
        // controller's description holds them in descending order and the sorting has to come from
        // the code under test.
        vds = njson::array({vds[1], vds[2]});
        vds[0]["id"] = 7;
        vds[1]["id"] = 0;
    };
    EmuRun run = runWithManagers("raid.json", edit, [](Managers& m, njson& out) {
        // A virtual drive asked for before the configuration is read comes
        // from the firmware; id 7 is valid although there are only two LDs.
        VirtualDisk* vd7 = nullptr;
        // The id goes in with 0xFFFF as its last argument, and getSeqNum() is expected to give 1
        // after the lookup. A successful getVd therefore writes what it learned back into the
        // caller's id object.
        FirmwareVdId* id = new FirmwareVdId(0, 7, 0xFFFF);
        out["getVd7"] = m.volumes->getVd(id, &vd7);
        out["seq7"] = id->getSeqNum();
        json::Object row;
        if (vd7)
            vd7->getVdInfo(row);
        out["row7"] = renderJson(row);
        VirtualDisk* missing = nullptr;
        FirmwareVdId* absent = new FirmwareVdId(0, 3, 0xFFFF);
        out["getVd3"] = m.volumes->getVd(absent, &missing);
        // After a failed lookup the id still belongs to the caller, so it is deleted here.
        delete absent;

        m.config->updateConfig(m.controller, false, false, true, false, false);
        njson order = njson::array();
        for (unsigned short i = 0; i < m.config->getVdList()->getCount(); ++i)
            order.push_back(targetOf(m.config->getVdList()->get(i)));
        out["order"] = order;
        out["groups"] = groupsOf(m.config);
        // The same virtual drive once the drive groups are known.
        if (vd7) {
            // vd7 was created before any configuration was read, yet its row must change from
            // "-/7" to "1/7". The drive group therefore has to be looked up when the row is built,
            // not remembered from getVd.
            json::Object again;
            vd7->getVdInfo(again);
            out["row7Grouped"] = renderJson(again);
        }
        delete vd7;
    });
    const njson& r = run.results;
    EXPECT_EQ(r["getVd7"], 0);
    EXPECT_EQ(r["seq7"], 1);
    EXPECT_EQ(r["row7"]["DG/VD"], "-/7");
    EXPECT_EQ(r["row7Grouped"]["DG/VD"], "1/7");
    EXPECT_EQ(r["row7"]["Name"], "logs");
    EXPECT_EQ(r["getVd3"], -1);
    EXPECT_EQ(r["order"], njson::array({0, 7}));
    // Group numbers follow the lowest target id and not the order of the records: virtual drive 0
    // on drives 14 and 15 makes group 0, and virtual drive 7 on drives 10 to 13 makes group 1.
    EXPECT_EQ(r["groups"], njson::parse(R"([[[[0],[14,15]]],[[[7],[10,11,12,13]]]])"));
}

TEST(ConfigCache, ConfigurationThatCannotBeReadIsReportedNeverShownEmpty)
{
    auto failing = [](njson& s) {
        // Without a "once" entry the fault stays in force, so each configuration read in this run
        // fails, whichever section asks for it.
        s["controllers"][0]["faults"] = njson::array({{{"dcmd", "0x04010000"}, {"fwStatus", 3}}});
    };
    EmuRun run = runWithManagers("raid.json", failing, [](Managers& m, njson& out) {
        // A drives-only request first (as the foreign section makes), then
        // every section that needs the configuration.
        out["drives"] = m.config->updateConfig(m.controller, false, true, false, false, false);
        json::Object doc;
        // All sections write into the same document. A section that fails after adding its heading
        // would leave a trace there, which the checks on "TOPOLOGY" and "VD LIST" would catch.
        out["dg"] = m.config->getDGInfo(doc);
        out["vd"] = m.volumes->readBasicVolumeInfo(doc);
        out["missing"] = m.drives->getMissingDrvTable(doc);
        out["pd"] = m.drives->readBasicDriveInfo(doc);
        out["doc"] = renderJson(doc);
    });
    const njson& r = run.results;
    EXPECT_EQ(r["drives"], 0);
    // The drives-only request has already succeeded by now. That success must not be taken as
    // proof that the configuration is loaded too.
    EXPECT_NE(r["dg"], 0);
    EXPECT_NE(r["vd"], 0);
    EXPECT_NE(r["missing"], 0);
    // The drive list was read: the drive section stands on its own.
    EXPECT_EQ(r["pd"], 0);
    EXPECT_FALSE(r["doc"].contains("TOPOLOGY"));
    EXPECT_FALSE(r["doc"].contains("VD LIST"));
    EXPECT_EQ(r["doc"]["Physical Drives"], 10);

    // A read that failed once is tried again by the next request.
    auto once = [](njson& s) {
        s["controllers"][0]["faults"] = njson::array({{{"dcmd", "0x04010000"}, {"fwStatus", 3}, {"once", true}}});
    };
    EmuRun retry = runWithManagers("raid.json", once, [](Managers& m, njson& out) {
        out["first"] = m.config->updateConfig(m.controller, false, false, true, false, false);
        // Same flags as the failed call. A failure must not be remembered as a finished load, or
        // this call would return without reading and the virtual drive list would not hold its
        // three entries.
        out["second"] = m.config->updateConfig(m.controller, false, false, true, false, false);
        out["vds"] = m.config->getVdList() ? m.config->getVdList()->getCount() : -1;
    });
    EXPECT_NE(retry.results["first"], 0);
    EXPECT_EQ(retry.results["second"], 0);
    EXPECT_EQ(retry.results["vds"], 3);
}

TEST(ConfigCache, DriveListComesFromTheBitmapWhenSlotMapsCannotBeTrusted)
{
    // A faulty enclosure (state 2, or no state and the fault flag), or a
    // slot map the firmware did not fill, makes the drive list come from the
    // drive bitmap and each drive's paths.
    for (int variant = 0; variant < 3; ++variant) {
        // Variants 0 and 1 spoil the enclosure's reported condition in two different ways, while
        // variant 2 leaves the enclosure alone and marks the slot maps as not filled. The
        // expectations are the same for all three.
        auto edit = [variant](njson& s) {
            auto& c = s["controllers"][0];
            if (variant == 0) {
                c["enclosures"][0]["state"] = 2;
            } else if (variant == 1) {
                c["enclosures"][0]["state"] = 0;
                c["enclosures"][0]["fault"] = 1;
            } else {
                c["slotMapFilled"] = false;
            }
        };
        EmuRun run = runWithManagers("raid.json", edit, [](Managers& m, njson& out) {
            out["status"] = m.config->updateConfig(m.controller, false, true, false, false, false);
            njson drives = njson::array();
            ArrayList<PhysicalDevice*>* list = m.config->getPdList();
            for (unsigned short i = 0; list && i < list->getCount(); ++i) {
                FirmwareDriveId* id = list->get(i)->getPdId();
                // A row is device id, enclosure id, slot, for example [19,252,9]. Enclosure and
                // slot are included because on this route they cannot be taken from the slot maps
                // and must still come out right.
                drives.push_back({id->getPersistentId(), id->getEnclId(), id->getSlotNumber()});
            }
            out["drives"] = drives;
        });
        EXPECT_EQ(run.results["status"], 0) << variant;
        EXPECT_EQ(run.results["drives"].size(), 10u) << variant;
        EXPECT_EQ(run.results["drives"][0], njson::array({10, 252, 0})) << variant;
        EXPECT_EQ(run.results["drives"][9], njson::array({19, 252, 9})) << variant;
        EXPECT_EQ(countWithMailbox(run, "0x00010000", "10"), 1u) << variant;
        // The detour over the bitmap must not cost extra drive reads: ten drives, ten records, as
        // with the slot maps.
        EXPECT_EQ(countDriveRecordReads(run), 10u) << variant;
    }
}

TEST(ConfigCache, ControllerWithoutRaidPersonalityHasDrivesButNoConfiguration)
{
    EmuRun run = runWithManagers("hba.json", nullptr, [](Managers& m, njson& out) {
        out["status"] = m.config->updateConfig(m.controller, false, false, true, false, false);
        out["drives"] = m.config->getPdList() ? m.config->getPdList()->getCount() : -1;
        // Joins the four pointers into one bool that is true as soon as one list exists. Expecting
        // false thus requires all four to be null, which differs from the empty list left after a
        // configuration clear.
        out["lists"] = m.config->getDgList() || m.config->getVdList() || m.config->getArrayList() ||
                       m.config->getSpareList();
        json::Object doc;
        // This and createVDList run while the lists are null. Having no configuration is a valid
        // state on this controller, so both must report success and not an error.
        out["missing"] = m.drives->getMissingDrvTable(doc);
        out["createVDList"] = m.config->createVDList(true);
    });
    EXPECT_EQ(run.results["status"], 0);
    EXPECT_GT(run.results["drives"], 0);
    EXPECT_EQ(run.results["lists"], false);
    EXPECT_EQ(run.results["missing"], 0);
    EXPECT_EQ(run.results["createVDList"], 0);
    // The configuration is not even asked for, so the success above is not a read failure that was
    // swallowed.
    EXPECT_EQ(countDcmd(run, "0x04010000"), 0u);
}

TEST(ConfigCache, DriveGroupViewAndItsFilters)
{
    EmuRun run = runWithManagers("raid.json", nullptr, [](Managers& m, njson& out) {
        json::Object doc;
        out["status"] = m.config->getDGInfo(doc);
        // One document is rendered twice, so the JSON and the text checks below look at the same
        // data.
        out["json"] = renderJson(doc);
        out["text"] = renderText(doc);
        // In this configuration the list positions match the target ids 0, 1 and 2. Virtual drive
        // 0 lies on drive group 0 and virtual drive 2 on group 1; drive 14 is in group 1 and drive
        // 16 in no group.
        VirtualDisk* vd0 = m.config->getVdList()->get(0);
        VirtualDisk* vd2 = m.config->getVdList()->get(2);
        PhysicalDevice* pd14 = m.config->searchPd(14, 0xFFFF);
        PhysicalDevice* pd16 = m.config->searchPd(16, 0xFFFF);
        njson filters = njson::array();
        for (const char* line : {"/c0/d1 show", "/c0/dall show", "/c0/d2 show"}) {
            // options is built from the key/value list of cmd, so cmd is declared first and is
            // destroyed last.
            ParsedLine cmd(line);
            KeyValueFinder options(cmd.getKeyValueList());
            // Five answers per command line: group 1, virtual drive 0, virtual drive 2, drive 14,
            // drive 16. For "/c0/d1 show" that gives true, false, true, true, false.
            filters.push_back({m.config->isDgInGivenDgList(1, &options), m.config->isVdInGivenDgList(vd0, &options),
                               m.config->isVdInGivenDgList(vd2, &options), m.config->isPdInGivenDgList(pd14, &options),
                               m.config->isPdInGivenDgList(pd16, &options)});
        }
        out["filters"] = filters;
    });
    const njson& r = run.results;
    EXPECT_EQ(r["status"], 0);
    EXPECT_EQ(r["json"]["Drive Groups"], 2);
    // An assertion and not an expectation, because the next check indexes row 6 through a const
    // reference, and the JSON library does not define what happens there if the array is shorter.
    ASSERT_EQ(r["json"]["TOPOLOGY"].size(), 10u);
    EXPECT_EQ(r["json"]["TOPOLOGY"][6]["DG"], 1);
    const std::string text = r["text"];
    EXPECT_NE(text.find("Drive Groups = 2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("TOPOLOGY :\n========\n"), std::string::npos) << text;
    EXPECT_NE(text.find("DG-Drive Group Index|Span-Span Index|Row-Row Index|EID-Enclosure Persistent ID\n"),
              std::string::npos)
        << text;
    // d1: group 1 only; dall: everything in a group; d2: a number equal to
    // the number of groups selects nothing.
    EXPECT_EQ(r["filters"], njson::parse(R"([[true,false,true,true,false],[false,true,true,true,false],
                                             [false,false,false,false,false]])"));
}

// A drive's drive group in its row follows the configuration read again
// within the same run.
TEST(ConfigCache, DriveRowFollowsTheConfigurationReadAgain)
{
    EmuRun run = runWithManagers("raid.json", nullptr, [](Managers& m, njson& out) {
        m.config->updateConfig(m.controller, false, false, true, false, false);
        njson rows = njson::array();
        // Collects one object per call that maps device id to the DG column. The drive list is
        // fetched anew each time, because reading the configuration again may replace it.
        auto showAll = [&]() {
            njson dgs = njson::object();
            ArrayList<PhysicalDevice*>* drives = m.config->getPdList();
            for (unsigned short i = 0; drives && i < drives->getCount(); ++i) {
                // Preset so that a drive whose id is not filled in is stored under "65535" and not
                // under a random key.
                uint16_t id = 0xFFFF;
                drives->get(i)->getDeviceId(&id);
                json::Object row;
                drives->get(i)->PdInfo(row);
                dgs[std::to_string(id)] = renderJson(row)["DG"];
            }
            rows.push_back(dgs);
        };
        showAll();
        // The second pass, with nothing changed in between, must equal the first: building a row
        // must not alter what the next row shows.
        showAll();
        out["clear"] = m.config->clearConfiguration(false);
        // Sets the last flag and not the third one used above. After it the rows must show the
        // cleared state, so this call may not be answered from the configuration loaded before the
        // clear.
        m.config->updateConfig(m.controller, false, false, false, false, true);
        showAll();
        out["rows"] = rows;
    });
    const njson& r = run.results;
    ASSERT_EQ(r["clear"], 0);
    // Drives 10 to 13 hold drive group 0, 14 and 15 drive group 1.
    const njson& first = r["rows"][0];
    // A drive in a group shows the group number as a number. After the clear the same column holds
    // the string "-".
    EXPECT_EQ(first["10"], 0);
    EXPECT_EQ(first["13"], 0);
    EXPECT_EQ(first["14"], 1);
    EXPECT_EQ(first["15"], 1);
    EXPECT_EQ(r["rows"][1], first);
    for (const char* id : {"10", "13", "14", "15"})
        EXPECT_EQ(r["rows"][2][id], "-") << id;
}

TEST(ConfigCache, ClearConfigurationSendsTheForceFlagAndTheConfigurationGoes)
{
    for (bool force : {false, true}) {
        EmuRun run = runWithManagers("raid.json", nullptr, [force](Managers& m, njson& out) {
            out["clear"] = m.config->clearConfiguration(force);
            out["reread"] = m.config->updateConfig(m.controller, false, false, false, false, true);
            // Zero is expected and not -1: on a RAID controller without virtual drives the list
            // exists and is empty.
            out["vds"] = m.config->getVdList() ? m.config->getVdList()->getCount() : -1;
        });
        EXPECT_EQ(run.results["clear"], 0);
        EXPECT_EQ(run.results["vds"], 0);
        // Exactly one clear request has to be there, otherwise the loop below could pass without
        // checking anything.
        ASSERT_EQ(countDcmd(run, "0x04030000"), 1u);
        for (const auto& r : run.requests)
            if (r["opcode"] == "0x04030000") {
                // The mailbox is compared as hex text with two characters per byte, so position 8
                // is byte 4, which carries the force flag.
                EXPECT_EQ(r["mbox"].get<std::string>().substr(8, 2), force ? "01" : "00");
            }
        // Looks at the emulated controller's own state after the run, so the clear is shown to
        // have reached the controller and not only the cached lists.
        EXPECT_TRUE(run.state["controllers"][0]["virtualDrives"].empty());
    }
}

TEST(ConfigCache, LargeControllerReadsEachRecordOnce)
{
    // 240 drives, 64 virtual drives: every section of the summary and a
    // selection of all drives read each record once.
    EmuRun run = runWithManagers("large.json", nullptr, [](Managers& m, njson& out) {
        json::Object doc;
        out["dg"] = m.config->getDGInfo(doc);
        out["vd"] = m.volumes->readBasicVolumeInfo(doc);
        out["missing"] = m.drives->getMissingDrvTable(doc);
        out["pd"] = m.drives->readBasicDriveInfo(doc);
        out["encl"] = m.drives->readBasicEnclInfo(doc);
        njson rendered = renderJson(doc);
        // The counts are taken from the rendered document, so they prove that 240 drives and 64
        // virtual drives reached the output and not just that the calls returned 0.
        out["drives"] = rendered["Physical Drives"];
        out["vds"] = rendered["Virtual Drives"];
        out["groups"] = rendered["Drive Groups"];
        out["enclosures"] = rendered["Enclosures"];
    });
    const njson& r = run.results;
    for (const char* step : {"dg", "vd", "missing", "pd", "encl"})
        EXPECT_EQ(r[step], 0) << step;
    EXPECT_EQ(r["drives"], 240);
    EXPECT_EQ(r["vds"], 64);
    EXPECT_EQ(r["groups"], 56);
    // The inventory and the configuration: one read each, of two issues
    // (their answers outgrow the first buffers).
    EXPECT_EQ(countDcmd(run, "0x05010000"), 2u);
    EXPECT_EQ(countDcmd(run, "0x04010000"), 2u);
    size_t most = 0;
    // Again total and maximum together: 240 reads with none repeated means each drive was read
    // exactly once.
    EXPECT_EQ(countDriveRecordReads(run, &most), 240u);
    EXPECT_EQ(most, 1u);
    EXPECT_EQ(countDcmd(run, "0x03030000"), 64u);
    EXPECT_EQ(mostRepeated(run, "0x03030000"), 1u);
}

TEST(ConfigCache, InconsistentRecordsAreWalkedWithinTheirBuffers)
{
    // Hand-made buffers of one configuration read: two arrays whose PD map
    // rows interleave, one LD whose parameters claim five spans while two
    // span records name it, and an LD list claiming more entries than it
    // placed.
    EmuRun run = runWithManagers("raid.json", nullptr, [](Managers& m, njson& out) {
        // Loads only the drives. The hand-made rows name drives 10, 11, 14 and 15, and their
        // objects must exist before saveConfig links them to arrays.
        m.config->updateConfig(m.controller, false, true, false, false, false);
        // Each list as it arrived: header and the elements placed.
        ConfigLists lists;
        using L = ConfigLists;
        // Builds a list with an 8-byte header: claimed count at offset 2, placed count at 4,
        // element size at 6, elements from 8 on. The buffer is sized by the placed count and
        // zeroed, so fields not set below read as 0. It is handed to lists before the elements are
        // filled, and the test keeps writing through the returned pointer, so all writes must come
        // before saveConfig.
        auto array = [&lists](L::Index list, uint16_t count, uint16_t placed, uint16_t element) {
            const size_t bytes = 8 + size_t(placed) * element;
            uint8_t* b = new uint8_t[bytes]();
            b[0] = 0x3A;
            fw::put16(b, 2, count);
            fw::put16(b, 4, placed);
            fw::put16(b, 6, element);
            lists[list].take(b, bytes, bytes);
            return b;
        };
        uint8_t* arrays = array(L::Arrays, 2, 2, 32);
        fw::put16(arrays, 8 + 8, 0);
        fw::put16(arrays, 8 + 32 + 8, 1);
        uint8_t* rows = array(L::DriveMap, 4, 4, 16);
        // Pairs of array and drive. The rows alternate between arrays, so a reader that took
        // neighbouring rows as one array would pair 10 with 14 instead of 10 with 11.
        const uint16_t map[4][2] = {{0, 10}, {1, 14}, {0, 11}, {1, 15}};
        for (int i = 0; i < 4; ++i) {
            // Row i starts at 8 + 16 * i. For i = 2 that is 40: array 0 at 40, drive 11 at 44,
            // enclosure 252 at 48.
            fw::put16(rows, 8 + 16 * i, map[i][0]);
            fw::put16(rows, 8 + 16 * i + 4, map[i][1]);
            fw::put16(rows, 8 + 16 * i + 8, 252);
        }
        // Claims nine entries but places one, so the buffer is 8 + 24 = 32 bytes long. A walk that
        // followed the claimed count would leave it at the second entry.
        uint8_t* lds = array(L::Lds, 9, 1, 24);
        fw::put16(lds, 8 + 8, 0);
        uint8_t* props = array(L::LdProps, 1, 1, 40);
        fw::put16(props, 8 + 8, 0);
        uint8_t* params = array(L::LdParams, 1, 1, 64);
        fw::put16(params, 8 + 8, 0);
        // The span count claimed by the LD's parameters, against two span records below. The
        // records have to decide, since there is nothing to read for spans three to five.
        params[8 + 34] = 5;
        params[8 + 12] = 0;
        // Two records of 8 bytes, at offsets 8 and 16. The first field is the array, 0 and then 1;
        // the field at +4 is the LD, 0 in both, so one LD spans both arrays.
        uint8_t* spans = array(L::Spans, 2, 2, 8);
        fw::put16(spans, 8, 0);
        fw::put16(spans, 8 + 4, 0);
        fw::put16(spans, 16, 1);
        fw::put16(spans, 16 + 4, 0);
        array(L::Spares, 0, 0, 16);
        array(L::SpareMap, 0, 0, 8);
        array(L::PdAuMap, 0, 0, 24);
        array(L::SpareAuMap, 0, 0, 24);
        array(L::LdVpd, 0, 0, 12);
        out["save"] = m.config->saveConfig(m.controller, &lists, nullptr, 0, 0);
        ArrayList<PhysicalDevice*> drives(4);
        out["inLd"] = m.config->getPdListInLD(&drives, 0);
        out["drives"] = pdIds(&drives);
        out["groups"] = groupsOf(m.config);
    });
    const njson& r = run.results;
    EXPECT_EQ(r["save"], 0);
    EXPECT_EQ(r["inLd"], 0);
    // The drives come out span by span, first array 0 and then array 1, and not in the interleaved
    // order of the rows.
    EXPECT_EQ(r["drives"], njson::array({10, 11, 14, 15}));
    // One drive group with two arrays, both listing LD 0: arrays that share an LD belong to the
    // same group.
    EXPECT_EQ(r["groups"], njson::parse(R"([[[[0],[10,11]],[[0],[14,15]]]])"));
}
