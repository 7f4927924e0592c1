/*
 * Collects nothing for an enclosure and reports 0, meaning no failure.
 */
#include "commands/system/OtcEnclosureSteps.h"

uint32_t collectEnclosureDiagnostics(const OtcEnclosureStep&)
{
    return 0;
}
