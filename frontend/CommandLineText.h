// The command line a run reads from its arguments, and what of it may be
// shown.
#pragma once

#include <string>

struct CommandLineText {
    std::string line;    // joined and normalised: what the parser reads
    std::string logged;  // the same with the bytes of every secret value as '*'
};

// Reads the command line of argv[1] on: the arguments joined, each followed
// by one blank ("-?" read as "??"), then normalised (help mode as set).
// Every secret value the scanner finds in that line (secretValueBytes), to
// the end of its word, is blanked in the arguments themselves, wherever the argument boundaries
// fall: the bytes that held it become zeros and every length stays, so that
// what other local users read of the process's arguments (ps,
// /proc/<pid>/cmdline) keeps the options' names and no value. The run works
// on the copies returned.
CommandLineText readCommandLine(int argc, char** argv);
