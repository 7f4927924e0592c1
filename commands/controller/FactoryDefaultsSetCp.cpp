// "/cx set factory defaults" restores the controller's settings to their
// factory defaults. A restore the firmware answers with a reboot, reset or
// halt notice is done: the notice is shown with the success.
#include <string>

#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "datamgr/CtrlDataManager.h"
#include "facade/VantorumFacade.h"
#include "output/ResultCatalogue.h"

namespace {

constexpr int kMsgNotSupported = 0x101A;
constexpr int kMsgDone = 0x1047;
constexpr char kProp[] = "Factory Defaults";

// Restores the defaults in two steps: it asks whether the controller supports the operation, and
// only then sends the restore. Apart from the missing controller and the plain success, which
// return early, every outcome fills the same row and leaves through the common exit.
class FactoryDefaultsSetCp : public Processor<FactoryDefaultsSetCp> {
public:
    static constexpr const char* kLogName = "StFactCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_FACTORY_DEFAULTS};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID, CTRL_TYPE_HBA};

protected:
    int run(CpController* controller, CmdObject*) override
    {
        CtrlDataManager* manager = ctrlData(controller);
        if (manager == nullptr)
            return handleOutput(-1, std::string());
        json::Object row;
        std::string description;
        std::string errorType;
        bool supported = false;
        int status = static_cast<int>(manager->isFactoryDefaultsSetSupported(supported));
        if (status != 0) {
            getfwerrordescription(status, description, errorType);
            fillPropResultRow(status, kProp, description, row, errorType);
        } else if (!supported) {
            // The support query itself succeeded with 0, so the status has to be changed here, or
            // an unsupported restore would be returned as success.
            status = -1;
            fillPropResultRow(status, kProp, catalogueMessage(kMsgNotSupported), row, "CLI");
        } else {
            status = static_cast<int>(manager->setFactoryDefaults());
            if (status == 0)
                return handleOutput(0, catalogueMessage(kMsgDone));
            // Asked directly after the restore, with its unchanged status, before another firmware
            // command can come between.
            const bool notice = VantorumFacade::lastStatusIsNotice(status, KV8_DCMD_FACTORY_DEFAULTS);
            getfwerrordescription(status, description, errorType);
            if (notice) {
                // The text was looked up with the original status just above. Clearing the status
                // before that lookup would lose the notice.
                status = 0;
                fillPropResultRow(0, kProp, description, row, std::string());
                // Set only for a notice, the one success here whose row holds text that the
                // administrator needs to see.
                showDetailsAlways = true;
            } else {
                fillPropResultRow(status, kProp, description, row, errorType);
            }
        }
        // Reached by the failed query, the unsupported case, the notice and the failed restore, so
        // each adds exactly one row.
        m_detailedRows->pushBack(row);
        return handleOutput(status, std::string());
    }
};

}  // namespace

VT_PROCESSOR(FactoryDefaultsSetCp)
