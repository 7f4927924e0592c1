// Hostile and odd command lines: the in-process parser and the real
// executables must end every one of them cleanly.
#include "tests/robustness/RobustnessSupport.h"

#include "grammar/KeywordTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using robust::Rng;

// Lines of several command families, mutated by the generator.
const std::vector<std::string> kSeeds = {
    "/c0 show",
    "/call show j",
    "/c0,1,3 show all",
    "/c0-2 show",
    "/sas0x5000000000000001,0x5000000000000002 show",
    "/sasall show j",
    "/c0 add vd r5 size=1gb name=db drives=252:0-2 wb ra strip=256",
    "/c0 add vd type=raid10 drives=252:0,1 drives=252:2,3",
    "/c0 add vd r0 size=5000000000.5tib drives=1:1",
    "/c0 add vd each r0 name=a drives=252:0-1 wb",
    "/c0/e252/s3 show all",
    "/c0/e252 show phyerrorcounters",
    "/c0/eall show",
    "/c0/p0-3 show phytype=sas",
    "/c0/v0,2 del force",
    "/c0/vall show",
    "/c0/dall show",
    "/c0/fall import",
    "/c0 set rebuildrate=30",
    "/c0 show events logfile=x",
    "/c0 get component type=1 file=/tmp/x",
    "/c0 download file=/tmp/fw.rom",
    "/c0 set securitykey=Abc123! passphrase=\"x y\" keyid=k1",
    "/c0 add hotsparedrive drives=252:1 dgs=0-2",
    "/c0 show page=5",
    "/c0 show help",
    "help",
    "?",
    "v",
    "j",
    "nolog /c0 show",
};

// Pieces the generator puts in or in place of words.
const std::vector<std::string> kPieces = {
    "/", "\\", "c0", "/c0", "/call", "/c255", "/c511", "/c512", "/e252", "/s1", "/v0", "/vall", "/dall", "/p0",
    "=", "==", ",", ",,", ":", "-", "--", "-5", "?", "-?", "j", "J", "page", "page=2", "page=0", "nolog",
    "logfile", "logfile=x", "0", "1", "255", "256", "65534", "65535", "65536", "2147483646", "2147483647",
    "4294967296", "9999999999999999999", "99999999999999999999999", "0-3", "3-0", "1-2-3", "0-65534",
    "0-9999999999999999999", "9999999999999999999-1", "252:0-3", "252:9999999999999999999", "[1:2]",
    "[1,2]", "[?:3]", "\"a b\"", "\"", "\"\"", ".5", "0.123", "1.5tb", "size=1.5tb", "size=99999999999tib",
    "drives=", "name=", "0x5000000000000000", "/sas0x5000000000000000", "sasall", "legacy", "help", "h",
};

std::string randomBytes(Rng& rng, size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        size_t kind = rng.below(3);
        if (kind == 0) s += static_cast<char>(1 + rng.below(31));       // control bytes
        else if (kind == 1) s += static_cast<char>(0x80 + rng.below(128));  // non-ASCII
        else s += static_cast<char>(0x20 + rng.below(95));
    }
    return s;
}

std::string randomWord(Rng& rng)
{
    size_t kind = rng.below(20);
    if (kind < 8) {
        std::string w = keywordTable()[rng.below(keywordCount())].word;
        if (rng.chance(0.8))
            for (char& c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return w;
    }
    if (kind < 16) return rng.pick(kPieces);
    if (kind < 17) return std::string(300 + rng.below(4000), static_cast<char>('a' + rng.below(26)));
    return randomBytes(rng, 1 + rng.below(6));
}

// Splits a seed line into words and separators so mutations can hit either.
std::vector<std::string> pieces(const std::string& line)
{
    std::vector<std::string> out;
    std::string cur;
    for (char c : line) {
        if (c == ' ' || c == '=' || c == ',' || c == ':' || c == '/') {
            if (!cur.empty()) out.push_back(cur);
            out.push_back(std::string(1, c));
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

std::string randomLine(Rng& rng)
{
    std::vector<std::string> parts;
    if (rng.chance(0.3)) {
        for (size_t n = 1 + rng.below(10); n > 0; --n) {
            if (!parts.empty()) parts.push_back(rng.chance(0.8) ? " " : "");
            parts.push_back(randomWord(rng));
        }
    } else {
        parts = pieces(rng.pick(kSeeds));
        for (size_t n = 1 + rng.below(3); n > 0; --n) {
            size_t at = rng.below(parts.size() + 1);
            size_t op = rng.below(10);
            if (op < 4 && at < parts.size()) parts[at] = randomWord(rng);
            else if (op < 7) parts.insert(parts.begin() + static_cast<long>(at), randomWord(rng));
            else if (op < 8) parts.insert(parts.begin() + static_cast<long>(at), " " + randomWord(rng) + " ");
            else if (at < parts.size()) parts.erase(parts.begin() + static_cast<long>(at));
        }
    }
    std::string line;
    for (const std::string& p : parts) line += p;
    return line;
}

// The program's arguments for a line: split at blanks (as a shell would),
// or the whole line as one argument.
std::vector<std::string> argumentsOf(Rng& rng, const std::string& line)
{
    std::vector<std::string> args;
    if (rng.chance(0.3)) {
        args.push_back(line);
    } else {
        std::string cur;
        for (char c : line) {
            if (c == ' ') {
                if (!cur.empty()) args.push_back(cur);
                cur.clear();
            } else {
                cur += c;
            }
        }
        if (!cur.empty()) args.push_back(cur);
    }
    if (args.empty()) args.push_back("x");
    return args;
}

bool upperEquals(const std::string& word, const char* text)
{
    std::string up;
    for (char c : word) up += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return up == text;
}

// The line the program parses for these arguments, or "" when the program
// rewrites the line first (help mode, "-?", " -f ") and the in-process parse
// would not be the same.
std::string plainLine(const std::vector<std::string>& args)
{
    std::string joined;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-?") return "";
        if (i >= 1 && (upperEquals(args[i], "HELP") || upperEquals(args[i], "H") || upperEquals(args[i], "?")))
            return "";
        joined += args[i] + " ";
    }
    if (joined.find(" -f ") != std::string::npos) return "";
    return joined;
}

TEST(CommandLineRobustness, ParserEndsEveryLineWithOneOutcome)
{
    Rng rng(20261212);
    for (int i = 0; i < 3000; ++i) {
        std::string line = randomLine(rng);
        robust::Parsed first = robust::parseLine(line);
        robust::Parsed again = robust::parseLine(line);
        SCOPED_TRACE(robust::shown({line}));
        // The parser's state does not leak from one parse into the next.
        ASSERT_EQ(first.accepted, again.accepted);
        ASSERT_EQ(first.error, again.error);
        ASSERT_EQ(first.command, again.command);
        if (first.accepted) {
            ASSERT_TRUE(first.error.empty());
        } else {
            ASSERT_FALSE(first.error.empty());
            ASSERT_EQ(first.error.find('\n'), std::string::npos);
        }
    }
}

// Numbers too long for 64 bits inside ranges once overflowed while a range
// was read (undefined behaviour, stopped by the sanitizer build).
TEST(CommandLineRobustness, OverlongNumbersInRangesAreRefused)
{
    const char* lines[] = {
        "/c0-9999999999999999999 show",
        "/c9999999999999999999-0 show",
        "/c0/e1-99999999999999999999999 show",
        "/c0/v0-9999999999999999999 del",
        "/c0 add vd r0 drives=252:0-9999999999999999999",
        "/c0 add vd r0 drives=252:1,0-99999999999999999999",
    };
    for (const char* line : lines) {
        robust::Parsed o = robust::parseLine(line);
        EXPECT_FALSE(o.accepted) << line;
        EXPECT_FALSE(o.error.empty()) << line;
    }
    vttest::TempDir dir;
    vttest::RunOptions options;
    options.cwd = dir.path();
    options.unsetEnv = {"VT8_EMULATOR"};
    vttest::RunResult r = vttest::run(vttest::program("marnexa2"), {"/c0-9999999999999999999", "show"}, options);
    EXPECT_EQ(robust::crashProblem(r), "");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, vttest::statusBlock("Failure", "Invalid object range or count"));
}

// A range of 65,535 objects once took time growing with the square of the
// option count (about 8 seconds for one short line in the sanitizer build).
// The time is bench/'s business; here such lines must be answered, not hang.
TEST(CommandLineRobustness, LongOptionListsAreAnswered)
{
    vttest::TempDir dir;
    vttest::RunOptions options;
    options.cwd = dir.path();
    options.unsetEnv = {"VT8_EMULATOR"};
    options.timeoutSeconds = 30;
    const std::vector<std::vector<std::string>> runs = {
        {"/c0/e0-65534", "show"}, {"/c0/v0-65534", "del"}, {"/c0/v0-65534,0-65534", "show"}};
    for (const auto& args : runs) {
        vttest::RunResult r = vttest::run(vttest::program("marnexa2"), args, options);
        EXPECT_EQ(robust::crashProblem(r), "") << args[0];
        EXPECT_EQ(r.out, vttest::statusBlock("Failure", "Controller 0 not found", "0")) << args[0];
    }
}

// Runs generated lines through one edition; for the default edition a
// rejected line must print exactly the parser's message.
void runGenerated(uint32_t seed, int count)
{
    Rng rng(seed);
    for (int i = 0; i < count; ++i) {
        std::string line = randomLine(rng);
        std::vector<std::string> args = argumentsOf(rng, line);
        std::string edition = rng.chance(0.75) ? "marnexa2" : "tovrise2";
        vttest::TempDir dir;
        vttest::RunOptions options;
        options.cwd = dir.path();
        options.unsetEnv = {"VT8_EMULATOR"};
        options.timeoutSeconds = 30;
        vttest::RunResult r = vttest::run(vttest::program(edition), args, options);
        SCOPED_TRACE(edition + " " + robust::shown(args));
        ASSERT_EQ(robust::crashProblem(r), "");
        ASSERT_FALSE(robust::sanitizerReport(r.err));
        std::string plain = plainLine(args);
        if (edition != "marnexa2" || plain.empty()) continue;
        robust::Parsed o = robust::parseLine(plain.substr(0, plain.size() - 1));
        if (!o.accepted) {
            ASSERT_EQ(r.exitCode, 1);
            ASSERT_EQ(r.out, vttest::statusBlock("Failure", o.error));
        } else if (o.json) {
            ASSERT_EQ(robust::jsonProblem(r.out), "");
        }
    }
}

// 300 lines in all, in parts that stay well within a test's time.
TEST(CommandLineRobustness, ExecutablesEndGeneratedLinesCleanly1) { runGenerated(101, 50); }
TEST(CommandLineRobustness, ExecutablesEndGeneratedLinesCleanly2) { runGenerated(202, 50); }
TEST(CommandLineRobustness, ExecutablesEndGeneratedLinesCleanly3) { runGenerated(303, 50); }
TEST(CommandLineRobustness, ExecutablesEndGeneratedLinesCleanly4) { runGenerated(404, 50); }
TEST(CommandLineRobustness, ExecutablesEndGeneratedLinesCleanly5) { runGenerated(505, 50); }
TEST(CommandLineRobustness, ExecutablesEndGeneratedLinesCleanly6) { runGenerated(606, 50); }

}  // namespace
