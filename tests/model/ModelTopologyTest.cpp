// The drive-group topology table and its legend.
#include <gtest/gtest.h>

#include "base/Edition.h"
#include "output/Conversions.h"
#include "tests/model/ModelFakes.h"

using namespace modeltest;

namespace {

// The order matters: render compares the member at position i of a row with entry i, so a column
// added to the table needs its entry at the same place here.
const char* kColumns[] = {"DG", "Span", "Row", "EID:Slot", "PID", "Type", "State",
                          "Status", "BT", "Size", "PDC", "Secured", "FSpace"};

// Each row as its cells joined by "|", after checking the column order.
std::vector<std::string> render(const json::Array& rows)
{
    std::vector<std::string> out;
    for (const json::UnknownElement& element : rows) {
        const json::Object& row = element;
        std::string line;
        size_t i = 0;
        for (const json::Object::Member& m : row) {
            // Only the members a row has are compared. A row that ends early passes this check and
            // shows the gap only in its joined line.
            EXPECT_EQ(m.name, kColumns[i]) << "column " << i;
            json::UnknownElement::const_toStringVisitor v;
            m.element.accept(v);
            // The increment does two jobs: it leaves out the separator before the first cell and
            // moves on to the next column name. It must stay after the name check, which needs the
            // old index.
            line += (i++ ? "|" : "") + v.m_text;
        }
        out.push_back(line);
    }
    return out;
}

// Turns an expected number of KiB into the table's text, so the tests state sizes as plain numbers
// and need not repeat the rounding and unit rules.
std::string kib(uint64_t value)
{
    char text[48] = "";
    formatSizeKiB(value, text, 1);
    return text;
}

// A RAID 1 group of two drives with one virtual drive, the starting point of most tests here. The
// pointers refer to objects that config deletes, so they are good only as long as the Group
// itself.
struct Group {
    Config config;
    VirtualDisk* vd;
    PhysicalDevice* d1;
    PhysicalDevice* d2;
    HomogeneousArray* array;
    DiskGroup* dg;
    explicit Group(uint16_t blockSize = 4096)
    {
        vd = config.vd(0);
        config.vdData(vd).primary = 1;
        config.vdData(vd).drivesPerSpan = 2;
        config.vdData(vd).size = 600;
        d1 = config.pd(10, 0);
        d2 = config.pd(11, 1);
        array = config.array(0, 1000, {d1, d2}, {vd}, blockSize);
        dg = config.group(0, {array});
    }
};

TEST(DgTopology, OneSpanTwoDrives)
{
    LinkScope links;
    Group g;
    // Only this drive's BT cell turns to Y. The group and span rows stay at N because the virtual
    // drive has no operation running.
    g.config.pdData(g.d2).pdOp = 1;   // rebuilding
    json::Array rows;
    // The DG column shows the number passed here, 3, and not the 0 the group was created with.
    g.dg->getDgTopology(rows, 3, false);
    // Mirroring counts one drive's worth: 1000 blocks of 4 KiB give 4000 KiB, not 8000.
    const std::string size = kib(1000 * 4);   // RAID 1 over 2 drives of 1000 4-KiB blocks
    EXPECT_EQ(render(rows), (std::vector<std::string>{
                                "3|-|-|-|-|RAID1|-|-|N|" + size + "|dflt|N|Y",
                                "3|0|-|-|-|RAID1|-|-|N|" + size + "|dflt|N|Y",
                                "3|0|0|252:0|10|DRIVE|Conf|Online|N|1.000 TB|dflt|N|-",
                                "3|0|1|252:1|11|DRIVE|Conf|Online|Y|1.000 TB|dflt|N|-",
                            }));
}

TEST(DgTopology, LaterSpanRowsRepeatTheGroupColumns)
{
    LinkScope links;
    Group g;
    g.config.vdData(g.vd).running = true;
    g.config.vdData(g.vd).secured = true;
    // This array has no virtual drive of its own. The RAID level, background task and secured
    // cells of its span row can therefore only come from the group's first array.
    HomogeneousArray* second = g.config.array(1, 1000, {g.config.pd(12, 2)}, {});
    g.dg->addArray(second);
    json::Array rows;
    g.dg->getDgTopology(rows, 0, false);
    std::vector<std::string> lines = render(rows);
    // One group row, two span rows, two drives in the first span and one in the second. ASSERT
    // ends the test on a mismatch, so the indexing below stays in range.
    ASSERT_EQ(lines.size(), 6u);
    // The drive rows show their own background task ("N"); both span rows
    // show the group's ("Y").
    EXPECT_NE(lines[0].find("|Y|"), std::string::npos);
    EXPECT_EQ(lines[1].substr(0, 6), "0|0|-|");
    EXPECT_NE(lines[1].find("RAID1|-|-|Y|"), std::string::npos);
    EXPECT_NE(lines[3].find("|Online|N|"), std::string::npos);
    EXPECT_EQ(lines[4].substr(0, 6), "0|1|-|");
    EXPECT_NE(lines[4].find("RAID1|-|-|Y|"), std::string::npos);
    EXPECT_NE(lines[4].find("|dflt|Y|"), std::string::npos);
}

TEST(DgTopology, BlockSizeDecidesTheKiBOfABlock)
{
    LinkScope links;
    // The factor is in half KiB, because a 512-byte block is half a KiB and would not fit a whole
    // number. The 520-byte case expects a size of 0.
    for (auto [blockSize, kibPerBlockTimes2] : {std::pair<uint16_t, uint64_t>{512, 1}, {4096, 8}, {520, 0}}) {
        Group g(blockSize);
        json::Array rows;
        g.dg->getDgTopology(rows, 0, false);
        ASSERT_EQ(rows.size(), 4u);
        const json::Object& dgRow = rows[0];
        // Multiplying before dividing keeps the half: 1000 * 1 / 2 is 500 KiB for 512-byte blocks,
        // and 1000 * 8 / 2 is 4000 KiB for 4096-byte ones.
        EXPECT_EQ(static_cast<const json::String&>(dgRow["Size"]).value(), kib(1000 * kibPerBlockTimes2 / 2))
            << "block size " << blockSize;
    }
}

TEST(DgTopology, MissingDrivesForeignGroupsAndSpares)
{
    LinkScope links;
    Group g;
    // A missing drive that still has an enclosure and slot: its row keeps "252:3" but shows no
    // PID.
    PhysicalDevice* gone = g.config.pd(12, 3);
    g.config.pdData(gone).missing = true;
    g.array->addPd(gone);
    // Built by hand because Config::pd takes no enclosure. With kNoId16 the EID:Slot cell becomes
    // "-" even though slot 4 is given. The config does not know this drive, so the test deletes it
    // after the last use.
    auto* anonymous = new PhysicalDevice(new FakePd(13, kNoId16, 4), nullptr);
    static_cast<FakePd*>(anonymous->getPdData())->missing = true;
    g.array->addPd(anonymous);
    g.config.pdData(g.d1).foreign = true;
    PhysicalDevice* spareDrive = g.config.pd(20, 9);
    g.config.spare(spareDrive, {g.array}, false);

    json::Array rows;
    g.dg->getDgTopology(rows, 1, true);
    std::vector<std::string> lines = render(rows);
    // One group row, one span row, four drives and one spare.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0].substr(0, 20), "1|-|-|-|-|RAID1|Frgn");
    EXPECT_NE(lines[0].find("|-|N|"), std::string::npos);   // no cache policy in a foreign group
    EXPECT_EQ(lines[1].substr(0, 20), "1|0|-|-|-|RAID1|Frgn");
    EXPECT_EQ(lines[2], "1|0|0|252:0|10|DRIVE|Frgn|-|N|1.000 TB|-|N|-");
    EXPECT_EQ(lines[3], "1|0|1|252:1|11|DRIVE|Conf|Online|N|1.000 TB|-|N|-");
    EXPECT_EQ(lines[4], "1|0|2|252:3|-|DRIVE|Msng|-|-|-|-|-|-");
    EXPECT_EQ(lines[5], "1|0|3|-|-|DRIVE|Msng|-|-|-|-|-|-");
    EXPECT_EQ(lines[6], "1|-|-|252:9|20|DRIVE|Frgn|-|-|1.000 TB|-|-|-");
    delete anonymous;
}

TEST(DgTopology, CachePolicyAndFailures)
{
    LinkScope links;
    {
        Group g;
        g.config.vdData(g.vd).cachePolicy = 255;   // populated, but "no value" for drive rows
        json::Array rows;
        g.dg->getDgTopology(rows, 0, false);
        std::vector<std::string> lines = render(rows);
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_NE(lines[0].find("|dsbl|"), std::string::npos);
        EXPECT_NE(lines[2].find("|-|N|-"), std::string::npos);
    }
    {
        // A failed progress query of an array's last drive leaves its
        // background task unknown; the spans and spares after it stay.
        Group g;
        g.config.pdData(g.d2).progressStatus = 0x44;
        // Drive 30, like drive 31 below, takes the default slot 0, so "252:0" appears in both
        // rows. The Span and Row cells tell them apart: "1|0" for the array drive and "-|-" for
        // the spare.
        HomogeneousArray* second = g.config.array(1, 1000, {g.config.pd(30)}, {});
        g.dg->addArray(second);
        g.config.spare(g.config.pd(31), {g.array}, false);
        json::Array rows;
        g.dg->getDgTopology(rows, 0, false);
        std::vector<std::string> lines = render(rows);
        ASSERT_EQ(lines.size(), 7u);
        EXPECT_EQ(lines[3].substr(0, 41), "0|0|1|252:1|11|DRIVE|Conf|Online|Unknown|");
        EXPECT_EQ(lines[4].substr(0, 6), "0|1|-|");
        EXPECT_EQ(lines[5].substr(0, 12), "0|1|0|252:0|");
        EXPECT_EQ(lines[6].substr(0, 12), "0|-|-|252:0|");
    }
    {
        Config config;
        HomogeneousArray* bare = config.array(0, 100, {config.pd(1)}, {});
        DiskGroup* dg = config.group(0, {bare});
        json::Array rows;
        dg->getDgTopology(rows, 0, false);
        EXPECT_TRUE(rows.empty());   // no virtual drive on the first array
    }
}

TEST(DgTopology, LegendFollowsTheTerminology)
{
    Config config;
    DiskGroup* dg = config.group(0, {});
    // thirdEditionMode is global. Both legends are built and the old value is put back before the
    // first check, so the tests that follow see the mode they started with.
    unsigned char saved = thirdEditionMode;
    thirdEditionMode = 0;
    std::string plain = dg->getDgTopologyLegend();
    thirdEditionMode = 1;
    std::string third = dg->getDgTopologyLegend();
    thirdEditionMode = saved;
    EXPECT_EQ(plain,
              "DG-Drive Group Index|Span-Span Index|Row-Row Index|EID-Enclosure Persistent ID\n"
              "PID-Persistent ID|Slot-Slot Number|Type-Drive Type|Onln-Online|Rbld-Rebuild|Dgrd-Degraded\n"
              "Pdgd-Partially degraded|Offln-Offline|BT-Background Task Active\n"
              "PDC-Drive Write Cache Policy|Frgn-Foreign|Optl-Optimal|FSpace-Free Space Present\n"
              "dflt-Default|Msng-Missing\n");
    EXPECT_EQ(third.substr(0, third.find('\n')),
              "DG-Array Index|VD-Volume|Virtual Drive-Volume|PD-Drive|Span-Span Index|Row-Row Index|EID-Enclosure "
              "Persistent ID");
    // From "Pdgd" on, the two legends must agree. The lines between the first one and this point
    // are checked for the plain legend only.
    EXPECT_EQ(plain.substr(plain.find("Pdgd")), third.substr(third.find("Pdgd")));
}

}  // namespace
