// The program's answer to exhausted memory: one message, exit status 1.
#pragma once

// Prints "Not enough memory to continue." and a blank line to standard
// output and ends the process with status 1. Used by the replaced global
// allocation operators and by containers that reach their size limit.
[[noreturn]] void vtOutOfMemory();
