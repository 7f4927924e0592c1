// The base of the patrol-read and consistency-check schedule processors: the
// run both share (unsupported, show or set), the set's walk over its options
// with the options both take (start time, execution frequency, factory
// defaults) and its one commit at the end, the rows they collect (values in
// order, failures for "Detailed Status") and the reads and checks both make
// before a row. Each processor gives its schedule's names and calls
// (Schedule), its own show rows and its own options.
#pragma once

#include <algorithm>
#include <cctype>
#include <ctime>
#include <string>
#include <vector>

#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "commands/controller/CtrlPropTexts.h"
#include "commands/controller/ScheduleRows.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/CtrlDataManager.h"
#include "datamgr/VolumeDataManager.h"
#include "facade/VantorumFacade.h"
#include "model/RaidElement.h"
#include "model/RaidElementId.h"
#include "model/VirtualDisk.h"
#include "output/ResultCatalogue.h"

// Default: the type of the execution frequency's default (the patrol read
// keeps 16 bits, the consistency check 32).
template <class X, class Default>
class ScheduleCp : public Processor<X> {
protected:
    using Frequency = CtrlDataManager::ScheduleFrequency;
    static constexpr int kMsgConfigInstance = 2315;
    static constexpr int kMsgDataManager = 2317;
    static constexpr int kMsgNonModifiable = 2319;
    static constexpr int kMsgInvalidVd = 8237;
    static constexpr int kMsgNoVds = 8238;
    static constexpr int kMsgNoEnhanced = 20571;

    // The getters behind a schedule's first rows and its frequency setter.
    struct FrequencyReads {
        uint32_t (CtrlDataManager::*mode)(uint8_t*, uint8_t*, uint8_t*);
        const char* unknownMode;  // the text of a mode neither off nor on
        uint32_t (CtrlDataManager::*units)(uint8_t*, uint8_t*);
        uint32_t (CtrlDataManager::*exec)(Frequency&, Default*);
        uint32_t (CtrlDataManager::*clear)(Frequency&);
        uint32_t (CtrlDataManager::*max)(Frequency&);
        const char* failureUnit;  // after "Clear Frequency" / "Max Frequency" in a failure row
    };

    // What tells one schedule from the other where both do the same.
    struct Schedule {
        schedule::RowStyle style;
        const char* name;        // the row of a controller without the schedule
        int msgUnsupported;      // its message
        const char* table;       // the value rows' table ("Patrol Read Properties")
        const char* commitName;  // the row of the commit ("Set Patrol Read")
        FrequencyReads reads;
        // The start time: its show row's name ("Next Start time"), its read
        // and its change.
        const char* startName;
        int (CtrlDataManager::*startGet)(char*, size_t, uint8_t*, uint8_t*, uint8_t*);
        int (CtrlDataManager::*startPut)(const struct tm*);
        // The execution frequency: its change, the message of a frequency
        // without its unit, the row of a refused read (null: the row's own).
        int (CtrlDataManager::*execPut)(uint64_t, uint8_t, std::string&);
        int msgNoUnit;
        const char* execReadName;
        int (CtrlDataManager::*factoryDefaults)();
        // Whether the options changed the cached record, and its commit.
        bool (CtrlDataManager::*changed)() const;
        int (CtrlDataManager::*commit)();
        uint32_t commitOpcode;  // the firmware command of the commit
        bool patrolRead;        // the schedule's own (else the consistency check's)
    };

    explicit ScheduleCp(const Schedule& schedule) : schedule_(schedule), style_(schedule.style) {}

    // What each schedule does on its own: whether the controller has it,
    // its show rows (returning table()'s status), the steps of its set
    // before the options (false ends the set, returning early) and an
    // option the shared walk does not take.
    virtual bool supported() = 0;
    virtual int show() = 0;
    virtual bool prepareSet(Controller*, int& /* early */) { return true; }
    virtual void setOption(KeyValueFinder& finder, KeyValue* kv) = 0;

    int run(CpController* controller, CmdObject* cmd) override
    {
        m_ = this->ctrlData(controller);
        if (!m_)
            return -1;
        int status;
        if (!supported()) {
            fail(-1, schedule_.name, catalogueMessage(static_cast<uint32_t>(schedule_.msgUnsupported)), "CLI");
            status = -1;
        } else if (cmd->getType() == TOKEN_SHOW) {
            status = show();
        } else {
            status = set(controller, cmd);
        }
        return end(status);
    }

    // Each option in turn, each changing the cached schedule record, which
    // one command sends at the end: one refused option leaves the others
    // applied.
    int set(CpController* controller, CmdObject* cmd)
    {
        Controller* ctrl = controller->getController();
        config_ = ConfigDataManager::getInstance(ctrl);
        if (!config_)
            return printNow(-1, catalogueMessage(kMsgConfigInstance));
        volumes_ = VolumeDataManager::getInstance(ctrl);
        if (!volumes_)
            return printNow(-1, catalogueMessage(kMsgDataManager));
        // The schedule goes back whole: it is read with the controller held,
        // up to the commit; a hold that cannot be taken ends the set with
        // nothing sent.
        if (const int held = static_cast<int>(m_->beginScheduleUpdate(schedule_.patrolRead))) {
            printed_ = true;
            return this->endAtOnce(held);
        }
        int early = 0;
        if (!prepareSet(ctrl, early))
            return early;
        KeyValueFinder finder(cmd->getKeyValueList());
        long long start[4] = {};
        int startCount = 0;
        for (int i = 0; i < finder.getCount(); ++i) {
            KeyValue* kv = finder.getAt(i);
            if (!kv)
                continue;
            switch (kv->getKey()) {
            case TOKEN_STARTTIME: setStartTime(kv, start, startCount); break;
            case TOKEN_EXEC_FREQUENCY: setExecFrequency(finder.getAt(i + 1)); break;
            case TOKEN_FACTORY: {
                uint8_t enhanced = 0;
                if (m_->isEnhancedSchedulingSupported(&enhanced) != 0 || enhanced != 1) {
                    // Nothing is committed: the options before it are lost too.
                    return printNow(-1, catalogueMessage(kMsgNoEnhanced));
                }
                result("Factory Defaults", (m_->*schedule_.factoryDefaults)(), "Success");
                break;
            }
            default: setOption(finder, kv); break;
            }
        }
        const bool changed = (m_->*schedule_.changed)();
        int status = (m_->*schedule_.commit)();
        // A notice from the firmware's extended status on the commit itself:
        // the schedule was set, and the notice is the command's description.
        if (status != 0 && VantorumFacade::lastStatusIsNotice(status, schedule_.commitOpcode)) {
            std::string type;
            this->getfwerrordescription(status, notice_, type);
            status = 0;
        }
        if (status != 0) {
            firmwareFailure(schedule_.commitName, status);
            commitFailed_ = status;
        } else if (changed)
            committedBeside(schedule_.commitName);
        return table(schedule_.table, status);
    }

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

    // A read that an option needs failed: its row, and the command's status
    // is the first such read's (not the -1 of a refused option).
    void readFailure(const std::string& name, int status)
    {
        firmwareFailure(name, status);
        if (readFailed_ == 0)
            readFailed_ = status;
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

    // The first show rows: mode, supported units, execution, clear and (with
    // enhanced scheduling) maximum frequency. populated and modifiable are
    // what the mode read left in them.
    void frequencyRows(uint8_t& populated, uint8_t& modifiable)
    {
        const FrequencyReads& r = schedule_.reads;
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

    // The start time's show row: a local time, or milliseconds after boot.
    // populated and modifiable are the caller's: the reads after it start
    // from what this one leaves in them.
    void startTimeRow(uint8_t& populated, uint8_t& modifiable)
    {
        const std::string name = schedule_.startName;
        char next[64] = {};
        uint8_t afterBoot = 0;
        populated = 0;
        int status = (m_->*schedule_.startGet)(next, sizeof next, &populated, &modifiable, &afterBoot);
        if (status != 0)
            firmwareFailure(name + "(LocalTime yyyy/mm/dd hh:mm:sec)", status);
        else if (populated)
            value(name + (afterBoot ? "(Milliseconds after boot)" : "(LocalTime yyyy/mm/dd hh:mm:sec)"), next);
    }

    // "Next Start time" set: year, month, day and hour come one option at a
    // time (parts, count); the fourth sends the time.
    void setStartTime(KeyValue* kv, long long* parts, int& count)
    {
        static const char* const name = "Next Start time(LocalTime yyyy/mm/dd hh:mm:sec)";
        char text[64] = {};
        uint8_t populated = 0, modifiable = 0, afterBoot = 0;
        int status = (m_->*schedule_.startGet)(text, sizeof text, &populated, &modifiable, &afterBoot);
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
        result(name, (m_->*schedule_.startPut)(&t), schedule::startTimeText(parts[0], parts[1], parts[2], parts[3]));
    }

    // "execfrequency" set: the option after it names the unit.
    void setExecFrequency(KeyValue* unitOption)
    {
        uint8_t unit = unitOption ? schedule::unitOfKey(unitOption->getKey()) : 0;
        const std::string name =
            unit ? std::string("Execution Frequency(") + schedule::unitName(unit) + ")" : "Execution Frequency";
        Frequency current;
        Default defaultDelay = 0;
        int status = static_cast<int>((m_->*schedule_.reads.exec)(current, &defaultDelay));
        const char* readName = schedule_.execReadName;
        if (!changeable(readName ? std::string(readName) : name, status, current.valueModifiable))
            return;
        if (!unit) {
            fail(-1, name, catalogueMessage(static_cast<uint32_t>(schedule_.msgNoUnit)), "CLI");
            return;
        }
        long long n = unitOption->getLongLong();
        std::string text;
        int rc = (m_->*schedule_.execPut)(n < 0 ? ~0ull : static_cast<uint64_t>(n), unit, text);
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
        result(name, status, schedule::idListText(ids));
        return status;
    }

    // The row of a read or a change: its failure, else its value.
    void result(const std::string& name, int status, const std::string& text)
    {
        if (status != 0)
            firmwareFailure(name, status);
        else
            value(name, text);
    }

    void result(const std::string& name, int status, long n)
    {
        if (status != 0)
            firmwareFailure(name, status);
        else
            number(name, n);
    }

    // "<schedule>=on|off" set: the word the grammar gave the mode, sent by
    // put (1 on, 0 off).
    template <class Put>
    void setModeWord(KeyValueFinder& finder, Put put)
    {
        KeyValue* first = finder.find(TOKEN_MODE);
        int word = first ? first->getInt() : 0;
        if (word != TOKEN_ON && word != TOKEN_OFF)
            return;
        result("Mode", put(word == TOKEN_ON ? 1 : 0), word == TOKEN_ON ? "On" : "Off");
    }

    // A count the schedule keeps ("Max VDs", "Max Concurrent PD") set: read
    // to see that it may change, then checked by inRange (which makes the
    // row of a refused value), then sent by put.
    template <class InRange, class Put>
    void setCount(const std::string& name, KeyValue* kv, uint32_t (CtrlDataManager::*get)(uint16_t*, uint8_t*, uint8_t*),
                  InRange inRange, Put put)
    {
        uint16_t current = 0;
        uint8_t populated = 0, modifiable = 0;
        int status = static_cast<int>((m_->*get)(&current, &populated, &modifiable));
        if (!changeable(name, status, modifiable))
            return;
        long long n = kv->getLongLong();
        if (!inRange(n))
            return;
        result(name, put(n), static_cast<long>(n));
    }

    // "excludevd=" needs virtual drives: when there are none (or none are
    // counted), their row, and false.
    bool vdsConfigured(const std::string& name, bool counted, ArrayList<VirtualDisk*>* vds)
    {
        if (counted && vds && vds->getCount() != 0)
            return true;
        fail(-1, name, catalogueMessage(kMsgNoVds), "CLI");
        return false;
    }

    // Whether "excludevd=none" was typed, in any letter case.
    static bool excludesNone(KeyValue* kv)
    {
        std::string word = kv->getValue();
        std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
        return word == "none";
    }

    // Whether the configuration holds a virtual drive with this target id.
    static bool listedVd(ArrayList<VirtualDisk*>* vds, long long id)
    {
        bool known = false;
        for (int i = 0; i < vds->getCount() && !known; ++i)
            known = static_cast<VdId*>(vds->getAt(i)->getId())->getTargetId() == id;
        return known;
    }

    // The excluded ids sent: the id the firmware refused, the failure, or
    // "Success".
    void exclusionsSent(const std::string& name, int rc, int refused)
    {
        if (rc == -1 && refused >= 0)
            fail(-1, name + ctrlprop::format("(%d)", refused), catalogueMessage(kMsgInvalidVd), "CLI");
        else
            result(name, rc, "Success");
    }

    static std::string vdTerm() { return catalogueTerm("[STR_VD_OBJ]"); }

    // An option that reached the controller on its own, before the schedule
    // is sent: should the schedule then fail, its row still says it was done.
    void sentAtOnce(const std::string& name) { sentAtOnce_.push_back(name); }

    // The value rows under the table's name when the last step succeeded
    // (else a "Success" row for each option sent on its own). The status:
    // the first read an option needed that failed, else the commit's own
    // failure, else -1 when any failure row was made, else that step's.
    int table(const char* member, int status)
    {
        if (values_.size() != 0 && status == 0)
            (*this->m_responseObject)[member] = values_;
        if (status != 0)
            for (const std::string& name : sentAtOnce_)
                doneRow(name);
        if (failures_.size() == 0)
            return status;
        if (readFailed_ != 0)
            return readFailed_;
        return commitFailed_ != 0 ? commitFailed_ : -1;
    }

    // Ends the command unless the set printed already.
    int end(int status)
    {
        if (printed_)
            return status;
        *this->m_detailedRows = failures_;
        return this->handleOutput(status, notice_);
    }

    // Prints at once (the set's early ends) and returns what that gives.
    int printNow(int status, const std::string& description)
    {
        printed_ = true;
        *this->m_detailedRows = failures_;
        return this->handleOutput(status, description);
    }

    CtrlDataManager* m_ = nullptr;
    ConfigDataManager* config_ = nullptr;
    VolumeDataManager* volumes_ = nullptr;
    bool printed_ = false;
    int readFailed_ = 0;  // the status of the first read an option needed that failed
    int commitFailed_ = 0;  // the commit's failure, as the firmware (or the driver) gave it
    json::Array values_;
    json::Array failures_;
    std::vector<std::string> sentAtOnce_;
    std::string notice_;  // a notice the commit was answered with

private:
    const Schedule& schedule_;
    const schedule::RowStyle& style_;
};
