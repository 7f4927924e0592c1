// Drive and enclosure information, drive operations and parallel drive firmware download commands.
#include "emulator/EmuDcmd.h"

namespace vt8emu {

void addDriveDcmds(DcmdTable&) {}

}  // namespace vt8emu
