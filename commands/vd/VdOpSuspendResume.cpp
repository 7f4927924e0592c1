/*
 * Runs one suspend or resume word against the addressed virtual drives, with the direction and the
 * texts supplied by the caller. It first reads the drive list, then asks the controller whether it
 * supports suspending and resuming background operations, and only then sends one command per
 * drive through call(). The word is kept as an index from 0 to 3 that links the token, the row
 * name, the method and the texts, so their orders have to agree. A drive that fails gets a failed
 * row and the loop goes on to the next.
 */
#include "commands/vd/VdOpSuspendResume.h"

#include <string>

#include "cmdline/TokenIds.h"
#include "commands/vd/VdCommon.h"
#include "commands/vd/VdTargets.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/CtrlDataManager.h"
#include "model/VirtualDisk.h"
#include "output/DebugLog.h"
#include "output/ResultCatalogue.h"

namespace vdcmd {

namespace {

const char kMsgNoComm[] = "Failed to communicate with the [STR_CTRL_OBJ].";
const char kMsgInvalidVd[] = "Invalid [STR_VD_OBJ] number";
const char kMsgNoVds[] = "No [STR_VD_OBJ]s have been configured.";

const unsigned short kWords[] = {TOKEN_CURRENT, TOKEN_CC, TOKEN_BGI, TOKEN_INIT};
const char* const kNames[] = {"CURRENT", "CC", "BGI", "INIT"};

int call(VirtualDisk* vd, bool suspend, int word)
{
    // The default case is INIT, index 3; runSuspendResume turns away -1 before calling, so the
    // switch sees 0 to 3.
    switch (word) {
    case 0: return suspend ? vd->suspendCurrent() : vd->resumeCurrent();
    case 1: return suspend ? vd->suspendCC() : vd->resumeCC();
    case 2: return suspend ? vd->suspendBgi() : vd->resumeBgi();
    default: return suspend ? vd->suspendInit() : vd->resumeInit();
    }
}

}  // namespace

int runSuspendResume(ResultReporter& out, json::Array& rows, std::string& errorType, CpController* cpController,
                     CmdObject* cmd, const SuspendResumeTexts& texts)
{
    Controller* controller = cpController->getController();
    KeyValueFinder finder(cmd->getKeyValueList());
    ConfigDataManager* config = ConfigDataManager::getInstance(controller);
    int rc = 0;
    if (!readVdList(out, config, texts.processor, rc))
        return rc;
    CtrlDataManager* ctrl = CtrlDataManager::getInstance(controller);
    if (ctrl == nullptr)
        return out.handleOutput(-1, catalogueSubstitute(kMsgNoComm));
    uint8_t supported = 0;
    const uint32_t capability = ctrl->isSuspendResumeBGOpsSupported(&supported);
    if (capability != 0) {
        std::string message;
        out.getfwerrordescription(static_cast<int>(capability), message, errorType);
        if (message.empty())
            message = catalogueSubstitute(kMsgNoComm);
        out.handleOutput(-1, message);
        return -1;
    }
    if (!texts.suspend)
        debugLog(4, "ResumeVdOpCp::process - supportedSRdBGOps:%d", supported);
    // supported is compared with 1 exactly, so an answer left at the initial 0 refuses the
    // command.
    if (supported != 1) {
        out.handleOutput(-1, texts.notSupported);
        return -1;
    }
    ArrayList<VirtualDisk*>* vdList = config->getVdList();
    const unsigned short vdCount = vdList != nullptr ? vdList->getCount() : 0;
    debugLog(4, texts.suspend ? "SuspendVdOpCp::process - VD Count:%d" : "ResumeVdOpCp::process - logDrvCnt:%d",
             vdCount);
    VdSelection selection = selectVds(finder, vdList);
    if (selection.all && vdCount == 0) {
        out.handleOutput(-1, catalogueSubstitute(kMsgNoVds));
        return -1;
    }
    debugLog(4, "%s::process - userLdCount:%d", texts.processor, static_cast<int>(selection.targets.size()));

    int word = -1;
    // The first word found in kWords order wins: with both CC and INIT present, word is 1 and INIT
    // is ignored.
    for (int w = 0; w < 4 && word < 0; ++w)
        if (finder.countKey(kWords[w]) > 0)
            word = w;
    bool failed = false;
    int lastStatus = 0;
    const char* lastName = nullptr;
    int lastWord = -1;
    for (const VdTarget& target : selection.targets) {
        json::Object row;
        // word is -1 when no operation word was given; taking this branch then keeps it from
        // indexing kNames and the texts.
        if (target.vd == nullptr || word < 0) {
            out.fillVdOperationRow(target.targetId, "", -1, catalogueSubstitute(kMsgInvalidVd), row, "CLI");
            rows.pushBack(row);
            failed = true;
            continue;
        }
        lastName = kNames[word];
        lastWord = word;
        debugLog(4, "%s::process - %s %s", texts.processor, texts.suspend ? "Suspend" : "Resume", lastName);
        lastStatus = call(target.vd, texts.suspend, word);
        if (lastStatus != 0) {
            std::string message;
            out.getfwerrordescription(lastStatus, message, errorType);
            if (message.empty())
                message = texts.failure[word];
            out.fillVdOperationRow(target.targetId, lastName, lastStatus, message, row,
                                   errorType);
            failed = true;
        } else {
            out.fillVdOperationRow(target.targetId, lastName, 0, std::string(), row, "-");
        }
        rows.pushBack(row);
    }
    std::string message;
    // lastWord is still -1 when selection.targets was empty, and the message then stays empty.
    if (!failed && lastWord >= 0)
        message = catalogueSubstitute(texts.success[lastWord]);
    out.handleOutput(failed ? CP_FAILURE : 0, message);
    // Without a failure lastStatus is 0, so the result here is 0 or -1 and the firmware's code
    // appears only in the row.
    return failed ? -1 : lastStatus;
}

}  // namespace vdcmd
