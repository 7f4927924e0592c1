// Foreign configurations against the emulated controller: the scan, the
// foreign configuration read into the object model, and the drives
// classified as importable or not, with and without the firmware's bitmap.
#include <gtest/gtest.h>

#include "controller/Controller.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/CtrlDataManager.h"
#include "facade/VantorumFacade.h"
#include "model/PhysicalDevice.h"
#include "model/VirtualDisk.h"
#include "tests/datamgr/ConfigTestSupport.h"

using namespace dmtest;
using njson = nlohmann::json;

namespace {

// Drives 16 and 17 carry a foreign RAID 1 drive group with one virtual
// drive; drive 19 a second foreign group whose virtual drive is offline.
void foreignConfiguration(njson& s, bool bitmapFilled)
{
    // Both callers and raid.json must agree that controller 0 holds drives 16, 17 and 19, because
    // the loop marks drives that already exist and adds none.
    auto& c = s["controllers"][0];
    for (auto& d : c["drives"])
        if (d["id"] == 16 || d["id"] == 17 || d["id"] == 19) {
            d["foreign"] = true;
            d["state"] = "UGood";
        }
    // Drives 17 and 19 are unfit for different reasons, so a test can tell which rule was applied:
    // 17 is named in nonImportable, while 19 only belongs to a group whose virtual drive is OfLn.
    // Swapping or merging them would make the bitmap and no-bitmap results indistinguishable.
    c["foreign"] = {
        {"driveGroups",
         {{{"id", 0}, {"raidLevel", 1}, {"drives", {16, 17}}, {"spans", 1}, {"stripSizeKiB", 64}},
          {{"id", 1}, {"raidLevel", 0}, {"drives", {19}}, {"spans", 1}, {"stripSizeKiB", 64}}}},
        {"virtualDrives",
         {{{"id", 4}, {"driveGroup", 0}, {"raidLevel", 1}, {"name", "away"}, {"sizeBlocks", 2000000}},
          {{"id", 5}, {"driveGroup", 1}, {"raidLevel", 0}, {"name", "gone"}, {"sizeBlocks", 2000000}, {"state", "OfLn"}}}},
        {"spares", njson::array()},
        {"lockedDrives", njson::array()},
        {"nonImportable", {17}},
        {"bitmapFilled", bitmapFilled}};
}

// Keeps the list's own order, so the expectations built on it check the order of classification as
// well as its members. An empty list gives an empty array, not null.
njson idsOf(ArrayList<PhysicalDevice*>& list)
{
    njson ids = njson::array();
    for (unsigned short i = 0; i < list.getCount(); ++i)
        ids.push_back(list.get(i)->getPdId()->getPersistentId());
    return ids;
}

// Runs scan, foreign read and classification in that order. The classification needs the scan's
// two answers as input, and the drive bitmap is available only after a successful
// getForeignConfig. Both statuses are recorded, so a test can tell a failed step from an empty
// list.
njson classify(Managers& m)
{
    njson out;
    fw::HeldAnswer unlocked, locked;
    bool partial = false;
    out["scan"] = m.config->scanForeignCfg(&unlocked, &locked, &partial);
    out["read"] = m.config->getForeignConfig();
    ArrayList<PhysicalDevice*> importable(4), blocked(4);
    json::Array importableRows, blockedRows;
    // The importable side is given only the unlocked answer, while the non-importable side gets
    // both. A locked drive can therefore show up only among the blocked ones.
    m.config->getImportableDrives(ConfigDataManager::scanList(unlocked), &importable, importableRows);
    m.config->getNonImportableDrives(ConfigDataManager::scanList(unlocked), ConfigDataManager::scanList(locked),
                                     &blocked, blockedRows);
    out["importable"] = idsOf(importable);
    out["blocked"] = idsOf(blocked);
    // The rows are built with the product's own json types; rendering them converts the document
    // to njson so that the tests can index it.
    json::Object doc;
    doc["Importable Drives"] = importableRows;
    doc["Non Importable Drives"] = blockedRows;
    out["doc"] = renderJson(doc);
    return out;
}

}  // namespace

// raid.json has live drive groups of its own, so finding exactly the two foreign virtual drives
// shows that the read replaced the live lists instead of adding to them.
TEST(ForeignConfigData, ReadIntoTheObjectModelInPlaceOfTheLiveOne)
{
    EmuRun run = runWithManagers("raid.json", [](njson& s) { foreignConfiguration(s, true); },
                                 [](Managers& m, njson& out) {
                                     m.config->updateConfig(m.controller, false, false, true, false, false);
                                     out["read"] = m.config->getForeignConfig();
                                     // A later unforced refresh keeps the foreign lists.
                                     m.config->updateConfig(m.controller, false, false, true, false, false);
                                     json::Array rows;
                                     ArrayList<VirtualDisk*>* vds = m.config->getVdList();
                                     njson foreign = njson::array();
                                     for (unsigned short i = 0; i < vds->getCount(); ++i) {
                                         json::Object row;
                                         vds->get(i)->getForeignVdInfo(row);
                                         rows.pushBack(row);
                                         // Starts as false so that a call that leaves it unwritten
                                         // fails the expectation instead of passing by chance.
                                         bool isForeign = false;
                                         vds->get(i)->isVdForeign(&isForeign);
                                         foreign.push_back(isForeign);
                                     }
                                     json::Object doc;
                                     doc["rows"] = rows;
                                     out["rows"] = renderJson(doc)["rows"];
                                     out["foreign"] = foreign;
                                 });
    const njson& r = run.results;
    EXPECT_EQ(r["read"], 0);
    EXPECT_EQ(r["foreign"], njson::array({true, true}));
    // DG/VD joins the group and drive ids set in the configuration, such as 0/4. The size is
    // 2000000 blocks of 512 bytes: 1024000000 / 1048576 = 976.5625, shown as 976.562. Drive 4 was
    // given no state and reads as Optl.
    EXPECT_EQ(r["rows"], njson::parse(R"([
        {"DG/VD":"0/4","TYPE":"RAID1","State":"Optl","Access":"RW","CurrentCache":"NR,WT","Size":"976.562 MiB"},
        {"DG/VD":"1/5","TYPE":"RAID0","State":"OfLn","Access":"RW","CurrentCache":"NR,WT","Size":"976.562 MiB"}])"));
    // A foreign virtual drive's properties are never fetched.
    EXPECT_EQ(countDcmd(run, "0x03030000"), 0u);
    EXPECT_EQ(countDcmd(run, "0x04090200"), 2u);
}

// With the bitmap filled, only the drive it marks is blocked. Drive 19 stays importable although
// its virtual drive is offline, so the state of the virtual drive does not count here.
TEST(ForeignConfigData, DrivesClassifiedByTheFirmwareBitmap)
{
    EmuRun run = runWithManagers("raid.json", [](njson& s) { foreignConfiguration(s, true); },
                                 [](Managers& m, njson& out) {
                                     m.config->updateConfig(m.controller, false, true, false, false, false);
                                     out = classify(m);
                                 });
    const njson& r = run.results;
    EXPECT_EQ(r["scan"], 0);
    EXPECT_EQ(r["read"], 0);
    EXPECT_EQ(r["importable"], njson::array({16, 19}));
    EXPECT_EQ(r["blocked"], njson::array({17}));
    ASSERT_EQ(r["doc"]["Non Importable Drives"].size(), 1u);
    EXPECT_EQ(r["doc"]["Non Importable Drives"][0]["Locked"], "No");
    EXPECT_EQ(r["doc"]["Non Importable Drives"][0]["KeyId"], "-");
    EXPECT_EQ(r["doc"]["Importable Drives"].size(), 2u);
}

// With no bitmap, the nonImportable entry for 17 has no effect and the offline virtual drive
// decides instead, which blocks 19. The importable list still holds all three drives, so the two
// lists overlap on 19.
TEST(ForeignConfigData, WithoutABitmapDrivesOfOfflineVirtualDrivesAreNotImportable)
{
    EmuRun run = runWithManagers("raid.json", [](njson& s) { foreignConfiguration(s, false); },
                                 [](Managers& m, njson& out) {
                                     m.config->updateConfig(m.controller, false, true, false, false, false);
                                     out = classify(m);
                                 });
    const njson& r = run.results;
    EXPECT_EQ(r["blocked"], njson::array({19}));
    EXPECT_EQ(r["importable"], njson::array({16, 17, 19}));
}

TEST(ForeignConfigData, LockedDrivesAndTheBitmapSizeFollowTheMaximumId)
{
    auto edit = [](njson& s) {
        foreignConfiguration(s, true);
        s["controllers"][0]["foreign"]["lockedDrives"] = {16};
    };
    EmuRun run = runWithManagers("raid.json", edit, [](Managers& m, njson& out) {
        m.config->updateConfig(m.controller, false, true, false, false, false);
        out = classify(m);
        uint16_t maxId = 0;
        CtrlDataManager::getInstance(m.controller)->getMaxPersistentId(&maxId);
        out["maxId"] = maxId;
        out["bitmapBytes"] = m.config->getForeignDriveBitmapBytes();
    });
    const njson& r = run.results;
    // The unlocked drive marked by the bitmap comes first, then the locked one. The rows follow
    // the same order, so row 1 below is drive 16.
    EXPECT_EQ(r["blocked"], njson::array({17, 16}));
    ASSERT_EQ(r["doc"]["Non Importable Drives"].size(), 2u);
    EXPECT_EQ(r["doc"]["Non Importable Drives"][1]["Locked"], "Yes");
    EXPECT_EQ(r["doc"]["Non Importable Drives"][1]["KeyId"], "-");
    const unsigned maxId = r["maxId"];
    // Integer division rounds the id up to whole 32-bit words, then one more word and 8 fixed
    // bytes are added. For a maximum id of 33: (33 + 31) / 32 = 2, plus 1 is 3 words, so 12 + 8 =
    // 20 bytes.
    EXPECT_EQ(r["bitmapBytes"], ((maxId + 31) / 32 + 1) * 4 + 8);
}

// A drive map that claims more bits than its buffer holds is a failed read
// of the foreign configuration naming the map: no drive is read from it.
TEST(ForeignConfigData, BitmapClaimingMoreBitsThanItHoldsIsAFailedRead)
{
    auto edit = [](njson& s) {
        foreignConfiguration(s, true);
        s["controllers"][0]["foreign"]["bitmapValidBits"] = 65535;
    };
    EmuRun run = runWithManagers("raid.json", edit, [](Managers& m, njson& out) {
        m.config->updateConfig(m.controller, false, true, false, false, false);
        out["read"] = m.config->getForeignConfig();
        out["words"] = VantorumFacade::lastOutcome().unreadAnswer;
        out["bitmap"] = m.config->getForeignDriveBitmap() != nullptr;
    });
    EXPECT_EQ(run.results["read"], VT8_STATUS_DATA_BUF_LENGTH);
    // rfind with position 0 matches only at the start of the text, making this a prefix check. The
    // buffer size that follows is left out of the comparison.
    EXPECT_EQ(run.results["words"].get<std::string>().rfind("its foreign drive map claims 65535 drives, more than "
                                                             "its buffer of ",
                                                             0),
              0u)
        << run.results["words"];
    // The failed read must leave no bitmap behind, or a later classification could use the
    // rejected map.
    EXPECT_EQ(run.results["bitmap"], false);
}

// Each pass starts from a fresh run, so the clear does not see the result of the import. The
// checks use the controller state left after the run, not the managers' lists.
TEST(ForeignConfigData, ImportAdoptsAndClearForgetsTheForeignGroups)
{
    for (bool import : {true, false}) {
        EmuRun run = runWithManagers("raid.json", [](njson& s) { foreignConfiguration(s, true); },
                                     [import](Managers& m, njson& out) {
                                         out["status"] =
                                             import ? m.config->importForeignConfig() : m.config->clearForeignConfig();
                                     });
        EXPECT_EQ(run.results["status"], 0) << import;
        // The group holding non-importable drive 17 stays foreign.
        const njson& c = run.state["controllers"][0];
        // Indexing a const njson with a missing key is undefined, so contains guards against the
        // foreign block being gone after a clear. Importing takes the group of drive 19 and leaves
        // one of two foreign groups; clearing leaves none.
        EXPECT_EQ(c.contains("foreign") ? c["foreign"]["driveGroups"].size() : 0u, import ? 1u : 0u) << import;
        // The two live groups are untouched either way: import adds the adopted one to make three,
        // clear leaves two.
        EXPECT_EQ(c["driveGroups"].size(), import ? 3u : 2u) << import;
    }
}
