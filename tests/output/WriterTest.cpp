/*
 * Builds small documents by hand, runs them through the JSON writer and the listing writer, and
 * compares the resulting text byte for byte. The output format and the collected text are state
 * shared by the whole program, so the two helpers reset the output layer before each use, and a
 * document is only ever judged by the text it added itself. The JSON tests read that text from
 * memory, the listing tests from captured standard output. The last tests cover the two
 * printf-style formatters, one returning text of any length and the other text cut to a buffer
 * size.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <nlohmann/json.hpp>
#include <string>

#include "output/Output.h"
#include "output/TextFormat.h"
#include "output/json/Writer.h"
#include "tests/output/OutputTestSupport.h"

using json::Array;
using json::Boolean;
using json::Null;
using json::Number;
using json::Object;
using json::String;
using json::UnknownElement;
using json::UnsignedNumber;

namespace {

// The JSON text the JSON writer makes of a document.
std::string jsonOf(const Object& doc) {
    // The reset comes first because it would undo the format chosen next; the one at the end keeps
    // format 1 from reaching a later test.
    outtest::resetOutputLayer();
    outputFormat = 1;
    // The JSON text is a growing buffer, so its length is noted before the write and only what was
    // added after that point is returned.
    const size_t before = outputJsonText().size();
    getOutputWriter()->write(doc);
    std::string text = outputJsonText().substr(before);
    outtest::resetOutputLayer();
    return text;
}

// The listing the listing writer makes of a value.
std::string listingOf(const UnknownElement& value) {
    // No format is set here: the state the reset leaves is the one that selects the listing
    // writer.
    outtest::resetOutputLayer();
    outtest::StdoutCapture capture;
    getOutputWriter()->write(value);
    // Text still held by the output layer must reach standard output before the capture ends, or
    // it would be missing from the result.
    flushOutput();
    return capture.finish();
}

// Builds a document with one member. The value may itself be an Object or Array, so calls can be
// nested to get sections and tables.
Object with(const std::string& name, const UnknownElement& value) {
    Object o;
    o[name] = value;
    return o;
}

// A table's rule is as long as its columns together, each counted with one trailing blank: widths
// 7 and 10 give 8 + 11 = 19 dashes.
std::string rule(size_t n) { return std::string(n, '-') + "\n"; }

}  // namespace

TEST(JsonWriter, DocumentsPrintAsIndentedJson) {
    Object status;
    status["Status"] = String("Success");
    Object example;
    example["Command Status"] = status;
    example["Response Data"] = Object();

    // These members are left out of JSON. An object whose members are all left out still prints
    // its braces on two lines, "{\n}", while an object without members prints "{}".
    Object legacyOnly;
    legacyOnly["Legacy Message"] = String("x");
    Object tableMarks;
    tableMarks["Begin Table"] = Null();
    tableMarks["A"] = Number(1);
    tableMarks["End Table"] = Null();

    Array mixed;
    mixed.pushBack(Number(1));
    mixed.pushBack(String("x"));

    struct Case {
        Object doc;
        const char* expected;
    };
    const Case cases[] = {
        {Object(), "{}"},
        {example,
         "{\n\t\"Command Status\" : {\n\t\t\"Status\" : \"Success\"\n\t},\n\t\"Response Data\" : {}\n}"},
        {with("A", Array()), "{\n\t\"A\" : []\n}"},
        {legacyOnly, "{\n}"},
        {with("X", legacyOnly), "{\n\t\"X\" : {\n\t}\n}"},
        {tableMarks, "{\n\t\"A\" : 1\n}"},
        {with("Size&", Number(3)), "{\n\t\"Size\" : 3\n}"},
        {with("&", Number(3)), "{\n\t\"\" : 3\n}"},
        {with("A", mixed), "{\n\t\"A\" : [\n\t\t1,\n\t\t\"x\"\n\t]\n}"},
        {with("N", Number(-5)), "{\n\t\"N\" : 255\n}"},
        {with("N", Number(26, 1)), "{\n\t\"N\" : 26\n}"},
        {with("U", UnsignedNumber(18446744073709551615ULL, 2)), "{\n\t\"U\" : -1\n}"},
        {with("B", Boolean(false)), "{\n\t\"B\" : false\n}"},
        {with("Z", Null()), "{\n\t\"Z\" : null\n}"},
        {with("S", String("a\tb\"c\\d\n\r\b\f")), "{\n\t\"S\" : \"a\\tb\\\"c\\\\d\\n\\r\\b\\f\"\n}"},
        {with("S", String(std::string("\x01\x1f", 2))), "{\n\t\"S\" : \"\\u0001\\u001F\"\n}"},
        {with("S", String(std::string("ab\0cd", 5))), "{\n\t\"S\" : \"ab\"\n}"},
        {with("S", String("caf\xc3\xa9 \xe9")), "{\n\t\"S\" : \"caf\xc3\xa9 \\u00E9\"\n}"},
        {with("Name\"x", Number(1)), "{\n\t\"Name\\\"x\" : 1\n}"},
    };
    for (const Case& c : cases) {
        std::string text = jsonOf(c.doc);
        EXPECT_EQ(text, c.expected);
        // The exact comparison alone would accept a wrong expectation, so an independent parser
        // confirms that the text is valid JSON.
        EXPECT_TRUE(nlohmann::json::accept(text)) << text;
    }
}

TEST(JsonWriter, EveryByteValueStillParses) {
    std::string all;
    // The count starts at 1 because a NUL would end the text at once, and it runs in an int
    // because a char could not reach 256.
    for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
    std::string text = jsonOf(with("S", String(all)));
    nlohmann::json parsed = nlohmann::json::parse(text);
    std::string back = parsed["S"].get<std::string>();
    EXPECT_EQ(back.substr(0, 127), all.substr(0, 127));  // ASCII comes back unchanged
}

// Goes through writeObject and finishOutput instead of calling the writer directly, so that text
// put out at the end of a run would be noticed too.
TEST(JsonWriter, SilentWriterPrintsNothing) {
    outtest::resetOutputLayer();
    outputFormat = 3;
    outtest::StdoutCapture capture;
    Object doc = with("A", Number(1));
    writeObject(doc);
    finishOutput();
    EXPECT_EQ(capture.finish(), "");
    outtest::resetOutputLayer();
}

TEST(ListingWriter, ScalarsAndSections) {
    Object status;
    status["Status"] = String("Success");
    Object response;
    response["Count"] = Number(2);
    Object example;
    example["Command Status"] = status;
    example["Response Data"] = response;

    // Assigning "Legacy Message" twice keeps both texts, and the listing prints them in order as
    // bare lines. Other names are replaced on a second assignment, as the table test below relies
    // on.
    Object legacy;
    legacy["Legacy Message"] = String("first line");
    legacy["Legacy Message"] = String("second line");

    Object info;
    info["Object Information"] = String("hidden");
    info["Shown"] = Boolean(true);

    const std::string hundred(100, 'x');
    struct Case {
        Object doc;
        std::string expected;
    };
    // The two outer sections print no heading, only their members and a blank line; other nested
    // values get a heading underlined to the length of the name. Flag 2 means hexadecimal for a
    // Number (26 gives 0x1A) but signed for an UnsignedNumber. A text with flag 1 starts on its
    // own line and wraps after 48 characters, so 100 become 48 + 48 + 4.
    const Case cases[] = {
        {with("Status", String("Success")), "Status = Success\n"},
        {example, "Status = Success\n\nCount = 2\n\n"},
        {with("Name&", String("v")), "Name = v\n"},
        {with("Hex", Number(26, 1)), "Hex = 0x1A\n"},
        {with("Neg", Number(-3)), "Neg = 255\n"},
        {with("NegHex", Number(-3, 1)), "NegHex = 0xFF\n"},
        {with("U", UnsignedNumber(12, 2)), "U = 12\n"},
        {with("Flag2", Number(26, 2)), "Flag2 = 0x1A\n"},
        {with("Big", UnsignedNumber(18446744073709551615ULL)), "Big = 18446744073709551615\n"},
        {with("Signed", UnsignedNumber(18446744073709551615ULL, 2)), "Signed = -1\n"},
        {with("Z", Null()), "Z = null\n"},
        {with("T", String(hundred, 1)),
         "T = \n" + hundred.substr(0, 48) + "\n" + hundred.substr(0, 48) + "\n" + hundred.substr(0, 4) + "\n"},
        {legacy, "first line\nsecond line\n"},
        {info, "Shown = true\n"},
        {with("Empty", Array()), "\nEmpty :\n=====\n\n"},
        {with("Sub", with("K", Number(1))), "\nSub :\n===\nK = 1\n\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(listingOf(c.doc), c.expected);
}

TEST(ListingWriter, TablesAlignAndRule) {
    Array drives;
    Object r;
    r["EID:Slt"] = String("252:10");
    r["Size"] = String("1.000 TB");
    drives.pushBack(r);
    // The row object is reused after being added; the expected table still shows 252:10 in the
    // first row, so the array must hold its own copy.
    r["EID:Slt"] = String("252:1");
    r["Size"] = String("100.000 GB");
    drives.pushBack(r);
    const std::string expected = "\n" + rule(19) + "EID:Slt       Size \n" + rule(19) +
                                 "252:10    1.000 TB \n" + "252:1   100.000 GB \n" + rule(19);
    EXPECT_EQ(listingOf(drives), expected);

    // Numbers and Size columns are right-aligned, texts left-aligned; a
    // heading ending in "&" shows as blanks; rows skip non-objects.
    Array mixed;
    Object m;
    m["A"] = Number(5);
    m["Size"] = String("1 GB");
    m["Name"] = String("ab");
    // The hidden heading still counts with its "&" when the width is set: 4 for "Hid&", which
    // gives 4 + 5 + 5 + 5 = 19 dashes.
    m["Hid&"] = String("x");
    mixed.pushBack(m);
    mixed.pushBack(String("not a row"));
    m["A"] = Number(123);
    // A legacy message inside a row gets no column.
    m["Legacy Message"] = String("ignored");
    mixed.pushBack(m);
    const std::string expected2 = "\n" + rule(19) + "  A Size Name      \n" + rule(19) + "  5 1 GB ab   x    \n" +
                                  "123 1 GB ab   x    \n" + rule(19);
    EXPECT_EQ(listingOf(mixed), expected2);

    // In a cell only display flag 1 shows hexadecimal.
    Array numbers;
    Object n;
    n["H"] = Number(255, 1);
    // The same Number with flag 2 shows as 0x1A in a "name = value" line, but as 26 in a cell.
    n["D"] = Number(26, 2);
    n["U"] = UnsignedNumber(18446744073709551615ULL, 2);
    numbers.pushBack(n);
    EXPECT_EQ(listingOf(numbers), "\n" + rule(11) + "   H  D  U \n" + rule(11) + "0xFF 26 -1 \n" + rule(11));
}

// Each value stands under the heading of its own name, whatever the order of
// a row's members; a member a row lacks shows "-", and a member only a later
// row has gets a column of its own after the first row's.
TEST(ListingWriter, MixedRowsPlaceValuesByName) {
    Array rows;
    Object r0;
    r0["Name"] = String("a");
    r0["Idx"] = Number(7);
    r0["Width"] = Number(4);
    rows.pushBack(r0);
    Object r1;
    r1["Name"] = String("bb");
    // A text in a column that otherwise holds numbers is right-aligned with them and widens the
    // column to 7. The "-" of a missing value follows its column's side as well: right under Idx,
    // left under Extra.
    r1["Width"] = String("Unknown");
    r1["Extra"] = String("e");
    rows.pushBack(r1);
    Object r2;
    r2["Width"] = Number(2);
    r2["Name"] = String("c");
    r2["Idx"] = Number(12);
    rows.pushBack(r2);
    const std::string expected = "\n" + rule(23) + "Name Idx   Width Extra \n" + rule(23) +
                                 "a      7       4 -     \n" +
                                 "bb     - Unknown e     \n" +
                                 "c     12       2 -     \n" + rule(23);
    EXPECT_EQ(listingOf(rows), expected);

    // A nested value in a later-only column is numbered by that column's
    // own count and still follows the table.
    Array nested;
    nested.pushBack(with("K", String("x")));
    Object n1 = with("K", String("y"));
    // The nested value is in the second row but is the first in its column, hence "<More 0>". Such
    // a column is two wider than its placeholder: 8 + 2, plus the blank, and 2 for K give 13.
    n1["More"] = with("M", String("z"));
    nested.pushBack(n1);
    EXPECT_EQ(listingOf(nested), "\n" + rule(13) + "K More       \n" + rule(13) + "x -          \n" +
                                     "y <More 0>   \n" + rule(13) + "\n<More 0>:\n========\nM = z\n");
}

// A text's control characters (a device's name with a line feed in it) show
// as blanks, in a "name = value" line and in a table cell alike; every other
// byte stays, and the program's own legends and blocks keep their lines.
// JSON keeps the text and escapes it.
TEST(ListingWriter, ControlCharactersShowAsBlanks) {
    // Each control character becomes exactly one blank, so the length does not change. The blank
    // after \x7f is also needed in the source, as "caf" would otherwise be read as further hex
    // digits.
    const std::string forged = "V\nStatus = Success\r\t\x1b[2J\x7f caf\xc3\xa9";
    const std::string shown = "V Status = Success   [2J  caf\xc3\xa9";
    // Widths count bytes, not visible characters: the é takes two. The extra 1 is the blank that
    // ends a cell.
    const int width = static_cast<int>(shown.size()) + 1;
    Array rows;
    rows.pushBack(with("Name", String(forged)));
    Object legend;
    legend["Legacy Message"] = String("a=1\nb=2\n");
    struct Case {
        Object doc;
        std::string expected;
    };
    // Names are cleaned like values. A legacy message and a text with flag 1 keep their line
    // feeds, but in the flagged text a tab still turns into a blank.
    const Case cases[] = {
        {with("Product Name", String(forged)), "Product Name = " + shown + "\n"},
        {with("Dev\nName", String("x")), "Dev Name = x\n"},
        {with("Rows", rows), "\nRows :\n====\n\n" + rule(width) + "Name" + std::string(width - 4, ' ') + "\n" +
                                 rule(width) + shown + " \n" + rule(width) + "\n"},
        {legend, "a=1\nb=2\n\n"},
        {with("Dump", String("ab\ncd\t", 1)), "Dump = \nab\ncd \n"},
        {with("Plain", String("no controls")), "Plain = no controls\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(listingOf(c.doc), c.expected);
    EXPECT_NE(jsonOf(with("Product Name", String(forged))).find("V\\nStatus = Success\\r"), std::string::npos);
}

TEST(ListingWriter, NestedValuesFollowTheTable) {
    Array outer;
    for (const char* name : {"a", "b"}) {
        Object inner;
        inner["X"] = String(name);
        Array drives;
        drives.pushBack(inner);
        Object row;
        row["Name"] = String(name);
        row["Drives"] = drives;
        outer.pushBack(row);
    }
    // Placeholders are numbered from 0 down the column, and the nested tables follow the outer one
    // in that order. The width is 5 for Name plus 10 + 2 + 1 for Drives, 18 in all.
    const std::string expected = "\n" + rule(18) + "Name Drives       \n" + rule(18) + "a    <Drives 0>   \n" +
                                 "b    <Drives 1>   \n" + rule(18) +
                                 "\n<Drives 0>:\n==========\n\n" + rule(2) + "X \n" + rule(2) + "a \n" + rule(2) +
                                 "\n<Drives 1>:\n==========\n\n" + rule(2) + "X \n" + rule(2) + "b \n" + rule(2);
    EXPECT_EQ(listingOf(outer), expected);
}

TEST(ListingWriter, ArraysThatAreNotTables) {
    Array strings;
    strings.pushBack(String("x"));
    // Without a single object among its elements an array has no columns, and only the leading
    // line feed remains; an empty array prints nothing at all.
    EXPECT_EQ(listingOf(strings), "\n");
    EXPECT_EQ(listingOf(Array()), "");

    // A later table in the same run is unaffected.
    Array table;
    table.pushBack(with("K", String("v")));
    EXPECT_EQ(listingOf(table), "\n" + rule(2) + "K \n" + rule(2) + "v \n" + rule(2));
}

// Members between the two marks become the headings and the single row of a table, with one rule
// between them and none around it; members outside stay "name = value" lines.
TEST(ListingWriter, TableRegionInsideAnObject) {
    Object o;
    o["Before"] = String("x");
    o["Begin Table"] = Null();
    o["Ctrl"] = Number(0);
    o["Model"] = String("ABC");
    o["End Table"] = Null();
    o["After"] = String("y");
    EXPECT_EQ(listingOf(o), "Before = x\nCtrl Model \n" + rule(11) + "   0 ABC   \nAfter = y\n");
}

namespace {

// The attribute lets the compiler check the arguments against the format. It stands on a separate
// declaration because GCC does not accept it there on a definition.
std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatted(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = formatText(format, args);
    va_end(args);
    return text;
}

}  // namespace

// Formatted texts of any length, with the NUL bytes they hold, whether the
// conversions are formatted here or by the system.
TEST(TextFormat, TextsOfAnyLengthKeepEveryByte) {
    EXPECT_EQ(formatted("%s=%04X|%-3c|%+d", "id", 0xBEEFu, 'x', 5), "id=BEEF|x  |+5");
    // The expected text is given its length, 4, because a plain literal would end at the NUL.
    EXPECT_EQ(formatted("a%cb%d", 0, 5), std::string("a\0b5", 4));
    const std::string big(5000, 'q');
    EXPECT_EQ(formatted("<%s>%d", big.c_str(), 7), "<" + big + ">7");
    // With the closing bar these two results are 2,048 and 2,049 bytes long.
    EXPECT_EQ(formatted("%2047d|", 1), std::string(2046, ' ') + "1|");
    EXPECT_EQ(formatted("%2048d|", 1), std::string(2047, ' ') + "1|");
    EXPECT_EQ(formatted("%.1f %s", 2.5, "x"), "2.5 x");
}

namespace {

// The format is the second parameter here, so the attribute's positions move up by one.
std::string cText(size_t size, const char* format, ...) __attribute__((format(printf, 2, 3)));
std::string cText(size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = formatCText(size, format, args);
    va_end(args);
    return text;
}

}  // namespace

// What vsnprintf leaves in a buffer of that size, read as a C text: cut at
// the buffer's last byte and at a NUL, whether formatted here or by the
// system.
TEST(TextFormat, CTextsEndWhereTheBufferOrANulEndsThem) {
    const std::string big(600, 'q');
    // A buffer of 512 holds 511 characters and the closing NUL: "<" and 510 of the 600 letters,
    // with the ">" cut off.
    EXPECT_EQ(cText(512, "<%s>", big.c_str()), "<" + big.substr(0, 510));
    EXPECT_EQ(cText(512, "%c", 0), "");
    EXPECT_EQ(cText(512, "a%cb%d", 0, 5), "a");
    EXPECT_EQ(cText(512, "0x%08X|%-4s|", 0xBEEFu, "ab"), "0x0000BEEF|ab  |");
    // Seven characters fit into 8 bytes, so "2.50|long" ends after "lo".
    EXPECT_EQ(cText(8, "%.2f|%s", 2.5, "long"), "2.50|lo");
}
