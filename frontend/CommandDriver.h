// The command driver: parses one normalised command line, applies the global
// words, and hands one parsed command per addressed controller to the
// controller dispatcher.
#pragma once

#include <string>

#include "base/containers/ArrayList.h"
#include "cmdline/RunMode.h"

class CmdObject;
class Token;

// Selects the writer of the run's output: 1 JSON, 2 text, else silent.
void setOutputFormat(int format);

class CommandDriver {
public:
    static CommandDriver* getInstance();
    virtual ~CommandDriver();

    // -1 after a parse error, else the dispatcher's result. A null cmd is
    // replaced by a new default parsed command.
    int processCommand(const std::string& commandLine, CmdObject* cmd);

    int normaliseCommandLine(const char* input, std::string& output);

    // Emits one "Command Status" document and returns rc. A controller
    // index of 255 leaves "Controller" out.
    int printStatus(int rc, const std::string& description, unsigned char controllerIndex,
                    const std::string& controllerText, bool safeMode);

    // Applies page, silent, log-file and nolog words of the token list to the
    // output sink; -1 when a word lacks its value.
    int applyGlobalOptions(ArrayList<Token*>* tokens);

    bool isGrammarComplete() const { return m_grammarComplete_ != 0; }

private:
    CommandDriver() {}
    unsigned char m_grammarComplete_ = 0;
};
