// OEM edition: serves controllers of OEM id 2 only.
#include "base/Edition.h"

// Defines the strong record under which acceptsOem(1) is false and acceptsOem(2) true, so
// initEdition sets oemEditionMode to 1 and programName(1) gives "TovRise2".
#define MARKER {'9', 'c', '4', 'e', '1', 'b', '7', 'a', '0', 'd', '3', 'f', '6', '2', '8', 'e', \
                '5', 'a', 'b', '1', 'c', '9', '0', '7', 'f', '4', 'd', '2', 'e', '8', '3', '6'}

extern const OemListRecord oemListRecord = {
    MARKER,
    OEM_MODE_LISTED,
    {2, OEM_LIST_END, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
     ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '},
    MARKER,
    0,
};
