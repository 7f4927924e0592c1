// The storage library's single entry. Every request of the command layer
// reaches the library as one command packet (LibCmdParam, see
// storagelib/abi/Vt8LibTypes.h); the result is also stored in the packet's
// cmdRsp.VTStatus.
#pragma once

#include <cstdint>

#include "storagelib/abi/Vt8LibTypes.h"

uint32_t ProcessLibCommand8(LibCmdParam* plcp);

// The command line the library serves. What the controllers answer to the
// requests that read who they and their devices are is kept from its
// beginning to its end and not asked again (storagelib/Vt8AnswerCache.cpp has the
// rule); with no command line open, only within one library command.
void vt8BeginCommandLine();
void vt8EndCommandLine();
// A pause of the command layer: the kept answers are dropped first, since
// whoever waits expects a controller or a device to change.
void vt8PauseSeconds(unsigned seconds);
