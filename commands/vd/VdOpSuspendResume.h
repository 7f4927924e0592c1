// The common run of "/cx/vx suspend" and "/cx/vx resume" with one operation
// word (current, cc, bgi, init): one firmware command and one row per
// virtual drive.
#pragma once

#include <string>

#include "commands/ProcessorBase.h"

namespace vdcmd {

struct SuspendResumeTexts {
    const char* processor;      // the processor's name in log lines
    bool suspend;
    const char* notSupported;
    // Per operation word, in the order current, cc, bgi, init.
    const char* failure[4];
    const char* success[4];
};

// rows and errorType: the processor's "Detailed Status" rows and error type.
int runSuspendResume(ResultReporter& out, json::Array& rows, std::string& errorType, CpController* controller,
                     CmdObject* cmd, const SuspendResumeTexts& texts);

}  // namespace vdcmd
