// printf-style formatting into a string of any length: texts that fit the
// usual staging buffer are formatted once, longer ones again into a buffer
// that fits, so nothing is cut.
#pragma once

#include <cstdarg>
#include <string>

// The formatted text (embedded NULs kept); empty on a formatting error.
std::string formatText(const char* format, va_list args);
