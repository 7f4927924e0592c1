/*
 * Runs a test body against an emulated controller and gives tests the means to inspect the
 * outcome. run prepares the state file, then calls the body with the controller id. Inside the
 * body, send builds a command, issues it and unpacks the answer, which toJson makes reportable.
 * Afterwards ctrl finds the controller in the saved state and fwStatuses filters the request log.
 */
#include "tests/emu_ctrl_features/FeatureRun.h"

#include <cstring>

namespace feat {

json& ctrl(json& state) { return state["controllers"][0]; }

dmtest::EmuRun run(const std::function<void(json& ctrl)>& edit,
                   const std::function<void(uint32_t ctrlId, json& out)>& body)
{
    return dmtest::runWithEmulator(
        "raid.json",
        [&](json& state) {
            // The clock is set before the edit, so a test can still override it; expected time
            // stamps rely on this value.
            ctrl(state)["firmwareTimeMs"] = 1767225600000ull;
            if (edit)
                edit(ctrl(state));
        },
        [&](CtrlDataManager* manager, json& out) { body(manager->getCtrlId(), out); });
}

Answer send(uint32_t ctrlId, uint32_t opcode, const std::function<void(FacadeCmd&)>& build)
{
    FacadeCmd c(VantorumFacade::getInstance(), opcode);
    build(c);
    Answer a;
    a.rc = c.issue(ctrlId);
    a.fwStatus = u16(c.rsp + 32);
    a.ext0 = u32(c.rsp + 24);
    a.ext1 = u32(c.rsp + 28);
    return a;
}

json toJson(const Answer& a) { return {{"rc", a.rc}, {"fw", a.fwStatus}, {"ext0", a.ext0}, {"ext1", a.ext1}}; }

uint32_t ctrlRef(uint32_t ctrlId)
{
    uint32_t ref = 0;
    VantorumFacade::getInstance()->getUpdatedCtrlRef(ctrlId, &ref);
    return ref;
}

// The length takes the low 16 bits and the position the high ones: k = 2 with length 1 gives 66 <<
// 16 | 1, or 0x00420001.
uint32_t bufferLocation(unsigned k, uint32_t length) { return length | ((64u + 2u * (k - 1)) << 16); }
uint32_t mailboxLocation(unsigned at, uint32_t length) { return length | ((2u * at) << 16); }

std::vector<uint8_t> bytes(const uint8_t* p, size_t n) { return std::vector<uint8_t>(p, p + n); }
uint16_t u16(const uint8_t* p)
{
    // Copying avoids a misaligned read, since p may point anywhere in a buffer.
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
uint32_t u32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint64_t u64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

std::vector<int> fwStatuses(const dmtest::EmuRun& run, const std::string& opcode)
{
    std::vector<int> out;
    for (const auto& r : run.requests)
        if (r.value("kind", "") == "dcmd" && r.value("opcode", "") == opcode)
            out.push_back(r.value("fwStatus", 0));
    return out;
}

}  // namespace feat
