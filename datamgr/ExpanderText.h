// printf-style writing of the expander reports into the caller's stream, and
// the little-endian reads of chip data (every read bounded by its caller).
#pragma once

#include <cstdint>
#include <iosfwd>

namespace expander {

void put(std::ostream& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

inline uint32_t le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
inline uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace expander
