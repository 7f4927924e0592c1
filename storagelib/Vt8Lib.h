// The storage library's single entry. Every request of the command layer
// reaches the library as one command packet (LibCmdParam, see
// storagelib/abi/Vt8LibTypes.h); the result is also stored in the packet's
// cmdRsp.VTStatus.
#pragma once

#include <cstdint>

#include "storagelib/abi/Vt8LibTypes.h"

uint32_t ProcessLibCommand8(LibCmdParam* plcp);
