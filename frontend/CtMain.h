// Program entry: one command per invocation.
#pragma once

#include <string>

// Edition and help flags, set at start-up before anything else runs.
extern unsigned char oemEditionMode;    // 1 in the OEM edition
extern unsigned char thirdEditionMode;  // 1 when the build is a third edition (never)
extern unsigned char helpMode;          // 1 when the command line asks for help

class CtMain {
public:
    // Runs the command line of argv and returns the result code whose low
    // byte becomes the exit status.
    static int main(int argc, char** argv);
};

// Ends the run: releases the controller registry's resources on the way out
// of CtMain::main.
class CmdToolCleaner {
public:
    CmdToolCleaner() {}
    virtual ~CmdToolCleaner();
};
