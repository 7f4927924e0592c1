// The request log: one JSON line per request the emulated driver answers,
// appended to the file named by VT8_EMULATOR_LOG (nothing when unset).
#pragma once

#include "emulator/EmuState.h"

namespace vt8emu {

bool requestLogEnabled();
void logRequest(const json& entry);

}  // namespace vt8emu
