// The scanner's side of a parse: its input, its token list and its state.
// The scanner itself is generated from CliScanner.l.
#ifndef GRAMMAR_SCANNER_H
#define GRAMMAR_SCANNER_H

#include <cstddef>

#include "grammar/Token.h"
#include "base/containers/ArrayList.h"

// Remembers the text as the input and makes a new empty token list current.
void setScanInput(const char* text);

// The current token list (null once taken or released).
ArrayList<Token*>* currentTokenList();
// Hands the list to the caller; the scanner forgets it.
ArrayList<Token*>* takeTokenList();
// Deletes the list and its tokens.
void releaseTokenList();

// Keyword context 0 and the three value flags cleared.
void resetScannerState();

// Frees the semantic-value texts handed to the parser during the parse.
void releaseScanTexts();

// The next token of the scanner instance and its semantic text (null at the
// end); for looking at the scanner on its own, outside a parse.
int scanToken(void* scanner, char** text);

// The bytes of the input that the token scanToken returned last was read
// from: [*begin, *end), the blanks the rule took around the token included.
void lastMatchBytes(std::size_t* begin, std::size_t* end);

// Scanner instance (reentrant scanner), created and destroyed per parse.
int yylex_init(void** scanner);
int yylex_destroy(void* scanner);

#endif
