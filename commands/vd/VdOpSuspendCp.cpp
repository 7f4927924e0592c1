// "/cx/vx suspend current|cc|bgi|init": pauses a background operation of
// each addressed virtual drive.
#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "commands/vd/VdOpSuspendResume.h"

namespace {

// The true picks the suspend methods. notSupported and the failure texts are printed as they
// stand, while the success texts pass through catalogueSubstitute, so an [STR_...] placeholder
// belongs in a success text alone.
const vdcmd::SuspendResumeTexts kTexts = {
    "SuspendVdOpCp",
    true,
    "Suspend of background operations is not Supported.",
    {"Failed to Suspend CURRENT operation.", "Failed to Suspend CC", "Failed to Suspend BGI", "Failed to Suspend INIT"},
    {"Suspend CURRENT Operation Success", "Suspend CC Operation Success", "Suspend BGI Operation Success",
     "Suspend INIT Operation Success"},
};

class VdOpSuspendCp : public Processor<VdOpSuspendCp> {
public:
    static constexpr const char* kLogName = "SuspendVdOpCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_SUSPEND_VD_OPERATION};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID};

protected:
    int run(CpController* controller, CmdObject* cmd) override
    {
        // Nothing is decided here: the result of the shared run, 0 or -1 once the drives have been
        // worked through, becomes the command's.
        return vdcmd::runSuspendResume(*this, *m_detailedRows, *m_errorType, controller, cmd, kTexts);
    }
};

}  // namespace

VT_PROCESSOR(VdOpSuspendCp)
