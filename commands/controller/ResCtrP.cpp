// "/cx resume pr|patrolread".
#include "commands/controller/PrControlCp.h"

namespace {

// All the behaviour comes from PrControlCp, which takes this class as its template argument; the
// class supplies only names, ids and kControl.
class ResCtrP : public PrControlCp<ResCtrP> {
public:
    static constexpr const char* kName = "ResCtrP";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_CTRL_RESUME};
    static constexpr PrControl kControl = {nullptr, 20886, &CtrlDataManager::Resume, true, 20884, false, 0, "Resume patrolread failed."};
};

}  // namespace

VT_PROCESSOR(ResCtrP)
