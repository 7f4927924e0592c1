// The pure parts of the configuration layer: bounded walks of firmware
// arrays and bitmaps, the virtual drive's texts and arithmetic over given
// records, creation-time decoding, connector names and the trimmer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "datamgr/DriveDataManager.h"
#include "model/ReplyArray.h"
#include "model/FirmwareVdData.h"

namespace {

// An array answer: available and placed counts, element size, elements.
std::vector<uint8_t> arrayAnswer(uint16_t available, uint16_t placed, uint16_t element, size_t bytes)
{
    // Elements stay zero because the walks under test look at counts and sizes, not contents. The
    // header takes 8 bytes, so callers pass 8 + placed * element as the size: three 16-byte
    // elements need 56.
    std::vector<uint8_t> b(bytes, 0);
    b[0] = 0x3A;   // an array, filled
    fw::put16(b.data(), 2, available);
    fw::put16(b.data(), 4, placed);
    fw::put16(b.data(), 6, element);
    return b;
}

// A virtual drive over hand-made records (no firmware behind it).
struct RecordVd {
    std::vector<uint8_t> params = std::vector<uint8_t>(64, 0);
    std::vector<uint8_t> props = std::vector<uint8_t>(40, 0);
    std::vector<uint8_t> entry = std::vector<uint8_t>(24, 0);
    // Declared after the vectors, so it is destroyed before the buffers it points into.
    FirmwareVdData vd{nullptr, new FirmwareVdId(0, 3, 7)};
    RecordVd()
    {
        // The drive works on these buffers in place rather than on copies: tests change params
        // after construction and the drive sees it, and setName() is checked by reading props.
        // Resizing a vector after this point would leave the drive with a dangling pointer.
        vd.setLdParams(params.data());
        vd.setLdProps(props.data());
        vd.setLdConfig(entry.data());
    }
};

}  // namespace

TEST(FirmwareArrays, WalksStopAtThePlacedElementsAndSmallElements)
{
    // The firmware has 40 elements but placed 3 in the buffer.
    std::vector<uint8_t> b = arrayAnswer(40, 3, 16, 8 + 3 * 16);
    const fw::Answer answer(b.data(), b.size());
    // The walk follows the placed count, while available() still reports the 40 the firmware has,
    // so a caller can tell that the buffer was too small.
    EXPECT_EQ(fw::ReplyArrayView(answer, 16).count(), 3u);
    EXPECT_EQ(fw::ReplyArrayView(answer, 16).available(), 40);
    // Elements smaller than the fields read: no list, nothing is walked.
    EXPECT_FALSE(fw::ReplyArrayView(answer, 24).fits());
    // A reader of 24 bytes over 16-byte elements would run 8 bytes into the next element, and past
    // the buffer on the last one.
    EXPECT_EQ(fw::ReplyArrayView(answer, 24).count(), 0u);
    // A placed count above the available one is not believed either.
    std::vector<uint8_t> c = arrayAnswer(2, 9, 8, 8 + 9 * 8);
    // All nine elements really lie in the buffer (8 + 72 = 80 bytes), so the refusal rests on 9 >
    // 2 alone and not on missing bytes.
    EXPECT_FALSE(fw::ReplyArrayView(fw::Answer(c.data(), c.size()), 8).fits());
    EXPECT_EQ(fw::ReplyArrayView(fw::Answer(c.data(), c.size()), 8).count(), 0u);
    EXPECT_EQ(fw::ReplyArrayView(fw::Answer(), 1).count(), 0u);
}

// A bitmap is read within what arrived and within the buffer it was asked
// into: a count that claims words past either is no bitmap, and says why.
TEST(FirmwareBitmaps, TheCountIsHeldToTheWordsThatArrivedAndTheBuffer)
{
    std::vector<uint8_t> b(12, 0);
    fw::put16(b.data(), 0, 10);
    // Bits start at byte 4, after the count, lowest bit first. Byte 4 bit 0 is id 0, byte 5 bit 1
    // is id 8 + 1 = 9, and byte 11 bit 7 is id 56 + 7 = 63.
    b[4] = 0x01;
    b[5] = 0x02;
    b[11] = 0x80;   // past the count: no id
    // 64 bits need 4 + 8 = 12 bytes, so 12 arrived bytes fit and 8 do not. 65 bits need more than
    // 12, which exceeds both the buffer and what arrived; PastBuffer is the answer, so the buffer
    // limit takes precedence. A buffer of 0 means no such limit, and then the arrived bytes alone
    // decide.
    struct Case {
        const char* name;
        uint16_t bits;
        size_t arrived, buffer;
        fw::BitmapUnfit unfit;
        const char* words;
    } cases[] = {
        {"fits", 10, 12, 12, fw::BitmapUnfit::None, ""},
        {"nothing arrived", 10, 0, 12, fw::BitmapUnfit::None, ""},
        {"count only in part", 10, 3, 12, fw::BitmapUnfit::NoCount, "only 3 bytes of its map arrived"},
        {"words not arrived", 64, 8, 12, fw::BitmapUnfit::PastArrived, "its map claims 64 bits, but 8 bytes arrived"},
        {"past the buffer", 65, 12, 12, fw::BitmapUnfit::PastBuffer,
         "its map claims 65 bits, more than its buffer of 12 bytes holds"},
        {"whole words, no buffer given", 64, 12, 0, fw::BitmapUnfit::None, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fw::put16(b.data(), 0, c.bits);
        const fw::BitmapView view(fw::Answer(b.data(), c.arrived), c.buffer);
        EXPECT_EQ(view.unfit(), c.unfit);
        EXPECT_EQ(view.unfitWords("map"), c.words);
        std::vector<uint32_t> ids;
        view.forEach([&](uint32_t id) { ids.push_back(id); });
        // An empty answer counts as fitting, with no complaint, yet it must yield no ids, so it is
        // checked together with the unfit cases.
        if (!view.fits() || c.arrived == 0) {
            EXPECT_TRUE(ids.empty());
        }
    }
    // The loop left the count at 64, where id 63 would be valid. Back at 10, the same bit falls
    // past the count.
    fw::put16(b.data(), 0, 10);
    const fw::BitmapView ten(fw::Answer(b.data(), b.size()), b.size());
    std::vector<uint32_t> ids;
    ten.forEach([&](uint32_t id) { ids.push_back(id); });
    EXPECT_EQ(ids, std::vector<uint32_t>({0, 9}));
    EXPECT_TRUE(ten.test(9));
    EXPECT_FALSE(ten.test(63));   // set, but past the count
}

// A map is changed only within its count and its buffer: a count that
// claims more than the buffer holds takes no write at all.
TEST(FirmwareBitmaps, AnEditNeverWritesPastTheCountOrTheBuffer)
{
    // The vector has 16 bytes but the edit is told of 12, so bytes 12 to 15 are a guard zone where
    // a stray write would replace 0xEE.
    std::vector<uint8_t> b(16, 0xEE);
    fw::put16(b.data(), 0, 40);
    fw::BitmapEdit edit(b.data(), 12, 12);
    // With a count of 40 the last id is 39. Id 40 is refused although its bit, in byte 4 + 5 = 9,
    // lies inside the buffer: the count is the tighter limit here.
    EXPECT_TRUE(edit.set(39));
    EXPECT_FALSE(edit.set(40));
    edit.clear();
    // Forty bits fill five bytes, but clear() zeroes all eight from 4 to 11 and stops before the
    // guard byte.
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 4, b.begin() + 12), std::vector<uint8_t>(8, 0));
    EXPECT_EQ(b[12], 0xEE);
    fw::put16(b.data(), 0, 8192);
    fw::BitmapEdit claimed(b.data(), 12, 12);
    EXPECT_FALSE(claimed.fits());
    // Id 100 is below the claimed 8192, but its bit would be in byte 4 + 12 = 16, past the end of
    // the vector. Checking the count alone would let this write through.
    EXPECT_FALSE(claimed.set(100));
    claimed.clear();
    EXPECT_EQ(b[12], 0xEE);
}

// A record is read only when the bytes its reader reads arrived; one whose
// header claims its data is read within what arrived.
TEST(FirmwareRecords, ARecordShorterThanItsReaderIsNoRecord)
{
    std::vector<uint8_t> r(64, 0);
    // The length field at byte 4 counts the data after an 8-byte header, so the claimed record is
    // complete at 8 + 20 = 28 bytes.
    fw::put32(r.data(), 4, 20);
    EXPECT_TRUE(fw::RecordView(fw::Answer(r.data(), 64), 64).fits());
    EXPECT_EQ(fw::RecordView(fw::Answer(r.data(), 8), 64).unfitWords("LD parameters record"),
              "only 8 bytes of its LD parameters record arrived, of the 64 it is read from");
    EXPECT_EQ(fw::RecordView(fw::Answer(), 64).unfitWords("LD parameters record"),
              "its LD parameters record did not arrive");
    // The field at byte 4 did arrive and holds 20, but a record that does not fit reads as 0
    // instead of giving out part of its values.
    EXPECT_EQ(fw::RecordView(fw::Answer(r.data(), 8), 64).u32At(4), 0u);
    EXPECT_TRUE(fw::ClaimedRecordView(fw::Answer(r.data(), 28), 4, 8).fits());
    EXPECT_EQ(fw::ClaimedRecordView(fw::Answer(r.data(), 28), 4, 8).data().arrived(), 20u);
    // One byte short: 27 - 8 leaves 19 bytes of data against the 20 claimed.
    EXPECT_EQ(fw::ClaimedRecordView(fw::Answer(r.data(), 27), 4, 8).unfitWords("VPD record"),
              "its VPD record claims 20 bytes, but 19 arrived");
    // Six bytes end in the middle of the length field, so no claim can be read and the message
    // speaks of the header instead.
    EXPECT_EQ(fw::ClaimedRecordView(fw::Answer(r.data(), 6), 4, 8).unfitWords("VPD record"),
              "only 6 bytes of its VPD record arrived, less than its header");
    EXPECT_TRUE(fw::ClaimedRecordView(fw::Answer(), 4, 8).empty());
}

TEST(VirtualDriveText, CachePolicyAndRaidLevel)
{
    // Bit 2 chooses R or NR. The low two bits choose the write policy: 1 is WB, 3 is AWB, and both
    // 0 and 2 are WT. So 0x05 = 4 + 1 gives "R,WB".
    const std::pair<uint8_t, const char*> policies[] = {
        {0x05, "R,WB"}, {0x00, "NR,WT"}, {0x03, "NR,AWB"}, {0x07, "R,AWB"}, {0x04, "R,WT"}, {0x02, "NR,WT"}};
    for (const auto& p : policies)
        EXPECT_EQ(FirmwareVdData::formatCachePolicy(p.first), p.second) << int(p.first);

    struct Level {
        uint8_t prl, depth;
        const char* text;
    };
    // A depth above 1 adds the trailing "0", or turns 1 into "10"; depth 0 reads like depth 1.
    // Level 17 is "10" at either depth. An unlisted level such as 3 still returns 0, but with an
    // empty text.
    const Level levels[] = {{0, 1, "0"}, {0, 3, "00"}, {1, 1, "1"}, {1, 2, "10"}, {5, 0, "5"}, {5, 2, "50"},
                            {6, 1, "6"}, {6, 4, "60"}, {17, 1, "10"}, {17, 2, "10"}, {3, 1, ""}};
    for (const Level& l : levels) {
        RecordVd r;
        r.params[12] = l.prl;
        r.params[34] = l.depth;
        // A non-empty start value proves that the empty text for level 3 is written and not just
        // left over.
        std::string text = "x";
        EXPECT_EQ(r.vd.formatRaidLevel(text), 0);
        EXPECT_EQ(text, l.text) << int(l.prl) << "/" << int(l.depth);
    }
    FirmwareVdData bare(nullptr, new FirmwareVdId(0, 1, 1));
    std::string text;
    EXPECT_EQ(bare.formatRaidLevel(text), -1);
}

TEST(VirtualDriveText, DataAndParityBlocksPerRaidLevel)
{
    // Drives are counted per span. Level 5 with 4 drives in 2 spans has (4 - 1) * 2 * 1000 = 6000
    // data and 2 * 1000 = 2000 parity blocks; level 6 gives up two drives per span. Level 1
    // reports its mirror copy as parity, while level 17 halves the data and reports parity 0.
    struct Case {
        uint8_t prl, drives, spans;
        uint64_t data, parity;
        int status;
    };
    // 1000 blocks on each drive.
    const Case cases[] = {{0, 4, 1, 4000, 0, 0},    {1, 2, 1, 1000, 1000, 0}, {5, 4, 2, 6000, 2000, 0},
                          {6, 6, 1, 4000, 2000, 0}, {17, 4, 1, 2000, 0, 0},   {3, 4, 1, 0, 0, -1}};
    for (const Case& c : cases) {
        RecordVd r;
        r.params[12] = c.prl;
        fw::put16(r.params.data(), 32, c.drives);
        r.params[34] = c.spans;
        uint64_t n = 1000;
        std::memcpy(r.params.data() + 24, &n, sizeof n);
        uint64_t data = 0, parity = 0;
        EXPECT_EQ(r.vd.getDataAndParitySize(&data, &parity), c.status) << int(c.prl);
        EXPECT_EQ(data, c.data) << int(c.prl);
        EXPECT_EQ(parity, c.parity) << int(c.prl);
    }
}

TEST(VirtualDriveText, ProgressTextsAndTimeLeft)
{
    auto element = [](uint8_t code, uint64_t word) {
        std::vector<uint8_t> e(24, 0);
        e[12] = code;
        std::memcpy(e.data() + 16, &word, sizeof word);
        return e;
    };
    struct Op {
        uint8_t code;
        uint64_t word;
        const char* text;
    };
    // Bit 0 adds the percentage, bit 2 adds "(Suspended)", and with neither the text is
    // "(Active)". Bit 1 changes nothing in these rows. Progress is in bits 16 to 31 as a share of
    // 65535, cut down: 32767 * 100 / 65535 = 49.99 shows 49%. Codes 0 and 9 ignore the word.
    const Op ops[] = {
        {1, (32767ull << 16) | 3, "Consistency Check (49%)"},
        {3, 2 | 4, "Initialization (Suspended)"},
        {3, (32767ull << 16) | 1, "Initialization (49%)"},
        {2, 0, "Background Initialization (Active)"},
        {4, (65535ull << 16) | 4 | 1, "Online Capacity Expansion (Suspended) (100%)"},
        {5, 2, "Erase (Active)"},
        {0, 3, "None"},
        {9, 3, "Unknown"},
    };
    for (const Op& o : ops)
        EXPECT_EQ(FirmwareVdData::backgroundOperationText(element(o.code, o.word).data()), o.text) << o.text;

    struct Left {
        uint16_t progress;
        uint32_t elapsed;
        const char* text;
    };
    // The estimate is elapsed * (65535 - progress) / progress in whole seconds: 13107 is a fifth,
    // so 900 s leave 4 * 900 = 3600 s, or 1 hour. Smaller units are dropped once minutes appear.
    // Progress 0 would divide by zero and 65535 is finished, so both give "-", as does the huge
    // estimate of the last row.
    const Left lefts[] = {
        {32767, 600, "10 Minutes"},   {32768, 30, "29 Seconds"},      {13107, 900, "1 Hours 0 Minutes"},
        {6553, 8640, "21 Hours 36 Minutes"}, {655, 86400, "99 Days 1 Hours 16 Minutes"},
        {65535, 600, "-"},            {0, 600, "-"},                   {1, 4000000000u, "-"},
    };
    for (const Left& l : lefts)
        EXPECT_EQ(FirmwareVdData::estimatedTimeLeft(l.progress, l.elapsed), l.text) << l.progress << "/" << l.elapsed;
}

TEST(VirtualDriveText, CreationTimeFromTheVpdRecord)
{
    struct Case {
        uint32_t time;
        int status;
        const char* text;
    };
    // 1704067200 seconds after 1970 is midnight UTC on that date. A top byte of 0xFF means no time
    // is known, which is a success with "N/A", whereas 0 fails and leaves the caller's text alone.
    const Case cases[] = {{1704067200, 0, "2024/01/01 00:00:00"}, {0xFF000000, 0, "N/A"}, {0xFF123456, 0, "N/A"},
                          {0, -1, "untouched"}};
    for (const Case& c : cases) {
        RecordVd r;
        // A foreign VD with its records present reads nothing from firmware.
        r.vd.setForeign();
        uint8_t* vpd = new uint8_t[32]();
        fw::put32(vpd, 4, 24);
        // The time is stored with its highest byte first: 1704067200 is 0x65920080, so bytes 24 to
        // 27 hold 65 92 00 80.
        vpd[24] = static_cast<uint8_t>(c.time >> 24);
        vpd[25] = static_cast<uint8_t>(c.time >> 16);
        vpd[26] = static_cast<uint8_t>(c.time >> 8);
        vpd[27] = static_cast<uint8_t>(c.time);
        // The test frees none of these arrays: take() hands them to the read, and the move passes
        // them on to the drive.
        LdInfoRead read;
        read.entry.take(new uint8_t[24](), 24, 24);
        read.props.take(new uint8_t[40](), 40, 40);
        read.params.take(new uint8_t[64](), 64, 64);
        read.luRefs.take(new uint8_t[8](), 8, 8);
        read.vpd.take(vpd, 32, 32);
        r.vd.installLdInfo(std::move(read));
        std::string text = "untouched";
        EXPECT_EQ(r.vd.getVdCreatedDateTime(text), c.status) << c.time;
        EXPECT_EQ(text, c.text) << c.time;
    }
}

TEST(VirtualDriveText, BufferedSettersChangeOnlyTheirFields)
{
    RecordVd r;
    fw::put16(r.props.data(), 36, 0x0003);
    // The first argument goes in at bit 3 and the second at bit 7, and the low bits survive: 5 <<
    // 3 = 0x28, 2 << 7 = 0x100, plus the old 0x0003 makes 0x012B.
    EXPECT_EQ(r.vd.setCbbypass(5, 2), 0);
    EXPECT_EQ(fw::u16(r.props.data(), 36), 0x012B);
    EXPECT_EQ(r.vd.setName("0123456789abcdefXYZ"), 0);
    // The name field is bytes 12 to 27 of the properties. A longer name is cut to 15 characters so
    // that byte 27 can hold the terminator.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r.props.data() + 12)), "0123456789abcde");
    EXPECT_EQ(r.props[27], 0);
    EXPECT_TRUE(r.vd.isDirty());

    FirmwareVdData bare(nullptr, new FirmwareVdId(0, 1, 1));
    // Without records both setters fail, but they differ in the dirty mark: setName() leaves it
    // clear, setCachePolicy() sets it. endUpdate() then clears it even though it fails.
    EXPECT_EQ(bare.setName("x"), -1);
    EXPECT_FALSE(bare.isDirty());
    EXPECT_EQ(bare.setCachePolicy(1), -1);
    EXPECT_TRUE(bare.isDirty());
    // A change without a record has nothing to send.
    EXPECT_EQ(bare.endUpdate(), -1);
    EXPECT_FALSE(bare.isDirty());
    // rfind() from position 0 can match nowhere but at the start, so this is a "begins with" test.
    EXPECT_EQ(bare.getLegend(0).rfind("Rec=Recovery|", 0), 0u);
}

TEST(EnclosureText, ConnectorNamesAndTrim)
{
    // Codes without a name are shown in lower-case hex with no padding: 0x03 becomes
    // "0x3(Unknown)".
    const std::pair<uint8_t, const char*> names[] = {{0x00, "No Info"},        {0x05, "SFF-8644 4X"},
                                                     {0x14, "SFF-8643 16I"},   {0x27, "SFF-8486 SAS-SATA-2I"},
                                                     {0x70, "Vendor Specific"}, {0x03, "0x3(Unknown)"},
                                                     {0xFE, "0xfe(Unknown)"}};
    for (const auto& n : names)
        EXPECT_EQ(DriveDataManager::getConnectorTypeName(n.first), n.second);

    // Tabs and newlines are trimmed like spaces, and the inner space stays. A blank string becomes
    // empty, and a null pointer comes back as null.
    char a[] = "  padded text \t\n";
    EXPECT_STREQ(DriveDataManager::trim(a), "padded text");
    char b[] = " ";
    EXPECT_STREQ(DriveDataManager::trim(b), "");
    char c[] = "x";
    EXPECT_STREQ(DriveDataManager::trim(c), "x");
    EXPECT_EQ(DriveDataManager::trim(nullptr), nullptr);
}
