/*
 * Runs a test body against an emulated controller and supplies the helpers such bodies use. The
 * body builds requests from a zeroed mailbox and drive references, and reads answers through
 * fixed-width readers that copy bytes, so offsets need no alignment. Its results and the final
 * state come back together for checks after the run.
 */
#include "tests/emu_drives/DriveRun.h"

#include <gtest/gtest.h>


#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "controller/ControllerId.h"
#include "transport/Vt8ResponseData.h"
#include "tests/datamgr/EmulatorRun.h"
#include "tests/support/TestSupport.h"

namespace drvtest {

Run run(const std::string& fixture, const std::function<void(nlohmann::json&)>& edit,
        const std::function<void(uint32_t, nlohmann::json&)>& body)
{
    dmtest::EmuRun emu = dmtest::runOnEmulatedController(fixture, edit, [&](ControllerId* id, nlohmann::json& out) {
        body(dynamic_cast<TriModeCtrlId*>(id)->getCtrlId(), out);
    });
    Run r;
    r.results = emu.results;
    r.state = emu.state;
    for (auto& request : emu.requests)
        r.requests.push_back(request);
    return r;
}

nlohmann::json lastResponse(uint32_t code)
{
    // Holds only the latest decoded response, so call this straight after the command that
    // returned code.
    Vt8ResponseData data;
    ResponseHandler::getVt8ResponseData(data);
    return {{"code", code}, {"message", data.message}};
}

KV8_DCMD_MBOX mbox()
{
    KV8_DCMD_MBOX m;
    std::memset(&m, 0, sizeof m);
    return m;
}

uint32_t ref(uint16_t pid, uint16_t seq) { return pid | (uint32_t(seq) << 16); }

const nlohmann::json& drive(const nlohmann::json& state, unsigned pid)
{
    for (const auto& d : state["controllers"][0]["drives"])
        if (d["id"] == pid)
            return d;
    // Static, so the returned reference stays valid; callers get null and a recorded test failure.
    static const nlohmann::json none;
    ADD_FAILURE() << "no drive " << pid;
    return none;
}

uint16_t u16(const uint8_t* p, size_t at)
{
    uint16_t v;
    std::memcpy(&v, p + at, 2);
    return v;
}
uint32_t u32(const uint8_t* p, size_t at)
{
    uint32_t v;
    std::memcpy(&v, p + at, 4);
    return v;
}
uint64_t u64(const uint8_t* p, size_t at)
{
    uint64_t v;
    std::memcpy(&v, p + at, 8);
    return v;
}

}  // namespace drvtest
