/*
 * Pins down the in-memory JSON model: how Object and Array grow on writable access, what read-only
 * access yields when an element is absent or of another type, and how elements compare, copy and
 * turn into cell text. The model reports misuse as text on standard output instead of throwing, so
 * tests that touch growth or misuse hold a StdoutCapture and treat the captured text, empty or
 * not, as part of the contract. The small helpers take const references, so the conversions they
 * make are the read-only ones.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/json/Json.h"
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

std::vector<std::string> names(const Object& o) {
    std::vector<std::string> out;
    for (Object::const_iterator it = o.begin(); it != o.end(); ++it) out.push_back(it->name);
    return out;
}

bool isNull(const UnknownElement& e) { return e == UnknownElement(Null()); }

std::string text(const UnknownElement& e) {
    // The const conversion is the one that leaves an element of another type unchanged, as the
    // read-only misuse test checks with an Object.
    const String& s = e;
    return s.value();
}

}  // namespace

TEST(JsonModel, MembersGrowInOrderAndLegacyMessageRepeats) {
    outtest::StdoutCapture capture;
    Object doc;
    doc["A"] = String("1");
    doc["B"] = String("2");
    (void)doc["Unset"];
    // A second assignment to this name appends another member, while a second assignment to "A"
    // replaces the value in place. The loop below therefore gathers "a" and then "b".
    doc["Legacy Message"] = String("a");
    doc["Legacy Message"] = String("b");
    doc["A"] = String("replaced");  // keeps its position
    // "Unset" is listed although nothing was assigned to it: a writable lookup alone adds the
    // member, with a Null element.
    EXPECT_EQ(names(doc), (std::vector<std::string>{"A", "B", "Unset", "Legacy Message", "Legacy Message"}));
    EXPECT_EQ(text(doc["A"]), "replaced");
    EXPECT_TRUE(isNull(doc["Unset"]));
    std::vector<std::string> legacy;
    for (Object::iterator it = doc.begin(); it != doc.end(); ++it)
        if (it->name == "Legacy Message") legacy.push_back(text(it->element));
    EXPECT_EQ(legacy, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(capture.finish(), "");
}

TEST(JsonModel, DuplicateInsertOrMergeIsRefusedWithMessage) {
    outtest::StdoutCapture capture;
    Object doc;
    doc.insert(Object::Member("Status", String("first")));
    // A refused insert keeps the value already there, so "Status" stays "first".
    doc.insert(Object::Member("Status", String("second")));
    Object other;
    other["Status"] = String("third");
    other["New"] = Number(1);
    // The merge carries on after a refused member: "Status" gives the second message, and "New" is
    // still added behind it.
    doc.merge(other);
    std::string out = capture.finish();
    // Each report starts and ends with a newline, so two in a row leave an empty line between
    // them.
    EXPECT_EQ(out, "\nObject member already exists\n\nObject member already exists\n");
    EXPECT_EQ(names(doc), (std::vector<std::string>{"Status", "New"}));
    EXPECT_EQ(text(doc["Status"]), "first");
}

TEST(JsonModel, WritableAccessGrowsDocuments) {
    outtest::StdoutCapture capture;
    UnknownElement root;
    EXPECT_TRUE(isNull(root));
    root["A"]["B"] = Number(7);  // A becomes an Object holding B
    const Object& a = root["A"];
    EXPECT_EQ(names(a), std::vector<std::string>{"B"});

    Array array;
    // Writing index 3 of an empty array stretches it to four elements; 0 to 2 are filled with
    // Null.
    array[3] = String("x");
    ASSERT_EQ(array.size(), 4u);
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(isNull(array[i]));

    UnknownElement converted = String("text");
    Object& asObject = converted;  // silently replaces the string
    EXPECT_TRUE(asObject.empty());
    EXPECT_TRUE(converted.isObject());
    // Growth and replacement through writable access print nothing, unlike the read-only misuse in
    // the next test.
    EXPECT_EQ(capture.finish(), "");
}

TEST(JsonModel, ReadOnlyMisuseReportsAndYieldsDefaults) {
    Array array;
    array.pushBack(Number(0));
    array.pushBack(Number(1));
    array.pushBack(Number(2));
    const Array& constArray = array;
    const Object empty;
    const UnknownElement str = String("s");

    outtest::StdoutCapture capture;
    // Index 5 of three elements yields the last one, 2, and not a Null.
    const Number& past = constArray[5];
    const UnknownElement& missing = empty["nothing"];
    const Object& badCast = str;
    const Array emptyArray;
    // With no last element to fall back on, an empty array yields Null, and it does so silently:
    // the expected text holds three reports for four misuses.
    const UnknownElement& fromEmpty = emptyArray[0];
    // Ending the capture before the checks lets failure messages from gtest reach the real
    // standard output instead of the temporary file.
    std::string out = capture.finish();

    EXPECT_EQ(past.value(), 2);
    EXPECT_TRUE(isNull(missing));
    EXPECT_TRUE(badCast.empty());
    EXPECT_TRUE(isNull(fromEmpty));
    EXPECT_EQ(out, "\nArray out of bounds\n\nObject member not found\n\nBad Cast\n");
    EXPECT_EQ(text(str), "s");  // the read-only cast changed nothing
}

TEST(JsonModel, EqualityRules) {
    struct Case {
        UnknownElement a, b;
        bool equal;
    };
    Object o1, o2;
    o1["x"] = Number(1);
    Array a1, a2;
    a2.pushBack(Number(1));
    // The second constructor argument does not count: Number(5, 1) equals Number(5). The type
    // does, so Number(5) differs from UnsignedNumber(5, 2). Arrays behave like objects here: a1
    // and a2 are equal although one is empty and the other holds a number.
    const Case cases[] = {
        {Number(5, 1), Number(5), true},
        {Number(5), Number(6), false},
        {Number(5), UnsignedNumber(5, 2), false},
        {UnsignedNumber(9, 2), UnsignedNumber(9), true},
        {String("a"), String("a", 1), true},
        {String("a"), String("b"), false},
        {Boolean(true), Boolean(true), true},
        {Boolean(true), Boolean(false), false},
        {Null(), Null(), true},
        {Null(), Number(0), false},
        {o1, o2, true},  // objects are never compared member by member
        {a1, a2, true},
        {o1, a1, false},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        EXPECT_EQ(cases[i].a == cases[i].b, cases[i].equal) << "case " << i;
        // Checked beside == so that the two operators stay exact opposites.
        EXPECT_EQ(cases[i].a != cases[i].b, !cases[i].equal) << "case " << i;
    }
}

TEST(JsonModel, CopiesAreDeepAndSelfAssignmentIsSafe) {
    Object row;
    row["Name"] = String("one");
    Array table;
    table.pushBack(row);
    row["Name"] = String("two");  // the table holds its own copy
    const Object& first = table[0];
    EXPECT_EQ(text(first["Name"]), "one");

    UnknownElement tree;
    tree["inner"]["leaf"] = String("kept");
    UnknownElement& inner = tree["inner"];
    // The right side lives inside the tree being overwritten, so the assignment must secure its
    // content before the old tree is released. Afterwards "leaf" sits directly under the root, and
    // the reference inner must not be used any more.
    tree = inner;  // assign from its own subtree
    EXPECT_EQ(text(tree["leaf"]), "kept");
    tree = tree;
    EXPECT_EQ(text(tree["leaf"]), "kept");
}

TEST(JsonModel, CellTextAndAlignment) {
    struct Case {
        UnknownElement value;
        const char* text;
        int alignment;
    };
    // Numbers get alignment 2, everything else 1. Number(-1) shows as 255, or 0xFF with format 1,
    // and 2^32 + 1 with format 1 shows as 0x1 because the high bit is dropped. An UnsignedNumber
    // with all 64 bits set and format 2 reads as -1, while 7 stays 7. The shift needs a long wider
    // than 32 bits.
    const Case cases[] = {
        {Array(), "<Array>", 1},
        {Object(), "<Object>", 1},
        {Number(42), "42", 2},
        {Number(-1), "255", 2},
        {Number(-1, 1), "0xFF", 2},
        {Number(26, 1), "0x1A", 2},
        {Number((1L << 32) + 1, 1), "0x1", 2},
        {UnsignedNumber(18446744073709551615ULL, 2), "-1", 2},
        {UnsignedNumber(7, 2), "7", 2},
        {String("left"), "left", 1},
        {String("block", 1), "block", 1},
        {Boolean(false), "false", 1},
        {Null(), "<Null>", 1},
    };
    for (const Case& c : cases) {
        // A new visitor for each case keeps the text of one case out of the next.
        UnknownElement::const_toStringVisitor visitor;
        c.value.accept(visitor);
        EXPECT_EQ(visitor.m_text, c.text);
        EXPECT_EQ(visitor.m_alignment, c.alignment) << c.text;
    }
}
