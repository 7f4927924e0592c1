// The version banner ("v", "version").
#pragma once

#include "frontend/CommandProcessor.h"
#include "frontend/containers/ArrayList.h"

class AppVersionCp : public CommandProcessor {
public:
    static AppVersionCp* create(unsigned short ctrlType);
    static ArrayList<unsigned short>* getCpIds();

    int process(CpController* controller, CmdObject* cmd) override;
};

// The program name of the running edition: mixed case for form 1
// ("MarnExa2", "TovRise2"), lower case for any other form.
const char* programName(int form);
