#include "emulator/EmuContent.h"

namespace vt8emu {

uint8_t mixedContentByte(uint64_t key, uint64_t offset)
{
    // The finaliser of a 64-bit mixing hash over the key and the word's
    // number.
    uint64_t x = ((key << 32) + offset / 4) + 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    x ^= x >> 31;
    return static_cast<uint8_t>(x >> (8 * (offset % 4)));
}

}  // namespace vt8emu
