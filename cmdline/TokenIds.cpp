/*
 * Turns a token id into its name by binary search in a table expanded from the token list.
 */
#include "cmdline/TokenIds.h"

namespace {
struct TokenNameEntry {
    unsigned id;
    const char* name;
};

const TokenNameEntry kTokenNames[] = {
#define TOKEN_ID(name, id) {id, #name},
#include "cmdline/TokenIds.def"
#undef TOKEN_ID
};
}  // namespace

const char* tokenName(unsigned id) {
    if (id == 0) return "$end";
    // The list is in ascending id order.
    unsigned lo = 0, hi = sizeof(kTokenNames) / sizeof(kTokenNames[0]);
    // A matching entry can only lie in [lo, hi); when that range is empty, no token has the id.
    while (lo < hi) {
        unsigned mid = (lo + hi) / 2;
        if (kTokenNames[mid].id == id) return kTokenNames[mid].name;
        if (kTokenNames[mid].id < id) lo = mid + 1; else hi = mid;
    }
    return nullptr;
}
