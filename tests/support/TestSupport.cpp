/*
 * Gives tests scratch folders, runs programs under test with their streams captured, and builds
 * the text their output is compared with. A run passes from buildEnvironment through fork and
 * execve in run, which drains both output pipes until they close or the deadline passes, then
 * hands the result to keepTranscript. runInChild forks the test process itself and calls a
 * function there instead of starting a program. Both report a death by signal as 128 plus the
 * signal number, and throw when a pipe, temporary file or process cannot be created.
 */
#include "tests/support/TestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace vttest {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vt8test.XXXXXX").string();
    // mkdtemp overwrites the XXXXXX in place, so it needs a writable, null-terminated copy of the
    // template.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

TempDir::~TempDir() {
    // With an error code remove_all reports a failure instead of throwing, which a destructor must
    // not do.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, const std::string& content) const {
    std::ofstream f(file(name), std::ios::binary);
    f << content;
}

std::string TempDir::read(const std::string& name) const { return readFile(file(name)); }

bool TempDir::exists(const std::string& name) const { return std::filesystem::exists(file(name)); }

std::vector<std::string> TempDir::names(const std::string& sub) const {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(sub.empty() ? path_ : file(sub)))
        out.push_back(entry.path().filename().string());
    // The directory iterator gives entries in no fixed order; sorting lets tests compare the list
    // directly.
    std::sort(out.begin(), out.end());
    return out;
}

std::string readFile(const std::string& path) {
    // A file that cannot be opened yields an empty string, which the FifoWriter constructor relies
    // on while it polls /proc.
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

FifoWriter::FifoWriter(const std::string& path) : path_(path) {
    thread_ = std::thread([this] {
        // The kernel's thread id, not the pthread handle, names the thread's folder under
        // /proc/self/task.
        tid_ = static_cast<int>(::syscall(SYS_gettid));
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
        // Set even when the open failed, so the constructor stops waiting and reports the failure.
        released_ = true;
        if (fd >= 0) ::close(fd);
    });
    // The thread sleeps in nothing but the open: once it sleeps, it waits
    // there.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline && !released_) {
        if (tid_ != 0) {
            const std::string stat = readFile("/proc/self/task/" + std::to_string(tid_.load()) + "/stat");
            // The command name in the stat line stands in parentheses and may itself hold spaces
            // or a parenthesis, so the last one is searched for. In "71 (a) b) S 1" the state
            // letter S follows two characters after it.
            const size_t close = stat.rfind(')');
            if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S') break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (released_) ADD_FAILURE() << "the writer's open of " << path_ << " did not wait";
}

FifoWriter::~FifoWriter() {
    if (!released_) {
        // A non-blocking open for reading succeeds without a writer and lets the waiting one
        // return. The descriptor is closed only after the join, so the reader is still there while
        // the thread wakes.
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        thread_.join();
        if (fd >= 0) ::close(fd);
    } else {
        thread_.join();
    }
}

bool FifoWriter::released() const {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return released_;
}

std::string sourcePath(const std::string& relative) { return std::string(VT_SOURCE_DIR) + "/" + relative; }

std::string program(const std::string& edition) {
#ifdef VT_MARNEXA2_PATH
    // Paths the build passes in take precedence; another edition name is looked up in the binary
    // directory.
    if (edition == "marnexa2") return VT_MARNEXA2_PATH;
    if (edition == "tovrise2") return VT_TOVRISE2_PATH;
#endif
    return std::string(VT_BINARY_DIR) + "/" + edition;
}

namespace {

std::vector<std::string> buildEnvironment(const RunOptions& o) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        auto eq = kv.find('=');
        if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (const auto& name : o.unsetEnv) env.erase(name);
    env["TZ"] = "UTC";
    // Applied last, so an entry here wins over the inherited value, over unsetEnv and over the TZ
    // set above.
    for (const auto& [k, v] : o.env) env[k] = v;
    std::vector<std::string> out;
    for (const auto& [k, v] : env) out.push_back(k + "=" + v);
    return out;
}

// With VT8_TRANSCRIPT_DIR set, every end-to-end run leaves a copy of what it
// did in <dir>/<Suite.Test>/<n>/: the arguments, the exit status, both
// output streams and the regular files of its working directory afterwards
// (a file over 1 MiB by its size and digest).
// Two builds of the tests, each run with its own folder, can then be
// compared run by run (scripts/compare-transcripts).
void keepTranscript(const std::string& exe, const std::vector<std::string>& args, const RunOptions& options,
                    const RunResult& result) {
    const char* root = std::getenv("VT8_TRANSCRIPT_DIR");
    // An empty cwd must stop here: masked would find the empty string at every position and never
    // finish.
    if (!root || !*root || options.cwd.empty()) return;
    namespace fs = std::filesystem;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "outside-tests";
    // Names of parameterized tests contain slashes, which would otherwise split one test over
    // nested folders.
    for (char& c : name)
        if (c == '/') c = '_';
    // Counts the runs of each test within this process, starting at 1; the lock gives runs from
    // different threads different numbers.
    static std::mutex guard;
    static std::map<std::string, int> counts;
    int n;
    {
        std::lock_guard<std::mutex> lock(guard);
        n = ++counts[name];
    }
    // Temporary folder names differ from run to run, so "/tmp/vt8test.ab12cd/x.log" is kept as
    // "<cwd>/x.log" to make transcripts comparable.
    auto masked = [&options](std::string text) {
        for (size_t at = text.find(options.cwd); at != std::string::npos; at = text.find(options.cwd, at))
            text.replace(at, options.cwd.size(), "<cwd>");
        return text;
    };
    fs::path dest = fs::path(root) / name / std::to_string(n);
    std::error_code ec;
    fs::create_directories(dest / "files", ec);
    std::ofstream(dest / "args.txt") << fs::path(exe).filename().string() << "\n";
    for (const auto& a : args) std::ofstream(dest / "args.txt", std::ios::app) << masked(a) << "\n";
    std::ofstream(dest / "exit.txt") << result.exitCode << "\n";
    std::ofstream(dest / "stdout.txt", std::ios::binary) << masked(result.out);
    std::ofstream(dest / "stderr.txt", std::ios::binary) << masked(result.err);
    for (fs::recursive_directory_iterator it(options.cwd, ec), end; !ec && it != end; it.increment(ec)) {
        // Links are neither copied nor entered, so the copy stays within the working directory.
        if (it->is_symlink(ec)) {
            it.disable_recursion_pending();
            continue;
        }
        fs::path rel = fs::relative(it->path(), options.cwd, ec);
        if (it->is_directory(ec))
            fs::create_directories(dest / "files" / rel, ec);
        else if (it->is_regular_file(ec) && it->file_size(ec) > (1u << 20))
            // Large images stand for themselves by their size and a digest.
            std::ofstream(dest / "files" / rel) << it->file_size(ec) << " bytes, digest "
                                                  << std::hash<std::string>{}(readFile(it->path().string())) << "\n";
        else if (it->is_regular_file(ec))
            std::ofstream(dest / "files" / rel, std::ios::binary) << masked(readFile(it->path().string()));
    }
}

}  // namespace

RunResult run(const std::string& exe, const std::vector<std::string>& args, const RunOptions& options) {
    int inPipe[2], outPipe[2], errPipe[2];
    if (pipe(inPipe) || pipe(outPipe) || pipe(errPipe)) throw std::runtime_error("pipe failed");

    // The argument and environment arrays are built before the fork, because a child of a threaded
    // process should not allocate memory before execve. The string vectors must outlive the
    // pointers taken from them.
    std::vector<std::string> envStrings = buildEnvironment(options);
    std::vector<char*> envp;
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStrings{exe};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argStrings) argv.push_back(s.data());
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        // Without closing the copies, the program would hold the write end of its own input and
        // never see its end.
        for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
        // 126 means the working directory could not be entered, 127 that the program could not be
        // started. _exit keeps the child from running the test process's exit handlers.
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
        execve(exe.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // The parent must drop the child's ends, or the reads below would never reach end of file.
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);

    // A program that exits without reading its input would otherwise kill the test process by
    // SIGPIPE on the write.
    signal(SIGPIPE, SIG_IGN);
    if (!options.input.empty()) {
        ssize_t ignored = ::write(inPipe[1], options.input.data(), options.input.size());
        (void)ignored;
    }
    close(inPipe[1]);

    RunResult result;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
    bool killed = false;
    while (open > 0) {
        // Recomputed on each pass, so the timeout limits the whole run and not each wait.
        int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        int n = poll(fds, 2, left);
        if (n < 0 && errno == EINTR) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[8192];
            ssize_t r = ::read(fds[i].fd, buf, sizeof buf);
            if (r <= 0) {
                close(fds[i].fd);
                // poll skips entries with a negative descriptor, so the other stream can go on
                // alone.
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? result.out : result.err).append(buf, (size_t)r);
            }
        }
    }
    for (auto& p : fds)
        if (p.fd >= 0) close(p.fd);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) result.exitCode = 128 + WTERMSIG(status);
    // Added before the transcript is kept, so the note appears there too. A killed program
    // normally shows exit code 137, that is 128 + 9.
    if (killed) result.err += "\n[killed after timeout]\n";
    keepTranscript(exe, args, options, result);
    return result;
}

ChildResult runInChild(const std::function<int()>& body) {
    char errName[] = "/tmp/vt8child.XXXXXX";
    int errFd = mkstemp(errName);
    if (errFd < 0) throw std::runtime_error("mkstemp failed");
    // Text still buffered at the fork would be written twice, once by each process.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Standard error goes to a file and not a pipe, so the child cannot block on a full pipe
        // while the parent waits for it to end.
        dup2(errFd, 2);
        int rc = body();
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(rc);
    }
    ChildResult r;
    int status = 0;
    waitpid(pid, &status, 0);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // The child wrote through the same open file, which left the shared offset at the end.
    lseek(errFd, 0, SEEK_SET);
    char buf[4096];
    ssize_t n;
    while ((n = ::read(errFd, buf, sizeof buf)) > 0) r.err.append(buf, static_cast<size_t>(n));
    close(errFd);
    unlink(errName);
    return r;
}

std::string osText() {
    struct utsname name;
    if (uname(&name) != 0) return "Unknown";
    // Joined without a space: "Linux" and "5.14.0" give "Linux5.14.0".
    return std::string(name.sysname) + name.release;
}

const char kCliVersion[] = "008.0011.0000.0019 Dec 18, 2024";
const char kLibraryVersion[] = "02.0000.0100";

std::string statusBlock(const std::string& status, const std::string& description, const std::string& controller) {
    std::string text = "CLI Version = " + std::string(kCliVersion) + "\n";
    text += "Operating system = " + osText() + "\n";
    if (!controller.empty()) text += "Controller = " + controller + "\n";
    text += "Status = " + status + "\n";
    text += "Description = " + description + "\n\n";
    return text;
}

}  // namespace vttest
