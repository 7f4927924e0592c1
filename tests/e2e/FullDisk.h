// A host whose disk is full: the working folder of a run lies on a small
// file system of its own (tmpfs), filled until only the bytes asked for are
// free. The emulated system's state file lies outside it, as the driver and
// the firmware would. Mounting needs root (CI runs as root); where it is
// refused the test that asks is skipped with the reason.
#pragma once

#include "tests/support/TestSupport.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace e2e {

class FullDisk {
public:
    // A fresh working folder holding nothing, beside a copy of state.
    explicit FullDisk(const nlohmann::json& state);
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // Empty when the file system is mounted, else why it is not.
    const std::string& refusal() const { return refusal_; }
    // A file in the working folder before the disk fills (yesterday's),
    // its folders made.
    void write(const std::string& name, const std::string& bytes) const;
    // Fills the file system until free bytes remain (0, or a page).
    void fill(size_t free);
    vttest::RunResult run(const std::string& edition, const std::vector<std::string>& args) const;
    // Every file below the working folder but the filler and the debug
    // log, by its relative name, with its bytes ("<not a regular file>"
    // for anything else).
    std::map<std::string, std::string> files() const;
    std::string path(const std::string& name) const { return work_ + "/" + name; }

private:
    vttest::TempDir top_;
    std::string work_;
    std::string refusal_;
};

// One page of the file system.
constexpr size_t kPage = 4096;

}  // namespace e2e
