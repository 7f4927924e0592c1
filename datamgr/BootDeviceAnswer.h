// The library's answer to the boot-device check of one object (drive or
// virtual drive): an array of per-device entries whose byte 2 is the boot
// indicator. Read over the buffer that holds the answer and no further,
// whatever count and element size the answer claims.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bootcheck {

enum class BootState { None, Held, Unknown };

// The object holds a boot partition table (Held), may (Unknown: an entry
// that cannot tell) or does not (None): the first entry that tells decides.
BootState stateOfAnswer(const uint8_t* answer, size_t size);

}  // namespace bootcheck
