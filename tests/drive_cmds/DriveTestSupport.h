// Shared by the drive command tests: running one command line against an
// emulated system and looking into its one document and into the state file.
#pragma once

#include "tests/e2e/E2eSupport.h"

#include <string>
#include <vector>

namespace drivetest {

using nlohmann::json;

// The command line split at blanks.
std::vector<std::string> words(const std::string& line);

// The fixture's first controller (the object holding "drives").
json& firstController(json& state);

class Rig {
public:
    explicit Rig(const json& state) : system_(state) {}
    explicit Rig(const char* fixtureName) : system_(e2e::fixture(fixtureName)) {}

    vttest::RunResult text(const std::string& line, const std::string& edition = "marnexa2") const
    {
        return system_.run(edition, words(line));
    }
    // The command run with " J" appended; the one controller document.
    json doc(const std::string& line, int* exitCode = nullptr, const std::string& edition = "marnexa2") const;

    // The state file as the emulator left it.
    json state() const;
    // One drive of the first controller by persistent id (null when absent).
    json drive(int id) const;

    const e2e::System& system() const { return system_; }

private:
    e2e::System system_;
};

// The "Detailed Status" rows of a document (empty when none).
json details(const json& doc);

}  // namespace drivetest
