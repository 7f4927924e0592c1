// "/cx show events [type=...] [filter=...] [file=...]", "/cx show
// eventseqinfo", "/cx delete events" and "/cx ack events seqnum=n": the
// controller's persistent event log. The events print as text blocks while
// they are read (the command's own status block follows them as text too),
// or are appended to the file.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "datamgr/CtrlDataManager.h"
#include "facade/VantorumFacade.h"
#include "output/Output.h"
#include "output/ResultCatalogue.h"

namespace {

// Whether an event read that answered rc got what there was: 0, or the
// firmware's reason "No data" (1) for its last request. A 1 from the driver
// or the IOC, or the firmware's own status 1, is no such answer.
bool readDone(int rc)
{
    if (rc == 0)
        return true;
    const VantorumFacade::CommandOutcome& last = VantorumFacade::lastOutcome();
    return rc == 1 && last.code == 1 && last.origin == StatusOrigin::FirmwareExtended;
}

constexpr int kMsgCcIncon = 20611;
constexpr int kMsgAckNotFound = 20613;
constexpr int kFormatText = 2;

struct RangeType {
    const char* text;
    uint16_t code;
};

// The event ranges by type text: the sequence number the range starts at
// (the data manager's selector) and, through the selector, the locale mask.
const RangeType kRangeTypes[] = {
    {"GETEVENTS", 4},      {"SINCEREBOOT", 1}, {"SINCESHUTDOWN", 2},     {"INCLUDEDELETED", 3},
    {"BLOCKING", 65},      {"NONBLOCKING", 66}, {"LASTACKNOWLEDGED", 9},
};

std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// The class and the file the show options name; the last class option of a
// filter wins.
struct ShowOptions {
    uint8_t eventClass = 0;
    std::string file;
};

ShowOptions showOptions(CmdObject* cmd)
{
    ShowOptions o;
    KeyValueFinder finder(cmd->getKeyValueList());
    for (int i = 0; i < finder.getCount(); ++i) {
        KeyValue* kv = finder.getAt(i);
        if (!kv)
            continue;
        if (kv->getKey() == TOKEN_FILTER) {
            const std::pair<unsigned short, uint8_t> classes[] = {
                {TOKEN_PRINFO, 2}, {TOKEN_EVENT_WARNING, 3}, {TOKEN_EVENT_CRITICAL, 4}, {TOKEN_EVENT_FATAL, 5}};
            for (const auto& c : classes)
                if (finder.find(c.first))
                    o.eventClass = c.second;
        } else if (kv->getKey() == TOKEN_FILEPATH) {
            o.file = kv->getValue();
        }
    }
    return o;
}

class EventLogCp : public Processor<EventLogCp> {
public:
    static constexpr const char* kLogName = "SwEvtCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_CTRL_EVNT_INFO};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID, CTRL_TYPE_HBA};

protected:
    int run(CpController* controller, CmdObject* cmd) override
    {
        CtrlDataManager* m = ctrlData(controller);
        if (!m)
            return -1;
        std::string description;
        int rc = 0;
        switch (cmd->getType()) {
        case TOKEN_DELETE: rc = deleteEvents(m, description); break;
        case TOKEN_ACK: rc = ackEvents(m, cmd, description); break;
        default: rc = show(m, cmd, description); break;
        }
        *m_detailedRows = failures_;
        if (failures_.size() == 0 && successes_.size() != 0)
            (*m_responseObject)["Event Information"] = successes_;
        handleOutput(failures_.size() != 0 ? CP_FAILURE : 0, description);
        return rc;
    }

private:
    void row(int rc, const char* label, const std::string& message, const std::string& errorType)
    {
        json::Object r;
        r["Method"] = json::String(label);
        r["Status"] = json::String(rc == 0 ? "Success" : "Failed");
        if (rc != 0) {
            r["ErrType"] = json::String(errorType.empty() ? std::string("-") : errorType);
            r["ErrCd"] = json::Number(rc, 1);
            r["ErrMsg"] = json::String(message);
            failures_.pushBack(r);
        } else {
            successes_.pushBack(r);
        }
    }

    // A failure with the last response's description and error type.
    void firmwareRow(int rc, const char* label, std::string* text = nullptr)
    {
        std::string description, type;
        getfwerrordescription(rc, description, type);
        if (text)
            *text = description;
        row(rc, label, description, type);
    }

    int deleteEvents(CtrlDataManager* m, std::string& description)
    {
        int rc = m->clearEventLog();
        if (rc == 0)
            row(0, "DeleteEvents", std::string(), std::string());
        else
            firmwareRow(rc, "DeleteEvents", &description);
        return rc;
    }

    int ackEvents(CtrlDataManager* m, CmdObject* cmd, std::string& description)
    {
        *m_errorType = "CLI";
        std::string message;
        KeyValueFinder finder(cmd->getKeyValueList());
        KeyValue* seq = finder.find(TOKEN_SEQNUM);
        // The number is checked on its whole value: what does not fit the
        // 32-bit sequence number is none the controller has.
        long long value = seq ? seq->getLongLong() : 0;
        int rc = -1;
        if (value < 0 || value > 0xFFFFFFFFLL)
            message = catalogueMessage(kMsgAckNotFound);
        else
            rc = m->ackEvent(static_cast<uint32_t>(value), message);
        if (rc == 0) {
            row(0, "AckEvents", std::string(), std::string());
            description = message;
            return rc;
        }
        if (!message.empty()) {
            // The manager's words, with the origin of its code.
            std::string type;
            failureWords(rc, std::string(), type);
            row(rc, "AckEvents", message, type);
        } else {
            std::string type;
            getfwerrordescription(rc, message, type);
            if (message.empty())
                message = "Failed to Acknowledge event";
            row(rc, "AckEvents", message, type);
        }
        description = message;
        return rc;
    }

    int show(CtrlDataManager* m, CmdObject* cmd, std::string& description)
    {
        std::string typeText = "GETEVENTS";
        int latest = 0;
        KeyValueFinder finder(cmd->getKeyValueList());
        for (int i = 0; i < finder.getCount(); ++i) {
            KeyValue* kv = finder.getAt(i);
            if (!kv)
                continue;
            if (kv->getKey() == TOKEN_EVENTLOG_INFO)
                return showSeqInfo(m);
            if (kv->getKey() == TOKEN_LATEST)
                latest = kv->getInt();
            if (kv->getKey() == TOKEN_CLI_TYPE)
                typeText = upper(kv->getValue());
        }
        // The events print as text while they are read: the whole command
        // stays text.
        outputFormat = kFormatText;
        ShowOptions options = showOptions(cmd);
        for (const RangeType& t : kRangeTypes) {
            if (typeText != t.text)
                continue;
            (*m_responseObject)["Events"] = json::String(typeText);
            std::string message;
            int rc = showRange(m, t.code, options, message);
            if (readDone(rc)) {
                row(0, "GetEvents", std::string(), std::string());
            } else if (rc == -1) {
                row(rc, "GetEvents", message, *m_errorType);
                description = message;
            } else {
                std::string text, type;
                getFWErrorMsg(rc, text, type);
                row(rc, "GetEvents", text, type);
            }
            return rc;
        }
        if (typeText == "LATEST") {
            (*m_responseObject)["Latest Event"] = json::Number(latest);
            std::string message;
            int rc = m->getLatestEvents(options.eventClass, latest, options.file, message);
            if (readDone(rc)) {
                row(0, "GetLatest", std::string(), std::string());
            } else if (!message.empty()) {
                // The events were read: their file could not be written.
                row(rc, "GetLatest", message, "CLI");
                description = message;
            } else {
                std::string type;
                failureWords(rc, std::string(), type);
                row(rc, "GetLatest", "Latest failed", type);
            }
            return rc;
        }
        if (typeText == "CCINCON") {
            (*m_responseObject)["CCINCON"] = json::String(catalogueMessage(kMsgCcIncon));
            std::string message;
            int rc = m->getCCInconsistentEvents(cmd, options.eventClass, 1, options.file, message);
            if (readDone(rc)) {
                row(0, "GetCCIncon", std::string(), std::string());
            } else {
                std::string type = "CLI";
                if (message.empty())
                    getfwerrordescription(rc, message, type);
                row(rc, "GetCCIncon", message, type);
                description = message;
            }
            return rc;
        }
        return 0;
    }

    int showRange(CtrlDataManager* m, uint16_t code, const ShowOptions& options, std::string& message)
    {
        uint64_t start = 0;
        int rc = m->getSpecificEventSeqInfo(code, &start);
        if (rc != 0)
            return rc;
        uint16_t mask = code == 65 || code == 9 ? 0x100 : code == 66 ? 0x200 : 0xFFFF;
        return m->getEventDetail(start, mask, options.eventClass, options.file, message);
    }

    int showSeqInfo(CtrlDataManager* m)
    {
        int rc = m->getEventSeqInfo(*m_responseObject);
        if (rc == 0)
            row(0, "EventSeqInfo", std::string(), std::string());
        else
            firmwareRow(rc, "EventSeqInfo");
        return rc;
    }

    json::Array successes_;
    json::Array failures_;
};

}  // namespace

VT_PROCESSOR(EventLogCp)
