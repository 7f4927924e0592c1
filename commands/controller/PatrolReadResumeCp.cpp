// "/cx resume pr|patrolread".
#include "commands/controller/PatrolReadControlCp.h"

namespace {

class PatrolReadResumeCp : public PatrolReadControlCp<PatrolReadResumeCp> {
public:
    static constexpr const char* kLogName = "ResCtrP";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_CTRL_RESUME};
    static constexpr PatrolReadControl kControl = {nullptr, 20886, &CtrlDataManager::Resume, true, 20884, false, 0, "Resume patrolread failed."};
};

}  // namespace

VT_PROCESSOR(PatrolReadResumeCp)
