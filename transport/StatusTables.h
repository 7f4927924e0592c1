// Code-to-text tables of the status decoding. Each table is sorted by code
// (rows with equal codes keep their given order) and ends with the row
// {0, ""}; lookups take the first matching row.
#pragma once

#include <cstdint>

struct CodeText {
    uint32_t code;
    const char* text;
};

extern const CodeText ScsiStatusTable[];
extern const CodeText ScsiStateTable[];
extern const CodeText IocStatusTable[];
extern const CodeText IocLogInfoTable[];
extern const CodeText RaidStatusExtTable[];
extern const CodeText LibraryStatusTable[];
extern const CodeText IoctlErrnoTable[];
extern const CodeText DriverStatusTable[];
extern const CodeText PelStatusTable[];

// True when the row is the end row of its table.
inline bool isEndRow(const CodeText& row) { return row.code == 0 && row.text[0] == '\0'; }

// The first row whose code equals the value, or null.
const CodeText* findCodeText(const CodeText* table, uint32_t code);

// Number of rows before the end row.
unsigned codeTableSize(const CodeText* table);
