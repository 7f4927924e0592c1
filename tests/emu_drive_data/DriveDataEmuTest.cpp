// Drive objects built over the emulated firmware from the drive fixtures:
// their rows and documents, operations that change the state file, progress
// that advances on every read, and one information read per drive.
#include <algorithm>
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "controller/Controller.h"
#include "datamgr/CtrlDataManager.h"
#include "model/FirmwareDriveData.h"
#include "model/PhysicalDevice.h"
#include "output/Output.h"
#include "tests/datamgr/EmulatorRun.h"

using Json = nlohmann::json;

namespace {

// The two overloads call each other, an element passing on its nested objects and an object its
// member values, so this one has to be declared before the element overload uses it.
Json toJson(const ::json::Object& object);

// Converts by recursion on the element's kind. Whatever is neither an object nor an array goes
// through the text visitor and comes out as a string, which is why the tests compare cells with
// "2" or "512B" and not with numbers.
Json toJson(const ::json::UnknownElement& element)
{
    // The cast picks the Object overload. Without it the call would resolve to this same function
    // and never end.
    if (element.isObject())
        return toJson(static_cast<const ::json::Object&>(element));
    if (element.isArray()) {
        Json out = Json::array();
        for (const ::json::UnknownElement& e : static_cast<const ::json::Array&>(element))
            out.push_back(toJson(e));
        return out;
    }
    ::json::UnknownElement::const_toStringVisitor v;
    element.accept(v);
    return v.m_text;
}

// nlohmann::json keeps object keys sorted, so the order in which the library added the members
// would be lost. It is kept as a list of names under "(order)". As a result even an object without
// members converts to one entry, which the rebuild test relies on when it expects a size of 1.
Json toJson(const ::json::Object& object)
{
    Json out = Json::object();
    Json order = Json::array();
    for (const ::json::Object::Member& m : object) {
        out[m.name] = toJson(m.element);
        order.push_back(m.name);
    }
    out["(order)"] = order;
    return out;
}

// Runs body with a drive data object factory over the fixture's controller.
dmtest::EmuRun withDrives(const std::string& fixture,
                          const std::function<void(const std::function<FirmwareDriveData*(uint16_t)>&, Json&)>& body,
                          const std::function<void(Json&)>& edit = nullptr)
{
    // The callback owns the whole life of the library objects for one run: controller, data
    // manager, drives, then the teardown in reverse. The body only fills the Json results; the
    // requests sent and the final state come back in the EmuRun.
    return dmtest::runOnEmulatedController(fixture, edit, [&](ControllerId* id, Json& out) {
        Controller* controller = TriModeController::create(id);
        // The returned manager is not needed here. The call is made for its effect, before the
        // body can build a drive, and is paired with freeAll below.
        CtrlDataManager::getInstance(controller);
        std::vector<FirmwareDriveData*> made;
        // Each call builds a new object, also for a pid asked for before, so a test gets fresh
        // reads by calling make again. The pointer is borrowed: made keeps it for the teardown,
        // and it must not be deleted by the body or used after it returns.
        auto make = [&](uint16_t pid) {
            made.push_back(new FirmwareDriveData(controller, new FirmwareDriveId(0xFFFF, 0xFFFF, pid, 0xFFFF)));
            return made.back();
        };
        body(make, out);
        // The drives were constructed with the controller pointer, so they go first, then the
        // managers, and the controller reference is released last.
        for (FirmwareDriveData* d : made)
            delete d;
        CtrlDataManager::freeAll();
        controller->release();
    });
}

// Builds one summary row for each of the drives 40 to 55, each with its own drive object, and then
// compares single columns. The state map covers all sixteen drives; the other checks pick the
// drives whose column differs.
TEST(EmulatedDrives, SummaryRowsOfEveryKindOfDrive)
{
    dmtest::EmuRun r = withDrives("drives.json", [](const std::function<FirmwareDriveData*(uint16_t)>& make, Json& out) {
        for (uint16_t pid = 40; pid <= 55; ++pid) {
            ::json::Object row;
            int rc = make(pid)->PdInfo(row);
            // A failing call leaves its return code as a bare number in place of the row. The
            // column lookup in col then throws on that drive instead of comparing a half-filled
            // row.
            out[std::to_string(pid)] = rc == 0 ? toJson(row) : Json(rc);
        }
    });
    const Json& rows = r.results;
    auto col = [&](int pid, const char* name) { return rows[std::to_string(pid)][name].get<std::string>(); };
    const std::map<int, std::string> states = {
        {40, "Conf"}, {41, "Conf"},      {42, "UConf"},     {43, "UConf"},     {44, "UConfUnsp"}, {45, "GHS"},
        {46, "DHS"},  {47, "JBOD"},      {48, "Unusbl"},    {49, "UConfShld"}, {50, "ConfDgrd"},  {51, "JBODSntz"},
        {52, "-"},    {53, "UConf"},     {54, "UConfFormat"}, {55, "Conf"}};
    for (const auto& [pid, state] : states)
        EXPECT_EQ(col(pid, "State"), state) << pid;
    // Rows compare by column name elsewhere, so this is the one check that the columns are added
    // in the expected sequence. It uses the name list that toJson recorded.
    EXPECT_EQ(rows["40"]["(order)"], Json({"EID:Slt", "PID", "State", "Status", "DG", "Size", "Intf", "Med",
                                           "SED_Type", "SeSz", "Model", "Sp", "LU/NS Count", "Alt-EID"}));
    EXPECT_EQ(col(40, "EID:Slt"), "252:0");
    EXPECT_EQ(col(40, "Alt-EID"), "253");   // the second port
    EXPECT_EQ(col(40, "Status"), "Online");
    EXPECT_EQ(col(40, "Intf"), "SAS");
    EXPECT_EQ(col(40, "SeSz"), "512B");
    // The model keeps its padding: ten characters and six blanks make a field of sixteen. Trimming
    // the text in the library would fail this check.
    EXPECT_EQ(col(40, "Model"), "KS12SAS8T0      ");
    EXPECT_EQ(col(41, "SeSz"), "4 KiB");
    EXPECT_EQ(col(42, "Intf"), "SATA");
    EXPECT_EQ(col(42, "Med"), "SSD");
    EXPECT_EQ(col(43, "Intf"), "NVMe");
    EXPECT_EQ(col(43, "LU/NS Count"), "2");
    EXPECT_EQ(col(47, "Status"), "Online");
    EXPECT_EQ(col(48, "Status"), "Unusable");
    EXPECT_EQ(col(52, "EID:Slt"), "252:-");   // slot, state, interface and power left unfilled
    EXPECT_EQ(col(52, "Intf"), "-");
    EXPECT_EQ(col(52, "Sp"), "-");
    EXPECT_EQ(col(53, "SED_Type"), "Enterprise");
    EXPECT_EQ(col(45, "Alt-EID"), "-");
}

// The detail keys carry the logical unit as LUN/namespace. A drive without namespaces shows a dash
// for the second part, "0/-", while the NVMe drive 43 gives "0/1" and "0/2" style pairs with its
// own namespace numbers, here 0/1 and 1/2.
TEST(EmulatedDrives, DetailDocumentsAndLogicalUnits)
{
    dmtest::EmuRun r = withDrives("drives.json", [](const std::function<FirmwareDriveData*(uint16_t)>& make, Json& out) {
        outputFormat = 1;
        for (uint16_t pid : {40, 42, 43, 53}) {
            ::json::Object doc;
            int rc = make(pid)->PdInfoDetail(doc, "c0");
            out[std::to_string(pid)] = rc == 0 ? toJson(doc) : Json(rc);
        }
        ::json::Array rows;
        make(43)->getAllLunInfo(rows);
        // toJson has overloads for elements and for objects but none for arrays, so the array is
        // wrapped in an element first.
        out["lus"] = toJson(::json::UnknownElement(rows));
    });
    const Json& docs = r.results;
    const Json& d40 = docs["40"]["Drive Detailed Information"];
    ASSERT_TRUE(d40.is_object()) << docs["40"].dump();
    EXPECT_EQ(d40["Vendor"], "KESTAL  ");
    EXPECT_EQ(d40["Firmware Revision Level"], "K004");
    EXPECT_EQ(d40["Device port count"], "2");
    EXPECT_EQ(d40["Path Information"].size(), 2u);
    EXPECT_EQ(d40["Path Information"][1]["Path"], "Non-Primary");
    EXPECT_EQ(d40["Path Information"][1]["DevicePID"], "-");
    EXPECT_EQ(d40["Certified"], "Yes");
    EXPECT_TRUE(d40.contains("LU/NS 0/- Properties"));
    // Only the first 27 characters are compared, the length of the expected text, so the rest of
    // the legend may change without failing the test.
    EXPECT_EQ(docs["40"]["Legacy Message"].get<std::string>().substr(0, 27), "EID-Enclosure Persistent ID");

    const Json& d43 = docs["43"]["Drive Detailed Information"];
    EXPECT_TRUE(d43.contains("LU/NS 0/1 Properties"));
    ASSERT_TRUE(d43.contains("LU/NS 1/2 Properties"));   // namespace 2 behind LUN 1
    EXPECT_EQ(d43["LU/NS 1/2 Properties"]["Media Error Count"], "3");
    EXPECT_EQ(d43["Supported Data Format"], "PRP, SGL");
    EXPECT_EQ(d43["Path Information"][0].count("WWID"), 1u);
    const Json& lus = docs["lus"];
    // This has to be an ASSERT: the next line indexes the second entry, which a shorter list would
    // not have.
    ASSERT_EQ(lus.size(), 2u);
    EXPECT_EQ(lus[1]["LUN/NSID"], "1/2");
    EXPECT_EQ(lus[0]["Status"], "Good");
}

TEST(EmulatedDrives, UnusableDetailsAndReconfiguration)
{
    dmtest::EmuRun r = withDrives("drives.json", [](const std::function<FirmwareDriveData*(uint16_t)>& make, Json& out) {
        ::json::Object row;
        // The row goes in with its slot column already filled, and getUnusableDriveDetails adds
        // its own columns to that same row.
        row["EID:Slt"] = ::json::String("252:8");
        out["unusable"] = make(48)->getUnusableDriveDetails(row);
        out["row"] = toJson(row);
        ::json::Array summary, formats, options;
        // The 2 passed here is the mode that the request check at the end looks for in the
        // mailbox. Three separate arrays take the results, and each is converted on its own.
        out["reconfig"] = make(43)->showDriveReconfigInfo(2, summary, formats, options);
        out["summary"] = toJson(::json::UnknownElement(summary));
        out["formats"] = toJson(::json::UnknownElement(formats));
        out["options"] = toJson(::json::UnknownElement(options));
    });
    const Json& o = r.results;
    EXPECT_EQ(o["unusable"], 0);
    EXPECT_EQ(o["row"]["Recoverable"], "Yes");
    EXPECT_EQ(o["row"]["Recovery in Progress"], "No");
    EXPECT_EQ(o["row"]["Error Details"], "Too many namespaces");
    ASSERT_EQ(o["reconfig"], 0);
    ASSERT_EQ(o["summary"].size(), 1u);
    EXPECT_EQ(o["summary"][0]["MaxSupNS"], "32");
    EXPECT_EQ(o["summary"][0]["MgmtSupported"], "Yes");
    EXPECT_EQ(o["options"][0]["ReconfigOptions"], "512,4096");
    EXPECT_EQ(o["formats"][0]["Config"], "4096");
    // The information request names the drive by device id with the mode above it.
    bool found = false;
    // The kind is tested first and with a default, so the opcode is looked up only in firmware
    // commands and an entry without a kind is passed over.
    for (const Json& q : r.requests)
        if (q.value("kind", "") == "dcmd" && q["opcode"] == "0x02120100") {
            // The mailbox is logged as hex, two digits a byte, low byte first. Drive 43 is 0x002B
            // and gives "2b00"; mode 2 gives "0200" in the next two bytes.
            EXPECT_EQ(q["mbox"].get<std::string>().substr(0, 8), "2b000200");
            found = true;
        }
    // Without this the loop would pass silently when no such request was sent at all.
    EXPECT_TRUE(found);
}

TEST(EmulatedDrives, ProgressAdvancesUntilTheRebuildEnds)
{
    dmtest::EmuRun r = withDrives("drives.json", [](const std::function<FirmwareDriveData*(uint16_t)>& make, Json& out) {
        // A drive object reads its progress once; each poll is a new one.
        for (int i = 0; i < 4; ++i) {
            ::json::Object row;
            make(55)->PdProgInfo(row);
            // The first push_back turns the missing "reads" entry into an array. The emulator
            // advances the operation between the polls, so the four rows show 20, 60, 100 and then
            // no operation.
            out["reads"].push_back(toJson(row));
        }
    });
    const Json& reads = r.results["reads"];
    EXPECT_EQ(reads[0]["Operation"], "Rebuild");
    EXPECT_EQ(reads[0]["Progress%"], "20");
    EXPECT_EQ(reads[0]["Estimated Time Left"], "40 Minutes");
    EXPECT_EQ(reads[1]["Progress%"], "60");
    EXPECT_EQ(reads[2]["Progress%"], "100");
    EXPECT_EQ(reads[3].size(), 1u);   // only the order: nothing runs any more
    // If drive 55 were missing from the final state, this would stay null and the comparison of
    // its state would fail.
    Json drive;
    for (const Json& d : r.state["controllers"][0]["drives"])
        if (d["id"] == 55)
            drive = d;
    EXPECT_EQ(drive["state"], "Onln");
    EXPECT_FALSE(drive.contains("operation"));
}

TEST(EmulatedDrives, OperationsChangeTheStateFile)
{
    dmtest::EmuRun r = withDrives("drives.json", [](const std::function<FirmwareDriveData*(uint16_t)>& make, Json& out) {
        out["clear"] = make(42)->startClear();
        ::json::Object row;
        // A new object asks the firmware after the clear has started. The answer carries the value
        // from before the step: the row shows 0 while the state file afterwards holds 10.
        make(42)->PdProgInfo(row);
        out["progress"] = toJson(row);
        out["locate"] = make(44)->startLocate(0);
        out["state"] = make(52)->setDriveState(4, 9, false);
        out["notUsable"] = make(45)->startClear();   // a hot spare cannot be cleared
    });
    const Json& o = r.results;
    EXPECT_EQ(o["clear"], 0);
    EXPECT_EQ(o["progress"]["Operation"], "Clear");
    EXPECT_EQ(o["progress"]["Progress%"], "0");
    EXPECT_EQ(o["locate"], 0);
    EXPECT_EQ(o["state"], 0);
    // Only a refusal is required, not a particular code, since the library may report it in its
    // own way.
    EXPECT_NE(o["notUsable"], 0);
    std::map<int, Json> drives;
    for (const Json& d : r.state["controllers"][0]["drives"])
        drives[d["id"].get<int>()] = d;
    EXPECT_EQ(drives[42]["operation"]["type"], "clear");
    EXPECT_EQ(drives[42]["operation"]["progress"], 10);   // one read advanced it
    EXPECT_EQ(drives[44]["locate"], true);
    EXPECT_EQ(drives[52]["state"], "JBOD");
}

TEST(EmulatedDrives, SmartValuesAndErrorCounters)
{
    dmtest::EmuRun r = withDrives("drives.json", [](const std::function<FirmwareDriveData*(uint16_t)>& make, Json& out) {
        uint64_t hours = 0;
        std::string message;
        out["pohStatus"] = make(40)->getPDPowerOnHours(&hours, message, false);
        out["poh"] = hours;
        // The pointer starts as null and receives a buffer that the caller frees with delete[].
        // Starting from null keeps that delete harmless if no buffer was handed out.
        uint8_t* sas = nullptr;
        out["sasCounters"] = make(40)->getDrvErrCounters(&sas);
        // The low six bits of the first byte of a SCSI log page are its page code, the upper two
        // are flags. A missing buffer is recorded as -1, so the check fails instead of reading
        // through null.
        out["sasCounterPage"] = sas ? sas[0] & 0x3F : -1;
        delete[] sas;
        uint8_t* sata = nullptr;
        out["sataCounters"] = make(42)->getDrvErrCounters(&sata);
        delete[] sata;
        uint8_t* nvme = nullptr;
        out["nvmeCounters"] = make(43)->getDrvErrCounters(&nvme);
        uint8_t health[512] = {};
        out["health"] = make(43)->getnvmeSmartStateInfo(health);
        // In the NVMe health log byte 5 is the percentage used, and the power-on hours are a
        // 16-byte little-endian number at byte 128. The copy below takes its low eight bytes,
        // enough for the 500 expected.
        out["percentUsed"] = health[5];
        uint64_t nvmeHours = 0;
        std::memcpy(&nvmeHours, health + 128, 8);
        out["nvmeHours"] = nvmeHours;
        uint8_t smart[512] = {};
        out["sataSmart"] = make(42)->getATASmartReadValues(smart);
        uint8_t ie[512] = {};
        out["ie"] = make(40)->getDriveSmartInfo(ie);
        out["iePage"] = ie[0] & 0x3F;
    });
    const Json& o = r.results;
    EXPECT_EQ(o["pohStatus"], 0);
    EXPECT_EQ(o["poh"], 12345);
    EXPECT_EQ(o["sasCounters"], 0);
    EXPECT_EQ(o["sasCounterPage"], 0x18);
    EXPECT_EQ(o["sataCounters"], 0);
    EXPECT_EQ(o["nvmeCounters"], -1);   // no counters for NVMe drives, nothing sent
    EXPECT_EQ(o["health"], 0);
    EXPECT_EQ(o["percentUsed"], 7);
    EXPECT_EQ(o["nvmeHours"], 500);
    EXPECT_EQ(o["sataSmart"], 0);
    EXPECT_EQ(o["ie"], 0);
    EXPECT_EQ(o["iePage"], 0x2F);
}

// Building every drive of a large controller reads each drive's information
// (and its logical units) once.
TEST(EmulatedDrives, EachDriveIsReadOnceInALargeConfiguration)
{
    dmtest::EmuRun r = withDrives("large.json", [](const std::function<FirmwareDriveData*(uint16_t)>& make, Json& out) {
        unsigned rows = 0;
        // Pids 100 to 339 make 240 drives. The getters after PdInfo are called only for the
        // requests they might cause, so they share one variable and their values are not checked.
        for (uint16_t pid = 100; pid < 340; ++pid) {
            FirmwareDriveData* d = make(pid);
            ::json::Object row, detailRow;
            if (d->PdInfo(row) == 0)
                ++rows;
            uint16_t value = 0;
            d->getSlotNumber(&value);
            d->getFwState(&value);
            d->getBlockSize(&value);
            ::json::Array lus;
            d->getAllLunInfo(lus);
        }
        out["rows"] = rows;
    });
    EXPECT_EQ(r.results["rows"], 240);
    // Counts requests by opcode and then by the first four hex digits of the mailbox, the device
    // id with its low byte first. Drive 100 is 0x0064 and is counted under "6400".
    std::map<std::string, std::map<std::string, int>> perDrive;
    for (const Json& q : r.requests) {
        if (q.value("kind", "") != "dcmd")
            continue;
        std::string opcode = q["opcode"];
        // The library completes the logical units from the drive records the
        // drive information read, without asking the firmware for them again.
        perDrive[opcode][q["mbox"].get<std::string>().substr(0, 4)]++;
    }
    // Device id 0xFFFF is the library's contract request, read once per run.
    for (const char* opcode : {"0x02010000", "0x02020000"}) {
        std::map<std::string, int>& reads = perDrive[opcode];
        // Looking the key up creates it with a count of 0 when it is missing. It is erased right
        // after, so that the size below counts real drives only.
        EXPECT_LE(reads["ffff"], 1) << opcode;
        reads.erase("ffff");
        EXPECT_EQ(reads.size(), 240u) << opcode;
        for (const auto& [drive, count] : reads)
            EXPECT_EQ(count, 1) << opcode << " " << drive;
    }
}

}  // namespace

namespace {

// A drive's records handed from the drive information to its logical units
// are dropped by any other firmware command in between: a state change makes
// the library ask the firmware again.
TEST(EmulatedDrives, AnotherCommandMakesTheLibraryReadTheDriveAgain)
{
    // Both runs read drive 52 and then its logical units. The second puts a locate on drive 44 in
    // between, so the sequence of requests shows whether the records were still usable.
    for (bool commandBetween : {false, true}) {
        dmtest::EmuRun r = withDrives("drives.json", [&](const std::function<FirmwareDriveData*(uint16_t)>& make, Json& out) {
            FirmwareDriveData* d = make(52);
            uint16_t state = 0;
            out["info"] = d->getFwState(&state);
            if (commandBetween)
                out["locate"] = make(44)->startLocate(0);
            ::json::Array lus;
            d->getAllLunInfo(lus);
            out["lus"] = lus.size();
        });
        // In order: drive 52's information reads ('i'), its logical units
        // ('u') and any other firmware command ('x').
        std::string order;
        for (const Json& q : r.requests) {
            if (q.value("kind", "") != "dcmd")
                continue;
            const std::string opcode = q["opcode"];
            // Drive 52 is 0x0034, low byte first. Reads of other drives, such as those for drive
            // 44, are left out of the sequence altogether instead of counting as an 'x'.
            const bool drive52 = q["mbox"].get<std::string>().substr(0, 4) == "3400";
            if (opcode == "0x02010000" || opcode == "0x02020000") {
                if (drive52)
                    order += opcode == "0x02010000" ? "i" : "u";
            } else {
                order += "x";
            }
        }
        EXPECT_EQ(r.results["info"], 0);
        EXPECT_EQ(r.results["lus"], 1);
        const size_t firstUnits = order.find('u');
        // Without a 'u' the substr below would take the whole string, and the checks would judge a
        // sequence that has no logical unit read in it.
        ASSERT_NE(firstUnits, std::string::npos) << order;
        const std::string beforeUnits = order.substr(0, firstUnits);
        // A sequence such as "ixiu" passes: before the first 'u' stands "ixi", the last 'x' is at
        // 1 and an 'i' follows at 2. Without the locate, exactly one 'i' may stand before the 'u'.
        if (commandBetween) {
            // The locate came between: the drive is read again after it.
            const size_t lastOther = beforeUnits.rfind('x');
            ASSERT_NE(lastOther, std::string::npos) << order;
            EXPECT_NE(beforeUnits.find('i', lastOther), std::string::npos) << order;
        } else {
            EXPECT_EQ(std::count(beforeUnits.begin(), beforeUnits.end(), 'i'), 1) << order;
        }
    }
}

}  // namespace
