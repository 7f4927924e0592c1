// False claims a firmware answer or an expander's SMP response may make
// about what it carries: the members of a fault that let the command run as
// usual and then change what its answer says of itself (README, "Faults").
//
//   dcmd faults:     arrayCount, arrayElement, arrayPlaced, arrayType,
//                    transfer, bitmapBits (with bitmapBuffer)
//   pelAction faults: transfer (the event log list of a get-log request)
//   expander faults: smpResponseLength, smpDwords
#pragma once

#include "emulator/EmuDcmd.h"
#include "emulator/EmuState.h"

#include <string>
#include <vector>

namespace vt8emu {

// Checks the claims of a dcmd fault (fatal on error); whether it makes one.
bool checkDcmdClaims(const json& fault, const std::string& where);
// Whether a fault makes a claim about a dcmd's answer.
bool makesDcmdClaim(const json& fault);
// Changes the answer of a command that succeeded as the fault claims: every
// array answered (a data-in buffer under an array's header) claims the
// fault's count, element size, placed count and header type; every bitmap
// answered (or the one in the fault's bitmapBuffer) claims the fault's
// count of valid bits; every data-in buffer that received bytes reports
// the fault's transfer, and the bytes past it do not arrive.
void applyDcmdClaims(const json& fault, std::vector<DcmdBuffer>& buffers);
// What arrives of a persistent event log list of `written` bytes under a
// pelAction fault's transfer: one byte short of it, its 8-byte header only,
// or all of it.
uint32_t pelListTransfer(const json& fault, uint32_t written);
// The answer as the request log tells it: "transfers", the length each
// buffer reports (library index 1 on), "arrays", the header of each array
// answered, and "bitmaps", the count and buffer length of each bitmap.
void logDcmdAnswer(const std::vector<DcmdBuffer>& buffers, json& log);

// Checks the claims of an expander fault; whether it makes one.
bool checkSmpClaims(const json& fault, const std::string& where);
// Changes the expander's response frame (without its CRC) as the fault
// claims.
void applySmpClaims(const json& fault, Bytes& frame);

}  // namespace vt8emu
