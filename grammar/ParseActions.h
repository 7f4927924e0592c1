// The vocabulary of the grammar's rule actions, and the state one parse
// shares between the parse driver, the scanner and the actions.
// Included by the generated parser only.
#ifndef GRAMMAR_PARSEACTIONS_H
#define GRAMMAR_PARSEACTIONS_H

#include <initializer_list>

#include "cmdline/CmdObject.h"
#include "base/Edition.h"
#include "grammar/ParseDriver.h"

extern CmdObject* currentCmdObject;
extern KeyValueList* currentOptionList;
extern char* parseErrorText;

// Bound by the first reduction of every parse: the option list of the
// current command, which is also marked complete.
void bindOptionList();

void setType(unsigned short verb);
void setCpId(unsigned short id);
void setJsonOutput();
void setPaging(int lines);
void appendOption(unsigned short key, const char* value);
// A help form: verb TOKEN_HELP_MWCLI, id TOKEN_CPID_HELP, then the kind-of-help
// tag ("611" command syntax, "610" detailed).
void helpForm(const char* kindTag);

// Number of options with the key / the integer value of every option with the
// key, to check bounds over a whole selection.
// A command line addresses at most this many controllers (numbers or SAS
// addresses, repeats included): every one becomes a copy of the whole parsed
// command, so a short line of repeated ranges could otherwise exhaust memory.
constexpr int kMaxAddressedControllers = 256;

int optionCount(unsigned short key);
// True when every option with the key has a value of at most bound.
bool allOptionsAtMost(unsigned short key, long long bound);

// Page-size and number texts: decimal 64-bit read, stored as int.
int pageValue(const char* text);
// The integer value of a number text (saturating, never negative here).
long long numberValue(const char* text);

// Expands "a-b" (a third number is ignored): appends key = n for each n from
// the smaller to the larger. Returns false, after the message went to
// yyerror, at the first member above upper (that member already appended).
bool expandRange(const char* rangeText, unsigned short key, long long upper, const char* message);

// Splits the text after "sas" at ',' and appends one TOKEN_OBJ_SAS option per
// address ("0x"/"0X" and 16 hexadecimal digits). Returns false after
// "Invalid sasaddress" at the first malformed piece.
bool appendSasAddresses(const char* text);

// ---- Drive, virtual-drive and name lists ----------------------------------

// The drive-list state: drives appended since the last reset, and the
// enclosure of the list's last "e:" item (65535 while the list has none).
void resetDriveList();
// pdListCount = 0 only (the mid-rule action of the add-vd forms).
void resetDriveCount();
// pdListCount as decimal text (shared intToText buffer).
const char* driveCountText();

// The four drive items of a drives= or hotspare= list. Each appends the
// TOKEN_OBJ_PD / TOKEN_OBJ_ENCLOSURE pairs; false after the message went to
// yyerror.
bool driveItemEnclosureSlot(const char* enclosure, const char* slot);
bool driveItemEnclosureRange(const char* enclosure, const char* range);
bool driveItemSlot(const char* slot);
bool driveItemRange(const char* range);

// Slot ranges of a drive path: members above 65534, or a selection that
// would hold 65536 slots, refuse the line with "Invalid object range or count".
bool expandSlotRange(const char* rangeText);

// One TOKEN_NAME per comma-separated piece (empty pieces skipped).
void appendNames(const char* text);

// Appends the unit option (empty value) and returns the size in blocks as
// decimal text (shared buffer of sizeValueText); null when it does not fit.
char* sizeBlocks(const char* number, unsigned short unitToken);

// A help word: TOKEN_HELP_TAG = the decimal token id.
void helpTag(int tokenId);
// The help forms of the system commands: the given tags, verb and id of help.
void helpTags(std::initializer_list<int> tags);

// The parser's message routine (also used by rejecting actions).
void yyerror(void* scanner, const char* message);

// A rule that refuses the line: its message, then YYERROR in the action.
#define REJECT_WITH(message) \
    do { yyerror(scanner, (message)); YYERROR; } while (0)

// Edition-bound words: the word of the other edition refuses the line.
#define REQUIRE_DEFAULT_EDITION() \
    do { if (oemEditionMode) REJECT_WITH(MSG_BAD_OPTION); } while (0)
#define REQUIRE_OEM_EDITION() \
    do { if (!oemEditionMode) REJECT_WITH(MSG_BAD_OPTION); } while (0)

// Size values: sizeBlocks() gives null for a size whose block count does not
// fit in 64 bits; the size rules refuse such a line with MSG_RANGE_COUNT
// instead of handing on a wrapped count.

// Messages of the rules.
#define MSG_RANGE_COUNT "Invalid object range or count "
#define MSG_RANGE_MEMBER "Invalid object range or count"
#define MSG_BAD_OPTION "Invalid command option "
#define MSG_BAD_SAS "Invalid sasaddress"
#define MSG_BAD_TYPE "Invalid type"
#define MSG_BAD_SYNTAX "Invalid Syntax"
#define MSG_THIRD_RANGE_NUMBER "syntax error, unexpected TOKEN_NEGATIVE_NUMBER "

// The decimal text of a token id, as an option value. Unlike intToText() the
// text stays valid for the whole run, so a rule may pass it up as its value.
char* tokenIdText(int tokenId);
// The word of a keyword token as the keyword table spells it first (upper
// case), as an option value: a value word with several spellings passes this
// up rather than the text as typed, so that a processor reads every spelling
// of one token as one word ("automatic" is "AUTO").
char* tokenWord(int tokenId);
#define VALUE_ON tokenIdText(TOKEN_ON)
#define VALUE_OFF tokenIdText(TOKEN_OFF)
#define VALUE_ALL tokenIdText(TOKEN_OBJ_ALL)
#define LITERAL(text) const_cast<char*>(text)

#endif
