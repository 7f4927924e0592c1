// The file side of the support bundle ("get otc"): its folders, the files
// the program writes into them and the driver's kernel log. No shell is
// involved: folders are made by system calls and the kernel log is read
// through the platform seam, so the folder name is only ever a path.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace bundle {

// The folder of the bundle when the command names none.
extern const char kDefaultFolder[];

// Whether every path the bundle builds under base stays within PATH_MAX.
bool pathsFit(const std::string& base);

// Makes the folder and its missing parents. In the program's own default
// tree (ownTree) every folder must be a real directory of this user, not a
// link or someone else's; false when the folder is not usable.
bool makeFolder(const std::string& path, bool ownTree);

// Creates or truncates a file for writing ("wb"); in the own tree a link
// or anything but a regular file under the name is refused. Null on failure.
std::FILE* createFile(const std::string& path, bool ownTree);

// Closes the file; false when anything written did not reach it.
bool closeFile(std::FILE* file);

// The lines of a kernel log that mention the driver ("mpi3" in any case),
// each with its new line.
std::string driverLines(const char* log, size_t length);

// Writes driver_logs.txt at path: the driver's lines of the kernel log, or
// nothing when the log cannot be read. False when the file could not be
// written.
bool writeDriverLog(const std::string& path, bool ownTree);

}  // namespace bundle
