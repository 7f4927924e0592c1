// What a library command asks for, in words and as a value: the words name
// a read that failed in a view's status block ("the drive information
// (0x02010000)"); the value tells one request from another, so that a read
// sent again and answered is known for the one that failed.
#pragma once

#include <cstdint>
#include <string>

#include "transport/Vt8ResponseData.h"

struct LibCmdParam;

std::string readName(const LibCmdParam* packet);
std::uint64_t requestKey(const LibCmdParam* packet);

// Whether a failed answer to this command means "this controller does not
// have it" to the views that read it: such an answer is no failed read.
// tests/read-sweep/allowances.json lists the same answers with the views
// that read them so.
bool answersUnsupported(const LibCmdParam* packet, StatusOrigin origin, std::int32_t code);
