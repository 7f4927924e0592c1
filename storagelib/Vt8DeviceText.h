// Texts whose printf format comes from a device (firmware event print
// strings, expander trace statements): a checked formatter that performs only
// the integer conversions and %s, takes each value from its own argument (a
// string only where the argument is one), never writes through a conversion
// and leaves everything else as text. Used by the library and by the
// expander diagnostics above it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// One argument: an integer, a text, or a string argument whose text does
// not exist.
struct Vt8EventArg {
    enum Kind { Integer, Text, Empty } kind = Integer;
    uint64_t value = 0;
    std::string text;
};

// A format filled with argument values; a conversion this formatter does not
// perform, or one without a value of its kind, stays as text.
std::string vt8FormatEventText(const char* format, size_t formatLength, const Vt8EventArg* args, unsigned count);
