/*
 * Formats printf-style text into caller buffers or strings, and blanks control characters in text
 * for listings. The Formatter handles the common conversions in one pass and gives up with -1 on
 * the rest. formatText and formatCInto then start again with vsnprintf, which works because the
 * Formatter reads only a copy of the arguments. formatCText builds on formatCInto with a fixed
 * stage buffer. The control character functions stand apart and share one test, so that they agree
 * on what gets replaced.
 */
#include "output/TextFormat.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The formatting of formatCommon: one pass over the format, each piece
// written straight to its place in the output.
class Formatter {
public:
    Formatter(char* out, size_t capacity) : m_out(out), m_capacity(capacity) {}

    // Works on a copy of args, so that after a -1 the caller can still hand the same args to
    // vsnprintf. By then out may hold part of the text, which the caller has to overwrite.
    long format(const char* format, va_list args, bool* holdsNul) {
        va_list ap;
        va_copy(ap, args);
        const bool done = run(format, ap);
        va_end(ap);
        if (holdsNul) *holdsNul = m_holdsNul;
        return done ? static_cast<long>(m_total) : -1;
    }

private:
    // Every byte counts towards the whole length; those that fit are written.
    void put(const char* text, size_t n) {
        // m_total takes the full n before the cut. With capacity 10, 8 bytes used and a piece of
        // 5, two bytes are written while the total grows to 13.
        m_total += n;
        if (n > m_capacity - m_used) n = m_capacity - m_used;
        char* at = m_out + m_used;
        m_used += n;
        // Most pieces are a few bytes: they are copied here, without a call.
        if (n <= 8) {
            for (size_t i = 0; i < n; ++i) at[i] = text[i];
            return;
        }
        std::memcpy(at, text, n);
    }
    void pad(char c, long n) {
        // Callers pass width minus length without checking it, so a text wider than its field
        // arrives here as a negative count and gets no padding.
        if (n <= 0) return;
        size_t count = static_cast<size_t>(n);
        m_total += count;
        if (count > m_capacity - m_used) count = m_capacity - m_used;
        std::memset(m_out + m_used, c, count);
        m_used += count;
    }

    struct Directive {
        bool left = false, plus = false, space = false, alternate = false, zero = false;
        long width = 0;
        // -1 means that no precision was given, which differs from 0: "%.0d" of 0 prints nothing,
        // "%d" of 0 prints "0".
        long precision = -1;
    };

    // A width or precision; false for a positional argument ("%1$d") or a
    // number far beyond any line, which vsnprintf handles.
    static bool readNumber(const char*& p, long& value) {
        // Without any digits the result is 0 and true: a missing width is 0, and "%.d" has
        // precision 0. The limit is tested after every digit, so value cannot overflow.
        value = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + (*p - '0');
            if (value > 100000) return false;
            ++p;
        }
        return *p != '$';
    }

    bool run(const char* p, va_list& ap) {
        for (;;) {
            // strchrnul returns the terminating NUL when no '%' is left, so the text after the
            // last conversion is written by the same put before the loop ends.
            const char* percent = strchrnul(p, '%');
            put(p, static_cast<size_t>(percent - p));
            if (*percent == '\0') return true;
            p = percent + 1;
            Directive directive;
            // Flags may come in any order and may repeat. A leading '0' is taken here as a flag,
            // so "%05d" gives zero fill and width 5.
            for (;; ++p) {
                if (*p == '-') directive.left = true;
                else if (*p == '+') directive.plus = true;
                else if (*p == ' ') directive.space = true;
                else if (*p == '#') directive.alternate = true;
                else if (*p == '0') directive.zero = true;
                else break;
            }
            if (*p == '*') {
                const int w = va_arg(ap, int);
                directive.width = w;
                // A negative '*' width means left alignment in its absolute value. It is widened
                // to long before the negation, because the smallest int has no positive
                // counterpart as an int.
                if (w < 0) {
                    directive.left = true;
                    directive.width = -static_cast<long>(w);
                }
                ++p;
            } else if (!readNumber(p, directive.width)) {
                return false;
            }
            if (*p == '.') {
                ++p;
                if (*p == '*') {
                    const int prec = va_arg(ap, int);
                    // A negative '*' precision counts as none given.
                    directive.precision = prec < 0 ? -1 : prec;
                    ++p;
                } else if (!readNumber(p, directive.precision)) {
                    return false;
                }
            }
            int size = 0;  // -2 hh, -1 h, 0 int, 1 long, 2 long long, 3 size_t, 4 intmax_t, 5 ptrdiff_t
            if (*p == 'h') {
                size = p[1] == 'h' ? -2 : -1;
                p += p[1] == 'h' ? 2 : 1;
            } else if (*p == 'l') {
                size = p[1] == 'l' ? 2 : 1;
                p += p[1] == 'l' ? 2 : 1;
            } else if (*p == 'z') {
                size = 3;
                ++p;
            } else if (*p == 'j') {
                size = 4;
                ++p;
            } else if (*p == 't') {
                size = 5;
                ++p;
            }
            // For a format that ends inside a conversion this reads the NUL and steps past it. The
            // default case then returns false before p is read again.
            const char conversion = *p++;
            switch (conversion) {
                case 'd':
                case 'i': {
                    long long v;
                    switch (size) {
                        // Variable arguments narrower than int are passed as int, so they must be
                        // read as int and cut back afterwards: "%hhd" of 300 prints 44.
                        case -2: v = static_cast<signed char>(va_arg(ap, int)); break;
                        case -1: v = static_cast<short>(va_arg(ap, int)); break;
                        case 0: v = va_arg(ap, int); break;
                        case 1: v = va_arg(ap, long); break;
                        case 2: v = va_arg(ap, long long); break;
                        case 3: v = static_cast<long long>(va_arg(ap, size_t)); break;
                        case 4: v = va_arg(ap, std::intmax_t); break;
                        default: v = va_arg(ap, std::ptrdiff_t); break;
                    }
                    const bool negative = v < 0;
                    // Negating in unsigned arithmetic also covers the smallest long long, whose
                    // magnitude does not fit the signed type.
                    const unsigned long long magnitude =
                        negative ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
                    const char* sign = negative ? "-" : directive.plus ? "+" : directive.space ? " " : "";
                    integer(directive, magnitude, 10, false, sign);
                    break;
                }
                case 'u':
                case 'o':
                case 'x':
                case 'X': {
                    unsigned long long v;
                    switch (size) {
                        case -2: v = static_cast<unsigned char>(va_arg(ap, unsigned)); break;
                        case -1: v = static_cast<unsigned short>(va_arg(ap, unsigned)); break;
                        case 0: v = va_arg(ap, unsigned); break;
                        case 1: v = va_arg(ap, unsigned long); break;
                        case 2: v = va_arg(ap, unsigned long long); break;
                        case 3: v = va_arg(ap, size_t); break;
                        case 4: v = static_cast<unsigned long long>(va_arg(ap, std::uintmax_t)); break;
                        default: v = static_cast<unsigned long long>(va_arg(ap, std::ptrdiff_t)); break;
                    }
                    const unsigned base = conversion == 'u' ? 10 : conversion == 'o' ? 8 : 16;
                    integer(directive, v, base, conversion == 'X', "");
                    break;
                }
                case 'c': {
                    // "%lc" takes a wide character, and zero fill is not defined for characters,
                    // so both forms are left to vsnprintf.
                    if (size != 0 || directive.zero) return false;
                    const char c = static_cast<char>(va_arg(ap, int));
                    if (!directive.left) pad(' ', directive.width - 1);
                    // Noted even when the byte itself falls beyond the capacity. formatCInto only
                    // takes it as the signal to search for a NUL.
                    if (c == '\0') m_holdsNul = true;
                    put(&c, 1);
                    if (directive.left) pad(' ', directive.width - 1);
                    break;
                }
                case 's': {
                    if (size != 0 || directive.zero) return false;
                    const char* text = va_arg(ap, const char*);
                    if (!text) return false;
                    // With a precision, at most that many bytes are examined, so the text need not
                    // be NUL-terminated.
                    const size_t n = directive.precision < 0 ? std::strlen(text)
                                                        : strnlen(text, static_cast<size_t>(directive.precision));
                    if (!directive.left) pad(' ', directive.width - static_cast<long>(n));
                    put(text, n);
                    if (directive.left) pad(' ', directive.width - static_cast<long>(n));
                    break;
                }
                case '%':
                    // p is two past the percent sign only for a plain "%%". Anything in between,
                    // as in "%5%", goes to vsnprintf.
                    if (size != 0 || p != percent + 2) return false;
                    put("%", 1);
                    break;
                default:
                    return false;
            }
        }
    }

    // Lays out blanks, prefix, zeros, digits and trailing blanks in that order. For "%+06d" of 42
    // there are 2 digits and a body of 3, so "+" is followed by three fill zeros and "42", giving
    // "+00042".
    void integer(const Directive& directive, unsigned long long v, unsigned base, bool upper, const char* sign) {
        // The longest case is a 64-bit value in octal, with 22 digits. They are filled from the
        // back and no NUL is added.
        char digits[24];
        char* end = digits + sizeof digits;
        char* d = end;
        const char* alphabet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
        if (base == 10) {
            // A value of 0 produces no digits here. Its single "0" comes from the default
            // precision of 1 through the zeros below.
            for (unsigned long long rest = v; rest != 0; rest /= 10) *--d = static_cast<char>('0' + rest % 10);
        } else {
            const unsigned shift = base == 16 ? 4 : 3;
            // Bases 16 and 8 are powers of two, so a mask and a shift of 4 or 3 bits replace the
            // division.
            for (unsigned long long rest = v; rest != 0; rest >>= shift) *--d = alphabet[rest & (base - 1)];
        }
        long count = static_cast<long>(end - d);
        // Precision: the least number of digits (none for 0 with precision 0).
        long precision = directive.precision < 0 ? 1 : directive.precision;
        // '#' makes an octal number start with 0 by asking for one more digit: 8 has the digits
        // "10", so precision becomes 3 and prints "010". A 0 with default precision already prints
        // "0" and gets no second one.
        if (base == 8 && directive.alternate && count >= precision) precision = count + 1;
        const long zeros = precision > count ? precision - count : 0;
        const char* prefix = sign;
        // Replacing the sign loses nothing, since hexadecimal conversions pass an empty one. Zero
        // gets no "0x".
        if (base == 16 && directive.alternate && v != 0) prefix = upper ? "0X" : "0x";
        const long prefixLength = prefix[0] == '\0' ? 0 : prefix[1] == '\0' ? 1 : 2;
        const long body = prefixLength + zeros + count;
        // Left alignment or an explicit precision overrides the '0' flag: "%05.2d" of 7 is filled
        // with blanks, to "   07".
        const bool zeroFill = directive.zero && !directive.left && directive.precision < 0;
        if (!directive.left && !zeroFill) pad(' ', directive.width - body);
        put(prefix, static_cast<size_t>(prefixLength));
        if (zeroFill) pad('0', directive.width - body);
        pad('0', zeros);
        put(d, static_cast<size_t>(count));
        if (directive.left) pad(' ', directive.width - body);
    }

    char* m_out;
    size_t m_capacity;
    // Never exceeds m_capacity, so the subtraction m_capacity - m_used in put and pad cannot wrap
    // round. m_total has no such limit.
    size_t m_used = 0;
    size_t m_total = 0;
    bool m_holdsNul = false;
};

}  // namespace

long formatCommon(char* out, size_t capacity, const char* format, va_list args, bool* holdsNul) {
    return Formatter(out, capacity).format(format, args, holdsNul);
}

std::string formatText(const char* format, va_list args) {
    char stage[2048];
    const long fast = formatCommon(stage, sizeof stage, format, args);
    // A text of exactly 2048 bytes still fits, since formatCommon adds no NUL.
    if (fast >= 0 && static_cast<size_t>(fast) <= sizeof stage) return std::string(stage, static_cast<size_t>(fast));
    // The first vsnprintf uses up the list it is given, and args is needed again for the larger
    // buffer.
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(stage, sizeof stage, format, copy);
    va_end(copy);
    if (n < 0) return std::string();
    // Strictly less, because vsnprintf cuts off a character to make room for its NUL: a length of
    // 2048 already needs the larger buffer.
    if (static_cast<size_t>(n) < sizeof stage) return std::string(stage, static_cast<size_t>(n));
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), format, args);
    return std::string(big.data(), static_cast<size_t>(n));
}

size_t formatCInto(char* out, size_t size, const char* format, va_list args) {
    // Must come before size - 1, which would wrap round to a huge capacity.
    if (size == 0) return 0;
    bool holdsNul = false;
    const long fast = formatCommon(out, size - 1, format, args, &holdsNul);
    if (fast < 0) {
        va_list copy;
        va_copy(copy, args);
        std::vsnprintf(out, size, format, copy);
        va_end(copy);
        return std::strlen(out);
    }
    // fast is the length of the whole text, but only size - 1 bytes of it were written.
    const size_t length = std::min(static_cast<size_t>(fast), size - 1);
    // For "a%cb" with a 0 character, three bytes are written and the returned length is 1.
    return holdsNul ? strnlen(out, length) : length;
}

std::string formatCText(size_t size, const char* format, va_list args) {
    char stage[2048];
    // Keeps the writes inside stage, so the result has at most 2047 characters.
    if (size > sizeof stage) size = sizeof stage;
    return std::string(stage, formatCInto(stage, size, format, args));
}

namespace {
bool controlChar(char c, bool keepLineFeeds) {
    // Where char is signed, bytes from 0x80 up would be negative and pass as below 0x20. The cast
    // keeps the bytes of UTF-8 text from being blanked.
    const unsigned char u = static_cast<unsigned char>(c);
    // A NUL is left alone: the listing ends a text at it.
    return ((u != 0 && u < 0x20) || u == 0x7F) && !(keepLineFeeds && c == '\n');
}
}  // namespace

bool holdsControlChars(const std::string& text, bool keepLineFeeds) {
    for (char c : text)
        if (controlChar(c, keepLineFeeds)) return true;
    return false;
}

// Replaces byte for byte, so the length and the position of every other character stay the same.
// Tabs and carriage returns become blanks even with keepLineFeeds.
std::string shownText(const std::string& text, bool keepLineFeeds) {
    std::string shown(text);
    for (char& c : shown)
        if (controlChar(c, keepLineFeeds)) c = ' ';
    return shown;
}
