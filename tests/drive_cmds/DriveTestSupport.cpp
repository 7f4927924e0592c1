/*
 * Splits a command line into arguments, runs it on the emulated system and hands back its one
 * controller document, or reads the state file anew on each call to show what the last command
 * left.
 */
#include "tests/drive_cmds/DriveTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace drivetest {

std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string w;
    while (in >> w)
        out.push_back(w);
    return out;
}

json& firstController(json& state)
{
    // A state without a "controllers" list is itself the controller.
    return state.contains("controllers") ? state["controllers"][0] : state;
}

json Rig::doc(const std::string& line, int* exitCode, const std::string& edition) const
{
    vttest::RunResult r = system_.run(edition, words(line + " J"));
    if (exitCode)
        *exitCode = r.exitCode;
    json whole = e2e::parseDocument(r.out);
    // The failure is recorded without ending the test; the caller goes on with an empty object.
    if (!whole.contains("Controllers") || whole["Controllers"].size() != 1) {
        ADD_FAILURE() << "not one controller document:\n" << r.out;
        return json::object();
    }
    return whole["Controllers"][0];
}

json Rig::state() const
{
    return json::parse(system_.dir().read("state.json"));
}

json Rig::drive(int id) const
{
    json s = state();
    for (const json& d : firstController(s)["drives"])
        if (d.value("id", -1) == id)
            return d;
    return nullptr;
}

json details(const json& doc)
{
    const json& status = doc["Command Status"];
    return status.contains("Detailed Status") ? status["Detailed Status"] : json::array();
}

}  // namespace drivetest
