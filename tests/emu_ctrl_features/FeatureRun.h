// Runs facade calls in a child bound to a copy of the RAID fixture (edited
// per test) and hands back what the child reported, the request log and the
// saved state.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "facade/FacadeCmd.h"
#include "facade/VantorumFacade.h"
#include "tests/datamgr/EmulatorRun.h"

namespace feat {

using nlohmann::json;

// The controller's section of the state file.
json& ctrl(json& state);

// Runs `body(ctrlId, results)` in the child.
dmtest::EmuRun run(const std::function<void(json& ctrl)>& edit,
                   const std::function<void(uint32_t ctrlId, json& out)>& body);

// A firmware command sent as built, with its answer as the firmware gave it.
struct Answer {
    uint32_t rc = 0;
    uint16_t fwStatus = 0;
    uint32_t ext0 = 0;
    uint32_t ext1 = 0;
};
Answer send(uint32_t ctrlId, uint32_t opcode, const std::function<void(FacadeCmd&)>& build);
json toJson(const Answer& a);

// The current controller reference.
uint32_t ctrlRef(uint32_t ctrlId);

// Extended status of an invalid parameter: data buffer k (library index)
// or mailbox byte, byte units.
uint32_t bufferLocation(unsigned k, uint32_t length);
uint32_t mailboxLocation(unsigned at, uint32_t length);

std::vector<uint8_t> bytes(const uint8_t* p, size_t n);
uint16_t u16(const uint8_t* p);
uint32_t u32(const uint8_t* p);
uint64_t u64(const uint8_t* p);

// The firmware statuses the request log shows for one opcode, in order.
std::vector<int> fwStatuses(const dmtest::EmuRun& run, const std::string& opcode);

}  // namespace feat
