// A recording stand-in for the storage library entry and a small scripted
// firmware behind it, so the transport and the explorer run without the
// real library.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "storagelib/abi/Vt8LibTypes.h"

namespace fake {

struct Call {
    uint8_t cmdType = 0;
    uint16_t cmd = 0;
    uint32_t ctrlId = 0;
    uint32_t opcode = 0;          // DCMD opcode when cmd is 2/0x202
    uint32_t numDataBufElements = 0;
    uint8_t queryType = 0;        // mbox byte 0 of a DCMD
    std::vector<_VT8_DATA_BUF_T> buffers;
};

// Installs itself as the library entry for the lifetime of the object, and
// makes the command layer's pauses instant while counting them.
class Library {
public:
    Library();
    ~Library();
    std::function<uint32_t(LibCmdParam*)> handler;
    std::vector<Call> calls;
    static unsigned sleeps;
    static Library* current;
};

inline _VT8_DATA_BUF_T* descriptors(LibCmdParam* p) { return p->databuf; }
inline uint8_t* buffer(LibCmdParam* p, unsigned i) { return reinterpret_cast<uint8_t*>(p->databuf[i].u.address); }
inline VT8_DCMD_PASSTHRU_T* frame(LibCmdParam* p) { return reinterpret_cast<VT8_DCMD_PASSTHRU_T*>(buffer(p, 0)); }

// Stores status in VTStatus and returns it, as the library entry does.
inline uint32_t answer(LibCmdParam* p, uint32_t status)
{
    p->cmdRsp.VTStatus = status;
    return status;
}

// Fixed-format sense data (response code 0x70) with key, ASC and ASCQ.
inline std::vector<uint8_t> fixedSense(uint8_t key, uint8_t asc, uint8_t ascq)
{
    std::vector<uint8_t> s(18, 0);
    s[0] = 0x70;
    s[2] = key;
    s[12] = asc;
    s[13] = ascq;
    return s;
}

// Marks buffer i filled with its whole length.
void markFilled(LibCmdParam* p, unsigned i);

// A DCMD reply with a firmware status: VTStatus 0x40000004 (or 0 for status
// 1), VTExtStat 3, the eight extended bytes and the status.
uint32_t dcmdFailure(LibCmdParam* p, uint16_t fwStatus, const uint8_t ext[8]);

// One emulated controller of the scripted firmware.
struct Controller {
    uint32_t ctrlId = 0;
    uint32_t personality = 2;     // adapter mode in the list entry
    uint8_t iocState = 3;
    uint8_t bootMode = 0;
    uint16_t condition = 0;
    uint32_t listedStatus = 0;    // reasonCode[0] and [1] of the list entry
    uint32_t listedErrno = 0;
    uint16_t maxLds = 64;
    uint8_t oemId = 1;
    bool safeMode = false;
    bool multiFunction = false;
    std::string serial = "SV00001";
    uint32_t infoFailure = 0;     // DCMD status of a failing information query
    uint16_t errorBitmapBits = 0; // compatibility error bitmap
    std::vector<uint8_t> errorBitmap;
    uint16_t warningBitmapBits = 0;
    std::vector<uint8_t> warningBitmap;
    int failingQueryType = -1;    // query-list type answered with DCMD status 8
    uint32_t pciBus = 0;
    uint8_t pciDevice = 0, pciFunction = 0;
    std::string functionSerial;   // serial number in the controller-function list
    uint64_t sasAddress = 0;
};

// Serves init, controller list, controller information, query lists,
// function lists, PCI information, configuration pages and exit.
class Firmware {
public:
    std::vector<Controller> controllers;
    unsigned listEntriesAnnounced = 0;   // 0: as many as controllers
    unsigned moreOnEachInit = 0;         // announced count grows by this per init
    uint32_t initStatus = 0;
    uint32_t operator()(LibCmdParam* p);

private:
    Controller* find(uint32_t ctrlId);
    unsigned initCalls_ = 0;
};

}  // namespace fake
