// Prepares the joined command line for the scanner: separators stand apart,
// and help requests name their objects by the placeholders of the help texts.
#pragma once

#include <string>

// Recorded in help mode for the help command: the controller number of a
// controller path (255 when none) and the text typed after "sas0x".
extern int helpControllerNumber;
extern std::string helpSasAddress;

// Returns 0. Reads helpMode; in help mode also sets allControllersMode and
// sasAddressMode for the all-controllers and SAS-address forms.
int normaliseCommandLine(const char* input, std::string& output);
