// Parsing one command line into a parsed command.
//
//   CmdObject cmd;
//   char* error = nullptr;
//   ArrayList<Token*>* tokens = parseCommand(" / c0 show ", &cmd, &error);
//
// The text is the normalised command line (blanks around '/' and '\').
// Accepted: returns the token list of every token the scanner produced, in
// order (the caller owns the list and its tokens); error is not touched.
// Rejected: returns null, the tokens are gone, and *error holds the one
// message of the parse (new[]-allocated; release with delete[]): the parser's
// "syntax error, unexpected ..." text, "memory exhausted", or the message of
// a rule that refused the line ("Invalid object range or count " ...).
// Options appended before a rejection stay in cmd; the command is not used.
//
// One parse runs at a time (the parser, scanner and actions share globals).
#ifndef GRAMMAR_PARSEDRIVER_H
#define GRAMMAR_PARSEDRIVER_H

#include "grammar/Token.h"
#include "base/containers/ArrayList.h"

class CmdObject;

// The internal general-help command, run when no argument is given and as
// the tokenizer's fallback after a rejected line.
extern const char* const kGeneralHelpCommand;

ArrayList<Token*>* parseCommand(const char* text, CmdObject* cmd, char** errorText);

// Decimal text of the number, in a shared buffer that the next call overwrites.
const char* intToText(int value);

// The number of 512-byte blocks of "<number> <unit>" as decimal text, in a
// second shared buffer. number is a plain or decimal number text; unitToken
// one of TOKEN_SZ_KB ... TOKEN_SZ_TIB (any other token counts as MB).
// Returns null when the size does not fit in a signed 64-bit block count.
const char* sizeValueText(const char* number, int unitToken);

// Puts the scanner's process-wide state (keyword context, value flags) back
// to its start values. Every parse does this first; tests may call it too.
void resetParseState();

#endif
