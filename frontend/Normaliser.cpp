#include "frontend/Normaliser.h"

#include "frontend/CommandDriver.h"
#include "cmdline/RunMode.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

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
    if (word.size() > n && startsWithNoCase(word, prefix) &&
        std::isdigit(static_cast<unsigned char>(word[n])))
        return true;
    return equalsNoCase(word, allForm);
}

// The placeholder a help word stands for, or null to keep the word.
const char* helpPlaceholder(const std::string& word)
{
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
    std::string in = input ? input : "";
    // A line with " -f " is passed on untouched.
    if (in.find(" -f ") != std::string::npos) {
        output = in;
        return 0;
    }

    // Separators before the first "=" stand apart; after it they belong to
    // a value such as file=/tmp/x.
    std::string spaced;
    spaced.reserve(in.size() + 16);
    bool seenEqual = false;
    for (char ch : in) {
        if ((ch == '/' || ch == '\\') && !seenEqual) {
            spaced += ' ';
            spaced += ch;
            spaced += ' ';
        } else {
            spaced += ch;
            if (ch == '=')
                seenEqual = true;
        }
    }
    if (!helpMode) {
        output = spaced;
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
        size_t end = spaced.find(' ', pos);
        if (end == std::string::npos)
            end = spaced.size();
        std::string word = spaced.substr(pos, end - pos);
        const char* placeholder = helpPlaceholder(word);
        rebuilt += placeholder ? placeholder : word;
        rebuilt += ' ';
        pos = end;
    }
    output = rebuilt;
    return 0;
}
