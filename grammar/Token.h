// Tokens as the scanner hands them to the parser.
//
// Every token the parser receives is recorded in the parse's token list
// (ArrayList<Token*>); the command driver walks that list once more for the
// global words. A number carries a TokenValueInt, every other token a
// TokenValueStr with its text.
#ifndef FRONTEND_TOKEN_H
#define FRONTEND_TOKEN_H

#include <string>

class TokenValue {
public:
    virtual void touch() {}
    virtual std::string toString() const = 0;
    virtual ~TokenValue() {}
};

class TokenValueInt : public TokenValue {
public:
    explicit TokenValueInt(int value) : value_(value) {}
    std::string toString() const override;
    int get() const { return value_; }

private:
    int value_;
};

class TokenValueStr : public TokenValue {
public:
    explicit TokenValueStr(const std::string& value) : value_(value) {}
    std::string toString() const override { return value_; }
    const std::string& get() const { return value_; }

private:
    std::string value_;
};

class Token {
public:
    // Takes ownership of the value.
    Token(unsigned short id, TokenValue* value) : id_(id), value_(value) {}
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;
    virtual ~Token() { delete value_; }

    unsigned short getId() const { return id_; }
    TokenValue* getValue() const { return value_; }

private:
    unsigned short id_;
    TokenValue* value_;
};

#endif
