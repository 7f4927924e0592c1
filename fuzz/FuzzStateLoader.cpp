// The emulator's state file: read, checked, looked up and saved again. A
// refusal (the emulator's one-line error) is taken, not fatal, here.
#include "emulator/EmuState.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Refused {
};

void refuse(const std::string&) { throw Refused(); }

std::string statePath;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Scratch files in memory where it can: a file system that syncs to a
    // disk would make each input cost milliseconds.
    char pattern[64];
    std::snprintf(pattern, sizeof pattern, "%s/%s-XXXXXX", ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp", "fuzz-state");
    if (!::mkdtemp(pattern))
        std::abort();
    statePath = std::string(pattern) + "/state.json";
    ::setenv("VT8_EMULATOR", statePath.c_str(), 1);
    vt8emu::setFatalHandler(&refuse);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    FILE* f = std::fopen(statePath.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    try {
        vt8emu::State state(statePath);
        for (size_t i = 0; i < state.controllerCount() && i < 4; ++i) {
            state.findByBsgNode(state.bsgNode(i));
            state.findByOsIndex(state.osIndex(i));
            state.findByScsiHost(state.scsiHost(i));
        }
        state.update([](vt8emu::json& root) {
            root["fuzzed"] = true;
            return true;
        });
    } catch (const Refused&) {
    }
    return 0;
}
