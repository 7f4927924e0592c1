// "/cx/ex/sx resume rebuild|current|replacedrive": continues the suspended
// background operation of every addressed drive.
#include "commands/drive/DriveOpSuspendResume.h"

namespace {

// Resumes suspended drive operations purely by supplying its base with data: ids, controller type,
// texts and the PhysicalDevice methods to call.
class DriveOpResumeCp : public SuspendResumeProcessor<DriveOpResumeCp> {
public:
    static constexpr const char* kLogName = "ResumeDrvOps";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_RESUME_DRV_OPERATION};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID};
    // Texts and methods both run rebuild, current, copyback; keep the two orders the same.
    static constexpr SuspendResumeWords kWords = {
        20884, 20819, 20821, 20822, "ResumeDrvOps",
        "Resuming rebuild", "Resuming current operation", "Resuming copyback",
        &PhysicalDevice::resumeRebuild, &PhysicalDevice::resumeCurrent, &PhysicalDevice::resumeCopyback};
};

}  // namespace

VT_PROCESSOR(DriveOpResumeCp)
