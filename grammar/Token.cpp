/*
 * Formats an integer token's value as decimal text, such as -42.
 */
#include "grammar/Token.h"

#include <cstdio>

std::string TokenValueInt::toString() const {
    char text[16];
    std::snprintf(text, sizeof(text), "%d", value_);
    return text;
}
