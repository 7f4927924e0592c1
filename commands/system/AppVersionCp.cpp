// The version banner ("v", "version"), printed as plain text whatever the
// output format.
#include "base/Edition.h"
#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "output/CtPrint.h"

#include <cstdio>

namespace {

class AppVersionCp : public Processor<AppVersionCp> {
public:
    static constexpr const char* kName = "AppVersionCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_APP_VERSION};
    static constexpr unsigned short kTypes[] = {kAnyCtrlType};
    static constexpr bool kRegisteredFirst = true;

protected:
    int run(CpController*, CmdObject*) override
    {
        char banner[512];
        std::snprintf(banner, sizeof banner,
                      "\n      %s SAS Customization Utility Ver %s\n\n"
                      "    All rights reserved.\n",
                      programName(1), kCliVersion);
        CtPrint::getInstance()->print(banner, false);
        return CP_SUCCESS;
    }
};

}  // namespace

VT_PROCESSOR(AppVersionCp)
