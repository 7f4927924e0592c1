/*
 * Gives the processors their shared steps: reaching a controller's data objects, judging a list of
 * controllers, and turning a status into words, rows and the end of the command. finish, endAtOnce
 * and failedReadBeforeAction pass their words to handleOutput, while readWords and failureWords
 * only return them. The lastFailure helpers look at the facade's last outcome, so ask them before
 * running another library command.
 */
#include "commands/ProcessorBase.h"

#include "controller/Controller.h"
#include "controller/ControllerId.h"
#include "datamgr/CtrlDataManager.h"
#include "facade/VantorumFacade.h"
#include "output/FailedReads.h"
#include "output/DebugLog.h"

void ProcessorCommon::logEntry(const char* name)
{
    debugLog(3, "%s::process - Entering", name);
}

void ProcessorCommon::logExit(const char* name, int rc)
{
    debugLog(3, "%s::process - Exiting retCode:%d", name, rc);
}

CtrlDataManager* ProcessorCommon::ctrlData(CpController* controller)
{
    Controller* target = controller != nullptr ? controller->getController() : nullptr;
    return target != nullptr ? CtrlDataManager::getInstance(target) : nullptr;
}

TriModeCtrlId* ProcessorCommon::triModeId(CpController* controller)
{
    Controller* target = controller != nullptr ? controller->getController() : nullptr;
    // The cast gives null for an identifier of another kind, so callers must test the result even
    // when there is a controller.
    return target != nullptr ? dynamic_cast<TriModeCtrlId*>(target->getControllerId()) : nullptr;
}

bool ProcessorCommon::everyPlaceKnown(ArrayList<CpController*>* controllers)
{
    for (unsigned short i = 0; controllers != nullptr && i < controllers->getCount(); ++i) {
        TriModeCtrlId* id = triModeId(controllers->get(i));
        // A controller without a tri-mode identifier is passed over, so a null list, an empty one
        // or one without such controllers gives true.
        if (id != nullptr && !id->isPlaceKnown())
            return false;
    }
    return true;
}

bool ProcessorCommon::anyBusy(ArrayList<CpController*>* controllers)
{
    for (unsigned short i = 0; controllers != nullptr && i < controllers->getCount(); ++i) {
        TriModeCtrlId* id = triModeId(controllers->get(i));
        if (id != nullptr && id->getWorkingState() == CTRL_STATE_BUSY)
            return true;
    }
    return false;
}

void DiscoveryFailures::add(const TriModeCtrlId& id, bool showNumber)
{
    add(id.discoveryFailureStatus(), id.discoveryFailureText(showNumber));
}

void DiscoveryFailures::add(int failureCode, const std::string& failureText)
{
    // Only the first failure sets the code, and a code of 0 is stored as -1, so that code is
    // nonzero once a failure was added: adding 0 and then 5 leaves -1.
    if (code == 0)
        code = failureCode != 0 ? failureCode : -1;
    text += (text.empty() ? "" : " ") + failureText;
}

void ProcessorCommon::fillFailureRow(json::Object& row, const char* key, const std::string& what, int code,
                                     const std::string& errorType, const std::string& message)
{
    row[key] = json::String(what);
    row["Status"] = json::String("Failed");
    row["ErrType"] = json::String(errorType.empty() ? std::string("-") : errorType);
    row["ErrCd"] = json::Number(code, 1);
    row["ErrMsg"] = json::String(message);
}

int ProcessorCommon::failedReadBeforeAction(int status, const std::string& prop, const std::string& what)
{
    std::string reason;
    getfwerrordescription(status, reason, *m_errorType);
    json::Object row;
    // The row carries the bare reason; the description given to handleOutput also says what was
    // being read.
    fillPropResultRow(status, prop, reason, row, *m_errorType);
    m_detailedRows->pushBack(row);
    return handleOutput(status, unreadText(what, reason));
}

bool ProcessorCommon::lastFailureIsRead(int status)
{
    const VantorumFacade::CommandOutcome& last = VantorumFacade::lastOutcome();
    // The codes must match, so that a status from elsewhere is not blamed on the record that the
    // last command failed to read.
    return status != 0 && static_cast<int>(last.code) == status && !last.failedRecord.empty();
}

bool ProcessorCommon::lastFailureIsOwnStep(int status)
{
    return VantorumFacade::lastIsOwnStep(status);
}

int ProcessorCommon::endAtOnce(int status)
{
    std::string words;
    getfwerrordescription(status, words, *m_errorType);
    return handleOutput(status, words);
}

std::string ProcessorCommon::readWords(int status, std::string* type)
{
    std::string description, decodedType;
    getfwerrordescription(status, description, decodedType);
    if (type)
        *type = decodedType;
    // A firmware record's read that failed with the status is named, as a
    // view names it.
    if (lastFailureIsRead(status))
        return unreadText(VantorumFacade::lastOutcome().failedRecord, description);
    // A description made only of blanks counts as none and gives an empty string.
    if (description.find_first_not_of(" \t\r\n") != std::string::npos)
        return description;
    return std::string();
}

std::string ProcessorCommon::rowErrorType(int status, const std::string& decodedType)
{
    // Status 5 decoded as "DCMD" stays "DCMD", but with an empty type or "-" it becomes "CLI", as
    // -1 does whatever was decoded.
    return status == -1 || decodedType.empty() || decodedType == "-" ? std::string("CLI") : decodedType;
}

std::string ProcessorCommon::failureWords(int status, const std::string& fallback, std::string& type)
{
    std::string description, decodedType;
    getfwerrordescription(status, description, decodedType);
    // The decoded type is passed on unchanged, even when empty, if the status has a description
    // and is not -1.
    type = description.empty() || status == -1 ? rowErrorType(status, decodedType) : decodedType;
    return description.empty() ? fallback : description;
}

int ProcessorCommon::finish(int status, const std::string& opName)
{
    *m_operationName = opName;
    std::string description;
    // These three statuses are not decoded: the description stays empty and finish leaves
    // *m_errorType as it was.
    if (status != CP_SUCCESS && status != CP_FAILURE && status != CP_NOT_SUPPORTED)
        getfwerrordescription(status, description, *m_errorType);
    return handleOutput(status, description);
}
