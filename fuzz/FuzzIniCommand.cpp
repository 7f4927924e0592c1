// The command layer's ini file (<edition>conf.ini in the working directory):
// the reader of its keys, then the rotation and start of the log it sets.
#include "output/DebugLog.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
std::string workDir;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Scratch files in memory where it can: a file system that syncs to a
    // disk would make each input cost milliseconds.
    char pattern[64];
    std::snprintf(pattern, sizeof pattern, "%s/%s-XXXXXX", ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp", "fuzz-ini");
    if (!::mkdtemp(pattern))
        std::abort();
    workDir = pattern;
    if (::chdir(pattern) != 0)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    FILE* f = std::fopen("fuzzconf.ini", "wb");
    if (!f)
        return 0;
    // No name the ini gives may leave the scratch directory.
    std::string text(reinterpret_cast<const char*>(data), size);
    for (char& c : text)
        if (c == '/')
            c = '_';
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);

    debugLevel = 3;
    debugLogFileName = "fuzz.log";
    debugConfigFileName = "fuzzconf.ini";
    debugRotateSize = 1048576;
    debugRotateCount = 3;
    debugTotalMemory = 0;
    DebugLogger::getInstance(false);
    debugLog(1, "line %d", 1);
    DebugLogger::destroy();
    // Whatever name the ini gave, nothing stays behind for the next input.
    if (debugLogFileName != "." && debugLogFileName != "..")
        ::unlink(debugLogFileName.c_str());
    ::unlink("fuzz.log");
    return 0;
}
