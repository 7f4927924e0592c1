// The vocabulary of the grammar's rule actions, and the state one parse
// shares between the parse driver, the scanner and the actions.
// Included by the generated parser only.
#ifndef GRAMMAR_PARSEACTIONS_H
#define GRAMMAR_PARSEACTIONS_H

#include "frontend/CmdObject.h"
#include "frontend/CtMain.h"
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

// Size values: sizeValueText() gives null for a size whose block count does
// not fit in 64 bits; such a line is refused, never handed on with a wrapped
// count:
//   { const char* blocks = sizeValueText($1, TOKEN_SZ_GB);
//     if (blocks == nullptr) REJECT_WITH(MSG_RANGE_COUNT);
//     $$ = const_cast<char*>(blocks); }

// Messages of the rules.
#define MSG_RANGE_COUNT "Invalid object range or count "
#define MSG_RANGE_MEMBER "Invalid object range or count"
#define MSG_BAD_OPTION "Invalid command option "
#define MSG_BAD_SAS "Invalid sasaddress"

#endif
