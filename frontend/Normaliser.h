// Prepares the joined command line for the scanner: separators stand apart,
// and help requests name their objects by the placeholders of the help texts.
#pragma once

#include <string>

// Writes helpControllerNumber and helpSasAddress (cmdline/RunMode.h).
#include "cmdline/RunMode.h"

// Returns 0. Reads helpMode; in help mode also sets allControllersMode and
// sasAddressMode for the all-controllers and SAS-address forms.
int normaliseCommandLine(const char* input, std::string& output);
