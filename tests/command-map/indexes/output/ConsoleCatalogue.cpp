#include "output/ConsoleCatalogue.h"

namespace {

// Formats named by a constant and by an enumerator, a line end named by a
// hexadecimal constant, and one named nowhere.
const FormatRow kFormats[] = {
    {-1, "Last Message String."},
    {0x2, "\n"},
    {0x34002, "Adapter: %d - Number of Things : %lu\n\n"},
    {0x34005, "Time: %s\n"},
    {0x80001, "Failed to parse command. Use -h option for usage.\n"},
};

}  // namespace
