/*
 * Renders a result document as a plain text listing. An object is written member by member, either
 * as "name = value" lines or, between "Begin Table" and "End Table", as a one-row table; an array
 * of objects becomes a table with one line per element. Values go back through write, so sections
 * nest. Both table forms keep their headings, widths and alignments in the same writer fields, so
 * one table must be fully printed before another is started.
 */
#include "output/json/LWriter.h"

#include <cstdio>
#include <utility>

namespace json {

namespace {

bool endsWithAmpersand(const std::string& s) { return !s.empty() && s.back() == '&'; }

// Only the counter goes through the fixed buffer; the name is joined outside it and may have any
// length. Name "Disk" with counter 2 gives "<Disk 2>".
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

void LWriter::clearColumns() {
    m_widths.clear();
    m_texts.clear();
    m_rowCounters.clear();
    m_alignments.clear();
}

void LWriter::printRule() {
    // Each column takes its width plus the gap, as in printCell, so the rule spans the whole row:
    // widths 4 and 6 with a gap of 2 give 14 dashes.
    for (size_t i = 0; i < m_widths.size(); ++i) putChars('-', static_cast<int>(m_widths[i]) + m_gap);
    print("\n");
}

// One cell padded to its column; a heading ending in "&" shows as blanks.
void LWriter::printCell(const std::string& text, size_t column, bool heading) {
    // Zero or negative when the text fills or exceeds the column; the text is then printed whole,
    // without padding.
    const int fill = static_cast<int>(m_widths[column]) - static_cast<int>(text.size());
    const bool right = m_alignments[column] == ALIGN_RIGHT;
    if (right && fill > 0) putChars(' ', fill);
    // As many blanks as the text has characters, so the columns after it stay aligned.
    if (heading && endsWithAmpersand(text)) putChars(' ', static_cast<int>(text.size()));
    else print(text);
    if (!right && fill > 0) putChars(' ', fill);
    putChars(' ', m_gap);
}

void LWriter::write(const Object& object) {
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
            for (size_t i = 0; i < m_texts.size(); ++i) printCell(m_texts[i], i, true);
            print("\n");
            printRule();
            for (size_t i = 0; i < cells.size() && i < m_widths.size(); ++i) printCell(cells[i], i, false);
            print("\n");
            continue;
        }
        if (name == "Object Information") continue;
        if (inTable) {
            UnknownElement::const_toStringVisitor cell = cellOf(value);
            m_texts.push_back(name);
            // The width starts at the heading's length and grows to the cell's if that is longer:
            // "Size" over "1024 GB" gives 7. With a single row, no separate measuring pass is
            // needed.
            m_widths.push_back(static_cast<unsigned>(name.size()));
            cells.push_back(cell.m_text);
            m_alignments.push_back(cell.m_alignment);
            if (cell.m_text.size() > m_widths.back()) m_widths.back() = static_cast<unsigned>(cell.m_text.size());
            continue;
        }
        // These three are written as bare values, with no name or heading in front.
        if (name != "Legacy Message" && name != "Command Status" && name != "Response Data") {
            if (value.isArray() || value.isObject()) {
                print("\n");
                print(name.c_str());
                print(" :\n");
                putChars('=', static_cast<int>(name.size()));
                print("\n");
            } else {
                // A trailing "&" is a marker and is left out of the printed name.
                print(name.data(), endsWithAmpersand(name) ? name.size() - 1 : name.size());
                print(" = ", 3);
            }
        }
        write(value);
        print("\n");
    }
}

void LWriter::write(const Array& array) {
    if (array.empty()) return;
    print("\n");
    const UnknownElement& first = *array.begin();
    // Columns are taken from the members of the first element, so an array starting with any other
    // kind yields just the line break.
    if (!first.isObject()) return;

    clearColumns();
    const Object& head = first;
    for (Object::const_iterator m = head.begin(); m != head.end(); ++m) {
        if (m->name == "Legacy Message") continue;
        m_texts.push_back(m->name);
        m_widths.push_back(static_cast<unsigned>(m->name.size()));
        if (m->name == "SIZE" || m->name == "Size" || m->name == "size")
            m_alignments.push_back(ALIGN_RIGHT);
        else
            m_alignments.push_back(cellOf(m->element).m_alignment);
        m_rowCounters.push_back(0);
    }
    const size_t columns = m_texts.size();

    // Widths over every row.
    for (Array::const_iterator e = array.begin(); e != array.end(); ++e) {
        // Checked before the cast below, which would print "Bad Cast" for another kind. The
        // printing pass skips the same elements.
        if (!e->isObject()) continue;
        const Object& row = *e;
        size_t i = 0;
        for (Object::const_iterator m = row.begin(); m != row.end() && i < columns; ++m) {
            if (m->name == "Legacy Message") continue;
            // Measured with 999 so the column has room for counters of up to three digits: "Disk"
            // reserves the 10 characters of "<Disk 999>".
            std::string text = (m->element.isArray() || m->element.isObject()) ? placeholder(m->name, 999)
                                                                                 : cellOf(m->element).m_text;
            if (text.size() > m_widths[i]) m_widths[i] = static_cast<unsigned>(text.size());
            // Cells are matched to columns by position, not by name, so rows are expected to list
            // their members in the first row's order.
            ++i;
        }
    }

    printRule();
    for (size_t i = 0; i < columns; ++i) printCell(m_texts[i], i, true);
    print("\n");
    printRule();

    std::vector<std::pair<std::string, const UnknownElement*>> queued;
    for (Array::const_iterator e = array.begin(); e != array.end(); ++e) {
        if (!e->isObject()) continue;
        const Object& row = *e;
        // A row with fewer members than columns shows blanks in the rest.
        std::vector<std::string> cells(columns);
        size_t i = 0;
        for (Object::const_iterator m = row.begin(); m != row.end() && i < columns; ++m) {
            if (m->name == "Legacy Message") continue;
            if (m->element.isArray() || m->element.isObject()) {
                cells[i] = placeholder(m->name, m_rowCounters[i]);
                // The pointer stays valid because the array is const here and its values sit in
                // their own heap cells.
                queued.emplace_back(cells[i], &m->element);
            } else {
                cells[i] = cellOf(m->element).m_text;
            }
            // Advances for scalars too, so a placeholder's number counts the earlier rows that
            // filled this column, starting at 0.
            ++m_rowCounters[i];
            ++i;
        }
        for (size_t c = 0; c < columns; ++c) printCell(cells[c], c, false);
        print("\n");
    }
    printRule();

    // Nested values wait until the table is complete, since writing one may call clearColumns and
    // replace the widths still in use. Each is headed by the placeholder text shown in its cell.
    for (const auto& q : queued) {
        printf("\n%s:\n", q.first.c_str());
        putChars('=', static_cast<int>(q.first.size()));
        print("\n");
        write(*q.second);
    }
}

void LWriter::write(const String& string) {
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
            // Counts characters since the last break, including those in the text itself: 100
            // characters without breaks come out as lines of 48, 48 and 4.
            if (++column == 48) {
                print("\n");
                column = 0;
            }
        }
        return;
    }
    print(s);
}

void LWriter::write(const Number& number) {
    long value = number.value();
    // Applies to both formats: any negative value shows as 255 or 0xFF.
    if (value < 0) value = 255;
    char text[32];
    const int n = number.getFormat() == 0
                      ? std::snprintf(text, sizeof text, "%ld", value)
                      : std::snprintf(text, sizeof text, "0x%X",
                                      static_cast<unsigned>(static_cast<unsigned long>(value) & 0xFFFFFFFFu));
    print(text, static_cast<size_t>(n));
}

void LWriter::write(const UnsignedNumber& number) {
    char text[32];
    // Format 2 shows the same 64 bits as signed, so 18446744073709551615 prints as -1.
    const int n = number.getFormat() == 2
                      ? std::snprintf(text, sizeof text, "%lld", static_cast<long long>(number.value()))
                      : std::snprintf(text, sizeof text, "%llu", number.value());
    print(text, static_cast<size_t>(n));
}

void LWriter::write(const Boolean& boolean) { print(boolean.value() ? "true" : "false"); }

void LWriter::write(const Null&) { print("null"); }

void LWriter::write(const UnknownElement& element) { element.accept(static_cast<ConstVisitor&>(*this)); }

}  // namespace json
