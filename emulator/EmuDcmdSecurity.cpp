// Security keys, diagnostic buffers and the event log, component images, topology and the trace dump commands.
#include "emulator/EmuDcmd.h"

namespace vt8emu {

void addSecurityDcmds(DcmdTable&) {}

}  // namespace vt8emu
