// Snapdumps: "/cx show snapdump", "/cx get snapdump all|id=<n>|ondemand
// [...]", "/cx set snapdump faultcode=<hex> debugfile=<file>" and "/cx
// delete snapdump [force|enhanced]". The snapdump files land in the
// working directory.
#include <string>

#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "datamgr/CtrlDataManager.h"
#include "facade/VantorumFacade.h"
#include "output/FailedReads.h"
#include "output/Conversions.h"
#include "output/DebugLog.h"
#include "output/ResultCatalogue.h"
#include "output/os/WholeFile.h"

namespace {

constexpr int kMsgFileNameMissing = 2308;
constexpr int kMsgNoSnapdumps = 4168;
constexpr int kMsgShowFailed = 20623;
constexpr int kMsgGetFailed = 20624;
constexpr int kMsgSetFailed = 20625;
constexpr int kMsgDeleteUnsupported = 20626;
constexpr int kMsgDeleteNeedsForce = 20627;
constexpr int kMsgDeleted = 20628;
constexpr int kMsgUnsupported = 20629;
constexpr int kMsgEnhancedDeleted = 20634;
constexpr int kMsgEnhancedSet = 20635;
constexpr int kMsgOndemandNeedsForce = 20636;
constexpr int kMsgIdOutOfRange = 20637;
constexpr int kMsgInvalidPfOption = 20927;
constexpr int kMsgInvalidPfId = 20928;
constexpr int kMsgPfUnsupported = 20929;
constexpr int kMsgExtTtyUnsupported = 20930;

// Serves four verbs with one processor: run checks support, picks the handler by the verb and adds
// the closing description. The handlers put fetched rows into the shared response and failures
// into the detail rows, and they pass the status back.
class SnapdumpCp : public Processor<SnapdumpCp> {
public:
    static constexpr const char* kLogName = "SnapdumpCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_SNAPDUMP};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID, CTRL_TYPE_HBA};

protected:
    int run(CpController* controller, CmdObject* cmd) override;

private:
    static const char* message(int code) { return ResultCatalogue::getInstance()->getMessage(code); }
    // The read that failed with rc, named as every failed read is.
    std::string unreadRecord(int rc)
    {
        std::string description, type;
        getfwerrordescription(rc, description, type);
        return unreadText(VantorumFacade::lastOutcome().failedRecord, description);
    }
    // The failure's words, followed by the read that failed when the status
    // has no words of its own.
    std::string withUnreadRecord(int rc, const std::string& words)
    {
        std::string text = words;
        std::string description, type;
        getfwerrordescription(rc, description, type);
        if (description.empty() && lastFailureIsRead(rc))
            text += " " + unreadRecord(rc);
        return text;
    }

    // The text and the code count only for a failure: with rc 0 both columns show "-", whatever
    // text was passed.
    void fillResultRow(int rc, const std::string& label, const std::string& text, json::Object& row,
                       const std::string& errorType)
    {
        row["Property"] = json::String(label);
        row["Status"] = json::String(rc != 0 ? "Failed" : "Success");
        row["ErrType"] = json::String(errorType.empty() ? "-" : errorType);
        if (rc != 0)
            row["ErrCd"] = json::Number(rc, 1);
        else
            row["ErrCd"] = json::String("-");
        row["ErrMsg"] = json::String(rc != 0 ? text : std::string("-"));
    }
    // A firmware or library failure as a row; its description and error
    // type become the command's.
    json::Object firmwareRow(int rc, const std::string& label)
    {
        getfwerrordescription(rc, *m_description, *m_errorType);
        // A status without words of its own: the read that failed.
        if (m_description->empty() && lastFailureIsRead(rc))
            *m_description = unreadRecord(rc);
        json::Object row;
        fillResultRow(rc, label, *m_description, row, *m_errorType);
        return row;
    }
    // For refusals decided here and not by the firmware: the code is always -1 and the type "CLI".
    void refusalRow(const std::string& label, int messageCode)
    {
        json::Object row;
        fillResultRow(-1, label, message(messageCode), row, "CLI");
        m_detailedRows->pushBack(row);
    }
    // Rows of a fetch under their key, or the failure as a row.
    void placeRows(json::Array& rows, int rc, const char* key)
    {
        if (!rows.empty())
            (*m_responseObject)[key] = rows;
        else
            m_detailedRows->pushBack(firmwareRow(rc, key));
        rows.clear();
    }

    // The snapdumps that arrived but could not be written, as the rows of
    // the response tell them: one sentence each ("Could not write <file>:
    // <reason>.").
    std::string unwrittenSentences() const
    {
        std::string text;
        for (const json::Object::Member& member : *m_responseObject) {
            // The response can also hold members that are not row lists; the cast below is valid
            // for arrays only.
            if (!member.element.isArray())
                continue;
            for (const json::UnknownElement& element : static_cast<const json::Array&>(member.element)) {
                const json::Object& row = element;
                // Rows without a message column have nothing to tell here, and looking the key up
                // first avoids reading a member that is not there.
                if (row.find("Msg") == row.end())
                    continue;
                const std::string msg = static_cast<const json::String&>(row["Msg"]).value();
                // An on-demand snapdump's row tells it after its generation.
                const size_t at = msg.find(WholeFile::kCouldNotWrite);
                if (at != std::string::npos)
                    text += " " + msg.substr(at) + ".";
            }
        }
        return text;
    }

    int handleShowSnapdump(CtrlDataManager* m);
    int handleSetSnapdump(CtrlDataManager* m, KeyValueFinder& options);
    // 0, or the status of the read or write that failed; a controller that
    // holds no snapdump is a success with nothing got, said in text.
    int handleGetSnapdump(CtrlDataManager* m, KeyValueFinder& options, std::string& text);
    int handleOndemand(CtrlDataManager* m, KeyValueFinder& options, json::Array& rows, std::string& text);
    int handleDelete(CtrlDataManager* m, KeyValueFinder& options);

    // Records whether the request leaves the driver dump wanted; run writes it to the debug log
    // after a get.
    bool isDriverDumpReq = true;
};

// A successful read with no snapdumps is a success with its own message. Only a failed read
// returns a nonzero status, together with its row.
int SnapdumpCp::handleShowSnapdump(CtrlDataManager* m)
{
    json::Array rows;
    int count = 0;
    const int rc = static_cast<int>(m->getSnapdumpInfo(rows, count));
    if (rc == 0 && (count == 0 || rows.empty()))
        return handleOutput(0, message(kMsgNoSnapdumps));
    if (rc == 0) {
        (*m_responseObject)["SnapDump Details"] = rows;
        return 0;
    }
    m_detailedRows->pushBack(firmwareRow(rc, "Snapdump Details"));
    return rc;
}

int SnapdumpCp::handleSetSnapdump(CtrlDataManager* m, KeyValueFinder& options)
{
    bool supported = false;
    const int st = static_cast<int>(m->isSnapdumpSupported(supported));
    // A check that failed says nothing about support, so the firmware's words are reported here
    // and the "unsupported" refusal is kept for a clear answer.
    if (st != 0) {
        std::string description;
        getfwerrordescription(st, description, *m_errorType);
        return handleOutput(st, description);
    }
    if (!supported) {
        refusalRow("Set Snapdump", kMsgUnsupported);
        return -1;
    }
    KeyValue* fault = options.find(TOKEN_FAULT_CODE);
    if (fault == nullptr)
        return 0;
    // The fault code is a 32-bit value: a longer one is refused, not cut.
    uint32_t faultCode = 0;
    if (parseHex32(fault->getCString(), &faultCode) != 0)
        return handleOutput(-1, "Invalid fault code. It should be a hexadecimal value of at most 8 digits.");
    KeyValue* file = options.find(TOKEN_DEBUG_FILE);
    // An absent option and an empty file name are refused alike, before anything is sent to the
    // controller.
    if (file == nullptr || file->getValue().empty())
        return handleOutput(-1, message(kMsgFileNameMissing));
    json::Array rows;
    const int rc = static_cast<int>(m->setEnhancedSnapdump(faultCode, file->getValue(), rows));
    if (rc == 0)
        return handleOutput(0, message(kMsgEnhancedSet));
    // Rows delivered along with the failure are kept; a row is made from the status only when
    // there are none.
    if (rows.empty())
        rows.pushBack(firmwareRow(rc, "Enhanced Snapdump Info"));
    (*m_responseObject)["Enhanced Snapdump Status"] = rows;
    // The real status is not returned: it stays in the rows, and run needs only a nonzero value to
    // report the failure.
    return 1;
}

// Checks the options against what the controller supports before it asks for the dump, which keeps
// a refused request from starting one. A result of -1 means refused, with the reason either in a
// detail row or in text.
int SnapdumpCp::handleOndemand(CtrlDataManager* m, KeyValueFinder& options, json::Array& rows, std::string& text)
{
    bool funcOk = false, ttyOk = false;
    m->isFuncSpecificSnapdumpSupported(funcOk);
    int rc = static_cast<int>(m->isExtTTYSnapdumpSupported(ttyOk));
    // The function option may be given several times; the loop below fetches each occurrence by
    // its index.
    const int pfCount = options.countKey(TOKEN_OBJ_FUNC);
    if (rc == 0 && pfCount > 0 && !funcOk) {
        refusalRow("OnDemand SnapdumpInfo", kMsgPfUnsupported);
        return -1;
    }
    if (rc == 0 && options.find(TOKEN_EXT_TTY) && !ttyOk) {
        refusalRow("OnDemand SnapdumpInfo", kMsgExtTtyUnsupported);
        return -1;
    }
    if (pfCount > 0) {
        if (!m->isMultiFunctionSupported()) {
            text = message(kMsgInvalidPfOption);
            return -1;
        }
        // Starts at 0, so if the count is not filled in, no function id can pass the range test
        // below.
        uint16_t functions = 0;
        m->getCtrlFunctionCount(functions);
        for (int i = 0; i < pfCount; ++i) {
            const long long id = options.find(TOKEN_OBJ_FUNC, i)->getLongLong();
            // Ids count from 0: with 4 functions, 0 to 3 are valid and 4 is refused. The refusal
            // names the first bad id and leaves the later ones unchecked.
            if (id < 0 || id >= functions) {
                text = std::string(message(kMsgInvalidPfId)) + " " + std::to_string(id);
                return -1;
            }
        }
    }
    rc = static_cast<int>(m->getOndemandSnapdump(rows, options));
    // The response always gets at least one row: when the call delivers none, one is made from the
    // status, marked failed for a nonzero rc and successful for 0.
    if (rows.empty())
        rows.pushBack(firmwareRow(rc, "OnDemand SnapdumpInfo"));
    (*m_responseObject)["OnDemand Snapdump Info"] = rows;
    rows.clear();
    return rc;
}

// Goes through the options in order and runs a fetch for "all", an id or "ondemand". When it
// returns a failure with text left empty, run supplies the general message.
int SnapdumpCp::handleGetSnapdump(CtrlDataManager* m, KeyValueFinder& options, std::string& text)
{
    json::Array rows;
    int rc = 0;
    // Skips as many leading entries as there are controller keys, which relies on those keys
    // standing first: with one of them, the loop starts at index 1.
    for (int i = options.countKey(TOKEN_OBJ_CONTROLLER); i < options.getCount(); ++i) {
        KeyValue* option = options.getAt(i);
        if (option == nullptr)
            continue;
        switch (option->getKey()) {
        case TOKEN_ALL:
            rc = static_cast<int>(m->getAllSnapdumps(rows, nullptr));
            // An empty list without an error ends the command as a success. It must be caught
            // before placeRows, which would turn the empty array into a detail row.
            if (rc == 0 && rows.empty()) {
                text = message(kMsgNoSnapdumps);
                return 0;
            }
            placeRows(rows, rc, "Snapdump Info");
            break;
        case TOKEN_ID: {
            const long long id = option->getLongLong();
            // Checked on the wide value before it is narrowed to int, so a huge number cannot wrap
            // around into the valid range.
            if (id < 0 || id > 255)
                return handleOutput(-1, message(kMsgIdOutOfRange));
            rc = static_cast<int>(m->getSnapdumpById(static_cast<int>(id), rows));
            placeRows(rows, rc, "Snapdump Info");
            break;
        }
        case TOKEN_ONDEMAND:
            // A debug file selects the enhanced dump and takes precedence over "force", which is
            // then not needed.
            if (KeyValue* file = options.find(TOKEN_DEBUG_FILE)) {
                if (file->getValue().empty())
                    return handleOutput(-1, message(kMsgFileNameMissing));
                rc = static_cast<int>(m->getEnhancedOndemandSnapdump(file->getValue(), rows));
                placeRows(rows, rc, "Enhanced OnDemand Snapdump Info");
            } else if (options.find(TOKEN_FORCE)) {
                rc = handleOndemand(m, options, rows, text);
                // Only -1, a refusal, ends the command here. Any other status stays in rc and is
                // returned after the loop, its rows already in the response.
                if (rc == -1)
                    return -1;
            } else {
                // Without "force" nothing is generated, so no driver dump is wanted either, and
                // the text tells the user what is missing.
                isDriverDumpReq = false;
                text = message(kMsgOndemandNeedsForce);
                return -1;
            }
            break;
        case TOKEN_NORTTDUMP:
            isDriverDumpReq = false;
            break;
        // Keys such as "force" or the debug file end up here on purpose: they only qualify
        // "ondemand", whose case looks them up itself.
        default:
            break;
        }
    }
    return rc;
}

int SnapdumpCp::handleDelete(CtrlDataManager* m, KeyValueFinder& options)
{
    // The enhanced delete is a separate request that is tested first, so it needs neither "force"
    // nor the support check that guards the full delete.
    if (options.find(TOKEN_ENHANCED)) {
        const int rc = static_cast<int>(m->clearEnhancedSnapdump());
        if (rc == 0)
            return handleOutput(0, message(kMsgEnhancedDeleted));
        m_detailedRows->pushBack(firmwareRow(rc, "Enhanced Snapdump delete"));
        return rc;
    }
    bool ok = false;
    // Refused only on a clear no. If the check itself fails, the command goes on, and the delete
    // request reports its own status.
    if (m->isClearAllSnapdumpSupported(ok) == 0 && !ok) {
        refusalRow("Snapdump delete", kMsgDeleteUnsupported);
        return -1;
    }
    // The delete removes all snapdumps at once, so it has to be confirmed with "force"; nothing
    // has been changed up to this point.
    if (!options.find(TOKEN_FORCE))
        return handleOutput(-1, message(kMsgDeleteNeedsForce));
    const int rc = static_cast<int>(m->clearAllSnapdump());
    if (rc == 0)
        return handleOutput(0, message(kMsgDeleted));
    m_detailedRows->pushBack(firmwareRow(rc, "Snapdump delete"));
    return rc;
}

int SnapdumpCp::run(CpController* controller, CmdObject* cmd)
{
    // Set again for each run, so that a request which cleared it does not affect a later one on
    // the same object.
    isDriverDumpReq = true;
    const unsigned short verb = cmd->getType();
    KeyValueFinder options(cmd->getKeyValueList());
    CtrlDataManager* m = ctrlData(controller);
    bool supported = false;
    m->isSnapdumpSupported(supported);
    // The status of the check is not looked at: the flag starts as false, so a failed check ends
    // here as unsupported as well.
    if (!supported)
        return handleOutput(-1, message(kMsgUnsupported));

    int rc = 0;
    bool failure = false;
    if (verb == TOKEN_SHOW) {
        rc = handleShowSnapdump(m);
        // Replaces the description that firmwareRow left behind with the command's own message,
        // followed by the name of the failed read when the status has no words.
        if (rc != 0) {
            *m_description = withUnreadRecord(rc, message(kMsgShowFailed));
            failure = true;
        }
    } else if (verb == TOKEN_SET) {
        rc = handleSetSnapdump(m, options);
        // The general message becomes the description here, while the exact reason remains in the
        // rows that the handler filled.
        if (rc != 0) {
            *m_description = message(kMsgSetFailed);
            failure = true;
        }
    } else if (verb == TOKEN_GET) {
        std::string text;
        rc = handleGetSnapdump(m, options, text);
        *m_description = text;
        // A status of 1 from the driver or the controller is a failure like
        // any other; only the controller's empty list is nothing to get.
        if (rc != 0) {
            // The read that failed is named beside it.
            if (text.empty())
                *m_description = lastFailureIsRead(rc) ? message(kMsgGetFailed) + (" " + unreadRecord(rc))
                                                       : message(kMsgGetFailed);
            // A snapdump that arrived but could not be written says so.
            *m_description += unwrittenSentences();
            failure = true;
        }
        handleOutput(rc == 0 ? 0 : -1, *m_description);
        debugLog(4, "SnapdumpCp::process driver dump requested:%d", isDriverDumpReq ? 1 : 0);
    } else if (verb == TOKEN_DELETE) {
        // Returns directly: the handler has either printed its message or left a failure row, and
        // no general text is added for this verb.
        return handleDelete(m, options);
    }
    // The failure flag decides what is reported: rc is passed on for a failed verb, and 0 is used
    // otherwise.
    return handleOutput(failure ? rc : 0, *m_description);
}

}  // namespace

VT_PROCESSOR(SnapdumpCp)
