#include <gtest/gtest.h>

#include <string>

#include "cmdline/CmdObject.h"
#include "grammar/ParseDriver.h"
#include "cmdline/TokenIds.h"
#include "tests/grammar/GrammarTestSupport.h"

namespace {

using grammartest::Outcome;
using grammartest::parse;

struct Accepted {
    const char* line;
    const char* command;
};

TEST(ParseCommand, AcceptedLinesFillTheParsedCommand) {
    const Accepted cases[] = {
        // Nothing but the first reduction: list bound, no verb, no id.
        {"", "verb=- cpid=0 format=2 page=0 []"},
        {"/c0 show", "verb=TOKEN_SHOW cpid=14 format=2 page=0 [TOKEN_OBJ_CONTROLLER=0]"},
        {"/C0 SHOW", "verb=TOKEN_SHOW cpid=14 format=2 page=0 [TOKEN_OBJ_CONTROLLER=0]"},
        {"/c255 show", "verb=TOKEN_SHOW cpid=14 format=2 page=0 [TOKEN_OBJ_CONTROLLER=255]"},
        {"/c0,1,3 show",
         "verb=TOKEN_SHOW cpid=14 format=2 page=0 [TOKEN_OBJ_CONTROLLER=0 TOKEN_OBJ_CONTROLLER=1 "
         "TOKEN_OBJ_CONTROLLER=3]"},
        {"/c3-1 show",
         "verb=TOKEN_SHOW cpid=14 format=2 page=0 [TOKEN_OBJ_CONTROLLER=1 TOKEN_OBJ_CONTROLLER=2 "
         "TOKEN_OBJ_CONTROLLER=3]"},
        {"/c0,2-3 show",
         "verb=TOKEN_SHOW cpid=14 format=2 page=0 [TOKEN_OBJ_CONTROLLER=0 TOKEN_OBJ_CONTROLLER=2 "
         "TOKEN_OBJ_CONTROLLER=3]"},
        {"/c5-2,0 show",
         "verb=TOKEN_SHOW cpid=14 format=2 page=0 [TOKEN_OBJ_CONTROLLER=2 TOKEN_OBJ_CONTROLLER=3 "
         "TOKEN_OBJ_CONTROLLER=4 TOKEN_OBJ_CONTROLLER=5 TOKEN_OBJ_CONTROLLER=0]"},
        {"/call show", "verb=TOKEN_SHOW cpid=14 format=2 page=0 [TOKEN_OBJ_CONTROLLER=571]"},
        {"/sasall show", "verb=TOKEN_SHOW cpid=14 format=2 page=0 [TOKEN_OBJ_CONTROLLER=571 TOKEN_OBJ_SAS=571]"},
        {"/sas0x5123456789abcdef show",
         "verb=TOKEN_SHOW cpid=14 format=2 page=0 [TOKEN_OBJ_SAS=0x5123456789abcdef]"},
        {"/sas0x5123456789abcdef,,0X5123456789ABCDEF show",
         "verb=TOKEN_SHOW cpid=14 format=2 page=0 [TOKEN_OBJ_SAS=0x5123456789abcdef "
         "TOKEN_OBJ_SAS=0X5123456789ABCDEF]"},
        // Global words.
        {"/c0 show j", "verb=TOKEN_SHOW cpid=14 format=1 page=0 [TOKEN_OBJ_CONTROLLER=0]"},
        {"/c0 show nolog j", "verb=TOKEN_SHOW cpid=14 format=1 page=0 [TOKEN_OBJ_CONTROLLER=0 TOKEN_NOLOG=]"},
        {"/c0 show j nolog", "verb=TOKEN_SHOW cpid=14 format=1 page=0 [TOKEN_OBJ_CONTROLLER=0 TOKEN_NOLOG=]"},
        {"/c0 show page", "verb=TOKEN_SHOW cpid=14 format=2 page=20 [TOKEN_OBJ_CONTROLLER=0]"},
        {"/c0 show page=30", "verb=TOKEN_SHOW cpid=14 format=2 page=30 [TOKEN_OBJ_CONTROLLER=0]"},
        {"/c0 show logfile",
         "verb=TOKEN_SHOW cpid=14 format=2 page=0 [TOKEN_OBJ_CONTROLLER=0 TOKEN_LOG_FILE=MarnSAS2.log]"},
        {"/c0 show logfile=out.log",
         "verb=TOKEN_SHOW cpid=14 format=2 page=0 [TOKEN_OBJ_CONTROLLER=0 TOKEN_LOG_FILE=out.log]"},
        {"logfile", "verb=- cpid=0 format=2 page=0 [TOKEN_LOG_FILE=MarnSAS2.log]"},
        {"logfile = \"x.log\"", "verb=- cpid=0 format=2 page=0 [TOKEN_LOG_FILE=x.log]"},
        // Version.
        {"v", "verb=TOKEN_APPVERSION cpid=64 format=2 page=0 []"},
        {"version", "verb=TOKEN_APPVERSION cpid=64 format=2 page=0 []"},
        {"v j", "verb=TOKEN_APPVERSION cpid=64 format=1 page=0 []"},
        // General help.
        {"page", "verb=TOKEN_HELP_MWCLI cpid=3 format=2 page=0 [TOKEN_HELP_HELP=612]"},
        {"pleh ?", "verb=TOKEN_HELP_MWCLI cpid=3 format=2 page=0 [TOKEN_HELP_HELP=612 TOKEN_HELP_TAG=611]"},
        {"j", "verb=TOKEN_HELP_MWCLI cpid=3 format=2 page=0 [TOKEN_HELP_HELP=612]"},
        {"j j", "verb=TOKEN_HELP_MWCLI cpid=3 format=1 page=0 [TOKEN_HELP_HELP=612]"},
        {"nolog", "verb=TOKEN_HELP_MWCLI cpid=3 format=2 page=0 [TOKEN_HELP_HELP=612]"},
        {"nolog j", "verb=TOKEN_HELP_MWCLI cpid=3 format=1 page=0 [TOKEN_HELP_HELP=612]"},
        {"help", "verb=TOKEN_HELP_MWCLI cpid=3 format=2 page=0 [TOKEN_HELP_TAG=611]"},
        {"help nolog", "verb=TOKEN_HELP_MWCLI cpid=3 format=2 page=0 [TOKEN_HELP_TAG=611 TOKEN_NOLOG=]"},
        {"help page=10", "verb=TOKEN_HELP_MWCLI cpid=3 format=2 page=10 [TOKEN_HELP_TAG=611]"},
        {"help page page=30", "verb=TOKEN_HELP_MWCLI cpid=3 format=2 page=30 [TOKEN_HELP_TAG=611]"},
        {"help verbose", "verb=TOKEN_HELP_MWCLI cpid=3 format=2 page=0 [TOKEN_HELP_TAG=610]"},
        {"detailed ?", "verb=TOKEN_HELP_MWCLI cpid=3 format=2 page=0 [TOKEN_HELP_TAG=610]"},
        // PHY and enclosure selections.
        {"/c0/p63 show", "verb=TOKEN_SHOW cpid=62 format=2 page=0 [TOKEN_OBJ_CONTROLLER=0 TOKEN_OBJ_PHY=63]"},
        {"/c0/p0,100 show",
         "verb=TOKEN_SHOW cpid=62 format=2 page=0 [TOKEN_OBJ_CONTROLLER=0 TOKEN_OBJ_PHY=0 TOKEN_OBJ_PHY=100]"},
        {"/c0/p2-1,5 show",
         "verb=TOKEN_SHOW cpid=62 format=2 page=0 [TOKEN_OBJ_CONTROLLER=0 TOKEN_OBJ_PHY=1 TOKEN_OBJ_PHY=2 "
         "TOKEN_OBJ_PHY=5]"},
        {"/c0/pall show all phytype=sas",
         "verb=TOKEN_SHOW cpid=62 format=2 page=0 [TOKEN_OBJ_CONTROLLER=0 TOKEN_OBJ_PHY=571 TOKEN_PHY_TYPE=sas "
         "TOKEN_ALL=]"},
        {"/c0/e65534 show", "verb=TOKEN_SHOW cpid=24 format=2 page=0 [TOKEN_OBJ_CONTROLLER=0 TOKEN_OBJ_ENCLOSURE=65534]"},
        {"/c0/e1,65535 show status",
         "verb=TOKEN_SHOW cpid=24 format=2 page=0 [TOKEN_OBJ_CONTROLLER=0 TOKEN_OBJ_ENCLOSURE=1 "
         "TOKEN_OBJ_ENCLOSURE=65535 TOKEN_STATUS=]"},
        {"/call/EALL show all",
         "verb=TOKEN_SHOW cpid=24 format=2 page=0 [TOKEN_OBJ_CONTROLLER=571 TOKEN_OBJ_ENCLOSURE=EALL TOKEN_ALL=]"},
        // Component image.
        {"/c0 get component type=3 file=/tmp/img.bin",
         "verb=TOKEN_GET cpid=57 format=2 page=0 [TOKEN_OBJ_CONTROLLER=0 TOKEN_CLI_TYPE=3 "
         "TOKEN_FILEPATH=/tmp/img.bin]"},
        {"/c1 get component type=3 location=2 file=img.bin j",
         "verb=TOKEN_GET cpid=57 format=1 page=0 [TOKEN_OBJ_CONTROLLER=1 TOKEN_CLI_TYPE=3 TOKEN_LOCATION=2 "
         "TOKEN_FILEPATH=img.bin]"},
    };
    for (const Accepted& c : cases) {
        Outcome o = parse(c.line);
        EXPECT_TRUE(o.accepted) << c.line << ": " << o.error;
        EXPECT_EQ(o.error, "") << c.line;
        EXPECT_EQ(o.command, c.command) << c.line;
    }
}

struct Rejected {
    const char* line;
    const char* message;
    bool exact;  // false: the message starts with it
};

TEST(ParseCommand, RejectedLinesEndInOneMessage) {
    const Rejected cases[] = {
        {"/c256 show", "Invalid object range or count ", true},
        {"/c600 show", "Invalid object range or count ", true},
        {"/c0,256 show", "Invalid object range or count ", true},
        {"/c250-300 show", "Invalid object range or count ", true},
        {"/c500-520 show", "Invalid object range or count", true},
        // More than 256 addressed controllers (each a copy of the command).
        {"/c0-255,0 show", "Invalid object range or count ", true},
        {"/c0-255,0-255,0-255 show", "Invalid object range or count ", true},
        // The selection's check runs before the unknown word is found out.
        {"/c300 foo", "Invalid object range or count ", true},
        {"/c300 show", "Invalid object range or count ", true},
        {"/c0/p64 show", "Invalid object range or count ", true},
        {"/c0/p60-64 show", "Invalid object range or count", true},
        {"/c0/e65535 show", "Invalid object range or count ", true},
        {"/c0/e1,65536 show", "Invalid object range or count ", true},
        {"/c0/e65533-65535 show", "Invalid object range or count", true},
        {"/c0/e252", "syntax error, unexpected $end", false},
        {"/sas0x5123456789abcde show", "Invalid sasaddress", true},
        {"/sas5123456789abcdef00 show", "Invalid sasaddress", true},
        {"/sas0x5123456789abcdeg show", "Invalid sasaddress", true},
        {"/sas0x5123456789abcdef,0x1 show", "Invalid sasaddress", true},
        {"/c0 show j j", "syntax error, unexpected TOKEN_JSON, expecting $end", true},
        {"/c0 show j page", "syntax error, unexpected TOKEN_PAGE, expecting $end", true},
        {"page 5", "syntax error, unexpected TOKEN_NUMBER, expecting $end", true},
        {"page = 5", "syntax error, unexpected TOKEN_EQUAL, expecting $end", true},
        {"page show", "syntax error, unexpected TOKEN_SHOW, expecting $end", true},
        {"page=5", "syntax error, unexpected TOKEN_UNKNOWN", false},
        {"logfile=x.log", "syntax error, unexpected TOKEN_UNKNOWN", false},
        {"logfile = x.log", "syntax error, unexpected", false},
        {"/c0 show 4294967296", "syntax error, unexpected TOKEN_UNKNOWN", false},
        {"/c0 show foo", "syntax error, unexpected TOKEN_UNKNOWN", false},
        {"pleh", "syntax error, unexpected $end", false},
        {"help help", "syntax error, unexpected TOKEN_HELP", false},
        {"j help", "syntax error, unexpected TOKEN_HELP", false},
        {"nolog help", "syntax error, unexpected TOKEN_HELP", false},
        {"/c0 help", "syntax error, unexpected TOKEN_HELP", false},
        {"legacy", "syntax error, unexpected TOKEN_LEGACY", false},
    };
    for (const Rejected& c : cases) {
        Outcome o = parse(c.line);
        EXPECT_FALSE(o.accepted) << c.line;
        if (c.exact) {
            EXPECT_EQ(o.error, c.message) << c.line;
        } else {
            EXPECT_EQ(o.error.compare(0, std::string(c.message).size(), c.message), 0)
                << c.line << ": " << o.error;
        }
    }
}

TEST(ParseCommand, RangesExpandWithTheFirstTwoNumbers) {
    Outcome o = parse("/c0-33-5 show");
    ASSERT_TRUE(o.accepted) << o.error;
    std::string expected = "verb=TOKEN_SHOW cpid=14 format=2 page=0 [";
    for (int i = 0; i <= 33; ++i) expected += (i ? " " : "") + std::string("TOKEN_OBJ_CONTROLLER=") + std::to_string(i);
    EXPECT_EQ(o.command, expected + "]");
}

TEST(ParseCommand, RejectedLineKeepsWhatWasAppendedBeforeTheRejection) {
    Outcome o = parse("/c254-257 show");
    EXPECT_EQ(o.error, "Invalid object range or count ");
    EXPECT_EQ(o.command,
              "verb=- cpid=0 format=2 page=0 [TOKEN_OBJ_CONTROLLER=254 TOKEN_OBJ_CONTROLLER=255 "
              "TOKEN_OBJ_CONTROLLER=256 TOKEN_OBJ_CONTROLLER=257]");
}

TEST(ParseCommand, StackOfTwoThousandEntriesIsExhausted) {
    // Each further number of a list takes two stack entries; 998 numbers
    // fill 1999 of them, the 999th number would be the 2000th entry. 998
    // numbers parse to the end and are then refused as too many controllers.
    std::string line = "/c";
    for (int i = 0; i < 997; ++i) line += "0,";
    Outcome fits = parse(line + "0 show");
    EXPECT_FALSE(fits.accepted);
    EXPECT_EQ(fits.error, "Invalid object range or count ");
    line += "0,";
    Outcome tooLong = parse(line + "0 show");
    EXPECT_FALSE(tooLong.accepted);
    EXPECT_EQ(tooLong.error, "memory exhausted");
}

TEST(ParseCommand, AcceptedLineReturnsEveryTokenInOrder) {
    Outcome o = parse("/c0 show page=20 nolog");
    ASSERT_TRUE(o.accepted) << o.error;
    std::string tokens;
    for (const auto& t : o.tokens) tokens += t.first + "=" + t.second + " ";
    EXPECT_EQ(tokens,
              "TOKEN_SLASH=/ TOKEN_OBJ_CONTROLLER=c TOKEN_NUMBER=0 TOKEN_SHOW=show TOKEN_PAGE=page "
              "TOKEN_EQUAL== TOKEN_NUMBER=20 TOKEN_NOLOG=nolog ");
}

TEST(ParseCommand, RejectedLineReturnsNoTokensAndHandsOverTheMessage) {
    grammartest::OwnedCmdObject cmd;
    char* error = nullptr;
    ArrayList<Token*>* tokens = parseCommand(" / c0 show j j ", &cmd, &error);
    EXPECT_EQ(tokens, nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error, "syntax error, unexpected TOKEN_JSON, expecting $end");
    delete[] error;
    // The first reduction ran before anything else.
    EXPECT_TRUE(cmd.isComplete());
}

TEST(ParseCommand, SharedNumberAndSizeTexts) {
    EXPECT_STREQ(intToText(571), "571");
    EXPECT_STREQ(intToText(-1), "-1");
    struct Size {
        const char* number;
        int unit;
        const char* blocks;  // null: refused
    } sizes[] = {
        {"2", TOKEN_SZ_KB, "4"},
        {"1", TOKEN_SZ_TIB, "2147483648"},
        {"1.5", TOKEN_SZ_GB, "3000000"},
        {"0.5", TOKEN_SZ_MIB, "1024"},
        {".25", TOKEN_SZ_GIB, "524288"},
        {"1", TOKEN_SHOW, "2000"},  // not a unit: counted as MB
        // Sizes whose block count does not fit in 64 bits are refused.
        {"5000000000.5", TOKEN_SZ_TIB, nullptr},
        {"4294967296", TOKEN_SZ_TIB, nullptr},
        {"99999999999999999999", TOKEN_SZ_KB, nullptr},
        {"4294967295", TOKEN_SZ_TIB, "9223372034707292160"},
    };
    for (const Size& s : sizes) {
        const char* text = sizeValueText(s.number, s.unit);
        if (s.blocks == nullptr) {
            EXPECT_EQ(text, nullptr) << s.number;
        } else {
            ASSERT_NE(text, nullptr) << s.number;
            EXPECT_STREQ(text, s.blocks) << s.number;
        }
    }
}

}  // namespace

namespace {

std::string sasList(int count) {
    std::string list;
    for (int i = 0; i < count; ++i) list += (i ? "," : "") + std::string("0x5123456789abcdef");
    return list;
}

}  // namespace

// Every addressed controller becomes a copy of the whole parsed command, so a
// line may address at most 256 of them, by number or by SAS address.
TEST(ParseCommand, AtMost256ControllersAreAddressed) {
    EXPECT_TRUE(grammartest::parse("/c0-255 show").accepted);
    EXPECT_TRUE(grammartest::parse("/sas" + sasList(256) + " show").accepted);
    grammartest::Outcome sas = grammartest::parse("/sas" + sasList(257) + " show");
    EXPECT_FALSE(sas.accepted);
    EXPECT_EQ(sas.error, "Invalid object range or count ");
}
