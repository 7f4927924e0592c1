// Prepares the joined command line for the scanner: separators stand apart,
// and help requests name their objects by the placeholders of the help texts.
#pragma once

#include <string>
#include <vector>

#include "grammar/SecretValues.h"

// Writes helpControllerNumber and helpSasAddress (cmdline/RunMode.h).
#include "cmdline/RunMode.h"

// Returns 0. Reads helpMode; in help mode also sets allControllersMode and
// sasAddressMode for the all-controllers and SAS-address forms.
int normaliseCommandLine(const char* input, std::string& output);

// The same, telling for each byte of output the input bytes it comes from,
// [begin, end): a blank set apart a separator has none (begin == end); a
// help placeholder stands for the whole word it replaced.
int normaliseCommandLine(const char* input, std::string& output, std::vector<TextBytes>& origins);
