// Helpers for the storage library tests: running a scenario in a child
// process (the library and the emulator keep process-wide state), checks
// usable inside such a child, and packet builders.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tests/support/TestSupport.h"
#include <vector>

#include "storagelib/Vt8Lib.h"
#include "storagelib/platform/Vt8Platform.h"

namespace libtest {

using ChildResult = vttest::ChildResult;

// Runs body in a forked child with its working directory set to cwd (when
// given); the child's checks report on stderr. Exit code 0 means all passed.
ChildResult inChild(const std::string& cwd, const std::function<void()>& body);

int& childFailures();

#define LT_CHECK_EQ(a, b)                                                                                  \
    do {                                                                                                   \
        unsigned long long va_ = static_cast<unsigned long long>(a);                                       \
        unsigned long long vb_ = static_cast<unsigned long long>(b);                                       \
        if (va_ != vb_) {                                                                                  \
            std::fprintf(stderr, "%s:%d: %s == %s failed: 0x%llx vs 0x%llx\n", __FILE__, __LINE__, #a, #b, \
                         va_, vb_);                                                                        \
            ++libtest::childFailures();                                                                    \
        }                                                                                                  \
    } while (0)

#define LT_CHECK(c)                                                                  \
    do {                                                                             \
        if (!(c)) {                                                                  \
            std::fprintf(stderr, "%s:%d: %s failed\n", __FILE__, __LINE__, #c);     \
            ++libtest::childFailures();                                              \
        }                                                                            \
    } while (0)

// A zeroed library packet with n descriptors, freed with the object.
class Packet {
public:
    Packet(uint8_t type, uint16_t cmd, uint32_t numBufs, uint32_t ctrlId = 0);
    LibCmdParam* get() { return reinterpret_cast<LibCmdParam*>(bytes_.data()); }
    LibCmdParam* operator->() { return get(); }
    void buf(uint32_t i, void* p, uint32_t length, uint32_t flags);
    VT8_CMD_RSP_T& rsp() { return get()->cmdRsp; }
    uint32_t bufStatus(uint32_t i) { return rsp().dataBufStatus.dataBuffer[i].status & 7; }
    uint32_t bufLength(uint32_t i) { return rsp().dataBufStatus.dataBuffer[i].length; }

private:
    std::vector<uint8_t> bytes_;
};

// initLib (utility type 1, print strings built) with a list buffer.
uint32_t initLibrary(std::vector<uint8_t>& list);
void exitLibrary();

// The library on the platform given, with one controller (id 0, an MPI
// driver) reached through bsg node 0, whose file descriptor is 300.
void useOneBsgController(const Vt8Platform* platform);

// A DCMD record for 2/0x202.
VT8_DCMD_PASSTHRU_T dcmdRecord(uint32_t opcode);

std::string readText(const std::string& path);
void writeText(const std::string& path, const std::string& text);

}  // namespace libtest
