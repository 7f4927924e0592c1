/*
 * Checks both outcomes of tokenizing a line into a caller's command object: an accepted line
 * returns its own tokens and no error, a rejected one returns an error text together with the
 * tokens of a help request.
 */
#include <gtest/gtest.h>

#include "cmdline/CmdObject.h"
#include "frontend/Tokenizer.h"
#include "cmdline/TokenIds.h"
#include "tests/grammar/GrammarTestSupport.h"

namespace {

TEST(Tokenizer, RejectedLineKeepsItsMessageAndFallsBackToTheGeneralHelp) {
    grammartest::OwnedCmdObject cmd;
    char* error = nullptr;
    Tokenizer tokenizer;
    ArrayList<Token*>* tokens = tokenizer.tokenize(grammartest::normalised("/c300 show"), &cmd, &error);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error, "Invalid object range or count ");
    // The message is a separate array that the caller owns and must free with delete[].
    delete[] error;
    EXPECT_TRUE(tokenizer.isFallback());
    ASSERT_NE(tokens, nullptr);
    ASSERT_EQ(tokens->getCount(), 2);
    EXPECT_EQ(tokens->get(0)->getId(), TOKEN_HELP_HELP);
    EXPECT_EQ(tokens->get(1)->getId(), TOKEN_Q_MARK);
    // Both parses appended to the same command; the help parse set verb and id.
    EXPECT_EQ(grammartest::describe(cmd),
              "verb=TOKEN_HELP_MWCLI cpid=3 format=2 page=0 [TOKEN_OBJ_CONTROLLER=300 TOKEN_HELP_HELP=612 "
              "TOKEN_HELP_TAG=611]");
}

TEST(Tokenizer, AcceptedLineKeepsItsTokens) {
    grammartest::OwnedCmdObject cmd;
    char* error = nullptr;
    Tokenizer tokenizer;
    ArrayList<Token*>* tokens = tokenizer.tokenize(grammartest::normalised("/c0 show page=20"), &cmd, &error);
    EXPECT_EQ(error, nullptr);
    EXPECT_FALSE(tokenizer.isFallback());
    ASSERT_NE(tokens, nullptr);
    // The returned list is the tokenizer's own and not a copy, so the test does not delete it.
    EXPECT_EQ(tokens, tokenizer.getTokens());
    // Slash, c, 0, show, page, equal sign and 20 make seven, which puts the page number at index
    // 6.
    ASSERT_EQ(tokens->getCount(), 7);
    TokenValueInt* page = dynamic_cast<TokenValueInt*>(tokens->get(6)->getValue());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->get(), 20);
}

TEST(Tokenizer, WithoutAParseDestroysNothing) {
    // Also covers the destructor, which runs here without a list.
    Tokenizer tokenizer;
    EXPECT_EQ(tokenizer.getTokens(), nullptr);
}

}  // namespace
