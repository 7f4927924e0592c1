// The file side of the support bundle ("get otc"): the room its paths
// need, the files it writes whole and the driver's kernel log. No shell is
// involved: folders and files are made through the file service (links
// planted in the tree are refused, never followed) and the kernel log is
// read through the platform seam, so the folder name is only ever a path.
#pragma once

#include <cstddef>
#include <string>

namespace bundle {

// The folder of the bundle when the command names none.
extern const char kDefaultFolder[];

// Whether every path the bundle builds under base stays within PATH_MAX.
bool pathsFit(const std::string& base);

// Writes the bytes as the whole file name in folder (a descriptor of the
// file service), whole or not at all; false when the file is refused or not
// all written (a file already there is then as it was), with the failure
// told as a write of shown ("Could not write <shown>: <reason>") in failure.
bool writeFile(int folder, const char* name, const void* bytes, size_t length, const std::string& shown,
               std::string* failure);

// The lines of a kernel log that mention the driver ("mpi3" in any case),
// each with its new line.
std::string driverLines(const char* log, size_t length);

// The driver's lines of the host's kernel log; empty when the log cannot
// be read.
std::string driverLog();

}  // namespace bundle
