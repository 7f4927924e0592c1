/*
 * Makes a starting state from the fixture, runs an executable on it and gathers exit code, JSON
 * answer and request log into a Run. Each run starts a new log, while the bench's state file lasts
 * from one run to the next. Of the answer's controllers, the first is kept.
 */
#include "tests/e2e_maintenance/MaintenanceRun.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace maint {

json state(const std::function<void(json&)>& edit)
{
    json s = e2e::fixture("maintenance.json");
    if (edit)
        edit(s);
    return s;
}

Run Bench::run(std::vector<std::string> args, bool text, const std::string& edition) const
{
    if (!text)
        args.push_back("j");
    const std::string log = sys_.dir().file("requests.log");
    // The path is the same for each run, so an old log could be counted again.
    std::remove(log.c_str());
    vttest::RunResult r = sys_.run(edition, args, {{"VT8_EMULATOR_LOG", log}});
    Run out;
    out.exitCode = r.exitCode;
    out.out = r.out;
    out.data = json::object();
    if (!text) {
        json doc = e2e::parseDocument(r.out);
        if (doc.contains("Controllers") && !doc["Controllers"].empty()) {
            const json& c = doc["Controllers"][0];
            out.status = c.value("Command Status", json());
            out.data = c.value("Response Data", json::object());
            if (out.status.contains("Detailed Status"))
                out.details = out.status["Detailed Status"];
        }
    }
    if (sys_.dir().exists("requests.log"))
        out.requests = e2e::requestLog(log);
    return out;
}

json Bench::stateNow() const { return json::parse(sys_.dir().read("state.json")); }

size_t count(const std::vector<json>& requests, const std::string& code)
{
    size_t n = 0;
    // The default json() is null, so a request without an opcode matches no code there.
    for (const json& r : requests)
        if (r.value("opcode", json()) == json(code) || r.value("function", "") == code)
            ++n;
    return n;
}

}  // namespace maint
