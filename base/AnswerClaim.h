// The one rule for content a file is written from: a controller's, a
// driver's or a device's answer says in its own header how many content
// bytes it carries. That claim is taken only when it is not empty and, with
// the bytes framing the content (header, spare words), lies within what
// arrived: the transfer the controller reports, never more than the buffer
// the program gave. Any other claim, whatever the status says, is a failed
// read: no file is written from it, and nothing is clamped or padded.
#pragma once

#include <cstdint>

// Whether `claimed` content bytes framed by `frame` bytes lie within the
// `arrived` bytes and are not empty (no sum here can wrap).
inline bool answerClaimHeld(uint64_t claimed, uint64_t frame, uint64_t arrived)
{
    return claimed != 0 && frame <= arrived && claimed <= arrived - frame;
}
