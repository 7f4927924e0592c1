#include "frontend/CommandLineText.h"

#include "frontend/Normaliser.h"
#include "grammar/SecretValues.h"

#include <cstring>
#include <vector>

namespace {

bool isWordEnd(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

}  // namespace

CommandLineText readCommandLine(int argc, char** argv)
{
    // Where each argument starts in the joined text; the blank after it is
    // the join's own, no typed byte.
    std::string joined;
    std::vector<size_t> starts;
    std::vector<bool> typed;
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        starts.push_back(joined.size());
        joined += std::strcmp(argv[i], "-?") == 0 ? "??" : argv[i];
        typed.resize(joined.size(), true);
        joined += ' ';
        typed.push_back(false);
    }

    CommandLineText text;
    std::vector<TextBytes> origins;
    normaliseCommandLine(joined.c_str(), text.line, origins);
    text.logged = text.line;

    // The typed bytes that hold a secret, found in the normalised line and
    // taken back through the normalisation (a quoted value's blanks between
    // arguments are the join's and stay). A value runs to the end of its
    // word, however the scanner splits it: a name the grammar takes no value
    // for (escrowkey) leaves the scanner reading words, and "Sv6#Key" after
    // its sign is then more than one token.
    std::vector<bool> secret(joined.size(), false);
    for (TextBytes value : secretValueBytes(text.line)) {
        while (value.end < text.line.size() && !isWordEnd(text.line[value.end]))
            ++value.end;
        for (size_t at = value.begin; at < value.end; ++at)
            for (size_t j = origins[at].begin; j < origins[at].end; ++j)
                if (typed[j])
                    secret[j] = true;
    }
    // The logged line masks the same bytes.
    for (size_t at = 0; at < text.logged.size(); ++at)
        if (origins[at].begin < origins[at].end && secret[origins[at].begin])
            text.logged[at] = '*';

    // Back to the arguments.
    for (size_t a = 0; a < starts.size(); ++a) {
        char* arg = argv[a + 1];
        const size_t length = std::strlen(arg);
        for (size_t k = 0; k < length; ++k)
            if (secret[starts[a] + k])
                arg[k] = '\0';
    }
    return text;
}
