// An answer that the firmware gave with success but that a reader cannot
// take (a length it claims that nothing arrived for, a piece without data):
// the read failed, with a status of the program's own. It is told as the
// last command's failure (its record named where a status block has no
// words for the status) and, in a view, as a failed read of that request.
#pragma once

#include <cstdint>
#include <string>

// Why a snapdump piece is no answer.
constexpr const char kSnapdumpPieceUnfit[] = "Snapdump data returned by the controller is not valid.";

// The last library command sent failed with status (its answer is unfit for
// the reason given); returns status.
uint32_t failUnfitAnswer(uint32_t status, const std::string& reason);
