/*
 * Converts sizes, counters and raw device bytes to and from the forms the program prints or
 * computes with. The formatters write into buffers supplied by the caller; some take a size limit,
 * while the sprintf-based ones rely on the caller to provide enough room. On the input side,
 * parseDecimalSize yields a whole part and thousandths in the form sizeToBlocks takes, and the hex
 * parsers share one template. The functions keep no state between calls, and the tables at the top
 * are constant.
 */
#include "output/Conversions.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Indexed by how many times a KiB value was divided by 1024, so entry 0 is the undivided unit.
const char* const kBinaryUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB", "ZiB", "YiB"};
const char* const kDecimalUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};
// Indexed by the power of 1000 reached in formatSizeSI. The blank at 0 is a placeholder, since
// plain bytes are printed by a separate branch.
const char kSiLetters[] = " KMGTP";

// Blocks of 512 bytes per unit, indexed by the unit code of sizeToBlocks.
const long long kBlocksPerUnit[] = {
    2LL, 2LL, 2000LL, 2048LL, 2000000LL, 1LL << 21, 2000000000LL, 1LL << 31,
};

// Drives whose marketed size is fixed by their sector count.
struct FixedCapacity {
    // Compared for an exact match, without regard to the sector size.
    unsigned long long sectors;
    float gigabytes;
};
const FixedCapacity kFixedCapacities[] = {
    {71132960ULL, 36.0f}, {143374738ULL, 72.0f}, {286749488ULL, 146.0f}, {585937500ULL, 300.0f},
};
const unsigned long long kIdemaMaxSectors = 15628053168ULL;
const unsigned long long kIdema4kMaxSectors = 1953506646ULL;
// The IDEMA rule counts 50 GB as 97,696,368 sectors of 512 bytes, which is this many bytes.
// Keeping it in bytes lets the same constant serve 4096-byte sectors, where it gives 12,212,046.
const unsigned long long kIdemaBaseBytes = 50020540416ULL;
const unsigned long long kIdemaStepBytes = 1000194048ULL;

// Appends to out at *pos while room is left (room counts the NUL).
void appendText(char* out, int room, int* pos, const char* text) {
    while (*text && *pos + 1 < room) out[(*pos)++] = *text++;
    // Ends the text even when nothing was appended. At most room - 1 characters are stored, so
    // this position is free unless pos was already at room.
    if (*pos < room) out[*pos] = '\0';
}

// Decimal digits of a 128-bit value.
void u128ToText(unsigned __int128 value, char* out) {
    // The largest 128-bit value has 39 digits, so 48 leaves space to spare.
    char digits[48];
    int n = 0;
    // Testing after the first digit makes zero come out as "0" and not as an empty string. Digits
    // arrive lowest first and are reversed below.
    do {
        digits[n++] = static_cast<char>('0' + static_cast<int>(value % 10));
        value /= 10;
    } while (value != 0);
    for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
    out[n] = '\0';
}

// Groups a digit string by three from the right into out (size counts the NUL).
void groupDigits(char* out, int size, const char* digits, const char* separator) {
    if (size <= 0) return;
    int length = static_cast<int>(std::strlen(digits));
    // The leading group takes the odd digits so that the rest divide by three: "1234567" has
    // length 7, so it starts with "1" and goes on with ",234" and ",567".
    int first = length % 3 ? length % 3 : 3;
    int pos = 0;
    for (int i = 0; i < first && pos + 1 < size; ++i) out[pos++] = digits[i];
    out[pos] = '\0';
    for (int i = first; i < length && size - pos >= 2; i += 3) {
        int written = std::snprintf(out + pos, static_cast<size_t>(size - pos), "%s%.3s", separator, digits + i);
        if (written < 0) break;
        // snprintf returns the length it wanted, not what fitted. On a cut group pos moves to the
        // closing NUL instead, which leaves less than two bytes and ends the loop.
        pos += written < size - pos ? written : size - pos - 1;
    }
}

// Value is updated digit by digit, so after an error it holds what was read so far: "1ff" with
// width 2 leaves 0x1f and returns 1. Null, empty text and a bare "0x" give 0 with success.
template <typename U>
int parseHex(const char* text, U* value, int width, int badCharStatus) {
    U result = 0;
    *value = 0;
    if (text == nullptr) return 0;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
    for (int i = 0; text[i] != '\0'; ++i) {
        // Leading zeros count towards the width but the 0x prefix does not, so "0x0001" is too
        // long for two digits.
        if (i > width - 1) return 1;
        char c = text[i];
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return badCharStatus;
        }
        // At most width digits are taken, so the value always fits in U.
        result = static_cast<U>((result << 4) | digit);
        *value = result;
    }
    return 0;
}

const unsigned char* bytes(const void* p) { return static_cast<const unsigned char*>(p); }

}  // namespace

// Needs up to 11 bytes in out: ten digits and the NUL.
int uintToText(unsigned int value, char* out) {
    std::sprintf(out, "%u", value);
    return 0;
}

int textLength(const char* text) { return text ? static_cast<int>(std::strlen(text)) : 0; }

void trimCopy(char* out, const char* in) {
    if (out == nullptr) return;
    out[0] = '\0';
    if (in == nullptr) return;
    while (*in && std::isspace(static_cast<unsigned char>(*in))) ++in;
    // Measured after the leading blanks are skipped. Blanks inside the text stay, so "  a b "
    // becomes "a b".
    size_t n = std::strlen(in);
    while (n > 0 && std::isspace(static_cast<unsigned char>(in[n - 1]))) --n;
    std::memmove(out, in, n);
    out[n] = '\0';
}

// For 0x0900 the result is 11; zero has no set bit and gives -1.
int highestBitIndex(unsigned short value) {
    for (int bit = 15; bit >= 0; --bit) {
        if (value & (1u << bit)) return bit;
    }
    return -1;
}

// Mode 0 prints binary units and mode 1 decimal ones. Any other mode leaves out untouched and
// still returns 0, so the caller must not print it then.
int formatSizeKiB(unsigned long long sizeKiB, char* out, int mode) {
    if (mode == 0) {
        float x = static_cast<float>(sizeKiB);
        int unit = 0;
        int pos = 0;
        while (x >= 1024.0f) {
            ++unit;
            // Dividing stops below 1024 squared so that the final step can split x into whole and
            // fraction. For 1536 KiB, whole is 1 and rest is 512, giving "1.500 MiB". Even the
            // largest input stops at ZiB, inside the unit table.
            if (x >= 1048576.0f) {
                x /= 1024.0f;
                continue;
            }
            // Three fraction digits of x / 1024.
            unsigned long long whole = static_cast<unsigned long long>(x) / 1024;
            float rest = x - static_cast<float>(whole * 1024);
            unsigned thousandths = static_cast<unsigned>(1000.0f * rest / 1024.0f);
            pos = std::sprintf(out, "%llu.%03u ", whole, thousandths);
            break;
        }
        // Below 1024 the integer itself is printed, with no fraction.
        if (unit == 0) pos = std::sprintf(out, "%llu ", sizeKiB);
        std::strcpy(out + pos, kBinaryUnits[unit]);
    } else if (mode == 1) {
        // The size in decimal kilobytes; 128 bits so that x 1024 cannot wrap.
        unsigned __int128 v = static_cast<unsigned __int128>(sizeKiB) * 1024 / 1000;
        int unit = 0;
        int pos = 0;
        while (v >= 1000) {
            ++unit;
            if (v <= 999999) {
                unsigned long long whole = static_cast<unsigned long long>(v / 1000);
                unsigned rest = static_cast<unsigned>(v % 1000);
                pos = std::sprintf(out, "%llu.", whole);
                // Long division, one digit a round, stopping when nothing remains. A v of 1050 has
                // rest 50, which gives 0 and then 5, so "1.05 MB"; a v of 2000 still gets one
                // digit, "2.0 MB".
                for (int i = 0; i < 3; ++i) {
                    rest *= 10;
                    out[pos++] = static_cast<char>('0' + rest / 1000);
                    rest %= 1000;
                    if (rest == 0) break;
                }
                out[pos++] = ' ';
                break;
            }
            v /= 1000;
        }
        if (unit == 0) pos = std::sprintf(out, "%llu ", static_cast<unsigned long long>(v));
        std::strcpy(out + pos, kDecimalUnits[unit]);
    }
    return 0;
}

// Zero sectors or a sector size that is not positive fall through to "0.00 GB", unless the count
// is in the fixed table.
int formatMarketedCapacity(unsigned long long sectors, char* out, int sectorSize) {
    float gigabytes = 0.0f;
    bool fixed = false;
    for (const FixedCapacity& f : kFixedCapacities) {
        if (sectors == f.sectors) {
            gigabytes = f.gigabytes;
            fixed = true;
        }
    }
    if (!fixed && sectors != 0 && sectorSize > 0) {
        unsigned long long size = static_cast<unsigned long long>(sectorSize);
        // Plain bytes / 10^9; 128 bits so that the product cannot wrap.
        unsigned long long plain =
            static_cast<unsigned long long>(static_cast<unsigned __int128>(sectors) * size / 1000000000ULL);
        unsigned long long base = kIdemaBaseBytes / size;
        unsigned long long step = kIdemaStepBytes / size;
        if (sectors > kIdemaMaxSectors || (size == 4096 && sectors > kIdema4kMaxSectors)) {
            gigabytes = static_cast<float>(plain);
        } else if (step == 0 || sectors < base) {
            // Below the IDEMA base (or an unusual sector size) the rule would
            // run below zero: small drives show their plain decimal size.
            gigabytes = static_cast<float>(plain);
        } else {
            // With 512-byte sectors base is 97,696,368 and step is 1,953,504. A drive of
            // 1,953,525,168 sectors is 950 steps above the base, so it counts as 1000 GB and is
            // printed as "1.00 TB".
            gigabytes = static_cast<float>((sectors - base) / step + 50);
        }
    }
    int unit = 2;  // "GB"
    // The unit limit keeps the index on the last entry of the table.
    while (gigabytes >= 1000.0f && unit < 7) {
        gigabytes /= 1000.0f;
        ++unit;
    }
    std::sprintf(out, "%.2f %s", static_cast<double>(gigabytes), kDecimalUnits[unit]);
    return 0;
}

// Prints about three significant digits, cut and not rounded: 1234567 gives "1.23MB" and 12345
// gives "12.3KB". A room of zero or less is taken to mean a buffer of 32 bytes.
char* formatSizeSI(char* out, int room, unsigned long long bytes, const char* point) {
    if (point == nullptr) point = ".";
    size_t limit = room > 0 ? static_cast<size_t>(room) : 32;
    unsigned long long divisor = 1;
    int index = 0;
    // Leaves divisor at the largest power of 1000 not above bytes, up to 10^15. Stopping at index
    // 5 also keeps e from overflowing.
    for (unsigned long long e = 1000; index < 5 && bytes >= e; e *= 1000) {
        divisor = e;
        ++index;
    }
    if (index == 0) {
        std::snprintf(out, limit, "%uB", static_cast<unsigned>(bytes));
        return out;
    }
    unsigned long long q = bytes / divisor;
    unsigned long long r = bytes % divisor;
    char letter = kSiLetters[index];
    if (q >= 100) {
        std::snprintf(out, limit, "%llu%cB", q, letter);
    } else if (q >= 10) {
        std::snprintf(out, limit, "%llu%s%llu%cB", q, point, r * 10 / divisor, letter);
    } else {
        // The two-digit padding keeps the zero in 1050 bytes, where the fraction is 5 and must
        // read "1.05KB".
        std::snprintf(out, limit, "%llu%s%02llu%cB", q, point, r * 100 / divisor, letter);
    }
    return out;
}

char* formatThousands(char* out, int size, unsigned long long value, const char* separator) {
    if (separator == nullptr) separator = ",";
    char digits[24];
    std::snprintf(digits, sizeof(digits), "%llu", value);
    groupDigits(out, size, digits, separator);
    return out;
}

// Returns the length the full number needs, so a result of size or more means the text was cut.
int formatUnsigned(char* out, int size, unsigned int value) {
    if (size <= 0) return -1;
    return std::snprintf(out, static_cast<size_t>(size), "%u", value);
}

// The buffer out must hold 64 bytes. The count is stored lowest byte first, which is why both
// loops run downwards. A count of 2000 with unit size 1000 gives "2,000 [2.00MB]".
char* formatCount128(char* out, const unsigned char count[16], unsigned int unitSize) {
    const int kRoom = 64;
    unsigned long long low = 0;
    unsigned long long high = 0;
    for (int i = 7; i >= 0; --i) low = (low << 8) | count[i];
    for (int i = 15; i >= 8; --i) high = (high << 8) | count[i];
    if (high == 0) {
        formatThousands(out, 48, low, ",");
        // The comparison keeps low * unitSize from wrapping; when it fails, the count is printed
        // without the bracketed size.
        if (unitSize != 0 && low != 0 && low < UINT64_MAX / unitSize) {
            int pos = static_cast<int>(std::strlen(out));
            appendText(out, kRoom, &pos, " [");
            if (kRoom - pos > 1) {
                formatSizeSI(out + pos, kRoom - pos, low * unitSize, nullptr);
                pos += static_cast<int>(std::strlen(out + pos));
            }
            appendText(out, kRoom, &pos, "]");
        }
        return out;
    }
    // Counters past 64 bits: the full value, marked as beyond the usual range.
    char digits[48];
    u128ToText((static_cast<unsigned __int128>(high) << 64) | low, digits);
    out[0] = '~';
    groupDigits(out + 1, kRoom - 1, digits, ",");
    return out;
}

int parseDecimalSize(const char* text, long long* whole, int* fraction) {
    *whole = 0;
    *fraction = 0;
    if (text == nullptr) return kSizeOk;
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // Accumulated as a magnitude; the limit allows LLONG_MIN for a negative text.
    unsigned long long magnitude = 0;
    const unsigned long long limit = negative ? 9223372036854775808ULL : 9223372036854775807ULL;
    for (; *p >= '0' && *p <= '9'; ++p) {
        unsigned digit = static_cast<unsigned>(*p - '0');
        // Tests before multiplying, so magnitude never passes the limit. On this return whole and
        // fraction are both still 0.
        if (magnitude > (limit - digit) / 10) return kSizeTooLarge;
        magnitude = magnitude * 10 + digit;
    }
    // Converting magnitude - 1 and then subtracting 1 reaches LLONG_MIN without casting 2^63,
    // which a signed value cannot hold.
    if (negative) {
        *whole = magnitude == 0 ? 0 : -static_cast<long long>(magnitude - 1) - 1;
    } else {
        *whole = static_cast<long long>(magnitude);
    }

    const char* dot = std::strchr(text, '.');
    if (dot == nullptr) return kSizeOk;
    // Thousandths: one digit x100, two x10, three as they are; further digits are cut.
    int value = 0;
    int taken = 0;
    for (const char* q = dot + 1; *q >= '0' && *q <= '9' && taken < 3; ++q, ++taken) value = value * 10 + (*q - '0');
    // Pads short fractions to thousandths: ".5" goes from 5 to 500 and ".05" from 5 to 50. A dot
    // without digits stays 0.
    for (int i = taken; i < 3 && taken > 0; ++i) value *= 10;
    *fraction = value;
    return kSizeOk;
}

// Writes blocks only on success. For unit 5, whole 1 and fraction 500 give 2097152 + 1048576 =
// 3145728 blocks.
int sizeToBlocks(int unit, long long whole, int fraction, bool hasFraction, long long* blocks) {
    if (unit < 0 || unit > 7) return kSizeBadUnit;
    long long perUnit = kBlocksPerUnit[unit];
    long long result;
    if (__builtin_mul_overflow(whole, perUnit, &result)) return kSizeTooLarge;
    if (hasFraction) {
        long long part;
        if (__builtin_mul_overflow(static_cast<long long>(fraction), perUnit, &part)) return kSizeTooLarge;
        // Dividing after the multiplication keeps the precision; a partial block is dropped.
        part /= 1000;
        if (__builtin_add_overflow(result, part, &result)) return kSizeTooLarge;
    }
    *blocks = result;
    return kSizeOk;
}

int parseHex8(const char* text, uint8_t* value) { return parseHex(text, value, 2, 2); }
int parseHex16(const char* text, uint16_t* value) { return parseHex(text, value, 4, 2); }
int parseHex32(const char* text, uint32_t* value) { return parseHex(text, value, 8, 2); }
// Uses status 1 for a bad character as well, so callers cannot tell it from too many digits.
int parseHex64(const char* text, uint64_t* value) { return parseHex(text, value, 16, 1); }

uint32_t beToCpu16(const void* p) { return (static_cast<uint32_t>(bytes(p)[0]) << 8) | bytes(p)[1]; }
uint32_t beToCpu16b(const void* p) { return beToCpu16(p); }

// Reads byte by byte, so neither the host's byte order nor alignment matters. The casts keep the
// shift by 24 out of signed arithmetic.
uint32_t beToCpu32(const void* p) {
    const unsigned char* b = bytes(p);
    return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
           (static_cast<uint32_t>(b[2]) << 8) | b[3];
}

// Reads the last four of eight big-endian bytes; the upper half is ignored.
uint32_t beToCpu64Low(const void* p) { return beToCpu32(bytes(p) + 4); }

// Copies in the host's own byte order, without swapping; memcpy allows an unaligned p.
uint16_t readU16(const void* p) {
    uint16_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

uint64_t beBytesToU64(int n, const void* p) {
    // A bad length or null pointer gives 0, which looks the same as a field of zero bytes.
    if (n < 1 || n > 8 || p == nullptr) return 0;
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | bytes(p)[i];
    return v;
}

bool allBytesFF(const void* p, int n) {
    // An empty range counts as false, so true means at least one byte was checked.
    if (p == nullptr || n < 1) return false;
    for (int i = 0; i < n; ++i) {
        if (bytes(p)[i] != 0xFF) return false;
    }
    return true;
}
