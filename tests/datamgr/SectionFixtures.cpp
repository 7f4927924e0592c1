/*
 * Turns a rendered JSON object into plain rows that tests can compare with ==, and marks fields in
 * masks. rowsOf() sends each member through a fresh Flatten; valueOf() and namesOf() build on its
 * rows, while hasRow() asks the object itself. Linking this code in also registers an environment
 * that sets debugLevel to 0 before the tests run.
 */
#include "tests/datamgr/SectionFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "output/DebugLog.h"

namespace dmtest {

namespace {

// The in-process tests write no debug log into the working directory.
class QuietDebugLog : public ::testing::Environment {
public:
    void SetUp() override { debugLevel = 0; }
};
::testing::Environment* const quietDebugLog = ::testing::AddGlobalTestEnvironment(new QuietDebugLog);

}  // namespace

namespace {

class Flatten : public json::ConstVisitor {
public:
    // The tag keeps types apart: the number 4 gives "N:4", the string "4" gives "S:4".
    std::string text;
    void visit(const json::Array& a) override { text = "A:" + std::to_string(a.size()); }
    void visit(const json::Object& o) override { text = "O:" + std::to_string(o.size()); }
    void visit(const json::Number& n) override { text = "N:" + std::to_string(n.value()); }
    void visit(const json::UnsignedNumber& n) override { text = "U:" + std::to_string(n.value()); }
    void visit(const json::String& s) override { text = "S:" + s.value(); }
    void visit(const json::Boolean& b) override { text = b.value() ? "B:true" : "B:false"; }
    void visit(const json::Null&) override { text = "null"; }
};

}  // namespace

Rows rowsOf(const json::Object& object)
{
    Rows rows;
    for (json::Object::const_iterator it = object.begin(); it != object.end(); ++it) {
        Flatten f;
        it->element.accept(f);
        rows.emplace_back(it->name, f.text);
    }
    return rows;
}

std::string valueOf(const json::Object& object, const std::string& name)
{
    // With duplicate names the first row wins. "<missing>" has no type tag, so it cannot be
    // mistaken for a value.
    for (const auto& row : rowsOf(object))
        if (row.first == name)
            return row.second;
    return "<missing>";
}

bool hasRow(const json::Object& object, const std::string& name)
{
    return object.find(name) != object.end();
}

std::vector<std::string> namesOf(const json::Object& object)
{
    std::vector<std::string> names;
    for (const auto& row : rowsOf(object))
        names.push_back(row.first);
    return names;
}

void markField(uint8_t* mask, Kv8Field f)
{
    // Zero bits denotes a whole-width number. A two-bit code gets (1 << 2) - 1 = 3.
    if (f.bits == 0)
        kv8Store(mask, f, 1);
    else
        kv8Store(mask, f, (uint64_t(1) << f.bits) - 1);
}

}  // namespace dmtest
