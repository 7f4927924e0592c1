// Host diagnostic buffers and diagnostic triggers: "/cx db register|query|
// get|manage|refresh ..." and "/cx trigger get|delete|set ...".
#include <string>

#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "datamgr/CtrlDataManager.h"
#include "output/Conversions.h"
#include "output/ResultCatalogue.h"

namespace {

constexpr int kMsgNotAllocated = 20691;

// A decimal number of bytes, checked on its whole text: false when it is
// not a number or larger than limit.
bool parseByteCount(const std::string& text, uint64_t limit, uint32_t& value)
{
    // Without this test an empty text would pass the loop untouched and count as 0.
    if (text.empty())
        return false;
    uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + static_cast<uint64_t>(c - '0');
        // Testing after each digit keeps n small enough never to wrap, however long the text is.
        // With a limit of 100, "1000" passes as 1, 10 and 100 and is refused at 1000. On refusal
        // the caller's value stays as it was. The cast below loses nothing as long as the limit
        // itself fits 32 bits.
        if (n > limit)
            return false;
    }
    value = static_cast<uint32_t>(n);
    return true;
}

// Handles one command in two steps: parseArguements turns the options into the small codes held in
// the members, then runForm picks the manager call by the form's keyword. run translates the
// remaining failures and prints the result.
class DiagBufferCp : public Processor<DiagBufferCp> {
public:
    static constexpr const char* kLogName = "DiagBufferCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_DIAG_BUFF};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID, CTRL_TYPE_HBA};

protected:
    int run(CpController* controller, CmdObject* cmd) override;

private:
    int parseArguements(CmdObject* cmd);
    // Whether the driver allocated the buffer; when not, or when its list
    // could not be read, the refusal or the failure is printed.
    bool allocated(CtrlDataManager* m);
    // Runs the form; -1 only after printing a refusal of its own.
    int runForm(CtrlDataManager* m, KeyValueFinder& options, std::string& description);

    // 255 stands for an option that was not given. It is handed to the manager unchanged, so a
    // form called without its type, action or region passes 255 on.
    uint8_t m_bufferType = 255;
    uint8_t m_bufferAction = 255;
    uint8_t m_bufferRegion = 255;
    uint32_t m_bufferSize = 0;
    uint32_t m_bufferOffset = 0;
    std::string m_fileName;
};

// Returns -1 only after printing the refusal, so the caller must not print again. Within each
// group the first keyword found wins: with both trace and fw given, the type is 1.
int DiagBufferCp::parseArguements(CmdObject* cmd)
{
    KeyValueFinder options(cmd->getKeyValueList());
    if (options.find(TOKEN_TRACE))
        m_bufferType = 1;
    else if (options.find(TOKEN_FW))
        m_bufferType = 2;
    if (options.find(TOKEN_RELEASE))
        m_bufferAction = 1;
    else if (options.find(TOKEN_PAUSE))
        m_bufferAction = 2;
    else if (options.find(TOKEN_RESUME))
        m_bufferAction = 3;
    if (options.find(TOKEN_CURRENT))
        m_bufferRegion = 1;
    else if (options.find(TOKEN_DEFAULT))
        m_bufferRegion = 2;
    else if (options.find(TOKEN_NVSRAM))
        m_bufferRegion = 3;
    if (KeyValue* size = options.find(TOKEN_SIZE)) {
        // The whole number counts: a size that does not fit is refused, not
        // cut to 32 bits.
        if (!parseByteCount(size->getValue(), CtrlDataManager::kMaxDiagBufferRead, m_bufferSize)) {
            handleOutput(-1, "Size provided by user is out of range (at most " +
                                 std::to_string(CtrlDataManager::kMaxDiagBufferRead) + " bytes)");
            return -1;
        }
        // The two low bits must be clear: 4096 passes, while 4098 leaves 2 and is refused. A size
        // that was not given stays 0 and skips both checks.
        if ((m_bufferSize & 3u) != 0) {
            handleOutput(-1, "Size provided by user is not 4-byte aligned");
            return -1;
        }
    }
    if (KeyValue* offset = options.find(TOKEN_OFFSET)) {
        // The offset is read as hexadecimal although the size is decimal: 100 means 256 bytes as
        // an offset but one hundred as a size.
        if (parseHex32(offset->getCString(), &m_bufferOffset) != 0) {
            handleOutput(-1, "User specified Buffer Offset is invalid");
            return -1;
        }
    }
    if (KeyValue* file = options.find(TOKEN_FILEPATH)) {
        m_fileName = file->getValue();
        if (m_fileName.empty()) {
            handleOutput(-1, "File Name is not valid");
            return -1;
        }
    }
    return 0;
}

// A false result means the message is already out, so callers return -1 at once and add nothing.
bool DiagBufferCp::allocated(CtrlDataManager* m)
{
    uint32_t read = 0;
    if (m->isDiagBufferAllocated(m_bufferType, &read))
        return true;
    // A list that could not be read does not say the buffer is missing.
    if (read != 0)
        failedReadBeforeAction(static_cast<int>(read), "Diagnostic Buffer", "the diagnostic buffers");
    else
        handleOutput(-1, ResultCatalogue::getInstance()->getMessage(kMsgNotAllocated));
    return false;
}

int DiagBufferCp::runForm(CtrlDataManager* m, KeyValueFinder& options, std::string& description)
{
    // Filled by the manager calls that can fail on the host side as well as in the firmware; the
    // helper below tells the two apart.
    std::string errorText;
    // A status of -1 marks a failure that errorText explains, and it is printed here. Other
    // statuses go back unchanged, and run looks up their description.
    auto local = [&](uint32_t rc) {
        if (static_cast<int>(rc) == -1)
            return handleOutput(-1, errorText);
        return static_cast<int>(rc);
    };
    // "get" occurs in two forms, the buffer read and the trigger query. This flag keeps a trigger
    // query out of the buffer read, which is tested first.
    const bool trigger = options.find(TOKEN_TRIGGER) != nullptr;
    if (options.find(TOKEN_DB_REGISTER)) {
        if (!allocated(m))
            return -1;
        description = "Diagnostic buffer Register is successful";
        return static_cast<int>(m->issueDiagBufferRegister(m_bufferType));
    }
    if (options.find(TOKEN_DB_QUERY)) {
        description = "Diagnostic buffer Query is successful";
        // The description goes along as an argument, so the query can put its own text in place of
        // the one set above.
        return static_cast<int>(m->getDiagBufferQuery(*m_responseObject, description));
    }
    if (options.find(TOKEN_GET) && !trigger) {
        if (!allocated(m))
            return -1;
        description = "Diagnostic buffer Get is successful";
        return local(m->getDiagBufferRead(m_bufferType, m_bufferOffset, m_bufferSize, m_fileName, errorText));
    }
    if (options.find(TOKEN_DB_MANAGE)) {
        description = "Diagnostic buffer manage is successful";
        return local(m->setDiagBufferManage(m_bufferType, m_bufferAction, errorText));
    }
    if (options.find(TOKEN_DB_REFRESH)) {
        description = "Diagnostic buffer refresh is successful";
        return static_cast<int>(m->issueDiagBufferRefresh(m_bufferRegion));
    }
    // Options that name no known form end as a success with an empty description.
    if (!trigger)
        return 0;
    if (options.find(TOKEN_GET)) {
        description = "Diagnostic buffer Trigger Get is successful";
        const int rc = local(m->getDiagTriggerElementInfo(options, errorText));
        // On success errorText can still carry a message, which then replaces the standard one.
        if (rc == 0 && !errorText.empty())
            description = errorText;
        return rc;
    }
    if (options.find(TOKEN_DELETE)) {
        description = "Diagnostic buffer Trigger Delete is successful";
        return local(m->deleteDiagTriggerElements(options, errorText));
    }
    if (options.find(TOKEN_SET)) {
        description = "Diagnostic buffer Trigger Set is successful";
        return local(m->addDiagTriggerElement(options, errorText));
    }
    return 0;
}

int DiagBufferCp::run(CpController* controller, CmdObject* cmd)
{
    CtrlDataManager* m = ctrlData(controller);
    KeyValueFinder options(cmd->getKeyValueList());
    // Parsing comes before runForm, so a bad size, offset or file name ends the command before any
    // buffer request is made.
    if (parseArguements(cmd) != 0)
        return -1;
    std::string description;
    const int rc = runForm(m, options, description);
    // Everything that returns -1 has printed its own message; going on would report the same
    // failure twice.
    if (rc == -1)
        return -1;
    if (rc != 0) {
        std::string errorType;
        getfwerrordescription(rc, description, *m_errorType);
        // A status without a known description still gets a sentence, so that the failure is not
        // reported with an empty text.
        if (description.empty())
            description = "Diagnostic buffer operation failed.";
    }
    return handleOutput(rc, description);
}

}  // namespace

VT_PROCESSOR(DiagBufferCp)
