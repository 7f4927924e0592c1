/*
 * Gives the storage tests a forked child to run a scenario in, zeroed command packets, and a
 * library setup with one controller. A failed check in the child raises a counter, and inChild
 * turns that counter into the exit code the parent test compares with 0. Packets are filled
 * through their descriptors and then handed to the library, as initLibrary and exitLibrary do.
 */
#include "tests/storagelib/StorageTestSupport.h"

#include "storagelib/Vt8Internal.h"
#include "storagelib/platform/Vt8Platform.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace libtest {

int& childFailures()
{
    // The forked child counts in its own copy, so its failures reach the parent through the exit
    // code alone.
    static int n = 0;
    return n;
}

ChildResult inChild(const std::string& cwd, const std::function<void()>& body)
{
    return vttest::runInChild([&] {
        // 90 keeps a failed chdir apart from 3, which means failed checks.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0)
            return 90;
        body();
        return childFailures() ? 3 : 0;
    });
}

// With numBufs 0 the storage still has room for one descriptor, while numDataBufElements stays 0.
Packet::Packet(uint8_t type, uint16_t cmd, uint32_t numBufs, uint32_t ctrlId)
    : bytes_(vt8LibCmdParamSize(numBufs ? numBufs : 1), 0)
{
    get()->cmdType = type;
    get()->cmd = cmd;
    get()->numDataBufElements = numBufs;
    get()->ctrlId = ctrlId;
}

void Packet::buf(uint32_t i, void* p, uint32_t length, uint32_t flags)
{
    get()->databuf[i].u.address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
    get()->databuf[i].length = length;
    get()->databuf[i].flags = flags;
}

uint32_t initLibrary(std::vector<uint8_t>& list)
{
    Packet p(VT8_CMD_TYPE_LIB, VT8_INIT_LIB, 2);
    p->smallParams[0] = 1;
    // The list is descriptor 1; descriptor 0 stays zeroed.
    p.buf(1, list.data(), static_cast<uint32_t>(list.size()), VT8_DATA_FLAG_OUT_OF_LIB);
    return ProcessLibCommand8(p.get());
}

void exitLibrary()
{
    Packet p(VT8_CMD_TYPE_LIB, VT8_EXIT_LIB, 0);
    ProcessLibCommand8(p.get());
}

void useOneBsgController(const Vt8Platform* platform)
{
    vt8SetPlatform(platform);
    // The reset comes first, or it would undo the node values set next.
    resetDriverNodes();
    gVT8Nodes.bsgOpen = 1;
    gVT8Nodes.ghBsgDeviceNode[0] = 0;
    gVT8Nodes.ghBsgKelvDev[0] = 300;
    VT8_CTRL_T rec;
    initCtrlRecord(&rec);
    rec.m_id = 0;
    rec.driverType = VT8_DRIVER_TYPE_MPI;
    addSystemCtrl(&rec);
}

VT8_DCMD_PASSTHRU_T dcmdRecord(uint32_t opcode)
{
    VT8_DCMD_PASSTHRU_T r;
    std::memset(&r, 0, sizeof r);
    r.header.info = VT8_HEADER_TYPE_SINGLE;
    r.header.availableSizeInBytes = sizeof r;
    r.opcode = opcode;
    return r;
}

std::string readText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path);
    out << text;
}

}  // namespace libtest
