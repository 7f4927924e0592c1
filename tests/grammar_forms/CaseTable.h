// A table of command lines and the one-line description each must give.
#pragma once

#include <gtest/gtest.h>

#include "tests/grammar_forms/FormsSupport.h"

namespace formstest {

struct Case {
    const char* line;
    const char* expected;
};

template <std::size_t N>
void expectForms(const Case (&cases)[N], Edition edition = Edition::Default) {
    for (const Case& c : cases) EXPECT_EQ(form(c.line, edition), c.expected) << "line: " << c.line;
}

}  // namespace formstest
