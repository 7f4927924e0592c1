// How much of an SMP response frame may be read: the bytes before its CRC
// that both its RESPONSE LENGTH and the transfer cover, and the bytes the
// program's readers take from the response of each function it sends. An
// answer that holds less than its function needs is no answer to read.
#pragma once

#include <cstdint>
#include <string>

namespace smp {

// The bytes before the CRC that the response claims: the 4-byte header and
// RESPONSE LENGTH dwords; a RESPONSE LENGTH of 0 gives the function's
// SAS-1.1 response (those functions that had one), else the header alone.
// `response` holds at least the 4-byte header.
uint32_t claimedBytes(const uint8_t* response);

// The bytes of the response that may be read: what it claims, within what
// arrived before its CRC (`arrived` counts the CRC, as the transfer does).
uint32_t heldBytes(const uint8_t* response, uint32_t arrived);

// What the program reads of a response held to `held` bytes: `bytes` in
// all (the header included); `unreadable` says why, when the response's
// own layout cannot be read at all (route table descriptors shorter than
// the descriptor read).
struct Need {
    uint32_t bytes = 4;
    std::string unreadable;
};
Need neededBytes(const uint8_t* response, uint32_t held);

// Why an accepted response of which `arrived` bytes arrived (the CRC
// counted) cannot be read, or "" when its reader finds all it needs.
std::string shortfall(const uint8_t* response, uint32_t arrived);

}  // namespace smp
