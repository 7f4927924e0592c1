// Reads the answers a fuzz input carries, one field after the other: past
// its end every byte reads 0 and every run of bytes is cut short.
#pragma once

#include "fuzz/EmulatedController.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct AnswerReader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool more() const { return at < size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    // A value of `bytes` bytes, most significant first.
    uint32_t be(int bytes)
    {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = v << 8 | byte();
        return v;
    }
    // The next `length` bytes (at most what is left) as hexadecimal text.
    std::string hex(size_t length)
    {
        if (length > size - at)
            length = size - at;
        std::string s = hexText(data + at, length);
        at += length;
        return s;
    }
};
