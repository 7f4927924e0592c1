// The version banner ("v", "version"), printed as plain text whatever the
// output format.
#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "commands/system/VersionBanner.h"
#include "output/ConsoleSink.h"

namespace {

class AppVersionCp : public Processor<AppVersionCp> {
public:
    static constexpr const char* kLogName = "AppVersionCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_APP_VERSION};
    static constexpr unsigned short kTypes[] = {kAnyCtrlType};
    static constexpr bool kRegisteredFirst = true;

protected:
    int run(CpController*, CmdObject*) override
    {
        ConsoleSink::getInstance()->print(versionBanner().c_str(), false);
        return CP_SUCCESS;
    }
};

}  // namespace

VT_PROCESSOR(AppVersionCp)
