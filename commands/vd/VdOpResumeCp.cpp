// "/cx/vx resume current|cc|bgi|init": continues a suspended background
// operation of each addressed virtual drive.
#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "commands/vd/VdOpSuspendResume.h"

namespace {

// The false picks the resume methods in runSuspendResume. Both text arrays are indexed by
// operation word, 0 current, 1 cc, 2 bgi, 3 init, so a text moved to another slot would be shown
// for the wrong operation.
const vdcmd::SuspendResumeTexts kTexts = {
    "ResumeVdOpCp",
    false,
    "Resume of background operations is not Supported.",
    {"Failed to resume CURRENT operation", "Failed to Resume CC", "Failed to resume BGI", "Failed to resume INIT"},
    {"Resume CURRENT [STR_VD_OBJ] operation Success", "Resume CC Operation Success", "Resume BGI Operation Success",
     "Resume INIT Operation Success"},
};

class VdOpResumeCp : public Processor<VdOpResumeCp> {
public:
    static constexpr const char* kLogName = "ResumeVdOpCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_RESUME_VD_OPERATION};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID};

protected:
    int run(CpController* controller, CmdObject* cmd) override
    {
        // The shared run appends to this processor's own rows and error type, which is why both
        // are handed over by reference.
        return vdcmd::runSuspendResume(*this, *m_detailedRows, *m_errorType, controller, cmd, kTexts);
    }
};

}  // namespace

VT_PROCESSOR(VdOpResumeCp)
