// Runs facade calls in a child process bound to a copy of an emulator
// fixture and brings back what the child reported and the state file.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "facade/VantorumFacade.h"

namespace drvtest {

struct Run {
    nlohmann::json results;   // what the body reported
    nlohmann::json state;     // the state file afterwards
    nlohmann::json requests = nlohmann::json::array();   // request log after discovery
};

// The fixture (emulator/fixtures/<name>) is edited, written to a temporary
// directory and the body runs against it with the first controller's id.
Run run(const std::string& fixture, const std::function<void(nlohmann::json&)>& edit,
        const std::function<void(uint32_t ctrlId, nlohmann::json& results)>& body);

// Code, error type and message of the last decoded library command.
nlohmann::json lastResponse(uint32_t code);

KV8_DCMD_MBOX mbox();
uint32_t ref(uint16_t pid, uint16_t seq = 1);

// The drive with this persistent id in a state file's first controller.
const nlohmann::json& drive(const nlohmann::json& state, unsigned pid);

uint16_t u16(const uint8_t* p, size_t at);
uint32_t u32(const uint8_t* p, size_t at);
uint64_t u64(const uint8_t* p, size_t at);

}  // namespace drvtest
