// MPI 3 requests as the emulated driver hands them to the firmware: the
// request message and its buffers in list order.
#pragma once

#include "emulator/EmuState.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vt8emu {

struct MpiBuffer {
    uint8_t type = 0;          // buffer-entry type of the list
    uint32_t length = 0;
    uint8_t* data = nullptr;   // in-buffers: the area to write; out: the bytes sent
    // In-buffers: the bytes at the end that the firmware left unfilled (a
    // short transfer), which the driver reports as its residual.
    uint32_t unfilled = 0;
};

struct MpiRequest {
    size_t index = 0;          // controller (file order)
    int node = 0;              // bsg node number
    const uint8_t* message = nullptr;
    size_t messageLength = 0;
    uint16_t timeout = 0;
    std::vector<MpiBuffer> buffers;   // without the request message itself
};

// Answers one request. Returns 0, or the errno the ioctl fails with.
int answerMpi(MpiRequest& req);

// Reply helpers for the handlers of other files: a status descriptor, a
// whole reply frame, the first buffer of a type (null when none).
void mpiStatusReply(MpiBuffer* reply, uint16_t iocStatus, uint32_t logInfo);
void mpiFrameReply(MpiBuffer* reply, const uint8_t* frame, size_t frameLength);
MpiBuffer* mpiFirstBuffer(MpiRequest& req, uint8_t type);
// Answers a request with the whole answer a fault gives, when it gives one
// ("reply", the reply frame in hex, and "data", the data-in buffers' bytes
// in order): true when it did.
bool mpiWholeAnswer(MpiRequest& req, const json& fault);
// The firmware clock in milliseconds since 1970.
uint64_t firmwareClockMs(size_t index);

// Answers one driver command. `in`/`out` may be null. Returns 0 or an errno.
int answerDriverCommand(size_t index, int node, uint8_t opcode, uint8_t* in, size_t inLength, const uint8_t* out,
                        size_t outLength);

}  // namespace vt8emu
