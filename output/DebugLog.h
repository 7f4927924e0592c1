// The command layer's debug log: time-stamped lines in <edition>.log,
// configured by <edition>conf.ini in the working directory, rotated to
// numbered copies at start-up, and gathered in memory when no ini exists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class FileHandle;

// Settings the program's start-up adjusts before the logger exists.
extern int debugLevel;                   // 0 off; 1 milestones, 3 entry/exit, 4 details
extern std::string debugLogFileName;     // at most 63 characters
extern std::string debugConfigFileName;  // the ini file

// Settings read from the ini file.
extern std::uint32_t debugRotateSize;    // bytes; ROTATELOGSIZE is in KiB
extern std::int32_t debugRotateCount;
extern std::int32_t debugTotalMemory;

class DebugLogger {
public:
    // The logger, created on first use; skipConfig leaves the ini unread
    // (its presence still selects direct writing).
    static DebugLogger* getInstance(bool skipConfig = false);
    // Writes out what is buffered, closes the log and deletes the logger.
    static void destroy();

    // Writes one line (a line end is added).
    void write(const char* text);
    // The same for a line of known length (it holds no NUL byte).
    void write(const char* text, size_t length);

    void readConfig(bool skip);
    void rotate();

    bool iniFound() const { return m_iniFound; }
    bool screenEcho() const { return m_screen; }

    // Room for one line of at most capacity bytes, built in place: where a
    // buffered line goes (after the buffered bytes) or where a directly
    // written line is assembled. commitLine then writes the length bytes
    // built there as one line, the same as write would.
    static const size_t kLineRoom = 4096;
    char* lineSpace() { return m_area.get() + m_buffered; }
    void commitLine(size_t length);

private:
    DebugLogger();
    ~DebugLogger();
    void writeOutBuffer();
    void writeLong(const char* text, size_t length);

    // Memory buffering without an ini file: m_buffered bytes of whole lines
    // at the start, followed by room for the line being built (kLineRoom).
    // With an ini file nothing stays buffered and the area only holds the
    // line being written.
    std::unique_ptr<char[]> m_area;
    size_t m_buffered = 0;
    bool m_iniFound = false;
    bool m_userNamed = false;  // LOGFILENAME given by the ini
    bool m_screen = false;
    // Why an ini file under the name was not read (a FIFO, a device, a
    // directory, a file over the bound); empty when it was or is missing.
    std::string m_iniPassedOver;
    FileHandle* m_log = nullptr;
};

// Writes a stamped line when level is at or below the debug level. Secrets
// given as name=value options (security keys, passphrases, ...) are masked.
int debugLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Dumps a buffer in rows of 16 bytes. A buffer flagged secret (key
// material) is never dumped: only its length is logged.
void logHexDump(int level, const void* data, int length, bool secret = false);

// The text with the value after every securitykey=, oldsecuritykey=,
// passphrase=, psid=, keyid=, unlockkey= and escrowkey= (any letter case)
// replaced by asterisks.
std::string maskSecrets(const std::string& text);

// The names of the secret options, in lower case: securitykey,
// oldsecuritykey, passphrase, psid, keyid, unlockkey and escrowkey. Their
// values are masked in the logs and blanked in the process's arguments.
const std::vector<std::string_view>& secretOptionNames();

// The text with every control character written as an escape (\n, \r, \t
// or \xHH), so that no logged text can end a line or forge another.
std::string escapeControlChars(const std::string& text);
