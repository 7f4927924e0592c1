// The help catalogue (HelpRows.def) as the program keeps it: the texts one
// after the other in one array, and the other values of each row in a table
// beside it. Neither holds an address, so that the loader has nothing to
// fix up in them when the program starts: most runs never show help.
#include "cmdline/TokenIds.h"
#include "commands/help/HelpTable.h"

// The download modes and their options, the same for drives and enclosures.
#define VT_HELP_DOWNLOAD_MODES                                                    \
    "   mode        : 5 - the whole file in one transfer, saved;\n"              \
    "                 7 - the file in pieces, saved and activated;\n"            \
    "                 E - the file in pieces, saved, activated later;\n"         \
    "                 F - activates firmware downloaded before (no file).\n"     \
    "   activatenow : With mode E: activates the firmware after the download.\n" \
    "   chunksize   : Size in KiB of each piece sent with mode 7 or E (default 32),\n" \
    "                 at most the largest transfer the controller supports.\n"

// The rule every new security key and pass phrase must meet.
#define VT_HELP_KEY_NOTE                                                                            \
    "Note: A security key or pass phrase needs at least 8 characters with a digit, a lower-case\n" \
    "      letter, an upper-case letter and a special character; the controller sets the\n"          \
    "      longest allowed length.\n"

// The texts in row order, each ended by its NUL.
#define VT_HELP_ROW(text, cpId, edition, capability, expand, ...) text "\0"
const char kHelpTexts[] =
#include "commands/help/HelpRows.def"
    ;
#undef VT_HELP_ROW

#define VT_HELP_ROW(text, cpId, edition, capability, expand, ...) {cpId, edition, capability, expand, {__VA_ARGS__}},
const HelpRowData kHelpRowData[kHelpRowCount] = {
#include "commands/help/HelpRows.def"
};
#undef VT_HELP_ROW

// Every row of the catalogue has its place in the table.
#define VT_HELP_ROW(...) +1
static_assert(0
#include "commands/help/HelpRows.def"
                  == kHelpRowCount,
              "the catalogue and the table have as many rows");
#undef VT_HELP_ROW
