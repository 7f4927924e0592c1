// Runs the parse of one command line for the command driver.
//
//   Tokenizer tokenizer;
//   char* error = nullptr;
//   ArrayList<Token*>* tokens = tokenizer.tokenize(line, cmd, &error);
//
// On success the parsed command is filled, error stays null and tokens is the
// token list of the line. On failure error receives the parser's message (an
// array from new[]: the caller releases it with delete[]); the tokenizer then
// parses the internal general-help command "pleh ? " into the same parsed
// command, so tokens is that command's list and isFallback() is true.
// The tokenizer owns the list and its tokens and destroys them with itself.
#ifndef FRONTEND_TOKENIZER_H
#define FRONTEND_TOKENIZER_H

#include <string>

#include "grammar/Token.h"
#include "base/containers/ArrayList.h"

class CmdObject;

class Tokenizer {
public:
    Tokenizer() : fallback_(0), tokens_(nullptr) {}
    Tokenizer(const Tokenizer&) = delete;
    Tokenizer& operator=(const Tokenizer&) = delete;
    virtual ~Tokenizer();

    ArrayList<Token*>* tokenize(const std::string& commandLine, CmdObject* cmd, char** errorText);

    bool isFallback() const { return fallback_ != 0; }
    ArrayList<Token*>* getTokens() const { return tokens_; }

private:
    unsigned char fallback_;
    ArrayList<Token*>* tokens_;
};

#endif
