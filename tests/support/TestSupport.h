// Helpers shared by the tests: a fresh temporary working directory per case,
// and running a program end to end with its output and exit status captured.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace vttest {

// A temporary directory removed (with its contents) when the object dies.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name, const std::string& content) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;
    // The names in the folder itself, or in its subfolder sub (not below
    // it), sorted.
    std::vector<std::string> names(const std::string& sub = std::string()) const;

private:
    std::string path_;
};

struct RunResult {
    int exitCode = -1;      // exit status, or 128 + signal number
    std::string out;        // standard output
    std::string err;        // standard error
};

struct RunOptions {
    std::string cwd;                             // working directory (required for end-to-end runs)
    std::map<std::string, std::string> env;      // added to (or replacing in) the environment; TZ=UTC is always set
    std::vector<std::string> unsetEnv;           // removed from the environment
    std::string input;                           // written to standard input, then closed
    int timeoutSeconds = 60;
};

// A writer waiting in a blocking open of a FIFO for writing, in a thread of
// its own: such an open returns only once something opens the FIFO for
// reading. The constructor returns once the writer waits in the open, so
// that whether code under test ever opened the FIFO shows afterwards in
// released(). The destructor lets a writer still waiting go.
class FifoWriter {
public:
    explicit FifoWriter(const std::string& path);
    ~FifoWriter();
    FifoWriter(const FifoWriter&) = delete;
    FifoWriter& operator=(const FifoWriter&) = delete;

    // Whether the writer's open has returned (a reader opened the FIFO),
    // after a moment's grace for the thread to notice.
    bool released() const;

private:
    std::string path_;
    std::atomic<int> tid_{0};
    std::atomic<bool> released_{false};
    std::thread thread_;
};

// Runs exe with args (argv[0] is exe itself).
RunResult run(const std::string& exe, const std::vector<std::string>& args, const RunOptions& options);

// Path of an edition's executable in the build tree ("marnexa2" or "tovrise2").
std::string program(const std::string& edition);

// Path of a file in the source tree, e.g. sourcePath("emulator/fixtures/raid.json").
std::string sourcePath(const std::string& relative);

std::string readFile(const std::string& path);

// Runs body in a forked child with standard error captured; the child exits
// with body's result. For in-process tests whose process-wide state (the
// emulator, the library) must start fresh.
struct ChildResult {
    int exitCode = -1;   // exit status, or 128 + signal number
    std::string err;     // what the child wrote to standard error
};
ChildResult runInChild(const std::function<int()>& body);

// The "Operating system" text every status block shows.
std::string osText();

// The "CLI Version" text of this build.
extern const char kCliVersion[];

// The storage library's version as this build fixes it: its five pieces
// ("02." "00" "00." "01" "00") written one after another.
extern const char kLibraryVersion[];

// A "Command Status" block in text output as the program prints it, without
// a "Controller" line when controller is empty.
std::string statusBlock(const std::string& status, const std::string& description,
                        const std::string& controller = "");

}  // namespace vttest
