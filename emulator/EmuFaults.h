// Fault injection: the state file may tell a controller to answer a given
// firmware management opcode, MPI function, persistent-event-log action or
// driver command with an errno, an IOCStatus, a PEL status, a firmware status
// or an adapter state, once or every time.
#pragma once

#include "emulator/EmuState.h"

#include <cstdint>
#include <functional>

namespace vt8emu {

// A configuration-page fault names its page as type << 8 | number
// ("configPage": "0x0200" is IOC Page 0, "0x000A" IO Unit Page 10).
enum class FaultKind { Dcmd, MpiFunction, DriverCommand, ConfigPage, PelAction };

struct FaultAnswer {
    bool hit = false;
    int err = 0;                 // errno for the ioctl, 0 none
    bool errnoGiven = false;     // the fault names its errno itself
    bool hasIocStatus = false;
    uint16_t iocStatus = 0;
    uint32_t iocLogInfo = 0;
    bool hasFwStatus = false;
    uint16_t fwStatus = 0;
    uint32_t fwExt0 = 0;         // low 16 bits extended status, byte 2 reason code
    uint32_t fwExt1 = 0;
    int adapterState = -1;       // adapter state the driver reports, -1 none
    bool hasPelStatus = false;   // persistent event log: the reply's PELogStatus
    uint16_t pelStatus = 0;
    std::string describe;        // for the request log
    json raw;                    // the fault as the state file gives it
};

// Finds the fault that applies to this request of controller `index`; a
// one-shot fault is removed from the saved state as it is taken.
// A fault may be narrowed by members named in `facts` (the snapdump id of a
// piece request, a configuration page's type and number, a diagnostic
// buffer's type): it then applies only when each equals the request's.
FaultAnswer takeFault(size_t index, FaultKind kind, uint32_t code, const json& facts = json::object());
// Whether the controller lists any fault at all: callers check it before
// they build the facts of a request, which no fault could then use.
bool faultsListed(size_t index);

// Finds the first fault of controller `index` that names a device and that
// `match` accepts; a one-shot fault is removed as it is taken.
FaultAnswer takeDeviceFault(size_t index, const std::function<bool(const json& fault)>& match);

// Finds the first fault of controller `index` that names the expander of SAS
// address `sasAddress` and fits SMP function `function` (a fault without
// "smpFunction" fits every one); a one-shot fault is removed as it is
// taken. The answer's `raw` holds the fault ("smpResult").
FaultAnswer takeExpanderFault(size_t index, uint64_t sasAddress, uint8_t function);

// Checks a device fault's own members (defined with the emulated devices).
void checkDeviceFault(const json& fault, const std::string& where);

// The adapter state the driver reports for a controller: the state file's,
// or the one an adapter-state fault set for the request being answered.
int adapterState(size_t index);
// Forgets an adapter state set by a fault (the next request starts afresh).
void clearFaultAdapterState(size_t index);

// Checks the "faults" array of one controller (fatal on error).
void checkFaults(const json& ctrl, const std::string& where);

}  // namespace vt8emu
