// The program's answer to exhausted memory: one message, exit status 1.
#pragma once

// Prints "Not enough memory to continue." and a blank line to standard
// output and ends the process with status 1. Used by the replaced global
// allocation operators and by containers that reach their size limit.
[[noreturn]] void vtOutOfMemory();

// Lets the heap of a run that reads controllers grow in large pages: it
// reserves the next 32 MiB of heap at once and asks the kernel to back that
// range with 2 MiB pages where it can (transparent huge pages on request).
// Such a run touches megabytes of fresh heap, and each 4 KiB page of it
// otherwise costs a fault of its own. The memory is still backed only as it
// is touched; what the kernel cannot or will not give in large pages stays
// in small ones. The range of the program's small blocks is marked the same
// way, and the heap's part below its first large page is backed at once.
// Called once, before the first controller is read; a second call, an
// allocator that is not the C library's, or a kernel without the feature
// leave everything as it is.
void vtHeapInLargePages();

// Whether a block of the global operator new comes from the program's pool of
// small blocks (never in sanitizer builds, nor where the pool could not
// reserve its range).
bool vtIsSmallBlock(const void* p);
