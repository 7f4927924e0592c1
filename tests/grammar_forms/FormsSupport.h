// Table tests of the command forms: one command line in, one short line out.
#pragma once

#include <string>

namespace formstest {

enum class Edition { Default, Oem };

// Parses the line (normalised as the program does) in the given edition and
// describes the result in one line:
//   accepted: "<verb> <id>: KEY=value KEY=value ..." with the TOKEN_ and
//             TOKEN_CPID_ prefixes dropped, "-" for no verb, and " json" /
//             " page=<n>" appended when set;
//   rejected: "error: <message>".
// A leading controller option "OBJ_CONTROLLER=0" (the usual /c0) is left out.
std::string form(const std::string& line, Edition edition = Edition::Default);

}  // namespace formstest
