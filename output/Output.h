// The output layer's process-wide state and the path every writer's text
// takes: the output format and writer table, the 2048-byte output buffer
// with paging, the output log file ("logfile"), the JSON text of the
// current document and the {"Controllers":[...]} wrapper of a run, and the
// shared result objects that every ResultReporter fills.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "output/json/Json.h"

class FileHandle;
class FileIO;

namespace json {
class Writer;
}

// Output format: 1 JSON text, 2 listing (the default), anything else silent.
extern int outputFormat;
// Lines per page (0: no paging) and new lines sent since the last page end.
extern std::uint32_t writerPageLength;
extern std::uint32_t writerLineCount;
// The "logfile" output file: while outputToFile is 1, listing text is
// appended to outputFileName instead of standard output.
extern std::string outputFileName;
extern std::uint8_t outputToFile;
// While a capture is set, listing text is gathered into it instead of going
// to standard output or the output file: a caller writes the documents to a
// file of its own, whole (the support bundle's listings). Null ends it; JSON
// documents are not captured.
void setOutputCapture(std::string* capture);
// Documents the dispatcher announced for this run, and those still to come.
extern std::uint64_t documentsExpected;
extern std::uint64_t documentsRemaining;
// Set when a write to the output file or the console sink's log file failed.
extern std::uint8_t outputWriteFailed;
// Set by the console sink when its log file could not be created or written.
extern std::uint8_t logFileFailed;

// The shared result objects, published by initOutputLayer.
struct OutputShared {
    std::string* description;
    std::string* operationName;
    std::string* errorType;
    std::string* extraDescription;
    json::Array* detailedStatus;
    json::Object* responseObject;
    json::Array* responseArray;
    json::Array* driveManagerArray;
};

// Creates the output buffer, the writers and the shared objects (once; later
// calls do nothing). Also run by a static initialiser of this layer.
void initOutputLayer();
const OutputShared& outputShared();

int getOutputFormat();
// The writer of the current output format, or null before start-up.
json::Writer* getOutputWriter();

// Renders one document through the current writer and ends it. A document
// whose "Command Status" reads "Failure" is remembered for the exit status.
void writeObject(const json::Object& document);
// The status of the next document written, when it reads "Failure" (its
// printed error code comes from it); reset by every document written.
void setNextDocumentStatus(int status);
// The exit status of a command line is settled here, from what its
// documents printed, for every command alike: a document that reads
// "Failure" calls for the code of its first failed row (a row that does not
// read Success, with an "ErrCd" of its own that an answer gave: the status
// of the first step that failed; a refusal of the program's own, ErrType
// "CLI", gives none), or, where no row gives one, its own status, or the
// status of the failed read that told its Failure (a view's); a document
// whose failed rows are all refusals of the program's own calls for its own
// status, the command's code for them (1 for the property sets, 255 where
// the command returns -1). The run exits with the first such code (a
// failure without a code of its own, -1 or 255, gives way to a later one
// that has one, and so does the command's code for refusals); -1 when none
// has one. A run that printed Failure never exits with 0.
int printedFailureStatus();
// The exit status of the run, given the status its command returned: the
// printed failures' (printedFailureStatus), or the command's own where
// they give no code of their own and it does; without a printed Failure,
// the command's status, or that of a failed read that no document told.
int settledExitStatus(int commandStatus);
// Forgets the failures the documents printed so far called for, as at the
// start of a program: for a second command line run in the same process.
void forgetPrintedFailures();
// The status of a failed read that no document told (a view's read after
// its last document), 0 when there is none.
int unreportedFailedReadStatus();
// The single entry of all writer text; a null text is ignored.
void appendOutputText(const char* text);
// The same for a text of known length (it holds no NUL byte).
void appendOutputText(const char* text, size_t length);
// The same for a whole text (it holds no NUL byte); the text is taken, and
// left empty, where that saves a copy.
void takeOutputText(std::string& text);
void flushOutput();
void endDocument();
// Ends the run's output: closes the JSON "Controllers" array when one was
// opened, writes out what the buffer holds and closes the output file. Runs
// at process exit too.
void finishOutput();
// After finishOutput: the reason the run's output did not all reach standard
// output or the output file (the text of the errno the failed write got),
// empty when it did.
std::string outputLossReason();
// Notes output that did not reach its destination, with the errno of the
// write that failed (EIO when it is 0); the first one noted is the reason.
void noteOutputLost(int error);

// Standard output carries the run's result: every byte the program prints
// there goes through these, so that a write the system refused is noted
// with its own errno (a full file system, a closed pipe).
void writeStandardOutput(const char* bytes, size_t length);
void writeStandardOutput(const char* text);
void flushStandardOutput();
// At start, before anything else is opened: each of the descriptors 0, 1
// and 2 that is closed is opened on /dev/null, so that no file the program
// opens later (its debug log, a lock, a device) takes its place. Standard
// output closed at start stays known: whatever the run prints there is lost
// (EBADF, as a write to the closed descriptor would say).
void guardStandardDescriptors();

// The output file (outputFileName) is opened once for the whole run and
// every byte for it goes through that one descriptor, so that a FIFO or a
// device named there sees one writer from the first byte to the last.
// openOutputFile opens it (to append) unless it is open, and answers
// whether it is; flushOutputFile pushes out what was written to it (a
// document, when it ends); finishOutput closes it. A write that fails is
// noted as lost output.
bool openOutputFile();
void flushOutputFile();
// The output file for a writer that knows it by name (the console sink):
// the open one when it was opened under that name, opened now when name is
// outputFileName while outputToFile is 1, else null.
FileHandle* outputFileNamed(const std::string& name);
// The open output file, null while closed; closeOutputFile closes it.
FileHandle* outputFileHandle();
void closeOutputFile();

// The JSON text gathered for the current document (JSON format).
const std::string& outputJsonText();

// Whether paging may wait for a key: only when standard output is a
// terminal. Tests may replace the check.
extern bool (*outputIsTerminal)();
