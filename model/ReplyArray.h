// Small readers of the firmware's reply records beside the bounded view
// (storagelib/abi/Answer.h): the header status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "storagelib/abi/Answer.h"

namespace fw {

// Header status (byte 0 bits 3-5); 7 means the firmware filled the buffer.
inline uint8_t headerStatus(const uint8_t* p) { return p ? static_cast<uint8_t>((p[0] >> 3) & 0x07) : 0; }

}  // namespace fw
