// Platform security (SPDM) certificate slots: "/cx show security spdm
// [slotgroup= slot=]", "/cx export security spdm ... subject= file=",
// "/cx import|get security spdm ... file=" and "/cx set security spdm ...
// invalidate [force]".
#include <cctype>
#include <cstring>
#include <string>

#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "datamgr/CtrlDataManager.h"
#include "output/ResultCatalogue.h"
#include "output/os/FileIO.h"

namespace {

constexpr int kMsgNotSupported = 20638;
constexpr int kMsgFileNameMissing = 2308;
constexpr int kMsgSubjectMissing = 4113;

// One run serves every verb. It checks support first, then all the options, and only then switches
// on the verb, so a refused option ends the command before any slot is read or changed. The cases
// leave a status and a description for the shared ending to print.
class SpdmSecurityCp : public Processor<SpdmSecurityCp> {
public:
    static constexpr const char* kLogName = "SpdmSecurityCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_SPDM_SECURITY};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID, CTRL_TYPE_HBA};

    // The subject's first line without its line end and surrounding white
    // space.
    static void trim(std::string& text)
    {
        if (text.empty())
            return;
        removeLineEnds(text);
        trimLeading(text);
        trimTrailing(text);
    }
    static void removeLineEnds(std::string& text)
    {
        // Walks from the back and cuts at each line end met, so the earliest one past index 0
        // decides the length: "CN=a\r\n" shrinks to 5 and then 4 characters. A line end at index 0
        // is left for trimLeading, which drops it as white space.
        for (size_t i = text.size(); i-- > 1;)
            if (text[i] == '\r' || text[i] == '\n')
                text.resize(i);
    }
    static void trimLeading(std::string& text)
    {
        size_t start = 0;
        // The cast matters because isspace is undefined for negative values, which a plain char
        // can hold for bytes above 127.
        while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start])))
            ++start;
        text.erase(0, start);
    }
    static void trimTrailing(std::string& text)
    {
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
            text.pop_back();
    }

protected:
    int run(CpController* controller, CmdObject* cmd) override
    {
        CtrlDataManager* m = ctrlData(controller);
        bool supported = false;
        // The flag counts only when the read itself succeeded; a failed read is reported as
        // unsupported too.
        if (m->isSPDMSupported(supported) != 0 || !supported)
            return handleOutput(-1, catalogueMessage(kMsgNotSupported));
        const unsigned short verb = cmd->getType();
        KeyValueFinder options(cmd->getKeyValueList());

        // An option left out keeps its zero, and that zero is what the calls below receive.
        uint8_t slotGroup = 0, slot = 0;
        KeyValue* groupOption = options.find(TOKEN_SLOTGROUP);
        KeyValue* slotOption = options.find(TOKEN_SLOT);
        if (groupOption && !inByteRange(groupOption, slotGroup))
            return handleOutput(-1, "Invalid Slotgroup");
        if (slotOption && !inByteRange(slotOption, slot))
            return handleOutput(-1, "Invalid Slot");
        // This is the only place that looks for force: the set case sends the invalidation without
        // asking again, so the check must stay ahead of the switch.
        if (options.find(TOKEN_INVALIDATE) && !options.find(TOKEN_FORCE))
            return handleOutput(-1, "This is a destructive command and invalidates the slot. Please use 'force' "
                                    "option to confirm.");
        std::string file;
        if (KeyValue* option = options.find(TOKEN_FILEPATH)) {
            file = option->getValue();
            if (file.empty())
                return handleOutput(-1, catalogueMessage(kMsgFileNameMissing));
        }
        std::string subject;
        if (KeyValue* option = options.find(TOKEN_SUBJECT)) {
            if (option->getValue().empty())
                return handleOutput(-1, catalogueMessage(kMsgSubjectMissing));
            // The helper has already printed its reason, so this returns directly; going through
            // handleOutput would print a second result.
            if (validateAndReadSubject(option->getValue(), subject) != 0)
                return -1;
        }

        std::string description;
        int status = 0;
        switch (verb) {
        case TOKEN_SHOW:
            // The slot group alone picks the view. A slot typed without a group is still
            // range-checked, but the controller-wide details are shown.
            if (groupOption) {
                json::Array rows;
                status = m->getPSecSlotStaus(rows, slotGroup, slot, description);
                if (status == 0)
                    (*m_responseObject)["Slot Status Details"] = rows;
            } else {
                json::Object details;
                status = static_cast<int>(m->getPlatformSecurityInfo(details, true));
                if (status == 0)
                    (*m_responseObject)["Security Protocol Details"] = details;
            }
            break;
        case TOKEN_SET:
            description = "Invalidate Slot Certificate Chain";
            status = m->invalidatePlatfrmSecSlot(slotGroup, slot, description);
            break;
        case TOKEN_GET:
            description = "Get Certificate Chain";
            status = m->getPlatformSecSlotCSR(slotGroup, slot, file, description);
            break;
        case TOKEN_IMPORT:
            description = "Import Certificate Chain";
            status = m->importPlatfrmSecCSR(slotGroup, slot, file, description);
            break;
        case TOKEN_EXPORT:
            description = "Export Certificate Signing Request";
            status = m->exportPlatfrmSecCSR(slotGroup, slot, subject, file, description);
            break;
        // Returning here keeps an unhandled verb from reaching the shared ending with status still
        // 0, which would report success.
        default:
            return handleOutput(-1, catalogueMessage(0x902));
        }
        // Only statuses other than 0 and -1 have their words looked up, replacing the description.
        // With -1 the description stays as the case left it.
        if (status != 0 && status != -1)
            description = readWords(status, m_errorType);
        return handleOutput(status, description);
    }

private:
    // A slot group or slot: 0 to 255 on the value's full width.
    static bool inByteRange(KeyValue* option, uint8_t& out)
    {
        // The comparison comes before the narrowing: cast first, 256 would turn into slot 0 and
        // 257 into slot 1.
        const long long value = option->getLongLong();
        if (value < 0 || value > 255)
            return false;
        out = static_cast<uint8_t>(value);
        return true;
    }

    // Returns 0 with the subject filled in, or -1 once the failure has been printed.
    int validateAndReadSubject(const std::string& path, std::string& subject)
    {
        std::string bytes;
        const NamedFileStatus read = FileIO::readNamed(path.c_str(), FileIO::kMaxKeyFile, bytes);
        if (read != NamedFileStatus::Ok) {
            const std::string refusal = FileIO::namedFileRefusal(read, path, FileIO::kMaxKeyFile);
            handleOutput(-1, refusal.empty() ? "Subject file not found" : refusal);
            return -1;
        }
        // Only the first line is taken, up to its line end or a NUL byte.
        const size_t end = bytes.find('\n');
        // When there is no newline, npos is passed on as the length and takes the whole file;
        // adding 1 to it would wrap to 0 and give an empty subject. Otherwise the newline is kept
        // here and trim removes it.
        subject = bytes.substr(0, end == std::string::npos ? end : end + 1);
        // strlen stops at the first NUL, so a line holding "CN=a", a NUL and more bytes is cut to
        // 4 characters.
        subject.resize(std::strlen(subject.c_str()));
        trim(subject);
        return 0;
    }
};

}  // namespace

VT_PROCESSOR(SpdmSecurityCp)
