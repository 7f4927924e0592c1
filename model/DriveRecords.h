// Reading the drive records of the library: little-endian fields, populated
// twins, and library arrays walked only as far as the bytes held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace drv {

inline uint16_t u16(const uint8_t* p, size_t at) { return static_cast<uint16_t>(p[at] | (p[at + 1] << 8)); }
inline uint32_t u32(const uint8_t* p, size_t at)
{
    uint32_t v;
    std::memcpy(&v, p + at, sizeof v);
    return v;
}
inline uint64_t u64(const uint8_t* p, size_t at)
{
    uint64_t v;
    std::memcpy(&v, p + at, sizeof v);
    return v;
}
inline void put16(uint8_t* p, size_t at, uint16_t v) { std::memcpy(p + at, &v, sizeof v); }
inline void put32(uint8_t* p, size_t at, uint32_t v) { std::memcpy(p + at, &v, sizeof v); }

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

// A library array: available count at byte 2, placed count at byte 4,
// element size at byte 6, elements from byte 8. Only elements the library
// placed, within the bytes held, of at least the layout's size are walked.
class ArrayView {
public:
    ArrayView() {}
    ArrayView(const uint8_t* array, size_t minElement, size_t heldBytes = SIZE_MAX)
    {
        if (!array)
            return;
        size_ = u16(array, 6);
        if (size_ < minElement || size_ == 0)
            return;
        size_t n = u16(array, 2);
        size_t placed = u16(array, 4);
        if (placed < n)
            n = placed;
        if (heldBytes != SIZE_MAX) {
            size_t room = heldBytes > 8 ? (heldBytes - 8) / size_ : 0;
            if (room < n)
                n = room;
        }
        base_ = array;
        count_ = n;
    }

    size_t count() const { return count_; }
    size_t elementSize() const { return size_; }
    const uint8_t* at(size_t i) const { return base_ + 8 + i * size_; }
    // The count the header claims (available elements), for logs and limits.
    static uint16_t available(const uint8_t* array) { return array ? u16(array, 2) : 0; }

private:
    const uint8_t* base_ = nullptr;
    size_t count_ = 0;
    size_t size_ = 0;
};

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
