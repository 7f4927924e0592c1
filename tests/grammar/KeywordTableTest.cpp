#include <gtest/gtest.h>

#include <set>
#include <string>

#include "grammar/KeywordTable.h"
#include "cmdline/TokenIds.h"

namespace {

TEST(KeywordTable, HoldsTheFirstWordEntriesFirstThenTheOthers) {
    ASSERT_EQ(keywordCount(), 695u);
    const KeywordEntry* table = keywordTable();
    size_t firstWord = 0;
    while (firstWord < keywordCount() && table[firstWord].context == kFirstWordContext) ++firstWord;
    EXPECT_EQ(firstWord, 8u);
    std::set<std::string> seen;
    size_t valueState = 0;
    for (size_t i = firstWord; i < keywordCount(); ++i) {
        EXPECT_EQ(table[i].context, kAnyContext) << table[i].word;
        std::string word = table[i].word;
        for (char& c : word) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        EXPECT_TRUE(seen.insert(word).second) << "word listed twice: " << word;
        EXPECT_NE(tokenName(table[i].token), nullptr) << word;
        if (table[i].nextContext == kValueStateContext) ++valueState;
    }
    EXPECT_EQ(valueState, 20u);
}

struct Lookup {
    unsigned short context;
    const char* word;
    unsigned token;
    unsigned nextContext;  // 0xFFFFFFFF: left unchanged (no match)
};

TEST(KeywordTable, LookupIgnoresCaseAndPrefersFirstWordEntriesAtTheStart) {
    const Lookup cases[] = {
        {0, "show", TOKEN_SHOW, 65535},
        {65535, "SHOW", TOKEN_SHOW, 65535},
        {65535, "Show", TOKEN_SHOW, 65535},
        {0, "v", TOKEN_APPVERSION, 65389},
        {0, "V", TOKEN_APPVERSION, 65389},
        {65389, "v", TOKEN_OBJ_VD, 65535},
        {65535, "ldgetnum", TOKEN_UNKNOWN, 0xFFFFFFFF},   // a first word only
        {0, "ldgetnum", TOKEN_LDNUMBER, 65390},
        {0, "?", TOKEN_Q_MARK, 65535},
        {0, "/", TOKEN_SLASH, 65535},
        {65535, "\\", TOKEN_SLASH, 65535},
        {65535, "logfile", TOKEN_SET_LOG_FILE_NAME, 2},
        {65535, "nosuchword", TOKEN_UNKNOWN, 0xFFFFFFFF},
        {65535, "shows", TOKEN_UNKNOWN, 0xFFFFFFFF},
        {65535, "", TOKEN_UNKNOWN, 0xFFFFFFFF},
        {65535, "c", TOKEN_OBJ_CONTROLLER, 65535},
        {65535, "pleh", TOKEN_HELP_HELP, 65535},
        {65535, "j", TOKEN_JSON, 65535},
        {65535, "ZeReDi", TOKEN_ZEREDI, 65535},
    };
    for (const Lookup& c : cases) {
        unsigned short token = 1;
        unsigned short next = 12345;
        lookupKeyword(c.context, c.word, &token, &next);
        EXPECT_EQ(token, c.token) << c.context << " " << c.word;
        if (c.nextContext == 0xFFFFFFFF) {
            EXPECT_EQ(next, 12345) << c.word;
        } else {
            EXPECT_EQ(next, c.nextContext) << c.word;
        }
    }
}

TEST(TokenIds, FixedIdsThatOptionValuesAndMessagesRelyOn) {
    EXPECT_EQ(TOKEN_OBJ_ALL, 571);
    EXPECT_EQ(TOKEN_ON, 510);
    EXPECT_EQ(TOKEN_OFF, 511);
    EXPECT_EQ(TOKEN_HELP_HELP, 612);
    EXPECT_EQ(TOKEN_CPID_HELP, 3);
    EXPECT_EQ(TOKEN_CPID_CTRL_INFO, 14);
    EXPECT_EQ(TOKEN_CPID_APP_VERSION, 64);
    EXPECT_EQ(TOKEN_PRESERVED_CACHE, 44);
    EXPECT_EQ(TOKEN_APPVERSION, 1);
    EXPECT_EQ(TOKEN_EXT_TTY, 888);
    // The expected-token lists name TOKEN_SHOW, TOKEN_SET, TOKEN_SLASH in this order.
    EXPECT_GT(TOKEN_SLASH, TOKEN_SET);
    EXPECT_LT(TOKEN_SHOW, TOKEN_SET);
    EXPECT_STREQ(tokenName(0), "$end");
    EXPECT_STREQ(tokenName(TOKEN_JSON), "TOKEN_JSON");
    EXPECT_EQ(tokenName(889), nullptr);
}

}  // namespace
