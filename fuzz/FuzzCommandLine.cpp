// The whole command line as the program takes it: arguments (split at NUL
// bytes) read into one line with their secret values blanked, masked for the
// log, parsed and released, with the command copies the driver makes per
// controller option. Every secret value the parse takes must be one that was
// blanked and masked.
#include "cmdline/CmdObject.h"
#include "cmdline/TokenIds.h"
#include "frontend/CommandLineText.h"
#include "frontend/Tokenizer.h"
#include "grammar/SecretValues.h"
#include "output/DebugLog.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

// The option keys whose values are secrets the grammar takes (the foreign
// configuration's key arrives as TOKEN_KEY, as does the file key of verify).
bool isSecretOption(unsigned short key, bool verify)
{
    return key == TOKEN_SECURITYKEY || key == TOKEN_OLDSECURITYKEY || key == TOKEN_PASSPHRASE ||
           key == TOKEN_KEYID || key == TOKEN_PSID || (key == TOKEN_KEY && !verify);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    debugLevel = 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    std::vector<std::string> args;
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    args.push_back(current);

    std::vector<char*> argv;
    std::string program = "marnexa2";
    argv.push_back(&program[0]);
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    const CommandLineText text = readCommandLine(static_cast<int>(args.size() + 1), argv.data());
    const std::string& line = text.line;
    if (text.logged.size() != line.size())
        std::abort();
    std::string shown = escapeControlChars(maskSecrets(text.logged));
    (void)shown;
    // The values as the parse hands them on: the token's text, a quoted one
    // without its quotes.
    std::set<std::string> found;
    for (const TextBytes& value : secretValueBytes(line)) {
        const std::string t = line.substr(value.begin, value.end - value.begin);
        found.insert(t);
        if (t.size() >= 2 && t.front() == '"' && t.back() == '"')
            found.insert(t.substr(1, t.size() - 2));
    }

    CmdObject* cmd = new CmdObject();
    Tokenizer* tokenizer = new Tokenizer();
    char* error = nullptr;
    ArrayList<Token*>* tokens = tokenizer->tokenize(line, cmd, &error);
    (void)tokens;
    std::vector<KeyValue*> options = grammarOptions(*cmd);
    if (error == nullptr) {
        KeyValueFinder finder(cmd->getKeyValueList());
        const bool verify = finder.countKey(TOKEN_VERIFY) > 0;
        for (KeyValueList::iterator it = cmd->getKeyValueList()->begin(); !it.atEnd(); ++it) {
            KeyValue* option = *it;
            if (option != nullptr && isSecretOption(option->getKey(), verify) && !option->getValue().empty() &&
                found.count(option->getValue()) == 0)
                std::abort();
        }
        // The driver's copies, one per controller option.
        const int controllers = finder.countKey(TOKEN_OBJ_CONTROLLER);
        for (int i = 0; i < controllers && i < 8; ++i) {
            KeyValue* option = finder.find(TOKEN_OBJ_CONTROLLER, i);
            unsigned char index = static_cast<unsigned char>(option != nullptr ? option->getInt() : 255);
            CmdObject* copy = new CmdObject(*cmd, index);
            delete copy;
        }
    }
    delete[] error;
    delete tokenizer;
    delete cmd;
    deleteGrammarOptions(options);
    return 0;
}
