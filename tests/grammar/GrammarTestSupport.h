// Helpers for the grammar tests: parse a command line as the program would
// after normalisation and print the parsed command in one line.
#pragma once

#include "cmdline/CmdObject.h"

#include <string>
#include <utility>
#include <vector>

class CmdObject;

namespace grammartest {

// A parsed command that deletes the options its parses appended (in the
// program the command driver does that at the end of the run).
struct OwnedCmdObject : CmdObject {
    ~OwnedCmdObject() override {
        std::vector<KeyValue*> options = grammarOptions(*this);
        deleteGrammarOptions(options);
    }
};

// Blanks around '/' and '\' before the first '=', as the normaliser does.
std::string normalised(const std::string& line);

// "verb=TOKEN_SHOW cpid=14 format=2 page=0 [TOKEN_OBJ_CONTROLLER=0 ...]".
// verb "-" when no verb was set.
std::string describe(const CmdObject& cmd);

struct Outcome {
    bool accepted = false;
    std::string error;        // the parse's message when rejected
    std::string command;      // describe() of the parsed command
    std::vector<std::pair<std::string, std::string>> tokens;  // recorded tokens: name, text
};

// Parses the normalised line into a fresh parsed command.
Outcome parse(const std::string& line);

// Token name for an id ("?<id>" for an id no token has).
std::string nameOf(unsigned id);

}  // namespace grammartest
