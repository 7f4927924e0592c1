// Snapdump, energy pack, SAS PHY and PCIe lane, platform security and drive performance monitoring commands.
#include "emulator/EmuDcmd.h"

namespace vt8emu {

void addCtrlFeatureDcmds(DcmdTable&) {}

}  // namespace vt8emu
