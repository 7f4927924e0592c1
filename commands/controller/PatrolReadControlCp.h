// The base of "/cx start|stop|suspend|resume pr|patrolread": the support
// checks, the one command sent and its result row {"Operation", "Result"
// [, "ErrType", "ErrCd", "ErrMsg"]} under "Controller Operation".
#pragma once

#include <string>

#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "datamgr/CtrlDataManager.h"
#include "output/ResultCatalogue.h"

// What sets the four apart.
struct PatrolReadControl {
    const char* operation;                // the operation text, or empty with operationCode
    uint32_t operationCode;               // catalogue message of the operation text
    uint32_t (CtrlDataManager::*send)();  // the command sent
    bool suspendResume;                   // also needs suspend/resume of background operations
    uint32_t notSupportedCode;            // catalogue message when that is missing
    bool lastResponseMessage;             // a refusal shows the last response's message as it is
    uint32_t fallbackCode;                // catalogue message of a refusal without a text
    const char* fallback;                 // or this text
};

template <class X>
class PatrolReadControlCp : public Processor<X> {
public:
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID, CTRL_TYPE_HBA};

protected:
    static constexpr uint32_t kMsgNoPatrolRead = 20564;

    int run(CpController* controller, CmdObject* cmd) override
    {
        const PatrolReadControl& c = X::kControl;
        CtrlDataManager* m = this->ctrlData(controller);
        if (!m)
            return -1;
        const std::string operation = c.operation ? std::string(c.operation) : catalogueMessage(c.operationCode);
        json::Array successes, failures;
        int result = 0;
        KeyValueFinder finder(cmd->getKeyValueList());
        for (int i = 0; i < finder.getCount(); ++i) {
            KeyValue* kv = finder.getAt(i);
            if (!kv || kv->getKey() != TOKEN_PATROLREAD)
                continue;
            bool supported = false;
            if (m->isPatrolReadSupported(supported) != 0 || !supported)
                return this->handleOutput(-1, catalogueMessage(kMsgNoPatrolRead));
            if (c.suspendResume) {
                uint8_t bgOps = 0;
                uint32_t rc = m->isSuspendResumeBGOpsSupported(&bgOps);
                if (rc != 0)
                    return static_cast<int>(rc);
                if (bgOps != 1) {
                    failures.pushBack(row(-1, operation, catalogueMessage(c.notSupportedCode), "CLI"));
                    result = -1;
                    continue;
                }
            }
            int status = static_cast<int>((m->*c.send)());
            if (c.suspendResume)
                result = status;
            if (status == 0) {
                successes.pushBack(row(0, operation, "Success", std::string()));
                continue;
            }
            std::string text, type;
            if (c.lastResponseMessage)
                this->getFWErrorMsg(status, text, type);
            else
                this->getfwerrordescription(status, text, type);
            if (text.empty() && !c.lastResponseMessage)
                text = c.fallback ? std::string(c.fallback) : catalogueMessage(c.fallbackCode);
            failures.pushBack(row(status, operation, text, type));
            if (!c.suspendResume)
                result = 1;
        }
        *this->m_detailedRows = failures;
        if (successes.size() != 0)
            (*this->m_responseObject)["Controller Operation"] = successes;
        this->handleOutput(failures.size() != 0 ? CP_FAILURE : 0, std::string());
        return result;
    }

private:
    static json::Object row(int status, const std::string& operation, const std::string& text,
                            const std::string& errorType)
    {
        json::Object r;
        r["Operation"] = json::String(operation);
        if (status == 0) {
            r["Result"] = json::String(text);
            return r;
        }
        r["Result"] = json::String("Failed");
        r["ErrType"] = json::String(errorType.empty() ? std::string("-") : errorType);
        r["ErrCd"] = json::Number(status, 1);
        r["ErrMsg"] = json::String(text);
        return r;
    }
};
