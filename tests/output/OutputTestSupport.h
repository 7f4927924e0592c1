// Helpers of the output-layer tests: capturing what the process writes to
// standard output, and restoring the layer's process-wide settings.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace outtest {

// Redirects file descriptor 1 into a temporary file until finish().
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    std::string finish();
    // What was written so far, without ending the capture.
    std::string peek();

private:
    int saved_ = -1;
    std::string path_;
};

// Puts the output layer back to its start-of-run state (listing format,
// no paging, no output file, empty shared objects, no pending text).
void resetOutputLayer();

// A test that starts and ends with the output layer in its start-of-run state.
class LayerTest : public ::testing::Test {
protected:
    void SetUp() override { resetOutputLayer(); }
    void TearDown() override { resetOutputLayer(); }
};

// Reads standard input from /dev/null while alive, so that a key wait
// never blocks a test.
class NoInput {
public:
    NoInput();
    ~NoInput();

private:
    int saved_ = -1;
};

// Runs the layer's paging as if standard output were (or were not) a terminal.
class TerminalOverride {
public:
    explicit TerminalOverride(bool terminal);
    ~TerminalOverride();

private:
    bool (*saved_)();
};

std::string readFile(const std::string& path);

}  // namespace outtest
