// The thing log's reads.
#include "storagelib/Vt8Internal.h"

constexpr uint16_t THING_PEL_STATUS_NOT_FOUND = 1;

bool pelNoEventThere(const Reply& r)
{
    return r.PELogStatus == THING_PEL_STATUS_NOT_FOUND;
}

// Status 1 becomes 0, so an empty log reads as success; another status, such as 3, passes through.
uint32_t readThings(LibCmdParam* plcp, const Reply& r)
{
    return pelNoEventThere(r) ? 0 : r.PELogStatus;
}

uint32_t pelGetThingLog(LibCmdParam* plcp)
{
    Reply r = ask(plcp);
    return readThings(plcp, r);
}

// Returns the raw status, so 1 stays 1.
uint32_t pelGetThingSequence(LibCmdParam* plcp)
{
    Reply r = ask(plcp);
    return r.PELogStatus;
}
