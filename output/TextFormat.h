// printf-style formatting into a string of any length: texts that fit the
// usual staging buffer are formatted once, longer ones again into a buffer
// that fits, so nothing is cut.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

// The formatted text (embedded NULs kept); empty on a formatting error.
std::string formatText(const char* format, va_list args);

// vsnprintf without its set-up cost, for the usual conversions (integers,
// characters and texts with any flags, width, precision and length):
// writes at most capacity bytes of the text to out (no NUL is added) and
// returns the whole text's length; holdsNul, when given, tells whether the
// text holds a NUL byte (a "%c" of 0). For any other form (floating point,
// %p, %n, positional or grouped forms, a null text) it returns -1 and leaves
// args unused: the caller formats with vsnprintf instead.
long formatCommon(char* out, size_t capacity, const char* format, va_list args, bool* holdsNul = nullptr);

// Formats into `out` of `size` bytes what vsnprintf would leave there (at
// most size - 1 characters) and returns the length of it as a C text: up to
// its first NUL. The text is not terminated.
size_t formatCInto(char* out, size_t size, const char* format, va_list args);

// The same text as a string. size is at most 2048.
std::string formatCText(size_t size, const char* format, va_list args);

// Text that came from a device (a name, a version, an event's words) as a
// text listing shows it: each control character (below the blank, and DEL;
// a NUL, where the listing ends a text, stays) becomes a blank, so that no
// device can break a line or forge one. Every other byte stays as it is;
// keepLineFeeds keeps the line feeds of a text the program laid out in
// lines itself.
std::string shownText(const std::string& text, bool keepLineFeeds = false);
// Whether shownText would change the text.
bool holdsControlChars(const std::string& text, bool keepLineFeeds = false);
