// The version banner the version command prints and the help output starts
// with: an empty line, the program and version line, an empty line and the
// rights line.
#pragma once

#include <string>

std::string versionBanner();
