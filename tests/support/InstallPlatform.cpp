// Test programs see the platform seam as the executables do: with the
// emulator compiled in, VT8_EMULATOR selects it, and the command layer's
// pauses go through the seam.
#include "frontend/ProgramEntry.h"
#include "storagelib/platform/Vt8Platform.h"

namespace {
struct RoutePauses {
    RoutePauses() { routePausesThroughSeam(); }
} routePauses;
}  // namespace

#ifdef VT8_WITH_EMULATOR
#include "emulator/EmulatorPlatform.h"

namespace {
struct InstallEmulator {
    InstallEmulator() { vt8SetPlatformProvider(&vt8EmulatorWhenRequested); }
} installEmulator;
}  // namespace
#endif
