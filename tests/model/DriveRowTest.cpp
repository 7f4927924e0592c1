// The drive summary row, its state texts and legends, and the logical-unit
// rows, paths and configuration lookups behind it.
#include <gtest/gtest.h>

#include "base/Edition.h"
#include "output/Conversions.h"
#include "tests/model/DriveFirmware.h"

using drvfake::Firmware;

namespace {

// Gives the text of one named column. A missing column comes back as "<absent>" instead of
// dereferencing end(), so a lost column shows up as a readable mismatch, and a column that holds
// "" stays distinct from one that was never added.
std::string rowText(const json::Object& row, const char* name)
{
    json::Object::const_iterator it = row.find(name);
    if (it == row.end())
        return "<absent>";
    json::UnknownElement::const_toStringVisitor v;
    it->element.accept(v);
    return v.m_text;
}

// Keeps the members in the order the row iterates them, so comparing against a vector checks
// column order as well as presence.
std::vector<std::string> rowNames(const json::Object& row)
{
    std::vector<std::string> out;
    for (const json::Object::Member& m : row)
        out.push_back(m.name);
    return out;
}

// Builds the expected text with formatSizeKiB itself. The size checks therefore pin the number of
// KiB and the unit mode passed on, not the formatter's wording.
std::string rowKib(uint64_t value, int units = 1)
{
    char t[48] = "";
    formatSizeKiB(value, t, units);
    return t;
}

// Restores an edition flag.
struct EditionScope {
    // The member initializer runs before the constructor body, so it captures the old mode before
    // oemEditionMode is overwritten. The destructor also runs when an ASSERT leaves the test
    // early, which keeps the global from leaking into later tests.
    unsigned char saved = oemEditionMode;
    explicit EditionScope(unsigned char oem) { oemEditionMode = oem; }
    ~EditionScope() { oemEditionMode = saved; }
};

// Feeds raw state words straight to getDriveState. The low digit carries the base state and the
// top digit a modifier: 0x1001 is state 1 with the shield modifier, "UConfShld". Two modifiers at
// once (0x3001), or a modifier on state 6 (0x1006), give "Unknown".
TEST(DriveStateText, TextsOfEveryStateWord)
{
    Firmware fw;
    drvfake::Drive global = drvfake::makeDrive(10, 1, 0);
    // State 3 alone doesn't say which kind of spare a drive is. The ddf value decides: 0x0C reads
    // as GHS, 0x08 as DHS, and the drive left at its default as plain HSP.
    global.ddf = 0x0C;
    drvfake::Drive dedicated = drvfake::makeDrive(11, 1, 1);
    dedicated.ddf = 0x08;
    fw.drives[10] = global;
    fw.drives[11] = dedicated;
    fw.drives[12] = drvfake::makeDrive(12, 1, 2);
    FirmwareDriveData* g = fw.data(10);
    FirmwareDriveData* d = fw.data(11);
    FirmwareDriveData* plain = fw.data(12);
    // getDriveState is called directly below, without PdInfo, so the drive information is loaded
    // here first.
    for (FirmwareDriveData* p : {g, d, plain})
        p->refreshPdInfo();

    struct Case {
        FirmwareDriveData* drive;
        uint16_t word;
        // Matters for the bare unconfigured state: word 1 turns into "UConfUnsp" when false, while
        // 0x1001 stays "UConfShld".
        bool supported;
        unsigned char oem;
        const char* text;
        bool host;
    };
    const Case cases[] = {
        {plain, 1, true, 0, "UConf", false},       {plain, 1, false, 0, "UConfUnsp", false},
        {plain, 0x1001, false, 0, "UConfShld", false}, {plain, 2, true, 0, "Conf", false},
        {plain, 0x4002, true, 0, "ConfDgrd", false}, {g, 3, true, 0, "GHS", false},
        {d, 0x2003, true, 0, "DHSSntz", false},     {plain, 3, true, 0, "HSP", false},
        {plain, 0x8003, true, 0, "HSPFormat", false}, {plain, 4, true, 0, "JBOD", true},
        {plain, 5, true, 1, "NonRAID", true},       {plain, 0x1005, true, 1, "NonRAIDShld", true},
        {plain, 0x8004, true, 0, "JBODFormat", true}, {plain, 6, true, 0, "Unusbl", false},
        {plain, 0x1006, true, 0, "Unknown", false}, {plain, 0x3001, true, 0, "Unknown", false},
        {plain, 0, true, 0, "Unknown", false},      {plain, 7, true, 0, "Unknown", false},
    };
    for (const Case& c : cases) {
        EditionScope edition(c.oem);
        // Starts as the opposite of the expected value, so a getDriveState that leaves the flag
        // untouched fails for host and non-host states alike.
        bool host = !c.host;
        EXPECT_EQ(c.drive->getDriveState(c.word, c.supported, &host), c.text) << std::hex << c.word;
        EXPECT_EQ(host, c.host) << std::hex << c.word;
    }
}

TEST(DriveRow, ColumnsOfASasDrive)
{
    EditionScope edition(0);
    Firmware fw;
    // The arguments after the pid are interface 1 (SAS), slot 3, 4096-byte sectors, the sector
    // count and state 2 (configured), as the columns checked below show.
    drvfake::Drive drive = drvfake::makeDrive(10, 1, 3, 4096, 1000000, 2);
    drive.lus[0].info.set(64, 8, 1000000);
    drive.st.setBit(12, 0, true);
    drive.st.set(19, 1, 2);
    drive.st.set(18, 1, 2);
    // The byte at offset 26 feeds the Sp column: 255 reads as "T" here, and 1 reads as "D" in the
    // next test.
    drive.dyn.set(26, 1, 255);
    drvfake::Path other;
    // Bit 0 marks a path as usable. With 0x05 it is set, so enclosure 253 reaches Alt-EID;
    // DrivePaths shows that 0x04 keeps a path out.
    other.flags = 0x05;
    other.encl = 253;
    drive.paths.push_back(other);
    fw.drives[10] = drive;
    json::Object row;
    ASSERT_EQ(fw.data(10)->PdInfo(row), 0);
    // Compares the whole list, so an added, dropped or moved column fails here even if its text is
    // right.
    EXPECT_EQ(rowNames(row), (std::vector<std::string>{"EID:Slt", "PID", "State", "Status", "DG", "Size", "Intf", "Med",
                                                     "SED_Type", "SeSz", "Model", "Sp", "LU/NS Count", "Alt-EID"}));
    EXPECT_EQ(rowText(row, "EID:Slt"), "252:3");
    EXPECT_EQ(rowText(row, "PID"), "10");
    EXPECT_EQ(rowText(row, "State"), "Conf");
    EXPECT_EQ(rowText(row, "Status"), "Online");
    EXPECT_EQ(rowText(row, "DG"), "-");   // no configuration link answers
    // 1000000 sectors of 4096 bytes are 4 KiB each, hence 4000000 KiB.
    EXPECT_EQ(rowText(row, "Size"), rowKib(4000000));
    EXPECT_EQ(rowText(row, "Intf"), "SAS");
    EXPECT_EQ(rowText(row, "Med"), "SSD");
    EXPECT_EQ(rowText(row, "SED_Type"), "Opal");
    EXPECT_EQ(rowText(row, "SeSz"), rowKib(4));
    // The SAS model keeps its padding to 16 characters, unlike the SATA model in the next test,
    // which is trimmed.
    EXPECT_EQ(rowText(row, "Model"), "DRIVE MODEL     ");
    EXPECT_EQ(rowText(row, "Sp"), "T");
    EXPECT_EQ(rowText(row, "LU/NS Count"), "1");
    EXPECT_EQ(rowText(row, "Alt-EID"), "253");
}

TEST(DriveRow, ColumnDefaultsAndVariants)
{
    // With the edition flag set, state 5 reads "NonRAID" instead of "JBOD".
    EditionScope edition(1);
    Firmware fw;
    // A host drive sized by its raw size, without a populated slot.
    drvfake::Drive host = drvfake::makeDrive(10, 2, 5, 512, 2000000, 5);
    // Without this field the slot half of EID:Slt becomes a dash, while the enclosure half still
    // prints: "252:-".
    host.st.unfill(20, 2);
    host.dyn.set(26, 1, 1);
    // A 520-byte-sector drive, unsupported and unconfigured.
    drvfake::Drive odd = drvfake::makeDrive(11, 1, 6, 520, 4096, 1);
    // Clears the supported bit, which turns state 1 from "UConf" into "UConfUnsp".
    odd.dyn.setBit(16, 0, false);
    // A drive whose firmware fills neither state nor interface nor power.
    drvfake::Drive bare = drvfake::makeDrive(12, 3, 7);
    // These unfilled fields have to show as a dash, or as a count of 0 for the units, so that data
    // the firmware did not report is never printed as if it were a real value.
    bare.dyn.unfill(24, 2);
    bare.st.unfill(24, 1);
    bare.st.unfill(8, 2);
    bare.dyn.unfill(26, 1);
    bare.dyn.unfill(33, 1);
    fw.drives[10] = host;
    fw.drives[11] = odd;
    fw.drives[12] = bare;

    json::Object h, o, b;
    ASSERT_EQ(fw.data(10)->PdInfo(h), 0);
    ASSERT_EQ(fw.data(11)->PdInfo(o), 0);
    ASSERT_EQ(fw.data(12)->PdInfo(b), 0);
    EXPECT_EQ(rowText(h, "EID:Slt"), "252:-");
    EXPECT_EQ(rowText(h, "State"), "NonRAID");
    // 2000000 sectors of 512 bytes make 1000000 KiB.
    EXPECT_EQ(rowText(h, "Size"), rowKib(1000000));   // raw size of a host drive
    EXPECT_EQ(rowText(h, "Model"), "ATA MODEL 12");   // identify model without its trailing blanks
    EXPECT_EQ(rowText(h, "Sp"), "D");
    EXPECT_EQ(rowText(h, "Intf"), "SATA");
    EXPECT_EQ(rowText(o, "State"), "UConfUnsp");
    EXPECT_EQ(rowText(o, "Size"), rowKib(0));   // 520 / 1024 is 0
    EXPECT_EQ(rowText(o, "SeSz"), rowKib(0));
    EXPECT_EQ(rowText(b, "State"), "-");
    EXPECT_EQ(rowText(b, "Intf"), "-");
    EXPECT_EQ(rowText(b, "PID"), "-");
    EXPECT_EQ(rowText(b, "Sp"), "-");
    EXPECT_EQ(rowText(b, "Status"), "Unknown");
    EXPECT_EQ(rowText(b, "LU/NS Count"), "0");
    EXPECT_EQ(rowText(b, "Size"), "-");
    EXPECT_EQ(rowText(b, "Model"), "-");   // an unpopulated interface shows no model

    drvfake::Drive nvme = drvfake::makeDrive(13, 3, 8);
    fw.drives[13] = nvme;
    json::Object n;
    ASSERT_EQ(fw.data(13)->PdInfo(n), 0);
    // The model is 10 characters plus 30 blanks, the full 40-character width of the NVMe identify
    // model field.
    EXPECT_EQ(rowText(n, "Model"), "NVME MODEL" + std::string(30, ' '));   // not trimmed
    EXPECT_EQ(rowText(n, "EID:Slt"), "252:8");

    // A drive whose paths name no enclosure (none, or one outside any): its
    // information is a failed read, never a drive in enclosure 0.
    drvfake::Drive noPaths = drvfake::makeDrive(14, 1, 5);
    noPaths.paths.clear();
    fw.drives[14] = noPaths;
    drvfake::Drive outside = drvfake::makeDrive(15, 1, 6);
    outside.paths[0].encl = 0xFFFF;
    fw.drives[15] = outside;
    for (uint16_t pid : {14, 15}) {
        // Starts at a value other than 0xFFFF, so the check proves that the failing call itself
        // writes the "no enclosure" marker.
        uint16_t encl = 1;
        EXPECT_EQ(fw.data(pid)->getEnclDeviceId(&encl), static_cast<int>(VT8_STATUS_DATA_BUF_LENGTH)) << pid;
        EXPECT_EQ(encl, 0xFFFF) << pid;
        json::Object row;
        EXPECT_EQ(fw.data(pid)->PdInfo(row), static_cast<int>(VT8_STATUS_DATA_BUF_LENGTH)) << pid;
    }
}

// Units that agree give their shared status text and code. Differing units, such as 3 and 9,
// collapse to "Various" with code 255. A status without a text reads "Unknown" but keeps its own
// number, so 12 stays 12.
TEST(DriveRow, LuStatusOverUnits)
{
    struct Case {
        std::vector<uint16_t> statuses;
        const char* text;
        uint8_t code;
    };
    const Case cases[] = {{{3}, "Good", 3}, {{3, 9}, "Various", 255}, {{3, 3}, "Good", 3}, {{12}, "Unknown", 12}};
    for (const Case& c : cases) {
        Firmware fw;
        drvfake::Drive drive = drvfake::makeDrive(10, 1, 0);
        // makeDrive supplies a unit of its own, which would otherwise mix its status into the list
        // under test.
        drive.lus.clear();
        for (size_t i = 0; i < c.statuses.size(); ++i)
            drvfake::addLu(drive, 0, 0, static_cast<uint8_t>(i), 512, 100, 100, c.statuses[i]);
        fw.drives[10] = drive;
        std::string t;
        uint8_t code = 0;
        EXPECT_EQ(fw.data(10)->getShortLUNStatus(t, &code), 0);
        EXPECT_EQ(t, c.text);
        EXPECT_EQ(code, c.code);
    }
}

// Covers the ways the DG column is filled: a member shows the group that holds its array, a
// dedicated spare the groups whose arrays it fully covers, and foreign or locked foreign drives
// show "F".
TEST(DriveRow, DriveGroupColumn)
{
    Firmware fw;
    // Configuration: drive group 0 over arrays 4 and 5, group 1 over array 6,
    // group 2 over array 7.
    modeltest::Config config;
    HomogeneousArray* a4 = config.array(4, 100, {config.pd(20)}, {});
    HomogeneousArray* a5 = config.array(5, 100, {config.pd(21)}, {});
    // Drive 10 is the second entry of array 6, which is why getPdConfigInfo reports row 1 further
    // down.
    HomogeneousArray* a6 = config.array(6, 100, {config.pd(22), config.pd(10)}, {});
    HomogeneousArray* a7 = config.array(7, 100, {config.pd(23)}, {});
    ArrayList<DiskGroup*> groups(4);
    groups.add(config.group(0, {a4, a5}));
    groups.add(config.group(1, {a6}));
    groups.add(config.group(2, {a7}));
    // The configuration keeps just a pointer, so groups has to outlive the PdInfo and
    // getPdConfigInfo calls below.
    fw.links.config.groups = &groups;
    // Spare 11 is dedicated to arrays 4, 5 and 7; spare 12 to array 4 only.
    auto entry = [](uint16_t pid, uint16_t ref) {
        // An entry is 8 bytes: the pid in bytes 0 and 1, the array reference in bytes 4 and 5, and
        // zeros elsewhere.
        std::vector<uint8_t> e(8, 0);
        std::memcpy(e.data(), &pid, 2);
        std::memcpy(e.data() + 4, &ref, 2);
        return e;
    };
    std::vector<std::vector<uint8_t>> entries = {entry(11, 4), entry(11, 5), entry(11, 7), entry(12, 4)};
    // The map starts with an 8-byte header followed by the entries, 8 + 4 * 8 = 40 bytes here.
    fw.links.config.spareMap.assign(8, 0);
    fw.links.config.spareMap[0] = VT8_HEADER_TYPE_ARRAY;
    // Both count fields get the same number, 4. Writing one byte of a wider field relies on
    // little-endian order and on fewer than 256 entries.
    fw.links.config.spareMap[2] = fw.links.config.spareMap[4] = static_cast<uint8_t>(entries.size());
    fw.links.config.spareMap[6] = 8;
    for (auto& e : entries)
        fw.links.config.spareMap.insert(fw.links.config.spareMap.end(), e.begin(), e.end());

    drvfake::Drive member = drvfake::makeDrive(10, 1, 0);
    drvfake::Drive spare = drvfake::makeDrive(11, 1, 1, 512, 1000000, 3);
    spare.ddf = 0x08;
    drvfake::Drive partial = drvfake::makeDrive(12, 1, 2, 512, 1000000, 3);
    partial.ddf = 0x08;
    drvfake::Drive foreignSpare = drvfake::makeDrive(13, 1, 3, 512, 1000000, 3);
    // 0x18 is the dedicated spare value 0x08 plus bit 0x10. That extra bit makes the column "F"
    // without a lookup in the spare map, which has no entry for drive 13.
    foreignSpare.ddf = 0x18;
    drvfake::Drive locked = drvfake::makeDrive(14, 1, 4, 512, 1000000, 1);
    // Drive 14 is unconfigured and belongs to no array; these two bits, one on the drive and one
    // on its unit, are what produce "F".
    locked.dyn.setBit(28, 0, true);
    locked.lus[0].info.setBit(50, 2, true);
    for (auto* d : {&member, &spare, &partial, &foreignSpare, &locked})
        fw.drives[d->pid] = *d;
    // Spare 11 covers arrays 4 and 5, so group 0 is complete and listed once, and array 7
    // completes group 2: "0,2". Spare 12 covers array 4 but not 5, so group 0 is left out and the
    // column is empty rather than a dash.
    const std::pair<uint16_t, const char*> expected[] = {{10, "1"}, {11, "0,2"}, {12, ""}, {13, "F"}, {14, "F"}};
    for (auto [pid, dg] : expected) {
        json::Object row;
        ASSERT_EQ(fw.data(pid)->PdInfo(row), 0);
        EXPECT_EQ(rowText(row, "DG"), dg) << pid;
    }
    // The value 9 matches none of the expected results, so an output that was never written is
    // noticed.
    uint8_t g = 9, s = 9, r = 9;
    EXPECT_EQ(fw.data(10)->getPdConfigInfo(&g, &s, &r, nullptr), 0);
    EXPECT_EQ(g, 1);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(r, 1);
    // A dedicated spare sits in no array row, so the position lookup fails with -1 even though its
    // DG column lists groups.
    EXPECT_EQ(fw.data(11)->getPdConfigInfo(&g, &s, &r, nullptr), -1);
}

TEST(DriveLegend, ThreeVocabularies)
{
    Firmware fw;
    fw.drives[10] = drvfake::makeDrive(10, 1, 0);
    FirmwareDriveData* d = fw.data(10);
    std::string c, b;
    {
        // The inner block ends this scope before the next one starts, so the two legends are read
        // under different modes.
        EditionScope edition(0);
        c = d->getLegend();
    }
    {
        EditionScope edition(1);
        b = d->getLegend();
    }
    EXPECT_EQ(c, "EID-Enclosure Persistent ID|Slt-Slot Number|PID-Persistent ID|DG-DriveGroup\n"
                 "UConf-Unconfigured|UConfUnsp-Unconfigured Unsupported|Conf-Configured|Unusbl-Unusable\n"
                 "GHS-Global Hot Spare|DHS-Dedicated Hot Spare|UConfShld-Unconfigured Shielded|\n"
                 "ConfShld-Configured Shielded|JBODShld-JBOD Shielded|GHSShld-GHS Shielded|DHSShld-DHS Shielded\n"
                 "UConfSntz-Unconfigured Sanitize|ConfSntz-Configured Sanitize|JBODSntz-JBOD Sanitize|GHSSntz-GHS "
                 "Sanitize\n"
                 "DHSSntz-DHS Sanitize|UConfDgrd-Unconfigured Degraded|ConfDgrd-Configured Degraded|JBODDgrd-JBOD "
                 "Degraded\n"
                 "GHSDgrd-GHS Degraded|DHSDgrd-DHS Degraded|Various-Multiple LU/NS Status|Med-Media|SED-Self "
                 "Encryptive Drive\n"
                 "SeSz-Logical Sector Size|Intf-Interface|Sp-Power state|U-Up/On|D-Down/PowerSave|T-Transitioning|F-"
                 "Foreign\n"
                 "NS-Namespace|LU-Logical Unit|LUN-Logical Unit Number|NSID-Namespace ID|Alt-EID-Alternate Enclosure "
                 "Persistent ID\n");
    std::string expectedB = c;
    // Rewrites "JBOD" until none is left. The loop ends because "NonRAID" does not itself contain
    // "JBOD". The result states the rule that the two editions differ in this word alone.
    for (size_t at; (at = expectedB.find("JBOD")) != std::string::npos;)
        expectedB.replace(at, 4, "NonRAID");
    EXPECT_EQ(b, expectedB);

    // OEM id 3 has its own legend whatever the edition.
    TriModeCtrlId oem3(7, 0, 0, 0, 2, 3, 0, "S", 0, 0, 0, 0, 0, "");
    Controller* controller = TriModeController::create(&oem3);
    FirmwareDriveData a(controller, new FirmwareDriveId(252, 0, 10, 252));
    std::string legendA;
    {
        // Edition 1 is set on purpose: the legend must still say JBOD, which shows that the OEM id
        // wins over the edition flag.
        EditionScope edition(1);
        legendA = a.getLegend();
    }
    EXPECT_EQ(legendA.substr(0, legendA.find('\n')),
              "EID-Enclosure Persistent ID|Slt-Drive Bay No|PD-Drive|PID-Persistent ID|DG-Array");
    EXPECT_NE(legendA.find("JBODShld-JBOD Shielded"), std::string::npos);
    // 15 is the length of "Connector-Port" plus its newline, so this checks how the legend ends.
    EXPECT_EQ(legendA.substr(legendA.size() - 15), "Connector-Port\n");
    EXPECT_EQ(std::count(legendA.begin(), legendA.end(), '\n'), 10);
    controller->release();
}

// ---- logical units, paths, probes --------------------------------------------------

TEST(DriveUnitRows, RowsPerLogicalUnitOrNamespace)
{
    Firmware fw;
    drvfake::Drive drive = drvfake::makeDrive(10, 1, 0, 512, 1000000, 2);
    drive.lus.clear();
    // The top two bits of the first byte choose the LUN addressing method. 0x41 is method 1, and
    // its low six bits extend the second byte: 0x01 * 256 + 0x02 = 258. Namespace id 0 prints as a
    // dash.
    drvfake::addLu(drive, 0, 0x41, 0x02, 512, 4000, 2048, 9);   // flat space: LUN 258
    drvfake::addLu(drive, 1, 0x00, 0x00, 512, 4000, 2048, 3);   // LUN 0, namespace 1
    // 0x80 selects method 2, which yields no LUN, so the namespace alone is shown as "-/2". The
    // following unit has no namespace either, and its column is empty instead of "-/-".
    drvfake::addLu(drive, 2, 0x80, 0x00, 4096, 10, 8, 7);       // method 2: no LUN
    drvfake::addLu(drive, 0, 0x80, 0x00, 512, 10, 8, 7);        // neither
    drive.lus[3].info.unfill(44, 2);                             // and no block size
    // Removes this unit's status, so its Status becomes a dash although addLu was given 3.
    drive.lus[1].info.unfill(72, 2);
    fw.drives[10] = drive;
    json::Array rows;
    ASSERT_EQ(fw.data(10)->getAllLunInfo(rows), 0);
    ASSERT_EQ(rows.size(), 4u);
    auto row = [&](size_t i) -> const json::Object& { return rows[i]; };
    EXPECT_EQ(rowText(row(0), "LUN/NSID"), "258/-");
    // The unit has 4000 raw and 2048 coerced sectors; 2048 * 512 / 1024 = 1024 KiB shows that the
    // coerced count is used.
    EXPECT_EQ(rowText(row(0), "Size"), rowKib(1024));   // coerced size of a configured drive
    EXPECT_EQ(rowText(row(0), "Status"), "Online");
    EXPECT_EQ(rowText(row(1), "LUN/NSID"), "0/1");
    EXPECT_EQ(rowText(row(1), "Status"), "-");
    EXPECT_EQ(rowText(row(2), "LUN/NSID"), "-/2");
    EXPECT_EQ(rowText(row(2), "Index"), "2");
    EXPECT_EQ(rowText(row(3), "LUN/NSID"), "");
    EXPECT_EQ(rowText(row(3), "Size"), "0 KB");

    // Switches the unit mode for the rest of the test, so a missing block size now prints "0 KiB"
    // instead of "0 KB", and the next size is formatted with mode 0.
    fw.links.ctrl.units = 0;
    drvfake::Drive host = drvfake::makeDrive(11, 1, 1, 512, 4000, 5);
    host.lus[0].info.unfill(44, 2);
    fw.drives[11] = host;
    json::Array hostRows;
    fw.data(11)->getAllLunInfo(hostRows);
    ASSERT_EQ(hostRows.size(), 1u);
    EXPECT_EQ(rowText(hostRows[0], "Size"), "0 KiB");

    drvfake::Drive raw = drvfake::makeDrive(12, 1, 2, 512, 4000, 5);
    fw.drives[12] = raw;
    json::Array rawRows;
    fw.data(12)->getAllLunInfo(rawRows);
    // 4000 raw sectors of 512 bytes are 2000 KiB.
    EXPECT_EQ(rowText(rawRows[0], "Size"), rowKib(2000, 0));   // raw size of a host drive

    // One unit picked by its reference.
    KV8_PD_AU_REF ref{};
    ref.nsId = 1;
    json::Object one;
    ASSERT_EQ(fw.data(10)->getSpecificLunInfo(ref, 2, one), 0);
    EXPECT_EQ(rowText(one, "LUN/NSID"), "0/1");
    EXPECT_EQ(rowText(one, "Index"), "1");
    KV8_PD_AU_REF none{};
    none.nsId = 9;
    json::Object empty;
    fw.data(10)->getSpecificLunInfo(none, 2, empty);
    // A reference that matches no unit leaves the row without members, and the caller can tell
    // from that.
    EXPECT_TRUE(empty.empty());
}

// Two lookups split the second path between them by its address: a different address makes it
// another port, the same address another path to the same port. The one that doesn't apply returns
// a dash, and both calls still succeed.
TEST(DrivePaths, AlternateAndOtherPortIds)
{
    Firmware fw;
    drvfake::Drive dual = drvfake::makeDrive(10, 1, 7);
    drvfake::Path second;
    second.address = dual.paths[0].address + 1;
    second.flags = 0x05;
    second.encl = 253;
    drvfake::Path invalid;
    // Bit 0 is clear, so enclosure 254 must not turn up in any of the results.
    invalid.flags = 0x04;
    invalid.encl = 254;
    dual.paths.push_back(second);
    dual.paths.push_back(invalid);
    fw.drives[10] = dual;
    // Copied after the paths were added, so drive 11 differs from drive 10 in its pid and in the
    // address of the second path alone.
    drvfake::Drive sameAddress = dual;
    sameAddress.pid = 11;
    sameAddress.paths[1].address = sameAddress.paths[0].address;
    fw.drives[11] = sameAddress;

    FirmwareDriveData* d = fw.data(10);
    std::string alt, multiport, multipath;
    uint16_t count = 0, encl = 0;
    EXPECT_EQ(d->getAtlpathDriveId(alt, &count), 0);
    EXPECT_EQ(alt, "253");
    // The count includes the primary path, 252 and 253, while the text lists just the alternate
    // one.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(d->getEnclDeviceId(&encl), 0);
    EXPECT_EQ(encl, 252);
    EXPECT_EQ(d->getMultiportDriveId(multiport), 0);
    // The alternate enclosure is paired with the drive's own slot, 7.
    EXPECT_EQ(multiport, "253:7");
    EXPECT_EQ(d->getMultipathDriveId(multipath), 0);
    EXPECT_EQ(multipath, "-");
    std::string same, samePath;
    EXPECT_EQ(fw.data(11)->getMultiportDriveId(same), 0);
    EXPECT_EQ(same, "-");
    EXPECT_EQ(fw.data(11)->getMultipathDriveId(samePath), 0);
    EXPECT_EQ(samePath, "253:7");
}

TEST(DriveProbes, VpdPagesAndTrims)
{
    Firmware fw;
    fw.drives[10] = drvfake::makeDrive(10, 1, 0);
    std::vector<uint8_t> serialLengths;
    // Answers INQUIRY commands (opcode 0x12). Byte 2 of the command picks the page and byte 4 is
    // the allocation length, which is recorded for page 0x80. Copies are capped at the caller's
    // length so that the reply never overruns its buffer.
    fw.scsi = [&](uint16_t, const std::vector<uint8_t>& cdb, uint8_t* data, uint32_t length) -> uint32_t {
        if (cdb[0] == 0x12 && cdb[2] == 0x00) {
            // Supported pages: a length of 40 runs past the 32 bytes read.
            uint8_t page[32] = {0, 0, 0, 40, 0x00, 0x80, 0x83};
            // Placed in the last byte of the 32-byte reply, so a scan that stops one byte early
            // misses page 0xC0.
            page[31] = 0xC0;
            std::memcpy(data, page, std::min<uint32_t>(32, length));
        } else if (cdb[0] == 0x12 && cdb[2] == 0x80) {
            serialLengths.push_back(cdb[4]);
            // A 4-byte header plus 70 serial characters, longer than a first read of 64 bytes can
            // return.
            std::vector<uint8_t> page(4 + 70, 'A');
            page[0] = 0;
            page[1] = 0x80;
            page[2] = 0;
            page[3] = 70;
            page[4] = ' ';
            page[5] = 0x07;   // not printable: left out
            std::memcpy(data, page.data(), std::min<size_t>(page.size(), length));
        }
        return 0;
    };
    FirmwareDriveData* d = fw.data(10);
    EXPECT_TRUE(d->isDrivePageSupported(0x80));
    EXPECT_TRUE(d->isDrivePageSupported(0xC0));   // byte 31, the last one read
    EXPECT_FALSE(d->isDrivePageSupported(0xB1));
    std::string serial;
    EXPECT_EQ(d->getVPDPage80(serial), 0);
    // The first read asks for 64 bytes. The header then reports 70, so a second read asks for 4 +
    // 70 = 74.
    EXPECT_EQ(serialLengths, (std::vector<uint8_t>{64, 74}));
    // Of the 70 characters, the leading blank is kept and the unprintable one dropped, which
    // leaves 68 letters.
    EXPECT_EQ(serial, " " + std::string(68, 'A'));
    const drvfake::Sent* probe = &fw.sent.back();
    EXPECT_EQ(probe->devicePid, 10);

    // Arrays rather than literals, so that trimString is handed writable memory.
    char padded[] = "  abc  ";
    EXPECT_STREQ(FirmwareDriveData::trimString(padded), "abc");
    // With nothing but blanks, trimming from both ends has to stop at an empty string and not run
    // past the buffer.
    char blanks[] = "   ";
    EXPECT_STREQ(FirmwareDriveData::trimString(blanks), "");
    char empty[] = "";
    EXPECT_STREQ(FirmwareDriveData::trimString(empty), "");
    EXPECT_EQ(FirmwareDriveData::trimString(nullptr), nullptr);
}

}  // namespace
