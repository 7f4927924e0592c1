// Placeholders of the help texts: "[STR_<NAME>]" words whose text depends on
// what the controller supports (RAID levels, virtual-drive policies,
// auto-configuration modes, snapdump options) or on the edition (the word
// for non-RAID drives). A supported feature appears in the syntax and
// description; an unsupported one vanishes with its separator.
#pragma once

#include <string>

#include "commands/help/HelpCapability.h"

// The text with every placeholder replaced, in the fixed placeholder order
// (a placeholder's separator depends on the character in front of it once
// the earlier ones are replaced). A text without placeholders comes back
// unchanged.
std::string expandHelpPlaceholders(const HelpCtrlRecords& records, bool oemEdition, const std::string& text);
