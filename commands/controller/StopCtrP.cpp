// "/cx stop pr|patrolread".
#include "commands/controller/PrControlCp.h"

namespace {

// Only constants are supplied here; the class passes itself to the PrControlCp template, which can
// then use them by name.
class StopCtrP : public PrControlCp<StopCtrP> {
public:
    static constexpr const char* kName = "StopCtrP";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_CTRL_STOP};
    static constexpr PrControl kControl = {"Stop Patrol Read", 0, &CtrlDataManager::stopPr, false, 0, true, 0, nullptr};
};

}  // namespace

VT_PROCESSOR(StopCtrP)
