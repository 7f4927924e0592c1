// "/cx/ex/sx suspend rebuild|current|replacedrive": pauses the background
// operation of every addressed drive.
#include "commands/drive/SuspendResume.h"

namespace {

// Supplies only constants; the control flow is inherited from SuspendResumeProcessor, which gets
// this class as its template argument.
class PauseDrvOps : public SuspendResumeProcessor<PauseDrvOps> {
public:
    static constexpr const char* kName = "PauseDrvOps";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_PAUSE_DRV_OPERATION};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID};
    // Filled by position, so order is binding: the three texts and the three member functions both
    // run rebuild, current, copyback. Swapping one pair alone would announce one operation and
    // suspend another.
    static constexpr SuspendResumeWords kWords = {
        20883, 20813, 20815, 20816, "PauseDrvOps",
        "Suspending rebuild", "Suspending current operation", "Suspending copyback",
        &PhysicalDevice::suspendRebuild, &PhysicalDevice::suspendCurrent, &PhysicalDevice::suspendCopyback};
};

}  // namespace

VT_PROCESSOR(PauseDrvOps)
