// "/cx reset": resets the controller without a reboot of the host, unless
// the controller's property that disables online controller reset is set.
#include <string>

#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "datamgr/CtrlDataManager.h"
#include "output/ResultCatalogue.h"

namespace {

// Reads the controller's online reset state first and issues the restart only if that state
// permits it. A failed read, an unpopulated property, a value of 1 or a failed restart each fills
// one detailed row and ends with a nonzero status. A successful restart returns early with a
// catalogue message and no row.
constexpr int kMsgResetSuccessful = 20622;
const char kOperation[] = "Controller Reset";

class CtrlResetCp : public Processor<CtrlResetCp> {
public:
    static constexpr const char* kLogName = "CtrlRestartCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_CTRL_RESTART};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID, CTRL_TYPE_HBA};

    // Leaves the row untouched when status is 0, so a row gains members only for a failure.
    static void fillOperationRow(int status, const std::string& operation, json::Object& row,
                                 const std::string& errorType, const std::string& message)
    {
        if (status != 0)
            fillFailureRow(row, "Ctrl_Oper", operation, status, errorType, message);
    }

protected:
    int run(CpController* controller, CmdObject*) override
    {
        CtrlDataManager* manager = ctrlData(controller);
        std::string description;
        uint32_t value = 0;
        uint8_t populated = 0, modifiable = 0;
        // A null manager becomes -1, which takes the error branch below, so the later restart call
        // can rely on a non-null manager.
        int result = manager != nullptr ? static_cast<int>(manager->getAllOnlineCtrlResetState(&value, &populated,
                                                                                                  &modifiable))
                                        : -1;
        json::Object row;
        if (result != 0) {
            getfwerrordescription(result, description, *m_errorType);
            fillOperationRow(result, kOperation, row, *m_errorType, description);
        } else if (populated == 0) {
            fillOperationRow(-1, kOperation, row, "CLI", "Unavailable");
            // The read succeeded, so result is still 0 here; without this the refusal would be
            // reported as success.
            result = -1;
        } else if (value == 1) {
            fillOperationRow(-1, kOperation, row, "CLI", "Controller Reset is not allowed");
            result = -1;
        } else {
            result = static_cast<int>(manager->issueCtrlRestart());
            if (result == 0)
                return handleOutput(0, catalogueMessage(kMsgResetSuccessful));
            getfwerrordescription(result, description, *m_errorType);
            fillOperationRow(result, kOperation, row, *m_errorType, description);
        }
        m_detailedRows->pushBack(row);
        // After either refusal description is still empty, and the reason stands only in the row.
        return handleOutput(result, description);
    }
};

}  // namespace

VT_PROCESSOR(CtrlResetCp)
