// The console-format catalogue: numbered printf formats printed through the
// console sink or written into files.
#pragma once

#include <cstdarg>
#include <string>

class FileHandle;

class ConsoleCatalogue {
public:
    explicit ConsoleCatalogue(int code);
    virtual ~ConsoleCatalogue();

    int getCode() const { return m_code; }
    // The format of the code; empty when the code is not listed.
    const std::string& getText();

    // Formats the code's text with the values and prints it through the
    // console sink (flushing it for the exit-code line 0x80002). A code
    // without text prints nothing.
    static void print(int code, ...);
    static void vprint(int code, va_list args);

    // Formats the code's text into an open file; -1 when the write did not
    // store the text, else 0 (also for a code without text).
    static int printToFile(FileHandle* file, int code, ...);
    static int vprintToFile(FileHandle* file, int code, va_list args);

    // The raw format of a code, null when the code is not listed.
    static const char* findFormat(int code);
    // Whether the format table is in code order (lookups rely on it).
    static bool catalogueIsSorted();

private:
    int m_code;
    std::string* m_text;
};
