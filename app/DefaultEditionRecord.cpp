// Default edition: serves controllers of OEM id 1 only.
#include "base/Edition.h"

// Defines the strong record that the linker takes over the weak one in base/Edition.cpp, so
// acceptsOem(1) is true and initEdition leaves oemEditionMode at 0.
#define MARKER {'3', 'a', '8', 'f', '0', 'c', '6', 'd', '2', 'e', '9', 'b', '4', '1', '7', 'a', \
                'e', '5', 'c', '0', 'b', '8', 'd', '3', '6', 'f', '1', '9', 'a', '4', '2', '7'}

extern const OemListRecord oemListRecord = {
    MARKER,
    OEM_MODE_LISTED,
    {1, OEM_LIST_END, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
     ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '},
    MARKER,
    0,
};
