// Reading the drive records of the library: little-endian fields, populated
// twins, and library arrays walked only through the bounded view of what
// arrived (fw::ReplyArrayView).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "model/ReplyArray.h"
#include "storagelib/abi/Kv8DriveRecords.h"
#include "storagelib/abi/Kv8Opcodes.h"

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

using fw::ReplyArrayView;

// Record layouts (bytes) the drive data class reads; the list elements are
// the records the facade holds each list's answer to.
constexpr size_t kStaticInfoSize = 56;
constexpr size_t kDynamicInfoSize = 64;
constexpr size_t kDdfTypeSize = 16;
constexpr size_t kCertificationSize = 16;
constexpr size_t kComplianceSize = 544;
constexpr size_t kPathElementMin = sizeof(KV8_PD_PATH_INFO);
constexpr size_t kAuRefElementMin = sizeof(KV8_PD_AU_REF);
constexpr size_t kAuInfoElementMin = KV8_PD_AU_INFO_ELEMENT_SIZE;
// An inquiry element: the header that says how much of it the drive's
// answer filled, then that answer.
constexpr size_t kInquiryElementMin = sizeof(VT8_API_HEADER_SINGLE);
constexpr size_t kProgressElementMin = sizeof(KV8_PD_PROGRESS);
constexpr size_t kAllowedOpsSize = 24;

}  // namespace drv
