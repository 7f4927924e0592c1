#include <gtest/gtest.h>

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

    vttest::TempDir dir;
};

const char kBanner3[] = "------------Debug log started ini=0 level=3-----\n";

}  // namespace

TEST_F(DebugLogFixture, WithoutIniLinesAreBufferedUntilDestroy) {
    DebugLogger::getInstance(false);
    debugLog(1, "Dispatch %d", 7);
    debugLog(4, "too detailed");
    EXPECT_EQ(log(), kBanner3);
    DebugLogger::destroy();
    const std::string text = log();
    const std::regex line(
        "------------Debug log started ini=0 level=3-----\n"
        "[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} [0-9]{4} : Dispatch 7\n\n");
    EXPECT_TRUE(std::regex_match(text, line)) << text;
}

TEST_F(DebugLogFixture, EmptyIniWritesEveryLineAtOnce) {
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
    EXPECT_TRUE(std::regex_match(out, std::regex(".*[0-9]{4} : shown\n"))) << out;
}

TEST_F(DebugLogFixture, RotationAtTheSizeLimit) {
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
    logHexDump(3, key, sizeof key - 1, true);
    text = log();
    EXPECT_NE(text.find("13 bytes of secret data not shown"), std::string::npos);
    EXPECT_EQ(text.find("53 65 63"), std::string::npos);
}

// The pass over the command-line arguments on its own: the line pass that
// follows it masks "name=value" again, so only this pass protects a value
// given as the argument after the name, or after a lone "=".
TEST(SecretArguments, EveryFormOfASecretArgumentIsMasked) {
    struct Case {
        std::vector<std::string> in, out;
    };
    const Case cases[] = {
        {{"/c0", "set", "securitykey=Abc1", "keyid=k9"}, {"/c0", "set", "securitykey=****", "keyid=**"}},
        {{"securitykey", "TopSecret1", "j"}, {"securitykey", "**********", "j"}},
        {{"SecurityKey", "=", "Abc1", "j"}, {"SecurityKey", "=", "****", "j"}},
        {{"passphrase", "=x y"}, {"passphrase", "****"}},
        {{"psid\nAbc1", "unlockkey\tK"}, {"psid*****", "unlockkey**"}},
        {{"escrowkey"}, {"escrowkey"}},
        {{"oldsecuritykey=", "Old1", "j"}, {"oldsecuritykey=", "****", "j"}},
        {{"name=securitykey", "show"}, {"name=securitykey", "show"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.in;
        maskSecretArguments(args);
        EXPECT_EQ(args, c.out) << c.in[0];
    }
}

TEST_F(DebugLogFixture, SecretsAreMasked) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"/c0 set securitykey=Abc#1234 keyid=k1", "/c0 set securitykey=******** keyid=**"},
        {"OldSecurityKey = Old#9 passphrase=\"a b\"", "OldSecurityKey = ***** passphrase=*****"},
        {"psid=XYZ unlockkey=U1 EscrowKey=E", "psid=*** unlockkey=** EscrowKey=*"},
        {"securitykey is missing", "securitykey is missing"},
        {"securitykey=", "securitykey="},
    };
    for (const Case& c : cases) EXPECT_EQ(maskSecrets(c.in), c.out);

    dir.write("marnexa2conf.ini", "");
    DebugLogger::getInstance(false);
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
        EXPECT_NE(text.find(" : " + lead + "keyid=" + std::string(2 + n.size(), '*') + "\n"), std::string::npos) << at;
        EXPECT_NE(text.find(" : " + lead + "\\t" + n + "\n"), std::string::npos) << at;
        EXPECT_NE(text.find(" : " + lead + "\\x7F" + n + "\n"), std::string::npos) << at;
        EXPECT_NE(text.find(" : " + lead + "plain" + n + "\n"), std::string::npos) << at;
    }
    EXPECT_EQ(text.find("=K"), std::string::npos);
    EXPECT_EQ(text.find('\t'), std::string::npos);
    EXPECT_EQ(text.find('\x7f'), std::string::npos);
}
