// The drive detail document: its frame and its four sections.
#include <gtest/gtest.h>

#include "output/Conversions.h"
#include "output/Output.h"
#include "tests/model/DriveFirmware.h"

using drvfake::Firmware;
using Feature = CtrlDataLink::Feature;

namespace {

// Turns a member of whatever kind into text through the library's own visitor, so the tests
// compare what a reader of the output would see. A missing member gives "<absent>" instead of a
// crash, which lets a table of cases expect absence like any other text.
std::string detailText(const json::Object& row, const std::string& name)
{
    json::Object::const_iterator it = row.find(name);
    if (it == row.end())
        return "<absent>";
    json::UnknownElement::const_toStringVisitor v;
    it->element.accept(v);
    return v.m_text;
}

bool has(const json::Object& o, const std::string& name) { return o.find(name) != o.end(); }

// Keeps the order of iteration, so comparing the result with a list checks the order of the
// members as well as their presence.
std::vector<std::string> detailNames(const json::Object& row)
{
    std::vector<std::string> out;
    for (const json::Object::Member& m : row)
        out.push_back(m.name);
    return out;
}

// The member must exist: the result of find is dereferenced without a test against end(). Use has
// first where absence is a possible outcome.
const json::Object& object(const json::Object& o, const std::string& name) { return o.find(name)->element; }

// Expected sizes go through the same formatSizeKiB as the program's output, so the tests pin the
// amount in KiB and not the wording of the unit.
std::string detailKib(uint64_t value)
{
    char t[48] = "";
    formatSizeKiB(value, t, 1);
    return t;
}

// outputFormat is a global that would leak from one test into the next. The initializer of saved
// runs before the constructor's body, so it catches the old value, and the destructor restores it
// even when a failed ASSERT leaves the test early.
struct FormatScope {
    int saved = outputFormat;
    explicit FormatScope(int format) { outputFormat = format; }
    ~FormatScope() { outputFormat = saved; }
};

// A firmware whose drives answer the serial-number and release pages.
void serveVpdPages(Firmware& fw, bool serialPage = true, bool releasePage = true)
{
    // The flags are captured by value because the lambda lives on in fw.scsi after this function
    // has returned. A command that matches no branch leaves the data buffer alone and still gets
    // status 0.
    fw.scsi = [serialPage, releasePage](uint16_t pid, const std::vector<uint8_t>& cdb, uint8_t* data, uint32_t) -> uint32_t {
        // INQUIRY (0x12) with the vital-product-data bit set and page 0x00 asks for the list of
        // supported pages. Byte 3 gives the number of page codes that follow.
        if (cdb[0] == 0x12 && cdb[1] == 1 && cdb[2] == 0x00) {
            data[3] = 3;
            data[4] = 0x00;
            // A page that is not offered is replaced by 0x83, so the list keeps its length of
            // three. With both flags false it names 0x83 twice and neither the serial nor the
            // release page.
            data[5] = serialPage ? 0x80 : 0x83;
            data[6] = releasePage ? 0xC0 : 0x83;
        } else if (cdb[0] == 0x12 && cdb[2] == 0x80) {
            // The number is padded with two blanks on both sides; drive 10 sends "  SER10  " (9
            // bytes) and the tests expect "SER10", so the trimming is covered too.
            const std::string serial = "  SER" + std::to_string(pid) + "  ";
            data[1] = 0x80;
            data[3] = static_cast<uint8_t>(serial.size());
            std::memcpy(data + 4, serial.data(), serial.size());
        } else if (cdb[0] == 0x12 && cdb[2] == 0xC0) {
            data[1] = 0xC0;
            data[3] = 8;
            // The eighth byte is a control character on purpose: the tests expect it to come out
            // as a blank, giving "REL0007 ".
            std::memcpy(data + 4, "REL0007\x01", 8);
        }
        return 0;
    };
}

// The four blocks cover the titles in two output formats, a drive without units and a drive that
// can't be read. Each adds a drive with its own pid or reuses drive 10, and starts from an empty
// document.
TEST(DriveDetail, FrameInEachOutputFormat)
{
    Firmware fw;
    serveVpdPages(fw);
    fw.drives[10] = drvfake::makeDrive(10, 1, 3);
    {
        FormatScope format(2);
        json::Object doc;
        // The path in the titles is put together from the "c0" passed here and the enclosure 252
        // and slot 3 given to data, so those arguments must agree with the expected names.
        ASSERT_EQ(fw.data(10, 252, 3)->PdInfoDetail(doc, "c0"), 0);
        EXPECT_EQ(detailNames(doc), (std::vector<std::string>{"Drive /c0/e252/s3", "LU/NS Information for Drive /c0/e252/s3 ",
                                                         "Legacy Message", "Drive /c0/e252/s3 - Detailed Information"}));
        // In this format the drive's row is an array holding one object, not the object itself.
        const json::Array& wrapped = doc.find("Drive /c0/e252/s3")->element;
        EXPECT_EQ(wrapped.size(), 1u);
        const json::Object& detail = object(doc, "Drive /c0/e252/s3 - Detailed Information");
        EXPECT_TRUE(has(detail, "LU/NS 0/- Properties for Drive /c0/e252/s3 "));
    }
    {
        FormatScope format(1);
        json::Object doc;
        ASSERT_EQ(fw.data(10, 252, 3)->PdInfoDetail(doc, "c0"), 0);
        EXPECT_EQ(detailNames(doc), (std::vector<std::string>{"Drive Information", "LU/NS Information", "Legacy Message",
                                                         "Drive Detailed Information"}));
        EXPECT_TRUE(has(object(doc, "Drive Detailed Information"), "LU/NS 0/- Properties"));
    }
    {
        // Without units there is no LU/NS table; the legend stays.
        FormatScope format(1);
        drvfake::Drive bare = drvfake::makeDrive(11, 1, 4);
        // The number of units is told by offset 33, which addLu had set to 1. Only that count is
        // cleared; the unit record is still in lus, so the count alone must suppress the table.
        bare.dyn.set(33, 1, 0);
        fw.drives[11] = bare;
        json::Object doc;
        ASSERT_EQ(fw.data(11)->PdInfoDetail(doc, "c0"), 0);
        EXPECT_EQ(detailNames(doc), (std::vector<std::string>{"Drive Information", "Legacy Message", "Drive Detailed Information"}));
    }
    {
        drvfake::Drive broken = drvfake::makeDrive(12, 1, 5);
        // With infoFailure set, the fake returns this code before it fills a single buffer, and
        // PdInfoDetail is expected to hand the same code back.
        broken.infoFailure = 0x40000004;
        fw.drives[12] = broken;
        // A drive whose information cannot be read keeps its row, placed
        // where the drive list put it; no detail is made of records that
        // could not be read.
        json::Object doc;
        // A member put in beforehand shows that the failing call adds to the document and doesn't
        // clear it, and that its row lands after what was there.
        doc["before"] = json::String("kept");
        EXPECT_EQ(fw.data(12, 252, 5)->PdInfoDetail(doc, "c0"), 0x40000004);
        // No FormatScope is alive in this block, so the title with the drive's path depends on the
        // outputFormat in force outside the test.
        EXPECT_EQ(detailNames(doc), (std::vector<std::string>{"before", "Drive /c0/e252/s5", "Legacy Message"}));
    }
}

TEST(DriveDetail, IdentitySectionOfASasDrive)
{
    FormatScope format(1);
    Firmware fw;
    serveVpdPages(fw);
    fw.links.ctrl.features = {{Feature::FEATURE_SHIELD_STATE, 1}, {Feature::FEATURE_DRIVE_TEMPERATURE, 1}};
    // 0x800 blocks of 512 bytes are 2048 * 512 / 1024 = 1024 KiB, the raw size expected below. The
    // last argument is the firmware state.
    drvfake::Drive drive = drvfake::makeDrive(10, 1, 3, 512, 0x800, 2);
    // The field holds a power of two: 512 << 3 = 4096 bytes, hence the physical sector size of 4
    // KiB below.
    drive.lus[0].info.set(46, 1, 3);          // 8 logical blocks per physical block
    drive.lus[0].info.set(64, 8, 0x800);
    drive.st.set(17, 1, 20);
    drive.st.set(22, 1, 6);                   // not a known speed
    // The capable width is zero and the negotiated width is 2. The zero must be shown as "Unknown"
    // and not as "x0", the other as "x2".
    drive.dyn.set(30, 1, 0);
    drive.dyn.set(31, 1, 2);
    // Stored as the 16-bit pattern 0xFFFB, so the reader has to treat the field as signed to get
    // -5 back.
    drive.dyn.set(36, 2, static_cast<uint16_t>(-5));
    drive.dyn.set(39, 1, 4);
    // One millisecond below 946080000000, the value from which the time is shown as a date. Below
    // it the figure counts from boot and is printed in hex. The SATA drive in
    // SerialModelAndRevisionByInterface holds the limit itself.
    drive.dyn.set(40, 8, 946079999999ull);
    drive.dyn.setBit(20, 0, true);
    drive.dyn.setBit(20, 1, false);
    fw.drives[10] = drive;
    json::Object doc;
    ASSERT_EQ(fw.data(10)->PdInfoDetail(doc, "c0"), 0);
    const json::Object& d = object(doc, "Drive Detailed Information");
    std::vector<std::string> keys = detailNames(d);
    // "SED Capable" opens the next section, so the list is cut there and this test covers the
    // identity part only. If that key were missing, find would return end(), nothing would be cut
    // and the comparison below would fail with the full list.
    keys.resize(std::find(keys.begin(), keys.end(), "SED Capable") - keys.begin());
    EXPECT_EQ(keys, (std::vector<std::string>{"Shield Counter", "Temperature(C)", "Recording Technology", "Serial Number",
                                              "Vendor", "Model", "WWN", "Firmware Revision Level",
                                              "Firmware Release Number", "Logical Sector Size", "Physical Sector Size",
                                              "Raw size", "Coerced size", "Capable Speed", "Capable Link Width",
                                              "Negotiated Link Width", "Sequence Number", "Commissioned Spare",
                                              "Emergency Spare",
                                              "Successful Shield Diagnostics completed on(Milliseconds after boot)"}));
    EXPECT_EQ(detailText(d, "Shield Counter"), "4");
    // Compared as a number and not as text, because the member has to be a json::Number.
    EXPECT_EQ(static_cast<const json::Number&>(d.find("Temperature(C)")->element).value(), -5);
    EXPECT_EQ(detailText(d, "Recording Technology"), "SMR");
    EXPECT_EQ(detailText(d, "Serial Number"), "SER10");
    EXPECT_EQ(detailText(d, "Vendor"), "KESTAL  ");
    EXPECT_EQ(detailText(d, "Model"), "DRIVE MODEL     ");
    // These are the last eight bytes of the 0x83 page that makeDrive builds, after the page header
    // and the designator header.
    EXPECT_EQ(detailText(d, "WWN"), "5000CCCA01020304");
    EXPECT_EQ(detailText(d, "Firmware Revision Level"), "R100");
    EXPECT_EQ(detailText(d, "Firmware Release Number"), "REL0007 ");
    EXPECT_EQ(detailText(d, "Logical Sector Size"), "512B");
    EXPECT_EQ(detailText(d, "Physical Sector Size"), detailKib(4));
    EXPECT_EQ(detailText(d, "Raw size"), detailKib(1024) + " [0x800 Sectors]");
    EXPECT_EQ(detailText(d, "Capable Speed"), "Unknown");
    EXPECT_EQ(detailText(d, "Capable Link Width"), "Unknown");
    EXPECT_EQ(detailText(d, "Negotiated Link Width"), "x2");
    EXPECT_EQ(detailText(d, "Sequence Number"), "1");
    EXPECT_EQ(detailText(d, "Commissioned Spare"), "Yes");
    EXPECT_EQ(detailText(d, "Emergency Spare"), "No");
    EXPECT_EQ(detailText(d, "Successful Shield Diagnostics completed on(Milliseconds after boot)"), "0xdc46c327ff");
}

// The supported-pages list is read once per drive and answers both the
// serial number's and the release number's question; a failed read is not
// kept: the next question asks the drive again.
TEST(DriveDetail, SupportedPagesAreReadOnceUnlessTheReadFails)
{
    FormatScope format(1);
    for (bool firstFails : {false, true}) {
        SCOPED_TRACE(firstFails ? "first read fails" : "first read succeeds");
        Firmware fw;
        serveVpdPages(fw);
        int listReads = 0;
        // The handler is copied before it is replaced. Calling fw.scsi from inside the new lambda
        // would call that lambda again without end.
        const auto pages = fw.scsi;
        fw.scsi = [&](uint16_t pid, const std::vector<uint8_t>& cdb, uint8_t* data, uint32_t length) -> uint32_t {
            // The order of the conditions matters: listReads goes up only for the list command,
            // and firstFails comes last so that the reads are counted in both runs. The first read
            // alone is refused.
            if (cdb[0] == 0x12 && cdb[1] == 1 && cdb[2] == 0x00 && ++listReads == 1 && firstFails)
                return 0x4000000F;
            return pages(pid, cdb, data, length);
        };
        fw.drives[10] = drvfake::makeDrive(10, 1, 3);
        json::Object doc;
        ASSERT_EQ(fw.data(10)->PdInfoDetail(doc, "c0"), 0);
        const json::Object& d = object(doc, "Drive Detailed Information");
        // When the first read fails, the serial number's question has used it up, and the release
        // number's question has to send the second. When it succeeds, the kept list serves both.
        EXPECT_EQ(listReads, firstFails ? 2 : 1);
        // Where the serial number comes from is not known when the list
        // could not be read: it is unknown, not absent.
        EXPECT_EQ(detailText(d, "Serial Number"), firstFails ? "Unknown" : detailText(d, "Serial Number"));
        EXPECT_TRUE(has(d, "Serial Number"));
        EXPECT_EQ(detailText(d, "Firmware Release Number"), "REL0007 ");
    }
}

// Neither the serial page nor the release page is offered here, so the identity has to come from
// the identify data, whose layout depends on the interface. The three drives are a SATA one, an
// NVMe one and a SAS one that returns no data at all.
TEST(DriveDetail, SerialModelAndRevisionByInterface)
{
    FormatScope format(1);
    Firmware fw;
    serveVpdPages(fw, false, false);
    fw.links.ctrl.features = {{Feature::FEATURE_SHIELD_STATE, 1}, {Feature::FEATURE_DRIVE_TEMPERATURE, 1}};
    // 1000 blocks of 4096 bytes make 4000 KiB, and 1000 is 0x3e8 in the sector count expected
    // below.
    drvfake::Drive sata = drvfake::makeDrive(10, 2, 0, 4096, 1000);
    sata.identify = drvfake::ataIdentify("  ATA77", "MODEL WITH BLANKS", "FWX");
    sata.dyn.set(36, 2, 255);
    // Exactly at the limit the value counts as a date: 946080000 seconds are 10950 days after
    // 1970-01-01, which is 1999/12/25.
    sata.dyn.set(40, 8, 946080000000ull);
    drvfake::Drive nvme = drvfake::makeDrive(11, 3, 1);
    // Zero takes the title of the date form but has no date to show, so "NA" is expected.
    nvme.dyn.set(40, 8, 0);
    drvfake::Drive sasNoData = drvfake::makeDrive(12, 1, 2);
    // With all three sources empty, the fake sends elements that consist of their header alone.
    // The keys must then be left out instead of appearing with blank text.
    sasNoData.scsiInquiry.clear();
    sasNoData.identify.clear();
    sasNoData.vpd83.clear();
    fw.drives[10] = sata;
    fw.drives[11] = nvme;
    fw.drives[12] = sasNoData;

    json::Object a, n, s;
    ASSERT_EQ(fw.data(10)->PdInfoDetail(a, "c0"), 0);
    ASSERT_EQ(fw.data(11)->PdInfoDetail(n, "c0"), 0);
    ASSERT_EQ(fw.data(12)->PdInfoDetail(s, "c0"), 0);
    const json::Object& da = object(a, "Drive Detailed Information");
    const json::Object& dn = object(n, "Drive Detailed Information");
    const json::Object& ds = object(s, "Drive Detailed Information");
    // The field is 20 characters wide; two leading blanks are dropped and the 13 blanks behind
    // "ATA77" stay, which makes 18.
    EXPECT_EQ(detailText(da, "Serial Number"), "ATA77" + std::string(13, ' '));   // leading blanks skipped
    // The trailing blanks of the 40-character field are gone for this SATA drive, while the NVMe
    // model below keeps its 30.
    EXPECT_EQ(detailText(da, "Model"), "MODEL WITH BLANKS");
    EXPECT_EQ(detailText(da, "Firmware Revision Level"), "FWX     ");
    EXPECT_FALSE(has(da, "Temperature(C)"));   // 255: not available
    EXPECT_EQ(detailText(da, "Logical Sector Size"), detailKib(4));
    EXPECT_EQ(detailText(da, "Physical Sector Size"), detailKib(4));
    EXPECT_EQ(detailText(da, "Raw size"), detailKib(4000) + " [0x3e8 Sectors]");
    EXPECT_EQ(detailText(da, "Successful Shield Diagnostics completed on(Localtime yyyy/mm/dd hh:mm:sec)"),
              "1999/12/25 00:00:00");
    EXPECT_EQ(detailText(dn, "Serial Number"), "NVSERIAL" + std::string(12, ' '));
    EXPECT_EQ(detailText(dn, "Model"), "NVME MODEL" + std::string(30, ' '));
    EXPECT_EQ(detailText(dn, "Firmware Revision Level"), "NVFW1   ");
    EXPECT_EQ(detailText(dn, "Successful Shield Diagnostics completed on(Localtime yyyy/mm/dd hh:mm:sec)"), "NA");
    for (const char* key : {"Serial Number", "Vendor", "Model", "WWN", "Firmware Revision Level"})
        EXPECT_FALSE(has(ds, key)) << key;
    EXPECT_FALSE(has(ds, "Inquiry Data"));
}

TEST(DriveDetail, CapabilitySection)
{
    FormatScope format(1);
    Firmware fw;
    fw.links.ctrl.unmapVd = 0;
    // The features decide which keys may appear at all. EKM is present with the value 0, under
    // which "Needs EKM Attention" is left out but "Secured By EKM" is still given.
    fw.links.ctrl.features = {{Feature::FEATURE_DRIVE_ERASE, 1}, {Feature::FEATURE_DRIVE_REPROVISION_PSID, 1},
                              {Feature::FEATURE_SSD_WEAR_GAUGE, 1}, {Feature::FEATURE_EKM, 0}};
    drvfake::Drive drive = drvfake::makeDrive(10, 3, 0);
    drive.st.setBit(12, 0, true);
    drive.st.setBit(12, 1, false);
    drive.st.set(12, 1, 0xC1);    // SED capable, write-same unmap bits for RAID 0
    drive.st.set(13, 1, 0x48);    // ISE, unmap
    drive.st.set(18, 1, 2);       // SSD
    drive.st.set(25, 1, 0x07);    // PRP and SGL (bit 0 adds nothing)
    // 8760 hours are 365 days. With half of the life used in that time, the other half is expected
    // to last another 365 days.
    drive.dyn.set(56, 4, 8760);
    drive.dyn.set(60, 1, 50);
    drive.dyn.setBit(28, 2, false);
    drive.notCertified = 1;
    drive.allowed15 = 0x20;       // reprovision allowed
    // Builds one 24-byte element of the erase answer: byte 12 carries the type and byte 15 whether
    // it also counts for the "Aue" list.
    auto erase = [](uint8_t type, uint8_t perUnit) {
        std::array<uint8_t, 24> e{};
        e[12] = type;
        e[15] = perUnit;
        return e;
    };
    // Two of the elements have byte 15 set, yet one name is expected in the "Aue" list, so a set
    // byte alone does not earn a name. The reprovision entries come from the allowed operations
    // and the controller's features, not from these elements.
    drive.eraseTypes = {erase(0x00, 0), erase(0x21, 1), erase(0x10, 1), erase(0x20, 0)};
    fw.drives[10] = drive;
    fw.links.config.osNames[10] = "/dev/sdq";
    json::Object doc;
    ASSERT_EQ(fw.data(10)->PdInfoDetail(doc, "c0"), 0);
    const json::Object& d = object(doc, "Drive Detailed Information");
    EXPECT_EQ(detailText(d, "SED Capable"), "Yes(Unsupported)");
    EXPECT_EQ(detailText(d, "ISE Capable"), "Yes");
    EXPECT_EQ(detailText(d, "Supported Erase Types"), "Simple, Sanitize Overwrite, Cryptographic, Reprovision, Reprovision with PSID");
    EXPECT_EQ(detailText(d, "Aue Supported Erase Types"), "Sanitize Overwrite");
    EXPECT_FALSE(has(d, "Unmap Capable for RAID 1 VDs"));   // the controller has no unmap on VDs
    EXPECT_EQ(detailText(d, "Unmap Capable"), "Yes");
    EXPECT_EQ(detailText(d, "Writesame Unmap Capable for RAID 0 VDs"), "Yes");
    EXPECT_EQ(detailText(d, "Writesame Unmap Capable for RAID 1 VDs"), "No");
    EXPECT_FALSE(has(d, "Needs EKM Attention"));
    EXPECT_EQ(detailText(d, "Secured By EKM"), "No");
    EXPECT_EQ(detailText(d, "Certified"), "No");
    EXPECT_EQ(detailText(d, "Supported Data Format"), "PRP, SGL");
    // Left out because the media type is set to SSD above.
    EXPECT_FALSE(has(d, "Hard Disk Drive RPM"));
    EXPECT_EQ(detailText(d, "Estimated Life Remaining in Percent"), "50");
    EXPECT_EQ(detailText(d, "Estimated Life Remaining in Days"), "365");
    EXPECT_EQ(detailText(d, "OS Drive Name"), "/dev/sdq");
    EXPECT_FALSE(has(d, "Box"));
    EXPECT_EQ(detailText(d, "Device port count"), "1");
    // Checks the request as well as the answer: the mailbox begins with the drive's pid. The
    // ASSERT has to precede the access because last returns null when no such command was sent.
    const drvfake::Sent* eraseInfo = fw.last(0x020E0100);
    ASSERT_NE(eraseInfo, nullptr);
    EXPECT_EQ(eraseInfo->mbox[0], 10);
}

// Both fields are varied over their special values. A negative number in the table means that set
// is never called for the field, so the drive does not report it.
TEST(DriveDetail, SsdLifeEstimate)
{
    struct Case {
        int used;          // -1: not populated
        int64_t hours;     // -1: not populated
        const char* percent;
        const char* days;
    };
    // The days are capped at 7300, which is 20 * 365: for {1, 100000}, 100000 hours are about 4167
    // days for one percent, and 99 times that is far above the cap. The cap is also expected where
    // no rate can be worked out, such as zero hours or an unknown percentage. Usage above 100
    // gives 0 percent, 255 gives "N/A", and hours of 0xFFFFFFFF give "N/A" for the days.
    const Case cases[] = {
        {0, 0, "100", "7300"},        {50, 8760, "50", "365"},     {120, 500, "0", "7300"},
        {1, 100000, "99", "7300"},    {255, 10, "N/A", "7300"},    {20, 0xFFFFFFFF, "80", "N/A"},
        {-1, 5000, "<absent>", "7300"}, {40, -1, "60", "<absent>"},
    };
    for (const Case& c : cases) {
        FormatScope format(1);
        Firmware fw;
        fw.links.ctrl.features = {{Feature::FEATURE_SSD_WEAR_GAUGE, 1}};
        drvfake::Drive drive = drvfake::makeDrive(10, 1, 0);
        drive.st.set(18, 1, 2);
        if (c.used >= 0)
            drive.dyn.set(60, 1, static_cast<uint64_t>(c.used));
        if (c.hours >= 0)
            drive.dyn.set(56, 4, static_cast<uint64_t>(c.hours));
        fw.drives[10] = drive;
        json::Object doc;
        ASSERT_EQ(fw.data(10)->PdInfoDetail(doc, "c0"), 0);
        const json::Object& d = object(doc, "Drive Detailed Information");
        // The case's numbers are streamed into the message, since a failure would otherwise not
        // tell which row of the table it belongs to.
        EXPECT_EQ(detailText(d, "Estimated Life Remaining in Percent"), c.percent) << c.used << "/" << c.hours;
        EXPECT_EQ(detailText(d, "Estimated Life Remaining in Days"), c.days) << c.used << "/" << c.hours;
    }
}

TEST(DriveDetail, PathsConnectorsAndSpare)
{
    FormatScope format(1);
    Firmware fw;
    // Keyed by the receptacle number that a path carries. The names are deliberately out of step
    // with the keys, so a row that confused the two would show. Location 7 is a value without a
    // name.
    fw.links.ctrl.receptacles = {{0, {"C1", 1, 0x20, 4}}, {1, {"C10", 2, 0x21, 5}}, {2, {"C0", 7, 0x20, 6}}};
    drvfake::Drive drive = drvfake::makeDrive(10, 1, 0, 512, 1000000, 3);
    drive.ddf = 0x0C;
    drive.paths[0].receptacle = 1;
    // A width of zero must be shown as "Unknown".
    drive.paths[0].width = 0;
    drvfake::Path second;
    second.address = 0x5000C500000000AAull;
    second.flags = 0x05;
    second.receptacle = 0;
    second.speed = 0x83;
    second.encl = 253;
    drvfake::Path invalid;
    // With no flag set the path is not valid: it gets no row under "Path Information", but its
    // connector is still listed.
    invalid.flags = 0x00;
    invalid.receptacle = 2;
    drvfake::Path both;
    both.flags = 0x07;
    both.receptacle = 9;   // not listed
    // The braces copy drive.paths[0] into the temporary list before the assignment replaces the
    // vector, so reading the old first element here is sound.
    drive.paths = {drive.paths[0], second, invalid, both};
    fw.drives[10] = drive;
    modeltest::Config config;
    PhysicalDevice* spareDrive = fw.element(10);
    config.spare(spareDrive, {}, false);
    // The configuration keeps a pointer to this local list, so the list has to outlive the
    // PdInfoDetail call. The element in it belongs to fw, which deletes it.
    ArrayList<PhysicalDevice*> drives(4);
    drives.add(spareDrive);
    fw.links.config.drives = &drives;

    json::Object doc;
    ASSERT_EQ(fw.data(10)->PdInfoDetail(doc, "c0"), 0);
    const json::Object& d = object(doc, "Drive Detailed Information");
    EXPECT_FALSE(has(d, "Port Number"));   // OEM id 1
    const json::Array& paths = d.find("Path Information")->element;
    // Four paths go in and three come out: the one with flags 0x00 is dropped, so paths[2] is the
    // fourth path of the drive.
    ASSERT_EQ(paths.size(), 3u);
    const json::Object& p0 = paths[0];
    const json::Object& p1 = paths[1];
    const json::Object& p2 = paths[2];
    EXPECT_EQ(detailNames(p0), (std::vector<std::string>{"SASAddress", "DevicePID", "Path", "ConnectorIndex", "NegotiatedSpeed",
                                                   "NegotiatedLinkWidth"}));
    EXPECT_EQ(detailText(p0, "DevicePID"), "10");
    EXPECT_EQ(detailText(p0, "Path"), "Primary");
    EXPECT_EQ(detailText(p0, "NegotiatedLinkWidth"), "Unknown");
    EXPECT_EQ(detailText(p1, "SASAddress"), "0x5000c500000000aa");
    // The drive's pid is given on the primary path only; the second path shows a dash.
    EXPECT_EQ(detailText(p1, "DevicePID"), "-");
    EXPECT_EQ(detailText(p1, "Path"), "Non-Primary");
    EXPECT_EQ(detailText(p1, "NegotiatedSpeed"), "16.0GT/s");
    // With flags 0x07 the path matches neither of the two names, and the text stays empty but the
    // key is present.
    EXPECT_EQ(detailText(p2, "Path"), "");
    EXPECT_EQ(detailText(p2, "ConnectorIndex"), "9");
    // Connector rows: every path through a listed connector, valid or not.
    const json::Array& connectors = d.find("Connector Information")->element;
    // Receptacle 9 is not in the controller's list, so the fourth path adds no row. The other
    // three follow the order of the paths and not that of the receptacle numbers.
    ASSERT_EQ(connectors.size(), 3u);
    EXPECT_EQ(detailText(connectors[0], "Name"), "C10");
    EXPECT_EQ(detailText(connectors[0], "Location"), "External");
    EXPECT_EQ(detailText(connectors[1], "Type"), "SFF-8643");
    EXPECT_EQ(detailText(connectors[2], "Location"), "Unknown");
    const json::Object& spare = object(d, "HotSpare Information");
    EXPECT_EQ(detailText(spare, "Type"), "Global Hot Spare");
    EXPECT_EQ(detailText(d, "Device port count"), "3");   // valid paths with an enclosure
}

// The "Port Number" key depends on the controller's OEM id, the sixth argument of TriModeCtrlId,
// which is 1 in the Firmware fixture. This test therefore makes a controller of its own.
TEST(DriveDetail, PortNumbersOnOemThreeControllers)
{
    FormatScope format(1);
    Firmware fw;
    fw.links.ctrl.receptacles = {{0, {"C10", 1, 0x20, 4}}, {1, {"C1", 1, 0x20, 5}}, {2, {"C0", 1, 0x20, 6}}};
    TriModeCtrlId oem3(7, 0, 0, 0, 2, 3, 0, "S", 0, 0, 0, 0, 0, "");
    Controller* controller = TriModeController::create(&oem3);
    drvfake::Drive drive = drvfake::makeDrive(10, 1, 0);
    drive.paths[0].receptacle = 0;
    // With the first path on receptacle 0, the paths run through C10, C1, C0 and C0 again. C1 is
    // found within the "C10" already written and is skipped, C0 is added, and the second C0 is
    // skipped as a repeat.
    for (uint8_t r : {1, 2, 2}) {
        drvfake::Path p;
        p.flags = 0x05;
        p.receptacle = r;
        p.encl = 253;
        drive.paths.push_back(p);
    }
    fw.drives[10] = drive;
    // Boxes are looked up by enclosure, so the key is the 252 used for the drive and not its pid.
    fw.links.config.boxes[252] = 3;
    // Built by hand because fw.data would tie the drive to the fixture's controller. The fake
    // library still answers, since it finds drives by pid alone.
    FirmwareDriveData data(controller, new FirmwareDriveId(252, 0, 10, 252));
    json::Object doc;
    ASSERT_EQ(data.PdInfoDetail(doc, "c0"), 0);
    const json::Object& d = object(doc, "Drive Detailed Information");
    EXPECT_EQ(detailText(d, "Port Number"), "C10 & C0 ");   // C1 is part of C10
    EXPECT_EQ(detailText(d, "Box"), "3");
    controller->release();
}

TEST(DriveDetail, LogicalUnitSectionComplianceAndInquiry)
{
    Firmware fw;
    fw.links.ctrl.features = {{Feature::FEATURE_WCE, 1}};
    fw.links.ctrl.multiFunction = true;
    fw.links.ctrl.fips = true;
    fw.links.ctrl.hostSecurity = true;
    drvfake::Drive drive = drvfake::makeDrive(10, 3, 2, 4096, 1000, 5);
    // The unit from makeDrive is removed so that the one with namespace 1 becomes the first. addLu
    // sets the unit count from the vector's size, so the count is right again after the next call.
    drive.lus.clear();
    drvfake::addLu(drive, 1, 0, 0, 4096, 1000, 1000, 9);
    drvfake::Lu& lu = drive.lus[0];
    lu.info.set(74, 1, 2);
    lu.info.set(32, 4, 7);
    lu.info.set(48, 2, 33);
    lu.info.setBit(50, 0, false);
    lu.info.setBit(50, 1, true);
    lu.info.setBit(50, 2, false);
    lu.info.set(52, 1, 0x19);   // P_TYPE 1 with protection on (type 2), current write cache on
    // The twin travels to the caller in a buffer beside the value. Here it covers the low six bits
    // of byte 52 and leaves the top two clear.
    lu.info.twin[52] = 0x3F;
    lu.info.setBit(24, 0, true);
    lu.info.set(80, 1, 3);
    drvfake::addLu(drive, 0, 0x80, 0, 512, 8, 8, 3);   // no id text: keeps the previous title
    drive.compliance[12] = 1;
    drive.compliance[16] = 0x20;
    drive.compliance[20] = '4';
    drive.compliance[21] = '2';
    // Eight bytes with a control character between "Module" and "X"; the expected name has a blank
    // in its place.
    std::memcpy(&drive.compliance[284], "Module\x01X", 8);
    fw.drives[10] = drive;
    {
        FormatScope format(1);
        json::Object doc;
        ASSERT_EQ(fw.data(10)->PdInfoDetail(doc, "c0"), 0);
        const json::Object& d = object(doc, "Drive Detailed Information");
        const json::Object& unit = object(d, "LU/NS 0/1 Properties");
        // The reason a unit can't be used has to come before its other properties.
        EXPECT_EQ(detailNames(unit).front(), "Unusable Reason");
        EXPECT_EQ(detailText(unit, "Unusable Reason"), "Out of range of FW Max supported LU/NS");
        EXPECT_EQ(detailText(unit, "Media Error Count"), "7");
        EXPECT_EQ(detailText(unit, "Logical Sector Size"), detailKib(4));
        EXPECT_EQ(detailText(unit, "Physical Sector Size"), detailKib(4));
        EXPECT_EQ(detailText(unit, "Replace Drive Partner ID"), "33");
        EXPECT_EQ(detailText(unit, "FW managed drive security"), "No");
        EXPECT_FALSE(has(unit, "Secured"));   // a host drive under host security
        EXPECT_FALSE(has(unit, "Locked"));
        EXPECT_EQ(detailText(unit, "PI Formatted"), "Yes");
        EXPECT_EQ(detailText(unit, "PI type"), "2");
        EXPECT_EQ(detailText(unit, "Current Write Cache"), "On");
        EXPECT_EQ(detailText(unit, "Default Write Cache"), "Off");
        EXPECT_EQ(detailText(unit, "Write Cache Changeable"), "Yes");
        EXPECT_EQ(detailText(unit, "Mapped Function ID"), "3");
        const json::Object& second = object(d, "LU/NS -/- Properties");
        (void)second;
        const json::Object& compliance = object(d, "Security Compliance Information");
        EXPECT_EQ(detailNames(compliance), (std::vector<std::string>{
                                         "Compliance Descriptor Type", "Compliance Descriptor Length(Bytes)",
                                         "Compliance Overall Security level", "Compliance Related Standard",
                                         "Compliance Descriptor Module Name", "Compliance Descriptor HW Version",
                                         "Compliance Descriptor FW Version"}));
        EXPECT_EQ(detailText(compliance, "Compliance Descriptor Length(Bytes)"), "0x00000020");
        EXPECT_EQ(detailText(compliance, "Compliance Related Standard"), "None");
        EXPECT_EQ(detailText(compliance, "Compliance Descriptor Module Name"), "Module X");
        std::string inquiry = detailText(d, "Inquiry Data");
        // Each byte takes two hex digits and a blank. Of the 256 bytes of identify data, 128 are
        // shown, which gives 384 characters.
        EXPECT_EQ(inquiry.size(), 128u * 3);
        // The first four bytes of the NVMe identify data are zero, and 0x4e is the "N" of
        // "NVSERIAL", which starts at offset 4.
        EXPECT_EQ(inquiry.substr(0, 15), "00 00 00 00 4e ");   // identify data first
        EXPECT_EQ(detailNames(d).back(), "Inquiry Data");
    }
}

TEST(DriveDetail, InquiryDataStaysWithinTheElementHeld)
{
    FormatScope format(1);
    Firmware fw;
    drvfake::Drive drive = drvfake::makeDrive(10, 1, 0);
    // INQUIRY data of 96 bytes in elements of 48 bytes: the 40 bytes of
    // data an element holds are shown.
    drive.scsiInquiry.resize(96, 0);
    // The length byte of INQUIRY data counts what follows it, so 96 bytes in all are announced as
    // 91.
    drive.scsiInquiry[4] = 96 - 5;
    // makeDrive copied the original 36 bytes into identify. The copy has to be renewed after the
    // change, or the two answers of the SAS drive would differ.
    drive.identify = drive.scsiInquiry;
    drive.inquirySlot = 40;
    fw.drives[10] = drive;
    json::Object doc;
    ASSERT_EQ(fw.data(10)->PdInfoDetail(doc, "c0"), 0);
    const json::Object& d = object(doc, "Drive Detailed Information");
    EXPECT_EQ(detailText(d, "Inquiry Data").size(), 40u * 3);
    EXPECT_EQ(detailText(d, "Vendor"), "KESTAL  ");
}

// An element's size counts its 8-byte header: one of size 8 holds no data.
// A SATA drive whose identify element holds none is shown by its SCSI
// INQUIRY data (36 bytes).
TEST(DriveDetail, AnElementOfHeaderSizeHoldsNoData)
{
    FormatScope format(1);
    Firmware fw;
    drvfake::Drive drive = drvfake::makeDrive(10, 2, 0);
    // The fake then sends an identify element whose size field is 8, the header alone.
    drive.identify.clear();
    fw.drives[10] = drive;
    json::Object doc;
    ASSERT_EQ(fw.data(10)->PdInfoDetail(doc, "c0"), 0);
    const json::Object& d = object(doc, "Drive Detailed Information");
    const std::string inquiry = detailText(d, "Inquiry Data");
    EXPECT_EQ(inquiry.size(), 36u * 3);
    // Three characters per byte put the vendor, at offset 8 of the INQUIRY data, at character 24;
    // its eight bytes take 24 characters.
    EXPECT_EQ(inquiry.substr(24, 24), "4b 45 53 54 41 4c 20 20 ");   // the SCSI vendor
}

}  // namespace
