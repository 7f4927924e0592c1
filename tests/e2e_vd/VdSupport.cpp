/*
 * Builds edited controller states, runs command lines against them and picks the answers out of
 * the JSON. A test edits the first controller of a fixture, gives the state to a Controller, calls
 * run with a word string, and compares the returned Run with state(), which parses the state file
 * afresh at the time of the call. The free helpers column and vdOf then reduce table rows and
 * drive lists to values that can be compared directly.
 */
#include "tests/e2e_vd/VdSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vdtest {

json fixtureWith(const std::string& name, const std::function<void(json& ctrl)>& edit)
{
    json state = e2e::fixture(name);
    if (edit)
        edit(state["controllers"][0]);
    return state;
}

json raidWith(const std::function<void(json& ctrl)>& edit)
{
    return fixtureWith("raid.json", edit);
}

std::vector<std::string> split(const std::string& words)
{
    std::vector<std::string> out;
    std::istringstream in(words);
    std::string w;
    while (in >> w)
        out.push_back(w);
    return out;
}

Run Controller::run(const std::string& words, bool asJson) const
{
    std::vector<std::string> args = split(words);
    if (asJson)
        args.push_back("j");
    vttest::RunResult r = sys_.run("marnexa2", args);
    Run out;
    out.exitCode = r.exitCode;
    out.out = r.out;
    if (asJson) {
        json doc = e2e::parseDocument(r.out);
        // Any other shape fails the test without stopping it: doc and status stay null.
        if (doc.contains("Controllers") && doc["Controllers"].size() == 1) {
            out.doc = doc["Controllers"][0];
            out.status = out.doc["Command Status"];
        } else {
            ADD_FAILURE() << "not one controller document:\n" << r.out;
        }
    }
    return out;
}

json Controller::state() const
{
    return json::parse(sys_.dir().read("state.json"))["controllers"][0];
}

json column(const json& rows, const char* key)
{
    json out = json::array();
    for (const json& r : rows)
        out.push_back(r[key]);
    return out;
}

json vdOf(const json& ctrl, int id)
{
    for (const json& v : ctrl["virtualDrives"])
        if (v.value("id", -1) == id)
            return v;
    return json();
}

}  // namespace vdtest
