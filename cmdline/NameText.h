// The one check of a name given on the command line (controller, virtual
// drive) before it is stored in a firmware record: a name never holds a
// control character or a byte sequence that is not UTF-8, so it can neither
// drive the terminal of whoever lists it later nor break the records and
// documents it is copied into.
#pragma once

#include <string>

enum class NameChars {
    Text,        // printable UTF-8, blanks included
    AsciiWord,   // printable ASCII without blanks (virtual-drive names)
};

// Whether the name may be stored under the given character rule.
bool isStorableName(const std::string& name, NameChars rule);
