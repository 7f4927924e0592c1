// Shared pieces of the robustness runs: a seeded generator, fixture copies
// and the checks every run of the real program must pass.
#pragma once

#include "tests/support/TestSupport.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace robust {

// A deterministic generator (fixed seed per test).
class Rng {
public:
    explicit Rng(uint32_t seed) : engine_(seed) {}
    // 0 .. n-1
    size_t below(size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(engine_); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(engine_) < p; }
    template <typename T>
    const T& pick(const std::vector<T>& items) { return items[below(items.size())]; }

private:
    std::mt19937 engine_;
};

// What a sanitizer prints when it stops the program.
bool sanitizerReport(const std::string& err);

// Empty when the run is sound, else what is wrong (with the input given).
// A sound run: no signal, no sanitizer report, exit status 0, 1 or 255.
std::string crashProblem(const vttest::RunResult& r);

// Empty when out is one whole JSON document, else the parser's message.
std::string jsonProblem(const std::string& out);

// Checks a run against an emulator state file: it either works (exit 0 or
// 255, nothing on stderr, one JSON document whose failures match a non-zero
// exit) or ends with exactly one "vt8 emulator: ..." line and status 1.
// allowStateError false: a state-file error is a problem as well.
std::string emulatedRunProblem(const vttest::RunResult& r, bool allowStateError);

// Runs an edition in dir against dir/state.json with the given arguments.
vttest::RunResult runEmulated(const vttest::TempDir& dir, const std::string& edition,
                              const std::vector<std::string>& args);

// The in-process parse of a command line as the program parses it after
// normalisation (the options appended are released).
struct Parsed {
    bool accepted = false;
    bool json = false;        // the line asks for JSON output
    std::string error;        // the one message of a rejected line
    std::string command;      // verb, processor id, format, paging and options
};
Parsed parseLine(const std::string& line);

// Printable form of an argument list for failure messages (bytes escaped).
std::string shown(const std::vector<std::string>& args);

}  // namespace robust
