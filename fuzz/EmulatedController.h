// The emulated controller behind the fuzz targets that feed firmware and
// device answers: a copy of a fixture (the RAID one unless named) in a
// private temporary directory, discovered once per fuzzing process.
#pragma once

#include "controller/Controller.h"
#include "controller/TriModeControllerExplorer.h"
#include "emulator/EmuState.h"
#include "emulator/EmulatorPlatform.h"
#include "frontend/ProgramEntry.h"
#include "output/DebugLog.h"
#include "storagelib/platform/Vt8Platform.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Forgets every answer the library keeps for the command line
// (storagelib/Vt8Internal.h).
void vt8ForgetAllAnswers();

// `tag` names the temporary directory (fuzz-<tag>-XXXXXX); `fixture` is a
// file of emulator/fixtures.
inline Controller* openEmulatedController(const char* tag, const char* fixtureName = "raid.json")
{
    debugLevel = 0;
    char dir[96];
    std::snprintf(dir, sizeof dir, "%s/fuzz-%s-XXXXXX", ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp", tag);
    if (!::mkdtemp(dir) || ::chdir(dir) != 0)
        std::abort();
    std::ifstream fixture(std::string(VT_SOURCE_DIR "/emulator/fixtures/") + fixtureName);
    std::stringstream text;
    text << fixture.rdbuf();
    std::ofstream(std::string(dir) + "/state.json") << text.str();
    ::setenv("VT8_EMULATOR", (std::string(dir) + "/state.json").c_str(), 1);
    routePausesThroughSeam();
    vt8SetPlatformProvider(&vt8EmulatorWhenRequested);
    // Kept for the process: the controller refers to its id.
    static ArrayList<ControllerId*>* ids = TriModeControllerExplorer::getInstance()->explore();
    if (!ids || ids->getCount() == 0)
        std::abort();
    return TriModeController::create(ids->get(0));
}

// Drives of the RAID fixtures (raid.json and those made from it): a SAS, a
// SATA and an NVMe drive of enclosure 252, each with its slot.
struct FixtureDrive {
    uint16_t id;
    uint16_t slot;
};
constexpr FixtureDrive kFixtureDrives[] = {{10, 0}, {13, 3}, {16, 6}};
constexpr uint16_t kFixtureEnclosure = 252;

// Bytes as the state file gives them: hexadecimal digits, two a byte.
inline std::string hexText(const uint8_t* data, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

// Sets an object's member to value, or takes it out when value is empty;
// false when the member already stood so (nothing to save).
inline bool replaceMember(vt8emu::json& object, const char* name, const vt8emu::json& value)
{
    if (value.empty() ? !object.contains(name) : object.value(name, vt8emu::json()) == value)
        return false;
    if (value.empty())
        object.erase(name);
    else
        object[name] = value;
    return true;
}

// Replaces the emulated controller's faults: the answers it gives in place
// of its own (an empty array gives its own answers again). The answers the
// library kept are forgotten, as at the start of a command line: a kept one
// (of start-up, or of an earlier run, read without a library command of its
// own between) would answer the request in place of the planted answer.
inline void plantFaults(const vt8emu::json& faults)
{
    vt8ForgetAllAnswers();
    vt8emu::State::instance().update(
        [&](vt8emu::json& root) { return replaceMember(root["controllers"][0], "faults", faults); });
}

// The emulated controller's state as the process found it, kept by
// rememberInitialController() at start-up.
inline vt8emu::json& initialController()
{
    static vt8emu::json state;
    return state;
}

inline void rememberInitialController()
{
    initialController() = vt8emu::State::instance().controller(0);
}

// Puts back what a run's requests changed in the controller's state.
inline void restoreController()
{
    vt8emu::State::instance().update([](vt8emu::json& root) {
        vt8emu::json& c = root["controllers"][0];
        if (c == initialController())
            return false;
        c = initialController();
        return true;
    });
}

// Reads bytes of a fuzz input in order; past its end, zeros.
struct InputReader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool more() const { return at < size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint16_t word() { return static_cast<uint16_t>(byte() | (byte() << 8)); }
    // A value of `bytes` bytes, most significant first.
    uint32_t be(int bytes)
    {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = v << 8 | byte();
        return v;
    }
    // The next `length` bytes (fewer at the end).
    std::vector<uint8_t> bytes(size_t length)
    {
        if (length > size - at)
            length = size - at;
        std::vector<uint8_t> out(data + at, data + at + length);
        at += length;
        return out;
    }
    // The same in hex.
    std::string hex(size_t length)
    {
        const std::vector<uint8_t> b = bytes(length);
        return hexText(b.data(), b.size());
    }
};

// A reply frame of MPI function `function` with the IOC status, the IOC
// log info and the persistent event log's status read from the input.
inline std::string replyFrameHex(InputReader& in, uint8_t function)
{
    uint8_t frame[28] = {};
    frame[3] = function;
    const uint16_t ioc = in.word();
    const uint32_t logInfo = in.word() | uint32_t(in.word()) << 16;
    const uint16_t pel = in.word();
    std::memcpy(frame + 10, &ioc, 2);
    std::memcpy(frame + 12, &logInfo, 4);
    std::memcpy(frame + 20, &pel, 2);
    return hexText(frame, sizeof frame);
}
