// Stateless conversions: size and count texts for the tables, sizes typed
// on the command line into 512-byte blocks, strict hexadecimal option
// values, and readers of big-endian fields in device data.
#pragma once

#include <cstdint>

// ---- Text and number primitives ----

// Decimal digits of the value, NUL-terminated. Result 0.
int uintToText(unsigned int value, char* out);
// Characters before the NUL.
int textLength(const char* text);
// Copy of the input without leading and trailing white space.
void trimCopy(char* out, const char* in);
// Index 0..15 of the highest set bit; -1 for 0.
int highestBitIndex(unsigned short value);

// ---- Size and count texts ----

// "512 KiB", "976.562 MiB", "1.024 GB": mode 0 binary units, mode 1 decimal
// units; another mode writes nothing. The buffer needs 24 characters. Result 0.
int formatSizeKiB(unsigned long long sizeKiB, char* out, int mode);
// A drive's capacity as sold ("72.00 GB", "1.00 TB"). Result 0. A sector
// size that is not positive gives "0.00 GB".
int formatMarketedCapacity(unsigned long long sectors, char* out, int sectorSize);
// Short size text with one SI letter ("999B", "1.23MB", "123MB"); point is
// the decimal point text (null for "."). room bounds the text when positive.
char* formatSizeSI(char* out, int room, unsigned long long bytes, const char* point);
// The value grouped by three digits ("1,234,567"); separator null for ",".
char* formatThousands(char* out, int size, unsigned long long value, const char* separator);
// "%u" of the value; -1 when size is not positive.
int formatUnsigned(char* out, int size, unsigned int value);
// A 128-bit little-endian counter for a 64-byte buffer: the count with
// thousands separators and, for a non-zero unit size, " [<SI size>]" when
// count x unit fits in 64 bits. A count of 2^64 or more is written as "~"
// and its full decimal value with separators, without a size part.
char* formatCount128(char* out, const unsigned char count[16], unsigned int unitSize);

// ---- Sizes typed on the command line ----

// Status of parseDecimalSize and sizeToBlocks.
enum {
    kSizeOk = 0,
    kSizeTooLarge = 1,   // the value, or its block count, does not fit in signed 64 bits
    kSizeBadUnit = 2,    // sizeToBlocks: unit code outside 0..7
};

// Reads "n" or "n.m": *whole = n, *fraction = m in thousandths ("5" 500,
// "25" 250, "05" 50, "125" 125; digits past the third are cut).
// Returns kSizeOk, or kSizeTooLarge when n does not fit in signed 64 bits;
// the caller must refuse the size then (the outputs are not meaningful).
int parseDecimalSize(const char* text, long long* whole, int* fraction);

// Unit codes: 0 KB, 1 KiB, 2 MB, 3 MiB, 4 GB, 5 GiB, 6 TB, 7 TiB.
// *blocks = whole x blocks-per-unit, plus fraction x blocks-per-unit / 1000
// when hasFraction. Returns kSizeOk; kSizeTooLarge when the block count does
// not fit in signed 64 bits, kSizeBadUnit for an unknown unit code; on
// either refusal *blocks is left untouched and the caller must refuse the size.
int sizeToBlocks(int unit, long long whole, int fraction, bool hasFraction, long long* blocks);

// ---- Strict hexadecimal ----
// At most 2, 4, 8 or 16 hex digits after an optional "0x"/"0X". Result 0
// success, 1 too many digits, 2 a character that is not a hex digit (1 for
// parseHex64). On failure the partial value is left in *value.
int parseHex8(const char* text, uint8_t* value);
int parseHex16(const char* text, uint16_t* value);
int parseHex32(const char* text, uint32_t* value);
int parseHex64(const char* text, uint64_t* value);

// ---- Device data ----
uint32_t beToCpu16(const void* p);
uint32_t beToCpu16b(const void* p);
uint32_t beToCpu32(const void* p);
// The big-endian 32-bit value of bytes 4..7 of an 8-byte field.
uint32_t beToCpu64Low(const void* p);
// Host (little-endian) order.
uint16_t readU16(const void* p);
// Big-endian value of n bytes, n from 1 to 8; 0 otherwise.
uint64_t beBytesToU64(int n, const void* p);
// True when n >= 1 and all n bytes are 0xFF.
bool allBytesFF(const void* p, int n);
