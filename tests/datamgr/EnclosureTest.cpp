// Enclosures against the emulated controller: the enclosure section in text
// and JSON, multipath pairs shown once under their primary, enclosures whose
// counts come from their SES configuration page, the slot and connector
// tables, the enclosure detail, and the time stamp sent to an enclosure.
#include <gtest/gtest.h>

#include <ctime>

#include "cmdline/CpController.h"
#include "controller/Controller.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/DriveDataManager.h"
#include "model/PhysicalDevice.h"
#include "tests/datamgr/ConfigTestSupport.h"

using namespace dmtest;
using njson = nlohmann::json;

namespace {

// Returns a reference into the state, so assigning through it edits the fixture copy. The index is
// the position in the list and not the enclosure id.
njson& enclosure(njson& state, size_t i) { return state["controllers"][0]["enclosures"][i]; }

// The status is stored beside the document's own members, so one JSON value carries both back from
// the child.
njson section(Managers& m)
{
    json::Object doc;
    int status = m.drives->readBasicEnclInfo(doc);
    njson out = renderJson(doc);
    out["status"] = status;
    return out;
}

// A second path to enclosure 252, seen as enclosure 253.
void addPartner(njson& s, njson receptacles252, njson receptacles253)
{
    // The copy is taken before enclosure 252 is changed, so the partner has neither the
    // receptacles nor the partner list given to 252. The link between the two is recorded on the
    // side of 252 alone, and 253 is appended after it.
    njson partner = enclosure(s, 0);
    partner["id"] = 253;
    partner["devHandle"] = "0x0012";
    partner["receptacles"] = receptacles253;
    enclosure(s, 0)["receptacles"] = receptacles252;
    enclosure(s, 0)["partners"] = {253};
    s["controllers"][0]["enclosures"].push_back(partner);
}

}  // namespace

TEST(EnclosureTables, SectionInTextAndJson)
{
    EmuRun run = runWithManagers("raid.json", nullptr, [](Managers& m, njson& out) {
        json::Object doc;
        out["status"] = m.drives->readBasicEnclInfo(doc);
        out["json"] = renderJson(doc);
        out["text"] = renderText(doc);
    });
    const njson& r = run.results;
    ASSERT_EQ(r["status"], 0);
    EXPECT_EQ(r["json"]["Enclosures"], 1);
    // ProdID keeps its trailing blanks: the ten letters are padded to the sixteen characters of
    // the INQUIRY field.
    EXPECT_EQ(r["json"]["Enclosure List"], njson::parse(R"([{"EID":252,"State":"OK","DeviceType":"Logical Enclosure",
        "Slots":16,"PD":10,"Partner-EID":"-","Multipath":"No","PS":"-","Fans":"-","TSs":"-","Alms":"-","SIM":"-",
        "ProdID":"VirtualSES      "}])"));
    // The rule covers the thirteen columns, each followed by a blank: the widths 3, 5, 17, 5, 2,
    // 11, 9, 2, 4, 3, 4, 3 and 16 add up to 84, and 13 blanks make 97. A longer device type or
    // product id in the fixture changes this number.
    const std::string rule = std::string(97, '-') + "\n";
    const std::string expected =
        "Enclosures = 1\n"
        "\n"
        "Enclosure List :\n"
        "==============\n"
        "\n" +
        rule +
        "EID State DeviceType        Slots PD Partner-EID Multipath PS Fans TSs Alms SIM ProdID           \n" +
        rule +
        "252 OK    Logical Enclosure    16 10 -           No        -  -    -   -    -   VirtualSES       \n" +
        rule +
        "\n"
        "EID-Enclosure Persistent ID |SID-Slot ID |PID-Physical drive Persistent ID |PD-Physical drive count\n"
        "PS-Power Supply count |TSs-Temperature sensor count |Alms-Alarm count |SIM-SIM Count |ProdID-Product ID\n"
        "ConnId-ConnectorID\n";
    EXPECT_EQ(r["text"], expected + "\n") << r["text"].get<std::string>();
    // The inventory is read once; the product id comes from one INQUIRY,
    // sent for the whole answer.
    EXPECT_EQ(countDcmd(run, "0x05010000"), 1u);
    // The prefix is a standard INQUIRY: operation code 0x12, no vital product data page, and an
    // allocation length of 0x00ff, or 255 bytes.
    EXPECT_EQ(countScsi(run, "12000000ff"), 1u);
}

TEST(EnclosureMultipath, PairShowsOnceUnderItsPrimary)
{
    // 252 through receptacles 0 and 2, 253 through 1 and 3: 252 is primary.
    auto edit = [](njson& s) { addPartner(s, {0, 2}, {1, 3}); };
    EmuRun run = runWithManagers("raid.json", edit, [](Managers& m, njson& out) {
        out["section"] = section(m);
        // Both flags start as true and both texts as "-", the values of an enclosure without a
        // partner. The false for 253 and the two partner ids must therefore come from the calls.
        bool shown252 = true, shown253 = true;
        std::string text252 = "-", text253 = "-";
        m.drives->checkEnclPartnerPersistentIdTable(252, &shown252, &text252);
        m.drives->checkEnclPartnerPersistentIdTable(253, &shown253, &text253);
        out["check"] = {shown252, text252, shown253, text253};
        // Starts as the secondary's own id, so the 252 expected later shows that the lookup
        // replaced it.
        uint16_t primary = 253;
        m.drives->getEnclPrimDevID(253, &primary);
        out["primary"] = primary;
        // "EALL" searches the primary only; naming the secondary searches it.
        CpController cp(m.controller, nullptr);
        for (const char* line : {"/c0/eall/s4 show", "/c0/e253/s4 show"}) {
            ParsedLine cmd(line);
            ArrayList<PhysicalDevice*> drives(4);
            json::Array rows;
            // The call stands first in the braces, which are evaluated from left to right, so both
            // counts are read after the lists have been filled.
            out[line] = {m.drives->extractDriveList(&cp, &cmd, &drives, &rows, 0), drives.getCount(), rows.size()};
        }
    });
    const njson& r = run.results;
    EXPECT_EQ(r["section"]["Enclosures"], 1);
    ASSERT_EQ(r["section"]["Enclosure List"].size(), 1u);
    EXPECT_EQ(r["section"]["Enclosure List"][0]["EID"], 252);
    EXPECT_EQ(r["section"]["Enclosure List"][0]["Multipath"], "Yes");
    EXPECT_EQ(r["section"]["Enclosure List"][0]["Partner-EID"], "253");
    // Each of the two names the other as its partner, but 252 alone is to be shown.
    EXPECT_EQ(r["check"], njson::array({true, "253", false, "252"}));
    EXPECT_EQ(r["primary"], 252);
    // Status 0, one drive and no rows: leaving out the secondary does not produce a failure row of
    // its own.
    EXPECT_EQ(r["/c0/eall/s4 show"], njson::array({0, 1, 0}));
    // The drives belong to 252, so a search of 253 by name finds nothing in slot 4 and reports one
    // row with status -1.
    EXPECT_EQ(r["/c0/e253/s4 show"], njson::array({-1, 0, 1}));

    // Both on receptacle 0 only, 252 listed first: 252 is primary and no
    // partner is the first member found on a receptacle.
    EmuRun same = runWithManagers("raid.json", [](njson& s) { addPartner(s, {0}, {0}); },
                                  [](Managers& m, njson& out) {
                                      // Same start values as above. With a shared receptacle the
                                      // "-" for 252 stays, because the first member found there is
                                      // 252 itself, while 253 still names its primary and is
                                      // hidden.
                                      bool shown252 = true, shown253 = true;
                                      std::string text252 = "-", text253 = "-";
                                      m.drives->checkEnclPartnerPersistentIdTable(252, &shown252, &text252);
                                      m.drives->checkEnclPartnerPersistentIdTable(253, &shown253, &text253);
                                      out["check"] = {shown252, text252, shown253, text253};
                                  });
    EXPECT_EQ(same.results["check"], njson::array({true, "-", false, "252"}));
}

TEST(EnclosureTables, FaultyEnclosureCountsComeFromItsSesPage)
{
    // A change to the enclosure and the seven counted columns it leads to, in the order Slots, PD,
    // PS, Fans, TSs, Alms, SIM. A count of zero tells the source apart: it reads 0 when taken from
    // the SES page and "-" when taken from the enclosure record.
    struct Case {
        const char* name;
        std::function<void(njson&)> edit;
        njson row;   // Slots, PD, PS, Fans, TSs, Alms, SIM
    };
    const Case cases[] = {
        {"faulty: SES page counts, both slot element types",
         [](njson& e) {
             // Types 1 and 0x17 both count as slots, so 12 + 12 gives 24. Type 2 gives the 2 power
             // supplies and type 3 the 4 fans. The page holds no drive count, so PD is "-".
             e["state"] = 2;
             e["sesElements"] = {{{"type", 1}, {"count", 12}}, {{"type", 0x17}, {"count", 12}},
                                 {{"type", 2}, {"count", 2}}, {{"type", 3}, {"count", 4}}};
         },
         {24, "-", 2, 4, 0, 0, 0}},
        {"fault flag while no state is reported",
         [](njson& e) {
             // With state 0 the fault flag alone is enough to switch to the page, as the zeros in
             // the row show.
             e["state"] = 0;
             e["fault"] = 1;
             e["sims"] = 1;
         },
         {16, "-", 0, 0, 0, 0, 1}},
        {"page shorter than its headers: a page that cannot be read, no count from it",
         [](njson& e) {
             e["state"] = 2;
             e["sesElements"] = {{{"type", 1}, {"count", 12}}, {{"type", 2}, {"count", 2}}};
             // 4 + 40 + 4 leaves room for a single four-byte type header, while two are described.
             // The slot count of the header that does fit is not used either, so the row never
             // mixes page values with gaps.
             e["sesPageLength"] = 4 + 40 + 4;   // the second header lies past the page
         },
         {"-", "-", "-", "-", "-", "-", "-"}},
        {"subtype 22 never counts from the page",
         [](njson& e) {
             // The state is as faulty as in the first case, but with this subtype the record's 16
             // slots and 10 drives are shown.
             e["state"] = 2;
             e["subtype"] = 22;
         },
         {16, 10, "-", "-", "-", "-", "-"}},
        {"needs attention is shown, counted from the record",
         [](njson& e) {
             // State 3 is not treated like state 2: the two power supplies come from the record,
             // and the zero counts read "-".
             e["state"] = 3;
             e["powerSupplies"] = 2;
         },
         {16, 10, 2, "-", "-", "-", "-"}},
    };
    for (const Case& c : cases) {
        // The edit runs in the parent before the fork, and the run is over before the loop moves
        // on, so capturing the case by reference holds.
        EmuRun run = runWithManagers("raid.json", [&](njson& s) { c.edit(enclosure(s, 0)); },
                                     [](Managers& m, njson& out) { out["section"] = section(m); });
        const njson& row = run.results["section"]["Enclosure List"][0];
        njson got = {row["Slots"], row["PD"], row["PS"], row["Fans"], row["TSs"], row["Alms"], row["SIM"]};
        EXPECT_EQ(got, c.row) << c.name;
    }
    // A page that cannot be read shows "-" for every counted column.
    auto unreadable = [](njson& s) {
        enclosure(s, 0)["state"] = 2;
        // The device answers operation code 0x1C, RECEIVE DIAGNOSTIC RESULTS, with sense key 5
        // (illegal request) and additional code 0x20 (invalid operation code), as a device does
        // that lacks the command.
        s["controllers"][0]["faults"] =
            njson::array({{{"device", 252}, {"scsiOpcode", 0x1C}, {"sense", {{"key", 5}, {"asc", 0x20}}}}});
    };
    EmuRun run = runWithManagers("raid.json", unreadable, [](Managers& m, njson& out) { out["section"] = section(m); });
    const njson& row = run.results["section"]["Enclosure List"][0];
    // The state is still reported as "Faulty"; the failed page read costs the counts and not the
    // whole row.
    EXPECT_EQ(njson({row["State"], row["Slots"], row["PS"], row["SIM"]}), njson({"Faulty", "-", "-", "-"}));
}

TEST(EnclosureTables, SlotAndConnectorTablesAndLegends)
{
    auto edit = [](njson& s) {
        auto& c = s["controllers"][0];
        // Receptacles 0 and 1 carry the same name and connector id and end up as one row;
        // receptacle 2 has a connector of its own. Type 3 has no name, so its number is printed
        // with "(Unknown)".
        c["receptacles"] = {{{"index", 0}, {"name", "C0.0"}, {"location", 1}, {"type", 0x12}, {"connectorId", 0}},
                            {{"index", 1}, {"name", "C0.0"}, {"location", 1}, {"type", 0x12}, {"connectorId", 0}},
                            {{"index", 2}, {"name", "C1.0"}, {"location", 2}, {"type", 3}, {"connectorId", 1}}};
        // 255 matches none of the three receptacles and adds no row.
        enclosure(s, 0)["receptacles"] = {0, 1, 2, 255};
        enclosure(s, 0)["state"] = 3;
        // The keys are slot numbers. 2 reads "Bad", 3 "NoAccess" and 0 "Faulty"; slots that are
        // not listed read "Good".
        enclosure(s, 0)["slotStatus"] = {{"10", 2}, {"11", 3}, {"12", 0}};
    };
    EmuRun run = runWithManagers("raid.json", edit, [](Managers& m, njson& out) {
        ArrayList<EnclosureRecord*> list(4);
        m.drives->getAllEnclosureList(&list);
        json::Array slots, connectors;
        m.drives->getEnclSlotMapIDs(252, list.get(0), slots);
        out["connectors"] = m.drives->getEnclReceptacleInfo(252, connectors);
        json::Object doc;
        doc["slots"] = slots;
        doc["connectors"] = connectors;
        out["doc"] = renderJson(doc);
        // The records filled in by getAllEnclosureList belong to the caller. This fixture has one
        // enclosure, so deleting the first record releases them all.
        delete list.get(0);
        out["legend"] = m.drives->getEnclLegend();
    });
    const njson& r = run.results;
    const njson& slots = r["doc"]["slots"];
    ASSERT_EQ(slots.size(), 16u);
    // Slots 0 to 9 hold drives 10 to 19. The PID is a string in this table, since an empty slot
    // shows "-" in the same column.
    EXPECT_EQ(slots[0], njson::parse(R"({"EID":252,"SID":0,"SlotStatus":"Good","PID":"10"})"));
    EXPECT_EQ(slots[10]["SlotStatus"], "Bad");
    EXPECT_EQ(slots[11]["SlotStatus"], "NoAccess");
    EXPECT_EQ(slots[12]["SlotStatus"], "Faulty");
    EXPECT_EQ(slots[12]["PID"], "-");
    EXPECT_EQ(r["connectors"], 0);
    EXPECT_EQ(r["doc"]["connectors"], njson::parse(R"x([
        {"ConnId":0,"Name":"C0.0","Location":"Internal","Type":"SFF-8643 4I"},
        {"ConnId":1,"Name":"C1.0","Location":"External","Type":"0x3(Unknown)"}])x"));
    // "EID-Enclosure Persistent ID |" is 29 characters long, so the slot entry follows it
    // directly.
    EXPECT_EQ(r["legend"].get<std::string>().find("SID-Slot ID |"), 29u);

    EmuRun oem3 = runWithManagers("raid.json", [](njson& s) { s["controllers"][0]["identity"]["oemId"] = 3; },
                                  [](Managers& m, njson& out) { out["legend"] = m.drives->getEnclLegend(); });
    const std::string legend = oem3.results["legend"];
    // With this oemId the legend speaks of drive bays and drives, and it explains the connector
    // column differently.
    EXPECT_NE(legend.find("SID-Drive Bay No |PD-Drive |"), std::string::npos) << legend;
    EXPECT_NE(legend.find("\nConnector-Port|ConnId-ConnectorID/PortId\n"), std::string::npos) << legend;
}

TEST(EnclosureDetail, PropertiesOfOneEnclosure)
{
    auto edit = [](njson& s) {
        auto& e = enclosure(s, 0);
        e["serial"] = "ENC0042";
        e["boxNumber"] = 7;
        e["backplaneId"] = 7;
        e["subtype"] = 16;
    };
    EmuRun run = runWithManagers("raid.json", edit, [](Managers& m, njson& out) {
        ArrayList<EnclosureRecord*> list(4);
        m.drives->getAllEnclosureList(&list);
        json::Object doc;
        out["status"] = m.drives->getEnclObjData(list.get(0), doc);
        out["doc"] = renderJson(doc);
        out["text"] = renderText(doc);
        int box = -1;
        // box starts as -1 and is read after the call beside it, so the 7 is the value from the
        // fixture.
        out["box"] = {m.drives->getEnclBoxNumber(252, &box), box};
        uint16_t count = 0;
        out["count"] = {m.drives->getEnclosureCount(&count), count};
        delete list.get(0);
    });
    const njson& r = run.results;
    ASSERT_EQ(r["status"], 0);
    const njson& p = r["doc"]["Enclosure /c0/e252 Properties"];
    EXPECT_EQ(p["Information"], njson::parse(R"({"Logical ID":"0x500062B2012A4C7D","Type":"Virtual SES",
        "SubType":"IOM","Location":"Internal","Position":0,"Name":"VirtualSES","Box":7,"Backplane Id":7,
        "Enclosure Serial Number":"ENC0042"})"));
    EXPECT_EQ(p["Inquiry Data"]["Vendor Id"], "KESTAL  ");
    // The INQUIRY texts keep their blanks: 8 characters for the vendor, 16 for the product and 4
    // for the revision.
    EXPECT_EQ(p["Inquiry Data"]["Product Id"], "VirtualSES      ");
    EXPECT_EQ(p["Inquiry Data"]["Product Revision Level"], "03  ");
    // Each byte takes three characters, so twelve cover the first four bytes. The leading 0d is
    // the SCSI device type of enclosure services.
    EXPECT_EQ(p["Inquiry Data"]["Hex Data"].get<std::string>().substr(0, 12), "0d 00 07 02 ");
    const std::string text = r["text"];
    EXPECT_NE(text.find("Enclosure /c0/e252 Properties :\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Enclosure Serial Number = ENC0042\n"), std::string::npos) << text;
    EXPECT_EQ(r["box"], njson::array({0, 7}));
    EXPECT_EQ(r["count"], njson::array({0, 1}));
}

TEST(EnclosureDetail, HiddenVirtualSesIsNeitherListedNorCounted)
{
    auto edit = [](njson& s) {
        // A copy of the visible enclosure, given its own id and handle, that has no slots and the
        // sesId 0xFFFF. The listing and the count are checked separately because they come from
        // two different calls.
        njson hidden = enclosure(s, 0);
        hidden["id"] = 250;
        hidden["sesId"] = 0xFFFF;
        hidden["devHandle"] = "0x0013";
        hidden["slots"] = 0;
        s["controllers"][0]["enclosures"].push_back(hidden);
    };
    EmuRun run = runWithManagers("raid.json", edit, [](Managers& m, njson& out) {
        ArrayList<EnclosureRecord*> list(4);
        m.drives->getAllEnclosureList(&list);
        out["listed"] = list.getCount();
        // Deletes whatever was listed and not just the first record, so nothing is left behind if
        // the hidden enclosure does turn up.
        for (unsigned short i = 0; i < list.getCount(); ++i)
            delete list.get(i);
        uint16_t count = 0;
        m.drives->getEnclosureCount(&count);
        out["count"] = count;
    });
    EXPECT_EQ(run.results["listed"], 1);
    EXPECT_EQ(run.results["count"], 1);
}

TEST(EnclosureTimeStamp, SetTimestampBytesAndTheStoredTime)
{
    uint8_t cdb[12], parameters[12];
    DriveDataManager::buildSetTimestamp(1704067200, cdb, parameters);
    // 0xA4 with service action 0x0F is SET TIMESTAMP. The length field ends at byte 9 and holds
    // 0x0C, the 12 bytes of the parameter list.
    EXPECT_EQ(std::vector<uint8_t>(cdb, cdb + 12),
              std::vector<uint8_t>({0xA4, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0x0C, 0, 0}));
    // The argument is in seconds and the device wants milliseconds: 1704067200 * 1000 is
    // 0x018CC251F400, stored in bytes 4 to 9 with the high byte first.
    EXPECT_EQ(std::vector<uint8_t>(parameters, parameters + 12),
              std::vector<uint8_t>({0, 0, 0, 0, 0x01, 0x8C, 0xC2, 0x51, 0xF4, 0x00, 0, 0}));

    // Cut to whole seconds like the time that is sent. A start time with milliseconds could lie
    // after a stamp taken within the same second, and the comparison below would fail.
    const int64_t before = static_cast<int64_t>(std::time(nullptr)) * 1000;
    EmuRun run = runWithManagers("raid.json", nullptr,
                                 [](Managers& m, njson& out) { out["status"] = m.drives->setEnclosureTime(252); });
    EXPECT_EQ(run.results["status"], 0);
    // Read from the state file as it stands after the child has ended, so this is the time that
    // reached the emulated enclosure.
    const int64_t stored = run.state["controllers"][0]["enclosures"][0]["timestampMs"];
    EXPECT_GE(stored, before);
    EXPECT_EQ(stored % 1000, 0);
}
