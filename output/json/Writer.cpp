/*
 * Passes pieces of text to the output sink and renders a document as tab-indented JSON. A public
 * JsonWriter write enters writeWhole, which clears m_text, lets the append overloads fill it and
 * then hands it to the sink in one call. A nested element travels through accept, visit and write
 * back into writeWhole, where m_writing makes it join the text under way. The appends share
 * m_depth for indentation, and strings and keys both take their quotes and escapes from quoteInto.
 */
#include "output/json/Writer.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "output/Output.h"
#include "output/TextFormat.h"

namespace json {

// ---- print helpers ----

int Writer::print(const char* text) {
    if (!text) return 0;
    const size_t n = std::strlen(text);
    appendOutputText(text, n);
    return static_cast<int>(n);
}

// The search for a NUL stays within length, so the text needs no terminator. The result is the
// length after the cut: "ab\0cd" with length 5 prints and returns 2.
int Writer::print(const char* text, size_t length) {
    if (!text) return 0;
    const void* nul = std::memchr(text, '\0', length);
    if (nul) length = static_cast<size_t>(static_cast<const char*>(nul) - text);
    appendOutputText(text, length);
    return static_cast<int>(length);
}

// The arguments are formatted into a string first, so the text has no fixed buffer to fit. The
// result is the length of the formatted text.
int Writer::printf(const char* format, ...) {
    if (!format) return 0;
    va_list args;
    va_start(args, format);
    const std::string text = formatText(format, args);
    va_end(args);
    print(text);
    return static_cast<int>(text.size());
}

void Writer::putChar(char c) {
    if (c == '\0') return;  // "%c" of NUL adds nothing to a text
    appendOutputText(&c, 1);
}

// Long runs go out in pieces of at most 64 from one filled buffer: a count of 150 is sent as 64,
// 64 and 22. A zero or negative count prints nothing, so callers may pass a computed width
// unchecked.
void Writer::putChars(char c, int count) {
    if (c == '\0' || count <= 0) return;
    char run[64];
    std::memset(run, c, sizeof run);
    while (count > 0) {
        const int piece = count < static_cast<int>(sizeof run) ? count : static_cast<int>(sizeof run);
        appendOutputText(run, static_cast<size_t>(piece));
        count -= piece;
    }
}

// ---- JSON text ----

namespace {

// Length of a well-formed UTF-8 sequence starting at p (at most n bytes
// available), or 0 when the bytes there are not one.
size_t utf8SequenceLength(const unsigned char* p, size_t n) {
    // The first byte is read before n is looked at, so n must be at least 1.
    unsigned char b = p[0];
    size_t len;
    // The bounds of the second byte depend on the first: they shut out overlong forms (E0 80 80
    // fails because 80 is below A0), surrogates (ED A0 80) and values above U+10FFFF (F4 90 80
    // 80).
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) len = 2;
    else if (b == 0xE0) { len = 3; lo = 0xA0; }
    else if (b >= 0xE1 && b <= 0xEC) len = 3;
    else if (b == 0xED) { len = 3; hi = 0x9F; }
    else if (b >= 0xEE && b <= 0xEF) len = 3;
    else if (b == 0xF0) { len = 4; lo = 0x90; }
    else if (b >= 0xF1 && b <= 0xF3) len = 4;
    else if (b == 0xF4) { len = 4; hi = 0x8F; }
    else return 0;
    if (n < len) return 0;
    if (p[1] < lo || p[1] > hi) return 0;
    // The second byte has been tested against its own bounds; the third and fourth take the full
    // continuation range.
    for (size_t i = 2; i < len; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF) return 0;
    return len;
}

// Bytes that stand for themselves inside a JSON string: printable ASCII
// but the quote and the backslash.
struct PlainJsonBytes {
    bool plain[256];
    constexpr PlainJsonBytes() : plain() {
        // The range includes 0x7F, which JSON allows unescaped. Bytes from 0x80 up stay false so
        // that quoteInto checks them as UTF-8.
        for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
    }
    constexpr bool operator[](unsigned char c) const { return plain[c]; }
};
constexpr PlainJsonBytes kPlainJsonByte;

}  // namespace

std::string JsonWriter::quote(const std::string& text) {
    std::string out;
    quoteInto(out, text.data(), text.size());
    return out;
}

void JsonWriter::quoteInto(std::string& out, const char* s, size_t n) {
    const unsigned char* u = reinterpret_cast<const unsigned char*>(s);
    out += '"';
    for (size_t i = 0; i < n;) {
        // A run of characters that stand for themselves goes in at once.
        size_t plain = i;
        while (plain < n && kPlainJsonByte[u[plain]]) ++plain;
        if (plain > i) {
            out.append(s + i, plain - i);
            i = plain;
            continue;
        }
        unsigned char c = u[i];
        char esc[8];
        switch (c) {
            // Setting n to i ends the loop at its own test, so the closing quote below is still
            // added.
            case '\0': n = i; continue;  // the text ends at its first NUL
            case '"': out += "\\\""; ++i; continue;
            case '\\': out += "\\\\"; ++i; continue;
            case '\b': out += "\\b"; ++i; continue;
            case '\f': out += "\\f"; ++i; continue;
            case '\n': out += "\\n"; ++i; continue;
            case '\r': out += "\\r"; ++i; continue;
            case '\t': out += "\\t"; ++i; continue;
            default: break;
        }
        if (c < 0x20) {
            // Other control characters have no short form.
            std::snprintf(esc, sizeof esc, "\\u%04X", c);
            out += esc;
            ++i;
        } else {
            // Only bytes from 0x80 up get here: the plain run, the switch and the control test
            // have taken the rest. Passing n - i keeps a sequence cut off by the end of the text
            // from being read past it.
            size_t len = utf8SequenceLength(u + i, n - i);
            if (len) {
                out.append(s + i, len);
                i += len;
            } else {
                // A byte that is not UTF-8 (firmware texts are often Latin-1)
                // is shown as the character of the same number.
                std::snprintf(esc, sizeof esc, "\\u%04X", c);
                out += esc;
                ++i;
            }
        }
    }
    out += '"';
}

// The outermost write builds the whole text, then hands it on; a write
// reached from inside another (a writer's own visit) joins its text.
template <typename X>
void JsonWriter::writeWhole(const X& value) {
    // A nested value must neither clear m_text nor hand it on, as the outer value is still half
    // built in it.
    if (m_writing) {
        append(value);
        return;
    }
    m_writing = true;
    m_text.clear();
    append(value);
    // The flag is lowered once the text is complete, so that the next outermost write starts
    // afresh.
    m_writing = false;
    takeOutputText(m_text);
}

void JsonWriter::write(const Object& object) { writeWhole(object); }
void JsonWriter::write(const Array& array) { writeWhole(array); }
void JsonWriter::write(const String& string) { writeWhole(string); }
void JsonWriter::write(const Number& number) { writeWhole(number); }
void JsonWriter::write(const UnsignedNumber& number) { writeWhole(number); }
void JsonWriter::write(const Boolean& boolean) { writeWhole(boolean); }
void JsonWriter::write(const Null& null) { writeWhole(null); }
void JsonWriter::write(const UnknownElement& element) { writeWhole(element); }

namespace {

// Member names the JSON text leaves out.
bool isHiddenName(const std::string& name) {
    // The length picks the one name worth comparing. A new hidden name needs a case with its exact
    // length, or it will be printed.
    switch (name.size()) {
        case 14: return name == "Legacy Message";
        case 11: return name == "Begin Table";
        case 9: return name == "End Table";
        default: return false;
    }
}

}  // namespace

void JsonWriter::append(const Object& object) {
    if (object.empty()) {
        m_text += "{}";
        return;
    }
    const int depthBefore = m_depth;
    m_text += "{\n";
    ++m_depth;
    // Set once a member has been printed. The comma goes before the second and later printed
    // members, since a hidden member at the end would otherwise leave a comma with nothing after
    // it.
    bool printed = false;
    for (Object::const_iterator it = object.begin(); it != object.end(); ++it) {
        const std::string& name = it->name;
        if (isHiddenName(name)) continue;
        if (printed) m_text += ",\n";
        appendTabs();
        size_t keyLength = name.size();
        // One trailing "&" is a mark for the listing and is left out of the key: "Size&" becomes
        // "Size", and "A&&" becomes "A&".
        if (keyLength > 0 && name[keyLength - 1] == '&') --keyLength;
        quoteInto(m_text, name.data(), keyLength);
        m_text += " : ";
        append(it->element);
        printed = true;
    }
    // With hidden members only, the line feed after the opening brace is the only one, and the
    // closing brace follows on the next line.
    if (printed) m_text += '\n';
    m_depth = depthBefore;
    appendTabs();
    m_text += '}';
}

void JsonWriter::append(const Array& array) {
    if (array.empty()) {
        m_text += "[]";
        return;
    }
    const int depthBefore = m_depth;
    m_text += "[\n";
    ++m_depth;
    for (Array::const_iterator it = array.begin(); it != array.end();) {
        appendTabs();
        append(*it);
        ++it;
        // Array elements are not filtered, so looking ahead for the end is enough to place commas.
        // At depth 0 the values 1 and 2 give "[", a tab and "1,", a tab and "2", then "]", each on
        // its own line.
        if (it != array.end()) m_text += ',';
        m_text += '\n';
    }
    m_depth = depthBefore;
    appendTabs();
    m_text += ']';
}

void JsonWriter::append(const String& string) { quoteInto(m_text, string.value().data(), string.value().size()); }

void JsonWriter::append(const Number& number) {
    long value = number.value();
    // Negative values are replaced before they are formatted: -1 is written as 255.
    if (value < 0) value = 255;
    char digits[24];
    // to_chars writes no terminating NUL, so the text is taken by its length. A 64-bit value needs
    // at most 20 characters, sign included.
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    m_text.append(digits, static_cast<size_t>(end.ptr - digits));
}

void JsonWriter::append(const UnsignedNumber& number) {
    char digits[24];
    const std::to_chars_result end =
        std::to_chars(digits, digits + sizeof digits, static_cast<long long>(number.value()));
    m_text.append(digits, static_cast<size_t>(end.ptr - digits));
}

void JsonWriter::append(const Boolean& boolean) { m_text += boolean.value() ? "true" : "false"; }

void JsonWriter::append(const Null&) { m_text += "null"; }

}  // namespace json
