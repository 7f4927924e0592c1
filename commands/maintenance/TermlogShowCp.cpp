// "/cx show termlog file=<path>": appends the controller's terminal log to
// the file: the TTY buffer (or the FDL buffer when the TTY buffer cannot be
// paused) is paused, uploaded and resumed.
#include <string>

#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "datamgr/CtrlDataManager.h"
#include "output/FailedReads.h"

namespace {

constexpr uint8_t kTtyBuffer = 0x30;
constexpr uint8_t kFdlBuffer = 0x20;
constexpr uint8_t kPause = 2;
constexpr uint8_t kResume = 3;

class TermlogShowCp : public Processor<TermlogShowCp> {
public:
    static constexpr const char* kLogName = "GetTermlogCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_GET_TERMLOG};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID, CTRL_TYPE_HBA};

protected:
    int run(CpController* controller, CmdObject* cmd) override
    {
        CtrlDataManager* m = ctrlData(controller);
        KeyValueFinder options(cmd->getKeyValueList());
        std::string errorText;
        if (KeyValue* file = options.find(TOKEN_FILEPATH)) {
            m_fileName = file->getValue();
            if (m_fileName.empty())
                return handleOutput(-1, "File Name is not valid");
        }
        auto report = [&](uint32_t rc) {
            if (errorText.empty())
                getfwerrordescription(static_cast<int>(rc), errorText, *m_errorType);
            if (errorText.empty())
                errorText = "Failed to get termlog";
            return handleOutput(static_cast<int>(rc), errorText);
        };
        m_bufferType = kTtyBuffer;
        m_bufferAction = kPause;
        uint32_t rc = m->setDiagBufferManage(m_bufferType, m_bufferAction, errorText);
        if (rc != 0) {
            m_bufferType = kFdlBuffer;
            rc = m->setDiagBufferManage(m_bufferType, m_bufferAction, errorText);
            if (rc != 0)
                return report(rc);
        }
        rc = m->issueDiagBufferUpload(m_bufferType, m_fileName, errorText);
        if (rc != 0)
            return report(rc);
        m_bufferAction = kResume;
        rc = m->setDiagBufferManage(m_bufferType, m_bufferAction, errorText);
        if (rc != 0)
            return report(rc);
        // A read that failed on the way (the TTY buffer that could not be
        // paused) makes the status Failure and is named beside this text:
        // then it says what was saved, never that all went well.
        if (!pendingFailedReads().empty())
            return handleOutput(0, m_bufferType == kFdlBuffer ? "Saved the terminal log of the FDL buffer."
                                                               : "Saved the terminal log of the TTY buffer.");
        return handleOutput(0, "Show termlog success");
    }

private:
    uint8_t m_bufferType = 255;
    uint8_t m_bufferAction = 255;
    std::string m_fileName;
};

}  // namespace

VT_PROCESSOR(TermlogShowCp)
