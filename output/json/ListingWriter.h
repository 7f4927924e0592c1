// The text listing of a result document: "name = value" lines, underlined
// section headings, and tables with dashed rules: one column per member
// name, the first row's members first, each value under its own name.
#pragma once

#include <string>
#include <vector>

#include "output/json/Writer.h"

namespace json {

class ListingWriter : public VisitingWriter {
public:
    ListingWriter() {}
    ~ListingWriter() override {}

    void write(const Object& object) override;
    void write(const Array& array) override;
    void write(const String& string) override;
    void write(const Number& number) override;
    void write(const UnsignedNumber& number) override;
    void write(const Boolean& boolean) override;
    void write(const Null& null) override;
    void write(const UnknownElement& element) override;

private:
    enum { ALIGN_LEFT = 1, ALIGN_RIGHT = 2 };

    void printRule();
    void appendCell(const std::string& text, size_t column, bool heading);
    void printRow(const std::vector<std::string>& cells, size_t count, bool heading);
    void clearColumns();

    // Column state of the table being printed.
    std::vector<unsigned> m_widths;
    std::vector<std::string> m_texts;
    std::vector<int> m_rowCounters;
    std::vector<int> m_alignments;
    const int m_gap = 1;
    std::string m_line;  // the table line being built
};

}  // namespace json
