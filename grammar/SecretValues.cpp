#include "grammar/SecretValues.h"

#include <algorithm>
#include <string_view>

#include "cmdline/TokenIds.h"
#include "grammar/KeywordTable.h"
#include "grammar/Scanner.h"
#include "output/DebugLog.h"

namespace {

struct ScannedToken {
    int id;
    TextBytes bytes;  // the token's text, without the blanks around it
};

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// Every token of the line as the scanner reads it, with where it stands.
std::vector<ScannedToken> scanTokens(const std::string& line) {
    std::vector<ScannedToken> tokens;
    resetScannerState();
    setScanInput(line.c_str());
    void* scanner = nullptr;
    if (yylex_init(&scanner) == 0) {
        for (int id; (id = scanToken(scanner, nullptr)) != 0;) {
            TextBytes bytes{0, 0};
            lastMatchBytes(&bytes.begin, &bytes.end);
            bytes.end = std::min(bytes.end, line.size());
            while (bytes.begin < bytes.end && isBlank(line[bytes.begin])) ++bytes.begin;
            while (bytes.end > bytes.begin && isBlank(line[bytes.end - 1])) --bytes.end;
            tokens.push_back({id, bytes});
        }
        yylex_destroy(scanner);
    }
    releaseTokenList();
    releaseScanTexts();
    resetScannerState();
    return tokens;
}

// The tokens the secret options' names are read as.
std::vector<int> secretNameTokens() {
    std::vector<int> ids;
    for (std::string_view name : secretOptionNames()) {
        unsigned short token = TOKEN_UNKNOWN;
        unsigned short next = kAnyContext;
        lookupKeyword(kAnyContext, std::string(name).c_str(), &token, &next);
        if (token != TOKEN_UNKNOWN) ids.push_back(token);
    }
    return ids;
}

// A token that is typed text rather than a word of the language.
bool isFreeText(int id) {
    switch (id) {
    case TOKEN_UNKNOWN:
    case TOKEN_ALPHANUM_CONSTANT:
    case TOKEN_NUMBER:
    case TOKEN_RANGE_OF_NUMBERS:
    case TOKEN_NEGATIVE_NUMBER:
    case TOKEN_DEC_NUMBER:
        return true;
    default:
        return false;
    }
}

}  // namespace

std::vector<TextBytes> secretValueBytes(const std::string& line) {
    static const std::vector<int> names = secretNameTokens();
    const std::vector<ScannedToken> tokens = scanTokens(line);
    std::vector<TextBytes> values;
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (std::find(names.begin(), names.end(), tokens[i].id) == names.end()) continue;
        size_t v = i + 1;
        bool sign = false;
        while (v < tokens.size() && (tokens[v].id == TOKEN_EQUAL || tokens[v].id == TOKEN_COLON)) {
            sign = true;
            ++v;
        }
        if (v >= tokens.size()) break;
        TextBytes value = tokens[v].bytes;
        if (!sign) {
            // A name with no sign: the word after it, however the scanner
            // splits it, unless the word is one keyword.
            size_t end = value.end;
            while (end < line.size() && !isBlank(line[end])) ++end;
            if (!isFreeText(tokens[v].id) && end == value.end) continue;
            value.end = end;
        }
        if (value.end > value.begin) values.push_back(value);
        i = v;
    }
    return values;
}
