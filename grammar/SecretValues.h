// Where the secret values of a command line lie, as the scanner reads it.
#ifndef GRAMMAR_SECRETVALUES_H
#define GRAMMAR_SECRETVALUES_H

#include <cstddef>
#include <string>
#include <vector>

// The bytes [begin, end) of a text.
struct TextBytes {
    std::size_t begin;
    std::size_t end;
};

// The bytes of every secret value of the line (the normalised command line
// the parser reads), in order. A secret option's name is found where the
// scanner reads it as the keyword (securitykey, passphrase, ... in any
// letter case); its value is the token the scanner reads after the name's
// "=" (or ":"), quotes included. After a name with no sign the word that
// follows is taken as its value, unless that word is one keyword (as the
// "json" of "show security keyid j"). The scan is one of its own: it runs
// outside a parse and leaves the scanner's state as a parse starts it.
std::vector<TextBytes> secretValueBytes(const std::string& line);

#endif
