// Configuration and virtual-drive information, configuration changes and virtual-drive operations, and foreign configurations.
#include "emulator/EmuDcmd.h"

namespace vt8emu {

void addConfigDcmds(DcmdTable&) {}

}  // namespace vt8emu
