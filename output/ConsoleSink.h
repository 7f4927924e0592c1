// The console sink: the second output channel, for console-format texts
// and the front end's notices. It prints to the console (optionally paged)
// and gathers text for a log file named by the "logfile" word.
#pragma once

#include <cstdint>
#include <string>

class FileHandle;
class FileIO;

class ConsoleSink {
public:
    enum { MODE_CONSOLE = 1, MODE_LOGFILE = 2 };

    static ConsoleSink* getInstance();

    virtual int print(const char* text, bool flush) = 0;
    virtual std::uint8_t getMode() const { return m_mode; }
    virtual void setMode(std::uint8_t mode) { m_mode = mode; }
    virtual std::uint8_t getPageSize() const { return m_pageSize; }
    virtual void setPageSize(std::uint8_t size) { m_pageSize = size; }
    virtual std::string getLogFileName() const { return m_logFileName; }
    virtual void setLogFileName(const std::string& name) { m_logFileName = name; }
    virtual std::uint16_t getLineCount() const { return m_lineCount; }
    virtual void setLineCount(std::uint16_t count) { m_lineCount = count; }
    virtual ~ConsoleSink() {}

protected:
    std::uint8_t m_mode = MODE_CONSOLE | MODE_LOGFILE;
    std::uint8_t m_pageSize = 0;
    std::uint16_t m_lineCount = 0;
    std::string m_logFileName = "KelvSAS.log";
};

class StdioConsoleSink : public ConsoleSink {
public:
    static StdioConsoleSink* getInstance();

    // Prints the text on the console and/or gathers it for the log file;
    // flush writes the gathered text (and this one) out now. Returns 0, or
    // -1 when the log file could not be written.
    int print(const char* text, bool flush) override;

    // Bytes gathered for the log file and not yet written.
    std::uint32_t pendingLength() const { return static_cast<std::uint32_t>(m_buffer.size()); }

    StdioConsoleSink();
    ~StdioConsoleSink() override;

private:
    void printConsole(const char* text);
    std::string m_buffer;
    FileHandle* m_log = nullptr;
    FileIO* m_fileIO = nullptr;
};

// Writes out the text the sink gathered for the log file (the output layer
// does so before it closes the run's output file); nothing once the sink
// is gone.
void flushConsoleText();

// The byte added to the display id of the first controller numbered; 0.
std::uint8_t getDisplayIdBase();
