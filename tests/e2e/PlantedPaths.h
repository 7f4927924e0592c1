// What another user of a shared folder could leave where the program is
// about to write a file or make a folder: a link to something outside, a
// link to nothing, a FIFO, or a second name (hard link) of an outside
// file; and the check that the run left all of it as it was.
#pragma once

#include "tests/support/TestSupport.h"

#include <string>
#include <vector>

namespace e2e {

enum class Plant { Link, Dangling, Fifo, HardLink };

struct PlantKind {
    Plant kind;
    const char* name;
};

// Why a file of the program's own is not written over the plant, as the
// failed write names it ("Could not write <file>: <reason>").
const char* refusalReason(Plant kind);

// Every kind, for tables of cases; kFolderPlants for a folder's place (a
// hard link cannot name a directory).
extern const std::vector<PlantKind> kFilePlants;
extern const std::vector<PlantKind> kFolderPlants;

// In dir: "outside.txt" (a file, with known bytes and an old time stamp)
// and "outside" (an empty folder) are what the links lead to; "absent" is
// where a dangling link points. at is relative to dir; its folder must
// exist. A failure of the test when the plant cannot be made.
void plantFile(const vttest::TempDir& dir, const std::string& at, Plant kind);
void plantFolder(const vttest::TempDir& dir, const std::string& at, Plant kind);

// The plant is still there as it was made, the outside file keeps its
// bytes and time stamp, the outside folder is still empty and nothing was
// made at "absent".
void expectUntouched(const vttest::TempDir& dir, const std::string& at, Plant kind);

// Whether at (relative to dir) is a regular file, not a link to one.
bool isRegularFile(const vttest::TempDir& dir, const std::string& at);

}  // namespace e2e
