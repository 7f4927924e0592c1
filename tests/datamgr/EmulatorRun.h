// Runs data-manager code in a child process bound to an emulated
// controller and collects the child's results, the request log written
// after discovery, and the state file afterwards.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "controller/ControllerId.h"
#include "datamgr/CtrlDataManager.h"
#include "output/json/Json.h"

namespace dmtest {

struct EmuRun {
    std::vector<nlohmann::json> requests;  // emulator log lines after discovery
    nlohmann::json results;                // what the child reported
    nlohmann::json state;                  // the state file afterwards
};

nlohmann::json rowsJson(const json::Object& object);

// The document as the JSON writer prints it: members in order (an object
// becomes an array of [name, value] pairs so that the order shows), numbers
// as printed (a negative Number as 255, format-2 numbers signed).
nlohmann::json printed(const json::UnknownElement& element);

// The shared frame: body runs with the first discovered controller's
// identifier; the library is released afterwards.
EmuRun runOnEmulatedController(const std::string& fixture, const std::function<void(nlohmann::json&)>& edit,
                               const std::function<void(ControllerId*, nlohmann::json&)>& body);

// The same with the controller's data manager.
EmuRun runWithEmulator(const std::string& fixture, const std::function<void(nlohmann::json&)>& edit,
                       const std::function<void(CtrlDataManager*, nlohmann::json&)>& body);

size_t countDcmd(const EmuRun& run, const std::string& opcode);
std::string valueIn(const nlohmann::json& rows, const std::string& name);

}  // namespace dmtest
