/*
 * Turns a numeric code and its values into console or file text. Both output paths build a
 * short-lived ConsoleCatalogue, fetch the format through findFormat, expand it with formatText and
 * pass the result on, to the console sink or to an open file. The variadic functions just wrap
 * their va_list twins. An unlisted code ends either path quietly, before the values are read.
 */
#include "output/ConsoleCatalogue.h"

#include "output/CodeTable.h"
#include "output/ConsoleSink.h"
#include "output/TextFormat.h"
#include "output/os/FileIO.h"

namespace {

struct FormatRow {
    // The lookup templates in CodeTable.h read a member of exactly this name. It is signed, so the
    // row for -1 sorts before the one for 0.
    int code;
    // The conversions here fix the number and types of the values a caller must pass; the compiler
    // does not check them against the code. A literal percent sign is doubled: "Drive Life(%%):%d"
    // with 80 prints "Drive Life(%):80".
    const char* format;
};

// The console-format catalogue, sorted by code; a code listed more than
// once keeps its rows in their order and a lookup takes the first. New
// rows go in code order.
const FormatRow kFormats[] = {
    {-1, "Last Message String."},
    {0x0, "Application Completed Successfully.\n"},
    {0x2, "\n"},
    {0x4, "%.4x "},
    {0x31601, "Performing Diagnostics on Controller. It will take %ld seconds to complete. Please wait...\n"},
    {0x34002, "Adapter: %d - Number of Events : %lu\n\n"},
    {0x34003, "\n\nSequence Number: %lld\n"},
    {0x34005, "Time: %s\n"},
    {0x34006, "Code: %d\nClass: %s\nLocale: %d\n"},
    {0x34007, "Event Description: %.512s\n"},
    {0x34008, "Event Data:\n===========\n"},
    {0x34009, "None\n"},
    {0x3400b, "CDB Length: %d\nCDB Data:\n"},
    {0x3400d, "LBA: %llu\n"},
    {0x3400e, "VD LBA: %llu\n"},
    {0x3400f, "Strip: %llu\n"},
    {0x34012, "Previous state: %d\nNew state: %d\n"},
    {0x34013, "Error: %d\n"},
    {0x34014, "VendorId: %x\nDeviceId: %x\nSubVendorId: %x\nSubDeviceId: %x\n"},
    {0x34015, "Previous Rate: %d\n Current Rate: %d \n"},
    {0x34016, "String: %.257s\n"},
    {0x34017, "Elapsed Time since power-on: %d\n"},
    {0x34019, "Previous LD Properties\n"},
    {0x3401a, "New LD Properties\n"},
    {0x3401b, " Cache Policy: %d\n Disk Cache Policy: %d\n NoBgi: %d\n"},
    {0x3401c, "Spare Type: %s \nEnclosure Affinity: %s\nArrays Dedicated to:%s"},
    {0x3401e, "Pass Count: %ld\nDiag Name : %.64s\n"},
    {0x3401f, "Pass Count: %ld\nOffset of Failure: %ld\nGood Data: %d\nBad Data: %d\nDiag Name : %.64s\n"},
    {0x34021, "Port: %lu\nPhy : %lu\n"},
    {0x34022, "Array: %lu\nRow: %lu\n"},
    {0x34023, "None\n"},
    {0x34024, "Device ID: %d\nEnclosure Index: %d\nSlot Number: %d\n"},
    {0x34025, "Target Id: %d\n"},
    {0x34041, "Adapter %d: No %s related event logged.\n"},
    {0x34046, "Generic ID:%d\n"},
    {0x34047, "Hexdump: 0x%x\n"},
    {0x34048, "Current Personality: %d\n"},
    {0x34049, "LD Correction Count: %d\n"},
    {0x3404a, "Operation Type:%s\n"},
    {0x3404b, "Elapsed Seconds:%d Percent Complete:%d\n"},
    {0x3404c, "Operation Delayed Reason:%s\n"},
    {0x3404d, "Previous Access Policy:%d Previous Access Policy Status:%d\n"},
    {0x3404e, "Current Access Policy:%d Current Access Policy Status:%d\n"},
    {0x34050, "Previous Name:%s\n"},
    {0x34051, "Current Name:%s\n"},
    {0x34052, "Enclosure Persistent Id:%d Enclosure Logical Id:%s\n"},
    {0x34053, "Enclosure Capabilities:\n Level:%d\nBoxNumber:%d\nChassisId:%d\nBayId:%d\n\n"},
    {0x34055, "Previous Power State:%s \n Current Power State:%s\n"},
    {0x34056, "Enclosure Index:%d\n"},
    {0x34057, "Temperature(In Celsius):%d\n"},
    {0x34058, "  Destination Target ID:%d\n"},
    {0x34059, "Drive FRU:%s\n"},
    {0x3405a, "Drive Life(%%):%d\n"},
    {0x3405b, "Drive Warning Level(%%):%d\n"},
    {0x3405c, "Drive Critical Level(%%):%d\n"},
    {0x3405d, "Advanced Software Options:\n Software options:\nRaidPersonality:%d\nRAID0/00:%dRAID1/10:%d\nRAID5/50:%d\nRAID6/60:%d\nJBOD:%d\n"},
    {0x3405e, "Rebuild operating mode Priority: %s\n"},
    {0x36044, "Redundant path is %d \n"},
    {0x36064, "PD LBA: %llu\n"},
    {0x3710a, "      Source Target ID: %d\n"},
    {0x37241, "LUN/NSID %s, Drive PID:%d, Enclosure PID:%d, Slot Number:%d\n"},
    {0x37242, "Sense Data : %s\n"},
    {0x37243, "Time(Milliseconds after boot): %s\n"},
    {0x37244, "Previous Status:%d Current Status:%d\n"},
    {0x80001, "Failed to parse command. Use -h option for usage.\n"},
    {0x80002, "\nExit Code: 0x%02x\n"},
};

// Must match the code of the exit-code row in the table, because vprint compares against it to
// decide when to flush.
const int kExitCodeLine = 0x80002;

}  // namespace

// Scans the table again on each call, while findFormat remembers its own result.
bool ConsoleCatalogue::catalogueIsSorted() { return codeTableSorted(kFormats); }

const char* ConsoleCatalogue::findFormat(int code) {
    // Worked out once, on the first lookup. If a row is out of order, findCodeRow searches row by
    // row instead of by halves, so the code is still found.
    static const bool sorted = codeTableSorted(kFormats);
    const FormatRow* row = findCodeRow(kFormats, code, sorted);
    return row ? row->format : nullptr;
}

ConsoleCatalogue::ConsoleCatalogue(int code) : m_code(code), m_text(new std::string()) {}

ConsoleCatalogue::~ConsoleCatalogue() { delete m_text; }

// Rebuilds the string on every call, so a reference from an earlier call on the same object
// becomes invalid. An unlisted code gives an empty string, which the printing functions take as
// nothing to print.
const std::string& ConsoleCatalogue::getText() {
    delete m_text;
    const char* format = findFormat(m_code);
    m_text = new std::string(format ? format : "");
    return *m_text;
}

// Uses up args, so the caller must not read values from it afterwards and remains responsible for
// va_end.
void ConsoleCatalogue::vprint(int code, va_list args) {
    ConsoleCatalogue message(code);
    // The reference points into message, which therefore has to live until formatting is done.
    const std::string& format = message.getText();
    if (format.empty()) return;
    std::string text = formatText(format.c_str(), args);
    // The last argument asks the sink to write out its gathered text at once. For the exit-code
    // line with value 5 the text is "Exit Code: 0x05" between line breaks.
    ConsoleSink::getInstance()->print(text.c_str(), code == kExitCodeLine);
}

void ConsoleCatalogue::print(int code, ...) {
    va_list args;
    va_start(args, code);
    vprint(code, args);
    va_end(args);
}

int ConsoleCatalogue::printToFile(FileHandle* file, int code, ...) {
    va_list args;
    va_start(args, code);
    // The result is held in a local so that va_end runs before returning.
    int rc = vprintToFile(file, code, args);
    va_end(args);
    return rc;
}

int ConsoleCatalogue::vprintToFile(FileHandle* file, int code, va_list args) {
    ConsoleCatalogue message(code);
    const std::string& format = message.getText();
    if (format.empty()) return 0;
    std::string text = formatText(format.c_str(), args);
    if (text.empty()) return 0;
    // The text is handed over as one item with its full byte length, so success is a result of 1
    // and not a byte count.
    int stored = FileIO::getInstance()->write(text.data(), static_cast<int>(text.size()), 1, file);
    return stored == 1 ? 0 : -1;
}
