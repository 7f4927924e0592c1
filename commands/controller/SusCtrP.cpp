// "/cx suspend pr|patrolread".
#include "commands/controller/PrControlCp.h"

namespace {

class SusCtrP : public PrControlCp<SusCtrP> {
public:
    static constexpr const char* kName = "SusCtrP";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_CTRL_SUSPEND};
    // Differs from start and stop by a null text, a nonzero second value and a true fourth one.
    static constexpr PrControl kControl = {nullptr, 20885, &CtrlDataManager::Pause, true, 20883, false, 20889, nullptr};
};

}  // namespace

VT_PROCESSOR(SusCtrP)
