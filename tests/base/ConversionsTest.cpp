/*
 * Checks the conversions between numbers and text: sizes in binary, decimal and marketed units,
 * grouped digits, 128-bit counts, sizes typed by a user, hexadecimal input and raw device bytes.
 * Most tests run a table of inputs and expected texts through one function. The edges get the most
 * attention: values that would overflow, buffers that are too short, and output arguments that
 * must stay untouched when a conversion is refused.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "output/Conversions.h"

namespace {

TEST(ConversionsTest, SizeTextsInBinaryAndDecimalUnits) {
    struct Case {
        // The input counts units of 1024 bytes in both modes.
        unsigned long long kib;
        // Mode 0 divides by 1024 and keeps three decimals; mode 1 works in thousands and drops
        // trailing zeros down to one decimal.
        int mode;
        // Fractions are cut in small cases: 1025 KiB is 1.00098 MiB and reads 1.000, and 976 x
        // 1024 / 1000 = 999.424 reads 999 KB.
        const char* text;
    } cases[] = {
        {0, 0, "0 KiB"},
        {512, 0, "512 KiB"},
        {1023, 0, "1023 KiB"},
        {1024, 0, "1.000 MiB"},
        {1025, 0, "1.000 MiB"},
        {1536, 0, "1.500 MiB"},
        {1000000, 0, "976.562 MiB"},
        {1048576, 0, "1.000 GiB"},
        {1ULL << 40, 0, "1.000 PiB"},
        {ULLONG_MAX, 0, "16.000 ZiB"},
        {0, 1, "0 KB"},
        {976, 1, "999 KB"},
        {977, 1, "1.0 MB"},    // 977 x 1024 / 1000 = 1000
        {1000, 1, "1.024 MB"},
        {1465, 1, "1.5 MB"},   // 1500 decimal kilobytes
        {982, 1, "1.005 MB"},  // 1005 decimal kilobytes
        {976563, 1, "1.0 GB"},
        {ULLONG_MAX, 1, "18.889 ZB"},  // the x 1024 must not wrap
    };
    for (const Case& c : cases) {
        char out[32] = "";
        EXPECT_EQ(formatSizeKiB(c.kib, out, c.mode), 0);
        EXPECT_STREQ(out, c.text) << c.kib << " mode " << c.mode;
    }
    char untouched[8] = "same";
    // Mode 2 is neither of the two units, so the buffer keeps its old text.
    formatSizeKiB(5, untouched, 2);
    EXPECT_STREQ(untouched, "same");
}

TEST(ConversionsTest, MarketedCapacity) {
    struct Case {
        // The IDEMA rule ties sector counts to whole gigabytes: for 512-byte sectors, (1953525168
        // - 97696368) / 1953504 + 50 = 1000 GB, shown as 1.00 TB.
        unsigned long long sectors;
        int sectorSize;
        // Plain sizes are cut to whole gigabytes first: 50,000,000 x 512 bytes is 25.6 GB and
        // reads 25.00 GB. The first row would be about 73.4 GB by arithmetic, which is why it
        // needs its fixed answer.
        const char* text;
    } cases[] = {
        {143374738ULL, 512, "72.00 GB"},  // fixed answer
        {71132960ULL, 512, "36.00 GB"},
        {0, 512, "0.00 GB"},
        {1953525168ULL, 512, "1.00 TB"},           // IDEMA rule
        {2441609216ULL, 4096, "10.00 TB"},         // 4 KiB sectors past the bound: plain size
        {20000000000ULL, 512, "10.24 TB"},         // past the IDEMA bound: plain size
        {1000000ULL, 512, "0.00 GB"},              // below the IDEMA base: plain size
        {50000000ULL, 512, "25.00 GB"},
        {1000, 0, "0.00 GB"},                      // nonsense sector size from a device
        {1000, 2000000000, "2.00 TB"},             // no division by zero in the IDEMA step
    };
    for (const Case& c : cases) {
        char out[32] = "";
        formatMarketedCapacity(c.sectors, out, c.sectorSize);
        EXPECT_STREQ(out, c.text) << c.sectors << " x " << c.sectorSize;
    }
}

TEST(ConversionsTest, SiSizesAndThousands) {
    struct Si {
        unsigned long long bytes;
        // Three significant digits are kept above the byte range, so the decimals shrink as the
        // number grows: 1.23, 12.3, 123. PB is used even for a thousand of them.
        const char* text;
    } si[] = {
        {0, "0B"}, {999, "999B"}, {1000, "1.00KB"}, {1234567, "1.23MB"}, {12345678, "12.3MB"},
        {123456789, "123MB"}, {1000000000000000000ULL, "1000PB"},
    };
    for (const Si& c : si) {
        char out[32];
        EXPECT_STREQ(formatSizeSI(out, sizeof(out), c.bytes, nullptr), c.text) << c.bytes;
    }
    char out[32];
    // A size of 0 does not cut the text here, and the given separator replaces the decimal point.
    EXPECT_STREQ(formatSizeSI(out, 0, 1234567, ","), "1,23MB");

    struct Group {
        unsigned long long value;
        // The size includes the terminator: 6 leaves room for the five characters of "1,234".
        int size;
        const char* separator;
        const char* text;
    } groups[] = {
        {0, 32, nullptr, "0"},
        {999, 32, nullptr, "999"},
        {1000, 32, nullptr, "1,000"},
        {1234567, 32, nullptr, "1,234,567"},
        {1234567, 32, ".", "1.234.567"},
        {ULLONG_MAX, 32, nullptr, "18,446,744,073,709,551,615"},
        {1234567, 6, nullptr, "1,234"},  // stops at the buffer, always terminated
        {1234567, 2, nullptr, "1"},
    };
    for (const Group& g : groups) {
        char buf[32];
        // The filler makes a write beyond the stated size visible.
        std::memset(buf, 'X', sizeof(buf));
        EXPECT_STREQ(formatThousands(buf, g.size, g.value, g.separator), g.text) << g.value;
        // With a size of 32 there is no byte behind the limit inside buf to look at.
        if (g.size < 32) {
            EXPECT_EQ(buf[g.size], 'X') << "written past the buffer size";
        }
    }

    // Without room for even a terminator the result is -1; otherwise it is the number of digits.
    EXPECT_EQ(formatUnsigned(out, 0, 5), -1);
    EXPECT_EQ(formatUnsigned(out, 16, 4294967295u), 10);
    EXPECT_STREQ(out, "4294967295");
}

TEST(ConversionsTest, Counts128) {
    struct Case {
        unsigned long long low;
        unsigned long long high;
        // The unit is the bytes per counted item: 2000 x 512 = 1,024,000 bytes gives 1.02MB. A
        // unit of 0 leaves the size part out.
        unsigned unit;
        const char* text;
    } cases[] = {
        {0, 0, 512, "0"},  // a zero count has no size part
        {1234567, 0, 0, "1,234,567"},
        {2000, 0, 512, "2,000 [1.02MB]"},
        {ULLONG_MAX / 512, 0, 512, "36,028,797,018,963,967"},  // count x unit would not fit
        {0, 1, 512, "~18,446,744,073,709,551,616"},
    };
    for (const Case& c : cases) {
        unsigned char count[16];
        for (int i = 0; i < 8; ++i) {
            // The count is laid out with its lowest byte first, so 2000 (0x7D0) starts with D0,
            // 07.
            count[i] = static_cast<unsigned char>(c.low >> (8 * i));
            count[8 + i] = static_cast<unsigned char>(c.high >> (8 * i));
        }
        char out[64];
        EXPECT_STREQ(formatCount128(out, count, c.unit), c.text);
    }
}

TEST(ConversionsTest, DecimalSizesToBlocks) {
    struct Case {
        const char* text;
        // Even units scale by 1000 and odd ones by 1024, and the results are 512-byte blocks: one
        // of unit 2 is 2000 blocks, one of unit 3 is 2048.
        int unit;
        long long whole;
        // The fraction is held in thousandths, so ".05" is 50 and ".10" is 100, whatever the
        // number of digits typed.
        int fraction;
        // A negative value marks a size that parses but has too many blocks for a long long.
        long long blocks;
    } cases[] = {
        {"10", 2, 10, 0, 20000},
        {"1.5", 5, 1, 500, 3145728},
        {"1.5", 4, 1, 500, 3000000},
        {"1.25", 1, 1, 250, 2},      // 250 x 2 / 1000 = 0 blocks of fraction
        {"3.05", 3, 3, 50, 6246},    // 6144 + 102
        {"2.10", 2, 2, 100, 4200},
        {"0.125", 7, 0, 125, 268435456},
        {"7.005", 6, 7, 5, 14010000000LL},
        {"4.000", 0, 4, 0, 8},
        {"1.1239", 2, 1, 123, 2246},  // digits past the third are cut
        {"9223372036854775807", 0, 9223372036854775807LL, 0, -1},
    };
    for (const Case& c : cases) {
        // Start values that no case expects show whether the parser wrote both results.
        long long whole = -7;
        int fraction = -7;
        ASSERT_EQ(parseDecimalSize(c.text, &whole, &fraction), kSizeOk) << c.text;
        EXPECT_EQ(whole, c.whole) << c.text;
        EXPECT_EQ(fraction, c.fraction) << c.text;
        long long blocks = 0;
        int rc = sizeToBlocks(c.unit, whole, fraction, fraction != 0, &blocks);
        if (c.blocks < 0) {
            EXPECT_EQ(rc, kSizeTooLarge) << c.text;
        } else {
            EXPECT_EQ(rc, kSizeOk) << c.text;
            EXPECT_EQ(blocks, c.blocks) << c.text;
        }
    }
}

TEST(ConversionsTest, SizesThatDoNotFitAreRefused) {
    long long whole = 0;
    int fraction = 0;
    // This is one more than the largest long long.
    EXPECT_EQ(parseDecimalSize("9223372036854775808", &whole, &fraction), kSizeTooLarge);
    EXPECT_EQ(parseDecimalSize("123456789012345678901234.5", &whole, &fraction), kSizeTooLarge);

    struct Case {
        int unit;
        // For the third row, 4611686018 x 2,000,000,000 still fits with 854,775,807 to spare, but
        // the fraction adds 1,998,000,000.
        long long whole;
        int fraction;
    } tooLarge[] = {
        {7, 5000000000LL, 500},                 // 5000000000.5 TiB
        {7, 4294967296LL, 0},                   // exactly 2^63 blocks
        {6, 4611686018LL, 999},                 // the fraction tips it over
        {0, 4611686018427387904LL, 0},          // 2^62 KB
        {5, -4398046511105LL, 0},               // negative side as well
    };
    for (const Case& c : tooLarge) {
        long long blocks = 42;
        EXPECT_EQ(sizeToBlocks(c.unit, c.whole, c.fraction, c.fraction != 0, &blocks), kSizeTooLarge)
            << c.unit << " " << c.whole;
        EXPECT_EQ(blocks, 42);  // untouched
    }
    long long blocks = 42;
    EXPECT_EQ(sizeToBlocks(7, 4294967295LL, 999, true, &blocks), kSizeOk);  // just fits
    // The fraction is 999 x 2147483648 / 1000, cut to 2145336164, which stays 2,147,484 below
    // 2^63.
    EXPECT_EQ(blocks, 4294967295LL * 2147483648LL + 2145336164LL);
    blocks = 42;
    // Valid units run from 0 to 7; the values on either side are refused without writing a result.
    EXPECT_EQ(sizeToBlocks(8, 1, 0, false, &blocks), kSizeBadUnit);
    EXPECT_EQ(sizeToBlocks(-1, 1, 0, false, &blocks), kSizeBadUnit);
    EXPECT_EQ(blocks, 42);
}

TEST(ConversionsTest, StrictHexadecimal) {
    struct Case {
        const char* text;
        // Status 0 is success, 1 means too many digits and 2 a character that is no hexadecimal
        // digit.
        int status8;
        // The value holds what was read before the failure: "100" stops after two digits at 0x10,
        // "fg" after one at 0xF. The prefix does not count as digits.
        unsigned value8;
    } cases[] = {
        {"ff", 0, 255}, {"0x1F", 0, 31}, {"0XaB", 0, 0xAB}, {"", 0, 0}, {"0x", 0, 0}, {"0", 0, 0},
        {"100", 1, 0x10}, {"0x100", 1, 0x10}, {"fg", 2, 0xF}, {"-1", 2, 0}, {" 1", 2, 0},
    };
    for (const Case& c : cases) {
        // No case expects 99, so each one shows that the value is written, even on failure.
        uint8_t v = 99;
        EXPECT_EQ(parseHex8(c.text, &v), c.status8) << c.text;
        EXPECT_EQ(v, c.value8) << c.text;
    }
    uint16_t v16 = 0;
    EXPECT_EQ(parseHex16("0xFFFF", &v16), 0);
    EXPECT_EQ(v16, 0xFFFF);
    EXPECT_EQ(parseHex16("10000", &v16), 1);
    uint32_t v32 = 0;
    EXPECT_EQ(parseHex32("DEADbeef", &v32), 0);
    EXPECT_EQ(v32, 0xDEADBEEFu);
    EXPECT_EQ(parseHex32("123456789", &v32), 1);
    EXPECT_EQ(parseHex32("12z", &v32), 2);
    uint64_t v64 = 0;
    EXPECT_EQ(parseHex64("0xFFFFFFFFFFFFFFFF", &v64), 0);
    EXPECT_EQ(v64, UINT64_MAX);
    EXPECT_EQ(parseHex64("1FFFFFFFFFFFFFFFF", &v64), 1);
    EXPECT_EQ(parseHex64("xyz", &v64), 1);  // one failure status for both kinds
}

TEST(ConversionsTest, PrimitivesAndDeviceData) {
    char buf[32];
    EXPECT_EQ(uintToText(4294967295u, buf), 0);
    EXPECT_STREQ(buf, "4294967295");
    EXPECT_EQ(textLength("abc"), 3);
    trimCopy(buf, " \t mid dle \n");
    EXPECT_STREQ(buf, "mid dle");
    trimCopy(buf, " \t ");
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(highestBitIndex(1), 0);
    EXPECT_EQ(highestBitIndex(0x8000), 15);
    // Bits 4 to 7 are set here, and the highest one decides.
    EXPECT_EQ(highestBitIndex(0x00F0), 7);
    EXPECT_EQ(highestBitIndex(0), -1);

    const unsigned char be[8] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    EXPECT_EQ(beToCpu16(be), 0x1234u);
    EXPECT_EQ(beToCpu16b(be + 6), 0xDEF0u);
    EXPECT_EQ(beToCpu32(be), 0x12345678u);
    // Only the last four of the eight big-endian bytes make up the result.
    EXPECT_EQ(beToCpu64Low(be), 0x9ABCDEF0u);
    // Unlike its neighbours, this one takes the first byte as the low one.
    EXPECT_EQ(readU16(be), 0x3412u);
    const unsigned char three[] = {1, 2, 3};
    // 1 x 65536 + 2 x 256 + 3 = 66051.
    EXPECT_EQ(beBytesToU64(3, three), 66051u);
    // Nine bytes do not fit a 64-bit value, so the answer is 0, as it is for no bytes.
    EXPECT_EQ(beBytesToU64(9, be), 0u);
    EXPECT_EQ(beBytesToU64(0, be), 0u);
    EXPECT_EQ(beBytesToU64(8, be), 0x123456789ABCDEF0ULL);
    const unsigned char ff[] = {0xFF, 0xFF, 0xFE};
    EXPECT_TRUE(allBytesFF(ff, 2));
    EXPECT_FALSE(allBytesFF(ff, 3));
    // An empty range counts as false, not as trivially all FF, and so does a null pointer.
    EXPECT_FALSE(allBytesFF(ff, 0));
    EXPECT_FALSE(allBytesFF(nullptr, 2));
}

}  // namespace
