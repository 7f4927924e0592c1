#include "output/Output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/FirstFailure.h"
#include "output/FailedReads.h"
#include "output/ConsoleSink.h"
#include "output/ResultReporter.h"
#include "output/json/ListingWriter.h"
#include "output/json/Writer.h"
#include "output/os/FileIO.h"
#include "output/os/Keyboard.h"

int outputFormat = 2;
std::uint32_t writerPageLength = 0;
std::uint32_t writerLineCount = 0;
std::string outputFileName;
std::uint8_t outputToFile = 0;
std::uint64_t documentsExpected = 0;
std::uint64_t documentsRemaining = 0;
std::uint8_t outputWriteFailed = 0;
std::uint8_t logFileFailed = 0;

namespace {

bool stdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

const size_t kBufferSize = 2048;
const size_t kBufferLimit = kBufferSize - 1;  // bytes the buffer may hold

struct OutputBuffer {
    char bytes[kBufferSize];
    std::uint32_t fill;
};

OutputBuffer& buffer() {
    static OutputBuffer b = {{0}, 0};
    return b;
}

std::string& jsonText() {
    static std::string text;
    return text;
}

FileIO*& fileService() {
    static FileIO* service = nullptr;
    return service;
}

FileHandle*& outputHandle() {
    static FileHandle* handle = nullptr;
    return handle;
}

// The name the output file was opened under (outputFileName may change
// while it is open).
std::string& openedOutputName() {
    static std::string name;
    return name;
}

std::string*& outputCapture() {
    static std::string* capture = nullptr;
    return capture;
}

json::JsonWriter& jsonWriter() {
    static json::JsonWriter writer;
    return writer;
}

json::SilentWriter& silentWriter() {
    static json::SilentWriter writer;
    return writer;
}

json::ListingWriter& listingWriter() {
    static json::ListingWriter writer;
    return writer;
}

json::Writer** writerTable() {
    static json::Writer* table[3] = {nullptr, nullptr, nullptr};
    return table;
}

// Whether the run's "Controllers" array has been opened on standard output.
bool& jsonWrapperOpen() {
    static bool open = false;
    return open;
}

// The wrapper of a run is closed when the process ends, so that every
// document the run printed (however many) lands in one array.
struct OutputLayerLifetime {
    OutputLayerLifetime() { initOutputLayer(); }
    ~OutputLayerLifetime() { finishOutput(); }
};
OutputLayerLifetime outputLayerLifetime;

// The first error of a write that did not reach its destination.
int& lostOutputErrno() {
    static int err = 0;
    return err;
}

void noteLostOutput() { noteOutputLost(errno); }

bool& stdoutClosedAtStart() {
    static bool closed = false;
    return closed;
}

void writeStdout(const char* text) { writeStandardOutput(text); }

}  // namespace

bool (*outputIsTerminal)() = stdoutIsTerminal;

void initOutputLayer() {
    static bool done = false;
    if (done) return;
    done = true;
    std::memset(buffer().bytes, 0, kBufferSize);
    buffer().fill = 0;
    (void)outputShared();
    json::Writer** table = writerTable();
    table[0] = &jsonWriter();
    table[2] = &silentWriter();
    table[1] = &listingWriter();
    jsonText().clear();
    fileService() = FileIO::getInstance();
}

const OutputShared& outputShared() {
    static std::string description;
    static std::string operationName;
    static std::string errorType;
    static std::string extraDescription;
    static json::Array detailedStatus;
    static json::Object responseObject;
    static json::Array responseArray;
    static json::Array driveManagerArray;
    static const OutputShared shared = {&description,    &operationName,  &errorType,     &extraDescription,
                                        &detailedStatus, &responseObject, &responseArray, &driveManagerArray};
    return shared;
}

int getOutputFormat() { return outputFormat; }

json::Writer* getOutputWriter() {
    initOutputLayer();
    json::Writer** table = writerTable();
    if (outputFormat == 1) return table[0];
    if (outputFormat == 2) return table[1];
    return table[2];
}

namespace {
int nextDocumentStatus = 0;
// The failed documents' statuses, the first one that has a code of its own.
FirstFailure printedFailures;
// The codes of the failed documents made of refusals of the program's own
// (the command's code for them), the first one: they give way to any
// status an answer gave.
FirstFailure printedRefusals;

bool readsFailure(const json::Object& document) {
    json::Object::const_iterator block = document.find("Command Status");
    if (block == document.end()) return false;
    if (!block->element.isObject()) return false;
    const json::Object& status = block->element;
    json::Object::const_iterator it = status.find("Status");
    return it != status.end() && it->element == json::UnknownElement(json::String("Failure"));
}
}  // namespace

void setNextDocumentStatus(int status) { nextDocumentStatus = status; }

namespace {
// Whether a document's status is a failure's own code: none (0), the
// generic -1 and 255 (what a failure without a code exits with) are not.
bool ownFailureCode(int status) { return status != 0 && status != -1 && status != 255; }
}  // namespace

int printedFailureStatus() {
    const int answered = printedFailures.status();
    if (ownFailureCode(answered) || printedRefusals.status() == 0) return answered;
    return printedRefusals.status();
}

namespace {

// A document that reads Failure and says nothing of why: its description
// names the reads, and where it has no code of its own it takes the first
// read's status (readStatus: the read that told it).
void tellSilentFailure(json::Object& statusBlock, const std::vector<FailedRead>& reads, int& status,
                       int& readStatus) {
    statusBlock["Description"] = json::String(failedReadsText(reads));
    if (!ownFailureCode(status) && ownFailureCode(reads.front().status)) {
        status = reads.front().status;
        if (statusBlock.find("Status Code") != statusBlock.end()) statusBlock["Status Code"] = json::Number(status);
        if (statusBlock.find("ErrCd") != statusBlock.end()) statusBlock["ErrCd"] = json::Number(status, 1);
        readStatus = status;
    }
}

// The status block of a document, or null.
json::Object* statusBlockOf(json::Object& document) {
    json::Object::iterator block = document.find("Command Status");
    if (block == document.end() || !block->element.isObject()) return nullptr;
    json::Object& statusBlock = block->element;
    return &statusBlock;
}

// Whether a document reads Failure and says nothing of why.
bool silentFailure(json::Object& document) {
    json::Object* statusBlock = statusBlockOf(document);
    if (!statusBlock || !readsFailure(document)) return false;
    json::Object::const_iterator found = statusBlock->find("Description");
    if (found == statusBlock->end()) return true;
    if (!found->element.isString()) return false;
    const std::string& description = static_cast<const json::String&>(found->element).value();
    return description.empty() || description == "None";
}

// How the failed reads told a document.
enum class Told { Not, FailedAlready, MadeFailure };

// A view's document after failed reads: its status block reads Failure and
// names what could not be read (in place of any success it reported), with
// the first failed read's status. A document that reads Failure already
// keeps its own status; one that says nothing of its failure ("None") is
// told by the reads: it names them, and where it has no code of its own it
// takes the first read's status. One that tells its failure in words of
// its own keeps its words and its status block as printed; where it has no
// code of its own, the run exits with the status of the first read that
// failed while the view itself ran (the read its words report, readStatus).
// A refusal printed for reads made before the view ran (a controller's
// working state) keeps its own code. A document without a status block
// leaves the reads to the next one (or to the exit status).
Told tellFailedReads(json::Object& told, int& status, int& readStatus) {
    json::Object::iterator block = told.find("Command Status");
    if (block == told.end() || !block->element.isObject()) return Told::Not;
    const std::vector<FailedRead> reads = takeFailedReads();
    json::Object& statusBlock = block->element;
    std::string description;
    json::Object::const_iterator found = statusBlock.find("Description");
    if (found != statusBlock.end() && found->element.isString())
        description = static_cast<const json::String&>(found->element).value();
    if (readsFailure(told)) {
        if (!description.empty() && description != "None") {
            if (!ownFailureCode(status)) readStatus = firstOwnReadStatus(reads);
            return Told::FailedAlready;
        }
        tellSilentFailure(statusBlock, reads, status, readStatus);
        return Told::FailedAlready;
    }
    status = reads.front().status;
    statusBlock["Status"] = json::String("Failure");
    if (statusBlock.find("Status Code") != statusBlock.end()) statusBlock["Status Code"] = json::Number(status);
    statusBlock["Description"] = json::String(failedViewDescription(description, reads));
    return Told::MadeFailure;
}

// The text of a row's member, empty when it is none.
std::string memberText(const json::Object& row, const char* name) {
    json::Object::const_iterator found = row.find(name);
    if (found == row.end() || !found->element.isString()) return std::string();
    return static_cast<const json::String&>(found->element).value();
}

// The code of the first failed row of a document: a row (an object with an
// "ErrCd") that does not read Success, whose code is a status of its own
// that an answer gave (a device's, the driver's, the IOC's, the
// firmware's); 0 when there is none. A refusal of the program's own
// (ErrType "CLI": a value out of range, an object not there, a property
// that cannot change) carries no such status, whatever its code: the
// command's own code stands for it. In a view, a row that a drive's own
// answer failed (its SCSI or NVMe status) is a failed device read and
// stands for the device-read status, as in every view. The status block's
// own code is the document's, not a row's: its rows are walked, it is not.
int failedRowCode(const json::UnknownElement& node, bool statusBlock = false);

int failedRowCode(const json::Object& object, bool statusBlock) {
    json::Object::const_iterator code = object.find("ErrCd");
    if (!statusBlock && code != object.end() && code->element.isNumber() &&
        memberText(object, "Status") != "Success") {
        const int value = static_cast<int>(static_cast<const json::Number&>(code->element).value());
        const std::string origin = memberText(object, "ErrType");
        const bool deviceRead = commandOnlyReads() && (origin == "SCSI" || origin == "NVMe");
        if (ownFailureCode(value) && origin != "CLI") return deviceRead ? kDeviceReadFailedStatus : value;
    }
    for (json::Object::const_iterator it = object.begin(); it != object.end(); ++it) {
        const int found = failedRowCode(it->element, it->name == "Command Status");
        if (found != 0) return found;
    }
    return 0;
}

int failedRowCode(const json::UnknownElement& node, bool statusBlock) {
    if (node.isObject()) return failedRowCode(static_cast<const json::Object&>(node), statusBlock);
    if (node.isArray()) {
        const json::Array& rows = node;
        for (json::Array::const_iterator it = rows.begin(); it != rows.end(); ++it) {
            const int found = failedRowCode(*it);
            if (found != 0) return found;
        }
    }
    return 0;
}

// Counts the failed rows under a node (objects with an "ErrCd" that do not
// read Success, the status block's own code aside) and, of them, the
// refusals of the program's own (ErrType "CLI").
void countFailedRows(const json::UnknownElement& node, bool statusBlock, int& failed, int& refusals) {
    if (node.isArray()) {
        const json::Array& rows = node;
        for (json::Array::const_iterator it = rows.begin(); it != rows.end(); ++it)
            countFailedRows(*it, false, failed, refusals);
        return;
    }
    if (!node.isObject()) return;
    const json::Object& object = node;
    json::Object::const_iterator code = object.find("ErrCd");
    if (!statusBlock && code != object.end() && code->element.isNumber() &&
        memberText(object, "Status") != "Success") {
        ++failed;
        if (memberText(object, "ErrType") == "CLI") ++refusals;
    }
    for (json::Object::const_iterator it = object.begin(); it != object.end(); ++it)
        countFailedRows(it->element, it->name == "Command Status", failed, refusals);
}

// Whether a document's failed rows are refusals of the program's own, one
// at least.
bool refusalRowsOnly(const json::Object& document) {
    int failed = 0, refusals = 0;
    for (json::Object::const_iterator it = document.begin(); it != document.end(); ++it)
        countFailedRows(it->element, false, failed, refusals);
    return failed != 0 && failed == refusals;
}

// What a document that reads Failure calls for: the code, and whether it is
// the command's code for refusals of the program's own (which gives way to
// any status an answer gave, in this document or a later one).
struct DocumentFailure {
    int code;
    bool refusal;
};

// The status a document that reads Failure calls for, settled from what it
// printed: the code of its first failed row that carries a status an answer
// gave, or, where no row gives one, its own status when that is a code of
// its own, else the status of the failed read that told it; -1 when nothing
// gives a code. A document whose failed rows are all refusals of the
// program's own calls for its own status, the command's code, only where no
// failed read gives one. A view that read Success until its failed reads
// turned it takes their status: what it failed over is the read, whatever
// its rows say.
DocumentFailure documentFailureStatus(const json::Object& document, int status, int readStatus, Told told) {
    if (told == Told::MadeFailure && ownFailureCode(status)) return {status, false};
    const int row = failedRowCode(document);
    if (row != 0) return {row, false};
    const bool refusal = ownFailureCode(status) && refusalRowsOnly(document);
    if (ownFailureCode(status) && !refusal) return {status, false};
    if (ownFailureCode(readStatus)) return {readStatus, false};
    if (refusal) return {status, true};
    return {status != 0 ? status : -1, false};
}
}  // namespace

void forgetPrintedFailures() {
    nextDocumentStatus = 0;
    printedFailures = FirstFailure();
    printedRefusals = FirstFailure();
}

void writeObject(const json::Object& document) {
    int status = nextDocumentStatus;
    nextDocumentStatus = 0;
    int readStatus = 0;
    Told toldBy = Told::Not;
    // A view's failed reads are told by the document that follows them (a
    // copy: failures are rare and documents are lent, not owned, here).
    json::Object told;
    const json::Object* shown = &document;
    if (commandOnlyReads() && !pendingFailedReads().empty()) {
        told = document;
        toldBy = tellFailedReads(told, status, readStatus);
        if (toldBy != Told::Not) shown = &told;
    } else if (commandOnlyReads() && !pendingRefusedDeviceRequests().empty()) {
        // A view that failed without saying why, over a device's refusal
        // of what it lacks (it had nothing else to show): that refusal is
        // the step that failed.
        told = document;
        if (silentFailure(told)) {
            tellSilentFailure(*statusBlockOf(told), pendingRefusedDeviceRequests(), status, readStatus);
            shown = &told;
        }
    }
    // The refusals met belong to the view of this document.
    if (commandOnlyReads() && document.find("Command Status") != document.end()) forgetRefusedDeviceRequests();
    if (readsFailure(*shown)) {
        const DocumentFailure failure = documentFailureStatus(*shown, status, readStatus, toldBy);
        (failure.refusal ? printedRefusals : printedFailures).note(failure.code);
    }
    json::Writer* writer = getOutputWriter();
    if (!writer) return;
    writer->write(*shown);
    endDocument();
    jsonText().clear();
}

int unreportedFailedReadStatus() {
    if (!commandOnlyReads() || pendingFailedReads().empty()) return 0;
    return pendingFailedReads().front().status;
}

int settledExitStatus(int commandStatus) {
    const int printed = printedFailureStatus();
    if (printed != 0) return !ownFailureCode(printed) && ownFailureCode(commandStatus) ? commandStatus : printed;
    if (commandStatus != 0) return commandStatus;
    return unreportedFailedReadStatus();
}

void appendOutputText(const char* text) {
    if (!text) return;
    appendOutputText(text, std::strlen(text));
}

void appendOutputText(const char* text, size_t n) {
    if (!text) return;
    OutputBuffer& b = buffer();
    if (outputFormat == 1) {
        // JSON is gathered whole and printed by endDocument; it is not paged.
        jsonText().append(text, n);
        return;
    }
    if (outputCapture()) {
        // Text bound for a file is not paged.
        outputCapture()->append(text, n);
        return;
    }
    if (writerPageLength != 0) {
        for (const char* p = text; p != text + n; ++p) {
            b.bytes[b.fill++] = *p;
            if (*p == '\n') ++writerLineCount;
            const bool pageEnd = writerLineCount >= writerPageLength;
            if (b.fill > kBufferLimit - 1 || pageEnd) flushOutput();
            if (pageEnd) {
                if (outputIsTerminal()) Keyboard::getInstance()->waitForKey();
                writerLineCount = 0;
            }
        }
        return;
    }
    if (b.fill + n <= kBufferLimit) {
        std::memcpy(b.bytes + b.fill, text, n);
        b.fill += static_cast<std::uint32_t>(n);
        return;
    }
    while (n > 0) {
        size_t piece = kBufferLimit - b.fill;
        if (piece > n) piece = n;
        std::memcpy(b.bytes + b.fill, text, piece);
        b.fill += static_cast<std::uint32_t>(piece);
        text += piece;
        n -= piece;
        flushOutput();
    }
}

void takeOutputText(std::string& text) {
    // A JSON document is gathered whole: its first text becomes the gathered
    // text as it is (the two strings trade their storage).
    if (outputFormat == 1 && jsonText().empty()) {
        jsonText().swap(text);
        text.clear();
        return;
    }
    appendOutputText(text.data(), text.size());
    text.clear();
}

void flushOutput() {
    OutputBuffer& b = buffer();
    if (b.fill == 0) return;
    b.bytes[b.fill] = '\0';
    if (outputToFile == 1) {
        FileHandle* handle = openOutputFile() ? outputHandle() : nullptr;
        // A file that cannot be opened now is reported as a log-file failure
        // of this document, never dropped in silence.
        if (!handle) logFileFailed = 1;
        else if (fileService()->printf(handle, "%s", b.bytes) < 0) noteLostOutput();
    } else {
        writeStandardOutput(b.bytes, b.fill);
    }
    b.fill = 0;
}

void endDocument() {
    if (outputFormat != 1) {
        flushOutput();
        return;
    }
    if (!jsonWrapperOpen()) {
        writeStdout("{\n\"Controllers\":[\n");
        jsonWrapperOpen() = true;
    } else {
        writeStdout(",\n");
    }
    writeStdout(jsonText().c_str());
    if (documentsRemaining != 0) --documentsRemaining;
}

void finishOutput() {
    if (jsonWrapperOpen()) {
        writeStdout("\n]\n}\n");
        jsonWrapperOpen() = false;
    }
    flushOutput();
    flushConsoleText();
    closeOutputFile();
    flushStandardOutput();
}

void noteOutputLost(int error) {
    outputWriteFailed = 1;
    if (lostOutputErrno() == 0) lostOutputErrno() = error != 0 ? error : EIO;
}

void writeStandardOutput(const char* bytes, size_t length) {
    if (!bytes || length == 0) return;
    if (stdoutClosedAtStart()) {
        noteOutputLost(EBADF);
        return;
    }
    errno = 0;
    if (std::fwrite(bytes, 1, length, stdout) != length) noteOutputLost(errno);
}

void writeStandardOutput(const char* text) {
    if (text) writeStandardOutput(text, std::strlen(text));
}

void flushStandardOutput() {
    errno = 0;
    if (std::fflush(stdout) != 0) noteOutputLost(errno);
}

void guardStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is the one found closed.
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
        if (fd == STDOUT_FILENO) stdoutClosedAtStart() = true;
    }
}

std::string outputLossReason() {
    if (!outputWriteFailed && !std::ferror(stdout)) return std::string();
    const int err = lostOutputErrno() != 0 ? lostOutputErrno() : EIO;
    return std::strerror(err);
}

FileHandle* outputFileHandle() { return outputHandle(); }

bool openOutputFile() {
    FileHandle*& handle = outputHandle();
    if (!handle) {
        fileService() = FileIO::getInstance();
        handle = fileService()->open(outputFileName.c_str(), "a");
        if (handle) openedOutputName() = outputFileName;
    }
    return handle != nullptr;
}

FileHandle* outputFileNamed(const std::string& name) {
    if (!outputHandle() && outputToFile == 1 && name == outputFileName) openOutputFile();
    return outputHandle() && name == openedOutputName() ? outputHandle() : nullptr;
}

void flushOutputFile() {
    FileHandle* handle = outputHandle();
    if (!handle) return;
    errno = 0;
    if (FileIO::getInstance()->flush(handle) != 0) noteLostOutput();
}

void setOutputCapture(std::string* capture) {
    flushOutput();
    outputCapture() = capture;
}

void closeOutputFile() {
    FileHandle*& handle = outputHandle();
    if (!handle) return;
    // A full file system often shows only when the data is written out.
    if (FileIO::getInstance()->close(handle) != 0) noteLostOutput();
    handle = nullptr;
}

const std::string& outputJsonText() { return jsonText(); }
