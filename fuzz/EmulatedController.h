// The emulated controller behind the fuzz targets that feed firmware and
// device answers: a copy of a fixture (the RAID one unless named) in a
// private temporary directory, discovered once per fuzzing process.
#pragma once

#include "controller/Controller.h"
#include "controller/TriModeControllerExplorer.h"
#include "emulator/EmulatorPlatform.h"
#include "frontend/ProgramEntry.h"
#include "output/DebugLog.h"
#include "storagelib/platform/Vt8Platform.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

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
