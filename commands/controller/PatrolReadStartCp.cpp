// "/cx start pr|patrolread".
#include "commands/controller/PatrolReadControlCp.h"

namespace {

class PatrolReadStartCp : public PatrolReadControlCp<PatrolReadStartCp> {
public:
    static constexpr const char* kLogName = "StrtCtrP";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_CTRL_START};
    static constexpr PatrolReadControl kControl = {"Start Patrol Read", 0, &CtrlDataManager::startPr, false, 0, false, 20887, nullptr};
};

}  // namespace

VT_PROCESSOR(PatrolReadStartCp)
