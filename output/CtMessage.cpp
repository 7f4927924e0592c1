/*
 * Turns a numeric message code into text from a fixed table of printf-style formats and sends it
 * to the console or to an open file. Both routes build a temporary message object, take its
 * format, expand the caller's arguments and hand over the result. A code without a row yields an
 * empty format, so nothing is written.
 */
#include "output/CtMessage.h"

#include "output/CodeTable.h"
#include "output/CtPrint.h"
#include "output/TextFormat.h"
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
    {0x31601, "Performing Diagnostics on Controller. It will take %ld seconds to complete. Please wait...\n"},
    {0x80001, "Failed to parse command. Use -h option for usage.\n"},
    {0x80002, "\nExit Code: 0x%02x\n"},
};

const int kExitCodeLine = 0x80002;

}  // namespace

bool CtMessage::catalogueIsSorted() { return codeTableSorted(kFormats); }

const char* CtMessage::findFormat(int code) {
    // Checked once, on the first lookup, since the table is constant.
    static const bool sorted = codeTableSorted(kFormats);
    const FormatRow* row = findCodeRow(kFormats, code, sorted);
    return row ? row->format : nullptr;
}

CtMessage::CtMessage(int code) : m_code(code), m_text(new std::string()) {}

CtMessage::~CtMessage() { delete m_text; }

// Each call frees the previous string, so a reference from an earlier call dangles.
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
    // The flag is true just for 0x80002: an argument of 5 prints "Exit Code: 0x05" with it set.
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
    // The whole text counts as one item, so any result but 1 becomes -1.
    int stored = FileIO::getInstance()->write(text.data(), static_cast<int>(text.size()), 1, file);
    return stored == 1 ? 0 : -1;
}
