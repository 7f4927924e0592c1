// Program entry: one command per invocation.
#pragma once

#include <string>

// Routes the command layer's pauses through the storage library's platform
// seam (instant under the emulator). ProgramEntry::main does it first thing.
void routePausesThroughSeam();

class ProgramEntry {
public:
    // Runs the command line of argv and returns the result code whose low
    // byte becomes the exit status.
    static int main(int argc, char** argv);
};

// Ends the run: releases the controller registry's resources on the way out
// of ProgramEntry::main.
class RunCleanup {
public:
    RunCleanup() {}
    virtual ~RunCleanup();
};
