// The security token file: lines of "KEY value" that give the key commands
// their keys instead of options on the command line. The path is the
// user's own, opened for reading as it stands (never through a shell, and
// only when it names a regular file); the values are secrets, handed to the
// caller's fields and wiped from every buffer the reader used.
#pragma once

#include <cstddef>
#include <string>

class SecretText;

namespace tokenfile {

// Limits of one reader: the line buffer (a longer line is read in pieces,
// each parsed as a line of its own) and the longest key and value taken.
struct Limits {
    std::size_t lineBuffer;
    std::size_t keyMax;
    std::size_t valueMax;
};

// One key the reader accepts ("SECURITYKEY", ...) and the field it sets.
struct Field {
    const char* key;
    SecretText* target;
};

// NotFound: the file cannot be opened or read; Refused: it is no regular
// file or too long for a token file (the refusal's text is given).
enum class Result { Read, NotFound, InvalidInput, Refused };

// Reads the file: comment lines ("#" first), empty lines, lines without a
// value and lines whose first character is a blank are skipped; the key
// runs to the first blank and is compared in upper case; one blank
// separates it from the value, which runs to the line end as it stands.
// A later line replaces an earlier one's value. A key outside the table,
// or a key or value longer than its limit, ends the reading with
// InvalidInput (values stored before that stay in their fields); so does a
// file that sets no key at all (empty, or only comments), which would have
// the command send empty keys. The file is read whole (a few KiB at most)
// before any line is looked at.
Result read(const std::string& path, const Limits& limits, const Field* fields, std::size_t fieldCount,
            std::string& refusal);

}  // namespace tokenfile
