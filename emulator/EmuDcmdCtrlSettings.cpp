// Controller settings and maintenance, patrol read and consistency check, auto-configuration, controller diagnostics and the remaining controller-function commands.
#include "emulator/EmuDcmd.h"

namespace vt8emu {

void addCtrlSettingsDcmds(DcmdTable&) {}

}  // namespace vt8emu
