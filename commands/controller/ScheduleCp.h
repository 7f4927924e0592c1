// The base of the patrol-read and consistency-check schedule processors: the
// rows they collect (values in order, failures for "Detailed Status") and the
// reads and checks both make before a row.
#pragma once

#include <string>

#include "commands/ProcessorBase.h"
#include "commands/controller/ScheduleRows.h"
#include "datamgr/CtrlDataManager.h"
#include "output/Resource.h"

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

    // A failed read or change: the status with the last response's description.
    void readFailure(const std::string& name, int status)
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

    // The getter's verdict on a property about to change: true when it may.
    bool changeable(const std::string& name, int status, uint8_t modifiable)
    {
        if (status != 0) {
            readFailure(name, status);
            return false;
        }
        if (!modifiable) {
            fail(-1, name, catalogueMessage(kMsgNonModifiable), "CLI");
            return false;
        }
        return true;
    }

    // An id-list row ("3,5,9" or "None"); returns the read's status.
    int listRow(const std::string& name, uint32_t (CtrlDataManager::*getter)(ArrayList<unsigned short>&))
    {
        ArrayList<unsigned short> ids(4);
        int status = static_cast<int>((m_->*getter)(ids));
        if (status != 0)
            readFailure(name, status);
        else
            value(name, schedule::idListText(ids));
        return status;
    }

    // The value rows under the table's name when the last step succeeded;
    // -1 when any failure row was made, else that step's status.
    int table(const char* member, int status)
    {
        if (values_.size() != 0 && status == 0)
            (*this->m_responseObject)[member] = values_;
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

private:
    const schedule::RowStyle& style_;
};
