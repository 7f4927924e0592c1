// Kept apart from the rest of SystemLinux: the pause belongs to the storage
// library's platform seam, which the emulator can make instant.
#include "output/os/System.h"
#include "storagelib/platform/Vt8Platform.h"

void SystemLinux::sleep(int seconds) {
    if (seconds <= 0) return;
    vt8Platform().sleepSeconds(static_cast<unsigned>(seconds));
}
