/*
 * Builds the version banner from the program name and CLI version.
 */
#include "commands/system/VersionBanner.h"

#include "base/Edition.h"

std::string versionBanner()
{
    return std::string("\n      ") + programName(1) + " SAS Customization Utility Ver " + kCliVersion +
           "\n\n    All rights reserved.\n";
}
