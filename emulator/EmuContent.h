// Stored content the emulated firmware and driver hand out in pieces:
// snapdumps, the host trace and firmware buffers, the bodies of flash
// components. Their bytes look like compressed data and no run of them
// repeats, so that a piece read from a wrong offset never matches the
// right one.
#pragma once

#include <cstdint>

namespace vt8emu {

// The keys of the kinds of content, each kind's numbers apart from the
// others': a snapdump by its id, a host buffer by its type, a component
// body by its fill number.
constexpr uint64_t kSnapdumpContent = 0x000;
constexpr uint64_t kHostBufferContent = 0x100;
constexpr uint64_t kComponentContent = 0x200;

// The byte at `offset` of the content `key`: little-endian 32-bit words,
// word n (bytes 4n to 4n + 3) the low half of a 64-bit mix of key · 2³² + n.
uint8_t mixedContentByte(uint64_t key, uint64_t offset);

}  // namespace vt8emu
