// Virtual drives against the emulated controller: the summary rows and the
// detail document in text and JSON, the property records read once and the
// buffered changes committed once, the operations with their mailboxes,
// progress rows, and the volume data manager's queries.
#include <gtest/gtest.h>

#include "controller/Controller.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/DriveDataManager.h"
#include "datamgr/VolumeDataManager.h"
#include "model/PhysicalDevice.h"
#include "model/FirmwareVdData.h"
#include "model/VirtualDisk.h"
#include "output/Output.h"
#include "storagelib/Vt8Lib.h"
#include "tests/datamgr/ConfigTestSupport.h"

using namespace dmtest;
using njson = nlohmann::json;

namespace {

// Finds a virtual drive by target id, not by its place in the list. The pointer belongs to the
// configuration's list, so callers use it without deleting it.
VirtualDisk* vdOf(Managers& m, uint16_t target)
{
    // Runs on each lookup, so a test needs no separate step to load the configuration before it
    // asks for a drive.
    m.config->updateConfig(m.controller, false, false, true, false, false);
    ArrayList<VirtualDisk*>* vds = m.config->getVdList();
    for (unsigned short i = 0; vds && i < vds->getCount(); ++i)
        if (static_cast<VdId*>(vds->get(i)->getId())->getTargetId() == target)
            return vds->get(i);
    // No match, or no list at all, ends here. Callers use the result without a check, so they must
    // ask for a target that the fixture holds.
    return nullptr;
}

njson& vdEntry(njson& state, int id)
{
    // The loop variable must be a reference: with a copy, the edits would miss the state and the
    // returned reference would dangle.
    for (auto& v : state["controllers"][0]["virtualDrives"])
        if (v["id"] == id)
            return v;
    // A reference cannot say "not found", so a wrong id ends in an exception instead of an edit to
    // some other drive.
    throw std::runtime_error("no such virtual drive");
}

}  // namespace

TEST(VirtualDriveRows, SummaryRowsInTextAndJson)
{
    auto edit = [](njson& s) {
        vdEntry(s, 1)["state"] = "Dgrd";
        vdEntry(s, 1)["access"] = "RO";
        vdEntry(s, 2)["name"] = "bo\tot";
    };
    EmuRun run = runWithManagers("raid.json", edit, [](Managers& m, njson& out) {
        // One document is rendered both ways, so a difference between the two results can only
        // come from the rendering.
        json::Object doc;
        out["status"] = m.volumes->readBasicVolumeInfo(doc);
        out["json"] = renderJson(doc);
        out["text"] = renderText(doc);
    });
    const njson& r = run.results;
    ASSERT_EQ(r["status"], 0);
    EXPECT_EQ(r["json"]["Virtual Drives"], 3);
    // Object members compare without regard to order, so this fixes names and values, and the text
    // below fixes the column order. VD 2's name was edited to hold a tab, which must come out as a
    // space. VD 0's size is 20000000000 blocks of 512 bytes, or 9.313 units of 2^40 bytes.
    EXPECT_EQ(r["json"]["VD LIST"], njson::parse(R"([
      {"DG/VD":"0/0","TYPE":"RAID5","State":"Optl","Access":"RW","CurrentCache":"R,WB","DefaultCache":"R,WB",
       "Size":"9.313 TiB","Name":"data0"},
      {"DG/VD":"0/1","TYPE":"RAID5","State":"Dgrd","Access":"RO","CurrentCache":"NR,WT","DefaultCache":"NR,WT",
       "Size":"953.674 GiB","Name":"logs"},
      {"DG/VD":"1/2","TYPE":"RAID1","State":"Optl","Access":"RW","CurrentCache":"R,WB","DefaultCache":"R,WB",
       "Size":"894.069 GiB","Name":"bo ot"}])"));
    // The whole table is compared, spacing included: the Size column is right-aligned and the
    // others left-aligned, and a blank follows the last column too.
    const std::string expected =
        "Virtual Drives = 3\n"
        "\n"
        "VD LIST :\n"
        "=======\n"
        "\n"
        "---------------------------------------------------------------------\n"
        "DG/VD TYPE  State Access CurrentCache DefaultCache        Size Name  \n"
        "---------------------------------------------------------------------\n"
        "0/0   RAID5 Optl  RW     R,WB         R,WB           9.313 TiB data0 \n"
        "0/1   RAID5 Dgrd  RO     NR,WT        NR,WT        953.674 GiB logs  \n"
        "1/2   RAID1 Optl  RW     R,WB         R,WB         894.069 GiB bo ot \n"
        "---------------------------------------------------------------------\n"
        "\n"
        "Rec=Recovery|OfLn=OffLine|Pdgd=Partially Degraded|Dgrd=Degraded\n"
        "Optl=Optimal|RO=Read Only|RW=Read Write|CurrentCache-Current Cache Status\n"
        "R=Read Ahead Always|NR=No Read Ahead|WB=WriteBack|\n"
        "AWB=Always WriteBack|WT=WriteThrough|Access-Access Policy\n";
    EXPECT_EQ(r["text"], expected + "\n") << r["text"].get<std::string>();
}

TEST(VirtualDriveRows, DetailDocumentInTextAndJson)
{
    auto edit = [](njson& s) {
        njson& v = vdEntry(s, 0);
        v["createdTime"] = 1704067200;   // 2024-01-01 00:00:00 UTC
        // On the scale of 65535 for a finished operation, 32767 is 49.998 percent. The document
        // must show 49, so the percentage is cut off, not rounded.
        v["operations"] = njson::array({{{"type", "cc"}, {"progress", 32767}, {"elapsedSeconds", 600}}});
        // A code with no text of its own here, so the property must fall back to "Unknown". The
        // initState of 3 below behaves differently: its row is left out.
        v["accessStatus"] = 16;
        v["initState"] = 3;
    };
    EmuRun run = runWithManagers("raid.json", edit, [](Managers& m, njson& out) {
        // Both documents are built from this one object, which is what lets the command counts at
        // the end show that its records are kept between calls.
        VirtualDisk* vd = vdOf(m, 0);
        json::Object text, jsonDoc;
        out["text"] = vd->getVdDetldInfo(text, "c0");
        out["rendered"] = renderText(text);
        // The format is a global that is consulted while the document is built, since the member
        // names depend on it: "PDs" in JSON, "PDs for VD 0" in text. It therefore has to change
        // before the second getVdDetldInfo call, not just before the rendering.
        outputFormat = 1;
        out["json"] = vd->getVdDetldInfo(jsonDoc, "c0");
        out["doc"] = renderJson(jsonDoc);
        // Puts the text setting back. Tests that set no format themselves, such as
        // SecureEraseExpansionAndBadBlocks, expect text names.
        outputFormat = 2;
    });
    const njson& r = run.results;
    ASSERT_EQ(r["text"], 0);
    ASSERT_EQ(r["json"], 0);
    const njson& doc = r["doc"];
    // JSON keeps fixed member names; the summary row is an object.
    EXPECT_TRUE(doc["VD Info"].is_object());
    EXPECT_EQ(doc["VD Info"]["DG/VD"], "0/0");
    // Stops the test on a wrong size, because the next line indexes the first element.
    ASSERT_EQ(doc["PDs"].size(), 4u);
    EXPECT_EQ(doc["PDs"][0]["EID:Slt"], "252:0");
    const njson& p = doc["VD Properties"];
    EXPECT_EQ(p["Strip Size"], "256 KiB");
    EXPECT_EQ(p["Block Size"], 512);
    // The value does not fit in 32 bits, hence the ull suffix.
    EXPECT_EQ(p["Number of Blocks"], 20000000000ull);
    EXPECT_EQ(p["Span Depth"], 1);
    EXPECT_EQ(p["Number of Drives"], 4);
    EXPECT_EQ(p["Access Policy Status"], "Unknown");
    // Absence is asked for with contains, since a subscript on a const object must not name a
    // missing member.
    EXPECT_FALSE(p.contains("Init State"));
    EXPECT_EQ(p["Consistent"], "Yes");
    EXPECT_EQ(p["VD Ready for OS Requests"], "Yes");
    EXPECT_EQ(p["Background Operations"], "Consistency Check (49%)");
    EXPECT_EQ(p["Exposed to OS"], "Yes");
    EXPECT_EQ(p["Creation Time(LocalTime yyyy/mm/dd hh:mm:sec)"], "2024/01/01 00:00:00");
    EXPECT_EQ(p["SCSI NAA Id"].get<std::string>().size(), 32u);
    EXPECT_EQ(p["Serial Number"], "SK04512345-VD0");
    EXPECT_EQ(p["LU/NS Count used per PD"], 1);

    // In text, a heading is underlined with as many equals signs as it has characters before the
    // blank and colon: "/c0/v0" gets 6, "PDs for VD 0" gets 12 and "VD0 Properties" gets 14.
    const std::string text = r["rendered"];
    for (const char* piece : {"/c0/v0 :\n======\n", "PDs for VD 0 :\n============\n", "VD0 Properties :\n==============\n",
                              "Strip Size = 256 KiB\n", "Background Operations = Consistency Check (49%)\n",
                              "Creation Time(LocalTime yyyy/mm/dd hh:mm:sec) = 2024/01/01 00:00:00\n",
                              "EID-Enclosure Persistent ID|Slt-Slot Number|PID-Persistent ID|DG-DriveGroup\n"})
        EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
    // The LD records are read once for both documents: the properties in
    // one command, the LD information in one read of two issues.
    EXPECT_EQ(countWithMailbox(run, "0x03030000", "0000"), 1u);
    // Counting by mailbox limits the check to target 0, so reads made for the other virtual drives
    // do not disturb it.
    EXPECT_EQ(countWithMailbox(run, "0x03020000", "0000"), 2u);
}

TEST(VirtualDriveProperties, ReadOnceAndBufferedChangesCommittedOnce)
{
    EmuRun run = runWithManagers("raid.json", nullptr, [](Managers& m, njson& out) {
        VirtualDisk* vd = vdOf(m, 2);
        const char* name = nullptr;
        bool populated = false, changeable = false;
        out["get1"] = vd->getName(&name, &populated, &changeable);
        out["get2"] = vd->getName(&name, &populated, &changeable);
        // Copies the text the pointer refers to. The pointer starts as null, which std::string may
        // not be given, so getName has to have set it by now.
        out["name"] = std::string(name);
        out["populated"] = populated;
        out["changeable"] = changeable;
        // With no update begun there is nothing to send: the call must succeed, and the single
        // commit counted below shows that it issued no command.
        out["nothing"] = vd->endUpdate();
        // From here the setters only collect changes; the three of them reach the controller
        // together in the next endUpdate.
        vd->beginUpdate();
        vd->setName("system");
        vd->setCachePolicy(0x03);
        vd->setCbbypass(5, 2);
        out["commit"] = vd->endUpdate();
        // The commit has emptied the buffer, so a second endUpdate succeeds without sending the
        // changes again.
        out["again"] = vd->endUpdate();
    });
    const njson& r = run.results;
    EXPECT_EQ(r["get1"], 0);
    EXPECT_EQ(r["get2"], 0);
    EXPECT_EQ(r["name"], "boot");
    EXPECT_EQ(r["populated"], true);
    EXPECT_EQ(r["changeable"], true);
    EXPECT_EQ(r["nothing"], 0);
    EXPECT_EQ(r["commit"], 0);
    EXPECT_EQ(r["again"], 0);
    // Read for the getters, and once more when the change holds the
    // controller (another program may have committed in between).
    EXPECT_EQ(countDcmd(run, "0x03030000"), 2u);
    // One commit for three setters and three endUpdate calls.
    EXPECT_EQ(countDcmd(run, "0x03040000"), 1u);
    // The change persisted in the controller.
    const njson& v = vdEntry(const_cast<njson&>(run.state), 2);
    EXPECT_EQ(v["name"], "system");
    EXPECT_EQ(v["writePolicy"], "AWB");
    // The first argument sits from bit 3 and the second from bit 7: 5 << 3 is 40 and 2 << 7 is
    // 256, together 296.
    EXPECT_EQ(v["propertyFlags"], (5 << 3) | (2 << 7));

    // Starts a second run from the final state of the first. Its drive objects are new, so the
    // values can only come from what the controller kept.
    EmuRun after = runWithManagers(
        "raid.json", [&](njson& s) { s = run.state; },
        [](Managers& m, njson& out) {
            json::Object row;
            vdOf(m, 2)->getVdInfo(row);
            out["row"] = renderJson(row);
        });
    EXPECT_EQ(after.results["row"]["Name"], "system");
    // The drive had R,WB before. The value 0x03 replaces the whole policy, so read ahead is gone
    // as well as WriteBack.
    EXPECT_EQ(after.results["row"]["DefaultCache"], "NR,AWB");
}

TEST(VirtualDriveOperations, EachSendsItsOpcodeAndMailbox)
{
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        int (*run)(VirtualDisk*);
        const char* opcode;
        const char* mbox;   // target id, sequence number, selector
    };
    // The ids are stored low byte first: "0200010001" is target 2, sequence number 1, selector 1.
    // Full and fast initialization share an opcode and differ only in the selector, 1 against 0,
    // as do suspendBgi and suspendInit with 2 and 3. startLocate sends 0 in place of the sequence
    // number.
    const Case cases[] = {
        {"startCC", [](VirtualDisk* v) { return v->startCC(); }, "0x03050100", "0200010000"},
        {"abortCC", [](VirtualDisk* v) { return v->abortCC(); }, "0x03050200", "0200010000"},
        {"startFullInit", [](VirtualDisk* v) { return v->startFullInit(); }, "0x03060100", "0200010001"},
        {"startFastInit", [](VirtualDisk* v) { return v->startFastInit(); }, "0x03060100", "0200010000"},
        {"suspendBgi", [](VirtualDisk* v) { return v->suspendBgi(); }, "0x030F0100", "0200010002"},
        {"resumeCurrent", [](VirtualDisk* v) { return v->resumeCurrent(); }, "0x030F0200", "0200010000"},
        {"suspendInit", [](VirtualDisk* v) { return v->suspendInit(); }, "0x030F0100", "0200010003"},
        {"secureVd", [](VirtualDisk* v) { return v->secureVd(); }, "0x030C0000", "0200010001"},
        {"startLocate", [](VirtualDisk* v) { return v->startLocate(); }, "0x030A0100", "0200000000"},
    };
    for (const Case& c : cases) {
        // Each operation gets a run of its own, so one that has started cannot influence the next
        // and the count covers a single call.
        EmuRun run = runWithManagers("raid.json", nullptr, [&](Managers& m, njson& out) {
            out["status"] = c.run(vdOf(m, 2));
        });
        // Opcode and mailbox must match together, exactly once; the opcode alone would not tell
        // apart the operations that share it.
        EXPECT_EQ(countWithMailbox(run, c.opcode, c.mbox), 1u) << c.name;
    }
}

TEST(VirtualDriveOperations, StartedOperationShowsInProgressAndItsRow)
{
    auto edit = [](njson& s) {
        vdEntry(s, 1)["operations"] =
            njson::array({{{"type", "init"}, {"progress", 16384}, {"elapsedSeconds", 7200}, {"suspended", true}}});
    };
    EmuRun run = runWithManagers("raid.json", edit, [](Managers& m, njson& out) {
        VirtualDisk* vd = vdOf(m, 2);
        out["start"] = vd->startCC();
        // Both flags start at the opposite of the expected answer, so a call that leaves its flag
        // untouched fails the test.
        bool cc = false, init = true;
        out["cc"] = vd->isCCInProgress(&cc) == 0 && cc;
        vdOf(m, 1)->isInitInProgress(&init);
        out["suspendedInit"] = init;
        json::Object doc;
        out["rows"] = m.volumes->readVolumeProgressInfo(doc);
        out["doc"] = renderJson(doc);
    });
    const njson& r = run.results;
    EXPECT_EQ(r["start"], 0);
    EXPECT_EQ(r["cc"], true);
    // A suspended initialization does not count as in progress, yet it still has a row in the
    // progress table, with the status "Suspended".
    EXPECT_EQ(r["suspendedInit"], false);
    const njson& rows = r["doc"]["VD Operations Progress Information"];
    ASSERT_EQ(rows.size(), 2u);
    // The row of target 1 comes first although the consistency check on target 2 was started later
    // in this run. The time left follows from progress and elapsed time: 7200 s * (65535 - 16384)
    // / 16384 is about 21599.6 s, just under six hours, so 5 hours 59 minutes after cutting off.
    EXPECT_EQ(rows[0], njson::parse(R"({"DG/VD":"0/1","Operation":"Initialization","Progress%":"25",
                                         "Status":"Suspended","Estimated Time Left":"5 Hours 59 Minutes"})"));
    EXPECT_EQ(rows[1]["Operation"], "Consistency Check");
    EXPECT_EQ(rows[1]["Status"], "In progress");
    // The index is a position in the array, not an id, so this relies on target 2 being the third
    // entry of the fixture.
    EXPECT_EQ(run.state["controllers"][0]["virtualDrives"][2]["operations"][0]["type"], "cc");
}

TEST(VirtualDriveOperations, SecureEraseExpansionAndBadBlocks)
{
    auto edit = [](njson& s) {
        vdEntry(s, 2)["operations"] = njson::array({{{"type", "oce"}, {"progress", 100}}});
        vdEntry(s, 0)["badBlockCount"] = 7;
    };
    EmuRun run = runWithManagers("raid.json", edit, [](Managers& m, njson& out) {
        // None of the arguments is 0xAA or 0x55, so the two patterns found in the controller's
        // state afterwards must have been filled in on the way.
        out["erase"] = vdOf(m, 1)->startSecureErase(1, 0, 0, 0);
        json::Object oce;
        out["oceInfo"] = m.volumes->displayOCEInformation(2, oce);
        out["oce"] = renderJson(oce);
        json::Object none;
        // A drive without an expansion is not an error: the call returns 0 and leaves the object
        // empty, without so much as an empty table.
        out["noOce"] = m.volumes->displayOCEInformation(0, none);
        out["noOceEmpty"] = none.empty();
        json::Array logs;
        out["bbm"] = m.volumes->getLdBBMLogAll(logs);
        // The array is put into an object for rendering and taken out again afterwards.
        json::Object holder;
        holder["logs"] = logs;
        out["logs"] = renderJson(holder)["logs"];
        out["clearBbm"] = vdOf(m, 0)->clearVdBadBlock();
    });
    const njson& r = run.results;
    EXPECT_EQ(r["erase"], 0);
    const njson& op = run.state["controllers"][0]["virtualDrives"][1]["operations"][0];
    EXPECT_EQ(op["patternA"], 0xAA);
    EXPECT_EQ(op["patternB"], 0x55);
    EXPECT_EQ(r["oceInfo"], 0);
    // Text output names the table after the virtual drive.
    ASSERT_EQ(r["oce"]["Ongoing OCE PDs for VD 2"].size(), 2u) << r["oce"].dump();
    EXPECT_EQ(r["oce"]["Ongoing OCE PDs for VD 2"][0]["EID:Slt"], "252:4");
    EXPECT_EQ(r["noOce"], 0);
    EXPECT_EQ(r["noOceEmpty"], true);
    EXPECT_EQ(r["bbm"], 0);
    // One log for each virtual drive, although the edit gave a bad block count to target 0 alone.
    ASSERT_EQ(r["logs"].size(), 3u);
    EXPECT_EQ(r["logs"][0]["VD"], 0);
    EXPECT_EQ(r["logs"][0]["Name"], "data0");
    EXPECT_EQ(r["clearBbm"], 0);
    // Target 0 and sequence number 1, both low byte first.
    EXPECT_EQ(countWithMailbox(run, "0x030E0100", "00000100"), 1u);
}

TEST(VolumeManager, CountsExposureNamesAndDeletion)
{
    auto edit = [](njson& s) {
        vdEntry(s, 1)["state"] = "Dgrd";
        vdEntry(s, 1)["exposed"] = false;
    };
    EmuRun run = runWithManagers("raid.json", edit, [](Managers& m, njson& out) {
        uint32_t count = 0;
        out["count"] = m.volumes->getVDCount(&count);
        out["vds"] = count;
        uint16_t nonOptimal = 0;
        m.volumes->getNonOptVdCount(&nonOptimal);
        out["nonOptimal"] = nonOptimal;
        // Preset to the opposite of what is expected, so an answer that was never written shows
        // up.
        bool exposed0 = false, exposed1 = true;
        m.volumes->isExposedToHost(0, &exposed0);
        m.volumes->isExposedToHost(1, &exposed1);
        out["exposed"] = {exposed0, exposed1};
        // Target 9 does not exist in the fixture, so the second answer must be false.
        out["validTarget"] = {m.volumes->isVdTargetIdValid(2, 0), m.volumes->isVdTargetIdValid(9, 0)};
        // Comes last, because the deletion would change the count and the exposure results taken
        // above.
        out["delete"] = m.volumes->deleteVd(1, 1);
    });
    const njson& r = run.results;
    EXPECT_EQ(r["vds"], 3);
    EXPECT_EQ(r["nonOptimal"], 1);
    EXPECT_EQ(r["exposed"], njson::array({true, false}));
    EXPECT_EQ(r["validTarget"], njson::array({true, false}));
    EXPECT_EQ(r["delete"], 0);
    // The exposed list is read once; the delete carries the LD reference and
    // the discard-cache flag.
    EXPECT_EQ(countWithMailbox(run, "0x00010000", "42"), 1u);
    // Target 1, sequence number 1 and the flag 1 from the second argument, in the order "0100",
    // "0100", "01".
    EXPECT_EQ(countWithMailbox(run, "0x03090000", "0100010001"), 1u);
    EXPECT_EQ(run.state["controllers"][0]["virtualDrives"].size(), 2u);
}

TEST(VirtualDriveRows, SerialNumberIsReadWholeWhateverItsLength)
{
    // The virtual drive's serial is the controller's serial and "-VD0": page
    // lengths of 18, 62 (just below the first buffer) and 304 (beyond one
    // allocation byte). An INQUIRY goes out for up to 255 bytes, so only the
    // longest page is asked for again.
    struct Case {
        size_t controllerSerial;
        size_t inquiries;
        const char* reread;   // CDB of the second INQUIRY, if any
    };
    // The suffix adds 4 characters: 14 gives 18, 58 gives 62 and 300 gives 304. With its 4-byte
    // header the longest page has 308 bytes, which is 0x0134, the allocation length in the second
    // command. The other two fit into the 255 bytes of the first one.
    const Case cases[] = {{14, 1, nullptr}, {58, 1, nullptr}, {300, 2, "120180013400"}};
    for (const Case& c : cases) {
        std::string serial(c.controllerSerial, 'S');
        // A repeating alphabet instead of one letter, so that a shifted or doubled piece shows as
        // well as a wrong length.
        for (size_t i = 0; i < serial.size(); ++i)
            serial[i] = static_cast<char>('A' + i % 26);
        EmuRun run = runWithManagers(
            "raid.json", [&](njson& s) { s["controllers"][0]["identity"]["serial"] = serial; },
            [](Managers& m, njson& out) {
                // As in a run of the program: one command line.
                vt8BeginCommandLine();
                std::string text;
                out["status"] = static_cast<FirmwareVdData*>(vdOf(m, 0)->getVdData())->getVDSerialNo(text);
                out["serial"] = text;
                vt8EndCommandLine();
            });
        EXPECT_EQ(run.results["status"], 0) << c.controllerSerial;
        EXPECT_EQ(run.results["serial"], serial + "-VD0") << c.controllerSerial;
        // The prefix covers the opcode, the vital product data bit and page 0x80 but not the
        // length, so it counts the first INQUIRY and the repeated one alike.
        EXPECT_EQ(countScsi(run, "120180"), c.inquiries) << c.controllerSerial;
        if (c.reread) {
            EXPECT_EQ(countScsi(run, c.reread), 1u) << c.controllerSerial;
        }
    }
}

TEST(VirtualDriveGeometry, SizeFromTheArrayBlockSizeAndTheRaidLevel)
{
    // Drive group 1 of 4096-byte drives: sizes stay in array blocks.
    auto edit = [](njson& s) {
        // Drives 14 and 15 are the members of virtual drive 2, so target 0 keeps its 512-byte
        // blocks for comparison.
        for (auto& d : s["controllers"][0]["drives"])
            if (d["id"] == 14 || d["id"] == 15)
                d["sectorSize"] = 4096;
    };
    EmuRun run = runWithManagers("raid.json", edit, [](Managers& m, njson& out) {
        for (uint16_t target : {0, 2}) {
            VirtualDisk* vd = vdOf(m, target);
            uint64_t perDrive = 0, size = 0, data = 0, parity = 0;
            vd->getNumOfBlocks(&perDrive, 0);
            uint16_t blockSize = 0;
            static_cast<FirmwareVdData*>(vd->getVdData())->getArrayBlockSize(&blockSize);
            // Elements of a braced list are evaluated from left to right, so getSize has filled
            // size, and getDataAndParitySize has filled data and parity, before those variables
            // are read. As function arguments they would have no such guarantee.
            out[std::to_string(target)] = {perDrive, vd->getSize(&size), size, blockSize,
                                           vd->getDataAndParitySize(&data, &parity), data, parity};
        }
    });
    const njson& raid5 = run.results["0"];
    // The per-drive block count is taken from the result itself, so the test checks how the
    // numbers relate and not the fixture's capacity. With 8000 blocks per drive, the size would be
    // 3 * (8000 / 8) = 3000 units, the data 24000 blocks and the parity 8000.
    const uint64_t n5 = raid5[0];
    // RAID 5 over 4 drives of 512-byte blocks: 3 data drives, 4096-byte units.
    EXPECT_EQ(raid5, njson({n5, 0, 3 * (n5 / 8), 512, 0, 3 * n5, n5}));
    const njson& raid1 = run.results["2"];
    const uint64_t n1 = raid1[0];
    // The blocks are already 4096 bytes, so the size is not divided by 8. In RAID 1 one drive's
    // worth counts as data and the mirror copy as parity.
    EXPECT_EQ(raid1, njson({n1, 0, n1, 4096, 0, n1, n1}));
}

TEST(VirtualDriveRows, LuNsRowsOnlyWhenADriveHasSeveralUnits)
{
    for (int luns : {1, 2}) {
        auto edit = [luns](njson& s) {
            // Only drive 10 changes; the other members of virtual drive 0 keep what the fixture
            // gives them.
            for (auto& d : s["controllers"][0]["drives"])
                if (d["id"] == 10)
                    d["luns"] = luns;
        };
        EmuRun run = runWithManagers("raid.json", edit, [](Managers& m, njson& out) {
            json::Array rows;
            out["status"] = vdOf(m, 0)->getVDLunInfo(rows);
            json::Object holder;
            holder["rows"] = rows;
            out["rows"] = renderJson(holder)["rows"];
            json::Object doc;
            // The detail document must follow the same rule as getVDLunInfo: its LU/NS table is
            // present or absent together with the rows.
            vdOf(m, 0)->getVdDetldInfo(doc, "c0");
            out["text"] = renderText(doc);
        });
        const njson& r = run.results;
        EXPECT_EQ(r["status"], 0) << luns;
        const std::string text = r["text"];
        if (luns == 1) {
            EXPECT_EQ(r["rows"], njson::array());
            EXPECT_EQ(text.find("LU/NS Details"), std::string::npos) << text;
            // The checks below index the rows and would not hold for the empty list.
            continue;
        }
        // One row per reference of the virtual drive, single-unit drives too.
        ASSERT_EQ(r["rows"].size(), 4u);
        // Four rows, not five: the second unit on drive 10 makes the table appear but adds no row
        // of its own.
        EXPECT_EQ(r["rows"][0]["PID"], 10);
        EXPECT_EQ(r["rows"][3]["PID"], 13);
        EXPECT_NE(text.find("LU/NS Details for VD 0 :\n"), std::string::npos) << text;
    }
}
