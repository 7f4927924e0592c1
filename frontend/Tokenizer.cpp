#include "frontend/Tokenizer.h"

#include "grammar/ParseDriver.h"

Tokenizer::~Tokenizer() {
    if (tokens_ == nullptr) return;
    for (unsigned short i = 0; i < tokens_->getCount(); ++i) delete tokens_->get(i);
    delete tokens_;
}

ArrayList<Token*>* Tokenizer::tokenize(const std::string& commandLine, CmdObject* cmd, char** errorText) {
    ArrayList<Token*>* list = parseCommand(commandLine.c_str(), cmd, errorText);
    if (list == nullptr) {
        // The first parse's message stays with the caller; the help command's
        // parse only provides a token list.
        fallback_ = 1;
        char* helpError = nullptr;
        list = parseCommand(kGeneralHelpCommand, cmd, errorText != nullptr && *errorText != nullptr ? &helpError : errorText);
        delete[] helpError;
    }
    tokens_ = list;
    return list;
}
