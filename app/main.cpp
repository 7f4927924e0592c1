// The executables' entry: makes sure the standard descriptors are open
// before anything else is and that a file over the size limit fails as a
// write instead of ending the run, installs the emulated driver and
// firmware into the storage library's platform seam when they are compiled
// in, then runs the command line.
#include "frontend/ProgramEntry.h"
#include "output/Output.h"
#include "output/os/PendingFiles.h"
#include "storagelib/platform/Vt8Platform.h"

#ifdef VT8_WITH_EMULATOR
#include "emulator/EmulatorPlatform.h"
#endif

int main(int argc, char** argv)
{
    guardStandardDescriptors();
    pendingfiles::failWritesPastTheSizeLimit();
#ifdef VT8_WITH_EMULATOR
    vt8SetPlatformProvider(&vt8EmulatorWhenRequested);
#endif
    return ProgramEntry::main(argc, argv);
}
