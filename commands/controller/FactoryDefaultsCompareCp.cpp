// "/cx compare factory defaults" shows, side by side, the current value and
// the factory default of every controller property that differs from its
// default, and the default virtual-drive policies per drive type. Nothing is
// changed on the controller.
#include <string>

#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "datamgr/CtrlDataManager.h"

namespace {

constexpr char kOperation[] = "Compare Factory defaults";

class FactoryDefaultsCompareCp : public Processor<FactoryDefaultsCompareCp> {
public:
    static constexpr const char* kLogName = "CmpCtPrCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_CTRL_COMPARE};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID, CTRL_TYPE_HBA};

protected:
    int run(CpController* controller, CmdObject*) override
    {
        CtrlDataManager* manager = ctrlData(controller);
        if (manager == nullptr)
            return handleOutput(-1, kOperation);
        const int status = manager->getDefaultCtrlProps(*m_responseObject);
        if (status != 0) {
            std::string description, errorType;
            getfwerrordescription(status, description, errorType);
            json::Object row;
            fillFailureRow(row, "Ctrl_Oper", "Compare Controller Properties", status, errorType, description);
            m_detailedRows->pushBack(row);
        }
        return handleOutput(status, kOperation);
    }
};

}  // namespace

VT_PROCESSOR(FactoryDefaultsCompareCp)
