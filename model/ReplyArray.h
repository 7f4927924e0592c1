// Small readers of the firmware's reply records beside the bounded view
// (storagelib/abi/Answer.h): header status and query-list bitmaps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "storagelib/abi/Answer.h"

namespace fw {

// Header status (byte 0 bits 3-5); 7 means the firmware filled the buffer.
inline uint8_t headerStatus(const uint8_t* p) { return p ? static_cast<uint8_t>((p[0] >> 3) & 0x07) : 0; }

// Ids named by a query-list bitmap: 16-bit count n at 0, bitmap from 4;
// bit b of byte k names id 8k + b. At most `bytes` of the buffer are read.
template <typename Fn>
void forEachBit(const uint8_t* bitmap, size_t headerBytes, uint32_t validBits, size_t bufferBytes, Fn fn)
{
    if (!bitmap || bufferBytes <= headerBytes)
        return;
    size_t words = (static_cast<size_t>(validBits) + 31) / 32;
    size_t bytes = words * 4;
    if (bytes > bufferBytes - headerBytes)
        bytes = (bufferBytes - headerBytes) / 4 * 4;
    for (size_t k = 0; k < bytes; ++k) {
        uint8_t b = bitmap[headerBytes + k];
        for (unsigned bit = 0; bit < 8; ++bit)
            if (b & (1u << bit))
                fn(static_cast<uint32_t>(8 * k + bit));
    }
}

// Size of a query-list reply as the facade allocates it: 1024 bytes, or the
// size the bit count asks for when that is larger.
inline size_t queryReplyBytes(const uint8_t* reply)
{
    if (!reply)
        return 0;
    size_t need = 4 * ((static_cast<size_t>(u16(reply, 0)) + 31) / 32 + 1);
    return need > 1024 ? need : 1024;
}

}  // namespace fw
