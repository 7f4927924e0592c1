// Prepares the joined command line for the scanner: separators stand apart,
// and help requests name their objects by the placeholders of the help texts.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Writes helpControllerNumber and helpSasAddress (cmdline/RunMode.h).
#include "cmdline/RunMode.h"

// Returns 0. Reads helpMode; in help mode also sets allControllersMode and
// sasAddressMode for the all-controllers and SAS-address forms.
int normaliseCommandLine(const char* input, std::string& output);

// Where a byte of the normalised line comes from: the input's bytes
// [begin, end). A blank set apart a separator has none (begin == end); a
// help placeholder stands for the whole word it replaced.
struct InputBytes {
    std::size_t begin;
    std::size_t end;
};

// The same, telling for each byte of output the input bytes it stands for.
int normaliseCommandLine(const char* input, std::string& output, std::vector<InputBytes>& origins);
