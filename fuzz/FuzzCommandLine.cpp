// The whole command line as the program takes it: arguments (split at NUL
// bytes) masked for the log, joined, normalised, parsed and released, with
// the command copies the driver makes per controller option.
#include "cmdline/CmdObject.h"
#include "cmdline/TokenIds.h"
#include "frontend/Normaliser.h"
#include "frontend/Tokenizer.h"
#include "output/DebugLog.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

    std::string joined;
    for (const std::string& a : args)
        joined += a + ' ';
    std::vector<std::string> logged = args;
    maskSecretArguments(logged);
    std::string line;
    normaliseCommandLine(joined.c_str(), line);
    std::string shown = escapeControlChars(maskSecrets(line));
    (void)shown;

    CmdObject* cmd = new CmdObject();
    Tokenizer* tokenizer = new Tokenizer();
    char* error = nullptr;
    ArrayList<Token*>* tokens = tokenizer->tokenize(line, cmd, &error);
    (void)tokens;
    std::vector<KeyValue*> options = grammarOptions(*cmd);
    if (error == nullptr) {
        // The driver's copies, one per controller option.
        KeyValueFinder finder(cmd->getKeyValueList());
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
