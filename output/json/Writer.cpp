#include "output/json/Writer.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "output/Output.h"
#include "output/TextFormat.h"

namespace json {

// ---- print helpers ----

int Writer::print(const char* text) {
    if (!text) return 0;
    appendOutputText(text);
    return static_cast<int>(std::strlen(text));
}

int Writer::printf(const char* format, ...) {
    if (!format) return 0;
    va_list args;
    va_start(args, format);
    const std::string text = formatText(format, args);
    va_end(args);
    appendOutputText(text.c_str());
    return static_cast<int>(text.size());
}

void Writer::putChar(char c) {
    char text[2] = {c, '\0'};
    if (c == '\0') return;  // "%c" of NUL adds nothing to a text
    appendOutputText(text);
}

void Writer::putChars(char c, int count) {
    for (int i = 0; i < count; ++i) putChar(c);
}

// ---- JSON text ----

namespace {

// Length of a well-formed UTF-8 sequence starting at p (at most n bytes
// available), or 0 when the bytes there are not one.
size_t utf8SequenceLength(const unsigned char* p, size_t n) {
    unsigned char b = p[0];
    size_t len;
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
    for (size_t i = 2; i < len; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF) return 0;
    return len;
}

}  // namespace

std::string JWriter::quote(const std::string& text) {
    const char* s = text.c_str();  // the text ends at its first NUL
    const size_t n = std::strlen(s);
    const unsigned char* u = reinterpret_cast<const unsigned char*>(s);
    std::string out;
    out.reserve(n + 2);
    out += '"';
    for (size_t i = 0; i < n;) {
        unsigned char c = u[i];
        char esc[8];
        switch (c) {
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
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else {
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
    return out;
}

void JWriter::printTabs() { putChars('\t', m_depth); }

void JWriter::write(const Object& object) {
    if (object.empty()) {
        print("{}");
        return;
    }
    const int depthBefore = m_depth;
    print("{\n");
    ++m_depth;
    bool printed = false;
    for (Object::const_iterator it = object.begin(); it != object.end(); ++it) {
        const std::string& name = it->name;
        if (name == "Legacy Message" || name == "Begin Table" || name == "End Table") continue;
        if (printed) {
            print(",");
            print("\n");
        }
        printTabs();
        std::string key = name;
        if (!key.empty() && key.back() == '&') key.pop_back();
        print(quote(key).c_str());
        print(" : ");
        write(it->element);
        printed = true;
    }
    if (printed) print("\n");
    m_depth = depthBefore;
    printTabs();
    print("}");
}

void JWriter::write(const Array& array) {
    if (array.empty()) {
        print("[]");
        return;
    }
    const int depthBefore = m_depth;
    print("[\n");
    ++m_depth;
    for (Array::const_iterator it = array.begin(); it != array.end();) {
        printTabs();
        write(*it);
        ++it;
        if (it != array.end()) print(",");
        print("\n");
    }
    m_depth = depthBefore;
    printTabs();
    print("]");
}

void JWriter::write(const String& string) { print(quote(string.value()).c_str()); }

void JWriter::write(const Number& number) {
    long value = number.value();
    if (value < 0) value = 255;
    printf("%ld", value);
}

void JWriter::write(const UnsignedNumber& number) { printf("%lld", static_cast<long long>(number.value())); }

void JWriter::write(const Boolean& boolean) { print(boolean.value() ? "true" : "false"); }

void JWriter::write(const Null&) { print("null"); }

void JWriter::write(const UnknownElement& element) { element.accept(static_cast<ConstVisitor&>(*this)); }

}  // namespace json
