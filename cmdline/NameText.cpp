/*
 * Decides whether a name may be stored, stepping through its bytes. isStorableName judges ASCII
 * itself and hands a byte of 0x80 or above to utf8Sequence, whose result is the step to the next
 * character. The first failure rejects the whole name; an empty name passes.
 */
#include "cmdline/NameText.h"

namespace {

// Length of the well-formed UTF-8 sequence at text[i] (RFC 3629: no
// overlong forms, no surrogates, nothing above U+10FFFF), or 0.
size_t utf8Sequence(const std::string& text, size_t i)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(i);
    size_t length = 0;
    // After E0, a second byte of 80 to 9F would be overlong; after ED, A0 to BF would be a
    // surrogate, so ED A0 80 gives 0.
    unsigned char low = 0x80, high = 0xBF;   // bounds of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        if (b0 == 0xE0)
            low = 0xA0;
        else if (b0 == 0xED)
            high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        if (b0 == 0xF0)
            low = 0x90;
        else if (b0 == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // The length test comes first, so a sequence cut off by the end of the text is refused before
    // its absent bytes are read.
    if (i + length > text.size() || byte(i + 1) < low || byte(i + 1) > high)
        return 0;
    for (size_t k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
            return 0;
    // U+0080 to U+009F are control characters too.
    if (b0 == 0xC2 && byte(i + 1) <= 0x9F)
        return 0;
    return length;
}

}  // namespace

bool isStorableName(const std::string& name, NameChars rule)
{
    for (size_t i = 0; i < name.size();) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F || (rule == NameChars::AsciiWord && c == ' '))
                return false;
            ++i;
            continue;
        }
        if (rule == NameChars::AsciiWord)
            return false;
        const size_t length = utf8Sequence(name, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}
