// Reading the drive records of the library: little-endian fields, populated
// twins, and library arrays walked only as far as the bytes held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "model/ReplyArray.h"

namespace drv {

using fw::put16;
using fw::put32;
using fw::u16;
using fw::u32;
using fw::u64;

// A field counts when any byte of its twin is non-zero (a null twin: never).
inline bool filled(const uint8_t* twin, size_t at, size_t width)
{
    if (!twin)
        return false;
    for (size_t i = 0; i < width; ++i)
        if (twin[at + i])
            return true;
    return false;
}
inline bool bitFilled(const uint8_t* twin, size_t at, unsigned bit) { return twin && (twin[at] >> bit & 1u); }
inline bool bit(const uint8_t* record, size_t at, unsigned bit) { return (record[at] >> bit & 1u) != 0; }

// A library array (see fw::UncheckedArrayView): only elements the library placed,
// within the bytes held, of at least the layout's size are walked.
using UncheckedArrayView = fw::UncheckedArrayView;

// Record layouts (bytes) the drive data class reads.
constexpr size_t kStaticInfoSize = 56;
constexpr size_t kDynamicInfoSize = 64;
constexpr size_t kDdfTypeSize = 16;
constexpr size_t kCertificationSize = 16;
constexpr size_t kComplianceSize = 544;
constexpr size_t kPathArraySize = 1024;    // allocated by the facade, never re-sized
constexpr size_t kPathElementMin = 16;
constexpr size_t kAuRefElementMin = 16;
constexpr size_t kAuInfoElementMin = 88;
constexpr size_t kInquiryElementMin = 8;
constexpr size_t kProgressElementMin = 44;
constexpr size_t kAllowedOpsSize = 24;

}  // namespace drv
