// Firmware image files in a test's working directory and the runs that use
// them.
#pragma once

#include <string>

#include "tests/e2e_vd/VdSupport.h"
#include "tests/fw/FwImages.h"

namespace fwe2e {

// The package version of the fixtures' controller, and a newer one.
inline const std::string kActive = "8.12.1.0-00000-00007";
inline const std::string kNew = "8.12.2.0-00000-00001";

using nlohmann::json;
using vdtest::Controller;
using vdtest::Run;

// Writes the bytes as a file of the controller's working directory; its name.
std::string put(const Controller& c, const std::string& name, const fwtest::Bytes& bytes);

// The "Description" of a run's status block.
std::string description(const Run& r);

// The bytes of a component of the given kind inside an image (the first
// header with that Signature1 and its FlashSize).
fwtest::Bytes componentOf(const fwtest::Bytes& image, const char* kind);

// "/c0 get component type=<n> [location=<l>] file=<name>": the file's bytes
// (empty when the upload failed).
fwtest::Bytes upload(const Controller& c, int type, int location = 0);

}  // namespace fwe2e
