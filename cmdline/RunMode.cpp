/*
 * Holds the shared run-mode state, which starts with every mode off.
 */
#include "cmdline/RunMode.h"

unsigned char allControllersMode = 0;
unsigned char sasAddressMode = 0;
unsigned char helpMode = 0;
int helpControllerNumber = 255;
std::string helpSasAddress;
