// The base of the patrol-read and consistency-check schedule processors: the
// rows they collect (values in order, failures for "Detailed Status") and the
// reads and checks both make before a row.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "commands/ProcessorBase.h"
#include "commands/controller/ScheduleRows.h"
#include "datamgr/CtrlDataManager.h"
#include "output/ResultCatalogue.h"

template <class X>
class ScheduleCp : public Processor<X> {
protected:
    using Frequency = CtrlDataManager::ScheduleFrequency;
    static constexpr int kMsgNonModifiable = 2319;

    explicit ScheduleCp(const schedule::RowStyle& style) : style_(style) {}

    void fail(int status, const std::string& name, const std::string& text, const std::string& errorType)
    {
        json::Object row;
        schedule::fillRow(style_, status, name, text, row, errorType);
        failures_.pushBack(row);
    }

    void value(const std::string& name, const std::string& text)
    {
        json::Object row;
        schedule::fillRow(style_, 0, name, text, row, std::string());
        values_.pushBack(row);
    }

    void number(const std::string& name, long n)
    {
        json::Object row;
        schedule::fillNumberRow(style_, name, n, row);
        values_.pushBack(row);
    }

    // The schedule reached the controller while some option failed: the
    // commit gets a "Success" row under its name beside their failed rows,
    // with the same members, so that the failures do not read as if
    // nothing had changed.
    void committedBeside(const std::string& name)
    {
        if (failures_.size() != 0)
            doneRow(name);
    }

    // A "Success" row among the failed ones, with their members.
    void doneRow(const std::string& name)
    {
        json::Object row;
        row[style_.key] = json::String(name);
        if (style_.failureHasValue)
            row["Value"] = json::String("-");
        this->fillOutcomeMembers(0, std::string(), row, std::string());
        failures_.pushBack(row);
    }

    // A failed read or change: the status with the last response's description.
    void firmwareFailure(const std::string& name, int status)
    {
        std::string description, type;
        this->getfwerrordescription(status, description, type);
        fail(status, name, description, type);
    }

    // A frequency row under the name of its unit ("<base>(hours)" ...).
    void frequencyRow(const std::string& base, const Frequency& f)
    {
        if (const char* unit = schedule::unitName(f.unit))
            number(base + "(" + unit + ")", static_cast<long>(f.value));
    }

    // A frequency row read by getter; a failed read is named base + failureUnit.
    void readFrequency(const std::string& base, const char* failureUnit, uint32_t (CtrlDataManager::*getter)(Frequency&))
    {
        Frequency f;
        int status = static_cast<int>((m_->*getter)(f));
        if (status != 0)
            firmwareFailure(base + failureUnit, status);
        else if (f.valuePopulated && f.unitPopulated)
            frequencyRow(base, f);
    }

    // The getter's verdict on a property about to change: true when it may.
    bool changeable(const std::string& name, int status, uint8_t modifiable)
    {
        if (status != 0) {
            firmwareFailure(name, status);
            return false;
        }
        if (!modifiable) {
            fail(-1, name, catalogueMessage(kMsgNonModifiable), "CLI");
            return false;
        }
        return true;
    }

    // The getters behind a schedule's first rows and its frequency setter.
    template <class Default>
    struct FrequencyReads {
        uint32_t (CtrlDataManager::*mode)(uint8_t*, uint8_t*, uint8_t*);
        const char* unknownMode;  // the text of a mode neither off nor on
        uint32_t (CtrlDataManager::*units)(uint8_t*, uint8_t*);
        uint32_t (CtrlDataManager::*exec)(Frequency&, Default*);
        uint32_t (CtrlDataManager::*clear)(Frequency&);
        uint32_t (CtrlDataManager::*max)(Frequency&);
        const char* failureUnit;  // after "Clear Frequency" / "Max Frequency" in a failure row
    };

    // The first show rows: mode, supported units, execution, clear and (with
    // enhanced scheduling) maximum frequency. populated and modifiable are
    // what the mode read left in them.
    template <class Default>
    void frequencyRows(const FrequencyReads<Default>& r, uint8_t& populated, uint8_t& modifiable)
    {
        uint8_t mode = 0;
        int status = static_cast<int>((m_->*r.mode)(&mode, &populated, &modifiable));
        if (status != 0)
            firmwareFailure("Mode", status);
        else if (populated)
            value("Mode", mode == 0 ? "Off" : mode == 1 ? "On" : r.unknownMode);

        uint8_t units = 0, unitsPopulated = 0;
        status = static_cast<int>((m_->*r.units)(&units, &unitsPopulated));
        if (status != 0)
            firmwareFailure("Supported Units", status);
        else if (unitsPopulated)
            value("Supported Units", schedule::unitsText(units));

        Frequency exec;
        Default defaultDelay = 0;
        status = static_cast<int>((m_->*r.exec)(exec, &defaultDelay));
        if (status != 0) {
            firmwareFailure("Execution Frequency", status);
        } else if (exec.valuePopulated && exec.unitPopulated) {
            if (exec.unit == 1 && mode == 1 && exec.value == 0)
                value("Execution Frequency", "Continuous");
            else
                frequencyRow("Execution Frequency", exec);
        }

        readFrequency("Clear Frequency", r.failureUnit, r.clear);
        uint8_t enhanced = 0;
        if (m_->isEnhancedSchedulingSupported(&enhanced) == 0 && enhanced == 1)
            readFrequency("Max Frequency", r.failureUnit, r.max);
    }

    // "Next Start time" set: year, month, day and hour come one option at a
    // time (parts, count); the fourth sends the time.
    void setStartTime(KeyValue* kv, long long* parts, int& count,
                      int (CtrlDataManager::*get)(char*, size_t, uint8_t*, uint8_t*, uint8_t*),
                      int (CtrlDataManager::*put)(const struct tm*))
    {
        static const char* const name = "Next Start time(LocalTime yyyy/mm/dd hh:mm:sec)";
        char text[64] = {};
        uint8_t populated = 0, modifiable = 0, afterBoot = 0;
        int status = (m_->*get)(text, sizeof text, &populated, &modifiable, &afterBoot);
        if (!changeable(name, status, modifiable))
            return;
        if (count < 4)
            parts[count] = kv->getLongLong();
        if (++count != 4)
            return;
        if (!schedule::validStartTime(parts[0], parts[1], parts[2], parts[3])) {
            fail(-1, name, "Invalid Time", "CLI");
            return;
        }
        struct tm t {};
        t.tm_year = static_cast<int>(parts[0] - 1900);
        t.tm_mon = static_cast<int>(parts[1] - 1);
        t.tm_mday = static_cast<int>(parts[2]);
        t.tm_hour = static_cast<int>(parts[3]);
        t.tm_isdst = -1;
        int rc = (m_->*put)(&t);
        if (rc != 0)
            firmwareFailure(name, rc);
        else
            value(name, schedule::startTimeText(parts[0], parts[1], parts[2], parts[3]));
    }

    // "execfrequency" set: the option after it names the unit. A refused
    // read is reported under readName, or under the row's name when null.
    template <class Default>
    void setExecFrequency(KeyValue* unitOption, const FrequencyReads<Default>& r,
                          int (CtrlDataManager::*put)(uint64_t, uint8_t, std::string&), int msgNoUnit,
                          const char* readName)
    {
        uint8_t unit = unitOption ? schedule::unitOfKey(unitOption->getKey()) : 0;
        const std::string name =
            unit ? std::string("Execution Frequency(") + schedule::unitName(unit) + ")" : "Execution Frequency";
        Frequency current;
        Default defaultDelay = 0;
        int status = static_cast<int>((m_->*r.exec)(current, &defaultDelay));
        if (!changeable(readName ? std::string(readName) : name, status, current.valueModifiable))
            return;
        if (!unit) {
            fail(-1, name, catalogueMessage(static_cast<uint32_t>(msgNoUnit)), "CLI");
            return;
        }
        long long n = unitOption->getLongLong();
        std::string text;
        int rc = (m_->*put)(n < 0 ? ~0ull : static_cast<uint64_t>(n), unit, text);
        if (rc != 0) {
            std::string type = "CLI";
            if (text.empty())
                this->getfwerrordescription(rc, text, type);
            fail(rc, name, text, type);
            return;
        }
        number(name, static_cast<long>(n == 0 ? defaultDelay : n));
    }

    // An id-list row ("3,5,9" or "None"); returns the read's status.
    int listRow(const std::string& name, uint32_t (CtrlDataManager::*getter)(ArrayList<unsigned short>&))
    {
        ArrayList<unsigned short> ids(4);
        int status = static_cast<int>((m_->*getter)(ids));
        if (status != 0)
            firmwareFailure(name, status);
        else
            value(name, schedule::idListText(ids));
        return status;
    }

    // An option that reached the controller on its own, before the schedule
    // is sent: should the schedule then fail, its row still says it was done.
    void sentAtOnce(const std::string& name) { sentAtOnce_.push_back(name); }

    // The value rows under the table's name when the last step succeeded
    // (else a "Success" row for each option sent on its own); -1 when any
    // failure row was made, else that step's status.
    int table(const char* member, int status)
    {
        if (values_.size() != 0 && status == 0)
            (*this->m_responseObject)[member] = values_;
        if (status != 0)
            for (const std::string& name : sentAtOnce_)
                doneRow(name);
        return failures_.size() != 0 ? -1 : status;
    }

    // Ends the command unless the set printed already.
    int end(int status)
    {
        if (printed_)
            return status;
        *this->m_detailedRows = failures_;
        return this->handleOutput(status, std::string());
    }

    // Prints at once (the set's early ends) and returns what that gives.
    int printNow(int status, const std::string& description)
    {
        printed_ = true;
        *this->m_detailedRows = failures_;
        return this->handleOutput(status, description);
    }

    CtrlDataManager* m_ = nullptr;
    bool printed_ = false;
    json::Array values_;
    json::Array failures_;
    std::vector<std::string> sentAtOnce_;

private:
    const schedule::RowStyle& style_;
};
