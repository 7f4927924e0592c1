/*
 * Feeds command lines straight into the scanner and compares the tokens that come out, written as
 * one readable string per line. The scan helper prepares the parse state, pulls tokens until the
 * end of input, then turns the recorded token list into text before everything is released. Input,
 * token list and scan texts are reached through free functions and not through the scanner handle,
 * so a scan has to finish its own set-up and clean-up before the next one starts. The last test
 * drives the full parser twice instead, to check that one line leaves nothing behind for the next.
 */
#include <gtest/gtest.h>

#include <string>

#include "grammar/ParseDriver.h"
#include "grammar/Scanner.h"
#include "cmdline/TokenIds.h"
#include "tests/grammar/GrammarTestSupport.h"

namespace {

using grammartest::nameOf;
using grammartest::normalised;

// Holds two views of the same scan because they differ on purpose. The returned view shows the
// text as typed, the recorded view shows the stored value: 007 gives TOKEN_NUMBER(007) in the
// first and TOKEN_NUMBER=7 in the second.
struct Scanned {
    std::string returned;  // NAME(semantic text) ...
    std::string recorded;  // NAME=recorded text ...
};

// Scans a line on its own (no parser), as the parser would pull it.
Scanned scan(const std::string& line, bool normalise = true) {
    // A named local keeps the characters alive until the scanner is destroyed, since only a raw
    // pointer to them is handed over below. With normalise set to false the line reaches the
    // scanner exactly as written.
    std::string text = normalise ? normalised(line) : line;
    // Has to come before the first token is pulled, because the parse state is shared between
    // scans and a leftover from the previous case could change how this line is cut.
    resetParseState();
    setScanInput(text.c_str());
    void* scanner = nullptr;
    // EXPECT is used because the ASSERT macros return without a value and so do not compile in a
    // function that returns Scanned.
    EXPECT_EQ(yylex_init(&scanner), 0);
    Scanned out;
    // The bound turns a scanner that never reports the end into a failed comparison and not a
    // hang. A line of more than 200 tokens would be cut short here, so a longer case needs a
    // higher bound.
    for (int guard = 0; guard < 200; ++guard) {
        // Cleared for each token, so a token that sets no text prints as empty parentheses and not
        // with the text of the token before it.
        char* value = nullptr;
        int token = scanToken(scanner, &value);
        // Zero is the end-of-input token of the lex and yacc interface. It is left out of the
        // text, so expected strings stop at the last real token.
        if (token == 0) break;
        if (!out.returned.empty()) out.returned += ' ';
        // The null check is needed because adding a null char pointer to a std::string is
        // undefined behaviour.
        out.returned += nameOf(static_cast<unsigned>(token)) + "(" + (value ? value : "") + ")";
    }
    // Read after the last token, when the list is complete, and before releaseTokenList below. A
    // null list simply leaves the recorded text empty.
    ArrayList<Token*>* tokens = currentTokenList();
    // The null test stands first in the condition so that getCount is not called without a list.
    for (unsigned short i = 0; tokens != nullptr && i < tokens->getCount(); ++i) {
        if (!out.recorded.empty()) out.recorded += ' ';
        out.recorded += nameOf(tokens->get(i)->getId()) + "=" + tokens->get(i)->getValue()->toString();
    }
    // The result already owns copies of all the text it needs, so the token list, the scan texts
    // and the scanner can go before it is returned.
    releaseTokenList();
    releaseScanTexts();
    yylex_destroy(scanner);
    return out;
}

struct ScanCase {
    const char* line;
    const char* returned;
};

TEST(Scanner, CutsTypicalCommandLinesIntoTokens) {
    // Several rows show that the same letters scan differently by position: v alone is the version
    // command, but after a slash it is an object letter. Likewise call is one keyword and not c
    // followed by all. A range such as 0-3 is a single token while 0,1 is three, and 4294967296,
    // which is 2 to the power of 32, comes back as unknown.
    const ScanCase cases[] = {
        {"/c0 show", "TOKEN_SLASH(/) TOKEN_OBJ_CONTROLLER(c) TOKEN_NUMBER(0) TOKEN_SHOW(show)"},
        {"/c0/e252/s3 show all j",
         "TOKEN_SLASH(/) TOKEN_OBJ_CONTROLLER(c) TOKEN_NUMBER(0) TOKEN_SLASH(/) TOKEN_OBJ_ENCLOSURE(e) "
         "TOKEN_NUMBER(252) TOKEN_SLASH(/) TOKEN_OBJ_SLOT(s) TOKEN_NUMBER(3) TOKEN_SHOW(show) TOKEN_ALL(all) "
         "TOKEN_JSON(j)"},
        {"/c0/v0 set name=abc",
         "TOKEN_SLASH(/) TOKEN_OBJ_CONTROLLER(c) TOKEN_NUMBER(0) TOKEN_SLASH(/) TOKEN_OBJ_VD(v) TOKEN_NUMBER(0) "
         "TOKEN_SET(set) TOKEN_NAME(name) TOKEN_EQUAL(=) TOKEN_ALPHANUM_CONSTANT(abc)"},
        // A value is never a keyword.
        {"/c0/v0 set name=json",
         "TOKEN_SLASH(/) TOKEN_OBJ_CONTROLLER(c) TOKEN_NUMBER(0) TOKEN_SLASH(/) TOKEN_OBJ_VD(v) TOKEN_NUMBER(0) "
         "TOKEN_SET(set) TOKEN_NAME(name) TOKEN_EQUAL(=) TOKEN_ALPHANUM_CONSTANT(json)"},
        {"/c0 set time=20240101 12:30:00",
         "TOKEN_SLASH(/) TOKEN_OBJ_CONTROLLER(c) TOKEN_NUMBER(0) TOKEN_SET(set) TOKEN_TIME(time) TOKEN_EQUAL(=) "
         "TOKEN_NUMBER(20240101) TOKEN_NUMBER(12) TOKEN_COLON(:) TOKEN_NUMBER(30) TOKEN_COLON(:) TOKEN_NUMBER(00)"},
        {"/c0 show logfile=x.log",
         "TOKEN_SLASH(/) TOKEN_OBJ_CONTROLLER(c) TOKEN_NUMBER(0) TOKEN_SHOW(show) TOKEN_SET_LOG_FILE_NAME(logfile) "
         "TOKEN_EQUAL(=) TOKEN_ALPHANUM_CONSTANT(x.log)"},
        {"/c0 download file=/tmp/fw.rom",
         "TOKEN_SLASH(/) TOKEN_OBJ_CONTROLLER(c) TOKEN_NUMBER(0) TOKEN_DOWNLOAD(download) TOKEN_FILEPATH(file) "
         "TOKEN_EQUAL(=) TOKEN_ALPHANUM_CONSTANT(/tmp/fw.rom)"},
        {"/call show", "TOKEN_SLASH(/) TOKEN_CALL(call) TOKEN_SHOW(show)"},
        {"/c0,1 show", "TOKEN_SLASH(/) TOKEN_OBJ_CONTROLLER(c) TOKEN_NUMBER(0) TOKEN_COMMA(,) TOKEN_NUMBER(1) TOKEN_SHOW(show)"},
        {"/c0-3 show", "TOKEN_SLASH(/) TOKEN_OBJ_CONTROLLER(c) TOKEN_RANGE_OF_NUMBERS(0-3) TOKEN_SHOW(show)"},
        {"/sas0x5123456789abcdef show",
         "TOKEN_SLASH(/) TOKEN_OBJ_SAS(sas) TOKEN_ALPHANUM_CONSTANT(0x5123456789abcdef) TOKEN_SHOW(show)"},
        {"/c0 add vd r0 drives=252:0-3 size=1.5gb",
         "TOKEN_SLASH(/) TOKEN_OBJ_CONTROLLER(c) TOKEN_NUMBER(0) TOKEN_ADD(add) TOKEN_VD(vd) TOKEN_RAID(r) "
         "TOKEN_NUMBER(0) TOKEN_DRIVES(drives) TOKEN_EQUAL(=) TOKEN_NUMBER(252) TOKEN_COLON(:) "
         "TOKEN_RANGE_OF_NUMBERS(0-3) TOKEN_SIZE(size) TOKEN_EQUAL(=) TOKEN_DEC_NUMBER(1.5) TOKEN_SZ_GB(gb)"},
        {"/c0 show page=20",
         "TOKEN_SLASH(/) TOKEN_OBJ_CONTROLLER(c) TOKEN_NUMBER(0) TOKEN_SHOW(show) TOKEN_PAGE(page) TOKEN_EQUAL(=) "
         "TOKEN_NUMBER(20)"},
        {"v", "TOKEN_APPVERSION(v)"},
        {"pleh ?", "TOKEN_HELP_HELP(pleh) TOKEN_Q_MARK(?)"},
        {"/c0 SHOW", "TOKEN_SLASH(/) TOKEN_OBJ_CONTROLLER(c) TOKEN_NUMBER(0) TOKEN_SHOW(SHOW)"},
        {"/c0 show 4294967296", "TOKEN_SLASH(/) TOKEN_OBJ_CONTROLLER(c) TOKEN_NUMBER(0) TOKEN_SHOW(show) TOKEN_UNKNOWN(4294967296)"},
        // The first-word state takes the whole text up to a blank as one word.
        {"logfile=x.log", "TOKEN_UNKNOWN(logfile=x.log)"},
    };
    // The line is streamed into the message so that a failing row can be found, and EXPECT lets
    // the remaining rows run.
    for (const ScanCase& c : cases) EXPECT_EQ(scan(c.line).returned, c.returned) << c.line;
}

TEST(Scanner, NumbersRangesAndPunctuation) {
    // Rows probe where one token ends and the next begins. 1.2345 is cut after three decimals,
    // leaving 5 as a number of its own. 0-33-5 stays one range, yet 0-3-5 splits into 0-3 and -5.
    // A blank between minus and digits is kept in the text, as in "- 7". The largest accepted
    // number is 2147483646; one more is unknown.
    const ScanCase cases[] = {
        {"show 1.2345", "TOKEN_SHOW(show) TOKEN_DEC_NUMBER(1.234) TOKEN_NUMBER(5)"},
        {"show .5 7.", "TOKEN_SHOW(show) TOKEN_DEC_NUMBER(.5) TOKEN_NUMBER(7) TOKEN_UNKNOWN(.)"},
        {"show -5 - 7 -abc", "TOKEN_SHOW(show) TOKEN_NEGATIVE_NUMBER(-5) TOKEN_NEGATIVE_NUMBER(- 7) TOKEN_UNKNOWN(-abc)"},
        {"show 0-33-5", "TOKEN_SHOW(show) TOKEN_RANGE_OF_NUMBERS(0-33-5)"},
        {"show 0-3-5", "TOKEN_SHOW(show) TOKEN_RANGE_OF_NUMBERS(0-3) TOKEN_NEGATIVE_NUMBER(-5)"},
        {"show 2147483646 2147483647", "TOKEN_SHOW(show) TOKEN_NUMBER(2147483646) TOKEN_UNKNOWN(2147483647)"},
        {"show % !* \"\"", "TOKEN_SHOW(show) TOKEN_UNKNOWN(%) TOKEN_UNKNOWN(!*) TOKEN_UNKNOWN(\"\")"},
        {"show \"a b\" c", "TOKEN_SHOW(show) TOKEN_ALPHANUM_CONSTANT(a b) TOKEN_OBJ_CONTROLLER(c)"},
        {"show -, --", "TOKEN_SHOW(show) TOKEN_UNKNOWN(-) TOKEN_COMMA(,) TOKEN_UNKNOWN(-)"},
    };
    // Normalising is switched off so that the quotes, blanks and signs under test reach the
    // scanner untouched.
    for (const ScanCase& c : cases) EXPECT_EQ(scan(c.line, false).returned, c.returned) << c.line;
}

TEST(Scanner, RecordsWhatItReturnsExceptUnknownTokens) {
    // Brackets with colon pairs and brackets with plain numbers give different list tokens. The
    // returned text keeps the opening bracket and drops the closing one, while the recorded text
    // has neither.
    Scanned s = scan("/c0 show 007 4294967296 [5:3, 7:2] [1,2]");
    EXPECT_EQ(s.returned,
              "TOKEN_SLASH(/) TOKEN_OBJ_CONTROLLER(c) TOKEN_NUMBER(0) TOKEN_SHOW(show) TOKEN_NUMBER(007) "
              "TOKEN_UNKNOWN(4294967296) TOKEN_CHANNEL_TARGET_LIST([5:3, 7:2) TOKEN_ENCDEVID_LIST([1,2)");
    // 4294967296 is absent here although it was returned above, so the recorded list can be
    // shorter than the sequence of returned tokens.
    EXPECT_EQ(s.recorded,
              "TOKEN_SLASH=/ TOKEN_OBJ_CONTROLLER=c TOKEN_NUMBER=0 TOKEN_SHOW=show TOKEN_NUMBER=7 "
              "TOKEN_CHANNEL_TARGET_LIST=5:3, 7:2 TOKEN_ENCDEVID_LIST=1,2");
}

TEST(Scanner, ValueWordsAfterValueKeywords) {
    // sas announces a value: the whole address list is one constant.
    EXPECT_EQ(scan("/sas0x5123456789abcdef,0x5123456789ABCDEF show").returned,
              "TOKEN_SLASH(/) TOKEN_OBJ_SAS(sas) TOKEN_ALPHANUM_CONSTANT(0x5123456789abcdef,0x5123456789ABCDEF) "
              "TOKEN_SHOW(show)");
    // A quoted name keeps its blanks; the value state ends after it.
    EXPECT_EQ(scan("/c0/v0 set name=\"my disk\" j").returned,
              "TOKEN_SLASH(/) TOKEN_OBJ_CONTROLLER(c) TOKEN_NUMBER(0) TOKEN_SLASH(/) TOKEN_OBJ_VD(v) TOKEN_NUMBER(0) "
              "TOKEN_SET(set) TOKEN_NAME(name) TOKEN_EQUAL(=) TOKEN_ALPHANUM_CONSTANT(my disk) TOKEN_JSON(j)");
    // The blanks after "=" belong to the value of every word that takes one:
    // the next word is the value, even a word that is a keyword elsewhere.
    const ScanCase blankAfterEqual[] = {
        {"/c0/v0 set name= data9",
         "TOKEN_SET(set) TOKEN_NAME(name) TOKEN_EQUAL(=) TOKEN_ALPHANUM_CONSTANT(data9)"},
        {"/c0/v0 set name= j", "TOKEN_SET(set) TOKEN_NAME(name) TOKEN_EQUAL(=) TOKEN_ALPHANUM_CONSTANT(j)"},
        {"/c0 set name=  shelf j",
         "TOKEN_SET(set) TOKEN_NAME(name) TOKEN_EQUAL(=) TOKEN_ALPHANUM_CONSTANT(shelf) TOKEN_JSON(j)"},
        {"/c0 download file= /tmp/fw.rom",
         "TOKEN_DOWNLOAD(download) TOKEN_FILEPATH(file) TOKEN_EQUAL(=) TOKEN_ALPHANUM_CONSTANT(/tmp/fw.rom)"},
        {"/c0 set securitykey= Abc#1234 keyid= k1",
         "TOKEN_SET(set) TOKEN_SECURITYKEY(securitykey) TOKEN_EQUAL(=) TOKEN_ALPHANUM_CONSTANT(Abc#1234) "
         "TOKEN_KEYID(keyid) TOKEN_EQUAL(=) TOKEN_ALPHANUM_CONSTANT(k1)"},
        {"/c0 show logfile= x.log",
         "TOKEN_SHOW(show) TOKEN_SET_LOG_FILE_NAME(logfile) TOKEN_EQUAL(=) TOKEN_ALPHANUM_CONSTANT(x.log)"},
    };
    // The table rows leave out the tokens of the object path, which are the same for every row of
    // a kind, and these prefixes put them back.
    const std::string controller = "TOKEN_SLASH(/) TOKEN_OBJ_CONTROLLER(c) TOKEN_NUMBER(0) ";
    const std::string vd = controller + "TOKEN_SLASH(/) TOKEN_OBJ_VD(v) TOKEN_NUMBER(0) ";
    for (const ScanCase& c : blankAfterEqual) {
        // rfind with position 0 matches only at the start, so this tests for a prefix: "/c0/v0 set
        // name= j" gets the longer vd prefix, "/c0 set name=  shelf j" the controller one.
        const bool onVd = std::string(c.line).rfind("/c0/v0 ", 0) == 0;
        EXPECT_EQ(scan(c.line).returned, (onVd ? vd : controller) + c.returned) << c.line;
    }
}

TEST(Scanner, NewlineStartsAFreshFirstWord) {
    // Without the reset at the newline, v would be read as a later word of the same line and not
    // as the version command.
    EXPECT_EQ(scan("/c0 show\nv").returned,
              "TOKEN_SLASH(/) TOKEN_OBJ_CONTROLLER(c) TOKEN_NUMBER(0) TOKEN_SHOW(show) TOKEN_APPVERSION(v)");
}

TEST(Scanner, StrayCharactersAreSkippedWithoutEcho) {
    // A lex scanner by default echoes text that no rule matches to standard output, so capturing
    // has to begin before the scan to notice it. The bar and the two control characters must yield
    // neither output nor tokens.
    testing::internal::CaptureStdout();
    Scanned s = scan("/c0 show | \x01 \x7f");
    std::string echoed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(echoed, "");
    EXPECT_EQ(s.returned, "TOKEN_SLASH(/) TOKEN_OBJ_CONTROLLER(c) TOKEN_NUMBER(0) TOKEN_SHOW(show)");
}

TEST(Scanner, StateDoesNotLeakFromOneParseToTheNext) {
    // After a line whose first word set a keyword context, v must again be
    // the version command as the first word of the next line.
    grammartest::Outcome first = grammartest::parse("/c0 show");
    // Stops the test here if the first line fails, because the second parse proves nothing about
    // leftovers unless the first one went through.
    ASSERT_TRUE(first.accepted) << first.error;
    grammartest::Outcome version = grammartest::parse("v");
    EXPECT_TRUE(version.accepted) << version.error;
    // The empty brackets show that the controller number of the first line did not reach this
    // command.
    EXPECT_EQ(version.command, "verb=TOKEN_APPVERSION cpid=64 format=2 page=0 []");
}

}  // namespace
