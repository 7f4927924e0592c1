// How the command line being run addresses its controllers. The front end
// sets these while it reads the line; controller objects and processors read
// them.
#pragma once

#include <string>

// 1 for the all-controllers forms (/call, /sasall).
extern unsigned char allControllersMode;
// 1 when controllers are addressed by SAS address (/sas..., /sasall).
extern unsigned char sasAddressMode;
// 1 when the command line asks for help.
extern unsigned char helpMode;

// Recorded by the normaliser in help mode for the help command: the
// controller number of a controller path (255 when none) and the text typed
// after "sas0x".
extern int helpControllerNumber;
extern std::string helpSasAddress;
