// The command lines the help shows: every syntax row and every page's SYNTAX
// block, rendered as the help command renders it in an edition, with the
// placeholders filled with valid values and the alternatives and optional
// parts spelled out; and the grammar run on a line as the program runs it.
#pragma once

#include "tests/grammar_forms/FormsSupport.h"

#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace helplines {

using formstest::Edition;

// "default edition" / "OEM edition".
const char* editionName(Edition edition);

// Up to this many lines a sequence of the notation gives every combination
// of its parts' lines; beyond it, each line of each part at least once.
constexpr std::size_t kAllCombinations = 128;

// The lines one form of the notation stands for, joined by "; " ("cannot be
// read: <why>" when its brackets do not pair).
std::string joinedLines(const std::string& form);

// Empty when the grammar accepts the line as the program would parse its
// arguments in the edition, else the parse's message.
std::string parseProblem(const std::string& line, Edition edition);

struct Line {
    std::string where;   // "syntax row 12", "page 11", "general list" ...
    std::string form;    // the form of the help it comes from
    std::string text;    // one command line, without the program name
};

struct Lines {
    std::vector<Line> lines;
    std::vector<std::string> problems;     // forms that cannot be read, rows without a form
    std::size_t examples = 0;              // forms taken from the examples of the texts
    std::set<std::string> rewritesUsed;    // the texts of the rewrites below that the help holds
};

// Every command line the help shows in the edition.
Lines helpLines(Edition edition);

// The texts of the help that the notation alone would read otherwise than
// meant (each is rewritten before reading).
std::vector<std::string> rewriteTexts();

}  // namespace helplines
