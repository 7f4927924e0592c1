#include "output/json/ListingWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace json {

namespace {

bool endsWithAmpersand(const std::string& s) { return !s.empty() && s.back() == '&'; }

bool isLegacyMessage(const std::string& name) { return name.size() == 14 && name == "Legacy Message"; }

std::string placeholder(const std::string& name, int counter) {
    char buf[32];
    std::snprintf(buf, sizeof buf, " %d>", counter);
    return "<" + name + buf;
}

UnknownElement::const_toStringVisitor cellOf(const UnknownElement& element) {
    UnknownElement::const_toStringVisitor cell;
    element.accept(cell);
    return cell;
}

}  // namespace

void ListingWriter::clearColumns() {
    m_widths.clear();
    m_texts.clear();
    m_rowCounters.clear();
    m_alignments.clear();
}

void ListingWriter::printRule() {
    for (size_t i = 0; i < m_widths.size(); ++i) putChars('-', static_cast<int>(m_widths[i]) + m_gap);
    print("\n");
}

// One cell padded to its column, added to the line being built; a heading
// ending in "&" shows as blanks, and a text ends at its first NUL.
void ListingWriter::appendCell(const std::string& text, size_t column, bool heading) {
    const int fill = static_cast<int>(m_widths[column]) - static_cast<int>(text.size());
    const bool right = m_alignments[column] == ALIGN_RIGHT;
    if (right && fill > 0) m_line.append(static_cast<size_t>(fill), ' ');
    if (heading && endsWithAmpersand(text)) m_line.append(text.size(), ' ');
    else m_line.append(text.data(), strnlen(text.data(), text.size()));
    if (!right && fill > 0) m_line.append(static_cast<size_t>(fill), ' ');
    m_line.append(static_cast<size_t>(m_gap), ' ');
}

// Prints a table row: every cell padded to its column, then the line end.
void ListingWriter::printRow(const std::vector<std::string>& cells, size_t count, bool heading) {
    m_line.clear();
    for (size_t c = 0; c < count; ++c) appendCell(cells[c], c, heading);
    m_line += '\n';
    print(m_line);
}

void ListingWriter::write(const Object& object) {
    if (object.empty()) return;
    bool inTable = false;
    std::vector<std::string> cells;
    for (Object::const_iterator it = object.begin(); it != object.end(); ++it) {
        const std::string& name = it->name;
        const UnknownElement& value = it->element;
        if (name == "Begin Table") {
            inTable = true;
            m_texts.clear();
            m_widths.clear();
            m_alignments.clear();
            cells.clear();
            continue;
        }
        if (name == "End Table") {
            inTable = false;
            printRow(m_texts, m_texts.size(), true);
            printRule();
            printRow(cells, std::min(cells.size(), m_widths.size()), false);
            continue;
        }
        if (name == "Object Information") continue;
        if (inTable) {
            UnknownElement::const_toStringVisitor cell = cellOf(value);
            m_texts.push_back(name);
            m_widths.push_back(static_cast<unsigned>(name.size()));
            cells.push_back(cell.m_text);
            m_alignments.push_back(cell.m_alignment);
            if (cell.m_text.size() > m_widths.back()) m_widths.back() = static_cast<unsigned>(cell.m_text.size());
            continue;
        }
        if (name != "Legacy Message" && name != "Command Status" && name != "Response Data") {
            if (value.isArray() || value.isObject()) {
                print("\n");
                print(name.c_str());
                print(" :\n");
                putChars('=', static_cast<int>(name.size()));
                print("\n");
            } else {
                print(name.data(), endsWithAmpersand(name) ? name.size() - 1 : name.size());
                print(" = ", 3);
            }
        }
        write(value);
        print("\n");
    }
}

void ListingWriter::write(const Array& array) {
    if (array.empty()) return;
    print("\n");
    const UnknownElement& first = *array.begin();
    if (!first.isObject()) return;

    clearColumns();
    const Object& head = first;
    for (Object::const_iterator m = head.begin(); m != head.end(); ++m) {
        if (isLegacyMessage(m->name)) continue;
        m_texts.push_back(m->name);
        m_widths.push_back(static_cast<unsigned>(m->name.size()));
        if (m->name == "SIZE" || m->name == "Size" || m->name == "size")
            m_alignments.push_back(ALIGN_RIGHT);
        else
            m_alignments.push_back(cellOf(m->element).m_alignment);
        m_rowCounters.push_back(0);
    }
    const size_t columns = m_texts.size();

    // Widths over every row. The texts of the scalar cells are kept, row by
    // row in columns, for printing the rows below.
    std::vector<std::string> texts;
    texts.reserve(array.size() * columns);
    for (Array::const_iterator e = array.begin(); e != array.end(); ++e) {
        if (!e->isObject()) continue;
        const Object& row = *e;
        const size_t rowStart = texts.size();
        texts.resize(rowStart + columns);
        size_t i = 0;
        for (Object::const_iterator m = row.begin(); m != row.end() && i < columns; ++m) {
            if (isLegacyMessage(m->name)) continue;
            std::string& text = texts[rowStart + i];
            if (m->element.isArray() || m->element.isObject()) {
                const std::string wide = placeholder(m->name, 999);
                if (wide.size() > m_widths[i]) m_widths[i] = static_cast<unsigned>(wide.size());
            } else {
                text = cellOf(m->element).m_text;
                if (text.size() > m_widths[i]) m_widths[i] = static_cast<unsigned>(text.size());
            }
            ++i;
        }
    }

    printRule();
    printRow(m_texts, columns, true);
    printRule();

    std::vector<std::pair<std::string, const UnknownElement*>> queued;
    std::vector<std::string> cells(columns);
    size_t rowStart = 0;
    for (Array::const_iterator e = array.begin(); e != array.end(); ++e) {
        if (!e->isObject()) continue;
        const Object& row = *e;
        // A row with fewer members than columns shows blanks in the rest.
        for (std::string& cell : cells) cell.clear();
        size_t i = 0;
        for (Object::const_iterator m = row.begin(); m != row.end() && i < columns; ++m) {
            if (isLegacyMessage(m->name)) continue;
            if (m->element.isArray() || m->element.isObject()) {
                cells[i] = placeholder(m->name, m_rowCounters[i]);
                queued.emplace_back(cells[i], &m->element);
            } else {
                cells[i].swap(texts[rowStart + i]);
            }
            ++m_rowCounters[i];
            ++i;
        }
        rowStart += columns;
        printRow(cells, columns, false);
    }
    printRule();

    for (const auto& q : queued) {
        printf("\n%s:\n", q.first.c_str());
        putChars('=', static_cast<int>(q.first.size()));
        print("\n");
        write(*q.second);
    }
}

void ListingWriter::write(const String& string) {
    const char* s = string.value().c_str();
    if (string.getFormat() == 1) {
        // Block text: starts on a new line, broken every 48 characters.
        print("\n");
        int column = 0;
        for (; *s; ++s) {
            putChar(*s);
            if (*s == '\n') {
                column = 0;
                continue;
            }
            if (++column == 48) {
                print("\n");
                column = 0;
            }
        }
        return;
    }
    print(s);
}

void ListingWriter::write(const Number& number) {
    // Any display flag shows the number in hexadecimal here; a cell's text
    // does so only for flag 1.
    const Number shown(number.value(), number.getFormat() == 0 ? 0 : 1);
    UnknownElement::const_toStringVisitor cell;
    cell.visit(shown);
    print(cell.m_text);
}

void ListingWriter::write(const UnsignedNumber& number) {
    UnknownElement::const_toStringVisitor cell;
    cell.visit(number);
    print(cell.m_text);
}

void ListingWriter::write(const Boolean& boolean) { print(boolean.value() ? "true" : "false"); }

void ListingWriter::write(const Null&) { print("null"); }

void ListingWriter::write(const UnknownElement& element) { element.accept(static_cast<ConstVisitor&>(*this)); }

}  // namespace json
