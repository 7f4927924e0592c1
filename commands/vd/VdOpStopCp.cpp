// "/cx/vx stop init|cc|bgi|erase|locate": one firmware stop per addressed
// virtual drive; whether the operation runs is left to the firmware.
#include <string>

#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "commands/vd/VdCommon.h"
#include "commands/vd/VdTargets.h"
#include "datamgr/ConfigDataManager.h"
#include "model/VirtualDisk.h"
#include "output/DebugLog.h"
#include "output/ResultCatalogue.h"

namespace {

const char kMsgNoVds[] = "No [STR_VD_OBJ]s have been configured.";
const char kMsgInvalidVd[] = "Invalid [STR_VD_OBJ] number";
const char kMsgStopDone[] = "Stop [STR_VD_OBJ] Operation Success";

// One entry per operation word. stop is a pointer to a VirtualDisk member function, so an
// operation is added by a new table entry without touching run. fallback and success are printed
// without catalogueSubstitute and therefore must not hold an [STR_...] placeholder.
struct StopOperation {
    unsigned short token;
    const char* rowName;
    const char* logLine;
    int (VirtualDisk::*stop)();
    const char* fallback;
    const char* success;
};

const StopOperation kOperations[] = {
    {TOKEN_INIT, "INIT", "StopVdOpCp::process - Calling abortInit", &VirtualDisk::abortInit, "Failed to stop Init",
     "Stop INIT Operation Success"},
    {TOKEN_CC, "CC", "StopVdOpCp::process - Calling abortCC", &VirtualDisk::abortCC, "Failed to stop CC",
     "Stop CC Operation Success"},
    {TOKEN_BGI, "BGI", "StopVdOpCp::process - Calling abortBgi", &VirtualDisk::abortBgi, "Failed to stop BGI",
     "Stop BGI Operation Success"},
    {TOKEN_ERASE, "ERASE", "StopVdOpCp::process - Calling stopSecureErase", &VirtualDisk::stopSecureErase,
     "Failed to stop ERASE", "Stop ERASE Operation Success"},
    {TOKEN_LOCATE, "Locate", "StopVdOpCp::process - Calling stop Locate", &VirtualDisk::abortLocate,
     "Failed to stop LOCATE", "Stop LOCATE Operation Success"},
};

class VdOpStopCp : public Processor<VdOpStopCp> {
public:
    static constexpr const char* kLogName = "StopVdOpCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_STOP_VD_OPERATION};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID};

protected:
    int run(CpController* controller, CmdObject* cmd) override;
};

int VdOpStopCp::run(CpController* cpController, CmdObject* cmd)
{
    KeyValueFinder finder(cmd->getKeyValueList());
    Controller* controller = cpController->getController();
    ConfigDataManager* config = ConfigDataManager::getInstance(controller);
    int rc = 0;
    // getVdList below is reached only after readVdList succeeded; otherwise rc already holds the
    // command's result.
    if (!vdcmd::readVdList(*this, config, kLogName, rc))
        return rc;
    ArrayList<VirtualDisk*>* vdList = config->getVdList();
    const unsigned short vdCount = vdList != nullptr ? vdList->getCount() : 0;
    debugLog(4, "StopVdOpCp::process - VD Count:%d", vdCount);
    vdcmd::VdSelection selection = vdcmd::selectVds(finder, vdList);
    // An empty list is an error of the whole command only when all drives were asked for;
    // otherwise a target with a null vd gets a row of its own in the loop.
    if (selection.all && vdCount == 0)
        return handleOutput(-1, catalogueSubstitute(kMsgNoVds));
    debugLog(4, "StopVdOpCp::process - userLdCount:%d", static_cast<int>(selection.targets.size()));

    // The table order decides when several words are present: INIT and CC together select INIT. It
    // stays null when none is found.
    const StopOperation* operation = nullptr;
    for (const StopOperation& op : kOperations)
        if (operation == nullptr && finder.countKey(op.token) > 0)
            operation = &op;
    // Set once a stop is about to be sent, so the success text names an operation that was really
    // called; with no targets it stays null and the general text is used.
    const StopOperation* recorded = nullptr;
    bool failed = false;
    // Holds the result of the last stop sent, not of the first failure. Drive 0 failing with 12
    // and drive 1 stopping leaves 0 here, so run returns -1; the other way round it returns 12.
    int lastStatus = 0;
    for (const vdcmd::VdTarget& target : selection.targets) {
        json::Object row;
        // A null operation also ends here, which keeps it from being dereferenced further down.
        if (target.vd == nullptr || operation == nullptr) {
            fillVdOperationRow(target.targetId, "", -1, catalogueSubstitute(kMsgInvalidVd), row, "CLI");
            m_detailedRows->pushBack(row);
            failed = true;
            continue;
        }
        recorded = operation;
        debugLog(4, "%s", operation->logLine);
        // The inner parentheses are needed because ->* binds more loosely than the call.
        lastStatus = (target.vd->*(operation->stop))();
        if (lastStatus != 0) {
            std::string description;
            getfwerrordescription(lastStatus, description, *m_errorType);
            // The firmware's own text wins; the table's text fills in where there is none.
            if (description.empty())
                description = operation->fallback;
            fillVdOperationRow(target.targetId, operation->rowName, lastStatus, description, row, *m_errorType);
            failed = true;
        } else {
            fillVdOperationRow(target.targetId, operation->rowName, 0, std::string(), row, "-");
        }
        m_detailedRows->pushBack(row);
    }
    std::string description;
    if (!failed)
        description = recorded != nullptr ? recorded->success : catalogueSubstitute(kMsgStopDone);
    handleOutput(failed ? CP_FAILURE : 0, description);
    // A printed failure never exits with 0.
    if (failed && lastStatus == 0)
        return -1;
    return lastStatus;
}

}  // namespace

VT_PROCESSOR(VdOpStopCp)
