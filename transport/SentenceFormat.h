// The sentences of a status decoding are composed in a 256-byte buffer; a
// longer sentence is cut there, as the decoders have always done.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

inline std::string formatSentence(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string formatSentence(const char* format, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return buffer;
}
