// The diagnostics of the chip behind an enclosure, in process against the
// emulated chips: a Tarvel enclosure (ECC on) and a 40-phy Ryx layout-1
// enclosure added to raid.json.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "datamgr/DriveDataManager.h"
#include "datamgr/ExpanderChip.h"
#include "tests/datamgr/ConfigTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace dmtest;
using njson = nlohmann::json;

namespace {

// Must agree with the address string in tarvelExpander, since the target is matched to the
// emulated expander by this number.
constexpr uint64_t kTarvelSas = 0x500A0B8000001000ULL;
// Must agree with the string in ryxExpander. The identification test also compares against it to
// decide whether a case's expander counts as listed.
constexpr uint64_t kRyxSas = 0x500A0B8000002000ULL;

// The ecc flag makes this chip report the size of some regions doubled, which the region size test
// relies on.
njson tarvelExpander()
{
    return {{"sasAddress", "0x500A0B8000001000"},
            {"numPhys", 28},
            {"uplink", {{"controllerPhys", {0, 1, 2, 3}}}},
            {"chip", {{"componentId", "0x242"}, {"revision", 1}, {"ecc", true}}}};
}

// An expander reached through phys 20 and 21 of enclosure 252. With 40 phys, the last three, 37 to
// 39, are the tail phys that the Ryx reports treat apart.
njson ryxExpander()
{
    // The phy and route entries feed expected rows further down: the four error counts of phy 0,
    // the disabled phy 5, the expander attached to phy 36, and routes through tail phys. Changing
    // one means changing those rows too.
    return {{"sasAddress", "0x500A0B8000002000"},
            {"numPhys", 40},
            {"uplink", {{"enclosure", 252}, {"phys", {20, 21}}}},
            {"chip", {{"componentId", "0x238"}, {"revision", 2}, {"ipMode", 1}}},
            {"phys",
             {{{"phy", 0}, {"errors", {1, 2, 3, 4}}, {"edfb", true}},
              {{"phy", 1}, {"edfb", true}},
              {{"phy", 5}, {"enabled", false}},
              {{"phy", 33}, {"edfb", true}},
              {{"phy", 36},
               {"attachedSasAddress", "0x500A0B8000003000"},
               {"attachedPhy", 4},
               {"linkRate", "12.0Gb/s"}}}},
            {"routes",
             {{{"sasAddress", "0x500A0B8000003000"}, {"phys", {36}}},
              {{"sasAddress", "0x5000C50000000AAA"}, {"phys", {0, 1, 37, 38, 39}}},
              {{"sasAddress", "0x5000C50000000BBB"}, {"phys", {34, 39}}}}}};
}

// raid.json with its enclosure 252 on a Tarvel chip and a Ryx enclosure
// 253 holding drives 18 and 19 in slots 0 and 1; edit changes the state
// further.
void chips(njson& s, const std::function<void(njson& tarvel, njson& ryx, njson& ctrl)>& edit)
{
    njson& c = s["controllers"][0];
    c["enclosures"][0]["expander"] = tarvelExpander();
    // The enclosure's own address ends in 203E and differs from the address 2000 of its expander,
    // so mixing up the two would show.
    njson ryx = {{"id", 253},          {"devHandle", "0x0012"}, {"slots", 12},   {"sasAddress", "0x500A0B800000203E"},
                 {"vendor", "KESTAL"}, {"product", "RX40EXP"},  {"revision", "0102"}, {"position", 1},
                 {"expander", ryxExpander()}};
    c["enclosures"].push_back(ryx);
    // Moves two drives out of their old enclosure: id 18 goes to slot 0 and id 19 to slot 1. Their
    // addresses then appear as end devices on phys 0 and 1 in the phy reports.
    for (njson& d : c["drives"])
        if (d["id"] == 18 || d["id"] == 19) {
            d["enclosure"] = 253;
            d["slot"] = d["id"].get<int>() - 18;
        }
    // The edit runs last so that it can override everything set above. The enclosures are looked
    // up again here because the push_back may have moved the array's elements, and an empty
    // function is skipped.
    if (edit)
        edit(c["enclosures"][0], c["enclosures"][1], c);
}

// Describes enclosure 252 to the code under test. It must agree with the emulated state from
// tarvelExpander: same address, same 28 phys.
ExpanderTarget tarvelTarget()
{
    ExpanderTarget t;
    t.enclPersistentId = 252;
    t.sesPersistentId = 252;
    t.enclType = 2;
    // The phy reports need a listed expander; with this false they end with "Unable to get the Phy
    // Count".
    t.inExpanderList = true;
    t.sasAddress = kTarvelSas;
    t.numPhys = 28;
    return t;
}

// Starts from the Tarvel target and replaces what differs, so the enclosure type and the listed
// flag stay common to both.
ExpanderTarget ryxTarget()
{
    ExpanderTarget t = tarvelTarget();
    t.enclPersistentId = 253;
    t.sesPersistentId = 253;
    t.sasAddress = kRyxSas;
    // The count also decides which phys are tail phys: 37, 38 and 39 of 40.
    t.numPhys = 40;
    return t;
}

using Report = int (ExpanderChip::*)(std::ostream&);

// Runs the reports on the chip after identifying it; results["<i>"] holds
// {status, text} of report i, results["family"] [isTarvel, layout, result].
EmuRun runReports(const ExpanderTarget& target, std::vector<Report> reports,
                  const std::function<void(njson& tarvel, njson& ryx, njson& ctrl)>& edit = nullptr)
{
    return runWithManagers(
        "raid.json", [&](njson& s) { chips(s, edit); },
        [&](Managers& m, njson& out) {
            // One chip object serves the identification and the reports that follow, so they run
            // in vector order on shared state, as they do for one enclosure.
            ExpanderChip chip(*m.drives, target);
            uint8_t isTarvel = 0, layout = 0;
            int supported = chip.isEnclSupported(&isTarvel, &layout);
            // Kept even when the chip is unsupported, so a test can check the family with an empty
            // list of reports.
            out["family"] = {isTarvel, layout, supported};
            for (size_t i = 0; i < reports.size(); ++i) {
                // A new stream for each report keeps their texts apart.
                std::ostringstream text;
                int status = (chip.*reports[i])(text);
                // The key is the report's position as text; text() and status() build the same
                // key.
                out[std::to_string(i)] = {{"status", status}, {"text", text.str()}};
            }
        });
}

// The index must be below the number of reports that were run, because looking up a missing key in
// a constant json object is not defined.
std::string text(const EmuRun& run, size_t i)
{
    return run.results[std::to_string(i)]["text"].get<std::string>();
}

int status(const EmuRun& run, size_t i)
{
    return run.results[std::to_string(i)]["status"].get<int>();
}

// The CDBs sent to one SES device, in order.
std::vector<std::string> cdbs(const EmuRun& run, int device)
{
    std::vector<std::string> out;
    // Requests without a kind or device fall back to "" and 0 and so don't match. Requests of
    // other kinds, such as those to the expander over SMP, are left out of the counts.
    for (const njson& q : run.requests)
        if (q.value("kind", "") == "scsi" && q.value("device", 0) == device)
            out.push_back(q["cdb"]);
    return out;
}

// ---- identification ----

TEST(ExpanderChip, IdentificationByComponentIdAndEnclosureType)
{
    // One chip or target variant with the family it must be taken for.
    struct Case {
        const char* name;
        // Null leaves the Ryx enclosure as chips() built it.
        std::function<void(njson& ryx, njson& ctrl)> edit;
        uint8_t enclType, subtype;
        uint64_t sas;
        int result, isTarvel, layout;
        size_t requests;   // SCSI requests to the SES device
    };
    // The request counts show the path taken: a Tarvel id is settled by the first memory read, a
    // Ryx id needs a second, and a plain virtual SES device is turned down before anything is
    // sent. An id found over SMP needs no SCSI request. Subtype 0x17 is the 23 in the case name.
    const Case cases[] = {
        {"Ryx layout 1", nullptr, 2, 0, kRyxSas, 0, 0, 1, 2},
        {"Ryx layout 0", [](njson& e, njson&) { e["expander"]["chip"]["componentId"] = "0x232"; }, 3, 0, kRyxSas, 0, 0,
         0, 2},
        {"Tarvel", [](njson& e, njson&) { e["expander"]["chip"]["componentId"] = "0x244"; }, 2, 0, kRyxSas, 0, 1, 0, 1},
        {"id outside the Ryx list", [](njson& e, njson&) { e["expander"]["chip"]["componentId"] = "0x237"; }, 2, 0,
         kRyxSas, -1, 0, 2, 2},
        {"virtual SES of subtype 23", nullptr, 1, 0x17, kRyxSas, 0, 0, 1, 2},
        {"virtual SES", nullptr, 1, 0, kRyxSas, -1, 0, 0, 0},
        {"no chip behind the SES device", [](njson& e, njson&) { e["expander"].erase("chip"); }, 2, 0, kRyxSas, -1, 0,
         0, 2},
        // The expander's SMP answer wins over the chip's memory; an id
        // outside both lists goes on to the memory.
        {"SMP says Tarvel",
         [](njson&, njson& c) { c["expanders"][0]["componentId"] = "0x240"; }, 2, 0, 0x500062B2012A4CFFULL, 0, 1,
         0, 0},
        {"SMP id in no list",
         [](njson&, njson& c) { c["expanders"][0]["componentId"] = "0x234"; }, 2, 0, 0x500062B2012A4CFFULL, 0, 0,
         1, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A new target for each case, so the type, subtype and address of one case don't leak into
        // the next.
        ExpanderTarget t = ryxTarget();
        t.enclType = k.enclType;
        t.enclSubtype = k.subtype;
        t.sasAddress = k.sas;
        // The chip's own memory names it where the expander is not asked
        // over SMP.
        t.inExpanderList = k.sas != kRyxSas;
        // The empty report list leaves just the identification, so the SCSI requests counted below
        // belong to it alone.
        EmuRun run = runReports(t, {}, [&](njson&, njson& ryx, njson& c) {
            if (k.edit)
                k.edit(ryx, c);
        });
        // The order is the one runReports stores: Tarvel flag, layout, result. Layout 2 is
        // expected for an id that no Ryx layout covers.
        EXPECT_EQ(run.results["family"], njson::array({k.isTarvel, k.layout, k.result}));
        EXPECT_EQ(cdbs(run, 253).size(), k.requests);
    }
}

TEST(ExpanderChip, MemoryAccessWidthsAndFailedReads)
{
    EmuRun run = runWithManagers(
        "raid.json", [](njson& s) { chips(s, [](njson&, njson& ryx, njson&) {
            // The emulated chip refuses this one address, which makes a read fail on the device
            // rather than in the length check.
            ryx["expander"]["chip"]["refuseMemory"] = {"0xC0000048"};
        }); },
        [](Managers& m, njson& out) {
            ExpanderChip chip(*m.drives, ryxTarget());
            // Known contents, so that a failed read that wrote into the buffer would be noticed.
            uint8_t buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
            // 6 is not a multiple of 4 and is refused before a request is sent, which the CDB list
            // below confirms.
            out["odd"] = chip.quorvaneScsiMemoryRead(0xC380002C, buffer, 6);
            // A write goes out word by word. In the CDB the address fills bytes 3 to 6 and the
            // length the next two, so 8 bytes become a0000008 and a000000c with length 4 each,
            // while the 8-byte read below is a single request.
            out["write"] = chip.quorvaneScsiMemoryWrite(0xA0000008, buffer, 8);
            out["failed"] = chip.quorvaneScsiMemoryRead(0xC0000048, buffer, 8) != 0;
            // Must be checked before the next read, which fills the first four bytes of the same
            // buffer.
            out["untouched"] = buffer[0] == 1 && buffer[7] == 8;
            out["id"] = chip.quorvaneScsiMemoryRead(0xC380002C, buffer, 4);
            // The component id sits in the upper half of the word, low byte first: 0x38 | 0x02 <<
            // 8 = 0x238.
            out["word"] = buffer[2] | buffer[3] << 8;
        });
    EXPECT_EQ(run.results["odd"], -1);
    EXPECT_EQ(run.results["write"], 0);
    EXPECT_TRUE(run.results["failed"]);
    EXPECT_TRUE(run.results["untouched"]);
    EXPECT_EQ(run.results["word"], 0x238);
    // No request for the 6 bytes; the 8 bytes written as two words.
    EXPECT_EQ(cdbs(run, 253), std::vector<std::string>({"3b01c2a0000008000400", "3b01c2a000000c000400",
                                                        "3c01c2c0000048000800", "3c01c2c380002c000400"}));
}

// ---- trace ----

TEST(ExpanderChip, TraceDecodesStatementsAndTimeStamps)
{
    EmuRun run = runReports(ryxTarget(), {&ExpanderChip::processFwTrace});
    EXPECT_EQ(status(run, 0), 0);
    // The 264 bytes are 0x108, the length that the last CDB below asks for. Statements end with
    // their own newline, while a time stamp entry prints no newline and so shares the line of the
    // statement after it.
    EXPECT_EQ(text(run, 0), "\nTotal trace Buffer Size = 264\n"
                            "<00:01:02:03.004> Expander firmware started, version 4.1\n"
                            "<00:12:34:56.789> Phy 3 link up, rate 0xb\n"
                            "Drive 0x2000 in slot 5\n"
                            "Boot complete\n"
                            "Temperature 35 C on sensor 1 of 2\n");
    // The region read in data mode after its size.
    EXPECT_EQ(cdbs(run, 253).back(), "3c02e700000000010800");
}

// A trace of one subsystem (id 1) holding strings, then the entry words.
std::vector<uint8_t> trace(const std::vector<std::string>& strings, const std::vector<uint32_t>& words,
                           uint32_t version = 1)
{
    // Two bytes precede the first string in the block's data; the strings follow, each ended by a
    // zero byte.
    std::vector<uint8_t> data = {0, 0};
    for (const std::string& s : strings) {
        data.insert(data.end(), s.begin(), s.end());
        data.push_back(0);
    }
    // Two headers of 16 bytes: the first for the whole trace, the second for the one subsystem
    // block.
    std::vector<uint8_t> t(16 + 16, 0);
    t[0] = static_cast<uint8_t>(version);
    // The string section covers the block header and its data but not the trace header. For the
    // single string "a\n" that is 16 + 2 + 3 = 21, so the entry words start at 16 + 21 = 37, which
    // is not a multiple of 4.
    uint32_t block = static_cast<uint32_t>(16 + data.size());
    // Just the low byte is stored here and at offset 20, so the strings of a test trace must stay
    // short enough for the section to fit in 255 bytes.
    t[12] = static_cast<uint8_t>(block);
    t[16] = 1;
    // The number of strings bounds the string numbers an entry may use; a higher number falls back
    // to the default format.
    t[18] = static_cast<uint8_t>(strings.size());
    t[20] = static_cast<uint8_t>(data.size());
    t.insert(t.end(), data.begin(), data.end());
    // Entry words go in low byte first, right behind the string section and without padding.
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            t.push_back(static_cast<uint8_t>(w >> (8 * i)));
    return t;
}

// Calls the static decoder directly, without a chip, and drops the size line so that the expected
// texts hold just the decoded entries.
std::string decode(const std::vector<uint8_t>& t, int* result = nullptr)
{
    std::ostringstream out;
    int r = ExpanderChip::decodeTraceBuffer(t.data(), static_cast<uint32_t>(t.size()), out);
    if (result)
        *result = r;
    // The text opens with a newline, so the search starts at index 1 to find the end of the size
    // line instead of that first character.
    std::string s = out.str();
    // Past the size line.
    size_t at = s.find("\n", 1);
    // On failure the whole text is returned, because an error message is then what the test wants
    // to compare.
    return r == 0 && at != std::string::npos ? s.substr(at + 1) : s;
}

TEST(ExpanderChip, TraceEntriesFromTheDeviceAreBoundedAndFormattedSafely)
{
    // Strings are numbered from 1 in this order: number 4 is the time stamp marker and number 5
    // the last string.
    const std::vector<std::string> strings = {"zero\n", "one %s\n", "two %#x|%n|%d\n", "TSTAMP", "five\n"};
    struct Case {
        const char* name;
        // The low 16 bits of an entry word are the string number, the next byte is the subsystem
        // id and the top byte the number of argument words that follow. 0x02010004 is string 4 of
        // subsystem 1 with two arguments.
        std::vector<uint32_t> words;
        std::string expected;
    };
    // In the time stamp case the first argument is two days in milliseconds and the second,
    // 3723004, is 1 h 2 min 3.004 s, which gives 02:01:02:03.004. In the case of arguments past
    // the end, the entry announces four words but two remain, so nothing is printed.
    const Case cases[] = {
        {"fifth string without arguments", {0x00010005}, "five\n"},
        {"%s shown as a pointer", {0x01010002, 0x1234}, "one 0x1234\n"},
        // "%#x" becomes " %x"; %n is never performed and stays as text.
        {"%# and %n", {0x01010003, 0xAB}, "two  ab|%n|%d\n"},
        {"time stamp", {0x02010004, 86400000u * 2, 3723004}, "<02:01:02:03.004> "},
        {"count 7 skipped, the next word decoded", {0x07010001, 0x00010001}, "zero\n"},
        {"string number past the count: default format", {0x01010009, 0x10}, "0x10"},
        {"unknown subsystem: default formats", {0x03070001, 1, 2, 3}, "0x1 0x2 0x3"},
        {"arguments past the end are not read", {0x04010001, 1, 2}, ""},
        {"no format and no arguments prints nothing", {0x00090001}, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Neither 0 nor -1, the results expected here, so a result that was not set can't pass for
        // one.
        int result = -2;
        EXPECT_EQ(decode(trace(strings, k.words), &result), k.expected);
        EXPECT_EQ(result, 0);
    }
}

TEST(ExpanderChip, MalformedTraceHeadersEndTheDecode)
{
    std::vector<uint8_t> shortStrings = trace({"a\n"}, {});
    // 0xF0 announces 240 bytes of strings in a buffer of 37.
    shortStrings[12] = 0xF0;   // string section past the buffer
    std::vector<uint8_t> blockPastEnd = trace({"a\n"}, {0x00010001});
    // The strings of the block are lost, so the entry finds no format; as it has no arguments
    // either, it prints nothing and the decode still succeeds.
    blockPastEnd[20] = 0xF0;   // block data past the buffer: no record, entries still decoded
    struct Case {
        const char* name;
        std::vector<uint8_t> buffer;
        int result;
        std::string expected;
    };
    // The six-byte buffer has the right version but ends before the size field at offset 12, and
    // gets the same message as a section that is too long.
    const Case cases[] = {
        {"version 2", trace({"a\n"}, {0x00010001}, 2), -1,
         "\nInvalid Trace header version. Only version '1' is supported.\n\nFound version is: '2'\n"},
        {"string section too long", shortStrings, -1,
         "\nInvalid Trace header data. String length is greater than the data size.\n"},
        {"shorter than its header", std::vector<uint8_t>{1, 0, 0, 0, 0, 0}, -1,
         "\nInvalid Trace header data. String length is greater than the data size.\n"},
        {"block past the end", blockPastEnd, 0, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        int result = -2;
        EXPECT_EQ(decode(k.buffer, &result), k.expected);
        EXPECT_EQ(result, k.result);
    }
    // An entry word cut by the end of a buffer that is not a multiple of 4.
    std::vector<uint8_t> cut = trace({"a\n"}, {0x00010001});
    // Two more bytes are half an entry word. The decoder must stop there with the complete entry
    // already printed, instead of reading two bytes beyond the buffer.
    cut.push_back(0x01);
    cut.push_back(0x00);
    EXPECT_EQ(decode(cut), "a\n");
}

TEST(ExpanderChip, TraceRegionFailures)
{
    EmuRun run = runReports(ryxTarget(), {&ExpanderChip::processFwTrace, &ExpanderChip::processFwTrace},
                            [](njson&, njson& ryx, njson&) {
                                // Sixteen bytes with version 2: long enough for the trace header,
                                // so the version check is what fails.
                                ryx["expander"]["regions"] = {{"0xE7", "02000000000000000000000000000000"}};
                            });
    EXPECT_EQ(status(run, 0), -1);
    // The decoder's own message comes first and the report adds its line after it, so both the
    // cause and the failed step stay in the text.
    EXPECT_EQ(text(run, 0), "\nInvalid Trace header version. Only version '1' is supported.\n"
                            "\nFound version is: '2'\n\nError decoding Trace buffer.\n");
    // Here the region can't even be sized, so the report ends before the size line and the
    // decoder.
    EmuRun refused = runReports(ryxTarget(), {&ExpanderChip::processFwTrace}, [](njson&, njson& ryx, njson&) {
        ryx["expander"]["chip"]["refuseRegions"] = {"0xE7"};
    });
    EXPECT_EQ(status(refused, 0), -1);
    EXPECT_EQ(text(refused, 0), "\nFailed to read region size.\n");
}

// ---- flash regions and flash tables ----

const char kRyxFlashTable[] =
    "Flash Table Information: \n"
    "Flash Table Version : 0x0002\n"
    "Total Flash Entries : 9\n\n"
    "Index   Region               Id    Offset      Size        Data   \n"
    "0       Bootloader           0x00  0x0000000   0x0010000   Yes\n"
    "1       Firmware Copy 1      0x01  0x0020000   0x0100000   Yes\n"
    "2       Firmware Copy 2      0x02  0x0120000   0x0100000   Yes\n"
    "3       Manufacturing        0x03  0x0220000   0x0010000   Yes\n"
    "4       Config 1             0x04  0x0230000   0x0010000   Yes\n"
    "5       Config 2             0x05  0x0240000   0x0010000   No\n"
    "6       Log 1                0x06  0x0250000   0x0020000   Yes\n"
    "7       Log 2                0x07  0x0270000   0x0020000   No\n"
    "8       Core Dump            0x0A  0x0290000   0x0040000   No\n";

// Both families list the same nine regions, but the Tarvel table adds the ECC line and the chip
// and select columns, so each has its own report method.
TEST(ExpanderChip, FlashTablesOfBothFamilies)
{
    EmuRun ryx = runReports(ryxTarget(), {&ExpanderChip::processEnclShowFtblCommand});
    EXPECT_EQ(status(ryx, 0), 0);
    EXPECT_EQ(text(ryx, 0), kRyxFlashTable);

    EmuRun tarvel = runReports(tarvelTarget(), {&ExpanderChip::tarvelSGShowFlashTable});
    EXPECT_EQ(status(tarvel, 0), 0);
    // The Data? column must follow the region's contents: Config 2, Log 2 and Core Dump hold
    // nothing and show No, although they have an offset and a size.
    EXPECT_EQ(text(tarvel, 0),
              "Flash Table Information:\n"
              "Boot flash ECC Enabled : Yes\n"
              "Flash Table Version : 0x0002\n"
              "Total Flash Entries : 9\n\n"
              "Index   Region              Id    Offset      Size        Data?   Chip  Sel \n"
              "0       Bootloader          0x00  0x0000000   0x0010000   Yes     SPI   0   \n"
              "1       Firmware Copy 1     0x01  0x0020000   0x0100000   Yes     SPI   0   \n"
              "2       Firmware Copy 2     0x02  0x0120000   0x0100000   Yes     SPI   0   \n"
              "3       Manufacturing       0x03  0x0220000   0x0010000   Yes     SPI   0   \n"
              "4       Config 1            0x04  0x0230000   0x0010000   Yes     SPI   0   \n"
              "5       Config 2            0x05  0x0240000   0x0010000   No      SPI   0   \n"
              "6       Log 1               0x06  0x0250000   0x0020000   Yes     XMEM  1   \n"
              "7       Log 2               0x07  0x0270000   0x0020000   No      XMEM  1   \n"
              "8       Core Dump           0x0A  0x0290000   0x0040000   No      XMEM  2   \n");
    // Each entry's region is tested through buffer id - 128: 0x80 for region 0.
    std::vector<std::string> sent = cdbs(tarvel, 252);
    // Together the two checks cover the first entry, id 0x00 sent as 0x80, and the last, id 0x0A
    // sent as 0x8A.
    EXPECT_NE(std::find(sent.begin(), sent.end(), "3c0380000000000004" "00"), sent.end());
    EXPECT_NE(std::find(sent.begin(), sent.end(), "3c038a000000000004" "00"), sent.end());
}

// A Tarvel flash table region 0xE0 of 256 bytes: the table offset at 80,
// then the table.
std::string tarvelRegion(uint32_t offset, uint8_t entries)
{
    std::vector<uint8_t> r(256, 0);
    // The offset is stored low byte first: 0x60 becomes 60 00 00 00 at bytes 80 to 83.
    for (int i = 0; i < 4; ++i)
        r[80 + i] = static_cast<uint8_t>(offset >> (8 * i));
    // The sum is made in 64 bits: in 32 bits 0xFFFFFFFF + 4 would wrap to 3 and the table header
    // would be written outside the vector. For such offsets just the offset field is set.
    if (uint64_t(offset) + 4 <= r.size()) {
        // The version byte, shown as 0x0001 in the empty table case; the entry count sits two
        // bytes after it.
        r[offset] = 1;
        r[offset + 2] = entries;
    }
    static const char* digits = "0123456789abcdef";
    // The emulator takes region contents as a hex string, high digit first.
    std::string hex;
    for (uint8_t b : r) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

TEST(ExpanderChip, MalformedOrMissingFlashTables)
{
    const char kTarvelInvalid[] = "Invalid or SBR/Bootloader regions are not available. Unable to get flash table\n";
    struct Case {
        const char* name;
        bool tarvel;
        // Receives the enclosure picked by the tarvel flag, so a case doesn't need to name which
        // of the two it changes.
        std::function<void(njson& e)> edit;
        int result;
        std::string expected;
    };
    // The region is 256 bytes long. Offset 0x400 lies beyond it; at 0xF0 the header fits into the
    // last 16 bytes but two entries don't; at 0x60 with no entries the table is valid, so the
    // heading is printed and the result is 0.
    const Case cases[] = {
        {"no table", true, [](njson& e) { e["expander"]["regions"] = {{"0xE0", tarvelRegion(0xFFFFFFFF, 0)}}; },
         -1, kTarvelInvalid},
        {"offset past the region", true,
         [](njson& e) { e["expander"]["regions"] = {{"0xE0", tarvelRegion(0x400, 0)}}; }, -1, kTarvelInvalid},
        {"entries past the region", true,
         [](njson& e) { e["expander"]["regions"] = {{"0xE0", tarvelRegion(0xF0, 2)}}; }, -1, kTarvelInvalid},
        {"empty table", true, [](njson& e) { e["expander"]["regions"] = {{"0xE0", tarvelRegion(0x60, 0)}}; }, 0,
         "Flash Table Information:\nBoot flash ECC Enabled : Yes\nFlash Table Version : 0x0001\n"
         "Total Flash Entries : 0\n\n"
         "Index   Region              Id    Offset      Size        Data?   Chip  Sel \n"},
        {"region refused", true, [](njson& e) { e["expander"]["chip"]["refuseRegions"] = {"0xE0"}; }, -1,
         kTarvelInvalid},
        {"boot-loader signature", false,
         [](njson& e) { e["expander"]["memory"] = {{"0x10000008", "a1eabac0"}}; }, -1,
         "There is no valid firmware on the flash.\n"},
        {"boot-loader header unreadable", false,
         [](njson& e) { e["expander"]["chip"]["refuseMemory"] = {"0x10000050"}; }, -1,
         "Unable to read the flash firmware header.\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The flag chooses target, report and enclosure together; mixing them would run one
        // family's report on the other's chip.
        EmuRun run = runReports(k.tarvel ? tarvelTarget() : ryxTarget(),
                                {k.tarvel ? &ExpanderChip::tarvelSGShowFlashTable
                                          : &ExpanderChip::processEnclShowFtblCommand},
                                [&](njson& tarvel, njson& ryx, njson&) { k.edit(k.tarvel ? tarvel : ryx); });
        EXPECT_EQ(status(run, 0), k.result);
        // The full text is compared, so a table that fails must not leave part of a heading in
        // front of the message.
        EXPECT_EQ(text(run, 0), k.expected);
    }
}

TEST(ExpanderChip, RegionSizesAreHalvedOnlyForEccRegionsOfTarvelChips)
{
    EmuRun run = runWithManagers(
        "raid.json", [](njson& s) { chips(s, nullptr); },
        [](Managers& m, njson& out) {
            // Both chips are asked in one run, so their sizes come from the same emulated state.
            for (auto t : {tarvelTarget(), ryxTarget()}) {
                ExpanderChip chip(*m.drives, t);
                uint8_t isTarvel = 0, layout = 0;
                // Identification comes before the sizes are asked, because the family decides
                // whether a reported size is halved.
                chip.isEnclSupported(&isTarvel, &layout);
                uint32_t e1 = 0, e3 = 0;
                chip.getRegionSize(&e1, 0xE1);
                chip.getRegionSize(&e3, 0xE3);
                // The results become an array with one [0xE1, 0xE3] pair for each chip, the Tarvel
                // one first.
                out.push_back({e1, e3});
            }
        });
    // The chips hold the same regions; the Tarvel one reports 0xE1 with ECC
    // (twice its size), 0xE3 without.
    ASSERT_EQ(run.results.size(), 2u);
    // Equal pairs prove both halves of the rule: 0xE1 was halved on the Tarvel chip, and 0xE3 was
    // left as reported.
    EXPECT_EQ(run.results[0], run.results[1]);
    // Two failed reads would also compare equal, both at 0; this rules that out.
    EXPECT_GT(run.results[0][0].get<int>(), 0);
}

TEST(ExpanderChip, HealthLog)
{
    EmuRun run = runReports(ryxTarget(),
                            {&ExpanderChip::processEnclFirmwareHealthLogs, &ExpanderChip::processEnclFirmwareHealthLogs},
                            [](njson& tarvel, njson& ryx, njson&) {
                                // The log has no newline at its end, so the one expected in the
                                // output was added by the report.
                                ryx["expander"]["chip"]["healthLog"] = "line 1\nline 2";
                                (void)tarvel;
                            });
    EXPECT_EQ(status(run, 0), 0);
    EXPECT_EQ(text(run, 0), "line 1\nline 2\n");
    // An empty region is no failure: the result is 0 and the added newline is the whole text.
    EmuRun empty = runReports(ryxTarget(), {&ExpanderChip::processEnclFirmwareHealthLogs},
                              [](njson&, njson& ryx, njson&) { ryx["expander"]["regions"] = {{"0xEA", ""}}; });
    EXPECT_EQ(status(empty, 0), 0);
    EXPECT_EQ(text(empty, 0), "\n");
    // A refused region is different from an empty one: the result is -1 with an error line.
    EmuRun refused = runReports(ryxTarget(), {&ExpanderChip::processEnclFirmwareHealthLogs},
                                [](njson&, njson& ryx, njson&) { ryx["expander"]["chip"]["refuseRegions"] = {"0xEA"}; });
    EXPECT_EQ(status(refused, 0), -1);
    EXPECT_EQ(text(refused, 0), "Error reading the health logs of the device.\n");
}

// ---- configuration pages ----

std::string hexOf(const std::vector<uint8_t>& bytes)
{
    // Lower-case digits, high digit first: the byte 0x2C becomes "2c".
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (uint8_t b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

// Writes four bytes from position at without a range check, so the vector must already reach past
// at + 3.
void putLe32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The page titles of a dump, in order.
std::vector<std::string> titles(const std::string& dump)
{
    // A title is the line after a blank line that contains "Buffer Id". The blank line in front of
    // a byte view's column heading is found too and has to be skipped.
    std::vector<std::string> out;
    size_t at = 0;
    while ((at = dump.find("\n\n", at)) != std::string::npos) {
        size_t end = dump.find('\n', at + 2);
        std::string line = dump.substr(at + 2, end - at - 2);
        if (line.find("Buffer Id") != std::string::npos) {
            out.push_back(line);
            // Goes on at the newline that ends the title, as that newline may itself begin the
            // next blank line.
            at = end;
        } else {
            // Moves on by one character, so of three newlines in a row the second pair is looked
            // at as well.
            at += 1;
        }
    }
    return out;
}

TEST(ExpanderChip, HexDumpWordAndByteViews)
{
    // Twenty bytes make one full line of 16 and one of 4. The 0x7F and the space check the text
    // column: the first is shown as a dot, the second as itself.
    std::vector<uint8_t> data = {'A', 'B', 'C', 'D', 1, 0, 0, 0, 'x', 'y', 0x7F, 0x20, 0, 0, 0, 0, 'T', 'A', 'I', 'L'};
    std::ostringstream words;
    // A length divisible by 4 gives the word view. Words are read low byte first, so 'A' 'B' 'C'
    // 'D' shows as 44434241 while the text column keeps the byte order.
    ExpanderChip::dumpHexMemory(data.data(), 20, 0, words);
    EXPECT_EQ(words.str(), "                 0        4        8        C\n"
                           "00000000: 44434241 00000001 207f7978 00000000   ABCD .... xy.  ....\n"
                           "00000010: 4c494154                              TAIL\n");
    std::ostringstream bytes;
    // 10 is not divisible by 4, so the byte view is used, with eight bytes to a line and no text
    // column.
    ExpanderChip::dumpHexMemory(data.data(), 10, 0, bytes);
    EXPECT_EQ(bytes.str(), "\n          0  1  2  3  4  5  6  7  \n"
                           "00000000 41 42 43 44 01 00 00 00 \n"
                           "00000008 78 79 \n");
    std::ostringstream none;
    // No data means no output, not even the column heading.
    ExpanderChip::dumpHexMemory(data.data(), 0, 0, none);
    EXPECT_EQ(none.str(), "");
}

TEST(ExpanderChip, ConfigurationPagesOfTheManufacturingRegion)
{
    EmuRun run = runReports(ryxTarget(), {&ExpanderChip::processEnclConfigPages});
    EXPECT_EQ(status(run, 0), 0);
    const std::string dump = text(run, 0);
    // Known page ids get a name and keep the number in brackets; 0xFF40 has no name and is shown
    // by number. The order is that of the pages in the region.
    EXPECT_EQ(titles(dump), std::vector<std::string>({
                                "Report Manufacturer Configuration Page (0xFF01) / Buffer Id 0xE3",
                                "Manufacturing Image Version Configuration Page (0xFF0F) / Buffer Id 0xE3",
                                "VPD Unit Serial Number Configuration Page (0xFE02) / Buffer Id 0xE3",
                                "Ethernet MAC Address Configuration Page (0xFE05) / Buffer Id 0xE3",
                                "TCP/IP Configuration Page (0xFF27) / Buffer Id 0xE3",
                                "End Device Frame Buffering Configuration Page (0xFF15) / Buffer Id 0xE3",
                                "Page Id 0xFF40 / Buffer Id 0xE3",
                            }));
    // A page of length 10 in the byte view, the others in words.
    EXPECT_NE(dump.find("Page Id 0xFF40 / Buffer Id 0xE3\n\n          0  1  2  3  4  5  6  7  \n"
                        "00000000 0a 00 40 ff de ad 01 02 \n00000008 03 04 \n"),
              std::string::npos);
    // A page starts with its length and id, low byte first: the first word fe05000c is length 12
    // and id 0xFE05. The address 00 A0 B8 12 34 56 follows, spread over the next two words.
    EXPECT_NE(dump.find("(0xFE05) / Buffer Id 0xE3\n                 0        4        8        C\n"
                        "00000000: fe05000c 12b8a000 00005634            .... .... 4V..\n"),
              std::string::npos);
}

// The pages are looked for in region 0xE3, then through 0xE1, then in the image in region 0x00.
// The buffer id in the titles tells which source was used.
TEST(ExpanderChip, ConfigurationPagesFallBackThroughErasedRegions)
{
    // A header with 0xFF in its third and seventh bytes, which stands for an erased region and
    // sends the search on to the next source.
    const std::string erasedRegion = hexOf({0, 0, 0xFF, 8, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    std::vector<uint8_t> e1(0x80 + 16, 0);
    // The field at offset 76 leads from region 0xE1 to its configuration header; the 0xFF bytes
    // from 0x80 on then make that header look erased too.
    putLe32(e1, 76, 0x2C);
    std::fill(e1.begin() + 0x80, e1.begin() + 0x88, 0xFF);
    const std::string erasedFallback = hexOf(e1);

    EmuRun once = runReports(ryxTarget(), {&ExpanderChip::processEnclConfigPages},
                             [&](njson&, njson& ryx, njson&) { ryx["expander"]["regions"] = {{"0xE3", erasedRegion}}; });
    EXPECT_EQ(status(once, 0), 0);
    std::vector<std::string> t = titles(text(once, 0));
    // Stops the test here if titles are missing, since the next line indexes into the vector.
    ASSERT_EQ(t.size(), 7u);
    EXPECT_EQ(t[0], "Report Manufacturer Configuration Page (0xFF01) / Buffer Id 0xE1");

    // With 0xE3 and 0xE1 both erased, the pages must come from region 0x00.
    EmuRun twice = runReports(tarvelTarget(), {&ExpanderChip::processEnclConfigPages}, [&](njson& tarvel, njson&, njson&) {
        tarvel["expander"]["regions"] = {{"0xE3", erasedRegion}, {"0xE1", erasedFallback}};
    });
    EXPECT_EQ(status(twice, 0), 0);
    const std::string dump = text(twice, 0);
    // rfind from position 0 tests for a prefix. The line reports that the fallback in 0xE1 failed,
    // yet the result is 0 because the last source delivered the pages.
    EXPECT_EQ(dump.rfind("Failed to iterate through the config pages.\n", 0), 0u);
    t = titles(dump);
    ASSERT_EQ(t.size(), 7u);
    // The last title shows that all seven pages came through and that they were read from region
    // 0x00.
    EXPECT_EQ(t[6], "Page Id 0xFF40 / Buffer Id 0x00");
}

TEST(ExpanderChip, MalformedConfigurationRegionsStayInsideTheBytesRead)
{
    const std::string failed = "Failed to iterate through the config pages.\n";
    // The single page starts at offset 12 and claims length 0x0100, 256 bytes, in a region of 16.
    std::vector<uint8_t> pagePastEnd = {1, 1, 3, 8, 0, 0, 16, 0, 1, 0, 0, 0, 0x00, 0x01, 0x01, 0xFF};
    // The size field says 0x40, 64 bytes, while 16 were read; walking by that field would leave
    // the buffer.
    std::vector<uint8_t> sizeTooLarge = {1, 1, 3, 8, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<uint8_t> erased = {0, 0, 0xFF, 8, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<uint8_t> e1Past(0x60, 0);
    // Points to offset 4096 in a region of 96 bytes.
    putLe32(e1Past, 76, 0x1000);
    std::vector<uint8_t> e1Erased(0x80 + 16, 0);
    putLe32(e1Erased, 76, 0x2C);
    std::fill(e1Erased.begin() + 0x80, e1Erased.begin() + 0x88, 0xFF);
    // A 512-byte firmware region whose chain leads to one image at 0x100. That image isn't a
    // configuration image, and its own link of 0x100, counted from its start, leads to 0x200,
    // exactly the end of the region, so the search must stop.
    std::vector<uint8_t> image(0x200, 0);
    putLe32(image, 76, 0x100);
    image[0x100 + 3] = 0xEA;
    image[0x100 + 5] = 0;          // not a configuration image
    putLe32(image, 0x100 + 76, 0x100);   // the next one lies past the region
    struct Case {
        const char* name;
        njson regions;
        int result;
        std::string expected;
    };
    // In the first case the region isn't marked valid, which gives no pages but no error either.
    // In the second, 2044 hex digits are 1022 bytes, two more than a multiple of 4, and 227 in the
    // message is 0xE3.
    const Case cases[] = {
        {"not valid", {{"0xE3", hexOf({0, 1, 3, 8, 0, 0, 16, 0, 1, 0, 0, 0, 12, 0, 1, 0xFF})}}, 0, ""},
        {"size not a multiple of 4", {{"0xE3", std::string(2044, '0')}}, -1,
         "Invalid region size '1022' retrieved for the region '227'\n"},
        {"page past the end", {{"0xE3", hexOf(pagePastEnd)}}, -1, failed},
        {"region size field past the bytes read", {{"0xE3", hexOf(sizeTooLarge)}}, -1, failed},
        {"fallback header past its region", {{"0xE3", hexOf(erased)}, {"0xE1", hexOf(e1Past)}}, -1, failed},
        {"no configuration image",
         {{"0xE3", hexOf(erased)}, {"0xE1", hexOf(e1Erased)}, {"0x00", hexOf(image)}}, -1,
         failed + "Firmware does not have the concatenated configuration image."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EmuRun run = runReports(ryxTarget(), {&ExpanderChip::processEnclConfigPages},
                                [&](njson&, njson& ryx, njson&) { ryx["expander"]["regions"] = k.regions; });
        EXPECT_EQ(status(run, 0), k.result);
        // Comparing the full text also proves that no page was dumped before the failure.
        EXPECT_EQ(text(run, 0), k.expected);
    }
}

// ---- state and manufacturing listing ----

// The listing without its last line (the host's clock), which must be there.
std::string withoutClock(const std::string& listing)
{
    // Searches from the end, because the clock is the last line of the listing.
    size_t at = listing.rfind("System Time               : ");
    EXPECT_NE(at, std::string::npos);
    // Without the clock line the whole listing is returned; the check above has then already
    // recorded the failure.
    return at == std::string::npos ? listing : listing.substr(0, at);
}

void withTemperature(njson& enclosure, int celsius)
{
    enclosure["temperatureSensors"] = 1;
    // The innermost braces make an object and the pair around them a list of one, which is the
    // form the emulator reads sensors in.
    enclosure["elements"] = {{"temperatureSensors", {{{"celsius", celsius}}}}};
}

TEST(ExpanderChip, StateListingOfARyxChip)
{
    EmuRun run = runReports(ryxTarget(), {&ExpanderChip::processEnclShowCommand},
                            [](njson&, njson& ryx, njson&) { withTemperature(ryx, 35); });
    EXPECT_EQ(status(run, 0), 0);
    // The address is shown as two 32-bit halves. Component id 0x238 with revision 2 gives "238
    // B0", and 35 degrees are 35 * 9 / 5 + 32 = 95.0 F. The IP address is the one for ipMode 1.
    EXPECT_EQ(withoutClock(text(run, 0)), "\n"
                                          "Expander State            : OK\n"
                                          "Firmware Version          : 04.01.00.12\n"
                                          "SAS Address               : 500a0b80:00002000\n"
                                          "Product Id                : Ryx 238 B0\n"
                                          "MAC Address               : 00-A0-B8-12-34-56\n"
                                          "IP Address                : 10.0.0.42\n"
                                          "Mfg. Vendor Id            : KESTAL\n"
                                          "Mfg. Product Id           : RX40EXP\n"
                                          "Mfg. Revision Level       : 0102\n"
                                          "Mfg. Associated FW Rev    : 04:01:00:12\n"
                                          "Mfg. Revision             : 02:00:00:07\n"
                                          "Product Name              : RX40EXP\n"
                                          "Platform Name             : NODE-A\n"
                                          "Time Stamp                : 03/05/23  05:27\n"
                                          "Platform Serial           : PSN0001\n"
                                          "Temperature *C/*F         : 35.0 *C / 95.0 *F\n");
}

TEST(ExpanderChip, StateListingOfATarvelChip)
{
    ExpanderTarget t = tarvelTarget();
    t.sasAddress = 0x500062B2012A4CFFULL;   // the expander that answers SMP
    EmuRun run = runReports(t, {&ExpanderChip::processEnclShowCommand}, [](njson& tarvel, njson&, njson& c) {
        // Identification and product id come from this SMP answer, so it has to name a Tarvel id.
        c["expanders"][0]["componentId"] = "0x242";
        c["expanders"][0]["componentRevision"] = 1;
        withTemperature(tarvel, 0);   // a temperature field of 20: 0 degrees
    });
    // Unlike the Ryx listing this one has a Secure Status line. Revision 1 already reads B0 on
    // this chip, and without an ipMode the address is 192.168.1.10.
    EXPECT_EQ(withoutClock(text(run, 0)), "\n"
                                          "Expander State            : OK\n"
                                          "Firmware Version          : 04.01.00.12\n"
                                          "SAS Address               : 500062b2:012a4cff\n"
                                          "Product Id                : Tarvel 242 B0\n"
                                          "Secure Status             : Unknown\n"
                                          "MAC Address               : 00-A0-B8-12-34-56\n"
                                          "IP Address                : 192.168.1.10\n"
                                          "Mfg. Vendor Id            : KESTAL\n"
                                          "Mfg. Product Id           : VirtualSES\n"
                                          "Mfg. Revision Level       : 03\n"
                                          "Mfg. Associated FW Rev    : 04:01:00:12\n"
                                          "Mfg. Revision             : 02:00:00:07\n"
                                          "Product Name              : VirtualSES\n"
                                          "Platform Name             : NODE-A\n"
                                          "Time Stamp                : 03/05/23  05:27\n"
                                          "Platform Serial           : PSN0001\n"
                                          "Temperature *C/*F         : Not Available\n");
}

// The value of one labelled line of a listing, or "(none)".
std::string valueOf(const std::string& listing, const std::string& label)
{
    // Rebuilds the padded label of the listing. A label of more than 25 characters would make the
    // subtraction wrap, so labels must stay within the column.
    std::string key = label + std::string(25 - label.size(), ' ') + " : ";
    size_t at = listing.find(key);
    // Differs from "Not Available": that line exists without a value, while "(none)" means the
    // listing has no such line.
    if (at == std::string::npos)
        return "(none)";
    size_t end = listing.find('\n', at);
    return listing.substr(at + key.size(), end - at - key.size());
}

TEST(ExpanderChip, StateListingWithMissingOrShortPages)
{
    // Thirty bytes of 'A' whose length field also says 30. The page is consistent, just too short
    // for the vendor, product and revision fields.
    std::vector<uint8_t> shortFF01(30, 0x41);
    shortFF01[0] = 30;
    shortFF01[1] = 0;
    // A version of zeros counts as no version, so the listing goes on to the next region that
    // could hold one.
    std::vector<uint8_t> zeroVersion(256, 0);
    struct Case {
        const char* name;
        std::function<void(njson& ryx)> edit;
        // Just the lines a case affects, plus a few that must survive it, such as the vendor id
        // when the image version page is missing.
        std::vector<std::pair<std::string, std::string>> values;
    };
    // A null page is absent from the chip. The network page "2000 05FE ..." has length 0x0020, 32,
    // and id 0xFE05, but ends after ten bytes. With noNetwork the MAC and IP lines disappear
    // instead of reading "Not Available".
    const Case cases[] = {
        {"no image version page", [](njson& e) { e["expander"]["chipPages"] = {{"0xFF0F", nullptr}}; },
         {{"Mfg. Associated FW Rev", "Not Available"}, {"Mfg. Revision", "Not Available"},
          {"Product Name", "Not Available"}, {"Platform Name", "Not Available"}, {"Time Stamp", "Not Available"},
          {"Mfg. Vendor Id", "KESTAL"}}},
        {"manufacturer page of 30 bytes", [&](njson& e) { e["expander"]["chipPages"] = {{"0xFF01", hexOf(shortFF01)}}; },
         {{"Mfg. Vendor Id", "Not Available"}, {"Mfg. Product Id", "Not Available"},
          {"Mfg. Revision Level", "Not Available"}}},
        // A page whose length (32) claims more than arrives (10 bytes): no
        // address is read from it, though its first bytes came.
        {"network address page claiming more than arrived",
         [](njson& e) { e["expander"]["chipPages"] = {{"0xFE05", "200005FE00A0B8123456"}}; },
         {{"MAC Address", "Not Available"}}},
        {"no network pages",
         [](njson& e) { e["expander"]["chipPages"] = {{"0xFE05", nullptr}, {"0xFF27", nullptr}, {"0xFE02", nullptr}}; },
         {{"MAC Address", "Not Available"}, {"IP Address", "Not Available"}, {"Platform Serial", "Not Available"}}},
        {"chip without network port", [](njson& e) { e["expander"]["chip"]["noNetwork"] = true; },
         {{"MAC Address", "(none)"}, {"IP Address", "(none)"}, {"Platform Serial", "PSN0001"}}},
        {"own address mode", [](njson& e) { e["expander"]["chip"]["ipMode"] = 0; }, {{"IP Address", "192.168.1.10"}}},
        {"version from the next region", [&](njson& e) { e["expander"]["regions"] = {{"0xE1", hexOf(zeroVersion)}}; },
         {{"Firmware Version", "04.01.00.12"}}},
        {"no version anywhere",
         [&](njson& e) {
             // Blanks the four regions a version may come from; the case before blanks 0xE1 alone
             // and still finds the version.
             e["expander"]["regions"] = {{"0xE1", hexOf(zeroVersion)}, {"0x00", hexOf(zeroVersion)},
                                         {"0xE2", hexOf(zeroVersion)}, {"0x80", hexOf(zeroVersion)}};
         },
         {{"Firmware Version", "Not Available"}}},
        {"device id unreadable", [](njson& e) { e["expander"]["chip"]["refuseMemory"] = {"0xC380002C"}; },
         {{"Product Id", "Not Available"}, {"MAC Address", "00-A0-B8-12-34-56"}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EmuRun run = runReports(ryxTarget(), {&ExpanderChip::processEnclShowCommand},
                                [&](njson&, njson& ryx, njson&) { k.edit(ryx); });
        // Missing pages cost their lines a value but don't fail the report.
        EXPECT_EQ(status(run, 0), 0);
        for (const auto& v : k.values)
            EXPECT_EQ(valueOf(text(run, 0), v.first), v.second) << v.first;
    }
}

// ---- Ryx phy registers and reports ----

TEST(ExpanderChip, RyxRegisterAddresses)
{
    struct Case {
        const char* name;
        // The functions differ in their parameters, so each case wraps its call; captureless
        // lambdas bring them to one form.
        std::function<int(uint32_t*)> call;
        int result;
        uint32_t address;
    };
    using C = ExpanderChip;
    // Layout 1 blocks start at 0x50080000, with 0x100000 between groups and 0x4000 between lanes:
    // group 5 lane 5 is 0x50580000 + 0x14000 = 0x50594000. Status blocks of ordinary phys are
    // 0x100000 apart from 0xC0000000, so phy 36 is at 0xC2400000. General registers exist for tail
    // phys alone, hence the -1 for phy 36.
    const Case cases[] = {
        {"layout 1, phy 0: group 3 lane 4", [](uint32_t* a) { return C::ryxPhyBlockAddressLayout1(0, a); }, 0, 0x50390000},
        {"layout 1, phy 4: group 0 lane 0", [](uint32_t* a) { return C::ryxPhyBlockAddressLayout1(4, a); }, 0, 0x50080000},
        {"layout 1, phy 31: group 3 lane 3", [](uint32_t* a) { return C::ryxPhyBlockAddressLayout1(31, a); }, 0, 0x5038C000},
        {"layout 1, phy 45: group 5 lane 5", [](uint32_t* a) { return C::ryxPhyBlockAddressLayout1(45, a); }, 0, 0x50594000},
        {"layout 1, phy 51: group 0 lane 3", [](uint32_t* a) { return C::ryxPhyBlockAddressLayout1(51, a); }, 0, 0x5008C000},
        {"layout 1, phy 52: outside the table", [](uint32_t* a) { return C::ryxPhyBlockAddressLayout1(52, a); }, -1, 0},
        {"layout 0, phy 5", [](uint32_t* a) { return C::ryxPhyBlockAddressLayout0(5, a); }, 0, 0x50018400},
        {"status block, phy 36 of 40", [](uint32_t* a) { return C::ryxPhyStatusBlockAddress(36, a, 40); }, 0, 0xC2400000},
        {"status block, tail phy 37 of 40", [](uint32_t* a) { return C::ryxPhyStatusBlockAddress(37, a, 40); }, 0, 0xB0100000},
        {"general registers, phy 37 of 40", [](uint32_t* a) { return C::ryxiGetSxpGenRegsAddrFromPhy(37, a, 40); }, 0, 0xB0000000},
        {"general registers, phy 39 of 40", [](uint32_t* a) { return C::ryxiGetSxpGenRegsAddrFromPhy(39, a, 40); }, 0, 0xB0200000},
        {"general registers, phy 36 of 40", [](uint32_t* a) { return C::ryxiGetSxpGenRegsAddrFromPhy(36, a, 40); }, -1, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Starts at 0, the value expected after a failure, which shows that a refused phy leaves
        // the output unwritten.
        uint32_t address = 0;
        EXPECT_EQ(k.call(&address), k.result);
        EXPECT_EQ(address, k.address);
    }
    // The tail phys are the last three: 37 is the first of them in a chip of 40, and 36 is still
    // an ordinary phy.
    EXPECT_EQ(C::ryxIsTailPhy(37, 40), 1);
    EXPECT_EQ(C::ryxIsTailPhy(36, 40), 0);
    EXPECT_EQ(C::ryxIsTailPhy(1, 2), 0);   // fewer than 3 phys: no tail phys
}

// The line of a report that starts with prefix ("" when none).
std::string row(const std::string& report, const std::string& prefix)
{
    // Takes the last line with this prefix. A match in the very first line has no newline in front
    // of it, so that case is handled separately.
    size_t at = report.rfind("\n" + prefix, std::string::npos);
    if (report.compare(0, prefix.size(), prefix) == 0 && at == std::string::npos)
        at = 0;
    else if (at == std::string::npos)
        return "";
    else
        ++at;
    return report.substr(at, report.find('\n', at) - at);
}

TEST(ExpanderChip, RyxPhyReportsFromTheRegisters)
{
    EmuRun run = runReports(ryxTarget(), {&ExpanderChip::processRyxPhyDirectAttachedInfo,
                                          &ExpanderChip::processRyxPhyEdfbInfo, &ExpanderChip::processRyxPhySpeedInfo,
                                          &ExpanderChip::processRyxPhyErrorCounters});
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(status(run, i), 0);
    const std::string da = text(run, 0);
    EXPECT_EQ(da.substr(0, 66), "\nP   R  S     Z   E                              S S S S S S S P \n");
    EXPECT_NE(da.find("    E  D         E                                          T L \n" + std::string(64, '-') + "\n"),
              std::string::npos);
    // Phys 0 and 1 carry the two drives moved into the enclosure, shown as end devices with their
    // own link rates.
    EXPECT_EQ(row(da, "00"), "00  D  12.0  1   Y  5000c50090000048  00  End   0 0 1 0 0 1 0 0 ");
    EXPECT_EQ(row(da, "01"), "01  D  06.0  1   Y  5000c5009000004c  00  End   0 0 1 0 1 0 1 0 ");
    // The disabled phy still gets its line, with no rate, no address and N in the enabled column.
    EXPECT_EQ(row(da, "05"), "05  D  -     UZ  N  0000000000000000  00  None  0 0 0 0 0 0 0 0 ");
    // The only phy here with an expander behind it: T instead of D, the attached phy number 04 and
    // the type Exp, all from the phy 36 entry of ryxExpander.
    EXPECT_EQ(row(da, "36"), "36  T  12.0  2   Y  500a0b8000003000  04  Exp   1 0 0 1 0 0 0 0 ");
    // The star marks a tail phy.
    EXPECT_EQ(row(da, "37"), "37* D  -     UZ  N  0000000000000000  00  None  0 0 0 0 0 0 0 0 ");

    const std::string edfb = text(run, 1);
    EXPECT_NE(edfb.find("    D     E                                  \n" + std::string(45, '-') + "\n"),
              std::string::npos);
    // Phys 0, 1 and 33 have edfb set and show 1 in the next to last column, phy 33 even without a
    // link. Of these, phy 0, linked at 12.0, also shows 1 in the last column.
    EXPECT_EQ(row(edfb, "00"), "00  12.0  Y  5000c50090000048  End   1  1  ");
    EXPECT_EQ(row(edfb, "01"), "01  06.0  Y  5000c5009000004c  End   1  -  ");
    EXPECT_EQ(row(edfb, "33"), "33  -     Y  0000000000000000  None  1  -  ");
    EXPECT_EQ(row(edfb, "38"), "38* -     N  0000000000000000  None  -  -  ");

    // Layout 1: the programmed rates are the hardware ones.
    const std::string speed = text(run, 2);
    EXPECT_EQ(speed.rfind("                 Programed Link Rate             Hardware Link Rate           \n"
                          "PHY   Enabled    Min             Max             Min             Max            \n",
                          0),
              0u);
    // A disabled phy keeps its rates; just the Enabled column changes.
    EXPECT_EQ(row(speed, "05"), "05    No         1.5 Gpbs        12.0 Gpbs       1.5 Gpbs        12.0 Gpbs      ");
    // Rates of tail phys are not read from the layout 1 blocks, so all four are Unknown.
    EXPECT_EQ(row(speed, "39"), "39*   Yes        Unknown         Unknown         Unknown         Unknown        ");

    const std::string counters = text(run, 3);
    EXPECT_EQ(counters.rfind("\nPhy  InvalidWordCount  DisparityErrorCount LossSyncCount  ResetSeqFailCount\n" +
                                 std::string(75, '-') + "\n",
                             0),
              0u);
    // The four counts of phy 0 were set to 1, 2, 3 and 4, so swapped columns would show at once.
    EXPECT_EQ(row(counters, "00"), "00   0x00000001        0x00000002        0x00000003     0x00000004      ");
    // The counter report prints tail phys without the star the other phy reports use.
    EXPECT_EQ(row(counters, "39"), "39   0x00000000        0x00000000        0x00000000     0x00000000      ");
}

TEST(ExpanderChip, RyxLayout0RatesAndCounters)
{
    // Programmed rate masks (byte 2 of layout-0 block + 8) of phys 2, 3, 4
    // and 6; the counters of phy 1 at its block + 0x30.
    auto layout0 = [](njson& ryx) {
        // This id selects layout 0, where a block address is 0x50008000 plus 0x10000 for each
        // group of four phys and 0x400 for each lane: phy 6 is group 1 lane 2, at 0x50018800.
        ryx["expander"]["chip"]["componentId"] = "0x232";
        ryx["expander"]["memory"] = {{"0x50008808", "00003c00"},
                                     {"0x50008c08", "00000300"},
                                     {"0x50018008", "00000000"},
                                     {"0x50018808", "00000c00"},
                                     {"0x50008430", "0a0000000b0000000c0000000d000000"}};
    };
    EmuRun run = runReports(ryxTarget(), {&ExpanderChip::processRyxPhySpeedInfo, &ExpanderChip::processRyxPhyErrorCounters},
                            [&](njson&, njson& ryx, njson&) { layout0(ryx); });
    // The override of the component id must have taken effect, or the addresses above would belong
    // to the wrong layout.
    EXPECT_EQ(run.results["family"], njson::array({0, 0, 0}));
    const std::string speed = text(run, 0);
    // Mask 0x3c combines 0x30 for 3.0 and 0x0c for 6.0, and the lowest and highest set rate give
    // the range 3.0 to 6.0.
    EXPECT_EQ(row(speed, "02"), "02    Yes        3.0 Gpbs        6.0 Gpbs        1.5 Gpbs        12.0 Gpbs      ");
    // Mask 0x03 is 12.0 alone, so minimum and maximum are equal.
    EXPECT_EQ(row(speed, "03"), "03    Yes        12.0 Gpbs       12.0 Gpbs       1.5 Gpbs        12.0 Gpbs      ");
    // An empty mask is shown as the range 3.0 to 12.0.
    EXPECT_EQ(row(speed, "04"), "04    Yes        3.0 Gpbs        12.0 Gpbs       1.5 Gpbs        12.0 Gpbs      ");
    EXPECT_EQ(row(speed, "06"), "06    Yes        6.0 Gpbs        6.0 Gpbs        1.5 Gpbs        12.0 Gpbs      ");
    // A tail phy gets the same range as an empty mask, while its hardware rates stay Unknown.
    EXPECT_EQ(row(speed, "37"), "37*   Yes        3.0 Gpbs        12.0 Gpbs       Unknown         Unknown        ");
    // The four counters lie next to each other as words with the low byte first, so 0a000000 reads
    // as 0x0000000a.
    EXPECT_EQ(row(text(run, 1), "01"), "01   0x0000000a        0x0000000b        0x0000000c     0x0000000d      ");

    // A phy whose counters cannot be read gets its line, and the report goes on.
    EmuRun failed = runReports(ryxTarget(), {&ExpanderChip::processRyxPhyErrorCounters}, [&](njson&, njson& ryx, njson&) {
        layout0(ryx);
        // 0x50018400 is the block of phy 5, group 1 lane 1; its counters start at + 0x30. The
        // refusal is added after layout0 has set the chip's fields.
        ryx["expander"]["chip"]["refuseMemory"] = {"0x50018430"};
    });
    EXPECT_EQ(status(failed, 0), 0);
    EXPECT_EQ(row(text(failed, 0), "05"), "05 - Failed to get phy error counters.");
    // The next phy has a normal line, so the failure stayed with phy 5.
    EXPECT_EQ(row(text(failed, 0), "06").substr(0, 5), "06   ");
}

TEST(ExpanderChip, RyxLayout1CounterFailuresSkipOnlyThatPhy)
{
    // Phy 3 (group 3, lane 7): its disparity counter at block + 0xD0.
    EmuRun run = runReports(ryxTarget(), {&ExpanderChip::processRyxPhyErrorCounters}, [](njson&, njson& ryx, njson&) {
        // Group 3 starts at 0x50380000 and lane 7 adds 0x1C000, which gives the block 0x5039C000.
        // Layout 1 reads its counters one by one, so the error line can name the one that failed.
        ryx["expander"]["chip"]["refuseMemory"] = {"0x5039C0D0"};
    });
    EXPECT_EQ(status(run, 0), 0);
    // Phys 2 and 4 around the failed one have their normal lines, and no part of phy 3's counts is
    // printed.
    EXPECT_NE(text(run, 0).find("\n02   0x00000000        0x00000000        0x00000000     0x00000000      \n"
                                "03 - Failed to get disparity error count\n04   0x0"),
              std::string::npos);
}

TEST(ExpanderChip, RyxRouteTable)
{
    EmuRun run = runReports(ryxTarget(), {&ExpanderChip::processRyxRouteInfo});
    EXPECT_EQ(status(run, 0), 0);
    // The phy map lists ordinary and tail phys together in rising order, as in the second route
    // with 0, 1, 37, 38 and 39.
    EXPECT_EQ(text(run, 0), "\nIndex  WWID               EntryState   PhyMap         \n"
                            "0      500A0B8000003000   1            36 \n"
                            "1      5000C50000000AAA   1            0 1 37 38 39 \n"
                            "2      5000C50000000BBB   1            34 39 \n");
    // Each entry: its index written, the load command, the 24-byte window.
    std::vector<std::string> sent = cdbs(run, 253);
    // The table has 2048 entries and the report goes through it to the end, with three requests
    // for each entry, although three entries are in use. This also keeps the indexing below within
    // the vector.
    ASSERT_GE(sent.size(), 3u * 2048);
    // The order is part of the protocol: the window holds the chosen entry only after its index
    // was written and the load command given. The length 0x18 in the last CDB is the 24 bytes.
    EXPECT_EQ(sent[sent.size() - 3], "3b01c2a0000008000400");
    EXPECT_EQ(sent[sent.size() - 2], "3b01c2a000000c000400");
    EXPECT_EQ(sent[sent.size() - 1], "3c01c2a0000020001800");

    // An empty table is a normal answer with result 0, unlike the refused one below.
    EmuRun empty = runReports(ryxTarget(), {&ExpanderChip::processRyxRouteInfo},
                              [](njson&, njson& ryx, njson&) { ryx["expander"].erase("routes"); });
    EXPECT_EQ(status(empty, 0), 0);
    EXPECT_EQ(text(empty, 0), "There are no route table entries.");

    EmuRun refused = runReports(ryxTarget(), {&ExpanderChip::processRyxRouteInfo}, [](njson&, njson& ryx, njson&) {
        // Refuses the window, the last step of an entry. The two writes before it succeed and are
        // repeated with each new attempt, which makes the thirty requests counted below.
        ryx["expander"]["chip"]["refuseMemory"] = {"0xA0000020"};
    });
    EXPECT_EQ(status(refused, 0), -1);
    EXPECT_EQ(text(refused, 0), "\nUnable to get the route table entry.");
    // Ten attempts of the first entry.
    EXPECT_EQ(cdbs(refused, 253).size(), 10u * 3u);
}

TEST(ExpanderChip, RyxReportsWithoutPhys)
{
    using C = ExpanderChip;
    const std::vector<Report> reports = {&C::processRyxRouteInfo, &C::processRyxPhySpeedInfo,
                                         &C::processRyxPhyDirectAttachedInfo, &C::processRyxPhyEdfbInfo,
                                         &C::processRyxPhyErrorCounters};
    ExpanderTarget none = ryxTarget();
    // Zero phys on a listed expander is a valid answer: each report prints one line and returns 0.
    none.numPhys = 0;
    EmuRun run = runReports(none, reports);
    // In the order of the reports above, as the loop pairs the two by index.
    const char* lines[] = {"\nFound no Phys to display route information.\n",
                           "\nFound no Phys to display speed information.\n",
                           "\nFound no Phys to display direct attached information.\n",
                           "\nFound no Phys to display edfb information.\n",
                           "\nFound no Phys to get the error counters.\n"};
    for (size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(status(run, i), 0);
        EXPECT_EQ(text(run, i), lines[i]);
    }
    ExpanderTarget unlisted = ryxTarget();
    // Now the count itself is unknown, which the reports treat as an error with one common
    // message.
    unlisted.inExpanderList = false;
    EmuRun missing = runReports(unlisted, reports);
    for (size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(status(missing, i), -1);
        EXPECT_EQ(text(missing, i), "\nERROR: Unable to get the Phy Count\n");
    }
}

TEST(ExpanderChip, RyxPhyReadFailureEndsTheReport)
{
    // Phy 2's status block (0xC0200000 + 0x40) cannot be read.
    EmuRun run = runReports(ryxTarget(), {&ExpanderChip::processRyxPhyDirectAttachedInfo,
                                          &ExpanderChip::processRyxPhyEdfbInfo, &ExpanderChip::processRyxPhySpeedInfo},
                            [](njson&, njson& ryx, njson&) { ryx["expander"]["chip"]["refuseMemory"] = {"0xC0200040"}; });
    // The error line starts with the number of the phy where the report stopped.
    const char* lines[] = {"02 - ERROR: Unable to get phy direct attached information.\n",
                           "02 - ERROR: Unable to get phy EDFB information.\n",
                           "02 - ERROR: Unable to get phy speed information.\n"};
    for (size_t i = 0; i < 3; ++i) {
        // These reports give up at the first unreadable phy, while the error counter report prints
        // a line for it and goes on.
        EXPECT_EQ(status(run, i), -1);
        const std::string t = text(run, i);
        // Keeps the subtraction in the next line from wrapping when the text is shorter than the
        // expected ending.
        ASSERT_GE(t.size(), std::strlen(lines[i]));
        EXPECT_EQ(t.substr(t.size() - std::strlen(lines[i])), lines[i]);
        // No line for phy 3 proves that the report really ended at phy 2.
        EXPECT_EQ(row(t, "03"), "");
    }
}

// ---- the files of an enclosure folder ----

EmuRun writeReports(const ExpanderTarget& target, const std::string& folder,
                    const std::function<void(njson& tarvel, njson& ryx, njson& ctrl)>& edit = nullptr)
{
    return runWithManagers(
        "raid.json", [&](njson& s) { chips(s, edit); },
        [&](Managers& m, njson& out) {
            std::ostringstream progress;
            // The topology is formed before the reports are written, because some of them describe
            // what is attached to the expander's phys.
            m.drives->formExpanderTopology();
            out["status"] = writeExpanderReports(*m.drives, target, folder, progress);
            out["progress"] = progress.str();
        });
}

TEST(ExpanderChip, ReportFilesOfARyxEnclosure)
{
    // The reports go into a temporary folder of this test, so a file found there was written by
    // this run.
    vttest::TempDir dir;
    EmuRun run = writeReports(ryxTarget(), dir.path(), [](njson&, njson& ryx, njson&) { withTemperature(ryx, 30); });
    EXPECT_EQ(run.results["status"], 0);
    // The progress lines also fix the order in which the reports run. A Ryx chip has the error
    // counter step and no UBM steps.
    EXPECT_EQ(run.results["progress"], "     Capturing the firmware traces...\n"
                                       "     Capturing phy error counters...\n"
                                       "     Capturing phy EDFB information...\n"
                                       "     Capturing phy direct attached information...\n"
                                       "     Capturing phy speed details...\n"
                                       "     Capturing route information...\n"
                                       "     Capturing firmware flash table information...\n"
                                       "     Capturing firmware health logs...\n"
                                       "     Capturing manufacturing/version details...\n"
                                       "     Capturing configuration pages...\n");
    for (const char* f : {"fwtrace.txt", "phy_error_counters.txt", "phy_edfb.txt", "phy_da.txt", "phy_speed.txt",
                          "route.txt", "show_ftbl.txt", "fwlogs.txt", "show.txt", "config_pages.txt"})
        EXPECT_TRUE(dir.exists(f)) << f;
    EXPECT_FALSE(dir.exists("ubm_info.txt"));
    // The file must hold the same text as the report called directly.
    EXPECT_EQ(dir.read("show_ftbl.txt"), kRyxFlashTable);
    // 30 degrees are 30 * 9 / 5 + 32 = 86.0 F, which shows that the edited sensor reached the
    // file.
    EXPECT_NE(dir.read("show.txt").find("Temperature *C/*F         : 30.0 *C / 86.0 *F\n"), std::string::npos);
    // Each region size and the device's configuration page asked once; each
    // chip page once (its length, then the page), though every phy of the
    // EDFB report needs page 0xFF15.
    for (const char* prefix : {"3c03e7", "3c03ea", "3c03e3", "1c0101"})
        EXPECT_EQ(countScsi(run, prefix), 1u) << prefix;
    // Two requests for each page: the first for its length, the second for the page itself.
    for (const char* prefix : {"3c01e6ff15", "3c01e6ff0f", "3c01e6ff01"})
        EXPECT_EQ(countScsi(run, prefix), 2u) << prefix;
}

TEST(ExpanderChip, ReportFilesOfATarvelEnclosureAndOfNone)
{
    vttest::TempDir dir;
    EmuRun run = writeReports(tarvelTarget(), dir.path(), [](njson& tarvel, njson&, njson&) {
        tarvel["expander"]["ubm"] = {{"ubminfo", "UBM ready"}, {"phyinfo ubm", "phy 0 ok"}};
        // Makes one report in the middle of the sequence fail, so the test can see whether those
        // after it still run.
        tarvel["expander"]["chip"]["refuseRegions"] = {"0xEA"};
    });
    // The health log fails: its error line, and the others still written.
    EXPECT_EQ(run.results["status"], -1);
    // The error line stands directly below the step it belongs to. Compared with a Ryx chip, the
    // two UBM steps are added and the phy error counters are missing.
    EXPECT_EQ(run.results["progress"], "     Capturing the firmware traces...\n"
                                       "     Capturing phy EDFB information...\n"
                                       "     Capturing phy direct attached information...\n"
                                       "     Capturing phy speed details...\n"
                                       "     Capturing route information...\n"
                                       "     Capturing UBM information...\n"
                                       "     Capturing phy UBM information...\n"
                                       "     Capturing firmware flash table information...\n"
                                       "     Capturing firmware health logs...\n"
                                       "   ERROR: Failed to capture firmware health logs.\n"
                                       "     Capturing manufacturing/version details...\n"
                                       "     Capturing configuration pages...\n");
    // The UBM files hold the answer of the text command with one newline added at the end.
    EXPECT_EQ(dir.read("ubm_info.txt"), "UBM ready\n");
    EXPECT_EQ(dir.read("phy_ubm_info.txt"), "phy 0 ok\n");
    // The failed report still leaves its file, with the error line in it.
    EXPECT_EQ(dir.read("fwlogs.txt"), "Error reading the health logs of the device.\n");
    EXPECT_NE(dir.read("show_ftbl.txt").find("Boot flash ECC Enabled : Yes\n"), std::string::npos);
    // The phy tables of a Tarvel chip come from its expander over SMP.
    for (const char* f : {"phy_edfb.txt", "phy_da.txt", "phy_speed.txt", "route.txt"})
        EXPECT_TRUE(dir.exists(f)) << f;
    // The phy error counter report belongs to Ryx chips, so a Tarvel enclosure gets no such file.
    EXPECT_FALSE(dir.exists("phy_error_counters.txt"));

    // An enclosure whose SES device has no chip, and a virtual SES one.
    for (bool virtualSes : {false, true}) {
        // A new folder for each round, so a file from the first could not hide in the second.
        vttest::TempDir none;
        ExpanderTarget t = ryxTarget();
        // Type 1 with subtype 0 is a virtual SES device, which the identification turns down.
        if (virtualSes)
            t.enclType = 1;
        EmuRun skipped = writeReports(t, none.path(), [&](njson&, njson& ryx, njson&) {
            if (!virtualSes)
                ryx["expander"].erase("chip");
        });
        EXPECT_EQ(skipped.results["status"], -1);
        // Unsupported enclosures are turned down before the first step, so there is neither a
        // progress line nor a file.
        EXPECT_EQ(skipped.results["progress"], "");
        EXPECT_FALSE(none.exists("fwtrace.txt"));
    }
}

}  // namespace
