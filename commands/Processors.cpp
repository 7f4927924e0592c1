/*
 * Registers every listed processor once by expanding one list twice, first as declarations, then
 * as calls in list order.
 */
#include "commands/Processors.h"

#define VT_PROCESSOR(X) void registerProcessor_##X();
#include "commands/Processors.def"
#undef VT_PROCESSOR

void registerCommandProcessors()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
#define VT_PROCESSOR(X) registerProcessor_##X();
#include "commands/Processors.def"
#undef VT_PROCESSOR
}
