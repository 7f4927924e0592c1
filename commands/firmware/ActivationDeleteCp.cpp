// "/cx delete activation offline": cancels an offline firmware activation
// that a download left pending on the controller.
#include <string>

#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "controller/Controller.h"
#include "controller/ControllerId.h"
#include "datamgr/CtrlDataManager.h"
#include "output/DebugLog.h"

namespace {

// Makes a single manager call and reports it in one of two shapes: a plain success line, or a
// failure row under "Activation" in the response object.
class ActivationDeleteCp : public Processor<ActivationDeleteCp> {
public:
    static constexpr const char* kLogName = "DelCtrlActivationCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_CTRL_DELETE_OFFLINE_ACTIVATION};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID, CTRL_TYPE_HBA};

protected:
    int run(CpController* controller, CmdObject*) override
    {
        if (TriModeCtrlId* id = triModeId(controller))
            debugLog(3, "DelCtrlActivationCp::process - working state:%u", id->getWorkingState());
        CtrlDataManager* manager = ctrlData(controller);
        // A missing manager becomes -1 and takes the same failure path as a refused request, so
        // there is one place that builds the row.
        const int code = manager != nullptr ? manager->deleteOfflineActivation() : -1;
        if (code == 0)
            return handleOutput(0, "Offline activation cancelled successfully");
        std::string description;
        // This call also fills *m_errorType, which the row below reads, so it has to come first.
        getfwerrordescription(code, description, *m_errorType);
        json::Object row;
        fillPropResultRow(code, "Delete Offline Activation", description, row, *m_errorType);
        json::Array rows;
        rows.pushBack(row);
        (*m_responseObject)["Activation"] = rows;
        // The message is left empty because the description is already in the row.
        return handleOutput(code, std::string());
    }
};

}  // namespace

VT_PROCESSOR(ActivationDeleteCp)
