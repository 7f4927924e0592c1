// Running the virtual-drive and drive-group commands on an emulated RAID
// controller: the one document of a JSON run, its status block and rows, and
// the state file after the run.
#pragma once

#include "tests/e2e/E2eSupport.h"

#include <functional>
#include <string>
#include <vector>

namespace vdtest {

using nlohmann::json;

// A fixture with an edit applied to its first controller.
json fixtureWith(const std::string& name, const std::function<void(json& ctrl)>& edit = nullptr);

// raid.json (three virtual drives on two drive groups, a global spare) with
// an edit applied to its controller.
json raidWith(const std::function<void(json& ctrl)>& edit = nullptr);

struct Run {
    int exitCode = -1;
    std::string out;
    json doc;      // the controller's document (JSON runs)
    json status;   // its "Command Status"
    json rows() const { return status.value("Detailed Status", json::array()); }
    json response() const { return doc.value("Response Data", json()); }
};

class Controller {
public:
    explicit Controller(const json& state) : sys_(state) {}
    // Runs the words (plus "j" when json) on the marnexa2 edition.
    Run run(const std::string& words, bool asJson = true) const;
    // The controller section of the state file now.
    json state() const;
    const e2e::System& system() const { return sys_; }

private:
    e2e::System sys_;
};

std::vector<std::string> split(const std::string& words);

// The values of one member across the rows of a table, in row order.
json column(const json& rows, const char* key);

// A virtual drive of the state, by target id (null json when absent).
json vdOf(const json& ctrl, int id);

}  // namespace vdtest
