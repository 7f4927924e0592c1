// "/cx/ex/sx suspend rebuild|current|replacedrive": pauses the background
// operation of every addressed drive.
#include "commands/drive/DriveOpSuspendResume.h"

namespace {

// Supplies the words, message numbers and drive calls of the pause; the base class holds the whole
// run and reads them from kWords.
class DriveOpSuspendCp : public SuspendResumeProcessor<DriveOpSuspendCp> {
public:
    static constexpr const char* kLogName = "PauseDrvOps";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_PAUSE_DRV_OPERATION};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID};
    // The values are matched to SuspendResumeWords by position, so two message numbers in the
    // wrong order would still compile.
    static constexpr SuspendResumeWords kWords = {
        20883, 20813, 20815, 20816, "PauseDrvOps",
        "Suspending rebuild", "Suspending current operation", "Suspending copyback",
        &PhysicalDevice::suspendRebuild, &PhysicalDevice::suspendCurrent, &PhysicalDevice::suspendCopyback};
};

}  // namespace

VT_PROCESSOR(DriveOpSuspendCp)
