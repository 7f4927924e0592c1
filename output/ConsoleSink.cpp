#include "output/ConsoleSink.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "output/Output.h"
#include "output/os/FileIO.h"

namespace {
const size_t kLogBufferLimit = 2047;
}

ConsoleSink* ConsoleSink::getInstance() { return StdioConsoleSink::getInstance(); }

StdioConsoleSink* StdioConsoleSink::getInstance() {
    static StdioConsoleSink instance;
    return &instance;
}

namespace {
// Whether the sink exists: the output layer's end at process exit may come
// after it is gone.
bool sinkAlive = false;
}  // namespace

StdioConsoleSink::StdioConsoleSink() : m_fileIO(FileIO::getInstance()) { sinkAlive = true; }

void flushConsoleText() {
    if (sinkAlive && StdioConsoleSink::getInstance()->pendingLength() != 0)
        StdioConsoleSink::getInstance()->print("", true);
}

StdioConsoleSink::~StdioConsoleSink() {
    sinkAlive = false;
    // Text gathered after the last flush is written rather than lost.
    if (!m_buffer.empty()) {
        if (!m_log && m_fileIO) m_log = m_fileIO->open(m_logFileName.c_str(), "a");
        if (m_log) m_fileIO->printf(m_log, "%s", m_buffer.c_str());
    }
    if (m_log && m_fileIO) m_fileIO->close(m_log);
    m_log = nullptr;
}

void StdioConsoleSink::printConsole(const char* text) {
    if (m_pageSize == 0) {
        writeStandardOutput(text);
        return;
    }
    const char* p = text;
    while (*p) {
        const char* nl = std::strchr(p, '\n');
        size_t len = nl ? static_cast<size_t>(nl - p) + 1 : std::strlen(p);
        if (nl) ++m_lineCount;
        if (outputWriteFailed) return;
        writeStandardOutput(p, len);
        p += len;
        if (m_lineCount == m_pageSize) {
            // Waiting only makes sense for someone reading a terminal.
            if (outputIsTerminal()) {
                writeStandardOutput("Press <ENTER> to continue....\n");
                flushStandardOutput();
                std::getchar();
            }
            m_lineCount = 0;
        }
    }
}

int StdioConsoleSink::print(const char* text, bool flush) {
    if (!text) text = "";
    const size_t length = std::strlen(text);
    if (m_mode & MODE_CONSOLE) printConsole(text);
    if (!(m_mode & MODE_LOGFILE)) return 0;

    if (!m_fileIO) m_fileIO = FileIO::getInstance();
    // The run's output file is opened once, by the output layer: its text
    // goes through that one descriptor, never through a second open.
    FileHandle* const shared = outputFileNamed(m_logFileName);
    if (!shared && !m_log) m_log = m_fileIO->open(m_logFileName.c_str(), "a");
    FileHandle* log = shared ? shared : m_log;
    if (m_buffer.size() + length <= kLogBufferLimit && !flush) {
        m_buffer += text;
        return 0;
    }
    if (log) {
        if (m_fileIO->printf(log, "%s", m_buffer.c_str()) < 0) {
            noteOutputLost(errno);
            return -1;
        }
        bool written = false;
        if (flush && length != 0) {
            if (m_fileIO->printf(log, "%s", text) < 0) noteOutputLost(errno);
            written = true;
        }
        errno = 0;
        int closed = 0;
        if (shared) {
            closed = m_fileIO->flush(log);
        } else {
            closed = m_fileIO->close(m_log);
            m_log = nullptr;
        }
        m_buffer.clear();
        if (!written) m_buffer = text;
        if (closed != 0) {
            // The data never reached the file (e.g. a full disk).
            noteOutputLost(errno);
            return -1;
        }
        return 0;
    }
    logFileFailed = 1;
    m_buffer = text;
    return -1;
}

std::uint8_t getDisplayIdBase() {
    static std::uint8_t base = 0;
    return base;
}
