#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

struct RejectedLine {
    std::vector<std::string> args;
    const char* message;
};

// A rejected line prints one failure block with the parser's message, in text
// even when the JSON word was typed, and exits with 1.
TEST(CommandLineEndToEnd, RejectedLinesReportTheParserMessage) {
    const RejectedLine cases[] = {
        {{"/c300", "show"}, "Invalid object range or count "},
        {{"/c500-520", "show"}, "Invalid object range or count"},
        {{"/sas0x12", "show"}, "Invalid sasaddress"},
        {{"/c0", "show", "j", "j"}, "syntax error, unexpected TOKEN_JSON, expecting $end"},
        {{"page", "5"}, "syntax error, unexpected TOKEN_NUMBER, expecting $end"},
    };
    for (const RejectedLine& c : cases) {
        vttest::TempDir dir;
        vttest::RunOptions options;
        options.cwd = dir.path();
        for (const char* edition : {"marnexa2", "tovrise2"}) {
            vttest::RunResult r = vttest::run(vttest::program(edition), c.args, options);
            EXPECT_EQ(r.exitCode, 1) << c.message << "\n" << r.out << r.err;
            EXPECT_NE(r.out.find("Failure"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find(c.message), std::string::npos) << c.message << "\n" << r.out;
            EXPECT_EQ(r.out.find("\"Controllers\""), std::string::npos) << r.out;
        }
    }
}

TEST(CommandLineEndToEnd, VersionRunsWithoutAnyController) {
    vttest::TempDir dir;
    vttest::RunOptions options;
    options.cwd = dir.path();
    for (const char* word : {"v", "version"}) {
        vttest::RunResult r = vttest::run(vttest::program("marnexa2"), {word}, options);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_EQ(r.out.find("syntax error"), std::string::npos) << r.out;
        EXPECT_FALSE(r.out.empty());
    }
}

}  // namespace
