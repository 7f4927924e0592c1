#include "tests/grammar/GrammarTestSupport.h"

#include "cmdline/CmdObject.h"
#include "grammar/ParseDriver.h"
#include "cmdline/TokenIds.h"

namespace grammartest {

std::string normalised(const std::string& line) {
    std::string out;
    bool seenEqual = false;
    for (char c : line) {
        if (c == '=') seenEqual = true;
        if (!seenEqual && (c == '/' || c == '\\')) {
            out += ' ';
            out += c;
            out += ' ';
        } else {
            out += c;
        }
    }
    return out + " ";
}

std::string nameOf(unsigned id) {
    const char* name = tokenName(id);
    return name != nullptr ? name : "?" + std::to_string(id);
}

std::string describe(const CmdObject& cmd) {
    std::string text = "verb=";
    text += cmd.getType() == ParsedObject::kNoType ? std::string("-") : nameOf(cmd.getType());
    text += " cpid=" + std::to_string(cmd.getCpId());
    text += " format=" + std::to_string(cmd.getOutputFormat());
    text += " page=" + std::to_string(cmd.getPageSize());
    text += " [";
    KeyValueFinder finder(cmd.getKeyValueList());
    for (int i = 0; i < finder.getCount(); ++i) {
        KeyValue* kv = finder.getAt(i);
        if (i > 0) text += ' ';
        text += nameOf(kv->getKey()) + "=" + kv->getValue();
    }
    return text + "]";
}

Outcome parse(const std::string& line) {
    Outcome outcome;
    grammartest::OwnedCmdObject cmd;
    char* error = nullptr;
    ArrayList<Token*>* tokens = parseCommand(normalised(line).c_str(), &cmd, &error);
    outcome.accepted = tokens != nullptr;
    if (error != nullptr) outcome.error = error;
    delete[] error;
    outcome.command = describe(cmd);
    if (tokens != nullptr) {
        for (unsigned short i = 0; i < tokens->getCount(); ++i) {
            Token* token = tokens->get(i);
            outcome.tokens.emplace_back(nameOf(token->getId()), token->getValue()->toString());
            delete token;
        }
        delete tokens;
    }
    return outcome;
}

}  // namespace grammartest
