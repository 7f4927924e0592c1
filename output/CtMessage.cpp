#include "output/CtMessage.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <vector>

#include "output/CtPrint.h"
#include "output/os/FileIO.h"

namespace {

struct FormatRow {
    int code;
    const char* format;
};

// The console-format catalogue, sorted by code; a code listed more than
// once keeps its rows in their order and a lookup takes the first. New
// rows go in code order.
const FormatRow kFormats[] = {
    {-1, "Last Message String."},
    {0x0, "Application Completed Successfully.\n"},
    {0x80001, "Failed to parse command. Use -h option for usage.\n"},
    {0x80002, "\nExit Code: 0x%02x\n"},
};

const int kExitCodeLine = 0x80002;

bool formatsSorted() {
    return std::is_sorted(std::begin(kFormats), std::end(kFormats),
                          [](const FormatRow& a, const FormatRow& b) { return a.code < b.code; });
}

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

}  // namespace

bool CtMessage::catalogueIsSorted() { return formatsSorted(); }

const char* CtMessage::findFormat(int code) {
    static const bool sorted = formatsSorted();
    if (!sorted) {
        for (const auto& row : kFormats)
            if (row.code == code) return row.format;
        return nullptr;
    }
    auto it = std::lower_bound(std::begin(kFormats), std::end(kFormats), code,
                               [](const FormatRow& row, int c) { return row.code < c; });
    if (it == std::end(kFormats) || it->code != code) return nullptr;
    return it->format;
}

CtMessage::CtMessage(int code) : m_code(code), m_text(new std::string()) {}

CtMessage::~CtMessage() { delete m_text; }

const std::string& CtMessage::getText() {
    delete m_text;
    const char* format = findFormat(m_code);
    m_text = new std::string(format ? format : "");
    return *m_text;
}

void CtMessage::vprint(int code, va_list args) {
    CtMessage message(code);
    const std::string& format = message.getText();
    if (format.empty()) return;
    std::string text = formatText(format.c_str(), args);
    CtPrint::getInstance()->print(text.c_str(), code == kExitCodeLine);
}

void CtMessage::print(int code, ...) {
    va_list args;
    va_start(args, code);
    vprint(code, args);
    va_end(args);
}

int CtMessage::printToFile(FileHandle* file, int code, ...) {
    CtMessage message(code);
    const std::string& format = message.getText();
    if (format.empty()) return 0;
    va_list args;
    va_start(args, code);
    std::string text = formatText(format.c_str(), args);
    va_end(args);
    if (text.empty()) return 0;
    int stored = FileIO::getInstance()->write(text.data(), static_cast<int>(text.size()), 1, file);
    return stored == 1 ? 0 : -1;
}
