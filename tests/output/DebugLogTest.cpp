/*
 * Drives the debug logger through a whole life, from the ini file and rotation at start-up,
 * through formatting, masking, escaping and cutting of messages, to the last flush, and compares
 * the files left behind. Settings live in global variables that getInstance uses and the ini file
 * may change, so a test sets them or writes the ini first, then calls getInstance, logs, and reads
 * the file. Without an ini file, lines wait in a buffer until it is full or destroy is called;
 * with one, they can be read back at once.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "output/DebugLog.h"
#include "tests/output/OutputTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

class DebugLogFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // An existing logger has to go first: the ini file is read and the log rotated when
        // getInstance creates a logger, so one left over would ignore the values set below.
        DebugLogger::destroy();
        debugLevel = 3;
        debugLogFileName = dir.file("marnexa2.log");
        debugConfigFileName = dir.file("marnexa2conf.ini");
        debugRotateSize = 1048576;
        debugRotateCount = 3;
        debugTotalMemory = 0;
    }
    void TearDown() override {
        DebugLogger::destroy();
        debugLevel = 3;
        debugLogFileName = "marnexa2.log";
        debugConfigFileName = "marnexa2conf.ini";
        debugRotateSize = 1048576;
        debugRotateCount = 3;
    }

    std::string log() const { return vttest::readFile(debugLogFileName); }

    // Belongs to the fixture object, so a test that calls SetUp again gets fresh settings but
    // keeps the files it has written so far.
    vttest::TempDir dir;
};

const char kBanner3[] = "------------Debug log started ini=0 level=3-----\n";

TEST_F(DebugLogFixture, WithoutIniLinesAreBufferedUntilDestroy) {
    DebugLogger::getInstance(false);
    debugLog(1, "Dispatch %d", 7);
    debugLog(4, "too detailed");
    EXPECT_EQ(log(), kBanner3);
    DebugLogger::destroy();
    const std::string text = log();
    // The pattern has to cover the whole file: it rules out the level 4 line and requires the
    // empty line that closes a batch.
    const std::regex line(
        "------------Debug log started ini=0 level=3-----\n"
        "[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} [0-9]{4} : Dispatch 7\n\n");
    EXPECT_TRUE(std::regex_match(text, line)) << text;
}

TEST_F(DebugLogFixture, EmptyIniWritesEveryLineAtOnce) {
    // An empty ini file changes no setting, yet its presence alone turns ini=0 into ini=1 and ends
    // the buffering.
    dir.write("marnexa2conf.ini", "");
    DebugLogger::getInstance(false);
    debugLog(3, "Entering");
    const std::string text = log();
    EXPECT_EQ(text.substr(0, 49), "------------Debug log started ini=1 level=3-----\n");
    EXPECT_NE(text.find(" : Entering\n"), std::string::npos);
}

TEST_F(DebugLogFixture, IniSettingsAndMalformedLines) {
    const std::string longComment = "# " + std::string(300, 'c') + "DEBUGLEVEL=9";
    const std::string longName = "LOGFILENAME=" + std::string(64, 'n');
    struct Case {
        std::string ini;
        int level;
        std::string logName;  // expected log file name; empty: unchanged
        std::uint32_t rotateSize;
        std::int32_t rotateCount;
        bool screen;
    };
    // Each row starts from level 3, 1048576 bytes and 3 files. ROTATELOGSIZE counts units of 1024
    // bytes, so 2 becomes 2048. Names are case-sensitive, a leading equals sign is skipped, and a
    // value ends at a further equals sign. An empty level, or "-" for the count, leaves the
    // setting alone, while "4x" is read as 4.
    const Case cases[] = {
        {"DEBUGLEVEL   =   4 # comment\n", 4, "", 1048576, 3, false},
        {"debuglevel=4\n", 3, "", 1048576, 3, false},
        {"=DEBUGLEVEL=2\n", 2, "", 1048576, 3, false},
        {"LOGFILENAME=" + dir.file("other.log") + "=more\n", 3, dir.file("other.log"), 1048576, 3, false},
        {"ROTATELOGSIZE=2\nROTATELOGCOUNT=5\nSCREEN=1\nLOGTOTALMEMORY=9\n", 3, "", 2048, 5, true},
        {"SCREEN=0\n", 3, "", 1048576, 3, false},
        {"no equals sign\nUNKNOWN=5\nDEBUGLEVEL=\n=\n\n   \n", 3, "", 1048576, 3, false},
        {longComment + "\nDEBUGLEVEL=1\n", 1, "", 1048576, 3, false},
        {longName + "\n", 3, "", 1048576, 3, false},
        {std::string("\x01\xff\x00garbage=\n", 13) + "DEBUGLEVEL=abc\nROTATELOGCOUNT=-\nDEBUGLEVEL=4x\n", 4, "",
         1048576, 3, false},
    };
    for (const Case& c : cases) {
        // The rows share one fixture, so each has to reset the globals and drop the logger of the
        // row before; otherwise its settings would carry over.
        SetUp();
        dir.write("marnexa2conf.ini", c.ini);
        DebugLogger* logger = DebugLogger::getInstance(false);
        EXPECT_EQ(debugLevel, c.level) << c.ini;
        if (!c.logName.empty()) EXPECT_EQ(debugLogFileName, c.logName) << c.ini;
        else EXPECT_EQ(debugLogFileName, dir.file("marnexa2.log")) << c.ini;
        EXPECT_EQ(debugRotateSize, c.rotateSize) << c.ini;
        EXPECT_EQ(debugRotateCount, c.rotateCount) << c.ini;
        EXPECT_EQ(logger->screenEcho(), c.screen) << c.ini;
        TearDown();
    }
}

TEST_F(DebugLogFixture, ScreenEchoesStampedLines) {
    dir.write("marnexa2conf.ini", "SCREEN=1\n");
    outtest::StdoutCapture capture;
    DebugLogger::getInstance(false);
    debugLog(1, "shown");
    std::string out = capture.finish();
    // A dot does not match a line end here, so the match also shows that the stamped line is all
    // that was echoed, without the banner.
    EXPECT_TRUE(std::regex_match(out, std::regex(".*[0-9]{4} : shown\n"))) << out;
}

TEST_F(DebugLogFixture, RotationAtTheSizeLimit) {
    // A size of 1 means 1024 bytes, which the log meets exactly, so it rotates before the new
    // banner is written. With a count of 3 the files move up by one: "two" becomes .3, "one"
    // becomes .2, the log becomes .1, and "three" is dropped.
    dir.write("marnexa2conf.ini", "ROTATELOGSIZE=1\n");
    dir.write("marnexa2.log", std::string(1024, 'L'));
    dir.write("marnexa2.log.1", "one");
    dir.write("marnexa2.log.2", "two");
    dir.write("marnexa2.log.3", "three");
    DebugLogger::getInstance(false);
    DebugLogger::destroy();
    EXPECT_EQ(dir.read("marnexa2.log.1"), std::string(1024, 'L'));
    EXPECT_EQ(dir.read("marnexa2.log.2"), "one");
    EXPECT_EQ(dir.read("marnexa2.log.3"), "two");
    EXPECT_FALSE(dir.exists("marnexa2.log.4"));
    EXPECT_EQ(log().substr(0, 49), "------------Debug log started ini=1 level=3-----\n");

    // Below the limit nothing moves; with a count of 1 the log only becomes ".1".
    SetUp();
    dir.write("marnexa2conf.ini", "ROTATELOGSIZE=1\nROTATELOGCOUNT=1\n");
    dir.write("marnexa2.log", std::string(1023, 'S'));
    DebugLogger::getInstance(false);
    DebugLogger::destroy();
    EXPECT_EQ(log().substr(0, 1023), std::string(1023, 'S'));
    dir.write("marnexa2.log", std::string(2048, 'B'));
    DebugLogger::getInstance(false);
    DebugLogger::destroy();
    EXPECT_EQ(dir.read("marnexa2.log.1"), std::string(2048, 'B'));
    EXPECT_EQ(dir.read("marnexa2.log.2"), "one");
}

TEST_F(DebugLogFixture, NologWritesNothingButStillRotates) {
    dir.write("marnexa2conf.ini", "ROTATELOGSIZE=1\nDEBUGLEVEL=4\n");
    dir.write("marnexa2.log", std::string(4096, 'x'));
    debugLevel = 0;
    // Set directly because nolog leaves the ini file unread; for the same reason its DEBUGLEVEL=4
    // must not replace the 0 above.
    debugRotateSize = 1024;
    DebugLogger::getInstance(true);  // ini not read
    debugLog(1, "never");
    DebugLogger::destroy();
    EXPECT_EQ(debugLevel, 0);
    EXPECT_FALSE(dir.exists("marnexa2.log"));
    EXPECT_TRUE(dir.read("marnexa2.log.1") == std::string(4096, 'x'));
}

TEST_F(DebugLogFixture, UnwritableLogFileIsHarmless) {
    debugLogFileName = dir.file("no/such/dir/marnexa2.log");
    dir.write("marnexa2conf.ini", "SCREEN=1\n");
    outtest::StdoutCapture capture;
    DebugLogger::getInstance(false);
    EXPECT_EQ(debugLog(1, "still echoed"), 0);
    logHexDump(1, "abc", 3);
    DebugLogger::destroy();
    EXPECT_NE(capture.finish().find(" : still echoed\n"), std::string::npos);
    EXPECT_FALSE(dir.exists("no"));
}

TEST_F(DebugLogFixture, HexDumps) {
    dir.write("marnexa2conf.ini", "");
    DebugLogger::getInstance(false);
    unsigned char bytes[20];
    // The values pass 0xFF at i = 16, where the cast wraps 0x100 to 00. Twenty bytes fill one row
    // of 16 and leave 4 for the row at offset 0010.
    for (int i = 0; i < 20; ++i) bytes[i] = static_cast<unsigned char>(0xF0 + i);
    logHexDump(3, bytes, 20);
    std::string text = log();
    EXPECT_NE(text.find(" : DEBUG_LOG_HEXDUMP: Entered with dataLength:20\n\n"
                        "0000 : F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF \n"
                        "0010 : 00 01 02 03 \n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(" : DEBUG_LOG_HEXDUMP: Exiting \n\n"), std::string::npos);

    // A dump above the level still logs its "Entered" line.
    logHexDump(4, bytes, 4);
    text = log();
    EXPECT_NE(text.find("dataLength:4\n"), std::string::npos);
    EXPECT_EQ(text.find("0000 : F0 F1 F2 F3 \n"), std::string::npos);

    // Key material is never dumped.
    const char key[] = "SecretKey#123";
    // sizeof counts the closing zero, so 1 is taken off to pass 13 bytes; 53 65 63 below is "Sec"
    // in hex.
    logHexDump(3, key, sizeof key - 1, true);
    text = log();
    EXPECT_NE(text.find("13 bytes of secret data not shown"), std::string::npos);
    EXPECT_EQ(text.find("53 65 63"), std::string::npos);
}

TEST_F(DebugLogFixture, SecretsAreMasked) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Each character of a value becomes one star, quotes included: "a b" with its quotes gives 5.
    // The name may be the tail of a longer one, as in OldSecurityKey, and blanks may stand around
    // the equals sign, but without an equals sign nothing is masked.
    const Case cases[] = {
        {"/c0 set securitykey=Abc#1234 keyid=k1", "/c0 set securitykey=******** keyid=**"},
        {"OldSecurityKey = Old#9 passphrase=\"a b\"", "OldSecurityKey = ***** passphrase=*****"},
        {"psid=XYZ unlockkey=U1 EscrowKey=E", "psid=*** unlockkey=** EscrowKey=*"},
        {"securitykey is missing", "securitykey is missing"},
        {"securitykey=", "securitykey="},
        // A value runs to the end of its word as the command line's scanner
        // reads it: control characters and what follows a closing quote are
        // part of it.
        {"x securitykey=ab\rcd\x01" "e y", "x securitykey=******* y"},
        {"keyid=\"k 1\"x2 j", "keyid=******* j"},
        {"psid=\x02Zz", "psid=***"},
    };
    for (const Case& c : cases) EXPECT_EQ(maskSecrets(c.in), c.out);

    dir.write("marnexa2conf.ini", "");
    DebugLogger::getInstance(false);
    // The secret arrives as an argument, so masking has to work on the formatted message; the
    // format string alone shows no key.
    debugLog(1, "cmd: %s", "/c0 set securitykey=Abc#1234");
    EXPECT_EQ(log().find("Abc#1234"), std::string::npos);
    EXPECT_NE(log().find("securitykey=********"), std::string::npos);
}

// A secret or a control character is found wherever it stands in a line
// (lines are looked at eight bytes at a time), and the lines before and
// after it, and lines of every length without one, come out as they are.
TEST_F(DebugLogFixture, SecretsAndControlCharactersAreFoundAnywhereInALine) {
    dir.write("marnexa2conf.ini", "");
    DebugLogger::getInstance(false);
    // Twenty offsets put the name, the tab and the 0x7F at every place within an eight byte block
    // and across the border between two.
    for (size_t at = 0; at < 20; ++at) {
        const std::string lead(at, 'x');
        debugLog(1, "%skeyid=K%zu;", lead.c_str(), at);
        debugLog(1, "%s\t%zu", lead.c_str(), at);
        debugLog(1, "%s\x7f%zu", lead.c_str(), at);
        debugLog(1, "%splain%zu", lead.c_str(), at);
    }
    const std::string text = log();
    for (size_t at = 0; at < 20; ++at) {
        const std::string lead(at, 'x');
        const std::string n = std::to_string(at);
        // The value is K, the number and the semicolon: at 12 it is "K12;", so 2 + 2 stars.
        EXPECT_NE(text.find(" : " + lead + "keyid=" + std::string(2 + n.size(), '*') + "\n"), std::string::npos) << at;
        EXPECT_NE(text.find(" : " + lead + "\\t" + n + "\n"), std::string::npos) << at;
        EXPECT_NE(text.find(" : " + lead + "\\x7F" + n + "\n"), std::string::npos) << at;
        EXPECT_NE(text.find(" : " + lead + "plain" + n + "\n"), std::string::npos) << at;
    }
    EXPECT_EQ(text.find("=K"), std::string::npos);
    EXPECT_EQ(text.find('\t'), std::string::npos);
    EXPECT_EQ(text.find('\x7f'), std::string::npos);
}

// The message text of every stamped line of a log, in order.
std::vector<std::string> messagesOf(const std::string& text) {
    std::vector<std::string> messages;
    const std::regex stamped("[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} [0-9]{4} : (.*)");
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::smatch m;
        const std::string line = text.substr(start, end - start);
        // Banners and the empty lines that close batches carry no stamp, so they drop out and only
        // messages are compared.
        if (std::regex_match(line, m, stamped)) messages.push_back(m[1]);
        start = end + 1;
    }
    return messages;
}

// Gives the expected text from the C library's own snprintf, so that the logger's formatting is
// held against it and not against strings written by hand.
template <typename... Args>
std::string printed(const char* format, Args... args) {
    char text[4096];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

template <typename... Args>
void logAndExpect(std::vector<std::string>& expected, const char* format, Args... args) {
    debugLog(1, format, args...);
    expected.push_back(printed(format, args...));
}

// Messages read exactly as the printf family writes them, for every flag,
// width, precision and length the log's callers may use, and for the forms
// handed on to the system's formatting (floating point, pointers, a null
// text, positional arguments).
TEST_F(DebugLogFixture, MessagesAreFormattedAsPrintfWouldFormatThem) {
    dir.write("marnexa2conf.ini", "");
    DebugLogger::getInstance(false);
    std::vector<std::string> expected;
    logAndExpect(expected, "plain text without conversions");
    logAndExpect(expected, "%d|%i|%d|%d", 0, -1, INT_MIN, INT_MAX);
    logAndExpect(expected, "%+5d|% d|%-6d|%05d|%-05d|%+05d", 42, 7, -3, -42, 9, 9);
    // A precision of 0 prints no digits for a zero, except that %#.0o still gives "0"; in %08.3d
    // the precision cancels the zero flag, so -5 comes out as -005 padded with blanks.
    logAndExpect(expected, "%.3d|%.0d|%5.0d|%08.3d|%.0x|%#.0o", 7, 0, 0, -5, 0u, 0u);
    logAndExpect(expected, "%x|%X|%#x|%#X|%#x|%o|%#o|%#o|%#5o", 255u, 255u, 255u, 48879u, 0u, 8u, 8u, 0u, 8u);
    logAndExpect(expected, "%02x|%04X|%#010x|%-#8x|", 5u, 0xABu, 0x1234u, 0x1234u);
    // Short lengths drop the high bits first: 300 as a char is 44, 70000 as a short is 4464, and
    // 0x12345 prints as 2345.
    logAndExpect(expected, "%hhd|%hhu|%hd|%hu|%hx", 300, 300, 70000, 70000, 0x12345);
    logAndExpect(expected, "%ld|%lu|%lx|%lld|%llu|%llx", LONG_MIN, ULONG_MAX, 0xDEADBEEFUL, LLONG_MIN, ULLONG_MAX,
                 0x1234567890ABCDEFULL);
    logAndExpect(expected, "%zu|%zd|%jd|%ju|%td", static_cast<size_t>(12345), static_cast<ssize_t>(-5),
                 static_cast<intmax_t>(-77), static_cast<uintmax_t>(77), static_cast<ptrdiff_t>(-9));
    // A negative width from an argument means left alignment, so -6 pads 3 on the right; a
    // negative precision counts as none given.
    logAndExpect(expected, "%*d|%-*d|%*d|%.*d|%.*d", 6, 1, 6, 2, -6, 3, 4, 5, -1, 6);
    logAndExpect(expected, "%c%c|%3c|%-3c|", 'o', 'k', 'r', 'l');
    logAndExpect(expected, "%s|%.2s|%8s|%-8s|%*.*s|%.0s|", "text", "text", "right", "left", 7, 3, "abcdef", "gone");
    logAndExpect(expected, "100%% done, %d%%", 50);
    logAndExpect(expected, "a%db%sc%xd%ue", 1, "two", 3u, 4u);
    logAndExpect(expected, "%.2f|%e|%g", 3.14159, 2.5e10, 0.0001);
    logAndExpect(expected, "%p|%5s", static_cast<void*>(nullptr), static_cast<const char*>(nullptr));
    logAndExpect(expected, "%2$s %1$s", "world", "hello");
    logAndExpect(expected, "%d then %f", 3, 1.5);
    // A "%c" of 0 ends the message there.
    debugLog(1, "cut%chere %d", 0, 5);
    expected.push_back("cut");
    EXPECT_EQ(messagesOf(log()), expected);
}

// A line holds at most 2047 characters, stamp included, whatever its
// message: formatted, literal, or rewritten with escapes.
TEST_F(DebugLogFixture, LinesAreCutAt2047Characters) {
    dir.write("marnexa2conf.ini", "");
    DebugLogger::getInstance(false);
    const std::string stamp = "Sun Dec 13 11:53:19.123 2026 : ";
    // The stamp has a fixed width of 31 characters, so a message has 2016 left; the date itself
    // does not matter.
    const size_t room = 2047 - stamp.size();
    const std::string longText(3000, 'm');
    const std::string literal = std::string(2100, 'l');
    debugLog(1, "%s", longText.c_str());
    debugLog(1, "%s", longText.substr(0, room).c_str());
    debugLog(1, "%s\n", longText.substr(0, room - 1).c_str());
    debugLog(1, literal.c_str(), 0);
    // 2013 characters, the two of the escape \t and the first t of "tail" make 2016: the cut
    // counts the text after escaping.
    debugLog(1, "%s\t%s", longText.substr(0, room - 3).c_str(), "tail");
    const std::vector<std::string> messages = messagesOf(log());
    ASSERT_EQ(messages.size(), 5u) << log();
    EXPECT_EQ(messages[0], longText.substr(0, room));
    EXPECT_EQ(messages[1], longText.substr(0, room));
    EXPECT_EQ(messages[2], longText.substr(0, room - 1));
    EXPECT_EQ(messages[3], literal.substr(0, room));
    EXPECT_EQ(messages[4], longText.substr(0, room - 3) + "\\tt");
    // The line end of a message that fits is kept: an empty line follows.
    EXPECT_NE(log().find(longText.substr(0, room - 1) + "\n\n"), std::string::npos);
}

// Without an ini the lines are written out in batches of whole lines, each
// ending with an empty line, when the next line would not fit in 32767
// bytes.
TEST_F(DebugLogFixture, BufferedLinesGoOutInWholeBatchesAtTheBufferLimit) {
    DebugLogger* logger = DebugLogger::getInstance(false);
    std::string first;
    // write adds a line end but no stamp, so each line takes 100 bytes: 327 of them make 32700,
    // and the 67 of the next one bring the buffer to 32767.
    for (int i = 0; i < 327; ++i) {
        const std::string line(99, static_cast<char>('a' + i % 26));
        logger->write(line.c_str());
        first += line + "\n";
    }
    const std::string fits(66, 'F');  // fills the buffer to 32767 bytes
    logger->write(fits.c_str());
    first += fits + "\n";
    EXPECT_EQ(log(), kBanner3);
    // One more line no longer fits: the full buffer goes out and "x" waits alone until destroy.
    logger->write("x");
    EXPECT_EQ(log(), kBanner3 + first + "\n");
    DebugLogger::destroy();
    EXPECT_EQ(log(), kBanner3 + first + "\n" + "x\n\n");

    // Stamped lines crossing many batch ends all arrive whole and in order.
    SetUp();
    // The log file is the same one, so the unstamped lines of the first half still stand at its
    // start; messagesOf passes over them.
    DebugLogger::getInstance(false);
    std::vector<std::string> expected;
    for (int i = 0; i < 2000; ++i) {
        const std::string filler(static_cast<size_t>(i % 97), static_cast<char>('A' + i % 26));
        debugLog(1, "line %04d %s", i, filler.c_str());
        expected.push_back(printed("line %04d %s", i, filler.c_str()));
    }
    DebugLogger::destroy();
    const std::string text = log();
    EXPECT_EQ(messagesOf(text), expected);
    // Starts after the first banner and steps from one empty line to the next. A batch may hold
    // 32767 bytes plus the line end of the empty line, hence 32768; ending exactly at the end of
    // the text shows that the last batch was closed too.
    size_t batchStart = text.find('\n') + 1, batches = 0;
    for (size_t end; (end = text.find("\n\n", batchStart)) != std::string::npos; batchStart = end + 2, ++batches)
        EXPECT_LE(end + 2 - batchStart, 32768u);
    EXPECT_EQ(batchStart, text.size());
    EXPECT_GT(batches, 4u);
}

}  // namespace
