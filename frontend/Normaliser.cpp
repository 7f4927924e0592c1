/*
 * Rewrites a command line in up to two passes and records, for each output byte, the input range
 * it came from. The first pass puts blanks around slashes and backslashes; outside help mode its
 * result is the output. In help mode a second pass splits that text at blanks and swaps object
 * words for placeholders through helpPlaceholder, which also stores what it recognised in globals.
 * Each origins vector grows in step with its string, so on return origins has one entry per output
 * byte.
 */
#include "frontend/Normaliser.h"

#include "frontend/CommandDriver.h"
#include "cmdline/RunMode.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Only the word is folded to lower case, so the prefix must be given in lower case.
bool startsWithNoCase(const std::string& word, const char* prefix)
{
    size_t n = std::strlen(prefix);
    if (word.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(word[i])) != prefix[i])
            return false;
    }
    return true;
}

bool equalsNoCase(const std::string& word, const char* text)
{
    return word.size() == std::strlen(text) && startsWithNoCase(word, text);
}

// The word is the prefix followed by a digit, or exactly the "all" form.
bool selects(const std::string& word, const char* prefix, const char* allForm)
{
    size_t n = std::strlen(prefix);
    // The size test keeps word[n] in range. Only the first character after the prefix must be a
    // digit, so "v0,1" matches "v", while "pf1" fails "p" and is left for the "pf" test.
    if (word.size() > n && startsWithNoCase(word, prefix) &&
        std::isdigit(static_cast<unsigned char>(word[n])))
        return true;
    return equalsNoCase(word, allForm);
}

// The placeholder a help word stands for, or null to keep the word.
const char* helpPlaceholder(const std::string& word)
{
    // The address is stored without its five-character "sas0x": in "sas0x5000,c1" the comma is at
    // 9, so 9 - 5 = 4 characters, "5000", are kept.
    if (startsWithNoCase(word, "sas0x")) {
        sasAddressMode = 1;
        // A comma list keeps its first address only: the help text is the
        // same for every controller.
        helpSasAddress = word.substr(5, word.find(',') == std::string::npos
                                             ? std::string::npos
                                             : word.find(',') - 5);
        return "sasx";
    }
    if (word.size() > 1 && (word[0] == 'c' || word[0] == 'C') &&
        std::isdigit(static_cast<unsigned char>(word[1]))) {
        // atoi stops at the first non-digit, so "c12,3" stores 12; a later controller word
        // overwrites the number.
        helpControllerNumber = std::atoi(word.c_str() + 1);
        return "cx";
    }
    if (equalsNoCase(word, "call")) {
        allControllersMode = 1;
        return "cx";
    }
    if (equalsNoCase(word, "sasall")) {
        allControllersMode = 1;
        sasAddressMode = 1;
        return "cx";
    }
    if (selects(word, "v", "vall"))
        return "vx";
    if (selects(word, "d", "dall"))
        return "dx";
    if (selects(word, "e", "eall"))
        return "ex";
    if (selects(word, "s", "sall"))
        return "sx";
    if (selects(word, "p", "pall"))
        return "px";
    if (selects(word, "pf", "pfall"))
        return "pfx";
    return nullptr;
}

}  // namespace

int normaliseCommandLine(const char* input, std::string& output)
{
    std::vector<TextBytes> origins;
    return normaliseCommandLine(input, output, origins);
}

int normaliseCommandLine(const char* input, std::string& output, std::vector<TextBytes>& origins)
{
    std::string in = input ? input : "";
    // The help pass appends straight to origins, so entries left by the caller would shift every
    // range.
    origins.clear();
    // A line with " -f " is passed on untouched.
    if (in.find(" -f ") != std::string::npos) {
        output = in;
        for (size_t i = 0; i < in.size(); ++i)
            origins.push_back({i, i + 1});
        return 0;
    }

    // Separators before the first "=" stand apart; after it they belong to
    // a value such as file=/tmp/x.
    std::string spaced;
    std::vector<TextBytes> spacedOrigins;
    spaced.reserve(in.size() + 16);
    spacedOrigins.reserve(in.size() + 16);
    bool seenEqual = false;
    for (size_t i = 0; i < in.size(); ++i) {
        const char ch = in[i];
        // For example, "c0/v1" becomes "c0 / v1"; the slash at input byte 2 yields the ranges
        // {2,2}, {2,3} and {3,3}.
        if ((ch == '/' || ch == '\\') && !seenEqual) {
            spaced += ' ';
            spaced += ch;
            spaced += ' ';
            spacedOrigins.push_back({i, i});
            spacedOrigins.push_back({i, i + 1});
            spacedOrigins.push_back({i + 1, i + 1});
        } else {
            spaced += ch;
            spacedOrigins.push_back({i, i + 1});
            if (ch == '=')
                seenEqual = true;
        }
    }
    if (!helpMode) {
        output = spaced;
        origins = std::move(spacedOrigins);
        return 0;
    }

    std::string rebuilt;
    rebuilt.reserve(spaced.size() + 16);
    size_t pos = 0;
    while (pos < spaced.size()) {
        if (spaced[pos] == ' ') {
            ++pos;
            continue;
        }
        // spaced[pos] is not a blank here, so end is greater than pos and end - 1 below is a valid
        // index.
        size_t end = spaced.find(' ', pos);
        if (end == std::string::npos)
            end = spaced.size();
        std::string word = spaced.substr(pos, end - pos);
        const char* placeholder = helpPlaceholder(word);
        if (placeholder != nullptr) {
            rebuilt += placeholder;
            // In "c0/v1" both bytes of the "vx" that replaces "v1" get the range {3,5}.
            origins.insert(origins.end(), std::strlen(placeholder),
                           TextBytes{spacedOrigins[pos].begin, spacedOrigins[end - 1].end});
        } else {
            rebuilt += word;
            origins.insert(origins.end(), spacedOrigins.begin() + static_cast<std::ptrdiff_t>(pos),
                           spacedOrigins.begin() + static_cast<std::ptrdiff_t>(end));
        }
        // Runs of blanks shrink to one, and the last word is followed by a blank too.
        rebuilt += ' ';
        origins.push_back({spacedOrigins[end - 1].end, spacedOrigins[end - 1].end});
        pos = end;
    }
    output = rebuilt;
    return 0;
}
