// The per-drive status arrays of a parallel download on their own: the
// table built from them, and the drives a failed chunk drops. An array is
// read only as a list whose entries all lie within its bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "commands/firmware/ParallelDownloadStatus.h"
#include "datamgr/DriveDataManager.h"

namespace {

// Builds one drive's status. Only the reference has to be given, since a status with everything
// else zero is what the table reports as "Success".
KV8_PD_IO_STATUS entry(uint32_t ref, uint8_t scsi = 0, uint8_t key = 0, uint8_t asc = 0, uint8_t ascq = 0,
                       uint16_t ioc = 0, uint32_t logInfo = 0)
{
    KV8_PD_IO_STATUS e;
    // Clears padding bytes as well as the fields, because array() copies the whole struct as raw
    // bytes.
    std::memset(&e, 0, sizeof e);
    e.ref = ref;
    e.scsiStatus = scsi;
    e.senseKey = key;
    e.asc = asc;
    e.ascq = ascq;
    e.iocStatus = ioc;
    e.iocLogInfo = logInfo;
    return e;
}

// A status array: header (count, placed, entry size), then the entries,
// each padded to entrySize.
std::vector<uint8_t> array(const std::vector<KV8_PD_IO_STATUS>& entries, uint16_t count, uint16_t entrySize = 16)
{
    // Room for the last entry whole even where the claimed size is smaller.
    const size_t pad = entrySize < sizeof(KV8_PD_IO_STATUS) ? sizeof(KV8_PD_IO_STATUS) - entrySize : 0;
    // With two entries and an entry size of 8, the second copy starts at byte 16 but is a full
    // status long, so it runs past 8 + 2 * 8. The pad holds that tail.
    std::vector<uint8_t> a(8 + entries.size() * entrySize + pad, 0);
    a[0] = vt8HeaderInfo(VT8_HEADER_TYPE_ARRAY, VT8_BUF_STATUS_FILLED);
    // The count is written as the caller gave it, not taken from entries.size(), so a test can
    // claim 500 entries over a buffer that holds two.
    std::memcpy(a.data() + 2, &count, 2);
    std::memcpy(a.data() + 4, &count, 2);
    std::memcpy(a.data() + 6, &entrySize, 2);
    for (size_t i = 0; i < entries.size(); ++i)
        std::memcpy(a.data() + 8 + i * entrySize, &entries[i], sizeof entries[i]);
    return a;
}

// Maps the low 16 bits of a reference to a drive name: 0x1000B gives 11, hence "252:1". The id 99
// (0x10063) stands for a drive without a name, which the table shows as "-".
std::string key(uint16_t id) { return id == 99 ? std::string() : "252:" + std::to_string(id - 10); }

// A text member of every row.
std::vector<std::string> column(const json::Array& rows, const char* member)
{
    // The cast is unchecked, so the member must be a string in every row. ErrCd is a number on
    // failed rows and can't be read this way.
    std::vector<std::string> out;
    for (size_t i = 0; i < rows.size(); ++i)
        out.push_back(static_cast<const json::String&>(rows[i][member]).value());
    return out;
}

TEST(ParallelStatusTable, RowsSayEachDrivesOutcomeAndTheLastFailureIsTheResult)
{
    // The third drive has IOC status 0x45 and still counts as a success. The second and fourth
    // fail, and the result is the fourth's 0x4B, not the second's 2.
    json::Array rows;
    const int result = buildParallelDownloadStatus(
        array({entry(0x1000A), entry(0x1000B, 2, 5, 0x24, 0), entry(0x1000C, 0, 0, 0, 0, 0x45),
               entry(0x10063, 0, 0, 0, 0, 0x4B, 0x31120303)},
              4),
        key, rows);
    EXPECT_EQ(result, 0x4B);
    EXPECT_EQ(column(rows, "Drive"), (std::vector<std::string>{"252:0", "252:1", "252:2", "-"}));
    EXPECT_EQ(column(rows, "Status"), (std::vector<std::string>{"Success", "Failure", "Success", "Failure"}));
    EXPECT_EQ(column(rows, "ErrType"), (std::vector<std::string>{"-", "SCSI", "-", "IOC"}));
    // ErrCd changes type with the outcome, the string "-" or a number, so it is compared as a
    // whole element.
    EXPECT_TRUE(rows[0]["ErrCd"] == json::UnknownElement(json::String("-")));
    EXPECT_TRUE(rows[1]["ErrCd"] == json::UnknownElement(json::Number(2)));
    EXPECT_TRUE(rows[3]["ErrCd"] == json::UnknownElement(json::Number(0x4B)));
    const std::vector<std::string> messages = column(rows, "ErrMsg");
    EXPECT_NE(messages[1].find("(Key/ASC/ASCQ:0x5/0x24/0x0)"), std::string::npos) << messages[1];
    EXPECT_NE(messages[3].find(" IOC LogInfo:0x31120303"), std::string::npos) << messages[3];
}

TEST(ParallelStatusTable, AnArrayWhoseEntriesLiePastItsBytesIsNoList)
{
    // The 24-byte case must still give two rows, which shows that the step between entries comes
    // from the header and not from the size of the struct.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t rows;
    } cases[] = {
        {"count above the entries held", array({entry(0x1000A), entry(0x1000B)}, 500), 0},
        {"entries wider than a status", array({entry(0x1000A), entry(0x1000B)}, 2, 24), 2},
        {"entries narrower than a status", array({entry(0x1000A), entry(0x1000B)}, 2, 8), 0},
        {"header only", array({}, 7), 0},
        {"no list header", [] {
             // The array is valid but for its first byte, so the header type alone must cause the
             // refusal.
             std::vector<uint8_t> a = array({entry(0x1000A)}, 1);
             a[0] = 0;
             return a;
         }(), 0},
        {"short of a header", std::vector<uint8_t>(5, 0xFF), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json::Array rows;
        buildParallelDownloadStatus(c.bytes, key, rows);
        EXPECT_EQ(rows.size(), c.rows);
    }
}

TEST(ParallelStatusTable, DrivesThatFailAChunkLeaveTheReferenceArrayAndKeepTheirFailure)
{
    // Both arrays start from the same three drives. Later calls shrink refs, while master keeps a
    // slot for each drive it began with.
    std::vector<uint8_t> refs = DriveDataManager::makePdRefArray({0x1000A, 0x1000B, 0x1000C});
    std::vector<uint8_t> master = DriveDataManager::makeIoStatusArray(DriveDataManager::pdRefsOf(refs));

    // A clean chunk drops nobody.
    DriveDataManager::repopulatePdRefAndStat(refs, master,
                                             array({entry(0x1000A), entry(0x1000B), entry(0x1000C)}, 3));
    EXPECT_EQ(DriveDataManager::pdRefsOf(refs), (std::vector<uint32_t>{0x1000A, 0x1000B, 0x1000C}));

    DriveDataManager::repopulatePdRefAndStat(
        refs, master, array({entry(0x1000A), entry(0x1000B, 2, 3, 0x0C, 0), entry(0x1000C)}, 3));
    EXPECT_EQ(DriveDataManager::pdRefsOf(refs), (std::vector<uint32_t>{0x1000A, 0x1000C}));
    // The dropped drive keeps its place: index 1 is still 0x1000B, now with its sense data, and
    // its neighbours are untouched.
    const std::vector<KV8_PD_IO_STATUS> kept = DriveDataManager::ioStatusEntries(master);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[1].ref, 0x1000Bu);
    EXPECT_EQ(kept[1].scsiStatus, 2);
    EXPECT_EQ(kept[1].senseKey, 3);
    EXPECT_EQ(kept[0].scsiStatus, 0);
}

}  // namespace
