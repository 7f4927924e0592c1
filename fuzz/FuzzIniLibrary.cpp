// The storage library's ini file (vantorum8conf.ini in the working
// directory): its reader, then a logged line and a hex dump under the
// settings it gave.
#include "storagelib/Vt8Internal.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Scratch files in memory where it can: a file system that syncs to a
    // disk would make each input cost milliseconds.
    char pattern[64];
    std::snprintf(pattern, sizeof pattern, "%s/%s-XXXXXX", ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp", "fuzz-libini");
    if (!::mkdtemp(pattern) || ::chdir(pattern) != 0)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    // No directory or name the ini gives may leave the scratch directory.
    std::string text(reinterpret_cast<const char*>(data), size);
    for (char& c : text)
        if (c == '/')
            c = '_';
    FILE* f = std::fopen("vantorum8conf.ini", "wb");
    if (!f)
        return 0;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);

    resetDebugSettingsForTest();
    readDebugConfig();
    vt8DebugLog(VT8_DBG_ERROR, "%s: line\n", "fuzz");
    const uint8_t bytes[20] = {1, 2, 3};
    vt8DebugHexDump(VT8_DBG_ERROR, "fuzz", bytes, sizeof bytes);
    const std::string path = getDebugFile();
    resetDebugSettingsForTest();
    if (!path.empty())
        ::unlink(path.c_str());
    return 0;
}
