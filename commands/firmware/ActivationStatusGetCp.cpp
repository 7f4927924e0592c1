// "/cx get activation status": whether a firmware download is in progress,
// whether downloaded component images wait for activation and how, the
// dirty share of the write cache, and the component versions the
// controller runs now.
#include <string>

#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "controller/Controller.h"
#include "controller/ControllerId.h"
#include "datamgr/CtrlDataManager.h"
#include "output/DebugLog.h"

namespace {

class ActivationStatusGetCp : public Processor<ActivationStatusGetCp> {
public:
    static constexpr const char* kLogName = "CtrlGetStatusCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_CTRL_GET_STATUS};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID, CTRL_TYPE_HBA};

    static std::string getLegend()
    {
        return "Cache Dirty - Percentage of the write cache that is dirty (0 to 100)\n"
               "Pending Count - Number of Component Images that have been downloaded and require activation\n";
    }

    static void fillStatusFailureRow(int code, const std::string& operation, json::Object& row,
                                     const std::string& errorType, const std::string& message)
    {
        fillFailureRow(row, "Operation", operation, code, errorType, message);
    }

protected:
    int run(CpController* controller, CmdObject*) override
    {
        if (TriModeCtrlId* id = triModeId(controller))
            debugLog(3, "CtrlGetStatusCp::process - working state:%u", id->getWorkingState());
        CtrlDataManager* manager = ctrlData(controller);
        json::Array rows;
        const int status = manager != nullptr ? manager->getActivationStatus(rows) : -1;
        if (status != 0) {
            std::string description;
            getfwerrordescription(status, description, *m_errorType);
            json::Object row;
            fillStatusFailureRow(status, "Activation Status", row, *m_errorType, description);
            m_detailedRows->pushBack(row);
            return handleOutput(status, description);
        }
        (*m_responseObject)["Activation Status Information"] = rows;
        // The versions it could read are shown whatever it could not read;
        // a failed read fails the view and is named in its status block.
        json::Object versions;
        const int code = static_cast<int>(manager->getVersion(versions));
        if (!versions.empty())
            (*m_responseObject)["Current Component Version Information"] = versions;
        (*m_responseObject)["Legacy Message"] = json::String(getLegend());
        handleOutput(0, std::string());
        return code;
    }
};

}  // namespace

VT_PROCESSOR(ActivationStatusGetCp)
