// The firmware file reader: reading a file whole and scanning it for
// component headers, never past its end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "commands/firmware/FirmwareImageFile.h"
#include "tests/fw/FwImages.h"
#include "tests/support/TestSupport.h"

namespace {

using fwtest::Bytes;

// A header of the given checkword and component size at offset.
void header(Bytes& b, size_t at, const char* kind, uint32_t size)
{
    const uint32_t checkword = FirmwareImageFile::kImageCheckword;
    std::memcpy(b.data() + at, &checkword, 4);
    std::memcpy(b.data() + at + 16, kind, 4);
    std::memcpy(b.data() + at + 24, &size, 4);
}

struct Scan {
    int count;
    std::vector<std::string> names;
};

Scan scan(const Bytes& file, unsigned offset = 0, bool inMem = false)
{
    vttest::TempDir dir;
    fwtest::writeFile(dir.file("f.bin"), file);
    FirmwareImageFile h;
    EXPECT_NE(h.readFile2Buffer(dir.file("f.bin").c_str()), nullptr);
    Scan s;
    s.count = inMem ? h.getFlashHeadersInMem() : h.getFlashHeadersFromOffset(offset);
    for (uint32_t i = 0; i < h.total_flash_headers; ++i)
        s.names.push_back(h.flash_headers[i].name);
    return s;
}

TEST(FirmwareImageFile, ReadsTheWholeFileOrNothing)
{
    vttest::TempDir dir;
    dir.write("empty.bin", "");
    FirmwareImageFile h;
    EXPECT_EQ(h.readFile2Buffer(dir.file("empty.bin").c_str()), nullptr);
    EXPECT_EQ(h.readFile2Buffer(dir.file("missing.bin").c_str()), nullptr);
    EXPECT_EQ(h.readFile2Buffer(dir.path().c_str()), nullptr);
    dir.write("three.bin", "abc");
    ASSERT_NE(h.readFile2Buffer(dir.file("three.bin").c_str()), nullptr);
    EXPECT_EQ(h.file_size, 3u);
    EXPECT_EQ(std::string(h.file_buffer, 3), "abc");
}

TEST(FirmwareImageFile, ScansComponentHeaders)
{
    Bytes named(4 * 512, 0);
    header(named, 0, "APP ", 512);
    header(named, 512, "CBB ", 512);
    header(named, 1024, "MANF", 512);
    header(named, 1536, "GAS ", 512);
    EXPECT_EQ(scan(named).names, (std::vector<std::string>{"APP", "", "MANF", ""}));
    EXPECT_EQ(scan(named, 512).names, (std::vector<std::string>{"", "MANF", ""}));
    EXPECT_EQ(scan(named, 0, true).names, (std::vector<std::string>{"", "", "", ""}));

    // After an unknown kind the scan goes on 1084 bytes further (256 in
    // memory), so a header in between is not seen.
    Bytes unknown(2048, 0);
    header(unknown, 0, "XXXX", 512);
    header(unknown, 512, "APP ", 512);
    header(unknown, 1088, "BSP ", 512);
    EXPECT_EQ(scan(unknown).names, (std::vector<std::string>{"BSP"}));
    EXPECT_EQ(scan(unknown, 0, true).count, 2);

    EXPECT_EQ(scan(Bytes(1000, 0x5A)).count, 0);
}

TEST(FirmwareImageFile, NeverReadsPastTheFile)
{
    // Exactly as long as their buffers: the sanitizers see any read past.
    Bytes zeroSize(512, 0);
    header(zeroSize, 0, "APP ", 0);
    EXPECT_EQ(scan(zeroSize).count, 64);           // the same header, recorded until the table is full
    Bytes many(70 * 256, 0);
    for (size_t i = 0; i < 70; ++i)
        header(many, i * 256, "BIOS", 256);
    EXPECT_EQ(scan(many).count, 64);
    Bytes nearEnd(300, 0);
    header(nearEnd, 0, "APP ", 200);                 // the next header would start 100 bytes before the end
    header(nearEnd, 200, "FMC ", 100);
    EXPECT_EQ(scan(nearEnd).names, (std::vector<std::string>{"APP"}));
    Bytes huge(256, 0);
    header(huge, 0, "APP ", 0xFFFFFFFF);
    EXPECT_EQ(scan(huge).count, 1);
    EXPECT_EQ(scan(Bytes{0x3E, 0x00}).count, 0);    // a word cut short
    EXPECT_EQ(scan(huge, 0xFFFFFFFF).count, 0);
}

}  // namespace
