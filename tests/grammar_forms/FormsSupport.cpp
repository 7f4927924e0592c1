/*
 * Runs one command line through the normaliser and the parser under a chosen edition and writes
 * the outcome as a line of text for tests to compare. The edition is a global, so it is set just
 * before the parse and restored right after it, ahead of both returns. An accepted line is
 * described from the command object; the returned tokens are only freed.
 */
#include "base/Edition.h"
#include "tests/grammar_forms/FormsSupport.h"

#include "cmdline/CmdObject.h"
#include "frontend/ProgramEntry.h"
#include "grammar/ParseDriver.h"
#include "cmdline/TokenIds.h"
#include "tests/grammar/GrammarTestSupport.h"

namespace formstest {

namespace {

std::string shortName(unsigned id) {
    std::string name = grammartest::nameOf(id);
    // The longer prefix has to come first: with "TOKEN_" first, "TOKEN_CPID_HELP" would become
    // "CPID_HELP".
    for (const char* prefix : {"TOKEN_CPID_", "TOKEN_"}) {
        std::string p(prefix);
        if (name.compare(0, p.size(), p) == 0) return name.substr(p.size());
    }
    return name;
}

}  // namespace

std::string form(const std::string& line, Edition edition) {
    unsigned char savedEdition = oemEditionMode;
    oemEditionMode = edition == Edition::Oem ? 1 : 0;
    grammartest::OwnedCmdObject cmd;
    char* error = nullptr;
    ArrayList<Token*>* tokens = parseCommand(grammartest::normalised(line).c_str(), &cmd, &error);
    oemEditionMode = savedEdition;

    std::string text;
    if (tokens == nullptr) {
        text = "error: " + std::string(error != nullptr ? error : "(no message)");
        delete[] error;
        return text;
    }
    for (unsigned short i = 0; i < tokens->getCount(); ++i) delete tokens->get(i);
    delete tokens;

    text = cmd.getType() == ParsedObject::kNoType ? std::string("-") : shortName(cmd.getType());
    text += " " + (cmd.getCpId() == 0 ? std::string("-") : shortName(cmd.getCpId())) + ":";
    KeyValueFinder finder(cmd.getKeyValueList());
    for (int i = 0; i < finder.getCount(); ++i) {
        KeyValue* kv = finder.getAt(i);
        // Only a first entry with value "0" is dropped; /c1 would stay visible.
        if (i == 0 && kv->getKey() == TOKEN_OBJ_CONTROLLER && std::string(kv->getValue()) == "0") continue;
        text += " " + shortName(kv->getKey()) + "=" + kv->getValue();
    }
    if (cmd.getOutputFormat() == 1) text += " json";
    if (cmd.getPageSize() != 0) text += " page=" + std::to_string(cmd.getPageSize());
    return text;
}

}  // namespace formstest
