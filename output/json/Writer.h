// The writer interface and its two simple implementations: indented JSON
// text and the silent writer. Writers print only through the print helpers,
// which hand their text to the output sink.
#pragma once

#include "output/json/Json.h"

namespace json {

class Writer {
public:
    virtual void write(const Object& object) = 0;
    virtual void write(const Array& array) = 0;
    virtual void write(const String& string) = 0;
    virtual void write(const Number& number) = 0;
    virtual void write(const UnsignedNumber& number) = 0;
    virtual void write(const Boolean& boolean) = 0;
    virtual void write(const Null& null) = 0;
    virtual void write(const UnknownElement& element) = 0;

    // Print helpers: every byte a writer produces passes through them. A
    // text ends at its first NUL byte.
    static int print(const char* text);
    static int print(const char* text, size_t length);
    static int print(const std::string& text) { return print(text.data(), text.size()); }
    static int printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void putChar(char c);
    static void putChars(char c, int count);

protected:
    ~Writer() {}
};

// A writer that is also the visitor of the values it writes: each visit hands
// the value to the write of its own type, so nested values reach the
// writer's own writes.
class VisitingWriter : public ConstVisitor, public Writer {
public:
    void visit(const Array& array) override { write(array); }
    void visit(const Object& object) override { write(object); }
    void visit(const Number& number) override { write(number); }
    void visit(const UnsignedNumber& number) override { write(number); }
    void visit(const String& string) override { write(string); }
    void visit(const Boolean& boolean) override { write(boolean); }
    void visit(const Null& null) override { write(null); }

protected:
    ~VisitingWriter() override {}
};

// Renders a document as tab-indented JSON text. The text of a value is
// built whole in the writer's own string and handed to the output sink in
// one piece once the outermost write ends.
class JsonWriter : public VisitingWriter {
public:
    JsonWriter() : m_depth(0) {}
    ~JsonWriter() override {}

    void write(const Object& object) override;
    void write(const Array& array) override;
    void write(const String& string) override;
    void write(const Number& number) override;
    void write(const UnsignedNumber& number) override;
    void write(const Boolean& boolean) override;
    void write(const Null& null) override;
    void write(const UnknownElement& element) override;

    int getDepth() const { return m_depth; }

    // The quoted, escaped JSON form of a byte string (up to its first NUL).
    static std::string quote(const std::string& text);
    // Appends that form of the first length bytes of text (up to a NUL).
    static void quoteInto(std::string& out, const char* text, size_t length);

private:
    template <typename X>
    void writeWhole(const X& value);
    void append(const Object& object);
    void append(const Array& array);
    void append(const String& string);
    void append(const Number& number);
    void append(const UnsignedNumber& number);
    void append(const Boolean& boolean);
    void append(const Null& null);
    void append(const UnknownElement& element) { element.accept(static_cast<ConstVisitor&>(*this)); }
    void appendTabs() { m_text.append(static_cast<size_t>(m_depth), '\t'); }

    int m_depth;
    bool m_writing = false;  // a write is under way: nested values join its text
    std::string m_text;      // the text being built
};

// The silent format: prints nothing for any document.
class SilentWriter : public VisitingWriter {
public:
    SilentWriter() {}
    ~SilentWriter() override {}

    void write(const Object&) override {}
    void write(const Array&) override {}
    void write(const String&) override {}
    void write(const Number&) override {}
    void write(const UnsignedNumber&) override {}
    void write(const Boolean&) override {}
    void write(const Null&) override {}
    void write(const UnknownElement&) override {}
};

}  // namespace json
