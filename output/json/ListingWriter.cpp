#include "output/json/ListingWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include "output/TextFormat.h"

namespace json {

namespace {

bool endsWithAmpersand(const std::string& s) { return !s.empty() && s.back() == '&'; }

bool isLegacyMessage(const std::string& name) { return name.size() == 14 && name == "Legacy Message"; }

std::string placeholder(const std::string& name, int counter) {
    char buf[32];
    std::snprintf(buf, sizeof buf, " %d>", counter);
    return "<" + name + buf;
}

// A text as the listing shows it: a control character a device sent (a
// line feed in a product name) would break the line or forge one.
std::string listed(const std::string& text, bool keepLineFeeds = false) {
    return holdsControlChars(text, keepLineFeeds) ? shownText(text, keepLineFeeds) : text;
}

UnknownElement::const_toStringVisitor cellOf(const UnknownElement& element) {
    UnknownElement::const_toStringVisitor cell;
    element.accept(cell);
    if (holdsControlChars(cell.m_text)) cell.m_text = shownText(cell.m_text);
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
            m_texts.push_back(listed(name));
            m_widths.push_back(static_cast<unsigned>(name.size()));
            cells.push_back(cell.m_text);
            m_alignments.push_back(cell.m_alignment);
            if (cell.m_text.size() > m_widths.back()) m_widths.back() = static_cast<unsigned>(cell.m_text.size());
            continue;
        }
        if (name != "Legacy Message" && name != "Command Status" && name != "Response Data") {
            const std::string shown = listed(name);
            if (value.isArray() || value.isObject()) {
                print("\n");
                print(shown.c_str());
                print(" :\n");
                putChars('=', static_cast<int>(shown.size()));
                print("\n");
            } else {
                print(shown.data(), endsWithAmpersand(shown) ? shown.size() - 1 : shown.size());
                print(" = ", 3);
            }
        }
        // A legend is the program's own text, laid out in lines.
        if (value.isString() && isLegacyMessage(name))
            print(listed(static_cast<const String&>(value).value(), true));
        else
            write(value);
        print("\n");
    }
}

// Columns are keyed by member name: the first row's members in order, then
// any member that only a later row has, in the order they first appear,
// headed by its own name. A name that occurs twice in one row (other than
// "Legacy Message") keys a second column. Every value is then placed under
// the column of its own name; a cell whose row lacks that member shows "-".
void ListingWriter::write(const Array& array) {
    if (array.empty()) return;
    print("\n");
    const UnknownElement& first = *array.begin();
    if (!first.isObject()) return;

    clearColumns();
    std::map<std::string, std::vector<size_t>> columnsOf;
    std::map<std::string, size_t> seen;  // occurrences of each name in the row at hand
    // The column of a row's member: the n-th occurrence of a name in a row
    // takes the n-th column of that name, made when there is none yet.
    auto columnOf = [&](const Object::Member& m) {
        const size_t occurrence = seen[m.name]++;
        std::vector<size_t>& columns = columnsOf[m.name];
        if (occurrence < columns.size()) return columns[occurrence];
        columns.push_back(m_texts.size());
        m_texts.push_back(listed(m.name));
        m_widths.push_back(static_cast<unsigned>(m.name.size()));
        if (m.name == "SIZE" || m.name == "Size" || m.name == "size")
            m_alignments.push_back(ALIGN_RIGHT);
        else
            m_alignments.push_back(cellOf(m.element).m_alignment);
        m_rowCounters.push_back(0);
        return columns.back();
    };

    // Columns and widths over every row. Each row's cells are kept, with
    // their column and the text of a scalar, for printing the rows below.
    struct Cell {
        size_t column;
        const Object::Member* member;
        std::string text;
    };
    std::vector<std::vector<Cell>> rows;
    rows.reserve(array.size());
    for (Array::const_iterator e = array.begin(); e != array.end(); ++e) {
        if (!e->isObject()) continue;
        const Object& row = *e;
        seen.clear();
        rows.emplace_back();
        for (Object::const_iterator m = row.begin(); m != row.end(); ++m) {
            if (isLegacyMessage(m->name)) continue;
            const size_t i = columnOf(*m);
            const bool nested = m->element.isArray() || m->element.isObject();
            rows.back().push_back(Cell{i, &*m, nested ? std::string() : cellOf(m->element).m_text});
            const size_t length = nested ? placeholder(m->name, 999).size() : rows.back().back().text.size();
            if (length > m_widths[i]) m_widths[i] = static_cast<unsigned>(length);
        }
    }
    const size_t columns = m_texts.size();
    for (const auto& row : rows) {
        if (row.size() < columns) {
            for (size_t i = 0; i < columns; ++i)
                if (m_widths[i] < 1) m_widths[i] = 1;  // room for a lacking member's "-"
            break;
        }
    }

    printRule();
    printRow(m_texts, columns, true);
    printRule();

    std::vector<std::pair<std::string, const UnknownElement*>> queued;
    std::vector<std::string> cells(columns);
    for (auto& row : rows) {
        for (std::string& cell : cells) cell = "-";
        for (Cell& placed : row) {
            const size_t i = placed.column;
            const UnknownElement& value = placed.member->element;
            if (value.isArray() || value.isObject()) {
                cells[i] = placeholder(placed.member->name, m_rowCounters[i]);
                queued.emplace_back(cells[i], &value);
            } else {
                cells[i].swap(placed.text);
            }
            ++m_rowCounters[i];
        }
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
    const bool block = string.getFormat() == 1;
    const bool plain = !holdsControlChars(string.value(), block);
    const std::string shown = plain ? std::string() : shownText(string.value(), block);
    const char* s = plain ? string.value().c_str() : shown.c_str();
    if (block) {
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
