// "/cx stop pr|patrolread".
#include "commands/controller/PatrolReadControlCp.h"

namespace {

class PatrolReadStopCp : public PatrolReadControlCp<PatrolReadStopCp> {
public:
    static constexpr const char* kLogName = "StopCtrP";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_CTRL_STOP};
    static constexpr PatrolReadControl kControl = {"Stop Patrol Read", 0, &CtrlDataManager::stopPr, false, 0, true, 0, nullptr};
};

}  // namespace

VT_PROCESSOR(PatrolReadStopCp)
