// The emulated kernel driver and controller firmware behind the storage
// library's operating-system seam.
#pragma once

#include "storagelib/platform/Vt8Platform.h"

// The emulator's seam table. The first call loads the state file named by
// VT8_EMULATOR; a missing, malformed or ill-typed file prints one error line
// on stderr and ends the process with status 1.
const Vt8Platform* vt8EmulatorPlatform();

// The platform provider of the executables: the emulator's seam table when
// VT8_EMULATOR names a state file, null (the real system) otherwise.
const Vt8Platform* vt8EmulatorWhenRequested();
