/*
 * Swaps the process's standard streams and the terminal check for the length of a scope, and puts
 * the output layer back to its defaults. The stream helpers keep a duplicate of the original
 * descriptor, place another file on its number and later restore it. Because stdio has its own
 * buffers and flags above the descriptors, these are flushed or cleared around a switch.
 */
#include "tests/output/OutputTestSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "output/ResultReporter.h"
#include "output/ConsoleSink.h"
#include "output/Output.h"

namespace outtest {

StdoutCapture::StdoutCapture() {
    // Text buffered before the capture belongs to the old destination; without this flush it would
    // land in the temporary file.
    std::fflush(stdout);
    char tmpl[] = "/tmp/vt8out.XXXXXX";
    int fd = mkstemp(tmpl);
    path_ = tmpl;
    saved_ = dup(STDOUT_FILENO);
    dup2(fd, STDOUT_FILENO);
    close(fd);
}

StdoutCapture::~StdoutCapture() { finish(); }

std::string StdoutCapture::finish() {
    // A negative saved_ marks a capture already ended, so the destructor can follow an explicit
    // finish, and a second call returns an empty string.
    if (saved_ < 0) return std::string();
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    saved_ = -1;
    std::string out = readFile(path_);
    unlink(path_.c_str());
    return out;
}

std::string StdoutCapture::peek() {
    std::fflush(stdout);
    return readFile(path_);
}

std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

NoInput::NoInput() {
    int fd = open("/dev/null", O_RDONLY);
    saved_ = dup(STDIN_FILENO);
    dup2(fd, STDIN_FILENO);
    close(fd);
    clearerr(stdin);
}

NoInput::~NoInput() {
    dup2(saved_, STDIN_FILENO);
    close(saved_);
    // Reading /dev/null leaves the end-of-file flag set on stdin, which would outlast the restored
    // descriptor.
    clearerr(stdin);
}

namespace {
bool yes() { return true; }
bool no() { return false; }
}  // namespace

TerminalOverride::TerminalOverride(bool terminal) : saved_(outputIsTerminal) { outputIsTerminal = terminal ? yes : no; }
TerminalOverride::~TerminalOverride() { outputIsTerminal = saved_; }

void resetOutputLayer() {
    initOutputLayer();
    // Pending text is pushed out while the settings of the last test still apply; the defaults
    // follow afterwards.
    flushOutput();
    finishOutput();
    // A silent document empties the JSON text a test may have left behind.
    outputFormat = 3;
    writeObject(json::Object());
    closeOutputFile();
    outputFormat = 2;
    writerPageLength = 0;
    writerLineCount = 0;
    outputFileName.clear();
    outputToFile = 0;
    documentsExpected = 0;
    documentsRemaining = 0;
    outputWriteFailed = 0;
    logFileFailed = 0;
    ResultReporter::resetForCommand();
    forgetPrintedFailures();
    const OutputShared& shared = outputShared();
    shared.operationName->clear();
    shared.extraDescription->clear();
    shared.errorType->clear();
    ConsoleSink* sink = ConsoleSink::getInstance();
    // Whatever the sink still gathers goes nowhere.
    sink->setMode(ConsoleSink::MODE_LOGFILE);
    sink->setLogFileName("/dev/null");
    sink->print("", true);
    logFileFailed = 0;
    sink->setMode(ConsoleSink::MODE_CONSOLE);
    sink->setPageSize(0);
    sink->setLineCount(0);
}

}  // namespace outtest
