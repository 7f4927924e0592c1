// Host diagnostic buffers, the terminal log and the diagnostic triggers of
// driver page 2 (see docs/ctrl-features.md).
#pragma once

#include "emulator/EmuFaults.h"
#include "emulator/EmuMpi.h"
#include "emulator/EmuRecords.h"

#include <cstddef>
#include <cstdint>

namespace vt8emu {

// The trace and firmware buffers the driver holds: the state's
// `diagBuffers`, or a trace and a firmware buffer, both resumed.
json hostDiagBufferList(const json& ctrl, const std::string& where);
// The byte at `offset` of the trace or firmware buffer of that type: the
// firmware's data, which no piece of the buffer repeats.
uint8_t hostBufferByte(uint8_t type, uint64_t offset);
// Driver command 11: `length` bytes of a buffer from an offset; EINVAL past
// its end or for a buffer the driver does not hold.
int readHostDiagBuffer(size_t index, const uint8_t* request, size_t requestLength, uint8_t* in, size_t inLength);
// Driver command 10: a released buffer is posted again.
void registerHostDiagBuffer(size_t index, uint8_t type);

// MPI functions 0x82 and 0x83.
void diagBufferManage(MpiRequest& req, const FaultAnswer& fault, json& log);
void diagBufferUpload(MpiRequest& req, const FaultAnswer& fault, json& log);

// Driver page 2 as the firmware starts with it: no trigger, room for eight.
bool buildDriverPage2(Bytes& page);

// What a fault may be narrowed to for this MPI request: the configuration
// page's type and number, the diagnostic buffer's type.
json mpiFaultFacts(const MpiRequest& req);

}  // namespace vt8emu
