// Drives against the emulated controller: the drive list section in text
// and JSON, drive selection by enclosure and slot lists, ranges and all
// with the status rows of what names no drive, the add-VD drive checks,
// and the drive status views.
#include <gtest/gtest.h>

#include "cmdline/CpController.h"
#include "controller/Controller.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/DriveDataManager.h"
#include "model/DiskGroup.h"
#include "model/PhysicalDevice.h"
#include "tests/datamgr/ConfigTestSupport.h"
#include "transport/TransportHooks.h"

using namespace dmtest;
using njson = nlohmann::json;

namespace {

// Returns a reference into the state, so an assignment to the result edits the fixture copy
// itself. An unknown id throws instead of adding an entry, which stops a test whose edit would
// have had no effect.
njson& driveEntry(njson& state, int id)
{
    for (auto& d : state["controllers"][0]["drives"])
        if (d["id"] == id)
            return d;
    throw std::runtime_error("no such drive");
}

// Returns straight after the erase, since the later elements have moved down by one and the index
// no longer fits them. An id that is not there leaves the state as it was.
void removeDrive(njson& state, int id)
{
    njson& drives = state["controllers"][0]["drives"];
    for (size_t i = 0; i < drives.size(); ++i)
        if (drives[i]["id"] == id) {
            drives.erase(i);
            return;
        }
}

// Selects drives for a command line; the ids in order and the status rows.
njson select(Managers& m, const std::string& line)
{
    CpController cp(m.controller, nullptr);
    ParsedLine cmd(line);
    ArrayList<PhysicalDevice*> drives(4);
    json::Array rows;
    // Found drives and failure rows are collected side by side: a status of 0 can come with rows
    // for the names that did not match, so tests check all three results.
    int status = m.drives->extractDriveList(&cp, &cmd, &drives, &rows, 0);
    njson ids = njson::array();
    for (unsigned short i = 0; i < drives.getCount(); ++i)
        ids.push_back(drives.get(i)->getPdId()->getPersistentId());
    // renderJson takes an object, so the array of rows is wrapped under a key and taken out again
    // after parsing.
    json::Object holder;
    holder["rows"] = rows;
    return {{"status", status}, {"ids", ids}, {"rows", renderJson(holder)["rows"]}};
}

}  // namespace

TEST(DriveList, SectionInTextAndJsonInDriveOrder)
{
    // Drive 19 in slot 0 and drive 10 in slot 9: the list follows the slots;
    // drive 18 in slot 7 of enclosure 200 comes before enclosure 252.
    auto edit = [](njson& s) {
        // Drives 10 and 19 trade places, so a list in persistent id order would differ from one in
        // slot order at both ends.
        driveEntry(s, 10)["slot"] = 9;
        driveEntry(s, 19)["slot"] = 0;
        // A copy of the first enclosure with an id and device handle of its own. It is appended
        // after 252, so its place at the head of the list must come from sorting by id and not
        // from discovery order.
        njson second = s["controllers"][0]["enclosures"][0];
        second["id"] = 200;
        second["devHandle"] = "0x0014";
        second["slots"] = 8;
        s["controllers"][0]["enclosures"].push_back(second);
        driveEntry(s, 18)["enclosure"] = 200;
        driveEntry(s, 18)["slot"] = 7;
    };
    EmuRun run = runWithManagers("raid.json", edit, [](Managers& m, njson& out) {
        json::Object doc;
        out["status"] = m.drives->readBasicDriveInfo(doc);
        out["json"] = renderJson(doc);
        out["text"] = renderText(doc);
    });
    const njson& r = run.results;
    ASSERT_EQ(r["status"], 0);
    EXPECT_EQ(r["json"]["Physical Drives"], 10);
    const njson& rows = r["json"]["PD LIST"];
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0]["EID:Slt"], "200:7");
    EXPECT_EQ(rows[1]["EID:Slt"], "252:0");
    EXPECT_EQ(rows[1]["PID"], 19);
    EXPECT_EQ(rows[9]["PID"], 10);
    // The second table repeats the drives in the same order: 19 is again at index 1, behind the
    // drive of enclosure 200.
    EXPECT_EQ(r["json"]["LU/NS LIST"].size(), 10u);
    EXPECT_EQ(r["json"]["LU/NS LIST"][1]["PID"], 19);
    const std::string text = r["text"];
    // rfind with position 0 can match at the very start only, which makes this a test of how the
    // listing begins.
    EXPECT_EQ(text.rfind("Physical Drives = 10\n\nPD LIST :\n=======\n", 0), 0u) << text;
    EXPECT_NE(text.find("LU/NS LIST :\n==========\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nEID-Enclosure Persistent ID|Slt-Slot Number|PID-Persistent ID|DG-DriveGroup\n"),
              std::string::npos)
        << text;
}

TEST(DriveList, ControllerWithoutDrivesAddsNothing)
{
    auto edit = [](njson& s) {
        auto& c = s["controllers"][0];
        // Groups, virtual drives and spares are emptied along with the drives, because they are
        // built on drives that would no longer be there.
        c["drives"] = njson::array();
        c["driveGroups"] = njson::array();
        c["virtualDrives"] = njson::array();
        c["spares"] = njson::array();
    };
    EmuRun run = runWithManagers("raid.json", edit, [](Managers& m, njson& out) {
        json::Object doc;
        out["status"] = m.drives->readBasicDriveInfo(doc);
        out["empty"] = doc.empty();
        out["all"] = select(m, "/c0/eall/sall show");
        out["one"] = select(m, "/c0/e252/s1 show");
    });
    EXPECT_EQ(run.results["status"], 0);
    EXPECT_EQ(run.results["empty"], true);
    // Asking for all drives succeeds even when there are none, while naming a slot that yields no
    // drive gives -1. Neither case adds a row here.
    EXPECT_EQ(run.results["all"], njson::parse(R"({"status":0,"ids":[],"rows":[]})"));
    EXPECT_EQ(run.results["one"]["status"], -1);
    EXPECT_EQ(run.results["one"]["rows"], njson::array());
}

TEST(DriveSelection, ListsRangesAndAllWithRowsForWhatNamesNoDrive)
{
    // Slot 6 empty (drive 16 removed).
    auto edit = [](njson& s) { removeDrive(s, 16); };
    EmuRun run = runWithManagers("raid.json", edit, [](Managers& m, njson& out) {
        for (const char* line : {"/c0/e252/s5-7 show", "/c0/e252/s7-5 show", "/c0/e9/s1,2 show", "/c0/e9/sall show",
                                 "/c0/eall/sall show", "/c0/e252,252/s1 show", "/c0/e252/s3,1 show",
                                 "/c0/e252,9/s2 show"})
            out[line] = select(m, line);
    });
    const njson& r = run.results;
    // The row expected for slot 6. A slot without a drive has no persistent id, so PID is "-".
    const njson notFound = {{"EID:Slt", "252:6"}, {"PID", "-"},     {"Status", "Failure"},
                            {"ErrType", "CLI"},   {"ErrCd", 255},    {"ErrMsg", "Drive not found"}};
    EXPECT_EQ(r["/c0/e252/s5-7 show"]["status"], 0);
    // Drives have the id 10 plus their slot in this fixture, so slots 5 to 7 would be 15, 16 and
    // 17. With 16 removed, two are found and slot 6 gets a row, and the status stays 0 because
    // something was found.
    EXPECT_EQ(r["/c0/e252/s5-7 show"]["ids"], njson::array({15, 17}));
    EXPECT_EQ(r["/c0/e252/s5-7 show"]["rows"], njson::array({notFound}));
    // A range written backwards selects the same drives in the same ascending order.
    EXPECT_EQ(r["/c0/e252/s7-5 show"]["ids"], njson::array({15, 17}));
    EXPECT_EQ(r["/c0/e9/s1,2 show"]["status"], -1);
    // With the enclosure missing, each slot that was named gets its own row.
    ASSERT_EQ(r["/c0/e9/s1,2 show"]["rows"].size(), 2u);
    EXPECT_EQ(r["/c0/e9/s1,2 show"]["rows"][1]["EID:Slt"], "9:2");
    EXPECT_EQ(r["/c0/e9/s1,2 show"]["rows"][1]["ErrMsg"], "Enclosure 9 not found");
    EXPECT_EQ(r["/c0/e9/sall show"]["status"], -1);
    // "sall" names no single slot, so a missing enclosure gives one row with "-" in place of the
    // slot.
    ASSERT_EQ(r["/c0/e9/sall show"]["rows"].size(), 1u);
    EXPECT_EQ(r["/c0/e9/sall show"]["rows"][0]["EID:Slt"], "9:-");
    // "all" asks for what is present: the empty slot 6 is passed over without a row.
    EXPECT_EQ(r["/c0/eall/sall show"]["ids"], njson::array({10, 11, 12, 13, 14, 15, 17, 18, 19}));
    EXPECT_EQ(r["/c0/eall/sall show"]["rows"], njson::array());
    // Duplicates in the enclosure list are kept, so drive 11 is selected twice. A caller that must
    // not handle a drive twice cannot rely on this list for it.
    EXPECT_EQ(r["/c0/e252,252/s1 show"]["ids"], njson::array({11, 11}));
    // Slots are taken in ascending order and not as typed: 3,1 gives 11 before 13.
    EXPECT_EQ(r["/c0/e252/s3,1 show"]["ids"], njson::array({11, 13}));
    // A missing enclosure beside a present one: its row, and the drive found.
    EXPECT_EQ(r["/c0/e252,9/s2 show"]["status"], 0);
    EXPECT_EQ(r["/c0/e252,9/s2 show"]["ids"], njson::array({12}));
    EXPECT_EQ(r["/c0/e252,9/s2 show"]["rows"][0]["EID:Slt"], "9:2");
}

TEST(DriveSelection, ADriveWhoseInformationCannotBeReadHasItsRowInsteadOfVanishing)
{
    // The first drive information read (drive 10, slot 0) fails once.
    auto edit = [](njson& s) {
        // The fault is used up by the first match, so the reads of the other drives succeed. EIO
        // is 5, which is where the ErrCd of 5 and the 0x5 in the message come from.
        s["controllers"][0]["faults"] = njson::array({{{"dcmd", "0x02010000"}, {"errno", "EIO"}, {"once", true}}});
    };
    const njson unreadable = {{"EID:Slt", "252:0"}, {"PID", 10},  {"Status", "Failure"},
                              {"ErrType", "IOCTL"}, {"ErrCd", 5}, {"ErrMsg", "The error returned is 0x5 "}};
    struct Case {
        const char* line;
        njson ids;
    } cases[] = {
        {"/c0/eall/sall show", {11, 12, 13, 14, 15, 16, 17, 18, 19}},
        {"/c0/e252/s0,1 show", {11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Each case gets its own run with a fresh copy of the fixture, since the fault fires once
        // and would be spent for the second line.
        EmuRun run = runWithManagers("raid.json", edit,
                                     [&](Managers& m, njson& out) { out = select(m, c.line); });
        EXPECT_EQ(run.results["status"], 0);
        EXPECT_EQ(run.results["ids"], c.ids);
        // Exactly one row, with the persistent id filled in: the drive is known from the list
        // although its details could not be read. It is missing from the ids, and the status is
        // still 0.
        EXPECT_EQ(run.results["rows"], njson::array({unreadable}));
    }
}

TEST(DriveSelection, AddVdDriveChecks)
{
    EmuRun run = runWithManagers("raid.json", nullptr, [](Managers& m, njson& out) {
        m.config->updateConfig(m.controller, false, false, true, false, false);
        {
            // The finder works on the key list of the parsed line, so the line is declared first
            // and outlives it. The block ends both before the group checks start.
            ParsedLine ok("/c0 add vd r1 drives=252:6,7");
            KeyValueFinder options(ok.getKeyValueList());
            out["valid"] = m.drives->GivenPdsValid(&options);
            // Slot 6 holds a drive but slot 12 does not, and one bad slot is enough to make the
            // whole list invalid.
            ParsedLine empty("/c0 add vd r1 drives=252:6,12");
            KeyValueFinder emptyOptions(empty.getKeyValueList());
            out["emptySlot"] = m.drives->GivenPdsValid(&emptyOptions);
        }
        // Builds a list of spans with a single span in it. Both lists are local, and the outer one
        // holds a pointer to the inner, so they must stay in scope until getDgFromPds has
        // returned.
        auto group = [&](std::initializer_list<uint16_t> ids, njson& result) {
            ArrayList<PhysicalDevice*> span(4);
            for (uint16_t id : ids)
                span.add(m.config->searchPd(id, 0xFFFF));
            ArrayList<ArrayList<PhysicalDevice*>*> spans(1);
            spans.add(&span);
            // A marker that is neither null nor a real group, and is compared but not
            // dereferenced. A null afterwards therefore shows that the call wrote the result
            // itself.
            DiskGroup* dg = reinterpret_cast<DiskGroup*>(1);
            std::string text;
            result["status"] = m.drives->getDgFromPds(&spans, &dg, 0, text);
            // A pointer means nothing outside the child, so it is turned into a number: -1 for
            // null, 1 for the group at index 1 of the list, and 99 for anything else, including an
            // untouched marker.
            result["group"] = dg == nullptr ? -1 : dg == m.config->getDgList()->get(1) ? 1 : 99;
            result["text"] = text;
        };
        // Drives 16 and 17 are in no group, 14 and 15 make up group 1, and the last pair takes one
        // of each.
        group({16, 17}, out["unconfigured"]);
        group({14, 15}, out["configured"]);
        group({14, 16}, out["mixed"]);
    });
    const njson& r = run.results;
    EXPECT_EQ(r["valid"], 1);
    EXPECT_EQ(r["emptySlot"], 0);
    EXPECT_EQ(r["unconfigured"], njson::parse(R"({"status":0,"group":-1,"text":""})"));
    EXPECT_EQ(r["configured"], njson::parse(R"({"status":0,"group":1,"text":""})"));
    EXPECT_EQ(r["mixed"]["status"], 8247);
    EXPECT_EQ(r["mixed"]["text"], "Some of the specified PDs cannot be used for configuration in their current state.");
}

TEST(DriveSelectionViews, MissingDrivesProgressExposureAndMonitoring)
{
    auto edit = [](njson& s) {
        // Drive 15 of drive group 1 is gone; drive 10 rebuilds.
        removeDrive(s, 15);
        driveEntry(s, 10)["operation"] = {{"type", "rebuild"}, {"progress", 50}, {"elapsedSeconds", 60}};
    };
    EmuRun run = runWithManagers("raid.json", edit, [](Managers& m, njson& out) {
        json::Object missing, progress;
        out["missing"] = m.drives->getMissingDrvTable(missing);
        out["missingDoc"] = renderJson(missing);
        out["progress"] = m.drives->readDriveProgInfo(progress);
        out["progressDoc"] = renderJson(progress);
        // Each start value is the opposite of the expected answer (0 to 1, 1 to 0, 0 to 1), so a
        // call that left its output alone would be noticed.
        uint8_t jbod = 0, online = 1, again = 0;
        m.drives->isPDExposedToHost(19, &jbod);
        m.drives->isPDExposedToHost(10, &online);
        m.drives->isPDExposedToHost(19, &again);
        out["exposed"] = {jbod, online, again};
        json::Array rows;
        // 99 names no drive and gets no row; the other two keep the order given here, 13 before
        // 11.
        const int ids[] = {13, 11, 99};
        out["bitmap"] = m.drives->showDriveFromBitMap(ids, 3, &rows);
        json::Object holder;
        holder["rows"] = rows;
        out["bitmapRows"] = renderJson(holder)["rows"];
        ArrayList<PhysicalDevice*> monitored(4);
        for (uint16_t id : {10, 11, 12})
            monitored.add(m.config->searchPd(id, 0xFFFF));
        out["dpm"] = m.drives->startDPM(&monitored, 1, 2);
        uint16_t encl = 0, slot = 0;
        // Braced values are evaluated from left to right, so encl and slot are taken after the
        // lookup of drive 13 has filled them and before the lookup of 99 can touch them.
        out["slotIds"] = {m.drives->getEnclSlotIDs(13, &encl, &slot), encl, slot, m.drives->getEnclSlotIDs(99, &encl, &slot)};
        // The transport finds drives of failed commands the same way.
        uint16_t e = 0, sl = 0;
        out["located"] = {locateDrive(m.controller, 11, &e, &sl), e, sl};
    });
    const njson& r = run.results;
    EXPECT_EQ(r["missing"], 0);
    EXPECT_EQ(r["missingDoc"]["Missing Drives Count"], 1);
    // Drives 14 and 15 form group 1, so the gap left by 15 is the second row, counted from 0.
    EXPECT_EQ(r["missingDoc"]["Missing Drives"], njson::parse(R"([{"DG":1,"Span":0,"Row":1}])"));
    EXPECT_EQ(r["progress"], 0);
    ASSERT_EQ(r["progressDoc"]["PD Operations Progress Information"].size(), 1u);
    EXPECT_EQ(r["exposed"], njson::array({1, 0, 1}));
    // Three exposure calls leave one matching request, so the answer is kept between calls and not
    // fetched anew.
    EXPECT_EQ(countWithMailbox(run, "0x00010000", "12"), 1u);
    EXPECT_EQ(r["bitmapRows"], njson::parse(R"([{"EID:Slt":"252:3","PID":13},{"EID:Slt":"252:1","PID":11}])"));
    EXPECT_EQ(r["slotIds"], njson::array({0, 252, 3, -1}));
    EXPECT_EQ(r["located"], njson::array({0, 252, 1}));
    // Three drives to monitor: a 20-byte reference array, values in words 0-1.
    EXPECT_EQ(r["dpm"], 0);
    // The mailbox holds the arguments 1 and 2 as 16-bit words, low byte first: 01 00, then 02 00.
    ASSERT_EQ(countWithMailbox(run, "0x0B050000", "01000200"), 1u);
    for (const auto& q : run.requests)
        if (q["opcode"] == "0x0B050000") {
            EXPECT_EQ(q["buffers"][4]["length"], 20);
        }
}
