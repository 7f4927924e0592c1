#include "output/TextFormat.h"

#include <cstdio>
#include <vector>

std::string formatText(const char* format, va_list args) {
    char stage[2048];
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(stage, sizeof stage, format, copy);
    va_end(copy);
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < sizeof stage) return std::string(stage, static_cast<size_t>(n));
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), format, args);
    return std::string(big.data(), static_cast<size_t>(n));
}
