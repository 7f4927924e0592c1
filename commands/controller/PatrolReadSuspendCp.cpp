// "/cx suspend pr|patrolread".
#include "commands/controller/PatrolReadControlCp.h"

namespace {

class PatrolReadSuspendCp : public PatrolReadControlCp<PatrolReadSuspendCp> {
public:
    static constexpr const char* kLogName = "SusCtrP";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_CTRL_SUSPEND};
    static constexpr PatrolReadControl kControl = {nullptr, 20885, &CtrlDataManager::Pause, true, 20883, false, 20889, nullptr};
};

}  // namespace

VT_PROCESSOR(PatrolReadSuspendCp)
