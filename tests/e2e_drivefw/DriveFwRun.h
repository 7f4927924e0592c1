// Running the firmware download commands on a copy of an emulated
// controller: the run's document, the requests it sent (from the request
// log) as short steps, and what the devices report afterwards.
#pragma once

#include "tests/e2e_vd/VdSupport.h"

#include <functional>
#include <string>
#include <vector>

namespace drivefw {

using nlohmann::json;

struct Run : vdtest::Run {
    std::vector<json> log;   // this run's request log lines
    std::string description() const { return status.value("Description", std::string()); }
};

// Microcode of size bytes as the emulated devices take it: head (the
// revision it gives) in bytes 0-3, its length in bytes 4-7 (big-endian),
// the rest a counting pattern.
std::string image(size_t size, const std::string& head);

class System {
public:
    explicit System(const json& state) : sys_(state) {}
    // Writes a file into the working directory; its name.
    std::string put(const std::string& name, const std::string& bytes) const;
    // Runs the words (plus "j" when asJson) with a fresh request log.
    Run run(const std::string& words, bool asJson = true) const;
    json state() const;
    // A drive's firmware revision as "/c0/e252/s<slot> show all" gives it.
    std::string driveRevision(int slot) const;

private:
    e2e::System sys_;
};

// The download requests of a log, in order: "P <ids>" and "C <ids>" for the
// prepare and complete requests, "WB<mode> <device> <offset>+<length>" for
// a WRITE BUFFER to one device, "M<mode> <offset>+<length> <ids>" for a
// mirrored one (mode in hex, ids joined by commas).
std::vector<std::string> steps(const std::vector<json>& log);
// The steps that match a prefix.
std::vector<std::string> stepsStarting(const std::vector<json>& log, const std::string& prefix);

// raid.json with an edit of its controller (vdtest::raidWith).
using vdtest::raidWith;

// raid.json whose firmware command dcmd meets the answer once.
inline json raidWithFaultOnce(json answer, const char* dcmd)
{
    answer["dcmd"] = dcmd;
    answer["once"] = true;
    return raidWith([&](json& ctrl) { ctrl["faults"] = json::array({answer}); });
}

// The firmware's extended-status notice "Reboot the system" on a command it
// carried out.
inline json rebootNotice() { return {{"fwStatus", 2}, {"extStatus", 2}, {"carriedOut", true}}; }

}  // namespace drivefw
