// Helpers of the controller-settings emulator tests: records read from the
// facade's buffers, and hand-built firmware commands against a state copy.
#pragma once

#include <nlohmann/json.hpp>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "storagelib/abi/Kv8Structs.h"
#include "storagelib/abi/Kv8CtrlFunc.h"
#include "tests/datamgr/EmulatorRun.h"
#include "tests/emulator/EmulatorSupport.h"
#include "tests/support/TestSupport.h"

namespace ecs {

using njson = nlohmann::json;

template <typename T>
T recordAt(const uint8_t* p)
{
    T r;
    std::memcpy(&r, p, sizeof r);
    return r;
}

inline uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline KV8_DCMD_MBOX mbox() { KV8_DCMD_MBOX m; std::memset(&m, 0, sizeof m); return m; }

// A copy of a fixture in dir, changed by edit; returns its path.
inline std::string stateCopy(const vttest::TempDir& dir, const std::string& fixture,
                             const std::function<void(njson&)>& edit)
{
    njson state = njson::parse(vttest::readFile(vttest::sourcePath("emulator/fixtures/" + fixture)));
    if (edit) edit(state);
    std::string path = dir.file("state.json");
    std::ofstream(path) << state.dump(1);
    return path;
}

inline njson loadState(const std::string& path) { return njson::parse(vttest::readFile(path)); }

// The firmware's answer to one hand-built command.
struct Answer {
    uint16_t fwStatus = 0xFFFF;
    uint32_t ext0 = 0, ext1 = 0;
    std::vector<std::vector<uint8_t>> buffers;   // databuf[1] onward, as filled
};

// Sends one command to controller node 0 in a child bound to statePath;
// out-buffers (type 4) carry their bytes, in-buffers (type 3) their length.
inline Answer sendRaw(const std::string& statePath, uint32_t opcode, const std::vector<uint8_t>& mbox,
                      const std::vector<emutest::Entry>& data)
{
    vttest::TempDir dir;
    std::string answerPath = dir.file("answer.json");
    vttest::ChildResult child = emutest::inChild(statePath, "", [&] {
        char node[64];
        std::snprintf(node, sizeof node, VT8_BSG_NODE_FORMAT, 0);
        int fd = emutest::emu().open(node, 2);
        emutest::Dcmd c;
        c.opcode = opcode;
        if (!mbox.empty()) std::memcpy(c.mbox, mbox.data(), mbox.size() < 32 ? mbox.size() : 32);
        c.data = {{0, {}}};
        c.data.insert(c.data.end(), data.begin(), data.end());
        if (emutest::sendDcmd(fd, 0, c) != 0) return 1;
        njson a = {{"fw", c.response.fwStatus}, {"e0", c.response.fwExtStatus[0]},
                   {"e1", c.response.fwExtStatus[1]}, {"buffers", njson::array()}};
        for (size_t i = 1; i < c.data.size(); ++i) a["buffers"].push_back(c.data[i].data);
        std::ofstream(answerPath) << a.dump();
        return 0;
    });
    Answer out;
    EXPECT_EQ(child.exitCode, 0) << child.err;
    if (!dir.exists("answer.json")) return out;
    njson a = njson::parse(dir.read("answer.json"));
    out.fwStatus = a["fw"];
    out.ext0 = a["e0"];
    out.ext1 = a["e1"];
    for (const auto& b : a["buffers"]) out.buffers.push_back(b.get<std::vector<uint8_t>>());
    return out;
}

inline std::vector<uint8_t> mboxWords(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> m(32, 0);
    size_t i = 0;
    for (uint32_t w : words) {
        for (int k = 0; k < 4; ++k) m[4 * i + k] = static_cast<uint8_t>(w >> (8 * k));
        ++i;
    }
    return m;
}

// Second extended word of an invalid-parameter answer: length, location.
inline uint32_t paramAt(uint8_t location, uint16_t length) { return length | (uint32_t(location) << 1) << 16; }

}  // namespace ecs
