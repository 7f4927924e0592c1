// Fills the command-processor registry, once, in the fixed order of the
// processor classes. A command whose class is not part of the program has
// no creator: its controller object answers "Un-supported command.".
#include "frontend/CpRegistry.h"

#include "commands/AppVersionCp.h"

namespace {

int registrationPending = 1;

void buildSubRegistrations()
{
    // Further processor classes register here, in table order, as
    // CpSubRegistration<X>().
}

}  // namespace

void registerCommandProcessors()
{
    if (registrationPending == 0)
        return;
    registrationPending = 0;
    CpRegistration<AppVersionCp>();
    buildSubRegistrations();
}
