// Keyword table of the command language and its lookup.
//
// Each entry: the context it applies in (0 = only the first word of a command
// line, 65535 = every context), the word (matched without regard to case), the
// token it yields and the next context (for a first word: the keyword context
// of the rest of the line; for a later word: 65535 = no change, 2 = the
// scanner's value state).
#ifndef GRAMMAR_KEYWORDTABLE_H
#define GRAMMAR_KEYWORDTABLE_H

#include <cstddef>

struct KeywordEntry {
    // The longest word and its NUL. The word is held in the entry rather than
    // pointed to, so that the table holds no address for the loader to fix up
    // at every start.
    static constexpr std::size_t kWordRoom = 27;

    unsigned short context;
    char word[kWordRoom];
    unsigned short token;
    unsigned short nextContext;
};

constexpr unsigned short kFirstWordContext = 0;
constexpr unsigned short kAnyContext = 65535;
constexpr unsigned short kValueStateContext = 2;

// The whole table: first-word entries first, then the entries of every context.
const KeywordEntry* keywordTable();
std::size_t keywordCount();

// Looks the word up: sets *token to TOKEN_UNKNOWN, then searches the first-word
// entries when context is 0 and then the entries of every context; the first
// entry whose word equals the given one (ASCII case folded) wins and stores its
// token and next context. Without a match *nextContext is left unchanged.
void lookupKeyword(unsigned short context, const char* word,
                   unsigned short* token, unsigned short* nextContext);

#endif
