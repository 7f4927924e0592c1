// Helpers for the emulator tests: each case runs the emulator in a child
// process of its own (the state file is loaded once per process), and
// builds the bsg packets the storage library would send.
#pragma once

#include "storagelib/abi/Mpi3.h"
#include "storagelib/abi/Mpi3Internal.h"
#include "storagelib/abi/Vt8Driver.h"
#include "storagelib/abi/Vt8LibTypes.h"
#include "storagelib/platform/Vt8Platform.h"

#include <cstdint>
#include <functional>
#include <string>

#include "tests/support/TestSupport.h"
#include <vector>

namespace emutest {

using ChildResult = vttest::ChildResult;

// Forks; the child sets VT8_EMULATOR (and VT8_EMULATOR_LOG when given),
// runs body and exits with its result. Failures inside the body are
// reported with fail(), which prints on stderr.
ChildResult inChild(const std::string& statePath, const std::string& logPath, const std::function<int()>& body);

// Counts a failed check in the child and prints it.
int& failures();
#define EMU_CHECK(cond)                                                                  \
    do {                                                                                 \
        if (!(cond)) {                                                                   \
            ++emutest::failures();                                                       \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
        }                                                                                \
    } while (0)

const Vt8Platform& emu();

// One MPI request as the library sends it on a bsg node.
struct Entry {
    uint8_t type;
    std::vector<uint8_t> data;   // out: the bytes sent; in: filled back
};

// Sends entries plus the request message through SG_IO on fd; in-areas
// start as 0xFF like the library's. Returns the ioctl result (errno kept).
int sendMpi(int fd, int node, std::vector<Entry>& entries, const std::vector<uint8_t>& message);

// A management pass-through carrying one firmware command: data buffers
// given as (type, length, bytes for out-buffers).
struct Dcmd {
    uint32_t opcode = 0;
    uint8_t mbox[32] = {};
    std::vector<Entry> data;   // databuf[1] onward
    // Results:
    Mpi3RaidMgmtResponse response{};
    std::vector<uint8_t> responseBytes;
    std::vector<uint8_t> reply;
};
int sendDcmd(int fd, int node, Dcmd& cmd);

// A driver command.
int sendDriverCommand(int fd, int node, uint8_t opcode, std::vector<uint8_t>* in, const std::vector<uint8_t>* out);

uint16_t le16(const uint8_t* p);
uint32_t le32(const uint8_t* p);
uint64_t le64(const uint8_t* p);

}  // namespace emutest
