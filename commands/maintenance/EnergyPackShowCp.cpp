// "/cx/ep show [all]": the energy pack's status, and with "all" its learn
// properties and vital product data.
#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "commands/maintenance/EnergyPackView.h"
#include "controller/Controller.h"
#include "controller/ControllerId.h"

namespace {

class EnergyPackShowCp : public Processor<EnergyPackShowCp> {
public:
    static constexpr const char* kLogName = "SwEPackCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_CTRL_EPACKINFO};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID, CTRL_TYPE_HBA};

protected:
    int run(CpController* controller, CmdObject* cmd) override
    {
        Controller* ctl = controller->getController();
        // The OEM id is available only from this kind of controller id. With no controller object
        // or another kind of id the pointer is null, and 0 is passed instead, which selects the
        // ordinary tables.
        TriModeCtrlId* id = ctl ? dynamic_cast<TriModeCtrlId*>(ctl->getControllerId()) : nullptr;
        KeyValueFinder options(cmd->getKeyValueList());
        EnergyPackView view;
        // The view fills the shared result and does any printing itself, so its code is returned
        // as it is, without another handleOutput here.
        return view.run(ctrlData(controller), id ? id->getOemId() : 0, options.find(TOKEN_ALL) != nullptr);
    }
};

}  // namespace

VT_PROCESSOR(EnergyPackShowCp)
