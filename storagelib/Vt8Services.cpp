// Handlers of library commands this build does not serve yet: they answer
// "invalid command" (0x10000005) so that a caller sees a refusal, never a
// false success.
#include <cstring>

#include "storagelib/Vt8Internal.h"

namespace {

uint32_t notServed(LibCmdParam* plcp, const char* who)
{
    vt8DebugLog(VT8_DBG_ERROR, "%s: not served by this library build", who);
    plcp->cmdRsp.VTStatus = VT8_STATUS_INVALID_COMMAND;
    return VT8_STATUS_INVALID_COMMAND;
}

}  // namespace

