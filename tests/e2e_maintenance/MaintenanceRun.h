// Runs of the real executables on a copy of maintenance.json (or of a
// state made from it), with the request log of each run.
#pragma once

#include "tests/e2e/E2eSupport.h"

#include <functional>
#include <string>
#include <vector>

namespace maint {

using nlohmann::json;

// The committed fixture, changed by edit.
json state(const std::function<void(json&)>& edit = nullptr);

struct Run {
    int exitCode = -1;
    std::string out;        // standard output as printed
    json status;            // "Command Status" of the JSON form
    json data;              // "Response Data" (an empty object when absent)
    json details;           // "Detailed Status" (null when absent)
    std::vector<json> requests;   // the run's request log
};

class Bench {
public:
    explicit Bench(const json& state) : sys_(state) {}
    // args after the program name; "j" is appended unless text is set.
    Run run(std::vector<std::string> args, bool text = false, const std::string& edition = "marnexa2") const;
    const e2e::System& system() const { return sys_; }
    json stateNow() const;

private:
    e2e::System sys_;
};

// Requests of a kind and opcode (dcmd) or function (mpi) in a log.
size_t count(const std::vector<json>& requests, const std::string& opcodeOrFunction);

}  // namespace maint
