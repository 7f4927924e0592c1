// Every command line the help shows is one the grammar accepts: each syntax
// row of the help catalogue and each form of a page's SYNTAX block, rendered
// as the help command renders it in each edition, has its placeholders
// filled with valid values and its alternatives and optional parts spelled
// out (HelpLines.h), and every line that gives is parsed as the program
// parses its arguments.
#include "tests/grammar_forms/HelpLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using helplines::joinedLines;
using helplines::kAllCombinations;
using formstest::Edition;

// The reading of the notation that the check below relies on: a reading
// that gave too few lines would let forms that do not parse through.
TEST(HelpSyntaxParses, TheNotationIsReadAsTheHelpMeansIt)
{
    const struct {
        const char* form;
        const char* lines;
    } cases[] = {
        {"/cx/ex/sx show [all]", "/c0/e252/s0 show; /c0/e252/s0 show all"},
        {"/sasx/ex download mode=5|7|E", "/sas0x500605B012345678/e252 download mode=5; "
                                         "/sas0x500605B012345678/e252 download mode=7; "
                                         "/sas0x500605B012345678/e252 download mode=E"},
        {"set pr|patrolread=off", "set pr=off; set patrolread=off"},
        {"set ps=OFF type= UG | HS", "set ps=OFF type= UG; set ps=OFF type= HS"},
        {"set es=<on|off> ghs|ug", "set es=on ghs; set es=on ug; set es=off ghs; set es=off ug"},
        {"set DPM { [duration=<val>] [raFactor=<value>] }",
         "set DPM raFactor=5; set DPM duration=5; set DPM duration=5 raFactor=5"},
        {"set [< security=on [cryptoerase] | force >]",
         "set; set security=on; set security=on cryptoerase; set force"},
        {"{ securitykey = xxxx [keyid = xxxx] } | file = filename",
         "securitykey = Abcd123!; securitykey = Abcd123! keyid = Abcd123!; file = out.bin"},
        {"start init[Full]", "start init; start init Full"},
        {"expand drives=e:s-x,y [excludevd=x-y,z|none]",
         "expand drives=252:0-3,5; expand drives=252:0-3,5 excludevd=0-1,4; expand drives=252:0-3,5 excludevd=none"},
        {"set cc=on starttime=<yyyy/mm/dd hh>", "set cc=on starttime=2030/01/31 10"},
        {"show [all", "cannot be read: ']' missing"},
        {"show all]", "cannot be read: unpaired ']'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(joinedLines(c.form), c.lines) << c.form;
    // Past the bound on combinations each choice still comes once.
    const std::string many = joinedLines("set [a=<1|2|3|4|5|6|7|8>] [b=0|1|2|3|4|5|6|7|8|9] [c] [d] [e]");
    for (const char* part : {"a=8", "b=9", " c", " d", " e"})
        EXPECT_NE(many.find(part), std::string::npos) << part;
    EXPECT_LE(std::count(many.begin(), many.end(), ';'), static_cast<long>(kAllCombinations));
}

TEST(HelpSyntaxParses, EveryFormTheHelpShowsIsAccepted)
{
    std::set<std::string> rewritesUsed;
    for (Edition edition : {Edition::Default, Edition::Oem}) {
        const helplines::Lines help = helplines::helpLines(edition);
        rewritesUsed.insert(help.rewritesUsed.begin(), help.rewritesUsed.end());
        EXPECT_EQ(help.examples, 6u);
        for (const std::string& problem : help.problems)
            ADD_FAILURE() << problem;
        for (const helplines::Line& line : help.lines) {
            const std::string rejected = helplines::parseProblem(line.text, edition);
            if (!rejected.empty())
                ADD_FAILURE() << helplines::editionName(edition) << ", " << line.where << ": \"" << line.text
                              << "\" -> " << rejected;
        }
        EXPECT_GT(help.lines.size(), 2000u) << helplines::editionName(edition);
    }
    // A rewrite whose text the help no longer holds goes.
    for (const std::string& text : helplines::rewriteTexts())
        EXPECT_TRUE(rewritesUsed.count(text)) << "no help text holds \"" << text << "\"";
}

}  // namespace
