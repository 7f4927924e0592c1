/*
 * Forwards command packets through a function pointer that can be stored, cleared or overridden at
 * run time.
 */
#include "transport/LibraryCall.h"

#include "storagelib/Vt8Lib.h"

namespace {
Vt8LibraryEntry entryOverride = nullptr;
Vt8LibraryEntry storedEntry = nullptr;
}  // namespace

std::uint32_t callLibrary(LibCmdParam* packet)
{
    if (!storedEntry)
        return 1;
    return storedEntry(packet);
}

void storeLibraryEntry() { storedEntry = entryOverride ? entryOverride : &ProcessLibCommand8; }

// Leaves entryOverride as it is, so a later storeLibraryEntry picks a set override again.
void clearLibraryEntry() { storedEntry = nullptr; }

void setLibraryEntryOverride(Vt8LibraryEntry entry)
{
    entryOverride = entry;
    storedEntry = entry;
}
