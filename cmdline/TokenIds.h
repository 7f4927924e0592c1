// Token ids of the command language.
//
// One id per terminal of the grammar (1..888). The same number is the token the
// scanner returns, the key of a parsed option (KeyValue), the verb stored in a
// parsed command and, for TOKEN_CPID_*, the command-processor id. The ids come
// from cmdline/TokenIds.def, the single list of them.
//
// The generated parser header declares the same names as Bison's token enum;
// a source includes either this header or the parser header, never both.
#ifndef GRAMMAR_TOKENIDS_H
#define GRAMMAR_TOKENIDS_H

enum TokenId : unsigned short {
#define TOKEN_ID(name, id) name = id,
#include "cmdline/TokenIds.def"
#undef TOKEN_ID
};

// Highest token id of the language.
constexpr unsigned kMaxTokenId = 888;

// The TOKEN_* name of a token id ("$end" for 0), or null for an id no token has.
const char* tokenName(unsigned id);

#endif
