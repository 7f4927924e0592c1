// "/cx start pr|patrolread".
#include "commands/controller/PrControlCp.h"

namespace {

// As with the stop command, the class adds no code of its own, just the constants for its
// PrControlCp base.
class StrtCtrP : public PrControlCp<StrtCtrP> {
public:
    static constexpr const char* kName = "StrtCtrP";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_CTRL_START};
    static constexpr PrControl kControl = {"Start Patrol Read", 0, &CtrlDataManager::startPr, false, 0, false, 20887, nullptr};
};

}  // namespace

VT_PROCESSOR(StrtCtrP)
