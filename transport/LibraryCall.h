// The one door from the command layer into the storage library: every
// command packet passes through callLibrary. The entry is stored when the
// library is initialised (the controller explorer does it); until then, and
// after clearLibraryEntry, a call answers 1 without reaching the library.
#pragma once

#include <cstdint>

struct LibCmdParam;   // the library command packet (storagelib/abi)

// Signature of the library entry (ProcessLibCommand8).
typedef std::uint32_t (*Vt8LibraryEntry)(LibCmdParam*);

// What the stored entry answers, or 1 when none is stored.
std::uint32_t callLibrary(LibCmdParam* packet);

// Stores the entry: the test override when one is set, the library's own
// otherwise.
void storeLibraryEntry();
void clearLibraryEntry();

// Tests: the entry used in place of the library's from now on (also at once;
// null restores the library's own).
void setLibraryEntryOverride(Vt8LibraryEntry entry);
